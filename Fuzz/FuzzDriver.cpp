/*
 * Frames a fuzz input with a reset of the fake firmware and a check of its pool, and places the
 * bytes a routine is given where a stray access shows up.
 */
#include "FuzzDriver.h"

void BeginInput() {
  FakeFirmware &Firmware = FakeFirmware::Get();
  // Outstanding blocks and bad frees are not reset here.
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

PlacedCopy::PlacedCopy(GuardedPages &Page, Placement Where, const void *Data, size_t Size, size_t Slack) {
  const auto *First = static_cast<const unsigned char *>(Data);
  // Tested before the placement, so an empty copy gets the no-access page even when the heap was
  // asked for.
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
