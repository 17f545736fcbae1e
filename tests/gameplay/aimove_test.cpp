// Guards on the move, on the fake soldier body: arrival, a new route from the nearer end of the
// edge being walked, the step modes of an alerted guard, the kill on an unreachable destination,
// an exhausted reservation pool, the head sweep, the voice queue, and the movement, looking,
// waiting and reaction actions through their channels.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <cstring>
#include <functional>
#include <vector>

#include "gameplay/ai/actions/aimove.h"
#include "gameplay/ai/actions/aimoveactions.h"
#include "gameplay/ai/actions/aimovelook.h"
#include "gameplay/ai/nav/waypoints.h"
#include "gameplay/brain_fixture.h"
#include "sound/soundsys.h"
#include "support/wave_capture.h"

namespace {

constexpr float kDegree = 0.017453292f;

class AIMoveTest : public BrainTest {
protected:
    // Nodes at (x, y) metres, linked in a chain in the order given (a -1 x breaks the chain).
    void Line(const std::vector<std::pair<double, double>>& at, int32 nFirst = 2) {
        int32 nPrev = -1;
        for (size_t i = 0; i < at.size(); i++) {
            const int32 n = nFirst + (int32)i;
            if (at[i].first < -1000.0) {
                nPrev = -1;
                continue;
            }
            const Vector3d p = {at[i].first * kMetre, at[i].second * kMetre, 0.0};
            Graph_AddNode(ptGraph, n, &p, 0.0f, 1.0f, nullptr, 0.0f, 1, "");
            if (nPrev >= 0) Graph_AddLink(ptGraph, nPrev, n, 0);
            nPrev = n;
        }
    }
    // One brain tick of movement done by hand: the body read, the eye copied, the call, the input
    // record handed to the body.
    template <typename F>
    int Step(HumanAI* ptAI, F pfCall) {
        HumanAI_ReadBody(ptAI);
        ptAI->atEye[0] = ptAI->atEye[1] = ptAI->tBody.tEyePosition;
        ptAI->atView[0] = ptAI->atView[1] = ptAI->tBody.tViewOrientation;
        for (int32* pn : {&ptAI->nStepModeTimer, &ptAI->nDodgeTimer, &ptAI->nVoiceTimer})
            if (*pn > 0) (*pn)--;
        const int r = pfCall();
        HumanUpdateContext t = {ptAI->tInput};
        QTask_TriggerOptionalQTaskEvent(QTask_GetParent(&ptAI->tQTask), Human_GetUpdateEvent(), &t);
        memset(ptAI->tInput, 0, sizeof(ptAI->tInput));
        ptAI->nTick++;
        return r;
    }
    int Walk(HumanAI* ptAI, int32 nNode, int32 nTicks) {
        for (int32 i = 0; i < nTicks; i++)
            if (Step(ptAI, [&] { return HumanAI_WalkToNode(ptAI, nNode); })) return i;
        return -1;
    }
    HumanAI* Idle(double x = 0.0, double y = 0.0) { return Guard(-1, "", x, y); }
};

TEST_F(AIMoveTest, ArrivalIsWithinThirtyCentimetresEachWayAndTwoMetresUp) {
    HumanAI* ptAI = Idle(0.25, -0.25);
    HumanAI_ReadBody(ptAI);
    const struct {
        double x, y, z;
        int isAt;
    } atCase[] = {{0, 0, 0, 1}, {0.6, 0, 0, 0}, {0.5, 0, 0, 1}, {0.25, -0.6, 0, 0}, {0, 0, 1.9, 1}, {0, 0, -2.1, 0}};
    for (const auto& c : atCase) {
        const Vector3d t = {c.x * kMetre, c.y * kMetre, c.z * kMetre};
        EXPECT_EQ(HumanAI_IsAt(ptAI, &t), c.isAt) << c.x << " " << c.y << " " << c.z;
    }
    // Standing 0.25 m from the destination node counts as there.
    EXPECT_EQ(HumanAI_MoveToNode(ptAI, 0), 1);
}

TEST_F(AIMoveTest, WalksARouteReservingItsNodesAndReleasingThemBehindIt) {
    Line({{10, 10}, {10, 20}});  // 1 - 2 - 3 beyond node 1 at (10, 0)
    Graph_AddLink(ptGraph, 1, 2, 0);
    HumanAI* ptAI = Idle();
    const int32 nFree = AIWaypoint_GetFreeCount();
    ASSERT_EQ(Step(ptAI, [&] { return HumanAI_WalkToNode(ptAI, 3); }), 0);
    EXPECT_EQ(ptAI->tReservedNodes.nCount, 4);  // 0, 1, 2 and 3
    EXPECT_EQ(AIWaypoint_GetFreeCount(), nFree - 4);
    EXPECT_GE(Graph_GetNode(3, ptGraph)->vExtraCost, AIWAYPOINT_NODE_COST);
    const int32 nTicks = Walk(ptAI, 3, 1200);
    ASSERT_GT(nTicks, 0);
    EXPECT_EQ(ptAI->CurrentNode, 3);
    EXPECT_EQ(AIWaypoint_GetFreeCount(), nFree);
    EXPECT_EQ(Graph_GetNode(2, ptGraph)->vExtraCost, 0.0f);
    EXPECT_NEAR(Body(ptAI)->tPosition.vY / kMetre, 20.0, 0.3);
}

TEST_F(AIMoveTest, SentElsewhereMidEdgeStartsFromTheNearerEnd) {
    Line({{-10, 0}, {20, 0}}, 2);  // node 2 west of node 0, node 3 east of node 1
    Graph_AddLink(ptGraph, 2, 0, 0);
    Graph_AddLink(ptGraph, 1, 3, 0);
    HumanAI* ptAI = Idle();
    for (int32 i = 0; i < 60; i++) Step(ptAI, [&] { return HumanAI_WalkToNode(ptAI, 1); });
    ASSERT_EQ(ptAI->uselegalnodes, 1);
    EXPECT_EQ(ptAI->legalnode1, 0);
    EXPECT_EQ(ptAI->legalnode2, 1);
    Step(ptAI, [&] { return HumanAI_WalkToNode(ptAI, 3); });
    EXPECT_EQ(ptAI->nCurrentStartNode, 1);
    Step(ptAI, [&] { return HumanAI_WalkToNode(ptAI, 2); });
    EXPECT_EQ(ptAI->nCurrentStartNode, 0);
    EXPECT_GT(Walk(ptAI, 2, 900), 0);
    EXPECT_EQ(ptAI->CurrentNode, 2);
}

TEST_F(AIMoveTest, AnUnreachableDestinationKillsTheGuard) {
    Line({{0, 30}});  // node 2, linked to nothing
    HumanAI* ptAI = Idle();
    EXPECT_EQ(Step(ptAI, [&] { return HumanAI_WalkToNode(ptAI, 2); }), 0);
    EXPECT_GT(Body(ptAI)->vDamage, Body(ptAI)->vDamageLimit);
}

TEST_F(AIMoveTest, AnExhaustedReservationPoolLeavesGuardsOnTheirNodesWithAFailedRoute) {
    AIWaypoint_SetPoolLimit(5);
    std::vector<HumanAI*> apGuard;
    for (int32 i = 0; i < 4; i++) apGuard.push_back(Idle());
    for (HumanAI* g : apGuard) Step(g, [&] { return HumanAI_WalkToNode(g, 1); });
    // Each route holds two records (0 and 1; 0 is passed at once): two guards go, two stay.
    int32 nGoing = 0, nFailed = 0;
    for (HumanAI* g : apGuard) {
        EXPECT_EQ(g->CurrentNode, 0);
        EXPECT_LE(Body(g)->vDamage, Body(g)->vDamageLimit);
        if (g->tRoute.nFlags & AIROUTE_FLAG_FAILED) {
            nFailed++;
            EXPECT_EQ(g->tReservedNodes.nCount, 0);
            EXPECT_EQ(g->nDestinationNode, 0);
        } else {
            nGoing++;
        }
    }
    EXPECT_EQ(nGoing, 2);
    EXPECT_EQ(nFailed, 2);
    for (HumanAI* g : apGuard) HumanAI_StopRoute(g);
    EXPECT_EQ(AIWaypoint_GetFreeCount(), 5);
    AIWaypoint_SetPoolLimit(AIWAYPOINT_POOL_SIZE);
}

TEST_F(AIMoveTest, AnAlertedGuardStepsSidewaysTowardsHisAimPointAndKeepsThePairThirtyTicks) {
    Line({{-10, 0}, {-20, 0}}, 2);
    Graph_AddLink(ptGraph, 2, 0, 0);
    HumanAI* ptAI = Idle();
    auto Mode = [&](const Vector3d& tAim) {
        ptAI->Flags |= HUMANAI_FLAG_ALERTED;
        ptAI->tAimPoint = tAim;
        Step(ptAI, [&] { return HumanAI_WalkToNode(ptAI, 3); });
        return ptAI->eStepMode;
    };
    // The route runs west; the guard faces north. Aim point behind (east): no target, forward.
    EXPECT_EQ(Mode({50.0 * kMetre, 0.0, 0.0}), HUMANAI_STEP_FORWARD);
    for (int32 i = 0; i < 40; i++) Mode({50.0 * kMetre, 0.0, 0.0});
    // Aim point to the north, the walk goes west: sideways, towards the negative side axis.
    const Vector3d tNorth = {Body(ptAI)->tPosition.vX, 50.0 * kMetre, 0.0};
    int32 n = 0;
    while (Mode(tNorth) != HUMANAI_STEP_LEFT && n < 40) n++;
    ASSERT_LT(n, 40);
    // Aim point along the walk again: still sideways until the 30 ticks are over.
    const Vector3d tWest = {-100.0 * kMetre, 0.0, 0.0};
    int32 nKept = 0;
    while (Mode(tWest) == HUMANAI_STEP_LEFT && nKept < 100) nKept++;
    EXPECT_GE(nKept, 28);
    EXPECT_LE(nKept, 30);
    EXPECT_EQ(ptAI->eStepMode, HUMANAI_STEP_FORWARD);
}

TEST_F(AIMoveTest, TurningTowardsAPointPressesTheTurnChannelUntilAligned) {
    HumanAI* ptAI = Idle();
    HumanAI_ReadBody(ptAI);
    ptAI->atEye[0] = ptAI->tBody.tEyePosition;
    ptAI->atView[0] = ptAI->tBody.tViewOrientation;
    const Vector3d tEast = {10.0 * kMetre, 0.0, kEye};
    EXPECT_EQ(HumanAI_LookAt(ptAI, &tEast, 2.0f * kDegree, 1), 0);
    EXPECT_FLOAT_EQ(ptAI->tInput[0], 6.0f / 180.0f);  // 6 degrees a tick, towards the right
    EXPECT_EQ(ptAI->tInput[HumanAI_GetChannelWord(0, HUMANAI_CHANNEL_TURNING)], 1.0f);
    int32 nTicks = 0;
    while (!Step(ptAI, [&] { return HumanAI_LookAt(ptAI, &tEast, 2.0f * kDegree, 1); }) && nTicks < 40) nTicks++;
    EXPECT_EQ(nTicks, 15);  // 90 degrees at 6 a tick
}

/*
==============================================================================
HEAD SWEEP AND VOICES
==============================================================================
*/
TEST_F(AIMoveTest, TheHeadSweepsInItsCycleAndPausesAfterEach) {
    HumanAI* ptAI = Idle();
    ptAI->nHeadPause = 0;
    std::vector<int32> anLength;
    int32 nPhase = ptAI->nHeadPhase, nTicks = 0, nPause = 0;
    for (int32 i = 0; i < 1000 && anLength.size() < 8; i++) {
        HumanAI_UpdateHeadSweep(ptAI);
        nTicks++;
        if (ptAI->nHeadPhase != nPhase || ptAI->nHeadPause == HUMANAI_HEAD_PAUSE) {
            anLength.push_back(nTicks);
            nTicks = 0;
            nPhase = ptAI->nHeadPhase;
        }
        if (ptAI->nHeadPause > 0) nPause++;
        if (ptAI->nHeadPause > 0) {
            EXPECT_LE(std::fabs(ptAI->vHeadYaw), 45.0f * kDegree + 1e-5f);
        }
    }
    // The second cycle's first phase begins after the pause, which the count above skips.
    ASSERT_EQ(anLength.size(), 8u);
    EXPECT_EQ(std::vector<int32>(anLength.begin(), anLength.begin() + 4), (std::vector<int32>{45, 11, 90, 21}));
    EXPECT_EQ(std::vector<int32>(anLength.begin() + 5, anLength.end()), (std::vector<int32>{21, 90, 21}));
    EXPECT_EQ(anLength[4] - HUMANAI_HEAD_PAUSE + 1, 90);
}

TEST_F(AIMoveTest, ALookingGuardsHeadReturnsToStraightAheadAtOneDegreeATick) {
    HumanAI* ptAI = Idle();
    ptAI->vHeadYaw = 10.5f * kDegree;
    ptAI->tBody.isAimLocked = 1;  // a look that may not wander
    ptAI->nHeadPause = 0;
    int32 n = 0;
    while (ptAI->vHeadYaw != 0.0f && n < 50) {
        ptAI->tBody.isAimLocked = 1;
        HumanAI_UpdateHeadSweep(ptAI);
        n++;
    }
    EXPECT_EQ(n, 11);
    EXPECT_EQ(ptAI->vHeadYawTarget, 0.0f);
}

/*
==============================================================================
ACTIONS
==============================================================================
*/
class AIActionsTest : public AIMoveTest {
protected:
    HumanAI* ptAI = nullptr;
    void SetUp() override {
        AIMoveTest::SetUp();
        ptAI = Guard(150, Script({"AIEVENT_DONELOOKING"}));
        Tick();  // the creation event: the brain takes events from now on
        HumanAI_ReadBody(ptAI);
    }
    // An action with a fresh block, started as the stack starts it.
    AIAction* Start(AIActionCallback pfStart, const std::function<void(AIActionData*)>& fill = nullptr) {
        AIAction* a = HumanAI_AllocAction(ptAI);
        a->ptData = HumanAI_AllocActionData(ptAI);
        if (fill) fill(a->ptData);
        a->pfStart = pfStart;
        HumanAI_PushAction(a, ptAI);
        return a;
    }
    bool IsOn(const AIAction* a) const { return a->isUsed && ptAI->ptActionTop == a; }
    // Updates until the action ends; the ticks it ran, and what the probe saw each tick.
    int32 Run(AIAction* a, int32 nMax, const std::function<void()>& probe = nullptr) {
        for (int32 i = 0; i < nMax; i++) {
            if (!IsOn(a)) return i;
            Step(ptAI, [&] {
                HumanAI_UpdateActions(ptAI);
                if (probe) probe();
                return 0;
            });
        }
        return IsOn(a) ? -1 : nMax;
    }
    float Channel(int32 c) const { return ptAI->tInput[HumanAI_GetChannelWord(0, c)]; }
};

TEST_F(AIActionsTest, AChannelMappedToNoWordLeavesTheInput) {
    HumanAI_SetChannel(ptAI, HUMANAI_CHANNEL_ALERT, 1.0f);
    EXPECT_EQ(ptAI->tInput[30], 1.0f);
    const int32 nOld = HumanAI_MapChannel(HUMANAI_CHANNEL_ALERT, -1);
    float avBefore[HUMANAI_INPUT_WORDS];
    memcpy(avBefore, ptAI->tInput, sizeof(avBefore));
    HumanAI_SetChannel(ptAI, HUMANAI_CHANNEL_ALERT, 0.5f);
    HumanAI_MapChannel(HUMANAI_CHANNEL_ALERT, nOld);
    EXPECT_EQ(memcmp(avBefore, ptAI->tInput, sizeof(avBefore)), 0);
    EXPECT_EQ(HumanAI_GetChannelWord(6, 0), -1);  // six body types
}

TEST_F(AIActionsTest, StunnedTwoSecondsPressesTheSpecialChannelOnSixtyOneUpdates) {
    for (int32 nState : {0, 84}) {
        Body(ptAI)->nBodyState = nState;
        AIAction* a = Start(AIAction_StartStunned, [](AIActionData* d) { AIActionData_SetReal(d, 0, 2.0); });
        int32 nPressed = 0;
        EXPECT_EQ(Run(a, 100, [&] { nPressed += Channel(HUMANAI_CHANNEL_SPECIAL) == 1.0f; }), 62) << nState;
        EXPECT_EQ(nPressed, nState == 84 ? 0 : 61);
    }
}

TEST_F(AIActionsTest, WaitWithZeroEndsOnItsFirstUpdate) {
    AIAction* a = Start(AIAction_StartWait, [](AIActionData* d) { d->anWord[0] = 0; });
    EXPECT_EQ(Run(a, 10), 1);
    a = Start(AIAction_StartWait, [](AIActionData* d) { d->anWord[0] = 5; });
    EXPECT_EQ(Run(a, 10), 6);
}

TEST_F(AIActionsTest, LookAtEventWaitsItsSecondsOnceAlignedThenSaysItIsDoneLooking) {
    AIAction* a = Start(AIAction_StartLookAtEvent, [](AIActionData* d) {
        const Vector3d t = {0.0, 10.0 * kMetre, kEye};  // straight ahead: aligned at once
        AIActionData_SetVector(d, 0, &t);
        AIActionData_SetReal(d, 6, 1.0);
    });
    EXPECT_EQ(Run(a, 100, [&] { EXPECT_EQ(Channel(HUMANAI_CHANNEL_ALERT), 1.0f); }), 31);
    EXPECT_EQ(ptAI->atEventQueue[AIEVENT_DONELOOKING].nCount, 1);
    EXPECT_NEAR(ptAI->tAimPoint.vY, 10.0 * kMetre, 1e-6);
}

TEST_F(AIActionsTest, DelayedPassOnOfACloseEventWaitsNineTicks) {
    AIAction* a = Start(AIAction_StartDelayedEventPassOn, [](AIActionData* d) {
        d->anWord[0] = AIEVENT_GUNSHOT;
        const Vector3d t = {0.0, 1.0 * kMetre, kEye};
        AIActionData_SetVector(d, 2, &t);
    });
    EXPECT_EQ(a->ptData->anWord[1], 9);
    EXPECT_EQ(Run(a, 100), 10);
}

TEST_F(AIActionsTest, LookAroundEndsAfterTheSeventhReversal) {
    AIAction* a = Start(AIAction_StartLookAround);
    int32 nReversals = 0;
    float vGoal = AIActionData_GetFloat(a->ptData, 1);
    const int32 n = Run(a, 2000, [&] {
        if (!a->isUsed) return;
        if (AIActionData_GetFloat(a->ptData, 1) != vGoal) nReversals++;
        vGoal = AIActionData_GetFloat(a->ptData, 1);
        const double d = std::hypot(ptAI->tAimPoint.vX, ptAI->tAimPoint.vY);
        if (d > 0.0) {
            EXPECT_NEAR(d, 40960.0, 1.0);
        }
    });
    EXPECT_GT(n, 7 * 30);  // 45, then 90 degrees at 3 a tick, with pauses
    EXPECT_EQ(nReversals, 6);  // the seventh is on the update that ends it
}

TEST_F(AIActionsTest, EveryGameStartsTheLookAroundsToTheLeft) {
    // Consecutive look-arounds alternate their first goal; the patterns made again for a new game
    // start the alternation again, whatever the game before left.
    for (int32 nGame = 0; nGame < 3; nGame++) {
        HumanAI_InitLookAroundPatterns();
        for (int32 nLook = 0; nLook < 2 + nGame; nLook++) {
            AIAction* a = Start(AIAction_StartLookAround);
            if (nLook < 2) {
                EXPECT_FLOAT_EQ(AIActionData_GetFloat(a->ptData, 1), (nLook ? 45.0f : -45.0f) * kDegree)
                    << "game " << nGame << ", look " << nLook;
            }
            Run(a, 2000);
        }
    }
}

TEST_F(AIActionsTest, RunPanickingFromAnEventThirtyOneMetresAwayEndsAtOnce) {
    for (double vDistance : {31.0, 20.0}) {
        AIAction* a = Start(AIAction_StartRunPanicking, [&](AIActionData* d) {
            const Vector3d t = {0.0, -vDistance * kMetre, kEye};
            AIActionData_SetVector(d, 0, &t);
        });
        EXPECT_EQ(IsOn(a), vDistance < 30.0) << vDistance;
        if (IsOn(a)) HumanAI_EndAction(a, ptAI);
    }
}

TEST_F(AIActionsTest, WalkToNodeEndsAtOnceForNoNodeAndOnArrivalOtherwise) {
    AIAction* a = Start(AIAction_StartWalkToNode, [](AIActionData* d) { d->anWord[0] = 77; });
    EXPECT_FALSE(a->isUsed);
    a = Start(AIAction_StartWalkToNode, [](AIActionData* d) { d->anWord[0] = 1; });
    const int32 n = Run(a, 600);
    EXPECT_GT(n, 300);
    EXPECT_EQ(ptAI->CurrentNode, 1);
}

}  // namespace

namespace {

// Voices on OpenAL Soft's file output, with definitions of a small sounds.qsc.
class AIVoiceTest : public AIMoveTest {
protected:
    static void SetUpTestSuite() { WaveCapture_Setup(); }
    static void TearDownTestSuite() { WaveCapture_Cleanup(); }
    QTask* ptDefs = nullptr;
    QTask* ptDynamic = nullptr;
    void SetUp() override {
        AIMoveTest::SetUp();
        ASSERT_FALSE(SoundSys_IsOff());
        std::string z;
        for (int i = 1; i <= 7; i++)
            z += "DefineSound(\"line_" + std::to_string(i) + "\", \"none\", 0, 0, 0, 1, 1, 10, -1, -1, -1, -1, FALSE);\n";
        std::filesystem::create_directories("sounds");
        ScratchFolder::Put("sounds/sounds.qsc", z);
        ptDefs = SoundSys_LoadDefinitions(nullptr, "LOCAL:sounds");
        ptDynamic = QTask_New(nullptr, Level_GetDynamicType(), nullptr, __FILE__, __LINE__);
        ASSERT_NE(SoundSys_FindDef("line_1"), nullptr);
    }
    void TearDown() override {
        if (ptDynamic) QTask_Delete(ptDynamic);
        if (ptDefs) QTask_Delete(ptDefs);
        AIMoveTest::TearDown();
    }
};

TEST_F(AIVoiceTest, ASecondLineWithinTwoSecondsIsQueuedAndASixthQueuedOneDropped) {
    HumanAI* ptAI = Idle();
    HumanAI_ReadBody(ptAI);
    EXPECT_NE(HumanAI_PlayVoiceSound("line_1", ptAI, 1), nullptr);
    EXPECT_EQ(ptAI->nVoiceTimer, HUMANAI_VOICE_TICKS);
    EXPECT_EQ(HumanAI_PlayVoiceSound("line_2", ptAI, 0), nullptr);  // not queued
    EXPECT_EQ(ptAI->nQueuedVoices, 0);
    for (int i = 2; i <= 7; i++) EXPECT_EQ(HumanAI_PlayVoiceSound(("line_" + std::to_string(i)).c_str(), ptAI, 1), nullptr);
    EXPECT_EQ(ptAI->nQueuedVoices, HUMANAI_VOICE_QUEUE);  // line_7 was dropped
    EXPECT_STREQ(ptAI->azQueuedVoice[4], "line_6");
    for (int i = 0; i < 59; i++) {
        ptAI->nVoiceTimer--;
        HumanAI_PlayQueuedVoice(ptAI);
    }
    EXPECT_EQ(ptAI->nQueuedVoices, HUMANAI_VOICE_QUEUE);  // still within the two seconds
    ptAI->nVoiceTimer--;
    HumanAI_PlayQueuedVoice(ptAI);
    EXPECT_EQ(ptAI->nQueuedVoices, HUMANAI_VOICE_QUEUE - 1);
    EXPECT_EQ(ptAI->nVoiceTimer, HUMANAI_VOICE_TICKS);
    EXPECT_STREQ(ptAI->azQueuedVoice[0], "line_3");
    // A body that may not speak says nothing and queues nothing.
    ptAI->nVoiceTimer = 0;
    ptAI->tBody.isSpeechBlocked = 1;
    EXPECT_EQ(HumanAI_PlayVoiceSound("line_1", ptAI, 1), nullptr);
    EXPECT_EQ(ptAI->nQueuedVoices, HUMANAI_VOICE_QUEUE - 1);
}

}  // namespace
