// Two sides of a benchmark's figure run in turn over rounds: in each round both run once, the one
// that goes first alternating from round to round, so that a drift of the machine's speed or a warm
// cache touches both alike.
#pragma once

#include <chrono>
#include <vector>

// Each side is called with the round's number.
template <typename A, typename B>
inline void InTurns(int nRounds, A&& pfOurs, B&& pfReference) {
    for (int nRound = 0; nRound < nRounds; nRound++) {
        if (nRound % 2 == 0) {
            pfOurs(nRound);
            pfReference(nRound);
        } else {
            pfReference(nRound);
            pfOurs(nRound);
        }
    }
}

struct TurnFigures {
    std::vector<double> avOurs, avTheirs;
};

// The time of one run of pfRun in seconds, times vScale (1e9 / operations gives ns per operation).
template <typename F>
inline double TimeScaled(double vScale, F&& pfRun) {
    auto tStart = std::chrono::steady_clock::now();
    pfRun();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count() * vScale;
}

// Each side timed over its run; PrintPair sums the figures up.
template <typename FO, typename FT>
inline TurnFigures InTurn(int nRounds, double vScale, FO&& pfOurs, FT&& pfTheirs) {
    TurnFigures t;
    InTurns(
        nRounds, [&](int) { t.avOurs.push_back(TimeScaled(vScale, pfOurs)); },
        [&](int) { t.avTheirs.push_back(TimeScaled(vScale, pfTheirs)); });
    return t;
}
