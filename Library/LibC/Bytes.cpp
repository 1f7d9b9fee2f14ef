/** @file
  Byte primitives: copy, fill, clear, compare, scan and measure.

  The build is freestanding, and these loops must stay loops: nothing here may be turned into a
  call of memcpy or memset, which the image does not have. The bulk of a copy or a clear moves
  eight-byte words through an unaligned, may-alias type, so that any address and any neighbouring
  type of access are allowed.
**/
#include "Bytes.h"

namespace LibC {
namespace {
typedef UINT64 __attribute__ ((may_alias, aligned (1)))  UNALIGNED_UINT64;

// Ascending order: Length / 8 words, then Length % 8 bytes. Safe when Source >= Destination.
VOID
CopyForward (
  UINT8        *Destination,
  const UINT8  *Source,
  UINTN        Length
  )
{
  for (UINTN Words = Length / 8; Words > 0; Words--) {
    *(UNALIGNED_UINT64 *)Destination = *(const UNALIGNED_UINT64 *)Source;
    Destination += 8;
    Source      += 8;
  }

  for (UINTN Tail = Length % 8; Tail > 0; Tail--) {
    *Destination++ = *Source++;
  }
}

// Descending order, single bytes: for a source below an overlapping destination.
VOID
CopyBackward (
  UINT8        *Destination,
  const UINT8  *Source,
  UINTN        Length
  )
{
  while (Length > 0) {
    Length--;
    Destination[Length] = Source[Length];
  }
}
} // namespace

VOID *
CopyBytes (
  VOID        *Destination,
  const VOID  *Source,
  UINTN       Length
  )
{
  if ((Length == 0) || (Destination == Source)) {
    return Destination;
  }

  UINTN  DestinationAddress = (UINTN)Destination;
  UINTN  SourceAddress      = (UINTN)Source;
  UINTN  LastSourceAddress  = SourceAddress + Length - 1;

  if ((SourceAddress >= DestinationAddress) || (LastSourceAddress < DestinationAddress)) {
    CopyForward ((UINT8 *)Destination, (const UINT8 *)Source, Length);
  } else {
    CopyBackward ((UINT8 *)Destination, (const UINT8 *)Source, Length);
  }

  return Destination;
}

VOID *
FillBytes (
  VOID   *Buffer,
  UINTN  Length,
  UINTN  Value
  )
{
  if (Length == 0) {
    return Buffer;
  }

  UINT8  *Bytes = (UINT8 *)Buffer;
  UINT8  Byte   = (UINT8)Value;

  for (UINTN Index = 0; Index < Length; Index++) {
    Bytes[Index] = Byte;
  }

  return Buffer;
}

VOID *
ZeroBytes (
  VOID   *Buffer,
  UINTN  Length
  )
{
  if (Length == 0) {
    return Buffer;
  }

  UINT8  *Bytes = (UINT8 *)Buffer;

  for (UINTN Words = Length / 8; Words > 0; Words--) {
    *(UNALIGNED_UINT64 *)Bytes = 0;
    Bytes += 8;
  }

  for (UINTN Tail = Length % 8; Tail > 0; Tail--) {
    *Bytes++ = 0;
  }

  return Buffer;
}

INTN
CompareBytes (
  const VOID  *First,
  const VOID  *Second,
  UINTN       Length
  )
{
  if ((Length == 0) || (First == Second)) {
    return 0;
  }

  const UINT8  *Left  = (const UINT8 *)First;
  const UINT8  *Right = (const UINT8 *)Second;
  UINTN        Index  = 0;

  // Stops at the first unequal pair, or at the last pair.
  while ((Index + 1 < Length) && (Left[Index] == Right[Index])) {
    Index++;
  }

  return (INTN)Left[Index] - (INTN)Right[Index];
}

VOID *
ScanBytes (
  const VOID  *Buffer,
  UINTN       Length,
  UINTN       Value
  )
{
  if (Length == 0) {
    return NULL;
  }

  const UINT8  *Bytes = (const UINT8 *)Buffer;
  UINT8        Byte   = (UINT8)Value;

  for (UINTN Index = 0; Index < Length; Index++) {
    if (Bytes[Index] == Byte) {
      return (VOID *)&Bytes[Index];
    }
  }

  return NULL;
}

UINTN
StringLength (
  const CHAR8  *String
  )
{
  UINTN  Length = 0;

  while (String[Length] != '\0') {
    Length++;
  }

  return Length;
}

UINTN
StringSize (
  const CHAR8  *String
  )
{
  return StringLength (String) + 1;
}
} // namespace LibC
