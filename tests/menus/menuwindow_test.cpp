// The menu window base type: the layout of every line-up mode, the align modes, and the mouse
// flags a widget gets from its manager.
#include "menus_fixture.h"

#include "menus/cursor.h"
#include "render/display.h"
#include "render/renderqueue.h"

namespace {

struct LayoutCase {
    const char* zName;
    int32 eMode;
    int32 nChildren;
    int32 nChildW, nChildH;
    std::vector<int32> anX, anY;  // expected positions of the children
};

}  // namespace

// The parent stands at (100, 50) and is 200 wide, 100 high, spacing 4; children keep (7, 9)
// where the mode leaves them.
TEST_F(MenusTest, LayoutOfEveryLineUpMode) {
    const LayoutCase atCases[] = {
        {"none", LINEUPMODE_NONE, 3, 20, 20, {7, 7, 7}, {9, 9, 9}},
        {"vert top", LINEUPMODE_VERT_TOP, 3, 20, 20, {7, 7, 7}, {54, 78, 102}},
        // Three children of 20 in 100: gaps of 10 at nY + 10, + 40, + 70.
        {"vert centre", LINEUPMODE_VERT_CENTRE, 3, 20, 20, {7, 7, 7}, {60, 90, 120}},
        // nSpaceY stays below the last child: 50 + 100 - 3 * 4 - 60 = 78.
        {"vert bottom", LINEUPMODE_VERT_BOTTOM, 3, 20, 20, {7, 7, 7}, {78, 102, 126}},
        {"hor left", LINEUPMODE_HOR_LEFT, 3, 20, 20, {104, 128, 152}, {9, 9, 9}},
        {"hor centre", LINEUPMODE_HOR_CENTRE, 3, 20, 20, {135, 190, 245}, {9, 9, 9}},
        {"hor right", LINEUPMODE_HOR_RIGHT, 3, 20, 20, {228, 252, 276}, {9, 9, 9}},
        {"vert fillout", LINEUPMODE_VERT_FILLOUT, 3, 20, 20, {7, 7, 7}, {54, 90, 126}},
        {"hor fillout", LINEUPMODE_HOR_FILLOUT, 3, 20, 20, {104, 190, 276}, {9, 9, 9}},
        // One child: the divisor is 1, the gap the whole free width, the child at nX + nSpaceX.
        {"hor fillout one", LINEUPMODE_HOR_FILLOUT, 1, 20, 20, {104}, {9}},
    };
    for (const LayoutCase& c : atCases) {
        QTask* ptRoot = NewRoot();
        MenuWindow* ptParent = reinterpret_cast<MenuWindow*>(MenuWindow_New(ptRoot, nullptr));
        ptParent->nX = 100;
        ptParent->nY = 50;
        ptParent->nWidth = 200;
        ptParent->nHeight = 100;
        ptParent->eLineUpMode = c.eMode;
        std::vector<MenuWindow*> aptChildren;
        for (int i = 0; i < c.nChildren; i++) {
            MenuWindow* ptChild = reinterpret_cast<MenuWindow*>(MenuWindow_New(&ptParent->tQTask, nullptr));
            ptChild->nX = 7;
            ptChild->nY = 9;
            ptChild->nWidth = c.nChildW;
            ptChild->nHeight = c.nChildH;
            aptChildren.push_back(ptChild);
        }
        QTask_TriggerQTaskEventNoContext(&ptParent->tQTask, MenuWindow_GetSizeEvent());
        for (int i = 0; i < c.nChildren; i++) {
            EXPECT_EQ(aptChildren[i]->nX, c.anX[i]) << c.zName << " child " << i;
            EXPECT_EQ(aptChildren[i]->nY, c.anY[i]) << c.zName << " child " << i;
        }
    }
}

TEST_F(MenusTest, AlignModesPlaceAChildInItsParent) {
    const struct {
        int32 eAlignX, eAlignY;
        int32 nX, nY;
    } atCases[] = {
        {ALIGNMODE_NONE, 0, 7, 9},
        {ALIGNMODE_CENTRE, 1, 100 + (200 - 21) / 2, 50 + (100 - 21) / 2},
        {ALIGNMODE_LEFT, 2, 100, 9},
    };
    for (const auto& c : atCases) {
        MenuWindow* ptParent = reinterpret_cast<MenuWindow*>(MenuWindow_New(NewRoot(), nullptr));
        ptParent->nX = 100;
        ptParent->nY = 50;
        ptParent->nWidth = 200;
        ptParent->nHeight = 100;
        MenuWindow* ptChild = reinterpret_cast<MenuWindow*>(MenuWindow_New(&ptParent->tQTask, nullptr));
        ptChild->nX = 7;
        ptChild->nY = 9;
        ptChild->nWidth = ptChild->nHeight = 21;
        ptChild->eAlignModeX = c.eAlignX;
        ptChild->eAlignModeY = c.eAlignY;
        QTask_TriggerQTaskEventNoContext(&ptParent->tQTask, MenuWindow_GetSizeEvent());
        EXPECT_EQ(ptChild->nX, c.nX) << c.eAlignX;
        EXPECT_EQ(ptChild->nY, c.nY) << c.eAlignY;
    }
    // A child wider than its parent: the halving rounds toward minus infinity.
    MenuWindow* ptParent = reinterpret_cast<MenuWindow*>(MenuWindow_New(NewRoot(), nullptr));
    ptParent->nWidth = 10;
    MenuWindow* ptChild = reinterpret_cast<MenuWindow*>(MenuWindow_New(&ptParent->tQTask, nullptr));
    ptChild->nWidth = 13;
    ptChild->eAlignModeX = ALIGNMODE_CENTRE;
    QTask_TriggerQTaskEventNoContext(&ptParent->tQTask, MenuWindow_GetSizeEvent());
    EXPECT_EQ(ptChild->nX, -2);
}

// The mouse flags of a window over ticks of the manager's state: cursor position, button held,
// pressed and released this tick, the window's flags after each update.
TEST_F(MenusTest, MouseFlagsTruthTable) {
    MenuManager* ptManager = LoadMenu(NewRoot(), 0, 0, 0);
    QTask* ptRoot = NewRoot();
    MenuWindow* ptA = reinterpret_cast<MenuWindow*>(MenuWindow_New(ptRoot, ptManager));
    MenuWindow* ptB = reinterpret_cast<MenuWindow*>(MenuWindow_New(ptRoot, ptManager));
    const struct {
        const char* zStep;
        int32 x, y;
        uint8 isDown, isPressed, isReleased;
        uint8 aHovered, aPressed, aClicked;
        uint8 bHovered, bPressed, bClicked;
    } atSteps[] = {
        // A is 10..50 x 10..50, B is 60..100 x 10..50 (edges outside).
        {"over A", 20, 20, 0, 0, 0, 1, 0, 0, 0, 0, 0},
        {"on A's left edge", 10, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"on A's right edge", 50, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"press on A", 20, 20, 1, 1, 0, 1, 1, 0, 0, 0, 0},
        {"held, still on A", 21, 20, 1, 0, 0, 1, 1, 0, 0, 0, 0},
        {"held, over B", 70, 20, 1, 0, 0, 0, 1, 0, 0, 0, 0},  // B does not even hover
        {"released over B", 70, 20, 0, 0, 1, 0, 0, 0, 1, 0, 0},  // and clicks neither
        {"press on B", 70, 20, 1, 1, 0, 0, 0, 0, 1, 1, 0},
        {"release on B", 71, 20, 0, 0, 1, 0, 0, 0, 1, 0, 1},
        {"moved off", 200, 200, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& t : atSteps) {
        ptManager->nMouseX = t.x;
        ptManager->nMouseY = t.y;
        ptManager->isMouseDown = t.isDown;
        ptManager->isMousePressed = t.isPressed;
        ptManager->isMouseReleased = t.isReleased;
        ptManager->ptCursor->isMoved = 1;
        MenuWindow_UpdateMouse(10, 10, ptA, 40, 40, nullptr, nullptr);
        MenuWindow_UpdateMouse(60, 10, ptB, 40, 40, nullptr, nullptr);
        EXPECT_EQ(ptA->isHovered, t.aHovered) << t.zStep;
        EXPECT_EQ(ptA->isPressed, t.aPressed) << t.zStep;
        EXPECT_EQ(ptA->isClicked, t.aClicked) << t.zStep;
        EXPECT_EQ(ptB->isHovered, t.bHovered) << t.zStep;
        EXPECT_EQ(ptB->isPressed, t.bPressed) << t.zStep;
        EXPECT_EQ(ptB->isClicked, t.bClicked) << t.zStep;
    }
    // Without a moved cursor and with no button change the mouse counts as not there.
    ptManager->nMouseX = ptManager->nMouseY = 20;
    ptManager->isMouseDown = ptManager->isMousePressed = ptManager->isMouseReleased = 0;
    ptManager->ptCursor->isMoved = 0;
    MenuWindow_UpdateMouse(10, 10, ptA, 40, 40, nullptr, nullptr);
    EXPECT_FALSE(ptA->isHovered);
}

// Counts the draw calls of whatever the function queues in one frame of a full-screen view.
static int DrawCallsOf(void (*pfDraw)(void* pxUser), void* pxUser) {
    RenderView tView;
    RenderView_Init(&tView, 1);
    RenderViewRect tRect = {0.0f, 0.0f, 640.0f, 480.0f};
    RenderView_SetViewport(&tView, &tRect);
    Display_SwapBuffers();
    RenderView_Queue(&tView, 1);
    D3D8_SetRecording(1);
    D3D8_ClearCalls();
    pfDraw(pxUser);
    Display_RenderFrame();
    int n = D3D8_CountCalls(D3D8OP_DRAW) + D3D8_CountCalls(D3D8OP_DRAWUP) + D3D8_CountCalls(D3D8OP_DRAWINDEXED) +
            D3D8_CountCalls(D3D8OP_DRAWINDEXEDUP);
    RenderView_Free(&tView);
    return n;
}

TEST_F(MenusTest, HighlightDrawsABorderAndAShade) {
    MenuWindow* ptWindow = reinterpret_cast<MenuWindow*>(MenuWindow_New(NewRoot(), nullptr));
    ptWindow->nX = 100;
    ptWindow->nY = 100;
    ptWindow->nWidth = 50;
    ptWindow->nHeight = 20;
    int nWithShade = DrawCallsOf([](void* px) { MenuWindow_DrawHighlight((MenuWindow*)px, 1.0f, 1.0f, 1); }, ptWindow);
    int nWithout = DrawCallsOf([](void* px) { MenuWindow_DrawHighlight((MenuWindow*)px, 0.0f, 1.0f, 0); }, ptWindow);
    EXPECT_GT(nWithout, 0);
    EXPECT_GT(nWithShade, nWithout);  // the shade is one more strip
}
