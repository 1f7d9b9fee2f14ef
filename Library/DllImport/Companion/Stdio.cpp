/** @file
  Streams over the file descriptors: the standard three on the console, files by fopen.

  A stream's buffer holds either what was read ahead (Buffer[Start, End)) or what waits to be
  written (Buffer[0, End)), never both: a write after reads first moves the descriptor back by
  what was read ahead, and a read after writes first writes them. A write that fails marks the
  stream (ferror) and drops what waited, so that nothing the failed call held reaches the file
  later. Input from the console first writes what every line-buffered stream holds, so that a
  prompt shows before the keys are awaited.
**/
#include "Companion.h"
#include <Bytes.h>

namespace Companion {
static constexpr UINTN   kFileBufferBytes    = 4096;
static constexpr UINTN   kConsoleBufferBytes = 512;
static constexpr UINT32  kCanRead            = 0x01;
static constexpr UINT32  kCanWrite           = 0x02;
static constexpr UINT32  kAtEnd              = 0x04;
static constexpr UINT32  kFailed             = 0x08;
static constexpr UINT32  kReading            = 0x10;
static constexpr UINT32  kWriting            = 0x20;
static constexpr UINT32  kStandard           = 0x40;   // one of the three: never freed
static constexpr INT32   kNoPushed           = -1;

struct STREAM {
  INT32    Descriptor;      // -1 once closed
  UINT32   State;
  INT32    Buffering;
  INT32    Pushed;          // the byte ungetc gave back, or kNoPushed
  UINT8    *Buffer;
  UINTN    Size;
  UINTN    Start;
  UINTN    End;
};

static UINT8  mInputBuffer[kConsoleBufferBytes];
static UINT8  mOutputBuffer[kConsoleBufferBytes];
static UINT8  mErrorByte[1];

static constinit STREAM  mStandard[3] = {
  { 0, kCanRead | kStandard,  kLineBuffered, kNoPushed, mInputBuffer,  sizeof (mInputBuffer),  0, 0 },
  { 1, kCanWrite | kStandard, kLineBuffered, kNoPushed, mOutputBuffer, sizeof (mOutputBuffer), 0, 0 },
  { 2, kCanWrite | kStandard, kUnbuffered,   kNoPushed, mErrorByte,    sizeof (mErrorByte),    0, 0 },
};

constinit FILE  *stdin  = &mStandard[0];
constinit FILE  *stdout = &mStandard[1];
constinit FILE  *stderr = &mStandard[2];

// The open file streams; the standard three are not among them.
static FILE  *mStreams[kMaxStreams];

//
// Every byte of Count, or FALSE at the first failure.
//
static BOOLEAN
WriteAll (
  INT32        Descriptor,
  const UINT8  *Bytes,
  UINTN        Count
  )
{
  while (Count > 0) {
    INT64  Written = write (Descriptor, Bytes, Count);

    if (Written <= 0) {
      return FALSE;
    }

    Bytes += Written;
    Count -= (UINTN)Written;
  }

  return TRUE;
}

// What waits to be written goes out; on a failure it is dropped and the stream marked.
static BOOLEAN
FlushWrites (
  FILE  *Stream
  )
{
  BOOLEAN  Done = TRUE;

  if ((Stream->State & kWriting) != 0) {
    Done = WriteAll (Stream->Descriptor, Stream->Buffer, Stream->End);
    if (!Done) {
      Stream->State |= kFailed;
    }

    Stream->End    = 0;
    Stream->State &= ~kWriting;
  }

  return Done;
}

// The bytes read ahead, the pushed-back one included, that the reader has not taken.
static UINTN
Unread (
  const FILE  *Stream
  )
{
  return ((Stream->State & kReading) == 0) ? 0 : Stream->End - Stream->Start + ((Stream->Pushed != kNoPushed) ? 1 : 0);
}

// What was read ahead is given up, and the descriptor moved back to where the reader is.
static VOID
DropReads (
  FILE  *Stream
  )
{
  UINTN  Ahead = Unread (Stream);

  if ((Stream->State & kReading) == 0) {
    return;
  }

  if (Ahead != 0) {
    lseek (Stream->Descriptor, -(off_t)Ahead, kSeekCurrent);
  }

  Stream->Start  = 0;
  Stream->End    = 0;
  Stream->Pushed = kNoPushed;
  Stream->State &= ~kReading;
}

static VOID
FlushOutput (
  VOID
  )
{
  FlushWrites (stdout);
}

static BOOLEAN
StartWriting (
  FILE  *Stream
  )
{
  if ((Stream->State & kCanWrite) == 0) {
    Stream->State |= kFailed;
    SetErrno (kEBADF);
    return FALSE;
  }

  DropReads (Stream);
  Stream->State |= kWriting;
  gCloseStreams  = CloseStreams;
  gFlushOutput   = FlushOutput;
  return TRUE;
}

static BOOLEAN
StartReading (
  FILE  *Stream
  )
{
  if ((Stream->State & kCanRead) == 0) {
    Stream->State |= kFailed;
    SetErrno (kEBADF);
    return FALSE;
  }

  if (!FlushWrites (Stream)) {
    return FALSE;
  }

  Stream->State |= kReading;
  return TRUE;
}

static VOID
FlushLineBuffered (
  VOID
  )
{
  for (STREAM &Standard : mStandard) {
    if (Standard.Buffering == kLineBuffered) {
      FlushWrites (&Standard);
    }
  }

  for (FILE *Stream : mStreams) {
    if ((Stream != NULL) && (Stream->Buffering == kLineBuffered)) {
      FlushWrites (Stream);
    }
  }
}

// The buffer read anew; FALSE at the end (feof) or on a failure (ferror).
static BOOLEAN
Refill (
  FILE  *Stream
  )
{
  if (IsConsoleInput (Stream->Descriptor)) {
    FlushLineBuffered ();
  }

  INT64  Read = read (Stream->Descriptor, Stream->Buffer, Stream->Size);

  Stream->Start = 0;
  Stream->End   = (Read > 0) ? (UINTN)Read : 0;
  if (Read <= 0) {
    Stream->State |= (Read == 0) ? kAtEnd : kFailed;
  }

  return Read > 0;
}

// Up to Count bytes; fewer only at the end or on a failure.
static UINTN
ReadBytes (
  FILE   *Stream,
  UINT8  *Bytes,
  UINTN  Count
  )
{
  UINTN  Done = 0;

  if ((Count == 0) || !StartReading (Stream)) {
    return 0;
  }

  if (Stream->Pushed != kNoPushed) {
    Bytes[Done++]  = (UINT8)Stream->Pushed;
    Stream->Pushed = kNoPushed;
  }

  while (Done < Count) {
    if (Stream->Start == Stream->End) {
      // A large read goes straight into the caller's buffer.
      if ((Count - Done >= Stream->Size) && !IsConsoleInput (Stream->Descriptor)) {
        INT64  Read = read (Stream->Descriptor, Bytes + Done, Count - Done);

        if (Read <= 0) {
          Stream->State |= (Read == 0) ? kAtEnd : kFailed;
          break;
        }

        Done += (UINTN)Read;
        continue;
      }

      if (!Refill (Stream)) {
        break;
      }
    }

    UINTN  Piece = (Count - Done < Stream->End - Stream->Start) ? Count - Done : Stream->End - Stream->Start;

    LibC::CopyBytes (Bytes + Done, Stream->Buffer + Stream->Start, Piece);
    Stream->Start += Piece;
    Done          += Piece;
  }

  return Done;
}

// Count bytes taken into the stream: buffered, or written at once; FALSE on a failure.
static BOOLEAN
WriteBytes (
  FILE         *Stream,
  const UINT8  *Bytes,
  UINTN        Count
  )
{
  if (!StartWriting (Stream)) {
    return FALSE;
  }

  if (Stream->Buffering == kUnbuffered) {
    if (!WriteAll (Stream->Descriptor, Bytes, Count)) {
      Stream->State |= kFailed;
      return FALSE;
    }

    return TRUE;
  }

  BOOLEAN  NewLine = (Stream->Buffering == kLineBuffered) && (memchr (Bytes, '\n', Count) != NULL);

  while (Count > 0) {
    if (Stream->End == Stream->Size) {
      if (!FlushWrites (Stream)) {
        return FALSE;
      }

      Stream->State |= kWriting;
    }

    // Past a buffer's worth, with nothing waiting, the bytes go straight out.
    if ((Stream->End == 0) && (Count >= Stream->Size)) {
      if (!WriteAll (Stream->Descriptor, Bytes, Count)) {
        Stream->State |= kFailed;
        return FALSE;
      }

      break;
    }

    UINTN  Piece = (Count < Stream->Size - Stream->End) ? Count : Stream->Size - Stream->End;

    LibC::CopyBytes (Stream->Buffer + Stream->End, Bytes, Piece);
    Stream->End += Piece;
    Bytes       += Piece;
    Count       -= Piece;
  }

  return !NewLine || FlushWrites (Stream);
}

//
// Opening and closing.
//
// The open flags of a mode ("r", "w", "a", each with '+', and 'b' and 'x' in any order after
// the letter), or -1 for a mode that is none of them.
static INT32
ModeFlags (
  const CHAR8  *Mode
  )
{
  INT32  Flags;

  if (Mode == NULL) {
    return -1;
  }

  switch (*Mode) {
    case 'r': Flags = kOpenReadOnly; break;
    case 'w': Flags = kOpenWriteOnly | kOpenCreate | kOpenTruncate; break;
    case 'a': Flags = kOpenWriteOnly | kOpenCreate | kOpenAppend; break;
    default:  return -1;
  }

  for (Mode++; *Mode != '\0'; Mode++) {
    if (*Mode == '+') {
      Flags = (Flags & ~kOpenAccess) | kOpenReadWrite;
    } else if ((*Mode == 'x') && ((Flags & kOpenTruncate) != 0)) {
      Flags |= kOpenExclusive;
    } else if (*Mode != 'b') {
      return -1;
    }
  }

  return Flags;
}

static UINT32
AccessState (
  INT32  Flags
  )
{
  INT32  Access = Flags & kOpenAccess;

  return ((Access != kOpenWriteOnly) ? kCanRead : 0) | ((Access != kOpenReadOnly) ? kCanWrite : 0);
}

static FILE *
NewStream (
  INT32  Descriptor,
  INT32  Flags
  )
{
  FILE  *Stream;
  UINTN Slot;

  for (Slot = 0; Slot < kMaxStreams && mStreams[Slot] != NULL; Slot++) {
  }

  if (Slot == kMaxStreams) {
    SetErrno (kEMFILE);
    return NULL;
  }

  if (EFI_ERROR (gSystemTable->BootServices->AllocatePool (EfiBootServicesData, sizeof (FILE) + kFileBufferBytes, (VOID **)&Stream))) {
    SetErrno (kENOMEM);
    return NULL;
  }

  gCloseStreams = CloseStreams;

  // The buffer follows the stream in the same block.
  *Stream        = { Descriptor, AccessState (Flags), kFullyBuffered, kNoPushed, (UINT8 *)(Stream + 1), kFileBufferBytes, 0, 0 };
  mStreams[Slot] = Stream;
  return Stream;
}

static VOID
FreeStream (
  FILE  *Stream
  )
{
  for (FILE *&Open : mStreams) {
    if (Open == Stream) {
      Open = NULL;
    }
  }

  gSystemTable->BootServices->FreePool (Stream);
}

// A new stream on the file at Path; one that is Temporary goes when it is closed.
static FILE *
OpenStream (
  const CHAR8  *Path,
  INT32        Flags,
  BOOLEAN      Temporary
  )
{
  INT32  Descriptor = open (Path, Flags);

  if (Descriptor < 0) {
    return NULL;
  }

  if (Temporary) {
    DeleteOnClose (Descriptor);
  }

  FILE  *Stream = NewStream (Descriptor, Flags);

  if (Stream == NULL) {
    close (Descriptor);
  }

  return Stream;
}

FILE *EFIAPI
fopen (
  const CHAR8  *Path,
  const CHAR8  *Mode
  )
{
  INT32  Flags = ModeFlags (Mode);

  if (Flags < 0) {
    SetErrno (kEINVAL);
    return NULL;
  }

  if (gSystemTable == NULL) {
    return NULL;
  }

  return OpenStream (Path, Flags, FALSE);
}

// Flushes and closes the stream's descriptor; FALSE if either failed.
static BOOLEAN
Detach (
  FILE  *Stream
  )
{
  BOOLEAN  Done = FlushWrites (Stream);

  if ((Stream->Descriptor < 0) || (close (Stream->Descriptor) != 0)) {
    Done = FALSE;
  }

  Stream->Descriptor = -1;
  Stream->State     &= kStandard;
  Stream->Start      = 0;
  Stream->End        = 0;
  Stream->Pushed     = kNoPushed;
  return Done;
}

INT32 EFIAPI
fclose (
  FILE  *Stream
  )
{
  BOOLEAN  Done = Detach (Stream);

  if ((Stream->State & kStandard) == 0) {
    FreeStream (Stream);
  }

  return Done ? 0 : kEof;
}

//
// freopen: the stream closed, then opened on Path with the same FILE. Without a path the file
// stays as it is and only the access changes, within what the descriptor was opened for.
//
FILE *EFIAPI
freopen (
  const CHAR8  *Path,
  const CHAR8  *Mode,
  FILE         *Stream
  )
{
  INT32  Flags = ModeFlags (Mode);

  if (Path == NULL) {
    UINT32  Wanted = AccessState ((Flags < 0) ? kOpenReadWrite : Flags);
    UINT32  Held   = Stream->State & (kCanRead | kCanWrite);

    FlushWrites (Stream);
    DropReads (Stream);
    if ((Flags < 0) || (Stream->Descriptor < 0) || ((Wanted & Held) != Wanted)) {
      fclose (Stream);
      SetErrno ((Flags < 0) ? kEINVAL : kEBADF);
      return NULL;
    }

    Stream->State = (Stream->State & ~(kCanRead | kCanWrite | kAtEnd | kFailed)) | Wanted;
    return Stream;
  }

  Detach (Stream);

  INT32  Descriptor = (Flags < 0) ? -1 : open (Path, Flags);

  if (Descriptor < 0) {
    if (Flags < 0) {
      SetErrno (kEINVAL);
    }

    if ((Stream->State & kStandard) == 0) {
      FreeStream (Stream);
    }

    return NULL;
  }

  Stream->Descriptor = Descriptor;
  Stream->State      = (Stream->State & kStandard) | AccessState (Flags);
  return Stream;
}

// A file that is deleted when it is closed, or when the image leaves through exit.
FILE *EFIAPI
tmpfile (
  VOID
  )
{
  CHAR8  Name[kTmpNameBytes];

  if ((gSystemTable == NULL) || (tmpnam (Name) == NULL)) {
    return NULL;
  }

  return OpenStream (Name, kOpenReadWrite | kOpenCreate | kOpenExclusive, TRUE);
}

// NULL: every stream. A stream that reads gives up what it read ahead, its file moved back.
INT32 EFIAPI
fflush (
  FILE  *Stream
  )
{
  BOOLEAN  Done = TRUE;

  if (Stream != NULL) {
    if ((Stream->State & kReading) != 0) {
      if (!IsConsoleInput (Stream->Descriptor)) {
        DropReads (Stream);
      }

      return 0;
    }

    return FlushWrites (Stream) ? 0 : kEof;
  }

  for (STREAM &Standard : mStandard) {
    Done = FlushWrites (&Standard) && Done;
  }

  for (FILE *Open : mStreams) {
    if (Open != NULL) {
      Done = FlushWrites (Open) && Done;
    }
  }

  return Done ? 0 : kEof;
}

VOID
CloseStreams (
  BOOLEAN  Flush
  )
{
  if (Flush) {
    fflush (NULL);
  }

  for (FILE *Open : mStreams) {
    if (Open != NULL) {
      Open->State &= ~kWriting;     // without Flush, what waits is dropped
      fclose (Open);
    }
  }

  CloseFileDescriptors ();

  // A standard stream reopened on a file has lost it with the rest.
  for (STREAM &Standard : mStandard) {
    if (!IsOpen (Standard.Descriptor)) {
      Standard.Descriptor = -1;
    }
  }
}

// The buffer and its mode: a caller's buffer of Size bytes, or the stream's own. _IONBF writes
// at once; reads stay buffered.
INT32 EFIAPI
setvbuf (
  FILE    *Stream,
  CHAR8   *Buffer,
  INT32   Mode,
  size_t  Size
  )
{
  if ((Mode != kFullyBuffered) && (Mode != kLineBuffered) && (Mode != kUnbuffered)) {
    SetErrno (kEINVAL);
    return -1;
  }

  if (!FlushWrites (Stream)) {
    return -1;
  }

  DropReads (Stream);
  Stream->Buffering = Mode;
  if ((Buffer != NULL) && (Size > 0)) {
    Stream->Buffer = (UINT8 *)Buffer;
    Stream->Size   = Size;
  }

  return 0;
}

VOID EFIAPI
setbuf (
  FILE   *Stream,
  CHAR8  *Buffer
  )
{
  setvbuf (Stream, Buffer, (Buffer != NULL) ? kFullyBuffered : kUnbuffered, 512);
}

//
// Reading.
//
// The bytes of Count items of Size: 0 for none, and for more than size_t holds (EINVAL).
static size_t
ItemBytes (
  size_t  Size,
  size_t  Count
  )
{
  size_t  Bytes;

  if (__builtin_mul_overflow (Size, Count, &Bytes)) {
    SetErrno (kEINVAL);
    return 0;
  }

  return Bytes;
}

size_t EFIAPI
fread (
  VOID    *Buffer,
  size_t  Size,
  size_t  Count,
  FILE    *Stream
  )
{
  size_t  Bytes = ItemBytes (Size, Count);

  return (Bytes == 0) ? 0 : ReadBytes (Stream, (UINT8 *)Buffer, Bytes) / Size;
}

INT32 EFIAPI
fgetc (
  FILE  *Stream
  )
{
  UINT8  Byte;

  // The common case without a call: a byte read ahead.
  if (((Stream->State & kReading) != 0) && (Stream->Pushed == kNoPushed) && (Stream->Start < Stream->End)) {
    return Stream->Buffer[Stream->Start++];
  }

  return (ReadBytes (Stream, &Byte, 1) == 1) ? Byte : kEof;
}

INT32 EFIAPI
getc (
  FILE  *Stream
  )
{
  return fgetc (Stream);
}

INT32 EFIAPI
getchar (
  VOID
  )
{
  return fgetc (stdin);
}

// One byte back, which the next read gives first; EOF as the byte, or a second one, is refused.
INT32 EFIAPI
ungetc (
  INT32  Byte,
  FILE   *Stream
  )
{
  if ((Byte == kEof) || (Stream->Pushed != kNoPushed) || !StartReading (Stream)) {
    return kEof;
  }

  Stream->Pushed = (UINT8)Byte;
  Stream->State &= ~kAtEnd;
  return (UINT8)Byte;
}

// A line, its '\n' kept, cut to Size - 1 bytes; NULL at the end with nothing read, or on a
// failure.
CHAR8 *EFIAPI
fgets (
  CHAR8  *Buffer,
  INT32  Size,
  FILE   *Stream
  )
{
  INT32  Done = 0;

  if (Size <= 0) {
    return NULL;
  }

  while (Done < Size - 1) {
    INT32  Byte = fgetc (Stream);

    if (Byte == kEof) {
      if ((Done == 0) || ((Stream->State & kFailed) != 0)) {
        return NULL;
      }

      break;
    }

    Buffer[Done++] = (CHAR8)Byte;
    if (Byte == '\n') {
      break;
    }
  }

  Buffer[Done] = '\0';
  return Buffer;
}

//
// Writing.
//
size_t EFIAPI
fwrite (
  const VOID  *Buffer,
  size_t      Size,
  size_t      Count,
  FILE        *Stream
  )
{
  size_t  Bytes = ItemBytes (Size, Count);

  return ((Bytes != 0) && WriteBytes (Stream, (const UINT8 *)Buffer, Bytes)) ? Count : 0;
}

INT32 EFIAPI
fputc (
  INT32  Byte,
  FILE   *Stream
  )
{
  UINT8  Value = (UINT8)Byte;

  return WriteBytes (Stream, &Value, 1) ? Value : kEof;
}

INT32 EFIAPI
putc (
  INT32  Byte,
  FILE   *Stream
  )
{
  return fputc (Byte, Stream);
}

INT32 EFIAPI
putchar (
  INT32  Byte
  )
{
  return fputc (Byte, stdout);
}

INT32 EFIAPI
fputs (
  const CHAR8  *Text,
  FILE         *Stream
  )
{
  return WriteBytes (Stream, (const UINT8 *)Text, strlen (Text)) ? 0 : kEof;
}

INT32 EFIAPI
puts (
  const CHAR8  *Text
  )
{
  return (fputs (Text, stdout) == 0 && fputc ('\n', stdout) == '\n') ? 0 : kEof;
}

//
// Positions.
//
INT32 EFIAPI
fseeko (
  FILE   *Stream,
  off_t  Offset,
  INT32  Whence
  )
{
  if (!FlushWrites (Stream)) {
    return -1;
  }

  if (Whence == kSeekCurrent) {
    Offset -= (off_t)Unread (Stream);
  }

  if (lseek (Stream->Descriptor, Offset, Whence) < 0) {
    return -1;
  }

  Stream->Start  = 0;
  Stream->End    = 0;
  Stream->Pushed = kNoPushed;
  Stream->State &= ~(kReading | kAtEnd);
  return 0;
}

INT32 EFIAPI
fseek (
  FILE    *Stream,
  C_LONG  Offset,
  INT32   Whence
  )
{
  return fseeko (Stream, Offset, Whence);
}

off_t EFIAPI
ftello (
  FILE  *Stream
  )
{
  off_t  Position = lseek (Stream->Descriptor, 0, kSeekCurrent);

  if (Position < 0) {
    return -1;
  }

  return Position - (off_t)Unread (Stream) + (((Stream->State & kWriting) != 0) ? (off_t)Stream->End : 0);
}

// A position past long's range (32-bit but for ELF objects) is EOVERFLOW; ftello has them all.
C_LONG EFIAPI
ftell (
  FILE  *Stream
  )
{
  constexpr off_t  kLongMax = (off_t)(~0ULL >> (65 - 8 * sizeof (C_LONG)));
  off_t            Position = ftello (Stream);

  if (Position > kLongMax) {
    SetErrno (kEOVERFLOW);
    return -1;
  }

  return (C_LONG)Position;
}

// fpos_t is the position as ftello gives it.
INT32 EFIAPI
fgetpos (
  FILE   *Stream,
  off_t  *Position
  )
{
  off_t  Here = ftello (Stream);

  if (Here < 0) {
    return -1;
  }

  *Position = Here;
  return 0;
}

INT32 EFIAPI
fsetpos (
  FILE         *Stream,
  const off_t  *Position
  )
{
  return fseeko (Stream, *Position, kSeekSet);
}

VOID EFIAPI
rewind (
  FILE  *Stream
  )
{
  fseeko (Stream, 0, kSeekSet);
  Stream->State &= ~kFailed;
}

INT32 EFIAPI
feof (
  FILE  *Stream
  )
{
  return (Stream->State & kAtEnd) != 0;
}

INT32 EFIAPI
ferror (
  FILE  *Stream
  )
{
  return (Stream->State & kFailed) != 0;
}

VOID EFIAPI
clearerr (
  FILE  *Stream
  )
{
  Stream->State &= ~(kAtEnd | kFailed);
}

INT32 EFIAPI
fileno (
  FILE  *Stream
  )
{
  if (Stream->Descriptor < 0) {
    SetErrno (kEBADF);
  }

  return Stream->Descriptor;
}

//
// Formatted output: the engine's text into the stream a buffer at a time. Once a write has
// failed the rest is counted but no longer written.
//
struct STREAM_SINK {
  FORMAT_SINK    Sink;
  FILE           *Stream;
  BOOLEAN        Failed;
};

static VOID
FlushToStream (
  FORMAT_SINK  *Sink
  )
{
  STREAM_SINK  *Out = reinterpret_cast<STREAM_SINK *>(Sink);

  if (!Out->Failed && !WriteBytes (Out->Stream, (const UINT8 *)Sink->Buffer, Sink->Used)) {
    Out->Failed = TRUE;
  }

  Sink->Used = 0;
}

INT32 EFIAPI
vfprintf (
  FILE         *Stream,
  const CHAR8  *Format,
  VA_LIST      Arguments
  )
{
  CHAR8        Buffer[256];
  STREAM_SINK  Out = { { Buffer, sizeof (Buffer), 0, 0, FlushToStream }, Stream, FALSE };
  VA_LIST      List;

  // A copy of its own to step through: where va_list is an array, the argument is a pointer.
  VA_COPY (List, Arguments);
  BOOLEAN  Done = FormatText (&Out.Sink, Format, &List);

  VA_END (List);

  FlushToStream (&Out.Sink);
  return (Done && !Out.Failed && ((INT64)Out.Sink.Length <= kFormatMaxLength)) ? (INT32)Out.Sink.Length : -1;
}

INT32 EFIAPI
fprintf (
  FILE         *Stream,
  const CHAR8  *Format,
  ...
  )
{
  VA_LIST  Arguments;

  VA_START (Arguments, Format);
  INT32  Length = vfprintf (Stream, Format, Arguments);

  VA_END (Arguments);
  return Length;
}

INT32 EFIAPI
vprintf (
  const CHAR8  *Format,
  VA_LIST      Arguments
  )
{
  return vfprintf (stdout, Format, Arguments);
}

INT32 EFIAPI
printf (
  const CHAR8  *Format,
  ...
  )
{
  VA_LIST  Arguments;

  VA_START (Arguments, Format);
  INT32  Length = vfprintf (stdout, Format, Arguments);

  VA_END (Arguments);
  return Length;
}
} // namespace Companion
