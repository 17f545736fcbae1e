// The player's movement states: on the ground (running, walking, crouching, lying, crawling), in the
// air (jump and fall with the airborne step), in the water (swimming), on ladders, fences and wires,
// and the activation dispatch that starts the activation and climb states. The tables of
// humanplayerstates.cpp name the inits and exits below; everything else is private to the files
// beside it (humanplayerground.cpp, humanplayerair.cpp, humanplayerswim.cpp, humanplayerclimb.cpp,
// humanplayerdispatch.cpp).
//
// Scratch words of tStateContext used here (the first word belongs to the activation states too):
// 0 the pose before an activation or climb (i32), 4 the crouch was started by holding Crouch
// (byte), 8 StandTurn's and 12 CrouchTurn's "turn animation played once" (bytes), 16 the body
// orientation when Prone was entered (nine f32).
#pragma once

#include "base/qtypes.h"
#include "gameplay/humans/statemachine.h"

struct HumanPlayer;
struct QTask;
struct QReference;

#define HUMANPLAYER_CONTEXT_POSE_BEFORE 0
#define HUMANPLAYER_CONTEXT_CROUCH_KEY 4
#define HUMANPLAYER_CONTEXT_CROUCH_TURN_DONE 12
#define HUMANPLAYER_CONTEXT_PRONE_ORIENTATION 16

// The climbing states' ids.
#define HUMANPLAYER_STATE_CLIMB_LADDER 45
#define HUMANPLAYER_STATE_ENTER_LADDER_TOP 46
#define HUMANPLAYER_STATE_LEAVE_LADDER_TOP 47
#define HUMANPLAYER_STATE_SLIDE_LADDER 48
#define HUMANPLAYER_STATE_CLIMB_FENCE 49
#define HUMANPLAYER_STATE_CLIMB_WIRE 50
#define HUMANPLAYER_STATE_SLIDE_WIRE 51

// ---- inits and exits of the body table ----
void HumanPlayer_InitStateMove(StateMachine* ptMachine, QTask* ptOwner);  // rows 3-18: runs and walks
void HumanPlayer_InitStateCrouchFamily(StateMachine* ptMachine, QTask* ptOwner);  // rows 23, 24, 26-33
void HumanPlayer_InitStateProne(StateMachine* ptMachine, QTask* ptOwner);
void HumanPlayer_InitStateCrawl(StateMachine* ptMachine, QTask* ptOwner);
void HumanPlayer_ExitStateCrawl(StateMachine* ptMachine, QTask* ptOwner);
void HumanPlayer_InitStateJump(StateMachine* ptMachine, QTask* ptOwner);
void HumanPlayer_ExitStateJump(StateMachine* ptMachine, QTask* ptOwner);
void HumanPlayer_InitStateFall(StateMachine* ptMachine, QTask* ptOwner);
void HumanPlayer_InitStateSwim(StateMachine* ptMachine, QTask* ptOwner);  // rows 19-21
void HumanPlayer_InitStateClimbLadder(StateMachine* ptMachine, QTask* ptOwner);
void HumanPlayer_InitStateEnterLadderTop(StateMachine* ptMachine, QTask* ptOwner);
void HumanPlayer_InitStateLeaveLadderTop(StateMachine* ptMachine, QTask* ptOwner);
void HumanPlayer_InitStateSlideLadder(StateMachine* ptMachine, QTask* ptOwner);
void HumanPlayer_InitStateClimbFence(StateMachine* ptMachine, QTask* ptOwner);
void HumanPlayer_InitStateClimbWire(StateMachine* ptMachine, QTask* ptOwner);
void HumanPlayer_InitStateSlideWire(StateMachine* ptMachine, QTask* ptOwner);

// ---- operations ----
// The airborne step of Jump, Fall and Death: gravity, air control and, on the tick of landing, the
// view's dip, the fall damage (from 16.5 m/s on), its sound and the AI's ground impact.
void HumanPlayer_UpdateFall(HumanPlayer* ptPlayer);
// The activation dispatch: Activate at the offered object (ptActivateObjectRef) of that kind.
void HumanPlayer_ActivateObject(HumanPlayer* ptPlayer, int32 eKind);
// The activation message to the server (multiplayer): kind, the object's level task id (-1 without
// one), this machine's network id and the value.
void HumanPlayer_SendActivate(QTask* ptObject, int32 eKind, int32 nValue);
struct C4BombArea;
// The multiplayer bomb message (placed, or defused) of a completed use of the area, to the server.
void HumanPlayer_SendBomb(C4BombArea* ptArea, int isDefused);
// The four climb dispatchers of the tick, each while its climb is asked for or under way.
void HumanPlayer_UpdateLadder(HumanPlayer* ptPlayer);
void HumanPlayer_UpdateFence(HumanPlayer* ptPlayer);
void HumanPlayer_UpdateWireClimb(HumanPlayer* ptPlayer);
void HumanPlayer_UpdateWireSlide(HumanPlayer* ptPlayer);
// All four, the player tick's climb step (its slot).
void HumanPlayer_UpdateClimb(HumanPlayer* ptPlayer);
// The player tick's slot of the climb step, installed with the player's type and removed with it.
void HumanPlayerMove_InstallSlots(void);
void HumanPlayerMove_RemoveSlots(void);

// ---- shared by the movement files ----
// The state's animation (a body anim-table entry) on the full body, when the body has one.
void HumanPlayerMove_Play(HumanPlayer* ptPlayer, int32 nEntry, int32 nStartTime, float vBlendSeconds);
// A sound of the player's own (at his view, or on him without one); the observer hears every name.
QTask* HumanPlayerMove_PlaySound(HumanPlayer* ptPlayer, const char* zName);
typedef void (*HumanPlayerSoundObserver)(const char* zName);
void HumanPlayer_SetMoveSoundObserver(HumanPlayerSoundObserver pfObserver);
// The landing sound: "water_land_01" inside a water body, else the ground material's land sound.
void HumanPlayerMove_PlayLandSound(HumanPlayer* ptPlayer);
// Broadcasts an AI event of the player (team, flags 1090, his position, himself as sender).
void HumanPlayerMove_Broadcast(HumanPlayer* ptPlayer, int32 eEvent, float vRange);
// The upper body handed back to no weapon set and blended out (the climbing and swimming entries).
void HumanPlayerMove_ClearUpperBody(HumanPlayer* ptPlayer);
// The state a finished activation or climb returns to by the pose saved before it.
int32 HumanPlayerMove_PoseState(HumanPlayer* ptPlayer);
int32 HumanPlayerMove_GetPoseBefore(HumanPlayer* ptPlayer);
void HumanPlayerMove_SetPoseBefore(HumanPlayer* ptPlayer, int32 ePose);
// The task a reference names, or null (none, or deleted).
QTask* HumanPlayerMove_RefTask(QReference* ptRef);
// Activate pressed this tick (held now, not in the previous tick).
int HumanPlayerMove_IsActivatePressed(HumanPlayer* ptPlayer);
