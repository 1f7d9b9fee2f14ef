#include "FuzzDriver.h"

#include <sys/mman.h>

#include <cstring>

namespace {
LinkCall StartDriver() {
  LinkCall Registration{};
  FUZZ_CHECK(FakeFirmware::Get().StartDriver(&Registration), "the driver did not start and register its table");
  return Registration;
}
}  // namespace

const DLL_EXPORT_ENTRY *ExportedRow(const char *Name) {
  static const LinkCall Registration = StartDriver();
  const DLL_EXPORT_ENTRY *Row = FindExport(Registration, Name);
  FUZZ_CHECK(Row != nullptr, "%s is not exported", Name);
  return Row;
}

void BeginInput() {
  FakeFirmware &Firmware = FakeFirmware::Get();
  Firmware.AllocationSizes.clear();
  Firmware.PoolTypes.clear();
  Firmware.FailAllocationNumber = 0;
  Firmware.FailAllAllocations = false;
}

void ExpectPoolBalanced() {
  FakeFirmware &Firmware = FakeFirmware::Get();
  FUZZ_CHECK(Firmware.OutstandingBlocks() == 0, "%zu pool blocks leaked", Firmware.OutstandingBlocks());
  FUZZ_CHECK(Firmware.BadFrees == 0, "FreePool of %zu addresses the pool never handed out", Firmware.BadFrees);
  for (EFI_MEMORY_TYPE Type : Firmware.PoolTypes) FUZZ_CHECK(Type == EfiBootServicesData, "pool type %d", (int)Type);
}

GuardedPage::GuardedPage() {
  void *Pages = mmap(nullptr, 3 * kSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  FUZZ_CHECK(Pages != MAP_FAILED, "no pages");
  Mapping = static_cast<unsigned char *>(Pages);
  FUZZ_CHECK(mprotect(Mapping + kSize, kSize, PROT_READ | PROT_WRITE) == 0, "no read-write page");
}

unsigned char *GuardedPage::PlaceAtEnd(const void *Data, size_t Size, size_t Slack) {
  FUZZ_CHECK(Size + Slack <= kSize, "%zu bytes and %zu of slack do not fit a page", Size, Slack);
  unsigned char *Start = Mapping + 2 * kSize - Slack - Size;
  if (Size != 0) std::memcpy(Start, Data, Size);
  return Start;
}

unsigned char *GuardedPage::PlaceAtStart(const void *Data, size_t Size, size_t Slack) {
  FUZZ_CHECK(Size + Slack <= kSize, "%zu bytes and %zu of slack do not fit a page", Size, Slack);
  unsigned char *Start = Mapping + kSize + Slack;
  if (Size != 0) std::memcpy(Start, Data, Size);
  return Start;
}

PlacedCopy::PlacedCopy(GuardedPage &Page, Placement Where, const void *Data, size_t Size, size_t Slack) {
  const auto *First = static_cast<const unsigned char *>(Data);
  if (Size == 0) {
    Start = Page.NoAccess();
  } else if (Where == Placement::Heap) {
    Heap.assign(First, First + Size);
    Start = Heap.data();
  } else if (Where == Placement::AfterFault) {
    Start = Page.PlaceAtStart(Data, Size, Slack);
  } else {
    Start = Page.PlaceAtEnd(Data, Size, Slack);
  }
}
