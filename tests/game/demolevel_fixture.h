// Test support: the demo mission of the built content loaded in this process on the null device,
// as "zul2 Level1 Window quiet WinInput" runs it in a copy of the built game folder (keys from
// window messages, sound on OpenAL Soft's
// wave-file output, so that the level's sounds exist without a sound card).
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "app/app.h"
#include "app/levelqtaskid.h"
#include "base/appcontext.h"
#include "game/game.h"
#include "support/wave_capture.h"
#include "task/qtask.h"
#include "zul2/startup.h"
#include "zul2/standins.h"

class DemoLevel : public ::testing::Test {
protected:
    static void SetUpTestSuite() { WaveCapture_Setup(); }
    static void TearDownTestSuite() { WaveCapture_Cleanup(); }

    void SetUp() override {
        MakeFolder();
        StartGame("Level1 Window quiet WinInput");
        for (int i = 0; i < 100000 && App_IsRunning() && !IsLevelLoaded(); i++) App_Frame();
    }
    void TearDown() override {
        StopGame();
        unsetenv("ZUL_D3D8");
        EXPECT_EQ(chdir(zCwd), 0);
        if (!zDir.empty()) {
            EXPECT_EQ(system(("rm -rf " + zDir).c_str()), 0);
        }
    }
    // A copy of the built game folder to run in, the current folder until TearDown.
    void MakeFolder() {
        ASSERT_TRUE(getcwd(zCwd, sizeof(zCwd)));
        char zTemplate[] = "/tmp/zuldemolevelXXXXXX";
        ASSERT_TRUE(mkdtemp(zTemplate));
        zDir = zTemplate;
        const std::string zCopy = std::string("cp -r --preserve=timestamps " ZUL_GAME_CONTENT "/. " ZUL_LEVEL_CONTENT "/. ") + zDir;
        ASSERT_EQ(system(zCopy.c_str()), 0);
        ASSERT_EQ(chdir(zDir.c_str()), 0);
    }
    // The program started with the command line on the null device (the level loads in the passes
    // that follow); StopGame ends it, and a test may start it again in the same folder.
    void StartGame(const char* zCmdLine) {
        setenv("ZUL_D3D8", "null", 1);
        StandIns_ProvideSlots();
        AppContext_SetCmdLine(zCmdLine);
        AppContext_SetDedicatedServer(0);
        ASSERT_TRUE(App_ReadOptions());
        App_SetRunning(App_Init());
        isStarted = true;
    }
    void StopGame() {
        if (isStarted) App_Shutdown();
        isStarted = false;
    }
    static bool IsLevelLoaded() {
        return Game_ptGame && Game_ptGame->ptLevelTask && QTask_GetFirstChild(Game_ptGame->ptLevelTask);
    }
    char zCwd[PATH_MAX] = {};
    std::string zDir;
    bool isStarted = false;
};
