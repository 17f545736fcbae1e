// Test support of the physics: a flat floor, the plane z = 0 with its normal up, as a DynCubeObj
// type's handlers. It answers slanted traces (TraceLines) and vertical ones (GetNextZ) alike, meets
// a segment that starts up to one unit below it (rounding after ground following), and takes part
// in a filter unless it is the excluded task.
#pragma once

#include <algorithm>
#include <cmath>

#include "task/qtask.h"
#include "world/qobj.h"
#include "world/worldquery.h"

struct FlatFloor {
    DynCubeObj tObj;
    int32 nAnswer;  // what the floor answers a physics object's hit event
};

// The filter record the physics objects hand their traces: a result byte and the excluded task.
struct FlatFloorFilter {
    uint8 bResult;
    QTask* ptExcluded;
};

inline void FlatFloor_Eval(QTask* ptQTask, void* pxContext) {
    FlatFloorFilter* c = static_cast<FlatFloorFilter*>(pxContext);
    c->bResult = c->ptExcluded != ptQTask;
}

inline void FlatFloor_Trace(QTask* ptQTask, void* pxContext) {
    TraceQuery* q = static_cast<TraceQuery*>(pxContext);
    if (!World_PassesFilter(ptQTask, q->eFilterEvent, q->pxFilterContext)) return;
    for (int32 s = 0; s < q->nSegments; s++) {
        const Vector3d &a = q->patStarts[s], &b = q->patEnds[s];
        if (a.vZ < -1.0 || b.vZ > 0.0 || a.vZ <= b.vZ) continue;
        double t = std::max(0.0, a.vZ / (a.vZ - b.vZ));
        double len = std::sqrt((b.vX - a.vX) * (b.vX - a.vX) + (b.vY - a.vY) * (b.vY - a.vY) + (b.vZ - a.vZ) * (b.vZ - a.vZ));
        TraceResult* r = &q->patResults[s];
        if (r->isHit && r->vDistance <= t * len) continue;
        r->isHit = 1;
        r->ptHitTask = ptQTask;
        r->vDistance = t * len;
        r->tHitPoint = {a.vX + (b.vX - a.vX) * t, a.vY + (b.vY - a.vY) * t, 0.0};
        r->tNormal = {0.0f, 0.0f, 1.0f};
    }
}

// A floor type of that name whose traces, probes and filter answer as above.
inline uint16 FlatFloor_NewType(const char* zName) {
    uint16 eType = QTaskType_New(zName, (int32)sizeof(FlatFloor), DynCubeObj_GetType(), 0, 0);
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_TRACELINES, FlatFloor_Trace},
        {QTASK_EVENT_GETNEXTZ, FlatFloor_Trace},
        {QTASK_EVENT_COLLISIONEVAL, FlatFloor_Eval},
    };
    QTASK_LINK_HANDLERS(eType, atRows);
    return eType;
}
