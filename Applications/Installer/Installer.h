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

// Writes or replaces the two options for the files on the volume whose device path is Volume,
// and puts them first in DriverOrder, keeping the other entries in their order. On any failed
// write it restores every variable it had changed and returns that write's status.
EFI_STATUS
InstallDriverOptions (
  EFI_RUNTIME_SERVICES            *Runtime,
  const EFI_DEVICE_PATH_PROTOCOL  *Volume
  );

// Deletes every option of ours and takes it out of DriverOrder; all or nothing, as above.
EFI_STATUS
RemoveDriverOptions (
  EFI_RUNTIME_SERVICES  *Runtime
  );
