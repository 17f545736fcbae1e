// The menus' background effect, push buttons and the graphics-capabilities viewer on the null
// device: the layers' transforms and figure counts, the strips one draw queues, a button's hit box
// taken from its text, and the capabilities text of the open display.
#include "menus_fixture.h"

#include <cmath>

#include "app/taskfiles.h"
#include "gameplay/objects/editor/gfxcapsviewer.h"
#include "menus/backgroundfx.h"
#include "menus/menuitem.h"
#include "menus/pushbutton.h"
#include "render/font.h"
#include "render/screentext.h"

namespace {

class BackgroundFXTest : public MenusTest {};

TEST_F(BackgroundFXTest, AtTimeZeroTheLayersAreUnturnedAtTheirScales) {
    const float avScale[3] = {1.5f, 1.3f, 2.0f};
    const float avOffset[3][2] = {{200, 300}, {400, 250}, {150, 250}};
    for (int32 i = 0; i < 3; i++) {
        // At time 0 there is no turn, so m0 equals the scale s and m1 is 0; tx and ty then hold
        // the layer's bare offset.
        BackgroundFXLayer L = BackgroundFX_GetLayer(i, 0.0f);
        EXPECT_FLOAT_EQ(L.s, avScale[i]) << i;
        EXPECT_FLOAT_EQ(L.m0, avScale[i]) << i;
        EXPECT_FLOAT_EQ(L.m1, 0.0f) << i;
        EXPECT_FLOAT_EQ(L.tx, avOffset[i][0]);
        EXPECT_FLOAT_EQ(L.ty, avOffset[i][1]);
    }
    // Layer 1 turns by 0.002 a tick: a quarter turn after 785.4 ticks.
    BackgroundFXLayer L = BackgroundFX_GetLayer(0, 500.0f);
    // Both m0 and m1 carry the layer's scale, so atan2 cancels it and leaves the angle alone: 500
    // ticks * 0.002 = 1 radian.
    EXPECT_NEAR(std::atan2(L.m1, L.m0), 1.0, 1e-5);
    // The third layer's scale swings about 2.0 with the sine of the time: 450 ticks give a sine
    // argument of 1.5.
    EXPECT_NEAR(BackgroundFX_GetLayer(2, 450.0f).s, 2.0 + std::sin(1.5), 1e-5);
}

TEST_F(BackgroundFXTest, TheFiguresGiveTheirStripCounts) {
    EXPECT_EQ(BackgroundFX_CountStrips(0, 0.0f), 21 + 21);  // set A: the grid alone
    EXPECT_EQ(BackgroundFX_CountStrips(0, 1234.0f), 42);
    EXPECT_EQ(BackgroundFX_CountStrips(1, 0.0f), 5 + 2);
    EXPECT_EQ(BackgroundFX_CountStrips(2, 0.0f), 5 + 1);
    // Radius 100 at 1.3 and 200 at 3.0 both end at 40, while 60 at 1.0 stays below the cap with
    // 18.
    EXPECT_EQ(BackgroundFX_CircleSegments(100, 1.3f), 40);  // the cap
    EXPECT_EQ(BackgroundFX_CircleSegments(60, 1.0f), 18);
    EXPECT_EQ(BackgroundFX_CircleSegments(200, 3.0f), 40);
}

TEST_F(BackgroundFXTest, ATaskCountsTicksAndDrawsEveryLayerTwice) {
    BackgroundFX* f = BackgroundFX_New(NewRoot());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->vTime, 0.0f);
    for (int i = 0; i < 3; i++) QTask_TriggerOptionalQTaskEventNoContext(&f->tQTask, QTASK_EVENT_RUN);
    EXPECT_EQ(f->vTime, 3.0f);
    // The draw event is triggered below without a result to check, so the handler's presence is
    // tested on its own.
    ASSERT_NE(QTask_GetQTaskEventHandler(BackgroundFX_GetType(), Screen_GetDrawEvent()), nullptr);
    // The sum of the three layers' strip counts: 42 + 7 + 6 = 55.
    EXPECT_EQ(BackgroundFX_DrawLayers(3.0f), 55);
    QTask_TriggerOptionalQTaskEvent(&f->tQTask, Screen_GetDrawEvent(), nullptr);  // no view: queued nowhere, no fault
    BackgroundFX_Delete(f);
}

TEST_F(BackgroundFXTest, APushButtonRegistersTheRectangleOfItsText) {
    PutMenuFont();
    Font* ptFont = Font_Load("LOCAL:menusystem/main/font1.fnt");
    ASSERT_NE(ptFont, nullptr);
    ScreenText* ptText = ScreenText_Create(ptFont, 120.0f, 64.0f, "START");
    QTask* ptHolder = MenuItemTask_New(NewRoot());
    PushButton* b = PushButton_Create(ptHolder, 7, 0, 0, 0, 0, 0, nullptr, ptText);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(MenuItem_GetFields(&b->tItem.tQTask)->nItemId, 7);
    QTask_TriggerOptionalQTaskEventNoContext(ptHolder, QTASK_EVENT_RUN);
    MenuItemTask* h = reinterpret_cast<MenuItemTask*>(ptHolder);
    // The cast holds only while the list link is the first member of MenuItemHitBox.
    MenuItemHitBox* ptBox = reinterpret_cast<MenuItemHitBox*>(List_First(&h->tHitBoxes));
    ASSERT_NE(ptBox, nullptr);
    EXPECT_EQ(ptBox->ptOwner, &b->tItem.tQTask);
    ScreenTextRect r;
    ScreenText_GetRect(ptText, &r);
    EXPECT_EQ(ptBox->vX, 120.0f);
    EXPECT_EQ(ptBox->vY, 64.0f);
    EXPECT_EQ(ptBox->vWidth, r.vWidth);
    // Without this check, a text measured as zero wide would still match its box.
    EXPECT_GT(r.vWidth, 0.0f);
    // The mouse on the text activates the button.
    MenuItemInput tInput = {125, 70, MENUITEM_INPUT_SELECT};
    // The point lies 5 and 6 units past the box's corner at (120, 64).
    MenuItem_SendInput(ptHolder, &tInput);
    QTask_TriggerOptionalQTaskEventNoContext(ptHolder, QTASK_EVENT_RUN);
    QTask_TriggerOptionalQTaskEventNoContext(ptHolder, QTASK_EVENT_RUN);
    EXPECT_EQ(MenuItem_FindActive(ptHolder), &b->tItem.tQTask);
    // Users go before what they use: the holder with its button, then the text the button was
    // given, then the font of that text.
    QTask_Delete(ptHolder);
    ScreenText_Free(ptText);
    Font_Free(ptFont);
}

TEST_F(BackgroundFXTest, TheCapsViewerAnswersTheOpenDisplaysCapabilities) {
    QTask* ptViewer = QTask_New(NewRoot(), GFXCapsViewer_GetType(), nullptr, __FILE__, __LINE__);
    const char* zText = nullptr;
    // The handler answers by writing through the address of zText, which starts as null so that an
    // unanswered event stops at the assertion before the string is built.
    QTask_TriggerOptionalQTaskEvent(ptViewer, TaskFiles_GetPrintQTaskInfoEvent(), &zText);
    ASSERT_NE(zText, nullptr);
    const std::string z(zText);
    EXPECT_NE(z.find("Max texture: "), std::string::npos) << z;
    EXPECT_NE(z.find("Back buffer: 640x480"), std::string::npos) << z;
}

}  // namespace
