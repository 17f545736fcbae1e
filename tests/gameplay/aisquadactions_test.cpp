// A squad's orders as the member carries them out, on the fake soldier body: which orders give
// way to a more important action, the delay a look keeps from the look before it, formation next
// to the leader's own node, when a grenade is not thrown, and taking cover from a danger.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "gameplay/ai/actions/aimove.h"
#include "gameplay/ai/actions/aimoveactions.h"
#include "gameplay/ai/actions/aisquadactions.h"
#include "gameplay/ai/graph/graphtask.h"
#include "gameplay/brain_fixture.h"

namespace {

// Runs squad orders on soldiers whose brain is ticked by hand. A test fills a command, passes it
// to HumanAI_ExecuteSquadCommand and looks at the top of the action stack, before or after some
// calls of Update.
class AISquadActionsTest : public BrainTest {
protected:
    // Owns the cover records. The graph's list links to a node inside each record, so the records
    // are held by pointer and keep their address when the vector grows.
    std::vector<std::unique_ptr<AIGraphCover>> aptCover;

    void TearDown() override {
        // The records are freed only with the fixture, so they leave the graph's list before the
        // base class tears down.
        for (auto& c : aptCover) List_Remove(&c->tNode);
        BrainTest::TearDown();
    }
    // A member without a script: enemy detection, squad command and suspicion at priority 0, 1, 2.
    HumanAI* Member(double x, double y, int32 nNode) {
        HumanAI* ptAI = Guard(-1, "", x, y);
        // The place in this array is the priority, and a lower number is the more important one.
        // Only three entries are copied, so the count has to be 3 as well.
        const int32 aeOrder[] = {AIEVENT_ENEMYDETECTION, AIEVENT_SQUADCOMMAND, AIEVENT_REACTTOSUSPICION};
        memcpy(ptAI->anEventOrder, aeOrder, sizeof(aeOrder));
        ptAI->nEventOrderCount = 3;
        HumanAI_ReadBody(ptAI);
        HumanAI_SetCurrentNode(ptAI, nNode);
        ptAI->nDestinationNode = nNode;
        return ptAI;
    }
    // Takes metres and scales them to world units. The link joins the new node to one that is
    // already there, so that a route can lead to it.
    void AddNode(int32 nNode, double x, double y, int32 nLinkTo) {
        const Vector3d p = {x * kMetre, y * kMetre, 0.0};
        Graph_AddNode(ptGraph, nNode, &p, 0.0f, 1.0f, nullptr, 0.0f, 1, "");
        Graph_AddLink(ptGraph, nLinkTo, nNode, 0);
    }
    // A cover record at the node that hides from every direction.
    AIGraphCover* Cover(int32 nNode) {
        aptCover.push_back(std::make_unique<AIGraphCover>());
        AIGraphCover* c = aptCover.back().get();
        *c = AIGraphCover{};
        c->nNodeID = nNode;
        for (int32& m : c->anDirectionMask) m = 0xF;
        List_AddTail(&reinterpret_cast<AIGraph*>(ptGraph)->tCoverList, &c->tNode);
        return c;
    }
    // Fields that are not set here are zero, so a command has priority 0 and no leader unless the
    // test fills them in.
    static AISquadCommand Command(int32 eType, int32 nDelay = 0) {
        AISquadCommand c{};
        c.eType = eType;
        c.nDelay = nDelay;
        return c;
    }
    // One brain tick of the actions: body read, update, input handed to the body.
    void Update(HumanAI* ptAI, int32 nTicks = 1) {
        for (int32 i = 0; i < nTicks; i++) {
            HumanAI_ReadBody(ptAI);
            ptAI->atEye[0] = ptAI->atEye[1] = ptAI->tBody.tEyePosition;
            ptAI->atView[0] = ptAI->atView[1] = ptAI->tBody.tViewOrientation;
            HumanAI_UpdateActions(ptAI);
            HumanUpdateContext t = {ptAI->tInput};
            QTask_TriggerOptionalQTaskEvent(QTask_GetParent(&ptAI->tQTask), Human_GetUpdateEvent(), &t);
            // Cleared only after the body has had the input, so nothing carries over to the next
            // tick. For the same reason a channel reads 0 after Update.
            memset(ptAI->tInput, 0, sizeof(ptAI->tInput));
        }
    }
    static float Channel(const HumanAI* ptAI, int32 c) { return ptAI->tInput[HumanAI_GetChannelWord(0, c)]; }
};

TEST_F(AISquadActionsTest, ALookAtEventGivesWayToAMoreImportantActionOnly) {
    HumanAI* ptAI = Member(0, 0, 0);
    AISquadCommand c = Command(AISQUADCMD_LOOKATEVENT, 5);
    c.tPosition = {0.0, 10.0 * kMetre, kEye};
    // A lower number is more important: the wait at 0 stays against a look at 1, while a wait at 1
    // or 2 gives way. An equal priority is enough for the new order.
    const struct {
        int32 nTopPriority, nCommandPriority;
        bool isTaken;
    } atCase[] = {{0, 1, false}, {1, 1, true}, {2, 1, true}};
    for (const auto& t : atCase) {
        HumanAI_ClearActions(ptAI);
        AIAction* a = HumanAI_AllocAction(ptAI);
        a->ptData = HumanAI_AllocActionData(ptAI);
        a->ptData->anWord[0] = 1000;
        a->pfStart = AIAction_StartWait;
        a->nPriority = t.nTopPriority;
        // No tick runs in this test, so only the order itself can end the wait.
        HumanAI_StartAction(ptAI, a);
        c.nPriority = t.nCommandPriority;
        HumanAI_ExecuteSquadCommand(&c, ptAI);
        ASSERT_NE(ptAI->ptActionTop, nullptr);
        EXPECT_EQ(ptAI->ptActionTop->pfStart == AIAction_StartLookAtEvent, t.isTaken) << t.nTopPriority;
        EXPECT_EQ(a->isUsed != 0, !t.isTaken) << "the wait is ended by a look that is taken";
        if (t.isTaken) {
            EXPECT_EQ(ptAI->ptActionTop->nWord, AISQUADCMD_LOOKATEVENT);
            EXPECT_EQ(ptAI->ptActionTop->nPriority, t.nCommandPriority);
            // The look takes the place of the wait. It is not stacked on it, so nothing is left to
            // come back to.
            EXPECT_EQ(ptAI->ptActionTop->ptBelow, nullptr);
        }
    }
    EXPECT_EQ(ptAI->isFireDirection, 1);
}

TEST_F(AISquadActionsTest, ALookAfterALookKeepsTheDelayThatIsLeft) {
    HumanAI* ptAI = Member(0, 0, 0);
    AISquadCommand c = Command(AISQUADCMD_LOOKATNODE, 20);
    c.tPosition = {0.0, 10.0 * kMetre, kEye};
    HumanAI_ExecuteSquadCommand(&c, ptAI);
    ASSERT_NE(ptAI->ptActionTop, nullptr);
    // The command's own priority is 0 here, so the 2 can only come from the place in the event
    // order that Member sets up.
    EXPECT_EQ(ptAI->ptActionTop->nPriority, 2);  // the suspicion's place
    Update(ptAI, 5);
    EXPECT_EQ(ptAI->ptActionTop->nDelay, 15);
    // Longer than the 15 ticks that are left (20 less 5), so the check below can tell a kept delay
    // from a new one. The position is replaced all the same.
    c.nDelay = 25;
    c.tPosition = {10.0 * kMetre, 0.0, kEye};
    HumanAI_ExecuteSquadCommand(&c, ptAI);
    EXPECT_EQ(Depth(ptAI), 1);
    EXPECT_EQ(ptAI->ptActionTop->nDelay, 15);
    EXPECT_EQ(AIActionData_GetVector(ptAI->ptActionTop->ptData, 0).vX, 10.0 * kMetre);
    // After another kind of action the command's own delay counts.
    HumanAI_ClearActions(ptAI);
    // The hold comes between the two looks, so the second look has no earlier look to inherit from
    // and starts with its full 25 ticks.
    c.eType = AISQUADCMD_HOLD;
    HumanAI_ExecuteSquadCommand(&c, ptAI);
    c.eType = AISQUADCMD_LOOKATNODE;
    HumanAI_ExecuteSquadCommand(&c, ptAI);
    EXPECT_EQ(ptAI->ptActionTop->nDelay, 25);
}

TEST_F(AISquadActionsTest, AFormationPlaceOnTheLeadersNodeLeavesTheMemberWhereHeIs) {
    AddNode(2, -10.0, 0.0, 0);
    HumanAI* ptLeader = Member(0, 0, 0);
    HumanAI* ptAI = Member(10, 0, 1);
    const struct {
        float vOffsetX;  // metres along the leader's side axis
        // The leader stands at X 0 on node 0. An offset of 0.5 m still falls to his node, so the
        // member stays at node 1; an offset of -10 m falls on node 2, and he goes there. The
        // staying case comes first, while the destination is still the one Member set.
        bool isFollowing;
    } atCase[] = {{0.5f, false}, {-10.0f, true}};
    for (const auto& t : atCase) {
        AISquadCommand c = Command(AISQUADCMD_FORMATION);
        c.ptLeader = QTask_GetParent(&ptLeader->tQTask);
        c.tOffset = {t.vOffsetX * (float)kMetre, 0.0f, 0.0f};
        c.tFacing = {0.0f, 1.0f, 0.0f};
        HumanAI_ExecuteSquadCommand(&c, ptAI);
        ASSERT_NE(ptAI->ptActionTop, nullptr);
        AIAction* a = ptAI->ptActionTop;
        EXPECT_EQ(a->nWord, AISQUADCMD_FORMATION);
        Update(ptAI, 3);
        // Both halves are needed: the action has to be in use and also be the one on top.
        EXPECT_EQ(a->isUsed && ptAI->ptActionTop == a, t.isFollowing) << t.vOffsetX;
        EXPECT_EQ(ptAI->nDestinationNode, t.isFollowing ? 2 : 1) << t.vOffsetX;
        HumanAI_ClearActions(ptAI);
    }
    // A leader that is gone ends the order.
    AISquadCommand c = Command(AISQUADCMD_FORMATION);
    c.ptLeader = QTask_GetParent(&ptLeader->tQTask);
    c.tOffset = {-10.0f * (float)kMetre, 0.0f, 0.0f};
    HumanAI_ExecuteSquadCommand(&c, ptAI);
    // The leader goes after the order was accepted, so it is the next update that has to notice
    // it.
    QTask_Delete(QTask_GetParent(&ptLeader->tQTask));
    Update(ptAI);
    EXPECT_EQ(ptAI->ptActionTop, nullptr);
}

TEST_F(AISquadActionsTest, NoGrenadeIsThrownCloserThanSevenMetresOrNearAFriend) {
    HumanAI* ptAI = Member(0, 0, 0);
    HumanAI* ptFriend = Member(40, 40, 1);
    // 5 m is too close. At 20 m a friend 3 m behind the aim point stops the throw and one 8 m
    // behind it does not. At 41 m the friend is 19 m clear and the throw is still refused, so the
    // range has an upper limit too.
    const struct {
        double vAimY;               // metres ahead
        double vFriendY;            // metres ahead; the friend stands on the aim line
        bool isThrown;
    } atCase[] = {{5.0, 40.0, false}, {20.0, 23.0, false}, {20.0, 28.0, true}, {41.0, 60.0, false}};
    for (const auto& t : atCase) {
        Body(ptFriend)->tPosition = {0.0, t.vFriendY * kMetre, 0.0};
        HumanAI_ReadBody(ptFriend);
        // Set again for each case, so that no case depends on what an earlier throw did to it.
        ptAI->hasGrenade = 1;
        ptAI->tAimPoint = {0.0, t.vAimY * kMetre, 0.0};
        AISquadCommand c = Command(AISQUADCMD_GRENADE, 10);
        HumanAI_ExecuteSquadCommand(&c, ptAI);
        AIAction* a = ptAI->ptActionTop;
        ASSERT_NE(a, nullptr);
        // The command asked for 10 ticks but the action starts with none, so the single update
        // below is enough to decide the throw.
        EXPECT_EQ(a->nDelay, 0);
        EXPECT_EQ(a->eFlags, AIACTIONFLAG_PUSHABLE);
        EXPECT_EQ(a->nPriority, 0);
        HumanAI_ReadBody(ptAI);
        // Called directly and not through Update, which would clear the input before the throw
        // channel could be read.
        HumanAI_UpdateActions(ptAI);
        EXPECT_EQ(Channel(ptAI, HUMANAI_CHANNEL_THROW), t.isThrown ? 1.0f : 0.0f) << t.vAimY << " " << t.vFriendY;
        // A refused throw ends its action in the same tick, while a real one is still running
        // after it.
        EXPECT_EQ(a->isUsed != 0, t.isThrown);
        memset(ptAI->tInput, 0, sizeof(ptAI->tInput));
        HumanAI_ClearActions(ptAI);
    }
    // Without a grenade the order is not taken at all.
    ptAI->hasGrenade = 0;
    AISquadCommand c = Command(AISQUADCMD_GRENADE);
    HumanAI_ExecuteSquadCommand(&c, ptAI);
    EXPECT_EQ(ptAI->ptActionTop, nullptr);
}

TEST_F(AISquadActionsTest, TakeCoverChoosesAFreeRecordWithinTenMetresElseFacesTheDanger) {
    AddNode(2, 0.0, -9.5, 0);
    AddNode(3, 0.0, -9.0, 0);
    HumanAI* ptAI = Member(0, 0, 0);
    AIGraphCover* ptFar = Cover(1);    // 10 m: too far
    AIGraphCover* ptNear = Cover(2);   // 9.5 m
    AIGraphCover* ptTaken = Cover(3);  // nearer, but taken
    // Bit 0 marks a record as taken. Without it this record, at 9 m, would be free and within
    // reach too.
    ptTaken->nCoverFlags = 1;
    AISquadCommand c = Command(AISQUADCMD_TAKECOVER);
    c.tPosition = {0.0, 30.0 * kMetre, kEye};
    c.tDirection = {0.0f, -1.0f, 0.0f};
    HumanAI_ExecuteSquadCommand(&c, ptAI);
    AIAction* a = ptAI->ptActionTop;
    ASSERT_NE(a, nullptr);
    // Word 9 holds the node of the chosen cover, or -1 if there is none.
    EXPECT_EQ(a->ptData->anWord[9], 2);
    // The record is marked as soon as the order is taken, before any tick, so another member's
    // search finds it taken.
    EXPECT_EQ(ptNear->nCoverFlags & 1, 1);
    EXPECT_EQ(ptFar->nCoverFlags & 1, 0);
    Update(ptAI, 3);
    EXPECT_EQ(ptAI->nDestinationNode, 2);
    HumanAI_ClearActions(ptAI);

    // Nothing free within 10 m: the member stays and turns to the danger, and the order holds.
    ptNear->nCoverFlags = 1;
    const Vector3d tStart = Body(ptAI)->tPosition;
    c.tPosition = {10.0 * kMetre, 0.0, kEye};
    HumanAI_ExecuteSquadCommand(&c, ptAI);
    a = ptAI->ptActionTop;
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->ptData->anWord[9], -1);
    Update(ptAI, 60);
    EXPECT_TRUE(a->isUsed && ptAI->ptActionTop == a);
    // Compared exactly and not within a tolerance: the member may turn but must not take a single
    // step.
    EXPECT_EQ(Body(ptAI)->tPosition.vX, tStart.vX);
    EXPECT_EQ(Body(ptAI)->tPosition.vY, tStart.vY);
    // Facing the danger along +X: the body has turned right (negative yaw).
    EXPECT_NEAR(Body(ptAI)->vYaw, -1.5707964f, 0.2f);
}

TEST_F(AISquadActionsTest, AMoveOrderEndsOnArrivalAndHoldNeverEnds) {
    HumanAI* ptAI = Member(0, 0, 0);
    AISquadCommand c = Command(AISQUADCMD_MOVE, 3);
    c.nNode = 1;
    c.isRun = 0;
    HumanAI_ExecuteSquadCommand(&c, ptAI);
    AIAction* a = ptAI->ptActionTop;
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->nWord, AISQUADCMD_MOVE);
    EXPECT_EQ(HumanAI_GetTopSquadCommand(ptAI), AISQUADCMD_MOVE);
    int32 n = 0;
    // The limit keeps the test from hanging if the member never arrives.
    while (a->isUsed && n < 600) {
        Update(ptAI);
        n++;
    }
    EXPECT_FALSE(a->isUsed);
    // The way takes about 10 seconds, so the bound of 300 stands for 30 ticks a second. An order
    // that ended early would fall below it.
    EXPECT_GT(n, 300);  // 10 m at 1 m/s
    EXPECT_EQ(ptAI->CurrentNode, 1);
    c = Command(AISQUADCMD_HOLD);
    HumanAI_ExecuteSquadCommand(&c, ptAI);
    a = ptAI->ptActionTop;
    Update(ptAI, 200);
    EXPECT_TRUE(a->isUsed && ptAI->ptActionTop == a);
    // No order has this type, so the command is ignored and the hold stays on top.
    c = Command(99);
    HumanAI_ExecuteSquadCommand(&c, ptAI);
    EXPECT_EQ(ptAI->ptActionTop, a);
}

}  // namespace
