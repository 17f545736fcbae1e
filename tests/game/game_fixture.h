// Test support for the options modules: the engine's files, resources and scripts started as the
// game program starts them (compiled scripts only), the options natives registered, in a scratch
// folder.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "base/appcontext.h"
#include "base/file.h"
#include "base/mem.h"
#include "base/resource.h"
#include "game/options/config.h"
#include "game/options/language.h"
#include "script/script.h"
#include "support/error_capture.h"
#include "support/scratch_folder.h"
#include "support/slot_fake.h"

SLOTS_FAKE(Config, ConfigSlots, CONFIG_SLOTS);

class GameTest : public ::testing::Test {
protected:
    void SetUp() override {
        Mem_Init();
        File_Init();
        Resource_Init();
        Script_Init();
        AppContext_SetUseCompiledScripts(1);
        AppContext_SetQVMOnly(1);
        AppContext_SetDedicatedServer(0);
        AppContext_SetDisplayEnabled(1);
        AppContext_SetCountry("Sweden");
        BindConfigSlots(&tConfigSlots);
        tConfigSlots.InstallAlone();
        Config_RegisterNatives();
    }
    void TearDown() override {
        Config_Shutdown();
        tConfigSlots.Remove();
        Script_Exit();
        Resource_Exit();
        File_Exit();
    }
    // What the store is given of the renderer, the menus and the mission list: nothing by default.
    virtual void BindConfigSlots(ConfigSlotsFake*) {}
    ConfigSlotsFake tConfigSlots;
    // Runs one line of script text through a file, as menus run their scripts.
    static void RunScript(const std::string& zText) {
        static int nScript = 0;
        std::string zName = "run" + std::to_string(nScript++) + ".qsc";
        ScratchFolder::Put(zName, zText);
        Script_Compile(("LOCAL:" + zName).c_str());
        Script* ptScript = Script_Load(("LOCAL:" + zName).c_str());
        ASSERT_NE(ptScript, nullptr) << zText;
        Script_Run(ptScript);
        Script_Free(ptScript);
    }
    ScratchFolder tFolder;
    ErrorCapture tErrors;
};
