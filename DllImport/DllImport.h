/** @file
  The import library (DllImport): a region of DLL_IMPORT_ENTRY rows (libcDLL.h) for the 41 C
  names of libcDLL, with one thunk per name that jumps through its slot, and traps (ud2) while
  the slot is NULL.
**/
#pragma once

#include <libcDLL.h>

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
