// Squads: an AISquad task groups up to 8 computer-controlled soldiers (its HumanSoldier children,
// each with its HumanAI brain) and makes them act together. Members pass the squad their events;
// the squad runs its mission script ("MISSION:AI/Squad_<level id>.qsc") once per event, and the
// script chooses one of ten squad states. The state, kept on a 4-deep action stack, orders the
// members tick by tick with squad commands (AISquadCommand), which each member's brain turns into
// an action on its own stack (HumanAI_ExecuteSquadCommand, the members' side). The squad also
// keeps up to 5 shared enemy targets, a suspicion level and a table of the voice lines its members
// are speaking.
//
// Records. `AISquad` below: two groups of member references, the current and incoming event lists
// (32 each), the targets, the action stack, the timers and the editor parameters. Every reference
// to a task is weak (QTaskRef): a member, target or speaker deleted under the squad reads null and
// is dropped at the next pass.
//
// Life cycle. Create joins the squad list (100 squads; a 101st is fatal); UpdateInternalData loads
// the squad script when the squad has a level task id; UpdateInternalDataAfterLoad collects the
// members, so a squad without soldiers is dead from its first tick. Each tick (AISquad_Update)
// refreshes the members, the voices, the timers, the shared targets, handles the events through
// the script and runs the top state; then the children tick.
#pragma once

#include "base/qtypes.h"
#include "base/vector3.h"
#include "gameplay/ai/actions/aisquadactions.h"
#include "task/qtask.h"

struct HumanAI;
struct Script;
struct AISquad;

#define AISQUAD_MAX_SQUADS 100
#define AISQUAD_GROUP_MEMBERS 8
#define AISQUAD_EVENTS 32
#define AISQUAD_RECEIVERS 8
#define AISQUAD_TARGETS 5
#define AISQUAD_ACTIONS 4
#define AISQUAD_ACTION_DATA 256
#define AISQUAD_SAVE_WORDS (2 + AISQUAD_ACTION_DATA / 4)  // per action: state, task id, data words
#define AISQUAD_VOICE_SLOTS 5
#define AISQUAD_VOICES 19
#define AISQUAD_DEFAULT_SCRIPT "LOCAL:common/ai/squaddefault.qsc"
#define AISQUAD_MISSION_SCRIPT "MISSION:AI/Squad_%d.qsc"

// Squad types ("SquadType").
#define AIType_Defensive 0
#define AIType_Offensive 1
#define AIType_OnVehicle 2

// Squad states.
#define AISquadState_Idle 0
#define AISquadState_HoldArea 1
#define AISquadState_Inquire 2
#define AISquadState_SearchArea 3
#define AISquadState_Move 4
#define AISquadState_Leapfrog 5
#define AISquadState_Patrol 6
#define AISquadState_MoveSearchInDirection 7
#define AISquadState_LookSearchInDirection 8
#define AISquadState_Danger 9
#define AISQUAD_STATES 10

// Squad voice lines.
#define AIVoice_HurryUp 0
#define AIVoice_Acknowledge 1
#define AIVoice_HoldArea 2
#define AIVoice_SearchArea 3
#define AIVoice_RaiseAlarm 4
#define AIVoice_ManStationaryGun 5
#define AIVoice_EnemySpotted 6
#define AIVoice_EnemyFound 7
#define AIVoice_EnemyDetected 8
#define AIVoice_GunShotHeard 9
#define AIVoice_WhatsThat 10
#define AIVoice_Engaging 11
#define AIVoice_Grenade 12
#define AIVoice_LostTarget 13
#define AIVoice_TakeCover 14
#define AIVoice_Stop 15
#define AIVoice_BackToIdle 16
#define AIVoice_FalseAlarm 17
#define AIVoice_ManDown 18

// "Flags" values.
#define AISQUAD_FLAG_DANGER 2   // in the danger state since the squad was last idle
#define AISQUAD_FLAG_SPOTTED 4  // raised the player's spotted count since it was last idle

// One event the squad handles: its type and priority, up to 8 members that received it.
struct AISquadEvent {
    int32 eType;
    int32 nPriority;
    int32 nReceivers;
    QTaskRef* aptReceiver[AISQUAD_RECEIVERS];  // members' HumanAI tasks
    QTaskRef* ptSender;                        // may be null
    Vector3d tPosition;
    int32 anWord[3];      // a direction (floats) for the search and danger events
    int32 anSpecific[6];  // event-specific; [0] is AISquad_GetEventSpecificInt32's answer
};

struct AISquadTarget {
    QTaskRef* ptTarget;
    Vector3d tPosition;   // last known
    int32 nTicks;         // since it was last reported
};

// A group of members; members of a group whose share flag is 1 receive the target list.
struct AISquadGroup {
    QTaskRef* aptMember[AISQUAD_GROUP_MEMBERS];  // members' HumanAI tasks
    int32 nMembers;
    int32 isShareTargets;
};

struct AISquadStateParams;
typedef void (*AISquadStateFn)(AISquad* ptSquad, AISquadStateParams* ptParams);
typedef void (*AISquadTickFn)(AISquad* ptSquad);

// One squad state on the squad's action stack.
struct AISquadAction {
    uint8 abData[AISQUAD_ACTION_DATA];  // the state's own data
    AISquadStateFn pfInit;
    AISquadTickFn pfTick;     // run every tick while on top and ptRef is empty
    AISquadStateFn pfExit;
    AISquadTickFn pfEvent;    // the event pass
    int32 eState;             // AISquadState_*
    QTaskRef* ptRef;          // the voice line the state waits for, or null
};

// What the old state hands to the next one.
struct AISquadStateParams {
    int32 eNextState;
    int32 ePreviousState;
    int32 nPatrolPathID;
    Vector3d tInquirePosition;
    QTaskRef* ptInquireReporter;
    Vector3d tSearchPosition;
    Vector3d tMovePosition;
    Vector3d tLeapfrogPosition;
    QTask* ptLeapfrogTarget;
    Vector3d tSearchStart;
    Vector3 tSearchDirection;
    Vector3d tDangerPosition;
    Vector3 tDangerDirection;
    int32 isEndMemberActions;
    int32 isSilent;
};

struct AISquadVoice {
    QTaskRef* ptSound;        // the playing voice's sound task
    QTaskRef* ptSpeaker;      // the speaking member's brain
};

struct AISquad {
    QTask tQTask;
    AISquadGroup atGroup[2];
    AISquadEvent atCurrentEvent[AISQUAD_EVENTS];
    AISquadEvent atIncomingEvent[AISQUAD_EVENTS];
    AISquadTarget atTarget[AISQUAD_TARGETS];
    AISquadAction atAction[AISQUAD_ACTIONS];
    int32 NumActions;
    int32 Flags;
    int32 nTargets;
    int32 nGroups;
    int32 nIncomingEvents;
    int32 nCurrentEvents;
    int32 nRoundRobin;
    int32 nVoices;
    int32 TenseTimer;
    int32 nCycle;
    int32 nSquadIndex;
    int32 DisallowIncreaseSuspicionTimer;
    int32 SuspicionLevel;
    int32 RushTimer;
    AISquadVoice atVoice[AISQUAD_VOICE_SLOTS];
    float vInquireTime;   // seconds
    float vDangerTime;    // seconds
    uint8 isSymbolRegistered;
    uint8 Dead;
    uint8 isInSquadList;
    // ---- editor parameters ----
    int32 eSquadType;             // "SquadType"
    int32 nAlarmControlID;        // "AlarmControlID"
    int32 nAlarmTriggerID;        // "AlarmTriggerID"
    int32 nStationaryGunID;       // "StationaryGunID"
    int32 nTargetTimeout;         // "TargetTimeout (sec)"
    int32 nTenseTimeout;          // "TenseTimeout (sec)"
    float vFormationDistance;     // "Formation Distance" (m)
    float vFormationOverride;     // above 0: used instead of vFormationDistance
    float vMaxRunDistance;        // "Max Run Distance Alarm/Gun (m)"
    char zScriptFile[256];        // "Script File"
    Script* ptScript;             // owned; null without a level task id or when it failed to load
    // "ActionStack": each action's state, the level task id of the task its data names (the move
    // state's leader, the leapfrog target; -1 for none) and its data words, filled for a save.
    int32 anActionStack[AISQUAD_ACTIONS * AISQUAD_SAVE_WORDS];
};

/*
==============================================================================
TYPE
==============================================================================
*/
void AISquad_RegisterTaskType(void);
void AISquad_UnregisterTaskType(void);
uint16 AISquad_GetType(void);
// The squad of a task that is a squad, or null.
AISquad* AISquad_From(QTask* ptQTask);
// The squad of a brain (its body's parent), or null.
AISquad* AISquad_OfBrain(HumanAI* ptAI);
// The squad whose script is running, or null.
AISquad* AISquad_GetCurrentSquad(void);
// The squad list's length and its i-th squad.
int32 AISquad_GetSquadCount(void);
AISquad* AISquad_GetSquad(int32 i);

/*
==============================================================================
OPERATIONS OTHER MODULES USE
==============================================================================
*/
// Takes in an event: into the current list, or the incoming one while a squad script runs. A
// receiver (a member's brain task) that already has an event of the type in that list joins it.
void AISquad_ReceiveEvent(AISquad* ptSquad, const AISquadEvent* ptEvent);
// The same from a member: type, position and direction, the member as receiver.
void AISquad_ReceiveMemberEvent(AISquad* ptSquad, HumanAI* ptReceiver, int32 eType, int32 nPriority,
                                QTask* ptSender, const Vector3d* ptPosition, const float* avDirection);
// The state of the top action, AISquadState_Idle when the stack is empty.
int32 AISquad_GetCurrentState(AISquad* ptSquad);
// Whether the brain is the first member of a non-empty group.
int AISquad_IsGroupLeader(AISquad* ptSquad, HumanAI* ptAI);
// A suspicious sighting at the position (the brain's senses call it).
void AISquad_IncreaseSuspicion(AISquad* ptSquad, const Vector3d* ptPosition);
// ORs the bits into every member brain's Flags.
void AISquad_SetMemberFlags(AISquad* ptSquad, int32 eBits);
int32 AISquad_MemberCount(AISquad* ptSquad);
// The i-th member over both groups (group 0 first), or null.
HumanAI* AISquad_GetMember(AISquad* ptSquad, int32 i);
// Whether another squad of the list holds the task as a target.
int AISquad_IsTargetOfOtherSquad(AISquad* ptSquad, QTask* ptTask);
// The shared target list (valid until the squad's next tick).
int32 AISquad_GetTargets(AISquad* ptSquad, const AISquadTarget** pptTargets);
// Reports a target to the squad as if a member had detected it (its tick count restarts).
void AISquad_ReportTarget(AISquad* ptSquad, QTask* ptTarget, const Vector3d* ptPosition);
// The tense timer runs: members use their tense (combat) mode.
int AISquad_IsTense(AISquad* ptSquad);

/*
==============================================================================
WHAT THE BRAIN AND ITS ACTIONS ASK OF THEIR SQUAD (no squad: 0 / nothing)
==============================================================================
*/
int HumanAI_IsGroupLeader(HumanAI* ptAI);
int HumanAI_IsSquadSearching(HumanAI* ptAI);
int HumanAI_IsSquadPatrolling(HumanAI* ptAI);
int HumanAI_IsOnVehicleSquad(HumanAI* ptAI);
void HumanAI_SetSquadRushTimer(HumanAI* ptAI, int32 nTicks);
// Hands an event on to the squad with the brain as receiver.
void HumanAI_PassEventToSquad(HumanAI* ptAI, int32 eType, const Vector3d* ptPosition, const float* avVector);

/*
==============================================================================
STATES AND ORDERS (aisquadstates.cpp)
==============================================================================
*/
void AISquad_PushAction(AISquad* ptSquad, const AISquadAction* ptAction, AISquadStateParams* ptParams);
void AISquad_PopAction(AISquad* ptSquad, AISquadStateParams* ptParams);
void AISquad_FlushActions(AISquad* ptSquad, int32 isEndMemberActions, int32 isSilent);
void AISquad_PushIdle(AISquad* ptSquad);
void AISquad_TickTopAction(AISquad* ptSquad);
// Pushes the state's action (0..9) with the params; other numbers push nothing.
void AISquad_PushState(AISquad* ptSquad, int32 eState, AISquadStateParams* ptParams);
// Switches state as the script's AISquad_SwitchState does (eVoice -1: no voice line).
void AISquad_SwitchState(AISquad* ptSquad, int32 eState, int32 eVoice);
int32 AISquad_ReactionDelay(AISquad* ptSquad);
void AISquad_OrderFormation(int32 nGroup, AISquad* ptSquad, int32 nFormation);
void AISquad_OrderAll(const AISquadCommand* ptCommand, AISquad* ptSquad);
// Sends one command to one member (the squad's single road to the members' side).
void AISquad_SendCommand(AISquad* ptSquad, HumanAI* ptMember, const AISquadCommand* ptCommand);
void AISquad_MergeGroups(AISquad* ptSquad);
void AISquad_SplitGroups(AISquad* ptSquad);
void AISquad_EndMemberActions(AISquad* ptSquad);
void AISquad_ClearMemberActions(AISquad* ptSquad);
void AISquad_ResetMemberRoutes(AISquad* ptSquad);
// The formation slot's offset and facing (formation 0..4, slot 0..7), in formation-distance units.
void AISquad_GetFormationSlot(int32 nFormation, int32 nSlot, Vector3* ptOffset, Vector3* ptFacing);
// Weak references: a new one (null for null), its release (null-safe), its task or null.
QTaskRef* AISquad_Ref(QTask* ptQTask);
void AISquad_Release(QTaskRef** pptRef);
QTask* AISquad_RefTask(const QTaskRef* ptRef);
// Member i of a group (its brain), or null.
HumanAI* AISquad_MemberAt(AISquad* ptSquad, int32 nGroup, int32 i);
void AISquad_ReleaseTargets(AISquad* ptSquad);
// The squad's tick (its Run): its own part (AISquad_Think), then the children's ticks.
void AISquad_Update(AISquad* ptSquad);
void AISquad_Think(AISquad* ptSquad);
// The event the script is handling (the last current event), or null.
AISquadEvent* AISquad_GetCurrentEvent(AISquad* ptSquad);
// The event step of every state: the script once per current event, then the incoming ones.
void AISquad_RunEventPass(AISquad* ptSquad);
// Save games: the stack's task pointers become level task ids for the write and back after it;
// after a load each saved action gets its state's callbacks again.
void AISquad_PrepareSave(AISquad* ptSquad);
void AISquad_FinishSave(AISquad* ptSquad);
void AISquad_RestoreActions(AISquad* ptSquad);
// The position of a body or level object; whether a stationary gun is missing or in use; its
// position and forward axis; whether the alarm control's state is other than off (or unknown).
int AISquad_TaskPosition(QTask* ptQTask, Vector3d* ptOut);
int AISquad_IsGunInUse(QTask* ptGun);
int AISquad_GunFrame(QTask* ptGun, Vector3d* ptPosition, Vector3* ptForward);
int AISquad_IsAlarmOn(QTask* ptControl);
// The alarm control's state word (0 off); false when it does not answer.
int AISquad_GetAlarmControlState(QTask* ptControl, int32* pnState);
// The natives of the states and orders, registered with the squad's.
void AISquad_RegisterStateNatives(void);
void AISquad_UnregisterStateNatives(void);

/*
==============================================================================
VOICES (aisquadvoices.cpp)
==============================================================================
*/
// The speaker says the voice: the sound task, or null when the picker keeps it silent.
QTask* AISquad_PlayVoice(int32 eVoice, AISquad* ptSquad, HumanAI* ptSpeaker);
void AISquad_UpdateVoices(AISquad* ptSquad);
void AISquad_ReleaseVoices(AISquad* ptSquad);
void AISquad_ResetVoiceTimers(void);
// One voice's repeat timer (the level clock when it was last started, 0 never), and its reset.
int32 AISquad_GetVoiceTimer(int32 eVoice);
void AISquad_ResetVoiceTimer(int32 eVoice);
// Keeps a sound a member plays for the squad in the voice table; false (the sound deleted) when full.
int AISquad_AddVoice(AISquad* ptSquad, QTask* ptSound, HumanAI* ptSpeaker);
// The sound name of a variant: "GV_26_02" for AIVoice_EnemySpotted, variant 0, voice 2.
void AISquad_GetVoiceName(int32 eVoice, int32 nVariant, int32 nSpeakerVoice, char* zOut, int32 nOutSize);
int AISquad_IsCompanyVoice(int32 eVoice);
