/* The compiler's own <stdbool.h> where clang has one; otherwise (any compiler under -nostdinc)
   the same four macros. */
#if defined (__clang__)
#if __has_include_next (<stdbool.h>)
#define __LIBCDLL_NEXT_STDBOOL
#endif
#endif

#ifdef __LIBCDLL_NEXT_STDBOOL
#undef __LIBCDLL_NEXT_STDBOOL
#include_next <stdbool.h>
#elif !defined (__LIBCDLL_STDBOOL_H)
#define __LIBCDLL_STDBOOL_H

#ifndef __cplusplus
#define bool   _Bool
#define true   1
#define false  0
#endif
#define __bool_true_false_are_defined  1
#endif
