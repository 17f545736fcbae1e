// The medipack fire type used by a real human: a heal factor of 0.25 on damage 0.6 of 1 leaves
// 0.35, three rounds leave 0; an unhurt human uses no round and feels no kick; the rate gives the
// delay to the next round (1 a minute: 1800 ticks, 60: 30, 7: 257, none: as 1).
#include <gtest/gtest.h>

#include "gameplay/humans/human.h"
#include "gameplay/weapons/fire/medipack.h"
#include "gameplay/weapons_fixture.h"

namespace {

class MedipackTest : public WithRealHuman<WeaponsTest> {
protected:
    void RegisterAfterWeapons() override {
        WithRealHuman<WeaponsTest>::RegisterAfterWeapons();
        Medipack_RegisterTaskType();
    }
    void UnregisterAfterWeapons() override {
        Medipack_UnregisterTaskType();
        WithRealHuman<WeaponsTest>::UnregisterAfterWeapons();
    }
    // One use of the medipack by the owner; the answer record.
    WeaponFireRecord Use(Medipack* m) {
        WeaponFireRecord r{};
        r.ptHandler = ptHandler;
        r.ptOwner = ptHuman;
        r.ptParameters = &m->tQTask;
        r.vKickFactor = 1.0f;
        EXPECT_EQ(FireType_Send(Medipack_GetTaskType(), Weapon_GetFireEvent(), &r), 1);
        return r;
    }
    Medipack* New() {
        return reinterpret_cast<Medipack*>(QTask_New(ptRoot, Medipack_GetTaskType(), nullptr, __FILE__, __LINE__));
    }
};

TEST_F(MedipackTest, EachRoundHealsAShareOfTheLargestDamage) {
    Medipack* m = New();
    m->vHealFactor = 0.25f;
    HumanDamage* d = &Human_From(ptHuman)->Damage;
    d->vLimit = 1.0f;
    d->vTotal = 0.6f;
    WeaponFireRecord r = Use(m);
    EXPECT_NEAR(d->vTotal, 0.35f, 1e-6);
    EXPECT_EQ(r.nRoundsFired, 1);
    EXPECT_EQ(r.vKickC, 0.1f);
    EXPECT_EQ(r.vKickAlpha, 0.01f);
    Use(m);
    Use(m);
    EXPECT_EQ(d->vTotal, 0.0f);
    r = Use(m);
    EXPECT_EQ(r.nRoundsFired, 0);
    EXPECT_EQ(r.vKickC, 0.0f);
    EXPECT_EQ(r.vKickAlpha, 0.0f);
}

TEST_F(MedipackTest, RateGivesTheDelayToTheNextRound) {
    Medipack* m = New();
    struct Case {
        int32 nRate, nTicks;
    } at[] = {{1, 1800}, {60, 30}, {7, 257}, {0, 1800}, {-3, 1800}};
    for (const Case& c : at) {
        m->nRoundsPerMinute = c.nRate;
        EXPECT_EQ(Medipack_GetRoundDelay(m), c.nTicks) << c.nRate;
        EXPECT_EQ(Use(m).nFireDelay, c.nTicks) << c.nRate;
    }
}

}  // namespace
