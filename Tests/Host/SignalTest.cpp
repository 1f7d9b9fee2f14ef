// The companion's signal and raise: handlers kept per signal and run by raise alone, SIG_IGN,
// SIG_DFL (no action here, which raise reports), and numbers C does not name refused.
#include <Companion.h>

#include <vector>

#include <gtest/gtest.h>

namespace {
using Companion::kSignalDefault;
using Companion::kSignalError;
using Companion::kSignalIgnore;

const INT32 kSignals[] = {Companion::kSIGINT, Companion::kSIGILL, Companion::kSIGABRT, Companion::kSIGFPE, Companion::kSIGSEGV, Companion::kSIGTERM};

std::vector<INT32> mRaised;

void EFIAPI Record(INT32 Signal) { mRaised.push_back(Signal); }

// Raises SIGTERM from within its own handling of SIGINT.
void EFIAPI RaiseAnother(INT32 Signal) {
  mRaised.push_back(Signal);
  EXPECT_EQ(Companion::raise(Companion::kSIGTERM), 0);
}

class SignalTest : public testing::Test {
 protected:
  void SetUp() override { mRaised.clear(); }
  void TearDown() override {
    for (INT32 Signal : kSignals) Companion::signal(Signal, kSignalDefault);
  }
};

TEST_F(SignalTest, RaiseRunsTheInstalledHandlerWhichStaysInstalled) {
  for (INT32 Signal : kSignals) {
    EXPECT_EQ(Companion::signal(Signal, Record), kSignalDefault) << Signal;
    EXPECT_EQ(Companion::raise(Signal), 0);
    EXPECT_EQ(Companion::raise(Signal), 0);
    EXPECT_EQ(Companion::signal(Signal, kSignalIgnore), Record) << Signal;
  }
  std::vector<INT32> Expected;
  for (INT32 Signal : kSignals) Expected.insert(Expected.end(), {Signal, Signal});
  EXPECT_EQ(mRaised, Expected);
}

TEST_F(SignalTest, IgnoredSignalsRunNothingAndTheDefaultIsReportedAsNoAction) {
  Companion::signal(Companion::kSIGABRT, kSignalIgnore);
  EXPECT_EQ(Companion::raise(Companion::kSIGABRT), 0);
  EXPECT_NE(Companion::raise(Companion::kSIGTERM), 0);   // SIG_DFL: nothing done, nonzero
  EXPECT_TRUE(mRaised.empty());
}

TEST_F(SignalTest, AHandlerMayRaiseAnotherSignal) {
  Companion::signal(Companion::kSIGINT, RaiseAnother);
  Companion::signal(Companion::kSIGTERM, Record);
  EXPECT_EQ(Companion::raise(Companion::kSIGINT), 0);
  EXPECT_EQ(mRaised, (std::vector<INT32>{Companion::kSIGINT, Companion::kSIGTERM}));
}

TEST_F(SignalTest, NumbersCDoesNotNameAreRefusedWithEinval) {
  for (INT32 Signal : {0, -1, 1, 3, 5, 9, 16, 1000}) {
    *LibC::ErrnoLocation() = 0;
    EXPECT_EQ(Companion::signal(Signal, Record), kSignalError) << Signal;
    EXPECT_EQ(*LibC::ErrnoLocation(), Companion::kEINVAL) << Signal;
    EXPECT_NE(Companion::raise(Signal), 0) << Signal;
  }
  *LibC::ErrnoLocation() = 0;
  EXPECT_EQ(Companion::signal(Companion::kSIGINT, kSignalError), kSignalError);
  EXPECT_EQ(*LibC::ErrnoLocation(), Companion::kEINVAL);
  EXPECT_EQ(Companion::signal(Companion::kSIGINT, Record), kSignalDefault) << "a refused handler replaced the old one";
  EXPECT_TRUE(mRaised.empty());
}
}  // namespace
