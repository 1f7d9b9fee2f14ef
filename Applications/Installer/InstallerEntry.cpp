/** @file
  The installer application, Install.efi, and its removal build, Uninstall.efi (INSTALLER_REMOVES).
  Started from a volume holding the provider and the driver in \EFI\libcDLL\, Install.efi makes
  sure the firmware accepts both images (under Secure Boot: that they are signed with a key in
  db), then writes their Driver#### options, so that the firmware loads both at every boot
  before any boot option. Uninstall.efi takes the options away again.

  From a UEFI Shell either returns to the Shell; started by the boot manager (a boot menu's
  "boot from file", or as \EFI\BOOT\BOOTX64.EFI) it restarts the machine after a short pause,
  which is when the new list of drivers takes effect.
**/
#include "Installer.h"
#include <Console.h>
#include <FirmwareTables.h>
#include <ImageVersion.h>
#include <libcDLLVersion.h>
#include <Restart.h>
#include <Shell.h>
#include <Volume.h>

static constexpr BOOLEAN   kRemoves = INSTALLER_REMOVES;

// The device path of the volume this image was started from.
static EFI_STATUS
VolumeDevicePath (
  EFI_DEVICE_PATH_PROTOCOL  **Volume
  )
{
  EFI_STATUS                 Status;
  EFI_LOADED_IMAGE_PROTOCOL  *LoadedImage;

  Status = gBS->HandleProtocol (gImageHandle, &gEfiLoadedImageProtocolGuid, (VOID **)&LoadedImage);
  if (!EFI_ERROR (Status)) {
    Status = gBS->HandleProtocol (LoadedImage->DeviceHandle, &gEfiDevicePathProtocolGuid, (VOID **)Volume);
  }

  return Status;
}

// Loads each image and unloads it again without starting it: an option the firmware would
// refuse at every boot is not worth writing.
static EFI_STATUS
CheckImages (
  VOID
  )
{
  for (const INSTALLER_IMAGE &Image : gInstallerImages) {
    EFI_HANDLE     Handle;
    EFI_STATUS     Status;
    IMAGE_VERSION  Version;

    Status = LoadVolumeImage (gImageHandle, Image.Path, &Handle);
    if (EFI_ERROR (Status)) {
      ConsolePrint ("  \\EFI\\libcDLL\\%s: LoadImage refused it: %s\n", Image.Label, StatusText (Status));
      if ((Status == EFI_ACCESS_DENIED) || (Status == EFI_SECURITY_VIOLATION)) {
        ConsolePrint ("  (under Secure Boot the image must be signed with a key whose certificate is in db, and not be in dbx)\n");
      }

      return Status;
    }

    if (LoadedImageVersion (Handle, &Version)) {
      ConsolePrint ("  \\EFI\\libcDLL\\%s: the firmware accepts it; image version %u.%u\n", Image.Label, Version.Major, Version.Minor);
    } else {
      ConsolePrint ("  \\EFI\\libcDLL\\%s: the firmware accepts it; no image version readable\n", Image.Label);
    }

    gBS->UnloadImage (Handle);
  }

  return EFI_SUCCESS;
}

extern "C" EFI_STATUS EFIAPI
ImageEntry (
  EFI_HANDLE        ImageHandle,
  EFI_SYSTEM_TABLE  *SystemTable
  )
{
  EFI_STATUS                Status;
  EFI_DEVICE_PATH_PROTOCOL  *Volume;
  INSTALLER_LEFT_CHANGED    Left;

  CaptureFirmwareTables (ImageHandle, SystemTable);
  ConsoleInitialize (SystemTable);

  Left.Count = 0;
  if (kRemoves) {
    ConsolePrint ("\nlibcDLL installer %s: removing the driver options of DllLink.efi and libcDLL.efi\n", kLibcDLLVersion);
    Status = RemoveDriverOptions (gRT, &Left);
  } else {
    ConsolePrint ("\nlibcDLL installer %s: driver options for \\EFI\\libcDLL\\DllLink.efi and libcDLL.efi\n", kLibcDLLVersion);
    Status = VolumeDevicePath (&Volume);
    if (EFI_ERROR (Status)) {
      ConsolePrint ("  the volume this installer was started from has no device path: %s\n", StatusText (Status));
    }

    if (!EFI_ERROR (Status)) {
      Status = CheckImages ();
    }

    if (!EFI_ERROR (Status)) {
      Status = InstallDriverOptions (gRT, Volume, &Left);
    }
  }

  if (EFI_ERROR (Status)) {
    PrintInstallerFailure (Status, Left);
  } else {
    ConsolePrint ("libcDLL installer: done; the firmware %s at the next boot\n", kRemoves ? "no longer loads them" : "loads both drivers");
  }

  if (StartedFromShell (ImageHandle, gBS)) {
    return Status;
  }

  RestartAfterPause (3);
  return Status;
}
