// The display on the null backend: modes, the nearest mode, the callback chains, the error box.
#include <string>
#include <vector>

#include "app/debugconsole.h"
#include "app/infochannel.h"

#include "platform/window/window.h"
#include "render_fixture.h"

// Drives the display through opening, mode listing, mode setting and frame swaps, then checks what
// it left in the log of D3D8 calls, the captured warnings or the text of a fatal error. The
// callbacks and the message box hook are plain functions without a context, so they report through
// two file-level variables, which SetUp resets before each test. Each test calls Open itself, and
// those that count calls of a later step clear the log just before it.
static std::vector<int> g_anOrder;
static void First() { g_anOrder.push_back(1); }
static void Second() { g_anOrder.push_back(2); }
static int g_nBoxes;
static int CountBox(HWND, const char*, const char*, unsigned int) { return ++g_nBoxes; }

class DisplayTest : public RenderTest {
protected:
    // The renderer is not opened here, because some tests must set the null device's modes or the
    // message box hook before Open.
    void SetUp() override {
        g_anOrder.clear();
        g_nBoxes = 0;
    }
};

TEST_F(DisplayTest, EnumerationListsTheAdapterModesForDirect3D) {
    Open();
    DisplayAdapter atAdapters[4];
    EXPECT_EQ(Display_EnumModes(atAdapters, 4), 1);
    EXPECT_STREQ(atAdapters[0].zDescription, "Null device");
    ASSERT_EQ(Display_GetModeCount(), 6);
    const DisplayMode* ptMode = Display_GetListedMode(5);
    EXPECT_EQ(ptMode->nWidth, 1024);
    EXPECT_EQ(ptMode->nDepth, 16);
    EXPECT_EQ(ptMode->nRenderMode, Direct3D_GetRenderMode());
    DisplayMode tTemplate{};
    tTemplate.nDepth = 32;
    EXPECT_EQ(Display_ForEachMode(&tTemplate, 4, nullptr), 3);
}

TEST_F(DisplayTest, ARequestSnapsToTheNearestListedMode) {
    Open();
    // 1000 x 700 is only 24 and 68 pixels short of 1024 x 768, so that is the mode taken.
    SetMode(1000, 700);
    EXPECT_EQ(Display_GetMode()->nWidth, 1024);
    EXPECT_EQ(Display_GetMode()->nHeight, 768);
    EXPECT_EQ(Display_IsSet(), 1);
    EXPECT_EQ(D3D8_CountCalls(D3D8OP_BEGINSCENE), 1);
}

// Nothing listed yet: nothing to be near, so the request is refused, not read past the list.
TEST_F(DisplayTest, AnEmptyModeListIsRefusedWithAWarning) {
    Open();
    DisplayMode tRequest{};
    tRequest.nWidth = 800;
    tRequest.nHeight = 600;
    tRequest.nDepth = 32;
    EXPECT_EQ(Display_FindNearestMode(&tRequest), 0);
    EXPECT_EQ(Display_SetMode(&tRequest), 0);
    // Both calls above are refused, yet they leave one warning between them.
    ASSERT_EQ(ErrorCapture::Warnings().size(), 1u);
    EXPECT_NE(ErrorCapture::Warnings()[0].find("no display mode is listed"), std::string::npos);
    EXPECT_EQ(Display_IsSet(), 0);
    EXPECT_EQ(Display_GetAspectCorrection(), 1.0f);
    EXPECT_EQ(D3D8_GetCalls().size(), 0u);
}

TEST_F(DisplayTest, SettingTheCurrentModeAgainDoesNothing) {
    Open();
    SetMode(800, 600);
    // Added after the first mode is set, so only later changes reach g_anOrder.
    Display_AddModeChangeCallback(First);
    D3D8_ClearCalls();
    SetMode(800, 600);
    EXPECT_TRUE(g_anOrder.empty());
    EXPECT_TRUE(D3D8_GetCalls().empty());
    // A real change proves the callback was live all along, so the silence above came from the
    // repeated mode.
    SetMode(640, 480);
    EXPECT_EQ(g_anOrder.size(), 1u);
    EXPECT_EQ(D3D8_CountCalls(D3D8OP_CREATEDEVICE), 1);
}

TEST_F(DisplayTest, CallbacksRunNewestFirstAndRemovedSlotsStayTaken) {
    Open();
    Display_AddFrameStartCallback(First);
    Display_AddFrameStartCallback(Second);
    Display_SwapBuffers();
    EXPECT_EQ(g_anOrder, (std::vector<int>{2, 1}));
    Display_ClearCallbacks();
    std::string zFatal = FatalOf([] {
        // No more than one callback is registered at a time here; the slots run out only because
        // removing one does not free its slot.
        for (int i = 0; i < 33; i++) {
            Display_AddFrameEndCallback(First);
            Display_RemoveFrameEndCallback(First);
        }
    });
    EXPECT_NE(zFatal.find("No more Display callbacks available."), std::string::npos);
    // Gives the used-up slots back, so tests that run later can add callbacks.
    Display_ClearCallbacks();
}

TEST_F(DisplayTest, AspectCorrectionOfAWideMode) {
    D3D8NullConfig tConfig = D3D8Null_DefaultConfig();
    tConfig.atModes = {{1280, 1024, 60, D3DFMT_X8R8G8B8}};
    D3D8Null_Configure(tConfig);
    Open();
    SetMode(1280, 1024);
    // 1280 x 1024 is 1.25 wide to high; 4/3 over 1.25 is 4 * 1024 / (3 * 1280), about 1.067. A 4:3
    // mode would give 1.
    EXPECT_NEAR(Display_GetAspectCorrection(), 4.0 * 1024 / 3840, 1e-6);
}

TEST_F(DisplayTest, SecondOpenIsFatal) {
    Open();
    EXPECT_NE(FatalOf([] { Display_Open(); }).find("Display can only be opened once!"), std::string::npos);
}

TEST_F(DisplayTest, WarningsShowTheBoxUnlessQuiet) {
    Win32_SetMessageBoxHook(CountBox);
    Open("null", "", false);
    Error_Warning("careful");
    EXPECT_EQ(g_nBoxes, 1);
    // A failed EXPECT does not leave the test, so the hook is still taken out here.
    Win32_SetMessageBoxHook(nullptr);
}

TEST_F(DisplayTest, QuietKeepsWarningsOutOfTheBox) {
    Win32_SetMessageBoxHook(CountBox);
    Open("null", "quiet", false);
    Error_Warning("careful");
    EXPECT_EQ(g_nBoxes, 0);
    Win32_SetMessageBoxHook(nullptr);
}

TEST_F(DisplayTest, AFrameFlushesTheQueueAndCountsItself) {
    Open();
    SetMode(640, 480);
    uint32 nFrames = Display_GetFrameCount();
    Display_SetClearColour(10, 20, 300);
    D3D8_ClearCalls();
    Display_SwapBuffers();
    Display_RenderFrame();
    EXPECT_EQ(Display_GetFrameCount(), nFrames + 1);
    EXPECT_EQ(D3D8_CountCalls(D3D8OP_PRESENT), 1);
    // Ends up at the last clear logged. It points into the log, so the log must not change before
    // the checks below.
    const D3D8Call* ptClear = nullptr;
    for (const D3D8Call& tCall : D3D8_GetCalls())
        if (tCall.eOp == D3D8OP_CLEAR) ptClear = &tCall;
    ASSERT_NE(ptClear, nullptr);
    // 10, 20 and 300 become 0x0A, 0x14 and 0x2C, as 300 - 256 = 44.
    EXPECT_EQ(ptClear->b, 0x000A142Cu);  // 300 taken as a byte; alpha 0
    EXPECT_EQ(ptClear->a, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL);
}

// Each swap prints its present time on "RenderInfo"; the end of the frame empties the channel.
TEST_F(DisplayTest, SwapPrintsThePresentTimeAndTheFrameEndClearsIt) {
    Open();  // the start-up makes the channels before the display
    SetMode(640, 480);
    // Looks the line up anew on each call and copies it by its length; a missing line or text
    // reads as empty.
    auto FirstLine = [] {
        DebugConsoleLine* pt = DebugConsole_GetLine(RenderInfo_GetInfoId(), 0, 0);
        return pt && pt->tText.pzData ? std::string(pt->tText.pzData, (size_t)pt->tText.nLength) : std::string();
    };
    Display_SwapBuffers();
    std::string zLine = FirstLine();
    EXPECT_EQ(zLine.rfind("Present time ", 0), 0u) << zLine;
    // The size check comes first, since size() - 3 would wrap round on a shorter line and compare
    // would throw.
    EXPECT_TRUE(zLine.size() > 3 && zLine.compare(zLine.size() - 3, 3, " ms") == 0) << zLine;
    Display_RenderFrame();
    EXPECT_EQ(FirstLine(), "");
    Display_SwapBuffers();
    EXPECT_EQ(FirstLine().rfind("Present time ", 0), 0u);
}

TEST_F(DisplayTest, ADedicatedServerTakesTheNullDeviceAndListsNothing) {
    Open();
    // Starts from another backend, so finding "null" below shows that the open call switched it.
    D3D8_SetBackend("gl");
    AppContext_SetDedicatedServer(1);
    EXPECT_EQ(Direct3D_DisplayOpen(nullptr), 0);
    EXPECT_STREQ(D3D8_GetBackend(), "null");
    DisplayAdapter atAdapters[4];
    EXPECT_EQ(Display_EnumModes(atAdapters, 4), 0);
    EXPECT_EQ(Display_GetModeCount(), 0);
    AppContext_SetDedicatedServer(0);
}
