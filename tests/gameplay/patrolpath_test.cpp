// Patrol paths: the cursor over lead-ins and END commands as one table, the fatal double END, the
// command range, and the patrol action walking a path on the fake soldier (the look hold before a
// walk, QUIT, a restored patrol going on at its command).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "base/error.h"
#include "gameplay/ai/actions/aimoveactions.h"
#include "gameplay/ai/nav/patrolpath.h"
#include "gameplay/brain_fixture.h"
#include "support/patrol_path_builder.h"

namespace {

constexpr int32 A = 100, B = 101, C = 102;  // walk parameters standing for nodes a, b, c
constexpr int32 END = -2;                  // an END command in a table row

class PatrolPathTest : public BrainTest {
protected:
    void SetUp() override {
        BrainTest::SetUp();
        PatrolPathCommand_RegisterTaskType();
        PatrolPath_RegisterTaskType();
    }
    void TearDown() override {
        if (ptRoot) QTask_Delete(ptRoot);
        ptRoot = nullptr;
        PatrolPath_UnregisterTaskType();
        PatrolPathCommand_UnregisterTaskType();
        BrainTest::TearDown();
    }
    // A path with level task id nId; each entry a WALKTO with that parameter, END for an END command,
    // or {command, parameter} pairs through Add.
    PatrolPath* Path(int32 nId, const std::vector<std::pair<int32, int32>>& atCommand) {
        return PatrolPathBuilder_Build(ptRoot, nId, atCommand);
    }
    static std::vector<std::pair<int32, int32>> Walks(const std::vector<int32>& an) {
        std::vector<std::pair<int32, int32>> a;
        for (int32 n : an) a.push_back(n == END ? std::make_pair(int32(PATROLPATHCOMMAND_END), -1)
                                                : std::make_pair(int32(PATROLPATHCOMMAND_WALKTO), n));
        return a;
    }
};

TEST_F(PatrolPathTest, TheCursorRunsLeadInsOnceAndEndsRoundsAtTheEnd) {
    const struct {
        std::vector<int32> anPath;
        int32 nStart;
        std::vector<int32> anExpected;  // the current command, then each next; -1 none
    } atCase[] = {
        {{A, B}, 0, {A, B, A, B, A}},
        {{A, END, B, C}, 0, {A, B, C, -1}},
        {{A, END}, 0, {A, -1}},
        {{A, END, B}, 1, {B, -1}},
        {{A, END, B}, 2, {B, -1}},
    };
    int32 nId = 40;
    for (const auto& c : atCase) {
        Path(nId, Walks(c.anPath));
        PatrolPathCursor k;
        PatrolPath_InitCursor(&k, nId, c.nStart);
        ASSERT_NE(k.ptPath, nullptr);
        EXPECT_EQ(k.isFirst, 1);
        EXPECT_EQ(k.anWord[3], -1);
        std::vector<int32> anSeen = {k.ptCurrentCommand->nCommandParameter};
        while (anSeen.size() < c.anExpected.size()) {
            PatrolPathCommand* n = PatrolPath_NextCommand(&k);
            anSeen.push_back(n ? n->nCommandParameter : -1);
            if (!n) break;
        }
        EXPECT_EQ(anSeen, c.anExpected) << "case starting " << c.nStart << " of " << c.anPath.size();
        nId += 10;
    }
    PatrolPathCursor k;
    PatrolPath_InitCursor(&k, 999, 0);
    EXPECT_EQ(k.ptPath, nullptr);
}

TEST_F(PatrolPathTest, AnEndCommandFollowingAnEndCommandIsFatal) {
    Path(40, Walks({A, END, END, B}));
    PatrolPathCursor k;
    PatrolPath_InitCursor(&k, 40, 0);
    EXPECT_DEATH(
        {
            Error_SetFatalHandler([](const char* z) { return fprintf(stderr, "%s\n", z) * 0; });
            Error_SetExitHandler(nullptr);
            PatrolPath_NextCommand(&k);
        },
        "END command following END command");
}

TEST_F(PatrolPathTest, ACommandOutsideItsRangeBecomesNone) {
    PatrolPath* p = Path(40, {{12, 3}, {-2, 3}, {11, 3}, {PATROLPATHCOMMAND_NONE, 0}});
    std::vector<int32> an;
    for (QTask* k = QTask_GetFirstChild(&p->tDynCubeObj.tQObj.tQTask); k; k = QTask_GetNextSibling(k))
        an.push_back(PatrolPathCommand_From(k)->eCommand);
    EXPECT_EQ(an, (std::vector<int32>{-1, -1, 11, -1}));
    EXPECT_EQ(p->nCommandCount, 4);
    EXPECT_EQ(p->nPathID, 40);
}

class PatrolActionTest : public PatrolPathTest {
protected:
    HumanAI* ptAI = nullptr;
    void SetUp() override {
        PatrolPathTest::SetUp();
        ptAI = Guard(150, Script({"AIEVENT_PATROLCOMMANDPROCESSED"}));
        Tick();
        HumanAI_ReadBody(ptAI);
    }
    AIAction* Patrol(int32 nPath) {
        AIAction* a = HumanAI_AllocAction(ptAI);
        a->ptData = HumanAI_AllocActionData(ptAI);
        a->ptData->anWord[0] = nPath;
        a->pfStart = AIAction_StartPatrol;
        HumanAI_PushAction(a, ptAI);
        return a;
    }
    // One tick of the brain's actions on the body, by hand.
    void Update() {
        HumanAI_ReadBody(ptAI);
        ptAI->atEye[0] = ptAI->atEye[1] = ptAI->tBody.tEyePosition;
        ptAI->atView[0] = ptAI->atView[1] = ptAI->tBody.tViewOrientation;
        HumanAI_UpdateActions(ptAI);
        HumanUpdateContext t = {ptAI->tInput};
        QTask_TriggerOptionalQTaskEvent(QTask_GetParent(&ptAI->tQTask), Human_GetUpdateEvent(), &t);
        memset(ptAI->tInput, 0, sizeof(ptAI->tInput));
        ptAI->nTick++;
    }
    int32 CurrentCommand() const {
        const PatrolPathCommand* k = PatrolPathCommand_From(ptAI->atPatrol[ptAI->nPatrolPathStackPos - 1].ptCurrentCommand);
        return k ? k->eCommand : -99;
    }
};

TEST_F(PatrolActionTest, ALookBeforeADelayIsDoneAtOnceBeforeAWalkAfterSixtyOneAlignedTicks) {
    Path(40, {{PATROLPATHCOMMAND_LOOKATNODE, 1}, {PATROLPATHCOMMAND_DELAY, 5}, {PATROLPATHCOMMAND_LOOKATNODE, 1},
              {PATROLPATHCOMMAND_WALKTO, 1}, {PATROLPATHCOMMAND_QUIT, 0}});
    AIAction* a = Patrol(40);
    ASSERT_EQ(ptAI->nPatrolPathStackPos, 1);
    Update();
    EXPECT_EQ(CurrentCommand(), PATROLPATHCOMMAND_DELAY);
    EXPECT_EQ(ptAI->atEventQueue[AIEVENT_PATROLCOMMANDPROCESSED].nCount, 1);
    int32 n = 0;
    while (CurrentCommand() == PATROLPATHCOMMAND_DELAY && n < 20) Update(), n++;
    EXPECT_EQ(n, 7);  // the timer is set on the first tick; done once the clock passes it
    // Node 1 lies 84 degrees to the right (the first look turned him 6): 14 ticks of turning at 6
    // a tick, then 61 aligned ones.
    n = 0;
    while (CurrentCommand() == PATROLPATHCOMMAND_LOOKATNODE && n < 200) Update(), n++;
    EXPECT_EQ(n, 14 + 61);
    EXPECT_EQ(CurrentCommand(), PATROLPATHCOMMAND_WALKTO);
    n = 0;
    while (a->isUsed && n < 600) Update(), n++;
    EXPECT_FALSE(a->isUsed);  // QUIT ended the action...
    EXPECT_EQ(ptAI->nPatrolPathStackPos, 0);  // ...and popped the path
    EXPECT_EQ(ptAI->CurrentNode, 1);
}

TEST_F(PatrolActionTest, APatrolStartedAgainGoesOnAtTheCommandItStoppedAt) {
    Path(40, {{PATROLPATHCOMMAND_DELAY, 3}, {PATROLPATHCOMMAND_CROUCH, 0}, {PATROLPATHCOMMAND_DELAY, 100}});
    Patrol(40);
    for (int32 i = 0; i < 8; i++) Update();
    EXPECT_EQ(CurrentCommand(), PATROLPATHCOMMAND_DELAY);
    const QTask* ptAt = ptAI->atPatrol[0].ptCurrentCommand;
    EXPECT_EQ(ptAI->atPatrol[0].nCurrentCommandQTaskID, 43);
    // A second patrol action over the same stack entry resumes; the path is not pushed again.
    AIAction* b = HumanAI_AllocAction(ptAI);
    b->ptData = HumanAI_AllocActionData(ptAI);
    b->ptData->anWord[0] = 40;
    b->pfStart = AIAction_StartPatrol;
    ptAI->ptActionTop->pfEnd = nullptr;  // the first leaves without popping, as a suspended one does
    HumanAI_PushAction(b, ptAI);
    EXPECT_EQ(ptAI->nPatrolPathStackPos, 1);
    EXPECT_EQ(ptAI->atPatrol[0].ptCurrentCommand, ptAt);
}

}  // namespace
