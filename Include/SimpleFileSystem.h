/** @file
  The file access our images use: the Simple File System protocol on a volume's device handle,
  the File protocol it opens, and the file information record, laid out as UEFI defines them;
  members after the last one used are left out.
**/
#pragma once

#include "Uefi.h"

inline constexpr EFI_GUID  gEfiSimpleFileSystemProtocolGuid = { 0x964E5B22, 0x6459, 0x11D2, { 0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B } };

inline constexpr EFI_GUID  gEfiFileInfoGuid = { 0x09576E92, 0x6D3F, 0x11D2, { 0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B } };

// Open modes: read, read and write, or read, write and create; no other combination.
#define EFI_FILE_MODE_READ    0x0000000000000001ULL
#define EFI_FILE_MODE_WRITE   0x0000000000000002ULL
#define EFI_FILE_MODE_CREATE  0x8000000000000000ULL

// File attributes.
#define EFI_FILE_READ_ONLY  0x0000000000000001ULL
#define EFI_FILE_DIRECTORY  0x0000000000000010ULL
#define EFI_FILE_ARCHIVE    0x0000000000000020ULL

// Delete's warning: the handle is closed, the file is still there.
#define EFI_WARN_DELETE_FAILURE  2ULL

// SetPosition to this moves to the end of the file.
#define EFI_FILE_POSITION_END  0xFFFFFFFFFFFFFFFFULL

struct EFI_FILE_PROTOCOL {
  UINT64                Revision;
  EFI_STATUS (EFIAPI    *Open)(EFI_FILE_PROTOCOL *This, EFI_FILE_PROTOCOL **NewHandle, const CHAR16 *FileName, UINT64 OpenMode, UINT64 Attributes);
  EFI_STATUS (EFIAPI    *Close)(EFI_FILE_PROTOCOL *This);
  EFI_STATUS (EFIAPI    *Delete)(EFI_FILE_PROTOCOL *This);
  EFI_STATUS (EFIAPI    *Read)(EFI_FILE_PROTOCOL *This, UINTN *BufferSize, VOID *Buffer);
  EFI_STATUS (EFIAPI    *Write)(EFI_FILE_PROTOCOL *This, UINTN *BufferSize, const VOID *Buffer);
  EFI_STATUS (EFIAPI    *GetPosition)(EFI_FILE_PROTOCOL *This, UINT64 *Position);
  EFI_STATUS (EFIAPI    *SetPosition)(EFI_FILE_PROTOCOL *This, UINT64 Position);
  EFI_STATUS (EFIAPI    *GetInfo)(EFI_FILE_PROTOCOL *This, const EFI_GUID *InformationType, UINTN *BufferSize, VOID *Buffer);
  EFI_STATUS (EFIAPI    *SetInfo)(EFI_FILE_PROTOCOL *This, const EFI_GUID *InformationType, UINTN BufferSize, const VOID *Buffer);
  EFI_STATUS (EFIAPI    *Flush)(EFI_FILE_PROTOCOL *This);
};

static_assert (__builtin_offsetof (EFI_FILE_PROTOCOL, Read) == 32, "EFI_FILE_PROTOCOL layout");
static_assert (__builtin_offsetof (EFI_FILE_PROTOCOL, GetInfo) == 64, "EFI_FILE_PROTOCOL layout");
static_assert (__builtin_offsetof (EFI_FILE_PROTOCOL, Flush) == 80, "EFI_FILE_PROTOCOL layout");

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
