// Test support for the flow requests: the program with fakes over the shell's slots of the menus,
// the game and the multiplayer session, each recording what was asked of it in one log, in
// virtual time. The multiplayer session's own tests (tests/net) add fakes of its steps.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/appslots.h"
#include "app/flow.h"
#include "app/timer.h"
#include "base/error.h"
#include "app/app_fixture.h"

namespace flowfakes {

// Every fake appends here, so the position of an entry is the order in which the program made its
// calls. SetUp clears the log for each test.
inline std::vector<std::string> g_tLog;
inline int64 g_nNow;
inline int g_nLoadingScreens;
inline int g_nLoadingScreenTag;

inline void Log(const std::string& z) { g_tLog.push_back(z); }
inline bool Has(const std::string& z) { return std::find(g_tLog.begin(), g_tLog.end(), z) != g_tLog.end(); }
// Only the first occurrence counts. An entry that was never logged gives -1, which sorts before
// every real position.
inline int Index(const std::string& z) {
    auto it = std::find(g_tLog.begin(), g_tLog.end(), z);
    return it == g_tLog.end() ? -1 : (int)(it - g_tLog.begin());
}

inline int64 VirtualClock() { return g_nNow; }
// Moves the clock by the time asked for, so code that sleeps until a due time gets there at once
// in real time.
inline void VirtualSleep(uint32 nMilliseconds) {
    Log("Sleep " + std::to_string(nMilliseconds));
    g_nNow += nMilliseconds;
}

class FlowRequestFixture : public ::testing::Test {
protected:
    void SetUp() override {
        g_tLog.clear();
        g_nNow = 1000;
        g_nLoadingScreens = 0;
        // Joins the key and the non-null arguments with spaces, so key "K" with "a" and null gives
        // "K a". The last argument is ignored.
        tApp.pfFormatText = [](char* zOut, int32 nSize, const char* zKey, const char* z1, const char* z2, const char*) {
            snprintf(zOut, nSize, "%s%s%s%s%s", zKey, z1 ? " " : "", z1 ? z1 : "", z2 ? " " : "", z2 ? z2 : "");
        };
        tApp.pfNewGame = [](void*, QTask*) { Log("Game_New"); };
        tApp.pfApplyDisplayMode = [] { Log("Config_ApplyDisplayMode"); };
        tApp.pfLoadStatusMessages = [] { Log("StatusMessages_Load"); };
        tApp.pfFreeStatusMessages = [] { Log("StatusMessages_Free"); };
        tApp.pfShowLoadingScreen = [](int32 nSteps, int32, int32 isMapText) -> void* {
            Log("LoadingScreen_Show " + std::to_string(nSteps) + " " + std::to_string(isMapText));
            g_nLoadingScreens++;
            // Any non-null address serves as the handle, since the fake that frees it never looks
            // inside.
            return &g_nLoadingScreenTag;
        };
        tApp.pfPrintLoading = [](const char* z) { Log(std::string("print ") + z); };
        tApp.pfFreeLoadingScreen = [](void*) {
            Log("LoadingScreen_Free");
            g_nLoadingScreens--;
        };
        tApp.pfNetLog = [](const char* z) { Log(std::string("log ") + z); };
        tApp.pfPushNetState = [](int32 n) { Log("PushState " + std::to_string(n)); };
        tApp.pfSetGameStarted = [](int is) { Log("SetGameStarted " + std::to_string(is)); };
        tApp.Install();
        Timer_SetClock(VirtualClock);
        App_SetSleepFunction(VirtualSleep);
    }
    void TearDown() override {
        // Runs while the virtual clock and sleep are still set, and before the loading screens are
        // counted. A test may have ended the program already.
        if (Flow_Exists()) App_Shutdown();
        App_SetSleepFunction(nullptr);
        Timer_SetClock(nullptr);
        Error_ClearHandlers();
        EXPECT_EQ(g_nLoadingScreens, 0);  // every loading screen shown was freed
    }
    void Start(const char* zCmdLine) { StartProgram(zCmdLine); }
    void Frames(int nPasses) {
        // Stops early once the program quits. Each pass adds 1 ms to whatever the virtual sleeps
        // added.
        for (int i = 0; i < nPasses && App_IsRunning(); i++) {
            App_Frame();
            g_nNow++;
        }
    }
    // Declared before the slots, so it is destroyed after them.
    ScopedWorkFolder tFolder;
    AppSlotsFake tApp;
};

}  // namespace flowfakes
