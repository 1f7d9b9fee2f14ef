/* The widths libcDLL's routines were built with: int is 32-bit; size_t, ssize_t, off_t, time_t
   and addresses are 64-bit. Every routine is called in the UEFI calling convention, which
   __LIBCDLL_API spells out, so that the declarations hold on any x86-64 target; on AArch64
   that convention is the standard AAPCS64, every compiler's own. long is 32-bit under every
   x86-64 UEFI compiler (LLP64), and the few routines that take or print a long (labs,
   snprintf's %ld) were built so: stdlib.h and stdio.h check it.

   An ELF object (an image built the gnu-efi way: ELF objects linked into a shared object, then
   converted to PE32+) links the import library's gnu-efi build, libDllImportGnuEfi.a, where
   every routine is called in the ELF platform's own convention, the one the compiler's own
   calls of memcpy and memset use, and long is 64-bit (LP64), as that platform has it. */
#pragma once

#if defined (__aarch64__) || defined (__ELF__)
#define __LIBCDLL_API
#else
#define __LIBCDLL_API  __attribute__ ((ms_abi))
#endif

#if defined (__ELF__)
#define __LIBCDLL_LONG_BYTES  8
#else
#define __LIBCDLL_LONG_BYTES  4
#endif

#ifdef __cplusplus
#define __LIBCDLL_BEGIN  extern "C" {
#define __LIBCDLL_END    }
#define __LIBCDLL_ASSERT static_assert
#else
#define __LIBCDLL_BEGIN
#define __LIBCDLL_END
#define __LIBCDLL_ASSERT _Static_assert
#endif

/* The conversions of a printf-like or scanf-like routine's format, checked by the compiler:
   GCC's printf and scanf archetypes are msvcrt's on Windows targets, gnu_printf and gnu_scanf
   the C library's. */
#if defined (__GNUC__) && !defined (__clang__)
#define __LIBCDLL_PRINTF(__format, __first)  __attribute__ ((__format__ (__gnu_printf__, __format, __first)))
#define __LIBCDLL_SCANF(__format, __first)   __attribute__ ((__format__ (__gnu_scanf__, __format, __first)))
#else
#define __LIBCDLL_PRINTF(__format, __first)  __attribute__ ((__format__ (__printf__, __format, __first)))
#define __LIBCDLL_SCANF(__format, __first)   __attribute__ ((__format__ (__scanf__, __format, __first)))
#endif

#ifndef NULL
#ifdef __cplusplus
#define NULL  nullptr
#else
#define NULL  ((void *)0)
#endif
#endif

typedef __SIZE_TYPE__ size_t;
typedef long long     ssize_t;
typedef long long     time_t;
typedef long long     off_t;
typedef unsigned int  uid_t;
typedef unsigned int  gid_t;
typedef int           pid_t;

__LIBCDLL_ASSERT (sizeof (int) == 4 && sizeof (size_t) == 8 && sizeof (time_t) == 8 && sizeof (void *) == 8, "libcDLL widths");
