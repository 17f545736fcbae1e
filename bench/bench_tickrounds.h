// A timed round of game ticks for the benchmarks that must allocate nothing in their timed loop:
// the round's time per tick and object, and the allocations it made (through new and through the
// engine's allocator) added to its side's count.
#pragma once

#include <vector>

#include "base/mem.h"
#include "bench_alloc.h"

struct AllocCount {
    long nNews = 0;
    uint32 nAllocs = 0;
};

// Runs pfTick nTicks times; the ns per tick and per each of nObjects go onto *pavNs, the
// allocations into *ptCount when there is one.
template <typename F>
inline void TimedTicks(int nTicks, int nObjects, std::vector<double>* pavNs, AllocCount* ptCount, F&& pfTick) {
    const long nNews = g_nBenchNews;
    const uint32 nAllocs = Mem_GetNextAllocID();
    const double t0 = NowNs();
    for (int t = 0; t < nTicks; t++) pfTick();
    const double v = (NowNs() - t0) / ((double)nTicks * nObjects);
    if (ptCount) {
        ptCount->nNews += g_nBenchNews - nNews;
        ptCount->nAllocs += Mem_GetNextAllocID() - nAllocs;
    }
    pavNs->push_back(v);
}
