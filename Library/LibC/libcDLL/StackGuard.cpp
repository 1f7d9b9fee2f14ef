/** @file
  The failure path of the compiler's stack protector. Frames of routines that keep a byte array
  of 8 bytes or more hold a copy of gStackGuard; a copy that no longer matches on return means the
  frame was overrun, and the routine stops on an invalid opcode rather than return through it.
**/
#include "libcDLL.h"

constinit UINT64  gStackGuard = 0;

#if defined (_WIN32)

//
// Microsoft scheme: the frame holds the cookie XOR the stack pointer, and the epilogue passes
// that value back, already XORed again, for comparison.
//
extern "C" VOID
__security_check_cookie (
  UINT64  Cookie
  )
{
  if (Cookie != gStackGuard) {
    __builtin_trap ();
  }
}

#else

extern "C" [[noreturn]] VOID
__stack_chk_fail (
  VOID
  )
{
  __builtin_trap ();
}

#endif
