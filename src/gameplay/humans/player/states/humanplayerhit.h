// The player's hit, death and respawn states (Hit, Death and SwimDeath, WaitForSpawn, Spectate):
// their inits, which the body table of humanplayerstates.cpp names, and the animation choices.
#pragma once

#include "base/qtypes.h"
#include "gameplay/humans/statemachine.h"

struct HumanPlayer;

void HumanPlayer_InitStateHit(StateMachine* ptMachine, QTask* ptOwner);
void HumanPlayer_InitStateDeath(StateMachine* ptMachine, QTask* ptOwner);  // also SwimDeath's
void HumanPlayer_InitStateWaitForSpawn(StateMachine* ptMachine, QTask* ptOwner);
void HumanPlayer_InitStateSpectate(StateMachine* ptMachine, QTask* ptOwner);

// The anim entry of a hit reaction for the pose and the last hit zone (r: one word of the game's
// generator), and of a death after the previous state; -1 for a pose that plays nothing.
int32 HumanPlayer_GetHitEntry(HumanPlayer* ptPlayer, uint32 r);
int32 HumanPlayer_GetDeathEntry(HumanPlayer* ptPlayer, int32 nPreviousState);
