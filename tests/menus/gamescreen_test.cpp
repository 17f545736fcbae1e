// The game screen: it owns the HUD's status screen (with its scrollers and message screen) and the
// in-game menu, and deleting it deletes both.
#include "hud_fixture.h"

#include "menus/gamescreen.h"

namespace {

class GameScreenTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        GameScreen_RegisterTaskType();
        ScratchFolder::Put("menusystem/ingamemenu.qsc",
                           MenuScript("\"900\", -1, \"LOCAL:menusystem/main/menu.res\", 0, \"\""));
    }
    void TearDown() override {
        GameScreen_UnregisterTaskType();
        HudTest::TearDown();
    }
};

TEST_F(GameScreenTest, OwnsTheStatusScreenAndTheMenuAndDeletesThemWithItself) {
    QTask* ptTask = GameScreen_New(ptRoot);
    GameScreen* ptScreen = reinterpret_cast<GameScreen*>(ptTask);
    ASSERT_NE(ptScreen->ptStatusScreen, nullptr);
    EXPECT_EQ(QTask_GetParent(ptScreen->ptStatusScreen), ptTask);
    EXPECT_EQ(StatusScreen_Get(), reinterpret_cast<StatusScreen*>(ptScreen->ptStatusScreen));
    ASSERT_NE(StatusMessageScreen_Get(), nullptr);
    EXPECT_EQ(QTask_GetParent(StatusMessageScreen_Get()), ptScreen->ptStatusScreen);
    StatusScreen* ptHudOfScreen = reinterpret_cast<StatusScreen*>(ptScreen->ptStatusScreen);
    MenuManager* ptMenu = GameScreen_GetMenu(ptScreen);
    ASSERT_NE(ptMenu, nullptr);
    QTaskRef* ptMenuRef = QTaskRef_New(&ptMenu->tQTask, __FILE__, __LINE__);
    QTask_Delete(ptTask);
    EXPECT_EQ(QReference_GetObjectOrNull(ptMenuRef), nullptr);
    EXPECT_NE(StatusScreen_Get(), ptHudOfScreen);  // messages no longer go to the deleted one
    QReference_DeleteAndClear(&ptMenuRef, &QTask_tQTaskRefMemPool);
}

}  // namespace
