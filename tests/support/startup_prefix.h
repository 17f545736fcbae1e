// Test support: a prefix of the game program's start-up. The program's own hubs
// (programs/zul2/startup.cpp) start as the game starts them, up to and including one row, so a
// fixture has exactly the modules the game has running at that point, in the game's order,
// without listing them again; Stop undoes them in reverse. Tests that use it link zul2_startup.
#pragma once

#include <cstring>

#include "app/app.h"
#include "app/crash.h"
#include "app/enginehub.h"
#include "base/appcontext.h"
#include "zul2/startup.h"

struct StartupPrefix {
    // The registration hub the game flow starts the engine with (every other hub lies below it).
    static const EngineHub* AllTaskTypes() {
        for (const EngineHub* p : Startup_apHubs)
            if (strcmp(p->zName, "Engine_RegisterAllTaskTypes") == 0) return p;
        return nullptr;
    }
    // The options read from the command line as the program reads them before the start, then the
    // hubs up to the row; 1 when the row started. The program's crash report is taken out again:
    // it ends the process without calling the handlers before it, and a test runner, sanitizer or
    // fuzzer reports a fault itself (with the input that caused it).
    static int Start(const char* zLastRow, const char* zCmdLine = "") {
        AppContext_SetCmdLine(zCmdLine);
        App_ReadOptions();
        int isReached = EngineHub_StartPrefix(AllTaskTypes(), zLastRow);
        Crash_Uninstall();
        return isReached;
    }
    static void Stop() { EngineHub_StopPrefix(AllTaskTypes()); }
};
