// A routine built with the driver's own stack protection, which overruns its byte array on
// request: the guard check must stop it before it returns through the damaged frame.
#include <Uefi.h>

#include "GuardVictim.h"

UINTN OverrunStackArray(UINTN Bytes) {
  CHAR8 Scratch[16];
  volatile CHAR8 *Cursor = Scratch;
  for (UINTN Index = 0; Index < Bytes; Index++) Cursor[Index] = (CHAR8)0xA5;
  return (UINT8)Cursor[0];
}
