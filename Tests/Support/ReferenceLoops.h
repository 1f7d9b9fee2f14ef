// Byte loops written from the routines' descriptions, one byte at a time: what the block-at-a-time
// routines must match. Each takes bytes as its routine does: memcmp, strchr and the span sets
// unsigned; strcmp, strncasecmp and strrchr signed.
#pragma once

#include <Uefi.h>

#include <cstddef>

namespace Reference {
inline INTN Compare(const unsigned char *Left, const unsigned char *Right, size_t Length) {
  for (size_t Index = 0; Index < Length; Index++) {
    if (Left[Index] != Right[Index]) return (INTN)Left[Index] - (INTN)Right[Index];
  }
  return 0;
}

inline const void *Scan(const unsigned char *Bytes, size_t Length, unsigned char Byte) {
  for (size_t Index = 0; Index < Length; Index++) {
    if (Bytes[Index] == Byte) return &Bytes[Index];
  }
  return nullptr;
}

inline size_t Length(const char *String) {
  size_t Length = 0;
  while (String[Length] != '\0') Length++;
  return Length;
}

inline INT32 Strcmp(const char *First, const char *Second) {
  size_t Index = 0;
  while (First[Index] != '\0' && First[Index] == Second[Index]) Index++;
  return (INT32)(INT8)First[Index] - (INT32)(INT8)Second[Index];
}

// The first byte equal to Value's low 8 bits, the terminator included.
inline const char *Strchr(const char *String, INT32 Value) {
  return static_cast<const char *>(
      Scan(reinterpret_cast<const unsigned char *>(String), Length(String) + 1, (unsigned char)Value));
}

// The last byte that, taken signed, equals the whole of Value, the terminator included.
inline const char *Strrchr(const char *String, INT32 Value) {
  const char *Last = nullptr;
  for (const char *Cursor = String;; Cursor++) {
    if ((INT32)(INT8)*Cursor == Value) Last = Cursor;
    if (*Cursor == '\0') return Last;
  }
}

// strspn (Members) or strcspn (!Members).
inline size_t Span(const char *String, const char *Set, bool Members) {
  bool Table[256] = {};
  for (; *Set != '\0'; Set++) Table[(unsigned char)*Set] = true;
  Table[0] = !Members;
  size_t Count = 0;
  while (Table[(unsigned char)String[Count]] == Members) Count++;
  return Count;
}

inline INT32 Fold(INT32 C) { return C >= 'A' && C <= 'Z' ? C + 32 : C; }

inline INT32 Strncasecmp(const char *First, const char *Second, size_t Count) {
  if (Count == 0) return 0;
  for (size_t Index = 0;; Index++) {
    INT32 Left = Fold((INT8)First[Index]), Right = Fold((INT8)Second[Index]);
    if (Left != Right) return Left - Right;
    if (First[Index] == '\0' || Index + 1 == Count) return 0;
  }
}
}  // namespace Reference
