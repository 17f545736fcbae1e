// Test support: level geometry made of boxes. A box is a world object that answers slanted traces
// (TraceLines) and vertical probes (GetNextZ) with the face a segment enters through, so floors,
// walls, roofs and corridors can be put together in a test or benchmark. Two types: a static box
// (a DynCubeObj) and a platform box (derived from RigidDynCubeObj, so that a human standing on it
// follows it) whose box turns with its orientation. A segment that starts inside a box meets it
// only within one unit of the face it entered through (the rounding of ground following), and a
// box takes part in a filter event like any object.
#pragma once

#include <cmath>

#include "base/matrix3.h"
#include "task/qtask.h"
#include "world/qobj.h"
#include "world/rigidmodelobj.h"
#include "world/world.h"
#include "world/worldquery.h"

struct TestBox {
    RigidDynCubeObj tRigid;  // the static type uses only its object part
    Vector3 tHalf;           // half sizes along the box's own axes
    int32 isPlatform;        // turns with tRigid.tModelObj.tOrientation
};

inline QObj* TestBox_Obj(TestBox* p) { return &p->tRigid.tModelObj.tDynCubeObj.tQObj; }

// The entry of segment a..b into the box: fraction and face normal in world axes; false when it
// misses or starts deeper inside than one unit.
inline bool TestBox_Enter(TestBox* ptBox, const Vector3d& a, const Vector3d& b, double* pvT, Vector3* ptNormal) {
    const Vector3d& c = TestBox_Obj(ptBox)->tPosition;
    const float* m = ptBox->tRigid.tModelObj.tOrientation.avM;
    static const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    if (!ptBox->isPlatform) m = kIdentity;
    double s[3], d[3];
    const double w[3] = {a.vX - c.vX, a.vY - c.vY, a.vZ - c.vZ}, e[3] = {b.vX - a.vX, b.vY - a.vY, b.vZ - a.vZ};
    for (int i = 0; i < 3; i++) {  // into the box frame: R^T v (column i of R is the box's axis i)
        s[i] = m[i] * w[0] + m[3 + i] * w[1] + m[6 + i] * w[2];
        d[i] = m[i] * e[0] + m[3 + i] * e[1] + m[6 + i] * e[2];
    }
    const double h[3] = {ptBox->tHalf.vX, ptBox->tHalf.vY, ptBox->tHalf.vZ};
    double t0 = -1e300, t1 = 1e300;
    int nAxis = -1;
    double vSign = 0;
    for (int i = 0; i < 3; i++) {
        if (d[i] == 0) {
            if (s[i] < -h[i] || s[i] > h[i]) return false;
            continue;
        }
        double ta = (-h[i] - s[i]) / d[i], tb = (h[i] - s[i]) / d[i];
        double vFaceSign = -1;  // entering through the -h face
        if (ta > tb) std::swap(ta, tb), vFaceSign = 1;
        if (ta > t0) t0 = ta, nAxis = i, vSign = vFaceSign;
        if (tb < t1) t1 = tb;
    }
    if (nAxis < 0 || t0 > t1 || t0 > 1.0 || t1 < 0.0) return false;
    double vLength = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
    if (t0 < 0.0) {
        if (-t0 * vLength > 1.0) return false;
        t0 = 0.0;
    }
    *pvT = t0;
    float n[3] = {0, 0, 0};
    n[nAxis] = (float)vSign;
    *ptNormal = {m[0] * n[0] + m[1] * n[1] + m[2] * n[2], m[3] * n[0] + m[4] * n[1] + m[5] * n[2],
                 m[6] * n[0] + m[7] * n[1] + m[8] * n[2]};
    return true;
}

inline void TestBox_Trace(QTask* ptQTask, void* pxContext) {
    TraceQuery* q = static_cast<TraceQuery*>(pxContext);
    if (!World_PassesFilter(ptQTask, q->eFilterEvent, q->pxFilterContext)) return;
    TestBox* ptBox = reinterpret_cast<TestBox*>(ptQTask);
    for (int32 i = 0; i < q->nSegments; i++) {
        const Vector3d &a = q->patStarts[i], &b = q->patEnds[i];
        double t;
        Vector3 n;
        if (!TestBox_Enter(ptBox, a, b, &t, &n)) continue;
        double dx = b.vX - a.vX, dy = b.vY - a.vY, dz = b.vZ - a.vZ;
        double vDistance = t * std::sqrt(dx * dx + dy * dy + dz * dz);
        TraceResult* r = &q->patResults[i];
        if (r->isHit && r->vDistance <= vDistance) continue;
        r->isHit = 1;
        r->ptHitTask = ptQTask;
        r->vDistance = vDistance;
        r->tHitPoint = {a.vX + dx * t, a.vY + dy * t, a.vZ + dz * t};
        r->tNormal = n;
    }
}

inline void TestBox_NoRun(QTask*) {}

// The box leaves the world with its task.
inline void TestBox_Delete(QTask* ptQTask) {
    TestBox* p = reinterpret_cast<TestBox*>(ptQTask);
    DynCubeObj* o = &p->tRigid.tModelObj.tDynCubeObj;
    if (DynCubeObj_IsRegistered(o)) World_RemoveObject(p->tRigid.tModelObj.ptWorld, o);
    uint16 eBase = QTaskType_GetBase(QTask_GetType(ptQTask));
    if (QTask_GetQTaskEventHandlerNoContext(eBase, QTASK_EVENT_DELETE))
        QTask_CallBaseHandlerNoContext(ptQTask, QTask_GetType(ptQTask), QTASK_EVENT_DELETE);
}

struct TestBoxTypes {
    uint16 eStatic = QTASK_TYPE_UNDEFINED, ePlatform = QTASK_TYPE_UNDEFINED;

    void Register() {
        eStatic = QTaskType_New("TestBox", (int32)sizeof(TestBox), DynCubeObj_GetType(), 0, 0);
        ePlatform = QTaskType_New("TestPlatformBox", (int32)sizeof(TestBox), RigidDynCubeObj_GetType(), 0, 0);
        const QTaskHandlerRow atRows[] = {
            {QTASK_EVENT_TRACELINES, TestBox_Trace},
            {QTASK_EVENT_GETNEXTZ, TestBox_Trace},
            {QTASK_EVENT_RUN, TestBox_NoRun},
            {QTASK_EVENT_DELETE, TestBox_Delete},
        };
        QTASK_LINK_HANDLERS(eStatic, atRows);
        QTASK_LINK_HANDLERS(ePlatform, atRows);
    }
    void Unregister() {
        QTaskType_Delete(ePlatform);
        QTaskType_Delete(eStatic);
    }
    // A box from min to max corner (world units) under the parent, entered in the world.
    TestBox* Add(QTask* ptParent, World* ptWorld, const Vector3d& tMin, const Vector3d& tMax, int isPlatform = 0) {
        TestBox* p = reinterpret_cast<TestBox*>(
            QTask_New(ptParent, isPlatform ? ePlatform : eStatic, nullptr, __FILE__, __LINE__));
        RigidDynCubeObj_InitInstance(&p->tRigid, ptWorld);
        p->isPlatform = isPlatform;
        p->tHalf = {(float)((tMax.vX - tMin.vX) / 2), (float)((tMax.vY - tMin.vY) / 2),
                    (float)((tMax.vZ - tMin.vZ) / 2)};
        Vector3d c = {(tMin.vX + tMax.vX) / 2, (tMin.vY + tMax.vY) / 2, (tMin.vZ + tMax.vZ) / 2};
        World_AddObject(ptWorld, &p->tRigid.tModelObj.tDynCubeObj, &c, Radius(p), 1);
        return p;
    }
    static float Radius(const TestBox* p) {
        return std::sqrt(p->tHalf.vX * p->tHalf.vX + p->tHalf.vY * p->tHalf.vY + p->tHalf.vZ * p->tHalf.vZ);
    }
    // Moves (and turns) a platform box.
    static void Place(TestBox* p, World* ptWorld, const Vector3d& tCentre, float vYaw) {
        Math_MatrixRotationZ(&p->tRigid.tModelObj.tOrientation, vYaw);
        World_MoveObject(ptWorld, &p->tRigid.tModelObj.tDynCubeObj, &tCentre, Radius(p));
    }
};
