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
    /* The local player's human takes the model (skin and face) and the team. */                                      \
    SLOT(pfSetLocalModel, "the local human keeps its model", void(const char* zModel, int32 nTeam))

struct LobbyGameSlots {
    LOBBYGAME_SLOTS(SLOT_FIELD)
};
// LobbyGame_GetSlots (never null), LobbyGame_InstallSlots and LobbyGame_RemoveSlots (the game's
// part), LobbyGame_GetSlotTable (the report and the tests' fakes).
SLOTS_DECLARE(LobbyGame, LobbyGameSlots);

// The natives and the script variable "NetManager_eTeam" (the network manager's registration).
void Lobby_RegisterNatives(void);
void Lobby_UnregisterNatives(void);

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
