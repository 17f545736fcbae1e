// Directional lights: keyframe directions from their angles, the turn along the great circle
// between two keyframes, a sun and a moon that stay opposite through a day, a light without
// keyframes, and a missing sprite texture.
#include "environment/dirlight.h"

#include <cmath>

#include "environment/sky.h"
#include "render/qvertex.h"
#include "sky_fixture.h"
#include "world/viewport.h"
#include "world/worldslots.h"

namespace {

constexpr float kPi = 3.14159265358979f;

class DirlightTest : public SkyTest {
protected:
    void SetUp() override {
        SkyTest::SetUp();
        Use(Dirlight_RegisterTaskType, Dirlight_UnregisterTaskType);
    }
    DirlightKeyframe* Key(Dirlight* p, float vTime, float vBeta, float vGamma, float vRed) {
        auto* k = New<DirlightKeyframe>(DirlightKeyframe_GetType(), &p->tObj.tQObj.tQTask);
        k->vTime = vTime, k->vBeta = vBeta, k->vGamma = vGamma;
        k->avFront[0] = vRed;
        Update(k);
        return k;
    }
    static void At(float t) {
        CameraChoice c{};
        c.vTimeOfDay = t;
        Dirlight_PreDraw(&c);
    }
};

float Dot(const Vector3& a, const Vector3& b) { return a.vX * b.vX + a.vY * b.vY + a.vZ * b.vZ; }

TEST_F(DirlightTest, WithoutKeyframesTheLightComesFromAboveInBlack) {
    auto* p = New<Dirlight>(Dirlight_GetType());
    Update(p);
    At(12.0f);
    EXPECT_EQ(p->tDirection.vZ, 1.0f);
    EXPECT_EQ(p->tFront.vX, 0.0f);
    EXPECT_EQ(p->tBack.vX, 0.0f);
    EXPECT_EQ(Dirlight_GetCount(), 1);
    EXPECT_EQ(Dirlight_GetLight(0), p);
    EXPECT_EQ(Dirlight_GetLight(1), nullptr);
    // "sun.tex" is not there: the light works without a sprite and stays out of the drawn list.
    EXPECT_EQ(p->isLoaded, 0);
    EXPECT_EQ(ptWorld->ptAlwaysDrawnObjects, nullptr);
}

TEST_F(DirlightTest, KeyframeDirectionsTurnAtConstantAngularSpeed) {
    auto* p = New<Dirlight>(Dirlight_GetType());
    DirlightKeyframe* a = Key(p, 6.0f, 0.0f, 0.0f, 0.0f);
    DirlightKeyframe* b = Key(p, 12.0f, kPi / 2, 0.0f, 1.0f);  // a quarter turn of pitch
    EXPECT_NEAR(a->tDirection.vX, 1.0f, 1e-6);
    EXPECT_NEAR(std::fabs(b->tDirection.vZ), 1.0f, 1e-5);
    float vTotal = std::acos(Dot(a->tDirection, b->tDirection));
    for (float f : {0.0f, 0.25f, 0.5f, 0.9f, 1.0f}) {
        At(6.0f + 6.0f * f);
        EXPECT_NEAR(Dot(p->tDirection, p->tDirection), 1.0f, 1e-5) << f;
        EXPECT_NEAR(std::acos(std::fmin(1.0f, Dot(p->tDirection, a->tDirection))), vTotal * f, 2e-3) << f;
        EXPECT_NEAR(p->tFront.vX, f, 1e-5) << f;
    }
    At(2.0f);  // before the first: the first, not extrapolated
    EXPECT_NEAR(p->tDirection.vX, 1.0f, 1e-6);
    At(20.0f);
    EXPECT_NEAR(Dot(p->tDirection, b->tDirection), 1.0f, 1e-6);
}

TEST_F(DirlightTest, OppositeKeyframesStillGiveAUnitDirection) {
    Vector3 a = {1, 0, 0}, b = {-1, 0, 0}, r;
    Dirlight_Slerp(&r, &a, &b, 0.5f);
    EXPECT_NEAR(Dot(r, r), 1.0f, 1e-5);
    EXPECT_NEAR(Dot(r, a), 0.0f, 1e-5);
    Vector3 u = {0, 0, 1}, d = {0, 0, -1};
    Dirlight_Slerp(&r, &u, &d, 0.25f);
    EXPECT_NEAR(Dot(r, r), 1.0f, 1e-5);
    EXPECT_NEAR(Dot(r, u), std::cos(kPi / 4), 1e-5);
}

TEST_F(DirlightTest, SunAndMoonStayOppositeThroughTheDay) {
    auto* ptSun = New<Dirlight>(Dirlight_GetType());
    auto* ptMoon = New<Dirlight>(Dirlight_GetType());
    // The sun rises in the east at 6, stands high at 12 and sets in the west at 18; the moon's
    // keyframes point the other way at the same times.
    const float at[][3] = {{6.0f, 0.0f, 0.0f}, {12.0f, 1.2f, 0.3f}, {18.0f, 0.0f, kPi}};
    for (const auto& k : at) {
        Key(ptSun, k[0], k[1], k[2], 1.0f);
        Key(ptMoon, k[0], -k[1], k[2] + kPi, 0.2f);
    }
    for (float t : {0.0f, 6.0f, 7.5f, 9.0f, 12.0f, 15.0f, 17.9f, 23.0f}) {
        At(t);
        EXPECT_NEAR(Dot(ptSun->tDirection, ptMoon->tDirection), -1.0f, 1e-4) << t;
    }
    // The domes turn to the last light handed to the renderer; deleting a light clears that.
    QTask_Delete(&ptMoon->tObj.tQObj.tQTask);
    EXPECT_EQ(Dirlight_GetCount(), 1);
    EXPECT_EQ(Dirlight_GetLight(0), ptSun);
}

TEST_F(DirlightTest, SunSpriteSitsWhereItsDirectionMeetsTheSky) {
    auto* p = New<Dirlight>(Dirlight_GetType());
    DirlightKeyframe* k = Key(p, 0.0f, 0.3f, 0.0f, 0.5f);  // raised 0.3 rad over +x, the view axis
    At(0.0f);
    SetCamera(1.0e6, 2.0e6, 4096.0, 1.0f);  // looking along +x, 320 pixels per unit of tangent
    QVertex at[4];
    ASSERT_TRUE(Dirlight_BuildSprite(p, TransContext_GetActive(), at));
    float vUp = p->tDirection.vZ / p->tDirection.vX;
    EXPECT_NEAR((at[0].x + at[3].x) * 0.5f, 320.0f, 0.05f);
    EXPECT_NEAR((at[0].y + at[3].y) * 0.5f, 240.0f - 320.0f * vUp, 0.05f);
    EXPECT_FLOAT_EQ(at[3].x - at[0].x, 32.0f);  // "Sun/Moon Size" pixels
    EXPECT_EQ(at[0].r, 1.0f);                   // white unless coloured
    p->isColoured = 1;
    ASSERT_TRUE(Dirlight_BuildSprite(p, TransContext_GetActive(), at));
    EXPECT_FLOAT_EQ(at[0].r, 0.5f);
    // A light behind the camera draws nothing.
    QTask_Delete(&k->tQTask);
    Key(p, 0.0f, 0.3f, kPi, 0.5f);
    At(0.0f);
    EXPECT_FALSE(Dirlight_BuildSprite(p, TransContext_GetActive(), at));
}

// The world's users (the brightness at a hit) see the level's sun through the world's slot: its
// colour and direction as the time of day last set them; a level without a light has none.
TEST_F(DirlightTest, TheWorldsDirectionalLightIsTheSun) {
    float av[3] = {-1, -1, -1};
    Vector3 tDirection{};
    EXPECT_FALSE(World_GetSlots()->pfGetDirectionalLight(av, &tDirection));
    auto* ptSun = New<Dirlight>(Dirlight_GetType());
    auto* ptMoon = New<Dirlight>(Dirlight_GetType());
    Key(ptSun, 6.0f, 0.0f, 0.0f, 0.2f);
    Key(ptSun, 12.0f, 1.2f, 0.3f, 1.0f);
    Key(ptMoon, 6.0f, 0.0f, kPi, 0.1f);
    At(9.0f);
    ASSERT_TRUE(World_GetSlots()->pfGetDirectionalLight(av, &tDirection));
    EXPECT_NEAR(av[0], 0.6f, 1e-5);  // half way between the sun's two reds
    EXPECT_EQ(av[1], 1.0f);  // green and blue stay at the keyframes' default
    EXPECT_EQ(tDirection.vX, ptSun->tDirection.vX);
    EXPECT_EQ(tDirection.vZ, ptSun->tDirection.vZ);
    EXPECT_GT(tDirection.vZ, 0.0f);  // risen
    EXPECT_NEAR(Dot(tDirection, tDirection), 1.0f, 1e-5);
    At(12.0f);
    World_GetSlots()->pfGetDirectionalLight(av, &tDirection);
    EXPECT_NEAR(av[0], 1.0f, 1e-6);
}

}  // namespace
