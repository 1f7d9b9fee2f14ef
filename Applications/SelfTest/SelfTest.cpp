/** @file
  The firmware self-test. Started as \EFI\BOOT\BOOTX64.EFI (BOOTAA64.EFI on AArch64) from a
  volume that also holds the provider's test build (DllLinkTest.efi, which logs the calls made
  to it), the driver (libcDLL.efi) and the host's clock (HOSTTIME.TXT), it takes the driver
  through its lifecycle against the provider, checking each call the driver makes through the
  test build's protocol, imports every name through the import library, checks the routines on
  the real firmware, prints one line per failed check and a closing "N passed, N failed", and
  powers the machine off. Of DLL_LINK_PROTOCOL itself it uses only the published interface, the
  four operations.

  Installed mode: when DLL_LINK_PROTOCOL is present at the start with libcDLL's table registered
  (the firmware loaded both drivers from Driver#### options), it says so, loads nothing itself,
  skips the lifecycle checks and checks every routine through the imports. The provider is then
  the shipped DllLink.efi, which has no test protocol: the checks of the calls made to it are
  skipped.

  An optional INJECT.TXT holding "hang" or "fault" makes the test hang, or call a routine after
  the driver is gone (which traps), so that the runner's verdicts on both can be shown.
  An optional EXPECT.TXT names, in words, what the runner arranged for this boot, and each word
  adds its checks:
    secure-boot       the SecureBoot variable reads 1
    installed         installed mode, the shipped provider (no test protocol), and exactly
                      one active driver option per image in DriverOrder, the provider's first
    not-installed     not installed mode, and no driver option loads either image
    refused-provider  LoadImage refuses DllLinkTest.efi (unsigned, say), and importing fails cleanly:
    refused-driver    the same for libcDLL.efi; an error status, no name resolved, nothing to
                      release
    other-keys-refused  LoadImage refuses \TestKey.efi and \Unsigned.efi (libcDLL.efi signed
                      with a key not in db, and not signed), while the rest runs as usual
    revoked           libcDLL.efi is in dbx, though installed: the firmware loaded the provider
                      from its driver option but not the driver (its table is missing), both
                      options are still there, LoadImage refuses \libcDLL.efi, and importing
                      fails cleanly as above
    sse2, sse4.2      the processor gets that variant of the memory and string routines
**/
#include "SelfTest.h"
#include <DllImport.h>
#include <DllLinkTestProtocol.h>
#include <ImageVersion.h>
#include <libcDLLVersion.h>
#include <LoadOption.h>
#if defined (__x86_64__)
#include <ProcessorVariant.h>
#endif
#include <Volume.h>
#include <string.h>

INT64  gHostTime = -1;

static constexpr const CHAR16  *kProviderPath       = u"\\DllLinkTest.efi";
static constexpr const CHAR16  *kDriverPath         = u"\\libcDLL.efi";
static constexpr const CHAR16  *kImporterPath       = u"\\Importer.efi";
static constexpr const CHAR16  *kImporterDriverPath = u"\\ImporterDriver.efi";

// What the runner arranged for this boot (EXPECT.TXT).
static struct {
  BOOLEAN         SecureBoot;
  BOOLEAN         Installed;
  BOOLEAN         NotInstalled;
  BOOLEAN         OtherKeysRefused;
  BOOLEAN         Revoked;
  const CHAR16    *Refused;     // kProviderPath, kDriverPath or NULL
#if defined (__x86_64__)
  BOOLEAN         VariantGiven;
  LIBC_VARIANT    Variant;
#endif
} mExpect;

static DLL_LINK_TEST_PROTOCOL  *mLinkTest;        // the test build's; NULL with the shipped provider
static EFI_HANDLE              mDriver;
static DLL_LINK_CALL           mDriverResolve;    // the driver's own import region, as it resolved it

// Imports are not resolved while these run, so they compare names themselves.
static BOOLEAN
SameName (
  const CHAR8  *Left,
  const CHAR8  *Right,
  UINTN        RightLength
  )
{
  UINTN  Index;

  for (Index = 0; Index < RightLength && Left[Index] == Right[Index]; Index++) {
  }

  return Index == RightLength && Left[Index] == '\0';
}

static const DLL_IMPORT_ENTRY *
FindImport (
  const CHAR8  *Name,
  UINTN        Length
  )
{
  UINTN                   Count;
  const DLL_IMPORT_ENTRY  *Rows = DllImportRows (&Count);

  for (UINTN Index = 0; Index < Count; Index++) {
    if (SameName (Rows[Index].Name, Name, Length)) {
      return &Rows[Index];
    }
  }

  return NULL;
}

// A small text file from the volume, NUL-terminated, without trailing white space.
static BOOLEAN
ReadText (
  const CHAR16  *Path,
  CHAR8         *Text,
  UINTN         Capacity
  )
{
  VOID   *Data;
  UINTN  Size;

  if (EFI_ERROR (ReadVolumeFile (gImageHandle, Path, &Data, &Size))) {
    return FALSE;
  }

  Size = (Size < Capacity) ? Size : Capacity - 1;
  for (UINTN Index = 0; Index < Size; Index++) {
    Text[Index] = ((CHAR8 *)Data)[Index];
  }

  for ( ; Size > 0 && (UINT8)Text[Size - 1] <= ' '; Size--) {
  }

  Text[Size] = '\0';
  gBS->FreePool (Data);
  return TRUE;
}

static INT64
ReadHostTime (
  VOID
  )
{
  CHAR8  Text[32];
  INT64  Seconds = 0;

  if (!ReadText (u"\\HOSTTIME.TXT", Text, sizeof (Text)) || (Text[0] == '\0')) {
    return -1;
  }

  for (const CHAR8 *Digit = Text; *Digit != '\0'; Digit++) {
    if ((*Digit < '0') || (*Digit > '9')) {
      return -1;
    }

    Seconds = Seconds * 10 + (*Digit - '0');
  }

  return Seconds;
}

static EFI_STATUS
StartVolumeImage (
  const CHAR16  *Path,
  EFI_HANDLE    *Handle
  )
{
  EFI_STATUS  Status;

  Status = LoadVolumeImage (gImageHandle, Path, Handle);
  if (EFI_ERROR (Status)) {
    return Status;
  }

  return gBS->StartImage (*Handle, NULL, NULL);
}

static const CHAR8 *
OperationName (
  DLL_LINK_OPERATION  Operation
  )
{
  static constexpr const CHAR8  *Names[] = { "RegisterExports", "UnregisterExports", "ResolveImports", "ReleaseImports" };

  return (Operation < sizeof (Names) / sizeof (Names[0])) ? Names[Operation] : "an unknown operation";
}

// The Back-th most recent call the provider logged is Operation by Handle on the region, with Status.
static VOID
CheckCall (
  UINTN               Back,
  DLL_LINK_OPERATION  Operation,
  EFI_HANDLE          Handle,
  const VOID          *RegionStart,
  const VOID          *RegionEnd,
  EFI_STATUS          Status
  )
{
  DLL_LINK_CALL  Call;

  if (!Check (!EFI_ERROR (mLinkTest->RecentCall (Back, &Call)), "the provider logged no call for %s", OperationName (Operation))) {
    return;
  }

  Check (
    Call.Operation == Operation && Call.ImageHandle == Handle && Call.Status == Status &&
    Call.RegionStart == RegionStart && Call.RegionEnd == RegionEnd,
    "expected %s by image %p on [%p, %p) with status %lx; the provider logged %s by image %p on [%p, %p) with status %lx",
    OperationName (Operation), Handle, RegionStart, RegionEnd, Status,
    OperationName (Call.Operation), Call.ImageHandle, Call.RegionStart, Call.RegionEnd, Call.Status
    );
}

// The registration of libcDLL's table, as the test build reports it; FALSE when there is none.
static BOOLEAN
FindDriverTable (
  DLL_LINK_TEST_EXPORTER  *Exporter
  )
{
  return !EFI_ERROR (mLinkTest->FindExporter (&gLibcDLLLibraryGuid, Exporter));
}

// Just past the last row of a registered table.
static const VOID *
TableEnd (
  const DLL_LINK_TEST_EXPORTER  &Exporter
  )
{
  return (const DLL_EXPORT_ENTRY *)(Exporter.Table + 1) + Exporter.RowCount;
}

static const CHAR8 *
Label (
  const CHAR16  *Path
  )
{
  return (Path == kProviderPath) ? "DllLinkTest.efi" : "libcDLL.efi";
}

//
// The image loaded from Path knows where it came from, as the firmware (and Secure Boot's policy
// by origin) saw it: its Loaded Image names the self-test's own volume and the file.
//
static VOID
CheckOrigin (
  EFI_HANDLE    Handle,
  const CHAR16  *Path
  )
{
  EFI_LOADED_IMAGE_PROTOCOL  *Image;
  EFI_LOADED_IMAGE_PROTOCOL  *Self;

  if (EFI_ERROR (gBS->HandleProtocol (Handle, &gEfiLoadedImageProtocolGuid, (VOID **)&Image)) ||
      EFI_ERROR (gBS->HandleProtocol (gImageHandle, &gEfiLoadedImageProtocolGuid, (VOID **)&Self)))
  {
    Check (FALSE, "%s: no Loaded Image protocol", Label (Path));
    return;
  }

  Check (
    Image->DeviceHandle == Self->DeviceHandle && Image->FilePath != NULL && DevicePathFileIs (Image->FilePath, Path + 1),
    "%s was loaded from no file: device %p (the volume is %p), file path %p",
    Label (Path), Image->DeviceHandle, Self->DeviceHandle, Image->FilePath
    );
}

// LoadImage of the provider or the driver; when the runner expects that image refused, checks
// the refusal instead, and the image is not there to start (FALSE).
static BOOLEAN
LoadChecked (
  const CHAR16  *Path,
  EFI_HANDLE    *Handle
  )
{
  EFI_STATUS  Status = LoadVolumeImage (gImageHandle, Path, Handle);

  if (mExpect.Refused != Path) {
    if (!Check (!EFI_ERROR (Status), "LoadImage (%s): %s", Label (Path), StatusText (Status))) {
      return FALSE;
    }

    CheckOrigin (*Handle, Path);
    return TRUE;
  }

  ConsolePrint ("LoadImage (%s): %s\n", Label (Path), StatusText (Status));
  Check ((Status == EFI_ACCESS_DENIED) || (Status == EFI_SECURITY_VIOLATION), "LoadImage (%s) did not refuse it", Label (Path));
  if (!EFI_ERROR (Status)) {
    gBS->UnloadImage (*Handle);
  }

  return FALSE;
}

// With the provider or the driver refused, an importer fails whole: an error, no slot filled
// (every thunk traps), and no region left with the provider.
static VOID
CheckImportFails (
  VOID
  )
{
  EFI_STATUS  Status;
  UINTN       Count;

  CheckGroup ("secure boot");
  Status = DllImportConstructor (gImageHandle, gST);
  DllImportRows (&Count);
  ConsolePrint ("DllImportConstructor with %s refused: %s, %lu of %lu names resolved\n", Label (mExpect.Refused), StatusText (Status), DllImportResolvedCount (), Count);
  Check (EFI_ERROR (Status), "DllImportConstructor succeeded with %s refused", Label (mExpect.Refused));
  CheckEqual (DllImportResolvedCount (), 0, "names resolved with an image refused");
  CheckStatus (DllImportDestructor (gImageHandle), EFI_NOT_STARTED, "DllImportDestructor after the failed DllImportConstructor");
}

//
// No provider yet: the driver's start fails with the lookup's status, and so does an import.
//
static BOOLEAN
CheckWithoutProvider (
  VOID
  )
{
  VOID        *Link;
  EFI_HANDLE  Handle;

  CheckGroup ("lifecycle");
  if (!CheckStatus (gBS->LocateProtocol (&gDllLinkProtocolGuid, NULL, &Link), EFI_NOT_FOUND, "LocateProtocol (DLL_LINK_PROTOCOL) before DllLinkTest.efi is started")) {
    return FALSE;
  }

  if (LoadChecked (kDriverPath, &Handle)) {
    CheckStatus (gBS->StartImage (Handle, NULL, NULL), EFI_NOT_FOUND, "StartImage (libcDLL.efi) without a provider");
  }

  CheckStatus (DllImportConstructor (gImageHandle, gST), EFI_NOT_FOUND, "DllImportConstructor without a provider");
  CheckEqual (DllImportResolvedCount (), 0, "names resolved without a provider");
  CheckStatus (DllImportDestructor (gImageHandle), EFI_NOT_STARTED, "DllImportDestructor without a provider");
  return TRUE;
}

//
// The provider installed: nothing was registered by the failed start, and without the library
// every name is unknown: EFI_NOT_FOUND, and the import library releases the region again.
//
static BOOLEAN
StartProvider (
  VOID
  )
{
  EFI_HANDLE              Handle;
  UINTN                   Count;
  const DLL_IMPORT_ENTRY  *Rows = DllImportRows (&Count);
  VOID                    *Link;
  DLL_LINK_TEST_EXPORTER  Exporter;

  if (!LoadChecked (kProviderPath, &Handle)) {
    if (mExpect.Refused == kProviderPath) {
      CheckImportFails ();
    }

    return FALSE;
  }

  if (!CheckStatus (gBS->StartImage (Handle, NULL, NULL), EFI_SUCCESS, "starting DllLinkTest.efi") ||
      !CheckStatus (gBS->LocateProtocol (&gDllLinkProtocolGuid, NULL, &Link), EFI_SUCCESS, "LocateProtocol (DLL_LINK_PROTOCOL)") ||
      !CheckStatus (gBS->LocateProtocol (&gDllLinkTestProtocolGuid, NULL, (VOID **)&mLinkTest), EFI_SUCCESS, "LocateProtocol (the test build's protocol)"))
  {
    return FALSE;
  }

  CheckEqual (mLinkTest->CallCount (), 0, "calls made to the provider before it was started");
  Check (!FindDriverTable (&Exporter), "libcDLL is registered after its failed start");

  CheckStatus (DllImportConstructor (gImageHandle, gST), EFI_NOT_FOUND, "DllImportConstructor before libcDLL is started");
  CheckEqual (DllImportResolvedCount (), 0, "names resolved before libcDLL is started");
  CheckCall (1, DllLinkResolveImports, gImageHandle, Rows, Rows + Count, EFI_NOT_FOUND);
  CheckCall (0, DllLinkReleaseImports, gImageHandle, Rows, Rows + Count, EFI_SUCCESS);
  CheckStatus (DllImportDestructor (gImageHandle), EFI_NOT_STARTED, "DllImportDestructor after the failed DllImportConstructor");
  return TRUE;
}

//
// The driver's start: it resolves its empty import region, then registers its table; a second
// instance is refused and releases its imports, and the first stays registered.
//
static BOOLEAN
StartDriver (
  VOID
  )
{
  DLL_LINK_TEST_EXPORTER  Exporter;
  DLL_LINK_TEST_EXPORTER  Again;
  EFI_HANDLE              Second;
  UINTN                   Before;
  UINTN                   ImportCount;

  if (!LoadChecked (kDriverPath, &mDriver)) {
    if (mExpect.Refused == kDriverPath) {
      CheckImportFails ();
    }

    return FALSE;
  }

  Before = mLinkTest->CallCount ();
  if (!CheckStatus (gBS->StartImage (mDriver, NULL, NULL), EFI_SUCCESS, "starting libcDLL.efi")) {
    return FALSE;
  }

  if (!Check (FindDriverTable (&Exporter) && Exporter.ImageHandle == mDriver, "libcDLL's table is not registered under its image handle") ||
      !CheckEqual (mLinkTest->CallCount () - Before, 2, "calls libcDLL made at entry") ||
      !Check (!EFI_ERROR (mLinkTest->RecentCall (1, &mDriverResolve)), "the provider logged no call of libcDLL's entry"))
  {
    return FALSE;
  }

  CheckCall (1, DllLinkResolveImports, mDriver, mDriverResolve.RegionStart, mDriverResolve.RegionStart, EFI_SUCCESS);
  CheckCall (0, DllLinkRegisterExports, mDriver, Exporter.Table, TableEnd (Exporter), EFI_SUCCESS);
  // The import library's rows are the importers' own list of the names, kept apart from the
  // driver's sources so that a change to the table shows here.
  DllImportRows (&ImportCount);
  CheckEqual (Exporter.RowCount, ImportCount, "rows in libcDLL's export table");
  CheckEqual (Exporter.Table->TableSize, 16 + 16 * ImportCount, "libcDLL's TableSize");

  Before = mLinkTest->CallCount ();
  CheckStatus (StartVolumeImage (kDriverPath, &Second), EFI_ALREADY_STARTED, "starting a second libcDLL.efi");
  if (CheckEqual (mLinkTest->CallCount () - Before, 3, "calls the refused second libcDLL made")) {
    DLL_LINK_CALL  Imports;
    DLL_LINK_CALL  Table;

    mLinkTest->RecentCall (2, &Imports);
    mLinkTest->RecentCall (1, &Table);
    CheckCall (2, DllLinkResolveImports, Second, Imports.RegionStart, Imports.RegionStart, EFI_SUCCESS);
    CheckCall (1, DllLinkRegisterExports, Second, Table.RegionStart, (const UINT8 *)Table.RegionStart + Exporter.Table->TableSize, EFI_ALREADY_STARTED);
    CheckCall (0, DllLinkReleaseImports, Second, Imports.RegionStart, Imports.RegionStart, EFI_SUCCESS);
  }

  Check (FindDriverTable (&Again) && Again.ImageHandle == mDriver && Again.Table == Exporter.Table, "the first libcDLL lost its registration");
  return TRUE;
}

// The driver this test loaded carries this build's version in its PE header, where the
// installer and the demo read it from the image as loaded.
static VOID
CheckDriverVersion (
  VOID
  )
{
  IMAGE_VERSION  Version;

  CheckGroup ("version");
  if (Check (LoadedImageVersion (mDriver, &Version), "no PE image version in libcDLL.efi as loaded")) {
    ConsolePrint ("libcDLL.efi: image version %u.%u; this self-test: %s\n", Version.Major, Version.Minor, kLibcDLLVersion);
    Check (
      Version.Major == kLibcDLLVersionMajor && Version.Minor == kLibcDLLVersionMinor,
      "libcDLL.efi has image version %u.%u, not %u.%u",
      Version.Major, Version.Minor, kLibcDLLVersionMajor, kLibcDLLVersionMinor
      );
  }
}

static VOID
ImportAll (
  VOID
  )
{
  UINTN                   Count;
  const DLL_IMPORT_ENTRY  *Rows = DllImportRows (&Count);

  CheckGroup ("imports");
  CheckStatus (DllImportConstructor (gImageHandle, gST), EFI_SUCCESS, "DllImportConstructor with libcDLL started");
  for (UINTN Index = 0; Index < Count; Index++) {
    Check (*Rows[Index].Slot != NULL, "%s is not exported by libcDLL", Rows[Index].Name);
  }
}

// The importer at Path (Importer.efi or ImporterDriver.efi) started with the given load
// options; its exit status.
static EFI_STATUS
RunImporter (
  const CHAR16  *Path,
  const CHAR16  *Options,
  EFI_HANDLE    *Handle
  )
{
  EFI_STATUS                 Status;
  EFI_LOADED_IMAGE_PROTOCOL  *Image;

  Status = LoadVolumeImage (gImageHandle, Path, Handle);
  if (EFI_ERROR (Status)) {
    return Status;
  }

  Status = gBS->HandleProtocol (*Handle, &gEfiLoadedImageProtocolGuid, (VOID **)&Image);
  if (EFI_ERROR (Status)) {
    gBS->UnloadImage (*Handle);
    return Status;
  }

  UINTN  Length = 0;

  while (Options[Length] != u'\0') {
    Length++;
  }

  Image->LoadOptions     = (VOID *)Options;
  Image->LoadOptionsSize = (UINT32)((Length + 1) * sizeof (CHAR16));
  return gBS->StartImage (*Handle, NULL, NULL);
}

// The provider's last call was Operation by Handle, with Status; not checked without the test build.
static VOID
CheckLastCallBy (
  DLL_LINK_OPERATION  Operation,
  EFI_HANDLE          Handle,
  EFI_STATUS          Status,
  const CHAR8         *What
  )
{
  DLL_LINK_CALL  Last;

  if (mLinkTest == NULL) {
    return;
  }

  if (!Check (!EFI_ERROR (mLinkTest->RecentCall (0, &Last)), "%s: the provider logged no call", What)) {
    return;
  }

  Check (
    Last.Operation == Operation && Last.ImageHandle == Handle && Last.Status == Status,
    "%s (last call: %s by %p, status %lx)",
    What, OperationName (Last.Operation), Last.ImageHandle, Last.Status
    );
}

// The provider's last call was ReleaseImports by Handle, with success.
static VOID
CheckReleasedBy (
  EFI_HANDLE   Handle,
  const CHAR8  *What
  )
{
  CheckLastCallBy (DllLinkReleaseImports, Handle, EFI_SUCCESS, What);
}

//
// Importers that return without releasing their names: the firmware unloads them, often
// handing the next one the same handle. Each is served all the same, the provider keeps no
// registration of those gone (the test build reports what it keeps), and a normal importer
// after them resolves every name.
//
static VOID
CheckImportersThatLeave (
  VOID
  )
{
  UINTN       Served = 0;
  EFI_HANDLE  Handle;

  CheckGroup ("lifecycle");
  for (UINTN Run = 0; Run < 20; Run++) {
    EFI_STATUS  Status = RunImporter (kImporterPath, u"leave", &Handle);

    Served += Status == EFI_SUCCESS;
    if (Status != EFI_SUCCESS) {
      Check (FALSE, "importer %lu of 20 that leave without releasing: status %lx", Run + 1, Status);
    }
  }

  CheckEqual (Served, 20, "importers served of 20 that left without releasing");
  CheckStatus (RunImporter (kImporterPath, u"", &Handle), EFI_SUCCESS, "an importer through DllImportRunImage after them");
  CheckReleasedBy (Handle, "the importer through DllImportRunImage did not release its names");
  if (mLinkTest != NULL) {
    CheckEqual (mLinkTest->ImporterCount (), 1, "import regions registered (only the self-test's own is left)");
  }

  //
  // A driver through DllImportRunImage: resident, it keeps its names until its unload succeeds;
  // failing, it releases them as it returns.
  //
  if (CheckStatus (RunImporter (kImporterDriverPath, u"", &Handle), EFI_SUCCESS, "starting ImporterDriver.efi")) {
    CheckLastCallBy (DllLinkResolveImports, Handle, EFI_SUCCESS, "the resident importer's names were released as it returned");
    CheckStatus (gBS->UnloadImage (Handle), EFI_SUCCESS, "UnloadImage (ImporterDriver)");
    CheckReleasedBy (Handle, "the unloaded importer driver did not release its names");
  }

  CheckStatus (RunImporter (kImporterDriverPath, u"fail", &Handle), EFI_ABORTED, "ImporterDriver.efi made to fail");
  CheckReleasedBy (Handle, "the failed importer driver did not release its names");
}

//
// Unload: UnregisterExports with the table, then ReleaseImports with the driver's empty import
// region, success; and the provider has cleared every slot it had filled from the table.
//
static VOID
CheckUnload (
  VOID
  )
{
  DLL_LINK_TEST_EXPORTER  Exporter;
  UINTN                   Before;

  CheckGroup ("lifecycle");
  if (!Check (FindDriverTable (&Exporter), "libcDLL's table is not registered before its unload")) {
    return;
  }

  Before = mLinkTest->CallCount ();
  CheckStatus (gBS->UnloadImage (mDriver), EFI_SUCCESS, "UnloadImage (libcDLL)");
  if (CheckEqual (mLinkTest->CallCount () - Before, 2, "calls libcDLL made at unload")) {
    CheckCall (1, DllLinkUnregisterExports, mDriver, Exporter.Table, TableEnd (Exporter), EFI_SUCCESS);
    CheckCall (0, DllLinkReleaseImports, mDriver, mDriverResolve.RegionStart, mDriverResolve.RegionEnd, EFI_SUCCESS);
  }

  Check (!FindDriverTable (&Exporter), "libcDLL is still registered after its unload");
  CheckEqual (DllImportResolvedCount (), 0, "names still resolved after libcDLL was unloaded");
}

namespace {
struct CHECK_GROUP {
  const CHAR8    *Name;
  const CHAR8    *Needs;    // the imported names its checks call
  VOID (*Run)(VOID);
};
} // namespace

static constexpr CHECK_GROUP  kGroups[] = {
  { "errno and stubs", "__errno_location abort stat fclose fopen fread fwrite getenv secure_getenv getuid geteuid getgid getegid getpid printf sscanf strerror strtol strtoul", CheckStubs },
  { "heap", "malloc realloc free __errno_location", CheckHeap },
  { "strings", "memset memcmp strcmp strchr strrchr strspn strcspn strncasecmp", CheckStrings },
  { "classes", "isalnum isdigit isspace isupper isxdigit tolower", CheckClasses },
  { "time", "time gettimeofday gmtime free", CheckTime },
  { "inet_pton", "inet_pton __errno_location", CheckInet },
  { "qsort", "qsort malloc free", CheckSort },
  { "setjmp", "", CheckJumps },
  { "math", "", CheckMath },
  { "stack probes", "", CheckStackProbes },
};

// Runs the group when all it needs is resolved; otherwise one failure naming what is missing.
static VOID
RunGroup (
  const CHECK_GROUP  &Group
  )
{
  BOOLEAN  Complete = TRUE;

  CheckGroup (Group.Name);
  for (const CHAR8 *Name = Group.Needs; *Name != '\0'; ) {
    UINTN                   Length = 0;
    const DLL_IMPORT_ENTRY  *Row;

    for ( ; Name[Length] != ' ' && Name[Length] != '\0'; Length++) {
    }

    Row = FindImport (Name, Length);
    if ((Row == NULL) || (*Row->Slot == NULL)) {
      if (Complete) {
        ConsolePrint ("FAIL %s: not run, missing from libcDLL's exports:", Group.Name);
        gChecksFailed++;
        Complete = FALSE;
      }

      ConsolePrint (" %s", Row == NULL ? "(a name the import library lacks)" : Row->Name);
    }

    Name += (Name[Length] == ' ') ? Length + 1 : Length;
  }

  if (!Complete) {
    ConsolePrint ("\n");
    return;
  }

  Group.Run ();
}

// The words of EXPECT.TXT (see the top of this file).
static VOID
ReadExpectations (
  VOID
  )
{
  CHAR8  Text[128];

  if (!ReadText (u"\\EXPECT.TXT", Text, sizeof (Text))) {
    return;
  }

  for (CHAR8 *Word = Text; *Word != '\0'; ) {
    UINTN  Length = 0;

    for ( ; Word[Length] > ' '; Length++) {
    }

    if (Length == 0) {
      Word++;
      continue;
    }

    if (SameName ("secure-boot", Word, Length)) {
      mExpect.SecureBoot = TRUE;
    } else if (SameName ("installed", Word, Length)) {
      mExpect.Installed = TRUE;
    } else if (SameName ("not-installed", Word, Length)) {
      mExpect.NotInstalled = TRUE;
    } else if (SameName ("refused-provider", Word, Length)) {
      mExpect.Refused = kProviderPath;
    } else if (SameName ("refused-driver", Word, Length)) {
      mExpect.Refused = kDriverPath;
    } else if (SameName ("other-keys-refused", Word, Length)) {
      mExpect.OtherKeysRefused = TRUE;
    } else if (SameName ("revoked", Word, Length)) {
      mExpect.Revoked = TRUE;
      mExpect.Refused = kDriverPath;
#if defined (__x86_64__)
    } else if (SameName ("sse2", Word, Length) || SameName ("sse4.2", Word, Length)) {
      mExpect.VariantGiven = TRUE;
      mExpect.Variant      = Length == 4 ? LibcVariantSse2 : LibcVariantSse42;
#endif
    } else {
      Word[Length] = '\0';
      Check (FALSE, "EXPECT.TXT: unknown word \"%s\"", Word);
      return;
    }

    Word += Length;
  }
}

static VOID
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

  if (mExpect.SecureBoot && CheckStatus (Status, EFI_SUCCESS, "GetVariable (SecureBoot)")) {
    CheckEqual (Value, 1, "SecureBoot");
  }

  if (mExpect.OtherKeysRefused) {
    static constexpr struct {
      const CHAR16    *Path;
      const CHAR8     *What;
    } kOthers[] = {
      { u"\\TestKey.efi", "libcDLL.efi signed with a key not in db" },
      { u"\\Unsigned.efi", "libcDLL.efi unsigned" },
    };

    for (const auto &Other : kOthers) {
      EFI_HANDLE  Handle;

      Status = LoadVolumeImage (gImageHandle, Other.Path, &Handle);
      ConsolePrint ("LoadImage (%s): %s\n", Other.What, StatusText (Status));
      Check ((Status == EFI_ACCESS_DENIED) || (Status == EFI_SECURITY_VIOLATION), "LoadImage did not refuse %s", Other.What);
      if (!EFI_ERROR (Status)) {
        gBS->UnloadImage (Handle);
      }
    }
  }
}

//
// Whether libcDLL's table is registered with the provider, as any importer finds out: a row of
// its own for one of libcDLL's names resolves, and is released again.
//
static BOOLEAN
DriverRegistered (
  DLL_LINK_PROTOCOL  *Link
  )
{
  static VOID                              *Slot;
  static constinit const DLL_IMPORT_ENTRY  Probe[] = { { "malloc", &gLibcDLLLibraryGuid, &Slot } };
  EFI_STATUS                               Status;

  Status = Link->ResolveImports (gImageHandle, Probe, Probe + 1);
  Link->ReleaseImports (gImageHandle, Probe, Probe + 1);
  return Status == EFI_SUCCESS;
}

#if defined (__x86_64__)
//
// Which variant of the memory and string routines the driver runs here: the one its entry
// chooses by CPUID, with the same rule. The export table has no room to ask the driver itself;
// every check of the strings group then runs on that variant.
//
static VOID
CheckVariant (
  VOID
  )
{
  LIBC_VARIANT  Variant = ProcessorVariant ();
  UINT32        Eax;
  UINT32        Ebx;
  UINT32        Ecx = 0;
  UINT32        Edx;

  CheckGroup ("variant");
  __get_cpuid (1, &Eax, &Ebx, &Ecx, &Edx);
  ConsolePrint (
    "variant: %s (SSSE3 %s, SSE4.1 %s, SSE4.2 %s)\n",
    kLibcVariantNames[Variant],
    (Ecx & kCpuidSsse3) != 0 ? "yes" : "no",
    (Ecx & kCpuidSse41) != 0 ? "yes" : "no",
    (Ecx & kCpuidSse42) != 0 ? "yes" : "no"
    );
  if (mExpect.VariantGiven) {
    Check (Variant == mExpect.Variant, "variant %s, expected %s", kLibcVariantNames[Variant], kLibcVariantNames[mExpect.Variant]);
  }
}
#endif

// Whether the provider and the driver were there before this image started.
static BOOLEAN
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
  if (EFI_ERROR (gBS->LocateProtocol (&gDllLinkTestProtocolGuid, NULL, (VOID **)&mLinkTest))) {
    mLinkTest = NULL;
    ConsolePrint ("at start: the provider has no test protocol (the shipped build): the checks of the calls made to it are skipped\n");
  }

  return TRUE;
}

//
// The boot manager's driver options: Expected (0 or 1) active options per image, in
// DriverOrder, the provider's before the driver's.
//
static VOID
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
static VOID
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

extern "C" EFI_STATUS EFIAPI
ImageEntry (
  EFI_HANDLE        ImageHandle,
  EFI_SYSTEM_TABLE  *SystemTable
  )
{
  CHAR8    Inject[16];
  BOOLEAN  Installed;

  CaptureFirmwareTables (ImageHandle, SystemTable);
  ConsoleInitialize (SystemTable);
  ConsolePrint ("\nlibcDLL firmware self-test\n");

  gHostTime = ReadHostTime ();
  if (!ReadText (u"\\INJECT.TXT", Inject, sizeof (Inject))) {
    Inject[0] = '\0';
  }

  ReadExpectations ();
  CheckSecureBoot ();
#if defined (__x86_64__)
  CheckVariant ();
#endif
  CheckGroup ("lifecycle");
  Installed = DriversAtStart ();
  Check (!mExpect.Installed || Installed, "the drivers were expected loaded by the firmware");
  if (mExpect.Installed) {
    Check (mLinkTest == NULL, "the installed DllLink.efi publishes the test build's protocol");
  }

  Check (!mExpect.NotInstalled || !Installed, "the drivers were expected absent at start");
  if (mExpect.Installed || mExpect.NotInstalled) {
    CheckDriverOptions (mExpect.Installed ? 1 : 0);
  }

  if (mExpect.Revoked) {
    CheckRevoked ();
  } else if (Installed || (CheckWithoutProvider () && StartProvider () && StartDriver ())) {
    if (!Installed) {
      CheckDriverVersion ();
    }

    ImportAll ();
    if (SameName (Inject, "hang", 4)) {
      ConsolePrint ("injected: hanging\n");
      for ( ; ; ) {
        gBS->Stall (1000000);
      }
    }

    for (const CHECK_GROUP &Group : kGroups) {
      RunGroup (Group);
    }

    CheckImportersThatLeave ();
    if (!Installed) {
      CheckSlotOnItsGuidAcrossUnload (CheckUnload);
      if (SameName (Inject, "fault", 5)) {
        ConsolePrint ("injected: calling strcmp after libcDLL was unloaded\n");
        strcmp (Inject, "fault");
      }
    }

    CheckGroup ("imports");
    CheckStatus (DllImportDestructor (gImageHandle), EFI_SUCCESS, "DllImportDestructor");
  }

  ConsolePrint ("%lu passed, %lu failed\n", gChecksPassed, gChecksFailed);
  gRT->ResetSystem (EfiResetShutdown, EFI_SUCCESS, 0, NULL);
  return EFI_SUCCESS;
}
