// A program that dies the way it is told, with the crash report installed as the game installs it:
//   crash_victim segv|fpe|stack|ill|abort [report path]
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/crash.h"
#include "base/mem.h"

volatile int g_nZero = 0;

// Sanitizers would report these faults themselves instead of letting them happen.
__attribute__((noinline, no_sanitize("undefined"))) void Victim_WriteThroughNull(volatile int* pnTarget) {
    *pnTarget = 1;
}

__attribute__((noinline, no_sanitize("undefined"))) int Victim_DivideByZero(int nValue) {
    return nValue / g_nZero;
}

__attribute__((noinline)) void Victim_Trap(void) { __builtin_trap(); }

__attribute__((noinline)) int Victim_Recurse(int nDepth) {
    volatile char acFrame[512];
    acFrame[0] = (char)nDepth;
    if (nDepth < 0) return 0;  // never: the stack runs out first
    return Victim_Recurse(nDepth + 1) + acFrame[0];
}

int main(int nArgs, char** azArgs) {
    if (nArgs < 2) return 2;
    Mem_Init();
    Crash_Install();
    MapFile_Load();
    if (nArgs > 2) Crash_SetReportPath(azArgs[2]);
    printf("%d symbols\n", (int)MapFile_GetCount());
    fflush(stdout);
    if (strcmp(azArgs[1], "segv") == 0) Victim_WriteThroughNull((volatile int*)(uintptr_t)g_nZero);
    if (strcmp(azArgs[1], "fpe") == 0) return Victim_DivideByZero(7);
    if (strcmp(azArgs[1], "stack") == 0) return Victim_Recurse(0);
    if (strcmp(azArgs[1], "ill") == 0) Victim_Trap();
    if (strcmp(azArgs[1], "abort") == 0) abort();
    return 3;
}
