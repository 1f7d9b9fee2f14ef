/** @file
  Whether an application was started from a UEFI Shell, which installs its Shell Parameters
  protocol (the command line) on the handle of every image it starts. Started by the boot
  manager instead, an application has no Shell to return to, so ours restart or power off.
**/
#pragma once

#include <Uefi.h>

inline constexpr EFI_GUID  gEfiShellParametersProtocolGuid = { 0x752F3136, 0x4E16, 0x4FDC, { 0xA2, 0x2A, 0xE5, 0xF4, 0x68, 0x12, 0xF4, 0xCA } };

inline BOOLEAN
StartedFromShell (
  EFI_HANDLE         ImageHandle,
  EFI_BOOT_SERVICES  *BootServices
  )
{
  VOID  *Parameters;

  return !EFI_ERROR (BootServices->HandleProtocol (ImageHandle, &gEfiShellParametersProtocolGuid, &Parameters));
}
