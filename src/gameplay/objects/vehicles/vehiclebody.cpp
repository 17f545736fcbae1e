// The flying vehicles' body life (see vehiclebody.h).
#include "gameplay/objects/vehicles/vehiclebody.h"

#include "world/magicobj.h"
#include "world/world.h"

static ModelObj* VehicleBody_Model(Vehicle* v) { return &v->tPhysics.tRigid.tModelObj; }
static QTask* VehicleBody_Task(Vehicle* v) { return &VehicleBody_Model(v)->tDynCubeObj.tQObj.tQTask; }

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
    VehicleBody_DeleteParts(m);
    if (!m->ptModel) return;
    m->ptMagicObjContainer = MagicObjContainer_New(nullptr, VehicleBody_Task(v));
    ModelObj_CreateMagicObjs(m, m->ptMagicObjContainer, VehicleBody_Task(v), 0, 1);
}
