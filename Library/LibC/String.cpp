/** @file
  Memory and string routines. They know no locale; each fixes whether it takes bytes as signed
  or unsigned, and they differ in this:

    memcmp, strchr              unsigned (strchr: the low 8 bits of the sought value)
    strcmp, strncasecmp         signed 8-bit, so bytes 0x80 to 0xFF order below NUL
    strrchr                     a signed 8-bit byte equals the whole int sought
    strspn, strcspn             membership by unsigned value

  None fails; NULL is never accepted for a string or a range.
**/
#include <LibC.h>

#include "Bytes.h"

namespace LibC {
namespace {
//
// The 256-bit membership table of strspn and strcspn: value v is bit (v mod 8) of byte (v / 8).
// The table lives in the caller's frame, which the stack protector guards.
//
constexpr UINTN  kSetTableBytes = 32;

VOID
AddToSet (
  UINT8  *Table,
  UINT8  Value
  )
{
  Table[Value / 8] |= (UINT8)(1u << (Value % 8));
}

BOOLEAN
IsInSet (
  const UINT8  *Table,
  UINT8        Value
  )
{
  return (Table[Value / 8] >> (Value % 8)) & 1;
}

VOID
AddStringToSet (
  UINT8        *Table,
  const CHAR8  *Set
  )
{
  for ( ; *Set != '\0'; Set++) {
    AddToSet (Table, (UINT8)*Set);
  }
}
} // namespace

// Its own byte loop, not FillBytes.
VOID *EFIAPI
memset (
  VOID    *Destination,
  INT32   Value,
  size_t  Count
  )
{
  UINT8  *Bytes = (UINT8 *)Destination;
  UINT8  Byte   = (UINT8)Value;

  for (size_t Index = 0; Index < Count; Index++) {
    Bytes[Index] = Byte;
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

INT32 EFIAPI
strcmp (
  const CHAR8  *First,
  const CHAR8  *Second
  )
{
  UINTN  Index = 0;

  while ((First[Index] != '\0') && (First[Index] == Second[Index])) {
    Index++;
  }

  return (INT32)(INT8)First[Index] - (INT32)(INT8)Second[Index];
}

// The terminator is searched too: a sought value of 0 finds it.
CHAR8 *EFIAPI
strchr (
  const CHAR8  *String,
  INT32        Value
  )
{
  return (CHAR8 *)ScanBytes (String, StringSize (String), (UINT8)Value);
}

CHAR8 *EFIAPI
strrchr (
  const CHAR8  *String,
  INT32        Value
  )
{
  const CHAR8  *Last = NULL;

  for (const CHAR8 *Cursor = String; ; Cursor++) {
    if ((INT32)(INT8)*Cursor == Value) {
      Last = Cursor;
    }

    if (*Cursor == '\0') {
      return (CHAR8 *)Last;
    }
  }
}

// The terminator is never a member, so counting stops at the end of the string at the latest.
size_t EFIAPI
strspn (
  const CHAR8  *String,
  const CHAR8  *Set
  )
{
  UINT8   Table[kSetTableBytes] = { 0 };
  size_t  Count                 = 0;

  AddStringToSet (Table, Set);
  while (IsInSet (Table, (UINT8)String[Count])) {
    Count++;
  }

  return Count;
}

// The terminator counts as a member, so counting stops at it at the latest.
size_t EFIAPI
strcspn (
  const CHAR8  *String,
  const CHAR8  *Set
  )
{
  UINT8   Table[kSetTableBytes] = { 0 };
  size_t  Count                 = 0;

  AddStringToSet (Table, Set);
  AddToSet (Table, 0);
  while (!IsInSet (Table, (UINT8)String[Count])) {
    Count++;
  }

  return Count;
}

INT32 EFIAPI
strncasecmp (
  const CHAR8  *First,
  const CHAR8  *Second,
  size_t       Count
  )
{
  if (Count == 0) {
    return 0;
  }

  for (size_t Index = 0; ; Index++) {
    INT32  Left  = tolower ((INT8)First[Index]);
    INT32  Right = tolower ((INT8)Second[Index]);

    if (Left != Right) {
      return Left - Right;
    }

    if ((First[Index] == '\0') || (Index + 1 == Count)) {
      return 0;
    }
  }
}
} // namespace LibC
