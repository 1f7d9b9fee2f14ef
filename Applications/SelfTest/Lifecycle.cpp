/** @file
  The driver's lifecycle against the provider's test build: without a provider, the provider
  started, the driver's start (and a second instance refused), its version, and its unload,
  each call it makes checked in the provider's log.
**/
#include "SelfTest.h"
#include <DllImport.h>
#include <ImageVersion.h>
#include <libcDLLVersion.h>
#include <LoadOption.h>
#include <Volume.h>

DLL_LINK_TEST_PROTOCOL  *gLinkTest;
static EFI_HANDLE       mDriver;
static DLL_LINK_CALL    mDriverResolve;    // the driver's own import region, as it resolved it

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

const CHAR8 *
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

  if (!Check (!EFI_ERROR (gLinkTest->RecentCall (Back, &Call)), "the provider logged no call for %s", OperationName (Operation))) {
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
  return !EFI_ERROR (gLinkTest->FindExporter (&gLibcDLLLibraryGuid, Exporter));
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
BOOLEAN
LoadChecked (
  const CHAR16  *Path,
  EFI_HANDLE    *Handle
  )
{
  EFI_STATUS  Status = LoadVolumeImage (gImageHandle, Path, Handle);

  if (gExpect.Refused != Path) {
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
VOID
CheckImportFails (
  VOID
  )
{
  EFI_STATUS  Status;
  UINTN       Count;

  CheckGroup ("secure boot");
  Status = DllImportConstructor (gImageHandle, gST);
  DllImportRows (&Count);
  ConsolePrint ("DllImportConstructor with %s refused: %s, %lu of %lu names resolved\n", Label (gExpect.Refused), StatusText (Status), DllImportResolvedCount (), Count);
  Check (EFI_ERROR (Status), "DllImportConstructor succeeded with %s refused", Label (gExpect.Refused));
  CheckEqual (DllImportResolvedCount (), 0, "names resolved with an image refused");
  CheckStatus (DllImportDestructor (gImageHandle), EFI_NOT_STARTED, "DllImportDestructor after the failed DllImportConstructor");
}

//
// No provider yet: the driver's start fails with the lookup's status, and so does an import.
//
BOOLEAN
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
BOOLEAN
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
    if (gExpect.Refused == kProviderPath) {
      CheckImportFails ();
    }

    return FALSE;
  }

  if (!CheckStatus (gBS->StartImage (Handle, NULL, NULL), EFI_SUCCESS, "starting DllLinkTest.efi") ||
      !CheckStatus (gBS->LocateProtocol (&gDllLinkProtocolGuid, NULL, &Link), EFI_SUCCESS, "LocateProtocol (DLL_LINK_PROTOCOL)") ||
      !CheckStatus (gBS->LocateProtocol (&gDllLinkTestProtocolGuid, NULL, (VOID **)&gLinkTest), EFI_SUCCESS, "LocateProtocol (the test build's protocol)"))
  {
    return FALSE;
  }

  CheckEqual (gLinkTest->CallCount (), 0, "calls made to the provider before it was started");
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
BOOLEAN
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
    if (gExpect.Refused == kDriverPath) {
      CheckImportFails ();
    }

    return FALSE;
  }

  Before = gLinkTest->CallCount ();
  if (!CheckStatus (gBS->StartImage (mDriver, NULL, NULL), EFI_SUCCESS, "starting libcDLL.efi")) {
    return FALSE;
  }

  if (!Check (FindDriverTable (&Exporter) && Exporter.ImageHandle == mDriver, "libcDLL's table is not registered under its image handle") ||
      !CheckEqual (gLinkTest->CallCount () - Before, 2, "calls libcDLL made at entry") ||
      !Check (!EFI_ERROR (gLinkTest->RecentCall (1, &mDriverResolve)), "the provider logged no call of libcDLL's entry"))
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

  Before = gLinkTest->CallCount ();
  CheckStatus (StartVolumeImage (kDriverPath, &Second), EFI_ALREADY_STARTED, "starting a second libcDLL.efi");
  if (CheckEqual (gLinkTest->CallCount () - Before, 3, "calls the refused second libcDLL made")) {
    DLL_LINK_CALL  Imports;
    DLL_LINK_CALL  Table;

    gLinkTest->RecentCall (2, &Imports);
    gLinkTest->RecentCall (1, &Table);
    CheckCall (2, DllLinkResolveImports, Second, Imports.RegionStart, Imports.RegionStart, EFI_SUCCESS);
    CheckCall (1, DllLinkRegisterExports, Second, Table.RegionStart, (const UINT8 *)Table.RegionStart + Exporter.Table->TableSize, EFI_ALREADY_STARTED);
    CheckCall (0, DllLinkReleaseImports, Second, Imports.RegionStart, Imports.RegionStart, EFI_SUCCESS);
  }

  Check (FindDriverTable (&Again) && Again.ImageHandle == mDriver && Again.Table == Exporter.Table, "the first libcDLL lost its registration");
  return TRUE;
}

// The driver this test loaded carries this build's version in its PE header, where the
// installer and the demo read it from the image as loaded.
VOID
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

//
// Unload: UnregisterExports with the table, then ReleaseImports with the driver's empty import
// region, success; and the provider has cleared every slot it had filled from the table.
//
VOID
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

  Before = gLinkTest->CallCount ();
  CheckStatus (gBS->UnloadImage (mDriver), EFI_SUCCESS, "UnloadImage (libcDLL)");
  if (CheckEqual (gLinkTest->CallCount () - Before, 2, "calls libcDLL made at unload")) {
    CheckCall (1, DllLinkUnregisterExports, mDriver, Exporter.Table, TableEnd (Exporter), EFI_SUCCESS);
    CheckCall (0, DllLinkReleaseImports, mDriver, mDriverResolve.RegionStart, mDriverResolve.RegionEnd, EFI_SUCCESS);
  }

  Check (!FindDriverTable (&Exporter), "libcDLL is still registered after its unload");
  CheckEqual (DllImportResolvedCount (), 0, "names still resolved after libcDLL was unloaded");
}
