/** @file
  The test build's call log and its protocol (DllLinkTest.efi, and the host tests): the latest
  calls to the provider, refused ones included, and what it holds registered, each copied out
  for the reader. The log sits in this image only, where no caller's region may lie.
**/
#include "DllLinkProvider.h"

static DLL_LINK_CALL  mLog[kDllLinkLogSize];   // call N is at mLog[N % kDllLinkLogSize]
static UINTN          mCallCount;

VOID
DllLinkLogCall (
  const DLL_LINK_CALL  &Call
  )
{
  mLog[mCallCount % kDllLinkLogSize] = Call;
  mCallCount++;
}

static UINTN EFIAPI
CallCount (
  VOID
  )
{
  return mCallCount;
}

static EFI_STATUS EFIAPI
RecentCall (
  UINTN          Back,
  DLL_LINK_CALL  *Call
  )
{
  if ((Back >= mCallCount) || (Back >= kDllLinkLogSize)) {
    return EFI_NOT_FOUND;
  }

  *Call = mLog[(mCallCount - 1 - Back) % kDllLinkLogSize];
  return EFI_SUCCESS;
}

static EFI_STATUS EFIAPI
FindExporter (
  const EFI_GUID          *LibraryGuid,
  DLL_LINK_TEST_EXPORTER  *Exporter
  )
{
  const DLL_LINK_STATE     *State = DllLinkState ();
  const DLL_LINK_EXPORTER  *Found = (State == NULL) ? NULL : DllLinkFindExporter (*State, *LibraryGuid);

  if (Found == NULL) {
    return EFI_NOT_FOUND;
  }

  Exporter->ImageHandle = Found->ImageHandle;
  Exporter->Table       = Found->Table;
  Exporter->RowCount    = Found->RowCount;
  return EFI_SUCCESS;
}

static UINTN EFIAPI
ImporterCount (
  VOID
  )
{
  const DLL_LINK_STATE  *State = DllLinkState ();
  UINTN                 Count  = 0;

  for (UINTN Index = 0; State != NULL && Index < kDllLinkMaxImporters; Index++) {
    Count += State->Importers[Index].ImageHandle != NULL;
  }

  return Count;
}

constinit const DLL_LINK_TEST_PROTOCOL  gDllLinkTestProtocol = { CallCount, RecentCall, FindExporter, ImporterCount };
