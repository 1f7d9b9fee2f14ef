/** @file
  libcDLL: a boot-service driver that serves a small C runtime to other UEFI images.

  At entry the driver publishes its export table through DLL_LINK_PROTOCOL, a linkage protocol
  provided by another driver; importing images call the routines through the table's addresses.
  At unload it withdraws the table.
**/
#pragma once

#include <Uefi.h>

//
// The linkage protocol. Every operation takes the calling image's handle and a half-open byte
// region [RegionStart, RegionEnd).
//
#define DLL_LINK_PROTOCOL_GUID \
  { 0x62B28C73, 0x71EE, 0x4DCE, { 0xB0, 0x2D, 0xD9, 0x23, 0x14, 0x38, 0x55, 0x53 } }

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
#define LIBC_DLL_LIBRARY_GUID \
  { 0x35ADF922, 0x65F2, 0x4C76, { 0x92, 0x77, 0x98, 0x01, 0xD6, 0x8F, 0x4A, 0x87 } }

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

extern const EFI_GUID  gLibcDllLibraryGuid;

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
