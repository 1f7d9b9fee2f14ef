/** @file
  An importer the self-test starts many times in a row, to show what the provider does with
  importers that go away. Built as an application (Importer.efi) and started with the load
  options "leave", it resolves libcDLL's names and returns without releasing them, as a careless
  importer does; the firmware unloads it all the same. Otherwise it runs through
  DllImportRunImage, which releases them as the application returns, or, built as a driver
  (ImporterDriver.efi) that stays resident with an Unload handler, once that handler succeeds.
  Its status says whether every name was resolved and a few calls gave their results; with the
  load options "fail" it then fails all the same, and the names are released as it returns.
**/
#include <DllImport.h>
#include <stdlib.h>
#include <string.h>

static EFI_LOADED_IMAGE_PROTOCOL  *mImage;

// The first letter of the load options, or '\0'.
static CHAR16
Option (
  VOID
  )
{
  return (mImage->LoadOptionsSize >= sizeof (CHAR16)) ? *(const CHAR16 *)mImage->LoadOptions : u'\0';
}

static EFI_STATUS EFIAPI
AllowUnload (
  EFI_HANDLE  ImageHandle
  )
{
  return EFI_SUCCESS;
}

static EFI_STATUS EFIAPI
UseImports (
  VOID  *ImageHandle,
  VOID  *SystemTable
  )
{
  char   *Block;
  UINTN  Count;

  DllImportRows (&Count);
  if (DllImportResolvedCount () != Count) {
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
  if ((Status == EFI_SUCCESS) && (Option () == u'f')) {
    return EFI_ABORTED;
  }

  if (mImage->ImageCodeType != EfiLoaderCode) {
    mImage->Unload = AllowUnload;
  }

  return Status;
}

extern "C" EFI_STATUS EFIAPI
ImageEntry (
  EFI_HANDLE        ImageHandle,
  EFI_SYSTEM_TABLE  *SystemTable
  )
{
  if (EFI_ERROR (SystemTable->BootServices->HandleProtocol (ImageHandle, &gEfiLoadedImageProtocolGuid, (VOID **)&mImage))) {
    return EFI_LOAD_ERROR;
  }

  if (Option () == u'l') {
    return DllImportConstructor (ImageHandle, SystemTable);
  }

  return DllImportRunImage (ImageHandle, SystemTable, UseImports);
}
