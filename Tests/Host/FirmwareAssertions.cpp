// In the host tests a failed firmware assertion of the fake fails the running test, at the call
// that made it, and the test goes on (the fake serves the call); fuzz targets and benchmarks
// keep the fake's default, which aborts.
#include <gtest/gtest.h>

#include <FakeFirmware.h>

namespace {
void FailTheRunningTest(const std::string &Text) { ADD_FAILURE() << "firmware assertion: " << Text; }

[[maybe_unused]] const bool kInstalled = (FakeFirmware::AssertionHandler = FailTheRunningTest, true);
}  // namespace
