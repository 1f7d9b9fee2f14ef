/** @file
  inet_pton: accepted texts give their bytes and write nothing beyond them; malformed ones give
  0 and write nothing; unknown families give -1 with errno EAFNOSUPPORT.
**/
#include "SelfTest.h"
#include <arpa/inet.h>
#include <errno.h>

// Runs inet_pton over a table of texts, then over unsupported families, and judges the result, the
// buffer and errno together. Each buffer is filled with this byte beforehand, so a write where
// none belongs shows up. ParseHex turns a row's expected text into bytes, and their count marks
// where the untouched tail must begin. A failed row is only counted and printed, and the loop goes
// on to the next. No expected address contains this byte value, which keeps written and untouched
// bytes distinct.
static constexpr UINT8  kUntouched = 0xA5;

// The bytes written as hexadecimal text, spaces ignored; the byte count.
static UINTN
ParseHex (
  const CHAR8  *Text,
  UINT8        *Bytes
  )
{
  // Count is the number of finished bytes, Nibbles the number of digits read. An odd last digit
  // would be stored but not counted.
  UINTN  Count = 0;
  UINTN  Nibbles = 0;

  for ( ; *Text != '\0'; Text++) {
    UINT8  Nibble;

    if (*Text == ' ') {
      continue;
    }

    // Digits sort below letters in ASCII, and setting bit 0x20 folds upper case to lower: 'F'
    // becomes 'f', 102 - 97 + 10 = 15. Other characters are not rejected, so the text must hold
    // only hexadecimal digits and spaces.
    Nibble = (*Text <= '9') ? *Text - '0' : (*Text | 0x20) - 'a' + 10;
    // An even-numbered digit overwrites the whole byte with its high half, and the next one is
    // merged into the low half. For "0db8" the first byte goes 00, 0d and the second b0, b8.
    Bytes[Count] = (UINT8)((Nibbles % 2 == 0) ? Nibble << 4 : Bytes[Count] | Nibble);
    Count += (Nibbles++ % 2 == 1) ? 1 : 0;
  }

  return Count;
}

// RunGroup calls this only once inet_pton and __errno_location have their slots filled.
VOID
CheckInet (
  VOID
  )
{
  static constexpr struct {
    int            Family;
    const CHAR8    *Text;
    const CHAR8    *Bytes;     // NULL: the text is malformed
  } Cases[] = {
    { AF_INET,  "1.2.3.4",                 "01020304"                                 },
    { AF_INET,  "255.255.255.255",         "ffffffff"                                 },
    { AF_INET,  "01.2.3.4",                "01020304"                                 },
    { AF_INET,  "0.0.0.0",                 "00000000"                                 },
    { AF_INET,  "256.1.1.1",               NULL                                       },
    { AF_INET,  "1234.1.1.1",              NULL                                       },
    { AF_INET,  "1.2.3",                   NULL                                       },
    { AF_INET,  "1.2.3.4.5",               NULL                                       },
    { AF_INET,  "1..2.3",                  NULL                                       },
    { AF_INET,  ".1.2.3",                  NULL                                       },
    { AF_INET,  "1.2.3.4.",                NULL                                       },
    { AF_INET,  "1.2.3.4 ",                NULL                                       },
    { AF_INET,  "",                        NULL                                       },
    { AF_INET,  "::1",                     NULL                                       },
    { AF_INET6, "::",                      "0000 0000 0000 0000 0000 0000 0000 0000"  },
    { AF_INET6, "::1",                     "0000 0000 0000 0000 0000 0000 0000 0001"  },
    { AF_INET6, "1::",                     "0001 0000 0000 0000 0000 0000 0000 0000"  },
    { AF_INET6, "1:2:3:4:5:6:7:8",         "0001 0002 0003 0004 0005 0006 0007 0008"  },
    { AF_INET6, "fe80::1:2",               "fe80 0000 0000 0000 0000 0000 0001 0002"  },
    { AF_INET6, "FE80::A:b",               "fe80 0000 0000 0000 0000 0000 000a 000b"  },
    { AF_INET6, "2001:db8::8a2e:370:7334", "2001 0db8 0000 0000 0000 8a2e 0370 7334"  },
    { AF_INET6, "::ffff:1.2.3.4",          "0000 0000 0000 0000 0000 ffff 0102 0304"  },
    { AF_INET6, "1:2:3:4:5:6:1.2.3.4",     "0001 0002 0003 0004 0005 0006 0102 0304"  },
    { AF_INET6, "::01.2.3.4",              "0000 0000 0000 0000 0000 0000 0102 0304"  },
    { AF_INET6, "0000000001::",            "0001 0000 0000 0000 0000 0000 0000 0000"  },
    { AF_INET6, "00000::",                 "0000 0000 0000 0000 0000 0000 0000 0000"  },
    { AF_INET6, "1:2:3:4:5:6:7:8:",        "0001 0002 0003 0004 0005 0006 0007 0008"  },
    { AF_INET6, "1::2:",                   "0001 0000 0000 0000 0000 0000 0000 0002"  },
    { AF_INET6, "::1:",                    "0000 0000 0000 0000 0000 0000 0000 0001"  },
    { AF_INET6, "1:2:3:4:5:6:7:8::",       "0001 0002 0003 0004 0005 0006 0007 0008"  },
    { AF_INET6, "1:2:3:4:5:6:7:1.2.3.4",   NULL                                       },
    { AF_INET6, "12345::",                 NULL                                       },
    { AF_INET6, ":1::",                    NULL                                       },
    { AF_INET6, ":::",                     NULL                                       },
    { AF_INET6, "1::2::3",                 NULL                                       },
    { AF_INET6, "1:2:3:4:5:6:7",           NULL                                       },
    { AF_INET6, "1:2:3:4:5:6:7:8:9",       NULL                                       },
    { AF_INET6, "1.2.3.4",                 NULL                                       },
    { AF_INET6, "::1.2.3",                 NULL                                       },
    { AF_INET6, "1:",                      NULL                                       },
    { AF_INET6, ":",                       NULL                                       },
    { AF_INET6, "",                        NULL                                       },
    { AF_INET6, "1:2:3:4::5:6:7:8",        NULL                                       },
    { AF_INET6, "1::2:3:4:5:6:7:8",        NULL                                       },
    { AF_INET6, "::1:2:3:4:5:6:7:8",       NULL                                       },
    { AF_INET6, "g::",                     NULL                                       },
  };

  for (const auto &Case : Cases) {
    // Four bytes more than an IPv6 address needs, so that a write just past its 16 bytes lands
    // here and is noticed.
    UINT8  Buffer[20];
    // Room for 32 hexadecimal digits; ParseHex does not check bounds, so no row may hold more.
    UINT8  Expected[16];
    UINTN  Length;
    int    Result;

    for (UINT8 &Byte : Buffer) {
      Byte = kUntouched;
    }

    errno  = 0;
    Result = inet_pton (Case.Family, Case.Text, Buffer);
    // For a malformed text Expected stays unset and is not read.
    Length = (Case.Bytes == NULL) ? 0 : ParseHex (Case.Bytes, Expected);
    if (Case.Bytes == NULL) {
      Check (Result == 0 && AllBytesAre (Buffer, sizeof (Buffer), kUntouched), "inet_pton (%d, \"%s\") = %d or wrote its buffer; expected 0 and no write", Case.Family, Case.Text, Result);
    } else {
      BOOLEAN  Same = TRUE;

      for (UINTN Index = 0; Index < Length; Index++) {
        Same = Same && Buffer[Index] == Expected[Index];
      }

      // An IPv4 row has Length 4, so bytes 0 to 3 must match and bytes 4 to 19 must still hold the
      // fill.
      Check (Result == 1 && Same && AllBytesAre (&Buffer[Length], sizeof (Buffer) - Length, kUntouched), "inet_pton (%d, \"%s\") = %d, or not the bytes %s", Case.Family, Case.Text, Result, Case.Bytes);
    }

    // Applies to both outcomes: a malformed text is reported by the result 0 alone, not through
    // errno.
    Check (errno == 0, "inet_pton (%d, \"%s\") set errno to %d", Case.Family, Case.Text, errno);
  }

  //
  // The family codes of other systems (10, 23, 28) are not these.
  //
  static constexpr int  Families[] = { 0, 10, 23, 28, -1 };

  for (int Family : Families) {
    UINT8  Buffer[16];

    for (UINT8 &Byte : Buffer) {
      Byte = kUntouched;
    }

    // Cleared for every family, or the EAFNOSUPPORT left by the previous one would satisfy the
    // check.
    errno = 0;
    // The text is a valid IPv6 address, so only the family can cause the refusal. The && order
    // matters: inet_pton must run before errno and the buffer are looked at.
    Check (inet_pton (Family, "::1", Buffer) == -1 && errno == EAFNOSUPPORT && AllBytesAre (Buffer, sizeof (Buffer), kUntouched), "inet_pton (%d, \"::1\"): expected -1, errno EAFNOSUPPORT and no write", Family);
  }
}
