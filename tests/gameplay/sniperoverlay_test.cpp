// The sniper scopes' reticles at 640 x 480: the ring, the posts ending on it, the hairlines and the
// weapon-specific lines, end points and thicknesses as the scope draws them; the range readout
// with and without a hit; and the thin post that vanishes on a very low screen.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gameplay/weapons/fire/sniperoverlay.h"

namespace {

std::vector<SniperOverlayLine> Lines(int32 eKind, int32 W, int32 H) {
    std::vector<SniperOverlayLine> at(SNIPEROVERLAY_MAX_LINES);
    at.resize((size_t)SniperOverlay_GetLines(eKind, W, H, at.data(), (int32)at.size()));
    return at;
}

TEST(SniperOverlayTest, TheReticleLinesEndWhereTheScopeDrawsThemAt640x480) {
    const struct {
        int32 eKind;
        int32 nIndex;  // after the outer ring's 48 segments
        float avLine[4];
        float vThickness;
    } atCases[] = {
        {SNIPEROVERLAY_COMMON, 48, {412.5f, 240, 508.5f, 240}, 7},  // right post
        {SNIPEROVERLAY_COMMON, 49, {227.5f, 240, 131.5f, 240}, 7},  // left post
        {SNIPEROVERLAY_COMMON, 50, {320, 332.5f, 320, 428.5f}, 7},  // lower post
        {SNIPEROVERLAY_COMMON, 51, {320, 296.5f, 320, 332.5f}, 3},  // lower fine post
        {SNIPEROVERLAY_COMMON, 52, {192, 240, 448, 240}, 1},        // horizontal hair
        {SNIPEROVERLAY_COMMON, 53, {320, 240, 320, 264}, 1},        // vertical hair
        {SNIPEROVERLAY_G36, 48, {340, 240, 512, 240}, 1},
        {SNIPEROVERLAY_G36, 49, {300, 240, 128, 240}, 1},
        {SNIPEROVERLAY_AUG, 49, {339.5f, 240, 412.5f, 240}, 1},  // the fine lines inside the posts
        {SNIPEROVERLAY_AUG, 51, {300.5f, 240, 227.5f, 240}, 1},
        {SNIPEROVERLAY_AUG, 53, {320, 259.5f, 320, 332.5f}, 1},
    };
    for (const auto& c : atCases) {
        const std::vector<SniperOverlayLine> at = Lines(c.eKind, 640, 480);
        ASSERT_LT((size_t)c.nIndex, at.size());
        const SniperOverlayLine& l = at[(size_t)c.nIndex];
        const float av[4] = {l.vX0, l.vY0, l.vX1, l.vY1};
        for (int k = 0; k < 4; k++) EXPECT_NEAR(av[k], c.avLine[k], 1e-3) << c.eKind << " line " << c.nIndex;
        EXPECT_NEAR(l.vThickness, c.vThickness, 1e-4);
    }
}

TEST(SniperOverlayTest, TheRingsAreTheirRadiiAroundTheCentre) {
    const struct {
        int32 eKind;
        int32 nFirst, nCount;
        float vRadius, vThickness;
    } atCases[] = {
        {SNIPEROVERLAY_COMMON, 0, 48, 192.0f, 1.44f},
        {SNIPEROVERLAY_G36, 50, 32, 19.2f, 1.92f},
        {SNIPEROVERLAY_AUG, 54, 32, 19.2f, 1.92f},
    };
    for (const auto& c : atCases) {
        const std::vector<SniperOverlayLine> at = Lines(c.eKind, 640, 480);
        ASSERT_GE(at.size(), (size_t)(c.nFirst + c.nCount)) << c.eKind;
        for (int32 i = c.nFirst; i < c.nFirst + c.nCount; i++) {
            const SniperOverlayLine& l = at[(size_t)i];
            EXPECT_NEAR(std::hypot(l.vX0 - 320.0f, l.vY0 - 240.0f), c.vRadius, 1e-3);
            EXPECT_NEAR(l.vThickness, c.vThickness, 1e-4);
        }
        // Closed: the last segment ends where the first begins.
        EXPECT_NEAR(at[(size_t)(c.nFirst + c.nCount - 1)].vX1, at[(size_t)c.nFirst].vX0, 1e-3);
    }
    EXPECT_EQ(Lines(SNIPEROVERLAY_DRAGUNOV, 640, 480).size(), 0u) << "the Dragunov scope has only its sprite";
}

TEST(SniperOverlayTest, TheRangeReadsMetresOrAThousandPlus) {
    char z[64];
    SniperOverlay_FormatRange(z, (int32)sizeof(z), "Range", 4096.0 * 250.4, 1);
    EXPECT_STREQ(z, "Range: 250m");
    SniperOverlay_FormatRange(z, (int32)sizeof(z), "Range", 0.0, 0);
    EXPECT_STREQ(z, "Range: 1000+m");
}

TEST(SniperOverlayTest, ALowScreenHasNoLowerFinePost) {
    EXPECT_EQ(Lines(SNIPEROVERLAY_COMMON, 200, 142)[51].vThickness, 0.0f);
    EXPECT_EQ(Lines(SNIPEROVERLAY_COMMON, 200, 143)[51].vThickness, 1.0f);
}

}  // namespace
