// The list client of our server-list service, as the server browser uses it: a list of servers
// filled from the list service (an Internet update) or from a LAN search (a status query sent to a
// range of ports at a broadcast address), each server then asked for its status, which gives its
// values by key and its ping. The client has a socket of its own; ServerList_Think does its work
// without blocking.
//
// What the client sends to: the list service it was pointed at, the broadcast address and port range
// of a LAN search, and the servers in its list (a list reply is read only from the service it asked,
// only while it waits for one, and names only listable addresses). A status answer is read only
// from a server it asked or, during a LAN search, from the searched ports.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/serverlist/slwire.h"

#define SERVERLIST_NO_PING 9999

// States the state callback receives.
enum {
    SERVERLIST_IDLE = 0,
    SERVERLIST_LISTXFER = 1,  // waiting for the list service's reply
    SERVERLIST_QUERYING = 2,  // status queries out
    SERVERLIST_LANSEARCH = 3, // waiting for answers to a LAN search
};

// Result codes of the starting operations.
enum { SERVERLIST_OK = 0, SERVERLIST_SOCKETERROR = 1, SERVERLIST_DNSERROR = 2, SERVERLIST_BUSY = 4 };

enum { SERVERLIST_CMP_INT = 0, SERVERLIST_CMP_STRICASE = 1 };

struct ServerListServer {
    uint32_t nAddress;   // network order
    uint16_t nQueryPort;
    int32_t nPing;       // SERVERLIST_NO_PING until it answers
    std::vector<SLWirePair> tValues;
    int eQuery;          // 0 none, 1 waiting to be sent, 2 sent
    int64_t nSent;
};

struct ServerList;
typedef void (*ServerListStateCallback)(ServerList* ptList, int eState, void* pxUser);

// A client with at most nMaxQueries status queries out at once. Null when its socket cannot be made.
ServerList* ServerList_New(int nMaxQueries, const char* zQueryGame, const char* zMasterGame, const char* zSecretKey,
                           ServerListStateCallback pfState, void* pxUser);
void ServerList_Free(ServerList* pt);
// Stops whatever runs (queries not answered stay without a ping) and returns to idle.
void ServerList_Halt(ServerList* pt);
void ServerList_Clear(ServerList* pt);
int ServerList_State(const ServerList* pt);
// Asks the list service ("host[:port]") for its servers, which are then each asked for their status.
int ServerList_Update(ServerList* pt, const char* zMaster);
// Sends a status query to every port from nFirstPort to nLastPort at the broadcast address (network
// order) and lists those that answer within the search time.
int ServerList_LANUpdate(ServerList* pt, uint32_t nBroadcast, uint16_t nFirstPort, uint16_t nLastPort);
// Asks one server for its status (added to the list when it is not there yet).
int ServerList_AuxUpdate(ServerList* pt, uint32_t nAddress, uint16_t nQueryPort);
// Reads what arrived, sends waiting queries, ends those that timed out.
void ServerList_Think(ServerList* pt);

int ServerList_Count(const ServerList* pt);
ServerListServer* ServerList_Get(ServerList* pt, int nIndex);  // null out of range
void ServerList_Remove(ServerList* pt, int nIndex);
// Sorts by a key ("ping" is the measured ping) compared as integers (missing: 0) or as text
// without case (missing: empty); stable.
void ServerList_Sort(ServerList* pt, bool isAscending, const char* zKey, int eCompare);

const char* Server_GetStringValue(const ServerListServer* pt, const char* zKey, const char* zDefault);
int Server_GetIntValue(const ServerListServer* pt, const char* zKey, int nDefault);
// "a.b.c.d" of the server's address.
void Server_GetAddress(const ServerListServer* pt, char* zOut, int nSize);

// Times in ms: a status query without answer, a list request without reply, a LAN search.
void ServerList_SetTimes(ServerList* pt, int nQueryMs, int nListMs, int nLanMs);
// The local port of the client's socket (tests).
uint16_t ServerList_GetLocalPort(const ServerList* pt);
