/** @file
  gmtime_r: the caller's record instead of a heap block of its own.

  libcDLL's gmtime returns a new heap block on every call, which the caller must free; code
  written for a C library whose gmtime fills one static record copies the result and never
  frees it, leaking a block a call. gmtime_r takes that record from gmtime, copies it into the
  caller's and frees it.
**/
#include "Companion.h"

namespace Companion {
// NULL, with Result untouched, where gmtime gives NULL (no time, or the heap is exhausted).
LibC::tm *EFIAPI
gmtime_r (
  const LibC::time_t  *Time,
  LibC::tm            *Result
  )
{
  LibC::tm  *Record = LibC::gmtime (Time);

  if (Record == NULL) {
    return NULL;
  }

  *Result = *Record;
  LibC::free (Record);
  return Result;
}
} // namespace Companion
