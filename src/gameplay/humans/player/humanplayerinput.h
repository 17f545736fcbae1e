// The player's input companion: a child task of the player that once per tick fills the input
// record (from the input port and the keyboard, or from a recorded file), appends it to a
// recording when one is asked for, lets two level expressions take the mission computer's keys
// away, and sends the record to the player with "HumanUpdate".
//
// Records. `HumanPlayerInput` below; the channels of the record and its file form in
// humaninputrecord.h; what the companion asks of the multiplayer session, which stands above the
// gameplay layer, in the slot record `PlayerInputNetSlots` (all empty in a single-player game).
//
// Life cycle. Made as the player's child (by the player or by the level file). Create names the
// files from the options "Record:" and "Playback:" (read at registration), the player's level task
// id and the mission, loads a playback file and creates the recording empty. Run once per tick;
// a playback runs once through its file and then live input takes over; a recording stops after
// HUMANPLAYERINPUT_MAX_RECORDS ticks. Delete frees the file data, the buffer and the expressions.
// Everything runs on the main thread.
#pragma once

#include "app/input.h"
#include "app/levelexpression.h"
#include "base/file.h"
#include "base/qtypes.h"
#include "base/slots.h"
#include "gameplay/humans/player/humaninputrecord.h"
#include "task/qtask.h"

#define HUMANPLAYERINPUT_MAX_RECORDS 36000  // 20 minutes at 30 ticks a second
#define HUMANPLAYERINPUT_NAME_SIZE 256
#define HUMANPLAYERINPUT_FILE_FORMAT "%s_Human%d_Mission%d.bin"

// Local session modes the input reads the devices in (the session's numbering).
#define HUMANPLAYERINPUT_MODE_RADIO 4  // the radio menu may be up: digit keys belong to it
#define HUMANPLAYERINPUT_MODE_SPECTATE 6
#define HUMANPLAYERINPUT_MODE_PLAY 7
// The network manager's input state in which it leaves the devices to the game.
#define HUMANPLAYERINPUT_NET_INPUT_FREE 10

struct HumanPlayerInput {
    QTask tQTask;
    void* ptPlaybackData;   // the loaded playback file, null for none
    float* ptRecordBuffer;  // memory copy of the recording, HUMANPLAYERINPUT_MAX_RECORDS records
    int32 nPlaybackCount, nPlaybackIndex;
    int32 nRecordCount, nRecordIndex;
    LevelExpression tMapComputerOn;           // "Mapcomputer on expression"
    LevelExpression tMapComputerUnavailable;  // "Mapcomputer unavailable expression"
    int32 nLastNetUpdateTime;                 // -1 none
    char zRecordFileName[HUMANPLAYERINPUT_NAME_SIZE];
    char zPlaybackFileName[HUMANPLAYERINPUT_NAME_SIZE];
    float tLastSentVelocity[3];
    int32 isRecord, isPlayback, isSuppressFire;
    int32 nTimeSends, nDiffSends;
    int32 nPlaybackSize;        // bytes at ptPlaybackData
    int32 isPlaybackResource;   // the data is a registered resource's (else a plain file load)
    File* ptRecordFile;         // the recording, open from Create to Delete; null when it did not open
};

// The context of "HumanUpdate": its first word points to the record.
struct HumanUpdateContext {
    float* avChannels;
};

// SLOT(name, what an empty slot means, function type)
#define PLAYERINPUTNET_SLOTS(SLOT)                                                                                     \
    /* The network manager's input state, -1 when there is no network manager. */                                     \
    SLOT(pfGetNetInputState, "there is no network manager: the game reads the devices", int32(void))                   \
    /* The local session mode (HUMANPLAYERINPUT_MODE_*). */                                                            \
    SLOT(pfGetSessionMode, "the player is in play (mode 7)", int32(void))                                              \
    /* Either of the local client's two chat flags. */                                                                 \
    SLOT(pfIsChatLineOpen, "no chat line is open", int(void))                                                          \
    SLOT(pfLog, "the input writes nothing to the multiplayer log", void(const char* zText))                            \
    /* This tick's pressed low and high action words, for the session's menu keys. */                                  \
    SLOT(pfTakePressedKeys, "the session's menu keys are not read", void(uint32 nLow, uint32 nHigh))

struct PlayerInputNetSlots {
    PLAYERINPUTNET_SLOTS(SLOT_FIELD)
};
// PlayerInputNet_GetSlots (never null), PlayerInputNet_InstallSlots and PlayerInputNet_RemoveSlots
// (the session's part), PlayerInputNet_GetSlotTable (the report and the tests' fakes).
SLOTS_DECLARE(PlayerInputNet, PlayerInputNetSlots);

// What one tick's record is made of, gathered from the devices, the profile and the session.
struct HumanPlayerInputSource {
    const InputRecord* ptPort;  // port 0's record of the tick
    const uint8* anKeys;        // raw key states by key code, bit 7 down
    float vSensitivity;         // the profile's mouse sensitivity (clamped here)
    int isInvertLook;           // the profile inverts the mouse's vertical axis
    int isNetwork;              // a network manager exists
    int32 nNetInputState;
    int32 eSessionMode;
    int isChatLineOpen;
    int isDigitDown;  // a digit key is down (Keyboard_IsAnyDigitDown)
};

void HumanPlayerInput_RegisterTaskType(void);
void HumanPlayerInput_UnregisterTaskType(void);
uint16 HumanPlayerInput_GetTaskType(void);

// Fills avChannels from ptSource (the steps of one tick's live input); *pisSuppressFire holds Fire
// at 0 until Fire is let go. 0 when the devices were not read because a digit key is down in the
// radio mode (the record is all 0 then), else 1.
int HumanPlayerInput_FillChannels(float* avChannels, const HumanPlayerInputSource* ptSource, int32* pisSuppressFire);
// Fills avChannels from the devices, the active profile and the session for ptInput.
void HumanplayerInput_ReadChannels(float* avChannels, HumanPlayerInput* ptInput);
// The mission computer's switch: the value of the last "Mapcomputer on expression" run, else 1.
int HumanPlayerInput_IsMapComputerOn(void);
// The local player's input (his first child of this type) holds a button still down at 0 until it
// is let go, so that the press that chose a menu entry or a spawn does not reach the game; nothing
// without a player.
void HumanPlayerInput_SetResetFlag(void);
// Whether the QuickLoad key went down this tick.
int HumanPlayerInput_IsQuickLoadPressed(void);
