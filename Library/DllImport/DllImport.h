/** @file
  The import library (DllImport): a region of DLL_IMPORT_ENTRY rows (libcDLL.h) for the 41 C
  names of libcDLL, with one thunk per name that jumps through its slot, and traps (ud2) while
  the slot is NULL.
**/
#pragma once

#include <libcDLL.h>

//
// The import library's own region, for an image's entry and unload: DllImportConstructor and
// DllImportDestructor, declared for C and C++ importers alike.
//
#include "libcdll_import.h"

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
