// Blood hit effects: nothing with blood off, one spray and one drop system per human reused by
// later hits, the splash on the surface behind the human only when the 3 m trace meets one, and
// the colour by the human's ground light.
#include <gtest/gtest.h>

#include "game/options/config.h"
#include "gameplay/effects_fixture.h"
#include "gameplay/weapons/effects/blood.h"
#include "world/particle2d.h"

namespace {

constexpr double kMetre = 4096.0;

class BloodTest : public EffectsTest {
protected:
    Human* h = nullptr;
    void SetUp() override {
        EffectsTest::SetUp();
        Blood_LoadResources();
        ASSERT_NE(Config_GetActiveProfile(), nullptr);
        Config_GetActiveProfile()->isBlood = 1;
        h = NewHuman();
        HumanDamage_Init(&h->Damage, nullptr, 100.0f);
    }
    void TearDown() override {
        Config_GetActiveProfile()->isBlood = 1;
        EffectsTest::TearDown();
    }
    // A shot along +x hitting the human at the origin.
    void Hit() {
        const Vector3 tDirection = {2.0f, 0.0f, 0.0f};  // normalised by the call
        const Vector3d tAt = {0.0, 0.0, 1.0 * kMetre};
        Blood_CreateHitEffects(&h->Damage, &tDirection, &tAt, T(h));
    }
    Particle2DDynCubeObjTask* System(QTaskRef* ptRef) {
        return ptRef ? static_cast<Particle2DDynCubeObjTask*>(QReference_GetObject(ptRef)) : nullptr;
    }
};

TEST_F(BloodTest, BloodOffInTheProfileCreatesNothing) {
    NewWall(1.0 * kMetre, 0.5f);
    Config_GetActiveProfile()->isBlood = 0;
    Hit();
    EXPECT_EQ(h->Damage.ptBloodSprayRef, nullptr);
    EXPECT_EQ(h->Damage.ptBloodMistRef, nullptr);
    EXPECT_EQ(CountDynamic(Particle2D_GetTaskType()), 0);
    EXPECT_TRUE(atDecals.empty());
}

TEST_F(BloodTest, TwoHitsReuseTheTwoParticleSystems) {
    Hit();
    Particle2DDynCubeObjTask* ptSpray = System(h->Damage.ptBloodSprayRef);
    Particle2DDynCubeObjTask* ptDrops = System(h->Damage.ptBloodMistRef);
    ASSERT_NE(ptSpray, nullptr);
    ASSERT_NE(ptDrops, nullptr);
    EXPECT_EQ(ptSpray->nCount, 1);
    EXPECT_EQ(ptSpray->nCapacity, 2);
    EXPECT_EQ(ptDrops->nCapacity, 20);  // 28 to 32 drops asked: the system keeps its 20
    EXPECT_EQ(ptDrops->nCount, 20);
    EXPECT_EQ(ptDrops->pfCollision, &Blood_DropLandedHandler);
    Hit();
    EXPECT_EQ(System(h->Damage.ptBloodSprayRef), ptSpray);
    EXPECT_EQ(System(h->Damage.ptBloodMistRef), ptDrops);
    EXPECT_EQ(ptSpray->nCount, 2);
    EXPECT_EQ(CountDynamic(Particle2D_GetTaskType()), 2);
    // A system deleted meanwhile is made again at the next hit.
    QTask_Delete(reinterpret_cast<QTask*>(ptSpray));
    Hit();
    EXPECT_NE(System(h->Damage.ptBloodSprayRef), nullptr);
    EXPECT_EQ(CountDynamic(Particle2D_GetTaskType()), 2);
}

TEST_F(BloodTest, TheSplashOnlyWhenTheTraceBehindMeetsASurface) {
    const struct {
        double vWall;  // metres ahead along the shot; 0: none
        size_t nDecals;
    } atCases[] = {{0.0, 0}, {2.5, 1}, {3.5, 0}};
    for (const auto& c : atCases) {
        ClearWalls();
        atDecals.clear();
        if (c.vWall > 0.0) NewWall(c.vWall * kMetre, 0.5f);
        Hit();
        ASSERT_EQ(atDecals.size(), c.nDecals) << c.vWall;
        if (!c.nDecals) continue;
        EXPECT_TRUE(atDecals[0].zTexture == "hole_blood1.tex" || atDecals[0].zTexture == "hole_blood2.tex");
        EXPECT_GE(atDecals[0].vSize, 614.4f);  // 0.15 to 0.3 m
        EXPECT_LT(atDecals[0].vSize, 1228.8f);
    }
}

TEST_F(BloodTest, ColourByGroundLight) {
    const struct {
        float vLight, vColour;
    } atCases[] = {{0.2f, 25.6f}, {1.0f, 128.0f}, {1.5f, 128.0f}, {0.0f, 0.0f}};
    for (const auto& c : atCases) {
        h->vGroundLight = c.vLight;
        EXPECT_NEAR(Blood_GetColour(T(h)), c.vColour, 1e-4f) << c.vLight;
    }
    // What is not a human bleeds in the middle grey.
    EXPECT_EQ(Blood_GetColour(ptRoot), 127.0f);
    h->vGroundLight = 0.2f;
    Hit();
    EXPECT_NEAR(System(h->Damage.ptBloodMistRef)->vColour.vX, 25.6f, 1e-4f);
}

}  // namespace
