// Menu texts and buttons on the null device: which texts take the highlight and react (the enabled
// and visible expressions), Return and the number keys of a selection running a click script once,
// the collect expression filling a text, the highlight colour and glow only at full fade, and a
// button taking its sprite's size. The keys come as window messages (the option "WinInput").
#include "menus_fixture.h"

#include "app/textgrid.h"
#include "menus/menutext.h"
#include "script/script.h"

namespace {

std::vector<int> g_anClicks;  // the arguments of Test_Click in the order of the calls

ScriptValue* Test_Click(ScriptValue* ptResult, void* pxData, ScriptArgList* ptArgs) {
    (void)pxData;
    g_anClicks.push_back(Script_GetIntArg(ptArgs, 0));
    return ScriptValue_SetInt(ptResult, 1);
}

ScriptValue* Test_Collect(ScriptValue* ptResult, void* pxData, ScriptArgList* ptArgs) {
    (void)pxData;
    MenuText_SetCurrentText("Collected", Script_GetIntArg(ptArgs, 0));
    return ScriptValue_SetInt(ptResult, 1);
}

const char* MenuTextDeclaration() {
    return "Task_DeclareParameters(\"MenuText\", \"Text Resource\", \"String32\", \"Font Resource\", \"String32\", "
           "\"ColourIndex\", \"Int32\", \"AlignmentMode\", \"Int32\", \"isEnabled Expression\", \"VarString\", "
           "\"isVisible Expression\", \"VarString\", \"On Click Script\", \"VarString\", \"Click Sound Resource\", "
           "\"String32\", \"Is Item Dimmed When Disabled\", \"bool8\", \"Collect text Expression\", \"VarString\");\n"
           "Task_DeclareParameters(\"MenuTextSelection\");\n"
           "Task_DeclareParameters(\"MenuButton\", \"Sprite Resource\", \"String32\");\n";
}

struct TextSpec {
    std::string zName, zKey, zEnabled, zVisible, zClick, zCollect;
    int nColour = TEXT_WHITE;
};

std::string MenuTextLine(int nId, const TextSpec& t) {
    return "Task_New(" + std::to_string(nId) + ", \"MenuText\", \"" + t.zName + "\", \"" + t.zKey +
           "\", \"font1.fnt\", " + std::to_string(t.nColour) + ", 1, \"" + t.zEnabled + "\", \"" + t.zVisible +
           "\", \"" + t.zClick + "\", \"\", 1, \"" + t.zCollect + "\")";
}

class MenuTextTest : public MenusTest {
protected:
    void SetUp() override {
        MenusTest::SetUp();
        if (!UseWindowKeys()) GTEST_SKIP() << "no keyboard device";
        PutMenuFont();
        Script_RegisterIntFunction("Test_Click", Test_Click, nullptr, 1);
        Script_RegisterIntFunction("Test_Collect", Test_Collect, nullptr, 1);
        g_anClicks.clear();
    }
    void TearDown() override {
        Script_UnregisterSymbol("Test_Click");
        Script_UnregisterSymbol("Test_Collect");
        AppContext_SetWinInput(0);
        MenusTest::TearDown();
    }

    // Screen 900 holding the given widgets, opened and interactive.
    MenuManager* Open(const std::string& zWidgets) {
        std::string z = MenuDeclarations();
        z += MenuTextDeclaration();
        z += "Task_New(999, \"MenuManager\", \"Menu\", \"900\", -1, \"LOCAL:menusystem/main/menu.res\", 0, \"\",\n" +
             MenuScreenLine(900, "Main", "", "", -1, -1, ", " + zWidgets) + ");\n";
        ScratchFolder::Put("menusystem/texts.qsc", z);
        MenuManager* ptManager = MenuManager_Load(NewRoot(), "LOCAL:menusystem/texts.qsc", 0, 1, 0);
        EXPECT_GT(RunUntil(ptManager, MENUMANAGER_INTERACTIVE), 0);
        return ptManager;
    }

    static MenuText* Text(int nId) { return reinterpret_cast<MenuText*>(LevelQTaskID_GetTask(nId)); }

    // A digit key of the main row (scan codes 2..11 for 1..0) down, read, and up again.
    static void Digit(int nDigit, int nScan) {
        App_WindowProc(nullptr, WM_KEYDOWN, (WPARAM)('0' + nDigit), (LPARAM)(nScan << 16));
        Keyboard_Poll();
    }
    static void Release(int nDigit, int nScan) {
        App_WindowProc(nullptr, WM_KEYUP, (WPARAM)('0' + nDigit), (LPARAM)(nScan << 16));
        Keyboard_Poll();
    }
};

// The enabled expression decides whether a text is selectable and reacts, with or without a click
// script; a click script alone makes it selectable but never enabled; visibility is its own.
TEST_F(MenuTextTest, EnabledAndVisibleExpressions) {
    struct Case {
        const char* zClick;
        const char* zEnabled;
        const char* zVisible;
        int isSelectable, isEnabled, isVisible;
    } atCases[] = {
        {"Test_Click(1)", "", "", 1, 0, 1}, {"", "1", "", 1, 1, 1},       {"", "0", "0", 0, 0, 0},
        {"Test_Click(1)", "1", "1", 1, 1, 1}, {"Test_Click(1)", "0", "", 0, 0, 1}, {"", "", "2 - 2", 0, 0, 0},
    };
    std::string z;
    int nId = 901;
    for (const Case& c : atCases) {
        if (!z.empty()) z += ", ";
        z += MenuTextLine(nId++, {"T" + std::to_string(nId), "Label", c.zEnabled, c.zVisible, c.zClick, ""});
    }
    MenuManager* ptManager = Open(z);
    Tick(ptManager);
    nId = 901;
    for (const Case& c : atCases) {
        SCOPED_TRACE(nId);
        MenuText* ptText = Text(nId++);
        ASSERT_NE(ptText, nullptr);
        EXPECT_EQ(ptText->tWindow.isSelectable, c.isSelectable);
        EXPECT_EQ(ptText->isEnabled, c.isEnabled);
        EXPECT_EQ(ptText->isVisible, c.isVisible);
        EXPECT_EQ(ptText->tWindow.nWidth, 5 * 8);  // "Label" on the 8-pixel debug font
        EXPECT_EQ(ptText->tWindow.nHeight, 16);
    }
}

// Return on the highlighted, enabled text runs its click script once: the pending key is cleared
// in the same tick.
TEST_F(MenuTextTest, ReturnRunsTheClickScriptOnce) {
    MenuManager* ptManager = Open(MenuTextLine(901, {"Go", "Go", "1", "", "Test_Click(7)", ""}));
    ASSERT_EQ(ptManager->ptActiveItem, &Text(901)->tWindow);
    PushKey(VK_RETURN);
    PushKey(VK_RETURN, true);
    for (int i = 0; i < 5; i++) Tick(ptManager);
    EXPECT_EQ(g_anClicks, std::vector<int>({7}));
    EXPECT_EQ(Text(901)->tWindow.nPendingKey, 0);
}

// A fresh number key chooses the text of that place in the selection; in a selection of three
// the key 5 does nothing; a disabled text is not chosen; a held key does not fire again.
TEST_F(MenuTextTest, NumberKeysChooseTextsOfASelection) {
    std::string z = "Task_New(-1, \"MenuTextSelection\", \"Choice\", " +
                    MenuTextLine(901, {"A", "A", "1", "", "Test_Click(1)", ""}) + ", " +
                    MenuTextLine(902, {"B", "B", "1", "", "Test_Click(2)", ""}) + ", " +
                    MenuTextLine(903, {"C", "C", "0", "", "Test_Click(3)", ""}) + ")";
    MenuManager* ptManager = Open(z);
    struct Case {
        int nDigit, nScan;
        std::vector<int> anClicks;
    } atCases[] = {{2, 3, {2}}, {5, 6, {}}, {3, 4, {}}, {1, 2, {1}}};
    for (const Case& c : atCases) {
        SCOPED_TRACE(c.nDigit);
        g_anClicks.clear();
        Digit(c.nDigit, c.nScan);
        Tick(ptManager);  // the selection sets the request; the text fires at its next run
        Keyboard_Poll();  // still held
        Tick(ptManager);
        Release(c.nDigit, c.nScan);
        Tick(ptManager);
        EXPECT_EQ(g_anClicks, c.anClicks);
    }
}

// The collect expression fills the text and its script variable "<name>.nID".
TEST_F(MenuTextTest, CollectExpressionFillsTheText) {
    MenuManager* ptManager = Open(MenuTextLine(901, {"Slot", "Empty", "", "", "", "Test_Collect(42)"}));
    Tick(ptManager);
    MenuText* ptText = Text(901);
    EXPECT_EQ(ptText->nTextValue, 42);
    EXPECT_EQ(ptText->tWindow.nWidth, 9 * 8);  // "Collected"
    MenuText_SetCurrentText("Nobody", 1);  // no text is being filled: nothing changes
    EXPECT_EQ(ptText->nTextValue, 42);
}

// The highlighted text is drawn in the highlight colour only at full fade; a text dimmed by its
// colour index or by being disabled draws at half alpha.
TEST_F(MenuTextTest, HighlightColourOnlyAtFullFade) {
    TextSpec tDim = {"Dim", "Dim", "0", "", "Test_Click(2)", ""};
    MenuManager* ptManager = Open(MenuTextLine(901, {"Lit", "Lit", "1", "", "Test_Click(1)", "", TEXT_GREEN}) + ", " +
                                  MenuTextLine(902, tDim));
    Frame(ptManager);
    MenuText* ptLit = Text(901);
    MenuText* ptDim = Text(902);
    ASSERT_TRUE(ptLit->tWindow.isHighlighted);
    EXPECT_FLOAT_EQ(ptLit->ptText->vRed, 115.2f);
    EXPECT_FLOAT_EQ(ptLit->ptText->vAlpha, 1.0f);
    EXPECT_FLOAT_EQ(ptDim->ptText->vRed, 128.0f);
    EXPECT_FLOAT_EQ(ptDim->ptText->vAlpha, 0.5f);
    ptManager->nFadeCounter = 12;  // half-way through a fade
    Frame(ptManager);
    EXPECT_FLOAT_EQ(ptLit->ptText->vRed, 51.2f);
    EXPECT_FLOAT_EQ(ptLit->ptText->vAlpha, 0.5f);
}

// A click anywhere on a selectable frame chooses the text inside it, as Return does; a click on the
// text itself chooses it once, not twice; a press on the frame released outside it chooses nothing.
TEST_F(MenuTextTest, AClickAnywhereOnAButtonChoosesItOnce) {
    MenuManager* ptManager = Open(MenuFrameLine(901, "Button", 100, 100, 200, 40, 1,
                                                ", " + MenuTextLine(902, {"Label", "Go", "1", "", "Test_Click(3)", ""})));
    MenuWindow* ptFrame = reinterpret_cast<MenuWindow*>(LevelQTaskID_GetTask(901));
    ASSERT_EQ(ptManager->ptActiveItem, ptFrame);
    const MenuWindow* ptLabel = &Text(902)->tWindow;
    ASSERT_GT(ptLabel->nX, 120);  // the label ("Go") stands in the middle of the frame
    const struct {
        const char* zWhere;
        int xDown, yDown, xUp, yUp;
        std::vector<int> anClicks;
    } atCases[] = {
        {"on the frame's corner", 105, 105, 105, 105, {3}},
        {"on the label", ptLabel->nX + 4, ptLabel->nY + 4, ptLabel->nX + 4, ptLabel->nY + 4, {3}},
        {"released outside", 105, 105, 330, 105, {}},
    };
    for (const auto& c : atCases) {
        SCOPED_TRACE(c.zWhere);
        g_anClicks.clear();
        auto run = [&](int x, int y, int isDown, int isPressed, int isReleased) {
            ptManager->nMouseX = x, ptManager->nMouseY = y;
            ptManager->isMouseDown = (uint8)isDown, ptManager->isMousePressed = (uint8)isPressed;
            ptManager->isMouseReleased = (uint8)isReleased;
            QTask_TriggerOptionalQTaskEventNoContext(&ptFrame->tQTask, QTASK_EVENT_RUN);
        };
        run(c.xDown, c.yDown, 1, 1, 0);
        run(c.xUp, c.yUp, 0, 0, 1);
        run(c.xUp, c.yUp, 0, 0, 0);
        EXPECT_EQ(g_anClicks, c.anClicks);
    }
}

// A button is its sprite's size, and a missing sprite leaves it empty.
TEST_F(MenuTextTest, ButtonTakesItsSpritesSize) {
    MenuManager* ptManager = Open("Task_New(901, \"MenuButton\", \"Missing\", \"none.spr\")");
    Tick(ptManager);
    MenuButton* ptButton = reinterpret_cast<MenuButton*>(LevelQTaskID_GetTask(901));
    ASSERT_NE(ptButton, nullptr);
    EXPECT_EQ(ptButton->ptSprite, nullptr);
    EXPECT_EQ(ptButton->tWindow.nWidth, 0);
    Frame(ptManager);  // draws nothing and does not fail
}

}  // namespace
