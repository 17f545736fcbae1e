// Physics objects: set-up, physics types, the step (gravity, integration, contact traces, the
// impulses shared over the hits and friction, ground following, the move in the octree) and the
// rest test. The derived types of the weapons and level objects call these from their own
// handlers; main thread only. Invariant: nContactPoints never exceeds PHYSICSOBJ_MAX_CONTACTS and
// each step adds at most one force.
#include "world/physics/physicsobj.h"

#include <cmath>
#include <cstring>

#include "app/tasktypedesc.h"
#include "base/error.h"
#include "base/mem.h"
#include "world/physics/physicsobjtype.h"
#include "world/world.h"
#include "world/worldquery.h"

static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    uint16 eMove = 0, eUpdateOrientation = 0, eHit = 0;
} physicsobj;

// The body of an object without a type: about 2.3 x 4.9 x 1.5 m.
static const float physicsobj_avDefaultSize[3] = {9420.8f, 20070.4f, 6144.0f};
static const float physicsobj_vDefaultMass = 1000.0f;

uint16 PhysicsObj_GetTaskType(void) { return physicsobj.eType; }
uint16 PhysicsObj_GetHitEvent(void) { return physicsobj.eHit; }
uint16 PhysicsObj_GetMoveEvent(void) { return physicsobj.eMove; }
uint16 PhysicsObj_GetUpdateOrientationEvent(void) { return physicsobj.eUpdateOrientation; }

float PhysicsObjType_GetMass(const PhysicsObjType* ptType) { return ptType->vValue2; }
float PhysicsObjType_GetRestSpeed(const PhysicsObjType* ptType) { return ptType->avAfterPoints[0]; }
float PhysicsObjType_GetRestSpinSquared(const PhysicsObjType* ptType) { return ptType->avAfterPoints[1]; }

static inline ModelObj* PhysicsObj_Model(PhysicsObj* ptObj) { return &ptObj->tRigid.tModelObj; }
static inline Vector3d* PhysicsObj_Position(PhysicsObj* ptObj) {
    return &ptObj->tRigid.tModelObj.tDynCubeObj.tQObj.tPosition;
}

static inline Vector3 PhysicsObj_Rotate(const Matrix3* R, const Vector3& v) {
    Vector3 o;
    ModelObj_MulVector(&o, R, &v);
    return o;
}
static inline Vector3 PhysicsObj_RotateBack(const Matrix3* R, const Vector3& v) {
    Vector3 o;
    ModelObj_MulVectorTransposed(&o, R, &v);
    return o;
}

/*
==============================================================================
SET-UP
==============================================================================
*/

static void PhysicsObj_RememberPose(PhysicsObj* ptObj) {
    ptObj->tLastPosition = *PhysicsObj_Position(ptObj);
    ptObj->tLastOrientation = PhysicsObj_Model(ptObj)->tOrientation;
}

static void PhysicsObj_ClearContacts(PhysicsObj* ptObj) {
    for (PhysicsContact& c : ptObj->atContact) c.isUsed = 0;
    ptObj->nContactPoints = 0;
}

void PhysicsObj_InitBody(PhysicsObj* ptObj) {
    for (Quaternion& q : ptObj->atDerivedQuat) Math_QuatIdentity(&q);
    for (float& v : ptObj->avDerived) v = 0.0f;
    ptObj->nDerivedWord = 0;
    memset(&ptObj->tBody, 0, sizeof(ptObj->tBody));
    const float* s = physicsobj_avDefaultSize;
    RigidBody_InitBoxWithForces(&ptObj->tBody, physicsobj_vDefaultMass, s[0], s[1], s[2], PHYSICSOBJ_MAX_FORCES);
    PhysicsObj_ClearContacts(ptObj);
    ptObj->ptPhysicsType = nullptr;
    ptObj->nContactsLastStep = 0;
    ptObj->isDisturbed = 0;
    ptObj->isContactsEnabled = 1;
    ptObj->isUpright = 0;
    Math_Vec3dZero(&ptObj->vMotionDelta);
    Matrix3_Identity(&ptObj->tMotionRotation);
    PhysicsObj_RememberPose(ptObj);
}

void PhysicsObj_SetPhysicsType(PhysicsObjType* ptType, PhysicsObj* ptObj) {
    ptObj->ptPhysicsType = ptType;
    PhysicsObj_ClearContacts(ptObj);
    if (ptType) {
        const float* s = PhysicsObjType_GetSize(ptType);
        RigidBody_InitBox(&ptObj->tBody, PhysicsObjType_GetMass(ptType), s[0] * 4096.0f, s[1] * 4096.0f,
                          s[2] * 4096.0f);
        // A little stiffer than the solid box turns (the types are tuned with it).
        for (float& v : ptObj->tBody.avInvInertia) v *= 1.01f;
        // The type holds at most 16 points (its reader refuses more); the object has room for 22.
        int32 n = ptType->nPoints;
        if (n < 0) n = 0;
        if (n > PHYSICSOBJTYPE_MAX_POINTS) n = PHYSICSOBJTYPE_MAX_POINTS;
        ptObj->nContactPoints = n;
        for (int32 i = 0; i < n; i++) {
            const PhysicsContactPoint* p = &ptType->atPoint[i];
            PhysicsContact* c = &ptObj->atContact[i];
            c->anTypeValue[0] = p->anValue[0];
            c->anTypeValue[1] = p->anValue[1];
            c->vRestitution = p->avValue[0];
            c->vFriction2 = p->avValue[1];
            c->vFriction = p->avValue[2];
            ModelObj_GetPoint(PhysicsObj_Model(ptObj), (uint32)p->nVertex, &c->vModelPoint);
            c->isUsed = c->isEnabled = 1;
            c->isHit = 0;
        }
    } else {
        const float* s = physicsobj_avDefaultSize;
        RigidBody_InitBox(&ptObj->tBody, physicsobj_vDefaultMass, s[0], s[1], s[2]);
    }
    PhysicsObj_RememberPose(ptObj);
    ptObj->nContactsLastStep = 0;
    Math_Vec3dZero(&ptObj->vMotionDelta);
    Matrix3_Identity(&ptObj->tMotionRotation);
    ptObj->isDisturbed = 0;
    ptObj->nTraceMask = 0xFFFFFFFFu;
}

void PhysicsObj_Release(PhysicsObj* ptObj) {
    ptObj->ptPhysicsType = nullptr;
    RigidBody_Free(&ptObj->tBody);
}

/*
==============================================================================
CONTACT RESPONSE
==============================================================================
*/

// n . ((I^-1 (r x n)) x r) + 1/m: how much a unit impulse along n at r changes the point's speed
// along n; I^-1 in world axes is R diag(I^-1) R^T.
static float PhysicsObj_ImpulseResponse(PhysicsObj* ptObj, const Vector3* pvOffset, const Vector3* pvNormal) {
    const RigidBody* B = &ptObj->tBody;
    const Matrix3* R = &PhysicsObj_Model(ptObj)->tOrientation;
    Vector3 rn, t;
    Vector3_Cross(&rn, pvOffset, pvNormal);
    t = PhysicsObj_RotateBack(R, rn);
    t = Vector3{t.vX * B->avInvInertia[0], t.vY * B->avInvInertia[1], t.vZ * B->avInvInertia[2]};
    t = PhysicsObj_Rotate(R, t);
    Vector3 u;
    Vector3_Cross(&u, &t, pvOffset);
    return B->vInvMass + Vector3_Dot(pvNormal, &u);
}

// An impulse j along n at offset r: the angular momentum (body axes), the spin and the velocity.
static void PhysicsObj_Push(PhysicsObj* ptObj, const Vector3* pvOffset, const Vector3* pvNormal, float j) {
    RigidBody* B = &ptObj->tBody;
    const Matrix3* R = &PhysicsObj_Model(ptObj)->tOrientation;
    Vector3 jn = *pvNormal, dL;
    Vector3_Scale(&jn, j);
    Vector3_Cross(&dL, pvOffset, &jn);
    dL = PhysicsObj_RotateBack(R, dL);
    Vector3_Add(&B->vAngularMomentum, &B->vAngularMomentum, &dL);
    const Vector3& L = B->vAngularMomentum;
    B->vAngularVelocity =
        PhysicsObj_Rotate(R, Vector3{B->avInvInertia[0] * L.vX, B->avInvInertia[1] * L.vY, B->avInvInertia[2] * L.vZ});
    Vector3_Scale(&jn, B->vInvMass);
    Vector3_Add(&B->vVelocity, &B->vVelocity, &jn);
    RigidBody_UpdateSpinAxis(B);
}

// What is left of the velocity into the surface is taken away.
static void PhysicsObj_KeepOutOfSurface(PhysicsObj* ptObj, const Vector3* pvNormal) {
    RigidBody* B = &ptObj->tBody;
    Vector3 n = *pvNormal;
    Vector3_Normalize(&n);
    float vInto = Vector3_Dot(&B->vVelocity, &n);
    if (vInto < 0.0f) {
        Vector3_Scale(&n, vInto);
        Vector3_Sub(&B->vVelocity, &B->vVelocity, &n);
    }
}

void PhysicsObj_ApplyImpulse(PhysicsObj* ptObj, const Vector3* pvOffset, const Vector3* pvNormal, float vRestitution,
                             float vApproach) {
    float j = -(1.0f + vRestitution) * vApproach / PhysicsObj_ImpulseResponse(ptObj, pvOffset, pvNormal);
    PhysicsObj_Push(ptObj, pvOffset, pvNormal, j);
    PhysicsObj_KeepOutOfSurface(ptObj, pvNormal);
}

void PhysicsObj_ApplyFriction(PhysicsObj* ptObj, const Vector3* pvNormal, float vGravity, float vFriction,
                              float vAngularDamping) {
    RigidBody* B = &ptObj->tBody;
    float f = std::fabs(vGravity * pvNormal->vZ);
    if (f == 0.0f) return;
    Vector3 w, t{0, 0, 0};
    Vector3_Cross(&w, &B->vDirection, pvNormal);
    float vW = Vector3_Length(&w);
    if (!(vW < 0.00001f)) {
        Vector3_Scale(&w, 1.0f / vW);
        Vector3_Cross(&t, &w, pvNormal);
    }
    f = std::fmin(vFriction * f, std::fabs(Vector3_Dot(&B->vVelocity, &t)));
    Vector3_Scale(&t, f);
    Vector3_Add(&B->vVelocity, &B->vVelocity, &t);
    RigidBody_UpdateSpinAxis(B);
    Vector3_Scale(&B->vAngularMomentum, vAngularDamping);
}

/*
==============================================================================
THE STEP
==============================================================================
*/

// The contact solver's passes over the hits of one step and the smallest change of a point's
// speed along its normal (units a tick) that a later pass still corrects.
#define PHYSICSOBJ_CONTACT_PASSES 10
#define PHYSICSOBJ_CONTACT_SLACK 0.01f

// One hit of a step: its contact, offset and normal, the speed along the normal the point is to
// leave with, and the impulse given so far (never a pull).
struct PhysicsObjContactRow {
    int32 nContact;
    const TraceResult* ptTrace;
    Vector3d tStart;       // the point
    float vDistance;       // from the point to the hit
    Vector3 vOffset, vNormal;
    float vTarget, vResponse, vImpulse;
    int isResolved;
};

// Traces every used and enabled contact point along one tick of its motion and answers the hits
// that count together: every hit whose approach is at most 1 unit a tick is resolved, and the
// impulses are shared out over the hits in passes in contact order until each point leaves its
// surface at the speed its restitution gives the approach it traced with (so a box landing on
// four corners lands flat rather than being kicked on one corner a tick); a point that comes no
// faster than two ticks of the pull does not bounce. A single hit gets the one impulse. Each task
// hit is asked about its first hit. Friction follows once, at the first resolved hit. When two or more
// hits are resolved, *pvSettle is the move along its normal that brings the nearest of them onto
// its surface (zero otherwise).
static void PhysicsObj_TraceContacts(PhysicsObj* ptObj, const Vector3d* ptPosition, float vGravity,
                                     float vAngularDamping, WorldCandidates* ptNear, uint16 eFilterEvent,
                                     void* pxFilterContext, Vector3d* pvSettle) {
    Vector3d atStart[PHYSICSOBJ_MAX_CONTACTS], atEnd[PHYSICSOBJ_MAX_CONTACTS], atPoint[PHYSICSOBJ_MAX_CONTACTS];
    Vector3 atOffset[PHYSICSOBJ_MAX_CONTACTS], atVelocity[PHYSICSOBJ_MAX_CONTACTS];
    float avBehind[PHYSICSOBJ_MAX_CONTACTS];
    TraceResult atResult[PHYSICSOBJ_MAX_CONTACTS];
    int32 anContact[PHYSICSOBJ_MAX_CONTACTS];
    int32 n = 0;
    const Matrix3* R = &PhysicsObj_Model(ptObj)->tOrientation;
    for (int32 i = 0; i < PHYSICSOBJ_MAX_CONTACTS; i++) {
        PhysicsContact* c = &ptObj->atContact[i];
        if (!c->isUsed || !c->isEnabled) continue;
        c->isHit = 0;
        Vector3 o = PhysicsObj_Rotate(R, c->vModelPoint), v;
        RigidBody_AngularPointVelocity(&ptObj->tBody, &o, &v);
        // The trace starts one tick of the point's motion behind it, so that a point the tick's
        // turn pushed into a surface still meets it; and since a slow object does not move by its
        // velocity and may hover up to that much above what it stands on, it reaches as far past
        // the tick's motion as a hit counts. Distances are taken from the point itself.
        Vector3d p{ptPosition->vX + o.vX, ptPosition->vY + o.vY, ptPosition->vZ + o.vZ};
        float vSpeed = Vector3_Length(&v);
        double vReach = vSpeed > 0.0f ? 1.0 + PHYSICSOBJ_MIN_MOVE_SPEED / (double)vSpeed : 1.0;
        atPoint[n] = p;
        atStart[n] = Vector3d{p.vX - v.vX, p.vY - v.vY, p.vZ - v.vZ};
        atEnd[n] = Vector3d{p.vX + v.vX * vReach, p.vY + v.vY * vReach, p.vZ + v.vZ * vReach};
        avBehind[n] = vSpeed;
        atOffset[n] = o;
        atVelocity[n] = v;
        anContact[n++] = i;
    }
    ptObj->nContactsLastStep = 0;
    Math_Vec3dZero(pvSettle);
    if (n == 0) return;
    memset(atResult, 0, sizeof(atResult[0]) * (size_t)n);
    World_TraceLinesAmong(ptNear, atStart, atEnd, atResult, n, eFilterEvent, pxFilterContext, ptObj->nTraceMask);
    PhysicsObjContactRow atRow[PHYSICSOBJ_MAX_CONTACTS];
    int32 nRows = 0, nTasks = 0;
    QTask* aptAsked[PHYSICSOBJ_MAX_CONTACTS];
    int32 anAnswer[PHYSICSOBJ_MAX_CONTACTS];
    for (int32 k = 0; k < n; k++) {
        const TraceResult* r = &atResult[k];
        if (!r->isHit) continue;
        if (r->ptHitTask) {
            // Each task hit is asked once a step, at its first hit; its answer holds for the rest.
            int32 nAsked = 0;
            while (nAsked < nTasks && aptAsked[nAsked] != r->ptHitTask) nAsked++;
            if (nAsked == nTasks) {
                // What answers a hit may move or remove objects: the probes then search the tree.
                if (QTask_GetQTaskEventHandler(QTask_GetType(r->ptHitTask), physicsobj.eHit)) ptNear->nCount = -1;
                PhysicsObjHitContext tHit{ptObj, r, 0};
                QTask_TriggerOptionalQTaskEvent(r->ptHitTask, physicsobj.eHit, &tHit);
                aptAsked[nTasks] = r->ptHitTask;
                anAnswer[nTasks++] = tHit.nAnswer;
            }
            if (anAnswer[nAsked]) continue;
        }
        const Vector3& v = atVelocity[k];
        float vDistance = std::fmax((float)r->vDistance - avBehind[k], 0.0f);
        int isCounted = (r->ptBackMaterial && World_IsMaterialFound(r->ptBackMaterial)) ||
                        Vector3_Length(&v) + PHYSICSOBJ_MIN_MOVE_SPEED > vDistance;
        if (!isCounted) continue;
        Vector3 nrm = r->tNormal;
        if (Vector3_IsZero(&nrm)) continue;
        Vector3_Normalize(&nrm);
        float J = Vector3_Dot(&v, &nrm);
        PhysicsObjContactRow* w = &atRow[nRows++];
        w->nContact = anContact[k];
        w->ptTrace = r;
        w->tStart = atPoint[k];
        w->vDistance = vDistance;
        w->vOffset = atOffset[k];
        w->vNormal = nrm;
        // A point that leaves its surface faster than 1 unit a tick is only held back from
        // approaching it again by the other hits' impulses.
        w->isResolved = J <= 1.0f;
        // A point that only falls by what the tick's pull gave it rests on its surface rather than
        // bounce off it (else a body lying still would hop by its restitution every tick).
        float e = -J > 2.0f * std::fabs(vGravity) ? ptObj->atContact[anContact[k]].vRestitution : 0.0f;
        w->vTarget = w->isResolved ? -e * J : 0.0f;
        w->vResponse = PhysicsObj_ImpulseResponse(ptObj, &w->vOffset, &w->vNormal);
        w->vImpulse = 0.0f;
    }
    for (int32 nPass = 0; nPass < PHYSICSOBJ_CONTACT_PASSES; nPass++) {
        int isChanged = 0;
        for (int32 k = 0; k < nRows; k++) {
            PhysicsObjContactRow* w = &atRow[k];
            Vector3 v;
            RigidBody_AngularPointVelocity(&ptObj->tBody, &w->vOffset, &v);
            float vMiss = w->vTarget - Vector3_Dot(&v, &w->vNormal);
            if (std::fabs(vMiss) <= PHYSICSOBJ_CONTACT_SLACK) continue;
            float j = std::fmax(w->vImpulse + vMiss / w->vResponse, 0.0f) - w->vImpulse;
            if (j == 0.0f) continue;
            w->vImpulse += j;
            w->isResolved = 1;
            PhysicsObj_Push(ptObj, &w->vOffset, &w->vNormal, j);
            isChanged = 1;
        }
        if (!isChanged) break;
    }
    const PhysicsObjContactRow* ptFirst = nullptr;
    double vGap = 0.0;
    for (int32 k = 0; k < nRows; k++) {
        const PhysicsObjContactRow* w = &atRow[k];
        if (!w->isResolved) continue;
        const Vector3d& h = w->ptTrace->tHitPoint;
        double g = (w->tStart.vX - h.vX) * w->vNormal.vX + (w->tStart.vY - h.vY) * w->vNormal.vY +
                   (w->tStart.vZ - h.vZ) * w->vNormal.vZ;
        if (g < 0.0) g = 0.0;
        if (!ptFirst || g < vGap) {
            vGap = g;
            *pvSettle = Vector3d{-w->vNormal.vX * g, -w->vNormal.vY * g, -w->vNormal.vZ * g};
        }
        PhysicsContact* c = &ptObj->atContact[w->nContact];
        c->vHitDistance = w->vDistance;
        c->vHitNormal = w->vNormal;
        c->isHit = 1;
        ptObj->nContactsLastStep++;
        PhysicsObj_KeepOutOfSurface(ptObj, &w->vNormal);
        if (!ptFirst) ptFirst = w;
    }
    if (ptObj->nContactsLastStep < 2) Math_Vec3dZero(pvSettle);
    if (ptFirst)
        PhysicsObj_ApplyFriction(ptObj, &ptFirst->vNormal, vGravity, ptObj->atContact[ptFirst->nContact].vFriction,
                                 vAngularDamping);
}

// Raises the position by the deepest amount the ground lies above a contact point.
static void PhysicsObj_FollowGround(PhysicsObj* ptObj, Vector3d* ptPosition, const WorldCandidates* ptNear,
                                    uint16 eFilterEvent, void* pxFilterContext) {
    Vector3d atStart[PHYSICSOBJ_MAX_CONTACTS];
    double avLength[PHYSICSOBJ_MAX_CONTACTS];
    TraceResult atResult[PHYSICSOBJ_MAX_CONTACTS];
    int32 n = 0;
    const Matrix3* R = &PhysicsObj_Model(ptObj)->tOrientation;
    for (int32 i = 0; i < PHYSICSOBJ_MAX_CONTACTS; i++) {
        const PhysicsContact* c = &ptObj->atContact[i];
        if (!c->isUsed || !c->isEnabled) continue;
        Vector3 o = PhysicsObj_Rotate(R, c->vModelPoint);
        atStart[n] = Vector3d{ptPosition->vX + o.vX, ptPosition->vY + o.vY, ptPosition->vZ + o.vZ + PHYSICSOBJ_PROBE_HEIGHT};
        avLength[n++] = -PHYSICSOBJ_PROBE_HEIGHT;
    }
    if (n == 0) return;
    memset(atResult, 0, sizeof(atResult[0]) * (size_t)n);
    World_ProbeNextZ2Among(ptNear, atStart, avLength, atResult, n, eFilterEvent, pxFilterContext, ptObj->nTraceMask);
    double vDepth = 0.0;
    int isSlowed = 0;
    RigidBody* B = &ptObj->tBody;
    for (int32 k = 0; k < n; k++) {
        const TraceResult* r = &atResult[k];
        if (!r->isHit) continue;
        double d = PHYSICSOBJ_PROBE_HEIGHT - (atStart[k].vZ - r->tHitPoint.vZ);
        if (d > vDepth) vDepth = d;
        Vector3 nrm = r->tNormal;
        if (Vector3_IsZero(&nrm)) continue;
        Vector3_Normalize(&nrm);
        float vInto = Vector3_Dot(&B->vVelocity, &nrm);
        if (vInto < 0.0f) {
            Vector3_Scale(&nrm, vInto);
            Vector3_Sub(&B->vVelocity, &B->vVelocity, &nrm);
            isSlowed = 1;
        }
    }
    // The speed and direction follow the velocity the ground left (the rest test reads them).
    if (isSlowed) RigidBody_UpdateSpinAxis(B);
    ptPosition->vZ += vDepth;
}

// The one search of the world tree for the step's contact traces and ground probes: a box round
// the body wide enough for every point's trace (behind and ahead of it), the move, the settling
// and the probes with the reach the tree's own probe search looks up and down. A batch that still
// reaches outside it searches the tree itself.
void PhysicsObj_CollectNear(PhysicsObj* ptObj, World* ptWorld, const Vector3d* ptAlsoMin, const Vector3d* ptAlsoMax,
                            WorldCandidates* ptNear) {
    float vRadius = 0.0f;
    int isAny = 0;
    for (const PhysicsContact& c : ptObj->atContact)
        if (c.isUsed && c.isEnabled) vRadius = std::fmax(vRadius, Vector3_Length(&c.vModelPoint)), isAny = 1;
    if (!isAny && !ptAlsoMin) {  // nothing to trace or probe
        ptNear->ptWorld = ptWorld;
        ptNear->nCount = -1;
        return;
    }
    const Vector3d* ptPosition = PhysicsObj_Position(ptObj);
    const RigidBody* B = &ptObj->tBody;
    double vPoint = (double)Vector3_Length(&B->vVelocity) + (double)Vector3_Length(&B->vAngularVelocity) * vRadius;
    double vReach = vRadius + 3.0 * vPoint + 2.0 * PHYSICSOBJ_MIN_MOVE_SPEED + 4.0;
    Vector3d tMin{ptPosition->vX - vReach, ptPosition->vY - vReach, ptPosition->vZ - vReach - 16387.0};
    Vector3d tMax{ptPosition->vX + vReach, ptPosition->vY + vReach,
                  ptPosition->vZ + vReach + PHYSICSOBJ_PROBE_HEIGHT + 16387.0};
    if (ptAlsoMin) {
        tMin = Vector3d{std::fmin(tMin.vX, ptAlsoMin->vX), std::fmin(tMin.vY, ptAlsoMin->vY),
                        std::fmin(tMin.vZ, ptAlsoMin->vZ)};
        tMax = Vector3d{std::fmax(tMax.vX, ptAlsoMax->vX), std::fmax(tMax.vY, ptAlsoMax->vY),
                        std::fmax(tMax.vZ, ptAlsoMax->vZ)};
    }
    World_CollectCandidates(ptWorld, &tMin, &tMax, ptObj->nTraceMask, ptNear);
}

// Keeps the body's vertical (row 2) and rebuilds the other two rows around it.
static void PhysicsObj_KeepUpright(Matrix3* R, const Matrix3* ptBefore) {
    float* m = R->avM;
    Vector3 z{ptBefore->avM[6], ptBefore->avM[7], ptBefore->avM[8]}, y{m[3], m[4], m[5]}, x;
    Vector3_Cross(&x, &y, &z);
    Vector3_Normalize(&x);
    Vector3_Cross(&y, &z, &x);
    Vector3_Normalize(&y);
    const Vector3 aRows[3] = {x, y, z};
    for (int32 r = 0; r < 3; r++) {
        m[3 * r + 0] = aRows[r].vX;
        m[3 * r + 1] = aRows[r].vY;
        m[3 * r + 2] = aRows[r].vZ;
    }
}

void PhysicsObj_Step(PhysicsObj* ptObj, float vGravity, float vLinearDamping, float vAngularDamping, World* ptWorld,
                     uint16 eFilterEvent, void* pxFilterContext) {
    WorldCandidates tNear;
    tNear.ptWorld = ptWorld;
    tNear.nCount = -2;  // collected by the step itself once the body is integrated
    PhysicsObj_StepAmong(ptObj, vGravity, vLinearDamping, vAngularDamping, &tNear, eFilterEvent, pxFilterContext);
}

void PhysicsObj_StepAmong(PhysicsObj* ptObj, float vGravity, float vLinearDamping, float vAngularDamping,
                          WorldCandidates* ptNear, uint16 eFilterEvent, void* pxFilterContext) {
    World* ptWorld = ptNear->ptWorld;
    ModelObj* M = PhysicsObj_Model(ptObj);
    RigidBody* B = &ptObj->tBody;
    Matrix3 tBefore = M->tOrientation;
    Vector3d tPosition = *PhysicsObj_Position(ptObj);
    // The world's pull in body axes; an object whose type was never set falls with its body's mass
    // rather than reading a type that is not there.
    float vMass = ptObj->ptPhysicsType ? PhysicsObjType_GetMass(ptObj->ptPhysicsType) : B->vMass;
    RigidBodyForce tGravity;
    tGravity.vForce = PhysicsObj_RotateBack(&M->tOrientation, Vector3{0.0f, 0.0f, -vGravity * vMass});
    Vector3_Zero(&tGravity.vPoint);
    RigidBody_AddForce(B, &tGravity);
    RigidBody_Integrate(&M->tOrientation, B);
    Vector3_Scale(&B->vAngularMomentum, vAngularDamping);
    Vector3_Scale(&B->vVelocity, vLinearDamping);
    RigidBody_UpdateSpinAxis(B);
    Vector3d tSettle{0.0, 0.0, 0.0};
    if (ptNear->nCount == -2) PhysicsObj_CollectNear(ptObj, ptWorld, nullptr, nullptr, ptNear);
    if (ptObj->isContactsEnabled)
        PhysicsObj_TraceContacts(ptObj, &tPosition, vGravity, vAngularDamping, ptNear, eFilterEvent, pxFilterContext,
                                 &tSettle);
    if (ptObj->isUpright) {
        B->vVelocity.vZ = 0.0f;
        RigidBody_UpdateSpinAxis(B);
    }
    if (B->vSpeed > PHYSICSOBJ_MIN_MOVE_SPEED) {
        tPosition.vX += B->vVelocity.vX;
        tPosition.vY += B->vVelocity.vY;
        tPosition.vZ += B->vVelocity.vZ;
    } else if (!ptObj->isUpright) {
        // Too slow to move by its velocity, a body held by several points would hover where its
        // contacts first caught it, rocking on whichever edge its traces reach: it settles on to
        // the nearest of them instead (ground following lifts any point that sinks in).
        tPosition.vX += tSettle.vX;
        tPosition.vY += tSettle.vY;
        tPosition.vZ += tSettle.vZ;
    }
    if (ptObj->isUpright) PhysicsObj_KeepUpright(&M->tOrientation, &tBefore);
    PhysicsObj_FollowGround(ptObj, &tPosition, ptNear, eFilterEvent, pxFilterContext);
    World_MoveObject(ptWorld, &M->tDynCubeObj, &tPosition, RigidDynCubeObj_GetRadius(&ptObj->tRigid));
    Math_Vec3dSub(&ptObj->vMotionDelta, PhysicsObj_Position(ptObj), &ptObj->tLastPosition);
    Math_MatrixMultiplyTransposed(&ptObj->tMotionRotation, &M->tOrientation, &ptObj->tLastOrientation);
    PhysicsObj_RememberPose(ptObj);
    RigidDynCubeObj_VisitAttachments(&ptObj->tRigid);
}

int PhysicsObj_IsAtRest(PhysicsObj* ptObj) {
    int isDisturbed = ptObj->isDisturbed;
    ptObj->isDisturbed = 0;
    const RigidBody* B = &ptObj->tBody;
    if (!ptObj->ptPhysicsType || isDisturbed || ptObj->nContactsLastStep < 1 || B->nForces > 0) return 0;
    const Vector3& w = B->vAngularVelocity;
    return B->vSpeed < PhysicsObjType_GetRestSpeed(ptObj->ptPhysicsType) &&
           Vector3_Dot(&w, &w) < PhysicsObjType_GetRestSpinSquared(ptObj->ptPhysicsType);
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/

static void PhysicsObj_CreateHandler(QTask* ptQTask, void* pxContext) {
    (void)ptQTask;
    (void)pxContext;
    Error_FatalExit("PhysicsObj create handler must be overloaded");
}
static void PhysicsObj_DeleteHandler(QTask* ptQTask) {
    (void)ptQTask;
    Error_FatalExit("PhysicsObj delete handler must be overloaded");
}
static void PhysicsObj_RunHandler(QTask* ptQTask) {
    (void)ptQTask;
    Error_FatalExit("PhysicsObj run handler must be overloaded");
}

static void PhysicsObj_CollisionEvalHandler(QTask* ptQTask, void* pxContext) {
    PhysicsObjFilterContext* ptRecord = static_cast<PhysicsObjFilterContext*>(pxContext);
    ptRecord->bResult = ptRecord->ptExcluded != ptQTask;
}

// Sent with a null task by the type table when the types go: the block is the type's to free.
static void PhysicsObj_TypeDeleteHandler(QTask* ptQTask, void* pxContext) {
    (void)ptQTask;
    PhysicsObjType* ptType = static_cast<PhysicsObjType*>(pxContext);
    Mem_Free(ptType->pxTypeBlock);
    ptType->pxTypeBlock = nullptr;
}

void PhysicsObj_RegisterTaskType(void) {
    static const TaskTypeEvent atEvents[] = {
        {&physicsobj.eMove, "PhysicsObjMove", 1},
        {&physicsobj.eUpdateOrientation, "PhysicsObjUpdateOrientation", 1},
        {&physicsobj.eHit, "PhysicsObjHit", 1},
    };
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, PhysicsObj_CreateHandler},
        {QTASK_EVENT_DELETE, PhysicsObj_DeleteHandler},
        {QTASK_EVENT_RUN, PhysicsObj_RunHandler},
        {QTASK_EVENT_COLLISIONEVAL, PhysicsObj_CollisionEvalHandler},
        {PhysicsObjType_GetDeleteEvent(), PhysicsObj_TypeDeleteHandler},
    };
    const TaskTypeDesc tDesc = {"PhysicsObj", (int32)sizeof(PhysicsObj), RigidDynCubeObj_GetType(), TASKTYPEDESC_NONE,
                                TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_INHERITED, nullptr,
                                TASKTYPEDESC_TABLE(atEvents)};
    physicsobj.eType = TaskTypeDesc_Register(&tDesc);
}

void PhysicsObj_UnregisterTaskType(void) { TaskTypeDesc_Unregister(&physicsobj.eType); }
