// The registration of task types from their descriptors: the type, its events, its list, its
// rows and its save mode in one call, and the whole undone by one. One record per type id keeps
// what unregistration frees; a slot is empty whenever its type was not registered here.
#include "app/tasktypedesc.h"

#include <array>
#include <cstring>
#include <utility>

#include "base/error.h"

struct TaskTypeDescSlot {
    ParamList* ptList;
    ParamList** pptModule;
    uint16 aeEvent[TASKTYPEDESC_MAX_EVENTS];
    uint16* apeModule[TASKTYPEDESC_MAX_EVENTS];  // the module's variables that hold them
    uint8 aisContext[TASKTYPEDESC_MAX_EVENTS];
    int32 nEvents;
};

static struct {
    TaskTypeDescSlot atSlot[QTASK_MAX_QTASK_TYPES];
} tasktypedesc;

// "GetParameterList" is also asked with a null task (ParamList_CopyFromType, the object-file
// declarations), so the answer cannot find its type through the task: each type id has a handler
// of its own, made here once for every id, that reads the slot of that id.
template <uint16 eQTaskType>
static void TaskTypeDesc_AnswerList(QTask*, void* pxContext) {
    *static_cast<ParamList**>(pxContext) = tasktypedesc.atSlot[eQTaskType].ptList;
}

template <size_t... anType>
static constexpr std::array<QTaskEventHandler, sizeof...(anType)> TaskTypeDesc_MakeAnswers(
    std::index_sequence<anType...>) {
    return {{&TaskTypeDesc_AnswerList<(uint16)anType>...}};
}

static constexpr std::array<QTaskEventHandler, QTASK_MAX_QTASK_TYPES> tasktypedesc_apfAnswer =
    TaskTypeDesc_MakeAnswers(std::make_index_sequence<QTASK_MAX_QTASK_TYPES>{});

uint16 TaskTypeDesc_Register(const TaskTypeDesc* ptDesc) {
    const TaskTypeDesc& d = *ptDesc;
    const uint16 eType = QTaskType_New(d.zName, d.nSize, d.eParent, d.nPoolBlocks, d.isInheritMemPool);
    QCHECK(eType < QTASK_MAX_QTASK_TYPES, "TaskTypeDesc_Register: type id %d of '%s'", (int)eType, d.zName);
    TaskTypeDescSlot* ptSlot = &tasktypedesc.atSlot[eType];
    QCHECK(!ptSlot->ptList && !ptSlot->nEvents, "TaskTypeDesc_Register: '%s' takes the id of a type not unregistered",
           d.zName);
    QCHECK(d.nEvents >= 0 && d.nEvents <= TASKTYPEDESC_MAX_EVENTS, "TaskTypeDesc_Register: '%s' has %d events",
           d.zName, d.nEvents);
    if (d.bGroup) QTaskType_SetGroup(eType, d.bGroup);
    for (int32 i = 0; i < d.nEvents; i++) {
        const TaskTypeEvent& t = d.atEvents[i];
        *t.peEvent = t.isContext ? QTask_NewQTaskEvent(eType, t.zName) : QTask_NewQTaskEventNoContext(eType, t.zName);
        ptSlot->aeEvent[i] = *t.peEvent;
        ptSlot->apeModule[i] = t.peEvent;
        ptSlot->aisContext[i] = t.isContext;
    }
    ptSlot->nEvents = d.nEvents;
    if (d.nFields > 0 || d.isParentList || d.nRoom > 0 || d.pptList) {
        const int32 nEntries = ParamField_CountEntries(d.atFields, d.nFields) + d.nRoom;
        ParamList* ptList = d.isParentList ? ParamList_CopyFromType(d.eParent, nEntries) : ParamList_New(nEntries);
        ptSlot->ptList = ParamList_AddFields(ptList, d.atFields, d.nFields);
        ptSlot->pptModule = d.pptList;
        if (d.pptList) *d.pptList = ptList;
        QTask_LinkQTaskEventHandler(eType, TaskParams_GetParameterListEvent(), tasktypedesc_apfAnswer[eType], __FILE__,
                                    __LINE__);
    }
    QTask_LinkHandlers(eType, d.atRows, d.nRows, __FILE__, __LINE__);
    for (int32 i = 0; i < d.nEvents; i++) {
        const TaskTypeEvent& t = d.atEvents[i];
        if (t.isContext && t.pfHandler)
            QTask_LinkQTaskEventHandler(eType, *t.peEvent, t.pfHandler, __FILE__, __LINE__);
        else if (!t.isContext && t.pfNoContext)
            QTask_LinkQTaskEventHandlerNoContext(eType, *t.peEvent, t.pfNoContext, __FILE__, __LINE__);
    }
    TaskFiles_LinkAllowSave(eType, d.eSaveMode);
    return eType;
}

void TaskTypeDesc_Unregister(uint16* peQTaskType) {
    const uint16 eType = *peQTaskType;
    if (eType >= QTASK_MAX_QTASK_TYPES) return;
    TaskTypeDescSlot* ptSlot = &tasktypedesc.atSlot[eType];
    if (ptSlot->ptList) {
        ParamList_Free(ptSlot->ptList);
        if (ptSlot->pptModule) *ptSlot->pptModule = nullptr;
    }
    // A deleted event's number is given to the next event made: the module's variable forgets it,
    // so that a type registered later links nothing to it by that number.
    for (int32 i = ptSlot->nEvents - 1; i >= 0; i--) {
        if (ptSlot->aisContext[i]) QTask_DeleteEvent(ptSlot->aeEvent[i]);
        else QTask_DeleteEventNoContext(ptSlot->aeEvent[i]);
        if (*ptSlot->apeModule[i] == ptSlot->aeEvent[i]) *ptSlot->apeModule[i] = QTASK_MAX_EVENTS;
    }
    memset(ptSlot, 0, sizeof(*ptSlot));
    QTaskType_Delete(eType);
    *peQTaskType = QTASK_TYPE_UNDEFINED;
}

ParamList* TaskTypeDesc_GetList(uint16 eQTaskType) {
    return eQTaskType < QTASK_MAX_QTASK_TYPES ? tasktypedesc.atSlot[eQTaskType].ptList : nullptr;
}
