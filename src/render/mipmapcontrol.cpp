// MipMapControl: a level object that gives the Direct3D device its texture level-of-detail bias.
// Registered by the task-type hub; the bias reaches the device when the task is updated (after a
// level load and after an editor change), and only while the Direct3D mode is current.
#include "render/mipmapcontrol.h"

#include <cstddef>
#include <cstring>

#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "render/d3d/direct3d.h"
#include "render/rendermode.h"
#include "script/script.h"


// Turns an object placed in a level into one texture stage setting. Registration describes the
// parameters and hooks two events: creation fills in defaults, and the update event pushes the
// standard bias to the device. The type id is shared through a static that registration sets, so
// MipMapControl_GetType gives QTASK_TYPE_UNDEFINED before that. The handler fetches the mode and
// device afresh on each call and keeps neither.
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

void MipMapControl_SetStageStates(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    int32 nMode = Direct3D_GetRenderMode();
    IDirect3DDevice8* ptDevice = Direct3D_GetDevice();
    // The sign is tested first, so a negative mode number cannot pass by equalling the current
    // one.
    if (nMode < 0 || RenderMode_GetCurrent() != nMode || !ptDevice) return;
    const MipMapControl* ptTask = reinterpret_cast<const MipMapControl*>(ptQTask);
    DWORD nBits;
    // The device call takes a DWORD but expects the float's bit pattern: 0.9f goes over as
    // 0x3F666666, whereas a numeric cast would send 0.
    memcpy(&nBits, &ptTask->vLodBiasStandard, 4);
    HRESULT hResult = ptDevice->SetTextureStageState(0, D3DTSS_MIPMAPLODBIAS, nBits);
    if (FAILED(hResult)) Direct3D_Fatal("Couldn't set texturestagestate", hResult, "mipmaptask", 98);
}

void MipMapControl_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("LOD blend", Bool8, MipMapControl, isLodBlend, PARAM_FLAGS_ALL),
        PARAM_FIELD_RANGE("MipMap mode", Int32, MipMapControl, nMipMapMode, PARAM_FLAGS_ALL, 0.0, 2.0),
        PARAM_FIELD_RANGE("LOD bias (Standard MipMapping)", Real32, MipMapControl, vLodBiasStandard, PARAM_FLAGS_ALL,
                          -8.0, 7.75),
        PARAM_FIELD_RANGE("LOD bias (Trilinear MipMapping)", Real32, MipMapControl, vLodBiasTrilinear, PARAM_FLAGS_ALL,
                          -8.0, 7.75),
    };
    // Not static like the field table, because the update event's id is asked for at run time on
    // this call.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, MipMapControl_Create},
        {TaskParams_GetUpdateInternalDataEvent(), MipMapControl_SetStageStates},
    };
    const TaskTypeDesc tDesc = {"MipMapControl", (int32)sizeof(MipMapControl), QTask_GetBaseType(),
                                TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_NO_CHILDREN,
                                &mipmapcontrol_ptList};
    mipmapcontrol_eType = TaskTypeDesc_Register(&tDesc);
    // Scripts can use these names for the mode parameter; their values 0 to 2 match its range
    // above.
    Script_RegisterIntConstant("GR_MIPMAP_DISABLE", GR_MIPMAP_DISABLE);
    Script_RegisterIntConstant("GR_MIPMAP_NEAREST", GR_MIPMAP_NEAREST);
    Script_RegisterIntConstant("GR_MIPMAP_NEAREST_DITHER", GR_MIPMAP_NEAREST_DITHER);
}

void MipMapControl_UnregisterTaskType(void) { TaskTypeDesc_Unregister(&mipmapcontrol_eType); }
