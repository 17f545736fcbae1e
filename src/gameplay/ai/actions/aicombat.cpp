// The guard's fighting: the aiming and firing helpers, the firing and reload steps, and the combat,
// object-use and stationary-gun actions. Called by the action stack (start and update callbacks,
// pfStep) and by the squad (HumanAI_StartFiringStep). Every random draw comes from the brain's
// generator, and every per-human choice from the brain's level task id, so a run repeats.
#include "gameplay/ai/actions/aicombat.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/levelqtaskid.h"
#include "base/qmath.h"
#include "game/data/aisettings.h"
#include "game/data/weapontype.h"
#include "gameplay/ai/brain/actionstack.h"
#include "gameplay/ai/graph/graph.h"
#include "gameplay/ai/graph/graphtask.h"
#include "gameplay/ai/actions/aimove.h"
#include "gameplay/ai/actions/aimoveactions.h"
#include "gameplay/ai/actions/aimovelook.h"
#include "gameplay/ai/actions/aimovequeries.h"
#include "gameplay/ai/senses/aicover.h"
#include "gameplay/ai/senses/aiperception.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/soldier/humansoldier.h"
#include "gameplay/objects/interact/interactuse.h"
#include "gameplay/objects/interact/switch.h"
#include "gameplay/objects/traversal/sightfilter.h"
#include "gameplay/weapons/fire/stationarygun.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "world/qobj.h"
#include "world/rigidmodelobj.h"
#include "world/world.h"
#include "world/worldquery.h"

#define AICOMBAT_DEGREES 0.017453292519943295
#define AICOMBAT_RUN_TURN (18.0 * AICOMBAT_DEGREES)
// Distances are in world units, 4096 to the metre, so 28672.0 is 7 m and 2048.0 is half a metre. A
// new range must be scaled the same way.
#define AICOMBAT_MISSILE_RANGE 450560.0    // 110 m
#define AICOMBAT_CLOSE_BURST 40960.0       // 10 m: the burst is doubled
#define AICOMBAT_CLOSE_TARGET 6144.0       // 1.5 m: combat idle stops
#define AICOMBAT_RAISE 2048.0              // 0.5 m
#define AICOMBAT_FAR_STANCE 122880.0       // 30 m
#define AICOMBAT_CROUCH_STANCE 28672.0     // 7 m
#define AICOMBAT_FREE_VISIBILITY 0.8f
// Tick counts assume 30 ticks a second: 240 is 8 seconds, 90 is 3, 150 is 5 and 30 is 1. The burst
// pauses in HumanAI_FiringStep multiply seconds by the same 30.
#define AICOMBAT_TRACKING_TICKS 240
#define AICOMBAT_DETECTION_TICKS 90
#define AICOMBAT_GUN_IDLE_TICKS 150
#define AICOMBAT_SWITCH_TICKS 30
#define AICOMBAT_DOOR_CRITERIA 2           // NODECRITERIA_DOOR

static struct {
    // One value shared by all brains, not one per guard. It stays -1 until the first enemy
    // detection action starts, so readers must allow for -1.
    int32 nLastEngageTick = -1;
} aicombat;

/*
==============================================================================
TARGETS, COVER AND SIGHT
==============================================================================
*/
int AICombat_GetTarget(HumanAI* ptAI, int isVisibleOnly, AICombatTarget* ptOut) {
    QTask* ptTask = isVisibleOnly ? HumanAI_GetActionTarget(ptAI) : HumanAI_GetTarget(ptAI, 0);
    // On 0 ptOut is left untouched, so a caller may read it only after a result of 1.
    if (!ptTask) return 0;
    memset(ptOut, 0, sizeof(*ptOut));
    ptOut->ptTask = ptTask;
    ptOut->isHuman = Human_From(ptTask) != nullptr;
    // A target without a body position falls back to its object position. The type test must come
    // before the cast, because a task need not be a QObj.
    if (!HumanAI_GetBodyPosition(ptTask, &ptOut->tPosition) &&
        QTask_IsQTaskTypeDerived(QTask_GetType(ptTask), QObj_GetType()))
        ptOut->tPosition = reinterpret_cast<QObj*>(ptTask)->tPosition;
    // Without a detection entry hasEntry and nTrackedTicks keep the zeros from the memset, and
    // HumanAI_FireBurst then gives no tracking bonus.
    if (const AIDetectionEntry* e = HumanAI_GetDetectionEntry(ptAI, ptTask)) {
        ptOut->hasEntry = 1;
        ptOut->nTrackedTicks = AIDetection_GetLevelTick() - e->nSightingTime;
    }
    return 1;
}

static int AICombat_VisibleTarget(HumanAI* ptAI, AICombatTarget* ptOut) { return AICombat_GetTarget(ptAI, 1, ptOut); }
static int AICombat_AnyTarget(HumanAI* ptAI, AICombatTarget* ptOut) { return AICombat_GetTarget(ptAI, 0, ptOut); }

// One step of the cover search towards the threat (null: the visible target); the state is
// AICOMBAT_COVER_FOUND with nCoverNode once a spot is taken.
static void AICombat_FindCover(HumanAI* ptAI, const Vector3d* ptThreat) {
    // The state is only ever raised here. A failed step leaves it as it was, so callers repeat the
    // call on later updates and read the result through AICombat_CoverState.
    if (HumanAI_FindCover(ptAI, ptThreat)) ptAI->eCoverState = AICOMBAT_COVER_FOUND;
}
static int32 AICombat_CoverState(HumanAI* ptAI, int32* pnNode) {
    *pnNode = ptAI->nCoverNode;
    return ptAI->eCoverState;
}
static void AICombat_ResetCover(HumanAI* ptAI) {
    // The search and the state are reset together. Clearing just one would let a finished search
    // be read as a fresh find, or the reverse.
    HumanAI_ResetCoverSearch(ptAI);
    ptAI->eCoverState = 0;
}

// The AI's sight line: the world's test with the sight filter, leaving out the guard and his target.
static int AICombat_LineOfSight(HumanAI* ptAI, const Vector3d* ptFrom, const Vector3d* ptTo, float* pvVisibility) {
    *pvVisibility = 1.0f;
    // With no world loaded the line counts as free, at full visibility.
    if (!World_ptCurrentWorld) return 1;
    SightFilterRecord tFilter = {1, {ptAI->tBody.ptHuman, nullptr}};
    LineOfSightResult tOut = {1.0f, nullptr};
    const int isFree = World_LineOfSight(World_ptCurrentWorld, ptFrom, ptTo, SightFilter_GetEvent(), &tFilter,
                                         0xFFFFFFFFu | 0x98000000u, 2, &tOut);
    *pvVisibility = tOut.vTransmission;
    return isFree;
}

static int AICombat_MoveToDestination(HumanAI* ptAI) { return HumanAI_MoveToNode(ptAI, ptAI->nDestinationNode); }

int32 AICombat_GetLastEngageTick(void) { return aicombat.nLastEngageTick; }

/*
==============================================================================
HELPERS
==============================================================================
*/
static double AICombat_Distance(const Vector3d* a, const Vector3d* b) {
    const double dx = a->vX - b->vX, dy = a->vY - b->vY, dz = a->vZ - b->vZ;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// u: 16 bits of the generator as a fraction.
static double AICombat_Random(void) { return (double)(HumanAI_Random() & 0xFFFFu) / 65536.0; }

static void AICombat_SetTurnLimits(HumanAI* ptAI, double vPitch, double vYaw) {
    ptAI->vPitchTurnLimit = (float)vPitch;
    ptAI->vYawTurnLimit = (float)vYaw;
}

// Runs the action's step; a step that finishes is cleared. 1 when a step ran.
static int AICombat_RunStep(HumanAI* ptAI, AIAction* ptAction) {
    if (!ptAction->pfStep) return 0;
    // Only a nonzero result clears the pointer. A step can therefore hand over to another by
    // writing pfStep itself and returning 0, as HumanAI_FiringStep does for a reload. The update
    // in which a step finishes still counts as one where a step ran.
    if (ptAction->pfStep(ptAI, ptAction)) ptAction->pfStep = nullptr;
    return 1;
}

// A soldier's gait flag is its walk mode: channel 0 flips it, so a running action presses it while
// the soldier walks and a walking action while it runs.
static void AICombat_PressGait(HumanAI* ptAI, int isRun) {
    HumanSoldier* s = HumanSoldier_From(ptAI->tBody.ptHuman);
    // The channel toggles, so it is pressed only when the present gait is the wrong one; pressing
    // it regardless would flip the soldier back and forth on successive updates. A human who is
    // not a soldier is left alone.
    if (s && (isRun ? s->isWalkMode : !s->isWalkMode)) HumanAI_SetChannel(ptAI, AICOMBAT_CHANNEL_GAIT, 1.0f);
}

static void AICombat_SetAnimSpeed(HumanAI* ptAI, float vFactor) {
    if (HumanSoldier* s = HumanSoldier_From(ptAI->tBody.ptHuman)) s->vSpeedFactor = vFactor;
}

static int32 AICombat_Priority(HumanAI* ptAI, int32 eType) { return HumanAI_GetEventPriorityPosition(ptAI, eType); }

static int32 AICombat_NearestNode(HumanAI* ptAI, const Vector3d* ptPoint) {
    if (!ptAI->ptGraph) return -1;
    GraphNodeData* ptNode = nullptr;
    // Both the returned index and the node pointer must be good before the id is read. Callers
    // take -1 as nowhere to go, which also covers a brain without a graph.
    return AIGraph_FindNearestNode(ptAI->ptGraph, &ptNode, ptPoint, 0) >= 0 && ptNode ? ptNode->nNodeID : -1;
}

// Running to a node: run gait, run turn limits, the move; 1 on arrival.
static int AICombat_RunTo(HumanAI* ptAI, int32 nNode) {
    // The destination is the brain's own field, shared with combat idle and activation, so it is
    // written again on each call instead of being trusted to have survived from the last update.
    ptAI->nDestinationNode = nNode;
    AICombat_PressGait(ptAI, 1);
    AICombat_SetTurnLimits(ptAI, AICOMBAT_RUN_TURN, AICOMBAT_RUN_TURN);
    return AICombat_MoveToDestination(ptAI);
}

// The stationary gun the body mans, or null.
static StationaryGun* AICombat_MannedGun(HumanAI* ptAI) {
    Human* h = Human_From(ptAI->tBody.ptHuman);
    return h ? StationaryGun_From(Human_GetUseObject(h)) : nullptr;
}

/*
==============================================================================
FIRING
==============================================================================
*/
void AICombat_GetFireInfo(HumanAI* ptAI, AICombatFireInfo* ptOut) {
    // The record is cleared first and ptHandler is filled in only once an active item with a
    // weapon type is known. A null ptHandler is thus the sign of no usable weapon, and callers
    // test it before trusting the rest.
    memset(ptOut, 0, sizeof(*ptOut));
    // The gun's handler is used only while the body is in the gun row. Otherwise, or when no gun
    // is found, the guard's own weapon is looked up.
    StationaryGun* ptGun = HumanAI_IsInBodyState(ptAI, AICOMBAT_ROW_GUN) ? AICombat_MannedGun(ptAI) : nullptr;
    WeaponHandler* ptHandler = ptGun ? ptGun->ptHandler : Weapon_FindHandlerOf(ptAI->tBody.ptHuman);
    WeaponItem* ptItem = ptHandler ? Weapon_GetActiveItem(ptHandler) : nullptr;
    if (!ptItem || !ptItem->ptWeaponType) return;
    ptOut->ptHandler = ptHandler;
    const WeaponType* wt = ptItem->ptWeaponType;
    ptOut->hasFireType = wt->atSlot[0].eFireType != TASKTYPE_NONE;
    ptOut->nLoaded = ptItem->anLoaded[0];
    WeaponFireTypeInfo tInfo{};
    Weapon_GetFireTypeInfo(0, ptHandler, ptItem, &tInfo);
    ptOut->nMagazine = tInfo.nRoundsPerClip;
    // The mode is clamped to 0 to 2 because it indexes anRounds on the next line.
    ptOut->nFireMode = ptItem->nFireMode < 0 ? 0 : ptItem->nFireMode > 2 ? 2 : ptItem->nFireMode;
    ptOut->nBurst = wt->anRounds[ptOut->nFireMode];
}

float AICombat_AccuracyAtDistance(const HumanAI* ptAI, float vDistance) {
    // The curve is worked out from the brain's settings and is not clamped here; HumanAI_FireBurst
    // limits the result to 0 to 1 after adding its tracking bonus.
    const AISettingsValues& s = ptAI->tSettings;
    return AISettings_AccuracyAtDistance(s.avValue[AISETTINGS_MIN_RANGE_ACCURACY], s.avValue[AISETTINGS_MED_RANGE_ACCURACY],
                                         s.avValue[AISETTINGS_ACCURACY_MED_RANGE],
                                         s.avValue[AISETTINGS_ACCURACY_MAX_RANGE], s.vAccuracyBaseMed,
                                         s.vAccuracyBaseMax, vDistance);
}

// Must run before HumanAI_FireBurst, which turns to and measures from tFirePoint, not tFireTarget.
// The copy freezes the aim: later changes to tFireTarget have no effect on the shot until this is
// called again.
void HumanAI_PrepareAim(HumanAI* ptAI) {
    // Behind a manned gun the gun's barrel is the view he aims along.
    if (StationaryGun* ptGun = HumanAI_IsInBodyState(ptAI, AICOMBAT_ROW_GUN) ? AICombat_MannedGun(ptAI) : nullptr) {
        ptAI->atEye[0] = ptGun->tBarrelPosition;
        ptAI->atView[0] = ptGun->tBarrelOrientation;
    }
    ptAI->tFirePoint = ptAI->tFireTarget;
}

// Asks for one shot at tFirePoint and returns 1 only if the fire input was set. Callers rely on
// that: HumanAI_FiringStep takes a round off the burst, and the fire-at actions start their pause.
// With no weapon, or while the look call still returns 0, nothing is spent and they try again on a
// later update.
int HumanAI_FireBurst(HumanAI* ptAI) {
    AICombatFireInfo tInfo;
    AICombat_GetFireInfo(ptAI, &tInfo);
    if (!tInfo.ptHandler || !tInfo.hasFireType) return 0;
    HumanAI_SetChannel(ptAI, AICOMBAT_CHANNEL_ALERT, 1.0f);
    if (!HumanAI_LookAt(ptAI, &ptAI->tFirePoint, (float)(70.0 * AICOMBAT_DEGREES), 1)) return 0;
    const double d = AICombat_Distance(&ptAI->tBody.tPosition, &ptAI->tFirePoint);
    float a = AICombat_AccuracyAtDistance(ptAI, (float)d);
    // The longer a target is tracked, up to 8 seconds, the better the aim: at most twice.
    AICombatTarget tTarget;
    // The bonus needs a target visible now and a detection entry for it; otherwise the plain
    // distance accuracy stands.
    if (AICombat_VisibleTarget(ptAI, &tTarget) && tTarget.hasEntry) {
        const int32 t = tTarget.nTrackedTicks < AICOMBAT_TRACKING_TICKS ? tTarget.nTrackedTicks : AICOMBAT_TRACKING_TICKS;
        // Tracked for 120 ticks, an accuracy of 0.6 becomes 0.6 * 1.5 = 0.9. At 240 ticks it would
        // be 1.2, which the clamp below brings to 1. A negative time counts as 0, so the factor
        // cannot fall under 1.
        a *= 1.0f + (float)(t < 0 ? 0 : t) / (float)AICOMBAT_TRACKING_TICKS;
    }
    a = a < 0.0f ? 0.0f : a > 1.0f ? 1.0f : a;
    Weapon_SetAimFactor(tInfo.ptHandler, a);
    ptAI->tInput[AICOMBAT_WORD_FIRE] = 1.0f;
    return 1;
}

void HumanAI_StartFiringStep(HumanAI* ptAI) {
    AIAction* ptTop = ptAI->ptActionTop;
    // A step already running is not replaced, so a call from the squad cannot break off a reload.
    // Without an action on the stack or a target for it, nothing happens.
    if (ptTop && !ptTop->pfStep && HumanAI_GetActionTarget(ptAI)) ptTop->pfStep = HumanAI_FiringStep;
}

// Returns 1 to end the step and 0 to be called again. A burst takes many updates: one draws the
// rounds and the pause, the next ones count the pause down, and then one shot at most is asked for
// per update until the rounds run out and a new burst is drawn.
int HumanAI_FiringStep(HumanAI* ptAI, AIAction* ptAction) {
    AICombatFireInfo tInfo;
    AICombat_GetFireInfo(ptAI, &tInfo);
    if (tInfo.ptHandler && tInfo.nLoaded <= 0) {
        // The unfinished burst is dropped, so firing after the reload begins with a fresh draw.
        // Returning 0 matters here: a 1 would make AICombat_RunStep clear the reload step just
        // installed.
        ptAI->nBurstPause = ptAI->nBurstRounds = 0;
        ptAction->pfStep = HumanAI_ReloadStep;
        return 0;
    }
    const int isMissile = HumanAI_IsMissileWeapon(ptAI);
    // A launcher fires only from standing or crouched rest.
    if (isMissile && !HumanAI_IsInBodyState(ptAI, 0) && !HumanAI_IsInBodyState(ptAI, 2)) return 0;
    HumanAI_SetChannel(ptAI, AICOMBAT_CHANNEL_ALERT, 1.0f);
    AICombatTarget tTarget;
    if (!AICombat_VisibleTarget(ptAI, &tTarget) || !tInfo.ptHandler || !tInfo.hasFireType) return 1;
    const double d = AICombat_Distance(&ptAI->tBody.tPosition, &ptAI->tFireTarget);
    if (isMissile && d > AICOMBAT_MISSILE_RANGE) return 1;
    if (ptAI->nBurstPause > 0) {
        // The trigger is let go during the pause, so that one burst does not run on into the next.
        if (tInfo.ptHandler->atTrigger[0].isPulled) Weapon_RequestRelease(tInfo.ptHandler);
        ptAI->nBurstPause--;
    } else if (ptAI->nBurstRounds < 1) {
        // Drawing a burst also clears the direction flag. Once the pause is over the rounds wait
        // unspent until the flag is set again.
        ptAI->isFireDirection = 0;
        // A share of the weapon's burst, held to 5 to 10 rounds. With nBurst 30, a share of 0.25
        // gives 7.5, cut to 7; a share of 0.1 gives 3, raised to 5; a share of 0.5 gives 15,
        // lowered to 10. An nBurst of 0 still yields 5.
        int32 n = Q_TruncToInt(tInfo.nBurst * ptAI->tSettings.avValue[AISETTINGS_PERCENT_FIRE_PER_BURST]);
        ptAI->nBurstRounds = n < 5 ? 5 : n > 10 ? 10 : n;
        if (tInfo.nFireMode < 2) {
            // Between 0.1 and 0.15 seconds: 3.0 to just under 4.5, cut to 3 or 4 ticks.
            ptAI->nBurstPause = Q_TruncToInt((0.05 * AICombat_Random() + 0.1) * 30.0);
        } else {
            AISquad* ptSquad = AISquad_OfBrain(ptAI);
            const int32 nMembers = ptSquad ? AISquad_MemberCount(ptSquad) : 1;  // alone, he counts one
            // The random part grows with the squad. Alone the pause is 12 to 14 ticks; with four
            // members it is (0.4 * u + 0.4) * 30, so 12 to 23 ticks. The lower end stays at 12
            // whatever the size.
            ptAI->nBurstPause = Q_TruncToInt((0.1 * AICombat_Random() * nMembers + 0.4) * 30.0);
            // Applied after the clamp, so at close range this fire mode gets 10 to 20 rounds.
            // Modes 0 and 1 do not come through here and keep 5 to 10.
            if (d < AICOMBAT_CLOSE_BURST) ptAI->nBurstRounds *= 2;
        }
    } else if (ptAI->isFireDirection) {
        HumanAI_PrepareAim(ptAI);
        // A round is taken off only when the shot was really asked for, so time spent turning does
        // not use up the burst.
        if (HumanAI_FireBurst(ptAI)) ptAI->nBurstRounds--;
    }
    return 0;
}

// Holds the reload input until the weapon reports a loaded round, then returns 1 so that
// AICombat_RunStep clears it. It does not go back to the firing step: HumanAI_StartFiringStep has
// to install that again.
int HumanAI_ReloadStep(HumanAI* ptAI, AIAction*) {
    AICombatFireInfo tInfo;
    AICombat_GetFireInfo(ptAI, &tInfo);
    if (!tInfo.ptHandler || !tInfo.hasFireType || tInfo.nLoaded > 0) return 1;
    // The fire input is dropped in the same update that asks for the reload, so the two are not
    // held together.
    ptAI->tInput[AICOMBAT_WORD_FIRE] = 0.0f;
    ptAI->tInput[AICOMBAT_WORD_RELOAD] = 1.0f;
    HumanAI_LookAtAimPoint(ptAI);
    return 0;
}

/*
==============================================================================
COMBAT IDLE
==============================================================================
*/
// Block: word 0 the stance check phase (0 to 3), word 1 the stance (0 lowest, 1 crouched, 2
// standing), word 2 the stance of the previous update.

int32 AICombat_StancePhase(HumanAI* ptAI) {
    int32 nId = LevelQTaskID_Find(&ptAI->tQTask);
    int32 nSum = 0;
    // Adds up the decimal digits of the level task id: 124 gives 7, odd, so phase 1; 123 gives 6,
    // even, so phase 3. An id not found counts as 0 and gives 3. Phase 1 still makes the raised
    // sight check, while phase 3 keeps the starting stance.
    for (nId = nId < 0 ? 0 : nId; nId > 0; nId /= 10) nSum += nId % 10;
    return (nSum & 1) ? 1 : 3;
}

// The squad's members (the brain alone while it has no squad) get the combat-idle flag.
static void AICombat_SetMemberFlags(HumanAI* ptAI, int32 nBits) { ptAI->Flags |= nBits; }

// Presses the channel for the current stance, then runs at most one sight check. Phase 0 looks
// from the body position and phase 1 from half a metre higher; phase 3 means settled. A stance
// chosen here is pressed from the next call on, as the channels are set before the check.
void HumanAI_StanceCheck(HumanAI* ptAI, AIAction* ptAction, const AICombatTarget* ptTarget) {
    int32* w = ptAction->ptData->anWord;
    const GraphNodeData* ptNode = ptAI->ptGraph ? Graph_GetNode(ptAI->CurrentNode, ptAI->ptGraph) : nullptr;
    // On a door node no stance is pressed and the check does not advance, so he does not go down
    // in a doorway.
    if (ptNode && GraphNodeData_HasCriteria(ptNode, AICOMBAT_DOOR_CRITERIA)) return;
    w[2] = w[1];
    int32 nStance = w[1];
    // Only the local copy is changed: a standing guard crouches while the reload step runs and
    // stands again afterwards, since word 1 still says 2.
    if (nStance == 2 && ptAction->pfStep == HumanAI_ReloadStep) nStance = 1;
    if (nStance == 0) HumanAI_SetChannel(ptAI, AICOMBAT_CHANNEL_LOWEST, 1.0f);
    else if (nStance == 1) HumanAI_SetChannel(ptAI, AICOMBAT_CHANNEL_CROUCH, 1.0f);
    // Without a visible target the phase is kept, so a check still due is made once one appears.
    if (!ptTarget || (w[0] != 0 && w[0] != 1)) return;
    Vector3d tFrom = ptAI->tBody.tPosition, tTo = ptTarget->tPosition;
    tFrom.vZ += w[0] == 0 ? 0.0 : AICOMBAT_RAISE;
    tTo.vZ += AICOMBAT_RAISE;
    float vVisibility = 1.0f;
    // A line that is not fully free still counts when at least 0.8 of the visibility gets through.
    const int isFree = AICombat_LineOfSight(ptAI, &tFrom, &tTo, &vVisibility) || vVisibility >= AICOMBAT_FREE_VISIBILITY;
    const double d = AICombat_Distance(&ptAI->tBody.tPosition, &ptTarget->tPosition);
    if (w[0] == 0) {
        // A free low line beyond 30 m settles on the lowest stance at once. At 20 m, or with the
        // low line blocked, phase 1 follows on the next call; if the raised line is free, 20 m
        // gives crouched and 5 m standing.
        if (isFree && d > AICOMBAT_FAR_STANCE) {
            w[1] = 0;
            w[0] = 3;
        } else {
            w[0] = 1;
        }
    } else if (isFree) {
        w[0] = 3;
        w[1] = d > AICOMBAT_CROUCH_STANCE ? 1 : 2;
    } else {
        // Both lines were blocked, or the guard began at phase 1 and the raised one was. The
        // stance stays as it was and checking stops until word 0 is set back to 0.
        w[0] = 3;
    }
}

static void AIAction_EndCombatIdle(HumanAI* ptAI, AIAction*) { ptAI->Flags &= ~HUMANAI_FLAG_COMBAT_IDLE; }

// Alternates between walking to nDestinationNode and holding there. While he holds with a visible
// target in sight, the cover search may name a new destination, which the next update starts
// moving towards. The action ends once the alerted flag is gone.
static void AIAction_UpdateCombatIdle(HumanAI* ptAI, AIAction* ptAction) {
    int32* w = ptAction->ptData->anWord;
    if (!(ptAI->Flags & HUMANAI_FLAG_ALERTED)) {
        HumanAI_EndAction(ptAction, ptAI);
        return;
    }
    AICombatTarget tVisible, tNearest;
    const int hasVisible = AICombat_VisibleTarget(ptAI, &tVisible);
    const int hasTarget = hasVisible || AICombat_AnyTarget(ptAI, &tNearest);
    // Points at whichever record was filled, the visible target first. With neither, the pointer
    // is null and the unfilled records are not read.
    const AICombatTarget* ptTarget = hasVisible ? &tVisible : hasTarget ? &tNearest : nullptr;
    if (ptTarget && ptTarget->isHuman &&
        AICombat_Distance(&ptAI->tBody.tPosition, &ptTarget->tPosition) <= AICOMBAT_CLOSE_TARGET)
        ptAI->nDestinationNode = ptAI->CurrentNode;
    if (ptAI->CurrentNode != ptAI->nDestinationNode) {
        AICombat_SetAnimSpeed(ptAI, 1.5f);
        AICombat_RunStep(ptAI, ptAction);
        // The step has already run, so he can shoot on the move. Until he arrives the action may
        // be pushed and takes the enemy detection priority; phase 3 keeps a sight check from being
        // made with the stance of the old place.
        if (!AICombat_MoveToDestination(ptAI)) {
            ptAction->eFlags |= AIACTIONFLAG_PUSHABLE;
            ptAction->nPriority = AICombat_Priority(ptAI, AIEVENT_ENEMYDETECTION);
            AICombat_PressGait(ptAI, 1);
            w[0] = 3;
        } else {
            // On arrival the check starts over from phase 0 and standing, because the lines of
            // sight from the new node differ.
            w[0] = 0;
            w[1] = 2;
            HumanAI_LookAtAimPoint(ptAI);
        }
        return;
    }
    ptAction->eFlags &= ~AIACTIONFLAG_PUSHABLE;
    ptAction->nPriority = AICombat_Priority(ptAI, AIEVENT_SQUADCOMBATIDLE);
    if (!AICombat_RunStep(ptAI, ptAction)) HumanAI_LookAtAimPoint(ptAI);
    // The order of the test matters: in the lowest stance HumanAI_AvoidCrowding is not called at
    // all, and in the others a nonzero result from it skips the stance check for this update.
    if (w[1] == 0 || !HumanAI_AvoidCrowding(ptAI)) HumanAI_StanceCheck(ptAI, ptAction, hasVisible ? &tVisible : nullptr);
    if (!hasVisible) {
        HumanAI_LookAtAimPoint(ptAI);
        return;
    }
    AICombat_FindCover(ptAI, nullptr);
    int32 nCover = -1;
    // Only the destination is changed here; the next update sees that it differs from the current
    // node and takes the walking branch.
    if (AICombat_CoverState(ptAI, &nCover) == AICOMBAT_COVER_FOUND && nCover >= 0) ptAI->nDestinationNode = nCover;
}

void AIAction_StartCombatIdle(HumanAI* ptAI, AIAction* ptAction) {
    // Set before the block is tested, so the flag is cleared at the end even for an action that
    // has no block and so no update.
    ptAction->pfEnd = AIAction_EndCombatIdle;
    if (!ptAction->ptData) return;
    ptAction->pfUpdate = AIAction_UpdateCombatIdle;
    int32* w = ptAction->ptData->anWord;
    AICombatTarget tTarget;
    // A guard who already has the flag, sees no target or carries a launcher takes his phase from
    // his id. The rest set the flag and start at phase 0 with the full check.
    if ((ptAI->Flags & HUMANAI_FLAG_COMBAT_IDLE) || !AICombat_VisibleTarget(ptAI, &tTarget) ||
        HumanAI_IsMissileWeapon(ptAI)) {
        w[0] = AICombat_StancePhase(ptAI);
    } else {
        AICombat_SetMemberFlags(ptAI, HUMANAI_FLAG_COMBAT_IDLE);
        w[0] = 0;
        ptAI->nNoTargetTicks = 0;
    }
    w[1] = w[2] = 2;
    // Starting with the current node as destination makes the first update hold in place instead
    // of walking to a node left over from an earlier action.
    ptAI->nDestinationNode = ptAI->CurrentNode;
}

/*
==============================================================================
DETECTION AND COVER
==============================================================================
*/
static void AIAction_UpdateEnemyDetection(HumanAI* ptAI, AIAction* ptAction) {
    AICombatTarget tSeen;
    // Loss of the target is the one thing that ends this action from its own update; the countdown
    // in word 0 does not.
    if (!AICombat_AnyTarget(ptAI, &tSeen)) {
        HumanAI_EndAction(ptAction, ptAI);
        return;
    }
    int32* w = ptAction->ptData->anWord;
    if (w[0] > 0) w[0]--;
    Vector3d tAt = tSeen.tPosition;
    // A human is looked at half a metre above his position, other objects at their position
    // itself.
    if (tSeen.isHuman) tAt.vZ += AICOMBAT_RAISE;
    HumanAI_LookAt(ptAI, &tAt, (float)(2.0 * AICOMBAT_DEGREES), 1);
}

void AIAction_StartEnemyDetection(HumanAI*, AIAction* ptAction) {
    ptAction->pfKind = AIAction_StartEnemyDetection;
    ptAction->pfUpdate = ptAction->ptData ? AIAction_UpdateEnemyDetection : nullptr;
    // Stamped even when the action has no block, since the tick is for AICombat_GetLastEngageTick
    // and not for the update.
    aicombat.nLastEngageTick = InteractUse_GetTick();
}

// Moving to the cover node found: 1 once there (the cover state is then back to 0).
static int AICombat_MoveToCover(HumanAI* ptAI) {
    int32 nCover = -1;
    if (AICombat_CoverState(ptAI, &nCover) != AICOMBAT_COVER_FOUND) return 0;
    // A result of 0 means either no cover found or still on the way. After the reset on arrival a
    // further call returns 0 again, so a caller that needs to know he has arrived must remember
    // it.
    if (!AICombat_RunTo(ptAI, nCover)) return 0;
    AICombat_ResetCover(ptAI);
    return 1;
}

static void AIAction_UpdateFriendlyDetection(HumanAI* ptAI, AIAction* ptAction) {
    int32* w = ptAction->ptData->anWord;
    // The count is tested first, so the 91st update ends the action without another move. No cover
    // search is run from here: he moves only if the brain's cover state already says found.
    if (++w[0] > AICOMBAT_DETECTION_TICKS || AICombat_MoveToCover(ptAI)) HumanAI_EndAction(ptAction, ptAI);
}

void AIAction_StartFriendlyDetection(HumanAI* ptAI, AIAction* ptAction) {
    ptAction->pfKind = AIAction_StartFriendlyDetection;
    ptAction->pfUpdate = ptAction->ptData ? AIAction_UpdateFriendlyDetection : nullptr;
    if (ptAction->ptData) ptAction->ptData->anWord[0] = 0;
    // Set on the brain and not cleared when this action ends.
    ptAI->Flags |= HUMANAI_FLAG_SEEN_DEAD_FRIEND;
}

// Block: word 0 the tick count, word 1 the stance while searching, words 2-7 the event position,
// word 8 set once the cover is reached.
static void AIAction_UpdateRunToCover(HumanAI* ptAI, AIAction* ptAction) {
    int32* w = ptAction->ptData->anWord;
    const Vector3d tEvent = AIActionData_GetVector(ptAction->ptData, 2);
    // One search step per update, before the time limit is tested. The limit of 90 ticks covers
    // searching, running and turning together.
    AICombat_FindCover(ptAI, &tEvent);
    if (++w[0] > AICOMBAT_DETECTION_TICKS) {
        HumanAI_EndAction(ptAction, ptAI);
        return;
    }
    int32 nCover = -1;
    // Word 8 is tested first because reaching the cover resets the cover state. Without it he
    // would fall back to searching on the next update instead of finishing his turn to the event.
    if (w[8] || AICombat_CoverState(ptAI, &nCover) == AICOMBAT_COVER_FOUND) {
        if (!w[8] && !AICombat_MoveToCover(ptAI)) return;
        w[8] = 1;
        if (HumanAI_LookAt(ptAI, &tEvent, (float)(10.0 * AICOMBAT_DEGREES), 1)) HumanAI_EndAction(ptAction, ptAI);
        return;
    }
    // While no cover is found he keeps down as word 1 says; a value other than 0 or 1 presses
    // nothing.
    if (w[1] == 0) HumanAI_SetChannel(ptAI, AICOMBAT_CHANNEL_LOWEST, 1.0f);
    else if (w[1] == 1) HumanAI_SetChannel(ptAI, AICOMBAT_CHANNEL_CROUCH, 1.0f);
}

void AIAction_StartRunToCover(HumanAI* ptAI, AIAction* ptAction) {
    ptAction->pfKind = AIAction_StartRunToCover;
    ptAction->pfUpdate = ptAction->ptData ? AIAction_UpdateRunToCover : nullptr;
    // Only the count and the reached flag are cleared. The stance in word 1 and the event position
    // in words 2 to 7 must already be in the block when the action starts.
    if (ptAction->ptData) ptAction->ptData->anWord[0] = ptAction->ptData->anWord[8] = 0;
    // Drops a cover spot left from an earlier search, which would otherwise be run to although it
    // was chosen for another threat.
    AICombat_ResetCover(ptAI);
}

/*
==============================================================================
OFFENSIVE AND DEFENSIVE COMBAT
==============================================================================
*/
static void AIAction_UpdateOffensiveCombat(HumanAI* ptAI, AIAction* ptAction) {
    int32* w = ptAction->ptData->anWord;
    // A running step takes the whole update, so he does not chase while firing or reloading.
    if (AICombat_RunStep(ptAI, ptAction)) return;
    AICombatTarget tTarget;
    if (AICombat_VisibleTarget(ptAI, &tTarget)) {
        // Seeing the target drops the chase node, so the next loss of sight picks a new one from
        // the position known then.
        w[0] = -1;
        HumanAI_LookAtAimPoint(ptAI);
        return;
    }
    if (w[0] == -1) {
        // The node is picked once, in an update of its own, and kept for the whole run even if the
        // target moves on. No known target, or no node near it, ends the action; so does arriving
        // without having seen him again.
        w[0] = AICombat_AnyTarget(ptAI, &tTarget) ? AICombat_NearestNode(ptAI, &tTarget.tPosition) : -1;
        if (w[0] < 0) HumanAI_EndAction(ptAction, ptAI);
        return;
    }
    if (AICombat_RunTo(ptAI, w[0])) HumanAI_EndAction(ptAction, ptAI);
}

void AIAction_StartOffensiveCombat(HumanAI*, AIAction* ptAction) {
    ptAction->pfKind = AIAction_StartOffensiveCombat;
    ptAction->pfUpdate = ptAction->ptData ? AIAction_UpdateOffensiveCombat : nullptr;
    if (ptAction->ptData) ptAction->ptData->anWord[0] = -1;
}

// Holds the ground: unlike the offensive action it picks no node, and faces the aim point as long
// as a target is known, visible or not. It uses no block, which is why its start sets the update
// without testing for one.
static void AIAction_UpdateDefensiveCombat(HumanAI* ptAI, AIAction* ptAction) {
    if (AICombat_RunStep(ptAI, ptAction)) return;
    AICombatTarget tTarget;
    if (!AICombat_VisibleTarget(ptAI, &tTarget) && !AICombat_AnyTarget(ptAI, &tTarget)) {
        HumanAI_EndAction(ptAction, ptAI);
        return;
    }
    HumanAI_LookAtAimPoint(ptAI);
}

void AIAction_StartDefensiveCombat(HumanAI*, AIAction* ptAction) {
    ptAction->pfKind = AIAction_StartDefensiveCombat;
    ptAction->pfUpdate = AIAction_UpdateDefensiveCombat;
}

/*
==============================================================================
FIRE AT NODE / TASK
==============================================================================
*/
// Block: word 0 the node or level task id, word 1 the duration (ticks), word 2 the pause between
// bursts (ticks), word 3 the pause running (-1 none), word 4 the keep byte, word 5 the aimed flag.
static void AIAction_UpdateFireAt(HumanAI* ptAI, AIAction* ptAction, int isTask) {
    int32* w = ptAction->ptData->anWord;
    AICombatFireInfo tInfo;
    AICombat_GetFireInfo(ptAI, &tInfo);
    // The duration is tested before it is lowered, so a value of 2 allows three updates (2, 1, 0)
    // and the fourth ends the action. The decrement comes first in the condition and so happens
    // whether or not there is a weapon.
    if (w[1]-- < 0 || !tInfo.ptHandler || !tInfo.hasFireType) {
        HumanAI_EndAction(ptAction, ptAI);
        return;
    }
    if (tInfo.nLoaded <= 0) {
        // With the keep byte set he holds the reload input and does nothing else until a round is
        // loaded. Otherwise the reload is asked of the handler directly and the update goes on,
        // with the aim to be taken again.
        if (w[4]) {
            ptAI->tInput[AICOMBAT_WORD_RELOAD] = 1.0f;
            return;
        }
        Weapon_RequestReload(tInfo.ptHandler);
        w[5] = 0;
    }
    if (isTask) {
        // Looked up by id on each update, so a task that has gone ends the action instead of
        // leaving a stale pointer.
        QTask* ptTask = LevelQTaskID_GetTask(w[0]);
        if (!ptTask || !QTask_IsQTaskTypeDerived(QTask_GetType(ptTask), QObj_GetType())) {
            HumanAI_EndAction(ptAction, ptAI);
            return;
        }
        ptAI->tFireTarget = reinterpret_cast<QObj*>(ptTask)->tPosition;
    } else {
        const GraphNodeData* ptNode = ptAI->ptGraph ? Graph_GetNode(w[0], ptAI->ptGraph) : nullptr;
        if (!ptNode) {
            HumanAI_EndAction(ptAction, ptAI);
            return;
        }
        Graph_GetNodeWorldPosition(ptNode, &ptAI->tFireTarget);
    }
    // The target is refreshed on each update but the aim is copied only while word 5 is 0. After a
    // shot that is the next update, at the start of the pause, and the point then holds until the
    // following shot.
    if (!w[5]) {
        HumanAI_PrepareAim(ptAI);
        w[5] = 1;
    }
    // Counts through 0 down to -1, so a pause of 2 skips three updates before the next shot. The
    // starting value of -1 lets the first one go without a wait.
    if (w[3] >= 0) {
        w[3]--;
    } else if (HumanAI_FireBurst(ptAI)) {
        w[5] = 0;
        w[3] = w[2];
    }
}

static void AIAction_UpdateFireAtNode(HumanAI* ptAI, AIAction* ptAction) { AIAction_UpdateFireAt(ptAI, ptAction, 0); }
static void AIAction_UpdateFireAtTask(HumanAI* ptAI, AIAction* ptAction) { AIAction_UpdateFireAt(ptAI, ptAction, 1); }

static void AIAction_StartFireAt(AIAction* ptAction, AIActionCallback pfUpdate) {
    if (!ptAction->ptData) return;
    // Only the running state is set here. The target, duration, pause and keep byte in words 0, 1,
    // 2 and 4 must be filled in before the start.
    ptAction->ptData->anWord[5] = 0;
    ptAction->ptData->anWord[3] = -1;
    ptAction->pfUpdate = pfUpdate;
}
void AIAction_StartFireAtNode(HumanAI*, AIAction* ptAction) { AIAction_StartFireAt(ptAction, AIAction_UpdateFireAtNode); }
void AIAction_StartFireAtTask(HumanAI*, AIAction* ptAction) { AIAction_StartFireAt(ptAction, AIAction_UpdateFireAtTask); }

/*
==============================================================================
ACTIVATE
==============================================================================
*/
// Block: word 0 the level task id of the object, word 1 the node nearest to it, word 2 -1, word 3
// two bytes (the prepared flag, the run byte), words 4-7 the two claims.
static uint8* AICombat_ActivateBytes(AIAction* ptAction) { return reinterpret_cast<uint8*>(&ptAction->ptData->anWord[3]); }

static void AICombat_PutClaim(AIAction* ptAction, int32 i, void* pxClaim) {
    // Each claim has two words, so claim 0 begins at word 4 and claim 1 at word 6. The pointer is
    // copied bytewise because the int32 words need not be aligned for it.
    memcpy(&ptAction->ptData->anWord[4 + 2 * i], &pxClaim, sizeof(pxClaim));
}
static void* AICombat_GetClaim(AIAction* ptAction, int32 i) {
    void* pxClaim = nullptr;
    memcpy(&pxClaim, &ptAction->ptData->anWord[4 + 2 * i], sizeof(pxClaim));
    return pxClaim;
}

static void AIAction_EndActivate(HumanAI* ptAI, AIAction* ptAction) {
    if (ptAction->ptData) {
        for (int32 i = 0; i < 2; i++) {
            if (void* pxClaim = AICombat_GetClaim(ptAction, i)) HumanAI_ReleaseClaim(static_cast<HumanAIClaim*>(pxClaim));
            // Cleared after the release, so a second call of the end callback finds nothing to
            // release twice.
            AICombat_PutClaim(ptAction, i, nullptr);
        }
    }
    ptAI->Flags &= ~HUMANAI_FLAG_STEP_FORWARD_ONLY;
}

// Walks to the node, turns to the object, prepares, then uses it. Each stage returns early until
// it is done, so the earlier ones are checked again on every update and he walks or turns back if
// he has been moved.
static void AIAction_UpdateActivate(HumanAI* ptAI, AIAction* ptAction) {
    int32* w = ptAction->ptData->anWord;
    uint8* b = AICombat_ActivateBytes(ptAction);
    QTask* ptObject = LevelQTaskID_GetTask(w[0]);
    if (!ptObject) {
        HumanAI_EndAction(ptAction, ptAI);
        return;
    }
    // A switch someone has just flipped is left alone.
    if (Switch* s = Switch_From(ptObject)) {
        // Also applies on the way there: a press by somebody else within the last second ends the
        // action before he undoes it.
        if (InteractUse_GetTick() - s->nLastPressedTick < AICOMBAT_SWITCH_TICKS) {
            HumanAI_EndAction(ptAction, ptAI);
            return;
        }
    }
    // The result is ignored, unlike in the combat actions, so a firing or reload step runs
    // alongside the walk.
    AICombat_RunStep(ptAI, ptAction);
    if (b[1]) AICombat_SetAnimSpeed(ptAI, 1.3f);
    AICombat_PressGait(ptAI, b[1]);
    AICombat_SetTurnLimits(ptAI, AICOMBAT_RUN_TURN, AICOMBAT_RUN_TURN);
    ptAI->nDestinationNode = w[1];
    if (!AICombat_MoveToDestination(ptAI)) return;
    if (!HumanAI_LookAt(ptAI, &reinterpret_cast<QObj*>(ptObject)->tPosition, (float)(10.0 * AICOMBAT_DEGREES), 1)) return;
    if (!b[0]) {
        // The channel carries the object's level task id as its value. It is pressed until the
        // body is seen in the using row; only then is the prepared flag set.
        HumanAI_SetChannel(ptAI, AICOMBAT_CHANNEL_PREPARE, (float)w[0]);
        if (HumanAI_IsInBodyState(ptAI, AICOMBAT_ROW_USING)) b[0] = 1;
        return;
    }
    // Waits for the body to leave the using row again, so the use is sent after the preparing is
    // over and not during it.
    if (HumanAI_IsInBodyState(ptAI, AICOMBAT_ROW_USING)) return;
    // Done before the use channel is set, so that other activations are out of the way when this
    // object's id goes out.
    HumanAI_CancelOtherActivations(ptAI, w[0]);
    HumanAI_SetChannel(ptAI, AICOMBAT_CHANNEL_USE, (float)w[0]);
    w[1] = -1;
    HumanAI_EndAction(ptAction, ptAI);
}

static void AIAction_EndAtOnce(HumanAI* ptAI, AIAction* ptAction) { HumanAI_EndAction(ptAction, ptAI); }

void AIAction_StartActivate(HumanAI* ptAI, AIAction* ptAction) {
    ptAction->pfKind = AIAction_StartActivate;
    if (!ptAction->ptData) return;
    int32* w = ptAction->ptData->anWord;
    QTask* ptObject = LevelQTaskID_GetTask(w[0]);
    // The object must exist, be of the right type and be unclaimed. The type test also guards the
    // cast on the next line, which is reached only for a usable object.
    const int isUsable = ptObject && QTask_IsQTaskTypeDerived(QTask_GetType(ptObject), RigidDynCubeObj_GetType()) &&
                         !HumanAI_IsObjectClaimed(ptObject);
    const int32 nNode = isUsable ? AICombat_NearestNode(ptAI, &reinterpret_cast<QObj*>(ptObject)->tPosition) : -1;
    if (nNode < 0) {
        // Nothing to walk to: the action ends on its first update.
        ptAction->pfUpdate = AIAction_EndAtOnce;
        return;
    }
    w[1] = nNode;
    w[2] = -1;
    AICombat_ActivateBytes(ptAction)[0] = 0;
    // Both claim slots are written before pfEnd is set below. The run byte is not touched, so it
    // must be in the block beforehand.
    AICombat_PutClaim(ptAction, 0, HumanAI_ClaimObject(1, ptObject));
    AICombat_PutClaim(ptAction, 1, nullptr);
    ptAI->Flags |= HUMANAI_FLAG_STEP_FORWARD_ONLY;
    ptAction->pfUpdate = AIAction_UpdateActivate;
    ptAction->pfEnd = AIAction_EndActivate;
}

/*
==============================================================================
STATIONARY GUN
==============================================================================
*/
// Block: word 6 the ticks without a visible target.
static void AIAction_UpdateStationaryGun(HumanAI* ptAI, AIAction* ptAction) {
    int32* w = ptAction->ptData->anWord;
    StationaryGun* ptGun = AICombat_MannedGun(ptAI);
    // Leaving the gun by whatever means ends the action here, so the lines below can rely on a
    // gun.
    if (!ptGun) {
        HumanAI_EndAction(ptAction, ptAI);
        return;
    }
    // Looked up once and kept while the id is valid; the end callback sets it back to -1 so the
    // next gun is looked up afresh.
    if (ptAI->nGunnerID < 0) ptAI->nGunnerID = LevelQTaskID_Find(reinterpret_cast<QTask*>(ptGun));
    // Tested before this update's count, so after 150 updates without a target he still stays; the
    // 151st raises the count to 151 and the one after it ends the action. One sighting sets the
    // count back to 0.
    if (w[6] > AICOMBAT_GUN_IDLE_TICKS) {
        HumanAI_EndAction(ptAction, ptAI);
        return;
    }
    AICombatTarget tTarget;
    w[6] = AICombat_VisibleTarget(ptAI, &tTarget) ? 0 : w[6] + 1;
    if (AICombat_RunStep(ptAI, ptAction)) return;
    if (HumanAI_IsInBodyState(ptAI, AICOMBAT_ROW_SPECIAL) && !HumanAI_IsInBodyState(ptAI, AICOMBAT_ROW_GUN))
        HumanAI_SetChannel(ptAI, AICOMBAT_CHANNEL_SPECIAL, -1.0f);
}

static void AIAction_EndStationaryGun(HumanAI* ptAI, AIAction*) {
    // The row is tested first, so the channel is pressed only if he is still at the gun; the
    // update sends -1 on the same channel in the opposite case.
    if (HumanAI_IsInBodyState(ptAI, AICOMBAT_ROW_GUN)) HumanAI_SetChannel(ptAI, AICOMBAT_CHANNEL_SPECIAL, 1.0f);
    // Lets go of the gun's trigger, so that it is not left pulled when the action ends in the
    // middle of a burst. He may already be off the gun, hence the null test.
    if (StationaryGun* ptGun = AICombat_MannedGun(ptAI))
        if (ptGun->ptHandler) Weapon_RequestRelease(ptGun->ptHandler);
    ptAI->nGunnerID = -1;
}

void AIAction_StartStationaryGun(HumanAI*, AIAction* ptAction) {
    ptAction->pfKind = AIAction_StartStationaryGun;
    // Set before the block is tested: the end callback needs no block and must still reset
    // nGunnerID.
    ptAction->pfEnd = AIAction_EndStationaryGun;
    if (!ptAction->ptData) return;
    ptAction->ptData->anWord[6] = 0;
    ptAction->pfUpdate = AIAction_UpdateStationaryGun;
}
