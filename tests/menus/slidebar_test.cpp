// The slide bar on the null device, with the "slider" and "slidevert" sprites of our menu set: a
// stepped bar moves in steps and not past its ends, a bar of one step stays at 0 (no division by
// zero), a held button acts at once, after 30 ticks and then every 4, and the wheel moves the bar
// that holds the manager's capture.
#include "widgets_fixture.h"

#include <cmath>

#include "menus/slidebar.h"

namespace {

const char* SlideBarDeclaration() {
    return "Task_DeclareParameters(\"SlideBar\", \"Sprite Resource\", \"String32\", \"Horizontal\", \"bool8\", "
           "\"Size\", \"Int32\", \"Get Data Script\", \"VarString\", \"Set Data Script\", \"VarString\", "
           "\"Modify Data Script\", \"VarString\", \"Carret Speed\", \"VarString\", \"Set Num Options\", "
           "\"VarString\", \"isEnabled Expression\", \"VarString\");\n";
}

class SlideBarTest : public WidgetsTest {
protected:
    MenuManager* Open(const std::string& zSteps, const std::string& zGetData = "0") {
        return OpenScreen(SlideBarDeclaration(),
                          MenuFrameLine(901, "Row", 100, 100, 300, 40, 1,
                                        ", Task_New(902, \"SlideBar\", \"Volume\", \"slider\", 1, 100, \"" + zGetData +
                                            "\", \"\", \"Test_Modified()\", \"\", \"" + zSteps + "\", \"\")"));
    }
    static SlideBar* Bar() { return reinterpret_cast<SlideBar*>(LevelQTaskID_GetTask(902)); }
};

TEST_F(SlideBarTest, TakesItsSizeFromItsSprites) {
    Open("");
    ASSERT_NE(Bar(), nullptr);
    ASSERT_NE(Bar()->ptCarret, nullptr);
    EXPECT_EQ(Bar()->tWindow.nWidth, 12 + 100 + 12 + 6);  // both arrows, the track and 6
    EXPECT_EQ(Bar()->tWindow.nHeight, 12 + 4);
}

TEST_F(SlideBarTest, AStepsBarMovesInQuartersAndStopsAtItsEnds) {
    MenuManager* ptManager = Open("5");
    EXPECT_EQ(Bar()->nNumOptions, 5);
    EXPECT_DOUBLE_EQ(Bar()->vValue, 0.0);  // step 0: 0.5 / 5 quantised
    struct Case {
        uint32 nKey;
        double vValue;
        int nValue, nModified;
    } atCases[] = {{VK_RIGHT, 0.25, 1, 1}, {VK_RIGHT, 0.5, 2, 2}, {VK_RIGHT, 0.75, 3, 3}, {VK_RIGHT, 1.0, 4, 4},
                   {VK_RIGHT, 1.0, 4, 4},  {VK_LEFT, 0.75, 3, 5},  {VK_LEFT, 0.5, 2, 6}};
    for (const Case& c : atCases) {
        TapKey(ptManager, c.nKey);
        EXPECT_DOUBLE_EQ(Bar()->vValue, c.vValue);
        EXPECT_EQ(Bar()->nValue, c.nValue);
        EXPECT_EQ(widgets::g_nModified, c.nModified);
    }
    Frame(ptManager);
}

// "Set Num Options" of 1 would divide by zero in the step and the quantising: the bar has one
// position, 0, and the keys change nothing.
TEST_F(SlideBarTest, ABarOfOneStepStaysAtZero) {
    MenuManager* ptManager = Open("1", "3");
    for (uint32 nKey : {VK_RIGHT, VK_LEFT, VK_RIGHT}) {
        TapKey(ptManager, nKey);
        EXPECT_EQ(Bar()->vValue, 0.0);
        EXPECT_EQ(Bar()->nValue, 0);
    }
    EXPECT_EQ(widgets::g_nModified, 0);
    Frame(ptManager);
}

TEST_F(SlideBarTest, ContinuousBarMovesByItsStep) {
    MenuManager* ptManager = Open("", "0.5");
    EXPECT_DOUBLE_EQ(Bar()->vValue, 0.5);
    TapKey(ptManager, VK_RIGHT);
    EXPECT_NEAR(Bar()->vValue, 0.55, 1e-6);
    EXPECT_EQ(Bar()->nValue, 0);
}

// A scroll bar of the list widgets, run directly with the manager's mouse held on its down arrow.
TEST_F(SlideBarTest, AHeldButtonRepeatsAfter30TicksThenEvery4) {
    MenuManager* ptManager = Open("");
    SlideBar* ptBar = SlideBar_NewScrollBar(ptManager);
    SlideBar_Place(ptBar, 400, 100, 300, 101);  // steps of 0.01
    SlideBar_DrawBar(ptBar, nullptr);            // places the arrows
    MenuWindow* ptUp = reinterpret_cast<MenuWindow*>(ptBar->ptButtonUp);
    ptManager->nMouseX = ptUp->nX + ptUp->nWidth / 2;
    ptManager->nMouseY = ptUp->nY + ptUp->nHeight / 2;
    std::vector<int> anChanges;
    int32 nLast = SlideBar_GetStep(ptBar);
    for (int nTick = 0; nTick < 45; nTick++) {
        ptManager->isMouseDown = 1;
        ptManager->isMousePressed = nTick == 0;
        SlideBar_RunBar(ptBar);
        if (SlideBar_GetStep(ptBar) != nLast) anChanges.push_back(nTick);
        nLast = SlideBar_GetStep(ptBar);
    }
    EXPECT_EQ(anChanges, std::vector<int>({0, 30, 34, 38, 42}));
    EXPECT_EQ(MenuManager_GetCaptureTask(ptManager), &ptBar->tWindow.tQTask);
    // Released: the wheel moves the bar that holds the capture.
    ptManager->isMouseDown = ptManager->isMousePressed = 0;
    ptManager->nWheel = 1;
    SlideBar_RunBar(ptBar);
    EXPECT_EQ(SlideBar_GetStep(ptBar), 6);
    ptManager->nWheel = -1;
    SlideBar_RunBar(ptBar);
    SlideBar_RunBar(ptBar);
    EXPECT_EQ(SlideBar_GetStep(ptBar), 4);
    // Another bar without the capture ignores the wheel.
    SlideBar* ptOther = SlideBar_NewScrollBar(ptManager);
    SlideBar_Place(ptOther, 450, 100, 300, 11);
    SlideBar_RunBar(ptOther);
    EXPECT_EQ(SlideBar_GetStep(ptOther), 0);
    ptManager->nWheel = 0;
    SlideBar_Delete(ptOther);
    SlideBar_Delete(ptBar);
}

}  // namespace
