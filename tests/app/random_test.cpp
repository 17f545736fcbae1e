/*
 * Pins the random generator to fixed numbers, so that a change to its seeding, its step or a
 * helper built on it shows at once. The whole state is the caller's RandomState; each draw
 * advances it, and equal states give equal sequences.
 */
#include "app/random.h"

#include <gtest/gtest.h>

TEST(RandomTest, SeedsZeroAndOneGiveTheReferenceStates) {
    RandomState tState;
    Random_Init(&tState);
    EXPECT_EQ(tState.s0, 0xC8FB1A07u);
    EXPECT_EQ(tState.s1, 0x39EA7756u);
    EXPECT_EQ(tState.s2, 0x7FF13CCDu);
    RandomState tSeeded;
    Random_Seed(&tSeeded, 0);
    EXPECT_EQ(tSeeded.s0, tState.s0);
    EXPECT_EQ(tSeeded.s1, tState.s1);
    EXPECT_EQ(tSeeded.s2, tState.s2);
    Random_Seed(&tSeeded, 1);
    EXPECT_EQ(tSeeded.s0, 0xC8FB1A06u);
    EXPECT_EQ(tSeeded.s1, 0x39EAF756u);
    EXPECT_EQ(tSeeded.s2, 0x7FF13ACDu);
}

// Each block starts again from Random_Init, so every helper is checked against the same raw
// outputs in anNext.
TEST(RandomTest, ReferenceSequencesFromTheDefaultState) {
    RandomState tState;
    Random_Init(&tState);
    const uint32 anNext[] = {0x1085D7B6, 0x4A5154AF, 0x916F73B5, 0xCA5915D3, 0x10E3C300};
    for (uint32 n : anNext) EXPECT_EQ(Random_Next(&tState), n);

    Random_Init(&tState);
    // The low 16 bits over 65536: 0x1085D7B6 gives 0xD7B6, 55222 / 65536. Such fractions are exact
    // in a float, so equality is fair.
    const float afFloat[] = {0.842620849609375f, 0.3307952880859375f, 0.4519805908203125f};
    for (float f : afFloat) EXPECT_EQ(Random_GetFloat(&tState), f);

    Random_Init(&tState);
    // Remainders of the raw outputs: 0x1085D7B6 is 277206966, which leaves 66.
    const uint32 anInt[] = {66, 79, 37, 23, 48};
    for (uint32 n : anInt) EXPECT_EQ(Random_GetInt(&tState, 100), n);

    Random_Init(&tState);
    const char acAlnum[] = {'6', 'N', 'l', '7', 'c', '0', 'U', 'q'};
    for (char c : acAlnum) EXPECT_EQ(Random_GetAlnum(&tState), c);

    Random_Init(&tState);
    // The bit is the inverse of the lowest one: 0x1085D7B6 is even and gives 1.
    for (uint32 n : anNext) EXPECT_EQ(Random_GetBit(&tState), (n & 1) == 0 ? 1 : 0);
}

TEST(RandomTest, GetIntOfOneIsZeroAndStillSteps) {
    RandomState tState, tOther;
    Random_Init(&tState);
    Random_Init(&tOther);
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(Random_GetInt(&tState, 1), 0u);
        // Stepped in parallel to prove that a range of one still uses up one draw.
        Random_Next(&tOther);
        EXPECT_EQ(tState.s0, tOther.s0);
    }
}

TEST(RandomTest, FloatStaysBelowOne) {
    RandomState tState = {0, 0xFFFF, 0};  // steps to an s0 whose low half is all ones
    EXPECT_EQ(Random_GetFloat(&tState), 65535.0f / 65536.0f);
    EXPECT_LT(Random_GetFloat(&tState), 1.0f);
}

TEST(RandomTest, StatesAreIndependent) {
    RandomState tFirst, tSecond, tBusy;
    Random_Seed(&tFirst, 42);
    Random_Seed(&tSecond, 42);
    Random_Init(&tBusy);
    for (int i = 0; i < 100; i++) {
        // Between zero and six extra draws per round would upset the seeded pair if any state were
        // shared.
        for (int j = 0; j < i % 7; j++) Random_Next(&tBusy);
        ASSERT_EQ(Random_Next(&tFirst), Random_Next(&tSecond));
    }
}
