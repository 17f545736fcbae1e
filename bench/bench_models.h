// Shared by the benchmarks over models that the converter makes when they start: the script
// converted in a scratch folder, and the null display opened with the model manager on it.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/file.h"
#include "base/resource.h"
#include "support/null_display.h"
#include "support/startup_prefix.h"

// Writes the converter script "bench.qsc" and runs zarvel on it (its log in zarvel.log).
inline bool BenchModels_Convert(const std::string& zScript) {
    FILE* pt = fopen("bench.qsc", "wb");
    if (!pt) return false;
    fwrite(zScript.data(), 1, zScript.size(), pt);
    fclose(pt);
    return system((std::string(ZUL_ZARVEL) + " -Verbosity=0 -TempPath=out/ bench.qsc >zarvel.log 2>&1").c_str()) == 0;
}

// Makes the scratch folder from zTemplate and enters it, makes the models there, then runs the
// game's start-up on to the Direct3D model side on the null device, windowed in 640 x 480, with
// the model manager reading "LOCAL:". False (with the reason printed) on failure.
inline bool BenchModels_Open(char* zTemplate, bool (*pfMake)(void), const char* zWhat) {
    if (!mkdtemp(zTemplate) || chdir(zTemplate) != 0) return false;
    printf("Making %s with the converter ...\n", zWhat);
    if (!pfMake()) {
        printf("the converter failed (see %s/zarvel.log)\n", zTemplate);
        return false;
    }
    D3D8_SetBackend("null");
    if (!StartupPrefix::Start("Direct3DRender_Register", "quiet")) {
        printf("the start-up did not reach the Direct3D model side\n");
        return false;
    }
    AppContext_SetFullscreen(0);
    NullDisplay_SetMode(640, 480);
    D3D8_SetRecording(0);
    MTP_SetBaseDirectory("LOCAL:");
    return true;
}
