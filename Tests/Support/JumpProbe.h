// A probe of setjmp and longjmp at the register level, for the host tests (x86-64) and the
// firmware self-test (both processors). JumpProbe loads a known pattern into every register the
// calling convention keeps across a call (and sets the floating-point modes), calls SetJump,
// then Deep, which must leave through LongJump to the same buffer after JumpScrambled has loaded
// other values everywhere; what the registers hold when SetJump returns again goes to Seen.
#pragma once

#if defined(__x86_64__)
#define JUMP_PROBE_API __attribute__((ms_abi))
#else
#define JUMP_PROBE_API
#endif

extern "C" {
typedef int(JUMP_PROBE_API *JUMP_PROBE_SET)(unsigned long long *Buffer);
typedef void(JUMP_PROBE_API *JUMP_PROBE_LONG)(unsigned long long *Buffer, int Value);
typedef void(JUMP_PROBE_API *JUMP_PROBE_DEEP)(unsigned long long *Buffer);

// SetJump's second result (-1 if Deep returned); Seen gets kJumpProbeWords words.
int JUMP_PROBE_API JumpProbe(unsigned long long *Buffer, JUMP_PROBE_DEEP Deep, unsigned long long *Seen, JUMP_PROBE_SET SetJump);

// Other values in every kept register and other modes, then LongJump (Buffer, Value).
[[noreturn]] void JUMP_PROBE_API JumpScrambled(unsigned long long *Buffer, int Value, JUMP_PROBE_LONG LongJump);
}

// JumpProbe with a Deep that goes 40 frames down and jumps back with Value from there.
int JumpProbeFromDeepFrames(unsigned long long *Buffer, unsigned long long *Seen, JUMP_PROBE_SET SetJump, JUMP_PROBE_LONG LongJump, int Value);

constexpr unsigned long long JumpProbePattern(unsigned Index) { return 0x1111111111111111ULL * (Index + 1); }

// What Seen must hold after a jump that returned Value: the patterns, the modes JumpProbe set,
// the value, and no change of the stack pointer.
#if defined(__x86_64__)
// RBX RBP RDI RSI R12-R15, XMM6-XMM15 (low and high halves), MXCSR, x87 control word, value,
// stack pointer change.
constexpr unsigned kJumpProbeRegisters = 28;
constexpr unsigned long long kJumpProbeModes[] = {0x7F80, 0x0F7F};
#else
// X19-X29, D8-D15, FPCR, value, stack pointer change.
constexpr unsigned kJumpProbeRegisters = 19;
constexpr unsigned long long kJumpProbeModes[] = {0xC00000};
#endif
constexpr unsigned kJumpProbeModeCount = sizeof kJumpProbeModes / sizeof kJumpProbeModes[0];
constexpr unsigned kJumpProbeWords = kJumpProbeRegisters + kJumpProbeModeCount + 2;
