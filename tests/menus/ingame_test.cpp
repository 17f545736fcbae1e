// The in-game menu waits idle until a fresh Escape (the key down now, up at the previous tick),
// opens once for a key held down, and opens by itself about five seconds after a single-player
// level ended. The keys come as window messages (the option "WinInput").
#include "menus_fixture.h"

#include "menus/introscreen.h"

namespace {

class InGameMenuTest : public MenusTest {
protected:
    void SetUp() override {
        MenusTest::SetUp();
        if (!UseWindowKeys()) GTEST_SKIP() << "no keyboard device";
    }
    void TearDown() override {
        AppContext_SetWinInput(0);
        MenusTest::TearDown();
    }
    // Escape down or up, then the keyboard read of the next tick.
    static void Escape(bool isDown) {
        App_WindowProc(nullptr, isDown ? WM_KEYDOWN : WM_KEYUP, VK_ESCAPE, (LPARAM)(1 << 16));
        Keyboard_Poll();
    }
};

}  // namespace

TEST_F(InGameMenuTest, AFreshEscapeOpensItOnceForAKeyHeldDown) {
    MenuManager* ptManager = LoadMenu(NewRoot(), 0, 0, 0);
    ASSERT_EQ(ptManager->eState, MENUMANAGER_IDLE);
    Tick(ptManager);
    EXPECT_EQ(ptManager->eState, MENUMANAGER_IDLE);
    Escape(true);
    Tick(ptManager);
    EXPECT_EQ(ptManager->eState, MENUMANAGER_OPEN);
    EXPECT_EQ(ptManager->nCurrentScreen, 900);  // the default screen expression
    // Back to idle while the key is still held: the held key does not open it again.
    ptManager->eState = MENUMANAGER_IDLE;
    Keyboard_Poll();
    Tick(ptManager);
    EXPECT_EQ(ptManager->eState, MENUMANAGER_IDLE);
    Escape(false);
    Tick(ptManager);
    EXPECT_EQ(ptManager->eState, MENUMANAGER_IDLE);
    Escape(true);
    Tick(ptManager);
    EXPECT_EQ(ptManager->eState, MENUMANAGER_OPEN);
    Escape(false);
}

// After a single-player level ended the menu opens by itself on the 152nd tick in state 10.
TEST_F(InGameMenuTest, TheEndOfALevelOpensItAfterItsCount) {
    EndLevel();
    MenuManager* ptManager = LoadMenu(NewRoot(), 0, 0, 0);
    int nTicks = 0;
    while (ptManager->eState == MENUMANAGER_IDLE && nTicks < 500) {
        Keyboard_Poll();
        Tick(ptManager);
        nTicks++;
    }
    EXPECT_EQ(nTicks, 152);
}

// Holding Escape on the intro's first tick ends the sequence at once without showing anything.
TEST_F(InGameMenuTest, EscapeOnTheIntrosFirstTickEndsIt) {
    ASSERT_NE(NewFlow(), nullptr);
    std::filesystem::create_directories("screens/intro");
    ScratchFolder::Put("screens/intro/veltmoor.jpg", Jpeg(32, 16, 200));
    IntroScreen* ptIntro = IntroScreen_New(INTROSCREEN_START, Flow_GetScreen());
    Escape(true);
    QTask_TriggerOptionalQTaskEventNoContext(&ptIntro->tQTask, QTASK_EVENT_RUN);
    EXPECT_EQ(QTask_GetFirstChildOfType(Flow_GetScreen(), IntroScreen_GetTaskType()), nullptr);
    EXPECT_EQ(Flow_GetRequest(), 3);
    Escape(false);
}
