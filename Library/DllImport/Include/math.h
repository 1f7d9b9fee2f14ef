/* The C99 mathematical functions portable code uses, in double and float, from the import
   library. Results are within one unit in the last place of the exact one (most correctly
   rounded); sqrt is exactly rounded. Arguments are reduced exactly (sin, cos and tan of any
   finite argument). Special values follow C99's Annex F (pow (x, 0) is 1, atan2 of zeros
   by their signs, NaN for a domain error), but errno is never set and math_errhandling is not
   defined: test the result. nan ignores its text and returns the one quiet NaN. long double has
   no routines here: its width differs between compilers. */
#pragma once

#include <sys/types.h>

typedef float  float_t;
typedef double double_t;

#define HUGE_VAL   (__builtin_huge_val ())
#define HUGE_VALF  (__builtin_huge_valf ())
#define INFINITY   (__builtin_inff ())
#define NAN        (__builtin_nanf (""))

#define FP_NAN        0
#define FP_INFINITE   1
#define FP_ZERO       2
#define FP_SUBNORMAL  3
#define FP_NORMAL     4

#define fpclassify(x)  __builtin_fpclassify (FP_NAN, FP_INFINITE, FP_NORMAL, FP_SUBNORMAL, FP_ZERO, (x))
#define isnan(x)       __builtin_isnan (x)
#define isinf(x)       __builtin_isinf (x)
#define isfinite(x)    __builtin_isfinite (x)
#define isnormal(x)    __builtin_isnormal (x)
#define signbit(x)     __builtin_signbit (x)

/* POSIX's constants, which portable code takes for granted. */
#define M_E         2.7182818284590452354
#define M_LOG2E     1.4426950408889634074
#define M_LOG10E    0.43429448190325182765
#define M_LN2       0.69314718055994530942
#define M_LN10      2.30258509299404568402
#define M_PI        3.14159265358979323846
#define M_PI_2      1.57079632679489661923
#define M_PI_4      0.78539816339744830962
#define M_1_PI      0.31830988618379067154
#define M_2_PI      0.63661977236758134308
#define M_2_SQRTPI  1.12837916709551257390
#define M_SQRT2     1.41421356237309504880
#define M_SQRT1_2   0.70710678118654752440

__LIBCDLL_BEGIN
__LIBCDLL_API double fabs (double x);
__LIBCDLL_API double floor (double x);
__LIBCDLL_API double ceil (double x);
__LIBCDLL_API double trunc (double x);
__LIBCDLL_API double round (double x);
__LIBCDLL_API double sqrt (double x);
__LIBCDLL_API double cbrt (double x);
__LIBCDLL_API double exp (double x);
__LIBCDLL_API double exp2 (double x);
__LIBCDLL_API double expm1 (double x);
__LIBCDLL_API double log (double x);
__LIBCDLL_API double log2 (double x);
__LIBCDLL_API double log10 (double x);
__LIBCDLL_API double log1p (double x);
__LIBCDLL_API double sin (double x);
__LIBCDLL_API double cos (double x);
__LIBCDLL_API double tan (double x);
__LIBCDLL_API double asin (double x);
__LIBCDLL_API double acos (double x);
__LIBCDLL_API double atan (double x);
__LIBCDLL_API double sinh (double x);
__LIBCDLL_API double cosh (double x);
__LIBCDLL_API double tanh (double x);
__LIBCDLL_API double fmod (double x, double y);
__LIBCDLL_API double remainder (double x, double y);
__LIBCDLL_API double hypot (double x, double y);
__LIBCDLL_API double pow (double x, double y);
__LIBCDLL_API double atan2 (double x, double y);
__LIBCDLL_API double fmin (double x, double y);
__LIBCDLL_API double fmax (double x, double y);
__LIBCDLL_API double copysign (double x, double y);
__LIBCDLL_API double modf (double x, double *whole);
__LIBCDLL_API double frexp (double x, int *exponent);
__LIBCDLL_API double ldexp (double x, int exponent);
__LIBCDLL_API double scalbn (double x, int exponent);
__LIBCDLL_API long lround (double x);
__LIBCDLL_API double nan (const char *tag);
__LIBCDLL_API float fabsf (float x);
__LIBCDLL_API float floorf (float x);
__LIBCDLL_API float ceilf (float x);
__LIBCDLL_API float truncf (float x);
__LIBCDLL_API float roundf (float x);
__LIBCDLL_API float sqrtf (float x);
__LIBCDLL_API float cbrtf (float x);
__LIBCDLL_API float expf (float x);
__LIBCDLL_API float exp2f (float x);
__LIBCDLL_API float expm1f (float x);
__LIBCDLL_API float logf (float x);
__LIBCDLL_API float log2f (float x);
__LIBCDLL_API float log10f (float x);
__LIBCDLL_API float log1pf (float x);
__LIBCDLL_API float sinf (float x);
__LIBCDLL_API float cosf (float x);
__LIBCDLL_API float tanf (float x);
__LIBCDLL_API float asinf (float x);
__LIBCDLL_API float acosf (float x);
__LIBCDLL_API float atanf (float x);
__LIBCDLL_API float sinhf (float x);
__LIBCDLL_API float coshf (float x);
__LIBCDLL_API float tanhf (float x);
__LIBCDLL_API float fmodf (float x, float y);
__LIBCDLL_API float remainderf (float x, float y);
__LIBCDLL_API float hypotf (float x, float y);
__LIBCDLL_API float powf (float x, float y);
__LIBCDLL_API float atan2f (float x, float y);
__LIBCDLL_API float fminf (float x, float y);
__LIBCDLL_API float fmaxf (float x, float y);
__LIBCDLL_API float copysignf (float x, float y);
__LIBCDLL_API float modff (float x, float *whole);
__LIBCDLL_API float frexpf (float x, int *exponent);
__LIBCDLL_API float ldexpf (float x, int exponent);
__LIBCDLL_API float scalbnf (float x, int exponent);
__LIBCDLL_API long lroundf (float x);
__LIBCDLL_API float nanf (const char *tag);
__LIBCDLL_END

__LIBCDLL_ASSERT (sizeof (long) == __LIBCDLL_LONG_BYTES, "lround was built for the long of this target: 32-bit, as every UEFI x64 compiler has it, or 64-bit for ELF objects");
