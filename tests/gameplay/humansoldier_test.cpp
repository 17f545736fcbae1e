// The soldier: its body machine driven by records sent in its real brain's place, the upper body's weapon
// states, its damage from shots at its bones, its drops at death and the hit tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "game/data/ammotype.h"
#include "game/data/weapontype.h"
#include "gameplay/ai/actions/aimoveactions.h"
#include "gameplay/ai/graph/graph.h"
#include "gameplay/ai/graph/graphtask.h"
#include "gameplay/humans/humanaimbones.h"
#include "gameplay/humans/humanmove.h"
#include "gameplay/humans/soldier/humansoldier.h"
#include "gameplay/humans/soldier/humansoldierdamage.h"
#include "gameplay/humans/soldier/humansoldierstates.h"
#include "gameplay/objects/frame/levelobject.h"
#include "game/options/config.h"
#include "gameplay/ai/nav/waypoints.h"
#include "gameplay/weapons/effects/blood.h"
#include "gameplay/weapons/effects/bulletholerequest.h"
#include "world/bonemodelobj.h"
#include "world/shadowvolume.h"
#include "gameplay/weapons/fire/firetype.h"
#include "gameplay/weapons_fixture.h"
#include "support/scripted_brain.h"
#include "world/anim/animres.h"
#include "world/anim/humananim.h"

namespace {

// A human skeleton of the animation cache (the bones the body zones and the animation channels
// look for, "center" first) with one animation, "stand", that lasts one tick: every animation a
// soldier plays without a weapon table is it, so each ends at the tick's advance.
struct SoldierSkeleton {
    static constexpr const char* azBones[] = {
        "center",          "lower body",      "upper body",     "shoulders",      "head",          "upper left arm",
        "lower left arm",  "left hand",       "upper right arm", "lower right arm", "right hand",  "upper left leg",
        "lower left leg",  "left foot",       "upper right leg", "lower right leg", "right foot"};
    static constexpr int32 nBones = (int32)(sizeof(azBones) / sizeof(azBones[0]));
    std::vector<uint8> aHierarchy = std::vector<uint8>((size_t)nBones, 0);
    std::vector<char> axNames = std::vector<char>(16 * nBones, 0);
    const uint8* ptKey = nullptr;
    AnimHeader* ptStand = nullptr;

    SoldierSkeleton() {
        aHierarchy[0] = (uint8)(nBones - 1);
        for (int32 b = 0; b < nBones; b++) snprintf(axNames.data() + 16 * b, 16, "%s", azBones[b]);
        ptKey = AnimRes_Acquire(nullptr, aHierarchy.data(), axNames.data());
        ptStand = new AnimHeader();
        ptStand->zName = "stand";
        ptStand->nLastFrame = 160;
        ptStand->atEvents.resize(1);  // the end record alone
        ptStand->atEvents[0].nType = ANIMEVENT_TYPE_END;
        ptStand->atEvents[0].nTime = 160;
        ptStand->ptEvents = ptStand->atEvents.data();
        ptStand->nEvents = 1;
        ptStand->ptSkeleton = AnimRes_Acquire(ptStand, aHierarchy.data(), nullptr);
    }
    ~SoldierSkeleton() {
        AnimRes_Release(ptStand);
        AnimRes_FreeHeader(ptStand);
        HumanAnim_FindAnimatedInfo(ptKey)->pxSkeletonKey = nullptr;
        AnimRes_ReleaseEntry(ptKey);
    }
    int32 Bone(const char* zName) const { return AnimRes_FindBone(ptKey, zName); }
};

// What the stand-ins were asked at the soldiers' deaths.
std::vector<std::pair<int32, std::string>>& Asked() {
    static std::vector<std::pair<int32, std::string>> a;
    return a;
}

class HumanSoldierTest : public WeaponsTest {
protected:
    std::unique_ptr<ScriptedBrain> ptBrain;
    std::unique_ptr<SoldierSkeleton> ptSkeleton;
    QTask* ptShooter = nullptr;
    HumanSoldier* s = nullptr;
    AmmoType* ptAmmo = nullptr;

    void RegisterAfterWeapons() override {
        Blood_LoadResources();  // the hub's row before the humans'
        Human_RegisterTaskTypes();
        HumanSoldier_RegisterTaskType();
        Game_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        World_ptCurrentWorld = World_Create(64);
        AIGraph_RegisterTaskType();
        ptBrain = std::make_unique<ScriptedBrain>();
        ptSkeleton = std::make_unique<SoldierSkeleton>();
    }
    void UnregisterAfterWeapons() override {
        HumanSoldier_SetStandInObserver(nullptr);
        ptSkeleton.reset();
        ptBrain.reset();
        AIGraph_UnregisterTaskType();
        World_Delete(World_ptCurrentWorld);
        World_ptCurrentWorld = nullptr;
        HumanSoldier_UnregisterTaskType();
        Human_UnregisterTaskTypes();
    }
    // A level's soldier (id 5, team 1, facing +y) and, 10 m ahead of it, the player's human (id 6).
    QTask* NewOwner() override {
        tSlots.pfGetHumanType = Human_GetTaskType;
        tSlots.Install();
        ScratchFolder::Put("soldier.qsc", LevelObjects_Declare("HumanSoldier") + LevelObjects_Declare("Human") +
                                               "Task_New(5, \"HumanSoldier\", \"\", 0, 0, 0, 0, \"\", 1, \"\", 1, -1);\n"
                                               "Task_New(6, \"Human\", \"\", 0, 40960, 0, 0, \"\", 0, \"\");\n");
        Level_RunScript("LOCAL:soldier.qsc", ptRoot, 0);
        EXPECT_STREQ(Level_GetLastError(), "");
        ptShooter = LevelQTaskID_GetTask(6);
        return LevelQTaskID_GetTask(5);
    }
    void SetUp() override {
        WeaponsTest::SetUp();
        ASSERT_NE(ptShooter, nullptr);
        s = HumanSoldier_From(ptHuman);
        ASSERT_NE(s, nullptr);
        Human* h = &s->tHuman;
        h->tBoneDynCubeObj.ptSkeleton = ptSkeleton->ptKey;
        HumanAnim_Init(ptHuman, 1);
        ptBrain->Attach(h);
        // Every zone counts once, the chest twice (so that a multiplied hit shows).
        float av[BODYZONE_COUNT];
        for (float& v : av) v = 1.0f;
        av[BODYZONE_CHEST] = 2.0f;
        HumanSoldier_BuildHitTables();
        HumanSoldier_SetDamageTable(0, av);
        HumanSoldier_SetUpDamage(s);
        // The collision passes are the movement's tests: here the ground signal is the test's.
        h->isDisableCollision = 1;
        h->State.bStateSignal |= HUMAN_SIGNAL_ON_GROUND;
        ptAmmo = AmmoType_GetByName("AMMO_ID_556");
        ASSERT_NE(ptAmmo, nullptr);
        HumanSoldier_SeedRandom(1);
        HumanSoldier_ResetDeathCounter();
        Asked().clear();
        HumanSoldier_SetStandInObserver([](int32 eKind, HumanSoldier*, WeaponType* ptType) {
            Asked().push_back({eKind, ptType ? ptType->tId.zRegistered : ""});
        });
        Tick();  // Stand's init
    }

    Human* H() { return &s->tHuman; }
    int32 State() { return H()->State.nStateState; }
    void Tick(std::initializer_list<std::pair<int32, float>> atSet = {}) { ScriptedBrain::Send(H(), atSet); }
    void SetGround(bool isOn) {
        if (isOn) H()->State.bStateSignal |= HUMAN_SIGNAL_ON_GROUND;
        else H()->State.bStateSignal &= ~HUMAN_SIGNAL_ON_GROUND;
    }
    // The upper body's animation ended (its controller runs as the human's child task).
    void EndUpper() {
        ASSERT_NE(H()->tAnimState.ptUpperBody, nullptr);
        H()->tAnimState.ptUpperBody->tAnimator.nFlags |= ANIMCONTROLLER_ENDED;
    }
    // A shot of the player's human at one of the soldier's bones, from ahead, as a gun shot's
    // trace hands it over.
    void Shoot(const char* zBone, float vDamage, const char* zWeapon = "WEAPON_ID_RIFLE", QTask* ptFrom = nullptr) {
        TraceResult tTrace{};
        tTrace.isHit = 1;
        tTrace.ptHitTask = ptHuman;
        tTrace.nBone = ptSkeleton->Bone(zBone);
        tTrace.tHitPoint = Vector3d{0, 0, 5000};
        WeaponHitRecord r{};
        r.ptTrace = &tTrace;
        r.vDamageFactor = vDamage;
        r.avDirection[1] = -1.0f;
        r.ptOwner = ptFrom ? ptFrom : ptShooter;
        r.ptWeaponType = WeaponType_GetByName(zWeapon);
        r.ptAmmoType = ptAmmo;
        QTask_TriggerOptionalQTaskEvent(ptHuman, ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_HIT), &r);
    }
    Human* Shooter() { return Human_From(ptShooter); }
};

/*
==============================================================================
THE BODY
==============================================================================
*/
TEST_F(HumanSoldierTest, LosingTheGroundInAnyLivingStateFallsUntilItReturns) {
    const struct {
        std::pair<int32, float> tHeld;
        int32 nState;
    } atCases[] = {
        {{0, 0.0f}, HUMANSOLDIER_STATE_STAND},
        {{4, 1.0f}, HUMANSOLDIER_STATE_WALK_FORWARD},  // walking is the mode at creation
        {{29, 1.0f}, HUMANSOLDIER_STATE_STAND},        // tense
        {{24, 1.0f}, HUMANSOLDIER_STATE_KNEEL},
        {{25, 1.0f}, HUMANSOLDIER_STATE_PRONE},
    };
    for (const auto& c : atCases) {
        SetGround(true);
        Tick();
        for (int i = 0; i < 4 && State() != c.nState; i++) Tick({c.tHeld});
        ASSERT_EQ(State(), c.nState) << c.nState;
        SetGround(false);
        Tick({c.tHeld});
        EXPECT_EQ(State(), HUMANSOLDIER_STATE_FALL) << c.nState;
        for (int i = 0; i < 5; i++) Tick({c.tHeld});
        EXPECT_EQ(State(), HUMANSOLDIER_STATE_FALL) << c.nState;
        SetGround(true);
        Tick();
        EXPECT_EQ(State(), HUMANSOLDIER_STATE_STAND) << c.nState;
        EXPECT_EQ(H()->tSpeed.vZ, 0.0f);
    }
}

TEST_F(HumanSoldierTest, TheRoofAloneKneelsAStandingSoldierAndKeepsItKneeling) {
    std::vector<int32> anStates;
    for (int i = 0; i < 6; i++) {
        H()->State.bStateSignal |= HUMAN_SIGNAL_ROOF;  // the roof pass found a ceiling below 1.8 m
        Tick();
        anStates.push_back(State());
    }
    const std::vector<int32> anExpected = {19, 27, 27, 27, 27, 27};
    EXPECT_EQ(anStates, anExpected);
    EXPECT_EQ(H()->ePose, HUMAN_POSE_CROUCH);
    Tick();  // the ceiling is gone: up again
    EXPECT_EQ(State(), HUMANSOLDIER_STATE_KNEEL_TO_STAND);
}

TEST_F(HumanSoldierTest, ARelaxedSoldierStrafesOneTickOnlyButTenseItKeepsRunning) {
    Tick({{2, 1.0f}});
    EXPECT_EQ(State(), HUMANSOLDIER_STATE_RUN_LEFT);
    Tick({{2, 1.0f}});
    EXPECT_EQ(State(), HUMANSOLDIER_STATE_STAND);
    Tick({{29, 1.0f}});  // tense: Stand again with the tense update
    Tick({{2, 1.0f}, {29, 1.0f}});
    for (int i = 0; i < 3; i++) {
        Tick({{2, 1.0f}, {29, 1.0f}});
        EXPECT_EQ(State(), HUMANSOLDIER_STATE_RUN_LEFT);
    }
    // The strafe moves to the soldier's left (its -x) at 267.6 units a tick.
    EXPECT_NEAR(H()->tLastDisplacement.vX, -267.60532f, 0.01f);
    EXPECT_NEAR(H()->tLastDisplacement.vY, 0.0f, 0.01f);
}

TEST_F(HumanSoldierTest, ChannelTwentyThreeFlipsTheWalkModeEachTick) {
    EXPECT_EQ(s->isWalkMode, 1);
    Tick({{23, 1.0f}});
    EXPECT_EQ(s->isWalkMode, 0);
    Tick({{23, 1.0f}});
    EXPECT_EQ(s->isWalkMode, 1);
}

TEST_F(HumanSoldierTest, TheAimChannelOfTheLastUpdateIsTheBodysAimValueTheBrainReads) {
    for (const float vAim : {1.0f, 0.0f}) {
        Tick({{HUMANSOLDIER_AIM_WORD, vAim}});
        EXPECT_EQ(s->vAim, vAim);
        HumanAI_ReadBody(ptBrain->ptAI);
        EXPECT_EQ(ptBrain->ptAI->tBody.vAim, vAim);
    }
}

TEST_F(HumanSoldierTest, ThePatrolsUpperBodyCommandPlaysANamedAnimationAndAnEmptyNameBlendsItBack) {
    HumanAI* ptAI = ptBrain->ptAI;
    HumanAI_ReadBody(ptAI);
    s->isUpperBodyLocked = 1;
    HumanAI_SetUpperBodyAnimation(ptAI, "stand");
    EXPECT_EQ(s->isUpperBodyLocked & 1, 0);
    ASSERT_NE(H()->tAnimState.ptUpperBody, nullptr);
    HumanAI_SetUpperBodyAnimation(ptAI, "");
    EXPECT_EQ(s->isUpperBodyLocked & 1, 1);
    EXPECT_EQ(H()->tAnimState.ptUpperBody, nullptr);
    // An animation the body does not have leaves the upper body as it is, but free.
    HumanAI_SetUpperBodyAnimation(ptAI, "no such animation");
    EXPECT_EQ(s->isUpperBodyLocked & 1, 0);
    EXPECT_EQ(H()->tAnimState.ptUpperBody, nullptr);
}

TEST_F(HumanSoldierTest, TheHeadOffsetFollowsTheBodyState) {
    const struct {
        int32 nState;
        Vector3 tLocal;
    } atCases[] = {
        {27, {-409.6f, 0, 4915.2f}}, {20, {-409.6f, 0, 4915.2f}}, {35, {-409.6f, 0, 4915.2f}},
        {36, {0, 8192.0f, 1228.8f}}, {22, {0, 8192.0f, 1228.8f}}, {38, {0, 8192.0f, 1228.8f}},
        {0, {0, 0, 6758.4f}},        {19, {0, 0, 6758.4f}},       {39, {0, 0, 6758.4f}},
    };
    // Turned a quarter to the left: the soldier's forward axis is the world's -x.
    Human_SetYaw(H(), 1.5707964f);
    for (const auto& c : atCases) {
        H()->State.nStateState = c.nState;
        Vector3 tLocal;
        Vector3d tWorld;
        HumanSoldier_GetHeadOffset(s, &tWorld, &tLocal);
        EXPECT_FLOAT_EQ(tLocal.vX, c.tLocal.vX) << c.nState;
        EXPECT_FLOAT_EQ(tLocal.vY, c.tLocal.vY) << c.nState;
        EXPECT_FLOAT_EQ(tLocal.vZ, c.tLocal.vZ) << c.nState;
        const Vector3d* p = Human_GetPosition(H());
        EXPECT_NEAR(tWorld.vX - p->vX, -c.tLocal.vY, 0.05) << c.nState;
        EXPECT_NEAR(tWorld.vY - p->vY, c.tLocal.vX, 0.05) << c.nState;
        EXPECT_NEAR(tWorld.vZ - p->vZ, c.tLocal.vZ, 0.05) << c.nState;
    }
}

TEST_F(HumanSoldierTest, EachSquadBelowSixtyFourHasItsOwnSeenDeadBit) {
    const struct {
        int32 nSquad;
        uint32 bField0, bField1;
        int isSeen;
    } atCases[] = {
        {0, 0x1u, 0, 1}, {31, 0x80000000u, 0, 1}, {32, 0, 0x1u, 1}, {63, 0, 0x80000000u, 1}, {64, 0, 0, 0}, {-1, 0, 0, 0},
    };
    for (const auto& c : atCases) {
        s->abSeenDeadBySquadBitField0 = s->abSeenDeadBySquadBitField1 = 0;
        HumanSoldier_SetSeenDeadBySquad(s, c.nSquad);
        EXPECT_EQ(s->abSeenDeadBySquadBitField0, c.bField0) << c.nSquad;
        EXPECT_EQ(s->abSeenDeadBySquadBitField1, c.bField1) << c.nSquad;
        EXPECT_EQ(HumanSoldier_IsSeenDeadBySquad(s, c.nSquad), c.isSeen) << c.nSquad;
    }
}

/*
==============================================================================
THE WEAPON STATES
==============================================================================
*/
TEST_F(HumanSoldierTest, FireWhileLoweredWithoutTenseOrWeaponUpDoesNothing) {
    Arm("WEAPON_ID_RIFLE");
    const int32 nLoaded = Item("WEAPON_ID_RIFLE")->anLoaded[0];
    for (int i = 0; i < 5; i++) Tick({{6, 1.0f}});
    EXPECT_EQ(s->pfWeaponState, HumanSoldier_WeaponLowered);
    EXPECT_EQ(Item("WEAPON_ID_RIFLE")->anLoaded[0], nLoaded);
}

TEST_F(HumanSoldierTest, LettingGoOfFireReleasesTheTriggerAndStillTenseAims) {
    Arm("WEAPON_ID_RIFLE");
    Tick({{29, 1.0f}});
    ASSERT_EQ(s->pfWeaponState, HumanSoldier_WeaponRaise);
    EndUpper();
    Tick({{29, 1.0f}, {6, 1.0f}});
    ASSERT_EQ(s->pfWeaponState, HumanSoldier_WeaponFire);
    const int32 nLoaded = Item("WEAPON_ID_RIFLE")->anLoaded[0];
    Tick({{29, 1.0f}, {6, 1.0f}});
    EXPECT_LT(Item("WEAPON_ID_RIFLE")->anLoaded[0], nLoaded);  // the trigger held fires
    Tick({{29, 1.0f}});
    EXPECT_EQ(s->pfWeaponState, HumanSoldier_WeaponAim);
    EXPECT_EQ(ptHandler->atTrigger[0].isPulled, 0);  // released in the same tick
    EXPECT_EQ(ptHandler->eStatus, WEAPONSTATUS_IDLE);
}

TEST_F(HumanSoldierTest, AHitInFireWaitsForTheHitAnimation) {
    Arm("WEAPON_ID_RIFLE");
    Tick({{29, 1.0f}});
    EndUpper();
    Tick({{29, 1.0f}, {6, 1.0f}});
    ASSERT_EQ(s->pfWeaponState, HumanSoldier_WeaponFire);
    Shoot("left hand", 0.1f);
    Tick({{29, 1.0f}, {6, 1.0f}});
    EXPECT_EQ(State(), HUMANSOLDIER_STATE_HIT);
    EXPECT_EQ(s->pfWeaponState, HumanSoldier_WeaponHitWait);
    EXPECT_EQ(ptHandler->eStatus, WEAPONSTATUS_IDLE);
    // The reaction (one tick long here) ends: fire again.
    Tick({{29, 1.0f}, {6, 1.0f}});
    Tick({{29, 1.0f}, {6, 1.0f}});
    EXPECT_EQ(s->pfWeaponState, HumanSoldier_WeaponFire);
}

TEST_F(HumanSoldierTest, AHitInReadyLowersTheWeaponWithAOneSecondBlend) {
    Arm("WEAPON_ID_RIFLE");
    Tick({{30, 1.0f}});
    EndUpper();
    Tick({{30, 1.0f}});
    ASSERT_EQ(s->pfWeaponState, HumanSoldier_WeaponReady);
    Shoot("left hand", 0.1f);
    Tick({{30, 1.0f}});
    EXPECT_EQ(s->pfWeaponState, HumanSoldier_WeaponLowered);
    const AnimBlender* ptBlend = H()->tAnimState.ptOverlayBlender;
    ASSERT_NE(ptBlend, nullptr);
    EXPECT_EQ(ptBlend->nDuration, (int32)ANIM_TICKS_PER_SECOND);  // the upper body fades out over a second
}

/*
==============================================================================
DAMAGE
==============================================================================
*/
TEST_F(HumanSoldierTest, OwnTeamAndInvulnerableBrainsTakeNothingButTheShooterCountsTheHit) {
    for (int isInvulnerable = 0; isInvulnerable < 2; isInvulnerable++) {
        Shooter()->eTeam = isInvulnerable ? 0 : 1;
        ptBrain->ptAI->isInvulnerable = (uint8)isInvulnerable;
        ptBrain->atHeard.clear();
        const int32 nHits = Shooter()->nHits;
        Shoot("center", 0.4f);
        Tick();
        EXPECT_EQ(H()->Damage.vTotal, 0.0f);
        EXPECT_EQ(State(), HUMANSOLDIER_STATE_STAND);
        EXPECT_TRUE(ptBrain->atHeard.empty());
        // The hit counts for the shooter's accuracy (a team mate's hit counts for nobody's score).
        EXPECT_EQ(Shooter()->nHits, nHits + (isInvulnerable ? 1 : 0));
    }
    ptAmmo->isAccuracyScore = 0;
    Shoot("center", 0.4f);
    EXPECT_EQ(Shooter()->nHits, 1);
}

TEST_F(HumanSoldierTest, AWoundingShotTellsTheBrainsAndPlaysAHitReaction) {
    Shoot("head", 0.25f);
    EXPECT_FLOAT_EQ(H()->Damage.vTotal, 0.25f);
    EXPECT_EQ(ptBrain->Count(14), 1);  // taking damage
    EXPECT_EQ(ptBrain->Count(36), 1);  // friendly damage seen
    EXPECT_EQ(ptBrain->Count(31), 1);  // wounded cry
    Tick();
    EXPECT_EQ(State(), HUMANSOLDIER_STATE_HIT);
}

TEST_F(HumanSoldierTest, AKillingShotAtTheLimitDiesWithoutADeathCry) {
    const struct {
        float vDamage;
        int nDeathCries;
    } atCases[] = {{1.0f, 0}, {0.3f, 1}};
    for (const auto& c : atCases) {
        HumanSoldier_SetUpDamage(s);
        H()->isDead = 0;
        H()->Damage.vTotal = 0.8f;
        ptBrain->atHeard.clear();
        Shoot("upper right leg", c.vDamage);
        EXPECT_EQ(H()->isDead, 1);
        EXPECT_EQ(ptBrain->Count(34), 1) << c.vDamage;  // friendly dying
        EXPECT_EQ(ptBrain->Count(24), c.nDeathCries) << c.vDamage;
        EXPECT_EQ(s->eDeathKind, HUMANSOLDIER_DEATH_RIFLE);
        EXPECT_EQ(Shooter()->nKills, (&c - atCases) + 1);
    }
}

TEST_F(HumanSoldierTest, KnifeHitsAndInstantDeathHeadAndGroinHitsAreNotMultiplied) {
    HumanSoldier_SetDamageTable(0, [] {
        static float av[BODYZONE_COUNT];
        for (float& v : av) v = 3.0f;
        return av;
    }());
    const struct {
        const char* zWeapon;
        const char* zBone;
        bool isInstantDeath;
        float vExpected;
    } atCases[] = {
        {"WEAPON_ID_RIFLE", "head", false, 0.3f}, {"WEAPON_ID_KNIFE", "head", false, 0.1f},
        {"WEAPON_ID_KNIFE", "left foot", false, 0.1f}, {"WEAPON_ID_RIFLE", "head", true, 0.1f},
        {"WEAPON_ID_RIFLE", "left foot", true, 0.3f},
    };
    for (const auto& c : atCases) {
        HumanSoldier_SetUpDamage(s);
        ptBrain->ptAI->hasNoInstantDeath = !c.isInstantDeath;
        Shoot(c.zBone, 0.1f, c.zWeapon);
        EXPECT_NEAR(H()->Damage.vTotal, c.vExpected, 1e-6f) << c.zWeapon << " " << c.zBone;
    }
}

TEST_F(HumanSoldierTest, TheFirstHitPastAThirdPlaysTheHeavyReactionOnce) {
    std::vector<int32> anReactions;
    for (int i = 0; i < 4; i++) {
        Shoot("center", 0.1f);  // the upper body is split into chest (from the front): x2
        Tick();
        ASSERT_EQ(State(), HUMANSOLDIER_STATE_HIT);
        anReactions.push_back(H()->tAnimState.nUpperBodyAnimIndex);
        EndUpper();
        Tick();
    }
    EXPECT_NE(anReactions[0], 91);  // 0.2 taken: light
    EXPECT_EQ(anReactions[1], 91);  // 0.4: heavy, once
    for (int32 n : {anReactions[0], anReactions[2], anReactions[3]}) {
        EXPECT_GE(n, 115);
        EXPECT_LE(n, 117);
    }
}

TEST_F(HumanSoldierTest, ADeadSoldierDropsItsWeaponAndSometimesItsGrenadeNeverAFlashBang) {
    Arm("WEAPON_ID_RIFLE");
    int nGrenades = 0, nDeaths = 0;
    for (int isFlash = 0; isFlash < 2; isFlash++) {
        WeaponType* ptGrenade = WeaponType_GetByName("WEAPON_ID_GRENADE");
        char zSaved[sizeof(ptGrenade->tId.zRegistered)];
        memcpy(zSaved, ptGrenade->tId.zRegistered, sizeof(zSaved));
        if (isFlash) snprintf(ptGrenade->tId.zRegistered, sizeof(zSaved), "WEAPON_ID_FLASHBANG");
        ptBrain->SetGrenade(ptGrenade->tId.nIndex);
        for (int i = 0; i < 16; i++) {
            Asked().clear();
            HumanSoldier_DropWeapons(s);
            nDeaths++;
            ASSERT_GE(Asked().size(), 1u);
            EXPECT_EQ(Asked()[0].second, "WEAPON_ID_RIFLE");
            if (Asked().size() == 2) {
                EXPECT_FALSE(isFlash);
                nGrenades++;
            }
        }
        memcpy(ptGrenade->tId.zRegistered, zSaved, sizeof(zSaved));
    }
    EXPECT_GT(nGrenades, 0);
    EXPECT_LT(nGrenades, 16);
    // The death state drops them too.
    Asked().clear();
    Shoot("head", 2.0f);
    Tick();
    EXPECT_EQ(State(), HUMANSOLDIER_STATE_STAND_DEATH);
    ASSERT_GE(Asked().size(), 1u);
    EXPECT_EQ(Asked()[0].second, "WEAPON_ID_RIFLE");
    Tick();
    EXPECT_EQ(s->eDeathStage, HUMANSOLDIER_DYING);
}

TEST_F(HumanSoldierTest, ADyingSoldierHitsTheGroundOnceItsAnimationEnds) {
    Shoot("left foot", 2.0f);
    Tick();
    ASSERT_EQ(State(), HUMANSOLDIER_STATE_STAND_DEATH);
    ptBrain->atHeard.clear();
    for (int i = 0; i < 3; i++) Tick();
    EXPECT_EQ(ptBrain->Count(10), 1);  // the ground impact, once
    EXPECT_EQ(H()->isDeathAnimationDone, 1);
    H()->isBodyAtRest = 1;
    Tick();
    EXPECT_EQ(s->eDeathStage, HUMANSOLDIER_DEAD);
}

// The whole loop: the brain's mission script sends the soldier along the graph to a node on its
// right; the brain turns and steps the body through "HumanUpdate" until it stands there.
TEST_F(HumanSoldierTest, ARealBrainWalksItsSoldierToANodeTurningItOnTheWay) {
    QTask* g = QTask_New(ptRoot, AIGraph_GetTaskType(), nullptr, __FILE__, __LINE__);
    LevelQTaskID_ClearInUse(7);
    LevelQTaskID_Set(7, g);
    Graph* ptGraph = reinterpret_cast<Graph*>(g);
    const Vector3d p0 = {0.0, 0.0, 0.0}, p1 = {3.0 * 4096.0, 0.0, 0.0};
    Graph_AddNode(ptGraph, 0, &p0, 0.0f, 1.0f, nullptr, 0.0f, 1, "");
    Graph_AddNode(ptGraph, 1, &p1, 0.0f, 1.0f, nullptr, 0.0f, 1, "");
    Graph_AddLink(ptGraph, 0, 1, 0);
    ptBrain->Think(150, "if (AIFunction_GetCurrentEventType() == AIEVENT_CREATE) AIAction_WalkToNode(1, 0);\n", 7);
    ASSERT_NE(ptBrain->ptAI->ptScript, nullptr);
    ASSERT_NE(ptBrain->ptAI->ptGraph, nullptr);
    const float vYaw0 = std::atan2(Human_GetOrientation(H())->avM[4], Human_GetOrientation(H())->avM[1]);
    int nTicks = 0;
    for (; nTicks < 300 && ptBrain->ptAI->CurrentNode != 1; nTicks++) {
        QTask_TriggerOptionalQTaskEventNoContext(&ptBrain->ptAI->tQTask, QTASK_EVENT_RUN);
    }
    EXPECT_EQ(ptBrain->ptAI->CurrentNode, 1);
    const Vector3d* p = Human_GetPosition(H());
    EXPECT_NEAR(p->vX, p1.vX, 4096.0);
    EXPECT_NEAR(p->vY, 0.0, 4096.0);
    // Facing +y at the start, the soldier turned a quarter to its right to walk there.
    const float vYaw = std::atan2(Human_GetOrientation(H())->avM[4], Human_GetOrientation(H())->avM[1]);
    EXPECT_GT(std::fabs(vYaw - vYaw0), 1.0f);
}

TEST_F(HumanSoldierTest, TheHitTablesHoldOnlyBodyZonesAndKnownAnimationNumbers) {
    HumanSoldier_BuildHitTables();
    for (int32 t = 0; t < HUMANSOLDIER_AI_TYPES; t++) {
        const HumanZoneConfig* ptRows = HumanSoldier_GetHitTable(t);
        for (int32 z = 0; z < BODYZONE_COUNT; z++)
            for (int32 w = 0; w < HUMANDAMAGE_ZONE_WORDS - 1; w++) {
                const int32 n = ptRows[z].anOwner[w];
                EXPECT_TRUE(n == -1 || (n >= 0 && n < HUMANSOLDIER_STATES)) << t << " " << z << " " << w;
            }
        EXPECT_EQ(ptRows[BODYZONE_GROIN].anOwner[HUMANSOLDIER_HIT_HEAVY_KNEEL - 1], 91);
        EXPECT_EQ(ptRows[BODYZONE_LEFT_FOOT].anOwner[HUMANSOLDIER_HIT_HEAVY_KNEEL - 1], 145);
    }
    // An AI type outside the six is refused and reads as type 0.
    float av[BODYZONE_COUNT] = {};
    HumanSoldier_SetDamageTable(6, av);
    HumanSoldier_SetDamageTable(-1, av);
    EXPECT_EQ(HumanSoldier_GetHitTable(6), HumanSoldier_GetHitTable(0));
    EXPECT_FLOAT_EQ(HumanSoldier_GetHitTable(0)[BODYZONE_CHEST].vMultiplier, 2.0f);
}

/*
==============================================================================
THE SILENT-KILL OFFER
==============================================================================
*/
// The activate search finds the soldier (facing +y) only from close behind, within 0.75 m of his
// forward axis, while he lives, stands in the world and is of the bad team; the answer is kind 13.
TEST_F(HumanSoldierTest, TheSoldierOffersASilentKillOnlyFromCloseBehind) {
    const struct {
        double x, y;     // the activator's eye (metres in the soldier's frame), looking along +y
        bool isDead, isGood, isOut;
        bool isOffered;
    } atCases[] = {
        {0.0, -1.2, false, false, false, true},   // behind him
        {0.5, -1.2, false, false, false, true},   // behind, 0.5 m aside
        {0.8, -1.2, false, false, false, false},  // 0.8 m aside
        {0.0, 1.2, false, false, false, false},   // in front, looking the same way: he is behind the activator
        {0.0, -3.0, false, false, false, false},  // beyond the activate reach
        {0.0, -1.2, true, false, false, false},   // dead
        {0.0, -1.2, false, true, false, false},   // of the good team
        {0.0, -1.2, false, false, true, false},   // not in the world
    };
    const float avLook[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (const auto& t : atCases) {
        SCOPED_TRACE(testing::Message() << t.x << ", " << t.y << (t.isDead ? " dead" : "") << (t.isGood ? " good" : "")
                                        << (t.isOut ? " out" : ""));
        H()->isDead = t.isDead;
        H()->eTeam = t.isGood ? HUMAN_TEAM_GOOD : HUMAN_TEAM_BAD;
        const uint8 isInWorld = H()->isInWorld;
        if (t.isOut) H()->isInWorld = 0;
        Vector3d tRoot;
        BoneDynCubeObj_GetRootBonePosition(&H()->tBoneDynCubeObj, &tRoot);
        const Vector3d tEye = {tRoot.vX + t.x * 4096.0, tRoot.vY + t.y * 4096.0, tRoot.vZ};
        GameActivateSearch q;
        LevelObject_InitActivateQuery(&q, &tEye, avLook);
        QTask* ptFound = LevelObject_FindActivation(&q);
        EXPECT_EQ(ptFound == ptHuman, t.isOffered);
        H()->isInWorld = isInWorld;
    }
    H()->isDead = 0;
    H()->eTeam = HUMAN_TEAM_BAD;
    int32 nKind = 0;
    QTask_TriggerOptionalQTaskEvent(ptHuman, ObjectEvents_GetEvent(OBJECTEVENT_GET_ACTIVATE), &nKind);
    EXPECT_EQ(nKind, LEVELOBJECT_ACTIVATE_HUMANSOLDIER);
}


/*
==============================================================================
KNIFE MARKS, SHADOW AND AIM
==============================================================================
*/
// The bones of the decal requests the soldier's body received (its type's answer replaced by a
// recorder).
std::vector<int32>& Marks() {
    static std::vector<int32> a;
    return a;
}

TEST_F(HumanSoldierTest, AStabMarksTheStruckBoneWhileTheProfileShowsHitsAShotDoesNot) {
    QTask_LinkQTaskEventHandler(HumanSoldier_GetTaskType(), BulletHole_GetCreateEvent(),
                                [](QTask*, void* pxContext) {
                                    Marks().push_back(static_cast<const BulletHoleRequest*>(pxContext)->ptHit->nBone);
                                }, __FILE__, __LINE__);
    ConfigProfile* ptProfile = Config_GetActiveProfile();
    ASSERT_NE(ptProfile, nullptr);
    const uint8 isBlood = ptProfile->isBlood;
    const struct {
        const char* zWeapon;
        uint8 isBlood;
        size_t nMarks;
    } atCases[] = {{"WEAPON_ID_KNIFE", 1, 1}, {"WEAPON_ID_KNIFE", 0, 0}, {"WEAPON_ID_RIFLE", 1, 0}};
    for (const auto& c : atCases) {
        Marks().clear();
        HumanSoldier_SetUpDamage(s);
        ptProfile->isBlood = c.isBlood;
        Shoot("left foot", 0.1f, c.zWeapon);
        EXPECT_EQ(Marks().size(), c.nMarks) << c.zWeapon << " blood " << (int)c.isBlood;
        EXPECT_NEAR(H()->Damage.vTotal, 0.1f, 1e-6f) << "the mark changes no damage";
        for (int32 nBone : Marks()) EXPECT_EQ(nBone, ptSkeleton->Bone("left foot")) << "on the bone struck";
    }
    ptProfile->isBlood = isBlood;
}

TEST_F(HumanSoldierTest, TheShadowIsInsideByTheBrainsGraphAndLyingChangesNothing) {
    const int32 eShadow = QTask_FindEvent("GetShadowInfoEvent", 1);
    ASSERT_GE(eShadow, 0);
    QTask* g = QTask_New(ptRoot, AIGraph_GetTaskType(), nullptr, __FILE__, __LINE__);
    Graph* ptGraph = reinterpret_cast<Graph*>(g);
    const Vector3d p0 = {0.0, 0.0, 0.0}, p1 = {3.0 * 4096.0, 0.0, 0.0};
    Graph_AddNode(ptGraph, 0, &p0, 0.0f, 1.0f, nullptr, 0.0f, 1, "");
    GraphNodeData* ptRoom = Graph_AddNode(ptGraph, 1, &p1, 0.0f, 1.0f, nullptr, 0.0f, 0, "");
    ASSERT_NE(ptRoom, nullptr);
    ptRoom->ptSector = ptRoot;  // any task stands for the room's sector
    HumanAI* a = ptBrain->ptAI;
    AIWaypoint tNext{};
    tNext.nNode = 1;
    const struct {
        Graph* ptGraph;
        int32 nNode;
        AIWaypoint* ptWalkingTo;
        int32 ePose;
        int32 isCasting;
    } atCases[] = {
        {nullptr, 0, nullptr, HUMAN_POSE_STAND, 0},          // no graph: inside
        {ptGraph, 0, nullptr, HUMAN_POSE_STAND, 1},          // on a terrain node
        {ptGraph, 0, nullptr, HUMAN_POSE_PRONE, 1},          // lying too
        {ptGraph, 1, nullptr, HUMAN_POSE_STAND, 0},          // on the room's node
        {ptGraph, 0, &tNext, HUMAN_POSE_STAND, 0},           // on the link into the room
    };
    H()->ptSector = nullptr;
    for (const auto& c : atCases) {
        a->ptGraph = c.ptGraph;
        a->CurrentNode = c.nNode;
        a->tReservedNodes.ptFirst = c.ptWalkingTo;
        H()->ePose = c.ePose;
        H()->isShadow = 0;
        ShadowInfo I{};
        QTask_TriggerOptionalQTaskEvent(ptHuman, (uint16)eShadow, &I);
        const int32 nCase = (int32)(&c - atCases);
        EXPECT_EQ(I.isCasting, c.isCasting) << nCase;
        EXPECT_EQ(I.ptBoneModel, ptHuman) << nCase;
        // Inside, the flat shadow shows; outside only the blood pool would.
        EXPECT_EQ(H()->isFlatShadowOn, c.isCasting ? 0 : 1) << nCase;
    }
    a->tReservedNodes.ptFirst = nullptr;
    a->ptGraph = nullptr;
    QTask_Delete(g);
}

// The pitch (about x) and yaw (about z) a bone's forward axis was turned by.
void ForwardAngles(const Bone& B, float* pvPitch, float* pvYaw) {
    const float* m = B.tOrientation.avM;
    *pvPitch = std::atan2(m[7], std::sqrt(m[1] * m[1] + m[4] * m[4]));
    *pvYaw = std::atan2(-m[1], m[4]);
}

TEST_F(HumanSoldierTest, TheAimTurnsTheSoldiersSpineAndNeckAndThePlayersSpineNeckAndHead) {
    // A bone array of the test's skeleton, every bone straight under the root at rest.
    std::vector<Bone> atBones(SoldierSkeleton::nBones);
    std::vector<float> avOffsets(3 * SoldierSkeleton::nBones, 0.0f);
    std::vector<MeshBoneTransform> atDrawn(SoldierSkeleton::nBones);
    auto Give = [&](Human* h, bool isOn) {
        BoneDynCubeObj* b = &h->tBoneDynCubeObj;
        b->ptSkeleton = ptSkeleton->ptKey;
        b->ptBones = isOn ? atBones.data() : nullptr;
        b->nBones = isOn ? SoldierSkeleton::nBones : 0;
        b->pvBoneOffsets = isOn ? avOffsets.data() : nullptr;
        b->atDrawBones = isOn ? atDrawn.data() : nullptr;
    };
    BoneDynCubeObj* o = &H()->tBoneDynCubeObj;
    Give(H(), true);
    HumanSoldier_InstallAimBones(s);
    ptBrain->ptAI->vHeadYaw = 0.4f;
    const struct {
        const char* zBone;
        float vAimPitch, vAimYaw, vPitch, vYaw;
    } atCases[] = {
        {"lower body", -0.6f, 0.0f, -0.6f * 0.17777778f, 0.0f},
        {"upper body", -0.6f, 0.0f, -0.6f * 0.5f, 0.0f},
        {"shoulders", -0.6f, 0.0f, -0.6f * 0.31111112f, 0.0f},
        {"lower body", 0.6f, 0.0f, 0.6f * 0.24705882f, 0.0f},
        {"upper body", 0.6f, 0.0f, 0.6f * 0.32352942f, 0.0f},
        {"shoulders", 0.6f, 0.0f, 0.6f * 0.33529413f, 0.0f},
        {"shoulders", 0.0f, 0.9f, 0.0f, 0.3f},
        {"head", 0.6f, 0.9f, 0.0f, 0.4f},
        {"center", 0.6f, 0.9f, 0.0f, 0.0f},
    };
    auto Pose = [&](float vPitch, float vYaw) {
        for (Bone& B : atBones) Math_QuatIdentity(&B.tRotation);
        s->vAimPitch = vPitch;
        s->vAimYaw = vYaw;
        o->isPoseChanged = 1;
        BoneDynCubeObj_UpdateBoneTransforms(o);
    };
    for (const auto& c : atCases) {
        Pose(c.vAimPitch, c.vAimYaw);
        float vPitch, vYaw;
        ForwardAngles(atBones[(size_t)ptSkeleton->Bone(c.zBone)], &vPitch, &vYaw);
        EXPECT_NEAR(vPitch, c.vPitch, 1e-4f) << c.zBone << " " << c.vAimPitch;
        EXPECT_NEAR(vYaw, c.vYaw, 1e-4f) << c.zBone << " " << c.vAimYaw;
    }
    // The player's hooks (on any human's bones): spine, neck and head each by half the share of
    // the view pitch, a pitch down by one share and up by the other; the legs not at all.
    Human* ptPlayer = Shooter();
    Give(ptPlayer, true);
    for (Bone& B : atBones) B.pfBoneHook = nullptr;
    HumanAimBones_InstallPlayer(ptPlayer);
    for (const float vAlpha : {-0.8f, 0.8f}) {
        for (Bone& B : atBones) Math_QuatIdentity(&B.tRotation);
        ptPlayer->vAlpha = vAlpha;
        ptPlayer->tBoneDynCubeObj.isPoseChanged = 1;
        BoneDynCubeObj_UpdateBoneTransforms(&ptPlayer->tBoneDynCubeObj);
        const float vShare = 0.5f * (vAlpha < 0.0f ? 0.17777778f : 0.24705882f);
        for (const char* zBone : {"upper body", "shoulders", "head", "upper left leg"}) {
            float vPitch, vYaw;
            ForwardAngles(atBones[(size_t)ptSkeleton->Bone(zBone)], &vPitch, &vYaw);
            EXPECT_NEAR(vPitch, strcmp(zBone, "upper left leg") ? vAlpha * vShare : 0.0f, 1e-4f) << zBone << " " << vAlpha;
        }
    }
    Give(ptPlayer, false);
    ptPlayer->tBoneDynCubeObj.ptSkeleton = nullptr;
    HumanSoldier_InstallAimBones(s);
    // A dead soldier's bones lie as the animation has them.
    H()->isDead = 1;
    Pose(0.6f, 0.9f);
    float vPitch, vYaw;
    ForwardAngles(atBones[(size_t)ptSkeleton->Bone("upper body")], &vPitch, &vYaw);
    EXPECT_NEAR(vPitch, 0.0f, 1e-6f);
    H()->isDead = 0;
    Give(H(), false);
}

}  // namespace
