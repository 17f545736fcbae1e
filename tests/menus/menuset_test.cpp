// Our own menu set, as the build makes it for the game: the script compiles and loads with its
// sprites, picture and packs, opens on its main screen with a label inside each button, the keys
// move the highlight (the highlighted button's label is lit), and leaving asks first.
#include <cstdlib>

#include "app/appslots.h"
#include "menus_fixture.h"

#include "menus/cursor.h"
#include "menus/menures.h"
#include "app/textgrid.h"
#include "menus/menutext.h"
#include "menus/inputbox.h"
#include "menus/listbox.h"
#include "game/options/config.h"
#include "script/script.h"

TEST_F(MenusTest, OurMenuSetLoadsAsTheGameLoadsIt) {
    // Copied with the file times: a compiled script older than its source would be out of date.
    ASSERT_EQ(system("cp -r --preserve=timestamps " ZUL_GAME_CONTENT "/. ."), 0);
    AppContext_SetUseCompiledScripts(1);  // as the game runs its scripts
    QTask* ptFlowTask = NewFlow();
    ASSERT_NE(ptFlowTask, nullptr);
    try {
        ASSERT_TRUE(App_GetSlots()->pfLoadMenuManager(ptFlowTask, "LOCAL:menusystem\\mainmenu.qsc"));
    } catch (...) {
        FAIL() << (tCapture.Fatal().empty() ? "?" : tCapture.Fatal().back()) << (tCapture.Warnings().empty() ? "" : tCapture.Warnings().back());
    }
    MenuManager* ptManager = MenuManager_Get();
    ASSERT_NE(ptManager, nullptr);
    EXPECT_EQ(QTask_GetParent(&ptManager->tQTask), Flow_GetScreen());  // drawn inside the frame's pass
    EXPECT_EQ(ptManager->nSprites, 18);  // the pointer, the glow, the eight button pieces and eight widget pieces
    EXPECT_NE(MenuManager_FindPicture(ptManager, "background.jpg"), nullptr);
    EXPECT_NE(ptManager->ptCursor->ptSprite, nullptr);
    EXPECT_EQ(Flow_GetTickRate(), 60);
    ASSERT_GT(RunUntil(ptManager, MENUMANAGER_INTERACTIVE), 0);
    EXPECT_EQ(ptManager->nItems, 4);
    const char* const azLabels[] = {"New Game", "Options", "Profiles", "Quit"};
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(azLabels[i]);
        MenuWindow* ptButton = ptManager->aptItems[i];
        QTask* ptChild = QTask_GetFirstChild(&ptButton->tQTask);
        ASSERT_NE(ptChild, nullptr);
        ASSERT_EQ(QTask_GetType(ptChild), MenuText_GetTaskType());
        MenuText* ptLabel = reinterpret_cast<MenuText*>(ptChild);
        ASSERT_NE(ptLabel->ptText, nullptr);
        MenuWindow* w = &ptLabel->tWindow;
        EXPECT_EQ(w->nWidth, (int)strlen(azLabels[i]) * 8);  // the debug font's 8-pixel cells
        // Centred inside its button.
        EXPECT_NEAR(w->nX + w->nWidth / 2, ptButton->nX + ptButton->nWidth / 2, 1);
        EXPECT_NEAR(w->nY + w->nHeight / 2, ptButton->nY + ptButton->nHeight / 2, 1);
    }
    PushKey(VK_DOWN);
    Tick(ptManager);
    EXPECT_EQ(ptManager->nActiveIndex, 1);
    Tick(ptManager);
    Frame(ptManager);
    MenuText* ptOptions = reinterpret_cast<MenuText*>(QTask_GetFirstChild(&ptManager->aptItems[1]->tQTask));
    MenuText* ptNewGame = reinterpret_cast<MenuText*>(QTask_GetFirstChild(&ptManager->aptItems[0]->tQTask));
    EXPECT_FLOAT_EQ(ptOptions->ptText->vBlue, 128.0f);
    EXPECT_FLOAT_EQ(ptOptions->ptText->vRed, 115.2f);  // the highlight colour, over the glow
    EXPECT_NE(ptOptions->ptGlow, nullptr);
    EXPECT_FLOAT_EQ(ptNewGame->ptText->vRed, 51.2f);  // the others light blue
    EXPECT_FLOAT_EQ(ptNewGame->ptText->vAlpha, 1.0f);  // not dimmed although it takes no clicks
    // Escape on the main screen asks first: the popup opens on "Cancel", and Escape closes it.
    MenuWindow* ptDialog = reinterpret_cast<MenuWindow*>(LevelQTaskID_GetTask(905));
    ASSERT_NE(ptDialog, nullptr);
    auto tap = [&](uint32 nKey) {
        PushKey(nKey);
        PushKey(nKey, true);  // Return and Escape reach the key queue when released
        Tick(ptManager);
        Frame(ptManager);
    };
    auto label = [](MenuWindow* ptButton) {
        return std::string(reinterpret_cast<MenuText*>(QTask_GetFirstChild(&ptButton->tQTask))->zTextKey);
    };
    tap(VK_ESCAPE);
    ASSERT_GT(RunUntil(ptManager, MENUMANAGER_INTERACTIVE), 0);
    ASSERT_EQ(ptManager->ptPopup, reinterpret_cast<DialogWindow*>(ptDialog));
    ASSERT_EQ(ptManager->nItems, 2);
    EXPECT_EQ(label(ptManager->ptActiveItem), "Cancel");
    EXPECT_EQ(ptManager->nFadeCounter, MENUMANAGER_FADE_FULL);
    tap(VK_ESCAPE);
    ASSERT_GT(RunUntil(ptManager, MENUMANAGER_INTERACTIVE), 0);
    EXPECT_EQ(ptManager->ptPopup, nullptr);
    EXPECT_EQ(ptManager->nItems, 4);
    EXPECT_EQ(Flow_GetRequest(), 0);
    // Quit asks too; Left moves to the popup's "Quit", and Return on it leaves the program.
    for (int i = 0; i < 3; i++) tap(VK_DOWN);
    EXPECT_EQ(label(ptManager->ptActiveItem), "Quit");
    tap(VK_RETURN);
    ASSERT_GT(RunUntil(ptManager, MENUMANAGER_INTERACTIVE), 0);
    ASSERT_NE(ptManager->ptPopup, nullptr);
    tap(VK_LEFT);
    EXPECT_EQ(label(ptManager->ptActiveItem), "Quit");
    tap(VK_RETURN);
    RunUntil(ptManager, MENUMANAGER_QUIT);
    Tick(ptManager);
    EXPECT_EQ(MenuManager_Get(), nullptr);
    EXPECT_EQ(Flow_GetRequest(), 1);
}

// The profile page of our menu set: Return on "Profiles" opens it, the name typed into its input
// box and Return create the profile, which becomes the active one and shows in the list box.
TEST_F(MenusTest, OurProfilePageCreatesAProfile) {
    ASSERT_TRUE(UseWindowKeys()) << "no keyboard device";
    // Copied with the file times: a compiled script older than its source would be out of date.
    ASSERT_EQ(system("cp -r --preserve=timestamps " ZUL_GAME_CONTENT "/. ."), 0);
    Config_RegisterNatives();
    Config_SetDefaults();
    AppContext_SetUseCompiledScripts(1);
    ASSERT_TRUE(App_GetSlots()->pfLoadMenuManager(NewFlow(), "LOCAL:menusystem\\mainmenu.qsc"));
    MenuManager* ptManager = MenuManager_Get();
    ASSERT_GT(RunUntil(ptManager, MENUMANAGER_INTERACTIVE), 0);
    int32 nProfiles = Config_GetProfileCount();
    for (uint32 nKey : {VK_DOWN, VK_DOWN, VK_RETURN}) {
        PushKey(nKey);
        Tick(ptManager);
        PushKey(nKey, true);
        Tick(ptManager);
    }
    ASSERT_GT(RunUntil(ptManager, MENUMANAGER_INTERACTIVE), 0);
    EXPECT_EQ(ptManager->nCurrentScreen, 920);
    ASSERT_NE(ptManager->ptActiveItem, nullptr);  // the frame around the input box hands it Return
    PushKey(VK_RETURN);
    Tick(ptManager);
    PushKey(VK_RETURN, true);
    Tick(ptManager);
    InputBox* ptName = reinterpret_cast<InputBox*>(LevelQTaskID_GetTask(921));
    EXPECT_TRUE(ptName->isEditing);
    for (unsigned char c : std::string("Rookie")) App_WindowProc(nullptr, WM_CHAR, (WPARAM)c, 0);
    Tick(ptManager);
    EXPECT_STREQ(ptName->zData, "Rookie");
    PushKey(VK_RETURN);
    PushKey(VK_RETURN, true);  // Return and Escape reach the key queue when released
    Tick(ptManager);
    Tick(ptManager);
    EXPECT_EQ(Config_GetProfileCount(), nProfiles + 1);
    EXPECT_STREQ(Config_GetActiveProfile()->zName, "Rookie");
    ListBox* ptList = reinterpret_cast<ListBox*>(LevelQTaskID_GetTask(922));
    ASSERT_NE(ptList, nullptr);
    EXPECT_EQ(ptList->nItems, nProfiles + 1);
    EXPECT_STREQ(ptList->atItems[ptList->nActiveIndex].zText, "Rookie");
    Frame(ptManager);
    AppContext_SetWinInput(0);
}

// The options page of our menu set: the difficulty list box shows the active profile's, Right
// moves it, and leaving the page with Escape applies it to the profile.
TEST_F(MenusTest, OurOptionsPageAppliesWhenLeft) {
    ASSERT_TRUE(UseWindowKeys()) << "no keyboard device";
    // Copied with the file times: a compiled script older than its source would be out of date.
    ASSERT_EQ(system("cp -r --preserve=timestamps " ZUL_GAME_CONTENT "/. ."), 0);
    Config_RegisterNatives();
    Config_SetDefaults();
    Config_GetActiveProfile()->eDifficulty = 1;
    AppContext_SetUseCompiledScripts(1);
    ASSERT_TRUE(App_GetSlots()->pfLoadMenuManager(NewFlow(), "LOCAL:menusystem\\mainmenu.qsc"));
    MenuManager* ptManager = MenuManager_Get();
    ASSERT_GT(RunUntil(ptManager, MENUMANAGER_INTERACTIVE), 0);
    auto tap = [&](uint32 nKey) {
        PushKey(nKey);
        Tick(ptManager);
        PushKey(nKey, true);
        Tick(ptManager);
    };
    for (uint32 nKey : {VK_DOWN, VK_RETURN}) tap(nKey);
    ASSERT_GT(RunUntil(ptManager, MENUMANAGER_INTERACTIVE), 0);
    EXPECT_EQ(ptManager->nCurrentScreen, 910);
    ListBox* ptDifficulty = reinterpret_cast<ListBox*>(LevelQTaskID_GetTask(913));
    ASSERT_NE(ptDifficulty, nullptr);
    EXPECT_EQ(ptDifficulty->nItems, 3);
    EXPECT_EQ(ptDifficulty->nActiveKey, 1);
    for (uint32 nKey : {VK_DOWN, VK_DOWN, VK_RIGHT}) tap(nKey);
    EXPECT_EQ(ptDifficulty->nActiveKey, 2);
    EXPECT_EQ(Config_GetActiveProfile()->eDifficulty, 1);  // not yet applied
    tap(VK_ESCAPE);
    RunUntil(ptManager, MENUMANAGER_INTERACTIVE);
    EXPECT_EQ(ptManager->nCurrentScreen, 900);
    EXPECT_EQ(Config_GetActiveProfile()->eDifficulty, 2);
    AppContext_SetWinInput(0);
}
