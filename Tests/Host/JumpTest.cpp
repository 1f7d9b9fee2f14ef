// The companion's setjmp and longjmp (the x86-64 build, in the UEFI convention) on the host:
// every register the convention keeps, after a jump from deep frames that changed them all,
// and jumps between nested levels.
#include <Companion.h>

#include <cstring>
#include <vector>

#include <gtest/gtest.h>
#include <JumpProbe.h>

namespace {
using Companion::kJumpBufferWords;

TEST(JumpTest, LongjmpRestoresEveryRegisterTheConventionKeeps) {
  for (int Value : {7, 0, -5}) {
    unsigned long long Buffer[kJumpBufferWords], Seen[kJumpProbeWords];
    memset(Seen, 0xA5, sizeof Seen);
    int Result = JumpProbeFromDeepFrames(Buffer, Seen, (JUMP_PROBE_SET)&Companion::SetJump, (JUMP_PROBE_LONG)&Companion::LongJump, Value);
    EXPECT_EQ(Result, Value == 0 ? 1 : Value);
    for (unsigned Index = 0; Index < kJumpProbeRegisters; Index++) {
      EXPECT_EQ(Seen[Index], JumpProbePattern(Index)) << "register word " << Index;
    }
    for (unsigned Index = 0; Index < kJumpProbeModeCount; Index++) {
      EXPECT_EQ(Seen[kJumpProbeRegisters + Index], kJumpProbeModes[Index]) << "floating-point mode " << Index;
    }
    EXPECT_EQ((int)Seen[kJumpProbeRegisters + kJumpProbeModeCount], Result);
    EXPECT_EQ(Seen[kJumpProbeRegisters + kJumpProbeModeCount + 1], 0u) << "the stack pointer moved";
  }
}

// Three levels, each jumped back to from frames below it; the inner level's handler jumps on to
// the outer one, and every level's own data survives.
unsigned long long mOuter[kJumpBufferWords], mInner[kJumpBufferWords];
std::vector<int> mTrail;

[[noreturn]] void Descend(unsigned long long *Buffer, int Depth, int Value) {
  volatile int Frame[32] = {Depth};
  if (Depth > 0) Descend(Buffer, Depth - 1, Value);
  Companion::LongJump(Buffer, Value + Frame[0]);
}

void Inner() {
  volatile int Mark = 11;
  int Result = Companion::SetJump(mInner);
  mTrail.push_back(Result);
  if (Result == 0) Descend(mInner, 30, 2);
  EXPECT_EQ(Mark, 11);
  Descend(mOuter, 10, 3);
}

TEST(JumpTest, NestedLevelsEachReturnTheirValue) {
  mTrail.clear();
  volatile int Mark = 22;
  int Result = Companion::SetJump(mOuter);
  mTrail.push_back(Result);
  if (Result == 0) Inner();
  EXPECT_EQ(Mark, 22);
  EXPECT_EQ(mTrail, (std::vector<int>{0, 0, 2, 3}));
}

TEST(JumpTest, RepeatedJumpsLeaveTheStackWhereItWas) {
  unsigned long long Buffer[kJumpBufferWords];
  volatile int Count = 0;
  char *Before = (char *)__builtin_frame_address(0);
  if (Companion::SetJump(Buffer) < 1000) {
    Count = Count + 1;
    Descend(Buffer, Count % 7, Count);
  }
  EXPECT_EQ(Count, 1000);
  EXPECT_EQ((char *)__builtin_frame_address(0), Before);
}
}  // namespace
