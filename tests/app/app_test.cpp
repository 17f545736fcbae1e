#include "app/app.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/appslots.h"
#include "app/enginehub.h"
#include "app/flow.h"
#include "app/timer.h"
#include "base/appcontext.h"
#include "base/appmain.h"
#include "base/resource.h"
#include "base/warninglog.h"
#include "script/script.h"
#include "script/symbol.h"
#include "app_fixture.h"
#include "support/error_capture.h"
#include "support/startup_prefix.h"
#include "task/qtask.h"
#include "menus/screen.h"


TEST(AppOptions, CommandLineSetsTheContext) {
    ReadCommandLine("");
    EXPECT_TRUE(AppContext_IsFullscreen());
    EXPECT_TRUE(AppContext_IsIntro());
    EXPECT_EQ(AppContext_GetPort(), -1);
    EXPECT_STREQ(AppContext_GetPlayerName(), "MR_NOT_NAMED");
    EXPECT_EQ(AppContext_GetZbias(), 0);
    EXPECT_FALSE(AppContext_IsClient());

    ReadCommandLine("ServerDedicated");
    EXPECT_TRUE(AppContext_IsDedicatedServer());
    EXPECT_TRUE(AppContext_IsServer());  // "Server" matches the same word
    EXPECT_FALSE(AppContext_IsEditor());

    ReadCommandLine("window WININPUT Track5 Editor \"PlayerJohn Smith\" Passwordsecret");
    EXPECT_FALSE(AppContext_IsFullscreen());
    EXPECT_TRUE(AppContext_IsWinInput());
    EXPECT_EQ(AppContext_GetTrack(), 5);
    EXPECT_TRUE(AppContext_IsEditor());
    EXPECT_STREQ(AppContext_GetPlayerName(), "John Smith");
    EXPECT_STREQ(AppContext_GetPassword(), "secret");

    ReadCommandLine("port26001 ip127.0.0.2");
    EXPECT_EQ(AppContext_GetPort(), 26001);
    EXPECT_STREQ(AppContext_GetIP(), "127.0.0.2");
    EXPECT_TRUE(AppContext_IsClient());

    ReadCommandLine("ip1234567890123456789");
    EXPECT_STREQ(AppContext_GetIP(), "123456789012345");
    EXPECT_FALSE(AppContext_IsClient());

    const struct {
        const char* zCmdLine;
        int32 nZbias;
    } atZbias[] = {{"Zbias2", 2}, {"Zbias1", 1}, {"Zbias7", 1}, {"Zbias", 1}};
    for (const auto& t : atZbias) {
        ReadCommandLine(t.zCmdLine);
        EXPECT_EQ(AppContext_GetZbias(), t.nZbias) << t.zCmdLine;
    }
}

TEST(AppOptions, VersionBlockGivesMajorDotMinor) {
    char zVersion[32] = "0.0";
    EXPECT_TRUE(App_FormatVersion("1, 0, 0, 0", zVersion, sizeof(zVersion)));
    EXPECT_STREQ(zVersion, "1.0");
    EXPECT_TRUE(App_FormatVersion("12, 34", zVersion, sizeof(zVersion)));
    EXPECT_STREQ(zVersion, "12.34");
    EXPECT_FALSE(App_FormatVersion("", zVersion, sizeof(zVersion)));
    EXPECT_FALSE(App_FormatVersion("1.0", zVersion, sizeof(zVersion)));
}

TEST(AppOptions, WindowStyles) {
    EXPECT_EQ(App_GetWindowStyle(1), WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_SYSMENU);
    EXPECT_EQ(App_GetWindowStyle(0), WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX);
}

// The engine base's default handlers reach the window layer's message box through the box
// handler that WinMain installs: the error icon, the application name as caption, and the cursor
// shown while the box is up.
struct WindowBox {
    std::string zText, zCaption;
    unsigned int nType;
    int nCursor;  // the cursor's display count while the box was up
};
static std::vector<WindowBox> g_tWindowBoxes;
static int RecordWindowBox(HWND, const char* zText, const char* zCaption, unsigned int nType) {
    int nCursor = ShowCursor(1) - 1;
    ShowCursor(0);
    g_tWindowBoxes.push_back({zText, zCaption, nType, nCursor});
    return IDOK;
}

TEST(AppErrorBox, DefaultHandlersShowWindowBoxesWithTheCursorShown) {
    g_tWindowBoxes.clear();
    Win32_SetMessageBoxHook(RecordWindowBox);
    Error_SetMessageBoxHandler(App_ErrorBox);
    AppContext_SetAppName("Tervolm");
    AppContext_SetCmdLine("zul2.exe");
    Error_ClearHandlers();
    Error_InstallHandlers();
    int nCursor = ShowCursor(1) - 1;
    ShowCursor(0);
    Error_Warning("careful");
    Error_Message("hello");
    EXPECT_EQ(ShowCursor(1) - 1, nCursor);  // hidden again after each box
    ShowCursor(0);
    ASSERT_EQ(g_tWindowBoxes.size(), 2u);
    EXPECT_EQ(g_tWindowBoxes[0].zText, "Warning:\n\ncareful");
    EXPECT_EQ(g_tWindowBoxes[1].zText, "Message:\n\nhello");
    for (const WindowBox& tBox : g_tWindowBoxes) {
        EXPECT_EQ(tBox.zCaption, "Tervolm");
        EXPECT_EQ(tBox.nType, MB_OK | MB_ICONERROR);
        EXPECT_EQ(tBox.nCursor, nCursor + 1);
    }
    Error_ClearHandlers();
    Error_SetMessageBoxHandler(nullptr);
    Win32_SetMessageBoxHook(nullptr);
}

// A port that is no number from 1 to 65535 is refused with a message naming the word, never
// turned into another port.
TEST(AppOptions, PortOutOfRangeOrNotANumberIsRefusedByItsWord) {
    const struct {
        const char* zCmdLine;
        int32 nPort;  // -1: refused
    } atCase[] = {{"Port1", 1},  {"Port65535", 65535},      {"Port026001", 26001}, {"Port65536", -1},
                  {"Port0", -1}, {"Port99999999999", -1}, {"PortABC", -1},       {"Port12x", -1},
                  {"Port", -1},  {"Port-5", -1}};
    Win32_SetMessageBoxHook(RecordWindowBox);
    for (const auto& t : atCase) {
        SCOPED_TRACE(t.zCmdLine);
        g_tWindowBoxes.clear();
        AppContext_SetCmdLine(t.zCmdLine);
        EXPECT_EQ(App_ReadOptions(), t.nPort > 0 ? 1 : 0);
        EXPECT_EQ(AppContext_GetPort(), t.nPort);
        if (t.nPort > 0) {
            EXPECT_TRUE(g_tWindowBoxes.empty());
            continue;
        }
        ASSERT_EQ(g_tWindowBoxes.size(), 1u);
        EXPECT_EQ(g_tWindowBoxes[0].zText,
                  std::string("Option \"") + t.zCmdLine + "\" refused: a port is a number from 1 to 65535.");
        EXPECT_EQ(g_tWindowBoxes[0].zCaption, "Error");
    }
    Win32_SetMessageBoxHook(nullptr);
}

class SaveGameCommandLine : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(getcwd(zCwd, sizeof(zCwd))); }
    void TearDown() override { EXPECT_EQ(chdir(zCwd), 0); }
    char zCwd[PATH_MAX];
};

TEST_F(SaveGameCommandLine, SaveFileStartsItsMissionFromTheProgramFolder) {
    struct Case {
        const char* zCmdLine;
        const char* zExpected;  // the command line afterwards
        int32 nProfile, nSlot;
    } atCases[] = {
        {"\"/home/a b/saves/0-0-3-1.zuv2avuv\"", "level3", 0, 1},
        {"C:\\saves\\2-9-7-4.zuv2avuv other words", "level7", 2, 4},
        {"/saves/notasave.zuv2avuv", nullptr, -1, -1},
        {"/saves/1-2-3.zuv2avuv", nullptr, -1, -1},
        {"Level5", nullptr, -1, -1},
    };
    for (const Case& t : atCases) {
        AppContext_SetCmdLine(t.zCmdLine);
        App_LoadSaveGameFromCommandLine();
        EXPECT_STREQ(AppContext_GetCmdLine(), t.zExpected ? t.zExpected : t.zCmdLine) << t.zCmdLine;
        if (!t.zExpected) continue;
        EXPECT_EQ(App_GetPendingProfile(), t.nProfile);
        EXPECT_EQ(App_GetPendingSaveSlot(), t.nSlot);
        char zProgram[PATH_MAX], zNow[PATH_MAX];
        ssize_t n = readlink("/proc/self/exe", zProgram, sizeof(zProgram) - 1);
        ASSERT_GT(n, 0);
        zProgram[n] = 0;
        *strrchr(zProgram, '/') = 0;
        ASSERT_TRUE(getcwd(zNow, sizeof(zNow)));
        EXPECT_STREQ(zNow, zProgram);
    }
    // The game takes the slot once.
    EXPECT_EQ(App_TakePendingSaveSlot(), 4);
    EXPECT_EQ(App_TakePendingSaveSlot(), -1);
}

/*
 * The window procedure, on a headless window of the program's class.
 */
static std::string g_zCalls;
static int FirstCallback(HWND, UINT nMessage, WPARAM, LPARAM) {
    g_zCalls += "1";
    return nMessage != 0x7777;  // consumes this one message
}
static int SecondCallback(HWND, UINT, WPARAM, LPARAM) {
    g_zCalls += "2";
    return 1;
}
static int SpareCallback(HWND, UINT, WPARAM, LPARAM) { return 1; }

class WindowProcTest : public ::testing::Test {
protected:
    void SetUp() override {
        ReadCommandLine("");
        Win32_SetHeadless(1);
        WNDCLASSA tClass{};
        tClass.lpfnWndProc = App_WindowProc;
        tClass.lpszClassName = "Tervolm";
        RegisterClassA(&tClass);
        hWnd = CreateWindowExA(0, "Tervolm", "Tervolm", 0, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(hWnd, nullptr);
        AppContext_SetWindow(hWnd);
        App_SetRunning(1);
        g_zCalls.clear();
    }
    void TearDown() override {
        App_SetRunning(0);
        DestroyWindow(hWnd);
        AppContext_SetWindow(nullptr);
        UnregisterClassA("Tervolm", nullptr);
        Win32_SetHeadless(0);
    }
    void DispatchAll() {
        MSG tMsg;
        while (PeekMessageA(&tMsg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&tMsg);
    }
    HWND hWnd = nullptr;
};

TEST_F(WindowProcTest, AltF4EndsTheProgramThroughDestroy) {
    EXPECT_EQ(App_WindowProc(hWnd, WM_SYSKEYDOWN, VK_F4, 0), 0);  // F4 alone does nothing
    DispatchAll();
    EXPECT_TRUE(App_IsRunning());
    App_WindowProc(hWnd, WM_SYSKEYDOWN, VK_MENU, 0);
    App_WindowProc(hWnd, WM_SYSKEYDOWN, VK_F4, 0);
    EXPECT_TRUE(App_IsRunning());  // posted, not sent
    DispatchAll();
    EXPECT_FALSE(App_IsRunning());
}

TEST_F(WindowProcTest, AltReleasedBeforeF4DoesNothing) {
    App_WindowProc(hWnd, WM_SYSKEYDOWN, VK_MENU, 0);
    App_WindowProc(hWnd, WM_SYSKEYUP, VK_MENU, 0);
    App_WindowProc(hWnd, WM_SYSKEYDOWN, VK_F4, 0);
    DispatchAll();
    EXPECT_TRUE(App_IsRunning());
}

TEST_F(WindowProcTest, ScreenSaverIsRefusedAndCloseStopsTheCycle) {
    EXPECT_EQ(App_WindowProc(hWnd, WM_SYSCOMMAND, SC_SCREENSAVE | 0x3, 0), 1);
    EXPECT_EQ(App_WindowProc(hWnd, WM_CREATE, 0, 0), 0);
    Win32_RequestClose();  // SIGTERM, or the window's close button
    DispatchAll();
    EXPECT_FALSE(App_IsRunning());
}

TEST_F(WindowProcTest, CallbacksRunInOrderAndMayConsume) {
    App_AddWinProcCallback(FirstCallback);
    App_AddWinProcCallback(SecondCallback);
    App_WindowProc(hWnd, 0x0400, 0, 0);
    EXPECT_EQ(g_zCalls, "12");
    g_zCalls.clear();
    EXPECT_EQ(App_WindowProc(hWnd, 0x7777, 0, 0), 0);
    EXPECT_EQ(g_zCalls, "1");
    App_RemoveWinProcCallback(FirstCallback);
    g_zCalls.clear();
    App_WindowProc(hWnd, 0x7777, 0, 0);
    EXPECT_EQ(g_zCalls, "2");
    App_SetRunning(0);  // no callbacks once the cycle stops
    g_zCalls.clear();
    App_WindowProc(hWnd, 0x0400, 0, 0);
    EXPECT_EQ(g_zCalls, "");
    App_RemoveWinProcCallback(SecondCallback);
}

TEST_F(WindowProcTest, SeventeenthCallbackIsFatal) {
    ErrorCapture tCapture;
    for (int i = 0; i < APP_WINPROC_CALLBACKS; i++) App_AddWinProcCallback(SpareCallback);
    EXPECT_THROW(App_AddWinProcCallback(SpareCallback), ErrorExit);
    EXPECT_NE(ErrorCapture::Fatal().at(0).find("Failed to register WinProc callback."), std::string::npos);
}

// Calls a native without arguments, as a script would.
static int32 CallNative(const char* zName) {
    ScriptSymbol* ptSymbol = nullptr;
    if (!Symbol_Find(zName, &ptSymbol) || !ptSymbol || !ptSymbol->pfFunction) return -1;
    ScriptValue tResult{};
    ScriptArgList tArgs{};
    ptSymbol->pfFunction(&tResult, ptSymbol->pxData, &tArgs);
    return tResult.nValue;
}

/*
 * The whole start-up and shutdown, driven frame by frame in virtual time.
 */
static int64 g_nNow;
static int64 VirtualClock() { return g_nNow; }
static std::vector<std::string> g_tTrace;
static void Trace(const char* zEvent) { g_tTrace.push_back(zEvent); }

class AppLifecycle : public ::testing::Test {
protected:
    void SetUp() override {
        g_nNow = 1000;
        App_SetSleepFunction([](uint32 nMilliseconds) { g_nNow += nMilliseconds; });
        Timer_SetClock(VirtualClock);
        g_tTrace.clear();
    }
    void TearDown() override {
        Timer_SetClock(nullptr);
        App_SetSleepFunction(nullptr);
        EngineHub_SetTrace(nullptr);
        Error_ClearHandlers();
    }
    void Start(const char* zCmdLine) { StartProgram(zCmdLine); }
    // Frame passes, one virtual millisecond apart (and a sleep's time more), for nMs virtual
    // milliseconds.
    void Frames(int nMs) {
        for (const int64 nEnd = g_nNow + nMs; g_nNow < nEnd && App_IsRunning();) {
            App_Frame();
            g_nNow++;
        }
    }
    ScopedWorkFolder tFolder;
};

TEST_F(AppLifecycle, StartTicksAndStopsInOrder) {
    EngineHub_SetTrace(Trace);
    Start("");
    ASSERT_TRUE(Flow_Exists());
    EXPECT_STREQ(AppContext_GetAppName(), "ZUL2 - Tarnwake");
    EXPECT_EQ(Flow_GetRequest(), FLOW_EVENT_INTRO);  // no options: the intro first
    EXPECT_EQ(QTaskType_Find("QTask"), 0);         // the first type of the whole registration
    Resource* ptVersion = nullptr;
    ASSERT_TRUE(Resource_Find("GLOBAL:version", &ptVersion));
    EXPECT_STREQ((const char*)ptVersion->pxData, App_GetVersionString());
    EXPECT_EQ(ptVersion->nSize, (int32)strlen(App_GetVersionString()) + 1);
    // The console's font is carried by the program: no file needed.
    Resource* ptDebugFont = nullptr;
    ASSERT_TRUE(Resource_Find("LOCAL:debug.fnt", &ptDebugFont));
    EXPECT_EQ(memcmp(ptDebugFont->pxData, "RGXF", 4), 0);
    Frames(1000);
    EXPECT_EQ(Flow_GetState(), FLOW_EVENT_INTRO);
    EXPECT_GE(Flow_GetTicks(), 29);
    EXPECT_LE(Flow_GetTicks(), 31);
    App_Shutdown();
    EXPECT_EQ(QTask_GetNumberOfQTasks(), 0);

    // The very first work is the engine start, the error handlers first of all.
    auto Find = [&](const char* z) {
        for (size_t i = 0; i < g_tTrace.size(); i++)
            if (g_tTrace[i] == z) return (int)i;
        return -1;
    };
    // The game's registration hub runs first; its first row is the engine's own hub.
    EXPECT_EQ(g_tTrace.at(0), "+Engine_RegisterAllTaskTypes");
    EXPECT_EQ(g_tTrace.at(1), "+Engine_RegisterCoreTypes");
    EXPECT_EQ(g_tTrace.at(2), "+Engine_RegisterSystemTaskTypes");
    EXPECT_EQ(g_tTrace.at(3), "+Engine_Startup");
    EXPECT_EQ(g_tTrace.at(4), "+Engine_InitSystems");
    EXPECT_EQ(g_tTrace.at(5), "+Error_InstallHandlers");
    EXPECT_LT(Find("+Mem_Init"), Find("+WarningLog_Open"));
    EXPECT_LT(Find("+Engine_InitSystems"), Find("+Script_Init"));
    EXPECT_LT(Find("+Script_Init"), Find("+QTask_Init"));
    EXPECT_LT(Find("+QTask_Init"), Find("+RenderTypes_RegisterTaskTypes"));
    EXPECT_LT(Find("+HandleTable_Init"), Find("+LevelInfo_RegisterTaskType"));
    // The engine's registration hubs stop in the mirror order of their start (the game's hub has
    // an order of its own around them, tested with the game).
    std::vector<std::string> tGameRows;
    for (int32 i = 0; i < STARTUP_HUBS; i++)
        if (strcmp(Startup_apHubs[i]->zName, "Game_RegisterAllTaskTypes") == 0)
            for (int32 j = 0; j < Startup_apHubs[i]->nRows; j++) tGameRows.push_back(Startup_apHubs[i]->ptRows[j].zName);
    auto IsGameRow = [&](const std::string& z) {
        return std::find(tGameRows.begin(), tGameRows.end(), z) != tGameRows.end();
    };
    std::vector<std::string> tStarted, tStopped;
    for (const std::string& z : g_tTrace) {
        if (z == "+Engine_ShutdownSystems" || z == "+QTask_Exit" || z == "+Script_Exit") break;
        if (IsGameRow(z.substr(1))) continue;
        if (z[0] == '+') tStarted.push_back(z.substr(1));
        if (z[0] == '-') tStopped.insert(tStopped.begin(), z.substr(1));
    }
    tStarted.erase(std::remove_if(tStarted.begin(), tStarted.end(),
                                  [&](const std::string& z) {
                                      return std::find(tStopped.begin(), tStopped.end(), z) == tStopped.end();
                                  }),
                   tStarted.end());
    EXPECT_EQ(tStarted, tStopped);
    // The warning log is written while the file layer exists, before the memory report.
    EXPECT_LT(Find("+WarningLog_Write"), Find("+File_Exit"));
    EXPECT_LT(Find("+File_Exit"), Find("+Mem_Exit"));
    EXPECT_EQ(access("warninglog.txt", F_OK), 0);
}

static void CollectRow(const char* zHub, const char* zRow, void* pxUser) {
    static_cast<std::vector<std::string>*>(pxUser)->push_back(std::string(zHub) + "/" + zRow);
}

TEST_F(AppLifecycle, NotBuiltRowsOfTheProgramAreListed) {
    std::vector<std::string> tRows;
    int32 nNotBuilt = EngineHub_EnumerateNotBuilt(Startup_apHubs, STARTUP_HUBS, CollectRow, &tRows);
    EXPECT_EQ(nNotBuilt, (int32)tRows.size());
    EXPECT_NE(std::find(tRows.begin(), tRows.end(), "Engine_InitSystems/KeyQueue_Init"),
              tRows.end());
    EXPECT_EQ(std::find(tRows.begin(), tRows.end(), "Engine_RegisterAllTaskTypes/HandleTable_Init"), tRows.end());
    EXPECT_EQ(std::find(tRows.begin(), tRows.end(), "Engine_RegisterAllTaskTypes/DebugConsoleWindow_RegisterTaskType"),
              tRows.end());
    EXPECT_EQ(std::find(tRows.begin(), tRows.end(), "Engine_RegisterAllTaskTypes/TelnetDaemon_RegisterTaskType"),
              tRows.end());
}

// The hub's own bone type: a bone model object of the size its base has, made after the base and
// gone again with the hub.
TEST_F(AppLifecycle, HubMakesTheSimulatedBoneTypeOnItsBase) {
    ASSERT_TRUE(StartupPrefix::Start("SimBoneDynCubeObj", "quiet"));
    uint16 eSim = QTaskType_Find("SimBoneDynCubeObj"), eBone = QTaskType_Find("BoneDynCubeObj");
    ASSERT_NE(eSim, QTASK_TYPE_UNDEFINED);
    ASSERT_NE(eBone, QTASK_TYPE_UNDEFINED);
    EXPECT_TRUE(QTask_IsQTaskTypeDerived(eSim, eBone));
    EXPECT_EQ(QTaskType_GetSize(eSim), QTaskType_GetSize(eBone));
    StartupPrefix::Stop();
    EXPECT_EQ(QTaskType_Find("SimBoneDynCubeObj"), QTASK_TYPE_UNDEFINED);
}

// A hub of the test's own: a built row between stubs starts once and stops once; the stubs are
// listed, skipped, and never stopped.
static int g_nRowStarts, g_nRowStops;
static void FakeRowStart() { g_nRowStarts++; }
static void FakeRowStop() { g_nRowStops++; }

TEST_F(AppLifecycle, BuiltRowsStartAndStopAndStubsAreSkipped) {
    static const EngineHubRow atRows[] = {
        ENGINEHUB_NOT_BUILT("Particle2D_RegisterTaskType"),
        ENGINEHUB_ROW(FakeRowStart, FakeRowStop),
        ENGINEHUB_NOT_BUILT("Sync_RegisterTaskType"),
    };
    static const EngineHub tHub = ENGINEHUB("TestHub", atRows);
    const EngineHub* const apHubs[] = {&tHub};
    std::vector<std::string> tRows;
    EXPECT_EQ(EngineHub_EnumerateNotBuilt(apHubs, 1, CollectRow, &tRows), 2);
    EXPECT_EQ(tRows,
              (std::vector<std::string>{"TestHub/Particle2D_RegisterTaskType", "TestHub/Sync_RegisterTaskType"}));
    g_nRowStarts = g_nRowStops = 0;
    EngineHub_SetTrace(Trace);
    EngineHub_Start(&tHub);
    EXPECT_EQ(g_nRowStarts, 1);
    EXPECT_EQ(g_nRowStops, 0);
    EngineHub_Stop(&tHub);
    EXPECT_EQ(g_nRowStarts, 1);
    EXPECT_EQ(g_nRowStops, 1);
    EXPECT_EQ(g_tTrace, (std::vector<std::string>{"+FakeRowStart", "-FakeRowStart"}));
}

// A prefix of nested hubs (a test's partial start-up) starts every row up to the named one, nested
// or not, and its stop undoes exactly those rows in reverse; a full start afterwards is whole.
static void NoRow() {}
static const EngineHubRow g_atInnerRows[] = {
    {"A", NoRow, NoRow}, ENGINEHUB_NOT_BUILT("B"), {"C", NoRow, NoRow}, {"D", NoRow, NoRow}};
static const EngineHub g_tInnerHub = ENGINEHUB("Inner", g_atInnerRows);
static void StartInner() { EngineHub_Start(&g_tInnerHub); }
static void StopInner() { EngineHub_Stop(&g_tInnerHub); }

TEST_F(AppLifecycle, PrefixStartsUpToARowAndStopsWhatStarted) {
    static const EngineHubRow atOuterRows[] = {{"X", NoRow, NoRow}, {"Inner", StartInner, StopInner}, {"Y", NoRow, NoRow}};
    static const EngineHub tOuter = ENGINEHUB("Outer", atOuterRows);
    EngineHub_SetTrace(Trace);
    EXPECT_EQ(EngineHub_StartPrefix(&tOuter, "C"), 1);
    EngineHub_StopPrefix(&tOuter);
    EXPECT_EQ(g_tTrace, (std::vector<std::string>{"+X", "+Inner", "+A", "+C", "-C", "-A", "-Inner", "-X"}));
    g_tTrace.clear();
    EngineHub_Start(&tOuter);
    EngineHub_Stop(&tOuter);
    EXPECT_EQ(g_tTrace, (std::vector<std::string>{"+X", "+Inner", "+A", "+C", "+D", "+Y", "-Y", "-D", "-C", "-A",
                                                  "-Inner", "-X"}));
    // A row that is not there: everything started, and the prefix's stop undoes it all.
    g_tTrace.clear();
    EXPECT_EQ(EngineHub_StartPrefix(&tOuter, "B"), 0);
    EngineHub_StopPrefix(&tOuter);
    EXPECT_EQ(g_tTrace.size(), 12u);
    EXPECT_EQ(g_tTrace.back(), "-X");
}

TEST_F(AppLifecycle, FirstRequestFollowsTheCommandLine) {
    const struct {
        const char* zCmdLine;
        int32 eFirst;
        int32 nNetworkMode;
    } atCases[] = {
        {"", FLOW_EVENT_INTRO, 0},
        {"Level5", FLOW_EVENT_GAME, 0},
        {"port26001 IP127.0.0.2", FLOW_EVENT_JOIN, 1},
        {"Server", FLOW_EVENT_GAME, 1},
        {"ServerDedicated", FLOW_EVENT_GAME, 1},
        {"Editor", FLOW_EVENT_INTRO, 0},
    };
    for (const auto& t : atCases) {
        Start(t.zCmdLine);
        EXPECT_EQ(Flow_GetRequest(), t.eFirst) << t.zCmdLine;
        EXPECT_EQ(App_GetNetworkMode(), t.nNetworkMode) << t.zCmdLine;
        EXPECT_EQ(CallNative("App_IsClient"), t.eFirst == FLOW_EVENT_JOIN) << t.zCmdLine;
        App_Shutdown();
    }
    Start("Level5");
    EXPECT_EQ(App_GetMissionId(), 5);
    App_Shutdown();
}

TEST_F(AppLifecycle, RequestsSwitchTheStateAtTheEndOfAPass) {
    CompileMissions(MissionFolder_Write({{1, ""}}));
    Start("Level1");
    Frames(2);
    EXPECT_EQ(Flow_GetState(), FLOW_EVENT_GAME);
    Flow_SetRequest(12);  // an unknown code only changes the state
    Frames(1);
    EXPECT_EQ(Flow_GetState(), 12);
    EXPECT_EQ(Flow_GetRequest(), 0);
    EXPECT_EQ(CallNative("Flow_IsPlayCredits"), 0);
    Flow_SetRequest(FLOW_EVENT_CREDITS);
    Frames(1);
    EXPECT_EQ(Flow_IsPlayCredits(), 1);  // once
    EXPECT_EQ(Flow_IsPlayCredits(), 0);
    ScriptSymbol* ptQuit = nullptr;
    EXPECT_TRUE(Symbol_Find("FLOW_EVENT_QUIT", &ptQuit));
    EXPECT_TRUE(Symbol_Find("Flow_RequestEvent", nullptr));
    Flow_SetRequest(FLOW_EVENT_QUIT);
    EXPECT_TRUE(App_IsRunning());
    Frames(1);
    EXPECT_FALSE(App_IsRunning());  // the frame ended, the cycle stops
    App_Shutdown();
}

TEST_F(AppLifecycle, MenuOfAGameStartedFromTheCommandLineEndsTheProgram) {
    Start("port26001 ip127.0.0.1");
    Frames(1);
    EXPECT_EQ(Flow_GetState(), FLOW_EVENT_JOIN);
    Flow_SetRequest(FLOW_EVENT_MAINMENU);
    Frames(1);
    EXPECT_EQ(Flow_GetRequest(), FLOW_EVENT_QUIT);
    Frames(1);
    EXPECT_FALSE(App_IsRunning());
    App_Shutdown();
}

TEST_F(AppLifecycle, ExitRequestEndsAtOnce) {
    Start("");
    Flow_SetRequest(FLOW_EVENT_EXIT);
    Frames(1);
    EXPECT_FALSE(App_IsRunning());
    App_Shutdown();
}

// A task whose Run handler ends the program from inside the tick walk, holding a resource.
static int g_nReleased;
struct HeldResource {
    ~HeldResource() { g_nReleased++; }
};
static void AbortingRun(QTask*) {
    HeldResource tHeld;
    App_AbortFrame();
}

TEST_F(AppLifecycle, AbortFromInsideATickUnwindsToTheFrame) {
    Start("");
    uint16 eType = QTaskType_New("AbortingTask", (int32)sizeof(QTask), QTask_GetBaseType(), 0, 0);
    QTask_LinkQTaskEventHandlerNoContext(eType, QTASK_EVENT_RUN, AbortingRun, __FILE__, __LINE__);
    QTask* ptTask = QTask_New(Flow_GetFlow(), eType, nullptr, __FILE__, __LINE__);
    g_nReleased = 0;
    g_nNow += 40;  // a tick is due
    App_Frame();
    EXPECT_FALSE(App_IsRunning());
    EXPECT_EQ(g_nReleased, 1);  // the destructor on the way ran
    EXPECT_TRUE(QTask_IsProtectedStackEmpty());
    QTask_Delete(ptTask);
    QTaskType_Delete(eType);
    App_Shutdown();
}

// The program with a module of the test linked in: its registration runs after the game's
// registration, before the Flow exists, and its unregistration before the game's.
static EngineHubFunction g_pfModuleRegister, g_pfModuleUnregister;
static AppSlots g_tProgram;
struct ProgramWithModule {
    ProgramWithModule(EngineHubFunction pfRegister, EngineHubFunction pfUnregister) {
        g_tProgram = ProgramAppSlots();
        g_pfModuleRegister = pfRegister;
        g_pfModuleUnregister = pfUnregister;
        tSlots.pfRegisterAllTaskTypes = [] {
            g_tProgram.pfRegisterAllTaskTypes();
            g_pfModuleRegister();
        };
        tSlots.pfUnregisterAllTaskTypes = [] {
            g_pfModuleUnregister();
            g_tProgram.pfUnregisterAllTaskTypes();
        };
        tSlots.Install();
    }
    AppSlotsFake tSlots;
};

// A module drawing under the program's screen: the Flow creates the Screen task and sends it Run
// and Draw, which the screen passes on to its children, this probe among them.
static uint16 g_eScreenType, g_eDrawEvent;
static int g_nScreenRuns, g_nScreenDraws;
static void ScreenRegister() {
    g_eDrawEvent = Screen_GetDrawEvent();
    g_eScreenType = QTaskType_New("ScreenProbe", (int32)sizeof(QTask), QTask_GetBaseType(), 0, 0);
    QTask_LinkQTaskEventHandlerNoContext(g_eScreenType, QTASK_EVENT_RUN, [](QTask*) { g_nScreenRuns++; }, __FILE__,
                                         __LINE__);
    QTask_LinkQTaskEventHandler(g_eScreenType, g_eDrawEvent, [](QTask*, void*) { g_nScreenDraws++; }, __FILE__,
                                __LINE__);
}
static void ScreenUnregister() { QTaskType_Delete(g_eScreenType); }

TEST_F(AppLifecycle, LinkedScreenTicksAndDrawsThirtyTimesASecond) {
    ProgramWithModule tLinked(ScreenRegister, ScreenUnregister);
    g_nScreenRuns = g_nScreenDraws = 0;
    CompileMissions(MissionFolder_Write({{1, ""}}));
    Start("Level1");
    ASSERT_NE(Flow_GetScreen(), nullptr);
    QTask_New(Flow_GetScreen(), g_eScreenType, nullptr, __FILE__, __LINE__);
    Frames(1000);
    EXPECT_GE(g_nScreenRuns, 29);
    EXPECT_LE(g_nScreenRuns, 31);
    EXPECT_EQ(g_nScreenDraws, g_nScreenRuns);  // one frame after every tick
    AppContext_SetDedicatedServer(1);              // a dedicated server never draws
    int nDraws = g_nScreenDraws;
    Frames(200);
    EXPECT_EQ(g_nScreenDraws, nDraws);
    App_Shutdown();
}

// A probe under the program's Screen, and the program's NetManager with its Run handler replaced,
// whose handlers delete the whole tree, the Flow included, at one chosen point of a pass: the pass
// must end without touching the freed Flow.
enum FlowKillPoint { KILL_NONE, KILL_NETMANAGER_RUN, KILL_TICK_WALK, KILL_DRAW_WALK, KILL_INTERPOLATION };
static FlowKillPoint g_eKillPoint;
static uint16 g_eKillerScreen, g_eKillerNet;
static void KillFlowAt(FlowKillPoint ePoint) {
    if (g_eKillPoint == ePoint) QTask_Delete(Flow_GetFlow());
}
static void KillerRegister() {
    g_eKillerScreen = QTaskType_New("ScreenKiller", (int32)sizeof(QTask), QTask_GetBaseType(), 0, 0);
    g_eKillerNet = QTaskType_FindOrFail("NetManager");
    QTask_LinkQTaskEventHandlerNoContext(g_eKillerNet, QTASK_EVENT_RUN, [](QTask*) { KillFlowAt(KILL_NETMANAGER_RUN); },
                                         __FILE__, __LINE__);
    QTask_LinkQTaskEventHandlerNoContext(g_eKillerScreen, QTASK_EVENT_RUN, [](QTask*) { KillFlowAt(KILL_TICK_WALK); },
                                         __FILE__, __LINE__);
    QTask_LinkQTaskEventHandler(g_eKillerScreen, Screen_GetDrawEvent(),
                                [](QTask*, void*) {
                                    Flow_SetExtraFrames(1);  // the next frame pass interpolates
                                    KillFlowAt(KILL_DRAW_WALK);
                                },
                                __FILE__, __LINE__);
}
static void KillerUnregister() { QTaskType_Delete(g_eKillerScreen); }

static int UntimedAlways(int* pisVideoPlaying) {
    *pisVideoPlaying = 0;
    return 1;
}

TEST_F(AppLifecycle, AHandlerThatDeletesTheFlowEndsThePassWithoutTouchingIt) {
    ProgramWithModule tLinked(KillerRegister, KillerUnregister);
    const struct {
        FlowKillPoint ePoint;
        bool isUntimed;
    } atCases[] = {
        {KILL_NETMANAGER_RUN, false}, {KILL_TICK_WALK, false}, {KILL_DRAW_WALK, false},
        {KILL_INTERPOLATION, false},  {KILL_TICK_WALK, true},
    };
    CompileMissions(MissionFolder_Write({{1, ""}}));
    for (const auto& t : atCases) {
        g_eKillPoint = KILL_NONE;
        if (t.isUntimed)
            tLinked.tSlots.pfIsUntimed = UntimedAlways;
        else
            tLinked.tSlots.pfIsUntimed.Unbind();
        tLinked.tSlots.Install();
        Start("Level1");
        ASSERT_NE(Flow_GetScreen(), nullptr);
        QTask* ptScreen = QTask_New(Flow_GetScreen(), g_eKillerScreen, nullptr, __FILE__, __LINE__);
        QTask_LinkQTaskEventHandlerNoContext(g_eKillerScreen, Flow_GetDrawInterpolateEvent(),
                                             [](QTask*) { KillFlowAt(KILL_INTERPOLATION); }, __FILE__, __LINE__);
        Flow_AddDrawInterpolate(ptScreen);
        Frames(5);  // the first request is taken and a frame is drawn
        g_eKillPoint = t.ePoint;
        Frames(100);
        EXPECT_FALSE(Flow_Exists()) << t.ePoint << (t.isUntimed ? " untimed" : "");
        Flow_RemoveDrawInterpolate(ptScreen);
        EXPECT_EQ(QTask_GetNumberOfQTasks(), 0);
        App_Shutdown();
    }
}

// The Flow's creation runs the options script, then chooses the profile of a save file on the
// command line among the profiles it brought, then sets up the game's containers for it.
static std::string g_zCreation;
TEST_F(AppLifecycle, SaveFileProfileIsChosenAfterTheOptionsScriptAndBeforeTheContainers) {
    AppSlotsFake tSlots;
    g_zCreation.clear();
    tSlots.pfExecuteConfigScript = [](const char* zPath) { g_zCreation += std::string("config ") + zPath + ";"; };
    tSlots.pfSelectProfile = [](int32 nProfile) { g_zCreation += "profile " + std::to_string(nProfile) + ";"; };
    tSlots.pfFlowCreate = [](QTask*) { g_zCreation += "containers;"; };
    tSlots.Install();
    Flow_SetStartProfile(2);
    Start("Level3");
    EXPECT_EQ(g_zCreation, "config LOCAL:config.qsc;profile 2;containers;");
    App_Shutdown();
}
