// The remote administration console: an outside console tool sends command lines to the server's
// game socket in datagrams that start with '/'. The task Consoled, a child of the network manager
// while hosting, logs consoles in with the remote-console password ("rconpass"), runs their lines
// as "sv" or "lo" evaluations and sends the answers back to the sender as console packets.
//
// Each logged-in console (address and port) has a session of its own that ends after it has been
// silent for the idle time-out. Passwords are compared whole; an address gets a few wrong tries a
// minute, after which its attempts are refused unread; with no password set nobody logs in.
#pragma once

#include "base/qtypes.h"
#include "net/gamemsg.h"
#include "platform/sockets/sockets.h"
#include "task/qtask.h"

#define CONSOLED_PASSWORD_TRIES 5      // wrong passwords an address may send per window
#define CONSOLED_PASSWORD_WINDOW 60000

struct ConsoledCreate {
    int32 nCheckPeriod;  // ms between time-out checks
    int32 nIdleTimeOut;  // ms of silence that end a session
};

void Consoled_RegisterTaskType(void);
void Consoled_UnregisterTaskType(void);
QTask* Consoled_New(QTask* ptParent, const ConsoledCreate* ptCreate);
// The Consoled child of the network manager, or null.
QTask* Consoled_Find(void);
// The network manager's: created while hosting with 20,000 ms and 300,000 ms.
QTask* NetManager_CreateConsoledTask(void);

// The socket hook for '/': one datagram from an address.
void Consoled_DatagramHook(const uint8* pData, int32 nLength, const SOCKADDR_IN* ptFrom);
void Consoled_HandleLine(const char* zLine, const SOCKADDR_IN* ptFrom);
// Whether the line is the password (whole text).
bool Consoled_CheckPassword(const char* zLine);
int32 Consoled_CountUsers(void);

// The console whose line is being evaluated.
int Consoled_IsActive(void);
const SOCKADDR_IN* Consoled_GetAddress(void);
// Sends a text to the active console (nothing when none is active).
void Consoled_Send(const char* zText);
// Tags an outgoing LIST: the redirect flag and the active console's address, or neither.
void Consoled_ConfigListMessage(GMList* ptList);
