// What every fuzz target builds on: the driver started once against the fake firmware (on the
// first EXPORTED), a check that aborts the run with a message, and memory placed against pages
// that fault.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <Buffers.h>
#include <FakeFirmware.h>

// A failed check is a finding: libFuzzer reports the abort and keeps the input.
#define FUZZ_CHECK(Condition, ...)                                 \
  do {                                                             \
    if (!(Condition)) {                                            \
      std::fprintf(stderr, "check failed: %s\n  ", #Condition);    \
      std::fprintf(stderr, __VA_ARGS__);                           \
      std::fputc('\n', stderr);                                    \
      std::abort();                                                \
    }                                                              \
  } while (0)

// Call before each input: the firmware healthy again and the pool's call records emptied (they
// would otherwise grow for the whole run).
void BeginInput();

// Call after each input: every block the routines took is back, and nothing else was freed.
void ExpectPoolBalanced();

// Where a target puts the bytes it hands a routine.
enum class Placement { Heap, AfterFault, BeforeFault };

// A copy of Size bytes: an exact-size heap block, whose both ends the sanitizer watches, or one
// placed in Page Slack bytes after or before a fault. An empty copy is the no-access page.
//
// A string routine may read the whole 64-byte aligned line holding a byte it may read, unseen
// by the sanitizer; with a Slack below 64 any read beyond the terminator's line (or before the
// first byte's) still faults.
class PlacedCopy {
 public:
  PlacedCopy(GuardedPages &Page, Placement Where, const void *Data, size_t Size, size_t Slack = 0);
  unsigned char *Bytes() const { return Start; }
  char *Chars() const { return reinterpret_cast<char *>(Start); }

 private:
  std::vector<unsigned char> Heap;
  unsigned char *Start;
};
