// Physics benchmark. Prints each figure next to its reference from the same run:
//  - 200 boxes of 1 m and 100 kg (contact points: the eight corners), dropped from 2 to 6 m,
//    slightly turned, onto a flat floor, stepped until every one rests (below 8 units and 0.01
//    radians a tick) or 900 ticks have passed: ns per body per tick and the whole stepping time
//    through PhysicsObj_Step with its contact traces and ground probes through the world, against
//    the same scene in Bullet (btDiscreteDynamicsWorld, one 1/30 s step a tick, boxes far enough
//    apart not to touch), the ticks until all rest on each side, in interleaved rounds on one
//    processor (min, median and max of the ratios);
//  - 1,000 particles of one system per tick (Particle2D's Run without collisions) against the same
//    motion, ageing and removal as a plain loop over an array of structs.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "../bench_process.h"
#include "world/physics/physicsobj.h"
#include "world/physics/physicsobjtype.h"
#include "support/startup_prefix.h"
#include "task/qtask.h"
#include "world/modelobj.h"
#include "world/particle2d.h"
#include "world/rigidmodelobj.h"
#include "world/statesequence.h"
#include "world/world.h"
#include "world/worldevent.h"
#include "world/worldquery.h"
#include "../../tests/support/flat_floor.h"

#if ZUL_BENCH_BULLET
#include <btBulletDynamicsCommon.h>
#endif

namespace {

const int kBoxes = 200;
const int kMaxTicks = 900;

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

struct Drop {
    double x, y, z;       // metres
    float ax, ay;         // small turns, radians
};

std::vector<Drop> MakeDrops() {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> h(2.0, 6.0);
    std::uniform_real_distribution<float> turn(-0.2f, 0.2f);
    std::vector<Drop> a;
    for (int i = 0; i < kBoxes; i++) a.push_back({(i % 20) * 3.0, (i / 20) * 3.0, h(rng), turn(rng), turn(rng)});
    return a;
}

void BoxDelete(QTask* ptQTask) {
    PhysicsObj_Release(reinterpret_cast<PhysicsObj*>(ptQTask));
    QTask_CallBaseHandlerNoContext(ptQTask, PhysicsObj_GetTaskType(), QTASK_EVENT_DELETE);
}
void BoxNothing(QTask*, void*) {}

// Ours: returns seconds spent stepping, the body-ticks stepped and the ticks until all rest.
void RunOurs(const std::vector<Drop>& aDrops, double* pvSeconds, double* pvBodyTicks, int* pnTicks, int* pnResting) {
    // The game's start-up on to the physics objects' type (the object, model and rigid object
    // types, the physics types' natives), outside the timing.
    if (!StartupPrefix::Start("PhysicsObj_RegisterTaskType")) {
        fprintf(stderr, "physics_bench: the start-up did not reach the physics objects\n");
        exit(1);
    }
    uint16 eFloor = FlatFloor_NewType("BenchFloor");
    uint16 eBox = QTaskType_New("BenchBox", (int32)sizeof(PhysicsObj), PhysicsObj_GetTaskType(), 0, 0);
    QTask_LinkQTaskEventHandler(eBox, QTASK_EVENT_CREATE, BoxNothing, __FILE__, __LINE__);
    QTask_LinkQTaskEventHandlerNoContext(eBox, QTASK_EVENT_DELETE, BoxDelete, __FILE__, __LINE__);
    World* ptWorld = World_Create(3500);
    QTask* ptRoot = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    FlatFloor* ptFloor = reinterpret_cast<FlatFloor*>(QTask_New(ptRoot, eFloor, nullptr, __FILE__, __LINE__));
    DynCubeObj_ResetWorldLinks(&ptFloor->tObj);
    Vector3d tOrigin{0, 0, 0};
    World_AddObject(ptWorld, &ptFloor->tObj, &tOrigin, 1.0e6f, 1);
    PhysicsObjType tType{};
    tType.vValue2 = 100.0f;
    tType.avSize[0] = tType.avSize[1] = tType.avSize[2] = 1.0f;
    tType.nPoints = 8;
    for (int i = 0; i < 8; i++) {
        tType.atPoint[i].avValue[0] = 0.1f;
        tType.atPoint[i].avValue[2] = 0.6f;
    }
    tType.avAfterPoints[0] = 8.0f;
    tType.avAfterPoints[1] = 1.0e-4f;
    std::vector<PhysicsObj*> ap;
    for (const Drop& d : aDrops) {
        PhysicsObj* p = reinterpret_cast<PhysicsObj*>(QTask_New(ptRoot, eBox, nullptr, __FILE__, __LINE__));
        RigidDynCubeObj_InitInstance(&p->tRigid, ptWorld);
        Vector3d tAt{d.x * 4096.0, d.y * 4096.0, d.z * 4096.0};
        World_AddObject(ptWorld, &p->tRigid.tModelObj.tDynCubeObj, &tAt, 3547.0f, 2);
        Math_MatrixRotation(&p->tRigid.tModelObj.tOrientation, d.ax, d.ay, 0.0f);
        PhysicsObj_InitBody(p);
        PhysicsObj_SetPhysicsType(&tType, p);
        for (int32 i = 0; i < p->nContactPoints; i++)
            p->atContact[i].vModelPoint = {(i & 1) ? 2048.0f : -2048.0f, (i & 2) ? 2048.0f : -2048.0f,
                                           (i & 4) ? 2048.0f : -2048.0f};
        ap.push_back(p);
    }
    double vSeconds = 0.0, vBodyTicks = 0.0;
    int nTicks = 0;
    for (; nTicks < kMaxTicks; nTicks++) {
        int nAwake = 0;
        double t0 = Now();
        for (PhysicsObj* p : ap) {
            if (PhysicsObj_IsAtRest(p)) continue;
            PhysicsObjFilterContext tFilter{1, &p->tRigid.tModelObj.tDynCubeObj.tQObj.tQTask};
            PhysicsObj_Step(p, PHYSICSOBJ_GRAVITY, 0.95f, 0.95f, ptWorld, QTASK_EVENT_COLLISIONEVAL, &tFilter);
            nAwake++;
        }
        vSeconds += Now() - t0;
        vBodyTicks += nAwake;
        if (nAwake == 0) break;
    }
    *pvSeconds = vSeconds;
    *pvBodyTicks = vBodyTicks;
    *pnTicks = nTicks;
    *pnResting = 0;
    for (PhysicsObj* p : ap) *pnResting += PhysicsObj_IsAtRest(p) ? 1 : 0;
    QTask_Delete(ptRoot);
    World_Delete(ptWorld);
    QTaskType_Delete(eBox);
    QTaskType_Delete(eFloor);
    StartupPrefix::Stop();
}

#if ZUL_BENCH_BULLET
// Bullet: the same drops in metres and seconds; a body counts while it is active.
void RunBullet(const std::vector<Drop>& aDrops, double* pvSeconds, double* pvBodyTicks, int* pnTicks) {
    btDefaultCollisionConfiguration tConfig;
    btCollisionDispatcher tDispatcher(&tConfig);
    btDbvtBroadphase tBroadphase;
    btSequentialImpulseConstraintSolver tSolver;
    btDiscreteDynamicsWorld tWorld(&tDispatcher, &tBroadphase, &tSolver, &tConfig);
    tWorld.setGravity(btVector3(0, 0, -9.8f));
    btStaticPlaneShape tGroundShape(btVector3(0, 0, 1), 0);
    btDefaultMotionState tGroundState;
    btRigidBody tGround(btRigidBody::btRigidBodyConstructionInfo(0, &tGroundState, &tGroundShape));
    tGround.setFriction(0.6f);
    tWorld.addRigidBody(&tGround);
    btBoxShape tBox(btVector3(0.5f, 0.5f, 0.5f));
    btVector3 tInertia;
    tBox.calculateLocalInertia(100.0f, tInertia);
    std::vector<btDefaultMotionState*> aStates;
    std::vector<btRigidBody*> aBodies;
    for (const Drop& d : aDrops) {
        btQuaternion q;
        q.setEulerZYX(0.0f, d.ay, d.ax);
        aStates.push_back(new btDefaultMotionState(btTransform(q, btVector3((float)d.x, (float)d.y, (float)d.z))));
        btRigidBody::btRigidBodyConstructionInfo tInfo(100.0f, aStates.back(), &tBox, tInertia);
        tInfo.m_restitution = 0.1f;
        tInfo.m_friction = 0.6f;
        aBodies.push_back(new btRigidBody(tInfo));
        tWorld.addRigidBody(aBodies.back());
    }
    double vSeconds = 0.0, vBodyTicks = 0.0;
    int nTicks = 0;
    for (; nTicks < kMaxTicks; nTicks++) {
        int nAwake = 0;
        for (btRigidBody* b : aBodies) nAwake += b->isActive() ? 1 : 0;
        if (nAwake == 0) break;
        double t0 = Now();
        tWorld.stepSimulation(1.0f / 30.0f, 1, 1.0f / 30.0f);
        vSeconds += Now() - t0;
        vBodyTicks += nAwake;
    }
    *pvSeconds = vSeconds;
    *pvBodyTicks = vBodyTicks;
    *pnTicks = nTicks;
    for (btRigidBody* b : aBodies) {
        tWorld.removeRigidBody(b);
        delete b;
    }
    for (btDefaultMotionState* s : aStates) delete s;
    tWorld.removeRigidBody(&tGround);
}
#endif

// The plain loop the particles are compared with: the same fields and rules, no task.
struct PlainParticle {
    double x, y, z;
    float vx, vy, vz, angle, spin, scale, life, dec;
    int16 delay;
};

void RunParticles() {
    const int nParticles = 1000, nTicks = 200;
    // The game's start-up on to the particles' type, outside the timing.
    if (!StartupPrefix::Start("Particle2D_RegisterTaskType")) {
        fprintf(stderr, "physics_bench: the start-up did not reach the particles\n");
        exit(1);
    }
    World* ptWorld = World_Create(256);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-20.0f, 20.0f);
    double vOurs = 1e300, vPlain = 1e300;
    for (int round = 0; round < 5; round++) {
        Vector3 a{0, 0, -1.5f}, c{128, 128, 128};
        Particle2DDynCubeObjTask* S =
            Particle2D_CreateSystem(nullptr, ptWorld, nullptr, &a, &c, 100, 100, 1e6f, 0, 1, -0.001f, 0, nParticles, nullptr);
        std::vector<PlainParticle> ap;
        for (int i = 0; i < nParticles; i++) {
            Vector3 v{u(rng), u(rng), u(rng) + 30.0f};
            Vector3d p{0, 0, 0};
            Particle2D_AddParticle(&v, S, &p, 1.0f, 0.1f, 0.0f, 1.0f, 0, 1000);
            ap.push_back({0, 0, 0, v.vX, v.vY, v.vZ, 0, 0.1f, 1.0f, 1.0f, 0.001f, 0});
        }
        double t0 = Now();
        for (int t = 0; t < nTicks; t++) Particle2D_Run(&S->tObj.tQObj.tQTask);
        vOurs = std::min(vOurs, Now() - t0);
        t0 = Now();
        for (int t = 0; t < nTicks; t++) {
            for (size_t i = 0; i < ap.size();) {
                PlainParticle& p = ap[i];
                p.vx += a.vX, p.vy += a.vY, p.vz += a.vZ;
                p.x += p.vx, p.y += p.vy, p.z += p.vz;
                p.angle += p.spin;
                p.scale += -0.001f;
                if (p.delay > 0) {
                    p.delay--;
                } else if ((p.life -= p.dec) <= 0.0f || p.scale <= 0.0f) {
                    p = ap.back();
                    ap.pop_back();
                    continue;
                }
                i++;
            }
            __asm__ volatile("" : : "r"(ap.data()) : "memory");
        }
        vPlain = std::min(vPlain, Now() - t0);
        QTask_Delete(&S->tObj.tQObj.tQTask);
    }
    double n = (double)nParticles * nTicks;
    printf("particles: %d per tick, %.2f ns per particle per tick (a tick of 1,000: %.1f us)\n", nParticles,
           vOurs / n * 1e9, vOurs / nTicks * 1e6);
    printf("  plain loop:  %.2f ns per particle per tick   ours / plain = %.2f\n", vPlain / n * 1e9, vOurs / vPlain);
    World_Delete(ptWorld);
    StartupPrefix::Stop();
}

}  // namespace

int main() {
    int nProcessor = PinToOneProcessor();
    std::vector<Drop> aDrops = MakeDrops();
    const int nRounds = 5;
    double vSeconds, vBodyTicks, vOursBodyTicks = 0;
    int nTicks = 0, nResting = 0;
    std::vector<double> avOursTick, avOursTotal;
#if ZUL_BENCH_BULLET
    std::vector<double> avBulletTick, avBulletTotal;
    int nBulletTicks = 0;
#endif
    // A warm-up round of each, then interleaved rounds.
    for (int r = 0; r < nRounds + 1; r++) {
        RunOurs(aDrops, &vSeconds, &vBodyTicks, &nTicks, &nResting);
        vOursBodyTicks = vBodyTicks;
        if (r > 0) avOursTick.push_back(vSeconds / vBodyTicks * 1e9), avOursTotal.push_back(vSeconds * 1e3);
#if ZUL_BENCH_BULLET
        RunBullet(aDrops, &vSeconds, &vBodyTicks, &nBulletTicks);
        if (r > 0) avBulletTick.push_back(vSeconds / vBodyTicks * 1e9), avBulletTotal.push_back(vSeconds * 1e3);
#endif
    }
    printf("boxes: %d dropped on their eight corners, %d resting after %d ticks (%.0f body-ticks); processor %d, "
           "%d interleaved rounds\n",
           kBoxes, nResting, nTicks, vOursBodyTicks, nProcessor, nRounds);
#if ZUL_BENCH_BULLET
    printf("  Bullet %d.%02d: all asleep after %d ticks\n", BT_BULLET_VERSION / 100, BT_BULLET_VERSION % 100,
           nBulletTicks);
    PrintPair("  per body-tick, ours / Bullet", avOursTick, avBulletTick, "ns");
    PrintPair("  all the stepping, ours / Bullet", avOursTotal, avBulletTotal, "ms");
    printf("  target: both ratios at most 1.20\n");
#else
    printf("  %.0f ns per body per tick; Bullet: not built in (libbullet-dev missing at configuration)\n",
           Median(avOursTick));
#endif
    RunParticles();
    return 0;
}
