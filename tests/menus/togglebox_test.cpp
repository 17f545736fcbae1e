// The toggle box on the null device, inside a selectable frame that hands it its pending keys:
// Left turns it on and Right off, each change once (a key on a box already so changes nothing and
// runs no script); "Get Data Script" sets it when the screen's data is read.
#include "menus_fixture.h"

#include "menus/togglebox.h"
#include "script/script.h"

namespace {

int g_nModified;

ScriptValue* Test_Modified(ScriptValue* ptResult, void* pxData, ScriptArgList* ptArgs) {
    (void)pxData;
    (void)ptArgs;
    g_nModified++;
    return ScriptValue_SetInt(ptResult, 1);
}

class ToggleBoxTest : public MenusTest {
protected:
    void SetUp() override {
        MenusTest::SetUp();
        Script_RegisterIntFunction("Test_Modified", Test_Modified, nullptr, 0);
        g_nModified = 0;
    }
    void TearDown() override {
        Script_UnregisterSymbol("Test_Modified");
        MenusTest::TearDown();
    }

    MenuManager* Open(const std::string& zGetData) {
        std::string z = MenuDeclarations();
        z += "Task_DeclareParameters(\"ToggleBox\", \"Get Data Script\", \"VarString\", \"Set Data Script\", "
             "\"VarString\", \"Modify Data Script\", \"VarString\", \"isEnabled Expression\", \"VarString\");\n";
        z += "Task_New(999, \"MenuManager\", \"Menu\", \"900\", -1, \"LOCAL:menusystem/main/menu.res\", 0, \"\",\n" +
             MenuScreenLine(900, "Main", "", "", -1, -1,
                            ", " + MenuFrameLine(901, "Row", 100, 100, 200, 40, 1,
                                                 ", Task_New(902, \"ToggleBox\", \"Sound\", \"" + zGetData +
                                                     "\", \"\", \"Test_Modified()\", \"\")")) +
             ");\n";
        ScratchFolder::Put("menusystem/toggle.qsc", z);
        MenuManager* ptManager = MenuManager_Load(NewRoot(), "LOCAL:menusystem/toggle.qsc", 0, 1, 0);
        EXPECT_GT(RunUntil(ptManager, MENUMANAGER_INTERACTIVE), 0);
        return ptManager;
    }
    static ToggleBox* Box() { return reinterpret_cast<ToggleBox*>(LevelQTaskID_GetTask(902)); }
};

TEST_F(ToggleBoxTest, LeftAndRightChangeTheValueOnce) {
    MenuManager* ptManager = Open("");
    ASSERT_NE(Box(), nullptr);
    EXPECT_EQ(Box()->isOn, 1);  // on at creation
    struct Case {
        uint32 nKey;
        int isOn, nModified;
    } atCases[] = {{VK_LEFT, 1, 0}, {VK_RIGHT, 0, 1}, {VK_RIGHT, 0, 1}, {VK_LEFT, 1, 2}};
    for (const Case& c : atCases) {
        PushKey(c.nKey);
        Tick(ptManager);
        Tick(ptManager);  // the key acts for one tick only
        EXPECT_EQ(Box()->isOn, c.isOn);
        EXPECT_EQ(g_nModified, c.nModified);
    }
    Frame(ptManager);  // draws without its words (no "font4.fnt" here)
}

TEST_F(ToggleBoxTest, GetDataScriptSetsTheValue) {
    Open("2 - 2");
    EXPECT_EQ(Box()->isOn, 0);
}

}  // namespace
