/** @file
  The four DLL_LINK_PROTOCOL operations. Every region is checked before anything in it is
  trusted: each address it holds must lie inside the caller's own loaded image, so that no
  caller can make the provider read or write memory that is not its own. A table or import
  region that fails a check is refused whole, with nothing written. Every call runs at
  TPL_NOTIFY, so that a timer callback never sees a table or a region half updated.
**/
#include "DllLinkProvider.h"

static EFI_BOOT_SERVICES   *mBootServices;
static EFI_HANDLE          mProviderImage;
static DLL_LINK_CALL_HOOK  mCallHook;
static DLL_LINK_STATE      *mState;
static EFI_EVENT           mExitEvent;          // signalled by ExitBootServices
static BOOLEAN             mBootServicesEnded;  // since then every operation is refused

static VOID EFIAPI
OnExitBootServices (
  EFI_EVENT  Event,
  VOID       *Context
  );

EFI_STATUS
DllLinkInitialize (
  EFI_HANDLE          ProviderImage,
  EFI_BOOT_SERVICES   *BootServices,
  DLL_LINK_CALL_HOOK  Hook
  )
{
  DLL_LINK_STATE  *State;
  EFI_STATUS      Status;

  // Pool memory is not cleared: every entry starts free.
  Status = BootServices->AllocatePool (EfiBootServicesData, sizeof (DLL_LINK_STATE), (VOID **)&State);
  if (EFI_ERROR (Status)) {
    return EFI_OUT_OF_RESOURCES;
  }

  // At TPL_NOTIFY, as every operation runs: the notification never finds one half done.
  Status = BootServices->CreateEvent (EVT_SIGNAL_EXIT_BOOT_SERVICES, TPL_NOTIFY, OnExitBootServices, NULL, &mExitEvent);
  if (EFI_ERROR (Status)) {
    BootServices->FreePool (State);
    return Status;
  }

  for (DLL_LINK_EXPORTER &Exporter : State->Exporters) {
    Exporter.ImageHandle = NULL;
  }

  for (DLL_LINK_IMPORTER &Importer : State->Importers) {
    Importer.ImageHandle = NULL;
  }

  mState             = State;
  mProviderImage     = ProviderImage;
  mCallHook          = Hook;
  mBootServicesEnded = FALSE;
  mBootServices      = BootServices;
  return EFI_SUCCESS;
}

VOID
DllLinkShutdown (
  VOID
  )
{
  EFI_BOOT_SERVICES  *BootServices = mBootServices;

  mBootServices = NULL;
  if (mState != NULL) {
    BootServices->CloseEvent (mExitEvent);
    BootServices->FreePool (mState);
    mState = NULL;
  }
}

const DLL_LINK_STATE *
DllLinkState (
  VOID
  )
{
  return mState;
}

const DLL_LINK_EXPORTER *
DllLinkFindExporter (
  const DLL_LINK_STATE  &State,
  const EFI_GUID        &LibraryGuid
  )
{
  for (const DLL_LINK_EXPORTER &Exporter : State.Exporters) {
    if ((Exporter.ImageHandle != NULL) && CompareGuid (Exporter.LibraryGuid, LibraryGuid)) {
      return &Exporter;
    }
  }

  return NULL;
}

// A caller's Loaded Image protocol, and the bytes of its image, [Base, Base + Size).
namespace {
struct IMAGE_BOUNDS {
  const EFI_LOADED_IMAGE_PROTOCOL    *Protocol;
  UINTN                              Base;
  UINTN                              Size;
};
} // namespace

//
// The loaded image on ImageHandle; EFI_INVALID_PARAMETER when the handle holds none, or when it
// is the provider's own: no caller speaks for the provider, whose image holds what it keeps.
//
static EFI_STATUS
CallerImage (
  EFI_HANDLE    ImageHandle,
  IMAGE_BOUNDS  *Bounds
  )
{
  EFI_LOADED_IMAGE_PROTOCOL  *Image;

  if ((ImageHandle == NULL) || (ImageHandle == mProviderImage) ||
      EFI_ERROR (mBootServices->HandleProtocol (ImageHandle, &gEfiLoadedImageProtocolGuid, (VOID **)&Image)) ||
      (Image == NULL) || ((UINTN)Image->ImageBase + Image->ImageSize < (UINTN)Image->ImageBase))
  {
    return EFI_INVALID_PARAMETER;
  }

  Bounds->Protocol = Image;
  Bounds->Base     = (UINTN)Image->ImageBase;
  Bounds->Size     = Image->ImageSize;
  return EFI_SUCCESS;
}

// Length bytes at Address, every one of them inside the image.
static BOOLEAN
InImage (
  const IMAGE_BOUNDS  &Image,
  const VOID          *Address,
  UINTN               Length
  )
{
  UINTN  Offset = (UINTN)Address - Image.Base;

  return (UINTN)Address >= Image.Base && Offset <= Image.Size && Length <= Image.Size - Offset;
}

//
// A name: at most kDllLinkMaxNameLength bytes and a NUL, all inside the image. Nothing past
// the image's last byte is read.
//
static BOOLEAN
IsName (
  const IMAGE_BOUNDS  &Image,
  const CHAR8         *Name
  )
{
  if (!InImage (Image, Name, 1)) {
    return FALSE;
  }

  UINTN  Room  = Image.Base + Image.Size - (UINTN)Name;
  UINTN  Limit = (Room < kDllLinkMaxNameLength + 1) ? Room : kDllLinkMaxNameLength + 1;

  for (UINTN Index = 0; Index < Limit; Index++) {
    if (Name[Index] == '\0') {
      return TRUE;
    }
  }

  return FALSE;
}

// The length of a region that starts at an 8-byte boundary and lies inside the image.
static EFI_STATUS
RegionLength (
  const IMAGE_BOUNDS  &Image,
  const VOID          *RegionStart,
  const VOID          *RegionEnd,
  UINTN               *Length
  )
{
  if ((RegionStart == NULL) || ((UINTN)RegionStart % 8 != 0) || ((UINTN)RegionEnd < (UINTN)RegionStart) ||
      !InImage (Image, RegionStart, (UINTN)RegionEnd - (UINTN)RegionStart))
  {
    return EFI_INVALID_PARAMETER;
  }

  *Length = (UINTN)RegionEnd - (UINTN)RegionStart;
  return EFI_SUCCESS;
}

//
// An export table: exactly TableSize bytes of header and whole rows, a library GUID, and rows
// with a routine and a name each, sorted by name and unique (strictly ascending); the GUID, the
// routines and the names all in the image.
//
static EFI_STATUS
CheckExportTable (
  const IMAGE_BOUNDS  &Image,
  const VOID          *RegionStart,
  const VOID          *RegionEnd,
  UINTN               *RowCount
  )
{
  EFI_STATUS              Status;
  UINTN                   Length;
  const DLL_EXPORT_TABLE  *Table;
  const DLL_EXPORT_ENTRY  *Rows;

  Status = RegionLength (Image, RegionStart, RegionEnd, &Length);
  if (EFI_ERROR (Status)) {
    return Status;
  }

  Table = (const DLL_EXPORT_TABLE *)RegionStart;
  if ((Length < sizeof (DLL_EXPORT_TABLE)) || (Table->TableSize != Length) ||
      ((Length - sizeof (DLL_EXPORT_TABLE)) % sizeof (DLL_EXPORT_ENTRY) != 0))
  {
    return EFI_BAD_BUFFER_SIZE;
  }

  if (!InImage (Image, Table->LibraryGuid, sizeof (EFI_GUID))) {
    return EFI_INVALID_PARAMETER;
  }

  Rows      = (const DLL_EXPORT_ENTRY *)(Table + 1);
  *RowCount = (Length - sizeof (DLL_EXPORT_TABLE)) / sizeof (DLL_EXPORT_ENTRY);
  for (UINTN Index = 0; Index < *RowCount; Index++) {
    if (!InImage (Image, (const VOID *)Rows[Index].Function, 1) || !IsName (Image, Rows[Index].Name)) {
      return EFI_INVALID_PARAMETER;
    }

    if ((Index > 0) && (CompareExportNames (Rows[Index - 1].Name, Rows[Index].Name) >= 0)) {
      return EFI_INVALID_PARAMETER;
    }
  }

  return EFI_SUCCESS;
}

// Whether the 8-byte word at Slot shares a byte with [Start, End).
static BOOLEAN
SlotOverlaps (
  VOID *const  *Slot,
  const VOID   *Start,
  const VOID   *End
  )
{
  return (UINTN)Slot + sizeof (VOID *) > (UINTN)Start && (UINTN)Slot < (UINTN)End;
}

//
// Whether the word at Slot lies on anything the provider reads or writes later: a registered
// export table, the rows of a resolved region (their Slot fields among them), or the provider's
// own record. Filling such a word would change a name the provider then reads, a slot address
// it then writes through, or a region that then no longer reads as registered and is dropped
// with its slots still filled.
//
static BOOLEAN
SlotOnRegistration (
  VOID *const  *Slot
  )
{
  if (SlotOverlaps (Slot, mState, mState + 1) || SlotOverlaps (Slot, &gDllLinkProtocol, &gDllLinkProtocol + 1)) {
    return TRUE;
  }

  for (const DLL_LINK_EXPORTER &Exporter : mState->Exporters) {
    if ((Exporter.ImageHandle != NULL) && SlotOverlaps (Slot, Exporter.Table, Exporter.Rows + Exporter.RowCount)) {
      return TRUE;
    }
  }

  for (const DLL_LINK_IMPORTER &Importer : mState->Importers) {
    if ((Importer.ImageHandle != NULL) && SlotOverlaps (Slot, Importer.Start, Importer.End)) {
      return TRUE;
    }
  }

  return FALSE;
}

//
// Whether [Start, End) holds a slot of a resolved region: a release or a withdrawal would write
// over it. A table or region laid there is refused as a slot on a registration is.
//
static BOOLEAN
HoldsResolvedSlot (
  const VOID  *Start,
  const VOID  *End
  )
{
  for (const DLL_LINK_IMPORTER &Importer : mState->Importers) {
    if (Importer.ImageHandle == NULL) {
      continue;
    }

    for (const DLL_IMPORT_ENTRY *Row = Importer.Start; Row < Importer.End; Row++) {
      if (SlotOverlaps (Row->Slot, Start, End)) {
        return TRUE;
      }
    }
  }

  return FALSE;
}

//
// An import region: whole rows, each with a name, a library GUID and a slot in the image. A
// slot is one aligned 8-byte word on none of the region's own rows and on nothing registered,
// so that filling it changes no row, no table and no record the provider keeps; and the rows
// lie on no slot already resolved.
//
static EFI_STATUS
CheckImportRegion (
  const IMAGE_BOUNDS  &Image,
  const VOID          *RegionStart,
  const VOID          *RegionEnd
  )
{
  EFI_STATUS              Status;
  UINTN                   Length;
  const DLL_IMPORT_ENTRY  *Row;

  Status = RegionLength (Image, RegionStart, RegionEnd, &Length);
  if (EFI_ERROR (Status)) {
    return Status;
  }

  if (Length % sizeof (DLL_IMPORT_ENTRY) != 0) {
    return EFI_BAD_BUFFER_SIZE;
  }

  if (HoldsResolvedSlot (RegionStart, RegionEnd)) {
    return EFI_INVALID_PARAMETER;
  }

  for (Row = (const DLL_IMPORT_ENTRY *)RegionStart; Row < (const DLL_IMPORT_ENTRY *)RegionEnd; Row++) {
    if (!IsName (Image, Row->Name) || !InImage (Image, Row->LibraryGuid, sizeof (EFI_GUID)) ||
        !InImage (Image, Row->Slot, sizeof (VOID *)) || ((UINTN)Row->Slot % 8 != 0) ||
        SlotOverlaps (Row->Slot, RegionStart, RegionEnd) || SlotOnRegistration (Row->Slot))
    {
      return EFI_INVALID_PARAMETER;
    }
  }

  return EFI_SUCCESS;
}

// FNV-1a over a region's bytes: what tells a region that still reads as registered.
static UINT64
Digest (
  const VOID  *Start,
  const VOID  *End
  )
{
  UINT64  Hash = 0xCBF29CE484222325ULL;

  for (const UINT8 *Byte = (const UINT8 *)Start; Byte < (const UINT8 *)End; Byte++) {
    Hash = (Hash ^ *Byte) * 0x100000001B3ULL;
  }

  return Hash;
}

static DLL_LINK_OWNER
OwnerOf (
  const IMAGE_BOUNDS  &Image,
  const VOID          *RegionStart,
  const VOID          *RegionEnd
  )
{
  return { Image.Protocol, Image.Base, Image.Size, Digest (RegionStart, RegionEnd) };
}

//
// The registration's image is still there: the handle holds the same Loaded Image protocol
// over the same bytes (so the region is mapped and still the image's), and the region reads as
// it did. A handle that is gone, or that the firmware has given to another image since, fails.
//
static BOOLEAN
StillLoaded (
  EFI_HANDLE            ImageHandle,
  const DLL_LINK_OWNER  &Owner,
  const VOID            *RegionStart,
  const VOID            *RegionEnd
  )
{
  IMAGE_BOUNDS  Image;

  return !EFI_ERROR (CallerImage (ImageHandle, &Image)) && Image.Protocol == Owner.LoadedImage &&
         Image.Base == Owner.ImageBase && Image.Size == Owner.ImageSize &&
         Digest (RegionStart, RegionEnd) == Owner.RegionDigest;
}

//
// Clears every slot of the resolved regions that points into Library's image: those filled from
// its table, whose routines all lie there. What is compared is the slot's own value and the
// bounds the provider recorded at registration, never a GUID or name a row points to: the
// caller's memory, which filling a slot (one laid on a row's GUID, say) or the caller itself may
// have changed since, and a slot missed would jump into freed memory.
//
static VOID
ClearSlotsInto (
  const DLL_LINK_OWNER  &Library
  )
{
  for (const DLL_LINK_IMPORTER &Importer : mState->Importers) {
    if (Importer.ImageHandle == NULL) {
      continue;
    }

    for (const DLL_IMPORT_ENTRY *Row = Importer.Start; Row < Importer.End; Row++) {
      if ((UINTN)*Row->Slot - Library.ImageBase < Library.ImageSize) {
        *Row->Slot = NULL;
      }
    }
  }
}

//
// Drops the registrations of images that are gone, before any is read: import regions without
// a write, then export tables, whose slots in the regions still there are cleared as a
// withdrawal would clear them (they point into freed memory).
//
static VOID
DropGoneImages (
  VOID
  )
{
  for (DLL_LINK_IMPORTER &Importer : mState->Importers) {
    if ((Importer.ImageHandle != NULL) && !StillLoaded (Importer.ImageHandle, Importer.Owner, Importer.Start, Importer.End)) {
      Importer.ImageHandle = NULL;
    }
  }

  for (DLL_LINK_EXPORTER &Exporter : mState->Exporters) {
    if ((Exporter.ImageHandle != NULL) && !StillLoaded (Exporter.ImageHandle, Exporter.Owner, Exporter.Table, Exporter.Rows + Exporter.RowCount)) {
      Exporter.ImageHandle = NULL;
      ClearSlotsInto (Exporter.Owner);
    }
  }
}

// Binary search of the library's sorted rows; NULL when the library or the name is unknown.
static VOID *
Lookup (
  const EFI_GUID  &LibraryGuid,
  const CHAR8     *Name
  )
{
  const DLL_LINK_EXPORTER  *Exporter;
  UINTN                    Low;
  UINTN                    High;

  Exporter = DllLinkFindExporter (*mState, LibraryGuid);
  if (Exporter == NULL) {
    return NULL;
  }

  Low  = 0;
  High = Exporter->RowCount;
  while (Low < High) {
    UINTN  Middle = Low + (High - Low) / 2;
    INTN   Order  = CompareExportNames (Name, Exporter->Rows[Middle].Name);

    if (Order == 0) {
      return (VOID *)Exporter->Rows[Middle].Function;
    }

    if (Order < 0) {
      High = Middle;
    } else {
      Low = Middle + 1;
    }
  }

  return NULL;
}

static EFI_STATUS
Register (
  EFI_HANDLE  ImageHandle,
  const VOID  *RegionStart,
  const VOID  *RegionEnd
  )
{
  EFI_STATUS              Status;
  IMAGE_BOUNDS            Image;
  UINTN                   RowCount;
  const DLL_EXPORT_TABLE  *Table;
  DLL_LINK_EXPORTER       *Free;

  Status = CallerImage (ImageHandle, &Image);
  if (!EFI_ERROR (Status)) {
    Status = CheckExportTable (Image, RegionStart, RegionEnd, &RowCount);
  }

  if (!EFI_ERROR (Status) && HoldsResolvedSlot (RegionStart, RegionEnd)) {
    Status = EFI_INVALID_PARAMETER;
  }

  if (EFI_ERROR (Status)) {
    return Status;
  }

  //
  // One table per image, and one image per library: a second table of the same library would
  // make every lookup of its names ambiguous.
  //
  Table = (const DLL_EXPORT_TABLE *)RegionStart;
  Free  = NULL;
  for (DLL_LINK_EXPORTER &Exporter : mState->Exporters) {
    if (Exporter.ImageHandle == NULL) {
      Free = (Free == NULL) ? &Exporter : Free;
    } else if ((Exporter.ImageHandle == ImageHandle) || CompareGuid (Exporter.LibraryGuid, *Table->LibraryGuid)) {
      return EFI_ALREADY_STARTED;
    }
  }

  if (Free == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }

  Free->ImageHandle = ImageHandle;
  Free->Table       = Table;
  Free->Rows        = (const DLL_EXPORT_ENTRY *)(Table + 1);
  Free->RowCount    = RowCount;
  Free->LibraryGuid = *Table->LibraryGuid;
  Free->Owner       = OwnerOf (Image, RegionStart, RegionEnd);
  return EFI_SUCCESS;
}

static EFI_STATUS
Unregister (
  EFI_HANDLE  ImageHandle,
  const VOID  *RegionStart,
  const VOID  *RegionEnd
  )
{
  IMAGE_BOUNDS  Image;

  if (EFI_ERROR (CallerImage (ImageHandle, &Image))) {
    return EFI_INVALID_PARAMETER;
  }

  for (DLL_LINK_EXPORTER &Exporter : mState->Exporters) {
    if ((Exporter.ImageHandle == NULL) || (Exporter.ImageHandle != ImageHandle) ||
        (Exporter.Table != RegionStart) || (Exporter.Rows + Exporter.RowCount != RegionEnd))
    {
      continue;
    }

    //
    // The library's image is about to go away: every slot filled from it would jump into freed
    // memory. Cleared, it traps in the importer's thunk instead.
    //
    ClearSlotsInto (Exporter.Owner);
    Exporter.ImageHandle = NULL;
    return EFI_SUCCESS;
  }

  return EFI_NOT_FOUND;
}

//
// An empty region has nothing to fill and is not kept. A region resolved again by the same
// image, from the same start, is filled again under its one registration: a handle the firmware
// gave a new image after the old one returned without releasing cannot be told from a repeated
// call, and either way the region's slots are the caller's own. That registration then covers
// the new rows only, so the slots of old rows past a new, shorter end are cleared first: kept
// filled, no release and no withdrawal of their library would ever clear them. Refusing the
// call instead would lock out a new image on a reused handle whose region reads as the old one.
//
static EFI_STATUS
Resolve (
  EFI_HANDLE  ImageHandle,
  const VOID  *RegionStart,
  const VOID  *RegionEnd
  )
{
  EFI_STATUS         Status;
  IMAGE_BOUNDS       Image;
  DLL_LINK_IMPORTER  *Free;

  Status = CallerImage (ImageHandle, &Image);
  if (!EFI_ERROR (Status)) {
    Status = CheckImportRegion (Image, RegionStart, RegionEnd);
  }

  if (EFI_ERROR (Status) || (RegionStart == RegionEnd)) {
    return Status;
  }

  Free = NULL;
  for (DLL_LINK_IMPORTER &Importer : mState->Importers) {
    if ((Importer.ImageHandle == ImageHandle) && (Importer.Start == RegionStart)) {
      Free = &Importer;
      break;
    }

    if ((Importer.ImageHandle == NULL) && (Free == NULL)) {
      Free = &Importer;
    }
  }

  if (Free == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }

  if (Free->ImageHandle != NULL) {
    for (const DLL_IMPORT_ENTRY *Row = (const DLL_IMPORT_ENTRY *)RegionEnd; Row < Free->End; Row++) {
      *Row->Slot = NULL;
    }
  }

  //
  // Every row is filled, found or not, so that the region holds no stale address; the region
  // is kept even when a name is missing, since the names found are in use from now on.
  //
  Free->ImageHandle = ImageHandle;
  Free->Start       = (const DLL_IMPORT_ENTRY *)RegionStart;
  Free->End         = (const DLL_IMPORT_ENTRY *)RegionEnd;
  Free->Owner       = OwnerOf (Image, RegionStart, RegionEnd);
  for (const DLL_IMPORT_ENTRY *Row = Free->Start; Row < Free->End; Row++) {
    *Row->Slot = Lookup (*Row->LibraryGuid, Row->Name);
    if (*Row->Slot == NULL) {
      Status = EFI_NOT_FOUND;
    }
  }

  return Status;
}

// An empty region was never kept, and has nothing to release.
static EFI_STATUS
Release (
  EFI_HANDLE  ImageHandle,
  const VOID  *RegionStart,
  const VOID  *RegionEnd
  )
{
  IMAGE_BOUNDS  Image;

  if (EFI_ERROR (CallerImage (ImageHandle, &Image))) {
    return EFI_INVALID_PARAMETER;
  }

  if (RegionStart == RegionEnd) {
    return EFI_SUCCESS;
  }

  for (DLL_LINK_IMPORTER &Importer : mState->Importers) {
    if ((Importer.ImageHandle != NULL) && (Importer.ImageHandle == ImageHandle) &&
        (Importer.Start == RegionStart) && (Importer.End == RegionEnd))
    {
      for (const DLL_IMPORT_ENTRY *Row = Importer.Start; Row < Importer.End; Row++) {
        *Row->Slot = NULL;
      }

      Importer.ImageHandle = NULL;
      return EFI_SUCCESS;
    }
  }

  return EFI_NOT_FOUND;
}

//
// Each operation as the protocol calls it: the work above and the hook, both at TPL_NOTIFY. A
// caller already above TPL_NOTIFY is refused with EFI_UNSUPPORTED: the firmware's protocol
// services it needs may not be called there, and the priority may not be lowered.
//
template<DLL_LINK_OPERATION Operation, EFI_STATUS (*Work)(EFI_HANDLE, const VOID *, const VOID *)>
static EFI_STATUS EFIAPI
Logged (
  EFI_HANDLE  ImageHandle,
  const VOID  *RegionStart,
  const VOID  *RegionEnd
  )
{
  EFI_STATUS  Status;
  EFI_TPL     Tpl;
  BOOLEAN     Raised;

  if ((mBootServices == NULL) || mBootServicesEnded) {
    return EFI_NOT_READY;
  }

  // The caller's priority: raising to the highest level returns it.
  Tpl = mBootServices->RaiseTPL (TPL_HIGH_LEVEL);
  mBootServices->RestoreTPL (Tpl);
  Raised = Tpl <= TPL_NOTIFY;
  if (Raised) {
    Tpl = mBootServices->RaiseTPL (TPL_NOTIFY);
    DropGoneImages ();
    Status = Work (ImageHandle, RegionStart, RegionEnd);
  } else {
    Status = EFI_UNSUPPORTED;
  }

  if (mCallHook != NULL) {
    mCallHook ({ Operation, ImageHandle, RegionStart, RegionEnd, Status });
  }

  if (Raised) {
    mBootServices->RestoreTPL (Tpl);
  }

  return Status;
}

//
// ExitBootServices ends the boot services, and with them the memory the exported routines live
// in, which the operating system may reuse from now on. Every slot still filled is cleared, so
// that a stray call traps in its importer's thunk at once instead of running whatever then
// occupies that memory; regions of images that are gone are dropped untouched first, as before
// any operation. The provider serves no call after this: nothing may be registered again.
//
static VOID EFIAPI
OnExitBootServices (
  EFI_EVENT  Event,
  VOID       *Context
  )
{
  DropGoneImages ();
  for (DLL_LINK_IMPORTER &Importer : mState->Importers) {
    if (Importer.ImageHandle == NULL) {
      continue;
    }

    for (const DLL_IMPORT_ENTRY *Row = Importer.Start; Row < Importer.End; Row++) {
      *Row->Slot = NULL;
    }

    Importer.ImageHandle = NULL;
  }

  for (DLL_LINK_EXPORTER &Exporter : mState->Exporters) {
    Exporter.ImageHandle = NULL;
  }

  mBootServicesEnded = TRUE;
}

constinit const DLL_LINK_PROTOCOL  gDllLinkProtocol = {
  Logged<DllLinkRegisterExports, Register>,
  Logged<DllLinkUnregisterExports, Unregister>,
  Logged<DllLinkResolveImports, Resolve>,
  Logged<DllLinkReleaseImports, Release>
};

EFI_STATUS
DllLinkStart (
  EFI_HANDLE                    ImageHandle,
  EFI_SYSTEM_TABLE              *SystemTable,
  DLL_LINK_CALL_HOOK            Hook,
  const DLL_LINK_TEST_PROTOCOL  *TestInterface
  )
{
  EFI_BOOT_SERVICES  *BootServices = SystemTable->BootServices;
  EFI_STATUS         Status;
  VOID               *Existing;
  EFI_HANDLE         Handle;

  // A second provider would split the registrations between two records.
  if (!EFI_ERROR (BootServices->LocateProtocol (&gDllLinkProtocolGuid, NULL, &Existing))) {
    return EFI_ALREADY_STARTED;
  }

  Status = DllLinkInitialize (ImageHandle, BootServices, Hook);
  if (EFI_ERROR (Status)) {
    return Status;
  }

  Handle = NULL;
  Status = BootServices->InstallProtocolInterface (&Handle, &gDllLinkProtocolGuid, EFI_NATIVE_INTERFACE, const_cast<DLL_LINK_PROTOCOL *>(&gDllLinkProtocol));
  if (!EFI_ERROR (Status) && (TestInterface != NULL)) {
    Status = BootServices->InstallProtocolInterface (&Handle, &gDllLinkTestProtocolGuid, EFI_NATIVE_INTERFACE, const_cast<DLL_LINK_TEST_PROTOCOL *>(TestInterface));
    if (EFI_ERROR (Status)) {
      BootServices->UninstallProtocolInterface (Handle, &gDllLinkProtocolGuid, const_cast<DLL_LINK_PROTOCOL *>(&gDllLinkProtocol));
    }
  }

  // The firmware unloads a driver whose entry fails: nothing of it may stay in service.
  if (EFI_ERROR (Status)) {
    DllLinkShutdown ();
  }

  return Status;
}
