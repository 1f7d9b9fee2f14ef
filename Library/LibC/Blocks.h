/** @file
  Sixteen-byte blocks for the byte and string routines, written once for both processors over
  the few primitives each processor's Block.h gives (X64/ for x86-64's SSE2, AArch64/ for NEON;
  the build puts the processor's folder on the include path):

    BLOCK                   16 bytes in a vector register; |, &, ^ and ~ work on it bit by bit
    LoadBlock, StoreBlock   at any address; LoadAlignedBlock, StoreAlignedBlock at a multiple of 16
    SplatByte (Value)       Value in every byte
    EqualBytes (A, B)       0xFF in each byte where A's equals B's, 0 elsewhere
    SignedLessBytes (A, B)  0xFF in each byte where A's is below B's, both taken as signed
    LowerBytes (A, B)       the lower of each pair, taken as unsigned
    AddBytes, SubBytes      each pair's sum and difference, modulo 256
    BLOCK_MASK, kMaskBits   Marks (Block): kMaskBits bits per byte marked 0xFF, byte k's lowest
                            at bit k * kMaskBits; kFullMask when all 16 are
    kLineBytes              the bytes a string routine tests at once: a LINE_MASK of them fits
                            in 64 bits
    ByteBits (Block)        one bit per byte whose top bit is set, byte k's at bit k
    LookUpBytes             a 16-byte table lookup, where the processor has one (x86-64's
                            pshufb, in its SSE4.2 variant)
    StringCopy, StringFill  the string instructions (rep movsb, rep stosb) for long ranges, where
                            the processor has them and they are faster; FALSE where not
    kCompareRounds,         whether strcmp's alignment rounds and strspn's set runs pay for
    kSetRuns                their code on this processor

  Beside Block.h, the folder's Variant.h chooses the variant the routines run (x86-64's by
  CPUID; AArch64 has one), and its SpanVariant.h gives VariantSpan, the variant's own span of a
  set, where it has one (x86-64's SSE4.2). A new primitive goes into every processor's Block.h.

  Each primitive is one instruction or two. x86-64's are the compiler's SSE2 intrinsics on its
  own register type, which keeps the compiler's choice of instructions what it was written for;
  AArch64's are the compiler's generic vectors, which name no instruction, so the host builds
  them too and the tests run the routines over both processors' primitives.

  A ranged routine loads only blocks that lie wholly inside its range. A string routine may load
  the whole aligned line that holds a byte it is entitled to read, so it reads past the
  terminator only within the terminator's own line, which never crosses a page; such routines
  are marked NO_ADDRESS_CHECK, because the sanitizer build would take those bytes for an overrun.
**/
#pragma once

#include "Bytes.h"

#define NO_ADDRESS_CHECK  __attribute__ ((no_sanitize ("address")))

// Always inlined: the compiler inlines an ordinary function only into callers of the same
// sanitizer attributes, so a NO_ADDRESS_CHECK routine would call a checked copy instead.
#define BLOCK_INLINE  __attribute__ ((always_inline)) inline

namespace LibC {
constexpr UINTN  kBlockBytes = 16;
} // namespace LibC

#include <Block.h>

namespace LibC {
typedef UINT64  LINE_MASK;

static_assert (kLineBytes % kBlockBytes == 0 && kLineBytes * kMaskBits == 64, "a line's mask is one word");
constexpr UINTN  kBlockMaskBits = kBlockBytes * kMaskBits;

// The marks of the bytes where First equals Second.
BLOCK_INLINE BLOCK_MASK
EqualMask (
  BLOCK  First,
  BLOCK  Second
  )
{
  return Marks (EqualBytes (First, Second));
}

// The marks of Block's NUL bytes.
BLOCK_INLINE BLOCK_MASK
ZeroMask (
  BLOCK  Block
  )
{
  return EqualMask (Block, SplatByte (0));
}

// The offset of the first and of the last byte a mask marks, which marks one at least.
BLOCK_INLINE UINTN
FirstMarked (
  UINT64  Mask
  )
{
  return (UINTN)__builtin_ctzll (Mask) / kMaskBits;
}

template <typename MASK>
BLOCK_INLINE UINTN
LastMarked (
  MASK  Mask
  )
{
  return (8 * sizeof (MASK) - 1 - (UINTN)(sizeof (MASK) == 8 ? __builtin_clzll (Mask) : __builtin_clz ((UINT32)Mask))) / kMaskBits;
}

// Mask without the marks of its first Count bytes.
template <typename MASK>
BLOCK_INLINE MASK
MarksFrom (
  MASK   Mask,
  UINTN  Count
  )
{
  return (Mask >> (Count * kMaskBits)) << (Count * kMaskBits);
}

// The aligned block holding Address.
BLOCK_INLINE const UINT8 *
AlignedBlockOf (
  const VOID  *Address
  )
{
  return (const UINT8 *)((UINTN)Address & ~(kBlockBytes - 1));
}

// The aligned line holding Address.
BLOCK_INLINE const UINT8 *
AlignedLineOf (
  const VOID  *Address
  )
{
  return (const UINT8 *)((UINTN)Address & ~(kLineBytes - 1));
}
} // namespace LibC
