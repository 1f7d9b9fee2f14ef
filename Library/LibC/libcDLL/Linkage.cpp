/** @file
  The linkage client: asks DLL_LINK_PROTOCOL to resolve this driver's own imports at entry and to
  release them at unload. The driver imports nothing, so its import region is empty; both of its
  ends are the export table's start.
**/
#include "libcDLL.h"

// The import side's own lookup of the protocol, separate from the export side's.
static DLL_LINK_PROTOCOL  *mImportLink;

VOID
LinkageConstructor (
  EFI_HANDLE        ImageHandle,
  EFI_SYSTEM_TABLE  *SystemTable
  )
{
  EFI_STATUS  Status;

  Status = SystemTable->BootServices->LocateProtocol (&gDllLinkProtocolGuid, NULL, (VOID **)&mImportLink);
  if (!EFI_ERROR (Status)) {
    mImportLink->ResolveImports (ImageHandle, gExportRegion.Start, gExportRegion.Start);
  }
}

EFI_STATUS
LinkageDestructor (
  EFI_HANDLE        ImageHandle,
  EFI_SYSTEM_TABLE  *SystemTable
  )
{
  (VOID)SystemTable;

  if (mImportLink != NULL) {
    mImportLink->ReleaseImports (ImageHandle, gExportRegion.Start, gExportRegion.Start);
  }

  return EFI_SUCCESS;
}
