// The team manager (see teammanager.h): scores, the fair choice of a joiner's team and the
// rebalancing before a map change. Main thread only; there is one TeamManager task at most, so its
// scores live in this module while it exists.
#include "net/teammanager.h"

#include <cstdio>
#include <cstdlib>

#include "app/random.h"
#include "app/timer.h"
#include "game/options/netconfig.h"
#include "net/mapcontrol.h"
#include "net/netcommand.h"
#include "net/netlog.h"
#include "net/netmanager.h"

// Keeps the two team scores and answers which team a joining or moved player belongs to, counting
// afresh from the network manager's client list each time because no head count is stored here.
// The task carries no data of its own: its create handler records the task and zeroes the scores,
// and its delete handler only forgets the task. Rebalancing runs on the server and sends a remote
// command to single clients, where the callback stores the wanted team until other code reads and
// clears it. The task type must be registered before a task is created, since registering also
// links the handlers and seeds the random generator.
static struct {
    uint16 eType;
    QTask* ptTask;
    int32 anScore[2];
    int32 nCounter;
    RandomState tRandom;  // the random team generator
} teammanager;

uint32 TeamManager_NextRandom(void) {
    return Random_Next(&teammanager.tRandom);
}

void TeamManager_Reset(void) { teammanager.anScore[0] = teammanager.anScore[1] = 0; }

// The score array outlives the task, so the task pointer is what tells a caller that no game is
// being scored.
int32 TeamManager_GetScore(int32 eTeam) {
    if (!teammanager.ptTask) return -1;
    return teammanager.anScore[eTeam == 1 ? 1 : 0];
}

int32 TeamManager_GetMaxScore(void) {
    return teammanager.anScore[0] > teammanager.anScore[1] ? teammanager.anScore[0] : teammanager.anScore[1];
}

// Stores the value as given: unlike TeamManager_AddScore it neither stops at 0 nor sends the
// scores to the players.
void TeamManager_SetScore(int32 eTeam, int32 nValue) { teammanager.anScore[eTeam == 1 ? 1 : 0] = nValue; }

// The amount comes first here, the team second, the reverse of TeamManager_SetScore. With a score
// of 3, adding -5 stores 0 and sends the scores; adding -5 again leaves 0 and sends nothing.
void TeamManager_AddScore(int32 nAmount, int32 eTeam) {
    int32* pn = &teammanager.anScore[eTeam == 1 ? 1 : 0];
    int32 nOld = *pn;
    *pn = nOld + nAmount < 0 ? 0 : nOld + nAmount;
    if (*pn != nOld) NetManager_SendTeamScores();
}

int TeamManager_IsValidTeam(int32 eTeam) { return eTeam >= -1 && eTeam <= 1; }

// Both counts are zeroed first, so the caller may pass uninitialised variables. Players on no team
// or on an unknown one are only logged, so the two counts can add up to less than the number of
// clients.
void TeamManager_CountPlayers(int32* pnTeam0, int32* pnTeam1) {
    *pnTeam0 = *pnTeam1 = 0;
    for (NetworkClient* p = NetManager_GetClient(); p; p = NetManager_GetNextClient(p)) {
        if (p->nTeam == 0)
            ++*pnTeam0;
        else if (p->nTeam == 1)
            ++*pnTeam1;
        else if (p->nTeam == -1)
            NetManager_Logf("GetFairTeam: Player on TEAM_NONE, player name=%s\n", p->zName);
        else
            NetManager_Logf("Unknown team, teamID=%d, player name=%s\n", p->nTeam, p->zName);
    }
}

int32 TeamManager_CountTeam(int32 eTeam) {
    int32 an[2];
    TeamManager_CountPlayers(&an[0], &an[1]);
    return eTeam == 0 || eTeam == 1 ? an[eTeam] : 0;
}

// Balance goes before the wish: with 3 against 2 players the joiner gets team 1 even after asking
// for team 0. The request counts only when both sides are equal.
int32 TeamManager_ChooseTeam(int32 eRequested) {
    int32 n0, n1;
    TeamManager_CountPlayers(&n0, &n1);
    if (n1 < n0) {
        NetManager_Log("TeamManager: Selecting BAD to balance\n");
        return 1;
    }
    if (n0 < n1) {
        NetManager_Log("TeamManager: Selecting GOOD to balance\n");
        return 0;
    }
    // A request from the network that is no team is taken as no preference.
    if (eRequested != 0 && eRequested != 1) {
        NetManager_Log("TeamManager: Selecting RANDOM TEAM (was balanced)\n");
        return (int32)(TeamManager_NextRandom() & 1);
    }
    NetManager_Log("TeamManager: Selecting INPUT TEAM (was balanced\n");
    return eRequested;
}

// The team travels as command text that the client parses again in TeamManager_RequestCB. The
// longest text, with an 11-character number, takes 42 bytes with its terminator and fits the
// buffer.
void TeamManager_RequestTeamChange(int32 nId, int32 eTeam) {
    NetManager_Logf("NetManager_RequestTeamChange: Requesting [%d] to team %d", nId, eTeam);
    char z[48];
    snprintf(z, sizeof(z), "NetManager_RequestTeamChange(%d)", eTeam);
    NetworkCommand_RemoteEval(z, NETWORKCOMMAND_TO_ID, nId);
}

void TeamManager_Rebalance(void) {
    if (!NetConfig_tSettings.isAutoBalance) return;
    int32 n0, n1;
    TeamManager_CountPlayers(&n0, &n1);
    int32 nDifference = n0 > n1 ? n0 - n1 : n1 - n0;
    if (nDifference <= 1) {
        NetManager_Log("TeamManager_Rebalance: Teams are balanced\n");
        return;
    }
    // Each move narrows the gap by two, hence the half: 6 against 2 moves two players and gives 4
    // and 4, while 5 against 2 moves one and gives 4 and 3.
    int32 eBigger = n0 > n1 ? 0 : 1, nToMove = nDifference / 2;
    for (NetworkClient* p = NetManager_GetClient(); p && nToMove > 0; p = NetManager_GetNextClient(p)) {
        if (p->nTeam != eBigger) continue;
        TeamManager_RequestTeamChange(p->nNetworkId, 1 - eBigger);
        // The request changes no team in this loop, so progress is counted here instead of by
        // counting the players again.
        nToMove--;
    }
}

void TeamManager_List(void) {
    NetManager_Log("TeamManager: List of clientIDs and teams[T2]\n");
    for (NetworkClient* p = NetManager_GetClient(); p; p = NetManager_GetNextClient(p))
        NetManager_Logf(" Player '%s' [id=%d] is on team %d\n", p->zName, p->nNetworkId, p->nTeam);
}

/*
==============================================================================
THE TASK
==============================================================================
*/
static void TeamManager_Create(QTask* ptQTask, void*) {
    teammanager.ptTask = ptQTask;
    TeamManager_Reset();
    teammanager.nCounter = 0;
}

static void TeamManager_Delete(QTask*) { teammanager.ptTask = nullptr; }

void TeamManager_RegisterTaskType(void) {
    teammanager.eType = QTaskType_New("TeamManager", (int32)sizeof(QTask), QTask_GetBaseType(), 0, 0);
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, TeamManager_Create},
        {QTASK_EVENT_DELETE, TeamManager_Delete},
    };
    // The handlers are linked to the type number just returned, so the type has to be created
    // first.
    QTASK_LINK_HANDLERS(teammanager.eType, atRows);
    // Seeded once from the time since the program started (32-bit arithmetic).
    Random_Seed(&teammanager.tRandom, (uint32)Timer_GetTime());
}

void TeamManager_UnregisterTaskType(void) { QTaskType_Delete(teammanager.eType); }
QTask* TeamManager_New(QTask* ptParent) { return QTask_New(ptParent, teammanager.eType, nullptr, __FILE__, __LINE__); }
QTask* TeamManager_Find(void) { return teammanager.ptTask; }
uint16 TeamManager_TypeId(void) { return teammanager.eType; }

/*
==============================================================================
THE SERVER'S REQUEST
==============================================================================
*/
static int32 teammanager_eForcedTeam = -1;
int32 TeamManager_GetForcedTeam(void) { return teammanager_eForcedTeam; }
void TeamManager_ClearForcedTeam(void) { teammanager_eForcedTeam = -1; }

// On a client, from the server's rebalancing: the team the local player is to change to.
static double TeamManager_RequestCB(int32 nArgs, char** azArgs) {
    // Two arguments are the command's name and the team; the team is read from the second.
    if (!NetManager_IsSessionRunning() || nArgs != 2) return 0.0;
    int32 eTeam = atoi(azArgs[1]);
    if (!TeamManager_IsValidTeam(eTeam)) return 0.0;
    NetManager_Logf("NetManager_RequestTeamChangedCB: Called with valid arg=%d\n", eTeam);
    // A team of -1 passes the check and equals the "none" value, so it withdraws an earlier
    // request.
    teammanager_eForcedTeam = eTeam;
    return 1.0;
}

// The name must stay the same as the one TeamManager_RequestTeamChange writes into its command
// text.
static const NetworkCommandEntry teammanager_atCommands[] = {
    {nullptr, "NetManager_RequestTeamChange", "[team]", "", TeamManager_RequestCB, NETWORKCOMMAND_FROM_SERVER},
};

void TeamManager_RegisterCommands(void) {
    // A request left over from an earlier registration must not move the player in the next
    // session.
    teammanager_eForcedTeam = -1;
    NetworkCommand_AddCommands(teammanager_atCommands, (int32)Q_ARRAYSIZE(teammanager_atCommands));
}

void TeamManager_UnregisterCommands(void) {
    NetworkCommand_RemoveCommands(teammanager_atCommands, (int32)Q_ARRAYSIZE(teammanager_atCommands));
}
