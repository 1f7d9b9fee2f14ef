// CopyBytes (internal, so called directly) within one exact-size buffer, in the heap or against
// faulting pages: source above or below an overlapping destination, apart, or the same, against
// memmove on a copy. Nothing outside the destination may change.
#include <Bytes.h>
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstring>

#include "FuzzDriver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Input, size_t Size) {
  static GuardedPage Page;
  FuzzedDataProvider Data(Input, Size);

  Placement Where = static_cast<Placement>(Data.ConsumeIntegralInRange(0, 2));
  size_t BufferSize = Data.ConsumeIntegralInRange<size_t>(1, GuardedPage::kSize);
  size_t Length = Data.ConsumeIntegralInRange<size_t>(0, BufferSize);
  size_t Room = BufferSize - Length;  // the highest offset a range of Length bytes can start at
  size_t To = 0, From = 0;
  switch (Data.ConsumeIntegralInRange(0, 3)) {
    case 0:
    case 1:  // overlapping: the source above or below the destination, by less than Length
      To = Data.ConsumeIntegralInRange<size_t>(0, Room);
      From = Length == 0 ? To
                         : Data.ConsumeIntegralInRange<size_t>(To >= Length ? To - Length + 1 : 0,
                                                               std::min(Room, To + Length - 1));
      break;
    case 2:  // anywhere
      To = Data.ConsumeIntegralInRange<size_t>(0, Room);
      From = Data.ConsumeIntegralInRange<size_t>(0, Room);
      break;
    default:  // the same range
      To = From = Data.ConsumeIntegralInRange<size_t>(0, Room);
  }
  std::vector<unsigned char> Contents(BufferSize);
  for (size_t Index = 0; Index < BufferSize; Index++) {
    Contents[Index] = Data.remaining_bytes() != 0 ? Data.ConsumeIntegral<uint8_t>() : static_cast<uint8_t>(Index * 7);
  }

  std::vector<unsigned char> Expected = Contents;
  std::memmove(Expected.data() + To, Expected.data() + From, Length);
  PlacedCopy Buffer(Page, Where, Contents.data(), BufferSize);
  void *Result = LibC::CopyBytes(Buffer.Bytes() + To, Buffer.Bytes() + From, Length);
  FUZZ_CHECK(Result == Buffer.Bytes() + To, "CopyBytes returned another address than the destination");
  for (size_t Index = 0; Index < BufferSize; Index++) {
    FUZZ_CHECK(Buffer.Bytes()[Index] == Expected[Index], "byte %zu after copying %zu bytes from %zu to %zu: %#x, expected %#x",
               Index, Length, From, To, Buffer.Bytes()[Index], Expected[Index]);
  }
  return 0;
}
