// Allocation counting for the benchmarks: every allocation through new is counted, to show that a
// hot path makes none. The replacement operators are defined here, so a program includes this
// header in exactly one of its files.
#pragma once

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
