// Test buffers sized exactly, so that the sanitizer build reports any byte read or written
// outside them, and a page that faults on any access at all.
#pragma once

#include <sys/mman.h>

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

// A page mapped without any access: a routine that reads or writes it crashes the test.
inline unsigned char *NoAccessPage() {
  static void *Page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return static_cast<unsigned char *>(Page);
}
