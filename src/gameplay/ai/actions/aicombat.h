// The guard's fighting: aiming and firing bursts with distance-dependent accuracy, the firing and
// reload steps any action can run through its pfStep, and the combat actions (combat idle with its
// stance check, enemy and friendly detection, run to cover, offensive and defensive combat, fire at
// a node or a task, using a level object, manning a stationary gun).
//
// Records. The brain's combat block (humanai.h, "---- combat ----"): tFirePoint, the burst
// counters, the fire-direction flag and the cover state. Block words of each action are listed over
// its start in aicombat.cpp (an activation keeps its two claims in its block).
//
// Neighbours. These actions call perception (targets, detection entries, cover, line of sight) and
// movement (channels, body states, looking, routes, claims) directly.
#pragma once

#include "base/qtypes.h"
#include "base/vector3.h"
#include "gameplay/ai/brain/humanai.h"

struct WeaponHandler;

// Flags bits used here (0x8 is HUMANAI_FLAG_STEP_FORWARD_ONLY, held by an activation).
#define HUMANAI_FLAG_COMBAT_IDLE 0x10

// The cover search state that the cover actions wait for.
#define AICOMBAT_COVER_FOUND 2

// Action channels used here.
#define AICOMBAT_CHANNEL_GAIT 0
#define AICOMBAT_CHANNEL_CROUCH 1
#define AICOMBAT_CHANNEL_LOWEST 2
#define AICOMBAT_CHANNEL_SPECIAL 3
#define AICOMBAT_CHANNEL_USE 4
#define AICOMBAT_CHANNEL_ALERT 5
#define AICOMBAT_CHANNEL_PREPARE 10

// Body-state rows used here.
#define AICOMBAT_ROW_STAND 0
#define AICOMBAT_ROW_SPECIAL 4
#define AICOMBAT_ROW_GUN 5
#define AICOMBAT_ROW_USING 6

// Input words written directly.
#define AICOMBAT_WORD_FIRE 6
#define AICOMBAT_WORD_RELOAD 8

// A target or detection entry as the actions see it.
struct AICombatTarget {
    QTask* ptTask;
    Vector3d tPosition;
    uint8 isHuman;
    uint8 hasEntry;        // it has a detection entry (nTrackedTicks is valid)
    int32 nTrackedTicks;   // ticks since the entry was first seen
};

// The nearest living enemy target (with isVisibleOnly only one in sight; without, the visible ones
// first) as the actions see it; 0 when there is none.
int AICombat_GetTarget(HumanAI* ptAI, int isVisibleOnly, AICombatTarget* ptOut);

// The fire information the actions read of the weapon they use.
struct AICombatFireInfo {
    WeaponHandler* ptHandler;  // null: no weapon
    int32 hasFireType;
    int32 nLoaded;
    int32 nMagazine;
    int32 nBurst;       // rounds in succession of the fire mode
    int32 nFireMode;
};
// The weapon of the brain's body (a manned gun's while the body is in row 5).
void AICombat_GetFireInfo(HumanAI* ptAI, AICombatFireInfo* ptOut);
// The accuracy of a burst at a distance (world units) from the brain's settings, before the
// tracking bonus.
float AICombat_AccuracyAtDistance(const HumanAI* ptAI, float vDistance);
// The fixed per-human parity of combat idle: 1 (odd digit sum of the brain's level task id) or 3.
int32 AICombat_StancePhase(HumanAI* ptAI);

// Aiming and firing. PrepareAim fixes the point the burst fires at; while the body mans a
// stationary gun, the gun's barrel (its position and orientation) becomes the view the fire turns.
void HumanAI_PrepareAim(HumanAI* ptAI);
int HumanAI_FireBurst(HumanAI* ptAI);
void HumanAI_StartFiringStep(HumanAI* ptAI);
// The steps (pfStep): 1 when finished.
int HumanAI_FiringStep(HumanAI* ptAI, AIAction* ptAction);
int HumanAI_ReloadStep(HumanAI* ptAI, AIAction* ptAction);
// The stance check of combat idle, once per update.
void HumanAI_StanceCheck(HumanAI* ptAI, AIAction* ptAction, const AICombatTarget* ptTarget);

// The start callbacks of the actions (the natives push them; each installs its own callbacks).
void AIAction_StartCombatIdle(HumanAI* ptAI, AIAction* ptAction);
void AIAction_StartEnemyDetection(HumanAI* ptAI, AIAction* ptAction);
void AIAction_StartFriendlyDetection(HumanAI* ptAI, AIAction* ptAction);
void AIAction_StartRunToCover(HumanAI* ptAI, AIAction* ptAction);
void AIAction_StartOffensiveCombat(HumanAI* ptAI, AIAction* ptAction);
void AIAction_StartDefensiveCombat(HumanAI* ptAI, AIAction* ptAction);
void AIAction_StartFireAtNode(HumanAI* ptAI, AIAction* ptAction);
void AIAction_StartFireAtTask(HumanAI* ptAI, AIAction* ptAction);
void AIAction_StartActivate(HumanAI* ptAI, AIAction* ptAction);
void AIAction_StartStationaryGun(HumanAI* ptAI, AIAction* ptAction);
// The tick of the last engagement (an enemy detection's start); -1 before any.
int32 AICombat_GetLastEngageTick(void);
