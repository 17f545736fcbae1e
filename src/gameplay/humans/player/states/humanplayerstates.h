// The player's two state machines as tables: the body machine (the Human field State, 109 state
// ids) and the weapon-action machine (the HumanPlayer field Action, 11 ids). Each state is one row
// {id, name, init, exit}; the init sets the state up and installs the state's update, which makes
// the state's transitions. The body's anim table gives each state id its animation number.
//
// States whose behaviour is not written yet point at one visible stub: its init reports the state
// once per id ("state %s not built" on stderr) and installs an update that stays in the state.
#pragma once

#include "base/qtypes.h"
#include "gameplay/humans/statemachine.h"

struct HumanPlayer;

#define HUMANPLAYER_BODY_STATES 109
#define HUMANPLAYER_ACTION_STATES 11

// Body state ids (the ids without a player state exist for the remote bodies that show them).
enum HumanPlayerBodyState {
    HUMANPLAYER_STATE_STAND = 0,
    HUMANPLAYER_STATE_STAND_TURN = 1,
    HUMANPLAYER_STATE_RUN_FORWARD = 3,  // to 10: the eight run directions
    HUMANPLAYER_STATE_RUN_BACKWARD = 6,
    HUMANPLAYER_STATE_RUN_RIGHT = 9,
    HUMANPLAYER_STATE_RUN_LEFT = 10,
    HUMANPLAYER_STATE_WALK_FORWARD = 11,  // to 18: the eight walk directions
    HUMANPLAYER_STATE_WALK_BACKWARD = 14,
    HUMANPLAYER_STATE_WALK_RIGHT = 17,
    HUMANPLAYER_STATE_WALK_LEFT = 18,
    HUMANPLAYER_STATE_SWIM = 19,
    HUMANPLAYER_STATE_SWIM_BACKWARD = 20,
    HUMANPLAYER_STATE_SWIM_TREAD_WATER = 21,
    HUMANPLAYER_STATE_SWIM_DEATH = 22,
    HUMANPLAYER_STATE_CROUCH = 23,
    HUMANPLAYER_STATE_CROUCH_TURN = 24,
    HUMANPLAYER_STATE_CROUCH_FORWARD = 26,  // to 33
    HUMANPLAYER_STATE_JUMP = 36,
    HUMANPLAYER_STATE_FALL = 37,
    HUMANPLAYER_STATE_ACTIVATE_STATIONARY_GUN = 41,
    HUMANPLAYER_STATE_FREE_LOOK = 52,
    HUMANPLAYER_STATE_MISSION_COMPUTER = 53,
    HUMANPLAYER_STATE_HIT = 54,
    HUMANPLAYER_STATE_DEATH = 55,
    HUMANPLAYER_STATE_WAIT_FOR_SPAWN = 56,
    HUMANPLAYER_STATE_SPECTATE = 57,
    HUMANPLAYER_STATE_PRONE = 75,
    HUMANPLAYER_STATE_CRAWL = 80,
    HUMANPLAYER_STATE_SILENT_KILL = 108,
};

enum HumanPlayerActionState {
    HUMANPLAYER_ACTION_LOWERED = 0,
    HUMANPLAYER_ACTION_READY = 1,
    HUMANPLAYER_ACTION_FIRE = 2,
    HUMANPLAYER_ACTION_DISABLED = 3,
    HUMANPLAYER_ACTION_FIRE_RECOVER = 4,
    HUMANPLAYER_ACTION_RELOAD = 5,
    HUMANPLAYER_ACTION_CHANGE_WEAPON = 6,
    HUMANPLAYER_ACTION_FREE_LOOK = 7,
    HUMANPLAYER_ACTION_MISSION_COMPUTER = 8,
    HUMANPLAYER_ACTION_DRY_FIRE = 9,
    HUMANPLAYER_ACTION_THROW_GRENADE = 10,
};

// Body signal bits beyond those of human.h.
#define HUMANPLAYER_SIGNAL_ANIM_END 0x1
#define HUMANPLAYER_SIGNAL_MOVE_LEFT 0x20
#define HUMANPLAYER_SIGNAL_MOVE_RIGHT 0x40
#define HUMANPLAYER_SIGNAL_MOVE_FORWARDS 0x80
#define HUMANPLAYER_SIGNAL_MOVE_BACKWARDS 0x100
#define HUMANPLAYER_SIGNAL_FIRE 0x200
#define HUMANPLAYER_SIGNAL_ALTERNATE_FIRE 0x400
#define HUMANPLAYER_SIGNAL_RELOAD 0x800
#define HUMANPLAYER_SIGNAL_ACTIVATE 0x1000
#define HUMANPLAYER_SIGNAL_CROUCH 0x2000
#define HUMANPLAYER_SIGNAL_JUMP 0x4000
#define HUMANPLAYER_SIGNAL_PEEK 0x8000
#define HUMANPLAYER_SIGNAL_HIT 0x10000
#define HUMANPLAYER_SIGNAL_NEXT_WEAPON 0x80000
#define HUMANPLAYER_SIGNAL_STOP_ANIMATION 0x100000
#define HUMANPLAYER_SIGNAL_OPEN_DRAWER 0x200000
#define HUMANPLAYER_SIGNAL_CLOSE_DRAWER 0x400000
#define HUMANPLAYER_SIGNAL_DEEP_WATER 0x800000
#define HUMANPLAYER_SIGNAL_LOWER_STANCE 0x1000000
#define HUMANPLAYER_SIGNAL_RAISE_STANCE 0x2000000
#define HUMANPLAYER_SIGNAL_MODIFY_WALK_RUN 0x4000000
#define HUMANPLAYER_SIGNAL_TURN 0x8000000
#define HUMANPLAYER_SIGNAL_STAND_UP 0x10000000
#define HUMANPLAYER_SIGNAL_LIE_DOWN 0x20000000
// The movement keys and the turn: the bits that end a perfect shot and start a crawl.
#define HUMANPLAYER_SIGNAL_MOVE_OR_TURN 0x80001e0

// Fills the init, exit and anim tables; called once by the registration.
void HumanPlayer_InitStateTables(void);
const StateMachineFunction* HumanPlayer_GetBodyInitTable(void);
const StateMachineFunction* HumanPlayer_GetBodyExitTable(void);
const StateMachineFunction* HumanPlayer_GetActionInitTable(void);
const StateMachineFunction* HumanPlayer_GetActionExitTable(void);
// Animation numbers by body state id (HUMANPLAYER_BODY_STATES entries).
const int32* HumanPlayer_GetBodyAnimTable(void);
// The body's two double-tap sequences: 0 fire, 1 next weapon.
const StateSequence* HumanPlayer_GetBodySequences(int32* pnCount);
// A state's name ("" for an id without a player state).
const char* HumanPlayer_GetBodyStateName(int32 nState);
const char* HumanPlayer_GetActionStateName(int32 nState);
// Whether the id has a state written (not the stub).
int HumanPlayer_IsBodyStateBuilt(int32 nState);
int HumanPlayer_IsActionStateBuilt(int32 nState);

// The pre-updates: the body's and the hands' signal words of this tick from the channels.
void HumanPlayer_PreUpdateBody(StateMachine* ptMachine, QTask* ptOwner);
void HumanPlayer_PreUpdateAction(StateMachine* ptMachine, QTask* ptOwner);

// Transitions of the player's machines (StateMachine_SetState with the tables' sizes).
int HumanPlayer_SetBodyState(HumanPlayer* ptPlayer, int32 nState);
int HumanPlayer_SetActionState(HumanPlayer* ptPlayer, int32 nState);
// The stub's report of not-built states: cleared for tests.
void HumanPlayer_ResetStubReports(void);
