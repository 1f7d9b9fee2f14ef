/** @file
  The key enrollment application, Enroll.efi, and its revocation build, Revoke.efi
  (ENROLL_REVOKES). Started from a volume holding the signed updates Scripts/keys.sh makes in
  \EFI\libcDLL\keys\:

  Enroll.efi, on firmware in setup mode (no PK enrolled), reads and checks db.auth, KEK.auth and
  PK.auth, then writes db, KEK and PK in that order with time-based authenticated writes; the
  write of PK ends setup mode, and from the next boot on the firmware enforces Secure Boot with
  these keys. It writes nothing unless all three files are sound and the firmware is in setup
  mode, and stops at the first write the firmware refuses.

  Revoke.efi appends dbx.auth (signed with the KEK) to dbx: the images and certificates it
  names are refused from then on.

  Each step is printed with its status. Started by the boot manager, both restart the machine
  after a short pause; from a UEFI Shell they return to it.
**/
#include "Enroll.h"
#include <Console.h>
#include <FirmwareTables.h>
#include <libcDLLVersion.h>
#include <Restart.h>
#include <Shell.h>
#include <Volume.h>

static constexpr BOOLEAN  kRevokes = ENROLL_REVOKES;

namespace {
struct LOADED_UPDATE {
  VOID          *Data;
  UINTN         Size;
  KEY_UPDATE    Update;
};
} // namespace

// A one-byte global variable (SetupMode, SecureBoot), or -1 when it cannot be read.
static INTN
ReadFlag (
  const CHAR16  *Name
  )
{
  UINT8   Value = 0;
  UINTN   Size  = sizeof (Value);
  UINT32  Attributes;

  if (EFI_ERROR (gRT->GetVariable (Name, &gEfiGlobalVariableGuid, &Attributes, &Size, &Value)) || (Size != 1)) {
    return -1;
  }

  return Value;
}

// Reads and checks the variable's signed update from the volume, and says what it holds.
static EFI_STATUS
LoadUpdate (
  const KEY_VARIABLE  &Variable,
  LOADED_UPDATE       *Loaded
  )
{
  EFI_STATUS   Status;
  const CHAR8  *Problem;
  KEY_UPDATE   &Update = Loaded->Update;

  Status = ReadVolumeFile (gImageHandle, Variable.Path, &Loaded->Data, &Loaded->Size);
  if (EFI_ERROR (Status)) {
    ConsolePrint ("  \\EFI\\libcDLL\\keys\\%s.auth: not readable: %s\n", Variable.Label, StatusText (Status));
    Loaded->Data = NULL;
    return Status;
  }

  Problem = ParseKeyUpdate ((const UINT8 *)Loaded->Data, Loaded->Size, &Update);
  if (Problem != NULL) {
    ConsolePrint ("  \\EFI\\libcDLL\\keys\\%s.auth (%lu bytes): %s\n", Variable.Label, Loaded->Size, Problem);
    return EFI_INVALID_PARAMETER;
  }

  ConsolePrint ("  \\EFI\\libcDLL\\keys\\%s.auth: %lu bytes, ", Variable.Label, Loaded->Size);
  if (Update.TimeStamp.Year == 0) {
    ConsolePrint ("no time stamp (an append)");
  } else {
    ConsolePrint (
      "time stamp %04u-%02u-%02u %02u:%02u:%02u", Update.TimeStamp.Year, Update.TimeStamp.Month,
      Update.TimeStamp.Day, Update.TimeStamp.Hour, Update.TimeStamp.Minute, Update.TimeStamp.Second
      );
  }

  ConsolePrint (
    "; %lu list(s): %lu certificate(s), %lu image hash(es)%s\n",
    Update.ListCount, Update.X509Count, Update.Sha256Count, Update.OtherCount > 0 ? ", and others" : ""
    );

  // Sound, but not what the variable needs: refused before anything is written.
  Problem = CheckKeyContent (Variable, Update);
  if (Problem != NULL) {
    ConsolePrint ("  \\EFI\\libcDLL\\keys\\%s.auth refused: %s\n", Variable.Label, Problem);
    return EFI_INVALID_PARAMETER;
  }

  return EFI_SUCCESS;
}

static EFI_STATUS
Write (
  const KEY_VARIABLE   &Variable,
  const LOADED_UPDATE  &Loaded
  )
{
  EFI_STATUS  Status;

  Status = gRT->SetVariable (Variable.Name, Variable.Guid, Variable.Attributes, Loaded.Size, Loaded.Data);
  ConsolePrint ("  %s %s: %s\n", (Variable.Attributes & EFI_VARIABLE_APPEND_WRITE) != 0 ? "appending to" : "writing", Variable.Label, StatusText (Status));
  if ((Status == EFI_SECURITY_VIOLATION) || (Status == EFI_WRITE_PROTECTED)) {
    ConsolePrint ("  (the firmware did not accept the signature or the time stamp: is the update signed by the right key, and newer than the one enrolled?)\n");
  }

  return Status;
}

static EFI_STATUS
Enroll (
  VOID
  )
{
  static LOADED_UPDATE  Loaded[kEnrollCount];
  EFI_STATUS            Status = EFI_SUCCESS;
  UINTN                 Written;

  if (ReadFlag (u"SetupMode") != 1) {
    ConsolePrint ("  the firmware is not in setup mode: a platform key (PK) is enrolled already.\n");
    ConsolePrint ("  Clear the Secure Boot keys in the firmware setup (\"reset to setup mode\"), then run this again.\n");
    return EFI_WRITE_PROTECTED;
  }

  // Every file is read and checked, so that one run names each that is wrong.
  for (UINTN Index = 0; Index < kEnrollCount; Index++) {
    EFI_STATUS  LoadStatus = LoadUpdate (gEnrollVariables[Index], &Loaded[Index]);

    if (!EFI_ERROR (Status)) {
      Status = LoadStatus;
    }
  }

  if (EFI_ERROR (Status)) {
    ConsolePrint ("  nothing written: the firmware is still in setup mode\n");
    return Status;
  }

  for (Written = 0; Written < kEnrollCount; Written++) {
    Status = Write (gEnrollVariables[Written], Loaded[Written]);
    if (EFI_ERROR (Status)) {
      break;
    }
  }

  if (EFI_ERROR (Status)) {
    ConsolePrint ("  written before the failure:%s", Written == 0 ? " none" : "");
    for (UINTN Index = 0; Index < Written; Index++) {
      ConsolePrint (" %s", gEnrollVariables[Index].Label);
    }

    ConsolePrint ("; the firmware is still in setup mode, so a second run replaces them\n");
    return Status;
  }

  // Writing PK must end setup mode; a firmware that stays in it would not enforce the keys.
  if (ReadFlag (u"SetupMode") != 0) {
    ConsolePrint ("  the firmware accepted PK but is still in setup mode (SetupMode %ld)\n", ReadFlag (u"SetupMode"));
    return EFI_ABORTED;
  }

  ConsolePrint ("  SetupMode is now 0: Secure Boot is enforced with these keys from the next boot\n");
  return EFI_SUCCESS;
}

static EFI_STATUS
Revoke (
  VOID
  )
{
  static LOADED_UPDATE  Loaded;
  EFI_STATUS            Status;

  Status = LoadUpdate (gRevokeVariable, &Loaded);
  if (EFI_ERROR (Status)) {
    ConsolePrint ("  nothing written\n");
    return Status;
  }

  return Write (gRevokeVariable, Loaded);
}

extern "C" EFI_STATUS EFIAPI
ImageEntry (
  EFI_HANDLE        ImageHandle,
  EFI_SYSTEM_TABLE  *SystemTable
  )
{
  EFI_STATUS   Status;
  const CHAR8  *What = kRevokes ? "revocation" : "enrollment";

  CaptureFirmwareTables (ImageHandle, SystemTable);
  ConsoleInitialize (SystemTable);
  if (kRevokes) {
    ConsolePrint ("\nlibcDLL key revocation %s: appending \\EFI\\libcDLL\\keys\\dbx.auth to dbx\n", kLibcDLLVersion);
  } else {
    ConsolePrint ("\nlibcDLL key enrollment %s: db, KEK, then PK from \\EFI\\libcDLL\\keys\\\n", kLibcDLLVersion);
  }

  ConsolePrint ("  SetupMode %ld, SecureBoot %ld\n", ReadFlag (u"SetupMode"), ReadFlag (u"SecureBoot"));
  Status = kRevokes ? Revoke () : Enroll ();
  if (EFI_ERROR (Status)) {
    ConsolePrint ("libcDLL %s: FAILED (%s)\n", What, StatusText (Status));
  } else {
    ConsolePrint ("libcDLL %s: done\n", What);
  }

  if (StartedFromShell (ImageHandle, gBS)) {
    return Status;
  }

  RestartAfterPause (3);
  return Status;
}
