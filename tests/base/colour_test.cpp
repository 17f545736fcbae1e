/*
 * Checks the conversions between RGB, HSV and HSL against tables of worked colours, along with the
 * rules for odd input. Hue is in degrees, the other channels run from 0 to 1, and a hue of -1
 * marks a grey, which has no hue. The last test depends on Q_CHECKING: a grey that carries some
 * other hue stops on an assertion when checking is on and converts to plain grey when it is off.
 */
#include "base/colour.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "math_test_support.h"

TEST(Colour, RgbToHsv) {
    // In {0.2, 0.4, 0.4} green and blue tie for the maximum, and both ways give the same hue: 120
    // + 60 or 240 - 60. Saturation is (0.4 - 0.2) / 0.4 = 0.5.
    struct { Vector3 tRgb, tHsv; } atCases[] = {
        {{1, 0, 0}, {0, 1, 1}},
        {{0, 0, 1}, {240, 1, 1}},
        {{0, 1, 0}, {120, 1, 1}},
        {{0.5f, 0.5f, 0.5f}, {-1, 0, 0.5f}},
        {{0, 0, 0}, {-1, 0, 0}},
        {{1, 0, 0.5f}, {330, 1, 1}},  // -30 wrapped
        {{0.2f, 0.4f, 0.4f}, {180, 0.5f, 0.4f}},
    };
    for (auto& t : atCases) {
        Vector3 tOut;
        EXPECT_EQ(Math_ColorRgbToHsv(&tOut, &t.tRgb), &tOut);
        ExpectVectorNear(tOut, t.tHsv, 1e-5f);
    }
}

TEST(Colour, HsvToRgbSectorsAndOutOfRangeHue) {
    // Hue 359 is one degree short of red, so blue has fallen to 1/60.
    struct { Vector3 tHsv, tRgb; } atCases[] = {
        {{0, 1, 1}, {1, 0, 0}},
        {{359, 1, 1}, {1, 0, 1.f / 60.f}},
        {{60, 1, 1}, {1, 1, 0}},
        {{120, 1, 0.5f}, {0, 0.5f, 0}},
        {{180, 0.5f, 1}, {0.5f, 1, 1}},
        {{240, 1, 1}, {0, 0, 1}},
        {{300, 1, 1}, {1, 0, 1}},
        {{-1, 0, 0.25f}, {0.25f, 0.25f, 0.25f}},
    };
    for (auto& t : atCases) {
        Vector3 tOut;
        Math_ColorHsvToRgb(&tOut, &t.tHsv);
        ExpectVectorNear(tOut, t.tRgb, 1e-5f);
    }
    // A hue of 360 is sector 6: the destination keeps what it had.
    Vector3 tOut = {7, 8, 9}, tHsv = {360, 1, 1};
    Math_ColorHsvToRgb(&tOut, &tHsv);
    ExpectVectorNear(tOut, {7, 8, 9}, 0.f);
    // NaN matches no sector either, so the destination still holds 7, 8, 9.
    tHsv = {std::numeric_limits<float>::quiet_NaN(), 1, 1};
    Math_ColorHsvToRgb(&tOut, &tHsv);
    ExpectVectorNear(tOut, {7, 8, 9}, 0.f);
}

TEST(Colour, HslRoundTrips) {
    // For {0.25, 0.5, 0.75} lightness is (0.75 + 0.25) / 2 = 0.5, and hue is 240 + 60 * (0.25 -
    // 0.5) / 0.5 = 210.
    struct { Vector3 tRgb, tHsl; } atCases[] = {
        {{1, 0, 0}, {0, 1, 0.5f}},
        {{1, 1, 1}, {-1, 0, 1}},
        {{0, 0, 0}, {-1, 0, 0}},
        {{0.25f, 0.5f, 0.75f}, {210, 0.5f, 0.5f}},
        {{0.8f, 0.9f, 0.6f}, {80, 0.6f, 0.75f}},
    };
    for (auto& t : atCases) {
        Vector3 tHsl, tRgb;
        Math_ColorRgbToHsl(&tHsl, &t.tRgb);
        ExpectVectorNear(tHsl, t.tHsl, 1e-5f);
        Math_ColorHslToRgb(&tRgb, &tHsl);
        ExpectVectorNear(tRgb, t.tRgb, 1e-5f);
        // The destination may be the source.
        Vector3 tInPlace = t.tRgb;
        Math_ColorHslToRgb(&tInPlace, Math_ColorRgbToHsl(&tInPlace, &tInPlace));
        ExpectVectorNear(tInPlace, t.tRgb, 1e-5f);
    }
}

TEST(Colour, HslChannelWrapsAnyHue) {
    // The channel climbs from the first argument to the second over 0 to 60 degrees, holds to 180,
    // falls until 240 and then stays low. So 30 gives 30/60 and 210 gives (240 - 210)/60, both
    // 0.5.
    EXPECT_EQ(Math_ColorHslValue(0.f, 1.f, 30.f), 0.5f);
    EXPECT_EQ(Math_ColorHslValue(0.f, 1.f, 30.f + 720.f), 0.5f);
    EXPECT_EQ(Math_ColorHslValue(0.f, 1.f, 30.f - 720.f), 0.5f);
    EXPECT_EQ(Math_ColorHslValue(0.f, 1.f, 120.f), 1.f);
    EXPECT_EQ(Math_ColorHslValue(0.f, 1.f, 210.f), 0.5f);
    EXPECT_EQ(Math_ColorHslValue(0.f, 1.f, 300.f), 0.f);
    // Hues so large that a step of 360 no longer changes them must still end.
    EXPECT_EQ(Math_ColorHslValue(0.f, 1.f, 1e30f), Math_ColorHslValue(0.f, 1.f, std::fmod(1e30f, 360.f)));
    // Infinity has no remainder by 360, and the low value comes back.
    EXPECT_EQ(Math_ColorHslValue(0.25f, 1.f, std::numeric_limits<float>::infinity()), 0.25f);
}

#if Q_CHECKING
TEST(Colour, GreyWithADefinedHueFailsTheAssertion) {
    Vector3 tOut, tHsv = {30, 0, 0.5f};
    EXPECT_NE(StopTextOf([&] { Math_ColorHsvToRgb(&tOut, &tHsv); }).find(AssertionText("vHue == (-1.f)")), std::string::npos);
    EXPECT_NE(StopTextOf([&] { Math_ColorHslToRgb(&tOut, &tHsv); }).find(AssertionText("vHue == (-1.f)")), std::string::npos);
}
#else
TEST(Colour, GreyWithADefinedHueConvertsToGreyInTheGame) {
    // Value and lightness are both 0.5 here, so the same triple gives the same grey through either
    // conversion.
    Vector3 tOut, tHsv = {30, 0, 0.5f};
    Math_ColorHsvToRgb(&tOut, &tHsv);
    ExpectVectorNear(tOut, {0.5f, 0.5f, 0.5f}, 0.f);
    Math_ColorHslToRgb(&tOut, &tHsv);
    ExpectVectorNear(tOut, {0.5f, 0.5f, 0.5f}, 0.f);
}
#endif
