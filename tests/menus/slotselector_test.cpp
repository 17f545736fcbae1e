// The slot selector: categories made and selected by the program, the natives a menu asks (slot
// texts through a MenuText's collect expression, enabled, visible, empty), a click calling the
// program back only for a slot with a value and ending the selection in any case.
#include "widgets_fixture.h"

#include "menus/menutext.h"
#include "menus/slotselector.h"

namespace {

// A global outlives each test, so SetUp empties it before the next selector is made.
std::vector<std::pair<int, int>> g_atClicks;  // (category key, slot)

// The value passed in must agree with the category's own array at nSlot, so a callback given the
// wrong category or slot fails here.
void Test_OnClick(SlotSelector*, SlotCategory* ptCategory, int32* pnValue, int32 nSlot) {
    g_atClicks.push_back({ptCategory->nKey, nSlot});
    EXPECT_EQ(*pnValue, ptCategory->anSlots[nSlot]);
}
// Value 7 is the one disabled item, which gives a test a slot that is visible but not enabled.
int Test_IsEnabled(int32 nValue) { return nValue != 7; }
void Test_GetText(int32 nValue, char* zBuffer) { snprintf(zBuffer, 256, "Item %d", (int)nValue); }

class SlotSelectorTest : public WidgetsTest {
protected:
    void SetUp() override {
        WidgetsTest::SetUp();
        g_atClicks.clear();
        ptRoot = NewRoot();
        SlotSelectorInit tInit{Test_OnClick, Test_IsEnabled, Test_GetText};
        ptSelector = SlotSelector_New(ptRoot, &tInit);
    }
    static int32 Eval(const char* zText) { return Script_EvaluateInt(zText); }
    QTask* ptRoot = nullptr;
    SlotSelector* ptSelector = nullptr;
};

TEST_F(SlotSelectorTest, CategoriesAreMadeOnceAndSelected) {
    EXPECT_EQ(SlotSelector_GetCurrent(), ptSelector);
    EXPECT_EQ(SlotSelector_GetSelectedCategory(), -1);
    SlotSelector_SetCategory(3, "Rifles with a name longer than thirty-one characters");
    EXPECT_EQ(SlotSelector_GetSelectedCategory(), 3);
    // The name is cut to 31 characters, the last of them here being the space after "than".
    EXPECT_STREQ(SlotSelector_FindCategory(3)->zName, "Rifles with a name longer than ");
    SlotSelector_SetCategory(5, "Pistols");
    SlotSelector_SetCategory(3, "Other");  // exists: only selected, its name stays
    EXPECT_EQ(SlotSelector_GetSelectedCategory(), 3);
    EXPECT_STREQ(SlotSelector_FindCategory(3)->zName, "Rifles with a name longer than ");
    EXPECT_EQ(Eval("SlotSelector_isThisCategorySelected(3)"), 1);
    EXPECT_EQ(Eval("SlotSelector_isCategoryEmpty(0, 3)"), 1);
    EXPECT_EQ(Eval("SlotSelector_isCategoryEmpty(0, 42)"), 1);  // no such category
    // SetSlot takes no category: it writes to the selected one, which is 3 again since the third
    // SetCategory call.
    SlotSelector_SetSlot(2, 7);
    SlotSelector_SetSlot(4, 9);
    SlotSelector_SetSlot(10, 1);  // outside: nothing
    EXPECT_EQ(Eval("SlotSelector_isCategoryEmpty(0, 3)"), 0);
    struct Case {
        // Slot 2 holds 7, so it is visible but Test_IsEnabled refuses it; slot 4 holds 9 and
        // passes both. Slot 0 was never set, and 10 and -1 lie outside the range, so these three
        // answer 0 to both questions.
        int nSlot, isVisible, isEnabled;
    } atCases[] = {{2, 1, 0}, {4, 1, 1}, {0, 0, 0}, {10, 0, 0}, {-1, 0, 0}};
    for (const Case& c : atCases) {
        char z[80];
        snprintf(z, sizeof(z), "SlotSelector_isSlotVisible(0, %d)", c.nSlot);
        EXPECT_EQ(Eval(z), c.isVisible) << z;
        snprintf(z, sizeof(z), "SlotSelector_isSlotEnabled(0, %d)", c.nSlot);
        EXPECT_EQ(Eval(z), c.isEnabled) << z;
    }
    Eval("SlotSelector_SetActiveCategory(0, 5)");
    EXPECT_EQ(SlotSelector_GetSelectedCategory(), 5);
    // No category has key 42, so 5 stays selected; an unknown key does not clear the selection.
    Eval("SlotSelector_SetActiveCategory(0, 42)");
    EXPECT_EQ(SlotSelector_GetSelectedCategory(), 5);
}

TEST_F(SlotSelectorTest, AClickReachesTheProgramOnlyForAValueAndEndsTheSelection) {
    SlotSelector_SetCategory(3, "Rifles");
    SlotSelector_SetSlot(4, 9);
    Eval("SlotSelector_ItemClicked(0, 1)");  // empty
    EXPECT_EQ(SlotSelector_GetSelectedCategory(), -1);
    EXPECT_TRUE(g_atClicks.empty());
    // The click on the empty slot ended the selection, so category 3 has to be selected again
    // before slot 4 can be clicked. Its value 9 is still there: ending a selection keeps the
    // slots.
    SlotSelector_SelectCategory(3);
    Eval("SlotSelector_ItemClicked(0, 4)");
    EXPECT_EQ(g_atClicks, (std::vector<std::pair<int, int>>{{3, 4}}));
    EXPECT_EQ(Eval("SlotSelector_isCategorySelected(0, 0)"), 0);
    SlotSelector_SelectCategory(3);
    Eval("SlotSelector_Deactivate(0)");
    EXPECT_EQ(SlotSelector_GetSelectedCategory(), -1);
}

// The slot texts as a menu shows them: a MenuText whose collect expression asks for slot n.
TEST_F(SlotSelectorTest, SlotTextsFillTheMenuText) {
    SlotSelector_SetCategory(3, "Rifles");
    SlotSelector_SetSlot(4, 9);
    std::string zLines;
    // Ids run from 901 in the order of the expressions below, and the cases further down rely on
    // that order.
    int nId = 901;
    for (const char* zCollect : {"SlotSelector_SetSlotText(0, 4)", "SlotSelector_SetSlotText(0, 1)",
                                 "SlotSelector_SetSlotText(0, 10)", "SlotSelector_SetSlotCategoryName(0)"}) {
        std::string zId = std::to_string(nId++);
        zLines += std::string(zLines.empty() ? "" : ", ") + "Task_New(" + zId + ", \"MenuText\", \"T" + zId +
                  "\", \"\", \"font1.fnt\", 1, 1, \"\", \"\", \"\", \"\", 1, \"" + zCollect + "\")";
    }
    OpenScreen("Task_DeclareParameters(\"MenuText\", \"Text Resource\", \"String32\", \"Font Resource\", \"String32\", "
               "\"ColourIndex\", \"Int32\", \"AlignmentMode\", \"Int32\", \"isEnabled Expression\", \"VarString\", "
               "\"isVisible Expression\", \"VarString\", \"On Click Script\", \"VarString\", \"Click Sound Resource\", "
               "\"String32\", \"Is Item Dimmed When Disabled\", \"bool8\", \"Collect text Expression\", \"VarString\");\n",
               zLines);
    // nValue is the slot's value, or -1 where the text stands for no item: an empty slot, a slot
    // out of range or a category name.
    struct Case {
        int nId;
        const char* zText;
        int nValue;
    } atCases[] = {{901, "4. Item 9", 9}, {902, "----EMPTY----", -1}, {903, "Out of range:10", -1}, {904, "Rifles", -1}};
    for (const Case& c : atCases) {
        MenuText* ptText = reinterpret_cast<MenuText*>(LevelQTaskID_GetTask(c.nId));
        ASSERT_NE(ptText, nullptr);
        EXPECT_EQ(ptText->nTextValue, c.nValue) << c.zText;
        // The text is checked through its width: "4. Item 9", the slot number and then what
        // Test_GetText wrote, has 9 characters and so 72 pixels.
        EXPECT_EQ(ptText->tWindow.nWidth, (int)strlen(c.zText) * 8) << c.zText;  // 8-pixel cells
    }
    SlotSelector_Deselect();
    MenuText* ptText = reinterpret_cast<MenuText*>(LevelQTaskID_GetTask(901));
    // The tick makes the text collect again; with no category selected it becomes 18 characters,
    // 144 pixels wide.
    Tick(MenuManager_Get());
    EXPECT_EQ(ptText->tWindow.nWidth, (int)strlen("No active category") * 8);
}

}  // namespace
