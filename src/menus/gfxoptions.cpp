// The graphics options natives, the list boxes of the device's choices and the options-file lines
// of a profile's graphics settings. The natives that set the level and the detail values change
// the module's scratch record only; Apply copies it into a profile, and nothing here reaches the
// renderer (that is Config_ApplyDetailSettings).
#include "menus/gfxoptions.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "environment/waterrender.h"
#include "game/options/language.h"
#include "menus/listbox.h"
#include "render/d3d/d3dmodel.h"
#include "script/script.h"

// The level and the record are set separately in places, so tSettings need not equal the built-in
// block of eLevel. Static storage matters here: the registration table keeps the addresses of the
// flags inside tSettings as native contexts. Zero start values mean level High and not registered,
// but the record holds no preset until GfxOptions_RegisterNatives fills it.
static struct {
    int32 eLevel;
    ConfigDetail tSettings;
    int isRegistered;
} gfxoptions;

// Each native must have this exact signature to fit the pfHandler field of the registration table.
// Handlers return what ScriptValue_SetInt or ScriptValue_SetFloat gives back; those without a
// result of their own set 0.
#define GFXOPTIONS_NATIVE(name) static ScriptValue* name(ScriptValue* ptResult, void* pxContext, ScriptArgList* ptArgs)
#define GFXOPTIONS_UNUSED (void)pxContext, (void)ptArgs

static int32 GfxOptions_Clamp(int32 n, int32 nMin, int32 nMax) { return n < nMin ? nMin : n > nMax ? nMax : n; }

/*
==============================================================================
NAMES
==============================================================================
*/
static const char* const gfxoptions_azLevels[4] = {"GFXOPTIONS_DETAIL_HIGH", "GFXOPTIONS_DETAIL_MEDIUM",
                                                   "GFXOPTIONS_DETAIL_LOW", "GFXOPTIONS_DETAIL_CUSTOM"};
// In all of these name arrays the index is the option's value. The same arrays feed the options
// writer and the script constants, so reordering one changes the meaning of the stored numbers.
static const char* const gfxoptions_azTextures[3] = {"GFXOPTIONS_TEXTUREDETAIL_HIGH", "GFXOPTIONS_TEXTUREDETAIL_LOW",
                                                     "GFXOPTIONS_TEXTUREDETAIL_ULTRALOW"};
static const char* const gfxoptions_azWater[3] = {"WATERRENDER_QUALITY_NORMAL", "WATERRENDER_QUALITY_HIGH",
                                                  "WATERRENDER_QUALITY_HIGHEST"};
// The index is a mode number and not the sample count: X4 is mode 2 and X6 is mode 3.
static const char* const gfxoptions_azAntialiasing[4] = {"GFXOPTIONS_ANTIALIASING_DISABLED", "GFXOPTIONS_ANTIALIASING_X2",
                                                         "GFXOPTIONS_ANTIALIASING_X4", "GFXOPTIONS_ANTIALIASING_X6"};
static const char* const gfxoptions_azFiltering[3] = {"DIRECT3DRENDER_FILTERINGTYPE_BILINEAR",
                                                      "DIRECT3DRENDER_FILTERINGTYPE_TRILINEAR",
                                                      "DIRECT3DRENDER_FILTERINGTYPE_ANISOTROPIC"};

// The clamp keeps the array index valid for a damaged or foreign profile value: 9 gives the Custom
// name and -1 the High name.
const char* GfxOptions_GetDetailLevelName(int32 eLevel) { return gfxoptions_azLevels[GfxOptions_Clamp(eLevel, 0, 3)]; }
const char* GfxOptions_GetTextureDetailName(int32 eDetail) {
    return gfxoptions_azTextures[GfxOptions_Clamp(eDetail, 0, 2)];
}
// Any value past normal and high is the highest.
const char* GfxOptions_GetWaterQualityName(int32 eQuality) {
    // A negative value also lands on the last name, unlike the level and texture names, where it
    // gives the first.
    return gfxoptions_azWater[eQuality == 0 || eQuality == 1 ? eQuality : 2];
}
const char* GfxOptions_GetAntialiasingName(int32 eMode) {
    // Out-of-range modes fall back to disabled instead of the nearest mode: 4 gives DISABLED, not
    // X6.
    return gfxoptions_azAntialiasing[eMode >= 1 && eMode <= 3 ? eMode : 0];
}
const char* GfxOptions_GetTextureFilteringName(int32 eMode) {
    // As with antialiasing, an unknown mode takes the first name, so 3 is written as bilinear.
    return gfxoptions_azFiltering[eMode == 1 || eMode == 2 ? eMode : 0];
}

/*
==============================================================================
CURRENT SETTINGS
==============================================================================
*/
int32 GfxOptions_GetCurrentLevel(void) { return gfxoptions.eLevel; }
// The pointer leads to the live scratch record, so its contents change with the next Set native or
// GfxOptions_SetLevel. A caller that needs a snapshot must copy the record.
const ConfigDetail* GfxOptions_GetCurrentSettings(void) { return &gfxoptions.tSettings; }

// Replaces the level and the whole record together, so single values set before the call are lost.
// For instance, level 7 is clamped to 3 and then copies ptCustom, while level 1 ignores ptCustom
// and copies the Medium preset.
void GfxOptions_SetLevel(int32 eLevel, const ConfigDetail* ptCustom) {
    gfxoptions.eLevel = GfxOptions_Clamp(eLevel, 0, 3);
    // The test uses the clamped level, not the argument. With Custom and a null ptCustom the
    // preset lookup is made with 3.
    gfxoptions.tSettings =
        gfxoptions.eLevel == GFXOPTIONS_CUSTOM && ptCustom ? *ptCustom : *Config_GetDetailPreset(gfxoptions.eLevel);
}

// Antialiasing and texture filtering are not touched, because they are not part of the scratch
// record. A null profile is ignored, which lets the Apply natives pass on whatever profile lookup
// returned.
void GfxOptions_StoreInProfile(ConfigProfile* ptProfile, int isForce) {
    if (!ptProfile) return;
    ptProfile->eDetailLevel = gfxoptions.eLevel;
    // Without isForce, a fixed level leaves the profile's own detail values as they were, so they
    // are still there if the level later returns to Custom. With isForce they are overwritten by
    // the current record, whatever the level.
    if (isForce || gfxoptions.eLevel == GFXOPTIONS_CUSTOM) ptProfile->tDetail = gfxoptions.tSettings;
}

/*
==============================================================================
OPTIONS-FILE LINES
==============================================================================
*/
static void GfxOptions_Line(void (*pfAppend)(void*, const char*), void* pxText, const char* zFormat, ...)
    __attribute__((format(printf, 3, 4)));
// Formats one line on the stack and hands it to pfAppend. The callback has to use or copy the text
// before it returns, since the buffer ends with this call. Text beyond 159 characters would be cut
// off, including the CR LF, so keep new lines well below that.
static void GfxOptions_Line(void (*pfAppend)(void*, const char*), void* pxText, const char* zFormat, ...) {
    char zLine[160];
    va_list tArgs;
    va_start(tArgs, zFormat);
    vsnprintf(zLine, sizeof(zLine), zFormat, tArgs);
    va_end(tArgs);
    pfAppend(pxText, zLine);
}

// The result is script text, spelled as the words TRUE and FALSE; any nonzero value counts as on.
static const char* GfxOptions_Bool(int32 isOn) { return isOn ? "TRUE" : "FALSE"; }

// The stored settings go out for every level, not only Custom: the last line stores them all.
void GfxOptions_WriteConfig(const ConfigProfile* ptProfile, void (*pfAppend)(void*, const char*), void* pxText) {
    // The profile must not be null. Everything below is read from it and not from the scratch
    // record, so unsaved menu edits do not reach the file.
    const ConfigDetail& t = ptProfile->tDetail;
    // This uses the config-file form of the level setter, which changes the level alone. The
    // script form would load a whole record, and the values written below would then depend on
    // line order.
    GfxOptions_Line(pfAppend, pxText, "GfxOptions_SetDetailLevelFromConfigFile(%s);\r\n",
                    GfxOptions_GetDetailLevelName(ptProfile->eDetailLevel));
    GfxOptions_Line(pfAppend, pxText, "GfxOptions_SetTextureDetailFromScript(%s);\r\n",
                    GfxOptions_GetTextureDetailName(t.eTextureDetail));
    // Two decimals are kept, so a model detail of 0.756 is written as 0.76 and reads back as that.
    GfxOptions_Line(pfAppend, pxText, "GfxOptions_SetModelDetail(%.02f);\r\n", (double)t.vModelDetail);
    GfxOptions_Line(pfAppend, pxText, "GfxOptions_SetStencilShadows(%s);\r\n", GfxOptions_Bool(t.isStencilShadows));
    GfxOptions_Line(pfAppend, pxText, "GfxOptions_SetTextureCompression(%s);\r\n",
                    GfxOptions_Bool(t.isTextureCompression));
    GfxOptions_Line(pfAppend, pxText, "GfxOptions_SetHighQualityForests(%s);\r\n",
                    GfxOptions_Bool(t.isHighQualityForests));
    GfxOptions_Line(pfAppend, pxText, "GfxOptions_SetWindOnForests(%s);\r\n", GfxOptions_Bool(t.isWindOnForests));
    GfxOptions_Line(pfAppend, pxText, "GfxOptions_SetLensFlares(%s);\r\n", GfxOptions_Bool(t.isLensFlares));
    GfxOptions_Line(pfAppend, pxText, "GfxOptions_SetBulletHitEffects(%s);\r\n", GfxOptions_Bool(t.isBulletHitEffects));
    GfxOptions_Line(pfAppend, pxText, "GfxOptions_SetWaterQualityLevel(%s);\r\n",
                    GfxOptions_GetWaterQualityName(t.eWaterQuality));
    GfxOptions_Line(pfAppend, pxText, "GfxOptions_SetTerrainDetailLevel(%.02f);\r\n", (double)t.vTerrainDetail);
    // The Config forms of this line and the next write straight into the last profile when the
    // file is run, so they do not depend on the closing Apply line.
    GfxOptions_Line(pfAppend, pxText, "GfxOptions_ConfigSetAntialiasingMode(%s);\r\n",
                    GfxOptions_GetAntialiasingName(ptProfile->nAntialiasing));
    GfxOptions_Line(pfAppend, pxText, "GfxOptions_ConfigSetTextureFilteringMode(%s);\r\n",
                    GfxOptions_GetTextureFilteringName(ptProfile->nTextureFilter));
    // This has to stay the last line: the detail lines above only fill the scratch level and
    // record, and this call copies them into the last profile. It needs no formatting, so it
    // bypasses GfxOptions_Line.
    pfAppend(pxText, "GfxOptions_ApplyCurrentOptionsToLastPlayerProfile();\r\n");
}

/*
==============================================================================
NATIVES
==============================================================================
*/
static int32 GfxOptions_IntArg(ScriptArgList* ptArgs) { return Script_GetIntArg(ptArgs, 0); }
// Narrows the script's number to float, the type in which the detail record is filled.
static float GfxOptions_FloatArg(ScriptArgList* ptArgs) { return (float)Script_GetFloatArg(ptArgs, 0); }

GFXOPTIONS_NATIVE(GfxOptions_NativeIsCustomDetail) {
    GFXOPTIONS_UNUSED;
    // Tells the state of the scratch level, which may differ from the active profile's level until
    // Apply runs.
    return ScriptValue_SetInt(ptResult, gfxoptions.eLevel == GFXOPTIONS_CUSTOM);
}

// The context is the profile to store into: the active one (menu) or the last one (options file).
enum { GFXOPTIONS_ACTIVE, GFXOPTIONS_LAST };
// The context here is a small number stored in the pointer itself and must never be dereferenced.
// GFXOPTIONS_ACTIVE is 0, so it is the same as a null context.
static ConfigProfile* GfxOptions_Profile(void* pxContext) {
    return (intptr_t)pxContext == GFXOPTIONS_LAST ? Config_GetReadProfile() : Config_GetActiveProfile();
}

GFXOPTIONS_NATIVE(GfxOptions_NativeApply) {
    (void)ptArgs;
    // The force argument is 1, so the record is stored for fixed levels too. After Apply at level
    // Low, the profile's detail values are the Low values plus any single changes made since the
    // level was set.
    GfxOptions_StoreInProfile(GfxOptions_Profile(pxContext), 1);
    return ScriptValue_SetInt(ptResult, 0);
}

// The opposite direction of Apply: it reloads the scratch level and record from the active profile
// and so discards edits that were not applied. An active profile must exist, as it is read without
// a test.
GFXOPTIONS_NATIVE(GfxOptions_NativeGetFromActiveProfile) {
    GFXOPTIONS_UNUSED;
    const ConfigProfile* ptProfile = Config_GetActiveProfile();
    // The profile's own detail values are used only when its level is Custom; for the other levels
    // the built-in preset is taken.
    GfxOptions_SetLevel(ptProfile->eDetailLevel, &ptProfile->tDetail);
    return ScriptValue_SetInt(ptResult, 0);
}

// One body for the six effect flags: the context is the flag's address in the scratch record.
GFXOPTIONS_NATIVE(GfxOptions_NativeIsFlag) {
    (void)ptArgs;
    return ScriptValue_SetInt(ptResult, *static_cast<int32*>(pxContext) != 0);
}
// Stores exactly 0 or 1, so a script argument of 5 becomes 1. The level is left alone: changing a
// flag does not switch it to Custom, and a script that wants that must set the level itself.
GFXOPTIONS_NATIVE(GfxOptions_NativeSetFlag) {
    *static_cast<int32*>(pxContext) = GfxOptions_IntArg(ptArgs) != 0;
    return ScriptValue_SetInt(ptResult, 0);
}

// The entries of a list box, each text the key's translation (the key itself when there is none).
static void GfxOptions_Fill(const char* const* azKeys, int32 nCount) {
    // The language comes from the active profile, which therefore has to exist when a page fills
    // its list boxes.
    int32 eLanguage = Config_GetActiveProfile()->eLanguage;
    // The item number is the loop index, so the key order must match the option's values. That
    // lets a selected item's number be passed directly to the matching Set native.
    for (int32 i = 0; i < nCount; i++) ListBox_AddItem(i, Language_GetString(azKeys[i], eLanguage, 1));
}

GFXOPTIONS_NATIVE(GfxOptions_NativeFillDetailLevels) {
    GFXOPTIONS_UNUSED;
    // Same order as the GFXOPTIONS_ level values: item 3 is Custom.
    static const char* const azKeys[] = {"High Detail", "Medium Detail", "Low Detail", "Custom Detail"};
    GfxOptions_Fill(azKeys, 4);
    return ScriptValue_SetInt(ptResult, 0);
}

GFXOPTIONS_NATIVE(GfxOptions_NativeSetDetailLevelFromScript) {
    (void)pxContext;
    // Choosing Custom brings back the values stored in the active profile, not the ones currently
    // in the scratch record; choosing 0 to 2 loads that preset.
    GfxOptions_SetLevel(GfxOptions_IntArg(ptArgs), &Config_GetActiveProfile()->tDetail);
    return ScriptValue_SetInt(ptResult, 0);
}

GFXOPTIONS_NATIVE(GfxOptions_NativeSetDetailLevelFromConfigFile) {
    (void)pxContext;
    // Only the level changes and the record stays as it is, because the options file sets each
    // value with a line of its own. Loading a preset here could overwrite values that the file has
    // already given.
    gfxoptions.eLevel = GfxOptions_Clamp(GfxOptions_IntArg(ptArgs), 0, 3);
    return ScriptValue_SetInt(ptResult, 0);
}

GFXOPTIONS_NATIVE(GfxOptions_NativeGetDetailLevel) {
    GFXOPTIONS_UNUSED;
    return ScriptValue_SetInt(ptResult, gfxoptions.eLevel);
}

GFXOPTIONS_NATIVE(GfxOptions_NativeFillTextureDetails) {
    GFXOPTIONS_UNUSED;
    // The array position is the texture detail value, so the third entry, Ultra Low, is 2.
    static const char* const azKeys[] = {"High Texture Detail", "Low Texture Detail", "Ultra Low Texture Detail"};
    GfxOptions_Fill(azKeys, 3);
    return ScriptValue_SetInt(ptResult, 0);
}

// Stored as given: the value is held to its range where the settings are applied.
GFXOPTIONS_NATIVE(GfxOptions_NativeSetTextureDetail) {
    (void)pxContext;
    gfxoptions.tSettings.eTextureDetail = GfxOptions_IntArg(ptArgs);
    return ScriptValue_SetInt(ptResult, 0);
}

GFXOPTIONS_NATIVE(GfxOptions_NativeGetTextureDetail) {
    GFXOPTIONS_UNUSED;
    return ScriptValue_SetInt(ptResult, gfxoptions.tSettings.eTextureDetail);
}

GFXOPTIONS_NATIVE(GfxOptions_NativeSetLODBias) {
    (void)pxContext;
    // The bias runs opposite to the model detail and shares its field: a bias of 0.25 is stored as
    // detail 0.75, and a bias of 0 as full detail 1.
    gfxoptions.tSettings.vModelDetail = 1.0f - GfxOptions_FloatArg(ptArgs);
    return ScriptValue_SetInt(ptResult, 0);
}

GFXOPTIONS_NATIVE(GfxOptions_NativeSetModelDetail) {
    (void)pxContext;
    // No limit is applied on storing; the getter below limits what scripts see, while
    // GfxOptions_GetCurrentSettings and Apply pass on the raw value.
    gfxoptions.tSettings.vModelDetail = GfxOptions_FloatArg(ptArgs);
    return ScriptValue_SetInt(ptResult, 0);
}

GFXOPTIONS_NATIVE(GfxOptions_NativeGetModelDetail) {
    GFXOPTIONS_UNUSED;
    float v = gfxoptions.tSettings.vModelDetail;
    // Limits the returned copy only, so a stored 1.5 reads as 1 here while the record keeps 1.5.
    return ScriptValue_SetFloat(ptResult, v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v);
}

// Normal always; high and highest as far as the device goes. Asking moves the renderer's quality,
// so its setting before the question is put back at once.
GFXOPTIONS_NATIVE(GfxOptions_NativeFillWaterQualities) {
    GFXOPTIONS_UNUSED;
    static const char* const azKeys[] = {"Normal Water Quality", "High Water Quality", "Highest Water Quality"};
    int32 eBefore = WaterRender_GetQuality();
    // Asks for more than the highest listed value of 2, so the answer is the device's own limit.
    // The quality must be read before this call and set again after it.
    int32 eHighest = WaterRender_IsSupported(3);
    WaterRender_IsSupported(eBefore);
    // The answer is the highest usable value, so the entry count is one more: 1 gives Normal and
    // High. The clamp keeps the count between 1 and 3, the size of azKeys.
    GfxOptions_Fill(azKeys, 1 + GfxOptions_Clamp(eHighest, 0, 2));
    return ScriptValue_SetInt(ptResult, 0);
}

GFXOPTIONS_NATIVE(GfxOptions_NativeSetWaterQuality) {
    (void)pxContext;
    // Stored without a range check. The options writer names any value other than 0 and 1 as the
    // highest quality.
    gfxoptions.tSettings.eWaterQuality = GfxOptions_IntArg(ptArgs);
    return ScriptValue_SetInt(ptResult, 0);
}

GFXOPTIONS_NATIVE(GfxOptions_NativeGetWaterQuality) {
    GFXOPTIONS_UNUSED;
    return ScriptValue_SetInt(ptResult, gfxoptions.tSettings.eWaterQuality);
}

GFXOPTIONS_NATIVE(GfxOptions_NativeGetTerrainDetail) {
    GFXOPTIONS_UNUSED;
    // Returned as stored, without the limit that the model detail getter applies.
    return ScriptValue_SetFloat(ptResult, gfxoptions.tSettings.vTerrainDetail);
}

GFXOPTIONS_NATIVE(GfxOptions_NativeSetTerrainDetail) {
    (void)pxContext;
    float v = GfxOptions_FloatArg(ptArgs);
    // The negated comparison also catches NaN, for which v >= 0 is false, and turns it into 0.
    // Other values are held to 0 to 1, so -0.5 becomes 0 and 1.2 becomes 1.
    gfxoptions.tSettings.vTerrainDetail = !(v >= 0.0f) ? 0.0f : v > 1.0f ? 1.0f : v;
    return ScriptValue_SetInt(ptResult, 0);
}

GFXOPTIONS_NATIVE(GfxOptions_NativeFillAntialiasing) {
    GFXOPTIONS_UNUSED;
    static const char* const azKeys[] = {"Antialiasing Disabled", "Antialiasing x 2", "Antialiasing x 4",
                                         "Antialiasing x 6"};
    // The list is fixed at four entries and does not ask the device, unlike the water and
    // filtering lists.
    GfxOptions_Fill(azKeys, 4);
    return ScriptValue_SetInt(ptResult, 0);
}

// Bilinear always; trilinear and anisotropic as far as the device goes (asking reselects the
// renderer's filter, lowered to that limit).
GFXOPTIONS_NATIVE(GfxOptions_NativeFillFiltering) {
    GFXOPTIONS_UNUSED;
    static const char* const azKeys[] = {"Bilinear Filtering", "Trilinear Filtering", "Anisotropic Filtering"};
    int32 eHighest = Direct3DRender_SelectTextureFilter(Direct3DRender_GetTextureFilter());
    // A limit of 1 gives two entries, bilinear and trilinear. The clamp keeps at least bilinear
    // and never reads past azKeys.
    GfxOptions_Fill(azKeys, 1 + GfxOptions_Clamp(eHighest, 0, 2));
    return ScriptValue_SetInt(ptResult, 0);
}

// The two device modes of a profile by their offset; the context of the Config forms is the last
// profile (the options file), of the others the active one.
struct GfxOptionsMode {
    // Byte offset from the start of ConfigProfile. The field found there must be an int32, because
    // GfxOptions_ModeOf reads and writes it as one.
    size_t nOffset;
    int isLast;
};
// These four records need static storage, as the registration table holds their addresses as
// contexts.
static const GfxOptionsMode gfxoptions_tActiveAntialiasing = {offsetof(ConfigProfile, nAntialiasing), 0};
static const GfxOptionsMode gfxoptions_tLastAntialiasing = {offsetof(ConfigProfile, nAntialiasing), 1};
static const GfxOptionsMode gfxoptions_tActiveFiltering = {offsetof(ConfigProfile, nTextureFilter), 0};
static const GfxOptionsMode gfxoptions_tLastFiltering = {offsetof(ConfigProfile, nTextureFilter), 1};

// Looks the profile up on each call instead of keeping a pointer, so a change of the active
// profile takes effect at once. The result is null when there is no such profile, and both callers
// test for that.
static int32* GfxOptions_ModeOf(void* pxContext) {
    const GfxOptionsMode* ptMode = static_cast<const GfxOptionsMode*>(pxContext);
    ConfigProfile* ptProfile = ptMode->isLast ? Config_GetReadProfile() : Config_GetActiveProfile();
    return ptProfile ? reinterpret_cast<int32*>(reinterpret_cast<char*>(ptProfile) + ptMode->nOffset) : nullptr;
}

GFXOPTIONS_NATIVE(GfxOptions_NativeGetMode) {
    (void)ptArgs;
    int32* pnMode = GfxOptions_ModeOf(pxContext);
    // With no profile the answer is 0, which is antialiasing disabled or bilinear filtering.
    return ScriptValue_SetInt(ptResult, pnMode ? *pnMode : 0);
}

GFXOPTIONS_NATIVE(GfxOptions_NativeSetMode) {
    int32* pnMode = GfxOptions_ModeOf(pxContext);
    // Writes into the profile immediately, with no Apply needed and no range check. Without a
    // profile the call does nothing.
    if (pnMode) *pnMode = GfxOptions_IntArg(ptArgs);
    return ScriptValue_SetInt(ptResult, 0);
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/
enum { GFXOPTIONS_INT, GFXOPTIONS_REAL };
// One table row per script name. pxContext is passed to the handler and has a different meaning
// per handler: a flag's address, a mode record, or a small number choosing the profile.
struct GfxOptionsNative {
    const char* zName;
    ScriptFunction pfHandler;
    void* pxContext;
    int32 nArguments;
    int32 eResult;
};

// Yields the address of a field in the scratch record, which the flag handlers treat as an int32.
#define GFXOPTIONS_FLAG(field) (static_cast<void*>(&gfxoptions.tSettings.field))
// The const is cast away only because contexts are plain void pointers; GfxOptions_ModeOf casts it
// back and does not write to the record.
#define GFXOPTIONS_MODE(mode) (const_cast<GfxOptionsMode*>(&mode))
// Registration and removal both walk this table, so a new native needs just one row. The setters
// named in GfxOptions_WriteConfig must keep the same spelling here, or saved options files no
// longer run. nArguments has to cover the arguments that the handler reads.
static const GfxOptionsNative gfxoptions_atNatives[] = {
    {"GfxOptions_IsCustomDetail", GfxOptions_NativeIsCustomDetail, nullptr, 0, GFXOPTIONS_INT},
    {"GfxOptions_ApplyCurrentOptions", GfxOptions_NativeApply, (void*)GFXOPTIONS_ACTIVE, 0, GFXOPTIONS_INT},
    {"GfxOptions_ApplyCurrentOptionsToLastPlayerProfile", GfxOptions_NativeApply, (void*)GFXOPTIONS_LAST, 0,
     GFXOPTIONS_INT},
    {"GfxOptions_GetGfxOptionsFromActivePlayerProfile", GfxOptions_NativeGetFromActiveProfile, nullptr, 0,
     GFXOPTIONS_INT},
    {"GfxOptions_IsStencilShadows", GfxOptions_NativeIsFlag, GFXOPTIONS_FLAG(isStencilShadows), 0, GFXOPTIONS_INT},
    {"GfxOptions_IsTextureCompression", GfxOptions_NativeIsFlag, GFXOPTIONS_FLAG(isTextureCompression), 0,
     GFXOPTIONS_INT},
    {"GfxOptions_IsHighQualityForests", GfxOptions_NativeIsFlag, GFXOPTIONS_FLAG(isHighQualityForests), 0,
     GFXOPTIONS_INT},
    {"GfxOptions_IsWindOnForests", GfxOptions_NativeIsFlag, GFXOPTIONS_FLAG(isWindOnForests), 0, GFXOPTIONS_INT},
    {"GfxOptions_IsLensFlares", GfxOptions_NativeIsFlag, GFXOPTIONS_FLAG(isLensFlares), 0, GFXOPTIONS_INT},
    {"GfxOptions_IsBulletHitEffects", GfxOptions_NativeIsFlag, GFXOPTIONS_FLAG(isBulletHitEffects), 0, GFXOPTIONS_INT},
    {"GfxOptions_SetStencilShadows", GfxOptions_NativeSetFlag, GFXOPTIONS_FLAG(isStencilShadows), 1, GFXOPTIONS_INT},
    {"GfxOptions_SetTextureCompression", GfxOptions_NativeSetFlag, GFXOPTIONS_FLAG(isTextureCompression), 1,
     GFXOPTIONS_INT},
    {"GfxOptions_SetHighQualityForests", GfxOptions_NativeSetFlag, GFXOPTIONS_FLAG(isHighQualityForests), 1,
     GFXOPTIONS_INT},
    {"GfxOptions_SetWindOnForests", GfxOptions_NativeSetFlag, GFXOPTIONS_FLAG(isWindOnForests), 1, GFXOPTIONS_INT},
    {"GfxOptions_SetLensFlares", GfxOptions_NativeSetFlag, GFXOPTIONS_FLAG(isLensFlares), 1, GFXOPTIONS_INT},
    {"GfxOptions_SetBulletHitEffects", GfxOptions_NativeSetFlag, GFXOPTIONS_FLAG(isBulletHitEffects), 1,
     GFXOPTIONS_INT},
    {"GfxOptions_FillDetailLevelListBox", GfxOptions_NativeFillDetailLevels, nullptr, 0, GFXOPTIONS_INT},
    {"GfxOptions_SetDetailLevelFromScript", GfxOptions_NativeSetDetailLevelFromScript, nullptr, 1, GFXOPTIONS_INT},
    {"GfxOptions_SetDetailLevelFromConfigFile", GfxOptions_NativeSetDetailLevelFromConfigFile, nullptr, 1,
     GFXOPTIONS_INT},
    {"GfxOptions_GetDetailLevelFromScript", GfxOptions_NativeGetDetailLevel, nullptr, 0, GFXOPTIONS_INT},
    {"GfxOptions_FillTextureDetailListBox", GfxOptions_NativeFillTextureDetails, nullptr, 0, GFXOPTIONS_INT},
    {"GfxOptions_SetTextureDetailFromScript", GfxOptions_NativeSetTextureDetail, nullptr, 1, GFXOPTIONS_INT},
    {"GfxOptions_GetTextureDetailFromScript", GfxOptions_NativeGetTextureDetail, nullptr, 0, GFXOPTIONS_INT},
    {"GfxOptions_SetLODBias", GfxOptions_NativeSetLODBias, nullptr, 1, GFXOPTIONS_INT},
    {"GfxOptions_SetModelDetail", GfxOptions_NativeSetModelDetail, nullptr, 1, GFXOPTIONS_INT},
    {"GfxOptions_GetModelDetail", GfxOptions_NativeGetModelDetail, nullptr, 0, GFXOPTIONS_REAL},
    {"GfxOptions_FillWaterQualityLevelListBox", GfxOptions_NativeFillWaterQualities, nullptr, 0, GFXOPTIONS_INT},
    {"GfxOptions_SetWaterQualityLevel", GfxOptions_NativeSetWaterQuality, nullptr, 1, GFXOPTIONS_INT},
    {"GfxOptions_GetWaterQualityLevel", GfxOptions_NativeGetWaterQuality, nullptr, 0, GFXOPTIONS_INT},
    {"GfxOptions_GetTerrainDetailLevel", GfxOptions_NativeGetTerrainDetail, nullptr, 0, GFXOPTIONS_REAL},
    {"GfxOptions_SetTerrainDetailLevel", GfxOptions_NativeSetTerrainDetail, nullptr, 1, GFXOPTIONS_INT},
    {"GfxOptions_FillAntialiasingModeListBox", GfxOptions_NativeFillAntialiasing, nullptr, 0, GFXOPTIONS_INT},
    {"GfxOptions_GetAntialiasingMode", GfxOptions_NativeGetMode, GFXOPTIONS_MODE(gfxoptions_tActiveAntialiasing), 0,
     GFXOPTIONS_INT},
    {"GfxOptions_SetAntialiasingMode", GfxOptions_NativeSetMode, GFXOPTIONS_MODE(gfxoptions_tActiveAntialiasing), 1,
     GFXOPTIONS_INT},
    {"GfxOptions_ConfigSetAntialiasingMode", GfxOptions_NativeSetMode, GFXOPTIONS_MODE(gfxoptions_tLastAntialiasing),
     1, GFXOPTIONS_INT},
    {"GfxOptions_FillTextureFilteringModeListBox", GfxOptions_NativeFillFiltering, nullptr, 0, GFXOPTIONS_INT},
    {"GfxOptions_GetTextureFilteringMode", GfxOptions_NativeGetMode, GFXOPTIONS_MODE(gfxoptions_tActiveFiltering), 0,
     GFXOPTIONS_INT},
    {"GfxOptions_SetTextureFilteringMode", GfxOptions_NativeSetMode, GFXOPTIONS_MODE(gfxoptions_tActiveFiltering), 1,
     GFXOPTIONS_INT},
    {"GfxOptions_ConfigSetTextureFilteringMode", GfxOptions_NativeSetMode, GFXOPTIONS_MODE(gfxoptions_tLastFiltering),
     1, GFXOPTIONS_INT},
};

// All slots start empty and only the graphics writer is filled in. The record is static because
// installing and removing refer to it by the same address.
static const ConfigSlots gfxoptions_tConfigSlots = [] {
    ConfigSlots t{};
    t.pfWriteGraphicsOptions = GfxOptions_WriteConfig;
    return t;
}();

// Goes through the same arrays as the options writer, so a name written to the file reads back as
// its value: GFXOPTIONS_ANTIALIASING_X4 is 2 both ways. Registration and removal share this walk
// and so cover the same names.
static void GfxOptions_ForEachConstant(void (*pfVisit)(const char* zName, int32 nValue)) {
    for (int32 i = 0; i < 4; i++) pfVisit(gfxoptions_azLevels[i], i);
    for (int32 i = 0; i < 3; i++) pfVisit(gfxoptions_azTextures[i], i);
    for (int32 i = 0; i < 3; i++) pfVisit(gfxoptions_azWater[i], i);
    for (int32 i = 0; i < 4; i++) pfVisit(gfxoptions_azAntialiasing[i], i);
    for (int32 i = 0; i < 3; i++) pfVisit(gfxoptions_azFiltering[i], i);
}

void GfxOptions_RegisterNatives(void) {
    // A second call is ignored, which also keeps it from resetting the scratch settings to High.
    if (gfxoptions.isRegistered) return;
    // Fills the record with a full preset before a script can reach it through the natives.
    GfxOptions_SetLevel(GFXOPTIONS_HIGH, nullptr);
    for (const GfxOptionsNative& t : gfxoptions_atNatives) {
        // The result kind must match the setter used in the handler: rows marked REAL are the ones
        // that answer with ScriptValue_SetFloat.
        if (t.eResult == GFXOPTIONS_REAL)
            Script_RegisterFloatFunction(t.zName, t.pfHandler, t.pxContext, t.nArguments);
        else
            Script_RegisterIntFunction(t.zName, t.pfHandler, t.pxContext, t.nArguments);
    }
    GfxOptions_ForEachConstant(Script_RegisterIntConstant);
    Config_InstallSlots(&gfxoptions_tConfigSlots);
    gfxoptions.isRegistered = 1;
}

void GfxOptions_UnregisterNatives(void) {
    if (!gfxoptions.isRegistered) return;
    // The writer's slot was installed last and is removed first, before the natives that its lines
    // call.
    Config_RemoveSlots(&gfxoptions_tConfigSlots);
    for (const GfxOptionsNative& t : gfxoptions_atNatives) Script_UnregisterSymbol(t.zName);
    // Removal needs only the name. The lambda captures nothing, so it converts to the plain
    // function pointer that the walk expects.
    GfxOptions_ForEachConstant([](const char* zName, int32) { Script_UnregisterSymbol(zName); });
    // Permits a later registration, which starts again from level High.
    gfxoptions.isRegistered = 0;
}
