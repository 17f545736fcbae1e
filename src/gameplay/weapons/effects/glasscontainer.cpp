// The glass collection (see glasscontainer.h): the level's list of panes, their tick, their
// lines in a save game and the restoring of their state after a load, and the path names that
// identify a pane across loads. The panes reach it through the traversal slots.
#include "gameplay/weapons/effects/glasscontainer.h"

#include <cstdio>
#include <cstring>

#include "app/levelqtaskid.h"
#include "app/serialize.h"
#include "app/tasktypedesc.h"
#include "base/file.h"
#include "base/hashtable.h"
#include "base/qvector.h"
#include "gameplay/objects/traversal/fence.h"
#include "gameplay/objects/traversal/traversalslots.h"
#include "gameplay/weapons/effects/glassshatter.h"
#include "script/script.h"
#include "world/magicobj.h"
#include "world/modelobj.h"
#include "render/mtp.h"

static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    uint16 eGlassRun = QTASK_TYPE_UNDEFINED;
    GlassContainer* ptContainer = nullptr;
    char zPath[GLASSCONTAINER_PATH_SIZE] = {};
} glassc;

uint16 GlassContainer_GetTaskType(void) { return glassc.eType; }
uint16 GlassContainer_GetGlassRunEvent(void) { return glassc.eGlassRun; }
GlassContainer* GlassContainer_Get(void) { return glassc.ptContainer; }

int32 GlassContainer_GetCount(void) {
    return glassc.ptContainer ? (int32)Vector_GetSize(glassc.ptContainer->ptGlasses) : 0;
}
QTask* GlassContainer_GetGlass(int32 i) {
    if (i < 0 || i >= GlassContainer_GetCount()) return nullptr;
    return static_cast<QTask*>(Vector_GetElement(glassc.ptContainer->ptGlasses, (uint32)i));
}

/*
==============================================================================
PATH NAMES
==============================================================================
*/
// Appends to a bounded buffer; what does not fit is cut.
static void GlassContainer_Append(char* zBuffer, int32 nSize, const char* zFormat, const char* zText, int32 n) {
    const size_t nUsed = strlen(zBuffer);
    if ((int32)nUsed + 1 >= nSize) return;
    if (zText)
        snprintf(zBuffer + nUsed, (size_t)nSize - nUsed, zFormat, zText);
    else
        snprintf(zBuffer + nUsed, (size_t)nSize - nUsed, zFormat, n);
}

// The index of a task among its parent's children, -1 without parent or when it is not there.
static int32 GlassContainer_ChildIndex(QTask* ptQTask) {
    QTask* ptParent = ptQTask ? QTask_GetParent(ptQTask) : nullptr;
    if (!ptParent) return -1;
    int32 i = 0;
    for (QTask* p = QTask_GetFirstChild(ptParent); p; p = QTask_GetNextSibling(p), i++)
        if (p == ptQTask) return i;
    return -1;
}

static void GlassContainer_AppendModelName(char* zBuffer, int32 nSize, QTask* ptQTask) {
    if (!QTask_IsQTaskTypeDerived(QTask_GetType(ptQTask), ModelObj_GetType())) return;
    const ModelObj* m = reinterpret_cast<const ModelObj*>(ptQTask);
    GlassContainer_Append(zBuffer, nSize, "%s-", m->ptModel ? m->ptModel->zName : "", 0);
}

void MagicObj_MakePathName(char* zBuffer, int32 nSize, QTask* ptObject) {
    if (!zBuffer || nSize <= 0) return;
    zBuffer[0] = 0;
    GlassContainer_Append(zBuffer, nSize, "%d-", nullptr, GlassContainer_ChildIndex(ptObject));
    QTask* cur = ptObject ? reinterpret_cast<MagicObj*>(ptObject)->ptOwner : nullptr;
    // Every step goes up one parent or from a container to its model; the bound is a guard
    // against a cycle of containers and models.
    for (int32 nSteps = 0; cur && nSteps < 4096; nSteps++) {
        const int32 nId = LevelQTaskID_Find(cur);
        GlassContainer_AppendModelName(zBuffer, nSize, cur);
        if (nId >= 0) {
            GlassContainer_Append(zBuffer, nSize, "%d", nullptr, nId);
            return;
        }
        if (QTask_GetParent(cur)) {
            GlassContainer_Append(zBuffer, nSize, "%d-", nullptr, GlassContainer_ChildIndex(cur));
            cur = QTask_GetParent(cur);
        } else if (QTask_IsQTaskTypeDerived(QTask_GetType(cur), MagicObjContainer_GetType())) {
            GlassContainer_Append(zBuffer, nSize, "%s", "M-", 0);
            cur = reinterpret_cast<MagicObjContainer*>(cur)->ptOwner;
        } else {
            break;
        }
    }
    // No object with a level task id above the pane.
    GlassContainer_Append(zBuffer, nSize, "%s", "?", 0);
}

/*
==============================================================================
THE LIST
==============================================================================
*/
const char* GlassContainer_AddGlass(QTask* ptGlass) {
    // The container lives under the level and goes with it; without a level there is none (a
    // container without parent would outlive every level).
    QTask* ptLevel = Level_GetCurrentLevel();
    if (!glassc.ptContainer && ptLevel) QTask_New(ptLevel, glassc.eType, nullptr, __FILE__, __LINE__);
    MagicObj_MakePathName(glassc.zPath, (int32)sizeof(glassc.zPath), ptGlass);
    if (glassc.ptContainer) Vector_Add(glassc.ptContainer->ptGlasses, ptGlass);
    return glassc.zPath;
}

void GlassContainer_RemoveGlass(QTask* ptGlass) {
    if (!glassc.ptContainer) return;
    uint32 i = 0;
    if (Vector_Find(glassc.ptContainer->ptGlasses, &i, ptGlass)) Vector_Remove(glassc.ptContainer->ptGlasses, i);
}

static void GlassContainer_AddPaneSlot(QTask* ptPane, char* zPath, int32 nSize) {
    const char* z = GlassContainer_AddGlass(ptPane);
    if (zPath && nSize > 0) snprintf(zPath, (size_t)nSize, "%s", z);
}

// The pane says which it is by its name; the pane whose own name buffer it is goes first.
static void GlassContainer_RemovePaneSlot(const char* zPath) {
    if (!glassc.ptContainer || !zPath) return;
    const int32 n = GlassContainer_GetCount();
    for (int32 i = 0; i < n; i++) {
        Glass* g = reinterpret_cast<Glass*>(GlassContainer_GetGlass(i));
        if (g->zPath == zPath) return GlassContainer_RemoveGlass(&g->tMagic.tRigid.tModelObj.tDynCubeObj.tQObj.tQTask);
    }
    for (int32 i = 0; i < n; i++) {
        Glass* g = reinterpret_cast<Glass*>(GlassContainer_GetGlass(i));
        if (strcmp(g->zPath, zPath) == 0) return GlassContainer_RemoveGlass(&g->tMagic.tRigid.tModelObj.tDynCubeObj.tQObj.tQTask);
    }
}

/*
==============================================================================
HANDLERS
==============================================================================
*/
static void GlassContainer_CreateHandler(QTask* ptQTask, void*) {
    GlassContainer* c = reinterpret_cast<GlassContainer*>(ptQTask);
    c->ptGlasses = Vector_New(64, 32, 0);
    c->ptPending = QHashTable_NewStringTable(1024, 1, 1);
    glassc.ptContainer = c;
    // A new level: its panes break as they did the first time it ran.
    GlassShatter_ResetRandom();
}

static void GlassContainer_RunHandler(QTask* ptQTask) {
    GlassContainer* c = reinterpret_cast<GlassContainer*>(ptQTask);
    // The count is read anew: a pane may leave the list during its tick.
    for (uint32 i = 0; i < Vector_GetSize(c->ptGlasses); i++)
        QTask_TriggerOptionalQTaskEventNoContext(static_cast<QTask*>(Vector_GetElement(c->ptGlasses, i)), glassc.eGlassRun);
}

static void GlassContainer_SerializeHandler(QTask* ptQTask, void* pxContext) {
    GlassContainer* c = reinterpret_cast<GlassContainer*>(ptQTask);
    SerializeWriter* w = static_cast<SerializeWriter*>(pxContext);
    if (!w || !w->ptFile) return;
    for (uint32 i = 0; i < Vector_GetSize(c->ptGlasses); i++) {
        const Glass* g = static_cast<const Glass*>(Vector_GetElement(c->ptGlasses, i));
        if (File_Printf(w->ptFile, "%s(\"%s\", %d);\r\n", "GlassContainer", g->zPath, g->isRemoved ? 1 : 0) < 0)
            w->isFailed = 1;
    }
}

static void GlassContainer_FreePending(QHashTable*, const void*, void* pxValue, void*) {
    delete static_cast<int32*>(pxValue);
}

static void GlassContainer_DeSerializeDoneHandler(QTask* ptQTask, void*) {
    GlassContainer* c = reinterpret_cast<GlassContainer*>(ptQTask);
    for (uint32 i = 0; i < Vector_GetSize(c->ptGlasses); i++) {
        Glass* g = static_cast<Glass*>(Vector_GetElement(c->ptGlasses, i));
        int32 s = 0;
        int32* p = static_cast<int32*>(QHashTable_GetElement(c->ptPending, g->zPath));
        if (p) {
            s = *p - 1;
            delete p;
            QHashTable_RemoveElement(c->ptPending, g->zPath);
        }
        Glass_SetBroken(g, s);
    }
    QHashTable_Map(c->ptPending, GlassContainer_FreePending, nullptr);
    QHashTable_RemoveAll(c->ptPending);
}

static void GlassContainer_DeleteHandler(QTask* ptQTask) {
    GlassContainer* c = reinterpret_cast<GlassContainer*>(ptQTask);
    if (c->ptGlasses) Vector_Delete(c->ptGlasses);
    if (c->ptPending) {
        QHashTable_Map(c->ptPending, GlassContainer_FreePending, nullptr);
        QHashTable_Delete(c->ptPending);
    }
    c->ptGlasses = nullptr;
    c->ptPending = nullptr;
    if (glassc.ptContainer == c) glassc.ptContainer = nullptr;
}

// GlassContainer("<path name>", <state>): one pane's state while a save game loads. A second line
// of the same name leaves a second entry, which the first pane of that name does not consume.
static ScriptValue* GlassContainer_ScriptFunction(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    GlassContainer* c = glassc.ptContainer;
    if (!c || Script_GetNumberOfArguments(ptArgs) != 2) return ScriptValue_SetInt(ptResult, 0);
    char zName[GLASSCONTAINER_PATH_SIZE];
    Script_GetStringArg(ptArgs, 0, zName, (int32)sizeof(zName));
    const int32 nState = Script_GetIntArg(ptArgs, 1);
    if (QHashTable_GetElement(c->ptPending, zName)) {
        // The table holds one entry a name: the later line stands for both, the pane takes one.
        *static_cast<int32*>(QHashTable_GetElement(c->ptPending, zName)) = nState + 1;
    } else {
        QHashTable_AddElement(c->ptPending, zName, new int32(nState + 1));
    }
    return ScriptValue_SetInt(ptResult, 0);
}

static const TraversalSlots glasscontainer_tSlots = [] {
    TraversalSlots t{};
    t.pfAddPane = GlassContainer_AddPaneSlot;
    t.pfRemovePane = GlassContainer_RemovePaneSlot;
    return t;
}();

/*
==============================================================================
REGISTRATION
==============================================================================
*/
void GlassContainer_RegisterTaskType(void) {
    const int32 n = QTask_FindEvent("GlassRun", 0);
    glassc.eGlassRun = n >= 0 ? (uint16)n : QTask_NewQTaskEventNoContext(0, "GlassRun");
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, GlassContainer_CreateHandler},
        {QTASK_EVENT_RUN, GlassContainer_RunHandler},
        {QTASK_EVENT_DELETE, GlassContainer_DeleteHandler},
        {Serialize_GetSerializeEvent(), GlassContainer_SerializeHandler},
        {Serialize_GetDeSerializeDoneEvent(), GlassContainer_DeSerializeDoneHandler},
    };
    const TaskTypeDesc tDesc = {"GlassContainer", (int32)sizeof(GlassContainer), QTask_GetBaseType(), TASKTYPEDESC_NONE,
                                TASKTYPEDESC_TABLE(atRows)};
    glassc.eType = TaskTypeDesc_Register(&tDesc);
    Script_RegisterFunction("GlassContainer", GlassContainer_ScriptFunction, nullptr, -1);
    Traversal_InstallSlots(&glasscontainer_tSlots);
}

void GlassContainer_UnregisterTaskType(void) {
    Traversal_RemoveSlots(&glasscontainer_tSlots);
    Script_UnregisterSymbol("GlassContainer");
    TaskTypeDesc_Unregister(&glassc.eType);
    glassc.ptContainer = nullptr;
}
