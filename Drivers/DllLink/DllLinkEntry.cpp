/** @file
  The provider's image entry, in two builds: DllLink.efi, the shipped one, installs the
  DLL_LINK_PROTOCOL interface and nothing else; DllLinkTest.efi (DLL_LINK_TEST_BUILD) also logs
  every call and installs its test protocol beside it. Either stays resident: it has no unload
  handler, since importers keep the interface's address. Only a failed start takes it out of
  service again (closing its ExitBootServices event), before the firmware unloads it.
**/
#include "DllLinkProvider.h"

static constexpr BOOLEAN  kTestBuild = DLL_LINK_TEST_BUILD;

extern "C" EFI_STATUS EFIAPI
ImageEntry (
  EFI_HANDLE        ImageHandle,
  EFI_SYSTEM_TABLE  *SystemTable
  )
{
  if constexpr (kTestBuild) {
    return DllLinkStart (ImageHandle, SystemTable, DllLinkLogCall, &gDllLinkTestProtocol);
  } else {
    return DllLinkStart (ImageHandle, SystemTable, NULL, NULL);
  }
}
