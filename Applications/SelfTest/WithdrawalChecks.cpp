/** @file
  What libcDLL's unload leaves in a region whose slot lies on the GUID its own rows name:
  resolving fills that slot, so the GUID then reads as a routine's address, and the provider's
  withdrawal must still clear every slot filled from libcDLL. A slot it missed would jump into
  the unloaded driver instead of trapping.
**/
#include "SelfTest.h"
#include <DllImport.h>

// The region's rows name this copy of libcDLL's GUID; row 1's slot is its first word.
static union {
  EFI_GUID    Guid;
  VOID        *Slot;
} mLibrary;
static VOID              *mSlot;
static DLL_IMPORT_ENTRY  mRows[2];

VOID
CheckSlotOnItsGuidAcrossUnload (
  VOID (*Unload)(VOID)
  )
{
  DLL_LINK_PROTOCOL  *Link;
  BOOLEAN            Resolved;

  CheckGroup ("lifecycle");
  if (!CheckStatus (gBS->LocateProtocol (&gDllLinkProtocolGuid, NULL, (VOID **)&Link), EFI_SUCCESS, "LocateProtocol (DLL_LINK_PROTOCOL) before libcDLL's unload")) {
    Unload ();
    return;
  }

  mLibrary.Guid = gLibcDLLLibraryGuid;
  mSlot         = NULL;
  mRows[0]      = { "strcmp", &mLibrary.Guid, &mSlot };
  mRows[1]      = { "strchr", &mLibrary.Guid, &mLibrary.Slot };
  Resolved      = CheckStatus (Link->ResolveImports (gImageHandle, mRows, mRows + 2), EFI_SUCCESS, "resolving a region with a slot on its rows' GUID");
  if (Resolved) {
    Check (mSlot != NULL && mLibrary.Slot != NULL, "a region with a slot on its rows' GUID resolved without filling its slots");
  }

  Unload ();
  if (!Resolved) {
    Link->ReleaseImports (gImageHandle, mRows, mRows + 2);   // a region refused is not kept; one partly resolved is
    return;
  }

  Check (mSlot == NULL, "after libcDLL's unload the slot of a row whose GUID was overwritten still holds %p", mSlot);
  Check (mLibrary.Slot == NULL, "after libcDLL's unload the slot on the rows' GUID still holds %p", mLibrary.Slot);
  CheckStatus (Link->ReleaseImports (gImageHandle, mRows, mRows + 2), EFI_SUCCESS, "releasing the region with a slot on its rows' GUID");
}
