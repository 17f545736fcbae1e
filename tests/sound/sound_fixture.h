// Test support for sound: the engine started by a prefix of the game's own hubs (files, resources,
// scripts, tasks, the sound device on OpenAL Soft's wave-file output, the sound system and its
// types, the parameter and task-file modules; for the editor also the editing types and the sound
// manager), in a scratch folder, with samples made up by the tests as RGSF data.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/levelqtaskid.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "base/file.h"
#include "base/mem.h"
#include "base/resource.h"
#include "script/script.h"
#include "sound/sounddefs.h"
#include "sound/sounddevice.h"
#include "sound/soundedit.h"
#include "sound/soundsys.h"
#include "support/error_capture.h"
#include "support/scratch_folder.h"
#include "support/startup_prefix.h"
#include "support/wave_capture.h"
#include "task/qtask.h"

class SoundTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { WaveCapture_Setup(); }
    static void TearDownTestSuite() { WaveCapture_Cleanup(); }

    void SetUp() override {
        // The game's start-up up to the delayed-run queue: files, resources, scripts, tasks, the
        // sound device and system with its types, the parameter and task-file modules; for the
        // editor's tests on to the sound manager, past the editing types.
        ASSERT_TRUE(StartupPrefix::Start(isEditor ? "SoundManager_RegisterTaskType" : "DelayedRun_Init"));
        tCapture.Install();  // the start-up installs the program's own handlers
        AppContext_SetUseCompiledScripts(0);  // scripts are read as source unless a test says otherwise
        ASSERT_TRUE(SoundDevice_IsOpen());
        // The object events the engine's hubs make before the sound types (owners answer them).
        eAttach = SoundSys_FindEvent("Attach", 1);
        eUpdateAttachment = SoundSys_FindEvent("UpdateAttachment", 0);
        SoundSys_SetTickRate(30);
        ptRoot = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    }

    void TearDown() override {
        LevelQTaskID_Exit();  // the references go before the tasks
        QTask_Delete(ptRoot);
        SoundSys_StopAll();
        StartupPrefix::Stop();
    }

    // A sample in memory under "LOCAL:sounds/<name>.wav", loaded as a bank entry is.
    SoundSample* AddSample(const std::string& zName, int nBits, int nChannels, double vSeconds, uint32_t nRate = 22050) {
        atData.push_back(WaveCapture_Rgsf(nBits, nChannels, nRate, (uint32_t)(vSeconds * nRate)));
        std::string zPath = "LOCAL:sounds/" + zName + ".wav";
        Resource_AddROM(zPath.c_str(), (int32)atData.back().size(), atData.back().data());
        return SoundDevice_LoadSample(zPath.c_str(), (int32)atData.back().size(), 1);
    }

    // The definition script "sounds.qsc" of a folder, written and loaded.
    QTask* LoadScript(const std::string& zText, const std::string& zFolder = "defs") {
        std::filesystem::create_directories(zFolder);
        ScratchFolder::Put(zFolder + "/sounds.qsc", zText);
        return SoundSys_LoadDefinitions(ptRoot, ("LOCAL:" + zFolder).c_str());
    }

    // Runs a task (and what its Run sends on) once, as a tick does.
    static void Tick(QTask* ptQTask) { QTask_TriggerOptionalQTaskEventNoContext(ptQTask, QTASK_EVENT_RUN); }

    bool isEditor = false;
    uint16 eAttach = 0, eUpdateAttachment = 0;
    ScratchFolder tFolder;
    ErrorCapture tCapture;
    QTask* ptRoot = nullptr;
    std::vector<std::vector<uint8_t>> atData;
};

class SoundEditorTest : public SoundTest {
protected:
    SoundEditorTest() { isEditor = true; }
};
