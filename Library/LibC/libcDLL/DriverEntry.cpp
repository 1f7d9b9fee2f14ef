/** @file
  Image entry and unload: bring the driver into service and take it out again.
**/
#include "libcDLL.h"
#include "CycleCounter.h"
#include <FirmwareTables.h>
#include <Variant.h>

// The export side's own lookup of the protocol, separate from the import side's.
static DLL_LINK_PROTOCOL  *mExportLink;

static EFI_STATUS
ModuleEntry (
  EFI_HANDLE        ImageHandle,
  EFI_SYSTEM_TABLE  *SystemTable
  )
{
  EFI_STATUS  Status;

  Status = SystemTable->BootServices->LocateProtocol (&gDllLinkProtocolGuid, NULL, (VOID **)&mExportLink);
  if (EFI_ERROR (Status)) {
    return Status;
  }

  return mExportLink->RegisterExports (ImageHandle, gExportRegion.Start, gExportRegion.End);
}

static EFI_STATUS
ModuleUnload (
  EFI_HANDLE  ImageHandle
  )
{
  if (mExportLink != NULL) {
    mExportLink->UnregisterExports (ImageHandle, gExportRegion.Start, gExportRegion.End);
  }

  return EFI_SUCCESS;
}

// Never stack-protected itself: it changes the guard its own frame would be checked against.
extern "C" __attribute__ ((no_stack_protector)) EFI_STATUS EFIAPI
ImageEntry (
  EFI_HANDLE        ImageHandle,
  EFI_SYSTEM_TABLE  *SystemTable
  )
{
  EFI_STATUS                 Status;
  EFI_LOADED_IMAGE_PROTOCOL  *LoadedImage;

  //
  // Seed the guard first: every stack-protected routine compares against it. No protected frame
  // is live yet, so changing it here cannot trip a check.
  //
  gStackGuard = ReadCycleCounter () ^ (UINT64)(UINTN)&gStackGuard;

  // Before any importer can call a routine: the table is registered last.
  LibC::ChooseVariant ();

  LinkageConstructor (ImageHandle, SystemTable);
  CaptureFirmwareTables (ImageHandle, SystemTable);

  //
  // The firmware installs Loaded Image on every image's handle; should it be missing anyway,
  // the driver simply cannot be unloaded.
  //
  LoadedImage = NULL;
  Status      = gBS->HandleProtocol (ImageHandle, &gEfiLoadedImageProtocolGuid, (VOID **)&LoadedImage);
  if (!EFI_ERROR (Status) && (LoadedImage != NULL)) {
    LoadedImage->Unload = ImageUnload;
  }

  Status = ModuleEntry (ImageHandle, SystemTable);
  if (EFI_ERROR (Status)) {
    LinkageDestructor (ImageHandle, SystemTable);
  }

  return Status;
}

EFI_STATUS EFIAPI
ImageUnload (
  EFI_HANDLE  ImageHandle
  )
{
  EFI_STATUS  Status;

  Status = ModuleUnload (ImageHandle);
  if (!EFI_ERROR (Status)) {
    LinkageDestructor (ImageHandle, gST);
  }

  return Status;
}
