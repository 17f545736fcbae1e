// GenericPhysicsObj, PhysicsMagicObj and GenericPhysicsMagicObj: set-up from the model's physics
// type, the body step unless at rest, and the forces of shots and explosions.
#include "gameplay/objects/vehicles/physicsobjects.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "app/tasktypedesc.h"
#include "game/gameservices.h"
#include "gameplay/weapons/fire/firetype.h"
#include "gameplay/weapons/projectiles/explosionhit.h"
#include "render/mtp.h"
#include "script/script.h"
#include "world/magicobj.h"
#include "world/physics/physicsobjtype.h"
#include "world/world.h"
#include "world/worldquery.h"

// Moves loose bodies of a level and bodies mounted on a parent's model, and turns hits on them
// into forces. A placed body takes its pose, speed and model from its parameters; a mounted one
// takes its pose from the parent's update, while its simulated variant is also stepped like a
// placed one. Hit handlers only add a force and mark the body disturbed; the motion comes with the
// Run event, which steps a body unless it is at rest. The type ids kept here are filled at
// registration, and PhysicsMagicObj must be registered before GenericPhysicsMagicObj, which takes
// it as its parent type.
static struct {
    uint16 eGeneric = QTASK_TYPE_UNDEFINED, eMagic = QTASK_TYPE_UNDEFINED, eGenericMagic = QTASK_TYPE_UNDEFINED;
    ParamList* ptList = nullptr;
} physicsobjects;

uint16 GenericPhysicsObj_GetTaskType(void) { return physicsobjects.eGeneric; }
uint16 PhysicsMagicObj_GetTaskType(void) { return physicsobjects.eMagic; }
uint16 GenericPhysicsMagicObj_GetTaskType(void) { return physicsobjects.eGenericMagic; }

// These casts hold only while the task header lies at the very start of the object, so tPhysics
// has to stay the first member of GenericPhysicsObj and PhysicsMagicObj.
static PhysicsObj* P(QTask* p) { return reinterpret_cast<PhysicsObj*>(p); }
static ModelObj* M(PhysicsObj* p) { return &p->tRigid.tModelObj; }
static GenericPhysicsObj* G(QTask* p) { return reinterpret_cast<GenericPhysicsObj*>(p); }

// The force is expected in the body's own axes. Its point is the zero vector, the body's centre,
// so such a push moves the body without turning it.
static void Physics_AddCentreForce(PhysicsObj* p, const Vector3& vForce) {
    RigidBodyForce f;
    f.vForce = vForce;
    Vector3_Zero(&f.vPoint);
    RigidBody_AddForce(&p->tBody, &f);
    p->isDisturbed = 1;
}

// The name is copied into the string before the field is cleared, since both are the same memory,
// and strnlen copes with a field filled to its last byte. At most nSize - 1 bytes go back, so a
// terminator remains: in 16 bytes "barrel" becomes "** barrel **", while a name of 12 letters
// keeps only the leading stars.
void PhysicsObjects_WrapUnknownModel(char* zModel, int32 nSize) {
    std::string z = std::string("** ") + std::string(zModel, strnlen(zModel, (size_t)nSize)) + " **";
    memset(zModel, 0, (size_t)nSize);
    memcpy(zModel, z.data(), std::min(z.size(), (size_t)nSize - 1));
}

// The transposed orientation turns the world direction into body axes. The result is 0.2 times the
// direction whatever the mass, unlike the explosion force, which grows with the mass.
Vector3 GenericPhysicsObj_ShotForce(const PhysicsObj* p, const Vector3* pvDirection) {
    Vector3 v;
    ModelObj_MulVectorTransposed(&v, &p->tRigid.tModelObj.tOrientation, pvDirection);
    Vector3_Scale(&v, 0.2f);
    return v;
}

Vector3 GenericPhysicsObj_ExplosionForce(const PhysicsObj* p, const Vector3d* c, float vFactor) {
    const Vector3d& at = p->tRigid.tModelObj.tDynCubeObj.tQObj.tPosition;
    // The subtraction is done in double and only the difference is narrowed, which keeps precision
    // far from the world's origin.
    Vector3 d{(float)(at.vX - c->vX), (float)(at.vY - c->vY), (float)(at.vZ - c->vZ)};
    // A body exactly at the centre has no direction to be pushed in; the vector stays zero and so
    // does the force, and no division by zero length takes place.
    if (!Vector3_IsZero(&d)) Vector3_Normalize(&d);
    Vector3 v;
    ModelObj_MulVectorTransposed(&v, &p->tRigid.tModelObj.tOrientation, &d);
    // Only the direction depends on the centre, not the distance: with factor 200 and mass 50 the
    // force is 10000 near and far alike.
    Vector3_Scale(&v, vFactor * p->tBody.vMass);
    return v;
}

static void Physics_StepUnlessAtRest(QTask* ptQTask, float vLinear, float vAngular) {
    PhysicsObj* p = P(ptQTask);
    if (!PhysicsObj_IsAtRest(p)) {
        // The filter starts with the answer 1 and names this task as the excluded one, so that the
        // body's own collision test can leave it out.
        PhysicsObjFilterContext tFilter{1, ptQTask};
        PhysicsObj_Step(p, PHYSICSOBJ_GRAVITY, vLinear, vAngular, M(p)->ptWorld ? M(p)->ptWorld : World_ptCurrentWorld,
                        QTASK_EVENT_COLLISIONEVAL, &tFilter);
    }
    // Children get their Run even when the body rests and its step is skipped.
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
}

static void Physics_ExplosionHit(QTask* ptQTask, void* pxContext) {
    const ExplosionHitRecord* h = static_cast<const ExplosionHitRecord*>(pxContext);
    if (h && h->ptPosition) Physics_AddCentreForce(P(ptQTask), GenericPhysicsObj_ExplosionForce(P(ptQTask), h->ptPosition, 200.0f));
}

static void Physics_Delete(QTask* ptQTask) {
    PhysicsObj* p = P(ptQTask);
    // The object leaves the world while it still has its model; only then are the model and the
    // drawing record let go. The registration test covers an object that was never added to a
    // world.
    PhysicsObj_Release(p);
    if (M(p)->ptWorld && DynCubeObj_IsRegistered(&M(p)->tDynCubeObj)) World_RemoveObject(M(p)->ptWorld, &M(p)->tDynCubeObj);
    RigidDynCubeObj_SelectModel(&p->tRigid, nullptr);
    ModelObj_FreeDrawn(M(p));  // the drawing record made the first time the object was drawn
}

/*
==============================================================================
GENERICPHYSICSOBJ
==============================================================================
*/

static void GenericPhysicsObj_CreateHandler(QTask* ptQTask, void*) {
    GenericPhysicsObj* g = G(ptQTask);
    PhysicsObj* p = &g->tPhysics;
    // The instance has to be set up first, because adding it to the world reads its radius and
    // register kind. The origin is just a first place: the parameters move the object later.
    RigidDynCubeObj_InitInstance(&p->tRigid, World_ptCurrentWorld);
    const Vector3d tOrigin{0.0, 0.0, 0.0};
    if (World_ptCurrentWorld)
        World_AddObject(World_ptCurrentWorld, &M(p)->tDynCubeObj, &tOrigin, RigidDynCubeObj_GetRadius(&p->tRigid),
                        p->tRigid.nRegisterKind);
    // From here on the parameter fields get their defaults: no model, no speed, no turn, and
    // collision on.
    g->zModel[0] = 0;
    PhysicsObj_InitBody(p);
    g->tStartPosition = tOrigin;
    Matrix3_Identity(&g->tStartOrientation);
    g->avSpeed[0] = g->avSpeed[1] = g->avSpeed[2] = 0.0f;
    g->isCollision = 1;
    g->isForceZ = 0;
}

static void GenericPhysicsObj_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    GenericPhysicsObj* g = G(ptQTask);
    PhysicsObj* p = &g->tPhysics;
    M(p)->tOrientation = g->tStartOrientation;
    // The name field may be full without a terminator, so it is copied into a buffer one byte
    // longer that is zeroed beforehand.
    char zName[GENERICPHYSICSOBJ_MODEL_SIZE + 1] = {};
    memcpy(zName, g->zModel, GENERICPHYSICSOBJ_MODEL_SIZE);
    LODVirModel* ptModel = zName[0] ? MTP_GetVirModel(zName) : nullptr;
    // The model is selected again only when it differs from the current one. An empty name finds
    // nothing and leaves the present model in place.
    if (ptModel && ptModel != M(p)->ptModel) RigidDynCubeObj_SelectModel(&p->tRigid, ptModel);
    // A second character of '*' marks a name that was wrapped before; without this test each
    // update would wrap it once more. The old model is dropped, so an unknown name does not go on
    // showing the previous one.
    if (!ptModel && zName[0] && zName[1] != '*') {
        PhysicsObjects_WrapUnknownModel(g->zModel, (int32)sizeof(g->zModel));
        if (M(p)->ptModel) RigidDynCubeObj_SelectModel(&p->tRigid, nullptr);
    }
    // The lookup uses the local copy, which still holds the name as entered even if the field has
    // just been wrapped. A physics type can thus be found for a name that has no model.
    PhysicsObj_SetPhysicsType(PhysicsObjType_Find(zName), p);
    p->isContactsEnabled = g->isCollision;
    p->isUpright = g->isForceZ;
    p->tBody.vVelocity = Vector3{g->avSpeed[0], g->avSpeed[1], g->avSpeed[2]};
    RigidBody_UpdateSpinAxis(&p->tBody);
    // A registered object must be moved through the world, which also gets the radius of the model
    // chosen above; one outside a world just has its position written.
    if (M(p)->ptWorld && DynCubeObj_IsRegistered(&M(p)->tDynCubeObj))
        World_MoveObject(M(p)->ptWorld, &M(p)->tDynCubeObj, &g->tStartPosition, RigidDynCubeObj_GetRadius(&p->tRigid));
    else
        M(p)->tDynCubeObj.tQObj.tPosition = g->tStartPosition;
    // The last position follows the new one, so the two agree before the first step.
    p->tLastPosition = g->tStartPosition;
}

static void GenericPhysicsObj_WeaponHitHandler(QTask* ptQTask, void* pxContext) {
    const WeaponHitRecord* h = static_cast<const WeaponHitRecord*>(pxContext);
    if (!h) return;
    // The shot is applied at the centre wherever it hit, so it gives this type no spin.
    const Vector3 d{h->avDirection[0], h->avDirection[1], h->avDirection[2]};
    Physics_AddCentreForce(P(ptQTask), GenericPhysicsObj_ShotForce(P(ptQTask), &d));
}

void GenericPhysicsObj_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("Position", ObjectPos, GenericPhysicsObj, tStartPosition, PARAM_FLAGS_ALL),
        PARAM_FIELD("Orientation", Real32x9, GenericPhysicsObj, tStartOrientation, PARAM_FLAGS_ALL),
        PARAM_FIELD("Speed", Real32x3, GenericPhysicsObj, avSpeed, PARAM_FLAGS_ALL),
        PARAM_FIELD("Model", String16, GenericPhysicsObj, zModel, PARAM_FLAGS_ALL),
        PARAM_FIELD("Collision detection", Bool8, GenericPhysicsObj, isCollision, PARAM_FLAGS_ALL),
        PARAM_FIELD("Force Z", Bool8, GenericPhysicsObj, isForceZ, PARAM_FLAGS_ALL),
    };
    // The event ids are read while this table is built, so the table holds the values they have at
    // registration.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, GenericPhysicsObj_CreateHandler},
        {QTASK_EVENT_RUN, static_cast<QTaskEventHandlerNoContext>([](QTask* p) { Physics_StepUnlessAtRest(p, 0.95f, 0.95f); })},
        {QTASK_EVENT_DELETE, Physics_Delete},
        {TaskParams_GetUpdateInternalDataEvent(), GenericPhysicsObj_UpdateInternalDataHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_HIT), GenericPhysicsObj_WeaponHitHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_EXPLOSION_HIT), Physics_ExplosionHit},
    };
    const TaskTypeDesc tDesc = {"GenericPhysicsObj", (int32)sizeof(GenericPhysicsObj), PhysicsObj_GetTaskType(),
                                TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL,
                                &physicsobjects.ptList};
    physicsobjects.eGeneric = TaskTypeDesc_Register(&tDesc);
    // The script constant takes its value from the id that the registration has just returned, so
    // the order of the two calls matters.
    Script_RegisterIntConstant("TASKTYPE_GENERICPHYSICSOBJ", physicsobjects.eGeneric);
}

void GenericPhysicsObj_UnregisterTaskType(void) {
    Script_UnregisterSymbol("TASKTYPE_GENERICPHYSICSOBJ");
    TaskTypeDesc_Unregister(&physicsobjects.eGeneric);
}

/*
==============================================================================
PHYSICSMAGICOBJ
==============================================================================
*/

static PhysicsMagicObj* PM(QTask* p) { return reinterpret_cast<PhysicsMagicObj*>(p); }

static void PhysicsMagicObj_CreateHandler(QTask* ptQTask, void* pxContext) {
    PhysicsMagicObj* o = PM(ptQTask);
    PhysicsObj* p = &o->tPhysics;
    const MagicObjCreateInfo* I = static_cast<const MagicObjCreateInfo*>(pxContext);
    // The creation record may be null: the object then has no owner, no world and no model, and
    // gets a body without a physics type.
    o->ptOwner = I ? I->ptOwner : nullptr;
    RigidDynCubeObj_InitInstance(&p->tRigid, I ? I->ptWorld : nullptr);
    if (I) {
        LODVirModel* ptModel = I->pzModel && I->pzModel[0] ? MTP_GetVirModel(I->pzModel) : nullptr;
        M(p)->tOrientation = I->tWorldOrientation;
        if (I->ptWorld)
            World_AddObject(I->ptWorld, &M(p)->tDynCubeObj, &I->vWorldPosition, RigidDynCubeObj_GetRadius(&p->tRigid),
                            p->tRigid.nRegisterKind);
        else
            M(p)->tDynCubeObj.tQObj.tPosition = I->vWorldPosition;
        // The local pose is kept because each later update works out the world pose from it and
        // the parent's pose.
        M(p)->tRelativePos = I->vLocalPosition;
        M(p)->tRelativeOrientation = I->tLocalOrientation;
        if (ptModel) RigidDynCubeObj_SelectModel(&p->tRigid, ptModel);
    }
    PhysicsObj_InitBody(p);
    PhysicsObj_SetPhysicsType(I && I->pzModel ? PhysicsObjType_Find(I->pzModel) : nullptr, p);
}

static void PhysicsMagicObj_UpdateMagicObjHandler(QTask* ptQTask, void* pxContext) {
    const MagicObjUpdateInfo* u = static_cast<const MagicObjUpdateInfo*>(pxContext);
    // An update lacking either half of the parent's pose is dropped and the object stays where it
    // is.
    if (!u || !u->pvPosition || !u->ptOrientation) return;
    PhysicsObj* p = P(ptQTask);
    Vector3 o;
    // The mounting offset is turned by the parent's orientation and added to the parent's
    // position. With the parent unturned at (1000, 0, 0) and an offset of (0, 100, 0) the object
    // lands at (1000, 100, 0).
    ModelObj_MulVector(&o, u->ptOrientation, &M(p)->tRelativePos);
    const Vector3d tAt{u->pvPosition->vX + o.vX, u->pvPosition->vY + o.vY, u->pvPosition->vZ + o.vZ};
    if (M(p)->ptWorld && DynCubeObj_IsRegistered(&M(p)->tDynCubeObj))
        World_MoveObject(M(p)->ptWorld, &M(p)->tDynCubeObj, &tAt, RigidDynCubeObj_GetRadius(&p->tRigid));
    else
        M(p)->tDynCubeObj.tQObj.tPosition = tAt;
    ModelObj_MulOrientation(&M(p)->tOrientation, u->ptOrientation, &M(p)->tRelativeOrientation);
    // The children are told the pose just computed, so this must come after both the move and the
    // turn; mounted parts nested in one another then follow in a single pass.
    MagicObjUpdateInfo tOwn{&M(p)->tDynCubeObj.tQObj.tPosition, &M(p)->tOrientation, ptQTask};
    QTask_TriggerOptionalEventOnEachChild(ptQTask, MagicObj_GetUpdateEvent(), &tOwn);
}

static void PhysicsMagicObj_CollisionEvalHandler(QTask* ptQTask, void* pxContext) {
    PhysicsObjFilterContext* r = static_cast<PhysicsObjFilterContext*>(pxContext);
    // The answer is 0 when the asking task is this object or its owner. A part therefore does not
    // block its owner's traces, nor the owner's own physics step.
    if (r) r->bResult = r->ptExcluded != ptQTask && r->ptExcluded != PM(ptQTask)->ptOwner;
}

void PhysicsMagicObj_RegisterTaskType(void) {
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_RUN, static_cast<QTaskEventHandlerNoContext>([](QTask* p) {
             // There is no body step here: the pose comes from the parent's update alone, and Run
             // is just passed on.
             QTask_TriggerOptionalEventOnEachChildNoContext(p, QTASK_EVENT_RUN);
         })},
        {QTASK_EVENT_CREATE, PhysicsMagicObj_CreateHandler},
        {QTASK_EVENT_DELETE, Physics_Delete},
        {MagicObj_GetUpdateEvent(), PhysicsMagicObj_UpdateMagicObjHandler},
        {QTASK_EVENT_COLLISIONEVAL, PhysicsMagicObj_CollisionEvalHandler},
    };
    const TaskTypeDesc tDesc = {"PhysicsMagicObj", (int32)sizeof(PhysicsMagicObj), PhysicsObj_GetTaskType(),
                                TASKTYPEDESC_NONE, TASKTYPEDESC_TABLE(atRows)};
    physicsobjects.eMagic = TaskTypeDesc_Register(&tDesc);
    Script_RegisterIntConstant("TASKTYPE_PHYSICSMAGICOBJ", physicsobjects.eMagic);
    MagicObj_AddConfigChoice("TASKTYPE_PHYSICSMAGICOBJ");
}

void PhysicsMagicObj_UnregisterTaskType(void) {
    Script_UnregisterSymbol("TASKTYPE_PHYSICSMAGICOBJ");
    TaskTypeDesc_Unregister(&physicsobjects.eMagic);
}

/*
==============================================================================
GENERICPHYSICSMAGICOBJ
==============================================================================
*/

// A shot pushes with 100 times the mass along its direction, at the point it hit.
static void GenericPhysicsMagicObj_WeaponHitHandler(QTask* ptQTask, void* pxContext) {
    const WeaponHitRecord* h = static_cast<const WeaponHitRecord*>(pxContext);
    if (!h) return;
    PhysicsObj* p = P(ptQTask);
    const Vector3 d{h->avDirection[0], h->avDirection[1], h->avDirection[2]};
    RigidBodyForce f;
    ModelObj_MulVectorTransposed(&f.vForce, &M(p)->tOrientation, &d);
    Vector3_Scale(&f.vForce, 100.0f * p->tBody.vMass);
    Vector3_Zero(&f.vPoint);
    // Without a trace the point stays at the centre and the body is only pushed. With one, the
    // offset from the object's position to the hit is turned into body axes, so a hit off the
    // centre can also spin it.
    if (h->ptTrace) {
        const Vector3d& at = M(p)->tDynCubeObj.tQObj.tPosition;
        const Vector3 w{(float)(h->ptTrace->tHitPoint.vX - at.vX), (float)(h->ptTrace->tHitPoint.vY - at.vY),
                        (float)(h->ptTrace->tHitPoint.vZ - at.vZ)};
        ModelObj_MulVectorTransposed(&f.vPoint, &M(p)->tOrientation, &w);
    }
    RigidBody_AddForce(&p->tBody, &f);
    p->isDisturbed = 1;
}

void GenericPhysicsMagicObj_RegisterTaskType(void) {
    // Run steps the body here instead of merely passing the event on, with factors 0.96 and 0.92
    // where a placed body has 0.95 for both.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_RUN, static_cast<QTaskEventHandlerNoContext>([](QTask* p) { Physics_StepUnlessAtRest(p, 0.96f, 0.92f); })},
        {QTASK_EVENT_DELETE, Physics_Delete},
        {ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_HIT), GenericPhysicsMagicObj_WeaponHitHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_EXPLOSION_HIT), Physics_ExplosionHit},
    };
    // The object has no fields beyond PhysicsMagicObj, hence that size; the parent id must already
    // be valid when this record is built.
    const TaskTypeDesc tDesc = {"GenericPhysicsMagicObj", (int32)sizeof(PhysicsMagicObj), physicsobjects.eMagic,
                                TASKTYPEDESC_NONE, TASKTYPEDESC_TABLE(atRows)};
    physicsobjects.eGenericMagic = TaskTypeDesc_Register(&tDesc);
    Script_RegisterIntConstant("TASKTYPE_GENERICPHYSICSMAGICOBJ", physicsobjects.eGenericMagic);
    MagicObj_AddConfigChoice("TASKTYPE_GENERICPHYSICSMAGICOBJ");
}

void GenericPhysicsMagicObj_UnregisterTaskType(void) {
    Script_UnregisterSymbol("TASKTYPE_GENERICPHYSICSMAGICOBJ");
    TaskTypeDesc_Unregister(&physicsobjects.eGenericMagic);
}
