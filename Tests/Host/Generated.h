// What the differential tests against the host C library share: how many generated inputs a
// test runs (fewer under the sanitizers, which run the same tests again, many times slower) and
// a generator seeded alike in every run, so that a failure repeats.
#pragma once

#include <cstdint>
#include <random>

#ifndef LIBCDLL_GENERATED_SCALE
#define LIBCDLL_GENERATED_SCALE 1
#endif

// Count generated inputs in the normal run, divided by the build's scale.
constexpr int64_t Generated(int64_t Count) { return Count / LIBCDLL_GENERATED_SCALE; }

class Inputs {
 public:
  uint64_t Bits() { return Engine(); }
  uint64_t Below(uint64_t Bound) { return Engine() % Bound; }
  bool OneIn(uint64_t Chance) { return Below(Chance) == 0; }

 private:
  std::mt19937_64 Engine{20270101};
};
