// The Game task in the whole program: the program starts over its own start-up table in a fresh
// folder with a generated mission, "Level<n>" loads it behind the loading screen, and the tests
// read the load's steps, texts, pumps and advances from the game's trace, then the unload's.
#include "game/game.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <fstream>
#include <cstring>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/app_fixture.h"
#include "app/debugconsole.h"
#include "app/input.h"
#include "app/enginehub.h"
#include "app/flow.h"
#include "app/taskparams.h"
#include "app/timer.h"
#include "base/appcontext.h"
#include "base/file.h"
#include "base/mem.h"
#include "base/qreference.h"
#include "base/resource.h"
#include "environment/terrain.h"
#include "app/levelqtaskid.h"
#include "game/gameslots.h"
#include "game/options/config.h"
#include "game/data/aisettings.h"
#include "game/data/gamedata.h"
#include "game/gamehub.h"
#include "game/data/lodsettings.h"
#include "game/data/magicobjconfig.h"
#include "game/data/material.h"
#include "game/data/weapontype.h"
#include "game/gameservices.h"
#include "game/options/language.h"
#include "game/savegame.h"
#include "game/missionlist.h"
#include "menus/console/debugconsoletask.h"
#include "menus/loadingscreen.h"
#include "net/netmanager.h"
#include "render/display.h"
#include "render/mtp.h"
#include "script/script.h"
#include "script/symbol.h"
#include "support/scratch_folder.h"
#include "support/error_capture.h"
#include "support/slot_fake.h"
#include "support/startup_prefix.h"
#include "task/qtask.h"
#include "world/magicobj.h"
#include "world/world.h"

SLOTS_FAKE(Game, GameSlots, GAME_SLOTS);
SLOTS_FAKE(GameData, GameDataSlots, GAMEDATA_SLOTS);

namespace {

std::vector<std::string> g_tTrace;
int64 g_nNow;

// The load of a single-player level on a window program with every optional step's slot empty,
// as the level-load order lists it: steps' screen texts, pumps before long steps, advances.
const char* const g_azSinglePlayerLoad[] = {
    "text:Setting 3D Sound provider...",
    "text:Suspending timing...",
    "text:Initiating camera...",
    "text:Initiating weapon handlers...",
    "text:Creating new world...",
    "text:Registering game materials...",
    "text:Initiating LOD Virtual Model System...",
    "pump:Loading COMMON...",
    "text:Loading common resource archive...",
    "pump:Loading new...",
    "text:Loading new resource archive...",
    "advance",
    "pump:Loading LOCATION...",
    "text:Loading location resources...",
    "advance",
    "pump:Loading LEVEL MTP...",
    "text:Loading level resources...",
    "advance",
    "pump:Loading common sounds...",
    "text:Loading common sounds...",
    "sounds:LOCAL:common/sounds",
    "sounds:LOCAL:common/sounds/ENGLISH",
    "pump:Loading location sounds...",
    "text:Loading location sounds...",
    "sounds:LOCAL:missions/m1/sounds",
    "pump:Loading mission sounds...",
    "text:Loading mission sounds...",
    "sounds:MISSION:sounds",
    "advance",
    "pump:Loading game sprites...",
    "text:Loading game sprites...",
    "pump:Resource_Load...",
    "advance",
    "pump:Loading game texture resource...",
    "text:Loading game texture resources...",
    "pump:Loading effect textures...",
    "text:Loading effect textures...",
    "pump:Loading lensflare textures...",
    "text:Loading lensflare textures...",
    "pump:Loading game textures...",
    "text:Loading game textures...",
    "advance",
    "pump:Loading fonts...",
    "text:Loading fonts...",
    "pump:Loading computer menu resource...",
    "text:Loading computer menu resource...",
    "pump:Resource_Load...",  // the mission computer's three packs
    "pump:Resource_Load...",
    "pump:Resource_Load...",
    "advance",
    "advance",
    "pump:Starting game screen task...",
    "text:Starting game screen task...",
    "pump:Starting level task...",
    "text:Starting level task...",
    "advance",
    "pump:Starting sound system...",
    "text:Starting sound system...",
    "pump:Generic game sounddefs...",
    "text:Generic game sounddefs...",
    "pump:Location specific sounddefs (LOCATION)...",
    "text:Location specific sounddefs...",
    "pump:Level specific sounddefs (MISSION)...",
    "text:Level specific sounddefs...",
    "text:Lightmaps...",
    "pump:Updating lod settings...",
    "text:Updating LOD settings...",
    "pump:Loading objects...",
    "text:Loading objects...",
    "pump:Loading carry over...",
    "text:Loading carry over...",
    "advance",
    "pump:Setting up music...",
    "text:Setting up music...",
    "pump:Loading debugconsole task...",
    "text:Loading debugconsole task...",
    "text:Unloading Font Resource...",
    "text:Game has been created...",
};

// The unload: a pump before every long step, each sound folder freed as it was loaded (the
// common folder with its language folder, the mission's without one).
const char* const g_azUnload[] = {
    "pump:Deleting debugconsole...",
    "pump:Clearing play list...",
    "pump:Freeing level objects...",
    "pump:Freeing lightmaps...",
    "pump:Deleting game screen...",
    "pump:Freeing lense flare resouce...",
    "pump:Freeing game sprites...",
    "pump:Freeing effect textures...",
    "pump:Freeing game textures...",
    "pump:Flushing game textures...",
    "pump:Freeing computer menu resources...",
    "pump:Freeing level MTP...",
    "pump:Freeing mission sounds...",
    "free sounds:MISSION:sounds",
    "pump:Freeing location sounds...",
    "free sounds:LOCAL:missions/m1/sounds",
    "pump:Freeing common sounds...",
    "free sounds:LOCAL:common/sounds",
    "free sounds:LOCAL:common/sounds/ENGLISH",
    "pump:Freeing location MTP",
    "pump:Freeing common/new MTP",
    "pump:Freeing common",
    "pump:Deleting world",
};

std::vector<std::string> g_tLoadingTexts;

// The program with a loading screen of the test's: texts reach it only in multiplayer.
struct WithLoadingScreen {
    WithLoadingScreen() {
        tApp.pfPrintLoading = [](const char* zText) { g_tLoadingTexts.push_back(zText); };
        tApp.Install();
    }
    AppSlotsFake tApp;
};

int32 CountResources() {
    int32 n = 0;
    Resource_Enumerate([](const ResourceInfo*, void* px) { ++*(int32*)px; }, &n);
    return n;
}

class GameLevel : public ::testing::Test {
protected:
    void SetUp() override {
        g_nNow = 1000;
        App_SetSleepFunction([](uint32 nMilliseconds) { g_nNow += nMilliseconds; });
        Timer_SetClock([]() -> int64 { return g_nNow; });
        g_tTrace.clear();
        g_tLoadingTexts.clear();
        Game_SetTrace([](const char* zLine) { g_tTrace.push_back(zLine); });
    }
    void TearDown() override {
        Game_SetTrace(nullptr);
        Timer_SetClock(nullptr);
        App_SetSleepFunction(nullptr);
        EngineHub_SetTrace(nullptr);
    }
    void Frames(int nPasses) {
        for (int i = 0; i < nPasses && App_IsRunning(); i++) {
            App_Frame();
            g_nNow++;
        }
    }
    // The program with a generated mission 1, and a multiplayer game of it made by hand; null when
    // the game could not be made.
    QTask* StartMultiplayerGame() {
        CompileMissions(MissionFolder_Write({{1, ""}}));
        StartProgram("Window");
        Game_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
        Game_SetMission(1);
        return Game_New(Flow_GetFlow(), nullptr);
    }
    // The trace from its first line equal to zFirst up to and including zLast.
    static std::vector<std::string> Span(const std::string& zFirst, const std::string& zLast) {
        auto itFirst = std::find(g_tTrace.begin(), g_tTrace.end(), zFirst);
        auto itLast = std::find(itFirst, g_tTrace.end(), zLast);
        if (itLast == g_tTrace.end()) return {};
        return std::vector<std::string>(itFirst, itLast + 1);
    }
    ScopedWorkFolder tFolder;
    WithLoadingScreen tScreen;
};

TEST_F(GameLevel, SinglePlayerLevelLoadsAndUnloadsInItsOrder) {
    CompileMissions(MissionFolder_Write({{1, ""}}));
    StartProgram("Level1 Window");
    const int32 nTasks = QTask_GetNumberOfQTasks();
    const int32 nResources = CountResources();
    Frames(1);
    ASSERT_NE(Game_GetGameTask(), nullptr);
    EXPECT_EQ(Flow_GetState(), FLOW_EVENT_GAME);
    EXPECT_EQ(Span(g_azSinglePlayerLoad[0], "text:Game has been created..."),
              std::vector<std::string>(std::begin(g_azSinglePlayerLoad), std::end(g_azSinglePlayerLoad)));
    EXPECT_TRUE(g_tLoadingTexts.empty());  // single player shows no step texts
    EXPECT_NE(Game_GetWorld(), nullptr);
    EXPECT_EQ(World_ptCurrentWorld, Game_GetWorld());
    EXPECT_STREQ(Game_ptGame->ptMission->zMissionFolder, "missions/m1");
    Frames(100);  // the level runs

    g_tTrace.clear();
    QTask_Delete(Game_GetGameTask());
    EXPECT_EQ(g_tTrace, std::vector<std::string>(std::begin(g_azUnload), std::end(g_azUnload)));
    // Nothing of the level is left: no task, no resource, no world.
    EXPECT_EQ(Game_ptGame, nullptr);
    EXPECT_EQ(World_ptCurrentWorld, nullptr);
    EXPECT_EQ(QTask_GetNumberOfQTasks(), nTasks);
    EXPECT_EQ(CountResources(), nResources);
    App_Shutdown();
    EXPECT_EQ(QTask_GetNumberOfQTasks(), 0);
}

TEST_F(GameLevel, DedicatedServerLoadsNoSoundsOrTexturesAndShowsEachStep) {
    CompileMissions(MissionFolder_Write({{1, ""}}));
    StartProgram("Level1 Window");
    const int32 nTasks = QTask_GetNumberOfQTasks();
    // The level of a dedicated server, started by hand under the running Flow.
    AppContext_SetDedicatedServer(1);
    Game_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    ASSERT_NE(Game_New(Flow_GetFlow(), nullptr), nullptr);
    for (const char* z : {"pump:Loading common sounds...", "pump:Loading game texture resource...",
                          "pump:Setting up music...", "pump:Generic game sounddefs..."})
        EXPECT_EQ(std::find(g_tTrace.begin(), g_tTrace.end(), z), g_tTrace.end()) << z;
    for (const char* z : {"text:Finding mission...", "pump:Loading game sprites...", "pump:Loading objects..."})
        EXPECT_NE(std::find(g_tTrace.begin(), g_tTrace.end(), z), g_tTrace.end()) << z;
    // In multiplayer every step's text reaches the loading screen.
    EXPECT_NE(std::find(g_tLoadingTexts.begin(), g_tLoadingTexts.end(), "Creating new world..."), g_tLoadingTexts.end());
    EXPECT_EQ(g_tLoadingTexts.back(), "Game has been created...");
    QTask_Delete(Game_GetGameTask());
    EXPECT_EQ(QTask_GetNumberOfQTasks(), nTasks);
    Game_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
    AppContext_SetDedicatedServer(0);
    App_Shutdown();
}

TEST_F(GameLevel, MultiplayerWithoutMissionTakesTheFirstMapOfTheList) {
    CompileMissions(MissionFolder_Write({{1, ""}, {4, ""}}));
    StartProgram("Window");
    Game_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    Game_SetMission(0);
    GameSlotsFake tSlots;
    tSlots.pfGetFirstMapId = [] { return (int32)4; };  // the first map of the network settings
    tSlots.Install();
    ASSERT_NE(Game_New(Flow_GetFlow(), nullptr), nullptr);
    EXPECT_EQ(Game_GetMission(), 4);
    EXPECT_NE(ScratchFolder::Get("Multiplayer.log").find("Launching map [4] found in configuration."), std::string::npos);
    QTask_Delete(Game_GetGameTask());
    Game_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
    App_Shutdown();
}

// The report of the empty slots: the first level load counts the game's empty slots on stderr, once,
// and names every empty slot of the game's list (and of the other records) in the warning log;
// what a provider or a fake fills leaves the report.
TEST_F(GameLevel, FirstLevelLoadNamesEveryEmptySlotOnce) {
    CompileMissions(MissionFolder_Write({{1, ""}}));
    testing::internal::CaptureStderr();
    StartProgram("Level1 Window");
    Frames(1);
    ASSERT_NE(Game_GetGameTask(), nullptr);
    const SlotTable* ptTable = Game_GetSlotTable();
    auto EmptyNames = [&] {
        std::vector<std::string> az;
        Slots_EnumerateEmpty(
            ptTable, [](const char*, const SlotInfo* pt, void* px) { ((std::vector<std::string>*)px)->push_back(pt->zName); },
            &az);
        return az;
    };
    const std::vector<std::string> azEmpty = EmptyNames();
    // The providers' slots: the session's busy state and log, the game screen, the console.
    for (const char* zFilled : {"pfPushNetState", "pfNetLog", "pfNewGameScreen", "pfGetListenerSources", "pfLoadDebugConsole"})
        EXPECT_EQ(std::find(azEmpty.begin(), azEmpty.end(), zFilled), azEmpty.end()) << zFilled;
    EXPECT_NE(std::find(azEmpty.begin(), azEmpty.end(), "pfSetAnimStepPerTick"), azEmpty.end());
    {
        GameSlotsFake tSlots;
        tSlots.pfSetAnimStepPerTick.Bind();
        tSlots.Install();
        EXPECT_EQ(EmptyNames().size(), azEmpty.size() - 1);
        tSlots.InstallAlone();
        EXPECT_EQ(EmptyNames().size(), (size_t)ptTable->nSlots - 1);
    }
    EXPECT_EQ(EmptyNames(), azEmpty);
    // The next load says nothing again.
    QTask_Delete(Game_GetGameTask());
    Game_SetMission(1);
    ASSERT_NE(Game_New(Flow_GetFlow(), nullptr), nullptr);
    QTask_Delete(Game_GetGameTask());
    std::vector<bool> aisEmpty;
    for (int32 i = 0; i < ptTable->nSlots; i++) aisEmpty.push_back(Slots_IsEmpty(ptTable, i));
    App_Shutdown();
    const std::string zSaid = testing::internal::GetCapturedStderr();
    const std::string zCount = "zul2: part of the level load (" + std::to_string(azEmpty.size()) + " steps) is not built yet";
    ASSERT_NE(zSaid.find(zCount), std::string::npos) << zSaid;
    EXPECT_EQ(zSaid.find(zCount, zSaid.find(zCount) + 1), std::string::npos) << zSaid;
    EXPECT_EQ(zSaid.find("Empty slot"), std::string::npos) << zSaid;
    // Every slot of the list is filled or named, with what its emptiness means, a line each.
    const std::string zLog = ScratchFolder::Get("warninglog.txt");
    for (int32 i = 0; i < ptTable->nSlots; i++) {
        const SlotInfo& t = ptTable->atSlots[i];
        const std::string zLine = std::string("Empty slot GameSlots.") + t.zName + ": " + t.zEmpty + "\r\n";
        EXPECT_EQ(zLog.find(zLine) != std::string::npos, (bool)aisEmpty[(size_t)i]) << t.zName;
    }
    // The other records' empty slots are named too.
    EXPECT_NE(zLog.find("Empty slot ConfigSlots.pfListAdapters: "), std::string::npos) << zLog;
}

// The program's own loading screen moves its bar one step at each stage of the level load and is
// drawn again at each: what it holds when the flow frees it is one step per stage.
TEST_F(GameLevel, LevelLoadMovesTheLoadingScreensBar) {
    CompileMissions(MissionFolder_Write({{1, ""}}));
    static int32 s_nStepsAtFree;
    s_nStepsAtFree = -1;
    tScreen.tApp.pfFreeLoadingScreen = [](void* ptScreen) {
        s_nStepsAtFree = static_cast<LoadingScreen*>(ptScreen)->nSteps;
        LoadingScreen_Free(static_cast<LoadingScreen*>(ptScreen));
    };
    tScreen.tApp.Install();
    StartProgram("Level1 Window");
    Frames(1);
    ASSERT_NE(Game_GetGameTask(), nullptr);
    const auto nStages = std::count(g_tTrace.begin(), g_tTrace.end(), std::string("advance"));
    EXPECT_GT(nStages, 3);
    EXPECT_EQ(s_nStepsAtFree, (int32)nStages);
    App_Shutdown();
}

// The terrain is drawn at the detail the player chose: the level load applies the active
// profile's graphics options, the terrain's among them.
TEST_F(GameLevel, LevelLoadGivesTheTerrainThePlayersDetail) {
    CompileMissions(MissionFolder_Write({{1, ""}}));
    StartProgram("Window");
    ConfigProfile* ptProfile = Config_GetActiveProfile();
    ptProfile->eDetailLevel = 3;  // custom: the profile's own values
    ptProfile->tDetail.vTerrainDetail = 0.8f;
    Game_SetMission(1);
    ASSERT_NE(Game_New(Flow_GetFlow(), nullptr), nullptr);
    EXPECT_FLOAT_EQ(Terrain_GetPlayerDetail(), 0.8f);
    QTask_Delete(Game_GetGameTask());
    App_Shutdown();
}

// The game request sets the display to the active profile's mode, with the game's clear colour:
// a profile of 1024 x 768 plays at 1024 x 768.
TEST_F(GameLevel, GameRequestPlaysAtTheProfilesDisplayMode) {
    CompileMissions(MissionFolder_Write({{1, ""}}));
    StartProgram("Level1 Window");
    ConfigProfile* ptProfile = Config_GetActiveProfile();
    ptProfile->nWidth = 1024;
    ptProfile->nHeight = 768;
    ptProfile->nBitsPerPixel = 32;
    Frames(1);
    ASSERT_NE(Game_GetGameTask(), nullptr);
    EXPECT_EQ(Display_GetMode()->nWidth, 1024);
    EXPECT_EQ(Display_GetMode()->nHeight, 768);
    EXPECT_EQ(Display_GetMode()->nDepth, 32);
    uint8 anColour[3] = {};
    Display_GetClearColour(&anColour[0], &anColour[1], &anColour[2]);
    EXPECT_EQ(std::vector<int>(anColour, anColour + 3), (std::vector<int>{170, 132, 132}));
    App_Shutdown();
}

// In the running program the game data reach the model registry's levels of detail, the magic
// object types, the animations and the models' skeletons, and the player takes its settings.
TEST_F(GameLevel, GameDataReachTheModelRegistryAndTheWorldsTables) {
    CompileMissions(MissionFolder_Write({{1, ""}}));
    StartProgram("Window");
    std::vector<std::string> azEmpty;
    Slots_EnumerateEmpty(
        GameData_GetSlotTable(),
        [](const char*, const SlotInfo* pt, void* px) { ((std::vector<std::string>*)px)->push_back(pt->zName); },
        &azEmpty);
    for (const char* zFilled : {"pfFindModelLOD", "pfGetMagicObjTypeCount", "pfGetMagicObjTypeName", "pfFindAnimation",
                                "pfWeaponAnimBind", "pfHumanPlayerSetConfig", "pfFindModelSkeleton"})
        EXPECT_EQ(std::find(azEmpty.begin(), azEmpty.end(), zFilled), azEmpty.end()) << zFilled;
    EXPECT_EQ(GameData_GetSlots()->pfFindModelSkeleton("no_such_model"), nullptr);
    // The registry's own record: a model it does not have is none, and no animation is found
    // without a skeleton.
    EXPECT_EQ(GameData_GetSlots()->pfFindModelLOD("no_such_model"), nullptr);
    void* pxAnim = &azEmpty;
    EXPECT_EQ(GameData_GetSlots()->pfFindAnimation(nullptr, "stand", &pxAnim), 0);
    EXPECT_EQ(pxAnim, nullptr);
    // The magic object configurations count the world's table.
    QTask* ptContainer = QTask_GetFirstChildOfType(Flow_GetFlow(), MagicObjConfigContainer_GetType());
    ASSERT_NE(ptContainer, nullptr);
    QTask_TriggerQTaskEvent(ptContainer, TaskParams_GetUpdateInternalDataEvent(), nullptr);
    EXPECT_EQ(reinterpret_cast<MagicObjConfigContainer*>(ptContainer)->nTableSize, MagicObj_GetDefinitionCount());
    App_Shutdown();
}

TEST_F(GameLevel, CompletedMissionsFollowTheCampaignToItsEnd) {
    CompileMissions(MissionFolder_Write({{1, ""}, {2, ""}, {3, ""}}, false));
    ScratchFolder::Put("missions/list.qsc", "DefineMissionListItem(1);\nDefineMissionListItem(2);\n");
    CompileMissions({"missions/list.qsc"});
    StartProgram("Level1 Window");
    Frames(1);
    ASSERT_NE(Game_GetGameTask(), nullptr);
    std::remove("config.qsc");
    Game_SetLevelComplete(1);
    Frames(100);  // the game's tick ends the mission: the next one is unlocked and loaded
    EXPECT_EQ(Game_GetMission(), 2);
    EXPECT_NE(ScratchFolder::Get("config.qsc").find("GOActiveMission"), std::string::npos);
    ASSERT_NE(Game_GetGameTask(), nullptr);
    EXPECT_STREQ(Game_ptGame->ptMission->zMissionFolder, "missions/m2");
    // The last mission of the list ends the campaign and writes no options.
    std::remove("config.qsc");
    Game_SetLevelComplete(1);
    // The credits are an intro of their own, which ends in the main menu: the state is looked at
    // in the pass that takes the request.
    for (int i = 0; i < 100 && Flow_GetState() != FLOW_EVENT_CREDITS; i++) Frames(1);
    EXPECT_EQ(Game_GetGameTask(), nullptr);
    EXPECT_EQ(Flow_GetState(), FLOW_EVENT_CREDITS);
    EXPECT_TRUE(ScratchFolder::Get("config.qsc").empty());
    App_Shutdown();
}

TEST_F(GameLevel, RefusedObjectFileUnloadsWhatWasLoaded) {
    CompileMissions(MissionFolder_Write({{1, "Task_New(-1, \"NoSuchType\", \"\");\n"}}));
    StartProgram("Level1 Window");
    const int32 nTasks = QTask_GetNumberOfQTasks();
    const int32 nResources = CountResources();
    Frames(1);
    EXPECT_EQ(Game_GetGameTask(), nullptr);
    EXPECT_EQ(World_ptCurrentWorld, nullptr);
    EXPECT_EQ(QTask_GetNumberOfQTasks(), nTasks);
    EXPECT_EQ(CountResources(), nResources);
    EXPECT_EQ(Flow_GetRequest(), FLOW_EVENT_MAINMENU);
    App_Shutdown();
}

// The registration hub: the game's rows in their order around the engine's, its own steps, and the
// removal in the mirror order with the network block after the game's own rows.
TEST_F(GameLevel, RegistrationHubRunsItsRowsAndRemovesThemInItsOrder) {
    static std::vector<std::string> s_tHub;
    s_tHub.clear();
    EngineHub_SetTrace([](const char* z) { s_tHub.push_back(z); });
    StartProgram("Window");
    auto Index = [](const std::string& z) {
        return std::find(s_tHub.begin(), s_tHub.end(), z) - s_tHub.begin();
    };
    EXPECT_EQ(s_tHub.front(), "+Engine_RegisterAllTaskTypes");
    EXPECT_LT(Index("+Mission_RegisterNatives"), Index("+Game_RegisterTaskType"));
    EXPECT_LT(Index("+Game_RegisterTaskType"), Index("+ObjectEvents_Register"));
    EXPECT_LT(Index("+Flow_RegisterTaskType"), Index("+NetManager_RegisterTaskType"));
    EXPECT_LT(Index("+NetManager_RegisterTaskType"), Index("+WeaponTypeParameters"));
    // The session's modules are rows of the network block, each at its place after the manager.
    const char* const azNetwork[] = {"+NetManager_RegisterTaskType", "+NetworkCommand_Register",
                                     "+MapControl_RegisterTaskType", "+GameSpy_RegisterTaskType",
                                     "+ASE_RegisterTaskType",        "+Consoled_RegisterTaskType",
                                     "+TeamManager_RegisterTaskType"};
    for (size_t i = 1; i < Q_ARRAYSIZE(azNetwork); i++) EXPECT_LT(Index(azNetwork[i - 1]), Index(azNetwork[i])) << azNetwork[i];
    EXPECT_LT(Index("+TeamManager_RegisterTaskType"), (ptrdiff_t)s_tHub.size());
    for (const char* zType : {"MapControl", "GameSpy", "ASE", "Consoled", "TeamManager"})
        EXPECT_NE(QTaskType_Find(zType), QTASK_TYPE_UNDEFINED) << zType;
    EXPECT_TRUE(Symbol_Find("SaveGameInfo", nullptr));
    EXPECT_NE(QTaskType_Find("Game"), QTASK_TYPE_UNDEFINED);
    EXPECT_NE(QTaskType_Find("WeaponTypeParameters"), QTASK_TYPE_UNDEFINED);
    App_Shutdown();
    EXPECT_LT(Index("-WeaponTypeParameters"), Index("-Flow_RegisterTaskType"));
    EXPECT_LT(Index("-Flow_RegisterTaskType"), Index("-Game_RegisterTaskType"));
    EXPECT_LT(Index("-Game_RegisterTaskType"), Index("-NetManager_RegisterTaskType"));
    EXPECT_LT(Index("-NetManager_RegisterTaskType"), Index("-Mission_RegisterNatives"));
    EXPECT_LT(Index("-Mission_RegisterNatives"), Index("-Engine_RegisterAllTaskTypes"));
}

// The model registry the level-of-detail settings write into: one model, "tree_1".
LODVirModel g_tTree;

// The game data loads once, at the Flow's creation, every table in its order under the Flow; a
// level's own detail settings and the profile's difficulty for the soldiers hold while the level
// runs, and the game-wide ones are back once it is gone.
TEST_F(GameLevel, GameDataLoadsAtStartAndTheLevelsSettingsHoldWhileItRuns) {
    std::vector<std::string> tScripts =
        MissionFolder_Write({{1, "Task_New(-1, \"LocalModelLODSettingsContainer\", \"\");\n"}});
    std::filesystem::copy_file(ZUL_FIXTURES "/gamedata/lod.qsc", "lod.qsc");
    std::filesystem::copy_file(ZUL_FIXTURES "/gamedata/mission/lod.qsc", "missions/m1/lod.qsc");
    tScripts.insert(tScripts.end(), {"lod.qsc", "missions/m1/lod.qsc"});
    CompileMissions(tScripts);
    g_tTree = LODVirModel{};
    GameDataSlotsFake tModelRegistry;
    tModelRegistry.pfFindModelLOD = [](const char* zModel) { return strcmp(zModel, "tree_1") == 0 ? &g_tTree : nullptr; };
    tModelRegistry.Install();
    StartProgram("Window");

    std::vector<std::string> tTables;
    for (QTask* pt = QTask_GetFirstChild(Flow_GetFlow()); pt; pt = QTask_GetNextSibling(pt))
        tTables.push_back(QTaskType_GetName(QTask_GetType(pt)));
    const std::vector<std::string> tOrder = {"AmmoTypeContainer",          "WeaponTypeContainer",
                                             "MagicObjConfigContainer",    "MagicObjConfigContainer",
                                             "ModelLODSettingsContainer", "HumanAIConfig",
                                             "HumanPlayerConfig"};
    ASSERT_GE(tTables.size(), tOrder.size());
    EXPECT_EQ(std::vector<std::string>(tTables.begin(), tTables.begin() + (ptrdiff_t)tOrder.size()), tOrder);
    EXPECT_TRUE(Material_Get(0)->isDefined);
    EXPECT_STREQ(Material_Get(0)->zName, "default");
    EXPECT_TRUE(Resource_IsLoaded("LOCAL:weapons/weapons.res"));
    EXPECT_EQ(LOD_GetGlobals()->vRadiusInfluence, 0.5f);
    // The game-wide distances of the model, and no soldier values without a level.
    ASSERT_EQ(g_tTree.isExplicitLod, 1);
    const float vGameWide = g_tTree.avLodDistance[0];
    AISettingsValues tValues;
    EXPECT_EQ(AISettings_ComputeValues(0, &tValues), 0);

    Game_SetMission(1);
    ASSERT_NE(Game_New(Flow_GetFlow(), nullptr), nullptr);
    EXPECT_NE(LOD_GetMissionContainer(), nullptr);
    EXPECT_EQ(g_tTree.avLodDistance[0], 5.0f * vGameWide);  // the mission's 50 m over the game's 10 m
    EXPECT_EQ(AISettings_ComputeValues(0, &tValues), 1);

    QTask_Delete(Game_GetGameTask());
    EXPECT_EQ(LOD_GetMissionContainer(), nullptr);
    EXPECT_EQ(g_tTree.avLodDistance[0], vGameWide);
    EXPECT_EQ(g_tTree.isExplicitLod, 1);
    EXPECT_EQ(AISettings_ComputeValues(0, &tValues), 0);
    App_Shutdown();
}

// A weapon type that names a tracer texture has it requested among the textures every level
// loads, once per name; one without asks for none.
TEST_F(GameLevel, WeaponTypesRequestTheirTracerTextures) {
    std::vector<std::string> tScripts = MissionFolder_Write({{1, ""}});
    std::ofstream("weapons/weapon.qsc")
        << "Task_DeclareParameters(\"WeaponType\", \"Weapon ID\", \"String32\", \"TracerTexture\", \"String16\");\n"
        << "Task_New(-1, \"WeaponType\", \"\", \"WEAPON_ID_RIFLE\", \"tracer_red\");\n"
        << "Task_New(-1, \"WeaponType\", \"\", \"WEAPON_ID_PISTOL\", \"\");\n";
    tScripts.push_back("weapons/weapon.qsc");
    CompileMissions(tScripts);
    StartProgram("Window");
    WeaponType* ptRifle = WeaponType_Get(0);
    WeaponType* ptPistol = WeaponType_Get(1);
    ASSERT_NE(ptRifle, nullptr);
    ASSERT_NE(ptPistol, nullptr);
    EXPECT_EQ(ptRifle->isTracerRequested, 1);
    ASSERT_NE(ptRifle->pxTracerEntry, nullptr);
    EXPECT_STREQ(ptRifle->pxTracerEntry->zName, "tracer_red.tex");
    EXPECT_EQ(GameTexture_Request("tracer_red.tex"), ptRifle->pxTracerEntry);
    EXPECT_EQ(ptPistol->isTracerRequested, 0);
    EXPECT_EQ(ptPistol->pxTracerEntry, nullptr);
    App_Shutdown();
}

// Restart reloads the level's objects in place; a pending save slot is loaded instead.
std::vector<std::string> g_tCalls;
void WriteSave(const std::string& zFile, const std::string& zText) {
    std::filesystem::create_directories(std::filesystem::path(zFile).parent_path());
    std::ofstream(zFile, std::ios::binary) << zText;
    Script_Compile(zFile.c_str());
}
TEST_F(GameLevel, RestartReloadsObjectsOrLoadsThePendingSlot) {
    CompileMissions(MissionFolder_Write({{1, "Task_New(-1, \"Static\", \"\");\n"}}));
    StartProgram("Level1 Window");
    Frames(1);
    ASSERT_NE(Game_GetGameTask(), nullptr);
    QTask* ptLevel = Game_ptGame->ptLevelTask;
    QTask* ptObject = QTask_GetFirstChild(ptLevel);
    ASSERT_NE(ptObject, nullptr);
    QTaskRef* ptOld = QTaskRef_New(ptObject, __FILE__, __LINE__);
    Game_RestartLevel();
    EXPECT_EQ(QReference_GetObjectOrNull(ptOld), nullptr);  // the old objects went
    EXPECT_NE(QTask_GetFirstChild(ptLevel), nullptr);        // and the file made them again
    QReference_DeleteAndClear(&ptOld, &QTask_tQTaskRefMemPool);

    GameSlotsFake tSlots;
    tSlots.pfShowStatusMessage = [](const char* zText) { g_tCalls.push_back(zText); };
    tSlots.Install();
    char zFile[64];
    SaveGame_MakeSlotFileName(zFile, sizeof(zFile), Game_GetMission(), 2);
    WriteSave(zFile, "SaveGameInfo(63, 1, 0);\r\nBreakScript();\r\n");
    g_tCalls.clear();
    ptOld = QTaskRef_New(QTask_GetFirstChild(ptLevel), __FILE__, __LINE__);
    Game_nLoadSlot = 2;
    Game_RestartLevel();
    EXPECT_EQ(g_tCalls, std::vector<std::string>{"Loading complete"});  // the save of slot 2 came back
    EXPECT_EQ(Game_nLoadSlot, -1);
    EXPECT_NE(QReference_GetObjectOrNull(ptOld), nullptr);  // nothing reloaded
    QReference_DeleteAndClear(&ptOld, &QTask_tQTaskRefMemPool);
    App_Shutdown();
}

// Models declared while the program registers survive every level load; a level's go with it.
TEST_F(GameLevel, RegisteredVirtualModelsSurviveLevelLoads) {
    CompileMissions(MissionFolder_Write({{1, ""}}));
    StartProgram("Window");
    const int32 nPermanent = MTP_GetVirModelCount();  // the sky among them
    EXPECT_GE(nPermanent, 1);
    EXPECT_NE(MTP_GetSkyVirModel(), nullptr);
    MTP_DeclareVirModel("LevelModel");  // as a level's package would
    EXPECT_EQ(MTP_GetVirModelCount(), nPermanent + 1);
    Game_SetMission(1);
    ASSERT_NE(Game_New(Flow_GetFlow(), nullptr), nullptr);
    EXPECT_EQ(MTP_GetVirModelCount(), nPermanent);
    EXPECT_NE(MTP_GetSkyVirModel(), nullptr);
    QTask_Delete(Game_GetGameTask());
    App_Shutdown();
}

// The game's constants and natives as scripts see them; the pause and the music keep their rules.
TEST_F(GameLevel, ConstantsNativesPauseAndMusic) {
    CompileMissions(MissionFolder_Write({{1, ""}}));
    StartProgram("Level1 Window");
    Frames(1);
    ASSERT_NE(Game_GetGameTask(), nullptr);
    EXPECT_EQ(Script_EvaluateInt("GAME_FREQUENCY"), 30);
    EXPECT_EQ(Script_EvaluateInt("GAME_GAMEMODE_MULTIPLAYER"), 1);
    EXPECT_EQ(Script_EvaluateFloat("WORLD_METER"), 4096.0);
    const double vPi = Script_EvaluateFloat("MATH_PI");
    uint64_t nBits = 0;
    memcpy(&nBits, &vPi, sizeof(nBits));
    EXPECT_EQ(nBits, 0x400921FB54442D1Bull);
    EXPECT_EQ(Script_EvaluateInt("Game_SetMission(7)"), 1);
    EXPECT_EQ(Game_GetMission(), 7);
    Game_SetMission(1);
    Game_SetPaused(1);
    EXPECT_TRUE(Game_IsPaused());
    Game_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    Game_SetPaused(0);  // ignored in multiplayer
    EXPECT_TRUE(Game_IsPaused());
    Game_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
    Game_SetPaused(0);
    EXPECT_FALSE(Game_IsPaused());
    AppContext_SetDedicatedServer(1);
    Script_EvaluateInt("Game_EnableMusic()");
    EXPECT_EQ(Game_isMusicEnabled, 0);  // a dedicated server plays no music
    AppContext_SetDedicatedServer(0);
    Script_EvaluateInt("Game_EnableMusic()");
    EXPECT_EQ(Game_isMusicEnabled, 1);
    Script_EvaluateInt("Game_DisableMusic()");
    EXPECT_EQ(Game_isMusicEnabled, 0);
    // A point with no surface within 400 metres above or below keeps its height.
    Vector3d tPoint = {4096.0, 8192.0, 12345.0};
    Game_GetGroundHeight(nullptr, &tPoint);
    EXPECT_EQ(tPoint.vZ, 12345.0);
    App_Shutdown();
}

// The end of a multiplayer map: the options and the network settings are saved, a new game is
// asked for and this one goes.
TEST_F(GameLevel, MultiplayerMapEndSavesTheSettingsAndAsksForTheNextGame) {
    QTask* ptGame = StartMultiplayerGame();
    ASSERT_NE(ptGame, nullptr);
    std::remove("config.qsc");
    std::remove("networkconfig.cfg");
    Game_SetLevelComplete(1);
    QTask_TriggerQTaskEventNoContext(ptGame, QTASK_EVENT_RUN);
    EXPECT_EQ(Game_GetGameTask(), nullptr);
    EXPECT_EQ(Flow_GetRequest(), FLOW_EVENT_GAME);
    EXPECT_FALSE(ScratchFolder::Get("config.qsc").empty());
    EXPECT_FALSE(ScratchFolder::Get("networkconfig.cfg").empty());
    EXPECT_NE(ScratchFolder::Get("Multiplayer.log").find("GAME_MPCHANGEMAP"), std::string::npos);
    Flow_SetRequest(0);
    Game_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
    App_Shutdown();
}

// The multiplayer console key opens the debug console on the network console's channel, once per
// press, with itself as the close key; the console that opened runs what is typed into it.
TEST_F(GameLevel, MultiplayerConsoleKeyOpensTheDebugConsole) {
    QTask* ptGame = StartMultiplayerGame();
    ASSERT_NE(ptGame, nullptr);
    DebugConsoleTask* ptConsole = DebugConsoleTask_Get();
    ASSERT_NE(ptConsole, nullptr);
    EXPECT_EQ(DebugConsoleTask_GetActive(), 0);
    InputRecord& tInput = InputPort_Get(0)->tRecord;
    auto Tick = [&](bool isConsoleKey) {
        tInput.nBits = isConsoleKey ? 0x20000u : 0u;
        QTask_TriggerQTaskEventNoContext(ptGame, QTASK_EVENT_RUN);
        QTask_TriggerQTaskEventNoContext(&ptConsole->tQTask, QTASK_EVENT_RUN);
    };
    Tick(true);
    EXPECT_EQ(DebugConsoleTask_GetActive(), 1);
    EXPECT_EQ(DebugConsoleTask_GetVisible(), 1);
    EXPECT_EQ(DebugConsoleTask_GetMaximised(), 1);
    EXPECT_EQ(DebugConsoleTask_GetCloseKey(), 0x29);  // the grave accent of the default bindings
    QTask* ptWindow = DebugConsoleTask_GetActiveWindow();
    ASSERT_NE(ptWindow, nullptr);
    const int32 nShown = reinterpret_cast<DebugConsoleWindow*>(ptWindow)->nShownId;
    ASSERT_TRUE(DebugConsole_Exists(nShown));
    EXPECT_STREQ(DebugConsole_Find(nShown)->zName, "ZUL2 Console");
    // A command typed into it runs and prints into the channel it shows.
    for (char c : std::string("list")) KeyFocus_PushKey(0, (uint8)c);
    KeyFocus_PushKey(0, 13);
    Tick(true);
    bool isListed = false;
    for (int32 i = 0; DebugConsoleLine* ptLine = DebugConsole_GetLine(nShown, i, 0); i++)
        if (ptLine->tText.pzData &&
            std::string(ptLine->tText.pzData, ptLine->tText.nLength).find("ID   Channel") != std::string::npos)
            isListed = true;
    EXPECT_TRUE(isListed);
    // Closed with Escape while the key is still held, it stays closed; the next press opens it.
    KeyFocus_PushKey(0, 1u << 8);
    Tick(true);
    EXPECT_EQ(DebugConsoleTask_GetActive(), 0);
    Tick(true);
    EXPECT_EQ(DebugConsoleTask_GetActive(), 0);
    Tick(false);
    Tick(true);
    EXPECT_EQ(DebugConsoleTask_GetActive(), 1);
    // In single player the key is not the console's.
    KeyFocus_PushKey(0, 1u << 8);
    Tick(false);
    Game_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
    Tick(true);
    EXPECT_EQ(DebugConsoleTask_GetActive(), 0);
    QTask_Delete(ptGame);
    App_Shutdown();
}

// The player's view: the listener under the game, every level starting the same random sequence,
// and all of it gone again when the view is freed.
TEST_F(GameLevel, PlayerViewSeedsTheRandomNumbersAndMakesTheListener) {
    CompileMissions(MissionFolder_Write({{1, ""}}));
    StartProgram("Level1 Window");
    Frames(1);
    ASSERT_NE(Game_GetGameTask(), nullptr);
    const int32 nTasks = QTask_GetNumberOfQTasks();
    Game_InitPlayerView();
    EXPECT_EQ(QTask_GetNumberOfQTasks(), nTasks + 1);  // the listener
    const uint32 nFirst = Game_Random();
    Game_Random();
    Game_InitPlayerView();
    EXPECT_EQ(Game_Random(), nFirst);
    EXPECT_EQ(QTask_GetNumberOfQTasks(), nTasks + 1);  // one listener, not two
    Game_FreePlayerView();
    EXPECT_EQ(QTask_GetNumberOfQTasks(), nTasks);
    App_Shutdown();
}

// The font pack of the screen's width is read for the load and let go at its end; the other packs
// in the same folder are no fonts, and neither is the localised edition's glyph picture there.
TEST_F(GameLevel, FontPackOfTheScreenWidthIsReadAndLetGo) {
    CompileMissions(MissionFolder_Write({{1, ""}}));
    std::filesystem::create_directories("common/fonts");
    for (const char* zPack : {"fonts_lo.res", "fonts_med.res", "fonts_hi.res"})
        ScratchFolder::Put(std::string("common/fonts/") + zPack, MissionFolder_EmptyPack());
    ScratchFolder::Put("common/fonts/local.fnt", "BM, the text hook's glyph picture");
    StartProgram("Window");
    const int32 nResources = CountResources();
    Game_SetMission(1);
    ASSERT_NE(Game_New(Flow_GetFlow(), nullptr), nullptr);
    // Read once for the sprites, once for the fonts and once for each of the mission computer's
    // three packs.
    EXPECT_EQ(std::count(g_tTrace.begin(), g_tTrace.end(), "pump:Resource_Load..."), 5);
    QTask_Delete(Game_GetGameTask());
    EXPECT_EQ(CountResources(), nResources);
    App_Shutdown();
}

TEST(GameNames, FontNamesAndTheLanguageFolder) {
    char zName[64];
    LoadingScreen_MakeFontName("big", zName, sizeof(zName));
    EXPECT_STREQ(zName, "common/fonts/loadfontbig640.fnt");  // no display: the smallest
    ScopedWorkFolder tFolder;
    ErrorCapture tCapture;
    ASSERT_TRUE(StartupPrefix::Start("Engine_Startup"));  // the memory and file systems among the rest
    tCapture.Install();  // the start-up installs the program's own handlers
    std::filesystem::create_directories("snd/ENGLISH");
    // The profile's language has no "sounds.res" here: its speech falls back to ENGLISH.
    EXPECT_STREQ(Sound_GetLanguageFolder("LOCAL:snd"), "LOCAL:snd/ENGLISH");
    const char* zLanguage = Config_GetLanguageFolderName(Config_GetLanguage());
    std::filesystem::create_directories(std::string("snd/") + zLanguage);
    ScratchFolder::Put(std::string("snd/") + zLanguage + "/sounds.res", "x");
    EXPECT_EQ(std::string(Sound_GetLanguageFolder("LOCAL:snd")), std::string("LOCAL:snd/") + zLanguage);
    StartupPrefix::Stop();
}

}  // namespace

// The game's ammunition limit table: pairs in order, an unpaired last value ignored, no more than
// the table holds, and a new table replaces the old.
TEST(GameAmmoLimits, PairsAreKeptInOrderUpToTheTablesSize) {
    const int32 anOdd[] = {3, 30, 5, -1, 7};
    Game_SetAmmoLimits(anOdd, 5);
    ASSERT_EQ(Game_GetAmmoLimitCount(), 2);
    int32 nId = 0, nLimit = 0;
    EXPECT_TRUE(Game_GetAmmoLimit(1, &nId, &nLimit));
    EXPECT_EQ(nId, 5);
    EXPECT_EQ(nLimit, -1);
    EXPECT_FALSE(Game_GetAmmoLimit(2, &nId, &nLimit));
    EXPECT_FALSE(Game_GetAmmoLimit(-1, &nId, &nLimit));
    std::vector<int32> anMany(2 * (GAME_AMMO_LIMITS + 3), 9);
    Game_SetAmmoLimits(anMany.data(), (int32)anMany.size());
    EXPECT_EQ(Game_GetAmmoLimitCount(), GAME_AMMO_LIMITS);
    Game_SetAmmoLimits(nullptr, 0);
    EXPECT_EQ(Game_GetAmmoLimitCount(), 0);
}
