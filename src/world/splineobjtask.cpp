// Spline objects in the level: the SplineObj task with its settings and the handles that move and
// turn the whole spline, the SplineObjWaypoint tasks that keep their segments joined as they are
// placed, edited, aligned and deleted, and the path queries by level task id. Main thread only.
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/levelqtaskid.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/error.h"
#include "world/anim/animcontroller.h"
#include "world/rigidcollision.h"
#include "world/splineobj.h"
#include "world/world.h"

// Keeps a chain of waypoint tasks joined by curve segments and answers distance queries along it.
// A waypoint holds the segment that ends at it, so the first in sibling order ends up with none.
// Creation copies settings from a neighbour and picks a position; the update event then orients,
// snaps, registers, rejoins and aligns, and renews the spline's total length. A change to the
// spline's handles reaches the waypoints as a difference from remembered values, followed by an
// update of the children. Queries read the curves and total those updates leave. Registration must
// come first, since parent and sibling lookups compare the type ids stored here.
static struct {
    uint16 eSpline = QTASK_TYPE_UNDEFINED, eWaypoint = QTASK_TYPE_UNDEFINED;
    // QTASK_MAX_EVENTS stands for "event not found"; registration links the enumeration handlers
    // only when the lookup returns something else.
    uint16 eEnumerateEnvmap = QTASK_MAX_EVENTS;
    uint16 eEnumerateLightmap = QTASK_MAX_EVENTS;
    ParamList* ptSplineList = nullptr;
    ParamList* ptWaypointList = nullptr;
    // Shared by the spline's "Number of Matrices / Segment" field and the waypoint's "NumAreas"
    // field, so a change here affects both.
    ParamRange tAreas{2.0, 20.0};
    // Waypoint_PrintInfo hands out a pointer to this buffer, so the text lasts only until the next
    // waypoint is asked.
    char zInfo[256];
} splineobj;

uint16 SplineObj_GetType(void) { return splineobj.eSpline; }
uint16 SplineObjWaypoint_GetType(void) { return splineobj.eWaypoint; }

typedef std::vector<SplineObjWaypoint*> WaypointList;

// The cast relies on the embedded task lying at the very start of SplineObjWaypoint. A member
// placed ahead of tRigid, or ahead of the nested task, would break it; Task() is the way back.
static SplineObjWaypoint* Waypoint(QTask* pt) { return reinterpret_cast<SplineObjWaypoint*>(pt); }
static QTask* Task(SplineObjWaypoint* w) { return &w->tRigid.tModelObj.tDynCubeObj.tQObj.tQTask; }

// Gives null when the waypoint has no parent or sits under a task of another type. Callers have to
// cope with that, and they fall back to defaults such as collision LOD 0 and
// SPLINEOBJSEGMENT_MAX_AREAS.
static SplineObj* Waypoint_Spline(SplineObjWaypoint* w) {
    QTask* ptParent = QTask_GetParent(Task(w));
    return ptParent && QTask_GetType(ptParent) == splineobj.eSpline ? reinterpret_cast<SplineObj*>(ptParent) : nullptr;
}
// Sibling order is path order. Siblings of other types are skipped, so tasks of another kind
// between two waypoints do not break the chain.
static SplineObjWaypoint* Waypoint_Previous(SplineObjWaypoint* w) {
    QTask* pt = QTask_GetPrevSiblingOfType(Task(w), splineobj.eWaypoint);
    return pt ? Waypoint(pt) : nullptr;
}
static SplineObjWaypoint* Waypoint_Next(SplineObjWaypoint* w) {
    QTask* pt = QTask_GetNextSiblingOfType(Task(w), splineobj.eWaypoint);
    return pt ? Waypoint(pt) : nullptr;
}

// Lists the waypoints in path order, so an index into the result is the waypoint number the
// queries use. The list is a snapshot of raw pointers: build it afresh after waypoints are added
// or deleted.
static WaypointList Spline_Waypoints(SplineObj* s) {
    WaypointList a;
    for (QTask* pt = QTask_GetFirstChildOfType(&s->tQTask, splineobj.eWaypoint); pt;
         pt = QTask_GetNextSiblingOfType(pt, splineobj.eWaypoint))
        a.push_back(Waypoint(pt));
    return a;
}

// A fixed 16-byte name as a C string.
struct WaypointName {
    // One byte longer than the stored field, because a name that fills all 16 bytes has no
    // terminator of its own.
    char z[SPLINEOBJ_NAME_SIZE + 1];
};
static WaypointName Name(const char* zField) {
    WaypointName t{};
    memcpy(t.z, zField, SPLINEOBJ_NAME_SIZE);
    return t;
}

static float Waypoint_Radius(SplineObjWaypoint* w) { return RigidDynCubeObj_GetRadius(&w->tRigid); }

// The level belongs to the spline, not the waypoint, so a change to it takes effect on a segment
// at its next Waypoint_Join.
static int32 Waypoint_CollisionLod(SplineObjWaypoint* w) {
    SplineObj* s = Waypoint_Spline(w);
    return s ? s->nCollisionLod : 0;
}

// Builds, rebuilds or drops the segment that ends at w, from its predecessor p (none: no segment).
static void Waypoint_Join(SplineObjWaypoint* p, SplineObjWaypoint* w) {
    if (!p) {
        // Without a predecessor w is the first waypoint and nothing can lead up to it. The pointer
        // is cleared straight after the delete, because later code takes a non-null ptSegment for
        // a live segment.
        if (w->ptSegment) QTask_Delete(reinterpret_cast<QTask*>(w->ptSegment));
        w->ptSegment = nullptr;
        return;
    }
    WaypointName tModel = Name(w->zSegmentModel);
    // A new segment becomes a child task of w, which is why it goes away together with w. Mind the
    // argument order: New takes the end position first and the start position later, while Update
    // takes start and then end.
    if (!w->ptSegment)
        w->ptSegment = SplineObjSegment_New(&w->vPosition, Task(w), w->ptWorld, &p->vPosition, &p->tOrientation,
                                            &w->tOrientation, w->isStraight, w->isFlip, w->nNumAreas, Waypoint_CollisionLod(w),
                                            tModel.z);
    else
        SplineObjSegment_Update(w->ptSegment, &p->vPosition, &w->vPosition, &p->tOrientation, &w->tOrientation,
                                w->isStraight, w->isFlip, w->nNumAreas, Waypoint_CollisionLod(w), tModel.z);
}

// While the object is registered its position has to change through the world, which is also given
// the radius. Otherwise the position is written directly, and a later registration passes
// vPosition itself.
static void Waypoint_MoveInWorld(SplineObjWaypoint* w) {
    DynCubeObj* ptDyn = &w->tRigid.tModelObj.tDynCubeObj;
    if (w->isRegistered && w->ptWorld && DynCubeObj_IsRegistered(ptDyn))
        World_MoveObject(w->ptWorld, ptDyn, &w->vPosition, Waypoint_Radius(w));
    else
        ptDyn->tQObj.tPosition = w->vPosition;
}

// Spacing for a waypoint placed after w: the model length of the segment ending at w, so that new
// pieces follow at the same pitch. A first waypoint has no segment and yields the default step.
static float Waypoint_StepAfter(SplineObjWaypoint* w) {
    return w && w->ptSegment ? SplineObjSegment_GetModelLength(w->ptSegment) : SPLINEOBJ_DEFAULT_STEP;
}

/*
==============================================================================
WAYPOINT HANDLERS
==============================================================================
*/

static void Waypoint_Create(QTask* ptQTask, void*) {
    SplineObjWaypoint* w = Waypoint(ptQTask);
    SplineObj* s = Waypoint_Spline(w);
    SplineObjWaypoint* P = Waypoint_Previous(w);
    // The successor is looked up only when there is no predecessor, so a non-null N means that the
    // new waypoint has become the head of the chain.
    SplineObjWaypoint* N = P ? nullptr : Waypoint_Next(w);
    if (P) {
        memcpy(w->zWaypointModel, P->zWaypointModel, SPLINEOBJ_NAME_SIZE);
        memcpy(w->zSegmentModel, P->zSegmentModel, SPLINEOBJ_NAME_SIZE);
        w->tOrientation = P->tOrientation;
        w->isAlign = P->isAlign;
        w->isAutoOrientation = P->isAutoOrientation;
        SplineObj_PlaceAfter(&P->vPosition, &P->tOrientation, Waypoint_StepAfter(P), &w->vPosition);
    } else if (N) {
        memcpy(w->zWaypointModel, N->zWaypointModel, SPLINEOBJ_NAME_SIZE);
        memcpy(w->zSegmentModel, N->zSegmentModel, SPLINEOBJ_NAME_SIZE);
        w->tOrientation = N->tOrientation;
        w->isAlign = N->isAlign;
        w->isAutoOrientation = 0;
        // N has been the head until now, so it has no segment to measure. The one ending at the
        // waypoint after N supplies the spacing instead, and the negative step places the new
        // waypoint behind N.
        SplineObjWaypoint* ptAfter = Waypoint_Next(N);
        float vStep = ptAfter && ptAfter->ptSegment ? SplineObjSegment_GetModelLength(ptAfter->ptSegment) : SPLINEOBJ_DEFAULT_STEP;
        SplineObj_PlaceAfter(&N->vPosition, &N->tOrientation, -vStep, &w->vPosition);
    } else {
        memset(w->zWaypointModel, 0, SPLINEOBJ_NAME_SIZE);
        memset(w->zSegmentModel, 0, SPLINEOBJ_NAME_SIZE);
        w->vPosition = Vector3d{0, 0, 0};
        Matrix3_Identity(&w->tOrientation);
        w->isAlign = w->isAutoOrientation = 0;
    }
    w->ptSegment = nullptr;
    w->isStraight = s ? s->isLinearSegments : 0;
    w->nNumAreas = s ? s->nMatricesPerSegment : SPLINEOBJSEGMENT_MAX_AREAS;
    w->isFlip = 0;
    w->isRegistered = 0;
    WaypointName tModel = Name(w->zWaypointModel);
    if (tModel.z[0] && tModel.z[0] != '*') MTP_GetVirModel(tModel.z);
    RigidDynCubeObj_InitInstance(&w->tRigid, World_ptCurrentWorld);
    w->tRigid.isSimpleCulling = 0;
    w->ptWorld = World_ptCurrentWorld;
    // The rigid object keeps its own copy of position and orientation. Both are set after
    // InitInstance, so they hold the waypoint's placement whatever the initialisation wrote there.
    w->tRigid.tModelObj.tDynCubeObj.tQObj.tPosition = w->vPosition;
    w->tRigid.tModelObj.tOrientation = w->tOrientation;
    // N now has a predecessor, so it needs a segment leading to it. Its own update builds that
    // through Waypoint_Join.
    if (N) QTask_TriggerOptionalQTaskEvent(Task(N), TaskParams_GetUpdateInternalDataEvent(), nullptr);
}

// A zero vector is left as it is, which avoids a division by zero.
static void Normalize3(float* v) {
    float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l > 0.0f) v[0] /= l, v[1] /= l, v[2] /= l;
}

// The frame follows the neighbours: first column along them, second across in the horizontal
// plane, third completing the frame.
static void Waypoint_AutoOrient(SplineObjWaypoint* w, SplineObjWaypoint* P, SplineObjWaypoint* N) {
    float d[3] = {0, 0, 0};
    if (P) {
        d[0] += (float)w->vPosition.vX - (float)P->vPosition.vX;
        d[1] += (float)w->vPosition.vY - (float)P->vPosition.vY;
        d[2] += (float)w->vPosition.vZ - (float)P->vPosition.vZ;
    }
    if (N) {
        d[0] += (float)N->vPosition.vX - (float)w->vPosition.vX;
        d[1] += (float)N->vPosition.vY - (float)w->vPosition.vY;
        d[2] += (float)N->vPosition.vZ - (float)w->vPosition.vZ;
    }
    // Neighbours that coincide give no direction; the X axis is used so that the frame stays a
    // valid rotation.
    if (d[0] == 0.0f && d[1] == 0.0f && d[2] == 0.0f) d[0] = 1.0f;
    float c0[3] = {d[0], d[1], d[2]}, c1[3] = {d[1], -d[0], 0.0f};
    Normalize3(c0);
    // For a vertical direction the horizontal perpendicular (d1, -d0, 0) is zero and cannot be
    // normalised, so the Y axis takes its place.
    if (d[0] == 0.0f && d[1] == 0.0f)
        c1[0] = 0.0f, c1[1] = 1.0f;
    else
        Normalize3(c1);
    float c2[3] = {c0[1] * c1[2] - c0[2] * c1[1], c0[2] * c1[0] - c0[0] * c1[2], c0[0] * c1[1] - c0[1] * c1[0]};
    Normalize3(c2);
    float* m = w->tOrientation.avM;
    for (int r = 0; r < 3; r++) m[3 * r] = c0[r], m[3 * r + 1] = c1[r], m[3 * r + 2] = c2[r];
    w->tOrientation.nCount = 0;
}

// The straight, evenly spaced run of aligned waypoints around index i (this waypoint or its next).
static void Waypoint_Align(const WaypointList& a, size_t iX) {
    size_t f = iX;
    while (f > 0 && a[f]->isAlign) f--;
    size_t e = iX;
    while (e + 1 < a.size() && a[e + 1]->isAlign) e++;
    // Reached when the aligned waypoint is the head and the next one is not aligned: there is no
    // stretch to straighten. It also keeps k at 1 or more for the division below.
    if (f == e) return;
    const Vector3d F = a[f]->vPosition, E = a[e]->vPosition;
    double k = (double)(e - f);
    for (size_t i = f + 1; i < e; i++) {
        double t = (double)(i - f) / k;
        a[i]->vPosition = Vector3d{F.vX + (E.vX - F.vX) * t, F.vY + (E.vY - F.vY) * t, F.vZ + (E.vZ - F.vZ) * t};
    }
    Vector3 d{(float)(E.vX - F.vX), (float)(E.vY - F.vY), (float)(E.vZ - F.vZ)};
    float vPitch = 0.0f, vYaw = 0.0f;
    // Both angles stay 0 when the two ends coincide, since a zero vector has no heading.
    if (!Vector3_IsZero(&d)) Math_VectorToAngles(&d, &vPitch, &vYaw);
    Matrix3 tFrame;
    Math_MatrixRotation(&tFrame, 0.0f, vPitch, vYaw);
    // The end points are turned as well, though their positions stay, so that the frames agree
    // along the whole run.
    for (size_t i = f; i <= e; i++) {
        a[i]->tOrientation = tFrame;
        a[i]->tRigid.tModelObj.tOrientation = tFrame;
        Waypoint_MoveInWorld(a[i]);
    }
    // Goes one past e, because the segment leaving the run starts from the frame just changed at
    // e. The segment ending at f is rebuilt for the same reason. Index 0 is skipped, as it has no
    // predecessor to join from.
    for (size_t i = f; i <= e + 1 && i < a.size(); i++)
        if (i > 0 && a[i]->ptSegment) Waypoint_Join(a[i - 1], a[i]);
}

// Expresses the waypoint in the frame of the nearest rigid parent the lookup returns, by
// multiplying with the transpose of the carrier's rotation. For a carrier at (100,0,0) with rows
// (0,-1,0), (1,0,0), (0,0,1) and a waypoint at (100,50,0), the result is (50,0,0). With no carrier
// the fields hold zero and identity, not the world placement.
static void Waypoint_PlaceOnCarrier(SplineObjWaypoint* w) {
    QTask* ptCarrier = QTask_GetParentDerivedFrom(Task(w), RigidDynCubeObj_GetType());
    if (!ptCarrier) {
        w->vCarrierPosition = Vector3d{0, 0, 0};
        Matrix3_Identity(&w->tCarrierOrientation);
        return;
    }
    const ModelObj* m = &reinterpret_cast<RigidDynCubeObj*>(ptCarrier)->tModelObj;
    const Vector3d& pA = m->tDynCubeObj.tQObj.tPosition;
    const float* MA = m->tOrientation.avM;
    double d[3] = {w->vPosition.vX - pA.vX, w->vPosition.vY - pA.vY, w->vPosition.vZ - pA.vZ};
    double* o[3] = {&w->vCarrierPosition.vX, &w->vCarrierPosition.vY, &w->vCarrierPosition.vZ};
    for (int r = 0; r < 3; r++) *o[r] = MA[r] * d[0] + MA[3 + r] * d[1] + MA[6 + r] * d[2];
    const float* T = w->tOrientation.avM;
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            w->tCarrierOrientation.avM[3 * r + c] = MA[r] * T[c] + MA[3 + r] * T[3 + c] + MA[6 + r] * T[6 + c];
    w->tCarrierOrientation.nCount = m->tOrientation.nCount + 1 + w->tOrientation.nCount;
}

// Brings one waypoint and everything that depends on it up to date. The order matters: position,
// frame and area count must be settled before the segments are joined, and the total length is
// summed only after joining and alignment have changed the curves.
static void Waypoint_UpdateInternalData(QTask* ptQTask, void*) {
    SplineObjWaypoint* w = Waypoint(ptQTask);
    SplineObj* S = Waypoint_Spline(w);
    SplineObjWaypoint* P = Waypoint_Previous(w);
    SplineObjWaypoint* N = Waypoint_Next(w);
    int isLinear = S && S->isLinearSegments;
    // Automatic orientation is left out for a linear spline and for a lone waypoint, which has no
    // neighbour to follow. Either the spline's flag or the waypoint's own is enough to ask for it.
    if (((S && S->isAutoOrientation) || w->isAutoOrientation) && (P || N) && !isLinear) Waypoint_AutoOrient(w, P, N);
    w->isStraight = (uint8)(isLinear || w->isAlign);
    int32 nMax = S ? S->nMatricesPerSegment : SPLINEOBJSEGMENT_MAX_AREAS;
    if (w->nNumAreas > nMax) w->nNumAreas = nMax;
    // The spline's own figure may lie above the segment limit, so the first clamp alone would not
    // be enough.
    if (w->nNumAreas > SPLINEOBJSEGMENT_MAX_AREAS) w->nNumAreas = SPLINEOBJSEGMENT_MAX_AREAS;
    // Slides the waypoint along the line from its predecessor until the distance equals the
    // segment model's length. With P at the origin, w at (8192,0,0) and a model length of 4096, k
    // is 0.5 and w lands at (4096,0,0). The length is read from an existing segment, so the update
    // that first builds the segment does not snap.
    if (S && S->isSnapLength && P && w->ptSegment) {
        double d[3] = {w->vPosition.vX - P->vPosition.vX, w->vPosition.vY - P->vPosition.vY, w->vPosition.vZ - P->vPosition.vZ};
        double l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        if (l > 0.0) {  // a waypoint on its predecessor has no direction to snap along
            double k = SplineObjSegment_GetModelLength(w->ptSegment) / l;
            w->vPosition = Vector3d{P->vPosition.vX + d[0] * k, P->vPosition.vY + d[1] * k, P->vPosition.vZ + d[2] * k};
        }
    }
    DynCubeObj* ptDyn = &w->tRigid.tModelObj.tDynCubeObj;
    int isDisplay = S && S->isDisplayWaypoints;
    // Toggling the spline's display flag takes effect here. The world is remembered in ptWorld so
    // that removal addresses the one the object was added to, and isRegistered prevents a second
    // add.
    if (!w->isRegistered && isDisplay && World_ptCurrentWorld) {
        w->ptWorld = World_ptCurrentWorld;
        World_AddObject(w->ptWorld, ptDyn, &w->vPosition, Waypoint_Radius(w), 1);
        w->isRegistered = 1;
    } else if (w->isRegistered && !isDisplay) {
        World_RemoveObject(w->ptWorld, ptDyn);
        w->isRegistered = 0;
    }
    w->tRigid.tModelObj.tOrientation = w->tOrientation;
    WaypointName tModel = Name(w->zWaypointModel);
    // A leading "*" marks a name whose model was not found by an earlier update, so it is not
    // looked up again until the name is changed.
    if (tModel.z[0] && tModel.z[0] != '*') {
        if (LODVirModel* ptModel = MTP_GetVirModel(tModel.z)) {
            RigidDynCubeObj_SelectModel(&w->tRigid, ptModel);
        } else {
            char z[SPLINEOBJ_NAME_SIZE + 2];
            std::snprintf(z, sizeof z, "*%s", tModel.z);
            memcpy(w->zWaypointModel, z, SPLINEOBJ_NAME_SIZE);  // the last character gives way to the "*"
        }
    }
    // Comes after the model selection, so a registered object's radius is read again and passed to
    // the world.
    Waypoint_MoveInWorld(w);
    Waypoint_Join(P, w);
    // Moving w also moves the start of the next segment. If N has none yet, it is left to N's own
    // update, so a first pass over the chain does not build it ahead of time.
    if (N && N->ptSegment) Waypoint_Join(w, N);
    // An aligned successor matters too: w is then the fixed start of that run, and moving it
    // shifts the waypoints in between. Waypoint_Align needs an index, hence the search for X in
    // the list.
    if (S && (w->isAlign || (N && N->isAlign))) {
        WaypointList a = Spline_Waypoints(S);
        SplineObjWaypoint* X = w->isAlign ? w : N;
        for (size_t i = 0; i < a.size(); i++)
            if (a[i] == X) Waypoint_Align(a, i);
    }
    // Summed afresh rather than adjusted, because one update can alter several segments.
    if (S) {
        float vTotal = 0.0f;
        for (SplineObjWaypoint* p : Spline_Waypoints(S))
            if (p->ptSegment) vTotal += p->ptSegment->tCurve.vLength;
        S->vTotalLength = vTotal;
    }
    Waypoint_PlaceOnCarrier(w);
}

// The waypoint is still a child of its spline while it is deleted; its segment child is gone.
static void Waypoint_Delete(QTask* ptQTask) {
    SplineObjWaypoint* w = Waypoint(ptQTask);
    // Only the pointer is cleared; the segment task has already been deleted as a child, and
    // deleting it again would be an error.
    w->ptSegment = nullptr;
    SplineObjWaypoint* P = Waypoint_Previous(w);
    SplineObjWaypoint* N = Waypoint_Next(w);
    // Closes the gap by stretching N's segment back to P. If w was the head, P is null and the
    // join drops N's segment, since N is the head now.
    if (N) Waypoint_Join(P, N);
    ModelObj* m = &w->tRigid.tModelObj;
    if (m->ptModel) RigidDynCubeObj_SelectModel(&w->tRigid, nullptr);
    if (w->isRegistered && DynCubeObj_IsRegistered(&m->tDynCubeObj)) World_RemoveObject(w->ptWorld, &m->tDynCubeObj);
    w->isRegistered = 0;
    ModelObj_FreeDrawn(m);
    if (SplineObj* S = Waypoint_Spline(w)) {
        float vTotal = 0.0f;
        // The list still contains the waypoint being deleted, so it is left out by hand.
        for (SplineObjWaypoint* p : Spline_Waypoints(S))
            if (p != w && p->ptSegment) vTotal += p->ptSegment->tCurve.vLength;
        S->vTotalLength = vTotal;
    }
}


static void Waypoint_GetCameraTarget(QTask* ptQTask, void* pxContext) {
    SplineObjWaypoint* w = Waypoint(ptQTask);
    CameraTargetRecord* r = static_cast<CameraTargetRecord*>(pxContext);
    r->tPosition = w->vPosition;
    r->avCleared[0] = r->avCleared[1] = r->avCleared[2] = 0.0f;
    Matrix3_Identity(&r->tOrientation);
    r->vRadius = Waypoint_Radius(w);
}

static void Waypoint_PrintInfo(QTask* ptQTask, void* pxContext) {
    SplineObjWaypoint* w = Waypoint(ptQTask);
    // The first waypoint has no segment; the caller's pointer is then left untouched.
    if (!w->ptSegment || !pxContext) return;
    // Lengths are stored with 4096 units to the meter, so a curve of 8192 prints as 2.000000.
    std::snprintf(splineobj.zInfo, sizeof splineobj.zInfo, "Segment length: %f meter\nModel length: %f meter\n",
                  w->ptSegment->tCurve.vLength / 4096.0f, SplineObjSegment_GetModelLength(w->ptSegment) / 4096.0f);
    *static_cast<char**>(pxContext) = splineobj.zInfo;
}

// Visibility is a property of the spline. A waypoint outside a spline counts as hidden, so the
// trace, sight and material handlers below ignore it.
static int Waypoint_IsDisplayed(QTask* ptQTask) {
    SplineObj* S = Waypoint_Spline(Waypoint(ptQTask));
    return S && S->isDisplayWaypoints;
}
static void Waypoint_TraceLines(QTask* ptQTask, void* pxContext) {
    if (Waypoint_IsDisplayed(ptQTask)) RigidDynCubeObj_TraceLinesHandler(ptQTask, pxContext);
}
static void Waypoint_LineOfSight(QTask* ptQTask, void* pxContext) {
    if (Waypoint_IsDisplayed(ptQTask)) RigidDynCubeObj_LineOfSightHandler(ptQTask, pxContext);
}
static void Waypoint_GetMaterial(QTask* ptQTask, void* pxContext) {
    if (Waypoint_IsDisplayed(ptQTask)) RigidDynCubeObj_GetMaterialHandler(ptQTask, pxContext);
}

// Answers the register event under the same conditions as the update handler. Whichever runs first
// sets isRegistered, and the other then does nothing.
static void Waypoint_Register(QTask* ptQTask, void*) {
    SplineObjWaypoint* w = Waypoint(ptQTask);
    if (!Waypoint_IsDisplayed(ptQTask) || w->isRegistered || !World_ptCurrentWorld) return;
    w->ptWorld = World_ptCurrentWorld;
    World_AddObject(w->ptWorld, &w->tRigid.tModelObj.tDynCubeObj, &w->vPosition, Waypoint_Radius(w), 1);
    w->isRegistered = 1;
}

// Harmless to repeat: once the flag is cleared, a second remove event returns at once, and a later
// update or register event can add the waypoint again.
static void Waypoint_Remove(QTask* ptQTask, void*) {
    SplineObjWaypoint* w = Waypoint(ptQTask);
    if (!w->isRegistered) return;
    World_RemoveObject(w->ptWorld, &w->tRigid.tModelObj.tDynCubeObj);
    w->isRegistered = 0;
}

// Hiding a waypoint must not hide its segment, so the query goes on to the children whenever the
// rigid handler is not used. Sending it in both branches would list the segment twice.
static void Waypoint_EnumerateEnvmap(QTask* ptQTask, void* pxContext) {
    const RigidEnvmapEnumeration* r = static_cast<const RigidEnvmapEnumeration*>(pxContext);
    // The rigid handler lists the waypoint and passes the query on to the children itself.
    if (Waypoint_IsDisplayed(ptQTask) && (r->nFlags & 4))
        RigidDynCubeObj_EnumerateEnvmapHandler(ptQTask, pxContext);
    else
        QTask_TriggerOptionalEventOnEachChild(ptQTask, splineobj.eEnumerateEnvmap, pxContext);
}

// The lightmap module's rigid handler (the base type's) collects the waypoint only while it is
// shown, and passes the gathering on to the children itself; a hidden waypoint passes it to its
// segment alone.
static void Waypoint_EnumerateLightmap(QTask* ptQTask, void* pxContext) {
    if (Waypoint_IsDisplayed(ptQTask))
        QTask_CallBaseHandler(ptQTask, splineobj.eWaypoint, splineobj.eEnumerateLightmap, pxContext);
    else
        QTask_TriggerOptionalEventOnEachChild(ptQTask, splineobj.eEnumerateLightmap, pxContext);
}

/*
==============================================================================
SPLINE HANDLERS
==============================================================================
*/

static void Spline_Create(QTask* ptQTask, void*) {
    SplineObj* s = reinterpret_cast<SplineObj*>(ptQTask);
    s->nCollisionLod = 0;
    s->nMatricesPerSegment = SPLINEOBJSEGMENT_MAX_AREAS;
    s->vTotalLength = 0.0f;
    s->vPosition = s->vPreviousPosition = Vector3{0, 0, 0};
    // The current and previous values start out equal, so a first update finds no difference and
    // leaves the waypoints where they are.
    s->vGamma = s->vPreviousGamma = 3.1415927f;
    s->isSnapLength = s->isDisplayWaypoints = s->isLinearSegments = s->isAutoOrientation = 0;
}

static void Spline_Nothing(QTask*) {}

// Applies the handles to the waypoints as differences: a turn by the change of gamma, then a shift
// by the change of position. Afterwards the previous values match the current ones, so running it
// again moves nothing further.
static void Spline_UpdateInternalData(QTask* ptQTask, void* pxContext) {
    SplineObj* s = reinterpret_cast<SplineObj*>(ptQTask);
    // A non-zero number behind the context means that the values come from loading. The saved
    // waypoints already include the handle's placement, so taking the previous values from the
    // current ones keeps the move from being applied twice.
    int isLoaded = pxContext && *static_cast<const int32*>(pxContext) != 0;
    if (isLoaded) {
        s->vPreviousPosition = s->vPosition;
        s->vPreviousGamma = s->vGamma;
    }
    WaypointList a = Spline_Waypoints(s);
    // The turn works on parallel arrays of positions and frames, so both are copied out in path
    // order and written back by the same index. A change of gamma from 3.0 to 3.5 passes 0.5, not
    // the full angle.
    if (s->vGamma != s->vPreviousGamma) {
        std::vector<Vector3d> atPositions;
        std::vector<Matrix3> atFrames;
        for (SplineObjWaypoint* w : a) atPositions.push_back(w->vPosition), atFrames.push_back(w->tOrientation);
        SplineObj_TurnWaypoints(atPositions.data(), atFrames.data(), (int32)a.size(), s->vGamma - s->vPreviousGamma);
        for (size_t i = 0; i < a.size(); i++) a[i]->vPosition = atPositions[i], a[i]->tOrientation = atFrames[i];
        s->vPreviousGamma = s->vGamma;
    }
    // The shift is rotated by gamma, which at this point already has its new value. With gamma at
    // a quarter turn, a handle moved by 100 along X moves the waypoints by 100 along Y; at the
    // initial half turn it moves them by -100 along X. Z is not rotated.
    if (!Vector3_IsEqual(&s->vPosition, &s->vPreviousPosition)) {
        float c = std::cos(s->vGamma), sn = std::sin(s->vGamma);
        float dx = s->vPosition.vX - s->vPreviousPosition.vX, dy = s->vPosition.vY - s->vPreviousPosition.vY;
        float dz = s->vPosition.vZ - s->vPreviousPosition.vZ;
        for (SplineObjWaypoint* w : a) {
            w->vPosition.vX += c * dx - sn * dy;
            w->vPosition.vY += sn * dx + c * dy;
            w->vPosition.vZ += dz;
        }
        s->vPreviousPosition = s->vPosition;
    }
    if (s->nCollisionLod < 0) s->nCollisionLod = 0;
    // The waypoints rebuild their segments and the total length in their own updates. During
    // loading this is left to Spline_AfterLoad.
    if (!isLoaded) QTask_TriggerOptionalEventOnEachChild(ptQTask, TaskParams_GetUpdateInternalDataEvent(), pxContext);
}

// Updates the waypoints once loading is over. Going through them in path order, each finds its
// predecessor in place and builds the segment leading to it.
static void Spline_AfterLoad(QTask* ptQTask) {
    QTask_TriggerOptionalEventOnEachChild(ptQTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
}


static void Spline_GetCameraTarget(QTask* ptQTask, void* pxContext) {
    CameraTargetRecord* r = static_cast<CameraTargetRecord*>(pxContext);
    WaypointList a = Spline_Waypoints(reinterpret_cast<SplineObj*>(ptQTask));
    r->avCleared[0] = r->avCleared[1] = r->avCleared[2] = 0.0f;
    Matrix3_Identity(&r->tOrientation);
    // An empty spline still needs a usable target: the origin, with a radius of one meter.
    if (a.empty()) {
        r->tPosition = Vector3d{0, 0, 0};
        r->vRadius = 4096.0f;
        return;
    }
    r->tPosition = a[0]->vPosition;
    r->vRadius = Waypoint_Radius(a[0]);
}

/*
==============================================================================
PATH QUERIES
==============================================================================
*/

// The spline under a level task id; -1 is "none", other ids outside the level files' range 0..4095
// are refused with a message.
static SplineObj* Spline_Find(int32 nSplineId) {
    if (nSplineId == -1) return nullptr;
    if (nSplineId < 0 || nSplineId >= LEVELQTASKID_MAX) {
        Error_Warning("SplineObj: %d is not a level task id (0 to %d)", nSplineId, LEVELQTASKID_MAX - 1);
        return nullptr;
    }
    QTask* pt = LevelQTaskID_GetTask(nSplineId);
    return pt && QTask_GetType(pt) == splineobj.eSpline ? reinterpret_cast<SplineObj*>(pt) : nullptr;
}

// Samples the path at vDistance and, with nExtra above zero, at further points set by pvSpacings.
// The output arrays need room for nExtra + 1 entries. pisValid is cleared first and set only at
// the very end, so callers must check it before using the results; without a spline or waypoints
// the other outputs are not written.
void SplineObj_Evaluate(int32 nSplineId, Matrix3* ptOrientations, Vector3d* pvPositions, uint8* pisValid, float vDistance,
                        int32 nExtra, const float* pvSpacings, const Vector3* pvOffset) {
    *pisValid = 0;
    SplineObj* s = Spline_Find(nSplineId);
    if (!s) return;
    WaypointList a = Spline_Waypoints(s);
    if (a.empty()) return;
    std::vector<const SplineObjSegmentCurve*> aptCurves;
    // Starts at 1 because the head has no segment. A single waypoint therefore gives an empty
    // chain, and its position and frame are passed along as the start.
    for (size_t i = 1; i < a.size(); i++)
        if (a[i]->ptSegment) aptCurves.push_back(&a[i]->ptSegment->tCurve);
    if (nExtra < 0) nExtra = 0;
    std::vector<Matrix3> atFrames;
    Matrix3* ptFrames = ptOrientations;
    // The offset is given in the path's local frame, so frames are needed even when the caller did
    // not ask for them. They then go to a local array.
    if (pvOffset && !ptFrames) {
        atFrames.resize((size_t)nExtra + 1);
        ptFrames = atFrames.data();
    }
    int isOk = nExtra == 0 ? SplineObj_EvaluateChain(aptCurves.data(), (int32)aptCurves.size(), &a[0]->vPosition,
                                                     &a[0]->tOrientation, vDistance, pvPositions, ptFrames)
                           : SplineObj_EvaluateChainExtra(aptCurves.data(), (int32)aptCurves.size(), &a[0]->vPosition,
                                                          &a[0]->tOrientation, vDistance, nExtra, pvSpacings, pvPositions,
                                                          ptFrames);
    if (!isOk) return;
    if (pvOffset)
        for (int32 j = 0; j <= nExtra; j++) {
            const float* m = ptFrames[j].avM;
            // Rotates the offset by the sample's frame before adding it. With rows (0,-1,0),
            // (1,0,0), (0,0,1), an offset of (10,0,0) adds 10 to Y.
            pvPositions[j].vX += m[0] * pvOffset->vX + m[1] * pvOffset->vY + m[2] * pvOffset->vZ;
            pvPositions[j].vY += m[3] * pvOffset->vX + m[4] * pvOffset->vY + m[5] * pvOffset->vZ;
            pvPositions[j].vZ += m[6] * pvOffset->vX + m[7] * pvOffset->vY + m[8] * pvOffset->vZ;
        }
    *pisValid = 1;
}

// Returns the sum kept by the waypoint handlers instead of walking the chain; an id without a
// spline gives 0.
float SplineObj_GetTotalLength(int32 nSplineId) {
    SplineObj* s = Spline_Find(nSplineId);
    return s ? s->vTotalLength : 0.0f;
}

int32 SplineObj_GetWaypointCount(int32 nSplineId) {
    SplineObj* s = Spline_Find(nSplineId);
    return s ? (int32)Spline_Waypoints(s).size() : 0;
}

// Distance along the path from the start to waypoint n. With segments of 100, 150 and 200 ending
// at waypoints 1, 2 and 3, n = 2 gives 250 and n = 0 gives 0. An n past the end gives the full
// length, a negative one gives 0.
float SplineObj_GetLength(int32 nSplineId, int32 n) {
    SplineObj* s = Spline_Find(nSplineId);
    if (!s) return 0.0f;
    WaypointList a = Spline_Waypoints(s);
    float vLength = 0.0f;
    for (int32 i = 0; i <= n && i < (int32)a.size(); i++)
        if (a[(size_t)i]->ptSegment) vLength += a[(size_t)i]->ptSegment->tCurve.vLength;
    return vLength;
}

// Writes the running distance at each waypoint, at most nMax entries, but returns the full count.
// With four waypoints, a first segment of 100 and nMax = 2 it writes 0 and 100 and returns 4, so
// callers must not read beyond the smaller of the two numbers.
int32 SplineObj_GetLengths(int32 nSplineId, float* avLength, int32 nMax) {
    SplineObj* s = Spline_Find(nSplineId);
    if (!s) return 0;
    // One walk over the waypoints, without building their list: this is asked every tick.
    int32 n = 0;
    float vLength = 0.0f;
    for (QTask* pt = QTask_GetFirstChildOfType(&s->tQTask, splineobj.eWaypoint); pt;
         pt = QTask_GetNextSiblingOfType(pt, splineobj.eWaypoint), n++) {
        if (Waypoint(pt)->ptSegment) vLength += Waypoint(pt)->ptSegment->tCurve.vLength;
        if (n < nMax) avLength[n] = vLength;
    }
    return n;
}

// For an unknown spline or an n out of range pvOut keeps its old content, so the caller should set
// it beforehand.
void SplineObj_GetWaypointPosition(int32 nSplineId, int32 n, Vector3d* pvOut) {
    SplineObj* s = Spline_Find(nSplineId);
    if (!s) return;
    WaypointList a = Spline_Waypoints(s);
    if (n >= 0 && n < (int32)a.size()) *pvOut = a[(size_t)n]->vPosition;
}

int32 SplineObj_IsLinear(int32 nSplineId) {
    SplineObj* s = Spline_Find(nSplineId);
    return s ? s->isLinearSegments : 0;
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/

void SplineObj_RegisterTaskType(void) {
    static const ParamField atSplineFields[] = {
        PARAM_FIELD("Linear Segments", Bool8, SplineObj, isLinearSegments, PARAM_FLAGS_ALL),
        PARAM_FIELD("Display waypoints", Bool8, SplineObj, isDisplayWaypoints, PARAM_FLAGS_ALL),
        PARAM_FIELD("Snap Length", Bool8, SplineObj, isSnapLength, PARAM_FLAGS_ALL),
        PARAM_FIELD("Automatic Orientation", Bool8, SplineObj, isAutoOrientation, PARAM_FLAGS_ALL),
        PARAM_FIELD_EXTRA("Number of Matrices / Segment", Int32, SplineObj, nMatricesPerSegment, PARAM_FLAGS_ALL,
                          &splineobj.tAreas),
        PARAM_FIELD("Collision LOD", Int32, SplineObj, nCollisionLod, PARAM_FLAGS_ALL),
        PARAM_FIELD("Position", Real32x3, SplineObj, vPosition, PARAM_FLAGS_ALL),
        PARAM_FIELD("Gamma Orientation", Angle, SplineObj, vGamma, PARAM_FLAGS_ALL),
    };
    // Not static, unlike the field table: the update event ids come from calls, so the rows are
    // filled in anew on each registration.
    const QTaskHandlerRow atSpline[] = {
        {QTASK_EVENT_CREATE, Spline_Create},
        {QTASK_EVENT_DELETE, Spline_Nothing},
        {TaskParams_GetUpdateInternalDataEvent(), Spline_UpdateInternalData},
        {QTASK_EVENT_GETCAMERATARGET, Spline_GetCameraTarget},
        {TaskFiles_GetUpdateInternalDataAfterLoadEvent(), Spline_AfterLoad},
    };
    const TaskTypeDesc tSpline = {"SplineObj", (int32)sizeof(SplineObj), QTask_GetBaseType(),
                                  TASKTYPEDESC_TABLE(atSplineFields), TASKTYPEDESC_TABLE(atSpline),
                                  TASKFILES_SAVE_INHERITED, &splineobj.ptSplineList};
    splineobj.eSpline = TaskTypeDesc_Register(&tSpline);
    static const ParamField atWaypointFields[] = {
        PARAM_FIELD("Orientation", Real32x9, SplineObjWaypoint, tOrientation, PARAM_FLAGS_ALL),
        PARAM_FIELD("Position", ObjectPos, SplineObjWaypoint, vPosition, PARAM_FLAGS_ALL),
        PARAM_FIELD("Waypoint Model", String16, SplineObjWaypoint, zWaypointModel, PARAM_FLAGS_ALL),
        PARAM_FIELD("Segment Model", String16, SplineObjWaypoint, zSegmentModel, PARAM_FLAGS_ALL),
        PARAM_FIELD_EXTRA("NumAreas", Int32, SplineObjWaypoint, nNumAreas, PARAM_FLAGS_ALL, &splineobj.tAreas),
        PARAM_FIELD("Align", Bool8, SplineObjWaypoint, isAlign, PARAM_FLAGS_ALL),
        PARAM_FIELD("Flip", Bool8, SplineObjWaypoint, isFlip, PARAM_FLAGS_ALL),
        PARAM_FIELD("Automatic Orientation", Bool8, SplineObjWaypoint, isAutoOrientation, PARAM_FLAGS_ALL),
    };
    // The GETNEXTZ event shares the trace-lines handler, so hidden waypoints are left out of both.
    const QTaskHandlerRow atWaypoint[] = {
        {QTASK_EVENT_CREATE, Waypoint_Create},
        {QTASK_EVENT_DELETE, Waypoint_Delete},
        {TaskParams_GetUpdateInternalDataEvent(), Waypoint_UpdateInternalData},
        {QTASK_EVENT_GETCAMERATARGET, Waypoint_GetCameraTarget},
        {TaskFiles_GetPrintQTaskInfoEvent(), Waypoint_PrintInfo},
        {QTASK_EVENT_TRACELINES, Waypoint_TraceLines},
        {QTASK_EVENT_GETNEXTZ, Waypoint_TraceLines},
        {QTASK_EVENT_LINEOFSIGHT, Waypoint_LineOfSight},
        {QTASK_EVENT_GETMATERIAL, Waypoint_GetMaterial},
        {DynCubeObj_GetRegisterEvent(), Waypoint_Register},
        {DynCubeObj_GetRemoveEvent(), Waypoint_Remove},
    };
    const TaskTypeDesc tWaypoint = {"SplineObjWaypoint", (int32)sizeof(SplineObjWaypoint), RigidDynCubeObj_GetType(),
                                    TASKTYPEDESC_TABLE(atWaypointFields), TASKTYPEDESC_TABLE(atWaypoint),
                                    TASKFILES_SAVE_INHERITED, &splineobj.ptWaypointList};
    splineobj.eWaypoint = TaskTypeDesc_Register(&tWaypoint);
    // Looked up by name, and linked only after the waypoint type exists, because linking needs its
    // id. When an event is not found, the handler for it is simply not attached.
    splineobj.eEnumerateEnvmap = AnimController_FindEvent("EnumerateEnvmap", 1);
    if (splineobj.eEnumerateEnvmap != QTASK_MAX_EVENTS)
        QTask_LinkQTaskEventHandler(splineobj.eWaypoint, splineobj.eEnumerateEnvmap, Waypoint_EnumerateEnvmap, __FILE__,
                                    __LINE__);
    splineobj.eEnumerateLightmap = AnimController_FindEvent("EnumerateLightmap", 1);
    if (splineobj.eEnumerateLightmap != QTASK_MAX_EVENTS)
        QTask_LinkQTaskEventHandler(splineobj.eWaypoint, splineobj.eEnumerateLightmap, Waypoint_EnumerateLightmap,
                                    __FILE__, __LINE__);
}

// Undoes the registration in reverse order, waypoints before splines.
void SplineObj_UnregisterTaskType(void) {
    TaskTypeDesc_Unregister(&splineobj.eWaypoint);
    TaskTypeDesc_Unregister(&splineobj.eSpline);
}
