// The network debug console: the "ZUL2 Console" channel that the network command module makes at
// registration. It is a live view, not a log: every periodic step of the network manager empties
// it and prints the manager's statistics into it, each send writes its "Sending:" line and each
// player's record its "L:" or "R:" line there. None of these lines reaches the multiplayer log.
#pragma once

#include "base/qtypes.h"

struct NetworkClient;

#define NETDEBUG_CONSOLE_NAME "ZUL2 Console"
#define NETDEBUG_CONSOLE_LINES 100

// Makes the channel (once; nothing while the channel system is not up) and frees it.
void NetDebug_Open(void);
void NetDebug_Close(void);
int32 NetDebug_GetConsoleId(void);  // -1 while it does not exist

void NetDebug_Print(const char* zText);
void NetDebug_Printf(const char* zFormat, ...) __attribute__((format(printf, 1, 2)));
void NetDebug_Clear(void);

// The "Sending:" line of one message: frame counter, code, destination, counted bytes.
void NetDebug_PrintSend(uint32 nCode, int32 nDestination, int32 nBytes, int isGuaranteed);
// The periodic step's statistics: both per-code reports, the loss simulation, the transport, the
// receive times, a client's queues to the server and the global priority.
void NetDebug_PrintStatistics(void);
// How the server's own player sees this one: 'H' visible, 'L' not, 'N' there is no server player,
// '-' no visibility test is installed.
char NetDebug_VisibilityLetter(NetworkClient* ptClient);
// A player record's line: "L:" for the local player, "R:" for the others.
void NetDebug_PrintPlayer(NetworkClient* ptClient);
