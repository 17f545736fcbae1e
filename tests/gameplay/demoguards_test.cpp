// The demo mission's guards in the running program: each soldier's brain walks its patrol path on
// the demo graph - guard 1 goes once round the house, standing on each of his path's nodes in turn,
// guard 2 opens the house's outer door and the inner one and walks into the east room, and both go
// on with their paths after a save game is loaded.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "game/savegame.h"
#include "gameplay/ai/brain/humanai.h"
#include "gameplay/ai/graph/graph.h"
#include "gameplay/ai/nav/patrolpath.h"
#include "gameplay/demoflow_fixture.h"
#include "gameplay/objects/doors/door.h"

namespace {

class DemoGuards : public DemoFlow {
protected:
    static constexpr double kHouseX = 4.0, kHouseY = 34.0;  // the house's middle (metres)
    static HumanAI* Brain(int32 nId) { return HumanAI_From(LevelQTaskID_GetTask(nId)); }
    static LevelFlow* Flow() { return LevelFlow_Get(); }
    static const PatrolPathCommand* Command(HumanAI* a) {
        return a->nPatrolPathStackPos > 0 ? PatrolPathCommand_From(a->atPatrol[a->nPatrolPathStackPos - 1].ptCurrentCommand)
                                          : nullptr;
    }
    static bool IsOpening(Door* d) { return Door_GetState(d) == DOOR_STATE_OPENING || Door_GetState(d) == DOOR_STATE_OPEN; }
    // The guard stands on the node of the walk he has just ended (within a third of a metre).
    static void ExpectOnNode(HumanAI* a, const PatrolPathCommand* k) {
        Vector3d t;
        Graph_GetNodeWorldPosition(Graph_GetNode(k->nCommandParameter, a->ptGraph), &t);
        EXPECT_LT(std::fabs(a->tBody.tPosition.vX - t.vX), 0.35 * 4096.0) << k->nCommandParameter;
        EXPECT_LT(std::fabs(a->tBody.tPosition.vY - t.vY), 0.35 * 4096.0) << k->nCommandParameter;
    }
};

TEST_F(DemoGuards, GuardOneWalksHisRoundAndGuardTwoOpensTheHousesDoors) {
    ASSERT_TRUE(IsLevelLoaded());
    HumanAI* ptOne = Brain(152);
    HumanAI* ptTwo = Brain(153);
    ASSERT_NE(ptOne, nullptr);
    ASSERT_NE(ptTwo, nullptr);
    ASSERT_NE(ptOne->ptScript, nullptr);
    ASSERT_NE(ptOne->ptGraph, nullptr);
    Door* ptDoor = Door_From(LevelQTaskID_GetTask(60));  // the house's outer door, on guard 2's way in
    Door* ptInner = Door_From(LevelQTaskID_GetTask(61));  // between the rooms, beyond the outer doorway
    ASSERT_NE(ptDoor, nullptr);
    ASSERT_NE(ptInner, nullptr);
    RunTicks(Flow(), 2);
    ASSERT_EQ(ptOne->nPatrolPathStackPos, 1);
    ASSERT_EQ(ptTwo->nPatrolPathStackPos, 1);
    const PatrolPathCommand* ptFirst = Command(ptOne);
    ASSERT_NE(ptFirst, nullptr);
    // Guard 1: each walk ends with him on its node; the round ends when the first command is back.
    std::vector<int32> anReached;
    const PatrolPathCommand* ptLast = ptFirst;
    int32 nTicks = 0, nRound = -1;
    bool isDoorOpened = false, isInnerOpened = false;
    for (; nTicks < 6000 && nRound < 0; nTicks++) {
        RunTicks(Flow(), 1);
        isDoorOpened = isDoorOpened || IsOpening(ptDoor);
        isInnerOpened = isInnerOpened || (isDoorOpened && IsOpening(ptInner));
        const PatrolPathCommand* k = Command(ptOne);
        if (k == ptLast) continue;
        if (ptLast && ptLast->eCommand == PATROLPATHCOMMAND_WALKTO) {
            anReached.push_back(ptLast->nCommandParameter);
            ExpectOnNode(ptOne, ptLast);
        }
        if (k == ptFirst) nRound = nTicks;
        ptLast = k;
    }
    printf("guard 1: one round in %d ticks over %zu nodes\n", (int)nRound, anReached.size());
    EXPECT_GT(nRound, 0);
    EXPECT_EQ(anReached.size(), 6u);
    EXPECT_EQ(ptOne->tBody.isDead, 0);
    for (int32 i = 0; i < 3000 && !isInnerOpened; i++) {
        RunTicks(Flow(), 1);
        isDoorOpened = isDoorOpened || IsOpening(ptDoor);
        isInnerOpened = isDoorOpened && IsOpening(ptInner);
    }
    EXPECT_TRUE(isDoorOpened);
    EXPECT_TRUE(isInnerOpened);  // he got through the outer doorway to the inner door
    // Through the open inner door into the east room (house x 0.1 to 4.9 m), onto its node, where
    // his path has him wait.
    const PatrolPathCommand* ptWalk = nullptr;
    for (int32 i = 0; i < 900; i++) {
        const PatrolPathCommand* k = Command(ptTwo);
        if (k && k->eCommand == PATROLPATHCOMMAND_DELAY) break;
        if (k && k->eCommand == PATROLPATHCOMMAND_WALKTO) ptWalk = k;
        RunTicks(Flow(), 1);
    }
    ASSERT_NE(Command(ptTwo), nullptr);
    EXPECT_EQ(Command(ptTwo)->eCommand, PATROLPATHCOMMAND_DELAY);
    ASSERT_NE(ptWalk, nullptr);
    ExpectOnNode(ptTwo, ptWalk);
    const Vector3d* p = &ptTwo->tBody.tPosition;
    printf("guard 2 waits at %.2f %.2f m\n", p->vX / 4096.0, p->vY / 4096.0);
    EXPECT_GT(p->vX, (kHouseX + 0.5) * 4096.0);
    EXPECT_LT(p->vX, (kHouseX + 4.9) * 4096.0);
    EXPECT_LT(std::fabs(p->vY - kHouseY * 4096.0), 2.9 * 4096.0);
    EXPECT_EQ(ptTwo->tBody.isDead, 0);
}

TEST_F(DemoGuards, BothGuardsGoOnWithTheirPathsAfterASaveGameIsLoaded) {
    ASSERT_TRUE(IsLevelLoaded());
    HumanAI* aptGuard[2] = {Brain(152), Brain(153)};
    ASSERT_NE(aptGuard[0], nullptr);
    ASSERT_NE(aptGuard[1], nullptr);
    std::filesystem::create_directory("savegames");
    RunTicks(Flow(), 120);  // both on their way, each in the middle of a walk
    const PatrolPathCommand* aptSaved[2];
    for (int32 g = 0; g < 2; g++) {
        aptSaved[g] = Command(aptGuard[g]);
        ASSERT_NE(aptSaved[g], nullptr);
        ASSERT_EQ(aptSaved[g]->eCommand, PATROLPATHCOMMAND_WALKTO);
    }
    Game_SaveGame(1);
    RunTicks(Flow(), 400);  // walked on, past what was saved
    ASSERT_EQ(Game_LoadGame(1), 1);
    RunTicks(Flow(), 1);
    const PatrolPathCommand* aptLast[2];
    int32 anWalks[2] = {0, 0};
    for (int32 g = 0; g < 2; g++) {
        aptGuard[g] = Brain(152 + g);
        ASSERT_NE(aptGuard[g], nullptr);
        aptLast[g] = Command(aptGuard[g]);
        ASSERT_NE(aptLast[g], nullptr);
        EXPECT_EQ(aptLast[g]->nCommandParameter, aptSaved[g]->nCommandParameter) << g;
    }
    // On from there: each walk ends on its node, at least two of them for each guard.
    for (int32 nTicks = 0; nTicks < 3000 && (anWalks[0] < 2 || anWalks[1] < 2); nTicks++) {
        RunTicks(Flow(), 1);
        for (int32 g = 0; g < 2; g++) {
            const PatrolPathCommand* k = Command(aptGuard[g]);
            if (k == aptLast[g]) continue;
            if (aptLast[g] && aptLast[g]->eCommand == PATROLPATHCOMMAND_WALKTO) {
                ExpectOnNode(aptGuard[g], aptLast[g]);
                anWalks[g]++;
            }
            aptLast[g] = k;
        }
    }
    for (int32 g = 0; g < 2; g++) {
        EXPECT_GE(anWalks[g], 2) << g;
        EXPECT_EQ(aptGuard[g]->tBody.isDead, 0);
    }
}

}  // namespace

