/** @file
  Which code of libcDLL's memory and string routines a processor runs, by what CPUID reports.
  The driver decides once at entry; the firmware self-test reports the same decision.

  Boot services may execute SSE2 to SSE4.2 in their legacy encodings, but nothing sets up the
  register state AVX needs, so no variant uses VEX encodings. Every x64 processor has SSE2: that
  variant is always present and the fallback.
**/
#pragma once

#include "Uefi.h"
#include <cpuid.h>

enum LIBC_VARIANT : UINT8 {
  LibcVariantSse2,      // SSE2 only
  LibcVariantSse42,     // SSSE3 (pshufb), SSE4.1 (ptest) and SSE4.2 (pcmpistri) as well
  LibcVariantCount
};

inline constexpr const CHAR8  *kLibcVariantNames[LibcVariantCount] = { "SSE2", "SSE4.2" };

// CPUID leaf 1, ECX.
inline constexpr UINT32  kCpuidSsse3  = 1u << 9;
inline constexpr UINT32  kCpuidSse41  = 1u << 19;
inline constexpr UINT32  kCpuidSse42  = 1u << 20;
inline constexpr UINT32  kCpuidSse42Variant = kCpuidSsse3 | kCpuidSse41 | kCpuidSse42;

// The fastest variant this processor can run.
inline LIBC_VARIANT
ProcessorVariant (
  VOID
  )
{
  UINT32  Eax;
  UINT32  Ebx;
  UINT32  Ecx;
  UINT32  Edx;

  if (__get_cpuid (1, &Eax, &Ebx, &Ecx, &Edx) == 0) {
    return LibcVariantSse2;
  }

  return (Ecx & kCpuidSse42Variant) == kCpuidSse42Variant ? LibcVariantSse42 : LibcVariantSse2;
}
