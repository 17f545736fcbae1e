// The mission score: the record the game keeps of a single-player mission (time, times spotted,
// shots, hits, health), the level's MissionScoreSettings task with the thresholds of the three
// ranks, the rating of a record against them, and the best record per mission kept in the active
// profile. The statistics panel that shows a record is missionscorescreen.h.
//
// Ranks: 0 "Bodyguard", 1 "Secret Agent", 2 "ZUL Operative" (2 is the best). Categories: 0 time,
// 1 times spotted, 2 loads (kept, not rated), 3 health, 4 accuracy. A rank-0 threshold below 0
// switches its category off for every rank.
#pragma once

#include "base/qtypes.h"
#include "task/qtask.h"

struct ConfigMissionStats;

enum { MISSIONSCORE_RANKS = 3, MISSIONSCORE_CATEGORIES = 5, MISSIONSCORE_THRESHOLDS = 15 };
enum {
    MISSIONSCORE_TIME = 0,
    MISSIONSCORE_SPOTTED = 1,
    MISSIONSCORE_LOADS = 2,
    MISSIONSCORE_HEALTH = 3,
    MISSIONSCORE_ACCURACY = 4
};

struct MissionScore {
    int32 eDifficulty;
    int32 nMission;
    int32 nTicks;  // mission time, 30 a second
    int32 nSpotted;
    int32 nShots;
    int32 nHits;
    int32 nHealth;  // percent
};

// Category by category, rank by rank: avThreshold[category * 3 + rank].
struct MissionScoreSettings {
    QTask tQTask;
    float avThreshold[MISSIONSCORE_THRESHOLDS];
};

void MissionScoreSettings_RegisterTaskType(void);
void MissionScoreSettings_UnregisterTaskType(void);
uint16 MissionScoreSettings_GetTaskType(void);
// The level's settings (the newest), null for none.
MissionScoreSettings* MissionScoreSettings_Get(void);

// The active profile's difficulty and the current mission; the rest cleared.
void MissionScore_Init(MissionScore* ptRecord);
// The rank 0..2 the record earns, -1 for none (also without a time). aisMet[5] (may be null): the
// categories met in the rank checked before the one returned (all met when rank 2 passes at once,
// rank 0's when none passes).
int32 MissionScore_GetRank(const MissionScore* ptRecord, const float* avThreshold, uint8* aisMet);
// The rank's text key: "Rank1".."Rank9" by difficulty and rank, "Unranked" below 0.
void MissionScore_GetRankName(int32 eDifficulty, int32 nRank, char* zOut, int32 nSize);
// Keeps the better of the record and the stored best of its mission with the level's settings:
// the stored one stays when the record has a lower difficulty or no time, or a lower rank.
void MissionScore_GetBestRecord(const MissionScore* ptRecord);
// The stored record of a mission as a score record and its thresholds.
void MissionScore_FromStats(const ConfigMissionStats* ptStats, MissionScore* ptRecord, float* avThreshold);

// The player's score record as his statistics stand: the difficulty and mission copied when he was
// made, the ticks he has spent in the world, the times he was spotted, his shots that count for the
// accuracy, their hits and his health. 0 (the record untouched) when the task is no human.
int MissionScore_GetPlayerRecord(QTask* ptPlayer, MissionScore* ptRecord);
