// Map control (see mapcontrol.h): the limits and the round of the map being played, the loading
// flag and the team scores' interval. Main thread only; there is one MapControl task at most, so
// its fields live in this module while it exists.
#include "net/mapcontrol.h"

#include <cstdio>

#include "app/appslots.h"
#include "app/timer.h"
#include "game/options/netconfig.h"
#include "net/netlog.h"
#include "net/netmanager.h"
#include "net/teammanager.h"

// Keeps the limits and progress of the current map in one static record and decides from it when
// the map is over. The settings give the limits, then MapControl_StartRound turns the time limit
// into an end time, so the limits must be set first. The session and team score functions copy the
// same fields into and out of network structs. While isValid is 0, no map counts as over and both
// texts report missing data.
static struct {
    uint16 eType;
    QTask* ptTask;
    int32 nRoundLimit, nTimeLimit, nScoreLimit, nRounds, nRoundEnd;
    int64 nLastSend;
    int isValid;
} mapcontrol;

void MapControl_SetLoading(int isLoading) {
    NetManager_Log(isLoading ? "MapControl_SetLoading(): set toTRUE\n" : "MapControl_SetLoading(): set to FALSE\n");
    NetManager_SetLoading(isLoading);
}

int MapControl_GetLoading(void) { return NetManager_IsLoading(); }

// The low byte of a setting as a signed 8-bit value, off (-1) when 0.
static int32 Limit8(int32 nSetting) {
    // Only the low byte counts: 5 stays 5, 256 has low byte 0 and becomes -1, and 200 becomes -56,
    // which the "> 0" tests also treat as off.
    int32 n = (int32)(int8)(uint8)nSetting;
    return n == 0 ? -1 : n;
}

void MapControl_SetLimitsFromConfig(void) {
    mapcontrol.nRoundLimit = Limit8(NetConfig_tSettings.nMapRounds);
    int32 nTime = NetConfig_tSettings.nMapTime;
    // Minutes become milliseconds, so 10 gives 600000. Zero becomes -1 and a negative setting is
    // kept, since MapControl_StartRound takes any negative value as no limit. The end time of a
    // running round is not touched here.
    mapcontrol.nTimeLimit = nTime > 0 ? nTime * 60000 : nTime == 0 ? -1 : nTime;
    mapcontrol.nScoreLimit = Limit8(NetConfig_tSettings.nMapTeamScore);
    mapcontrol.isValid = 1;
}

void MapControl_StartRound(void) {
    // The end is an absolute net time: a limit of 600000 started at net time 5000 ends at 605000.
    // -1 means no end.
    mapcontrol.nRoundEnd = mapcontrol.nTimeLimit < 0 ? -1 : (int32)NetManager_GetNetTime() + mapcontrol.nTimeLimit;
    // The counter names the round being played, so it starts at 1.
    mapcontrol.nRounds = 1;
}

// The end time stays as it is, so the time limit spans all rounds since MapControl_StartRound.
void MapControl_NextRound(void) { mapcontrol.nRounds++; }

int MapControl_IsMapOver(void) {
    if (!mapcontrol.isValid) return 0;
    // The test is strict because the counter is the current round: with a limit of 3 the map ends
    // when the counter reaches 4, after the third round is played out.
    if (mapcontrol.nRoundLimit > 0 && mapcontrol.nRounds > mapcontrol.nRoundLimit) return 1;
    if (mapcontrol.nRoundEnd != -1 && mapcontrol.nRoundEnd < (int32)NetManager_GetNetTime()) return 1;
    return mapcontrol.nScoreLimit > 0 && TeamManager_GetMaxScore() >= mapcontrol.nScoreLimit;
}

// Clears just the flag; the getters go on returning the old values.
void MapControl_ResetState(void) { mapcontrol.isValid = 0; }
int32 MapControl_GetRoundLimit(void) { return mapcontrol.nRoundLimit; }
int32 MapControl_GetTimeLimit(void) { return mapcontrol.nTimeLimit; }
int32 MapControl_GetScoreLimit(void) { return mapcontrol.nScoreLimit; }
int32 MapControl_GetRounds(void) { return mapcontrol.nRounds; }
int32 MapControl_GetRoundEnd(void) { return mapcontrol.nRoundEnd; }

void MapControl_ToSession(NetSession* pt) {
    // The casts keep one byte each. A limit of -1 travels as 255 and MapControl_FromSession
    // restores it through int8; the round counter is read back unsigned, so it holds up to 255.
    pt->nRounds = (uint8)mapcontrol.nRounds;
    pt->nRoundLimit = (uint8)mapcontrol.nRoundLimit;
    pt->nScoreLimit = (uint8)mapcontrol.nScoreLimit;
    pt->nRoundEnd = mapcontrol.nRoundEnd;
    pt->nMapTime = mapcontrol.nTimeLimit;
}

void MapControl_FromSession(const NetSession* pt) {
    mapcontrol.nRounds = pt->nRounds;
    mapcontrol.nRoundLimit = (int8)pt->nRoundLimit;
    mapcontrol.nScoreLimit = (int8)pt->nScoreLimit;
    mapcontrol.nRoundEnd = pt->nRoundEnd;
    mapcontrol.nTimeLimit = pt->nMapTime;
    mapcontrol.isValid = 1;
}

// Carries what changes during a map. The limits are not in the message, so a receiver needs them
// from the session.
void MapControl_ToTeamScores(GMTeamScore* pt) {
    pt->nRounds = mapcontrol.nRounds;
    pt->nRoundEnd = mapcontrol.nRoundEnd;
    pt->isLoading = (uint8)MapControl_GetLoading();
}

void MapControl_FromTeamScores(const GMTeamScore* pt) {
    mapcontrol.nRounds = pt->nRounds;
    mapcontrol.nRoundEnd = pt->nRoundEnd;
    // Goes straight to the network manager, so incoming scores do not write the log line of
    // MapControl_SetLoading.
    NetManager_SetLoading(pt->isLoading);
    mapcontrol.isValid = 1;
}

void NetManager_SendTeamScores(void) {
    if (!NetManager_IsServer()) return;
    GMTeamScore t{};
    t.nTime = (int32)NetManager_GetNetTime();
    t.anScore[0] = TeamManager_GetScore(0), t.anScore[1] = TeamManager_GetScore(1);
    NetSession* ptSession = NetManager_GetSession();
    t.anMission[0] = ptSession->anMission[1], t.anMission[1] = ptSession->anMission[2];
    t.nWarmup = NetConfig_tSettings.nWarmup, t.nObjectiveTime = NetConfig_tSettings.nObjectiveTime;
    MapControl_ToTeamScores(&t);
    uint8 a[48];
    GameMsg_Encode(t, GAMEMSG_CODE('T', 'S', 'C', 'R'), a, sizeof(a));
    // Id 0 is the server itself, which already holds these values.
    for (NetworkClient* p = NetManager_GetClient(); p; p = NetManager_GetNextClient(p))
        if (p->nNetworkId != 0) NetManager_SendMessage(0, a, sizeof(a), p->nNetworkId, 0);
    // Every send restarts the interval, so a direct call also postpones the next periodic one.
    mapcontrol.nLastSend = Timer_GetTime();
}

void MapControl_SendScoresIfDue(void) {
    // Without the task nothing is sent periodically, though NetManager_SendTeamScores can still be
    // called directly.
    if (mapcontrol.ptTask && Timer_GetTime() - mapcontrol.nLastSend >= MAPCONTROL_SCORE_INTERVAL) NetManager_SendTeamScores();
}

/*
==============================================================================
TEXTS
==============================================================================
*/
static void Word(const char* zKey, char* zOut, int32 nSize) {
    // Without a formatter the key itself is copied, so the buffer is filled either way.
    if (const auto pfFormat = App_GetSlots()->pfFormatText)
        pfFormat(zOut, nSize, zKey, nullptr, nullptr, nullptr);
    else
        snprintf(zOut, (size_t)nSize, "%s", zKey);
}

// Minutes and seconds left, "00:00" under one second; false without a time limit.
static bool TimeLeft(int32* pnMinutes, int32* pnSeconds) {
    // The outputs stay unset on this path; callers may read them only after a true result.
    if (mapcontrol.nRoundEnd == -1) return false;
    int64 nLeft = (int64)mapcontrol.nRoundEnd - NetManager_GetNetTime();
    // Also catches an end time already passed, which would otherwise give negative parts. With
    // 125500 ms left the result is 2 minutes and 5 seconds.
    if (nLeft < 1000) nLeft = 0;
    *pnMinutes = (int32)(nLeft / 60000), *pnSeconds = (int32)(nLeft / 1000 % 60);
    return true;
}

void MapControl_StateText(int32 nSize, char* zBuffer) {
    char zState[64], zWait[64];
    Word("mp/MapState", zState, sizeof(zState));
    if (!mapcontrol.isValid) {
        Word("mp/WaitingforData", zWait, sizeof(zWait));
        snprintf(zBuffer, (size_t)nSize, "%s [%s...]", zState, zWait);
        return;
    }
    char zRound[64], zScore[64], zTime[64], zRoundPart[32], zScorePart[32], zTimePart[32];
    Word("mp/Round", zRound, sizeof(zRound));
    Word("mp/Score", zScore, sizeof(zScore));
    Word("mp/Time", zTime, sizeof(zTime));
    int32 nLimit = mapcontrol.nRoundLimit, nMax = TeamManager_GetMaxScore(), m, s;
    // Progress is capped at the limit: round 4 of 3, reached as the map ends, shows as (3/3). The
    // score below is capped the same way.
    if (nLimit > 0)
        snprintf(zRoundPart, sizeof(zRoundPart), "(%d/%d)", mapcontrol.nRounds < nLimit ? mapcontrol.nRounds : nLimit, nLimit);
    else
        Word("mp/OFF", zRoundPart, sizeof(zRoundPart));
    if (mapcontrol.nScoreLimit > 0)
        snprintf(zScorePart, sizeof(zScorePart), "(%d/%d)", nMax < mapcontrol.nScoreLimit ? nMax : mapcontrol.nScoreLimit,
                 mapcontrol.nScoreLimit);
    else
        Word("mp/OFF", zScorePart, sizeof(zScorePart));
    if (TimeLeft(&m, &s))
        snprintf(zTimePart, sizeof(zTimePart), "%02d:%02d", m, s);
    else
        Word("mp/OFF", zTimePart, sizeof(zTimePart));
    snprintf(zBuffer, (size_t)nSize, "%s%s [%s %s %s %s %s %s]", zState, "", zRound, zRoundPart, zScore, zScorePart,
             zTime, zTimePart);
}

void MapControl_RulesText(int32 nSize, char* zBuffer) {
    if (!mapcontrol.isValid) {
        snprintf(zBuffer, (size_t)nSize, "NO DATA");
        return;
    }
    // A limit that is off leaves its part empty but keeps the separators. Unlike the state text,
    // the counts are not capped here.
    char zRound[32] = "", zScore[32] = "", zTime[32] = "";
    int32 m, s;
    if (mapcontrol.nRoundLimit > 0) snprintf(zRound, sizeof(zRound), "roundlimit_%d/%d", mapcontrol.nRounds, mapcontrol.nRoundLimit);
    if (mapcontrol.nScoreLimit > 0)
        snprintf(zScore, sizeof(zScore), "scorelimit_%d/%d", TeamManager_GetMaxScore(), mapcontrol.nScoreLimit);
    if (TimeLeft(&m, &s)) snprintf(zTime, sizeof(zTime), "timeleft_%02d:%02d", m, s);
    snprintf(zBuffer, (size_t)nSize, "%s  %s  %s", zRound, zScore, zTime);
}

/*
==============================================================================
THE TASK
==============================================================================
*/
static void MapControl_Create(QTask* ptQTask, void*) {
    mapcontrol.ptTask = ptQTask;
    // Counts as a send, so the first periodic scores come one full interval after creation.
    mapcontrol.nLastSend = Timer_GetTime();
    mapcontrol.isValid = 0;
    mapcontrol.nRoundLimit = mapcontrol.nTimeLimit = mapcontrol.nScoreLimit = mapcontrol.nRoundEnd = -1;
    mapcontrol.nRounds = 0;
    NetManager_SetLoading(0);
}

// Clearing the pointer stops the periodic scores; the other fields keep their values until the
// next create.
static void MapControl_Delete(QTask*) { mapcontrol.ptTask = nullptr; }

void MapControl_RegisterTaskType(void) {
    // The plain QTask size is enough because the state lives in the static record, not in the
    // task.
    mapcontrol.eType = QTaskType_New("MapControl", (int32)sizeof(QTask), QTask_GetBaseType(), 0, 0);
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, MapControl_Create},
        {QTASK_EVENT_DELETE, MapControl_Delete},
    };
    QTASK_LINK_HANDLERS(mapcontrol.eType, atRows);
}

void MapControl_UnregisterTaskType(void) { QTaskType_Delete(mapcontrol.eType); }
QTask* MapControl_New(QTask* ptParent) { return QTask_New(ptParent, mapcontrol.eType, nullptr, __FILE__, __LINE__); }
QTask* MapControl_Find(void) { return mapcontrol.ptTask; }
uint16 MapControl_TypeId(void) { return mapcontrol.eType; }
