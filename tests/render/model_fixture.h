// Test support of models: the renderer on the null device with the game's start-up run up to the
// Direct3D model side (textures, the task system, the model resource manager, the world's object
// and model types, the mesh methods), a 640 x 480 mode set, in a scratch
// folder holding a copy of the packages the converter made at build time (ZUL_RENDER_MODELS: the
// packages "common" and "level" of tests/fixtures/models/models.qsc).
#pragma once

#include <filesystem>
#include <string>

#include "font_fixture.h"
#include "render/d3d/d3dmodel.h"
#include "render/meshmethods.h"
#include "render/mtp.h"

class ModelTest : public RenderFontTest {
protected:
    ModelTest() { zLastRow = "Direct3DRender_Register"; }
    void SetUp() override {
        D3D8Null_Configure(tConfig);
        RenderFontTest::SetUp();
        namespace fs = std::filesystem;
        for (const char* zName : {"common.mtp", "level.mtp", "models", "textures"})
            fs::copy(fs::path(ZUL_RENDER_MODELS) / zName, zName, fs::copy_options::recursive);
        SetMode(640, 480);
        MTP_SetBaseDirectory("LOCAL:");
        D3D8_ClearCalls();
    }
    void TearDown() override {
        // The packages go before the static buffers they were drawn from, as at a level's end.
        while (MTP_GetFileCount() > 0) MTP_FreeFile(MTP_GetFile(MTP_GetFileCount() - 1));
        Direct3DRender_DeinitModels(nullptr);
        AppContext_SetDedicatedServer(0);
        RenderFontTest::TearDown();
    }
    static int32 CallMethod(int32 nMethod, void* pxArgument = nullptr) {
        return RenderMode_CallMethod(RenderMode_GetCurrent(), nMethod, pxArgument);
    }
    // The recorded calls of one kind.
    static std::vector<D3D8Call> Calls(D3D8Op eOp) {
        std::vector<D3D8Call> at;
        for (const D3D8Call& c : D3D8_GetCalls())
            if (c.eOp == eOp) at.push_back(c);
        return at;
    }
    // A fatal report's own text, without the heading the error box puts before it.
    static std::string FatalText(const std::string& zReport) {
        const std::string zHead = "Fatal error:\n\n";
        return zReport.compare(0, zHead.size(), zHead) ? zReport : zReport.substr(zHead.size());
    }
    D3D8NullConfig tConfig = D3D8Null_DefaultConfig();
};
