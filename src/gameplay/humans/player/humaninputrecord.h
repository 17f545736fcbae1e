// The input record that drives a body each tick: 63 float channels, a button being 1.0 while
// held, the turn and look channels analogue. The player's input companion fills it from the
// devices or from a recorded file; this module names the channels and reads and writes the
// record in the file form of a recording: 63 little-endian IEEE floats, 252 bytes, no header.
#pragma once

#include "base/qtypes.h"

#define HUMANINPUT_CHANNELS 63
#define HUMANINPUT_FILE_RECORD_SIZE (HUMANINPUT_CHANNELS * 4)
#define HUMANINPUT_NO_WEAPON (-1.0f)  // WeaponSelect: no weapon asked for

// The channels that have names (the others are 0).
enum HumanInputChannel {
    HUMANINPUT_TURN = 0,
    HUMANINPUT_LOOK = 1,
    HUMANINPUT_MOVE_LEFT = 2,
    HUMANINPUT_MOVE_RIGHT = 3,
    HUMANINPUT_MOVE_FORWARDS = 4,
    HUMANINPUT_MOVE_BACKWARDS = 5,
    HUMANINPUT_FIRE = 6,
    HUMANINPUT_ALTERNATE_FIRE = 7,
    HUMANINPUT_RELOAD = 8,
    HUMANINPUT_ACTIVATE = 9,
    HUMANINPUT_CROUCH = 10,
    HUMANINPUT_JUMP = 11,
    HUMANINPUT_PEEK = 12,
    HUMANINPUT_WEAPON_SELECT = 13,
    HUMANINPUT_ZOOM_IN = 14,
    HUMANINPUT_ZOOM_OUT = 15,
    HUMANINPUT_DROP_WEAPON = 16,
    HUMANINPUT_SAY = 17,
    HUMANINPUT_TEAM_SAY = 18,
    HUMANINPUT_TOGGLE_WALK_RUN = 23,
    HUMANINPUT_NEXT_WEAPON = 24,
    HUMANINPUT_PREV_WEAPON = 25,
    HUMANINPUT_WEAPON_CATEGORY_1 = 26,  // to 34: categories 1 to 9 (33 unused)
    HUMANINPUT_COMPUTER_MAP = 35,
    HUMANINPUT_BINOCULARS = 37,
    HUMANINPUT_LOWER_STANCE = 38,
    HUMANINPUT_RAISE_STANCE = 39,
    HUMANINPUT_MODIFY_WALK_RUN = 40,
    HUMANINPUT_THERMAL = 43,
    HUMANINPUT_COMPUTER_LOG = 44,
    HUMANINPUT_COMPUTER_OBJECTIVES = 45,
    HUMANINPUT_COMPUTER_ZULHQ = 46,
    HUMANINPUT_INVENTORY = 47,
    HUMANINPUT_CONSOLE = 48,
    HUMANINPUT_TOGGLE_STAND_LIE = 49,
    HUMANINPUT_CHEAT_INVISIBLE = 50,  // to 55: only a played-back record carries cheats
    HUMANINPUT_CHEAT_ALL_WEAPONS = 55,
};

// Whether nId names a weapon type; a played-back WeaponSelect is checked against it.
typedef int (*HumanInputIsWeaponId)(int32 nId);

// The number of records of a file of nSize bytes; -1 when nSize is negative or not a whole
// multiple of the record size (such a file is not played).
int32 HumanInputRecord_CountInFile(int32 nSize);
// Record nIndex of the nSize bytes at pData into avChannels; 0 (avChannels untouched) when the
// record does not lie wholly inside. The bytes come from outside: a value that is not finite
// reads 0, and a WeaponSelect that is not -1 or a weapon id (pfIsWeaponId; null: none is) reads -1.
int HumanInputRecord_Read(const uint8* pData, int32 nSize, int32 nIndex, float* avChannels,
                          HumanInputIsWeaponId pfIsWeaponId);
// The record in its file form: HUMANINPUT_FILE_RECORD_SIZE bytes at pOut.
void HumanInputRecord_Write(uint8* pOut, const float* avChannels);
