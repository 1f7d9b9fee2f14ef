/** @file
  Files on the volume the self-test was started from.
**/
#pragma once

#include <Uefi.h>

// The whole file at Path (e.g. u"\\libcDLL.efi") in a pool buffer the caller frees with FreePool.
EFI_STATUS
ReadVolumeFile (
  EFI_HANDLE     ImageHandle,
  const CHAR16   *Path,
  VOID           **Data,
  UINTN          *Size
  );

// LoadImage of the file at Path, from a buffer, with ImageHandle as the parent.
EFI_STATUS
LoadVolumeImage (
  EFI_HANDLE    ImageHandle,
  const CHAR16  *Path,
  EFI_HANDLE    *LoadedHandle
  );
