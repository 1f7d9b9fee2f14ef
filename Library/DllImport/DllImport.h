/** @file
  The import library (DllImport), for importing images in C or C++, built by any compiler that
  speaks the UEFI calling convention and with any set of UEFI definitions: a region of
  DLL_IMPORT_ENTRY rows (libcDLL.h) for the C names of libcDLL, with one thunk per name that
  jumps through its slot, and traps (ud2 on x86-64, brk on AArch64) while the slot is NULL.

  ImageHandle and SystemTable are the image entry's own two arguments (EFI_HANDLE and
  EFI_SYSTEM_TABLE *); the result is an EFI_STATUS, an error when its top bit is set.

  DllImportConstructor locates DLL_LINK_PROTOCOL and resolves every C name of libcDLL.
  EFI_SUCCESS: every name is resolved. Otherwise the status of the failed step: EFI_NOT_FOUND
  (0x800000000000000E) when no provider is installed, or when a name is not exported (libcDLL
  not loaded or refused, or an older one), or EFI_ALREADY_STARTED (0x8000000000000014) when
  the names are resolved already. All or nothing: after a failure no name is resolved (every
  C name traps) and nothing is left to release.

  DllImportDestructor writes what the streams (stdio.h) hold and closes every file the image
  opened, then releases the names again; call it before the image returns or is unloaded,
  after a successful DllImportConstructor. EFI_NOT_STARTED when nothing is resolved.

  A C name called while it is unresolved, released, or withdrawn by the unloaded driver stops
  on a trap (ud2, an invalid opcode, on x86-64; brk on AArch64) instead of jumping to address 0.

  DllImportRunImage is the whole lifecycle in one call, for an image entry point to return:
  it runs the constructor, then Main (the image's own entry, with the same two arguments) if
  every name was resolved, and releases the names whenever the image will be unloaded: when
  the constructor or Main fails, when the image is an application (the firmware unloads it as
  it returns; the atexit handlers run first, as after C's main), or, for a driver that stays
  resident, when its Unload handler (set by Main) succeeds. The result is the constructor's
  error, or else Main's status. exit (stdlib.h) releases the names itself; an image that
  leaves through gBS->Exit () skips the release, and the provider drops its names once it is
  gone.

  DllImportPrint formats as snprintf does (stdio.h) and writes the text to the console
  (ConOut) of the system table DllImportConstructor was given, failed or not, after what stdout
  holds: UTF-8 shown as UCS-2 (other bytes as Latin-1), '\n' as CR LF. The result is
  snprintf's, or -1 with nothing written before DllImportConstructor has been called or without
  a ConOut. It calls no import. printf (stdio.h) writes to the same console through stdout.

  The import library also holds the companion C routines the C headers describe (memcpy,
  strlen, snprintf, calloc, gmtime_r, assert's trap, stdio's streams, files, exit, ...), under their C names in each importer;
  the driver exports none of them. Its other symbols are its own: the slots of the thunks are
  private to it.

  Limits every caller keeps: these three and malloc, realloc, free, gmtime and qsort only at
  TPL_NOTIFY or below (the pool's limit), time and gettimeofday at TPL_CALLBACK or below (the
  clock's); errno is one cell for every caller, so a callback that may interrupt a library call
  saves and restores it; malloc blocks are 8-byte aligned; once libcDLL is unloaded, or after
  ExitBootServices, no name may be called.
**/
#pragma once

#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

// The UEFI calling convention: Microsoft's on x86-64, the standard AAPCS64 on AArch64. An ELF
// object (an image built the gnu-efi way, with the import library's gnu-efi build) calls in
// its platform's own convention, as it calls every C name (sys/types.h).
#if defined (__aarch64__) || defined (__ELF__)
#define DLL_IMPORT_API
#else
#define DLL_IMPORT_API  __attribute__ ((ms_abi))
#endif

unsigned long long DLL_IMPORT_API DllImportConstructor (void *ImageHandle, void *SystemTable);
unsigned long long DLL_IMPORT_API DllImportDestructor (void *ImageHandle);

typedef unsigned long long (DLL_IMPORT_API *DLL_IMPORT_MAIN)(void *ImageHandle, void *SystemTable);
unsigned long long DLL_IMPORT_API DllImportRunImage (void *ImageHandle, void *SystemTable, DLL_IMPORT_MAIN Main);

int DLL_IMPORT_API DllImportPrint (const char *Format, ...) __LIBCDLL_PRINTF (1, 2);

#ifdef __cplusplus
}

//
// For C++ images with this project's UEFI definitions (Uefi.h, libcDLL.h): the rows, for
// images that report what is resolved, how many of their slots hold an address, and the
// address of one name.
//
#include <libcDLL.h>

const DLL_IMPORT_ENTRY *
DllImportRows (
  UINTN  *Count
  );

UINTN
DllImportResolvedCount (
  VOID
  );

// The address a name of libcDLL resolved to, NULL when it is not imported or not resolved: the
// driver's own routine even where the C name is the companion's.
VOID *
DllImportAddress (
  const CHAR8  *Name
  );
#endif
