/** @file
  signal and raise for an image that no signal ever reaches: the firmware delivers none (a
  processor exception goes to its own handler, a key press to the console), so a handler runs
  only when the image raises its signal itself, at once, on the caller's stack and TPL.
  signal keeps a handler for each of the six signals C names; SIG_DFL does nothing, there being
  no process for a default action to end (abort, likewise, returns), and raise says so.
**/
#include "Companion.h"

namespace Companion {
// A handler for each signal number up to the highest; only C's six take one.
static SIGNAL_HANDLER  mHandlers[kSignalLimit];

static BOOLEAN
Handled (
  INT32  Signal
  )
{
  return Signal == kSIGINT || Signal == kSIGILL || Signal == kSIGABRT || Signal == kSIGFPE || Signal == kSIGSEGV || Signal == kSIGTERM;
}

SIGNAL_HANDLER EFIAPI
signal (
  INT32           Signal,
  SIGNAL_HANDLER  Handler
  )
{
  if (!Handled (Signal) || (Handler == kSignalError)) {
    SetErrno (kEINVAL);
    return kSignalError;
  }

  SIGNAL_HANDLER  Previous = mHandlers[Signal];

  mHandlers[Signal] = Handler;
  return Previous;
}

// 0 once the handler has run or the signal is ignored; -1 for a number C does not name and for
// SIG_DFL, which has no action here. The handler stays installed.
INT32 EFIAPI
raise (
  INT32  Signal
  )
{
  if (!Handled (Signal)) {
    return -1;
  }

  SIGNAL_HANDLER  Handler = mHandlers[Signal];

  if (Handler == kSignalDefault) {
    return -1;
  }

  if (Handler != kSignalIgnore) {
    Handler (Signal);
  }

  return 0;
}
} // namespace Companion
