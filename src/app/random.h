// The game's pseudo-random numbers: an xorshift-and-add generator on three words. Every module that
// draws keeps its own state, so that one module's sequence does not depend on how often another
// draws; saves and replays rely on the sequences staying exactly as they are.
#pragma once

#include "base/qtypes.h"

struct RandomState {
    uint32 s0;
    uint32 s1;
    uint32 s2;
};

// One step; the new s0 is every operation's raw output.
inline uint32 Random_Next(RandomState* ptState) {
    ptState->s2 ^= ptState->s0 >> 7;
    ptState->s1 ^= ptState->s2;
    ptState->s0 += ptState->s1;
    return ptState->s0;
}

// Sets the default state (the same as Random_Seed of 0); returns the state.
RandomState* Random_Init(RandomState* ptState);
// Sets the state from a 32-bit seed.
void Random_Seed(RandomState* ptState, uint32 nSeed);
// Steps; a float in [0, 1) with 16-bit resolution (never 1.0).
float Random_GetFloat(RandomState* ptState);
// Steps; s0 modulo n. n must be at least 1.
uint32 Random_GetInt(RandomState* ptState, uint32 n);
// Steps; one of '0'-'9', 'A'-'Z', 'a'-'z'.
char Random_GetAlnum(RandomState* ptState);
// Steps; 1 when the new s0 is even, 0 when it is odd.
int32 Random_GetBit(RandomState* ptState);
