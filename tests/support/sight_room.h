// Test support: a room of boxes for the AI's senses. A sight box is a world object that answers
// line-of-sight tests (with a material whose first value is the share of sight that passes it,
// so a thin wall can leave a target visible) and slanted traces (a grenade's arc meets it). Boxes
// are given by their min and max corners in metres.
#pragma once

#include <vector>

#include "game/data/material.h"
#include "support/box_world.h"
#include "task/qtask.h"
#include "world/qobj.h"
#include "world/world.h"
#include "world/worldquery.h"

struct SightBox {
    TestBox tBox;             // the shape and the trace answer of the box support
    GameMaterial* ptMaterial;  // null: opaque
};

inline void SightBox_LineOfSight(QTask* ptQTask, void* pxContext) {
    LineOfSightQuery* q = static_cast<LineOfSightQuery*>(pxContext);
    if (!World_PassesFilter(ptQTask, q->eFilterEvent, q->pxFilterContext)) return;
    SightBox* b = reinterpret_cast<SightBox*>(ptQTask);
    double t;
    Vector3 n;
    if (!TestBox_Enter(&b->tBox, *q->ptFrom, *q->ptTo, &t, &n)) return;
    q->isBlocked = 1;
    const float vPass = b->ptMaterial ? b->ptMaterial->avEngine[0] : 0.0f;
    q->vTransmission *= vPass;
    if (!q->ptNearestMaterial || t < q->vNearestFraction) {
        q->ptNearestMaterial = b->ptMaterial;
        q->vNearestFraction = (float)t;
    }
}

class SightRoom {
public:
    static constexpr double kMetre = 4096.0;
    uint16 eType = QTASK_TYPE_UNDEFINED;

    void Register() {
        eType = QTaskType_New("SightBox", (int32)sizeof(SightBox), DynCubeObj_GetType(), 0, 0);
        const QTaskHandlerRow atRows[] = {
            {QTASK_EVENT_LINEOFSIGHT, SightBox_LineOfSight},
            {QTASK_EVENT_TRACELINES, TestBox_Trace},
            {QTASK_EVENT_RUN, TestBox_NoRun},
            {QTASK_EVENT_DELETE, TestBox_Delete},
        };
        QTASK_LINK_HANDLERS(eType, atRows);
    }
    void Unregister() { QTaskType_Delete(eType); }

    // A box from min to max corner (metres) under the parent; a material lets some sight through.
    SightBox* Add(QTask* ptParent, World* ptWorld, const Vector3d& tMin, const Vector3d& tMax,
                  GameMaterial* ptMaterial = nullptr) {
        SightBox* p = reinterpret_cast<SightBox*>(QTask_New(ptParent, eType, nullptr, __FILE__, __LINE__));
        RigidDynCubeObj_InitInstance(&p->tBox.tRigid, ptWorld);
        p->tBox.isPlatform = 0;
        p->ptMaterial = ptMaterial;
        const Vector3d a = {tMin.vX * kMetre, tMin.vY * kMetre, tMin.vZ * kMetre};
        const Vector3d b = {tMax.vX * kMetre, tMax.vY * kMetre, tMax.vZ * kMetre};
        p->tBox.tHalf = {(float)((b.vX - a.vX) / 2), (float)((b.vY - a.vY) / 2), (float)((b.vZ - a.vZ) / 2)};
        const Vector3d c = {(a.vX + b.vX) / 2, (a.vY + b.vY) / 2, (a.vZ + b.vZ) / 2};
        World_AddObject(ptWorld, &p->tBox.tRigid.tModelObj.tDynCubeObj, &c, TestBoxTypes::Radius(&p->tBox), 1);
        return p;
    }
};
