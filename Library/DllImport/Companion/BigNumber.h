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

//
// Numerator / Denominator, a quotient known to be below 2^64, by long division a limb at a
// time (each quotient limb estimated from the top limbs, then corrected); Numerator keeps the
// remainder, scaled by the same power of two as both were to make Denominator's top bit one.
//
inline UINT64
BigDivideWhole (
  BIG_NUMBER  &Numerator,
  BIG_NUMBER  &Denominator
  )
{
  if (Denominator.Count == 1) {
    UINT32  Remainder = BigDivide (Numerator, Denominator.Limb[0]);
    UINT64  Quotient  = (Numerator.Count == 0) ? 0 : (Numerator.Count == 1) ? Numerator.Limb[0] : ((UINT64)Numerator.Limb[1] << 32) | Numerator.Limb[0];

    BigSet (Numerator, Remainder);
    return Quotient;
  }

  UINT32  Shift = (UINT32)__builtin_clz (Denominator.Limb[Denominator.Count - 1]);

  BigShiftLeft (Denominator, Shift);
  BigShiftLeft (Numerator, Shift);

  UINT32  Length   = Denominator.Count;
  UINT64  High     = Denominator.Limb[Length - 1];
  UINT64  Next     = Denominator.Limb[Length - 2];
  UINT64  Quotient = 0;

  if (Numerator.Count < Length) {
    return 0;
  }

  Numerator.Limb[Numerator.Count] = 0;
  for (UINT32 At = Numerator.Count - Length + 1; At-- > 0;) {
    // The quotient limb at At, from the three top limbs of what is left.
    UINT64  Top      = ((UINT64)Numerator.Limb[At + Length] << 32) | Numerator.Limb[At + Length - 1];
    UINT64  Estimate = Top / High;
    UINT64  Rest     = Top % High;

    while ((Estimate >> 32) || (Estimate * Next > ((Rest << 32) | Numerator.Limb[At + Length - 2]))) {
      Estimate--;
      Rest += High;
      if (Rest >> 32) {
        break;
      }
    }

    // Numerator[At..At+Length] -= Estimate * Denominator, adding it back once if that was one
    // too many.
    UINT64  Carry  = 0;
    UINT64  Borrow = 0;

    for (UINT32 Index = 0; Index <= Length; Index++) {
      UINT64  Product = ((Index < Length) ? (UINT64)Denominator.Limb[Index] * Estimate : 0) + Carry;
      UINT64  Part    = (UINT64)Numerator.Limb[At + Index] - (UINT32)Product - Borrow;

      Carry                      = Product >> 32;
      Numerator.Limb[At + Index] = (UINT32)Part;
      Borrow                     = (Part >> 32) & 1;
    }

    if (Borrow != 0) {
      Estimate--;
      Carry = 0;
      for (UINT32 Index = 0; Index <= Length; Index++) {
        UINT64  Sum = (UINT64)Numerator.Limb[At + Index] + ((Index < Length) ? Denominator.Limb[Index] : 0) + Carry;

        Numerator.Limb[At + Index] = (UINT32)Sum;
        Carry                      = Sum >> 32;
      }
    }

    Quotient = (Quotient << 32) | Estimate;
  }

  while ((Numerator.Count > 0) && (Numerator.Limb[Numerator.Count - 1] == 0)) {
    Numerator.Count--;
  }

  return Quotient;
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
