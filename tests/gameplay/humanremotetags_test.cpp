// The rule of the name tag and the radio label over another player's body: who gets a tag, at
// which projected points it may stand (behind the camera, beyond 150 m unless zoomed, off the
// screen), and where the radio label goes with which alpha.
#include <gtest/gtest.h>

#include <string>

#include "gameplay/humans/remote/humanremotetags.h"

namespace {

// The first case is the only tagged one. The next three each flip one input of it, so a rule that
// ignored that input would fail here.
TEST(HumanRemoteTags, OnlyTeamMatesInTheGameThatAreNotWatchedAreTagged) {
    struct Case {
        int isInGame, isMate, isSpectated, isTagged;
    };
    for (const Case& c : {Case{1, 1, 0, 1}, Case{1, 0, 0, 0}, Case{1, 1, 1, 0}, Case{0, 1, 0, 0}, Case{0, 0, 1, 0}})
        EXPECT_EQ(HumanRemote_IsTagged(c.isInGame, c.isMate, c.isSpectated), c.isTagged)
            << c.isInGame << c.isMate << c.isSpectated;
}

// Zoom lifts only the distance limit: 200 m passes when zoomed, while y = 1.2 stays hidden even
// then.
TEST(HumanRemoteTags, ATagStandsOnlyInFrontWithinRangeOrZoomedAndOnTheScreen) {
    struct Case {
        const char* zWhat;
        RemoteTagPoint tPoint;
        int isZoomed, isShown;
    };
    // World units per metre, so ten metres are 40960 units, the depth most cases use.
    const double m = 4096.0;
    // Each point holds screen x and y, the signed depth ahead of the camera and the distance. The
    // limits differ at their ends: exactly 150 m is already out, but 0.0 and 1.0 are still on the
    // screen. The case at the camera's plane has a distance of 1.0, so only its zero depth can
    // reject it.
    const Case atCases[] = {
        {"ten metres ahead", {0.5f, 0.4f, 40960.0f, 10.0 * m}, 0, 1},
        {"behind the camera", {0.5f, 0.4f, -40960.0f, 10.0 * m}, 0, 0},
        {"at the camera's plane", {0.5f, 0.4f, 0.0f, 1.0}, 0, 0},
        {"149 m ahead", {0.5f, 0.5f, 149.0f * 4096.0f, 149.0 * m}, 0, 1},
        {"150 m ahead", {0.5f, 0.5f, 150.0f * 4096.0f, 150.0 * m}, 0, 0},
        {"200 m ahead, zoomed", {0.5f, 0.5f, 200.0f * 4096.0f, 200.0 * m}, 1, 1},
        {"right of the screen", {1.01f, 0.5f, 40960.0f, 10.0 * m}, 0, 0},
        {"above the screen", {0.5f, -0.01f, 40960.0f, 10.0 * m}, 0, 0},
        {"off the screen, zoomed", {0.5f, 1.2f, 40960.0f, 10.0 * m}, 1, 0},
        {"on the screen's corner", {1.0f, 0.0f, 40960.0f, 10.0 * m}, 0, 1},
    };
    for (const Case& c : atCases) EXPECT_EQ(HumanRemote_IsTagPoint(&c.tPoint, c.isZoomed), c.isShown) << c.zWhat;
}

TEST(HumanRemoteTags, TheRadioLabelGoesOverTheHeadOrToTheEdgeWithTheName) {
    struct Case {
        const char* zWhat;
        RemoteTagPoint tHead;
        const char* zText;
        float x, y;
    };
    // A head well inside the screen gets the label 0.05 above it, 0.5 becoming 0.45, without the
    // name. Heads at 0.04 and 0.96 are on the screen but too near its border, so the label moves
    // to the bottom centre and names the speaker; behind the camera it goes to the top centre.
    const Case atCases[] = {
        {"head on the screen", {0.4f, 0.5f, 40960.0f, 40960.0}, "RADIO", 0.4f, 0.45f},
        {"head near the left edge", {0.04f, 0.5f, 40960.0f, 40960.0}, "RADIO:Gus", 0.5f, 0.9f},
        {"head near the bottom", {0.5f, 0.96f, 40960.0f, 40960.0}, "RADIO:Gus", 0.5f, 0.9f},
        {"behind the camera", {0.5f, 0.5f, -40960.0f, 40960.0}, "RADIO:Gus", 0.5f, 0.1f},
    };
    for (const Case& c : atCases) {
        // A fresh label for each case, so no text or position carries over from the one before.
        RemoteRadioLabel t{};
        ASSERT_TRUE(HumanRemote_GetRadioLabel(1, 16, &c.tHead, "Gus", &t)) << c.zWhat;
        // Compared as a string, since two char pointers would be compared by address.
        EXPECT_EQ(std::string(t.zText), c.zText) << c.zWhat;
        EXPECT_FLOAT_EQ(t.x, c.x) << c.zWhat;
        EXPECT_FLOAT_EQ(t.y, c.y) << c.zWhat;
    }
}

// With 32 ticks, one fade lasts 32 / 8 = 4 ticks: dark at 32, half at 31, full at 30 and dark
// again at 28.
TEST(HumanRemoteTags, TheRadioLabelFadesInAndOutOverItsCountdown) {
    const RemoteTagPoint tHead = {0.5f, 0.5f, 40960.0f, 40960.0};
    RemoteRadioLabel t{};
    EXPECT_FALSE(HumanRemote_GetRadioLabel(0, 100, &tHead, "Gus", &t)) << "the countdown has run out";
    struct Case {
        int32 nTicks;
        float vAlpha;
    };
    // Eight fades over the run: full a sixteenth of it after each dark point.
    for (const Case& c : {Case{32, 0.0f}, Case{31, 0.5f}, Case{30, 1.0f}, Case{28, 0.0f}, Case{2, 1.0f}}) {
        ASSERT_TRUE(HumanRemote_GetRadioLabel(c.nTicks, 32, &tHead, "Gus", &t));
        EXPECT_NEAR(t.vAlpha, c.vAlpha, 1e-5) << c.nTicks;
    }
}

}  // namespace
