// A brain's perception: its eye, the refresh of its detection list, the detection events with
// their reaction times, the visible-target queries and the last known target position. Runs in
// the brain's tick after the actions; nothing here allocates (the detection list is fixed).
#include "gameplay/ai/senses/aiperception.h"

#include <cmath>
#include <cstring>

#include "game/data/material.h"
#include "game/data/weapontype.h"
#include "game/options/config.h"
#include "gameplay/ai/brain/humanai.h"
#include "gameplay/ai/senses/aicover.h"
#include "gameplay/ai/squad/aisquad.h"
#include "gameplay/humans/human.h"
#include "world/qobj.h"

#define HUMANAI_FILTER_FLAGS (AIDETECTION_FILTER_FRIENDS_DEAD | AIDETECTION_FILTER_ENEMIES_ALIVE)
#define HUMANAI_PLANTED_UPDATES 52  // a planted sighting stands this many detection updates

/*
==============================================================================
LIST
==============================================================================
*/
void HumanAI_InitDetection(HumanAI* ptAI) {
    if (ptAI->isDetectionReady) AIDetection_ClearList(&ptAI->tDetection);
    AIDetection_InitDetector(&ptAI->tDetection, ptAI->tBody.eTeam, HUMANAI_FILTER_FLAGS, AIDetection_GetHumanBit(), 4,
                             8);
    ptAI->isDetectionReady = 1;
}

void HumanAI_ClearDetection(HumanAI* ptAI) {
    if (ptAI->isDetectionReady) AIDetection_ClearList(&ptAI->tDetection);
}

AIDetectionEntry* HumanAI_GetDetectionEntry(HumanAI* ptAI, QTask* ptTarget) {
    return ptAI->isDetectionReady && ptTarget ? AIDetection_FindEntry(&ptAI->tDetection, ptTarget) : nullptr;
}

void HumanAI_ReportTarget(HumanAI* ptAI, QTask* ptTarget, const Vector3d* ptEye) {
    if (!ptAI->isDetectionReady || !ptTarget) return;
    int isNew = 1;
    for (AIDetectionEntry* e = AIDetection_FirstEntry(&ptAI->tDetection, AIDETECTION_ENEMY_LIST); e && isNew;
         e = AIDetection_NextEntry(e))
        isNew = AIDetection_GetTarget(e) != ptTarget;
    AIDetectionEntry* e = AIDetection_GetEntry(&ptAI->tDetection, ptTarget, AIDETECTION_ENEMY_LIST);
    for (int32 i = 0; i < AIDETECTION_POINTS; i++) e->aisInView[i] = e->aisInSight[i] = 1;
    e->isSighted = e->isReported = 1;
    if (isNew) e->nViewCountdown = e->nSightCountdown = HUMANAI_PLANTED_UPDATES;
    if (ptEye) e->tLastSeen = *ptEye;
}

/*
==============================================================================
HELPERS
==============================================================================
*/
static double HumanAI_Distance(const Vector3d& a, const Vector3d& b) { return Math_Vec3dDistance(&a, &b); }

// Where a task stands: a world object's position, a body's answer, else nothing.
static int HumanAI_TaskPosition(QTask* ptQTask, Vector3d* ptOut) {
    if (QTask_IsQTaskTypeDerived(QTask_GetType(ptQTask), QObj_GetType())) {
        *ptOut = reinterpret_cast<QObj*>(ptQTask)->tPosition;
        return 1;
    }
    return HumanAI_GetBodyPosition(ptQTask, ptOut);
}

static int HumanAI_AnyInSight(const AIDetectionEntry* e) { return e->aisInSight[0] || e->aisInSight[1] || e->aisInSight[2]; }

// A target that exists and lives (its own answer; a task that does not answer counts as alive).
static int HumanAI_IsAliveTarget(QTask* t, AIDetectionInfo* ptInfo) {
    if (!t) return 0;
    if (!AIDetection_GetInfo(t, ptInfo)) {
        *ptInfo = AIDetectionInfo{};
        ptInfo->isAlive = 1;
    }
    return ptInfo->isAlive;
}

// The same for the target queries: a human's own flag, else the target's answer.
static int HumanAI_IsLiving(QTask* t) {
    if (Human* h = t ? Human_From(t) : nullptr) return !h->isDead;
    AIDetectionInfo tInfo;
    return HumanAI_IsAliveTarget(t, &tInfo);
}

// The first sample point that is in sight; false when none is.
static int HumanAI_FirstPointInSight(const AIDetectionEntry* e, const AIDetectionInfo* ptInfo, Vector3d* ptOut) {
    for (int32 i = 0; i < AIDETECTION_POINTS; i++)
        if (e->aisInSight[i]) {
            *ptOut = ptInfo->atPoint[i];
            return 1;
        }
    return 0;
}

// The head's orientation turned by the head sweep: pitch about its side axis, then yaw about its
// up axis (both in the head's own frame; positive yaw turns left, positive pitch looks up).
static Matrix3 HumanAI_TurnHead(const Matrix3& m, float vPitch, float vYaw) {
    const double cp = std::cos(vPitch), sp = std::sin(vPitch), cy = std::cos(vYaw), sy = std::sin(vYaw);
    // Local rotation R = Rz(yaw) Rx(pitch); the columns of the result are M times R's columns.
    const double r[9] = {cy, -sy * cp, sy * sp, sy, cy * cp, -cy * sp, 0.0, sp, cp};
    Matrix3 o = m;
    for (int32 row = 0; row < 3; row++)
        for (int32 col = 0; col < 3; col++) {
            double v = 0.0;
            for (int32 k = 0; k < 3; k++) v += m.avM[row * 3 + k] * r[k * 3 + col];
            o.avM[row * 3 + col] = (float)v;
        }
    return o;
}

/*
==============================================================================
TARGETS
==============================================================================
*/
QTask* HumanAI_GetTarget(HumanAI* ptAI, int isVisibleOnly) {
    if (!ptAI->isDetectionReady) return nullptr;
    const Vector3d& tFrom = ptAI->tBody.tPosition;
    for (int32 nPass = 0; nPass < 2; nPass++) {
        const int isVisible = nPass == 0;
        QTask* ptBest = nullptr;
        double vBest = 0.0;
        for (AIDetectionEntry* e = AIDetection_FirstEntry(&ptAI->tDetection, AIDETECTION_ENEMY_LIST); e;
             e = AIDetection_NextEntry(e)) {
            if (isVisible && !HumanAI_AnyInSight(e)) continue;
            QTask* t = AIDetection_GetTarget(e);
            if (!HumanAI_IsLiving(t)) continue;
            Vector3d p;
            if (!HumanAI_TaskPosition(t, &p)) p = e->tLastSeen;
            const double d = HumanAI_Distance(tFrom, p);
            if (!ptBest || d < vBest) ptBest = t, vBest = d;  // a tie keeps the earlier entry
        }
        if (ptBest || isVisibleOnly) return ptBest;
    }
    return nullptr;
}

Vector3d HumanAI_GetTargetPosition(HumanAI* ptAI) {
    return HumanAI_GetTarget(ptAI, 0) ? ptAI->tFireTarget : ptAI->tAimPoint;
}

int32 HumanAI_GetEntryReactionTime(HumanAI* ptAI, const AIDetectionEntry* e) {
    const double d = HumanAI_Distance(ptAI->tBody.tPosition, e->tLastSeen);
    int32 R = 0;
    if (d > HUMANAI_INSTANT_REACTION && (!(ptAI->Flags & HUMANAI_FLAG_ALERTED) || e->isReported)) {
        const double vFactor = ptAI->tSettings.avValue[AISETTINGS_DETECTION_TIME_DISTANCE];
        R = (int32)(d / HUMANAI_INSTANT_REACTION * vFactor * 30.0);
        QTask* t = AIDetection_GetTarget(e);
        if (Human* h = t ? Human_From(t) : nullptr) {
            R += (int32)((1.0 - (double)h->vVisibilityFactor) * 30.0);
            const int32 eDifficulty = Config_GetDifficulty();
            if (eDifficulty == 0) R = (int32)(R * 1.3);
            else if (eDifficulty == 1) R = (int32)(R * 1.15);
        }
    }
    return R > HUMANAI_REACTION_CAP ? HUMANAI_REACTION_CAP : R;
}

/*
==============================================================================
PERCEPTION
==============================================================================
*/
// The eye of a body that aims (or is held on its aim) looks along the line from its eye to the
// target position, taken into the body's frame: turned up by the line's elevation, then round by
// its horizontal angle. 0 when there is nothing to look at.
static int HumanAI_AimEye(HumanAI* ptAI, Matrix3* ptOut) {
    const HumanAIBody* b = &ptAI->tBody;
    if (b->vAim == 0.0f && !b->isAimLocked) return 0;
    const Vector3d t = HumanAI_GetTargetPosition(ptAI);
    if (t.vX == 0.0 && t.vY == 0.0 && t.vZ == 0.0) return 0;
    const double dx = t.vX - b->tEyePosition.vX, dy = t.vY - b->tEyePosition.vY, dz = t.vZ - b->tEyePosition.vZ;
    const float* M = b->tViewOrientation.avM;
    const double x = dx * M[0] + dy * M[3] + dz * M[6];
    const double y = dx * M[1] + dy * M[4] + dz * M[7];
    const double z = dx * M[2] + dy * M[5] + dz * M[8];
    if (x == 0.0 && y == 0.0 && z == 0.0) return 0;
    const double vPitch = std::atan2(z, std::sqrt(x * x + y * y));
    const double vYaw = x == 0.0 && y == 0.0 ? 0.0 : std::atan2(-x, y);  // positive turns left
    *ptOut = HumanAI_TurnHead(b->tViewOrientation, (float)vPitch, (float)vYaw);
    return 1;
}

static void HumanAI_FillEye(HumanAI* ptAI) {
    const HumanAIBody* b = &ptAI->tBody;
    AIDetectionView* v = &ptAI->tDetectorView;
    v->tEye = b->tEyePosition;
    if (b->isMounted) v->tOrientation = b->tViewOrientation;
    else if (!HumanAI_AimEye(ptAI, &v->tOrientation))
        v->tOrientation = HumanAI_TurnHead(b->tViewOrientation, ptAI->vHeadPitch, ptAI->vHeadYaw);
    for (int32 i = 0; i < 2; i++)
        v->atCone[i] = {ptAI->atCone[i].vAlpha, ptAI->atCone[i].vGamma, ptAI->atCone[i].vLength};
    v->isSecondCone = 1;
}

// A point is "seen clearly" when it also lies in the first cone alone.
static int HumanAI_IsInFirstCone(HumanAI* ptAI, const AIDetectionEntry* e, const AIDetectionInfo* ptInfo) {
    AIDetectionView tFirst = ptAI->tDetectorView;
    tFirst.isSecondCone = 0;
    for (int32 i = 0; i < AIDETECTION_POINTS; i++)
        if (e->aisInSight[i] && AIDetection_IsPointInView(&ptInfo->atPoint[i], &tFirst)) return 1;
    return 0;
}

static void HumanAI_SendDetection(HumanAI* ptAI, int32 eType, int32 nTeam, uint32 eFlags, const Vector3d& tAt,
                                  QTask* t, void* const* apBlocker) {
    AIEvent ev{};
    ev.eType = eType;
    ev.nTeam = nTeam;
    ev.eFlags = eFlags;
    ev.tPosition = tAt;
    ev.ptSubject = ev.ptObject = t;
    if (apBlocker) memcpy(ev.abPayload, apBlocker, sizeof(void*) * AIDETECTION_POINTS);
    HumanAI_SendEvent(&ptAI->tQTask, &ev);
}

static int HumanAI_IsPlayer(QTask* t) {
    const uint16 ePlayer = QTaskType_Find("HumanPlayer");
    return t && ePlayer != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(QTask_GetType(t), ePlayer);
}

static void HumanAI_PerceiveEnemy(HumanAI* ptAI, AIDetectionEntry* e) {
    QTask* t = AIDetection_GetTarget(e);
    // A target never seen nor reported has no last seen position yet: its distance is taken to
    // where it stands, so that one standing close by is noticed outside every cone.
    Vector3d tKnown = e->tLastSeen;
    const int isUnknown = !e->isSighted && !e->isReported && t && HumanAI_TaskPosition(t, &tKnown);
    const double d = HumanAI_Distance(ptAI->tBody.tPosition, tKnown);
    if (d < HUMANAI_CLOSE_SEEN) {
        if (isUnknown) e->tLastSeen = tKnown;
        for (int32 i = 0; i < AIDETECTION_POINTS; i++) {
            e->aisInView[i] = e->aisInSight[i] = 1;
            e->apSightBlocker[i] = nullptr;
        }
    }
    // A guard riding a vehicle keeps track of a target out of sight: its last seen position
    // follows the target's first point.
    const int isOnVehicle = HumanAI_IsOnVehicleSquad(ptAI);
    if (isOnVehicle && t && !HumanAI_AnyInSight(e)) {
        AIDetectionInfo tFollow{};
        if (AIDetection_GetInfo(t, &tFollow)) e->tLastSeen = tFollow.atPoint[0];
    }
    // Only a target with a point in sight is asked for its points (the costly part of the tick).
    const int isSeen = HumanAI_AnyInSight(e);
    if (!isSeen && !e->isSighted) return;
    AIDetectionInfo tInfo{};
    const int isAlive = isSeen && HumanAI_IsAliveTarget(t, &tInfo);
    const int32 R = HumanAI_GetEntryReactionTime(ptAI, e);
    const int32 nNow = AIDetection_GetLevelTick();
    if (e->isSighted && t && nNow < e->nSightingTime + R) {
        e->isReacted = 1;
        Vector3d p;
        if (e->isReported) {
            ptAI->tFireTarget = ptAI->tAimPoint = e->tLastSeen;
        } else if (isSeen && HumanAI_FirstPointInSight(e, &tInfo, &p)) {
            ptAI->tFireTarget = ptAI->tAimPoint = p;
        }
    }
    if (!HumanAI_AnyInSight(e) || !isAlive) return;
    const int isClear = d < HUMANAI_CLOSE_SEEN || HumanAI_IsInFirstCone(ptAI, e, &tInfo) || e->isReported;
    int32 eType;
    // On a vehicle there is no time to wait: the guard reacts at once.
    if ((isClear && nNow >= e->nSightingTime + R) || isOnVehicle) {
        e->isReacted = 0;
        for (int32 i = 0; i < AIDETECTION_POINTS; i++)
            if (e->aisInSight[i] && e->apSightBlocker[i] && !HumanAI_CanShootThrough(ptAI, e->apSightBlocker[i]))
                e->aisInSight[i] = 0;
        if (HumanAI_AnyInSight(e)) {
            eType = AIEVENT_ENEMYDETECTION;
            ptAI->nIgnoreVisibilityFactorTimer = HUMANAI_IGNORE_VISIBILITY_TICKS;
        } else {
            eType = AIEVENT_ENEMYDETECTION_NO_LOF;
        }
    } else {
        const int isGlimpse = HumanAI_IsUnremarkableStance(t) && d > HUMANAI_CLOSE_SEEN;
        if (!e->isReported)
            for (uint8& b : e->aisInSight) b = 0;
        if (isGlimpse) return;
        eType = AIEVENT_SEENSOMETHING;
    }
    // The player seen from a vehicle stays on the list however far the vehicle takes the guard.
    if (isOnVehicle && HumanAI_IsPlayer(t)) e->isKeep = 1;
    HumanAI_SendDetection(ptAI, eType, tInfo.nTeam, 0, e->tLastSeen, t, e->apSightBlocker);
}

static void HumanAI_PerceiveFriend(HumanAI* ptAI, AIDetectionEntry* e) {
    QTask* t = AIDetection_GetTarget(e);
    Human* h = t ? Human_From(t) : nullptr;
    if (!h || !h->isDead || !HumanAI_AnyInSight(e)) return;
    HumanAI_SendDetection(ptAI, AIEVENT_FRIENDLYDETECTION, h->eTeam, AIEVENT_FLAG_NOT_SELF, *Human_GetPosition(h), t,
                          nullptr);
}

// The last known target position, the aim point and the quiet-moment reload.
static void HumanAI_TrackTarget(HumanAI* ptAI) {
    if (QTask* t = HumanAI_GetTarget(ptAI, 1)) {
        Vector3d p;
        if (!Human_IsHuman(t)) {
            if (HumanAI_TaskPosition(t, &p)) ptAI->tFireTarget = p;
        } else if (AIDetectionEntry* e = HumanAI_GetDetectionEntry(ptAI, t)) {
            AIDetectionInfo tInfo{};
            if (e->isReported) ptAI->tFireTarget = e->tLastSeen;
            else if (AIDetection_GetInfo(t, &tInfo) && HumanAI_FirstPointInSight(e, &tInfo, &p)) ptAI->tFireTarget = p;
        }
        ptAI->tAimPoint = ptAI->tFireTarget;
        ptAI->nNoTargetTicks = 0;
        return;
    }
    // A dead body does not reload.
    if (!ptAI->tBody.isDead && HumanAI_IsMagazineBelow(ptAI, 90.0f)) HumanAI_RequestReload(ptAI);
    if (ptAI->tBody.nBodyState == 12 || ptAI->tInput[32] != 0.0f) return;
    // The squad's shared list keeps the last known position; without one the brain counts its
    // own quiet ticks.
    const AISquadTarget* atTargets = nullptr;
    AISquad* ptSquad = AISquad_OfBrain(ptAI);
    if (ptSquad && AISquad_GetTargets(ptSquad, &atTargets) > 0) {
        ptAI->tFireTarget = ptAI->tAimPoint = atTargets[0].tPosition;
        ptAI->nNoTargetTicks = 0;
        return;
    }
    if (++ptAI->nNoTargetTicks > HUMANAI_FORGET_TICKS && ptAI->tInput[30] == 0.0f)
        ptAI->tFireTarget = ptAI->tAimPoint = Vector3d{0.0, 0.0, 0.0};
}

void HumanAI_UpdateCombat(HumanAI* ptAI) {
    if (!ptAI->isDetectionReady) return;
    QTask* ptHuman = ptAI->tBody.ptHuman;
    if (ptHuman && !ptAI->tBody.isDead) {
        HumanAI_FillEye(ptAI);
        AIDetectionList* l = &ptAI->tDetection;
        if (ptAI->nIgnoreVisibilityFactorTimer > 0) {
            l->eRunFlags |= AIDETECTION_RUN_IGNORE_VISIBILITY;
            ptAI->nIgnoreVisibilityFactorTimer--;
        } else {
            l->eRunFlags &= ~AIDETECTION_RUN_IGNORE_VISIBILITY;
        }
        AIDetection_Update(l, &ptAI->tDetectorView, ptHuman, ptAI->tBody.eTeam);
        for (AIDetectionEntry* e = AIDetection_FirstEntry(l, AIDETECTION_ENEMY_LIST); e; e = AIDetection_NextEntry(e))
            HumanAI_PerceiveEnemy(ptAI, e);
        for (AIDetectionEntry* e = AIDetection_FirstEntry(l, AIDETECTION_FRIEND_LIST); e; e = AIDetection_NextEntry(e))
            HumanAI_PerceiveFriend(ptAI, e);
    }
    HumanAI_TrackTarget(ptAI);
}
