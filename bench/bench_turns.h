// Two sides of a comparison run in turn over rounds: in each round ours and the reference run
// once, the one that starts alternating, so that a drift of the machine's speed or a warm cache
// touches both alike. Each figure is the time of one run times a scale (1e9 / operations gives
// ns per operation); PrintPair sums them up.
#pragma once

#include <chrono>
#include <vector>

struct TurnFigures {
    std::vector<double> avOurs, avTheirs;
};

// The time of one run of pfRun in seconds, times vScale.
template <typename F>
inline double TimeScaled(double vScale, F&& pfRun) {
    auto tStart = std::chrono::steady_clock::now();
    pfRun();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count() * vScale;
}

template <typename FO, typename FT>
inline TurnFigures InTurn(int nRounds, double vScale, FO&& pfOurs, FT&& pfTheirs) {
    TurnFigures t;
    auto Time = [vScale](auto&& pfRun) { return TimeScaled(vScale, pfRun); };
    for (int nRound = 0; nRound < nRounds; nRound++) {
        if (nRound % 2 == 0) {
            t.avOurs.push_back(Time(pfOurs));
            t.avTheirs.push_back(Time(pfTheirs));
        } else {
            t.avTheirs.push_back(Time(pfTheirs));
            t.avOurs.push_back(Time(pfOurs));
        }
    }
    return t;
}
