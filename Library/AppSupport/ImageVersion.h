/** @file
  The image version a PE32+ image carries in its optional header (lld-link /version:), as our
  applications show it for the images they load. The version they were built as themselves is
  in the build's libcDLLVersion.h.
**/
#pragma once

#include <Uefi.h>

struct IMAGE_VERSION {
  UINT16    Major;
  UINT16    Minor;
};

// The image version in the PE32+ headers at the start of the Size bytes at Base (an image file,
// or an image as loaded: the firmware keeps its headers in front); FALSE if they are not there.
BOOLEAN
PeImageVersion (
  const VOID     *Base,
  UINTN          Size,
  IMAGE_VERSION  *Version
  );

// The same for the image loaded under Handle, through its Loaded Image protocol (gBS must be set).
BOOLEAN
LoadedImageVersion (
  EFI_HANDLE     Handle,
  IMAGE_VERSION  *Version
  );
