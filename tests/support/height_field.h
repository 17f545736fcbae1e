// Test support of the physics: a generated heightfield, square cells of one metre centred on the
// origin with heights (metres) at their corners, as a DynCubeObj type's handlers. It answers
// vertical traces (the wheels' and the ground probes) with the bilinear height and the slope's
// normal, and takes part in a filter unless it is the excluded task (the flat floor's filter). The
// tests and the vehicle benchmark drive on it.
#pragma once

#include <cmath>
#include <vector>

#include "support/flat_floor.h"
#include "task/qtask.h"
#include "world/qobj.h"
#include "world/rigidmodelobj.h"
#include "world/world.h"
#include "world/worldquery.h"

struct HeightField {
    int nSide = 0;                 // cells a side
    std::vector<float> avHeight;   // (nSide + 1)^2 corner heights, row by row along y

    // Heights h(x, y) of the corners, x and y the cell indices from the south-west corner.
    template <typename F>
    void Generate(int nCells, F h) {
        nSide = nCells;
        avHeight.resize((size_t)(nSide + 1) * (nSide + 1));
        for (int y = 0; y <= nSide; y++)
            for (int x = 0; x <= nSide; x++) avHeight[(size_t)y * (nSide + 1) + x] = (float)h(x, y);
    }
    // Bilinear height (metres) at a point (metres from the centre); the edge's outside.
    double Height(double x, double y) const {
        x += nSide / 2, y += nSide / 2;
        x = std::fmin(std::fmax(x, 0.0), nSide - 1e-6);
        y = std::fmin(std::fmax(y, 0.0), nSide - 1e-6);
        const int ix = (int)x, iy = (int)y;
        const double fx = x - ix, fy = y - iy;
        auto H = [this](int i, int j) { return (double)avHeight[(size_t)j * (nSide + 1) + i]; };
        return (H(ix, iy) * (1 - fx) + H(ix + 1, iy) * fx) * (1 - fy) +
               (H(ix, iy + 1) * (1 - fx) + H(ix + 1, iy + 1) * fx) * fy;
    }
};

struct HeightFieldObj {
    DynCubeObj tObj;
    const HeightField* ptField;
};

inline void HeightField_Trace(QTask* ptQTask, void* pxContext) {
    TraceQuery* q = static_cast<TraceQuery*>(pxContext);
    const HeightField* f = reinterpret_cast<HeightFieldObj*>(ptQTask)->ptField;
    if (!f || !World_PassesFilter(ptQTask, q->eFilterEvent, q->pxFilterContext)) return;
    for (int32 s = 0; s < q->nSegments; s++) {
        const Vector3d &a = q->patStarts[s], &b = q->patEnds[s];
        const double x = a.vX / 4096.0, y = a.vY / 4096.0, h = f->Height(x, y) * 4096.0;
        if (a.vZ < h || b.vZ > h || a.vZ <= b.vZ) continue;
        const double t = (a.vZ - h) / (a.vZ - b.vZ), len = a.vZ - b.vZ;
        TraceResult* r = &q->patResults[s];
        if (r->isHit && r->vDistance <= t * len) continue;
        const double e = 0.25;
        Vector3 n{(float)-(f->Height(x + e, y) - f->Height(x - e, y)) / (float)(2 * e),
                  (float)-(f->Height(x, y + e) - f->Height(x, y - e)) / (float)(2 * e), 1.0f};
        Vector3_Normalize(&n);
        r->isHit = 1;
        r->ptHitTask = ptQTask;
        r->vDistance = t * len;
        r->tHitPoint = {a.vX, a.vY, h};
        r->tNormal = n;
    }
}

// A heightfield type of that name whose traces, probes and filter answer as above.
inline uint16 HeightField_NewType(const char* zName) {
    uint16 eType = QTaskType_New(zName, (int32)sizeof(HeightFieldObj), DynCubeObj_GetType(), 0, 0);
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_TRACELINES, HeightField_Trace},
        {QTASK_EVENT_GETNEXTZ, HeightField_Trace},
        {QTASK_EVENT_COLLISIONEVAL, FlatFloor_Eval},
    };
    QTASK_LINK_HANDLERS(eType, atRows);
    QTaskType_SetGroup(eType, RIGIDOBJ_GROUP_BIT);  // the ground the vehicles trace against
    return eType;
}

// A heightfield object of that type under ptParent, standing for the field in the current world.
inline HeightFieldObj* HeightField_Add(QTask* ptParent, uint16 eType, const HeightField* ptField) {
    HeightFieldObj* p = reinterpret_cast<HeightFieldObj*>(QTask_New(ptParent, eType, nullptr, __FILE__, __LINE__));
    p->ptField = ptField;
    DynCubeObj_ResetWorldLinks(&p->tObj);
    const Vector3d tOrigin{0, 0, 0};
    World_AddObject(World_ptCurrentWorld, &p->tObj, &tOrigin, 1.0e7f, 1);
    return p;
}
