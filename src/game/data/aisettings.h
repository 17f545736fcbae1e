// AI difficulty settings and damage multipliers: the behaviour values of the computer-controlled
// soldiers come from the AI settings script, which fills one base item per soldier type
// (HumanAIConfigItem, "isBaseData" 1) and one scale item per difficulty level under the one
// HumanAIConfig task. When a soldier's brain is set up, each value is its type's base value times
// the level difficulty's scale value, converted to the units the AI uses.
#pragma once

#include "base/qtypes.h"
#include "task/qtask.h"

#define AISETTINGS_SOLDIER_TYPES 6
#define AISETTINGS_DIFFICULTIES 3
#define AISETTINGS_ZONES 17

// The values of an item in the order of its parameters ("Accuracy values" sits between
// AISETTINGS_ACCURACY_MAX_RANGE and AISETTINGS_ANIM_SPEED).
enum {
    AISETTINGS_DANGER_TIMEOUT,
    AISETTINGS_INQUIRE_TIMEOUT,
    AISETTINGS_DETECTION_TIME_DISTANCE,
    AISETTINGS_MIN_RANGE_ACCURACY,
    AISETTINGS_MED_RANGE_ACCURACY,
    AISETTINGS_MAX_RANGE_ACCURACY,
    AISETTINGS_ACCURACY_MED_RANGE,
    AISETTINGS_ACCURACY_MAX_RANGE,
    AISETTINGS_ANIM_SPEED,
    AISETTINGS_CLOSE_COMBAT_DAMAGE,
    AISETTINGS_COMBAT_VIEW1_ALPHA,
    AISETTINGS_COMBAT_VIEW1_LENGTH,
    AISETTINGS_COMBAT_VIEW2_ALPHA,
    AISETTINGS_COMBAT_VIEW2_LENGTH,
    AISETTINGS_EVASIVE_ACTION_PROB,
    AISETTINGS_GRENADE_TIMER,
    AISETTINGS_GRENADE_REACTION_PROB,
    AISETTINGS_GRENADE_THROW_PROB,
    AISETTINGS_HIT_POINTS,
    AISETTINGS_HIT_ANIM_THRESHOLD,
    AISETTINGS_IDLE_ANIM_FREQ,
    AISETTINGS_IDLE_VIEW1_ALPHA,
    AISETTINGS_IDLE_VIEW1_LENGTH,
    AISETTINGS_IDLE_VIEW2_ALPHA,
    AISETTINGS_IDLE_VIEW2_LENGTH,
    AISETTINGS_INV_SHOUT_FREQ,
    AISETTINGS_INV_VIEW1_ALPHA,
    AISETTINGS_INV_VIEW1_LENGTH,
    AISETTINGS_INV_VIEW2_ALPHA,
    AISETTINGS_INV_VIEW2_LENGTH,
    AISETTINGS_MIN_FIRE_INTERVAL,
    AISETTINGS_PERCENT_FIRE_PER_BURST,
    AISETTINGS_MAX_TRACKING_DIST,
    AISETTINGS_MAX_TRACKING_TIME,
    AISETTINGS_DETECTION_TO_ATTACK_TIME,
    AISETTINGS_VALUES,  // the 17 damage multipliers follow
};

struct HumanAIConfigItem {
    QTask tQTask;
    char zAIType[256];  // soldier type or difficulty name, evaluated as a script constant
    uint8 isBaseData;
    float avValue[AISETTINGS_VALUES];
    float avDamage[AISETTINGS_ZONES];  // right foot ... head
    char zAccuracyText[256];           // "Accuracy values", shown only
    int32 nIndex;                      // the evaluated "AI Type"
};

// What the AI record gets: every value converted, the two accuracy bases and the hit points.
struct AISettingsValues {
    float avValue[AISETTINGS_VALUES];
    float vAccuracyBaseMed;  // (Med / Min)^(1 / medium range)
    float vAccuracyBaseMax;  // (Max / Med)^(1 / (maximum range - medium range))
};

// The creation context of an item made by the program (a script's items have none).
struct HumanAIConfigItemContext {
    const char* zName;
    int32 isBaseData;
};

void HumanAIConfig_RegisterTaskTypes(void);
void HumanAIConfig_UnregisterTaskTypes(void);

// Makes the config task under the parent, registers the DIFF_SCALE_ constants, runs
// "LOCAL:common/ai/settings.qsc" into it and files its items; missing items get the defaults.
QTask* AISettings_Load(QTask* ptParent);
// The level's difficulty index (0 to 2) while a level runs, -1 without one.
void AISettings_SetLevelDifficulty(int32 eDifficulty);
// The values of a soldier type at the level's difficulty; 0 (nothing written) without a config,
// an active profile, a base item of that type or a running level.
int AISettings_ComputeValues(int32 eSoldierType, AISettingsValues* ptValues);
// The accuracy curve: a x e^g below c; beyond, g held within 1 and d, b x f^(g - c).
float AISettings_ScaleByDifficulty(float a, float b, float c, float d, float e, float f, float g);
// The accuracy of a shot at a distance d (world units) from a brain's settings: minimum x k1^d
// below the medium range; beyond it, d held within 1 and the maximum range, medium x k2^(d - medium).
float AISettings_AccuracyAtDistance(float vMinAccuracy, float vMedAccuracy, float vMedRange, float vMaxRange,
                                    float k1, float k2, float vDistance);
// The base of an accuracy exponent: (vTo / vFrom)^(1 / vSpan); 1 for a span that is not positive
// (equal ranges would divide by zero) or a start of 0.
float AISettings_AccuracyBase(float vFrom, float vTo, float vSpan);

QTask* AISettings_GetConfig(void);
HumanAIConfigItem* AISettings_GetBaseItem(int32 eSoldierType);
HumanAIConfigItem* AISettings_GetScaleItem(int32 eDifficulty);
uint16 HumanAIConfig_GetType(void);
uint16 HumanAIConfigItem_GetType(void);
