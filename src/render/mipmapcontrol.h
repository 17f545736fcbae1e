// MipMapControl: the level object through which a level sets the texture level-of-detail bias of
// the Direct3D device's first texture stage. Its other parameters are stored with the level and
// not applied. Registered at start-up; its stage state applied on "UpdateInternalData".
#pragma once

#include "base/qtypes.h"
#include "task/qtask.h"

// Script constants of the "MipMap mode" parameter.
#define GR_MIPMAP_DISABLE 0
#define GR_MIPMAP_NEAREST 1
#define GR_MIPMAP_NEAREST_DITHER 2

struct MipMapControl {
    QTask tQTask;
    float vLodBiasStandard;   // "LOD bias (Standard MipMapping)": D3DTSS_MIPMAPLODBIAS of stage 0
    float vLodBiasTrilinear;  // "LOD bias (Trilinear MipMapping)"
    int32 nMipMapMode;        // "MipMap mode"
    uint8 isLodBlend;         // "LOD blend"
};

void MipMapControl_RegisterTaskType(void);
void MipMapControl_UnregisterTaskType(void);
uint16 MipMapControl_GetType(void);
// In the Direct3D mode: stage 0's MIPMAPLODBIAS = the standard bias's bits; in any other mode nothing.
void MipMapControl_SetStageStates(QTask* ptQTask, void* pxContext);
