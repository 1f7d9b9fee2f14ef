/** @file
  Leaving the image: atexit, exit and _Exit, through the boot services' Exit with the image's
  handle that DllImportConstructor recorded.
**/
#include "Companion.h"

namespace Companion {
static EXIT_HANDLER  mHandlers[kExitHandlers];
static UINTN         mHandlerCount;

INT32 EFIAPI
atexit (
  EXIT_HANDLER  Handler
  )
{
  if (mHandlerCount == kExitHandlers) {
    return -1;
  }

  mHandlers[mHandlerCount++] = Handler;
  gRunExitHandlers           = RunExitHandlers;
  return 0;
}

// A handler that registers another has it run next.
VOID
RunExitHandlers (
  VOID
  )
{
  while (mHandlerCount > 0) {
    mHandlers[--mHandlerCount]();
  }
}

EFI_STATUS
ExitStatus (
  INT32  Status
  )
{
  if (Status == 0) {
    return EFI_SUCCESS;
  }

  return (Status == 1) ? EFI_ABORTED : 0xC000000000000000ULL | (UINT32)Status;
}

// The imports released, then Exit; should it return (no system table, or a handle the
// firmware does not know), the image stops on a trap rather than run on.
[[noreturn]] static VOID
Leave (
  INT32  Status
  )
{
  if (gSystemTable != NULL) {
    if (gReleaseImports != NULL) {
      gReleaseImports (gImageHandle);
    }

    gSystemTable->BootServices->Exit (gImageHandle, ExitStatus (Status), 0, NULL);
  }

  for ( ; ; ) {
    __builtin_trap ();
  }
}

VOID EFIAPI
exit (
  INT32  Status
  )
{
  RunExitHandlers ();
  CloseStreams (TRUE);
  Leave (Status);
}

VOID EFIAPI
_Exit (
  INT32  Status
  )
{
  CloseStreams (FALSE);
  Leave (Status);
}
} // namespace Companion
