// The mission score's rating and best records (see missionscore.h), and the settings task a level
// holds. Thresholds are whole numbers when rated: a real threshold is truncated first.
#include "menus/hud/missionscore.h"

#include <cstdio>
#include <cstring>

#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/qmath.h"
#include "game/game.h"
#include "game/options/config.h"
#include "gameplay/humans/human.h"

// Rates a mission record against a level's fifteen thresholds and stores the better result in the
// active profile. A record is read from the player's Human or unpacked from stored statistics.
// MissionScore_GetBestRecord rates the new and the stored record with MissionScore_GetRank, each
// against its own thresholds. The level's thresholds come from the settings task, which is
// reachable through the shared ptCurrent from its creation until its deletion.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    ParamList* ptList = nullptr;
    MissionScoreSettings* ptCurrent = nullptr;
} missionscore;

uint16 MissionScoreSettings_GetTaskType(void) { return missionscore.eType; }
MissionScoreSettings* MissionScoreSettings_Get(void) { return missionscore.ptCurrent; }

int MissionScore_GetPlayerRecord(QTask* ptPlayer, MissionScore* ptRecord) {
    const Human* h = ptPlayer ? Human_From(ptPlayer) : nullptr;
    if (!h) return 0;
    ptRecord->eDifficulty = h->eGameDifficulty;
    ptRecord->nMission = h->iMissionID;
    ptRecord->nTicks = h->nTime;
    ptRecord->nSpotted = h->nSpotted;
    ptRecord->nShots = h->nShots;
    ptRecord->nHits = h->nHits;
    ptRecord->nHealth = h->nHealth;
    return 1;
}

void MissionScore_Init(MissionScore* ptRecord) {
    memset(ptRecord, 0, sizeof(*ptRecord));
    const ConfigProfile* ptProfile = Config_GetActiveProfile();
    // Without an active profile the difficulty is 0.
    ptRecord->eDifficulty = ptProfile ? ptProfile->eDifficulty : 0;
    ptRecord->nMission = Game_nMission;
}

// Time and times spotted are upper limits, health and accuracy lower ones; a value equal to the
// threshold meets it.
static int MissionScore_IsMet(const MissionScore* r, int32 eCategory, int32 nThreshold) {
    switch (eCategory) {
        // Whole seconds are compared: 2729 ticks give 90 and meet a limit of 90, 2730 give 91 and
        // do not.
        case MISSIONSCORE_TIME: return nThreshold >= r->nTicks / 30;
        case MISSIONSCORE_SPOTTED: return nThreshold >= r->nSpotted;
        case MISSIONSCORE_HEALTH: return r->nHealth >= nThreshold;
        // No shots count as met, which also keeps the division from a zero divisor. Percentages
        // are cut: 2 hits in 3 shots are 66, not 67.
        case MISSIONSCORE_ACCURACY: return r->nShots == 0 || r->nHits * 100 / r->nShots >= nThreshold;
        default: return 1;  // the loads are not rated
    }
}

// Tries the ranks from best to lowest and returns the first with every category met, remembering
// the results of the rank tried just before.
int32 MissionScore_GetRank(const MissionScore* ptRecord, const float* avThreshold, uint8* aisMet) {
    uint8 aisPrevious[MISSIONSCORE_CATEGORIES], aisNow[MISSIONSCORE_CATEGORIES];
    // Starts as all met, so a record that earns the best rank at once reports nothing missing.
    memset(aisPrevious, 1, sizeof(aisPrevious));
    if (!ptRecord || !avThreshold || ptRecord->nTicks == 0) {
        if (aisMet) memset(aisMet, 0, MISSIONSCORE_CATEGORIES);
        return -1;
    }
    for (int32 nRank = MISSIONSCORE_RANKS - 1; nRank >= 0; nRank--) {
        int isAll = 1;
        for (int32 c = 0; c < MISSIONSCORE_CATEGORIES; c++) {
            // Looks at the rank-0 threshold whatever rank is being tried.
            int isOff = avThreshold[c * 3] < 0.0f;
            aisNow[c] = (uint8)(isOff || MissionScore_IsMet(ptRecord, c, Q_TruncToInt(avThreshold[c * 3 + nRank])));
            isAll &= aisNow[c];
        }
        if (isAll) {
            // With time limits of 600, 300 and 120 seconds and all else met, 6000 ticks (200
            // seconds) fail rank 2 and pass rank 1: the result is 1, with time marked as not met.
            if (aisMet) memcpy(aisMet, aisPrevious, sizeof(aisPrevious));
            return nRank;
        }
        memcpy(aisPrevious, aisNow, sizeof(aisNow));
    }
    // No rank passed, so aisNow holds the results of rank 0, the last one tried.
    if (aisMet) memcpy(aisMet, aisNow, sizeof(aisNow));
    return -1;
}

void MissionScore_GetRankName(int32 eDifficulty, int32 nRank, char* zOut, int32 nSize) {
    // Each difficulty takes three numbers: difficulty 1 with rank 2 gives 1 * 3 + 2 + 1, so
    // "Rank6".
    if (nRank < 0)
        snprintf(zOut, (size_t)nSize, "Unranked");
    else
        snprintf(zOut, (size_t)nSize, "Rank%d", (int)(eDifficulty * 3 + nRank + 1));
}

void MissionScore_FromStats(const ConfigMissionStats* ptStats, MissionScore* r, float* avThreshold) {
    // These positions must match the order in which MissionScore_GetBestRecord fills anResult.
    const int32* an = ptStats->anResult;
    r->eDifficulty = an[0];
    r->nMission = an[1];
    r->nTicks = an[2];
    r->nSpotted = an[3];
    r->nShots = an[4];
    r->nHits = an[5];
    r->nHealth = an[6];
    if (avThreshold) memcpy(avThreshold, ptStats->avSettings, sizeof(float) * MISSIONSCORE_THRESHOLDS);
}

// The stored form: ten result words (the second the mission), then ten words (unused, 0) and the
// fifteen thresholds.
void MissionScore_GetBestRecord(const MissionScore* ptRecord) {
    if (!ptRecord) return;
    static const float avNone[MISSIONSCORE_THRESHOLDS] = {};
    // Without a settings task all thresholds are 0. That does not switch a category off, which
    // takes a negative value.
    const float* avThreshold = missionscore.ptCurrent ? missionscore.ptCurrent->avThreshold : avNone;
    ConfigMissionStats* ptStored = Config_GetMissionStats(ptRecord->nMission);
    if (ptStored) {
        MissionScore tStored;
        float avStored[MISSIONSCORE_THRESHOLDS];
        MissionScore_FromStats(ptStored, &tStored, avStored);
        if (ptRecord->eDifficulty < tStored.eDifficulty || ptRecord->nTicks == 0) return;
        // The stored record is rated with the thresholds saved beside it, the new one with the
        // current level's. On equal ranks the new record replaces the old.
        if (MissionScore_GetRank(&tStored, avStored, nullptr) > MissionScore_GetRank(ptRecord, avThreshold, nullptr))
            return;
    } else if (ptRecord->nTicks == 0) {
        // A first record without a time is not stored.
        return;
    }
    int32 anResult[10] = {ptRecord->eDifficulty, ptRecord->nMission, ptRecord->nTicks, ptRecord->nSpotted,
                          ptRecord->nShots,      ptRecord->nHits,    ptRecord->nHealth, 0, 0, 0};
    uint8 aSettings[10 * 4 + MISSIONSCORE_THRESHOLDS * 4] = {};
    // The first 40 bytes are the ten unused words and stay 0; the thresholds fill the remaining
    // 60.
    memcpy(aSettings + 40, avThreshold, sizeof(float) * MISSIONSCORE_THRESHOLDS);
    Config_SetMissionStats(anResult, aSettings);
}

/*
==============================================================================
SETTINGS TASK
==============================================================================
*/
static MissionScoreSettings* MissionScoreSettings_Of(QTask* ptQTask) {
    return reinterpret_cast<MissionScoreSettings*>(ptQTask);
}

static void MissionScoreSettings_CreateHandler(QTask* ptQTask, void*) {
    // The latest task made takes over as current.
    missionscore.ptCurrent = MissionScoreSettings_Of(ptQTask);
}

static void MissionScoreSettings_DeleteHandler(QTask* ptQTask) {
    // An older task that goes away must not clear a newer one's entry.
    if (missionscore.ptCurrent == MissionScoreSettings_Of(ptQTask)) missionscore.ptCurrent = nullptr;
}

// Describes one float of avThreshold by its byte offset, so that each of the fifteen is a
// parameter of its own.
#define MISSIONSCORE_ROW(zLabel, i) \
    PARAM_FIELD_AT(zLabel, Real32, (int32)(offsetof(MissionScoreSettings, avThreshold) + (i) * sizeof(float)), PARAM_FLAGS_ALL)

void MissionScoreSettings_RegisterTaskType(void) {
    // The numbers follow category * 3 + rank: index 10 is category 3, health, at rank 1.
    static const ParamField atFields[] = {
        MISSIONSCORE_ROW("Time Required (secs) (Bodyguard)", 0),
        MISSIONSCORE_ROW("Time Required (secs) (Secret Agent)", 1),
        MISSIONSCORE_ROW("Time Required (secs) (ZUL Operative)", 2),
        MISSIONSCORE_ROW("Times Spotted Limit (Bodyguard)", 3),
        MISSIONSCORE_ROW("Times Spotted Limit (Secret Agent)", 4),
        MISSIONSCORE_ROW("Times Spotted Limit (ZUL Operative)", 5),
        MISSIONSCORE_ROW("Number of Loads Allowed (Bodyguard)", 6),
        MISSIONSCORE_ROW("Number of Loads Allowed (Secret Agent)", 7),
        MISSIONSCORE_ROW("Number of Loads Allowed (ZUL Operative)", 8),
        MISSIONSCORE_ROW("Health Required (%) (Bodyguard)", 9),
        MISSIONSCORE_ROW("Health Required (%) (Secret Agent)", 10),
        MISSIONSCORE_ROW("Health Required (%) (ZUL Operative)", 11),
        MISSIONSCORE_ROW("Accuracy Required (%) (Bodyguard)", 12),
        MISSIONSCORE_ROW("Accuracy Required (%) (Secret Agent)", 13),
        MISSIONSCORE_ROW("Accuracy Required (%) (ZUL Operative)", 14),
    };
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, MissionScoreSettings_CreateHandler},
        {QTASK_EVENT_DELETE, MissionScoreSettings_DeleteHandler},
    };
    const TaskTypeDesc tDesc = {"MissionScoreSettings", (int32)sizeof(MissionScoreSettings), QTask_GetBaseType(),
                                TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_NO_CHILDREN,
                                &missionscore.ptList};
    missionscore.eType = TaskTypeDesc_Register(&tDesc);
}

void MissionScoreSettings_UnregisterTaskType(void) {
    TaskTypeDesc_Unregister(&missionscore.eType);
    missionscore.ptCurrent = nullptr;
}
