// The player's hands: the states of the weapon-action machine (Lowered, Ready, Fire, Disabled,
// FireRecover, Reload, ChangeWeapon, FreeLook, MissionComputer, DryFire, ThrowGrenade), the
// weapon kick, the upper-body animation of weapon actions, the computer keys, the binocular
// switch and the weapon drop of a weapon change.
//
// The states run after the body machine each tick on the hands' signal word; they ask the weapon
// handler to fire, release, reload and activate and play the first-person and third-person weapon
// animations. What the hands ask of rooms built elsewhere (the action menu, the activation
// dispatch, the mission computer) goes through the slot record PlayerHandsSlots: an empty slot
// skips its step.
#pragma once

#include "base/qtypes.h"
#include "base/slots.h"
#include "gameplay/humans/statemachine.h"

struct HumanPlayer;
struct WeaponType;
struct QTask;

// SLOT(name, what an empty slot means, function type)
#define PLAYERHANDS_SLOTS(SLOT)                                                                                       \
    /* The action menu shows this object as its selected entry. */                                                    \
    SLOT(pfIsMenuSelected, "no action menu: nothing is selected", int(QTask* ptObject))                               \
    /* Entry n (0..5) of the action menu: 1 when in use and shown, with its pickup and named weapon. */                \
    SLOT(pfGetMenuEntry, "no action menu: no entry is in use",                                                        \
         int(int32 n, QTask** pptPickup, WeaponType** pptWeapon, int* pisSelected))                                   \
    /* A swap offer {pickup, player, carried weapon} put into the action menu. */                                     \
    SLOT(pfSetMenuItem, "no action menu: no swap is offered",                                                          \
         void(QTask* ptPickup, QTask* ptPlayer, WeaponType* ptWeapon))                                                \
    /* The activation dispatch with the object's answer of "GetActivate". */                                          \
    SLOT(pfActivateObject, "the player activates nothing", void(HumanPlayer* ptPlayer, int32 nKind))                 \
    /* The page the mission computer opens on (the next one made). */                                                 \
    SLOT(pfSetComputerPage, "the mission computer shows no page", void(int32 nPage))                                  \
    /* The mission computer made as the player's child, on the page set last. */                                      \
    SLOT(pfNewComputer, "the mission computer does not come up", void(QTask* ptPlayer))                              \
    /* A computer key's page while the computer is up: 1 when that page is shown (the key puts */                     \
    /* the computer away), else 0 (the page changes, or stays when it cannot be shown). */                             \
    SLOT(pfRequestComputerPage, "every computer key puts the mission computer away", int(int32 nPage))                \
    /* The mission computer put away (nothing when it is not up). */                                                  \
    SLOT(pfCloseComputer, "the mission computer stays up when the player puts it away", void(void))                  \
    /* The map camera follows the player's view while the computer is up (null: it stops following). */              \
    SLOT(pfFollowWithMap, "the mission computer's map keeps to where it was left", void(QTask* ptPlayer))             \
    /* The first-person weapon animation has ended (the view's controller); tests drive it. */                        \
    SLOT(pfIsWeaponAnimEnded, "the view's weapon animation decides", int(HumanPlayer* ptPlayer))                      \
    /* The weapon has a first-person animation of the kind; tests drive it. */                                        \
    SLOT(pfHasWeaponAnimation, "the view's model is asked", int(HumanPlayer* ptPlayer, int32 eKind))

struct PlayerHandsSlots {
    PLAYERHANDS_SLOTS(SLOT_FIELD)
};
SLOTS_DECLARE(PlayerHands, PlayerHandsSlots);

// The table's rows (humanplayerstates.cpp).
void HumanPlayer_InitActionLowered(StateMachine* ptMachine, QTask* ptOwner);
void HumanPlayer_InitActionReady(StateMachine* ptMachine, QTask* ptOwner);
void HumanPlayer_InitActionFire(StateMachine* ptMachine, QTask* ptOwner);
void HumanPlayer_InitActionDisabled(StateMachine* ptMachine, QTask* ptOwner);
void HumanPlayer_InitActionFireRecover(StateMachine* ptMachine, QTask* ptOwner);
void HumanPlayer_InitActionReload(StateMachine* ptMachine, QTask* ptOwner);
void HumanPlayer_InitActionChangeWeapon(StateMachine* ptMachine, QTask* ptOwner);
void HumanPlayer_InitActionFreeLook(StateMachine* ptMachine, QTask* ptOwner);
void HumanPlayer_InitActionMissionComputer(StateMachine* ptMachine, QTask* ptOwner);
void HumanPlayer_InitActionDryFire(StateMachine* ptMachine, QTask* ptOwner);
void HumanPlayer_InitActionThrowGrenade(StateMachine* ptMachine, QTask* ptOwner);

// The handler's kick after a shot: precision, the view's offsets and recovery, the damping.
void HumanPlayer_ApplyKick(HumanPlayer* ptPlayer);
// The scope sway of every tick: a zoomed weapon held for 2 s starts to sway the view's pitch, at
// full amplitude (the sight's breath offset for the pose) after 10 s, with a 4 s period; out of
// the zoom the sway dies away.
void HumanPlayer_UpdateScopeSway(HumanPlayer* ptPlayer);
// eCurrentUpperBody := kind (0..12) and the animations of the kind.
void HumanPlayer_SetUpperBody(int32 eKind, HumanPlayer* ptPlayer);
// A mission-computer key was pressed this tick (ZULHQ only in single player).
int HumanPlayer_IsComputerKeyPressed(HumanPlayer* ptPlayer);
// The computer on the page of the key, the zoom reset, the hands to MissionComputer.
void HumanPlayer_OpenComputer(HumanPlayer* ptPlayer);
// The weapon has a first-person animation of the kind for the view's model.
int HumanPlayer_HasWeaponAnimation(HumanPlayer* ptPlayer, int32 eKind);
// The binoculars or the thermal sight taken up or put away (mode 1: the old weapon at once).
void HumanPlayer_SwitchBinoculars(HumanPlayer* ptPlayer, int32 eMode);
// The held weapon dropped as a thrown pickup 0.3 m above the root, within 45 degrees of the
// heading; withSpareAmmo: its ammunition goes with it. The pickup, or null.
QTask* HumanPlayer_DropWeapon(HumanPlayer* ptPlayer, WeaponType* ptType, int isWithSpareAmmo);

// The pickups near the player, once a tick: other pickups are taken, gun pickups are taken when
// the category is free, give ammunition when the weapon is carried, and are offered as a swap
// through the action menu otherwise (taken on the selected entry and Activate).
void HumanPlayer_UpdatePickups(HumanPlayer* ptPlayer);
// A swap offer of the pickup for the carried weapon put into the action menu (once).
void HumanPlayer_OfferSwap(HumanPlayer* ptPlayer, QTask* ptPickup, WeaponType* ptCarried);
