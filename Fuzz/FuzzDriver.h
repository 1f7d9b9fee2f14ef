// What every fuzz target builds on: the driver started once against the fake firmware, its
// routines looked up by name in the table it registered (as an importing image finds them), a
// check that aborts the run with a message, and memory placed against pages that fault.
#pragma once

#include <LibC.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "FakeFirmware.h"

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

// The registered row called Name; starts the driver on first use. Aborts if there is none.
const DLL_EXPORT_ENTRY *ExportedRow(const char *Name);

template <typename Fn>
Fn Exported(const char *Name) {
  return reinterpret_cast<Fn>(ExportedRow(Name)->Function);
}

// The exported routine Name, typed like the routine that implements it.
#define EXPORTED(Name, Routine) Exported<decltype(&LibC::Routine)>(#Name)

// Call before each input: the firmware healthy again and the pool's call records emptied (they
// would otherwise grow for the whole run).
void BeginInput();

// Call after each input: every block the routines took is back, and nothing else was freed.
void ExpectPoolBalanced();

// One page's worth of bytes that can be placed right after a page that faults on any access, or
// right before one: a read or write past either end crashes, even one the sanitizer would not
// see (a word-at-a-time read it was told to ignore).
class GuardedPage {
 public:
  static constexpr size_t kSize = 4096;

  GuardedPage();
  GuardedPage(const GuardedPage &) = delete;
  GuardedPage &operator=(const GuardedPage &) = delete;

  // Size bytes copied in and placed Slack bytes short of the fault after them, or before them.
  // Size + Slack is at most kSize.
  unsigned char *PlaceAtEnd(const void *Data, size_t Size, size_t Slack);
  unsigned char *PlaceAtStart(const void *Data, size_t Size, size_t Slack);

  // A page no routine may touch at all.
  unsigned char *NoAccess() const { return Mapping; }

 private:
  unsigned char *Mapping;  // no access, read-write, no access
};

// Where a target puts the bytes it hands a routine.
enum class Placement { Heap, AfterFault, BeforeFault };

// A copy of Size bytes: an exact-size heap block, whose both ends the sanitizer watches, or one
// placed in Page Slack bytes after or before a fault. An empty copy is the no-access page.
//
// A string routine may read the whole 16-byte aligned block holding a byte it may read, unseen
// by the sanitizer; with a Slack below 16 any read beyond the terminator's block (or before the
// first byte's) still faults.
class PlacedCopy {
 public:
  PlacedCopy(GuardedPage &Page, Placement Where, const void *Data, size_t Size, size_t Slack = 0);
  unsigned char *Bytes() const { return Start; }
  char *Chars() const { return reinterpret_cast<char *>(Start); }

 private:
  std::vector<unsigned char> Heap;
  unsigned char *Start;
};
