// The game program's shell: WinMain runs the main cycle around the root Flow task; App_Init and
// App_Shutdown start and stop the system through the registration hubs. Window messages are only
// handled between frame passes, so window procedures and tasks never run at the same time.
#include "app/app.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/appslots.h"
#include "app/flow.h"
#include "app/sysprobe.h"
#include "base/appcontext.h"
#include "base/appmain.h"
#include "base/error.h"
#include "base/list.h"
#include "base/resource.h"
#include "base/warninglog.h"
#include "platform/win32/win32_system.h"
#include "script/script.h"
#include "task/qtask.h"

#define APP_CLASS_NAME "Tervolm"
#define APP_TITLE "ZUL2 - Tarnwake"
#define APP_MUTEX_NAME "TervolmGameMUTEX"
#define APP_WIDTH 640
#define APP_HEIGHT 480

// Thrown by App_AbortFrame and caught by App_Frame: an orderly end of the main cycle that runs
// the destructors of every frame in between.
struct AppAbortFrameSignal {};
// Thrown when the start-up ends the program with an exit code before the main cycle.
struct AppExitSignal {
    int nExitCode;
};

struct AppWinProcEntry {
    Node tNode;
    AppWinProcCallback pfCallback;
};

static struct {
    int isRunning;
    int isCloseRequested;  // the window was closed (or a close signal came) while the system started
    int isAltHeld;
    char zVersion[32] = "0.0";
    List tWinProcChain;
    AppWinProcEntry atWinProc[APP_WINPROC_CALLBACKS];
    char zSaveGameCmdLine[32];
    int32 nPendingSlot = -1;
    int32 nPendingProfile = -1;
    int isOptionRefused;  // a value on the command line was refused (App_ReadOptions)
    char zFailure[256];   // App_SetFailure
    int nFailureExitCode;  // 1 once App_EndWithFailure said a reason
} app;

int App_IsRunning(void) { return app.isRunning; }
void App_SetRunning(int isRunning) { app.isRunning = isRunning; }
const char* App_GetVersionString(void) { return app.zVersion; }
int32 App_GetPendingSaveSlot(void) { return app.nPendingSlot; }
int32 App_TakePendingSaveSlot(void) {
    int32 nSlot = app.nPendingSlot;
    app.nPendingSlot = -1;
    return nSlot;
}
int32 App_GetPendingProfile(void) { return app.nPendingProfile; }

int App_IsStopRequested(void) { return Win32_IsCloseRequested(); }

// The longest piece of a sleep: a stop request ends a long wait within it.
#define APP_SLEEP_SLICE_MS 50

static AppSleepFunction app_pfSleep;
void App_Sleep(uint32 nMilliseconds) {
    // Once the program is asked to stop, nothing waits: the main cycle takes the request next.
    if (App_IsStopRequested()) return;
    if (app_pfSleep) {
        app_pfSleep(nMilliseconds);
        return;
    }
    if (nMilliseconds == 0) Sleep(0);
    for (uint32 nLeft = nMilliseconds; nLeft > 0 && !App_IsStopRequested();) {
        uint32 nSlice = nLeft < APP_SLEEP_SLICE_MS ? nLeft : APP_SLEEP_SLICE_MS;
        Sleep(nSlice);
        nLeft -= nSlice;
    }
}
void App_SetSleepFunction(AppSleepFunction pfSleep) { app_pfSleep = pfSleep; }

void App_SetFailure(const char* zReason) { snprintf(app.zFailure, sizeof(app.zFailure), "%s", zReason ? zReason : ""); }

void App_EndWithFailure(void) {
    if (!app.zFailure[0]) return;
    // Scripts and service managers see the exit code; a person reads the line.
    fprintf(stderr, "zul2: %s\n", app.zFailure);
    fflush(stderr);
    app.zFailure[0] = 0;
    app.nFailureExitCode = 1;
}

DWORD App_GetWindowStyle(int isFullscreen) {
    if (isFullscreen) return WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_SYSMENU;
    return WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX;
}

/*
==============================================================================
COMMAND-LINE OPTIONS
==============================================================================
*/
void App_OptionServerDedicated(const char* zValue) {
    (void)zValue;
    AppContext_SetDedicatedServer(1);
    AppContext_SetEditor(0);
}
void App_OptionWindow(const char* zValue) {
    (void)zValue;
    AppContext_SetFullscreen(0);
}
void App_OptionWinInput(const char* zValue) {
    (void)zValue;
    AppContext_SetWinInput(1);
}
void App_OptionTrack(const char* zValue) { AppContext_SetTrack(atoi(zValue)); }
void App_OptionEditor(const char* zValue) {
    (void)zValue;
    AppContext_SetEditor(1);
}
void App_OptionServer(const char* zValue) {
    (void)zValue;
    AppContext_SetServer(1);
}
// A port is a number from 1 to 65535. Anything else is refused by its word: letters used to mean
// the default port silently, and a long number wrapped into some other port.
void App_OptionPort(const char* zValue) {
    int32 nPort = 0;
    int isValid = zValue[0] != 0;
    for (const char* pc = zValue; *pc && isValid; pc++) {
        isValid = *pc >= '0' && *pc <= '9';
        nPort = nPort * 10 + (*pc - '0');
        if (nPort > 65535) isValid = 0;
    }
    if (isValid && nPort >= 1) {
        AppContext_SetPort(nPort);
        return;
    }
    char zText[160];
    snprintf(zText, sizeof(zText), "Option \"Port%.64s\" refused: a port is a number from 1 to 65535.", zValue);
    MessageBoxA(nullptr, zText, "Error", MB_OK | MB_ICONERROR);
    app.isOptionRefused = 1;
}
void App_OptionIP(const char* zValue) { AppContext_SetIP(zValue); }
void App_OptionPlayer(const char* zValue) { AppContext_SetPlayerName(zValue); }
void App_OptionPassword(const char* zValue) { AppContext_SetPassword(zValue); }
void App_OptionZbias(const char* zValue) { AppContext_SetZbias(atoi(zValue) == 2 ? 2 : 1); }

static void App_OptionQuiet(const char* zValue) {
    (void)zValue;
    Win32_SetQuietMessageBoxes(1);
}

int App_ReadOptions(void) {
    app.isOptionRefused = 0;
    AppContext_SetConfigFile("filesys.cfg");
    AppContext_SetAppName(APP_CLASS_NAME);
    AppContext_SetActive(1);
    AppContext_SetFullscreen(1);
    AppContext_SetUseCompiledScripts(1);
    AppContext_SetLightmapCalcAllowed(1);
    AppContext_SetTerrainLightmapCalcAllowed(1);
    AppContext_SetIntro(1);
    AppContext_SetEditor(0);
    AppContext_SetServer(0);
    AppContext_SetWinInput(0);
    AppContext_SetDebugBreak(0);
    AppContext_SetZbias(0);
    AppContext_SetPort(-1);
    AppContext_SetIP("");
    AppContext_SetPlayerName("MR_NOT_NAMED");
    AppContext_SetPassword("");
    List_Init(&app.tWinProcChain);
    memset(app.atWinProc, 0, sizeof(app.atWinProc));

    static const struct {
        const char* zName;
        AppMainOptionHandler pfHandler;
    } atOptions[] = {
        {"Window", App_OptionWindow}, {"WinInput", App_OptionWinInput}, {"Track", App_OptionTrack},
        {"Editor", App_OptionEditor}, {"Server", App_OptionServer},     {"Port", App_OptionPort},
        {"IP", App_OptionIP},         {"Player", App_OptionPlayer},     {"Password", App_OptionPassword},
        {"Zbias", App_OptionZbias},
    };
    for (const auto& tOption : atOptions) AppMain_ParseOption(tOption.zName, tOption.pfHandler);
    return !app.isOptionRefused;
}

/*
==============================================================================
SAVE GAME ON THE COMMAND LINE
==============================================================================
*/
// The first word of the command line: a quoted first word loses its quotes, else the line is
// cut at its first blank.
static void App_StripQuotes(char* zLine) {
    if (zLine[0] == '"') {
        char* zEnd = strchr(zLine + 1, '"');
        size_t nLength = zEnd ? (size_t)(zEnd - zLine - 1) : strlen(zLine + 1);
        memmove(zLine, zLine + 1, nLength);
        zLine[nLength] = 0;
        return;
    }
    char* zBlank = strchr(zLine, ' ');
    if (zBlank) *zBlank = 0;
}

int App_ReadSaveGameName(const char* zCmdLine, int32* pnProfile, int32* pnMission, int32* pnSlot) {
    if (!zCmdLine || !strstr(zCmdLine, ".zuv2avuv")) return 0;
    char zLine[APPMAIN_CMDLINE_SIZE];
    snprintf(zLine, sizeof(zLine), "%s", zCmdLine);
    App_StripQuotes(zLine);
    const char* zName = zLine;
    for (const char* z = zLine; *z; z++)
        if (*z == '/' || *z == '\\' || *z == ':') zName = z + 1;
    int nProfile = 0, nUnused = 0, nMission = 0, nSlot = 0;
    if (sscanf(zName, "%d-%d-%d-%d", &nProfile, &nUnused, &nMission, &nSlot) < 4) return 0;
    *pnProfile = nProfile;
    *pnMission = nMission;
    *pnSlot = nSlot;
    return 1;
}

void App_LoadSaveGameFromCommandLine(void) {
    int32 nProfile = 0, nMission = 0, nSlot = 0;
    if (!App_ReadSaveGameName(AppContext_GetCmdLine(), &nProfile, &nMission, &nSlot)) return;
    // Save files live beside the program: a double-clicked save starts from there.
    char zDirectory[APPMAIN_CMDLINE_SIZE];
    DWORD nLength = GetModuleFileNameA(nullptr, zDirectory, sizeof(zDirectory));
    char* zSlash = nLength ? strrchr(zDirectory, '/') : nullptr;
    if (zSlash) zSlash[zSlash == zDirectory ? 1 : 0] = 0;
    if (!zSlash || !SetCurrentDirectoryA(zDirectory)) {
        MessageBoxA(AppContext_GetWindow(), zSlash ? zDirectory : "", "Failed to set directory.",
                    MB_OK | MB_ICONERROR);
        throw AppExitSignal{1};
    }
    app.nPendingProfile = nProfile;
    app.nPendingSlot = nSlot;
    Flow_SetStartProfile(nProfile);
    snprintf(app.zSaveGameCmdLine, sizeof(app.zSaveGameCmdLine), "level%d", nMission);
    AppContext_SetCmdLine(app.zSaveGameCmdLine);
}

/*
==============================================================================
WINDOW PROCEDURE
==============================================================================
*/
void App_AddWinProcCallback(AppWinProcCallback pfCallback) {
    for (AppWinProcEntry& tEntry : app.atWinProc) {
        if (tEntry.pfCallback) continue;
        tEntry.pfCallback = pfCallback;
        List_AddTail(&app.tWinProcChain, &tEntry.tNode);
        return;
    }
    Error_FatalExit("Failed to register WinProc callback.");
}

void App_RemoveWinProcCallback(AppWinProcCallback pfCallback) {
    for (AppWinProcEntry& tEntry : app.atWinProc) {
        if (tEntry.pfCallback != pfCallback) continue;
        List_Remove(&tEntry.tNode);
        tEntry.pfCallback = nullptr;
        return;
    }
}

LRESULT App_WindowProc(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam) {
    if (app.isRunning) {
        // The next entry is taken first: a callback may remove itself.
        for (Node* ptNode = List_First(&app.tWinProcChain); ptNode;) {
            Node* ptNext = List_Next(ptNode);
            if (!reinterpret_cast<AppWinProcEntry*>(ptNode)->pfCallback(hWnd, nMessage, wParam, lParam)) return 0;
            ptNode = ptNext;
        }
    }
    switch (nMessage) {
        case WM_CREATE: return 0;
        case WM_DESTROY:
            app.isRunning = 0;
            app.isCloseRequested = 1;
            return 0;
        case WM_ACTIVATEAPP: FPU_SetTruncate(); return 0;
        case WM_SYSKEYDOWN:
            if (wParam == VK_F4 && app.isAltHeld) PostMessageA(AppContext_GetWindow(), WM_DESTROY, 0, 0);
            if (wParam == VK_MENU) app.isAltHeld = 1;
            return 0;
        case WM_SYSKEYUP:
            if (wParam == VK_MENU) app.isAltHeld = 0;
            return 0;
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) == SC_SCREENSAVE) return 1;  // no screen saver while the game runs
            return DefWindowProcA(hWnd, nMessage, wParam, lParam);
        default: return DefWindowProcA(hWnd, nMessage, wParam, lParam);
    }
}

/*
==============================================================================
START-UP, FRAME AND SHUTDOWN
==============================================================================
*/
int App_FormatVersion(const char* zFileVersion, char* zOut, size_t nOutSize) {
    int nMajor = 0, nMinor = 0;
    if (!zFileVersion || sscanf(zFileVersion, "%d, %d", &nMajor, &nMinor) != 2) return 0;
    snprintf(zOut, nOutSize, "%d.%d", nMajor, nMinor);
    return 1;
}

static ScriptValue* App_NativeIsClient(ScriptValue* ptResult, void* pxData, ScriptArgList* ptArgs) {
    (void)pxData;
    (void)ptArgs;
    return ScriptValue_SetInt(ptResult, AppContext_IsClient() ? 1 : 0);
}

int32 App_GetFirstRequest(void) {
    if (AppContext_IsIntro()) return FLOW_EVENT_INTRO;
    if (AppContext_IsClient()) return FLOW_EVENT_JOIN;
    return FLOW_EVENT_GAME;
}

int App_Init(void) {
    App_FormatVersion(Win32_GetFileVersion(), app.zVersion, sizeof(app.zVersion));
    App_LoadSaveGameFromCommandLine();
    AppContext_SetAppName(APP_TITLE);
    AppContext_SetQVMOnly(1);
    const AppSlots* ptGame = App_GetSlots();
    ptGame->pfRegisterAllTaskTypes();
    Script_RegisterIntFunction("App_IsClient", App_NativeIsClient, nullptr, 0);
    Resource_Add("GLOBAL:version", nullptr, app.zVersion, (int32)strlen(app.zVersion) + 1, RESOURCE_ROM, nullptr);
    QTask_New(nullptr, QTaskType_FindOrFail("Flow"), nullptr, __FILE__, __LINE__);
    if (ptGame->pfNetConfigLoad) ptGame->pfNetConfigLoad("networkconfig.cfg");
    Flow_SetRequest(App_GetFirstRequest());
    return 1;
}

void App_Frame(void) {
    try {
        QTask* ptFlow = Flow_GetFlow();
        if (ptFlow) Flow_RunHandler(ptFlow);
    } catch (const AppAbortFrameSignal&) {
        // Walks that the abort left half-way keep entries on the protected-iteration stack.
        while (!QTask_IsProtectedStackEmpty()) QTask_PopProtectedQTask();
        app.isRunning = 0;
    }
}

void App_AbortFrame(void) { throw AppAbortFrameSignal{}; }

void App_Shutdown(void) {
    const AppSlots* ptN = App_GetSlots();
    if (QTask_GetNumberOfQTasks() > 0) {
        if (App_GetNetworkMode() == 1) {
            if (ptN->pfNetConfigSave) ptN->pfNetConfigSave("networkconfig.cfg");
            if (App_GetNetworkMode() == 1 && ptN->pfLeaveGame) ptN->pfLeaveGame();
        }
        QTask_Delete(Flow_GetFlow());
    }
    if (ptN->pfDisplayUnsetMode) ptN->pfDisplayUnsetMode();
    ptN->pfUnregisterAllTaskTypes();
}

/*
==============================================================================
ENTRY AND MAIN CYCLE
==============================================================================
*/
static int App_Box(const char* zText, const char* zCaption) {
    return MessageBoxA(AppContext_GetWindow(), zText, zCaption, MB_OK | MB_ICONERROR);
}

int App_ErrorBox(const char* zText, const char* zCaption) {
    ShowCursor(1);
    int nResult = MessageBoxA(nullptr, zText, zCaption, MB_OK | MB_ICONERROR);
    ShowCursor(0);
    return nResult;
}

// Words of the command line that no option reads are ignored, as they always were, but not
// silently: a mistyped "Levl1" would otherwise start the menu without a word. Called once every
// module has registered its options.
static void App_ReportUnknownWords(void) {
    for (const std::string& zWord : AppMain_GetUnknownWords()) {
        fprintf(stderr, "zul2: \"%s\" on the command line is no option and is ignored (the options: %s).\n",
                zWord.c_str(), AppMain_GetOptionNames().c_str());
    }
}

// Takes the window messages that are waiting, without blocking. Returns false on WM_QUIT.
static bool App_PumpMessages(int* pnExitCode) {
    MSG tMsg;
    while (PeekMessageA(&tMsg, nullptr, 0, 0, PM_NOREMOVE)) {
        if (!GetMessageA(&tMsg, nullptr, 0, 0)) {
            *pnExitCode = (int)tMsg.wParam;
            app.isRunning = 0;
            return false;
        }
        TranslateMessage(&tMsg);
        DispatchMessageA(&tMsg);
    }
    return true;
}

int WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, const char* zCmdLine, int nShowCmd) {
    (void)hPrevInstance;
    (void)nShowCmd;
    // The engine base has no window layer: its error boxes and the window's title go through these.
    Error_SetMessageBoxHandler(App_ErrorBox);
    AppContext_SetTitleFunction(SetWindowTextA);
    AppContext_SetCmdLine(zCmdLine ? zCmdLine : "");
    AppContext_SetDedicatedServer(0);
    AppMain_ParseOption("ServerDedicated", App_OptionServerDedicated);
    AppMain_ParseOption("quiet", App_OptionQuiet);
    int isDedicated = AppContext_IsDedicatedServer();
    Win32_SetHeadless(isDedicated);

    HANDLE hMutex = nullptr;
    if (!isDedicated) {
        hMutex = CreateMutexA(nullptr, 1, APP_MUTEX_NAME);
        if (!hMutex || GetLastError() == ERROR_ALREADY_EXISTS || GetLastError() == ERROR_INVALID_HANDLE) {
            App_Box("TervolmGame is already running.", "Error");
            if (hMutex) CloseHandle(hMutex);
            // The copy did not start: a script or a desktop entry that started it must see that.
            return 1;
        }
    }
    HWND hForeground = GetForegroundWindow();

    WNDCLASSA tClass{};
    tClass.style = CS_HREDRAW | CS_VREDRAW;
    tClass.lpfnWndProc = App_WindowProc;
    tClass.hInstance = hInstance;
    tClass.hbrBackground = (void*)(uintptr_t)(COLOR_WINDOWFRAME + 1);
    tClass.lpszMenuName = APP_CLASS_NAME;
    tClass.lpszClassName = APP_CLASS_NAME;
    RegisterClassA(&tClass);

    AppContext_SetInstance(hInstance);
    int isOptionsValid = App_ReadOptions();

    int nExitCode = 0;
    auto Finish = [&](int nCode) {
        UnregisterClassA(APP_CLASS_NAME, hInstance);
        if (hMutex) {
            ReleaseMutex(hMutex);
            CloseHandle(hMutex);
        }
        return nCode;
    };
    // The refusal was shown: starting on a value the user did not give would hide it.
    if (!isOptionsValid) return Finish(1);
    if (!isDedicated && App_GetDirectXVersion() < 0x801) {
        char zText[128];
        snprintf(zText, sizeof(zText), "This application requires DirectX version %d.%d or greater to run.", 8, 1);
        App_Box(zText, "Error");
        return Finish(1);
    }

    int isFullscreen = AppContext_IsFullscreen();
    int nScreenWidth = GetSystemMetrics(SM_CXSCREEN);
    int nScreenHeight = GetSystemMetrics(SM_CYSCREEN);
    HWND hWnd = CreateWindowExA(0, APP_CLASS_NAME, APP_CLASS_NAME, App_GetWindowStyle(isFullscreen),
                                (nScreenWidth - APP_WIDTH) / 2, (nScreenHeight - APP_HEIGHT) / 2, APP_WIDTH,
                                APP_HEIGHT, nullptr, nullptr, hInstance, nullptr);
    if (!hWnd) {
        App_Box("Couldn't open window", APP_CLASS_NAME);
        return Finish(0);
    }
    ShowCursor(0);
    ShowWindow(hWnd, SW_SHOWDEFAULT);
    AppContext_SetWindow(hWnd);
    FPU_SetTruncate();

    try {
        app.isRunning = App_Init();
        App_ReportUnknownWords();
        // A close that came while the system started (its modules pump the messages) still ends it.
        if (app.isCloseRequested) app.isRunning = 0;
    } catch (const AppExitSignal& tExit) {
        DestroyWindow(hWnd);
        AppContext_SetWindow(nullptr);
        return Finish(tExit.nExitCode);
    }
    App_DetectCpuFeatures();

    bool isWindowAlive = true;
    while (app.isRunning) {
        FPU_SetTruncate();
        App_Frame();
        if (isDedicated)
            App_Sleep(0);
        else if (!AppContext_IsActive())
            App_Sleep(2);
        if (!app.isRunning && isWindowAlive) {
            DestroyWindow(hWnd);
            AppContext_SetWindow(nullptr);
            isWindowAlive = false;
        }
        if (!App_PumpMessages(&nExitCode)) break;
    }
    if (isWindowAlive) {
        DestroyWindow(hWnd);
        AppContext_SetWindow(nullptr);
    }

    ShowCursor(1);
    App_Shutdown();
    SetForegroundWindow(hForeground);
    return Finish(nExitCode != 0 ? nExitCode : app.nFailureExitCode);
}
