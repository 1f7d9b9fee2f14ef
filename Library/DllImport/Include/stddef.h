/* The compiler's own <stddef.h> where clang has one; otherwise (GCC, whose copy for Windows
   targets leans on a C library's, and any compiler under -nostdinc) the same definitions,
   from the compiler's predefined types. */
#if defined (__clang__)
#if __has_include_next (<stddef.h>)
#define __LIBCDLL_NEXT_STDDEF
#endif
#endif

#ifdef __LIBCDLL_NEXT_STDDEF
#undef __LIBCDLL_NEXT_STDDEF
#include_next <stddef.h>
#elif !defined (__LIBCDLL_STDDEF_H)
#define __LIBCDLL_STDDEF_H

typedef __SIZE_TYPE__     size_t;
typedef __PTRDIFF_TYPE__  ptrdiff_t;
#ifndef __cplusplus
typedef __WCHAR_TYPE__    wchar_t;
#endif

/* The most strictly aligned scalar types. */
typedef struct {
  long long      __libcDLL_long_long __attribute__ ((__aligned__ (__alignof__ (long long))));
  long double    __libcDLL_long_double __attribute__ ((__aligned__ (__alignof__ (long double))));
} max_align_t;

#undef NULL
#ifdef __cplusplus
#define NULL  nullptr
#else
#define NULL  ((void *)0)
#endif

#define offsetof(type, member)  __builtin_offsetof (type, member)
#endif
