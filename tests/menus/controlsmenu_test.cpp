// The key binding table on the null device: the rows come from the active profile, a click on a
// key cell waits for a key, the key is taken from the action that held it, Escape clears the cell,
// the table goes back into the profile as records, a reset writes the defaults at once, the
// first row shown is held to the table whatever a script writes, and a frame allocates nothing.
#include "widgets_fixture.h"

#include "app/input.h"
#include "base/mem.h"
#include "game/options/config.h"
#include "menus/controlsmenu.h"
#include "menus/slidebar.h"
#include "render/display.h"
#include "render/render_fixture.h"
#include "support/png_file.h"

namespace {

int32 Key(const char* zName) {
    for (int32 k = 0; k < Config_GetKeyCount(); k++) {
        const char* z;
        Config_GetKeyInfo(k, &z, nullptr);
        if (strcmp(z, zName) == 0) return k;
    }
    ADD_FAILURE() << zName;
    return -1;
}

uint32 ScanCode(const char* zName) {
    uint32 nCode;
    Config_GetKeyInfo(Key(zName), nullptr, &nCode);
    return nCode & 0x3FFFFFFFu;
}

int32 Row(const char* zName) {
    for (int32 r = 0; r < Config_GetActionCount(); r++)
        if (strcmp(Config_GetActionName(r), zName) == 0) return r;
    ADD_FAILURE() << zName;
    return -1;
}

class ControlsMenuTest : public WidgetsTest {
protected:
    void SetUp() override {
        WidgetsTest::SetUp();
        Config_RegisterNatives();
        Config_SetDefaults();
        std::ifstream tFont(ZUL_DEBUG_FONT, std::ios::binary);
        ScratchFolder::Put("menusystem/main/font2.fnt", std::string(std::istreambuf_iterator<char>(tFont), {}));
        ptManager = OpenScreen(SlideBarDeclaration(),
                               "Task_New(902, \"ControlsMenu\", \"Keys\", Task_New(903, \"SlideBar\", \"KeysBar\", "
                               "\"slidevert\", 0, 200, \"ControlsMenu_ConvertFloatFromOffset(ControlsMenu_902.nOffset)\", "
                               "\"ControlsMenu_902.nOffset = ControlsMenu_ConvertOffsetFromFloat(this.vValue)\", \"\", \"\", "
                               "\"\", \"\"))");
        ASSERT_NE(Menu(), nullptr);
    }
    static std::string SlideBarDeclaration() {
        return "Task_DeclareParameters(\"SlideBar\", \"Sprite Resource\", \"String32\", \"Horizontal\", \"bool8\", "
               "\"Size\", \"Int32\", \"Get Data Script\", \"VarString\", \"Set Data Script\", \"VarString\", "
               "\"Modify Data Script\", \"VarString\", \"Carret Speed\", \"VarString\", \"Set Num Options\", "
               "\"VarString\", \"isEnabled Expression\", \"VarString\");\n";
    }
    static ControlsMenu* Menu() { return reinterpret_cast<ControlsMenu*>(LevelQTaskID_GetTask(902)); }
    static void InitData() { QTask_TriggerOptionalQTaskEventNoContext(&Menu()->tWindow.tQTask, MenuWindow_GetInitDataEvent()); }
    static void ChangeData() {
        QTask_TriggerOptionalQTaskEventNoContext(&Menu()->tWindow.tQTask, MenuWindow_GetChangeDataEvent());
    }
    // A click on a key cell of a shown row (pressed at one run, released at the next).
    void Click(int32 nShownRow, bool isSecond) {
        ClickRow(ptManager, &Menu()->tWindow, 20, nShownRow, 5, isSecond ? 400 : 250);
    }
    int32 Records(const char* zRow) {
        uint32 n0, n1;
        Config_GetActionMasks(Row(zRow), &n0, &n1);
        int32 n = 0;
        const ConfigProfile* pt = Config_GetActiveProfile();
        for (int32 i = 0; i < pt->nKeyBindings; i++)
            n += pt->aKeyBindings[i].nActionFlags == n0 && pt->aKeyBindings[i].nActionBits == n1;
        return n;
    }
    MenuManager* ptManager = nullptr;
};

TEST_F(ControlsMenuTest, RowsShowTheProfilesBindings) {
    ControlsMenu* pt = Menu();
    EXPECT_TRUE(pt->aisHeader[0]);
    EXPECT_FALSE(pt->aisHeader[1]);
    EXPECT_EQ(pt->anKey1[Row("MoveForwards")], Key("KEY_W"));
    EXPECT_EQ(pt->anKey2[Row("MoveForwards")], Key("KEY_UP"));
    EXPECT_EQ(pt->anKey1[Row("TurnLeft")], Key("KEY_X"));
    EXPECT_EQ(pt->anKey2[Row("TurnLeft")], Key("KEY_X")) << "one binding: both columns hold it";
    EXPECT_EQ(pt->anKey1[Row("ToggleStandLie")], -1);
    EXPECT_EQ(pt->anKey2[Row("ToggleStandLie")], -1);
    EXPECT_EQ(QTask_GetFirstChildOfType(&pt->tWindow.tQTask, SlideBar_GetTaskType()),
              MenuManager_GetCaptureTask(ptManager));
}

// The edge cases of the wait, each from the default bindings: a click on a cell, then the devices'
// state of one tick.
TEST_F(ControlsMenuTest, WaitForAKeyTable) {
    const struct Case {
        const char* zWhat;
        const char* zRow;  // the clicked row, shown from offset nOffset
        int32 nOffset;
        bool isSecond;
        int32 nQueued;
        const char* zKeyDown;  // keyboard key held, or null
        uint32 nMouse;
        bool isWaitEnded;
        // Rows to check afterwards: name, first and second key ("" for none).
        struct {
            const char* zRow;
            const char *zKey1, *zKey2;
        } atRows[2];
    } atCases[] = {
        {"a key taken from another action", "MoveBackwards", 0, true, 0, "KEY_W", 0, true,
         {{"MoveBackwards", "KEY_S", "KEY_W"}, {"MoveForwards", "KEY_UP", "KEY_UP"}}},
        {"Escape clears the cell", "MoveForwards", 0, false, KEYQUEUE_ESCAPE, nullptr, 0, true,
         {{"MoveForwards", "KEY_UP", "KEY_UP"}, {"MoveBackwards", "KEY_S", "KEY_DOWN"}}},
        {"the row's own first key on its second column", "MoveForwards", 0, true, 0, "KEY_W", 0, true,
         {{"MoveForwards", "KEY_W", "KEY_W"}, {"MoveBackwards", "KEY_S", "KEY_DOWN"}}},
        {"a left click binds the first button", "Jump", 0, false, 0, nullptr, 1, true,
         {{"Jump", "MOUSE_BUTTON_1", "KEY_NUMPAD0"}, {"Fire", "KEY_LEFT_CTRL", ""}}},
        {"two buttons bind nothing", "Jump", 0, false, 0, nullptr, 3, false,
         {{"Jump", "KEY_SPACE", "KEY_NUMPAD0"}, {"Fire", "KEY_LEFT_CTRL", "MOUSE_BUTTON_1"}}},
        {"a single binding's cell replaced whole", "TurnLeft", 0, false, 0, "KEY_C", 0, true,
         {{"TurnLeft", "KEY_C", "KEY_C"}, {"TurnRight", "", ""}}},
        {"a row scrolled into view", "Shop", 40, true, 0, "KEY_F3", 0, true,
         {{"Shop", "KEY_J", "KEY_F3"}, {"Radio", "KEY_Y", "KEY_MULTIPLY"}}},
    };
    for (const Case& c : atCases) {
        Config_ResetKeyBindings();
        InitData();
        ControlsMenu* pt = Menu();
        pt->nOffset = c.nOffset;
        Click(Row(c.zRow) - c.nOffset, c.isSecond);
        ASSERT_TRUE(pt->isWaitingForKey) << c.zWhat;
        EXPECT_EQ(ptManager->eState, MENUMANAGER_SHOWN) << c.zWhat;
        uint8 anKeys[256] = {};
        // The button of the click that began the wait, still down, binds nothing; then all up.
        EXPECT_FALSE(ControlsMenu_TakeKey(pt, 0, anKeys, 1)) << c.zWhat;
        EXPECT_FALSE(ControlsMenu_TakeKey(pt, 0, anKeys, 0)) << c.zWhat;
        if (c.zKeyDown) anKeys[ScanCode(c.zKeyDown)] = 0x80;
        EXPECT_EQ(ControlsMenu_TakeKey(pt, c.nQueued, anKeys, c.nMouse), c.isWaitEnded) << c.zWhat;
        EXPECT_EQ(pt->isWaitingForKey, !c.isWaitEnded) << c.zWhat;
        EXPECT_EQ(ptManager->eState, c.isWaitEnded ? MENUMANAGER_INTERACTIVE : MENUMANAGER_SHOWN) << c.zWhat;
        for (const auto& r : c.atRows) {
            int32 n = Row(r.zRow);
            EXPECT_EQ(pt->anKey1[n], *r.zKey1 ? Key(r.zKey1) : -1) << c.zWhat << ": " << r.zRow;
            EXPECT_EQ(pt->anKey2[n], *r.zKey2 ? Key(r.zKey2) : -1) << c.zWhat << ": " << r.zRow;
        }
        pt->isWaitingForKey = 0;
        MenuManager_SetInteractive();
    }
    // Applying the third case's table writes one record for its one key.
    Config_ResetKeyBindings();
    InitData();
    Click(Row("MoveForwards"), true);
    uint8 anKeys[256] = {};
    anKeys[ScanCode("KEY_W")] = 0x80;
    ControlsMenu_TakeKey(Menu(), 0, anKeys, 0);
    ChangeData();
    EXPECT_EQ(Records("MoveForwards"), 1);
    EXPECT_EQ(Records("MoveBackwards"), 2);
}

TEST_F(ControlsMenuTest, AHeadingStartsNoWait) {
    Click(0, false);
    EXPECT_FALSE(Menu()->isWaitingForKey);
    EXPECT_EQ(ptManager->eState, MENUMANAGER_INTERACTIVE);
}

// The table written back: one record per key in row order, unknown codes dropped, an action with
// three bindings keeping its first and last.
TEST_F(ControlsMenuTest, ChangeDataWritesTheTable) {
    ConfigProfile* pt = Config_GetActiveProfile();
    uint32 n0, n1;
    Config_GetActionMasks(Row("Jump"), &n0, &n1);
    pt->nKeyBindings = 0;
    const ConfigKeyBinding atRecords[] = {
        {n0, n1, INPUTPORT_DEVICE_KEYBOARD, ScanCode("KEY_SPACE")},
        {n0, n1, INPUTPORT_DEVICE_KEYBOARD, ScanCode("KEY_J")},
        {n0, n1, INPUTPORT_DEVICE_KEYBOARD, 0xF3},  // no such key in the table
        {n0, n1, INPUTPORT_DEVICE_KEYBOARD, ScanCode("KEY_K")},
    };
    for (const ConfigKeyBinding& t : atRecords) pt->aKeyBindings[pt->nKeyBindings++] = t;
    InitData();
    EXPECT_EQ(Menu()->anKey1[Row("Jump")], Key("KEY_SPACE"));
    EXPECT_EQ(Menu()->anKey2[Row("Jump")], Key("KEY_K"));
    ChangeData();
    ASSERT_EQ(pt->nKeyBindings, 2);
    EXPECT_EQ(pt->aKeyBindings[0].nCode, ScanCode("KEY_SPACE"));
    EXPECT_EQ(pt->aKeyBindings[1].nCode, ScanCode("KEY_K"));

    // The defaults: one record per distinct key, 83 in all, within the 106 two columns can hold.
    Config_ResetKeyBindings();
    InitData();
    ChangeData();
    EXPECT_EQ(pt->nKeyBindings, 83);
    EXPECT_EQ(memcmp(pt->aKeyBindings, Config_GetDefaultKeyBindings(), 83 * sizeof(ConfigKeyBinding)), 0);
}

TEST_F(ControlsMenuTest, ResetWritesTheDefaultsAtOnce) {
    ConfigProfile* pt = Config_GetActiveProfile();
    pt->nKeyBindings = 1;
    pt->isMouseNormal = 0;
    pt->vMouseSensitivity = 0.9f;
    InitData();
    Menu()->isReset = 1;
    Tick(ptManager);
    EXPECT_EQ(Menu()->isReset, 0);
    EXPECT_EQ(pt->nKeyBindings, 83);
    EXPECT_EQ(memcmp(pt->aKeyBindings, Config_GetDefaultKeyBindings(), 83 * sizeof(ConfigKeyBinding)), 0);
    EXPECT_EQ(pt->isMouseNormal, 1);
    EXPECT_FLOAT_EQ(pt->vMouseSensitivity, 0.4f);
    EXPECT_EQ(Menu()->anKey1[Row("Jump")], Key("KEY_SPACE"));
}

// A key bound on the table and applied drives its action in the player's input port.
TEST_F(ControlsMenuTest, ReboundKeySetsItsActionInTheInputPort) {
    if (!UseWindowKeys()) GTEST_SKIP() << "no keyboard device";
    Click(Row("Jump"), false);
    uint8 anKeys[256] = {};
    anKeys[ScanCode("KEY_P")] = 0x80;
    ASSERT_TRUE(ControlsMenu_TakeKey(Menu(), 0, anKeys, 0));
    ChangeData();
    int32 nCount = 0;
    int isMouse = 0;
    const InputMapping* ptMappings = Config_GetInputBindings(&nCount, &isMouse);
    InputPort_Setup(nCount, 0, ptMappings, INPUT_AXIS_NONE, 0.1f, 0.04f, 0.03f, 0.1f, 0.04f, 0.03f, 0.1f, 0.04f,
                    0.03f, 0.1f, 0.04f, 0.03f);
    InputPort_Get(0)->isInUse = 1;
    App_WindowProc(nullptr, WM_KEYDOWN, 'P', (LPARAM)(ScanCode("KEY_P") << 16));
    InputPort_Run(nullptr);
    uint32 nJump, nUnused;
    Config_GetActionMasks(Row("Jump"), &nJump, &nUnused);
    EXPECT_EQ(InputPort_Get(0)->tRecord.nFlags & nJump, nJump);
    App_WindowProc(nullptr, WM_KEYUP, 'P', (LPARAM)(ScanCode("KEY_P") << 16));
    InputPort_Run(nullptr);
    InputPort_Get(0)->isInUse = 0;
    AppContext_SetWinInput(0);
}

// The first row shown, written by a script out of range, is held to 0..43 for a click and a frame.
TEST_F(ControlsMenuTest, OffsetWrittenOutOfRangeIsHeldToTheTable) {
    const struct {
        int32 nWritten, nShownRow;
        const char* zRow;
    } atCases[] = {{60, 9, "BuySecondaryAmmo"}, {-5, 1, "MoveForwards"}};
    for (const auto& c : atCases) {
        Script_EvaluateInt(("ControlsMenu_902.nOffset = " + std::to_string(c.nWritten)).c_str());
        EXPECT_EQ(Menu()->nOffset, c.nWritten);
        Click(c.nShownRow, false);
        EXPECT_EQ(Menu()->nSelectedRow, Row(c.zRow)) << c.nWritten;
        Frame(ptManager);
        Menu()->isWaitingForKey = 0;
        MenuManager_SetInteractive();
    }
}

TEST_F(ControlsMenuTest, SlideBarNativesLinkValueAndOffset) {
    // 0.5 x 43 + 0.5 = 22 (truncated); 43 x the single-precision 1/43 is just under 1.
    Script_EvaluateInt("ControlsMenu_902.nOffset = ControlsMenu_ConvertOffsetFromFloat(0.5)");
    EXPECT_EQ(Menu()->nOffset, 22);
    EXPECT_EQ(Script_EvaluateInt("ControlsMenu_ConvertOffsetFromFloat(1.0)"), 43);
    double v = Script_EvaluateFloat("ControlsMenu_ConvertFloatFromOffset(43)");
    EXPECT_LT(v, 1.0);
    EXPECT_GT(v, 0.99999);
    EXPECT_EQ(Script_EvaluateInt("ControlsMenu_ConvertFloatFromOffset(43)"), 0);
}

// The key sounds: the three-word generator from its seed, computed here on its own.
TEST_F(ControlsMenuTest, KeySoundSequenceFollowsTheSeed) {
    uint32 s0 = 0xC8FB1A07u, s1 = 0x39EA7756u, s2 = 0x7FF13CCDu;
    for (int i = 0; i < 40; i++) {
        s2 = s2 ^ (s0 >> 7);
        s1 = s1 ^ s2;
        s0 = s0 + s1;
        long long n = (long long)(int32_t)s0;
        int32 nExpected = (int32)((n < 0 ? -n : n) % 7) + 1;
        ASSERT_EQ(ControlsMenu_NextKeySound(Menu()), nExpected) << i;
    }
}

// A frame of the table, once its texts exist, allocates nothing.
TEST_F(ControlsMenuTest, DrawAllocatesNothing) {
    ASSERT_NE(Menu()->aptNameTexts[0], nullptr) << "font2.fnt gives the rows their texts";
    Frame(ptManager);
    uint32 nBefore = Mem_GetNextAllocID();
    Display_SwapBuffers();
    QTask_TriggerOptionalQTaskEvent(&Menu()->tWindow.tQTask, Screen_GetDrawEvent(), nullptr);
    Display_RenderFrame();
    EXPECT_EQ(Mem_GetNextAllocID(), nBefore);
}

// The table drawn on the gl backend: the frame's bottom and right edges and the two column
// separators in light blue, the heading's bar, and the cells of the even and odd rows in their
// shades (probes in the screen's pixels, a pixel either way).
class ControlsMenuGlTest : public ControlsMenuTest {
protected:
    void SetUp() override {
        hWnd = RenderTest_OpenGlWindow("ControlsMenuGlTest");
        if (!hWnd) GTEST_SKIP() << "no offscreen video driver";
        zBackend = "gl";
        ControlsMenuTest::SetUp();
    }
    void TearDown() override {
        if (hWnd) ControlsMenuTest::TearDown();
        RenderTest_CloseGlWindow(hWnd, "ControlsMenuGlTest");
    }
    HWND hWnd = nullptr;
};

TEST_F(ControlsMenuGlTest, FrameHeadingAndCellsInTheirColours) {
    Frame(ptManager);
    Display_SwapBuffers();
    std::vector<uint8> an(640 * 480 * 3);
    Display_Snapshot(an.data());
    PngImage tImage = Png_FromSnapshot(an, 640, 640, 480);
    if (const char* zKeep = getenv("ZUL_KEEP_PICTURES")) Png_Write(std::string(zKeep) + "/controlsmenu.png", tImage);
    const MenuWindow* w = &Menu()->tWindow;
    int X = w->nX, Y = w->nY;  // a 640 x 480 screen: menu and screen points agree
    // The colour nearest the expected within a pixel either way.
    auto Near = [&](int x, int y, int r, int g, int b) {
        int nBest = 1 << 30;
        for (int dy = -1; dy <= 1; dy++)
            for (int dx = -1; dx <= 1; dx++) {
                const uint8* p = &tImage.anRgb[((size_t)(y + dy) * 640 + (x + dx)) * 3];
                int n = std::abs(p[0] - r) + std::abs(p[1] - g) + std::abs(p[2] - b);
                nBest = n < nBest ? n : nBest;
            }
        return nBest;
    };
    // The queue draws a frame's line strips before its filled rectangles: the frame's edges, just
    // outside the cells, keep their light blue; the separators on the cells' first column show
    // through the half-shade of the cells over them. Under the cells the page's dark background.
    const struct {
        const char* zWhat;
        int x, y, r, g, b;
    } atProbes[] = {
        {"frame's bottom edge", X + 300, Y + 199, 102, 153, 255},
        {"frame's right edge", X + 533, Y + 150, 102, 153, 255},
        {"first separator", X + 194, Y + 110, 57, 92, 159},
        {"second separator", X + 364, Y + 110, 57, 92, 159},
        {"heading bar, second column", X + 280, Y + 10, 30, 71, 196},
        {"heading bar, name column", X + 150, Y + 16, 30, 71, 196},
        {"odd row, name cell", X + 150, Y + 37, 6, 14, 28},
        {"even row, name cell", X + 150, Y + 57, 8, 21, 42},
        {"even row, second key cell", X + 500, Y + 57, 11, 29, 58},
        {"below the table", X + 300, Y + 231, 1, 2, 5},
    };
    for (const auto& t : atProbes) EXPECT_LE(Near(t.x, t.y, t.r, t.g, t.b), 12) << t.zWhat;
}

}  // namespace
