/** @file
  The pause before a restart: the console polled for a key every 10 ms. Keys typed before the
  pause do not count.
**/
#include "Restart.h"
#include <Console.h>
#include <FirmwareTables.h>
#include <SimpleTextInput.h>

static constexpr UINTN  kPollMicroseconds = 10000;

static BOOLEAN
KeyWaiting (
  VOID
  )
{
  EFI_INPUT_KEY  Key;

  return (gST->ConIn != NULL) && !EFI_ERROR (gST->ConIn->ReadKeyStroke (gST->ConIn, &Key));
}

VOID
RestartAfterPause (
  UINTN  Seconds
  )
{
  while (KeyWaiting ()) {
  }

  ConsolePrint ("restarting in %u seconds (any key restarts now)\n", (UINT32)Seconds);
  for (UINTN Waited = 0; Waited < Seconds * 1000000 && !KeyWaiting (); Waited += kPollMicroseconds) {
    gBS->Stall (kPollMicroseconds);
  }

  gRT->ResetSystem (EfiResetCold, EFI_SUCCESS, 0, NULL);
}
