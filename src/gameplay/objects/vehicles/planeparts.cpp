// Rudders, cockpit shields and afterburners (see planeparts.h).
#include "gameplay/objects/vehicles/planeparts.h"

#include <cmath>

#include "app/tasktypedesc.h"
#include "game/data/magicobjconfig.h"
#include "gameplay/objects/vehicles/aircraftparts.h"
#include "gameplay/objects/vehicles/carparts.h"
#include "gameplay/objects/vehicles/heli.h"
#include "gameplay/objects/vehicles/plane.h"
#include "render/rendermode.h"
#include "script/script.h"
#include "world/world.h"

// Implements aircraft parts that hang on an owner and take their movement from its state. The run
// event advances the smoothed values (canopy angle, flame intensity), while the update event
// places the part at the position and orientation it is handed, adding a turn about one of the
// part's own axes. The rudder keeps no angle and works it out from the owner at each placement.
// The flame is also queued for drawing when it is entered, and its render method later draws the
// queued node. The module struct holds the task types, the flame's render method and the random
// state, so registration has to come before parts are made.
static const float planeparts_vDegree = 0.017453292f;

// Shared by the whole module: afterburners draw from the same anRandom, so their flicker values
// depend on each other's calls. A negative nBurnerMethod means that no render method is held.
static struct {
    uint16 eRudder = QTASK_TYPE_UNDEFINED, eShield = QTASK_TYPE_UNDEFINED, eBurner = QTASK_TYPE_UNDEFINED;
    uint32 anRandom[3] = {0, 0, 0};
    int32 nBurnerMethod = -1;
} planeparts;

int32 Afterburner_GetRenderMethod(void) { return planeparts.nBurnerMethod; }

uint16 Rudder_GetTaskType(void) { return planeparts.eRudder; }
uint16 CockpitShield_GetTaskType(void) { return planeparts.eShield; }
uint16 Afterburner_GetTaskType(void) { return planeparts.eBurner; }

// The cast needs tMagic to stay the first member of each part's struct, since the same pointer is
// read as a task, a MagicObj and the part.
static ModelObj* PartModel(QTask* p) { return &reinterpret_cast<MagicObj*>(p)->tRigid.tModelObj; }
static QTask* Owner(QTask* p) { return reinterpret_cast<MagicObj*>(p)->ptOwner; }

static void PlanePart_Delete(QTask* p) {
    ModelObj* m = PartModel(p);
    // The part leaves the world before the base handler tears it down, and only if it was
    // registered there, so a part without a world can be deleted too.
    if (m->ptWorld && DynCubeObj_IsRegistered(&m->tDynCubeObj)) World_RemoveObject(m->ptWorld, &m->tDynCubeObj);
    MagicObj_DeleteHandler(p);
}

// The part at its parent, turned about its own x axis by the angle.
static void PlanePart_Place(QTask* p, const void* pxContext, float vAngle) {
    const MagicObjUpdateInfo* u = static_cast<const MagicObjUpdateInfo*>(pxContext);
    // Without a full pose the part keeps its last placement.
    if (!u || !u->pvPosition || !u->ptOrientation) return;
    Matrix3 tTurn;
    Math_MatrixRotationX(&tTurn, vAngle);
    Part_Place(p, u->pvPosition, u->ptOrientation, &PartModel(p)->tRelativePos, &tTurn);
}

// The size given here must match the struct that the type's parse handler writes and its create
// handler reads through pxParameters.
static void PlanePart_ParameterSize(void* pxContext, int32 nSize) {
    if (pxContext) *static_cast<int32*>(pxContext) = nSize;
}

static void PlanePart_RunChildren(QTask* p) { QTask_TriggerOptionalEventOnEachChildNoContext(p, QTASK_EVENT_RUN); }

/*
==============================================================================
RUDDER
==============================================================================
*/

float Rudder_Deflection(int32 eKind, float B, float vPitch, float vRoll, float vYaw, float vLimit) {
    // With B = 0.1745 (10 degrees), roll 1 and pitch -1, the left taileron gets 0.1745 + 0.1745 =
    // 0.349, which a limit of 0.3 cuts to 0.3, while the right one gets 0. The limit is an upper
    // bound for the tailerons alone; the aileron and gamma kinds ignore it.
    switch (eKind) {
        case RUDDER_AILERON:
            return -B * vPitch;
        case RUDDER_TAILERON_LEFT:
            return fminf(B * vRoll - B * vPitch, vLimit);
        case RUDDER_TAILERON_RIGHT:
            return fminf(B * vRoll + B * vPitch, vLimit);
        case RUDDER_GAMMA:
            return -B * vYaw;
        default:
            // The kind comes unchecked from script arguments, so an unknown value ends here and
            // leaves the surface undeflected.
            return 0.0f;
    }
}

// The smoothed commands and the limit of the rudder's aircraft; 0 without one.
static float Rudder_Angle(QTask* ptQTask) {
    const Rudder* r = reinterpret_cast<const Rudder*>(ptQTask);
    // The parameter is in degrees, but deflections are computed in radians.
    const float B = r->ptParameters->vMaxAngle * planeparts_vDegree;
    QTask* o = Owner(ptQTask);
    // The owner is tried as a plane first and then as a helicopter; both supply the same three
    // smoothed commands. Without a physics type the limit is 0, so a taileron's positive
    // deflection becomes 0.
    if (Plane* p = Plane_From(o)) {
        const VehiclePhysicsType* t = Plane_GetPhysicsType(p);
        return Rudder_Deflection(r->ptParameters->eKind, B, p->vSmoothPitch, p->vSmoothRoll, p->vSmoothYaw,
                                 t ? t->avParam[1] : 0.0f);
    }
    if (Heli* h = Heli_From(o)) {
        const HeliPhysicsType* t = Heli_GetPhysicsType(h);
        return Rudder_Deflection(r->ptParameters->eKind, B, h->vSmoothPitch, h->vSmoothRoll, h->vSmoothYaw,
                                 t ? t->tVehicle.avParam[1] : 0.0f);
    }
    return 0.0f;
}

static void Rudder_CreateHandler(QTask* ptQTask, void* pxContext) {
    Rudder* r = reinterpret_cast<Rudder*>(ptQTask);
    // The base part is set up first, because the code after it writes only the rudder's own
    // fields.
    MagicObj_CreateHandler(ptQTask, pxContext);
    const MagicObjCreateInfo* I = static_cast<const MagicObjCreateInfo*>(pxContext);
    r->tOwn = RudderParameters{RUDDER_AILERON, 10.0f};
    // The caller's block is kept by pointer and not copied, so it must live as long as the rudder.
    // Without a block the pointer refers to tOwn inside the rudder itself, which gives an aileron
    // of 10 degrees.
    r->ptParameters = I && I->pxParameters ? static_cast<const RudderParameters*>(I->pxParameters) : &r->tOwn;
}

static void Rudder_ParseHandler(QTask*, void* pxContext) {
    MagicObjParseInfo* ptInfo = static_cast<MagicObjParseInfo*>(pxContext);
    if (!ptInfo || !ptInfo->pxParameters || !ptInfo->ptArguments) return;
    RudderParameters* r = static_cast<RudderParameters*>(ptInfo->pxParameters);
    // The script gives the kind first and the angle second, counted from nFirstArgument.
    r->eKind = Script_GetIntArg(ptInfo->ptArguments, ptInfo->nFirstArgument);
    r->vMaxAngle = (float)Script_GetFloatArg(ptInfo->ptArguments, ptInfo->nFirstArgument + 1);
}

static void Rudder_UpdateTagItemsHandler(QTask*, void* pxContext) {
    QTask* o = nullptr;
    RudderParameters* r =
        static_cast<RudderParameters*>(Part_NewConfigBlock(pxContext, (int32)sizeof(RudderParameters), &o));
    // No block means there is nothing to fill in, so the tags are not read.
    if (!r) return;
    // The defaults here, 10 degrees and kind 0, equal those the create handler puts in tOwn, so a
    // rudder behaves alike with or without an untouched block.
    r->vMaxAngle = Part_TagReal(o, "RUDDER - Max angle", 10.0f, 0.0f, 360.0f);
    r->eKind = Part_TagInt(o, "RUDDER - Rudder type", 0, 0, 3);
}

// Unregistering walks this list, so it must name the same symbols that Rudder_RegisterTaskType
// registers; a constant added there needs an entry here.
static const char* const planeparts_azRudder[] = {"TASKTYPE_RUDDER", "RUDDER_AILERON", "RUDDER_TAILERON_LEFT",
                                                  "RUDDER_TAILERON_RIGHT", "RUDDER_GAMMA"};

void Rudder_RegisterTaskType(void) {
    // The run row only passes the event on to children. The angle is computed in the update row,
    // so a rudder shows the commands as they stand when it is placed.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, Rudder_CreateHandler},
        {QTASK_EVENT_RUN, PlanePart_RunChildren},
        {QTASK_EVENT_DELETE, PlanePart_Delete},
        {MagicObj_GetUpdateEvent(),
         static_cast<QTaskEventHandler>([](QTask* p, void* x) { PlanePart_Place(p, x, Rudder_Angle(p)); })},
        {MagicObj_GetParseParametersEvent(), Rudder_ParseHandler},
        {MagicObj_GetParameterSizeEvent(), static_cast<QTaskEventHandler>([](QTask*, void* x) {
             PlanePart_ParameterSize(x, (int32)sizeof(RudderParameters));
         })},
    };
    const TaskTypeDesc tDesc = {"Rudder", (int32)sizeof(Rudder), MagicObj_GetType(), TASKTYPEDESC_NONE,
                                TASKTYPEDESC_TABLE(atRows)};
    planeparts.eRudder = TaskTypeDesc_Register(&tDesc);
    // QTASK_MAX_EVENTS stands for an event that does not exist; the tag handler is then left out
    // and the type works without it.
    if (MagicObjConfig_GetUpdateTagItemsEvent() != QTASK_MAX_EVENTS) {
        const QTaskHandlerRow atEditor[] = {{MagicObjConfig_GetUpdateTagItemsEvent(), Rudder_UpdateTagItemsHandler}};
        QTASK_LINK_HANDLERS(planeparts.eRudder, atEditor);
    }
    // The constant carries the type number, so it can be registered only after
    // TaskTypeDesc_Register has returned it.
    Script_RegisterIntConstant("TASKTYPE_RUDDER", planeparts.eRudder);
    Script_RegisterIntConstant("RUDDER_AILERON", RUDDER_AILERON);
    Script_RegisterIntConstant("RUDDER_TAILERON_LEFT", RUDDER_TAILERON_LEFT);
    Script_RegisterIntConstant("RUDDER_TAILERON_RIGHT", RUDDER_TAILERON_RIGHT);
    Script_RegisterIntConstant("RUDDER_GAMMA", RUDDER_GAMMA);
    MagicObj_AddConfigChoice("TASKTYPE_RUDDER");
}

void Rudder_UnregisterTaskType(void) {
    for (const char* z : planeparts_azRudder) Script_UnregisterSymbol(z);
    TaskTypeDesc_Unregister(&planeparts.eRudder);
}

/*
==============================================================================
COCKPIT SHIELD
==============================================================================
*/

static CockpitShield* S(QTask* p) { return reinterpret_cast<CockpitShield*>(p); }

// Gives the angle to swing towards in radians: 60 degrees becomes 1.047 while the canopy is open.
// An owner that is not a plane counts as shut.
static float CockpitShield_Goal(QTask* ptQTask) {
    const Plane* p = Plane_From(Owner(ptQTask));
    return p && p->isCanopyOpen ? *S(ptQTask)->pvMaxAngle * planeparts_vDegree : 0.0f;
}

static void CockpitShield_CreateHandler(QTask* ptQTask, void* pxContext) {
    CockpitShield* s = S(ptQTask);
    MagicObj_CreateHandler(ptQTask, pxContext);
    const MagicObjCreateInfo* I = static_cast<const MagicObjCreateInfo*>(pxContext);
    s->vOwnMaxAngle = 60.0f;
    // Must be set before CockpitShield_Goal is called below, which reads the angle through this
    // pointer. As with the rudder, a passed block has to outlive the part.
    s->pvMaxAngle = I && I->pxParameters ? static_cast<const float*>(I->pxParameters) : &s->vOwnMaxAngle;
    // Starting at the goal means that a plane created with its canopy open shows it open at once
    // instead of swinging it up.
    s->vAngle = CockpitShield_Goal(ptQTask);
    if (Plane* p = Plane_From(Owner(ptQTask))) {
        ModelObj* o = &p->tVehicle.tPhysics.tRigid.tModelObj;
        // Builds the same pose record that the update event carries, so the shield stands at the
        // plane's current pose before the first update arrives.
        const MagicObjUpdateInfo u{&o->tDynCubeObj.tQObj.tPosition, &o->tOrientation, Owner(ptQTask)};
        PlanePart_Place(ptQTask, &u, s->vAngle);
    }
}

static void CockpitShield_RunHandler(QTask* ptQTask) {
    CockpitShield* s = S(ptQTask);
    const float vGoal = CockpitShield_Goal(ptQTask);
    // Covers about 2 % of the remaining way a tick: from 0 towards 1.047 the angle is 0.021, then
    // 0.041, and roughly half the way after 35 ticks. Only the number changes here; the next
    // update event turns the model.
    if (s->vAngle != vGoal) s->vAngle = s->vAngle * 0.98f + vGoal * 0.01999998f;
}

static void CockpitShield_UpdateTagItemsHandler(QTask*, void* pxContext) {
    QTask* o = nullptr;
    // The parameter block is one bare float, the same layout that the parse row writes and
    // pvMaxAngle points to.
    float* r = static_cast<float*>(Part_NewConfigBlock(pxContext, (int32)sizeof(float), &o));
    if (r) *r = Part_TagReal(o, "COCKPITSHIELD - Max angle", 60.0f, 0.0f, 180.0f);
}

void CockpitShield_RegisterTaskType(void) {
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, CockpitShield_CreateHandler},
        {QTASK_EVENT_RUN, CockpitShield_RunHandler},
        {QTASK_EVENT_DELETE, PlanePart_Delete},
        {MagicObj_GetUpdateEvent(),
         static_cast<QTaskEventHandler>([](QTask* p, void* x) { PlanePart_Place(p, x, S(p)->vAngle); })},
        {MagicObj_GetParseParametersEvent(), static_cast<QTaskEventHandler>([](QTask*, void* x) {
             MagicObjParseInfo* i = static_cast<MagicObjParseInfo*>(x);
             if (i && i->pxParameters && i->ptArguments)
                 *static_cast<float*>(i->pxParameters) = (float)Script_GetFloatArg(i->ptArguments, i->nFirstArgument);
         })},
        {MagicObj_GetParameterSizeEvent(),
         static_cast<QTaskEventHandler>([](QTask*, void* x) { PlanePart_ParameterSize(x, (int32)sizeof(float)); })},
    };
    const TaskTypeDesc tDesc = {"CockpitShield", (int32)sizeof(CockpitShield), MagicObj_GetType(), TASKTYPEDESC_NONE,
                                TASKTYPEDESC_TABLE(atRows)};
    planeparts.eShield = TaskTypeDesc_Register(&tDesc);
    if (MagicObjConfig_GetUpdateTagItemsEvent() != QTASK_MAX_EVENTS) {
        const QTaskHandlerRow atEditor[] = {{MagicObjConfig_GetUpdateTagItemsEvent(), CockpitShield_UpdateTagItemsHandler}};
        QTASK_LINK_HANDLERS(planeparts.eShield, atEditor);
    }
    Script_RegisterIntConstant("TASKTYPE_COCKPITSHIELD", planeparts.eShield);
    MagicObj_AddConfigChoice("TASKTYPE_COCKPITSHIELD");
}

void CockpitShield_UnregisterTaskType(void) {
    Script_UnregisterSymbol("TASKTYPE_COCKPITSHIELD");
    TaskTypeDesc_Unregister(&planeparts.eShield);
}

/*
==============================================================================
AFTERBURNER
==============================================================================
*/

static Afterburner* A(QTask* p) { return reinterpret_cast<Afterburner*>(p); }

// One step of the module's generator (reseeded whenever an afterburner is made): [0, 1).
static float Afterburner_Random(void) {
    // The unsigned sums wrap, which the generator relies on. Only the low 16 bits are used, so the
    // largest result is 65535 / 65536.
    uint32* s = planeparts.anRandom;
    s[2] ^= s[0] >> 7;
    s[1] ^= s[2];
    s[0] += s[1];
    return (float)(s[0] & 0xFFFFu) / 65536.0f;
}

float Afterburner_Step(float vIntensity, float vThrottle) {
    // The goal rises from 0 at throttle 0.81 with a slope of 1 / 0.44: throttle 1 gives 0.19 *
    // 2.2727 = 0.432, and 1.25 would give 1. From rest at throttle 1 the first tick yields about
    // 0.0086.
    const float vGoal = vThrottle > 0.81f ? (vThrottle - 0.81f) * 2.2727273f : 0.0f;
    return vIntensity != vGoal ? vIntensity * 0.98f + vGoal * 0.01999998f : vIntensity;
}

static void Afterburner_CreateHandler(QTask* ptQTask, void* pxContext) {
    MagicObj_CreateHandler(ptQTask, pxContext);
    A(ptQTask)->vIntensity = 0.0f;
    A(ptQTask)->vLength = 1.0f;
    // The seed is fixed, so making an afterburner restarts the sequence for the flames that
    // already exist as well.
    planeparts.anRandom[0] = 0xC8FB1A07u;
    planeparts.anRandom[1] = 0x39EA7756u;
    planeparts.anRandom[2] = 0x7FF13CCDu;
}

static void Afterburner_RunHandler(QTask* ptQTask) {
    Afterburner* a = A(ptQTask);
    const Plane* p = Plane_From(Owner(ptQTask));
    // An owner that is not a plane counts as throttle 0, which lets the flame fade out.
    a->vIntensity = Afterburner_Step(a->vIntensity, p ? p->vThrottle : 0.0f);
    // The length stays at its base of 1 until the intensity passes 1 / 1.4 = 0.714, then grows;
    // the flicker adds less than 0.2. Intensity 0.8 gives 1.12 to 1.32.
    a->vLength = fmaxf(1.0f, a->vIntensity * 1.4f) + Afterburner_Random() * 0.2f;
    // The stretch is along y, the axis the flame is also turned about, so the random turn does not
    // change where the flame points.
    PartModel(ptQTask)->vScale.vY = a->vLength;
    PlanePart_RunChildren(ptQTask);
}

// The flame turns about its own y axis by a new random angle each placement.
static void Afterburner_UpdateMagicObjHandler(QTask* ptQTask, void* pxContext) {
    const MagicObjUpdateInfo* u = static_cast<const MagicObjUpdateInfo*>(pxContext);
    if (!u || !u->pvPosition || !u->ptOrientation) return;
    Matrix3 tTurn;
    // Takes a further number from the shared generator, so how often flames are placed also
    // affects the flicker in the run handler. The value, below 1, is used directly as the angle.
    Math_MatrixRotationY(&tTurn, Afterburner_Random());
    Part_Place(ptQTask, u->pvPosition, u->ptOrientation, &PartModel(ptQTask)->tRelativePos, &tTurn);
}

// The view draws the afterburner: its node goes into the view's depth-sorted lists with the
// intensity as its colour.
static void Afterburner_EnterHandler(QTask* ptQTask, void*) {
    ModelObj* m = PartModel(ptQTask);
    float v = A(ptQTask)->vIntensity * 255.0f;
    // Clamping to 0..255 keeps one channel from spilling into the next when the value is packed
    // three times as grey: intensity 0.5 gives 127.5, cut to 127, so 0x7F7F7F.
    const int32 c = v <= 0.0f ? 0 : (v >= 255.0f ? 255 : Q_TruncToInt(v));
    AircraftPart_QueueNode(planeparts.nBurnerMethod, ptQTask, &m->tDynCubeObj.tQObj.tPosition, (c << 16) | (c << 8) | c);
    AircraftPart_EnterChildren(ptQTask);
}

// The flame is the afterburner's model, drawn while it burns (a colour above black).
int32 AfterburnerPrimitive(void* pxNode) {
    if (!pxNode) return 0;
    AircraftPartNode* n = static_cast<AircraftPartNode*>(pxNode);
    // An intensity below 1 / 255 has been truncated to black and draws nothing; the 0 returned
    // tells the caller so.
    if (!n->nColour) return 0;
    // The node's own context has to be active before the model is drawn, since nodes are drawn
    // later than they were queued.
    TransContext_SetActive(&n->tContext);
    ModelObj* m = PartModel(n->ptPart);
    AircraftPart_DrawModel(m, &m->tOrientation);
    return 1;
}

void Afterburner_RegisterTaskType(void) {
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, Afterburner_CreateHandler},
        {QTASK_EVENT_RUN, Afterburner_RunHandler},
        {QTASK_EVENT_DELETE, PlanePart_Delete},
        {MagicObj_GetUpdateEvent(), Afterburner_UpdateMagicObjHandler},
        {QTASK_EVENT_ENTER, Afterburner_EnterHandler},
        {MagicObj_GetEnterEvent(), AircraftPart_OwnerEnterHandler},
    };
    const TaskTypeDesc tDesc = {"Afterburner", (int32)sizeof(Afterburner), MagicObj_GetType(), TASKTYPEDESC_NONE,
                                TASKTYPEDESC_TABLE(atRows)};
    planeparts.eBurner = TaskTypeDesc_Register(&tDesc);
    // The enter handler queues nodes under this number, so the method must exist and have its
    // primitive set before a flame is drawn.
    planeparts.nBurnerMethod = RenderMode_CreateMethod("AfterburnerPrimitive");
    RenderMode_SetMethodAll(planeparts.nBurnerMethod, AfterburnerPrimitive);
    Script_RegisterIntConstant("TASKTYPE_AFTERBURNER", planeparts.eBurner);
    MagicObj_AddConfigChoice("TASKTYPE_AFTERBURNER");
}

void Afterburner_UnregisterTaskType(void) {
    Script_UnregisterSymbol("TASKTYPE_AFTERBURNER");
    TaskTypeDesc_Unregister(&planeparts.eBurner);
    // The check and the reset to -1 make a second call, or one without registration, skip the
    // free.
    if (planeparts.nBurnerMethod >= 0) RenderMode_FreeMethod(planeparts.nBurnerMethod);
    planeparts.nBurnerMethod = -1;
}
