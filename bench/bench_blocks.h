// Figures of single ticks measured in turn (ours, then the reference, the order alternating from
// tick to tick) gathered into rounds of consecutive ticks, so that a round's ratio is not one
// tick's timer noise.
#pragma once

#include <algorithm>
#include <vector>

// The means of consecutive blocks of nBlock figures (a last partial block is dropped unless it is
// the only one).
inline std::vector<double> BlockMeans(const std::vector<double>& av, size_t nBlock) {
    std::vector<double> avMeans;
    if (nBlock == 0) nBlock = 1;
    for (size_t i = 0; i + nBlock <= av.size(); i += nBlock) {
        double v = 0;
        for (size_t k = i; k < i + nBlock; k++) v += av[k];
        avMeans.push_back(v / (double)nBlock);
    }
    if (avMeans.empty() && !av.empty()) {
        double v = 0;
        for (double x : av) v += x;
        avMeans.push_back(v / (double)av.size());
    }
    return avMeans;
}

// The medians of consecutive blocks of nBlock figures (a last partial block too).
inline std::vector<double> BlockMedians(const std::vector<double>& av, size_t nBlock) {
    std::vector<double> avMedians;
    if (nBlock == 0) nBlock = 1;
    for (size_t i = 0; i < av.size(); i += nBlock) {
        std::vector<double> avBlock(av.begin() + (long)i, av.begin() + (long)std::min(av.size(), i + nBlock));
        std::sort(avBlock.begin(), avBlock.end());
        const size_t n = avBlock.size();
        avMedians.push_back(n % 2 ? avBlock[n / 2] : (avBlock[n / 2 - 1] + avBlock[n / 2]) / 2);
    }
    return avMedians;
}
