/** @file
  Little-endian fields read a byte at a time: records from files and firmware that promise no
  alignment (PE headers, signature lists).
**/
#pragma once

#include <Uefi.h>

inline UINT32
ReadLittleEndian (
  const UINT8  *Bytes,
  UINTN        Count
  )
{
  UINT32  Value = 0;

  while (Count-- > 0) {
    Value = (Value << 8) | Bytes[Count];
  }

  return Value;
}
