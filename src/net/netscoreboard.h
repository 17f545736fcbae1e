// The multiplayer status screen's scoreboard: the table of the session's players (every network
// id 0 to 34 fits), its order (more objectives first, then more kills) and the texts of each row;
// and the radar's range steps. The status screen draws what this gives; its table follows the
// players as they come and go.
//
// Main thread only.
#pragma once

#include "base/qtypes.h"
#include "menus/hud/statusscreen.h"
#include "menus/hud/statusscreennet.h"

struct NetworkClient;

#define NETSCOREBOARD_MAX_PLAYERS STATUSNET_MAX_PLAYERS  // network ids 0 to 34; also the rows a team may fill
#define NETSCOREBOARD_RADAR_MIN STATUSSCREEN_RADAR_MIN    // 50 m in world units
#define NETSCOREBOARD_RADAR_MAX STATUSSCREEN_RADAR_MAX    // 500 m
#define NETSCOREBOARD_RADAR_STEP STATUSSCREEN_RADAR_STEP  // 112.5 m
#define NETSCOREBOARD_UNITS_PER_METRE 4096.0f

struct NetScoreboard {
    int32 nPlayerCount;
    NetworkClient* aptPlayers[NETSCOREBOARD_MAX_PLAYERS];
};

// One row's texts: the status screen's row, which draws them.
typedef StatusNetRow NetScoreboardRow;
enum {
    NETSCOREBOARD_COLOUR_LOCAL = STATUSNET_ROW_LOCAL,
    NETSCOREBOARD_COLOUR_ALIVE = STATUSNET_ROW_ALIVE,
    NETSCOREBOARD_COLOUR_DEAD = STATUSNET_ROW_DEAD,
};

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
