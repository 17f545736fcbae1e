// The game clock's millisecond timer. Read by the Flow at every pass; the values are 64-bit so
// that a server running for months keeps ticking (a 32-bit count wraps after 49.7 days).
#include "app/timer.h"

#include "base/error.h"
#include "platform/win32/win32_system.h"

static TimerClock timer_pfClock;
static int64 timer_nBase;

int64 Timer_GetPerformanceCounter(void) {
    int64_t nFrequency = 0;
    int64_t nCount = 0;
    if (!QueryPerformanceFrequency(&nFrequency) || nFrequency <= 0 || !QueryPerformanceCounter(&nCount))
        Error_FatalExit("GetPerformanceCounter called and no performance counter in system");
    // A nanosecond counter (the usual one) is a plain division by a constant: the same value as the
    // split below, without its two divisions by a variable.
    if (nFrequency == 1000000000 && nCount >= 0) return nCount / 1000000;
    // Split so that the product cannot overflow for any counter value.
    return (nCount / nFrequency) * 1000 + ((nCount % nFrequency) * 1000) / nFrequency;
}

static int64 Timer_Now(void) { return timer_pfClock ? timer_pfClock() : Timer_GetPerformanceCounter(); }

void Timer_Init(void) { timer_nBase = Timer_Now(); }

int64 Timer_GetTime(void) { return Timer_Now() - timer_nBase; }

// A base taken from the clock replaced means nothing on the new one: it counts from its own origin
// until Timer_Init takes a base from it.
void Timer_SetClock(TimerClock pfClock) {
    timer_pfClock = pfClock;
    timer_nBase = 0;
}
