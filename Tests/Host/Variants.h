// The variants of the memory and string routines as a test parameter (Variant.h): every one,
// named in the tests' names and messages.
#pragma once

#include <Variant.h>

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

inline void PrintTo(LIBC_VARIANT Variant, std::ostream *Out) { *Out << kLibcVariantNames[Variant]; }

// Every variant of the processor the tests run on, whether or not it can run them.
inline std::vector<LIBC_VARIANT> AllVariants() {
  std::vector<LIBC_VARIANT> Variants;
  for (int Variant = 0; Variant < LibcVariantCount; Variant++) Variants.push_back(LIBC_VARIANT(Variant));
  return Variants;
}

// A test's suffix: the variant's name in letters and digits (SSE2, SSE42).
inline std::string VariantName(const ::testing::TestParamInfo<LIBC_VARIANT> &Info) {
  std::string Name;
  for (const char *Letter = kLibcVariantNames[Info.param]; *Letter != '\0'; Letter++)
    if (std::isalnum((unsigned char)*Letter)) Name += *Letter;
  return Name;
}
