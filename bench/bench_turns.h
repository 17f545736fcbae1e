// Two sides of a benchmark's figure run in turn over rounds: in each round both run once, the one
// that goes first alternating from round to round, so that neither always runs on a warmer or a
// colder machine. Each side is called with the round's number.
#pragma once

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
