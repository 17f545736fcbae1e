// The column view on the null device: a text column and a numeric column sort the same numbers in
// opposite orders, repeated sorts of one column alternate and another column's sort resets it,
// the sort native wants three arguments and a column view; a click below the last row does
// nothing, and a double-click on a row that is not enabled only writes "Selection DISABLED".
// Deleting all entries of a sorted table leaves no cell behind.
#include "widgets_fixture.h"

#include "menus/columnview.h"
#include "menus/menus.h"
#include "support/slot_fake.h"

namespace {

const char* const g_azNumbers[] = {"10", "9", "100", "25"};
std::vector<std::string> g_azLog;
int g_nSelected;

ScriptValue* Test_FillTable(ScriptValue* ptResult, void* pxData, ScriptArgList* ptArgs) {
    (void)pxData;
    (void)ptArgs;
    for (const char* z : g_azNumbers) {
        int32 nEntry = ColumnView_NewEntry();
        ColumnView_AddEntry(0, 0, z, nEntry);
        ColumnView_AddEntry(1, 0, z, nEntry);
    }
    return ScriptValue_SetInt(ptResult, 1);
}

ScriptValue* Test_Selected(ScriptValue* ptResult, void* pxData, ScriptArgList* ptArgs) {
    (void)pxData;
    (void)ptArgs;
    g_nSelected++;
    return ScriptValue_SetInt(ptResult, 1);
}

void Test_Log(const char* zText) { g_azLog.push_back(zText); }

SLOTS_FAKE(Menus, MenuSlots, MENU_SLOTS);

class ColumnViewTest : public WidgetsTest {
protected:
    void SetUp() override {
        WidgetsTest::SetUp();
        Script_RegisterIntFunction("Test_FillTable", Test_FillTable, nullptr, 0);
        Script_RegisterIntFunction("Test_Selected", Test_Selected, nullptr, 0);
        g_azLog.clear();
        g_nSelected = 0;
        tMenuSlots.pfNetLog = Test_Log;
        tMenuSlots.Install();
    }
    void TearDown() override {
        Script_UnregisterSymbol("Test_FillTable");
        Script_UnregisterSymbol("Test_Selected");
        WidgetsTest::TearDown();
    }

    MenuManager* Open(const std::string& zIsEnabled) {
        return OpenScreen(
            "Task_DeclareParameters(\"ColumnView\", \"Font Resource\", \"String32\", \"Collect Items Script\", "
            "\"VarString\", \"Get Data Script\", \"VarString\", \"Set Data Script\", \"VarString\", \"Width\", "
            "\"Int32\", \"Height\", \"Int32\", \"On Select Item\", \"VarString\", \"On Run\", \"VarString\", "
            "\"On Focus\", \"VarString\", \"Is Enabled\", \"VarString\");\n"
            "Task_DeclareParameters(\"ColumnViewColumn\", \"Width\", \"Int32\", \"Column data type\", \"Int32\");\n",
            "Task_New(906, \"ColumnView\", \"Servers\", \"font1.fnt\", \"Test_FillTable()\", \"\", \"\", 300, 140, "
            "\"Test_Selected()\", \"\", \"\", \"" + zIsEnabled + "\", "
            "Task_New(907, \"ColumnViewColumn\", \"Name\", 120, COLUMNVIEW_DATATYPE_BASICSTRING), "
            "Task_New(908, \"ColumnViewColumn\", \"Ping\", 80, COLUMNVIEW_DATATYPE_NUMERICSTRING))");
    }
    static ColumnView* View() { return reinterpret_cast<ColumnView*>(LevelQTaskID_GetTask(906)); }
    // The texts of a column in display order.
    static std::vector<std::string> Shown(int nColumnId) {
        ColumnViewColumn* ptColumn = reinterpret_cast<ColumnViewColumn*>(LevelQTaskID_GetTask(nColumnId));
        std::vector<std::string> az;
        for (int32 nEntry : *View()->ptEntries) az.push_back((*ptColumn->ptCells)[(size_t)nEntry].zShown);
        return az;
    }
    MenuSlotsFake tMenuSlots;
};

using Texts = std::vector<std::string>;

TEST_F(ColumnViewTest, SortsTextAndNumbersAndAlternates) {
    MenuManager* ptManager = Open("");
    ASSERT_NE(View(), nullptr);
    EXPECT_EQ(Shown(907), Texts({"10", "9", "100", "25"}));
    struct Case {
        const char* zSort;
        Texts azOrder;
    } atCases[] = {
        {"ColumnView_Sort(906, 0, 1)", {"100", "25", "10", "9"}},  // text: the greater first
        {"ColumnView_Sort(906, 1, 1)", {"9", "10", "25", "100"}},  // numbers: the smaller first
        {"ColumnView_Sort(906, 1, 0)", {"100", "25", "10", "9"}},  // the last direction negated
        {"ColumnView_Sort(906, 1, 0)", {"9", "10", "25", "100"}},
        {"ColumnView_Sort(906, 0, 0)", {"100", "25", "10", "9"}},  // column 0 was reset to -1
        {"ColumnView_Sort(906, 0)", {"100", "25", "10", "9"}},     // two arguments: nothing
        {"ColumnView_Sort(900, 0, -1)", {"100", "25", "10", "9"}}, // the screen is no column view
    };
    for (const Case& c : atCases) {
        Script_EvaluateInt(c.zSort);
        EXPECT_EQ(Shown(907), c.azOrder) << c.zSort;
        EXPECT_EQ(Shown(908), c.azOrder) << c.zSort;
    }
    Frame(ptManager);
    // A refill after the sort deletes every cell: none is left over beside the new ones.
    QTask_TriggerOptionalQTaskEventNoContext(&View()->tWindow.tQTask, MenuWindow_GetInitDataEvent());
    EXPECT_EQ(reinterpret_cast<ColumnViewColumn*>(LevelQTaskID_GetTask(907))->ptCells->size(), 4u);
    EXPECT_EQ(Shown(907), Texts({"10", "9", "100", "25"}));
}

// Clicks through the manager's mouse state; the Flow's tick count does not move here, so a second
// click is always within half a second.
TEST_F(ColumnViewTest, ADisabledRowIsNotChosen) {
    NewFlow();
    MenuManager* ptManager = Open("0");
    ColumnView* ptView = View();
    MenuWindow* w = &ptView->tWindow;
    auto click = [&](int nRow) { ClickRow(ptManager, w, ptView->nLineHeight, nRow); };
    EXPECT_EQ(ptView->nActiveEntry, -1);
    click(6);  // below the last row
    EXPECT_EQ(ptView->nActiveEntry, -1);
    EXPECT_TRUE(g_azLog.empty());
    click(1);
    EXPECT_EQ(ptView->nActiveEntry, 1);
    EXPECT_EQ(ptView->nActiveKey, 1);
    EXPECT_EQ(g_azLog, Texts({"Item is DISABLED\n"}));
    click(1);
    EXPECT_EQ(g_azLog, Texts({"Item is DISABLED\n", "Selection DISABLED\n"}));
    EXPECT_EQ(g_nSelected, 0);
}

}  // namespace
