// LightmapInfo: the walk that names the lightmaps of the rigid objects below its parent and gives
// each item a set, after load and from the editor's buttons. The rigid model objects answer the
// walk's event here; every other type passes it on to its children.
#include "environment/lightmapinfo.h"

#include <cstddef>
#include <vector>

#include "app/levelqtaskid.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "environment/lightmap.h"
#include "world/magicobj.h"
#include "world/rigidmodelobj.h"
#include "world/sector.h"
#include "world/worldslots.h"

static struct {
    uint16 eType;
    uint16 eEnumerate;
    uint16 eFormFactors, eCalculateFormFactors, eEmitRadiosity;
    ParamList* ptList;
} lightmapinfo = {QTASK_TYPE_UNDEFINED, 0, 0, 0, 0, nullptr};

uint16 LightmapInfo_GetType(void) { return lightmapinfo.eType; }
uint16 LightmapInfo_GetEnumerateEvent(void) { return lightmapinfo.eEnumerate; }

static void LightmapInfo_EnumerateChildren(QTask* ptQTask, void* pxContext) {
    for (QTask* c = QTask_GetFirstChild(ptQTask); c; c = QTask_GetNextSibling(c))
        QTask_TriggerQTaskEvent(c, lightmapinfo.eEnumerate, pxContext);
}

// A LightmapInfo child other than the walk's own owns this object's subtree.
static int LightmapInfo_IsOwnedByAnother(QTask* ptQTask, const LightmapNameContext* ptContext) {
    for (QTask* c = QTask_GetFirstChildOfType(ptQTask, lightmapinfo.eType); c;
         c = QTask_GetNextSiblingOfType(c, lightmapinfo.eType))
        if (c != ptContext->ptOwner) return 1;
    return 0;
}

static int LightmapInfo_IsDerived(const QTask* ptQTask, uint16 eType) {
    return ptQTask && eType != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(QTask_GetType(ptQTask), eType);
}

// An object found in the level task id table names its files with its id and counter 0; the
// objects below it that are not in the table take its id and the next counters: its magic
// objects, a building's rooms (which live in its interior container, not among its children),
// then its children.
static void RigidDynCubeObj_EnumerateLightmapVirModelsHandler(QTask* ptQTask, void* pxContext) {
    LightmapNameContext* ptIncoming = static_cast<LightmapNameContext*>(pxContext);
    if (LightmapInfo_IsOwnedByAnother(ptQTask, ptIncoming)) return;
    LightmapNameContext tCopy = *ptIncoming;
    int32 nId = LevelQTaskID_Find(ptQTask);
    if (nId >= 0) {
        tCopy.nTaskId = nId;
        tCopy.nCounter = 0;
        tCopy.nVariant = 0;
    }
    RigidDynCubeObj* ptObject = reinterpret_cast<RigidDynCubeObj*>(ptQTask);
    ModelObj* m = &ptObject->tModelObj;
    Lightmap_GetFileName(ptObject->aptLightmap, ptQTask, m->ptModel, m->tOrientation.avM,
                         &m->tDynCubeObj.tQObj.tPosition, &tCopy);
    LightmapNameContext* ptOn = nId >= 0 ? &tCopy : ptIncoming;
    ptOn->nCounter++;
    if (m->ptMagicObjContainer)
        for (QTask* c = QTask_GetFirstChild(m->ptMagicObjContainer); c; c = QTask_GetNextSibling(c))
            QTask_TriggerQTaskEvent(c, lightmapinfo.eEnumerate, ptOn);
    if (LightmapInfo_IsDerived(ptQTask, SectorObject_GetType())) {
        QTask* ptRooms = reinterpret_cast<SectorObject*>(ptQTask)->ptInteriorContainer;
        if (ptRooms) LightmapInfo_EnumerateChildren(ptRooms, ptOn);
    }
    LightmapInfo_EnumerateChildren(ptQTask, ptOn);
}

static int32 LightmapInfo_CountTexels(const std::vector<LightmapItem*>& aptItems) {
    int64 n = 0;
    for (const LightmapItem* p : aptItems) n += Lightmap_CountTexels(p->ptSet);
    return n > INT32_MAX ? INT32_MAX : (int32)n;
}

// Collects the items of every lightmapped object below the parent, in walk order.
static void LightmapInfo_Walk(LightmapInfo* p, std::vector<LightmapItem*>* ptItems) {
    ptItems->reserve(100);
    LightmapNameContext tContext = {&p->tQTask, -1, -1, -1, ptItems, {1.0f, 1.0f, 1.0f}};
    if (const auto pf = World_GetSlots()->pfGetAmbientColour) pf(tContext.avAmbient);
    if (QTask* ptParent = QTask_GetParent(&p->tQTask))
        QTask_TriggerQTaskEvent(ptParent, lightmapinfo.eEnumerate, &tContext);
}

// Which file name fallback an item may use after load: a running number over the objects that a
// level names (in the level task id table), the magic objects and the rooms; every other object
// has none.
static void LightmapInfo_UpdateInternalDataAfterLoadHandler(QTask* ptQTask) {
    LightmapInfo* p = reinterpret_cast<LightmapInfo*>(ptQTask);
    p->nTexelsAllocated = 0;
    std::vector<LightmapItem*> aptItems;
    LightmapInfo_Walk(p, &aptItems);
    int32 nIndex = 0;
    for (LightmapItem* ptItem : aptItems) {
        QTask* ptOwner = ptItem->ptOwner;
        int isNamed = ptOwner && (LevelQTaskID_Find(ptOwner) >= 0 ||
                                  LightmapInfo_IsDerived(ptOwner, MagicObj_GetType()) ||
                                  LightmapInfo_IsDerived(ptOwner, Sector_GetType()));
        Lightmap_LoadSet(0, ptItem, p->zFilename, isNamed ? nIndex++ : -1);
    }
    p->nTexelsAllocated = LightmapInfo_CountTexels(aptItems);
}

static void LightmapInfo_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    LightmapInfo* p = reinterpret_cast<LightmapInfo*>(ptQTask);
    QTask* ptParent = QTask_GetParent(ptQTask);
    if (LightmapInfo_IsDerived(ptParent, SectorObject_GetType()))
        for (int k = 0; k < 3; k++) reinterpret_cast<SectorObject*>(ptParent)->avColour[k] = p->avIndoorsAmbient[k];
    if (p->isCalculate || p->isUpdate || p->isShowTexelNormals) {
        std::vector<LightmapItem*> aptItems;
        LightmapInfo_Walk(p, &aptItems);
        int32 nIndex = 0;
        for (LightmapItem* ptItem : aptItems) Lightmap_LoadSet(p->isCalculate, ptItem, p->zFilename, nIndex++);
        p->nTexelsAllocated = LightmapInfo_CountTexels(aptItems);
    }
    p->isCalculate = p->isUpdate = 0;
}

static void LightmapInfo_CreateHandler(QTask* ptQTask, void*) {
    LightmapInfo* p = reinterpret_cast<LightmapInfo*>(ptQTask);
    p->isPropagate = p->isUpdateAllAndSave = p->isUpdate = 0;
    p->isCalculateAllAndSave = p->isCalculate = p->isShowTexelNormals = 0;
    p->nHemicubeResolution = 150;
    p->nLastPassTexels = p->nTexelsAllocated = 0;
    const int32 anInitial[5] = {0, 1, 0, 0, 0};
    for (int i = 0; i < 5; i++) p->anUnshown[i] = anInitial[i];
    for (float& v : p->avIndoorsAmbient) v = 0.0f;
    p->zFilename[0] = '\0';
}

static void LightmapInfo_DeleteHandler(QTask*) {}

// The texel count is shown, not written; the file name is written, not shown.
static const ParamField lightmapinfo_atFields[] = {
    PARAM_FIELD("Hemicube resolution", Int32, LightmapInfo, nHemicubeResolution, PARAM_FLAGS_ALL),
    PARAM_FIELD("Indoors ambient light", RGB, LightmapInfo, avIndoorsAmbient, PARAM_FLAGS_ALL),
    PARAM_FIELD("Update lightmaps", PushButton, LightmapInfo, isUpdate, PARAM_FLAGS_EDITOR),
    PARAM_FIELD("Update all lightmaps and save", PushButton, LightmapInfo, isUpdateAllAndSave, PARAM_FLAGS_EDITOR),
    PARAM_FIELD("Calculate lightmaps", PushButton, LightmapInfo, isCalculate, PARAM_FLAGS_EDITOR),
    PARAM_FIELD("Calculate all lightmaps and save", PushButton, LightmapInfo, isCalculateAllAndSave,
                PARAM_FLAGS_EDITOR),
    PARAM_FIELD("Propagate lightmap info", PushButton, LightmapInfo, isPropagate, PARAM_FLAGS_EDITOR),
    PARAM_FIELD("Show texel normals", Bool8, LightmapInfo, isShowTexelNormals, PARAM_FLAGS_EDITOR),
    PARAM_FIELD("Texels allocated", Int32, LightmapInfo, nTexelsAllocated, PARAM_FLAG_SHOWN),
    PARAM_FIELD("Filename", String16, LightmapInfo, zFilename, PARAM_FLAG_FILE),
};

void LightmapInfo_RegisterTaskType(void) {
    static const TaskTypeEvent atEvents[] = {{&lightmapinfo.eEnumerate, "EnumerateLightmapVirModels", 1}};
    const QTaskHandlerRow at[] = {
        {QTASK_EVENT_CREATE, LightmapInfo_CreateHandler},
        {QTASK_EVENT_DELETE, LightmapInfo_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), LightmapInfo_UpdateInternalDataHandler},
        {TaskFiles_GetUpdateInternalDataAfterLoadEvent(), LightmapInfo_UpdateInternalDataAfterLoadHandler},
    };
    const TaskTypeDesc tDesc = {"LightmapInfo", (int32)sizeof(LightmapInfo), QTask_GetBaseType(),
                                TASKTYPEDESC_TABLE(lightmapinfo_atFields), TASKTYPEDESC_TABLE(at),
                                TASKFILES_SAVE_INHERITED, &lightmapinfo.ptList, TASKTYPEDESC_TABLE(atEvents)};
    lightmapinfo.eType = TaskTypeDesc_Register(&tDesc);
    lightmapinfo.eFormFactors = QTask_NewQTaskEvent(QTask_GetBaseType(), "GetNumberOfFormFactors");
    lightmapinfo.eCalculateFormFactors = QTask_NewQTaskEvent(QTask_GetBaseType(), "CalculateFormFactors");
    lightmapinfo.eEmitRadiosity = QTask_NewQTaskEvent(QTask_GetBaseType(), "EmitRadiosity");
    QTask_LinkQTaskEventHandler(QTask_GetBaseType(), lightmapinfo.eEnumerate, LightmapInfo_EnumerateChildren,
                                __FILE__, __LINE__);
    if (RigidDynCubeObj_GetType() != QTASK_TYPE_UNDEFINED)
        QTask_LinkQTaskEventHandler(RigidDynCubeObj_GetType(), lightmapinfo.eEnumerate,
                                    RigidDynCubeObj_EnumerateLightmapVirModelsHandler, __FILE__, __LINE__);
}

void LightmapInfo_UnregisterTaskType(void) {
    QTask_DeleteEvent(lightmapinfo.eEmitRadiosity);
    QTask_DeleteEvent(lightmapinfo.eCalculateFormFactors);
    QTask_DeleteEvent(lightmapinfo.eFormFactors);
    TaskTypeDesc_Unregister(&lightmapinfo.eType);
}
