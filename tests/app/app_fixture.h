// Test support of the shell: the program's start-up runs in a fresh working folder of its own
// (it writes warninglog.txt and other files there), removed afterwards, over the game program's
// start-up table or a table of fakes built on it.
#pragma once

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "app/app.h"
#include "base/file.h"
#include "base/mem.h"
#include "base/resource.h"
#include "script/script.h"
#include "support/mission_folder.h"
#include "base/appcontext.h"
#include "base/appmain.h"
#include "zul2/startup.h"

class ScopedWorkFolder {
public:
    ScopedWorkFolder() {
        EXPECT_TRUE(getcwd(zCwd, sizeof(zCwd)));
        char zTemplate[] = "/tmp/zulappXXXXXX";
        EXPECT_TRUE(mkdtemp(zTemplate));
        zDir = zTemplate;
        EXPECT_EQ(chdir(zDir.c_str()), 0);
    }
    ~ScopedWorkFolder() {
        EXPECT_EQ(chdir(zCwd), 0);
        EXPECT_EQ(system(("rm -rf " + zDir).c_str()), 0);
    }

private:
    char zCwd[PATH_MAX];
    std::string zDir;
};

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

// Starts the system as WinMain does after the window exists, with the services the program (or
// the test) hands in. The game data that the Flow loads at its creation is put in the working
// folder first, unless a mission folder brought it already.
inline void StartProgram(const char* zCmdLine, const AppNeighbours* ptNeighbours = &Startup_tNeighbours) {
    if (access("material/material.qvm", F_OK) != 0) CompileMissions({MissionFolder_WriteGameData()});
    App_SetNeighbours(ptNeighbours);
    ReadCommandLine(zCmdLine);
    App_SetRunning(App_Init());
}
