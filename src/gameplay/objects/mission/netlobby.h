// The local player's view of a team-play round while he is not in play: the spawn camera of the
// spawn area he chooses, the start camera of the mission, the players he may follow, and how his
// choice of spawn area steps through the objectives.
//
// Idea. While the player chooses his spawn area (session mode 5) the picture comes from the
// area's own camera, which he may turn with the mouse by at most 54 degrees either way; in the
// lobby and while he watches (modes 0, 1, 2, 9, 10) from the mission's start camera. Attackers
// choose among the areas of the objectives reached so far, defenders among all three.
//
// Tick and frame. The mouse turns the spawn camera in the tick (NetLobby_Tick); the frame's hook
// only offers the picture the tick left, so a drawn frame changes nothing.
//
// What it asks of the session, which stands above the gameplay layer, goes through `LobbyNetSlots`.
#pragma once

#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/slots.h"
#include "base/vector3.h"
#include "task/qtask.h"

struct SpawnArea;
struct Human;
struct CameraChoice;

#define NETLOBBY_TURN_LIMIT 0.9424779f     // 54 degrees: how far the spawn camera turns either way
#define NETLOBBY_FOLLOW_DEAD_MS 4000        // a followed player dead longer is dropped
#define NETLOBBY_CAMERA_SCORE 400.0f        // over the player's own camera while he is out of play
#define NETLOBBY_MODE_SPAWN_CHOICE 5
#define NETLOBBY_EYE_HEIGHT 6758.0   // 1.65 m above the feet
#define NETLOBBY_BEHIND 12288.0      // 3 m behind the followed body

// SLOT(name, what an empty slot means, function type)
#define LOBBYNET_SLOTS(SLOT)                                                                                           \
    /* The local player's session mode, -1 before any, below -1 outside a multiplayer game. */                        \
    SLOT(pfGetLocalMode, "there is no session: no lobby camera is shown", int32(void))                                 \
    SLOT(pfLog, "the lobby writes nothing to the multiplayer log", void(const char* zText))                           \
    /* The body of the player the local player follows while he watches, and whether through its eyes. */            \
    SLOT(pfGetFollowedBody, "a watching player follows nobody", Human*(int* pisFirstPerson))

struct LobbyNetSlots {
    LOBBYNET_SLOTS(SLOT_FIELD)
};
// LobbyNet_GetSlots (never null), LobbyNet_InstallSlots and LobbyNet_RemoveSlots (the session's
// part), LobbyNet_GetSlotTable (the report and the tests' fakes).
SLOTS_DECLARE(LobbyNet, LobbyNetSlots);

// With the mission's types: the mission offers the lobby's camera in each frame it draws.
void NetLobby_Register(void);
void NetLobby_Unregister(void);
// The mission's life: it joins the frame list when made, leaves it when deleted, and each tick
// turns the spawn camera and offers the picture.
void NetLobby_MissionCreated(QTask* ptMission);
void NetLobby_MissionDeleted(QTask* ptMission);
void NetLobby_MissionRun(void);

// ---- the spawn camera ------------------------------------------------------------------------
struct NetLobbyTurn {
    float vYaw, vPitch;  // offsets from the area camera's orientation, radians
};
// The mouse's movement of a tick turns the camera: half the horizontal movement onto the yaw
// (taken off when the profile inverts the mouse), half the vertical off the pitch, both within
// +-54 degrees.
void NetLobby_TurnSpawnCamera(NetLobbyTurn* ptTurn, float vMouseX, float vMouseY, int isInvert);
// The area's camera turned by the offsets, in the renderer's orientation (right, -up, forward);
// the world origin looking north for no area.
void NetLobby_SpawnCameraView(const SpawnArea* ptArea, const NetLobbyTurn* ptTurn, Vector3d* ptPosition,
                              Matrix3* ptOrientation);
// The mission's start camera, in the renderer's orientation; a map without a mission shows the
// world origin (said once in the log).
void NetLobby_StartCameraView(Vector3d* ptPosition, Matrix3* ptOrientation);
// The area the spawn camera shows (the first area made until the player chooses), and the choice.
SpawnArea* NetLobby_GetCurrentArea(void);
void NetLobby_SetCurrentArea(SpawnArea* ptArea);
NetLobbyTurn* NetLobby_GetTurn(void);

// The tick: the mouse turns the spawn camera while the player chooses his area.
void NetLobby_Tick(void);
// What the frame offers: the spawn camera in mode 5, the start camera in modes 0, 1, 2, 9 and 10
// (and before any mode while the local player is not in play), or there the body of the player he
// follows; 0 when the player's own camera shows the game.
int NetLobby_GetCameraView(int32 eMode, int isPlayerInPlay, Vector3d* ptPosition, Matrix3* ptOrientation);

// The view of a followed body: from its eyes along its heading, or from 3 m behind and 1 m above
// its eyes, looking a little down at it.
void NetLobby_FollowView(const Human* ptHuman, int isFirstPerson, Vector3d* ptPosition, Matrix3* ptOrientation);

// The body the local player watches through its eyes in the mode while its sight is zoomed, with
// the tangent of its zoomed view; null (and 1.0) otherwise.
Human* NetLobby_GetWatchedSight(int32 eMode, float* pvTangent);

// ---- whom a watching player may follow ----------------------------------------------------------
// The "specmode" setting as it is obeyed: 0 nobody, 1 living team mates, 2 every living player;
// other values are no spectating (and say so).
int32 NetLobby_CheckSpecMode(int32 nSpecMode);
int NetLobby_MayFollow(int32 nSpecMode, int32 nLocalTeam, int32 nTeam, int isAlive, int isLocal);
// A followed player stays followed while alive, and for 4000 ms of network time after his death.
int NetLobby_IsFollowKept(int isDead, int32 nDeathTime, int32 nNetNow);

// ---- the spawn-area choice ------------------------------------------------------------------
// The objective a step leaves objective a for: forward, attackers (not on the defending team) go
// back to 1 once past the current objective, everyone else from 3 to 1 and otherwise on by one;
// backward from 1 attackers go to the current objective, defenders to 3, otherwise down by one.
int32 NetLobby_NextObjective(int32 a, int isForward, int isDefender, int32 nCurrent);
// Steps from the area to the next (or previous) one of the team: through the areas under the same
// objective, then on to the other objectives; the area itself when no other of the team is found;
// the first area of the team for none.
SpawnArea* NetLobby_StepSpawnArea(SpawnArea* ptFrom, int isForward, int32 nTeam, int isDefender, int32 nCurrent);
// The area a team's choice starts from: its first under the current objective or, without one
// there, under the nearest earlier objective that has one; null when none has.
SpawnArea* NetLobby_FindTeamArea(int32 nTeam);

// ---- a map the lobby can play ------------------------------------------------------------------
// A team-play map needs its Network_Mission (the start camera) and a SpawnArea of each team: 1 when
// the loaded level has them, else 0 and what it lacks in zOut ("the map has no Network_Mission").
int NetLobby_CheckMap(char* zOut, int32 nSize);
