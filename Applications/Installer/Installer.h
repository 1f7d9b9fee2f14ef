/** @file
  The installer's work on the boot manager's variables: Driver#### load options for the
  provider and the driver, the provider first in DriverOrder, written all or not at all.

  An option is taken for one of ours when its file path ends in the image's file name, whoever
  wrote it (this installer, bcfg, efibootmgr), so that installing again replaces it and
  removing takes it away.
**/
#pragma once

#include <LoadOption.h>

struct INSTALLER_IMAGE {
  const CHAR16    *FileName;      // u"DllLink.efi"
  const CHAR16    *Path;          // on the volume, u"\\EFI\\libcDLL\\DllLink.efi"
  const CHAR16    *Description;   // of its load option
  const CHAR8     *Label;         // for the console
};

// The provider first, then the driver: the order they load in.
constexpr UINTN  kInstallerImageCount = 2;
extern const INSTALLER_IMAGE  gInstallerImages[kInstallerImageCount];

// Options of ours per image beyond which the installer gives up rather than guess.
constexpr UINTN  kInstallerOursMax = 8;
// Variables one run changes at most: each image's option, DriverOrder, and every option of ours
// it deletes.
constexpr UINTN  kInstallerMaxChanges = 2 + kInstallerImageCount * kInstallerOursMax;

// What a run left changed: the variables that a failed run's undo could not put back as they
// were (their names valid until the next run). Count 0: every variable is as before the run.
struct INSTALLER_LEFT_CHANGED {
  UINTN           Count;
  const CHAR16    *Names[kInstallerMaxChanges];
};

// Writes or replaces the two options for the files on the volume whose device path is Volume,
// and puts them first in DriverOrder, keeping the other entries in their order. On any failed
// write it restores every variable it had changed, reads each back, and returns that write's
// status; *Left names those still not as they were.
EFI_STATUS
InstallDriverOptions (
  EFI_RUNTIME_SERVICES            *Runtime,
  const EFI_DEVICE_PATH_PROTOCOL  *Volume,
  INSTALLER_LEFT_CHANGED          *Left
  );

// Deletes every option of ours and takes it out of DriverOrder; all or nothing, as above.
EFI_STATUS
RemoveDriverOptions (
  EFI_RUNTIME_SERVICES    *Runtime,
  INSTALLER_LEFT_CHANGED  *Left
  );

// The closing console line of a failed run: its status, and whether the driver options are as
// they were or which variables stay changed.
VOID
PrintInstallerFailure (
  EFI_STATUS                    Status,
  const INSTALLER_LEFT_CHANGED  &Left
  );
