/** @file
  AArch64's routines have one variant, NEON, which every AArch64 processor UEFI runs on has: the
  same interface as x86-64's Variant.h, so that what chooses or forces a variant is written once.
**/
#pragma once

#include <Uefi.h>

enum LIBC_VARIANT : UINT8 {
  LibcVariantNeon,
  LibcVariantCount
};

inline constexpr const CHAR8  *kLibcVariantNames[LibcVariantCount] = { "NEON" };

namespace LibC {
inline LIBC_VARIANT  gVariant = LibcVariantNeon;

inline BOOLEAN
SelectVariant (
  LIBC_VARIANT  Variant
  )
{
  return Variant == LibcVariantNeon;
}

inline VOID
ChooseVariant (
  VOID
  )
{
}
} // namespace LibC
