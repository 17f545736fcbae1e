// The lobby's script natives: the menus' choice of the local player's team, skin and face, and the
// pictures they show for it.
//
// State. The selected skin index (0..2) and face (1..3), the skin and face numbers the next body
// and face pictures show, and whether the skin choice is open; they live for the program.
//
// What the lobby needs of the bodies (the spawn area of a team, the local human's model) goes
// through `LobbyGameSlots`, which the game fills from the gameplay layer.
#pragma once

#include "base/qtypes.h"
#include "base/slots.h"

// SLOT(name, what an empty slot means, function type)
#define LOBBYGAME_SLOTS(SLOT)                                                                                          \
    /* The team's spawn area becomes the one the local player's choice starts from; 0 when the map has none. */       \
    SLOT(pfChooseTeamArea, "no spawn area is chosen for a team", int(int32 nTeam))                                     \
    /* The network mission's warm-up runs (a map's first load plays the warm-up, its restart the round). */          \
    SLOT(pfIsWarmup, "no warm-up runs", int(void))                                                                     \
    /* The local player's human takes the model (skin and face) and the team. */                                      \
    SLOT(pfSetLocalModel, "the local human keeps its model", void(const char* zModel, int32 nTeam))                    \
    /* The loaded map can be played in teams (its mission and both teams' spawn areas); else what it lacks. */        \
    SLOT(pfCheckMap, "every map is taken as it is", int(char* zOut, int32 nSize))                                    \
    /* The spawn area the local player's choice shows: its level task id (-1 none) and its team. */                   \
    SLOT(pfCurrentSpawnArea, "no spawn area is chosen", int32(int32* pnTeam))                                           \
    /* One step of the choice (forward or back) to the next area of the team; the level task id now shown. */        \
    SLOT(pfStepSpawnArea, "the spawn-area choice does not move", int32(int isForward, int32 nTeam))                   \
    /* A button still held when the player spawns does not reach the game until it is let go. */                     \
    SLOT(pfResetPlayerInput, "a held button reaches the new body", void(void))                                       \
    /* Whether "specmode" lets the local player of the team watch a player of the team (alive, not himself). */       \
    SLOT(pfMayFollow, "nobody is followed", int(int32 nSpecMode, int32 nLocalTeam, int32 nTeam, int isAlive, int isLocal)) \
    /* Whether a followed player dead since the network time (-1 alive) is still followed at the time now. */         \
    SLOT(pfIsFollowKept, "a followed player is dropped at once", int(int isDead, int32 nDeathTime, int32 nNetNow))

struct LobbyGameSlots {
    LOBBYGAME_SLOTS(SLOT_FIELD)
};
// LobbyGame_GetSlots (never null), LobbyGame_InstallSlots and LobbyGame_RemoveSlots (the game's
// part), LobbyGame_GetSlotTable (the report and the tests' fakes).
SLOTS_DECLARE(LobbyGame, LobbyGameSlots);

// The natives and the script variable "NetManager_eTeam" (the network manager's registration).
void Lobby_RegisterNatives(void);
void Lobby_UnregisterNatives(void);

// With auto balance, the team the server forced on the local player, when it differs from his:
// logged, taken (NetManager_SetLocalTeam) and cleared; 1 when a change was made.
int NetManager_ForceChangeTeam(void);
// What entering a session mode does to the team, first: with auto balance (any mode but 10) a
// forced change is taken, shown ("mp/FORCE_TEAM_CHANGE" with the team's name) and leads to the
// outfit choice (1), as does a request for the team choice (0) of a player who holds a team; the
// outfit choice then opens from its first pictures. While the warm-up runs a request for play (7)
// becomes play in the warm-up (6) and "NetManager_eTeam" stays; a direct request for 6 sets it to
// -1; every other entry copies the local team into it. Returns the mode to enter.
int32 Lobby_EnterMode(int32 eMode);

// The local team t: the team's spawn area becomes the current one and the local player (when
// there is one) joins the team; "NetManager_eTeam" follows unless the session mode is 6.
void NetManager_SetLocalTeam(int32 nTeam);
// The picture names of a team's skin: "%s1_1body.spr" and "%s1_1face%02d.spr"; empty for a team
// or skin outside the tables.
void Lobby_BodyPicture(int32 nTeam, int32 nSkin, char* zOut, int32 nSize);
void Lobby_FacePicture(int32 nTeam, int32 nSkin, int32 nFace, char* zOut, int32 nSize);
#define LOBBY_PICTURE_SIZE 48
// The body pictures of both teams for the next skin index (0, 1, 2, then 0 again), as
// "NetManager_CollectBodyPics" adds them to its picture box (team 0's first).
void Lobby_NextBodyPictures(char azOut[2][LOBBY_PICTURE_SIZE]);
// Back to the start: skin 0, face 1, pictures from the first, the choice closed.
void Lobby_Reset(void);
// A face chosen since the last call (the outfit and team with it) goes to the server as SETT and
// shows on the local human; a player in play goes to the spawn-area choice. Kept while the
// in-game menu (screens 900, 906) is up. The network manager's periodic step.
void NetManager_SendSettings(void);

// ---- the spawn-area choice (netspawn.cpp) ------------------------------------------------------
struct NetworkClient;
// Keys of the flags word of the local input record (the Jump, Crouch and Fire actions).
#define LOBBY_KEY_NEXT_AREA 0x800u
#define LOBBY_KEY_PREV_AREA 0x400u
#define LOBBY_KEY_SPAWN 0x80000u
// The local player's spawn keys of a tick in mode 5 while no menu is open and his body is dead:
// Jump and Crouch step forward and back through his team's spawn areas (an area of the other team,
// or none, is stepped off without a key), Fire asks the server to spawn him in the area shown
// (RQSW) unless a request is pending; a spawn he cannot afford is refused here with
// "mp/SPAWN_TOO_EXPENSIVE". nPressed: the flags pressed this tick.
void NetManager_RequestSpawn(NetworkClient* ptLocal, uint32 nPressed);

// Whom the local player watches while out of play (modes 0, 1, 2, 9 and 10 while his body is dead,
// and in mode 9): Jump and Crouch follow the next or previous player "specmode" allows, nobody
// followed looks for one each tick; Activate (0x20000) switches between his eyes and behind him
// unless the session forces the first; in mode 2 a followed player dead for more than 4000 ms of
// network time is dropped. A change of the followed player is told to the server (SPEC).
#define LOBBY_KEY_VIEW 0x20000u
void NetManager_SpectatorCamera(NetworkClient* ptLocal, uint32 nPressed);
// The followed player's network id (-1 nobody) and whether he is watched through his own eyes.
int32 NetManager_GetFollowed(int* pisFirstPerson);

