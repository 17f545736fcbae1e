// Humans: the task type every person of a level is built on - the player's body, a soldier's body
// and another player's body in a multiplayer game are its child types.
//
// Idea. A human is a placed skinned-model object (BoneDynCubeObj) with what every body shares: the
// editor parameters, this tick's and the previous tick's input channels, the damage record of 17
// body zones, death, pose and body angles, the movement and collision state, its weapon handler
// and view as child tasks, its shadow, statistics for mission scripts, and weak references to
// what others may delete (platform, activation and use objects, pain and cough sounds). The type
// never runs a body state machine itself: its Run does the housekeeping common to all humans and
// then the parent's Run; the child types decide movement, animation and actions.
//
// Records. `Human` below; its damage record `HumanDamage` (humandamage.h); its body state machine
// `StateMachine` (statemachine.h); `HumanList`, the list of every human that the criteria, the
// AI and the collision passes walk.
//
// Life cycle. Create (by a level file, the multiplayer code or a script) sets the defaults, joins
// HumanList, the explosion and detection lists and the follow-camera table, and makes the shadow;
// in single player the human is alive and in the world from then on, in multiplayer it is dead
// and out of the world until it spawns. UpdateInternalData applies the editor parameters (model,
// view, yaw, position, attachment, position history). Run every tick; the death test sets isDead
// once, the body then settles (isBodyAtRest) and the blood pool starts at the next Run. Delete
// leaves every list and releases every reference. A human whose model failed to load deletes
// itself at its first Run.
#pragma once

#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/quaternion.h"
#include "base/vector3.h"
#include "gameplay/humans/humandamage.h"
#include "gameplay/humans/statemachine.h"
#include "task/qtask.h"
#include "app/taskparams.h"
#include "world/anim/humananim.h"
#include "world/bonemodelobj.h"
#include "world/worldquery.h"

struct QTaskList;
struct GameMaterial;
struct WeaponTypeAnim;

#define HUMAN_CHANNELS 63  // float channels of the input record; channel 0 is the turn input
#define HUMAN_MODEL_SIZE 16
#define HUMAN_POSITION_HISTORY 30
#define HUMAN_TEAM_GOOD 0
#define HUMAN_TEAM_BAD 1
#define HUMAN_NO_DISTANCE 1073741824.0  // 2^30: no ground or roof found
#define HUMAN_VIEW_MODEL "005_01_1"
#define HUMAN_STEP_HEIGHT 819.2f  // 0.2 m
#define HUMAN_LIST_CAPACITY 128   // the first capacity; the list grows past it

// Poses (ePose).
#define HUMAN_POSE_STAND 0
#define HUMAN_POSE_CROUCH 1
#define HUMAN_POSE_PRONE 2

// Signals of the body machine's bStateSignal that the human code reads or writes.
#define HUMAN_SIGNAL_ON_GROUND 0x2
#define HUMAN_SIGNAL_WALL 0x4
#define HUMAN_SIGNAL_ROOF 0x8
#define HUMAN_SIGNAL_DEATH 0x20000
#define HUMAN_SIGNAL_WALKING 0x40000

// Permission bits of nCollisionSides.
#define HUMAN_SIDE_STAND 0x1
#define HUMAN_SIDE_CROUCH 0x2
#define HUMAN_SIDE_PRONE 0x4
#define HUMAN_SIDE_JUMP 0x8

// The animation trigger numbers that animation files use; the Human type serves only the
// dead-body sound and the footsteps, the child types the others. No trigger has the value 7.
enum HumanAnimTrigger {
    HUMANANIM_TRIGGER_OPENDRAWER = 0,
    HUMANANIM_TRIGGER_CLOSEDRAWER = 1,
    HUMANANIM_TRIGGER_DROPWEAPON = 2,
    HUMANANIM_TRIGGER_THROWGRENADE = 3,
    HUMANANIM_TRIGGER_TIMEGRENADE = 4,
    HUMANANIM_TRIGGER_EMPTYBARREL = 5,
    HUMANANIM_TRIGGER_LOADBARREL = 6,
    HUMANANIM_TRIGGER_STOPANIMATION = 8,
    HUMANANIM_TRIGGER_THROWGRENADE_CREATE = 9,
    HUMANANIM_TRIGGER_THROWGRENADE_ACTIVATE = 10,
    HUMANANIM_TRIGGER_THROWGRENADE_RELEASE = 11,
    HUMANANIM_TRIGGER_CLOSECOMBAT_DEALDAMAGE = 12,
    HUMANANIM_TRIGGER_DEADBODY_SOUND = 13,
    HUMANANIM_TRIGGER_FEETSOUND = 1010,
};

// The result of the last ground probe: the world's trace result (ground task, hit point, normal),
// the ground normal, the ground's sound set (its material) and whether the feet touch it.
struct HumanCollision {
    TraceResult tTrace;
    Vector3 tGroundNormal;
    const GameMaterial* ptSoundSet;  // null: the ground has no sounds
    int32 isGroundContact;
};

struct Human {
    BoneDynCubeObj tBoneDynCubeObj;
    // ---- editor parameters and level data ----
    Vector3d Position;  // the start position ("Position")
    float Gamma;        // the start yaw ("Gamma")
    int32 eTeam;        // "Team"; -1 none, HUMAN_TEAM_GOOD, HUMAN_TEAM_BAD
    char Model[HUMAN_MODEL_SIZE];
    char zViewModel[HUMAN_MODEL_SIZE];  // the first-person view's model
    char* Weapon;                       // script of weapon and ammunition natives; owned
    int32 eGameDifficulty;
    int32 iMissionID;
    // ---- statistics for mission scripts ----
    int32 nSpotted, nShots, nKills, nHits;
    int32 nGameLoads, nTime, nTimesAlarmTriggered, nHealth;
    // ---- input ----
    float avLastChannel[HUMAN_CHANNELS];
    float avChannel[HUMAN_CHANNELS];
    uint8 isLockChannel;
    // ---- damage and death ----
    HumanDamage Damage;
    uint8 isDead;
    uint8 isInWorld;
    Matrix3 tDeadOrientation;
    StateMachine State;
    const int32* pStateAnimTable;  // animation numbers by body state id, or null
    uint8 isDeathAnimationDone;
    int32 nDeadTicks;
    int32 ePose;
    // ---- weapons ----
    QTask* ptWeaponHandler;
    uint8 isWeaponReady, isWeaponFire, isWeaponAlternateFire, isWeaponFired;
    float vWeaponHitProbability;
    // ---- view and angles ----
    QTask* ptHumanView;
    int32 eHumanCameraMode;
    uint8 isThirdPerson;
    float vAlpha, vIdealAlpha, vBeta, vIdealBeta, vGamma, vIdealGamma;
    uint8 isLockOrientation;
    HumanAnimState tAnimState;  // the human animation module's state
    // ---- movement ----
    Vector3 tDeltaTranslation;
    uint8 isDisableDeltaTranslation, isDisableDeltaTranslationScale;
    float vAnimTimeScale;
    uint8 isRotateUpperBody;
    Quaternion tUpperBodyOrientation;
    Vector3 tSlidingSpeed;
    Vector3 tSlidingSpeedTarget;
    Vector3 tMoveTotal;
    Vector3 tSpeed, tImpactSpeed, tTotalSpeed;
    Vector3 tLastDisplacement;
    Vector3d tLastPosition;
    Vector3 tTotalSpeedChange;
    // ---- collision ----
    uint8 isDisableCollision, isGroundCollision, isObjectCollision, isRoofCollision, isHumanCollision;
    HumanCollision tCollision;
    double vDistanceToGround;
    float vTurnDelta;
    float vGroundAngle, vGroundAngleFactor;
    float vObjectProbeOffset, vGroundProbeOffset;
    double vDistanceToRoof;
    QTaskRef* ptGroundQTaskRef;
    QTask* ptAttachObject;
    Vector3d tAttachPos;
    Matrix3 tAttachOrientation;
    // ---- activation ----
    QTaskRef* ptActivateObjectRef;
    QTaskRef* ptUseObjectRef;
    uint8 isLockActivate, isCheckActivateButton;
    int32 nActivateTime;
    int32 nLastDrawTick;
    uint8 isDelete;
    // ---- shadow ----
    QTask* ptShadow;
    Vector3d tShadowPos;
    int32 isFlatShadowOn;
    int32 isShadow;
    int32 isBloodPoolSuppressed;
    int32 isShadowPosValid;
    float vShadowExtrusion;
    float vShadowDistance;
    Vector3 tShadowNormal;
    // ---- AI and sounds ----
    QTask* ptHumanAI;
    QTaskRef* ptPainSoundRef;
    int32 nNextHitTick;
    int32 nNextGunShotMissTick;
    int32 nFeetSoundSequence;  // 0..30
    uint8 isSymbolsCreated;
    int32 nLightFlashTicks;
    int32 nTicksInWorld;
    float vVisibilityFactor;
    float vStepHeight;
    float vGroundLight;
    uint8 isHandsFree;
    uint8 isRunning;
    uint8 isBodyAtRest, isBloodPoolDone;
    uint8 nCollisionSides;
    Vector3 tDeadBodyPush;
    Vector3 tLastHitDirection;
    Vector3 tGroundNormalSmooth;
    Vector3 tLightFlashColour;
    int32 isSkipPlatformOnce;
    int32 nClimbLadderSoundSequence;  // 0..11
    float vWaterDepth;
    int32 nWaterIndex;
    int32 nTimeStamp;
    Vector3d atPositionHistory[HUMAN_POSITION_HISTORY];
    // ---- platform following ----
    Vector3d tGroundRelativePos, tGroundPrevPos, tGroundOriginalPos;
    Vector3 tGroundSpeed;
    Matrix3 tGroundInverseOriginalOrientation, tGroundRelativeOrientation;
    uint8 isProtectedFromFallDamage, isUpdatePlatformPos, isPlatformMoving, isGroundRigidObj;
    uint8 isInSmoke;
    QTaskRef* ptCoughSoundRef;
    QTask* ptSector;
};

/*
==============================================================================
TYPE AND EVENTS
==============================================================================
*/
// The registration hub's row: the types Human and HumanShadow, their events, lists, natives,
// criteria and constants; and their removal.
void Human_RegisterTaskTypes(void);
void Human_UnregisterTaskTypes(void);

uint16 Human_GetTaskType(void);
uint16 HumanShadow_GetTaskType(void);
// True when the task is a Human or of a child type.
int Human_IsHuman(const QTask* ptQTask);
// The task as a human, or null when it is none.
Human* Human_From(QTask* ptQTask);

uint16 Human_GetUpdateEvent(void);
uint16 Human_GetWeaponFireEvent(void);    // made on first use
uint16 Human_GetWeaponReloadEvent(void);  // made on first use
uint16 Human_GetEvaluateGunShotEvent(void);
uint16 Human_GetCloseCombatDamageEvent(void);
uint16 Human_GetKilledByYouEvent(void);
uint16 Human_GetHitByYouEvent(void);
uint16 Human_GetUpdateAfterCarryoverEvent(void);

ParamList* Human_GetParameterList(void);
ParamList* Human_GetSaveFieldList(void);
// Every human of the level; the list may be moved when it grows, so take it anew each time.
QTaskList* Human_GetHumanList(void);
uint32 Human_GetDetectionBit(void);
// The follow-camera table: slots taken at creation (the table grows when none is free) and freed
// at deletion; the human of a slot, or null for a free one.
int32 Human_GetFollowCameraCount(void);
QTask* Human_GetFollowCameraHuman(int32 nSlot);

/*
==============================================================================
ACCESSORS
==============================================================================
*/
Vector3d* Human_GetPosition(Human* ptHuman);
Matrix3* Human_GetOrientation(Human* ptHuman);
int Human_IsDead(const Human* ptHuman);
int Human_IsInWorld(const Human* ptHuman);
int32 Human_GetTeam(const Human* ptHuman);
int32 Human_GetStateState(const Human* ptHuman);
// The animation table of the active weapon for the human's model: the weapon type's first table
// when it was built for the human's model, else its second; null without a handler, an active
// weapon or a table. *pisIdle (may be null) tells whether the human may play an idle animation
// now: alive, standing, animated with an upper body, and holding a weapon with a table.
WeaponTypeAnim* Human_GetActiveWeaponAnim(Human* ptHuman, int* pisIdle);
// The task is the game's player human.
int Human_IsPlayer(const QTask* ptQTask);
void Human_SetHumanAI(Human* ptHuman, QTask* ptHumanAI);
// True when the task is a human with a brain.
int Human_HasHumanAI(QTask* ptQTask);
void Human_RequestDelete(Human* ptHuman);
void Human_SetCameraMode(Human* ptHuman, int32 eMode);
void Human_LockOrientation(Human* ptHuman);
void Human_UnlockOrientation(Human* ptHuman);
void Human_LockActivate(Human* ptHuman);
void Human_UnlockActivate(Human* ptHuman);
void Human_DisableCollision(Human* ptHuman);
void Human_EnableCollision(Human* ptHuman);
void Human_DisableDeltaTranslation(Human* ptHuman);
void Human_EnableDeltaTranslation(Human* ptHuman);
void Human_DisableDeltaTranslationScale(Human* ptHuman);
void Human_EnableDeltaTranslationScale(Human* ptHuman);
void Human_LockChannels(Human* ptHuman);
void Human_UnlockChannels(Human* ptHuman);
void Human_HideFlatShadow(Human* ptHuman);
void Human_ShowFlatShadow(Human* ptHuman);
void Human_SetLightFlash(Human* ptHuman, int32 nTicks);
void Human_SetRunning(Human* ptHuman, int isRunning);
// Back to the living state for reuse (respawn, revival).
// The human takes another model (a multiplayer skin and face) and team: the model loads, the
// attachments follow and the weapon handler's team becomes the human's.
void Human_SetModel(Human* ptHuman, const char* zModel, int32 eTeam);
void Human_ResetAfterDeath(Human* ptHuman);
// nTimeStamp = milliseconds since the program's start.
void Human_SetTimeStamp(Human* ptHuman);
QTask* Human_GetGroundTask(const Human* ptHuman);
QTask* Human_GetActivateObject(const Human* ptHuman);
QTask* Human_GetUseObject(const Human* ptHuman);
// Release the old reference, then reference the given task (null allowed).
void Human_SetActivateObject(Human* ptHuman, QTask* ptObject);
void Human_SetUseObject(Human* ptHuman, QTask* ptObject);
int Human_IsOnMovingRigidPlatform(const Human* ptHuman);

// A count of ammunition under a limit: -1 leaves it, else it is clamped to 0..limit.
int32 Human_ApplyAmmoLimit(int32 nCount, int32 nLimit);

/*
==============================================================================
DAMAGE
==============================================================================
*/
// The zone a shot struck: the struck bone's zone from the model's bone-to-zone table, the upper
// body split by the shot's direction into chest and back, and a frontal hit near the model's
// point 1 counted as the groin. A bone or table entry outside 0..16 counts as the upper body.
int32 Human_GetHitZone(Human* ptHuman, const TraceResult* ptHit, const Vector3* ptShotDirection);
// Books amount x the zone's multiplier into the zone and the total; a zone outside 0..16 is
// refused (nothing booked, 0 returned), 1 when booked.
int Human_AddDamage(Human* ptHuman, int32 eZone, float vAmount);
// The death test: at the limit a living human dies once (isDead, signal 0x20000).
void Human_CheckDeath(Human* ptHuman);
// A death zone's damage once the root bone is inside it: 10000 into the chest (unscaled) for a
// vector of length 50 or more, 0 for a shorter one, nothing for a human whose brain is
// invulnerable; then the death test.
void Human_TakeDeathZoneDamage(Human* ptHuman, float vVectorLength);
// The brain's invulnerability flag; no brain of this program is invulnerable yet.
int Human_IsAIInvulnerable(const Human* ptHuman);

/*
==============================================================================
SOUNDS
==============================================================================
*/
// Creates the named sound for the human: on the player's view for the game's player, else at the
// position when one is given, else on the human. The sound task, or null.
QTask* Human_PlaySound(const char* zName, Human* ptHuman, const Vector3d* ptPosition);
// A random name of the list, at most once per pause of 1 to 2 seconds.
void Human_PlayPainSound(Human* ptHuman, const char* const* azNames, int32 nCount);
// Stops the pain sound and plays prefix + a random number 0..count-1 at the human.
void Human_PlayRandomNumberedSound(Human* ptHuman, const char* zPrefix, int32 nCount);
void Human_PlayLadderStep(Human* ptHuman);
void Human_PlaySwimStroke(Human* ptHuman);
// A new game starts the counters all humans share (the swimming strokes, the bodies' falls) at
// their beginnings, so that a level sounds the same whatever game ran before in the program.
void Human_ResetSharedSoundCounters(void);
// The context of "SmokeArea": the smoke's centre and radius.
struct HumanSmokeArea {
    Vector3d tCentre;
    double vRadius;
};
// The wading sound's volume at a water depth: 1 at 1.4 m and deeper.
float Human_GetWadeVolume(float vWaterDepth);
