// The screen manager: the manual redraw list in key order, its fatal removal of a task not in it,
// the pending display mode; screens, frames and dialogs as their types lay out and run.
#include "menus_fixture.h"

#include <algorithm>

#include "menus/introscreen.h"
#include "menus/loadingscreen.h"
#include "render/display.h"
#include "render/font.h"
#include "script/script.h"

namespace {

std::vector<QTask*> g_aptDrawn;
void RecordDraw(QTask* ptQTask, void*) { g_aptDrawn.push_back(ptQTask); }

}  // namespace

TEST_F(MenusTest, ManualRedrawListDrawsByKeyAndRemovesOneEntry) {
    uint16 eType = QTaskType_New("TestRedrawn", (int32)sizeof(QTask), QTask_GetBaseType(), 0, 0);
    QTask_LinkQTaskEventHandler(eType, Screen_GetDrawEvent(), RecordDraw, __FILE__, __LINE__);
    QTask* ptRoot = NewRoot();
    QTask* ptScreen = Screen_New(ptRoot);
    QTask* ptA = QTask_New(ptRoot, eType, nullptr, __FILE__, __LINE__);
    QTask* ptB = QTask_New(ptRoot, eType, nullptr, __FILE__, __LINE__);
    QTask* ptC = QTask_New(ptRoot, eType, nullptr, __FILE__, __LINE__);
    Screen_AddManualRedraw(ptA, 30);
    Screen_AddManualRedraw(ptB, -5);
    Screen_AddManualRedraw(ptC, 10);
    Screen_AddManualRedraw(ptA, 0);  // twice in the list: drawn twice
    g_aptDrawn.clear();
    QTask_TriggerQTaskEvent(ptScreen, Screen_GetDrawEvent(), nullptr);
    EXPECT_EQ(g_aptDrawn, (std::vector<QTask*>{ptB, ptA, ptC, ptA}));
    Screen_RemoveManualRedraw(ptA);  // one entry goes
    EXPECT_EQ(Screen_GetManualRedrawCount(), 3);
    g_aptDrawn.clear();
    QTask_TriggerQTaskEvent(ptScreen, Screen_GetDrawEvent(), nullptr);
    EXPECT_EQ(std::count(g_aptDrawn.begin(), g_aptDrawn.end(), ptA), 1);
    Screen_RemoveManualRedraw(ptA);
    Screen_RemoveManualRedraw(ptB);
    Screen_RemoveManualRedraw(ptC);
    EXPECT_THROW(Screen_RemoveManualRedraw(ptC), ErrorExit);
    EXPECT_NE(tCapture.Fatal().back().find("Trying to remove unregisted task from screen manual redraw list"),
              std::string::npos);
    QTask_Delete(ptA);
    QTask_Delete(ptB);
    QTask_Delete(ptC);
    QTaskType_Delete(eType);
}

TEST_F(MenusTest, ASecondDisplayModeRequestWhilePendingIsRefused) {
    DisplayMode tMode{};
    tMode.nWidth = 800;
    tMode.nHeight = 600;
    tMode.nDepth = 32;
    EXPECT_EQ(Screen_RequestDisplayMode(&tMode, 0), 1);
    EXPECT_EQ(Screen_RequestDisplayMode(&tMode, 0), 0);
    QTask* ptScreen = Screen_New(NewRoot());
    QTask_TriggerQTaskEvent(ptScreen, Screen_GetDrawEvent(), nullptr);  // the pass takes it
    EXPECT_FALSE(Screen_IsDisplayModePending());
    EXPECT_EQ(Screen_RequestDisplayMode(&tMode, 0), 1);
    QTask_TriggerQTaskEvent(ptScreen, Screen_GetDrawEvent(), nullptr);
}

// A frame 100 wide with top pieces 10, 8 and 10 wide draws piece 2 ten times and piece 3 at
// x + 90.
TEST_F(MenusTest, FrameTilesItsPieces) {
    Font atFonts[MENUFRAME_PIECES] = {};
    FontGlyph atGlyphs[MENUFRAME_PIECES][2] = {};
    const int32 anW[MENUFRAME_PIECES] = {10, 8, 10, 6, 10, 8, 10, 6};
    const int32 anH[MENUFRAME_PIECES] = {12, 12, 12, 5, 12, 12, 12, 5};
    MenuFrame tFrame{};
    for (int i = 0; i < MENUFRAME_PIECES; i++) {
        atGlyphs[i][0].nWidth = (uint16)anW[i];
        atGlyphs[i][0].nHeight = (uint16)anH[i];
        atFonts[i].atGlyph = atGlyphs[i];
        atFonts[i].nGlyphs = 1;
        tFrame.aptPieces[i] = &atFonts[i];
    }
    std::vector<MenuFramePlacement> atPlaced;
    MenuFrame_Layout(&tFrame, 0, 0, 100, 44, [](const MenuFramePlacement* p, void* px) {
        static_cast<std::vector<MenuFramePlacement>*>(px)->push_back(*p);
    }, &atPlaced);
    auto count = [&](int nPiece) {
        return std::count_if(atPlaced.begin(), atPlaced.end(), [&](const MenuFramePlacement& p) { return p.nPiece == nPiece; });
    };
    EXPECT_EQ(count(1), 10);
    EXPECT_EQ(count(5), 10);
    EXPECT_EQ(count(7), 4);  // (44 - 12 - 12) / 5
    for (const MenuFramePlacement& p : atPlaced) {
        if (p.nPiece == 2) {
            EXPECT_EQ(p.nX, 90);
        }
        if (p.nPiece == 4) {
            EXPECT_EQ(p.nY, 32);
        }
        if (p.nPiece == 3) {
            EXPECT_EQ(p.nX, 94);
        }
    }
    // A missing middle piece: the right piece stands at x + w - its width.
    tFrame.aptPieces[1] = nullptr;
    atPlaced.clear();
    MenuFrame_Layout(&tFrame, 0, 0, 100, 44, [](const MenuFramePlacement* p, void* px) {
        static_cast<std::vector<MenuFramePlacement>*>(px)->push_back(*p);
    }, &atPlaced);
    for (const MenuFramePlacement& p : atPlaced) {
        if (p.nPiece == 2) {
            EXPECT_EQ(p.nX, 90);
        }
    }
}

// A screen with "Ticks to Timeout" 90 switches to its time-out screen in the 90th tick in which it
// runs, and never again until the menu set is reloaded.
TEST_F(MenusTest, ScreenTimeoutSwitchesOnceAtItsTick) {
    std::string z = MenuDeclarations();
    z += "Task_New(999, \"MenuManager\", \"Menu\", \"900\", -1, \"LOCAL:menusystem/main/menu.res\", 0, \"\",\n" +
         MenuScreenLine(900, "Splash", "", "", 90, 910, ", " + MenuFrameLine(901, "A", 10, 10, 20, 20, 1)) + ",\n" +
         MenuScreenLine(910, "After", "", "", 0, 900, ", " + MenuFrameLine(911, "B", 10, 10, 20, 20, 1)) + ");\n";
    ScratchFolder::Put("menusystem/timeout.qsc", z);
    MenuManager* ptManager = MenuManager_Load(NewRoot(), "LOCAL:menusystem/timeout.qsc", 0, 1, 0);
    // The screen runs once when it opens and at every tick from the interactive state on.
    int nRuns = 1;
    ASSERT_GT(RunUntil(ptManager, MENUMANAGER_INTERACTIVE), 0);
    while (ptManager->nCurrentScreen == 900 && nRuns < 200) {
        Tick(ptManager);
        nRuns++;
    }
    EXPECT_EQ(nRuns, 90);
    EXPECT_EQ(LevelQTaskID_Find(&ptManager->ptScreen->tQTask), 910);
    EXPECT_EQ(ptManager->eState, MENUMANAGER_INTERACTIVE);
    for (int i = 0; i < 200; i++) Tick(ptManager);  // 0 never switches
    EXPECT_EQ(ptManager->nCurrentScreen, 910);
}

// Escape on a screen with "On Press Escape" runs it; the flag does not survive the tick.
TEST_F(MenusTest, EscapeRunsTheScreensScriptOnce) {
    std::string z = MenuDeclarations();
    z += "Task_New(999, \"MenuManager\", \"Menu\", \"900\", -1, \"LOCAL:menusystem/main/menu.res\", 0, \"\",\n" +
         MenuScreenLine(900, "Main", "", "MenuManager_PushScreen(910)", -1, -1,
                        ", " + MenuFrameLine(901, "A", 10, 10, 20, 20, 1)) + ",\n" +
         MenuScreenLine(910, "Next", "", "", -1, -1, ", " + MenuFrameLine(911, "B", 10, 10, 20, 20, 1)) + ");\n";
    ScratchFolder::Put("menusystem/escape.qsc", z);
    MenuManager* ptManager = MenuManager_Load(NewRoot(), "LOCAL:menusystem/escape.qsc", 0, 1, 0);
    ASSERT_GT(RunUntil(ptManager, MENUMANAGER_INTERACTIVE), 0);
    PushKey(VK_ESCAPE, true);
    Tick(ptManager);
    EXPECT_EQ(ptManager->eState, MENUMANAGER_FADE_OUT);
    EXPECT_EQ(ptManager->nCurrentScreen, 910);
    EXPECT_FALSE(ptManager->isEscapePressed);
}

// A screen with a background picture takes the picture's size whatever its frame says.
TEST_F(MenusTest, ScreenTakesItsBackgroundsSize) {
    ScratchFolder::Put("menusystem/main/back.jpg", Jpeg(64, 32, 120));
    std::string z = MenuDeclarations();
    z += "Task_New(999, \"MenuManager\", \"Menu\", \"900\", -1, \"LOCAL:menusystem/main/menu.res\", 0, \"\",\n" +
         MenuScreenLine(900, "Main", "back.jpg", "", -1, -1, "") + ");\n";
    ScratchFolder::Put("menusystem/back.qsc", z);
    MenuManager* ptManager = MenuManager_Load(NewRoot(), "LOCAL:menusystem/back.qsc", 0, 1, 0);
    Tick(ptManager);
    ASSERT_NE(ptManager->ptScreen, nullptr);
    EXPECT_EQ(ptManager->ptScreen->nWidth, 64);
    EXPECT_EQ(ptManager->ptScreen->nHeight, 32);
}

// A popup fades in fully before it takes keys; one whose "SwapKeys" is set: Left and Right move the
// highlight, Up and Down become the widget's pending keys; Tab does nothing while it is shown.
TEST_F(MenusTest, PopupWithSwapKeysReadsSidewaysKeysAsNavigation) {
    std::string z = MenuDeclarations();
    z += "Task_New(999, \"MenuManager\", \"Menu\", \"900\", -1, \"LOCAL:menusystem/main/menu.res\", 0, \"\",\n" +
         MenuScreenLine(900, "Main", "", "", -1, -1, ", " + MenuFrameLine(901, "A", 10, 10, 20, 20, 1)) +
         ",\nTask_New(920, \"DialogWindow\", \"Popup\", 100, 100, 200, 100, 1, " +
         MenuFrameLine(921, "Yes", 110, 110, 50, 20, 1) + ", " + MenuFrameLine(922, "No", 170, 110, 50, 20, 1) + "));\n";
    ScratchFolder::Put("menusystem/popup.qsc", z);
    MenuManager* ptManager = MenuManager_Load(NewRoot(), "LOCAL:menusystem/popup.qsc", 0, 1, 0);
    ASSERT_GT(RunUntil(ptManager, MENUMANAGER_INTERACTIVE), 0);
    ASSERT_EQ(Script_EvaluateInt("MenuManager_ActivatePopupScreen(920)"), 1);
    // The popup opens, fades in (8 ticks at this menu's pace) and is shown by two frames before it
    // takes keys.
    EXPECT_EQ(RunUntil(ptManager, MENUMANAGER_INTERACTIVE), 1 + 8 + 2);
    EXPECT_EQ(ptManager->nFadeCounter, MENUMANAGER_FADE_FULL);
    ASSERT_NE(ptManager->ptPopup, nullptr);
    ASSERT_EQ(ptManager->nItems, 2);
    EXPECT_EQ(ptManager->nActiveIndex, 1);  // the popup's last item
    PushKey(VK_RIGHT);
    MenuManager_ReadKeys(ptManager);
    EXPECT_EQ(ptManager->nActiveIndex, 0);
    PushKey(VK_DOWN);
    MenuManager_ReadKeys(ptManager);
    EXPECT_EQ(ptManager->ptActiveItem->nPendingKey, MENUWINDOW_KEY_RIGHT);
    EXPECT_EQ(Script_EvaluateInt("MenuManager_DeactivatePopuScreen()"), 1);
    ASSERT_GT(RunUntil(ptManager, MENUMANAGER_INTERACTIVE), 0);
    EXPECT_EQ(ptManager->ptPopup, nullptr);
    EXPECT_EQ(ptManager->nItems, 1);
}
