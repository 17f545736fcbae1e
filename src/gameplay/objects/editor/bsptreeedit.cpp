// The `BspTreeEdit` type: `BspTree`'s Create makes it the current tree and its Delete frees the
// arrays (both inherited through the type's base); the update loads the file. The name is the
// editor's: an object placed anew names "ChangeThis.bsp", which is not there, so a file that
// cannot be found empties the tree with a warning instead of ending the program.
#include "gameplay/objects/editor/bsptreeedit.h"

#include <cstddef>
#include <cstdio>

#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/error.h"
#include "base/file.h"
#include "base/resource.h"

static struct {
    uint16 eType;
    ParamList* ptParams;
} bsptreeedit = {QTASK_TYPE_UNDEFINED, nullptr};

uint16 BspTreeEdit_GetType(void) { return bsptreeedit.eType; }

static void BspTreeEdit_CreateHandler(QTask* ptQTask, void* pxContext) {
    QTask_CallBaseHandler(ptQTask, bsptreeedit.eType, QTASK_EVENT_CREATE, pxContext);
    BspTreeEdit* p = reinterpret_cast<BspTreeEdit*>(ptQTask);
    snprintf(p->zFileName, sizeof(p->zFileName), "%s", BSPTREEEDIT_DEFAULT_NAME);
}

static void BspTreeEdit_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    BspTreeEdit* p = reinterpret_cast<BspTreeEdit*>(ptQTask);
    BspTree_Clear(&p->tTree);
    char zPath[FILE_MAXPATH];
    snprintf(zPath, sizeof(zPath), "LOCAL:%.*s", BSPTREEEDIT_NAME_SIZE - 1, p->zFileName);
    if (!Resource_IsLoaded(zPath) && !File_Exists(zPath)) {
        Error_Warning("BSP tree %s not found; the tree is empty", zPath);
        return;
    }
    BspTree_LoadFile(&p->tTree, zPath);
}

static const ParamField bsptreeedit_atFields[] = {
    PARAM_FIELD("Pos", ObjectPos, BspTreeEdit, tPos, PARAM_FLAGS_ALL),
    PARAM_FIELD("Size", Real32x3, BspTreeEdit, avSize, PARAM_FLAGS_ALL),
    PARAM_FIELD("Generate", PushButton, BspTreeEdit, isGenerate, PARAM_FLAGS_EDITOR),
    PARAM_FIELD("FileName", String32, BspTreeEdit, zFileName, PARAM_FLAGS_ALL),
};

void BspTreeEdit_RegisterTaskType(void) {
    const QTaskHandlerRow at[] = {
        {QTASK_EVENT_CREATE, BspTreeEdit_CreateHandler},
        {TaskParams_GetUpdateInternalDataEvent(), BspTreeEdit_UpdateInternalDataHandler},
    };
    const TaskTypeDesc tDesc = {"BspTreeEdit", (int32)sizeof(BspTreeEdit), BspTree_GetType(),
                                TASKTYPEDESC_TABLE(bsptreeedit_atFields), TASKTYPEDESC_TABLE(at),
                                TASKFILES_SAVE_NO_CHILDREN, &bsptreeedit.ptParams};
    bsptreeedit.eType = TaskTypeDesc_Register(&tDesc);
}

void BspTreeEdit_UnregisterTaskType(void) { TaskTypeDesc_Unregister(&bsptreeedit.eType); }
