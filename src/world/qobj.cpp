// The object base types QObj and DynCubeObj, their events, and the handlers through which an object
// and its subtree enter and leave the world octree: a parent enters before its children and leaves
// after them, so a child never sits in the tree without its parent.
#include "world/qobj.h"

#include <cstring>

#include "app/tasktypedesc.h"
#include "world/world.h"

static uint16 qobj_eType = QTASK_TYPE_UNDEFINED;
static uint16 qobj_eBoundingSphereEvent;
static uint16 dyncubeobj_eType = QTASK_TYPE_UNDEFINED;
static uint16 dyncubeobj_eInGameEvalEvent;
static uint16 dyncubeobj_eRegisterEvent;
static uint16 dyncubeobj_eRemoveEvent;

void DynCubeObj_ResetWorldLinks(DynCubeObj* ptObject) {
    unsigned char* pnFirst = reinterpret_cast<unsigned char*>(&ptObject->tQObj.tPosition);
    unsigned char* pnEnd = reinterpret_cast<unsigned char*>(&ptObject->nRenderList + 1);
    memset(pnFirst, 0, (size_t)(pnEnd - pnFirst));
    ptObject->nRenderList = DYNCUBEOBJ_DEFAULT_RENDER_LIST;
}

// ============================================================================================
// QOBJ
// ============================================================================================

void QObj_RegisterTaskType(void) {
    QTask_DefineEvent(QTask_GetBaseType(), QTASK_EVENT_ENTER, "Enter");
    QTask_DefineEvent(QTask_GetBaseType(), QTASK_EVENT_LEAVE, "Leave");
    QTask_DefineEvent(QTask_GetBaseType(), QTASK_EVENT_SETPOSITION, "SetPosition");
    QTask_DefineEvent(QTask_GetBaseType(), QTASK_EVENT_GETCAMERATARGET, "GetCameraTarget");
    qobj_eBoundingSphereEvent = QTask_NewQTaskEvent(QTask_GetBaseType(), "GetObjectBoundingSphere");
    const TaskTypeDesc tDesc = {"QObj", (int32)sizeof(QObj), QTask_GetBaseType(), TASKTYPEDESC_NONE, TASKTYPEDESC_NONE};
    qobj_eType = TaskTypeDesc_Register(&tDesc);
}

void QObj_UnregisterTaskType(void) {
    TaskTypeDesc_Unregister(&qobj_eType);
    QTask_DeleteEvent(qobj_eBoundingSphereEvent);
    QTask_DeleteEvent(QTASK_EVENT_GETCAMERATARGET);
    QTask_DeleteEvent(QTASK_EVENT_SETPOSITION);
    QTask_DeleteEvent(QTASK_EVENT_LEAVE);
    QTask_DeleteEvent(QTASK_EVENT_ENTER);
}

uint16 QObj_GetType(void) { return qobj_eType; }
uint16 QObj_GetBoundingSphereEvent(void) { return qobj_eBoundingSphereEvent; }
void QObj_SetEnterContext(void* pxContext, QObj* ptObject) { ptObject->pxEnterContext = pxContext; }
void* QObj_GetEnterContext(const QObj* ptObject) { return ptObject->pxEnterContext; }

// ============================================================================================
// DYNCUBEOBJ
// ============================================================================================

// Registers the task at its stored place, then its children (a registered task stays put but
// still passes the event on).
static void DynCubeObj_RegisterHandler(QTask* ptQTask, void* pxContext) {
    DynCubeObjRegisterContext* ptContext = static_cast<DynCubeObjRegisterContext*>(pxContext);
    DynCubeObj* ptObject = reinterpret_cast<DynCubeObj*>(ptQTask);
    World_AddObject(ptContext->ptWorld, ptObject, &ptObject->tQObj.tPosition, ptObject->tQObj.vRadius,
                    ptContext->nRegisterKind);
    QTask_TriggerOptionalEventOnEachChild(ptQTask, dyncubeobj_eRegisterEvent, pxContext);
}

// Children leave first, then the task itself.
static void DynCubeObj_RemoveHandler(QTask* ptQTask, void* pxContext) {
    DynCubeObjRemoveContext* ptContext = static_cast<DynCubeObjRemoveContext*>(pxContext);
    QTask_TriggerOptionalEventOnEachChild(ptQTask, dyncubeobj_eRemoveEvent, pxContext);
    World_RemoveObject(ptContext->ptWorld, reinterpret_cast<DynCubeObj*>(ptQTask));
}

// A task deleted while still in the world leaves it here, so that the tree never holds freed
// memory. Types with a Delete of their own take themselves out there (or send DynCubeObjRemove).
static void DynCubeObj_DeleteHandler(QTask* ptQTask) {
    World_RemoveObjectFromItsWorld(reinterpret_cast<DynCubeObj*>(ptQTask));
}

void DynCubeObj_RegisterTaskType(void) {
    static const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_DELETE, DynCubeObj_DeleteHandler},
    };
    static const TaskTypeEvent atEvents[] = {
        {&dyncubeobj_eInGameEvalEvent, "DynCubeObjInGameEval", 1},
        {&dyncubeobj_eRegisterEvent, "DynCubeObjRegister", 1, DynCubeObj_RegisterHandler},
        {&dyncubeobj_eRemoveEvent, "DynCubeObjRemove", 1, DynCubeObj_RemoveHandler},
    };
    const TaskTypeDesc tDesc = {"DynCubeObj", (int32)sizeof(DynCubeObj), qobj_eType, TASKTYPEDESC_NONE,
                                TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_INHERITED, nullptr,
                                TASKTYPEDESC_TABLE(atEvents)};
    dyncubeobj_eType = TaskTypeDesc_Register(&tDesc);
}

void DynCubeObj_UnregisterTaskType(void) { TaskTypeDesc_Unregister(&dyncubeobj_eType); }

uint16 DynCubeObj_GetType(void) { return dyncubeobj_eType; }
uint16 DynCubeObj_GetRegisterEvent(void) { return dyncubeobj_eRegisterEvent; }
uint16 DynCubeObj_GetRemoveEvent(void) { return dyncubeobj_eRemoveEvent; }
uint16 DynCubeObj_GetInGameEvalEvent(void) { return dyncubeobj_eInGameEvalEvent; }
