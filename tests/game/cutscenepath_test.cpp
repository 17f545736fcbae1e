// The cut-scene camera path against hand-worked numbers: the cubic, angles unwrapped across 0,
// held key frames, the time scale, the end of the path, the filter colour and the letterbox fade.
#include "game/cutscenepath.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const double g_vDegree = 3.14159265358979323846 / 180.0;

// Only the first colour component can be set; the others stay zero. The angle is given in degrees
// and stored in radians. The negative time of day makes the evaluated point take the one in the
// settings.
CutSceneKey Key(double vX, double vAlphaDegrees, float vDuration, int isSmooth, float vRed = 0.0f) {
    CutSceneKey t = {};
    t.avChannel[CUTSCENE_X] = vX;
    t.avChannel[CUTSCENE_ALPHA] = vAlphaDegrees * g_vDegree;
    t.avChannel[CUTSCENE_TIME_OF_DAY] = -1.0;
    t.avColour[0] = vRed;
    t.vDuration = vDuration;
    t.isSmoothToNext = isSmooth;
    return t;
}

// Neutral settings: with a time scale of 1, a height factor of 1, no fade times and the band
// filter off, a test changes just what it examines.
CutScenePathSettings Settings() {
    CutScenePathSettings t = {};
    t.vTimeScale = 1.0f;
    t.vTimeOfDay = 12.0f;
    t.vViewportHeightFactor = 1.0f;
    t.nTickRate = 30;
    return t;
}

TEST(CutScenePath, CubicThroughEvenlySpacedValuesIsLinear) {
    const double av[4] = {0, 1, 2, 3}, ak[4] = {0, 1, 2, 3};
    EXPECT_DOUBLE_EQ(CutScene_Cubic(av, ak, 1.5), 1.5);
    // Knots 1 and 2 coincide, so dividing by the segment's length would be 0 / 0.
    const double akSame[4] = {0, 1, 1, 3};
    EXPECT_DOUBLE_EQ(CutScene_Cubic(av, akSame, 1.0), 1.0);  // a zero-length segment holds p1
}

TEST(CutScenePath, AnglesOf350And10InterpolateThroughZero) {
    CutSceneKey at[2] = {Key(0, 350, 1, 1), Key(0, 10, 1, 1)};
    CutScenePathSettings tSettings = Settings();
    CutScenePoint tPoint;
    // The cubic's weights at a = 0.5 are 1/2 for the step of 20 degrees, giving 10, and -1/8 for
    // m2, giving -2.5.
    ASSERT_TRUE(CutScene_Evaluate(at, 2, &tSettings, 0.5, &tPoint));
    // The key array is written to: 10 becomes 370, so the step from 350 is 20 degrees forward and
    // not 340 back.
    EXPECT_NEAR(at[1].avChannel[CUTSCENE_ALPHA] / g_vDegree, 370.0, 1e-9);  // unwrapped in place
    // Knots 0, 0, 1, 1: m1 = 0, m2 = 20 degrees, a = 0.5: 350 - 2.5 + 10.
    EXPECT_NEAR(tPoint.avChannel[CUTSCENE_ALPHA] / g_vDegree, 357.5, 1e-9);
    EXPECT_EQ(tPoint.nIndex, 0);
    EXPECT_DOUBLE_EQ(tPoint.avChannel[CUTSCENE_TIME_OF_DAY], 12.0);  // the default for negative ones
}

TEST(CutScenePath, HeldKeyFrameTimeScaleAndEnd) {
    CutSceneKey at[3] = {Key(100, 0, 1, 0), Key(200, 0, 1, 1), Key(300, 0, 1, 1)};
    CutScenePathSettings tSettings = Settings();
    CutScenePoint tPoint;
    CutScene_Evaluate(at, 3, &tSettings, 0.9, &tPoint);
    EXPECT_DOUBLE_EQ(tPoint.avChannel[CUTSCENE_X], 100.0);  // held for its whole duration
    // Each key now lasts 2 seconds, the last one included: the total is 6, time 3.0 falls in the
    // second key, and the finish tick is 6 * 30 = 180.
    tSettings.vTimeScale = 2.0f;
    CutScene_Evaluate(at, 3, &tSettings, 3.0, &tPoint);
    EXPECT_EQ(tPoint.nIndex, 1);
    EXPECT_DOUBLE_EQ(tPoint.vTotal, 6.0);
    EXPECT_FALSE(tPoint.isFinished);
    CutScene_Evaluate(at, 3, &tSettings, 6.5, &tPoint);  // past the end: finished, at the last tick
    EXPECT_TRUE(tPoint.isFinished);
    EXPECT_EQ(tPoint.nFinishTick, 180);
    EXPECT_EQ(tPoint.nIndex, -1);
    EXPECT_FALSE(CutScene_Evaluate(at, 0, &tSettings, 0.0, &tPoint));
}

TEST(CutScenePath, TicksRunBackwardsDownToZeroAndTruncate) {
    // Without a delta the tick goes up by one. With one, delta * 30 is cut towards zero before it
    // is added: -0.05 gives -1.5, then -1, so 3 becomes 2; cutting the sum 1.5 would give 1.
    const struct {
        int32 nTick;
        int isDelta;
        double vDelta;
        int32 nNext;
    } atCases[] = {{10, 0, 0.0, 11}, {40, 1, -0.5, 25}, {5, 1, -1.0, 0}, {0, 1, 0.05, 1}, {3, 1, -0.05, 2}};
    for (const auto& t : atCases) EXPECT_EQ(CutScene_AdvanceTick(t.nTick, t.isDelta, t.vDelta, 30), t.nNext);
}

TEST(CutScenePath, BandFilterWithoutNoiseSwitchesShortSegmentsAtOnce) {
    CutSceneKey at[2] = {Key(0, 0, 0.5f, 1, 0.0f), Key(0, 0, 1, 1, 1.0f)};
    CutScenePathSettings tSettings = Settings();
    CutScenePoint tPoint;
    CutScene_Evaluate(at, 2, &tSettings, 0.25, &tPoint);
    EXPECT_FLOAT_EQ(tPoint.avColour[0], 0.5f);
    tSettings.isBandFilter = 1;
    CutScene_Evaluate(at, 2, &tSettings, 0.25, &tPoint);
    EXPECT_FLOAT_EQ(tPoint.avColour[0], 1.0f);
    // With noise on the keys the band filter blends again, halfway between 0 and 1.
    at[0].avChannel[CUTSCENE_NOISE] = 0.2;
    at[1].avChannel[CUTSCENE_NOISE] = 0.2;
    CutScene_Evaluate(at, 2, &tSettings, 0.25, &tPoint);
    EXPECT_FLOAT_EQ(tPoint.avColour[0], 0.5f);
}

TEST(CutScenePath, LetterboxFadesInAndOut) {
    CutSceneKey at[2] = {Key(0, 0, 2, 1), Key(0, 0, 2, 1)};
    CutScenePathSettings tSettings = Settings();
    tSettings.vViewportHeightFactor = 0.5f;
    tSettings.vFadeInTime = 1.0f;
    tSettings.vFadeOutTime = 2.0f;
    CutScenePoint tPoint;
    // The path lasts 4 seconds. The height falls from 1 to 0.5 over the first second, holds, and
    // rises again over the last two, so 3.0 is halfway back at 0.75.
    const struct {
        double t;
        float vHeight;
    } atCases[] = {{0.0, 1.0f}, {0.5, 0.75f}, {1.5, 0.5f}, {3.0, 0.75f}, {4.0, 1.0f}};
    for (const auto& t : atCases) {
        CutScene_Evaluate(at, 2, &tSettings, t.t, &tPoint);
        EXPECT_FLOAT_EQ(tPoint.vViewportHeight, t.vHeight) << t.t;
    }
}

}  // namespace
