// The movement, looking, waiting and reaction actions, and the patrol action. An action drives the
// body through eleven abstract channels (each one word of the input record), the movement routines
// of aimove.h and the looking routines of aimovelook.h. The start callbacks below go into the
// action natives' rows; each installs its update and end callbacks.
#pragma once

#include "base/qtypes.h"
#include "gameplay/ai/brain/humanai.h"

#define HUMANAI_CHANNELS 11
#define HUMANAI_BODY_ROWS 7
#define HUMANAI_BODY_TYPES 6
#define HUMANAI_LOOKAROUND_PATTERNS 6
#define HUMANAI_LOOKAROUND_STEPS 6

// Channels (what the body makes of them belongs to the body).
enum {
    HUMANAI_CHANNEL_GAIT = 0,       // flips the walk/run gait
    HUMANAI_CHANNEL_CROUCH = 1,
    HUMANAI_CHANNEL_PRONE = 2,
    HUMANAI_CHANNEL_SPECIAL = 3,    // special animation (body state 84); leaves a manned gun
    HUMANAI_CHANNEL_USE = 4,        // level task id of an object to use
    HUMANAI_CHANNEL_ALERT = 5,      // 1.0 while aiming or looking alertly
    HUMANAI_CHANNEL_6 = 6,
    HUMANAI_CHANNEL_THROW = 7,
    HUMANAI_CHANNEL_8 = 8,
    HUMANAI_CHANNEL_TURNING = 9,    // pressed while the view is still turning
    HUMANAI_CHANNEL_PREPARE = 10,   // level task id of an object to prepare using
};

// Body-state rows: 0 standing rest, 1, 2 crouched rest, 3, 4 special animation (84), 5 manning a
// stationary gun (85), 6 using an object (100).
enum { HUMANAI_BODYROW_STAND = 0, HUMANAI_BODYROW_CROUCH = 2, HUMANAI_BODYROW_SPECIAL = 4, HUMANAI_BODYROW_GUN = 5,
       HUMANAI_BODYROW_USE = 6 };

struct AILookAroundStep {
    float vAngle;  // radians
    int32 nTicks;
};
struct AILookAroundPattern {
    AILookAroundStep atStep[HUMANAI_LOOKAROUND_STEPS];
    int32 nSteps;
    float vSpeed;  // radians per tick
};

// Writes the value into the channel's input word; a channel mapped to -1 writes nothing.
void HumanAI_SetChannel(HumanAI* ptAI, int32 nChannel, float vValue);
int32 HumanAI_GetChannelWord(int32 eBodyType, int32 nChannel);
// Test hook: maps a channel of every body type to another word (-1: none); returns the old word.
int32 HumanAI_MapChannel(int32 nChannel, int32 nWord);
// True when the row's body state is not -1 and is the body's state.
int HumanAI_IsInBodyState(HumanAI* ptAI, int32 nRow);
// The investigate view (both cones from the investigate settings; 50 m indoors).
void HumanAI_UseInvestigateView(HumanAI* ptAI);
void HumanAI_InitLookAroundPatterns(void);
const AILookAroundPattern* HumanAI_GetLookAroundPattern(int32 nPattern);

// Start callbacks of the actions.
void AIAction_StartDead(HumanAI* ptAI, AIAction* ptAction);
void AIAction_StartWait(HumanAI* ptAI, AIAction* ptAction);
void AIAction_StartStunned(HumanAI* ptAI, AIAction* ptAction);
void AIAction_StartFallFlat(HumanAI* ptAI, AIAction* ptAction);
void AIAction_StartPlayAnimation(HumanAI* ptAI, AIAction* ptAction);
void AIAction_StartPlaySound(HumanAI* ptAI, AIAction* ptAction);
void AIAction_StartDelayedEventPassOn(HumanAI* ptAI, AIAction* ptAction);
void AIAction_StartWalkToNode(HumanAI* ptAI, AIAction* ptAction);
void AIAction_StartRunToNode(HumanAI* ptAI, AIAction* ptAction);
void AIAction_StartMoveToEvent(HumanAI* ptAI, AIAction* ptAction);
void AIAction_StartLookAtEvent(HumanAI* ptAI, AIAction* ptAction);
void AIAction_StartLookAtNode(HumanAI* ptAI, AIAction* ptAction);
void AIAction_StartLookInApproximateEventDirection(HumanAI* ptAI, AIAction* ptAction);
void AIAction_StartLookAround(HumanAI* ptAI, AIAction* ptAction);
void AIAction_StartIdle(HumanAI* ptAI, AIAction* ptAction);
void AIAction_StartKickGrenade(HumanAI* ptAI, AIAction* ptAction);
void AIAction_StartRunPanicking(HumanAI* ptAI, AIAction* ptAction);
// The patrol action (also what a save game restores).
void AIAction_StartPatrol(HumanAI* ptAI, AIAction* ptAction);
// The patrol's upper-body command on a soldier: a name plays that upper-body animation (blended
// in over 0.5 s) and frees the upper body from the full-body animation; an empty name blends the
// upper body back (0.5 s) and has it follow the full body again (bit 0 of isUpperBodyLocked).
void HumanAI_SetUpperBodyAnimation(HumanAI* ptAI, const char* zName);
// The idle action's fidget: when the human may play an idle animation, one of the body's animation
// entries 104 to 114 picked at random, resolved through the held weapon's table for his model (an
// entry that resolves to "stand_lowerbody", the table's stand-in, plays entry 0), goes on the upper
// body; the entry played, or -1 when the human may not play one now.
int32 HumanAI_PlayIdleAnimation(HumanAI* ptAI);
