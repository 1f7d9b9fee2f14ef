/** @file
  What the runner left on the volume for this boot: EXPECT.TXT's words, the host's clock, and
  the small text files they are read from.
**/
#include "SelfTest.h"
#include <Volume.h>

SELF_TEST_EXPECT  gExpect;
INT64             gHostTime = -1;

// Imports are not resolved while these run, so they compare names themselves.
BOOLEAN
SameName (
  const CHAR8  *Left,
  const CHAR8  *Right,
  UINTN        RightLength
  )
{
  UINTN  Index;

  for (Index = 0; Index < RightLength && Left[Index] == Right[Index]; Index++) {
  }

  return Index == RightLength && Left[Index] == '\0';
}

// A small text file from the volume, NUL-terminated, without trailing white space.
BOOLEAN
ReadText (
  const CHAR16  *Path,
  CHAR8         *Text,
  UINTN         Capacity
  )
{
  VOID   *Data;
  UINTN  Size;

  if (EFI_ERROR (ReadVolumeFile (gImageHandle, Path, &Data, &Size))) {
    return FALSE;
  }

  Size = (Size < Capacity) ? Size : Capacity - 1;
  for (UINTN Index = 0; Index < Size; Index++) {
    Text[Index] = ((CHAR8 *)Data)[Index];
  }

  for ( ; Size > 0 && (UINT8)Text[Size - 1] <= ' '; Size--) {
  }

  Text[Size] = '\0';
  gBS->FreePool (Data);
  return TRUE;
}

INT64
ReadHostTime (
  VOID
  )
{
  CHAR8  Text[32];
  INT64  Seconds = 0;

  if (!ReadText (u"\\HOSTTIME.TXT", Text, sizeof (Text)) || (Text[0] == '\0')) {
    return -1;
  }

  for (const CHAR8 *Digit = Text; *Digit != '\0'; Digit++) {
    if ((*Digit < '0') || (*Digit > '9')) {
      return -1;
    }

    Seconds = Seconds * 10 + (*Digit - '0');
  }

  return Seconds;
}

// The words of EXPECT.TXT (see the top of SelfTest.cpp).
VOID
ReadExpectations (
  VOID
  )
{
  CHAR8  Text[128];

  if (!ReadText (u"\\EXPECT.TXT", Text, sizeof (Text))) {
    return;
  }

  for (CHAR8 *Word = Text; *Word != '\0'; ) {
    UINTN  Length = 0;

    for ( ; Word[Length] > ' '; Length++) {
    }

    if (Length == 0) {
      Word++;
      continue;
    }

    if (SameName ("secure-boot", Word, Length)) {
      gExpect.SecureBoot = TRUE;
    } else if (SameName ("installed", Word, Length)) {
      gExpect.Installed = TRUE;
    } else if (SameName ("not-installed", Word, Length)) {
      gExpect.NotInstalled = TRUE;
    } else if (SameName ("refused-provider", Word, Length)) {
      gExpect.Refused = kProviderPath;
    } else if (SameName ("refused-driver", Word, Length)) {
      gExpect.Refused = kDriverPath;
    } else if (SameName ("other-keys-refused", Word, Length)) {
      gExpect.OtherKeysRefused = TRUE;
    } else if (SameName ("revoked", Word, Length)) {
      gExpect.Revoked = TRUE;
      gExpect.Refused = kDriverPath;
#if defined (__x86_64__)
    } else if (SameName ("sse2", Word, Length) || SameName ("sse4.2", Word, Length)) {
      gExpect.VariantGiven = TRUE;
      gExpect.Variant      = Length == 4 ? LibcVariantSse2 : LibcVariantSse42;
#endif
    } else {
      Word[Length] = '\0';
      Check (FALSE, "EXPECT.TXT: unknown word \"%s\"", Word);
      return;
    }

    Word += Length;
  }
}
