// The start-up of the benchmarks that draw the status screen on the null device: the files the
// status screen loads in a folder of the program's own (every font is the game's debug font, which
// the program names in ZUL_DEBUG_FONT), the game's start-up up to its systems, a window of the
// size asked for, and the status screen's task types. Stop undoes it and removes the folder.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/appcontext.h"
#include "menus/hud/statusmessage.h"
#include "menus/hud/statusmessagescreen.h"
#include "menus/hud/statusscreen.h"
#include "menus/hud/textscroller.h"
#include "platform/d3d8/d3d8_null.h"
#include "support/null_display.h"
#include "support/startup_prefix.h"

struct BenchStatusScreen {
    char zFolder[64] = "/tmp/statusscreenbenchXXXXXX";

    // 1 when everything started; else a line on stderr under the program's name.
    int Start(const char* zProgram, int32 nWidth, int32 nHeight) {
        if (!mkdtemp(zFolder) || !PutFiles(zFolder) || chdir(zFolder) != 0) {
            fprintf(stderr, "%s: no folder for the status screen's files\n", zProgram);
            return 0;
        }
        D3D8_SetBackend("null");
        if (!StartupPrefix::Start("TelnetDaemon_RegisterTaskType", "quiet")) {
            fprintf(stderr, "%s: the start-up did not reach the systems\n", zProgram);
            return 0;
        }
        AppContext_SetFullscreen(0);
        NullDisplay_SetMode(nWidth, nHeight);
        D3D8_SetRecording(0);
        TextScroller_RegisterTaskType();
        StatusMessageScreen_RegisterTaskType();
        StatusMessage_RegisterTaskType();
        StatusScreen_RegisterTaskType();
        return 1;
    }
    void Stop() {
        StatusScreen_UnregisterTaskType();
        StatusMessage_UnregisterTaskType();
        StatusMessageScreen_UnregisterTaskType();
        TextScroller_UnregisterTaskType();
        StartupPrefix::Stop();
        std::filesystem::remove_all(zFolder);
    }

private:
    static bool PutFiles(const std::string& zDir) {
        std::ifstream tFont(ZUL_DEBUG_FONT, std::ios::binary);
        std::string zFont(std::istreambuf_iterator<char>(tFont), {});
        if (zFont.empty()) return false;
        std::filesystem::create_directories(zDir + "/common/fonts");
        std::filesystem::create_directories(zDir + "/screens/game/status");
        for (const char* zName : {"font1", "font3", "font4", "fontmp"})
            std::ofstream(zDir + "/common/fonts/" + zName + ".fnt", std::ios::binary) << zFont;
        std::ofstream(zDir + "/screens/game/status/status.res", std::ios::binary) << "status pack";
        return true;
    }
};
