/* Process identity (stubs: every identity is 0), and sleeping (the import library: the boot
   services' Stall; without them usleep fails with ENOSYS and sleep returns the seconds asked).

   Of POSIX's option macros only those whose interfaces are here are defined: the thread-safe
   forms (gmtime_r, localtime_r, strtok_r), clock_gettime with CLOCK_MONOTONIC. _POSIX_VERSION
   is left undefined on purpose: this is no POSIX system (no processes, signals, threads or
   mmap), and code that takes it as one would reach for them.

   From the import library, on the descriptors of fcntl.h: read, write, lseek, close and unlink
   (a file, never a directory: EISDIR). read of the console (descriptor 0) gives a typed line
   at a time, 0 at end of file; write of 1 and 2 goes to ConOut and StdErr. A write after an
   lseek past the end fills the gap with zeros (FAT's driver would leave what its clusters held
   there); the console does not seek (ESPIPE). */
#pragma once

#include <sys/types.h>

#define _POSIX_THREAD_SAFE_FUNCTIONS  200809L
#define _POSIX_TIMERS                 200809L
#define _POSIX_MONOTONIC_CLOCK        200809L

#ifndef SEEK_SET
#define SEEK_SET  0
#define SEEK_CUR  1
#define SEEK_END  2
#endif
#define STDIN_FILENO   0
#define STDOUT_FILENO  1
#define STDERR_FILENO  2

__LIBCDLL_BEGIN
typedef unsigned int useconds_t;

__LIBCDLL_API uid_t getuid (void);
__LIBCDLL_API uid_t geteuid (void);
__LIBCDLL_API gid_t getgid (void);
__LIBCDLL_API gid_t getegid (void);
__LIBCDLL_API pid_t getpid (void);

__LIBCDLL_API int usleep (useconds_t microseconds);
__LIBCDLL_API unsigned int sleep (unsigned int seconds);

__LIBCDLL_API ssize_t read (int descriptor, void *buffer, size_t count);
__LIBCDLL_API ssize_t write (int descriptor, const void *buffer, size_t count);
__LIBCDLL_API off_t lseek (int descriptor, off_t offset, int whence);
__LIBCDLL_API int close (int descriptor);
__LIBCDLL_API int unlink (const char *path);
__LIBCDLL_END
