// Human movement and collision on generated box geometry: turning, speed and asked translation
// integrate into motion; a platform carries and turns the human on it; a prone turn into a wall is
// refused; the ground pass snaps to a floor within the step height and sees a close roof, and a
// brain-driven human stands on its brain's graph; the object pass slides along a wall, stops in a
// corner and lets a human through a corridor; humans keep apart; a dead body falls and comes to
// rest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/gameservices.h"
#include "game/options/config.h"
#include "gameplay/ai/brain/humanai.h"
#include "gameplay/ai/graph/graph.h"
#include "gameplay/ai/graph/graphtask.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/humancollide.h"
#include "gameplay/humans/humanmove.h"
#include "human_fixture.h"
#include "support/box_world.h"
#include "support/error_capture.h"
#include "task/qtask.h"
#include "task/qtasklist.h"
#include "world/shadow.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

const double M = 4096.0;  // a metre in world units
const float kPi = 3.14159265358979f;

// The human tests' engine, world and root (human_fixture.h), with box geometry and humans that
// stand in the world.
class HumanMoveTest : public HumanTest {
protected:
    ErrorCapture tCapture;
    TestBoxTypes tBoxes;
    World* ptWorld = nullptr;

    void SetUp() override {
        HumanTest::SetUp();
        if (HasFatalFailure()) return;
        tCapture.Install();  // the start-up installs the program's own handlers
        tBoxes.Register();
        ptWorld = World_ptCurrentWorld;
    }
    void TearDown() override {
        if (ptWorld) {
            try {
                ClearScene();
            } catch (const ErrorExit& e) {
                ADD_FAILURE() << e.zLast;
            }
            tBoxes.Unregister();
        }
        HumanTest::TearDown();
    }
    std::vector<Human*> apHumans;
    // Takes a human out of the world and deletes it.
    void DeleteHuman(Human* h) {
        DynCubeObj* o = &h->tBoneDynCubeObj.tModelObj.tDynCubeObj;
        if (DynCubeObj_IsRegistered(o)) World_RemoveObject(ptWorld, o);
        QTask_Delete(&o->tQObj.tQTask);
        apHumans.erase(std::find(apHumans.begin(), apHumans.end(), h));
    }
    // Every human and box gone; an empty root for the next case.
    void ClearScene() {
        while (!apHumans.empty()) DeleteHuman(apHumans.back());
        QTask_Delete(ptRoot);
        ptRoot = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    }
    // A box given in metres (min and max corners).
    TestBox* Box(double x0, double y0, double z0, double x1, double y1, double z1, int isPlatform = 0) {
        return tBoxes.Add(ptRoot, ptWorld, {x0 * M, y0 * M, z0 * M}, {x1 * M, y1 * M, z1 * M}, isPlatform);
    }
    // The floor: 100 m square, its top at z = 0.
    TestBox* Floor() { return Box(-50, -50, -1, 50, 50, 0); }
    // A human at a place given in metres, facing along +y turned by the yaw, alive and in the world.
    Human* NewHuman(double x, double y, double z, float vYaw = 0.0f) {
        Human* h = Human_From(QTask_New(ptRoot, Human_GetTaskType(), nullptr, __FILE__, __LINE__));
        EXPECT_NE(h, nullptr);
        ModelObj* m = &h->tBoneDynCubeObj.tModelObj;
        m->ptWorld = ptWorld;
        Vector3d p = {x * M, y * M, z * M};
        if (!DynCubeObj_IsRegistered(&m->tDynCubeObj)) World_AddObject(ptWorld, &m->tDynCubeObj, &p, 2048.0f, 1);
        h->isInWorld = 1;
        h->isDead = 0;
        Human_SetPosition(h, &p);
        Human_SetYaw(h, vYaw);
        h->tLastPosition = p;
        apHumans.push_back(h);
        return h;
    }
    static void Tick(Human* h) {
        Human_UpdateOrientation(h);
        Human_Move(h);
    }
    static const Vector3d& Pos(Human* h) { return *Human_GetPosition(h); }
    static void Walk(Human* h, double vx, double vy) {  // world units a tick, world axes
        h->tDeltaTranslation = Vector3{(float)vx, (float)vy, 0.0f};
    }
};

// ---- turning and integration ------------------------------------------------------------------

TEST_F(HumanMoveTest, TurnSpeedAndTranslationIntegrate) {
    Floor();
    Human* h = NewHuman(0, 0, 0);
    // The turn input: a change of -(input x pi) a tick, the orientation rebuilt from the yaw.
    h->avChannel[0] = -0.05f;
    for (int i = 0; i < 10; i++) Tick(h);
    h->avChannel[0] = 0.0f;
    EXPECT_NEAR(h->vGamma, 0.5f * kPi, 1e-4);
    EXPECT_NEAR(h->vTurnDelta, 0.05f * kPi, 1e-6);
    const Matrix3* O = Human_GetOrientation(h);
    EXPECT_NEAR(O->avM[1], -1.0f, 1e-4);  // facing (column y) now along -x
    // A walk velocity of 1 m/s ahead (the local x axis turned by pi/2) for 30 ticks: 1 m along -x.
    Vector3d tStart = Pos(h);
    for (int i = 0; i < 30; i++) {
        Human_SetWalkVelocity(h, HUMAN_METRE_PER_SECOND, kPi / 2);
        Tick(h);
    }
    EXPECT_NEAR(Pos(h).vX - tStart.vX, -M, 1.0);
    EXPECT_NEAR(Pos(h).vY - tStart.vY, 0.0, 1.0);
    EXPECT_EQ(Pos(h).vZ, 0.0);
    EXPECT_TRUE(h->State.bStateSignal & HUMAN_SIGNAL_ON_GROUND);
    // The own speed adds every tick; a hit impulse decays by 0.9 a tick (9 + 8.1 + ...).
    tStart = Pos(h);
    h->tSpeed = Vector3{100.0f, 0.0f, 0.0f};
    h->tImpactSpeed = Vector3{0.0f, 1000.0f, 0.0f};
    for (int i = 0; i < 10; i++) Tick(h);
    h->tSpeed = Vector3{0, 0, 0};
    EXPECT_NEAR(Pos(h).vX - tStart.vX, 1000.0, 0.5);
    double vImpact = 0, k = 1000.0;
    for (int i = 0; i < 10; i++) vImpact += (k *= 0.9);
    EXPECT_NEAR(Pos(h).vY - tStart.vY, vImpact, 0.5);
    EXPECT_NEAR(h->tTotalSpeed.vX, 100.0f, 1e-3);
    EXPECT_NEAR(h->tLastDisplacement.vX, 100.0f, 1e-3);
}

// ---- platforms --------------------------------------------------------------------------------

TEST_F(HumanMoveTest, HumanOnAMovingPlatformFollowsIt) {
    Floor();
    TestBox* ptPlatform = Box(-2, -2, 0.8, 2, 2, 1, 1);  // 4 m square, its top 1 m up
    Human* h = NewHuman(1, 0.5, 1, 0.3f);
    Tick(h);
    ASSERT_EQ(Human_GetGroundTask(h), &TestBox_Obj(ptPlatform)->tQTask);
    ASSERT_TRUE(h->isGroundRigidObj);
    Vector3d c = TestBox_Obj(ptPlatform)->tPosition;
    float vYaw = 0.0f;
    // The platform drives 2 m/s along x and turns 0.02 rad a tick; the human keeps its place and
    // its yaw relative to it.
    for (int i = 0; i < 60; i++) {
        c.vX += 273.0;
        vYaw += 0.02f;
        TestBoxTypes::Place(ptPlatform, ptWorld, c, vYaw);
        Tick(h);
        double dx = Pos(h).vX - c.vX, dy = Pos(h).vY - c.vY;
        double lx = std::cos(vYaw) * dx + std::sin(vYaw) * dy, ly = -std::sin(vYaw) * dx + std::cos(vYaw) * dy;
        ASSERT_NEAR(lx, 1 * M, 2.0) << i;
        ASSERT_NEAR(ly, 0.5 * M, 2.0) << i;
        ASSERT_NEAR(std::remainder(h->vIdealGamma - vYaw, 2 * kPi), 0.3f, 1e-3) << i;
        ASSERT_NEAR(Pos(h).vZ, 1 * M, 1e-3);
    }
    EXPECT_TRUE(Human_IsOnMovingRigidPlatform(h));
    EXPECT_NEAR(h->tGroundSpeed.vX, 273.0f, 1.0f);
    // Walking on it moves the human by its own walk relative to the platform, not more.
    for (int i = 0; i < 30; i++) {
        c.vX += 273.0;
        TestBoxTypes::Place(ptPlatform, ptWorld, c, vYaw);
        float s = std::sin(vYaw), co = std::cos(vYaw);
        Walk(h, -s * 68.0, co * 68.0);  // 0.5 m/s along the platform's y
        Tick(h);
    }
    double dx = Pos(h).vX - c.vX, dy = Pos(h).vY - c.vY;
    double lx = std::cos(vYaw) * dx + std::sin(vYaw) * dy, ly = -std::sin(vYaw) * dx + std::cos(vYaw) * dy;
    EXPECT_NEAR(lx, 1 * M, 4.0);
    EXPECT_NEAR(ly, 0.5 * M + 30 * 68.0, 4.0);
    // A turn input of its own takes the human off the platform's turn: the relative yaw changes.
    h->avChannel[0] = -0.1f;
    Tick(h);
    h->avChannel[0] = 0.0f;
    EXPECT_NEAR(std::remainder(h->vIdealGamma - vYaw, 2 * kPi), 0.3f + 0.1f * kPi, 1e-3);
}

TEST_F(HumanMoveTest, AnAttachedHumanRidesWithItsObject) {
    TestBox* ptSeat = Box(-1, -1, 0, 1, 1, 1, 1);
    Human* h = NewHuman(0.5, 0, 1, 0.2f);
    Vector3d p = Pos(h);
    Human_Attach(h, &TestBox_Obj(ptSeat)->tQTask, &p, Human_GetOrientation(h));
    EXPECT_EQ(h->isShadow, 1);
    Vector3d c = TestBox_Obj(ptSeat)->tPosition;
    c.vY += 2 * M;
    TestBoxTypes::Place(ptSeat, ptWorld, c, 0.5f);
    Human_UpdateOrientation(h);
    Human_MoveAttached(h);
    // Half a metre along the object's turned x axis, half a metre above its centre.
    EXPECT_NEAR(Pos(h).vX, c.vX + std::cos(0.5) * 0.5 * M, 1e-2);
    EXPECT_NEAR(Pos(h).vY, c.vY + std::sin(0.5) * 0.5 * M, 1e-2);
    EXPECT_NEAR(Pos(h).vZ, c.vZ + 0.5 * M, 1e-2);
    EXPECT_NEAR(h->vGamma, 0.7f, 1e-4);
    EXPECT_EQ(h->vIdealGamma, h->vGamma);
    Human_Detach(h);
    EXPECT_EQ(h->ptAttachObject, nullptr);
    EXPECT_EQ(h->isFlatShadowOn, 1);
}

// Every proximity object hears of the human, also when one leaves the list in its handler.
struct NotifyLog {
    QTask tQTask;
    int32 nHeard;
    Vector3d tHeard;
};
void NotifyLog_Hear(QTask* ptQTask, void* pxContext) {
    NotifyLog* p = reinterpret_cast<NotifyLog*>(ptQTask);
    p->nHeard++;
    p->tHeard = static_cast<HumanNotifyRecord*>(pxContext)->tPosition;
    QTaskList_Remove(ObjectEvents_GetList(OBJECTLIST_PROXIMITY), ptQTask);  // a mine going off
}

TEST_F(HumanMoveTest, ProximityObjectsHearTheHumanOnce) {
    uint16 eType = QTaskType_New("TestProximity", (int32)sizeof(NotifyLog), QTask_GetBaseType(), 0, 0);
    QTask_LinkQTaskEventHandler(eType, ObjectEvents_GetEvent(OBJECTEVENT_NOTIFY), NotifyLog_Hear, __FILE__, __LINE__);
    std::vector<NotifyLog*> ap;
    for (int i = 0; i < 3; i++) {
        ap.push_back(reinterpret_cast<NotifyLog*>(QTask_New(ptRoot, eType, nullptr, __FILE__, __LINE__)));
        QTaskList_Add(ObjectEvents_GetList(OBJECTLIST_PROXIMITY), &ap.back()->tQTask);
    }
    Human* h = NewHuman(1, 2, 3);
    Human_NotifyProximityObjects(h);
    for (NotifyLog* p : ap) {
        EXPECT_EQ(p->nHeard, 1);
        EXPECT_EQ(p->tHeard.vZ, 3 * M + 4096.0);
        EXPECT_EQ(p->tHeard.vX, 1 * M);
    }
    EXPECT_EQ(ObjectEvents_GetList(OBJECTLIST_PROXIMITY)->nCount, 0);
    ClearScene();
    QTaskType_Delete(eType);
}

TEST_F(HumanMoveTest, ADeletedPlatformEndsFollowing) {
    Floor();
    TestBox* ptPlatform = Box(-2, -2, 0.8, 2, 2, 1, 1);
    Human* h = NewHuman(0, 0, 1);
    Tick(h);
    ASSERT_TRUE(h->isGroundRigidObj);
    QTask_Delete(&TestBox_Obj(ptPlatform)->tQTask);
    EXPECT_EQ(Human_GetGroundTask(h), nullptr);
    Vector3d p = Pos(h);
    Tick(h);  // no ground within the step: the human stays up (its states make it fall)
    EXPECT_FALSE(h->isGroundRigidObj);
    EXPECT_EQ(Pos(h).vX, p.vX);
    EXPECT_FALSE(h->State.bStateSignal & HUMAN_SIGNAL_ON_GROUND);
}

// ---- the prone turn ---------------------------------------------------------------------------

TEST_F(HumanMoveTest, ProneTurnIsSweptAndAWallRefusesIt) {
    struct Case {
        const char* zName;
        bool isWallAhead, isWallBehind;
        float vTurned;  // the yaw after the turn
        float vPush;    // the push away from the wall ahead (along -y)
    } atCases[] = {
        {"free", false, false, 0.5f, 0.0f},
        {"wall ahead", true, false, 0.0f, 0.5f * 81.92f},
        {"walls ahead and behind", true, true, 0.0f, 0.0f},
    };
    for (const Case& c : atCases) {
        SCOPED_TRACE(c.zName);
        ClearScene();
        Floor();
        if (c.isWallAhead) Box(-3, 0.4, 0, 3, 1, 3);     // 0.4 m ahead of the body axis
        if (c.isWallBehind) Box(-3, -1, 0, 3, -0.15, 3);  // 0.15 m behind
        Human* h = NewHuman(0, 0, 0);
        h->ePose = HUMAN_POSE_PRONE;
        h->avChannel[0] = -0.5f / kPi;  // a turn of +0.5 rad
        int32 nBefore = World_tQueryStats.nTracedSegments, nCalls = World_tQueryStats.nTraceCalls;
        Human_UpdateOrientation(h);
        // One batch: pairs at 0, 10, 20 degrees and at the end.
        EXPECT_EQ(World_tQueryStats.nTraceCalls - nCalls, 1);
        EXPECT_EQ(World_tQueryStats.nTracedSegments - nBefore, 8);
        EXPECT_NEAR(h->vGamma, c.vTurned, 1e-5);
        EXPECT_NEAR(h->tDeltaTranslation.vY, -c.vPush, 1e-3);
        EXPECT_NEAR(h->tDeltaTranslation.vX, 0.0f, 1e-3);
    }
}

// ---- ground and roof --------------------------------------------------------------------------

TEST_F(HumanMoveTest, GroundWithinTheStepHeightSnapsTheFeet) {
    Floor();
    struct Case {
        double vHeight;  // metres above the floor
        bool isSnapped;
    } atCases[] = {{0.0, true}, {0.1, true}, {0.2, true}, {0.21, false}, {1.0, false}};
    for (const Case& c : atCases) {
        SCOPED_TRACE(c.vHeight);
        Human* h = NewHuman(c.vHeight * 10, 0, c.vHeight);
        Tick(h);
        EXPECT_EQ((h->State.bStateSignal & HUMAN_SIGNAL_ON_GROUND) != 0, c.isSnapped);
        EXPECT_NEAR(Pos(h).vZ, c.isSnapped ? 0.0 : c.vHeight * M, 1e-6);
        EXPECT_NEAR(h->vDistanceToGround, c.vHeight * M, 1e-3);
        EXPECT_EQ(h->tCollision.isGroundContact != 0, c.isSnapped);
        EXPECT_TRUE(h->isShadowPosValid);
        EXPECT_NEAR(h->tShadowPos.vZ, 0.0, 1e-6);
        DeleteHuman(h);
    }
}

TEST_F(HumanMoveTest, DropToGroundPutsTheHumanOnTheFloorBelow) {
    Floor();
    Human* h = NewHuman(0, 0, 5);
    Human_DropToGround(h);
    EXPECT_NEAR(Pos(h).vZ, 0.0, 1e-6);
    EXPECT_TRUE(h->State.bStateSignal & HUMAN_SIGNAL_ON_GROUND);
}

// A slope steeper than 50 degrees makes a standing human slide down it; 50 degrees or less does not.
TEST_F(HumanMoveTest, OnlyASlopeSteeperThanFiftyDegreesSlides) {
    for (float vDegrees : {30.0f, 49.0f, 55.0f, 70.0f}) {
        SCOPED_TRACE(vDegrees);
        ClearScene();
        // A slab tilted about the y axis, its top falling towards +x.
        TestBox* ptSlope = Box(-10, -10, -1, 10, 10, 0, 1);
        float a = vDegrees * kPi / 180.0f;
        Math_MatrixRotationY(&ptSlope->tRigid.tModelObj.tOrientation, a);
        Vector3d c = TestBox_Obj(ptSlope)->tPosition;
        Human* h = NewHuman(0, 0, (c.vZ + 0.5 * M / std::cos(a)) / M);
        for (int i = 0; i < 3; i++) Tick(h);
        bool isSteep = vDegrees > 50.0f;
        EXPECT_EQ(h->tSlidingSpeedTarget.vX > 0.0f, isSteep);
        EXPECT_EQ(h->tSlidingSpeed.vX > 0.0f, isSteep);
        if (!isSteep) {
            EXPECT_EQ(h->tSlidingSpeedTarget.vX, 0.0f);
        }
        EXPECT_GE(h->tSlidingSpeedTarget.vZ, -409.6f);
        EXPECT_LE(h->tSlidingSpeedTarget.vZ, 0.0f);
    }
}

TEST_F(HumanMoveTest, ACloseRoofSignalsAndLimitsThePose) {
    struct Case {
        double vRoof;  // metres above the feet
        bool isRoofSignal;
        uint8 nSides;  // standing
    } atCases[] = {
        {1.7, true, HUMAN_SIDE_CROUCH | HUMAN_SIDE_PRONE},
        {1.9, false, HUMAN_SIDE_STAND | HUMAN_SIDE_CROUCH | HUMAN_SIDE_PRONE},
        {2.0, false, HUMAN_SIDE_STAND | HUMAN_SIDE_CROUCH | HUMAN_SIDE_PRONE},
        {3.0, false, 15},
    };
    for (const Case& c : atCases) {
        SCOPED_TRACE(c.vRoof);
        ClearScene();
        Floor();
        Box(-5, -5, c.vRoof, 5, 5, c.vRoof + 0.5);
        Human* h = NewHuman(0, 0, 0);
        h->isObjectCollision = 1;
        Tick(h);
        EXPECT_EQ((h->State.bStateSignal & HUMAN_SIGNAL_ROOF) != 0, c.isRoofSignal);
        // The roof probe reaches 2 m up.
        EXPECT_NEAR(h->vDistanceToRoof, c.vRoof <= 2.0 ? c.vRoof * M : HUMAN_NO_DISTANCE, 1e-3);
        EXPECT_EQ(h->nCollisionSides, c.nSides);
        EXPECT_TRUE(h->State.bStateSignal & HUMAN_SIGNAL_ON_GROUND);
    }
}

TEST_F(HumanMoveTest, ALivingBrainDrivenHumanGetsNoRoofSignal) {
    // Its ground is its brain's graph's, and no world probe finds it a roof: a guard who stops
    // under a room's ceiling does not kneel. Dead, the body probes the world again.
    QTask* ptBrain = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    for (const bool isDead : {false, true}) {
        SCOPED_TRACE(isDead);
        ClearScene();
        Floor();
        Box(-5, -5, 1.7, 5, 5, 2.2);
        Human* h = NewHuman(0, 0, 0);
        Human_SetHumanAI(h, ptBrain);
        h->isDead = isDead;
        Tick(h);
        EXPECT_EQ((h->State.bStateSignal & HUMAN_SIGNAL_ROOF) != 0, isDead);
        EXPECT_EQ(h->vDistanceToRoof == HUMAN_NO_DISTANCE, !isDead);
        Human_SetHumanAI(h, nullptr);
    }
    QTask_Delete(ptBrain);
}

// A living brain-driven human stands on its brain's graph, not on the world's floor: the height
// and light along the way between its nodes (here from the previous node, which it is nearer to,
// back to the current one), whatever the distance to the floor; dead, or with a brain without a
// graph, it finds the floor.
TEST_F(HumanMoveTest, ALivingBrainDrivenHumanStandsOnItsBrainsGraph) {
    AIGraph_RegisterTaskType();
    HumanAI_RegisterTaskType();
    QTask* ptHolder = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    Graph* g = reinterpret_cast<Graph*>(QTask_New(ptHolder, AIGraph_GetTaskType(), nullptr, __FILE__, __LINE__));
    const Vector3d p0 = {0.0, 0.0, 1.0 * M}, p1 = {10.0 * M, 0.0, 2.0 * M};
    Graph_AddNode(g, 0, &p0, 0.0f, 1.0f, nullptr, 0.2f, 1, "");
    Graph_AddNode(g, 1, &p1, 0.0f, 1.0f, nullptr, 0.8f, 1, "");
    Graph_AddLink(g, 0, 1, 0);
    HumanAI* a = HumanAI_From(QTask_New(ptHolder, HumanAI_GetType(), nullptr, __FILE__, __LINE__));
    ASSERT_NE(a, nullptr);
    const struct {
        bool isDead, hasGraph, isOnGraph;
    } atCases[] = {{false, true, true}, {true, true, false}, {false, false, false}};
    for (const auto& c : atCases) {
        SCOPED_TRACE(testing::Message() << "dead " << c.isDead << " graph " << c.hasGraph);
        ClearScene();
        Floor();
        a->ptGraph = c.hasGraph ? g : nullptr;
        a->CurrentNode = 0;
        a->nPreviousNode = 1;
        Human* h = NewHuman(7, 0, 1.0);
        Human_SetHumanAI(h, &a->tQTask);
        h->isDead = c.isDead;
        h->vGroundLight = 0.0f;
        Tick(h);
        if (c.isOnGraph) {
            // 3 m from the previous node along the 10 m link: 2 m + 0.3 x (1 m - 2 m).
            EXPECT_NEAR(Pos(h).vZ, 1.7 * M, 1e-3);
            EXPECT_NEAR(h->vGroundLight, 0.62f, 1e-5);
            EXPECT_EQ(Human_GetGroundTask(h), &g->tQTask);
            EXPECT_TRUE(h->State.bStateSignal & HUMAN_SIGNAL_ON_GROUND);
        } else {
            EXPECT_NE(Human_GetGroundTask(h), &g->tQTask);
            EXPECT_LE(Pos(h).vZ, 1.0 * M + 1e-3);  // a metre over the floor, or falling to it
        }
        Human_SetHumanAI(h, nullptr);
    }
    a->ptGraph = nullptr;
    QTask_Delete(ptHolder);
    HumanAI_UnregisterTaskType();
    AIGraph_UnregisterTaskType();
}

// ---- walls ------------------------------------------------------------------------------------

TEST_F(HumanMoveTest, WallsSlideStopInACornerAndLeaveACorridorOpen) {
    Floor();
    // One wall facing -x at x = 1 m; a corner of walls facing -x and -y at (21 m, 1 m); a corridor
    // 1 m wide along y at x = 40 m.
    Box(1, -5, 0, 2, 30, 3);
    Box(21, -5, 0, 22, 2, 3);
    Box(15, 1, 0, 22, 2, 3);
    Box(39, -5, 0, 39.5, 30, 3);
    Box(40.5, -5, 0, 41, 30, 3);
    struct Case {
        const char* zName;
        double x, y, vx, vy;  // start (m) and the walk (units a tick)
        double vMaxX;      // the human stays left of this (m)
        double vMinY;      // and gets at least this far along y (m), or at most with vMaxY
        double vMaxY;
    } atCases[] = {
        {"along a wall", 0.5, 0, 120, 120, 0.95, 1.25, 1e9},
        {"into a corner", 20.5, 0.5, 120, 120, 20.95, -1e9, 0.95},
        {"through a corridor", 40.0, 0, 600, 1800, 40.5, 15.0, 1e9},
    };
    for (const Case& c : atCases) {
        SCOPED_TRACE(c.zName);
        Human* h = NewHuman(c.x, c.y, 0);
        h->isObjectCollision = 1;
        Vector3d tLast = Pos(h);
        int nStill = 0;
        for (int i = 0; i < 45; i++) {
            Walk(h, c.vx, c.vy);
            Tick(h);
            ASSERT_LT(Pos(h).vX, c.vMaxX * M) << i;
            if (std::fabs(Pos(h).vX - tLast.vX) + std::fabs(Pos(h).vY - tLast.vY) < 1.0) nStill++;
            tLast = Pos(h);
        }
        EXPECT_GE(Pos(h).vY, c.vMinY * M);
        EXPECT_LE(Pos(h).vY, c.vMaxY * M);
        EXPECT_TRUE(h->State.bStateSignal & HUMAN_SIGNAL_WALL);
        if (std::string(c.zName) == "into a corner") EXPECT_GT(nStill, 20);
        else EXPECT_EQ(nStill, 0);
        DeleteHuman(h);
    }
}

TEST_F(HumanMoveTest, AHumanPressedIntoAWallIsPushedOut) {
    Floor();
    Box(0.05, -5, 0, 1, 5, 3);  // the body axis 0.05 m from the wall: 0.05 m into it
    Human* h = NewHuman(0, 0, 0, kPi / 2);
    h->isObjectCollision = 1;
    Tick(h);
    EXPECT_NEAR(Pos(h).vX, 0.05 * M - 409.6, 1.0);
    EXPECT_NEAR(Pos(h).vY, 0.0, 1e-6);
}

// ---- other humans -----------------------------------------------------------------------------

TEST_F(HumanMoveTest, TwoHumansNeverComeWithinThreeQuartersOfAMetre) {
    Floor();
    Human* a = NewHuman(-1, 0, 0);
    Human* b = NewHuman(1, 0.1, 0);
    for (Human* h : {a, b}) h->isHumanCollision = 1;
    double vNearest = 1e9;
    for (int i = 0; i < 60; i++) {
        Walk(a, 60, 0);
        Walk(b, -60, 0);
        Tick(a);
        Tick(b);
        double dx = Pos(a).vX - Pos(b).vX, dy = Pos(a).vY - Pos(b).vY;
        vNearest = std::fmin(vNearest, std::sqrt(dx * dx + dy * dy));
    }
    EXPECT_GE(vNearest, 3072.0);
    EXPECT_LT(vNearest, 3072.0 + 2 * 60.0 + 1);
    // Moving apart is always allowed; a dead body holds no one back.
    Walk(a, -60, 0);
    double x = Pos(a).vX;
    Tick(a);
    EXPECT_NEAR(Pos(a).vX, x - 60, 1e-6);
    b->isDead = 1;
    Walk(a, 200, 0);
    x = Pos(a).vX;
    Tick(a);
    EXPECT_NEAR(Pos(a).vX, x + 200, 1e-6);
}

// ---- dead bodies ------------------------------------------------------------------------------

TEST_F(HumanMoveTest, ADeadBodyFallsAndComesToRest) {
    Floor();
    Human* h = NewHuman(0, 0, 3);
    h->isDead = 1;
    h->isDeathAnimationDone = 1;
    // Free fall at 44.600887 units a tick a tick until it lands.
    double vFall = 0;
    for (int i = 1; i <= 5; i++) {
        Tick(h);
        vFall += 44.600887 * i;
        ASSERT_NEAR(Pos(h).vZ, 3 * M - vFall, 0.05) << i;
    }
    int nTicks = 5;
    while (!h->isBodyAtRest && nTicks < 400) {
        Tick(h);
        nTicks++;
    }
    ASSERT_TRUE(h->isBodyAtRest);
    EXPECT_NEAR(Pos(h).vZ, 0.0, 1.0);
    EXPECT_GT(h->nDeadTicks, 150);
    // Resting: the body no longer moves.
    Vector3d p = Pos(h);
    for (int i = 0; i < 10; i++) Tick(h);
    EXPECT_EQ(Pos(h).vZ, p.vZ);
    EXPECT_EQ(h->tSpeed.vZ, 0.0f);
    // The smoothed ground normal has turned towards the floor's.
    EXPECT_GT(h->tGroundNormalSmooth.vZ, 0.9f);
    // The next Run of the body starts the blood pool, which then grows tick by tick.
    ConfigProfile* ptProfile = Config_GetActiveProfile();
    ASSERT_NE(ptProfile, nullptr);
    ptProfile->isBlood = 1;
    ASSERT_NE(h->ptShadow, nullptr);
    Shadow* ptShadow = reinterpret_cast<Shadow*>(h->ptShadow);
    h->tBoneDynCubeObj.tModelObj.ptModel = reinterpret_cast<LODVirModel*>(1);  // counts as loaded
    QTask_TriggerOptionalQTaskEventNoContext(&h->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.tQTask, QTASK_EVENT_RUN);
    h->tBoneDynCubeObj.tModelObj.ptModel = nullptr;
    EXPECT_TRUE(h->isBloodPoolDone);
    EXPECT_LT(ptShadow->vHalfSize, ptShadow->vTargetHalfSize / 100);  // from nothing
    float vLast = ptShadow->vHalfSize;
    for (int i = 0; i < 10; i++) {
        QTask_TriggerOptionalQTaskEventNoContext(h->ptShadow, QTASK_EVENT_RUN);
        EXPECT_GT(ptShadow->vHalfSize, vLast);
        vLast = ptShadow->vHalfSize;
    }
    EXPECT_LT(vLast, ptShadow->vTargetHalfSize);
}

TEST_F(HumanMoveTest, ADeadBodyRestsOnlyAfterItsDeathAnimation) {
    Floor();
    Human* h = NewHuman(0, 0, 0);
    h->isDead = 1;
    for (int i = 0; i < 200; i++) Tick(h);
    EXPECT_FALSE(h->isBodyAtRest);
    h->isDeathAnimationDone = 1;
    Tick(h);
    EXPECT_TRUE(h->isBodyAtRest);
}

}  // namespace
