// The soldier's two machines: the body state machine (the Human field State, 153-slot tables of
// its own: one init per state, no exits; the init starts the state's animation and installs its
// update) and the upper body's weapon states (the soldier field pfWeaponState: Lowered, Raise,
// Ready, Aim, Fire, Reload, HitWait), run once a tick right after the body.
//
// The brain never sets a state: it raises channels, the pre-update turns them into the signal
// word, and the states decide. Three callers outside switch the body state themselves: the
// soldier's use of a level object (85, 86), loading (0, 101) and the player's silent kill (40).
#pragma once

#include "base/qtypes.h"
#include "gameplay/humans/statemachine.h"

struct HumanSoldier;

#define HUMANSOLDIER_STATES 153

// Body state ids (the entered one of each death family).
enum HumanSoldierBodyState {
    HUMANSOLDIER_STATE_STAND = 0,
    HUMANSOLDIER_STATE_STAND_TURN = 1,
    HUMANSOLDIER_STATE_RUN_FORWARD = 5,
    HUMANSOLDIER_STATE_WALK_FORWARD = 6,
    HUMANSOLDIER_STATE_ROLL_LEFT = 8,
    HUMANSOLDIER_STATE_ROLL_RIGHT = 9,
    HUMANSOLDIER_STATE_THROW_GRENADE = 12,
    HUMANSOLDIER_STATE_CLOSE_COMBAT = 14,
    HUMANSOLDIER_STATE_STAND_TO_KNEEL = 19,
    HUMANSOLDIER_STATE_KNEEL_TO_STAND = 20,
    HUMANSOLDIER_STATE_STAND_TO_PRONE = 21,
    HUMANSOLDIER_STATE_PRONE_TO_STAND = 22,
    HUMANSOLDIER_STATE_TENSE_RUN_FORWARD = 23,
    HUMANSOLDIER_STATE_RUN_LEFT = 24,
    HUMANSOLDIER_STATE_RUN_RIGHT = 25,
    HUMANSOLDIER_STATE_RUN_BACKWARD = 26,
    HUMANSOLDIER_STATE_KNEEL = 27,
    HUMANSOLDIER_STATE_KNEEL_TURN = 29,
    HUMANSOLDIER_STATE_KNEEL_ROLL_LEFT = 30,
    HUMANSOLDIER_STATE_KNEEL_ROLL_RIGHT = 31,
    HUMANSOLDIER_STATE_KNEEL_TO_PRONE = 35,
    HUMANSOLDIER_STATE_PRONE = 36,
    HUMANSOLDIER_STATE_PRONE_FIRE = 37,
    HUMANSOLDIER_STATE_PRONE_RELOAD = 38,
    HUMANSOLDIER_STATE_FALL = 39,
    HUMANSOLDIER_STATE_SILENTLY_KILLED = 40,
    HUMANSOLDIER_STATE_HIT = 41,
    HUMANSOLDIER_STATE_PRONE_HIT = 42,
    HUMANSOLDIER_STATE_PRONE_DEATH = 45,  // family 43..48
    HUMANSOLDIER_STATE_KNEEL_DEATH = 55,  // family 49..63
    HUMANSOLDIER_STATE_STAND_DEATH = 71,  // family 64..83
    HUMANSOLDIER_STATE_CUSTOM_ANIMATION = 84,
    HUMANSOLDIER_STATE_STATIONARY_GUN = 85,
    HUMANSOLDIER_STATE_USE_DOOR = 86,
    HUMANSOLDIER_STATE_PRESS_ALARM = 100,
    HUMANSOLDIER_STATE_DEAD_LOADED = 101,
};

// Signal bits of bStateSignal (those of human.h as well).
#define HUMANSOLDIER_SIGNAL_ANIM_END 0x1
#define HUMANSOLDIER_SIGNAL_UPPER_END 0x10
#define HUMANSOLDIER_SIGNAL_LEFT 0x20
#define HUMANSOLDIER_SIGNAL_RIGHT 0x40
#define HUMANSOLDIER_SIGNAL_FORWARD 0x80
#define HUMANSOLDIER_SIGNAL_BACKWARD 0x100
#define HUMANSOLDIER_SIGNAL_FIRE 0x200
#define HUMANSOLDIER_SIGNAL_RELOAD 0x800
#define HUMANSOLDIER_SIGNAL_CROUCH 0x2000
#define HUMANSOLDIER_SIGNAL_HIT 0x10000
#define HUMANSOLDIER_SIGNAL_ALARM 0x80000
#define HUMANSOLDIER_SIGNAL_PRONE 0x100000
#define HUMANSOLDIER_SIGNAL_CUSTOM 0x200000
#define HUMANSOLDIER_SIGNAL_TENSE 0x800000
#define HUMANSOLDIER_SIGNAL_WEAPON_UP 0x1000000
#define HUMANSOLDIER_SIGNAL_THROW 0x2000000
#define HUMANSOLDIER_SIGNAL_CLOSE_COMBAT 0x4000000
#define HUMANSOLDIER_SIGNAL_TRIGGER_RELEASE 0x8000000  // animation trigger 11
#define HUMANSOLDIER_SIGNAL_TRIGGER_BLOW 0x10000000    // animation trigger 12
#define HUMANSOLDIER_SIGNAL_TURN 0x20000000
#define HUMANSOLDIER_SIGNAL_ROLL_LEFT 0x40000000
#define HUMANSOLDIER_SIGNAL_ROLL_RIGHT (int32)0x80000000u

// Fills the anim-number table (number -> weapon animation slot) and the state tables; the
// registration calls them.
void HumanSoldier_InitAnimTable(void);
void HumanSoldier_InitStateTables(void);
const StateMachineFunction* HumanSoldier_GetInitTable(void);
const StateMachineFunction* HumanSoldier_GetExitTable(void);
// The 153 weapon animation slots by animation number.
const int32* HumanSoldier_GetAnimTable(void);
// The one sequence of the machine (a double press of fire); the soldier never reads it.
const StateSequence* HumanSoldier_GetSequences(int32* pnCount);

// The pre-update: this tick's signal word from the channels and the animation state.
void HumanSoldier_PreUpdate(StateMachine* ptMachine, QTask* ptOwner);
// A transition of the body machine; 0 for an id without a state.
int HumanSoldier_SetState(HumanSoldier* ptSoldier, int32 nState);
// The init of state 12 (its name is asked for by the AI's throw code).
void HumanSoldier_InitStateStandThrowGrenade(StateMachine* ptMachine, QTask* ptOwner);

// The weapon states; pfWeaponState holds one of them.
void HumanSoldier_WeaponLowered(HumanSoldier* ptSoldier);
void HumanSoldier_WeaponRaise(HumanSoldier* ptSoldier);
void HumanSoldier_WeaponReady(HumanSoldier* ptSoldier);
void HumanSoldier_WeaponAim(HumanSoldier* ptSoldier);
void HumanSoldier_WeaponFire(HumanSoldier* ptSoldier);
void HumanSoldier_WeaponReload(HumanSoldier* ptSoldier);
void HumanSoldier_WeaponHitWait(HumanSoldier* ptSoldier);
// The trigger of fire type 0 gets its release due and the handler goes idle.
void HumanSoldier_ReleaseTrigger(HumanSoldier* ptSoldier);
// Leaves the stationary gun the soldier uses: the view and the body free, the gun released and
// the use and attachment ended (the gun state's end and a loaded game's).
void HumanSoldier_LeaveStationaryGun(HumanSoldier* ptSoldier);
// The rotating counter the standing deaths pick from (shared by all soldiers); for tests.
void HumanSoldier_ResetDeathCounter(void);
