/* The compiler's own <stdint.h> where clang has one; otherwise (any compiler under -nostdinc)
   the same types and limits, from the compiler's predefined ones. */
#if defined (__clang__)
#if __has_include_next (<stdint.h>)
#define __LIBCDLL_NEXT_STDINT
#endif
#endif

#ifdef __LIBCDLL_NEXT_STDINT
#undef __LIBCDLL_NEXT_STDINT
#include_next <stdint.h>
#elif !defined (__LIBCDLL_STDINT_H)
#define __LIBCDLL_STDINT_H

/* Each type comes from the compiler's own predefined one, so its width and its underlying type
   match what the compiler assumes. Spelling int64_t as long would give 32 bits where long is
   32-bit. */
typedef __INT8_TYPE__          int8_t;
typedef __INT16_TYPE__         int16_t;
typedef __INT32_TYPE__         int32_t;
typedef __INT64_TYPE__         int64_t;
typedef __UINT8_TYPE__         uint8_t;
typedef __UINT16_TYPE__        uint16_t;
typedef __UINT32_TYPE__        uint32_t;
typedef __UINT64_TYPE__        uint64_t;
typedef __INT_LEAST8_TYPE__    int_least8_t;
typedef __INT_LEAST16_TYPE__   int_least16_t;
typedef __INT_LEAST32_TYPE__   int_least32_t;
typedef __INT_LEAST64_TYPE__   int_least64_t;
typedef __UINT_LEAST8_TYPE__   uint_least8_t;
typedef __UINT_LEAST16_TYPE__  uint_least16_t;
typedef __UINT_LEAST32_TYPE__  uint_least32_t;
typedef __UINT_LEAST64_TYPE__  uint_least64_t;
/* The compiler chooses the width of the fast types, which may exceed the number in the name, so
   they do not suit a fixed record layout. */
typedef __INT_FAST8_TYPE__     int_fast8_t;
typedef __INT_FAST16_TYPE__    int_fast16_t;
typedef __INT_FAST32_TYPE__    int_fast32_t;
typedef __INT_FAST64_TYPE__    int_fast64_t;
typedef __UINT_FAST8_TYPE__    uint_fast8_t;
typedef __UINT_FAST16_TYPE__   uint_fast16_t;
typedef __UINT_FAST32_TYPE__   uint_fast32_t;
typedef __UINT_FAST64_TYPE__   uint_fast64_t;
/* These hold an object pointer converted to an integer and back; a 32-bit long would cut a 64-bit
   address. */
typedef __INTPTR_TYPE__        intptr_t;
typedef __UINTPTR_TYPE__       uintptr_t;
typedef __INTMAX_TYPE__        intmax_t;
typedef __UINTMAX_TYPE__       uintmax_t;

#define INT8_MAX         __INT8_MAX__
#define INT16_MAX        __INT16_MAX__
#define INT32_MAX        __INT32_MAX__
#define INT64_MAX        __INT64_MAX__
/* Two's complement has one more negative value than positive: -127 - 1 is -128. The subtraction
   also keeps INT32_MIN an int, since 2147483648 does not fit in one before the minus sign applies. */
#define INT8_MIN         (-INT8_MAX - 1)
#define INT16_MIN        (-INT16_MAX - 1)
#define INT32_MIN        (-INT32_MAX - 1)
#define INT64_MIN        (-INT64_MAX - 1)
#define UINT8_MAX        __UINT8_MAX__
#define UINT16_MAX       __UINT16_MAX__
#define UINT32_MAX       __UINT32_MAX__
#define UINT64_MAX       __UINT64_MAX__
#define INT_LEAST8_MAX   __INT_LEAST8_MAX__
#define INT_LEAST16_MAX  __INT_LEAST16_MAX__
#define INT_LEAST32_MAX  __INT_LEAST32_MAX__
#define INT_LEAST64_MAX  __INT_LEAST64_MAX__
#define INT_LEAST8_MIN   (-INT_LEAST8_MAX - 1)
#define INT_LEAST16_MIN  (-INT_LEAST16_MAX - 1)
#define INT_LEAST32_MIN  (-INT_LEAST32_MAX - 1)
#define INT_LEAST64_MIN  (-INT_LEAST64_MAX - 1)
#define UINT_LEAST8_MAX  __UINT_LEAST8_MAX__
#define UINT_LEAST16_MAX __UINT_LEAST16_MAX__
#define UINT_LEAST32_MAX __UINT_LEAST32_MAX__
#define UINT_LEAST64_MAX __UINT_LEAST64_MAX__
/* These limits must follow the fast typedefs, not the names: with a 32-bit int_fast16_t the
   maximum is 2147483647, not 32767. */
#define INT_FAST8_MAX    __INT_FAST8_MAX__
#define INT_FAST16_MAX   __INT_FAST16_MAX__
#define INT_FAST32_MAX   __INT_FAST32_MAX__
#define INT_FAST64_MAX   __INT_FAST64_MAX__
#define INT_FAST8_MIN    (-INT_FAST8_MAX - 1)
#define INT_FAST16_MIN   (-INT_FAST16_MAX - 1)
#define INT_FAST32_MIN   (-INT_FAST32_MAX - 1)
#define INT_FAST64_MIN   (-INT_FAST64_MAX - 1)
#define UINT_FAST8_MAX   __UINT_FAST8_MAX__
#define UINT_FAST16_MAX  __UINT_FAST16_MAX__
#define UINT_FAST32_MAX  __UINT_FAST32_MAX__
#define UINT_FAST64_MAX  __UINT_FAST64_MAX__
#define INTPTR_MAX       __INTPTR_MAX__
#define INTPTR_MIN       (-INTPTR_MAX - 1)
#define UINTPTR_MAX      __UINTPTR_MAX__
#define INTMAX_MAX       __INTMAX_MAX__
#define INTMAX_MIN       (-INTMAX_MAX - 1)
#define UINTMAX_MAX      __UINTMAX_MAX__
/* From here on the limits describe types that this branch does not itself declare, such as
   ptrdiff_t and size_t. */
#define PTRDIFF_MAX      __PTRDIFF_MAX__
#define PTRDIFF_MIN      (-PTRDIFF_MAX - 1)
#define SIZE_MAX         __SIZE_MAX__
#define SIG_ATOMIC_MAX   __SIG_ATOMIC_MAX__
#define SIG_ATOMIC_MIN   (-SIG_ATOMIC_MAX - 1)
#define WCHAR_MAX        __WCHAR_MAX__
/* Not derived from the maximum, because wchar_t may be unsigned: 65535 would give -65536 where the
   minimum is 0. */
#define WCHAR_MIN        __WCHAR_MIN__
#define WINT_MAX         __WINT_MAX__
#define WINT_MIN         __WINT_MIN__

/* Constants of the least types, at the widths every UEFI x64 compiler gives them. */
#define INT8_C(value)    value
#define INT16_C(value)   value
#define INT32_C(value)   value
/* The suffix is pasted onto the argument, so 5 becomes 5LL. Pass a bare literal: a macro name next
   to ## is not expanded first. */
#define INT64_C(value)   value ## LL
#define UINT8_C(value)   value
/* No suffix, because uint16_t promotes to int: 65535 stays a plain int. */
#define UINT16_C(value)  value
/* U keeps 4294967295 a 32-bit unsigned constant; without it the literal takes a wider signed type. */
#define UINT32_C(value)  value ## U
#define UINT64_C(value)  value ## ULL
#define INTMAX_C(value)  value ## LL
#define UINTMAX_C(value) value ## ULL
#endif
