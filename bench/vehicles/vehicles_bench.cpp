// Vehicles benchmark. Prints each figure next to its reference from the same run:
//  - 50 jeeps (1500 kg, four wheels on springs, the rear two driven) on a generated heightfield of
//    1024 x 1024 one-metre cells (rolling hills of up to 1.5 m), driven straight at half thrust for
//    300 ticks: ns per car per tick through the car's animation step (wheel traces through the
//    world, springs, drive, tyre friction, the body step), against the same cars as Bullet
//    btRaycastVehicles on a btHeightfieldTerrainShape of the same heights (one 1/30 s step a
//    tick), and the mean distance each drove. The methods differ (Bullet solves the chassis and
//    its ray wheels with its constraint solver), so the ratio and the trajectories are
//    informational;
//  - 20 trains of a locomotive and two wagons on a rail of eight waypoints: ns per train per tick.
// Ours and Bullet run in turn over rounds, summed up as minimum, median and maximum.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../bench_process.h"
#include "../bench_turns.h"
#include "app/levelqtaskid.h"
#include "app/taskparams.h"
#include "game/gameservices.h"
#include "gameplay/ai/senses/aidetection.h"
#include "gameplay/objects/frame/levelobject.h"
#include "gameplay/objects/lifts/liftclock.h"
#include "gameplay/objects/vehicles/car.h"
#include "gameplay/objects/vehicles/carparts.h"
#include "gameplay/objects/vehicles/train.h"
#include "script/script.h"
#include "support/height_field.h"
#include "support/startup_prefix.h"
#include "task/qtask.h"
#include "world/anim/animtask.h"
#include "world/physics/physicsobjtype.h"
#include "world/splineobj.h"
#include "world/world.h"
#include "world/worldquery.h"

#if ZUL_BENCH_BULLET
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <btBulletDynamicsCommon.h>
#endif

namespace {

const int kCars = 50;
const int kTicks = 300;
const int kSide = 1024;  // heightfield cells (metres)

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// The heights, metres, at the corners of the cells; the field is centred on the origin.
HeightField g_tField;
void MakeHeights() {
    g_tField.Generate(kSide, [](int x, int y) {
        return 0.75 + 0.5 * std::sin(x * 0.05) * std::cos(y * 0.037) + 0.25 * std::sin((x + y) * 0.11);
    });
}
double Height(double x, double y) { return g_tField.Height(x, y); }

int32 g_nNow = 0;

struct Start {
    double x, y;
};
std::vector<Start> Starts() {
    std::vector<Start> a;
    for (int i = 0; i < kCars; i++) a.push_back({(i % 10) * 40.0 - 180.0, (i / 10) * 60.0 - 300.0});
    return a;
}

// Ours: seconds spent driving and the mean distance driven (metres).
void RunOurs(const std::vector<Start>& aStart, double* pvSeconds, double* pvDistance, double* pvTrainNs) {
    if (!StartupPrefix::Start("TelnetDaemon_RegisterTaskType", "quiet")) {
        fprintf(stderr, "vehicles_bench: the start-up did not reach the engine's end\n");
        exit(1);
    }
    ObjectEvents_Register();
    AIDetection_Register();
    Wheel_RegisterTaskType();
    Wheel_ParsePhysicsObjType();
    Car_RegisterTaskType();
    Car_ParsePhysicsObjType();
    Train_RegisterTaskType();
    CarDoor_RegisterTaskType();
    LiftClock_SetSource([] { return g_nNow; });
    World_ptCurrentWorld = World_Create(2048);
    QTask* ptRoot = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    uint16 eField = HeightField_NewType("BenchField");
    HeightField_Add(ptRoot, eField, &g_tField);
    std::string z = "DefinePhysicsObjType(TASKTYPE_CAR, 0, 1500.0, 2.0, 4.0, 1.5, \"jeep\", \"\", \"bench_jeep\", 4";
    for (int i = 0; i < 4; i++) z += ", 0, " + std::to_string(i & 1) + ", 0, 0.1, 0.05, 1.0";
    z += ", 8.0, 0.0001, 0,0,0,0,0,0, 0.5, 1000, 0.5, 0, 0, 4.0, 30, 30, 4";
    for (int i = 0; i < 4; i++) z += std::string(", ") + (i < 2 ? "1, 0, 30, " : "0, 1, 0, ") + std::to_string(i) + ", 0.3, 1.0";
    z += ", 0.1, 0, 0, \"\", 0, \"\")";
    if (Script_EvaluateInt(z.c_str()) != 1) {
        fprintf(stderr, "vehicles_bench: the jeep's type was refused\n");
        exit(1);
    }
    std::vector<Car*> ac;
    for (const Start& s : aStart) {
        Car* c = reinterpret_cast<Car*>(QTask_New(ptRoot, Car_GetTaskType(), nullptr, __FILE__, __LINE__));
        // The map computer's vehicle list holds 16 (a level's limit): the bench's cars leave it.
        LevelObject_LeaveLists(reinterpret_cast<QTask*>(c), LEVELOBJECT_LIST(OBJECTLIST_VEHICLES));
        strncpy(c->zModel, "bench_jeep", sizeof(c->zModel) - 1);
        c->tStartPosition = Vector3d{s.x * 4096.0, s.y * 4096.0, (Height(s.x, s.y) + 0.4) * 4096.0};
        QTask_TriggerQTaskEvent(reinterpret_cast<QTask*>(c), TaskParams_GetUpdateInternalDataEvent(), nullptr);
        for (int32 i = 0; i < 4; i++)
            c->tVehicle.tPhysics.atContact[i].vModelPoint = {(i & 1) ? 3276.8f : -3276.8f, (i & 2) ? -5324.8f : 5324.8f,
                                                             -2048.0f};
        ac.push_back(c);
    }
    const uint16 eAnim = AnimTask_GetUpdateAnimDataEvent();
    double t0 = Now();
    for (int t = 0; t < kTicks; t++) {
        g_nNow++;
        for (Car* c : ac) {
            float av[CAR_CHANNELS] = {0.0f, t < 30 ? 0.0f : 0.5f, 0.0f, -1.0f, -1.0f};
            AnimDataUpdate u{1, av};
            QTask_TriggerQTaskEvent(reinterpret_cast<QTask*>(c), eAnim, &u);
        }
    }
    *pvSeconds = Now() - t0;
    double vSum = 0.0;
    for (size_t i = 0; i < ac.size(); i++) {
        const Vector3d& p = ac[i]->tVehicle.tPhysics.tRigid.tModelObj.tDynCubeObj.tQObj.tPosition;
        vSum += std::hypot(p.vX / 4096.0 - aStart[i].x, p.vY / 4096.0 - aStart[i].y);
    }
    *pvDistance = vSum / (double)ac.size();

    // The trains: a rail of eight waypoints round a square of 400 m; 20 trains of three.
    SplineObj* ptRail = reinterpret_cast<SplineObj*>(QTask_New(ptRoot, SplineObj_GetType(), nullptr, __FILE__, __LINE__));
    LevelQTaskID_Set(300, &ptRail->tQTask);
    const double aXY[8][2] = {{0, 0}, {200, 0}, {400, 0}, {400, 200}, {400, 400}, {200, 400}, {0, 400}, {0, 200}};
    for (const auto& w : aXY) {
        QTask* p = QTask_New(&ptRail->tQTask, SplineObjWaypoint_GetType(), nullptr, __FILE__, __LINE__);
        SplineObjWaypoint* s = reinterpret_cast<SplineObjWaypoint*>(p);
        s->vPosition = Vector3d{w[0] * 4096.0, w[1] * 4096.0, 0.0};
        Matrix3_Identity(&s->tOrientation);
        memset(s->zSegmentModel, 0, sizeof s->zSegmentModel);
        s->isStraight = 1;
        QTask_TriggerQTaskEvent(p, TaskParams_GetUpdateInternalDataEvent(), nullptr);
    }
    QTask_TriggerQTaskEvent(&ptRail->tQTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
    std::vector<Train*> at;
    for (int i = 0; i < 20; i++) {
        QTask* ptParent = ptRoot;
        for (int k = 0; k < 3; k++) {
            Train* t = reinterpret_cast<Train*>(QTask_New(ptParent, Train_GetTaskType(), nullptr, __FILE__, __LINE__));
            t->nRailID = 300;
            t->vPosition = (float)(i * 70.0 * 4096.0);
            QTask_TriggerQTaskEvent(reinterpret_cast<QTask*>(t), TaskParams_GetUpdateInternalDataEvent(), nullptr);
            t->vLength = 12.0f * 4096.0f;
            if (k == 0) at.push_back(t);
            ptParent = reinterpret_cast<QTask*>(at.back());
        }
    }
    t0 = Now();
    for (int t = 0; t < kTicks; t++)
        for (Train* r : at) Train_Advance(r, 0.8f);
    *pvTrainNs = (Now() - t0) / (20.0 * kTicks) * 1e9;

    QTask_Delete(ptRoot);
    LevelQTaskID_ClearAll();
    PhysicsObjType_DeleteAll();
    World_Delete(World_ptCurrentWorld);
    World_ptCurrentWorld = nullptr;
    QTaskType_Delete(eField);
    LiftClock_SetSource(nullptr);
    CarDoor_UnregisterTaskType();
    Train_UnregisterTaskType();
    Car_UnregisterTaskType();
    Wheel_UnregisterTaskType();
    AIDetection_Unregister();
    ObjectEvents_Unregister();
    StartupPrefix::Stop();
}

#if ZUL_BENCH_BULLET
// Bullet: the same cars in metres and seconds.
void RunBullet(const std::vector<Start>& aStart, double* pvSeconds, double* pvDistance) {
    btDefaultCollisionConfiguration tConfig;
    btCollisionDispatcher tDispatcher(&tConfig);
    btDbvtBroadphase tBroadphase;
    btSequentialImpulseConstraintSolver tSolver;
    btDiscreteDynamicsWorld tWorld(&tDispatcher, &tBroadphase, &tSolver, &tConfig);
    tWorld.setGravity(btVector3(0, 0, -9.8f));
    btHeightfieldTerrainShape tField(kSide + 1, kSide + 1, g_tField.avHeight.data(), 1.0f, 0.0f, 2.0f, 2, PHY_FLOAT, false);
    btDefaultMotionState tFieldState(btTransform(btQuaternion::getIdentity(), btVector3(0, 0, 1.0f)));
    btRigidBody tGround(btRigidBody::btRigidBodyConstructionInfo(0, &tFieldState, &tField));
    tWorld.addRigidBody(&tGround);
    btBoxShape tChassis(btVector3(1.0f, 2.0f, 0.75f));
    btVector3 tInertia;
    tChassis.calculateLocalInertia(1500.0f, tInertia);
    btDefaultVehicleRaycaster tCaster(&tWorld);
    btRaycastVehicle::btVehicleTuning tTuning;
    std::vector<btDefaultMotionState*> aStates;
    std::vector<btRigidBody*> aBodies;
    std::vector<btRaycastVehicle*> aCars;
    for (const Start& s : aStart) {
        aStates.push_back(new btDefaultMotionState(
            btTransform(btQuaternion::getIdentity(), btVector3((float)s.x, (float)s.y, (float)Height(s.x, s.y) + 1.2f))));
        btRigidBody* b = new btRigidBody(btRigidBody::btRigidBodyConstructionInfo(1500.0f, aStates.back(), &tChassis, tInertia));
        b->setActivationState(DISABLE_DEACTIVATION);
        tWorld.addRigidBody(b);
        btRaycastVehicle* v = new btRaycastVehicle(tTuning, b, &tCaster);
        v->setCoordinateSystem(0, 2, 1);
        for (int i = 0; i < 4; i++) {
            btVector3 at((i & 1) ? 0.8f : -0.8f, (i & 2) ? -1.3f : 1.3f, -0.5f);
            v->addWheel(at, btVector3(0, 0, -1), btVector3(-1, 0, 0), 0.3f, 0.4f, tTuning, i < 2);
        }
        tWorld.addVehicle(v);
        aBodies.push_back(b);
        aCars.push_back(v);
    }
    double t0 = Now();
    for (int t = 0; t < kTicks; t++) {
        for (btRaycastVehicle* v : aCars) {
            v->applyEngineForce(t < 30 ? 0.0f : 1500.0f, 2);
            v->applyEngineForce(t < 30 ? 0.0f : 1500.0f, 3);
        }
        tWorld.stepSimulation(1.0f / 30.0f, 1, 1.0f / 30.0f);
    }
    *pvSeconds = Now() - t0;
    double vSum = 0.0;
    for (size_t i = 0; i < aBodies.size(); i++) {
        const btVector3& p = aBodies[i]->getCenterOfMassPosition();
        vSum += std::hypot(p.x() - aStart[i].x, p.y() - aStart[i].y);
    }
    *pvDistance = vSum / (double)aBodies.size();
    for (size_t i = 0; i < aCars.size(); i++) {
        tWorld.removeVehicle(aCars[i]);
        delete aCars[i];
        tWorld.removeRigidBody(aBodies[i]);
        delete aBodies[i];
        delete aStates[i];
    }
    tWorld.removeRigidBody(&tGround);
}
#endif

}  // namespace

int main() {
    MakeHeights();
    const std::vector<Start> aStart = Starts();
    // Ours and Bullet in turn over rounds, the one that goes first alternating.
    const int nRounds = 3;
    const double vCarTicks = kCars * (double)kTicks;
    std::vector<double> avOurs, avTrains, avBullet;
    double vDistance = 0.0, vBulletDistance = 0.0;
    auto Ours = [&] {
        double s, tr;
        RunOurs(aStart, &s, &vDistance, &tr);
        avOurs.push_back(s / vCarTicks * 1e9);
        avTrains.push_back(tr);
    };
#if ZUL_BENCH_BULLET
    auto Bullet = [&] {
        double s;
        RunBullet(aStart, &s, &vBulletDistance);
        avBullet.push_back(s / vCarTicks * 1e9);
    };
    InTurns(nRounds, [&](int) { Ours(); }, [&](int) { Bullet(); });
#else
    for (int r = 0; r < nRounds; r++) Ours();
#endif
    printf("jeeps: %d on a %d x %d m heightfield, %d ticks, %d rounds: %.0f ns per car per tick, %.1f m driven on average\n",
           kCars, kSide, kSide, kTicks, nRounds, Median(avOurs), vDistance);
#if ZUL_BENCH_BULLET
    printf("  Bullet %d.%02d btRaycastVehicle: %.0f ns per car per tick, %.1f m driven\n", BT_BULLET_VERSION / 100,
           BT_BULLET_VERSION % 100, Median(avBullet), vBulletDistance);
    PrintPair("  jeeps: ours / Bullet", avOurs, avBullet, "ns/car-tick");
#else
    printf("  Bullet: not built in (libbullet-dev missing at configuration)\n");
#endif
    Spread tTrains = SpreadOf(avTrains);
    printf("trains: 20 of three cars on a rail of eight waypoints: %.0f min %.0f median %.0f max ns per train per tick\n"
           "  (no reference does this work: the locomotives' rail following and their wagons' placing are ours alone)\n",
           tTrains.vMin, tTrains.vMedian, tTrains.vMax);
    return 0;
}
