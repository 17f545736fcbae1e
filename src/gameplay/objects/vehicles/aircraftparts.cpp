// Helicopter wheels and rotors (see aircraftparts.h): their parameters, placement, the rotor's
// lift and torque and the drawing of its blade copies.
#include "gameplay/objects/vehicles/aircraftparts.h"

#include <cmath>
#include <cstring>

#include "app/datascript.h"
#include "app/tasktypedesc.h"
#include "base/mem.h"
#include "game/data/magicobjconfig.h"
#include "game/gameservices.h"
#include "gameplay/objects/traversal/sightfilter.h"
#include "gameplay/objects/vehicles/carparts.h"
#include "gameplay/objects/vehicles/heli.h"
#include "render/d3d/d3dmeshdraw.h"
#include "render/lightsource.h"
#include "render/meshmethods.h"
#include "render/rendermode.h"
#include "script/script.h"
#include "world/physics/physicsobjtype.h"
#include "world/sprite3d.h"
#include "world/world.h"

// Runs the parts that hang on a helicopter: wheels that just follow it, doors that slide, and
// rotors that push it and draw themselves. Each starts from the common MagicObj creation, is
// placed again through Part_Place whenever its parent sends the update event, and shares one
// delete handler. Rotor drawing takes two steps: the enter event queues a node holding the view's
// transform, and RotorPrimitive later draws the model once per blade copy. This record holds the
// type ids and the render method, filled at registration and read by the rest.
static struct {
    uint16 eWheel = QTASK_TYPE_UNDEFINED, eRotor = QTASK_TYPE_UNDEFINED, eDoor = QTASK_TYPE_UNDEFINED;
    // Negative means no method exists; AircraftPart_QueueNode then refuses to queue anything.
    int32 nRotorMethod = -1;
} parts;

int32 Rotor_GetRenderMethod(void) { return parts.nRotorMethod; }

// Valid only for tasks whose structure begins with a MagicObj, as the wheel, door and rotor are
// used here.
static ModelObj* PartModel(QTask* p) { return &reinterpret_cast<MagicObj*>(p)->tRigid.tModelObj; }

// Reserves a node in the render queue and files it by depth. Returns null when there is no method,
// no active transform, no list to file into or no queue memory, so a caller must test the result
// before using it.
AircraftPartNode* AircraftPart_QueueNode(int32 nMethod, QTask* ptPart, const Vector3d* ptAt, int32 nColour) {
    RenderView* ptView = RenderQueue_GetCurrentView();
    if (nMethod < 0 || !TransContext_IsActive() || !ptView->ptLists || ptView->nLists < 1) return nullptr;
    AircraftPartNode* n = static_cast<AircraftPartNode*>(RenderQueue_Alloc((int32)sizeof(AircraftPartNode)));
    if (!n) return nullptr;
    n->tNode.nMethod = nMethod;
    n->nColour = nColour;
    n->ptPart = ptPart;
    // Copied by value because the node is drawn later, when another transform may be active.
    n->tContext = *TransContext_GetActive();
    const float* f = &n->tContext.afAxes[6];
    // This is the depth along the view's third axis, not the straight distance, so it can be
    // negative for a part behind the view.
    const double d = (ptAt->vX - n->tContext.tPosition.vX) * f[0] + (ptAt->vY - n->tContext.tPosition.vY) * f[1] +
                     (ptAt->vZ - n->tContext.tPosition.vZ) * f[2];
    int32 nList = Float_Log2Bucket((float)d);
    // The order of the two limits matters. With a single list the first raises the index to 1 and
    // the second brings it back to 0, the only valid list; the other way round would leave it at
    // 1.
    if (nList < 1) nList = 1;
    if (nList > ptView->nLists - 1) nList = ptView->nLists - 1;
    RenderQueue_AddNode(nList, &n->tNode);
    return n;
}

void AircraftPart_EnterChildren(QTask* ptPart) {
    ModelObj* m = PartModel(ptPart);
    // Lives on the stack, so children may use it only while the event is being handled.
    MagicObjEnterInfo tInfo{m->tDynCubeObj.tQObj.tPosition, m->tOrientation, 1};
    QTask_TriggerOptionalEventOnEachChild(ptPart, MagicObj_GetEnterEvent(), &tInfo);
}

void AircraftPart_DrawModel(ModelObj* m, const Matrix3* ptOrientation) {
    const int32 nMode = RenderMode_GetCurrent();
    // Without a current render mode or a loaded model there is nothing to draw, and the draw
    // object stays untouched.
    if (nMode < 0 || !m->ptModel) return;
    MeshDrawRequest tRequest{};
    tRequest.ptObject = ModelObj_GetDrawObject(m);
    // The caller's orientation goes into the draw object for this request, which is how a rotor
    // draws one model several times at different angles.
    tRequest.ptObject->tOrientation = *ptOrientation;
    tRequest.pnLights = Lightsource_Snapshot(&tRequest.nLights);
    tRequest.isVisibilityKnown = 1;
    RenderMode_CallMethod(nMode, MeshMethods_GetIds()->nDrawRigidMesh, &tRequest);
}

uint16 HeliDoor_GetTaskType(void) { return parts.eDoor; }

uint16 HeliWheel_GetTaskType(void) { return parts.eWheel; }
uint16 Rotor_GetTaskType(void) { return parts.eRotor; }

static void AircraftPart_Delete(QTask* p) {
    ModelObj* m = PartModel(p);
    // The part leaves the world before the base handler takes it down, so the world holds no
    // object that is being deleted. A part that was never registered skips this.
    if (m->ptWorld && DynCubeObj_IsRegistered(&m->tDynCubeObj)) World_RemoveObject(m->ptWorld, &m->tDynCubeObj);
    MagicObj_DeleteHandler(p);
}

// The part at its parent without a turn of its own.
static void AircraftPart_Follow(QTask* p, void* pxContext) {
    const MagicObjUpdateInfo* u = static_cast<const MagicObjUpdateInfo*>(pxContext);
    // An incomplete update leaves the part where it last stood.
    if (!u || !u->pvPosition || !u->ptOrientation) return;
    Matrix3 tNone;
    Matrix3_Identity(&tNone);
    Part_Place(p, u->pvPosition, u->ptOrientation, &PartModel(p)->tRelativePos, &tNone);
}

// Linked to hit events which the part itself should let pass without effect.
static void AircraftPart_Nothing(QTask*, void*) {}

/*
==============================================================================
HELI WHEEL
==============================================================================
*/

static void HeliWheel_CreateHandler(QTask* ptQTask, void* pxContext) {
    HeliWheel* w = reinterpret_cast<HeliWheel*>(ptQTask);
    // The base creation comes first; the lines below then fill in the wheel's own fields.
    MagicObj_CreateHandler(ptQTask, pxContext);
    const MagicObjCreateInfo* I = static_cast<const MagicObjCreateInfo*>(pxContext);
    // Lengths are kept at 4096 units to the metre: 0.3 m becomes 1228.8 and 0.15 m becomes 614.4.
    w->tOwn = HeliWheelParameters{0.3f * 4096.0f, 0.15f * 4096.0f};
    // Only the pointer is kept, so a block handed in must outlive the wheel. Without one the wheel
    // points at its own defaults.
    w->ptParameters = I && I->pxParameters ? static_cast<const HeliWheelParameters*>(I->pxParameters) : &w->tOwn;
}

// The spring radius first, then the wheel radius, both in metres.
static void HeliWheel_ParseHandler(QTask*, void* pxContext) {
    MagicObjParseInfo* ptInfo = static_cast<MagicObjParseInfo*>(pxContext);
    if (!ptInfo || !ptInfo->pxParameters || !ptInfo->ptArguments) return;
    HeliWheelParameters* r = static_cast<HeliWheelParameters*>(ptInfo->pxParameters);
    // Converts the script's metres to units, so 0.5 is stored as 2048.
    r->vSpringRadius = (float)Script_GetFloatArg(ptInfo->ptArguments, ptInfo->nFirstArgument) * 4096.0f;
    r->vRadius = (float)Script_GetFloatArg(ptInfo->ptArguments, ptInfo->nFirstArgument + 1) * 4096.0f;
}

static void HeliWheel_UpdateTagItemsHandler(QTask*, void* pxContext) {
    QTask* o = nullptr;
    HeliWheelParameters* r =
        static_cast<HeliWheelParameters*>(Part_NewConfigBlock(pxContext, (int32)sizeof(HeliWheelParameters), &o));
    // No block means there is nothing to fill in.
    if (!r) return;
    // These values stay in metres, as the labels say; the conversion to units belongs to the parse
    // handler.
    r->vSpringRadius = Part_TagReal(o, "HELIWHEEL - Spring radius (m)", 0.15f, 0.0f, 20.0f);
    r->vRadius = Part_TagReal(o, "HELIWHEEL - Wheel radius (m)", 0.3f, 0.0f, 20.0f);
}

void HeliWheel_RegisterTaskType(void) {
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, HeliWheel_CreateHandler},
        {QTASK_EVENT_RUN, static_cast<QTaskEventHandlerNoContext>([](QTask*) {})},
        {QTASK_EVENT_DELETE, AircraftPart_Delete},
        {MagicObj_GetUpdateEvent(), AircraftPart_Follow},
        {ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_HIT), AircraftPart_Nothing},
        {ObjectEvents_GetEvent(OBJECTEVENT_EXPLOSION_HIT), AircraftPart_Nothing},
        {MagicObj_GetParseParametersEvent(), HeliWheel_ParseHandler},
        {MagicObj_GetParameterSizeEvent(), static_cast<QTaskEventHandler>([](QTask*, void* x) {
             if (x) *static_cast<int32*>(x) = (int32)sizeof(HeliWheelParameters);
         })},
    };
    const TaskTypeDesc tDesc = {"HeliWheel", (int32)sizeof(HeliWheel), MagicObj_GetType(), TASKTYPEDESC_NONE,
                                TASKTYPEDESC_TABLE(atRows)};
    parts.eWheel = TaskTypeDesc_Register(&tDesc);
    // QTASK_MAX_EVENTS stands for an event that does not exist, so the tag handler is linked only
    // when there is an id for it.
    if (MagicObjConfig_GetUpdateTagItemsEvent() != QTASK_MAX_EVENTS) {
        const QTaskHandlerRow atEditor[] = {{MagicObjConfig_GetUpdateTagItemsEvent(), HeliWheel_UpdateTagItemsHandler}};
        QTASK_LINK_HANDLERS(parts.eWheel, atEditor);
    }
    Script_RegisterIntConstant("TASKTYPE_HELIWHEEL", parts.eWheel);
    MagicObj_AddConfigChoice("TASKTYPE_HELIWHEEL");
}

void HeliWheel_UnregisterTaskType(void) {
    Script_UnregisterSymbol("TASKTYPE_HELIWHEEL");
    TaskTypeDesc_Unregister(&parts.eWheel);
}

/*
==============================================================================
HELI DOOR
==============================================================================
*/

static HeliDoor* D(QTask* p) { return reinterpret_cast<HeliDoor*>(p); }

// Sets only the goal; the door gets there through the steps of its run handler, and can be turned
// round halfway.
void HeliDoor_SetOpen(HeliDoor* d, uint8 isOpen) {
    if (d) d->isOpen = isOpen;
}

// Moves the offset by at most vSpeed towards the goal and lands on it exactly instead of swinging
// past. With a distance of 10854.4 and a speed of 81.92, 132 steps reach about 10813.4 and the
// 133rd stops at 10854.4. A speed of 0 leaves the door still.
float HeliDoor_Step(float vOffset, int isOpen, const HeliDoorParameters* p) {
    const float vGoal = isOpen ? p->vDistance : 0.0f;
    if (vOffset < vGoal) return vOffset + p->vSpeed >= vGoal ? vGoal : vOffset + p->vSpeed;
    if (vOffset > vGoal) return vOffset - p->vSpeed <= vGoal ? vGoal : vOffset - p->vSpeed;
    return vOffset;
}

static void HeliDoor_CreateHandler(QTask* ptQTask, void* pxContext) {
    HeliDoor* d = D(ptQTask);
    MagicObj_CreateHandler(ptQTask, pxContext);
    const MagicObjCreateInfo* I = static_cast<const MagicObjCreateInfo*>(pxContext);
    // The defaults are the first axis, 0.6 * 136.53334 = 81.92 units per run and 2.65 m = 10854.4
    // units.
    d->tOwn = HeliDoorParameters{0, 0.6f * 136.53334f, 2.65f * 4096.0f};
    d->ptParameters = I && I->pxParameters ? static_cast<const HeliDoorParameters*>(I->pxParameters) : &d->tOwn;
    d->vOffset = 0.0f;
    d->isOpen = 0;
}

static void HeliDoor_RunHandler(QTask* ptQTask) {
    HeliDoor* d = D(ptQTask);
    // Changes the number only; the door is seen to move at its next update event, which adds the
    // offset to its place.
    d->vOffset = HeliDoor_Step(d->vOffset, d->isOpen, d->ptParameters);
}

// The door slides: its offset moves along the axis before it is turned with the helicopter.
static void HeliDoor_UpdateMagicObjHandler(QTask* ptQTask, void* pxContext) {
    const MagicObjUpdateInfo* u = static_cast<const MagicObjUpdateInfo*>(pxContext);
    if (!u || !u->pvPosition || !u->ptOrientation) return;
    HeliDoor* d = D(ptQTask);
    // A copy, so that tRelativePos keeps the closed position. Adding the offset to the original
    // would pile it up with each update.
    Vector3 o = PartModel(ptQTask)->tRelativePos;
    const int32 e = d->ptParameters->eAxis;
    // An axis other than 0, 1 or 2 matches none of the tests, and the door then stays in its
    // closed place.
    if (e == 0) o.vX += d->vOffset;
    if (e == 1) o.vY += d->vOffset;
    if (e == 2) o.vZ += d->vOffset;
    Matrix3 tNone;
    Matrix3_Identity(&tNone);
    Part_Place(ptQTask, u->pvPosition, u->ptOrientation, &o, &tNone);
}

// Bullets that strike the door strike its helicopter.
static void HeliDoor_WeaponHitHandler(QTask* ptQTask, void* pxContext) {
    QTask* ptOwner = D(ptQTask)->tMagic.ptOwner;
    // The hit record is passed on unchanged; a door without an owner drops the hit.
    if (ptOwner) QTask_TriggerOptionalQTaskEvent(ptOwner, ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_HIT), pxContext);
}

static void HeliDoor_LineOfSightHandler(QTask* ptQTask, void* pxContext) {
    SightFilterRecord* q = static_cast<SightFilterRecord*>(pxContext);
    if (!q) return;
    QTask* ptOwner = D(ptQTask)->tMagic.ptOwner;
    // The answer is 0 when either entry names the door or the first names its owner, so a sight
    // test that leaves out the helicopter leaves out its door as well. In other cases it is 1.
    q->bResult = (q->aptLeaveOut[0] == ptQTask || q->aptLeaveOut[1] == ptQTask || q->aptLeaveOut[0] == ptOwner) ? 0 : 1;
}

static void HeliDoor_ParseHandler(QTask*, void* pxContext) {
    MagicObjParseInfo* ptInfo = static_cast<MagicObjParseInfo*>(pxContext);
    if (!ptInfo || !ptInfo->pxParameters || !ptInfo->ptArguments) return;
    HeliDoorParameters* r = static_cast<HeliDoorParameters*>(ptInfo->pxParameters);
    const int32 n = ptInfo->nFirstArgument;
    // The arguments come in the order axis, speed, distance, starting at nFirstArgument.
    r->eAxis = Script_GetIntArg(ptInfo->ptArguments, n);
    r->vSpeed = (float)Script_GetFloatArg(ptInfo->ptArguments, n + 1) * 136.53334f;
    r->vDistance = (float)Script_GetFloatArg(ptInfo->ptArguments, n + 2) * 4096.0f;
}

static void HeliDoor_UpdateTagItemsHandler(QTask*, void* pxContext) {
    QTask* o = nullptr;
    HeliDoorParameters* r =
        static_cast<HeliDoorParameters*>(Part_NewConfigBlock(pxContext, (int32)sizeof(HeliDoorParameters), &o));
    if (!r) return;
    r->eAxis = Part_TagInt(o, "HELIDOOR - Movement axis", 0, 0, 2);
    // Stored as metres per second and metres, without the factors the parse handler applies.
    r->vSpeed = Part_TagReal(o, "HELIDOOR - Movement speed (m/s)", 0.6f, 0.0f, 100.0f);
    r->vDistance = Part_TagReal(o, "HELIDOOR - Movement distance (m)", 2.65f, 0.0f, 100.0f);
}

void HeliDoor_RegisterTaskType(void) {
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, HeliDoor_CreateHandler},
        {QTASK_EVENT_RUN, HeliDoor_RunHandler},
        {QTASK_EVENT_DELETE, AircraftPart_Delete},
        {MagicObj_GetUpdateEvent(), HeliDoor_UpdateMagicObjHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_HIT), HeliDoor_WeaponHitHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_EXPLOSION_HIT), AircraftPart_Nothing},
        {MagicObj_GetParseParametersEvent(), HeliDoor_ParseHandler},
        {MagicObj_GetParameterSizeEvent(), static_cast<QTaskEventHandler>([](QTask*, void* x) {
             if (x) *static_cast<int32*>(x) = (int32)sizeof(HeliDoorParameters);
         })},
        {AIDetection_GetLineOfSightEvent(), HeliDoor_LineOfSightHandler},
    };
    const TaskTypeDesc tDesc = {"HeliDoor", (int32)sizeof(HeliDoor), MagicObj_GetType(), TASKTYPEDESC_NONE,
                                TASKTYPEDESC_TABLE(atRows)};
    parts.eDoor = TaskTypeDesc_Register(&tDesc);
    if (MagicObjConfig_GetUpdateTagItemsEvent() != QTASK_MAX_EVENTS) {
        const QTaskHandlerRow atEditor[] = {{MagicObjConfig_GetUpdateTagItemsEvent(), HeliDoor_UpdateTagItemsHandler}};
        QTASK_LINK_HANDLERS(parts.eDoor, atEditor);
    }
    Script_RegisterIntConstant("TASKTYPE_HELIDOOR", parts.eDoor);
    // The values must match the axis tests in HeliDoor_UpdateMagicObjHandler.
    Script_RegisterIntConstant("HELIDOOR_AXIS_X", 0);
    Script_RegisterIntConstant("HELIDOOR_AXIS_Y", 1);
    Script_RegisterIntConstant("HELIDOOR_AXIS_Z", 2);
    MagicObj_AddConfigChoice("TASKTYPE_HELIDOOR");
}

void HeliDoor_UnregisterTaskType(void) {
    // Takes back each symbol that registration defined; a constant added there needs its name here
    // too.
    for (const char* z : {"TASKTYPE_HELIDOOR", "HELIDOOR_AXIS_X", "HELIDOOR_AXIS_Y", "HELIDOOR_AXIS_Z"})
        Script_UnregisterSymbol(z);
    TaskTypeDesc_Unregister(&parts.eDoor);
}

/*
==============================================================================
ROTOR
==============================================================================
*/

const RotorPhysicsType* Rotor_GetPhysicsType(const Rotor* r) {
    // Null when the model name matched no physics type, so callers test the result. The block
    // behind it is the one filled by Rotor_ParseTypeHandler.
    return r->ptType ? static_cast<const RotorPhysicsType*>(r->ptType->pxTypeBlock) : nullptr;
}

static void Rotor_CreateHandler(QTask* ptQTask, void* pxContext) {
    Rotor* r = reinterpret_cast<Rotor*>(ptQTask);
    MagicObj_CreateHandler(ptQTask, pxContext);
    const MagicObjCreateInfo* I = static_cast<const MagicObjCreateInfo*>(pxContext);
    // The physics type is looked up by the model's name. With no name or no match the rotor still
    // exists, but gives no force and draws no blades.
    r->ptType = I && I->pzModel && I->pzModel[0] ? PhysicsObjType_Find(I->pzModel) : nullptr;
    r->vSpinAngle = 0.0f;
}

static void Rotor_RunHandler(QTask* ptQTask) {
    Rotor* r = reinterpret_cast<Rotor*>(ptQTask);
    const RotorPhysicsType* t = Rotor_GetPhysicsType(r);
    Heli* h = Heli_From(r->tMagic.ptOwner);
    if (t && h) {
        PhysicsObj* P = &h->tVehicle.tPhysics;
        const float vThrottle = h->vThrottle;
        // The mass of the physics type takes precedence; the body's own mass serves when the
        // helicopter has no type.
        const float m = P->ptPhysicsType ? PhysicsObjType_GetMass(P->ptPhysicsType) : P->tBody.vMass;
        // At throttle 1 the lift is as large as the helicopter's weight, and at 0.5 half of it.
        const float L = m * vThrottle * PHYSICSOBJ_GRAVITY;
        const Matrix3* R = &h->tVehicle.tPhysics.tRigid.tModelObj.tOrientation;
        RigidBodyForce f{};
        if (t->isMain && L != 0.0f) {
            Vector3 vForward, vUp;
            Matrix3_GetColumnY(&vForward, R);
            Matrix3_GetColumnZ(&vUp, R);
            // Stays 0 when the nose points straight up or down and there is no horizontal heading
            // to measure against; the cosine below is then 1.
            float a = 0.0f;
            if (vForward.vX != 0.0f || vForward.vY != 0.0f) {
                // Flattened and normalized, the forward axis becomes the heading alone, so c tells
                // how far the up axis leans towards it.
                vForward.vZ = 0.0f;
                Vector3_Normalize(&vForward);
                float c = vForward.vX * vUp.vX + vForward.vY * vUp.vY + vForward.vZ * vUp.vZ;
                // Rounding can push the product slightly past 1, where acosf would return NaN.
                c = c > 1.0f ? 1.0f : (c < -1.0f ? -1.0f : c);
                a = acosf(c);
            }
            // The second component grows as the machine tips forward. Level flight gives c = 0, an
            // angle of 90 degrees and no push; with the nose 10 degrees down c is about 0.17, and
            // so is the push as a share of L. The third component stays L at any tilt.
            f.vForce = Vector3{0.0f, cosf(a) * L, L};
            RigidBody_AddForce(&P->tBody, &f);
        }
        // The sideways push applies only when the last physics step had no contacts, so a
        // helicopter on the ground is not turned by it.
        if (vThrottle != 0.0f && P->nContactsLastStep == 0 && (t->isMain || t->isTail)) {
            const float k = m * vThrottle * 2.5f;
            // Main and tail rotor push equally hard in opposite directions at the same point, so a
            // pair at the same throttle cancels out. With a mass of 2000 and throttle 1 that is
            // 5000 against -5000. A type flagged as both counts as tail.
            f.vForce = Vector3{t->isTail ? -k : k, 0.0f, 0.0f};
            // 8192 units are 2 m along the second axis; the distance from the origin is what gives
            // the push its turning effect.
            f.vPoint = Vector3{0.0f, 8192.0f, 0.0f};
            RigidBody_AddForce(&P->tBody, &f);
        }
        // Four copies with a step of 0.1 advance the angle by 0.4 per run at full throttle; at
        // throttle 0 the rotor stands still.
        r->vSpinAngle += (float)t->nCopies * t->vSpinStep * vThrottle;
    }
    // Outside the test, so children run even when the rotor has no type or no helicopter.
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
}

// Tilts the blades by the missing throttle, then corrects for the climb speed, and keeps the
// result between -b and b, which needs b to be zero or more. With b = 0.2 and no climb, throttle
// 0.25 gives -0.15 and throttle 1 gives 0. Throttle above 1 tips them the other way, by at most a
// tenth of b before the climb term.
float Rotor_FlapAngle(float vThrottle, float vClimb, float b, float vReal0) {
    float a = 1.0f - vThrottle;
    a = a < -0.1f ? -0.1f : (a > 1.0f ? 1.0f : a);
    float f = -(a * b);
    // The test guards the division; a zero vReal0 leaves the climb out.
    if (vReal0 != 0.0f) f -= b * vClimb * 0.0263671875f / (vReal0 * 0.4f);
    return f < -b ? -b : (f > b ? b : f);
}

// The view draws the rotor: its node is queued; the blades are drawn when the queue is flushed.
static void Rotor_EnterHandler(QTask* ptQTask, void*) {
    ModelObj* m = PartModel(ptQTask);
    AircraftPart_QueueNode(parts.nRotorMethod, ptQTask, &m->tDynCubeObj.tQObj.tPosition, 0);
    // Children are told even when the rotor's own node could not be queued.
    AircraftPart_EnterChildren(ptQTask);
}

void AircraftPart_OwnerEnterHandler(QTask* ptQTask, void* pxContext) {
    // Only a part that is not registered turns its owner's enter event into a plain one; a
    // registered part does nothing here.
    if (!DynCubeObj_IsRegistered(&PartModel(ptQTask)->tDynCubeObj))
        QTask_TriggerOptionalQTaskEvent(ptQTask, QTASK_EVENT_ENTER, pxContext);
}

// Draws one queued rotor and returns 1, or 0 when there is no node or no physics type. Throttle
// and velocity are read now, at drawing time, while the transform dates from the queueing.
int32 RotorPrimitive(void* pxNode) {
    if (!pxNode) return 0;
    AircraftPartNode* n = static_cast<AircraftPartNode*>(pxNode);
    Rotor* r = reinterpret_cast<Rotor*>(n->ptPart);
    const RotorPhysicsType* t = Rotor_GetPhysicsType(r);
    if (!t) return 0;
    // These zeros stand when the owner is no helicopter: the blades then rest at -vMaxFlap.
    float vThrottle = 0.0f, vClimb = 0.0f, vReal0 = 0.0f;
    if (Heli* h = Heli_From(r->tMagic.ptOwner)) {
        vThrottle = h->vThrottle;
        Vector3 vUp;
        Matrix3_GetColumnZ(&vUp, &h->tVehicle.tPhysics.tRigid.tModelObj.tOrientation);
        const Vector3& v = h->tVehicle.tPhysics.tBody.vVelocity;
        // The speed along the helicopter's own up axis, not along the world's vertical.
        vClimb = v.vX * vUp.vX + v.vY * vUp.vY + v.vZ * vUp.vZ;
        if (const HeliPhysicsType* p = Heli_GetPhysicsType(h)) vReal0 = p->tVehicle.avParam[0];
    }
    Matrix3 tFlap;
    Math_MatrixRotationZ(&tFlap, Rotor_FlapAngle(vThrottle, vClimb, t->vMaxFlap, vReal0));
    // The gap between neighbouring copies. A step of 0.1 at half throttle sets them 0.05 apart; at
    // throttle 0 they all fall on the same place.
    const float s = t->vSpinStep * vThrottle;
    float vAngle = r->vSpinAngle * 21.362831f;
    // Brings back the transform saved in the node, since the active one may have changed since
    // queueing.
    TransContext_SetActive(&n->tContext);
    ModelObj* m = PartModel(n->ptPart);
    for (int32 i = 0; i < t->nCopies; i++) {
        Matrix3 tSpin, tTurned, tCopy;
        Math_MatrixRotationX(&tSpin, vAngle);
        // The spin is applied to the model's orientation first and the flap to the result;
        // rotations do not commute, so swapping the two would tilt the blades differently.
        ModelObj_MulOrientation(&tTurned, &m->tOrientation, &tSpin);
        ModelObj_MulOrientation(&tCopy, &tTurned, &tFlap);
        // Repeated float products drift away from a pure rotation, so a matrix with a high count
        // is straightened before it is drawn.
        if (tCopy.nCount > 1000) Matrix3_Orthonormalize(&tCopy);
        AircraftPart_DrawModel(m, &tCopy);
        vAngle += s;
    }
    return 1;
}

static void Rotor_UpdateMagicObjHandler(QTask* ptQTask, void* pxContext) {
    // The rotor is placed first because the record below points at its new position and
    // orientation; sent earlier, the children would trail one update behind.
    AircraftPart_Follow(ptQTask, pxContext);
    ModelObj* m = PartModel(ptQTask);
    MagicObjUpdateInfo u{&m->tDynCubeObj.tQObj.tPosition, &m->tOrientation, ptQTask};
    QTask_TriggerOptionalEventOnEachChild(ptQTask, MagicObj_GetUpdateEvent(), &u);
}

// The size must be that of the structure Rotor_ParseTypeHandler writes, since this is how large a
// block it asks for.
static void Rotor_TypeSizeHandler(QTask*, void* pxContext) {
    *static_cast<int32*>(pxContext) = (int32)sizeof(RotorPhysicsType);
}

static void Rotor_ParseTypeHandler(QTask*, void* pxContext) {
    DataScriptParseRequest* R = static_cast<DataScriptParseRequest*>(pxContext);
    RotorPhysicsType* b = static_cast<RotorPhysicsType*>(R->pxBlock);
    ScriptArgList* a = R->ptArgs;
    int32 i = R->nIndex;
    // Six values are read, from i to i + 5, so testing the last one covers them all. If it is
    // missing, nothing is written and nothing counts as consumed.
    if (!Script_IsArgumentValid(a, i + 5)) {
        Script_Warning("DefinePhysicsObjType: the rotor values are missing");
        R->nConsumed = 0;
        return;
    }
    b->isMain = (uint8)Script_GetIntArg(a, i++);
    b->isTail = (uint8)Script_GetIntArg(a, i++);
    b->nCopies = Script_GetIntArg(a, i++);
    // Degrees to radians: 10 becomes about 0.1745.
    b->vMaxFlap = (float)Script_GetFloatArg(a, i++) * 0.017453293f;
    b->vSpinStep = (float)Script_GetFloatArg(a, i++);
    Script_GetStringArg(a, i++, b->zName, sizeof(b->zName));
    // Each read moved i on by one, so this comes to 6.
    R->nConsumed = i - R->nIndex;
}

void Rotor_RegisterTaskType(void) {
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, Rotor_CreateHandler},
        {QTASK_EVENT_RUN, Rotor_RunHandler},
        {QTASK_EVENT_DELETE, AircraftPart_Delete},
        {MagicObj_GetUpdateEvent(), Rotor_UpdateMagicObjHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_EXPLOSION_HIT), AircraftPart_Nothing},
        {PhysicsObjType_GetParseEvent(), Rotor_ParseTypeHandler},
        {PhysicsObjType_GetSizeEvent(), Rotor_TypeSizeHandler},
        {QTASK_EVENT_ENTER, Rotor_EnterHandler},
        {MagicObj_GetEnterEvent(), AircraftPart_OwnerEnterHandler},
    };
    const TaskTypeDesc tDesc = {"Rotor", (int32)sizeof(Rotor), MagicObj_GetType(), TASKTYPEDESC_NONE,
                                TASKTYPEDESC_TABLE(atRows)};
    parts.eRotor = TaskTypeDesc_Register(&tDesc);
    Script_RegisterIntConstant("TASKTYPE_ROTOR", parts.eRotor);
    MagicObj_AddConfigChoice("TASKTYPE_ROTOR");
    parts.nRotorMethod = RenderMode_CreateMethod("RotorPrimitive");
    // The same function serves in all render modes; AircraftPart_DrawModel picks the current mode
    // itself.
    RenderMode_SetMethodAll(parts.nRotorMethod, RotorPrimitive);
}

void Rotor_UnregisterTaskType(void) {
    Script_UnregisterSymbol("TASKTYPE_ROTOR");
    TaskTypeDesc_Unregister(&parts.eRotor);
    if (parts.nRotorMethod >= 0) RenderMode_FreeMethod(parts.nRotorMethod);
    // Back to -1 so that nothing is queued under a freed method and a second call frees nothing.
    parts.nRotorMethod = -1;
}
