// The benchmark program's shared pieces: the driver started against the fake firmware (its
// routines come from EXPORTED), and the convention that pairs each case of ours with the host C
// library's routine of the same job.
//
// Every case is registered twice, as "<case>/ours" and "<case>/host"; the reporter prints the
// ratio ours / host once both sides of a case are in, and a table of all of them at the end.
#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <FakeFirmware.h>

// The fastest of a case's repetitions: other work on the machine only ever slows a run down.
double Fastest(const std::vector<double> &Values);

// Cases in the order registered, which the table keeps.
void NoteCase(const std::string &Case);

// Both benchmarks of one case; Ours and Host are callables taking benchmark::State &. Timed by
// hand (State.SetIterationTime) when ManualTime is set, as sorts are, which copy their input
// afresh before every run. With --benchmark_repetitions, each also reports the fastest
// repetition, which the table takes.
template <typename OursFn, typename HostFn>
void RegisterPair(const std::string &Case, OursFn Ours, HostFn Host, benchmark::TimeUnit Unit, bool ManualTime = false) {
  NoteCase(Case);
  for (benchmark::internal::Benchmark *Side : {benchmark::RegisterBenchmark((Case + "/ours").c_str(), Ours),
                                                benchmark::RegisterBenchmark((Case + "/host").c_str(), Host)}) {
    Side->Unit(Unit)->ComputeStatistics("min", Fastest);
    if (ManualTime) Side->UseManualTime();
  }
}

void RegisterSortCases();
void RegisterTimeCases();
void RegisterInetCases();
void RegisterByteCases();
void RegisterConversionCases();
