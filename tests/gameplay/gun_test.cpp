// The gun and the knife as fire types: fire delays from the rate, shotgun pellets counted as rounds
// and spread in the generator's order, the kick's floor on the first shot, a refused rate, and the
// knife's fan of traces.
#include <cmath>
#include <vector>

#include "app/random.h"
#include "game/data/weapontype.h"
#include "weapons_fixture.h"

namespace {

using GunTest = WeaponsTest;

TEST_F(GunTest, FireDelayFollowsTheRate) {
    struct Case {
        int32 nRate, nTicks;
    };
    const Case at[] = {{600, 3}, {1, 1800}, {900, 2}, {60, 30}, {0, 1800}, {-5, 1800}};
    for (const Case& t : at) EXPECT_EQ(Gun_FireDelay(t.nRate), t.nTicks) << t.nRate;
}

TEST_F(GunTest, RateOfZeroIsRefusedAtLoad) {
    Gun* ptGun = reinterpret_cast<Gun*>(QTask_New(ptRoot, Gun_GetTaskType(), nullptr, __FILE__, __LINE__));
    ptGun->nRoundsPerMinute = 0;
    QTask_TriggerQTaskEvent(&ptGun->tQTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
    EXPECT_EQ(ptGun->nRoundsPerMinute, 1);
    ptGun->nRoundsPerMinute = 450;
    QTask_TriggerQTaskEvent(&ptGun->tQTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
    EXPECT_EQ(ptGun->nRoundsPerMinute, 450);
}

TEST_F(GunTest, ShotgunFiresTheLoadedPelletsSpreadInTheGeneratorsOrder) {
    WeaponItem* ptShotgun = Arm("WEAPON_ID_SHOTGUN");
    ptShotgun->anLoaded[0] = 3;
    Weapon_SeedRandom(77);
    Weapon_RequestFire(0, ptHandler);
    ASSERT_EQ(tOwner.atShots.size(), 3u);  // 8 pellets a round, 3 loaded
    EXPECT_EQ(ptShotgun->anLoaded[0], 0);
    EXPECT_EQ(ptHandler->atTrigger[0].nRoundsInPull, 3);
    // The same draws again: per pellet the angle, then the radius, in the aim frame (identity).
    RandomState tState;
    Random_Seed(&tState, 77);
    const float vTan = tanf(5.0f * 3.14159265358979f / 180.0f);
    for (const WeaponOwnerFake::Shot& t : tOwner.atShots) {
        float u1 = Random_GetFloat(&tState), u2 = Random_GetFloat(&tState);
        float vPhi = 2.0f * 3.14159265358979f * u1, r = vTan * u2;
        float ax = r * sinf(vPhi), az = r * cosf(vPhi), n = sqrtf(ax * ax + 1.0f + az * az);
        Vector3 tDir;
        Matrix3_GetColumnY(&tDir, &t.tAim);
        EXPECT_NEAR(tDir.vX, ax / n, 1e-5f);
        EXPECT_NEAR(tDir.vY, 1.0f / n, 1e-5f);
        EXPECT_NEAR(tDir.vZ, az / n, 1e-5f);
        EXPECT_NEAR(t.avOrigin[0], 4096.0 * 12.5, 41.0);  // hundredths of a metre on the way
    }
}

TEST_F(GunTest, FirstShotOfAPullKicksWithTheFloorOnly) {
    Arm("WEAPON_ID_PISTOL");
    Weapon_SeedRandom(5);
    Weapon_RequestFire(0, ptHandler);
    RandomState tState;
    Random_Seed(&tState, 5);
    float u1 = Random_GetFloat(&tState), u2 = Random_GetFloat(&tState);
    float vAlpha, vGamma, vC, vFactor;
    Weapon_GetKick(ptHandler, &vAlpha, &vGamma, &vC, &vFactor);
    // Alpha limits -1..2, gamma -0.5..0.5, floor 0.25: no rounds fired yet in this pull.
    EXPECT_FLOAT_EQ(vAlpha, (u1 * 3.0f - 1.0f) * 0.25f);
    EXPECT_FLOAT_EQ(vGamma, (u2 * 1.0f - 0.5f) * 0.25f);
    EXPECT_FLOAT_EQ(vC, 0.2f);
    EXPECT_FLOAT_EQ(vFactor, 0.2f);
    EXPECT_EQ(Weapon_GetKickPending(ptHandler), vAlpha != 0.0f || vGamma != 0.0f);
}

TEST_F(GunTest, KnifeWithoutTracesStillAnswersItsDelay) {
    WeaponItem* ptKnifeItem = Arm("WEAPON_ID_KNIFE");
    ASSERT_NE(ptKnifeItem, nullptr);
    Weapon_RequestFire(0, ptHandler);
    EXPECT_EQ(Weapon_GetStatus(ptHandler), WEAPONSTATUS_FIRED);
    EXPECT_EQ(ptHandler->nFireDelay, 15);  // 0.5 s
    float vAlpha, vGamma, vC;
    Weapon_GetKick(ptHandler, &vAlpha, &vGamma, &vC, nullptr);
    EXPECT_FLOAT_EQ(vAlpha, 0.01f);
    EXPECT_FLOAT_EQ(vC, 0.1f);
    EXPECT_EQ(ptKnifeItem->anLoaded[0], 1);  // a knife uses nothing
}

TEST_F(GunTest, KnifeFanTriesItsAnglesInOrder) {
    Knife* ptKnife = reinterpret_cast<Knife*>(QTask_New(ptRoot, Knife_GetTaskType(), nullptr, __FILE__, __LINE__));
    float av[KNIFE_MAX_TRACES];
    ASSERT_EQ(Knife_GetTraceAngles(ptKnife, av, KNIFE_MAX_TRACES), 3);  // the defaults: 3 over 30 degrees
    const float vDegree = 3.14159265358979f / 180.0f;
    EXPECT_FLOAT_EQ(av[0], -15.0f * vDegree);
    EXPECT_FLOAT_EQ(av[1], -5.0f * vDegree);
    EXPECT_FLOAT_EQ(av[2], 5.0f * vDegree);
    ptKnife->nTraces = 0;
    EXPECT_EQ(Knife_GetTraceAngles(ptKnife, av, KNIFE_MAX_TRACES), 0);
    EXPECT_STREQ(ptKnife->azFireAnim1st[2], "fire_knife2_1st");
}

}  // namespace
