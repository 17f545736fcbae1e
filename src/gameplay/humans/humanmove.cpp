// Human movement: the turn, the movement step and the platform bookkeeping of every human body,
// called by the body states of the child types once a tick. A step starts from the position the
// platform carried the human to, integrates the own speed, the asked translation, the slope slide
// and the hit impulse, and hands the target to the collision passes (humancollide.cpp). Nothing
// here allocates: traces use batches on the stack, and the ground reference changes only when the
// ground task does.
#include "gameplay/humans/humanmove.h"

#include <cmath>
#include <cstring>

#include "base/qreference.h"
#include "game/gameservices.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/humancollide.h"
#include "gameplay/objects/machinery/movers.h"
#include "task/qtasklist.h"
#include "world/modelobj.h"
#include "world/rigidmodelobj.h"
#include "world/world.h"
#include "world/worldquery.h"

#define HUMANMOVE_PI 3.14159265358979f
#define HUMANMOVE_PRONE_STEP 0.17453294f  // 10 degrees
#define HUMANMOVE_PRONE_MAX_SEGMENTS 72   // a full circle
#define HUMANMOVE_PRONE_PUSH 81.92f
#define HUMANMOVE_SLIDE_SPEED 2275.0f
#define HUMANMOVE_SLIDE_UP 0.64279f       // cos 50 degrees
#define HUMANMOVE_AIR_GRAVITY 84.74169f
#define HUMANMOVE_DROP_STEP_HEIGHT 4096000.0f

static struct {
    QTaskKeptEvent tPushObject;  // "PushObject" once some type has made it
} humanmove;

/*
==============================================================================
FRAMES
==============================================================================
*/

// Row-major: column c of m is (m[c], m[3 + c], m[6 + c]).
static inline Vector3 HumanMove_Mul(const Matrix3* m, float x, float y, float z) {
    const float* a = m->avM;
    return Vector3{a[0] * x + a[1] * y + a[2] * z, a[3] * x + a[4] * y + a[5] * z, a[6] * x + a[7] * y + a[8] * z};
}

static inline Vector3d HumanMove_MulTransposed(const Matrix3* m, double x, double y, double z) {
    const float* a = m->avM;
    return Vector3d{a[0] * x + a[3] * y + a[6] * z, a[1] * x + a[4] * y + a[7] * z, a[2] * x + a[5] * y + a[8] * z};
}

static inline QObj* HumanMove_Obj(Human* h) { return &h->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj; }

// The world frame of an object: a model object's position and orientation, another object's
// position with no turn.
static void HumanMove_ObjectFrame(QTask* ptTask, Vector3d* ptPosition, Matrix3* ptOrientation) {
    uint16 eType = QTask_GetType(ptTask);
    if (QTask_IsQTaskTypeDerived(eType, ModelObj_GetType())) {
        ModelObj* m = reinterpret_cast<ModelObj*>(ptTask);
        *ptPosition = m->tDynCubeObj.tQObj.tPosition;
        *ptOrientation = m->tOrientation;
        return;
    }
    Matrix3_Identity(ptOrientation);
    if (QTask_IsQTaskTypeDerived(eType, QObj_GetType())) *ptPosition = reinterpret_cast<QObj*>(ptTask)->tPosition;
    else *ptPosition = Vector3d{0, 0, 0};
}

// The octree radius of a human: its model's half extent and margin.
static float HumanMove_Radius(Human* h) { return BoneDynCubeObj_GetBoundingRadius(&h->tBoneDynCubeObj); }

static void HumanMove_Place(Human* h, const Vector3d* ptPosition) {
    ModelObj* m = &h->tBoneDynCubeObj.tModelObj;
    if (m->ptWorld) World_MoveObject(m->ptWorld, &m->tDynCubeObj, ptPosition, HumanMove_Radius(h));
    else m->tDynCubeObj.tQObj.tPosition = *ptPosition;
    ModelObj_VisitAttachments(&m->tDynCubeObj.tQObj.tQTask);
}

static float HumanMove_Yaw(const Matrix3* m) {
    float a, b, g;
    Math_MatrixToAngles(m, &a, &b, &g);
    return g;
}

// The turn input is scaled by the view's turn factor, a field of the view type, which is not built
// yet: every human turns at the full rate until then.
#define HUMANMOVE_TURN_FACTOR 1.0f

/*
==============================================================================
PLATFORMS
==============================================================================
*/

int Human_IsPlatformKind(QTask* ptTask) {
    return ptTask && RigidDynCubeObj_GetType() != QTASK_TYPE_UNDEFINED &&
           QTask_IsQTaskTypeDerived(QTask_GetType(ptTask), RigidDynCubeObj_GetType());
}

void Human_SetGroundTask(Human* h, QTask* ptTask) {
    if (ptTask == Human_GetGroundTask(h)) return;
    QReference_DeleteAndClear(&h->ptGroundQTaskRef, &QTask_tQTaskRefMemPool);
    h->isGroundRigidObj = 0;
    if (ptTask) h->ptGroundQTaskRef = QTaskRef_New(ptTask, __FILE__, __LINE__);
    if (Human_IsPlatformKind(ptTask)) {
        h->isGroundRigidObj = 1;
        h->isUpdatePlatformPos = 1;
        h->isPlatformMoving = 1;
    }
}

void Human_ForgetPlatform(Human* h) {
    QReference_DeleteAndClear(&h->ptGroundQTaskRef, &QTask_tQTaskRefMemPool);
    h->isGroundRigidObj = 0;
}

void Human_UpdatePlatform(Human* h, int isStore, int isTurn) {
    if (!h->isUpdatePlatformPos && !isStore && !isTurn) return;
    QTask* ptGround = Human_GetGroundTask(h);
    if (!ptGround) return;
    if (!Human_IsPlatformKind(ptGround)) {
        h->isGroundRigidObj = 0;
        return;
    }
    Vector3d P;
    Matrix3 O;
    HumanMove_ObjectFrame(ptGround, &P, &O);
    if (h->isUpdatePlatformPos || isStore) {
        const Vector3d* p = &HumanMove_Obj(h)->tPosition;
        h->tGroundOriginalPos = h->tGroundPrevPos = P;
        h->tGroundRelativePos = Vector3d{p->vX - P.vX, p->vY - P.vY, p->vZ - P.vZ};
        h->tGroundSpeed = Vector3{0, 0, 0};
        Matrix3_Transpose(&h->tGroundInverseOriginalOrientation, &O);
    }
    if (h->isUpdatePlatformPos || isTurn) {
        Matrix3 T;
        Matrix3_Transpose(&T, &O);
        Matrix3_Mul(&h->tGroundRelativeOrientation, &T, Human_GetOrientation(h));
    }
    h->isUpdatePlatformPos = 0;
    h->isGroundRigidObj = 1;
}

void Human_FollowPlatform(Vector3d* ptPosition, Human* h, int isMove, int isTurn) {
    if (h->isSkipPlatformOnce) {
        h->isSkipPlatformOnce = 0;
        return;
    }
    if (!h->isGroundRigidObj) return;
    QTask* ptGround = Human_GetGroundTask(h);
    if (!Human_IsPlatformKind(ptGround)) {
        // The platform is gone (or was never one): following ends here.
        if (!ptGround) h->isGroundRigidObj = 0;
        return;
    }
    Vector3d P;
    Matrix3 O;
    HumanMove_ObjectFrame(ptGround, &P, &O);
    if (isTurn) {
        Matrix3 R;
        Matrix3_Mul(&R, &O, &h->tGroundRelativeOrientation);
        h->vGamma = h->vIdealGamma;
        h->vIdealGamma = HumanMove_Yaw(&R);
    }
    if (isMove) {
        Matrix3 R;
        Matrix3_Mul(&R, &O, &h->tGroundInverseOriginalOrientation);
        const Vector3d* r = &h->tGroundRelativePos;
        const float* a = R.avM;
        *ptPosition = Vector3d{P.vX + a[0] * r->vX + a[1] * r->vY + a[2] * r->vZ,
                               P.vY + a[3] * r->vX + a[4] * r->vY + a[5] * r->vZ,
                               P.vZ + a[6] * r->vX + a[7] * r->vY + a[8] * r->vZ};
        h->tGroundSpeed = Vector3{(float)(P.vX - h->tGroundPrevPos.vX), (float)(P.vY - h->tGroundPrevPos.vY),
                                  (float)(P.vZ - h->tGroundPrevPos.vZ)};
        h->tGroundPrevPos = h->tGroundOriginalPos = P;
        h->isPlatformMoving = !vector3_ops::IsZero(&h->tGroundSpeed);
    }
}

/*
==============================================================================
TURNING
==============================================================================
*/

// The lying body swept through the turn: segment pairs from the body axis to its head and feet
// ends at every 10 degrees and at the end. True when a steep surface is met; *pnSides gets the side
// bits of the hits (1 ahead / 2 behind, 4 right / 8 left), *ptNormal their averaged normal.
static int HumanMove_SweepProneTurn(Human* h, float vChange, int32* pnSides, Vector3* ptNormal) {
    const Matrix3* O = Human_GetOrientation(h);
    const Vector3d* p = &HumanMove_Obj(h)->tPosition;
    float s = vChange < 0.0f ? -1.0f : 1.0f;
    const float aA[3] = {-s * 204.8f, 2048.0f, 819.2f}, aB[3] = {s * 204.8f, -819.2f, 819.2f};
    Vector3 up = HumanMove_Mul(O, 0.0f, 0.0f, 819.2f);
    Vector3d tAxis = {p->vX + up.vX, p->vY + up.vY, p->vZ + up.vZ};
    Vector3d atStart[HUMANMOVE_PRONE_MAX_SEGMENTS], atEnd[HUMANMOVE_PRONE_MAX_SEGMENTS];
    TraceResult atResult[HUMANMOVE_PRONE_MAX_SEGMENTS];
    int32 n = 0;
    float vMagnitude = std::fabs(vChange), vAngle = 0.0f;
    for (;;) {
        if (n >= HUMANMOVE_PRONE_MAX_SEGMENTS - 1) break;
        float c = std::cos(s * vAngle), si = std::sin(s * vAngle);
        for (const float* q : {aA, aB}) {
            Vector3 w = HumanMove_Mul(O, c * q[0] - si * q[1], si * q[0] + c * q[1], q[2]);
            atStart[n] = tAxis;
            atEnd[n] = Vector3d{p->vX + w.vX, p->vY + w.vY, p->vZ + w.vZ};
            n++;
        }
        if (vAngle >= vMagnitude) break;
        vAngle = vAngle + HUMANMOVE_PRONE_STEP < vMagnitude ? vAngle + HUMANMOVE_PRONE_STEP : vMagnitude;
    }
    World* ptWorld = h->tBoneDynCubeObj.tModelObj.ptWorld;
    if (!ptWorld) return 0;
    WorldFilterRecord tFilter{1, &HumanMove_Obj(h)->tQTask};
    World_TraceLines(ptWorld, atStart, atEnd, atResult, n, ObjectEvents_GetEvent(OBJECTEVENT_OBJECT_COLLISION_EVALUATE),
                     &tFilter, 0xFFFFFFFFu);
    Vector3 fx = HumanMove_Mul(O, 1, 0, 0), fy = HumanMove_Mul(O, 0, 1, 0);
    Vector3 tSum = {0, 0, 0};
    int32 nHits = 0, nSides = 0;
    for (int32 i = 0; i < n; i++) {
        const TraceResult* r = &atResult[i];
        if (!r->isHit) continue;
        Vector3 nrm = r->tNormal;
        float vLength = Vector3_Length(&nrm);
        if (vLength <= 0.0f) continue;
        Vector3_Scale(&nrm, 1.0f / vLength);
        if (std::fabs(nrm.vZ) >= 0.5f) continue;
        Vector3 d = {(float)(r->tHitPoint.vX - p->vX), (float)(r->tHitPoint.vY - p->vY),
                     (float)(r->tHitPoint.vZ - p->vZ)};
        nSides |= Vector3_Dot(&d, &fy) > 0.0f ? 1 : 2;
        nSides |= Vector3_Dot(&d, &fx) > 0.0f ? 4 : 8;
        Vector3_Add(&tSum, &tSum, &nrm);
        nHits++;
    }
    if (!nHits) return 0;
    Vector3_Scale(&tSum, 1.0f / (float)nHits);
    *pnSides = nSides;
    *ptNormal = tSum;
    return 1;
}

void Human_UpdateOrientation(Human* h) {
    Matrix3* O = Human_GetOrientation(h);
    if (h->ptAttachObject) {
        Vector3d P;
        Matrix3 A;
        HumanMove_ObjectFrame(h->ptAttachObject, &P, &A);
        Matrix3_Mul(O, &A, &h->tAttachOrientation);
        Math_MatrixToAngles(O, &h->vAlpha, &h->vBeta, &h->vGamma);
        h->vIdealAlpha = h->vAlpha;
        h->vIdealBeta = h->vBeta;
        h->vIdealGamma = h->vGamma;
        return;
    }
    float vInput = h->isLockOrientation ? 0.0f : h->avChannel[0];
    if (vInput != 0.0f) {
        Vector3d tUnused = HumanMove_Obj(h)->tPosition;
        Human_FollowPlatform(&tUnused, h, 0, 1);
    }
    h->vAlpha = h->vIdealAlpha = h->vBeta = h->vIdealBeta = 0.0f;
    float vChange = -(vInput * HUMANMOVE_PI) * HUMANMOVE_TURN_FACTOR;
    if (vChange != 0.0f && h->ePose == HUMAN_POSE_PRONE) {
        int32 nSides = 0;
        Vector3 tNormal;
        if (HumanMove_SweepProneTurn(h, vChange, &nSides, &tNormal)) {
            int isBothSides = (nSides & 3) == 3 || (nSides & 12) == 12;
            if (!isBothSides) {
                float k = std::fabs(vChange) * HUMANMOVE_PRONE_PUSH;
                h->tDeltaTranslation.vX += tNormal.vX * k;
                h->tDeltaTranslation.vY += tNormal.vY * k;
                h->tDeltaTranslation.vZ += tNormal.vZ * k;
            }
            vChange = 0.0f;
        }
    }
    // The change is added to the target yaw: on a platform the move keeps it at the platform's turn
    // (Human_FollowPlatform), elsewhere it equals vGamma.
    h->vGamma = h->vIdealGamma + vChange;
    h->vIdealGamma = h->vGamma;
    h->vTurnDelta = vChange;
    Math_MatrixRotation(O, h->vAlpha, h->vBeta, h->vGamma);
    if (h->isDead || h->ePose == HUMAN_POSE_PRONE) {
        const Vector3* n = &h->tGroundNormalSmooth;
        Vector3 cx = HumanMove_Mul(O, 1, 0, 0), cy = HumanMove_Mul(O, 0, 1, 0), cz = HumanMove_Mul(O, 0, 0, 1);
        float x = Vector3_Dot(n, &cx), y = Vector3_Dot(n, &cy), z = Vector3_Dot(n, &cz);
        if (z != 0.0f) {
            Matrix3 R, T;
            Math_MatrixRotation(&R, -std::atan(y / z), std::atan(x / z), 0.0f);
            Matrix3_Mul(&T, O, &R);
            *O = T;
        }
    }
    if (vInput != 0.0f) Human_UpdatePlatform(h, 0, 1);
}

void Human_SetYaw(Human* h, float vAngle) {
    h->vGamma = h->vIdealGamma = vAngle;
    Math_MatrixRotationZ(Human_GetOrientation(h), vAngle);
    Human_UpdatePlatform(h, 0, 1);
}

/*
==============================================================================
THE MOVEMENT STEP
==============================================================================
*/

// The push a conveyor under the human answers, added to the movement.
static void HumanMove_AddGroundPush(Human* h, QTask* ptGround, Vector3* ptMovement) {
    const int32 nPush = QTask_FindKeptEvent(&humanmove.tPushObject, "PushObject", 1);
    if (nPush < 0) return;
    uint16 e = (uint16)nPush;
    if (!QTask_GetQTaskEventHandler(QTask_GetType(ptGround), e)) return;
    // The human keeps no ground trace: the belt under it pushes.
    ConveyorBeltPush tPush = {{0, 0, 0}, nullptr};
    QTask_TriggerQTaskEvent(ptGround, e, &tPush);
    const float* avPush = tPush.avPush;
    ptMovement->vX += avPush[0];
    ptMovement->vY += avPush[1];
    ptMovement->vZ += avPush[2];
    h->isProtectedFromFallDamage = avPush[0] != 0.0f || avPush[1] != 0.0f || avPush[2] != 0.0f;
}

void Human_Move(Human* h) {
    QObj* o = HumanMove_Obj(h);
    const Vector3d tBefore = o->tPosition;
    Vector3d tStart = tBefore;
    Vector3 tMovement = h->tSpeed;
    int32 bSignal = h->State.bStateSignal;
    int isStore = 0, isTurn = 0;

    // The platform carries the start; its movement of this tick is in tGroundSpeed.
    int isCarried = h->isGroundRigidObj && !h->isSkipPlatformOnce && Human_IsPlatformKind(Human_GetGroundTask(h));
    Human_FollowPlatform(&tStart, h, 1, 1);
    if (isCarried && h->vIdealGamma != h->vGamma) {
        // The body turns with the platform in this step, so that the frame stored below (and the
        // next tick's turn) starts from where the platform has turned it.
        Matrix3 R, T;
        Math_MatrixRotationZ(&R, h->vIdealGamma - h->vGamma);
        Matrix3_Mul(&T, &R, Human_GetOrientation(h));
        *Human_GetOrientation(h) = T;
        h->vGamma = h->vIdealGamma;
    }
    if (QTask* ptGround = Human_GetGroundTask(h)) HumanMove_AddGroundPush(h, ptGround, &tMovement);

    if (h->tCollision.isGroundContact && (bSignal & HUMAN_SIGNAL_ON_GROUND)) {
        const Vector3* n = &h->tCollision.tGroundNormal;
        float up = n->vZ;
        Vector3_Scale(&h->tDeltaTranslation, std::sin(up * HUMANMOVE_PI / 2.0f));
        if (up < HUMANMOVE_SLIDE_UP) {
            float z = (up * up - 1.0f) * HUMANMOVE_SLIDE_SPEED;
            z = z < -409.6f ? -409.6f : (z > 0.0f ? 0.0f : z);
            h->tSlidingSpeedTarget = Vector3{n->vX * up * HUMANMOVE_SLIDE_SPEED, n->vY * up * HUMANMOVE_SLIDE_SPEED, z};
        } else {
            h->tSlidingSpeedTarget = Vector3{0, 0, 0};
        }
    }
    h->tSlidingSpeed.vX += (h->tSlidingSpeedTarget.vX - h->tSlidingSpeed.vX) * 0.1f;
    h->tSlidingSpeed.vY += (h->tSlidingSpeedTarget.vY - h->tSlidingSpeed.vY) * 0.1f;
    h->tSlidingSpeed.vZ += (h->tSlidingSpeedTarget.vZ - h->tSlidingSpeed.vZ) * 0.1f;

    if (!h->isDisableDeltaTranslation) {
        Vector3_Add(&tMovement, &tMovement, &h->tDeltaTranslation);
        h->tDeltaTranslation = Vector3{0, 0, 0};
    }
    if (!vector3_ops::IsZero(&tMovement)) isStore = isTurn = 1;

    Vector3_Scale(&h->tImpactSpeed, 0.9f);
    Vector3_Add(&h->tMoveTotal, &tMovement, &h->tSlidingSpeed);
    Vector3_Add(&h->tMoveTotal, &h->tMoveTotal, &h->tImpactSpeed);
    // The platform's movement belongs to the step's movement (a jump or fall keeps it), but the
    // platform has already carried the start: the target does not take it a second time, or a
    // human walking on a moving platform would drift along it at the platform's speed.
    Vector3 tOwn = h->tMoveTotal;
    if (h->isGroundRigidObj) {
        Vector3_Add(&h->tMoveTotal, &h->tMoveTotal, &h->tGroundSpeed);
        if (!isCarried) tOwn = h->tMoveTotal;
    }

    Vector3d tTarget = {tStart.vX + tOwn.vX, tStart.vY + tOwn.vY, tStart.vZ + tOwn.vZ};
    bSignal &= ~HUMAN_SIGNAL_ROOF;
    Vector3 tCorrection = tOwn;
    if (!h->isDisableCollision) {
        if (h->isObjectCollision) Human_CollideObjects(h, &tStart, &tTarget, &tCorrection, &bSignal);
        if (h->isGroundCollision) {
            Human_CollideGround(h, &tStart, &tTarget, &h->tCollision, &bSignal, h->vStepHeight);
            tCorrection = Vector3{(float)(tTarget.vX - tStart.vX), (float)(tTarget.vY - tStart.vY),
                                  (float)(tTarget.vZ - tStart.vZ)};
        }
        if (h->isHumanCollision) Human_CollideHumans(h, &tTarget, &tStart, &tCorrection);
    }

    if (h->isDead) {
        Human_SetGroundTask(h, h->tCollision.tTrace.isHit ? h->tCollision.tTrace.ptHitTask : nullptr);
        if (!h->isBodyAtRest) {
            Human_UpdateGroundNormal(h);
            h->tDeadOrientation = *Human_GetOrientation(h);
            Human_UpdateDeadBody(h, &tStart, &tTarget);
            isStore = isTurn = 1;
        }
    } else {
        h->tDeadBodyPush = Vector3{0, 0, 0};
    }

    h->State.bStateSignal = bSignal;
    HumanMove_Place(h, &tTarget);

    // The displacement of the step in the world: the last pass's correction and the platform's carry.
    Vector3 tDisplacement = {tCorrection.vX + (float)(tStart.vX - tBefore.vX),
                             tCorrection.vY + (float)(tStart.vY - tBefore.vY),
                             tCorrection.vZ + (float)(tStart.vZ - tBefore.vZ)};
    Vector3_Sub(&h->tTotalSpeedChange, &tDisplacement, &h->tTotalSpeed);
    h->tTotalSpeed = tDisplacement;
    Human_UpdatePlatform(h, isStore, isTurn);
    const Vector3d* p = &o->tPosition;
    h->tLastDisplacement = Vector3{(float)(p->vX - h->tLastPosition.vX), (float)(p->vY - h->tLastPosition.vY),
                                   (float)(p->vZ - h->tLastPosition.vZ)};
    h->tLastPosition = *p;
}

void Human_MoveAttached(Human* h) {
    if (!h->ptAttachObject) return;
    Vector3d P;
    Matrix3 O;
    HumanMove_ObjectFrame(h->ptAttachObject, &P, &O);
    Vector3 d = h->tSpeed;
    if (!h->isDisableDeltaTranslation) Vector3_Add(&d, &d, &h->tDeltaTranslation);
    Vector3d l = HumanMove_MulTransposed(&O, d.vX, d.vY, d.vZ);
    h->tAttachPos = Vector3d{h->tAttachPos.vX + l.vX, h->tAttachPos.vY + l.vY, h->tAttachPos.vZ + l.vZ};
    const Vector3d* a = &h->tAttachPos;
    const float* m = O.avM;
    Vector3d tWorld = {P.vX + m[0] * a->vX + m[1] * a->vY + m[2] * a->vZ, P.vY + m[3] * a->vX + m[4] * a->vY + m[5] * a->vZ,
                       P.vZ + m[6] * a->vX + m[7] * a->vY + m[8] * a->vZ};
    HumanMove_Place(h, &tWorld);
    h->tDeltaTranslation = Vector3{0, 0, 0};
}

/*
==============================================================================
PLACING AND ATTACHING
==============================================================================
*/

// The view follows the body by its own update once the view type exists.
void Human_SetPosition(Human* h, const Vector3d* ptPosition) {
    Vector3d p = *ptPosition;  // the caller may hand the human's own position
    HumanMove_Place(h, &p);
    h->tShadowPos.vX = p.vX;
    h->tShadowPos.vY = p.vY;
    h->tImpactSpeed = Vector3{0, 0, 0};
    h->isSkipPlatformOnce = 1;
    if (Human_IsPlatformKind(Human_GetGroundTask(h))) {
        Human_UpdatePlatform(h, 1, 1);
        h->tGroundSpeed = Vector3{0, 0, 0};
    }
}

void Human_DropToGround(Human* h) {
    Vector3d tPosition = HumanMove_Obj(h)->tPosition, tTarget = tPosition;
    int32 bSignal = h->State.bStateSignal;
    Human_CollideGround(h, &tPosition, &tTarget, &h->tCollision, &bSignal, HUMANMOVE_DROP_STEP_HEIGHT);
    h->State.bStateSignal = bSignal;
    Human_SetPosition(h, &tTarget);
}

void Human_LeaveGround(Human* h) {
    h->State.bStateSignal &= ~HUMAN_SIGNAL_ON_GROUND;
    Human_ForgetPlatform(h);
    h->tCollision.isGroundContact = 0;
}

void Human_Attach(Human* h, QTask* ptObject, const Vector3d* ptPosition, const Matrix3* ptOrientation) {
    Vector3d P;
    Matrix3 O, T;
    HumanMove_ObjectFrame(ptObject, &P, &O);
    h->ptAttachObject = ptObject;
    h->tAttachPos = HumanMove_MulTransposed(&O, ptPosition->vX - P.vX, ptPosition->vY - P.vY, ptPosition->vZ - P.vZ);
    Matrix3_Transpose(&T, &O);
    Matrix3_Mul(&h->tAttachOrientation, &T, ptOrientation);
    h->isShadow = 1;
    h->isFlatShadowOn = 0;
}

void Human_Detach(Human* h) {
    h->ptAttachObject = nullptr;
    h->isShadow = 0;
    h->isFlatShadowOn = 1;
}

/*
==============================================================================
SMALL MOVES
==============================================================================
*/

void Human_SetWalkVelocity(Human* h, float vSpeed, float vAngle) {
    h->tDeltaTranslation = HumanMove_Mul(Human_GetOrientation(h), vSpeed * std::cos(vAngle), vSpeed * std::sin(vAngle), 0.0f);
}

void Human_MoveLocal(Human* h, const Vector3* ptLocal, float vScale, int isPlace) {
    Vector3 w = HumanMove_Mul(Human_GetOrientation(h), ptLocal->vX * vScale, ptLocal->vY * vScale, ptLocal->vZ * vScale);
    if (!isPlace) {
        h->tDeltaTranslation = w;
        return;
    }
    const Vector3d* p = &HumanMove_Obj(h)->tPosition;
    Vector3d q = {p->vX + w.vX, p->vY + w.vY, p->vZ + w.vZ};
    HumanMove_Place(h, &q);
}

void Human_SetAnimSlopeSpeed(Human* h, float vFactor) {
    AnimController* c = h->tAnimState.ptFullBody;
    if (!c) return;
    float f = h->vGroundAngleFactor;
    f = f < -0.2f ? -0.2f : (f > 1.0f ? 1.0f : f);
    c->nSpeed = Q_TruncToInt((1.0f - f) * (float)ANIMCONTROLLER_DEFAULT_SPEED * vFactor);
}

void Human_DampAirSpeed(Human* h) {
    h->tSpeed.vX *= 0.99f;
    h->tSpeed.vY *= 0.99f;
    h->tSpeed.vZ = (h->tSpeed.vZ - HUMANMOVE_AIR_GRAVITY) * 0.99f;
}

void Human_NotifyProximityObjects(Human* h) {
    QTaskList* ptList = ObjectEvents_GetList(OBJECTLIST_PROXIMITY);
    if (!ptList) return;
    const QObj* o = HumanMove_Obj(h);
    HumanNotifyRecord tRecord = {h, {o->tPosition.vX, o->tPosition.vY, o->tPosition.vZ + 4096.0}, o->vRadius};
    uint16 eNotify = ObjectEvents_GetEvent(OBJECTEVENT_NOTIFY);
    // Backwards, so that a member that leaves the list in its handler (a mine going off) is not
    // skipped: the last member moves into its place, and that one has been told already.
    for (int32 i = ptList->nCount - 1; i >= 0; i--) {
        if (i >= ptList->nCount) continue;
        HumanNotifyRecord t = tRecord;
        QTask_TriggerOptionalQTaskEvent(ptList->aptQTask[i], eNotify, &t);
    }
}
