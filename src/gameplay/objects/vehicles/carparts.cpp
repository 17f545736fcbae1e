// Wheels, car doors and landing-gear legs: creation from the vehicle's magic points, their motion
// each tick and their pose on the vehicle.
#include "gameplay/objects/vehicles/carparts.h"

#include <cmath>
#include <cstring>

#include "app/datascript.h"
#include "app/tagitem.h"
#include "app/tasktypedesc.h"
#include "base/mem.h"
#include "game/data/magicobjconfig.h"
#include "game/gameservices.h"
#include "gameplay/ai/senses/aidetection.h"
#include "gameplay/objects/lifts/placedmodel.h"
#include "gameplay/objects/traversal/sightfilter.h"
#include "gameplay/objects/vehicles/car.h"
#include "script/script.h"
#include "world/physics/physicsobjtype.h"
#include "world/world.h"

// Degrees to radians. Angles held in parts are in radians, while scripts and editor items speak in
// degrees.
static const float carparts_vDegree = 3.14159265f / 180.0f;

// State shared by the three part types: type numbers, the gear event and the parameters used when
// a part has no configuration. The Register functions fill it, so they must run before parts are
// created.
static struct {
    uint16 eWheel = QTASK_TYPE_UNDEFINED, eDoor = QTASK_TYPE_UNDEFINED, eGear = QTASK_TYPE_UNDEFINED;
    // QTASK_MAX_EVENTS stands for "no event yet". Gear_UnregisterTaskType puts this value back.
    uint16 eGearState = QTASK_MAX_EVENTS;
    // Set when Gear_RegisterTaskType had to create the event itself, so that unregistering leaves
    // an event made elsewhere alone.
    uint8 isOwnGearState = 0;
    GearParameters tGearDefaults;
    CarDoorParameters tDoorDefaults;
} carparts;

uint16 Wheel_GetTaskType(void) { return carparts.eWheel; }
uint16 CarDoor_GetTaskType(void) { return carparts.eDoor; }
uint16 Gear_GetTaskType(void) { return carparts.eGear; }
uint16 Gear_GetStateEvent(void) { return carparts.eGearState; }

// The cast relies on the part's structure beginning with its MagicObj, as the part types are
// registered as derived from that type.
static ModelObj* PartModel(QTask* p) { return &reinterpret_cast<MagicObj*>(p)->tRigid.tModelObj; }

// Null when there is no vehicle, when the car type is not registered or when the vehicle is of
// another kind. Wheels may sit on vehicles that are not cars, so callers must handle null.
static Car* Part_Car(QTask* ptVehicle) {
    if (!ptVehicle || Car_GetTaskType() == QTASK_TYPE_UNDEFINED) return nullptr;
    return QTask_IsQTaskTypeDerived(QTask_GetType(ptVehicle), Car_GetTaskType()) ? reinterpret_cast<Car*>(ptVehicle)
                                                                                  : nullptr;
}

// The part passes sight lines that its own vehicle looks along, and those of which it is an end.
static void Part_LineOfSight(QTask* ptQTask, void* pxContext) {
    SightFilterRecord* q = static_cast<SightFilterRecord*>(pxContext);
    if (!q) return;
    QTask* ptOwner = reinterpret_cast<MagicObj*>(ptQTask)->ptOwner;
    // The owner is compared with the first entry only. A line that merely ends at the vehicle can
    // therefore still be stopped by its part, while one that starts there is not.
    q->bResult = (q->aptLeaveOut[0] == ptQTask || q->aptLeaveOut[1] == ptQTask || q->aptLeaveOut[0] == ptOwner) ? 0 : 1;
}

// The part on its parent: offset turned by the parent's orientation plus its position; orientation
// the parent's times the base times the part's own turn.
void Part_Place(QTask* ptQTask, const Vector3d* ptParentAt, const Matrix3* ptParentOrientation,
                       const Vector3* ptOffset, const Matrix3* ptTurn) {
    ModelObj* m = PartModel(ptQTask);
    Vector3 o;
    ModelObj_MulVector(&o, ptParentOrientation, ptOffset);
    const Vector3d tAt{ptParentAt->vX + o.vX, ptParentAt->vY + o.vY, ptParentAt->vZ + o.vZ};
    // An object registered in the world is moved through the world, which is also given its
    // radius. Writing the position directly is left for parts that are not registered.
    if (m->ptWorld && DynCubeObj_IsRegistered(&m->tDynCubeObj))
        World_MoveObject(m->ptWorld, &m->tDynCubeObj, &tAt, RigidDynCubeObj_GetRadius(&reinterpret_cast<MagicObj*>(ptQTask)->tRigid));
    else
        m->tDynCubeObj.tQObj.tPosition = tAt;
    Matrix3 tBase;
    // The base orientation goes in between the parent's and the part's turn, so the turn is about
    // the part's own axes as they lie after the base. Wheel_Pose depends on this step when it
    // swaps the base out.
    ModelObj_MulOrientation(&tBase, ptParentOrientation, &m->tRelativeOrientation);
    ModelObj_MulOrientation(&m->tOrientation, &tBase, ptTurn);
}

// Runs the base type's create handler on the part. The create handlers below call it first and
// read tMagic.ptOwner only afterwards.
static void Part_CallMagicCreate(QTask* ptQTask, void* pxContext) {
    PlacedModel_CallTypeHandler(MagicObj_GetType(), QTASK_EVENT_CREATE, ptQTask, pxContext);
}
static void Part_CallMagicDelete(QTask* ptQTask) {
    PlacedModel_CallTypeHandlerNoContext(MagicObj_GetType(), QTASK_EVENT_DELETE, ptQTask);
}

// Reads the named item, creating it with the default and limits if it is absent. The limits go to
// the creation alone: the value of an existing item is returned as it is. If creation fails, the
// default is returned.
float Part_TagReal(QTask* o, const char* zName, float vDefault, float vLow, float vHigh) {
    TagItem* t = TagItem_Find(o, zName);
    if (!t) t = reinterpret_cast<TagItem*>(TagItem_CreateReal32Ex(zName, o, vDefault, vLow, vHigh));
    return t ? t->uValue.vValue : vDefault;
}
int32 Part_TagInt(QTask* o, const char* zName, int32 nDefault, int32 nLow, int32 nHigh) {
    TagItem* t = TagItem_Find(o, zName);
    if (!t) t = reinterpret_cast<TagItem*>(TagItem_CreateInt32Ex(zName, o, nDefault, nLow, nHigh));
    return t ? t->uValue.nValue : nDefault;
}

// The configuration's block made anew (nSize bytes); null when the context names none.
void* Part_NewConfigBlock(void* pxContext, int32 nSize, QTask** pptTagOwner) {
    const MagicObjTagInfo* ptInfo = static_cast<const MagicObjTagInfo*>(pxContext);
    // On this return *pptTagOwner is not written, so callers must test the result before they use
    // the owner.
    if (!ptInfo || !ptInfo->ptConfig || !ptInfo->ptTagOwner) return nullptr;
    MagicObjConfig* c = reinterpret_cast<MagicObjConfig*>(ptInfo->ptConfig);
    // The former block is released before its replacement is allocated, so a pointer kept to it is
    // dead after this call.
    Mem_Free(c->pxParameters);
    c->pxParameters = MEM_ALLOC(nSize, 4);
    // Cleared so that fields the caller does not fill read as zero.
    memset(c->pxParameters, 0, (size_t)nSize);
    *pptTagOwner = ptInfo->ptTagOwner;
    return c->pxParameters;
}

/*
==============================================================================
WHEEL
==============================================================================
*/

static Wheel* W(QTask* p) { return reinterpret_cast<Wheel*>(p); }

// The result is above zero in every case, because Wheel_RunHandler divides by it. A missing type
// or a radius of zero or less gives 1.
static float Wheel_Radius(const Wheel* w) {
    const WheelPhysicsType* t = w->ptType ? static_cast<const WheelPhysicsType*>(w->ptType->pxTypeBlock) : nullptr;
    return t && t->vRadius > 0.0f ? t->vRadius : 1.0f;
}

// Matches the wheel to its record in the car's physics type by index. Null for a vehicle that is
// not a car, for index -1 and for an index past the type's own wheel count.
static const CarWheelType* Wheel_Record(Wheel* w, Car* c) {
    const CarPhysicsType* t = c ? Car_GetPhysicsType(c) : nullptr;
    return t && w->nIndex >= 0 && w->nIndex < t->nWheels ? &t->atWheel[w->nIndex] : nullptr;
}

static void Wheel_CreateHandler(QTask* ptQTask, void* pxContext) {
    Wheel* w = W(ptQTask);
    Part_CallMagicCreate(ptQTask, pxContext);
    const MagicObjCreateInfo* I = static_cast<const MagicObjCreateInfo*>(pxContext);
    w->ptVehicle = w->tMagic.ptOwner;
    w->ptType = I && I->pzModel ? PhysicsObjType_Find(I->pzModel) : nullptr;
    w->vSpinSpeed = w->vSpinAngle = w->vSteerAngle = 0.0f;
    w->nIndex = -1;
    if (Car* c = Part_Car(w->ptVehicle)) {
        // The index is the count before this wheel is added, so the third wheel created gets index
        // 2. Creation order thus decides which record of the car type a wheel uses, and must
        // follow the order of those records.
        w->nIndex = c->nWheels;
        // With the array full, no slot is marked and the count stays as it is.
        if (c->nWheels < CAR_MAX_WHEELS) {
            c->atWheel[c->nWheels].isEnabled = 1;
            c->nWheels++;
        }
    }
}

static void Wheel_DeleteHandler(QTask* ptQTask) {
    Wheel* w = W(ptQTask);
    if (Car* c = Part_Car(w->ptVehicle)) {
        if (c->nWheels > 0) c->nWheels--;
        // As an unsigned number, index -1 becomes very large, so a single comparison rejects both
        // a wheel without a slot and an index past the array.
        if ((uint32)w->nIndex < CAR_MAX_WHEELS) c->atWheel[w->nIndex].isEnabled = 0;
    }
    // The base type's delete comes last, after the wheel's own fields have been used to release
    // its slot.
    Part_CallMagicDelete(ptQTask);
}

static void Wheel_RunHandler(QTask* ptQTask) {
    Wheel* w = W(ptQTask);
    if (!w->ptVehicle || !QTask_IsQTaskTypeDerived(QTask_GetType(w->ptVehicle), Vehicle_GetTaskType())) return;
    Car* c = Part_Car(w->ptVehicle);
    const CarWheelType* r = Wheel_Record(w, c);
    if (c && r) {
        const CarPhysicsType* t = Car_GetPhysicsType(c);
        const int32 k = Car_WheelSlot(r);
        // Null when the record has no contact slot. The wheel is then treated as off the ground,
        // and the differential is skipped.
        const PhysicsContact* s = k >= 0 ? &c->tVehicle.tPhysics.atContact[k] : nullptr;
        float e = 0.0f;
        if (s && s->isHit) {
            Vector3 o, v;
            // The contact point is stored in model space and must be turned by the vehicle's
            // orientation before the body is asked for the velocity there. Only the length of that
            // velocity is used.
            ModelObj_MulVector(&o, &c->tVehicle.tPhysics.tRigid.tModelObj.tOrientation, &s->vModelPoint);
            RigidBody_AngularPointVelocity(&c->tVehicle.tPhysics.tBody, &o, &v);
            e = Vector3_Length(&v);
            // Small remaining speeds count as standing still, so the wheels of a nearly resting
            // car come to a stop.
            if (e < 40.96f) e = 0.0f;
        } else if (r->isDriven && c->nDrivenWheels > 0) {
            // A driven wheel without ground contact spins from the engine's thrust instead, shared
            // equally: with four driven wheels each takes a quarter, then 0.6 of that. The test
            // above keeps the divisor from being zero.
            e = c->vRealThrust * CAR_GRAVITY * t->tVehicle.avParam[7] / (float)c->nDrivenWheels * 0.6f;
        }
        if (t->isDifferential && s) e *= Car_DifferentialFactor(c->vSteering, s->anTypeValue[0]);
        // Smooths the spin: 0.3 of the new value plus 0.7 of the old. With a speed of 100 and a
        // radius of 50 the target is 2, and from rest the spin goes 0.6, 1.02, 1.31 and on towards
        // 2.
        w->vSpinSpeed = 0.3f * e / Wheel_Radius(w) + 0.7f * w->vSpinSpeed;
        // vMaxSteer is in degrees: 30 with a steering of 0.5 gives -15 degrees, or about -0.26
        // radians. An unsteered wheel keeps the zero set at creation.
        if (r->isSteered) w->vSteerAngle = -(r->vMaxSteer * c->vSteering * carparts_vDegree);
        // Placed after the smoothing so that braking locks the wheel at once. It also clears the
        // smoothed value, so the spin builds up from zero when the brake is released.
        if (c->isBrake) w->vSpinSpeed = 0.0f;
    } else if (!c) {
        // Other vehicles give the spin directly through their first control value. A car whose
        // type has no record for this wheel takes neither branch and keeps its last speed.
        w->vSpinSpeed = (float)reinterpret_cast<Vehicle*>(w->ptVehicle)->anControl[0];
    }
    // The speed is an angle in radians per tick, added with a negative sign to suit the rotation
    // about X in Wheel_Pose.
    w->vSpinAngle -= w->vSpinSpeed;
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
}

// Places the wheel from the vehicle's current position and orientation. The spin and steering
// angles are those left by the last Wheel_RunHandler.
static void Wheel_Pose(QTask* ptQTask) {
    Wheel* w = W(ptQTask);
    if (!w->ptVehicle || !QTask_IsQTaskTypeDerived(QTask_GetType(w->ptVehicle), ModelObj_GetType())) return;
    ModelObj* v = reinterpret_cast<ModelObj*>(w->ptVehicle);
    Vector3 tLocal = PartModel(ptQTask)->tRelativePos;
    Car* c = Part_Car(w->ptVehicle);
    const CarWheelType* r = Wheel_Record(w, c);
    const int32 k = r ? Car_WheelSlot(r) : -1;
    if (k >= 0) {
        // A slot of zero or more implies a record, and a record implies a car, so c needs no test
        // here.
        const PhysicsContact* s = &c->tVehicle.tPhysics.atContact[k];
        // On a car with a contact slot the wheel follows its contact and not the fixed offset. The
        // centre lies one radius above the contact point, shifted by the clearance and the type's
        // height offset: radius 1200, point -1500, clearance 100 and offset 50 give -250.
        tLocal = Vector3{s->vModelPoint.vX, s->vModelPoint.vY,
                         Wheel_Radius(w) + s->vModelPoint.vZ + s->vCleared - Car_GetPhysicsType(c)->vHeightOffset};
    }
    Matrix3 tSpin, tSteer, tTurn;
    Math_MatrixRotationX(&tSpin, w->vSpinAngle);
    Math_MatrixRotationZ(&tSteer, w->vSteerAngle);
    // Steer times spin: the wheel spins about its axle, and the axle swings with the steering. The
    // other order would tilt the steering axis as the wheel rolls.
    ModelObj_MulOrientation(&tTurn, &tSteer, &tSpin);
    // Part_Place multiplies the relative orientation in, so it is set to identity for that call
    // and then restored. This must be a copy, not a reference, or the original would be lost.
    const Matrix3 tBase = PartModel(ptQTask)->tRelativeOrientation;
    Matrix3_Identity(&PartModel(ptQTask)->tRelativeOrientation);
    Part_Place(ptQTask, &v->tDynCubeObj.tQObj.tPosition, &v->tOrientation, &tLocal, &tTurn);
    PartModel(ptQTask)->tRelativeOrientation = tBase;
    ModelObj_VisitAttachments(ptQTask);
}

// The context is ignored: unlike doors and gears, a wheel reads the pose from its vehicle.
static void Wheel_UpdateMagicObjHandler(QTask* ptQTask, void*) { Wheel_Pose(ptQTask); }

static void Wheel_TypeSizeHandler(QTask*, void* pxContext) {
    *static_cast<int32*>(pxContext) = (int32)sizeof(WheelPhysicsType);
}

static void Wheel_ParseTypeHandler(QTask*, void* pxContext) {
    DataScriptParseRequest* R = static_cast<DataScriptParseRequest*>(pxContext);
    WheelPhysicsType* b = static_cast<WheelPhysicsType*>(R->pxBlock);
    int32 i = R->nIndex;
    // Three values are read, so the last of them, at i + 2, must exist. On failure neither the
    // block nor nConsumed is written.
    if (!Script_IsArgumentValid(R->ptArgs, i + 2)) {
        Script_Warning("DefinePhysicsObjType: the wheel values are missing");
        return;
    }
    Script_GetStringArg(R->ptArgs, i++, b->zName, sizeof(b->zName));
    // Script lengths are scaled by 4096: a radius of 0.5 is stored as 2048.
    b->vRadius = (float)Script_GetFloatArg(R->ptArgs, i++) * 4096.0f;
    b->vLength = (float)Script_GetFloatArg(R->ptArgs, i++) * 4096.0f;
    // Comes to 3, the name, radius and length taken from the list.
    R->nConsumed = i - R->nIndex;
}

// Kept apart from Wheel_RegisterTaskType because it needs both the wheel's type number and the two
// PhysicsObjType events. Call it after both have been registered.
void Wheel_ParsePhysicsObjType(void) {
    const QTaskHandlerRow atRows[] = {
        {PhysicsObjType_GetSizeEvent(), Wheel_TypeSizeHandler},
        {PhysicsObjType_GetParseEvent(), Wheel_ParseTypeHandler},
    };
    QTASK_LINK_HANDLERS(carparts.eWheel, atRows);
}

void Wheel_RegisterTaskType(void) {
    // The empty functions make a wheel's own handling of weapon and explosion hits do nothing,
    // whereas a door passes weapon hits on to its owner.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, Wheel_CreateHandler},
        {QTASK_EVENT_RUN, Wheel_RunHandler},
        {QTASK_EVENT_DELETE, Wheel_DeleteHandler},
        {ModelObj_GetUpdateAttachmentEvent(), Wheel_Pose},
        {MagicObj_GetUpdateEvent(), Wheel_UpdateMagicObjHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_HIT), static_cast<QTaskEventHandler>([](QTask*, void*) {})},
        {ObjectEvents_GetEvent(OBJECTEVENT_EXPLOSION_HIT), static_cast<QTaskEventHandler>([](QTask*, void*) {})},
        {AIDetection_GetLineOfSightEvent(), Part_LineOfSight},
        {QTASK_EVENT_GETNEXTZ, static_cast<QTaskEventHandler>(nullptr)},
        {QTASK_EVENT_TRACELINES, static_cast<QTaskEventHandler>(nullptr)},
    };
    const TaskTypeDesc tDesc = {"Wheel", (int32)sizeof(Wheel), MagicObj_GetType(), TASKTYPEDESC_NONE,
                                TASKTYPEDESC_TABLE(atRows)};
    // The type must be registered before its number is published as a script constant.
    carparts.eWheel = TaskTypeDesc_Register(&tDesc);
    Script_RegisterIntConstant("TASKTYPE_WHEEL", carparts.eWheel);
    MagicObj_AddConfigChoice("TASKTYPE_WHEEL");
}

void Wheel_UnregisterTaskType(void) {
    // The name goes first, so that no script can look up a type that has already been removed.
    Script_UnregisterSymbol("TASKTYPE_WHEEL");
    TaskTypeDesc_Unregister(&carparts.eWheel);
}

/*
==============================================================================
CAR DOOR
==============================================================================
*/

static CarDoor* D(QTask* p) { return reinterpret_cast<CarDoor*>(p); }

// Moves the angle one tick towards open or shut and stops exactly on the goal. The goal may be
// negative, so the direction comes from comparing angles and the sign of the speed is dropped. In
// degrees, with speed 1 and maximum -118: -117.5 would become -118.5 and is held at -118.
float CarDoor_Step(float vAngle, int isOpen, const CarDoorParameters* p) {
    const float vGoal = isOpen ? p->vMaxAngle : 0.0f;
    const float vSpeed = fabsf(p->vSpeed);
    if (vAngle < vGoal) return vAngle + vSpeed >= vGoal ? vGoal : vAngle + vSpeed;
    if (vAngle > vGoal) return vAngle - vSpeed <= vGoal ? vGoal : vAngle - vSpeed;
    return vAngle;
}

static void CarDoor_CreateHandler(QTask* ptQTask, void* pxContext) {
    CarDoor* d = D(ptQTask);
    Part_CallMagicCreate(ptQTask, pxContext);
    const MagicObjCreateInfo* I = static_cast<const MagicObjCreateInfo*>(pxContext);
    d->tOwn = carparts.tDoorDefaults;
    // A configured block is pointed to, not copied, so it must outlive the door. Without one the
    // door uses its own copy of the defaults, and ptParameters is set either way.
    d->ptParameters = I && I->pxParameters ? static_cast<const CarDoorParameters*>(I->pxParameters) : &d->tOwn;
    d->vAngle = 0.0f;
    d->isOpen = 0;
}

static void CarDoor_RunHandler(QTask* ptQTask) {
    CarDoor* d = D(ptQTask);
    d->vAngle = CarDoor_Step(d->vAngle, d->isOpen, d->ptParameters);
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
}

static void CarDoor_UpdateMagicObjHandler(QTask* ptQTask, void* pxContext) {
    const MagicObjUpdateInfo* u = static_cast<const MagicObjUpdateInfo*>(pxContext);
    if (!u || !u->pvPosition || !u->ptOrientation) return;
    CarDoor* d = D(ptQTask);
    Matrix3 tTurn;
    // Values other than 0 and 1 turn about Z, so an axis number out of range still yields a valid
    // matrix.
    switch (d->ptParameters->eAxis) {
        case 0: Math_MatrixRotationX(&tTurn, d->vAngle); break;
        case 1: Math_MatrixRotationY(&tTurn, d->vAngle); break;
        default: Math_MatrixRotationZ(&tTurn, d->vAngle); break;
    }
    Part_Place(ptQTask, u->pvPosition, u->ptOrientation, &PartModel(ptQTask)->tRelativePos, &tTurn);
}

// A hit on the door counts as a hit on its owner, with the same hit data. A door without an owner
// ignores it.
static void CarDoor_WeaponHitHandler(QTask* ptQTask, void* pxContext) {
    QTask* ptOwner = D(ptQTask)->tMagic.ptOwner;
    if (ptOwner) QTask_TriggerOptionalQTaskEvent(ptOwner, ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_HIT), pxContext);
}

// Script arguments: axis, speed in degrees a second, maximum angle in degrees.
static void CarDoor_ParseHandler(QTask*, void* pxContext) {
    MagicObjParseInfo* ptInfo = static_cast<MagicObjParseInfo*>(pxContext);
    if (!ptInfo || !ptInfo->pxParameters || !ptInfo->ptArguments) return;
    CarDoorParameters* r = static_cast<CarDoorParameters*>(ptInfo->pxParameters);
    const int32 n = ptInfo->nFirstArgument;
    r->eAxis = Script_GetIntArg(ptInfo->ptArguments, n);
    // Dividing by 30 turns degrees a second into a step per tick at thirty ticks a second: 30
    // becomes 1 degree, or about 0.01745 radians, a tick.
    r->vSpeed = (float)Script_GetFloatArg(ptInfo->ptArguments, n + 1) * carparts_vDegree / 30.0f;
    r->vMaxAngle = (float)Script_GetFloatArg(ptInfo->ptArguments, n + 2) * carparts_vDegree;
}

// The editor's items give degrees a second and degrees: converted as the script's values are.
static void CarDoor_UpdateTagItemsHandler(QTask*, void* pxContext) {
    QTask* o = nullptr;
    CarDoorParameters* r = static_cast<CarDoorParameters*>(Part_NewConfigBlock(pxContext, (int32)sizeof(CarDoorParameters), &o));
    if (!r) return;
    // The defaults here repeat those in CarDoor_RegisterTaskType. Change both together, or doors
    // with and without a configuration will differ.
    r->eAxis = Part_TagInt(o, "CARDOOR - Rotation axis", 0, 0, 2);
    r->vSpeed = Part_TagReal(o, "CARDOOR - Rotation speed (deg/sec)", 30.0f, 0.0f, 1000.0f) * carparts_vDegree / 30.0f;
    r->vMaxAngle = Part_TagReal(o, "CARDOOR - Max angle", -118.0f, -360.0f, 360.0f) * carparts_vDegree;
}

// Must name the same structure that CarDoor_ParseHandler writes, since that handler casts the
// block without checking its size.
static void CarDoor_ParameterSizeHandler(QTask*, void* pxContext) {
    if (pxContext) *static_cast<int32*>(pxContext) = (int32)sizeof(CarDoorParameters);
}

void CarDoor_RegisterTaskType(void) {
    carparts.tDoorDefaults = CarDoorParameters{0, 30.0f * carparts_vDegree / 30.0f, -118.0f * carparts_vDegree};
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, CarDoor_CreateHandler},
        {QTASK_EVENT_RUN, CarDoor_RunHandler},
        {QTASK_EVENT_DELETE, Part_CallMagicDelete},
        {MagicObj_GetUpdateEvent(), CarDoor_UpdateMagicObjHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_HIT), CarDoor_WeaponHitHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_EXPLOSION_HIT), static_cast<QTaskEventHandler>(nullptr)},
        {MagicObj_GetParseParametersEvent(), CarDoor_ParseHandler},
        {MagicObj_GetParameterSizeEvent(), CarDoor_ParameterSizeHandler},
        {AIDetection_GetLineOfSightEvent(), Part_LineOfSight},
    };
    const TaskTypeDesc tDesc = {"CarDoor", (int32)sizeof(CarDoor), MagicObj_GetType(), TASKTYPEDESC_NONE,
                                TASKTYPEDESC_TABLE(atRows)};
    carparts.eDoor = TaskTypeDesc_Register(&tDesc);
    // The editor's event may not exist, in which case the handler is not linked and the door works
    // from script values or defaults.
    if (MagicObjConfig_GetUpdateTagItemsEvent() != QTASK_MAX_EVENTS) {
        const QTaskHandlerRow atEditor[] = {{MagicObjConfig_GetUpdateTagItemsEvent(), CarDoor_UpdateTagItemsHandler}};
        QTASK_LINK_HANDLERS(carparts.eDoor, atEditor);
    }
    Script_RegisterIntConstant("TASKTYPE_CARDOOR", carparts.eDoor);
    Script_RegisterIntConstant("CARDOOR_AXIS_X", 0);
    Script_RegisterIntConstant("CARDOOR_AXIS_Y", 1);
    Script_RegisterIntConstant("CARDOOR_AXIS_Z", 2);
    MagicObj_AddConfigChoice("TASKTYPE_CARDOOR");
}

void CarDoor_UnregisterTaskType(void) {
    for (const char* z : {"CARDOOR_AXIS_Z", "CARDOOR_AXIS_Y", "CARDOOR_AXIS_X", "TASKTYPE_CARDOOR"}) Script_UnregisterSymbol(z);
    TaskTypeDesc_Unregister(&carparts.eDoor);
}

/*
==============================================================================
GEAR
==============================================================================
*/

static Gear* G(QTask* p) { return reinterpret_cast<Gear*>(p); }

// Closes about 2 percent of the remaining angle each tick, so the leg starts fast and settles
// slowly. From 90 degrees, 1.5708 radians, the first tick towards zero gives 1.5394, and the goal
// is reached after about 250 ticks. Without the final snap the approach would drag on in ever
// smaller steps.
float Gear_Step(float vAngle, float vGoal) {
    if (vAngle == vGoal) return vAngle;
    vAngle = 0.01999998f * vGoal + 0.98f * vAngle;
    return fabsf(vAngle - vGoal) < 0.01f ? vGoal : vAngle;
}

// Gives 1 for down, 0 for folded and -1 for in between. The tolerance of 0.1 radians is wider than
// the snap in Gear_Step, so a leg coming down from 90 degrees reports down after about 137 ticks,
// while still settling. Down is tested first and wins if the maximum angle is itself below 0.1.
int32 Gear_LegState(float vAngle, float vMaxAngle) {
    if (fabsf(vAngle) < 0.1f) return 1;
    if (fabsf(vAngle - vMaxAngle) < 0.1f) return 0;
    return -1;
}

// The aircraft's answer; without one the gear stands down with its hatch open.
static GearState Gear_AskState(Gear* g) {
    GearState s{1, 1, 0.0f, nullptr, 1, nullptr};
    // The event is optional: an owner that does not answer leaves the values above in place.
    if (g->tMagic.ptOwner) QTask_TriggerOptionalQTaskEvent(g->tMagic.ptOwner, carparts.eGearState, &s);
    return s;
}

static void Gear_Pose(Gear* g, const Vector3d* ptAt, const Matrix3* ptOrientation) {
    const GearState s = Gear_AskState(g);
    Matrix3 tFold, tSteer, tTurn;
    Math_MatrixRotationX(&tFold, g->vAngle);
    // Full steering, 1, turns the leg by 45 degrees. The leg is held straight once the gear is
    // called up, so it folds without a sideways turn.
    Math_MatrixRotationZ(&tSteer, g->ptParameters->isSteering && s.isGearDown ? s.vSteering * 3.14159265f / 4.0f : 0.0f);
    // Fold times steer: the leg steers about its own Z axis, and the result is then folded about
    // X.
    ModelObj_MulOrientation(&tTurn, &tFold, &tSteer);
    QTask* p = reinterpret_cast<QTask*>(g);
    Part_Place(p, ptAt, ptOrientation, &PartModel(p)->tRelativePos, &tTurn);
}

static void Gear_CreateHandler(QTask* ptQTask, void* pxContext) {
    Gear* g = G(ptQTask);
    Part_CallMagicCreate(ptQTask, pxContext);
    const MagicObjCreateInfo* I = static_cast<const MagicObjCreateInfo*>(pxContext);
    g->tOwn = carparts.tGearDefaults;
    // Must be set before the lines below, as both the starting angle and Gear_Pose read the
    // parameters.
    g->ptParameters = I && I->pxParameters ? static_cast<const GearParameters*>(I->pxParameters) : &g->tOwn;
    // Starts at the end position that fits the aircraft's state, so a new aircraft does not show
    // its gear moving into place.
    g->vAngle = Gear_AskState(g).isGearDown ? 0.0f : g->ptParameters->vMaxAngle * carparts_vDegree;
    if (g->tMagic.ptOwner && QTask_IsQTaskTypeDerived(QTask_GetType(g->tMagic.ptOwner), ModelObj_GetType())) {
        ModelObj* o = reinterpret_cast<ModelObj*>(g->tMagic.ptOwner);
        // Poses the leg at once, without waiting for the first update event.
        Gear_Pose(g, &o->tDynCubeObj.tQObj.tPosition, &o->tOrientation);
    }
}

static void Gear_RunHandler(QTask* ptQTask) {
    Gear* g = G(ptQTask);
    const GearState s = Gear_AskState(g);
    const float vMax = g->ptParameters->vMaxAngle * carparts_vDegree;
    // The leg comes down only while the gear is called down and the hatch state is 1. In every
    // other case it heads for the folded angle, so lowering waits for the hatch.
    g->vAngle = Gear_Step(g->vAngle, s.isGearDown && s.nHatchState == 1 ? 0.0f : vMax);
    // The reply goes back through a pointer supplied by the aircraft, which may leave it null if
    // it does not need the leg's state.
    if (s.pnLegState) *s.pnLegState = Gear_LegState(g->vAngle, vMax);
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
}

static void Gear_UpdateMagicObjHandler(QTask* ptQTask, void* pxContext) {
    const MagicObjUpdateInfo* u = static_cast<const MagicObjUpdateInfo*>(pxContext);
    if (u && u->pvPosition && u->ptOrientation) Gear_Pose(G(ptQTask), u->pvPosition, u->ptOrientation);
}

static void Gear_ParseHandler(QTask*, void* pxContext) {
    MagicObjParseInfo* ptInfo = static_cast<MagicObjParseInfo*>(pxContext);
    if (!ptInfo || !ptInfo->pxParameters || !ptInfo->ptArguments) return;
    GearParameters* r = static_cast<GearParameters*>(ptInfo->pxParameters);
    ScriptArgList* a = ptInfo->ptArguments;
    const int32 n = ptInfo->nFirstArgument;
    // Kept in degrees, unlike the door's maximum. Gear_CreateHandler and Gear_RunHandler convert
    // it on use, so converting it here would apply the factor twice.
    r->vMaxAngle = (float)Script_GetFloatArg(a, n);
    r->isSteering = (uint8)Script_GetIntArg(a, n + 1);
    r->vFrictionX = (float)Script_GetFloatArg(a, n + 2);
    r->vFrictionY = (float)Script_GetFloatArg(a, n + 3);
    r->vBounce = (float)Script_GetFloatArg(a, n + 4);
}

static void Gear_UpdateTagItemsHandler(QTask*, void* pxContext) {
    QTask* o = nullptr;
    GearParameters* r = static_cast<GearParameters*>(Part_NewConfigBlock(pxContext, (int32)sizeof(GearParameters), &o));
    if (!r) return;
    // These defaults repeat tGearDefaults in Gear_RegisterTaskType and must be kept in step with
    // it.
    r->vMaxAngle = Part_TagReal(o, "GEAR - Max angle", 90.0f, -360.0f, 360.0f);
    r->isSteering = (uint8)Part_TagInt(o, "GEAR - Steering gear", 0, 0, 1);
    r->vFrictionX = Part_TagReal(o, "GEAR - X friction", 0.98f, 0.0f, 1.0f);
    r->vFrictionY = Part_TagReal(o, "GEAR - Y friction", 0.1f, 0.0f, 1.0f);
    r->vBounce = Part_TagReal(o, "GEAR - Bounce factor", 0.5f, 0.0f, 1.0f);
}

static void Gear_ParameterSizeHandler(QTask*, void* pxContext) {
    if (pxContext) *static_cast<int32*>(pxContext) = (int32)sizeof(GearParameters);
}

void Gear_RegisterTaskType(void) {
    carparts.tGearDefaults = GearParameters{90.0f, 0, 0.98f, 0.1f, 0.5f};
    // The event is shared with the aircraft by name. Whichever side registers first creates it,
    // and a negative result means it does not exist yet.
    int32 eState = QTask_FindEvent("GetGearState", 1);
    carparts.isOwnGearState = eState < 0;
    carparts.eGearState = eState >= 0 ? (uint16)eState : QTask_NewQTaskEvent(QTask_GetBaseType(), "GetGearState");
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, Gear_CreateHandler},
        {QTASK_EVENT_RUN, Gear_RunHandler},
        {QTASK_EVENT_DELETE, Part_CallMagicDelete},
        {MagicObj_GetUpdateEvent(), Gear_UpdateMagicObjHandler},
        {MagicObj_GetParseParametersEvent(), Gear_ParseHandler},
        {MagicObj_GetParameterSizeEvent(), Gear_ParameterSizeHandler},
    };
    const TaskTypeDesc tDesc = {"Gear", (int32)sizeof(Gear), MagicObj_GetType(), TASKTYPEDESC_NONE,
                                TASKTYPEDESC_TABLE(atRows)};
    carparts.eGear = TaskTypeDesc_Register(&tDesc);
    if (MagicObjConfig_GetUpdateTagItemsEvent() != QTASK_MAX_EVENTS) {
        const QTaskHandlerRow atEditor[] = {{MagicObjConfig_GetUpdateTagItemsEvent(), Gear_UpdateTagItemsHandler}};
        QTASK_LINK_HANDLERS(carparts.eGear, atEditor);
    }
    Script_RegisterIntConstant("TASKTYPE_GEAR", carparts.eGear);
    MagicObj_AddConfigChoice("TASKTYPE_GEAR");
}

void Gear_UnregisterTaskType(void) {
    Script_UnregisterSymbol("TASKTYPE_GEAR");
    TaskTypeDesc_Unregister(&carparts.eGear);
    // Done after the gear type that uses the event has been unregistered, and only for an event
    // created here.
    if (carparts.isOwnGearState) QTask_DeleteEvent(carparts.eGearState);
    carparts.eGearState = QTASK_MAX_EVENTS;
}
