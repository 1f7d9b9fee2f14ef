// CopyBytes (internal, so called directly) against memmove on a copy. Overlapping or touching
// ranges share one buffer that is exactly their union; apart, each range is a buffer of its own.
// Every buffer is an exact-size heap block or sits against a faulting page, so a byte touched
// outside the ranges is caught; and nothing but the destination may change.
#include <Bytes.h>
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>

#include "FuzzDriver.h"

namespace {
constexpr size_t kLongest = GuardedPages::kPage / 2;  // two ranges' union still fits a page

std::vector<unsigned char> Contents(FuzzedDataProvider &Data, size_t Size) {
  std::vector<unsigned char> Bytes = Data.ConsumeBytes<unsigned char>(Size);
  for (size_t Index = Bytes.size(); Index < Size; Index++) Bytes.push_back(static_cast<unsigned char>(Index * 7));
  return Bytes;
}

void ExpectBytes(const unsigned char *Got, const std::vector<unsigned char> &Expected, const char *What, size_t Length) {
  for (size_t Index = 0; Index < Expected.size(); Index++) {
    FUZZ_CHECK(Got[Index] == Expected[Index], "%s byte %zu after copying %zu bytes: %#x, expected %#x", What, Index, Length,
               Got[Index], Expected[Index]);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Input, size_t Size) {
  static GuardedPages SourcePage, DestinationPage;
  FuzzedDataProvider Data(Input, Size);

  Placement Where = static_cast<Placement>(Data.ConsumeIntegralInRange(0, 2));
  size_t Length = Data.ConsumeIntegralInRange<size_t>(0, kLongest);
  if (Data.ConsumeIntegralInRange(0, 3) != 0) {
    // One buffer: the source Distance bytes above the destination (below, if negative).
    ptrdiff_t Distance = Data.ConsumeIntegralInRange<ptrdiff_t>(-(ptrdiff_t)Length, (ptrdiff_t)Length);
    size_t To = Distance < 0 ? static_cast<size_t>(-Distance) : 0, From = Distance < 0 ? 0 : static_cast<size_t>(Distance);
    std::vector<unsigned char> Union = Contents(Data, Length + To + From);
    std::vector<unsigned char> Expected = Union;
    if (Length != 0) std::memmove(Expected.data() + To, Expected.data() + From, Length);
    PlacedCopy Buffer(SourcePage, Where, Union.data(), Union.size());
    void *Result = LibC::CopyBytes(Buffer.Bytes() + To, Buffer.Bytes() + From, Length);
    FUZZ_CHECK(Result == Buffer.Bytes() + To, "CopyBytes returned another address than the destination");
    ExpectBytes(Buffer.Bytes(), Expected, "the union's", Length);
  } else {
    std::vector<unsigned char> Source = Contents(Data, Length), Destination = Contents(Data, Length);
    PlacedCopy From(SourcePage, Where, Source.data(), Length);
    PlacedCopy To(DestinationPage, static_cast<Placement>(Data.ConsumeIntegralInRange(0, 2)), Destination.data(), Length);
    void *Result = LibC::CopyBytes(To.Bytes(), From.Bytes(), Length);
    FUZZ_CHECK(Result == To.Bytes(), "CopyBytes returned another address than the destination");
    ExpectBytes(To.Bytes(), Source, "the destination's", Length);
    ExpectBytes(From.Bytes(), Source, "the source's", Length);
  }
  return 0;
}
