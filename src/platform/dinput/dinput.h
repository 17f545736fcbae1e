// Our stand-in for the DirectInput 8 services the input module calls: one input object that
// creates the system keyboard, the system mouse and the attached joysticks, each a device with a
// data format, a cooperative level, acquisition, properties and a state read. Only what our code
// uses, under the names it calls; the values of the constants are our own.
//
// Backend: SDL2. Keys and mouse come from the display events that the window layer's message
// queue takes (its event observer), so they are read as the program pumps its messages; the key
// numbers are the window layer's scan-code table (DIK codes). Joysticks are SDL joysticks (up to
// the caller's count, virtual ones included). A press that goes down and up between two state
// reads is still reported down by the first read, so a tap is never lost. Foreground devices lose
// their acquisition when the window loses the focus and cannot be acquired until it comes back.
#pragma once

#include <cstdint>

#include "platform/win32/win32.h"
#include "platform/win32/win32_system.h"

typedef int32_t HRESULT;
typedef struct {
    uint32_t nData1;
    uint16_t nData2;
    uint16_t nData3;
    uint8_t anData4[8];
} GUID;
typedef const GUID& REFGUID;
typedef const GUID& REFIID;

#define SUCCEEDED(hr) ((HRESULT)(hr) >= 0)
#define FAILED(hr) ((HRESULT)(hr) < 0)
#define DI_OK 0
#define DI_POLLEDDEVICE 2

// The error codes of the layer, each with the DirectInput name DInput_ErrorName gives it.
#define DIERR_ACQUIRED ((HRESULT)0x80040201)
#define DIERR_ALREADYINITIALIZED ((HRESULT)0x80040202)
#define DIERR_BADDRIVERVER ((HRESULT)0x80040203)
#define DIERR_BETADIRECTINPUTVERSION ((HRESULT)0x80040204)
#define DIERR_DEVICEFULL ((HRESULT)0x80040205)
#define DIERR_DEVICENOTREG ((HRESULT)0x80040206)
#define DIERR_EFFECTPLAYING ((HRESULT)0x80040207)
#define DIERR_GENERIC ((HRESULT)0x80040208)
#define DIERR_HANDLEEXISTS ((HRESULT)0x80040209)
#define DIERR_HASEFFECTS ((HRESULT)0x8004020A)
#define DIERR_INCOMPLETEEFFECT ((HRESULT)0x8004020B)
#define DIERR_INPUTLOST ((HRESULT)0x8004020C)
#define DIERR_INVALIDPARAM ((HRESULT)0x8004020D)
#define DIERR_MAPFILEFAIL ((HRESULT)0x8004020E)
#define DIERR_MOREDATA ((HRESULT)0x8004020F)
#define DIERR_NOAGGREGATION ((HRESULT)0x80040210)
#define DIERR_NOINTERFACE ((HRESULT)0x80040211)
#define DIERR_NOTACQUIRED ((HRESULT)0x80040212)
#define DIERR_NOTBUFFERED ((HRESULT)0x80040213)
#define DIERR_NOTDOWNLOADED ((HRESULT)0x80040214)
#define DIERR_NOTEXCLUSIVEACQUIRED ((HRESULT)0x80040215)
#define DIERR_NOTFOUND ((HRESULT)0x80040216)
#define DIERR_NOTINITIALIZED ((HRESULT)0x80040217)
#define DIERR_OLDDIRECTINPUTVERSION ((HRESULT)0x80040218)
#define DIERR_OUTOFMEMORY ((HRESULT)0x80040219)
#define DIERR_REPORTFULL ((HRESULT)0x8004021A)
#define DIERR_UNPLUGGED ((HRESULT)0x8004021B)
#define DIERR_UNSUPPORTED ((HRESULT)0x8004021C)
#define DIERR_OTHERAPPHASPRIO DIERR_HANDLEEXISTS
#define DIERR_OBJECTNOTFOUND DIERR_NOTFOUND

#define DIRECTINPUT_VERSION 0x0800
extern const GUID IID_IDirectInput8A;
extern const GUID IID_IDirectInputDevice8A;
extern const GUID GUID_SysKeyboard;
extern const GUID GUID_SysMouse;

// Data formats: which state record GetDeviceState fills.
struct DIDATAFORMAT {
    uint32_t dwSize;  // bytes of the state record
};
extern const DIDATAFORMAT c_dfDIKeyboard;  // 256 bytes, one per DIK code, 0x80 = down
extern const DIDATAFORMAT c_dfDIMouse2;    // DIMOUSESTATE2
extern const DIDATAFORMAT c_dfDIJoystick;  // DIJOYSTATE

struct DIMOUSESTATE2 {
    int32_t lX, lY, lZ;       // movement since the last read; lZ the wheel, 120 a notch
    uint8_t rgbButtons[8];    // left, right, middle, then the side buttons
};

struct DIJOYSTATE {
    int32_t lX, lY, lZ;
    int32_t lRx, lRy, lRz;
    int32_t rglSlider[2];
    uint32_t rgdwPOV[4];  // hundredths of a degree clockwise from up; 0xFFFFFFFF centred
    uint8_t rgbButtons[32];
};

struct DIDEVCAPS {
    uint32_t dwSize;
    uint32_t dwFlags;
    uint32_t dwDevType;
    uint32_t dwAxes;
    uint32_t dwButtons;
    uint32_t dwPOVs;
};

struct DIDEVICEINSTANCEA {
    uint32_t dwSize;
    GUID guidInstance;
    uint32_t dwDevType;
    char tszInstanceName[260];
};

struct DIDEVICEOBJECTINSTANCEA {
    uint32_t dwSize;
    uint32_t dwOfs;
    char tszName[260];
};

// Property headers: the property is named by its DIPROP_ constant, the object by dwObj (an offset
// into the state record, with dwHow DIPH_BYOFFSET; DIPH_DEVICE for the whole device).
struct DIPROPHEADER {
    uint32_t dwSize;
    uint32_t dwHeaderSize;
    uint32_t dwObj;
    uint32_t dwHow;
};
struct DIPROPDWORD {
    DIPROPHEADER diph;
    uint32_t dwData;
};
struct DIPROPRANGE {
    DIPROPHEADER diph;
    int32_t lMin;
    int32_t lMax;
};
#define DIPROP_RANGE 4
#define DIPROP_DEADZONE 5
#define DIPROP_SATURATION 6
#define DIPROP_AUTOCENTER 9
#define DIPROPAUTOCENTER_ON 1
#define DIPH_DEVICE 0
#define DIPH_BYOFFSET 1

#define DISCL_EXCLUSIVE 0x1u
#define DISCL_NONEXCLUSIVE 0x2u
#define DISCL_FOREGROUND 0x4u
#define DISCL_BACKGROUND 0x8u

#define DI8DEVCLASS_GAMECTRL 4
#define DI8DEVTYPE_JOYSTICK 0x14
#define DIEDFL_ATTACHEDONLY 0x1u
#define DIENUM_STOP 0
#define DIENUM_CONTINUE 1

// Offsets into the state records, as properties and object names name them.
#define DIMOFS_X 0
#define DIMOFS_Y 4
#define DIMOFS_Z 8
#define DIMOFS_BUTTON0 12
#define DIJOFS_X 0
#define DIJOFS_Y 4
#define DIJOFS_Z 8
#define DIJOFS_RX 12
#define DIJOFS_RY 16
#define DIJOFS_RZ 20
#define DIJOFS_SLIDER(n) (24 + 4 * (n))

class IDirectInputDevice8A {
public:
    virtual HRESULT SetDataFormat(const DIDATAFORMAT* ptFormat) = 0;
    virtual HRESULT SetCooperativeLevel(HWND hWnd, uint32_t nFlags) = 0;
    virtual HRESULT Acquire() = 0;
    virtual HRESULT Unacquire() = 0;
    virtual HRESULT Poll() = 0;
    // Fills the state record of the data format (nSize must be its size).
    virtual HRESULT GetDeviceState(uint32_t nSize, void* pxState) = 0;
    virtual HRESULT GetCapabilities(DIDEVCAPS* ptCaps) = 0;
    // pnProperty is one of the DIPROP_ constants.
    virtual HRESULT SetProperty(int nProperty, const DIPROPHEADER* ptHeader) = 0;
    // The object at an offset of the state record (a key: its DIK code), with its name.
    virtual HRESULT GetObjectInfo(DIDEVICEOBJECTINSTANCEA* ptInfo, uint32_t nObj, uint32_t nHow) = 0;
    virtual uint32_t Release() = 0;

protected:
    virtual ~IDirectInputDevice8A() {}
};

typedef int (*LPDIENUMDEVICESCALLBACKA)(const DIDEVICEINSTANCEA* ptInstance, void* pxRef);

class IDirectInput8A {
public:
    virtual HRESULT CreateDevice(REFGUID tGuid, IDirectInputDevice8A** pptDevice, void* pxOuter) = 0;
    virtual HRESULT EnumDevices(uint32_t nDevType, LPDIENUMDEVICESCALLBACKA pfCallback, void* pxRef,
                                uint32_t nFlags) = 0;
    virtual uint32_t Release() = 0;

protected:
    virtual ~IDirectInput8A() {}
};

// The one entry point: an input object for version 0x800 and IID_IDirectInput8A.
HRESULT DirectInput8Create(HINSTANCE hInstance, uint32_t nVersion, REFIID tIid, void** ppxOut, void* pxOuter);
