// The intro's video: a one-second AVI made by the test plays to its end on the graphs' clock, its
// frames come out as B,G,R,A pictures, and the intro draws them and ends its item at the
// completion event; a file that is not a video does not start.
#include "menus_fixture.h"

#include "menus/introscreen.h"
#include "menus/video.h"
#include "render/display.h"
#include "render/screentext.h"
#include "support/avi_file.h"

namespace {

uint64_t g_nNowMs;
uint64_t VirtualNow(void) { return g_nNowMs; }

// Frame i: blue 8 i, green 255 - 8 i, red 100.
void FrameColour(int i, uint8_t* pnBgr) {
    pnBgr[0] = (uint8_t)(8 * i);
    pnBgr[1] = (uint8_t)(255 - 8 * i);
    pnBgr[2] = 100;
}

class VideoTest : public MenusTest {
protected:
    void SetUp() override {
        MenusTest::SetUp();
        g_nNowMs = 0;
        DShow_SetClock(VirtualNow);
        DShow_SetBackend(DShow_GetAvBackend());
        std::filesystem::create_directories("screens/intro");
        ASSERT_TRUE(AviFile_Write("screens/intro/clip.avi", 32, 16, 30, 30, FrameColour));
    }
    void TearDown() override {
        Video_Stop();
        DShow_SetClock(nullptr);
        MenusTest::TearDown();
    }
};

}  // namespace

TEST_F(VideoTest, AOneSecondAviPlaysToItsEnd) {
    ASSERT_TRUE(Video_Open("LOCAL:screens/intro/CLIP.avi"));  // any letter case, as LOCAL: names take
    Video_Poll();
    const DShowFrame* ptFrame = Video_GetFrame();
    ASSERT_NE(ptFrame, nullptr);
    EXPECT_EQ(ptFrame->nWidth, 32);
    EXPECT_EQ(ptFrame->nHeight, 16);
    EXPECT_EQ(ptFrame->pnPixels[0], 0);  // frame 0
    EXPECT_EQ(ptFrame->pnPixels[1], 255);
    EXPECT_EQ(ptFrame->pnPixels[2], 100);
    g_nNowMs = 500;  // frame 15
    Video_Poll();
    ptFrame = Video_GetFrame();
    EXPECT_EQ(ptFrame->pnPixels[0], 8 * 15);
    EXPECT_EQ(ptFrame->pnPixels[(16 * 32 - 1) * 4 + 1], 255 - 8 * 15);
    EXPECT_TRUE(Video_IsActive());
    g_nNowMs = 990;  // the last frame shows, its time not yet over
    Video_Poll();
    EXPECT_EQ(Video_GetFrame()->pnPixels[0], 8 * 29);
    EXPECT_TRUE(Video_IsActive());
    g_nNowMs = 1000;
    EXPECT_EQ(Video_Poll(), 1);  // the completion event
    EXPECT_FALSE(Video_IsActive());
    EXPECT_EQ(Video_Poll(), 0);
}

TEST_F(VideoTest, AFileThatIsNotAVideoDoesNotStart) {
    ScratchFolder::Put("screens/intro/fake.avi", "RIFF but not a video");
    EXPECT_FALSE(Video_Open("LOCAL:screens/intro/fake.avi"));
    EXPECT_FALSE(Video_Open("LOCAL:screens/intro/missing.avi"));
    Video_Stop();
    DShow_SetBackend(nullptr);  // the null backend renders no file at all
    EXPECT_FALSE(Video_Open("LOCAL:screens/intro/clip.avi"));
}

// The intro plays the video item: its frames reach the picture the screen draws, and the
// completion event ends the item (here the closing sequence: the flow is asked to end).
TEST_F(VideoTest, IntroDrawsTheFramesAndEndsAtTheCompletionEvent) {
    ASSERT_NE(NewFlow(), nullptr);
    static const char* const azItems[] = {"clip.avi"};
    IntroScreenContext tContext = {1, azItems, INTROSCREEN_CLOSING};
    QTask* ptTask = QTask_New(Flow_GetScreen(), IntroScreen_GetTaskType(), &tContext, __FILE__, __LINE__);
    IntroScreen* ptIntro = reinterpret_cast<IntroScreen*>(ptTask);
    auto tick = [&] { QTask_TriggerOptionalQTaskEventNoContext(ptTask, QTASK_EVENT_RUN); };
    auto frame = [&] {
        Display_SwapBuffers();
        QTask_TriggerOptionalQTaskEvent(ptTask, Screen_GetDrawEvent(), nullptr);
        Display_RenderFrame();
    };
    tick();  // the item starts
    ASSERT_TRUE(ptIntro->isVideoPlaying);
    tick();
    frame();
    ScreenImage* ptPicture = IntroScreen_GetVideoPicture();
    ASSERT_NE(ptPicture, nullptr);
    EXPECT_EQ(TextGrid_GetMaxRowWidth(ptPicture->ptGrid), 32);
    for (g_nNowMs = 100; g_nNowMs < 1000; g_nNowMs += 100) {
        tick();
        frame();
        ASSERT_TRUE(ptIntro->isVideoPlaying) << g_nNowMs;
    }
    g_nNowMs = 1000;
    tick();  // the completion event: the item is finished, and nothing follows in the closing sequence
    EXPECT_EQ(QTask_GetFirstChildOfType(Flow_GetScreen(), IntroScreen_GetTaskType()), nullptr);
    EXPECT_EQ(Flow_GetRequest(), 11);
    EXPECT_EQ(IntroScreen_GetVideoPicture(), nullptr);
}
