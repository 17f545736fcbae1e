// The intro: the brightness of its pictures tick by tick, the fall-back to the common folder, the
// skip, a video that cannot start, and the flow request at its end.
#include "menus_fixture.h"

#include "menus/introscreen.h"
#include "menus/video.h"
#include "render/screentext.h"

namespace {

class IntroTest : public MenusTest {
protected:
    void SetUp() override {
        MenusTest::SetUp();
        ASSERT_NE(NewFlow(), nullptr);
        std::filesystem::create_directories("screens/intro");
    }
    static void Tick(IntroScreen* ptIntro) {
        QTask_TriggerOptionalQTaskEventNoContext(&ptIntro->tQTask, QTASK_EVENT_RUN);
    }
    static bool IsAlive() { return QTask_GetFirstChildOfType(Flow_GetScreen(), IntroScreen_GetTaskType()) != nullptr; }
};

}  // namespace

// A picture in mode 0: 0, 4, 8, ... over its first 30 ticks, 128 from tick 30 to 90, 0 at tick
// 120, negative at 121.
TEST_F(IntroTest, BrightnessRisesHoldsAndFalls) {
    const struct {
        int32 n, nBrightness;
    } atTicks[] = {{0, 0}, {1, 4}, {2, 8}, {3, 12}, {29, 123}, {30, 128}, {89, 128}, {90, 128}, {91, 123},
                   {119, 4}, {120, 0}, {121, -4}};
    for (const auto& t : atTicks) EXPECT_EQ(IntroScreen_Brightness(t.n, 90), t.nBrightness) << t.n;
    EXPECT_EQ(IntroScreen_Brightness(1230, 1230), 128);
}

TEST_F(IntroTest, PicturesFadeInTurnAndTheMainMenuIsAskedFor) {
    ScratchFolder::Put("screens/intro/veltmoor.jpg", Jpeg(32, 16, 200));
    std::filesystem::create_directories("screens/intro/english");
    ScratchFolder::Put("screens/intro/english/tervolm.jpg", Jpeg(64, 32, 200));  // the language's own
    IntroScreen* ptIntro = IntroScreen_New(INTROSCREEN_START, Flow_GetScreen());
    Tick(ptIntro);  // nothing shown yet: the first item is loaded
    ASSERT_NE(ptIntro->ptPicture, nullptr);
    EXPECT_EQ(TextGrid_GetMaxRowWidth(ptIntro->ptPicture->ptGrid), 32);
    std::vector<int32> anFade;
    for (int i = 0; i < 31; i++) {
        Tick(ptIntro);
        anFade.push_back(ptIntro->nFade);
    }
    EXPECT_EQ(anFade[0], 0);
    EXPECT_EQ(anFade[1], 4);
    EXPECT_EQ(anFade[30], 128);
    int nTicks = 31;
    while (ptIntro->nNextItem < 2 && nTicks < 500) {
        Tick(ptIntro);
        nTicks++;
    }
    EXPECT_EQ(nTicks, 122);  // 121 ticks of the first picture, then the second is loaded
    ASSERT_NE(ptIntro->ptPicture, nullptr);
    EXPECT_EQ(TextGrid_GetMaxRowWidth(ptIntro->ptPicture->ptGrid), 64);
    while (IsAlive() && nTicks < 500) {
        Tick(ptIntro);
        nTicks++;
    }
    EXPECT_FALSE(IsAlive());
    EXPECT_EQ(Flow_GetRequest(), 3);
}

// Minimising the window (the activation message with a non-zero high word) skips the sequence
// at the next tick, as holding Escape does.
TEST_F(IntroTest, SkippedOnTheFirstTickShowsNothing) {
    ScratchFolder::Put("screens/intro/veltmoor.jpg", Jpeg(32, 16, 200));
    IntroScreen* ptIntro = IntroScreen_New(INTROSCREEN_START, Flow_GetScreen());
    App_WindowProc(nullptr, WM_ACTIVATE, (WPARAM)(1u << 16), 0);
    EXPECT_TRUE(ptIntro->isSkipped);
    Tick(ptIntro);
    EXPECT_FALSE(IsAlive());
    EXPECT_EQ(Flow_GetRequest(), 3);
}

// A video that cannot start (the null backend renders no file) ends its item on the next tick.
TEST_F(IntroTest, AVideoThatCannotStartEndsItsItem) {
    static const char* const azItems[] = {"clip.avi"};
    IntroScreenContext tContext = {1, azItems, INTROSCREEN_CLOSING};
    QTask_New(Flow_GetScreen(), IntroScreen_GetTaskType(), &tContext, __FILE__, __LINE__);
    IntroScreen* ptIntro =
        reinterpret_cast<IntroScreen*>(QTask_GetFirstChildOfType(Flow_GetScreen(), IntroScreen_GetTaskType()));
    Tick(ptIntro);
    EXPECT_TRUE(IsAlive());
    EXPECT_FALSE(ptIntro->isVideoPlaying);
    EXPECT_FALSE(Video_IsActive());
    Tick(ptIntro);
    EXPECT_FALSE(IsAlive());
    EXPECT_EQ(Flow_GetRequest(), 11);  // the closing sequence ends the program
}

TEST_F(IntroTest, AnUnknownModeIsFatal) {
    EXPECT_THROW(IntroScreen_New(3, Flow_GetScreen()), ErrorExit);
    EXPECT_NE(tCapture.Fatal().back().find("Invalid introscreen mode"), std::string::npos);
}
