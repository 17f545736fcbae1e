// The model part shared by lifts, elevators, indicators, fences, wires and ladders (see
// placedmodel.h). The object is in the octree exactly while its world is set and it registered.
#include "gameplay/objects/lifts/placedmodel.h"

#include <cstring>

#include "app/serialize.h"
#include "render/mtp.h"
#include "world/modelobj.h"
#include "world/world.h"

// Keeps an object's place, model and world entry in step for the handlers that call it. Init comes
// first, because the later calls read the world it sets up; moves then go through that world while
// the object is registered, and Delete undoes the model and the entry. The two handler calls pass
// an event to another type's behaviour and do nothing when it has none.
void PlacedModel_Init(RigidDynCubeObj* r) {
    RigidDynCubeObj_InitInstance(r, World_ptCurrentWorld);
    ModelObj* m = &r->tModelObj;
    const Vector3d tZero{0, 0, 0};
    if (m->ptWorld) World_AddObject(m->ptWorld, &m->tDynCubeObj, &tZero, RigidDynCubeObj_GetRadius(r), r->nRegisterKind);
}

void PlacedModel_Move(RigidDynCubeObj* r, const Vector3d* ptPosition) {
    ModelObj* m = &r->tModelObj;
    // A registered object must move through the world, which files it by position; writing the
    // position alone would leave its entry at the old place.
    if (m->ptWorld && DynCubeObj_IsRegistered(&m->tDynCubeObj))
        World_MoveObject(m->ptWorld, &m->tDynCubeObj, ptPosition, RigidDynCubeObj_GetRadius(r));
    else
        m->tDynCubeObj.tQObj.tPosition = *ptPosition;
}

void PlacedModel_SetModel(RigidDynCubeObj* r, const char* zField, int32 nSize, int isKeepWhenMissing) {
    // At most 63 bytes are copied, so a 16-byte field without a terminator still ends in a zero.
    char zName[64] = {};
    memcpy(zName, zField, (size_t)(nSize < 63 ? nSize : 63));
    LODVirModel* ptModel = zName[0] ? MTP_GetVirModel(zName) : nullptr;
    if (!ptModel && zName[0] && isKeepWhenMissing) return;
    RigidDynCubeObj_SelectModel(r, ptModel);
}

void PlacedModel_Delete(RigidDynCubeObj* r) {
    ModelObj* m = &r->tModelObj;
    if (m->ptModel) RigidDynCubeObj_SelectModel(r, nullptr);
    if (m->ptWorld && DynCubeObj_IsRegistered(&m->tDynCubeObj)) World_RemoveObject(m->ptWorld, &m->tDynCubeObj);
    ModelObj_FreeDrawn(m);
}

void PlacedModel_CallTypeHandler(uint16 eType, uint16 eEvent, QTask* ptQTask, void* pxContext) {
    if (QTaskEventHandler pf = QTask_GetQTaskEventHandler(eType, eEvent)) pf(ptQTask, pxContext);
}

void PlacedModel_CallTypeHandlerNoContext(uint16 eType, uint16 eEvent, QTask* ptQTask) {
    if (QTaskEventHandlerNoContext pf = QTask_GetQTaskEventHandlerNoContext(eType, eEvent)) pf(ptQTask);
}

const ParamList* PlacedModel_GetParentSaveList(uint16 eParent) {
    ParamList* ptList = nullptr;
    QTaskEventHandler pf = QTask_GetQTaskEventHandler(eParent, Serialize_GetSerializeParameterListEvent());
    // The handler gets a null task, so a save list handler must answer from its type alone.
    if (pf) pf(nullptr, &ptList);
    return ptList;
}

Vector3 PlacedModel_GetPoint(const RigidDynCubeObj* r, uint32 nPoint) {
    Vector3 v;
    ModelObj_GetPoint(&r->tModelObj, nPoint, &v);
    return v;
}

Vector3d PlacedModel_GetPointPosition(const RigidDynCubeObj* r, uint32 nPoint) {
    Vector3d v;
    ModelObj_GetPointPosition(&r->tModelObj, nPoint, &v);
    return v;
}
