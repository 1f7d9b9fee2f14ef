/** @file
  math.h's routines in double, and their float forms.

  The exact ones (fabs, floor, fmod, frexp, ...) work on the bits. The others evaluate in
  double-double arithmetic (a value as an unevaluated sum Hi + Lo, about 106 bits) wherever a
  double's rounding would cost accuracy: the argument reductions (x - k ln 2 for exp, x = 2^k m
  for log, x 2/pi by the bits of 2/pi for sin, cos and tan at any size), the first terms of each
  series and the final combination, so that one rounding at the end leaves the result within
  about half a unit in the last place. sqrt is the processor's own instruction, correctly
  rounded. Each float form is its double routine rounded to float: every float is a double, and
  the double result is far closer than a float's half unit.

  Products are split by Dekker's method, never fused: the importers' x86-64 code has no FMA.
**/
#include "Companion.h"

#pragma clang fp contract(off)

namespace Companion {
namespace MathDetail {
// Unevaluated sum of two doubles, |Lo| at most half a unit of Hi.
struct DD {
  double    Hi;
  double    Lo;
};
} // namespace MathDetail

using MathDetail::DD;

static inline UINT64
Bits (
  double  Value
  )
{
  return __builtin_bit_cast (UINT64, Value);
}

static inline double
FromBits (
  UINT64  Value
  )
{
  return __builtin_bit_cast (double, Value);
}

constexpr UINT64  kSignBit     = 0x8000000000000000ULL;
constexpr UINT64  kFractionMask = 0x000FFFFFFFFFFFFFULL;
constexpr double  kRoundShift  = 0x1.8p52;     // adding it rounds a value under 2^51 to an integer
constexpr double  kInfinity    = __builtin_inf ();

static inline double
Magnitude (
  double  Value
  )
{
  return FromBits (Bits (Value) & ~kSignBit);
}

// 2^Exponent for a normal exponent.
static inline double
PowerOfTwo (
  INT32  Exponent
  )
{
  return FromBits ((UINT64)(Exponent + 1023) << 52);
}

// Value times 2^Exponent, rounded once (in the last step, when the result is subnormal).
static double
Scale (
  double  Value,
  INT32   Exponent
  )
{
  // Beyond 2200 either way every finite nonzero value over- or underflows as it would exactly.
  if (Exponent > 2200) {
    Exponent = 2200;
  } else if (Exponent < -2200) {
    Exponent = -2200;
  }

  while (Exponent > 1023) {
    Value    *= 0x1p1023;
    Exponent -= 1023;
  }

  // Down in steps that stay normal, then one last step that may round into the subnormals.
  while (Exponent < -1022) {
    if (Exponent >= -1022 - 53) {
      return (Value * 0x1p-53) * PowerOfTwo (Exponent + 53);
    }

    Value    *= 0x1p-1022;
    Exponent += 1022;
  }

  return Value * PowerOfTwo (Exponent);
}

//
// Double-double arithmetic.
//
static inline DD
TwoSum (
  double  A,
  double  B
  )
{
  double  Sum = A + B;
  double  BPart = Sum - A;

  return { Sum, (A - (Sum - BPart)) + (B - BPart) };
}

// |A| >= |B| (or A zero).
static inline DD
FastTwoSum (
  double  A,
  double  B
  )
{
  double  Sum = A + B;

  return { Sum, B - (Sum - A) };
}

static inline DD
TwoProduct (
  double  A,
  double  B
  )
{
  constexpr double  kSplitter = 134217729.0;   // 2^27 + 1
  double            Product = A * B;
  double            CA = kSplitter * A;
  double            AHi = CA - (CA - A);
  double            ALo = A - AHi;
  double            CB = kSplitter * B;
  double            BHi = CB - (CB - B);
  double            BLo = B - BHi;

  return { Product, ((AHi * BHi - Product) + AHi * BLo + ALo * BHi) + ALo * BLo };
}

static inline DD
Add (
  DD  A,
  DD  B
  )
{
  DD  Sum = TwoSum (A.Hi, B.Hi);

  return FastTwoSum (Sum.Hi, Sum.Lo + (A.Lo + B.Lo));
}

static inline DD
Multiply (
  DD  A,
  DD  B
  )
{
  DD  Product = TwoProduct (A.Hi, B.Hi);

  return FastTwoSum (Product.Hi, Product.Lo + (A.Hi * B.Lo + A.Lo * B.Hi));
}

static inline DD
Multiply (
  DD      A,
  double  B
  )
{
  DD  Product = TwoProduct (A.Hi, B);

  return FastTwoSum (Product.Hi, Product.Lo + A.Lo * B);
}

static DD
Divide (
  DD  A,
  DD  B
  )
{
  double  First = A.Hi / B.Hi;
  DD      Rest = Add (A, Multiply (B, -First));
  double  Second = Rest.Hi / B.Hi;

  Rest = Add (Rest, Multiply (B, -Second));
  DD  Quotient = FastTwoSum (First, Second);

  return Add (Quotient, { Rest.Hi / B.Hi, 0 });
}

static inline double
Rounded (
  DD  A
  )
{
  return A.Hi + A.Lo;
}

static inline DD
Negate (
  DD  A
  )
{
  return { -A.Hi, -A.Lo };
}

// The processor's square root: correctly rounded.
static inline double
SquareRoot (
  double  X
  )
{
  double  Root;

 #if defined (__aarch64__)
  __asm__ ("fsqrt %d0, %d1" : "=w" (Root) : "w" (X));
 #else
  __asm__ ("sqrtsd %1, %0" : "=x" (Root) : "x" (X));
 #endif
  return Root;
}

static DD
SquareRoot (
  DD  A
  )
{
  double  Root = SquareRoot (A.Hi);

  if (Root == 0) {
    return { Root, 0 };
  }

  DD      Square = TwoProduct (Root, Root);
  double  Residue = ((A.Hi - Square.Hi) - Square.Lo) + A.Lo;

  return FastTwoSum (Root, Residue / (2 * Root));
}

constexpr DD      kPiOver2 = { 0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54 };
constexpr DD      kPiOver4 = { 0x1.921fb54442d18p-1, 0x1.1a62633145c07p-55 };
constexpr DD      kPi = { 0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53 };
constexpr DD      kLog2E = { 0x1.71547652b82fep+0, 0x1.777d0ffda0d24p-56 };
constexpr DD      kLog10E = { 0x1.bcb7b1526e50ep-2, 0x1.95355baaafad3p-57 };
constexpr DD      kLog10Of2 = { 0x1.34413509f79ffp-2, -0x1.9dc1da994fd21p-59 };
constexpr DD      kLn2 = { 0x1.62e42fefa39efp-1, 0x1.abc9e3b39803fp-56 };
// ln 2 in three parts, the first of 42 bits so that k times it is exact for any exponent k.
constexpr double  kLn2Part1 = 0x1.62e42fefa3800p-1;
constexpr double  kLn2Part2 = 0x1.ef35793c76730p-45;
constexpr double  kLn2Part3 = 0x1.f97b57a079a19p-103;

//
// Exponentials.
//
namespace MathDetail {
// e^Z as Result times 2^Exponent, Result in [0.7, 1.42]; |Z.Hi| under 2^40.
struct SCALED {
  DD       Result;
  INT32    Exponent;
};
} // namespace MathDetail

using MathDetail::SCALED;

// 1/n! for n up to 24, the coefficients of the exponential's, the sine's and the cosine's series.
static constexpr double  kInverseFactorial[] = {
  1,
  1,
  1.0 / 2,
  1.0 / 6,
  1.0 / 24,
  1.0 / 120,
  1.0 / 720,
  1.0 / 5040,
  1.0 / 40320,
  1.0 / 362880,
  1.0 / 3628800,
  1.0 / 39916800,
  1.0 / 479001600,
  1.0 / 6227020800,
  1.0 / 87178291200.0,
  1.0 / 1307674368000.0,
  1.0 / 20922789888000.0,
  1.0 / 355687428096000.0,
  1.0 / 6402373705728000.0,
  1.0 / 121645100408832000.0,
  1.0 / 2432902008176640000.0,
  1.0 / 51090942171709440000.0,
  1.0 / 1124000727777607680000.0,
  1.0 / 25852016738884976640000.0,
  1.0 / 620448401733239439360000.0
};

//
// A series' tail by Horner's rule in double: the terms n = Lowest, Lowest + Step, ... up to
// Top, each a power of X higher than the last. Step 1 is the exponential's, every coefficient
// 1/n!; step 2, in X = R^2, the sine's and the cosine's, whose signs alternate: (-1)^(n/2)/n!.
//
static inline double
SeriesTail (
  double  X,
  INT32   Lowest,
  INT32   Top,
  INT32   Step
  )
{
  double  Tail = 0;

  for (INT32 N = Top; N >= Lowest; N -= Step) {
    double  Coefficient = ((Step == 2) && (((N / 2) & 1) != 0)) ? -kInverseFactorial[N] : kInverseFactorial[N];

    Tail = (N == Top) ? Coefficient : Coefficient + X * Tail;
  }

  return Tail;
}

static SCALED
ExpCore (
  DD  Z
  )
{
  double  K = (Z.Hi * kLog2E.Hi + kRoundShift) - kRoundShift;

  // Z - K ln 2, the products exact: K has at most 41 bits.
  DD  R = TwoSum (Z.Hi, -K * kLn2Part1);

  R = Add (R, TwoProduct (-K, kLn2Part2));
  R = Add (R, { Z.Lo - K * kLn2Part3, 0 });

  // e^R = 1 + R + R^2/2 + ..., |R| < 0.35: the terms after R to R^13 in double, then the sum.
  double  X = R.Hi;
  double  Tail = SeriesTail (X, 3, 13, 1);
  DD  Square = TwoProduct (X, X);
  DD  Quadratic = { 0.5 * Square.Hi, 0.5 * Square.Lo + Square.Hi * X * Tail };
  DD  Sum = FastTwoSum (1, X);

  Sum = Add (Sum, Quadratic);
  Sum = Add (Sum, { R.Lo * (1 + X), 0 });
  return { Sum, (INT32)K };
}

// e^A - 1 for |A| <= 0.35, to a relative error near 2^-60.
static DD
ExpMinusOneSmall (
  double  A
  )
{
  double  Tail = SeriesTail (A, 4, 13, 1);
  DD  Square = TwoProduct (A, A);
  DD  Cubic = Multiply ({ Square.Hi, Square.Lo }, A);
  DD  Sum = TwoSum (A, 0.5 * Square.Hi);

  Sum = Add (Sum, { 0.5 * Square.Lo, 0 });
  Sum = Add (Sum, Multiply (Cubic, DD { 1.0 / 6, 0x1.5555555555555p-57 }));
  return Add (Sum, { Cubic.Hi * A * Tail, 0 });
}

// e^A for |A| < 700, as a double-double.
static DD
ExpScaled (
  double  A
  )
{
  SCALED  E = ExpCore ({ A, 0 });
  double  Power = PowerOfTwo (E.Exponent);

  return { E.Result.Hi * Power, E.Result.Lo * Power };
}

// e^A - 1 for |A| < 700.
static DD
ExpMinusOne (
  double  A
  )
{
  if (Magnitude (A) <= 0.35) {
    return ExpMinusOneSmall (A);
  }

  return Add (ExpScaled (A), { -1, 0 });
}

static double
ScaledValue (
  SCALED  E
  )
{
  return Scale (Rounded (E.Result), E.Exponent);
}

// e^Z for any Z: overflow to infinity, underflow to zero.
static double
ExpOf (
  DD  Z
  )
{
  if (Z.Hi > 709.8) {
    return 0x1p1023 * 0x1p1023;
  }

  if (Z.Hi < -745.2) {
    return 0x1p-1022 * 0x1p-1022;
  }

  return ScaledValue (ExpCore (Z));
}

// e^A / 2 for A >= 40, where e^-A no longer shows: past 711 it overflows.
static double
HalfExpLarge (
  double  A
  )
{
  return (A > 711) ? 0x1p1023 * 0x1p1023 : ExpOf (Add (TwoSum (A, -kLn2.Hi), { -kLn2.Lo, 0 }));
}

double EFIAPI
exp (
  double  X
  )
{
  if (X != X) {
    return X + X;
  }

  return ExpOf ({ X, 0 });
}

double EFIAPI
exp2 (
  double  X
  )
{
  if (X != X) {
    return X + X;
  }

  if (X >= 1024) {
    return 0x1p1023 * 0x1p1023;
  }

  if (X < -1080) {
    return 0x1p-1022 * 0x1p-1022;
  }

  double  K = (X + kRoundShift) - kRoundShift;
  SCALED  E = ExpCore (Multiply (kLn2, X - K));

  E.Exponent += (INT32)K;
  return ScaledValue (E);
}

double EFIAPI
expm1 (
  double  X
  )
{
  if (X != X) {
    return X + X;
  }

  if (X > 709.8) {
    return 0x1p1023 * 0x1p1023;
  }

  if (X < -40) {
    return -1;
  }

  if (Magnitude (X) < 0x1p-54) {
    return X;
  }

  if (X > 40) {
    return ScaledValue (ExpCore ({ X, 0 }));
  }

  return Rounded (ExpMinusOne (X));
}

//
// Logarithms.
//
namespace MathDetail {
// ln A as Exponent ln 2 + Fraction, the fraction's logarithm in double-double.
struct LOGARITHM {
  INT32    Exponent;
  DD       Fraction;
};
} // namespace MathDetail

using MathDetail::LOGARITHM;

// ln of a positive finite A.Hi + A.Lo: A = 2^k m with m in [sqrt(1/2), sqrt(2)), and
// ln m = 2 atanh (s) = 2 (s + s^3/3 + s^5/5 + ...) for s = (m - 1) / (m + 1), |s| < 0.172.
static LOGARITHM
LogCore (
  DD  A
  )
{
  INT32  Exponent = 0;

  if (A.Hi < 0x1p-1022) {
    A.Hi     *= 0x1p54;
    A.Lo     *= 0x1p54;
    Exponent -= 54;
  }

  UINT64  Word = Bits (A.Hi);
  INT32   Biased = (INT32)(Word >> 52);

  Exponent += Biased - 1023;
  double  M = FromBits ((Word & kFractionMask) | 0x3FF0000000000000ULL);

  if (M > 0x1.6a09e667f3bcdp+0) {
    M /= 2;
    Exponent++;
  }

  double  LoScaled = A.Lo * (M / A.Hi);           // A.Lo at M's scale: M / A.Hi is a power of two
  DD      F = TwoSum (M - 1, LoScaled);
  DD      S = Divide (F, Add ({ 2, 0 }, F));
  DD      T = Multiply (S, S);

  // 2/(2n+1) t^n: the terms from t^4 in double, the first four in double-double.
  double  X = T.Hi;
  double  Tail = 2.0 / 27;

  Tail = 2.0 / 25 + X * Tail;
  Tail = 2.0 / 23 + X * Tail;
  Tail = 2.0 / 21 + X * Tail;
  Tail = 2.0 / 19 + X * Tail;
  Tail = 2.0 / 17 + X * Tail;
  Tail = 2.0 / 15 + X * Tail;
  Tail = 2.0 / 13 + X * Tail;
  Tail = 2.0 / 11 + X * Tail;
  Tail = 2.0 / 9 + X * Tail;
  DD  Series = Add ({ 0x1.2492492492492p-2, 0x1.2492492492492p-56 }, { X * Tail, 0 });

  Series = Add ({ 0x1.999999999999ap-2, -0x1.999999999999ap-56 }, Multiply (T, Series));
  Series = Add ({ 0x1.5555555555555p-1, 0x1.5555555555555p-55 }, Multiply (T, Series));
  Series = Add ({ 2, 0 }, Multiply (T, Series));
  return { Exponent, Multiply (S, Series) };
}

// Exponent ln 2 + Fraction in double-double.
static DD
NaturalLog (
  LOGARITHM  L
  )
{
  double  K = L.Exponent;
  DD      Sum = TwoSum (K * kLn2Part1, L.Fraction.Hi);

  Sum = Add (Sum, TwoProduct (K, kLn2Part2));
  return Add (Sum, { L.Fraction.Lo + K * kLn2Part3, 0 });
}

// NaN, -infinity or infinity for what has no finite logarithm, else 0 with Special FALSE.
static double
LogSpecial (
  double   X,
  BOOLEAN  *Special
  )
{
  *Special = TRUE;
  if (X != X) {
    return X + X;
  }

  if (X == 0) {
    return -1 / Magnitude (X);
  }

  if (X < 0) {
    return (X - X) / (X - X);
  }

  if (X == kInfinity) {
    return X;
  }

  *Special = FALSE;
  return 0;
}

// The logarithm of X to Base: e, 2 or 10.
static double
Logarithm (
  double  X,
  INT32   Base
  )
{
  BOOLEAN  Special;
  double   Result = LogSpecial (X, &Special);

  if (Special) {
    return Result;
  }

  LOGARITHM  L = LogCore ({ X, 0 });

  if (Base == 2) {
    return Rounded (Add ({ (double)L.Exponent, 0 }, Multiply (L.Fraction, kLog2E)));
  }

  if (Base == 10) {
    return Rounded (Add (Multiply (kLog10Of2, (double)L.Exponent), Multiply (L.Fraction, kLog10E)));
  }

  return Rounded (NaturalLog (L));
}

double EFIAPI
log (
  double  X
  )
{
  return Logarithm (X, 0);
}

double EFIAPI
log2 (
  double  X
  )
{
  return Logarithm (X, 2);
}

double EFIAPI
log10 (
  double  X
  )
{
  return Logarithm (X, 10);
}

double EFIAPI
log1p (
  double  X
  )
{
  if (X == -1) {
    return -kInfinity;
  }

  BOOLEAN  Special;
  double   Result = LogSpecial (X + 1, &Special);

  if (Special) {
    return (X != X) ? X + X : Result;
  }

  if (Magnitude (X) < 0x1p-54) {
    return X;
  }

  return Rounded (NaturalLog (LogCore (TwoSum (1, X))));
}

//
// Powers and roots.
//

// 0 when Y is not an integer, 1 when it is odd, 2 when even.
static INT32
IntegerKind (
  double  Y
  )
{
  UINT64  Word = Bits (Y);
  INT32   Exponent = (INT32)((Word >> 52) & 0x7FF) - 1023;

  if (Exponent < 0) {
    return (Y == 0) ? 2 : 0;
  }

  if (Exponent > 52) {
    return 2;
  }

  UINT64  Fraction = (Word & kFractionMask) | (1ULL << 52);
  UINT64  Unit = 1ULL << (52 - Exponent);

  if ((Fraction & (Unit - 1)) != 0) {
    return 0;
  }

  return ((Fraction & Unit) != 0) ? 1 : 2;
}

double EFIAPI
pow (
  double  X,
  double  Y
  )
{
  if ((Y == 0) || (X == 1)) {
    return 1;
  }

  if ((X != X) || (Y != Y)) {
    return X + Y;
  }

  double  AbsX = Magnitude (X);
  double  AbsY = Magnitude (Y);
  INT32   Kind = IntegerKind (Y);

  if (AbsY == kInfinity) {
    if (AbsX == 1) {
      return 1;
    }

    return ((AbsX < 1) == (Y < 0)) ? kInfinity : 0;
  }

  double  Sign = (((Bits (X) & kSignBit) != 0) && (Kind == 1)) ? -1 : 1;

  if ((AbsX == kInfinity) || (X == 0)) {
    BOOLEAN  Large = (AbsX == kInfinity) == (Y > 0);

    return Sign * (Large ? kInfinity : 0);
  }

  if ((X < 0) && (Kind == 0)) {
    return (X - X) / (X - X);
  }

  DD  Log = NaturalLog (LogCore ({ AbsX, 0 }));

  if (AbsY > 0x1p900) {
    return Sign * ExpOf ({ (Log.Hi > 0) == (Y > 0) ? 1000.0 : -1000.0, 0 });
  }

  return Sign * ExpOf (Multiply (Log, Y));
}

double EFIAPI
sqrt (
  double  X
  )
{
  return SquareRoot (X);
}

// Newton's step on a double estimate, its residue in double-double: within a unit's fraction.
double EFIAPI
cbrt (
  double  X
  )
{
  if ((X != X) || (X == 0) || (Magnitude (X) == kInfinity)) {
    return X + X;
  }

  double  A = Magnitude (X);
  INT32   Exponent = 0;

  if (A < 0x1p-1022) {
    A        *= 0x1p54;
    Exponent -= 54;
  }

  UINT64  Word = Bits (A);

  Exponent += (INT32)(Word >> 52) - 1023;
  INT32  Third = (Exponent >= 0) ? Exponent / 3 : -((2 - Exponent) / 3);
  INT32  Rest = Exponent - 3 * Third;             // 0, 1 or 2
  double M = FromBits ((Word & kFractionMask) | 0x3FF0000000000000ULL) * PowerOfTwo (Rest);
  double Root = 0.74 + 0.26 * M - 0.0125 * M * M;   // M in [1, 8), its cube root within 4%

  for (INT32 Step = 0; Step < 5; Step++) {
    Root = Root - (Root * Root * Root - M) / (3 * Root * Root);
  }

  DD      Square = TwoProduct (Root, Root);
  DD      Cube = Multiply (Square, Root);
  DD      Residue = Add (Cube, { -M, 0 });
  double  Correction = Residue.Hi / (3 * Square.Hi);

  Root = Rounded (TwoSum (Root, -Correction));
  return __builtin_copysign (Scale (Root, Third), X);
}

double EFIAPI
hypot (
  double  X,
  double  Y
  )
{
  double  A = Magnitude (X);
  double  B = Magnitude (Y);

  if ((A == kInfinity) || (B == kInfinity)) {
    return kInfinity;
  }

  if ((A != A) || (B != B)) {
    return X + Y;
  }

  if (A < B) {
    double  Swap = A;

    A = B;
    B = Swap;
  }

  if (B == 0) {
    return A;
  }

  INT32  ExponentA = (INT32)(Bits (A) >> 52);
  INT32  ExponentB = (INT32)(Bits (B) >> 52);

  if (ExponentA - ExponentB > 60) {
    return A + B;
  }

  // Scaled to near 1 by a power of two, so that the squares neither overflow nor underflow.
  INT32  Shift = 0;

  if (ExponentA > 1023 + 500) {
    Shift = 600;
  } else if (ExponentB < 1023 - 500) {
    Shift = -600;
  }

  A = Scale (A, -Shift);
  B = Scale (B, -Shift);
  DD  Sum = Add (TwoProduct (A, A), TwoProduct (B, B));

  return Scale (Rounded (SquareRoot (Sum)), Shift);
}

//
// Trigonometric functions.
//

// The bits of 2/pi from the first after the point, after 64 zero bits: a window that starts
// before the point reads zeros.
static const UINT64  mTwoOverPi[] = {
  0,
  0xA2F9836E4E441529ULL, 0xFC2757D1F534DDC0ULL, 0xDB6295993C439041ULL,
  0xFE5163ABDEBBC561ULL, 0xB7246E3A424DD2E0ULL, 0x06492EEA09D1921CULL,
  0xFE1DEB1CB129A73EULL, 0xE88235F52EBB4484ULL, 0xE99C7026B45F7E41ULL,
  0x3991D639835339F4ULL, 0x9C845F8BBDF9283BULL, 0x1FF897FFDE05980FULL,
  0xEF2F118B5A0A6D1FULL, 0x6D367ECF27CB09B7ULL, 0x4F463F669E5FEA2DULL,
  0x7527BAC7EBE5F17BULL, 0x3D0739F78A5292EAULL, 0x6BFB5FB11F8D5D08ULL,
  0x56033046FC7B6BABULL, 0xF0CFBC209AF4361DULL, 0xA9E391615EE61B08ULL,
  0x6599855F14A06840ULL,
};

namespace MathDetail {
// X = Quadrant pi/2 + Remainder, |Remainder| <= pi/4 (a little more, by rounding).
struct REDUCED {
  DD        Remainder;
  UINT32    Quadrant;
};
} // namespace MathDetail

using MathDetail::REDUCED;

// Payne and Hanek's reduction of a finite A >= pi/4. A = M 2^E with M a 53-bit integer; the
// bits of 2/pi before bit E - 1 give A 2/pi multiples of 4, which change no quadrant: M times
// the 192 bits from there give two bits of quadrant and about 135 correct bits of fraction,
// well beyond the 62 that the double closest to a multiple of pi/2 cancels.
static REDUCED
ReduceLarge (
  double  A
  )
{
  UINT64  Word = Bits (A);
  INT32   E = (INT32)(Word >> 52) - 1075;
  UINT64  M = (Word & kFractionMask) | (1ULL << 52);

  // The window's first bit is bit E - 1 of 2/pi, bit E + 63 of the table (bits from 1).
  UINT32  First = (UINT32)(E + 63 - 1);
  UINT32  Index = First / 64;
  UINT32  Shift = First % 64;
  UINT64  Window[3];

  for (UINT32 Part = 0; Part < 3; Part++) {
    Window[Part] = mTwoOverPi[Index + Part] << Shift;
    if (Shift != 0) {
      Window[Part] |= mTwoOverPi[Index + Part + 1] >> (64 - Shift);
    }
  }

  // M times the window: 256 bits with the point 190 bits up, the quadrant the two above it.
  unsigned __int128  Low = (unsigned __int128)M * Window[2];
  unsigned __int128  Middle = (unsigned __int128)M * Window[1] + (UINT64)(Low >> 64);
  unsigned __int128  High = (unsigned __int128)M * Window[0] + (UINT64)(Middle >> 64);
  UINT64             Word1 = (UINT64)High;
  UINT64             Word2 = (UINT64)Middle;
  UINT64             Word3 = (UINT64)Low;
  UINT32             Quadrant = (UINT32)(Word1 >> 62);
  UINT64             Fraction1 = (Word1 << 2) | (Word2 >> 62);
  UINT64             Fraction2 = (Word2 << 2) | (Word3 >> 62);
  UINT64             Fraction3 = Word3 << 2;

  // A fraction of a half or more is taken as one quadrant more, less one minus the fraction.
  BOOLEAN  Negative = (Fraction1 >> 63) != 0;

  if (Negative) {
    Quadrant = (Quadrant + 1) & 3;
    Fraction3 = ~Fraction3;
    Fraction2 = ~Fraction2;
    Fraction1 = ~Fraction1;
  }

  // The magnitude, normalised to its top bit, in two 53-bit pieces.
  INT32  Leading = 0;

  while ((Fraction1 >> 63) == 0) {
    Fraction1 = (Fraction1 << 1) | (Fraction2 >> 63);
    Fraction2 = (Fraction2 << 1) | (Fraction3 >> 63);
    Fraction3 <<= 1;
    Leading++;
    if (Leading > 120) {
      break;
    }
  }

  double  Hi = (double)(Fraction1 >> 11) * PowerOfTwo (-53 - Leading);
  UINT64  Next = (Fraction1 << 53) | (Fraction2 >> 11);
  double  Lo = (double)(Next >> 11) * PowerOfTwo (-106 - Leading);
  DD      F = FastTwoSum (Hi, Lo);
  DD      R = Multiply (F, kPiOver2);

  return { Negative ? Negate (R) : R, Quadrant };
}

static REDUCED
Reduce (
  double  A
  )
{
  if (A <= kPiOver4.Hi) {
    return { { A, 0 }, 0 };
  }

  return ReduceLarge (A);
}

// sin R for |R| <= pi/4 + a little: R + R^3 (-1/6 + R^2/120 - ...), to R^23.
static DD
SinKernel (
  DD  R
  )
{
  double  X = R.Hi;
  double  Z = X * X;
  double  Tail = SeriesTail (Z, 5, 23, 2);
  DD  Square = TwoProduct (X, X);
  DD  Cube = Multiply (Square, X);
  DD  Sum = Add ({ X, 0 }, Multiply (Cube, DD { -1.0 / 6, -0x1.5555555555555p-57 }));

  return Add (Sum, { Cube.Hi * Z * Tail + R.Lo * (1 - 0.5 * Z), 0 });
}

// cos R: 1 - R^2/2 + R^4 (1/24 - R^2/720 + ...), to R^24.
static DD
CosKernel (
  DD  R
  )
{
  double  X = R.Hi;
  double  Z = X * X;
  double  Tail = SeriesTail (Z, 6, 24, 2);
  DD  Square = TwoProduct (X, X);
  DD  Sum = FastTwoSum (1, -0.5 * Square.Hi);
  DD  Fourth = Multiply (Square, Square.Hi);

  Sum = Add (Sum, { -0.5 * Square.Lo - X * R.Lo, 0 });
  Sum = Add (Sum, Multiply (Fourth, 1.0 / 24));
  return Add (Sum, { Fourth.Hi * Z * Tail, 0 });
}

// sin X for Shift 0, cos X (the sine a quadrant on) for Shift 1.
static double
SinOrCos (
  double  X,
  UINT32  Shift
  )
{
  double  A = Magnitude (X);

  if (A == kInfinity || X != X) {
    return X - X;
  }

  if (A < 0x1p-27) {
    return (Shift == 0) ? X : 1;
  }

  REDUCED  Reduced = Reduce (A);
  UINT32   Quadrant = Reduced.Quadrant + Shift;
  DD       Result = ((Quadrant & 1) == 0) ? SinKernel (Reduced.Remainder) : CosKernel (Reduced.Remainder);
  BOOLEAN  Negative = ((Quadrant & 2) != 0) != ((Shift == 0) && (X < 0));

  return Negative ? -Rounded (Result) : Rounded (Result);
}

double EFIAPI
sin (
  double  X
  )
{
  return SinOrCos (X, 0);
}

double EFIAPI
cos (
  double  X
  )
{
  return SinOrCos (X, 1);
}

double EFIAPI
tan (
  double  X
  )
{
  double  A = Magnitude (X);

  if (A == kInfinity || X != X) {
    return X - X;
  }

  if (A < 0x1p-27) {
    return X;
  }

  REDUCED  Reduced = Reduce (A);
  DD       Sin = SinKernel (Reduced.Remainder);
  DD       Cos = CosKernel (Reduced.Remainder);
  DD       Result = ((Reduced.Quadrant & 1) == 0) ? Divide (Sin, Cos) : Negate (Divide (Cos, Sin));

  return (X < 0) ? -Rounded (Result) : Rounded (Result);
}

// atan U for |U| <= tan (pi/8) + a little: U - U^3/3 + U^5/5 - ..., to U^51.
static DD
AtanKernel (
  DD  U
  )
{
  double  X = U.Hi;
  double  Z = X * X;
  double  Tail = 0;

  for (INT32 Term = 51; Term >= 5; Term -= 2) {
    Tail = (((Term / 2) % 2 == 0) ? 1.0 : -1.0) / Term + Z * Tail;
  }

  DD  Square = TwoProduct (X, X);
  DD  Cube = Multiply (Square, X);
  DD  Sum = Add ({ X, 0 }, Multiply (Cube, DD { -1.0 / 3, -0x1.5555555555555p-56 }));

  return Add (Sum, { Cube.Hi * Z * Tail + U.Lo / (1 + Z), 0 });
}

// atan T for T >= 0 in double-double.
static DD
AtanPositive (
  DD  T
  )
{
  constexpr double  kTanPiOver8 = 0.41421356237309503;

  if (T.Hi <= kTanPiOver8) {
    return AtanKernel (T);
  }

  if (T.Hi >= 1 / kTanPiOver8) {
    return Add (kPiOver2, Negate (AtanKernel (Divide ({ 1, 0 }, T))));
  }

  // pi/4 + atan ((T - 1) / (T + 1)).
  DD  U = Divide (Add (T, { -1, 0 }), Add (T, { 1, 0 }));

  return Add (kPiOver4, AtanKernel (U));
}

double EFIAPI
atan (
  double  X
  )
{
  double  A = Magnitude (X);

  if (X != X) {
    return X + X;
  }

  if (A < 0x1p-27) {
    return X;
  }

  double  Result = (A > 0x1p60) ? Rounded (kPiOver2) : Rounded (AtanPositive ({ A, 0 }));

  return (X < 0) ? -Result : Result;
}

// atan (Y / X) in the quadrant of (X, Y), for Y >= 0 and X of either sign, as a double-double.
static DD
AtanQuadrant (
  DD       Y,
  DD       X,
  BOOLEAN  XNegative
  )
{
  DD  Angle;

  if (X.Hi == 0) {
    return kPiOver2;
  }

  INT32  ExponentY = (INT32)(Bits (Y.Hi) >> 52);
  INT32  ExponentX = (INT32)(Bits (X.Hi) >> 52);

  if (ExponentY - ExponentX > 60) {
    Angle = Add (kPiOver2, { -X.Hi / Y.Hi, 0 });
  } else if (ExponentX - ExponentY > 60) {
    Angle = { Y.Hi / X.Hi, 0 };
  } else {
    // Both brought near 1 first, so that the quotient's double-double neither under- nor
    // overflows.
    INT32  Shift = 1023 - ((ExponentX == 0) ? 1 : ExponentX);
    DD     ScaledY = { Scale (Y.Hi, Shift), Scale (Y.Lo, Shift) };
    DD     ScaledX = { Scale (X.Hi, Shift), Scale (X.Lo, Shift) };

    Angle = AtanPositive (Divide (ScaledY, ScaledX));
  }

  return XNegative ? Add (kPi, Negate (Angle)) : Angle;
}

double EFIAPI
atan2 (
  double  Y,
  double  X
  )
{
  if ((X != X) || (Y != Y)) {
    return X + Y;
  }

  double   AbsX = Magnitude (X);
  double   AbsY = Magnitude (Y);
  BOOLEAN  XNegative = (Bits (X) & kSignBit) != 0;
  double   Result;

  if ((AbsX == kInfinity) && (AbsY == kInfinity)) {
    Result = XNegative ? 3 * Rounded (kPiOver4) : Rounded (kPiOver4);
  } else if (AbsX == kInfinity) {
    Result = XNegative ? Rounded (kPi) : 0;
  } else if (AbsY == kInfinity) {
    Result = Rounded (kPiOver2);
  } else if (Y == 0) {
    Result = XNegative ? Rounded (kPi) : 0;
  } else if (X == 0) {
    Result = Rounded (kPiOver2);
  } else if (!XNegative && (((INT32)(Bits (AbsX) >> 52) - (INT32)(Bits (AbsY) >> 52)) > 60)) {
    Result = AbsY / AbsX;       // underflows as the quotient does
  } else {
    Result = Rounded (AtanQuadrant ({ AbsY, 0 }, { AbsX, 0 }, XNegative));
  }

  return ((Bits (Y) & kSignBit) != 0) ? -Result : Result;
}

// asin A for 0 <= A <= 1 as a double-double: atan (A / sqrt (1 - A^2)), 1 - A^2 = (1 - A)(1 + A)
// with 1 - A exact from 1/2 up.
static DD
AsinPositive (
  double  A
  )
{
  DD  Complement = (A <= 0.5) ? Add ({ 1, 0 }, Negate (TwoProduct (A, A))) : Multiply (TwoSum (1, A), 1 - A);

  return (A == 1) ? kPiOver2 : AtanQuadrant ({ A, 0 }, SquareRoot (Complement), FALSE);
}

double EFIAPI
asin (
  double  X
  )
{
  double  A = Magnitude (X);

  if (X != X) {
    return X + X;
  }

  if (A > 1) {
    return (X - X) / (X - X);
  }

  if (A < 0x1p-26) {
    return X;
  }

  DD  Result = AsinPositive (A);

  return (X < 0) ? -Rounded (Result) : Rounded (Result);
}

double EFIAPI
acos (
  double  X
  )
{
  double  A = Magnitude (X);

  if (X != X) {
    return X + X;
  }

  if (A > 1) {
    return (X - X) / (X - X);
  }

  // acos X = 2 atan (sqrt ((1 - X) / (1 + X))), the difference exact from 1/2 up; near 0 it is
  // pi/2 - asin X.
  if (A <= 0.5) {
    DD  Asin = (A < 0x1p-60) ? DD { A, 0 } : AsinPositive (A);

    return Rounded (Add (kPiOver2, (X < 0) ? Asin : Negate (Asin)));
  }

  DD  Near = { 1 - A, 0 };
  DD  Far = TwoSum (1, A);
  DD  Half = AtanPositive (SquareRoot (Divide (Near, Far)));
  DD  Angle = { 2 * Half.Hi, 2 * Half.Lo };

  return Rounded ((X < 0) ? Add (kPi, Negate (Angle)) : Angle);
}

//
// Hyperbolic functions.
//
double EFIAPI
sinh (
  double  X
  )
{
  double  A = Magnitude (X);

  if ((X != X) || (A == kInfinity)) {
    return X + X;
  }

  if (A < 0x1p-26) {
    return X;
  }

  double  Result;

  if (A <= 0.35) {
    // (t + t / (t + 1)) / 2 for t = e^A - 1: no cancellation.
    DD  T = ExpMinusOneSmall (A);
    DD  Sum = Add (T, Divide (T, Add (T, { 1, 0 })));

    Result = 0.5 * Rounded (Sum);
  } else if (A < 40) {
    DD  V = ExpScaled (A);

    Result = 0.5 * Rounded (Add (V, Negate (Divide ({ 1, 0 }, V))));
  } else {
    Result = HalfExpLarge (A);
  }

  return (X < 0) ? -Result : Result;
}

double EFIAPI
cosh (
  double  X
  )
{
  double  A = Magnitude (X);

  if ((X != X) || (A == kInfinity)) {
    return A + A;
  }

  if (A < 0x1p-27) {
    return 1;
  }

  if (A >= 40) {
    return HalfExpLarge (A);
  }

  DD  V = ExpScaled (A);

  return 0.5 * Rounded (Add (V, Divide ({ 1, 0 }, V)));
}

double EFIAPI
tanh (
  double  X
  )
{
  double  A = Magnitude (X);

  if (X != X) {
    return X + X;
  }

  if (A < 0x1p-27) {
    return X;
  }

  double  Result = 1;

  if (A < 22) {
    // t / (t + 2) for t = e^2A - 1.
    DD  T = ExpMinusOne (2 * A);

    Result = Rounded (Divide (T, Add (T, { 2, 0 })));
  }

  return (X < 0) ? -Result : Result;
}

//
// Exact operations on the representation.
//
double EFIAPI
fabs (
  double  X
  )
{
  return Magnitude (X);
}

double EFIAPI
copysign (
  double  X,
  double  Y
  )
{
  return FromBits ((Bits (X) & ~kSignBit) | (Bits (Y) & kSignBit));
}

// X without its fraction bits, toward zero.
double EFIAPI
trunc (
  double  X
  )
{
  UINT64  Word = Bits (X);
  INT32   Exponent = (INT32)((Word >> 52) & 0x7FF) - 1023;

  if (Exponent >= 52) {
    return X;                // integers, infinities and NaNs
  }

  if (Exponent < 0) {
    return FromBits (Word & kSignBit);
  }

  return FromBits (Word & ~(kFractionMask >> Exponent));
}

double EFIAPI
floor (
  double  X
  )
{
  double  Whole = trunc (X);

  return ((Whole != X) && (X < 0)) ? Whole - 1 : Whole;
}

double EFIAPI
ceil (
  double  X
  )
{
  double  Whole = trunc (X);

  if ((Whole != X) && (X > 0)) {
    return Whole + 1;
  }

  return ((Whole == 0) && (X < 0)) ? -0.0 : Whole;
}

// Halves away from zero.
double EFIAPI
round (
  double  X
  )
{
  double  Whole = trunc (X);
  double  Fraction = Magnitude (X - Whole);      // exact

  if (Fraction >= 0.5) {
    return Whole + ((X < 0) ? -1 : 1);
  }

  return Whole;
}

// Out of range or NaN, where C leaves the result unspecified: the most negative long.
C_LONG EFIAPI
lround (
  double  X
  )
{
  constexpr double  kLimit = (sizeof (C_LONG) == 8) ? 0x1p63 : 0x1p31;
  double            Whole = round (X);

  if (!((Whole >= -kLimit) && (Whole < kLimit))) {
    return (C_LONG)((sizeof (C_LONG) == 8) ? 0x8000000000000000ULL : 0x80000000ULL);
  }

  return (C_LONG)Whole;
}

double EFIAPI
modf (
  double  X,
  double  *Whole
  )
{
  double  Part = trunc (X);

  *Whole = Part;
  if (Magnitude (X) == kInfinity) {
    return copysign (0, X);
  }

  return copysign (X - Part, X);
}

double EFIAPI
frexp (
  double  X,
  INT32   *Exponent
  )
{
  *Exponent = 0;
  if ((X == 0) || (X != X) || (Magnitude (X) == kInfinity)) {
    return X + X;
  }

  INT32  Adjust = 0;

  if (Magnitude (X) < 0x1p-1022) {
    X      *= 0x1p54;
    Adjust  = -54;
  }

  UINT64  Word = Bits (X);

  *Exponent = (INT32)((Word >> 52) & 0x7FF) - 1022 + Adjust;
  return FromBits ((Word & ~(0x7FFULL << 52)) | (1022ULL << 52));
}

double EFIAPI
ldexp (
  double  X,
  INT32   Exponent
  )
{
  return Scale (X, Exponent);
}

double EFIAPI
scalbn (
  double  X,
  INT32   Exponent
  )
{
  return Scale (X, Exponent);
}

// X - n Y for n the quotient toward zero, exactly: long division on the integer significands.
double EFIAPI
fmod (
  double  X,
  double  Y
  )
{
  double  A = Magnitude (X);
  double  B = Magnitude (Y);

  if ((X != X) || (Y != Y)) {
    return X + Y;
  }

  if ((A == kInfinity) || (B == 0)) {
    return (X * Y) / (X * Y);
  }

  if (A < B) {
    return X;
  }

  INT32   ExponentA = (INT32)(Bits (A) >> 52);
  INT32   ExponentB = (INT32)(Bits (B) >> 52);
  UINT64  MA = Bits (A) & kFractionMask;
  UINT64  MB = Bits (B) & kFractionMask;

  // Subnormals carry their weight in an exponent of 1, without the leading bit.
  if (ExponentA == 0) {
    ExponentA = 1;
  } else {
    MA |= 1ULL << 52;
  }

  if (ExponentB == 0) {
    ExponentB = 1;
  } else {
    MB |= 1ULL << 52;
  }

  UINT64  Rest = MA % MB;
  INT32   Gap = ExponentA - ExponentB;

  // Rest 2^Gap mod MB a step at a time: 63 bits through x86-64's 128-by-64 division (its high
  // half, Rest's top bits, below MB), else 11 that keep Rest << Step within 64 bits.
  while (Gap > 0) {
 #if defined (__x86_64__)
    INT32   Step = (Gap > 63) ? 63 : Gap;
    UINT64  Quotient;

    __asm__ ("divq %[Divisor]" : "=a" (Quotient), "=d" (Rest) : "a" (Rest << Step), "d" (Rest >> (64 - Step)), [Divisor] "rm" (MB));
 #else
    INT32  Step = (Gap > 11) ? 11 : Gap;

    Rest = (Rest << Step) % MB;
 #endif
    Gap -= Step;
  }

  // Rest 2^(ExponentB - 1075): exact, on Y's grid.
  double  Result = Scale ((double)Rest, ExponentB - 1075);

  return copysign (Result, X);
}

// X - n Y for n the nearest integer to X / Y, the even one on a tie.
double EFIAPI
remainder (
  double  X,
  double  Y
  )
{
  if ((X != X) || (Y != Y)) {
    return X + Y;
  }

  double  A = Magnitude (X);
  double  B = Magnitude (Y);

  if ((A == kInfinity) || (B == 0)) {
    return (X * Y) / (X * Y);
  }

  double   Rest = (B < 0x1p1023) ? fmod (A, 2 * B) : A;    // A mod 2B, in [0, 2B)
  BOOLEAN  Odd = Rest >= B;

  if (Odd) {
    Rest -= B;          // exact: within a factor of two
  }

  BOOLEAN  Above = (B >= 0x1p-1021) ? Rest > 0.5 * B : 2 * Rest > B;
  BOOLEAN  Tie = (B >= 0x1p-1021) ? Rest == 0.5 * B : 2 * Rest == B;

  if (Above || (Tie && Odd)) {
    Rest -= B;
  }

  return (X < 0) ? -Rest : Rest;
}

double EFIAPI
fmin (
  double  X,
  double  Y
  )
{
  if (X != X) {
    return Y;
  }

  if ((Y != Y) || (X < Y)) {
    return X;
  }

  if ((X == Y) && ((Bits (X) & kSignBit) != 0)) {
    return X;           // -0 before +0
  }

  return Y;
}

double EFIAPI
fmax (
  double  X,
  double  Y
  )
{
  if (X != X) {
    return Y;
  }

  if ((Y != Y) || (X > Y)) {
    return X;
  }

  if ((X == Y) && ((Bits (X) & kSignBit) == 0)) {
    return X;           // +0 before -0
  }

  return Y;
}

// A quiet NaN; the text (a payload) is not read.
double EFIAPI
nan (
  const CHAR8  *Tag
  )
{
  return FromBits (0x7FF8000000000000ULL);
}

//
// The float forms.
//
float EFIAPI
sqrtf (
  float  X
  )
{
  float  Root;

 #if defined (__aarch64__)
  __asm__ ("fsqrt %s0, %s1" : "=w" (Root) : "w" (X));
 #else
  __asm__ ("sqrtss %1, %0" : "=x" (Root) : "x" (X));
 #endif
  return Root;
}

#define FLOAT_FORM_1(Name) \
  float EFIAPI Name##f (float X) { return (float)Name ((double)X); }
#define FLOAT_FORM_2(Name) \
  float EFIAPI Name##f (float X, float Y) { return (float)Name ((double)X, (double)Y); }

COMPANION_MATH_1 (FLOAT_FORM_1)
COMPANION_MATH_2 (FLOAT_FORM_2)

C_LONG EFIAPI
lroundf (
  float  X
  )
{
  return lround (X);
}

float EFIAPI
modff (
  float  X,
  float  *Whole
  )
{
  double  Part;
  float   Fraction = (float)modf (X, &Part);

  *Whole = (float)Part;
  return Fraction;
}

float EFIAPI
frexpf (
  float  X,
  INT32  *Exponent
  )
{
  return (float)frexp (X, Exponent);
}

// Clamped first: beyond 400 every float over- or underflows in one rounding from double.
float EFIAPI
ldexpf (
  float  X,
  INT32  Exponent
  )
{
  Exponent = (Exponent > 400) ? 400 : (Exponent < -400) ? -400 : Exponent;
  return (float)Scale (X, Exponent);
}

float EFIAPI
scalbnf (
  float  X,
  INT32  Exponent
  )
{
  return ldexpf (X, Exponent);
}

float EFIAPI
nanf (
  const CHAR8  *Tag
  )
{
  return __builtin_bit_cast (float, 0x7FC00000U);
}
} // namespace Companion
