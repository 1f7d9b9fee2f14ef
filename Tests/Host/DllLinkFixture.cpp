#include "DllLinkFixture.h"

#include <sys/mman.h>

#include <iterator>

int gImageTags[kDllLinkMaxImporters + 2];
char gRoutineTags[8];
int gProviderTag;

ExportTable::ExportTable(const EFI_GUID *Library, std::vector<std::string> RowNames) : Names(std::move(RowNames)) {
  Words.assign(2 + 2 * Names.size(), 0);
  Header()->TableSize = sizeof(DLL_EXPORT_TABLE) + sizeof(DLL_EXPORT_ENTRY) * Names.size();
  Header()->LibraryGuid = Library;
  for (size_t Index = 0; Index < Names.size(); Index++) {
    Rows()[Index] = {Routine(Index % sizeof(gRoutineTags)), Names[Index].c_str()};
  }
  Start = reinterpret_cast<const UINT8 *>(Words.data());
  End = reinterpret_cast<const UINT8 *>(Words.data() + Words.size());
}

ImportRegion::ImportRegion(std::vector<std::pair<std::string, const EFI_GUID *>> Wanted)
    : Names(Wanted.size()), Slots(Wanted.size(), kStale), Rows(Wanted.size()) {
  for (size_t Index = 0; Index < Wanted.size(); Index++) {
    Names[Index] = Wanted[Index].first;
    Rows[Index] = {Names[Index].c_str(), Wanted[Index].second, &Slots[Index]};
  }
}

bool SlotsAre(const ImportRegion &Region, VOID *Value) {
  for (VOID *Slot : Region.Slots) {
    if (Slot != Value) return false;
  }
  return true;
}

EFI_LOADED_IMAGE_PROTOCOL LoadedImage(const void *Base, UINT64 Size) {
  EFI_LOADED_IMAGE_PROTOCOL Image{};
  Image.ImageBase = const_cast<void *>(Base);
  Image.ImageSize = Size;
  Image.ImageCodeType = EfiLoaderCode;
  return Image;
}

std::vector<std::unique_ptr<FakeEvent>> gEvents;
EFI_STATUS gCreateEventStatus;

EFI_STATUS EFIAPI FakeCreateEvent(UINT32 Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY Notify, VOID *Context, EFI_EVENT *Event) {
  if (Event == nullptr || (Type == EVT_SIGNAL_EXIT_BOOT_SERVICES && (Notify == nullptr || (NotifyTpl != TPL_CALLBACK && NotifyTpl != TPL_NOTIFY)))) {
    return EFI_INVALID_PARAMETER;
  }
  if (EFI_ERROR(gCreateEventStatus)) return gCreateEventStatus;
  gEvents.push_back(std::make_unique<FakeEvent>(FakeEvent{Type, NotifyTpl, Notify, Context, false}));
  *Event = gEvents.back().get();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeCloseEvent(EFI_EVENT Event) {
  for (const auto &Open : gEvents) {
    if (Open.get() == Event && !Open->Closed) {
      Open->Closed = true;
      return EFI_SUCCESS;
    }
  }
  ADD_FAILURE() << "CloseEvent of an event that is not open";
  return EFI_INVALID_PARAMETER;
}

size_t OpenEvents() {
  size_t Count = 0;
  for (const auto &Event : gEvents) Count += !Event->Closed;
  return Count;
}

void SignalExitBootServices() {
  FakeFirmware &Firmware = FakeFirmware::Get();
  for (const auto &Event : gEvents) {
    if (Event->Closed || Event->Type != EVT_SIGNAL_EXIT_BOOT_SERVICES) continue;
    const EFI_TPL Tpl = Firmware.Tpl;
    Firmware.Tpl = Event->Tpl;
    Event->Notify(Event.get(), Event->Context);
    Firmware.Tpl = Tpl;
  }
}

std::vector<Installed> gInstalled;
size_t gInstalls;
size_t gFailInstall;
static int gNewHandleTag;

EFI_STATUS EFIAPI FakeInstallProtocolInterface(EFI_HANDLE *Handle, const EFI_GUID *Protocol, EFI_INTERFACE_TYPE, VOID *Interface) {
  if (++gInstalls == gFailInstall) return EFI_OUT_OF_RESOURCES;
  if (*Handle == nullptr) *Handle = &gNewHandleTag;
  gInstalled.push_back({*Handle, *Protocol, Interface});
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeUninstallProtocolInterface(EFI_HANDLE Handle, const EFI_GUID *Protocol, VOID *Interface) {
  for (auto Entry = gInstalled.begin(); Entry != gInstalled.end(); ++Entry) {
    if (Entry->Handle == Handle && CompareGuid(Entry->Guid, *Protocol) && Entry->Interface == Interface) {
      gInstalled.erase(Entry);
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

void DllLinkTest::SetUp() {
  Firmware.Reset();
  gEvents.clear();
  gCreateEventStatus = EFI_SUCCESS;
  Firmware.SystemTable()->BootServices->CreateEvent = FakeCreateEvent;
  Firmware.SystemTable()->BootServices->CloseEvent = FakeCloseEvent;
  ASSERT_STATUS(DllLinkInitialize(kProviderImage, Firmware.SystemTable()->BootServices, DllLinkLogCall), EFI_SUCCESS);
  for (size_t Index = 0; Index < std::size(gImageTags); Index++) {
    Firmware.Images[Image(Index)] = LoadedImage(reinterpret_cast<void *>(uintptr_t{4096}), (UINT64{1} << 47) - 4096);
  }
  Firmware.Images[kProviderImage] = Firmware.Images[Image(0)];
}

void DllLinkTest::TearDown() {
  EXPECT_EQ(Firmware.TplFaults, 0u);
  for (EFI_TPL Tpl : Firmware.HandleProtocolTpls) EXPECT_EQ(Tpl, TPL_NOTIFY) << "a check at the caller's priority";
  EXPECT_EQ(RegisteredCount(), 0u) << "an export table is still registered";
  EXPECT_EQ(ResolvedCount(), 0u) << "an import region is still resolved";
  DllLinkShutdown();
  EXPECT_EQ(Firmware.PoolImbalance(), "");
  EXPECT_EQ(OpenEvents(), 0u) << "an event left open";
}

static int gBoundedTags[kDllLinkMaxImporters + 8];

BoundedImage::BoundedImage(size_t Tag) : Handle(&gBoundedTags[Tag]) { FakeFirmware::Get().Images[Handle] = LoadedImage(Base(), Size()); }

void BoundedImage::Unload() {
  FakeFirmware::Get().Images.erase(Handle);
  mprotect(Base(), Size(), PROT_NONE);
}

DLL_EXPORT_TABLE *BuildTable(BoundedImage &Image, size_t Offset) {
  DLL_EXPORT_TABLE *Table = Image.Put(Offset, DLL_EXPORT_TABLE{16 + 3 * 16, Image.Put(Offset + 256, kLibraryA)});
  const char *Names[] = {"alpha", "beta", "gamma"};
  for (size_t Index = 0; Index < 3; Index++) {
    Image.Put(Offset + 16 + 16 * Index, DLL_EXPORT_ENTRY{reinterpret_cast<DLL_EXPORT_FUNCTION>(Image.Base() + 4096 + Index),
                                                         Image.PutName(Offset + 512 + 16 * Index, Names[Index])});
  }
  return Table;
}

DLL_IMPORT_ENTRY *BuildRegion(BoundedImage &Caller, size_t Offset) {
  const EFI_GUID *Guid = Caller.Put(Offset - 64, kLibraryA);
  const char *Names[] = {"alpha", "beta", "gamma"};
  for (size_t Index = 0; Index < 3; Index++) {
    Caller.Put(Offset + 24 * Index, DLL_IMPORT_ENTRY{Caller.PutName(Offset + 512 + 16 * Index, Names[Index]), Guid,
                                                    Caller.Put(Offset + 1024 + 8 * Index, kStale)});
  }
  return reinterpret_cast<DLL_IMPORT_ENTRY *>(Caller.Base() + Offset);
}
