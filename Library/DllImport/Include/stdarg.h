/* The compiler's own <stdarg.h> where clang has one; otherwise (GCC, whose copy for Windows
   targets leans on a C library's, and any compiler under -nostdinc) the compiler's builtins by
   their standard names. va_list is the one vsnprintf takes. */
#if defined (__clang__)
#if __has_include_next (<stdarg.h>)
#define __LIBCDLL_NEXT_STDARG
#endif
#endif

#ifdef __LIBCDLL_NEXT_STDARG
#undef __LIBCDLL_NEXT_STDARG
#include_next <stdarg.h>
#elif !defined (__LIBCDLL_STDARG_H)
#define __LIBCDLL_STDARG_H

typedef __builtin_va_list  va_list;

/* Firmware headers that define the same builtins first (gnu-efi's efistdarg.h) keep theirs. */
#ifndef va_start
#define va_start(arguments, last)   __builtin_va_start (arguments, last)
#define va_arg(arguments, type)     __builtin_va_arg (arguments, type)
#define va_end(arguments)           __builtin_va_end (arguments)
#endif
#ifndef va_copy
#define va_copy(copy, arguments)    __builtin_va_copy (copy, arguments)
#endif
#ifndef __va_copy
#define __va_copy(copy, arguments)  __builtin_va_copy (copy, arguments)
#endif
#endif
