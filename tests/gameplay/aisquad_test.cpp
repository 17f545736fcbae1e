// Squads on fake soldiers: the members and the dead squad, the event lists and the script's
// event pass, the shared targets and their timeout, suspicion, the state stack and the states'
// orders as the members' actions, and the voice lines with their guards.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "gameplay/ai/squad/aisquad.h"
#include "gameplay/brain_fixture.h"
#include "gameplay/objects/level/levelflow.h"
#include "game/options/config.h"
#include "sound/soundsys.h"
#include "support/wave_capture.h"

namespace {

// Fixture for squads. A test makes a squad with Squad, adds members under its task and ends with
// Loaded, or lets SquadOf do all three. Events then go in through Event and wait in the squad's
// current list until Tick runs the squad. The results are read from the squad's fields, from
// BrainLog when the script writes to it, and from the members' top actions through Order.
class SquadTest : public BrainTest {
protected:
    static void SetUpTestSuite() { WaveCapture_Setup(); }
    bool IsWithSquads() const override { return true; }

    void SetUp() override {
        BrainTest::SetUp();
        // Registered after the base SetUp and removed before the base TearDown, so the script
        // function lives strictly inside the base fixture's lifetime. A squad script that calls it
        // must run between the two.
        Script_RegisterIntFunction("RaiseSquadEvent", RaiseSquadEvent, nullptr, 1);
    }
    void TearDown() override {
        Script_UnregisterSymbol("RaiseSquadEvent");
        BrainTest::TearDown();
    }
    // A squad event of the type for the squad whose script runs.
    static ScriptValue* RaiseSquadEvent(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
        // The braces clear the fields that are not set here, so a raised event carries just its
        // type: no receiver, sender or place.
        AISquadEvent e{};
        e.eType = Script_GetIntArg(ptArgs, 0);
        // The target is whichever squad's script is being run, so the function has a meaning only
        // when called from a squad script.
        AISquad_ReceiveEvent(AISquad_GetCurrentSquad(), &e);
        return ScriptValue_SetInt(ptResult, 1);
    }

    // A squad with a script (given as text) when it has a level task id; members are added with
    // Member and the load finished with Loaded.
    AISquad* Squad(int32 nId, const std::string& zScript = "") {
        QTask* t = QTask_New(ptRoot, AISquad_GetType(), nullptr, __FILE__, __LINE__);
        // With a negative id the squad gets neither a task id nor a script file, and any text in
        // zScript is ignored. SquadOf uses -1 by default, which gives a squad whose ptScript is
        // null.
        if (nId >= 0) {
            if (!zScript.empty()) {
                std::filesystem::create_directories("AI");
                ScratchFolder::Put("AI/Squad_" + std::to_string(nId) + ".qsc", zScript);
            }
            LevelQTaskID_ClearInUse(nId);
            LevelQTaskID_Set(nId, t);
        }
        // Sent last on purpose: the script file and the id must both be in place when the squad
        // takes in its parameters. For id 20 the file is AI/Squad_20.qsc, so the id decides which
        // script belongs to the squad.
        QTask_TriggerQTaskEvent(t, TaskParams_GetUpdateInternalDataEvent(), nullptr);
        return AISquad_From(t);
    }
    // A scriptless member (its brain takes no events of its own) at (x, y) metres.
    HumanAI* Member(AISquad* s, double x = 0.0, double y = 0.0) { return Guard(-1, "", x, y, 7, &s->tQTask); }
    // Ends the load. Call it after the last Member, as SquadOf does, so that the squad sees its
    // members when it finishes loading.
    static void Loaded(AISquad* s) {
        QTask_TriggerOptionalQTaskEventNoContext(&s->tQTask, TaskFiles_GetUpdateInternalDataAfterLoadEvent());
    }
    AISquad* SquadOf(int32 nMembers, int32 nId = -1, const std::string& zScript = "") {
        AISquad* s = Squad(nId, zScript);
        // Members stand 2 m apart along x: three of them are at 0, 2 and 4 m, all with y 0.
        for (int32 i = 0; i < nMembers; i++) Member(s, 2.0 * i, 0.0);
        Loaded(s);
        return s;
    }
    static void Event(AISquad* s, int32 eType, HumanAI* ptReceiver = nullptr, QTask* ptSender = nullptr,
                      Vector3d tAt = {0.0, 0.0, 0.0}) {
        // The priority is fixed at 0 here; a test that needs an order among events calls
        // AISquad_ReceiveMemberEvent itself. The place is passed as a pointer to this function's
        // own copy, which ends with the call.
        AISquad_ReceiveMemberEvent(s, ptReceiver, eType, 0, ptSender, &tAt, nullptr);
    }
    // Looks at events still waiting. A tick empties the list, so ask before the next Tick.
    static bool HasCurrentEvent(const AISquad* s, int32 eType) {
        for (int32 i = 0; i < s->nCurrentEvents; i++)
            if (s->atCurrentEvent[i].eType == eType) return true;
        return false;
    }
    // The squad command the member carries out (its top action's first word), 0 for none.
    static int32 Order(const HumanAI* m) { return m->ptActionTop ? m->ptActionTop->nWord : 0; }
};

/*
==============================================================================
SQUAD
==============================================================================
*/
TEST_F(SquadTest, ASquadWithoutSoldiersIsDeadAfterLoading) {
    AISquad* s = SquadOf(0);
    Tick();
    EXPECT_TRUE(s->Dead);
    EXPECT_EQ(s->NumActions, 0);  // a dead squad runs no state
    AISquad* t = SquadOf(1);
    Tick();
    EXPECT_FALSE(t->Dead);
    EXPECT_EQ(AISquad_GetCurrentState(t), AISquadState_Idle);
    // Death is set both in the brain's copy of the body and in the body itself, so the result does
    // not depend on whether the copy is refreshed before the squad counts its living members.
    AISquad_GetMember(t, 0)->tBody.isDead = 1;
    Body(AISquad_GetMember(t, 0))->isDead = 1;
    Tick();
    EXPECT_TRUE(t->Dead);
}

// No tick runs between the events and the checks, so the merging must happen on receipt. The door
// event shows that a different type keeps its own entry; the gunshot entry is then looked for in
// both places, as its position in the list is not part of the rule.
TEST_F(SquadTest, ThreeEventsOfOneTypeBecomeOneWithThreeReceivers) {
    AISquad* s = SquadOf(3);
    for (int32 i = 0; i < 3; i++) Event(s, AIEVENT_GUNSHOT, AISquad_GetMember(s, i));
    Event(s, AIEVENT_DOOR, AISquad_GetMember(s, 0));
    ASSERT_EQ(s->nCurrentEvents, 2);
    const AISquadEvent* e = s->atCurrentEvent[0].eType == AIEVENT_GUNSHOT ? &s->atCurrentEvent[0] : &s->atCurrentEvent[1];
    EXPECT_EQ(e->nReceivers, 3);
}

// The script runs once for each event and logs its type. The gunshot has value 3 and the walk 7,
// so the gunshot comes first. The door is raised while the gunshot is being handled, yet it is
// missing from the log after the first tick and appears after the second: the pass does not take
// in events that arrive during it.
TEST_F(SquadTest, EventsAreHandledLargestPriorityValueLastAndOneRaisedByTheScriptOnTheNextTick) {
    AISquad* s = SquadOf(1, 20, "BrainLog(AISquad_GetEvent());\n"
                                "if (AISquad_GetEvent() == AIEVENT_GUNSHOT) RaiseSquadEvent(AIEVENT_DOOR);\n");
    HumanAI* m = AISquad_GetMember(s, 0);
    AISquad_ReceiveMemberEvent(s, m, AIEVENT_GUNSHOT, 3, nullptr, &m->tBody.tPosition, nullptr);
    AISquad_ReceiveMemberEvent(s, m, AIEVENT_WALK, 7, nullptr, &m->tBody.tPosition, nullptr);
    Tick();
    EXPECT_EQ(BrainLog(), (std::vector<int32>{AIEVENT_GUNSHOT, AIEVENT_WALK}));
    Tick();
    EXPECT_EQ(BrainLog(), (std::vector<int32>{AIEVENT_GUNSHOT, AIEVENT_WALK, AIEVENT_DOOR}));
}

// Without a script program the events cannot be handled: they are dropped every tick (so the
// lists never fill) while the states go on.
TEST_F(SquadTest, ASquadWithoutAScriptDropsItsEventsAndStillRunsItsStates) {
    AISquad* s = SquadOf(1);
    ASSERT_EQ(s->ptScript, nullptr);
    Tick();
    AISquad_PushState(s, AISquadState_HoldArea, nullptr);
    // Two types in turn, twenty of each, merge into two entries. The next tick must drop both
    // although no script can handle them.
    for (int32 i = 0; i < 40; i++) Event(s, AIEVENT_GUNSHOT + (i % 2), AISquad_GetMember(s, 0));
    EXPECT_EQ(s->nCurrentEvents, 2);
    Tick();
    EXPECT_EQ(s->nCurrentEvents, 0);
    Tick(150);  // HoldArea without a target ends after 150 ticks
    EXPECT_EQ(AISquad_GetCurrentState(s), AISquadState_Idle);
}

TEST_F(SquadTest, ATargetNotReportedTimesOutOnThe151stTickAndLostSightFollows) {
    AISquad* s = SquadOf(1, 21, "BrainLog(AISquad_GetEvent());\n");
    // Five seconds at 30 ticks a second make 150 ticks: the target is still held after Tick(150)
    // and goes on the one after it.
    s->nTargetTimeout = 5;
    Tick();  // the idle state is pushed (and releases targets)
    FakeSoldier* ptEnemy = FakeSoldierType::New(ptRoot);
    Event(s, AIEVENT_ENEMYDETECTION, AISquad_GetMember(s, 0), &ptEnemy->tQTask, {4096.0, 0.0, 0.0});
    ASSERT_EQ(s->nTargets, 1);
    Tick(150);
    EXPECT_EQ(s->nTargets, 1);
    // Cleared so that the comparison below sees just what the script logged on the tick that drops
    // the target.
    BrainLog().clear();
    Tick();
    EXPECT_EQ(s->nTargets, 0);
    EXPECT_EQ(BrainLog(), std::vector<int32>{AIEVENT_LOSTSIGHTOFENEMY});
}

// Targets are held weakly: one whose task is deleted goes at once, with the lost-sight event.
TEST_F(SquadTest, ADeletedTargetIsDroppedAtOnce) {
    AISquad* s = SquadOf(1, 22, "BrainLog(AISquad_GetEvent());\n");
    Tick();
    FakeSoldier* ptEnemy = FakeSoldierType::New(ptRoot);
    Event(s, AIEVENT_ENEMYDETECTION, AISquad_GetMember(s, 0), &ptEnemy->tQTask, {4096.0, 0.0, 0.0});
    // An ordinary tick first, to show that the target stays while its task exists. The loss after
    // the deletion then takes a single tick, with no wait for the timeout.
    Tick();
    ASSERT_EQ(s->nTargets, 1);
    QTask_Delete(&ptEnemy->tQTask);
    BrainLog().clear();
    Tick();
    EXPECT_EQ(s->nTargets, 0);
    EXPECT_EQ(BrainLog(), std::vector<int32>{AIEVENT_LOSTSIGHTOFENEMY});
}

TEST_F(SquadTest, SuspicionRaisesItsEventAboveTheThresholdAndIgnoresRepeatsWithinNinetyTicks) {
    // Suspicion falls by one a tick and an increase adds 300; the event needs more than 630. After
    // 269 ticks the sum is 600 - 269 + 300 = 631 and the event is raised; after 270 it is exactly
    // 630 and is not.
    const struct {
        int32 nDecay;   // ticks of decay before the third increase
        bool isRaised;
    } atCases[] = {{269, true}, {270, false}};  // 600 - decay + 300 must pass 630
    for (const auto& c : atCases) {
        AISquad* s = SquadOf(1);
        Tick();
        const Vector3d p = {0.0, 0.0, 0.0};
        AISquad_IncreaseSuspicion(s, &p);
        AISquad_IncreaseSuspicion(s, &p);  // within 90 ticks: ignored
        EXPECT_EQ(s->SuspicionLevel, 300);
        // Ends the 90-tick guard by hand. Waiting it out would let the level decay, and the exact
        // 600 below would not hold.
        s->DisallowIncreaseSuspicionTimer = 0;
        AISquad_IncreaseSuspicion(s, &p);
        EXPECT_EQ(s->SuspicionLevel, 600);
        EXPECT_FALSE(HasCurrentEvent(s, AIEVENT_REACTTOSUSPICION));
        s->DisallowIncreaseSuspicionTimer = 0;
        Tick(c.nDecay);
        AISquad_IncreaseSuspicion(s, &p);
        // Checked straight after the increase: this squad has no script, so the next tick would
        // drop the event.
        EXPECT_EQ(HasCurrentEvent(s, AIEVENT_REACTTOSUSPICION), c.isRaised) << c.nDecay;
        QTask_Delete(&s->tQTask);
    }
}

TEST_F(SquadTest, TheHundredAndFirstSquadIsFatal) {
    for (int32 i = 0; i < AISQUAD_MAX_SQUADS; i++) Squad(-1);
    // The statement runs in a child process, so the handlers set in it do not reach the other
    // tests. The fatal handler prints to stderr because that is where the expected message is
    // looked for.
    EXPECT_DEATH(
        {
            Error_SetFatalHandler([](const char* z) { return fprintf(stderr, "%s\n", z) * 0; });
            Error_SetExitHandler(nullptr);
            Squad(-1);
        },
        "QTaskList is full");
}

/*
==============================================================================
STATES
==============================================================================
*/
TEST_F(SquadTest, SwitchStateAboveNineOrToPatrolEmptiesTheStackAndAFifthPushIsIgnored) {
    AISquad* s = SquadOf(2);
    Tick();
    for (int32 eState : {12, AISquadState_Patrol}) {
        AISquad_SwitchState(s, AISquadState_HoldArea, -1);
        ASSERT_EQ(AISquad_GetCurrentState(s), AISquadState_HoldArea);
        AISquad_SwitchState(s, eState, -1);
        // The stack is empty right after the switch; idle is pushed by the next tick, not by the
        // switch itself.
        EXPECT_EQ(s->NumActions, 0) << eState;
        Tick();
        EXPECT_EQ(AISquad_GetCurrentState(s), AISquadState_Idle);
        EXPECT_EQ(s->NumActions, 1);
    }
    // Idle already holds the bottom place, so these pushes start from a count of one, not zero.
    for (int32 i = 0; i < 5; i++) AISquad_PushState(s, AISquadState_HoldArea, nullptr);
    EXPECT_EQ(s->NumActions, AISQUAD_ACTIONS);
}

TEST_F(SquadTest, AStateWaitsForItsVoiceLine) {
    AISquad* s = SquadOf(1);
    Tick();
    AISquad_SwitchState(s, AISquadState_HoldArea, -1);
    // A plain container plays the part of the voice line: the state waits for as long as the task
    // behind its reference exists, whatever its type.
    QTask* ptLine = QTask_New(ptRoot, Container_GetTypeId(), nullptr, __FILE__, __LINE__);
    s->atAction[s->NumActions - 1].ptRef = AISquad_Ref(ptLine);
    Tick(200);  // HoldArea would end after 150 quiet ticks
    EXPECT_EQ(AISquad_GetCurrentState(s), AISquadState_HoldArea);
    QTask_Delete(ptLine);
    // Enough for the whole 150-tick wait to run from the end of the line, with two ticks to spare.
    Tick(152);
    EXPECT_EQ(AISquad_GetCurrentState(s), AISquadState_Idle);
}

TEST_F(SquadTest, InquireSendsTheReporterToCheckAndTheOthersToLook) {
    AISquad* s = SquadOf(3, 23, "AISquad_SwitchState(AISquadState_Inquire);\n");
    Tick();
    // The last member reports, so that his move to the front shows: he must be found at index 0
    // afterwards. The others are therefore read by index after the tick, not before.
    HumanAI* ptReporter = AISquad_GetMember(s, 2);
    Event(s, AIEVENT_GUNSHOT, ptReporter, nullptr, {20.0 * kMetre, 0.0, 0.0});
    Tick();
    EXPECT_EQ(AISquad_GetCurrentState(s), AISquadState_Inquire);
    EXPECT_EQ(AISquad_GetMember(s, 0), ptReporter);  // the reporter leads
    EXPECT_EQ(Order(ptReporter), AISQUADCMD_GOCHECK);
    EXPECT_EQ(Order(AISquad_GetMember(s, 1)), AISQUADCMD_LOOKATNODE);
    EXPECT_EQ(Order(AISquad_GetMember(s, 2)), AISQUADCMD_LOOKATNODE);
    EXPECT_GE(ptReporter->ptActionTop->nDelay, 6);  // the reaction delay of a state other than idle
    EXPECT_LE(ptReporter->ptActionTop->nDelay, 18);
}

// The search's two group leaders go round the search point: five steps a round (the centre, then
// the four corners), the corners at 15 m, then 30 and 45 m on the harder levels.
TEST_F(SquadTest, SearchAreaMakesOneRoundPerDifficultyLevelAtFifteenMetreSteps) {
    int32 nId = 2;
    std::vector<double> avCorner;
    // Three rings of four corners, at 15, 30 and 45 m on both axes, so that the widest search has
    // a node at each corner it asks for.
    for (int32 k = 1; k <= 3; k++)
        for (int32 sx : {-1, 1})
            for (int32 sy : {-1, 1}) {
                const Vector3d p = {sx * 15.0 * k * kMetre, sy * 15.0 * k * kMetre, 0.0};
                Graph_AddNode(ptGraph, nId++, &p, 0.0f, 1.0f, nullptr, 0.0f, 1, "");
            }
    for (int32 eDifficulty = 0; eDifficulty <= 2; eDifficulty++) {
        Config_GetActiveProfile()->eDifficulty = eDifficulty;
        AISquad* s = SquadOf(2);
        Tick();
        AISquad_SwitchState(s, AISquadState_SearchArea, -1);
        std::set<int32> anRadius;  // metres from the centre on each axis, of group 0's goals
        int32 nMoves = 0, nLast = -1;
        for (int32 t = 0; t < 400 && AISquad_GetCurrentState(s) == AISquadState_SearchArea; t++) {
            Tick();
            for (int32 i = 0; i < AISquad_MemberCount(s); i++) {
                HumanAI* m = AISquad_GetMember(s, i);
                if (Order(m) != AISQUADCMD_MOVE) continue;
                const int32 nNode = m->ptActionTop->ptData->anWord[0];
                if (i == 0 && nNode != nLast) {  // the same goal again is no new step
                    Vector3d p;
                    Graph_GetNodeWorldPosition(Graph_GetNode(nNode, ptGraph), &p);
                    // One axis is enough, since a corner lies equally far out on x and y. Rounding
                    // to whole metres lets the set be compared exactly.
                    anRadius.insert((int32)std::lround(std::fabs(p.vX) / kMetre));
                    nMoves++;
                    nLast = nNode;
                }
                // The member is put at his goal at once instead of walking there, so the search
                // moves on by its steps and 400 ticks are plenty.
                HumanAI_ClearActions(m);
                HumanAI_SetCurrentNode(m, nNode);  // arrived
            }
        }
        EXPECT_EQ(AISquad_GetCurrentState(s), AISquadState_Idle) << eDifficulty;
        // For difficulty 1 the wanted distances are 0, 15 and 30 m, and the moves 5 * 2 = 10.
        std::set<int32> anWanted = {0};
        for (int32 k = 1; k <= eDifficulty + 1; k++) anWanted.insert(15 * k);
        EXPECT_EQ(anRadius, anWanted) << eDifficulty;
        EXPECT_EQ(nMoves, 5 * (eDifficulty + 1)) << eDifficulty;
        QTask_Delete(&s->tQTask);
    }
    Config_GetActiveProfile()->eDifficulty = 0;
}

TEST_F(SquadTest, DangerEnteredASecondTimeBeforeIdleTimesOutOnItsNextTick) {
    AISquad* s = SquadOf(2, 24, "BrainLog(AISquad_GetEvent());\n");
    Tick();
    AISquad_SwitchState(s, AISquadState_Danger, -1);
    EXPECT_TRUE(s->Flags & AISQUAD_FLAG_DANGER);
    Tick(20);  // phase 0 waits 15 ticks, then every member takes cover
    EXPECT_EQ(Order(AISquad_GetMember(s, 0)), AISQUADCMD_TAKECOVER);
    // Entered again while the danger flag from the first time is still up. The log is cleared
    // between the two ticks that follow, so the timeout event has to reach the script on the
    // second.
    AISquad_SwitchState(s, AISquadState_Danger, -1);
    Tick();
    BrainLog().clear();
    Tick();
    EXPECT_EQ(BrainLog(), std::vector<int32>{AIEVENT_DANGERSTATETIMEOUT});
    Tick();
    EXPECT_EQ(AISquad_GetCurrentState(s), AISquadState_Idle);
    EXPECT_FALSE(s->Flags & AISQUAD_FLAG_DANGER);
}

TEST_F(SquadTest, MoveSendsTheLeaderAndTheOthersFollowInFormation) {
    AISquad* s = SquadOf(3, 25, "AISquad_MoveToNode(1);\n");
    Tick();
    // The gunshot merely gives the script a reason to run. One tick then covers the script's
    // order, the change of state and the members' new actions.
    Event(s, AIEVENT_GUNSHOT, AISquad_GetMember(s, 0));
    Tick();
    EXPECT_EQ(AISquad_GetCurrentState(s), AISquadState_Move);
    HumanAI* ptLeader = AISquad_GetMember(s, 0);
    EXPECT_EQ(Order(ptLeader), AISQUADCMD_MOVE);
    EXPECT_EQ(ptLeader->ptActionTop->ptData->anWord[0], 1);
    EXPECT_EQ(Order(AISquad_GetMember(s, 1)), AISQUADCMD_FORMATION);
    EXPECT_EQ(Order(AISquad_GetMember(s, 2)), AISQUADCMD_FORMATION);
}

// Leapfrog's regroup: every member covers while his flank counter is young; once it is past 150
// ticks only the one lying down stays with the covering group and the others advance.
TEST_F(SquadTest, LeapfrogKeepsAMemberLyingDownWithTheCoveringGroup) {
    AISquad* s = SquadOf(3);
    FakeSoldier* ptEnemy = FakeSoldierType::New(ptRoot);
    ptEnemy->eTeam = HUMAN_TEAM_GOOD;
    ptEnemy->tPosition = {0.0, 20.0 * kMetre, 0.0};
    Tick();
    AISquad_ReportTarget(s, &ptEnemy->tQTask, &ptEnemy->tPosition);
    ASSERT_EQ(s->nTargets, 1);
    HumanAI* ptProne = AISquad_GetMember(s, 1);
    Body(ptProne)->ePose = HUMAN_POSE_PRONE;
    AISquad_SwitchState(s, AISquadState_Leapfrog, -1);
    Tick();
    ASSERT_EQ(AISquad_GetCurrentState(s), AISquadState_Leapfrog);
    EXPECT_EQ(s->atGroup[0].nMembers, 3) << "all cover at first";
    EXPECT_EQ(s->atGroup[1].nMembers, 0);
    for (int32 t = 0; t < 200; t++) {
        // Reported again on each tick, so that the target does not time out while the flank
        // counters pass 150.
        AISquad_ReportTarget(s, &ptEnemy->tQTask, &ptEnemy->tPosition);
        Tick();
    }
    ASSERT_EQ(AISquad_GetCurrentState(s), AISquadState_Leapfrog);
    // Asserted rather than expected, because the next line reads the group's first member.
    ASSERT_EQ(s->atGroup[0].nMembers, 1);
    EXPECT_EQ(AISquad_MemberAt(s, 0, 0), ptProne);
    EXPECT_EQ(s->atGroup[1].nMembers, 2);
    for (int32 i = 0; i < s->atGroup[1].nMembers; i++) EXPECT_NE(AISquad_MemberAt(s, 1, i), ptProne);
}

TEST_F(SquadTest, FormationSlotsFollowTheirTables) {
    // The facing is a direction, not a unit vector: formation 3, slot 3 gives (-1, 1), about 1.41
    // long. Slot 0 has no offset and no facing.
    const struct {
        int32 nFormation, nSlot;
        Vector3 tOffset, tFacing;
    } atCases[] = {
        {0, 3, {0, 0, 0}, {0, 0, 0}},       {1, 1, {-1, -1, 0}, {0, 1, 0}}, {1, 4, {2, -2, 0}, {0, 1, 0}},
        {2, 2, {-1, -1, 0}, {-1, 0, 0}},    {3, 3, {-1, -3, 0}, {-1, 1, 0}}, {4, 2, {1, 1.5f, 0}, {0, 1, 0}},
        {3, 0, {0, 0, 0}, {0, 0, 0}},
    };
    for (const auto& c : atCases) {
        Vector3 o, f;
        AISquad_GetFormationSlot(c.nFormation, c.nSlot, &o, &f);
        EXPECT_NEAR(o.vX, c.tOffset.vX, 1e-5) << c.nFormation << " " << c.nSlot;
        EXPECT_NEAR(o.vY, c.tOffset.vY, 1e-5) << c.nFormation << " " << c.nSlot;
        EXPECT_NEAR(f.vX, c.tFacing.vX, 1e-5) << c.nFormation << " " << c.nSlot;
        EXPECT_NEAR(f.vY, c.tFacing.vY, 1e-5) << c.nFormation << " " << c.nSlot;
    }
}

/*
==============================================================================
VOICES
==============================================================================
*/
class SquadVoiceTest : public SquadTest {
protected:
    // This task and ptDynamic have no parent, so deleting ptRoot does not reach them and TearDown
    // must delete both. ptFlow hangs under ptRoot and goes with it.
    QTask* ptDefs = nullptr;
    QTask* ptDynamic = nullptr;
    LevelFlow* ptFlow = nullptr;
    void SetUp() override {
        SquadTest::SetUp();
        // A failed assertion here ends SetUp and skips the test body, but TearDown still runs;
        // this is why it checks its pointers for null.
        ASSERT_FALSE(SoundSys_IsOff());
        std::string z;
        for (const char* zLine : {"GV_11", "GV_01", "GV_02", "GV_60", "GV_80", "GV_81", "GV_82", "GV_47", "GV_48"})
            for (const char* zVoice : {"_01", "_02"})
                z += std::string("DefineSound(\"") + zLine + zVoice + "\", \"none\", 0, 0, 0, 1, 1, 10, -1, -1, -1, -1, FALSE);\n";
        std::filesystem::create_directories("sounds");
        ScratchFolder::Put("sounds/sounds.qsc", z);
        ptDefs = SoundSys_LoadDefinitions(nullptr, "LOCAL:sounds");
        ptDynamic = QTask_New(nullptr, Level_GetDynamicType(), nullptr, __FILE__, __LINE__);
        LevelFlow_RegisterTaskType();
        ptFlow = reinterpret_cast<LevelFlow*>(QTask_New(ptRoot, LevelFlow_GetTypeId(), nullptr, __FILE__, __LINE__));
        ptFlow->nTick = 1000;
        // The timers are shared by all squads and outlast a test. As the clock starts at 1000
        // again each time, an old stamp could mute a line in the next test.
        AISquad_ResetVoiceTimers();
    }
    void TearDown() override {
        // The root goes first, while the sound definitions and task types its tasks use still
        // exist. The pointer is then cleared so that the base TearDown does not find a deleted
        // task.
        if (ptRoot) QTask_Delete(ptRoot);
        ptRoot = nullptr;
        if (ptDynamic) QTask_Delete(ptDynamic);
        if (ptDefs) QTask_Delete(ptDefs);
        LevelFlow_UnregisterTaskType();
        SquadTest::TearDown();
    }
    // A quiet member: its own two-second voice guard cleared.
    static HumanAI* Speaker(AISquad* s, int32 i) {
        // The index follows the squad's present order, which can change, for instance when a
        // reporter becomes leader. Call this just before the line is to be spoken.
        HumanAI* m = AISquad_GetMember(s, i);
        m->nVoiceTimer = 0;
        return m;
    }
};

TEST_F(SquadVoiceTest, ALineIsHeardOnceWithinFiveSecondsAcrossSquads) {
    AISquad* a = SquadOf(2);
    AISquad* b = SquadOf(2);
    EXPECT_NE(AISquad_PlayVoice(AIVoice_HoldArea, a, Speaker(a, 0)), nullptr);
    // Five seconds are 150 ticks, so at 149 the other squad is still refused and at 150 it is
    // heard. The refused try must not restart the wait, or the last one would fail too.
    ptFlow->nTick += 149;
    EXPECT_EQ(AISquad_PlayVoice(AIVoice_HoldArea, b, Speaker(b, 0)), nullptr);
    ptFlow->nTick += 1;
    EXPECT_NE(AISquad_PlayVoice(AIVoice_HoldArea, b, Speaker(b, 1)), nullptr);
}

TEST_F(SquadVoiceTest, AOneMemberSquadSkipsCompanyLinesButSaysLostTarget) {
    AISquad* s = SquadOf(1);
    EXPECT_EQ(AISquad_PlayVoice(AIVoice_HoldArea, s, Speaker(s, 0)), nullptr);
    // A different voice from the one above, and the speaker's own guard is cleared again, so
    // neither time limit can explain the refusal; the squad's size does.
    EXPECT_EQ(AISquad_PlayVoice(AIVoice_HurryUp, s, Speaker(s, 0)), nullptr);
    EXPECT_NE(AISquad_PlayVoice(AIVoice_LostTarget, s, Speaker(s, 0)), nullptr);
}

TEST_F(SquadVoiceTest, AKilledSpeakersLineStopsOnTheNextTick) {
    AISquad* s = SquadOf(2);
    HumanAI* m = Speaker(s, 1);
    QTask* ptLine = AISquad_PlayVoice(AIVoice_LostTarget, s, m);
    ASSERT_NE(ptLine, nullptr);
    // The reference is what the test looks at later: once the line is deleted, ptLine itself must
    // not be used. The reference stays valid with no task behind it and is released at the end.
    QTaskRef* r = AISquad_Ref(ptLine);
    Tick();
    EXPECT_NE(AISquad_RefTask(r), nullptr);
    EXPECT_EQ(s->nVoices, 1);
    Body(m)->isDead = 1;
    m->tBody.isDead = 1;
    Tick();
    EXPECT_EQ(AISquad_RefTask(r), nullptr);
    EXPECT_EQ(s->nVoices, 0);
    AISquad_Release(&r);
}

TEST_F(SquadVoiceTest, TheNativeClampsItsVoiceToTheTable) {
    // 25 lies beyond the table and -3 before it. The first must stamp the timer of
    // AIVoice_ManDown, the second that of AIVoice_HurryUp.
    AISquad* s = SquadOf(2, 26, "if (AISquad_GetEvent() == AIEVENT_GUNSHOT) AISquad_PlaySoundAtReceiversPos(25);\n"
                                "if (AISquad_GetEvent() == AIEVENT_DOOR) AISquad_PlaySoundAtReceiversPos(-3);\n");
    Tick();
    Event(s, AIEVENT_GUNSHOT, Speaker(s, 0));
    Tick();
    EXPECT_EQ(AISquad_GetVoiceTimer(AIVoice_ManDown), ptFlow->nTick);
    Event(s, AIEVENT_DOOR, Speaker(s, 1));
    Tick();
    EXPECT_EQ(AISquad_GetVoiceTimer(AIVoice_HurryUp), ptFlow->nTick);
}

TEST_F(SquadVoiceTest, InquireWithAVoiceClearsThatVoicesTimerFirst) {
    AISquad* s = SquadOf(2);
    Tick();
    ASSERT_NE(AISquad_PlayVoice(AIVoice_WhatsThat, s, Speaker(s, 1)), nullptr);
    // Ten ticks are well inside the 150-tick guard, so the line would be refused and its timer
    // would keep the old stamp if the switch did not clear it first.
    ptFlow->nTick += 10;
    // Called for its side effect: member 0 must be free to speak when the switch plays the line.
    Speaker(s, 0);
    AISquad_SwitchState(s, AISquadState_Inquire, AIVoice_WhatsThat);
    EXPECT_EQ(AISquad_GetVoiceTimer(AIVoice_WhatsThat), ptFlow->nTick);
}

}  // namespace
