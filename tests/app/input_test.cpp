// The input module on SDL's offscreen video driver: synthetic display events go through the
// window layer's queue into the DirectInput layer and the window messages, as a player's keys,
// mouse and joysticks would, so no device is needed.
#include "app/input.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "app/app.h"
#include "app/flow.h"
#include "app/timer.h"
#include "base/appcontext.h"
#include "app_fixture.h"
#include "platform/dinput/dinput.h"
#include "support/offscreen_window.h"

// A window of the program's window procedure, with the devices opened on it.
class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        ReadCommandLine("");
        ptWindow.reset(new OffscreenWindow("InputTest", App_WindowProc));
        // The skip leaves SetUp here, with no device opened, but gtest still calls TearDown.
        if (!ptWindow->ptSdl) GTEST_SKIP() << "no offscreen video driver";
        AppContext_SetWindow(ptWindow->hWnd);
        // Handles whatever the window's creation queued before the devices open.
        Pump();
        App_SetRunning(1);
        Keyboard_Init();
        KeyFocus_Init();
        Mouse_Init();
        Joystick_Init();
    }
    void TearDown() override {
        // Without an SDL window SetUp stopped before the devices, so there is nothing to shut
        // down.
        if (ptWindow->ptSdl) {
            Joystick_Shutdown();
            Mouse_Shutdown();
            KeyFocus_Exit();
            Keyboard_Shutdown();
            // Only the queue test installs this. It is removed here so that it cannot outlast that
            // test, even when an assertion ends it early.
            KeyQueue_Remove();
            App_SetRunning(0);
        }
        // The context lets go of the window before the window is destroyed.
        AppContext_SetWindow(nullptr);
        ptWindow.reset();
    }
    static void Pump() { OffscreenWindow::Pump(); }
    // One tick of the InputPort task, after the messages that arrived since the last one.
    static void Tick() {
        // The order matters: events must be through the queue before the port reads the devices,
        // or they would show one tick late.
        Pump();
        InputPort_Run(nullptr);
    }
    void Key(SDL_Scancode nScancode, bool isDown) { ptWindow->Key(nScancode, isDown); }
    void Button(Uint8 nButton, bool isDown) { ptWindow->Button(nButton, isDown); }
    void Focus(bool isGained) { ptWindow->Focus(isGained); }
    // SDL reports typed characters in an event of their own, apart from the key press, so a test
    // that needs a character pushes it here. Text longer than the event's array is cut.
    void Text(const char* zText) {
        SDL_Event tEvent{};
        tEvent.type = SDL_TEXTINPUT;
        snprintf(tEvent.text.text, sizeof(tEvent.text.text), "%s", zText);
        ptWindow->Push(tEvent);
    }
    // DirectInput marks a key as down with bit 0x80. Counting over all codes also catches a key
    // that turns up under a wrong code.
    static int KeysDown() {
        int n = 0;
        for (int i = 0; i < INPUT_KEYS; i++) n += (Keyboard_GetState()[i] & 0x80) != 0;
        return n;
    }
    std::unique_ptr<OffscreenWindow> ptWindow;
};

// Press and release both arrive before the tick, so the key is already up when the port runs. The
// press must still show for that one tick, with keys read from the device and from window messages
// alike.
TEST_F(InputTest, KeyTappedWithinOneTickIsSeenForOneTick) {
    for (int isWinInput = 0; isWinInput <= 1; isWinInput++) {
        AppContext_SetWinInput(isWinInput);
        Tick();
        Key(SDL_SCANCODE_SPACE, true);
        Key(SDL_SCANCODE_SPACE, false);
        Tick();
        EXPECT_TRUE(Keyboard_GetState()[0x39] & 0x80) << "WinInput " << isWinInput;
        // Down now and up before is what makes the tap look like a new press.
        EXPECT_FALSE(Keyboard_GetPreviousState()[0x39] & 0x80);
        Tick();
        EXPECT_EQ(KeysDown(), 0);
    }
}

// Codes are DirectInput's, where extended keys have 0x80 added: the left arrow is 0xCB, which is
// 0x4B + 0x80, while keypad 4 on the same base code stays 0x4B.
TEST_F(InputTest, SameKeyGivesTheSameCodeThroughTheDeviceAndThroughMessages) {
    const struct {
        SDL_Scancode nScancode;
        int nCode;
    } atKeys[] = {
        {SDL_SCANCODE_A, 0x1E},      {SDL_SCANCODE_DELETE, 0xD3}, {SDL_SCANCODE_KP_ENTER, 0x9C},
        {SDL_SCANCODE_RCTRL, 0x9D},  {SDL_SCANCODE_RALT, 0xB8},   {SDL_SCANCODE_PAGEUP, 0xC9},
        {SDL_SCANCODE_LEFT, 0xCB},   {SDL_SCANCODE_KP_4, 0x4B},   {SDL_SCANCODE_F12, 0x58},
    };
    for (int isWinInput = 0; isWinInput <= 1; isWinInput++) {
        AppContext_SetWinInput(isWinInput);
        for (const auto& tKey : atKeys) {
            Key(tKey.nScancode, true);
            Tick();
            EXPECT_TRUE(Keyboard_GetState()[tKey.nCode] & 0x80) << tKey.nCode << " WinInput " << isWinInput;
            // Exactly one key, so the extended key does not also set its keypad twin.
            EXPECT_EQ(KeysDown(), 1);
            Key(tKey.nScancode, false);
            Tick();
            Tick();
            EXPECT_EQ(KeysDown(), 0);
        }
    }
}

TEST_F(InputTest, MouseClickBetweenTicksIsDownForOneTick) {
    for (int isWinInput = 0; isWinInput <= 1; isWinInput++) {
        // The mouse's mode is chosen when it opens.
        Mouse_Shutdown();
        // Set while the mouse is closed, so that the Mouse_Init below opens it in this mode.
        AppContext_SetWinInput(isWinInput);
        Mouse_Init();
        Tick();
        Button(SDL_BUTTON_RIGHT, true);
        Button(SDL_BUTTON_RIGHT, false);
        Tick();
        // Bit 0 is the left button and bit 1 the right, so a right click reads 2.
        EXPECT_EQ(Mouse_GetState()->nButtonMask, 2u) << "WinInput " << isWinInput;
        Tick();
        EXPECT_EQ(Mouse_GetState()->nButtonMask, 0u);
        Button(SDL_BUTTON_LEFT, true);  // held over three ticks
        // A click that was kept for one tick must not be confused with a held button, which stays
        // down until its release arrives.
        for (int i = 0; i < 3; i++) {
            Tick();
            EXPECT_EQ(Mouse_GetState()->nButtonMask, 1u);
        }
        Button(SDL_BUTTON_LEFT, false);
        Tick();
        EXPECT_EQ(Mouse_GetState()->nButtonMask, 0u);
    }
}

TEST_F(InputTest, LostFocusReleasesKeysAndTheDeviceComesBackWithIt) {
    Key(SDL_SCANCODE_W, true);
    Tick();
    EXPECT_TRUE(Keyboard_GetState()[0x11] & 0x80);
    // No release of W is ever sent, so losing the focus has to clear the key by itself.
    Focus(false);
    Tick();
    EXPECT_EQ(KeysDown(), 0);
    Key(SDL_SCANCODE_W, true);  // the window has no focus: nobody may read it
    Tick();
    EXPECT_EQ(KeysDown(), 0);
    // The focus and the press of E are handled in the same tick, so the device must be readable
    // again at once, without a tick lost to getting it back.
    Focus(true);
    Key(SDL_SCANCODE_E, true);
    Tick();
    EXPECT_TRUE(Keyboard_GetState()[0x12] & 0x80);
}

TEST_F(InputTest, HeldKeyRampsTheDigitalAxisAndReleaseReturnsIt) {
    // Static, so the table is still there for the later ticks if the port keeps the pointer.
    static const InputMapping s_atMappings[] = {{INPUT_RIGHT, 0, INPUT_KIND_KEY, 0x20}};  // D
    // Judging by the X values below, the first number of a group is the limit, the second the step
    // per tick while held and the third the step back per tick after release.
    InputPort_Setup(1, 0, s_atMappings, INPUT_AXIS_NONE, 0.1f, 0.04f, 0.03f, 0.1f, 0.04f, 0.03f, 0.1f, 0.04f,
                    0.03f, 0.1f, 0.04f, 0.03f);
    InputPort_Get(0)->isInUse = 1;
    Key(SDL_SCANCODE_D, true);
    // Steps of 0.04 give 0.04 and 0.08. The third would reach 0.12 and is held at the limit of
    // 0.1.
    const float avRamp[] = {0.04f, 0.08f, 0.1f, 0.1f};
    for (float v : avRamp) {
        Tick();
        EXPECT_FLOAT_EQ(InputPort_Get(0)->tRecord.vX, v);
    }
    // Points into the port itself, so the checks after later ticks see the new values without
    // fetching it again.
    const InputRecord* ptRecord = &InputPort_Get(0)->tRecord;
    EXPECT_EQ(ptRecord->nFlags, (uint32)INPUT_RIGHT);
    EXPECT_EQ(ptRecord->nPressedFlags, 0u);  // pressed only on the first tick
    // Hold counts go by the bit of the action flag, not by key. That D's key code is also 0x20 is
    // a coincidence. The key was down for four ticks.
    EXPECT_EQ(ptRecord->anHold[5], 4);       // bit 5 is 0x20
    Key(SDL_SCANCODE_D, false);
    // From 0.1 in steps of 0.03: 0.07, 0.04, 0.01, then 0 instead of -0.02, so the axis does not
    // swing past the centre.
    const float avReturn[] = {0.07f, 0.04f, 0.01f, 0.0f, 0.0f};
    for (float v : avReturn) {
        Tick();
        // Repeated subtraction leaves a rounding error that is large relative to values near zero,
        // hence a fixed tolerance.
        EXPECT_NEAR(ptRecord->vX, v, 1e-6);
    }
    EXPECT_EQ(ptRecord->anHold[5], 0);
    // Ports outlive the test, so this one is switched off again for the tests that follow.
    InputPort_Get(0)->isInUse = 0;
}

TEST_F(InputTest, FifthJoystickIsRefused) {
    // SetUp opened the joysticks before the virtual ones existed. Closing here lets the
    // Joystick_Init below find all five.
    Joystick_Shutdown();
    // SDL counts the users of a subsystem. The test's own count keeps the virtual devices alive
    // when the module shuts down.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
    std::vector<int> anDevices;
    for (int i = 0; i < 5; i++) anDevices.push_back(SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 8, 1));
    // The test needs a handle of its own to move the virtual stick.
    SDL_Joystick* ptFirst = SDL_JoystickOpen(anDevices[0]);
    Joystick_Init();
    EXPECT_EQ(Joystick_GetCount(), 4);
    EXPECT_TRUE(Joystick_GetRecord(3)->isPresent);
    // The first one's stick, a button and the right-stick twist reach its record.
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(ptFirst, 0, -32768), 0);
    SDL_JoystickSetVirtualAxis(ptFirst, 5, 16384);
    SDL_JoystickSetVirtualButton(ptFirst, 2, 1);
    Joystick_Poll();
    const JoystickRecord* ptRecord = Joystick_GetRecord(0);
    EXPECT_FLOAT_EQ(ptRecord->vX, -1.0f);
    // Stick directions share the mask with the buttons: X below 0 is bit 0, and button 2 lands on
    // bit 6.
    EXPECT_EQ(ptRecord->nButtonMask, (1u << 6) | 1u);  // button 2 and X below 0
    EXPECT_NEAR(ptRecord->vRzPositive, 0.5f, 0.01f);
    // The test never lets go of the stick or the button, so this call must return all the same,
    // and the next poll must report nothing held.
    Joystick_WaitForRelease();
    Joystick_Poll();
    EXPECT_EQ(Joystick_GetRecord(0)->nButtonMask, 0u);
    // TearDown calls this again, so it has to accept being called when already shut down.
    Joystick_Shutdown();
    SDL_JoystickClose(ptFirst);
    // Detached from the last to the first, because removing a device shifts the indices of those
    // after it.
    for (int nDevice = (int)anDevices.size() - 1; nDevice >= 0; nDevice--) SDL_JoystickDetachVirtual(anDevices[nDevice]);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

TEST_F(InputTest, ConsoleFocusBlocksGameKeysAndTakesTypedKeys) {
    int32 nConsole = KeyFocus_Push();
    EXPECT_TRUE(KeyFocus_IsActive());
    Key(SDL_SCANCODE_DELETE, true);
    Text("a");
    Tick();
    EXPECT_EQ(KeysDown(), 0);  // the game sees nothing
    // A key without a character has its code above the low byte, while a typed character comes as
    // its plain value.
    EXPECT_EQ(KeyFocus_PopKey(nConsole), 0xD3u << 8);
    EXPECT_EQ(KeyFocus_PopKey(nConsole), (uint32)'a');
    EXPECT_EQ(KeyFocus_PopKey(nConsole), 0u);
    Key(SDL_SCANCODE_LSHIFT, true);
    Key(SDL_SCANCODE_X, true);
    Tick();
    // Shift makes no entry of its own. It was pressed first, yet the next entry is X with the
    // shift flag.
    EXPECT_EQ(KeyFocus_PopKey(nConsole), (0x2Du << 8) | KEYFOCUS_SHIFT);
    KeyFocus_Pop(nConsole);
    Key(SDL_SCANCODE_X, true);
    Tick();
    EXPECT_TRUE(Keyboard_GetState()[0x2D] & 0x80);  // the game has the keys again
}

// Handles count from 1, which leaves 0 free to mean whoever is on top. An entry released below the
// top keeps its place until those above it are gone.
TEST_F(InputTest, FocusStackReleasedOutOfOrder) {
    int32 nFirst = KeyFocus_Push();
    int32 nSecond = KeyFocus_Push();
    int32 nThird = KeyFocus_Push();
    EXPECT_EQ(nThird, 3);
    KeyFocus_PushKey(nSecond, 'x');  // not the top: dropped
    KeyFocus_PushKey(0, 'y');        // anyone's
    EXPECT_EQ(KeyFocus_PopKey(nSecond), 0u);
    EXPECT_EQ(KeyFocus_PopKey(nThird), (uint32)'y');
    KeyFocus_Pop(nSecond);  // below the top: marked only
    EXPECT_EQ(KeyFocus_GetDepth(), 3);
    KeyFocus_Pop(nThird);  // the top goes, and the marked one under it
    EXPECT_EQ(KeyFocus_GetDepth(), 1);
    EXPECT_TRUE(KeyFocus_IsActive());
    KeyFocus_Pop(nFirst);
    EXPECT_FALSE(KeyFocus_IsActive());
}

TEST_F(InputTest, QueuesKeepTheirLimits) {
    int32 nFocus = KeyFocus_Push();
    // The values run from 1 to 200 and skip 0, because a popped 0 means the queue is empty and
    // would end the count early.
    for (int i = 0; i < KEYFOCUS_QUEUE + 10; i++) KeyFocus_PushKey(nFocus, (uint32)(i % 200 + 1));
    int nEntries = 0;
    while (KeyFocus_PopKey(nFocus)) nEntries++;
    EXPECT_EQ(nEntries, KEYFOCUS_QUEUE);
    KeyFocus_Pop(nFocus);

    KeyQueue_Install();
    KeyQueue_Clear();
    // With the Escape this makes 33 pushes with nothing popped between them.
    for (int i = 0; i < 32; i++) Text("k");
    Key(SDL_SCANCODE_ESCAPE, true);
    Key(SDL_SCANCODE_ESCAPE, false);
    Pump();
    int nCodes = 0;
    while (KeyQueue_Pop()) nCodes++;
    EXPECT_EQ(nCodes, KEYQUEUE_SLOTS - 1);  // the 32nd push and the Escape after it are dropped
    const struct {
        SDL_Scancode nScancode;
        int32 nCode;
    } atEdits[] = {{SDL_SCANCODE_LEFT, KEYQUEUE_LEFT},     {SDL_SCANCODE_DELETE, KEYQUEUE_DELETE},
                   {SDL_SCANCODE_HOME, KEYQUEUE_HOME},     {SDL_SCANCODE_RETURN, KEYQUEUE_ENTER},
                   {SDL_SCANCODE_ESCAPE, KEYQUEUE_ESCAPE}, {SDL_SCANCODE_TAB, KEYQUEUE_TAB}};
    for (const auto& tEdit : atEdits) {
        Key(tEdit.nScancode, true);
        Key(tEdit.nScancode, false);
        Pump();
        EXPECT_EQ(KeyQueue_Pop(), tEdit.nCode);
        // Press and release together give a single code.
        EXPECT_FALSE(KeyQueue_Any());
    }
    // Swallows one Escape. Escape is queued on its release, so two releases without a press are
    // enough to show that the first is lost and the second comes through.
    KeyQueue_ConsumeEscape();
    Key(SDL_SCANCODE_ESCAPE, false);
    Key(SDL_SCANCODE_ESCAPE, false);
    Pump();
    EXPECT_EQ(KeyQueue_Pop(), KEYQUEUE_ESCAPE);  // only the second
    EXPECT_EQ(KeyQueue_Pop(), 0);
}

TEST_F(InputTest, NamesOfKeysButtonsAndErrors) {
    char zName[64];
    Keyboard_GetKeyName(0x1E, zName, sizeof(zName));
    EXPECT_STREQ(zName, "A");
    // The size includes the terminating zero, so 4 leaves three letters.
    Keyboard_GetKeyName(0xD3, zName, 4);
    EXPECT_STREQ(zName, "Del");  // cut to the size
    // The buffer comes first here, whereas Keyboard_GetKeyName takes the code first.
    Mouse_GetButtonName(zName, MOUSE_WHEEL_DOWN, sizeof(zName));
    EXPECT_STREQ(zName, "Wheel -");
    Mouse_GetButtonName(zName, 1, sizeof(zName));
    EXPECT_STREQ(zName, "Left Button");
    EXPECT_STREQ(DInput_ErrorName(DIERR_INPUTLOST), "DIERR_INPUTLOST");
    // An unknown code gives a fixed text, so the result can go straight into a message.
    EXPECT_STREQ(DInput_ErrorName(0x12345), "Unknown error");
}

TEST_F(InputTest, DigitsOfTheMainRowAndTheKeypadCountAsDigitKeys) {
    // Minus follows 0 in the main row's codes, and the keypad period follows keypad 0, so both
    // catch a digit range that runs one too far.
    const struct {
        SDL_Scancode nScancode;
        int isDigit;
    } atKeys[] = {
        {SDL_SCANCODE_1, 1}, {SDL_SCANCODE_0, 1}, {SDL_SCANCODE_KP_0, 1},    {SDL_SCANCODE_KP_9, 1},
        {SDL_SCANCODE_A, 0}, {SDL_SCANCODE_F1, 0}, {SDL_SCANCODE_MINUS, 0}, {SDL_SCANCODE_KP_PERIOD, 0},
    };
    for (const auto& tKey : atKeys) {
        Key(tKey.nScancode, true);
        Tick();
        EXPECT_EQ(Keyboard_IsAnyDigitDown(), tKey.isDigit) << SDL_GetScancodeName(tKey.nScancode);
        Key(tKey.nScancode, false);
        Tick();
        EXPECT_EQ(Keyboard_IsAnyDigitDown(), 0);
    }
}

/*
==============================================================================
THE PROGRAM
==============================================================================
*/
static int64 g_nNow;
static int64 VirtualClock() { return g_nNow; }
// The A key sets 0x100 in the record's flags, and mouse button 1 sets 0x4 in its separate bits.
static const InputMapping g_atBindings[] = {{0x100, 0, INPUT_KIND_KEY, 0x1E}, {0, 0x4, INPUT_KIND_MOUSE_BUTTON, 1}};
static const InputMapping* TestBindings(int32* pnCount, int* pisMouse) {
    *pnCount = 2;
    *pisMouse = 1;
    return g_atBindings;
}

// Runs the whole program instead of single modules: the bindings come through the slot, and the
// program's own frames carry the events to the port.
TEST(InputProgramTest, KeyPressedInTheWindowReachesThePortRecord) {
    // Set before the window is made, since SDL picks its driver when video starts.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // Input is the matter here, not pixels: the display takes the drawing layer's null device.
    setenv("ZUL_D3D8", "null", 1);
    ScopedWorkFolder tFolder;
    AppSlotsFake tSlots;
    tSlots.pfGetInputBindings = TestBindings;
    tSlots.Install();
    ReadCommandLine("Window");
    OffscreenWindow tWindow("InputProgram", App_WindowProc);
    if (!tWindow.ptSdl) GTEST_SKIP() << "no offscreen video driver";
    AppContext_SetWindow(tWindow.hWnd);
    g_nNow = 1000;
    Timer_SetClock(VirtualClock);
    StartProgram("Window");
    ASSERT_TRUE(Flow_Exists());
    // Here the program's start-up puts the port in use, not the test.
    ASSERT_TRUE(InputPort_Get(0)->isInUse);
    // Each frame moves the clock by 20 ms, so four frames cover 80 ms, enough for two ticks at 30
    // a second.
    auto Frames = [&](int nFrames) {
        for (int i = 0; i < nFrames; i++) {
            OffscreenWindow::Pump();
            App_Frame();
            g_nNow += 20;
        }
    };
    // Lets the program settle before the first input arrives.
    Frames(4);
    tWindow.Key(SDL_SCANCODE_A, true);
    tWindow.Button(SDL_BUTTON_LEFT, true);
    Frames(4);
    const InputRecord* ptRecord = &InputPort_Get(0)->tRecord;
    EXPECT_EQ(ptRecord->nFlags, 0x100u);
    EXPECT_EQ(ptRecord->nBits, 0x4u);
    // The program goes down while its window and the virtual clock are still in place.
    App_Shutdown();
    Timer_SetClock(nullptr);
    AppContext_SetWindow(nullptr);
    // The environment belongs to the whole process, so the null display must not carry over to
    // later tests.
    unsetenv("ZUL_D3D8");
}
