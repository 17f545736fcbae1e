// The options store and the options file "LOCAL:config.qsc": the profile table, its defaults, the
// keyword natives the file is made of, its reader and its writer. The profiles in use always fill
// slots 0 to nProfiles - 1, and every index taken from a file is checked before it is used.
#include "game/options/config.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "base/appcontext.h"
#include "base/error.h"
#include "base/file.h"
#include "base/resource.h"
#include "base/tempfile.h"
#include "environment/forestrender.h"
#include "environment/terrain.h"
#include "environment/waterrender.h"
#include "game/options/configinternal.h"
#include "game/options/language.h"
#include "platform/hostfs/hostfs.h"
#include "render/d3d/direct3d.h"
#include "render/display.h"
#include "script/script.h"
#include "sound/sounddevice.h"

ConfigStore Config_tStore;

static const ConfigDetail config_atDetailPresets[4] = {
    {0, 1.0f, 1, 0, 1, 1, 1, 1, 1, 0.75f},
    {1, 1.0f, 1, 1, 1, 1, 0, 1, 1, 0.5f},
    {2, 0.75f, 0, 1, 0, 0, 0, 0, 0, 0.25f},
    {0, 1.0f, 1, 0, 1, 1, 1, 1, 1, 0.5f},
};

static const char* const config_azDifficulties[CONFIG_DIFFICULTIES] = {"GD_1", "GD_2", "GD_3"};

SLOTS_DEFINE(Config, ConfigSlots, CONFIG_SLOTS)

void Config_CopyText(char* zOut, size_t nSize, const char* zText) {
    snprintf(zOut, nSize, "%s", zText ? zText : "");
}

static int Config_HasDisplay(void) { return !AppContext_IsDedicatedServer() && AppContext_IsDisplayEnabled(); }

/*
==============================================================================
SLOTS AND DEFAULTS
==============================================================================
*/
static void Config_SetCustomDetail(ConfigProfile* ptProfile) {
    ptProfile->eDetailLevel = 0;
    ptProfile->tDetail = config_atDetailPresets[3];
}

void Config_InitProfileSlot(int32 nSlot) {
    if ((uint32)nSlot >= CONFIG_MAX_PROFILES) return;
    ConfigProfile* ptProfile = &Config_tStore.atProfiles[nSlot];
    memset(ptProfile, 0, sizeof(*ptProfile));
    ptProfile->vCrossHairThickness = 1.0f;
    ptProfile->avCrossHairColour[0] = 1.0f;
    ptProfile->avCrossHairColour[1] = 0.25f;
    ptProfile->avCrossHairColour[2] = 0.0f;
    Config_SetCustomDetail(ptProfile);
    ptProfile->n3DProvider = SoundDevice_GetCurrentProvider();
}

void Config_ResetGraphicOptions(void) {
    ConfigProfile* ptProfile = Config_GetActiveProfile();
    ptProfile->isTransparency = 1;
    ptProfile->aisGraphicsFlags[0] = ptProfile->aisGraphicsFlags[1] = 1;
    ptProfile->nBitsPerPixel = 32;
    ptProfile->nWidth = Config_HasDisplay() ? 1024 : 640;
    ptProfile->nHeight = Config_HasDisplay() ? 768 : 480;
    ptProfile->zDevice[0] = ptProfile->zDeviceDescription[0] = 0;
    ptProfile->vGamma = 0.0f;
    ptProfile->vCrossHairAlpha = 1.0f;
    ptProfile->vCrossHairThickness = 1.0f;
    ptProfile->avCrossHairColour[0] = 1.0f;
    ptProfile->avCrossHairColour[1] = 0.25f;
    ptProfile->avCrossHairColour[2] = 0.0f;
    ptProfile->nTextureFilter = 1;
    ptProfile->nAntialiasing = 0;
    Config_SetCustomDetail(ptProfile);
    if (Config_GetSlots()->pfSetGamma) Config_GetSlots()->pfSetGamma(1.0f);
    ptProfile->isForceSoftwareVP =
        Config_GetSlots()->pfGetForceSoftwareVP ? (uint8)(Config_GetSlots()->pfGetForceSoftwareVP() != 0) : 0;
}

// The language of the country the system names; anything unknown is English.
static int32 Config_LanguageOfCountry(const char* zCountry) {
    static const char* const azCountries[] = {"USA", "Germany", "France", "Spain", "Italy"};
    for (int32 i = 0; i < 5; i++)
        if (zCountry && strcasecmp(zCountry, azCountries[i]) == 0) return i + 1;
    return 0;
}

void Config_SetDefaults(void) {
    Config_FreeMissionStats();
    Config_tStore.nProfiles = 1;
    Config_tStore.nActiveProfile = 0;
    ConfigProfile* ptProfile = &Config_tStore.atProfiles[0];
    Config_CopyText(ptProfile->zName, sizeof(ptProfile->zName), "Edrin Holst");
    ptProfile->eDifficulty = 1;
    for (int32 i = 0; i < CONFIG_DIFFICULTIES; i++) ptProfile->aHighestMission[i] = 0;
    ptProfile->eLanguage = Config_LanguageOfCountry(AppContext_GetCountry());
    ptProfile->isBlood = 1;
    Config_ResetGraphicOptions();
    ptProfile->vEffectsVolume = 1.0f;
    ptProfile->vMusicVolume = 0.8f;
    ptProfile->vSpeechVolume = 1.0f;
    ptProfile->n3DProvider = SoundDevice_GetCurrentProvider();
    ptProfile->isEffects = ptProfile->isMusic = ptProfile->isSpeech = 1;
    ptProfile->isReverseStereo = 0;
    ptProfile->eSpeakerSetup = 0;
    Config_ResetKeyBindings();
    Config_NewProfileMissionStats(0);
}

/*
==============================================================================
ACCESSORS
==============================================================================
*/
ConfigProfile* Config_GetActiveProfile(void) { return &Config_tStore.atProfiles[Config_GetActiveProfileIndex()]; }

// The stored index is kept in range by every writer; this is the last guard.
int32 Config_GetActiveProfileIndex(void) {
    return (uint32)Config_tStore.nActiveProfile < CONFIG_MAX_PROFILES ? Config_tStore.nActiveProfile : 0;
}

void Config_SetActiveProfile(int32 nIndex) {
    if (nIndex >= 0 && nIndex < Config_tStore.nProfiles) Config_tStore.nActiveProfile = nIndex;
}

int32 Config_GetProfileCount(void) { return Config_tStore.nProfiles; }

ConfigProfile* Config_GetProfile(int32 nSlot) {
    return (uint32)nSlot < CONFIG_MAX_PROFILES ? &Config_tStore.atProfiles[nSlot] : nullptr;
}

ConfigProfile* Config_GetReadProfile(void) {
    return Config_tStore.nProfiles > 0 ? &Config_tStore.atProfiles[Config_tStore.nProfiles - 1] : nullptr;
}

int32 Config_GetDifficulty(void) { return Config_GetActiveProfile()->eDifficulty; }
const char* Config_GetContentControlPassword(void) { return Config_tStore.zContentControlPassword; }

const ConfigAdapter* Config_GetAdapter(int32 nIndex) {
    return nIndex >= 0 && nIndex < Config_tStore.nAdapters ? &Config_tStore.atAdapters[nIndex] : nullptr;
}
int32 Config_GetAdapterCount(void) { return Config_tStore.nAdapters; }

/*
==============================================================================
KEYWORD NATIVES OF THE OPTIONS FILE
==============================================================================
*/
// Every keyword but the four whole-store ones writes into the profile being read; with none open
// (a hand-made file without GOPlayer) it is ignored.
#define CONFIG_READ_PROFILE(ptProfile)                   \
    ConfigProfile* ptProfile = Config_GetReadProfile(); \
    if (!ptProfile) return ScriptValue_SetInt(ptResult, 0)

static int32 Config_ArgInt(ScriptArgList* ptArgs, int32 n) { return Script_GetIntArg(ptArgs, n); }
static float Config_ArgFloat(ScriptArgList* ptArgs, int32 n) { return (float)Script_GetFloatArg(ptArgs, n); }

static ScriptValue* Config_NativeVersion(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    if (Script_GetNumberOfArguments(ptArgs) == 1) Script_EnableBreak(Config_ArgInt(ptArgs, 0) < CONFIG_OPTIONS_VERSION);
    return ScriptValue_SetInt(ptResult, 0);
}

static ScriptValue* Config_NativeStart(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    Config_FreeMissionStats();
    Config_tStore.nProfiles = 0;
    Config_tStore.nActiveProfile = Config_ArgInt(ptArgs, 0);
    return ScriptValue_SetInt(ptResult, 0);
}

static ScriptValue* Config_NativeContentControlPW(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    Script_GetStringArg(ptArgs, 0, Config_tStore.zContentControlPassword, CONFIG_PASSWORD_SIZE);
    return ScriptValue_SetInt(ptResult, 0);
}

// A seventeenth profile has no slot: it and every keyword until the next GOPlayer are dropped.
static ScriptValue* Config_NativePlayer(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    if (Config_tStore.nProfiles >= CONFIG_MAX_PROFILES) {
        Config_tStore.isReadOverflow = 1;
        return ScriptValue_SetInt(ptResult, 0);
    }
    Config_tStore.isReadOverflow = 0;
    int32 nSlot = Config_tStore.nProfiles++;
    ConfigProfile* ptProfile = &Config_tStore.atProfiles[nSlot];
    ptProfile->nKeyBindings = 0;
    for (int32 i = 0; i < CONFIG_DIFFICULTIES; i++) ptProfile->aHighestMission[i] = 0;
    Config_NewProfileMissionStats(nSlot);
    Script_GetStringArg(ptArgs, 0, ptProfile->zName, CONFIG_NAME_SIZE);
    return ScriptValue_SetInt(ptResult, 0);
}

#undef CONFIG_READ_PROFILE
#define CONFIG_READ_PROFILE(ptProfile)                                            \
    ConfigProfile* ptProfile = Config_GetReadProfile();                          \
    if (!ptProfile || Config_tStore.isReadOverflow) return ScriptValue_SetInt(ptResult, 0)

static ScriptValue* Config_NativeActiveMission(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    CONFIG_READ_PROFILE(ptProfile);
    int32 eDifficulty = Config_ArgInt(ptArgs, 0);
    int32 nPosition = Config_ArgInt(ptArgs, 1);
    if (eDifficulty >= 0 && eDifficulty < CONFIG_DIFFICULTIES && nPosition >= 0)
        ptProfile->aHighestMission[eDifficulty] = nPosition;
    return ScriptValue_SetInt(ptResult, 0);
}

static ScriptValue* Config_NativeMouseInvert(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    CONFIG_READ_PROFILE(ptProfile);
    ptProfile->isMouseNormal = Config_ArgInt(ptArgs, 0);
    return ScriptValue_SetInt(ptResult, 0);
}

static ScriptValue* Config_NativeMouseSensitivity(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    CONFIG_READ_PROFILE(ptProfile);
    ptProfile->vMouseSensitivity = Config_ArgFloat(ptArgs, 0);
    return ScriptValue_SetInt(ptResult, 0);
}

static ScriptValue* Config_NativeRemap(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    CONFIG_READ_PROFILE(ptProfile);
    Config_AddKeyBinding(ptProfile, Config_ArgInt(ptArgs, 0), Config_ArgInt(ptArgs, 1), (uint32)Config_ArgInt(ptArgs, 2));
    return ScriptValue_SetInt(ptResult, 0);
}

static ScriptValue* Config_NativeGfxDisp(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    CONFIG_READ_PROFILE(ptProfile);
    if (Config_HasDisplay()) {
        ptProfile->nWidth = Config_ArgInt(ptArgs, 0);
        ptProfile->nHeight = Config_ArgInt(ptArgs, 1);
    } else {
        ptProfile->nWidth = 640;
        ptProfile->nHeight = 480;
    }
    ptProfile->nBitsPerPixel = Config_ArgInt(ptArgs, 2);
    return ScriptValue_SetInt(ptResult, 0);
}

static ScriptValue* Config_NativeGfxDevice(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    CONFIG_READ_PROFILE(ptProfile);
    Script_GetStringArg(ptArgs, 0, ptProfile->zDevice, CONFIG_DEVICE_SIZE);
    return ScriptValue_SetInt(ptResult, 0);
}

// The float keywords that only store their value, by the field's offset in the profile.
static ScriptValue* Config_NativeStoreFloat(ScriptValue* ptResult, void* pxField, ScriptArgList* ptArgs) {
    CONFIG_READ_PROFILE(ptProfile);
    *(float*)((char*)ptProfile + (size_t)pxField) = Config_ArgFloat(ptArgs, 0);
    return ScriptValue_SetInt(ptResult, 0);
}

static ScriptValue* Config_NativeCrossHairColour(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    CONFIG_READ_PROFILE(ptProfile);
    for (int32 i = 0; i < 3; i++) ptProfile->avCrossHairColour[i] = Config_ArgFloat(ptArgs, i);
    return ScriptValue_SetInt(ptResult, 0);
}

static ScriptValue* Config_NativeForceSoftwareVP(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    CONFIG_READ_PROFILE(ptProfile);
    ptProfile->isForceSoftwareVP = (uint8)Config_ArgInt(ptArgs, 0);
    return ScriptValue_SetInt(ptResult, 0);
}

// Out-of-range values would index the language and difficulty tables: they are ignored.
static ScriptValue* Config_NativeGameLang(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    CONFIG_READ_PROFILE(ptProfile);
    int32 eLanguage = Config_ArgInt(ptArgs, 0);
    if (eLanguage >= 0 && eLanguage < CONFIG_LANGUAGES) ptProfile->eLanguage = eLanguage;
    return ScriptValue_SetInt(ptResult, 0);
}

static ScriptValue* Config_NativeGameDiff(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    CONFIG_READ_PROFILE(ptProfile);
    int32 eDifficulty = Config_ArgInt(ptArgs, 0);
    if (eDifficulty >= 0 && eDifficulty < CONFIG_DIFFICULTIES) ptProfile->eDifficulty = eDifficulty;
    return ScriptValue_SetInt(ptResult, 0);
}

static ScriptValue* Config_NativeIsBlood(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    CONFIG_READ_PROFILE(ptProfile);
    ptProfile->isBlood = (uint8)Config_ArgInt(ptArgs, 0);
    return ScriptValue_SetInt(ptResult, 0);
}

static ScriptValue* Config_NativeHideInventory(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    CONFIG_READ_PROFILE(ptProfile);
    ptProfile->isHideInventory = Config_ArgInt(ptArgs, 0) != 0;
    return ScriptValue_SetInt(ptResult, 0);
}

// GOSoundSpeech, GOSoundMusic, GOSoundFX: the switch and the volume, by the kind in the context.
static ScriptValue* Config_NativeSound(ScriptValue* ptResult, void* pxKind, ScriptArgList* ptArgs) {
    CONFIG_READ_PROFILE(ptProfile);
    uint8 isOn = (uint8)Config_ArgInt(ptArgs, 0);
    float vVolume = Config_ArgFloat(ptArgs, 1);
    switch ((intptr_t)pxKind) {
        case 0: ptProfile->isSpeech = isOn; ptProfile->vSpeechVolume = vVolume; break;
        case 1: ptProfile->isMusic = isOn; ptProfile->vMusicVolume = vVolume; break;
        default: ptProfile->isEffects = isOn; ptProfile->vEffectsVolume = vVolume; break;
    }
    return ScriptValue_SetInt(ptResult, 0);
}

static ScriptValue* Config_Native3DProvider(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    CONFIG_READ_PROFILE(ptProfile);
    ptProfile->n3DProvider = Config_ArgInt(ptArgs, 0);
    return ScriptValue_SetInt(ptResult, 0);
}

static ScriptValue* Config_NativeSpeakerSetup(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    CONFIG_READ_PROFILE(ptProfile);
    ptProfile->eSpeakerSetup = Config_ArgInt(ptArgs, 0);
    SoundDevice_SetSpeakerType(ptProfile->eSpeakerSetup);
    return ScriptValue_SetInt(ptResult, 0);
}

// Ten result integers and the fifteen rank reals of the score settings (the ten settings words
// are the mission's own and are not kept in the file).
static ScriptValue* Config_NativeMissionStats(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    CONFIG_READ_PROFILE(ptProfile);
    if (Script_GetNumberOfArguments(ptArgs) != 25) return ScriptValue_SetInt(ptResult, 0);
    ConfigMissionStats tStats{};
    for (int32 i = 0; i < 10; i++) tStats.anResult[i] = Config_ArgInt(ptArgs, i);
    for (int32 i = 0; i < 15; i++) tStats.avSettings[i] = Config_ArgFloat(ptArgs, 10 + i);
    Config_StoreMissionStats(ptProfile, &tStats);
    return ScriptValue_SetInt(ptResult, 0);
}

static ScriptValue* Config_NativeComplete(ScriptValue* ptResult, void* pxFlag, ScriptArgList*) {
    *(int*)pxFlag = 1;
    return ScriptValue_SetInt(ptResult, 0);
}

static ScriptValue* Config_NativeNothing(ScriptValue* ptResult, void*, ScriptArgList*) {
    return ScriptValue_SetInt(ptResult, 0);
}

#define CONFIG_FIELD(field) ((void*)offsetof(ConfigProfile, field))

static const struct ConfigKeyword {
    const char* zName;
    ScriptFunction pfHandler;
    void* pxContext;
    int32 nArguments;
} config_atKeywords[] = {
    {"GOVersion", Config_NativeVersion, nullptr, 1},
    {"GOStart", Config_NativeStart, nullptr, 1},
    {"GOContentControlPW", Config_NativeContentControlPW, nullptr, 1},
    {"GOPlayer", Config_NativePlayer, nullptr, 1},
    {"GOActiveMission", Config_NativeActiveMission, nullptr, 2},
    {"GOInMouInv", Config_NativeMouseInvert, nullptr, 1},
    {"GOInMouSens", Config_NativeMouseSensitivity, nullptr, 1},
    {"GOInRemap", Config_NativeRemap, nullptr, 3},
    {"GOGfxDisp", Config_NativeGfxDisp, nullptr, 3},
    {"GOGfxDevice", Config_NativeGfxDevice, nullptr, 1},
    {"GOGfxGamma", Config_NativeStoreFloat, CONFIG_FIELD(vGamma), 1},
    {"GOGfxCrossHairAlpha", Config_NativeStoreFloat, CONFIG_FIELD(vCrossHairAlpha), 1},
    {"GoGfxCrossHairThickness", Config_NativeStoreFloat, CONFIG_FIELD(vCrossHairThickness), 1},
    {"GoGfxCrossHairColour", Config_NativeCrossHairColour, nullptr, 3},
    {"GOGfxForceSoftwareVP", Config_NativeForceSoftwareVP, nullptr, 1},
    {"GOGameLang", Config_NativeGameLang, nullptr, 1},
    {"GOGameDiff", Config_NativeGameDiff, nullptr, 1},
    {"GOIsBlood", Config_NativeIsBlood, nullptr, 1},
    {"GOGameIsHideInventory", Config_NativeHideInventory, nullptr, 1},
    {"GOSoundSpeech", Config_NativeSound, (void*)0, 2},
    {"GOSoundMusic", Config_NativeSound, (void*)1, 2},
    {"GOSoundFX", Config_NativeSound, (void*)2, 2},
    {"GO3DSoundProvider", Config_Native3DProvider, nullptr, 1},
    {"GOSpeakerSetup", Config_NativeSpeakerSetup, nullptr, 1},
    {"GOPlayerMissionStats", Config_NativeMissionStats, nullptr, 25},
    {"DefineGameOptions", Config_NativeNothing, nullptr, 1},
};

/*
==============================================================================
REGISTRATION
==============================================================================
*/
// Adapters from the renderer, and each listed mode added to the adapters of its name.
static void Config_FillAdapterTable(void) {
    Config_tStore.nAdapters = 0;
    if (!Config_GetSlots()->pfListAdapters) return;
    Config_tStore.nAdapters = Config_GetSlots()->pfListAdapters(Config_tStore.atAdapters, CONFIG_MAX_ADAPTERS);
    if (Config_tStore.nAdapters < 0) Config_tStore.nAdapters = 0;
    if (Config_tStore.nAdapters > CONFIG_MAX_ADAPTERS) Config_tStore.nAdapters = CONFIG_MAX_ADAPTERS;
    for (int32 i = 0; i < Config_tStore.nAdapters; i++) Config_tStore.atAdapters[i].nModes = 0;
    if (!Config_GetSlots()->pfListModes) return;
    char zAdapter[CONFIG_ADAPTER_NAME_SIZE];
    ConfigDisplayMode tMode;
    for (int32 nMode = 0; Config_GetSlots()->pfListModes(nMode, zAdapter, sizeof(zAdapter), &tMode); nMode++) {
        if (tMode.nWidth < 640 || tMode.nHeight < 480 || tMode.nBitsPerPixel < 16) continue;
        for (int32 i = 0; i < Config_tStore.nAdapters; i++) {
            ConfigAdapter* ptAdapter = &Config_tStore.atAdapters[i];
            if (strcmp(ptAdapter->zName, zAdapter) != 0 || ptAdapter->nModes >= CONFIG_MAX_MODES) continue;
            bool isListed = false;
            for (int32 j = 0; j < ptAdapter->nModes && !isListed; j++)
                isListed = memcmp(&ptAdapter->atModes[j], &tMode, sizeof(tMode)) == 0;
            if (!isListed) ptAdapter->atModes[ptAdapter->nModes++] = tMode;
        }
    }
}

int32 Config_RegisterNatives(void) {
    for (const ConfigKeyword& tKeyword : config_atKeywords)
        Script_RegisterFunction(tKeyword.zName, tKeyword.pfHandler, tKeyword.pxContext, tKeyword.nArguments);
    Config_RegisterMenuNatives();
    Config_RegisterKeyConstants();
    for (int32 i = 0; i < CONFIG_LANGUAGES; i++) Script_RegisterIntConstant(Config_GetLanguageFolderName(i), i);
    for (int32 i = 0; i < CONFIG_DIFFICULTIES; i++) Script_RegisterIntConstant(config_azDifficulties[i], i);
    Config_FillAdapterTable();
    Config_tStore.zContentControlPassword[0] = 0;
    Config_tStore.nProfiles = 0;
    Config_tStore.nActiveProfile = 0;
    for (int32 i = 0; i < CONFIG_MAX_PROFILES; i++) Config_InitProfileSlot(i);
    Config_tStore.isLanguageAlias = 1;
    return 0;
}

void Config_Shutdown(void) {
    for (int32 i = 0; i < CONFIG_MAX_PROFILES; i++) Config_FreeProfileMissionStats(i);
    Language_Unmount();
    Language_FreeMissingTexts();
    Config_UnregisterMenuNatives();
    for (const ConfigKeyword& tKeyword : config_atKeywords) Script_UnregisterSymbol(tKeyword.zName);
}

// What the temporary names of a save end in, after the target's name, process id and count.
#define CONFIG_TEMP_SUFFIX ".tmp"

/*
==============================================================================
READING
==============================================================================
*/
// With compiled scripts the game runs only programs: a source newer than its program (edited by
// hand) is compiled first, and its program takes the old one's place only when it compiles; a
// source that does not compile leaves the last saved program in force (with a warning) instead of
// the defaults, which the next save would write over every profile.
static Script* Config_LoadOptionsScript(const char* zFile) {
    if (!AppContext_UseCompiledScripts()) return Script_Load(zFile);
    char zProgram[FILE_MAXPATH], zTempProgram[TEMPFILE_NAME_SIZE];
    Script_ChangeExtension(zProgram, sizeof(zProgram), zFile, ".qvm");
    FileTime tSource, tProgram;
    bool isSource = File_GetFileTime(&tSource, zFile) == 0;
    bool isProgram = File_GetFileTime(&tProgram, zProgram) == 0;
    if (isSource && (!isProgram || File_CompareFileTime(&tProgram, &tSource) < 0)) {
        char zHostTemp[FILE_MAXPATH * 2], zHostProgram[FILE_MAXPATH * 2];
        bool isCompiled = false;
        // Another game starting from the same folder may compile the same source at once.
        if (TempFile_MakeName(zTempProgram, sizeof(zTempProgram), zProgram, CONFIG_TEMP_SUFFIX))
            Script_CompileFile(zFile, zTempProgram, "Hello, world!");
        if (zTempProgram[0] && Config_GetHostPath(zHostTemp, sizeof(zHostTemp), zTempProgram, &isCompiled) &&
            isCompiled && Config_GetHostPath(zHostProgram, sizeof(zHostProgram), zProgram) &&
            HostFs_Rename(zHostTemp, zHostProgram)) {
            isProgram = true;
        } else {
            if (zTempProgram[0]) File_Remove(zTempProgram);
            if (isProgram) Error_Warning("Options file '%s' does not compile: the last saved options are used.", zFile);
        }
    }
    // The program by its own name: its source's time does not count then.
    return isProgram ? Script_Load(zProgram) : nullptr;
}

void Config_ExecuteConfigScript(const char* zFile) {
    Config_FreeMissionStats();
    Config_SetDefaults();
    int isComplete = 0;
    Script_RegisterFunction("GOComplete", Config_NativeComplete, &isComplete, 0);
    Config_tStore.isReadOverflow = 0;
    Script* ptScript = Config_LoadOptionsScript(zFile);
    if (ptScript) {
        Script_Run(ptScript);
        Script_Free(ptScript);
    }
    Script_EnableBreak(0);
    // Nothing of a partial, old or broken file survives: the defaults again.
    if (!isComplete) Config_SetDefaults();
    // A hand-made file may name an active profile that it does not hold.
    if (Config_tStore.nActiveProfile < 0 || Config_tStore.nActiveProfile >= Config_tStore.nProfiles) Config_tStore.nActiveProfile = 0;
    Script_UnregisterSymbol("GOComplete");
    Config_ValidateDisplaySettings();
    Language_Mount();
}

/*
==============================================================================
WRITING
==============================================================================
*/
static void Config_Append(void* pxText, const char* zLine) { static_cast<std::string*>(pxText)->append(zLine); }

static void Config_AppendFormat(std::string* pzText, const char* zFormat, ...) __attribute__((format(printf, 2, 3)));
static void Config_AppendFormat(std::string* pzText, const char* zFormat, ...) {
    char zLine[1024];
    va_list tArgs;
    va_start(tArgs, zFormat);
    vsnprintf(zLine, sizeof(zLine), zFormat, tArgs);
    va_end(tArgs);
    pzText->append(zLine);
}

// A keyword with one text argument, quoted and escaped by the script language's string rules.
static void Config_AppendString(std::string* pzText, const char* zKeyword, const char* zValue) {
    char zQuoted[CONFIG_DEVICE_SIZE * 2 + 16];
    TaskParams_WriteString(zQuoted, (int32)sizeof(zQuoted), zValue, 1);
    Config_AppendFormat(pzText, "%s(%s);\r\n", zKeyword, zQuoted);
}

static const char* Config_Bool(int isOn) { return isOn ? "TRUE" : "FALSE"; }

static void Config_FormatProfile(std::string* pzText, const ConfigProfile* ptProfile) {
    Config_AppendString(pzText, "GOPlayer", ptProfile->zName);
    for (int32 i = 0; i < CONFIG_DIFFICULTIES; i++)
        Config_AppendFormat(pzText, "%s(%d, %d);\r\n", "GOActiveMission", i, ptProfile->aHighestMission[i]);
    Config_AppendFormat(pzText, "%s(%d);\r\n", "GOInMouInv", ptProfile->isMouseNormal);
    Config_AppendFormat(pzText, "%s(%f);\r\n", "GOInMouSens", ptProfile->vMouseSensitivity);
    Config_WriteInputBindings(ptProfile, Config_Append, pzText);
    Config_AppendFormat(pzText, "%s(%d, %d, %d);\r\n", "GOGfxDisp", ptProfile->nWidth, ptProfile->nHeight,
                        ptProfile->nBitsPerPixel);
    Config_AppendString(pzText, "GOGfxDevice", ptProfile->zDevice);
    Config_AppendFormat(pzText, "%s(%f);\r\n", "GOGfxGamma", ptProfile->vGamma);
    Config_AppendFormat(pzText, "%s(%f);\r\n", "GOGfxCrossHairAlpha", ptProfile->vCrossHairAlpha);
    Config_AppendFormat(pzText, "%s(%f);\r\n", "GoGfxCrossHairThickness", ptProfile->vCrossHairThickness);
    Config_AppendFormat(pzText, "%s(%f, %f, %f);\r\n", "GoGfxCrossHairColour", ptProfile->avCrossHairColour[0],
                        ptProfile->avCrossHairColour[1], ptProfile->avCrossHairColour[2]);
    Config_AppendFormat(pzText, "%s(%s);\r\n", "GOGfxForceSoftwareVP", Config_Bool(ptProfile->isForceSoftwareVP));
    if (Config_GetSlots()->pfWriteGraphicsOptions) Config_GetSlots()->pfWriteGraphicsOptions(ptProfile, Config_Append, pzText);
    int32 eLanguage = (uint32)ptProfile->eLanguage < CONFIG_LANGUAGES ? ptProfile->eLanguage : 0;
    int32 eDifficulty = (uint32)ptProfile->eDifficulty < CONFIG_DIFFICULTIES ? ptProfile->eDifficulty : 1;
    Config_AppendFormat(pzText, "%s(%s);\r\n", "GOGameLang", Config_GetLanguageFolderName(eLanguage));
    Config_AppendFormat(pzText, "%s(%s);\r\n", "GOGameDiff", config_azDifficulties[eDifficulty]);
    Config_AppendFormat(pzText, "%s(%s);\r\n", "GOIsBlood", Config_Bool(ptProfile->isBlood));
    Config_AppendFormat(pzText, "%s(%s);\r\n", "GOGameIsHideInventory", Config_Bool(ptProfile->isHideInventory));
    Config_AppendFormat(pzText, "%s(%d, %f);\r\n", "GOSoundSpeech", ptProfile->isSpeech, ptProfile->vSpeechVolume);
    Config_AppendFormat(pzText, "%s(%d, %f);\r\n", "GOSoundMusic", ptProfile->isMusic, ptProfile->vMusicVolume);
    Config_AppendFormat(pzText, "%s(%d, %f);\r\n", "GOSoundFX", ptProfile->isEffects, ptProfile->vEffectsVolume);
    Config_AppendFormat(pzText, "%s(%d);\r\n", "GO3DSoundProvider", ptProfile->n3DProvider);
    Config_AppendFormat(pzText, "%s(%d);\r\n", "GOSpeakerSetup", ptProfile->eSpeakerSetup);
    Config_ForEachStatsOf(ptProfile, [&](const ConfigMissionStats* ptStats) {
        std::string zLine = "GOPlayerMissionStats(";
        char zNumber[64];
        for (int32 i = 0; i < 10; i++) {
            snprintf(zNumber, sizeof(zNumber), "%d, ", ptStats->anResult[i]);
            zLine += zNumber;
        }
        for (int32 i = 0; i < 15; i++) {
            snprintf(zNumber, sizeof(zNumber), i < 14 ? "%f, " : "%f", ptStats->avSettings[i]);
            zLine += zNumber;
        }
        *pzText += zLine + ");\r\n";
    });
}

std::string Config_FormatConfigScript(void) {
    std::string zText;
    Config_AppendFormat(&zText, "GOVersion(%d);\r\n", CONFIG_OPTIONS_VERSION);
    zText += "BreakScript();\r\n";
    Config_AppendFormat(&zText, "%s(%d);\r\n", "GOStart", Config_GetActiveProfileIndex());
    Config_AppendString(&zText, "GOContentControlPW", Config_tStore.zContentControlPassword);
    for (int32 i = 0; i < Config_tStore.nProfiles && i < CONFIG_MAX_PROFILES; i++) Config_FormatProfile(&zText, &Config_tStore.atProfiles[i]);
    Config_AppendFormat(&zText, "%s();\r\n", "GOComplete");
    return zText;
}

// The host path of a "LOCAL:" (or device-less) name; false for other devices. *pisExists (may
// be null) tells whether the file is there.
bool Config_GetHostPath(char* zOut, size_t nSize, const char* zFile, bool* pisExists) {
    char zResolved[FILE_MAXPATH];
    zOut[0] = 0;
    File_ResolveAliasInto(zResolved, (int32)sizeof(zResolved), zFile, 0, 0, nullptr);
    if (!zResolved[0]) return false;
    const char* zColon = strchr(zResolved, ':');
    if (zColon && strncasecmp(zResolved, "LOCAL:", 6) != 0) return false;
    bool isExists = HostFs_FindPath(zOut, nSize, zColon ? zResolved + 6 : zResolved);
    if (pisExists) *pisExists = isExists;
    return zOut[0] != 0;
}

// Written beside the old files under names of this save alone (base/tempfile.h): the source
// "config.qsc.<process>.<count>.tmp" compiles into "config.qvm.<process>.<count>.tmp"; only when
// both are complete do they replace the old source and program, so a crash, a full disk or a
// failed compile leaves the settings of the last good save for the next start, and two games
// saving at once leave one of the two saves whole.
int Config_WriteConfigScript(const char* zFile) {
    std::string zText = Config_FormatConfigScript();
    char zTempSource[TEMPFILE_NAME_SIZE], zProgram[FILE_MAXPATH], zTempProgram[TEMPFILE_NAME_SIZE];
    File* ptFile = TaskFiles_OpenTemp(zFile, zTempSource);
    if (!ptFile) {
        Error_Warning("Options not saved: cannot create '%s'.", zTempSource[0] ? zTempSource : zFile);
        return 0;
    }
    int isComplete = File_Write(ptFile, zText.data(), (int32)zText.size()) > 0;
    if (File_SyncWithFlags(ptFile, FILE_SYNC_FLUSH) != 0) isComplete = 0;
    File_Delete(ptFile);
    char zHostTempSource[FILE_MAXPATH * 2], zHostSource[FILE_MAXPATH * 2];
    char zHostTempProgram[FILE_MAXPATH * 2], zHostProgram[FILE_MAXPATH * 2];
    Script_ChangeExtension(zProgram, sizeof(zProgram), zFile, ".qvm");
    if (!isComplete || !Config_GetHostPath(zHostTempSource, sizeof(zHostTempSource), zTempSource)) {
        File_Remove(zTempSource);
        Error_Warning("Options not saved: writing '%s' failed.", zTempSource);
        return 0;
    }
    Config_GetHostPath(zHostSource, sizeof(zHostSource), zFile);
    if (AppContext_UseCompiledScripts()) {
        bool isCompiled = false;
        if (TempFile_MakeName(zTempProgram, sizeof(zTempProgram), zProgram, CONFIG_TEMP_SUFFIX))
            Script_CompileFile(zTempSource, zTempProgram, "Hello, world!");
        if (!zTempProgram[0] ||
            !Config_GetHostPath(zHostTempProgram, sizeof(zHostTempProgram), zTempProgram, &isCompiled) || !isCompiled ||
            !Config_GetHostPath(zHostProgram, sizeof(zHostProgram), zProgram) || !zHostSource[0]) {
            File_Remove(zTempSource);
            if (zTempProgram[0]) File_Remove(zTempProgram);
            Error_Warning("Options not saved: '%s' did not compile.", zFile);
            return 0;
        }
        // The program goes first: it is what is read, and it is newer than either source.
        if (!HostFs_Rename(zHostTempProgram, zHostProgram) || !HostFs_Rename(zHostTempSource, zHostSource)) {
            HostFs_Remove(zHostTempProgram);
            HostFs_Remove(zHostTempSource);
            Error_Warning("Options not saved: cannot replace '%s'.", zFile);
            return 0;
        }
        return 1;
    }
    if (!zHostSource[0] || !HostFs_Rename(zHostTempSource, zHostSource)) {
        HostFs_Remove(zHostTempSource);
        Error_Warning("Options not saved: cannot replace '%s'.", zFile);
        return 0;
    }
    return 1;
}

/*
==============================================================================
APPLYING THE GRAPHICS OPTIONS
==============================================================================
*/
// Of the graphics consumers the gamma ramp, the vertex-processing flag, the forest and water
// renderers and the terrain's detail are reached here; the renderer's detail methods take the
// rest when it is built (the values are resolved below).
// Both music factors are the music volume; the music switch is the device's own, so that "Music"
// off keeps every music voice silent whatever volume a script sets later.
void Config_ApplySoundSettings(void) {
    const ConfigProfile* ptProfile = Config_GetActiveProfile();
    SoundDevice_SetMixerVolume(ptProfile->vMusicVolume, ptProfile->vMusicVolume);
    SoundDevice_SetMusicOn(ptProfile->isMusic);
    SoundDevice_SetVoiceVolume(ptProfile->vEffectsVolume);
}

// The game's display mode is the active profile's (the menus keep their own 640 x 480); the
// renderer picks the nearest mode it lists, so a profile from another machine still plays.
void Config_ApplyDisplayMode(void) {
    if (!AppContext_IsDisplayEnabled() || AppContext_IsDedicatedServer()) return;
    const ConfigProfile* ptProfile = Config_GetActiveProfile();
    DisplayMode tMode{};
    tMode.nWidth = ptProfile->nWidth;
    tMode.nHeight = ptProfile->nHeight;
    tMode.nDepth = ptProfile->nBitsPerPixel;
    tMode.nRenderMode = Direct3D_GetRenderMode();
    tMode.nSetToOne = 1;
    tMode.anFlags[0] = tMode.anFlags[1] = 1;
    Config_CopyText(tMode.zDevice, sizeof(tMode.zDevice), ptProfile->zDevice);
    Config_CopyText(tMode.zDescription, sizeof(tMode.zDescription), ptProfile->zDeviceDescription);
    if (Display_GetModeCount() == 0) {
        DisplayAdapter atAdapters[4];
        Display_EnumModes(atAdapters, 4);
    }
    Display_SetMode(&tMode);
    Display_SetClearColour(170, 132, 132);
}

const ConfigDetail* Config_GetDetailPreset(int32 eLevel) {
    return &config_atDetailPresets[eLevel < 0 ? 0 : eLevel > 3 ? 3 : eLevel];
}

static int32 Config_ClampInt(int32 n, int32 nMin, int32 nMax) { return n < nMin ? nMin : n > nMax ? nMax : n; }

void Config_ApplyDetailSettings(void) {
    ConfigProfile* ptProfile = Config_GetActiveProfile();
    int32 eLevel = Config_ClampInt(ptProfile->eDetailLevel, 0, 3);
    ConfigDetail* ptDetail = &Config_tStore.tCurrentDetail;
    *ptDetail = eLevel < 3 ? config_atDetailPresets[eLevel] : ptProfile->tDetail;
    // The options file stores what its lines say: a hand-edited value out of range is held to the
    // range here, where it meets the tables that it indexes.
    ptDetail->eTextureDetail = Config_ClampInt(ptDetail->eTextureDetail, 0, 2);
    float vModel = ptDetail->vModelDetail;
    ptDetail->vModelDetail = !(vModel >= 0.0f) ? 0.0f : vModel > 1.0f ? 1.0f : vModel;  // NaN too
    ptDetail->eWaterQuality = Config_ClampInt(ptDetail->eWaterQuality, 0, 2);
    float e = 1.0f - ptProfile->vGamma;
    e = e < 0.1f ? 0.1f : e > 1.0f ? 1.0f : e;
    if (Config_GetSlots()->pfSetGamma) Config_GetSlots()->pfSetGamma(e);
    if (Config_GetSlots()->pfSetForceSoftwareVP) Config_GetSlots()->pfSetForceSoftwareVP(ptProfile->isForceSoftwareVP);
    // The forest renderer's two switches take the values as they stand.
    ForestRender_SetHighQuality(Config_tStore.tCurrentDetail.isHighQualityForests);
    ForestRender_SetWind(Config_tStore.tCurrentDetail.isWindOnForests);
    // The water quality is what the device can give (the normal one without a device), and that is
    // what the current set keeps.
    WaterRender_IsSupported(Config_tStore.tCurrentDetail.eWaterQuality);
    Config_tStore.tCurrentDetail.eWaterQuality = WaterRender_GetQuality();
    Terrain_SetPlayerDetail(Config_tStore.tCurrentDetail.vTerrainDetail);
}
