/* Stubs: every identity is 0. */
#pragma once

#include <sys/types.h>

__LIBCDLL_BEGIN
__LIBCDLL_API uid_t getuid (void);
__LIBCDLL_API uid_t geteuid (void);
__LIBCDLL_API gid_t getgid (void);
__LIBCDLL_API gid_t getegid (void);
/* A constant 0 here cannot make a temporary name unique or vary a seed. */
__LIBCDLL_API pid_t getpid (void);
__LIBCDLL_END
