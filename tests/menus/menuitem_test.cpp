// Code-built menu items: neighbour moves over disabled items, the two-step activation, and the
// holder's choice between the keyboard and the mouse path with inclusive hit-box edges.
#include "menus_fixture.h"

#include "menus/menuitem.h"

namespace {

// An item with a hit box of its own, as the computer's items are.
struct BoxItem {
    MenuItem tItem;
    MenuItemHitBox tBox;
    float vX, vY, vW, vH;
};

uint16 g_eBoxItem = QTASK_TYPE_UNDEFINED;

void BoxItem_Hitbox(QTask* ptQTask, void* pxContext) {
    BoxItem* p = reinterpret_cast<BoxItem*>(ptQTask);
    MenuItem_AddHitBox(static_cast<List*>(pxContext), &p->tBox, ptQTask, p->vX, p->vY, p->vW, p->vH);
}

class MenuItemTest : public MenusTest {
protected:
    void SetUp() override {
        MenusTest::SetUp();
        g_eBoxItem = QTaskType_New("TestBoxItem", (int32)sizeof(BoxItem), MenuItem_GetTaskType(), 0, 0);
        QTask_LinkQTaskEventHandler(g_eBoxItem, MenuItem_GetHitboxEvent(), BoxItem_Hitbox, __FILE__, __LINE__);
        ptHolder = MenuItemTask_New(NewRoot());
    }
    void TearDown() override {
        QTask_Delete(ptHolder);
        QTaskType_Delete(g_eBoxItem);
        MenusTest::TearDown();
    }
    // Items 1..n in a column: up and down neighbours, boxes 100 wide and 20 high from y = 10.
    void Column(int n) {
        for (int i = 1; i <= n; i++) {
            QTask* ptItem = QTask_New(ptHolder, g_eBoxItem, nullptr, __FILE__, __LINE__);
            MenuItem_Init(ptItem, i, i > 1 ? i - 1 : 0, i < n ? i + 1 : 0, 0, 0, 0, nullptr);
            BoxItem* p = reinterpret_cast<BoxItem*>(ptItem);
            p->vX = 10.0f;
            p->vY = 10.0f + 30.0f * (float)(i - 1);
            p->vW = 100.0f;
            p->vH = 20.0f;
        }
    }
    int32 ActiveId() {
        QTask* ptActive = MenuItem_FindActive(ptHolder);
        return ptActive ? MenuItem_GetFields(ptActive)->nItemId : 0;
    }
    void Input(int32 x, int32 y, int32 nFlags) {
        MenuItemInput tInput = {x, y, nFlags};
        MenuItem_SendInput(ptHolder, &tInput);
        QTask_TriggerOptionalQTaskEventNoContext(ptHolder, QTASK_EVENT_RUN);
    }
    QTask* ptHolder = nullptr;
};

}  // namespace

TEST_F(MenuItemTest, MoveWithoutAnActiveItemActivatesTheFirst) {
    Column(3);
    EXPECT_EQ(MenuItem_Move(MENUITEM_UP, ptHolder), 1);
    QTask_TriggerOptionalEventOnEachChild(ptHolder, MenuItem_GetUpdateActiveEvent(), nullptr);
    EXPECT_EQ(ActiveId(), 1);
}

TEST_F(MenuItemTest, DownSkipsDisabledItemsAndAChainEndingInZeroStays) {
    Column(4);
    MenuItem_Move(1, ptHolder);
    QTask_TriggerOptionalEventOnEachChild(ptHolder, MenuItem_GetUpdateActiveEvent(), nullptr);
    MenuItem_SetDisabled(ptHolder, 2, 1);
    EXPECT_EQ(MenuItem_Move(MENUITEM_DOWN, ptHolder), 1);
    QTask_TriggerOptionalEventOnEachChild(ptHolder, MenuItem_GetUpdateActiveEvent(), nullptr);
    EXPECT_EQ(ActiveId(), 3);
    MenuItem_SetDisabled(ptHolder, 4, 1);
    EXPECT_EQ(MenuItem_Move(MENUITEM_DOWN, ptHolder), 0);  // 4 disabled, then 0
    QTask_TriggerOptionalEventOnEachChild(ptHolder, MenuItem_GetUpdateActiveEvent(), nullptr);
    EXPECT_EQ(ActiveId(), 3);
    EXPECT_EQ(MenuItem_Move(2, ptHolder), 0);  // a disabled target by id
}

TEST_F(MenuItemTest, AnIllegalDirectionIsFatal) {
    Column(2);
    MenuItem_Move(1, ptHolder);
    QTask_TriggerOptionalEventOnEachChild(ptHolder, MenuItem_GetUpdateActiveEvent(), nullptr);
    EXPECT_THROW(MenuItem_Move(-5, ptHolder), ErrorExit);
    EXPECT_NE(tCapture.Fatal().back().find("MenuItem_Move() called with illegal direction parameter."),
              std::string::npos);
}

// A point exactly on the right or bottom edge of a hit box is inside it.
TEST_F(MenuItemTest, HitBoxEdgesAreInclusive) {
    Column(2);  // item 1: 10..110 x 10..30; item 2: 10..110 x 40..60
    const struct {
        int32 x, y, nId;
    } atPoints[] = {{10, 10, 1}, {110, 30, 1}, {111, 30, 0}, {60, 35, 0}, {60, 40, 2}, {110, 60, 2}, {9, 50, 0}};
    int32 nLast = -1;
    for (const auto& t : atPoints) {
        // Each point is a move (the mouse path), then a still tick makes the choice active.
        Input(t.x, t.y, 0);
        Input(t.x, t.y, 0);
        EXPECT_EQ(ActiveId(), t.nId) << t.x << "," << t.y;
        nLast = t.nId;
    }
    (void)nLast;
}

// A mouse that stands still with no button held takes the keyboard path: the active item keeps
// its selection even over another item.
TEST_F(MenuItemTest, StillMouseKeepsTheKeyboardSelection) {
    Column(2);
    Input(50, 20, 0);
    Input(50, 20, 0);
    ASSERT_EQ(ActiveId(), 1);
    Input(50, 20, MENUITEM_INPUT_DOWN);  // an arrow press, the mouse still
    Input(50, 20, 0);
    EXPECT_EQ(ActiveId(), 2);
    Input(50, 20, 0);
    Input(50, 20, 0);
    EXPECT_EQ(ActiveId(), 2);
}
