/** @file
  An importing application the self-test starts many times in a row, to show what the provider
  does with importers that go away. Started with the load options "leave", it resolves libcDLL's
  names and returns without releasing them, as a careless importer does; the firmware unloads it
  all the same. Otherwise it runs through DllImportRunImage, which releases them as it returns,
  and its status says whether every name was resolved and a few calls gave their results.
**/
#include <DllImport.h>
#include <stdlib.h>
#include <string.h>

static EFI_STATUS EFIAPI
UseImports (
  VOID  *ImageHandle,
  VOID  *SystemTable
  )
{
  char  *Block;

  if (DllImportResolvedCount () != 41) {
    return EFI_NOT_FOUND;
  }

  Block = (char *)malloc (16);
  if (Block == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }

  memset (Block, 'a', 15);
  Block[15] = '\0';
  EFI_STATUS  Status = (strchr (Block, 'a') == Block && strcmp (Block, "aaaaaaaaaaaaaaa") == 0) ? EFI_SUCCESS : EFI_ABORTED;

  free (Block);
  return Status;
}

extern "C" EFI_STATUS EFIAPI
ImageEntry (
  EFI_HANDLE        ImageHandle,
  EFI_SYSTEM_TABLE  *SystemTable
  )
{
  EFI_LOADED_IMAGE_PROTOCOL  *Image;

  if (EFI_ERROR (SystemTable->BootServices->HandleProtocol (ImageHandle, &gEfiLoadedImageProtocolGuid, (VOID **)&Image))) {
    return EFI_LOAD_ERROR;
  }

  if ((Image->LoadOptionsSize >= sizeof (CHAR16)) && (*(const CHAR16 *)Image->LoadOptions == u'l')) {
    return DllImportConstructor (ImageHandle, SystemTable);
  }

  return DllImportRunImage (ImageHandle, SystemTable, UseImports);
}
