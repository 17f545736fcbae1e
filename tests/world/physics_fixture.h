// Test support of the physics objects: the task system with the world's object types, a world,
// a flat floor at height 0 (support/flat_floor.h) that answers traces and ground probes and the
// physics objects' hit event, and a crate type derived from
// PhysicsObj whose handlers do what a derived type's must (set-up, type, release).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "world/physics/physicsobj.h"
#include "world/physics/physicsobjtype.h"
#include "support/error_capture.h"
#include "support/flat_floor.h"
#include "support/startup_prefix.h"
#include "task/qtask.h"
#include "world/modelobj.h"
#include "world/rigidmodelobj.h"
#include "world/statesequence.h"
#include "world/world.h"
#include "world/worldevent.h"
#include "world/worldquery.h"

inline void PhysicsFloor_Hit(QTask* ptQTask, void* pxContext) {
    static_cast<PhysicsObjHitContext*>(pxContext)->nAnswer = reinterpret_cast<FlatFloor*>(ptQTask)->nAnswer;
}

// What the test hands the crate's Create.
struct CrateCreate {
    World* ptWorld;
    PhysicsObjType* ptType;
    Vector3d tPosition;
};

inline void Crate_Create(QTask* ptQTask, void* pxContext) {
    PhysicsObj* p = reinterpret_cast<PhysicsObj*>(ptQTask);
    const CrateCreate* c = static_cast<const CrateCreate*>(pxContext);
    RigidDynCubeObj_InitInstance(&p->tRigid, c->ptWorld);
    World_AddObject(c->ptWorld, &p->tRigid.tModelObj.tDynCubeObj, &c->tPosition, 1.0f, 2);
    PhysicsObj_InitBody(p);
    PhysicsObj_SetPhysicsType(c->ptType, p);
}

inline void Crate_Delete(QTask* ptQTask) {
    PhysicsObj_Release(reinterpret_cast<PhysicsObj*>(ptQTask));
    QTask_CallBaseHandlerNoContext(ptQTask, PhysicsObj_GetTaskType(), QTASK_EVENT_DELETE);
}

inline void Crate_Run(QTask* ptQTask) { (void)ptQTask; }

class PhysicsTest : public ::testing::Test {
protected:
    ErrorCapture tCapture;
    World* ptWorld = nullptr;
    uint16 eFloor = QTASK_TYPE_UNDEFINED, eCrate = QTASK_TYPE_UNDEFINED;
    FlatFloor* ptFloor = nullptr;
    QTask* ptRoot = nullptr;
    PhysicsObjType tType{};
    // The game's start-up on to the physics objects' type (the object base, model and rigid object
    // types, the physics types' natives); fixtures that need more of the engine name a later row.
    const char* zLastRow = "PhysicsObj_RegisterTaskType";

    void SetUp() override {
        ASSERT_TRUE(StartupPrefix::Start(zLastRow));
        tCapture.Install();  // the start-up installs the program's own handlers
        eFloor = FlatFloor_NewType("TestFloor");
        QTask_LinkQTaskEventHandler(eFloor, PhysicsObj_GetHitEvent(), PhysicsFloor_Hit, __FILE__, __LINE__);
        eCrate = QTaskType_New("TestCrate", (int32)sizeof(PhysicsObj), PhysicsObj_GetTaskType(), 0, 0);
        const QTaskHandlerRow atCrate[] = {
            {QTASK_EVENT_CREATE, Crate_Create},
            {QTASK_EVENT_DELETE, Crate_Delete},
            {QTASK_EVENT_RUN, Crate_Run},
        };
        QTASK_LINK_HANDLERS(eCrate, atCrate);
        ptWorld = World_Create(256);
        World_ptCurrentWorld = ptWorld;
        ptRoot = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
        ptFloor = reinterpret_cast<FlatFloor*>(QTask_New(ptRoot, eFloor, nullptr, __FILE__, __LINE__));
        DynCubeObj_ResetWorldLinks(&ptFloor->tObj);
        Vector3d tOrigin{0, 0, 0};
        World_AddObject(ptWorld, &ptFloor->tObj, &tOrigin, 1.0e6f, 1);
        // A crate of 1 x 1 x 1 m and 100 kg: restitution 0.1, friction 0.6; at rest below 8 units a
        // tick and a spin of 0.001 radians a tick.
        tType.vValue2 = 100.0f;
        tType.avSize[0] = tType.avSize[1] = tType.avSize[2] = 1.0f;
        tType.nPoints = 8;
        for (int32 i = 0; i < tType.nPoints; i++) {
            tType.atPoint[i].avValue[0] = 0.1f;
            tType.atPoint[i].avValue[2] = 0.6f;
        }
        tType.avAfterPoints[0] = 8.0f;
        tType.avAfterPoints[1] = 1.0e-6f;
    }
    void TearDown() override {
        QTask_Delete(ptRoot);
        World_ptCurrentWorld = nullptr;
        World_Delete(ptWorld);
        QTaskType_Delete(eCrate);
        QTaskType_Delete(eFloor);
        StartupPrefix::Stop();
    }
    // A crate at a height (metres) whose contact points are its eight corners (the test's crate has
    // no model to carry them).
    PhysicsObj* NewCrate(double vHeight, PhysicsObjType* ptType) {
        CrateCreate c{ptWorld, ptType, {0.0, 0.0, vHeight * 4096.0}};
        PhysicsObj* p = reinterpret_cast<PhysicsObj*>(QTask_New(ptRoot, eCrate, &c, __FILE__, __LINE__));
        for (int32 i = 0; i < p->nContactPoints; i++)
            p->atContact[i].vModelPoint = {(i & 1) ? 2048.0f : -2048.0f, (i & 2) ? 2048.0f : -2048.0f,
                                           (i & 4) ? 2048.0f : -2048.0f};
        return p;
    }
    PhysicsObjFilterContext tFilter{};
    void Step(PhysicsObj* p, float vGravity = PHYSICSOBJ_GRAVITY, float vDamping = 0.95f) {
        tFilter = PhysicsObjFilterContext{1, &p->tRigid.tModelObj.tDynCubeObj.tQObj.tQTask};
        PhysicsObj_Step(p, vGravity, vDamping, vDamping, ptWorld, QTASK_EVENT_COLLISIONEVAL, &tFilter);
    }
    static double Z(PhysicsObj* p) { return p->tRigid.tModelObj.tDynCubeObj.tQObj.tPosition.vZ; }
};
