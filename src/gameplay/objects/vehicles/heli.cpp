// Helicopters (see heli.h): the task type, its tick (engine sound, destruction, door, eye), the
// animation channels and the flight step with the ground contact of its wheels.
#include "gameplay/objects/vehicles/heli.h"

#include <cmath>
#include <cstring>

#include "app/datascript.h"
#include "app/levelqtaskid.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/error.h"
#include "base/mem.h"
#include "base/qreference.h"
#include "game/game.h"
#include "game/gameservices.h"
#include "gameplay/objects/frame/levelobject.h"
#include "gameplay/objects/lifts/liftclock.h"
#include "gameplay/objects/traversal/sightfilter.h"
#include "gameplay/objects/vehicles/aircraftparts.h"
#include "gameplay/objects/vehicles/physicsobjects.h"
#include "gameplay/objects/vehicles/vehiclebody.h"
#include "gameplay/weapons/projectiles/explosion.h"
#include "render/mtp.h"
#include "script/script.h"
#include "sound/soundsys.h"
#include "world/anim/animtask.h"
#include "world/magicobj.h"
#include "world/physics/physicsobjtype.h"
#include "world/world.h"
#include "world/worldquery.h"

// Runs helicopters as a vehicle task type, from registration through creation and flight to
// explosion and deletion. Control enters through event handlers: parameter updates load the model,
// physics type and start state, animation channel updates set the controls and move the body by
// one flight step, and the run event handles sound, destruction, door and detection. Handlers
// share the Heli record, where the wheel contacts counted in one step decide how the controls act
// in the next. The vehicle task type has to be registered first, because this type derives from
// it.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    ParamList* ptList = nullptr;
} heli;

uint16 Heli_GetTaskType(void) { return heli.eType; }
// Accepts derived types as well as the type itself. It returns null for a null task, for a foreign
// type, and while the type number is still undefined.
Heli* Heli_From(QTask* p) {
    return p && heli.eType != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(QTask_GetType(p), heli.eType)
               ? reinterpret_cast<Heli*>(p)
               : nullptr;
}

// An unchecked cast, meant for handlers that run on tasks of this type. Code holding an arbitrary
// task goes through Heli_From.
static Heli* H(QTask* p) { return reinterpret_cast<Heli*>(p); }
static QTask* T(Heli* h) { return &h->tVehicle.tPhysics.tRigid.tModelObj.tDynCubeObj.tQObj.tQTask; }
static ModelObj* M(Heli* h) { return &h->tVehicle.tPhysics.tRigid.tModelObj; }
static Vector3d& Pos(Heli* h) { return M(h)->tDynCubeObj.tQObj.tPosition; }
static float Radius(Heli* h) { return RigidDynCubeObj_GetRadius(&h->tVehicle.tPhysics.tRigid); }
static QTask* Container(Heli* h) { return M(h)->ptMagicObjContainer; }

// Null as long as no physics type is set. Heli_FlightStep does nothing then, and Heli_Explode
// falls back to a single blast sized by the body radius.
const HeliPhysicsType* Heli_GetPhysicsType(const Heli* h) {
    const PhysicsObjType* t = h->tVehicle.tPhysics.ptPhysicsType;
    return t ? static_cast<const HeliPhysicsType*>(t->pxTypeBlock) : nullptr;
}

// Only raises a flag. Heli_RunHandler sees it on a later tick, sets off the explosion and deletes
// the task when its countdown ends, so the pointer stays usable right after this call.
void Heli_Destroy(Heli* h) {
    if (h) h->isDestroyed = 1;
}

static void Heli_MoveTo(Heli* h, const Vector3d* ptAt) { VehicleBody_MoveTo(&h->tVehicle, ptAt); }
static void Heli_SendUpdateMagicObj(Heli* h) { VehicleBody_UpdateParts(&h->tVehicle); }
static void Heli_NewContainer(Heli* h) { VehicleBody_NewParts(&h->tVehicle); }

static void Heli_ClearControls(Heli* h) {
    Vehicle_ResetControls(&h->tVehicle);
    h->vPitch = h->vRoll = h->vYaw = 0.0f;
    // The smoothed values are cleared with the raw ones; otherwise an old turn would keep pushing
    // the body for some ticks after a reset.
    h->vSmoothPitch = h->vSmoothRoll = h->vSmoothYaw = 0.0f;
}

static void Heli_InitDetection(Heli* h) {
    AIDetection_ClearList(&h->tDetection);
    AIDetection_InitDetector(&h->tDetection, 1, 4, AIDetection_GetHumanBit(), 4, 8);
}

/*
==============================================================================
THE PHYSICS TYPE
==============================================================================
*/

// A count and that many integers into an array of nRoom; a longer list is read past with a warning.
static int Heli_ParseList(ScriptArgList* a, int32* pnIndex, int32* pnCount, int32* anOut, int32 nRoom,
                          const char* zWhat, const char* zModel) {
    int32 i = *pnIndex;
    // A missing count reads as 0 and leaves the index where it was, so a definition that ends
    // before this list still parses.
    int32 n = Script_IsArgumentValid(a, i) ? Script_GetIntArg(a, i++) : 0;
    if (n < 0) n = 0;
    if (n > nRoom)
        Script_Warning("DefinePhysicsObjType: %s has %d %s, the helicopter keeps the first %d", zModel, n, zWhat, nRoom);
    // Testing the last announced value covers the whole list. With the count at index 40 and n =
    // 3, the values sit at 41 to 43 and 43 is tested. On failure the index stays just behind the
    // count.
    if (n > 0 && !Script_IsArgumentValid(a, i + n - 1)) {
        Script_Warning("DefinePhysicsObjType: %s: %d %s announced, too few values follow", zModel, n, zWhat);
        *pnCount = 0;
        *pnIndex = i;
        return 0;
    }
    // All n values are read even when only nRoom fit, because the next list starts behind the last
    // one. With room for 4 and 6 announced, 4 are stored and the index moves past all 6.
    for (int32 k = 0; k < n; k++) {
        const int32 v = Script_GetIntArg(a, i++);
        if (k < nRoom) anOut[k] = v;
    }
    *pnCount = n < nRoom ? n : nRoom;
    *pnIndex = i;
    return 1;
}

int Heli_ParseType(ScriptArgList* a, HeliPhysicsType* b, int32* pnIndex, const char* zModel) {
    // The lists have to be read in this order, since the second starts where the first left the
    // index. If the first fails, the explosion points are not read.
    if (!Heli_ParseList(a, pnIndex, &b->nUnused, b->anUnused, HELI_MAX_UNUSED, "values in its first list", zModel))
        return 0;
    return Heli_ParseList(a, pnIndex, &b->nExplosionPoints, b->anExplosionPoint, HELI_MAX_EXPLOSION_POINTS,
                          "explosion points", zModel);
}

static void Heli_TypeSizeHandler(QTask*, void* pxContext) {
    *static_cast<int32*>(pxContext) = (int32)sizeof(HeliPhysicsType);
}

static void Heli_ParseTypeHandler(QTask*, void* pxContext) {
    DataScriptParseRequest* R = static_cast<DataScriptParseRequest*>(pxContext);
    HeliPhysicsType* b = static_cast<HeliPhysicsType*>(R->pxBlock);
    int32 n = R->nIndex;
    char zModel[32];
    // The model name serves only to make the list warnings readable.
    Script_GetStringArg(R->ptArgs, 8, zModel, sizeof(zModel));
    // The common vehicle parameters come first and move n to the start of the helicopter's own
    // lists, so these are read only when the common part succeeded.
    if (PhysicsObjType_ParseParameters(R->ptArgs, &b->tVehicle, &n)) Heli_ParseType(R->ptArgs, b, &n, zModel);
    // Reported as a count from the starting index, and also after a failed parse, so the caller
    // learns how far the reading got.
    R->nConsumed = n - R->nIndex;
}

/*
==============================================================================
THE FLIGHT
==============================================================================
*/

static float Heli_Mass(Heli* h) { return VehicleBody_Mass(&h->tVehicle); }

// The wheels' traces: forces up at their mounts, damping while touching, and the body raised out
// of the ground when a wheel is inside its spring radius. The search of the world tree for them is
// the body step's too (ptNear), unless the body had to be raised.
static void Heli_WheelContacts(Heli* h, World* ptWorld, float m, WorldCandidates* ptNear) {
    PhysicsObj* P = &h->tVehicle.tPhysics;
    RigidBody* B = &P->tBody;
    // Reset before the early returns, so that a helicopter without parts or world does not keep
    // the contacts of an earlier step.
    P->nContactsLastStep = 0;
    if (!Container(h) || !ptWorld) return;
    HeliWheel* aptWheel[HELI_MAX_WHEELS];
    Vector3d atStart[HELI_MAX_WHEELS], atEnd[HELI_MAX_WHEELS];
    int32 n = 0;
    // Wheels beyond HELI_MAX_WHEELS get no trace and carry nothing, as the arrays here are of
    // fixed size.
    for (QTask* p = QTask_GetFirstChildOfType(Container(h), HeliWheel_GetTaskType()); p && n < HELI_MAX_WHEELS;
         p = QTask_GetNextSiblingOfType(p, HeliWheel_GetTaskType())) {
        HeliWheel* w = reinterpret_cast<HeliWheel*>(p);
        const Vector3d& a = w->tMagic.tRigid.tModelObj.tDynCubeObj.tQObj.tPosition;
        // The trace starts 8192 units above the wheel so that it still meets the ground when the
        // wheel has sunk below it. Hit distances therefore count from there, and a distance of
        // 8192 means ground at the wheel's centre.
        atStart[n] = Vector3d{a.vX, a.vY, a.vZ + 8192.0};
        atEnd[n] = Vector3d{a.vX, a.vY, a.vZ - (double)w->ptParameters->vRadius};
        aptWheel[n++] = w;
    }
    if (n == 0) return;
    TraceResult atHit[HELI_MAX_WHEELS];
    memset(atHit, 0, sizeof(atHit));
    PhysicsObjFilterContext tFilter{1, T(h)};
    // The box the tree's own search of these vertical traces would cover.
    Vector3d tMin = atStart[0], tMax = atStart[0];
    for (int32 i = 0; i < n; i++)
        for (const Vector3d* p : {&atStart[i], &atEnd[i]}) {
            tMin = Vector3d{fmin(tMin.vX, p->vX), fmin(tMin.vY, p->vY), fmin(tMin.vZ, p->vZ)};
            tMax = Vector3d{fmax(tMax.vX, p->vX), fmax(tMax.vY, p->vY), fmax(tMax.vZ, p->vZ)};
        }
    tMin = Vector3d{tMin.vX - 2.0, tMin.vY - 2.0, tMin.vZ - 16387.0};
    tMax = Vector3d{tMax.vX + 2.0, tMax.vY + 2.0, tMax.vZ + 16387.0};
    PhysicsObj_CollectNear(P, ptWorld, &tMin, &tMax, ptNear);
    // Hit i belongs to wheel i, as the traces were filled in the same order as aptWheel.
    World_TraceLinesAmong(ptNear, atStart, atEnd, atHit, n, QTASK_EVENT_COLLISIONEVAL, &tFilter, P->nTraceMask);
    int isLift = 0;
    float vDepth = 0.0f;
    for (int32 i = 0; i < n; i++) {
        if (!atHit[i].isHit) continue;
        const float r = aptWheel[i]->ptParameters->vRadius, s = aptWheel[i]->ptParameters->vSpringRadius;
        const float d = (float)atHit[i].vDistance;
        if (fabsf(d) > r + 8192.0f) continue;
        float vForce;
        if (d < s + 8192.0f) {
            // Deep contact gives more than the base push, growing as the wheel sinks. With s =
            // 1000 and d = 8192 the factor is 1000 / 9192 + 1, about 1.109, and the wheel is 1000
            // units too deep.
            vForce = ((s + 8192.0f - d) / (s + 8192.0f) + 1.0f) * m * 11.150222f;
            isLift = 1;
            vDepth = fmaxf(vDepth, s + 8192.0f - d);
        } else {
            // Light contact fades to nothing at the tyre's edge. With r = 2000 and d = 9192 the
            // ground is 1000 below the centre and the factor is 0.5; at d = 10192 it is 0. The
            // test on r avoids a division by zero.
            vForce = r > 0.0f ? (r - (d - 8192.0f)) / r * m * 11.150222f : 0.0f;
            isLift = 0;
        }
        // The push acts at the wheel's own mount, so uneven contact also turns the body.
        VehicleBody_AddForce(&h->tVehicle, Vector3{0.0f, 0.0f, vForce}, aptWheel[i]->tMagic.tRigid.tModelObj.tRelativePos);
        P->nContactsLastStep++;
        // Damping is applied once per touching wheel and so compounds: three wheels on the ground
        // leave 0.95 cubed, about 0.857, of the horizontal speed after one step.
        B->vVelocity.vX *= 0.95f;
        B->vVelocity.vY *= 0.95f;
        B->vVelocity.vZ *= 0.97f;
        Vector3_Scale(&B->vAngularMomentum, 0.98f);
        Vector3_Scale(&B->vAngularVelocity, 0.98f);
    }
    if (isLift) {
        // The body is raised once, by the deepest intrusion found, not by the sum over the wheels.
        Vector3d tUp = Pos(h);
        tUp.vZ += vDepth;
        Heli_MoveTo(h, &tUp);
        ptNear->nCount = -2;  // the step searches again round the raised body
    }
}

void Heli_FlightStep(Heli* h, World* ptWorld) {
    // One tick of flight. The order matters: throttle and smoothing feed the control forces, wheel
    // contacts add theirs before the body step, and the parts are placed last, when the body has
    // its new position.
    const HeliPhysicsType* t = Heli_GetPhysicsType(h);
    if (!t) return;
    const float* r = t->tVehicle.avParam;
    // The throttle moves towards the wanted value at one of two rates: r[9] below 0.8, r[8] from
    // there on.
    h->vThrottle = VehicleBody_StepThrottle(h->vThrottle, h->vWantedThrottle, h->vThrottle < 0.8f ? r[9] : r[8]);
    // Snaps a tiny remainder to exactly 0, but only when 0 is wanted, so a start from rest is not
    // held down.
    if (h->vThrottle < 0.001f && h->vWantedThrottle == 0.0f) h->vThrottle = 0.0f;
    // Each control blends the new input with its last smoothed value. With r[2] = 0.9 and a steady
    // input of 1, the result is 0.1, then 0.19, then 0.271. A weight of 0 would follow the input
    // at once.
    h->vSmoothPitch = h->vPitch * (1.0f - r[2]) + r[2] * h->vSmoothPitch;
    h->vSmoothRoll = h->vRoll * (1.0f - r[4]) + r[4] * h->vSmoothRoll;
    h->vSmoothYaw = h->vYaw * (1.0f - r[6]) + r[6] * h->vSmoothYaw;
    PhysicsObj* P = &h->tVehicle.tPhysics;
    RigidBody* B = &P->tBody;
    const float m = Heli_Mass(h);
    // The contact count is still that of the previous step here. Controls act in the air, or on
    // the ground above a speed of 2, so a parked helicopter does not slide or tip from stick
    // input.
    const int isFree = P->nContactsLastStep == 0 || B->vSpeed > 2.0f;
    if ((h->vSmoothPitch != 0.0f || h->vSmoothRoll != 0.0f || h->vSmoothYaw != 0.0f) && isFree) {
        Vehicle* v = &h->tVehicle;
        // Pitch and roll push at points above the body's origin, so they tilt the body as well as
        // move it. The roll force has half the lever of the pitch force.
        VehicleBody_AddForce(v, Vector3{0.0f, -0.8f * h->vSmoothPitch * r[1] * m, 0.0f}, Vector3{0.0f, 0.0f, 819.2f});
        VehicleBody_AddForce(v, Vector3{h->vSmoothRoll * r[3] * m, 0.0f, 0.0f}, Vector3{0.0f, 0.0f, 409.6f});
        // Yaw is a sideways push far out along the y axis. It scales with the throttle, so the yaw
        // control has no effect at zero throttle.
        VehicleBody_AddForce(v, Vector3{h->vSmoothYaw * r[5] * h->vThrottle * m * 0.08f, 0.0f, 0.0f},
                             Vector3{0.0f, 12288.0f, 0.0f});
    }
    Matrix3* R = &M(h)->tOrientation;
    // Banked flight turns the body by itself, but only with no contact and enough speed.
    if (P->nContactsLastStep == 0 && B->vSpeed > 2.0f) {
        Vector3 vSide, vUp;
        Matrix3_GetColumnX(&vSide, R);
        Matrix3_GetColumnZ(&vUp, R);
        // The side axis is flattened to the horizontal and normalised, so J measures the bank
        // alone. The zero test covers a side axis that points straight up or down, where no
        // direction is left to normalise.
        vSide.vZ = 0.0f;
        if (!Vector3_IsZero(&vSide)) Vector3_Normalize(&vSide);
        // J is 0 in level flight, so nothing turns. At a bank of 30 degrees its size is 0.5, which
        // the next line scales to 0.35. The sign changes over when the body is upside down.
        float J = vSide.vX * vUp.vX + vSide.vY * vUp.vY + vSide.vZ * vUp.vZ;
        J *= vUp.vZ > 0.0f ? -0.7f : 0.7f;
        // The result goes through a separate matrix, so the orientation is not overwritten while
        // it is being read.
        Matrix3 o;
        Math_MatrixRotateX(&o, R, J * r[5] * 0.0002908882f);
        *R = o;
    }
    // A resting body skips contacts and integration, and its contact count stays as the last
    // active step left it.
    if (!PhysicsObj_IsAtRest(P)) {
        WorldCandidates tNear;
        tNear.ptWorld = ptWorld;
        tNear.nCount = -2;  // searched by the step unless the wheels search first
        Heli_WheelContacts(h, ptWorld, m, &tNear);
        if (t->tVehicle.nSurfaces > 0) {
            // Works on a reversed copy, so the body's own velocity keeps its sign.
            Vector3 v = B->vVelocity;
            Vector3_Scale(&v, -1.0f);
            Physics_ResolveContact(&v, R, B, t->tVehicle.atSurface, t->tVehicle.nSurfaces, 0.000327f);
        }
        // The wheels' contacts are put aside before the body step and added to what it leaves in
        // the field, so the next tick's ground tests see both.
        const int32 nContacts = P->nContactsLastStep;
        PhysicsObjFilterContext tFilter{1, T(h)};
        if (ptWorld)
            PhysicsObj_StepAmong(P, PHYSICSOBJ_GRAVITY, 1.0f, 0.92f, &tNear, QTASK_EVENT_COLLISIONEVAL, &tFilter);
        P->nContactsLastStep += nContacts;
    }
    // Runs for a resting body too, so the parts match the body's orientation and the sound follows
    // the throttle on every flight step.
    Heli_SendUpdateMagicObj(h);
    VehicleBody_SetSoundParams(h->pvSoundParams, h->vThrottle);
}

/*
==============================================================================
ANIMATION CHANNELS
==============================================================================
*/

static void Heli_Reset(Heli* h, float* ch) {
    Vector3d tAt = h->tStartPosition;
    Heli_MoveTo(h, &tAt);
    // The value -1 in channel 3 means no throttle command. Heli_UpdateAnimDataHandler then keeps
    // the wanted throttle, so the original thrust set below holds until the animation writes
    // another value.
    ch[3] = -1.0f;
    ch[4] = -2.0f;
    ch[0] = ch[1] = ch[2] = 0.0f;
    M(h)->tOrientation = h->tStartOrientation;
    PhysicsObj_SetPhysicsType(h->tVehicle.tPhysics.ptPhysicsType, &h->tVehicle.tPhysics);
    // Actual and wanted throttle start equal, so there is no run-up after a reset.
    h->vThrottle = h->vWantedThrottle = h->vOriginalThrust;
    Heli_ClearControls(h);
    Heli_NewContainer(h);
    const Vector3 s{h->avSpeed[0], h->avSpeed[1], h->avSpeed[2]};
    // The start speed is given in the helicopter's own axes. The start orientation has to be in
    // place before this product, or the velocity would point along the old heading.
    ModelObj_MulVector(&h->tVehicle.tPhysics.tBody.vVelocity, &M(h)->tOrientation, &s);
    RigidBody_UpdateSpinAxis(&h->tVehicle.tPhysics.tBody);
    Heli_SendUpdateMagicObj(h);
}

static void Heli_UpdateAnimDataHandler(QTask* ptQTask, void* pxContext) {
    Heli* h = H(ptQTask);
    AnimDataUpdate* u = static_cast<AnimDataUpdate*>(pxContext);
    if (!u || !u->avChannel) return;
    float* ch = u->avChannel;
    if (ch[3] != -1.0f) h->vWantedThrottle = ch[3];
    // Taken over before the tick is looked at. Tick 0 clears these again in Heli_Reset, and a
    // negative tick stores the controls without moving the body.
    h->vPitch = ch[0];
    h->vRoll = ch[1];
    h->vYaw = ch[2];
    if (u->nTick == 0) {
        Heli_Reset(h, ch);
        return;
    }
    if (u->nTick < 0) return;
    if (!Heli_GetPhysicsType(h)) {
        // Warned once per helicopter, as this would otherwise repeat on every animation tick. The
        // precision bounds the print because the name may fill its field without a terminator.
        if (!h->isNoTypeSaid)
            Error_Warning("Heli \"%.*s\" has no physics type: it does not fly", HELI_MODEL_SIZE, h->zModel);
        h->isNoTypeSaid = 1;
        return;
    }
    // The parts run before the body moves; Heli_FlightStep then places them at the new position.
    if (Container(h)) QTask_TriggerOptionalEventOnEachChildNoContext(Container(h), QTASK_EVENT_RUN);
    Heli_FlightStep(h, M(h)->ptWorld);
}

static void Heli_GetChannelDescriptionHandler(QTask*, void* pxContext) {
    // The numbers are the indices used on the channel array: 0 to 2 drive pitch, roll and yaw, and
    // 3 the wanted throttle.
    static const VehicleChannelDescription at[HELI_CHANNELS] = {{0, "dAlpha", -360, 360},
                                                                {1, "dBeta", -360, 360},
                                                                {2, "dGamma", -360, 360},
                                                                {3, "Thrust", 0, 1},
                                                                {4, "PilotAnim", 0, 16}};
    VehicleBody_DescribeChannel(pxContext, at, HELI_CHANNELS);
}

static void Heli_SaveKeyframeHandler(QTask* ptQTask, void* pxContext) {
    VehicleKeyframeContext* k = static_cast<VehicleKeyframeContext*>(pxContext);
    if (!k || !k->pbBuffer) return;
    Vehicle_StoreState(&H(ptQTask)->tVehicle, k);
    // These four bytes follow the first 112 and are written as zero, so a saved keyframe holds no
    // leftover memory there. The buffer needs at least 116 bytes, which HELI_KEYFRAME_SIZE has to
    // cover.
    memset(k->pbBuffer + 112, 0, 4);
}

static void Heli_RestoreKeyframeHandler(QTask* ptQTask, void* pxContext) {
    AnimKeyframeRestore* k = static_cast<AnimKeyframeRestore*>(pxContext);
    if (k && k->pxBuffer) Vehicle_LoadState(k->pxBuffer, &H(ptQTask)->tVehicle);
}

/*
==============================================================================
RUN
==============================================================================
*/

static void Heli_EngineSound(Heli* h) {
    VehicleBody_EngineSound(&h->ptEngineSoundRef, &h->tPlaySoundExpression, T(h), "helicopter_1");
}

static void Heli_Explode(Heli* h) {
    const HeliPhysicsType* t = Heli_GetPhysicsType(h);
    ExplosionParams p{};
    p.nExplosions = 1;
    p.vDamage = 1.0f;
    p.nFragments = 3;
    p.zFragmentModel = "1009_01_1";
    p.zSound = "explo_03_l";
    p.eAIEvent = -1;
    p.vAIRange = 307200.0f;
    if (t && t->nExplosionPoints > 0) {
        for (int32 i = 0; i < t->nExplosionPoints; i++) {
            Game_Random();
            // The call above advances the generator and its state is read directly. The delay is
            // the remainder by 30, for example 95 gives 5, so each blast starts within the 30
            // ticks the timer set below allows.
            const uint32 s0 = Game_ptGame ? Game_ptGame->anRandom[0] : 0u;
            const Vector3d tAt = Game_GetObjectPointPosition(T(h), (uint32)t->anExplosionPoint[i]);
            // Points at a local of this pass, so it is valid only until the pass ends.
            p.ptPosition = &tAt;
            p.nDelay = (int32)(s0 % 30u);
            p.vRadius = 12288.0f;
            p.vFalloff = p.vScorchSize = 3072.0f;
            p.nFireballs = 2;
            Explosion_Create(&p);
        }
    } else {
        // Without explosion points one undelayed blast goes off at the body's position. A radius
        // of 20000 gives a blast of 5000, a falloff of 1000 and a scorch mark of 100.
        const float R = Radius(h);
        const Vector3d tAt = Pos(h);
        p.ptPosition = &tAt;
        p.vRadius = R * 0.25f;
        p.vFalloff = R * 0.05f;
        p.vScorchSize = R * 0.005f;
        p.nFireballs = 1;
        Explosion_Create(&p);
    }
    h->nExplosionTimer = 30;
}

static void Heli_RunHandler(QTask* ptQTask) {
    Heli* h = H(ptQTask);
    // A second run event within the same tick must not count the timer down or evaluate the
    // expressions again.
    if (!LiftClock_IsNewTick(&h->nLastTick)) return;
    Heli_EngineSound(h);
    if (h->isDestroyed) {
        // The value -1 means not exploded yet. The first tick after destruction explodes and sets
        // 30; the following ticks count down, and the thirtieth finds 1 and deletes the task. The
        // return keeps the rest from using the deleted helicopter.
        if (h->nExplosionTimer == -1) {
            Heli_Explode(h);
        } else if (h->nExplosionTimer-- == 1) {
            QTask_Delete(ptQTask);
            return;
        }
    }
    if (LevelExpression_IsSet(&h->tOpenDoorExpression) && Container(h)) {
        // The result is cut to a whole number, so 0.9 counts as shut and 1 as open. Only the first
        // door of the container takes the command.
        const uint8 bOpen = (uint8)Q_TruncToInt(LevelExpression_Evaluate(&h->tOpenDoorExpression, ptQTask));
        QTask* d = QTask_GetFirstChildOfType(Container(h), HeliDoor_GetTaskType());
        if (d) HeliDoor_SetOpen(reinterpret_cast<HeliDoor*>(d), bOpen);
    }
    if (LevelExpression_IsSet(&h->tCanFireExpression)) {
        const uint8 bWas = h->isCanFire;
        h->isCanFire = (uint8)Q_TruncToInt(LevelExpression_Evaluate(&h->tCanFireExpression, ptQTask));
        if (h->isCanFire) {
            h->tEye.tEye = Pos(h);
            // The eye looks along the body's orientation turned by -90 degrees about X, and is
            // refreshed on each tick before the detection uses it.
            Math_MatrixRotateX(&h->tEye.tOrientation, &M(h)->tOrientation, -1.5707964f);
            h->tEye.isSecondCone = 0;
            AIDetection_Update(&h->tDetection, &h->tEye, ptQTask, 1);
        } else if (bWas) {
            // Forgets the detected targets once, on the tick the permission to fire is lost, so
            // that none linger until it returns.
            Heli_InitDetection(h);
        }
    }
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
}

/*
==============================================================================
LIFE CYCLE
==============================================================================
*/

static void Heli_CreateHandler(QTask* ptQTask, void*) {
    Heli* h = H(ptQTask);
    VehicleBody_Enter(&h->tVehicle);
    const Vector3d tOrigin{0.0, 0.0, 0.0};
    // Owned by the helicopter: Heli_FlightStep passes it on with the throttle and
    // Heli_DeleteHandler frees it.
    h->pvSoundParams = static_cast<float*>(MEM_ALLOC(3 * (int32)sizeof(float), 4));
    h->pvSoundParams[0] = 2.0f;
    h->pvSoundParams[1] = h->pvSoundParams[2] = 0.0f;
    h->ptEngineSoundRef = nullptr;
    h->zModel[0] = 0;
    Vehicle_Setup(&h->tVehicle);
    h->vOriginalThrust = 1.0f;
    h->vThrottle = h->vWantedThrottle = 0.0f;
    h->isDestroyed = h->isCanFire = 0;
    h->nExplosionTimer = -1;
    h->tOpenDoorExpression = h->tCanFireExpression = h->tPlaySoundExpression = LevelExpression{};
    LevelObject_JoinLists(ptQTask, LEVELOBJECT_LIST(OBJECTLIST_VEHICLES));
    h->vViewAlpha = h->vViewGamma = 90.0f;
    h->vViewLength = 60.0f;
    // Zeroed before first use, because later calls of Heli_InitDetection clear the list held in
    // here.
    memset(&h->tDetection, 0, sizeof(h->tDetection));
    memset(&h->tEye, 0, sizeof(h->tEye));
    AIDetection_InitDetector(&h->tDetection, 1, 4, AIDetection_GetHumanBit(), 4, 8);
    h->tStartPosition = tOrigin;
    Matrix3_Identity(&h->tStartOrientation);
    h->avSpeed[0] = h->avSpeed[1] = h->avSpeed[2] = 0.0f;
    h->isCollision = 1;
    h->isForceZ = 0;
    h->isNoTypeSaid = 0;
    h->nLastTick = -1;
    LevelObject_JoinLists(ptQTask, LEVELOBJECT_LIST(OBJECTLIST_EXPLOSION));
}

static void Heli_DeleteHandler(QTask* ptQTask) {
    Heli* h = H(ptQTask);
    VehicleBody_Leave(&h->tVehicle);
    LevelObject_LeaveLists(ptQTask, LEVELOBJECT_LIST(OBJECTLIST_EXPLOSION) | LEVELOBJECT_LIST(OBJECTLIST_VEHICLES));
    Mem_Free(h->pvSoundParams);
    h->pvSoundParams = nullptr;
    // The reference may already be gone, since removal from the world ends the engine sound too;
    // hence the test.
    if (h->ptEngineSoundRef) QTaskRef_DeleteTask(&h->ptEngineSoundRef);
    LevelExpression_Free(&h->tOpenDoorExpression);
    LevelExpression_Free(&h->tCanFireExpression);
    LevelExpression_Free(&h->tPlaySoundExpression);
    AIDetection_ClearList(&h->tDetection);
}

static void Heli_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    Heli* h = H(ptQTask);
    // One byte longer than the field, so a name that fills all of it is still terminated for the
    // lookups.
    char zName[HELI_MODEL_SIZE + 1] = {};
    memcpy(zName, h->zModel, HELI_MODEL_SIZE);
    LODVirModel* ptModel = zName[0] ? MTP_GetVirModel(zName) : nullptr;
    // A type of the model's name flies the helicopter even before its model is converted.
    PhysicsObjType* ptType = zName[0] ? PhysicsObjType_Find(zName) : nullptr;
    if (ptModel || ptType) {
        Heli_ClearControls(h);
        // Set only when it differs, so a parameter change that keeps the model does not load it
        // again.
        if (ptModel && ptModel != M(h)->ptModel) ModelObj_SetModel(ptModel, M(h), 0);
        PhysicsObj_SetPhysicsType(ptType, &h->tVehicle.tPhysics);
    }
    // A name whose second character is an asterisk is left as it is.
    if (!ptModel && zName[0] && zName[1] != '*') PhysicsObjects_WrapUnknownModel(h->zModel, (int32)sizeof(h->zModel));
    AIDetectionCone* k = &h->tEye.atCone[0];
    // Degrees become radians, so the default of 90 gives about 1.5708. The range turns from metres
    // into world units at 4096 each: 60 becomes 245760.
    k->vVertical = h->vViewAlpha * 0.017453292f;
    k->vHorizontal = h->vViewGamma * 0.017453292f;
    k->vRange = h->vViewLength * 4096.0f;
    Heli_InitDetection(h);
    h->vThrottle = h->vWantedThrottle = h->vOriginalThrust;
    h->tVehicle.tPhysics.isContactsEnabled = h->isCollision;
    h->tVehicle.tPhysics.isUpright = h->isForceZ;
    Vector3d tAt = h->tStartPosition;
    Heli_MoveTo(h, &tAt);
    M(h)->tOrientation = h->tStartOrientation;
    // Made after the body stands at its start, and only then are the new parts told to update
    // their own data.
    Heli_NewContainer(h);
    if (Container(h)) QTask_TriggerOptionalEventOnEachChild(Container(h), TaskParams_GetUpdateInternalDataEvent(), nullptr);
    LevelExpression_Compile(&h->tOpenDoorExpression, ptQTask);
    LevelExpression_Compile(&h->tCanFireExpression, ptQTask);
    LevelExpression_Compile(&h->tPlaySoundExpression, ptQTask);
    h->isCanFire = 0;
}

static void Heli_DynCubeObjRemoveHandler(QTask* ptQTask, void* pxContext) {
    // The base handler has to be called explicitly, as this handler stands in its place.
    QTask_CallBaseHandler(ptQTask, heli.eType, DynCubeObj_GetRemoveEvent(), pxContext);
    Heli* h = H(ptQTask);
    if (h->ptEngineSoundRef) QTaskRef_DeleteTask(&h->ptEngineSoundRef);
}

// Sight passes the helicopter when it is the looker or the target; else it blocks.
static void Heli_LineOfSightHandler(QTask* ptQTask, void* pxContext) {
    SightFilterRecord* q = static_cast<SightFilterRecord*>(pxContext);
    if (q) q->bResult = (q->aptLeaveOut[0] == ptQTask || q->aptLeaveOut[1] == ptQTask) ? 0 : 1;
}

static void Heli_GetDetectionHandler(QTask* ptQTask, void* pxContext) {
    AIDetectionSource* s = static_cast<AIDetectionSource*>(pxContext);
    if (!s) return;
    // Hands out pointers into the helicopter, not copies, so they are good only as long as it
    // exists.
    s->ptList = &H(ptQTask)->tDetection;
    s->ptView = &H(ptQTask)->tEye;
}

// Shots leave out the helicopter they are fired from, as every vehicle does.
static void Heli_WeaponFilter(QTask* ptQTask, void* pxContext) {
    WorldFilterRecord* q = static_cast<WorldFilterRecord*>(pxContext);
    if (q) q->bResult = (q->ptAsking == ptQTask || q->ptAskingObject == ptQTask) ? 0 : 1;
}

// Bound to weapon and explosion hits, so such an event by itself does not damage the helicopter
// here; isDestroyed is raised through Heli_Destroy.
static void Heli_Nothing(QTask*, void*) {}

/*
==============================================================================
REGISTRATION
==============================================================================
*/

void Heli_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("Position", ObjectPos, Heli, tStartPosition, PARAM_FLAGS_ALL),
        PARAM_FIELD("Orientation", Real32x9, Heli, tStartOrientation, PARAM_FLAGS_ALL),
        PARAM_FIELD_RANGE("Original Thrust", Real32, Heli, vOriginalThrust, PARAM_FLAGS_ALL, 0, 2),
        PARAM_FIELD("Speed", Real32x3, Heli, avSpeed, PARAM_FLAGS_ALL),
        PARAM_FIELD("Model", String16, Heli, zModel, PARAM_FLAGS_ALL),
        PARAM_FIELD("Collision detection", Bool8, Heli, isCollision, PARAM_FLAGS_ALL),
        PARAM_FIELD("Force Z", Bool8, Heli, isForceZ, PARAM_FLAGS_ALL),
        PARAM_FIELD("Open door", VarString, Heli, tOpenDoorExpression, PARAM_FLAGS_ALL),
        PARAM_FIELD("Can fire", VarString, Heli, tCanFireExpression, PARAM_FLAGS_ALL),
        PARAM_FIELD("Play sound", VarString, Heli, tPlaySoundExpression, PARAM_FLAGS_ALL),
        PARAM_FIELD("ViewCone Alpha (degrees)", Degrees, Heli, vViewAlpha, PARAM_FLAGS_ALL),
        PARAM_FIELD("ViewCone Gamma (degrees)", Degrees, Heli, vViewGamma, PARAM_FLAGS_ALL),
        PARAM_FIELD_RANGE("ViewCone Length (meter)", Real32, Heli, vViewLength, PARAM_FLAGS_ALL, 0, 1000),
    };
    // Filled at run time, since the event numbers come from calls. The modules that own these
    // events therefore have to be registered before this function runs.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, Heli_CreateHandler},
        {QTASK_EVENT_RUN, Heli_RunHandler},
        {QTASK_EVENT_DELETE, Heli_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), Heli_UpdateInternalDataHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_HIT), Heli_Nothing},
        {ObjectEvents_GetEvent(OBJECTEVENT_EXPLOSION_HIT), Heli_Nothing},
        {AnimTask_GetUpdateAnimDataEvent(), Heli_UpdateAnimDataHandler},
        {AnimTask_GetKeyframeSizeEvent(), static_cast<QTaskEventHandler>([](QTask*, void* x) {
             if (x) *static_cast<int32*>(x) = HELI_KEYFRAME_SIZE;
         })},
        {AnimTask_GetRestoreKeyframeEvent(), Heli_RestoreKeyframeHandler},
        {AnimTask_GetSaveKeyframeEvent(), Heli_SaveKeyframeHandler},
        {PhysicsObjType_GetParseEvent(), Heli_ParseTypeHandler},
        {PhysicsObjType_GetSizeEvent(), Heli_TypeSizeHandler},
        {DynCubeObj_GetRemoveEvent(), Heli_DynCubeObjRemoveHandler},
        {AIDetection_GetLineOfSightEvent(), Heli_LineOfSightHandler},
        {AIDetection_GetAIDetectionEvent(), Heli_GetDetectionHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_COLLISION_EVALUATE), Heli_WeaponFilter},
    };
    TaskTypeDesc tDesc = {"Heli", (int32)sizeof(Heli), Vehicle_GetTaskType(), TASKTYPEDESC_TABLE(atFields),
                          TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL, &heli.ptList};
    heli.eType = TaskTypeDesc_Register(&tDesc);
    const struct {
        const char* zName;
        QTaskEventHandler pfHandler;
    } atOptional[] = {
        {"GetChannelDescription", Heli_GetChannelDescriptionHandler},
        {"ComputerMapFollowQTask", static_cast<QTaskEventHandler>([](QTask*, void* x) {
             if (x) *static_cast<uint8*>(x) = 1;
         })},
    };
    // These events are looked up by name and may be absent; a negative number just leaves the
    // handler unlinked.
    for (const auto& o : atOptional) {
        const int32 e = QTask_FindEvent(o.zName, 1);
        if (e >= 0) QTask_LinkQTaskEventHandler(heli.eType, (uint16)e, o.pfHandler, __FILE__, __LINE__);
    }
    // Comes after the registration above, which supplies the number that scripts see.
    Script_RegisterIntConstant("TASKTYPE_HELI", heli.eType);
}

void Heli_UnregisterTaskType(void) {
    // The script name goes first, so no script can look up a type number that is no longer
    // registered.
    Script_UnregisterSymbol("TASKTYPE_HELI");
    TaskTypeDesc_Unregister(&heli.eType);
}
