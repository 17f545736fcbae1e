// Test support for the world's modules as the game program starts them: the program's own hubs
// (tests/support/startup_prefix.h) up to a row, on the null device (or gl) in a 640 x 480 mode, packages
// converted at build time copied into the scratch folder and loaded, a world of 256 nodes made the
// current one and a root task for a test's objects. Everything that binds the modules to each
// other is the program's, so a module a row leaves unbound stays unbound here.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/d3d8/d3d8_null.h"
#include "render/mtp.h"
#include "support/error_capture.h"
#include "support/null_display.h"
#include "support/scratch_folder.h"
#include "support/startup_prefix.h"
#include "task/qtask.h"
#include "world/world.h"

class StartupWorldTest : public ::testing::Test {
protected:
    // The last row of the engine's registration hub: every engine module.
    static constexpr const char* kEngine = "TelnetDaemon_RegisterTaskType";

    // zBackend "gl" draws into the window a test made the program's (render/render_fixture.h).
    void StartUpTo(const char* zLastRow, const char* zBackend = "null") {
        D3D8_SetBackend(zBackend);
        ASSERT_TRUE(StartupPrefix::Start(zLastRow, "quiet"));
        isStarted = true;
        tCapture.Install();
        NullDisplay_SetMode(640, 480);
        MTP_SetBaseDirectory("LOCAL:");
        ptWorld = World_Create(256);
        World_ptCurrentWorld = ptWorld;
        ptRoot = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    }
    void TearDown() override {
        for (const std::string& z : ErrorCapture::Fatal()) fprintf(stderr, "fatal: %s\n", z.c_str());
        if (!isStarted) return;
        QTask_Delete(ptRoot);
        if (isModelsInit) RenderMode_CallMethod(RenderMode_GetCurrent(), MTP_GetDeinitModelsMethod(), nullptr);
        for (size_t i = apPackages.size(); i-- > 0;) MTP_FreeFile(apPackages[i]);
        World_ptCurrentWorld = nullptr;
        World_Delete(ptWorld);
        StartupPrefix::Stop();
        D3D8_SetBackend(nullptr);
    }
    // Copies a package converted at build time (the .mtp and its folders) and loads it.
    MTPFile* LoadPackage(const char* zFolder, const char* zName) {
        namespace fs = std::filesystem;
        for (const std::string& z : {std::string(zName) + ".mtp", std::string("models"), std::string("textures")})
            if (fs::exists(fs::path(zFolder) / z))
                fs::copy(fs::path(zFolder) / z, z, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        MTPFile* ptFile = MTP_LoadFile(zName);
        apPackages.push_back(ptFile);
        return ptFile;
    }

    // The render mode's models of the loaded packages, as the level load makes them once its
    // packages are in (undone at the end).
    void InitModels() {
        RenderMode_CallMethod(RenderMode_GetCurrent(), MTP_GetInitModelsMethod(), nullptr);
        isModelsInit = true;
    }

    ScratchFolder tFolder;
    bool isModelsInit = false;
    ErrorCapture tCapture;
    bool isStarted = false;
    World* ptWorld = nullptr;
    QTask* ptRoot = nullptr;
    std::vector<MTPFile*> apPackages;
};
