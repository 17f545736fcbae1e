// Test support for the menus: the game's start-up up to its last engine row on the null device
// (640 x 480), the Flow and the menu types registered as the game's hub registers them, a Flow
// task with its Screen, and a small menu set written into a scratch folder: a manager, two screens
// of selectable frames, the packs a menu set loads (plain files stand in for them) and a picture.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/appslots.h"
#include "app/flow.h"
#include "app/input.h"
#include "app/levelqtaskid.h"
#include "base/appcontext.h"
#include "game/data/aisettings.h"
#include "menus/menumanager.h"
#include "menus/menus.h"
#include "menus/menuscreen.h"
#include "menus/menuwindow.h"
#include "menus/screen.h"
#include "render/display.h"
#include "platform/d3d8/d3d8_null.h"
#include "support/mission_folder.h"
#include "support/error_capture.h"
#include "support/image_files.h"
#include "support/null_display.h"
#include "support/scratch_folder.h"
#include "support/startup_prefix.h"
#include "support/wave_capture.h"
#include "task/qtask.h"
#include "zul2/startup.h"
#include "zul2/standins.h"
#include "gameplay/objects/level/levelflow.h"

// One MenuFrame line of a menu script: id, name, rectangle, selectable.
inline std::string MenuFrameLine(int nId, const std::string& zName, int x, int y, int w, int h, int isSelectable,
                                 const std::string& zChildren = "") {
    return "Task_New(" + std::to_string(nId) + ", \"MenuFrame\", \"" + zName + "\", \"\", " + std::to_string(x) + ", " +
           std::to_string(y) + ", " + std::to_string(w) + ", " + std::to_string(h) + ", 0, 0, 4, 4, " +
           std::to_string(isSelectable) + zChildren + ")";
}

inline std::string MenuScreenLine(int nId, const std::string& zName, const std::string& zBackground,
                                  const std::string& zOnEscape, int nTimeoutTicks, int nTimeoutScreen,
                                  const std::string& zChildren) {
    return "Task_New(" + std::to_string(nId) + ", \"MenuScreen\", \"" + zName + "\", \"" + zBackground +
           "\", \"\", 0, 0, 1, 0, 0, 640, 480, \"" + zOnEscape + "\", \"\", \"\", " + std::to_string(nTimeoutTicks) +
           ", " + std::to_string(nTimeoutScreen) + ", 0" + zChildren + ")";
}

inline const char* MenuDeclarations() {
    return "Task_DeclareParameters(\"MenuManager\", \"Default menuscreen expression\", \"VarString\", "
           "\"Current menuscreen\", \"Int32\", \"Resource path\", \"String256\", \"isOwnDisplay\", \"bool8\", "
           "\"Enable demo expression\", \"VarString\");\n"
           "Task_DeclareParameters(\"MenuScreen\", \"Background\", \"String32\", \"Logo\", \"String32\", "
           "\"Center Logo X\", \"Int32\", \"Center Logo Y\", \"Int32\", \"Use Frame?\", \"bool8\", \"Frame x0\", "
           "\"Int32\", \"Frame y0\", \"Int32\", \"Frame x1\", \"Int32\", \"Frame y1\", \"Int32\", \"On Press Escape\", "
           "\"VarString\", \"On Init Data\", \"VarString\", \"On Change Data\", \"VarString\", \"Ticks to Timeout\", "
           "\"Int32\", \"Timeout Screen\", \"Int32\", \"Right Justify?\", \"bool8\");\n"
           "Task_DeclareParameters(\"MenuFrame\", \"Sprite Resource\", \"String32\", \"X-Pos\", \"Int32\", \"Y-Pos\", "
           "\"Int32\", \"Width\", \"Int32\", \"Height\", \"Int32\", \"LineUpMode\", \"Int32\", \"AlignmentMode\", "
           "\"Int32\", \"X-Spacing\", \"Int16\", \"Y-Spacing\", \"Int16\", \"Is Selectable\", \"bool8\");\n"
           "Task_DeclareParameters(\"DialogWindow\", \"X-Pos\", \"Int32\", \"Y-Pos\", \"Int32\", \"Width\", \"Int32\", "
           "\"Height\", \"Int32\", \"SwapKeys\", \"bool8\");\n";
}

class MenusTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { WaveCapture_Setup(); }
    static void TearDownTestSuite() { WaveCapture_Cleanup(); }

    void SetUp() override {
        StandIns_ProvideSlots();
        D3D8_SetBackend(zBackend);
        ASSERT_TRUE(StartupPrefix::Start("TelnetDaemon_RegisterTaskType", "quiet"));
        tCapture.Install();
        AppContext_SetUseCompiledScripts(0);
        AppContext_SetActive(1);
        AppContext_SetFullscreen(0);  // the cursor follows the window's mouse messages
        App_SetRunning(1);  // the window procedure's callbacks (key queue, cursor) take messages
        NullDisplay_SetMode(640, 480);
        Flow_RegisterTaskType();
        HumanAIConfig_RegisterTaskTypes();  // the Flow's creation loads the AI settings into one
        Menus_RegisterTaskTypes();
        WriteMenuPacks();
        MissionFolder_WriteGameData();  // what the Flow's creation loads (read as source here)
    }

    void TearDown() override {
        App_SetRunning(0);
        if (ptFlow) QTask_Delete(ptFlow);
        LevelQTaskID_Exit();  // the references go before the tasks
        for (QTask* ptRoot : aptRoots) QTask_Delete(ptRoot);
        if (isLevelFlow) LevelFlow_UnregisterTaskType();
        Menus_UnregisterTaskTypes();
        HumanAIConfig_UnregisterTaskTypes();
        Flow_UnregisterTaskType();
        StartupPrefix::Stop();
    }

    QTask* NewRoot() {
        aptRoots.push_back(QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__));
        return aptRoots.back();
    }

    QTask* NewFlow() {
        ptFlow = QTask_New(nullptr, QTaskType_Find("Flow"), nullptr, __FILE__, __LINE__);
        return ptFlow;
    }

    // A level whose flow has ended it (the mission failed), as the menus see it.
    void EndLevel() {
        if (!isLevelFlow) LevelFlow_RegisterTaskType();
        isLevelFlow = true;
        QTask* ptFlowTask = QTask_New(NewRoot(), LevelFlow_GetTypeId(), nullptr, __FILE__, __LINE__);
        reinterpret_cast<LevelFlow*>(ptFlowTask)->isFailed = 1;
    }
    bool isLevelFlow = false;

    // The packs every menu set loads; plain files stand in for resource files.
    static void WriteMenuPacks() {
        std::filesystem::create_directories("menusystem/main");
        ScratchFolder::Put("menusystem/main/menu.res", "main pack");
        ScratchFolder::Put("menusystem/missionsprites.res", "sprites pack");
        for (const char* zLanguage : {"english", "usa", "german", "french", "spanish", "italian"}) {
            std::filesystem::create_directories(std::string("language/") + zLanguage);
            ScratchFolder::Put(std::string("language/") + zLanguage + "/menusystem.res", "texts");
            ScratchFolder::Put(std::string("language/") + zLanguage + "/missions.res", "missions");
        }
    }

    // The keyboard read again from window messages (the option "WinInput"); false without a
    // keyboard device. The test's TearDown calls AppContext_SetWinInput(0).
    static bool UseWindowKeys() {
        AppContext_SetCmdLine("quiet WinInput");
        App_ReadOptions();
        Keyboard_Shutdown();
        Keyboard_Init();
        if (!Keyboard_IsAvailable()) return false;
        Keyboard_Poll();
        return true;
    }

    // The built-in debug font as the menu set's "font1.fnt" (8-pixel cells, 16-pixel lines).
    static void PutMenuFont() {
        std::ifstream tFont(ZUL_DEBUG_FONT, std::ios::binary);
        ScratchFolder::Put("menusystem/main/font1.fnt", std::string(std::istreambuf_iterator<char>(tFont), {}));
    }

    static std::string Jpeg(int nWidth, int nHeight, unsigned char nGrey) {
        std::vector<unsigned char> an((size_t)nWidth * nHeight * 4, nGrey);
        return ImageFile_Jpeg(nWidth, nHeight, an, 90, false);
    }

    // A menu set: screen 900 with three selectable frames (901..903), screen 910 with one (911).
    static std::string MenuScript(const std::string& zManagerValues) {
        std::string z = MenuDeclarations();
        z += "Task_New(999, \"MenuManager\", \"Menu\", " + zManagerValues + ",\n";
        z += MenuScreenLine(900, "MainScreen", "", "", -1, -1,
                            ", " + MenuFrameLine(901, "First", 100, 100, 200, 40, 1) + ", " +
                                MenuFrameLine(902, "Second", 100, 150, 200, 40, 1) + ", " +
                                MenuFrameLine(903, "Third", 100, 200, 200, 40, 1));
        z += ",\n" + MenuScreenLine(910, "OtherScreen", "", "", -1, -1, ", " + MenuFrameLine(911, "Only", 100, 100, 200, 40, 1));
        z += ");\n";
        return z;
    }

    MenuManager* LoadMenu(QTask* ptParent, int isOwnDisplay, int isOpenNow, int isIdleTimeout,
                          const std::string& zDemo = "") {
        ScratchFolder::Put("menusystem/mainmenu.qsc",
                           MenuScript("\"900\", -1, \"LOCAL:menusystem/main/menu.res\", " +
                                      std::to_string(isOwnDisplay) + ", \"" + zDemo + "\""));
        return MenuManager_Load(ptParent, "LOCAL:menusystem/mainmenu.qsc", isOwnDisplay, isOpenNow, isIdleTimeout);
    }

    static void Tick(MenuManager* ptManager) {
        QTask_TriggerOptionalQTaskEventNoContext(&ptManager->tQTask, QTASK_EVENT_RUN);
    }
    // One drawn frame as the screen's pass makes it: begin, the manager's "Draw", render.
    static void Frame(MenuManager* ptManager) {
        Display_SwapBuffers();
        QTask_TriggerOptionalQTaskEvent(&ptManager->tQTask, Screen_GetDrawEvent(), nullptr);
        Display_RenderFrame();
    }
    // A click on a row of a list widget through the manager's mouse state (pressed at one run of
    // the widget, released at the next); nTop is where the widget's first row starts below its top,
    // nLeft where the click is right of its left edge.
    static void ClickRow(MenuManager* ptManager, MenuWindow* w, int32 nLineHeight, int nRow, int32 nTop = 0,
                         int32 nLeft = 20) {
        ptManager->nMouseX = w->nX + nLeft;
        ptManager->nMouseY = w->nY + nTop + nRow * nLineHeight + 5;
        ptManager->isMouseDown = ptManager->isMousePressed = 1;
        QTask_TriggerOptionalQTaskEventNoContext(&w->tQTask, QTASK_EVENT_RUN);
        ptManager->isMouseDown = ptManager->isMousePressed = 0;
        ptManager->isMouseReleased = 1;
        QTask_TriggerOptionalQTaskEventNoContext(&w->tQTask, QTASK_EVENT_RUN);
        ptManager->isMouseReleased = 0;
    }
    // Ticks, each followed by a frame, until the state is reached; the number of ticks taken.
    static int RunUntil(MenuManager* ptManager, int32 eState, int nMax = 200) {
        for (int i = 1; i <= nMax; i++) {
            Tick(ptManager);
            Frame(ptManager);
            if (ptManager->eState == eState) return i;
        }
        return -1;
    }
    static void PushKey(uint32 nVirtualKey, bool isUp = false) {
        App_WindowProc(nullptr, isUp ? WM_KEYUP : WM_KEYDOWN, nVirtualKey, 0);
    }
    static void MoveMouse(int x, int y) {
        App_WindowProc(nullptr, WM_MOUSEMOVE, 0, (LPARAM)(((uint32)(uint16)y << 16) | (uint32)(uint16)x));
    }

    // The drawing backend the start-up opens its display on ("gl": a window of the test's own).
    const char* zBackend = "null";
    ScratchFolder tFolder;
    ErrorCapture tCapture;
    std::vector<QTask*> aptRoots;
    QTask* ptFlow = nullptr;
};
