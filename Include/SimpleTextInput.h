/** @file
  Key input from the console (the system table's ConIn), laid out as UEFI defines it.
**/
#pragma once

#include "Uefi.h"

struct EFI_INPUT_KEY {
  UINT16    ScanCode;
  CHAR16    UnicodeChar;
};

struct EFI_SIMPLE_TEXT_INPUT_PROTOCOL {
  EFI_STATUS (EFIAPI    *Reset)(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *This, BOOLEAN ExtendedVerification);
  // EFI_NOT_READY while no key is waiting.
  EFI_STATUS (EFIAPI    *ReadKeyStroke)(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *This, EFI_INPUT_KEY *Key);
  EFI_EVENT             WaitForKey;
};

static_assert (__builtin_offsetof (EFI_SIMPLE_TEXT_INPUT_PROTOCOL, ReadKeyStroke) == 8, "EFI_SIMPLE_TEXT_INPUT_PROTOCOL layout");
