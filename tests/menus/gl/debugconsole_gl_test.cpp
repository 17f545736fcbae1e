// The open debug console drawn through the gl backend in a window of SDL's offscreen driver, in the
// built-in debug font: its title bar, a channel's lines and the command line over the translucent
// background of the active window match the reference picture.
#include <vector>

#include "app/console.h"
#include "app/debugconsole.h"
#include "app/input.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/timer.h"
#include "menus/console/debugconsoletask.h"
#include "render/font_fixture.h"
#include "support/png_file.h"
#include "task/qtask.h"

class DebugConsoleGlTest : public RenderFontTest {
protected:
    // The game's start-up on to the console window's type: the channels, the key focus, the
    // parameter and task-file modules and the console task.
    DebugConsoleGlTest() { zLastRow = "DebugConsoleWindow_RegisterTaskType"; }
    void SetUp() override {
        hWnd = RenderTest_OpenGlWindow("DebugConsoleGlTest");
        if (!hWnd) GTEST_SKIP() << "no offscreen video driver";
        zBackend = "gl";
        RenderFontTest::SetUp();
        SetMode(640, 480);
        Timer_SetClock([]() -> int64 { return 5000; });
        isStarted = true;
    }
    void TearDown() override {
        if (isStarted) Timer_SetClock(nullptr);
        if (hWnd) RenderFontTest::TearDown();
        RenderTest_CloseGlWindow(hWnd, "DebugConsoleGlTest");
    }
    HWND hWnd = nullptr;
    bool isStarted = false;
};

TEST_F(DebugConsoleGlTest, OpenConsoleMatchesItsReferencePicture) {
    std::string zFont = ScratchFolder::Get(ZUL_DEBUG_FONT);
    ASSERT_FALSE(zFont.empty()) << ZUL_DEBUG_FONT;
    ScratchFolder::Put("debug.fnt", zFont);
    QTask* ptConsole = DebugConsoleTask_New(nullptr, 1);
    QTask_TriggerEventRecursive(ptConsole, TaskParams_GetUpdateInternalDataEvent(), nullptr);
    DebugConsoleTask* ptRecord = DebugConsoleTask_Get();
    ASSERT_GT(ptRecord->nRows, 10) << "the grid is built on the font and the mode";
    ASSERT_GT(ptRecord->nColumns, 40);
    DebugConsole_Push(DebugConsole_GetDefaultId());
    DebugConsole_Printf("Console: ls -la ~/{x,y} [OK] 42%%\nsecond line\n");
    DebugConsole_Pop();
    DebugConsoleTask_SetVisible(1);
    DebugConsoleTask_SetActive(1);
    QTask_TriggerQTaskEventNoContext(ptConsole, QTASK_EVENT_RUN);
    for (char c : std::string("help")) KeyFocus_PushKey(0, (uint8)c);
    QTask_TriggerQTaskEventNoContext(ptConsole, QTASK_EVENT_RUN);

    Display_SetClearColour(0, 0, 64);
    Display_SwapBuffers();
    Display_RenderFrame();  // the console draws at the frame's end
    Display_SwapBuffers();
    std::vector<uint8> anShot(640 * 480 * 3);
    Display_Snapshot(anShot.data());
    QTask_Delete(ptConsole);
    PngImage tImage = Png_FromSnapshot(anShot, 640, 320, 64);

    // The white background at half alpha over the dark blue clear colour, right of the text.
    const uint8* pn = &tImage.anRgb[((size_t)60 * 320 + 300) * 3];
    EXPECT_NEAR(pn[0], 128, 4);
    EXPECT_NEAR(pn[2], 160, 4);
    std::string zPath = std::string(ZUL_FIXTURES) + "/render/debug_console.png";
    PngImage tReference;
    ASSERT_TRUE(Png_Reference(zPath, tImage, &tReference)) << zPath;
    ASSERT_EQ(tReference.anRgb.size(), tImage.anRgb.size());
    EXPECT_LE(Png_CountOff(tImage, tReference), 20) << "pixels off the reference";
}
