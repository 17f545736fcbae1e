// The objectives, log and plan pages: definitions change state only while valid, empty keys are
// neither listed nor tagged, the page's layout without a map, a link of -1 switches nothing, the
// multiplayer tags, the log's newest-first window and arrows, one plan, a plan without picture,
// and the text pages drawing without allocating.
#include "computer_fixture.h"

#include <cstring>

#include "app/taskparams.h"
#include "base/mem.h"
#include "game/game.h"
#include "render/screentext.h"

namespace {

// Definitions hang under ptRoot, not under the menu, and Tick sends its run event to the menu. A
// test therefore has to call Run itself before a definition's states or its validity count.
class ComputerPagesTest : public ComputerTest {
protected:
    // A definition with objectives: key, complete and failed flags set by hand (the expressions
    // are compiled from texts where a case gives them).
    DefineComputerObjective* NewDefinition() {
        // The task belongs to ptRoot and goes with it in TearDown, so tests do not delete it.
        QTask* t = QTask_New(ptRoot, DefineComputerObjective_GetTaskType(), nullptr, __FILE__, __LINE__);
        return reinterpret_cast<DefineComputerObjective*>(t);
    }
    // Replaces an expression's text and compiles it. The old one is freed first because zSource is
    // overwritten next, and the first test sets tValid twice. The text is copied with its
    // terminator, so "1" takes two bytes and the expression does not point into the test's
    // literal.
    static void SetExpression(LevelExpression* e, const char* zText, QTask* ptOwner) {
        LevelExpression_Free(e);
        e->zSource = static_cast<char*>(MEM_ALLOC((int32)strlen(zText) + 1, 1));
        memcpy(e->zSource, zText, strlen(zText) + 1);
        LevelExpression_Compile(e, ptOwner);
    }
    static void Run(DefineComputerObjective* d) { QTask_TriggerOptionalQTaskEventNoContext(&d->tQTask, QTASK_EVENT_RUN); }
    // Draws one frame of the open menu: the draw event has to come between the buffer swap and the
    // render.
    static void Draw() {
        Display_SwapBuffers();
        QTask_TriggerOptionalQTaskEvent(&ComputerMenu_Get()->tQTask, Screen_GetDrawEvent(), nullptr);
        Display_RenderFrame();
    }
};

// Needs an open menu; -1 stands for a menu without a page.
int32 PageType(void) {
    QTask* ptPage = QTask_GetFirstChild(&ComputerMenu_Get()->tQTask);
    return ptPage ? QTask_GetType(ptPage) : -1;
}

}  // namespace

// Objective 0's complete expression is true from the start, so validity alone holds its state
// back. While the definition is invalid its objective is found by GetOtherObjective and not by
// GetObjective; one run after it turns valid, GetObjective(0) returns it and it is complete.
TEST_F(ComputerPagesTest, ADefinitionThatIsNotValidNeverChangesItsStates) {
    DefineComputerObjective* d = NewDefinition();
    strcpy(d->atObjective[0].zTextKey, "obj/FIRST");
    SetExpression(&d->atObjective[0].tComplete, "1", &d->tQTask);
    SetExpression(&d->tValid, "0", &d->tQTask);
    // Several runs, so that a state changing a tick late would show too.
    for (int i = 0; i < 3; i++) Run(d);
    EXPECT_EQ(d->atObjective[0].isComplete, 0);
    EXPECT_EQ(DefineComputerObjective_GetObjective(0), nullptr);
    ASSERT_NE(DefineComputerObjective_GetOtherObjective(0), nullptr);
    SetExpression(&d->tValid, "1", &d->tQTask);
    Run(d);
    EXPECT_EQ(d->atObjective[0].isComplete, 1);
    EXPECT_EQ(DefineComputerObjective_GetObjective(0), &d->atObjective[0]);
    EXPECT_EQ(d->atObjective[1].nLinkId, -1);  // links start at none
}

TEST_F(ComputerPagesTest, TheMultiplayerTagsSkipEmptyKeys) {
    DefineComputerObjective* d = NewDefinition();
    strcpy(d->atObjective[0].zTextKey, "obj/A");
    d->atObjective[0].isComplete = 1;
    strcpy(d->atObjective[2].zTextKey, "obj/C");  // 1 is empty: neither listed nor tagged
    strcpy(d->atObjective[3].zTextKey, "obj/D");
    Run(d);  // no expressions: every state reads 0 again
    // The flags are set after Run because it has just cleared the one set above. That leaves three
    // listed objectives: A complete, C open and D failed.
    d->atObjective[0].isComplete = 1;
    d->atObjective[3].isFailed = 1;
    Game_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    // For team 0 a complete objective gives [ZUL], a failed one [CON] and an open one [ - ]; for
    // team 1 the two names change places. Three keys give three tags, so the empty key between A
    // and C leaves no gap.
    const struct {
        int32 nTeam;
        const char* zTags;
    } atCases[] = {{0, "[ZUL] [ - ] [CON] "}, {1, "[CON] [ - ] [ZUL] "}};
    for (const auto& c : atCases) {
        ComputerObjectivesNetState tNet = {1, c.nTeam, 7, -1};
        ComputerObjectives_SetNetState(&tNet);
        char zTags[64], zCurrent[64];
        ComputerObjectives_GetMessagePrefix(zTags, (int32)sizeof(zTags), zCurrent);
        EXPECT_STREQ(zTags, c.zTags);
        EXPECT_STREQ(zCurrent, "obj/C");  // the open one after a complete one (the key shows itself)
    }
    Game_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
    // The buffer starts with a text in it, so an empty result proves that the call wrote the
    // terminator. The current objective's text is not asked for here, hence the null.
    char zTags[8] = "x";
    ComputerObjectives_GetMessagePrefix(zTags, (int32)sizeof(zTags), nullptr);
    EXPECT_STREQ(zTags, "");  // single player: no tags
}

TEST_F(ComputerPagesTest, ButtonsStandBesideListedObjectivesOnlyWithAMap) {
    DefineComputerObjective* d = NewDefinition();
    strcpy(d->atObjective[0].zTextKey, "obj/A");
    strcpy(d->atObjective[2].zTextKey, "obj/C");
    Run(d);
    ComputerMenu_Open(COMPUTER_PAGE_OBJECTIVES);
    Tick();
    Draw();
    // Objective n has the button with item id 5 + n, so these are objectives 0, 1 and 2, and the
    // ids 5 to 12 cover all eight.
    const ComputerButtonItem* b0 = reinterpret_cast<ComputerButtonItem*>(Item(5));
    const ComputerButtonItem* b1 = reinterpret_cast<ComputerButtonItem*>(Item(6));
    const ComputerButtonItem* b2 = reinterpret_cast<ComputerButtonItem*>(Item(7));
    ASSERT_TRUE(b0 && b1 && b2);
    // The screen fraction is cut to a whole pixel before the offset is applied: 0.3125 * 640 is
    // 200, less 34 gives 166.
    EXPECT_FLOAT_EQ(b0->vX, (float)(int)(0.3125f * 640.0f) - 34.0f);
    EXPECT_FLOAT_EQ(b0->vY, (float)(int)(0.12083333f * 480.0f) + 2.0f);
    EXPECT_LT(b1->vX, 0.0f);  // the empty objective's button is never placed
    EXPECT_GT(b2->vY, b0->vY);
    // The menu is opened afresh after the map is taken away, as the test looks at which buttons a
    // newly made page has.
    QTask_Delete(&ComputerMenu_Get()->tQTask);
    ComputerMenu_SetMapAvailable(0);
    ComputerMenu_Open(COMPUTER_PAGE_OBJECTIVES);
    Tick();
    for (int32 nId = 5; nId <= 12; nId++) EXPECT_EQ(Item(nId), nullptr);
}

TEST_F(ComputerPagesTest, AnObjectiveButtonWithoutALinkSwitchesNoPage) {
    DefineComputerObjective* d = NewDefinition();
    strcpy(d->atObjective[0].zTextKey, "obj/A");
    strcpy(d->atObjective[1].zTextKey, "obj/B");
    Run(d);
    ComputerMenu_Open(COMPUTER_PAGE_OBJECTIVES);
    Tick();
    // Objective 0 still has the starting link of -1. The select sound shows that the press was
    // taken although the page stays.
    Activate(5);
    Press();
    EXPECT_EQ(ComputerMenu_GetCurrentPage(), COMPUTER_PAGE_OBJECTIVES);
    EXPECT_EQ(CountSound("mapcomp_01"), 1);
    // With a link the map page opens.
    d->atObjective[1].nLinkId = 0;
    // Item 6 is objective 1, whose link is now 0. That is a real link, so a test for "no link"
    // must compare with -1 and not with zero.
    Activate(6);
    Press();
    EXPECT_EQ(ComputerMenu_GetCurrentPage(), COMPUTER_PAGE_MAP);
}

// Each press on item 6 scrolls by one entry, and the last position is the number of entries less
// the 15 shown, or 0 when there are fewer. With 17 entries five presses stop at 17 - 15 = 2; with
// 40 one press gives 1.
TEST_F(ComputerPagesTest, TheLogShowsFifteenNewestFirstAndItsDownArrowStopsAtTheEnd) {
    const struct {
        int nEntries, nDowns, nScroll;
    } atCases[] = {{10, 3, 0}, {15, 2, 0}, {17, 5, 2}, {40, 1, 1}};
    for (const auto& c : atCases) {
        // The log outlives the menu, so the entries of the row before must go first.
        ComputerLog_Clear();
        for (int i = 0; i < c.nEntries; i++) ComputerLog_Add(("entry " + std::to_string(i)).c_str());
        ComputerMenu_Open(COMPUTER_PAGE_LOG);
        Tick();
        for (int i = 0; i < c.nDowns; i++) {
            Activate(6);
            Press();
        }
        const ComputerLogPage* l = reinterpret_cast<ComputerLogPage*>(QTask_GetFirstChild(&ComputerMenu_Get()->tQTask));
        EXPECT_EQ(l->nScroll, c.nScroll) << c.nEntries << " entries";
        // Item 5 scrolls back by one and stops at the newest entry: 2 becomes 1, and 0 stays 0.
        Activate(5);
        Press();
        EXPECT_EQ(l->nScroll, c.nScroll > 0 ? c.nScroll - 1 : 0);
        QTask_Delete(&ComputerMenu_Get()->tQTask);
    }
}

TEST_F(ComputerPagesTest, OnePlanKeepsIndexZeroAndAMissingPictureDrawsNothing) {
    QTask* ptPlan = QTask_New(ptRoot, ComputerPlan_GetTaskType(), nullptr, __FILE__, __LINE__);
    // The name has to be set before the update event, which makes the plan look for its picture.
    // No such file exists in the scratch folder, so the image stays null, yet the plan still
    // counts.
    strcpy(reinterpret_cast<ComputerPlan*>(ptPlan)->zFileName, "LOCAL:plans/none.tga");
    QTask_TriggerOptionalQTaskEvent(ptPlan, TaskParams_GetUpdateInternalDataEvent(), nullptr);
    ASSERT_EQ(ComputerPlan_GetCount(), 1);
    EXPECT_EQ(ComputerPlan_Get(0)->ptImage, nullptr);
    ComputerMenu_Open(COMPUTER_PAGE_MAP);
    Tick();
    // With a plan in the level, opening the map page gives a ComputerPlanMenu.
    EXPECT_EQ(PageType(), ComputerPlanMenu_GetTaskType());
    ComputerPlanMenu* m = reinterpret_cast<ComputerPlanMenu*>(QTask_GetFirstChild(&ComputerMenu_Get()->tQTask));
    // Steps both ways, and twice in the same direction: with a single plan each of them has to end
    // on index 0.
    for (int32 nId : {6, 6, 5, 6}) {
        Activate(nId);
        Press();
        EXPECT_EQ(m->nPlan, 0);
    }
    Draw();  // a plan without a picture draws nothing and does not fail
    // The plan goes while its menu is still open; the menu itself is deleted later, in TearDown.
    QTask_Delete(ptPlan);
    EXPECT_EQ(ComputerPlan_GetCount(), 0);
}

TEST_F(ComputerPagesTest, TheTextPagesAllocateNothingPerFrame) {
    // Fifteen entries fill the log's window and eight keys fill the definition, so both pages are
    // measured with a full load of wrapping text.
    for (int i = 0; i < 15; i++) ComputerLog_Add("a status message of several words that wraps onto more lines");
    DefineComputerObjective* d = NewDefinition();
    for (int n = 0; n < 8; n++) strcpy(d->atObjective[n].zTextKey, "obj/some words of an objective");
    Run(d);
    for (int32 nPage : {COMPUTER_PAGE_LOG, COMPUTER_PAGE_OBJECTIVES}) {
        ComputerMenu_Open(nPage);
        Tick();
        Draw();
        // The counter is compared with its own value after the first frame, not with zero. The
        // first draw of a page may allocate; the five that follow must add nothing.
        const int32 nAfterFirst = Computer_GetTextAllocations();
        for (int i = 0; i < 5; i++) Draw();
        EXPECT_EQ(Computer_GetTextAllocations(), nAfterFirst);
        QTask_Delete(&ComputerMenu_Get()->tQTask);
    }
}
