// The brain of a computer-controlled human. A HumanAI task is a child of its body (a soldier),
// which is a child of its squad. The brain never moves the body itself: every tick it fills a
// 63-word input record and sends it to the body with "HumanUpdate", exactly as the player's
// controls do. What it does comes from a compiled mission script ("MISSION:AI/<level id>.qsc"),
// run once for the most important event type queued this tick; the script answers by pushing
// actions on a 32-entry action stack (actionstack.h), whose top action drives the body.
//
// Records. `HumanAI` below: events (32 records, 47 queues, the priority order), actions (32
// records, 32 parameter blocks), the patrol-path stack, the settings block (difficulty-scaled,
// overridden by the script's setting natives), the view cones and the eye. `HumanAIBody` is what
// the brain reads of its body each tick; the body answers "HumanAIGetBody" to fill it (a `Human`
// parent that does not answer is read from its own fields).
//
// A body asks its brain through the accessors under WHAT THE BODY ASKS (AI type, target, head
// turn, sector, eye copies, invulnerability, grenade and throw, voices); events go in through
// HumanAI_SendEvent and HumanAI_BroadcastEvent (aievent.h).
//
// Life cycle. Create stores the brain in its human and sets the creation values; UpdateInternalData
// loads the mission script when the brain has a level task id (without one it stays inert);
// UpdateInternalDataAfterLoad finds the graph and applies the difficulty settings; the first tick
// with a script and a graph runs the creation event; the death event runs once, after which no
// event is taken; a dead body leaves the world 10 s after its death. Save games keep the patrol
// stack and the nodes; a load runs the creation event again.
#pragma once

#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "game/data/aisettings.h"
#include "gameplay/ai/brain/aievent.h"
#include "gameplay/ai/graph/airoute.h"
#include "gameplay/ai/nav/waypoints.h"
#include "gameplay/ai/senses/aidetection.h"
#include "task/qtask.h"

struct Graph;
struct Script;
struct HumanAI;
struct AIAction;

#define HUMANAI_EVENT_RECORDS 32
#define HUMANAI_ACTIONS 32
#define HUMANAI_ACTION_WORDS 12       // parameter words after the block's two links (64 bytes)
#define HUMANAI_PATROL_STACK 8
#define HUMANAI_SCRIPT_SLOTS 4
#define HUMANAI_ANIMATION_ENTRIES 5
#define HUMANAI_INPUT_WORDS 63
#define HUMANAI_BODY_TIMER 300        // ticks a dead body stays in the world (10 s)
#define HUMANAI_DAMAGE_TIMER 300
#define HUMANAI_DEFAULT_SCRIPT "LOCAL:common/ai/default.qsc"
#define HUMANAI_MISSION_SCRIPT "MISSION:AI/%d.qsc"

// Flags bits.
#define HUMANAI_FLAG_SIDEKICK 0x1
#define HUMANAI_FLAG_SEEN_DEAD_FRIEND 0x2
#define HUMANAI_FLAG_ALERTED 0x4
#define HUMANAI_FLAG_STEP_FORWARD_ONLY 0x8
#define HUMANAI_FLAG_UNCAPPED_IDLE_VIEW 0x20

// Action flags.
#define AIACTIONFLAG_NONE 0
#define AIACTIONFLAG_PUSHABLE 1

typedef void (*AIActionCallback)(HumanAI* ptAI, AIAction* ptAction);
typedef int (*AIActionStep)(HumanAI* ptAI, AIAction* ptAction);

// A parameter block: two link words, then the action's parameters (word 0 is the first).
struct AIActionData {
    AIActionData* ptNext;  // free list
    void* pxUnused;
    int32 anWord[HUMANAI_ACTION_WORDS];
};

// One action of the stack.
struct AIAction {
    AIAction* ptBelow;   // the stack runs from the top down
    AIAction* ptAbove;
    int32 nWord;         // 0 when pushed
    int32 nPriority;     // priority position of the event that pushed it; HUMANAI_PRIORITY_CREATE for the creation event
    int32 nDelay;        // ticks before it may act
    int32 eFlags;        // AIACTIONFLAG_*
    AIActionCallback pfStart;
    AIActionCallback pfUpdate;  // null: the action only waits
    AIActionCallback pfKind;    // a tag some actions set to their own start; never called
    AIActionCallback pfEnd;
    AIActionCallback pfSuspend;
    AIActionStep pfStep;
    AIActionData* ptData;
    uint8 isUsed;
};

// A queued event.
struct HumanAIEventRecord {
    HumanAIEventRecord* ptNext;
    int32 eType;
    int32 nTeam;
    Vector3d tPosition;
    Vector3 avVector;
    QTaskRef* ptObjectRef;   // weak references, null when not given
    QTaskRef* ptSubjectRef;
    uint8 hasPosition;
    uint8 abPayload[AIEVENT_PAYLOAD_SIZE];
};

struct HumanAIEventQueue {
    HumanAIEventRecord* ptFirst;  // the oldest: the current event of a script run
    HumanAIEventRecord* ptLast;
    int32 nCount;
};

// A view cone: half-angles (radians) and length (world units).
struct HumanAIViewCone {
    double vAlpha;   // vertical
    double vGamma;   // horizontal
    double vLength;
};

struct HumanAIPatrolEntry {
    QTask* ptPatrolPath;
    QTask* ptCurrentCommand;
    QTask* ptLastEndCommand;
    int32 anWord[2];
    int32 nPatroPath;               // level task ids, as saved
    int32 nCurrentCommandQTaskID;
    int32 nLastEndCommandQTaskID;
};

struct HumanAIAnimationEntry {
    int32 nAnimation;
    double vWeight;
};

// What the brain reads of its body, filled by "HumanAIGetBody" (context: this record).
struct HumanAIBody {
    QTask* ptHuman;
    int32 eTeam;
    uint8 isDead;
    uint8 isActive;        // the AI may drive it
    uint8 isBodyAtRest;
    uint8 isMounted;       // the eye follows the mount (a stationary gun), not the head
    float vDamage;
    float vDamageLimit;
    float vVisibilityFactor;
    int32 nBodyState;
    int32 ePose;           // HUMAN_POSE_ (0 stand, 1 crouch, 2 prone)
    int32 nLastUpdateTick; // -1: never updated
    Vector3d tPosition;
    Matrix3 tOrientation;  // columns: right, forward, up
    Vector3d tEyePosition; // the head's (or the mount's) eye
    Matrix3 tViewOrientation;
    // ---- movement ----
    uint8 isBlending;      // animation blends still running: a route step waits
    uint8 isSpeechBlocked; // the body may not speak
    uint8 isAimLocked;     // the head may not wander
    // ---- aim ----
    float vAim;            // the body's aim value: not 0 while it aims (the eye then looks at the target)
};

struct HumanAI {
    QTask tQTask;
    char zStandAnimation[32];
    // ---- eye, view and head ----
    Vector3d atEye[2];              // both copies refreshed together every tick
    Matrix3 atView[2];
    HumanAIViewCone atCone[2];
    float vHeadPitch, vHeadPitchTarget, vHeadYaw, vHeadYawTarget;
    int32 nHeadPhase;               // 0..3
    int32 nHeadPause;               // ticks of the head sweep's pause
    // ---- nodes ----
    int32 legalnode1, legalnode2;
    int32 uselegalnodes;
    int32 nPreviousNode, CurrentNode, nDestinationNode, nCurrentStartNode, nHomeNode;
    int32 nCoverNode;
    Vector3 tHomeFacing;
    // ---- events ----
    HumanAIEventRecord atEventRecord[HUMANAI_EVENT_RECORDS];
    uint8 aisEventEnabled[AIEVENT_TYPES];
    HumanAIEventQueue atEventQueue[AIEVENT_TYPES];
    HumanAIEventRecord* ptFreeEvents;
    int32 anEventOrder[AIEVENT_TYPES];
    int32 anEventCount[AIEVENT_TYPES];  // dropped by the last dispatch, per type
    int32 nEventOrderCount;
    int32 nQueuedEvents;
    // ---- timers and state ----
    int32 nStepModeTimer;
    int32 Flags;
    int32 nPatrolPathStackPos;
    int32 nGunnerID;
    int32 eAlarmAccess;
    int32 nDeathAnimation;
    int32 anScriptInteger[HUMANAI_SCRIPT_SLOTS];
    double avScriptReal[HUMANAI_SCRIPT_SLOTS];
    int32 nAnimationIntervalMin, nAnimationIntervalRange, nAnimationDue;
    int32 nAnimationEntries;
    HumanAIAnimationEntry atAnimation[HUMANAI_ANIMATION_ENTRIES];
    int32 eAIType, eAnimType;
    int32 nBodyTimer;               // counted down once dead; below 0 the body leaves the world
    int32 nDamageTimer;
    int32 nGraphID;                 // "Graph ID"
    int32 nVoiceTimer;
    int32 nNoTargetTicks;
    int32 nTick;
    int32 nIgnoreVisibilityFactorTimer;
    int32 nDodgeTimer;
    uint8 isDetectionReady, isSymbolDefined, isDetection, isDeathHandled, isCombatByte;
    uint8 isInvulnerable, hasNoInstantDeath, FirstUpdate;
    uint8 isBodyRemoved;
    float vHearingFactor;           // 0..1
    float vPitchTurnLimit, vYawTurnLimit;
    // ---- output ----
    float tInput[HUMANAI_INPUT_WORDS];  // sent with "HumanUpdate", cleared after each send
    // ---- actions ----
    AIAction* ptActionTop;
    AIAction atAction[HUMANAI_ACTIONS];
    AIActionData atActionData[HUMANAI_ACTIONS];
    AIActionData* ptFreeActionData;
    HumanAIPatrolEntry atPatrol[HUMANAI_PATROL_STACK];
    // ---- script, graph, settings ----
    Graph* ptGraph;
    char zScriptFile[256];          // "Script File"
    Script* ptScript;               // null: the brain is inert
    char zAIType[64];               // "AI Type": a HUMANAI_TYPE_* name
    char zAnimType[64];             // "Anim Type": a HUMANAI_ANIMTYPE_* name
    AISettingsValues tSettings;     // difficulty-scaled, then the script's natives
    uint8 hasGrenade;
    int32 nGrenadeWeaponID;
    Vector3d tAimPoint;
    Vector3d tFireTarget;           // where the fire actions aim; the last known target position
    HumanAIBody tBody;              // read at creation, load and the start of every tick
    HumanAI* ptNextBrain;           // every brain of the level, for the activation claims
    HumanAI* ptPrevBrain;
    // ---- combat ----
    Vector3d tFirePoint;            // tFireTarget as it was when the burst was prepared
    int32 nBurstPause;              // ticks left of the pause between bursts
    int32 nBurstRounds;             // trigger pulls left of the burst
    uint8 isFireDirection;          // set by every squad command; a new burst clears it
    // ---- route ----
    AIWaypointList tReservedNodes;  // the route's waypoints, first = next
    AIRoute tRoute;                 // the route search state
    int32 eStepMode;                // HUMANAI_STEP_*
    QTaskRef* ptHeldDoorRef;        // the door on the way, while held
    HumanAIClaim* aptClaim[2];
    // ---- voices ----
    char azQueuedVoice[5][32];
    int32 nQueuedVoices;
    // ---- detection ----
    AIDetectionList tDetection;     // made by UpdateInternalData (isDetectionReady)
    AIDetectionView tDetectorView;  // the eye of the last perception update
    int32 eCoverState;              // HUMANAI_COVER_* (aicover.h)
    int32 nCoverCursor;             // into the graph's cover records
    int32 anCoverWords[32];         // of the found cover record, one per direction
    double vCoverDistance;          // of the found cover node from the guard
    // ---- squad ----
    int32 nSquadFlankCounter;       // ticks since the squad's leapfrog last moved him
};

/*
==============================================================================
TYPE
==============================================================================
*/
void HumanAI_RegisterTaskType(void);
void HumanAI_UnregisterTaskType(void);
uint16 HumanAI_GetType(void);
// "HumanAIGetBody": the brain's question to its body (context HumanAIBody*, already holding the
// values read from a Human parent); "HumanAISetDamageLimit": the hit points for the body (context float*).
uint16 HumanAI_GetBodyEvent(void);
uint16 HumanAI_GetSetDamageLimitEvent(void);
// The brain of a task (the brain itself, or a body's HumanAI child), or null.
HumanAI* HumanAI_From(QTask* ptQTask);
// Refreshes tBody from the body.
void HumanAI_ReadBody(HumanAI* ptAI);
// What a task that is a body (a Human, or a type that answers "HumanAIGetBody") tells of itself;
// false for other tasks.
int HumanAI_QueryBody(QTask* ptQTask, HumanAIBody* ptBody);

// The ground a living brain-driven human stands on, from the brain's navigation graph: the height
// along the segment from the current node to the next node of the route (or from the previous
// node, when the human lies nearer to it than the current node does), the nodes' light there and
// the current node's material. False when the brain has no graph or no current node.
struct HumanAIGround {
    double vHeight;
    float vLight;
    void* ptMaterial;
    QTask* ptGraphTask;
};
int HumanAI_GetGraphGround(QTask* ptBrain, const Vector3d* ptAt, HumanAIGround* ptOut);
// A new current node; the graph's occupancy costs follow (-20480 on the old, +20480 on the new).
void HumanAI_SetCurrentNode(HumanAI* ptAI, int32 nNode);
// Both view cones from four settings entries from nFirst (angle 1, length 1, angle 2, length 2);
// with isCapped, indoors (the current node lies in a building's room) the lengths stop at 50 m.
#define HUMANAI_INDOOR_VIEW 204800.0f
int HumanAI_IsIndoors(HumanAI* ptAI);
void HumanAI_SetViewCones(HumanAI* ptAI, int32 nFirst, int isCapped);
// The combat or idle view: both cones from the settings (the same angle both ways; the idle view
// is not capped while HUMANAI_FLAG_UNCAPPED_IDLE_VIEW is set).
void HumanAI_UseCombatView(HumanAI* ptAI);
void HumanAI_UseIdleView(HumanAI* ptAI);
// The default script compiled at registration, or null.
Script* HumanAI_GetDefaultScript(void);
// The first brain of the level (then ptNextBrain), or null.
HumanAI* HumanAI_GetFirstBrain(void);
// One step of the game's generator (a module generator without a game).
uint32 HumanAI_Random(void);
// The position of a task that is a body (a Human, or a task with a brain); false for others.
int HumanAI_GetBodyPosition(QTask* ptQTask, Vector3d* ptOut);
// The patrol action a save game restores (its body belongs to the patrol module).
void HumanAI_StartRestoredPatrol(HumanAI* ptAI, AIAction* ptAction);

/*
==============================================================================
WHAT THE BODY ASKS (ptBrain: the body's ptHumanAI; a task that is no brain answers as none)
==============================================================================
*/
// eAIType: 0 (normal soldier, first class) to 5 (tough soldier, third class); 0 without a brain.
int32 HumanAI_GetAIType(QTask* ptBrain);
int HumanAI_IsInvulnerable(QTask* ptBrain);
// Instant death: head and groin hits count unmultiplied.
int HumanAI_IsInstantDeath(QTask* ptBrain);
// FirstUpdate: the creation event has run (the body's first Stand blends only after it).
int HumanAI_HasSentFirstUpdate(QTask* ptBrain);
// The target point while one is detected, and its distance from the body; 0: none.
int HumanAI_GetTargetDistance(QTask* ptBrain, Vector3d* ptPoint, float* pvDistance);
// vHeadYaw: the head-turn angle of the neck bone (radians).
float HumanAI_GetHeadTurn(QTask* ptBrain);
// The sector of the graph node the brain stands on; null without a graph or a node.
QTask* HumanAI_GetSector(QTask* ptBrain);
// The brain's copies of its body's eye point and orientation; 0 without a brain.
int HumanAI_GetEyeCopy(QTask* ptBrain, Vector3d* ptEye, Matrix3* ptOrientation);
// The point the body's weapons aim at (the muzzle frame's direction); 0 while none is set.
int HumanAI_GetAimPoint(QTask* ptBrain, Vector3d* ptPoint);
// The grenade's weapon id, -1 when the brain carries none.
int32 HumanAI_GetGrenade(QTask* ptBrain);
// A free throw from the start point toward the target: orientation, velocity, flight ticks.
int HumanAI_FindFireDirection(QTask* ptBrain, const Vector3d* ptStart, Matrix3* ptOrientation, Vector3* ptVelocity,
                              int32* pnTicks);
// A voice line at the body (queued when isQueue and the voice timer runs), or one of several.
void HumanAI_PlayBodyVoice(QTask* ptBrain, const char* zName, int isQueue);
void HumanAI_PlayRandomBodyVoice(QTask* ptBrain, const char* const* azNames, int32 nNames);
// The body joins (1) or leaves (0) the detection's list of detectable objects.
void HumanAI_SetDetectable(QTask* ptBody, int isDetectable);

/*
==============================================================================
EVENTS (humanaievents.cpp)
==============================================================================
*/
// Queues a copy of the event: a free record or null when all 32 are in use.
HumanAIEventRecord* HumanAI_QueueEvent(HumanAI* ptAI, const AIEvent* ptEvent);
void HumanAI_ClearEvents(HumanAI* ptAI);
void HumanAI_ClearEventsOfType(HumanAI* ptAI, int32 eType);
// Runs the script for the queued events of a type at a priority position; true when it pushed
// at least one action.
int HumanAI_RunScriptForEvent(HumanAI* ptAI, int32 eType, int32 nPosition);
// The per-tick dispatch: one script run that pushes actions at most, every queue emptied.
void HumanAI_DispatchEvents(HumanAI* ptAI);
// Position of the type in the priority order, -1 without one.
int32 HumanAI_GetEventPriorityPosition(const HumanAI* ptAI, int32 eType);
// The position the creation event runs at, past the end of every order: what a guard sets out
// to do when he is made (his round) is what he does while nothing calls him, so every event the
// script gives a priority takes him off it, as it would the same round started on an idle event.
#define HUMANAI_PRIORITY_CREATE AIEVENT_TYPES
// The receive filter (the "HumanAISendEvent" handler's work): 1 when queued.
int HumanAI_ReceiveEvent(HumanAI* ptAI, const AIEvent* ptEvent);
// Whether the point lies in the view cones (with their lengths, or their angles alone).
int HumanAI_IsInViewCone(const Vector3d* ptPoint, const HumanAI* ptAI, int isAnglesOnly);

// The script-run context: valid while a brain's script runs (natives act on ptAI).
struct HumanAIScriptRun {
    HumanAI* ptAI;                  // the brain that ran last
    HumanAIEventQueue* ptQueue;     // its first record is the current event; null outside a run
    int32 nPosition;                // priority position of the event being handled
    AIAction* aptCollected[HUMANAI_ACTIONS];
    int32 nCollected;
};
HumanAIScriptRun* HumanAI_GetScriptRun(void);
// The current event of the running script, or null.
HumanAIEventRecord* HumanAI_GetCurrentEvent(void);
void HumanAI_RegisterEventNatives(void);
void HumanAI_UnregisterEventNatives(void);

/*
==============================================================================
SETTINGS
==============================================================================
*/
// Fills the settings block from the AI-difficulty tables for the brain's AI type (nothing without
// them) and gives the body its hit points as damage limit.
void AISettings_ApplyToHuman(HumanAI* ptAI);
// Recomputes the two accuracy factors from the block's accuracies and ranges.
void HumanAI_UpdateAccuracyFactors(HumanAI* ptAI);
// The natives of the settings and actions, and the constant groups (aifunctions.cpp).
void HumanAI_RegisterFunctions(void);
void HumanAI_UnregisterFunctions(void);
// Whether the brain's human has a squad (always, in a program without squads), and whether the
// squad is idle (or there is none).
int HumanAI_HasSquad(HumanAI* ptAI);
int HumanAI_IsSquadIdle(HumanAI* ptAI);
