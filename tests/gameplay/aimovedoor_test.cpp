// A guard's route through a doorway: the door on the way is found at its waypoint, opened, waited
// for with the guard turned to the far side, and passed once open; a door that starts closing
// while he waits is opened again; a door held shut by someone makes him forget a target he only
// heard of, unless that someone is the player close by.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "base/qreference.h"
#include "game/game.h"
#include "gameplay/ai/actions/aimove.h"
#include "gameplay/ai/brain/humanai.h"
#include "gameplay/ai/graph/graphtask.h"
#include "gameplay/ai/senses/aidetection.h"
#include "gameplay/ai/senses/aiperception.h"
#include "gameplay/doors_fixture.h"
#include "gameplay/humans/human.h"
#include "support/fake_soldier.h"

namespace {

class AIMoveDoorTest : public DoorsTest {
protected:
    std::unique_ptr<FakeSoldierType> ptSoldiers;
    Graph* ptGraph = nullptr;
    Door* ptDoor = nullptr;
    HumanAI* ptAI = nullptr;
    bool isAI = false;

    void SetUp() override {
        DoorsTest::SetUp();
        if (IsSkipped()) return;
        Human_RegisterTaskTypes();
        AIGraph_RegisterTaskType();
        HumanAI_RegisterTaskType();
        AIDetection_Register();
        AIDetection_RegisterHuman(Human_GetTaskType());
        isAI = true;
        ptSoldiers = std::make_unique<FakeSoldierType>();
        QTask* g = QTask_New(ptRoot, AIGraph_GetTaskType(), nullptr, __FILE__, __LINE__);
        LevelQTaskID_ClearInUse(7);
        LevelQTaskID_Set(7, g);
        ptGraph = reinterpret_cast<Graph*>(g);
        // A corridor along +x with a doorway at 10 m: the nodes either side carry the door criteria.
        const double ax[4] = {0.0, 9.0, 11.0, 20.0};
        for (int32 i = 0; i < 4; i++) {
            const Vector3d p = At(ax[i], 0, 0);
            Graph_AddNode(ptGraph, i, &p, 0.0f, 1.0f, nullptr, 0.0f, 1, i == 1 || i == 2 ? "NODECRITERIA_DOOR" : "");
            if (i > 0) Graph_AddLink(ptGraph, i - 1, i, 0);
        }
        ASSERT_TRUE(GraphNodeData_HasCriteria(Graph_GetNode(1, ptGraph), AIGraph_GetDoorCriteria()));
        ptDoor = New<Door>(Door_GetTaskType());
        ptDoor->tStartPosition = At(10, 0, 1);
        Name(ptDoor->zModel, "thin", sizeof(ptDoor->zModel));
        Apply(ptDoor);
        FakeSoldier* s = FakeSoldierType::New(ptRoot);
        ptAI = reinterpret_cast<HumanAI*>(QTask_New(&s->tQTask, HumanAI_GetType(), nullptr, __FILE__, __LINE__));
        ptAI->nGraphID = 7;
        QTask_TriggerOptionalQTaskEventNoContext(&ptAI->tQTask, TaskFiles_GetUpdateInternalDataAfterLoadEvent());
    }
    void TearDown() override {
        if (isAI) {
            for (QTask* q = QTask_GetFirstChild(ptRoot); q;) {
                QTask* ptNext = QTask_GetNextSibling(q);
                QTask_Delete(q);
                q = ptNext;
            }
            ptSoldiers.reset();
            AIDetection_Unregister();
            HumanAI_UnregisterTaskType();
            AIGraph_UnregisterTaskType();
            Human_UnregisterTaskTypes();
        }
        DoorsTest::TearDown();
    }
    FakeSoldier* Body() { return reinterpret_cast<FakeSoldier*>(QTask_GetParent(&ptAI->tQTask)); }
    // An enemy far off (under ptParent) whom the guard knows of: only heard of (reported) or seen.
    AIDetectionEntry* Known(QTask* ptParent, bool isReported) {
        Human* h = reinterpret_cast<Human*>(QTask_New(ptParent, Human_GetTaskType(), nullptr, __FILE__, __LINE__));
        *Human_GetPosition(h) = At(30, 20, 0);
        h->isInWorld = 1;
        h->eTeam = HUMAN_TEAM_GOOD;
        HumanAI_ReportTarget(ptAI, reinterpret_cast<QTask*>(h), Human_GetPosition(h));
        AIDetectionEntry* e = HumanAI_GetDetectionEntry(ptAI, reinterpret_cast<QTask*>(h));
        if (e) e->isReported = isReported;
        return e;
    }
    // One tick: the level's objects, then the guard's walk by hand with its input handed to the body.
    int Walk() {
        Tick();
        HumanAI_ReadBody(ptAI);
        ptAI->atEye[0] = ptAI->atEye[1] = ptAI->tBody.tEyePosition;
        ptAI->atView[0] = ptAI->atView[1] = ptAI->tBody.tViewOrientation;
        const int r = HumanAI_WalkToNode(ptAI, 3);
        HumanUpdateContext t = {ptAI->tInput};
        QTask_TriggerOptionalQTaskEvent(&Body()->tQTask, Human_GetUpdateEvent(), &t);
        memset(ptAI->tInput, 0, sizeof(ptAI->tInput));
        return r;
    }
};

TEST_F(AIMoveDoorTest, AClosedDoorIsOpenedWaitedForFacedAndPassed) {
    if (IsSkipped()) return;
    ASSERT_EQ(Door_GetState(ptDoor), DOOR_STATE_CLOSED);
    bool isOpening = false, isFacingWhenOpen = false;
    double vFarthestShut = 0.0;
    int32 n = 0;
    for (; n < 1500 && !Walk(); n++) {
        const int32 e = Door_GetState(ptDoor);
        isOpening = isOpening || e == DOOR_STATE_OPENING;
        if (e != DOOR_STATE_OPEN) vFarthestShut = std::max(vFarthestShut, Body()->tPosition.vX / M_UNITS);
        if (e == DOOR_STATE_OPEN && !isFacingWhenOpen)
            isFacingWhenOpen = std::fabs(Body()->vYaw + 1.5707963f) < 0.06f;  // turned to face +x
    }
    EXPECT_LT(n, 1500);
    EXPECT_EQ(ptAI->CurrentNode, 3);
    EXPECT_TRUE(isOpening);
    EXPECT_TRUE(isFacingWhenOpen);
    EXPECT_LE(vFarthestShut, 9.3);  // he waited at the door's waypoint until it was open
    EXPECT_EQ(ptAI->ptHeldDoorRef, nullptr);
}

TEST_F(AIMoveDoorTest, ADoorClosingWhileHeWaitsIsOpenedAgain) {
    if (IsSkipped()) return;
    int32 n = 0;
    while (Door_GetState(ptDoor) != DOOR_STATE_OPENING && n < 600) Walk(), n++;
    ASSERT_LT(n, 600);
    Tick(3);
    Door_ToggleOpen(ptDoor, nullptr);  // someone shuts it
    EXPECT_EQ(Door_GetState(ptDoor), DOOR_STATE_CLOSING);
    Walk();
    EXPECT_EQ(Door_GetState(ptDoor), DOOR_STATE_OPENING);
    for (n = 0; n < 900 && !Walk(); n++) {
    }
    EXPECT_EQ(ptAI->CurrentNode, 3);
}

TEST_F(AIMoveDoorTest, ADoorHeldShutBySomeoneMakesHimForgetATargetHeOnlyHeardOf) {
    if (IsSkipped()) return;
    // An enemy far off whom he only heard of (reported) or has seen; the door he waits at is then
    // held shut by a human (it stops on collision and its stop counter runs).
    QTask* ptTargets = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    for (const bool isReported : {true, false}) {
        SCOPED_TRACE(isReported);
        HumanAI_InitDetection(ptAI);
        ASSERT_NE(Known(ptTargets, isReported), nullptr);
        int32 n = 0;
        while (Door_GetState(ptDoor) != DOOR_STATE_OPENING && n < 600) Walk(), n++;
        ASSERT_LT(n, 600);
        ASSERT_NE(HumanAI_GetTarget(ptAI, 0), nullptr);  // the door alone forgets nothing
        ptDoor->isStopOnCollision = 1;
        ptDoor->nStopCounter = 100;
        ASSERT_TRUE(Door_GetStateOf(ptDoor));
        Walk();
        EXPECT_EQ(HumanAI_GetTarget(ptAI, 0) == nullptr, isReported);
        EXPECT_NE(ptAI->ptHeldDoorRef, nullptr);  // he still waits at the door
        ptDoor->isStopOnCollision = 0;
        ptDoor->nStopCounter = 0;
        for (n = 0; n < 900 && !Walk(); n++) {
        }
        EXPECT_EQ(ptAI->CurrentNode, 3);
        // Back to the start for the next case.
        HumanAI_StopRoute(ptAI);
        Body()->tPosition = At(0, 0, 0);
        Body()->vYaw = 0.0f;
        HumanAI_SetCurrentNode(ptAI, 0);
        ptAI->nDestinationNode = ptAI->nCurrentStartNode = 0;
        Door_ToggleOpen(ptDoor, nullptr);
        for (n = 0; n < 300 && Door_GetState(ptDoor) != DOOR_STATE_CLOSED; n++) Tick();
    }
    HumanAI_ClearDetection(ptAI);
    QTask_Delete(ptTargets);
}

// The player close by (within 3 m) when the door is held shut: he has given himself away, so the
// guard keeps the target he only heard of; 5 m off, the guard forgets it as for anyone else.
TEST_F(AIMoveDoorTest, ThePlayerCloseByAHeldDoorKeepsTheTargetHeardOf) {
    if (IsSkipped()) return;
    Game tGame{};
    Game_ptGame = &tGame;
    QTask* ptTargets = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    Human* p = reinterpret_cast<Human*>(QTask_New(ptTargets, Human_GetTaskType(), nullptr, __FILE__, __LINE__));
    p->isInWorld = 1;
    p->eTeam = HUMAN_TEAM_GOOD;
    tGame.aptPlayerRef[0] = QTaskRef_New(reinterpret_cast<QTask*>(p), __FILE__, __LINE__);
    ASSERT_EQ(Game_GetPlayer(0), reinterpret_cast<QTask*>(p));
    HumanAI_InitDetection(ptAI);
    int32 n = 0;
    while (Door_GetState(ptDoor) != DOOR_STATE_OPENING && n < 600) Walk(), n++;
    ASSERT_LT(n, 600);
    for (const double vMetres : {2.0, 5.0}) {
        SCOPED_TRACE(vMetres);
        AIDetectionEntry* e = Known(ptTargets, true);
        ASSERT_NE(e, nullptr);
        QTask* h = AIDetection_GetTarget(e);
        *Human_GetPosition(p) = Body()->tPosition;
        Human_GetPosition(p)->vY += vMetres * M_UNITS;
        ptDoor->isStopOnCollision = 1;
        ptDoor->nStopCounter = 100;
        ASSERT_TRUE(Door_GetStateOf(ptDoor));
        Walk();
        EXPECT_EQ(HumanAI_GetDetectionEntry(ptAI, h) != nullptr, vMetres < 3.0);
        EXPECT_NE(ptAI->ptHeldDoorRef, nullptr);  // he still waits at the door
    }
    ptDoor->isStopOnCollision = 0;
    ptDoor->nStopCounter = 0;
    HumanAI_ClearDetection(ptAI);
    QReference_DeleteAndClear(&tGame.aptPlayerRef[0], &QTask_tQTaskRefMemPool);
    Game_ptGame = nullptr;
    QTask_Delete(ptTargets);
}

}  // namespace
