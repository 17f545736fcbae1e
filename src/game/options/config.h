// The options store: every player-visible option as a table of up to sixteen player profiles, one
// of them active, and one content-control password for the whole store. Every option the game
// reads comes from the active profile's record.
//
// Records: ConfigProfile (one player's options, key bindings and mission progress), the adapter
// table of display adapters and their modes, the key and action vocabularies of the bindings.
//
// Life cycle: Config_RegisterNatives once at start (keyword natives of the options file, the menu
// natives, the constants); Config_ExecuteConfigScript reads "LOCAL:config.qsc" (defaults first; a
// file that does not reach its GOComplete call leaves only the defaults); Config_WriteConfigScript
// writes it back through a temporary file that replaces the old one only once it is complete and
// compiles; Config_Shutdown frees the score tables, the language alias and the missing texts.
// Main thread only.
#pragma once

#include "app/input.h"
#include "base/qtypes.h"
#include "base/slots.h"

enum {
    CONFIG_MAX_PROFILES = 16,
    CONFIG_MAX_BINDINGS = 128,
    CONFIG_DEFAULT_BINDINGS = 83,
    CONFIG_KEYS = 113,
    CONFIG_ACTIONS = 53,
    CONFIG_NAME_SIZE = 32,
    CONFIG_PASSWORD_SIZE = 32,
    CONFIG_DEVICE_SIZE = 256,
    CONFIG_MAX_ADAPTERS = 5,
    CONFIG_MAX_MODES = 256,
    CONFIG_ADAPTER_NAME_SIZE = 128,
    CONFIG_DIFFICULTIES = 3,
    CONFIG_LANGUAGES = 6,
    CONFIG_OPTIONS_VERSION = 5,
};

enum { INPUTPORT_DEVICE_KEYBOARD = 1, INPUTPORT_DEVICE_JOYPAD = 2, INPUTPORT_DEVICE_MOUSE = 3 };

// The ten graphics detail values, in the order of the preset table.
struct ConfigDetail {
    int32 eTextureDetail;  // 0 high, 1 low, 2 ultra-low
    float vModelDetail;
    int32 isStencilShadows;
    int32 isTextureCompression;
    int32 isHighQualityForests;
    int32 isWindOnForests;
    int32 isLensFlares;
    int32 isBulletHitEffects;
    int32 eWaterQuality;  // 0 normal, 1 high, 2 highest
    float vTerrainDetail;
};

// One mission score record: ten result integers (the second is the mission id), then the
// mission's score settings (ten words and fifteen reals).
struct ConfigMissionStats {
    int32 anResult[10];
    int32 anSettings[10];
    float avSettings[15];
};

struct ConfigMissionStatsTable;

// The key binding record is the input port's mapping: masks of word 0 and 1, device, key code.
typedef InputMapping ConfigKeyBinding;

struct ConfigProfile {
    int32 eDifficulty;  // 0 easy, 1 medium, 2 hard
    int32 eLanguage;    // 0 to 5
    uint8 isHideInventory;
    uint8 isBlood;
    int32 eDetailLevel;  // 0 high, 1 medium, 2 low, 3 custom
    ConfigDetail tDetail;
    int32 nWidth, nHeight, nBitsPerPixel;
    uint8 isForceSoftwareVP;
    uint8 isTransparency;
    uint8 aisGraphicsFlags[2];  // set by the graphics reset, read by nothing else
    char zDevice[CONFIG_DEVICE_SIZE];
    char zDeviceDescription[CONFIG_DEVICE_SIZE];
    float vCrossHairThickness;  // 1 thin, 2 thick
    float avCrossHairColour[3];
    float vGamma;
    float vCrossHairAlpha;
    int32 nAntialiasing;   // 0 off, 1 two, 2 four, 3 six samples
    int32 nTextureFilter;  // 0 bilinear, 1 trilinear, 2 anisotropic
    float vEffectsVolume, vMusicVolume, vSpeechVolume;
    int32 n3DProvider;
    uint8 isEffects, isMusic, isSpeech, isReverseStereo;
    int32 eSpeakerSetup;
    ConfigKeyBinding aKeyBindings[CONFIG_MAX_BINDINGS];
    int32 nKeyBindings;
    int32 isMouseNormal;  // 1: mouse y not inverted
    float vMouseSensitivity;
    char zName[CONFIG_NAME_SIZE];
    int32 aHighestMission[CONFIG_DIFFICULTIES];
    ConfigMissionStatsTable* ptMissionStats;
};

struct ConfigDisplayMode {
    int32 nWidth, nHeight, nBitsPerPixel;
};
struct ConfigAdapter {
    char zName[CONFIG_ADAPTER_NAME_SIZE];
    char zDescription[CONFIG_ADAPTER_NAME_SIZE];
    ConfigDisplayMode atModes[CONFIG_MAX_MODES];
    int32 nModes;
};

// What the store needs of the renderer, the menus and the mission list: a slot record, each
// widget type of the menus installing its own slots while it is registered. An empty slot: the
// store does without, as its text says.
// SLOT(name, what an empty slot means, function type)
#define CONFIG_SLOTS(SLOT)                                                                                             \
    /* Adapters (name, description; at most nMax) and then their modes; the count of adapters. */                      \
    SLOT(pfListAdapters, "the options list no display adapters", int32(ConfigAdapter* atAdapters, int32 nMax))         \
    SLOT(pfListModes, "the adapters list no display modes",                                                            \
         int(int32 nIndex, char* zAdapter, int32 nAdapterSize, ConfigDisplayMode* ptMode))                             \
    /* The adapter query's answer. */                                                                                  \
    SLOT(pfGetForceSoftwareVP, "software vertex processing reads as off", int(void))                                   \
    SLOT(pfSetForceSoftwareVP, "the software vertex processing option is not applied", void(int isForce))              \
    SLOT(pfSetGamma, "the gamma option is not applied", void(float vExponent))                                         \
    /* ---- the widget being filled by a menu native --------------------------------------------- */                  \
    SLOT(pfListBoxAddItem, "the options' list boxes stay empty", void(const char* zText, int32 nKey))                  \
    SLOT(pfScrollListAddLine, "the options' scroll lists stay empty",                                                  \
         void(int32 nKey, const char* zText, int32 nValue))                                                            \
    /* 0 when full. */                                                                                                 \
    SLOT(pfPictureBoxAddItem, "the crosshair pictures are not listed", int(const char* zPicture, int32 nKey))          \
    SLOT(pfPictureBoxSetTint, "the crosshair picture keeps its colour",                                                \
         void(float vRed, float vGreen, float vBlue, float vAlpha))                                                    \
    SLOT(pfTextBoxAddItem, "the options' text boxes stay empty", void(const char* zText, int32 nKey))                  \
    SLOT(pfMenuTextSetCurrent, "the language's name is not shown", void(const char* zText, int32 nValue))              \
    /* The ordered mission list: the id, title, picture and text at a position; 0 past the end. */                     \
    SLOT(pfGetMission, "the profiles have no missions to unlock or list",                                              \
         int(int32 nPosition, int32* pnId, const char** pzTitle, const char** pzPicture, const char** pzText))         \
    /* Writes the graphics options lines of a profile (the menus' module). */                                          \
    SLOT(pfWriteGraphicsOptions, "the store writes the graphics options lines itself",                                 \
         void(const ConfigProfile* ptProfile, void (*pfAppend)(void*, const char*), void* pxText))

struct ConfigSlots {
    CONFIG_SLOTS(SLOT_FIELD)
};
// Config_GetSlots, Config_InstallSlots, Config_RemoveSlots, Config_GetSlotTable.
SLOTS_DECLARE(Config, ConfigSlots);

/*
==============================================================================
STORE AND FILE
==============================================================================
*/
// Registers the keyword and menu natives and the constants, fills the adapter table, clears the
// password and all sixteen slots. Returns 0.
int32 Config_RegisterNatives(void);
void Config_Shutdown(void);
void Config_InitProfileSlot(int32 nSlot);
void Config_SetDefaults(void);
// Reads an options file: defaults, then the file; a file that does not reach GOComplete leaves the
// defaults. Then display validation and the language mount.
void Config_ExecuteConfigScript(const char* zFile);
// Writes the options file: to a temporary file, flushed, compiled, then renamed over the old source
// and program; on any failure the old file stays and a warning says why. 1 when written.
int Config_WriteConfigScript(const char* zFile);
// The active profile's music switch, music volume and effects volume reach the sound device.
void Config_ApplySoundSettings(void);
// Sets the display to the active profile's mode (width, height, depth, adapter), the nearest one
// the renderer lists, and the clear colour of the game; nothing without a display.
void Config_ApplyDisplayMode(void);
// The active profile's detail settings (its level's preset, or its stored values for Custom),
// each clamped to its range, reach the renderer, the forests, the water and the terrain.
void Config_ApplyDetailSettings(void);
// The built-in detail values of a level: High, Medium, Low and the custom defaults (clamped to 0..3).
const ConfigDetail* Config_GetDetailPreset(int32 eLevel);
// The graphics reset of the active profile.
void Config_ResetGraphicOptions(void);

ConfigProfile* Config_GetActiveProfile(void);
int32 Config_GetActiveProfileIndex(void);
void Config_SetActiveProfile(int32 nIndex);  // only below the profile count
int32 Config_GetProfileCount(void);
ConfigProfile* Config_GetProfile(int32 nSlot);  // any slot 0 to 15, else null
ConfigProfile* Config_GetReadProfile(void);     // the profile being read, null when none
int32 Config_GetDifficulty(void);
const char* Config_GetContentControlPassword(void);
const ConfigAdapter* Config_GetAdapter(int32 nIndex);
int32 Config_GetAdapterCount(void);

/*
==============================================================================
PROFILES AND MISSION PROGRESS
==============================================================================
*/
int Config_CreateNewPlayerProfile(const char* zName, int32 eDifficulty);
int Config_DeletePlayerProfile(int32 nIndex);
void Config_UnlockMission(int32 nMissionId);
int32 Config_GetProfileHighestMission(int32 nProfile);
int32 Config_GetHighestMission(void);
int32 Config_PlayerGetActiveMission(int32 nProfile);
ConfigMissionStats* Config_GetMissionStats(int32 nMissionId);
// The data part of the mission's stored record: the fifteen score thresholds it was rated with,
// null when the mission has no stored record.
const float* Config_GetMissionStatsData(int32 nMissionId);
ConfigMissionStats* Config_SetMissionStats(const int32* anResult, const void* pxScoreSettings);
void Config_ForEachMissionStats(void (*pfFunction)(ConfigMissionStats*, void*), void* pxUser);
void Config_NewProfileMissionStats(int32 nSlot);
void Config_FreeProfileMissionStats(int32 nSlot);
void Config_FreeMissionStats(void);
void Config_ValidateDisplaySettings(void);
void Config_ForEachProfile(void (*pfFunction)(void));
// The Flow's choice of a save file's profile (a profile given on the command line).
void Config_SelectProfile(int32 nProfile);

/*
==============================================================================
KEY BINDINGS
==============================================================================
*/
int32 Config_GetKeyForAction(uint32 nMask0, uint32 nMask1);
// The display text of a key of the key table: its name's text in the active profile's language
// (the name itself when untranslated), cut to the buffer; empty for an index outside the table.
void Config_GetActionDisplayName(int32 nKey, char* zBuffer, int32 nLength);
void Config_GetKeyInfo(int32 nKey, const char** pzName, uint32* pnCode);
int32 Config_FindActionByMask(uint32 nMask0, uint32 nMask1);
void Config_GetActionMasks(int32 nAction, uint32* pnMask0, uint32* pnMask1);
const char* Config_GetActionName(int32 nAction);
ConfigKeyBinding* Config_GetKeyBindings(void);
int32 Config_GetKeyBindingCount(void);
void Config_SetKeyBindingCount(int32 nCount);
const ConfigKeyBinding* Config_GetDefaultKeyBindings(void);
int32 Config_GetDefaultKeyBindingCount(void);
int32 Config_GetKeyCount(void);
int32 Config_GetActionCount(void);
void Config_ResetKeyBindings(void);
int Config_IsKeyBindingFree(const ConfigKeyBinding* atTable, int32 nCount, const ConfigKeyBinding* ptRecord);
// Adds a binding to a profile unless that profile has the device and key already; 1 when added.
int Config_AddKeyBinding(ConfigProfile* ptProfile, int32 nAction, int32 eDevice, uint32 nKey);
void Config_WriteKeyNames(void);
// The active profile's bindings for input port 0, and whether it steers with the mouse.
const InputMapping* Config_GetInputBindings(int32* pnCount, int* pisMouse);
// Registers the action, device and key constants.
void Config_RegisterKeyConstants(void);
// Appends the GOInRemap lines of a profile.
void Config_WriteInputBindings(const ConfigProfile* ptProfile, void (*pfAppend)(void*, const char*), void* pxText);

// The menu natives (confignatives.cpp).
void Config_RegisterMenuNatives(void);
void Config_UnregisterMenuNatives(void);
