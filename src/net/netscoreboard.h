// The multiplayer status screen's scoreboard: the table of the session's players (every network
// id 0 to 34 fits), its order (more objectives first, then more kills) and the texts of each row;
// and the radar's range steps. The status screen draws what this gives; its table follows the
// players as they come and go.
//
// Main thread only.
#pragma once

#include "base/qtypes.h"

struct NetworkClient;

#define NETSCOREBOARD_MAX_PLAYERS 35  // network ids 0 to 34; also the rows a team may fill
#define NETSCOREBOARD_RADAR_MIN 204800.0f   // 50 m in world units
#define NETSCOREBOARD_RADAR_MAX 2048000.0f  // 500 m
#define NETSCOREBOARD_RADAR_STEP 460800.0f  // 112.5 m
#define NETSCOREBOARD_UNITS_PER_METRE 4096.0f

struct NetScoreboard {
    int32 nPlayerCount;
    NetworkClient* aptPlayers[NETSCOREBOARD_MAX_PLAYERS];
};

// One row's texts.
struct NetScoreboardRow {
    char zId[16];          // "S [%d]" dead, "B [%d]" the bomb's carrier, else "  [%d]"
    char zName[64];
    char zObjectives[16];  // empty for none
    char zScore[24];       // kills/deaths
    char zPing[48];        // round trip/loss
    int32 eColour;         // NETSCOREBOARD_COLOUR_
};
enum { NETSCOREBOARD_COLOUR_LOCAL = 0, NETSCOREBOARD_COLOUR_ALIVE = 1, NETSCOREBOARD_COLOUR_DEAD = 2 };

NetScoreboard* NetScoreboard_Get(void);
// The table: a player once (a full table takes no more); removal keeps the order of the rest.
void NetScoreboard_AddPlayer(NetworkClient* ptClient);
void NetScoreboard_RemovePlayer(NetworkClient* ptClient);
void NetScoreboard_Clear(void);
// The table after the session's players: the gone ones out, the new ones at the end.
void NetScoreboard_Refresh(void);
// Bubble passes until nothing moves: more objectives first, with equal objectives more kills.
void NetScoreboard_Sort(void);
// The rows of one team in table order (at most NETSCOREBOARD_MAX_PLAYERS); nBombCarrier the
// network id of the bomb's carrier shown to the local player (-1 none); isNetStats the
// statistics flag (the round trip's percentiles follow it).
int32 NetScoreboard_TeamRows(int32 nTeam, int32 nBombCarrier, int isNetStats, NetScoreboardRow* atRows);
// The radar's range after the zoom keys: out narrows by one step (at least 50 m), in widens.
float NetScoreboard_StepRadar(float vRange, int isZoomIn);
