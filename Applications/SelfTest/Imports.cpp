/** @file
  The self-test's own imports of libcDLL's names.
**/
#include "SelfTest.h"
#include <DllImport.h>

//
// Whether libcDLL's table is registered with the provider, as any importer finds out: a row of
// its own for one of libcDLL's names resolves, and is released again.
//
BOOLEAN
DriverRegistered (
  DLL_LINK_PROTOCOL  *Link
  )
{
  static VOID                              *Slot;
  static constinit const DLL_IMPORT_ENTRY  Probe[] = { { "malloc", &gLibcDLLLibraryGuid, &Slot } };
  EFI_STATUS                               Status;

  Status = Link->ResolveImports (gImageHandle, Probe, Probe + 1);
  Link->ReleaseImports (gImageHandle, Probe, Probe + 1);
  return Status == EFI_SUCCESS;
}

VOID
ImportAll (
  VOID
  )
{
  UINTN                   Count;
  const DLL_IMPORT_ENTRY  *Rows = DllImportRows (&Count);

  CheckGroup ("imports");
  CheckStatus (DllImportConstructor (gImageHandle, gST), EFI_SUCCESS, "DllImportConstructor with libcDLL started");
  for (UINTN Index = 0; Index < Count; Index++) {
    Check (*Rows[Index].Slot != NULL, "%s is not exported by libcDLL", Rows[Index].Name);
  }
}
