// Hatches, death zones and hit zones (see vehiclezones.h).
#include "gameplay/objects/vehicles/vehiclezones.h"

#include <cmath>

#include "app/tasktypedesc.h"
#include "game/data/magicobjconfig.h"
#include "game/game.h"
#include "game/gameservices.h"
#include "gameplay/ai/senses/aidetection.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/humandamage.h"
#include "gameplay/objects/lifts/placedmodel.h"
#include "gameplay/objects/vehicles/carparts.h"
#include "gameplay/objects/vehicles/train.h"
#include "script/script.h"
#include "task/qtasklist.h"
#include "world/physics/vehicle.h"
#include "world/world.h"

// Implements three kinds of magic point that belong to a carrier: a hatch that swings with the
// landing gear, a death zone that tests the humans while its carrier moves, and a hit zone that
// holds damage figures and ignores most events. Each registers a task type derived from the magic
// object type, whose handler table replaces inherited behaviour. For hatches and the death zones
// of vehicles, the update event brings the carrier's pose, while the run event does the work of
// the tick. Type numbers, the hit test event and the test count sit in one static record, filled
// in by the register functions.
static const float zones_vDegree = 0.017453292f;

// The initial values mean "not registered". isOwnHitTest remembers whether the event was created
// here, so that unregistering deletes only what this module made.
static struct {
    uint16 eHatch = QTASK_TYPE_UNDEFINED, eDeathZone = QTASK_TYPE_UNDEFINED, eHitZone = QTASK_TYPE_UNDEFINED;
    uint16 eHitTest = QTASK_MAX_EVENTS;
    uint8 isOwnHitTest = 0;
    int32 nLastTests = 0;
} zones;

uint16 Hatch_GetTaskType(void) { return zones.eHatch; }
uint16 DeathZone_GetTaskType(void) { return zones.eDeathZone; }
uint16 DeathZone_GetHitTestEvent(void) { return zones.eHitTest; }
uint16 HitZone_GetTaskType(void) { return zones.eHitZone; }
// The zone passed in is ignored: one counter serves all death zones and each run resets it, so the
// answer belongs to the zone that ran last.
int32 DeathZone_GetLastTestCount(const DeathZone*) { return zones.nLastTests; }

// The cast needs the task to be a MagicObj or a type that begins with one, as the zone types here
// do.
static ModelObj* ZoneModel(QTask* p) { return &reinterpret_cast<MagicObj*>(p)->tRigid.tModelObj; }
// A null task or an undefined type matches nothing, so callers can test an owner without checking
// it first.
static int IsOfType(QTask* p, uint16 eType) {
    return p && eType != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(QTask_GetType(p), eType);
}
static void Zone_Nothing(QTask*, void*) {}
// The context is read as a one-byte flag, and clearing it is the "no" for line of sight and
// collision questions.
static void Zone_AnswerNo(QTask*, void* pxContext) {
    if (pxContext) *static_cast<uint8*>(pxContext) = 0;
}
// The delete handlers call this before the inherited one, so that the octree does not keep an
// object that is going away.
static void Zone_LeaveOctree(QTask* ptQTask) {
    ModelObj* m = ZoneModel(ptQTask);
    if (m->ptWorld && DynCubeObj_IsRegistered(&m->tDynCubeObj)) World_RemoveObject(m->ptWorld, &m->tDynCubeObj);
}
static void Zone_ParameterSize(void* pxContext, int32 nSize) {
    if (pxContext) *static_cast<int32*>(pxContext) = nSize;
}
// The floats of a magic point's parameter text into the block.
static void Zone_ParseFloats(void* pxContext, int32 nFloats) {
    MagicObjParseInfo* ptInfo = static_cast<MagicObjParseInfo*>(pxContext);
    if (!ptInfo || !ptInfo->pxParameters || !ptInfo->ptArguments) return;
    float* av = static_cast<float*>(ptInfo->pxParameters);
    // The block must have room for nFloats floats, in the order of the text. The count here and
    // the size answered by Zone_ParameterSize have to be changed together.
    for (int32 i = 0; i < nFloats; i++) av[i] = (float)Script_GetFloatArg(ptInfo->ptArguments, ptInfo->nFirstArgument + i);
}

/*
==============================================================================
HATCH
==============================================================================
*/

static Hatch* H(QTask* p) { return reinterpret_cast<Hatch*>(p); }

// Each call covers 3% of the remaining way, to vMaxAngle when closing and to 0 otherwise. With a
// maximum of 1.5708 (90 degrees) the angle goes 0, 0.0471, 0.0928 and so on. It nears the end ever
// more slowly, which is why Hatch_State works with a tolerance.
float Hatch_Step(float vAngle, float vMaxAngle, int isClosing) {
    return isClosing ? 0.97f * vAngle + 0.03f * vMaxAngle : 0.97f * vAngle;
}

// Angles are in radians, so the tolerance is about 5.7 degrees. 1 means near 0, 0 means near the
// maximum and -1 means on the way. From 90 degrees down to 0, Hatch_Step needs 91 calls before
// this answers 1. If the maximum itself is below 0.1, the first test wins at both ends.
int32 Hatch_State(float vAngle, float vMaxAngle) {
    if (fabsf(vAngle) < 0.1f) return 1;
    if (fabsf(vMaxAngle - vAngle) < 0.1f) return 0;
    return -1;
}

// The plane's answer; without one the gear stands down with its legs out.
static GearState Hatch_AskState(Hatch* h) {
    GearState s{1, 1, 0.0f, nullptr, 1, nullptr};
    // The event is optional, so a carrier that does not handle it leaves the defaults standing:
    // the hatch then eases to 0 and reports its state to nobody.
    if (h->ptCarrier) QTask_TriggerOptionalQTaskEvent(h->ptCarrier, Gear_GetStateEvent(), &s);
    return s;
}

static void Hatch_Pose(Hatch* h, const Vector3d* ptAt, const Matrix3* ptOrientation) {
    Matrix3 tTurn;
    // The swing is a turn about the X axis, built afresh from vAngle at each call instead of being
    // added to the last pose.
    Math_MatrixRotationX(&tTurn, h->vAngle);
    QTask* p = reinterpret_cast<QTask*>(h);
    Part_Place(p, ptAt, ptOrientation, &ZoneModel(p)->tRelativePos, &tTurn);
}

static void Hatch_CreateHandler(QTask* ptQTask, void* pxContext) {
    Hatch* h = H(ptQTask);
    MagicObj_CreateHandler(ptQTask, pxContext);
    const MagicObjCreateInfo* I = static_cast<const MagicObjCreateInfo*>(pxContext);
    // Read only after the inherited create handler has run, since the owner is its business.
    h->ptCarrier = h->tMagic.ptOwner;
    h->tOwn.vMaxAngle = 90.0f;
    // The block is kept by pointer, not copied, so it must outlive the hatch. Without one the
    // hatch points at its own 90 degrees.
    h->ptParameters = I && I->pxParameters ? static_cast<const HatchParameters*>(I->pxParameters) : &h->tOwn;
    // The hatch starts at its end position instead of easing there: full angle with the gear up, 0
    // with it down. ptParameters must be set by now.
    h->vAngle = Hatch_AskState(h).isGearDown == 0 ? h->ptParameters->vMaxAngle * zones_vDegree : 0.0f;
    // Posed at once, so the hatch sits right before the first update event. The type test guards
    // the cast to ModelObj.
    if (IsOfType(h->ptCarrier, ModelObj_GetType())) {
        ModelObj* o = reinterpret_cast<ModelObj*>(h->ptCarrier);
        Hatch_Pose(h, &o->tDynCubeObj.tQObj.tPosition, &o->tOrientation);
    }
}

static void Hatch_RunHandler(QTask* ptQTask) {
    Hatch* h = H(ptQTask);
    const GearState s = Hatch_AskState(h);
    const float vMax = h->ptParameters->vMaxAngle * zones_vDegree;
    // Gear up is not enough to close: nLegState must be 0 as well, and until then the hatch keeps
    // easing towards 0. Only the angle changes here; the pose follows with the next update event.
    h->vAngle = Hatch_Step(h->vAngle, vMax, s.isGearDown == 0 && s.nLegState == 0);
    // The answer goes back through a pointer the carrier put into its state, tested because a
    // carrier may give none.
    if (s.pnHatchState) *s.pnHatchState = Hatch_State(h->vAngle, vMax);
}

static void Hatch_UpdateMagicObjHandler(QTask* ptQTask, void* pxContext) {
    const MagicObjUpdateInfo* u = static_cast<const MagicObjUpdateInfo*>(pxContext);
    if (u && u->pvPosition && u->ptOrientation) Hatch_Pose(H(ptQTask), u->pvPosition, u->ptOrientation);
}

static void Hatch_UpdateTagItemsHandler(QTask*, void* pxContext) {
    QTask* o = nullptr;
    HatchParameters* r = static_cast<HatchParameters*>(Part_NewConfigBlock(pxContext, (int32)sizeof(HatchParameters), &o));
    // Kept in degrees like the parsed value; the create and run handlers turn it into radians. The
    // default matches the one set at creation.
    if (r) r->vMaxAngle = Part_TagReal(o, "HATCH - Max angle", 90.0f, 0.0f, 180.0f);
}

void Hatch_RegisterTaskType(void) {
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, Hatch_CreateHandler},
        {QTASK_EVENT_RUN, Hatch_RunHandler},
        {QTASK_EVENT_DELETE, static_cast<QTaskEventHandlerNoContext>([](QTask* p) {
             Zone_LeaveOctree(p);
             MagicObj_DeleteHandler(p);
         })},
        {MagicObj_GetUpdateEvent(), Hatch_UpdateMagicObjHandler},
        {MagicObj_GetParseParametersEvent(), static_cast<QTaskEventHandler>([](QTask*, void* x) { Zone_ParseFloats(x, 1); })},
        {MagicObj_GetParameterSizeEvent(),
         static_cast<QTaskEventHandler>([](QTask*, void* x) { Zone_ParameterSize(x, (int32)sizeof(HatchParameters)); })},
    };
    const TaskTypeDesc tDesc = {"Hatch", (int32)sizeof(Hatch), MagicObj_GetType(), TASKTYPEDESC_NONE,
                                TASKTYPEDESC_TABLE(atRows)};
    zones.eHatch = TaskTypeDesc_Register(&tDesc);
    // QTASK_MAX_EVENTS stands for "no such event", so the editor handler is linked only where the
    // configuration event exists.
    if (MagicObjConfig_GetUpdateTagItemsEvent() != QTASK_MAX_EVENTS) {
        const QTaskHandlerRow atEditor[] = {{MagicObjConfig_GetUpdateTagItemsEvent(), Hatch_UpdateTagItemsHandler}};
        QTASK_LINK_HANDLERS(zones.eHatch, atEditor);
    }
    Script_RegisterIntConstant("TASKTYPE_HATCH", zones.eHatch);
    MagicObj_AddConfigChoice("TASKTYPE_HATCH");
}

void Hatch_UnregisterTaskType(void) {
    Script_UnregisterSymbol("TASKTYPE_HATCH");
    TaskTypeDesc_Unregister(&zones.eHatch);
}

/*
==============================================================================
DEATH ZONE
==============================================================================
*/

static DeathZone* D(QTask* p) { return reinterpret_cast<DeathZone*>(p); }

static void DeathZone_CreateHandler(QTask* ptQTask, void* pxContext) {
    MagicObj_CreateHandler(ptQTask, pxContext);
    // The movement is a running sum, so it needs a defined start before the first attachment
    // update adds to it.
    D(ptQTask)->vMovement = Vector3{0.0f, 0.0f, 0.0f};
}

static void DeathZone_UpdateAttachmentHandler(QTask* ptQTask) {
    ModelObj* m = ZoneModel(ptQTask);
    // This has to be a copy: tNow below refers to the same field, which the inherited handler
    // changes in between.
    const Vector3d tWas = m->tDynCubeObj.tQObj.tPosition;
    PlacedModel_CallTypeHandlerNoContext(MagicObj_GetType(), ModelObj_GetUpdateAttachmentEvent(), ptQTask);
    const Vector3d& tNow = m->tDynCubeObj.tQObj.tPosition;
    Vector3& v = D(ptQTask)->vMovement;
    // Added, not assigned, so that several updates before one run all count: steps of 2 and 3 give
    // 5. The difference is taken before narrowing to float, which keeps small steps exact at large
    // coordinates.
    v.vX += (float)(tNow.vX - tWas.vX);
    v.vY += (float)(tNow.vY - tWas.vY);
    v.vZ += (float)(tNow.vZ - tWas.vZ);
}

static void DeathZone_UpdateMagicObjHandler(QTask* ptQTask, void* pxContext) {
    const MagicObjUpdateInfo* u = static_cast<const MagicObjUpdateInfo*>(pxContext);
    DeathZone* z = D(ptQTask);
    // Only zones owned by a vehicle follow this event; with another owner the zone keeps its
    // position here.
    if (!u || !u->pvPosition || !u->ptOrientation || !IsOfType(z->tMagic.ptOwner, Vehicle_GetTaskType())) return;
    ModelObj* m = ZoneModel(ptQTask);
    Vector3 o;
    // The offset is stored in the carrier's frame, so it is turned by the carrier's orientation
    // before the carrier's position is added.
    ModelObj_MulVector(&o, u->ptOrientation, &m->tRelativePos);
    const Vector3d tAt{u->pvPosition->vX + o.vX, u->pvPosition->vY + o.vY, u->pvPosition->vZ + o.vZ};
    if (m->ptWorld && DynCubeObj_IsRegistered(&m->tDynCubeObj))
        World_MoveObject(m->ptWorld, &m->tDynCubeObj, &tAt, RigidDynCubeObj_GetRadius(&z->tMagic.tRigid));
    else
        m->tDynCubeObj.tQObj.tPosition = tAt;
    ModelObj_MulOrientation(&m->tOrientation, u->ptOrientation, &m->tRelativeOrientation);
}

static void DeathZone_AskHumans(DeathZone* z, const Vector3& v) {
    QTaskList* ptHumans = Human_GetHumanList();
    QTask* ptZone = reinterpret_cast<QTask*>(z);
    const HumanDeathZoneHit tHit{ptZone, v, ZoneModel(ptZone)->tDynCubeObj.tQObj.tPosition,
                                 RigidDynCubeObj_GetRadius(&z->tMagic.tRigid)};
    // Runs from the end and checks the count again, because a human's handler may shorten the
    // list. If 5 entries become 3 while entry 4 is handled, entry 3 is skipped and entry 2 comes
    // next.
    for (int32 i = ptHumans ? ptHumans->nCount - 1 : -1; i >= 0; i--) {
        if (i >= ptHumans->nCount) continue;
        // Each human gets a fresh copy, so anything a handler writes into the record does not
        // reach the next one.
        HumanDeathZoneHit h = tHit;
        QTask_TriggerOptionalQTaskEvent(ptHumans->aptQTask[i], zones.eHitTest, &h);
        zones.nLastTests++;
    }
}

// A vehicle that sleeps does not sweep; the rest test is read without consuming the push flag.
static int DeathZone_IsVehicleMoving(Vehicle* v) {
    const uint8 isDisturbed = v->tPhysics.isDisturbed;
    const int isAtRest = PhysicsObj_IsAtRest(&v->tPhysics);
    v->tPhysics.isDisturbed = isDisturbed;
    return !isAtRest;
}

static void DeathZone_RunHandler(QTask* ptQTask) {
    DeathZone* z = D(ptQTask);
    // Reset ahead of the mode test, so in multiplayer, where no human is asked, the count reads 0.
    zones.nLastTests = 0;
    QTask* c = z->tMagic.ptOwner;
    if (Game_GetGameMode() != GAME_GAMEMODE_MULTIPLAYER && c) {
        // Tested before the vehicle branch: a Train begins with a Vehicle, but the rail moves it,
        // so its speed is in vSpeed and not in the simulated body.
        if (IsOfType(c, Train_GetTaskType())) {
            QTask* ptParent = QTask_GetParent(c);
            // A wagon is a child of its locomotive, so the speed is taken from the parent. One
            // step up is enough, since a locomotive's own parent is no Train.
            if (IsOfType(ptParent, Train_GetTaskType())) c = ptParent;
            const float vSpeed = reinterpret_cast<Train*>(c)->vSpeed;
            // The speed is handed over in X alone and keeps its sign: -3 gives (-3, 0, 0). A
            // standing train asks nobody.
            if (vSpeed != 0.0f) DeathZone_AskHumans(z, Vector3{vSpeed, 0.0f, 0.0f});
        } else if (IsOfType(c, Vehicle_GetTaskType())) {
            Vehicle* v = reinterpret_cast<Vehicle*>(c);
            if (DeathZone_IsVehicleMoving(v)) DeathZone_AskHumans(z, v->tPhysics.tBody.vVelocity);
        } else {
            const Vector3& m = z->vMovement;
            // Any other carrier has no speed to read, so the movement summed since the last run
            // stands in for it. The squared length is enough to tell whether there was any.
            if (m.vX * m.vX + m.vY * m.vY + m.vZ * m.vZ > 0.0f) DeathZone_AskHumans(z, m);
        }
    }
    // Cleared on every path, even where it was not used, so the sum never covers more than the
    // time between two runs.
    z->vMovement = Vector3{0.0f, 0.0f, 0.0f};
}

void DeathZone_RegisterTaskType(void) {
    // The empty rows are there to replace inherited handlers: weapon hits, explosions, camera
    // queries and line traces do nothing to the zone, and the line of sight question is answered
    // with 0. Removing a row would bring the inherited behaviour back.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, DeathZone_CreateHandler},
        {MagicObj_GetUpdateEvent(), DeathZone_UpdateMagicObjHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_HIT), Zone_Nothing},
        {ObjectEvents_GetEvent(OBJECTEVENT_EXPLOSION_HIT), Zone_Nothing},
        {CameraCube_GetClosestVertexEvent(), Zone_Nothing},
        {QTASK_EVENT_TRACELINES, Zone_Nothing},
        {AIDetection_GetLineOfSightEvent(), Zone_AnswerNo},
        {QTASK_EVENT_RUN, DeathZone_RunHandler},
        {QTASK_EVENT_DELETE, static_cast<QTaskEventHandlerNoContext>([](QTask* p) {
             Zone_LeaveOctree(p);
             MagicObj_DeleteHandler(p);
         })},
        {ModelObj_GetUpdateAttachmentEvent(), DeathZone_UpdateAttachmentHandler},
    };
    const TaskTypeDesc tDesc = {"DeathZone", (int32)sizeof(DeathZone), MagicObj_GetType(), TASKTYPEDESC_NONE,
                                TASKTYPEDESC_TABLE(atRows)};
    zones.eDeathZone = TaskTypeDesc_Register(&tDesc);
    Script_RegisterIntConstant("TASKTYPE_DEATHZONE", zones.eDeathZone);
    MagicObj_AddConfigChoice("TASKTYPE_DEATHZONE");
    // The event is looked up by name first, because it may already be registered elsewhere; a
    // negative answer means it has to be created here.
    const int32 e = QTask_FindEvent("DeathZoneHitTestEvent", 1);
    zones.isOwnHitTest = e < 0;
    zones.eHitTest = e >= 0 ? (uint16)e : QTask_NewQTaskEvent(QTask_GetBaseType(), "DeathZoneHitTestEvent");
}

void DeathZone_UnregisterTaskType(void) {
    Script_UnregisterSymbol("TASKTYPE_DEATHZONE");
    TaskTypeDesc_Unregister(&zones.eDeathZone);
    // An event that was only found is left to whoever made it.
    if (zones.isOwnHitTest) QTask_DeleteEvent(zones.eHitTest);
    zones.eHitTest = QTASK_MAX_EVENTS;
    zones.isOwnHitTest = 0;
}

/*
==============================================================================
HIT ZONE
==============================================================================
*/

static HitZone* Z(QTask* p) { return reinterpret_cast<HitZone*>(p); }

// Only the model part: a hit zone has no model and stays out of the octree.
static void HitZone_CreateHandler(QTask* ptQTask, void* pxContext) {
    HitZone* z = Z(ptQTask);
    const MagicObjCreateInfo* I = static_cast<const MagicObjCreateInfo*>(pxContext);
    // The inherited create handler is not called, so the model part and the owner have to be set
    // here. Without create information both the world and the owner are null.
    ModelObj_InitInstance(ZoneModel(ptQTask), I ? I->ptWorld : nullptr);
    z->tMagic.ptOwner = I ? I->ptOwner : nullptr;
    z->tOwn = HitZoneParameters{5.0f, 0.0f};
    // As with the hatch, a given block is borrowed and must outlive the zone.
    z->ptParameters = I && I->pxParameters ? static_cast<const HitZoneParameters*>(I->pxParameters) : &z->tOwn;
}

// The querying record's first three words are cleared.
static void HitZone_TraceHitZoneHandler(QTask*, void* pxContext) {
    if (!pxContext) return;
    // The record must begin with three 32-bit words; whatever follows them is left alone.
    int32* an = static_cast<int32*>(pxContext);
    an[0] = an[1] = an[2] = 0;
}

static void HitZone_UpdateTagItemsHandler(QTask*, void* pxContext) {
    QTask* o = nullptr;
    HitZoneParameters* r =
        static_cast<HitZoneParameters*>(Part_NewConfigBlock(pxContext, (int32)sizeof(HitZoneParameters), &o));
    if (!r) return;
    // The defaults of both tags are the 5 and 0 the create handler sets, so change them in both
    // places.
    r->vMaxDamage = Part_TagReal(o, "HITZONE - Max damage", 5.0f, 0.0f, 100.0f);
    r->vSmokeDamageLevel = Part_TagReal(o, "HITZONE - Smoke damage level", 0.0f, 0.0f, 100.0f);
}

void HitZone_RegisterTaskType(void) {
    // The empty run and delete rows keep the inherited handlers off a zone that was only partly
    // set up at creation. Both collision questions are answered with 0, and the remaining empty
    // rows make the zone ignore hits, traces and octree events.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, HitZone_CreateHandler},
        {QTASK_EVENT_RUN, static_cast<QTaskEventHandlerNoContext>([](QTask*) {})},
        {QTASK_EVENT_DELETE, static_cast<QTaskEventHandlerNoContext>([](QTask*) {})},
        {MagicObj_GetUpdateEvent(), Zone_Nothing},
        {ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_HIT), Zone_Nothing},
        {ObjectEvents_GetEvent(OBJECTEVENT_EXPLOSION_HIT), Zone_Nothing},
        {MagicObj_GetParseParametersEvent(), static_cast<QTaskEventHandler>([](QTask*, void* x) { Zone_ParseFloats(x, 2); })},
        {MagicObj_GetParameterSizeEvent(),
         static_cast<QTaskEventHandler>([](QTask*, void* x) { Zone_ParameterSize(x, (int32)sizeof(HitZoneParameters)); })},
        {Vehicle_GetTraceHitZoneEvent(), HitZone_TraceHitZoneHandler},
        {CameraCube_GetClosestVertexEvent(), Zone_Nothing},
        {QTASK_EVENT_TRACELINES, Zone_Nothing},
        {QTASK_EVENT_COLLISIONEVAL, Zone_AnswerNo},
        {ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_COLLISION_EVALUATE), Zone_AnswerNo},
        {DynCubeObj_GetRemoveEvent(), Zone_Nothing},
        {DynCubeObj_GetRegisterEvent(), Zone_Nothing},
        {MagicObj_GetEnterEvent(), Zone_Nothing},
        {QTASK_EVENT_ENTER, Zone_Nothing},
    };
    const TaskTypeDesc tDesc = {"HitZone", (int32)sizeof(HitZone), MagicObj_GetType(), TASKTYPEDESC_NONE,
                                TASKTYPEDESC_TABLE(atRows)};
    zones.eHitZone = TaskTypeDesc_Register(&tDesc);
    if (MagicObjConfig_GetUpdateTagItemsEvent() != QTASK_MAX_EVENTS) {
        const QTaskHandlerRow atEditor[] = {{MagicObjConfig_GetUpdateTagItemsEvent(), HitZone_UpdateTagItemsHandler}};
        QTASK_LINK_HANDLERS(zones.eHitZone, atEditor);
    }
    Script_RegisterIntConstant("TASKTYPE_HITZONE", zones.eHitZone);
    MagicObj_AddConfigChoice("TASKTYPE_HITZONE");
}

void HitZone_UnregisterTaskType(void) {
    // The script constant is withdrawn before the type whose number it holds.
    Script_UnregisterSymbol("TASKTYPE_HITZONE");
    TaskTypeDesc_Unregister(&zones.eHitZone);
}
