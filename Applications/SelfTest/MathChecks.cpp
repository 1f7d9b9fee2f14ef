/** @file
  math.h and the compilers' helpers on the real processor: the routines at known arguments
  (each reduction path, subnormal results, the exact ones), within one unit in the last place
  of the correctly rounded result, and 128-bit arithmetic that clang compiles into calls of
  the companion's helpers on each processor.
**/
#include "SelfTest.h"
#include <float.h>
#include <math.h>

namespace {
// One call and its correctly rounded result; Name serves only to label the call when its check
// fails.
struct MATH_CASE_1 {
  const CHAR8    *Name;
  double (__LIBCDLL_API *Routine)(double);
  double         X;
  double         Expected;
};

// X and Y are passed in that order, which matters for pow, atan2, fmod and remainder.
struct MATH_CASE_2 {
  const CHAR8    *Name;
  double (__LIBCDLL_API *Routine)(double, double);
  double         X;
  double         Y;
  double         Expected;
};
} // namespace

// Hexadecimal literals state each argument and result exactly, with no decimal rounding. Several
// rows sit where a simple method breaks down: sin near 1e22 and cos near 1e300 need many digits of
// pi for the reduction, exp (-745) is the smallest subnormal, 2^-1074, and expm1 near 1e-10 would
// lose digits if computed as exp (x) - 1.
static const MATH_CASE_1  kOneArgument[] = {
  { "sin", sin, 0x1.0f0cf064dd592p+73, -0x1.b453ab76bf397p-1 },
  { "sin", sin, 0x1.921fb54442d18p+0, 0x1.0000000000000p+0 },
  { "cos", cos, 0x1.7e43c8800759cp+996, -0x1.2699022adc4c1p-1 },
  { "cos", cos, 0x1.921fb54442d18p-1, 0x1.6a09e667f3bcdp-1 },
  { "tan", tan, 0x1.921fb54442d18p+0, 0x1.d02967c31cdb5p+53 },
  { "tan", tan, -0x1.24f8000000000p+18, 0x1.b911615bdd6c4p-4 },
  { "exp", exp, -0x1.7480000000000p+9, 0x0.0000000000001p-1022 },
  { "exp", exp, 0x1.62d999999999ap+9, 0x1.d75ae7a50ee14p+1023 },
  { "exp", exp, 0x1.0000000000000p-1, 0x1.a61298e1e069cp+0 },
  { "exp2", exp2, -0x1.0ba0000000000p+10, 0x0.000000000000bp-1022 },
  { "expm1", expm1, 0x1.b7cdfd9d7bdbbp-34, 0x1.b7cdfd9dda4e3p-34 },
  { "expm1", expm1, -0x1.a000000000000p+1, -0x1.ec25c97ade6fdp-1 },
  { "log", log, 0x0.012688b70e62bp-1022, -0x1.64e69394d9508p+9 },
  { "log", log, 0x1.000000006df38p+0, 0x1.b7cdffffa18d8p-34 },
  { "log2", log2, 0x1.8000000000000p+1, 0x1.95c01a39fbd68p+0 },
  { "log10", log10, 0x1.4f8b588e368f1p-17, -0x1.4000000000000p+2 },
  { "log1p", log1p, -0x1.0000000000000p-1, -0x1.62e42fefa39efp-1 },
  { "cbrt", cbrt, -0x1.b800000000000p+4, -0x1.825b1b6bac03bp+1 },
  { "asin", asin, 0x1.fae147ae147aep-1, 0x1.6de3c6f33d51dp+0 },
  { "acos", acos, -0x1.6666666666666p-1, 0x1.2c501446cd5f1p+1 },
  { "atan", atan, 0x1.9000000000000p+3, 0x1.7daff85a63058p+0 },
  { "sinh", sinh, 0x1.e000000000000p+4, 0x1.370470aec28edp+42 },
  { "sinh", sinh, 0x1.999999999999ap-4, 0x1.9a487337b59b3p-4 },
  { "cosh", cosh, -0x1.0000000000000p+1, 0x1.e18fa0df2d9bcp+1 },
  { "tanh", tanh, 0x1.3333333333333p-2, 0x1.2a4dda7d914fap-2 },
  { "sqrt", sqrt, 0x1.0000000000000p+1, 0x1.6a09e667f3bcdp+0 },
};

static const MATH_CASE_2  kTwoArguments[] = {
  { "pow", pow, 0x1.4000000000000p+1, -0x1.2c4cccccccccdp+8, 0x1.04793afd6ff67p-397 },
  { "pow", pow, -0x1.8000000000000p+1, 0x1.4000000000000p+2, -0x1.e600000000000p+7 },
  { "pow", pow, 0x1.ffffde7210be9p-1, 0x1.312d000000000p+23, 0x1.7cd71e892427cp-15 },
  { "atan2", atan2, -0x1.0000000000000p+0, -0x1.0000000000000p-1, -0x1.0468a8ace4df6p+1 },
  { "hypot", hypot, 0x1.7e43c8800759cp+996, 0x1.7e43c8800759cp+996, 0x1.0e4d50f99b211p+997 },
  { "fmod", fmod, 0x1.7e43c8800759cp+996, 0x1.a666666666666p+1, 0x1.60f80f052ca58p-1 },
  { "remainder", remainder, 0x1.4000000000000p+3, 0x1.0000000000000p+2, 0x1.0000000000000p+1 },
};

// A double's bits, for the console, which prints no floating point.
static UINT64
Bits (
  double  Value
  )
{
  // Copies the representation, so 1.0 becomes 0x3FF0000000000000; a numeric conversion would drop
  // the fraction.
  return __builtin_bit_cast (UINT64, Value);
}

// Doubles in order as integers: their distance in units in the last place.
static INT64
Ordered (
  double  Value
  )
{
  INT64  Bits = __builtin_bit_cast (INT64, Value);

  // The bits of negative doubles grow with their magnitude, so they are mirrored below zero:
  // 0x8000000000000001, the negative double nearest zero, becomes -1, and -0.0 becomes 0 just like
  // +0.0. Neighbours thus stay 1 apart across zero.
  return (Bits < 0) ? (INT64)(0x8000000000000000ULL - (UINT64)Bits) : Bits;
}

// Accepts the expected double and its neighbour on either side. Both zeros map to 0, so the sign
// of a zero is not tested here.
static BOOLEAN
WithinAUnit (
  double  Got,
  double  Expected
  )
{
  INT64  Gap = Ordered (Got) - Ordered (Expected);

  return Gap >= -1 && Gap <= 1;
}

static VOID
CheckMathRoutines (
  VOID
  )
{
  for (const MATH_CASE_1 &Case : kOneArgument) {
    double  Got = Case.Routine (Case.X);

    Check (WithinAUnit (Got, Case.Expected), "%s (%lx) = %lx, not %lx", Case.Name, Bits (Case.X), Bits (Got), Bits (Case.Expected));
  }

  for (const MATH_CASE_2 &Case : kTwoArguments) {
    double  Got = Case.Routine (Case.X, Case.Y);

    Check (WithinAUnit (Got, Case.Expected), "%s (%lx, %lx) = %lx, not %lx", Case.Name, Bits (Case.X), Bits (Case.Y), Bits (Got), Bits (Case.Expected));
  }

  // The float forms and the exact routines; volatile, so that nothing is folded at build time.
  volatile float  Hundred = 100.0f;
  // Multiplying by Two and halving again leaves a constant's value unchanged but makes it known
  // only at run time.
  volatile float  Two = 2.0f;

  Check (sqrtf (Two) == 0x1.6a09e6p+0f, "sqrtf (2) = %lx", Bits (sqrtf (Two)));
  // Both floats widen exactly to double, where neighbouring normal floats lie 2^29 units apart, so
  // only the expected float itself passes here and in the powf check.
  Check (WithinAUnit (sinf (Hundred), -0x1.03425cp-1f), "sinf (100) = %lx", Bits (sinf (Hundred)));
  Check (WithinAUnit (powf (1.5f * Two / 2, 20.25f), 0x1.cc000cp+11f), "powf (1.5, 20.25) = %lx", Bits (powf (1.5f, 20.25f)));
  // Halves round away from zero; rounding to even would give -2.
  CheckEqual (lround (-2.5 * Two / 2), -3, "lround (-2.5)");
  // ceil gives -0.0, which compares equal to 0, so signbit has to test the sign separately.
  Check (floor (-0.5 * Two / 2) == -1 && ceil (-0.5 * Two / 2) == 0 && signbit (ceil (-0.5 * Two / 2)), "floor and ceil of -0.5");
  // DBL_MIN / 2 is classed as subnormal only if the processor keeps such results instead of
  // flushing them to zero.
  Check (isnan (sqrt (-Two)) && isinf (HUGE_VAL) && fpclassify (DBL_MIN / Two) == FP_SUBNORMAL, "the classes of NaN, HUGE_VAL, DBL_MIN / 2");
}

// 128-bit division, conversions and checked products: calls of __udivti3, __umodti3,
// __divti3, __modti3, __floatuntidf, __floattidf, __fixunsdfti, __fixdfti and (on AArch64)
// __muloti4.
static VOID
CheckCompilerHelpers (
  VOID
  )
{
  typedef unsigned __int128  U128;
  typedef __int128           S128;

  // volatile keeps the operands from being folded, so the divisions happen at run time.
  volatile U128  A = ((U128)0x0123456789ABCDEFULL << 64) | 0xFEDCBA9876543210ULL;
  volatile U128  Divisor = 0x1000000000000001ULL;
  volatile U128  WideDivisor = (U128)3 << 70;
  U128           Quotient = A / Divisor;
  U128           Rest = A % Divisor;

  // The divisor is 2^60 + 1. Shifting A right by 60 bits gives 0x123456789ABCDEFF, and the extra 1
  // in the divisor brings the quotient down to ...DEFE.
  Check (Quotient == 0x123456789ABCDEFEULL && Rest == 0x0CA8641FDB975312ULL, "128-bit / and %% by a 64-bit divisor");
  Quotient = A / WideDivisor;
  Rest     = A % WideDivisor;
  // A >> 70 is 0x48D159E26AF37, which is 3 * 0x1845C8A0CE512 + 1. That leftover 1 is worth 2^70,
  // the 0x40 within the remainder's upper half 0x6F.
  Check (Quotient == 0x0001845C8A0CE512ULL && Rest == (((U128)0x6F << 64) | 0xFEDCBA9876543210ULL), "128-bit / and %% by a 72-bit divisor");

  // A's top bit is clear, so the cast keeps it positive and the negation cannot overflow.
  volatile S128  Negative = -(S128)A;
  S128           SignedQuotient = Negative / (S128)Divisor;
  S128           SignedRest = Negative % (S128)Divisor;

  // Rounding down instead would give the quotient -0x123456789ABCDEFF and a positive remainder.
  Check (SignedQuotient == -(S128)0x123456789ABCDEFEULL && SignedRest == -(S128)0x0CA8641FDB975312ULL, "signed 128-bit / and %% truncate toward zero");

  volatile double  Large = 1e30;

  // The bits past the 53 that a double holds start with ffed, so the last digits round up from cde
  // to cdf; truncation would fail.
  Check ((double)A == 0x1.23456789abcdfp+120 && (double)Negative == -0x1.23456789abcdfp+120, "128-bit integers to double");
  // The expected integer is the value of the double nearest 10^30, not 10^30 itself, and it needs
  // both 64-bit halves.
  Check ((U128)Large == (((U128)0xC9F2C9CD0ULL << 64) | 0x4675000000000000ULL), "1e30 to an unsigned 128-bit integer");
  Check ((S128)-Large == -(S128)(((U128)0xC9F2C9CD0ULL << 64) | 0x4675000000000000ULL), "-1e30 to a signed 128-bit integer");

  S128  Product;

  // A >> 90 is 0x48D159E2, a little over 2^30, so the product passes 2^130, beyond the signed
  // limit of 2^127.
  Check (__builtin_mul_overflow ((S128)1 << 100, (S128)A >> 90, &Product), "a 128-bit product that overflows");
  // The negative product is about -2^120, so it fits, and its value is compared as well as the
  // overflow flag.
  Check (!__builtin_mul_overflow ((S128)Divisor, -(S128)Divisor, &Product) && Product == -(S128)Divisor * (S128)Divisor, "a 128-bit product that fits");
}

VOID
CheckMath (
  VOID
  )
{
  CheckMathRoutines ();
  CheckCompilerHelpers ();
}
