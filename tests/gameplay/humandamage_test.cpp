// Damage by body zone: a shot into each zone books that zone's multiplier, the upper body splits by
// the shot's direction, zones outside 0..16 from a table or a caller are refused, the death test
// kills once at the limit and sets the death signal, explosions kill without it, and death zones
// book their two amounts.
#include <gtest/gtest.h>

#include "gameplay/human_fixture.h"
#include "gameplay/weapons/projectiles/explosionhit.h"
#include "game/gameservices.h"

namespace {

class HumanDamageTest : public HumanTest {
protected:
    HumanZoneConfig atConfig[BODYZONE_COUNT] = {};
    Human* h = nullptr;
    void SetUp() override {
        HumanTest::SetUp();
        // Zone z multiplies by z + 1: the head (16) by 17.
        for (int32 z = 0; z < BODYZONE_COUNT; z++) atConfig[z].vMultiplier = (float)(z + 1);
        h = NewHuman();
        HumanDamage_Init(&h->Damage, atConfig, 1000.0f);
        GiveSkeleton(h, 3);
    }
    // The zone of a shot into bone 1 whose table entry is eTableZone, travelling along (dx, dy)
    // at a human that faces +y.
    int32 Shoot(int32 eTableZone, float dx, float dy) {
        HumanAnim_FindAnimatedInfo(h->tBoneDynCubeObj.ptSkeleton)->anBodyZone[1] = eTableZone;
        TraceResult tHit = {};
        tHit.nBone = 1;
        const Vector3 tDirection{dx, dy, 0};
        return Human_GetHitZone(h, &tHit, &tDirection);
    }
};

TEST_F(HumanDamageTest, AShotIntoEachZoneBooksThatZonesMultiplier) {
    for (int32 z = 0; z < BODYZONE_COUNT; z++) {
        HumanDamage_Reset(&h->Damage);
        // From the side, so that the upper body stays the upper body.
        const int32 eZone = Shoot(z, 1, 0);
        EXPECT_EQ(eZone, z);
        ASSERT_EQ(Human_AddDamage(h, eZone, 0.5f), 1);
        EXPECT_FLOAT_EQ(h->Damage.atZone[z].vDamage, 0.5f * (float)(z + 1)) << z;
        EXPECT_FLOAT_EQ(h->Damage.vTotal, 0.5f * (float)(z + 1)) << z;
        EXPECT_EQ(h->Damage.eLastZone, z);
    }
}

TEST_F(HumanDamageTest, TheUpperBodySplitsIntoChestAndBackByTheShotsDirection) {
    const struct {
        float dx, dy;
        int32 eZone;
    } atCases[] = {{0, -1, BODYZONE_CHEST}, {0, 1, BODYZONE_BACK}, {1, 0, BODYZONE_UPPER_BODY}, {-1, 1, BODYZONE_UPPER_BODY},
                   {0.5f, -1, BODYZONE_CHEST}};
    for (auto& c : atCases) EXPECT_EQ(Shoot(BODYZONE_UPPER_BODY, c.dx, c.dy), c.eZone) << c.dx << "," << c.dy;
    // Other zones keep theirs whatever the direction.
    EXPECT_EQ(Shoot(BODYZONE_LEFT_HAND, 0, -1), BODYZONE_LEFT_HAND);
}

TEST_F(HumanDamageTest, ZonesOutsideTheRecordAreRefused) {
    // A model's table with a zone it cannot have counts as the upper body.
    EXPECT_EQ(Shoot(40, 1, 0), BODYZONE_UPPER_BODY);
    EXPECT_EQ(Shoot(-3, 0, -1), BODYZONE_CHEST);
    ErrorCapture tCapture;
    for (int32 eZone : {-1, 17, 1 << 30}) EXPECT_EQ(Human_AddDamage(h, eZone, 5.0f), 0) << eZone;
    EXPECT_EQ(h->Damage.vTotal, 0.0f);
    EXPECT_EQ(h->Damage.eLastZone, -1);
    EXPECT_EQ(HumanDamage_GetZoneConfig(&h->Damage, 17), nullptr);
    EXPECT_EQ(HumanDamage_GetZoneConfig(&h->Damage, 16), &atConfig[16]);
}

TEST_F(HumanDamageTest, TheDeathTestKillsOnceAtTheLimit) {
    atConfig[BODYZONE_HEAD].vMultiplier = 100.0f;
    atConfig[BODYZONE_RIGHT_FOOT].vMultiplier = 1.0f;
    HumanDamage_Init(&h->Damage, atConfig, 1.0f);
    Human_AddDamage(h, BODYZONE_RIGHT_FOOT, 0.02f);
    Human_CheckDeath(h);
    EXPECT_EQ(h->isDead, 0);
    EXPECT_EQ(h->State.bStateSignal & HUMAN_SIGNAL_DEATH, 0);
    Human_AddDamage(h, BODYZONE_HEAD, 0.02f);  // 2.0 more
    Human_CheckDeath(h);
    EXPECT_EQ(h->isDead, 1);
    EXPECT_EQ(h->State.bStateSignal & HUMAN_SIGNAL_DEATH, HUMAN_SIGNAL_DEATH);
    // Damage after death is booked but changes nothing.
    h->State.bStateSignal = 0;
    Human_AddDamage(h, BODYZONE_HEAD, 1.0f);
    Human_CheckDeath(h);
    EXPECT_EQ(h->State.bStateSignal, 0);
    EXPECT_GT(h->Damage.vTotal, 100.0f);
    // A total exactly at the limit kills.
    Human* ptOther = NewHuman();
    HumanDamage_Init(&ptOther->Damage, atConfig, 1.0f);
    Human_AddDamage(ptOther, BODYZONE_RIGHT_FOOT, 1.0f);
    Human_CheckDeath(ptOther);
    EXPECT_EQ(ptOther->isDead, 1);
}

TEST_F(HumanDamageTest, AnExplosionBooksTheChestAndKillsWithoutTheDeathSignal) {
    HumanDamage_Init(&h->Damage, atConfig, 100.0f);
    Vector3d tCentre = *Human_GetPosition(h);
    ExplosionHitRecord tHit = {};
    tHit.ptPosition = &tCentre;
    tHit.vDamage = 2.0f;
    tHit.vRadius = 4096.0f;
    tHit.vFalloff = 4096.0f;
    tHit.eSourceTeam = -1;
    const uint16 eExplosion = ObjectEvents_GetEvent(OBJECTEVENT_EXPLOSION_HIT);
    QTask_TriggerQTaskEvent(T(h), eExplosion, &tHit);
    EXPECT_FLOAT_EQ(h->Damage.atZone[BODYZONE_CHEST].vDamage, 2.0f * 14.0f);
    EXPECT_EQ(h->Damage.eLastZone, BODYZONE_CHEST);
    EXPECT_EQ(h->isDead, 0);
    tHit.vDamage = 10.0f;
    QTask_TriggerQTaskEvent(T(h), eExplosion, &tHit);
    EXPECT_EQ(h->isDead, 1);
    EXPECT_EQ(h->State.bStateSignal & HUMAN_SIGNAL_DEATH, 0);
    // A human out of the world is not hurt.
    Human* ptAway = NewHuman();
    ptAway->isInWorld = 0;
    QTask_TriggerQTaskEvent(T(ptAway), eExplosion, &tHit);
    EXPECT_EQ(ptAway->Damage.vTotal, 0.0f);
}

TEST_F(HumanDamageTest, ADeathZoneBooksNothingBelowItsThresholdAndKillsAtIt) {
    HumanDamage_Init(&h->Damage, atConfig, 1.0f);
    Human_TakeDeathZoneDamage(h, 49.0f);
    EXPECT_EQ(h->Damage.vTotal, 0.0f);
    EXPECT_EQ(h->Damage.eLastZone, BODYZONE_CHEST);
    EXPECT_EQ(h->isDead, 0);
    Human_TakeDeathZoneDamage(h, 50.0f);
    EXPECT_EQ(h->Damage.atZone[BODYZONE_CHEST].vDamage, 10000.0f);  // no multiplier
    EXPECT_EQ(h->isDead, 1);
    EXPECT_EQ(h->State.bStateSignal & HUMAN_SIGNAL_DEATH, HUMAN_SIGNAL_DEATH);
}

}  // namespace
