// The player's activation states: picking a lock, searching a cabinet, hacking a terminal, a timed
// activation, fixing an explosive charge, placing or defusing a C4 bomb, and the silent kill. The
// activation dispatch sets the human's ptUseObjectRef to the object and switches the body machine
// to the state; each state moves the player to his place at the object, runs its timer while the
// activate button is held (the first 20 ticks are a grace in which letting go does not count),
// tells the object when the timer completes and returns the body to the pose it came from.
//
// State words: tStateContext[0..3] holds the pose on entry (ePoseBeforeAction).
#pragma once

#include "base/qtypes.h"
#include "gameplay/humans/statemachine.h"

struct HumanPlayer;

// The ticks a released activate button is forgiven at the start of an action.
#define HUMANPLAYER_TBA_GRACE 20

void HumanPlayer_InitStateActivateDoor(StateMachine* ptMachine, QTask* ptOwner);
void HumanPlayer_InitStateActivateCabinet(StateMachine* ptMachine, QTask* ptOwner);
void HumanPlayer_InitStateActivateTerminal(StateMachine* ptMachine, QTask* ptOwner);
void HumanPlayer_InitStateActivateStationaryGun(StateMachine* ptMachine, QTask* ptOwner);
void HumanPlayer_InitStateActivateGenericTBA(StateMachine* ptMachine, QTask* ptOwner);
void HumanPlayer_InitStateActivatePlaceExplosiveTBA(StateMachine* ptMachine, QTask* ptOwner);
void HumanPlayer_InitStateActivateC4BombTBA(StateMachine* ptMachine, QTask* ptOwner);
void HumanPlayer_InitStateSilentKill(StateMachine* ptMachine, QTask* ptOwner);
// The exit every timed action shares: locks released, the object reference freed, the camera and
// the progress bar back, the action's sounds deleted.
void HumanPlayer_ExitStateActivate(StateMachine* ptMachine, QTask* ptOwner);
// The C4 action's exit: as above, the camera back only after a defuse, the action lock untouched.
void HumanPlayer_ExitStateActivateC4BombTBA(StateMachine* ptMachine, QTask* ptOwner);

// The sender of the activation message (kind, value) in a multiplayer game: the message to the
// server; a test's own sender replaces it, null puts the message back.
typedef void (*HumanPlayerActivateSender)(HumanPlayer* ptPlayer, int32 eKind, int32 nValue);
void HumanPlayer_SetActivateSender(HumanPlayerActivateSender pfSender);

// The pose the player had when the current activation began.
int32 HumanPlayer_GetPoseBeforeAction(const HumanPlayer* ptPlayer);
