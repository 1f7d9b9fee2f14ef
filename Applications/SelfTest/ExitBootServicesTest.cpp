/** @file
  The boot after ExitBootServices. Started as \EFI\BOOT\BOOTX64.EFI from a volume that holds
  the shipped provider (DllLink.efi) and the driver (libcDLL.efi), it loads and starts both,
  imports every name, and then ends the boot services as an operating system's loader does.
  The boot-service memory the routines live in may then be reused, so the provider must have
  cleared every slot it filled when ExitBootServices was signalled: a stray call then traps
  at once. The console is gone with the boot services, so from there on the checks report
  through the first serial port; the image closes with "N passed, N failed" and powers the
  machine off through the runtime services.

  An optional INJECT.TXT holding "fault" makes it call strcmp after ExitBootServices, which must
  trap (the runner's fault verdict).
**/
#include "Check.h"
#include <DllImport.h>
#include <FirmwareTables.h>
#include <Volume.h>
#include <string.h>

// Room for the memory map: OVMF's holds about a hundred descriptors of 48 bytes.
static UINT64  mMemoryMap[8192];

static BOOLEAN
Started (
  const CHAR16  *Path,
  const CHAR8   *Label
  )
{
  EFI_HANDLE  Handle;
  EFI_STATUS  Status;

  Status = LoadVolumeImage (gImageHandle, Path, &Handle);
  if (!EFI_ERROR (Status)) {
    Status = gBS->StartImage (Handle, NULL, NULL);
  }

  return CheckStatus (Status, EFI_SUCCESS, Label);
}

// Whether INJECT.TXT asks for a call after ExitBootServices.
static BOOLEAN
FaultInjected (
  VOID
  )
{
  static constexpr CHAR8  Word[] = "fault";
  VOID                    *Data;
  UINTN                   Size;
  UINTN                   Same = 0;

  if (EFI_ERROR (ReadVolumeFile (gImageHandle, u"\\INJECT.TXT", &Data, &Size))) {
    return FALSE;
  }

  for ( ; Same < Size && Same < sizeof (Word) - 1 && ((const CHAR8 *)Data)[Same] == Word[Same]; Same++) {
  }

  gBS->FreePool (Data);
  return Same == sizeof (Word) - 1;
}

//
// GetMemoryMap, then ExitBootServices with its key. A key gone stale (the map changed between
// the two, e.g. through a notification's allocation) is refused with EFI_INVALID_PARAMETER: the
// map is read again and the call retried. Nothing may use the console in between.
//
static EFI_STATUS
ExitBootServices (
  VOID
  )
{
  EFI_STATUS  Status = EFI_INVALID_PARAMETER;

  for (UINTN Attempt = 0; Attempt < 8 && Status == EFI_INVALID_PARAMETER; Attempt++) {
    UINTN   Size = sizeof (mMemoryMap);
    UINTN   Key;
    UINTN   DescriptorSize;
    UINT32  Version;

    Status = gBS->GetMemoryMap (&Size, (EFI_MEMORY_DESCRIPTOR *)mMemoryMap, &Key, &DescriptorSize, &Version);
    if (!EFI_ERROR (Status)) {
      Status = gBS->ExitBootServices (gImageHandle, Key);
    }
  }

  return Status;
}

extern "C" EFI_STATUS EFIAPI
ImageEntry (
  EFI_HANDLE        ImageHandle,
  EFI_SYSTEM_TABLE  *SystemTable
  )
{
  EFI_STATUS  Status;
  UINTN       Count;
  BOOLEAN     Fault;

  CaptureFirmwareTables (ImageHandle, SystemTable);
  ConsoleInitialize (SystemTable);
  ConsolePrint ("\nlibcDLL after ExitBootServices\n");
  CheckGroup ("before ExitBootServices");
  Fault = FaultInjected ();
  DllImportRows (&Count);
  if (Started (u"\\DllLink.efi", "starting DllLink.efi") && Started (u"\\libcDLL.efi", "starting libcDLL.efi") &&
      CheckStatus (DllImportConstructor (ImageHandle, SystemTable), EFI_SUCCESS, "DllImportConstructor"))
  {
    CheckEqual (DllImportResolvedCount (), Count, "names resolved");
    ConsolePrint ("%lu of %lu names resolved; ExitBootServices now, then the serial port\n", DllImportResolvedCount (), Count);
    Status = ExitBootServices ();
    ConsoleToSerialPort ();
    CheckGroup ("after ExitBootServices");
    if (CheckStatus (Status, EFI_SUCCESS, "ExitBootServices")) {
      ConsolePrint ("after ExitBootServices: %lu of %lu slots still hold an address\n", DllImportResolvedCount (), Count);
      CheckEqual (DllImportResolvedCount (), 0, "slots still filled after ExitBootServices");
      if (Fault) {
        ConsolePrint ("injected: calling strcmp after ExitBootServices\n");
        strcmp ("fault", "fault");
      }
    }
  }

  ConsolePrint ("%lu passed, %lu failed\n", gChecksPassed, gChecksFailed);
  gRT->ResetSystem (EfiResetShutdown, EFI_SUCCESS, 0, NULL);
  return EFI_SUCCESS;
}
