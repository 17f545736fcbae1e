// The sub-level type. A file name that names no file leaves the sub-level empty and reports
// nothing; a file that fails to load leaves nothing of it behind (the object-file reader takes
// back what the run made), is reported as a warning, and the including file loads on.
#include "gameplay/objects/level/sublevel.h"

#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/error.h"
#include "script/script.h"
#include "world/magicobj.h"

static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    ParamList* ptList = nullptr;
} sublevel;

uint16 SubLevel_GetTaskType(void) { return sublevel.eType; }

static SubLevel* SubLevel_Of(QTask* ptQTask) { return reinterpret_cast<SubLevel*>(ptQTask); }

static void SubLevel_CreateHandler(QTask* ptQTask, void*) { SubLevel_Of(ptQTask)->zFileName[0] = 0; }

static void SubLevel_RunHandler(QTask* ptQTask) {
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
}

static void SubLevel_MagicObjEnterHandler(QTask* ptQTask, void* pxContext) {
    QTask_TriggerOptionalEventOnEachChild(ptQTask, MagicObj_GetEnterEvent(), pxContext);
}

static void SubLevel_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    SubLevel* s = SubLevel_Of(ptQTask);
    QTask_DeleteChildren(ptQTask);
    s->zFileName[SUBLEVEL_NAME_SIZE - 1] = 0;
    if (!s->zFileName[0] || !Script_Exists(s->zFileName)) return;
    if (!Level_RunScript(s->zFileName, ptQTask, 0) && Level_GetLastError()[0])
        Error_Warning("SubLevel: '%s' not loaded: %s", s->zFileName, Level_GetLastError());
}

void SubLevel_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("Sublevel filename", String256, SubLevel, zFileName, PARAM_FLAGS_ALL),
    };
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, SubLevel_CreateHandler},
        {QTASK_EVENT_RUN, SubLevel_RunHandler},
        {MagicObj_GetEnterEvent(), SubLevel_MagicObjEnterHandler},
        {TaskParams_GetUpdateInternalDataEvent(), SubLevel_UpdateInternalDataHandler},
    };
    const TaskTypeDesc tDesc = {"SubLevel", (int32)sizeof(SubLevel), QTask_GetBaseType(), TASKTYPEDESC_TABLE(atFields),
                                TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_NO_CHILDREN, &sublevel.ptList};
    sublevel.eType = TaskTypeDesc_Register(&tDesc);
}

void SubLevel_UnregisterTaskType(void) { TaskTypeDesc_Unregister(&sublevel.eType); }
