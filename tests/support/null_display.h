// Shared by the renderer's benchmarks and fuzz targets: the display opened on the null device
// (windowed, quiet), and a mode of the Direct3D mode set on it.
#pragma once

#include "app/app.h"
#include "base/appcontext.h"
#include "platform/d3d8/d3d8_null.h"
#include "render/d3d/direct3d.h"
#include "render/display.h"
#include "render/qvertex.h"
#include "render/rendermode.h"
#include "render/renderqueue.h"
#include "render/d3d/d3dmodel.h"
#include "render/meshmethods.h"
#include "render/mtp.h"
#include "render/texture.h"
#include "render/transcontext.h"
#include "script/script.h"
#include "task/qtask.h"

inline void NullDisplay_Open(void) {
    D3D8_SetBackend("null");
    AppContext_SetCmdLine("quiet");
    App_ReadOptions();
    AppContext_SetFullscreen(0);
    RenderMode_Reset();
    RenderQueue_AllocBuffer();
    Display_Open();
    QVertex_RegisterMethods();  // the 2-D drawing's strips
}

inline void NullDisplay_SetMode(int32 nWidth, int32 nHeight) {
    DisplayAdapter atAdapters[2];
    Display_EnumModes(atAdapters, 2);
    DisplayMode tRequest{};
    tRequest.nWidth = nWidth;
    tRequest.nHeight = nHeight;
    tRequest.nDepth = 32;
    tRequest.nRenderMode = Direct3D_GetRenderMode();
    Display_SetMode(&tRequest);
}

// The display in a 640 x 480 mode with recording off, and the model side on it: textures, the
// task system, the model resource manager, the mesh methods and the Direct3D model side.
inline void NullDisplay_OpenModels(void) {
    NullDisplay_Open();
    TransContext_Init();
    NullDisplay_SetMode(640, 480);
    D3D8_SetRecording(0);
    Palette_Register();
    Texture_Register();
    Script_Init();
    QTask_Init();
    MTP_Init();
    MeshMethods_Register();
    Direct3DRender_Register();
}
