/* The compiler's own <float.h> where clang has one; otherwise (GCC, whose copy is out of reach
   under -nostdinc, and any compiler without one) the same limits, from the compiler's
   predefined ones. */
#if defined (__clang__)
#if __has_include_next (<float.h>)
#define __LIBCDLL_NEXT_FLOAT
#endif
#endif

#ifdef __LIBCDLL_NEXT_FLOAT
#undef __LIBCDLL_NEXT_FLOAT
#include_next <float.h>
#elif !defined (__LIBCDLL_FLOAT_H)
#define __LIBCDLL_FLOAT_H

#define FLT_RADIX        __FLT_RADIX__
#define FLT_ROUNDS       1
#define FLT_EVAL_METHOD  __FLT_EVAL_METHOD__
#define DECIMAL_DIG      __DECIMAL_DIG__

#define FLT_MANT_DIG     __FLT_MANT_DIG__
#define FLT_DIG          __FLT_DIG__
#define FLT_DECIMAL_DIG  __FLT_DECIMAL_DIG__
#define FLT_MIN_EXP      __FLT_MIN_EXP__
#define FLT_MIN_10_EXP   __FLT_MIN_10_EXP__
#define FLT_MAX_EXP      __FLT_MAX_EXP__
#define FLT_MAX_10_EXP   __FLT_MAX_10_EXP__
#define FLT_MAX          __FLT_MAX__
#define FLT_MIN          __FLT_MIN__
#define FLT_EPSILON      __FLT_EPSILON__
#define FLT_TRUE_MIN     __FLT_DENORM_MIN__
#define FLT_HAS_SUBNORM  1

#define DBL_MANT_DIG     __DBL_MANT_DIG__
#define DBL_DIG          __DBL_DIG__
#define DBL_DECIMAL_DIG  __DBL_DECIMAL_DIG__
#define DBL_MIN_EXP      __DBL_MIN_EXP__
#define DBL_MIN_10_EXP   __DBL_MIN_10_EXP__
#define DBL_MAX_EXP      __DBL_MAX_EXP__
#define DBL_MAX_10_EXP   __DBL_MAX_10_EXP__
#define DBL_MAX          __DBL_MAX__
#define DBL_MIN          __DBL_MIN__
#define DBL_EPSILON      __DBL_EPSILON__
#define DBL_TRUE_MIN     __DBL_DENORM_MIN__
#define DBL_HAS_SUBNORM  1

#define LDBL_MANT_DIG     __LDBL_MANT_DIG__
#define LDBL_DIG          __LDBL_DIG__
#define LDBL_DECIMAL_DIG  __LDBL_DECIMAL_DIG__
#define LDBL_MIN_EXP      __LDBL_MIN_EXP__
#define LDBL_MIN_10_EXP   __LDBL_MIN_10_EXP__
#define LDBL_MAX_EXP      __LDBL_MAX_EXP__
#define LDBL_MAX_10_EXP   __LDBL_MAX_10_EXP__
#define LDBL_MAX          __LDBL_MAX__
#define LDBL_MIN          __LDBL_MIN__
#define LDBL_EPSILON      __LDBL_EPSILON__
#define LDBL_TRUE_MIN     __LDBL_DENORM_MIN__
#define LDBL_HAS_SUBNORM  1
#endif
