// All player input of the game program: the keyboard, the mouse and up to four joysticks (read
// through the DirectInput layer, or from window messages with the option "WinInput"), the focus
// queue of typed keys for whoever holds the key focus, the text-input queue of edit keys for text
// fields, and the four input ports that turn device state into the per-tick input record read by
// the player and the menus.
//
// Life cycle. The engine's start-up opens the keyboard, the focus queue, the mouse and the
// joysticks in this order (a dedicated server opens no device and reads idle input) and closes
// them in reverse. Every tick the Run handler of the InputPort task under the Flow polls the
// devices and calls the handler of each port in use. Everything runs on the main thread; the
// message callbacks run inside the window procedure.
#pragma once

#include "base/qtypes.h"
#include "platform/window/window.h"

struct QTask;

/*
==============================================================================
DEVICES
==============================================================================
*/
enum { INPUT_KEYS = 256, INPUT_MOUSE_BUTTONS = 8, INPUT_MAX_JOYSTICKS = 4 };

// The keyboard: key states indexed by DirectInput key code, bit 7 set = down.
void Keyboard_Init(void);
void Keyboard_Shutdown(void);
void Keyboard_Poll(void);
void Keyboard_SetBlocked(int isBlocked);  // while blocked, every key reads up
void Keyboard_Enable(int isEnabled);
int Keyboard_IsAvailable(void);  // the device exists (not on a dedicated server)
const uint8* Keyboard_GetState(void);
const uint8* Keyboard_GetPreviousState(void);
// Whether a digit key is down: 1 to 0 of the main row or 0 to 9 of the keypad (the radio menu's keys).
int Keyboard_IsAnyDigitDown(void);
// The device's name of a key, cut to nSize; empty when it has none.
void Keyboard_GetKeyName(int32 nKey, char* zText, int32 nSize);

struct MouseState {
    float vX, vY;  // movement of the last poll, device counts / 255
    int32 anPress[INPUT_MOUSE_BUTTONS];
    int32 anRelease[INPUT_MOUSE_BUTTONS];
    uint8 anPrevDown[INPUT_MOUSE_BUTTONS];  // reported down last tick
    uint8 anDown[INPUT_MOUSE_BUTTONS];      // reported down this tick
    uint8 anRawDown[INPUT_MOUSE_BUTTONS];   // the device's state at the last poll
    int32 nWheelUp, nWheelDown;
    uint32 nButtonMask;  // bits 0-7 buttons, 256 wheel up, 512 wheel down
};
enum { MOUSE_WHEEL_UP = 256, MOUSE_WHEEL_DOWN = 512 };

void Mouse_Init(void);
void Mouse_Shutdown(void);
void Mouse_Poll(void);
// Turns pending presses and releases into this tick's buttons: a click between two ticks still
// reports the button down for one tick.
void Mouse_UpdateButtons(void);
const MouseState* Mouse_GetState(void);
// The name of button bit 1..128, or of the wheel with " +" (256) or " -" (512); other bits are fatal.
void Mouse_GetButtonName(char* zText, uint32 nButton, int32 nSize);

struct JoystickRecord {
    uint8 isPresent;
    uint8 anStart[2];  // set to 1 at start
    uint8 isDigitalDirections;
    uint8 isWaitForRelease;
    uint8 nSpare;
    uint8 nButtons;
    float vX, vY;  // axis / 128: -1 to 1
    float vSlider0, vSlider1;
    float vRzNegative, vRzPositive;
    uint32 nButtonMask;  // button k: bit (k + 4) mod 32; directions bits 0-3
    uint32 nPrevButtonMask;
};

void Joystick_Init(void);
void Joystick_Shutdown(void);
void Joystick_Poll(void);
void Joystick_SetDeadZone(float vPercent);
void Joystick_SetDigitalDirections(int isDigital);
void Joystick_WaitForRelease(void);
int32 Joystick_GetCount(void);
const JoystickRecord* Joystick_GetRecord(int32 nJoystick);

// The DirectInput error's name ("DIERR_INPUTLOST"), "Unknown error" for others.
const char* DInput_ErrorName(int32 nCode);

// The DirectInput key code of a key message: its scan code, the extended-key bit as bit 7.
int32 Input_KeyCodeOfMessage(LPARAM lParam);

/*
==============================================================================
KEY FOCUS AND TEXT INPUT
==============================================================================
*/
enum {
    KEYFOCUS_SLOTS = 16,
    KEYFOCUS_QUEUE = 256,
    KEYFOCUS_SHIFT = 0x10000,
    KEYFOCUS_CTRL = 0x20000,
    KEYFOCUS_ALT = 0x40000,
};

void KeyFocus_Init(void);
void KeyFocus_Exit(void);
// Takes the key focus: the keyboard is blocked and the focus queue emptied; returns the focus ID.
int32 KeyFocus_Push(void);
// Gives a focus back; one below the top is marked and goes when the focus above it goes.
void KeyFocus_Pop(int32 nFocus);
int KeyFocus_IsActive(void);
// Appends an entry (a character below 256, or key code << 8 with the modifier bits) when nOwner
// is 0 or the top focus and the queue has room.
void KeyFocus_PushKey(int32 nOwner, uint32 xEntry);
// The oldest entry for the top focus; 0 when empty or when nOwner is not the top.
uint32 KeyFocus_PopKey(int32 nOwner);
int32 KeyFocus_GetDepth(void);

enum {
    KEYQUEUE_SLOTS = 32,
    KEYQUEUE_LEFT = -1,
    KEYQUEUE_RIGHT = -2,
    KEYQUEUE_UP = -3,
    KEYQUEUE_DOWN = -4,
    KEYQUEUE_BACKSPACE = -5,
    KEYQUEUE_DELETE = -6,
    KEYQUEUE_ENTER = -7,
    KEYQUEUE_ESCAPE = -8,
    KEYQUEUE_HOME = -9,
    KEYQUEUE_END = -10,
    KEYQUEUE_TAB = -11,
};

void KeyQueue_Install(void);
void KeyQueue_Remove(void);
void KeyQueue_Clear(void);
int32 KeyQueue_Pop(void);  // 0 when empty
int KeyQueue_Any(void);
void KeyQueue_ConsumeEscape(void);  // the next Escape release is not queued
// While the debug console exists and is active (the shell's slot pfIsConsoleActive), the
// text-input queue consumes every window message.

/*
==============================================================================
INPUT PORTS
==============================================================================
*/
enum { INPUT_PORTS = 4, INPUT_HOLD_COUNTERS = 64 };
enum { INPUT_KIND_KEY = 1, INPUT_KIND_JOYSTICK_BUTTON = 2, INPUT_KIND_MOUSE_BUTTON = 3 };
enum { INPUT_AXIS_NONE = 0, INPUT_AXIS_JOYSTICK = 2, INPUT_AXIS_MOUSE = 3 };
// The action flags that drive the digital axes.
enum { INPUT_LEFT = 0x10, INPUT_RIGHT = 0x20, INPUT_UP = 0x40, INPUT_DOWN = 0x80 };

struct InputMapping {
    uint32 nActionFlags;
    uint32 nActionBits;
    uint32 eKind;
    uint32 nCode;  // a key's DIK code, or a mask tested against the joystick or mouse buttons
};

struct InputRecord;
typedef void (*InputHandler)(InputRecord* ptRecord, QTask* ptQTask);

struct InputRecord {
    InputHandler pfHandler;
    float vX, vY, vZ, vW;
    uint32 nPressedFlags, nPressedBits;  // set this tick
    uint32 nPrevFlags, nPrevBits;
    uint32 nFlags, nBits;
    uint16 anHold[INPUT_HOLD_COUNTERS];  // ticks each bit (flags 0-31, bits 32-63) has been set
};

struct InputPort {
    int32 isInUse;
    int32 nMappings;
    const InputMapping* ptMappings;  // the caller's table (the control profile's bindings)
    int32 eAxisSource;
    float avDigital[4];  // X, Y, Z, W
    float avLimit[4], avStep[4], avReturn[4];
    InputRecord tRecord;
};

void InputPort_RegisterTaskType(void);
void InputPort_UnregisterTaskType(void);
// Fills a port: the mappings, the axis source and limit, step and return step of X, Y, Z and W;
// the handler becomes the default one and the rest of the record is cleared. The caller then
// sets the port in use.
void InputPort_Setup(int32 nMappings, int32 nPort, const InputMapping* ptMappings, int32 eAxisSource, float vLimitX,
                     float vStepX, float vReturnX, float vLimitY, float vStepY, float vReturnY, float vLimitZ,
                     float vStepZ, float vReturnZ, float vLimitW, float vStepW, float vReturnW);
InputPort* InputPort_Get(int32 nPort);
// The port whose handler is running.
int32 InputPort_GetCurrent(void);
// One tick of the InputPort task: the devices, then the handler of each port in use.
void InputPort_Run(QTask* ptQTask);
// Calls the record's handler and derives the pressed bits and the hold counters.
void Input_CallHandler(InputRecord* ptRecord, QTask* ptQTask);
void InputPort_DefaultHandler(InputRecord* ptRecord, QTask* ptQTask);
