// glibc's sscanf as C99 has it (__isoc99_sscanf, which <stdio.h> maps sscanf to), reached past
// the sanitizers' interceptor: its own reading of formats stops the run on some that C allows
// (%% among them).
#pragma once

#include <dlfcn.h>
#include <stdarg.h>

inline int HostSscanf(const char *Input, const char *Format, ...) {
  using Routine = int (*)(const char *, const char *, va_list);
  static const Routine Real = reinterpret_cast<Routine>(dlsym(RTLD_NEXT, "__isoc99_vsscanf"));
  va_list Arguments;
  va_start(Arguments, Format);
  int Count = Real(Input, Format, Arguments);
  va_end(Arguments);
  return Count;
}
