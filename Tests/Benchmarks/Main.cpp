// The benchmark program: starts the driver against the fake firmware and runs every case of
// ours beside the host C library's routine of the same job, against three variants of the host
// library, each in its own process: the variants it picks for this processor (the default, run
// here), the best it has without AVX ("firmware-best": what boot services may execute too, up
// to SSE4.2 in legacy encodings), and its SSE2 variants alone. The two others are copies of this
// program started with glibc's tunables, whose results come back through a file. Within each
// process both sides of a case run interleaved, so each ratio ours / host comes from one run.
// The tables at the end show the three ratios of every case, on the console and as Markdown,
// and beside each 4 KiB case ours' rate as a fraction of the load limit that this process
// measured before and after the cases (aligned 16-byte loads over 4 KiB in the first level
// cache, the faster of the two): how close a routine comes to what the loads allow. A routine
// that reads two buffers (memcmp, strcmp, the copies) loads twice its length.
//
// Each host is measured against the variant of ours that is fair to it: our best (the one the
// driver chooses for this processor) against the default and the firmware-best host, our SSE2
// variant against the SSE2-only host. --variant=sse2 or --variant=sse4.2 runs that variant of
// ours against every host instead.
//
// Arguments are Google Benchmark's own (for example --benchmark_filter=memcmp), --hosts= with a
// comma-separated choice of default, firmware and sse2 (default: all three), and --variant=.
#include <dlfcn.h>
#include <emmintrin.h>
#include <gnu/libc-version.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <ostream>
#include <regex>
#include <sstream>
#include <vector>

#include <Variant.h>

#include "Bench.h"

namespace {
// glibc 2.36's names. Without AVX_Fast_Unaligned_Load, memmove keeps an AVX variant.
constexpr const char *kFirmwareTunables =
    "glibc.cpu.hwcaps=-AVX2,-AVX,-AVX512F,-AVX512BW,-AVX512VL,-AVX_Fast_Unaligned_Load";
constexpr const char *kSse2Tunables =
    "glibc.cpu.hwcaps=-AVX2,-AVX,-SSE4_1,-SSE4_2,-SSSE3,-AVX512F,-AVX512BW,-AVX512VL,-AVX_Fast_Unaligned_Load";
constexpr const char *kResultsArgument = "--results=";  // given to the copies only
constexpr const char *kHostsArgument = "--hosts=";
constexpr const char *kVariantArgument = "--variant=";

// A variant of the host library, and the variant of ours that is fair to it.
struct HostSetup {
  const char *Name;      // for --hosts=
  const char *Title;     // for the tables
  const char *Tunables;  // nullptr: this process, the host's own choice
  bool OursBest;         // ours: the processor's variant; otherwise SSE2
};
constexpr HostSetup kHosts[] = {
    {"default", "host default", nullptr, true},
    {"firmware", "host firmware-best", kFirmwareTunables, true},
    {"sse2", "host SSE2 only", kSse2Tunables, false},
};
constexpr size_t kHostCount = sizeof kHosts / sizeof kHosts[0];
constexpr size_t kFirmwareHost = 1, kSse2Host = 2;

std::vector<std::string> gCases;  // in the order registered
double gLoadLimit = NAN;          // bytes a nanosecond; measured by the first process only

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

// What one process measured, and which routines of the host library it ran.
struct HostRun {
  ResultTable Results;
  std::string Strchr, Strspn;  // where the host's routines resolved
  std::string Variant;         // ours
  bool Ran = false;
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

double Counter(const benchmark::UserCounters &Counters, const char *Name) {
  auto Found = Counters.find(Name);
  return Found == Counters.end() ? NAN : Found->second.value;
}

// The comparison counts of a sorting case, when it has them.
std::string ComparisonNote(const CaseResult &Case) {
  if (std::isnan(Case.Ours.Compares) || std::isnan(Case.Host.Compares)) return "";
  char Text[128];
  std::snprintf(Text, sizeof Text, "%.3g / %.3g (ours %.2f n·log2 n)", Case.Ours.Compares, Case.Host.Compares,
                Case.Ours.Compares / Case.Ours.NLog2N);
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

//
// The load limit: bytes a nanosecond that aligned 16-byte loads bring in from 4 KiB in the first
// level cache, the fastest of many timed rounds. Eight loads an iteration go into four
// accumulators, so that neither the loads' latency nor the combining limits the rate; the
// compiler barrier between passes keeps each pass's loads.
//
double MeasureLoadLimit() {
  constexpr size_t kBytes = 4096, kPasses = 64, kRounds = 400;
  alignas(64) static __m128i Buffer[kBytes / 16];
  for (size_t Index = 0; Index < kBytes / 16; Index++) Buffer[Index] = _mm_set1_epi32((int)Index);
  double Best = 1e30;
  for (size_t Round = 0; Round < kRounds; Round++) {
    auto Start = std::chrono::steady_clock::now();
    for (size_t Pass = 0; Pass < kPasses; Pass++) {
      __m128i A = _mm_setzero_si128(), B = A, C = A, D = A;
      for (size_t Index = 0; Index < kBytes / 16; Index += 8) {
        A = _mm_or_si128(A, _mm_or_si128(_mm_load_si128(&Buffer[Index]), _mm_load_si128(&Buffer[Index + 1])));
        B = _mm_or_si128(B, _mm_or_si128(_mm_load_si128(&Buffer[Index + 2]), _mm_load_si128(&Buffer[Index + 3])));
        C = _mm_or_si128(C, _mm_or_si128(_mm_load_si128(&Buffer[Index + 4]), _mm_load_si128(&Buffer[Index + 5])));
        D = _mm_or_si128(D, _mm_or_si128(_mm_load_si128(&Buffer[Index + 6]), _mm_load_si128(&Buffer[Index + 7])));
      }
      __m128i All = _mm_or_si128(_mm_or_si128(A, B), _mm_or_si128(C, D));
      benchmark::DoNotOptimize(All);
      benchmark::ClobberMemory();
    }
    std::chrono::duration<double, std::nano> Took = std::chrono::steady_clock::now() - Start;
    Best = std::min(Best, Took.count());
  }
  return (double)(kBytes * kPasses) / Best;
}

// A case of 4 KiB ("<routine>/4096" or "<routine>/4096/unaligned"): its rate is set against the
// load limit.
bool IsFourKiBCase(const std::string &Key) {
  static const std::regex kFourKiB(".*/4096(/unaligned)?");
  return std::regex_match(Key, kFourKiB);
}

// Ours in one host's run of a 4 KiB case: bytes a nanosecond, as a fraction of the load limit.
double LoadFraction(const ResultTable &Results, const std::string &Key, double LoadLimit) {
  auto Found = Results.find(Key);
  if (Found == Results.end() || !Found->second.Complete()) return NAN;
  return 4096 / (Found->second.Ours.Seconds * 1e9) / LoadLimit;
}

// Where the host's Routine resolved, as an offset into its library: the variants must differ.
template <typename Fn>
std::string HostRoutineOffset(Fn Routine) {
  static Fn volatile Cell;
  Cell = Routine;
  Dl_info Info{};
  char Text[64] = "unknown";
  if (dladdr((void *)Cell, &Info) != 0) {
    std::snprintf(Text, sizeof Text, "%#" PRIxPTR, (uintptr_t)Cell - (uintptr_t)Info.dli_fbase);
  }
  return Text;
}

HostRun Here(ResultTable Results) {
  return {std::move(Results), HostRoutineOffset<const char *(*)(const char *, int)>(::strchr),
          HostRoutineOffset<size_t (*)(const char *, const char *)>(::strspn), kLibcVariantNames[LibC::gVariant], true};
}

// A copy's results, one case a line: name, then seconds and comparisons of each side. The first
// lines give where the host's routines resolved and which variant of ours ran.
void WriteResults(const HostRun &Run, const std::string &Path) {
  std::ofstream Out(Path);
  Out.precision(17);
  Out << "#strchr\t" << Run.Strchr << "\n#strspn\t" << Run.Strspn << "\n#variant\t" << Run.Variant << '\n';
  for (const auto &[Key, Case] : Run.Results) {
    if (!Case.Complete()) continue;
    Out << Key << '\t' << Case.Ours.Seconds << '\t' << Case.Ours.Compares << '\t' << Case.Ours.NLog2N << '\t'
        << Case.Host.Seconds << '\t' << Case.Host.Compares << '\t' << Case.Host.NLog2N << '\n';
  }
}

HostRun ReadResults(const std::string &Path) {
  HostRun Run;
  std::ifstream In(Path);
  std::string Line;
  while (std::getline(In, Line)) {
    std::istringstream Fields(Line);
    std::string Key, Value[6];
    std::getline(Fields, Key, '\t');
    if (Key == "#strchr" || Key == "#strspn" || Key == "#variant") {
      std::getline(Fields, Key == "#strchr" ? Run.Strchr : Key == "#strspn" ? Run.Strspn : Run.Variant);
      continue;
    }
    for (std::string &Item : Value) std::getline(Fields, Item, '\t');
    CaseResult &Case = Run.Results[Key];
    Case.Ours = {true, true, std::strtod(Value[0].c_str(), nullptr), std::strtod(Value[1].c_str(), nullptr),
                 std::strtod(Value[2].c_str(), nullptr)};
    Case.Host = {true, true, std::strtod(Value[3].c_str(), nullptr), std::strtod(Value[4].c_str(), nullptr),
                 std::strtod(Value[5].c_str(), nullptr)};
  }
  Run.Ran = true;
  return Run;
}

// Runs a copy of this program with Tunables added to the environment, the same arguments and
// our Variant; its results, or none if it failed.
HostRun RunCopy(const std::vector<char *> &Original, const char *Tunables, const std::string &Variant) {
  char Path[] = "/tmp/libcDLL-bench-XXXXXX";
  int File = mkstemp(Path);
  if (File < 0) {
    std::perror("mkstemp");
    return {};
  }
  close(File);
  std::string Results = std::string(kResultsArgument) + Path, Forced = std::string(kVariantArgument) + Variant;
  std::vector<char *> Arguments(Original);
  Arguments.push_back(Results.data());
  Arguments.push_back(Forced.data());
  Arguments.push_back(nullptr);
  const char *Old = std::getenv("GLIBC_TUNABLES");
  std::string Environment = (Old != nullptr && *Old != '\0') ? std::string(Old) + ":" + Tunables : Tunables;

  std::fflush(nullptr);
  pid_t Child = fork();
  if (Child == 0) {
    setenv("GLIBC_TUNABLES", Environment.c_str(), 1);
    execv("/proc/self/exe", Arguments.data());
    std::perror("execv");
    _exit(127);
  }
  int Status = 0;
  HostRun Run;
  if (Child > 0 && waitpid(Child, &Status, 0) == Child && WIFEXITED(Status) && WEXITSTATUS(Status) == 0) {
    Run = ReadResults(Path);
  } else {
    std::fprintf(stderr, "the copy of the benchmarks with %s failed\n", Tunables);
  }
  unlink(Path);
  return Run;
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
  if (Row.Count == 0) return std::string(29, ' ') + "-";
  std::snprintf(Text, sizeof Text, "%9s %9s %8.2fx", FormatTime(Row.Ours).c_str(), FormatTime(Row.Host).c_str(),
                Row.Ratio);
  return Text;
}

std::vector<std::string> RowKeys() {
  std::vector<std::string> Rows;
  for (const std::string &Key : gCases) {
    if (std::find(Rows.begin(), Rows.end(), RowKey(Key)) == Rows.end()) Rows.push_back(RowKey(Key));
  }
  return Rows;
}

// The row's name, with the number of seeds its cells are the median of.
std::string RowName(const std::string &Key, const HostRun (&Runs)[kHostCount]) {
  size_t Seeds = 0;
  for (const HostRun &Run : Runs) Seeds = std::max(Seeds, MakeRow(Run.Results, Key).Count);
  return Seeds > 1 ? Key + " (median, " + std::to_string(Seeds) + " seeds)" : Key;
}

// Ours' rate in each host's run of a 4 KiB case as a fraction of the load limit, in kHosts order.
std::string Fractions(const std::string &Key, const HostRun (&Runs)[kHostCount]) {
  std::string Text;
  for (const HostRun &Run : Runs) {
    if (!Run.Ran) continue;
    double Fraction = LoadFraction(Run.Results, Key, gLoadLimit);
    char Cell[16] = "-";
    if (!std::isnan(Fraction)) std::snprintf(Cell, sizeof Cell, "%.2f", Fraction);
    Text += (Text.empty() ? "" : " / ") + std::string(Cell);
  }
  return Text;
}

void PrintTable(const HostRun (&Runs)[kHostCount]) {
  std::printf("\nload limit (aligned 16-byte loads over 4 KiB in L1): %.1f B/ns\n", gLoadLimit);
  std::printf("\n%-40s", "");
  for (size_t Host = 0; Host < kHostCount; Host++) {
    std::string Title = std::string(kHosts[Host].Title) + ", ours " + (Runs[Host].Ran ? Runs[Host].Variant : "-");
    std::printf("   %-30s", Title.c_str());
  }
  std::printf("\n%-40s", "case");
  for (size_t Host = 0; Host < kHostCount; Host++) std::printf("   %9s %9s %9s", "ours", "host", "ours/host");
  std::printf("\n");
  for (const std::string &Key : RowKeys()) {
    std::string Line, Note;
    bool Any = false;
    for (const HostRun &Run : Runs) {
      TableRow Row = MakeRow(Run.Results, Key);
      Any |= Row.Count != 0;
      Line += "   " + Cell(Row);
      if (Note.empty()) Note = Row.Note;
    }
    if (IsFourKiBCase(Key)) Note = "ours at " + Fractions(Key, Runs) + " of the load limit";
    if (Any) std::printf("%-40s%s  %s\n", RowName(Key, Runs).c_str(), Line.c_str(), Note.c_str());
  }
}

// The ratios of one row as a Markdown cell: each host's, in kHosts order.
std::string Ratios(const std::string &Key, const HostRun (&Runs)[kHostCount]) {
  std::string Text;
  for (const HostRun &Run : Runs) {
    if (!Run.Ran) continue;
    TableRow Row = MakeRow(Run.Results, Key);
    char Ratio[16] = "-";
    if (Row.Count != 0) std::snprintf(Ratio, sizeof Ratio, "%.2f", Row.Ratio);
    Text += (Text.empty() ? "" : " / ") + std::string(Ratio);
  }
  return Text;
}

// Whether any host's run has the row of Key (a filtered run leaves most out).
bool AnyRan(const std::string &Key, const HostRun (&Runs)[kHostCount]) {
  for (const HostRun &Run : Runs) {
    if (MakeRow(Run.Results, Key).Count != 0) return true;
  }
  return false;
}

//
// The same ratios as Markdown, for docs/benchmarks.md: the sized cases as one row per routine
// and alignment with a column per size, the others a row each.
//
void PrintMarkdown(const HostRun (&Runs)[kHostCount]) {
  static const std::regex kSized("(.*)/(16|256|4096|65536)(/unaligned)?");
  static const char *const kSizes[] = {"16", "256", "4096", "65536"};
  std::vector<std::string> Sized, Plain;
  for (const std::string &Key : RowKeys()) {
    std::smatch Match;
    if (!std::regex_match(Key, Match, kSized)) {
      if (AnyRan(Key, Runs)) Plain.push_back(Key);
      continue;
    }
    std::string Row = Match[1].str() + Match[3].str();
    if (AnyRan(Key, Runs) && std::find(Sized.begin(), Sized.end(), Row) == Sized.end()) Sized.push_back(Row);
  }
  std::string Hosts;
  for (size_t Host = 0; Host < kHostCount; Host++) {
    if (Runs[Host].Ran) Hosts += (Hosts.empty() ? "" : " / ") + std::string(kHosts[Host].Title) + " (ours " + Runs[Host].Variant + ")";
  }
  std::printf("\nMarkdown, cells ours / host: %s; the last column ours at 4 KiB as a fraction of the load limit, "
              "%.1f B/ns\n\n| Case | 16 B | 256 B | 4 KiB | 64 KiB | 4 KiB, of the load limit |\n|---|---|---|---|---|---|\n",
              Hosts.c_str(), gLoadLimit);
  for (const std::string &Row : Sized) {
    size_t Unaligned = Row.rfind("/unaligned");
    bool IsUnaligned = Unaligned != std::string::npos && Unaligned + 10 == Row.size();
    std::string Routine = IsUnaligned ? Row.substr(0, Unaligned) : Row;
    std::printf("| `%s`%s |", Routine.c_str(), IsUnaligned ? " (unaligned)" : "");
    for (const char *Size : kSizes) {
      std::printf(" %s |", Ratios(Routine + "/" + Size + (IsUnaligned ? "/unaligned" : ""), Runs).c_str());
    }
    std::printf(" %s |\n", Fractions(Routine + "/4096" + (IsUnaligned ? "/unaligned" : ""), Runs).c_str());
  }
  std::printf("\n| Case | %s | comparisons ours / host |\n|---|---|---|\n", Hosts.c_str());
  for (const std::string &Key : Plain) {
    std::string Note;
    for (const HostRun &Run : Runs) {
      if (Note.empty()) Note = MakeRow(Run.Results, Key).Note;
    }
    std::printf("| `%s` | %s | %s |\n", RowName(Key, Runs).c_str(), Ratios(Key, Runs).c_str(), Note.c_str());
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

// Our variant of that name ("best": the one the driver chose at its start); false if unknown or
// not runnable here.
bool ForceVariant(const std::string &Name) {
  if (Name == "best") return LibC::SelectVariant(ProcessorVariant());
  for (int Variant = 0; Variant < LibcVariantCount; Variant++) {
    std::string Known = kLibcVariantNames[Variant];
    std::transform(Known.begin(), Known.end(), Known.begin(), ::tolower);
    if (Name == Known) return LibC::SelectVariant(LIBC_VARIANT(Variant));
  }
  return false;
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
  std::string Hosts = "," + TakeArgument(&argc, argv, kHostsArgument, "default,firmware,sse2") + ",";
  std::string Variant = TakeArgument(&argc, argv, kVariantArgument, "fair");
  const std::vector<char *> Original(argv, argv + argc);  // benchmark::Initialize edits argv

  StartDriver();
  if (Variant != "fair" && !ForceVariant(Variant)) {
    std::fprintf(stderr, "--variant= takes fair, best, sse2 or sse4.2, one this processor runs\n");
    return 1;
  }
  RegisterSortCases();
  RegisterTimeCases();
  RegisterInetCases();
  RegisterByteCases();
  RegisterConversionCases();

  if (!ResultsPath.empty()) {  // a copy
    std::printf("== against the host with GLIBC_TUNABLES=%s, ours %s; its strchr at %s ==\n",
                std::getenv("GLIBC_TUNABLES"), kLibcVariantNames[LibC::gVariant],
                HostRoutineOffset<const char *(*)(const char *, int)>(::strchr).c_str());
    WriteResults(Here(RunHere(argc, argv)), ResultsPath);
    StopDriver();
    return 0;
  }

  std::printf("host C library: glibc %s; default variants: its own choice for this processor (AVX2 %s, AVX-512 %s)\n",
              gnu_get_libc_version(), __builtin_cpu_supports("avx2") ? "usable" : "absent",
              __builtin_cpu_supports("avx512bw") ? "usable" : "absent");
  std::printf("ours: %s chosen at the start (the processor's best)\n", kLibcVariantNames[ProcessorVariant()]);
  gLoadLimit = MeasureLoadLimit();
  std::printf("load limit (aligned 16-byte loads over 4 KiB in L1): %.1f B/ns\n", gLoadLimit);
  HostRun Runs[kHostCount];
  bool Failed = false;
  for (size_t Host = 0; Host < kHostCount; Host++) {
    const HostSetup &Setup = kHosts[Host];
    if (Hosts.find("," + std::string(Setup.Name) + ",") == std::string::npos) continue;
    std::string Ours = Variant != "fair" ? Variant : Setup.OursBest ? "best" : "sse2";
    if (Setup.Tunables == nullptr) {
      ForceVariant(Ours);
      std::printf("== against the host's default variants, ours %s; its strchr at %s ==\n",
                  kLibcVariantNames[LibC::gVariant], HostRoutineOffset<const char *(*)(const char *, int)>(::strchr).c_str());
      Runs[Host] = Here(RunHere(argc, argv));
    } else {
      Runs[Host] = RunCopy(Original, Setup.Tunables, Ours);
    }
    Failed |= !Runs[Host].Ran;
  }

  // The tunables took: no copy runs the default's strchr, and firmware-best has another strspn
  // than SSE2 only.
  std::string DefaultStrchr = HostRoutineOffset<const char *(*)(const char *, int)>(::strchr);
  for (size_t Host = 0; Host < kHostCount; Host++) {
    if (Runs[Host].Ran && kHosts[Host].Tunables != nullptr && Runs[Host].Strchr == DefaultStrchr) {
      std::fprintf(stderr, "the %s copy's host strchr is the default one: the tunables did not take\n", kHosts[Host].Title);
      Runs[Host] = {};
      Failed = true;
    }
  }
  if (Runs[kFirmwareHost].Ran && Runs[kSse2Host].Ran && Runs[kFirmwareHost].Strspn == Runs[kSse2Host].Strspn) {
    std::fprintf(stderr, "the firmware-best and the SSE2-only host share one strspn: the tunables did not take\n");
    Failed = true;
  }
  gLoadLimit = std::max(gLoadLimit, MeasureLoadLimit());  // again: the faster of the two, as for every case
  PrintTable(Runs);
  PrintMarkdown(Runs);
  StopDriver();
  return Failed ? 1 : 0;
}
