// The demo mission of the built content loaded in the benchmark's own process, as
// "zul2 Level1 Window quiet" loads it, on the null device: the program's start-up table and Flow
// run in a copy of the built game folder until the level has loaded. The including program
// defines ZUL_GAME_CONTENT and ZUL_LEVEL_CONTENT (the two built trees).
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/app.h"
#include "base/appcontext.h"
#include "game/game.h"
#include "task/qtask.h"
#include "zul2/standins.h"
#include "zul2/startup.h"

inline bool DemoLevel_IsLoaded(void) {
    return Game_ptGame && Game_ptGame->ptLevelTask && QTask_GetFirstChild(Game_ptGame->ptLevelTask);
}

// Lays out the folder (a mkdtemp pattern, filled in) and loads the level; 2 when the folder could
// not be laid out, 1 when the level did not load, 0 once it is in. zName prefixes the messages.
inline int DemoLevel_Load(const char* zName, char* zFolder) {
    if (!mkdtemp(zFolder)) return 2;
    std::string zCopy = std::string("cp -r --preserve=timestamps " ZUL_GAME_CONTENT "/. " ZUL_LEVEL_CONTENT "/. ") + zFolder;
    if (system(zCopy.c_str()) != 0 || chdir(zFolder) != 0) {
        fprintf(stderr, "%s: could not lay out the game folder in %s\n", zName, zFolder);
        return 2;
    }
    setenv("ZUL_D3D8", "null", 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    StandIns_ProvideSlots();
    AppContext_SetCmdLine("Level1 Window quiet");
    AppContext_SetDedicatedServer(0);
    if (!App_ReadOptions()) return 1;
    App_SetRunning(App_Init());
    for (int i = 0; i < 100000 && App_IsRunning() && !DemoLevel_IsLoaded(); i++) App_Frame();
    if (DemoLevel_IsLoaded()) return 0;
    fprintf(stderr, "%s: the demo level did not load\n", zName);
    return 1;
}

// Ends the program's run and removes the folder.
inline void DemoLevel_Unload(const char* zName, const char* zFolder) {
    App_Shutdown();
    std::string zRemove = std::string("rm -rf ") + zFolder;
    if (system(zRemove.c_str()) != 0) fprintf(stderr, "%s: %s left behind\n", zName, zFolder);
}
