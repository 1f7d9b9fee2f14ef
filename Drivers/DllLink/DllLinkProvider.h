/** @file
  The project's DLL_LINK_PROTOCOL provider, inside: what it publishes is the protocol's four
  operations and nothing more (gDllLinkProtocol). Its records of the libraries and import regions
  registered live in a pool block of their own that nothing published leads to, so that no
  caller can read or write them; the test build adds a call log (DllLinkLog.cpp) through a hook.
**/
#pragma once

#include "DllLinkTestProtocol.h"

constexpr UINTN  kDllLinkMaxExporters = 8;
constexpr UINTN  kDllLinkMaxImporters = 16;

// A name longer than this is taken for a pointer to something that is not a name.
constexpr UINTN  kDllLinkMaxNameLength = 255;

//
// The image a registration belongs to, as it was when the registration was made: its Loaded
// Image protocol, the bytes it spans, and a digest of its region's bytes. An image that returns
// or is unloaded without withdrawing leaves a registration behind; before the provider reads
// or writes a registered region again, the handle must still hold that same image over the same
// bytes, and the region must read as it did. Otherwise the registration is dropped untouched.
// An export table's routines all lie in those bytes: the slots that point there are the ones
// its withdrawal clears.
//
struct DLL_LINK_OWNER {
  const EFI_LOADED_IMAGE_PROTOCOL    *LoadedImage;
  UINTN                              ImageBase;
  UINTN                              ImageSize;
  UINT64                             RegionDigest;
};

// A registered export table. A free entry has a NULL ImageHandle.
struct DLL_LINK_EXPORTER {
  EFI_HANDLE                ImageHandle;
  const DLL_EXPORT_TABLE    *Table;
  const DLL_EXPORT_ENTRY    *Rows;
  UINTN                     RowCount;
  EFI_GUID                  LibraryGuid;    // a copy: the table is not read once its image is gone
  DLL_LINK_OWNER            Owner;
};

// A resolved import region, never an empty one. A free entry has a NULL ImageHandle.
struct DLL_LINK_IMPORTER {
  EFI_HANDLE                ImageHandle;
  const DLL_IMPORT_ENTRY    *Start;
  const DLL_IMPORT_ENTRY    *End;
  DLL_LINK_OWNER            Owner;
};

// The provider's records, in their pool block.
struct DLL_LINK_STATE {
  DLL_LINK_EXPORTER    Exporters[kDllLinkMaxExporters];
  DLL_LINK_IMPORTER    Importers[kDllLinkMaxImporters];
};

// Called with every call once it is done, refused ones included (the test build's log).
typedef VOID (*DLL_LINK_CALL_HOOK)(
  const DLL_LINK_CALL  &Call
  );

// The interface the provider installs as DLL_LINK_PROTOCOL (DllLink.cpp).
extern const DLL_LINK_PROTOCOL  gDllLinkProtocol;

//
// Brings the operations into service: the provider's own image (whose handle no caller may give
// as its own), the boot services each operation finds its caller's loaded image through and
// raises the task priority with, and the hook, or NULL. It takes the records' pool block and
// creates the event on which ExitBootServices clears every slot filled and ends the service.
// Until then, after DllLinkShutdown and after ExitBootServices, every operation is refused with
// EFI_NOT_READY. EFI_OUT_OF_RESOURCES without pool for the records, or the event's error.
//
EFI_STATUS
DllLinkInitialize (
  EFI_HANDLE          ProviderImage,
  EFI_BOOT_SERVICES   *BootServices,
  DLL_LINK_CALL_HOOK  Hook
  );

// Takes the operations out of service again: closes the event and frees the records.
VOID
DllLinkShutdown (
  VOID
  );

//
// The provider's entry: unless a provider is installed already (EFI_ALREADY_STARTED), brings the
// operations into service and installs gDllLinkProtocol on a new handle, and with it, when
// TestInterface is given, the test build's protocol. On failure nothing stays installed.
//
EFI_STATUS
DllLinkStart (
  EFI_HANDLE                    ImageHandle,
  EFI_SYSTEM_TABLE              *SystemTable,
  DLL_LINK_CALL_HOOK            Hook,
  const DLL_LINK_TEST_PROTOCOL  *TestInterface
  );

// The records, for the test build's protocol and the host tests; NULL out of service.
const DLL_LINK_STATE *
DllLinkState (
  VOID
  );

// The registration of LibraryGuid's export table, or NULL.
const DLL_LINK_EXPORTER *
DllLinkFindExporter (
  const DLL_LINK_STATE  &State,
  const EFI_GUID        &LibraryGuid
  );

//
// The test build's log (DllLinkLog.cpp): the hook that fills it, and the protocol that reads it
// and the records.
//
VOID
DllLinkLogCall (
  const DLL_LINK_CALL  &Call
  );

extern const DLL_LINK_TEST_PROTOCOL  gDllLinkTestProtocol;
