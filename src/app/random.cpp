// The generator's output operations. Each takes exactly one step, so a caller can count draws.
#include "app/random.h"

#include "base/error.h"

// Fills a three-word state from a seed and reduces each raw step of Random_Next to a float, a
// bounded integer, an alphanumeric character or a bit; a state must be seeded before its first
// draw.
RandomState* Random_Init(RandomState* ptState) {
    Random_Seed(ptState, 0);
    return ptState;
}

void Random_Seed(RandomState* ptState, uint32 nSeed) {
    ptState->s0 = nSeed ^ 0xC8FB1A07u;
    ptState->s1 = (nSeed << 15) + 0x39EA7756u;
    ptState->s2 = 0x7FF13CCDu - (nSeed << 9);
}

float Random_GetFloat(RandomState* ptState) {
    return (float)(Random_Next(ptState) & 0xFFFF) / 65536.0f;
}

uint32 Random_GetInt(RandomState* ptState, uint32 n) {
    QASSERT(n >= 1);
    return Random_Next(ptState) % n;
}

char Random_GetAlnum(RandomState* ptState) {
    // The 62 values split into 10, 26 and 26: a draw of 40 gives 'a' + 4, which is 'e'.
    uint32 d = Random_Next(ptState) % 62;
    if (d < 10) return (char)('0' + d);
    if (d < 36) return (char)('A' + (d - 10));
    return (char)('a' + (d - 36));
}

int32 Random_GetBit(RandomState* ptState) {
    return (Random_Next(ptState) & 1) == 0 ? 1 : 0;
}
