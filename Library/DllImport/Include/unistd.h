/* Process identity (stubs: every identity is 0), and sleeping (the import library: the boot
   services' Stall; without them usleep fails with ENOSYS and sleep returns the seconds asked).

   Of POSIX's option macros only those whose interfaces are here are defined: the thread-safe
   forms (gmtime_r, localtime_r, strtok_r), clock_gettime with CLOCK_MONOTONIC. _POSIX_VERSION
   is left undefined on purpose: this is no POSIX system (no processes, signals, threads or
   mmap), and code that takes it as one would reach for them. */
#pragma once

#include <sys/types.h>

#define _POSIX_THREAD_SAFE_FUNCTIONS  200809L
#define _POSIX_TIMERS                 200809L
#define _POSIX_MONOTONIC_CLOCK        200809L

__LIBCDLL_BEGIN
typedef unsigned int useconds_t;

__LIBCDLL_API uid_t getuid (void);
__LIBCDLL_API uid_t geteuid (void);
__LIBCDLL_API gid_t getgid (void);
__LIBCDLL_API gid_t getegid (void);
__LIBCDLL_API pid_t getpid (void);

__LIBCDLL_API int usleep (useconds_t microseconds);
__LIBCDLL_API unsigned int sleep (unsigned int seconds);
__LIBCDLL_END
