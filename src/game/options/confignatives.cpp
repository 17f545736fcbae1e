// The script natives of the options, profile and mission-selection menus: getters and setters of
// the active profile's options and the natives that fill the widget a menu is filling. Setters
// only store, except where a row of the table says that it acts at once.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/options/configinternal.h"
#include "game/options/language.h"
#include "script/script.h"
#include "sound/sounddevice.h"

// Gives all handlers the one signature the script system calls. ptResult receives the return
// value, ptArgs holds the call's arguments, and pxContext is the pointer from the handler's row in
// config_atMenuNatives, so one handler can serve several script names.
#define CONFIG_NATIVE(name) static ScriptValue* name(ScriptValue* ptResult, void* pxContext, ScriptArgList* ptArgs)
// For handlers that read neither context nor arguments; it only keeps the compiler from warning
// about unused parameters.
#define CONFIG_UNUSED (void)pxContext, (void)ptArgs

// Looked up anew on each use, so a native called after a profile switch works on the new profile.
// Do not keep the pointer between calls.
static ConfigProfile* Active(void) { return Config_GetActiveProfile(); }
// The setters use this as a guard: with any other number of arguments the stored value stays as it
// is, although most of them still return 0 as they do on success.
static int HasOneArg(ScriptArgList* ptArgs) { return Script_GetNumberOfArguments(ptArgs) == 1; }

/*
==============================================================================
PROFILES AND MISSIONS
==============================================================================
*/
CONFIG_NATIVE(Config_NativeFillProfiles) {
    CONFIG_UNUSED;
    // The item's value is the profile index, which is what the natives for activating and deleting
    // a profile take. If no list box function is installed, the loop ends at once and nothing is
    // added.
    for (int32 i = 0; i < Config_tStore.nProfiles && Config_GetSlots()->pfListBoxAddItem; i++)
        Config_GetSlots()->pfListBoxAddItem(Config_tStore.atProfiles[i].zName, i);
    return ScriptValue_SetInt(ptResult, 0);
}

CONFIG_NATIVE(Config_NativeGetActiveProfile) {
    CONFIG_UNUSED;
    return ScriptValue_SetInt(ptResult, Config_GetActiveProfileIndex());
}

CONFIG_NATIVE(Config_NativeSetActiveProfile) {
    (void)pxContext;
    // The script gets 1 whatever index it passed, so the result does not show whether the profile
    // changed.
    Config_SetActiveProfile(Script_GetIntArg(ptArgs, 0));
    return ScriptValue_SetInt(ptResult, 1);
}

CONFIG_NATIVE(Config_NativeCreateProfile) {
    (void)pxContext;
    char zName[CONFIG_NAME_SIZE];
    Script_GetStringArg(ptArgs, 0, zName, sizeof(zName));
    return ScriptValue_SetInt(ptResult, Config_CreateNewPlayerProfile(zName, Script_GetIntArg(ptArgs, 1)));
}

CONFIG_NATIVE(Config_NativeDeleteProfile) {
    (void)pxContext;
    return ScriptValue_SetInt(ptResult, Config_DeletePlayerProfile(Script_GetIntArg(ptArgs, 0)));
}

CONFIG_NATIVE(Config_NativeProfileCount) {
    CONFIG_UNUSED;
    return ScriptValue_SetInt(ptResult, Config_tStore.nProfiles);
}

CONFIG_NATIVE(Config_NativePlayerActiveMission) {
    (void)pxContext;
    return ScriptValue_SetInt(ptResult, Config_PlayerGetActiveMission(Script_GetIntArg(ptArgs, 0)));
}

// The unlocked missions, from position 0 through the active profile's highest, into a widget.
enum { CONFIG_FILL_SCROLLLIST, CONFIG_FILL_PICTURES, CONFIG_FILL_TEXTS };
// One handler behind three script names. The row's context selects the widget: it is one of the
// CONFIG_FILL_ numbers stored in the pointer itself and must not be dereferenced.
CONFIG_NATIVE(Config_NativeFillMissions) {
    (void)ptArgs;
    const ConfigSlots& t = *Config_GetSlots();
    // Without a mission source there is nothing to list, and the menu simply stays empty.
    if (!t.pfGetMission) return ScriptValue_SetInt(ptResult, 0);
    int32 nHighest = Config_GetHighestMission();
    int32 nId;
    const char *zTitle = nullptr, *zPicture = nullptr, *zText = nullptr;
    // The bound is inclusive: a highest mission of 2 lists positions 0, 1 and 2. The loop also
    // ends when the source has no mission at a position. The position is only used for the query,
    // while the widgets receive the mission's id.
    for (int32 i = 0; i <= nHighest && t.pfGetMission(i, &nId, &zTitle, &zPicture, &zText); i++) {
        switch ((intptr_t)pxContext) {
            case CONFIG_FILL_SCROLLLIST:
                if (t.pfScrollListAddLine) t.pfScrollListAddLine(nId, zTitle ? zTitle : "", 1);
                break;
            // Setting the index to nHighest makes the loop condition fail after the increment. A
            // plain break would only leave the switch and go on with the next mission.
            case CONFIG_FILL_PICTURES:
                // A full box takes no more: the surplus is dropped.
                if (t.pfPictureBoxAddItem && !t.pfPictureBoxAddItem(zPicture ? zPicture : "", nId)) i = nHighest;
                break;
            default:
                if (t.pfTextBoxAddItem) t.pfTextBoxAddItem(zText ? zText : "", nId);
                break;
        }
    }
    return ScriptValue_SetInt(ptResult, 0);
}

// Three or five localized items of a list box, from keys with their values.
static void Config_FillLocalized(const char* const* azKeys, const int32* anValues, int32 nCount) {
    // Keys and values are parallel arrays of nCount entries. The key is translated for display,
    // while the value is what the menu item stands for.
    for (int32 i = 0; i < nCount && Config_GetSlots()->pfListBoxAddItem; i++)
        Config_GetSlots()->pfListBoxAddItem(Language_GetText(azKeys[i]), anValues[i]);
}

CONFIG_NATIVE(Config_NativeFillDifficulties) {
    CONFIG_UNUSED;
    static const char* const azKeys[] = {"Easy", "Medium", "Hard"};
    // These values are stored by Config_NativeSetDifficulty, so they must stay below
    // CONFIG_DIFFICULTIES or the setter would ignore the choice.
    static const int32 anValues[] = {0, 1, 2};
    Config_FillLocalized(azKeys, anValues, 3);
    return ScriptValue_SetInt(ptResult, 0);
}

CONFIG_NATIVE(Config_NativeGetDifficulty) {
    CONFIG_UNUSED;
    return ScriptValue_SetInt(ptResult, Active()->eDifficulty);
}

CONFIG_NATIVE(Config_NativeSetDifficulty) {
    (void)pxContext;
    int32 eDifficulty = Script_GetIntArg(ptArgs, 0);
    // A difficulty out of range is dropped and the old one stays. The script cannot tell, since
    // the result is 0 in both cases.
    if (HasOneArg(ptArgs) && eDifficulty >= 0 && eDifficulty < CONFIG_DIFFICULTIES) Active()->eDifficulty = eDifficulty;
    return ScriptValue_SetInt(ptResult, 0);
}

CONFIG_NATIVE(Config_NativeGetLanguageName) {
    (void)pxContext;
    int32 eLanguage = Script_GetIntArg(ptArgs, 0);
    if (eLanguage < 0 || eLanguage >= CONFIG_LANGUAGES) return ScriptValue_SetInt(ptResult, 0);
    // The name is not returned to the script but placed in the menu's text widget, together with
    // the language number. The result only says whether the number was valid, and is 1 even when
    // no widget function is installed.
    if (Config_GetSlots()->pfMenuTextSetCurrent)
        Config_GetSlots()->pfMenuTextSetCurrent(Language_GetText(Config_GetLanguageFolderName(eLanguage)), eLanguage);
    return ScriptValue_SetInt(ptResult, 1);
}

/*
==============================================================================
STORED VALUES
==============================================================================
*/
// A flag or a real of the active profile by its offset: the setters read their one argument, the
// getters return the stored value.
#define CONFIG_FIELD(field) ((void*)offsetof(ConfigProfile, field))
// The context is a byte offset into ConfigProfile, not an address. Adding it to the active profile
// on each call lets a fixed table row work for any profile. Only one byte is accessed, so a row
// using the flag handlers must name a one-byte field.
static uint8* FlagAt(void* pxField) { return (uint8*)Active() + (size_t)pxField; }
// The same for a float field. Array elements work too: avCrossHairColour[1] is simply an offset
// one float further than avCrossHairColour[0]. The field named in the row must really be a float,
// since the cast hides a mismatch from the compiler.
static float* RealAt(void* pxField) { return (float*)((char*)Active() + (size_t)pxField); }

CONFIG_NATIVE(Config_NativeSetFlag) {
    // The argument is narrowed to a byte, not turned into 0 or 1: 2 is kept as 2, and 256 becomes
    // 0.
    if (HasOneArg(ptArgs)) *FlagAt(pxContext) = (uint8)Script_GetIntArg(ptArgs, 0);
    return ScriptValue_SetInt(ptResult, 0);
}
CONFIG_NATIVE(Config_NativeGetFlag) {
    (void)ptArgs;
    return ScriptValue_SetInt(ptResult, *FlagAt(pxContext));
}
CONFIG_NATIVE(Config_NativeSetReal) {
    // The number is stored without a range check, so keeping a volume or colour within its limits
    // is up to the menu.
    if (HasOneArg(ptArgs)) *RealAt(pxContext) = (float)Script_GetFloatArg(ptArgs, 0);
    return ScriptValue_SetInt(ptResult, 0);
}
CONFIG_NATIVE(Config_NativeGetReal) {
    (void)ptArgs;
    // Returns a float value, so rows with this handler are registered as CONFIG_REAL. The matching
    // setter returns the integer 0 and belongs to CONFIG_INT.
    return ScriptValue_SetFloat(ptResult, *RealAt(pxContext));
}

/*
==============================================================================
SOUND
==============================================================================
*/
CONFIG_NATIVE(Config_NativeFillProviders) {
    CONFIG_UNUSED;
    const char* zName = nullptr;
    // Providers are asked for in order until the device reports no more. The item's value is that
    // provider number, which Config_NativeSetProvider passes back to the device.
    for (int32 i = 0; SoundDevice_GetProvider(i, &zName) && Config_GetSlots()->pfScrollListAddLine; i++)
        Config_GetSlots()->pfScrollListAddLine(i, zName ? zName : "", 0);
    return ScriptValue_SetInt(ptResult, 0);
}

CONFIG_NATIVE(Config_NativeGetProvider) {
    CONFIG_UNUSED;
    return ScriptValue_SetInt(ptResult, Active()->n3DProvider);
}

CONFIG_NATIVE(Config_NativeSetProvider) {
    (void)pxContext;
    if (!HasOneArg(ptArgs)) return ScriptValue_SetInt(ptResult, 0);
    int32 nResult = SoundDevice_Select3DProvider(Script_GetIntArg(ptArgs, 0));
    // Stores what the device uses after the selection, not the number asked for, so the profile
    // matches the device even if it ended up with another provider. The selection must therefore
    // come first. Its own result goes back to the script.
    Active()->n3DProvider = SoundDevice_GetCurrentProvider();
    return ScriptValue_SetInt(ptResult, nResult);
}

CONFIG_NATIVE(Config_NativeFillSpeakers) {
    CONFIG_UNUSED;
    static const char* const azKeys[] = {"2 Speakers", "4 Speakers", "Headphones", "Dolby 5.1", "Dolby 7.1"};
    // The values are not list positions: "4 Speakers" is 3, "Headphones" is 1 and "Dolby 5.1" is
    // 4. They go unchanged into the profile and to the sound device, so both arrays must be kept
    // in step when the order changes.
    static const int32 anValues[] = {0, 3, 1, 4, 5};
    Config_FillLocalized(azKeys, anValues, 5);
    return ScriptValue_SetInt(ptResult, 0);
}

CONFIG_NATIVE(Config_NativeGetSpeakers) {
    CONFIG_UNUSED;
    return ScriptValue_SetInt(ptResult, Active()->eSpeakerSetup);
}

CONFIG_NATIVE(Config_NativeSetSpeakers) {
    (void)pxContext;
    if (HasOneArg(ptArgs)) {
        Active()->eSpeakerSetup = Script_GetIntArg(ptArgs, 0);
        // Acts at once, with the value just stored, so the player hears the change while still in
        // the menu.
        SoundDevice_SetSpeakerType(Active()->eSpeakerSetup);
    }
    return ScriptValue_SetInt(ptResult, 0);
}

/*
==============================================================================
DISPLAY AND GRAPHICS
==============================================================================
*/
static int32 Config_ModeCode(const ConfigDisplayMode* ptMode) {
    // Packs a mode into one item value: height in bits 0 to 12, width in bits 13 to 25, depth in
    // bits 26 to 31. 1024x768x32 gives 0x80000000 + 0x800000 + 0x300 = 0x80800300. Width and
    // height must stay below 8192 and depth below 64, because a larger number spills into the next
    // field. The sum is unsigned, as a depth of 32 already reaches the sign bit.
    return (int32)(((uint32)ptMode->nBitsPerPixel << 26) + ((uint32)ptMode->nWidth << 13) + (uint32)ptMode->nHeight);
}

CONFIG_NATIVE(Config_NativeFillDevices) {
    CONFIG_UNUSED;
    // The player sees the description, while the value is the adapter's position, as expected by
    // Config_GetAdapter.
    for (int32 i = 0; i < Config_tStore.nAdapters && Config_GetSlots()->pfListBoxAddItem; i++)
        Config_GetSlots()->pfListBoxAddItem(Config_tStore.atAdapters[i].zDescription, i);
    return ScriptValue_SetInt(ptResult, 0);
}

CONFIG_NATIVE(Config_NativeGetDevice) {
    CONFIG_UNUSED;
    // The profile stores the adapter by name, so the choice survives a changed order of adapters.
    // A name that is not found gives 0, which is also the position of the first adapter.
    for (int32 i = 0; i < Config_tStore.nAdapters; i++)
        if (strcmp(Config_tStore.atAdapters[i].zName, Active()->zDevice) == 0) return ScriptValue_SetInt(ptResult, i);
    return ScriptValue_SetInt(ptResult, 0);
}

CONFIG_NATIVE(Config_NativeSetDevice) {
    (void)pxContext;
    const ConfigAdapter* ptAdapter = Config_GetAdapter(Script_GetIntArg(ptArgs, 0));
    // Without an adapter for the index, the stored device stays. Name and description are replaced
    // together so that they describe the same adapter; the stored resolution is not touched.
    if (ptAdapter) {
        Config_CopyText(Active()->zDevice, CONFIG_DEVICE_SIZE, ptAdapter->zName);
        Config_CopyText(Active()->zDeviceDescription, CONFIG_DEVICE_SIZE, ptAdapter->zDescription);
    }
    return ScriptValue_SetInt(ptResult, 0);
}

CONFIG_NATIVE(Config_NativeFillResolutions) {
    (void)pxContext;
    const ConfigAdapter* ptAdapter = Config_GetAdapter(Script_GetIntArg(ptArgs, 0));
    // The adapter is tested in the loop condition, so a missing one just leaves the list empty.
    for (int32 i = 0; ptAdapter && i < ptAdapter->nModes && Config_GetSlots()->pfListBoxAddItem; i++) {
        const ConfigDisplayMode* ptMode = &ptAdapter->atModes[i];
        // Modes with a zero width, height or depth are left out, since they could not be chosen
        // meaningfully.
        if (!ptMode->nWidth || !ptMode->nHeight || !ptMode->nBitsPerPixel) continue;
        char zText[48];
        snprintf(zText, sizeof(zText), "%dx%dx%d", ptMode->nWidth, ptMode->nHeight, ptMode->nBitsPerPixel);
        // The packed code is the item's value, so the script can pass the selected item straight
        // to Config_NativeSetResolution.
        Config_GetSlots()->pfListBoxAddItem(zText, Config_ModeCode(ptMode));
    }
    return ScriptValue_SetInt(ptResult, 0);
}

CONFIG_NATIVE(Config_NativeSetResolution) {
    (void)pxContext;
    // The conversion to unsigned matters for the depth: 0x80800300 shifted right by 26 gives 32,
    // while a signed shift would give -32.
    uint32 nCode = (uint32)Script_GetIntArg(ptArgs, 0);
    // Undoes Config_ModeCode with the same shifts and 13-bit masks: 0x80800300 yields 1024, 768
    // and 32. Any change to the packing has to be made in both places.
    Active()->nWidth = (int32)((nCode >> 13) & 0x1FFF);
    Active()->nHeight = (int32)(nCode & 0x1FFF);
    Active()->nBitsPerPixel = (int32)(nCode >> 26);
    return ScriptValue_SetInt(ptResult, 0);
}

CONFIG_NATIVE(Config_NativeGetResolution) {
    (void)pxContext;
    // Returns the code of the adapter's mode nearest to the stored one, not the stored mode
    // itself, so the result matches an item of the resolution list even if the adapter lacks the
    // exact mode.
    const ConfigAdapter* ptAdapter = Config_GetAdapter(Script_GetIntArg(ptArgs, 0));
    if (!ptAdapter || ptAdapter->nModes == 0) return ScriptValue_SetInt(ptResult, 0);
    const ConfigProfile* ptProfile = Active();
    // Distances are zero or more, so -1 marks that no mode has been taken yet.
    int64 nBest = -1;
    int32 nCode = 0;
    for (int32 i = 0; i < ptAdapter->nModes; i++) {
        const ConfigDisplayMode* ptMode = &ptAdapter->atModes[i];
        // The distance is the difference in pixel count plus 2^24 for each bit of depth
        // difference, so depth usually decides. For a stored 800x600x32, the mode 640x480x32
        // scores 172800 and 800x600x16 scores 268435456, so the first is chosen. The products are
        // 64-bit to avoid overflow.
        int64 nDistance = llabs((int64)ptMode->nWidth * ptMode->nHeight - (int64)ptProfile->nWidth * ptProfile->nHeight) +
                          llabs((int64)ptMode->nBitsPerPixel - ptProfile->nBitsPerPixel) * (1 << 24);
        // Strictly less, so the earlier mode wins a tie. Only the area counts, not the shape:
        // 800x600 and 600x800 are equally far from any stored mode.
        if (nBest < 0 || nDistance < nBest) {
            nBest = nDistance;
            nCode = Config_ModeCode(ptMode);
        }
    }
    return ScriptValue_SetInt(ptResult, nCode);
}

CONFIG_NATIVE(Config_NativeTestFill) {
    CONFIG_UNUSED;
    // Fills the list with Item_1 to Item_10, with values matching the numbers, and needs no
    // profile data.
    for (int32 i = 1; i <= 10 && Config_GetSlots()->pfScrollListAddLine; i++) {
        char zText[16];
        snprintf(zText, sizeof(zText), "Item_%d", i);
        Config_GetSlots()->pfScrollListAddLine(i, zText, 1);
    }
    return ScriptValue_SetInt(ptResult, 1);
}

// The exponent of the gamma ramp: 1 - gamma, kept between 0.1 and 1.
static float Config_GammaExponent(float vGamma) {
    // A gamma of 0 gives 1, 0.3 gives 0.7, and 0.95 would give 0.05 and is raised to 0.1. A
    // negative gamma would exceed 1 and is cut to 1.
    float e = 1.0f - vGamma;
    return e < 0.1f ? 0.1f : e > 1.0f ? 1.0f : e;
}

CONFIG_NATIVE(Config_NativeSetGamma) {
    (void)pxContext;
    if (!HasOneArg(ptArgs)) return ScriptValue_SetInt(ptResult, 0);
    // The profile keeps the number as the script gave it, and only the value handed to the display
    // is limited. The getter therefore returns exactly what the slider set.
    Active()->vGamma = (float)Script_GetFloatArg(ptArgs, 0);
    if (Config_GetSlots()->pfSetGamma) Config_GetSlots()->pfSetGamma(Config_GammaExponent(Active()->vGamma));
    return ScriptValue_SetInt(ptResult, 0);
}

CONFIG_NATIVE(Config_NativeSetThickCrossHair) {
    (void)pxContext;
    // The profile stores a thickness, but the menu only switches between two: zero gives 1, any
    // other number gives 2.
    if (HasOneArg(ptArgs)) Active()->vCrossHairThickness = Script_GetFloatArg(ptArgs, 0) == 0.0 ? 1.0f : 2.0f;
    return ScriptValue_SetInt(ptResult, 0);
}

CONFIG_NATIVE(Config_NativeGetThickCrossHair) {
    CONFIG_UNUSED;
    // The exact comparison works because the setter writes exactly 2. Any other thickness counts
    // as thin. The result also serves Config_GetActiveCrossHair, where 0 and 1 match the picture
    // values in Config_NativeGetCrossHairs.
    return ScriptValue_SetInt(ptResult, Active()->vCrossHairThickness == 2.0f);
}

CONFIG_NATIVE(Config_NativeSetSoftwareVP) {
    (void)pxContext;
    if (HasOneArg(ptArgs)) {
        Active()->isForceSoftwareVP = (uint8)Script_GetIntArg(ptArgs, 0);
        // Passes on the stored byte, not the argument, so profile and renderer agree after the
        // narrowing.
        if (Config_GetSlots()->pfSetForceSoftwareVP) Config_GetSlots()->pfSetForceSoftwareVP(Active()->isForceSoftwareVP);
    }
    return ScriptValue_SetInt(ptResult, 0);
}

CONFIG_NATIVE(Config_NativeResetGraphics) {
    CONFIG_UNUSED;
    Config_ResetGraphicOptions();
    return ScriptValue_SetInt(ptResult, 0);
}

CONFIG_NATIVE(Config_NativeGetCrossHairs) {
    CONFIG_UNUSED;
    if (Config_GetSlots()->pfPictureBoxAddItem) {
        // The values 0 and 1 must stay in line with Config_NativeGetThickCrossHair, which tells
        // the menu which of the two pictures is active.
        Config_GetSlots()->pfPictureBoxAddItem("crosshair.spr", 0);
        Config_GetSlots()->pfPictureBoxAddItem("crosshair-t.spr", 1);
    }
    return ScriptValue_SetInt(ptResult, 0);
}

CONFIG_NATIVE(Config_NativeGetRGBA) {
    CONFIG_UNUSED;
    const ConfigProfile* ptProfile = Active();
    // The colour is not returned, as its four parts do not fit one result. It is applied as a tint
    // to the picture box, so the pictures show the profile's crosshair colour and alpha.
    if (Config_GetSlots()->pfPictureBoxSetTint)
        Config_GetSlots()->pfPictureBoxSetTint(ptProfile->avCrossHairColour[0], ptProfile->avCrossHairColour[1],
                                             ptProfile->avCrossHairColour[2], ptProfile->vCrossHairAlpha);
    return ScriptValue_SetInt(ptResult, 0);
}

/*
==============================================================================
INPUT, GAME AND FILE
==============================================================================
*/
CONFIG_NATIVE(Config_NativeSetInvertMouse) {
    (void)pxContext;
    // The profile holds the opposite of what the menu asks: inverting on, any argument but zero,
    // stores isMouseNormal as 0. The getter below turns it back.
    if (HasOneArg(ptArgs)) Active()->isMouseNormal = Script_GetFloatArg(ptArgs, 0) == 0.0 ? 1 : 0;
    return ScriptValue_SetInt(ptResult, 0);
}

CONFIG_NATIVE(Config_NativeGetInvertMouse) {
    CONFIG_UNUSED;
    return ScriptValue_SetInt(ptResult, Active()->isMouseNormal == 0);
}

CONFIG_NATIVE(Config_NativeSetBlood) {
    (void)pxContext;
    if (HasOneArg(ptArgs)) Active()->isBlood = (uint8)Script_GetIntArg(ptArgs, 0);
    return ScriptValue_SetInt(ptResult, 0);
}

CONFIG_NATIVE(Config_NativeSetPassword) {
    (void)pxContext;
    // The password belongs to the store, not to a profile, so it stays the same when the active
    // profile changes. It is written straight into the store's buffer, with that buffer's size as
    // the limit.
    Script_GetStringArg(ptArgs, 0, Config_tStore.zContentControlPassword, CONFIG_PASSWORD_SIZE);
    return ScriptValue_SetInt(ptResult, 0);
}

CONFIG_NATIVE(Config_NativeGetPassword) {
    CONFIG_UNUSED;
    return ScriptValue_SetString(ptResult, Config_tStore.zContentControlPassword);
}

CONFIG_NATIVE(Config_NativeVerifyPassword) {
    (void)pxContext;
    char zPassword[CONFIG_PASSWORD_SIZE];
    // Gives strcmp a terminated string to work on even if reading the argument were to write
    // nothing.
    zPassword[0] = 0;
    Script_GetStringArg(ptArgs, 0, zPassword, sizeof(zPassword));
    // The whole text must match, including upper and lower case. The result is 1 for a match and 0
    // otherwise.
    return ScriptValue_SetInt(ptResult, strcmp(zPassword, Config_tStore.zContentControlPassword) == 0);
}

CONFIG_NATIVE(Config_NativeIsPasswordEnabled) {
    CONFIG_UNUSED;
    // Returns the length of the password, so scripts should test for nonzero rather than for 1.
    return ScriptValue_SetInt(ptResult, (int32)strlen(Config_tStore.zContentControlPassword));
}

CONFIG_NATIVE(Config_NativeZero) {
    CONFIG_UNUSED;
    return ScriptValue_SetInt(ptResult, 0);
}

CONFIG_NATIVE(Config_NativeLoadConfig) {
    CONFIG_UNUSED;
    // Loading and saving use the same file name, so what Config_NativeSaveConfig writes is what
    // this runs. The two literals must be changed together.
    Config_ExecuteConfigScript("LOCAL:config.qsc");
    return ScriptValue_SetInt(ptResult, 0);
}

CONFIG_NATIVE(Config_NativeSaveConfig) {
    CONFIG_UNUSED;
    Config_WriteConfigScript("LOCAL:config.qsc");
    return ScriptValue_SetInt(ptResult, 0);
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/
enum { CONFIG_INT, CONFIG_REAL, CONFIG_TEXT };
// The table drives both registration and removal, so a new native needs only its handler and a row
// here. The compiler does not check that a row's context and result kind suit its handler, so
// compare with a similar row when adding one.
static const struct ConfigMenuNative {
    const char* zName;
    ScriptFunction pfHandler;
    // Its meaning depends on the handler: a field offset from CONFIG_FIELD, a CONFIG_FILL_ number,
    // or null where the handler ignores it.
    void* pxContext;
    int32 nArguments;
    // Must agree with the kind of value the handler sets: CONFIG_REAL with ScriptValue_SetFloat,
    // CONFIG_TEXT with ScriptValue_SetString.
    int32 eResult;
} config_atMenuNatives[] = {
    {"Config_FillPlayerProfileListBox", Config_NativeFillProfiles, nullptr, 0, CONFIG_INT},
    {"Config_GetActivePlayerProfileIndex", Config_NativeGetActiveProfile, nullptr, 0, CONFIG_INT},
    {"Config_SetActivePlayerProfileIndex", Config_NativeSetActiveProfile, nullptr, 1, CONFIG_INT},
    {"Config_CreateNewPlayerProfile", Config_NativeCreateProfile, nullptr, 2, CONFIG_INT},
    {"Config_DeletePlayerProfile", Config_NativeDeleteProfile, nullptr, 1, CONFIG_INT},
    {"Config_GetNumberOfPlayerProfiles", Config_NativeProfileCount, nullptr, 1, CONFIG_INT},
    {"Config_PlayerGetActiveMission", Config_NativePlayerActiveMission, nullptr, 1, CONFIG_INT},
    {"Config_FillMissionSelectionBox", Config_NativeFillMissions, (void*)CONFIG_FILL_SCROLLLIST, 0, CONFIG_INT},
    {"Config_FillMissionPictureBox", Config_NativeFillMissions, (void*)CONFIG_FILL_PICTURES, 0, CONFIG_INT},
    {"Config_FillMissionTextBox", Config_NativeFillMissions, (void*)CONFIG_FILL_TEXTS, 0, CONFIG_INT},
    {"Config_FillDifficultyLevelListBox", Config_NativeFillDifficulties, nullptr, 0, CONFIG_INT},
    {"Config_GetActiveDifficultyLevel", Config_NativeGetDifficulty, nullptr, 0, CONFIG_INT},
    {"Config_SetActiveDifficultyLevel", Config_NativeSetDifficulty, nullptr, 1, CONFIG_INT},
    {"Config_GetLanguageName", Config_NativeGetLanguageName, nullptr, 1, CONFIG_INT},
    {"Config_SoundOptionsSetSoundsEffects", Config_NativeSetFlag, CONFIG_FIELD(isEffects), 1, CONFIG_INT},
    {"Config_SoundOptionsGetSoundsEffects", Config_NativeGetFlag, CONFIG_FIELD(isEffects), 0, CONFIG_INT},
    {"Config_SoundOptionsSetSoundsEffectsVolume", Config_NativeSetReal, CONFIG_FIELD(vEffectsVolume), 1, CONFIG_INT},
    {"Config_SoundOptionsGetSoundsEffectsVolume", Config_NativeGetReal, CONFIG_FIELD(vEffectsVolume), 0, CONFIG_REAL},
    {"Config_SoundOptionsSetMusic", Config_NativeSetFlag, CONFIG_FIELD(isMusic), 1, CONFIG_INT},
    {"Config_SoundOptionsGetMusic", Config_NativeGetFlag, CONFIG_FIELD(isMusic), 0, CONFIG_INT},
    {"Config_SoundOptionsSetMusicVolume", Config_NativeSetReal, CONFIG_FIELD(vMusicVolume), 1, CONFIG_INT},
    {"Config_SoundOptionsGetMusicVolume", Config_NativeGetReal, CONFIG_FIELD(vMusicVolume), 0, CONFIG_REAL},
    {"Config_SoundOptionsSetSpeech", Config_NativeSetFlag, CONFIG_FIELD(isSpeech), 1, CONFIG_INT},
    {"Config_SoundOptionsGetSpeech", Config_NativeGetFlag, CONFIG_FIELD(isSpeech), 0, CONFIG_INT},
    {"Config_SoundOptionsSetSpeechVolume", Config_NativeSetReal, CONFIG_FIELD(vSpeechVolume), 1, CONFIG_INT},
    {"Config_SoundOptionsGetSpeechVolume", Config_NativeGetReal, CONFIG_FIELD(vSpeechVolume), 0, CONFIG_REAL},
    {"Config_SoundOptionsSetReverseStereo", Config_NativeSetFlag, CONFIG_FIELD(isReverseStereo), 1, CONFIG_INT},
    {"Config_SoundOptionsGetReverseStereo", Config_NativeGetFlag, CONFIG_FIELD(isReverseStereo), 0, CONFIG_INT},
    {"Config_Fill3DProviderScrollListBox", Config_NativeFillProviders, nullptr, 0, CONFIG_INT},
    {"Config_GetActive3DProvider", Config_NativeGetProvider, nullptr, 0, CONFIG_INT},
    {"Config_SetActive3DProvider", Config_NativeSetProvider, nullptr, 1, CONFIG_INT},
    {"Config_FillSpeakerSetupListBox", Config_NativeFillSpeakers, nullptr, 0, CONFIG_INT},
    {"Config_GetActiveSpeakerSetup", Config_NativeGetSpeakers, nullptr, 0, CONFIG_INT},
    {"Config_SetActiveSpeakerSetup", Config_NativeSetSpeakers, nullptr, 1, CONFIG_INT},
    {"Config_FillRenderDeviceListBox", Config_NativeFillDevices, nullptr, 0, CONFIG_INT},
    {"Config_GraphicOptionsGetDevice", Config_NativeGetDevice, nullptr, 0, CONFIG_INT},
    {"Config_GraphicOptionsSetDevice", Config_NativeSetDevice, nullptr, 1, CONFIG_INT},
    {"Config_FillScreenResolutionListBox", Config_NativeFillResolutions, nullptr, 1, CONFIG_INT},
    {"Config_GraphicOptionsSetResolution", Config_NativeSetResolution, nullptr, 1, CONFIG_INT},
    {"Config_GraphicOptionsGetResolution", Config_NativeGetResolution, nullptr, 1, CONFIG_INT},
    {"Config_TestFillListBox", Config_NativeTestFill, nullptr, 1, CONFIG_INT},
    {"Config_GraphicOptionsSetGamma", Config_NativeSetGamma, nullptr, 1, CONFIG_INT},
    {"Config_GraphicOptionsGetGamma", Config_NativeGetReal, CONFIG_FIELD(vGamma), 0, CONFIG_REAL},
    {"Config_GraphicOptionsSetCrossHairAlpha", Config_NativeSetReal, CONFIG_FIELD(vCrossHairAlpha), 1, CONFIG_INT},
    {"Config_GraphicOptionsGetCrossHairAlpha", Config_NativeGetReal, CONFIG_FIELD(vCrossHairAlpha), 0, CONFIG_REAL},
    {"Config_GraphicOptionsSetCrossHairColourR", Config_NativeSetReal, CONFIG_FIELD(avCrossHairColour[0]), 1, CONFIG_INT},
    {"Config_GraphicOptionsSetCrossHairColourG", Config_NativeSetReal, CONFIG_FIELD(avCrossHairColour[1]), 1, CONFIG_INT},
    {"Config_GraphicOptionsSetCrossHairColourB", Config_NativeSetReal, CONFIG_FIELD(avCrossHairColour[2]), 1, CONFIG_INT},
    {"Config_GraphicOptionsGetCrossHairColourR", Config_NativeGetReal, CONFIG_FIELD(avCrossHairColour[0]), 0, CONFIG_REAL},
    {"Config_GraphicOptionsGetCrossHairColourG", Config_NativeGetReal, CONFIG_FIELD(avCrossHairColour[1]), 0, CONFIG_REAL},
    {"Config_GraphicOptionsGetCrossHairColourB", Config_NativeGetReal, CONFIG_FIELD(avCrossHairColour[2]), 0, CONFIG_REAL},
    {"Config_GraphicOptionsSetTransparency", Config_NativeSetFlag, CONFIG_FIELD(isTransparency), 1, CONFIG_INT},
    {"Config_GraphicOptionsGetTransparency", Config_NativeGetFlag, CONFIG_FIELD(isTransparency), 0, CONFIG_INT},
    {"Config_GameOptionsGraphicsSetThickCrosshair", Config_NativeSetThickCrossHair, nullptr, 1, CONFIG_INT},
    {"Config_GameOptionsGraphicsGetThickCrosshair", Config_NativeGetThickCrossHair, nullptr, 0, CONFIG_INT},
    {"Config_GameOptionsGfxSetForceSoftwareVertexProcessing", Config_NativeSetSoftwareVP, nullptr, 1, CONFIG_INT},
    {"Config_GameOptionsGfxGetForceSoftwareVertexProcessing", Config_NativeGetFlag, CONFIG_FIELD(isForceSoftwareVP), 0,
     CONFIG_INT},
    {"Config_ResetGraphicOptions", Config_NativeResetGraphics, nullptr, 0, CONFIG_INT},
    {"Config_GetCrossHairs", Config_NativeGetCrossHairs, nullptr, 0, CONFIG_INT},
    {"Config_GetActiveCrossHair", Config_NativeGetThickCrossHair, nullptr, 0, CONFIG_INT},
    {"Config_GetRGBA", Config_NativeGetRGBA, nullptr, 0, CONFIG_INT},
    {"Config_GameOptionsInputSetInvertMouse", Config_NativeSetInvertMouse, nullptr, 1, CONFIG_INT},
    {"Config_GameOptionsInputGetInvertMouse", Config_NativeGetInvertMouse, nullptr, 0, CONFIG_INT},
    {"Config_GameOptionsInputSetMouseSensitivity", Config_NativeSetReal, CONFIG_FIELD(vMouseSensitivity), 1, CONFIG_INT},
    {"Config_GameOptionsInputGetMouseSensitivity", Config_NativeGetReal, CONFIG_FIELD(vMouseSensitivity), 0, CONFIG_REAL},
    {"Config_GameOptionsInputSetBloodEnabled", Config_NativeSetBlood, nullptr, 1, CONFIG_INT},
    {"Config_GameOptionsInputGetBloodEnabled", Config_NativeGetFlag, CONFIG_FIELD(isBlood), 0, CONFIG_INT},
    {"Config_SetContentControlPassword", Config_NativeSetPassword, nullptr, 1, CONFIG_INT},
    {"Config_GetContentControlPassword", Config_NativeGetPassword, nullptr, 0, CONFIG_TEXT},
    {"Config_VerifyContentControlPassword", Config_NativeVerifyPassword, nullptr, 1, CONFIG_INT},
    {"Config_IsContentControlPasswordEnabled", Config_NativeIsPasswordEnabled, nullptr, 0, CONFIG_INT},
    {"Config_IsGermany", Config_NativeZero, nullptr, 0, CONFIG_INT},
    {"Config_LoadConfig", Config_NativeLoadConfig, nullptr, 0, CONFIG_INT},
    {"Config_SaveConfig", Config_NativeSaveConfig, nullptr, 0, CONFIG_INT},
};

void Config_RegisterMenuNatives(void) {
    for (const ConfigMenuNative& t : config_atMenuNatives) {
        // Each result kind has its own registration call. Anything other than real or text is
        // registered as an integer function, so a new kind needs its own branch.
        if (t.eResult == CONFIG_REAL)
            Script_RegisterFloatFunction(t.zName, t.pfHandler, t.pxContext, t.nArguments);
        else if (t.eResult == CONFIG_TEXT)
            Script_RegisterStringFunction(t.zName, t.pfHandler, t.pxContext, t.nArguments);
        else
            Script_RegisterIntFunction(t.zName, t.pfHandler, t.pxContext, t.nArguments);
    }
}

void Config_UnregisterMenuNatives(void) {
    // Removes the symbols by name alone, from the same table, so nothing registered above is left
    // behind.
    for (const ConfigMenuNative& t : config_atMenuNatives) Script_UnregisterSymbol(t.zName);
}
