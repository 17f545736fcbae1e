// The demo mission's eyes on the player (null sound device, the whole level): the mission opens
// calmly, the player standing out of every guard's and the camera's sight through the opening
// flight; a guard's detection list holds the player when he stands in front of him and loses his
// sight lines when another human steps between them; a guard sees the player come near, fires at
// him and hits him (the damage logged by zone); the security camera sees him on the path to the
// lake and the alarm comes on once.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/cutscene.h"
#include "gameplay/ai/brain/humanai.h"
#include "gameplay/ai/senses/aidetection.h"
#include "gameplay/demoflow_fixture.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/humandamage.h"
#include "gameplay/humans/humanmove.h"
#include "gameplay/humans/player/humanplayer.h"
#include "gameplay/humans/view/humanview.h"
#include "gameplay/objects/alarm/alarmcontrol.h"
#include "gameplay/objects/alarm/scamera.h"
#include "gameplay/weapons/handler/weaponhandler.h"

namespace {

constexpr double kMetre = 4096.0;
constexpr int32 kGuardOne = 150, kGuardTwo = 151, kBrainTwo = 153, kCamera = 213;

class DemoSight : public DemoFlow {
protected:
    static LevelFlow* Flow() { return LevelFlow_Get(); }
    static Human* HumanOf(int32 nId) { return Human_From(LevelQTaskID_GetTask(nId)); }
    static QTask* T(Human* h) { return reinterpret_cast<QTask*>(h); }
    // The player's entry in a list, when it holds him sighted.
    static const AIDetectionEntry* Sighted(AIDetectionList* ptList, QTask* ptPlayer) {
        const AIDetectionEntry* e = AIDetection_FindEntry(ptList, ptPlayer);
        return e && e->isSighted ? e : nullptr;
    }
    // A point (metres on the ground) nMetres ahead of a human, along the way he faces.
    static Vector3d Ahead(Human* h, double vMetres) {
        const Matrix3* R = Human_GetOrientation(h);
        const Vector3d* p = Human_GetPosition(h);
        return {p->vX + R->avM[1] * vMetres * kMetre, p->vY + R->avM[4] * vMetres * kMetre, p->vZ};
    }
    // A view from an eye towards a point, one cone of 60 degrees each way and 40 m.
    static AIDetectionView ViewTowards(const Vector3d& tEye, const Vector3d& tAt) {
        const double dx = tAt.vX - tEye.vX, dy = tAt.vY - tEye.vY, d = std::hypot(dx, dy);
        const float fx = (float)(dx / d), fy = (float)(dy / d);
        AIDetectionView v{};
        v.tEye = tEye;
        // Columns: right, forward (the cone's axis), up.
        v.tOrientation = Matrix3{{fy, fx, 0, -fx, fy, 0, 0, 0, 1}, 0};
        const double k = M_PI / 180.0;
        v.atCone[0] = {60.0 * k, 60.0 * k, 40.0 * kMetre};
        return v;
    }
    static int32& Clock() {
        static int32 n = 0;
        return n;
    }
    static int32 ReadClock() { return Clock(); }
    // Refreshes a list of its own from the view for nRounds times its four-tick phase, testing
    // every point on each refresh, on a clock of the test's own (the level does not tick).
    static void Refresh(AIDetectionList* ptList, const AIDetectionView& v, QTask* ptOwner, int32 nRounds) {
        AIDetection_SetClocks(ReadClock, ReadClock);
        for (int32 i = 0; i < 4 * nRounds; i++) {
            AIDetection_Update(ptList, &v, ptOwner, HUMAN_TEAM_BAD);
            Clock()++;
        }
        AIDetection_SetClocks(nullptr, nullptr);
    }
    static void PutAt(Human* h, const Vector3d& tAt) { Human_SetPosition(h, &tAt); }
    // The tick the human's gun last fired (either fire type), -1 for never.
    static int32 LastFired(QTask* ptHuman) {
        WeaponHandler* w = Weapon_FindHandlerOf(ptHuman);
        return w ? std::max(w->atTrigger[0].nLastFireTick, w->atTrigger[1].nLastFireTick) : -1;
    }
};

TEST_F(DemoSight, TheMissionOpensCalmlyWithThePlayerOutOfEverySight) {
    ASSERT_TRUE(IsLevelLoaded());
    QTask* ptPlayer = LevelQTaskID_GetTask(0);
    CutScene* ptFlyby = reinterpret_cast<CutScene*>(LevelQTaskID_GetTask(40));
    SCamera* c = SCamera_From(LevelQTaskID_GetTask(kCamera));
    ASSERT_TRUE(ptPlayer && ptFlyby && c);
    HumanAI* aptGuard[3] = {HumanAI_From(LevelQTaskID_GetTask(152)), HumanAI_From(LevelQTaskID_GetTask(153)),
                            HumanAI_From(LevelQTaskID_GetTask(192))};
    for (HumanAI* a : aptGuard) ASSERT_NE(a, nullptr);
    // Through the whole opening flight and a little after it nobody sees him.
    int32 nTicks = 0;
    for (; nTicks < 2700 && (ptFlyby->isRun || nTicks < 30); nTicks++) {
        RunTicks(Flow(), 1);
        for (int32 g = 0; g < 3; g++)
            ASSERT_EQ(Sighted(&aptGuard[g]->tDetection, ptPlayer), nullptr) << "guard " << g + 1 << " on tick " << nTicks;
        ASSERT_EQ(c->isDetection, 0) << "the camera on tick " << nTicks;
    }
    EXPECT_EQ(ptFlyby->isRun, 0) << "the opening did not end";
    RunTicks(Flow(), 60);
    Human* h = Human_From(ptPlayer);
    EXPECT_EQ(h->isDead, 0);
    EXPECT_EQ(h->Damage.vTotal, 0.0f);
    EXPECT_EQ(h->nSpotted, 0);
    ASSERT_NE(AlarmControl_Get(), nullptr);
    EXPECT_EQ(AlarmControl_Get()->isAlarm, 0);
    printf("after %d ticks of the opening the player stands unseen and unhurt\n", (int)nTicks);
}

TEST_F(DemoSight, AGuardsListHoldsThePlayerInFrontOfHimAndASecondHumanBetweenHidesHim) {
    ASSERT_TRUE(IsLevelLoaded());
    Human* ptGuard = HumanOf(kGuardOne);
    Human* ptOther = HumanOf(kGuardTwo);
    Human* ptPlayer = Human_From(LevelQTaskID_GetTask(0));
    ASSERT_TRUE(ptGuard && ptOther && ptPlayer);
    RunTicks(Flow(), 2);
    // Guard 1 on the open floor south of the house, the player 8 m north of him, guard 2 well aside.
    PutAt(ptGuard, {0.0, 16.0 * kMetre, 0.0});
    PutAt(ptPlayer, {0.0, 24.0 * kMetre, 0.0});
    PutAt(ptOther, {-12.0 * kMetre, 16.0 * kMetre, 0.0});
    RunTicks(Flow(), 1);
    const Vector3d tEye = HumanView_GetEyeOffset(ptGuard), tPlayerEye = HumanView_GetEyeOffset(ptPlayer);
    const AIDetectionView v = ViewTowards(tEye, *Human_GetPosition(ptPlayer));
    AIDetectionList tList{};
    AIDetection_InitDetector(&tList, HUMAN_TEAM_BAD, AIDETECTION_FILTER_ENEMIES_ALIVE, AIDetection_GetHumanBit(), 4, 8);
    tList.eRunFlags |= AIDETECTION_RUN_EVERY_UPDATE | AIDETECTION_RUN_IGNORE_VISIBILITY;
    Refresh(&tList, v, T(ptGuard), 3);
    const AIDetectionEntry* e = Sighted(&tList, T(ptPlayer));
    ASSERT_NE(e, nullptr) << "the guard does not see the player in front of him";
    EXPECT_TRUE(e->aisInSight[0] && e->aisInSight[1] && e->aisInSight[2]) << "eye, feet and middle";
    EXPECT_TRUE(AIDetection_LineOfSightToPoint(T(ptGuard), &v, &tPlayerEye, T(ptPlayer), nullptr));
    // Guard 2 steps onto the line, halfway between them: every sight line meets him.
    const Vector3d* g = Human_GetPosition(ptGuard);
    const Vector3d* p = Human_GetPosition(ptPlayer);
    PutAt(ptOther, {(g->vX + p->vX) * 0.5, (g->vY + p->vY) * 0.5, (g->vZ + p->vZ) * 0.5});
    RunTicks(Flow(), 1);
    const Vector3d tEyeNow = HumanView_GetEyeOffset(ptGuard), tPlayerEyeNow = HumanView_GetEyeOffset(ptPlayer);
    const AIDetectionView w = ViewTowards(tEyeNow, *Human_GetPosition(ptPlayer));
    EXPECT_FALSE(AIDetection_LineOfSightToPoint(T(ptGuard), &w, &tPlayerEyeNow, T(ptPlayer), nullptr))
        << "the human between them does not hide the player";
    Refresh(&tList, w, T(ptGuard), 3);
    e = AIDetection_FindEntry(&tList, T(ptPlayer));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->aisInSight[0] + e->aisInSight[1] + e->aisInSight[2], 0) << "a sight line passes the human between";
    AIDetection_ClearList(&tList);
}

TEST_F(DemoSight, AGuardSeesThePlayerComeNearFiresAndHitsHim) {
    ASSERT_TRUE(IsLevelLoaded());
    Human* ptGuard = HumanOf(kGuardTwo);  // east of the door, with nothing in front of him
    Human* ptPlayer = Human_From(LevelQTaskID_GetTask(0));
    HumanAI* a = HumanAI_From(LevelQTaskID_GetTask(kBrainTwo));
    ASSERT_TRUE(ptGuard && ptPlayer && a);
    // The player has come up the valley to 12 m in front of guard 2 at his post by the house's
    // door, before the guards set out on their rounds.
    PutAt(ptPlayer, Ahead(ptGuard, 12.0));
    ASSERT_NE(Weapon_FindHandlerOf(T(ptGuard)), nullptr) << "the guard carries his rifle";
    const int32 nFiredBefore = LastFired(T(ptGuard));
    int32 nSeen = -1, nFired = -1, nHit = -1;
    for (int32 t = 0; t < 600 && nHit < 0 && !ptPlayer->isDead; t++) {
        RunTicks(Flow(), 1);
        if (nSeen < 0 && Sighted(&a->tDetection, T(ptPlayer))) nSeen = t;
        if (nFired < 0 && LastFired(T(ptGuard)) != nFiredBefore) nFired = t;
        if (nHit < 0 && ptPlayer->Damage.vTotal > 0.0f) nHit = t;
    }
    printf("guard 2 saw the player on tick %d, fired on tick %d, hit him on tick %d\n", (int)nSeen, (int)nFired,
           (int)nHit);
    ASSERT_GE(nSeen, 0) << "the guard never saw the player";
    ASSERT_GE(nFired, nSeen) << "the guard never fired at him";
    ASSERT_GE(nHit, nFired) << "no shot hit the player";
    float vZones = 0.0f;
    for (int32 z = 0; z < BODYZONE_COUNT; z++) {
        const float d = ptPlayer->Damage.atZone[z].vDamage;
        if (d > 0.0f) printf("  zone %d: %.1f damage\n", (int)z, d);
        vZones += d;
    }
    printf("  total %.1f of %.1f\n", ptPlayer->Damage.vTotal, ptPlayer->Damage.vLimit);
    EXPECT_GT(vZones, 0.0f) << "the damage is booked by zone";
    EXPECT_TRUE(BodyZone_IsValid(ptPlayer->Damage.eLastZone));
    EXPECT_GT(ptPlayer->nSpotted, 0) << "the squad counts him spotted";
}

TEST_F(DemoSight, TheCameraSeesThePlayerOnThePathAndTheAlarmComesOnOnce) {
    ASSERT_TRUE(IsLevelLoaded());
    SCamera* c = SCamera_From(LevelQTaskID_GetTask(kCamera));
    Human* ptPlayer = Human_From(LevelQTaskID_GetTask(0));
    ASSERT_TRUE(c && c->ptLens && ptPlayer && AlarmControl_Get());
    RunTicks(Flow(), 2);
    ASSERT_TRUE(c->isOn);
    EXPECT_EQ(AlarmControl_Get()->isAlarm, 0);
    const int32 nBefore = ptPlayer->nTimesAlarmTriggered;
    // On the path to the lake, 6 m down the camera's resting line, on the shore.
    const Vector3d* h = &c->tHolderPosition;
    const double vHeading = c->vHolderGamma;
    PutAt(ptPlayer, {h->vX - std::sin(vHeading) * 6.0 * kMetre, h->vY + std::cos(vHeading) * 6.0 * kMetre, 0.0});
    int32 nSeen = -1, nDetected = -1, nAlarm = -1;
    for (int32 t = 0; t < 600 && nAlarm < 0; t++) {
        RunTicks(Flow(), 1);
        if (nSeen < 0 && Sighted(&c->ptLens->tDetection, T(ptPlayer))) nSeen = t;
        if (nDetected < 0 && c->isDetection) nDetected = t;
        if (nAlarm < 0 && AlarmControl_Get()->isAlarm) nAlarm = t;
    }
    printf("the camera saw the player on tick %d, detected him on tick %d, the alarm came on on tick %d\n",
           (int)nSeen, (int)nDetected, (int)nAlarm);
    ASSERT_GE(nSeen, 0) << "the camera never saw the player";
    ASSERT_GE(nDetected, nSeen);
    ASSERT_GE(nAlarm, nDetected);
    EXPECT_GE(nDetected - nSeen, 60) << "the camera's delay";
    RunTicks(Flow(), 300);
    EXPECT_EQ(AlarmControl_Get()->isAlarm, 1) << "the alarm stays on";
    EXPECT_EQ(ptPlayer->nTimesAlarmTriggered, nBefore + 1) << "the alarm came on once";
}

}  // namespace
