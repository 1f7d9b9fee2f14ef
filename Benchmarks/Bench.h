// The benchmark program's shared pieces: the driver started against the fake firmware, its
// routines looked up by name in the table it registered, and the convention that pairs each
// case of ours with the host C library's routine of the same job.
//
// Every case is registered twice, as "<case>/ours" and "<case>/host", ours first; the reporter
// prints the ratio ours / host when the host run of a case completes, and a table of all of them
// at the end.
#pragma once

#include <LibC.h>
#include <benchmark/benchmark.h>

#include <string>

#include "FakeFirmware.h"

// The exported routine Name, as the EFIAPI function pointer type Fn. Exits if it is missing.
void *ExportedAddress(const char *Name);

template <typename Fn>
Fn Exported(const char *Name) {
  return reinterpret_cast<Fn>(ExportedAddress(Name));
}

// The exported routine Name, typed like the routine that implements it.
#define EXPORTED(Name, Routine) Exported<decltype(&LibC::Routine)>(#Name)

// Both benchmarks of one case; Ours and Host are callables taking benchmark::State &.
template <typename OursFn, typename HostFn>
void RegisterPair(const std::string &Case, OursFn Ours, HostFn Host, benchmark::TimeUnit Unit) {
  benchmark::RegisterBenchmark((Case + "/ours").c_str(), Ours)->Unit(Unit);
  benchmark::RegisterBenchmark((Case + "/host").c_str(), Host)->Unit(Unit);
}

// Same, for benchmarks timed by hand (State.SetIterationTime), such as sorts that need a fresh
// copy of their input before every run.
template <typename OursFn, typename HostFn>
void RegisterManualPair(const std::string &Case, OursFn Ours, HostFn Host, benchmark::TimeUnit Unit) {
  benchmark::RegisterBenchmark((Case + "/ours").c_str(), Ours)->Unit(Unit)->UseManualTime();
  benchmark::RegisterBenchmark((Case + "/host").c_str(), Host)->Unit(Unit)->UseManualTime();
}

void RegisterSortCases();
void RegisterTimeCases();
void RegisterInetCases();
void RegisterByteCases();
