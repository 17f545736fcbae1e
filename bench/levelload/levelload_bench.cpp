// The level load of a generated mission through the whole program (start-up table, Flow, Game task)
// on the null device: 4,000 objects in the object file, a sprite pack and a texture pack of 400
// entries of 4 KB each, the four model packages with their packs. Compared, in the same run and in
// turn (the one that goes first alternating), with the floor: the same files read and parsed in one
// loop (each pack and package read into the resource list and let go, the object file run under a
// plain task). Prints both and the ratio's min / median / max over the runs, each step's share of the load and unload, and the allocations (malloc
// calls) of one load and unload. The floor also loads the fonts and starts and ends the game screen
// (its HUD and in-game menu script) as the load does, since that start is most of the load.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "../bench_process.h"
#include "app/app.h"
#include "app/flow.h"
#include "app/levelqtaskid.h"
#include "app/taskfiles.h"
#include "base/appcontext.h"
#include "base/appmain.h"
#include "base/file.h"
#include "base/mem.h"
#include "base/resource.h"
#include "game/game.h"
#include "game/gameslots.h"
#include "script/script.h"
#include "support/game_content.h"
#include "support/mission_folder.h"
#include "task/qtask.h"
#include "zul2/startup.h"
#include "zul2/standins.h"

// Every malloc of the process, counted (the engine's allocator and the standard library's alike).
static uint64_t g_nMallocs;
extern "C" void* __libc_malloc(size_t nSize);
extern "C" void* malloc(size_t nSize) {
    g_nMallocs++;
    return __libc_malloc(nSize);
}

using Clock = std::chrono::steady_clock;

enum { BENCH_OBJECTS = 4000, BENCH_ENTRIES = 400, BENCH_ENTRY_SIZE = 4096 };

// A "RESOURCE" pack of n entries (names under zPrefix), each entry and its data on a 32-byte step.
static std::string MakePack(const std::string& zPrefix, int nEntries) {
    auto Word = [](std::string& z, uint32_t n) {
        for (int b = 0; b < 4; b++) z += (char)(uint8_t)(n >> (8 * b));
    };
    std::string z = "RESOURCE";
    Word(z, (uint32_t)nEntries);
    z.append(20, '\0');
    for (int i = 0; i < nEntries; i++) {
        std::string zName = zPrefix + std::to_string(i) + ".bin";
        Word(z, 0);
        Word(z, BENCH_ENTRY_SIZE);
        Word(z, (uint32_t)zName.size());
        z += zName;
        z.append((32 - z.size() % 32) % 32, '\0');
        z.append(BENCH_ENTRY_SIZE, (char)('a' + i % 26));
        z.append((32 - z.size() % 32) % 32, '\0');
    }
    return z;
}

static std::vector<std::string> WriteMission(void) {
    std::string zObjects;
    for (int i = 0; i < BENCH_OBJECTS; i++) zObjects += "Task_New(-1, \"Static\", \"\");\n";
    std::vector<std::string> tScripts = MissionFolder_Write({{1, zObjects}});
    std::ofstream("common/sprites/sprites.res", std::ios::binary) << MakePack("SPRITE:s", BENCH_ENTRIES);
    std::ofstream("common/textures/textures.res", std::ios::binary) << MakePack("TEXTURE:t", BENCH_ENTRIES);
    return tScripts;
}

// The files the load reads, in its order, for the floor.
static const char* const g_azPacks[] = {
    "LOCAL:common/common.mtp",           "LOCAL:common/textures/common.res",     "LOCAL:common/models/common.res",
    "LOCAL:common/new.mtp",              "LOCAL:common/textures/new.res",        "LOCAL:common/models/new.res",
    "LOCAL:missions/m1/location.mtp",    "LOCAL:missions/m1/textures/location.res",
    "LOCAL:missions/m1/models/location.res", "LOCAL:missions/m1/level.mtp",
    "LOCAL:missions/m1/textures/level.res",  "LOCAL:missions/m1/models/level.res",
    "LOCAL:common/sprites/sprites.res",  "LOCAL:common/textures/textures.res",
};

static double Floor(QTask* ptContainer) {
    auto tStart = Clock::now();
    for (const char* zPack : g_azPacks) {
        Resource_Load(zPack, nullptr);
        Resource_Unload(zPack);
    }
    Game_LoadFonts(nullptr);
    QTask* ptScreen = Slots_Call(Game_GetSlots()->pfNewGameScreen, Flow_GetScreen());
    if (!ptScreen) {
        fprintf(stderr, "levelload_bench: no game screen\n");
        exit(1);
    }
    LevelQTaskID_ClearAll();
    const int32 nBefore = QTask_GetNumberOfQTasks();
    Level_RunScript("LOCAL:missions/m1/objects.qsc", ptContainer, 0);
    if (QTask_GetNumberOfQTasks() - nBefore < BENCH_OBJECTS) {
        fprintf(stderr, "levelload_bench: the object file made %d objects\n", QTask_GetNumberOfQTasks() - nBefore);
        exit(1);
    }
    QTask_DeleteChildren(ptContainer);
    LevelQTaskID_ClearAll();
    QTask_Delete(ptScreen);
    Game_UnloadFonts();
    return std::chrono::duration<double, std::milli>(Clock::now() - tStart).count();
}

// Each step's time: from one trace line to the next, booked to the step of the last screen text
// (the load) or pump label (the unload).
static std::map<std::string, double> g_tStepMs;
static std::string g_zStep;
static Clock::time_point g_tLast;
static void TraceStep(const char* zLine) {
    Clock::time_point tNow = Clock::now();
    if (!g_zStep.empty()) g_tStepMs[g_zStep] += std::chrono::duration<double, std::milli>(tNow - g_tLast).count();
    g_tLast = tNow;
    std::string z = zLine;
    if (z.rfind("text:", 0) == 0 || z.rfind("pump:", 0) == 0) g_zStep = z.substr(5);
}

static double LoadAndUnload(void) {
    auto tStart = Clock::now();
    g_zStep.clear();
    g_tLast = tStart;
    QTask* ptGame = Game_New(Flow_GetFlow(), nullptr);
    if (!ptGame || !QTask_GetFirstChild(Game_ptGame->ptLevelTask)) {
        fprintf(stderr, "levelload_bench: the level did not load\n");
        exit(1);
    }
    QTask_Delete(ptGame);
    TraceStep("pump:end");
    return std::chrono::duration<double, std::milli>(Clock::now() - tStart).count();
}


int main(int nArgs, char** azArgs) {
    const int nRuns = nArgs > 1 ? std::max(1, atoi(azArgs[1])) : 21;
    char zFolder[] = "/tmp/zullevelload.XXXXXX";
    if (!mkdtemp(zFolder) || chdir(zFolder) != 0) {
        perror("levelload_bench: working folder");
        return 2;
    }
    setenv("ZUL_D3D8", "null", 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // The program's own content where it runs (its start reads the menus' packs and fonts).
    const std::string zContent = GameContent_Link(ZUL_GAME_CONTENT);
    if (!zContent.empty()) {
        fprintf(stderr, "levelload_bench: the game's content: %s\n", zContent.c_str());
        return 2;
    }
    // The game runs compiled scripts only: compile them first, with the engine started for that.
    std::vector<std::string> tScripts = WriteMission();
    Mem_Init();
    File_Init();
    Resource_Init();
    Script_Init();
    for (const std::string& z : tScripts) Script_Compile(("LOCAL:" + z).c_str());
    Script_Exit();
    Resource_Exit();
    File_Exit();
    Mem_Exit();

    StandIns_ProvideSlots();
    AppContext_SetCmdLine("Window quiet");
    AppContext_SetDedicatedServer(0);
    AppMain_ParseOption("ServerDedicated", App_OptionServerDedicated);
    App_ReadOptions();
    App_SetRunning(App_Init());
    App_Frame();  // the Flow takes its first request
    Game_SetMission(1);
    QTask* ptContainer = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);

    Game_SetTrace(TraceStep);
    LoadAndUnload();  // warm-up: the file layer's caches and the allocator's pools
    Floor(ptContainer);
    g_tStepMs.clear();
    uint64_t nMallocs = g_nMallocs;
    LoadAndUnload();
    const uint64_t nLoadMallocs = g_nMallocs - nMallocs;
    nMallocs = g_nMallocs;
    Floor(ptContainer);
    const uint64_t nFloorMallocs = g_nMallocs - nMallocs;
    g_tStepMs.clear();

    std::vector<double> avLoad, avFloor;
    for (int i = 0; i < nRuns; i++) {
        // The two in turn, the one that goes first alternating.
        double vFloor, vLoad;
        if (i % 2 == 0) vFloor = Floor(ptContainer), vLoad = LoadAndUnload();
        else vLoad = LoadAndUnload(), vFloor = Floor(ptContainer);
        avLoad.push_back(vLoad);
        avFloor.push_back(vFloor);
    }
    Game_SetTrace(nullptr);
    QTask_Delete(ptContainer);
    App_Shutdown();
    std::string zCommand = std::string("rm -rf ") + zFolder;
    if (system(zCommand.c_str()) != 0) fprintf(stderr, "levelload_bench: %s left behind\n", zFolder);

    printf("level load + unload (%d objects, 2 packs of %d x %d bytes, 4 model packages) against the floor (the same "
           "files read and parsed, the game screen started, the object file run; the load goes through the whole "
           "program's steps, Flow and the Game task, on top), %d runs in turn:\n",
           BENCH_OBJECTS, BENCH_ENTRIES, BENCH_ENTRY_SIZE, nRuns);
    PrintPair("  load and unload / floor", avLoad, avFloor, "ms");
    printf("allocations (malloc calls) of one load + unload: %llu; of the floor: %llu\n",
           (unsigned long long)nLoadMallocs, (unsigned long long)nFloorMallocs);
    double vTotal = 0;
    for (const auto& t : g_tStepMs) vTotal += t.second;
    std::vector<std::pair<double, std::string>> tSteps;
    for (const auto& t : g_tStepMs) tSteps.push_back({t.second, t.first});
    std::sort(tSteps.rbegin(), tSteps.rend());
    printf("steps' shares of the load and unload:\n");
    for (size_t i = 0; i < tSteps.size() && i < 8; i++)
        printf("  %5.1f %%  %s\n", 100.0 * tSteps[i].first / vTotal, tSteps[i].second.c_str());
    return 0;
}
