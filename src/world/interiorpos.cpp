// Save-game restore of the octree registration. A save holds, per placed model object, whether it
// was registered ("isRegisteredInWorldHack", kept in the object's node field); restoring takes the
// object out of the octree, applies the saved values and registers it again at its saved place.
// The node field is a pointer here, so the flag is written as 0 or 1 and read back into a mark
// that no node can equal; the handler clears the mark before anything else sees it.
#include "world/interiorpos.h"

#include <cstddef>
#include <cstring>

#include "app/serialize.h"
#include "world/modelobj.h"
#include "world/qobj.h"
#include "world/sector.h"
#include "world/world.h"

static ParamList* interiorpos_ptList;
static int32 interiorpos_eRegisteredType = PARAMTYPE_NONE;
static uint16 interiorpos_eModelObj = QTASK_TYPE_UNDEFINED;
static uint16 interiorpos_eSectorInterior = QTASK_TYPE_UNDEFINED;
// Stands in the node field between reading the flag and registering the object again.
static WorldNode interiorpos_tRestoredMark;

// ============================================================================================
// THE REGISTRATION FLAG
// ============================================================================================

static void InteriorPos_WriteRegistered(void* pxValue, void* pxContext) {
    int32 nRegistered = *static_cast<WorldNode**>(pxValue) != nullptr;
    ParamType_CallEvent(ParamType_Int32(), &nRegistered, PARAM_EVENT_WRITE, pxContext);
}

static void InteriorPos_ParseRegistered(void* pxValue, void* pxContext) {
    int32 nRegistered = 0;
    ParamType_CallEvent(ParamType_Int32(), &nRegistered, PARAM_EVENT_PARSE, pxContext);
    *static_cast<WorldNode**>(pxValue) = nRegistered ? &interiorpos_tRestoredMark : nullptr;
}

static void InteriorPos_GetRegisteredSize(void*, void* pxContext) { *static_cast<int32*>(pxContext) = sizeof(void*); }

static void InteriorPos_GetRegistered(void* pxValue, void* pxContext) {
    memcpy(*static_cast<void**>(pxContext), pxValue, sizeof(void*));
}

static void InteriorPos_SetRegistered(void* pxValue, void* pxContext) {
    memcpy(pxValue, *static_cast<void**>(pxContext), sizeof(void*));
}

// ============================================================================================
// THE HANDLERS
// ============================================================================================

static void InteriorPos_Register(QTask* ptQTask, World* ptWorld) {
    DynCubeObjRegisterContext tContext = {0, ptWorld, 2};
    QTask_TriggerOptionalQTaskEvent(ptQTask, DynCubeObj_GetRegisterEvent(), &tContext);
    ModelObj_VisitAttachments(ptQTask);
}

static void InteriorPos_Remove(QTask* ptQTask, World* ptWorld) {
    DynCubeObjRemoveContext tContext = {ptWorld};
    QTask_TriggerOptionalQTaskEvent(ptQTask, DynCubeObj_GetRemoveEvent(), &tContext);
}

// Without a current world there is no octree to return to: the object stays out of it.
void ModelObj_DeSerializeHandler(QTask* ptQTask, void* pxReader) {
    DynCubeObj* ptObject = reinterpret_cast<DynCubeObj*>(ptQTask);
    World* ptWorld = World_ptCurrentWorld;
    if (DynCubeObj_IsRegistered(ptObject) && ptWorld) InteriorPos_Remove(ptQTask, ptWorld);
    Serialize_ReadTask(ptQTask, pxReader);
    if (!ptObject->ptWorldNode) return;
    ptObject->ptWorldNode = nullptr;
    if (ptWorld) InteriorPos_Register(ptQTask, ptWorld);
}

void SectorInteriorObject_DeSerializeDoneHandler(QTask* ptQTask, void*) {
    World* ptWorld = World_ptCurrentWorld;
    if (!ptWorld) return;
    if (DynCubeObj_IsRegistered(reinterpret_cast<DynCubeObj*>(ptQTask))) InteriorPos_Remove(ptQTask, ptWorld);
    InteriorPos_Register(ptQTask, ptWorld);
}

// ============================================================================================
// REGISTRATION
// ============================================================================================

// The registration field's type, made at registration (an accessor for the row table).
static int32 InteriorPos_RegisteredType(void) { return interiorpos_eRegisteredType; }

void InteriorPos_RegisterParameters(void) {
    interiorpos_eModelObj = ModelObj_GetType();
    interiorpos_eSectorInterior = SectorInteriorObject_GetTypeId();
    if (interiorpos_eModelObj != QTASK_TYPE_UNDEFINED)
        QTask_LinkQTaskEventHandler(interiorpos_eModelObj, Serialize_GetDeSerializeEvent(), ModelObj_DeSerializeHandler,
                                    __FILE__, __LINE__);
    if (interiorpos_eSectorInterior != QTASK_TYPE_UNDEFINED)
        QTask_LinkQTaskEventHandler(interiorpos_eSectorInterior, Serialize_GetDeSerializeDoneEvent(),
                                    SectorInteriorObject_DeSerializeDoneHandler, __FILE__, __LINE__);
    interiorpos_eRegisteredType = ParamType_New(ParamType_Int32(), "WorldRegistration");
    ParamType_SetEvent(interiorpos_eRegisteredType, PARAM_EVENT_WRITE, InteriorPos_WriteRegistered);
    ParamType_SetEvent(interiorpos_eRegisteredType, PARAM_EVENT_PARSE, InteriorPos_ParseRegistered);
    ParamType_SetEvent(interiorpos_eRegisteredType, PARAM_EVENT_GETSIZE, InteriorPos_GetRegisteredSize);
    ParamType_SetEvent(interiorpos_eRegisteredType, PARAM_EVENT_GET, InteriorPos_GetRegistered);
    ParamType_SetEvent(interiorpos_eRegisteredType, PARAM_EVENT_SET, InteriorPos_SetRegistered);
    static const ParamField atBaseSaveFields[] = {
        PARAM_FIELD("tPos", Real64x3, QObj, tPosition, PARAM_FLAGS_ALL),
        PARAM_FIELD("tOrientation", Real32x9, ModelObj, tOrientation, PARAM_FLAGS_ALL),
        PARAM_FIELD("tRelativeOrientation", Real32x9, ModelObj, tRelativeOrientation, PARAM_FLAGS_ALL),
        PARAM_FIELD("tRelativePos", Real32x3, ModelObj, tRelativePos, PARAM_FLAGS_ALL),
        PARAM_FIELD_OF("isRegisteredInWorldHack", InteriorPos_RegisteredType, offsetof(DynCubeObj, ptWorldNode),
                       PARAM_FLAGS_ALL),
    };
    interiorpos_ptList = PARAMLIST_ADD_FIELDS(ParamList_New(5), atBaseSaveFields);
}

void InteriorPos_UnregisterParameters(void) {
    ParamList_Free(interiorpos_ptList);
    interiorpos_ptList = nullptr;
    ParamType_Delete(interiorpos_eRegisteredType);
    interiorpos_eRegisteredType = PARAMTYPE_NONE;
    interiorpos_eModelObj = interiorpos_eSectorInterior = QTASK_TYPE_UNDEFINED;
}

ParamList* InteriorPos_GetParameterList(void) { return interiorpos_ptList; }
uint16 SectorInteriorObject_GetType(void) { return interiorpos_eSectorInterior; }
