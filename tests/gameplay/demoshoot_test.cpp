// The demo mission played from a recorded input: the player, come up from the lake to the valley's
// floor south of the house, takes his pistol, turns to the guard east of the house's door and
// fires at him until he dies. The guard's body falls into a death state and
// his rifle lies on the ground as a gun pickup. The record is written beforehand from the level's
// places and played through the player's input companion ("Playback:"), on a clock of the test's
// own, so the run is the same every time. The guards get no brains from the level: the test sends
// each of them the idle record a brain with nothing to do sends, once a tick.
#include "gameplay/demoflow_fixture.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "game/data/weapontype.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/humanmove.h"
#include "gameplay/humans/player/humaninputrecord.h"
#include "gameplay/humans/player/humanplayer.h"
#include "gameplay/humans/player/humanplayerinput.h"
#include "gameplay/humans/soldier/humansoldier.h"
#include "gameplay/humans/soldier/humansoldierstates.h"
#include "gameplay/humans/view/humanview.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "gameplay/weapons/handler/weaponinventory.h"
#include "gameplay/weapons/pickups/gunpickup.h"

namespace {

// The guard east of the door: the crates stand between the player and the other.
const int32 DEMOSHOOT_GUARD = 151;
const int DEMOSHOOT_TURN_TICKS = 30, DEMOSHOOT_FIRE_FROM = 45, DEMOSHOOT_TICKS = 420;
// The guard is aimed at his chest, 1.2 m over his feet; each single shot kicks the player's view up
// by 1 degree, which the record takes back before the next.
const double DEMOSHOOT_CHEST = 1.2 * 4096.0;
// Where the player shoots from (metres).
const double DEMOSHOOT_FROM[2] = {0.0, 18.0};
const float DEMOSHOOT_KICK = 0.017453292f;

// The look input of one tick (alone between ticks without look) that turns the view by vAngle
// radians: the view averages two ticks' input and turns by pi x input, slowed below 0.06.
float LookFor(float vAngle) {
    const float a = std::fabs(vAngle);
    const float vHalf = a / 2.0f >= 0.06f * (float)M_PI ? a / (float)M_PI : a / ((float)M_PI + 8.333333f * a);
    return std::copysign(2.0f * vHalf, vAngle);
}

// The record the test plays: nothing for a few ticks, the sidearm's category key, a turn of the
// body to the guard spread over DEMOSHOOT_TURN_TICKS, the look down to his chest, then the trigger
// pressed every eighth tick, each shot's mean kick taken back by a look down three ticks later.
std::vector<float> ShootRecord(float vTurn, float vLook, float vKick) {
    std::vector<float> av((size_t)DEMOSHOOT_TICKS * HUMANINPUT_CHANNELS, 0.0f);
    for (int t = 0; t < DEMOSHOOT_TICKS; t++) {
        float* c = &av[(size_t)t * HUMANINPUT_CHANNELS];
        c[HUMANINPUT_WEAPON_SELECT] = HUMANINPUT_NO_WEAPON;
        if (t == 5) c[HUMANINPUT_WEAPON_CATEGORY_1 + 1] = 1.0f;
        if (t >= 10 && t < 10 + DEMOSHOOT_TURN_TICKS) c[HUMANINPUT_TURN] = vTurn;
        if (t == 12) c[HUMANINPUT_LOOK] = LookFor(vLook);
        if (t >= DEMOSHOOT_FIRE_FROM && t % 8 < 2) c[HUMANINPUT_FIRE] = 1.0f;
        if (t > DEMOSHOOT_FIRE_FROM && t % 8 == 4) c[HUMANINPUT_LOOK] = LookFor(-vKick);
    }
    return av;
}

void WriteRecord(const char* zFile, const std::vector<float>& av) {
    FILE* f = fopen(zFile, "wb");
    ASSERT_NE(f, nullptr);
    uint8 aBytes[HUMANINPUT_FILE_RECORD_SIZE];
    for (size_t i = 0; i < av.size(); i += HUMANINPUT_CHANNELS) {
        HumanInputRecord_Write(aBytes, &av[i]);
        ASSERT_EQ(fwrite(aBytes, sizeof(aBytes), 1, f), 1u);
    }
    fclose(f);
}

// Every gun pickup of the level but the two placed with an id.
void FindDropped(QTask* t, std::vector<GunPickup*>* pat) {
    for (QTask* c = QTask_GetFirstChild(t); c; c = QTask_GetNextSibling(c)) {
        if (GunPickup* p = GunPickup_From(c))
            if (c != LevelQTaskID_GetTask(110) && c != LevelQTaskID_GetTask(330)) pat->push_back(p);
        FindDropped(c, pat);
    }
}

class DemoShoot : public DemoFlow {
protected:
    // The player 16 m south of the house, where the guards by its door are in his pistol's reach.
    static void ComeUp(HumanPlayer* p) {
        const Vector3d tAt = {DEMOSHOOT_FROM[0] * 4096.0, DEMOSHOOT_FROM[1] * 4096.0, 0.0};
        Human_SetPosition(&p->tHuman, &tAt);
    }
    // Frames until the level has made nTicks more ticks; after each tick the guards get their idle
    // record.
    void RunTicksWithIdleGuards(LevelFlow* ptFlow, int32 nTicks) {
        const int32 nEnd = ptFlow->nTick + nTicks;
        int32 nSeen = ptFlow->nTick;
        for (int32 i = 0; i < nTicks * 20 && App_IsRunning() && ptFlow->nTick < nEnd; i++) {
            nNow += 10;
            App_Frame();
            if (ptFlow->nTick == nSeen) continue;
            nSeen = ptFlow->nTick;
            for (int32 nId : {150, 151}) {
                float av[HUMAN_CHANNELS] = {};
                HumanUpdateContext tContext = {av};
                if (QTask* g = LevelQTaskID_GetTask(nId)) QTask_TriggerOptionalQTaskEvent(g, Human_GetUpdateEvent(), &tContext);
            }
        }
    }
};

TEST_F(DemoShoot, ThePlayerShootsTheGuardWhoDiesAndDropsHisRifle) {
    // Where the player's eye and the guard stand, from the level as it loads, the player come up
    // from the lake to the valley's floor south of the house.
    ASSERT_TRUE(IsLevelLoaded() && LevelFlow_Get());
    ASSERT_NE(HumanPlayer_GetCurrent(), nullptr);
    ComeUp(HumanPlayer_GetCurrent());
    RunTicks(LevelFlow_Get(), 3);  // the view has its place after a tick
    HumanPlayer* p = HumanPlayer_GetCurrent();
    HumanSoldier* s = HumanSoldier_From(LevelQTaskID_GetTask(DEMOSHOOT_GUARD));
    ASSERT_TRUE(p && s && HumanView_FromHuman(&p->tHuman));
    const Vector3d tEye = *HumanView_GetPos(HumanView_FromHuman(&p->tHuman)), tAt = *Human_GetPosition(&s->tHuman);
    const Matrix3* R = Human_GetOrientation(&p->tHuman);
    const double dx = tAt.vX - tEye.vX, dy = tAt.vY - tEye.vY;
    const double vTurn = std::atan2(R->avM[1] * dy - R->avM[4] * dx, R->avM[1] * dx + R->avM[4] * dy);
    const double vLook = std::atan2(tAt.vZ + DEMOSHOOT_CHEST - tEye.vZ, std::sqrt(dx * dx + dy * dy));
    StopGame();

    WriteRecord("shoot_Human0_Mission1.bin",
                ShootRecord((float)(-vTurn / (M_PI * DEMOSHOOT_TURN_TICKS)), (float)vLook, DEMOSHOOT_KICK));
    StartGame("Level1 Window quiet WinInput Playback:shoot");
    for (int i = 0; i < 100000 && App_IsRunning() && !IsLevelLoaded(); i++) App_Frame();
    ASSERT_TRUE(IsLevelLoaded());
    LevelFlow* ptFlow = LevelFlow_Get();
    p = HumanPlayer_GetCurrent();
    s = HumanSoldier_From(LevelQTaskID_GetTask(DEMOSHOOT_GUARD));
    ASSERT_TRUE(ptFlow && p && s);
    ComeUp(p);
    WeaponHandler* ptGun = Weapon_FindHandlerOf(LevelQTaskID_GetTask(0));
    ASSERT_NE(ptGun, nullptr);
    int32 nTicks = 0;
    for (; nTicks < DEMOSHOOT_TICKS && !s->tHuman.isDead; nTicks++) RunTicksWithIdleGuards(ptFlow, 1);
    ASSERT_TRUE(s->tHuman.isDead) << "the guard took " << s->tHuman.Damage.vTotal << " of " << s->tHuman.Damage.vLimit;
    EXPECT_STREQ(ptGun->ptActiveItem->ptWeaponType->tId.zId, "WEAPON_ID_PISTOL") << "he was shot with the pistol";
    EXPECT_LT(ptGun->ptActiveItem->anLoaded[0], 15) << "rounds were fired";
    EXPECT_GE(s->tHuman.Damage.vTotal, s->tHuman.Damage.vLimit);

    // The death plays out: a standing death, and the rifle on the ground.
    RunTicksWithIdleGuards(ptFlow, 150);
    const int32 nState = s->tHuman.State.nStateState;
    EXPECT_TRUE(nState >= 64 && nState <= 83) << "a standing death, state " << nState;
    EXPECT_NE(s->eDeathStage, HUMANSOLDIER_ALIVE);
    std::vector<GunPickup*> atDropped;
    FindDropped(Game_ptGame->ptLevelTask, &atDropped);
    ASSERT_EQ(atDropped.size(), 1u);
    EXPECT_STREQ(atDropped[0]->zWeaponID, "WEAPON_ID_RIFLE");
    const Vector3d* ptBody = Human_GetPosition(&s->tHuman);
    const double vApart = std::hypot(atDropped[0]->Position.vX - ptBody->vX, atDropped[0]->Position.vY - ptBody->vY);
    EXPECT_LT(vApart, 2.0 * 4096.0) << "the rifle lies by the body";
    EXPECT_FALSE(HumanSoldier_From(LevelQTaskID_GetTask(150))->tHuman.isDead) << "the other guard lives";
}

}  // namespace
