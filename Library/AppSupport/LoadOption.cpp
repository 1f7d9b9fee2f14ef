/** @file
  Driver load options.
**/
#include "LoadOption.h"

static constexpr UINTN  kNameLength = 10;    // "Driver####"

DRIVER_OPTION_NAME
DriverOptionName (
  UINT16  Number
  )
{
  DRIVER_OPTION_NAME  Name = { { u'D', u'r', u'i', u'v', u'e', u'r' } };

  for (UINTN Digit = 0; Digit < 4; Digit++) {
    Name.Text[6 + Digit] = u"0123456789ABCDEF"[(Number >> (12 - 4 * Digit)) & 0xF];
  }

  Name.Text[kNameLength] = u'\0';
  return Name;
}

// The option number of a "Driver####" name, or -1 for any other name.
static INT32
DriverOptionNumber (
  const CHAR16  *Name
  )
{
  static constexpr const CHAR16  *Prefix = u"Driver";
  INT32                          Number  = 0;

  for (UINTN Index = 0; Index < 6; Index++) {
    if (Name[Index] != Prefix[Index]) {
      return -1;
    }
  }

  for (UINTN Index = 6; Index < kNameLength; Index++) {
    CHAR16  Digit = Name[Index];

    if ((Digit >= u'0') && (Digit <= u'9')) {
      Number = Number * 16 + (Digit - u'0');
    } else if ((Digit >= u'A') && (Digit <= u'F')) {
      Number = Number * 16 + (Digit - u'A' + 10);
    } else {
      return -1;
    }
  }

  return (Name[kNameLength] == u'\0') ? Number : -1;
}

static UINTN
Length16 (
  const CHAR16  *Text
  )
{
  UINTN  Length = 0;

  while (Text[Length] != u'\0') {
    Length++;
  }

  return Length;
}

static VOID
Put16 (
  UINT8   *Bytes,
  UINT16  Value
  )
{
  Bytes[0] = (UINT8)Value;
  Bytes[1] = (UINT8)(Value >> 8);
}

static UINT16
Get16 (
  const UINT8  *Bytes
  )
{
  return (UINT16)(Bytes[0] | (Bytes[1] << 8));
}

UINTN
DevicePathSize (
  const EFI_DEVICE_PATH_PROTOCOL  *Path,
  UINTN                           Limit
  )
{
  const UINT8  *Node = (const UINT8 *)Path;
  UINTN        Size  = 0;

  for ( ; ; ) {
    UINTN  Length;

    if (Limit - Size < sizeof (EFI_DEVICE_PATH_PROTOCOL)) {
      return 0;
    }

    Length = DevicePathNodeLength ((const EFI_DEVICE_PATH_PROTOCOL *)(Node + Size));
    if ((Length < sizeof (EFI_DEVICE_PATH_PROTOCOL)) || (Length > Limit - Size)) {
      return 0;
    }

    Size += Length;
    if (IsDevicePathEnd ((const EFI_DEVICE_PATH_PROTOCOL *)(Node + Size - Length))) {
      return Size;
    }
  }
}

UINTN
BuildFileDevicePath (
  UINT8                           *Buffer,
  UINTN                           Capacity,
  const EFI_DEVICE_PATH_PROTOCOL  *Volume,
  const CHAR16                    *FilePath
  )
{
  const UINT8  *Nodes       = (const UINT8 *)Volume;
  UINTN        NodesSize    = 0;
  UINTN        FileNodeSize = sizeof (EFI_DEVICE_PATH_PROTOCOL) + (Length16 (FilePath) + 1) * sizeof (CHAR16);
  UINTN        Size;
  UINT8        *Next;

  //
  // The whole path is checked first, so that every node's length up to its end holds. The
  // volume's nodes are those before its first end node, of whatever length and subtype (an
  // end of instance comes before the path's next instance).
  //
  if (DevicePathSize (Volume, kDevicePathMaxSize) == 0) {
    return 0;
  }

  while (((const EFI_DEVICE_PATH_PROTOCOL *)(Nodes + NodesSize))->Type != END_DEVICE_PATH_TYPE) {
    NodesSize += DevicePathNodeLength ((const EFI_DEVICE_PATH_PROTOCOL *)(Nodes + NodesSize));
  }

  Size = NodesSize + FileNodeSize + sizeof (EFI_DEVICE_PATH_PROTOCOL);
  if ((FileNodeSize > 0xFFFF) || (Size > Capacity)) {
    return 0;
  }

  Next = Buffer;
  for (UINTN Index = 0; Index < NodesSize; Index++) {
    *Next++ = Nodes[Index];
  }

  Next[0] = MEDIA_DEVICE_PATH;
  Next[1] = MEDIA_FILEPATH_DP;
  Put16 (Next + 2, (UINT16)FileNodeSize);
  Next += sizeof (EFI_DEVICE_PATH_PROTOCOL);
  for (UINTN Index = 0; Index * sizeof (CHAR16) < FileNodeSize - sizeof (EFI_DEVICE_PATH_PROTOCOL); Index++, Next += 2) {
    Put16 (Next, FilePath[Index]);
  }

  Next[0] = END_DEVICE_PATH_TYPE;
  Next[1] = END_ENTIRE_DEVICE_PATH_SUBTYPE;
  Put16 (Next + 2, sizeof (EFI_DEVICE_PATH_PROTOCOL));
  return Size;
}

UINTN
BuildDriverOption (
  UINT8                           *Buffer,
  UINTN                           Capacity,
  const CHAR16                    *Description,
  const EFI_DEVICE_PATH_PROTOCOL  *Volume,
  const CHAR16                    *FilePath
  )
{
  UINTN  DescriptionSize = (Length16 (Description) + 1) * sizeof (CHAR16);
  UINTN  PathSize;
  UINT8  *Next;

  if (kLoadOptionHeaderSize + DescriptionSize > Capacity) {
    return 0;
  }

  Next     = Buffer + kLoadOptionHeaderSize + DescriptionSize;
  PathSize = BuildFileDevicePath (Next, Capacity - (UINTN)(Next - Buffer), Volume, FilePath);
  if ((PathSize == 0) || (PathSize > 0xFFFF)) {
    return 0;
  }

  Buffer[0] = LOAD_OPTION_ACTIVE;
  Buffer[1] = Buffer[2] = Buffer[3] = 0;
  Put16 (Buffer + 4, (UINT16)PathSize);
  Next = Buffer + kLoadOptionHeaderSize;
  for (UINTN Index = 0; Index * sizeof (CHAR16) < DescriptionSize; Index++, Next += 2) {
    Put16 (Next, Description[Index]);
  }

  return kLoadOptionHeaderSize + DescriptionSize + PathSize;
}

BOOLEAN
ParseLoadOption (
  const UINT8  *Data,
  UINTN        Size,
  LOAD_OPTION  *Option
  )
{
  UINTN  Offset = kLoadOptionHeaderSize;
  UINTN  PathLength;

  if (Size < kLoadOptionHeaderSize) {
    return FALSE;
  }

  Option->Attributes        = (UINT32)Get16 (Data) | ((UINT32)Get16 (Data + 2) << 16);
  Option->Description       = Data + Offset;
  Option->DescriptionLength = 0;
  for ( ; ; Offset += 2, Option->DescriptionLength++) {
    if (Size - Offset < 2) {
      return FALSE;
    }

    if (Get16 (Data + Offset) == 0) {
      break;
    }
  }

  Offset    += 2;
  PathLength = Get16 (Data + 4);
  if ((PathLength > Size - Offset) || (DevicePathSize ((const EFI_DEVICE_PATH_PROTOCOL *)(Data + Offset), PathLength) == 0)) {
    return FALSE;
  }

  Option->FilePath       = (const EFI_DEVICE_PATH_PROTOCOL *)(Data + Offset);
  Option->FilePathLength = PathLength;
  return TRUE;
}

static CHAR16
Upper (
  CHAR16  Character
  )
{
  return ((Character >= u'a') && (Character <= u'z')) ? (CHAR16)(Character - u'a' + u'A') : Character;
}

BOOLEAN
LoadOptionFileIs (
  const LOAD_OPTION  &Option,
  const CHAR16       *FileName
  )
{
  // The first device path of the list ends at its end node, which DevicePathSize found.
  return DevicePathFileIs (Option.FilePath, FileName);
}

BOOLEAN
DevicePathFileIs (
  const EFI_DEVICE_PATH_PROTOCOL  *Path,
  const CHAR16                    *FileName
  )
{
  const UINT8  *Node = (const UINT8 *)Path;
  const UINT8  *File = NULL;
  UINTN        FileLength;
  UINTN        NameLength = Length16 (FileName);

  for ( ; !IsDevicePathEnd ((const EFI_DEVICE_PATH_PROTOCOL *)Node); Node += DevicePathNodeLength ((const EFI_DEVICE_PATH_PROTOCOL *)Node)) {
    if ((Node[0] == MEDIA_DEVICE_PATH) && (Node[1] == MEDIA_FILEPATH_DP)) {
      File = Node;
    }
  }

  if (File == NULL) {
    return FALSE;
  }

  // The path's characters, up to its NUL or the node's end.
  FileLength = (DevicePathNodeLength ((const EFI_DEVICE_PATH_PROTOCOL *)File) - sizeof (EFI_DEVICE_PATH_PROTOCOL)) / 2;
  File      += sizeof (EFI_DEVICE_PATH_PROTOCOL);
  for (UINTN Index = 0; Index < FileLength; Index++) {
    if (Get16 (File + 2 * Index) == 0) {
      FileLength = Index;
    }
  }

  if ((FileLength < NameLength) ||
      ((FileLength > NameLength) && (Get16 (File + 2 * (FileLength - NameLength - 1)) != u'\\')))
  {
    return FALSE;
  }

  for (UINTN Index = 0; Index < NameLength; Index++) {
    if (Upper (Get16 (File + 2 * (FileLength - NameLength + Index))) != Upper (FileName[Index])) {
      return FALSE;
    }
  }

  return TRUE;
}

EFI_STATUS
ListDriverOptions (
  EFI_RUNTIME_SERVICES  *Runtime,
  UINT16                *Numbers,
  UINTN                 Capacity,
  UINTN                 *Count
  )
{
  CHAR16      Name[512];    // far longer than any variable name firmware uses
  EFI_GUID    Guid;
  EFI_STATUS  Status;

  *Count  = 0;
  Name[0] = u'\0';
  for ( ; ; ) {
    UINTN  Size = sizeof (Name);
    INT32  Number;

    Status = Runtime->GetNextVariableName (&Size, Name, &Guid);
    if (Status == EFI_NOT_FOUND) {
      return EFI_SUCCESS;
    }

    // A longer name than Name holds is no Driver####, but the walk cannot step over it.
    if (EFI_ERROR (Status)) {
      return Status;
    }

    Number = DriverOptionNumber (Name);
    if ((Number < 0) || !CompareGuid (Guid, gEfiGlobalVariableGuid)) {
      continue;
    }

    if (*Count == Capacity) {
      return EFI_BUFFER_TOO_SMALL;
    }

    Numbers[(*Count)++] = (UINT16)Number;
  }
}

EFI_STATUS
ReadGlobalVariable (
  EFI_RUNTIME_SERVICES  *Runtime,
  const CHAR16          *Name,
  VOID                  *Buffer,
  UINTN                 Capacity,
  UINTN                 *Size,
  UINT32                *Attributes
  )
{
  *Size = Capacity;
  return Runtime->GetVariable (Name, &gEfiGlobalVariableGuid, Attributes, Size, Buffer);
}
