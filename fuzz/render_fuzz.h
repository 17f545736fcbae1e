// Shared by the renderer's file-reader targets: the game's start-up of the systems on the null
// device (the display, textures, palettes and the font cache) with a 640 x 480 mode set; the input is handed to
// the readers as a resource in memory, through the Direct3D mode (odd first byte) or the memory
// frame buffer (even), which draws into a small frame.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/appcontext.h"
#include "base/file.h"
#include "base/mem.h"
#include "base/resource.h"
#include "fuzz_support.h"
#include "platform/d3d8/d3d8_null.h"
#include "render/d3d/direct3d.h"
#include "render/display.h"
#include "render/font.h"
#include "render/offscreen.h"
#include "render/rendermode.h"
#include "render/renderqueue.h"
#include "render/texture.h"
#include "../tests/support/null_display.h"
#include "../tests/support/startup_prefix.h"

inline void RenderFuzz_Start(void) {
    static bool isStarted = false;
    if (isStarted) return;
    isStarted = true;
    AppContext_SetDisplayEnabled(1);
    AppContext_SetDedicatedServer(0);
    // The game's start-up of the systems (files, resources, the display, palettes, textures and
    // fonts among them) on the null device, windowed and quiet.
    D3D8_SetBackend("null");
    if (!StartupPrefix::Start("Engine_Startup", "quiet")) abort();
    AppContext_SetUseCompiledScripts(0);  // inputs read as source, never compiled to files beside them
    AppContext_SetFullscreen(0);
    NullDisplay_SetMode(640, 480);
    // The memory frame buffer's target, so that its drawing reads every texel it is handed.
    static OffscreenFrame tFrame;
    OffscreenBuffer_AllocFrame(&tFrame, 64, 32);
    OffscreenBuffer_SetTarget(&tFrame);
    // The display put its error box in: quiet again, so that a long run measures the readers, not
    // the printing of their refusals.
    FuzzInstallErrorHandlers();
}

// Blocks still allocated after an input that were not before it end the run: a reader that
// refuses a file gives back everything it made (a long run then measures the readers, not a leak).
inline void RenderFuzz_CheckNothingLeft(int32 nBlocksBefore) {
    if (Mem_GetLiveBlockCount() != nBlocksBefore) {
        fprintf(stderr, "%d memory blocks left after the input\n", (int)(Mem_GetLiveBlockCount() - nBlocksBefore));
        abort();
    }
}

// The input after its first byte, registered under zName while pfRun runs; damaged input that
// the readers refuse with a fatal error is not a crash.
template <typename F>
inline void RenderFuzz_Run(const uint8_t* pnData, size_t nSize, const char* zName, F pfRun) {
    RenderFuzz_Start();
    RenderMode_Select((pnData[0] & 1) ? Direct3D_GetRenderMode() : Display_GetOffscreenMode());
    std::vector<uint8> anFile(pnData + 1, pnData + nSize);
    Resource_AddROM(zName, (int32)anFile.size(), anFile.data());
    try {
        pfRun();
    } catch (const FuzzErrorExit&) {
    }
    Resource_UnloadROM(zName);
}
