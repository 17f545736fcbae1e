// Map rotation and map changes: the multiplayer maps of the game's mission list, the rotation the
// server plays in order, restarting the current map and changing to another one on the server and,
// by remote evaluation, on every client, with the map control's loading flag keeping the machines
// in step; and the per-map random value (script variable NetManager_RandomInt).
//
// The game's side is reached through one slot table (NetMapServices) that the game task fills:
// the mission list, loading a new level and restarting the current one. An empty slot skips its
// step, so the network side runs (and is tested) before the game task exists.
#pragma once

#include "base/qtypes.h"

#define NETMAPS_RANDOM_START 0x53C7834D
#define NETMAPS_MULT_KIND 0x4D554C54u  // the mission kind "MULT"

struct NetMapServices {
    // The mission at a position of the game's mission list: id, display name and kind (a
    // four-character code, first character most significant); 0 past the end.
    int (*pfGetMission)(int32 nPosition, int32* pnId, const char** pzName, uint32* pnKind);
    void (*pfChangeLevel)(int32 nMapId);  // the game task loads that map's level
    void (*pfRestartLevel)(void);         // the game task restarts the current level
    void (*pfResetNetMission)(void);      // the network mission starts over (and its warm-up)
    void (*pfShowLoading)(const char* zText);  // a line on the loading screen
};
void NetManager_SetMapServices(const NetMapServices* ptServices);  // null: none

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
