/** @file
  The firmware's global variables that our images read or write (Secure Boot state, the boot
  manager's driver load options), and the EFI_LOAD_OPTION record those options hold.
**/
#pragma once

#include "Uefi.h"

inline constexpr EFI_GUID  gEfiGlobalVariableGuid = { 0x8BE4DF61, 0x93CA, 0x11D2, { 0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C } };

#define EFI_VARIABLE_NON_VOLATILE        0x00000001
#define EFI_VARIABLE_BOOTSERVICE_ACCESS  0x00000002
#define EFI_VARIABLE_RUNTIME_ACCESS      0x00000004

//
// "SecureBoot": one byte, 1 while the firmware enforces Secure Boot.
// "Driver####" (#### four upper-case hex digits): an EFI_LOAD_OPTION the boot manager loads
// before any boot option, in the order of "DriverOrder", an array of UINT16 option numbers.
//
// EFI_LOAD_OPTION is packed, with no padding anywhere:
//   UINT32                    Attributes;
//   UINT16                    FilePathListLength;    // bytes of FilePathList
//   CHAR16                    Description[];         // NUL-terminated
//   EFI_DEVICE_PATH_PROTOCOL  FilePathList[];        // the image's device path first
//   UINT8                     OptionalData[];        // the rest, handed to the image
//
#define LOAD_OPTION_ACTIVE  0x00000001

constexpr UINTN  kLoadOptionHeaderSize = 6;    // Attributes and FilePathListLength
