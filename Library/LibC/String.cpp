/** @file
  Memory and string routines. They know no locale; each fixes whether it takes bytes as signed
  or unsigned, and they differ in this:

    memcmp, strchr              unsigned (strchr: the low 8 bits of the sought value)
    strcmp, strncasecmp         signed 8-bit, so bytes 0x80 to 0xFF order below NUL
    strrchr                     a signed 8-bit byte equals the whole int sought
    strspn, strcspn             membership by unsigned value

  None fails; NULL is never accepted for a string or a range.

  The string routines go through aligned 16-byte blocks and lines of them (Blocks.h), and test
  each line before they load the next, so a string is read past its terminator only within the
  terminator's line. Every result is the one of the byte loop described with each routine, on
  each processor and in every variant (Variant.h). The workers (StringBlocks.h,
  StringCompare.h, SpanSet.h, the processor's SpanVariant.h) are EFIAPI like the routines, for
  the reason Bytes.h gives.
**/
#include "LibC.h"
#include "SpanSet.h"
#include "StringBlocks.h"
#include "StringCompare.h"
#include <SpanVariant.h>

namespace LibC {
//
// Every byte of the count gets the low 8 bits of Value.
//
VOID *EFIAPI
memset (
  VOID    *Destination,
  INT32   Value,
  size_t  Count
  )
{
  if (Count < kBlockBytes) {
    FillShort ((UINT8 *)Destination, Count, (UINT8)Value);
  } else {
    FillBlocks ((UINT8 *)Destination, Count, (UINT8)Value);
  }

  return Destination;
}

INT32 EFIAPI
memcmp (
  const VOID  *First,
  const VOID  *Second,
  size_t      Count
  )
{
  return (INT32)CompareBytes (First, Second, Count);
}

// At the first index where First ends or the two differ.
NO_ADDRESS_CHECK
INT32 EFIAPI
strcmp (
  const CHAR8  *First,
  const CHAR8  *Second
  )
{
  return CompareStrings<FALSE>((const UINT8 *)First, (const UINT8 *)Second, ~(UINTN)0);
}

//
// The first byte of String, terminator included, equal to the low 8 bits of Value, in one pass
// that stops at the match or the terminator.
//
NO_ADDRESS_CHECK
CHAR8 *EFIAPI
strchr (
  const CHAR8  *String,
  INT32        Value
  )
{
  return (CHAR8 *)StringScan<SOUGHT_BYTE, LinesAfter<SOUGHT_BYTE> >(String, (UINT8)Value);
}

//
// Only a value from -128 to 127 can equal a signed byte; any other finds nothing, not even the
// terminator.
//
NO_ADDRESS_CHECK
CHAR8 *EFIAPI
strrchr (
  const CHAR8  *String,
  INT32        Value
  )
{
  if ((Value < -128) || (Value > 127)) {
    return NULL;
  }

  return (CHAR8 *)LastByte (String, (UINT8)Value);
}

// strspn (Members) or strcspn for a set of two bytes or more: the variant's span, or the table's.
NO_ADDRESS_CHECK
static BLOCK_INLINE size_t
SetSpan (
  const CHAR8  *String,
  const CHAR8  *Set,
  BOOLEAN      Members
  )
{
  size_t  Count;

  return VariantSpan (String, Set, Members, &Count) ? Count : TableSpan (String, Set, Members);
}

//
// The terminator is never a member, so counting stops at the end of the string at the latest.
// A set of one byte needs no table.
//
NO_ADDRESS_CHECK
size_t EFIAPI
strspn (
  const CHAR8  *String,
  const CHAR8  *Set
  )
{
  if ((Set[0] == '\0') || (Set[1] == '\0')) {
    return Set[0] == '\0' ? 0 : StringScan<OTHER_BYTE>(String, (UINT8)Set[0]);
  }

  return SetSpan (String, Set, TRUE);
}

//
// The terminator counts as a member, so counting stops at it at the latest. A set of at most
// one byte needs no table: the count runs to that byte or the terminator.
//
NO_ADDRESS_CHECK
size_t EFIAPI
strcspn (
  const CHAR8  *String,
  const CHAR8  *Set
  )
{
  if ((Set[0] == '\0') || (Set[1] == '\0')) {
    return StringScan<BYTE_OR_NUL>(String, (UINT8)Set[0]);
  }

  return SetSpan (String, Set, FALSE);
}

//
// At the first index below Count where First ends or the two differ once folded, the bytes
// taken as signed and lowered with tolower give the result; none such gives 0.
//
NO_ADDRESS_CHECK
INT32 EFIAPI
strncasecmp (
  const CHAR8  *First,
  const CHAR8  *Second,
  size_t       Count
  )
{
  return CompareStrings<TRUE>((const UINT8 *)First, (const UINT8 *)Second, Count);
}
} // namespace LibC
