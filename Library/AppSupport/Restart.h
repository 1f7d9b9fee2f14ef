/** @file
  The restart our applications end with when the boot manager started them: a pause to read
  the console, which a key cuts short, then a cold reset (gST, gBS and gRT must be set).
**/
#pragma once

#include <Uefi.h>

VOID
RestartAfterPause (
  UINTN  Seconds
  );
