// Aircraft benchmark. Prints each figure next to its reference from the same run:
//  - 20 helicopters (2000 kg, a main and a tail rotor) hovering and drifting under their recorded
//    channels, 20 planes (10 tonnes, a wing with its two control surfaces, cruising at 300 km/h
//    with the gear up), and 200 missiles (20 kg, 20 g of thrust, two fins, guided at a point far ahead) in
//    flight over a flat floor, 300 ticks: ns per vehicle per tick through the helicopter's
//    animation step (rotors, control forces, bank turn, the body step), the plane's (thrust, the
//    control surfaces, the surfaces' flow forces, the body step) and the missile's Run
//    (guidance, smoke puffs, thrust, fins, the body step with its contact traces);
//  - the same bodies as Bullet btRigidBodys in a btDiscreteDynamicsWorld with a static plane, the
//    lift and thrust applied as central forces each tick (the planes' lift and thrust too), one 1/30 s step a tick. Bullet does no
//    guidance, smoke or fin response, so the ratio is informational. Ours and Bullet run in turn over
//    rounds; the planes and missiles are summed up as minimum, median and maximum.
#include <algorithm>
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
#include "game/game.h"
#include "game/gameservices.h"
#include "gameplay/ai/senses/aidetection.h"
#include "gameplay/objects/frame/levelobject.h"
#include "gameplay/objects/lifts/liftclock.h"
#include "gameplay/objects/vehicles/aircraftparts.h"
#include "gameplay/objects/vehicles/carparts.h"
#include "gameplay/objects/vehicles/heli.h"
#include "gameplay/objects/vehicles/missile.h"
#include "gameplay/objects/vehicles/plane.h"
#include "gameplay/weapons/projectiles/explosion.h"
#include "script/script.h"
#include "support/flat_floor.h"
#include "support/startup_prefix.h"
#include "task/qtask.h"
#include "world/anim/animtask.h"
#include "world/magicobj.h"
#include "world/particle2d.h"
#include "world/physics/physicsobjtype.h"
#include "world/world.h"

#if ZUL_BENCH_BULLET
#include <btBulletDynamicsCommon.h>
#endif

namespace {

const int kHelis = 20;
const int kPlanes = 20;
const int kMissiles = 200;
const int kTicks = 300;

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

int32 g_nNow = 0;

void Define(const std::string& z) {
    if (Script_EvaluateInt(z.c_str()) != 1) {
        fprintf(stderr, "aircraft_bench: refused: %s\n", z.c_str());
        exit(1);
    }
}

QTask* AddRotor(Heli* h, const char* zModel) {
    ModelObj* m = &h->tVehicle.tPhysics.tRigid.tModelObj;
    if (!m->ptMagicObjContainer) m->ptMagicObjContainer = MagicObjContainer_New(nullptr, reinterpret_cast<QTask*>(h));
    MagicObjCreateInfo tInfo{};
    tInfo.pzModel = zModel;
    tInfo.ptOwner = reinterpret_cast<QTask*>(h);
    tInfo.ptWorld = World_ptCurrentWorld;
    Matrix3_Identity(&tInfo.tWorldOrientation);
    Matrix3_Identity(&tInfo.tLocalOrientation);
    return QTask_New(m->ptMagicObjContainer, Rotor_GetTaskType(), &tInfo, __FILE__, __LINE__);
}

// An aircraft of the type (a Heli or a Plane) on the i-th place of a grid 60 m apart at the height
// (metres), out of the level's vehicle list; set up by its UpdateInternalData after `prepare`.
template <typename T, typename F>
T* NewAircraft(QTask* ptRoot, uint16 eType, const char* zModel, int i, double vHeight, F prepare) {
    T* a = reinterpret_cast<T*>(QTask_New(ptRoot, eType, nullptr, __FILE__, __LINE__));
    LevelObject_LeaveLists(reinterpret_cast<QTask*>(a), LEVELOBJECT_LIST(OBJECTLIST_VEHICLES));
    strncpy(a->zModel, zModel, sizeof(a->zModel) - 1);
    a->tStartPosition = Vector3d{(i % 5) * 60.0 * 4096.0, (i / 5) * 60.0 * 4096.0, vHeight * 4096.0};
    prepare(a);
    QTask_TriggerQTaskEvent(reinterpret_cast<QTask*>(a), TaskParams_GetUpdateInternalDataEvent(), nullptr);
    return a;
}

// Ours: seconds for the helicopters, the planes and the missiles.
void RunOurs(double* pvHeli, double* pvPlane, double* pvMissile) {
    if (!StartupPrefix::Start("TelnetDaemon_RegisterTaskType", "quiet")) {
        fprintf(stderr, "aircraft_bench: the start-up did not reach the engine's end\n");
        exit(1);
    }
    ObjectEvents_Register();
    AIDetection_Register();
    Explosion_RegisterTaskTypes();
    Missile_RegisterTaskType();
    Heli_RegisterTaskType();
    Rotor_RegisterTaskType();
    HeliWheel_RegisterTaskType();
    Gear_RegisterTaskType();
    Plane_RegisterTaskType();
    LiftClock_SetSource([] { return g_nNow; });
    World_ptCurrentWorld = World_Create(2048);
    Game tGame{};
    tGame.anRandom[0] = 0x12345678u, tGame.anRandom[1] = 0x9ABCDEF0u, tGame.anRandom[2] = 0x0F1E2D3Cu;
    tGame.ptWorld = World_ptCurrentWorld;
    Game_ptGame = &tGame;
    QTask* ptRoot = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    QTask* ptDynamic = QTask_New(nullptr, Level_GetDynamicType(), nullptr, __FILE__, __LINE__);
    const uint16 eFloor = FlatFloor_NewType("BenchFloor");
    QTaskType_SetGroup(eFloor, RIGIDOBJ_GROUP_BIT);
    FlatFloor* ptFloor = reinterpret_cast<FlatFloor*>(QTask_New(ptRoot, eFloor, nullptr, __FILE__, __LINE__));
    DynCubeObj_ResetWorldLinks(&ptFloor->tObj);
    const Vector3d tOrigin{0, 0, 0};
    World_AddObject(World_ptCurrentWorld, &ptFloor->tObj, &tOrigin, 1.0e7f, 1);
    Define("DefinePhysicsObjType(TASKTYPE_HELI, 0, 2000.0, 3.0, 10.0, 3.0, \"heli\", \"\", \"bench_heli\", 1, 0, 0, 0, "
           "0.1, 0.05, 1.0, 1.0, 0.0001, 0, 0.5, 0.5, 0.5, 0.5, 1.0, 0.5, 0, 0.01, 0.05, 2, 0.5, 0, 0, 1, 0, 0, 0, "
           "0.5, 0, 0, -1, 0, 0, 1, 10, 10, 10, 0, 0)");
    Define("DefinePhysicsObjType(TASKTYPE_ROTOR, 0, 1.0, 1, 1, 1, \"rotor\", \"\", \"bench_main\", 0, 1.0, 0.0001, 1, 0, "
           "4, 8, 0.3, \"main\")");
    Define("DefinePhysicsObjType(TASKTYPE_ROTOR, 0, 1.0, 1, 1, 1, \"rotor\", \"\", \"bench_tail\", 0, 1.0, 0.0001, 0, 1, "
           "2, 4, 0.6, \"tail\")");
    Define("DefinePhysicsObjType(TASKTYPE_MISSILE, 0, 20.0, 0.2, 1.0, 0.2, \"rocket\", \"\", \"bench_rocket\", 1, 0, 0, "
           "0, 0.1, 0.05, 1.0, 1.0, 0.0001, 0, 6.0, 0.5, 0, 0.5, 6.0, 0.5, 20.0, 0.1, 0.1, 2, 0.2, 0, -0.5, 0, 1, 0, 0, "
           "0.2, 0, -0.5, 0, 0, 1, 0, 1.0, 10, 10, 1, 2, 100.0, 1.0, 0, 0.1, 0.5, 2, 1.0, \"smoke1.spr\", \"\")");
    std::vector<Heli*> ah;
    for (int i = 0; i < kHelis; i++) {
        Heli* h = NewAircraft<Heli>(ptRoot, Heli_GetTaskType(), "bench_heli", i, 100.0, [](Heli*) {});
        AddRotor(h, "bench_main");
        AddRotor(h, "bench_tail");
        ah.push_back(h);
    }
    const uint16 eAnim = AnimTask_GetUpdateAnimDataEvent();
    double t0 = Now();
    for (int t = 0; t < kTicks; t++) {
        g_nNow++;
        for (int i = 0; i < kHelis; i++) {
            float av[HELI_CHANNELS] = {0.2f * std::sin(t * 0.05f + i), 0.1f * std::cos(t * 0.03f), 0.0f, 1.0f, 0.0f};
            AnimDataUpdate u{1, av};
            QTask_TriggerQTaskEvent(reinterpret_cast<QTask*>(ah[i]), eAnim, &u);
        }
    }
    *pvHeli = Now() - t0;
    // The planes: 10 tonnes, cruising at 300 km/h, the body's drag, the air brake's point and the
    // wing (its two control surfaces made from it), with the gear up.
    Define("DefinePhysicsObjType(TASKTYPE_PLANE, 0, 10000.0, 5.0, 15.0, 3.0, \"plane\", \"\", \"bench_plane\", 1, "
           "0, 0, 0, 0.1, 0.05, 1.0, 1.0, 0.0001, 300, 0.3, 0.5, 0.3, 0.5, 1.0, 0.5, 200, 0.01, 0.05, 3, "
           "0.1, 0, 0, 0, 0, 1, 0, 0.2, 0, -3, 0, 0, 1, 0, 30.0, 0, 0.5, 0, 0, -0.05, 1, 15, 10, 10)");
    std::vector<Plane*> ap;
    for (int i = 0; i < kPlanes; i++) {
        ap.push_back(NewAircraft<Plane>(ptRoot, Plane_GetTaskType(), "bench_plane", i, 300.0, [](Plane* p) {
            p->vOriginalThrust = 0.8f;
            p->isGear = 0;
        }));
    }
    t0 = Now();
    for (int t = 0; t < kTicks; t++) {
        g_nNow++;
        for (int i = 0; i < kPlanes; i++) {
            float av[PLANE_CHANNELS] = {0.3f * std::sin(t * 0.05f + i), 0.2f * std::cos(t * 0.03f), 0.0f, 0.8f, 0.0f,
                                        -1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
            AnimDataUpdate u{1, av};
            QTask_TriggerQTaskEvent(reinterpret_cast<QTask*>(ap[i]), eAnim, &u);
        }
    }
    *pvPlane = Now() - t0;
    const uint16 eMissile = Missile_GetTaskType(), eTrail = Particle2D_GetTaskType();
    for (int i = 0; i < kMissiles; i++) {
        Matrix3 R;
        Math_MatrixRotationX(&R, 0.2f);
        const Vector3d tAt{(i % 20) * 10.0 * 4096.0, (i / 20) * 10.0 * 4096.0, 200.0 * 4096.0};
        const Vector3d tAim{tAt.vX + 50.0 * 4096.0, tAt.vY + 3000.0 * 4096.0, 150.0 * 4096.0};
        Missile_CreateWithModel(nullptr, "bench_rocket", ptDynamic, nullptr, nullptr, &tAt, &R, 60.0f, &tAim, nullptr, 0);
    }
    t0 = Now();
    for (int t = 0; t < 90; t++) {
        g_nNow++;
        for (uint16 eType : {eMissile, eTrail})
            for (QTask* p = QTask_GetFirstChildOfType(ptDynamic, eType); p;) {
                QTask_PushProtectedQTask(QTask_GetNextSiblingOfType(p, eType));
                QTask_TriggerQTaskEventNoContext(p, QTASK_EVENT_RUN);
                p = QTask_PopProtectedQTask();
            }
    }
    *pvMissile = Now() - t0;
    int nLeft = 0;
    for (QTask* p = QTask_GetFirstChildOfType(ptDynamic, eMissile); p; p = QTask_GetNextSiblingOfType(p, eMissile)) nLeft++;
    if (nLeft != kMissiles) fprintf(stderr, "aircraft_bench: %d of %d missiles still flying\n", nLeft, kMissiles);

    QTask_Delete(ptDynamic);
    QTask_Delete(ptRoot);
    Missile_FlushDeleted();
    LevelQTaskID_ClearAll();
    PhysicsObjType_DeleteAll();
    World_Delete(World_ptCurrentWorld);
    World_ptCurrentWorld = nullptr;
    Game_ptGame = nullptr;
    QTaskType_Delete(eFloor);
    LiftClock_SetSource(nullptr);
    Plane_UnregisterTaskType();
    Gear_UnregisterTaskType();
    HeliWheel_UnregisterTaskType();
    Rotor_UnregisterTaskType();
    Heli_UnregisterTaskType();
    Missile_UnregisterTaskType();
    Explosion_UnregisterTaskTypes();
    AIDetection_Unregister();
    ObjectEvents_Unregister();
    StartupPrefix::Stop();
}

#if ZUL_BENCH_BULLET
// Bullet: the same bodies in metres and seconds, the helicopters' lift and the missiles' thrust as
// central forces.
void RunBullet(double* pvHeli, double* pvPlane, double* pvMissile) {
    btDefaultCollisionConfiguration tConfig;
    btCollisionDispatcher tDispatcher(&tConfig);
    btDbvtBroadphase tBroadphase;
    btSequentialImpulseConstraintSolver tSolver;
    btDiscreteDynamicsWorld tWorld(&tDispatcher, &tBroadphase, &tSolver, &tConfig);
    tWorld.setGravity(btVector3(0, 0, -9.8f));
    btStaticPlaneShape tPlane(btVector3(0, 0, 1), 0);
    btDefaultMotionState tPlaneState;
    btRigidBody tGround(btRigidBody::btRigidBodyConstructionInfo(0, &tPlaneState, &tPlane));
    tWorld.addRigidBody(&tGround);
    btBoxShape tHeliShape(btVector3(1.5f, 5.0f, 1.5f)), tRocketShape(btVector3(0.1f, 0.5f, 0.1f));
    std::vector<btDefaultMotionState*> aStates;
    std::vector<btRigidBody*> aHelis, aRockets;
    const auto add = [&](btBoxShape* s, float m, const btVector3& at, const btVector3& v) {
        btVector3 I;
        s->calculateLocalInertia(m, I);
        aStates.push_back(new btDefaultMotionState(btTransform(btQuaternion::getIdentity(), at)));
        btRigidBody* b = new btRigidBody(btRigidBody::btRigidBodyConstructionInfo(m, aStates.back(), s, I));
        b->setActivationState(DISABLE_DEACTIVATION);
        b->setLinearVelocity(v);
        tWorld.addRigidBody(b);
        return b;
    };
    for (int i = 0; i < kHelis; i++)
        aHelis.push_back(add(&tHeliShape, 2000.0f, btVector3((i % 5) * 60.0f, (i / 5) * 60.0f, 100.0f), btVector3(0, 0, 0)));
    double t0 = Now();
    for (int t = 0; t < kTicks; t++) {
        for (btRigidBody* b : aHelis) b->applyCentralForce(btVector3(0, 0, 2000.0f * 9.8f));
        tWorld.stepSimulation(1.0f / 30.0f, 1, 1.0f / 30.0f);
    }
    *pvHeli = Now() - t0;
    for (btRigidBody* b : aHelis) {
        tWorld.removeRigidBody(b);
        delete b;
    }
    // The planes at 300 km/h x 0.8 along y: thrust along the nose, the wing's lift up and a drag
    // against the motion, as central forces.
    btBoxShape tPlaneShape(btVector3(2.5f, 7.5f, 1.5f));
    std::vector<btRigidBody*> aPlanes;
    for (int i = 0; i < kPlanes; i++)
        aPlanes.push_back(add(&tPlaneShape, 10000.0f, btVector3((i % 5) * 60.0f, (i / 5) * 60.0f, 300.0f),
                              btVector3(0, 300.0f / 3.6f * 0.8f, 0)));
    t0 = Now();
    for (int t = 0; t < kTicks; t++) {
        for (btRigidBody* b : aPlanes) {
            const btVector3 v = b->getLinearVelocity();
            const btVector3 f = b->getWorldTransform().getBasis().getColumn(1) * (10000.0f * 0.8f * 9.8f) +
                                btVector3(0, 0, 10000.0f * 9.8f) - v * (v.length() * 20.0f);
            b->applyCentralForce(f);
        }
        tWorld.stepSimulation(1.0f / 30.0f, 1, 1.0f / 30.0f);
    }
    *pvPlane = Now() - t0;
    for (btRigidBody* b : aPlanes) {
        tWorld.removeRigidBody(b);
        delete b;
    }
    for (int i = 0; i < kMissiles; i++)
        aRockets.push_back(add(&tRocketShape, 20.0f, btVector3((i % 20) * 10.0f, (i / 20) * 10.0f, 200.0f),
                               btVector3(0, 60.0f * std::cos(0.2f), 60.0f * std::sin(0.2f))));
    t0 = Now();
    for (int t = 0; t < 90; t++) {
        for (btRigidBody* b : aRockets) {
            const btVector3 f = b->getWorldTransform().getBasis().getColumn(1) * (20.0f * 20.0f * 9.8f);
            b->applyCentralForce(f);
        }
        tWorld.stepSimulation(1.0f / 30.0f, 1, 1.0f / 30.0f);
    }
    *pvMissile = Now() - t0;
    for (btRigidBody* b : aRockets) {
        tWorld.removeRigidBody(b);
        delete b;
    }
    for (btDefaultMotionState* s : aStates) delete s;
    tWorld.removeRigidBody(&tGround);
}
#endif

}  // namespace

int main() {
    // Ours and Bullet in turn over rounds, the one that goes first alternating; ns per body per tick.
    const int nRounds = 3;
    const double vHeliTicks = kHelis * (double)kTicks, vPlaneTicks = kPlanes * (double)kTicks, vMissileTicks = kMissiles * 90.0;
    std::vector<double> avHeli, avPlane, avMissile, avBulletHeli, avBulletPlane, avBulletMissile;
    auto Ours = [&] {
        double h, p, m;
        RunOurs(&h, &p, &m);
        avHeli.push_back(h / vHeliTicks * 1e9);
        avPlane.push_back(p / vPlaneTicks * 1e9);
        avMissile.push_back(m / vMissileTicks * 1e9);
    };
#if ZUL_BENCH_BULLET
    auto Bullet = [&] {
        double h, p, m;
        RunBullet(&h, &p, &m);
        avBulletHeli.push_back(h / vHeliTicks * 1e9);
        avBulletPlane.push_back(p / vPlaneTicks * 1e9);
        avBulletMissile.push_back(m / vMissileTicks * 1e9);
    };
    InTurns(nRounds, [&](int) { Ours(); }, [&](int) { Bullet(); });
#else
    for (int r = 0; r < nRounds; r++) Ours();
#endif
    const double vHeliNs = *std::min_element(avHeli.begin(), avHeli.end());
    printf("helicopters: %d with two rotors each, %d ticks: %.0f ns per helicopter per tick (best of %d)\n", kHelis, kTicks,
           vHeliNs, nRounds);
    printf("planes: %d in flight with their control surfaces, %d ticks: %.0f ns per plane per tick (median of %d)\n", kPlanes,
           kTicks, Median(avPlane), nRounds);
    printf("missiles: %d in flight with their smoke trails, 90 ticks: %.0f ns per missile per tick (median of %d)\n",
           kMissiles, Median(avMissile), nRounds);
#if ZUL_BENCH_BULLET
    const double vRefHeli = *std::min_element(avBulletHeli.begin(), avBulletHeli.end());
    printf("  Bullet %d.%02d btRigidBody: helicopters %.0f ns per body per tick (best of %d)   ours / Bullet = %.2f\n",
           BT_BULLET_VERSION / 100, BT_BULLET_VERSION % 100, vRefHeli, nRounds, vHeliNs / vRefHeli);
    printf("  Bullet: missiles %.0f ns, planes %.0f ns per body per tick (medians); Bullet applies the forces alone,\n"
           "  ours does more: the missiles' guidance, smoke and fins, the planes' control surfaces and flow forces\n",
           Median(avBulletMissile), Median(avBulletPlane));
    PrintPair("  helicopters: ours / Bullet", avHeli, avBulletHeli, "ns/body-tick");
    PrintPair("  planes: ours / Bullet", avPlane, avBulletPlane, "ns/body-tick");
    PrintPair("  missiles: ours / Bullet", avMissile, avBulletMissile, "ns/body-tick");
#else
    printf("  Bullet: not built in (libbullet-dev missing at configuration)\n");
#endif
    return 0;
}
