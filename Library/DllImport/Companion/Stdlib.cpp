/** @file
  calloc over the driver's heap, absolute values, binary search and a pseudo-random sequence.
**/
#include "Companion.h"

namespace Companion {
//
// A product of Count and Size that does not fit in size_t is refused with NULL before the
// heap is asked; so is any block the heap refuses (over 2^63 - 1 bytes with its header).
//
VOID *EFIAPI
calloc (
  size_t  Count,
  size_t  Size
  )
{
  size_t  Bytes;

  if (__builtin_mul_overflow (Count, Size, &Bytes)) {
    return NULL;
  }

  VOID  *Block = LibC::malloc (Bytes);

  return (Block == NULL) ? NULL : LibC::memset (Block, 0, Bytes);
}

// The most negative value has no magnitude of its type: it is returned as it is.
template<typename NUMBER>
static NUMBER
Magnitude (
  NUMBER  Value
  )
{
  return (Value < 0) ? (NUMBER)(0 - (UINT64)Value) : Value;
}

INT32 EFIAPI
abs (
  INT32  Value
  )
{
  return Magnitude (Value);
}

C_LONG EFIAPI
labs (
  C_LONG  Value
  )
{
  return Magnitude (Value);
}

INT64 EFIAPI
llabs (
  INT64  Value
  )
{
  return Magnitude (Value);
}

//
// Halving the range of a sorted array; of several equal elements any one may be found. The
// comparison gets the key first, as C has it.
//
VOID *EFIAPI
bsearch (
  const VOID                *Key,
  const VOID                *Base,
  size_t                    Count,
  size_t                    Size,
  LibC::COMPARE_FUNCTION    Compare
  )
{
  const UINT8  *First = (const UINT8 *)Base;

  while (Count > 0) {
    const UINT8  *Middle = First + (Count / 2) * Size;
    INT32        Order   = Compare (Key, Middle);

    if (Order == 0) {
      return (VOID *)Middle;
    }

    if (Order > 0) {
      First  = Middle + Size;
      Count -= Count / 2 + 1;
    } else {
      Count /= 2;
    }
  }

  return NULL;
}

//
// A 64-bit linear congruential sequence (Knuth's MMIX multiplier), of which rand returns the
// top 31 bits: 0 to kRandMax. Not for secrets. One state for every caller; without srand the
// sequence is that of srand (1).
//
static constexpr UINT64  kRandMultiplier = 6364136223846793005ULL;
static constexpr UINT64  kRandIncrement  = 1442695040888963407ULL;

static UINT64  mRandState = 1;

INT32 EFIAPI
rand (
  VOID
  )
{
  mRandState = mRandState * kRandMultiplier + kRandIncrement;
  return (INT32)(mRandState >> 33);
}

VOID EFIAPI
srand (
  UINT32  Seed
  )
{
  mRandState = Seed;
}
} // namespace Companion
