/** @file
  The error cell, and the routines importing images link against but this library does not
  provide: each does nothing and returns a fixed empty result. Only the failing stub, exported as
  both abort and stat, has an effect: it sets the error cell.
**/
#include "LibC.h"

namespace LibC {
constinit INT32  gErrno = 0;

INT32 *EFIAPI
ErrnoLocation (
  VOID
  )
{
  return &gErrno;
}

INT32 EFIAPI
FailingStub (
  VOID
  )
{
  gErrno = kEINVAL;
  return -1;
}

INTN EFIAPI
fclose (
  VOID  *Stream
  )
{
  return 0;
}

VOID *EFIAPI
fopen (
  const CHAR8  *Path,
  const CHAR8  *Mode
  )
{
  return NULL;
}

size_t EFIAPI
fread (
  VOID    *Buffer,
  size_t  Size,
  size_t  Count,
  VOID    *Stream
  )
{
  return 0;
}

size_t EFIAPI
fwrite (
  const VOID  *Buffer,
  size_t      Size,
  size_t      Count,
  VOID        *Stream
  )
{
  return 0;
}

CHAR8 *EFIAPI
getenv (
  const CHAR8  *Name
  )
{
  return NULL;
}

CHAR8 *EFIAPI
secure_getenv (
  const CHAR8  *Name
  )
{
  return NULL;
}

UINTN EFIAPI
getuid (
  VOID
  )
{
  return 0;
}

UINTN EFIAPI
geteuid (
  VOID
  )
{
  return 0;
}

UINTN EFIAPI
getgid (
  VOID
  )
{
  return 0;
}

UINTN EFIAPI
getegid (
  VOID
  )
{
  return 0;
}

UINTN EFIAPI
getpid (
  VOID
  )
{
  return 0;
}

// The variable arguments are never read, so nothing needs the va_list machinery.
INTN EFIAPI
printf (
  const CHAR8  *Format,
  ...
  )
{
  return 0;
}

INTN EFIAPI
sscanf (
  const CHAR8  *Input,
  const CHAR8  *Format,
  ...
  )
{
  return 0;
}

CHAR8 *EFIAPI
strerror (
  INT32  Error
  )
{
  return NULL;
}

INTN EFIAPI
strtol (
  const CHAR8  *Text,
  CHAR8        **End,
  INT32        Base
  )
{
  return 0;
}

UINTN EFIAPI
strtoul (
  const CHAR8  *Text,
  CHAR8        **End,
  INT32        Base
  )
{
  return 0;
}
} // namespace LibC
