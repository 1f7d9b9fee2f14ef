// The memory and string routines of ours, the internal CopyBytes, and the import library's byte
// and string routines (which importers link, not the driver's table) against the host's routines
// of the same job, at 16 B, 256 B, 4 KiB and 64 KiB, each with its buffers
// 64-byte aligned and once more unaligned (the two then also differ in alignment). Every case
// covers its whole length: equal ranges and strings, a sought byte that is absent, spans that
// run to the end. A string of a size holds size - 1 characters and its NUL. strspn and strcspn
// run with sets of one character and of 1, 3 and 13 runs of consecutive byte values.
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include <Bytes.h>
#include <Companion.h>

#include "Bench.h"

namespace {
struct BufferShape {
  size_t Size;
  bool Unaligned;  // the first buffer 3 bytes past its 64-byte alignment, the second 8
};
const BufferShape kShapes[] = {{16, false}, {16, true}, {256, false}, {256, true}, {4096, false}, {4096, true}, {65536, false}, {65536, true}};

// Two buffers of Size bytes each, with 64 bytes of slack after each (room for an overlapping
// copy's destination).
struct BufferPair {
  size_t Size;
  char *First, *Second;
};

BufferPair Allocate(size_t Size) {
  BufferPair Buffers{Size, static_cast<char *>(aligned_alloc(64, Size + 64)), static_cast<char *>(aligned_alloc(64, Size + 64))};
  std::memset(Buffers.First, 0, Size + 64);
  std::memset(Buffers.Second, 0, Size + 64);
  return Buffers;
}

// A string of Size - 1 letters drawn from Letters, and its NUL.
void FillString(char *String, size_t Size, const char *Letters) {
  size_t Count = std::strlen(Letters);
  for (size_t Index = 0; Index + 1 < Size; Index++) String[Index] = Letters[(Index * 7 + Index / 3) % Count];
  String[Size - 1] = '\0';
}

constexpr const char *kLower = "abcdefghijklmnopqrstuvwxy";  // never 'z', the byte sought
constexpr const char *kUpper = "ABCDEFGHIJKLMNOPQRSTUVWXY";

constexpr const char *kOddPrintable = "!#%')+-/13579;=?ACEGIKMOQSUWY[]_acegikmoqsuwy{}";

constexpr size_t kOverlap = 5;  // how far an overlapping copy's destination lies past its source

// A set shape of strspn and strcspn: the string's letters, and a set that spans all of it
// (strspn) or none of it (strcspn); the terminator adds a run to strcspn's sets.
struct SetShape {
  const char *Name, *Letters, *SpanSet, *StopSet;
};
const SetShape kSetShapes[] = {
    {"char", "a", "a", "z"},
    {"1run", kLower, kLower, "0123456789"},
    {"3runs", kLower, "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ", "0123456789ABCDEFz"},
    {"13runs", "acegikmoqsuwy", "acegikmoqsuwy", "!#%')+-/13579"},
    {"47runs", kOddPrintable, kOddPrintable, "\"$&(*,.02468:<>@BDFHJLNPRTVXZ\\^`bdfhjlnprtvxz|~"},  // every other printable byte
};

// One case at every size and alignment: Prepare fills the buffers; Ours and Host each do the
// job once and return its result, which must agree before anything is timed.
template <typename PrepareFn, typename OursFn, typename HostFn>
void RegisterSized(const char *Name, PrepareFn Prepare, OursFn Ours, HostFn Host) {
  for (const BufferShape &Shape : kShapes) {
    auto *Buffers = new BufferPair(Allocate(Shape.Size));  // lives as long as the program
    if (Shape.Unaligned) {
      Buffers->First += 3;
      Buffers->Second += 8;
    }
    Prepare(*Buffers);
    auto Run = [Buffers, Ours, Host](benchmark::State &State, auto Call) {
      if (Ours(*Buffers) != Host(*Buffers)) State.SkipWithError("ours and the host's results differ");
      const BufferPair Local = *Buffers;
      for (auto _ : State) {
        benchmark::DoNotOptimize(Call(Local));
        benchmark::ClobberMemory();
      }
      State.SetBytesProcessed((int64_t)State.iterations() * (int64_t)Local.Size);
    };
    RegisterPair(
        std::string(Name) + "/" + std::to_string(Shape.Size) + (Shape.Unaligned ? "/unaligned" : ""),
        [Run, Ours](benchmark::State &State) { Run(State, Ours); },
        [Run, Host](benchmark::State &State) { Run(State, Host); }, benchmark::kNanosecond);
  }
}

// The host's routines through pointers the compiler cannot see through, as ours are called.
template <typename Fn>
Fn Opaque(Fn Routine) {
  static Fn volatile Cell;
  Cell = Routine;
  return Cell;
}
}  // namespace

void RegisterByteCases() {
  auto Nothing = [](const BufferPair &) {};
  auto EqualRanges = [](const BufferPair &B) {
    for (size_t Index = 0; Index < B.Size; Index++) B.First[Index] = B.Second[Index] = (char)(Index * 131 + 7);
  };
  auto EqualStrings = [](const BufferPair &B) {
    FillString(B.First, B.Size, kLower);
    FillString(B.Second, B.Size, kLower);
  };
  auto CaseStrings = [](const BufferPair &B) {
    FillString(B.First, B.Size, kLower);
    FillString(B.Second, B.Size, kUpper);
  };

  static const auto Memset = EXPORTED(memset, memset);
  static const auto Memcmp = EXPORTED(memcmp, memcmp);
  static const auto Strcmp = EXPORTED(strcmp, strcmp);
  static const auto Strchr = EXPORTED(strchr, strchr);
  static const auto Strrchr = EXPORTED(strrchr, strrchr);
  static const auto Strspn = EXPORTED(strspn, strspn);
  static const auto Strcspn = EXPORTED(strcspn, strcspn);
  static const auto Strncasecmp = EXPORTED(strncasecmp, strncasecmp);

  static const auto HostMemset = Opaque<void *(*)(void *, int, size_t)>(::memset);
  static const auto HostMemmove = Opaque<void *(*)(void *, const void *, size_t)>(::memmove);
  static const auto HostMemcpy = Opaque<void *(*)(void *, const void *, size_t)>(::memcpy);
  static const auto Memcpy = Opaque<decltype(&Companion::memcpy)>(Companion::memcpy);
  static const auto Memmove = Opaque<decltype(&Companion::memmove)>(Companion::memmove);
  static const auto HostMemcmp = Opaque<int (*)(const void *, const void *, size_t)>(::memcmp);
  static const auto HostStrcmp = Opaque<int (*)(const char *, const char *)>(::strcmp);
  static const auto HostStrchr = Opaque<const char *(*)(const char *, int)>(::strchr);
  static const auto HostStrrchr = Opaque<const char *(*)(const char *, int)>(::strrchr);
  static const auto HostStrspn = Opaque<size_t (*)(const char *, const char *)>(::strspn);
  static const auto HostStrcspn = Opaque<size_t (*)(const char *, const char *)>(::strcspn);
  static const auto HostStrncasecmp = Opaque<int (*)(const char *, const char *, size_t)>(::strncasecmp);

  RegisterSized(
      "memset", Nothing, [](const BufferPair &B) { return (INT64)Memset(B.First, 0x5A, B.Size); },
      [](const BufferPair &B) { return (INT64)HostMemset(B.First, 0x5A, B.Size); });
  RegisterSized(
      "memcmp", EqualRanges, [](const BufferPair &B) { return (INT64)Memcmp(B.First, B.Second, B.Size); },
      [](const BufferPair &B) { return (INT64)HostMemcmp(B.First, B.Second, B.Size); });
  RegisterSized(
      "strcmp", EqualStrings, [](const BufferPair &B) { return (INT64)Strcmp(B.First, B.Second); },
      [](const BufferPair &B) { return (INT64)HostStrcmp(B.First, B.Second); });
  RegisterSized(
      "strchr", EqualStrings, [](const BufferPair &B) { return (INT64)Strchr(B.First, 'z'); },
      [](const BufferPair &B) { return (INT64)HostStrchr(B.First, 'z'); });
  RegisterSized(
      "strrchr", EqualStrings, [](const BufferPair &B) { return (INT64)Strrchr(B.First, 'z'); },
      [](const BufferPair &B) { return (INT64)HostStrrchr(B.First, 'z'); });
  for (const SetShape &Set : kSetShapes) {
    auto Letters = [&Set](const BufferPair &B) { FillString(B.First, B.Size, Set.Letters); };
    RegisterSized(
        ("strspn/" + std::string(Set.Name)).c_str(), Letters,
        [&Set](const BufferPair &B) { return (INT64)Strspn(B.First, Set.SpanSet); },
        [&Set](const BufferPair &B) { return (INT64)HostStrspn(B.First, Set.SpanSet); });
    RegisterSized(
        ("strcspn/" + std::string(Set.Name)).c_str(), Letters,
        [&Set](const BufferPair &B) { return (INT64)Strcspn(B.First, Set.StopSet); },
        [&Set](const BufferPair &B) { return (INT64)HostStrcspn(B.First, Set.StopSet); });
  }
  RegisterSized(
      "strncasecmp", CaseStrings, [](const BufferPair &B) { return (INT64)Strncasecmp(B.First, B.Second, B.Size); },
      [](const BufferPair &B) { return (INT64)HostStrncasecmp(B.First, B.Second, B.Size); });
  RegisterSized(
      "CopyBytes", EqualRanges, [](const BufferPair &B) { return (INT64)LibC::CopyBytes(B.Second, B.First, B.Size); },
      [](const BufferPair &B) { return (INT64)HostMemmove(B.Second, B.First, B.Size); });
  // The import library's copies, called as an importer calls them: through a pointer.
  RegisterSized(
      "memcpy", EqualRanges, [](const BufferPair &B) { return (INT64)Memcpy(B.Second, B.First, B.Size); },
      [](const BufferPair &B) { return (INT64)HostMemcpy(B.Second, B.First, B.Size); });
  RegisterSized(
      "memmove", EqualRanges, [](const BufferPair &B) { return (INT64)Memmove(B.Second, B.First, B.Size); },
      [](const BufferPair &B) { return (INT64)HostMemmove(B.Second, B.First, B.Size); });
  // The rest of the import library's byte and string routines, called the same way.
  static const auto Memchr = Opaque<decltype(&Companion::memchr)>(Companion::memchr);
  static const auto Strlen = Opaque<decltype(&Companion::strlen)>(Companion::strlen);
  static const auto Strnlen = Opaque<decltype(&Companion::strnlen)>(Companion::strnlen);
  static const auto Strncmp = Opaque<decltype(&Companion::strncmp)>(Companion::strncmp);
  static const auto Strcasecmp = Opaque<decltype(&Companion::strcasecmp)>(Companion::strcasecmp);
  static const auto Strcpy = Opaque<decltype(&Companion::strcpy)>(Companion::strcpy);
  static const auto Strncpy = Opaque<decltype(&Companion::strncpy)>(Companion::strncpy);
  static const auto Strcat = Opaque<decltype(&Companion::strcat)>(Companion::strcat);
  static const auto Strncat = Opaque<decltype(&Companion::strncat)>(Companion::strncat);
  static const auto Strstr = Opaque<decltype(&Companion::strstr)>(Companion::strstr);
  static const auto Strpbrk = Opaque<decltype(&Companion::strpbrk)>(Companion::strpbrk);
  static const auto Strtok = Opaque<decltype(&Companion::strtok)>(Companion::strtok);
  static const auto HostMemchr = Opaque<const void *(*)(const void *, int, size_t)>(::memchr);
  static const auto HostStrlen = Opaque<size_t (*)(const char *)>(::strlen);
  static const auto HostStrnlen = Opaque<size_t (*)(const char *, size_t)>(::strnlen);
  static const auto HostStrncmp = Opaque<int (*)(const char *, const char *, size_t)>(::strncmp);
  static const auto HostStrcasecmp = Opaque<int (*)(const char *, const char *)>(::strcasecmp);
  static const auto HostStrcpy = Opaque<char *(*)(char *, const char *)>(::strcpy);
  static const auto HostStrncpy = Opaque<char *(*)(char *, const char *, size_t)>(::strncpy);
  static const auto HostStrcat = Opaque<char *(*)(char *, const char *)>(::strcat);
  static const auto HostStrncat = Opaque<char *(*)(char *, const char *, size_t)>(::strncat);
  static const auto HostStrstr = Opaque<const char *(*)(const char *, const char *)>(::strstr);
  static const auto HostStrpbrk = Opaque<const char *(*)(const char *, const char *)>(::strpbrk);
  static const auto HostStrtok = Opaque<char *(*)(char *, const char *)>(::strtok);

  auto Letters = [](const BufferPair &B) { FillString(B.First, B.Size, kLower); };
  RegisterSized(
      "memchr", Letters, [](const BufferPair &B) { return (INT64)Memchr(B.First, 'z', B.Size); },
      [](const BufferPair &B) { return (INT64)HostMemchr(B.First, 'z', B.Size); });
  RegisterSized(
      "strlen", Letters, [](const BufferPair &B) { return (INT64)Strlen(B.First); },
      [](const BufferPair &B) { return (INT64)HostStrlen(B.First); });
  RegisterSized(
      "strnlen", Letters, [](const BufferPair &B) { return (INT64)Strnlen(B.First, B.Size); },
      [](const BufferPair &B) { return (INT64)HostStrnlen(B.First, B.Size); });
  RegisterSized(
      "strncmp", EqualStrings, [](const BufferPair &B) { return (INT64)Strncmp(B.First, B.Second, B.Size); },
      [](const BufferPair &B) { return (INT64)HostStrncmp(B.First, B.Second, B.Size); });
  RegisterSized(
      "strcasecmp", CaseStrings, [](const BufferPair &B) { return (INT64)Strcasecmp(B.First, B.Second); },
      [](const BufferPair &B) { return (INT64)HostStrcasecmp(B.First, B.Second); });
  RegisterSized(
      "strcpy", Letters, [](const BufferPair &B) { return (INT64)Strcpy(B.Second, B.First) - (INT64)B.Second; },
      [](const BufferPair &B) { return (INT64)HostStrcpy(B.Second, B.First) - (INT64)B.Second; });
  RegisterSized(
      "strncpy", Letters,
      [](const BufferPair &B) { return (INT64)Strncpy(B.Second, B.First, B.Size) - (INT64)B.Second; },
      [](const BufferPair &B) { return (INT64)HostStrncpy(B.Second, B.First, B.Size) - (INT64)B.Second; });
  // The destination holds the first half of the string again before each call, and the second
  // half is appended: the whole length read and written, as by strcpy.
  auto HalfThere = [](const BufferPair &B) {
    FillString(B.First, B.Size, kLower);
    std::memcpy(B.Second, B.First, B.Size);
  };
  RegisterSized(
      "strcat", HalfThere,
      [](const BufferPair &B) {
        B.Second[B.Size / 2] = '\0';
        return (INT64)Strcat(B.Second, B.First + B.Size / 2) - (INT64)B.Second;
      },
      [](const BufferPair &B) {
        B.Second[B.Size / 2] = '\0';
        return (INT64)HostStrcat(B.Second, B.First + B.Size / 2) - (INT64)B.Second;
      });
  RegisterSized(
      "strncat", HalfThere,
      [](const BufferPair &B) {
        B.Second[B.Size / 2] = '\0';
        return (INT64)Strncat(B.Second, B.First + B.Size / 2, B.Size) - (INT64)B.Second;
      },
      [](const BufferPair &B) {
        B.Second[B.Size / 2] = '\0';
        return (INT64)HostStrncat(B.Second, B.First + B.Size / 2, B.Size) - (INT64)B.Second;
      });
  // An 8-character needle (in the second buffer) that ends with the haystack's only 'z', found
  // at its end after partial matches all the way; and one found near its start.
  auto NeedleAtEnd = [](const BufferPair &B) {
    FillString(B.First, B.Size, kLower);
    B.First[B.Size - 2] = 'z';
    size_t Length = std::min<size_t>(8, B.Size - 1);
    std::memcpy(B.Second, B.First + B.Size - 1 - Length, Length + 1);
  };
  auto NeedleEarly = [](const BufferPair &B) {
    FillString(B.First, B.Size, kLower);
    size_t Offset = B.Size >= 32 ? 8 : 2, Length = std::min<size_t>(8, B.Size - 1 - Offset);
    std::memcpy(B.Second, B.First + Offset, Length);
    B.Second[Length] = '\0';
  };
  RegisterSized(
      "strstr/end", NeedleAtEnd, [](const BufferPair &B) { return (INT64)Strstr(B.First, B.Second) - (INT64)B.First; },
      [](const BufferPair &B) { return (INT64)HostStrstr(B.First, B.Second) - (INT64)B.First; });
  RegisterSized(
      "strstr/early", NeedleEarly,
      [](const BufferPair &B) { return (INT64)Strstr(B.First, B.Second) - (INT64)B.First; },
      [](const BufferPair &B) { return (INT64)HostStrstr(B.First, B.Second) - (INT64)B.First; });
  for (const SetShape &Set : kSetShapes) {
    auto SetLetters = [&Set](const BufferPair &B) { FillString(B.First, B.Size, Set.Letters); };
    RegisterSized(
        ("strpbrk/" + std::string(Set.Name)).c_str(), SetLetters,
        [&Set](const BufferPair &B) { return (INT64)Strpbrk(B.First, Set.StopSet); },
        [&Set](const BufferPair &B) { return (INT64)HostStrpbrk(B.First, Set.StopSet); });
    // No separator in the string: one token, the whole of it, and nothing written.
    RegisterSized(
        ("strtok/" + std::string(Set.Name)).c_str(), SetLetters,
        [&Set](const BufferPair &B) { return (INT64)Strtok(B.First, Set.StopSet) - (INT64)B.First; },
        [&Set](const BufferPair &B) { return (INT64)HostStrtok(B.First, Set.StopSet) - (INT64)B.First; });
  }

  RegisterSized(
      "memmove/down", EqualRanges,
      [](const BufferPair &B) { return (INT64)Memmove(B.First, B.First + kOverlap, B.Size) - (INT64)B.First; },
      [](const BufferPair &B) { return (INT64)HostMemmove(B.First, B.First + kOverlap, B.Size) - (INT64)B.First; });
  RegisterSized(
      "memmove/up", EqualRanges,
      [](const BufferPair &B) { return (INT64)Memmove(B.First + kOverlap, B.First, B.Size) - (INT64)B.First; },
      [](const BufferPair &B) { return (INT64)HostMemmove(B.First + kOverlap, B.First, B.Size) - (INT64)B.First; });
  RegisterSized(
      "CopyBytes/backward", EqualRanges,
      [](const BufferPair &B) { return (INT64)LibC::CopyBytes(B.First + kOverlap, B.First, B.Size) - (INT64)B.First; },
      [](const BufferPair &B) { return (INT64)HostMemmove(B.First + kOverlap, B.First, B.Size) - (INT64)B.First; });
}
