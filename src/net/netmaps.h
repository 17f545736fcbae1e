// Map rotation and map changes: the multiplayer maps of the game's mission list, the rotation the
// server plays in order, restarting the current map and changing to another one on the server and,
// by remote evaluation, on every client, with the map control's loading flag keeping the machines
// in step; and the per-map random value (script variable NetManager_RandomInt). The natives
// NetManager_ListAvailableItems and NetManager_ListActiveItems fill the menus' scroll list box being
// filled with the two lists (key the map id, text its name); the Move natives edit the rotation.
//
// The game's side is called directly: its mission list, loading a new level and restarting the
// current one (without a Game task a change only sets the mission, a restart does nothing). The
// network mission and the loading screen are reached through the slot record NetMapSlots; an
// empty slot skips its step.
#pragma once

#include "base/qtypes.h"
#include "base/slots.h"

#define NETMAPS_RANDOM_START 0x53C7834D
#define NETMAPS_MULT_KIND 0x4D554C54u  // the mission kind "MULT"

// SLOT(name, what an empty slot means, function type)
#define NETMAP_SLOTS(SLOT)                                                                                             \
    /* The network mission starts over (and its warm-up). */                                                           \
    SLOT(pfResetNetMission, "the network mission does not start over with a map", void(void))                          \
    /* A line on the loading screen. */                                                                                \
    SLOT(pfShowLoading, "a map change shows its steps in the log only", void(const char* zText))

struct NetMapSlots {
    NETMAP_SLOTS(SLOT_FIELD)
};
// NetMaps_GetSlots, NetMaps_InstallSlots, NetMaps_RemoveSlots, NetMaps_GetSlotTable.
SLOTS_DECLARE(NetMaps, NetMapSlots);

// ---- lists
int NetManager_IsMultiplayerMap(int32 nMapId);
int32 NetManager_GetCurrentMap(void);
// The display name of a map of the mission list, null when the list has no such map.
const char* NetManager_GetMapName(int32 nMapId);
void NetManager_SetCurrentMap(int32 nMapId);
// The rotation entry after the current map, the first when the current map is last or absent;
// -1 with an empty rotation.
int32 NetManager_NextMap(void);
int NetManager_IsInRotation(int32 nMapId);
// Appends a multiplayer map that is not in the rotation yet; whether it was added.
int NetManager_AddToRotation(int32 nMapId);
// Removes the first entry of that map; whether there was one.
int NetManager_RemoveFromRotation(int32 nMapId);
// Puts a map at the head of the rotation (a server started for that map plays it first).
void NetManager_PutFirstInRotation(int32 nMapId);
int32 NetManager_GetRotationCount(void);
int32 NetManager_GetRotationEntry(int32 nIndex);  // -1 past the end
void NetManager_ClearRotation(void);
void NetManager_MoveRotationEntry(int32 nMapId, int isUp);
// The rotation as settings lines "lo %s %d\r\n" with the command word.
void NetConfig_WriteMapList(const char* zCommand, void (*pfAppend)(void*, const char*), void* pxText);

// ---- the per-map random value
int32 NetManager_GetRandomValue(void);
void NetManager_StepRandom(void);
// 1 + (value mod n); 1 for n = 1; -1 for n <= 0.
int32 NetManager_GetRandom(int32 n);

// ---- changes
void NetManager_ServerRestartMap(void);
void NetManager_ServerGotoMap(int32 nMapId);
void NetManager_ServerGotoNext(void);
// On every machine; on a client they first wait for the server's loading flag.
void NetManager_LocalRestartMap(void);
void NetManager_ChangeLocalMap(int32 nMapId);

void NetMaps_Register(void);
void NetMaps_Unregister(void);
