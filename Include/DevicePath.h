/** @file
  Device paths as UEFI lays them out: a packed sequence of nodes, each a 4-byte header (type,
  subtype, 16-bit length, byte-aligned) and its data, closed by an end node. Only the nodes our
  images build or read are named here.
**/
#pragma once

#include "Uefi.h"

inline constexpr EFI_GUID  gEfiDevicePathProtocolGuid = { 0x09576E91, 0x6D3F, 0x11D2, { 0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B } };

struct EFI_DEVICE_PATH_PROTOCOL {
  UINT8    Type;
  UINT8    SubType;
  UINT8    Length[2];     // of the whole node, header included; little-endian, unaligned
};

static_assert (sizeof (EFI_DEVICE_PATH_PROTOCOL) == 4, "device path node header");

#define MEDIA_DEVICE_PATH      0x04
#define MEDIA_FILEPATH_DP      0x04     // data: a NUL-terminated CHAR16 path
#define END_DEVICE_PATH_TYPE   0x7F
#define END_ENTIRE_DEVICE_PATH_SUBTYPE  0xFF

inline UINTN
DevicePathNodeLength (
  const EFI_DEVICE_PATH_PROTOCOL  *Node
  )
{
  return (UINTN)Node->Length[0] | ((UINTN)Node->Length[1] << 8);
}

inline BOOLEAN
IsDevicePathEnd (
  const EFI_DEVICE_PATH_PROTOCOL  *Node
  )
{
  return Node->Type == END_DEVICE_PATH_TYPE && Node->SubType == END_ENTIRE_DEVICE_PATH_SUBTYPE;
}
