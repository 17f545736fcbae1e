// The millisecond timer of the game clock: 64-bit milliseconds since Timer_Init, from the
// high-resolution counter. Tests replace the clock with their own to run in virtual time.
#pragma once

#include "base/qtypes.h"

// Takes the base time; the next Timer_GetTime() counts from here.
void Timer_Init(void);
// Milliseconds since Timer_Init; 64-bit, so it never wraps while the program runs.
int64 Timer_GetTime(void);
// Milliseconds of the high-resolution counter (fatal when the system has none).
int64 Timer_GetPerformanceCounter(void);

// A replacement clock in milliseconds (any origin); null restores the counter. Timer_Init takes
// its base from whichever clock is current; setting a clock drops the base, so the new clock's own
// origin counts until the next Timer_Init.
typedef int64 (*TimerClock)(void);
void Timer_SetClock(TimerClock pfClock);
