// Helicopter wheels and rotors (see aircraftparts.h): their parameters, placement and the rotor's
// lift and torque.
#include "gameplay/objects/vehicles/aircraftparts.h"

#include <cmath>
#include <cstring>

#include "app/datascript.h"
#include "app/tasktypedesc.h"
#include "base/mem.h"
#include "game/data/magicobjconfig.h"
#include "game/gameservices.h"
#include "gameplay/objects/vehicles/carparts.h"
#include "gameplay/objects/vehicles/heli.h"
#include "script/script.h"
#include "world/physics/physicsobjtype.h"
#include "world/world.h"

static struct {
    uint16 eWheel = QTASK_TYPE_UNDEFINED, eRotor = QTASK_TYPE_UNDEFINED;
} parts;

uint16 HeliWheel_GetTaskType(void) { return parts.eWheel; }
uint16 Rotor_GetTaskType(void) { return parts.eRotor; }

static ModelObj* PartModel(QTask* p) { return &reinterpret_cast<MagicObj*>(p)->tRigid.tModelObj; }

static void AircraftPart_Delete(QTask* p) {
    ModelObj* m = PartModel(p);
    if (m->ptWorld && DynCubeObj_IsRegistered(&m->tDynCubeObj)) World_RemoveObject(m->ptWorld, &m->tDynCubeObj);
    MagicObj_DeleteHandler(p);
}

// The part at its parent without a turn of its own.
static void AircraftPart_Follow(QTask* p, void* pxContext) {
    const MagicObjUpdateInfo* u = static_cast<const MagicObjUpdateInfo*>(pxContext);
    if (!u || !u->pvPosition || !u->ptOrientation) return;
    Matrix3 tNone;
    Matrix3_Identity(&tNone);
    Part_Place(p, u->pvPosition, u->ptOrientation, &PartModel(p)->tRelativePos, &tNone);
}

static void AircraftPart_Nothing(QTask*, void*) {}

/*
==============================================================================
HELI WHEEL
==============================================================================
*/

static void HeliWheel_CreateHandler(QTask* ptQTask, void* pxContext) {
    HeliWheel* w = reinterpret_cast<HeliWheel*>(ptQTask);
    MagicObj_CreateHandler(ptQTask, pxContext);
    const MagicObjCreateInfo* I = static_cast<const MagicObjCreateInfo*>(pxContext);
    w->tOwn = HeliWheelParameters{0.3f * 4096.0f, 0.15f * 4096.0f};
    w->ptParameters = I && I->pxParameters ? static_cast<const HeliWheelParameters*>(I->pxParameters) : &w->tOwn;
}

// The spring radius first, then the wheel radius, both in metres.
static void HeliWheel_ParseHandler(QTask*, void* pxContext) {
    MagicObjParseInfo* ptInfo = static_cast<MagicObjParseInfo*>(pxContext);
    if (!ptInfo || !ptInfo->pxParameters || !ptInfo->ptArguments) return;
    HeliWheelParameters* r = static_cast<HeliWheelParameters*>(ptInfo->pxParameters);
    r->vSpringRadius = (float)Script_GetFloatArg(ptInfo->ptArguments, ptInfo->nFirstArgument) * 4096.0f;
    r->vRadius = (float)Script_GetFloatArg(ptInfo->ptArguments, ptInfo->nFirstArgument + 1) * 4096.0f;
}

static void HeliWheel_UpdateTagItemsHandler(QTask*, void* pxContext) {
    QTask* o = nullptr;
    HeliWheelParameters* r =
        static_cast<HeliWheelParameters*>(Part_NewConfigBlock(pxContext, (int32)sizeof(HeliWheelParameters), &o));
    if (!r) return;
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
ROTOR
==============================================================================
*/

const RotorPhysicsType* Rotor_GetPhysicsType(const Rotor* r) {
    return r->ptType ? static_cast<const RotorPhysicsType*>(r->ptType->pxTypeBlock) : nullptr;
}

static void Rotor_CreateHandler(QTask* ptQTask, void* pxContext) {
    Rotor* r = reinterpret_cast<Rotor*>(ptQTask);
    MagicObj_CreateHandler(ptQTask, pxContext);
    const MagicObjCreateInfo* I = static_cast<const MagicObjCreateInfo*>(pxContext);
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
        const float m = P->ptPhysicsType ? PhysicsObjType_GetMass(P->ptPhysicsType) : P->tBody.vMass;
        const float L = m * vThrottle * PHYSICSOBJ_GRAVITY;
        const Matrix3* R = &h->tVehicle.tPhysics.tRigid.tModelObj.tOrientation;
        RigidBodyForce f{};
        if (t->isMain && L != 0.0f) {
            Vector3 vForward, vUp;
            Matrix3_GetColumnY(&vForward, R);
            Matrix3_GetColumnZ(&vUp, R);
            float a = 0.0f;
            if (vForward.vX != 0.0f || vForward.vY != 0.0f) {
                vForward.vZ = 0.0f;
                Vector3_Normalize(&vForward);
                float c = vForward.vX * vUp.vX + vForward.vY * vUp.vY + vForward.vZ * vUp.vZ;
                c = c > 1.0f ? 1.0f : (c < -1.0f ? -1.0f : c);
                a = acosf(c);
            }
            f.vForce = Vector3{0.0f, cosf(a) * L, L};
            RigidBody_AddForce(&P->tBody, &f);
        }
        if (vThrottle != 0.0f && P->nContactsLastStep == 0 && (t->isMain || t->isTail)) {
            const float k = m * vThrottle * 2.5f;
            f.vForce = Vector3{t->isTail ? -k : k, 0.0f, 0.0f};
            f.vPoint = Vector3{0.0f, 8192.0f, 0.0f};
            RigidBody_AddForce(&P->tBody, &f);
        }
        r->vSpinAngle += (float)t->nCopies * t->vSpinStep * vThrottle;
    }
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
}

static void Rotor_UpdateMagicObjHandler(QTask* ptQTask, void* pxContext) {
    AircraftPart_Follow(ptQTask, pxContext);
    ModelObj* m = PartModel(ptQTask);
    MagicObjUpdateInfo u{&m->tDynCubeObj.tQObj.tPosition, &m->tOrientation, ptQTask};
    QTask_TriggerOptionalEventOnEachChild(ptQTask, MagicObj_GetUpdateEvent(), &u);
}

static void Rotor_TypeSizeHandler(QTask*, void* pxContext) {
    *static_cast<int32*>(pxContext) = (int32)sizeof(RotorPhysicsType);
}

static void Rotor_ParseTypeHandler(QTask*, void* pxContext) {
    DataScriptParseRequest* R = static_cast<DataScriptParseRequest*>(pxContext);
    RotorPhysicsType* b = static_cast<RotorPhysicsType*>(R->pxBlock);
    ScriptArgList* a = R->ptArgs;
    int32 i = R->nIndex;
    if (!Script_IsArgumentValid(a, i + 5)) {
        Script_Warning("DefinePhysicsObjType: the rotor values are missing");
        R->nConsumed = 0;
        return;
    }
    b->isMain = (uint8)Script_GetIntArg(a, i++);
    b->isTail = (uint8)Script_GetIntArg(a, i++);
    b->nCopies = Script_GetIntArg(a, i++);
    b->vMaxFlap = (float)Script_GetFloatArg(a, i++) * 0.017453293f;
    b->vSpinStep = (float)Script_GetFloatArg(a, i++);
    Script_GetStringArg(a, i++, b->zName, sizeof(b->zName));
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
    };
    const TaskTypeDesc tDesc = {"Rotor", (int32)sizeof(Rotor), MagicObj_GetType(), TASKTYPEDESC_NONE,
                                TASKTYPEDESC_TABLE(atRows)};
    parts.eRotor = TaskTypeDesc_Register(&tDesc);
    Script_RegisterIntConstant("TASKTYPE_ROTOR", parts.eRotor);
    MagicObj_AddConfigChoice("TASKTYPE_ROTOR");
}

void Rotor_UnregisterTaskType(void) {
    Script_UnregisterSymbol("TASKTYPE_ROTOR");
    TaskTypeDesc_Unregister(&parts.eRotor);
}
