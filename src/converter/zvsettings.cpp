// The settings every converter reads, the exported setters that guard them, the stacks on which
// writers save and restore four of them, and the option table that names them for the command
// line and for scripts. A stack's pointer stays within 0 to ZARVEL_STACK_SIZE.
#include "converter/zvsettings.h"

#include <cstring>

#include "base/error.h"
#include "converter/zvreport.h"
#include "script/script.h"

// Keeps the converter's settings as plain global integers that the setters, the setting stacks and
// the option table all reach directly, so a change made by one way is seen at once by the others.
// The setters for output mode and texture format check their range, while a push or a write
// through an option's pointer does not. ZvSettings_Init has to run before options are added,
// because it empties the table, and before the settings are read, because nearly all of them are
// zero until then.
int32 Zarvel_nOutputMode;
int32 Zarvel_nConversionMode;
int32 Zarvel_nTransparentColour;
int32 Zarvel_nDither;
int32 Zarvel_nTransparency;
int32 Zarvel_nHalfSize;
int32 Zarvel_nIncludePalette;
int32 Zarvel_nTextureScaleFactor;
int32 Zarvel_nAutoMipMap;
int32 Zarvel_nDebug;
int32 Zarvel_nSemiTransparency;
int32 Zarvel_nEqualTileCheck;
int32 Zarvel_nFlipTileCheck;
int32 Zarvel_nAutoVQ = 1;

/*
==============================================================================
EXPORTED SETTERS
==============================================================================
*/

void zvSetOutputMode(int nMode) {
    // Accepts 0 to 2, so ZARVEL_PLATFORM_PSX (3) and ZARVEL_PLATFORM_N64 (4) are refused although
    // they are defined. A refused value leaves the setting as it was and is reported as a message,
    // not as a counted error.
    if (nMode < ZARVEL_PLATFORM_PC_GLIDE || nMode > ZARVEL_PLATFORM_DREAMCAST) {
        zvMessage(ZARVEL_LEVEL_DETAIL, "zvSetOutputMode(): Illegal or unsupported output mode ignored.");
        return;
    }
    Zarvel_nOutputMode = nMode;
}

void zvSetTextureFormat(int nFormat) {
    // Accepts 1 to 5. ZARVEL_FORMAT_PALETTE4 (0) lies below the range, and
    // ZARVEL_FORMAT_INTENSITY8 (6) and ZARVEL_FORMAT_BUMPMAP (7) above it; these can still be set
    // with Zarvel_PushImageConversionMode.
    if (nFormat < ZARVEL_FORMAT_PALETTE8 || nFormat > ZARVEL_FORMAT_RGB565) {
        zvMessage(ZARVEL_LEVEL_DETAIL, "zvSetTextureFormat() : Illegal or unsupported texture format ignored.");
        return;
    }
    Zarvel_nConversionMode = nFormat;
}

void zvSetTransparency(int isTransparency) { Zarvel_nTransparency = isTransparency; }
void zvSetTransparentColour(int nColour) { Zarvel_nTransparentColour = nColour; }
void zvSetDithering(int isDither) { Zarvel_nDither = isDither; }
// A value set between a push and its pop is lost, since the pop writes the saved value back over
// it.
void zvSetAutoMipmap(int isAutoMipMap) { Zarvel_nAutoMipMap = isAutoMipMap; }
// The console texture writer has an option of its own for this.
void zvSetAutoVQ(int isAutoVQ) { Zarvel_nAutoVQ = isAutoVQ; }

/*
==============================================================================
SETTING STACKS
==============================================================================
*/

// A stack of saved values of one setting; nSP counts down from ZARVEL_STACK_SIZE (empty).
struct ZarvelSettingStack {
    int32* pnSetting;
    int32 anValue[ZARVEL_STACK_SIZE];
    int32 nSP;
};

// The stack starts empty even before ZvSettings_Init, because its pointer is initialised to
// ZARVEL_STACK_SIZE and not left at 0, which would mean full.
static ZarvelSettingStack Zarvel_tAutoMipMapStack = {&Zarvel_nAutoMipMap, {}, ZARVEL_STACK_SIZE};
static ZarvelSettingStack Zarvel_tImageConversionModeStack = {&Zarvel_nConversionMode, {}, ZARVEL_STACK_SIZE};
static ZarvelSettingStack Zarvel_tTextureScaleFactorStack = {&Zarvel_nTextureScaleFactor, {}, ZARVEL_STACK_SIZE};
static ZarvelSettingStack Zarvel_tEqualCheckEnabledStack = {&Zarvel_nEqualTileCheck, {}, ZARVEL_STACK_SIZE};

static void Zarvel_Push(ZarvelSettingStack* ptStack, int32 nValue) {
    QCHECK(ptStack->nSP > 0 && ptStack->nSP <= ZARVEL_STACK_SIZE, "Setting stack overflow.");
    // The first push lowers nSP from 16 to 15 and saves in slot 15; the sixteenth saves in slot 0
    // and leaves nSP at 0, where the check above stops a further push.
    ptStack->anValue[--ptStack->nSP] = *ptStack->pnSetting;
    *ptStack->pnSetting = nValue;
}

static void Zarvel_Pop(ZarvelSettingStack* ptStack) {
    QCHECK(ptStack->nSP >= 0 && ptStack->nSP < ZARVEL_STACK_SIZE, "Setting stack underflow.");
    *ptStack->pnSetting = ptStack->anValue[ptStack->nSP++];
}

void Zarvel_PushAutoMipMap(int32 nValue) { Zarvel_Push(&Zarvel_tAutoMipMapStack, nValue); }
void Zarvel_PopAutoMipMap(void) { Zarvel_Pop(&Zarvel_tAutoMipMapStack); }
void Zarvel_PushImageConversionMode(int32 nValue) { Zarvel_Push(&Zarvel_tImageConversionModeStack, nValue); }
void Zarvel_PopImageConversionMode(void) { Zarvel_Pop(&Zarvel_tImageConversionModeStack); }
void Zarvel_PushTextureScaleFactor(int32 nValue) { Zarvel_Push(&Zarvel_tTextureScaleFactorStack, nValue); }
void Zarvel_PopTextureScaleFactor(void) { Zarvel_Pop(&Zarvel_tTextureScaleFactorStack); }
void Zarvel_PushEqualCheckEnabled(int32 nValue) { Zarvel_Push(&Zarvel_tEqualCheckEnabledStack, nValue); }
void Zarvel_PopEqualCheckEnabled(void) { Zarvel_Pop(&Zarvel_tEqualCheckEnabledStack); }

/*
==============================================================================
OPTION TABLE
==============================================================================
*/

static ZarvelOption Zarvel_atOption[ZARVEL_MAXOPTIONS];
static int32 Zarvel_nOptions;

int32 Zarvel_GetOptionCount(void) { return Zarvel_nOptions; }

const ZarvelOption* ZvSettings_GetOption(int32 nOption) {
    // The cast turns a negative index into a very large number, so one comparison refuses both
    // ends of the range.
    QASSERT((uint32)nOption < (uint32)Zarvel_nOptions);
    return &Zarvel_atOption[nOption];
}

void zvNewOption(const char* zOptionName, const char* zOptionSyntax, const char* zOptionHelp, int eOptionType,
                 void* pxOptionData, int nOptionDataSize) {
    QCHECK(zOptionName, "zOptionName");
    QCHECK(Zarvel_nOptions < 256, "Zarvel_nOptions < 256");
    QCHECK(pxOptionData, "pxOptionData");
    switch (eOptionType) {
        // A flag gets no script variable, so scripts cannot reach it by name through this table,
        // but it still needs a data pointer.
        case ZARVEL_OPTION_FLAG: break;
        case ZARVEL_OPTION_INT: Script_RegisterIntVariable(zOptionName, static_cast<int32*>(pxOptionData)); break;
        case ZARVEL_OPTION_STRING:
            QCHECK(nOptionDataSize != 0, "nOptionDataSize");
            Script_RegisterStringVariable(zOptionName, static_cast<char*>(pxOptionData), nOptionDataSize);
            break;
        default: Error_FatalExit("Illegal option type.");
    }
    // The row keeps the pointers and not copies, so the strings and the data must live as long as
    // the table is used.
    Zarvel_atOption[Zarvel_nOptions] = {zOptionName, zOptionSyntax, zOptionHelp, eOptionType, pxOptionData,
                                        nOptionDataSize};
    Zarvel_nOptions++;
}

const ZarvelOption* ZvSettings_FindOption(const char* zName) {
    // With two options of the same name the one added first is found, as zvNewOption does not look
    // for duplicates.
    for (int32 i = 0; i < Zarvel_nOptions; i++)
        if (strcmp(Zarvel_atOption[i].zName, zName) == 0) return &Zarvel_atOption[i];
    return nullptr;
}

/*
==============================================================================
START
==============================================================================
*/

void ZvSettings_Init(void) {
    // Old rows stay in the array but can no longer be reached, and script variables already
    // registered are not removed here.
    Zarvel_nOptions = 0;
    Zarvel_nOutputMode = ZARVEL_PLATFORM_PC_GLIDE;
    Zarvel_nConversionMode = ZARVEL_FORMAT_ARGB1555;
    Zarvel_nTransparentColour = 0;
    Zarvel_nDither = 1;
    Zarvel_nTransparency = 1;
    Zarvel_nHalfSize = 0;
    Zarvel_nIncludePalette = 1;
    Zarvel_nTextureScaleFactor = 5;
    Zarvel_nAutoMipMap = 1;
    Zarvel_nDebug = 0;
    Zarvel_nSemiTransparency = 1;
    Zarvel_nEqualTileCheck = 0;
    Zarvel_nFlipTileCheck = 0;
    Zarvel_nAutoVQ = 1;
    // Resetting the pointer drops pending saved values without restoring them, so a pop that
    // belongs to an earlier push would then fail its check.
    Zarvel_tAutoMipMapStack.nSP = ZARVEL_STACK_SIZE;
    Zarvel_tImageConversionModeStack.nSP = ZARVEL_STACK_SIZE;
    Zarvel_tTextureScaleFactorStack.nSP = ZARVEL_STACK_SIZE;
    Zarvel_tEqualCheckEnabledStack.nSP = ZARVEL_STACK_SIZE;
}
