/*
 * Maps the whole range without access and then opens the middle pages, so the page on either side
 * still faults; data is copied against one edge of the room or Slack bytes short of it.
 */
#include "Buffers.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// Set-up that cannot go on: there is no check to fail yet, so the program stops.
[[noreturn]] void Stop(const char *Why) {
  std::fprintf(stderr, "guarded pages: %s\n", Why);
  std::abort();
}
}  // namespace

GuardedPages::GuardedPages(size_t Pages) : Room(Pages * kPage) {
  void *Mapping = mmap(nullptr, Room + 2 * kPage, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (Mapping == MAP_FAILED) Stop("no pages");
  Base = static_cast<unsigned char *>(Mapping);
  if (mprotect(Base + kPage, Room, PROT_READ | PROT_WRITE) != 0) Stop("no read-write pages");
}

GuardedPages::~GuardedPages() { munmap(Base, Room + 2 * kPage); }

unsigned char *GuardedPages::PlaceAtEnd(const void *Data, size_t Size, size_t Slack) {
  if (Size + Slack > Room) Stop("the bytes and their slack do not fit");
  unsigned char *Start = AtEnd(Size + Slack);
  // An empty copy is skipped because memcpy may not be given a null Data, even for zero bytes.
  if (Size != 0) std::memcpy(Start, Data, Size);
  return Start;
}

unsigned char *GuardedPages::PlaceAtStart(const void *Data, size_t Size, size_t Slack) {
  if (Size + Slack > Room) Stop("the bytes and their slack do not fit");
  unsigned char *Start = AtStart() + Slack;
  if (Size != 0) std::memcpy(Start, Data, Size);
  return Start;
}

unsigned char *NoAccessPage() {
  // Mapped on the first call and shared by later ones, so callers can compare the address.
  static GuardedPages Pages;
  return Pages.NoAccess();
}
