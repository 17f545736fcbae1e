// The player: the HumanPlayer task type, the one human the local user controls.
//
// Idea. A HumanPlayer is a Human (human.h) with the player's own state on top: a second state
// machine for the hands (`Action`, beside the body's `State`), the climbing, wire and peek flags,
// the precision of the held weapon, the damage flashes, the save bookkeeping, the cheats and the
// player's visibility to the AI. At most one exists at a time; the current player names it, and
// other modules reach the player through it.
//
// Records. `HumanPlayer` below (the Human record first); `HumanPlayerConfig`, the values the game
// data's player settings give; the body and weapon machines' tables (humanplayerstates.h).
//
// Life cycle. Made by the level's object file (or HumanPlayer_Create for a multiplayer client's
// player) with its input companion HumanPlayerInput as a child. Create takes level task id 0 when
// it is free and makes the player current; a second player flags itself for deletion and goes at
// its first Run. Each tick the companion sends "HumanUpdate" with the input record, whose handler
// stores the channels and runs HumanPlayer_Update (the 25 steps of one player tick); the Run
// handler queues the delayed run, which does the bookkeeping that must see every task's Run.
// Delete clears the current player. Everything runs on the main thread.
//
// What the player asks of the rooms built beside it (view, activation, climbing, pickups) goes
// through the slot record PlayerStepSlots; an empty slot skips its step.
#pragma once

#include "app/levelexpression.h"
#include "base/qtypes.h"
#include "base/slots.h"
#include "base/vector3.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/statemachine.h"
#include "task/qtask.h"

struct HumanPlayerConfigItem;
struct WeaponPrecisionRequest;
struct WeaponType;

#define HUMANPLAYER_STATE_CONTEXT_SIZE 104
#define HUMANPLAYER_TABLE_SIZE 64  // weapon cycle entries, ammo limit pairs
#define HUMANPLAYER_ZONE_COUNT 17

struct HumanPlayer {
    Human tHuman;
    StateMachine Action;  // the weapon-action machine
    uint8 isLockAction;
    uint8 isWalk;  // walk instead of run; toggled by ToggleWalkRun
    int32 nWeaponCycle;     // index of the held weapon in the weapon cycle table
    int32 nChangeWeaponID;  // weapon id asked for by the next change, -1 none
    int32 nWeaponCategory;  // -1 at creation
    int32 nFireType;        // fire type (0 primary, 1 alternate) that isFire fires
    int32 ePrecisionType;   // 0..8: the body's situation for the weapon's precision
    float vIdealModifiedPrecision, vActualModifiedPrecision;
    float vIdealWeaponPrecision, vActualWeaponPrecision;
    int32 eCurrentUpperBody, eRequestedUpperBody;
    int32 nHumanPlayerActivateTime, nHumanPlayerActivateTimer;
    uint8 isProgressBar;
    int32 nHumanPlayerHealTimer;
    int32 nCabinetAnim;
    uint8 isInitClimbLadder, isClimbLadder, isDeInitClimbLadder, isLadderActivateTop;
    int32 nSteps, nCurrentStep, nStepChange;
    uint8 isInitClimbFence, isClimbFence, isDeInitClimbFence, isInitClimbWire, isClimbWire;
    int32 nWireTimeFrame, nClimbWireSoundSequence;
    uint8 isInitSlideWire, isSlideWire;
    Vector3 tSlideWireDirection;
    float vSlideWireSpeed;
    uint8 isInitPeek, isPeek;
    float avDamageFlash0, avDamageFlash1, avDamageFlash2, avDamageFlash3;  // top-left, bottom-left, bottom-right, top-right
    float vFlashBangFlash;
    int32 nElectricDamageTimeOut;
    uint8 isDisplayPlayer;         // in play (drawn, sends updates); 0 while waiting to spawn
    uint8 isPlayerActivateLocked;  // activation locked by a script: Activate reads 0
    int32 nSavesUsed;
    uint8 isSwimming, isUnderWater, isWeaponsCarryOver, isQuitComputer;
    int32 eWeaponStatus;
    int32 nGrenadeTickTime, nGrenadeHeldTime;
    float vMovementSpeedScale;  // from the carried weight, every tick
    uint8 tStateContext[HUMANPLAYER_STATE_CONTEXT_SIZE];  // the body states' scratch words
    int32 nSpeedHack;
    int32 nPerfectShotTimer;  // ticks since the player last moved, changed stance or fired
    uint8 isPrintPlayerPosition, isInvisible, isInvincible, isUnlimitedAmmo;
    uint8 isFire, isFirstFire;  // a shot is due this tick
    int32 nJumpWaitTimer;
    float vCrossHairDamping;  // smoothing of the weapon precision, 1 at creation
    int32 nTBATimeout;
    float vBreatheLevel;  // 0..1 exhaustion from running
    QTaskRef* ptBreatheLoopSoundRef;
    QTaskRef* ptBreatheStopSoundRef;
    float vVisibilityGamma, vVisibilityMinimum, vVisibilityMaximum;
    uint8 isResetVisibilityParameters;
    int32 nSaveSlotPending;  // slot + 1 chosen on the mission computer, 0 none
    int32 nLoadSlotRequest, nSaveSlotRequest;  // slot + 1 for the next delayed run, 0 none
    int32 nQuickLoadSlot;  // slot + 1 that QuickLoad loads, 0 none (always in multiplayer)
    QTaskRef* ptMoveSoundRef;
    QTaskRef* ptActionSoundRef;
    int32 nViewSampleTime;  // multiplayer: time of the last view sample, -1 at creation
    float vLastViewPitch, vLastViewYaw, vViewPitchSpeed, vViewYawSpeed;
    Vector3 tCarryVelocity;  // units a tick added to the body's movement, steered by the states
    WeaponType* ptPendingWeaponType;  // held before the binoculars or thermal sight; null none
    QTaskRef* ptKillerRef;
    QTaskRef* ptEquipmentSoundRef;
    WeaponType* ptDropWeaponItem;  // the held weapon to drop (with isDropRequest)
    int32 atPickupRequest[2];      // multiplayer: game-item id and weapon id of a waiting pickup
    int32 atEquipAnswer[2];        // multiplayer: weapon id and ammunition of a granted weapon (isEquipAnswer)
    int32 isForceNetUpdate;
    int32 isPickupRequest, isDropRequest, isEquipAnswer;
    int32 isFallProtected;
    int32 isC4BombRequest;
    int32 atNetStatePack[6];
    int32 nSwayPhase, nZoomTicks;
    LevelExpression DisableSpottedIncrease;  // true: the spotted counter does not grow
};

// The values of the game data's player settings, converted once (HumanPlayer_SetConfig).
struct HumanPlayerConfig {
    float vMovementSpeedScale;  // factor on the body's animation movement
    float vForwardJumpSpeed, vUpwardJumpSpeed, vInAirSpeed;  // units a tick
    float vPeekSide, vPeekUp;  // units
    int32 nPeekTicks;
    float vMaxDamageScale;
    float vFenceDamageScale;
    float avSingleZones[HUMANPLAYER_ZONE_COUNT];  // the single-player zone table's first words
    float avMultiZones[HUMANPLAYER_ZONE_COUNT];
    float vThrowVelocity;  // km/h
};

// What one player tick asks of the rooms of the humans built beside the player: the view and
// camera (humans/view), the activation scan and the climb dispatchers, the weapon pickups. The
// tick is the only place where the view's state changes: the view slots are called from the
// player's update, never from a drawn frame.
// SLOT(name, what an empty slot means, function type)
#define PLAYERSTEP_SLOTS(SLOT)                                                                                         \
    /* The object the player may activate, found around the body (update step 3). */                                   \
    SLOT(pfScanActivation, "the player finds nothing to activate", void(Human* ptHuman))                               \
    /* The ladder, fence, wire and zip-wire dispatchers while one is asked for or running (step 13). */               \
    SLOT(pfUpdateClimb, "the player climbs nothing", void(HumanPlayer* ptPlayer))                                      \
    /* The look input added to the view's angles, the zoom stepped (step 15). */                                       \
    SLOT(pfUpdateView, "the player's view does not follow the look input", void(Human* ptHuman))                       \
    /* The prone view limit: the pitch held above the ground ahead (step 15, prone only). */                           \
    SLOT(pfLimitProneView, "a prone player's view may pitch into the ground", void(HumanPlayer* ptPlayer))             \
    /* The view's camera of this tick, with its random shake (step 20). */                                             \
    SLOT(pfComputeCamera, "the player's camera is not computed in the tick", void(Human* ptHuman))                     \
    /* The weapon pickups near the player (step 22). */                                                                \
    SLOT(pfUpdatePickups, "the player picks up nothing", void(HumanPlayer* ptPlayer))                                  \
    /* The pitch and yaw offsets of the recoil lose the view's recovery fraction (step 24). */                         \
    SLOT(pfRecoverRecoil, "the view's recoil does not recover", void(Human* ptHuman))                                  \
    /* The view's camera position and orientation; 0 when there is none. */                                            \
    SLOT(pfGetCamera, "the player aims from its eyes over the feet",                                                   \
         int(Human* ptHuman, Vector3d* ptPosition, Matrix3* ptOrientation))                                            \
    /* The view's pitch (vViewAlpha). */                                                                               \
    SLOT(pfGetViewPitch, "the player's view pitch reads 0", float(Human* ptHuman))

struct PlayerStepSlots {
    PLAYERSTEP_SLOTS(SLOT_FIELD)
};
// PlayerStep_GetSlots (never null), PlayerStep_InstallSlots and PlayerStep_RemoveSlots (the
// providers' part), PlayerStep_GetSlotTable (the report and the tests' fakes).
SLOTS_DECLARE(PlayerStep, PlayerStepSlots);

/*
==============================================================================
TYPE, CREATION AND ACCESSORS
==============================================================================
*/
// The registration hub's row: the type, its events, natives, constant and criteria, the state
// tables, and the game's and the game data's slots of the player.
void HumanPlayer_RegisterTaskType(void);
void HumanPlayer_UnregisterTaskType(void);
uint16 HumanPlayer_GetTaskType(void);
// The task as a player, or null when it is none.
HumanPlayer* HumanPlayer_From(QTask* ptQTask);
// The current player, or null.
HumanPlayer* HumanPlayer_GetCurrent(void);
// A current player exists and isDisplayPlayer is set.
int HumanPlayer_IsInPlay(void);
// A player under ptParent at the position with the model, yaw and team, its HumanPlayerInput made
// as its child and UpdateInternalData sent to both; null when the task could not be made.
HumanPlayer* HumanPlayer_Create(QTask* ptParent, const Vector3d* ptPosition, const char* zModel, float vYaw,
                                int32 eTeam);

// The game data's player settings converted (the game data's pfHumanPlayerSetConfig).
void HumanPlayer_SetConfig(const HumanPlayerConfigItem* ptItem);
const HumanPlayerConfig* HumanPlayer_GetConfig(void);
// The weapon cycle table (DefineHumanPlayerWeaponCycle): its count and entry n (-1 outside).
int32 HumanPlayer_GetWeaponCycleCount(void);
int32 HumanPlayer_GetWeaponCycleEntry(int32 n);
// The ammo limit table (DefineHumanPlayerAmmoLimit): its count and entry n; 0 outside.
int32 HumanPlayer_GetAmmoLimitCount(void);
int HumanPlayer_GetAmmoLimit(int32 n, int32* pnAmmoTypeId, int32* pnLimit);
// Both input records cleared (the game's pause) and held until enabled again.
void HumanPlayer_SetInputDisabled(QTask* ptPlayer, int isDisabled);
// The player part of the multiplayer position update: what the session quantises into its message.
struct HumanPlayerNetState {
    double avPosition[3];  // metres
    float avVelocity[3];   // the last displacement per second
    float vYaw;            // the body's target yaw in -pi..pi
    float vPitch, vPitchSpeed, vYawSpeed;  // the view's pitch and the sampled speeds per second
    uint8 nBodyState;     // the body state id, 255 none
    uint8 nUpperBody, isDisplayPlayer;
};
void HumanPlayer_GetNetState(HumanPlayer* ptPlayer, HumanPlayerNetState* ptOut);
// The fraction of saves left at the game's difficulty (0 at difficulty 2).
float HumanPlayer_GetSaveBatteryLevel(const HumanPlayer* ptPlayer);
// Only in single player, while neither the actions nor the activation are locked.
int HumanPlayer_IsActionUnlocked(const HumanPlayer* ptPlayer);

/*
==============================================================================
ONE TICK: THE MACHINES AND THE PLAYER UPDATE (humanplayerupdate.cpp)
==============================================================================
*/
// The 25 steps of one player tick; called only by the "HumanUpdate" handler.
void HumanPlayer_Update(HumanPlayer* ptPlayer);
// The names of the update's steps in their order, for the trace below; *pnCount gets the count.
const char* const* HumanPlayer_GetUpdateStepNames(int32* pnCount);
// Tests: called with each step's name before the step runs; null for none.
typedef void (*HumanPlayerStepObserver)(const char* zStep);
void HumanPlayer_SetStepObserver(HumanPlayerStepObserver pfObserver);
// The weapon category keys (channels 26-34) write channel 13 with the chosen weapon's id.
void HumanPlayer_UpdateWeaponCategoryKeys(HumanPlayer* ptPlayer);
// Channel 13, the cycle keys and the cycle table decide the weapon to change to (nChangeWeaponID).
void HumanPlayer_UpdateWeaponSelection(HumanPlayer* ptPlayer, int isForce);
// Multiplayer: a weapon (and its rounds) the server granted while another weapon is in the hands
// is kept (isEquipAnswer) while the player changes to the knife; the weapon selection takes it once
// the knife is shown. Without a knife to change to it is taken at once.
void HumanPlayer_SetEquipAnswer(HumanPlayer* ptPlayer, int32 nWeapon, int32 nAmount);
// The speed-approach step: tCarryVelocity's forward and right parts move toward the targets by at
// most the steps; its vertical part is dropped.
void HumanPlayer_SteerCarryVelocity(HumanPlayer* ptPlayer, float vForwardTarget, float vForwardStep,
                                    float vRightTarget, float vRightStep);
// ePrecisionType and the situation's inaccuracy from the active weapon type.
void HumanPlayer_SetPrecisionType(HumanPlayer* ptPlayer, int32 eType);
// The answer to "Weapon_GetPrecision": the weapon's smoothed spread (its kicks) plus the smoothed
// spread of the body's situation (stance, movement, turning), in degrees, and the view's
// field-of-view tangent as the zoom (left as asked without a view).
void HumanPlayer_GetPrecision(HumanPlayer* ptPlayer, WeaponPrecisionRequest* ptOut);
// Every activation lock cleared, the body to Stand and the hands to Ready.
void HumanPlayer_ResetActions(HumanPlayer* ptPlayer);
// The zoom off: by an alternate-fire request on a zoom fire type, else by the zoom mode.
void HumanPlayer_CancelZoom(HumanPlayer* ptPlayer);
// Both machines are quiet (the zoom may stay on).
int HumanPlayer_IsQuiet(const HumanPlayer* ptPlayer);
