// The flying vehicles' body life (see vehiclebody.h).
#include "gameplay/objects/vehicles/vehiclebody.h"

#include "base/qreference.h"
#include "sound/soundsys.h"
#include "world/magicobj.h"
#include "world/physics/physicsobjtype.h"
#include "world/world.h"

// Takes a flying vehicle's body through its life in the world octree and keeps the parts on its
// model in step with it. Entering registers the body, moving updates the octree, and leaving drops
// parts, physics and model. The parts' container is rebuilt from the current model and told the
// body's pose by event. The remaining functions keep no state of their own: they work out mass and
// throttle, pass on forces, run the engine sound and answer channel requests.
static ModelObj* VehicleBody_Model(Vehicle* v) { return &v->tPhysics.tRigid.tModelObj; }
static QTask* VehicleBody_Task(Vehicle* v) { return &VehicleBody_Model(v)->tDynCubeObj.tQObj.tQTask; }

// With no current world the body stays unregistered, and later moves only write its position.
void VehicleBody_Enter(Vehicle* v) {
    World* w = World_ptCurrentWorld;
    RigidDynCubeObj_InitInstance(&v->tPhysics.tRigid, w);
    const Vector3d tOrigin{0.0, 0.0, 0.0};
    if (w)
        World_AddObject(w, &VehicleBody_Model(v)->tDynCubeObj, &tOrigin, RigidDynCubeObj_GetRadius(&v->tPhysics.tRigid),
                        v->tPhysics.tRigid.nRegisterKind);
}

static void VehicleBody_DeleteParts(ModelObj* m) {
    if (!m->ptMagicObjContainer) return;
    QTask_Delete(m->ptMagicObjContainer);
    // Cleared so that a second call, from leaving or rebuilding, finds nothing to delete.
    m->ptMagicObjContainer = nullptr;
}

void VehicleBody_Leave(Vehicle* v) {
    ModelObj* m = VehicleBody_Model(v);
    VehicleBody_DeleteParts(m);
    PhysicsObj_Release(&v->tPhysics);
    if (m->ptWorld && DynCubeObj_IsRegistered(&m->tDynCubeObj)) World_RemoveObject(m->ptWorld, &m->tDynCubeObj);
    RigidDynCubeObj_SelectModel(&v->tPhysics.tRigid, nullptr);
    ModelObj_FreeDrawn(m);
}

void VehicleBody_MoveTo(Vehicle* v, const Vector3d* ptAt) {
    ModelObj* m = VehicleBody_Model(v);
    if (m->ptWorld && DynCubeObj_IsRegistered(&m->tDynCubeObj))
        World_MoveObject(m->ptWorld, &m->tDynCubeObj, ptAt, RigidDynCubeObj_GetRadius(&v->tPhysics.tRigid));
    else
        m->tDynCubeObj.tQObj.tPosition = *ptAt;
}

void VehicleBody_UpdateParts(Vehicle* v) {
    ModelObj* m = VehicleBody_Model(v);
    if (!m->ptMagicObjContainer) return;
    MagicObjUpdateInfo u{&m->tDynCubeObj.tQObj.tPosition, &m->tOrientation, VehicleBody_Task(v)};
    QTask_TriggerOptionalEventOnEachChild(m->ptMagicObjContainer, MagicObj_GetUpdateEvent(), &u);
}

void VehicleBody_NewParts(Vehicle* v) {
    ModelObj* m = VehicleBody_Model(v);
    // Done before the model test, so a vehicle that lost its model also loses its old parts.
    VehicleBody_DeleteParts(m);
    if (!m->ptModel) return;
    m->ptMagicObjContainer = MagicObjContainer_New(nullptr, VehicleBody_Task(v));
    ModelObj_CreateMagicObjs(m, m->ptMagicObjContainer, VehicleBody_Task(v), 0, 1);
}

float VehicleBody_Mass(Vehicle* v) {
    const PhysicsObjType* t = v->tPhysics.ptPhysicsType;
    return t ? PhysicsObjType_GetMass(t) : v->tPhysics.tBody.vMass;
}

void VehicleBody_AddForce(Vehicle* v, const Vector3& vForce, const Vector3& vAt) {
    RigidBodyForce r;
    r.vForce = vForce;
    r.vPoint = vAt;
    RigidBody_AddForce(&v->tPhysics.tBody, &r);
}

float VehicleBody_StepThrottle(float vThrottle, float vTarget, float vStep) {
    // With step 0.1, 0.95 towards 1 would reach 1.05 and is held at 1. The step must not be
    // negative.
    if (vThrottle < vTarget) return vThrottle + vStep < vTarget ? vThrottle + vStep : vTarget;
    if (vThrottle > vTarget) return vThrottle - vStep > vTarget ? vThrottle - vStep : vTarget;
    return vThrottle;
}

void VehicleBody_EngineSound(QTaskRef** pptSound, LevelExpression* ptPlaySound, QTask* ptOwner, const char* zSound) {
    // The value is truncated, so 0.9 also silences the engine; an unset expression lets it play.
    if (LevelExpression_IsSet(ptPlaySound) && Q_TruncToInt(LevelExpression_Evaluate(ptPlaySound, ptOwner)) == 0) {
        if (*pptSound) QTaskRef_DeleteTask(pptSound);
        return;
    }
    if (QReference_GetObjectOrNull(*pptSound)) return;
    // The reference can outlive its sound, so it is given up before a new one is stored.
    QReference_DeleteAndClear(pptSound, &QTask_tQTaskRefMemPool);
    if (QTask* s = SoundSys_CreateSound(zSound, ptOwner)) *pptSound = QTaskRef_New(s, __FILE__, __LINE__);
}

void VehicleBody_SetSoundParams(float* pvParams, float vThrottle) {
    if (!pvParams) return;
    pvParams[1] = vThrottle;
    // Exactly 0.01 still counts as off.
    pvParams[2] = vThrottle > 0.01f ? 1.0f : 0.0f;
}

void VehicleBody_DescribeChannel(void* pxContext, const VehicleChannelDescription* at, int32 n) {
    VehicleChannelDescription* d = static_cast<VehicleChannelDescription*>(pxContext);
    if (!d) return;
    // The whole table entry overwrites the request; a bad index clears only the name.
    if (d->nIndex >= 0 && d->nIndex < n)
        *d = at[d->nIndex];
    else
        d->zName = nullptr;
}
