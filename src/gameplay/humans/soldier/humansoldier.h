// Soldiers: the body of every computer-driven person (guards, soldiers), a child type of Human.
//
// Idea. A soldier does not think: its brain (a child task, the AI's) sends it "HumanUpdate" with
// a 63-channel input record every tick, exactly as the player's input companion does for the
// player. The soldier turns the channels into a signal word, runs its body state machine
// (humansoldierstates.h: 153-slot tables of its own) and its upper-body weapon states, moves,
// fires and reloads through its weapon handler, and tells its brain and all other brains through
// AI events when it is hit, wounded or killed, throws a grenade or its body lands.
//
// Records. `HumanSoldier` below (the Human record and the soldier's own fields); the soldier hit
// table (humansoldierdamage.h: per AI type and body zone the damage multiplier and the hit
// reaction animations); what the soldier asks of its brain it asks the HumanAI directly
// (humanai.h, WHAT THE BODY ASKS).
//
// Life cycle. A level's object file makes the soldier and its brain below it; Create sets up the
// machine (state 0, its init pending), the weapon state Lowered and unlimited spare rounds. Each
// tick the brain's "HumanUpdate" runs the tick; the Run handler only queues the soldier for the
// delayed run of the same tick (speed factor, visibility, sector, then the Human's Run). Damage
// sets the hit and death signals; the body machine plays the reaction or the death, drops the
// weapons and, once the body rests, the soldier stays dead until it is deleted.
#pragma once

#include "base/qtypes.h"
#include "base/vector3.h"
#include "gameplay/humans/human.h"

struct HumanSoldier;
typedef void (*HumanSoldierWeaponState)(HumanSoldier* ptSoldier);

// eDeathKind: the kind of the killing damage.
enum {
    HUMANSOLDIER_DEATH_EXPLOSION = 0,
    HUMANSOLDIER_DEATH_SHOTGUN = 1,
    HUMANSOLDIER_DEATH_RIFLE = 2,
    HUMANSOLDIER_DEATH_PISTOL = 3,
    HUMANSOLDIER_DEATH_OTHER = 4,
};

// eDeathStage.
enum {
    HUMANSOLDIER_ALIVE = 0,
    HUMANSOLDIER_DYING = 1,  // the death animation plays
    HUMANSOLDIER_DEAD = 2,   // the body is at rest
};

#define HUMANSOLDIER_SQUADS 64
#define HUMANSOLDIER_HEAVY_HIT_THRESHOLD 0.33f
#define HUMANSOLDIER_MAX_AIM_YAW 1.0471976f  // 60 degrees each side
#define HUMANSOLDIER_AIM_WORD 30             // the input word the brain aims with
#define HUMANSOLDIER_SILENT_KILL_SIDE 3072.0  // 0.75 m either side of the forward axis
// The silent kill's sight trace meets every object group, as the other activation traces do.
#define HUMANSOLDIER_SILENT_KILL_MASK 0xFFFFFFFFu

struct HumanSoldier {
    Human tHuman;
    HumanSoldierWeaponState pfWeaponState;  // the running weapon state; Lowered at creation
    int32 isUpperBodyLocked;   // bit 0: the body plays a full-body animation the upper body follows
    int32 nBoneHierarchy;      // "Bone Heirachy", 1 at creation
    int32 nStandAnimation;     // "Stand Animation", -1 at creation
    uint8 isWalkMode;          // 1 at creation; channel 23 flips it
    uint8 isRepeatCustomAnimation;
    float vHeavyHitThreshold;  // damage taken from which the next reaction is the heavy one
    float vDamageTaken;        // after zone multipliers
    float vSpeedFactor;        // 1 each tick before the brain runs
    int32 iActivateTaskID;     // the level object the brain asked to use (channel 27)
    int32 nProneHitTicks;      // up to 20
    uint8 isHeavyHitDone;
    uint8 isSeenDeadByCamera;
    uint8 isGrenadeReleased;
    uint8 isCloseCombatStruck;
    uint32 abSeenDeadBySquadBitField0;  // squads 0..31
    uint32 abSeenDeadBySquadBitField1;  // squads 32..63
    int32 eDeathKind;    // HUMANSOLDIER_DEATH_*
    float vDeathImpact;  // the killing hit's damage, or the explosion's
    int32 eDeathStage;   // HUMANSOLDIER_ALIVE, _DYING, _DEAD
    float vAimYaw, vAimPitch;  // upper-body aim toward the brain's target (radians)
    // ---- aim value ----
    float vAim;  // the brain's aim channel (input word 30) of the last update: not 0 while aiming
};

// The registration hub's row: the type "HumanSoldier" (parent Human), its events, lists and the
// script constant TASKTYPE_HUMANSOLDIER; and their removal.
void HumanSoldier_RegisterTaskType(void);
void HumanSoldier_UnregisterTaskType(void);
uint16 HumanSoldier_GetTaskType(void);
// The task as a soldier, or null when it is none.
HumanSoldier* HumanSoldier_From(QTask* ptQTask);
QTask* HumanSoldier_Task(HumanSoldier* ptSoldier);

// The soldier's eye point: the local offset of its body state (kneeling (-409.6, 0, 4915.2),
// prone (0, 8192, 1228.8), else (0, 0, 6758.4)) and that offset in the world. Either output may
// be null.
void HumanSoldier_GetHeadOffset(HumanSoldier* ptSoldier, Vector3d* ptWorld, Vector3* ptLocal);
// Squad n (0..63) has seen this soldier dead; numbers outside 0..63 are never seen and set nothing.
int HumanSoldier_IsSeenDeadBySquad(const HumanSoldier* ptSoldier, int32 nSquad);
void HumanSoldier_SetSeenDeadBySquad(HumanSoldier* ptSoldier, int32 nSquad);

// The game's random generator; a program part without a game (tests, tools) draws from a
// generator of the soldiers' own in the same way, which HumanSoldier_SeedRandom restarts.
uint32 HumanSoldier_Random(void);
float HumanSoldier_RandomFloat(void);  // [0, 1)
void HumanSoldier_SeedRandom(uint32 nSeed);

// One soldier tick on the record's channels (the "HumanUpdate" handler's work).
void HumanSoldier_Update(HumanSoldier* ptSoldier, const float* avChannels);
// Hooks the aim onto the spine chain and the neck of the soldier's bones (UpdateInternalData's
// work once the model has bones).
void HumanSoldier_InstallAimBones(HumanSoldier* ptSoldier);
