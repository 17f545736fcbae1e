// Allocation counting for the benchmarks that must allocate nothing in their timed loop: every
// allocation through new is counted in g_nBenchNews. The replacement operators are defined here, so
// a program includes this header in exactly one of its files. NowNs reads the steady clock.
#pragma once

#include <chrono>
#include <cstdlib>
#include <new>

// Allocations through new so far.
inline long g_nBenchNews;

void* operator new(size_t n) {
    g_nBenchNews++;
    void* p = malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    return p;
}
void operator delete(void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }

static inline double NowNs(void) {
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
