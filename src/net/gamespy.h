// Server-list reporting: while hosting, the task GameSpy (a child of the network manager) answers
// the status queries that reach the game socket and, with the setting "public" on, sends heartbeats
// to the list service named by the setting "master"; the task ASE answers the second service's
// queries on a socket of its own. Both fill their answers from the session, the settings, the team
// manager and the players; this module fixes which values go out, under which keys and in which
// order. The kits' work (queries, heartbeats) is the serverlist platform layer's.
#pragma once

#include <string>

#include "base/qtypes.h"
#include "platform/sockets/sockets.h"
#include "task/qtask.h"

#define GAMESPY_GAMENAME "zarivazazi2v"
#define GAMESPY_SECRET_KEY "Zr2Kx9"  // six characters, handed to the kits; our service does not ask

struct GameSpyCreate {
    SOCKET hSocket;
    int32 nHostPort;
    int32 nOther;  // a word kept for the service's other parts
    int32 isPublic;
};
struct ASECreate {
    SOCKET hSocket;
    int32 nPort;
};

void GameSpy_RegisterTaskType(void);
void GameSpy_UnregisterTaskType(void);
void ASE_RegisterTaskType(void);
void ASE_UnregisterTaskType(void);
QTask* GameSpy_New(QTask* ptParent, const GameSpyCreate* ptCreate);
QTask* ASE_New(QTask* ptParent, const ASECreate* ptCreate);
QTask* GameSpy_Find(void);
QTask* ASE_Find(void);
// The network manager's: while hosting, under the network manager, on the game socket and port.
QTask* NetManager_CreateGameSpyTask(void);
QTask* NetManager_CreateASETask(void);

// One player as the services see it.
struct GameSpyPlayer {
    int32 nId;
    const char* zName;
    int32 nKills, nDeaths, nPing, nTeam;
};
// The reported name: "?BAD NAME" past 64 characters, backslashes as '.'.
std::string GameSpy_PlayerName(const char* zName);
// The players answer: the two teams, their scores, then one record per player whose size depends
// on the player count (frags and deaths up to 14 players, names and pings and teams up to 22,
// names only above).
void GameSpy_FormatPlayers(std::string* pzOut, const GameSpyPlayer* atPlayers, int32 nCount, int32 nScore0,
                           int32 nScore1);
// The answers of the running session (the kit's callbacks).
void GameSpy_Basic(std::string* pzOut, void* pxUser);
void GameSpy_Info(std::string* pzOut, void* pxUser);
void GameSpy_Rules(std::string* pzOut, void* pxUser);
void GameSpy_Players(std::string* pzOut, void* pxUser);
// The game mode reported: "openplaying" while the server runs, "exiting" at its end.
const char* GameSpy_GetGameMode(void);

// The map's time limit as both services' browsers show it (the "timelimit" and "maptime" rules):
// whole minutes, the unit of the setting "maptime"; 0 for no limit (the session's -1).
int32 GameSpy_MapTimeMinutes(int32 nMapTimeMs);

// The second service's team text of a team: "NONE", "ZUL", "Devi" ... cut to four characters.
void ASE_TeamText(int32 nTeam, char zOut[5]);
