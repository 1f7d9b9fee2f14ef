/** @file
  The file access our images use: the Simple File System protocol on a volume's device handle,
  the File protocol it opens, and the file information record, laid out as UEFI defines them;
  members after the last one used are left out.
**/
#pragma once

#include "Uefi.h"

inline constexpr EFI_GUID  gEfiSimpleFileSystemProtocolGuid = { 0x964E5B22, 0x6459, 0x11D2, { 0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B } };

inline constexpr EFI_GUID  gEfiFileInfoGuid = { 0x09576E92, 0x6D3F, 0x11D2, { 0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B } };

#define EFI_FILE_MODE_READ  0x0000000000000001ULL

struct EFI_FILE_PROTOCOL {
  UINT64                Revision;
  EFI_STATUS (EFIAPI    *Open)(EFI_FILE_PROTOCOL *This, EFI_FILE_PROTOCOL **NewHandle, const CHAR16 *FileName, UINT64 OpenMode, UINT64 Attributes);
  EFI_STATUS (EFIAPI    *Close)(EFI_FILE_PROTOCOL *This);
  EFI_UNUSED_SERVICE    Delete;
  EFI_STATUS (EFIAPI    *Read)(EFI_FILE_PROTOCOL *This, UINTN *BufferSize, VOID *Buffer);
  EFI_UNUSED_SERVICE    Write;
  EFI_UNUSED_SERVICE    GetPosition;
  EFI_UNUSED_SERVICE    SetPosition;
  EFI_STATUS (EFIAPI    *GetInfo)(EFI_FILE_PROTOCOL *This, const EFI_GUID *InformationType, UINTN *BufferSize, VOID *Buffer);
};

static_assert (__builtin_offsetof (EFI_FILE_PROTOCOL, Read) == 32, "EFI_FILE_PROTOCOL layout");
static_assert (__builtin_offsetof (EFI_FILE_PROTOCOL, GetInfo) == 64, "EFI_FILE_PROTOCOL layout");

struct EFI_SIMPLE_FILE_SYSTEM_PROTOCOL {
  UINT64                Revision;
  EFI_STATUS (EFIAPI    *OpenVolume)(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *This, EFI_FILE_PROTOCOL **Root);
};

// The fixed part of the record GetInfo returns for gEfiFileInfoGuid; the file name follows it.
struct EFI_FILE_INFO {
  UINT64      Size;               // of the whole record, name included
  UINT64      FileSize;
  UINT64      PhysicalSize;
  EFI_TIME    CreateTime;
  EFI_TIME    LastAccessTime;
  EFI_TIME    ModificationTime;
  UINT64      Attribute;
  CHAR16      FileName[1];
};

static_assert (__builtin_offsetof (EFI_FILE_INFO, FileName) == 80, "EFI_FILE_INFO layout");
