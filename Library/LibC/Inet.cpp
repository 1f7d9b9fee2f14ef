/** @file
  inet_pton: the text form of an IPv4 or IPv6 address to its bytes in network order.

  Both parsers work strictly left to right into a scratch area on the stack and write the
  caller's buffer only once the whole text has been accepted, so a rejected text leaves it as it
  was. A digit's value is worked out from its byte: the answers of a search of the texts
  "0123456789", "0123456789abcdef" and "0123456789ABCDEF", without the search.
**/
#include "Blocks.h"
#include "LibC.h"

namespace LibC {
static constexpr UINTN  kIPv4Bytes = 4;
static constexpr UINTN  kIPv6Bytes = 16;

// The value of a decimal digit, or -1.
static INTN
DecimalDigitValue (
  CHAR8  Character
  )
{
  UINT8  Value = (UINT8)(Character - '0');

  return Value <= 9 ? (INTN)Value : -1;
}

//
// Dotted decimal: exactly four octets of at most 255 each. Leading zeros are plain decimal
// ('010' is 10); empty octets, a fifth octet and any other character are rejected. Returns 1 and
// fills the 4 bytes at Destination, or returns 0 and leaves them alone.
//
static INT32 EFIAPI
ParseIPv4 (
  const CHAR8  *Text,
  UINT8        *Destination
  )
{
  UINT32   Scratch;     // the octets before the current one, the first in the lowest byte
  UINTN    Value;       // the current octet
  UINTN    Octets;
  BOOLEAN  DigitSeen;
  INTN     Digit;

  Scratch   = 0;
  Value     = 0;
  Octets    = 0;
  DigitSeen = FALSE;

  for ( ; *Text != '\0'; Text++) {
    Digit = DecimalDigitValue (*Text);
    if (Digit >= 0) {
      Value = Value * 10 + (UINTN)Digit;
      if (Value > 255) {
        return 0;
      }

      if (!DigitSeen) {
        if (++Octets > kIPv4Bytes) {
          return 0;
        }

        DigitSeen = TRUE;
      }
    } else if ((*Text == '.') && DigitSeen) {
      if (Octets == kIPv4Bytes) {
        return 0;
      }

      Scratch  |= (UINT32)Value << (8 * (Octets - 1));
      Value     = 0;
      DigitSeen = FALSE;
    } else {
      return 0;
    }
  }

  if (Octets < kIPv4Bytes) {
    return 0;
  }

  // x64 and AArch64 (as UEFI runs it) are little-endian: the lowest byte is stored first.
  Scratch |= (UINT32)Value << 24;
  *(UNALIGNED_UINT32 *)Destination = Scratch;
  return 1;
}

// The value of a hex digit of either case, or -1. Setting bit 5 turns 'A' to 'F' into 'a' to 'f'.
static INTN
HexDigitValue (
  CHAR8  Character
  )
{
  UINT8  Letter = (UINT8)((Character | 0x20) - 'a');

  if ((UINT8)(Character - '0') <= 9) {
    return Character - '0';
  }

  return Letter <= 5 ? (INTN)Letter + 10 : -1;
}

// Appends a group's two bytes at *Cursor; FALSE when the address has no room left for them.
static BOOLEAN
StoreGroup (
  UINT8  *Scratch,
  UINTN  *Cursor,
  UINTN  Group
  )
{
  if (*Cursor + 2 > kIPv6Bytes) {
    return FALSE;
  }

  Scratch[(*Cursor)++] = (UINT8)(Group >> 8);
  Scratch[(*Cursor)++] = (UINT8)Group;
  return TRUE;
}

//
// Widens the '::' gap at Gap to a full address: the bytes written after it move to the end and
// it fills with zeros. A gap at the end itself ('::' after eight groups) has nothing to move; a
// gap before a full address has no room, and gives FALSE.
//
static BOOLEAN
WidenGap (
  UINT8  *Scratch,
  UINTN  Gap,
  UINTN  *Cursor
  )
{
  UINTN  Moved;
  UINTN  Index;

  if (Gap >= kIPv6Bytes) {
    return TRUE;
  }

  if (*Cursor == kIPv6Bytes) {
    return FALSE;
  }

  Moved = *Cursor - Gap;
  for (Index = 1; Index <= Moved; Index++) {
    Scratch[kIPv6Bytes - Index]  = Scratch[Gap + Moved - Index];
    Scratch[Gap + Moved - Index] = 0;
  }

  *Cursor = kIPv6Bytes;
  return TRUE;
}

//
// Colon-separated hex groups with at most one '::' gap and an optional dotted quad at the end.
// Lenient where readers of such text commonly are: a group may have any number of digits while
// its value fits 16 bits, one ':' may follow the last group, and '::' may close a text whose
// eight groups are already complete. A '::' with no room left for its gap is rejected.
//
// The address is built in Scratch, 16 bytes the caller keeps in its own (stack-protected)
// frame; not inlined, so that the scratch stays an array in that frame. Returns 1 and fills the
// 16 bytes at Destination, or returns 0 and leaves them alone.
//
__attribute__ ((noinline))
static INT32 EFIAPI
ParseIPv6 (
  const CHAR8  *Text,
  UINT8        *Scratch,
  UINT8        *Destination
  )
{
  UINTN        Cursor;
  UINTN        Gap;
  BOOLEAN      GapSeen;
  const CHAR8  *TokenStart;
  UINTN        Accumulator;
  BOOLEAN      HexSeen;
  BOOLEAN      DottedQuad;
  INTN         Digit;

  StoreBlock (Scratch, SplatByte (0));
  Cursor      = 0;
  Gap         = 0;
  GapSeen     = FALSE;
  Accumulator = 0;
  HexSeen     = FALSE;
  DottedQuad  = FALSE;

  //
  // A leading ':' must open a '::'. Only the first of the two is skipped: the loop takes the
  // second as the gap.
  //
  if (*Text == ':') {
    if (Text[1] != ':') {
      return 0;
    }

    Text++;
  }

  for (TokenStart = Text; *Text != '\0'; Text++) {
    Digit = HexDigitValue (*Text);
    if (Digit >= 0) {
      Accumulator = Accumulator * 16 + (UINTN)Digit;
      if (Accumulator > 0xFFFF) {
        return 0;
      }

      HexSeen = TRUE;
    } else if (*Text == ':') {
      TokenStart = Text + 1;
      if (!HexSeen) {
        if (GapSeen) {
          return 0;
        }

        Gap     = Cursor;
        GapSeen = TRUE;
      } else {
        if (!StoreGroup (Scratch, &Cursor, Accumulator)) {
          return 0;
        }

        Accumulator = 0;
        HexSeen     = FALSE;
      }
    } else if (*Text == '.') {
      //
      // The current group was a dotted quad's first octet: read it again, as decimal, from where
      // it started. The quad must run to the end of the text.
      //
      if ((Cursor + kIPv4Bytes > kIPv6Bytes) || (ParseIPv4 (TokenStart, &Scratch[Cursor]) != 1)) {
        return 0;
      }

      Cursor    += kIPv4Bytes;
      DottedQuad = TRUE;
      break;
    } else {
      return 0;
    }
  }

  if (!DottedQuad && HexSeen && !StoreGroup (Scratch, &Cursor, Accumulator)) {
    return 0;
  }

  if (GapSeen && !WidenGap (Scratch, Gap, &Cursor)) {
    return 0;
  }

  if (Cursor != kIPv6Bytes) {
    return 0;
  }

  StoreBlock (Destination, LoadBlock (Scratch));
  return 1;
}

INT32 EFIAPI
inet_pton (
  INT32        Family,
  const CHAR8  *Text,
  VOID         *Address
  )
{
  // Kept here, so that this exported frame is the one the stack protector guards.
  UINT8  Scratch[kIPv6Bytes];

  if (Family == kAF_INET) {
    return ParseIPv4 (Text, (UINT8 *)Address);
  }

  if (Family == kAF_INET6) {
    return ParseIPv6 (Text, Scratch, (UINT8 *)Address);
  }

  gErrno = kEAFNOSUPPORT;
  return -1;
}
} // namespace LibC
