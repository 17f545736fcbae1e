// The guard's fighting: bursts and their accuracy, the firing and reload steps, combat idle and its
// stance check, and using a switch. A fake soldier carries the test weapons' rifle in a real weapon
// handler; its brain knows its enemies through real detection entries, looks and walks through
// the movement module over a small real graph, and sees through a room of sight boxes; the tests
// read the input record the body would get.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "gameplay/ai/actions/aicombat.h"
#include "gameplay/ai/actions/aimove.h"
#include "gameplay/ai/actions/aimoveactions.h"
#include "gameplay/ai/actions/aimovequeries.h"
#include "gameplay/ai/brain/actionstack.h"
#include "gameplay/ai/graph/graph.h"
#include "gameplay/ai/graph/graphtask.h"
#include "gameplay/objects/interact/interactuse.h"
#include "gameplay/objects/interact/switch.h"
#include "gameplay/weapons_fixture.h"
#include "support/fake_soldier.h"
#include "support/seen_targets.h"
#include "support/sight_room.h"

namespace {

constexpr double kMetre = 4096.0;

class AICombatTest : public WeaponsTest {
protected:
    std::unique_ptr<FakeSoldierType> ptSoldiers;
    SeenTargets tTargets;
    SightRoom tRoom;
    HumanAI* ptAI = nullptr;
    FakeSoldier* ptBody = nullptr;
    WeaponHandler* ptGuardHandler = nullptr;
    WeaponItem* ptRifle = nullptr;

    void RegisterAfterWeapons() override {
        World_ptCurrentWorld = World_Create(64);
        BrainTypes::Register();
        Switch_RegisterTaskType();
        ptSoldiers = std::make_unique<FakeSoldierType>();
        tTargets.Register();
        tRoom.Register();
    }
    void UnregisterAfterWeapons() override {
        tRoom.Unregister();
        tTargets.Unregister();
        ptSoldiers.reset();
        Switch_UnregisterTaskType();
        BrainTypes::Unregister();
        World_Delete(World_ptCurrentWorld);
        World_ptCurrentWorld = nullptr;
    }
    void SetUp() override {
        WeaponsTest::SetUp();
        ptBody = FakeSoldierType::New(ptRoot);
        ptGuardHandler = Weapon_NewHandler(&ptBody->tQTask, -1);
        Weapon_Add(ptGuardHandler, "WEAPON_ID_RIFLE", 1);
        Weapon_RequestActivate("WEAPON_ID_RIFLE", ptGuardHandler, 0);
        ptRifle = Weapon_FindWeaponItem("WEAPON_ID_RIFLE", ptGuardHandler);
        ASSERT_NE(ptRifle, nullptr);
        ASSERT_GT(ptRifle->anLoaded[0], 0);
        ptAI = reinterpret_cast<HumanAI*>(QTask_New(&ptBody->tQTask, HumanAI_GetType(), nullptr, __FILE__, __LINE__));
        PlaceGuard({0.0, 0.0, 0.0});
        HumanAI_InitDetection(ptAI);
        float* av = ptAI->tSettings.avValue;
        av[AISETTINGS_MIN_RANGE_ACCURACY] = 0.9f;
        av[AISETTINGS_MED_RANGE_ACCURACY] = 0.5f;
        av[AISETTINGS_MAX_RANGE_ACCURACY] = 0.1f;
        av[AISETTINGS_ACCURACY_MED_RANGE] = (float)(20.0 * kMetre);
        av[AISETTINGS_ACCURACY_MAX_RANGE] = (float)(80.0 * kMetre);
        av[AISETTINGS_PERCENT_FIRE_PER_BURST] = 1.0f;
        HumanAI_UpdateAccuracyFactors(ptAI);
    }

    // The only enemy (and tFireTarget) at a distance from the guard at the origin, straight ahead
    // (+Y) or, with a negative distance, behind him; in sight and tracked for the ticks given.
    void TargetAt(double vMetres, int32 nTracked = 0) {
        tTargets.Clear(ptAI);
        const Vector3d t = {0.0, vMetres * kMetre, 0.0};
        tTargets.Enemy(ptAI, t, true, nTracked);
        ptAI->tFireTarget = t;
    }
    // An action with the start callback pushed on the brain's stack; fill sets its block first.
    AIAction* Push(AIActionCallback pfStart, const std::function<void(int32*)>& fill = nullptr) {
        AIAction* a = HumanAI_AllocAction(ptAI);
        a->ptData = HumanAI_AllocActionData(ptAI);
        if (fill) fill(a->ptData->anWord);
        a->pfStart = pfStart;
        HumanAI_PushAction(a, ptAI);
        return a;
    }
    bool IsOnStack(const AIAction* a) const {
        for (const AIAction* p = ptAI->ptActionTop; p; p = p->ptBelow)
            if (p == a) return true;
        return false;
    }
    float Word(int32 n) const { return ptAI->tInput[n]; }
    // The movement module has the guard on a route: waypoints are reserved for him.
    bool IsDriven() const { return ptAI->tReservedNodes.ptFirst != nullptr; }
    // A graph of the nodes (ids 0, 1, ... linked in a chain), the guard's; he stands on node 0.
    void GiveGraph(std::initializer_list<Vector3d> atNodes) {
        Graph* g = reinterpret_cast<Graph*>(QTask_New(ptRoot, AIGraph_GetTaskType(), nullptr, __FILE__, __LINE__));
        int32 n = 0;
        for (const Vector3d& t : atNodes) {
            Graph_AddNode(g, n, &t, 0.0f, 1.0f, nullptr, 0.0f, 1, "");
            if (n > 0) Graph_AddLink(g, n - 1, n, 0);
            n++;
        }
        ptAI->ptGraph = g;
        ptAI->CurrentNode = ptAI->nDestinationNode = ptAI->nCurrentStartNode = 0;
    }
    // The guard (body, brain and eye, as his tick reads them) standing at the point, facing +Y.
    void PlaceGuard(const Vector3d& t) {
        ptBody->tPosition = t;
        HumanAI_ReadBody(ptAI);
        ptAI->atEye[0] = ptAI->atEye[1] = ptAI->tBody.tEyePosition;
        ptAI->atView[0] = ptAI->atView[1] = ptAI->tBody.tViewOrientation;
    }
    void ClearInput() { memset(ptAI->tInput, 0, sizeof(ptAI->tInput)); }
};

TEST_F(AICombatTest, ANewBurstTakesTheFireModeRoundsTimesTheBurstFactorAndDoublesWithinTenMetres) {
    struct Case {
        int32 nFireMode;  // the rifle's rounds in succession: 1, 3, 0
        float vFactor;
        double vMetres;
        int32 nRounds;
        int32 nPauseMin, nPauseMax;
    };
    const Case atCases[] = {
        {2, 1.0f, 5.0, 10, 12, 14},   // clamped up to 5, doubled close by
        {2, 1.0f, 20.0, 5, 12, 14},
        {0, 1.0f, 5.0, 5, 3, 4},      // a short pause and no doubling below fire mode 2
        {1, 3.0f, 20.0, 9, 3, 4},
        {1, 4.0f, 20.0, 10, 3, 4},    // clamped down to 10
    };
    for (const Case& c : atCases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.nFireMode << " factor " << c.vFactor << " at " << c.vMetres);
        ptRifle->nFireMode = c.nFireMode;
        ptAI->tSettings.avValue[AISETTINGS_PERCENT_FIRE_PER_BURST] = c.vFactor;
        TargetAt(c.vMetres);
        ptAI->nBurstRounds = ptAI->nBurstPause = 0;
        ptAI->isFireDirection = 1;
        AIAction tAction{};
        EXPECT_FALSE(HumanAI_FiringStep(ptAI, &tAction));
        EXPECT_EQ(ptAI->nBurstRounds, c.nRounds);
        EXPECT_GE(ptAI->nBurstPause, c.nPauseMin);
        EXPECT_LE(ptAI->nBurstPause, c.nPauseMax);
        EXPECT_EQ(ptAI->isFireDirection, 0);
        EXPECT_EQ(Word(AICOMBAT_WORD_FIRE), 0.0f);
    }
}

TEST_F(AICombatTest, TheFiringStepPullsTheTriggerOnlyWhenDirectedAlignedAndOutOfThePause) {
    struct Case {
        uint8 isDirected;
        bool isAligned;
        int32 nPause;
        bool isFired;
    };
    const Case atCases[] = {{1, true, 0, true}, {0, true, 0, false}, {1, false, 0, false}, {1, true, 3, false}};
    for (const Case& c : atCases) {
        SCOPED_TRACE(testing::Message() << "directed " << (int)c.isDirected << " aligned " << c.isAligned << " pause " << c.nPause);
        TargetAt(c.isAligned ? 15.0 : -15.0);  // behind him he must turn first
        ClearInput();
        ptAI->isFireDirection = c.isDirected;
        ptAI->nBurstRounds = 5;
        ptAI->nBurstPause = c.nPause;
        AIAction tAction{};
        EXPECT_FALSE(HumanAI_FiringStep(ptAI, &tAction));
        EXPECT_EQ(Word(AICOMBAT_WORD_FIRE), c.isFired ? 1.0f : 0.0f);
        EXPECT_EQ(ptAI->nBurstRounds, c.isFired ? 4 : 5);
        EXPECT_EQ(ptAI->nBurstPause, c.nPause > 0 ? c.nPause - 1 : 0);
        EXPECT_EQ(Word(30), 1.0f);  // channel 5: aiming
    }
    // Without a visible target the step is done.
    tTargets.Clear(ptAI);
    AIAction tAction{};
    EXPECT_TRUE(HumanAI_FiringStep(ptAI, &tAction));
    // Nor with an enemy known but out of sight.
    tTargets.Enemy(ptAI, {0.0, 15.0 * kMetre, 0.0}, false);
    EXPECT_TRUE(HumanAI_FiringStep(ptAI, &tAction));
    // Nor with one in sight whose entry the brain has flagged to be ignored: the actions take it
    // for no target, though perception still has it; cleared, it is fired at again.
    tTargets.Clear(ptAI);
    Human* h = tTargets.Enemy(ptAI, {0.0, 15.0 * kMetre, 0.0});
    QTask* t = reinterpret_cast<QTask*>(h);
    AIDetectionEntry* e = HumanAI_GetDetectionEntry(ptAI, t);
    ASSERT_NE(e, nullptr);
    e->isIgnore = 1;
    EXPECT_EQ(HumanAI_GetTarget(ptAI, 1), t);
    EXPECT_EQ(HumanAI_GetActionTarget(ptAI), nullptr);
    EXPECT_FALSE(HumanAI_HasVisibleTarget(ptAI));
    EXPECT_TRUE(HumanAI_FiringStep(ptAI, &tAction));
    e->isIgnore = 0;
    EXPECT_EQ(HumanAI_GetActionTarget(ptAI), t);
    EXPECT_FALSE(HumanAI_FiringStep(ptAI, &tAction));
}

TEST_F(AICombatTest, TheBurstAccuracyIsTheSettingsCurveAtTheDistanceImprovedByTrackingUpToTwice) {
    struct Case {
        double vMetres;
        int32 nTracked;  // ticks since first seen
        float vBonus;
    };
    const Case atCases[] = {{2.0, 0, 1.0f}, {20.0, 0, 1.0f}, {50.0, 0, 1.0f}, {120.0, 0, 1.0f},
                            {50.0, 120, 1.5f}, {50.0, 600, 2.0f}, {2.0, 240, 2.0f}};
    const float* av = ptAI->tSettings.avValue;
    for (const Case& c : atCases) {
        SCOPED_TRACE(testing::Message() << c.vMetres << " m, tracked " << c.nTracked);
        TargetAt(c.vMetres, c.nTracked);
        HumanAI_PrepareAim(ptAI);
        ClearInput();
        ASSERT_TRUE(HumanAI_FireBurst(ptAI));
        const float d = (float)(c.vMetres * kMetre);
        const float vCurve = AISettings_AccuracyAtDistance(
            av[AISETTINGS_MIN_RANGE_ACCURACY], av[AISETTINGS_MED_RANGE_ACCURACY], av[AISETTINGS_ACCURACY_MED_RANGE],
            av[AISETTINGS_ACCURACY_MAX_RANGE], ptAI->tSettings.vAccuracyBaseMed, ptAI->tSettings.vAccuracyBaseMax, d);
        EXPECT_FLOAT_EQ(AICombat_AccuracyAtDistance(ptAI, d), vCurve);
        EXPECT_FLOAT_EQ(Weapon_GetAimFactor(ptGuardHandler), std::fmin(1.0f, vCurve * c.vBonus));
        EXPECT_EQ(Word(AICOMBAT_WORD_FIRE), 1.0f);
    }
    // Out of the 70-degree cone nothing is fired.
    TargetAt(-50.0);
    HumanAI_PrepareAim(ptAI);
    ClearInput();
    EXPECT_FALSE(HumanAI_FireBurst(ptAI));
    EXPECT_EQ(Word(AICOMBAT_WORD_FIRE), 0.0f);
}

TEST_F(AICombatTest, AnEmptyMagazineTurnsTheFiringStepIntoTheReloadStep) {
    TargetAt(15.0);
    ptAI->nBurstRounds = 4;
    ptAI->nBurstPause = 2;
    ptRifle->anLoaded[0] = 0;
    AIAction tAction{};
    tAction.pfStep = HumanAI_FiringStep;
    EXPECT_FALSE(HumanAI_FiringStep(ptAI, &tAction));
    EXPECT_EQ(tAction.pfStep, &HumanAI_ReloadStep);
    EXPECT_EQ(ptAI->nBurstRounds, 0);
    EXPECT_EQ(ptAI->nBurstPause, 0);
    ptAI->tInput[AICOMBAT_WORD_FIRE] = 1.0f;
    ptAI->tAimPoint = {10.0 * kMetre, 0.0, 0.0};  // to his right: he turns towards it while reloading
    EXPECT_FALSE(HumanAI_ReloadStep(ptAI, &tAction));
    EXPECT_EQ(Word(AICOMBAT_WORD_RELOAD), 1.0f);
    EXPECT_EQ(Word(AICOMBAT_WORD_FIRE), 0.0f);
    EXPECT_GT(Word(0), 0.0f);
    ptRifle->anLoaded[0] = 30;
    EXPECT_TRUE(HumanAI_ReloadStep(ptAI, &tAction));
}

TEST_F(AICombatTest, CombatIdleStopsForAnEnemyWithinOneAndAHalfMetresAndRunsOtherwise) {
    struct Case {
        double vMetres;
        bool isStopped;
    };
    GiveGraph({{0.0, 0.0, 0.0}, {0.0, -10.0 * kMetre, 0.0}});
    for (const Case& c : {Case{1.0, true}, Case{3.0, false}}) {
        SCOPED_TRACE(testing::Message() << c.vMetres << " m");
        ptAI->Flags = HUMANAI_FLAG_ALERTED;
        ptAI->CurrentNode = 0;
        tTargets.Clear(ptAI);
        tTargets.Enemy(ptAI, {c.vMetres * kMetre, 0.0, 0.0}, false);  // known, out of sight
        HumanAI_StopRoute(ptAI);
        AIAction* a = Push(AIAction_StartCombatIdle);
        ptAI->nDestinationNode = 1;  // a cover node chosen earlier
        a->pfUpdate(ptAI, a);
        ASSERT_TRUE(IsOnStack(a));
        EXPECT_EQ(ptAI->nDestinationNode, c.isStopped ? 0 : 1);
        EXPECT_EQ(IsDriven(), !c.isStopped);
        EXPECT_EQ((a->eFlags & AIACTIONFLAG_PUSHABLE) != 0, !c.isStopped);
        HumanAI_ClearActions(ptAI);
        EXPECT_EQ(ptAI->Flags & HUMANAI_FLAG_COMBAT_IDLE, 0);
    }
    // A squad that is not alerted ends it.
    ptAI->Flags = 0;
    AIAction* a = Push(AIAction_StartCombatIdle);
    a->pfUpdate(ptAI, a);
    EXPECT_FALSE(IsOnStack(a));
}

TEST_F(AICombatTest, TheStanceCheckGoesLowFarAwayCrouchesAtMiddleRangeAndStandsClose) {
    struct Case {
        double vMetres;
        int32 nPhase;
        bool isFree;
        float vVisibility;  // left through the wall on a blocked line
        int32 nNextPhase, nStance;
    };
    const Case atCases[] = {
        {40.0, 0, true, 1.0f, 3, 0},   // a free low line far away: the lowest stance
        {40.0, 0, false, 0.8f, 3, 0},  // enough left through what blocks it counts as free
        {20.0, 0, true, 1.0f, 1, 2},   // nearer: try the crouch line next
        {5.0, 0, false, 0.5f, 1, 2},
        {5.0, 1, true, 1.0f, 3, 2},    // a free crouch line close by: stand
        {20.0, 1, true, 1.0f, 3, 1},   // ... beyond 7 m: crouch
        {5.0, 1, false, 0.0f, 3, 2},
        {5.0, 3, true, 1.0f, 3, 2},    // the check is over
    };
    // Lanes along +Y: a free one at x = 0, then walls 1 m ahead letting 0.8, 0.5 and nothing through.
    GameMaterial atGlass[2]{};
    atGlass[0].avEngine[0] = 0.8f;
    atGlass[1].avEngine[0] = 0.5f;
    GameMaterial* aptWall[3] = {&atGlass[0], &atGlass[1], nullptr};
    for (int32 i = 0; i < 3; i++) {
        const double x = 10.0 * (i + 1);
        tRoom.Add(ptRoot, World_ptCurrentWorld, {x - 1.0, 1.0, -1.0}, {x + 1.0, 1.2, 3.0}, aptWall[i]);
    }
    for (const Case& c : atCases) {
        SCOPED_TRACE(testing::Message() << c.vMetres << " m, phase " << c.nPhase << (c.isFree ? " free" : " blocked"));
        const double x = c.isFree ? 0.0 : c.vVisibility == 0.8f ? 10.0 : c.vVisibility == 0.5f ? 20.0 : 30.0;
        ptAI->tBody.tPosition = {x * kMetre, 0.0, 0.0};
        AICombatTarget tTarget{};
        tTarget.tPosition = {x * kMetre, c.vMetres * kMetre, 0.0};
        AIActionData tData{};
        AIAction tAction{};
        tAction.ptData = &tData;
        tData.anWord[0] = c.nPhase;
        tData.anWord[1] = 2;
        HumanAI_StanceCheck(ptAI, &tAction, &tTarget);
        EXPECT_EQ(tData.anWord[0], c.nNextPhase);
        EXPECT_EQ(tData.anWord[1], c.nStance);
        EXPECT_EQ(tData.anWord[2], 2);
        // The next check presses the stance's channel: 2 (word 25) lowest, 1 (word 24) crouched.
        ClearInput();
        HumanAI_StanceCheck(ptAI, &tAction, &tTarget);
        EXPECT_EQ(Word(25), c.nStance == 0 ? 1.0f : 0.0f);
        EXPECT_EQ(Word(24), c.nStance == 1 ? 1.0f : 0.0f);
    }
}

TEST_F(AICombatTest, CombatIdleWithoutATargetStartsItsStanceCheckByTheLevelTaskIdsDigitSum) {
    struct Case {
        int32 nId;
        int32 nPhase;
    };
    ptAI->Flags = HUMANAI_FLAG_ALERTED;
    for (const Case& c : {Case{12, 1}, Case{11, 3}, Case{1907, 1}, Case{1908, 3}}) {
        SCOPED_TRACE(c.nId);
        LevelQTaskID_ClearInUse(c.nId);
        LevelQTaskID_Set(c.nId, &ptAI->tQTask);
        EXPECT_EQ(AICombat_StancePhase(ptAI), c.nPhase);
        AIAction* a = Push(AIAction_StartCombatIdle);
        EXPECT_EQ(a->ptData->anWord[0], c.nPhase);
        EXPECT_EQ(a->ptData->anWord[1], 2);
        HumanAI_ClearActions(ptAI);
        LevelQTaskID_ClearInUse(c.nId);
    }
    // With a visible target the first guard of the squad checks from the low line.
    TargetAt(10.0);
    AIAction* a = Push(AIAction_StartCombatIdle);
    EXPECT_EQ(a->ptData->anWord[0], 0);
    EXPECT_NE(ptAI->Flags & HUMANAI_FLAG_COMBAT_IDLE, 0);
}

TEST_F(AICombatTest, ActivatingASwitchFlippedLessThanThirtyTicksAgoEndsAtOnce) {
    GiveGraph({{0.0, 0.0, 0.0}, {10.0 * kMetre, 0.0, 0.0}});
    Switch* s = reinterpret_cast<Switch*>(QTask_New(ptRoot, Switch_GetTaskType(), nullptr, __FILE__, __LINE__));
    reinterpret_cast<QObj*>(s)->tPosition = {10.0 * kMetre, 1.0 * kMetre, 0.0};
    QTask* ptSwitch = reinterpret_cast<QTask*>(s);
    LevelQTaskID_ClearInUse(40);
    LevelQTaskID_Set(40, reinterpret_cast<QTask*>(s));
    struct Case {
        int32 nAgo;
        bool isEnded;
    };
    for (const Case& c : {Case{10, true}, Case{29, true}, Case{30, false}, Case{40, false}}) {
        SCOPED_TRACE(c.nAgo);
        s->nLastPressedTick = InteractUse_GetTick() - c.nAgo;
        HumanAI_StopRoute(ptAI);
        AIAction* a = Push(AIAction_StartActivate, [](int32* w) { w[0] = 40; });
        EXPECT_EQ(a->ptData->anWord[1], 1);  // the node nearest to the switch
        EXPECT_NE(ptAI->Flags & HUMANAI_FLAG_STEP_FORWARD_ONLY, 0);
        EXPECT_TRUE(HumanAI_IsObjectClaimed(ptSwitch));
        a->pfUpdate(ptAI, a);
        EXPECT_EQ(IsOnStack(a), !c.isEnded);
        EXPECT_EQ(IsDriven(), !c.isEnded);  // walking to node 1
        HumanAI_ClearActions(ptAI);
        EXPECT_EQ(ptAI->Flags & HUMANAI_FLAG_STEP_FORWARD_ONLY, 0);
        EXPECT_FALSE(HumanAI_IsObjectClaimed(ptSwitch));
    }
    // A switch another guard has claimed is not walked to.
    HumanAIClaim* ptOther = HumanAI_ClaimObject(1, ptSwitch);
    AIAction* b = Push(AIAction_StartActivate, [](int32* w) { w[0] = 40; });
    b->pfUpdate(ptAI, b);
    EXPECT_FALSE(IsOnStack(b));
    HumanAI_ReleaseClaim(ptOther);
    // At the object and facing it: prepare (channel 10, word 35) until the body uses it, then use
    // (channel 4, word 27) once it has left that state.
    s->nLastPressedTick = InteractUse_GetTick() - 100;
    PlaceGuard({10.0 * kMetre, 0.0, 0.0});  // on node 1, the switch straight ahead
    ptAI->CurrentNode = ptAI->nDestinationNode = ptAI->nCurrentStartNode = 1;
    ClearInput();
    AIAction* a = Push(AIAction_StartActivate, [](int32* w) { w[0] = 40; });
    a->pfUpdate(ptAI, a);
    EXPECT_EQ(Word(35), 40.0f);
    ptAI->tBody.nBodyState = 100;  // the body uses it
    a->pfUpdate(ptAI, a);
    a->pfUpdate(ptAI, a);
    EXPECT_EQ(Word(27), 0.0f);
    ptAI->tBody.nBodyState = 0;
    a->pfUpdate(ptAI, a);
    EXPECT_EQ(Word(27), 40.0f);
    EXPECT_FALSE(IsOnStack(a));
}

TEST_F(AICombatTest, FireAtNodeFiresAtTheNodeThenPausesAndWithTheKeepByteReloadsByItself) {
    GiveGraph({{0.0, 30.0 * kMetre, 0.0}});
    // Node 0, 10 ticks, a pause of 2 ticks after each burst, the keep byte.
    AIAction* a = Push(AIAction_StartFireAtNode, [](int32* w) {
        w[0] = 0;
        w[1] = 10;
        w[2] = 2;
        w[4] = 1;
    });
    std::vector<int> anFired;
    for (int i = 0; i < 6; i++) {
        ClearInput();
        a->pfUpdate(ptAI, a);
        anFired.push_back(Word(AICOMBAT_WORD_FIRE) != 0.0f);
    }
    EXPECT_EQ(anFired, (std::vector<int>{1, 0, 0, 0, 1, 0}));
    EXPECT_EQ(ptAI->tFirePoint.vY, 30.0 * kMetre);
    // Empty with the keep byte: the reload word, and no shot.
    ptRifle->anLoaded[0] = 0;
    ClearInput();
    a->pfUpdate(ptAI, a);
    EXPECT_EQ(Word(AICOMBAT_WORD_RELOAD), 1.0f);
    EXPECT_EQ(Word(AICOMBAT_WORD_FIRE), 0.0f);
    // The duration runs out: the action ends.
    for (int i = 0; i < 10 && IsOnStack(a); i++) a->pfUpdate(ptAI, a);
    EXPECT_FALSE(IsOnStack(a));
}

}  // namespace

#include "gameplay/senses_fixture.h"

namespace {

TEST_F(SensesTest, TheCombatNativesPushTheCombatActionsWithTheirBlocks) {
    HumanAI* ptAI = Guard(160, Script({"AIEVENT_GUNSHOT"},
                                      "if (AIFunction_GetCurrentEventType() == AIEVENT_GUNSHOT) {\n"
                                      "  AIAction_FireAtNode(1, 2, 0.5, 1, AIACTIONFLAG_NONE);\n"
                                      "  AIAction_CombatIdle(AIACTIONFLAG_NONE);\n"
                                      "  AIAction_EnemyDetection(AIACTIONFLAG_NONE);\n"
                                      "}\n"));
    Tick();
    Send(ptAI, AIEVENT_GUNSHOT, 2, 0);
    HumanAI_DispatchEvents(ptAI);
    // No enemy entry: no enemy detection; the first pushed is on top.
    ASSERT_EQ(Depth(ptAI), 2);
    const AIAction* a = ptAI->ptActionTop;
    EXPECT_EQ(a->pfStart, &AIAction_StartFireAtNode);
    EXPECT_EQ(a->ptData->anWord[0], 1);
    EXPECT_EQ(a->ptData->anWord[1], 60);
    EXPECT_EQ(a->ptData->anWord[2], 15);
    EXPECT_EQ(a->ptData->anWord[3], -1);
    EXPECT_EQ(a->ptData->anWord[4], 1);
    EXPECT_EQ(a->ptBelow->pfStart, &AIAction_StartCombatIdle);
    EXPECT_EQ(a->ptBelow->ptData->anWord[0], 1);  // level task id 160: digit sum 7, odd
    // With a living enemy entry the enemy detection is pushed with its position.
    HumanAI_ClearActions(ptAI);
    Human* ptEnemy = Target(3.0, 4.0);
    HumanAI_ReportTarget(ptAI, T(ptEnemy), Human_GetPosition(ptEnemy));
    AIDetectionEntry* e = HumanAI_GetDetectionEntry(ptAI, T(ptEnemy));
    ASSERT_NE(e, nullptr);
    for (uint8& isInSight : e->aisInSight) isInSight = 0;  // known, not in sight
    Send(ptAI, AIEVENT_GUNSHOT, 2, 0);
    HumanAI_DispatchEvents(ptAI);
    ASSERT_EQ(Depth(ptAI), 3);
    const AIAction* d = ptAI->ptActionTop->ptBelow->ptBelow;
    EXPECT_EQ(d->pfKind, &AIAction_StartEnemyDetection);
    EXPECT_EQ(AIActionData_GetVector(d->ptData, 2).vY, 4.0 * kMetre);
    EXPECT_EQ(AICombat_GetLastEngageTick(), InteractUse_GetTick());
}

}  // namespace
