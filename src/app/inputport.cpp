// The four input ports: each turns the devices' state into its input record once per tick,
// through its mapping table (the control profile's key bindings) and its axis source. The record
// is what the player and the menus read; the pressed bits and hold counters are derived here so
// that every handler gets them alike.
#include <cstring>

#include "app/input.h"
#include "base/error.h"
#include "task/qtask.h"

static struct {
    InputPort atPorts[INPUT_PORTS];
    // The port being run. InputPort_DefaultHandler gets no port argument and reads it here.
    int32 nCurrent;
    uint16 eInputPortType;
} inputport;

static void InputPort_RunEvent(QTask* ptQTask) { InputPort_Run(ptQTask); }

// Zeroed ports are not in use and have no handler, so they are skipped until they are set up and
// marked as in use.
void InputPort_RegisterTaskType(void) {
    std::memset(inputport.atPorts, 0, sizeof(inputport.atPorts));
    inputport.nCurrent = 0;
    inputport.eInputPortType = QTaskType_New("InputPort", (int32)sizeof(QTask), QTask_GetBaseType(), 0, 0);
    QTask_LinkQTaskEventHandlerNoContext(inputport.eInputPortType, QTASK_EVENT_RUN, InputPort_RunEvent, __FILE__,
                                         __LINE__);
}

void InputPort_UnregisterTaskType(void) {
    QTaskType_Delete(inputport.eInputPortType);
    std::memset(inputport.atPorts, 0, sizeof(inputport.atPorts));
}

// Starts the port afresh with a cleared record and the default handler, so a handler of another
// kind has to be set afterwards. isInUse is left as it was.
void InputPort_Setup(int32 nMappings, int32 nPort, const InputMapping* ptMappings, int32 eAxisSource, float vLimitX,
                     float vStepX, float vReturnX, float vLimitY, float vStepY, float vReturnY, float vLimitZ,
                     float vStepZ, float vReturnZ, float vLimitW, float vStepW, float vReturnW) {
    QCHECK((uint32)nPort < INPUT_PORTS, "InputPort_Setup: no port %d", nPort);
    InputPort* ptPort = &inputport.atPorts[nPort];
    ptPort->nMappings = nMappings;
    // The table is not copied: it must stay valid, with nMappings entries, for as long as the port
    // uses it.
    ptPort->ptMappings = ptMappings;
    ptPort->eAxisSource = eAxisSource;
    const float avLimit[4] = {vLimitX, vLimitY, vLimitZ, vLimitW};
    const float avStep[4] = {vStepX, vStepY, vStepZ, vStepW};
    const float avReturn[4] = {vReturnX, vReturnY, vReturnZ, vReturnW};
    for (int i = 0; i < 4; i++) {
        ptPort->avLimit[i] = avLimit[i];
        ptPort->avStep[i] = avStep[i];
        ptPort->avReturn[i] = avReturn[i];
        ptPort->avDigital[i] = 0;
    }
    std::memset(&ptPort->tRecord, 0, sizeof(ptPort->tRecord));
    ptPort->tRecord.pfHandler = InputPort_DefaultHandler;
}

InputPort* InputPort_Get(int32 nPort) {
    QCHECK((uint32)nPort < INPUT_PORTS, "InputPort_Get: no port %d", nPort);
    return &inputport.atPorts[nPort];
}

int32 InputPort_GetCurrent(void) { return inputport.nCurrent; }

// The order matters: the devices are polled first, and Mouse_UpdateButtons turns the fresh counts
// into the button mask before a handler reads it. The ports then all see the same device state.
void InputPort_Run(QTask* ptQTask) {
    Keyboard_Poll();
    Mouse_Poll();
    Mouse_UpdateButtons();
    Joystick_Poll();
    for (int32 i = 0; i < INPUT_PORTS; i++) {
        if (!inputport.atPorts[i].isInUse) continue;
        inputport.nCurrent = i;
        Input_CallHandler(&inputport.atPorts[i].tRecord, ptQTask);
    }
}

void Input_CallHandler(InputRecord* ptRecord, QTask* ptQTask) {
    // Saved before the handler overwrites them, since the pressed bits below are the difference.
    // With 0101 before and 0110 now, 0010 is newly pressed.
    ptRecord->nPrevFlags = ptRecord->nFlags;
    ptRecord->nPrevBits = ptRecord->nBits;
    // Without a handler the flags keep their values, so nothing counts as newly pressed.
    if (ptRecord->pfHandler) ptRecord->pfHandler(ptRecord, ptQTask);
    ptRecord->nPressedFlags = ptRecord->nFlags & ~ptRecord->nPrevFlags;
    ptRecord->nPressedBits = ptRecord->nBits & ~ptRecord->nPrevBits;
    for (int i = 0; i < INPUT_HOLD_COUNTERS; i++) {
        // Counters 0 to 31 follow nFlags and the rest nBits: counter 33 belongs to bit 1 of nBits.
        // A counter is 1 in the tick of the press and falls to 0 on release.
        uint32 nWord = i < 32 ? ptRecord->nFlags : ptRecord->nBits;
        if (!((nWord >> (i & 31)) & 1)) ptRecord->anHold[i] = 0;
        else if (ptRecord->anHold[i] < 0xFFFF) ptRecord->anHold[i]++;  // held for good stays held
    }
}

// One digital axis for one tick: towards -limit or +limit by the step, else back to 0.
static float InputPort_MoveAxis(float vValue, int isMinus, int isPlus, float vLimit, float vStep, float vReturn) {
    if (isMinus) {
        if (vValue < -vLimit) return -vLimit;
        vValue -= vStep;
        return vValue < -vLimit ? -vLimit : vValue;
    }
    if (isPlus) {
        if (vValue > vLimit) return vLimit;
        vValue += vStep;
        return vValue > vLimit ? vLimit : vValue;
    }
    // Stops at 0 instead of crossing it, or an axis at rest would swing from side to side.
    if (vValue > 0) return vValue - vReturn < 0 ? 0 : vValue - vReturn;
    if (vValue < 0) return vValue + vReturn > 0 ? 0 : vValue + vReturn;
    return 0;
}

static float InputPort_Clamp(float v, float vMin, float vMax) { return v < vMin ? vMin : v > vMax ? vMax : v; }

// Merges the mappings into flags and bits, then adds the analogue axes to the digital ones that
// those flags move. Input_CallHandler must have saved the old flags first, because they are
// overwritten at the end.
void InputPort_DefaultHandler(InputRecord* ptRecord, QTask* ptQTask) {
    (void)ptQTask;
    int32 nPort = inputport.nCurrent;
    InputPort* ptPort = &inputport.atPorts[nPort];
    const uint8* pnKeys = Keyboard_GetState();
    // The port number is also the joystick index; a port without a joystick of its own gets a
    // valid record to read.
    const JoystickRecord* ptJoystick = Joystick_GetRecord(nPort);
    uint32 nMouseMask = Mouse_GetState()->nButtonMask;
    uint32 nFlags = 0, nBits = 0;
    for (int32 i = 0; i < ptPort->nMappings; i++) {
        const InputMapping* ptMapping = &ptPort->ptMappings[i];
        int isDown = 0;
        switch (ptMapping->eKind) {
            // A key's nCode is an index and has to be checked against the array. For the other two
            // kinds nCode is a mask, and one matching bit is enough.
            case INPUT_KIND_KEY: isDown = ptMapping->nCode < INPUT_KEYS && (pnKeys[ptMapping->nCode] & 0x80); break;
            case INPUT_KIND_JOYSTICK_BUTTON: isDown = (ptMapping->nCode & ptJoystick->nButtonMask) != 0; break;
            case INPUT_KIND_MOUSE_BUTTON: isDown = (ptMapping->nCode & nMouseMask) != 0; break;
            default: break;
        }
        if (!isDown) continue;
        // Several mappings may lead to the same action; it is on while at least one of them is
        // down.
        nFlags |= ptMapping->nActionFlags;
        nBits |= ptMapping->nActionBits;
    }
    float avAnalog[4] = {0, 0, 0, 0};
    if (ptPort->eAxisSource == INPUT_AXIS_JOYSTICK) {
        avAnalog[0] = ptJoystick->vX;
        avAnalog[1] = ptJoystick->vY;
        avAnalog[2] = ptJoystick->vRzNegative;
        avAnalog[3] = ptJoystick->vRzPositive;
    } else if (ptPort->eAxisSource == INPUT_AXIS_MOUSE) {
        avAnalog[0] = Mouse_GetState()->vX;
        avAnalog[1] = Mouse_GetState()->vY;
    }
    float* avDigital = ptPort->avDigital;
    avDigital[0] = InputPort_MoveAxis(avDigital[0], nFlags & INPUT_LEFT, nFlags & INPUT_RIGHT, ptPort->avLimit[0],
                                      ptPort->avStep[0], ptPort->avReturn[0]);
    // Up is the negative side, as on the DirectInput Y axis, so keys, stick and mouse agree in
    // sign.
    avDigital[1] = InputPort_MoveAxis(avDigital[1], nFlags & INPUT_UP, nFlags & INPUT_DOWN, ptPort->avLimit[1],
                                      ptPort->avStep[1], ptPort->avReturn[1]);
    // Stick and keys add up, so 0.75 from one and 0.5 from the other must be cut back to 1.
    ptRecord->vX = InputPort_Clamp(avAnalog[0] + avDigital[0], -1, 1);
    ptRecord->vY = InputPort_Clamp(avAnalog[1] + avDigital[1], -1, 1);
    ptRecord->vZ = InputPort_Clamp(avAnalog[2] + avDigital[2], 0, 1);
    ptRecord->vW = avAnalog[3] + avDigital[3];
    ptRecord->nFlags = nFlags;
    ptRecord->nBits = nBits;
}
