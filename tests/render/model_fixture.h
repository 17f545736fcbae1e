// Test support of models: the renderer on the null device with textures, the task system, the
// model resource manager, the mesh methods and the Direct3D model side registered, in a scratch
// folder holding a copy of the packages the converter made at build time (ZUL_RENDER_MODELS: the
// packages "common" and "level" of tests/fixtures/models/models.qsc).
#pragma once

#include <filesystem>
#include <string>

#include "font_fixture.h"
#include "render/d3d/d3dmodel.h"
#include "render/meshmethods.h"
#include "render/mtp.h"
#include "script/script.h"
#include "task/qtask.h"

class ModelTest : public RenderFontTest {
protected:
    void SetUp() override {
        D3D8Null_Configure(tConfig);
        RenderFontTest::SetUp();
        namespace fs = std::filesystem;
        for (const char* zName : {"common.mtp", "level.mtp", "models", "textures"})
            fs::copy(fs::path(ZUL_RENDER_MODELS) / zName, zName, fs::copy_options::recursive);
        SetMode(640, 480);
        Script_Init();
        QTask_Init();
        MTP_Init();
        MeshMethods_Register();
        Direct3DRender_Register();
        MTP_SetBaseDirectory("LOCAL:");
        D3D8_ClearCalls();
    }
    void TearDown() override {
        MTP_Exit();
        Direct3DRender_DeinitModels(nullptr);
        Direct3DRender_Unregister();
        MeshMethods_Unregister();
        QTask_Exit();
        Script_Exit();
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
