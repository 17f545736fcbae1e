// Test support of the gun shots: a wall, the plane x = X, as a DynCubeObj type's trace handler. It
// meets segments that cross it either way (a shot going +x, a decal's probe coming back) and
// reports its material in the trace result's first slot (a surface entered) or in its second (a
// surface left). Walls are put into the world's
// out-of-tree list, which every shot's trace mask includes.
#pragma once

#include <cmath>
#include <cstring>

#include "game/data/material.h"
#include "task/qtask.h"
#include "task/qtasklist.h"
#include "world/qobj.h"
#include "world/world.h"
#include "world/worldquery.h"

struct TestWall {
    DynCubeObj tObj;
    double vX;
    GameMaterial* ptMaterial;
    int32 isLeaving;
};

inline void TestWall_Trace(QTask* ptQTask, void* pxContext) {
    TraceQuery* q = static_cast<TraceQuery*>(pxContext);
    TestWall* w = reinterpret_cast<TestWall*>(ptQTask);
    if (!World_PassesFilter(ptQTask, q->eFilterEvent, q->pxFilterContext)) return;
    for (int32 s = 0; s < q->nSegments; s++) {
        const Vector3d &a = q->patStarts[s], &b = q->patEnds[s];
        if (!(a.vX < w->vX && w->vX <= b.vX) && !(b.vX <= w->vX && w->vX < a.vX)) continue;
        double t = (w->vX - a.vX) / (b.vX - a.vX);
        double len = std::sqrt((b.vX - a.vX) * (b.vX - a.vX) + (b.vY - a.vY) * (b.vY - a.vY) + (b.vZ - a.vZ) * (b.vZ - a.vZ));
        TraceResult* r = &q->patResults[s];
        if (r->isHit && r->vDistance <= t * len) continue;
        memset(r, 0, sizeof(*r));
        r->isHit = 1;
        r->ptHitTask = ptQTask;
        r->vDistance = t * len;
        r->tHitPoint = {w->vX, a.vY + (b.vY - a.vY) * t, a.vZ + (b.vZ - a.vZ) * t};
        r->tNormal = {w->isLeaving ? 1.0f : -1.0f, 0.0f, 0.0f};
        (w->isLeaving ? r->ptBackMaterial : r->ptFrontMaterial) = w->ptMaterial;
    }
}

// The wall type, with further handler rows of the caller (such as its "WeaponHit").
inline uint16 TestWall_NewType(const QTaskHandlerRow* atMore, int32 nMore) {
    uint16 eType = QTaskType_New("TestWall", (int32)sizeof(TestWall), DynCubeObj_GetType(), 0, 0);
    const QTaskHandlerRow atRows[] = {{QTASK_EVENT_TRACELINES, TestWall_Trace}};
    QTASK_LINK_HANDLERS(eType, atRows);
    if (nMore > 0) QTask_LinkHandlers(eType, atMore, nMore, __FILE__, __LINE__);
    return eType;
}

// A wall at x metres under the parent, added to the out-of-tree list.
inline TestWall* TestWall_New(QTask* ptParent, uint16 eType, QTaskList* ptList, double vMetres,
                              GameMaterial* ptMaterial, int isLeaving) {
    TestWall* w = reinterpret_cast<TestWall*>(QTask_New(ptParent, eType, nullptr, __FILE__, __LINE__));
    w->vX = vMetres * 4096.0;
    w->ptMaterial = ptMaterial;
    w->isLeaving = isLeaving;
    QTaskList_Add(ptList, &w->tObj.tQObj.tQTask);
    return w;
}
