// Light sources: the light stack with its per-kind limit and its per-frame unwind, contributions of
// point and spot lights, and the dynamic pool without a display.
#include "render/lightsource.h"

#include <gtest/gtest.h>

#include <cmath>

#include "render_fixture.h"

namespace {

const Vector3 kWhite = {1, 1, 1};

TEST(Lightsource, EleventhPointLightIsNotPushedAndSpotsCountApart) {
    Lightsource_BeginFrame();
    Vector3d p = {0, 0, 0};
    for (int i = 0; i < 10; i++) Lightsource_PushPoint(&p, 100, &kWhite);
    Vector3 d = {0, 0, 1};
    Lightsource_PushSpot(&p, 100, 1.0f, &kWhite, &d);
    EXPECT_EQ(Lightsource_GetActiveCount(), 11);
    Lightsource_PushPoint(&p, 100, &kWhite);
    EXPECT_EQ(Lightsource_GetActiveCount(), 11);
    // Pops: the refused eleventh point (nothing), the spot, then a point.
    Lightsource_Pop();
    EXPECT_EQ(Lightsource_GetActiveCount(), 11);
    Lightsource_Pop();
    EXPECT_EQ(Lightsource_GetActiveCount(), 10);
    Lightsource_Pop();
    EXPECT_EQ(Lightsource_GetActiveCount(), 9);
    int32 n;
    const uint32* an = Lightsource_Snapshot(&n);
    ASSERT_EQ(n, 9);
    EXPECT_EQ(an[0], 0x10000u);
    EXPECT_EQ(an[8], 0x10008u);
}

// Lights pushed and never popped in one frame do not lock the next frame out.
TEST(Lightsource, FrameStartUnwindsTheStack) {
    Vector3d p = {0, 0, 0};
    Vector3 d = {0, 0, 1};
    for (int nFrame = 0; nFrame < 3; nFrame++) {
        Lightsource_BeginFrame();
        for (int i = 0; i < 10; i++) Lightsource_PushPoint(&p, 100, &kWhite);
        for (int i = 0; i < 10; i++) Lightsource_PushSpot(&p, 100, 1.0f, &kWhite, &d);
        EXPECT_EQ(Lightsource_GetActiveCount(), 20) << "frame " << nFrame;
    }
}

TEST(Lightsource, CollectRangesAndConeEdge) {
    Lightsource_BeginFrame();
    Vector3d l = {100, 0, 0};
    Lightsource_PushPoint(&l, 50, &kWhite);  // id 0x10000
    Vector3 down = {0, 0, 1};
    Vector3d s = {0, 0, 100};
    Lightsource_PushSpot(&s, 1000, 2.0f * std::acos(0.5f), &kWhite, &down);  // cos half = 0.5
    struct Case {
        Vector3d tPoint;
        uint32 nId;
        int32 nCount;
    } at[] = {
        {{100, 0, 0}, 0x10000, 0},  // at the light itself
        {{50, 0, 0}, 0x10000, 0},   // exactly at the range
        {{75, 0, 0}, 0x10000, 1},
        {{0, 0, 0}, 0x20000, 1},    // straight below the spot
        {{100.0 * std::sqrt(3.0) + 0.01, 0, 0}, 0x20000, 0},  // on the cone edge (c = 0.5 within rounding)
    };
    for (const Case& c : at) {
        int32 n;
        const LightContribution* e = Lightsource_Collect(&n, &c.tPoint, &c.nId, 1);
        EXPECT_EQ(n, c.nCount) << c.tPoint.vX;
        if (n && c.nId == 0x10000) {
            EXPECT_NEAR(e[0].tDirection.vX, 0.5f, 1e-5f);  // unit direction times 1 - 25/50
        }
    }
}

TEST(Lightsource, DynamicLightsNeedADisplay) {
    Vector3 d = {0, 0, 1};
    EXPECT_EQ(Lightsource_AddDynamic(&d, &kWhite, &kWhite, 0, 0), nullptr);
    Lightsource_RemoveDynamic(nullptr);
}

// A dedicated server opens its display on the null device; to the lights that is no display.
class LightsourceOnADisplay : public RenderTest {};

TEST_F(LightsourceOnADisplay, ADedicatedServerHasNoDynamicLights) {
    Open();
    SetMode(640, 480);
    Lightsource_Register();
    Vector3 d = {0, 0, 1};
    AppContext_SetDedicatedServer(1);
    EXPECT_EQ(Lightsource_AddDynamic(&d, &kWhite, &kWhite, 0, 0), nullptr);
    AppContext_SetDedicatedServer(0);
    Lightsource* ptLight = Lightsource_AddDynamic(&d, &kWhite, &kWhite, 0, 0);
    EXPECT_NE(ptLight, nullptr);
    Lightsource_RemoveDynamic(ptLight);
    Lightsource_Unregister();
}

}  // namespace
