// Our own menu set, as the build makes it for the game: the script compiles and loads with its
// sprites, picture and packs, opens on its main screen, and the keys move the highlight.
#include "menus_fixture.h"

#include "menus/cursor.h"
#include "menus/menures.h"

TEST_F(MenusTest, OurMenuSetLoadsAsTheGameLoadsIt) {
    std::filesystem::copy(ZUL_GAME_CONTENT, ".", std::filesystem::copy_options::recursive |
                                                     std::filesystem::copy_options::overwrite_existing);
    AppContext_SetUseCompiledScripts(1);  // as the game runs its scripts
    QTask* ptFlowTask = NewFlow();
    ASSERT_NE(ptFlowTask, nullptr);
    try {
        ASSERT_TRUE(Menus_tServices.pfLoadMenuManager(ptFlowTask, "LOCAL:menusystem\\mainmenu.qsc"));
    } catch (...) {
        FAIL() << (tCapture.Fatal().empty() ? "?" : tCapture.Fatal().back()) << (tCapture.Warnings().empty() ? "" : tCapture.Warnings().back());
    }
    MenuManager* ptManager = MenuManager_Get();
    ASSERT_NE(ptManager, nullptr);
    EXPECT_EQ(QTask_GetParent(&ptManager->tQTask), Flow_GetScreen());  // drawn inside the frame's pass
    EXPECT_EQ(ptManager->nSprites, 9);  // the pointer and the eight button pieces
    EXPECT_NE(MenuManager_FindPicture(ptManager, "background.jpg"), nullptr);
    EXPECT_NE(ptManager->ptCursor->ptSprite, nullptr);
    EXPECT_EQ(Flow_GetTickRate(), 60);
    ASSERT_GT(RunUntil(ptManager, MENUMANAGER_INTERACTIVE), 0);
    EXPECT_EQ(ptManager->nItems, 3);
    PushKey(VK_DOWN);
    Tick(ptManager);
    EXPECT_EQ(ptManager->nActiveIndex, 1);
    // Escape leaves the program from the main screen.
    PushKey(VK_ESCAPE, true);
    Tick(ptManager);
    RunUntil(ptManager, MENUMANAGER_QUIT);
    Tick(ptManager);
    EXPECT_EQ(MenuManager_Get(), nullptr);
    EXPECT_EQ(Flow_GetRequest(), 1);
}
