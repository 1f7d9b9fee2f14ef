// What the provider's tests build on: hand-made export tables and import regions, caller images
// bounded by pages that fault, the firmware's events and protocol database as far as the
// provider uses them, and the fixture that starts the provider before each test and checks after
// it that nothing is left registered, resolved, allocated or open.
#pragma once

#include <DllLinkProvider.h>
#include <EfiStatus.h>
#include <FakeFirmware.h>
#include <Buffers.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

inline constexpr EFI_GUID kLibraryA = {0x11111111, 0x2222, 0x3333, {0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB}};
inline constexpr EFI_GUID kLibraryB = {0x11111111, 0x2222, 0x3333, {0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBC}};

// Handles of callers' images, each spanning all of the process's memory (see DllLinkTest).
extern int gImageTags[kDllLinkMaxImporters + 2];
inline EFI_HANDLE Image(size_t Index) { return &gImageTags[Index]; }

// Distinct addresses to stand for routines; they are compared, never called.
extern char gRoutineTags[8];
inline VOID *Address(size_t Index) { return &gRoutineTags[Index]; }
inline DLL_EXPORT_FUNCTION Routine(size_t Index) { return reinterpret_cast<DLL_EXPORT_FUNCTION>(Address(Index)); }

inline VOID *const kStale = reinterpret_cast<VOID *>(uintptr_t{0xDEAD0000});

// An export table laid out as a driver lays it out: header, then rows, 8-byte aligned.
class ExportTable {
 public:
  ExportTable(const EFI_GUID *Library, std::vector<std::string> RowNames);

  DLL_EXPORT_TABLE *Header() { return reinterpret_cast<DLL_EXPORT_TABLE *>(Words.data()); }
  DLL_EXPORT_ENTRY *Rows() { return reinterpret_cast<DLL_EXPORT_ENTRY *>(Header() + 1); }

  const UINT8 *Start;
  const UINT8 *End;

 private:
  std::vector<std::string> Names;
  std::vector<UINT64> Words;
};

// An import region: rows of name, library and slot, with the slots it fills.
class ImportRegion {
 public:
  explicit ImportRegion(std::vector<std::pair<std::string, const EFI_GUID *>> Wanted);

  const void *Start() const { return Rows.data(); }
  const void *End() const { return Rows.data() + Rows.size(); }

  std::vector<std::string> Names;
  std::vector<VOID *> Slots;
  std::vector<DLL_IMPORT_ENTRY> Rows;
};

// Whether every slot of Region holds Value.
bool SlotsAre(const ImportRegion &Region, VOID *Value);

// A loaded image spanning [Base, Base + Size).
EFI_LOADED_IMAGE_PROTOCOL LoadedImage(const void *Base, UINT64 Size);

// The firmware's events as far as the provider uses them: created with their notification
// function (which a signal event must have, at a notification level, as firmware checks),
// signalled here as ExitBootServices signals them, and closed once.
struct FakeEvent {
  UINT32 Type;
  EFI_TPL Tpl;
  EFI_EVENT_NOTIFY Notify;
  VOID *Context;
  bool Closed;
};
extern std::vector<std::unique_ptr<FakeEvent>> gEvents;
extern EFI_STATUS gCreateEventStatus;  // what CreateEvent returns for a valid request

EFI_STATUS EFIAPI FakeCreateEvent(UINT32 Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY Notify, VOID *Context, EFI_EVENT *Event);
EFI_STATUS EFIAPI FakeCloseEvent(EFI_EVENT Event);
size_t OpenEvents();

// As ExitBootServices does: every open exit-boot-services event notified, at its level.
void SignalExitBootServices();

// What the provider's start installs, through a protocol database faked here: each interface
// with its handle and GUID, and an install that can be made to fail.
struct Installed {
  EFI_HANDLE Handle;
  EFI_GUID Guid;
  VOID *Interface;
};
extern std::vector<Installed> gInstalled;
extern size_t gInstalls;     // install calls so far
extern size_t gFailInstall;  // the 1-based install that fails with EFI_OUT_OF_RESOURCES; 0: none

EFI_STATUS EFIAPI FakeInstallProtocolInterface(EFI_HANDLE *Handle, const EFI_GUID *Protocol, EFI_INTERFACE_TYPE, VOID *Interface);
EFI_STATUS EFIAPI FakeUninstallProtocolInterface(EFI_HANDLE Handle, const EFI_GUID *Protocol, VOID *Interface);

// The provider's own image handle, which holds all of the process's memory too.
extern int gProviderTag;
inline EFI_HANDLE const kProviderImage = &gProviderTag;

class DllLinkTest : public ::testing::Test {
 protected:
  const DLL_LINK_PROTOCOL &Link = gDllLinkProtocol;
  FakeFirmware &Firmware = FakeFirmware::Get();

  // The test images hold all of the process's memory, so that whatever a test builds lies in
  // its caller's image; the tests of addresses build theirs in images of their own. The provider
  // runs as the test build does, with its log.
  void SetUp() override;

  // Every test withdraws what it registered and releases what it resolved; the provider is
  // shut down after each, its records freed, so that what a failed test left behind does not
  // fail the next one too. Every call ran at TPL_NOTIFY and left the priority as it found it.
  void TearDown() override;

  static const DLL_LINK_STATE &State() { return *DllLinkState(); }

  // The provider's record of tables and regions, to show a refused call wrote nothing there.
  static std::vector<UINT8> Registrations() {
    const UINT8 *Start = reinterpret_cast<const UINT8 *>(DllLinkState());
    return {Start, Start + sizeof(DLL_LINK_STATE)};
  }

  static DLL_LINK_CALL RecentCall(UINTN Back) {
    DLL_LINK_CALL Call{};
    EXPECT_STATUS(gDllLinkTestProtocol.RecentCall(Back, &Call), EFI_SUCCESS) << "no call " << Back << " in the log";
    return Call;
  }
  static DLL_LINK_CALL LastCall() { return RecentCall(0); }

  // Out of service (a test that stopped the provider and failed), the provider holds nothing.
  static size_t RegisteredCount() {
    size_t Count = 0;
    for (size_t Index = 0; DllLinkState() != nullptr && Index < kDllLinkMaxExporters; Index++) Count += State().Exporters[Index].ImageHandle != nullptr;
    return Count;
  }

  static size_t ResolvedCount() { return gDllLinkTestProtocol.ImporterCount(); }

  EFI_STATUS Register(EFI_HANDLE Handle, ExportTable &Table) { return Link.RegisterExports(Handle, Table.Start, Table.End); }
  EFI_STATUS Unregister(EFI_HANDLE Handle, ExportTable &Table) { return Link.UnregisterExports(Handle, Table.Start, Table.End); }
  EFI_STATUS Resolve(EFI_HANDLE Handle, const ImportRegion &Region) { return Link.ResolveImports(Handle, Region.Start(), Region.End()); }
  EFI_STATUS Release(EFI_HANDLE Handle, const ImportRegion &Region) { return Link.ReleaseImports(Handle, Region.Start(), Region.End()); }
};

//
// A caller's image of two pages between pages that fault on any access, with a table or region
// built in it. An address just outside faults if the provider touches it.
//
class BoundedImage {
 public:
  explicit BoundedImage(size_t Tag);
  ~BoundedImage() { FakeFirmware::Get().Images.erase(Handle); }

  // Unloaded: its handle is gone from the handle database and its pages fault on any access.
  void Unload();

  UINT8 *Base() const { return Pages.AtStart(); }
  size_t Size() const { return Pages.Size(); }
  UINT8 *End() const { return Base() + Size(); }
  UINT8 *Fault() const { return Pages.NoAccess(); }

  // Bytes copied in at Offset.
  template <typename T>
  T *Put(size_t Offset, const T &Value) {
    std::memcpy(Base() + Offset, &Value, sizeof(T));
    return reinterpret_cast<T *>(Base() + Offset);
  }
  const CHAR8 *PutName(size_t Offset, std::string_view Name) {
    std::memcpy(Base() + Offset, Name.data(), Name.size());
    Base()[Offset + Name.size()] = '\0';
    return reinterpret_cast<const CHAR8 *>(Base() + Offset);
  }

  EFI_HANDLE Handle;

 private:
  GuardedPages Pages{2};
};

// A table of alpha, beta and gamma in the image: header at Offset (by default 0), GUID 256 bytes
// on, names from 512 bytes on, the routines at the start of the second page.
DLL_EXPORT_TABLE *BuildTable(BoundedImage &Image, size_t Offset = 0);

inline DLL_EXPORT_ENTRY *RowsOf(DLL_EXPORT_TABLE *Table) { return reinterpret_cast<DLL_EXPORT_ENTRY *>(Table + 1); }

// Three rows at Offset (alpha, beta, gamma of kLibraryA, whose GUID is 64 bytes before them),
// names from Offset + 512, slots from Offset + 1024; by default rows at 1024 and slots at 2048.
DLL_IMPORT_ENTRY *BuildRegion(BoundedImage &Caller, size_t Offset = 1024);
