/** @file
  The drivers as the firmware loads them from Driver#### options: whether they were there at
  the start (installed mode), the options themselves, and a revoked driver left out.
**/
#include "SelfTest.h"
#include <LoadOption.h>
#include <Volume.h>

// Whether the provider and the driver were there before this image started.
BOOLEAN
DriversAtStart (
  VOID
  )
{
  DLL_LINK_PROTOCOL  *Link;

  if (EFI_ERROR (gBS->LocateProtocol (&gDllLinkProtocolGuid, NULL, (VOID **)&Link))) {
    ConsolePrint ("at start: no DLL_LINK_PROTOCOL; this test loads DllLinkTest.efi and libcDLL.efi itself\n");
    return FALSE;
  }

  if (!DriverRegistered (Link)) {
    ConsolePrint ("at start: DLL_LINK_PROTOCOL is present, but without libcDLL's table\n");
    return FALSE;
  }

  ConsolePrint ("at start: DLL_LINK_PROTOCOL and libcDLL's table are present: installed mode, no loading or lifecycle checks\n");
  if (EFI_ERROR (gBS->LocateProtocol (&gDllLinkTestProtocolGuid, NULL, (VOID **)&gLinkTest))) {
    gLinkTest = NULL;
    ConsolePrint ("at start: the provider has no test protocol (the shipped build): the checks of the calls made to it are skipped\n");
  }

  return TRUE;
}

//
// The boot manager's driver options: Expected (0 or 1) active options per image, in
// DriverOrder, the provider's before the driver's.
//
VOID
CheckDriverOptions (
  UINTN  Expected
  )
{
  static UINT16            Numbers[kDriverOptionMaxCount];
  static UINT16            Order[kDriverOptionMaxCount];
  static UINT8             Data[kLoadOptionMaxSize];
  static constexpr const CHAR16  *Files[] = { u"DllLink.efi", u"libcDLL.efi" };
  UINTN                    Found[2]    = { 0, 0 };
  INTN                     Position[2] = { -1, -1 };
  UINTN                    Count;
  UINTN                    OrderCount = 0;
  UINTN                    Size;
  UINT32                   Attributes;

  CheckGroup ("driver options");
  if (!CheckStatus (ListDriverOptions (gRT, Numbers, kDriverOptionMaxCount, &Count), EFI_SUCCESS, "listing the Driver#### variables")) {
    return;
  }

  if (!EFI_ERROR (ReadGlobalVariable (gRT, u"DriverOrder", Order, sizeof (Order), &Size, &Attributes))) {
    OrderCount = Size / sizeof (UINT16);
  }

  for (UINTN Index = 0; Index < Count; Index++) {
    LOAD_OPTION  Option;

    if (EFI_ERROR (ReadGlobalVariable (gRT, DriverOptionName (Numbers[Index]).Text, Data, sizeof (Data), &Size, &Attributes)) ||
        !ParseLoadOption (Data, Size, &Option))
    {
      continue;
    }

    for (UINTN Image = 0; Image < 2; Image++) {
      if (!LoadOptionFileIs (Option, Files[Image])) {
        continue;
      }

      ConsolePrint ("Driver%04x loads %s\n", Numbers[Index], Image == 0 ? "DllLink.efi" : "libcDLL.efi");
      Found[Image]++;
      Check ((Option.Attributes & LOAD_OPTION_ACTIVE) != 0, "Driver%04x is not active", Numbers[Index]);
      for (UINTN Entry = 0; Entry < OrderCount; Entry++) {
        Position[Image] = (Order[Entry] == Numbers[Index]) ? (INTN)Entry : Position[Image];
      }

      Check (Position[Image] >= 0, "Driver%04x is not in DriverOrder", Numbers[Index]);
    }
  }

  CheckEqual (Found[0], Expected, "driver options that load DllLink.efi");
  CheckEqual (Found[1], Expected, "driver options that load libcDLL.efi");
  if (Expected > 0) {
    Check (Position[0] < Position[1], "DriverOrder does not put the provider before the driver");
  }
}

//
// libcDLL.efi revoked after it was installed: the firmware skipped its driver option at this
// boot, the provider's ran, and nothing of the driver is left but the option.
//
VOID
CheckRevoked (
  VOID
  )
{
  DLL_LINK_PROTOCOL  *Link;
  EFI_HANDLE         Handle;

  CheckGroup ("revocation");
  if (CheckStatus (gBS->LocateProtocol (&gDllLinkProtocolGuid, NULL, (VOID **)&Link), EFI_SUCCESS, "LocateProtocol (DLL_LINK_PROTOCOL) from the provider's driver option")) {
    if (Check (!DriverRegistered (Link), "libcDLL's table is registered, though libcDLL.efi is in dbx")) {
      ConsolePrint ("libcDLL's table is missing: the firmware did not start the revoked libcDLL.efi\n");
    }
  }

  CheckDriverOptions (1);
  CheckGroup ("revocation");
  LoadChecked (kDriverPath, &Handle);
  CheckImportFails ();
}
