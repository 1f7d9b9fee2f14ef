/** @file
  Files on the volume an application was started from (gBS must be set).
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

// LoadImage of the file at Path, from a buffer and with the file's device path, with ImageHandle
// as the parent. An image the security policy refuses leaves no handle behind
// (EFI_ACCESS_DENIED or EFI_SECURITY_VIOLATION).
EFI_STATUS
LoadVolumeImage (
  EFI_HANDLE    ImageHandle,
  const CHAR16  *Path,
  EFI_HANDLE    *LoadedHandle
  );
