// Lifts, floors, elevators and floor indicators in small object files, driven by level script
// variables the test sets and a tick counter of its own: the lift's slow-down over the last tenth
// and its least speed, its inertia, its floors and requests, "Can start" halting it on the spot,
// its start floor; the elevator's floor requests on rising edges, the highest wanted floor, "Pos"
// kept on the spline, the proportional last 4 m and the snap, a spline of one waypoint; an
// indicator's on model; both doing their work once when run twice in one tick.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "gameplay/levelobjects_fixture.h"
#include "gameplay/objects/lifts/elevator.h"
#include "gameplay/objects/lifts/lift.h"
#include "gameplay/objects/lifts/liftclock.h"
#include "world/splineobj.h"

namespace {

const double METRE = 4096.0;

int32& TestTick() {
    static int32 n = 0;
    return n;
}
int32 GetTestTick() { return TestTick(); }

class LiftsTest : public LevelObjectsTest {
protected:
    int32 nUp = 0, nDown = 0, nCan = 1, anWanted[3] = {0, 0, 0};

    void SetUp() override {
        LevelObjectsTest::SetUp();
        Use(Lift_RegisterTaskType, Lift_UnregisterTaskType);
        Use(Elevator_RegisterTaskType, Elevator_UnregisterTaskType);
        Use(ElevatorFloorIndicator_RegisterTaskType, ElevatorFloorIndicator_UnregisterTaskType);
        TestTick() = 0;
        LiftClock_SetSource(GetTestTick);
        Script_RegisterDynamicIntVariable("testUp", &nUp);
        Script_RegisterDynamicIntVariable("testDown", &nDown);
        Script_RegisterDynamicIntVariable("testCan", &nCan);
        Script_RegisterDynamicIntVariable("testWanted0", &anWanted[0]);
        Script_RegisterDynamicIntVariable("testWanted1", &anWanted[1]);
        Script_RegisterDynamicIntVariable("testWanted2", &anWanted[2]);
    }
    void TearDown() override {
        LevelObjectsTest::TearDown();
        LiftClock_SetSource(nullptr);
    }
    // One game tick: the counter moves on, then the level runs.
    void Step(int32 nTicks = 1) {
        for (int32 i = 0; i < nTicks; i++) {
            TestTick()++;
            Tick();
        }
    }
    static std::string Floor(double z) {
        return "Task_New(-1, \"Floor\", \"\", 0, 0, " + std::to_string(z) + ", 0, 0, 0)";
    }
    // A lift over the floors at the heights (metres), with the speed, the inertia and the start id.
    Lift* NewLift(const std::vector<double>& avHeights, float vMaxSpeed = 5.0f, float vInertia = 0.99f,
                  int32 nStart = 0) {
        std::string z = "Task_New(-1, \"Lift\", \"lift\", \"\", " + std::to_string(nStart) + ", " +
                        std::to_string(vMaxSpeed) + ", " + std::to_string(vInertia) +
                        ", \"testDown\", \"testUp\", \"testCan\", \"\", \"\", \"\", 1, 2, 3, 0, 0, 0";
        for (double h : avHeights) z += ", " + Floor(h * METRE);
        return reinterpret_cast<Lift*>(Run({"Lift", "Floor"}, z + ");\n"));
    }
    static double Z(Lift* l) { return l->tRigid.tModelObj.tDynCubeObj.tQObj.tPosition.vZ; }
};

// With 10 m between floors and 5 m/s, the whole trip's target is 1/60 per tick: the default
// inertia reaches it at once; from the last tenth on the speed falls with the rest, never below
// 0.001, and the lift arrives.
TEST_F(LiftsTest, LiftGlidesToTheNextFloorAndSlowsOverTheLastTenth) {
    Lift* l = NewLift({0.0, 10.0});
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->nCurrentFloor, 0);
    EXPECT_EQ(l->vPos, 1.0f);
    nUp = 1;
    Step();
    nUp = 0;
    const float vTarget = 5.0f * 4096.0f / 30.0f / (10.0f * 4096.0f);
    EXPECT_NEAR(l->vSpeed, vTarget, 1e-6);
    EXPECT_EQ(l->isStart, 1);
    EXPECT_EQ(l->nFloorCache, 1);
    int32 nTicks = 1;
    while (l->vPos < 0.9f) Step(), nTicks++;
    // The first tick inside the last tenth sets the speed from the rest at once.
    const float vRest = 1.0f - l->vPos;
    Step();
    EXPECT_NEAR(l->vSpeed, std::max(vRest * vTarget * 10.0f, 0.001f), 1e-6);
    while (l->isMoving && nTicks < 10000) Step(), nTicks++;
    EXPECT_EQ(l->vPos, 1.0f);
    EXPECT_EQ(l->isStop, 1);
    EXPECT_NEAR(Z(l), 10.0 * METRE, 1e-3);
    EXPECT_GE(l->vSpeed, 0.001f);
    Step();
    EXPECT_EQ(l->nCurrentFloor, 1);
}

// A smaller inertia climbs by its step; up on the last floor and down on the first do nothing.
TEST_F(LiftsTest, LiftRequestsNeedANeighbourFloor) {
    Lift* l = NewLift({0.0, 10.0}, 5.0f, 0.001f);
    nDown = 1;
    Step();
    EXPECT_EQ(l->isMoving, 0);
    EXPECT_EQ(l->nFloorCache, 0);
    nDown = 0;
    // Standing, the lift kept the least speed of its last step; each tick of the trip adds the step.
    nUp = 1;
    Step();
    nUp = 0;
    const float vFirst = l->vSpeed;
    EXPECT_NEAR(vFirst, 0.002f, 1e-6);
    Step();
    EXPECT_NEAR(l->vSpeed, vFirst + 0.001f, 1e-6);
    while (l->isMoving) Step();
    nUp = 1;
    Step();
    EXPECT_EQ(l->isMoving, 0);
    EXPECT_EQ(l->nFloorCache, 1);
}

// "Floor up" and "Floor down" on one tick: "Floor up" is taken, the cache names the floor above.
TEST_F(LiftsTest, LiftTakesFloorUpWhenBothAreSet) {
    Lift* l = NewLift({0.0, 10.0, 20.0});
    nUp = 1;
    Step();
    nUp = 0;
    while (l->isMoving) Step();
    nUp = nDown = 1;
    Step();
    EXPECT_EQ(l->nFloorCache, 2);
    EXPECT_GT(Z(l), 10.0 * METRE);
}

// "Can start" at 0 halts the lift where it is (isStop on that tick); back at 1 it goes on with the
// speed it had; a request accepted afterwards starts from the floor that was the destination.
TEST_F(LiftsTest, CanStartHaltsAndResumes) {
    Lift* l = NewLift({0.0, 10.0, 20.0});
    nUp = 1;
    Step();
    nUp = 0;
    Step(5);
    const double z = Z(l);
    const float vSpeed = l->vSpeed;
    nCan = 0;
    Step();
    EXPECT_EQ(l->isStop, 1);
    EXPECT_EQ(l->isMoving, 0);
    Step(3);
    EXPECT_EQ(Z(l), z);
    nCan = 1;
    Step();
    EXPECT_EQ(l->vSpeed, vSpeed);
    EXPECT_GT(Z(l), z);
    while (l->isMoving) Step();
    nUp = 1;
    Step();
    EXPECT_EQ(l->nCurrentFloor, 1);
    EXPECT_EQ(l->nFloorCache, 2);
}

// Without floors the lift sits at "Start Position", takes no request and counts its idle ticks.
TEST_F(LiftsTest, LiftWithoutFloorsIsInactive) {
    Lift* l = NewLift({});
    nUp = 1;
    Step(4);
    EXPECT_EQ(l->nInactive, 4);
    EXPECT_EQ(Lift_GetActiveFloor(l), nullptr);
    EXPECT_EQ(Z(l), 3.0);
}

// A start floor id of 0 picks the first floor; an id that names no task leaves the lift without
// an active floor; one that names a task that is no floor is refused as well.
TEST_F(LiftsTest, StartFloorById) {
    Lift* a = NewLift({4.0, 8.0}, 5.0f, 0.99f, 0);
    EXPECT_NEAR(Z(a), 4.0 * METRE, 1e-3);
    Lift* b = NewLift({4.0}, 5.0f, 0.99f, 999);
    EXPECT_EQ(Lift_GetActiveFloor(b), nullptr);
    LevelQTaskID_Set(998, ptRoot);
    Lift* c = NewLift({4.0}, 5.0f, 0.99f, 998);
    EXPECT_EQ(Lift_GetActiveFloor(c), nullptr);
}

// Two Run events in one tick do the work once.
TEST_F(LiftsTest, TwoRunsInOneTickWorkOnce) {
    Lift* l = NewLift({0.0, 10.0}, 5.0f, 0.001f);
    nUp = 1;
    Step();
    const float vPos = l->vPos;
    Tick();
    EXPECT_EQ(l->vPos, vPos);
    Step();
    EXPECT_GT(l->vPos, vPos);
}

/*
==============================================================================
ELEVATOR
==============================================================================
*/
class ElevatorTest : public LiftsTest {
protected:
    SplineObj* ptSpline = nullptr;
    // A straight spline (level task id 7) through waypoints at the heights (metres).
    void NewSpline(const std::vector<double>& avHeights) {
        ptSpline = reinterpret_cast<SplineObj*>(QTask_New(ptRoot, SplineObj_GetType(), nullptr, __FILE__, __LINE__));
        LevelQTaskID_Set(7, &ptSpline->tQTask);
        ptSpline->isLinearSegments = 1;
        for (double h : avHeights) {
            QTask* pt = QTask_New(&ptSpline->tQTask, SplineObjWaypoint_GetType(), nullptr, __FILE__, __LINE__);
            SplineObjWaypoint* w = reinterpret_cast<SplineObjWaypoint*>(pt);
            w->vPosition = Vector3d{0, 0, h * METRE};
            w->isStraight = 1;
            memset(w->zSegmentModel, 0, sizeof w->zSegmentModel);
            QTask_TriggerQTaskEvent(pt, TaskParams_GetUpdateInternalDataEvent(), nullptr);
        }
        QTask_TriggerQTaskEvent(&ptSpline->tQTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
    }
    Elevator* NewElevator(float vPos = 0.0f, int isLinear = 1) {
        std::string z = "Task_New(-1, \"Elevator\", \"elevator\", 0, 0, 0, 0, 0, 0, \"\", 7, " +
                        std::to_string(isLinear) + ", 0, " + std::to_string(vPos) +
                        ", 5, 0.99, \"testDown\", \"testUp\", \"testCan\", \"testWanted0\", \"testWanted1\", "
                        "\"testWanted2\", \"\", \"\", \"\", \"\", \"\", \"\", \"\", \"\", \"\", \"\");\n";
        return reinterpret_cast<Elevator*>(Run({"Elevator"}, z));
    }
};

// A held "Floor up" moves the destination one floor; it must fall and rise again for the next.
// "Floor up" and "Floor down" rising on one tick: up wins.
TEST_F(ElevatorTest, FloorUpActsOnItsRisingEdge) {
    NewSpline({0, 10, 20, 30});
    Elevator* e = NewElevator();
    ASSERT_NE(e, nullptr);
    nUp = 1;
    Step(3);
    EXPECT_EQ(e->nWantedFloor, 1);
    nUp = 0;
    Step();
    nUp = nDown = 1;
    Step();
    EXPECT_EQ(e->nWantedFloor, 2);
}

// Two wanted floors at once: the higher index wins.
TEST_F(ElevatorTest, HighestWantedFloorWins) {
    NewSpline({0, 10, 20});
    Elevator* e = NewElevator();
    anWanted[0] = anWanted[2] = 1;
    Step();
    EXPECT_EQ(e->nWantedFloor, 2);
}

// "Pos" below 0 starts at the spline's start; above its length at its end.
TEST_F(ElevatorTest, PosIsKeptOnTheSpline) {
    NewSpline({0, 10});
    Elevator* a = NewElevator(-5.0f);
    EXPECT_EQ(a->vDistance, 0.0f);
    Elevator* b = NewElevator(1e9f);
    EXPECT_NEAR(b->vDistance, SplineObj_GetTotalLength(7), 1e-3);
    EXPECT_NEAR(Elevator_GetPosRangeHigh(), SplineObj_GetTotalLength(7), 1e-3);
}

// Over the last 4 m the speed follows the rest (never below 0.1 m/s); within 0.001 units the
// elevator snaps onto the floor and stops; then it counts idle ticks.
TEST_F(ElevatorTest, LastFourMetresAreProportionalAndTheFloorSnaps) {
    NewSpline({0, 10});
    Elevator* e = NewElevator();
    anWanted[1] = 1;
    int32 n = 0;
    while (SplineObj_GetLength(7, 1) - e->vDistance >= 2.0 * METRE && n++ < 1000) Step();
    const float vRest = SplineObj_GetLength(7, 1) - e->vDistance;
    Step();
    EXPECT_NEAR(e->vSpeed, std::max(vRest * 5.0f / 16384.0f, 0.1f), 1e-4);
    while (e->isMoving && n++ < 1000) Step();
    EXPECT_EQ(e->vDistance, SplineObj_GetLength(7, 1));
    EXPECT_EQ(e->isStop, 1);
    EXPECT_NEAR(e->vFloor, 1.0, 1e-6);
    // Idle from the tick it stopped on.
    EXPECT_EQ(e->nInactive, 1);
    Step(2);
    EXPECT_EQ(e->nInactive, 3);
}

// A spline of one waypoint: the elevator stays at floor 0.
TEST_F(ElevatorTest, OneWaypointIsFloorZero) {
    NewSpline({5});
    Elevator* e = NewElevator();
    nUp = 1;
    Step(3);
    EXPECT_EQ(e->vFloor, 0.0);
    EXPECT_EQ(e->nWantedFloor, 0);
}

// Two Run events in one tick do the work once.
TEST_F(ElevatorTest, TwoRunsInOneTickWorkOnce) {
    NewSpline({0, 10});
    Elevator* e = NewElevator();
    anWanted[1] = 1;
    Step();
    const float vDistance = e->vDistance;
    Tick();
    EXPECT_EQ(e->vDistance, vDistance);
}

// An indicator without an "On" expression shows its on model.
TEST_F(LiftsTest, IndicatorWithoutOnShowsTheOnModel) {
    ElevatorFloorIndicator* d = reinterpret_cast<ElevatorFloorIndicator*>(
        Run({"ElevatorFloorIndicator"},
            "Task_New(-1, \"ElevatorFloorIndicator\", \"\", 0, 0, 0, 0, 0, 0, \"lamp_on\", "
            "\"lamp_off\", \"\", \"\", \"\");\n"));
    ASSERT_NE(d, nullptr);
    Step();
    EXPECT_EQ(d->isShowingOn, 1);
}

}  // namespace
