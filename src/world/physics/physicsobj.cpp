// Physics objects: set-up, physics types, the step (gravity, integration, contact traces, impulse
// and friction, ground following, the move in the octree) and the rest test. The derived types of
// the weapons and level objects call these from their own handlers; main thread only. Invariant:
// nContactPoints never exceeds PHYSICSOBJ_MAX_CONTACTS and each step adds at most one force.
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

void PhysicsObj_ApplyImpulse(PhysicsObj* ptObj, const Vector3* pvOffset, const Vector3* pvNormal, float vRestitution,
                             float vApproach) {
    RigidBody* B = &ptObj->tBody;
    const Matrix3* R = &PhysicsObj_Model(ptObj)->tOrientation;
    // I^-1 in world axes applied to r x n: R diag(I^-1) R^T (r x n).
    Vector3 rn, t;
    Vector3_Cross(&rn, pvOffset, pvNormal);
    t = PhysicsObj_RotateBack(R, rn);
    t = Vector3{t.vX * B->avInvInertia[0], t.vY * B->avInvInertia[1], t.vZ * B->avInvInertia[2]};
    t = PhysicsObj_Rotate(R, t);
    Vector3 u;
    Vector3_Cross(&u, &t, pvOffset);
    float j = -(1.0f + vRestitution) * vApproach / (B->vInvMass + Vector3_Dot(pvNormal, &u));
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
    Vector3 n = *pvNormal;
    Vector3_Normalize(&n);
    float vInto = Vector3_Dot(&B->vVelocity, &n);
    if (vInto < 0.0f) {
        Vector3_Scale(&n, vInto);
        Vector3_Sub(&B->vVelocity, &B->vVelocity, &n);
    }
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

// Traces every used and enabled contact point along one tick of its motion and resolves the first
// hit that counts (at most one per step).
static void PhysicsObj_TraceContacts(PhysicsObj* ptObj, const Vector3d* ptPosition, float vGravity,
                                     float vAngularDamping, World* ptWorld, uint16 eFilterEvent,
                                     void* pxFilterContext) {
    Vector3d atStart[PHYSICSOBJ_MAX_CONTACTS], atEnd[PHYSICSOBJ_MAX_CONTACTS];
    Vector3 atOffset[PHYSICSOBJ_MAX_CONTACTS], atVelocity[PHYSICSOBJ_MAX_CONTACTS];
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
        atStart[n] = Vector3d{ptPosition->vX + o.vX, ptPosition->vY + o.vY, ptPosition->vZ + o.vZ};
        atEnd[n] = Vector3d{atStart[n].vX + v.vX, atStart[n].vY + v.vY, atStart[n].vZ + v.vZ};
        atOffset[n] = o;
        atVelocity[n] = v;
        anContact[n++] = i;
    }
    ptObj->nContactsLastStep = 0;
    if (n == 0) return;
    memset(atResult, 0, sizeof(atResult[0]) * (size_t)n);
    World_TraceLines(ptWorld, atStart, atEnd, atResult, n, eFilterEvent, pxFilterContext, ptObj->nTraceMask);
    for (int32 k = 0; k < n; k++) {
        const TraceResult* r = &atResult[k];
        if (!r->isHit) continue;
        if (r->ptHitTask) {
            PhysicsObjHitContext tHit{ptObj, r, 0};
            QTask_TriggerOptionalQTaskEvent(r->ptHitTask, physicsobj.eHit, &tHit);
            if (tHit.nAnswer) continue;
        }
        const Vector3& v = atVelocity[k];
        int isCounted = (r->ptBackMaterial && World_IsMaterialFound(r->ptBackMaterial)) ||
                        Vector3_Length(&v) + PHYSICSOBJ_MIN_MOVE_SPEED > (float)r->vDistance;
        if (!isCounted) continue;
        Vector3 nrm = r->tNormal;
        if (Vector3_IsZero(&nrm)) continue;
        Vector3_Normalize(&nrm);
        float J = Vector3_Dot(&v, &nrm);
        if (J > 1.0f) continue;
        PhysicsContact* c = &ptObj->atContact[anContact[k]];
        c->vHitDistance = (float)r->vDistance;
        c->vHitNormal = nrm;
        c->isHit = 1;
        ptObj->nContactsLastStep++;
        PhysicsObj_ApplyImpulse(ptObj, &atOffset[k], &nrm, c->vRestitution, J);
        PhysicsObj_ApplyFriction(ptObj, &nrm, vGravity, c->vFriction, vAngularDamping);
        return;
    }
}

// Raises the position by the deepest amount the ground lies above a contact point.
static void PhysicsObj_FollowGround(PhysicsObj* ptObj, Vector3d* ptPosition, World* ptWorld, uint16 eFilterEvent,
                                    void* pxFilterContext) {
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
    World_ProbeNextZ2(ptWorld, atStart, avLength, atResult, n, eFilterEvent, pxFilterContext, ptObj->nTraceMask);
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
    if (ptObj->isContactsEnabled)
        PhysicsObj_TraceContacts(ptObj, &tPosition, vGravity, vAngularDamping, ptWorld, eFilterEvent, pxFilterContext);
    if (ptObj->isUpright) {
        B->vVelocity.vZ = 0.0f;
        RigidBody_UpdateSpinAxis(B);
    }
    if (B->vSpeed > PHYSICSOBJ_MIN_MOVE_SPEED) {
        tPosition.vX += B->vVelocity.vX;
        tPosition.vY += B->vVelocity.vY;
        tPosition.vZ += B->vVelocity.vZ;
    }
    if (ptObj->isUpright) PhysicsObj_KeepUpright(&M->tOrientation, &tBefore);
    PhysicsObj_FollowGround(ptObj, &tPosition, ptWorld, eFilterEvent, pxFilterContext);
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
