/** @file
  File descriptors: 0, 1 and 2 the console's, the others files on the volume the image was
  loaded from (its Loaded Image's device, through that device's Simple File System), opened by
  path with '/' or '\\' between names, every path taken from the volume's root.

  The firmware opens a file for reading, or for reading and writing; the access a descriptor
  grants (O_RDONLY, O_WRONLY, O_RDWR) is kept here. The volume is opened afresh for each path,
  so that nothing stays open between calls but the files themselves. Errors are POSIX's in
  errno: ENOENT (no such file, or no volume), EACCES (a read-only file, a refused delete),
  EROFS (a write-protected volume), ENOSPC, EEXIST, EBADF, EINVAL, EISDIR, ENOTDIR, EMFILE,
  ENAMETOOLONG, EILSEQ (a path beyond UCS-2), ENOMEM, ESPIPE (seeking the console), ENOTEMPTY,
  ENOSYS (system) and EIO for the rest.
**/
#include "Companion.h"
#include <SimpleFileSystem.h>

namespace Companion {
static INT32
ErrnoOf (
  EFI_STATUS  Status
  )
{
  switch (Status) {
    case EFI_NOT_FOUND:        return kENOENT;
    case EFI_ACCESS_DENIED:    return kEACCES;
    case EFI_WRITE_PROTECTED:  return kEROFS;
    case EFI_VOLUME_FULL:      return kENOSPC;
    case EFI_OUT_OF_RESOURCES: return kENOMEM;
    case EFI_INVALID_PARAMETER: return kEINVAL;
    default:                   return kEIO;
  }
}

// -1 with errno set, for the callers' one-line failures.
static INT32
Fail (
  INT32  Error
  )
{
  SetErrno (Error);
  return -1;
}

enum DESCRIPTOR_KIND : UINT8 {
  DescriptorFree,
  DescriptorConsoleIn,
  DescriptorConsoleOut,
  DescriptorConsoleErr,
  DescriptorFile
};

struct DESCRIPTOR {
  DESCRIPTOR_KIND      Kind;
  BOOLEAN              Directory;
  BOOLEAN              Temporary;      // deleted when closed
  BOOLEAN              PastEnd;        // moved beyond the end by lseek: the gap is unwritten
  INT32                Flags;          // the access and O_APPEND
  EFI_FILE_PROTOCOL    *File;
};

static constinit DESCRIPTOR  mDescriptors[kMaxDescriptors] = {
  { DescriptorConsoleIn,  FALSE, FALSE, FALSE, kOpenReadOnly,  NULL },
  { DescriptorConsoleOut, FALSE, FALSE, FALSE, kOpenWriteOnly, NULL },
  { DescriptorConsoleErr, FALSE, FALSE, FALSE, kOpenWriteOnly, NULL },
};

static DESCRIPTOR *
Lookup (
  INT32  Descriptor
  )
{
  if ((Descriptor < 0) || (Descriptor >= kMaxDescriptors) || (mDescriptors[Descriptor].Kind == DescriptorFree)) {
    return NULL;
  }

  return &mDescriptors[Descriptor];
}

BOOLEAN
IsOpen (
  INT32  Descriptor
  )
{
  return Lookup (Descriptor) != NULL;
}

BOOLEAN
IsConsoleInput (
  INT32  Descriptor
  )
{
  DESCRIPTOR  *Entry = Lookup (Descriptor);

  return Entry != NULL && Entry->Kind == DescriptorConsoleIn;
}

//
// A path as the firmware takes it: UTF-8 decoded (a byte that starts no valid sequence taken as
// Latin-1), from the root, one '\\' between names, none at the end. 0, or the errno value.
//
static INT32
VolumePath (
  const CHAR8  *Path,
  CHAR16       *Wide
  )
{
  const UINT8  *Byte   = (const UINT8 *)Path;
  UINTN        Length  = 0;

  if (Path == NULL) {
    return kEINVAL;
  }

  if (*Byte == '\0') {
    return kENOENT;
  }

  Wide[Length++] = u'\\';
  while (*Byte != '\0') {
    UINT32  Char = *Byte++;

    if ((Char == '/') || (Char == '\\')) {
      if (Wide[Length - 1] != u'\\') {
        Wide[Length++] = u'\\';
      }

      continue;
    }

    if (Char >= 0xC2 && Char <= 0xEF && (Byte[0] & 0xC0) == 0x80 && (Char < 0xE0 || (Byte[1] & 0xC0) == 0x80)) {
      if (Char < 0xE0) {
        Char = ((Char & 0x1F) << 6) | (Byte[0] & 0x3F);
        Byte++;
      } else {
        UINT32  Three = ((Char & 0x0F) << 12) | ((Byte[0] & 0x3F) << 6) | (Byte[1] & 0x3F);

        if ((Three >= 0x800) && ((Three < 0xD800) || (Three > 0xDFFF))) {
          Char  = Three;
          Byte += 2;
        }
      }
    } else if (Char >= 0xF0 && Char <= 0xF4 && (Byte[0] & 0xC0) == 0x80) {
      return kEILSEQ;        // beyond UCS-2, which FAT names are made of
    }

    if (Length + 1 >= kPathChars) {
      return kENAMETOOLONG;
    }

    Wide[Length++] = (CHAR16)Char;
  }

  if ((Length > 1) && (Wide[Length - 1] == u'\\')) {
    Length--;
  }

  Wide[Length] = u'\0';
  return 0;
}

static EFI_STATUS
OpenRoot (
  EFI_FILE_PROTOCOL  **Root
  )
{
  EFI_STATUS                       Status;
  EFI_LOADED_IMAGE_PROTOCOL        *Image;
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL  *FileSystem;

  if (gSystemTable == NULL) {
    return EFI_NOT_FOUND;
  }

  EFI_BOOT_SERVICES  *BootServices = gSystemTable->BootServices;

  Status = BootServices->HandleProtocol (gImageHandle, &gEfiLoadedImageProtocolGuid, (VOID **)&Image);
  if (!EFI_ERROR (Status)) {
    Status = BootServices->HandleProtocol (Image->DeviceHandle, &gEfiSimpleFileSystemProtocolGuid, (VOID **)&FileSystem);
  }

  if (!EFI_ERROR (Status)) {
    Status = FileSystem->OpenVolume (FileSystem, Root);
  }

  // Without a volume, no path names a file.
  return (EFI_ERROR (Status) && (Status != EFI_OUT_OF_RESOURCES)) ? EFI_NOT_FOUND : Status;
}

// The file at Path opened with Mode; 0 or the errno value.
static INT32
OpenPath (
  const CHAR8        *Path,
  UINT64             Mode,
  EFI_FILE_PROTOCOL  **File
  )
{
  CHAR16             Wide[kPathChars];
  EFI_FILE_PROTOCOL  *Root;
  INT32              Error = VolumePath (Path, Wide);

  if (Error != 0) {
    return Error;
  }

  EFI_STATUS  Status = OpenRoot (&Root);

  if (EFI_ERROR (Status)) {
    return ErrnoOf (Status);
  }

  Status = Root->Open (Root, File, Wide, Mode, 0);
  Root->Close (Root);
  return EFI_ERROR (Status) ? ErrnoOf (Status) : 0;
}

// The file information record, with room for the longest name.
struct FILE_RECORD {
  EFI_FILE_INFO    Info;
  CHAR16           Name[kPathChars];
};

static EFI_STATUS
GetRecord (
  EFI_FILE_PROTOCOL  *File,
  FILE_RECORD        *Record
  )
{
  UINTN  Size = sizeof (*Record);

  return File->GetInfo (File, &gEfiFileInfoGuid, &Size, Record);
}

// The size of Record with its name, terminator included.
static UINTN
RecordSize (
  const FILE_RECORD  *Record
  )
{
  UINTN  Length = 0;

  while (Record->Info.FileName[Length] != u'\0') {
    Length++;
  }

  return __builtin_offsetof (EFI_FILE_INFO, FileName) + (Length + 1) * sizeof (CHAR16);
}

//
// open: O_CREAT looks for the file first, so that O_EXCL can refuse it and a read-only file or
// volume can still be opened to read; a directory opens only to read, and reads as EISDIR.
//
INT32 EFIAPI
open (
  const CHAR8  *Path,
  INT32        Flags,
  ...
  )
{
  EFI_FILE_PROTOCOL  *File;
  FILE_RECORD        Record;
  INT32              Access  = Flags & kOpenAccess;
  BOOLEAN            Writing = Access != kOpenReadOnly;
  INT32              Slot;

  if (Access == kOpenAccess) {
    return Fail (kEINVAL);
  }

  for (Slot = 0; Slot < kMaxDescriptors && mDescriptors[Slot].Kind != DescriptorFree; Slot++) {
  }

  if (Slot == kMaxDescriptors) {
    return Fail (kEMFILE);
  }

  UINT64  Mode  = EFI_FILE_MODE_READ | (Writing ? EFI_FILE_MODE_WRITE : 0);
  INT32   Error = OpenPath (Path, Mode, &File);

  if ((Flags & kOpenCreate) != 0) {
    if ((Error == 0) && ((Flags & kOpenExclusive) != 0)) {
      File->Close (File);
      return Fail (kEEXIST);
    }

    if (Error == kENOENT) {
      Error = OpenPath (Path, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE, &File);
    }
  }

  if (Error != 0) {
    return Fail (Error);
  }

  EFI_STATUS  Status = GetRecord (File, &Record);

  if (!EFI_ERROR (Status) && ((Record.Info.Attribute & EFI_FILE_DIRECTORY) != 0) && Writing) {
    Status = EFI_INVALID_PARAMETER;
    Error  = kEISDIR;
  } else if (!EFI_ERROR (Status) && Writing && ((Flags & kOpenTruncate) != 0) && (Record.Info.FileSize != 0)) {
    Record.Info.FileSize = 0;
    Status               = File->SetInfo (File, &gEfiFileInfoGuid, RecordSize (&Record), &Record);
  }

  if (EFI_ERROR (Status)) {
    File->Close (File);
    return Fail ((Error != 0) ? Error : ErrnoOf (Status));
  }

  gCloseStreams      = CloseStreams;
  mDescriptors[Slot] = { DescriptorFile, (Record.Info.Attribute & EFI_FILE_DIRECTORY) != 0, FALSE, FALSE, Flags & (kOpenAccess | kOpenAppend), File };
  return Slot;
}

INT64 EFIAPI
read (
  INT32   Descriptor,
  VOID    *Buffer,
  size_t  Count
  )
{
  DESCRIPTOR  *Entry = Lookup (Descriptor);

  if ((Entry == NULL) || ((Entry->Flags & kOpenAccess) == kOpenWriteOnly)) {
    return Fail (kEBADF);
  }

  if (Entry->Kind == DescriptorConsoleIn) {
    INT64  Read = ConsoleRead ((UINT8 *)Buffer, Count);

    return (Read < 0) ? Fail (kEIO) : Read;
  }

  if (Entry->Directory) {
    return Fail (kEISDIR);
  }

  UINTN       Size   = (Count > LibC::kLargestObject) ? LibC::kLargestObject : Count;
  EFI_STATUS  Status = (Size == 0) ? EFI_SUCCESS : Entry->File->Read (Entry->File, &Size, Buffer);

  return EFI_ERROR (Status) ? Fail (ErrnoOf (Status)) : (INT64)Size;
}

//
// FAT's driver leaves what the clusters held in the gap a write past the end makes: the gap is
// written with zeros first, as POSIX has it read.
//
static EFI_STATUS
FillGap (
  EFI_FILE_PROTOCOL  *File
  )
{
  static const UINT8  kZeros[512] = { 0 };
  FILE_RECORD         Record;
  UINT64              Position;
  EFI_STATUS          Status = File->GetPosition (File, &Position);

  if (!EFI_ERROR (Status)) {
    Status = GetRecord (File, &Record);
  }

  if (!EFI_ERROR (Status) && (Position > Record.Info.FileSize)) {
    Status = File->SetPosition (File, Record.Info.FileSize);
    for (UINT64 At = Record.Info.FileSize; !EFI_ERROR (Status) && At < Position; ) {
      UINTN  Size = (Position - At < sizeof (kZeros)) ? (UINTN)(Position - At) : sizeof (kZeros);

      Status = File->Write (File, &Size, kZeros);
      At    += Size;
    }
  }

  return Status;
}

INT64 EFIAPI
write (
  INT32       Descriptor,
  const VOID  *Buffer,
  size_t      Count
  )
{
  DESCRIPTOR  *Entry = Lookup (Descriptor);
  EFI_STATUS  Status = EFI_SUCCESS;

  if ((Entry == NULL) || ((Entry->Flags & kOpenAccess) == kOpenReadOnly)) {
    return Fail (kEBADF);
  }

  UINTN  Size = (Count > LibC::kLargestObject) ? LibC::kLargestObject : Count;

  if (Entry->Kind != DescriptorFile) {
    return ConsoleWrite ((Entry->Kind == DescriptorConsoleOut) ? ConsoleOut : ConsoleErr, (const UINT8 *)Buffer, Size) ? (INT64)Size : Fail (kEIO);
  }

  if (Size == 0) {
    return 0;
  }

  if ((Entry->Flags & kOpenAppend) != 0) {
    Status = Entry->File->SetPosition (Entry->File, EFI_FILE_POSITION_END);
  } else if (Entry->PastEnd) {
    Status = FillGap (Entry->File);
  }

  Entry->PastEnd = FALSE;

  if (!EFI_ERROR (Status)) {
    Status = Entry->File->Write (Entry->File, &Size, Buffer);
  }

  return EFI_ERROR (Status) ? Fail (ErrnoOf (Status)) : (INT64)Size;
}

off_t EFIAPI
lseek (
  INT32  Descriptor,
  off_t  Offset,
  INT32  Whence
  )
{
  DESCRIPTOR   *Entry = Lookup (Descriptor);
  UINT64       Base   = 0;
  EFI_STATUS   Status = EFI_SUCCESS;
  FILE_RECORD  Record;

  if (Entry == NULL) {
    return Fail (kEBADF);
  }

  if (Entry->Kind != DescriptorFile) {
    return Fail (kESPIPE);
  }

  if (Whence == kSeekCurrent) {
    Status = Entry->File->GetPosition (Entry->File, &Base);
  } else if (Whence == kSeekEnd) {
    Status = GetRecord (Entry->File, &Record);
    Base   = EFI_ERROR (Status) ? 0 : Record.Info.FileSize;
  } else if (Whence != kSeekSet) {
    return Fail (kEINVAL);
  }

  if (EFI_ERROR (Status)) {
    return Fail (ErrnoOf (Status));
  }

  off_t  Position;

  if (__builtin_add_overflow ((off_t)Base, Offset, &Position) || (Position < 0)) {
    return Fail (kEINVAL);
  }

  if (Whence != kSeekEnd) {
    Status = GetRecord (Entry->File, &Record);
  }

  if (!EFI_ERROR (Status)) {
    Status = Entry->File->SetPosition (Entry->File, (UINT64)Position);
  }

  if (EFI_ERROR (Status)) {
    return Fail (ErrnoOf (Status));
  }

  Entry->PastEnd = (UINT64)Position > Record.Info.FileSize;
  return Position;
}

static VOID
CloseEntry (
  DESCRIPTOR  *Entry
  )
{
  if (Entry->Kind == DescriptorFile) {
    if (Entry->Temporary) {
      Entry->File->Delete (Entry->File);
    } else {
      Entry->File->Close (Entry->File);
    }
  }

  *Entry = DESCRIPTOR {};
}

INT32 EFIAPI
close (
  INT32  Descriptor
  )
{
  DESCRIPTOR  *Entry = Lookup (Descriptor);

  if (Entry == NULL) {
    return Fail (kEBADF);
  }

  CloseEntry (Entry);
  return 0;
}

VOID
DeleteOnClose (
  INT32  Descriptor
  )
{
  mDescriptors[Descriptor].Temporary = TRUE;
}

VOID
CloseFileDescriptors (
  VOID
  )
{
  for (DESCRIPTOR &Entry : mDescriptors) {
    if (Entry.Kind == DescriptorFile) {
      CloseEntry (&Entry);
    }
  }
}

// Deletes the file at Path, or the empty directory where Directory allows it.
static INT32
DeletePath (
  const CHAR8  *Path,
  BOOLEAN      Directory
  )
{
  EFI_FILE_PROTOCOL  *File;
  FILE_RECORD        Record;
  INT32              Error = OpenPath (Path, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE, &File);

  if (Error != 0) {
    return Fail (Error);
  }

  EFI_STATUS  Status    = GetRecord (File, &Record);
  BOOLEAN     IsDirectory = !EFI_ERROR (Status) && (Record.Info.Attribute & EFI_FILE_DIRECTORY) != 0;

  if (EFI_ERROR (Status) || (IsDirectory && !Directory)) {
    File->Close (File);
    return Fail (EFI_ERROR (Status) ? ErrnoOf (Status) : kEISDIR);
  }

  // Delete closes the handle, whatever it answers; a directory it keeps is not empty.
  if (File->Delete (File) != EFI_SUCCESS) {
    return Fail (IsDirectory ? kENOTEMPTY : kEACCES);
  }

  return 0;
}

INT32 EFIAPI
unlink (
  const CHAR8  *Path
  )
{
  return DeletePath (Path, FALSE);
}

INT32 EFIAPI
remove (
  const CHAR8  *Path
  )
{
  return DeletePath (Path, TRUE);
}

// Whether two paths as VolumePath gives them name the same file: FAT ignores case.
static BOOLEAN
SamePath (
  const CHAR16  *Left,
  const CHAR16  *Right
  )
{
  for ( ; ; Left++, Right++) {
    CHAR16  A = (*Left >= u'a' && *Left <= u'z') ? (CHAR16)(*Left - 32) : *Left;
    CHAR16  B = (*Right >= u'a' && *Right <= u'z') ? (CHAR16)(*Right - 32) : *Right;

    if (A != B) {
      return FALSE;
    }

    if (A == u'\0') {
      return TRUE;
    }
  }
}

//
// rename: the file's information record set with the new path. A file already at the new path
// is deleted first, so the two steps are not one: a failure of the second leaves the old name
// alone and the new one gone. A directory there is refused, and so is a directory moved onto
// a file.
//
INT32 EFIAPI
rename (
  const CHAR8  *From,
  const CHAR8  *To
  )
{
  EFI_FILE_PROTOCOL  *File;
  EFI_FILE_PROTOCOL  *Target;
  FILE_RECORD        Record;
  FILE_RECORD        TargetRecord;
  CHAR16             WideFrom[kPathChars];
  CHAR16             WideTo[kPathChars];
  INT32              Error = VolumePath (From, WideFrom);

  if (Error == 0) {
    Error = VolumePath (To, WideTo);
  }

  if (Error == 0) {
    Error = OpenPath (From, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE, &File);
  }

  if (Error != 0) {
    return Fail (Error);
  }

  if (SamePath (WideFrom, WideTo)) {
    File->Close (File);
    return 0;
  }

  EFI_STATUS  Status = GetRecord (File, &Record);

  if (!EFI_ERROR (Status) && (OpenPath (To, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE, &Target) == 0)) {
    BOOLEAN  FromDirectory = (Record.Info.Attribute & EFI_FILE_DIRECTORY) != 0;

    Status = GetRecord (Target, &TargetRecord);
    if (!EFI_ERROR (Status) && (FromDirectory || (TargetRecord.Info.Attribute & EFI_FILE_DIRECTORY) != 0)) {
      Error = ((TargetRecord.Info.Attribute & EFI_FILE_DIRECTORY) == 0) ? kENOTDIR : (FromDirectory ? kEEXIST : kEISDIR);
    }

    if (EFI_ERROR (Status) || (Error != 0)) {
      Target->Close (Target);
    } else if (Target->Delete (Target) != EFI_SUCCESS) {
      Error = kEACCES;
    }
  }

  if (!EFI_ERROR (Status) && (Error == 0)) {
    UINTN  Length = 0;

    do {
      Record.Info.FileName[Length] = WideTo[Length];
    } while (WideTo[Length++] != u'\0');

    Record.Info.Size = RecordSize (&Record);
    Status           = File->SetInfo (File, &gEfiFileInfoGuid, RecordSize (&Record), &Record);
  }

  File->Close (File);
  if (Error != 0) {
    return Fail (Error);
  }

  return EFI_ERROR (Status) ? Fail (ErrnoOf (Status)) : 0;
}

//
// tmpnam: "/tmpNNNNN.tmp", the next number in turn that names no file now.
//
static CHAR8   mTmpName[kTmpNameBytes];
static UINT32  mTmpCount;

CHAR8 *EFIAPI
tmpnam (
  CHAR8  *Name
  )
{
  EFI_FILE_PROTOCOL  *File;
  CHAR8              *Result = (Name != NULL) ? Name : mTmpName;

  for (INT32 Tries = 0; Tries < kTmpNames; Tries++) {
    UINT32  Number = mTmpCount++ % kTmpNames + 1;

    snprintf (Result, kTmpNameBytes, "/tmp%05u.tmp", Number);

    INT32  Error = OpenPath (Result, EFI_FILE_MODE_READ, &File);

    if (Error == 0) {
      File->Close (File);
    } else if (Error == kENOENT) {
      return Result;
    } else {
      return NULL;
    }
  }

  return NULL;
}

// There is no command processor.
INT32 EFIAPI
system (
  const CHAR8  *Command
  )
{
  return (Command == NULL) ? 0 : Fail (kENOSYS);
}
} // namespace Companion
