/** @file
  setjmp and longjmp on the real processor: every register the convention keeps, after a jump
  from deep frames that changed them all (the probe of Tests/Support/JumpProbe.h), and jumps
  between nested levels.
**/
#include "SelfTest.h"
#include <setjmp.h>
#include <JumpProbe.h>

static jmp_buf  mOuter;
static jmp_buf  mInner;
static INT32    mTrail[4];
static UINTN    mTrailLength;

static VOID
CheckRegisters (
  VOID
  )
{
  static const INT32  kValues[] = { 7, 0, -5 };

  for (INT32 Value : kValues) {
    jmp_buf             Buffer;
    unsigned long long  Seen[kJumpProbeWords];

    INT32  Result = JumpProbeFromDeepFrames (Buffer, Seen, (JUMP_PROBE_SET)&setjmp, (JUMP_PROBE_LONG)&longjmp, Value);

    CheckEqual (Result, (Value == 0) ? 1 : Value, "setjmp's second result");
    for (UINT32 Index = 0; Index < kJumpProbeRegisters; Index++) {
      Check (Seen[Index] == JumpProbePattern (Index), "after longjmp, kept register word %u is %lx, not %lx", Index, Seen[Index], JumpProbePattern (Index));
    }

    for (UINT32 Index = 0; Index < kJumpProbeModeCount; Index++) {
      Check (Seen[kJumpProbeRegisters + Index] == kJumpProbeModes[Index], "after longjmp, floating-point mode %u is %lx, not %lx", Index, Seen[kJumpProbeRegisters + Index], kJumpProbeModes[Index]);
    }

    CheckEqual ((INT64)Seen[kJumpProbeRegisters + kJumpProbeModeCount + 1], 0, "the stack pointer's change across longjmp");
  }
}

[[noreturn]] static VOID
Descend (
  unsigned long long  *Buffer,
  INT32               Depth,
  INT32               Value
  )
{
  volatile INT32  Frame[32] = { Depth };

  if (Depth > 0) {
    Descend (Buffer, Depth - 1, Value);
  }

  longjmp (Buffer, Value + Frame[0]);
}

static VOID
Record (
  INT32  Value
  )
{
  if (mTrailLength < sizeof mTrail / sizeof mTrail[0]) {
    mTrail[mTrailLength] = Value;
  }

  mTrailLength++;
}

static VOID
Inner (
  VOID
  )
{
  volatile INT32  Mark = 11;
  INT32           Result = setjmp (mInner);

  Record (Result);
  if (Result == 0) {
    Descend (mInner, 30, 2);
  }

  CheckEqual (Mark, 11, "the inner level's volatile local after its longjmp");
  Descend (mOuter, 10, 3);
}

static VOID
CheckNested (
  VOID
  )
{
  volatile INT32  Mark = 22;

  mTrailLength = 0;
  INT32  Result = setjmp (mOuter);

  Record (Result);
  if (Result == 0) {
    Inner ();
  }

  CheckEqual (Mark, 22, "the outer level's volatile local after its longjmp");
  Check (
    mTrailLength == 4 && mTrail[0] == 0 && mTrail[1] == 0 && mTrail[2] == 2 && mTrail[3] == 3,
    "nested setjmp levels returned %d %d %d %d (%lu results), not 0 0 2 3",
    mTrail[0],
    mTrail[1],
    mTrail[2],
    mTrail[3],
    mTrailLength
    );
}

VOID
CheckJumps (
  VOID
  )
{
  CheckRegisters ();
  CheckNested ();
}
