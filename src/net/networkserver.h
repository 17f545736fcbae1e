// The network server: the NetworkServer task, a child of the network manager only on the machine
// that hosts. It is the session's authority: it hands out network ids from its pool, decides
// spawns, pickups and drops, applies damage and keeps score on kills, relays what one player does
// to the others, sends each client the position updates at its bandwidth's rate, and removes
// clients whose connection has gone bad. Every message from a client is checked against its
// sender (who it is, what it holds, where it is) and logged and dropped when it asks for more than
// that player may do. Main thread only; every handler runs from the manager's network pass.
#pragma once

#include "base/qtypes.h"
#include "net/netclient.h"
#include "task/qtask.h"

#define SERVER_POOL_IDS 34
#define SERVER_CHECK_INTERVAL 5000
#define SERVER_VOTE_INTERVAL 6000

struct NetworkServer {
    QTask tQTask;
    int32* pnFreeIds;  // the pool, first in first out
    int32 nFreeCount, nFreeSize;
    int32 nConnectionCheckInterval;
    int64 nLastConnectionCheck;  // -1
    int32 nVoteCountInterval;
    int64 nLastVoteCount;  // -1
    int32 nChokedPasses, nNormalPasses;
    int64 nLastRun;  // the previous Run (a server that stood still blames nobody), -1
};

void Server_RegisterTaskType(void);
void Server_UnregisterTaskType(void);
uint16 Server_GetTaskType(void);
// The network manager's server child, null when this machine does not host.
NetworkServer* Server_Get(void);
// Made by the network manager when hosting starts; the pool filled.
NetworkServer* Server_New(QTask* ptManager);

// The id pool: the first free id (-1 and a log line when empty), an id back at the end.
int32 Server_PopFreeNID(void);
void Server_PushFreeNID(int32 nId);
void Server_InitPool(NetworkServer* ptServer);
void Server_ResynchPool(void);

// What the server refuses of a client (null: allowed): an activation (kind 14 is the server's
// own; the kind must fit the task and the task be in reach; a use that takes time, a lock picked,
// completes only its own start's time after), a plant or defuse the bomb area does not allow.
const char* Server_RefusesActivate(NetworkClient* ptSender, const GMActivate* ptActivate);
const char* Server_RefusesBomb(NetworkClient* ptSender, const GMBomb* ptBomb);
// Why the server refuses a weapon request of this sender (null: it may run and go on), with the
// request decoded into ptOut.
const char* Server_RefusesWeaponRequest(NetworkClient* ptSender, int32 nSenderId, const uint8* pBody, int32 nLength,
                                        struct NetWeaponRequest* ptOut);

void Server_SendActivate(int32 nLevelId, int32 nValue, int32 nValue2);
void Server_SendDestroyPlayer(NetworkClient* ptClient, int32 eReason);
// A hit the server decided on a player's body: DAMG to the victim and the shooter, and on a kill
// KILL from the server to itself (its relay tells everyone).
void Server_ReportHit(const GMDamage* ptDamage, int isKill, int32 nWeapon, uint8 isSpawnKill);
void Server_FreeClientDR(int32 nId);
// A position entry a client sent of itself: 0 (logged) when it lies farther from the last one the
// server took than a body travels in the time since (5 m and 150 m/s by the server's clock); the
// first entry after a spawn is measured across the ground from the spawn point. 1 otherwise.
int Server_IsEntryPlausible(NetworkClient* ptClient, const GMHumanEntry* ptEntry);
void Server_SendUpdates(NetworkServer* ptServer);
// 1 good, 0 bad with the reason (256 bytes).
int Server_IsConnectionGood(NetworkClient* ptClient, char zReason[256]);
int Server_RunBadConnectCheck(NetworkServer* ptServer);
int Server_RunIdleCheck(NetworkServer* ptServer);

// The four account operations (clamped within 0 and "moneycap"; the player hears his balance).
void Netshop_AddMoney(int32 nId, int32 nAmount);
void Netshop_SetMoney(int32 nAmount, int32 nId);
void Netshop_AddMoneyTeam(int32 nAmount, int32 nTeam);
void Netshop_AddMoneyToAll(int32 nAmount);
