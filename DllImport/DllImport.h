/** @file
  Importing from a library registered with DLL_LINK_PROTOCOL.

  An importing image hands ResolveImports an import region: a packed array of DLL_IMPORT_ENTRY
  rows, from the first row to just past the last. For every row the provider looks Name up in
  the export table registered for LibraryGuid and stores the routine's address in *Slot; a name
  it cannot find leaves NULL there and makes ResolveImports return EFI_NOT_FOUND (the names
  that were found are still filled in, and the region still needs ReleaseImports). An empty
  region (start == end) resolves successfully. ReleaseImports sets every slot of the region
  back to NULL; so does UnregisterExports of the library for every slot it had filled.

  The import library (DllImport) carries such a region for the 41 C names of libcDLL, with one
  thunk per name that jumps through its slot, and traps (ud2) while the slot is NULL.
**/
#pragma once

#include <libcDLL.h>

struct DLL_IMPORT_ENTRY {
  const CHAR8       *Name;          // ASCII, NUL-terminated
  const EFI_GUID    *LibraryGuid;   // the library whose export table must hold Name
  VOID              **Slot;         // filled with the routine's address, or NULL
};

static_assert (sizeof (DLL_IMPORT_ENTRY) == 24, "import descriptor layout");

//
// The import library's own region, for an image's entry and unload.
//

// Locates DLL_LINK_PROTOCOL and resolves the region: the lookup's error when there is no
// provider, else the status of ResolveImports (EFI_NOT_FOUND when a name is missing).
EFI_STATUS
DllImportConstructor (
  EFI_HANDLE        ImageHandle,
  EFI_SYSTEM_TABLE  *SystemTable
  );

// Releases the region again; EFI_NOT_STARTED when DllImportConstructor found no provider.
EFI_STATUS
DllImportDestructor (
  EFI_HANDLE  ImageHandle
  );

// The import library's rows, for images that report what is resolved.
const DLL_IMPORT_ENTRY *
DllImportRows (
  UINTN  *Count
  );

// How many of the rows' slots hold an address.
UINTN
DllImportResolvedCount (
  VOID
  );
