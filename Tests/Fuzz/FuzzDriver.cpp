/*
 * Resets the fake firmware between inputs, aborts on a pool imbalance, and picks the memory each
 * test copy lives in.
 */
#include "FuzzDriver.h"

// The allocate and free call counters are left running, so targets compare them with a value saved
// before the tested call.
void BeginInput() {
  FakeFirmware &Firmware = FakeFirmware::Get();
  Firmware.AllocationSizes.clear();
  Firmware.PoolTypes.clear();
  Firmware.FailAllocationNumber = 0;
  Firmware.FailAllAllocations = false;
}

void ExpectPoolBalanced() {
  std::string Problems = FakeFirmware::Get().PoolImbalance();
  FUZZ_CHECK(Problems.empty(), "%s", Problems.c_str());
}

PlacedCopy::PlacedCopy(GuardedPages &Page, Placement Where, const void *Data, size_t Size, size_t Slack) {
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
