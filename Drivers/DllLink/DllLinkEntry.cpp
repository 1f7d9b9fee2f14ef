/** @file
  The provider's image entry: installs the provider record as DLL_LINK_PROTOCOL on a new handle.
  The driver stays resident; it has no unload handler, since registered images point into it.
**/
#include "DllLinkProvider.h"

extern "C" EFI_STATUS EFIAPI
ImageEntry (
  EFI_HANDLE        ImageHandle,
  EFI_SYSTEM_TABLE  *SystemTable
  )
{
  EFI_STATUS  Status;
  VOID        *Existing;
  EFI_HANDLE  Handle;

  // A second provider would split the registrations between two records.
  Status = SystemTable->BootServices->LocateProtocol (&gDllLinkProtocolGuid, NULL, &Existing);
  if (!EFI_ERROR (Status)) {
    return EFI_ALREADY_STARTED;
  }

  DllLinkInitialize (SystemTable->BootServices);
  Handle = NULL;
  return SystemTable->BootServices->InstallProtocolInterface (&Handle, &gDllLinkProtocolGuid, EFI_NATIVE_INTERFACE, &gDllLinkProvider);
}
