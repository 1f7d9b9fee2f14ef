/** @file
  stdio, files and exit in firmware, as portable C uses them, in four runs from the Shell:

    StdioImporter.efi          reads a typed line from stdin (the test types "hellp", a
                               backspace, "o", Enter and Ctrl-D once the prompt shows), writes,
                               reads back, seeks, appends, renames and removes files on
                               its volume, prints on stdout and stderr, leaves a stream with
                               text in its buffer and registers two atexit handlers (the second
                               writes to that stream), then exit (3)
    StdioImporter.efi check    finds what exit wrote, leaves buffered text in another file and
                               leaves through _Exit (EXIT_FAILURE)
    StdioImporter.efi final    finds that text lost and the file closed, leaves buffered text in
                               a third file, registers a handler that adds to it, and returns 0
                               from Main, as C's main returns
    StdioImporter.efi last     finds the handler ran and DllImportRunImage wrote it all

  Each run prints "ok NAME" or "FAIL NAME" per check and "N passed, N failed" with printf; the
  Shell shows each run's status.
**/
#include <Uefi.h>
#include <DllImport.h>

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int   mPassed;
static int   mFailed;
static FILE  *mLate;

static void
Check (
  const char  *Name,
  int         Holds
  )
{
  if (Holds) {
    mPassed++;
    printf ("ok %s\n", Name);
  } else {
    mFailed++;
    printf ("FAIL %s (errno %d)\n", Name, errno);
  }
}

// The whole file at Path, NUL-terminated, into Text; -1 when it does not open.
static long
ReadAll (
  const char  *Path,
  char        *Text,
  size_t      Size
  )
{
  FILE    *Stream = fopen (Path, "rb");
  size_t  Length;

  if (Stream == NULL) {
    return -1;
  }

  Length       = fread (Text, 1, Size - 1, Stream);
  Text[Length] = '\0';
  fclose (Stream);
  return (long)Length;
}

static void
Streams (
  void
  )
{
  char  Text[256];
  char  Line[64];
  FILE  *Stream;

  printf ("type a line: ");
  Check ("fgets from the console, edited", fgets (Line, sizeof Line, stdin) == Line && strcmp (Line, "hello\n") == 0);
  Check ("Ctrl-D ends the input", getchar () == EOF && feof (stdin) && !ferror (stdin));
  clearerr (stdin);
  Check ("printf's count", printf ("printf: %d %s %u\n", -42, "t\xC3\xA9xt", 7u) == 20);
  Check ("fprintf to stderr", fprintf (stderr, "stderr: %s\n", "marker") == 15);
  Check ("puts", puts ("puts: line") >= 0);

  Stream = fopen ("/stdio/../stdio.txt", "w");
  if (Stream == NULL) {
    Stream = fopen ("/stdio.txt", "w");
  }

  Check ("fopen w", Stream != NULL);
  if (Stream == NULL) {
    return;
  }

  Check ("fprintf to a file", fprintf (Stream, "first %d\nsecond\n", 1) == 15);
  Check ("fputs and fputc", fputs ("third", Stream) >= 0 && fputc ('\n', Stream) == '\n');
  Check ("ftell after writes", ftell (Stream) == 21);
  Check ("fclose", fclose (Stream) == 0);

  Stream = fopen ("/stdio.txt", "r");
  Check ("fgets line by line", Stream != NULL && strcmp (fgets (Line, sizeof Line, Stream), "first 1\n") == 0 && strcmp (fgets (Line, sizeof Line, Stream), "second\n") == 0);
  Check ("fgetc and ungetc", fgetc (Stream) == 't' && ungetc ('T', Stream) == 'T' && fgetc (Stream) == 'T');
  Check ("feof at the end", fgets (Line, sizeof Line, Stream) != NULL && fgetc (Stream) == EOF && feof (Stream));
  fclose (Stream);

  Stream = fopen ("/stdio.txt", "a");
  fputs ("fourth\n", Stream);
  fclose (Stream);
  Check ("a appends", ReadAll ("/stdio.txt", Text, sizeof Text) == 28 && strcmp (Text, "first 1\nsecond\nthird\nfourth\n") == 0);

  Stream = fopen ("/stdio.txt", "r+b");
  Check ("fseek and fwrite in place", fseek (Stream, 6, SEEK_SET) == 0 && fwrite ("ONE", 1, 3, Stream) == 3 && ftell (Stream) == 9);
  rewind (Stream);
  Check ("rewind and fread", fread (Text, 1, 9, Stream) == 9 && memcmp (Text, "first ONE", 9) == 0);
  Check ("fseek from the end", fseek (Stream, -7, SEEK_END) == 0 && fgetc (Stream) == 'f');
  Check ("fclose r+", fclose (Stream) == 0);

  Check ("rename", rename ("/stdio.txt", "/renamed.txt") == 0);
  errno = 0;
  Check ("the old name is gone", fopen ("/stdio.txt", "r") == NULL && errno == ENOENT);
  Check ("the new name has the data", ReadAll ("/renamed.txt", Text, sizeof Text) == 28);
  Stream = fopen ("/other.txt", "w");
  fputs ("other", Stream);
  fclose (Stream);
  Check ("rename over a file", rename ("/other.txt", "/renamed.txt") == 0 && ReadAll ("/renamed.txt", Text, sizeof Text) == 5);
  Check ("rename into a directory", rename ("/renamed.txt", "/EFI/moved.txt") == 0 && ReadAll ("/EFI/moved.txt", Text, sizeof Text) == 5);
  Check ("remove", remove ("/EFI/moved.txt") == 0 && fopen ("/EFI/moved.txt", "r") == NULL);
  errno = 0;
  Check ("remove a directory that is not empty", remove ("/EFI") == -1 && errno == ENOTEMPTY);

  Stream = tmpfile ();
  Check ("tmpfile", Stream != NULL && fputs ("scratch", Stream) >= 0);
  if (Stream != NULL) {
    rewind (Stream);
    Check ("tmpfile reads back", fread (Text, 1, 7, Stream) == 7 && memcmp (Text, "scratch", 7) == 0);
    fclose (Stream);
  }

  Check ("system (NULL) is 0", system (NULL) == 0);
  errno = 0;
  Check ("system of a command fails", system ("ls") == -1 && errno == ENOSYS);
}

static void
Descriptors (
  void
  )
{
  // Past a stream's buffer, but small: QEMU's vvfat, the FAT folder the test boots, aborts
  // QEMU on a 100 KB file written through AAVMF's virtio disk.
  static char  Big[20000];
  static char  Back[20000];
  char         Text[32];
  int          Fd;
  size_t       Index;

  for (Index = 0; Index < sizeof Big; Index++) {
    Big[Index] = (char)('a' + Index % 26);
  }

  Fd = open ("/fd.bin", O_RDWR | O_CREAT | O_TRUNC, 0644);
  Check ("open O_CREAT", Fd >= 3);
  Check ("write 20000 bytes", write (Fd, Big, sizeof Big) == (ssize_t)sizeof Big);
  Check ("lseek to the start", lseek (Fd, 0, SEEK_SET) == 0);
  Check ("read them back", read (Fd, Back, sizeof Back) == (ssize_t)sizeof Back && memcmp (Big, Back, sizeof Big) == 0);
  Check ("read at the end is 0", read (Fd, Text, sizeof Text) == 0);
  Check ("lseek from the end", lseek (Fd, -3, SEEK_END) == 19997 && read (Fd, Text, 3) == 3 && memcmp (Text, "def", 3) == 0);
  Check ("close", close (Fd) == 0);
  errno = 0;
  Check ("O_EXCL refuses an existing file", open ("/fd.bin", O_WRONLY | O_CREAT | O_EXCL) == -1 && errno == EEXIST);
  Fd = open ("/fd.bin", O_WRONLY | O_APPEND);
  Check ("O_APPEND", lseek (Fd, 0, SEEK_SET) == 0 && write (Fd, "END", 3) == 3 && lseek (Fd, 0, SEEK_CUR) == 20003);
  close (Fd);
  Fd = open ("/fd.bin", O_RDWR | O_TRUNC);
  Check ("O_TRUNC", Fd >= 0 && lseek (Fd, 0, SEEK_END) == 0);
  close (Fd);
  Fd = open ("/fd.bin", O_RDWR);
  Check ("a write past the end fills the gap with zeros", write (Fd, "abc", 3) == 3 && lseek (Fd, 10, SEEK_END) == 13 && write (Fd, "z", 1) == 1 &&
         lseek (Fd, 0, SEEK_SET) == 0 && read (Fd, Text, sizeof Text) == 14 && memcmp (Text, "abc\0\0\0\0\0\0\0\0\0\0z", 14) == 0);
  close (Fd);
  Check ("unlink", unlink ("/fd.bin") == 0);
  errno = 0;
  Check ("open of a missing file", open ("/fd.bin", O_RDONLY) == -1 && errno == ENOENT);
  errno = 0;
  Check ("unlink of a directory", unlink ("/EFI") == -1 && errno == EISDIR);
  Fd = open ("/EFI", O_RDONLY);
  errno = 0;
  Check ("a directory reads as EISDIR", Fd >= 0 && read (Fd, Text, 1) == -1 && errno == EISDIR);
  close (Fd);
  errno = 0;
  Check ("a directory does not open to write", open ("/EFI", O_RDWR) == -1 && errno == EISDIR);
}

static void EFIAPI
First (
  void
  )
{
  printf ("atexit: first\n");
}

static void EFIAPI
Second (
  void
  )
{
  printf ("atexit: second\n");
  fputs ("written by a handler\n", mLate);
}

static EFI_STATUS EFIAPI
Main (
  VOID  *ImageHandle,
  VOID  *SystemTable
  )
{
  EFI_LOADED_IMAGE_PROTOCOL  *Image;
  char                       Option[16] = "";
  char                       Text[128];
  size_t                     Index;

  // The Shell hands over the command line: the first word after the image's name.
  if (!EFI_ERROR (((EFI_SYSTEM_TABLE *)SystemTable)->BootServices->HandleProtocol (ImageHandle, &(EFI_GUID)EFI_LOADED_IMAGE_PROTOCOL_GUID, (VOID **)&Image))) {
    const CHAR16  *Line = (const CHAR16 *)Image->LoadOptions;
    size_t        Count = Image->LoadOptionsSize / sizeof (CHAR16);
    size_t        At    = 0;

    while (At < Count && Line[At] != u' ' && Line[At] != u'\0') {
      At++;
    }

    for (Index = 0, At++; At < Count && Line[At] > u' ' && Index + 1 < sizeof Option; At++) {
      Option[Index++] = (char)Line[At];
    }

    Option[Index] = '\0';
  }

  if (strcmp (Option, "check") == 0) {
    Check ("exit wrote what was buffered, the handler's text last", ReadAll ("/late.txt", Text, sizeof Text) > 0 && strcmp (Text, "pending at exit\nwritten by a handler\n") == 0);
    Check ("remove", remove ("/late.txt") == 0);
    mLate = fopen ("/quick.txt", "w");
    Check ("a stream for _Exit", mLate != NULL && fputs ("lost", mLate) >= 0);
    printf ("%d passed, %d failed\n", mPassed, mFailed);
    _Exit (EXIT_FAILURE);
  }

  if (strcmp (Option, "final") == 0) {
    Check ("_Exit dropped what was buffered and closed the file", ReadAll ("/quick.txt", Text, sizeof Text) == 0);
    Check ("remove", remove ("/quick.txt") == 0);
    mLate = fopen ("/return.txt", "w");
    Check ("a stream left open at return", mLate != NULL && fputs ("pending at return\n", mLate) >= 0);
    Check ("atexit", atexit (Second) == 0);
    printf ("%d passed, %d failed\n", mPassed, mFailed);
    return EFI_SUCCESS;
  }

  if (strcmp (Option, "last") == 0) {
    Check ("returning from Main ran the handler and wrote the stream", ReadAll ("/return.txt", Text, sizeof Text) > 0 && strcmp (Text, "pending at return\nwritten by a handler\n") == 0);
    Check ("remove", remove ("/return.txt") == 0);
    printf ("%d passed, %d failed\n", mPassed, mFailed);
    return EFI_SUCCESS;
  }

  Streams ();
  Descriptors ();
  mLate = fopen ("/late.txt", "w");
  Check ("a stream left open", mLate != NULL && fputs ("pending at exit\n", mLate) >= 0);
  Check ("atexit", atexit (First) == 0 && atexit (Second) == 0);
  printf ("%d passed, %d failed\n", mPassed, mFailed);
  exit (3);
}

EFI_STATUS EFIAPI
ImageEntry (
  EFI_HANDLE        ImageHandle,
  EFI_SYSTEM_TABLE  *SystemTable
  )
{
  return DllImportRunImage (ImageHandle, SystemTable, Main);
}
