#include "EfiStatus.h"

#include <Console.h>

#include <cstdio>

std::string EfiStatusName(EFI_STATUS Status) {
  // The applications' own names, so that a host test and the console say the same.
  if (const CHAR8 *Name = StatusName(Status)) return Name;
  char Text[32];
  if (EFI_ERROR(Status) && (Status & ~EFI_ERROR_BIT) < 0x10000) {
    std::snprintf(Text, sizeof(Text), "EFIERR (%llu)", static_cast<unsigned long long>(Status & ~EFI_ERROR_BIT));
  } else {
    std::snprintf(Text, sizeof(Text), "0x%llX", static_cast<unsigned long long>(Status));
  }
  return Text;
}

// The expected side's text is left out: the status macros arrive expanded.
testing::AssertionResult StatusIs(const char *ActualText, const char *, EFI_STATUS Actual, EFI_STATUS Expected) {
  if (Actual == Expected) return testing::AssertionSuccess();
  return testing::AssertionFailure() << ActualText << " is " << EfiStatusName(Actual) << ", expected " << EfiStatusName(Expected);
}
