// The input box on the null device: Return starts editing and the typed characters follow the
// box's rules (room for "String Length" - 1 characters, bounded by the text's 256 bytes; no double
// quote; digits and "." only when numeric); the editing keys; Return runs "On Modify Script",
// Escape keeps the text and does not reach the screen; "Get Data Script" fills the box.
#include "menus_fixture.h"

#include "menus/inputbox.h"
#include "script/script.h"

namespace {

int g_nModified;
int g_nEscaped;

ScriptValue* Test_Modified(ScriptValue* ptResult, void* pxData, ScriptArgList* ptArgs) {
    (void)pxData;
    (void)ptArgs;
    g_nModified++;
    return ScriptValue_SetInt(ptResult, 1);
}

ScriptValue* Test_Escaped(ScriptValue* ptResult, void* pxData, ScriptArgList* ptArgs) {
    (void)pxData;
    (void)ptArgs;
    g_nEscaped++;
    return ScriptValue_SetInt(ptResult, 1);
}

ScriptValue* Test_Fill(ScriptValue* ptResult, void* pxData, ScriptArgList* ptArgs) {
    (void)pxData;
    (void)ptArgs;
    InputBox_SetCurrentText("Player One");
    return ScriptValue_SetInt(ptResult, 1);
}

class InputBoxTest : public MenusTest {
protected:
    void SetUp() override {
        MenusTest::SetUp();
        PutMenuFont();
        Script_RegisterIntFunction("Test_Modified", Test_Modified, nullptr, 0);
        Script_RegisterIntFunction("Test_Escaped", Test_Escaped, nullptr, 0);
        Script_RegisterIntFunction("Test_Fill", Test_Fill, nullptr, 0);
        g_nModified = g_nEscaped = 0;
    }
    void TearDown() override {
        Script_UnregisterSymbol("Test_Modified");
        Script_UnregisterSymbol("Test_Escaped");
        Script_UnregisterSymbol("Test_Fill");
        MenusTest::TearDown();
    }

    // Screen 900 with the one box 901, opened, interactive, and the box editing.
    MenuManager* Open(int nLength, int isNumeric, const std::string& zGetData = "") {
        std::string z = MenuDeclarations();
        z += "Task_DeclareParameters(\"InputBox\", \"Width\", \"Int32\", \"String Length\", \"Int32\", "
             "\"Get Data Script\", \"VarString\", \"Set Data Script\", \"VarString\", \"On Modify Script\", "
             "\"VarString\", \"Hide Input\", \"bool8\", \"Numeric Input\", \"bool8\");\n";
        z += "Task_New(999, \"MenuManager\", \"Menu\", \"900\", -1, \"LOCAL:menusystem/main/menu.res\", 0, \"\",\n" +
             MenuScreenLine(900, "Main", "", "Test_Escaped()", -1, -1,
                            ", Task_New(901, \"InputBox\", \"Name\", 200, " + std::to_string(nLength) + ", \"" +
                                zGetData + "\", \"\", \"Test_Modified()\", 0, " + std::to_string(isNumeric) + ")") +
             ");\n";
        ScratchFolder::Put("menusystem/input.qsc", z);
        MenuManager* ptManager = MenuManager_Load(NewRoot(), "LOCAL:menusystem/input.qsc", 0, 1, 0);
        EXPECT_GT(RunUntil(ptManager, MENUMANAGER_INTERACTIVE), 0);
        PushKey(VK_RETURN);
        PushKey(VK_RETURN, true);
        Tick(ptManager);
        EXPECT_TRUE(Box()->isEditing);
        EXPECT_EQ(ptManager->eState, MENUMANAGER_SHOWN);
        return ptManager;
    }

    static InputBox* Box() { return reinterpret_cast<InputBox*>(LevelQTaskID_GetTask(901)); }

    static void Type(const std::string& z) {
        for (unsigned char c : z) App_WindowProc(nullptr, WM_CHAR, (WPARAM)c, 0);
    }
};

TEST_F(InputBoxTest, TypedCharactersFollowTheBoxsRules) {
    struct Case {
        int nLength, isNumeric;
        std::string zTyped, zExpected;
    } atCases[] = {
        {20, 0, std::string(25, 'a'), std::string(19, 'a')},  // the 20th and later are dropped
        {6, 0, "ab\"cd e", "abcd "},                           // never a double quote
        {10, 1, "1a.5x-2", "1.52"},                            // numeric: digits and "."
        {1000, 0, std::string(300, 'x'), std::string(255, 'x')},  // bounded by the text's bytes
        {0, 0, "abc", ""},                                     // no room at all
    };
    MenuManager* ptManager = Open(20, 0);
    for (const Case& c : atCases) {
        SCOPED_TRACE(c.zTyped);
        InputBox* ptBox = Box();  // the box of the script, set up for this case
        ptBox->nMaxLength = c.nLength;
        ptBox->isNumeric = (uint8)c.isNumeric;
        ptBox->zData[0] = 0;
        ptBox->nCursor = 0;
        for (size_t i = 0; i < c.zTyped.size(); i += 16) {  // the key queue holds 32 codes a tick
            Type(c.zTyped.substr(i, 16));
            Tick(ptManager);
        }
        EXPECT_EQ(std::string(ptBox->zData), c.zExpected);
    }
}

TEST_F(InputBoxTest, EditingKeysAndReturn) {
    MenuManager* ptManager = Open(20, 0);
    Type("abc");
    PushKey(VK_LEFT);
    PushKey(VK_LEFT);
    PushKey(VK_BACK);    // removes "a"
    PushKey(VK_DELETE);  // removes "b"
    PushKey(VK_END);
    Type("d");
    Tick(ptManager);
    EXPECT_EQ(std::string(Box()->zData), "cd");
    EXPECT_EQ(Box()->nCursor, 2);
    EXPECT_EQ(g_nModified, 0);
    PushKey(VK_RETURN, true);
    Tick(ptManager);
    EXPECT_FALSE(Box()->isEditing);
    EXPECT_EQ(ptManager->eState, MENUMANAGER_INTERACTIVE);
    EXPECT_EQ(g_nModified, 1);
    Tick(ptManager);
    EXPECT_FALSE(Box()->isEditing);  // the Return that ended editing does not start it again
}

TEST_F(InputBoxTest, EscapeKeepsTheTextAndDoesNotReachTheScreen) {
    MenuManager* ptManager = Open(20, 0);
    Type("kept");
    Tick(ptManager);
    PushKey(VK_ESCAPE);
    PushKey(VK_ESCAPE, true);
    Tick(ptManager);
    Tick(ptManager);
    EXPECT_EQ(std::string(Box()->zData), "kept");
    EXPECT_FALSE(Box()->isEditing);
    EXPECT_EQ(g_nModified, 0);
    EXPECT_EQ(g_nEscaped, 0);
}

TEST_F(InputBoxTest, GetDataScriptFillsTheBox) {
    MenuManager* ptManager = Open(8, 0, "Test_Fill()");
    (void)ptManager;
    EXPECT_EQ(std::string(Box()->zData), "Player ");  // cut to its 7 characters
    EXPECT_EQ(Box()->nCursor, 7);
}

}  // namespace
