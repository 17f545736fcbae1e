// The three vocabularies of the key bindings (53 actions, 3 devices, 113 key names), the 83
// default bindings, a profile's binding table with its options-file form, and the lookups the
// game and the menus use. A binding is the input port's mapping record, so the active profile's
// table feeds port 0 as it is.
#include <cstdio>
#include <cstring>

#include "base/file.h"
#include "game/options/configinternal.h"
#include "game/options/language.h"
#include "script/script.h"

// A row of the key table. The code alone does not identify a key, because the numbers repeat
// between devices: 0x2 is KEY_1 on the keyboard and MOUSE_BUTTON_2 on the mouse. Comparisons
// therefore need the device as well, either side by side or packed by Config_FullCode.
struct ConfigKeyName {
    // The name has three uses: the script constant, the word written into the options file, and
    // the key for Language_GetString. Renaming one affects all three at once.
    const char* zName;
    uint32 eDevice;
    // The bare code, without device bits. In the mouse rows it is a single bit per button or wheel
    // direction.
    uint32 nCode;
};

// A row of the action table. Its position is the action number that the lookups return and that
// scripts receive as a constant, while a binding record keeps the masks instead of the number.
struct ConfigAction {
    const char* zName;
    // Two words that together hold the action's flag. Each bindable action has one bit set in just
    // one of them, and the "TAB-" rows have both at zero. They become nActionFlags and nActionBits
    // of a binding.
    uint32 nMask0, nMask1;
};

// Indexed by the device number of a binding, so the order must follow the INPUTPORT_DEVICE_
// values. Position 0 is null because no device name belongs to it, and users of the table have to
// stay within 1 to 3.
static const char* const config_azDevices[] = {nullptr, "INPUTPORT_DEVICE_KEYBOARD", "INPUTPORT_DEVICE_JOYPAD",
                                               "INPUTPORT_DEVICE_MOUSE"};

// The position in this table is the key index that Config_GetKeyInfo and
// Config_GetActionDisplayName take. When a row is added, CONFIG_KEYS has to grow with it: too many
// rows do not compile, and too few leave trailing rows with a null name, which the loops over the
// table would hand on.
static const ConfigKeyName config_atKeys[CONFIG_KEYS] = {
    {"KEY_ANGLE", INPUTPORT_DEVICE_KEYBOARD, 0x56},
    {"KEY_A", INPUTPORT_DEVICE_KEYBOARD, 0x1E},
    {"KEY_B", INPUTPORT_DEVICE_KEYBOARD, 0x30},
    {"KEY_C", INPUTPORT_DEVICE_KEYBOARD, 0x2E},
    {"KEY_D", INPUTPORT_DEVICE_KEYBOARD, 0x20},
    {"KEY_E", INPUTPORT_DEVICE_KEYBOARD, 0x12},
    {"KEY_F", INPUTPORT_DEVICE_KEYBOARD, 0x21},
    {"KEY_G", INPUTPORT_DEVICE_KEYBOARD, 0x22},
    {"KEY_H", INPUTPORT_DEVICE_KEYBOARD, 0x23},
    {"KEY_I", INPUTPORT_DEVICE_KEYBOARD, 0x17},
    {"KEY_J", INPUTPORT_DEVICE_KEYBOARD, 0x24},
    {"KEY_K", INPUTPORT_DEVICE_KEYBOARD, 0x25},
    {"KEY_L", INPUTPORT_DEVICE_KEYBOARD, 0x26},
    {"KEY_M", INPUTPORT_DEVICE_KEYBOARD, 0x32},
    {"KEY_N", INPUTPORT_DEVICE_KEYBOARD, 0x31},
    {"KEY_O", INPUTPORT_DEVICE_KEYBOARD, 0x18},
    {"KEY_P", INPUTPORT_DEVICE_KEYBOARD, 0x19},
    {"KEY_Q", INPUTPORT_DEVICE_KEYBOARD, 0x10},
    {"KEY_R", INPUTPORT_DEVICE_KEYBOARD, 0x13},
    {"KEY_S", INPUTPORT_DEVICE_KEYBOARD, 0x1F},
    {"KEY_T", INPUTPORT_DEVICE_KEYBOARD, 0x14},
    {"KEY_U", INPUTPORT_DEVICE_KEYBOARD, 0x16},
    {"KEY_V", INPUTPORT_DEVICE_KEYBOARD, 0x2F},
    {"KEY_W", INPUTPORT_DEVICE_KEYBOARD, 0x11},
    {"KEY_X", INPUTPORT_DEVICE_KEYBOARD, 0x2D},
    {"KEY_Y", INPUTPORT_DEVICE_KEYBOARD, 0x15},
    {"KEY_Z", INPUTPORT_DEVICE_KEYBOARD, 0x2C},
    {"KEY_0", INPUTPORT_DEVICE_KEYBOARD, 0x0B},
    {"KEY_1", INPUTPORT_DEVICE_KEYBOARD, 0x02},
    {"KEY_2", INPUTPORT_DEVICE_KEYBOARD, 0x03},
    {"KEY_3", INPUTPORT_DEVICE_KEYBOARD, 0x04},
    {"KEY_4", INPUTPORT_DEVICE_KEYBOARD, 0x05},
    {"KEY_5", INPUTPORT_DEVICE_KEYBOARD, 0x06},
    {"KEY_6", INPUTPORT_DEVICE_KEYBOARD, 0x07},
    {"KEY_7", INPUTPORT_DEVICE_KEYBOARD, 0x08},
    {"KEY_8", INPUTPORT_DEVICE_KEYBOARD, 0x09},
    {"KEY_9", INPUTPORT_DEVICE_KEYBOARD, 0x0A},
    {"KEY_SEPARATOR", INPUTPORT_DEVICE_KEYBOARD, 0x34},
    {"KEY_DECIMAL", INPUTPORT_DEVICE_KEYBOARD, 0x53},
    {"KEY_COMMA", INPUTPORT_DEVICE_KEYBOARD, 0x33},
    {"KEY_SLASH", INPUTPORT_DEVICE_KEYBOARD, 0x35},
    {"KEY_CAPITAL", INPUTPORT_DEVICE_KEYBOARD, 0x3A},
    {"KEY_BACKSLASH", INPUTPORT_DEVICE_KEYBOARD, 0x2B},
    {"KEY_BACKSPACE", INPUTPORT_DEVICE_KEYBOARD, 0x0E},
    {"KEY_UNDERLINE", INPUTPORT_DEVICE_KEYBOARD, 0x93},
    {"KEY_NUMLOCK", INPUTPORT_DEVICE_KEYBOARD, 0x45},
    {"KEY_SCROLL", INPUTPORT_DEVICE_KEYBOARD, 0x46},
    {"KEY_TAB", INPUTPORT_DEVICE_KEYBOARD, 0x0F},
    {"KEY_RETURN", INPUTPORT_DEVICE_KEYBOARD, 0x1C},
    {"KEY_LEFT_SHIFT", INPUTPORT_DEVICE_KEYBOARD, 0x2A},
    {"KEY_RIGHT_SHIFT", INPUTPORT_DEVICE_KEYBOARD, 0x36},
    {"KEY_LEFT_CTRL", INPUTPORT_DEVICE_KEYBOARD, 0x1D},
    {"KEY_RIGHT_CTRL", INPUTPORT_DEVICE_KEYBOARD, 0x9D},
    {"KEY_DIVIDE", INPUTPORT_DEVICE_KEYBOARD, 0xB5},
    {"KEY_MULTIPLY", INPUTPORT_DEVICE_KEYBOARD, 0x37},
    {"KEY_SUBTRACT", INPUTPORT_DEVICE_KEYBOARD, 0x4A},
    {"KEY_ADD", INPUTPORT_DEVICE_KEYBOARD, 0x4E},
    {"KEY_MINUS", INPUTPORT_DEVICE_KEYBOARD, 0x0C},
    {"KEY_EQUALS", INPUTPORT_DEVICE_KEYBOARD, 0x0D},
    {"KEY_LEFT_BRACKET", INPUTPORT_DEVICE_KEYBOARD, 0x1A},
    {"KEY_RIGHT_BRACKET", INPUTPORT_DEVICE_KEYBOARD, 0x1B},
    {"KEY_SEMICOLON", INPUTPORT_DEVICE_KEYBOARD, 0x27},
    {"KEY_APOSTROPHE", INPUTPORT_DEVICE_KEYBOARD, 0x28},
    {"KEY_GRAVE", INPUTPORT_DEVICE_KEYBOARD, 0x29},
    {"KEY_SPACE", INPUTPORT_DEVICE_KEYBOARD, 0x39},
    {"KEY_END", INPUTPORT_DEVICE_KEYBOARD, 0xCF},
    {"KEY_HOME", INPUTPORT_DEVICE_KEYBOARD, 0xC7},
    {"KEY_LEFT", INPUTPORT_DEVICE_KEYBOARD, 0xCB},
    {"KEY_UP", INPUTPORT_DEVICE_KEYBOARD, 0xC8},
    {"KEY_RIGHT", INPUTPORT_DEVICE_KEYBOARD, 0xCD},
    {"KEY_DOWN", INPUTPORT_DEVICE_KEYBOARD, 0xD0},
    {"KEY_INSERT", INPUTPORT_DEVICE_KEYBOARD, 0xD2},
    {"KEY_DELETE", INPUTPORT_DEVICE_KEYBOARD, 0xD3},
    {"KEY_PAGEUP", INPUTPORT_DEVICE_KEYBOARD, 0xC9},
    {"KEY_PAGEDOWN", INPUTPORT_DEVICE_KEYBOARD, 0xD1},
    {"KEY_F1", INPUTPORT_DEVICE_KEYBOARD, 0x3B},
    {"KEY_F2", INPUTPORT_DEVICE_KEYBOARD, 0x3C},
    {"KEY_F3", INPUTPORT_DEVICE_KEYBOARD, 0x3D},
    {"KEY_F4", INPUTPORT_DEVICE_KEYBOARD, 0x3E},
    {"KEY_F5", INPUTPORT_DEVICE_KEYBOARD, 0x3F},
    {"KEY_F6", INPUTPORT_DEVICE_KEYBOARD, 0x40},
    {"KEY_F7", INPUTPORT_DEVICE_KEYBOARD, 0x41},
    {"KEY_F8", INPUTPORT_DEVICE_KEYBOARD, 0x42},
    {"KEY_F9", INPUTPORT_DEVICE_KEYBOARD, 0x43},
    {"KEY_F10", INPUTPORT_DEVICE_KEYBOARD, 0x44},
    {"KEY_F11", INPUTPORT_DEVICE_KEYBOARD, 0x57},
    {"KEY_F12", INPUTPORT_DEVICE_KEYBOARD, 0x58},
    {"KEY_F13", INPUTPORT_DEVICE_KEYBOARD, 0x64},
    {"KEY_F14", INPUTPORT_DEVICE_KEYBOARD, 0x65},
    {"KEY_F15", INPUTPORT_DEVICE_KEYBOARD, 0x66},
    {"KEY_NUMPAD0", INPUTPORT_DEVICE_KEYBOARD, 0x52},
    {"KEY_NUMPAD1", INPUTPORT_DEVICE_KEYBOARD, 0x4F},
    {"KEY_NUMPAD2", INPUTPORT_DEVICE_KEYBOARD, 0x50},
    {"KEY_NUMPAD3", INPUTPORT_DEVICE_KEYBOARD, 0x51},
    {"KEY_NUMPAD4", INPUTPORT_DEVICE_KEYBOARD, 0x4B},
    {"KEY_NUMPAD5", INPUTPORT_DEVICE_KEYBOARD, 0x4C},
    {"KEY_NUMPAD6", INPUTPORT_DEVICE_KEYBOARD, 0x4D},
    {"KEY_NUMPAD7", INPUTPORT_DEVICE_KEYBOARD, 0x47},
    {"KEY_NUMPAD8", INPUTPORT_DEVICE_KEYBOARD, 0x48},
    {"KEY_NUMPAD9", INPUTPORT_DEVICE_KEYBOARD, 0x49},
    {"KEY_NUMPADENTER", INPUTPORT_DEVICE_KEYBOARD, 0x9C},
    {"KEY_NUMPADCOMMA", INPUTPORT_DEVICE_KEYBOARD, 0xB3},
    {"KEY_NUMPADEQUALS", INPUTPORT_DEVICE_KEYBOARD, 0x8D},
    {"MOUSE_BUTTON_1", INPUTPORT_DEVICE_MOUSE, 0x1},
    {"MOUSE_BUTTON_2", INPUTPORT_DEVICE_MOUSE, 0x2},
    {"MOUSE_BUTTON_3", INPUTPORT_DEVICE_MOUSE, 0x4},
    {"MOUSE_BUTTON_4", INPUTPORT_DEVICE_MOUSE, 0x8},
    {"MOUSE_BUTTON_5", INPUTPORT_DEVICE_MOUSE, 0x10},
    {"MOUSE_BUTTON_6", INPUTPORT_DEVICE_MOUSE, 0x20},
    {"MOUSE_BUTTON_7", INPUTPORT_DEVICE_MOUSE, 0x40},
    {"MOUSE_BUTTON_8", INPUTPORT_DEVICE_MOUSE, 0x80},
    {"MOUSE_WHEEL_UP", INPUTPORT_DEVICE_MOUSE, 0x100},
    {"MOUSE_WHEEL_DOWN", INPUTPORT_DEVICE_MOUSE, 0x200},
};

// The "TAB-" rows are headings between groups of actions and carry no flag. The first row has to
// stay a heading, because Config_FindActionByMask returns 0 for "not found" and the file writer
// skips action 0. Moving other rows changes their action numbers, but the options file is written
// with names. The mask pairs of the bindable actions must stay distinct, or the reverse lookup
// would find only the first of them.
static const ConfigAction config_atActions[CONFIG_ACTIONS] = {
    {"TAB-Movement", 0, 0},
    {"MoveForwards", 0x4, 0},
    {"MoveBackwards", 0x8, 0},
    {"MoveLeft", 0x1, 0},
    {"MoveRight", 0x2, 0},
    {"TurnLeft", 0x100, 0},
    {"TurnRight", 0x200, 0},
    {"Jump", 0x800, 0},
    {"Crouch", 0x400, 0},
    {"RaiseStance", 0x1000, 0},
    {"LowerStance", 0x2000, 0},
    {"ToggleStandLie", 0, 0x400000},
    {"ToggleWalkRun", 0x4000, 0},
    {"ModifyWalkRun", 0x8000, 0},
    {"TAB-Actions & Equipment", 0, 0},
    {"Activate", 0x20000, 0},
    {"Peek", 0x10000, 0},
    {"Binoculars", 0x1000000, 0},
    {"ZoomIn", 0x2000000, 0},
    {"ZoomOut", 0x4000000, 0},
    {"Thermal", 0x8000000, 0},
    {"ComputerMap", 0x10000000, 0},
    {"ComputerLog", 0, 0x1000},
    {"ComputerObjectives", 0, 0x2000},
    {"ComputerZULHQ", 0, 0x4000},
    {"QuickLoad", 0, 0x400},
    {"TAB-Combat", 0, 0},
    {"Fire", 0x80000, 0},
    {"AlternateFire", 0x100000, 0},
    {"NextWeapon", 0x200000, 0},
    {"PrevWeapon", 0x400000, 0},
    {"Reload", 0x40000, 0},
    {"DropWeapon", 0x800000, 0},
    {"WeaponCategory3", 0, 0x4},
    {"WeaponCategory2", 0, 0x2},
    {"WeaponCategory1", 0, 0x1},
    {"WeaponCategory4", 0, 0x8},
    {"WeaponCategory5", 0, 0x10},
    {"WeaponCategory6", 0, 0x20},
    {"WeaponCategory7", 0, 0x40},
    {"WeaponCategory9", 0, 0x100},
    {"Inventory", 0, 0x40000},
    {"TAB-Multiplayer", 0, 0},
    {"Shop", 0, 0x200},
    {"Radio", 0x20000000, 0},
    {"SquadRadio", 0, 0x200000},
    {"Say", 0x40000000, 0},
    {"TeamSay", 0x80000000, 0},
    {"ChangeTeams", 0, 0x8000},
    {"Scores", 0, 0x10000},
    {"Console", 0, 0x20000},
    {"BuyPrimaryAmmo", 0, 0x80000},
    {"BuySecondaryAmmo", 0, 0x100000},
};

// Fields are first mask, second mask, device and bare code, in the same order as the record built
// by Config_AddKeyBinding. An action may have several rows, and the earlier one is what
// Config_GetKeyForAction reports: KEY_W rather than KEY_UP for MoveForwards. Note that
// WeaponCategory3 is on KEY_1 and WeaponCategory1 on KEY_3. The masks are repeated here as
// numbers, so a changed mask in config_atActions must be changed here too.
static const ConfigKeyBinding config_atDefaultBindings[CONFIG_DEFAULT_BINDINGS] = {
    {0x4, 0, INPUTPORT_DEVICE_KEYBOARD, 0x11},  // MoveForwards KEY_W
    {0x4, 0, INPUTPORT_DEVICE_KEYBOARD, 0xC8},  // MoveForwards KEY_UP
    {0x8, 0, INPUTPORT_DEVICE_KEYBOARD, 0x1F},  // MoveBackwards KEY_S
    {0x8, 0, INPUTPORT_DEVICE_KEYBOARD, 0xD0},  // MoveBackwards KEY_DOWN
    {0x1, 0, INPUTPORT_DEVICE_KEYBOARD, 0x1E},  // MoveLeft KEY_A
    {0x1, 0, INPUTPORT_DEVICE_KEYBOARD, 0xCB},  // MoveLeft KEY_LEFT
    {0x2, 0, INPUTPORT_DEVICE_KEYBOARD, 0x20},  // MoveRight KEY_D
    {0x2, 0, INPUTPORT_DEVICE_KEYBOARD, 0xCD},  // MoveRight KEY_RIGHT
    {0x100, 0, INPUTPORT_DEVICE_KEYBOARD, 0x2D},  // TurnLeft KEY_X
    {0x200, 0, INPUTPORT_DEVICE_KEYBOARD, 0x2E},  // TurnRight KEY_C
    {0x800, 0, INPUTPORT_DEVICE_KEYBOARD, 0x39},  // Jump KEY_SPACE
    {0x800, 0, INPUTPORT_DEVICE_KEYBOARD, 0x52},  // Jump KEY_NUMPAD0
    {0x400, 0, INPUTPORT_DEVICE_KEYBOARD, 0x2A},  // Crouch KEY_LEFT_SHIFT
    {0x400, 0, INPUTPORT_DEVICE_KEYBOARD, 0x9D},  // Crouch KEY_RIGHT_CTRL
    {0x1000, 0, INPUTPORT_DEVICE_KEYBOARD, 0x10},  // RaiseStance KEY_Q
    {0x1000, 0, INPUTPORT_DEVICE_KEYBOARD, 0xD2},  // RaiseStance KEY_INSERT
    {0x2000, 0, INPUTPORT_DEVICE_KEYBOARD, 0x2C},  // LowerStance KEY_Z
    {0x2000, 0, INPUTPORT_DEVICE_KEYBOARD, 0xD3},  // LowerStance KEY_DELETE
    {0x4000, 0, INPUTPORT_DEVICE_KEYBOARD, 0x3A},  // ToggleWalkRun KEY_CAPITAL
    {0x4000, 0, INPUTPORT_DEVICE_KEYBOARD, 0xCF},  // ToggleWalkRun KEY_END
    {0x20000, 0, INPUTPORT_DEVICE_KEYBOARD, 0x12},  // Activate KEY_E
    {0x20000, 0, INPUTPORT_DEVICE_KEYBOARD, 0x36},  // Activate KEY_RIGHT_SHIFT
    {0x10000, 0, INPUTPORT_DEVICE_KEYBOARD, 0x56},  // Peek KEY_ANGLE
    {0x10000, 0, INPUTPORT_DEVICE_KEYBOARD, 0x53},  // Peek KEY_DECIMAL
    {0x1000000, 0, INPUTPORT_DEVICE_KEYBOARD, 0x30},  // Binoculars KEY_B
    {0x1000000, 0, INPUTPORT_DEVICE_KEYBOARD, 0xC7},  // Binoculars KEY_HOME
    {0x2000000, 0, INPUTPORT_DEVICE_KEYBOARD, 0x23},  // ZoomIn KEY_H
    {0x2000000, 0, INPUTPORT_DEVICE_MOUSE, 0x100},  // ZoomIn MOUSE_WHEEL_UP
    {0x4000000, 0, INPUTPORT_DEVICE_KEYBOARD, 0x31},  // ZoomOut KEY_N
    {0x4000000, 0, INPUTPORT_DEVICE_MOUSE, 0x200},  // ZoomOut MOUSE_WHEEL_DOWN
    {0x8000000, 0, INPUTPORT_DEVICE_KEYBOARD, 0x14},  // Thermal KEY_T
    {0x8000000, 0, INPUTPORT_DEVICE_KEYBOARD, 0xC9},  // Thermal KEY_PAGEUP
    {0x10000000, 0, INPUTPORT_DEVICE_KEYBOARD, 0x32},  // ComputerMap KEY_M
    {0x10000000, 0, INPUTPORT_DEVICE_KEYBOARD, 0x9C},  // ComputerMap KEY_NUMPADENTER
    {0, 0x1000, INPUTPORT_DEVICE_KEYBOARD, 0x26},  // ComputerLog KEY_L
    {0, 0x2000, INPUTPORT_DEVICE_KEYBOARD, 0x18},  // ComputerObjectives KEY_O
    {0, 0x4000, INPUTPORT_DEVICE_KEYBOARD, 0x17},  // ComputerZULHQ KEY_I
    {0, 0x400, INPUTPORT_DEVICE_KEYBOARD, 0x41},  // QuickLoad KEY_F7
    {0x80000, 0, INPUTPORT_DEVICE_KEYBOARD, 0x1D},  // Fire KEY_LEFT_CTRL
    {0x80000, 0, INPUTPORT_DEVICE_MOUSE, 0x1},  // Fire MOUSE_BUTTON_1
    {0x100000, 0, INPUTPORT_DEVICE_MOUSE, 0x2},  // AlternateFire MOUSE_BUTTON_2
    {0x200000, 0, INPUTPORT_DEVICE_KEYBOARD, 0x21},  // NextWeapon KEY_F
    {0x200000, 0, INPUTPORT_DEVICE_KEYBOARD, 0x1B},  // NextWeapon KEY_RIGHT_BRACKET
    {0x400000, 0, INPUTPORT_DEVICE_KEYBOARD, 0x2F},  // PrevWeapon KEY_V
    {0x400000, 0, INPUTPORT_DEVICE_KEYBOARD, 0x2B},  // PrevWeapon KEY_BACKSLASH
    {0x40000, 0, INPUTPORT_DEVICE_KEYBOARD, 0x13},  // Reload KEY_R
    {0x40000, 0, INPUTPORT_DEVICE_KEYBOARD, 0x1C},  // Reload KEY_RETURN
    {0x800000, 0, INPUTPORT_DEVICE_KEYBOARD, 0x22},  // DropWeapon KEY_G
    {0x800000, 0, INPUTPORT_DEVICE_KEYBOARD, 0xD1},  // DropWeapon KEY_PAGEDOWN
    {0, 0x4, INPUTPORT_DEVICE_KEYBOARD, 0x02},  // WeaponCategory3 KEY_1
    {0, 0x4, INPUTPORT_DEVICE_KEYBOARD, 0x4F},  // WeaponCategory3 KEY_NUMPAD1
    {0, 0x2, INPUTPORT_DEVICE_KEYBOARD, 0x03},  // WeaponCategory2 KEY_2
    {0, 0x2, INPUTPORT_DEVICE_KEYBOARD, 0x50},  // WeaponCategory2 KEY_NUMPAD2
    {0, 0x1, INPUTPORT_DEVICE_KEYBOARD, 0x04},  // WeaponCategory1 KEY_3
    {0, 0x1, INPUTPORT_DEVICE_KEYBOARD, 0x51},  // WeaponCategory1 KEY_NUMPAD3
    {0, 0x8, INPUTPORT_DEVICE_KEYBOARD, 0x05},  // WeaponCategory4 KEY_4
    {0, 0x8, INPUTPORT_DEVICE_KEYBOARD, 0x4B},  // WeaponCategory4 KEY_NUMPAD4
    {0, 0x10, INPUTPORT_DEVICE_KEYBOARD, 0x06},  // WeaponCategory5 KEY_5
    {0, 0x10, INPUTPORT_DEVICE_KEYBOARD, 0x4C},  // WeaponCategory5 KEY_NUMPAD5
    {0, 0x20, INPUTPORT_DEVICE_KEYBOARD, 0x07},  // WeaponCategory6 KEY_6
    {0, 0x20, INPUTPORT_DEVICE_KEYBOARD, 0x4D},  // WeaponCategory6 KEY_NUMPAD6
    {0, 0x40, INPUTPORT_DEVICE_KEYBOARD, 0x08},  // WeaponCategory7 KEY_7
    {0, 0x40, INPUTPORT_DEVICE_KEYBOARD, 0x47},  // WeaponCategory7 KEY_NUMPAD7
    {0, 0x100, INPUTPORT_DEVICE_KEYBOARD, 0x0A},  // WeaponCategory9 KEY_9
    {0, 0x100, INPUTPORT_DEVICE_KEYBOARD, 0x49},  // WeaponCategory9 KEY_NUMPAD9
    {0, 0x40000, INPUTPORT_DEVICE_KEYBOARD, 0x0B},  // Inventory KEY_0
    {0, 0x40000, INPUTPORT_DEVICE_KEYBOARD, 0xB5},  // Inventory KEY_DIVIDE
    {0, 0x200, INPUTPORT_DEVICE_KEYBOARD, 0x24},  // Shop KEY_J
    {0, 0x200, INPUTPORT_DEVICE_KEYBOARD, 0x4E},  // Shop KEY_ADD
    {0x20000000, 0, INPUTPORT_DEVICE_KEYBOARD, 0x15},  // Radio KEY_Y
    {0x20000000, 0, INPUTPORT_DEVICE_KEYBOARD, 0x37},  // Radio KEY_MULTIPLY
    {0, 0x200000, INPUTPORT_DEVICE_KEYBOARD, 0x16},  // SquadRadio KEY_U
    {0, 0x200000, INPUTPORT_DEVICE_KEYBOARD, 0x4A},  // SquadRadio KEY_SUBTRACT
    {0x40000000, 0, INPUTPORT_DEVICE_KEYBOARD, 0x34},  // Say KEY_SEPARATOR
    {0x80000000, 0, INPUTPORT_DEVICE_KEYBOARD, 0x35},  // TeamSay KEY_SLASH
    {0, 0x8000, INPUTPORT_DEVICE_KEYBOARD, 0x25},  // ChangeTeams KEY_K
    {0, 0x10000, INPUTPORT_DEVICE_KEYBOARD, 0x0F},  // Scores KEY_TAB
    {0, 0x10000, INPUTPORT_DEVICE_KEYBOARD, 0x0E},  // Scores KEY_BACKSPACE
    {0, 0x20000, INPUTPORT_DEVICE_KEYBOARD, 0x29},  // Console KEY_GRAVE
    {0, 0x80000, INPUTPORT_DEVICE_KEYBOARD, 0x3B},  // BuyPrimaryAmmo KEY_F1
    {0, 0x80000, INPUTPORT_DEVICE_KEYBOARD, 0x57},  // BuyPrimaryAmmo KEY_F11
    {0, 0x100000, INPUTPORT_DEVICE_KEYBOARD, 0x3C},  // BuySecondaryAmmo KEY_F2
    {0, 0x100000, INPUTPORT_DEVICE_KEYBOARD, 0x58},  // BuySecondaryAmmo KEY_F12
};
// Packs device and code into one number: the device goes into the top two bits, the code into the
// lower 30. KEY_W on device 1 gives 0x40000011, and MOUSE_WHEEL_UP on device 3 gives 0xC0000100.
// Masking the code first keeps a stray high bit from altering the device.
static uint32 Config_FullCode(uint32 eDevice, uint32 nCode) { return (eDevice << 30) + (nCode & 0x3FFFFFFFu); }

/*
==============================================================================
LOOKUPS
==============================================================================
*/
int32 Config_FindActionByMask(uint32 nMask0, uint32 nMask1) {
    // Both words must match exactly, so a combination of two actions' bits finds nothing. Masks 0
    // and 0x400 give QuickLoad, while 0x4 and 0x400 together give no action.
    for (int32 i = 0; i < CONFIG_ACTIONS; i++)
        if (config_atActions[i].nMask0 == nMask0 && config_atActions[i].nMask1 == nMask1) return i;
    // Zero is also the number of the first heading. Callers can treat it as "no bindable action",
    // because a heading has no flag of its own.
    return 0;
}

void Config_GetActionMasks(int32 nAction, uint32* pnMask0, uint32* pnMask1) {
    // An action number outside the table yields zero masks, the same result as a heading, so the
    // caller needs no separate error path.
    bool isValid = nAction >= 0 && nAction < CONFIG_ACTIONS;
    // Either output pointer may be null when the caller wants only one of the words.
    if (pnMask0) *pnMask0 = isValid ? config_atActions[nAction].nMask0 : 0;
    if (pnMask1) *pnMask1 = isValid ? config_atActions[nAction].nMask1 : 0;
}

const char* Config_GetActionName(int32 nAction) {
    // An unknown number gives an empty string, never null, so the result can be printed directly.
    // Config_GetKeyInfo differs here and gives a null name.
    return nAction >= 0 && nAction < CONFIG_ACTIONS ? config_atActions[nAction].zName : "";
}

int32 Config_GetKeyForAction(uint32 nMask0, uint32 nMask1) {
    const ConfigProfile* ptProfile = Config_GetActiveProfile();
    // The count comes from the profile, so the table size is checked as a second bound in case the
    // stored count is too large.
    for (int32 i = 0; i < ptProfile->nKeyBindings && i < CONFIG_MAX_BINDINGS; i++) {
        const ConfigKeyBinding* ptBinding = &ptProfile->aKeyBindings[i];
        // The first matching record wins, so table order decides which of several keys is
        // reported. The result is the bare code without its device, unlike the packed code of
        // Config_GetKeyInfo.
        if (ptBinding->nActionFlags == nMask0 && ptBinding->nActionBits == nMask1) return (int32)ptBinding->nCode;
    }
    // Zero means that no key is bound to the action.
    return 0;
}

// Despite its name this works on a key: nKey is a position in config_atKeys, not an action number
// or a key code.
void Config_GetActionDisplayName(int32 nKey, char* zBuffer, int32 nLength) {
    if (!zBuffer || nLength <= 0) return;
    // The buffer is emptied before the index is checked, so a caller that passes a bad index still
    // gets a terminated, empty string.
    zBuffer[0] = 0;
    if (nKey < 0 || nKey >= CONFIG_KEYS) return;
    // The key's table name is looked up in the language of the active profile, so the text changes
    // when the profile does.
    const char* zText = Language_GetString(config_atKeys[nKey].zName, Config_GetActiveProfile()->eLanguage, 1);
    // Longer text is cut to nLength - 1 characters, and a null text becomes an empty string. The
    // "%s" format keeps percent signs in a translated text from being read as formatting.
    snprintf(zBuffer, (size_t)nLength, "%s", zText ? zText : "");
}

void Config_GetKeyInfo(int32 nKey, const char** pzName, uint32* pnCode) {
    bool isValid = nKey >= 0 && nKey < CONFIG_KEYS;
    if (pzName) *pzName = isValid ? config_atKeys[nKey].zName : nullptr;
    // This is the packed code, the same number scripts see under the key's name. Zero marks an
    // invalid index and cannot be a real key, since every row has a device from 1 to 3 in the top
    // bits.
    if (pnCode) *pnCode = isValid ? Config_FullCode(config_atKeys[nKey].eDevice, config_atKeys[nKey].nCode) : 0;
}

// Gives the caller the live table of the active profile for editing in place. Writing records does
// not change the count, so Config_SetKeyBindingCount has to follow when records are added or
// removed.
ConfigKeyBinding* Config_GetKeyBindings(void) { return Config_GetActiveProfile()->aKeyBindings; }
int32 Config_GetKeyBindingCount(void) { return Config_GetActiveProfile()->nKeyBindings; }
void Config_SetKeyBindingCount(int32 nCount) {
    // A count outside 0 to CONFIG_MAX_BINDINGS is ignored and the old one stays. The records
    // themselves are not touched, so raising the count exposes whatever those slots hold.
    if (nCount >= 0 && nCount <= CONFIG_MAX_BINDINGS) Config_GetActiveProfile()->nKeyBindings = nCount;
}
const ConfigKeyBinding* Config_GetDefaultKeyBindings(void) { return config_atDefaultBindings; }
int32 Config_GetDefaultKeyBindingCount(void) { return CONFIG_DEFAULT_BINDINGS; }
int32 Config_GetKeyCount(void) { return CONFIG_KEYS; }
int32 Config_GetActionCount(void) { return CONFIG_ACTIONS; }

void Config_ResetKeyBindings(void) {
    ConfigProfile* ptProfile = Config_GetActiveProfile();
    // Copies the whole default table over the start of the profile's table, which therefore needs
    // room for at least CONFIG_DEFAULT_BINDINGS records. Records behind them keep their old
    // content and are cut off by the new count.
    memcpy(ptProfile->aKeyBindings, config_atDefaultBindings, sizeof(config_atDefaultBindings));
    ptProfile->nKeyBindings = CONFIG_DEFAULT_BINDINGS;
    // The reset also covers the two mouse settings, so a player loses a changed mouse direction
    // and sensitivity together with the keys.
    ptProfile->isMouseNormal = 1;
    ptProfile->vMouseSensitivity = 0.4f;
}

int Config_IsKeyBindingFree(const ConfigKeyBinding* atTable, int32 nCount, const ConfigKeyBinding* ptRecord) {
    // Only device and code are compared, not the action: a key already bound to any action counts
    // as taken. An empty table leaves every key free.
    for (int32 i = 0; i < nCount; i++)
        if (atTable[i].eKind == ptRecord->eKind && atTable[i].nCode == ptRecord->nCode) return 0;
    return 1;
}

// The first binding of a key wins; a full table takes no more.
int Config_AddKeyBinding(ConfigProfile* ptProfile, int32 nAction, int32 eDevice, uint32 nKey) {
    // This also refuses -1, the value registered for QuickSave, before it can be used as an index.
    if (nAction < 0 || nAction >= CONFIG_ACTIONS) return 0;
    int32 nCount = ptProfile->nKeyBindings;
    // The next free slot is at nCount, so a count equal to CONFIG_MAX_BINDINGS would write one
    // record past the end.
    if (nCount < 0 || nCount >= CONFIG_MAX_BINDINGS) return 0;
    // The key may arrive packed or bare. Its top two bits are dropped and the device is taken from
    // eDevice, so 0x40000011 and 0x11 both store code 0x11.
    ConfigKeyBinding tRecord = {config_atActions[nAction].nMask0, config_atActions[nAction].nMask1, (uint32)eDevice,
                                nKey & 0x3FFFFFFFu};
    // Must come before the write: a rejected key leaves table and count as they were, and the
    // caller sees 0.
    if (!Config_IsKeyBindingFree(ptProfile->aKeyBindings, nCount, &tRecord)) return 0;
    ptProfile->aKeyBindings[nCount] = tRecord;
    ptProfile->nKeyBindings = nCount + 1;
    return 1;
}

const InputMapping* Config_GetInputBindings(int32* pnCount, int* pisMouse) {
    // The returned pointer refers to the profile's own table, so later changes to the records show
    // through it, while the count is a copy taken now. Both output pointers must be valid. The
    // count is clamped to the table, for example -1 becomes 0.
    const ConfigProfile* ptProfile = Config_GetActiveProfile();
    int32 nCount = ptProfile->nKeyBindings;
    *pnCount = nCount < 0 ? 0 : nCount > CONFIG_MAX_BINDINGS ? CONFIG_MAX_BINDINGS : nCount;
    *pisMouse = 1;
    return ptProfile->aKeyBindings;
}

/*
==============================================================================
CONSTANTS AND THE FILE FORM
==============================================================================
*/
void Config_RegisterKeyConstants(void) {
    // The value goes through the mask lookup rather than being the loop index. For bindable
    // actions the two agree, while every heading becomes 0, so a script can recognise a heading by
    // its value.
    for (int32 i = 0; i < CONFIG_ACTIONS; i++)
        Script_RegisterIntConstant(config_atActions[i].zName,
                                   Config_FindActionByMask(config_atActions[i].nMask0, config_atActions[i].nMask1));
    // QuickSave has no row in the action table. Its -1 lies outside the valid action numbers, so
    // the lookups and Config_AddKeyBinding all reject it.
    Script_RegisterIntConstant("QuickSave", -1);
    // Starts at 1 because position 0 of the device names is null.
    for (int32 i = 1; i <= 3; i++) Script_RegisterIntConstant(config_azDevices[i], i);
    // Scripts receive the packed code, so one constant carries both device and key. Mouse
    // constants have the top bit set and are negative as signed integers.
    for (int32 i = 0; i < CONFIG_KEYS; i++)
        Script_RegisterIntConstant(config_atKeys[i].zName,
                                   (int32)Config_FullCode(config_atKeys[i].eDevice, config_atKeys[i].nCode));
}

// One GOInRemap line per record that has a name for its action, device and key; a record on the
// joypad (no key names) stays in memory only.
void Config_WriteInputBindings(const ConfigProfile* ptProfile, void (*pfAppend)(void*, const char*), void* pxText) {
    for (int32 i = 0; i < ptProfile->nKeyBindings && i < CONFIG_MAX_BINDINGS; i++) {
        const ConfigKeyBinding* ptBinding = &ptProfile->aKeyBindings[i];
        // A record without any action bit has no name to write. Leaving it out here also keeps
        // headings out of the file.
        if (ptBinding->nActionFlags == 0 && ptBinding->nActionBits == 0) continue;
        int32 nAction = Config_FindActionByMask(ptBinding->nActionFlags, ptBinding->nActionBits);
        // The device check must precede the use of config_azDevices below, where 0 would give a
        // null name and a number above 3 would read past the array.
        if (nAction == 0 || ptBinding->eKind < 1 || ptBinding->eKind > 3) continue;
        uint32 nFull = Config_FullCode(ptBinding->eKind, ptBinding->nCode);
        const char* zKey = nullptr;
        // Finds the name by comparing packed codes, so a keyboard code never matches a mouse row
        // with the same number. The loop ends at the first hit.
        for (int32 k = 0; k < CONFIG_KEYS && !zKey; k++)
            if (Config_FullCode(config_atKeys[k].eDevice, config_atKeys[k].nCode) == nFull) zKey = config_atKeys[k].zName;
        if (!zKey) continue;
        char zLine[160];
        // The default for KEY_W becomes GOInRemap(MoveForwards,INPUTPORT_DEVICE_KEYBOARD,KEY_W);
        // on its own line. The longest names of the three tables make 76 characters, well within
        // the buffer, but much longer new names would be cut.
        snprintf(zLine, sizeof(zLine), "GOInRemap(%s,%s,%s);\r\n", config_atActions[nAction].zName,
                 config_azDevices[ptBinding->eKind], zKey);
        pfAppend(pxText, zLine);
    }
}

// Writes the display name of each key as an AddStringResource line, a form in which the texts can
// be edited and used as a language script. The texts are those of the active profile's language.
void Config_WriteKeyNames(void) {
    File* ptFile = File_New("keys.txt", "w");
    // If the file cannot be opened, nothing is written and the caller is not told.
    if (!ptFile) return;
    for (int32 i = 0; i < CONFIG_KEYS; i++) {
        char zText[260];
        Config_GetActionDisplayName(i, zText, (int32)sizeof(zText));
        File_Printf(ptFile, "AddStringResource(\"LOCAL:language/%s\", \"%s\");\r\n", config_atKeys[i].zName, zText);
    }
    File_Delete(ptFile);
}
