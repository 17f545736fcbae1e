// Another player's body: the smoothing time and the age of entries, where a received entry steers
// the position and the orientation (late entries ahead by their age, the pitch stopped at 85
// degrees, the yaw the short way round), the wire's quantisation round trip, the server's bound on
// a client's steps and movement states, and the hits the server decides (team damage, spawn kills).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "app/timer.h"
#include "base/qreference.h"
#include "game/gameservices.h"
#include "game/options/netconfig.h"
#include "gameplay/human_fixture.h"
#include "gameplay/humans/remote/humanremote.h"
#include "gameplay/objects/mission/netmission.h"
#include "gameplay/objects/mission/spawnarea.h"
#include "gameplay/weapons/fire/firetype.h"
#include "gameplay/weapons/handler/weaponnet.h"
#include "gameplay/weapons/projectiles/explosionhit.h"
#include "net/netclient.h"
#include "net/netgameslots.h"
#include "sound/sounddefs.h"
#include "sound/soundsys.h"
#include "support/slot_fake.h"
#include "task/delayedrun.h"
#include "world/world.h"
#include "zul2/netactbodies.h"

SLOTS_FAKE(RemoteNet, RemoteNetSlots, REMOTENET_SLOTS);
SLOTS_FAKE(WeaponNet, WeaponNetSlots, WEAPONNET_SLOTS);

namespace {

const double kPi = 3.14159265358979323846;

class HumanRemoteTest : public HumanTest {
protected:
    RemoteNetSlotsFake tNet;
    std::vector<std::string> tLog;
    bool isServer = false;

    void RegisterBeforeHumans() override {}
    void SetUp() override {
        HumanTest::SetUp();
        HumanRemote_RegisterTaskType();
        NetMission_RegisterTaskType();
        SpawnArea_RegisterTaskType();
        SpawnPoint_RegisterTaskType();
        Game_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
        tNet.pfIsServer = [this] { return (int)isServer; };
        tNet.pfLog = [this](const char* z) { tLog.push_back(z); };
        tNet.Install();
    }
    void TearDown() override {
        if (ptRoot) QTask_Delete(ptRoot);
        ptRoot = nullptr;
        SpawnPoint_UnregisterTaskType();
        SpawnArea_UnregisterTaskType();
        NetMission_UnregisterTaskType();
        HumanRemote_UnregisterTaskType();
        HumanTest::TearDown();
    }
    HumanRemote* NewRemote(int32 eTeam = 0) {
        const Vector3d tAt{0, 0, 0};
        return HumanRemote_New(ptRoot, &tAt, "", eTeam, 1);
    }
    // An entry at the position (cm) with a velocity byte offset on x and the angles in radians.
    static HumanRemoteEntry Entry(int32 nXcm, int32 nVelocitySteps, float vPitch, float vYaw, float vPitchRate = 0.0f,
                                  float vYawRate = 0.0f, uint8 nMove = 0, uint8 nWeapon = 0) {
        HumanRemoteEntry e{};
        HumanRemoteState s{};
        s.avVelocity[0] = nVelocitySteps * 40960.0 / 127.0;
        s.vPitch = vPitch, s.vYaw = vYaw, s.vPitchRate = vPitchRate, s.vYawRate = vYawRate;
        NetState_PackHumanSmall(&s, &e);
        e.anPosition[0] = nXcm;
        e.nMoveState = nMove, e.nWeaponState = nWeapon, e.isInGame = 1;
        return e;
    }
    static void Delayed(HumanRemote* r) { QTask_TriggerQTaskEventNoContext(T(&r->tHuman), DelayedRun_GetEvent()); }
    static void EndOf(const MotionSpline& t, double av[3]) {
        double avVelocity[3];
        Spline_Read(&t, t.nStartTick + t.nDuration, SPLINE_READ_AUTOMATIC, av, avVelocity);
    }
};

TEST(HumanRemoteTimesTest, TheSmoothingTimeFollowsTheSettingAndTheInterval) {
    struct Row {
        int32 nSmooth, nInterval, nExpected;
    } atRows[] = {{50, 90, 45}, {50, 91, 46}, {0, 90, 1}, {-3, 90, 1}, {100, 90, 90}, {150, 70, 70}, {10, 30, 3}};
    for (const Row& r : atRows)
        EXPECT_EQ(HumanRemote_GetSmoothTime(r.nInterval, r.nSmooth), r.nExpected) << r.nSmooth << " " << r.nInterval;
}

TEST(HumanRemoteTimesTest, AnEntryAheadOfTheClockIsOfAgeZero) {
    EXPECT_EQ(HumanRemote_GetAge(1000, 1200), 200);
    EXPECT_EQ(HumanRemote_GetAge(1250, 1200), 0);
    EXPECT_EQ(HumanRemote_GetAge(5000, 1200), 0);
}

// On a ladder the climbing animation's frame follows the height above the foot, a cycle per 0.6 m.
TEST(HumanRemoteTimesTest, TheFrameFollowsTheHeightOneCyclePerSixtyCentimetres) {
    struct Row {
        double vZ, vFoot;
        int32 nLast, nCurrent, nExpected;
    } atRows[] = {
        {0.0, 0.0, 3200, 0, 0},                        // at the foot
        {0.16 * 4096.0, 0.0, 3200, 0, 853},            // a little over a quarter of a step up
        {-0.3 * 4096.0, 0.0, 3200, 0, 0},              // below the foot: the first frame
        {0.76 * 4096.0, 0.0, 3200, 800, 853},          // a step more: the same frame
        {2.16 * 4096.0, 2.0 * 4096.0, 3200, 0, 853},   // from the foot's height
        {0.55 * 4096.0, 0.0, 3200, 200, -267},         // just below a cycle, near its start: one back
        {0.05 * 4096.0, 0.0, 3200, 3100, 3466},        // just past a cycle, near its end: one on
        {1.0 * 4096.0, 0.0, 0, 0, 0},                  // an animation without length
    };
    for (const Row& r : atRows)
        EXPECT_EQ(HumanRemote_GetLadderFrame(r.vZ, r.vFoot, r.nLast, r.nCurrent), r.nExpected) << r.vZ << " " << r.nCurrent;
}

TEST_F(HumanRemoteTest, ALateEntryAimsItsAgePlusTheSmoothingAheadAlongItsVelocity) {
    HumanRemote* r = NewRemote();
    ASSERT_NE(r, nullptr);
    const HumanRemoteEntry e = Entry(1000, 20, 0.0f, 0.0f);
    HumanRemote_ApplyUpdate(r, &e, 10000, 10200, 5000, 90, 50);
    double av[3];
    EndOf(r->tPositionSpline, av);
    const double vSpeed = Dequantize_Float8(e.anVelocity[0], HUMANREMOTE_VELOCITY_RANGE);
    EXPECT_NEAR(av[0], 1000 * 40.96 + vSpeed * (200 + 45) / 1000.0, 1e-6);
    EXPECT_EQ(r->tPositionSpline.nDuration, 45);
    EXPECT_EQ(r->nLastUpdateTime, 10000);
}

TEST_F(HumanRemoteTest, PitchStopsAt85DegreesAndYawTurnsTheShortWay) {
    HumanRemote* r = NewRemote();
    HumanRemoteEntry e = Entry(0, 0, 1.4f, 0.0f, 20.0f);
    HumanRemote_ApplyUpdate(r, &e, 1000, 1100, 2000, 90, 50);
    double av[3];
    EndOf(r->tOrientationSpline, av);
    EXPECT_FLOAT_EQ((float)av[0], 1.4835299f);

    const float vDegree = (float)(kPi / 180.0);
    e = Entry(0, 0, 0.0f, -179.0f * vDegree);
    HumanRemote_ApplyUpdate(r, &e, 1200, 1200, 2100, 90, 50);
    double avFirst[3];
    EndOf(r->tOrientationSpline, avFirst);
    e = Entry(0, 0, 0.0f, 179.0f * vDegree);
    HumanRemote_ApplyUpdate(r, &e, 1300, 1300, 2200, 90, 50);
    double avSecond[3];
    EndOf(r->tOrientationSpline, avSecond);
    EXPECT_NEAR(std::fabs(avSecond[2] - avFirst[2]), 2.0 * vDegree, 1e-3) << "through the back, not 358 degrees";
}

TEST_F(HumanRemoteTest, NoMovementStateChangesNoAnimationAndAStatePastTheTableIsNone) {
    HumanRemote* r = NewRemote();
    HumanRemoteEntry e = Entry(0, 0, 0.0f, 0.0f, 0.0f, 0.0f, 20);
    HumanRemote_ApplyUpdate(r, &e, 1000, 1000, 2000, 90, 50);
    EXPECT_EQ(r->nMoveState, 20);
    EXPECT_TRUE(r->isLowStance);
    Delayed(r);
    EXPECT_EQ(r->nLastMoveState, 20);
    e = Entry(0, 0, 0.0f, 0.0f, 0.0f, 0.0f, 255, 255);
    HumanRemote_ApplyUpdate(r, &e, 1100, 1100, 2100, 90, 50);
    EXPECT_EQ(r->nMoveState, -1);
    EXPECT_EQ(r->nWeaponState, -1);
    Delayed(r);
    EXPECT_EQ(r->nLastMoveState, 20) << "state 255 leaves the last animation playing";
    for (uint8 nPast : {109, 250}) {
        e = Entry(0, 0, 0.0f, 0.0f, 0.0f, 0.0f, nPast);
        HumanRemote_ApplyUpdate(r, &e, 1200, 1200, 2200, 90, 50);
        EXPECT_EQ(r->nMoveState, -1) << "state " << (int)nPast << " past the body states indexes nothing";
    }
}

// The jump sound starts with the jumping body state (36) only, not with the states whose
// animation numbers are near it.
TEST_F(HumanRemoteTest, TheJumpingStateStartsTheJumpSound) {
    std::filesystem::create_directories("sounds");
    ScratchFolder::Put("sounds/sounds.qsc", "DefineSound(\"jump_1\", \"none\", 0, 0, 0, 1, 1, 10, -1, -1, -1, -1, FALSE);\n");
    QTask* ptDefs = SoundSys_LoadDefinitions(nullptr, "LOCAL:sounds");
    ASSERT_NE(SoundSys_FindDef("jump_1"), nullptr);
    HumanRemote* r = NewRemote();
    auto Jumps = [&] {
        int n = 0;
        for (QTask* c = QTask_GetFirstChild(T(&r->tHuman)); c; c = QTask_GetNextSibling(c))
            n += QTask_IsQTaskTypeDerived(QTask_GetType(c), SoundDefSound_GetType()) &&
                 std::string(reinterpret_cast<SoundDefSound*>(c)->zName) == "jump_1";
        return n;
    };
    int32 nTime = 1000;
    for (uint8 nState : {0, 52, 35, 37, 36}) {
        const HumanRemoteEntry e = Entry(0, 0, 0.0f, 0.0f, 0.0f, 0.0f, nState);
        nTime += 100;
        HumanRemote_ApplyUpdate(r, &e, nTime, nTime, nTime, 90, 50);
        Delayed(r);
        EXPECT_EQ(Jumps(), nState == 36) << (int)nState;
    }
    QTask_Delete(ptDefs);
}

// The activations the server passes on name the ladder its player climbs: from his use of it (kind
// 8) on, until a use ends (kind 0); his other uses leave it.
TEST_F(HumanRemoteTest, TheLadderOfAUseIsKeptFromItsActivationToItsEnd) {
    HumanRemote* r = NewRemote();
    ASSERT_NE(r, nullptr);
    NetworkClient* ptOther = new NetworkClient();
    ptOther->nNetworkId = 3;
    ptOther->ptHumanRef = QTaskRef_New(T(&r->tHuman), __FILE__, __LINE__);
    NetActBodies_ProvideSlots();
    auto Hear = [&](int32 eKind, int32 nTask, int32 nValue) {
        GMActivate t{0, eKind, nTask, {3, nValue}};
        NetGame_GetSlots()->pfActivate(ptOther, &t);
    };
    EXPECT_EQ(r->nLadder, -1);
    Hear(8, 724, 0);
    EXPECT_EQ(r->nLadder, 724);
    Hear(2, 31, 1);  // a door on the way changes nothing of the ladder
    EXPECT_EQ(r->nLadder, 724);
    EXPECT_EQ(r->nActivationValue, 1);
    Hear(0, -1, 0);
    EXPECT_EQ(r->nLadder, -1);
    NetActBodies_WithdrawSlots();
    QReference_DeleteAndClear(&ptOther->ptHumanRef, &QTask_tQTaskRefMemPool);
    delete ptOther;
}

TEST_F(HumanRemoteTest, PackingAndApplyingRoundTripWithinTheQuantisationSteps) {
    HumanRemote* r = NewRemote();
    struct Row {
        int32 nXcm, nSteps;
        float vPitch, vYaw, vPitchRate, vYawRate;
    } atRows[] = {{12345, 0, 0.3f, -2.0f, 0.0f, 0.0f}, {-500, 40, -1.2f, 3.0f, 1.5f, -4.0f}, {0, -127, 0.0f, 0.5f, -19.0f, 29.0f}};
    int32 nTime = 1000;
    for (const Row& w : atRows) {
        const HumanRemoteEntry e = Entry(w.nXcm, w.nSteps, w.vPitch, w.vYaw, w.vPitchRate, w.vYawRate, 7, 6);
        nTime += 100;
        HumanRemote_ApplyUpdate(r, &e, nTime, nTime, nTime + 5000, 90, 0);
        HumanRemoteEntry o{};
        // At the splines' end (the smoothing time, 1 ms, ahead) they move at the entry's rates.
        HumanRemote_PackState(r, r->tPositionSpline.nStartTick + r->tPositionSpline.nDuration, &o);
        for (int i = 0; i < 3; i++) EXPECT_LE(std::abs(o.anVelocity[i] - e.anVelocity[i]), 1) << w.nXcm;
        EXPECT_LE(std::abs(o.anPosition[0] - e.anPosition[0]), 1) << w.nXcm;
        EXPECT_LE(std::abs((int32)o.nPitch - (int32)e.nPitch), 2) << w.nXcm;
        EXPECT_LE(std::abs((int32)o.nYaw - (int32)e.nYaw), 2) << w.nXcm;
        EXPECT_LE(std::abs((int32)o.nPitchRate - (int32)e.nPitchRate), 1) << w.nXcm;
        EXPECT_LE(std::abs((int32)o.nYawRate - (int32)e.nYawRate), 1) << w.nXcm;
        EXPECT_EQ(o.nMoveState, 7);
        EXPECT_EQ(o.nWeaponState, 6);
        EXPECT_EQ(o.isInGame, 1);
    }
}

TEST_F(HumanRemoteTest, TheServerBoundsAClientsStepByTheFastestMovementAndTheMap) {
    isServer = true;
    HumanRemote* r = NewRemote();
    const Vector3d tSpawn{0, 0, 0};
    HumanRemote_Place(r, &tSpawn, 0.0f);
    const int32 nNow = r->nLastApplyLocal;
    // 100 m away 100 ms after the spawn: cut back to 20 m/s for 0.1 s and the slack.
    HumanRemoteEntry e = Entry(10000, 0, 0.0f, 0.0f);
    HumanRemote_ApplyUpdate(r, &e, 1000, 1000, nNow + 100, 90, 0);
    EXPECT_NEAR(r->atLastPosition[0], HUMANREMOTE_MAX_SPEED * 0.1 + HUMANREMOTE_STEP_SLACK, 1e-6);
    EXPECT_EQ(r->nClampedSteps, 1);
    ASSERT_FALSE(tLog.empty());
    // A walk at 4 m/s passes untouched.
    e = Entry(10000 / 40 + 40, 0, 0.0f, 0.0f);
    const double vFrom = r->atLastPosition[0];
    e.anPosition[0] = (int32)((vFrom + 0.4 * 4096.0) / 40.96);
    HumanRemote_ApplyUpdate(r, &e, 1100, 1100, nNow + 200, 90, 0);
    EXPECT_EQ(r->nClampedSteps, 1);
    EXPECT_NEAR(r->atLastPosition[0], e.anPosition[0] * 40.96, 1e-6);
    // A client takes the server's word.
    isServer = false;
    e.anPosition[0] = 2000000000;
    HumanRemote_ApplyUpdate(r, &e, 1200, 1200, nNow + 300, 90, 0);
    EXPECT_NEAR(r->atLastPosition[0], (double)WORLD_ROOT_HALFSIZE - 1.0, 1e-6) << "never past the map, though";
}

// A body whose skin did not load stays, and its children (its weapon handler, its shots) run.
TEST_F(HumanRemoteTest, ABodyWithoutItsSkinStillRunsItsChildren) {
    static int nRuns = 0;
    nRuns = 0;
    const uint16 eChild = QTaskType_New("HumanRemoteTestChild", (int32)sizeof(QTask), QTask_GetBaseType(), 0, 0);
    QTask_LinkQTaskEventHandlerNoContext(eChild, QTASK_EVENT_RUN, [](QTask*) { nRuns++; }, __FILE__, __LINE__);
    HumanRemote* r = NewRemote();
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->tHuman.tBoneDynCubeObj.tModelObj.ptModel, nullptr) << "no skin of that name";
    QTask_New(T(&r->tHuman), eChild, nullptr, __FILE__, __LINE__);
    Delayed(r);
    Delayed(r);
    EXPECT_EQ(nRuns, 2);
    EXPECT_EQ(HumanRemote_From(T(&r->tHuman)), r) << "the body stays";
    QTask_Delete(T(&r->tHuman));
    QTaskType_Delete(eChild);
}

// The server's decision on a hit: a spawn-protected victim in his spawn area counts as a spawn
// kill; with team damage off a team mate's shot does nothing.
class HumanRemoteHitTest : public HumanRemoteTest {
protected:
    WeaponNetSlotsFake tWeaponNet;
    std::vector<HumanRemoteHit> tHits;
    bool isProtected = true;
    TraceResult tTrace{};

    void SetUp() override {
        HumanRemoteTest::SetUp();
        isServer = true;
        tNet.pfIsSpawnProtected = [this](QTask*) { return (int)isProtected; };
        tNet.pfReportHit = [this](const HumanRemoteHit* p) { tHits.push_back(*p); };
        tNet.Install();
        tWeaponNet.pfGetHumanClientId = [this](QTask* p) { return p == T(&pVictim->tHuman) ? (int32)1 : (int32)2; };
        tWeaponNet.Install();
    }
    HumanRemote* pVictim = nullptr;
    HumanRemote* Living(int32 eTeam) {
        HumanRemote* r = NewRemote(eTeam);
        r->tHuman.isDead = 0;
        r->tHuman.isInWorld = 1;
        return r;
    }
    void Shoot(HumanRemote* ptShooter, float vDamage) {
        GiveSkeleton(&pVictim->tHuman, 2);
        tTrace.ptHitTask = T(&pVictim->tHuman);
        tTrace.nBone = 1;
        tTrace.tHitPoint = Vector3d{0, 0, 4096};
        WeaponHitRecord h{};
        h.ptTrace = &tTrace;
        h.vDamageFactor = vDamage;
        h.avDirection[1] = -1.0f;
        h.ptOwner = ptShooter ? T(&ptShooter->tHuman) : nullptr;
        QTask_TriggerOptionalQTaskEvent(T(&pVictim->tHuman), ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_HIT), &h);
    }
    // A mission whose first objective holds a spawn area of team 0 round the origin.
    void SpawnAreaAtOrigin() {
        QTask* ptMission = QTask_New(ptRoot, NetMission_GetTaskType(), nullptr, __FILE__, __LINE__);
        QTask* ptObjective = QTask_New(ptMission, NetObjective_GetTaskType(), nullptr, __FILE__, __LINE__);
        QTask* ptArea = QTask_New(ptObjective, SpawnArea_GetTaskType(), nullptr, __FILE__, __LINE__);
        SpawnArea_From(ptArea)->tDimensions = Vector3{40960, 40960, 40960};
        QTask_TriggerQTaskEvent(ptArea, TaskParams_GetUpdateInternalDataEvent(), nullptr);
    }
};

TEST_F(HumanRemoteHitTest, AKillOfAProtectedPlayerInHisSpawnAreaCarriesTheSpawnKillFlag) {
    SpawnAreaAtOrigin();
    pVictim = Living(0);
    HumanRemote* ptShooter = Living(1);
    Shoot(ptShooter, 5.0f);
    ASSERT_EQ(tHits.size(), 1u);
    EXPECT_TRUE(tHits[0].isKill);
    EXPECT_TRUE(tHits[0].isSpawnKill);
    EXPECT_EQ(tHits[0].nVictim, 1);
    EXPECT_EQ(tHits[0].nAttacker, 2);
    EXPECT_EQ(tHits[0].eKind, 3) << "a hit that carries no projectile";
    // Once the protection has run out the same kill is a plain one.
    isProtected = false;
    pVictim = Living(0);
    Shoot(ptShooter, 5.0f);
    ASSERT_EQ(tHits.size(), 2u);
    EXPECT_TRUE(tHits[1].isKill);
    EXPECT_FALSE(tHits[1].isSpawnKill);
}

TEST_F(HumanRemoteHitTest, TeamDamageOffSparesTeamMatesOnlyAndAClientDecidesNothing) {
    const int isTeamDamage = NetConfig_tSettings.isTeamDamage;
    NetConfig_tSettings.isTeamDamage = 0;
    pVictim = Living(0);
    Shoot(Living(0), 0.1f);
    EXPECT_TRUE(tHits.empty());
    Shoot(Living(1), 0.1f);
    ASSERT_EQ(tHits.size(), 1u);
    EXPECT_FALSE(tHits[0].isKill);
    NetConfig_tSettings.isTeamDamage = 1;
    Shoot(Living(0), 0.1f);
    EXPECT_EQ(tHits.size(), 2u);
    isServer = false;
    Shoot(Living(1), 0.1f);
    EXPECT_EQ(tHits.size(), 2u);
    NetConfig_tSettings.isTeamDamage = isTeamDamage;
}

// A blast on the server: a body within it takes its share in the chest and dies of a big one,
// killed by the player whose human set it off; one out of its reach takes nothing, and a client
// decides nothing.
TEST_F(HumanRemoteHitTest, AnExplosionHitsTheChestAndNamesThePlayerWhoCausedIt) {
    pVictim = Living(0);
    HumanRemote* ptThrower = Living(1);
    const Vector3d tAt{0, 0, 0}, tFar{0, 409600, 0};
    auto Blast = [&](const Vector3d* ptCentre, float vDamage) {
        ExplosionHitRecord e{};
        e.ptSource = T(&ptThrower->tHuman);
        e.eSourceType = QTASK_TYPE_UNDEFINED;
        e.ptPosition = ptCentre;
        e.vDamage = vDamage, e.vRadius = 8192.0f, e.vFalloff = 8192.0f;
        QTask_TriggerOptionalQTaskEvent(T(&pVictim->tHuman), ObjectEvents_GetEvent(OBJECTEVENT_EXPLOSION_HIT), &e);
    };
    Blast(&tFar, 5.0f);
    EXPECT_TRUE(tHits.empty()) << "out of the blast's reach";
    isServer = false;
    Blast(&tAt, 5.0f);
    EXPECT_TRUE(tHits.empty()) << "a client decides nothing";
    isServer = true;
    Blast(&tAt, 5.0f);
    ASSERT_EQ(tHits.size(), 1u);
    EXPECT_EQ(tHits[0].nZone, 13);
    EXPECT_EQ(tHits[0].eKind, 1);
    EXPECT_TRUE(tHits[0].isKill);
    EXPECT_EQ(tHits[0].nVictim, 1);
    EXPECT_EQ(tHits[0].nAttacker, 2);
    EXPECT_GT(pVictim->tHuman.Damage.atZone[13].vDamage, 0.0f);
}

}  // namespace
