// The keyboard, the mouse and the joysticks over the DirectInput layer. A lost device is acquired
// again at the next poll; a read that still fails gives idle input for that tick, except the
// mouse's second failure, which is fatal. In "WinInput" mode the keys and the mouse buttons come
// from the window messages instead, through the callbacks below.
#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "app/input.h"
#include "base/appcontext.h"
#include "base/error.h"
#include "platform/dinput/dinput.h"

/*
==============================================================================
KEYBOARD
==============================================================================
*/
static struct {
    // Created in Keyboard_Init and released in Keyboard_Shutdown. Mouse_Init and Joystick_Init
    // create their devices from it and open none while it is null, so Keyboard_Init has to run
    // before them.
    IDirectInput8A* ptInput;  // shared with the mouse and the joysticks
    IDirectInputDevice8A* ptDevice;
    // Goes to 0 when a read fails and the acquire after it fails too. Keyboard_Poll then starts
    // with Acquire at each later call until that succeeds.
    int isAcquired;
    uint8 isEnabled;
    // While set, Keyboard_Poll publishes a keyboard with no key down, though it goes on reading
    // the keys. KeyFocus_Push sets it, and the release of the last focus clears it.
    uint8 isBlocked;
    // The snapshot the getters hand out, indexed by key code; bit 0x80 means down. anPrevKeys is
    // the snapshot before it.
    uint8 anKeys[INPUT_KEYS];
    uint8 anPrevKeys[INPUT_KEYS];
    uint8 anRead[INPUT_KEYS];
    // The key levels as the window messages tell them: 128 from the key-down until the key-up.
    uint8 anMessageKeys[INPUT_KEYS];
    // Keys that went down in a message since the last poll: a tap between two ticks is still
    // seen, as the device path sees it.
    uint8 anMessageLatch[INPUT_KEYS];
} keyboard;

// Bits 16 to 22 of lParam hold the scan code and bit 24 marks an extended key, which becomes 0x80.
// The result lies in 0..255 and matches the DirectInput key codes: left Ctrl is 0x1D, and right
// Ctrl, the same scan code with the extended bit, gives 0x9D.
int32 Input_KeyCodeOfMessage(LPARAM lParam) {
    return (int32)(((lParam >> 16) & 0x7F) | ((lParam >> 24) & 1 ? 0x80 : 0));
}

// Records the keys in both input modes; Keyboard_Poll decides whether they are used. A switch to
// "WinInput" mode therefore finds the current levels already here.
static int Keyboard_WinProc(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam) {
    (void)hWnd;
    (void)wParam;
    int32 nKey = Input_KeyCodeOfMessage(lParam);
    if (nMessage == WM_KEYDOWN || nMessage == WM_SYSKEYDOWN) {
        keyboard.anMessageKeys[nKey] = 128;
        keyboard.anMessageLatch[nKey] = 128;
    } else if (nMessage == WM_KEYUP || nMessage == WM_SYSKEYUP) {
        // The latch stays set, so a key released before the next poll still counts as down for
        // that one tick.
        keyboard.anMessageKeys[nKey] = 0;
    }
    return 1;
}

void Keyboard_Init(void) {
    std::memset(&keyboard, 0, sizeof(keyboard));
    App_AddWinProcCallback(Keyboard_WinProc);
    // A dedicated server opens no device. isEnabled stays 0, so Keyboard_Poll returns at once and
    // the published keys stay zero. The message callback is registered all the same, and
    // Keyboard_Shutdown removes it.
    if (AppContext_IsDedicatedServer()) {
        keyboard.isBlocked = 1;
        return;
    }
    void* pxInput = nullptr;
    if (FAILED(DirectInput8Create(AppContext_GetInstance(), DIRECTINPUT_VERSION, IID_IDirectInput8A, &pxInput,
                                  nullptr)))
        Error_FatalExit("Could not create DirectInput keyboard object!");
    keyboard.ptInput = static_cast<IDirectInput8A*>(pxInput);
    if (FAILED(keyboard.ptInput->CreateDevice(GUID_SysKeyboard, &keyboard.ptDevice, nullptr)))
        Error_FatalExit("Could not create DirectInput device keyboard!");
    // The format makes GetDeviceState write one byte per key code. DirectInput needs it before the
    // device can be acquired.
    if (FAILED(keyboard.ptDevice->SetDataFormat(&c_dfDIKeyboard)))
        Error_FatalExit("Could not set data format for keyboard!");
    // A foreground device is lost when the window goes to the background, which is why
    // Keyboard_Poll must be able to acquire it again.
    if (FAILED(keyboard.ptDevice->SetCooperativeLevel(AppContext_GetWindow(), DISCL_NONEXCLUSIVE | DISCL_FOREGROUND)))
        Error_FatalExit("Could not set cooperative level for keyboard!");
    // A failure is not fatal here: isAcquired stays 0 and the next poll tries again.
    keyboard.isAcquired = SUCCEEDED(keyboard.ptDevice->Acquire());
    keyboard.isEnabled = 1;
}

void Keyboard_Shutdown(void) {
    if (keyboard.ptDevice) {
        keyboard.ptDevice->Unacquire();
        keyboard.ptDevice->Release();
        keyboard.ptDevice = nullptr;
    }
    if (keyboard.ptInput) {
        keyboard.ptInput->Release();
        keyboard.ptInput = nullptr;
    }
    App_RemoveWinProcCallback(Keyboard_WinProc);
    keyboard.isEnabled = 0;
}

// Reads into anRead first and publishes to anKeys last, so that blocking applies alike to both
// sources. It should run once per tick: a second call would copy the new keys over the previous
// ones and hide what changed.
void Keyboard_Poll(void) {
    if (!keyboard.isEnabled) return;
    if (!keyboard.isAcquired) {
        if (FAILED(keyboard.ptDevice->Acquire())) return;
        keyboard.isAcquired = 1;
    }
    // Must come before anKeys is overwritten below, or both snapshots would be equal.
    std::memcpy(keyboard.anPrevKeys, keyboard.anKeys, INPUT_KEYS);
    if (AppContext_IsWinInput()) {
        // A tap that went down and up since the last poll has level 0 and latch 128, which gives
        // 128 for this tick and 0 at the next.
        for (int i = 0; i < INPUT_KEYS; i++) keyboard.anRead[i] = keyboard.anMessageKeys[i] | keyboard.anMessageLatch[i];
    } else if (FAILED(keyboard.ptDevice->GetDeviceState(INPUT_KEYS, keyboard.anRead))) {
        // One acquire and one more read within the same tick. If either fails, the keys read as
        // up, so that no key stays stuck down after the device is lost.
        keyboard.isAcquired = SUCCEEDED(keyboard.ptDevice->Acquire());
        if (!keyboard.isAcquired || FAILED(keyboard.ptDevice->GetDeviceState(INPUT_KEYS, keyboard.anRead)))
            std::memset(keyboard.anRead, 0, INPUT_KEYS);
    }
    // Taps belong to the tick they happened before, whichever way the keys are read now.
    std::memset(keyboard.anMessageLatch, 0, INPUT_KEYS);
    // anPrevKeys is left alone, so a key held when the block starts looks released at this tick,
    // and one still held when the block ends looks newly pressed.
    if (keyboard.isBlocked) std::memset(keyboard.anKeys, 0, INPUT_KEYS);
    else std::memcpy(keyboard.anKeys, keyboard.anRead, INPUT_KEYS);
}

void Keyboard_SetBlocked(int isBlocked) { keyboard.isBlocked = isBlocked ? 1 : 0; }
// Stays 0 without a device, which lets Keyboard_Poll use ptDevice without a null check. Disabling
// freezes anKeys as the last poll left it.
void Keyboard_Enable(int isEnabled) { keyboard.isEnabled = isEnabled && keyboard.ptDevice ? 1 : 0; }
int Keyboard_IsAvailable(void) { return keyboard.ptDevice != nullptr; }
const uint8* Keyboard_GetState(void) { return keyboard.anKeys; }
const uint8* Keyboard_GetPreviousState(void) { return keyboard.anPrevKeys; }

// Works on the published snapshot, so it gives 0 while the keyboard is blocked.
int Keyboard_IsAnyDigitDown(void) {
    // 1 to 0 of the main row, then the keypad's digits.
    static const uint8 s_anDigits[] = {0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B,
                                       0x47, 0x48, 0x49, 0x4B, 0x4C, 0x4D, 0x4F, 0x50, 0x51, 0x52};
    for (uint8 nKey : s_anDigits)
        if (keyboard.anKeys[nKey] & 0x80) return 1;
    return 0;
}

// Leaves an empty string when there is no device, the code is out of range or DirectInput has no
// such key. A zero or negative nSize leaves zText untouched. The key code serves directly as the
// offset, since the keyboard format has one byte per key.
void Keyboard_GetKeyName(int32 nKey, char* zText, int32 nSize) {
    if (nSize <= 0) return;
    zText[0] = 0;
    DIDEVICEOBJECTINSTANCEA tInfo{};
    // DirectInput checks dwSize to tell the structure's version and refuses the call when it is
    // not filled in.
    tInfo.dwSize = sizeof(tInfo);
    if (!keyboard.ptDevice || (uint32)nKey >= INPUT_KEYS ||
        FAILED(keyboard.ptDevice->GetObjectInfo(&tInfo, (uint32_t)nKey, DIPH_BYOFFSET)))
        return;
    snprintf(zText, (size_t)nSize, "%s", tInfo.tszName);
}

/*
==============================================================================
MOUSE
==============================================================================
*/
static struct {
    IDirectInputDevice8A* ptDevice;
    int isEnabled;
    int32 nButtons;
    // Mouse_WinProc or Mouse_Poll adds presses, releases and wheel steps to the counts here;
    // Mouse_UpdateButtons uses them up and derives the down states and the button mask.
    MouseState tState;
} mouse;

static int Mouse_WinProc(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam) {
    (void)hWnd;
    (void)lParam;
    // Outside "WinInput" mode Mouse_Poll counts the presses from the device, and counting them
    // here as well would double each click.
    if (!AppContext_IsWinInput()) return 1;
    MouseState* ptState = &mouse.tState;
    switch (nMessage) {
        case WM_LBUTTONDOWN: ptState->anPress[0]++; break;
        case WM_LBUTTONUP: ptState->anRelease[0]++; break;
        case WM_RBUTTONDOWN: ptState->anPress[1]++; break;
        case WM_RBUTTONUP: ptState->anRelease[1]++; break;
        case WM_MBUTTONDOWN: ptState->anPress[2]++; break;
        case WM_MBUTTONUP: ptState->anRelease[2]++; break;
        case WM_MOUSEWHEEL: {
            // The high word is a signed wheel distance. 240 gives 2 notches and -120 gives -1; a
            // distance below WHEEL_DELTA divides to 0 and adds nothing.
            int32 nNotches = (int16)((wParam >> 16) & 0xFFFF) / WHEEL_DELTA;
            if (nNotches > 0) ptState->nWheelUp += nNotches;
            else ptState->nWheelDown -= nNotches;
            break;
        }
        default: break;
    }
    return 1;
}

void Mouse_Init(void) {
    std::memset(&mouse, 0, sizeof(mouse));
    if (AppContext_IsDedicatedServer() || !keyboard.ptInput) return;
    if (FAILED(keyboard.ptInput->CreateDevice(GUID_SysMouse, &mouse.ptDevice, nullptr)))
        Error_FatalExit("Could not create DirectInput device mouse!");
    if (FAILED(mouse.ptDevice->SetDataFormat(&c_dfDIMouse2))) Error_FatalExit("Could not set data format for mouse!");
    // An exclusive mouse stops Windows from sending mouse messages, so "WinInput" mode, which
    // lives on them, has to share the device.
    uint32_t nLevel = DISCL_FOREGROUND | (AppContext_IsWinInput() ? DISCL_NONEXCLUSIVE : DISCL_EXCLUSIVE);
    if (FAILED(mouse.ptDevice->SetCooperativeLevel(AppContext_GetWindow(), nLevel)))
        Error_FatalExit("Could not set cooperative level for mouse!");
    DIDEVCAPS tCaps{};
    tCaps.dwSize = sizeof(tCaps);
    if (FAILED(mouse.ptDevice->GetCapabilities(&tCaps))) Error_FatalExit("Could not get mouse caps!");
    // The device is not acquired yet. The first read in Mouse_Poll fails for that reason and
    // acquires it.
    mouse.isEnabled = 1;
    mouse.nButtons = (int32)tCaps.dwButtons;
    App_AddWinProcCallback(Mouse_WinProc);
}

void Mouse_Shutdown(void) {
    if (!mouse.ptDevice) return;
    App_RemoveWinProcCallback(Mouse_WinProc);
    mouse.ptDevice->Unacquire();
    mouse.ptDevice->Release();
    mouse.ptDevice = nullptr;
    mouse.isEnabled = 0;
}

void Mouse_Poll(void) {
    if (!mouse.isEnabled) return;
    DIMOUSESTATE2 tRead;
    HRESULT hResult = mouse.ptDevice->GetDeviceState(sizeof(tRead), &tRead);
    if (FAILED(hResult)) {
        // Acquire is refused while the window is in the background, so this is no error and the
        // next poll tries again. A read that fails straight after a successful acquire is the
        // fatal case.
        if (FAILED(mouse.ptDevice->Acquire())) return;
        hResult = mouse.ptDevice->GetDeviceState(sizeof(tRead), &tRead);
        if (FAILED(hResult)) Error_FatalExit("Failed get mouse state: %s", DInput_ErrorName(hResult));
    }
    MouseState* ptState = &mouse.tState;
    // The mouse format reports movement since the last read, not a position. 51 counts give 0.2,
    // and a fast move can go beyond 1.
    ptState->vX = (float)tRead.lX / 255.0f;
    ptState->vY = (float)tRead.lY / 255.0f;
    // The movement comes from the device in both modes; from here on the buttons and the wheel
    // would be counted a second time.
    if (AppContext_IsWinInput()) return;
    for (int i = 0; i < INPUT_MOUSE_BUTTONS; i++) {
        uint8 isDown = (tRead.rgbButtons[i] & 0x80) ? 1 : 0;
        // Counts changes against the last raw state, so a button held over many polls is one
        // press.
        if (isDown && !ptState->anRawDown[i]) ptState->anPress[i]++;
        if (!isDown && ptState->anRawDown[i]) ptState->anRelease[i]++;
        ptState->anRawDown[i] = isDown;
    }
    // One step per poll, however far the wheel turned, unlike the message path, which counts each
    // notch.
    if (tRead.lZ > 0) ptState->nWheelUp++;
    if (tRead.lZ < 0) ptState->nWheelDown++;
}

// Spreads queued clicks over ticks so that none is lost between two polls. Two quick clicks, 2
// presses and 2 releases, give down, up, down, up over four ticks. It must run after Mouse_Poll,
// which fills the counts in device mode.
void Mouse_UpdateButtons(void) {
    MouseState* ptState = &mouse.tState;
    uint32 nMask = 0;
    for (int i = 0; i < INPUT_MOUSE_BUTTONS; i++) {
        ptState->anPrevDown[i] = ptState->anDown[i];
        if (ptState->anPress[i] > 0) {
            // A press is used up together with its release, and not before the button has been
            // down for one tick. A click within a single tick is thus still seen as down.
            if (ptState->anPrevDown[i] && ptState->anRelease[i] > 0) {
                ptState->anPress[i]--;
                ptState->anRelease[i]--;
                ptState->anDown[i] = 0;
            } else {
                // The press stays in the count while the button is held; that is what keeps the
                // button down in later ticks.
                ptState->anDown[i] = 1;
            }
        } else {
            // A release without a press, such as one whose press went to another window, is
            // dropped so that it cannot cut a later press short.
            if (ptState->anRelease[i] > 0) ptState->anRelease[i]--;
            ptState->anDown[i] = 0;
        }
        if (ptState->anDown[i]) nMask |= 1u << i;
    }
    if (ptState->nWheelUp > 0) {
        // One wheel step per tick: three notches set this bit in three ticks running.
        nMask |= MOUSE_WHEEL_UP;
        ptState->nWheelUp--;
    }
    if (ptState->nWheelDown > 0) {
        nMask |= MOUSE_WHEEL_DOWN;
        ptState->nWheelDown--;
    }
    ptState->nButtonMask = nMask;
}

const MouseState* Mouse_GetState(void) { return &mouse.tState; }

// Takes one bit of the button mask, not a button number. A value with no bit or several bits set,
// other than the two wheel values, is fatal.
void Mouse_GetButtonName(char* zText, uint32 nButton, int32 nSize) {
    uint32 nOffset;
    const char* zSuffix = "";
    if (nButton == MOUSE_WHEEL_UP || nButton == MOUSE_WHEEL_DOWN) {
        nOffset = DIMOFS_Z;
        zSuffix = nButton == MOUSE_WHEEL_UP ? " +" : " -";
    } else if (nButton != 0 && nButton <= 128 && (nButton & (nButton - 1)) == 0) {
        nOffset = DIMOFS_BUTTON0;
        // Turns the bit into an offset: 4 is shifted twice and gives DIMOFS_BUTTON0 + 2.
        while (nButton > 1) {
            nButton >>= 1;
            nOffset++;
        }
    } else {
        Error_FatalExit("Unknown button");
    }
    if (nSize <= 0) return;
    zText[0] = 0;
    DIDEVICEOBJECTINSTANCEA tInfo{};
    tInfo.dwSize = sizeof(tInfo);
    if (!mouse.ptDevice || FAILED(mouse.ptDevice->GetObjectInfo(&tInfo, nOffset, DIPH_BYOFFSET))) return;
    snprintf(zText, (size_t)nSize, "%s%s", tInfo.tszName, zSuffix);
}

/*
==============================================================================
JOYSTICKS
==============================================================================
*/
struct Joystick {
    IDirectInputDevice8A* ptDevice;
    DIJOYSTATE tState;
    DIJOYSTATE tPrevState;
    DIDEVCAPS tCaps;
    // Set for the axes that accepted a range. Later property calls skip the others, so a missing
    // axis does not count as a failure.
    uint8 aisAxisPresent[8];
    JoystickRecord tRecord;
};

static struct {
    Joystick atJoysticks[INPUT_MAX_JOYSTICKS];
    // Slots 0 to nCount - 1 have been opened. A slot released later stays in the count with a null
    // ptDevice, so the indices of the other joysticks do not shift.
    int32 nCount;
    int isEnabled;
    int32 nDeadZone;  // DirectInput units, 0..10000
} joystick;

// The axes whose range is set, by offset into the state record.
static const uint32 joystick_anAxes[] = {DIJOFS_X,  DIJOFS_Y,  DIJOFS_Z,         DIJOFS_RX,
                                         DIJOFS_RY, DIJOFS_RZ, DIJOFS_SLIDER(0), DIJOFS_SLIDER(1)};

// Stops at the first axis that refuses the value and returns 0; the axes before it keep the new
// value.
static int Joystick_SetAxisProperty(Joystick* ptJoystick, int nProperty, uint32 nValue) {
    for (int i = 0; i < 8; i++) {
        if (!ptJoystick->aisAxisPresent[i]) continue;
        DIPROPDWORD tProp{};
        tProp.diph = {sizeof(tProp), sizeof(tProp.diph), joystick_anAxes[i], DIPH_BYOFFSET};
        tProp.dwData = nValue;
        if (FAILED(ptJoystick->ptDevice->SetProperty(nProperty, &tProp.diph))) return 0;
    }
    return 1;
}

// Sets a new device up; false drops it.
static int Joystick_Configure(Joystick* ptJoystick) {
    IDirectInputDevice8A* ptDevice = ptJoystick->ptDevice;
    if (FAILED(ptDevice->SetDataFormat(&c_dfDIJoystick))) return 0;
    if (FAILED(ptDevice->SetCooperativeLevel(AppContext_GetWindow(), DISCL_EXCLUSIVE | DISCL_FOREGROUND))) return 0;
    for (int i = 0; i < 8; i++) {
        DIPROPRANGE tRange{};
        tRange.diph = {sizeof(tRange), sizeof(tRange.diph), joystick_anAxes[i], DIPH_BYOFFSET};
        // Every present axis reports -128..128 with 0 at the centre, which Joystick_Poll relies on
        // for its signs and its division by 128.
        tRange.lMin = -128;
        tRange.lMax = 128;
        HRESULT hResult = ptDevice->SetProperty(DIPROP_RANGE, &tRange.diph);
        if (hResult == DIERR_OBJECTNOTFOUND) continue;  // the device lacks this axis
        if (FAILED(hResult)) return 0;
        ptJoystick->aisAxisPresent[i] = 1;
    }
    DIPROPDWORD tCentre{};
    // Auto-centre belongs to the whole device, and DirectInput wants object 0 with DIPH_DEVICE.
    tCentre.diph = {sizeof(tCentre), sizeof(tCentre.diph), 0, DIPH_DEVICE};
    tCentre.dwData = DIPROPAUTOCENTER_ON;
    if (FAILED(ptDevice->SetProperty(DIPROP_AUTOCENTER, &tCentre.diph))) return 0;
    // Saturation of 10000 is the whole travel, so an axis reaches its full value just at the end
    // stop.
    return Joystick_SetAxisProperty(ptJoystick, DIPROP_SATURATION, 10000) &&
           Joystick_SetAxisProperty(ptJoystick, DIPROP_DEADZONE, (uint32)joystick.nDeadZone);
}

static int Joystick_Enumerated(const DIDEVICEINSTANCEA* ptInstance, void* pxRef) {
    (void)pxRef;
    // At most four: a fifth is not opened at all.
    if (joystick.nCount >= INPUT_MAX_JOYSTICKS) return DIENUM_STOP;
    Joystick* ptJoystick = &joystick.atJoysticks[joystick.nCount];
    // Clears what a device dropped by Joystick_Configure left in this slot, since nCount did not
    // move and the slot is used again.
    std::memset(ptJoystick, 0, sizeof(*ptJoystick));
    if (FAILED(keyboard.ptInput->CreateDevice(ptInstance->guidInstance, &ptJoystick->ptDevice, nullptr)))
        Error_FatalExit("Failed to create device.");
    if (!Joystick_Configure(ptJoystick)) {
        ptJoystick->ptDevice->Release();
        ptJoystick->ptDevice = nullptr;
        return DIENUM_CONTINUE;
    }
    joystick.nCount++;
    return joystick.nCount >= INPUT_MAX_JOYSTICKS ? DIENUM_STOP : DIENUM_CONTINUE;
}

// The memset also puts the dead zone back to 0, so Joystick_SetDeadZone has to be called after
// this. EnumDevices runs Joystick_Enumerated for each device before it returns, so nCount is final
// when the loop starts.
void Joystick_Init(void) {
    std::memset(&joystick, 0, sizeof(joystick));
    if (AppContext_IsDedicatedServer() || !keyboard.ptInput) return;
    keyboard.ptInput->EnumDevices(DI8DEVTYPE_JOYSTICK, Joystick_Enumerated, nullptr, DIEDFL_ATTACHEDONLY);
    for (int32 i = 0; i < joystick.nCount; i++) {
        Joystick* ptJoystick = &joystick.atJoysticks[i];
        // The result can be ignored: a device that is not acquired is taken up again in
        // Joystick_Poll.
        ptJoystick->ptDevice->Acquire();
        ptJoystick->tCaps.dwSize = sizeof(ptJoystick->tCaps);
        if (FAILED(ptJoystick->ptDevice->GetCapabilities(&ptJoystick->tCaps)))
            Error_FatalExit("Could not get capabilities for one or more joysticks .");
        JoystickRecord* ptRecord = &ptJoystick->tRecord;
        ptRecord->isPresent = 1;
        ptRecord->anStart[0] = ptRecord->anStart[1] = 1;
        ptRecord->isDigitalDirections = 1;
        ptRecord->nButtons = (uint8)ptJoystick->tCaps.dwButtons;
    }
    joystick.isEnabled = 1;
}

// Does nothing on an empty slot, so a joystick released by Joystick_SetDeadZone is not released
// twice at shutdown.
static void Joystick_Release(Joystick* ptJoystick) {
    if (!ptJoystick->ptDevice) return;
    ptJoystick->ptDevice->Unacquire();
    ptJoystick->ptDevice->Release();
    ptJoystick->ptDevice = nullptr;
    ptJoystick->tRecord.isPresent = 0;
}

void Joystick_Shutdown(void) {
    for (int32 i = 0; i < joystick.nCount; i++) Joystick_Release(&joystick.atJoysticks[i]);
    joystick.nCount = 0;
    joystick.isEnabled = 0;
}

void Joystick_Poll(void) {
    if (!joystick.isEnabled) return;
    for (int32 i = 0; i < joystick.nCount; i++) {
        Joystick* ptJoystick = &joystick.atJoysticks[i];
        if (!ptJoystick->ptDevice) continue;
        ptJoystick->tPrevState = ptJoystick->tState;
        ptJoystick->ptDevice->Poll();
        HRESULT hResult = ptJoystick->ptDevice->GetDeviceState(sizeof(DIJOYSTATE), &ptJoystick->tState);
        if (FAILED(hResult)) {
            // Acquires for the next tick without a second read; this tick gets the zeroed state
            // below, with axes centred and buttons up.
            if (hResult == DIERR_INPUTLOST || hResult == DIERR_NOTACQUIRED) ptJoystick->ptDevice->Acquire();
            std::memset(&ptJoystick->tState, 0, sizeof(DIJOYSTATE));
        }
        const DIJOYSTATE* ptState = &ptJoystick->tState;
        JoystickRecord* ptRecord = &ptJoystick->tRecord;
        ptRecord->nPrevButtonMask = ptRecord->nButtonMask;
        uint32 nMask = 0;
        // Button 0 goes to bit 4, which leaves bits 0 to 3 for the directions. Button 27 reaches
        // bit 31, and 28 to 31 wrap round to bits 0 to 3.
        for (int k = 0; k < 32; k++)
            if (ptState->rgbButtons[k] & 0x80) nMask |= 1u << ((k + 4) % 32);
        if (ptRecord->isDigitalDirections) {
            // The driver already returns 0 inside the dead zone, so a sign test is enough: lX of
            // -5 sets bit 1.
            if (ptState->lX < 0) nMask |= 1;
            if (ptState->lX > 0) nMask |= 2;
            if (ptState->lY < 0) nMask |= 4;
            if (ptState->lY > 0) nMask |= 8;
        }
        // Hides the buttons until they have all been up for one poll, so that a button still held
        // from before does not act again. The digital directions count as buttons here.
        if (ptRecord->isWaitForRelease) {
            if (nMask == 0) ptRecord->isWaitForRelease = 0;
            nMask = 0;
        }
        ptRecord->nButtonMask = nMask;
        ptRecord->vX = (float)ptState->lX / 128.0f;
        ptRecord->vY = (float)ptState->lY / 128.0f;
        ptRecord->vSlider0 = (float)ptState->rglSlider[0];
        ptRecord->vSlider1 = (float)ptState->rglSlider[1];
        // One axis becomes two values of 0..1: lRz of -64 gives 0.5 here and 0 in vRzPositive.
        ptRecord->vRzNegative = ptState->lRz <= 0 ? (float)-ptState->lRz / 128.0f : 0.0f;
        ptRecord->vRzPositive = ptState->lRz > 0 ? (float)ptState->lRz / 128.0f : 0.0f;
    }
}

// Takes per cent and rounds to the nearest unit: 2.5 becomes 250 of 10000. A joystick that refuses
// the value is released and stays unused until Joystick_Init.
void Joystick_SetDeadZone(float vPercent) {
    float vUnits = vPercent * 100.0f;
    joystick.nDeadZone = (int32)(vUnits < 0 ? vUnits - 0.5f : vUnits + 0.5f);
    for (int32 i = 0; i < joystick.nCount; i++) {
        Joystick* ptJoystick = &joystick.atJoysticks[i];
        if (ptJoystick->ptDevice && !Joystick_SetAxisProperty(ptJoystick, DIPROP_DEADZONE, (uint32)joystick.nDeadZone))
            Joystick_Release(ptJoystick);
    }
}

void Joystick_SetDigitalDirections(int isDigital) {
    for (int32 i = 0; i < joystick.nCount; i++) joystick.atJoysticks[i].tRecord.isDigitalDirections = isDigital ? 1 : 0;
}

void Joystick_WaitForRelease(void) {
    for (int32 i = 0; i < joystick.nCount; i++) joystick.atJoysticks[i].tRecord.isWaitForRelease = 1;
}

int32 Joystick_GetCount(void) { return joystick.nCount; }

const JoystickRecord* Joystick_GetRecord(int32 nJoystick) {
    static const JoystickRecord s_tAbsent = {};
    // The cast turns a negative index into a large one, so one test covers both ends. Callers get
    // a zeroed record and need no null check.
    if ((uint32)nJoystick >= INPUT_MAX_JOYSTICKS) return &s_tAbsent;
    return &joystick.atJoysticks[nJoystick].tRecord;
}

/*
==============================================================================
ERROR NAMES
==============================================================================
*/
const char* DInput_ErrorName(int32 nCode) {
    static const struct {
        HRESULT nCode;
        const char* zName;
    } s_atNames[] = {
        {DIERR_ACQUIRED, "DIERR_ACQUIRED"},
        {DIERR_ALREADYINITIALIZED, "DIERR_ALREADYINITIALIZED"},
        {DIERR_BADDRIVERVER, "DIERR_BADDRIVERVER"},
        {DIERR_BETADIRECTINPUTVERSION, "DIERR_BETADIRECTINPUTVERSION"},
        {DIERR_DEVICEFULL, "DIERR_DEVICEFULL"},
        {DIERR_DEVICENOTREG, "DIERR_DEVICENOTREG"},
        {DIERR_EFFECTPLAYING, "DIERR_EFFECTPLAYING"},
        {DIERR_GENERIC, "DIERR_GENERIC"},
        {DIERR_HANDLEEXISTS, "DIERR_HANDLEEXISTS"},
        {DIERR_HASEFFECTS, "DIERR_HASEFFECTS"},
        {DIERR_INCOMPLETEEFFECT, "DIERR_INCOMPLETEEFFECT"},
        {DIERR_INPUTLOST, "DIERR_INPUTLOST"},
        {DIERR_INVALIDPARAM, "DIERR_INVALIDPARAM"},
        {DIERR_MAPFILEFAIL, "DIERR_MAPFILEFAIL"},
        {DIERR_MOREDATA, "DIERR_MOREDATA"},
        {DIERR_NOAGGREGATION, "DIERR_NOAGGREGATION"},
        {DIERR_NOINTERFACE, "DIERR_NOINTERFACE"},
        {DIERR_NOTACQUIRED, "DIERR_NOTACQUIRED"},
        {DIERR_NOTBUFFERED, "DIERR_NOTBUFFERED"},
        {DIERR_NOTDOWNLOADED, "DIERR_NOTDOWNLOADED"},
        {DIERR_NOTEXCLUSIVEACQUIRED, "DIERR_NOTEXCLUSIVEACQUIRED"},
        {DIERR_NOTFOUND, "DIERR_NOTFOUND"},
        {DIERR_NOTINITIALIZED, "DIERR_NOTINITIALIZED"},
        {DIERR_OLDDIRECTINPUTVERSION, "DIERR_OLDDIRECTINPUTVERSION"},
        {DIERR_OUTOFMEMORY, "DIERR_OUTOFMEMORY"},
        {DIERR_REPORTFULL, "DIERR_REPORTFULL"},
        {DIERR_UNPLUGGED, "DIERR_UNPLUGGED"},
        {DIERR_UNSUPPORTED, "DIERR_UNSUPPORTED"},
    };
    // The first match wins, so a code with more than one name is reported under the name listed
    // first.
    for (const auto& tName : s_atNames)
        if (tName.nCode == nCode) return tName.zName;
    return "Unknown error";
}
