// AI difficulty settings: the HumanAIConfig and HumanAIConfigItem task types, the filing of the
// script's items by their "AI Type", the "Accuracy values" text and the values an AI brain gets.
// An "AI Type" outside the slots of its kind is refused with a message instead of being filed
// past them, and an accuracy exponent over a span that is not positive is taken as 1.
#include "game/data/aisettings.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/error.h"
#include "game/options/config.h"
#include "game/data/gamedata.h"
#include "script/script.h"

// Loads AI tuning items from a script, sorts them into base slots by soldier type and scale slots
// by difficulty, and multiplies the two into the numbers a soldier's brain uses. The task types
// must be registered before AISettings_Load, which creates the config task, runs the script
// beneath it, files the resulting children and fills empty slots with defaults.
// AISettings_SetLevelDifficulty then selects the scale item that AISettings_ComputeValues combines
// with a base item. These steps share the static aisettings record, which holds the type ids, the
// current config and the difficulty.
#define AISETTINGS_UNITS_PER_METRE 4096.0f
#define AISETTINGS_TICKS_PER_SECOND 30.0f
#define AISETTINGS_SCRIPT "LOCAL:common/ai/settings.qsc"

// How a product becomes the AI's value.
enum {
    // Also the default branch of AISettings_Convert: the product passes through with no unit
    // change and no limits.
    AICONV_AS_IS,
    AICONV_UNIT,         // clamped to 0..1
    AICONV_PERCENT_MIN,  // x 0.01, at least 0.01
    AICONV_PERCENT_ZERO, // x 0.01, at least 0
    AICONV_METRES_MIN,   // x 4096, at least 1
    AICONV_ANIM,         // clamped to 0.8..1.2
    AICONV_RADIANS,
    AICONV_METRES,
    AICONV_PERCENT,
    AICONV_TICKS,
    AICONV_TICKS_BASE,   // x 30, the base value alone
};

// Row i describes avValue[i], so the rows must stay in the order of the AISETTINGS_ value enum in
// the header. The label doubles as the parameter name at registration, the base fills new base
// items, and the conversion is applied to base times scale. The bracketed ranges are part of the
// label text; nothing here enforces them.
static const struct {
    const char* zLabel;
    float vBase;
    int32 eConversion;
} aisettings_atValues[AISETTINGS_VALUES] = {
    {"DangerTimeout[0..100]", 5, AICONV_AS_IS},
    {"InquireTimeout[0..100]", 5, AICONV_AS_IS},
    {"DetectionTimeDistanceFactor[0..100]", 0.1f, AICONV_UNIT},
    {"MinRangeAccuracy[0..100]", 50, AICONV_PERCENT_MIN},
    {"MedRangeAccuracy[0..100]", 10, AICONV_PERCENT_MIN},
    {"MaxRangeAccuracy[0..100]", 5, AICONV_PERCENT_ZERO},
    {"AccuracyMedRange[0..]", 50, AICONV_METRES_MIN},
    {"AccuracyMaxRange[0..]", 100, AICONV_METRES_MIN},
    {"AnimSpeed[0..1]", 1, AICONV_ANIM},
    {"CloseCombatDamage[0..10]", 1, AICONV_AS_IS},
    {"CombatView1Alpha[0..180]", 30, AICONV_RADIANS},
    {"CombatView1Length[0..500]", 100, AICONV_METRES},
    {"CombatView2Alpha[0..180]", 90, AICONV_RADIANS},
    {"CombatView2Length[0..500]", 10, AICONV_METRES},
    {"EvasiveActionProb[0..100]", 30, AICONV_PERCENT},
    {"GrenadeTimer[0..100]", 4, AICONV_TICKS_BASE},
    {"GrenadeReactionProb[0..100]", 50, AICONV_PERCENT},
    {"GrenadeThrowProb[0..100]", 50, AICONV_PERCENT},
    {"HitPoints[0..100]", 100, AICONV_PERCENT},
    {"HitAnimThreshold[0..100]", 10, AICONV_PERCENT},
    {"IdleAnimFreq[0..100]", 30, AICONV_TICKS},
    {"IdleView1Alpha[0..180]", 20, AICONV_RADIANS},
    {"IdleView1Length[0..500]", 40, AICONV_METRES},
    {"IdleView2Alpha[0..180]", 90, AICONV_RADIANS},
    {"IdleView2Length[0..500]", 5, AICONV_METRES},
    {"InvShoutFreq[0..100]", 10, AICONV_TICKS},
    {"InvView1Alpha[0..180]", 40, AICONV_RADIANS},
    {"InvView1Length[0..500]", 60, AICONV_METRES},
    {"InvView2Alpha[0..180]", 90, AICONV_RADIANS},
    {"InvView2Length[0..500]", 10, AICONV_METRES},
    {"MinFireInterval[0..1]", 0.3f, AICONV_TICKS},
    {"PercentFirecPerBurst[0..100]", 10, AICONV_PERCENT},
    {"MaxTrackingDist[0..500]", 100, AICONV_METRES},
    {"MaxTrackingTime[0..500]", 30, AICONV_TICKS},
    {"DetectionToAttackTime[0..100]", 2, AICONV_TICKS},
};

// The position of a name is its index in avDamage, because registration computes the field's
// offset from it. Reordering the names would attach multipliers to other zones.
static const char* const aisettings_azZones[AISETTINGS_ZONES] = {
    "Damagemultiplier Right Foot [0..100]",      "Damagemultiplier Right Lower Leg [0..100]",
    "Damagemultiplier Right Upper Leg [0..100]", "Damagemultiplier Right Hand [0..100]",
    "Damagemultiplier Right Lower Arm [0..100]", "Damagemultiplier Right Upper Arm [0..100]",
    "Damagemultiplier Left Foot [0..100]",       "Damagemultiplier Left Lower Leg [0..100]",
    "Damagemultiplier Left Upper Leg [0..100]",  "Damagemultiplier Left Hand [0..100]",
    "Damagemultiplier Left Lower Arm [0..100]",  "Damagemultiplier Left Upper Arm [0..100]",
    "Damagemultiplier Upper Body [0..100]",      "Damagemultiplier Chest [0..100]",
    "Damagemultiplier Back [0..100]",            "Damagemultiplier Groin [0..100]",
    "Damagemultiplier Head [0..100]",
};

// Names given to default base items, by slot. Unlike the difficulty names below, these are not
// registered as script constants by AISettings_Load.
static const char* const aisettings_azSoldiers[AISETTINGS_SOLDIER_TYPES] = {
    "HUMANAI_TYPE_C1_NORMAL_SOLDIER", "HUMANAI_TYPE_C1_TOUGH_SOLDIER", "HUMANAI_TYPE_C2_NORMAL_SOLDIER",
    "HUMANAI_TYPE_C2_TOUGH_SOLDIER",  "HUMANAI_TYPE_C3_NORMAL_SOLDIER", "HUMANAI_TYPE_C3_TOUGH_SOLDIER",
};
// The position is the constant's value: AISettings_Load registers these as 0, 1 and 2, which are
// also the scale slots.
static const char* const aisettings_azDifficulties[AISETTINGS_DIFFICULTIES] = {
    "DIFF_SCALE_GD_1", "DIFF_SCALE_GD_2", "DIFF_SCALE_GD_3"};

// The slots point at items that are children of this task. AISettings_Load takes a null slot as
// empty and gives it a default item, so the slots of a new config have to start out null.
struct HumanAIConfig {
    QTask tQTask;
    uint8 isSave;
    HumanAIConfigItem* aptBase[AISETTINGS_SOLDIER_TYPES];
    HumanAIConfigItem* aptScale[AISETTINGS_DIFFICULTIES];
};

// Shared by all functions here. ptConfig is the config loaded last, or null once that one is
// deleted. isConstants records that the difficulty names are registered, so that a second load
// does not register them again.
static struct {
    uint16 eConfig, eItem;
    ParamList* ptConfigList;
    ParamList* ptItemList;
    HumanAIConfig* ptConfig;
    int32 eLevelDifficulty;  // -1: no level running
    int isConstants;
} aisettings = {0, 0, nullptr, nullptr, nullptr, -1, 0};

// The cast relies on tQTask being the first member of HumanAIConfigItem.
static HumanAIConfigItem* AsItem(QTask* ptQTask) { return reinterpret_cast<HumanAIConfigItem*>(ptQTask); }

/*
==============================================================================
ACCURACY
==============================================================================
*/
float AISettings_ScaleByDifficulty(float a, float b, float c, float d, float e, float f, float g) {
    // The near branch decays from a at distance 0, the far branch from b at distance c. With a =
    // 0.5, b = 0.1, c = 204800 (50 m) and e = 0.2^(1/204800), a distance of 25 m gives 0.5 x
    // 0.2^0.5, about 0.22. Past d the curve stays flat.
    if (g < c) return a * powf(e, g);
    if (g > d) g = d;
    if (g < 1.0f) g = 1.0f;
    return b * powf(f, g - c);
}

float AISettings_AccuracyAtDistance(float vMinAccuracy, float vMedAccuracy, float vMedRange, float vMaxRange,
                                    float k1, float k2, float vDistance) {
    return AISettings_ScaleByDifficulty(vMinAccuracy, vMedAccuracy, vMedRange, vMaxRange, k1, k2, vDistance);
}

float AISettings_AccuracyBase(float vFrom, float vTo, float vSpan) {
    // The negated test also catches a NaN span. A base of 1 raised to any distance is 1, so that
    // part of the curve stays at its starting accuracy.
    if (!(vSpan > 0.0f) || vFrom == 0.0f) return 1.0f;
    return powf(vTo / vFrom, 1.0f / vSpan);
}

// "Accuracy values": the curve at 0, 20, ..., 100 metres, in percent.
static void AISettings_BuildAccuracyText(HumanAIConfigItem* ptItem) {
    // Works on the item's own percentages, without difficulty scaling or conversion; just the two
    // ranges are brought to world units. The soldiers' defaults (50, 10 and 5 percent, 50 and 100
    // m) give "50%, 26%, 14%, 9%, 7%, 5%".
    const float* av = ptItem->avValue;
    float vMin = av[AISETTINGS_MIN_RANGE_ACCURACY], vMed = av[AISETTINGS_MED_RANGE_ACCURACY],
          vMax = av[AISETTINGS_MAX_RANGE_ACCURACY];
    float x = av[AISETTINGS_ACCURACY_MED_RANGE] * AISETTINGS_UNITS_PER_METRE;
    float vMaxRange = av[AISETTINGS_ACCURACY_MAX_RANGE] * AISETTINGS_UNITS_PER_METRE;
    float e = AISettings_AccuracyBase(vMin, vMed, x - 1.0f);
    float f = AISettings_AccuracyBase(vMed, vMax, vMaxRange - x);
    ptItem->zAccuracyText[0] = 0;
    size_t nUsed = 0;
    for (int32 i = 0; i <= 5; i++) {
        float g = (float)(i * 20) * AISETTINGS_UNITS_PER_METRE;
        // Adding 0.5 before the truncation rounds to the nearest percent: 13.8 becomes 14, 26.3
        // becomes 26.
        int32 nPercent = (int32)(AISettings_ScaleByDifficulty(vMin, vMed, x, vMaxRange, e, f, g) + 0.5f);
        int n = snprintf(ptItem->zAccuracyText + nUsed, sizeof(ptItem->zAccuracyText) - nUsed, "%s%i%%",
                         i ? ", " : "", nPercent);
        // A return value as large as the remaining space means the text was cut. Stopping here
        // keeps nUsed below the buffer size, so the unsigned subtraction above cannot wrap.
        if (n < 0 || (size_t)n >= sizeof(ptItem->zAccuracyText) - nUsed) break;
        nUsed += (size_t)n;
    }
}

/*
==============================================================================
ITEMS
==============================================================================
*/
static void HumanAIConfigItem_Create(QTask* ptQTask, void* pxContext) {
    HumanAIConfigItem* ptItem = AsItem(ptQTask);
    const HumanAIConfigItemContext* ptContext = static_cast<const HumanAIConfigItemContext*>(pxContext);
    // Without a context the item starts with an empty type and as a scale item. A name longer than
    // the buffer is cut to 255 characters.
    snprintf(ptItem->zAIType, sizeof(ptItem->zAIType), "%s", ptContext && ptContext->zName ? ptContext->zName : "");
    ptItem->isBaseData = ptContext && ptContext->isBaseData ? 1 : 0;
    // A base item starts at the soldiers' defaults, a scale item neutral: every factor 1, the
    // attack delay halved.
    for (int32 i = 0; i < AISETTINGS_VALUES; i++) ptItem->avValue[i] = ptItem->isBaseData ? aisettings_atValues[i].vBase : 1.0f;
    if (!ptItem->isBaseData) ptItem->avValue[AISETTINGS_DETECTION_TO_ATTACK_TIME] = 0.5f;
    for (float& v : ptItem->avDamage) v = 1.0f;
    // Marks the type as not evaluated yet; HumanAIConfigItem_UpdateInternalData sets the real
    // index.
    ptItem->nIndex = -1;
}

// Refreshes what is derived from the parameters. It runs on the update event and is called
// directly for default items. Scale items just get their index; base items also rebuild the
// accuracy text and hand their damage multipliers to the soldier code.
static void HumanAIConfigItem_UpdateInternalData(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    HumanAIConfigItem* ptItem = AsItem(ptQTask);
    ptItem->nIndex = Script_EvaluateInt(ptItem->zAIType);
    if (!ptItem->isBaseData) return;
    AISettings_BuildAccuracyText(ptItem);
    const GameDataSlots* ptSlots = GameData_GetSlots();
    // The unsigned comparison turns a negative index into a huge one, so a single test refuses
    // both ends. The callback slot may be null, in which case the table is not passed on.
    if (ptSlots->pfHumanSoldierSetDamageTable && (uint32)ptItem->nIndex < AISETTINGS_SOLDIER_TYPES)
        ptSlots->pfHumanSoldierSetDamageTable(ptItem->nIndex, ptItem->avDamage);
}

static void HumanAIConfig_Delete(QTask* ptQTask) {
    // Deleting an older config after a newer one was loaded must not clear the pointer to the
    // newer one.
    if (&aisettings.ptConfig->tQTask == ptQTask) aisettings.ptConfig = nullptr;
}

// Registers the config and item types and resets the module's state. The item's field list is
// built in loops from the tables above, so a value added to the enum and its table becomes a
// parameter without further work here.
void HumanAIConfig_RegisterTaskTypes(void) {
    const uint16 eBase = QTask_GetBaseType(), eUpdate = TaskParams_GetUpdateInternalDataEvent();
    // A push button that the files carry all the same.
    static const ParamField atConfigFields[] = {
        PARAM_FIELD("Save all settings", PushButton, HumanAIConfig, isSave, PARAM_FLAGS_ALL),
    };
    const QTaskHandlerRow atConfig[] = {
        {QTASK_EVENT_CREATE, GameData_Ignore},
        {QTASK_EVENT_DELETE, HumanAIConfig_Delete},
        {eUpdate, GameData_Ignore},
    };
    const TaskTypeDesc tConfig = {"HumanAIConfig", (int32)sizeof(HumanAIConfig), eBase,
                                  TASKTYPEDESC_TABLE(atConfigFields), TASKTYPEDESC_TABLE(atConfig),
                                  TASKFILES_SAVE_ALL, &aisettings.ptConfigList};
    aisettings.eConfig = TaskTypeDesc_Register(&tConfig);
    // The type and kind, every value (the accuracy curve, shown only, behind the last range), the
    // damage multipliers.
    ParamField atItemFields[3 + AISETTINGS_VALUES + AISETTINGS_ZONES] = {
        PARAM_FIELD("AI Type", String256, HumanAIConfigItem, zAIType, PARAM_FLAGS_ALL),
        PARAM_FIELD("isBaseData", Bool8, HumanAIConfigItem, isBaseData, PARAM_FLAGS_ALL),
    };
    // Starts after the two fields in the initialiser. Together with the loops and the accuracy
    // text the count ends at exactly the array's size, so another single field needs a larger
    // array.
    int32 nFields = 2;
    for (int32 i = 0; i < AISETTINGS_VALUES; i++) {
        // The offset steps through avValue one float at a time, which ties parameter i to value i.
        atItemFields[nFields++] = PARAM_FIELD_AT(aisettings_atValues[i].zLabel, Real32,
                                                 offsetof(HumanAIConfigItem, avValue) + i * sizeof(float),
                                                 PARAM_FLAGS_ALL);
        if (i == AISETTINGS_ACCURACY_MAX_RANGE)
            atItemFields[nFields++] =
                PARAM_FIELD("Accuracy values", String256, HumanAIConfigItem, zAccuracyText, PARAM_FLAG_SHOWN);
    }
    for (int32 i = 0; i < AISETTINGS_ZONES; i++)
        atItemFields[nFields++] = PARAM_FIELD_AT(aisettings_azZones[i], Real32,
                                                 offsetof(HumanAIConfigItem, avDamage) + i * sizeof(float),
                                                 PARAM_FLAGS_ALL);
    const QTaskHandlerRow atItem[] = {
        {QTASK_EVENT_CREATE, HumanAIConfigItem_Create},
        {eUpdate, HumanAIConfigItem_UpdateInternalData},
    };
    const TaskTypeDesc tItem = {"HumanAIConfigItem", (int32)sizeof(HumanAIConfigItem), eBase, atItemFields, nFields,
                                TASKTYPEDESC_TABLE(atItem), TASKFILES_SAVE_NO_CHILDREN, &aisettings.ptItemList};
    aisettings.eItem = TaskTypeDesc_Register(&tItem);
    // A new registration starts with no config and no running level, so AISettings_ComputeValues
    // returns 0 until both are set again.
    aisettings.ptConfig = nullptr;
    aisettings.eLevelDifficulty = -1;
}

// A later type may take an id given back here: each id becomes undefined.
void HumanAIConfig_UnregisterTaskTypes(void) {
    // The names are removed just when a load registered them, and the flag is cleared so that the
    // next load registers them anew.
    if (aisettings.isConstants)
        for (const char* zName : aisettings_azDifficulties) Script_UnregisterSymbol(zName);
    aisettings.isConstants = 0;
    TaskTypeDesc_Unregister(&aisettings.eItem);
    TaskTypeDesc_Unregister(&aisettings.eConfig);
}

/*
==============================================================================
LOADING
==============================================================================
*/
static HumanAIConfigItem* AISettings_NewItem(HumanAIConfig* ptConfig, const char* zName, int32 isBaseData) {
    // The context lives on the stack, which suffices because the create handler copies the name
    // into the item. The update is then called by hand, so a default item has its index, and a
    // base item its text and damage table, before it is returned.
    HumanAIConfigItemContext tContext = {zName, isBaseData};
    QTask* ptItem = QTask_New(&ptConfig->tQTask, aisettings.eItem, &tContext, __FILE__, __LINE__);
    HumanAIConfigItem_UpdateInternalData(ptItem, nullptr);
    return AsItem(ptItem);
}

// Each item goes into the slot its "AI Type" names; a later item of a slot replaces an earlier one.
static void AISettings_FileItems(HumanAIConfig* ptConfig) {
    // Children of other types are skipped. A replaced item stays a child of the config; just the
    // slot pointer moves on.
    for (QTask* ptChild = QTask_GetFirstChild(&ptConfig->tQTask); ptChild; ptChild = QTask_GetNextSibling(ptChild)) {
        if (QTask_GetType(ptChild) != aisettings.eItem) continue;
        HumanAIConfigItem* ptItem = AsItem(ptChild);
        // Evaluated afresh from the text, so filing does not depend on nIndex having been updated
        // before.
        int32 nIndex = Script_EvaluateInt(ptItem->zAIType);
        int32 nSlots = ptItem->isBaseData ? AISETTINGS_SOLDIER_TYPES : AISETTINGS_DIFFICULTIES;
        // The limit depends on the kind: index 3 is valid for a base item (0 to 5) but refused for
        // a scale item (0 to 2). The cast makes negative values fail too.
        if ((uint32)nIndex >= (uint32)nSlots) {
            Error_Warning("AI settings: \"AI Type\" %s is %d, outside 0 to %d for %s items; item ignored",
                          ptItem->zAIType, nIndex, nSlots - 1, ptItem->isBaseData ? "base" : "scale");
            continue;
        }
        if (ptItem->isBaseData)
            ptConfig->aptBase[nIndex] = ptItem;
        else
            ptConfig->aptScale[nIndex] = ptItem;
    }
}

QTask* AISettings_Load(QTask* ptParent) {
    HumanAIConfig* ptConfig =
        reinterpret_cast<HumanAIConfig*>(QTask_New(ptParent, aisettings.eConfig, nullptr, __FILE__, __LINE__));
    // Must come before the script runs and before default scale items are made, since both may
    // evaluate these names.
    if (!aisettings.isConstants)
        for (int32 i = 0; i < AISETTINGS_DIFFICULTIES; i++) Script_RegisterIntConstant(aisettings_azDifficulties[i], i);
    aisettings.isConstants = 1;
    // From here on the getters refer to the new config, even while its slots are still empty.
    aisettings.ptConfig = ptConfig;
    // A missing or failed script leaves no items: every slot then gets its defaults below.
    Level_RunScript(AISETTINGS_SCRIPT, &ptConfig->tQTask, 0);
    AISettings_FileItems(ptConfig);
    // Runs after filing, so defaults go just into slots the script left empty. Each one is a whole
    // item: a script item with few parameters is not topped up here.
    for (int32 i = 0; i < AISETTINGS_SOLDIER_TYPES; i++)
        if (!ptConfig->aptBase[i]) ptConfig->aptBase[i] = AISettings_NewItem(ptConfig, aisettings_azSoldiers[i], 1);
    for (int32 i = 0; i < AISETTINGS_DIFFICULTIES; i++)
        if (!ptConfig->aptScale[i]) ptConfig->aptScale[i] = AISettings_NewItem(ptConfig, aisettings_azDifficulties[i], 0);
    return &ptConfig->tQTask;
}

// Stored unchecked; AISettings_GetScaleItem does the range test when the value is used.
void AISettings_SetLevelDifficulty(int32 eDifficulty) { aisettings.eLevelDifficulty = eDifficulty; }

// Limits apply after scaling: an animation speed of 1 x 2 is held at 1.2, and an accuracy of 50 x
// 1.5 becomes 0.75. An attack delay of 2 seconds at scale 0.5 becomes 30 ticks.
static float AISettings_Convert(int32 eConversion, float vBase, float vScale) {
    float v = vBase * vScale;
    switch (eConversion) {
        case AICONV_UNIT: return fminf(fmaxf(v, 0.0f), 1.0f);
        // The floor of 0.01 keeps the minimum and medium accuracies above zero, as they are the
        // divisors in AISettings_AccuracyBase. The maximum range accuracy is never a divisor, so
        // it may reach 0.
        case AICONV_PERCENT_MIN: return fmaxf(v * 0.01f, 0.01f);
        case AICONV_PERCENT_ZERO: return fmaxf(v * 0.01f, 0.0f);
        case AICONV_METRES_MIN: return fmaxf(v * AISETTINGS_UNITS_PER_METRE, 1.0f);
        case AICONV_ANIM: return fminf(fmaxf(v, 0.8f), 1.2f);
        case AICONV_RADIANS: return v * 0.017453292f;
        case AICONV_METRES: return v * AISETTINGS_UNITS_PER_METRE;
        // No upper limit: 100 hit points at a scale of 1.5 give 1.5.
        case AICONV_PERCENT: return v * 0.01f;
        case AICONV_TICKS: return v * AISETTINGS_TICKS_PER_SECOND;
        // Ignores the scale, so a grenade timer of 4 seconds is 120 ticks at any difficulty.
        case AICONV_TICKS_BASE: return vBase * AISETTINGS_TICKS_PER_SECOND;
        default: return v;
    }
}

int AISettings_ComputeValues(int32 eSoldierType, AISettingsValues* ptValues) {
    HumanAIConfigItem* ptBase = AISettings_GetBaseItem(eSoldierType);
    HumanAIConfigItem* ptScale = AISettings_GetScaleItem(aisettings.eLevelDifficulty);
    // Checked before the first write, so a failed call leaves the caller's record untouched.
    if (!ptBase || !ptScale || !Config_GetActiveProfile()) return 0;
    for (int32 i = 0; i < AISETTINGS_VALUES; i++)
        ptValues->avValue[i] =
            AISettings_Convert(aisettings_atValues[i].eConversion, ptBase->avValue[i], ptScale->avValue[i]);
    // The bases come from the converted values, so accuracies are fractions and ranges are world
    // units, as AISettings_AccuracyAtDistance expects. Defaults at scale 1 give (0.1 / 0.5)^(1 /
    // 204800) for the medium base.
    const float* av = ptValues->avValue;
    ptValues->vAccuracyBaseMed =
        AISettings_AccuracyBase(av[AISETTINGS_MIN_RANGE_ACCURACY], av[AISETTINGS_MED_RANGE_ACCURACY],
                                av[AISETTINGS_ACCURACY_MED_RANGE]);
    // Scaling can push the medium range up to or past the maximum; the span is then not positive
    // and the base becomes 1.
    ptValues->vAccuracyBaseMax =
        AISettings_AccuracyBase(av[AISETTINGS_MED_RANGE_ACCURACY], av[AISETTINGS_MAX_RANGE_ACCURACY],
                                av[AISETTINGS_ACCURACY_MAX_RANGE] - av[AISETTINGS_ACCURACY_MED_RANGE]);
    return 1;
}

QTask* AISettings_GetConfig(void) { return aisettings.ptConfig ? &aisettings.ptConfig->tQTask : nullptr; }

// Can also return null for a valid type while AISettings_Load has not filled that slot yet.
HumanAIConfigItem* AISettings_GetBaseItem(int32 eSoldierType) {
    if (!aisettings.ptConfig || (uint32)eSoldierType >= AISETTINGS_SOLDIER_TYPES) return nullptr;
    return aisettings.ptConfig->aptBase[eSoldierType];
}

HumanAIConfigItem* AISettings_GetScaleItem(int32 eDifficulty) {
    // The difficulty -1 becomes a huge unsigned number and is refused here, which is how
    // AISettings_ComputeValues notices that no level is running.
    if (!aisettings.ptConfig || (uint32)eDifficulty >= AISETTINGS_DIFFICULTIES) return nullptr;
    return aisettings.ptConfig->aptScale[eDifficulty];
}

// Both ids are 0 before the first registration and must be read again after each new one.
uint16 HumanAIConfig_GetType(void) { return aisettings.eConfig; }
uint16 HumanAIConfigItem_GetType(void) { return aisettings.eItem; }
