/** @file
  The installer's work on the boot manager's variables. Every change goes through a journal
  that keeps the variable's previous value, so that a failed write can put everything back.
**/
#include "Installer.h"
#include <Console.h>

const INSTALLER_IMAGE  gInstallerImages[kInstallerImageCount] = {
  { u"DllLink.efi", u"\\EFI\\libcDLL\\DllLink.efi", u"libcDLL linkage provider (DllLink.efi)", "DllLink.efi" },
  { u"libcDLL.efi", u"\\EFI\\libcDLL\\libcDLL.efi", u"libcDLL C runtime (libcDLL.efi)", "libcDLL.efi" },
};

// The attributes of every value the installer writes. A restore uses the saved attributes instead.
static constexpr UINT32        kAttributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
static constexpr const CHAR16  *kDriverOrder = u"DriverOrder";

namespace {
struct SAVED_VARIABLE {
  // Room for the longest name used, "DriverOrder": 11 characters and the terminator.
  CHAR16     Name[12];
  // When FALSE, the variable was absent and undoing means deleting it; Data then holds nothing of
  // use.
  BOOLEAN    Existed;
  UINT32     Attributes;
  UINTN      Size;
  UINT8      Data[kLoadOptionMaxSize];
};
} // namespace

// What the machine holds before any change.
namespace {
struct SURVEY {
  UINT16     All[kDriverOptionMaxCount];      // every Driver####
  UINTN      AllCount;
  UINT16     Order[kDriverOptionMaxCount];    // DriverOrder
  UINTN      OrderCount;
  // For each image, the numbers of the options that load its file, in the order the survey met
  // them. The first one is the number an install reuses.
  UINT16     Ours[kInstallerImageCount][kInstallerOursMax];
  UINTN      OursCount[kInstallerImageCount];
};
} // namespace

static SURVEY          mSurvey;
// Entries below mJournalCount are changes attempted since the last survey, oldest first.
static SAVED_VARIABLE  mJournal[kInstallerMaxChanges];
static UINTN           mJournalCount;
// Shared by Survey and ReadsAsSaved, and overwritten by each read, so nothing in it may be relied
// on after the next one.
static UINT8           mScratch[kLoadOptionMaxSize];
// One buffer per image, because all options are built before the first is written: a path that
// does not fit is found while nothing has changed.
static UINT8           mNewOption[kInstallerImageCount][kLoadOptionMaxSize];
// Large enough for a full DriverOrder plus our own entries, so KeepOthers cannot run past it; the
// limit is checked afterwards.
static UINT16          mNewOrder[kDriverOptionMaxCount + kInstallerImageCount];

//
// Console text.
//

// CHAR16 text as ASCII (our names and paths are ASCII).
static const CHAR8 *
Narrow (
  const CHAR16  *Text
  )
{
  // The buffers are reused in turn, so a result lasts until the fourth call after it. A single
  // ConsolePrint may use at most four; the install message uses three. Longer text is cut at 127
  // characters.
  static CHAR8  Buffers[4][128];    // one console line's worth
  static UINTN  Next;
  CHAR8         *Buffer = Buffers[Next++ % 4];
  UINTN         Index;

  for (Index = 0; Index + 1 < sizeof (Buffers[0]) && Text[Index] != u'\0'; Index++) {
    Buffer[Index] = (Text[Index] < 0x80) ? (CHAR8)Text[Index] : '?';
  }

  Buffer[Index] = '\0';
  return Buffer;
}

static VOID
PrintOrder (
  const UINT16  *Order,
  UINTN         Count
  )
{
  ConsolePrint ("  DriverOrder:");
  for (UINTN Index = 0; Index < Count; Index++) {
    // Skipping 6 characters drops the word "Driver", so Driver0003 prints as 0003.
    ConsolePrint (" %s", Narrow (DriverOptionName (Order[Index]).Text) + 6);
  }

  ConsolePrint ("%s\n", Count == 0 ? " (none)" : "");
}

//
// The journal.
//
static VOID
CopyName (
  CHAR16        *Target,
  const CHAR16  *Name
  )
{
  // No length is checked: Target must have room for the name and its terminator, which holds for
  // the Driver#### names and DriverOrder.
  UINTN  Index;

  for (Index = 0; Name[Index] != u'\0'; Index++) {
    Target[Index] = Name[Index];
  }

  Target[Index] = u'\0';
}

// Sets (or, with Size 0, deletes) a global variable after saving its value for Undo.
static EFI_STATUS
Change (
  EFI_RUNTIME_SERVICES  *Runtime,
  const CHAR16          *Name,
  const VOID            *Data,
  UINTN                 Size
  )
{
  SAVED_VARIABLE  *Saved;
  EFI_STATUS      Status;

  // A change that cannot be recorded is refused before the variable is touched.
  if (mJournalCount == sizeof (mJournal) / sizeof (mJournal[0])) {
    return EFI_OUT_OF_RESOURCES;
  }

  Saved = &mJournal[mJournalCount];
  CopyName (Saved->Name, Name);
  Status = ReadGlobalVariable (Runtime, Name, Saved->Data, sizeof (Saved->Data), &Saved->Size, &Saved->Attributes);
  // A value that cannot be read, for instance one too large for Data, could not be put back, so
  // the variable is left alone. Absence is not an error: it is recorded as the state to return to.
  if (EFI_ERROR (Status) && (Status != EFI_NOT_FOUND)) {
    ConsolePrint ("  reading %s failed: %s\n", Narrow (Name), StatusText (Status));
    return Status;
  }

  Saved->Existed = (Status == EFI_SUCCESS);
  // The entry counts before the write is tried, so Undo also covers a write that failed but may
  // have altered the variable.
  mJournalCount++;
  Status = Runtime->SetVariable (Name, &gEfiGlobalVariableGuid, Size == 0 ? 0 : kAttributes, Size, Data);
  if (EFI_ERROR (Status)) {
    ConsolePrint ("  %s %s failed: %s\n", Size == 0 ? "deleting" : "writing", Narrow (Name), StatusText (Status));
  }

  return Status;
}

// Whether the variable reads back as the journal saved it (absent, if it was).
static BOOLEAN
ReadsAsSaved (
  EFI_RUNTIME_SERVICES  *Runtime,
  const SAVED_VARIABLE  &Saved
  )
{
  EFI_STATUS  Status;
  UINTN       Size;
  UINT32      Attributes;

  Status = ReadGlobalVariable (Runtime, Saved.Name, mScratch, sizeof (mScratch), &Size, &Attributes);
  // A variable that was absent matches only if it is still not found; any other read error proves
  // nothing and counts as a mismatch. For one that existed, every error is a mismatch.
  if (!Saved.Existed || EFI_ERROR (Status)) {
    return !Saved.Existed && Status == EFI_NOT_FOUND;
  }

  if ((Size != Saved.Size) || (Attributes != Saved.Attributes)) {
    return FALSE;
  }

  for (UINTN Index = 0; Index < Size; Index++) {
    if (mScratch[Index] != Saved.Data[Index]) {
      return FALSE;
    }
  }

  return TRUE;
}

//
// Puts back, newest first, every variable the journal saved. Each is read back afterwards: a
// failed write may have left its variable as it was, and a variable that reads otherwise stays
// changed, whatever its restore returned. Those go into *Left.
//
static VOID
Undo (
  EFI_RUNTIME_SERVICES    *Runtime,
  INSTALLER_LEFT_CHANGED  *Left
  )
{
  ConsolePrint ("  undoing every change:\n");
  // Going backwards keeps DriverOrder consistent on the way: options deleted after it changed are
  // back before the old order names them, and options written before it are removed only once the
  // old order is restored. The journal is empty at the end.
  while (mJournalCount > 0) {
    SAVED_VARIABLE  *Saved = &mJournal[--mJournalCount];
    EFI_STATUS      Status;

    if (Saved->Existed) {
      Status = Runtime->SetVariable (Saved->Name, &gEfiGlobalVariableGuid, Saved->Attributes, Saved->Size, Saved->Data);
    } else {
      Status = Runtime->SetVariable (Saved->Name, &gEfiGlobalVariableGuid, 0, 0, NULL);
      // Not found means that the variable was never created, which is the state wanted.
      Status = (Status == EFI_NOT_FOUND) ? EFI_SUCCESS : Status;
    }

    if (ReadsAsSaved (Runtime, *Saved)) {
      ConsolePrint ("    %s %s: %s\n", Narrow (Saved->Name), Saved->Existed ? "restored" : "deleted", StatusText (Status));
    } else {
      ConsolePrint ("    %s not %s (%s): it stays changed\n", Narrow (Saved->Name), Saved->Existed ? "restored" : "deleted", StatusText (Status));
      // Left keeps a pointer into the journal, not a copy. The journal is static, so the name
      // outlives this call, but a later install or removal overwrites it.
      Left->Names[Left->Count++] = Saved->Name;
    }
  }
}

//
// The survey.
//
static BOOLEAN
Listed (
  const UINT16  *Numbers,
  UINTN         Count,
  UINT16        Number
  )
{
  for (UINTN Index = 0; Index < Count; Index++) {
    if (Numbers[Index] == Number) {
      return TRUE;
    }
  }

  return FALSE;
}

static BOOLEAN
IsOurs (
  UINT16  Number
  )
{
  for (UINTN Image = 0; Image < kInstallerImageCount; Image++) {
    if (Listed (mSurvey.Ours[Image], mSurvey.OursCount[Image], Number)) {
      return TRUE;
    }
  }

  return FALSE;
}

// Fills mSurvey and empties the journal without writing any variable, so a failure here needs no
// Undo. Both entry points must call it first, since IsOurs, FreeNumber and KeepOthers read its
// results.
static EFI_STATUS
Survey (
  EFI_RUNTIME_SERVICES  *Runtime
  )
{
  EFI_STATUS  Status;
  UINTN       Size;
  UINT32      Attributes;

  mJournalCount = 0;
  for (UINTN Image = 0; Image < kInstallerImageCount; Image++) {
    mSurvey.OursCount[Image] = 0;
  }

  Status = ListDriverOptions (Runtime, mSurvey.All, kDriverOptionMaxCount, &mSurvey.AllCount);
  if (EFI_ERROR (Status)) {
    ConsolePrint ("  listing the Driver#### variables failed: %s\n", StatusText (Status));
    return Status;
  }

  for (UINTN Index = 0; Index < mSurvey.AllCount; Index++) {
    LOAD_OPTION  Option;

    // An option too large to be one of ours is someone else's.
    Status = ReadGlobalVariable (Runtime, DriverOptionName (mSurvey.All[Index]).Text, mScratch, sizeof (mScratch), &Size, &Attributes);
    if (Status == EFI_BUFFER_TOO_SMALL) {
      continue;
    }

    if (EFI_ERROR (Status)) {
      ConsolePrint ("  reading %s failed: %s\n", Narrow (DriverOptionName (mSurvey.All[Index]).Text), StatusText (Status));
      return Status;
    }

    // An option that does not parse cannot be recognized as ours, so it is left in place and its
    // number still counts as used through All.
    if (!ParseLoadOption (mScratch, Size, &Option)) {
      continue;
    }

    for (UINTN Image = 0; Image < kInstallerImageCount; Image++) {
      if (LoadOptionFileIs (Option, gInstallerImages[Image].FileName)) {
        // Checked before the store, so Ours cannot overflow. Giving up is better than ignoring the
        // rest, which would stay behind as unmanaged duplicates.
        if (mSurvey.OursCount[Image] == kInstallerOursMax) {
          ConsolePrint ("  more than %d options load %s: sort them out first\n", kInstallerOursMax, gInstallerImages[Image].Label);
          return EFI_OUT_OF_RESOURCES;
        }

        mSurvey.Ours[Image][mSurvey.OursCount[Image]++] = mSurvey.All[Index];
      }
    }
  }

  Status = ReadGlobalVariable (Runtime, kDriverOrder, mSurvey.Order, sizeof (mSurvey.Order), &Size, &Attributes);
  if (Status == EFI_NOT_FOUND) {
    // A missing DriverOrder is treated as an empty one.
    Size = 0;
  } else if (EFI_ERROR (Status)) {
    ConsolePrint ("  reading DriverOrder failed: %s\n", StatusText (Status));
    return Status;
  }

  // The size is in bytes and each entry takes two, so 6 bytes are 3 entries.
  mSurvey.OrderCount = Size / sizeof (UINT16);
  return EFI_SUCCESS;
}

// The lowest option number no Driver#### uses and that is not taken already.
static UINT16
FreeNumber (
  const UINT16  *Taken,
  UINTN         TakenCount
  )
{
  UINT16  Number = 0;

  // With Driver0000 and Driver0002 in use and none of ours, the first image gets 1. The second
  // finds 1 in Taken and gets 3.
  while (Listed (mSurvey.All, mSurvey.AllCount, Number) || Listed (Taken, TakenCount, Number)) {
    Number++;
  }

  return Number;
}

// DriverOrder's entries that are not ours, after the Count numbers already in mNewOrder.
static UINTN
KeepOthers (
  UINTN  Count
  )
{
  for (UINTN Index = 0; Index < mSurvey.OrderCount; Index++) {
    UINT16  Number = mSurvey.Order[Index];

    // Count grows as entries are added, so the second test also drops repeats: an order of 3, 5,
    // 3, 8 with 5 ours becomes 3, 8. The relative order of the others is kept.
    if (!IsOurs (Number) && !Listed (mNewOrder, Count, Number)) {
      mNewOrder[Count++] = Number;
    }
  }

  return Count;
}

// Deletes the options of ours that are not in Keep.
static EFI_STATUS
DeleteOurs (
  EFI_RUNTIME_SERVICES  *Runtime,
  const UINT16          *Keep,
  UINTN                 KeepCount
  )
{
  for (UINTN Image = 0; Image < kInstallerImageCount; Image++) {
    for (UINTN Index = 0; Index < mSurvey.OursCount[Image]; Index++) {
      UINT16      Number = mSurvey.Ours[Image][Index];
      EFI_STATUS  Status;

      // The options an install has just written are in Keep, so only surplus ones go. A removal
      // passes an empty Keep and deletes them all.
      if (Listed (Keep, KeepCount, Number)) {
        continue;
      }

      Status = Change (Runtime, DriverOptionName (Number).Text, NULL, 0);
      if (EFI_ERROR (Status)) {
        return Status;
      }

      ConsolePrint ("  %s (%s) deleted\n", Narrow (DriverOptionName (Number).Text), gInstallerImages[Image].Label);
    }
  }

  return EFI_SUCCESS;
}

// All checks and all building come before the first write. From then on, each step runs only if
// the previous one succeeded, and any failure ends in Undo. *Left is emptied at the start, so it
// is valid on every return.
EFI_STATUS
InstallDriverOptions (
  EFI_RUNTIME_SERVICES            *Runtime,
  const EFI_DEVICE_PATH_PROTOCOL  *Volume,
  INSTALLER_LEFT_CHANGED          *Left
  )
{
  EFI_STATUS  Status;
  UINT16      Numbers[kInstallerImageCount];
  UINTN       Sizes[kInstallerImageCount];
  UINTN       Count;

  Left->Count = 0;
  Status = Survey (Runtime);
  if (EFI_ERROR (Status)) {
    return Status;
  }

  // Each image keeps the number of its first option of ours, or takes the lowest free one.
  for (UINTN Image = 0; Image < kInstallerImageCount; Image++) {
    // Only the numbers already chosen are passed as taken: for image 0 the count is 0, and later
    // elements of Numbers are not yet set.
    Numbers[Image] = (mSurvey.OursCount[Image] > 0) ? mSurvey.Ours[Image][0] : FreeNumber (Numbers, Image);
    Sizes[Image]   = BuildDriverOption (mNewOption[Image], kLoadOptionMaxSize, gInstallerImages[Image].Description, Volume, gInstallerImages[Image].Path);
    if (Sizes[Image] == 0) {
      ConsolePrint ("  the device path of %s does not fit a load option\n", gInstallerImages[Image].Label);
      return EFI_BAD_BUFFER_SIZE;
    }

    // Our entries go to the front in table order, so the linkage provider is loaded before the
    // runtime that registers with it.
    mNewOrder[Image] = Numbers[Image];
  }

  // Every run reads DriverOrder into kDriverOptionMaxCount entries: a longer one would stop the
  // next install, and the removal, from reading it.
  Count = KeepOthers (kInstallerImageCount);
  if (Count > kDriverOptionMaxCount) {
    ConsolePrint ("  DriverOrder would hold %lu entries, more than the %lu this installer reads back: remove other driver options first\n", Count, kDriverOptionMaxCount);
    return EFI_OUT_OF_RESOURCES;
  }

  // The options are written before DriverOrder, so the new order does not name an option that is
  // not there yet.
  for (UINTN Image = 0; Image < kInstallerImageCount && !EFI_ERROR (Status); Image++) {
    Status = Change (Runtime, DriverOptionName (Numbers[Image]).Text, mNewOption[Image], Sizes[Image]);
    if (!EFI_ERROR (Status)) {
      ConsolePrint (
        "  %s (%s) %s: \"%s\", file %s\n",
        Narrow (DriverOptionName (Numbers[Image]).Text), gInstallerImages[Image].Label,
        mSurvey.OursCount[Image] > 0 ? "replaced" : "written",
        Narrow (gInstallerImages[Image].Description), Narrow (gInstallerImages[Image].Path)
        );
    }
  }

  if (!EFI_ERROR (Status)) {
    Status = Change (Runtime, kDriverOrder, mNewOrder, Count * sizeof (UINT16));
  }

  if (!EFI_ERROR (Status)) {
    // Surplus options go last, when the new DriverOrder no longer lists them.
    Status = DeleteOurs (Runtime, Numbers, kInstallerImageCount);
  }

  if (EFI_ERROR (Status)) {
    Undo (Runtime, Left);
    return Status;
  }

  PrintOrder (mNewOrder, Count);
  return EFI_SUCCESS;
}

EFI_STATUS
RemoveDriverOptions (
  EFI_RUNTIME_SERVICES    *Runtime,
  INSTALLER_LEFT_CHANGED  *Left
  )
{
  EFI_STATUS  Status;
  UINTN       Count;

  Left->Count = 0;
  Status = Survey (Runtime);
  if (EFI_ERROR (Status)) {
    return Status;
  }

  // Both rows of gInstallerImages are tested by index, so a third image would need a test here
  // too.
  if ((mSurvey.OursCount[0] == 0) && (mSurvey.OursCount[1] == 0)) {
    ConsolePrint ("  no driver option loads DllLink.efi or libcDLL.efi: nothing to remove\n");
    return EFI_SUCCESS;
  }

  // DriverOrder loses our entries first, so that no order ever names a deleted option.
  Count = KeepOthers (0);
  // KeepOthers only leaves entries out, so an equal count means an unchanged order and the write
  // is skipped. If every entry was ours, Count is 0 and Change deletes DriverOrder.
  if (Count != mSurvey.OrderCount) {
    Status = Change (Runtime, kDriverOrder, mNewOrder, Count * sizeof (UINT16));
  }

  if (!EFI_ERROR (Status)) {
    Status = DeleteOurs (Runtime, NULL, 0);
  }

  if (EFI_ERROR (Status)) {
    Undo (Runtime, Left);
    return Status;
  }

  PrintOrder (mNewOrder, Count);
  return EFI_SUCCESS;
}

VOID
PrintInstallerFailure (
  EFI_STATUS                    Status,
  const INSTALLER_LEFT_CHANGED  &Left
  )
{
  ConsolePrint ("libcDLL installer: FAILED (%s); ", StatusText (Status));
  // An empty list covers both a failure before any write and an Undo that restored everything.
  if (Left.Count == 0) {
    ConsolePrint ("the driver options are as they were\n");
    return;
  }

  ConsolePrint ("undoing failed too, and these stay changed:");
  for (UINTN Index = 0; Index < Left.Count; Index++) {
    ConsolePrint (" %s", Narrow (Left.Names[Index]));
  }

  ConsolePrint ("\n");
}
