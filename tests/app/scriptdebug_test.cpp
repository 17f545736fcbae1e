// The script debugger commands typed into their channels: listing, inspecting and setting script
// variables by wildcard, evaluating expressions, and the watch window's list.
#include "app/scriptdebug.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/console.h"
#include "app/debugconsole.h"
#include "script/script.h"
#include "support/error_capture.h"
#include "support/startup_prefix.h"

namespace {

int32 g_nLives;
double g_vSpeed;
char g_zName[32];

class ScriptDebugTest : public ::testing::Test {
protected:
    // The game's start-up of the systems (the channels among them) and scripts; the debugger's
    // commands by hand after the test's variables.
    void SetUp() override {
        ASSERT_TRUE(StartupPrefix::Start("Engine_Startup"));
        tCapture.Install();  // the start-up installs the program's own handlers
        g_nLives = 3;
        g_vSpeed = 1.5;
        snprintf(g_zName, sizeof(g_zName), "bob");
        Script_RegisterIntVariable("Player_nLives", &g_nLives);
        Script_RegisterDoubleVariable("Player_vSpeed", &g_vSpeed);
        Script_RegisterStringVariable("Player_zName", g_zName, sizeof(g_zName));
        Script_RegisterIntConstant("PLAYER_MAX", 9);
        ScriptDebug_RegisterCommands();
    }
    void TearDown() override {
        ScriptDebug_UnregisterCommands();
        StartupPrefix::Stop();
    }
    ErrorCapture tCapture;
    // The lines a command typed into the channel leaves there after its echo.
    static std::vector<std::string> Run(int32 nId, const char* zLine) {
        DebugConsole_Clear(nId, 1);
        DebugConsole_Push(nId);
        Console_Execute(zLine);
        DebugConsole_Pop();
        std::vector<std::string> a = Lines(nId);
        EXPECT_FALSE(a.empty());
        if (!a.empty()) {
            EXPECT_EQ(a[0], zLine);
            a.erase(a.begin());
        }
        return a;
    }
    static std::vector<std::string> Lines(int32 nId) {
        std::vector<std::string> a;
        for (int32 i = 0; DebugConsoleLine* pt = DebugConsole_GetLine(nId, i, 0); i++) {
            std::string z(pt->tText.pzData ? pt->tText.pzData : "", pt->tText.nLength);
            if (!z.empty()) a.push_back(z);
        }
        return a;
    }
};

TEST_F(ScriptDebugTest, ListInspectAndSetByWildcard) {
    int32 nId = ScriptDebug_GetDebuggerId();
    EXPECT_EQ(Run(nId, "ls player_*"),
              (std::vector<std::string>{"Player_nLives", "Player_vSpeed", "Player_zName", "PLAYER_MAX"}));
    EXPECT_EQ(Run(nId, "inspect Player*"),
              (std::vector<std::string>{"Player_nLives = 3", "Player_vSpeed = 1.500000", "Player_zName = \"bob\"",
                                        "PLAYER_MAX = 9"}));
    // Three words assign; with "=" the value is the fourth word, and is needed.
    EXPECT_EQ(Run(nId, "set Player_nLives 7"), std::vector<std::string>{"Player_nLives = 7"});
    EXPECT_EQ(Run(nId, "set Player_vSpeed = 2.25"), std::vector<std::string>{"Player_vSpeed = 2.250000"});
    EXPECT_EQ(Run(nId, "set Player_nLives ="), std::vector<std::string>{"Player_nLives = 7"});
    EXPECT_EQ(Run(nId, "set Player_zName alice"), std::vector<std::string>{"Player_zName = \"alice\""});
    EXPECT_STREQ(g_zName, "alice");
    EXPECT_EQ(Run(nId, "set PLAYER_MAX 1"),
              (std::vector<std::string>{"ERROR: Can't assign to function or constant.", "PLAYER_MAX = 9"}));
    EXPECT_EQ(Run(nId, "eval 1 + 2"), std::vector<std::string>{"3.000000"});
    EXPECT_EQ(Run(nId, "eval )"), std::vector<std::string>{"0.000000"});
}

TEST_F(ScriptDebugTest, WatchWindowShowsEachPatternOnce) {
    int32 nWatch = ScriptDebug_GetWatchId();
    Run(nWatch, "watch Player_nLives");
    Run(nWatch, "watch Player_nLives");  // kept once
    Run(ScriptDebug_GetDebuggerId(), "watch *Lives");
    ScriptDebug_PrintWatches();
    // A symbol matching two patterns is shown twice.
    EXPECT_EQ(Lines(nWatch), (std::vector<std::string>{"Player_nLives = 3", "Player_nLives = 3"}));
    g_nLives = 4;
    Run(nWatch, "unwatch *Lives");
    ScriptDebug_PrintWatches();
    EXPECT_EQ(Lines(nWatch), std::vector<std::string>{"Player_nLives = 4"});
    Run(nWatch, "unwatch");
    ScriptDebug_PrintWatches();
    EXPECT_TRUE(Lines(nWatch).empty());
}

}  // namespace
