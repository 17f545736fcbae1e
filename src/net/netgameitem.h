// Networked game items: objects whose state must be the same on every machine but that are not
// players (doors, glass, weapon and ammunition pickups, bombs, mines). The table lives in the one
// NetworkGameItem task, a child of the network manager. The server sends each client the whole
// table in GMIM messages every 3 s; a client updates the items it knows, creates the pickups,
// bombs and mines it lacks and deletes the ones the server no longer lists (doors stay).
//
// GMIM body: code, net time, u16 record count, then the records: u16 id, u16 data size, u16 task
// type id, the data. A table larger than one body goes in parts: bit 15 of the count says that
// another part follows, bit 14 that this one is not the first; items are dropped only after the
// last part. A table of one part has neither bit (the plain form).
#pragma once

#include "base/qtypes.h"
#include "task/qtask.h"

#define NETGAMEITEM_MAX 256
#define NETGAMEITEM_RECORD_HEAD 6
#define NETGAMEITEM_BODY_HEAD 10
#define NETGAMEITEM_MORE 0x8000u
#define NETGAMEITEM_CONTINUED 0x4000u

// What "NetworkGI-GetItemData" (write the record's data at pData) and "NetworkGI-Update" (the
// received data) carry.
struct NetGameItemData {
    uint8* pData;
    int32 nSize;
};

void NetworkGameItem_RegisterTaskType(void);
void NetworkGameItem_UnregisterTaskType(void);
uint16 NetworkGameItem_GetTaskType(void);
uint16 NetworkGameItem_GetDataEvent(void);
uint16 NetworkGameItem_GetUpdateEvent(void);

// A free entry index, -1 (and the log line) when all 256 are used.
int32 NetworkGameItem_Alloc(void);
// Registers a task with its data size; nId 0 takes the next id. Returns the id, 0 when the table
// is full or the size does not fit a body.
uint16 NetworkGameItem_Create(uint16 nId, QTask* ptTask, int32 nDataSize);
void NetworkGameItem_Free(uint16 nId);
QTask* NetworkGameItem_Find(uint16 nId);
int32 NetworkGameItem_Count(void);
uint16 NetworkGameItem_NextId(void);
// The table to one player, from the server's id, in as many bodies as it needs.
void NetworkGameItem_SendAll(int32 nDestination);
// Applies a received GMIM body (checked record by record); false when the body is malformed (then
// nothing of it was applied past the bad record).
bool NetworkGameItem_Apply(const uint8* pBody, int32 nLength);
