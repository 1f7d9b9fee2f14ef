/* Non-local jumps, from the import library. setjmp saves what the processor's calling
   convention keeps across a call (on x86-64 RBX, RBP, RDI, RSI, R12 to R15, XMM6 to XMM15,
   MXCSR and the x87 control word; on AArch64 X19 to X30, D8 to D15 and FPCR), the stack pointer
   and its return address; longjmp loads them back and returns from that setjmp again with its
   value, 1 for 0. Locals of setjmp's caller changed after setjmp hold their values afterwards
   only if they are volatile, as C says. A jump drops the frames it leaves: nothing in them is
   released, a jump into a frame that has returned is undefined, and one out of an event's
   notification function leaves the TPL raised. There is no signal mask to save: sigsetjmp and
   siglongjmp are not provided. */
#pragma once

#include <sys/types.h>

typedef unsigned long long jmp_buf[32];

__LIBCDLL_BEGIN
__LIBCDLL_API int setjmp (jmp_buf env) __attribute__ ((__returns_twice__));
__LIBCDLL_API void longjmp (jmp_buf env, int value) __attribute__ ((__noreturn__));
__LIBCDLL_END
