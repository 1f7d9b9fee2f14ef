/** @file
  The four DLL_LINK_PROTOCOL operations. Every region is checked before anything in it is
  trusted; a table or import region that fails a check is refused whole, with nothing written.
  Every call, refused or not, is logged in the provider record.
**/
#include "DllLinkProvider.h"

// A name is a non-NULL pointer to at most DLL_LINK_MAX_NAME_LENGTH bytes and a NUL.
static BOOLEAN
IsName (
  const CHAR8  *Name
  )
{
  if (Name == NULL) {
    return FALSE;
  }

  for (UINTN Index = 0; Index <= DLL_LINK_MAX_NAME_LENGTH; Index++) {
    if (Name[Index] == '\0') {
      return TRUE;
    }
  }

  return FALSE;
}

// The length of a region that starts at an 8-byte boundary and does not end before it starts.
static EFI_STATUS
RegionLength (
  const VOID  *RegionStart,
  const VOID  *RegionEnd,
  UINTN       *Length
  )
{
  if ((RegionStart == NULL) || ((UINTN)RegionStart % 8 != 0) || ((UINTN)RegionEnd < (UINTN)RegionStart)) {
    return EFI_INVALID_PARAMETER;
  }

  *Length = (UINTN)RegionEnd - (UINTN)RegionStart;
  return EFI_SUCCESS;
}

//
// An export table: exactly TableSize bytes of header and whole rows, a library GUID, and rows
// with a routine and a name each, sorted by name and unique (strictly ascending).
//
static EFI_STATUS
CheckExportTable (
  const VOID  *RegionStart,
  const VOID  *RegionEnd,
  UINTN       *RowCount
  )
{
  EFI_STATUS              Status;
  UINTN                   Length;
  const DLL_EXPORT_TABLE  *Table;
  const DLL_EXPORT_ENTRY  *Rows;

  Status = RegionLength (RegionStart, RegionEnd, &Length);
  if (EFI_ERROR (Status)) {
    return Status;
  }

  Table = (const DLL_EXPORT_TABLE *)RegionStart;
  if ((Length < sizeof (DLL_EXPORT_TABLE)) || (Table->TableSize != Length) ||
      ((Length - sizeof (DLL_EXPORT_TABLE)) % sizeof (DLL_EXPORT_ENTRY) != 0))
  {
    return EFI_BAD_BUFFER_SIZE;
  }

  if (Table->LibraryGuid == NULL) {
    return EFI_INVALID_PARAMETER;
  }

  Rows      = (const DLL_EXPORT_ENTRY *)(Table + 1);
  *RowCount = (Length - sizeof (DLL_EXPORT_TABLE)) / sizeof (DLL_EXPORT_ENTRY);
  for (UINTN Index = 0; Index < *RowCount; Index++) {
    if ((Rows[Index].Function == NULL) || !IsName (Rows[Index].Name)) {
      return EFI_INVALID_PARAMETER;
    }

    if ((Index > 0) && (CompareExportNames (Rows[Index - 1].Name, Rows[Index].Name) >= 0)) {
      return EFI_INVALID_PARAMETER;
    }
  }

  return EFI_SUCCESS;
}

// An import region: whole rows, each with a name, a library GUID and a slot. Empty is fine.
static EFI_STATUS
CheckImportRegion (
  const VOID  *RegionStart,
  const VOID  *RegionEnd
  )
{
  EFI_STATUS              Status;
  UINTN                   Length;
  const DLL_IMPORT_ENTRY  *Row;

  if (RegionStart == RegionEnd) {
    return EFI_SUCCESS;
  }

  Status = RegionLength (RegionStart, RegionEnd, &Length);
  if (EFI_ERROR (Status)) {
    return Status;
  }

  if (Length % sizeof (DLL_IMPORT_ENTRY) != 0) {
    return EFI_BAD_BUFFER_SIZE;
  }

  for (Row = (const DLL_IMPORT_ENTRY *)RegionStart; Row < (const DLL_IMPORT_ENTRY *)RegionEnd; Row++) {
    if (!IsName (Row->Name) || (Row->LibraryGuid == NULL) || (Row->Slot == NULL)) {
      return EFI_INVALID_PARAMETER;
    }
  }

  return EFI_SUCCESS;
}

static DLL_LINK_EXPORTER *
FindExporter (
  const EFI_GUID  &LibraryGuid
  )
{
  return const_cast<DLL_LINK_EXPORTER *>(DllLinkFindExporter (&gDllLinkProvider, LibraryGuid));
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

  Exporter = FindExporter (LibraryGuid);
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
  UINTN                   RowCount;
  const DLL_EXPORT_TABLE  *Table;
  DLL_LINK_EXPORTER       *Free;

  if (ImageHandle == NULL) {
    return EFI_INVALID_PARAMETER;
  }

  Status = CheckExportTable (RegionStart, RegionEnd, &RowCount);
  if (EFI_ERROR (Status)) {
    return Status;
  }

  //
  // One table per image, and one image per library: a second table of the same library would
  // make every lookup of its names ambiguous.
  //
  Table = (const DLL_EXPORT_TABLE *)RegionStart;
  Free  = NULL;
  for (DLL_LINK_EXPORTER &Exporter : gDllLinkProvider.Exporters) {
    if (Exporter.ImageHandle == NULL) {
      Free = (Free == NULL) ? &Exporter : Free;
    } else if ((Exporter.ImageHandle == ImageHandle) || CompareGuid (*Exporter.Table->LibraryGuid, *Table->LibraryGuid)) {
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
  return EFI_SUCCESS;
}

static EFI_STATUS
Unregister (
  EFI_HANDLE  ImageHandle,
  const VOID  *RegionStart,
  const VOID  *RegionEnd
  )
{
  for (DLL_LINK_EXPORTER &Exporter : gDllLinkProvider.Exporters) {
    if ((Exporter.ImageHandle == NULL) || (Exporter.ImageHandle != ImageHandle) ||
        (Exporter.Table != RegionStart) || (Exporter.Rows + Exporter.RowCount != RegionEnd))
    {
      continue;
    }

    //
    // The library's image is about to go away: every slot filled from it would jump into freed
    // memory. Cleared, it traps in the importer's thunk instead.
    //
    for (const DLL_LINK_IMPORTER &Importer : gDllLinkProvider.Importers) {
      if (Importer.ImageHandle == NULL) {
        continue;
      }

      for (const DLL_IMPORT_ENTRY *Row = Importer.Start; Row < Importer.End; Row++) {
        if (CompareGuid (*Row->LibraryGuid, *Exporter.Table->LibraryGuid)) {
          *Row->Slot = NULL;
        }
      }
    }

    Exporter.ImageHandle = NULL;
    return EFI_SUCCESS;
  }

  return EFI_NOT_FOUND;
}

static EFI_STATUS
Resolve (
  EFI_HANDLE  ImageHandle,
  const VOID  *RegionStart,
  const VOID  *RegionEnd
  )
{
  EFI_STATUS         Status;
  DLL_LINK_IMPORTER  *Free;

  if (ImageHandle == NULL) {
    return EFI_INVALID_PARAMETER;
  }

  Status = CheckImportRegion (RegionStart, RegionEnd);
  if (EFI_ERROR (Status)) {
    return Status;
  }

  Free = NULL;
  for (DLL_LINK_IMPORTER &Importer : gDllLinkProvider.Importers) {
    if (Importer.ImageHandle == NULL) {
      Free = (Free == NULL) ? &Importer : Free;
    } else if ((Importer.ImageHandle == ImageHandle) && (Importer.Start == RegionStart)) {
      return EFI_ALREADY_STARTED;
    }
  }

  if (Free == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }

  //
  // Every row is filled, found or not, so that the region holds no stale address; the region
  // is kept even when a name is missing, since the names found are in use from now on.
  //
  Free->ImageHandle = ImageHandle;
  Free->Start       = (const DLL_IMPORT_ENTRY *)RegionStart;
  Free->End         = (const DLL_IMPORT_ENTRY *)RegionEnd;
  for (const DLL_IMPORT_ENTRY *Row = Free->Start; Row < Free->End; Row++) {
    *Row->Slot = Lookup (*Row->LibraryGuid, Row->Name);
    if (*Row->Slot == NULL) {
      Status = EFI_NOT_FOUND;
    }
  }

  return Status;
}

static EFI_STATUS
Release (
  EFI_HANDLE  ImageHandle,
  const VOID  *RegionStart,
  const VOID  *RegionEnd
  )
{
  for (DLL_LINK_IMPORTER &Importer : gDllLinkProvider.Importers) {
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
// Each operation as the protocol calls it: the work above, logged with its status.
//
template<DLL_LINK_OPERATION Operation, EFI_STATUS (*Work)(EFI_HANDLE, const VOID *, const VOID *)>
static EFI_STATUS EFIAPI
Logged (
  EFI_HANDLE  ImageHandle,
  const VOID  *RegionStart,
  const VOID  *RegionEnd
  )
{
  EFI_STATUS     Status = Work (ImageHandle, RegionStart, RegionEnd);
  DLL_LINK_CALL  &Call  = gDllLinkProvider.Log[gDllLinkProvider.CallCount % DLL_LINK_LOG_SIZE];

  Call.Operation   = Operation;
  Call.ImageHandle = ImageHandle;
  Call.RegionStart = RegionStart;
  Call.RegionEnd   = RegionEnd;
  Call.Status      = Status;
  gDllLinkProvider.CallCount++;
  return Status;
}

constinit DLL_LINK_PROVIDER  gDllLinkProvider = {
  {
    Logged<DllLinkRegisterExports, Register>,
    Logged<DllLinkUnregisterExports, Unregister>,
    Logged<DllLinkResolveImports, Resolve>,
    Logged<DllLinkReleaseImports, Release>
  },
  DLL_LINK_PROVIDER_SIGNATURE
};
