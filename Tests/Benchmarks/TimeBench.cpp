// Calendar time: gmtime of ours (which allocates its record; each is freed again) against
// gmtime_r at the exact times 0, 2^31 and 2^40 and on random times below 2^31 and below 2^40, so
// that any cost per year shows; time with the fake clock fixed in 2026 against timegm of the
// same fields.
//
// The fake firmware's pool keeps an account of every block for the tests (a map insertion and
// two notes per request), which alone costs several times the host's malloc. The gmtime cases
// therefore run on a lean pool, AllocatePool and FreePool straight over the host's malloc and
// free, as a firmware pool would be a plain allocator; malloc+free shows our heap on both pools
// against the host's malloc and free, and the /fake-pool gmtime cases the account's share.
#include <stdlib.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include <Clock.h>
#include "Bench.h"

namespace {
constexpr size_t kTimes = 4096;  // a power of two: the cases cycle through them by mask

// Random times below 2^Bits, or all 2^Bits exactly.
std::vector<INT64> Times(unsigned Bits, bool Random) {
  std::mt19937_64 Generator(Bits);
  std::vector<INT64> Times(kTimes, Bits == 0 ? 0 : (INT64)1 << Bits);
  if (Random) {
    for (INT64 &Time : Times) Time = (INT64)(Generator() & ((1ull << Bits) - 1));
  }
  return Times;
}

// The fake pool notes every request; forgetting the notes now and then keeps memory flat.
void ForgetPoolNotes(size_t Calls) {
  if (Calls % kTimes == 0) {
    FakeFirmware::Get().AllocationSizes.clear();
    FakeFirmware::Get().PoolTypes.clear();
  }
}

EFI_STATUS EFIAPI LeanAllocatePool(EFI_MEMORY_TYPE PoolType, UINTN Size, VOID **Buffer) {
  *Buffer = std::malloc(Size);
  return *Buffer == nullptr ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS;
}

EFI_STATUS EFIAPI LeanFreePool(VOID *Buffer) {
  std::free(Buffer);
  return EFI_SUCCESS;
}

// The lean pool in place of the fake one's for as long as it lives.
class LeanPool {
 public:
  explicit LeanPool(bool Use) : Boot(FakeFirmware::Get().SystemTable()->BootServices) {
    Allocate = Boot->AllocatePool;
    Free = Boot->FreePool;
    if (Use) {
      Boot->AllocatePool = LeanAllocatePool;
      Boot->FreePool = LeanFreePool;
    }
  }
  ~LeanPool() {
    Boot->AllocatePool = Allocate;
    Boot->FreePool = Free;
  }

 private:
  EFI_BOOT_SERVICES *Boot;
  decltype(EFI_BOOT_SERVICES::AllocatePool) Allocate;
  decltype(EFI_BOOT_SERVICES::FreePool) Free;
};

// Bits 0 stands for the time 0.
void RegisterGmtime(unsigned Bits, bool Random, bool Lean) {
  auto *Times = new std::vector<INT64>(::Times(Bits, Random));
  std::string At = Bits == 0 ? "0" : "2^" + std::to_string(Bits);
  RegisterPair(
      "gmtime/" + (Random ? "below-" + At : "at-" + At) + (Lean ? "" : "/fake-pool"),
      [Times, Lean](benchmark::State &State) {
        static const auto Gmtime = EXPORTED(gmtime, gmtime);
        static const auto Free = EXPORTED(free, free);
        LeanPool Pool(Lean);
        size_t Next = 0;
        for (auto _ : State) {
          LibC::tm *Record = Gmtime(&(*Times)[Next++ % kTimes]);
          benchmark::DoNotOptimize(Record);
          Free(Record);
          ForgetPoolNotes(Next);
        }
      },
      [Times](benchmark::State &State) {
        size_t Next = 0;
        struct tm Record;
        for (auto _ : State) {
          time_t Time = (*Times)[Next++ % kTimes];
          benchmark::DoNotOptimize(gmtime_r(&Time, &Record));
          benchmark::DoNotOptimize(Record);
        }
      },
      benchmark::kNanosecond);
}

void RegisterTime() {
  constexpr CalendarTime kAt = {2026, 5, 17, 12, 34, 56};
  const EFI_TIME Clock = ClockReading(kAt);
  const struct tm Fields = HostCalendar(kAt);

  RegisterPair(
      "time/2026",
      [Clock, Fields](benchmark::State &State) {
        static const auto Time = EXPORTED(time, time);
        FakeFirmware::Get().Clock = Clock;
        struct tm Copy = Fields;
        if (Time(nullptr) != timegm(&Copy)) State.SkipWithError("time and timegm disagree");
        for (auto _ : State) benchmark::DoNotOptimize(Time(nullptr));
      },
      [Fields](benchmark::State &State) {
        for (auto _ : State) {
          struct tm Copy = Fields;  // timegm normalises its argument in place
          benchmark::DoNotOptimize(timegm(&Copy));
        }
      },
      benchmark::kNanosecond);
}

void RegisterAllocation(bool Lean) {
  RegisterPair(
      std::string("malloc+free/56") + (Lean ? "" : "/fake-pool"),
      [Lean](benchmark::State &State) {
        static const auto Malloc = EXPORTED(malloc, malloc);
        static const auto Free = EXPORTED(free, free);
        LeanPool Pool(Lean);
        size_t Calls = 0;
        for (auto _ : State) {
          VOID *Block = Malloc(sizeof(LibC::tm));
          benchmark::DoNotOptimize(Block);
          Free(Block);
          ForgetPoolNotes(++Calls);
        }
      },
      [](benchmark::State &State) {
        static void *(*volatile HostMalloc)(size_t) = ::malloc;
        static void (*volatile HostFree)(void *) = ::free;
        for (auto _ : State) {
          void *Block = HostMalloc(sizeof(LibC::tm));
          benchmark::DoNotOptimize(Block);
          HostFree(Block);
        }
      },
      benchmark::kNanosecond);
}
}  // namespace

void RegisterTimeCases() {
  for (bool Lean : {true, false}) {
    for (unsigned Bits : {0u, 31u, 40u}) RegisterGmtime(Bits, false, Lean);
    RegisterGmtime(31, true, Lean);
    RegisterGmtime(40, true, Lean);
    RegisterAllocation(Lean);
  }
  RegisterTime();
}
