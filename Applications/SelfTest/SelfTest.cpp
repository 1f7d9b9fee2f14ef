/** @file
  The firmware self-test. Started as \EFI\BOOT\BOOTX64.EFI (BOOTAA64.EFI on AArch64) from a
  volume that also holds the provider's test build (DllLinkTest.efi, which logs the calls made
  to it), the driver (libcDLL.efi) and the host's clock (HOSTTIME.TXT), it takes the driver
  through its lifecycle against the provider, checking each call the driver makes through the
  test build's protocol, imports every name through the import library, checks the routines on
  the real firmware, prints one line per failed check and a closing "N passed, N failed", and
  powers the machine off. Of DLL_LINK_PROTOCOL itself it uses only the published interface, the
  four operations.

  Installed mode: when DLL_LINK_PROTOCOL is present at the start with libcDLL's table registered
  (the firmware loaded both drivers from Driver#### options), it says so, loads nothing itself,
  skips the lifecycle checks and checks every routine through the imports. The provider is then
  the shipped DllLink.efi, which has no test protocol: the checks of the calls made to it are
  skipped.

  An optional INJECT.TXT holding "hang" or "fault" makes the test hang, or call a routine after
  the driver is gone (which traps), so that the runner's verdicts on both can be shown.
  An optional EXPECT.TXT names, in words, what the runner arranged for this boot, and each word
  adds its checks:
    secure-boot       the SecureBoot variable reads 1
    installed         installed mode, the shipped provider (no test protocol), and exactly
                      one active driver option per image in DriverOrder, the provider's first
    not-installed     not installed mode, and no driver option loads either image
    refused-provider  LoadImage refuses DllLinkTest.efi (unsigned, say), and importing fails cleanly:
    refused-driver    the same for libcDLL.efi; an error status, no name resolved, nothing to
                      release
    other-keys-refused  LoadImage refuses \TestKey.efi and \Unsigned.efi (libcDLL.efi signed
                      with a key not in db, and not signed), while the rest runs as usual
    revoked           libcDLL.efi is in dbx, though installed: the firmware loaded the provider
                      from its driver option but not the driver (its table is missing), both
                      options are still there, LoadImage refuses \libcDLL.efi, and importing
                      fails cleanly as above
    sse2, sse4.2      the processor gets that variant of the memory and string routines
**/
#include "SelfTest.h"
#include <DllImport.h>
#include <string.h>

extern "C" EFI_STATUS EFIAPI
ImageEntry (
  EFI_HANDLE        ImageHandle,
  EFI_SYSTEM_TABLE  *SystemTable
  )
{
  CHAR8    Inject[16];
  BOOLEAN  Installed;

  CaptureFirmwareTables (ImageHandle, SystemTable);
  ConsoleInitialize (SystemTable);
  ConsolePrint ("\nlibcDLL firmware self-test\n");

  gHostTime = ReadHostTime ();
  if (!ReadText (u"\\INJECT.TXT", Inject, sizeof (Inject))) {
    Inject[0] = '\0';
  }

  ReadExpectations ();
  CheckSecureBoot ();
#if defined (__x86_64__)
  CheckVariant ();
#endif
  CheckGroup ("lifecycle");
  Installed = DriversAtStart ();
  Check (!gExpect.Installed || Installed, "the drivers were expected loaded by the firmware");
  if (gExpect.Installed) {
    Check (gLinkTest == NULL, "the installed DllLink.efi publishes the test build's protocol");
  }

  Check (!gExpect.NotInstalled || !Installed, "the drivers were expected absent at start");
  if (gExpect.Installed || gExpect.NotInstalled) {
    CheckDriverOptions (gExpect.Installed ? 1 : 0);
  }

  if (gExpect.Revoked) {
    CheckRevoked ();
  } else if (Installed || (CheckWithoutProvider () && StartProvider () && StartDriver ())) {
    if (!Installed) {
      CheckDriverVersion ();
    }

    ImportAll ();
    if (SameName (Inject, "hang", 4)) {
      ConsolePrint ("injected: hanging\n");
      for ( ; ; ) {
        gBS->Stall (1000000);
      }
    }

    RunGroups ();

    CheckImportersThatLeave ();
    if (!Installed) {
      CheckSlotOnItsGuidAcrossUnload (CheckUnload);
      if (SameName (Inject, "fault", 5)) {
        ConsolePrint ("injected: calling strcmp after libcDLL was unloaded\n");
        strcmp (Inject, "fault");
      }
    }

    CheckGroup ("imports");
    CheckStatus (DllImportDestructor (gImageHandle), EFI_SUCCESS, "DllImportDestructor");
  }

  ConsolePrint ("%lu passed, %lu failed\n", gChecksPassed, gChecksFailed);
  gRT->ResetSystem (EfiResetShutdown, EFI_SUCCESS, 0, NULL);
  return EFI_SUCCESS;
}

