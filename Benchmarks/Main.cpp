// The benchmark program: starts the driver against the fake firmware, runs every case of ours
// beside the host C library's routine of the same job, and prints the ratio ours / host of each
// case as it completes and in a table at the end. Arguments are Google Benchmark's own (for
// example --benchmark_filter=memcmp).
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <map>
#include <vector>

#include "Bench.h"

namespace {
LinkCall gRegistration{};
std::vector<std::string> gCases;  // in the order registered

// One side of a case as the last run reported it.
struct SIDE {
  bool Seen = false;
  bool Fastest = false;  // from --benchmark_repetitions: the fastest of the repetitions
  double Seconds = 0;   // per iteration
  benchmark::UserCounters Counters;
};

struct CASE {
  SIDE Ours, Host;
};

std::string FormatTime(double Seconds) {
  char Text[32];
  double Nanoseconds = Seconds * 1e9;
  if (Nanoseconds < 1e4) {
    std::snprintf(Text, sizeof Text, "%.1f ns", Nanoseconds);
  } else if (Nanoseconds < 1e7) {
    std::snprintf(Text, sizeof Text, "%.1f us", Nanoseconds / 1e3);
  } else {
    std::snprintf(Text, sizeof Text, "%.1f ms", Nanoseconds / 1e6);
  }
  return Text;
}

double Counter(const SIDE &Side, const char *Name) {
  auto Found = Side.Counters.find(Name);
  return Found == Side.Counters.end() ? NAN : Found->second.value;
}

// The comparison counts of a sorting case, when it has them.
std::string ComparisonNote(const CASE &Case) {
  double Ours = Counter(Case.Ours, "compares"), Host = Counter(Case.Host, "compares");
  double Scale = Counter(Case.Ours, "nlog2n");
  if (std::isnan(Ours) || std::isnan(Host)) return "";
  char Text[128];
  std::snprintf(Text, sizeof Text, "compares %.3g / %.3g = %.2f; ours = %.2f n log2 n", Ours, Host, Ours / Host,
                Ours / Scale);
  return Text;
}

// The console output, plus a ratio line whenever both sides of a case are in, and the table.
class PairReporter : public benchmark::ConsoleReporter {
 public:
  PairReporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run> &Runs) override {
    ConsoleReporter::ReportRuns(Runs);
    std::string Completed;
    for (const Run &R : Runs) {
      bool Fastest = R.run_type == Run::RT_Aggregate && R.aggregate_name == "min";
      if (R.error_occurred || (R.run_type != Run::RT_Iteration && !Fastest) || R.iterations == 0) continue;
      std::string Name = R.run_name.str();
      const std::string Manual = "/manual_time";  // appended to the cases timed by hand
      if (Name.size() > Manual.size() && Name.compare(Name.size() - Manual.size(), Manual.size(), Manual) == 0) {
        Name.resize(Name.size() - Manual.size());
      }
      size_t Slash = Name.rfind('/');
      if (Slash == std::string::npos) continue;
      std::string Key = Name.substr(0, Slash), Which = Name.substr(Slash + 1);
      if (Which != "ours" && Which != "host") continue;
      SIDE &Side = Which == "ours" ? Cases[Key].Ours : Cases[Key].Host;
      if (Side.Fastest && !Fastest) continue;  // the fastest repetition, once there, wins
      Side.Seen = true;
      Side.Fastest = Fastest;
      Side.Seconds = R.real_accumulated_time / (double)R.iterations;
      Side.Counters = R.counters;
      if (Which == "host" && Cases[Key].Ours.Seen) Completed = Key;
    }
    if (!Completed.empty()) PrintRatioLine(Completed, Cases[Completed]);
  }

  void PrintTable() {
    std::FILE *Out = stdout;
    std::fflush(Out);
    std::fprintf(Out, "\n%-34s %12s %12s %10s\n", "case", "ours", "host", "ours/host");
    for (const std::string &Key : gCases) {
      const CASE &Case = Cases[Key];
      if (!Case.Ours.Seen || !Case.Host.Seen) continue;
      std::fprintf(Out, "%-34s %12s %12s %9.2fx  %s\n", Key.c_str(), FormatTime(Case.Ours.Seconds).c_str(),
                   FormatTime(Case.Host.Seconds).c_str(), Case.Ours.Seconds / Case.Host.Seconds,
                   ComparisonNote(Case).c_str());
    }
  }

 private:
  void PrintRatioLine(const std::string &Key, const CASE &Case) {
    std::string Note = ComparisonNote(Case);
    GetOutputStream() << "  => " << Key << ": ours " << FormatTime(Case.Ours.Seconds) << ", host "
                      << FormatTime(Case.Host.Seconds) << ", ours/host " << Ratio(Case) << (Note.empty() ? "" : "; ")
                      << Note << "\n";
  }

  static std::string Ratio(const CASE &Case) {
    char Text[32];
    std::snprintf(Text, sizeof Text, "%.2fx", Case.Ours.Seconds / Case.Host.Seconds);
    return Text;
  }

  std::map<std::string, CASE> Cases;
};

void StartDriver() {
  if (!FakeFirmware::Get().StartDriver(&gRegistration)) {
    std::fprintf(stderr, "the driver did not start against the fake firmware\n");
    std::exit(1);
  }
}

void StopDriver() {
  FakeFirmware &Firmware = FakeFirmware::Get();
  if (Firmware.OutstandingBlocks() != 0) {
    std::fprintf(stderr, "%zu pool blocks still outstanding\n", Firmware.OutstandingBlocks());
  }
  Firmware.LoadedImage().Unload(Firmware.ImageHandle());
  Firmware.Reset();
}
}  // namespace

void NoteCase(const std::string &Case) { gCases.push_back(Case); }

double Fastest(const std::vector<double> &Values) {
  return Values.empty() ? 0 : *std::min_element(Values.begin(), Values.end());
}

void *ExportedAddress(const char *Name) {
  const DLL_EXPORT_ENTRY *Row = FindExport(gRegistration, Name);
  if (Row == nullptr) {
    std::fprintf(stderr, "%s is not exported\n", Name);
    std::exit(1);
  }
  return reinterpret_cast<void *>(Row->Function);
}

int main(int argc, char **argv) {
  StartDriver();
  RegisterSortCases();
  RegisterTimeCases();
  RegisterInetCases();
  RegisterByteCases();

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  PairReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  Reporter.PrintTable();
  benchmark::Shutdown();
  StopDriver();
  return 0;
}
