/** @file
  The variant the memory and string routines run (ProcessorVariant.h): chosen once by ImageEntry,
  before the export table is registered, and read by each routine that has more than one.
**/
#pragma once

#include <ProcessorVariant.h>

namespace LibC {
inline LIBC_VARIANT  gVariant = LibcVariantSse2;

//
// Run Variant from now on; FALSE, with nothing changed, when this processor cannot. ImageEntry
// chooses ProcessorVariant (); the tests, fuzzers and benchmarks force each variant through
// this. Each variant runs wherever a later one does.
//
inline BOOLEAN
SelectVariant (
  LIBC_VARIANT  Variant
  )
{
  if (Variant > ProcessorVariant ()) {
    return FALSE;
  }

  gVariant = Variant;
  return TRUE;
}

// The fastest variant this processor runs, by CPUID.
inline VOID
ChooseVariant (
  VOID
  )
{
  gVariant = ProcessorVariant ();
}
} // namespace LibC
