// The demo mission's guards in the running program: each soldier's brain walks its patrol path on
// the demo graph - guard 1 goes once round the house, standing on each of his path's nodes in turn,
// and guard 2 opens the house's door on his way into the rooms.
#include <cmath>
#include <cstdio>
#include <vector>

#include "gameplay/ai/brain/humanai.h"
#include "gameplay/ai/graph/graph.h"
#include "gameplay/ai/nav/patrolpath.h"
#include "gameplay/demoflow_fixture.h"
#include "gameplay/objects/doors/door.h"

namespace {

class DemoGuards : public DemoFlow {
protected:
    static HumanAI* Brain(int32 nId) { return HumanAI_From(LevelQTaskID_GetTask(nId)); }
    static LevelFlow* Flow() { return LevelFlow_Get(); }
    static const PatrolPathCommand* Command(HumanAI* a) {
        return a->nPatrolPathStackPos > 0 ? PatrolPathCommand_From(a->atPatrol[a->nPatrolPathStackPos - 1].ptCurrentCommand)
                                          : nullptr;
    }
};

TEST_F(DemoGuards, GuardOneWalksHisRoundAndGuardTwoOpensTheHousesDoor) {
    ASSERT_TRUE(IsLevelLoaded());
    HumanAI* ptOne = Brain(152);
    HumanAI* ptTwo = Brain(153);
    ASSERT_NE(ptOne, nullptr);
    ASSERT_NE(ptTwo, nullptr);
    ASSERT_NE(ptOne->ptScript, nullptr);
    ASSERT_NE(ptOne->ptGraph, nullptr);
    Door* ptDoor = Door_From(LevelQTaskID_GetTask(60));  // the house's outer door, on guard 2's way in
    ASSERT_NE(ptDoor, nullptr);
    RunTicks(Flow(), 2);
    ASSERT_EQ(ptOne->nPatrolPathStackPos, 1);
    ASSERT_EQ(ptTwo->nPatrolPathStackPos, 1);
    const PatrolPathCommand* ptFirst = Command(ptOne);
    ASSERT_NE(ptFirst, nullptr);
    // Guard 1: each walk ends with him on its node; the round ends when the first command is back.
    std::vector<int32> anReached;
    const PatrolPathCommand* ptLast = ptFirst;
    int32 nTicks = 0, nRound = -1;
    bool isDoorOpened = false;
    for (; nTicks < 6000 && nRound < 0; nTicks++) {
        RunTicks(Flow(), 1);
        isDoorOpened = isDoorOpened || Door_GetState(ptDoor) == DOOR_STATE_OPENING || Door_GetState(ptDoor) == DOOR_STATE_OPEN;
        const PatrolPathCommand* k = Command(ptOne);
        if (k == ptLast) continue;
        if (ptLast && ptLast->eCommand == PATROLPATHCOMMAND_WALKTO) {
            anReached.push_back(ptLast->nCommandParameter);
            Vector3d t;
            Graph_GetNodeWorldPosition(Graph_GetNode(ptLast->nCommandParameter, ptOne->ptGraph), &t);
            EXPECT_LT(std::fabs(ptOne->tBody.tPosition.vX - t.vX), 0.35 * 4096.0) << ptLast->nCommandParameter;
            EXPECT_LT(std::fabs(ptOne->tBody.tPosition.vY - t.vY), 0.35 * 4096.0) << ptLast->nCommandParameter;
        }
        if (k == ptFirst) nRound = nTicks;
        ptLast = k;
    }
    printf("guard 1: one round in %d ticks over %zu nodes\n", (int)nRound, anReached.size());
    EXPECT_GT(nRound, 0);
    EXPECT_EQ(anReached.size(), 6u);
    EXPECT_EQ(ptOne->tBody.isDead, 0);
    for (int32 i = 0; i < 3000 && !isDoorOpened; i++) {
        RunTicks(Flow(), 1);
        isDoorOpened = Door_GetState(ptDoor) == DOOR_STATE_OPENING || Door_GetState(ptDoor) == DOOR_STATE_OPEN;
    }
    EXPECT_TRUE(isDoorOpened);
    EXPECT_EQ(ptTwo->tBody.isDead, 0);
}

}  // namespace
