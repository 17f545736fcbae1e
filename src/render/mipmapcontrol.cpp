// MipMapControl: a level object that gives the Direct3D device its texture level-of-detail bias.
// Registered by the task-type hub; the bias reaches the device when the task is updated (after a
// level load and after an editor change), and only while the Direct3D mode is current.
#include "render/mipmapcontrol.h"

#include <cstddef>
#include <cstring>

#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "render/d3d/direct3d.h"
#include "render/rendermode.h"
#include "script/script.h"

#define MIPMAPCONTROL_FLAGS 7

static uint16 mipmapcontrol_eType = QTASK_TYPE_UNDEFINED;
static ParamList* mipmapcontrol_ptList;

uint16 MipMapControl_GetType(void) { return mipmapcontrol_eType; }

static void MipMapControl_Create(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    MipMapControl* ptTask = reinterpret_cast<MipMapControl*>(ptQTask);
    ptTask->vLodBiasStandard = 0.9f;
    ptTask->vLodBiasTrilinear = 0.2f;
    ptTask->nMipMapMode = GR_MIPMAP_DISABLE;
    ptTask->isLodBlend = 1;
}

// Asked with a null task for the type's list as well as with a task.
static void MipMapControl_GetParameterList(QTask* ptQTask, void* pxContext) {
    (void)ptQTask;
    *static_cast<ParamList**>(pxContext) = mipmapcontrol_ptList;
}

void MipMapControl_SetStageStates(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    int32 nMode = Direct3D_GetRenderMode();
    IDirect3DDevice8* ptDevice = Direct3D_GetDevice();
    if (nMode < 0 || RenderMode_GetCurrent() != nMode || !ptDevice) return;
    const MipMapControl* ptTask = reinterpret_cast<const MipMapControl*>(ptQTask);
    DWORD nBits;
    memcpy(&nBits, &ptTask->vLodBiasStandard, 4);
    HRESULT hResult = ptDevice->SetTextureStageState(0, D3DTSS_MIPMAPLODBIAS, nBits);
    if (FAILED(hResult)) Direct3D_Fatal("Couldn't set texturestagestate", hResult, "mipmaptask", 98);
}

void MipMapControl_RegisterTaskType(void) {
    uint16 e = QTaskType_New("MipMapControl", (int32)sizeof(MipMapControl), QTask_GetBaseType(), 0, 0);
    mipmapcontrol_eType = e;
    QTask_LinkQTaskEventHandler(e, QTASK_EVENT_CREATE, MipMapControl_Create, __FILE__, __LINE__);
    QTask_LinkQTaskEventHandler(e, TaskParams_GetUpdateInternalDataEvent(), MipMapControl_SetStageStates, __FILE__,
                                __LINE__);
    QTask_LinkQTaskEventHandler(e, TaskParams_GetParameterListEvent(), MipMapControl_GetParameterList, __FILE__,
                                __LINE__);
    TaskFiles_LinkAllowSaveNoChildren(e);
    Script_RegisterIntConstant("GR_MIPMAP_DISABLE", GR_MIPMAP_DISABLE);
    Script_RegisterIntConstant("GR_MIPMAP_NEAREST", GR_MIPMAP_NEAREST);
    Script_RegisterIntConstant("GR_MIPMAP_NEAREST_DITHER", GR_MIPMAP_NEAREST_DITHER);
    ParamList* ptList = ParamList_New(4);
    ParamList_Add(ptList, ParamType_Bool8(), "LOD blend", (int32)offsetof(MipMapControl, isLodBlend), MIPMAPCONTROL_FLAGS,
                  nullptr);
    ParamList_AddEx(ptList, (int32)offsetof(MipMapControl, nMipMapMode), ParamType_Int32(), "MipMap mode",
                    MIPMAPCONTROL_FLAGS, 0.0, 2.0);
    ParamList_AddEx(ptList, (int32)offsetof(MipMapControl, vLodBiasStandard), ParamType_Real32(),
                    "LOD bias (Standard MipMapping)", MIPMAPCONTROL_FLAGS, -8.0, 7.75);
    ParamList_AddEx(ptList, (int32)offsetof(MipMapControl, vLodBiasTrilinear), ParamType_Real32(),
                    "LOD bias (Trilinear MipMapping)", MIPMAPCONTROL_FLAGS, -8.0, 7.75);
    mipmapcontrol_ptList = ptList;
}

void MipMapControl_UnregisterTaskType(void) {
    ParamList_Free(mipmapcontrol_ptList);
    mipmapcontrol_ptList = nullptr;
    if (mipmapcontrol_eType != QTASK_TYPE_UNDEFINED) QTaskType_Delete(mipmapcontrol_eType);
    mipmapcontrol_eType = QTASK_TYPE_UNDEFINED;
}
