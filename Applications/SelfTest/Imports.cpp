/** @file
  The self-test's own imports of libcDLL's names, and the provider asked name by name.
**/
#include "SelfTest.h"
#include <DllImport.h>

BOOLEAN
ResolvesFromDriver (
  DLL_LINK_PROTOCOL  *Link,
  const CHAR8        *Name
  )
{
  static VOID              *Slot;
  static DLL_IMPORT_ENTRY  Probe[1];
  EFI_STATUS               Status;

  Probe[0] = { Name, &gLibcDLLLibraryGuid, &Slot };
  Status   = Link->ResolveImports (gImageHandle, Probe, Probe + 1);
  Link->ReleaseImports (gImageHandle, Probe, Probe + 1);
  return Status == EFI_SUCCESS;
}

// Whether libcDLL's table is registered with the provider.
BOOLEAN
DriverRegistered (
  DLL_LINK_PROTOCOL  *Link
  )
{
  return ResolvesFromDriver (Link, "malloc");
}

//
// Every name resolved, or, the import being all or nothing, the names libcDLL's table lacks:
// a failed import cleared every slot, so each name is then asked of the provider alone.
//
VOID
ImportAll (
  VOID
  )
{
  UINTN                   Count;
  const DLL_IMPORT_ENTRY  *Rows = DllImportRows (&Count);
  DLL_LINK_PROTOCOL       *Link;

  CheckGroup ("imports");
  if (CheckStatus (DllImportConstructor (gImageHandle, gST), EFI_SUCCESS, "DllImportConstructor with libcDLL started")) {
    for (UINTN Index = 0; Index < Count; Index++) {
      Check (*Rows[Index].Slot != NULL, "%s is not exported by libcDLL", Rows[Index].Name);
    }

#if defined (__x86_64__)
    CheckCompanionVariant ();
#endif
    return;
  }

  if (!CheckStatus (gBS->LocateProtocol (&gDllLinkProtocolGuid, NULL, (VOID **)&Link), EFI_SUCCESS, "LocateProtocol (DLL_LINK_PROTOCOL)")) {
    return;
  }

  for (UINTN Index = 0; Index < Count; Index++) {
    Check (ResolvesFromDriver (Link, Rows[Index].Name), "%s is not exported by libcDLL", Rows[Index].Name);
  }
}
