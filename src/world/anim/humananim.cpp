// Human animation: the two channels of every person (pairs of controllers under blenders) and the
// per-skeleton masks and body zones. Called by the human, AI and hit code. Invariant: ptFullBody is
// always one of the full-body pair, and ptUpperBody null or one of the upper-body pair.
#include "world/anim/humananim.h"

#include <cstring>

#include "base/error.h"
#include "world/qobj.h"

static struct {
    AnimatedInfo atInfo[HUMANANIM_MAX_SKELETONS];
} humananim;

SLOTS_DEFINE(HumanAnim, HumanAnimSlots, HUMANANIM_SLOTS)

static HumanAnimState* HumanAnim_State(QTask* ptHuman) { return HumanAnim_GetSlots()->pfGetState(ptHuman); }
static const uint8* HumanAnim_Skeleton(QTask* ptHuman) { return HumanAnim_GetSlots()->pfGetSkeleton(ptHuman); }
static int32 HumanAnim_Ticks(float vSeconds) { return Q_TruncToInt((double)vSeconds * ANIM_TICKS_PER_SECOND); }

/*
==============================================================================
SKELETON SLOTS
==============================================================================
*/

AnimatedInfo* HumanAnim_FindAnimatedInfo(const uint8* ptSkeleton) {
    for (AnimatedInfo& t : humananim.atInfo)
        if (t.pxSkeletonKey == ptSkeleton || !t.pxSkeletonKey) return &t;
    Error_FatalExit("No more AnimatedInfo slots free in HumanAnim module");
}

void HumanAnim_SetBodyZone(const uint8* ptSkeleton, const char* zBoneName, int32 nZone) {
    AnimatedInfo* ptInfo = HumanAnim_FindAnimatedInfo(ptSkeleton);
    uint8 aMask[ANIMRES_MAX_BONES];
    AnimRes_BuildBoneMask(aMask, ptSkeleton, AnimRes_FindBone(ptSkeleton, zBoneName));
    int32 nBones = AnimRes_GetHierarchySize(ptSkeleton);
    for (int32 b = 0; b < nBones; b++)
        if (aMask[b]) ptInfo->anBodyZone[b] = nZone;
}

int32 HumanAnim_GetBodyZone(const uint8* ptSkeleton, int32 nBone) {
    if (nBone < 0 || nBone >= ANIMRES_MAX_BONES) return 0;
    return HumanAnim_FindAnimatedInfo(ptSkeleton)->anBodyZone[nBone];
}

static void HumanAnim_FillInfo(AnimatedInfo* ptInfo, const uint8* ptSkeleton, const HumanAnimState* ptState) {
    static const struct {
        const char* zBone;
        int32 nZone;
    } atZone[] = {{"center", 12},         {"head", 16},           {"upper left arm", 11}, {"lower left arm", 10},
                  {"left hand", 9},       {"upper right arm", 5}, {"lower right arm", 4}, {"right hand", 3},
                  {"upper left leg", 8},  {"lower left leg", 7},  {"left foot", 6},       {"upper right leg", 2},
                  {"lower right leg", 1}, {"right foot", 0}};
    memset(ptInfo, 0, sizeof(*ptInfo));
    ptInfo->pxSkeletonKey = ptSkeleton;
    AnimRes_BuildBoneMask(ptInfo->aWholeBodyMask, ptSkeleton, ptState->nCenterBone);
    AnimRes_BuildBoneMask(ptInfo->aTorsoMask, ptSkeleton, ptState->nLowerBodyBone);
    AnimRes_BuildBoneMask(ptInfo->aLegsMask, ptSkeleton, -ptState->nLowerBodyBone);
    for (const auto& t : atZone) HumanAnim_SetBodyZone(ptSkeleton, t.zBone, t.nZone);
}

/*
==============================================================================
SET-UP AND RELEASE
==============================================================================
*/

void HumanAnim_Init(QTask* ptHuman, int isUpperBodyEnabled) {
    HumanAnimState* ptState = HumanAnim_State(ptHuman);
    const uint8* ptSkeleton = HumanAnim_Skeleton(ptHuman);
    ptState->nCenterBone = AnimRes_FindBone(ptSkeleton, "center");
    ptState->nLowerBodyBone = AnimRes_FindBone(ptSkeleton, "lower body");
    ptState->nUpperBodyBone = AnimRes_FindBone(ptSkeleton, "upper body");
    ptState->nShouldersBone = AnimRes_FindBone(ptSkeleton, "shoulders");
    ptState->nHeadBone = AnimRes_FindBone(ptSkeleton, "head");
    AnimatedInfo* ptInfo = HumanAnim_FindAnimatedInfo(ptSkeleton);
    if (!ptInfo->pxSkeletonKey) HumanAnim_FillInfo(ptInfo, ptSkeleton, ptState);
    ptInfo->nRefCount++;

    AnimController* ptFirst = AnimController_New(ptHuman, ptHuman, ptSkeleton);
    AnimController* ptSecond = AnimController_New(ptHuman, ptHuman, ptSkeleton);
    ptState->aptFullBodyPair[0] = ptFirst;
    ptState->aptFullBodyPair[1] = ptSecond;
    ptState->ptFullBodyBlender = AnimBlender_New(ptHuman, &ptFirst->tAnimator, &ptSecond->tAnimator);
    AnimController_SetAutoRun(ptSecond, 0);
    AnimBlender_SetBoneMask(ptState->ptFullBodyBlender, ptInfo->aWholeBodyMask);
    AnimBlender_SetStopSource(ptState->ptFullBodyBlender, 1);

    ptState->isUpperBodyEnabled = isUpperBodyEnabled;
    ptState->ptUpperBody = nullptr;
    if (isUpperBodyEnabled) {
        AnimController* ptUpperFirst = AnimController_New(ptHuman, ptHuman, ptSkeleton);
        AnimController* ptUpperSecond = AnimController_New(ptHuman, ptHuman, ptSkeleton);
        ptState->aptUpperBodyPair[0] = ptUpperFirst;
        ptState->aptUpperBodyPair[1] = ptUpperSecond;
        AnimController_SetBoneMask(ptUpperFirst, ptInfo->aTorsoMask);
        AnimController_SetBoneMask(ptUpperSecond, ptInfo->aTorsoMask);
        ptState->ptUpperBodyBlender = AnimBlender_New(ptHuman, &ptUpperFirst->tAnimator, &ptUpperSecond->tAnimator);
        ptState->ptOverlayBlender =
            AnimBlender_New(ptHuman, &ptState->ptUpperBodyBlender->tAnimator, &ptState->ptFullBodyBlender->tAnimator);
        AnimBlender_SetStopSource(ptState->ptUpperBodyBlender, 1);
        AnimBlender_SetBoneMask(ptState->ptUpperBodyBlender, ptInfo->aTorsoMask);
        AnimBlender_SetBoneMask(ptState->ptOverlayBlender, ptInfo->aWholeBodyMask);
    } else {
        ptState->aptUpperBodyPair[0] = ptState->aptUpperBodyPair[1] = nullptr;
        ptState->ptUpperBodyBlender = ptState->ptOverlayBlender = nullptr;
    }
    ptState->ptFullBody = ptFirst;
    ptState->nFullBodyAnimIndex = ptState->nUpperBodyAnimIndex = -1;
}

void HumanAnim_Release(QTask* ptHuman) {
    HumanAnimState* ptState = HumanAnim_State(ptHuman);
    const uint8* ptSkeleton = HumanAnim_Skeleton(ptHuman);
    for (AnimatedInfo& t : humananim.atInfo)
        if (t.pxSkeletonKey && t.pxSkeletonKey == ptSkeleton && --t.nRefCount <= 0) {
            t.pxSkeletonKey = nullptr;
            t.nRefCount = 0;
        }
    // The topmost blender holds the others and the controllers.
    QTask* ptTop = ptState->ptOverlayBlender ? &ptState->ptOverlayBlender->tAnimator.tQTask
                   : ptState->ptFullBodyBlender ? &ptState->ptFullBodyBlender->tAnimator.tQTask
                                                : nullptr;
    QTask_Delete(ptTop);
    ptState->ptFullBody = ptState->ptUpperBody = nullptr;
    ptState->aptFullBodyPair[0] = ptState->aptFullBodyPair[1] = nullptr;
    ptState->aptUpperBodyPair[0] = ptState->aptUpperBodyPair[1] = nullptr;
    ptState->ptFullBodyBlender = ptState->ptUpperBodyBlender = ptState->ptOverlayBlender = nullptr;
    ptState->nCenterBone = ptState->nLowerBodyBone = ptState->nHeadBone = ptState->nShouldersBone = -1;
}

/*
==============================================================================
PLAYING
==============================================================================
*/

void HumanAnim_PlayFullBody(QTask* ptHuman, AnimHeader* ptAnim, int32 nStartTime, float vBlendSeconds) {
    HumanAnimState* ptState = HumanAnim_State(ptHuman);
    AnimController* ptCurrent = ptState->ptFullBody;
    AnimController_SetAutoRun(ptCurrent, 1);
    AnimController_SetNoTriggers(ptCurrent, 1);
    AnimController* ptOther;
    if (ptCurrent == ptState->aptFullBodyPair[0])
        ptOther = ptState->aptFullBodyPair[1];
    else if (ptCurrent == ptState->aptFullBodyPair[1])
        ptOther = ptState->aptFullBodyPair[0];
    else
        Error_FatalExit("Human animcontroller is invalid");
    AnimController_SetNoTriggers(ptOther, 0);
    AnimController_SetAnimation(ptOther, ptAnim, nStartTime);
    AnimBlender_Start(ptState->ptFullBodyBlender, &ptCurrent->tAnimator, &ptOther->tAnimator, HumanAnim_Ticks(vBlendSeconds));
    ptState->ptFullBody = ptOther;
    AnimController_SetAutoRun(ptOther, 0);
}

void HumanAnim_PlayUpperBody(QTask* ptHuman, AnimHeader* ptAnim, int32 nStartTime, float vBlendSeconds) {
    HumanAnimState* ptState = HumanAnim_State(ptHuman);
    int32 nTicks = HumanAnim_Ticks(vBlendSeconds);
    AnimController** aptPair = ptState->aptUpperBodyPair;
    if (ptState->ptUpperBody) {
        AnimController* ptCurrent = ptState->ptUpperBody;
        AnimController* ptOther = ptCurrent == aptPair[0] ? aptPair[1] : aptPair[0];
        AnimController_SetNoTriggers(ptCurrent, 1);
        AnimController_SetAnimation(ptOther, ptAnim, nStartTime);
        AnimBlender_Start(ptState->ptUpperBodyBlender, &ptCurrent->tAnimator, &ptOther->tAnimator, nTicks);
        ptState->ptUpperBody = ptOther;
    } else {
        AnimController_SetAnimation(aptPair[0], ptAnim, nStartTime);
        AnimBlender_Start(ptState->ptUpperBodyBlender, &aptPair[1]->tAnimator, &aptPair[0]->tAnimator, 0);
        ptState->ptUpperBody = aptPair[0];
        AnimBlender_Start(ptState->ptOverlayBlender, &ptState->ptFullBodyBlender->tAnimator,
                          &ptState->ptUpperBodyBlender->tAnimator, nTicks);
    }
    // One animation on both channels fires its triggers once, from the full body.
    AnimController_SetNoTriggers(ptState->ptUpperBody, ptAnim && ptAnim == ptState->ptFullBody->ptAnim);
}

// The header of the human's animation number (and its set number), or the skeleton's "stand".
static AnimHeader* HumanAnim_AnimOfIndex(QTask* ptHuman, int32 nIndex, int32* pnSet) {
    const auto pfGetSetNumber = HumanAnim_GetSlots()->pfGetSetNumber;
    int32 nSet = pfGetSetNumber ? pfGetSetNumber(ptHuman, nIndex) : -1;
    *pnSet = nSet;
    const HumanAnimSet *ptFirst = nullptr, *ptSecond = nullptr;
    Slots_Call(HumanAnim_GetSlots()->pfGetWeaponSets, ptHuman, &ptFirst, &ptSecond);
    const uint8* ptSkeleton = HumanAnim_Skeleton(ptHuman);
    const HumanAnimSet* ptSet = ptFirst && ptFirst->ptSkeleton == ptSkeleton ? ptFirst : ptSecond;
    // An empty entry of a set plays nothing; no weapon, no set or no such set number plays "stand".
    if (ptSet && nSet >= 0 && nSet < HUMANANIM_SET_SIZE) return ptSet->aptAnim[nSet];
    return AnimRes_FindAnimation(ptSkeleton, "stand");
}

static int HumanAnim_IsBackward(int32 nSet) { return nSet == HUMANANIM_SET_BACKWARD_A || nSet == HUMANANIM_SET_BACKWARD_B; }

// Plays the human's animation number on one channel; the backward sets start that far from the
// end and run backwards (they need their header for its last frame: without one nothing plays).
static void HumanAnim_PlayByIndex(QTask* ptHuman, int32 nIndex, int32 nStartTime, float vBlendSeconds, int isUpper) {
    HumanAnimState* ptState = HumanAnim_State(ptHuman);
    int32 nSet = -1;
    AnimHeader* ptAnim = HumanAnim_AnimOfIndex(ptHuman, nIndex, &nSet);
    int isBackward = HumanAnim_IsBackward(nSet) && ptAnim;
    if (isBackward) nStartTime = ptAnim->nLastFrame - nStartTime;
    if (isUpper) {
        HumanAnim_PlayUpperBody(ptHuman, ptAnim, nStartTime, vBlendSeconds);
        ptState->nUpperBodyAnimIndex = nIndex;
    } else {
        HumanAnim_PlayFullBody(ptHuman, ptAnim, nStartTime, vBlendSeconds);
        ptState->nFullBodyAnimIndex = nIndex;
    }
    if (isBackward) (isUpper ? ptState->ptUpperBody : ptState->ptFullBody)->nSpeed = -ANIMCONTROLLER_DEFAULT_SPEED;
}

void HumanAnim_PlayFullBodyByIndex(QTask* ptHuman, int32 nIndex, int32 nStartTime, float vBlendSeconds) {
    HumanAnim_PlayByIndex(ptHuman, nIndex, nStartTime, vBlendSeconds, 0);
}

void HumanAnim_PlayFullBodyFromEnd(QTask* ptHuman, int32 nIndex, float vBlendSeconds) {
    HumanAnimState* ptState = HumanAnim_State(ptHuman);
    int32 nSet = -1;
    AnimHeader* ptAnim = HumanAnim_AnimOfIndex(ptHuman, nIndex, &nSet);
    HumanAnim_PlayFullBody(ptHuman, ptAnim, ptAnim ? ptAnim->nLastFrame : 0, vBlendSeconds);
    ptState->nFullBodyAnimIndex = nIndex;
}

void HumanAnim_PlayUpperBodyByIndex(QTask* ptHuman, int32 nIndex, int32 nStartTime, float vBlendSeconds) {
    HumanAnim_PlayByIndex(ptHuman, nIndex, nStartTime, vBlendSeconds, 1);
}

void HumanAnim_PlayUpperBodyByName(QTask* ptHuman, const char* zAnimName, int32 nStartTime, float vBlendSeconds) {
    AnimHeader* ptAnim = AnimRes_FindAnimation(HumanAnim_Skeleton(ptHuman), zAnimName);
    if (ptAnim) HumanAnim_PlayUpperBody(ptHuman, ptAnim, nStartTime, vBlendSeconds);
}

void HumanAnim_BlendOutUpperBody(QTask* ptHuman, float vBlendSeconds) {
    HumanAnimState* ptState = HumanAnim_State(ptHuman);
    if (!ptState->ptUpperBody) return;
    AnimBlender_Start(ptState->ptOverlayBlender, &ptState->ptUpperBodyBlender->tAnimator,
                      &ptState->ptFullBodyBlender->tAnimator, HumanAnim_Ticks(vBlendSeconds));
    ptState->ptUpperBody = nullptr;
}

/*
==============================================================================
QUERIES
==============================================================================
*/

void HumanAnim_SetSpeed(QTask* ptHuman, float vFactor) {
    HumanAnim_State(ptHuman)->ptFullBody->nSpeed = Q_TruncToInt((double)ANIMCONTROLLER_DEFAULT_SPEED * vFactor);
}

int HumanAnim_IsBlendDone(QTask* ptHuman) {
    HumanAnimState* ptState = HumanAnim_State(ptHuman);
    const AnimBlender* aptBlender[3] = {ptState->ptFullBodyBlender, ptState->ptUpperBodyBlender, ptState->ptOverlayBlender};
    for (const AnimBlender* ptBlender : aptBlender)
        if (ptBlender && !(ptBlender->tAnimator.nFlags & ANIMBLENDER_DONE)) return 0;
    return 1;
}

void HumanAnim_GetWeaponPoint(QTask* ptHuman, Vector3d* ptPosition, Matrix3* ptOrientation) {
    HumanAnimState* ptState = HumanAnim_State(ptHuman);
    const AnimModelSlots* ptModelSlots = AnimController_GetSlots();
    Slots_Call(ptModelSlots->pfUpdatePose, ptHuman);
    AnimController* ptShown = ptState->ptUpperBody ? ptState->ptUpperBody : ptState->ptFullBody;
    uint16 eWeaponPoint = QTaskType_Find("WeaponMagicObj");
    QTask* ptPoint = ptShown && eWeaponPoint != QTASK_TYPE_UNDEFINED
                         ? QTask_GetFirstChildOfType(&ptShown->tAnimator.tQTask, eWeaponPoint)
                         : nullptr;
    QTask* ptFrom = ptPoint ? ptPoint : ptHuman;
    *ptPosition = ((QObj*)ptFrom)->tPosition;
    if (!ptPoint) ptPosition->vZ += 4096.0;
    Matrix3_Identity(ptOrientation);
    Slots_Call(ptModelSlots->pfGetOrientation, ptFrom, ptOrientation);
}

void HumanAnim_AdvanceFullBody(QTask* ptHuman) {
    AnimController* ptController = HumanAnim_State(ptHuman)->ptFullBody;
    AnimController_RunEvents(ptController, ptController->nTime + ptController->nSpeed);
}

const char* HumanAnim_GetFullBodyAnimName(QTask* ptHuman) {
    return AnimController_GetAnimName(HumanAnim_State(ptHuman)->ptFullBody);
}
const char* HumanAnim_GetUpperBodyAnimName(QTask* ptHuman) {
    AnimController* ptController = HumanAnim_State(ptHuman)->ptUpperBody;
    return ptController ? AnimController_GetAnimName(ptController) : nullptr;
}
uint32 HumanAnim_GetFullBodyFlags(QTask* ptHuman) { return AnimController_GetFlags(HumanAnim_State(ptHuman)->ptFullBody); }
uint32 HumanAnim_GetUpperBodyFlags(QTask* ptHuman) {
    AnimController* ptController = HumanAnim_State(ptHuman)->ptUpperBody;
    return ptController ? AnimController_GetFlags(ptController) : 0;
}
int32 HumanAnim_GetFullBodyLastFrame(QTask* ptHuman) {
    return AnimController_GetLastFrame(HumanAnim_State(ptHuman)->ptFullBody);
}
float HumanAnim_GetFullBodyPosition(QTask* ptHuman) {
    return AnimController_GetPosition(HumanAnim_State(ptHuman)->ptFullBody);
}
int HumanAnim_IsFullBodyEnded(QTask* ptHuman) {
    return (AnimController_GetFlags(HumanAnim_State(ptHuman)->ptFullBody) & ANIMCONTROLLER_ENDED) != 0;
}
