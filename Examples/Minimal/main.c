/** @file
  The smallest whole importer: C with no UEFI header, built from the installed SDK alone.
  DllImportRunImage resolves libcDLL's names, runs Main and releases them as the image returns.
**/
#include <DllImport.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

// Of the type DLL_IMPORT_MAIN, which DllImportRunImage calls once every name is resolved.
static unsigned long long DLL_IMPORT_API
Main (
  void  *ImageHandle,
  void  *SystemTable
  )
{
  time_t     Now = time (NULL);
  struct tm  Broken;
  char       *Text;

  (void)ImageHandle;
  (void)SystemTable;
  Text = strdup ("hello from libcDLL");
  if ((Text == NULL) || (gmtime_r (&Now, &Broken) == NULL)) {
    free (Text);
    return 0x8000000000000009ULL;   // EFI_OUT_OF_RESOURCES
  }

  DllImportPrint ("%s: %zu characters, the year %d\n", Text, strlen (Text), Broken.tm_year + 1900);
  free (Text);
  return 0;   // EFI_SUCCESS
}

// The image's entry (libcDLL_add_application's default, ImageEntry), in the UEFI convention.
unsigned long long DLL_IMPORT_API
ImageEntry (
  void  *ImageHandle,
  void  *SystemTable
  )
{
  return DllImportRunImage (ImageHandle, SystemTable, Main);
}
