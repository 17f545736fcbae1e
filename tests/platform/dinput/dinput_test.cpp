// The DirectInput layer on SDL's offscreen video driver: the key table, the devices' states from
// synthetic display events, acquisition and joysticks.
#include "platform/dinput/dinput.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <map>

#include "platform/window/window.h"
#include "support/offscreen_window.h"

// Every key of the control profiles' key list, by its DirectInput key code, with the SDL key that
// must reach it. The list's one key without an SDL counterpart (0x93, the underline key of
// NEC keyboards) has none.
TEST(DInputKeyTable, EveryKeyOfTheKeyListHasItsSdlKey) {
    // Some codes differ from a partner's only in the 0x80 bit: 0x1C is Return and 0x9C the
    // keypad's Enter, 0x1D is left Ctrl and 0x9D right Ctrl. A lookup that dropped the high bit
    // would give 0x1C for keypad Enter and fail here.
    const struct {
        int nCode;
        SDL_Scancode nSdl;
    } atKeys[] = {
        {0x56, SDL_SCANCODE_NONUSBACKSLASH}, {0x1E, SDL_SCANCODE_A}, {0x30, SDL_SCANCODE_B}, {0x2E, SDL_SCANCODE_C},
        {0x20, SDL_SCANCODE_D}, {0x12, SDL_SCANCODE_E}, {0x21, SDL_SCANCODE_F}, {0x22, SDL_SCANCODE_G},
        {0x23, SDL_SCANCODE_H}, {0x17, SDL_SCANCODE_I}, {0x24, SDL_SCANCODE_J}, {0x25, SDL_SCANCODE_K},
        {0x26, SDL_SCANCODE_L}, {0x32, SDL_SCANCODE_M}, {0x31, SDL_SCANCODE_N}, {0x18, SDL_SCANCODE_O},
        {0x19, SDL_SCANCODE_P}, {0x10, SDL_SCANCODE_Q}, {0x13, SDL_SCANCODE_R}, {0x1F, SDL_SCANCODE_S},
        {0x14, SDL_SCANCODE_T}, {0x16, SDL_SCANCODE_U}, {0x2F, SDL_SCANCODE_V}, {0x11, SDL_SCANCODE_W},
        {0x2D, SDL_SCANCODE_X}, {0x15, SDL_SCANCODE_Y}, {0x2C, SDL_SCANCODE_Z}, {0x0B, SDL_SCANCODE_0},
        {0x02, SDL_SCANCODE_1}, {0x03, SDL_SCANCODE_2}, {0x04, SDL_SCANCODE_3}, {0x05, SDL_SCANCODE_4},
        {0x06, SDL_SCANCODE_5}, {0x07, SDL_SCANCODE_6}, {0x08, SDL_SCANCODE_7}, {0x09, SDL_SCANCODE_8},
        {0x0A, SDL_SCANCODE_9}, {0x34, SDL_SCANCODE_PERIOD}, {0x53, SDL_SCANCODE_KP_PERIOD},
        {0x33, SDL_SCANCODE_COMMA}, {0x35, SDL_SCANCODE_SLASH}, {0x3A, SDL_SCANCODE_CAPSLOCK},
        {0x2B, SDL_SCANCODE_BACKSLASH}, {0x0E, SDL_SCANCODE_BACKSPACE}, {0x45, SDL_SCANCODE_NUMLOCKCLEAR},
        {0x46, SDL_SCANCODE_SCROLLLOCK}, {0x0F, SDL_SCANCODE_TAB}, {0x1C, SDL_SCANCODE_RETURN},
        {0x2A, SDL_SCANCODE_LSHIFT}, {0x36, SDL_SCANCODE_RSHIFT}, {0x1D, SDL_SCANCODE_LCTRL},
        {0x9D, SDL_SCANCODE_RCTRL}, {0xB5, SDL_SCANCODE_KP_DIVIDE}, {0x37, SDL_SCANCODE_KP_MULTIPLY},
        {0x4A, SDL_SCANCODE_KP_MINUS}, {0x4E, SDL_SCANCODE_KP_PLUS}, {0x0C, SDL_SCANCODE_MINUS},
        {0x0D, SDL_SCANCODE_EQUALS}, {0x1A, SDL_SCANCODE_LEFTBRACKET}, {0x1B, SDL_SCANCODE_RIGHTBRACKET},
        {0x27, SDL_SCANCODE_SEMICOLON}, {0x28, SDL_SCANCODE_APOSTROPHE}, {0x29, SDL_SCANCODE_GRAVE},
        {0x39, SDL_SCANCODE_SPACE}, {0xCF, SDL_SCANCODE_END}, {0xC7, SDL_SCANCODE_HOME}, {0xCB, SDL_SCANCODE_LEFT},
        {0xC8, SDL_SCANCODE_UP}, {0xCD, SDL_SCANCODE_RIGHT}, {0xD0, SDL_SCANCODE_DOWN}, {0xD2, SDL_SCANCODE_INSERT},
        {0xD3, SDL_SCANCODE_DELETE}, {0xC9, SDL_SCANCODE_PAGEUP}, {0xD1, SDL_SCANCODE_PAGEDOWN},
        {0x3B, SDL_SCANCODE_F1}, {0x3C, SDL_SCANCODE_F2}, {0x3D, SDL_SCANCODE_F3}, {0x3E, SDL_SCANCODE_F4},
        {0x3F, SDL_SCANCODE_F5}, {0x40, SDL_SCANCODE_F6}, {0x41, SDL_SCANCODE_F7}, {0x42, SDL_SCANCODE_F8},
        {0x43, SDL_SCANCODE_F9}, {0x44, SDL_SCANCODE_F10}, {0x57, SDL_SCANCODE_F11}, {0x58, SDL_SCANCODE_F12},
        {0x64, SDL_SCANCODE_F13}, {0x65, SDL_SCANCODE_F14}, {0x66, SDL_SCANCODE_F15}, {0x52, SDL_SCANCODE_KP_0},
        {0x4F, SDL_SCANCODE_KP_1}, {0x50, SDL_SCANCODE_KP_2}, {0x51, SDL_SCANCODE_KP_3}, {0x4B, SDL_SCANCODE_KP_4},
        {0x4C, SDL_SCANCODE_KP_5}, {0x4D, SDL_SCANCODE_KP_6}, {0x47, SDL_SCANCODE_KP_7}, {0x48, SDL_SCANCODE_KP_8},
        {0x49, SDL_SCANCODE_KP_9}, {0x9C, SDL_SCANCODE_KP_ENTER}, {0xB3, SDL_SCANCODE_KP_COMMA},
        {0x8D, SDL_SCANCODE_KP_EQUALS},
        // Not in the list, but on every keyboard.
        {0x01, SDL_SCANCODE_ESCAPE}, {0x38, SDL_SCANCODE_LALT}, {0xB8, SDL_SCANCODE_RALT},
        {0xB7, SDL_SCANCODE_PRINTSCREEN}, {0xC5, SDL_SCANCODE_PAUSE}, {0xDB, SDL_SCANCODE_LGUI},
        {0xDC, SDL_SCANCODE_RGUI}, {0xDD, SDL_SCANCODE_APPLICATION},
    };
    // EXPECT lets the loop go on after a mismatch, so one run names every wrong key.
    for (const auto& tKey : atKeys) EXPECT_EQ(Win32_ScanCodeOfSdl(tKey.nSdl), tKey.nCode) << SDL_GetScancodeName(tKey.nSdl);
    // One number per key: two SDL scancodes share a code only where SDL names one key twice.
    std::map<int, int> tSeen;
    // Starts at 1 because scancode 0 is SDL's unknown key. The range also takes in numbers SDL
    // gives to no key.
    for (int nSdl = 1; nSdl < SDL_NUM_SCANCODES; nSdl++) {
        int nCode = Win32_ScanCodeOfSdl(nSdl);
        // 0 means the key has no DirectInput code. Without this skip, the second unmapped key
        // would already count as a duplicate of code 0.
        if (!nCode) continue;
        // A keyboard state is 256 bytes indexed by key code, so 255 is the last code that fits.
        EXPECT_LT(nCode, 256);
        if (tSeen.count(nCode) && nCode != 0x2B && nCode != 0xA0) ADD_FAILURE() << "code " << nCode << " twice";
        tSeen[nCode] = nSdl;
        // The way back need only give some key, not nSdl itself: where two SDL keys share a code,
        // one answer cannot match both.
        EXPECT_NE(Win32_SdlOfScanCode(nCode), 0);
    }
    // Numbers just outside the scancode range, on either side, get the same 0 as an unmapped key.
    EXPECT_EQ(Win32_ScanCodeOfSdl(SDL_NUM_SCANCODES), 0);
    EXPECT_EQ(Win32_ScanCodeOfSdl(-1), 0);
}

// Gives each test its own window and DirectInput object. A test releases the devices it opened
// itself, before TearDown releases the object they came from.
class DInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip leaves SetUp at once and the test body does not run, but TearDown still does,
        // with ptInput null.
        if (!tWindow.ptSdl) GTEST_SKIP() << "no offscreen video driver";
        void* pxInput = nullptr;
        ASSERT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8A, &pxInput, nullptr), DI_OK);
        ptInput = static_cast<IDirectInput8A*>(pxInput);
    }
    void TearDown() override {
        if (ptInput) ptInput->Release();
    }
    static void Pump() { OffscreenWindow::Pump(); }
    void Push(const SDL_Event& tEvent) { tWindow.Push(tEvent); }
    // Returns a device that is set up but not acquired: the caller acquires it and later releases
    // it. The checks are EXPECTs because gtest's ASSERTs return no value, which does not compile
    // in a function returning a pointer.
    IDirectInputDevice8A* Open(REFGUID tGuid, const DIDATAFORMAT* ptFormat, uint32_t nLevel) {
        IDirectInputDevice8A* ptDevice = nullptr;
        EXPECT_EQ(ptInput->CreateDevice(tGuid, &ptDevice, nullptr), DI_OK);
        EXPECT_EQ(ptDevice->SetDataFormat(ptFormat), DI_OK);
        EXPECT_EQ(ptDevice->SetCooperativeLevel(tWindow.hWnd, nLevel), DI_OK);
        return ptDevice;
    }
    // Built with the fixture, so SetUp can already test it, and destroyed only after TearDown, so
    // the window outlives the input object.
    OffscreenWindow tWindow{"DInputTest", DefWindowProcA};
    IDirectInput8A* ptInput = nullptr;
};

TEST_F(DInputTest, WrongVersionOrInterfaceIsRefused) {
    void* pxInput = nullptr;
    EXPECT_EQ(DirectInput8Create(nullptr, 0x700, IID_IDirectInput8A, &pxInput, nullptr), DIERR_OLDDIRECTINPUTVERSION);
    // The version is right here and the GUID is a real one, but it names a device, so only the
    // interface can be the cause of the refusal.
    EXPECT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, GUID_SysMouse, &pxInput, nullptr), DIERR_NOINTERFACE);
    EXPECT_EQ(pxInput, nullptr);
}

TEST_F(DInputTest, MouseReportsMotionWheelAndTappedButtons) {
    IDirectInputDevice8A* ptMouse = Open(GUID_SysMouse, &c_dfDIMouse2, DISCL_EXCLUSIVE | DISCL_FOREGROUND);
    DIMOUSESTATE2 tState;
    // The size is right, so the missing Acquire alone makes this read fail.
    EXPECT_EQ(ptMouse->GetDeviceState(sizeof(tState), &tState), DIERR_NOTACQUIRED);
    ASSERT_EQ(ptMouse->Acquire(), DI_OK);
    SDL_Event tEvent{};
    tEvent.type = SDL_MOUSEMOTION;
    tEvent.motion.xrel = 7;
    tEvent.motion.yrel = -3;
    Push(tEvent);
    // The same motion twice shows that movement adds up between reads: 7 + 7 = 14 and -3 - 3 = -6,
    // where keeping only the last event would give 7 and -3.
    Push(tEvent);
    // SDL_Event is a union, so motion values left in it would be read as wheel fields.
    tEvent = SDL_Event{};
    tEvent.type = SDL_MOUSEWHEEL;
    // SDL counts wheel notches and DirectInput counts WHEEL_DELTA (120) per notch, so -1 must
    // arrive as -120.
    tEvent.wheel.y = -1;
    Push(tEvent);
    // Both events come before the read, so the button is already up when the state is fetched.
    tWindow.Button(SDL_BUTTON_MIDDLE, true);
    tWindow.Button(SDL_BUTTON_MIDDLE, false);
    Pump();
    ASSERT_EQ(ptMouse->GetDeviceState(sizeof(tState), &tState), DI_OK);
    EXPECT_EQ(tState.lX, 14);
    EXPECT_EQ(tState.lY, -6);
    EXPECT_EQ(tState.lZ, -WHEEL_DELTA);
    EXPECT_EQ(tState.rgbButtons[2], 0x80);  // went down and up since the last read
    // The first read used up the motion and the tap, so a second one with no new events finds
    // zeros.
    ASSERT_EQ(ptMouse->GetDeviceState(sizeof(tState), &tState), DI_OK);
    EXPECT_EQ(tState.lX, 0);
    EXPECT_EQ(tState.rgbButtons[2], 0);
    // The size must be that of the data format set in Open, and 4 bytes is less than a
    // DIMOUSESTATE2.
    EXPECT_EQ(ptMouse->GetDeviceState(4, &tState), DIERR_INVALIDPARAM);
    ptMouse->Release();
}

TEST_F(DInputTest, ForegroundDeviceFollowsTheWindowsFocus) {
    IDirectInputDevice8A* ptKeyboard = Open(GUID_SysKeyboard, &c_dfDIKeyboard, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
    // Same keyboard and format, differing only in the level, so any difference after the focus
    // change comes from foreground against background.
    IDirectInputDevice8A* ptBackground = Open(GUID_SysKeyboard, &c_dfDIKeyboard, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND);
    ASSERT_EQ(ptKeyboard->Acquire(), DI_OK);
    ASSERT_EQ(ptBackground->Acquire(), DI_OK);
    tWindow.Focus(false);
    Pump();
    uint8_t anKeys[256];
    // Losing the focus takes the device away from its holder, and the next line shows it cannot be
    // had back while the window is unfocused.
    EXPECT_EQ(ptKeyboard->GetDeviceState(256, anKeys), DIERR_INPUTLOST);
    EXPECT_EQ(ptKeyboard->Acquire(), DIERR_OTHERAPPHASPRIO);
    EXPECT_EQ(ptBackground->GetDeviceState(256, anKeys), DI_OK);
    tWindow.Focus(true);
    Pump();
    // A lost device has to be acquired again once the focus is back, before it can be read.
    EXPECT_EQ(ptKeyboard->Acquire(), DI_OK);
    EXPECT_EQ(ptKeyboard->GetDeviceState(256, anKeys), DI_OK);
    DIDEVICEOBJECTINSTANCEA tInfo{};
    // In the keyboard format a key's offset is its key code, so 0x1C asks for Return, as in the
    // key table above.
    EXPECT_EQ(ptKeyboard->GetObjectInfo(&tInfo, 0x1C, DIPH_BYOFFSET), DI_OK);
    EXPECT_STREQ(tInfo.tszName, "Return");
    ptBackground->Release();
    ptKeyboard->Release();
}
