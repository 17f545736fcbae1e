// Allocation counting for the benchmarks that must allocate nothing in their timed loop: every
// operator new of the program is counted in bench_nNews (include in one file of the program only),
// and NowNs reads the steady clock.
#pragma once

#include <chrono>
#include <cstdlib>
#include <new>

static size_t bench_nNews;
void* operator new(size_t n) {
    bench_nNews++;
    if (void* p = malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }

static inline double NowNs(void) {
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
