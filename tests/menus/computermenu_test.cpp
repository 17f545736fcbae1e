// The mission computer's menu: which tabs a page offers and how they ring, the map request
// without a map, Ctrl taking the arrows away from the items, the pointer's band, the page switch
// taken at the next tick, and the fatal texts of an unknown page and a missing pack.
#include "computer_fixture.h"

#include "game/game.h"
#include "menus/computer/computerpages.h"

namespace {

class ComputerMenuTest : public ComputerTest {};

// The page is taken to be the menu's first child. With no menu or no page the result is -1, which
// cannot equal a task type, since the type getters return uint16.
int32 PageType(void) {
    ComputerMenu* m = ComputerMenu_Get();
    QTask* ptPage = m ? QTask_GetFirstChild(&m->tQTask) : nullptr;
    return ptPage ? QTask_GetType(ptPage) : -1;
}

// Needs an open menu, because the result of ComputerMenu_Get is used without a check.
int CountChildren(void) {
    int n = 0;
    for (QTask* c = QTask_GetFirstChild(&ComputerMenu_Get()->tQTask); c; c = QTask_GetNextSibling(c)) n++;
    return n;
}

}  // namespace

// A tab's id is the number of the page it opens, so the shown page's own number is missing from
// its row: page 2 with a map gives 4, 1, 3. Comparing whole vectors checks the creation order as
// well as the set.
TEST_F(ComputerMenuTest, TheTabsArePagesOtherThanTheShownOneHeadquartersFirst) {
    const struct {
        int isMap, isMultiplayer, nPage;
        std::vector<int> anTabs;  // creation order: the first stands lowest
    } atCases[] = {
        {1, 0, 2, {4, 1, 3}},
        {1, 0, 4, {1, 2, 3}},
        {0, 0, 3, {4, 2}},   // without a map there is no map tab
        {0, 0, 2, {4, 3}},
        {1, 1, 3, {1, 2}},   // no headquarters in multiplayer
        {0, 1, 2, {3}},
    };
    for (const auto& c : atCases) {
        // Map and game mode are set before the menu opens. TabIds is read with no tick in between,
        // so the tabs must already exist when ComputerMenu_Open returns.
        ComputerMenu_SetMapAvailable(c.isMap);
        Game_SetGameMode(c.isMultiplayer ? GAME_GAMEMODE_MULTIPLAYER : GAME_GAMEMODE_SINGLEPLAYER);
        ComputerMenu_Open(c.nPage);
        EXPECT_EQ(TabIds(), c.anTabs) << "page " << c.nPage << " map " << c.isMap << " mp " << c.isMultiplayer;
        // Each row starts without a menu, and the current page then reads 0, which is no page's
        // number.
        QTask_Delete(&ComputerMenu_Get()->tQTask);
        EXPECT_EQ(ComputerMenu_GetCurrentPage(), 0);
    }
    // ComputerTest::TearDown puts the map back but not the game mode, so the test does that
    // itself.
    Game_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
}

// With tabs created as 4, 1, 2, going up runs 4, 1, 2 and back to 4, and going down runs 4, 2, 1
// and back to 4. Left and right join the two ends: right from 4 is 2, left from 2 is 4.
TEST_F(ComputerMenuTest, TheTabsCloseARingAndTheLastIsActivated) {
    ComputerMenu_Open(COMPUTER_PAGE_LOG);  // tabs 4, 1, 2
    Tick();
    const MenuItemFields* a = MenuItem_GetFields(Item(4));
    const MenuItemFields* b = MenuItem_GetFields(Item(1));
    const MenuItemFields* z = MenuItem_GetFields(Item(2));
    EXPECT_EQ(a->nUpId, 1);
    EXPECT_EQ(a->nDownId, 2);  // the ring: the first's down is the last
    EXPECT_EQ(a->nRightId, 2);
    EXPECT_EQ(b->nUpId, 2);
    EXPECT_EQ(b->nDownId, 4);
    EXPECT_EQ(z->nUpId, 4);  // and the last's up the first
    EXPECT_EQ(z->nLeftId, 4);
    EXPECT_EQ(z->nDownId, 1);
    EXPECT_EQ(ActiveId(), 2);
    // The hot item is kept apart from the active one: it is the first tab, 4, while 2 is active.
    EXPECT_EQ(ComputerMenu_Get()->nHotItem, 4);
}

TEST_F(ComputerMenuTest, AMapRequestWithoutAMapIsAnsweredByTheObjectivesPage) {
    ComputerMenu_SetMapAvailable(0);
    ComputerMenu_Open(COMPUTER_PAGE_OBJECTIVES);
    // The return value tells whether the shown page already answers the request. Without a map the
    // map request counts as one for the objectives, which are up, so it gives 1 and leaves nothing
    // pending.
    EXPECT_EQ(ComputerMenu_RequestPage(COMPUTER_PAGE_MAP), 1);
    EXPECT_EQ(ComputerMenu_Get()->nRequestedPage, 0);
    EXPECT_EQ(ComputerMenu_RequestPage(COMPUTER_PAGE_LOG), 0);
    EXPECT_EQ(ComputerMenu_Get()->nRequestedPage, COMPUTER_PAGE_LOG);
    Tick();
    EXPECT_EQ(ComputerMenu_RequestPage(COMPUTER_PAGE_MAP), 0);  // the log is shown: nothing requested
    EXPECT_EQ(ComputerMenu_Get()->nRequestedPage, 0);
    EXPECT_EQ(PageType(), ComputerLog_GetTaskType());
}

TEST_F(ComputerMenuTest, WithCtrlTheArrowsAreInertWhileSelectStillWorks) {
    ComputerMenu_Open(COMPUTER_PAGE_LOG);  // tabs 4, 1, 2; 2 active
    Tick();
    ASSERT_EQ(ActiveId(), 2);
    Input().isCtrlHeld = 1;
    Input().isDownPressed = 1;
    // Tick lets go of the down key afterwards but leaves isCtrlHeld alone, so Ctrl stays down
    // through both ticks. The second tick gives a key move time to show in the active item.
    Tick();
    Tick();
    EXPECT_EQ(ActiveId(), 2);
    EXPECT_EQ(ComputerMenu_GetPressed() & MENUITEM_INPUT_DOWN, 0);
    Input().isCtrlHeld = 0;
    Input().isDownPressed = 1;
    Tick();
    Tick();
    // Down from 2 leads to 1 in this ring, and that is the map's tab, which the Ctrl case below
    // selects.
    EXPECT_EQ(ActiveId(), 1);
    Input().isCtrlHeld = 1;
    Press();  // select on the map tab with Ctrl held
    EXPECT_EQ(ComputerMenu_GetCurrentPage(), COMPUTER_PAGE_MAP);
    EXPECT_EQ(CountSound("mapcomp_01"), 1);
}

// On a 640 by 480 screen the band runs from 80 to 570 across and from 40 to 380 down.
TEST_F(ComputerMenuTest, ThePointerStaysInItsBandWhateverTheLookInput) {
    ComputerMenu_Open(COMPUTER_PAGE_LOG);
    const float W = 640.0f, H = 480.0f;
    const float avLook[][2] = {{5.0f, 5.0f}, {-5.0f, -5.0f}, {0.3f, -0.7f}, {-40.0f, 12.0f}, {0.01f, 0.02f}};
    // The pointer is not put back between rounds, so each look input starts from where the last
    // one left it, and the inputs grow up to three times as large.
    for (int nRound = 0; nRound < 3; nRound++) {
        for (const auto& v : avLook) {
            Input().vLookX = v[0] * (float)(nRound + 1);
            Input().vLookY = v[1] * (float)(nRound + 1);
            Tick();
            const ComputerMenu* m = ComputerMenu_Get();
            EXPECT_GE(m->vCursorX, 0.125f * W);
            EXPECT_LE(m->vCursorX, 0.890625f * W);
            EXPECT_GE(m->vCursorY, 0.083333336f * H);
            EXPECT_LE(m->vCursorY, 0.7916667f * H);
        }
    }
    // Far past two edges at once, the pointer must stop exactly on them: x at 80, and y at 480 -
    // 100 = 380, since a positive look y moves it down.
    Input().vLookX = -100.0f;
    Input().vLookY = 100.0f;
    Tick();
    EXPECT_FLOAT_EQ(ComputerMenu_Get()->vCursorX, 0.125f * W);
    EXPECT_FLOAT_EQ(ComputerMenu_Get()->vCursorY, H - H * 0.20833333f);
}

// A request is only noted. The old page stays up until the next tick, so code that asks for a page
// can finish while its page still exists.
TEST_F(ComputerMenuTest, APageSwitchTakesEffectAtTheNextTickAndDeletesTheOldPage) {
    ComputerMenu_Open(COMPUTER_PAGE_LOG);
    Tick();
    ComputerMenu_RequestPage(COMPUTER_PAGE_HQ);
    EXPECT_EQ(PageType(), ComputerLog_GetTaskType());
    Tick();
    EXPECT_EQ(PageType(), ComputerSaveMenu_GetTaskType());
    // One child proves the log page was deleted and not just covered by the new one.
    EXPECT_EQ(CountChildren(), 1);
    EXPECT_EQ(ComputerMenu_GetCurrentPage(), COMPUTER_PAGE_HQ);
    EXPECT_EQ(TabIds(), (std::vector<int>{1, 2, 3}));
}

TEST_F(ComputerMenuTest, AnUnknownPageAndAMissingPackAreFatal) {
    // Pages are numbered 1 to 4, so 5 has no page to make.
    EXPECT_THROW(ComputerMenu_Open(5), ErrorExit);
    EXPECT_NE(tCapture.Fatal().back().find("No New function for menu!!"), std::string::npos);
    // SetUp has already loaded the pack, so it is freed before its file is removed and the load is
    // tried again. TearDown then frees the resources once more after the failed load.
    ComputerMenu_FreeResources();
    std::filesystem::remove("computer/computer.res");
    EXPECT_THROW(ComputerMenu_LoadResources(), ErrorExit);
    EXPECT_NE(tCapture.Fatal().back().find("Failed to load resource: 'COMPUTER:computer.res'"), std::string::npos);
}
