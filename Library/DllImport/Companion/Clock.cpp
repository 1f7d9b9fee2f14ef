/** @file
  Clocks and sleeping: clock_gettime and clock_getres, clock, nanosleep, usleep and sleep.

  CLOCK_REALTIME is the firmware clock (GetTime), to its nanoseconds where the clock keeps
  them. CLOCK_MONOTONIC counts the processor's own counter, which the firmware never resets or
  sets: CNTVCT_EL0 at CNTFRQ_EL0 on AArch64, the time-stamp counter on x86-64, whose rate is
  measured once against the boot services' Stall. Sleeping is Stall, a busy wait.
**/
#include "Companion.h"
#include <Calendar.h>

namespace Companion {
static constexpr INT64  kNanosecondsPerSecond = 1000000000;

static UINT64  mCounterFrequency;   // ticks a second, 0 until measured
static UINT64  mLastTicks;          // the largest reading handed out
static UINT64  mClockStart;         // the reading clock () counts from
static BOOLEAN mClockStarted;

static UINT64
ReadCounter (
  VOID
  )
{
#if defined (__aarch64__)
  UINT64  Ticks;

  __asm__ __volatile__ ("isb\n  mrs %0, cntvct_el0" : "=r" (Ticks) : : "memory");
  return Ticks;
#else
  UINT32  Low;
  UINT32  High;

  __asm__ __volatile__ ("lfence\n  rdtsc" : "=a" (Low), "=d" (High) : : "memory");
  return ((UINT64)High << 32) | Low;
#endif
}

// The counter's ticks a second; 0 where it cannot be known (no boot services to measure with).
static UINT64
CounterFrequency (
  VOID
  )
{
  if (mCounterFrequency != 0) {
    return mCounterFrequency;
  }

#if defined (__aarch64__)
  __asm__ __volatile__ ("mrs %0, cntfrq_el0" : "=r" (mCounterFrequency));
#else
  //
  // The fewest ticks any of several short Stalls took: a Stall waits at least its time, and
  // whatever else the processor did meanwhile (an interrupt, a host that ran something else in
  // a virtual machine's place) only adds ticks, never takes them away.
  //
  constexpr UINTN  kCalibrationMicroseconds = 2000;
  constexpr UINTN  kCalibrationRounds       = 5;
  UINT64           Fewest                   = ~(UINT64)0;

  if ((gSystemTable == NULL) || (gSystemTable->BootServices == NULL)) {
    return 0;
  }

  for (UINTN Round = 0; Round < kCalibrationRounds; Round++) {
    UINT64  Start = ReadCounter ();

    gSystemTable->BootServices->Stall (kCalibrationMicroseconds);
    UINT64  Ticks = ReadCounter () - Start;

    Fewest = (Ticks < Fewest) ? Ticks : Fewest;
  }

  mCounterFrequency = Fewest * (1000000 / kCalibrationMicroseconds);
#endif
  return mCounterFrequency;
}

// The counter's reading, never below one handed out before.
static UINT64
MonotonicTicks (
  VOID
  )
{
  UINT64  Ticks = ReadCounter ();

  if (Ticks < mLastTicks) {
    Ticks = mLastTicks;
  }

  mLastTicks = Ticks;
  return Ticks;
}

static VOID
TicksToTime (
  UINT64    Ticks,
  UINT64    Frequency,
  timespec  *Time
  )
{
  Time->tv_sec  = (LibC::time_t)(Ticks / Frequency);
  Time->tv_nsec = (INT32)((Ticks % Frequency) * kNanosecondsPerSecond / Frequency);
}

static INT32
Failed (
  INT32  Error
  )
{
  SetErrno (Error);
  return -1;
}

INT32 EFIAPI
clock_gettime (
  clockid_t  Clock,
  timespec   *Time
  )
{
  EFI_TIME  Now;
  INT64     Seconds;
  UINT64    Frequency;

  switch (Clock) {
    case kClockRealtime:
      if ((gSystemTable == NULL) ||
          EFI_ERROR (gSystemTable->RuntimeServices->GetTime (&Now, NULL)) ||
          !LibC::ClockSeconds (&Now, &Seconds))
      {
        return Failed (kEIO);
      }

      Time->tv_sec  = Seconds;
      Time->tv_nsec = (Now.Nanosecond < (UINT32)kNanosecondsPerSecond) ? (INT32)Now.Nanosecond : 0;
      return 0;

    case kClockMonotonic:
      Frequency = CounterFrequency ();
      if (Frequency == 0) {
        return Failed (kEIO);
      }

      TicksToTime (MonotonicTicks (), Frequency, Time);
      return 0;

    default:
      return Failed (kEINVAL);
  }
}

INT32 EFIAPI
clock_getres (
  clockid_t  Clock,
  timespec   *Resolution
  )
{
  UINT64    Frequency;
  timespec  Step = { 1, 0 };

  // The firmware clock promises whole seconds; the counter its tick, a nanosecond at best.
  if (Clock == kClockMonotonic) {
    Frequency = CounterFrequency ();
    if (Frequency == 0) {
      return Failed (kEIO);
    }

    Step.tv_sec  = 0;
    Step.tv_nsec = (INT32)((kNanosecondsPerSecond + Frequency - 1) / Frequency);
  } else if (Clock != kClockRealtime) {
    return Failed (kEINVAL);
  }

  if (Resolution != NULL) {
    *Resolution = Step;
  }

  return 0;
}

// The processor time of an image that has the processor to itself: the time since the first call.
clock_t EFIAPI
clock (
  VOID
  )
{
  UINT64  Frequency = CounterFrequency ();
  UINT64  Ticks;

  if (Frequency == 0) {
    return -1;
  }

  Ticks = MonotonicTicks ();
  if (!mClockStarted) {
    mClockStart   = Ticks;
    mClockStarted = TRUE;
  }

  Ticks -= mClockStart;
  return (clock_t)(Ticks / Frequency * kClocksPerSecond + Ticks % Frequency * kClocksPerSecond / Frequency);
}

// Stall in pieces a UINTN of microseconds holds on any firmware, 32-bit counts included.
static VOID
Sleep (
  UINT64  Microseconds
  )
{
  while (Microseconds > 0) {
    UINT64  Piece = (Microseconds > 0xFFFFFFFF) ? 0xFFFFFFFF : Microseconds;

    gSystemTable->BootServices->Stall ((UINTN)Piece);
    Microseconds -= Piece;
  }
}

INT32 EFIAPI
nanosleep (
  const timespec  *Request,
  timespec        *Remaining
  )
{
  if ((Request->tv_sec < 0) || (Request->tv_nsec < 0) || (Request->tv_nsec >= kNanosecondsPerSecond)) {
    return Failed (kEINVAL);
  }

  if ((gSystemTable == NULL) || (gSystemTable->BootServices == NULL)) {
    return Failed (kENOSYS);
  }

  // Rounded up: a sleep is never shorter than asked. Stall is never interrupted.
  Sleep ((UINT64)Request->tv_sec * 1000000 + ((UINT64)Request->tv_nsec + 999) / 1000);
  if (Remaining != NULL) {
    Remaining->tv_sec  = 0;
    Remaining->tv_nsec = 0;
  }

  return 0;
}

INT32 EFIAPI
usleep (
  UINT32  Microseconds
  )
{
  if ((gSystemTable == NULL) || (gSystemTable->BootServices == NULL)) {
    return Failed (kENOSYS);
  }

  Sleep (Microseconds);
  return 0;
}

UINT32 EFIAPI
sleep (
  UINT32  Seconds
  )
{
  if ((gSystemTable == NULL) || (gSystemTable->BootServices == NULL)) {
    return Seconds;
  }

  Sleep ((UINT64)Seconds * 1000000);
  return 0;
}
} // namespace Companion
