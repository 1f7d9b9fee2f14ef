/** @file
  Secure Boot as this boot has it: the SecureBoot variable, and images signed with another key,
  or not signed, refused.
**/
#include "SelfTest.h"
#include <GlobalVariable.h>
#include <Volume.h>

// Needs gExpect filled in beforehand, as ImageEntry does through ReadExpectations. The variable's
// state is printed on every boot, but checked only when the runner asked for it.
VOID
CheckSecureBoot (
  VOID
  )
{
  EFI_STATUS  Status;
  UINT8       Value = 0;
  UINTN       Size  = sizeof (Value);
  UINT32      Attributes;

  CheckGroup ("secure boot");
  Status = gRT->GetVariable (u"SecureBoot", &gEfiGlobalVariableGuid, &Attributes, &Size, &Value);
  if (EFI_ERROR (Status)) {
    ConsolePrint ("SecureBoot: not readable (%s)\n", StatusText (Status));
  } else {
    ConsolePrint ("SecureBoot: %u\n", Value);
  }

  // An unreadable variable fails the status check, and its value is then not compared.
  if (gExpect.SecureBoot && CheckStatus (Status, EFI_SUCCESS, "GetVariable (SecureBoot)")) {
    CheckEqual (Value, 1, "SecureBoot");
  }

  if (gExpect.OtherKeysRefused) {
    static constexpr struct {
      const CHAR16    *Path;
      const CHAR8     *What;
    } kOthers[] = {
      { u"\\TestKey.efi", "libcDLL.efi signed with a key not in db" },
      { u"\\Unsigned.efi", "libcDLL.efi unsigned" },
    };

    for (const auto &Other : kOthers) {
      EFI_HANDLE  Handle;

      // The images are only loaded, never started, since the refusal is expected from LoadImage
      // itself.
      Status = LoadVolumeImage (gImageHandle, Other.Path, &Handle);
      ConsolePrint ("LoadImage (%s): %s\n", Other.What, StatusText (Status));
      Check ((Status == EFI_ACCESS_DENIED) || (Status == EFI_SECURITY_VIOLATION), "LoadImage did not refuse %s", Other.What);
      // An image accepted against expectation is unloaded again, so that no extra copy stays in
      // memory during the later checks.
      if (!EFI_ERROR (Status)) {
        gBS->UnloadImage (Handle);
      }
    }
  }
}
