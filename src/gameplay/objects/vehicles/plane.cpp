// Planes (see plane.h): the task type, the channels, the plane state and its reset, and the flight
// step with the gear's ground contact.
#include "gameplay/objects/vehicles/plane.h"

#include <cmath>
#include <cstring>

#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/error.h"
#include "base/mem.h"
#include "base/qreference.h"
#include "game/gameservices.h"
#include "gameplay/objects/vehicles/carparts.h"
#include "gameplay/objects/vehicles/physicsobjects.h"
#include "gameplay/objects/vehicles/vehiclebody.h"
#include "render/mtp.h"
#include "script/script.h"
#include "sound/soundsys.h"
#include "world/anim/animtask.h"
#include "world/magicobj.h"
#include "world/physics/physicsobjtype.h"
#include "world/world.h"
#include "world/worldquery.h"

// Flies a plane from the channels of an animation. Each channel update stores the commands and
// switches; tick 0 then puts the plane back to its start, and a later tick runs one flight step:
// throttle and smoothed commands, control surfaces, thrust, wheel contacts, then the body step.
// The physics type holds the surfaces at rest, and the plane works on its own copy of them, so a
// reset must have filled that copy before flying. The contact count of one step tells the next
// whether the plane is on the ground. The Run event only serves the engine sound and the children.
#define PLANE_KMH 37.925926f

static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    ParamList* ptList = nullptr;
} plane;

uint16 Plane_GetTaskType(void) { return plane.eType; }
// Gives null for a null task, for a task of another kind and as long as the plane type is not
// registered; unlike the plain cast of P, it can be used on a task of unknown type.
Plane* Plane_From(QTask* p) {
    return p && plane.eType != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(QTask_GetType(p), plane.eType)
               ? reinterpret_cast<Plane*>(p)
               : nullptr;
}

static Plane* P(QTask* p) { return reinterpret_cast<Plane*>(p); }
static QTask* T(Plane* p) { return &p->tVehicle.tPhysics.tRigid.tModelObj.tDynCubeObj.tQObj.tQTask; }
static ModelObj* M(Plane* p) { return &p->tVehicle.tPhysics.tRigid.tModelObj; }
static Vector3d& Pos(Plane* p) { return M(p)->tDynCubeObj.tQObj.tPosition; }

const VehiclePhysicsType* Plane_GetPhysicsType(const Plane* p) {
    const PhysicsObjType* t = p->tVehicle.tPhysics.ptPhysicsType;
    // The block is taken as a vehicle's without a check, so a plane must be given a physics type
    // whose block starts with the vehicle part.
    return t ? static_cast<const VehiclePhysicsType*>(t->pxTypeBlock) : nullptr;
}


// The plane state of a reset: canopy and gear from the parameters, the points copied and the two
// control surfaces made from the wing (into the type as well).
static void Plane_ResetState(Plane* p) {
    p->isCanopyOpen = p->isCanopy;
    p->isGearDown = p->isGear;
    // Legs and hatches begin in the state that matches the gear flag, 1 for down and 0 for up.
    p->nGearLegState = p->nGearHatchState = p->isGear;
    p->isBrake = p->isCatapult = p->isForceZToggle = 0;
    PhysicsObjType* ptType = p->tVehicle.tPhysics.ptPhysicsType;
    VehiclePhysicsType* t = ptType ? static_cast<VehiclePhysicsType*>(ptType->pxTypeBlock) : nullptr;
    // Without a type the flags are set but nPoints and the points keep their values, which is why
    // the create handler zeroes nPoints before it calls this.
    if (!t) return;
    // The wing is surface 2, so at least three surfaces are needed. Surfaces 3 and 4 become copies
    // with half its factor, at x 16384 and -16384 and with y mirrored. The wing itself is not
    // changed, so repeating this for other planes of the same type gives the same result: a wing
    // of 8 makes two surfaces of 4 every time.
    if (t->nSurfaces >= 3) {
        const PhysicsSurface& w = t->atSurface[2];
        PhysicsSurface s = w;
        s.vFactor = w.vFactor / 2.0f;
        s.vPoint = Vector3{16384.0f, -w.vPoint.vY, w.vPoint.vZ};
        t->atSurface[3] = s;
        s.vPoint.vX = -16384.0f;
        t->atSurface[4] = s;
        if (t->nSurfaces < 5) t->nSurfaces = 5;
    }
    // The plane's array must have room for as many points as the type has surfaces. The copies are
    // what the flight step tilts and scales.
    p->nPoints = t->nSurfaces;
    for (int32 i = 0; i < p->nPoints; i++) p->atPoint[i] = t->atSurface[i];
}

static void Plane_StartVelocity(Plane* p) {
    RigidBody* B = &p->tVehicle.tPhysics.tBody;
    const VehiclePhysicsType* t = Plane_GetPhysicsType(p);
    // A speed given in the parameters wins as soon as one component is not zero. Otherwise the
    // plane starts along its forward axis, so orientation and throttle must be set before the
    // call: with avParam[0] at 100 and throttle 0.5 the speed is about 1517. With neither speed
    // nor type the velocity is left alone.
    if (p->avSpeed[0] != 0.0f || p->avSpeed[1] != 0.0f || p->avSpeed[2] != 0.0f) {
        B->vVelocity = Vector3{p->avSpeed[0], p->avSpeed[1], p->avSpeed[2]};
    } else if (t) {
        Vector3 f;
        Matrix3_GetColumnY(&f, &M(p)->tOrientation);
        Vector3_Scale(&f, t->avParam[0] * p->vThrottle * 30.34074f);
        B->vVelocity = f;
    }
    RigidBody_UpdateSpinAxis(B);
}

/*
==============================================================================
THE FLIGHT
==============================================================================
*/

static void Plane_GearContacts(Plane* p, World* ptWorld, float m) {
    PhysicsObj* O = &p->tVehicle.tPhysics;
    RigidBody* B = &O->tBody;
    QTask* c = M(p)->ptMagicObjContainer;
    if (!c || !ptWorld) return;
    QTask* aptGear[PLANE_MAX_GEARS];
    Vector3d atStart[PLANE_MAX_GEARS], atEnd[PLANE_MAX_GEARS];
    int32 n = 0;
    // Gears beyond PLANE_MAX_GEARS are left out, which keeps the fixed arrays within bounds.
    for (QTask* g = QTask_GetFirstChildOfType(c, Gear_GetTaskType()); g && n < PLANE_MAX_GEARS;
         g = QTask_GetNextSiblingOfType(g, Gear_GetTaskType())) {
        const Vector3d a = Game_GetObjectPointPosition(g, 0);
        // Each trace runs from 8192 above the wheel point down to it, so the hit distance is 8192
        // when the ground just touches the wheel and shrinks as the wheel sinks in.
        atStart[n] = Vector3d{a.vX, a.vY, a.vZ + 8192.0};
        atEnd[n] = a;
        aptGear[n++] = g;
    }
    if (n == 0) return;
    TraceResult atHit[PLANE_MAX_GEARS];
    memset(atHit, 0, sizeof(atHit));
    // The plane itself is named as excluded, so that the wheels' traces do not end on its own
    // body.
    PhysicsObjFilterContext tFilter{1, T(p)};
    World_TraceLines(ptWorld, atStart, atEnd, atHit, n, QTASK_EVENT_COLLISIONEVAL, &tFilter, O->nTraceMask);
    int isLift = 0;
    float vDepth = 0.0f;
    for (int32 i = 0; i < n; i++) {
        if (!atHit[i].isHit) continue;
        const float d = (float)atHit[i].vDistance;
        if (d > 8192.0f) continue;
        float vForce;
        // The force has two slopes that meet at 7577.6. Over the first 614.4 of sinking the
        // multiplier climbs from 0 to 1, for instance 0.5 at distance 7884.8; deeper it climbs
        // slowly from 1 to about 2 at distance 0. The stiff first part carries the plane, and the
        // deeper part also asks for a lift.
        if (d < 7577.6f) {
            vForce = ((7577.6f - d) * 0.0001319679f + 1.0f) * m * 17.840355f;
            isLift = 1;
            vDepth = fmaxf(vDepth, 7577.6f - d);
        } else {
            vForce = (8192.0f - d) * 0.0016276042f * m * 17.840355f;
        }
        Vector3 at;
        Game_GetObjectPointLocal(0, &at, aptGear[i]);
        // The wheel point is local to the gear, so the gear's place on the plane is added to get
        // the point where the force acts on the body.
        const Vector3& o = reinterpret_cast<MagicObj*>(aptGear[i])->tRigid.tModelObj.tRelativePos;
        VehicleBody_AddForce(&p->tVehicle, Vector3{0.0f, 0.0f, vForce}, Vector3{at.vX + o.vX, at.vY + o.vY, at.vZ + o.vZ});
        O->nContactsLastStep++;
        // This is applied once for each touching wheel. At throttle 1 three wheels leave 0.8 * 0.8
        // * 0.8 = 0.512 of the horizontal speed, and at throttle 0 a single wheel stops it.
        B->vVelocity.vX *= p->vThrottle * 0.8f;
        B->vVelocity.vY *= p->vThrottle * 0.8f;
        Vector3_Scale(&B->vAngularMomentum, 0.98f);
        Vector3_Scale(&B->vAngularVelocity, 0.98f);
    }
    // The body is raised by the largest excess, which brings the deepest wheel back to the 7577.6
    // mark. It waits until after the loop because the hit distances belong to the old position.
    if (isLift) {
        Vector3d tUp = Pos(p);
        tUp.vZ += vDepth;
        VehicleBody_MoveTo(&p->tVehicle, &tUp);
    }
}

void Plane_FlightStep(Plane* p, World* ptWorld) {
    const VehiclePhysicsType* t = Plane_GetPhysicsType(p);
    if (!t) return;
    const float* r = t->avParam;
    PhysicsObj* O = &p->tVehicle.tPhysics;
    RigidBody* B = &O->tBody;
    const float m = VehicleBody_Mass(&p->tVehicle);
    // This still reads the count of the previous step; it is cleared further down, just before the
    // wheels are traced.
    const int isOnGround = O->nContactsLastStep > 0;
    // The share of the type's reference speed, held within 0 to 1. A type without that speed
    // counts as 1, which also avoids a division by zero.
    float w = r[7] > 0.0f ? B->vSpeed / (r[7] * PLANE_KMH) : 1.0f;
    w = w < 0.0f ? 0.0f : (w > 1.0f ? 1.0f : w);
    for (int32 i = 0; i < O->nContactPoints; i++) O->atContact[i].isEnabled = p->isGearDown;
    // On the ground any wish below full is cut by 0.6: 0.9 gives a target of 0.3 and 0.5 gives
    // -0.1. Only a wish of 1 or more keeps its full value there.
    const float vTarget = isOnGround && p->vWantedThrottle < 1.0f ? p->vWantedThrottle - 0.6f : p->vWantedThrottle;
    p->vThrottle = VehicleBody_StepThrottle(p->vThrottle, vTarget, p->vThrottle < 0.8f ? r[9] : r[8]);
    // Tiny and negative values become exactly zero, which the thrust test below relies on.
    if (p->vThrottle < 0.001f) p->vThrottle = 0.0f;
    // The damping goes from 0.995 at a standstill to 0.99417 at the reference speed.
    const float d = 0.995f - w * 0.00083f;
    // Each smoothed value keeps the share r of its old value and takes the rest from the command.
    // With r[2] at 0.9, a full pitch command from rest gives 0.1 * 0.995 = 0.0995 after one step.
    p->vSmoothPitch = (p->vPitch * (1.0f - r[2]) + r[2] * p->vSmoothPitch) * d;
    p->vSmoothRoll = (p->vRoll * (1.0f - r[4]) + r[4] * p->vSmoothRoll) * d;
    p->vSmoothYaw = (p->vYaw * (1.0f - r[6]) + r[6] * p->vSmoothYaw) * d;
    const float vPi360 = 3.14159265f / 360.0f;
    if (p->nPoints >= 5 && (p->vSmoothPitch != 0.0f || p->vSmoothRoll != 0.0f || p->vSmoothYaw != 0.0f) &&
        (!isOnGround || B->vSpeed >= 10.0f)) {
        const float h = p->vSmoothPitch * r[1] * vPi360, g = p->vSmoothRoll * r[3] * vPi360;
        // Pitch tilts both surfaces the same way and roll tilts them against each other: h = 0.1
        // and g = 0.02 give -0.12 and -0.08.
        const float aAngle[2] = {fminf(-(g + h), r[1]), fminf(g - h, r[1])};
        for (int32 k = 0; k < 2; k++) {
            // The normal is turned about the x axis from the type's rest normal, not from the
            // plane's last one, so the tilts do not add up from step to step.
            const Vector3& n = t->atSurface[3 + k].vNormal;
            const float c = cosf(aAngle[k]), s = sinf(aAngle[k]);
            p->atPoint[3 + k].vNormal = Vector3{n.vX, c * n.vY - s * n.vZ, s * n.vY + c * n.vZ};
        }
    }
    if (p->nPoints >= 5) {
        const float vWing = t->atSurface[2].vFactor;
        // The factors are worked out from the type each step, so releasing the brake restores them
        // at once. Braking triples surface 1 and takes a quarter off the wing; the control
        // surfaces stay at half the wing's factor, 0.375 being half of 0.75.
        p->atPoint[1].vFactor = t->atSurface[1].vFactor * (p->isBrake ? 3.0f : 1.0f);
        p->atPoint[2].vFactor = vWing * (p->isBrake ? 0.75f : 1.0f);
        p->atPoint[3].vFactor = p->atPoint[4].vFactor = vWing * (p->isBrake ? 0.375f : 0.5f);
    }
    if (p->isCatapult) VehicleBody_AddForce(&p->tVehicle, Vector3{0.0f, m * 6489.429f, 0.0f}, Vector3{0.0f, 0.0f, 0.0f});
    if (p->vThrottle != 0.0f) {
        // The thrust scales with mass, so at throttle 1 it is as large as the plane's weight. In
        // the air the smoothed yaw turns its direction, and since it acts 40960 ahead of the
        // centre the sideways part swings the nose; on the ground it points straight ahead.
        const float F = m * p->vThrottle * PHYSICSOBJ_GRAVITY;
        const float a = r[5] * p->vSmoothYaw * vPi360;
        const Vector3 f = isOnGround ? Vector3{0.0f, F, 0.0f} : Vector3{-sinf(a) * F, cosf(a) * F, 0.0f};
        VehicleBody_AddForce(&p->tVehicle, f, Vector3{0.0f, 40960.0f, 0.0f});
    }
    O->nContactsLastStep = 0;
    Plane_GearContacts(p, ptWorld, m);
    // The wheels' count is kept aside and added again after the body step, so that the next step
    // sees contacts of both wheels and body.
    const int32 nGearContacts = O->nContactsLastStep;
    if (!PhysicsObj_IsAtRest(O)) {
        // The surfaces work against the reversed velocity, the air flowing past the plane. With
        // wheels on the ground they join in only above a speed of 1137.7778.
        if (p->nPoints > 0 && (nGearContacts == 0 || B->vSpeed > 1137.7778f)) {
            Vector3 v = B->vVelocity;
            Vector3_Scale(&v, -1.0f);
            Physics_ResolveContact(&v, &M(p)->tOrientation, B, p->atPoint, p->nPoints, 0.000327f);
        }
        PhysicsObjFilterContext tFilter{1, T(p)};
        if (ptWorld) PhysicsObj_Step(O, PHYSICSOBJ_GRAVITY, 1.0f, 0.92f, ptWorld, QTASK_EVENT_COLLISIONEVAL, &tFilter);
        O->nContactsLastStep += nGearContacts;
    }
    // Parts and sound are brought up to date even for a plane at rest, and only after the last
    // move of the step.
    VehicleBody_UpdateParts(&p->tVehicle);
    VehicleBody_SetSoundParams(p->pvSoundParams, p->vThrottle);
}

/*
==============================================================================
CHANNELS
==============================================================================
*/

static void Plane_Reset(Plane* p) {
    Vector3d tAt = p->tStartPosition;
    VehicleBody_MoveTo(&p->tVehicle, &tAt);
    M(p)->tOrientation = p->tStartOrientation;
    // The type is set again and the commands are cleared before the points are copied; the start
    // velocity comes after them because it needs the throttle and the orientation set above.
    PhysicsObj_SetPhysicsType(p->tVehicle.tPhysics.ptPhysicsType, &p->tVehicle.tPhysics);
    p->vThrottle = p->vWantedThrottle = p->vOriginalThrust;
    p->vPitch = p->vRoll = p->vYaw = p->vSmoothPitch = p->vSmoothRoll = p->vSmoothYaw = 0.0f;
    VehicleBody_NewParts(&p->tVehicle);
    Plane_ResetState(p);
    Plane_StartVelocity(p);
    VehicleBody_UpdateParts(&p->tVehicle);
}

static void Plane_UpdateAnimDataHandler(QTask* ptQTask, void* pxContext) {
    Plane* p = P(ptQTask);
    AnimDataUpdate* u = static_cast<AnimDataUpdate*>(pxContext);
    if (!u || !u->avChannel) return;
    const float* ch = u->avChannel;
    p->vPitch = ch[0];
    p->vRoll = ch[1];
    p->vYaw = ch[2];
    // A value of -1 means no change for the throttle and the switches of channels 5, 6 and 9.
    // Those switches are flipped by exclusive or: a 1 turns the state over, also on each further
    // tick it is sent, and a 0 leaves it.
    if (ch[3] != -1.0f) p->vWantedThrottle = ch[3];
    if (ch[5] != -1.0f) p->isCanopyOpen ^= (uint8)Q_TruncToInt(ch[5]);
    if (ch[6] != -1.0f) p->isGearDown ^= (uint8)Q_TruncToInt(ch[6]);
    // Brake and catapult are not flipped but last as long as their channel has a value: anything
    // other than -1, even 0, turns them on.
    p->isBrake = ch[7] != -1.0f;
    p->isCatapult = ch[8] != -1.0f;
    if (ch[9] != -1.0f) p->isForceZToggle ^= (uint8)Q_TruncToInt(ch[9]);
    // The reset comes after the channels are read and overwrites what they set, so tick 0 always
    // starts from the parameters. At negative ticks the commands are stored but nothing moves.
    if (u->nTick == 0) {
        Plane_Reset(p);
        return;
    }
    if (u->nTick < 0) return;
    if (!Plane_GetPhysicsType(p)) {
        // The warning is given once per plane, since this point is reached on each tick.
        if (!p->isNoTypeSaid)
            Error_Warning("Plane \"%.*s\" has no physics type: it does not fly", PLANE_MODEL_SIZE, p->zModel);
        p->isNoTypeSaid = 1;
        return;
    }
    Plane_FlightStep(p, M(p)->ptWorld);
    // The mounted parts run after the flight step and so see the plane's new state.
    if (M(p)->ptMagicObjContainer) QTask_TriggerOptionalEventOnEachChildNoContext(M(p)->ptMagicObjContainer, QTASK_EVENT_RUN);
}

static void Plane_GetChannelDescriptionHandler(QTask*, void* pxContext) {
    // The row numbers must match the channel indices that the update handler reads.
    static const VehicleChannelDescription at[PLANE_CHANNELS] = {
        {0, "dAlpha", -360, 360}, {1, "dBeta", -360, 360}, {2, "dGamma", -360, 360}, {3, "Thrust", 0, 1},
        {4, "Fire", 0, 1},        {5, "Cockpit", 0, 1},    {6, "Gear", 0, 1},        {7, "Break", 0, 1},
        {8, "Catapult", 0, 1},    {9, "Force Z", 0, 1}};
    VehicleBody_DescribeChannel(pxContext, at, PLANE_CHANNELS);
}

static void Plane_SaveKeyframeHandler(QTask* ptQTask, void* pxContext) {
    Plane* p = P(ptQTask);
    VehicleKeyframeContext* k = static_cast<VehicleKeyframeContext*>(pxContext);
    if (!k || !k->pbBuffer) return;
    Vehicle_StoreState(&p->tVehicle, k);
    const uint8 ab[5] = {p->isCanopyOpen, p->isGearDown, p->isBrake, p->isCatapult, p->isForceZToggle};
    // The five switches go behind the common vehicle state, from byte 112 to 116. The restore
    // handler reads them in the same order, so the two must be changed together, and the keyframe
    // size has to cover them.
    memcpy(k->pbBuffer + 112, ab, 5);
}

static void Plane_RestoreKeyframeHandler(QTask* ptQTask, void* pxContext) {
    Plane* p = P(ptQTask);
    AnimKeyframeRestore* k = static_cast<AnimKeyframeRestore*>(pxContext);
    if (!k || !k->pxBuffer) return;
    Vehicle_LoadState(k->pxBuffer, &p->tVehicle);
    const uint8* b = k->pxBuffer + 112;
    p->isCanopyOpen = b[0], p->isGearDown = b[1], p->isBrake = b[2], p->isCatapult = b[3], p->isForceZToggle = b[4];
    double av[3];
    // The position is read from bytes 16 to 39 as three doubles and applied through the move call,
    // so that the plane's place in the world follows the restored state. Copying bytewise makes no
    // demand on the buffer's alignment.
    for (int32 i = 0; i < 3; i++) memcpy(&av[i], k->pxBuffer + 16 + 8 * i, 8);
    const Vector3d tAt{av[0], av[1], av[2]};
    VehicleBody_MoveTo(&p->tVehicle, &tAt);
}

// What the legs and hatches ask: the gear flag and the two state values they write.
static void Plane_GearStateHandler(QTask* ptQTask, void* pxContext) {
    Plane* p = P(ptQTask);
    GearState* s = static_cast<GearState*>(pxContext);
    if (!s) return;
    s->isGearDown = p->isGearDown;
    s->nHatchState = p->nGearHatchState;
    s->vSteering = p->vSmoothYaw;
    // Legs and hatches get pointers into the plane and write their state straight through them, so
    // the pointers may not be kept beyond the plane's life.
    s->pnLegState = &p->nGearLegState;
    s->nLegState = p->nGearLegState;
    s->pnHatchState = &p->nGearHatchState;
}

/*
==============================================================================
LIFE CYCLE
==============================================================================
*/

static void Plane_RunHandler(QTask* ptQTask) {
    Plane* p = P(ptQTask);
    VehicleBody_EngineSound(&p->ptEngineSoundRef, &p->tPlaySoundExpression, ptQTask, "su27");
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
}

static void Plane_CreateHandler(QTask* ptQTask, void*) {
    Plane* p = P(ptQTask);
    VehicleBody_Enter(&p->tVehicle);
    // The plane owns these three values; the flight step refreshes them and the delete handler
    // frees them.
    p->pvSoundParams = static_cast<float*>(MEM_ALLOC(3 * (int32)sizeof(float), 4));
    p->pvSoundParams[0] = 2.0f;
    p->pvSoundParams[1] = p->pvSoundParams[2] = 0.0f;
    p->ptEngineSoundRef = nullptr;
    p->zModel[0] = 0;
    Vehicle_Setup(&p->tVehicle);
    p->vOriginalThrust = 1.0f;
    p->isCanopy = 0;
    // The gear and canopy defaults must stand before the state reset, which copies them.
    p->isGear = 1;
    p->nPoints = 0;
    Plane_ResetState(p);
    p->tPlaySoundExpression = LevelExpression{};
    p->tStartPosition = Vector3d{0.0, 0.0, 0.0};
    Matrix3_Identity(&p->tStartOrientation);
    p->isCollision = 1;
    p->isNoTypeSaid = 0;
}

static void Plane_DeleteHandler(QTask* ptQTask) {
    Plane* p = P(ptQTask);
    VehicleBody_Leave(&p->tVehicle);
    Mem_Free(p->pvSoundParams);
    p->pvSoundParams = nullptr;
    LevelExpression_Free(&p->tPlaySoundExpression);
    if (p->ptEngineSoundRef) QTaskRef_DeleteTask(&p->ptEngineSoundRef);
}

static void Plane_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    Plane* p = P(ptQTask);
    char zName[PLANE_MODEL_SIZE + 1] = {};
    memcpy(zName, p->zModel, PLANE_MODEL_SIZE);
    LODVirModel* ptModel = zName[0] ? MTP_GetVirModel(zName) : nullptr;
    PhysicsObjType* ptType = zName[0] ? PhysicsObjType_Find(zName) : nullptr;
    if (ptModel && ptModel != M(p)->ptModel) ModelObj_SetModel(ptModel, M(p), 0);
    // When neither model nor type is found, the plane keeps its former physics type and points.
    if (ptModel || ptType) {
        PhysicsObj_SetPhysicsType(ptType, &p->tVehicle.tPhysics);
        Plane_ResetState(p);
    }
    // Both lookups are done by now, so the wrapping spoils neither; a name already wrapped is left
    // alone.
    if (!ptModel && zName[0] && zName[1] != '*') PhysicsObjects_WrapUnknownModel(p->zModel, (int32)sizeof(p->zModel));
    // The start velocity below is worked out from this throttle and the new orientation, so both
    // are set ahead of it.
    p->vThrottle = p->vWantedThrottle = p->vOriginalThrust;
    p->tVehicle.tPhysics.isContactsEnabled = p->isCollision;
    p->tVehicle.tPhysics.isUpright = p->isForceZ;
    Vector3d tAt = p->tStartPosition;
    VehicleBody_MoveTo(&p->tVehicle, &tAt);
    M(p)->tOrientation = p->tStartOrientation;
    Plane_StartVelocity(p);
    VehicleBody_NewParts(&p->tVehicle);
    if (M(p)->ptMagicObjContainer)
        QTask_TriggerOptionalEventOnEachChild(M(p)->ptMagicObjContainer, TaskParams_GetUpdateInternalDataEvent(), nullptr);
    // The sound expression is compiled again because its text is one of the parameters that may
    // have changed.
    LevelExpression_Compile(&p->tPlaySoundExpression, ptQTask);
}

void Plane_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("Position", ObjectPos, Plane, tStartPosition, PARAM_FLAGS_ALL),
        PARAM_FIELD("Orientation", Real32x9, Plane, tStartOrientation, PARAM_FLAGS_ALL),
        PARAM_FIELD_RANGE("Original Thrust", Real32, Plane, vOriginalThrust, PARAM_FLAGS_ALL, 0, 2),
        PARAM_FIELD("Speed", Real32x3, Plane, avSpeed, PARAM_FLAGS_ALL),
        PARAM_FIELD("Model", String16, Plane, zModel, PARAM_FLAGS_ALL),
        PARAM_FIELD("Gear", Bool8, Plane, isGear, PARAM_FLAGS_ALL),
        PARAM_FIELD("Canopy", Bool8, Plane, isCanopy, PARAM_FLAGS_ALL),
        PARAM_FIELD("Collision detection", Bool8, Plane, isCollision, PARAM_FLAGS_ALL),
        PARAM_FIELD("Force Z", Bool8, Plane, isForceZ, PARAM_FLAGS_ALL),
        PARAM_FIELD("Play sound", VarString, Plane, tPlaySoundExpression, PARAM_FLAGS_ALL),
    };
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, Plane_CreateHandler},
        {QTASK_EVENT_RUN, Plane_RunHandler},
        {QTASK_EVENT_DELETE, Plane_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), Plane_UpdateInternalDataHandler},
        {AnimTask_GetUpdateAnimDataEvent(), Plane_UpdateAnimDataHandler},
        {AnimTask_GetKeyframeSizeEvent(), static_cast<QTaskEventHandler>([](QTask*, void* x) {
             // The answer is written into the caller's integer; the save and restore handlers must
             // stay within that many bytes.
             if (x) *static_cast<int32*>(x) = PLANE_KEYFRAME_SIZE;
         })},
        {AnimTask_GetRestoreKeyframeEvent(), Plane_RestoreKeyframeHandler},
        {AnimTask_GetSaveKeyframeEvent(), Plane_SaveKeyframeHandler},
        {Gear_GetStateEvent(), Plane_GearStateHandler},
    };
    TaskTypeDesc tDesc = {"Plane", (int32)sizeof(Plane), Vehicle_GetTaskType(), TASKTYPEDESC_TABLE(atFields),
                          TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL, &plane.ptList};
    plane.eType = TaskTypeDesc_Register(&tDesc);
    // This event is looked up by name and linked apart from the table, after the type has its id;
    // if the lookup gives a negative number, the plane simply goes without the handler.
    const int32 e = QTask_FindEvent("GetChannelDescription", 1);
    if (e >= 0) QTask_LinkQTaskEventHandler(plane.eType, (uint16)e, Plane_GetChannelDescriptionHandler, __FILE__, __LINE__);
    Script_RegisterIntConstant("TASKTYPE_PLANE", plane.eType);
}

void Plane_UnregisterTaskType(void) {
    Script_UnregisterSymbol("TASKTYPE_PLANE");
    TaskTypeDesc_Unregister(&plane.eType);
}
