// The menu manager: loading a menu set, the fades and their timing, the screen stack, the idle
// time-out, the navigation keys and the failures of a missing script or pack.
#include "menus_fixture.h"

#include <unistd.h>

#include "menus/cursor.h"
#include "menus/menures.h"
#include "script/script.h"
#include "sound/sounddevice.h"
#include "support/resource_pack.h"

static int32 EvalInt(const char* zText) { return Script_EvaluateInt(zText); }

TEST_F(MenusTest, LoadsTheMenuSetAndOpensTheDefaultScreen) {
    MenuManager* ptManager = LoadMenu(NewRoot(), 0, 1, 0);
    ASSERT_NE(ptManager, nullptr);
    EXPECT_EQ(MenuManager_Get(), ptManager);
    EXPECT_EQ(ptManager->nCurrentScreen, 900);
    EXPECT_STREQ(ptManager->zTaskPath, "LOCAL:menusystem/mainmenu.qsc");
    EXPECT_EQ(ptManager->eState, MENUMANAGER_OPEN);
    Tick(ptManager);
    ASSERT_NE(ptManager->ptScreen, nullptr);
    EXPECT_EQ(LevelQTaskID_Find(&ptManager->ptScreen->tQTask), 900);
    EXPECT_EQ(ptManager->nItems, 3);
    EXPECT_EQ(ptManager->ptActiveItem, ptManager->aptItems[0]);
    EXPECT_TRUE(ptManager->aptItems[0]->isHighlighted);
    EXPECT_EQ(EvalInt("MenuManager_GetActiveMenuScreen()"), 900);
}

// A fade in the main menu takes 16 ticks and one in the in-game menu 8, each followed by two
// drawn frames before the next state.
TEST_F(MenusTest, FadesTakeSixteenOrEightTicksAndTwoFrames) {
    const struct {
        int isOwnDisplay;
        int nFadeTicks;
    } atCases[] = {{1, 16}, {0, 8}};
    for (const auto& c : atCases) {
        MenuManager* ptManager = LoadMenu(NewRoot(), c.isOwnDisplay, 1, 0);
        Tick(ptManager);  // opens the screen
        Frame(ptManager);
        ASSERT_EQ(ptManager->eState, MENUMANAGER_FADE_IN);
        int nTicks = 0;
        while (ptManager->eState == MENUMANAGER_FADE_IN && nTicks < 100) {
            Tick(ptManager);
            nTicks++;
            if (ptManager->eState == MENUMANAGER_FADE_IN) Frame(ptManager);
        }
        // The counter reaches 16 after the fade's ticks; two frames must show it, then one more
        // tick sees it.
        EXPECT_EQ(nTicks, c.nFadeTicks + 2) << c.isOwnDisplay;
        EXPECT_EQ(ptManager->eState, MENUMANAGER_INTERACTIVE);
        EXPECT_EQ(ptManager->nFadeCounter, 16);
        // Out again: push a screen.
        EXPECT_EQ(EvalInt("MenuManager_PushScreen(910)"), 1);
        EXPECT_EQ(ptManager->eState, MENUMANAGER_FADE_OUT);
        nTicks = 0;
        while (ptManager->eState == MENUMANAGER_FADE_OUT && nTicks < 100) {
            Tick(ptManager);
            nTicks++;
            if (ptManager->eState == MENUMANAGER_FADE_OUT) Frame(ptManager);
        }
        EXPECT_EQ(nTicks, c.nFadeTicks + 2) << c.isOwnDisplay;
        EXPECT_EQ(ptManager->eState, MENUMANAGER_OPEN);
        EXPECT_EQ(ptManager->nStackDepth, 1);
        Tick(ptManager);
        EXPECT_EQ(LevelQTaskID_Find(&ptManager->ptScreen->tQTask), 910);
        LevelQTaskID_ClearTask(&ptManager->tQTask);
        QTask_Delete(&ptManager->tQTask);
    }
}

TEST_F(MenusTest, StackHoldsSixteenScreensAndAnEmptyOneKeepsTheScreen) {
    MenuManager* ptManager = LoadMenu(NewRoot(), 0, 1, 0);
    for (int i = 0; i < MENUMANAGER_STACK; i++) EXPECT_EQ(EvalInt("MenuManager_PushScreen(910)"), 1) << i;
    EXPECT_EQ(ptManager->nStackDepth, 16);
    ptManager->nCurrentScreen = 900;
    EXPECT_EQ(EvalInt("MenuManager_PushScreen(910)"), 0);  // full: the screen stays
    EXPECT_EQ(ptManager->nStackDepth, 16);
    EXPECT_EQ(ptManager->nCurrentScreen, 900);
    EXPECT_EQ(EvalInt("MenuManager_ClearStack()"), 1);
    EXPECT_EQ(ptManager->nStackDepth, 0);
    ptManager->eState = MENUMANAGER_INTERACTIVE;
    EXPECT_EQ(EvalInt("MenuManager_PopScreen(0)"), 0);  // empty: nothing to go back to
    EXPECT_EQ(ptManager->nCurrentScreen, 900);
    EXPECT_EQ(ptManager->eState, MENUMANAGER_INTERACTIVE);
}

TEST_F(MenusTest, LeaveMenusGoesBackOneScreenWhenTheStackHoldsOne) {
    MenuManager* ptManager = LoadMenu(NewRoot(), 0, 1, 0);
    ptManager->nCurrentScreen = 910;
    MenuManager_PushStack(ptManager, 900);
    EXPECT_EQ(EvalInt("MenuManager_LeaveMenus(907, MENUMANAGER_IDLE, 0)"), 1);
    EXPECT_EQ(ptManager->nCurrentScreen, 900);
    EXPECT_EQ(ptManager->eState, MENUMANAGER_FADE_OUT);
    EXPECT_EQ(ptManager->eNextState, MENUMANAGER_REOPEN);
    EXPECT_EQ(EvalInt("MenuManager_LeaveMenus(907, MENUMANAGER_IDLE, 0)"), 1);
    EXPECT_EQ(ptManager->nCurrentScreen, 907);
    EXPECT_EQ(ptManager->eNextState, MENUMANAGER_IDLE);
    EXPECT_FALSE(ptManager->isInputEnabled);
    MenuManager_SetLeaveDirectly(1);
    EXPECT_EQ(MenuManager_Back(0, MENUMANAGER_IDLE, 907), 1);
    EXPECT_EQ(ptManager->eState, MENUMANAGER_IDLE);
    EXPECT_EQ(ptManager->nFadeCounter, 0);
    EXPECT_FALSE(ptManager->isLeaveDirectly);
}

// After a single-player level has ended the menus cannot be left towards idle.
TEST_F(MenusTest, LeaveMenusAfterTheLevelEndedDoesNothing) {
    MenuManager* ptManager = LoadMenu(NewRoot(), 0, 1, 0);
    EndLevel();
    ptManager->eState = MENUMANAGER_INTERACTIVE;
    EXPECT_EQ(MenuManager_Back(0, MENUMANAGER_IDLE, 907), 1);
    EXPECT_EQ(ptManager->eState, MENUMANAGER_INTERACTIVE);
    EXPECT_EQ(MenuManager_Back(0, MENUMANAGER_STARTGAME, 907), 1);  // another state still leaves
    EXPECT_EQ(ptManager->eState, MENUMANAGER_FADE_OUT);
}

TEST_F(MenusTest, ArrowsWrapAtBothEnds) {
    MenuManager* ptManager = LoadMenu(NewRoot(), 0, 1, 0);
    ASSERT_GT(RunUntil(ptManager, MENUMANAGER_INTERACTIVE), 0);
    const struct {
        uint32 nKey;
        int32 nIndex;
    } atSteps[] = {{VK_UP, 2}, {VK_DOWN, 0}, {VK_DOWN, 1}, {VK_DOWN, 2}, {VK_DOWN, 0}, {VK_UP, 2}, {VK_UP, 1}};
    for (const auto& t : atSteps) {
        PushKey(t.nKey);
        Tick(ptManager);
        EXPECT_EQ(ptManager->nActiveIndex, t.nIndex);
        EXPECT_EQ(ptManager->ptActiveItem, ptManager->aptItems[t.nIndex]);
        for (int i = 0; i < ptManager->nItems; i++)
            EXPECT_EQ(ptManager->aptItems[i]->isHighlighted, i == t.nIndex ? 1 : 0);
    }
}

TEST_F(MenusTest, ReturnAndSidewaysKeysBecomeTheHighlightedWidgetsPendingKey) {
    MenuManager* ptManager = LoadMenu(NewRoot(), 0, 1, 0);
    ASSERT_GT(RunUntil(ptManager, MENUMANAGER_INTERACTIVE), 0);
    ptManager->ptScreen->tQTask.eQTaskType = ptManager->ptScreen->tQTask.eQTaskType;
    // Read before the screen runs: the frame hands its key on to its children and clears it.
    PushKey(VK_RETURN, true);
    MenuManager_ReadKeys(ptManager);
    EXPECT_EQ(ptManager->ptActiveItem->nPendingKey, MENUWINDOW_KEY_RETURN);
    PushKey(VK_LEFT);
    MenuManager_ReadKeys(ptManager);
    EXPECT_EQ(ptManager->ptActiveItem->nPendingKey, MENUWINDOW_KEY_LEFT);
}

// While input is disabled only Escape is taken; the other keys are dropped, not kept.
TEST_F(MenusTest, InputDisabledDropsAllButEscape) {
    MenuManager* ptManager = LoadMenu(NewRoot(), 0, 1, 0);
    ASSERT_GT(RunUntil(ptManager, MENUMANAGER_INTERACTIVE), 0);
    ptManager->isInputEnabled = 0;
    PushKey(VK_DOWN);
    PushKey(VK_ESCAPE, true);
    PushKey(VK_RETURN, true);
    MenuManager_ReadKeys(ptManager);
    EXPECT_TRUE(ptManager->isEscapePressed);
    EXPECT_EQ(ptManager->nActiveIndex, 0);
    EXPECT_EQ(ptManager->ptActiveItem->nPendingKey, 0);
    EXPECT_FALSE(KeyQueue_Any());
    ptManager->isInputEnabled = 1;
    MenuManager_ReadKeys(ptManager);
    EXPECT_EQ(ptManager->nActiveIndex, 0);
    EXPECT_FALSE(ptManager->isEscapePressed);
}

// The idle time-out fires on the first idle tick at which the count already exceeds 3600, only
// while the demo expression is non-zero: the manager goes and the flow is asked for request 9.
TEST_F(MenusTest, IdleTimeoutAsksTheFlowForTheIntroAgain) {
    QTask* ptFlowTask = NewFlow();
    ASSERT_NE(ptFlowTask, nullptr);
    MenuManager* ptManager = LoadMenu(Flow_GetScreen(), 1, 1, 1, "1");
    ASSERT_GT(RunUntil(ptManager, MENUMANAGER_INTERACTIVE), 0);
    // The count starts once the cursor's first position has been seen; nothing changes after it.
    int nTicks = 0;
    while (ptManager->nIdleCount < MENUMANAGER_IDLE_TICKS && nTicks++ < MENUMANAGER_IDLE_TICKS + 10) {
        Tick(ptManager);
        Frame(ptManager);
    }
    ASSERT_EQ(MenuManager_Get(), ptManager);
    ASSERT_EQ(ptManager->nIdleCount, MENUMANAGER_IDLE_TICKS);
    Tick(ptManager);  // the count passes 3600
    EXPECT_EQ(MenuManager_Get(), nullptr);
    EXPECT_EQ(Flow_GetRequest(), 9);
}

TEST_F(MenusTest, IdleCountRestartsOnAKeyAndNeverFiresWithoutTheDemoExpression) {
    MenuManager* ptManager = LoadMenu(NewRoot(), 0, 1, 1, "0");
    ASSERT_GT(RunUntil(ptManager, MENUMANAGER_INTERACTIVE), 0);
    for (int i = 0; i < 100; i++) Tick(ptManager);
    EXPECT_GE(ptManager->nIdleCount, 95);  // counted from when the cursor's position was first seen
    PushKey(VK_DOWN);
    Tick(ptManager);
    EXPECT_EQ(ptManager->nIdleCount, 0);
    for (int i = 0; i < MENUMANAGER_IDLE_TICKS + 10; i++) Tick(ptManager);
    EXPECT_EQ(MenuManager_Get(), ptManager);  // "Enable demo expression" is 0
}

TEST_F(MenusTest, TabRingReturnsTheHighlightAfterTheLastStop) {
    MenuManager* ptManager = LoadMenu(NewRoot(), 0, 1, 0);
    ASSERT_GT(RunUntil(ptManager, MENUMANAGER_INTERACTIVE), 0);
    // Two of the frames are tab stops; the list is built when the screen opens.
    ptManager->aptItems[0]->isTabStop = 1;
    ptManager->aptItems[2]->isTabStop = 1;
    MenuManager_RebuildItems(ptManager, &ptManager->ptScreen->tQTask);
    ASSERT_EQ(ptManager->nTabItems, 2);
    PushKey(VK_DOWN);
    MenuManager_ReadKeys(ptManager);
    MenuWindow* ptBefore = ptManager->ptActiveItem;
    ASSERT_EQ(ptManager->nActiveIndex, 1);
    for (int i = 0; i < ptManager->nTabItems; i++) {
        PushKey(VK_TAB);
        MenuManager_ReadKeys(ptManager);
        EXPECT_EQ(ptManager->ptActiveItem, nullptr);
        for (int k = 0; k < ptManager->nTabItems; k++)
            EXPECT_EQ(ptManager->aptTabItems[k]->isTabFocused, k == i ? 1 : 0);
    }
    PushKey(VK_TAB);
    MenuManager_ReadKeys(ptManager);
    EXPECT_EQ(ptManager->ptActiveItem, ptBefore);
    EXPECT_TRUE(ptBefore->isHighlighted);
    for (int k = 0; k < ptManager->nTabItems; k++) EXPECT_FALSE(ptManager->aptTabItems[k]->isTabFocused);
}

TEST_F(MenusTest, AWidgetThatTurnsUnselectableLosesTheHighlight) {
    MenuManager* ptManager = LoadMenu(NewRoot(), 0, 1, 0);
    ASSERT_GT(RunUntil(ptManager, MENUMANAGER_INTERACTIVE), 0);
    PushKey(VK_DOWN);
    Tick(ptManager);
    MenuWindow* ptSecond = ptManager->aptItems[1];
    ASSERT_EQ(ptManager->ptActiveItem, ptSecond);
    ptSecond->isSelectable = 0;
    Tick(ptManager);
    EXPECT_FALSE(ptSecond->isHighlighted);
    EXPECT_EQ(ptManager->nItems, 2);
    EXPECT_EQ(ptManager->nActiveIndex, 0);
    EXPECT_TRUE(ptManager->aptItems[0]->isHighlighted);
}

// More selectable widgets than the list holds: the first 32 are listed, the rest left out.
TEST_F(MenusTest, MoreThanThirtyTwoWidgetsAreLeftOutNotOverrun) {
    std::string zFrames;
    for (int i = 0; i < 40; i++) zFrames += ", " + MenuFrameLine(-1, "F" + std::to_string(i), 10, 10 + i, 20, 5, 1);
    std::string z = MenuDeclarations();
    z += "Task_New(999, \"MenuManager\", \"Menu\", \"900\", -1, \"LOCAL:menusystem/main/menu.res\", 0, \"\",\n" +
         MenuScreenLine(900, "Crowded", "", "", -1, -1, zFrames) + ");\n";
    ScratchFolder::Put("menusystem/crowded.qsc", z);
    MenuManager* ptManager = MenuManager_Load(NewRoot(), "LOCAL:menusystem/crowded.qsc", 0, 1, 0);
    Tick(ptManager);
    EXPECT_EQ(ptManager->nItems, MENUMANAGER_ITEMS);
    PushKey(VK_UP);
    MenuManager_ReadKeys(ptManager);
    EXPECT_EQ(ptManager->nActiveIndex, MENUMANAGER_ITEMS - 1);
}

TEST_F(MenusTest, MissingScriptOrPackIsFatalWithItsName) {
    EXPECT_THROW(MenuManager_Load(NewRoot(), "LOCAL:menusystem/none.qsc", 0, 1, 0), ErrorExit);
    EXPECT_NE(tCapture.Fatal().back().find("Failed to load menumanager: 'LOCAL:menusystem/none.qsc'"),
              std::string::npos);
    std::filesystem::remove("language/german/missions.res");
    EXPECT_THROW(LoadMenu(NewRoot(), 0, 1, 0), ErrorExit);
    EXPECT_NE(tCapture.Fatal().back().find("Failed to load resource: 'LOCAL:language/GERMAN/missions.res'"),
              std::string::npos);
}

TEST_F(MenusTest, PicturesAreFoundWhateverTheirLetterCaseAndOtherFilesAreSkipped) {
    ScratchFolder::Put("menusystem/main/Backdrop.jpg", Jpeg(32, 16, 200));
    ScratchFolder::Put("menusystem/main/notes.txt", "not a picture");
    MenuManager* ptManager = nullptr;
    try {
        ptManager = LoadMenu(NewRoot(), 0, 1, 0);
    } catch (...) {
        FAIL() << (tCapture.Fatal().empty() ? "" : tCapture.Fatal().back());
    }
    EXPECT_EQ(ptManager->nPictures, 1);
    EXPECT_NE(MenuManager_FindPicture(ptManager, "BACKDROP.JPG"), nullptr);
    EXPECT_EQ(MenuManager_FindPicture(ptManager, "notes.txt"), nullptr);
    EXPECT_EQ(MenuManager_FindSprite(ptManager, "backdrop.jpg"), nullptr);
}

TEST_F(MenusTest, ForceUpdateWindowIgnoresIdsOutOfRange) {
    LoadMenu(NewRoot(), 0, 1, 0);
    EXPECT_EQ(EvalInt("MenuManager_ForceUpdateWindow(4096)"), 1);
    EXPECT_EQ(EvalInt("MenuManager_ForceUpdateWindow(-1)"), 1);
    EXPECT_EQ(EvalInt("MenuManager_ForceUpdateWindow(900)"), 1);
}

TEST_F(MenusTest, CursorFollowsTheMouseIntoMenuCoordinates) {
    MenuManager* ptManager = LoadMenu(NewRoot(), 0, 1, 0);
    ASSERT_GT(RunUntil(ptManager, MENUMANAGER_INTERACTIVE), 0);
    MoveMouse(150, 170);
    Tick(ptManager);
    EXPECT_EQ(ptManager->nMouseX, 150);  // a 640 x 480 display: menu and screen coincide
    EXPECT_EQ(ptManager->nMouseY, 170);
    // The frame under the mouse takes the highlight when the mouse enters it.
    EXPECT_EQ(ptManager->ptActiveItem, ptManager->aptItems[1]);
}

// The pointer follows a highlight that the keys move: it stands on the middle of the highlighted
// frame, and the window's next mouse-move message goes on from there.
TEST_F(MenusTest, KeysMoveThePointerOntoTheHighlight) {
    MenuManager* ptManager = LoadMenu(NewRoot(), 0, 1, 0);
    ASSERT_GT(RunUntil(ptManager, MENUMANAGER_INTERACTIVE), 0);
    MoveMouse(20, 20);
    Tick(ptManager);
    const struct {
        uint32 nKey;
        int32 nIndex, nY;
    } atSteps[] = {{VK_DOWN, 1, 170}, {VK_DOWN, 2, 220}, {VK_UP, 1, 170}};  // frames 40 high at y 100, 150, 200
    for (const auto& t : atSteps) {
        PushKey(t.nKey);
        Tick(ptManager);
        ASSERT_EQ(ptManager->nActiveIndex, t.nIndex);
        EXPECT_EQ(ptManager->ptCursor->nX, 200);
        EXPECT_EQ(ptManager->ptCursor->nY, t.nY);
        int32 nX = 0, nY = 0;
        Cursor_GetRecordedPosition(&nX, &nY);
        EXPECT_EQ(nY, t.nY);
        Tick(ptManager);
        EXPECT_EQ(ptManager->nMouseY, t.nY);
        EXPECT_EQ(ptManager->nActiveIndex, t.nIndex);  // the pointer on it keeps the highlight there
    }
    // The mouse takes over again at its next move.
    MoveMouse(150, 120);
    Tick(ptManager);
    EXPECT_EQ(ptManager->ptActiveItem, ptManager->aptItems[0]);
}

// A menu set with more pictures than the table holds keeps the first 32 and leaves the rest out.
TEST_F(MenusTest, MorePicturesThanTheTableHoldsAreLeftOut) {
    std::string zPicture = Jpeg(8, 8, 50);
    for (int i = 0; i < MENUMANAGER_PICTURES + 3; i++)
        ScratchFolder::Put("menusystem/main/picture" + std::to_string(i) + ".jpg", zPicture);
    MenuManager* ptManager = LoadMenu(NewRoot(), 0, 1, 0);
    EXPECT_EQ(ptManager->nPictures, MENUMANAGER_PICTURES);
}

// The main menu's music: "menu_music" of the menu set's sound bank loops under one voice that the
// manager keeps alive every tick, long after the sample's own length (a tenth of a second here).
TEST_F(MenusTest, MainMenuMusicLoopsUnderOneVoiceWhileTheMenuRuns) {
    std::vector<uint8_t> anMusic = WaveCapture_Rgsf(16, 1, 22050, 2205);
    std::filesystem::create_directories("menusystem/sound");
    ASSERT_TRUE(ResourcePack_Write("LOCAL:menusystem/sound/sounds.res",
                                   {{"LOCAL:menusystem/sound/menu_music.wav", std::string(anMusic.begin(), anMusic.end())}},
                                   "LOCAL:menusystem/sound/"));
    MenuManager* ptManager = LoadMenu(NewRoot(), 1, 1, 0);  // its own display: the main menu
    ASSERT_TRUE(ptManager->isSoundBankLoaded);
    ASSERT_TRUE(SoundDevice_IsOpen());
    for (int i = 0; i < 12; i++) {
        Tick(ptManager);
        SoundSys_UpdateVoices();
        usleep(50000);
    }
    ASSERT_NE(ptManager->ptMusicSample, nullptr);
    SoundHandle tMusic{};
    tMusic.ptSample = ptManager->ptMusicSample;
    tMusic.nKey = (uint32)ptManager->nMusicVoice;
    EXPECT_TRUE(SoundSys_IsHandlePlaying(&tMusic));
    EXPECT_EQ(SoundSys_GetActiveVoiceCount(), 1);
}
