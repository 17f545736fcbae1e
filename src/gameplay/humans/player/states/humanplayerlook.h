// The two body states the hands' machine borrows the body for: FreeLook (the player stands still
// and looks about him without turning his body, the weapon swung down and aside) and
// MissionComputer (he holds the hand-held computer; its keys switch its pages, and any other
// action puts it away). The hands' states FreeLook and MissionComputer enter them and wait for
// them to end (humanplayeraction.cpp).
#pragma once

#include "gameplay/humans/statemachine.h"

void HumanPlayer_InitStateFreeLook(StateMachine* ptMachine, QTask* ptOwner);
void HumanPlayer_InitStateMissionComputer(StateMachine* ptMachine, QTask* ptOwner);
// However the body leaves MissionComputer (a loaded game, a reset), the computer goes with it.
void HumanPlayer_ExitStateMissionComputer(StateMachine* ptMachine, QTask* ptOwner);
