/** @file
  Unsigned integers of up to kBigBits bits, for the exact work of the floating-point
  conversions: the decimal digits of a double, and the ratio a decimal text gives. Limbs are
  32-bit, least significant first, so that every product fits a UINT64 on either processor
  without a library call.
**/
#pragma once

#include "Companion.h"

namespace Companion {
// 10^1131 (the smallest scale of a text strtod reads) shifted by 64 bits, with room.
constexpr UINT32  kBigBits  = 4352;
constexpr UINT32  kBigLimbs = kBigBits / 32;

struct BIG_NUMBER {
  UINT32    Count;              // limbs in use, the top one nonzero
  UINT32    Limb[kBigLimbs];
};

inline VOID
BigSet (
  BIG_NUMBER  &Number,
  UINT64      Value
  )
{
  Number.Limb[0] = (UINT32)Value;
  Number.Limb[1] = (UINT32)(Value >> 32);
  Number.Count   = (Value == 0) ? 0 : (Value >> 32) ? 2 : 1;
}

inline BOOLEAN
BigIsZero (
  const BIG_NUMBER  &Number
  )
{
  return Number.Count == 0;
}

// Number * Factor + Add.
inline VOID
BigMultiplyAdd (
  BIG_NUMBER  &Number,
  UINT32      Factor,
  UINT32      Add
  )
{
  UINT64  Carry = Add;

  for (UINT32 Index = 0; Index < Number.Count; Index++) {
    UINT64  Product = (UINT64)Number.Limb[Index] * Factor + Carry;

    Number.Limb[Index] = (UINT32)Product;
    Carry              = Product >> 32;
  }

  if (Carry != 0) {
    Number.Limb[Number.Count++] = (UINT32)Carry;
  }
}

// Number * 10^Exponent.
inline VOID
BigMultiplyByPowerOfTen (
  BIG_NUMBER  &Number,
  UINT32      Exponent
  )
{
  static constexpr UINT32  kPowers[] = { 1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000 };

  for ( ; Exponent >= 9; Exponent -= 9) {
    BigMultiplyAdd (Number, kPowers[9], 0);
  }

  BigMultiplyAdd (Number, kPowers[Exponent], 0);
}

// Number / Divisor, returning the remainder.
inline UINT32
BigDivide (
  BIG_NUMBER  &Number,
  UINT32      Divisor
  )
{
  UINT64  Remainder = 0;

  for (UINT32 Index = Number.Count; Index-- > 0;) {
    UINT64  Part = (Remainder << 32) | Number.Limb[Index];

    Number.Limb[Index] = (UINT32)(Part / Divisor);
    Remainder          = Part % Divisor;
  }

  while ((Number.Count > 0) && (Number.Limb[Number.Count - 1] == 0)) {
    Number.Count--;
  }

  return (UINT32)Remainder;
}

inline UINT32
BigBitLength (
  const BIG_NUMBER  &Number
  )
{
  return (Number.Count == 0) ? 0 : Number.Count * 32 - (UINT32)__builtin_clz (Number.Limb[Number.Count - 1]);
}

inline VOID
BigShiftLeft (
  BIG_NUMBER  &Number,
  UINT32      Bits
  )
{
  if (Number.Count == 0) {
    return;
  }

  UINT32  Limbs = Bits / 32;
  UINT32  Shift = Bits % 32;

  Number.Limb[Number.Count] = 0;
  for (UINT32 Index = Number.Count + 1; Index-- > 0;) {
    UINT32  High = Number.Limb[Index] << Shift;
    UINT32  Low  = ((Shift != 0) && (Index > 0)) ? Number.Limb[Index - 1] >> (32 - Shift) : 0;

    Number.Limb[Index + Limbs] = High | Low;
  }

  for (UINT32 Index = 0; Index < Limbs; Index++) {
    Number.Limb[Index] = 0;
  }

  Number.Count += Limbs + 1;
  while (Number.Limb[Number.Count - 1] == 0) {
    Number.Count--;
  }
}

// Number >> 1.
inline VOID
BigHalve (
  BIG_NUMBER  &Number
  )
{
  for (UINT32 Index = 0; Index < Number.Count; Index++) {
    UINT32  Next = (Index + 1 < Number.Count) ? Number.Limb[Index + 1] : 0;

    Number.Limb[Index] = (Number.Limb[Index] >> 1) | (Next << 31);
  }

  if ((Number.Count > 0) && (Number.Limb[Number.Count - 1] == 0)) {
    Number.Count--;
  }
}

inline INT32
BigCompare (
  const BIG_NUMBER  &Left,
  const BIG_NUMBER  &Right
  )
{
  if (Left.Count != Right.Count) {
    return (Left.Count < Right.Count) ? -1 : 1;
  }

  for (UINT32 Index = Left.Count; Index-- > 0;) {
    if (Left.Limb[Index] != Right.Limb[Index]) {
      return (Left.Limb[Index] < Right.Limb[Index]) ? -1 : 1;
    }
  }

  return 0;
}

// Left - Right, where Left >= Right.
inline VOID
BigSubtract (
  BIG_NUMBER        &Left,
  const BIG_NUMBER  &Right
  )
{
  UINT64  Borrow = 0;

  for (UINT32 Index = 0; Index < Left.Count; Index++) {
    UINT64  Part = (UINT64)Left.Limb[Index] - ((Index < Right.Count) ? Right.Limb[Index] : 0) - Borrow;

    Left.Limb[Index] = (UINT32)Part;
    Borrow           = (Part >> 32) & 1;
  }

  while ((Left.Count > 0) && (Left.Limb[Left.Count - 1] == 0)) {
    Left.Count--;
  }
}

//
// The bits of Number from Bits up, which must fit 32 bits, returned and taken off: Number keeps
// its Bits low bits.
//
inline UINT32
BigSplit (
  BIG_NUMBER  &Number,
  UINT32      Bits
  )
{
  UINT32  Limb  = Bits / 32;
  UINT32  Shift = Bits % 32;
  UINT64  High  = 0;

  if (Limb < Number.Count) {
    High = Number.Limb[Limb] >> Shift;
    if ((Shift != 0) && (Limb + 1 < Number.Count)) {
      High |= (UINT64)Number.Limb[Limb + 1] << (32 - Shift);
    }

    Number.Limb[Limb] &= (Shift == 0) ? 0 : (1u << Shift) - 1;
    Number.Count       = Limb + 1;
    while ((Number.Count > 0) && (Number.Limb[Number.Count - 1] == 0)) {
      Number.Count--;
    }
  }

  return (UINT32)High;
}
} // namespace Companion
