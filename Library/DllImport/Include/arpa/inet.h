/* Address text to bytes in network order: 1 accepted, 0 malformed, -1 (errno EAFNOSUPPORT)
   for a family other than AF_INET and AF_INET6. */
#pragma once

#include <sys/socket.h>
#include <sys/types.h>

__LIBCDLL_BEGIN
__LIBCDLL_API int inet_pton (int family, const char *text, void *address);
__LIBCDLL_END
