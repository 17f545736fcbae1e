// What the multiplayer half of the status screen shows, as one record the session fills once a
// frame (the menus' slot pfGetStatusNet): the local player's session mode, money and spawn cost,
// the scoreboard's rows of both teams, the team mates the radar shows, and the packets of the
// network statistics graph. The status screen draws it (statusscreenmp.cpp); nothing here is
// kept between frames.
#pragma once

#include "base/qtypes.h"

struct QTask;

#define STATUSNET_MAX_PLAYERS 35  // network ids 0 to 34; also the rows one team may fill
#define STATUSNET_RING 200        // packets of each direction the graph may show
#define STATUSNET_GRAPH_MS 3000   // the graph's span

// Session modes of the local player, the session's numbering.
enum {
    STATUSNET_MODE_SELECTTEAM = 0,
    STATUSNET_MODE_SPECTATE = 2,
    STATUSNET_MODE_SHOP = 3,
    STATUSNET_MODE_RADIO = 4,
    STATUSNET_MODE_SPAWN = 5,
    STATUSNET_MODE_WARMUP = 6,
    STATUSNET_MODE_PLAY = 7,
    STATUSNET_MODE_DEAD = 8,
    STATUSNET_MODE_OVER = 9,
    STATUSNET_MODE_BRIEFING = 10,
};
enum { STATUSNET_ROW_LOCAL = 0, STATUSNET_ROW_ALIVE = 1, STATUSNET_ROW_DEAD = 2 };

struct StatusNetRow {
    char zId[16];          // "S [%d]" dead, "B [%d]" the bomb's carrier, else "  [%d]"
    char zName[64];
    char zObjectives[16];  // empty for none
    char zScore[24];       // kills/deaths
    char zPing[48];        // round trip/loss
    int32 eColour;         // STATUSNET_ROW_
};

// A team mate on the radar: his body.
struct StatusNetMate {
    QTask* ptHuman;
};

// One packet of the graph: how old (ms) and how big (bytes with the headers); flagged when its
// send failed.
struct StatusNetPacket {
    int32 nAgeMs;
    int32 nBytes;
    int32 isFlagged;
};

struct StatusScreenNet {
    int32 eMode;            // the local session mode, -1 without a local player
    int32 isLocalPlayer;    // a local player record exists
    int32 isLocalDead;      // the local player counts as dead for the session
    int32 nMoney;
    int32 nSpawnCost;
    int32 isShopOpen;       // the local player may use the shop where he is
    int32 isMapOver;
    int32 nLocalTeam;
    int32 isAttacker;       // the local team attacks
    int32 isBombCarrier;    // the local player carries the C4
    char zSpectated[64];    // the followed player's name, empty for none
    char zMapState[64];
    int32 anTeamScore[2];
    int32 anRows[2];
    StatusNetRow aatRows[2][STATUSNET_MAX_PLAYERS];
    int32 nMates;
    StatusNetMate atMates[STATUSNET_MAX_PLAYERS];
    // The statistics graph (filled only while the statistics flag is on).
    int32 anPackets[2];  // 0 received, 1 sent
    StatusNetPacket aatPackets[2][STATUSNET_RING];
    float vInRate, vOutRate, vOutPeak;  // kilobytes per second
    char zFps[32];                      // the frame rate's line
};
