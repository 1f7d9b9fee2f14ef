/* The one error cell of libcDLL: a single int shared by every caller of every importing image,
   never reset. The driver writes it in stat and abort (EINVAL) and inet_pton (EAFNOSUPPORT); the
   import library's routines where C or POSIX has them fail with a number (ERANGE for numbers out
   of range, the file and clock calls). Setting it needs the imports: a routine that fails
   before DllImportConstructor has resolved them stops on the trap of __errno_location, but for
   the numbers, streams and files, which leave errno alone then (fcntl.h lists what the files
   set). A callback that may interrupt a library call saves errno at its start and
   restores it before it returns. strerror gives each number's text. */
#pragma once

#include <sys/types.h>
#include <__libcDLL_errno.h>

__LIBCDLL_BEGIN
__LIBCDLL_API int *__errno_location (void);
__LIBCDLL_END

#define errno  (*__errno_location ())

#define EPERM         1
#define ENOENT        2
#define ESRCH         3
#define EINTR         4
#define EIO           5
#define ENXIO         6
#define E2BIG         7
#define ENOEXEC       8
#define EBADF         9
#define ECHILD        10
#define EDEADLK       11
#define ENOMEM        12
#define EACCES        13
#define EFAULT        14
#define EBUSY         16
#define EEXIST        17
#define EXDEV         18
#define ENODEV        19
#define ENOTDIR       20
#define EISDIR        21
#define EINVAL        22
#define ENFILE        23
#define EMFILE        24
#define ENOTTY        25
#define EFBIG         27
#define ENOSPC        28
#define ESPIPE        29
#define EROFS         30
#define EMLINK        31
#define EPIPE         32
#define EDOM          33
#define ERANGE        34
#define EAGAIN        35
#define EWOULDBLOCK   EAGAIN
#define ENOTSUP       45
#define EOPNOTSUPP    ENOTSUP
#define EAFNOSUPPORT  47
#define ETIMEDOUT     60
#define ENAMETOOLONG  63
#define ENOTEMPTY     66
#define ENOSYS        78
#define EOVERFLOW     84
#define ECANCELED     85
#define EILSEQ        86

#define __LIBCDLL_ERRNO_CHECK(__name, __number, __text)  __LIBCDLL_ASSERT (__name == __number, #__name " has the number of its text");
__LIBCDLL_ERRNO_VALUES (__LIBCDLL_ERRNO_CHECK)
#undef __LIBCDLL_ERRNO_CHECK
