// The companion's number conversions against the host's: snprintf of doubles (random bits, so
// every exponent) in the styles portable code prints, strtod of the texts %.17g gives them and of
// short decimals, and sscanf of a line of fields. Both sides get the same inputs, checked alike
// once before the timing.
#include <stdio.h>
#include <stdlib.h>

#include <bit>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <Companion.h>

#include "Bench.h"

namespace {
// Each Register function hands RegisterPair two callbacks with the same inputs, the companion's
// side first and the host's second. Where both results are compared, the companion's callback does
// it ahead of its timed loop, so the check stays out of the measured time. Fixed seeds make the
// inputs repeat from run to run. The timed loops of the print and read cases walk the kInputs
// entries round and round.
constexpr size_t kInputs = 4096;

// Built on the first call and then shared, so later calls cost only a lookup. NaN and infinity are
// drawn again, which leaves exactly kInputs finite values.
const std::vector<double> &Doubles() {
  static const std::vector<double> Values = [] {
    std::mt19937_64 Engine(7);
    std::vector<double> Result;
    while (Result.size() < kInputs) {
      double Value = std::bit_cast<double>(Engine());
      if (!__builtin_isnan(Value) && !__builtin_isinf(Value)) Result.push_back(Value);
    }
    return Result;
  }();
  return Values;
}

// With Short set, Value is ignored and the loop only sets the count: a draw of 123456 becomes
// 123.456, and the range is 0 to 999.999.
std::vector<std::string> Texts(const char *Format, bool Short) {
  std::mt19937_64 Engine(11);
  std::vector<std::string> Result;
  for (double Value : Doubles()) {
    char Text[64];
    snprintf(Text, sizeof Text, Format, Short ? (double)(Engine() % 1000000) / 1000 : Value);
    Result.push_back(Text);
  }
  return Result;
}

#pragma clang diagnostic ignored "-Wformat-nonliteral"

// Format is captured as a bare pointer, so the string must outlive the registration; literals do.
void RegisterPrint(const char *Format) {
  RegisterPair(
      std::string("snprintf/") + Format,
      [Format](benchmark::State &State) {
        static const auto Snprintf = Companion::snprintf;
        // "%.6f" of the largest doubles needs 309 digits before the point, so a small buffer would
        // truncate.
        char Ours[1200], Host[1200];
        for (double Value : Doubles()) {
          Snprintf(Ours, sizeof Ours, Format, Value);
          snprintf(Host, sizeof Host, Format, Value);
          if (std::strcmp(Ours, Host) != 0) State.SkipWithError("snprintf results differ");
        }
        size_t Next = 0;
        for (auto _ : State) {
          benchmark::DoNotOptimize(Snprintf(Ours, sizeof Ours, Format, Doubles()[Next++ % kInputs]));
          benchmark::ClobberMemory();
        }
      },
      [Format](benchmark::State &State) {
        // The volatile pointer keeps the compiler from treating the call as a builtin and
        // simplifying it.
        static int (*volatile HostSnprintf)(char *, size_t, const char *, ...) = ::snprintf;
        char Host[1200];
        size_t Next = 0;
        for (auto _ : State) {
          benchmark::DoNotOptimize(HostSnprintf(Host, sizeof Host, Format, Doubles()[Next++ % kInputs]));
          benchmark::ClobberMemory();
        }
      },
      benchmark::kNanosecond);
}

// Inputs must hold at least kInputs texts, since the loops index modulo kInputs. Each callback
// keeps its own copy.
void RegisterRead(const char *Name, std::vector<std::string> Inputs) {
  RegisterPair(
      std::string("strtod/") + Name,
      [Inputs](benchmark::State &State) {
        for (const std::string &Text : Inputs) {
          // Comparing bits also tells -0.0 from 0.0, which == would not.
          if (std::bit_cast<uint64_t>(Companion::strtod(Text.c_str(), nullptr)) != std::bit_cast<uint64_t>(strtod(Text.c_str(), nullptr))) {
            State.SkipWithError("strtod results differ");
          }
        }
        size_t Next = 0;
        for (auto _ : State) {
          benchmark::DoNotOptimize(Companion::strtod(Inputs[Next++ % kInputs].c_str(), nullptr));
        }
      },
      [Inputs](benchmark::State &State) {
        static double (*volatile HostStrtod)(const char *, char **) = ::strtod;
        size_t Next = 0;
        for (auto _ : State) {
          benchmark::DoNotOptimize(HostStrtod(Inputs[Next++ % kInputs].c_str(), nullptr));
        }
      },
      benchmark::kNanosecond);
}

void RegisterScan() {
  static const char kLine[] = "id=4711 weight=72.5 name=sensor-3";
  static const char kFormat[] = "id=%d weight=%lf name=%15s";
  RegisterPair(
      "sscanf/fields",
      [](benchmark::State &State) {
        int Id;
        double Weight;
        char Name[16];
        // The count is tested first, so Id and Weight are read only once they were stored. 72.5 is
        // exact in binary, so != is reliable here.
        if (Companion::sscanf(kLine, kFormat, &Id, &Weight, Name) != 3 || Id != 4711 || Weight != 72.5) {
          State.SkipWithError("sscanf read otherwise");
        }
        for (auto _ : State) {
          benchmark::DoNotOptimize(Companion::sscanf(kLine, kFormat, &Id, &Weight, Name));
          benchmark::ClobberMemory();
        }
      },
      [](benchmark::State &State) {
        static int (*volatile HostSscanf)(const char *, const char *, ...) = ::sscanf;
        int Id;
        double Weight;
        char Name[16];
        for (auto _ : State) {
          benchmark::DoNotOptimize(HostSscanf(kLine, kFormat, &Id, &Weight, Name));
          benchmark::ClobberMemory();
        }
      },
      benchmark::kNanosecond);
}
}  // namespace

void RegisterConversionCases() {
  for (const char *Format : {"%.17g", "%g", "%.6f", "%e", "%a"}) RegisterPrint(Format);
  RegisterRead("%.17g", Texts("%.17g", false));
  RegisterRead("short", Texts("%.6g", true));
  RegisterScan();
}
