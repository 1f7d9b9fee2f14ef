/** @file
  The routines compilers call for what the processor has no instruction for, which a hosted
  toolchain takes from libgcc or compiler-rt: 128-bit division, conversions between 128-bit
  integers and floating point, overflow-checked 128-bit products, population counts, integer
  powers, and x86-64's stack probes. Each is built in 64-bit operations, so that none calls
  itself.
**/
#include "Companion.h"

namespace Companion {
static inline INT32
LeadingZeros128 (
  UINT128  Value
  )
{
  UINT64  High = (UINT64)(Value >> 64);

  if (High != 0) {
    return __builtin_clzll (High);
  }

  UINT64  Low = (UINT64)Value;

  return (Low != 0) ? 64 + __builtin_clzll (Low) : 128;
}

// Numerator / Divisor and its remainder; Divisor not zero.
static UINT128
DivideUnsigned (
  UINT128  Numerator,
  UINT128  Divisor,
  UINT128  *Remainder
  )
{
  if ((Numerator >> 64 == 0) && (Divisor >> 64 == 0)) {
    UINT64  N = (UINT64)Numerator;
    UINT64  D = (UINT64)Divisor;

    *Remainder = N % D;
    return N / D;
  }

  if (Divisor > Numerator) {
    *Remainder = Numerator;
    return 0;
  }

 #if defined (__x86_64__)
  // A divisor of 64 bits: two of the processor's 128-by-64 divisions, each quotient in 64 bits.
  if (Divisor >> 64 == 0) {
    UINT64  D = (UINT64)Divisor;
    UINT64  High = (UINT64)(Numerator >> 64);
    UINT64  QuotientHigh = High / D;
    UINT64  Rest = High % D;
    UINT64  QuotientLow;

    __asm__ ("divq %[D]" : "=a" (QuotientLow), "=d" (Rest) : "a" ((UINT64)Numerator), "d" (Rest), [D] "rm" (D));
    *Remainder = Rest;
    return ((UINT128)QuotientHigh << 64) | QuotientLow;
  }
 #endif

  // Shift and subtract, from the divisor aligned under the numerator's top bit.
  INT32    Shift = LeadingZeros128 (Divisor) - LeadingZeros128 (Numerator);
  UINT128  Quotient = 0;

  Divisor <<= Shift;
  for ( ; Shift >= 0; Shift--) {
    Quotient <<= 1;
    if (Numerator >= Divisor) {
      Numerator -= Divisor;
      Quotient  |= 1;
    }

    Divisor >>= 1;
  }

  *Remainder = Numerator;
  return Quotient;
}

UINT128 EFIAPI
UnsignedDivide128 (
  UINT128  Numerator,
  UINT128  Divisor
  )
{
  UINT128  Remainder;

  return DivideUnsigned (Numerator, Divisor, &Remainder);
}

UINT128 EFIAPI
UnsignedModulo128 (
  UINT128  Numerator,
  UINT128  Divisor
  )
{
  UINT128  Remainder;

  DivideUnsigned (Numerator, Divisor, &Remainder);
  return Remainder;
}

static inline UINT128
Magnitude128 (
  INT128  Value
  )
{
  return (Value < 0) ? 0 - (UINT128)Value : (UINT128)Value;
}

// Toward zero, the remainder with the numerator's sign, as C's / and %.
INT128 EFIAPI
SignedDivide128 (
  INT128  Numerator,
  INT128  Divisor
  )
{
  UINT128  Remainder;
  UINT128  Quotient = DivideUnsigned (Magnitude128 (Numerator), Magnitude128 (Divisor), &Remainder);

  return (INT128)(((Numerator < 0) != (Divisor < 0)) ? 0 - Quotient : Quotient);
}

INT128 EFIAPI
SignedModulo128 (
  INT128  Numerator,
  INT128  Divisor
  )
{
  UINT128  Remainder;

  DivideUnsigned (Magnitude128 (Numerator), Magnitude128 (Divisor), &Remainder);
  return (INT128)((Numerator < 0) ? 0 - Remainder : Remainder);
}

// The product and whether it overflowed INT128, from the magnitudes' 64-bit halves.
INT128 EFIAPI
SignedMultiplyOverflow128 (
  INT128  First,
  INT128  Second,
  INT32   *Overflow
  )
{
  UINT128  A = Magnitude128 (First);
  UINT128  B = Magnitude128 (Second);
  UINT64   AHigh = (UINT64)(A >> 64);
  UINT64   BHigh = (UINT64)(B >> 64);
  BOOLEAN  Negative = (First < 0) != (Second < 0);
  BOOLEAN  Over = (AHigh != 0) && (BHigh != 0);
  UINT128  Cross = (UINT128)AHigh * (UINT64)B + (UINT128)BHigh * (UINT64)A;   // one is zero
  UINT128  Low = (UINT128)(UINT64)A * (UINT64)B;

  if ((Cross >> 64) != 0) {
    Over = TRUE;
  }

  UINT128  Product = Low + (Cross << 64);

  if (Product < Low) {
    Over = TRUE;
  }

  // The magnitude fits under 2^127, or is 2^127 exactly for a negative product.
  UINT128  Limit = (UINT128)1 << 127;

  if ((Product > Limit) || ((Product == Limit) && !Negative)) {
    Over = TRUE;
  }

  *Overflow = Over ? 1 : 0;
  return (INT128)(Negative ? 0 - Product : Product);
}

// Rounded once: the top 64 bits, the rest kept as a sticky bit, go through the processor's
// conversion, then (in double, exact) the power of two.
template<typename REAL>
static REAL
FromUnsigned128 (
  UINT128  Value
  )
{
  if ((Value >> 64) == 0) {
    return (REAL)(UINT64)Value;
  }

  INT32   Shift = 64 - LeadingZeros128 (Value);
  UINT64  Top = (UINT64)(Value >> Shift);

  if ((Value & (((UINT128)1 << Shift) - 1)) != 0) {
    Top |= 1;
  }

  return (REAL)((double)(REAL)Top * ((double)(1ULL << (Shift - 1)) * 2));
}

template<typename REAL>
static REAL
FromSigned128 (
  INT128  Value
  )
{
  REAL  Magnitude = FromUnsigned128<REAL>(Magnitude128 (Value));

  return (Value < 0) ? -Magnitude : Magnitude;
}

double EFIAPI
UnsignedToDouble128 (
  UINT128  Value
  )
{
  return FromUnsigned128<double>(Value);
}

double EFIAPI
SignedToDouble128 (
  INT128  Value
  )
{
  return FromSigned128<double>(Value);
}

float EFIAPI
UnsignedToFloat128 (
  UINT128  Value
  )
{
  return FromUnsigned128<float>(Value);
}

float EFIAPI
SignedToFloat128 (
  INT128  Value
  )
{
  return FromSigned128<float>(Value);
}

// Toward zero; out of range (and NaN), which C leaves undefined, saturated (NaN to 0).
UINT128 EFIAPI
DoubleToUnsigned128 (
  double  Value
  )
{
  if (!(Value >= 1)) {
    return 0;
  }

  if (Value >= 0x1p128) {
    return ~(UINT128)0;
  }

  if (Value < 0x1p64) {
    return (UINT64)Value;
  }

  UINT64  Bits = __builtin_bit_cast (UINT64, Value);
  INT32   Exponent = (INT32)(Bits >> 52) - 1075;
  UINT64  Significand = (Bits & 0x000FFFFFFFFFFFFFULL) | (1ULL << 52);

  return (UINT128)Significand << Exponent;
}

INT128 EFIAPI
DoubleToSigned128 (
  double  Value
  )
{
  if (Value != Value) {
    return 0;
  }

  if (Value >= 0x1p127) {
    return (INT128)(~(UINT128)0 >> 1);
  }

  if (Value <= -0x1p127) {
    return (INT128)((UINT128)1 << 127);
  }

  UINT128  Magnitude = DoubleToUnsigned128 ((Value < 0) ? -Value : Value);

  return (INT128)((Value < 0) ? 0 - Magnitude : Magnitude);
}

UINT128 EFIAPI
FloatToUnsigned128 (
  float  Value
  )
{
  return DoubleToUnsigned128 (Value);
}

INT128 EFIAPI
FloatToSigned128 (
  float  Value
  )
{
  return DoubleToSigned128 (Value);
}

INT32 EFIAPI
PopCount32 (
  UINT32  Value
  )
{
  Value = Value - ((Value >> 1) & 0x55555555U);
  Value = (Value & 0x33333333U) + ((Value >> 2) & 0x33333333U);
  Value = (Value + (Value >> 4)) & 0x0F0F0F0FU;
  return (INT32)((Value * 0x01010101U) >> 24);
}

INT32 EFIAPI
PopCount64 (
  UINT64  Value
  )
{
  return PopCount32 ((UINT32)Value) + PopCount32 ((UINT32)(Value >> 32));
}

INT32 EFIAPI
PopCount128 (
  UINT128  Value
  )
{
  return PopCount64 ((UINT64)Value) + PopCount64 ((UINT64)(Value >> 64));
}

// Base to the power Exponent by squaring; a negative power is the reciprocal of the positive.
template<typename REAL>
static REAL
RaiseToInteger (
  REAL   Base,
  INT32  Exponent
  )
{
  BOOLEAN  Reciprocal = Exponent < 0;
  UINT32   Count = Reciprocal ? 0U - (UINT32)Exponent : (UINT32)Exponent;
  REAL     Result = 1;

  while (Count != 0) {
    if ((Count & 1) != 0) {
      Result *= Base;
    }

    Count >>= 1;
    Base   *= Base;
  }

  return Reciprocal ? 1 / Result : Result;
}

double EFIAPI
PowerInteger (
  double  Base,
  INT32   Exponent
  )
{
  return RaiseToInteger (Base, Exponent);
}

float EFIAPI
PowerIntegerFloat (
  float  Base,
  INT32  Exponent
  )
{
  return RaiseToInteger (Base, Exponent);
}
} // namespace Companion

#if defined (DLL_IMPORT_C_NAMES)
//
// The stack probes of code built with them (the SDK builds without): touch each page of the
// room the caller is about to take below its stack pointer, down to its last byte and no
// further, changing no register the caller keeps, as the compilers expect. x86-64: RAX bytes,
// every register kept; AArch64: X15 times 16 bytes, only X16 and X17 changed. Firmware stacks
// are committed memory, so this only reads (and on x86-64 writes back) what is there.
//
 #if defined (__x86_64__)
__asm__ (
  "  .text\n"
  "  .globl __chkstk\n"
  "  .globl ___chkstk_ms\n"
  "__chkstk:\n"
  "___chkstk_ms:\n"
  "  pushq %rcx\n"
  "  pushq %rax\n"
  "  leaq 24(%rsp), %rcx\n"
  "1:\n"
  "  cmpq $0x1000, %rax\n"
  "  jb 2f\n"
  "  subq $0x1000, %rcx\n"
  "  orq $0, (%rcx)\n"
  "  subq $0x1000, %rax\n"
  "  jmp 1b\n"
  "2:\n"
  "  subq %rax, %rcx\n"
  "  orq $0, (%rcx)\n"
  "  popq %rax\n"
  "  popq %rcx\n"
  "  ret\n"
  );
 #elif defined (__aarch64__)
__asm__ (
  "  .text\n"
  "  .globl __chkstk\n"
  "  .p2align 2\n"
  "__chkstk:\n"
  "  lsl x16, x15, #4\n"
  "  mov x17, sp\n"
  "1:\n"
  "  cmp x16, #0x1000\n"
  "  b.lo 2f\n"
  "  sub x17, x17, #0x1000\n"
  "  ldr xzr, [x17]\n"
  "  sub x16, x16, #0x1000\n"
  "  b 1b\n"
  "2:\n"
  "  sub x17, x17, x16\n"
  "  ldr xzr, [x17]\n"
  "  ret\n"
  );
 #endif
#endif
