/** @file
  The demo: an ordinary application on the import library, run from the UEFI Shell once
  DllLink.efi and libcDLL.efi are loaded. It shows the names it imported and where each landed
  in the driver, calls a few of the routines by their C names, and unloads the driver again.
  It sees only what any importer sees: the linkage protocol's operations and its own slots.
**/
#include <Console.h>
#include <FirmwareTables.h>
#include <ImageVersion.h>
#include <libcDLLVersion.h>
#include <LoadOption.h>
#include <Shell.h>
#include <Volume.h>
#include <DllImport.h>
#include <arpa/inet.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

//
// The loaded image that holds Address, and its handle: how an importer finds the driver that
// serves its names, from a slot the provider filled.
//
static EFI_STATUS
ImageHolding (
  EFI_BOOT_SERVICES          *BootServices,
  const VOID                 *Address,
  EFI_HANDLE                 *Handle,
  EFI_LOADED_IMAGE_PROTOCOL  **Image
  )
{
  EFI_STATUS  Status;
  EFI_HANDLE  *Handles;
  UINTN       Count;

  // The firmware allocates the handle array, so every path past this check has to reach the
  // FreePool below.
  Status = BootServices->LocateHandleBuffer (ByProtocol, &gEfiLoadedImageProtocolGuid, NULL, &Count, &Handles);
  if (EFI_ERROR (Status)) {
    return Status;
  }

  // Status doubles as the loop's stop condition: it stays EFI_NOT_FOUND until an image matches,
  // and the first match ends the search.
  Status = EFI_NOT_FOUND;
  for (UINTN Index = 0; Index < Count && Status == EFI_NOT_FOUND; Index++) {
    // One unsigned comparison tests both ends of the image. With a base of 0x1000 and a size of
    // 0x200, address 0x1100 gives 0x100 and matches, while 0x0F00 wraps to a huge value and fails.
    // *Image is overwritten for each handle looked at, so callers may use it only when the
    // function succeeds.
    if (!EFI_ERROR (BootServices->HandleProtocol (Handles[Index], &gEfiLoadedImageProtocolGuid, (VOID **)Image)) &&
        ((UINTN)Address - (UINTN)(*Image)->ImageBase < (*Image)->ImageSize))
    {
      *Handle = Handles[Index];
      Status  = EFI_SUCCESS;
    }
  }

  BootServices->FreePool (Handles);
  return Status;
}

// Each offset is the slot's address minus the driver's load base, so this must run while the slots
// are filled and the driver is still loaded.
static VOID
ListImports (
  const EFI_LOADED_IMAGE_PROTOCOL  &Driver
  )
{
  UINTN                   Count;
  const DLL_IMPORT_ENTRY  *Rows = DllImportRows (&Count);

  ConsolePrint ("\nthe %lu names this image imports, each at its routine's offset in libcDLL.efi\n(loaded at %p, %lu bytes):\n", Count, Driver.ImageBase, Driver.ImageSize);
  for (UINTN Index = 0; Index < Count; Index++) {
    // Three names go on a line, and the last one ends its line even when the row is short: with 7
    // names, the breaks follow indexes 2, 5 and 6.
    ConsolePrint (
      "  %-16s %05lx%s", Rows[Index].Name, (UINTN)*Rows[Index].Slot - (UINTN)Driver.ImageBase,
      (Index % 3 == 2 || Index + 1 == Count) ? "\n" : ""
      );
  }
}

static VOID
ShowTime (
  VOID
  )
{
  static constexpr const CHAR8  *Days[] = { "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday" };
  time_t                        Now     = time (NULL);
  struct tm                     *Today  = gmtime (&Now);

  ConsolePrint ("\ntime (NULL)        = %ld seconds since 1970, from the firmware clock\n", Now);
  if (Today != NULL) {
    // struct tm counts years from 1900 and months and days of the year from 0, hence the
    // additions: tm_year 125, tm_mon 0 and tm_yday 0 print as 2025, 01 and day 1.
    ConsolePrint (
      "gmtime (&now)      = %s %d-%02d-%02d %02d:%02d:%02d UTC, day %d of the year\n",
      Days[Today->tm_wday % 7], Today->tm_year + 1900, Today->tm_mon + 1, Today->tm_mday,
      Today->tm_hour, Today->tm_min, Today->tm_sec, Today->tm_yday + 1
      );
    // The result of gmtime is treated as a heap block that the caller owns, unlike the static
    // storage of a usual C library.
    free (Today);
  }
}

static VOID
ShowAddress (
  VOID
  )
{
  // Five groups are written out, so the "::" stands for three zero groups: the bytes print as 2001
  // 0db8 0000 0000 0000 8a2e 0370 7334.
  static constexpr const CHAR8  *Text = "2001:db8::8a2e:370:7334";
  UINT8                         Address[16];
  int                           Result;

  Result = inet_pton (AF_INET6, Text, Address);
  ConsolePrint ("\ninet_pton (AF_INET6, \"%s\") = %d:\n  ", Text, Result);
  // Address is uninitialized until inet_pton succeeds, so the loop prints nothing unless Result is
  // 1.
  for (UINTN Index = 0; Result == 1 && Index < sizeof (Address); Index++) {
    ConsolePrint ("%02x%s", Address[Index], (Index % 2 == 1) ? " " : "");
  }

  ConsolePrint ("\n");
}

static int
CompareInts (
  const void  *Left,
  const void  *Right
  )
{
  // The subtraction cannot overflow for the values sorted here, which run from 3 to 88. Arbitrary
  // ints would need a comparison instead, since a large positive minus a large negative does not
  // fit an int.
  return *(const int *)Left - *(const int *)Right;
}

static int
CompareWords (
  const void  *Left,
  const void  *Right
  )
{
  // qsort passes pointers to the array's elements, and the elements are themselves pointers, so
  // each argument is dereferenced once to reach the string.
  return strcmp (*(const char *const *)Left, *(const char *const *)Right);
}

static VOID
ShowSort (
  VOID
  )
{
  int          Values[] = { 42, 7, 19, 3, 88, 23, 11, 64, 5, 31 };
  const char   *Words[] = { "strcmp", "malloc", "qsort", "gmtime", "inet_pton", "free", "time" };

  ConsolePrint ("\nqsort of ints:      ");
  for (int Value : Values) {
    ConsolePrint ("%d ", Value);
  }

  qsort (Values, sizeof (Values) / sizeof (Values[0]), sizeof (Values[0]), CompareInts);
  ConsolePrint ("\n               ->  ");
  for (int Value : Values) {
    ConsolePrint ("%d ", Value);
  }

  // Only the pointers are moved, not the strings. The order becomes free, gmtime, inet_pton,
  // malloc, qsort, strcmp, time.
  qsort (Words, sizeof (Words) / sizeof (Words[0]), sizeof (Words[0]), CompareWords);
  ConsolePrint ("\nqsort with strcmp:  ");
  for (const char *Word : Words) {
    ConsolePrint ("%s ", Word);
  }

  ConsolePrint ("\n");
}

static VOID
ShowHeap (
  VOID
  )
{
  UINT8  *Block = (UINT8 *)malloc (24);
  UINT8  *Moved;

  if (Block == NULL) {
    ConsolePrint ("\nmalloc (24) = NULL\n");
    return;
  }

  ConsolePrint ("\nmalloc (24)        = %p, a firmware pool block; its 16-byte header:\n  ", Block);
  for (UINTN Index = 0; Index < 16; Index++) {
    ConsolePrint ("%02x ", Block[Index - 16]);
  }

  ConsolePrint (
    " = '%c' '%c' '%c' '%c', size %lu\n",
    Block[-16], Block[-15], Block[-14], Block[-13], *(UINT64 *)(Block - 8)
    );
  memset (Block, 'x', 24);
  Moved = (UINT8 *)realloc (Block, 100);
  if (Moved != NULL) {
    ConsolePrint ("realloc (block, 100) = %p: moved, and the 24 bytes carried over: %s\n", Moved, memcmp (Moved, "xxxxxxxxxxxxxxxxxxxxxxxx", 24) == 0 ? "yes" : "no");
  }

  free (Moved != NULL ? Moved : Block);
  ConsolePrint ("printf (\"hello\\n\") = %d: the import library's own, on ConOut\n", printf ("hello\n"));
}

static VOID
Unload (
  EFI_BOOT_SERVICES  *BootServices,
  EFI_HANDLE         Driver
  )
{
  EFI_STATUS  Status;
  UINTN       Count;

  Status = BootServices->UnloadImage (Driver);
  // Called only for the total: the rows are this image's own table, so they can still be read
  // after the driver is gone.
  DllImportRows (&Count);
  ConsolePrint ("\nUnloadImage (libcDLL) = %s\n", StatusText (Status));
  ConsolePrint (
    "names still resolved: %lu of %lu: as it withdrew its table, the provider cleared every slot filled from it\n"
    "(a call through a cleared slot traps)\n",
    DllImportResolvedCount (), Count
    );
}

// A one-byte global variable, or -1 when the firmware has none.
static INTN
ReadFlag (
  const CHAR16  *Name
  )
{
  UINT8   Value;
  UINTN   Size;
  UINT32  Attributes;

  if ((ReadGlobalVariable (gRT, Name, &Value, sizeof (Value), &Size, &Attributes) != EFI_SUCCESS) || (Size != 1)) {
    return -1;
  }

  return Value;
}

// Whether the firmware enforces Secure Boot, as its own variables say.
static VOID
ShowSecureBoot (
  VOID
  )
{
  INTN  SecureBoot = ReadFlag (u"SecureBoot");
  INTN  SetupMode  = ReadFlag (u"SetupMode");

  if (SecureBoot == 1) {
    ConsolePrint ("Secure Boot: enforcing (SecureBoot 1, SetupMode %ld)\n", SetupMode);
  } else if (SecureBoot == 0) {
    ConsolePrint ("Secure Boot: not enforcing (SecureBoot 0, SetupMode %ld%s)\n", SetupMode, SetupMode == 1 ? ": setup mode" : "");
  } else {
    ConsolePrint ("Secure Boot: not enforcing (the firmware has no SecureBoot variable)\n");
  }
}

// What to do when Label is not serving. Where the firmware refuses the copy Install.efi installs,
// \EFI\libcDLL\Label on this volume (revoked, or signed with a key not in db), Install.efi would
// refuse it too, so a fixed build is suggested instead.
static VOID
SuggestLoading (
  EFI_HANDLE    ImageHandle,
  const char    *Label,
  const CHAR16  *Path,
  const char    *What
  )
{
  EFI_HANDLE  Handle;
  EFI_STATUS  Status = LoadVolumeImage (ImageHandle, Path, &Handle);

  if ((Status == EFI_ACCESS_DENIED) || (Status == EFI_SECURITY_VIOLATION)) {
    ConsolePrint (
      "%s: the firmware refuses \\EFI\\libcDLL\\%s (%s):\n"
      "it is not signed with a key in db, or it is revoked in dbx, and Install.efi refuses it too.\n"
      "Put a build signed with your db key in its place, then run Install.efi.\n",
      What, Label, StatusText (Status)
      );
    return;
  }

  if (!EFI_ERROR (Status)) {
    gBS->UnloadImage (Handle);
  }

  ConsolePrint ("%s: run \"load %s\" first, or install both drivers with Install.efi.\n", What, Label);
}

static EFI_STATUS
RunDemo (
  EFI_HANDLE        ImageHandle,
  EFI_SYSTEM_TABLE  *SystemTable
  )
{
  EFI_STATUS                 Status;
  VOID                       *Link;
  const DLL_IMPORT_ENTRY     *Rows;
  UINTN                      Count;
  EFI_HANDLE                 Driver;
  EFI_LOADED_IMAGE_PROTOCOL  *DriverImage;
  IMAGE_VERSION              Version;

  CaptureFirmwareTables (ImageHandle, SystemTable);
  ConsoleInitialize (SystemTable);
  ConsolePrint ("\n== libcDLL %s demo: an image that imports the C runtime from libcDLL.efi ==\n", kLibcDLLVersion);
  ShowSecureBoot ();
  if (EFI_ERROR (SystemTable->BootServices->LocateProtocol (&gDllLinkProtocolGuid, NULL, &Link))) {
    SuggestLoading (ImageHandle, "DllLink.efi", u"\\EFI\\libcDLL\\DllLink.efi", "DLL_LINK_PROTOCOL is not installed");
    return EFI_NOT_FOUND;
  }

  Status = DllImportConstructor (ImageHandle, SystemTable);
  Rows   = DllImportRows (&Count);
  ConsolePrint ("DllImportConstructor: %s; %lu of %lu names resolved.\n", StatusText (Status), DllImportResolvedCount (), Count);
  if (Status != EFI_SUCCESS) {
    SuggestLoading (ImageHandle, "libcDLL.efi", u"\\EFI\\libcDLL\\libcDLL.efi", "libcDLL has not registered its exports");
    return EFI_NOT_FOUND;
  }

  Status = ImageHolding (SystemTable->BootServices, *Rows[0].Slot, &Driver, &DriverImage);
  if (EFI_ERROR (Status)) {
    ConsolePrint ("no loaded image holds the routines: %s\n", StatusText (Status));
    DllImportDestructor (ImageHandle);
    return Status;
  }

  if (PeImageVersion (DriverImage->ImageBase, (UINTN)DriverImage->ImageSize, &Version)) {
    ConsolePrint ("libcDLL.efi, the image that holds them: image version %u.%u\n", Version.Major, Version.Minor);
  }

  ListImports (*DriverImage);
  ShowTime ();
  ShowAddress ();
  ShowSort ();
  ShowHeap ();
  Unload (SystemTable->BootServices, Driver);
  DllImportDestructor (ImageHandle);
  ConsolePrint ("== end of the demo ==\n\n");
  return EFI_SUCCESS;
}

// From a Shell the demo returns to it; started by the boot manager (the drivers then came from
// Driver#### options), it powers the machine off when done.
extern "C" EFI_STATUS EFIAPI
ImageEntry (
  EFI_HANDLE        ImageHandle,
  EFI_SYSTEM_TABLE  *SystemTable
  )
{
  EFI_STATUS  Status = RunDemo (ImageHandle, SystemTable);

  if (!StartedFromShell (ImageHandle, SystemTable->BootServices)) {
    // The demo's own status is passed on as the reset status.
    SystemTable->RuntimeServices->ResetSystem (EfiResetShutdown, Status, 0, NULL);
  }

  return Status;
}
