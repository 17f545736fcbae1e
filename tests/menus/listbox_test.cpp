// The list widgets on the null device: a list box keeps the first of two entries with one key,
// wraps with its arrows, stays on its only entry, and takes its first entry's key at the tick after
// a refill without a match; a scroll list box gets a scroll bar at one line more than fit, selects
// with a click and chooses with a second click within half a second; every table is bounded.
#include "widgets_fixture.h"

#include "menus/listbox.h"
#include "menus/slidebar.h"

namespace {

int g_nEntries;  // how many entries Test_Fill adds
int g_nSelected;

ScriptValue* Test_Fill(ScriptValue* ptResult, void* pxData, ScriptArgList* ptArgs) {
    (void)pxData;
    (void)ptArgs;
    for (int i = 0; i < g_nEntries; i++) ListBox_AddItem(10 + i, ("Entry " + std::to_string(i)).c_str());
    ListBox_AddItem(10, "Again");  // a key already there changes nothing
    for (int i = 0; i < g_nEntries; i++) {
        std::string zLine = "Line " + std::to_string(i);
        ScrollListBox_AddLine(10 + i, zLine.c_str(), 0);
        PictureBox_AddItem("arrow_1.spr", 10 + i);
        TextBox_AddItem(zLine.c_str(), 10 + i);
    }
    return ScriptValue_SetInt(ptResult, 1);
}

ScriptValue* Test_Selected(ScriptValue* ptResult, void* pxData, ScriptArgList* ptArgs) {
    (void)pxData;
    (void)ptArgs;
    g_nSelected++;
    return ScriptValue_SetInt(ptResult, 1);
}

class ListBoxTest : public WidgetsTest {
protected:
    void SetUp() override {
        WidgetsTest::SetUp();
        Script_RegisterIntFunction("Test_Fill", Test_Fill, nullptr, 0);
        Script_RegisterIntFunction("Test_Selected", Test_Selected, nullptr, 0);
        g_nEntries = 3;
        g_nSelected = 0;
    }
    void TearDown() override {
        Script_UnregisterSymbol("Test_Fill");
        Script_UnregisterSymbol("Test_Selected");
        WidgetsTest::TearDown();
    }

    static std::string ListDeclaration() {
        return "Task_DeclareParameters(\"ListBox\", \"Sprite Resource\", \"String32\", \"Font Resource\", "
               "\"String32\", \"Width\", \"Int32\", \"Collect Items Script\", \"VarString\", \"Get Data "
               "Script\", \"VarString\", \"Set Data Script\", \"VarString\", \"Modify Data Script\", "
               "\"VarString\", \"isEnabled Expression\", \"VarString\");\n";
    }
    static std::string ListLine(const std::string& zGetData) {
        return MenuFrameLine(901, "Row", 100, 100, 300, 40, 1,
                             ", Task_New(902, \"ListBox\", \"Choice\", \"arrow\", \"font1.fnt\", 120, "
                             "\"Test_Fill()\", \"" + zGetData + "\", \"\", \"Test_Modified()\", \"\")");
    }
    static std::string ScrollDeclaration() {
        return "Task_DeclareParameters(\"ScrollListBox\", \"Font Resource\", \"String32\", \"Collect Items "
               "Script\", \"VarString\", \"Get Data Script\", \"VarString\", \"Set Data Script\", "
               "\"VarString\", \"Width\", \"Int32\", \"Height\", \"Int32\", \"On Select Item\", "
               "\"VarString\", \"On Focus Item\", \"VarString\");\n";
    }
    static std::string ScrollLine(int nHeight) {
        return "Task_New(903, \"ScrollListBox\", \"Lines\", \"font1.fnt\", \"Test_Fill()\", \"\", \"\", "
               "200, " + std::to_string(nHeight) + ", \"Test_Selected()\", \"\")";
    }
    MenuManager* OpenList(const std::string& zGetData) { return OpenScreen(ListDeclaration(), ListLine(zGetData)); }
    MenuManager* OpenScroll(int nHeight) { return OpenScreen(ScrollDeclaration(), ScrollLine(nHeight)); }
    static ListBox* List() { return reinterpret_cast<ListBox*>(LevelQTaskID_GetTask(902)); }
    static ScrollListBox* Scroll() { return reinterpret_cast<ScrollListBox*>(LevelQTaskID_GetTask(903)); }
};

TEST_F(ListBoxTest, ArrowsWrapAndADuplicateKeyIsIgnored) {
    MenuManager* ptManager = OpenList("11");
    ASSERT_NE(List(), nullptr);
    EXPECT_EQ(List()->nItems, 3);
    EXPECT_STREQ(List()->atItems[0].zText, "Entry 0");
    EXPECT_EQ(List()->nActiveKey, 11);
    EXPECT_EQ(List()->tWindow.nWidth, 12 + 120 + 12 + 6);
    struct Case {
        uint32 nKey;
        int nActiveKey, nModified;
    } atCases[] = {{VK_RIGHT, 12, 1}, {VK_RIGHT, 10, 2}, {VK_LEFT, 12, 3}, {VK_LEFT, 11, 4}};
    for (const Case& c : atCases) {
        TapKey(ptManager, c.nKey);
        EXPECT_EQ(List()->nActiveKey, c.nActiveKey);
        EXPECT_EQ(widgets::g_nModified, c.nModified);
    }
    Frame(ptManager);
}

TEST_F(ListBoxTest, OneEntryStaysAndAMissingKeyShowsTheFirst) {
    g_nEntries = 1;
    MenuManager* ptManager = OpenList("99");  // no entry has the key: the first shows, key 0
    // The tick after the refill takes the first entry's key: a change, so the script ran once.
    EXPECT_EQ(List()->nActiveKey, 10);
    EXPECT_EQ(widgets::g_nModified, 1);
    TapKey(ptManager, VK_RIGHT);
    TapKey(ptManager, VK_LEFT);
    EXPECT_EQ(List()->nActiveKey, 10);
    EXPECT_EQ(widgets::g_nModified, 1);
}

TEST_F(ListBoxTest, TablesAreBounded) {
    g_nEntries = 200;
    OpenScreen(ListDeclaration() + ScrollDeclaration(), ListLine("") + ", " + ScrollLine(100));
    EXPECT_EQ(List()->nItems, LISTBOX_ITEMS);
    EXPECT_EQ(Scroll()->nLines, SCROLLLIST_LINES);
}

// The debug font's lines are 16 high: 17 with the gap, so a box 72 high shows (72 - 4) / 17 = 4.
TEST_F(ListBoxTest, ScrollBarAppearsAtOneLineMoreThanFit) {
    struct Case {
        int nLines, hasBar, nSteps;
    } atCases[] = {{4, 0, 0}, {5, 1, 2}, {9, 1, 6}};
    for (const Case& c : atCases) {
        SCOPED_TRACE(c.nLines);
        g_nEntries = c.nLines;
        MenuManager* ptManager = OpenScroll(72);
        ASSERT_NE(Scroll(), nullptr);
        EXPECT_EQ(Scroll()->nLineHeight, 17);
        EXPECT_EQ(Scroll()->hasScrollBar, c.hasBar);
        EXPECT_EQ(c.hasBar ? Scroll()->ptScrollBar->nNumOptions : 0, c.nSteps);
        Frame(ptManager);
        QTask_Delete(&ptManager->tQTask);
    }
}

// Clicks reach the list through the manager's mouse state; the Flow's tick count does not move
// here, so a second click is always within half a second.
TEST_F(ListBoxTest, AClickSelectsAndASecondOneChooses) {
    NewFlow();
    g_nEntries = 6;
    MenuManager* ptManager = OpenScroll(72);
    ScrollListBox* ptBox = Scroll();
    MenuWindow* w = &ptBox->tWindow;
    auto click = [&](int nRow) { ClickRow(ptManager, w, ptBox->nLineHeight, nRow); };
    EXPECT_EQ(ptBox->nActiveEntry, 0);
    click(2);
    EXPECT_EQ(ptBox->nActiveEntry, 2);
    EXPECT_EQ(ptBox->nActiveKey, 12);
    EXPECT_EQ(g_nSelected, 0);
    click(2);
    EXPECT_EQ(g_nSelected, 1);
}

// Picture and text boxes hold 32 entries; a refill adds only new keys; a picture box whose
// "Get Active Picture" names no key shows nothing.
TEST_F(ListBoxTest, PictureAndTextBoxesHoldThirtyTwo) {
    g_nEntries = 40;
    MenuManager* ptManager = OpenScreen(
        "Task_DeclareParameters(\"PictureBox\", \"Width\", \"Int32\", \"Height\", \"Int32\", \"Collect Items\", "
        "\"VarString\", \"Get Active Picture\", \"VarString\", \"Get RGBA\", \"VarString\", \"On Click Script\", "
        "\"VarString\", \"Click Sound Resource\", \"String32\");\n"
        "Task_DeclareParameters(\"TextBox\", \"Font Resource\", \"String32\", \"Width\", \"Int32\", \"Height\", "
        "\"Int32\", \"Collect Items\", \"VarString\", \"Get Active Picture\", \"VarString\");\n",
        "Task_New(904, \"PictureBox\", \"Pictures\", 100, 100, \"Test_Fill()\", \"5\", \"\", \"Test_Selected()\", "
        "\"\"), Task_New(905, \"TextBox\", \"Texts\", \"font1.fnt\", 100, 100, \"Test_Fill()\", \"12\")");
    PictureBox* ptPictures = reinterpret_cast<PictureBox*>(LevelQTaskID_GetTask(904));
    TextBox* ptTexts = reinterpret_cast<TextBox*>(LevelQTaskID_GetTask(905));
    ASSERT_NE(ptPictures, nullptr);
    ASSERT_NE(ptTexts, nullptr);
    EXPECT_EQ(ptPictures->nPictures, PICTUREBOX_ITEMS);
    EXPECT_EQ(ptTexts->nTexts, TEXTBOX_ITEMS);
    EXPECT_NE(ptPictures->atPictures[0].ptSprite, nullptr);
    EXPECT_EQ(ptPictures->nActiveIndex, -1);  // key 5 is none of them
    EXPECT_EQ(ptTexts->nActiveIndex, 2);
    PushKey(VK_RETURN);
    Tick(ptManager);
    Tick(ptManager);
    EXPECT_EQ(g_nSelected, 0);
    QTask_TriggerOptionalQTaskEventNoContext(&ptPictures->tWindow.tQTask, MenuWindow_GetInitDataEvent());
    EXPECT_EQ(ptPictures->nPictures, PICTUREBOX_ITEMS);
    Frame(ptManager);
}

}  // namespace
