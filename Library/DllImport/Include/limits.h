/* The compiler's own <limits.h> where clang has one; otherwise (GCC, whose copy for Windows
   targets leans on a C library's, and any compiler under -nostdinc) the same limits, from the
   compiler's predefined ones: int 32-bit, long 32-bit, long long 64-bit. No multibyte
   character is longer than a byte here. */
#if defined (__clang__)
#if __has_include_next (<limits.h>)
#define __LIBCDLL_NEXT_LIMITS
#endif
#endif

#ifdef __LIBCDLL_NEXT_LIMITS
#undef __LIBCDLL_NEXT_LIMITS
#include_next <limits.h>
#elif !defined (__LIBCDLL_LIMITS_H)
#define __LIBCDLL_LIMITS_H

#define CHAR_BIT    __CHAR_BIT__
#define MB_LEN_MAX  1

#define SCHAR_MAX   __SCHAR_MAX__
#define SCHAR_MIN   (-SCHAR_MAX - 1)
#define UCHAR_MAX   (SCHAR_MAX * 2 + 1)
#ifdef __CHAR_UNSIGNED__
#define CHAR_MIN    0
#define CHAR_MAX    UCHAR_MAX
#else
#define CHAR_MIN    SCHAR_MIN
#define CHAR_MAX    SCHAR_MAX
#endif

#define SHRT_MAX    __SHRT_MAX__
#define SHRT_MIN    (-SHRT_MAX - 1)
#define USHRT_MAX   (SHRT_MAX * 2 + 1)
#define INT_MAX     __INT_MAX__
#define INT_MIN     (-INT_MAX - 1)
#define UINT_MAX    (INT_MAX * 2U + 1U)
#define LONG_MAX    __LONG_MAX__
#define LONG_MIN    (-LONG_MAX - 1L)
#define ULONG_MAX   (LONG_MAX * 2UL + 1UL)
#define LLONG_MAX   __LONG_LONG_MAX__
#define LLONG_MIN   (-LLONG_MAX - 1LL)
#define ULLONG_MAX  (LLONG_MAX * 2ULL + 1ULL)
#endif
