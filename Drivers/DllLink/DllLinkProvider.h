/** @file
  The project's DLL_LINK_PROTOCOL provider. The interface record it installs begins with the
  protocol's four operations; after them come the provider's own members, which our test and
  demo images read: a signature that tells this record from another provider's, a log of the
  calls made to it, and the libraries and import regions currently registered.
**/
#pragma once

#include <libcDLL.h>

constexpr UINT64  kDllLinkProviderSignature = 0x4B4E494C4C4C44ULL;   // "DLLLINK"

constexpr UINTN  kDllLinkLogSize      = 32;
constexpr UINTN  kDllLinkMaxExporters = 8;
constexpr UINTN  kDllLinkMaxImporters = 16;

// A name longer than this is taken for a pointer to something that is not a name.
constexpr UINTN  kDllLinkMaxNameLength = 255;

enum DLL_LINK_OPERATION : UINT32 {
  DllLinkRegisterExports,
  DllLinkUnregisterExports,
  DllLinkResolveImports,
  DllLinkReleaseImports
};

struct DLL_LINK_CALL {
  DLL_LINK_OPERATION    Operation;
  EFI_HANDLE            ImageHandle;
  const VOID            *RegionStart;
  const VOID            *RegionEnd;
  EFI_STATUS            Status;
};

//
// The image a registration belongs to, as it was when the registration was made: its Loaded
// Image protocol, the bytes it spans, and a digest of its region's bytes. An image that returns
// or is unloaded without withdrawing leaves a registration behind; before the provider reads
// or writes a registered region again, the handle must still hold that same image over the same
// bytes, and the region must read as it did. Otherwise the registration is dropped untouched.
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

struct DLL_LINK_PROVIDER {
  DLL_LINK_PROTOCOL    Link;
  UINT64               Signature;
  UINTN                CallCount;                       // every call so far
  DLL_LINK_CALL        Log[kDllLinkLogSize];          // call N is at Log[N % kDllLinkLogSize]
  DLL_LINK_EXPORTER    Exporters[kDllLinkMaxExporters];
  DLL_LINK_IMPORTER    Importers[kDllLinkMaxImporters];
};

static_assert (__builtin_offsetof (DLL_LINK_PROVIDER, Signature) == sizeof (DLL_LINK_PROTOCOL), "the four operations come first");

// The provider's one record (DllLink.cpp).
extern DLL_LINK_PROVIDER  gDllLinkProvider;

//
// Called once at the provider's entry, before the record is installed: the boot services each
// operation finds its caller's loaded image through and raises the task priority with. Until
// then every operation is refused with EFI_NOT_READY.
//
VOID
DllLinkInitialize (
  EFI_BOOT_SERVICES  *BootServices
  );

//
// For readers of the record.
//

// The Back-th most recent call (0: the last one), or NULL when the log no longer holds it.
inline const DLL_LINK_CALL *
DllLinkRecentCall (
  const DLL_LINK_PROVIDER  *Provider,
  UINTN                    Back
  )
{
  if ((Back >= Provider->CallCount) || (Back >= kDllLinkLogSize)) {
    return NULL;
  }

  return &Provider->Log[(Provider->CallCount - 1 - Back) % kDllLinkLogSize];
}

// The registration of LibraryGuid's export table, or NULL.
inline const DLL_LINK_EXPORTER *
DllLinkFindExporter (
  const DLL_LINK_PROVIDER  *Provider,
  const EFI_GUID           &LibraryGuid
  )
{
  for (const DLL_LINK_EXPORTER &Exporter : Provider->Exporters) {
    if ((Exporter.ImageHandle != NULL) && CompareGuid (Exporter.LibraryGuid, LibraryGuid)) {
      return &Exporter;
    }
  }

  return NULL;
}
