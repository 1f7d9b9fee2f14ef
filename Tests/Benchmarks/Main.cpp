// The benchmark program: starts the driver against the fake firmware and runs every case of
// ours beside the host C library's routine of the same job, against two variants of the host
// library, each in its own process: the variants it picks for this processor (the default, run
// here) and its SSE2 variants alone, the fair anchor for code that may use nothing wider (a copy
// of this program started with the tunables below, whose results come back through a file).
// Within each process both sides of a case run interleaved, so each ratio ours / host comes
// from one run. The table at the end shows both ratios of every case.
//
// Arguments are Google Benchmark's own (for example --benchmark_filter=memcmp), and
// --hosts=default or --hosts=sse2 to run against one variant only (default: both).
#include <dlfcn.h>
#include <gnu/libc-version.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <vector>

#include "Bench.h"

namespace {
// glibc 2.36's names: without the last, memmove keeps an AVX variant.
constexpr const char *kSse2Tunables =
    "glibc.cpu.hwcaps=-AVX2,-AVX,-SSE4_1,-SSE4_2,-SSSE3,-AVX512F,-AVX512BW,-AVX512VL,-AVX_Fast_Unaligned_Load";
constexpr const char *kResultsArgument = "--results=";  // given to the SSE2 copy only
constexpr const char *kHostsArgument = "--hosts=";

std::vector<std::string> gCases;  // in the order registered

// One side of a case as the last run reported it.
struct SideResult {
  bool Seen = false;
  bool Fastest = false;  // from --benchmark_repetitions: the fastest of the repetitions
  double Seconds = 0;    // per iteration
  double Compares = NAN, NLog2N = NAN;  // sorting cases only
};

struct CaseResult {
  SideResult Ours, Host;
  bool Complete() const { return Ours.Seen && Host.Seen; }
  double Ratio() const { return Ours.Seconds / Host.Seconds; }
};

typedef std::map<std::string, CaseResult> ResultTable;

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

double Counter(const benchmark::UserCounters &Counters, const char *Name) {
  auto Found = Counters.find(Name);
  return Found == Counters.end() ? NAN : Found->second.value;
}

// The comparison counts of a sorting case, when it has them.
std::string ComparisonNote(const CaseResult &Case) {
  if (std::isnan(Case.Ours.Compares) || std::isnan(Case.Host.Compares)) return "";
  char Text[128];
  std::snprintf(Text, sizeof Text, "compares %.3g / %.3g; ours = %.2f n log2 n", Case.Ours.Compares,
                Case.Host.Compares, Case.Ours.Compares / Case.Ours.NLog2N);
  return Text;
}

// The console output, plus a ratio line whenever both sides of a case are in.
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
      SideResult &Side = Which == "ours" ? Results[Key].Ours : Results[Key].Host;
      if (Side.Fastest && !Fastest) continue;  // the fastest repetition, once there, wins
      Side.Seen = true;
      Side.Fastest = Fastest;
      Side.Seconds = R.real_accumulated_time / (double)R.iterations;
      Side.Compares = Counter(R.counters, "compares");
      Side.NLog2N = Counter(R.counters, "nlog2n");
      if (Which == "host" && Results[Key].Ours.Seen) Completed = Key;
    }
    if (!Completed.empty()) {
      const CaseResult &Case = Results[Completed];
      std::string Note = ComparisonNote(Case);
      char Ratio[32];
      std::snprintf(Ratio, sizeof Ratio, "%.2fx", Case.Ratio());
      GetOutputStream() << "  => " << Completed << ": ours " << FormatTime(Case.Ours.Seconds) << ", host "
                        << FormatTime(Case.Host.Seconds) << ", ours/host " << Ratio << (Note.empty() ? "" : "; ")
                        << Note << "\n";
    }
  }

  ResultTable Results;
};

// Where the host's strchr resolved, as an offset into its library: the two variants must differ.
std::string HostRoutineOffset() {
  static const char *(*volatile Strchr)(const char *, int) = ::strchr;
  Dl_info Info{};
  char Text[64] = "unknown";
  if (dladdr((void *)Strchr, &Info) != 0) {
    std::snprintf(Text, sizeof Text, "%#" PRIxPTR, (uintptr_t)Strchr - (uintptr_t)Info.dli_fbase);
  }
  return Text;
}

// The results of the SSE2 copy, one case a line: name, then seconds and comparisons of each side.
// A first line "#strchr" gives where the host's strchr resolved.
void WriteResults(const ResultTable &Results, const std::string &Path) {
  std::ofstream Out(Path);
  Out.precision(17);
  Out << "#strchr\t" << HostRoutineOffset() << '\n';
  for (const auto &[Key, Case] : Results) {
    if (!Case.Complete()) continue;
    Out << Key << '\t' << Case.Ours.Seconds << '\t' << Case.Ours.Compares << '\t' << Case.Ours.NLog2N << '\t'
        << Case.Host.Seconds << '\t' << Case.Host.Compares << '\t' << Case.Host.NLog2N << '\n';
  }
}

ResultTable ReadResults(const std::string &Path, std::string *Strchr) {
  ResultTable Results;
  std::ifstream In(Path);
  std::string Line;
  while (std::getline(In, Line)) {
    std::istringstream Fields(Line);
    std::string Key, Value[6];
    std::getline(Fields, Key, '\t');
    if (Key == "#strchr") {
      std::getline(Fields, *Strchr);
      continue;
    }
    for (std::string &Item : Value) std::getline(Fields, Item, '\t');
    CaseResult &Case = Results[Key];
    Case.Ours = {true, true, std::strtod(Value[0].c_str(), nullptr), std::strtod(Value[1].c_str(), nullptr),
                 std::strtod(Value[2].c_str(), nullptr)};
    Case.Host = {true, true, std::strtod(Value[3].c_str(), nullptr), std::strtod(Value[4].c_str(), nullptr),
                 std::strtod(Value[5].c_str(), nullptr)};
  }
  return Results;
}

// Runs a copy of this program with the SSE2 tunables added to the environment and the same
// arguments; its results, or none if it failed.
ResultTable RunSse2Copy(const std::vector<char *> &Original) {
  char Path[] = "/tmp/libcDLL-bench-XXXXXX";
  int File = mkstemp(Path);
  if (File < 0) {
    std::perror("mkstemp");
    return {};
  }
  close(File);
  std::string Results = std::string(kResultsArgument) + Path;
  std::vector<char *> Arguments(Original);
  Arguments.push_back(Results.data());
  Arguments.push_back(nullptr);
  const char *Old = std::getenv("GLIBC_TUNABLES");
  std::string Tunables = (Old != nullptr && *Old != '\0') ? std::string(Old) + ":" + kSse2Tunables : kSse2Tunables;

  std::fflush(nullptr);
  pid_t Child = fork();
  if (Child == 0) {
    setenv("GLIBC_TUNABLES", Tunables.c_str(), 1);
    execv("/proc/self/exe", Arguments.data());
    std::perror("execv");
    _exit(127);
  }
  int Status = 0;
  ResultTable Found;
  if (Child > 0 && waitpid(Child, &Status, 0) == Child && WIFEXITED(Status) && WEXITSTATUS(Status) == 0) {
    std::string Strchr;
    Found = ReadResults(Path, &Strchr);
    if (Strchr == HostRoutineOffset()) {
      std::fprintf(stderr, "the SSE2 copy's host strchr is the default one: the tunables did not take\n");
      Found.clear();
    }
  } else {
    std::fprintf(stderr, "the SSE2 copy of the benchmarks failed\n");
  }
  unlink(Path);
  return Found;
}

// A case's key without its "/seed<N>" suffix: the seeds of one case share one row.
std::string RowKey(const std::string &Key) {
  size_t Slash = Key.rfind("/seed");
  return Slash == std::string::npos ? Key : Key.substr(0, Slash);
}

double Median(std::vector<double> Values) {
  if (Values.empty()) return NAN;
  std::sort(Values.begin(), Values.end());
  size_t Half = Values.size() / 2;
  return Values.size() % 2 ? Values[Half] : (Values[Half - 1] + Values[Half]) / 2;
}

// One row of the table: the case, or the median over its seeds.
struct TableRow {
  size_t Count = 0;
  double Ours = NAN, Host = NAN, Ratio = NAN;
  std::string Note;
};

TableRow MakeRow(const ResultTable &Results, const std::string &Row) {
  std::vector<double> Ours, Host, Ratio;
  TableRow Made;
  for (const std::string &Key : gCases) {
    auto Found = Results.find(Key);
    if (RowKey(Key) != Row || Found == Results.end() || !Found->second.Complete()) continue;
    Ours.push_back(Found->second.Ours.Seconds);
    Host.push_back(Found->second.Host.Seconds);
    Ratio.push_back(Found->second.Ratio());
    if (Made.Note.empty()) Made.Note = ComparisonNote(Found->second);
  }
  Made.Count = Ours.size();
  Made.Ours = Median(Ours);
  Made.Host = Median(Host);
  Made.Ratio = Median(Ratio);
  return Made;
}

std::string Cell(const TableRow &Row) {
  char Text[64];
  if (Row.Count == 0) return std::string(33, ' ') + "-";
  std::snprintf(Text, sizeof Text, "%10s %10s %8.2fx", FormatTime(Row.Ours).c_str(), FormatTime(Row.Host).c_str(),
                Row.Ratio);
  return Text;
}

void PrintTable(const ResultTable &Default, const ResultTable &Sse2) {
  std::printf("\n%-38s %32s   %32s\n", "", "---- host default ----", "---- host SSE2 only ----");
  std::printf("%-38s %10s %10s %9s   %10s %10s %9s\n", "case", "ours", "host", "ours/host", "ours", "host",
              "ours/host");
  std::vector<std::string> Rows;
  for (const std::string &Key : gCases) {
    if (std::find(Rows.begin(), Rows.end(), RowKey(Key)) == Rows.end()) Rows.push_back(RowKey(Key));
  }
  for (const std::string &Key : Rows) {
    TableRow First = MakeRow(Default, Key), Second = MakeRow(Sse2, Key);
    if (First.Count == 0 && Second.Count == 0) continue;
    size_t Seeds = std::max(First.Count, Second.Count);
    std::string Name = Seeds > 1 ? Key + " (median, " + std::to_string(Seeds) + " seeds)" : Key;
    std::string Note = First.Note.empty() ? Second.Note : First.Note;
    std::printf("%-38s %s   %s  %s\n", Name.c_str(), Cell(First).c_str(), Cell(Second).c_str(), Note.c_str());
  }
}

void StartDriver() {
  if (!FakeFirmware::Get().StartDriver()) {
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

// Removes the argument starting with Prefix from argv and returns its value, or Otherwise.
std::string TakeArgument(int *argc, char **argv, const char *Prefix, const char *Otherwise) {
  for (int Index = 1; Index < *argc; Index++) {
    if (std::strncmp(argv[Index], Prefix, std::strlen(Prefix)) == 0) {
      std::string Value = argv[Index] + std::strlen(Prefix);
      std::copy(argv + Index + 1, argv + *argc, argv + Index);
      --*argc;
      return Value;
    }
  }
  return Otherwise;
}

ResultTable RunHere(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) std::exit(1);
  PairReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  benchmark::Shutdown();
  return Reporter.Results;
}
}  // namespace

void NoteCase(const std::string &Case) { gCases.push_back(Case); }

double Fastest(const std::vector<double> &Values) {
  return Values.empty() ? 0 : *std::min_element(Values.begin(), Values.end());
}

int main(int argc, char **argv) {
  std::string ResultsPath = TakeArgument(&argc, argv, kResultsArgument, "");
  std::string Hosts = TakeArgument(&argc, argv, kHostsArgument, "both");
  const std::vector<char *> Original(argv, argv + argc);  // benchmark::Initialize edits argv
  if (Hosts != "both" && Hosts != "default" && Hosts != "sse2") {
    std::fprintf(stderr, "--hosts= takes both, default or sse2\n");
    return 1;
  }

  StartDriver();
  RegisterSortCases();
  RegisterTimeCases();
  RegisterInetCases();
  RegisterByteCases();

  if (!ResultsPath.empty()) {  // the SSE2 copy
    std::printf("== against the host's SSE2 variants (GLIBC_TUNABLES=%s); its strchr at %s ==\n",
                std::getenv("GLIBC_TUNABLES"), HostRoutineOffset().c_str());
    WriteResults(RunHere(argc, argv), ResultsPath);
    StopDriver();
    return 0;
  }

  std::printf("host C library: glibc %s; default variants: its own choice for this processor (AVX2 %s, AVX-512 %s)\n",
              gnu_get_libc_version(), __builtin_cpu_supports("avx2") ? "usable" : "absent",
              __builtin_cpu_supports("avx512bw") ? "usable" : "absent");
  ResultTable Default, Sse2;
  if (Hosts != "sse2") {
    std::printf("== against the host's default variants; its strchr at %s ==\n", HostRoutineOffset().c_str());
    Default = RunHere(argc, argv);
  }
  if (Hosts != "default") Sse2 = RunSse2Copy(Original);
  PrintTable(Default, Sse2);
  StopDriver();
  return Sse2.empty() && Hosts != "default" ? 1 : 0;
}
