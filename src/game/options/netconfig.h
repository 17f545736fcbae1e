// The network settings of this machine (server name and passwords, ports, player limits, money and
// round rules, bandwidth and connection limits, the player's own name): one record, filled with
// defaults and then read from "networkconfig.cfg", a file of console command lines, and written
// back commented with every setting's value. Each setting is read and changed through a console
// command and ServerConfig_/ClientConfig_ natives; those that steer a server refuse callers that
// may not administer this machine. The record is the one home of these values: the multiplayer
// session reads its fields where it uses them and keeps no copy.
#pragma once

#include "base/qtypes.h"
#include "base/slots.h"

enum { NETCONFIG_TEXT_SIZE = 64, NETCONFIG_RESULT_SIZE = 40 };

struct NetConfig {
    char zServerName[NETCONFIG_TEXT_SIZE];
    char zPassword[NETCONFIG_TEXT_SIZE];
    char zRConPassword[NETCONFIG_TEXT_SIZE];
    int32 nServerPort, nServerInterface, nClientPort, nMaxPlayers, eSpectateMode;
    int32 nMoneyStart, nMoneyCap, nMoneyKill, nMoneyTeamKill, nMoneyPlayerObjWin, nMoneyTeamObjWin, nMoneyTeamObjLost;
    int32 nMoneyMissionWin, nMoneyMissionLost, nMapRounds, nMapTime, nMapTeamScore, nObjectiveTime, nBombTime;
    int32 nBombReposTime, nSpawnCost, nSpawnTimer, nSpawnSafeTimer, nTimeOut, nAutoKick;
    int32 anPositionRelevance[2], anWeaponRelevance[2];
    int32 nSmooth, isTeamDamage, isPublic, isAutoBalance, nWarmup, nPacketLoss, isAllowSniperRifles;
    int32 isForceFirstSpec, nPlossMax, nPingMax, nGoutMax, nIdleMax, nFillPercent, nChoke;
    char zPlayerName[NETCONFIG_TEXT_SIZE];
    char zPlayerPassword[NETCONFIG_TEXT_SIZE];
    int32 nBandwidth;
    char zMaster[NETCONFIG_TEXT_SIZE];      // the list service public servers report to and browsers ask
    char zLanAddress[NETCONFIG_TEXT_SIZE];  // where the browser's LAN search broadcasts
};
extern NetConfig NetConfig_tSettings;  // holds the defaults until a file is loaded

// What the settings need of the multiplayer code (the network manager installs them) and of the
// menus: a slot record. Without a line parser the settings module reads "lo <command> <value>"
// and "lo <expression>" lines itself.
// SLOT(name, what an empty slot means, function type)
#define NETCONFIG_SLOTS(SLOT)                                                                                          \
    SLOT(pfParseConfigLine, "the settings read their file's lines themselves", void(const char* zLine))                \
    /* The machine whose request runs, -1 local. */                                                                    \
    SLOT(pfGetCaller, "every setting is changed by this machine", int32(void))                                         \
    /* This machine is a client. */                                                                                    \
    SLOT(pfIsClient, "this machine is no client", int(void))                                                           \
    /* A client that gave the super-user password. */                                                                  \
    SLOT(pfIsAuthenticated, "no remote machine may change a setting", int(int32 nId))                                  \
    SLOT(pfSetResultText, "a command's result text is not shown", void(const char* zText))                             \
    SLOT(pfSetLocalBandwidth, "the session keeps its bandwidth when the setting changes",                              \
         void(int32 nBandwidth))                                                                                       \
    SLOT(pfUpdateRoundTimer, "the round timer keeps its warm-up time when the setting changes", void(void))            \
    SLOT(pfWriteMapList, "the file keeps no map rotation",                                                             \
         void(const char* zCommand, void (*pfAppend)(void*, const char*), void* pxText))                               \
    SLOT(pfListBoxAddItem, "the settings' list boxes stay empty", void(const char* zText, int32 nKey))

struct NetConfigSlots {
    NETCONFIG_SLOTS(SLOT_FIELD)
};
// NetConfig_GetSlots, NetConfig_InstallSlots, NetConfig_RemoveSlots, NetConfig_GetSlotTable.
SLOTS_DECLARE(NetConfig, NetConfigSlots);

void NetConfig_SetDefaults(void);
// Defaults, then the file's lines (a line starting with '/' or empty is skipped); a missing file
// leaves the defaults.
void NetConfig_Load(const char* zFile);
// Writes the file through a temporary file beside it; a failure is a warning, the old file stays.
// 1 when written.
int NetConfig_Save(const char* zFile);
#define NETCONFIG_FILE "networkconfig.cfg"  // in the working folder: read at start, written back

// Reads one line of the file as the settings module does without a line parser of the
// multiplayer code: "lo <command> <value>" or "lo <expression>".
void NetConfig_ParseSettingLine(const char* zLine);
// Whether a name is the console command of a setting ("svname", "maxplayers", ...).
int NetConfig_IsCommand(const char* zName);

void ServerConfig_RegisterNatives(void);
void ServerConfig_UnregisterNatives(void);
// The settings' console commands ("svport", "maxplayers" ...) in the active channel's list, for an
// administrator at that console (the telnet server's); and their removal.
void ServerConfig_AddConsoleCommands(void);
void ServerConfig_RemoveConsoleCommands(void);
// The result text of the last command (at most 39 characters).
const char* ServerConfig_GetResultText(void);
