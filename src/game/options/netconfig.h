// The network settings of this machine (server name and passwords, ports, player limits, money and
// round rules, bandwidth and connection limits, the player's own name): one record, filled with
// defaults and then read from "networkconfig.cfg", a file of console command lines, and written
// back commented with every setting's value. Each setting is read and changed through a console
// command and ServerConfig_/ClientConfig_ natives; those that steer a server refuse callers that
// may not administer this machine. The record is the one home of these values: the multiplayer
// session reads its fields where it uses them and keeps no copy.
#pragma once

#include "base/qtypes.h"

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
extern NetConfig netconfig;  // holds the defaults until a file is loaded

// What the settings need of the multiplayer code; each slot may be empty. Without a line parser
// the settings module reads "lo <command> <value>" and "lo <expression>" lines itself.
struct NetConfigServices {
    void (*pfParseConfigLine)(const char* zLine);
    int32 (*pfGetCaller)(void);            // the machine whose request runs, -1 local
    int (*pfIsClient)(void);               // this machine is a client
    int (*pfIsAuthenticated)(int32 nId);   // a client that gave the super-user password
    void (*pfSetResultText)(const char* zText);
    void (*pfSetLocalBandwidth)(int32 nBandwidth);
    void (*pfUpdateRoundTimer)(void);
    void (*pfWriteMapList)(const char* zCommand, void (*pfAppend)(void*, const char*), void* pxText);
    void (*pfListBoxAddItem)(const char* zText, int32 nKey);
};
void NetConfig_SetServices(const NetConfigServices* ptServices);

void NetConfig_SetDefaults(void);
// Defaults, then the file's lines (a line starting with '/' or empty is skipped); a missing file
// leaves the defaults.
void NetConfig_Load(const char* zFile);
// Writes the file through a temporary file beside it; a failure is a warning, the old file stays.
// 1 when written.
int NetConfig_Save(const char* zFile);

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
