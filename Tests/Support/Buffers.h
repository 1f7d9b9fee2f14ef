// Test buffers that catch a routine touching a byte it must not: exact-size copies, whose ends
// the sanitizer build watches, and memory placed against pages that fault on any access at all,
// which catches even a read the sanitizer would not see (a word-at-a-time read it was told to
// ignore).
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

// The bytes of Text and nothing more: no terminator.
inline std::vector<unsigned char> Bytes(std::string_view Text) { return {Text.begin(), Text.end()}; }

// Text and its terminating NUL, and nothing more.
inline std::vector<char> CString(std::string_view Text) {
  std::vector<char> String(Text.size() + 1, '\0');
  Text.copy(String.data(), Text.size());
  return String;
}

// Read-write pages between two that fault on any access. Data goes at either edge of the
// read-write room: a read or write past it crashes.
class GuardedPages {
 public:
  static constexpr size_t kPage = 4096;

  explicit GuardedPages(size_t Pages = 1);
  ~GuardedPages();
  GuardedPages(const GuardedPages &) = delete;
  GuardedPages &operator=(const GuardedPages &) = delete;

  // The read-write room, in bytes.
  size_t Size() const { return Room; }

  // Room for Length bytes that end where the access ends, or start where it starts.
  unsigned char *AtEnd(size_t Length) const { return Base + kPage + Room - Length; }
  unsigned char *AtStart() const { return Base + kPage; }

  // Size bytes copied in and placed Slack bytes short of the fault after them, or before them.
  // Size + Slack is at most Size().
  unsigned char *PlaceAtEnd(const void *Data, size_t Size, size_t Slack);
  unsigned char *PlaceAtStart(const void *Data, size_t Size, size_t Slack);

  // A page no routine may touch at all.
  unsigned char *NoAccess() const { return Base; }

 private:
  unsigned char *Base;  // no access, Room bytes read-write, no access
  size_t Room;
};

// A page mapped without any access: a routine that reads or writes it crashes the test.
unsigned char *NoAccessPage();
