// EFI statuses in the host tests' assertions, shown by name. EFI_STATUS is an integer type, so
// EXPECT_EQ would print EFI_INVALID_PARAMETER as 9223372036854775810, and no PrintTo overload
// can tell a status from any other UINTN: the status assertions say which they compare.
//
//   EXPECT_STATUS (Link.ResolveImports (...), EFI_INVALID_PARAMETER) << "a misaligned slot";
#pragma once

#include <Uefi.h>
#include <gtest/gtest.h>

#include <string>

// "EFI_INVALID_PARAMETER"; a status without a name as "EFIERR (27)", or in hex.
std::string EfiStatusName(EFI_STATUS Status);

// The predicate formatter behind EXPECT_STATUS: the actual side's expression, both statuses named.
testing::AssertionResult StatusIs(const char *ActualText, const char *ExpectedText, EFI_STATUS Actual, EFI_STATUS Expected);

#define EXPECT_STATUS(Actual, Expected) EXPECT_PRED_FORMAT2(StatusIs, Actual, Expected)
#define ASSERT_STATUS(Actual, Expected) ASSERT_PRED_FORMAT2(StatusIs, Actual, Expected)
