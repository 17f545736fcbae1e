// The `BspTreeEdit` type: `BspTree`'s Create makes it the current tree and its Delete frees the
// arrays (both inherited through the type's base); the update loads the file. The name is the
// editor's: an object placed anew names "ChangeThis.bsp", which is not there, so a file that
// cannot be found empties the tree with a warning instead of ending the program.
#include "gameplay/objects/editor/bsptreeedit.h"

#include <cstddef>
#include <cstdio>

#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "base/error.h"
#include "base/file.h"
#include "base/resource.h"

#define BSPTREEEDIT_FILE 7
#define BSPTREEEDIT_BUTTON 6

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

static void BspTreeEdit_GetParameterListHandler(QTask*, void* pxContext) {
    *static_cast<ParamList**>(pxContext) = bsptreeedit.ptParams;
}

void BspTreeEdit_RegisterTaskType(void) {
    bsptreeedit.eType = QTaskType_New("BspTreeEdit", (int32)sizeof(BspTreeEdit), BspTree_GetType(), 0, 0);
    const QTaskHandlerRow at[] = {
        {QTASK_EVENT_CREATE, BspTreeEdit_CreateHandler},
        {TaskParams_GetUpdateInternalDataEvent(), BspTreeEdit_UpdateInternalDataHandler},
        {TaskParams_GetParameterListEvent(), BspTreeEdit_GetParameterListHandler},
    };
    QTASK_LINK_HANDLERS(bsptreeedit.eType, at);
    TaskFiles_LinkAllowSaveNoChildren(bsptreeedit.eType);
    ParamList* l = ParamList_New(4);
    ParamList_Add(l, ParamType_ObjectPos(), "Pos", (int32)offsetof(BspTreeEdit, tPos), BSPTREEEDIT_FILE, nullptr);
    ParamList_Add(l, ParamType_Real32x3(), "Size", (int32)offsetof(BspTreeEdit, avSize), BSPTREEEDIT_FILE, nullptr);
    ParamList_Add(l, ParamType_PushButton(), "Generate", (int32)offsetof(BspTreeEdit, isGenerate), BSPTREEEDIT_BUTTON,
                  nullptr);
    bsptreeedit.ptParams = ParamList_Add(l, ParamType_String32(), "FileName", (int32)offsetof(BspTreeEdit, zFileName),
                                         BSPTREEEDIT_FILE, nullptr);
}

void BspTreeEdit_UnregisterTaskType(void) {
    ParamList_Free(bsptreeedit.ptParams);
    bsptreeedit.ptParams = nullptr;
    QTaskType_Delete(bsptreeedit.eType);
    bsptreeedit.eType = QTASK_TYPE_UNDEFINED;
}
