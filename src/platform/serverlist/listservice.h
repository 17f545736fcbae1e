// Our list service: servers send it heartbeats, browsers ask it for the servers of a game. It
// lists a server under the sender address and port of its heartbeats (what a datagram claims is
// never believed), forgets it when it says it is exiting or has been silent for the expiry time,
// and answers list requests at most a few times a second per address. The program zul2-listd runs
// one; tests run one inside the test.
#pragma once

#include <cstdint>

#include "platform/sockets/sockets.h"

#define LISTSERVICE_EXPIRY 180000     // ms without a heartbeat before a server is dropped
#define LISTSERVICE_REPLIES 4         // list replies per address per second
#define LISTSERVICE_MAX_SERVERS 1000

struct ListService;

// A service bound to the address (network order) and port; null when the port cannot be bound.
ListService* ListService_Open(uint32_t nAddress, uint16_t nPort);
void ListService_Close(ListService* pt);
// Waits up to nTimeoutMs for datagrams and handles all that are there; the count handled.
int ListService_Poll(ListService* pt, int nTimeoutMs);
// Servers listed now (all games), after dropping the expired ones.
int ListService_Count(ListService* pt);
// Where its lines go (registered, exiting, expired); null: nowhere.
void ListService_SetLog(ListService* pt, void (*pfLog)(const char* zLine));
