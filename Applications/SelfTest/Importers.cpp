/** @file
  Other importing images: applications that return without releasing their names, and an
  importing driver that stays resident or fails.
**/
#include "SelfTest.h"
#include <Volume.h>

// The importer at Path (Importer.efi or ImporterDriver.efi) started with the given load
// options; its exit status.
static EFI_STATUS
RunImporter (
  const CHAR16  *Path,
  const CHAR16  *Options,
  EFI_HANDLE    *Handle
  )
{
  EFI_STATUS                 Status;
  EFI_LOADED_IMAGE_PROTOCOL  *Image;

  Status = LoadVolumeImage (gImageHandle, Path, Handle);
  if (EFI_ERROR (Status)) {
    return Status;
  }

  Status = gBS->HandleProtocol (*Handle, &gEfiLoadedImageProtocolGuid, (VOID **)&Image);
  if (EFI_ERROR (Status)) {
    gBS->UnloadImage (*Handle);
    return Status;
  }

  UINTN  Length = 0;

  while (Options[Length] != u'\0') {
    Length++;
  }

  Image->LoadOptions     = (VOID *)Options;
  Image->LoadOptionsSize = (UINT32)((Length + 1) * sizeof (CHAR16));
  return gBS->StartImage (*Handle, NULL, NULL);
}

// The provider's last call was Operation by Handle, with Status; not checked without the test build.
static VOID
CheckLastCallBy (
  DLL_LINK_OPERATION  Operation,
  EFI_HANDLE          Handle,
  EFI_STATUS          Status,
  const CHAR8         *What
  )
{
  DLL_LINK_CALL  Last;

  if (gLinkTest == NULL) {
    return;
  }

  if (!Check (!EFI_ERROR (gLinkTest->RecentCall (0, &Last)), "%s: the provider logged no call", What)) {
    return;
  }

  Check (
    Last.Operation == Operation && Last.ImageHandle == Handle && Last.Status == Status,
    "%s (last call: %s by %p, status %lx)",
    What, OperationName (Last.Operation), Last.ImageHandle, Last.Status
    );
}

// The provider's last call was ReleaseImports by Handle, with success.
static VOID
CheckReleasedBy (
  EFI_HANDLE   Handle,
  const CHAR8  *What
  )
{
  CheckLastCallBy (DllLinkReleaseImports, Handle, EFI_SUCCESS, What);
}

//
// Importers that return without releasing their names: the firmware unloads them, often
// handing the next one the same handle. Each is served all the same, the provider keeps no
// registration of those gone (the test build reports what it keeps), and a normal importer
// after them resolves every name.
//
VOID
CheckImportersThatLeave (
  VOID
  )
{
  UINTN       Served = 0;
  EFI_HANDLE  Handle;

  CheckGroup ("lifecycle");
  for (UINTN Run = 0; Run < 20; Run++) {
    EFI_STATUS  Status = RunImporter (kImporterPath, u"leave", &Handle);

    Served += Status == EFI_SUCCESS;
    if (Status != EFI_SUCCESS) {
      Check (FALSE, "importer %lu of 20 that leave without releasing: status %lx", Run + 1, Status);
    }
  }

  CheckEqual (Served, 20, "importers served of 20 that left without releasing");
  CheckStatus (RunImporter (kImporterPath, u"", &Handle), EFI_SUCCESS, "an importer through DllImportRunImage after them");
  CheckReleasedBy (Handle, "the importer through DllImportRunImage did not release its names");
  if (gLinkTest != NULL) {
    CheckEqual (gLinkTest->ImporterCount (), 1, "import regions registered (only the self-test's own is left)");
  }

  //
  // A driver through DllImportRunImage: resident, it keeps its names until its unload succeeds;
  // failing, it releases them as it returns.
  //
  if (CheckStatus (RunImporter (kImporterDriverPath, u"", &Handle), EFI_SUCCESS, "starting ImporterDriver.efi")) {
    CheckLastCallBy (DllLinkResolveImports, Handle, EFI_SUCCESS, "the resident importer's names were released as it returned");
    CheckStatus (gBS->UnloadImage (Handle), EFI_SUCCESS, "UnloadImage (ImporterDriver)");
    CheckReleasedBy (Handle, "the unloaded importer driver did not release its names");
  }

  CheckStatus (RunImporter (kImporterDriverPath, u"fail", &Handle), EFI_ABORTED, "ImporterDriver.efi made to fail");
  CheckReleasedBy (Handle, "the failed importer driver did not release its names");
}
