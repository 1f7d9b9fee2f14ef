/** @file
  The test build of the DLL_LINK_PROTOCOL provider (DllLinkTest.efi) and what it publishes
  beside the linkage protocol: a log of the calls made to it and a view of what it holds
  registered, for the self-test to check the calls libcDLL makes. The shipped provider
  (DllLink.efi) has neither the log nor this protocol.

  Every member copies out what it reports: no caller reaches the provider's own records.
**/
#pragma once

#include <libcDLL.h>

inline constexpr EFI_GUID  gDllLinkTestProtocolGuid = { 0x199C62E9, 0x6C5B, 0x4C3F, { 0xB7, 0x42, 0x19, 0x91, 0x0C, 0x1C, 0x7F, 0x21 } };

// The log holds the latest calls, this many.
constexpr UINTN  kDllLinkLogSize = 32;

enum DLL_LINK_OPERATION : UINT32 {
  DllLinkRegisterExports,
  DllLinkUnregisterExports,
  DllLinkResolveImports,
  DllLinkReleaseImports
};

// One call as it was made, and its result.
struct DLL_LINK_CALL {
  DLL_LINK_OPERATION    Operation;
  EFI_HANDLE            ImageHandle;
  const VOID            *RegionStart;
  const VOID            *RegionEnd;
  EFI_STATUS            Status;
};

// A registered export table.
struct DLL_LINK_TEST_EXPORTER {
  EFI_HANDLE                ImageHandle;
  const DLL_EXPORT_TABLE    *Table;
  UINTN                     RowCount;
};

struct DLL_LINK_TEST_PROTOCOL {
  // Calls made to the provider so far, refused ones included.
  UINTN (EFIAPI         *CallCount)(VOID);
  // The Back-th most recent call (0: the last one); EFI_NOT_FOUND when the log no longer holds it.
  EFI_STATUS (EFIAPI    *RecentCall)(UINTN Back, DLL_LINK_CALL *Call);
  // The registration of LibraryGuid's export table; EFI_NOT_FOUND when there is none.
  EFI_STATUS (EFIAPI    *FindExporter)(const EFI_GUID *LibraryGuid, DLL_LINK_TEST_EXPORTER *Exporter);
  // Import regions registered now.
  UINTN (EFIAPI         *ImporterCount)(VOID);
};
