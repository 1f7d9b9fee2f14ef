/** @file
  libcDLL: a boot-service driver that serves a small C runtime to other UEFI images.

  At entry the driver publishes its export table through DLL_LINK_PROTOCOL, a linkage protocol
  provided by another driver; importing images call the routines through the table's addresses.
  At unload it withdraws the table.

  The linkage interface below (the protocol, the export table and the import row, and both
  GUIDs) is the one definition the driver, the provider, the import library, the tools and the
  tests all use.
**/
#pragma once

#include <Uefi.h>

//
// The linkage protocol. Every operation takes the calling image's handle and a half-open byte
// region [RegionStart, RegionEnd).
//
inline constexpr EFI_GUID  gDllLinkProtocolGuid = { 0x62B28C73, 0x71EE, 0x4DCE, { 0xB0, 0x2D, 0xD9, 0x23, 0x14, 0x38, 0x55, 0x53 } };

typedef EFI_STATUS (EFIAPI *DLL_LINK_REGION_OPERATION)(
  EFI_HANDLE  ImageHandle,
  const VOID  *RegionStart,
  const VOID  *RegionEnd
  );

struct DLL_LINK_PROTOCOL {
  DLL_LINK_REGION_OPERATION    RegisterExports;
  DLL_LINK_REGION_OPERATION    UnregisterExports;
  DLL_LINK_REGION_OPERATION    ResolveImports;
  DLL_LINK_REGION_OPERATION    ReleaseImports;
};

//
// The export table: a header followed directly by rows sorted by name in ascending byte order,
// the name strings packed right after the last row.
//
// The library's name in the linkage protocol: the header's LibraryGuid and importers' rows point
// at this.
inline constexpr EFI_GUID  gLibcDLLLibraryGuid = { 0x35ADF922, 0x65F2, 0x4C76, { 0x92, 0x77, 0x98, 0x01, 0xD6, 0x8F, 0x4A, 0x87 } };

// The address of an exported routine. Callers cast it to the routine's real EFIAPI type.
typedef VOID (EFIAPI *DLL_EXPORT_FUNCTION)(VOID);

struct DLL_EXPORT_TABLE {
  UINT64            TableSize;      // header and rows, in bytes: 16 + 16 * rows
  const EFI_GUID    *LibraryGuid;
};

struct DLL_EXPORT_ENTRY {
  DLL_EXPORT_FUNCTION    Function;
  const CHAR8            *Name;     // ASCII, NUL-terminated
};

static_assert (sizeof (DLL_EXPORT_TABLE) == 16 && sizeof (DLL_EXPORT_ENTRY) == 16, "export table layout");

// The order rows are sorted in: plain byte order, each byte taken as unsigned. The table is
// sorted with it at build time, and the linkage protocol checks and searches tables with it.
constexpr INTN
CompareExportNames (
  const CHAR8  *Left,
  const CHAR8  *Right
  )
{
  while ((*Left != '\0') && (*Left == *Right)) {
    Left++;
    Right++;
  }

  return (INTN)(UINT8)*Left - (INTN)(UINT8)*Right;
}

//
// An import region: a packed array of these rows, from the first row to just past the last. For
// every row ResolveImports looks Name up in the export table registered for LibraryGuid and
// stores the routine's address in *Slot; a name it cannot find leaves NULL there and makes
// ResolveImports return EFI_NOT_FOUND (the names that were found are still filled in, and the
// region still needs ReleaseImports). An empty region (start == end) resolves successfully.
// ReleaseImports sets every slot of the region back to NULL; so does UnregisterExports of the
// library for every slot it had filled.
//
struct DLL_IMPORT_ENTRY {
  const CHAR8       *Name;          // ASCII, NUL-terminated
  const EFI_GUID    *LibraryGuid;   // the library whose export table must hold Name
  VOID              **Slot;         // filled with the routine's address, or NULL
};

static_assert (sizeof (DLL_IMPORT_ENTRY) == 24, "import descriptor layout");

//
// The regions this driver hands to the linkage protocol.
//
struct DLL_REGION {
  const VOID    *Start;
  const VOID    *End;
};

// The export table from its header to just past its last row (ExportTable.cpp).
extern const DLL_REGION  gExportRegion;

//
// The stack-protection guard (StackGuard.cpp): the very cookie the compiler's stack protector
// compares frames against. The firmware build uses the Microsoft scheme (__security_cookie,
// __security_check_cookie), the host build -mstack-protector-guard=global (__stack_chk_guard,
// __stack_chk_fail).
//
#if defined (_WIN32)
extern "C" UINT64  gStackGuard __asm__ ("__security_cookie");
#else
extern "C" UINT64  gStackGuard __asm__ ("__stack_chk_guard");
#endif

//
// Image entry and unload (DriverEntry.cpp).
//
extern "C" EFI_STATUS EFIAPI
ImageEntry (
  EFI_HANDLE        ImageHandle,
  EFI_SYSTEM_TABLE  *SystemTable
  );

EFI_STATUS EFIAPI
ImageUnload (
  EFI_HANDLE  ImageHandle
  );

//
// The linkage client, which resolves and releases this driver's own imports (Linkage.cpp).
//
VOID
LinkageConstructor (
  EFI_HANDLE        ImageHandle,
  EFI_SYSTEM_TABLE  *SystemTable
  );

EFI_STATUS
LinkageDestructor (
  EFI_HANDLE        ImageHandle,
  EFI_SYSTEM_TABLE  *SystemTable
  );
