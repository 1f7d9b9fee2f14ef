#pragma once
#include <Uefi.h>

// Writes Bytes bytes into a 16-byte array on its own stack.
UINTN OverrunStackArray(UINTN Bytes);
