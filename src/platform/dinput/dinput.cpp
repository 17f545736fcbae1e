// DirectInput 8 over SDL2. Keyboard and mouse state is kept here from the display events the
// window layer's queue hands us; joysticks are read from SDL when polled. Invariant: a key or
// button that went down since the last state read is reported down by that read (the latch),
// whatever happened to it afterwards.
#include "platform/dinput/dinput.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <set>

#include "platform/window/window.h"

// Our own identifiers: nothing stores them, they only have to differ.
const GUID IID_IDirectInput8A = {0x5A554C01, 0x0008, 0x0001, {0}};
const GUID IID_IDirectInputDevice8A = {0x5A554C01, 0x0008, 0x0002, {0}};
const GUID GUID_SysKeyboard = {0x5A554C01, 0x0008, 0x0010, {0}};
const GUID GUID_SysMouse = {0x5A554C01, 0x0008, 0x0011, {0}};
// Only the size matters in these formats: SetDataFormat compares it with the state size of the
// device's kind.
const DIDATAFORMAT c_dfDIKeyboard = {256};
const DIDATAFORMAT c_dfDIMouse2 = {sizeof(DIMOUSESTATE2)};
const DIDATAFORMAT c_dfDIJoystick = {sizeof(DIJOYSTATE)};

namespace {

// A joystick's instance GUID: a marker and SDL's instance id, which stays the same while the
// joystick is attached.
const uint16_t kJoystickMarker = 0x4A53;

enum DeviceKind { KIND_KEYBOARD, KIND_MOUSE, KIND_JOYSTICK };
// These limits size the per-axis settings and the shared button arrays, and bound what is read
// from SDL. The eight axes are the six named ones of DIJOYSTATE and its two sliders.
enum { JOY_AXES = 8, JOY_BUTTONS = 32, JOY_POVS = 4, MOUSE_BUTTONS = 8 };

class Device;

// One copy serves all devices. ObserveEvent writes it and GetDeviceState drains it, so latches and
// mouse motion go to whichever device reads first.
struct {
    int nObjects;  // live input objects; the event observer is installed while there is one
    bool isForeground = true;
    // Indexed by the scan code from Win32_ScanCodeOfSdl; 0x80 is down, 0 is up.
    uint8_t anKeys[256];
    // Set together with anKeys on a press but left alone by the release; a keyboard read clears
    // it.
    uint8_t anKeyLatch[256];
    // Motion summed since the last mouse read, not a position.
    int32_t nMouseX, nMouseY, nMouseZ;
    uint8_t anButtons[MOUSE_BUTTONS];
    uint8_t anButtonLatch[MOUSE_BUTTONS];
    // Not owning: a Device enters itself in its constructor and leaves in Release, so each pointer
    // here is to a live object.
    std::set<Device*> tDevices;
} g_tInput;

bool GuidEquals(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

// SDL numbers the middle button 2 and the right one 3, while the state array has right at 1 and
// middle at 2, hence a table rather than a subtraction. -1 means a button that is not tracked.
int MouseButtonOfSdl(Uint8 nButton) {
    switch (nButton) {
        case SDL_BUTTON_LEFT: return 0;
        case SDL_BUTTON_RIGHT: return 1;
        case SDL_BUTTON_MIDDLE: return 2;
        case SDL_BUTTON_X1: return 3;
        case SDL_BUTTON_X2: return 4;
        default: return -1;
    }
}

// Declared ahead because ObserveEvent calls it, while its body needs the complete Device.
void LoseForeground();

// The first Input installs this as the event observer. It only updates g_tInput; devices notice an
// event when they are next read, except for a focus loss, which reaches them at once through
// LoseForeground.
void ObserveEvent(const SDL_Event* ptEvent) {
    switch (ptEvent->type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            int nCode = Win32_ScanCodeOfSdl(ptEvent->key.keysym.scancode);
            // 0 stands for a key without a scan code, so such keys are dropped.
            if (!nCode) return;
            if (ptEvent->type == SDL_KEYDOWN) {
                g_tInput.anKeys[nCode] = 0x80;
                // For a key tapped between two reads anKeys is already 0 again, and only this
                // entry lets the next read report 0x80.
                g_tInput.anKeyLatch[nCode] = 0x80;
            } else {
                g_tInput.anKeys[nCode] = 0;
            }
            return;
        }
        case SDL_MOUSEMOTION:
            // Added, not assigned, since several events may come between two reads: 3 and then -1
            // read as 2.
            g_tInput.nMouseX += ptEvent->motion.xrel;
            g_tInput.nMouseY += ptEvent->motion.yrel;
            return;
        case SDL_MOUSEWHEEL: {
            // One wheel step counts WHEEL_DELTA. SDL reports a flipped wheel with the opposite
            // sign, and the next line turns it back.
            int32_t nDelta = ptEvent->wheel.y * WHEEL_DELTA;
            g_tInput.nMouseZ += ptEvent->wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -nDelta : nDelta;
            return;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            int nButton = MouseButtonOfSdl(ptEvent->button.button);
            if (nButton < 0) return;
            if (ptEvent->type == SDL_MOUSEBUTTONDOWN) {
                g_tInput.anButtons[nButton] = 0x80;
                g_tInput.anButtonLatch[nButton] = 0x80;
            } else {
                g_tInput.anButtons[nButton] = 0;
            }
            return;
        }
        case SDL_WINDOWEVENT:
            if (ptEvent->window.event == SDL_WINDOWEVENT_FOCUS_LOST) LoseForeground();
            // Gaining focus only lets Acquire succeed again. Devices that lost their acquisition
            // stay lost until the caller acquires them.
            if (ptEvent->window.event == SDL_WINDOWEVENT_FOCUS_GAINED) g_tInput.isForeground = true;
            return;
        default: return;
    }
}

// One class for all three kinds, with eKind choosing the behaviour. SetDataFormat must come before
// Acquire, and Acquire before Poll and GetDeviceState. SetCooperativeLevel is optional, as
// nCooperation has a default. A device leaves the acquired state through Unacquire, a focus loss
// or an unplugged joystick; isLost records the last two, so that the caller gets DIERR_INPUTLOST
// and knows to acquire again.
class Device : public IDirectInputDevice8A {
public:
    Device(DeviceKind eKind, SDL_Joystick* ptJoystick) : eKind(eKind), ptJoystick(ptJoystick) {
        for (int i = 0; i < JOY_AXES; i++) {
            anMin[i] = 0;
            anMax[i] = 65535;  // the range before a caller sets one
            anDeadZone[i] = 0;
            anSaturation[i] = 10000;
        }
        g_tInput.tDevices.insert(this);
    }

    // The format is not stored, only checked by size, because each kind has a single fixed state
    // layout. It cannot be set while the device is acquired.
    HRESULT SetDataFormat(const DIDATAFORMAT* ptFormat) override {
        if (!ptFormat) return DIERR_INVALIDPARAM;
        if (isAcquired) return DIERR_ACQUIRED;
        uint32_t nWanted = eKind == KIND_KEYBOARD ? 256u : eKind == KIND_MOUSE ? sizeof(DIMOUSESTATE2) : sizeof(DIJOYSTATE);
        if (ptFormat->dwSize != nWanted) return DIERR_INVALIDPARAM;
        isFormatSet = true;
        return DI_OK;
    }
    HRESULT SetCooperativeLevel(HWND hWnd, uint32_t nFlags) override {
        (void)hWnd;
        // Conversion to bool turns any set bit into true, so the comparisons below work whatever
        // the flag values are.
        bool isExclusive = nFlags & DISCL_EXCLUSIVE, isNonExclusive = nFlags & DISCL_NONEXCLUSIVE;
        bool isForeground = nFlags & DISCL_FOREGROUND, isBackground = nFlags & DISCL_BACKGROUND;
        // Equal means both or neither flag of a pair was given; exactly one of each is required.
        if (isExclusive == isNonExclusive || isForeground == isBackground) return DIERR_INVALIDPARAM;
        // The platform refuses a keyboard taken exclusively in the background; so do we.
        if (eKind == KIND_KEYBOARD && isExclusive && isBackground) return DIERR_UNSUPPORTED;
        nCooperation = nFlags;
        return DI_OK;
    }
    HRESULT Acquire() override {
        if (!isFormatSet) return DIERR_INVALIDPARAM;
        if (eKind == KIND_JOYSTICK && !SDL_JoystickGetAttached(ptJoystick)) return DIERR_UNPLUGGED;
        // Without this check a foreground device could be taken after LoseForeground had run, and
        // nothing would release it until the next focus loss.
        if ((nCooperation & DISCL_FOREGROUND) && !g_tInput.isForeground) return DIERR_OTHERAPPHASPRIO;
        // Acquiring twice is harmless, but the checks above still run: an unplugged joystick fails
        // here even while marked acquired.
        if (isAcquired) return DI_OK;
        isAcquired = true;
        isLost = false;
        // An exclusive mouse owns the pointer: it is hidden and reports motion only.
        if (eKind == KIND_MOUSE && (nCooperation & DISCL_EXCLUSIVE) && SDL_WasInit(SDL_INIT_VIDEO))
            SDL_SetRelativeMouseMode(SDL_TRUE);
        return DI_OK;
    }
    HRESULT Unacquire() override {
        if (!isAcquired) return DI_OK;
        isAcquired = false;
        // Undoes what Acquire did to the pointer under the same conditions. Other kinds and a
        // non-exclusive mouse leave SDL's mouse mode alone.
        if (eKind == KIND_MOUSE && (nCooperation & DISCL_EXCLUSIVE) && SDL_WasInit(SDL_INIT_VIDEO))
            SDL_SetRelativeMouseMode(SDL_FALSE);
        return DI_OK;
    }
    // Called for each device on a focus loss. Background devices and those not acquired are left
    // as they are. isLost is set here because Unacquire does not touch it, so a deliberate
    // Unacquire reports DIERR_NOTACQUIRED instead.
    void LoseAcquisition() {
        if ((nCooperation & DISCL_FOREGROUND) && isAcquired) {
            Unacquire();
            isLost = true;
        }
    }
    HRESULT Poll() override {
        if (!isAcquired) return isLost ? DIERR_INPUTLOST : DIERR_NOTACQUIRED;
        // Keyboard and mouse need no polling, since ObserveEvent keeps their state current.
        if (eKind != KIND_JOYSTICK) return DI_OK;
        SDL_JoystickUpdate();
        if (!SDL_JoystickGetAttached(ptJoystick)) {
            // LoseAcquisition ignores a background device, so the two flags are set again below;
            // an unplugged joystick is lost at any cooperative level.
            LoseAcquisition();
            isAcquired = false;
            isLost = true;
            return DIERR_INPUTLOST;
        }
        return DI_OK;
    }
    // Reading has side effects: a keyboard or mouse read clears the latches and the motion it
    // reports. A joystick read changes nothing and does not refresh SDL, so Poll must come first
    // for current values.
    HRESULT GetDeviceState(uint32_t nSize, void* pxState) override {
        if (!pxState) return DIERR_INVALIDPARAM;
        if (!isAcquired) return isLost ? DIERR_INPUTLOST : DIERR_NOTACQUIRED;
        switch (eKind) {
            case KIND_KEYBOARD: {
                if (nSize != 256) return DIERR_INVALIDPARAM;
                uint8_t* pnKeys = static_cast<uint8_t*>(pxState);
                // Down now or pressed since the last read. A key pressed and released in between
                // gives 0 | 0x80, so it reads as down once and as up the next time.
                for (int i = 0; i < 256; i++) pnKeys[i] = g_tInput.anKeys[i] | g_tInput.anKeyLatch[i];
                std::memset(g_tInput.anKeyLatch, 0, sizeof(g_tInput.anKeyLatch));
                return DI_OK;
            }
            case KIND_MOUSE: {
                if (nSize != sizeof(DIMOUSESTATE2)) return DIERR_INVALIDPARAM;
                DIMOUSESTATE2* ptMouse = static_cast<DIMOUSESTATE2*>(pxState);
                ptMouse->lX = g_tInput.nMouseX;
                ptMouse->lY = g_tInput.nMouseY;
                ptMouse->lZ = g_tInput.nMouseZ;
                // Cleared once copied, so each movement is reported a single time.
                g_tInput.nMouseX = g_tInput.nMouseY = g_tInput.nMouseZ = 0;
                for (int i = 0; i < MOUSE_BUTTONS; i++)
                    ptMouse->rgbButtons[i] = g_tInput.anButtons[i] | g_tInput.anButtonLatch[i];
                std::memset(g_tInput.anButtonLatch, 0, sizeof(g_tInput.anButtonLatch));
                return DI_OK;
            }
            case KIND_JOYSTICK:
                if (nSize != sizeof(DIJOYSTATE)) return DIERR_INVALIDPARAM;
                ReadJoystick(static_cast<DIJOYSTATE*>(pxState));
                return DI_OK;
        }
        return DIERR_GENERIC;
    }
    // Works without acquisition. Fields that a kind does not fill stay zero from the memset.
    HRESULT GetCapabilities(DIDEVCAPS* ptCaps) override {
        if (!ptCaps) return DIERR_INVALIDPARAM;
        std::memset(ptCaps, 0, sizeof(*ptCaps));
        ptCaps->dwSize = sizeof(*ptCaps);
        switch (eKind) {
            case KIND_KEYBOARD: ptCaps->dwButtons = 128; break;
            case KIND_MOUSE:
                ptCaps->dwAxes = 3;
                ptCaps->dwButtons = 5;  // SDL cannot tell; the usual two, wheel button and two side buttons
                break;
            case KIND_JOYSTICK:
                ptCaps->dwDevType = DI8DEVTYPE_JOYSTICK;
                // The limits match what ReadJoystick fills, so no axis is announced that a read
                // cannot deliver. The lower bound turns SDL's negative error result into 0.
                ptCaps->dwAxes = (uint32_t)Clamp(SDL_JoystickNumAxes(ptJoystick), 0, JOY_AXES);
                ptCaps->dwButtons = (uint32_t)Clamp(SDL_JoystickNumButtons(ptJoystick), 0, JOY_BUTTONS);
                ptCaps->dwPOVs = (uint32_t)Clamp(SDL_JoystickNumHats(ptJoystick), 0, JOY_POVS);
                break;
        }
        return DI_OK;
    }
    // Sets one axis (DIPH_BYOFFSET) or all of them (DIPH_DEVICE). The value is the same in each
    // pass of the loop, so a bad one is refused in the first pass, before any axis has changed.
    HRESULT SetProperty(int nProperty, const DIPROPHEADER* ptHeader) override {
        if (!ptHeader) return DIERR_INVALIDPARAM;
        if (eKind != KIND_JOYSTICK) return DIERR_UNSUPPORTED;
        int nFirst = 0, nLast = JOY_AXES - 1;
        if (ptHeader->dwHow == DIPH_BYOFFSET) {
            // The offset is a byte position in DIJOYSTATE, four bytes an axis: 8 is axis 2, lZ. 6
            // is refused as unaligned and 32 as past the last slider.
            if (ptHeader->dwObj % 4 != 0 || ptHeader->dwObj / 4 >= JOY_AXES) return DIERR_OBJECTNOTFOUND;
            nFirst = nLast = (int)(ptHeader->dwObj / 4);
            if (nFirst >= SDL_JoystickNumAxes(ptJoystick)) return DIERR_OBJECTNOTFOUND;
        } else if (ptHeader->dwHow != DIPH_DEVICE) {
            return DIERR_INVALIDPARAM;
        }
        for (int i = nFirst; i <= nLast; i++) {
            switch (nProperty) {
                case DIPROP_RANGE: {
                    // The header is the start of a larger structure whose kind follows from
                    // nProperty; the caller must pass the matching one.
                    const DIPROPRANGE* ptRange = reinterpret_cast<const DIPROPRANGE*>(ptHeader);
                    // An empty range is refused as well as a reversed one, so the half range in
                    // ScaleAxis stays positive.
                    if (ptRange->lMin >= ptRange->lMax) return DIERR_INVALIDPARAM;
                    anMin[i] = ptRange->lMin;
                    anMax[i] = ptRange->lMax;
                    break;
                }
                case DIPROP_DEADZONE:
                case DIPROP_SATURATION: {
                    uint32_t nValue = reinterpret_cast<const DIPROPDWORD*>(ptHeader)->dwData;
                    // Ten-thousandths, so 10000 is the full deflection.
                    if (nValue > 10000) return DIERR_INVALIDPARAM;
                    (nProperty == DIPROP_DEADZONE ? anDeadZone : anSaturation)[i] = (int32_t)nValue;
                    break;
                }
                case DIPROP_AUTOCENTER: return DI_OK;  // SDL joysticks have no force feedback here
                default: return DIERR_UNSUPPORTED;
            }
        }
        return DI_OK;
    }
    HRESULT GetObjectInfo(DIDEVICEOBJECTINSTANCEA* ptInfo, uint32_t nObj, uint32_t nHow) override {
        if (!ptInfo || nHow != DIPH_BYOFFSET) return DIERR_INVALIDPARAM;
        const char* zName = nullptr;
        char zBuffer[32];
        if (eKind == KIND_KEYBOARD) {
            // For a keyboard the offset is the scan code itself. 0 means that SDL has no matching
            // key and leaves the name unset.
            int nSdl = nObj < 256 ? Win32_SdlOfScanCode((int)nObj) : 0;
            if (nSdl) zName = SDL_GetScancodeName((SDL_Scancode)nSdl);
        } else if (eKind == KIND_MOUSE) {
            static const char* const s_azAxes[] = {"X-axis", "Y-axis", "Wheel"};
            static const char* const s_azButtons[] = {"Left Button", "Right Button", "Middle Button"};
            // The axes lie at offsets 0, 4 and 8, so dividing by 4 gives the index into the three
            // names.
            if (nObj <= DIMOFS_Z && nObj % 4 == 0) {
                zName = s_azAxes[nObj / 4];
            } else if (nObj >= DIMOFS_BUTTON0 && nObj < DIMOFS_BUTTON0 + MOUSE_BUTTONS) {
                uint32_t nButton = nObj - DIMOFS_BUTTON0;
                if (nButton < 3) {
                    zName = s_azButtons[nButton];
                } else {
                    // The number counts from zero: the fourth button is "Button 3".
                    snprintf(zBuffer, sizeof(zBuffer), "Button %u", nButton);
                    zName = zBuffer;
                }
            }
        }
        // Joysticks always end here, as no branch above names their objects. SDL gives an empty
        // string for a key without a name.
        if (!zName || !zName[0]) return DIERR_OBJECTNOTFOUND;
        ptInfo->dwOfs = nObj;
        // Copied into the caller's structure because zName may point to the local zBuffer. A long
        // name is cut to fit and still terminated.
        snprintf(ptInfo->tszName, sizeof(ptInfo->tszName), "%s", zName);
        return DI_OK;
    }
    // No reference count: the first call destroys the device. Unacquire comes first so that an
    // exclusive mouse gives the pointer back, and the erase comes before the delete so that
    // LoseForeground cannot reach a dead object.
    uint32_t Release() override {
        Unacquire();
        if (ptJoystick) SDL_JoystickClose(ptJoystick);
        g_tInput.tDevices.erase(this);
        delete this;
        return 0;
    }

private:
    static int Clamp(int n, int nMin, int nMax) { return n < nMin ? nMin : n > nMax ? nMax : n; }

    // SDL's -32768..32767 to the axis range, through the dead zone and the saturation (both in
    // ten-thousandths of the half range around the centre).
    int32_t ScaleAxis(int i, int nRaw) const {
        // SDL's range is one longer on the negative side, so each side has its own divisor and
        // both ends give exactly 1 in size.
        double vFraction = nRaw < 0 ? nRaw / 32768.0 : nRaw / 32767.0;
        double vMagnitude = (vFraction < 0 ? -vFraction : vFraction) * 10000.0;
        double vOut;
        // Inside the dead zone the axis rests; from the saturation on it is full, and in between
        // it rises linearly. With 2000 and 8000, a magnitude of 5000 gives 3000 / 6000 = 0.5. The
        // second test also catches a saturation not above the dead zone, which would otherwise
        // divide by zero or a negative number.
        if (vMagnitude <= anDeadZone[i]) vOut = 0;
        else if (vMagnitude >= anSaturation[i] || anSaturation[i] <= anDeadZone[i]) vOut = 1;
        else vOut = (vMagnitude - anDeadZone[i]) / (anSaturation[i] - anDeadZone[i]);
        if (vFraction < 0) vOut = -vOut;
        // Summed as doubles, because limits near the ends of int32_t would overflow as integers.
        double vCentre = (anMin[i] + (double)anMax[i]) / 2;
        double vHalf = (anMax[i] - (double)anMin[i]) / 2;
        // With a range of -1000..1000 and an output of -0.5 this is -500. With the default
        // 0..65535 the centre is 32767.5, which rounds to 32768 at rest.
        double vValue = vCentre + vOut * vHalf;
        // Nearest, not the truncation of the engine: an axis at rest must read its centre.
        return (int32_t)(vValue < 0 ? vValue - 0.5 : vValue + 0.5);
    }

    void ReadJoystick(DIJOYSTATE* ptState) const {
        // Axes and buttons that the joystick lacks stay 0, whatever range is set for them.
        std::memset(ptState, 0, sizeof(*ptState));
        // SDL's axis index picks the field. The order must follow the layout of DIJOYSTATE, since
        // SetProperty derives the same index from a byte offset.
        int32_t* apnAxes[JOY_AXES] = {&ptState->lX,  &ptState->lY,  &ptState->lZ,           &ptState->lRx,
                                      &ptState->lRy, &ptState->lRz, &ptState->rglSlider[0], &ptState->rglSlider[1]};
        int nAxes = Clamp(SDL_JoystickNumAxes(ptJoystick), 0, JOY_AXES);
        for (int i = 0; i < nAxes; i++) *apnAxes[i] = ScaleAxis(i, SDL_JoystickGetAxis(ptJoystick, i));
        int nButtons = Clamp(SDL_JoystickNumButtons(ptJoystick), 0, JOY_BUTTONS);
        for (int i = 0; i < nButtons; i++) ptState->rgbButtons[i] = SDL_JoystickGetButton(ptJoystick, i) ? 0x80 : 0;
        int nHats = Clamp(SDL_JoystickNumHats(ptJoystick), 0, JOY_POVS);
        // All ones means centred. It is set for all four first, so missing hats and a hat at rest
        // need no case of their own below.
        for (int i = 0; i < JOY_POVS; i++) ptState->rgdwPOV[i] = 0xFFFFFFFFu;
        for (int i = 0; i < nHats; i++) {
            switch (SDL_JoystickGetHat(ptJoystick, i)) {
                // Directions are hundredths of a degree clockwise from up, so right is 9000 and
                // left 27000.
                case SDL_HAT_UP: ptState->rgdwPOV[i] = 0; break;
                case SDL_HAT_RIGHTUP: ptState->rgdwPOV[i] = 4500; break;
                case SDL_HAT_RIGHT: ptState->rgdwPOV[i] = 9000; break;
                case SDL_HAT_RIGHTDOWN: ptState->rgdwPOV[i] = 13500; break;
                case SDL_HAT_DOWN: ptState->rgdwPOV[i] = 18000; break;
                case SDL_HAT_LEFTDOWN: ptState->rgdwPOV[i] = 22500; break;
                case SDL_HAT_LEFT: ptState->rgdwPOV[i] = 27000; break;
                case SDL_HAT_LEFTUP: ptState->rgdwPOV[i] = 31500; break;
                default: break;
            }
        }
    }

    // Private, so that a device is destroyed only through Release, which also closes the joystick
    // and takes it out of tDevices.
    ~Device() override {}

    DeviceKind eKind;
    // Null for keyboard and mouse. The device owns the handle and closes it in Release.
    SDL_Joystick* ptJoystick;
    bool isFormatSet = false;
    bool isAcquired = false;
    bool isLost = false;
    // The default asks for no focus, so a device can be acquired without a call to
    // SetCooperativeLevel.
    uint32_t nCooperation = DISCL_NONEXCLUSIVE | DISCL_BACKGROUND;
    int32_t anMin[JOY_AXES], anMax[JOY_AXES], anDeadZone[JOY_AXES], anSaturation[JOY_AXES];
};

// Focus gone: foreground devices are unacquired, and keys and buttons held read as up (their
// releases go to whoever has the focus now).
void LoseForeground() {
    g_tInput.isForeground = false;
    // The latches are kept, so a press made just before the focus went still reaches the next
    // successful read.
    std::memset(g_tInput.anKeys, 0, sizeof(g_tInput.anKeys));
    std::memset(g_tInput.anButtons, 0, sizeof(g_tInput.anButtons));
    // LoseAcquisition changes flags only and never the set, which keeps this loop valid.
    for (Device* ptDevice : g_tInput.tDevices) ptDevice->LoseAcquisition();
}

// Creates the devices and counts itself in g_tInput.nObjects. The first live object resets the
// shared state and installs the observer; the last one to go removes it.
class Input : public IDirectInput8A {
public:
    Input() {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // The foreground rule is ours (the cooperative level); SDL must not drop joystick input
        // on its own while the window has no focus.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        // A failure here is not fatal: keyboard and mouse still work, and joysticks are simply not
        // found.
        isJoystickUp = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
        if (g_tInput.nObjects++ == 0) {
            // Whatever an earlier set of objects left behind must not show up as held keys or
            // motion. Later objects skip this, since devices may be using the state.
            std::memset(g_tInput.anKeys, 0, sizeof(g_tInput.anKeys));
            std::memset(g_tInput.anKeyLatch, 0, sizeof(g_tInput.anKeyLatch));
            std::memset(g_tInput.anButtons, 0, sizeof(g_tInput.anButtons));
            std::memset(g_tInput.anButtonLatch, 0, sizeof(g_tInput.anButtonLatch));
            g_tInput.nMouseX = g_tInput.nMouseY = g_tInput.nMouseZ = 0;
            g_tInput.isForeground = true;
            Win32_SetEventObserver(ObserveEvent);
        }
    }
    HRESULT CreateDevice(REFGUID tGuid, IDirectInputDevice8A** pptDevice, void* pxOuter) override {
        if (!pptDevice) return DIERR_INVALIDPARAM;
        *pptDevice = nullptr;
        if (pxOuter) return DIERR_NOAGGREGATION;
        if (GuidEquals(tGuid, GUID_SysKeyboard)) {
            *pptDevice = new Device(KIND_KEYBOARD, nullptr);
            return DI_OK;
        }
        if (GuidEquals(tGuid, GUID_SysMouse)) {
            *pptDevice = new Device(KIND_MOUSE, nullptr);
            return DI_OK;
        }
        // Any GUID that is neither the keyboard nor the mouse must carry the marker that
        // EnumDevices put there.
        if (tGuid.nData2 != kJoystickMarker || !isJoystickUp) return DIERR_DEVICENOTREG;
        for (int i = 0; i < SDL_NumJoysticks(); i++) {
            // SDL's device index shifts as joysticks come and go, so the instance id stored in
            // nData1 is searched for again on each call.
            if ((uint32_t)SDL_JoystickGetDeviceInstanceID(i) != tGuid.nData1) continue;
            SDL_Joystick* ptJoystick = SDL_JoystickOpen(i);
            if (!ptJoystick) return DIERR_UNPLUGGED;
            *pptDevice = new Device(KIND_JOYSTICK, ptJoystick);
            return DI_OK;
        }
        return DIERR_DEVICENOTREG;
    }
    HRESULT EnumDevices(uint32_t nDevType, LPDIENUMDEVICESCALLBACKA pfCallback, void* pxRef,
                        uint32_t nFlags) override {
        (void)nFlags;  // SDL lists attached joysticks only
        if (!pfCallback) return DIERR_INVALIDPARAM;
        // Only the low byte holds the class or type. Asking for other kinds succeeds without a
        // callback, so keyboard and mouse are never listed.
        if ((nDevType & 0xFF) != DI8DEVCLASS_GAMECTRL && (nDevType & 0xFF) != DI8DEVTYPE_JOYSTICK) return DI_OK;
        if (!isJoystickUp) return DI_OK;
        // Lets SDL notice joysticks attached or removed since the last update before they are
        // counted.
        SDL_JoystickUpdate();
        for (int i = 0; i < SDL_NumJoysticks(); i++) {
            DIDEVICEINSTANCEA tInstance{};
            tInstance.dwSize = sizeof(tInstance);
            // The id and the marker together form the GUID that CreateDevice looks for; both
            // places must agree on the fields.
            tInstance.guidInstance.nData1 = (uint32_t)SDL_JoystickGetDeviceInstanceID(i);
            tInstance.guidInstance.nData2 = kJoystickMarker;
            tInstance.dwDevType = DI8DEVTYPE_JOYSTICK;
            const char* zName = SDL_JoystickNameForIndex(i);
            // SDL may have no name for a joystick, and a null must not reach %s.
            snprintf(tInstance.tszInstanceName, sizeof(tInstance.tszInstanceName), "%s", zName ? zName : "");
            if (pfCallback(&tInstance, pxRef) == DIENUM_STOP) break;
        }
        return DI_OK;
    }
    uint32_t Release() override {
        if (--g_tInput.nObjects == 0) Win32_SetEventObserver(nullptr);
        // SDL counts the starts of a subsystem, so each Input undoes its own, and only if that
        // start succeeded.
        if (isJoystickUp) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        delete this;
        return 0;
    }

private:
    ~Input() override {}
    bool isJoystickUp;
};

}  // namespace

HRESULT DirectInput8Create(HINSTANCE hInstance, uint32_t nVersion, REFIID tIid, void** ppxOut, void* pxOuter) {
    (void)hInstance;
    if (!ppxOut) return DIERR_INVALIDPARAM;
    *ppxOut = nullptr;
    if (pxOuter) return DIERR_NOAGGREGATION;
    // Only the exact version is accepted; older and newer callers get different errors.
    if (nVersion < DIRECTINPUT_VERSION) return DIERR_OLDDIRECTINPUTVERSION;
    if (nVersion > DIRECTINPUT_VERSION) return DIERR_BETADIRECTINPUTVERSION;
    if (!GuidEquals(tIid, IID_IDirectInput8A)) return DIERR_NOINTERFACE;
    *ppxOut = static_cast<IDirectInput8A*>(new Input());
    return DI_OK;
}
