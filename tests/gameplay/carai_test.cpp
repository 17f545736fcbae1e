// The car driver: its steering and speed rules, the reset it hands its car on the first tick, the
// delay command's length and the memory of a lost gun target.
#include <cmath>
#include <vector>

#include "app/taskfiles.h"
#include "gameplay/ai/graph/graph.h"
#include "gameplay/ai/graph/graphtask.h"
#include "gameplay/ai/nav/patrolpath.h"
#include "gameplay/objects/vehicles/carai.h"
#include "gameplay/vehicles_fixture.h"
#include "support/patrol_path_builder.h"

namespace {

constexpr double kMetre = 4096.0;

TEST(CarAIRules, SteeringJumpsToFullLockPastTenDegrees) {
    const float d = 3.14159265f / 180.0f;
    struct Case {
        float vDegrees, vSteering;
    } at[] = {{0.0f, 0.0f}, {5.0f, -5.0f * d * 1.9098593f}, {9.99f, -9.99f * d * 1.9098593f}, {10.01f, -1.0f},
              {-10.01f, 1.0f}, {-5.0f, 5.0f * d * 1.9098593f}, {90.0f, -1.0f}};
    for (const Case& k : at) EXPECT_NEAR(CarAI_SteeringFromHeading(k.vDegrees * d), k.vSteering, 1e-5) << k.vDegrees;
    EXPECT_NEAR(CarAI_SteeringFromHeading(9.99f * d), -1.0f / 3.0f, 0.01f) << "a third just inside";
}

TEST(CarAIRules, CurveSpeedFallsFromTheLimitToFive) {
    EXPECT_FLOAT_EQ(CarAI_CurveSpeed(0.0f, 45.0f), 45.0f);
    EXPECT_FLOAT_EQ(CarAI_CurveSpeed(1.5707964f, 45.0f), 5.0f);
    EXPECT_NEAR(CarAI_CurveSpeed(0.785398f, 45.0f), 25.0f, 1e-3);
}

class CarAITest : public VehiclesTest {
protected:
    Car* ptCar = nullptr;
    CarAI* ptDriver = nullptr;
    std::vector<float> avPlay;  // the play flags the car was handed

    void SetUp() override {
        VehiclesTest::SetUp();
        AIGraph_RegisterTaskType();
        PatrolPathCommand_RegisterTaskType();
        PatrolPath_RegisterTaskType();
        CarAI_RegisterTaskType();
    }
    void TearDown() override {
        QTask_DeleteChildren(ptRoot);
        LevelQTaskID_ClearAll();
        CarAI_UnregisterTaskType();
        PatrolPath_UnregisterTaskType();
        PatrolPathCommand_UnregisterTaskType();
        AIGraph_UnregisterTaskType();
        VehiclesTest::TearDown();
    }
    static void Apply(QTask* p) { QTask_TriggerQTaskEvent(p, TaskParams_GetUpdateInternalDataEvent(), nullptr); }
    // A graph of the nodes (metres) linked in a ring, at level task id 400.
    Graph* Ring(const std::vector<std::pair<double, double>>& at) {
        QTask* p = QTask_New(ptRoot, AIGraph_GetTaskType(), nullptr, __FILE__, __LINE__);
        LevelQTaskID_ClearInUse(400);
        LevelQTaskID_Set(400, p);
        Graph* g = &reinterpret_cast<AIGraph*>(p)->tGraph;
        for (size_t i = 0; i < at.size(); i++) {
            Vector3d v{at[i].first * kMetre, at[i].second * kMetre, 0.0};
            Graph_AddNode(g, (int32)i, &v, 0.0f, 2.0f, nullptr, 0.0f, 1, "");
        }
        for (size_t i = 0; i < at.size(); i++) Graph_AddLink(g, (int32)i, (int32)((i + 1) % at.size()), 0);
        if (!Graph_FindByLevelTaskID(400)) Graph_AddToRegistry(g);
        return g;
    }
    void Path(int32 nId, const std::vector<std::pair<int32, int32>>& atCommand) {
        PatrolPathBuilder_Build(ptRoot, nId, atCommand);
    }
    void NewDriver(double x, double y, int32 nRoute) {
        if (!PhysicsObjType_Find("jeep_1")) DefineJeep();
        ptCar = NewCar(x, y, 0.3);
        ptDriver = reinterpret_cast<CarAI*>(QTask_New(TC(ptCar), CarAI_GetTaskType(), nullptr, __FILE__, __LINE__));
        ptDriver->nGraphID = 400;
        ptDriver->nRouteID = nRoute;
        Apply(reinterpret_cast<QTask*>(ptDriver));
    }
    void TickDriver(int32 n = 1) {
        for (int32 i = 0; i < n; i++) {
            nNow++;
            QTask_TriggerQTaskEventNoContext(reinterpret_cast<QTask*>(ptDriver), QTASK_EVENT_RUN);
        }
    }
};

TEST_F(CarAITest, FirstTickResetsTheCarToItsStart) {
    Ring({{0, 0}, {0, 100}, {50, 100}});
    Path(500, {{PATROLPATHCOMMAND_SETSPEED, 30}, {PATROLPATHCOMMAND_WALKTO, 1}, {PATROLPATHCOMMAND_END, -1}});
    NewDriver(0, 0, 500);
    Pos(ptCar).vY = 3.0 * kMetre;  // moved away from its start
    TickDriver();
    EXPECT_EQ(ptDriver->nTime, 1);
    EXPECT_EQ(Pos(ptCar).vY, 0.0) << "the first step is a reset";
}

// DELAY n lasts n + 2 ticks: the counter must pass n before the next command.
TEST_F(CarAITest, DelayLastsItsParameterPlusTwoTicks) {
    Ring({{0, 0}, {0, 100}, {50, 100}});
    int32 nPath = 500;
    for (int32 n : {0, 3, 10}) {
        Path(nPath, {{PATROLPATHCOMMAND_DELAY, n}, {PATROLPATHCOMMAND_WALKTO, 1}, {PATROLPATHCOMMAND_END, -1}});
        NewDriver(0, 0, nPath);
        nPath += 20;
        int32 nTicks = 0;
        do {
            TickDriver();
            nTicks++;
        } while (ptDriver->tCursor.ptCurrentCommand && ptDriver->tCursor.ptCurrentCommand->eCommand == PATROLPATHCOMMAND_DELAY &&
                 nTicks < 100);
        EXPECT_EQ(nTicks, n + 2) << n;
    }
}

// A target the gun no longer sees is kept for 600 evaluations, then dropped.
TEST_F(CarAITest, LostTargetIsKeptForSixHundredEvaluations) {
    Ring({{0, 0}, {0, 100}});
    NewDriver(0, 0, -1);
    ptDriver->ptCar = ptCar;
    ptCar->isCanFire = 1;
    Human* h = NewHuman();
    AIDetectionEntry* e = AIDetection_GetEntry(&ptCar->tDetection, T(h), AIDETECTION_ENEMY_LIST);
    e->aisInSight[1] = 1;
    CarAI_UpdateGunTarget(ptDriver);
    ASSERT_EQ(QReference_GetObjectOrNull(ptDriver->ptGunTargetRef), T(h));
    EXPECT_EQ(ptDriver->nTargetMemory, 600);
    e->aisInSight[1] = 0;
    for (int32 i = 0; i < 599; i++) CarAI_UpdateGunTarget(ptDriver);
    EXPECT_EQ(QReference_GetObjectOrNull(ptDriver->ptGunTargetRef), T(h));
    CarAI_UpdateGunTarget(ptDriver);
    EXPECT_EQ(QReference_GetObjectOrNull(ptDriver->ptGunTargetRef), nullptr);
    ptCar->isCanFire = 0;
}

}  // namespace

// The route starts at the graph node nearest the car, which need not be node 1 or within its radius.
TEST_F(CarAITest, RouteStartsAtTheNodeNearestTheCar) {
    Ring({{0, 0}, {0, 100}, {50, 100}, {50, 0}});
    Path(500, {{PATROLPATHCOMMAND_SETSPEED, 30}, {PATROLPATHCOMMAND_WALKTO, 0}, {PATROLPATHCOMMAND_END, -1}});
    NewDriver(50, 6, 500);  // 6 m from node 3, beyond its 2 m radius
    TickDriver(3);
    EXPECT_EQ(ptDriver->nStartNode, 3);
}
