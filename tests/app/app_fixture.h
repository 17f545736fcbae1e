// Test support of the shell: the program's start-up runs in a fresh working folder of its own
// (it writes warninglog.txt and other files there) that holds the game's content, removed afterwards, over the game program's
// start-up table, with the tests' fakes of slots over it.
#pragma once

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "app/app.h"
#include "app/appslots.h"
#include "base/file.h"
#include "base/mem.h"
#include "base/resource.h"
#include "script/script.h"
#include "support/game_content.h"
#include "support/mission_folder.h"
#include "support/slot_fake.h"
#include "base/appcontext.h"
#include "base/appmain.h"
#include "zul2/standins.h"
#include "zul2/startup.h"

class ScopedWorkFolder {
public:
    ScopedWorkFolder() {
        EXPECT_TRUE(getcwd(zCwd, sizeof(zCwd)));
        char zTemplate[] = "/tmp/zulappXXXXXX";
        EXPECT_TRUE(mkdtemp(zTemplate));
        zDir = zTemplate;
        EXPECT_EQ(chdir(zDir.c_str()), 0);
        LinkGameContent();
    }
    ~ScopedWorkFolder() {
        EXPECT_EQ(chdir(zCwd), 0);
        EXPECT_EQ(system(("rm -rf " + zDir).c_str()), 0);
    }

private:
    // The program runs in a folder that holds the game's content: our own menu set and intro,
    // made at build time.
    static void LinkGameContent() { EXPECT_EQ(GameContent_Link(ZUL_GAME_CONTENT), ""); }
    char zCwd[PATH_MAX];
    std::string zDir;
};

// The fake of the shell's slots.
SLOTS_FAKE(App, AppSlots, APP_SLOTS);

// The shell's slots as the game program provides them before it starts (call it before a fake of
// them is installed): what a fake that wraps the program's own functions calls.
inline AppSlots ProgramAppSlots() {
    StandIns_ProvideSlots();
    return *App_GetSlots();
}

// Reads the command line as WinMain does before the system starts.
inline void ReadCommandLine(const char* zCmdLine) {
    AppContext_SetCmdLine(zCmdLine);
    AppContext_SetDedicatedServer(0);
    AppMain_ParseOption("ServerDedicated", App_OptionServerDedicated);
    App_ReadOptions();
}

// Compiles scripts of the working folder into their programs, as the converter would, with the
// engine's files and scripts started for the while (the program runs compiled scripts only).
inline void CompileMissions(const std::vector<std::string>& tScripts) {
    Mem_Init();
    File_Init();
    Resource_Init();
    Script_Init();
    for (const std::string& zScript : tScripts) Script_Compile(("LOCAL:" + zScript).c_str());
    Script_Exit();
    Resource_Exit();
    File_Exit();
    Mem_Exit();
}

// Starts the system as main and WinMain do after the window exists: the game program's part of
// the shell's slots first (a test's fakes stand over the slots for their while, whenever they were
// installed). The game data that the Flow loads at its creation is put in the working folder
// first, unless a mission folder brought it already.
inline void StartProgram(const char* zCmdLine) {
    if (access("material/material.qvm", F_OK) != 0) CompileMissions({MissionFolder_WriteGameData()});
    StandIns_ProvideSlots();
    ReadCommandLine(zCmdLine);
    App_SetRunning(App_Init());
}
