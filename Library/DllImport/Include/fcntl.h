/* Files on the volume the image was loaded from, from the import library (see stdio.h for
   paths). open takes the flags below (mode, if given, is ignored: FAT has no permissions);
   O_CREAT makes the file where it is missing, O_EXCL with it refuses one that exists (EEXIST),
   O_TRUNC empties it when it is opened to write, O_APPEND writes every time at its end. A
   directory opens only O_RDONLY, and reads as EISDIR. At most 29 files are open at once
   (EMFILE); descriptors 0, 1 and 2 are the console's, and the lowest free one is taken.

   errno, as the calls here and in stdio.h and unistd.h set it: ENOENT (no such file, a missing
   directory on the path, an empty path, or no volume), EACCES (a read-only file; a delete the
   firmware refused), EROFS (a write-protected volume), ENOSPC (the volume is full), EEXIST,
   EBADF (not open, or not open for that), EINVAL (flags, mode, whence, a position below 0),
   EISDIR, ENOTDIR, ENOTEMPTY, EMFILE, ENAMETOOLONG (a path of 260 characters or more),
   EILSEQ (a character beyond UCS-2 in a path), ENOMEM, ESPIPE (lseek on the console),
   EOVERFLOW (ftell past LONG_MAX), ENOSYS (system with a command), and EIO for any other
   failure of the firmware or the console. */
#pragma once

#include <sys/types.h>

#define O_RDONLY   0x000
#define O_WRONLY   0x001
#define O_RDWR     0x002
#define O_ACCMODE  0x003
#define O_CREAT    0x040
#define O_EXCL     0x080
#define O_TRUNC    0x200
#define O_APPEND   0x400

__LIBCDLL_BEGIN
__LIBCDLL_API int open (const char *path, int flags, ...);
__LIBCDLL_END
