// The guard's fighting: bursts and their accuracy, the firing and reload steps, combat idle and its
// stance check, and using a switch. A fake soldier carries the test weapons' rifle in a real weapon
// handler, its brain's actions run with a fake perception state, and the tests read the input
// record the body would get.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "gameplay/ai/actions/aicombat.h"
#include "gameplay/ai/brain/actionstack.h"
#include "gameplay/ai/graph/graph.h"
#include "gameplay/ai/graph/graphtask.h"
#include "gameplay/objects/interact/interactuse.h"
#include "gameplay/objects/interact/switch.h"
#include "gameplay/weapons_fixture.h"
#include "support/fake_combat_senses.h"
#include "support/fake_soldier.h"

namespace {

constexpr double kMetre = 4096.0;

class AICombatTest : public WeaponsTest {
protected:
    std::unique_ptr<FakeSoldierType> ptSoldiers;
    std::unique_ptr<FakeCombatSenses> ptSenses;
    HumanAI* ptAI = nullptr;
    WeaponHandler* ptGuardHandler = nullptr;
    WeaponItem* ptRifle = nullptr;

    void RegisterAfterWeapons() override {
        World_ptCurrentWorld = World_Create(64);
        BrainTypes::Register();
        Switch_RegisterTaskType();
        ptSoldiers = std::make_unique<FakeSoldierType>();
    }
    void UnregisterAfterWeapons() override {
        ptSoldiers.reset();
        Switch_UnregisterTaskType();
        BrainTypes::Unregister();
        World_Delete(World_ptCurrentWorld);
        World_ptCurrentWorld = nullptr;
    }
    void SetUp() override {
        WeaponsTest::SetUp();
        ptSenses = std::make_unique<FakeCombatSenses>();
        FakeSoldier* s = FakeSoldierType::New(ptRoot);
        ptGuardHandler = Weapon_NewHandler(&s->tQTask, -1);
        Weapon_Add(ptGuardHandler, "WEAPON_ID_RIFLE", 1);
        Weapon_RequestActivate("WEAPON_ID_RIFLE", ptGuardHandler, 0);
        ptRifle = Weapon_FindWeaponItem("WEAPON_ID_RIFLE", ptGuardHandler);
        ASSERT_NE(ptRifle, nullptr);
        ASSERT_GT(ptRifle->anLoaded[0], 0);
        ptAI = reinterpret_cast<HumanAI*>(QTask_New(&s->tQTask, HumanAI_GetType(), nullptr, __FILE__, __LINE__));
        HumanAI_ReadBody(ptAI);
        float* av = ptAI->tSettings.avValue;
        av[AISETTINGS_MIN_RANGE_ACCURACY] = 0.9f;
        av[AISETTINGS_MED_RANGE_ACCURACY] = 0.5f;
        av[AISETTINGS_MAX_RANGE_ACCURACY] = 0.1f;
        av[AISETTINGS_ACCURACY_MED_RANGE] = (float)(20.0 * kMetre);
        av[AISETTINGS_ACCURACY_MAX_RANGE] = (float)(80.0 * kMetre);
        av[AISETTINGS_PERCENT_FIRE_PER_BURST] = 1.0f;
        HumanAI_UpdateAccuracyFactors(ptAI);
    }
    void TearDown() override {
        ptSenses.reset();
        WeaponsTest::TearDown();
    }

    // The target (and tFireTarget) at a distance straight ahead of the guard at the origin.
    void TargetAt(double vMetres, int32 nTracked = -1) {
        const Vector3d t = {0.0, vMetres * kMetre, 0.0};
        ptSenses->SeeHuman(t, nTracked);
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
    // A graph of the nodes (ids 0, 1, ... linked in a chain), the guard's.
    void GiveGraph(std::initializer_list<Vector3d> atNodes) {
        Graph* g = reinterpret_cast<Graph*>(QTask_New(ptRoot, AIGraph_GetTaskType(), nullptr, __FILE__, __LINE__));
        int32 n = 0;
        for (const Vector3d& t : atNodes) {
            Graph_AddNode(g, n, &t, 0.0f, 1.0f, nullptr, 0.0f, 1, "");
            if (n > 0) Graph_AddLink(g, n - 1, n, 0);
            n++;
        }
        ptAI->ptGraph = g;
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
    TargetAt(15.0);
    for (const Case& c : atCases) {
        SCOPED_TRACE(testing::Message() << "directed " << (int)c.isDirected << " aligned " << c.isAligned << " pause " << c.nPause);
        ClearInput();
        ptSenses->isAligned = c.isAligned;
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
    ptSenses->hasVisible = false;
    AIAction tAction{};
    EXPECT_TRUE(HumanAI_FiringStep(ptAI, &tAction));
}

TEST_F(AICombatTest, TheBurstAccuracyIsTheSettingsCurveAtTheDistanceImprovedByTrackingUpToTwice) {
    struct Case {
        double vMetres;
        int32 nTracked;  // -1: no detection entry
        float vBonus;
    };
    const Case atCases[] = {{2.0, -1, 1.0f}, {20.0, -1, 1.0f}, {50.0, -1, 1.0f}, {120.0, -1, 1.0f},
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
    ptSenses->isAligned = false;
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
    EXPECT_FALSE(HumanAI_ReloadStep(ptAI, &tAction));
    EXPECT_EQ(Word(AICOMBAT_WORD_RELOAD), 1.0f);
    EXPECT_EQ(Word(AICOMBAT_WORD_FIRE), 0.0f);
    EXPECT_EQ(ptSenses->nLookAtAimPoint, 1);
    ptRifle->anLoaded[0] = 30;
    EXPECT_TRUE(HumanAI_ReloadStep(ptAI, &tAction));
}

TEST_F(AICombatTest, CombatIdleStopsForAnEnemyWithinOneAndAHalfMetresAndRunsOtherwise) {
    struct Case {
        double vMetres;
        bool isStopped;
    };
    for (const Case& c : {Case{1.0, true}, Case{3.0, false}}) {
        SCOPED_TRACE(testing::Message() << c.vMetres << " m");
        ptAI->Flags = HUMANAI_FLAG_ALERTED;
        ptAI->CurrentNode = 0;
        ptSenses->hasVisible = false;
        ptSenses->hasNearest = true;
        ptSenses->tNearest = AICombatTarget{};
        ptSenses->tNearest.isHuman = 1;
        ptSenses->tNearest.tPosition = {c.vMetres * kMetre, 0.0, 0.0};
        ptSenses->nMoves = 0;
        AIAction* a = Push(AIAction_StartCombatIdle);
        ptAI->nDestinationNode = 1;  // a cover node chosen earlier
        a->pfUpdate(ptAI, a);
        ASSERT_TRUE(IsOnStack(a));
        EXPECT_EQ(ptAI->nDestinationNode, c.isStopped ? 0 : 1);
        EXPECT_EQ(ptSenses->nMoves, c.isStopped ? 0 : 1);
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
        float vVisibility;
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
    TargetAt(0.0);
    for (const Case& c : atCases) {
        SCOPED_TRACE(testing::Message() << c.vMetres << " m, phase " << c.nPhase << (c.isFree ? " free" : " blocked"));
        ptSenses->isLineFree = c.isFree;
        ptSenses->vVisibility = c.vVisibility;
        AICombatTarget tTarget{};
        tTarget.tPosition = {0.0, c.vMetres * kMetre, 0.0};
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
    reinterpret_cast<QObj*>(s)->tPosition = {9.0 * kMetre, 1.0 * kMetre, 0.0};
    LevelQTaskID_ClearInUse(40);
    LevelQTaskID_Set(40, reinterpret_cast<QTask*>(s));
    struct Case {
        int32 nAgo;
        bool isEnded;
    };
    for (const Case& c : {Case{10, true}, Case{29, true}, Case{30, false}, Case{40, false}}) {
        SCOPED_TRACE(c.nAgo);
        s->nLastPressedTick = InteractUse_GetTick() - c.nAgo;
        ptSenses->nMoves = 0;
        AIAction* a = Push(AIAction_StartActivate, [](int32* w) { w[0] = 40; });
        EXPECT_EQ(a->ptData->anWord[1], 1);  // the node nearest to the switch
        EXPECT_NE(ptAI->Flags & HUMANAI_FLAG_STEP_FORWARD_ONLY, 0);
        EXPECT_EQ(ptSenses->tClaimed.count(reinterpret_cast<QTask*>(s)), 1u);
        a->pfUpdate(ptAI, a);
        EXPECT_EQ(IsOnStack(a), !c.isEnded);
        EXPECT_EQ(ptSenses->nMoves, c.isEnded ? 0 : 1);
        HumanAI_ClearActions(ptAI);
        EXPECT_EQ(ptAI->Flags & HUMANAI_FLAG_STEP_FORWARD_ONLY, 0);
        ptSenses->tClaimed.clear();
    }
    // At the object and facing it: prepare (channel 10, word 35) until the body uses it, then use
    // (channel 4, word 27) once it has left that state.
    s->nLastPressedTick = InteractUse_GetTick() - 100;
    ptSenses->isArrived = true;
    AIAction* a = Push(AIAction_StartActivate, [](int32* w) { w[0] = 40; });
    a->pfUpdate(ptAI, a);
    EXPECT_EQ(Word(35), 40.0f);
    ptSenses->nBodyRow = AICOMBAT_ROW_USING;
    a->pfUpdate(ptAI, a);
    a->pfUpdate(ptAI, a);
    EXPECT_EQ(Word(27), 0.0f);
    ptSenses->nBodyRow = -1;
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

#include "gameplay/brain_fixture.h"

namespace {

TEST_F(BrainTest, TheCombatNativesPushTheCombatActionsWithTheirBlocks) {
    FakeCombatSenses tSenses;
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
    tSenses.hasNearest = true;
    tSenses.tNearest.tPosition = {3.0 * kMetre, 4.0 * kMetre, 0.0};
    Send(ptAI, AIEVENT_GUNSHOT, 2, 0);
    HumanAI_DispatchEvents(ptAI);
    ASSERT_EQ(Depth(ptAI), 3);
    const AIAction* e = ptAI->ptActionTop->ptBelow->ptBelow;
    EXPECT_EQ(e->pfKind, &AIAction_StartEnemyDetection);
    EXPECT_EQ(AIActionData_GetVector(e->ptData, 2).vY, 4.0 * kMetre);
    EXPECT_EQ(AICombat_GetLastEngageTick(), InteractUse_GetTick());
}

}  // namespace
