// The natives and constants of the AI scripts: the settings setters (with their unit conversions
// and limits), the brain's own values (slots, view, animation table), and the AIAction_* natives
// that fill a parameter block from their arguments and the current event and push an action. A
// native acts on the brain whose script is running (the script-run context of humanaievents.cpp).
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/levelqtaskid.h"
#include "base/qmath.h"
#include "base/qreference.h"
#include "gameplay/ai/actions/aicombat.h"
#include "gameplay/ai/actions/aimoveactions.h"
#include "gameplay/ai/actions/aimovelook.h"
#include "gameplay/ai/brain/actionstack.h"
#include "gameplay/ai/brain/humanai.h"
#include "gameplay/ai/graph/graph.h"
#include "gameplay/humans/human.h"
#include "gameplay/weapons/fire/stationarygun.h"
#include "script/script.h"

// Connects the scripts to the brain through tables of names, handlers and contexts that are walked
// once to register and once to unregister. A script call arrives at a handler with its row's
// context, and the handler finds the brain through the current script run. Setters write straight
// into that brain. Action natives go through AIAction_Begin, fill the words of a block and hand it
// to AIAction_Push, so the action starts only after the run has ended. The word layout a native
// writes is a contract with the start callback it names, and the two must be changed together.
#define AIFUNCTIONS_METRE 4096.0
// Ticks per second: durations arrive from scripts in seconds and are kept in ticks, so 2.5 becomes
// 75.
#define AIFUNCTIONS_TICKS 30.0
#define AIFUNCTIONS_DEGREE (M_PI / 180.0)
// Stands for "no limit" in the setter rows. It is far inside the range of a float, so a value
// clamped to it still survives the narrowing cast in AIFunction_SetSetting as a finite number.
#define AIFUNCTIONS_NO_LIMIT 1e30
#define AIFUNCTIONS_FALL_FLAT_DISTANCE 122880.0  // 30 m
#define AIFUNCTIONS_STAIR_CRITERIA 8             // NODECRITERIA_STAIR

// The result can be null, so a handler has to test it before touching the brain. Natives without a
// brain do nothing, or answer with a default such as -1 or 0.
static HumanAI* AIFunction_Brain(void) { return HumanAI_GetScriptRun()->ptAI; }

/*
==============================================================================
SETTINGS SETTERS
==============================================================================
*/
enum { AICONV_NONE, AICONV_PERCENT, AICONV_TICKS, AICONV_METRES, AICONV_DEGREES };

// One row describes one settings native completely: name, target entry, unit and limits. All rows
// share a single handler, which receives the row as its context, so a new plain setting needs a
// new row and no new function.
struct AISetter {
    const char* zName;
    // Index into tSettings.avValue. It also decides the extra work for AISETTINGS_HIT_POINTS,
    // whose value has to reach the body as well.
    int32 nEntry;  // AISETTINGS_*
    int32 eConversion;
    // Limits are in stored units, not in the script's units: a percent row with 0.01 to 1.0
    // accepts 1 to 100 from the script, and an angle row ending at M_PI / 2.0 stops at 90 degrees.
    double vLowest, vHighest;  // after the conversion
};

// The address of each row is registered as the handler's context, so the table must have static
// storage and must outlive the registration. Row order has no meaning, because the target entry is
// named in the row.
static const AISetter aifunctions_atSetters[] = {
    {"AIFunction_SetMinRangeAccuracy", AISETTINGS_MIN_RANGE_ACCURACY, AICONV_PERCENT, 0.01, 1.0},
    {"AIFunction_SetMedRangeAccuracy", AISETTINGS_MED_RANGE_ACCURACY, AICONV_PERCENT, 0.01, 1.0},
    {"AIFunction_SetMaxRangeAccuracy", AISETTINGS_MAX_RANGE_ACCURACY, AICONV_PERCENT, 0.0, 1.0},
    {"AIFunction_SetAccuracyMedRange", AISETTINGS_ACCURACY_MED_RANGE, AICONV_METRES, 1.0, AIFUNCTIONS_NO_LIMIT},
    {"AIFunction_SetAccuracyMaxRange", AISETTINGS_ACCURACY_MAX_RANGE, AICONV_METRES, 1.0, AIFUNCTIONS_NO_LIMIT},
    {"AIFunction_SetPercentageFiredPerBurst", AISETTINGS_PERCENT_FIRE_PER_BURST, AICONV_PERCENT, -AIFUNCTIONS_NO_LIMIT, AIFUNCTIONS_NO_LIMIT},
    {"AIFunction_SetEvasiveActionProb", AISETTINGS_EVASIVE_ACTION_PROB, AICONV_PERCENT, -AIFUNCTIONS_NO_LIMIT, AIFUNCTIONS_NO_LIMIT},
    {"AIFunction_SetMinDelayBetweenFiring", AISETTINGS_MIN_FIRE_INTERVAL, AICONV_TICKS, -AIFUNCTIONS_NO_LIMIT, AIFUNCTIONS_NO_LIMIT},
    {"AIFunction_SetTrackingTimeout", AISETTINGS_MAX_TRACKING_TIME, AICONV_TICKS, -AIFUNCTIONS_NO_LIMIT, AIFUNCTIONS_NO_LIMIT},
    {"AIFunction_SetTrackingMaxDistance", AISETTINGS_MAX_TRACKING_DIST, AICONV_METRES, -AIFUNCTIONS_NO_LIMIT, AIFUNCTIONS_NO_LIMIT},
    {"AIFunction_SetGrenadeThrowProb", AISETTINGS_GRENADE_THROW_PROB, AICONV_PERCENT, -AIFUNCTIONS_NO_LIMIT, AIFUNCTIONS_NO_LIMIT},
    {"AIFunction_SetGrenadeDetonationTimer", AISETTINGS_GRENADE_TIMER, AICONV_TICKS, -AIFUNCTIONS_NO_LIMIT, AIFUNCTIONS_NO_LIMIT},
    {"AIFunction_SetGrenadeLandingReactionProb", AISETTINGS_GRENADE_REACTION_PROB, AICONV_PERCENT, -AIFUNCTIONS_NO_LIMIT, AIFUNCTIONS_NO_LIMIT},
    {"AIFunction_SetCloseCombatDamage", AISETTINGS_CLOSE_COMBAT_DAMAGE, AICONV_NONE, -AIFUNCTIONS_NO_LIMIT, AIFUNCTIONS_NO_LIMIT},
    {"AIFunction_SetHitPoints", AISETTINGS_HIT_POINTS, AICONV_NONE, -AIFUNCTIONS_NO_LIMIT, AIFUNCTIONS_NO_LIMIT},
    {"AIFunction_SetHitRecoilThreshold", AISETTINGS_HIT_ANIM_THRESHOLD, AICONV_NONE, -AIFUNCTIONS_NO_LIMIT, AIFUNCTIONS_NO_LIMIT},
    {"AIFunction_SetCombatViewCone1Alpha", AISETTINGS_COMBAT_VIEW1_ALPHA, AICONV_DEGREES, 0.0, M_PI / 2.0},
    {"AIFunction_SetCombatViewCone1Length", AISETTINGS_COMBAT_VIEW1_LENGTH, AICONV_METRES, -AIFUNCTIONS_NO_LIMIT, AIFUNCTIONS_NO_LIMIT},
    {"AIFunction_SetCombatViewCone2Alpha", AISETTINGS_COMBAT_VIEW2_ALPHA, AICONV_DEGREES, 0.0, M_PI / 2.0},
    {"AIFunction_SetCombatViewCone2Length", AISETTINGS_COMBAT_VIEW2_LENGTH, AICONV_METRES, -AIFUNCTIONS_NO_LIMIT, AIFUNCTIONS_NO_LIMIT},
    {"AIFunction_SetIdleViewCone1Alpha", AISETTINGS_IDLE_VIEW1_ALPHA, AICONV_DEGREES, 0.0, M_PI / 2.0},
    {"AIFunction_SetIdleViewCone1Length", AISETTINGS_IDLE_VIEW1_LENGTH, AICONV_METRES, -AIFUNCTIONS_NO_LIMIT, AIFUNCTIONS_NO_LIMIT},
    {"AIFunction_SetIdleViewCone2Alpha", AISETTINGS_IDLE_VIEW2_ALPHA, AICONV_DEGREES, 0.0, M_PI / 2.0},
    {"AIFunction_SetIdleViewCone2Length", AISETTINGS_IDLE_VIEW2_LENGTH, AICONV_METRES, -AIFUNCTIONS_NO_LIMIT, AIFUNCTIONS_NO_LIMIT},
    {"AIFunction_SetIdleAnimationFrequency", AISETTINGS_IDLE_ANIM_FREQ, AICONV_TICKS, -AIFUNCTIONS_NO_LIMIT, AIFUNCTIONS_NO_LIMIT},
    {"AIFunction_SetInvestigateViewCone1Alpha", AISETTINGS_INV_VIEW1_ALPHA, AICONV_DEGREES, -AIFUNCTIONS_NO_LIMIT, AIFUNCTIONS_NO_LIMIT},
    {"AIFunction_SetInvestigateViewCone1Length", AISETTINGS_INV_VIEW1_LENGTH, AICONV_METRES, -AIFUNCTIONS_NO_LIMIT, AIFUNCTIONS_NO_LIMIT},
    {"AIFunction_SetInvestigateViewCone2Alpha", AISETTINGS_INV_VIEW2_ALPHA, AICONV_DEGREES, -AIFUNCTIONS_NO_LIMIT, AIFUNCTIONS_NO_LIMIT},
    {"AIFunction_SetInvestigateViewCone2Length", AISETTINGS_INV_VIEW2_LENGTH, AICONV_METRES, -AIFUNCTIONS_NO_LIMIT, AIFUNCTIONS_NO_LIMIT},
    {"AIFunction_SetInvestigateShoutFrequency", AISETTINGS_INV_SHOUT_FREQ, AICONV_TICKS, -AIFUNCTIONS_NO_LIMIT, AIFUNCTIONS_NO_LIMIT},
    {"AIFunction_SetAnimSpeedFactor", AISETTINGS_ANIM_SPEED, AICONV_NONE, -AIFUNCTIONS_NO_LIMIT, AIFUNCTIONS_NO_LIMIT},
};

// Turns a script value into the stored unit. For example 75 percent gives 0.75, 2 seconds give 60
// ticks, 10 metres give 40960 world units and 90 degrees give about 1.571 radians. AICONV_NONE
// falls to the default case and passes through unchanged.
static double AIFunction_Convert(int32 eConversion, double v) {
    switch (eConversion) {
        case AICONV_PERCENT: return v * 0.01;
        case AICONV_TICKS: return v * AIFUNCTIONS_TICKS;
        case AICONV_METRES: return v * AIFUNCTIONS_METRE;
        case AICONV_DEGREES: return v * AIFUNCTIONS_DEGREE;
        default: return v;
    }
}

// The context of each setter is its row.
static ScriptValue* AIFunction_SetSetting(ScriptValue* ptResult, void* pxContext, ScriptArgList* ptArgs) {
    const AISetter* s = static_cast<const AISetter*>(pxContext);
    HumanAI* ptAI = AIFunction_Brain();
    // With no brain or a wrong argument count no setting changes, yet the result is 1 as after a
    // successful store, so a script cannot tell the two apart.
    if (!ptAI || Script_GetNumberOfArguments(ptArgs) != 1) return ScriptValue_SetInt(ptResult, 1);
    // Conversion has to come before the clamp because the row's limits are in converted units. A
    // minimum-range accuracy of 0 becomes 0.0 and is raised to 0.01; 250 becomes 2.5 and is cut to
    // 1.0.
    double v = AIFunction_Convert(s->eConversion, Script_GetFloatArg(ptArgs, 0));
    if (v < s->vLowest) v = s->vLowest;
    if (v > s->vHighest) v = s->vHighest;
    ptAI->tSettings.avValue[s->nEntry] = (float)v;
    // Called for every row, not only the accuracy ones, and placed after the store so that the
    // brain already holds the new value.
    HumanAI_UpdateAccuracyFactors(ptAI);
    // Hit points do not stay in the settings alone: the damage limit belongs to the body, which is
    // the parent task of the brain. A parent that is a Human gets its field written directly, and
    // the event then offers the same value to whatever parent task answers it.
    if (s->nEntry == AISETTINGS_HIT_POINTS) {
        float vLimit = (float)v;
        QTask* ptHuman = QTask_GetParent(&ptAI->tQTask);
        if (Human* h = Human_From(ptHuman)) h->Damage.vLimit = vLimit;
        // QTASK_MAX_EVENTS as the id means there is no event to raise. The receiver gets the
        // address of a local float, so it must copy the value during the call and not keep the
        // pointer.
        if (ptHuman && HumanAI_GetSetDamageLimitEvent() != QTASK_MAX_EVENTS)
            QTask_TriggerOptionalQTaskEvent(ptHuman, HumanAI_GetSetDamageLimitEvent(), &vLimit);
    }
    return ScriptValue_SetInt(ptResult, 1);
}

/*
==============================================================================
THE BRAIN'S OWN VALUES
==============================================================================
*/
#define AIFUNCTION_BEGIN(nArgs)                                                          \
    HumanAI* ptAI = AIFunction_Brain();                                                  \
    if (!ptAI || Script_GetNumberOfArguments(ptArgs) != (nArgs)) return ScriptValue_SetInt(ptResult, 1)

static ScriptValue* AIFunction_SetHearingRangeFactor(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    // The macro declares ptAI and leaves the native with result 1 when there is no brain or the
    // argument count differs. Lines below it may therefore use ptAI and the arguments without
    // further tests.
    AIFUNCTION_BEGIN(1);
    const double v = Script_GetFloatArg(ptArgs, 0);
    // Clamped to 0..1, so a script can lower the factor but not raise it above 1: 1.5 is stored as
    // 1.0 and -0.2 as 0.0.
    ptAI->vHearingFactor = (float)(v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v);
    return ScriptValue_SetInt(ptResult, 1);
}

static ScriptValue* AIFunction_SetSideKick(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    AIFUNCTION_BEGIN(1);
    if (Script_GetIntArg(ptArgs, 0)) ptAI->Flags |= HUMANAI_FLAG_SIDEKICK;
    else ptAI->Flags &= ~HUMANAI_FLAG_SIDEKICK;
    return ScriptValue_SetInt(ptResult, 1);
}

static ScriptValue* AIFunction_UseCombatView(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    AIFUNCTION_BEGIN(0);
    HumanAI_UseCombatView(ptAI);
    return ScriptValue_SetInt(ptResult, 1);
}

static ScriptValue* AIFunction_UseIdleView(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    AIFUNCTION_BEGIN(0);
    HumanAI_UseIdleView(ptAI);
    return ScriptValue_SetInt(ptResult, 1);
}

static ScriptValue* AIFunction_HasSeenDeadFriendlyBefore(ScriptValue* ptResult, void*, ScriptArgList*) {
    HumanAI* ptAI = AIFunction_Brain();
    // The && binds tighter than the ?:, so this reads as (brain and flag) ? 1 : 0. A missing brain
    // answers 0, the same as a brain whose flag is clear.
    return ScriptValue_SetInt(ptResult, ptAI && (ptAI->Flags & HUMANAI_FLAG_SEEN_DEAD_FRIEND) ? 1 : 0);
}

static ScriptValue* AIFunction_SetStandActionAnimation(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    AIFUNCTION_BEGIN(1);
    // sizeof gives the capacity only while zStandAnimation is an array inside the brain. Were it
    // turned into a pointer, this would pass the pointer's size instead.
    Script_GetStringArg(ptArgs, 0, ptAI->zStandAnimation, (int32)sizeof(ptAI->zStandAnimation));
    return ScriptValue_SetInt(ptResult, 1);
}

// The detection list that finds targets is not part of the brain yet: no target is ever visible.
static ScriptValue* AIFunction_HasTarget(ScriptValue* ptResult, void*, ScriptArgList*) {
    return ScriptValue_SetInt(ptResult, 0);
}

static ScriptValue* AIFunction_LimitViewRange(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    AIFUNCTION_BEGIN(1);
    // The stored flag has the opposite sense of the argument: a non-zero argument limits the view
    // and so clears the "uncapped" bit, while 0 sets it.
    if (Script_GetIntArg(ptArgs, 0)) ptAI->Flags &= ~HUMANAI_FLAG_UNCAPPED_IDLE_VIEW;
    else ptAI->Flags |= HUMANAI_FLAG_UNCAPPED_IDLE_VIEW;
    return ScriptValue_SetInt(ptResult, 0);
}

// The six cone setters: context 0..5 = cone 1 length, alpha, gamma, cone 2 length, alpha, gamma.
static ScriptValue* AIFunction_SetView(ScriptValue* ptResult, void* pxContext, ScriptArgList* ptArgs) {
    AIFUNCTION_BEGIN(1);
    // The context here is a small number carried in a pointer and must never be dereferenced. The
    // table rows write it as (void*)0 to (void*)5.
    const intptr_t n = reinterpret_cast<intptr_t>(pxContext);
    // The quotient picks the cone and the remainder picks the field. Context 4 gives 4 / 3 = 1,
    // the second cone, and 4 % 3 = 1, its alpha. Adding a field per cone would change both
    // divisors and all six rows.
    HumanAIViewCone* c = &ptAI->atCone[n / 3];
    const double v = Script_GetFloatArg(ptArgs, 0);
    // Written into the brain's cones directly, in world units or radians. The view entries of
    // tSettings are not touched and none of the limits of the setter table apply here.
    if (n % 3 == 0) c->vLength = v * AIFUNCTIONS_METRE;
    else if (n % 3 == 1) c->vAlpha = v * AIFUNCTIONS_DEGREE;
    else c->vGamma = v * AIFUNCTIONS_DEGREE;
    return ScriptValue_SetInt(ptResult, 1);
}

static ScriptValue* AIFunction_SetInvulnerability(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    AIFUNCTION_BEGIN(1);
    ptAI->isInvulnerable = Script_GetIntArg(ptArgs, 0) ? 1 : 0;
    return ScriptValue_SetInt(ptResult, 1);
}

static ScriptValue* AIFunction_SetInstantDeath(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    AIFUNCTION_BEGIN(1);
    // The field records the absence of instant death, so the argument is inverted: 1 from the
    // script stores 0, and 0 stores 1.
    ptAI->hasNoInstantDeath = Script_GetIntArg(ptArgs, 0) ? 0 : 1;
    return ScriptValue_SetInt(ptResult, 1);
}

static ScriptValue* AIFunction_SetDeathAnimation(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    AIFUNCTION_BEGIN(1);
    ptAI->nDeathAnimation = Script_GetIntArg(ptArgs, 0);
    return ScriptValue_SetInt(ptResult, 1);
}

static ScriptValue* AIFunction_SetAlarmAccess(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    AIFUNCTION_BEGIN(1);
    ptAI->eAlarmAccess = Script_GetIntArg(ptArgs, 0);
    return ScriptValue_SetInt(ptResult, 1);
}

static ScriptValue* AIFunction_SetGunnerID(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    AIFUNCTION_BEGIN(1);
    // The id is stored as it comes. Whether it names an existing stationary gun is decided when
    // AIFunction_GetGunnerStatus looks it up.
    ptAI->nGunnerID = Script_GetIntArg(ptArgs, 0);
    return ScriptValue_SetInt(ptResult, 1);
}

static ScriptValue* AIFunction_GetGunnerID(ScriptValue* ptResult, void*, ScriptArgList*) {
    HumanAI* ptAI = AIFunction_Brain();
    return ScriptValue_SetInt(ptResult, ptAI ? ptAI->nGunnerID : -1);
}

// The occupied byte of the brain's stationary gun; 0 for an id outside 0..4095, without a task or
// of a task that is no stationary gun.
static ScriptValue* AIFunction_GetGunnerStatus(ScriptValue* ptResult, void*, ScriptArgList*) {
    HumanAI* ptAI = AIFunction_Brain();
    const int32 nId = ptAI ? ptAI->nGunnerID : -1;
    // The unsigned cast lets one comparison reject both ends: -1, used when there is no brain,
    // turns into 4294967295 and fails the test just as 4096 does. The task is looked up anew on
    // each call, so no pointer to the gun is kept.
    const StationaryGun* g = (uint32)nId < 4096u ? StationaryGun_From(LevelQTaskID_GetTask(nId)) : nullptr;
    return ScriptValue_SetInt(ptResult, g ? g->isInUse : 0);
}

// The four script slots. A slot outside 0..3 is refused (nothing stored, 0 read): the slots are
// four words of the brain and a larger index would write over the fields behind them.
static ScriptValue* AIFunction_SetScriptIntegerValue(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    AIFUNCTION_BEGIN(2);
    const int32 nSlot = Script_GetIntArg(ptArgs, 0);
    // As unsigned, a negative slot becomes a huge number and fails the same test as slot 4. A
    // refused slot yields 0, whereas a wrong argument count yields 1 from the macro above.
    if ((uint32)nSlot >= HUMANAI_SCRIPT_SLOTS) return ScriptValue_SetInt(ptResult, 0);
    ptAI->anScriptInteger[nSlot] = Script_GetIntArg(ptArgs, 1);
    return ScriptValue_SetInt(ptResult, 1);
}

static ScriptValue* AIFunction_GetScriptIntegerValue(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    HumanAI* ptAI = AIFunction_Brain();
    const int32 nSlot = Script_GetIntArg(ptArgs, 0);
    // Reading a bad slot gives 0, which looks the same to the script as a slot that holds 0.
    return ScriptValue_SetInt(ptResult, ptAI && (uint32)nSlot < HUMANAI_SCRIPT_SLOTS ? ptAI->anScriptInteger[nSlot] : 0);
}

static ScriptValue* AIFunction_SetScriptRealValue(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    AIFUNCTION_BEGIN(2);
    const int32 nSlot = Script_GetIntArg(ptArgs, 0);
    if ((uint32)nSlot >= HUMANAI_SCRIPT_SLOTS) return ScriptValue_SetInt(ptResult, 0);
    // Real slots are a separate array from the integer slots: slot 2 here and slot 2 of the
    // integer natives hold independent values.
    ptAI->avScriptReal[nSlot] = Script_GetFloatArg(ptArgs, 1);
    return ScriptValue_SetInt(ptResult, 1);
}

static ScriptValue* AIFunction_GetScriptRealValue(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    HumanAI* ptAI = AIFunction_Brain();
    const int32 nSlot = Script_GetIntArg(ptArgs, 0);
    return ScriptValue_SetFloat(ptResult, ptAI && (uint32)nSlot < HUMANAI_SCRIPT_SLOTS ? ptAI->avScriptReal[nSlot] : 0.0);
}

static ScriptValue* AIFunction_GetRandomValue(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    const double x = Script_GetFloatArg(ptArgs, 0);
    // The low 16 random bits divided by 65536 give a fraction from 0 up to but not including 1, so
    // the result never reaches the argument. With 10 the largest value is about 9.9998. A negative
    // argument gives values from just above it up to 0. No brain is needed.
    return ScriptValue_SetFloat(ptResult, x * ((double)(HumanAI_Random() & 0xFFFF) / 65536.0));
}

// A range shorter than one tick counts as one tick: the next due tick is drawn modulo the range.
static ScriptValue* AIFunction_SetAnimationInterval(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    AIFUNCTION_BEGIN(2);
    // Both arguments are in seconds and lose any fraction of a tick. Arguments 2 and 1.5 give a
    // minimum of 60 and a range of 45 ticks.
    ptAI->nAnimationIntervalMin = Q_TruncToInt(Script_GetFloatArg(ptArgs, 0) * AIFUNCTIONS_TICKS);
    int32 nRange = Q_TruncToInt(Script_GetFloatArg(ptArgs, 1) * AIFUNCTIONS_TICKS);
    // Keeps the modulo below from dividing by zero and from turning a negative range into a huge
    // unsigned one.
    if (nRange < 1) nRange = 1;
    ptAI->nAnimationIntervalRange = nRange;
    // The first due value is the minimum plus 0 to range - 1. With 60 and 45 it lies between 60
    // and 104, so the full 105 is not reached.
    ptAI->nAnimationDue = ptAI->nAnimationIntervalMin + (int32)(HumanAI_Random() % (uint32)nRange);
    return ScriptValue_SetInt(ptResult, 1);
}

static ScriptValue* AIFunction_AddAnimationEntry(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    AIFUNCTION_BEGIN(2);
    // When the table is full the entry is dropped without notice and the script still reads 1. The
    // count also serves as the next free index, so entries stay packed from 0, which the draw in
    // AIFunction_GetAnimationToPlay relies on.
    if (ptAI->nAnimationEntries < HUMANAI_ANIMATION_ENTRIES)
        ptAI->atAnimation[ptAI->nAnimationEntries++] = {Script_GetIntArg(ptArgs, 0), Script_GetFloatArg(ptArgs, 1)};
    return ScriptValue_SetInt(ptResult, 1);
}

// Weighted random choice among the entries added so far: one pass sums the weights, a second walks
// down from a random point in that sum until an entry uses it up. An entry's chance is thus its
// share of the total.
static ScriptValue* AIFunction_GetAnimationToPlay(ScriptValue* ptResult, void*, ScriptArgList*) {
    HumanAI* ptAI = AIFunction_Brain();
    // -1 tells the script there is nothing to play. Returning here also protects the modulo by the
    // entry count further down.
    if (!ptAI || ptAI->nAnimationEntries == 0) return ScriptValue_SetInt(ptResult, -1);
    double vSum = 0.0;
    for (int32 i = 0; i < ptAI->nAnimationEntries; i++) vSum += ptAI->atAnimation[i].vWeight;
    // With practically no weight in total the proportional draw has nothing to work on, so one
    // entry is picked with equal chance for all.
    if (vSum < 0.01)
        return ScriptValue_SetInt(
            ptResult, ptAI->atAnimation[HumanAI_Random() % (uint32)ptAI->nAnimationEntries].nAnimation);
    // Example with weights 1 and 3: the sum is 4, and a fraction of 0.5 gives r = 2. The first
    // entry leaves 1, still above 0; the second leaves -2 and is chosen. The first would win only
    // for r up to 1, a quarter of the range.
    double r = (double)(HumanAI_Random() & 0xFFFF) / 65536.0 * vSum;
    for (int32 i = 0; i < ptAI->nAnimationEntries; i++) {
        r -= ptAI->atAnimation[i].vWeight;
        if (r <= 0.0) return ScriptValue_SetInt(ptResult, ptAI->atAnimation[i].nAnimation);
    }
    // The draw starts below the sum, so the loop normally returns. The last entry is the fallback
    // should rounding leave a remainder above 0.
    return ScriptValue_SetInt(ptResult, ptAI->atAnimation[ptAI->nAnimationEntries - 1].nAnimation);
}

// Ends the actions pushed at the priority position that the alarm-on event is normally given
// (the eighth entry of the order).
static ScriptValue* AIFunction_RemoveAlarmActions(ScriptValue* ptResult, void*, ScriptArgList*) {
    HumanAI* ptAI = AIFunction_Brain();
    // Index 7 is valid only with at least eight entries in the order. With a shorter order there
    // is no such position and nothing is ended.
    if (!ptAI || ptAI->nEventOrderCount <= 7) return ScriptValue_SetInt(ptResult, 1);
    // Actions are matched against the value held at that place of the order, not against the
    // number 7 itself, so reordering the event priorities changes which actions this native ends.
    const int32 nAlarm = ptAI->anEventOrder[7];
    for (AIAction* a = ptAI->ptActionTop; a;) {
        // The link has to be read before the action is ended, because ending it unlinks and frees
        // the record. The walk covers the whole stack, so matching actions under others are ended
        // as well.
        AIAction* ptBelow = a->ptBelow;
        if (a->nPriority == nAlarm) HumanAI_EndAction(a, ptAI);
        a = ptBelow;
    }
    return ScriptValue_SetInt(ptResult, 1);
}

/*
==============================================================================
ACTION BODIES
==============================================================================
*/
// The start of every action whose body is not part of the brain: it stays on the stack without
// an update (so it only waits) until a newer action or death ends it.
static void AIAction_StartNotBuilt(HumanAI*, AIAction*) {
    // The flag is shared by all brains, so the message appears once per program run however many
    // such actions start.
    static int isNoted = 0;
    if (!isNoted) fprintf(stderr, "AI action bodies not built\n");
    isNoted = 1;
}

// End callback of the grenade kick: releases the task reference that the native placed in the
// block at word 8. It must run while the block still exists. It reads ptData without a test
// because AIAction_KickGrenade pushes the action only when it has a block.
static void AIAction_EndKickGrenade(HumanAI*, AIAction* ptAction) {
    QTaskRef* ptRef = nullptr;
    // The pointer is stored as raw bytes across 32-bit words, so it is copied out rather than read
    // through a cast. Index and size must match the memcpy in AIAction_KickGrenade.
    memcpy(&ptRef, &ptAction->ptData->anWord[8], sizeof(ptRef));
    if (ptRef) QReference_DeleteAndClear(&ptRef, &QTask_tQTaskRefMemPool);
}

// Forwards to the same start callback that AIAction_Patrol pushes, so a patrol resumed by built-in
// code and one pushed by a script begin in the same way.
void HumanAI_StartRestoredPatrol(HumanAI* ptAI, AIAction* ptAction) { AIAction_StartPatrol(ptAI, ptAction); }

// The start callback's address serves as the identity of an action kind. AIAction_Activate
// compares pfKind with the same address when it looks for another guard using an object.
int HumanAI_IsTopActionActivate(HumanAI* ptAI) { return HumanAI_IsTopActionKind(ptAI, AIAction_StartActivate); }

/*
==============================================================================
ACTION NATIVES
==============================================================================
*/
// The common part of an action native: the argument count (flags last), a block, the push.
struct AIPush {
    HumanAI* ptAI;
    // May be null, so natives test it before reading from it. AIAction_PutEventPosition does that
    // test for those that need only the position.
    HumanAIEventRecord* ptEvent;
    // May be null when no block is free. Some natives then still push the action without
    // parameters, others refuse, so a start callback must know which kind of native it belongs to.
    AIActionData* ptData;
};

// On false nothing has been allocated and the native can simply return. On true the caller owns
// the block and must either pass it on with AIAction_Push or give it back with
// HumanAI_FreeActionData; any other way out would lose one of the brain's few blocks.
static bool AIAction_Begin(ScriptArgList* ptArgs, int32 nArgs, AIPush* p) {
    p->ptAI = AIFunction_Brain();
    // Apart from a brain, a run with a queue is required. All tests stand before the allocation so
    // that a refused call costs no block.
    if (!p->ptAI || !HumanAI_GetScriptRun()->ptQueue || Script_GetNumberOfArguments(ptArgs) != nArgs) return false;
    p->ptEvent = HumanAI_GetCurrentEvent();
    p->ptData = HumanAI_AllocActionData(p->ptAI);
    return true;
}

// The action flags are by convention the last script argument, hence nArgs - 1. The block passes
// to the action here. The returned record lets the caller add further callbacks, as
// AIAction_KickGrenade does with pfEnd.
static AIAction* AIAction_Push(ScriptArgList* ptArgs, int32 nArgs, const AIPush& p, AIActionCallback pfStart) {
    return HumanAI_PushScriptAction(pfStart, p.ptData, Script_GetIntArg(ptArgs, nArgs - 1));
}

static void AIAction_PutEventPosition(const AIPush& p, int32 nWord) {
    // A vector fills six words starting at nWord, so nothing else may be placed in nWord to nWord
    // + 5. Without an event the words keep the zeros of the fresh block.
    if (p.ptEvent && p.ptData) AIActionData_SetVector(p.ptData, nWord, &p.ptEvent->tPosition);
}

// Fractions of a tick are cut off: 0.5 seconds give 15 ticks, and anything under a thirtieth of a
// second gives 0.
static int32 AIAction_Ticks(double vSeconds) { return Q_TruncToInt(vSeconds * AIFUNCTIONS_TICKS); }

// A native that takes only its flags, fills nothing and always pushes; the row's context names the
// action's start (none: not built).
struct AIStart {
    // The callback is wrapped in a struct so that a table row can carry its address as void*.
    // Converting a function pointer itself to void* is not guaranteed by the language.
    AIActionCallback pfStart;
};
static const AIStart aifunctions_tDead = {AIAction_StartDead};
static const AIStart aifunctions_tIdle = {AIAction_StartIdle};
static const AIStart aifunctions_tWalk = {AIAction_StartWalkToNode};
static const AIStart aifunctions_tRun = {AIAction_StartRunToNode};
static AIActionCallback AIAction_StartOf(const void* pxContext) {
    // A row without a context is allowed here and gets the start that only waits.
    // AIAction_PlainStarted and AIAction_FireAt, in contrast, dereference their context and need
    // one.
    return pxContext ? static_cast<const AIStart*>(pxContext)->pfStart : AIAction_StartNotBuilt;
}

static ScriptValue* AIAction_Plain(ScriptValue* ptResult, void* pxContext, ScriptArgList* ptArgs) {
    AIPush p;
    if (!AIAction_Begin(ptArgs, 1, &p)) return ScriptValue_SetInt(ptResult, 1);
    AIAction_Push(ptArgs, 1, p, AIAction_StartOf(pxContext));
    return ScriptValue_SetInt(ptResult, 1);
}

// A native that takes only its flags and pushes the action whose start the row names.
static ScriptValue* AIAction_PlainStarted(ScriptValue* ptResult, void* pxContext, ScriptArgList* ptArgs) {
    AIPush p;
    if (!AIAction_Begin(ptArgs, 1, &p)) return ScriptValue_SetInt(ptResult, 1);
    // The context is the address of a variable that holds the callback, hence the extra
    // dereference. It is not an AIStart and must not be null.
    AIAction_Push(ptArgs, 1, p, *static_cast<const AIActionCallback*>(pxContext));
    return ScriptValue_SetInt(ptResult, 1);
}
// These variables exist to have an address: the native table stores pointers to them, so they need
// static storage.
static const AIActionCallback aifunctions_pfCombatIdle = AIAction_StartCombatIdle;
static const AIActionCallback aifunctions_pfOffensiveCombat = AIAction_StartOffensiveCombat;
static const AIActionCallback aifunctions_pfDefensiveCombat = AIAction_StartDefensiveCombat;
static const AIActionCallback aifunctions_pfFireAtNode = AIAction_StartFireAtNode;
static const AIActionCallback aifunctions_pfFireAtTask = AIAction_StartFireAtTask;

static ScriptValue* AIAction_DelayedEventPassOn(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    AIPush p;
    if (!AIAction_Begin(ptArgs, 1, &p)) return ScriptValue_SetInt(ptResult, 1);
    // The event is copied into the block, so the action does not depend on the queue's record
    // still being there when it runs. The type goes to word 0, the position to words 2 to 7 and
    // the vector to word 8 onwards; word 1 stays 0.
    if (p.ptData && p.ptEvent) {
        p.ptData->anWord[0] = p.ptEvent->eType;
        AIActionData_SetVector(p.ptData, 2, &p.ptEvent->tPosition);
        // Eight words, 32 bytes, remain from word 8 to the end of the 64-byte block. avVector must
        // not grow beyond that.
        memcpy(&p.ptData->anWord[8], &p.ptEvent->avVector, sizeof(p.ptEvent->avVector));
    }
    AIAction_Push(ptArgs, 1, p, AIAction_StartDelayedEventPassOn);
    return ScriptValue_SetInt(ptResult, 1);
}

static ScriptValue* AIAction_Patrol(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    AIPush p;
    if (!AIAction_Begin(ptArgs, 3, &p)) return ScriptValue_SetInt(ptResult, 1);
    if (p.ptData) {
        p.ptData->anWord[0] = Script_GetIntArg(ptArgs, 0);
        p.ptData->anWord[1] = Script_GetIntArg(ptArgs, 1);
    }
    AIAction_Push(ptArgs, 3, p, AIAction_StartPatrol);
    return ScriptValue_SetInt(ptResult, 3);
}

static ScriptValue* AIAction_FallFlat(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    AIPush p;
    if (!AIAction_Begin(ptArgs, 2, &p)) return ScriptValue_SetInt(ptResult, 1);
    // The stair test applies only when the brain has a graph and its current node is found.
    // Otherwise the distance alone decides.
    const GraphNodeData* ptNode = p.ptAI->ptGraph ? Graph_GetNode(p.ptAI->CurrentNode, p.ptAI->ptGraph) : nullptr;
    int isRefused = ptNode && GraphNodeData_HasCriteria(ptNode, AIFUNCTIONS_STAIR_CRITERIA);
    // The event holds a weak reference, so the subject may have gone since the event was raised.
    // It then reads as null and the distance test is skipped.
    QTask* ptSubject = p.ptEvent && p.ptEvent->ptSubjectRef
                           ? static_cast<QTask*>(QReference_GetObjectOrNull(p.ptEvent->ptSubjectRef))
                           : nullptr;
    Vector3d tAt;
    if (!isRefused && ptSubject && HumanAI_GetBodyPosition(ptSubject, &tAt)) {
        const Vector3d& h = p.ptAI->tBody.tPosition;
        const double dx = tAt.vX - h.vX, dy = tAt.vY - h.vY, dz = tAt.vZ - h.vZ;
        // Refused when the subject is nearer than 30 m: a subject 10 m away is at 40960 units,
        // below 122880. Exactly 30 m is accepted.
        isRefused = std::sqrt(dx * dx + dy * dy + dz * dz) < AIFUNCTIONS_FALL_FLAT_DISTANCE;
    }
    if (isRefused) {
        // The block was taken in AIAction_Begin, so a refusal has to return it. The script reads 2
        // whether the action was pushed or refused.
        HumanAI_FreeActionData(p.ptData, p.ptAI);
        return ScriptValue_SetInt(ptResult, 2);
    }
    if (p.ptData) AIActionData_SetReal(p.ptData, 0, Script_GetFloatArg(ptArgs, 0));
    AIAction_Push(ptArgs, 2, p, AIAction_StartFallFlat);
    return ScriptValue_SetInt(ptResult, 2);
}

static ScriptValue* AIAction_Activate(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    AIPush p;
    if (!AIAction_Begin(ptArgs, 3, &p)) return ScriptValue_SetInt(ptResult, 1);
    const int32 nId = Script_GetIntArg(ptArgs, 0);
    // An id without a live task is refused first. The loop that follows looks only at the top
    // action of each brain, so a guard whose activation lies under another action does not reserve
    // the object.
    int isRefused = !LevelQTaskID_GetTask(nId);
    // One guard at a time goes to use an object.
    for (HumanAI* o = HumanAI_GetFirstBrain(); o && !isRefused; o = o->ptNextBrain)
        isRefused = o->ptActionTop && o->ptActionTop->pfKind == AIAction_StartActivate && o->ptActionTop->ptData &&
                    o->ptActionTop->ptData->anWord[0] == nId;
    if (isRefused) {
        HumanAI_FreeActionData(p.ptData, p.ptAI);
        return ScriptValue_SetInt(ptResult, 0);
    }
    if (p.ptData) {
        p.ptData->anWord[0] = nId;
        // The argument is stored as 0 or 1 in the second byte of word 3, which is byte 13 of the
        // block. The first byte of that word stays 0, so the action must read this one byte and
        // not the whole word.
        reinterpret_cast<uint8*>(&p.ptData->anWord[3])[1] = Script_GetIntArg(ptArgs, 1) ? 1 : 0;
    }
    AIAction_Push(ptArgs, 3, p, AIAction_StartActivate);
    return ScriptValue_SetInt(ptResult, 3);
}

// WalkToNode and RunToNode: the node in word 0.
static ScriptValue* AIAction_ToNode(ScriptValue* ptResult, void* pxContext, ScriptArgList* ptArgs) {
    AIPush p;
    if (!AIAction_Begin(ptArgs, 2, &p)) return ScriptValue_SetInt(ptResult, 1);
    if (p.ptData) p.ptData->anWord[0] = Script_GetIntArg(ptArgs, 0);
    AIAction_Push(ptArgs, 2, p, AIAction_StartOf(pxContext));
    return ScriptValue_SetInt(ptResult, 2);
}

// FireAtNode and FireAtTask: target, duration and pause in ticks, the keep byte.
static ScriptValue* AIAction_FireAt(ScriptValue* ptResult, void* pxContext, ScriptArgList* ptArgs) {
    AIPush p;
    if (!AIAction_Begin(ptArgs, 5, &p)) return ScriptValue_SetInt(ptResult, 1);
    if (p.ptData) {
        // Times of 2 and 0.5 seconds arrive in words 1 and 2 as 60 and 15 ticks. Word 3 is left at
        // 0 and the keep value goes to word 4.
        p.ptData->anWord[0] = Script_GetIntArg(ptArgs, 0);
        p.ptData->anWord[1] = AIAction_Ticks(Script_GetFloatArg(ptArgs, 1));
        p.ptData->anWord[2] = AIAction_Ticks(Script_GetFloatArg(ptArgs, 2));
        p.ptData->anWord[4] = Script_GetIntArg(ptArgs, 3) ? 1 : 0;
    }
    AIAction_Push(ptArgs, 5, p, *static_cast<const AIActionCallback*>(pxContext));
    return ScriptValue_SetInt(ptResult, 5);
}

static ScriptValue* AIAction_PlayAnimation(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    AIPush p;
    if (!AIAction_Begin(ptArgs, 2, &p)) return ScriptValue_SetInt(ptResult, 1);
    // Only the low byte is kept, so an animation number of 300 would become 44.
    if (p.ptData) p.ptData->anWord[0] = Script_GetIntArg(ptArgs, 0) & 0xFF;
    AIAction_Push(ptArgs, 2, p, AIAction_StartPlayAnimation);
    return ScriptValue_SetInt(ptResult, 2);
}

static ScriptValue* AIAction_PlaySound(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    AIPush p;
    if (!AIAction_Begin(ptArgs, 3, &p)) return ScriptValue_SetInt(ptResult, 1);
    if (p.ptData) {
        // The buffer is one byte longer than the field in the block, leaving room for a terminator
        // behind 32 characters. The copied 32 bytes fill words 0 to 7 exactly, which is why the
        // flag goes to word 8.
        char zName[33] = {};
        Script_GetStringArg(ptArgs, 0, zName, (int32)sizeof(zName));
        memcpy(&p.ptData->anWord[0], zName, 32);  // up to 32 characters, not always terminated
        p.ptData->anWord[8] = Script_GetIntArg(ptArgs, 1) ? 1 : 0;
    }
    AIAction_Push(ptArgs, 3, p, AIAction_StartPlaySound);
    return ScriptValue_SetInt(ptResult, 3);
}

static ScriptValue* AIAction_MoveToEvent(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    AIPush p;
    if (!AIAction_Begin(ptArgs, 2, &p)) return ScriptValue_SetInt(ptResult, 1);
    AIAction_PutEventPosition(p, 0);
    // The position takes words 0 to 5; word 6 stays 0 and the flag sits in word 7.
    if (p.ptData) p.ptData->anWord[7] = Script_GetIntArg(ptArgs, 0) ? 1 : 0;
    AIAction_Push(ptArgs, 2, p, AIAction_StartMoveToEvent);
    return ScriptValue_SetInt(ptResult, 2);
}

static ScriptValue* AIAction_LookAtEvent(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    AIPush p;
    if (!AIAction_Begin(ptArgs, 2, &p)) return ScriptValue_SetInt(ptResult, 1);
    AIAction_PutEventPosition(p, 0);
    // Stored as a double over words 6 and 7, directly behind the position, and not converted to
    // ticks.
    if (p.ptData) AIActionData_SetReal(p.ptData, 6, Script_GetFloatArg(ptArgs, 0));
    AIAction_Push(ptArgs, 2, p, AIAction_StartLookAtEvent);
    return ScriptValue_SetInt(ptResult, 2);
}

static ScriptValue* AIAction_LookInApproximateEventDirection(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    AIPush p;
    if (!AIAction_Begin(ptArgs, 3, &p)) return ScriptValue_SetInt(ptResult, 1);
    AIAction_PutEventPosition(p, 0);
    if (p.ptData) {
        // The same tick count is written to both words, so the action starts with two equal
        // copies. For 1.5 seconds both hold 45.
        p.ptData->anWord[6] = p.ptData->anWord[7] = AIAction_Ticks(Script_GetFloatArg(ptArgs, 0));
        const int32 nCount = Script_GetIntArg(ptArgs, 1);
        // A count of 0 or less is raised to 1, so the action is never given an empty number of
        // rounds.
        p.ptData->anWord[8] = nCount < 1 ? 1 : nCount;
    }
    AIAction_Push(ptArgs, 3, p, AIAction_StartLookInApproximateEventDirection);
    return ScriptValue_SetInt(ptResult, 3);
}

static ScriptValue* AIAction_Stunned(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    AIPush p;
    if (!AIAction_Begin(ptArgs, 2, &p)) return ScriptValue_SetInt(ptResult, 1);
    if (p.ptData) AIActionData_SetReal(p.ptData, 0, Script_GetFloatArg(ptArgs, 0));
    AIAction_Push(ptArgs, 2, p, AIAction_StartStunned);
    return ScriptValue_SetInt(ptResult, 2);
}

static ScriptValue* AIAction_KickGrenade(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    AIPush p;
    if (!AIAction_Begin(ptArgs, 1, &p)) return ScriptValue_SetInt(ptResult, 1);
    // The grenade is known only through the event's weak reference and may already be gone, in
    // which case it reads as null.
    QTask* ptGrenade = p.ptEvent && p.ptEvent->ptObjectRef
                           ? static_cast<QTask*>(QReference_GetObjectOrNull(p.ptEvent->ptObjectRef))
                           : nullptr;
    // Without a block there is nowhere to keep the reference for the end callback to release, so a
    // missing block is refused just like a missing grenade. The reference is made only after this
    // test, so a refusal has none to undo.
    if (!ptGrenade || !p.ptData) {
        HumanAI_FreeActionData(p.ptData, p.ptAI);
        return ScriptValue_SetInt(ptResult, 1);
    }
    AIAction_PutEventPosition(p, 0);
    // The action takes a reference of its own instead of borrowing the event's, because it can
    // outlast the event record. From here on AIAction_EndKickGrenade is responsible for releasing
    // it.
    QTaskRef* ptRef = QTaskRef_New(ptGrenade, __FILE__, __LINE__);
    memcpy(&p.ptData->anWord[8], &ptRef, sizeof(ptRef));
    // pfEnd is set while the action is still only collected, before it can start or end, so the
    // reference is released however the action finishes.
    AIAction_Push(ptArgs, 1, p, AIAction_StartKickGrenade)->pfEnd = AIAction_EndKickGrenade;
    return ScriptValue_SetInt(ptResult, 1);
}

static ScriptValue* AIAction_RunPanicking(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    AIPush p;
    if (!AIAction_Begin(ptArgs, 2, &p)) return ScriptValue_SetInt(ptResult, 1);
    // Only a thrown grenade goes through the direction test and the shout. For other events, or
    // none, the guard panics without either.
    if (p.ptEvent && p.ptEvent->eType == AIEVENT_GRENADETHROWN) {
        float u[3];
        // For this event the payload begins with three floats, taken here as the throw's
        // direction. They are copied because the payload is a plain byte array with no guaranteed
        // float alignment.
        memcpy(u, p.ptEvent->abPayload, sizeof(u));
        const Vector3d& h = p.ptAI->tBody.tPosition;
        // Vector from the event's position to this guard, to be compared with the direction of the
        // throw.
        const double w[3] = {h.vX - p.ptEvent->tPosition.vX, h.vY - p.ptEvent->tPosition.vY,
                             h.vZ - p.ptEvent->tPosition.vZ};
        const double lu = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
        const double lw = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
        // Cosine of the angle between the throw and the guard. A zero length on either side gives
        // 0 instead of a division by zero, and 0 then counts as "not towards this guard".
        const double vDot = lu > 0.0 && lw > 0.0 ? (u[0] * w[0] + u[1] * w[1] + u[2] * w[2]) / (lu * lw) : 0.0;
        // 0.5 is the cosine of 60 degrees, so the guard reacts only inside that angle. For a throw
        // along (1,0,0), an offset of (3,4,0) gives 3 / 5 = 0.6 and he runs; (1,2,0) gives about
        // 0.45 and the action is refused.
        if (vDot < 0.5) {
            HumanAI_FreeActionData(p.ptData, p.ptAI);
            return ScriptValue_SetInt(ptResult, 0);
        }
        AIEvent tShout{};
        tShout.eType = AIEVENT_GRENADESHOUT;
        tShout.nTeam = p.ptAI->tBody.eTeam;
        // The flags depend on the fields set around them: NOT_SELF needs ptSubject to be this
        // guard's human, SAME_TEAM needs nTeam, and RANGE with HEARING need vRange and the
        // position.
        tShout.eFlags = AIEVENT_FLAG_NOT_SELF | AIEVENT_FLAG_HEARING | AIEVENT_FLAG_SAME_TEAM | AIEVENT_FLAG_RANGE;
        // 10 m in world units, measured from the throw's event position copied on the next line,
        // not from the guard who shouts.
        tShout.vRange = 40960.0f;
        tShout.tPosition = p.ptEvent->tPosition;
        tShout.ptSubject = p.ptAI->tBody.ptHuman;
        HumanAI_BroadcastEvent(&tShout);
    }
    AIAction_PutEventPosition(p, 0);
    if (p.ptData) AIActionData_SetReal(p.ptData, 6, Script_GetFloatArg(ptArgs, 0));
    AIAction_Push(ptArgs, 2, p, AIAction_StartRunPanicking);
    return ScriptValue_SetInt(ptResult, 0);
}

// Only with a living enemy entry: its position and the tracking time go into the block.
static ScriptValue* AIAction_EnemyDetection(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    AIPush p;
    if (!AIAction_Begin(ptArgs, 1, &p)) return ScriptValue_SetInt(ptResult, 1);
    AICombatTarget tEnemy;
    // Target 0 is asked for before anything is pushed. The position then comes from the detected
    // enemy and not from the event being handled.
    if (!p.ptData || !AICombat_GetTarget(p.ptAI, 0, &tEnemy)) {
        HumanAI_FreeActionData(p.ptData, p.ptAI);
        return ScriptValue_SetInt(ptResult, 1);
    }
    // Already in ticks, since the tracking-timeout setter converted it on storing: 5 seconds set
    // by the script are 150 here. Later changes to the setting do not affect an action already
    // pushed.
    p.ptData->anWord[0] = Q_TruncToInt(p.ptAI->tSettings.avValue[AISETTINGS_MAX_TRACKING_TIME]);
    AIActionData_SetVector(p.ptData, 2, &tEnemy.tPosition);
    AIAction_Push(ptArgs, 1, p, AIAction_StartEnemyDetection);
    return ScriptValue_SetInt(ptResult, 1);
}

static ScriptValue* AIAction_LookAtNode(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    AIPush p;
    if (!AIAction_Begin(ptArgs, 2, &p)) return ScriptValue_SetInt(ptResult, 1);
    const GraphNodeData* ptNode =
        p.ptAI->ptGraph ? Graph_GetNode(Script_GetIntArg(ptArgs, 0), p.ptAI->ptGraph) : nullptr;
    // A missing graph, an unknown node and a missing block all end here, with the block returned
    // if there was one.
    if (!ptNode || !p.ptData) {
        HumanAI_FreeActionData(p.ptData, p.ptAI);
        return ScriptValue_SetInt(ptResult, 1);
    }
    Vector3d t;
    Graph_GetNodeWorldPosition(ptNode, &t);
    // The world position is stored instead of the node number, so the action receives a point in
    // words 0 to 5 and does not have to look up the node.
    AIActionData_SetVector(p.ptData, 0, &t);
    AIAction_Push(ptArgs, 2, p, AIAction_StartLookAtNode);
    return ScriptValue_SetInt(ptResult, 1);
}

static ScriptValue* AIAction_FriendlyDetection(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    AIPush p;
    if (!AIAction_Begin(ptArgs, 1, &p)) return ScriptValue_SetInt(ptResult, 1);
    // The position starts at word 2 here, not at word 0 as in the look and move natives. Words 0
    // and 1 stay 0.
    AIAction_PutEventPosition(p, 2);
    AIAction_Push(ptArgs, 1, p, AIAction_StartFriendlyDetection);
    return ScriptValue_SetInt(ptResult, 1);
}

static ScriptValue* AIAction_RunToCover(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    AIPush p;
    if (!AIAction_Begin(ptArgs, 2, &p)) return ScriptValue_SetInt(ptResult, 1);
    // The argument goes to word 1 and the position to words 2 to 7; word 0 is left at 0.
    if (p.ptData) p.ptData->anWord[1] = Script_GetIntArg(ptArgs, 0);
    AIAction_PutEventPosition(p, 2);
    AIAction_Push(ptArgs, 2, p, AIAction_StartRunToCover);
    return ScriptValue_SetInt(ptResult, 1);
}

static ScriptValue* AIAction_Wait(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    AIPush p;
    if (!AIAction_Begin(ptArgs, 2, &p)) return ScriptValue_SetInt(ptResult, 1);
    if (p.ptData) p.ptData->anWord[0] = AIAction_Ticks(Script_GetFloatArg(ptArgs, 0));
    AIAction_Push(ptArgs, 2, p, AIAction_StartWait);
    return ScriptValue_SetInt(ptResult, 1);
}

static ScriptValue* AIAction_LookAround(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    AIPush p;
    if (!AIAction_Begin(ptArgs, 2, &p)) return ScriptValue_SetInt(ptResult, 1);
    (void)Script_GetIntArg(ptArgs, 0);  // the pattern is evaluated only
    AIAction_Push(ptArgs, 2, p, AIAction_StartLookAround);
    return ScriptValue_SetInt(ptResult, 1);
}

// A call for backup names the first detected target, which only the detection list knows: without
// it there is never a target, so nothing is broadcast and the script reads 0.
static ScriptValue* AIAction_CallForBackup(ScriptValue* ptResult, void*, ScriptArgList*) {
    return ScriptValue_SetInt(ptResult, 0);
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/
enum { AINATIVE_INT, AINATIVE_FLOAT };
// One row per native that has its own handler or shares one through a context. Unlike the setter
// rows, only pxContext reaches the handler, not the row.
struct AINative {
    const char* zName;
    ScriptFunction pfHandler;
    // Has to agree with the count the handler checks for itself. If the two differ, a call that
    // satisfies the script side is turned away inside the handler.
    int32 nArguments;
    // Null, the address of a static object or, for AIFunction_SetView, a plain number. Which one
    // it is depends on the handler, so a context must not be moved to a row with another handler.
    void* pxContext;
    // Must match how the handler writes its result: AINATIVE_FLOAT for those that end in
    // ScriptValue_SetFloat, AINATIVE_INT for those that use ScriptValue_SetInt.
    int32 eKind;
};

static const AINative aifunctions_atNatives[] = {
    {"AIFunction_SetHearingRangeFactor", AIFunction_SetHearingRangeFactor, 1, nullptr, AINATIVE_INT},
    {"AIFunction_SetSideKick", AIFunction_SetSideKick, 1, nullptr, AINATIVE_INT},
    {"AIFunction_UseCombatView", AIFunction_UseCombatView, 0, nullptr, AINATIVE_INT},
    {"AIFunction_UseIdleView", AIFunction_UseIdleView, 0, nullptr, AINATIVE_INT},
    {"AIFunction_HasSeenDeadFriendlyBefore", AIFunction_HasSeenDeadFriendlyBefore, 0, nullptr, AINATIVE_INT},
    {"AIFunction_SetStandActionAnimation", AIFunction_SetStandActionAnimation, 1, nullptr, AINATIVE_INT},
    {"AIFunction_HasTarget", AIFunction_HasTarget, 0, nullptr, AINATIVE_INT},
    {"AIFunction_LimitViewRange", AIFunction_LimitViewRange, 1, nullptr, AINATIVE_INT},
    {"AIAction_DelayedEventPassOn", AIAction_DelayedEventPassOn, 1, nullptr, AINATIVE_INT},
    {"AIAction_Patrol", AIAction_Patrol, 3, nullptr, AINATIVE_INT},
    {"AIAction_Dead", AIAction_Plain, 1, (void*)&aifunctions_tDead, AINATIVE_INT},
    {"AIAction_FallFlat", AIAction_FallFlat, 2, nullptr, AINATIVE_INT},
    {"AIAction_Activate", AIAction_Activate, 3, nullptr, AINATIVE_INT},
    {"AIAction_WalkToNode", AIAction_ToNode, 2, (void*)&aifunctions_tWalk, AINATIVE_INT},
    {"AIAction_RunToNode", AIAction_ToNode, 2, (void*)&aifunctions_tRun, AINATIVE_INT},
    {"AIAction_FireAtNode", AIAction_FireAt, 5, (void*)&aifunctions_pfFireAtNode, AINATIVE_INT},
    {"AIAction_FireAtTask", AIAction_FireAt, 5, (void*)&aifunctions_pfFireAtTask, AINATIVE_INT},
    {"AIAction_PlayAnimation", AIAction_PlayAnimation, 2, nullptr, AINATIVE_INT},
    {"AIAction_PlaySound", AIAction_PlaySound, 3, nullptr, AINATIVE_INT},
    {"AIAction_MoveToEvent", AIAction_MoveToEvent, 2, nullptr, AINATIVE_INT},
    {"AIAction_LookAtEvent", AIAction_LookAtEvent, 2, nullptr, AINATIVE_INT},
    {"AIAction_LookInApproximateEventDirection", AIAction_LookInApproximateEventDirection, 3, nullptr, AINATIVE_INT},
    {"AIAction_Stunned", AIAction_Stunned, 2, nullptr, AINATIVE_INT},
    {"AIAction_KickGrenade", AIAction_KickGrenade, 1, nullptr, AINATIVE_INT},
    {"AIAction_RunPanicking", AIAction_RunPanicking, 2, nullptr, AINATIVE_INT},
    {"AIAction_Idle", AIAction_Plain, 1, (void*)&aifunctions_tIdle, AINATIVE_INT},
    {"AIAction_CombatIdle", AIAction_PlainStarted, 1, (void*)&aifunctions_pfCombatIdle, AINATIVE_INT},
    {"AIAction_LookAround", AIAction_LookAround, 2, nullptr, AINATIVE_INT},
    {"AIAction_CallForBackup", AIAction_CallForBackup, 1, nullptr, AINATIVE_INT},
    {"AIAction_EnemyDetection", AIAction_EnemyDetection, 1, nullptr, AINATIVE_INT},
    {"AIAction_LookAtNode", AIAction_LookAtNode, 2, nullptr, AINATIVE_INT},
    {"AIAction_FriendlyDetection", AIAction_FriendlyDetection, 1, nullptr, AINATIVE_INT},
    {"AIAction_RunToCover", AIAction_RunToCover, 2, nullptr, AINATIVE_INT},
    {"AIAction_Wait", AIAction_Wait, 2, nullptr, AINATIVE_INT},
    {"AIAction_OffensiveCombat", AIAction_PlainStarted, 1, (void*)&aifunctions_pfOffensiveCombat, AINATIVE_INT},
    {"AIAction_DefensiveCombat", AIAction_PlainStarted, 1, (void*)&aifunctions_pfDefensiveCombat, AINATIVE_INT},
    {"AIFunction_RemoveAlarmActions", AIFunction_RemoveAlarmActions, 0, nullptr, AINATIVE_INT},
    {"AIFunction_SetViewLength", AIFunction_SetView, 1, (void*)0, AINATIVE_INT},
    {"AIFunction_SetViewAlpha", AIFunction_SetView, 1, (void*)1, AINATIVE_INT},
    {"AIFunction_SetViewGamma", AIFunction_SetView, 1, (void*)2, AINATIVE_INT},
    {"AIFunction_SetSecondaryViewLength", AIFunction_SetView, 1, (void*)3, AINATIVE_INT},
    {"AIFunction_SetSecondaryViewAlpha", AIFunction_SetView, 1, (void*)4, AINATIVE_INT},
    {"AIFunction_SetSecondaryViewGamma", AIFunction_SetView, 1, (void*)5, AINATIVE_INT},
    {"AIFunction_SetInvulnerability", AIFunction_SetInvulnerability, 1, nullptr, AINATIVE_INT},
    {"AIFunction_SetInstantDeath", AIFunction_SetInstantDeath, 1, nullptr, AINATIVE_INT},
    {"AIFunction_SetDeathAnimation", AIFunction_SetDeathAnimation, 1, nullptr, AINATIVE_INT},
    {"AIFunction_SetAlarmAccess", AIFunction_SetAlarmAccess, 1, nullptr, AINATIVE_INT},
    {"AIFunction_SetGunnerID", AIFunction_SetGunnerID, 1, nullptr, AINATIVE_INT},
    {"AIFunction_SetScriptIntegerValue", AIFunction_SetScriptIntegerValue, 2, nullptr, AINATIVE_INT},
    {"AIFunction_SetScriptRealValue", AIFunction_SetScriptRealValue, 2, nullptr, AINATIVE_INT},
    {"AIFunction_GetGunnerID", AIFunction_GetGunnerID, 0, nullptr, AINATIVE_INT},
    {"AIFunction_GetGunnerStatus", AIFunction_GetGunnerStatus, 0, nullptr, AINATIVE_INT},
    {"AIFunction_GetScriptIntegerValue", AIFunction_GetScriptIntegerValue, 1, nullptr, AINATIVE_INT},
    {"AIFunction_GetScriptRealValue", AIFunction_GetScriptRealValue, 1, nullptr, AINATIVE_FLOAT},
    {"AIFunction_GetRandomValue", AIFunction_GetRandomValue, 1, nullptr, AINATIVE_FLOAT},
    {"AIFunction_SetAnimationInterval", AIFunction_SetAnimationInterval, 2, nullptr, AINATIVE_INT},
    {"AIFunction_AddAnimationEntry", AIFunction_AddAnimationEntry, 2, nullptr, AINATIVE_INT},
    {"AIFunction_GetAnimationToPlay", AIFunction_GetAnimationToPlay, 0, nullptr, AINATIVE_INT},
};

struct AIConstant {
    const char* zName;
    int32 nValue;
};

// Numbers the scripts use by name. The ranges are in world units: 20480 is 5 m, 204800 is 50 m and
// 409600 is 100 m. Several names share a value, such as the two animation types with 1, so a
// number cannot be turned back into a unique name.
static const AIConstant aifunctions_atConstants[] = {
    {"AIACTIONFLAG_NONE", AIACTIONFLAG_NONE},
    {"AIACTIONFLAG_PUSHABLE", AIACTIONFLAG_PUSHABLE},
    {"HUMANAI_DETECTIONEVENT_GUNSHOT_SILENCED_RANGE", 20480},
    {"HUMANAI_DETECTIONEVENT_GUNSHOT_PISTOL_RANGE", 204800},
    {"HUMANAI_DETECTIONEVENT_GUNSHOT_RANGE", 409600},
    {"HUMANAI_DETECTIONEVENT_CANNON_RANGE", 409600},
    {"HUMANAI_TYPE_C1_NORMAL_SOLDIER", 0},
    {"HUMANAI_TYPE_C1_TOUGH_SOLDIER", 1},
    {"HUMANAI_TYPE_C2_NORMAL_SOLDIER", 2},
    {"HUMANAI_TYPE_C2_TOUGH_SOLDIER", 3},
    {"HUMANAI_TYPE_C3_NORMAL_SOLDIER", 4},
    {"HUMANAI_TYPE_C3_TOUGH_SOLDIER", 5},
    {"HUMANAI_ANIMTYPE_CIVILIAN", 0},
    {"HUMANAI_ANIMTYPE_GUARD_RIFLE", 1},
    {"HUMANAI_ANIMTYPE_SOLDIER_RIFLE", 2},
    {"HUMANAI_ANIMTYPE_PRIBOY_PISTOL", 3},
    {"HUMANAI_ANIMTYPE_SOLDIER_PISTOL", 4},
    {"HUMANAI_ANIMTYPE_GUARD_SUBMACHINEGUN", 5},
    {"HUMANAI_ANIMTYPE_SOLDIER_SUBMACHINEGUN", 6},
    {"HUMANAI_ANIMTYPE_PRIBOY", 1},
    {"HUMANAI_ANIMTYPE_SOLDIER", 2},
    {"AIALARMACCESS_BEFORECOMBAT", 0},
    {"AIALARMACCESS_AFTERCOMBAT", 1},
    {"AILOOKAROUND_PATTERN_180_CLOCKWISE", 0},
    {"AILOOKAROUND_PATTERN_90_CLOCKWISE_QUICK", 1},
    {"AILOOKAROUND_PATTERN_180_COUNTERCLOCKWISE", 3},
    {"AILOOKAROUND_PATTERN_360_SLOW", 4},
    {"AILOOKAROUND_PATTERN_360_FAST", 5},
};

// The script side receives pointers into the static tables as contexts. The const_cast only
// satisfies the void* parameter, since AIFunction_SetSetting reads the row through a const
// pointer.
void HumanAI_RegisterFunctions(void) {
    for (const AISetter& s : aifunctions_atSetters)
        Script_RegisterIntFunction(s.zName, AIFunction_SetSetting, const_cast<AISetter*>(&s), 1);
    for (const AINative& n : aifunctions_atNatives) {
        if (n.eKind == AINATIVE_FLOAT)
            Script_RegisterFloatFunction(n.zName, n.pfHandler, n.pxContext, n.nArguments);
        else
            Script_RegisterIntFunction(n.zName, n.pfHandler, n.pxContext, n.nArguments);
    }
    // The value of an event constant is its index in the name array, so the order of
    // AIEvent_azNames must stay in step with the AIEVENT_ numbers. A name out of place would give
    // scripts the wrong event type.
    for (int32 i = 0; i < AIEVENT_TYPES; i++) Script_RegisterIntConstant(AIEvent_azNames[i], i);
    for (const AIConstant& c : aifunctions_atConstants) Script_RegisterIntConstant(c.zName, c.nValue);
}

// Goes through the same four tables as the registration, in the opposite order, and removes
// symbols by name. A name registered outside these tables would have to be removed separately.
void HumanAI_UnregisterFunctions(void) {
    for (const AIConstant& c : aifunctions_atConstants) Script_UnregisterSymbol(c.zName);
    for (int32 i = 0; i < AIEVENT_TYPES; i++) Script_UnregisterSymbol(AIEvent_azNames[i]);
    for (const AINative& n : aifunctions_atNatives) Script_UnregisterSymbol(n.zName);
    for (const AISetter& s : aifunctions_atSetters) Script_UnregisterSymbol(s.zName);
}
