// Animation controllers: the time of one animation on a bone model, the walk of its event stream
// and the interpolated pose, for the human animation, bone objects and attached magic objects.
// Invariant: while an animation is set, ptNextEvent lies within its stream and every bone has a key
// (the reader refuses streams without keys at time 0, and a start always walks over time 0).
#include "world/anim/animcontroller.h"

#include <cstring>

#include "app/tasktypedesc.h"
#include "base/error.h"
#include "base/mem.h"
#include "world/anim/animblender.h"
#include "world/qobj.h"
#include "world/world.h"

// Set by the "Interpolate" handler just before it forwards the event to the attached objects.
// Every controller overwrites it, so the value holds only while that forwarding runs.
int32 AnimController_nCurrentTime;

// State shared by all controllers. QTASK_MAX_EVENTS stands for "no such event" in the event
// fields; the registration fills them in and decides from them which handlers are linked.
static struct {
    uint16 eType;
    uint16 eInterpolate;
    int isOwnInterpolate;  // the module made "Interpolate" itself and deletes it again
    uint16 eUpdateAttachment;
    uint16 eMagicObjEnter;
    // One byte per bone, set to ones at registration. New controllers point at this array instead
    // of owning a copy, so writing to it would change all controllers that still use the default.
    uint8 axDefaultMask[ANIMRES_MAX_BONES];
} animcontroller = {QTASK_TYPE_UNDEFINED, QTASK_MAX_EVENTS, 0, QTASK_MAX_EVENTS, QTASK_MAX_EVENTS, {}};

SLOTS_DEFINE(AnimController, AnimModelSlots, ANIMMODEL_SLOTS)

uint16 AnimController_GetType(void) { return animcontroller.eType; }
// Gives QTASK_MAX_EVENTS before the type is registered and again after it is unregistered.
uint16 AnimController_GetInterpolateEvent(void) { return animcontroller.eInterpolate; }
const uint8* AnimController_GetDefaultMask(void) { return animcontroller.axDefaultMask; }

// The search's in and out record: eFound starts as QTASK_MAX_EVENTS, which also tells the callback
// that nothing has matched yet.
struct AnimEventSearch {
    const char* zName;
    int isContext;
    uint16 eFound;
};
static void AnimEvent_Search(const QTaskEventInfo* ptInfo, void* pxUser) {
    AnimEventSearch* ptSearch = (AnimEventSearch*)pxUser;
    // The enumeration is not cut short after a hit, so later events are skipped here and the first
    // match wins.
    if (ptSearch->eFound != QTASK_MAX_EVENTS || strcmp(ptInfo->zName, ptSearch->zName) != 0) return;
    // An event of the right name but the other kind is passed over, since handlers with and
    // without a context have different signatures. Both sides are reduced to 0 or 1 before they
    // are compared.
    if ((QTask_IsQTaskEventContext(ptInfo->eQTaskEvent) != 0) == (ptSearch->isContext != 0)) ptSearch->eFound = ptInfo->eQTaskEvent;
}
uint16 AnimController_FindEvent(const char* zName, int isContext) {
    // The search covers the events defined at the time of the call, so an event created later is
    // found only by asking again.
    AnimEventSearch tSearch{zName, isContext, QTASK_MAX_EVENTS};
    QTask_EnumerateQTaskEvents(AnimEvent_Search, &tSearch);
    return tSearch.eFound;
}

void AnimController_SetModelOutput(Animator* ptAnimator, QTask* ptModel) {
    // The animator's own fields are the defaults. They stand when there is no model or the slot is
    // empty, and the checks below restore them if the slot hands back null. Root offset and
    // changed flag can therefore be written without a null check; only ptPose may be null.
    AnimPose tPose{nullptr, 0, &ptAnimator->vOwnRoot, &ptAnimator->isOwnPoseChanged};
    if (ptModel) Slots_Call(AnimController_GetSlots()->pfGetPose, ptModel, &tPose);
    ptAnimator->ptModel = ptModel;
    ptAnimator->ptPose = tPose.ptBones;
    ptAnimator->pvRootOffset = tPose.pvRootOffset ? tPose.pvRootOffset : &ptAnimator->vOwnRoot;
    ptAnimator->pisPoseChanged = tPose.pisPoseChanged ? tPose.pisPoseChanged : &ptAnimator->isOwnPoseChanged;
    // The default mask has ANIMRES_MAX_BONES entries and is indexed by bone number, so the bone
    // count must not exceed that.
    if (ptAnimator->nBones > ANIMRES_MAX_BONES) ptAnimator->nBones = ANIMRES_MAX_BONES;
}

/*
==============================================================================
THE EVENT WALK
==============================================================================
*/

static void AnimController_SetFlag(AnimController* ptController, uint32 nFlag, int isOn) {
    if (isOn)
        ptController->tAnimator.nFlags |= nFlag;
    else
        ptController->tAnimator.nFlags &= ~nFlag;
}

// Applies one record passed by a walk; 0 at the end record, which stops the walk.
static int AnimController_Apply(AnimController* ptController, const AnimEvent* ptEvent) {
    // Keys are only remembered by pointer, so the last one passed is the current one. Triggers do
    // nothing here: RunEvents fires them in a second pass, once the new time is stored.
    switch (ptEvent->nType) {
        case ANIMEVENT_TYPE_PLACEMENT:
            // Replaying the stream after a backward move sends the placements again from the
            // start, so the last one at or before the new time decides.
            Slots_Call(AnimController_GetSlots()->pfPlaceAttachedObject, &ptController->tAnimator.tQTask, ptEvent);
            return 1;
        case ANIMEVENT_TYPE_ROOTKEY: ptController->ptRootKey = ptEvent; return 1;
        case ANIMEVENT_TYPE_BONEKEY:
            // A key of a bone the model lacks has nowhere to go.
            if (ptEvent->nArg < ptController->tAnimator.nBones) ptController->aptBoneKey[ptEvent->nArg] = ptEvent;
            return 1;
        case ANIMEVENT_TYPE_NONE:
        case 2:
        case ANIMEVENT_TYPE_UNUSED5:
        case ANIMEVENT_TYPE_TRIGGER:
        case ANIMEVENT_TYPE_PLACEMENTKEY: return 1;
        case ANIMEVENT_TYPE_END: return 0;
        default: Error_FatalExit("Unknown animation event encountered");
    }
}

// Works out the world position of a trigger and hands it to the slot. Nothing fires without a
// model, for a bone outside the skeleton or for a bone the mask switches off.
static void AnimController_FireTrigger(AnimController* ptController, const AnimEvent* ptEvent) {
    const AnimModelSlots* ptSlots = AnimController_GetSlots();
    QTask* ptModel = ptController->tAnimator.ptModel;
    if (!ptSlots->pfFireTrigger || !ptModel) return;
    Vector3d tPosition;
    if (ptEvent->nBone == -1) {
        // Bone -1 means the object itself: its position is used and the record's offset is
        // ignored. The cast is unchecked, so a model must begin with a QObj.
        tPosition = ((QObj*)ptModel)->tPosition;
    } else {
        int32 nBone = ptEvent->nBone;
        if (nBone < 0 || nBone >= ptController->tAnimator.nBones || !ptController->tAnimator.pxBoneMask[nBone]) return;
        if (!ptSlots->pfGetBonePosition || !ptSlots->pfGetBoneMatrix) return;
        Matrix3 tMatrix;
        ptSlots->pfGetBonePosition(nBone, ptModel, &tPosition);
        ptSlots->pfGetBoneMatrix(nBone, ptModel, &tMatrix);
        const float* m = tMatrix.avM;
        // The record's offset is in the bone's frame. Each row of the matrix times the offset
        // gives one world component: an offset of (1, 0, 0) adds m[0], m[3] and m[6].
        const Vector3& v = ptEvent->tVector;
        tPosition.vX += (double)(m[0] * v.vX + m[1] * v.vY + m[2] * v.vZ);
        tPosition.vY += (double)(m[3] * v.vX + m[4] * v.vY + m[5] * v.vZ);
        tPosition.vZ += (double)(m[6] * v.vX + m[7] * v.vY + m[8] * v.vZ);
    }
    ptSlots->pfFireTrigger(ptEvent->nTriggerKey, ptModel, &tPosition);
}

// Fires the triggers of the records from ptFrom up to (not including) ptTo.
static void AnimController_FireRange(AnimController* ptController, const AnimEvent* ptFrom, const AnimEvent* ptTo) {
    // An empty or reversed range fires nothing. Triggers go out in stream order, even when time
    // moves backwards.
    for (const AnimEvent* ptEvent = ptFrom; ptEvent < ptTo; ptEvent++) {
        if (!ptController->ptAnim) return;  // a trigger's handler stopped the controller
        if (ptEvent->nType == ANIMEVENT_TYPE_TRIGGER) AnimController_FireTrigger(ptController, ptEvent);
    }
}

// Works in three steps: bring nTime into the animation, walk the records up to it to set the
// current keys, then fire the triggers in between. New time and next event are stored before the
// first trigger, so a handler sees the controller already moved.
void AnimController_RunEvents(AnimController* ptController, int32 nTime) {
    AnimHeader* ptAnim = ptController->ptAnim;
    if (!ptAnim) return;
    Animator* ptAnimator = &ptController->tAnimator;
    const AnimEvent* ptFirst = ptAnim->ptEvents;
    const AnimEvent* ptEnd = ptFirst + ptAnim->nEvents;
    int32 nLast = ptAnim->nLastFrame;
    // A looping animation of one frame (nLastFrame 0) has no time to wrap over: it stays at 0 as
    // a non-looping one would, instead of taking a remainder by 0.
    int isLooping = (ptAnimator->nFlags & ANIMCONTROLLER_REPEAT) && nLast > 0;
    // The part of the stream passed before the wrap. Its triggers fire first, and those on the far
    // side of the wrap after it.
    const AnimEvent *ptWrapFrom = nullptr, *ptWrapTo = nullptr;
    if (nTime < 0) {
        // Set on reaching either end, for looping animations too; AnimController_SetAnimation
        // clears it.
        ptAnimator->nFlags |= ANIMCONTROLLER_ENDED;
        if (isLooping) {
            ptWrapFrom = ptFirst;
            ptWrapTo = ptController->ptNextEvent ? ptController->ptNextEvent : ptEnd;
            // The remainder keeps the sign of nTime. With nLast 100, a time of -30 gives 70, and
            // so does -130; -100 gives 100.
            nTime = nLast + nTime % nLast;
            // A time past the end makes the step below count as backward for each possible target,
            // 100 included. The null next event then makes the trigger range run to the end of the
            // stream. From 20 to -30, the records passed by 20 fire first, then those after 70.
            ptController->nTime = nLast + 1;
            ptController->ptNextEvent = nullptr;
        } else {
            nTime = 0;
        }
    } else if (nTime >= nLast) {
        ptAnimator->nFlags |= ANIMCONTROLLER_ENDED;
        if (isLooping) {
            ptWrapFrom = ptController->ptNextEvent ? ptController->ptNextEvent : ptFirst;
            ptWrapTo = ptEnd;
            // Time -1 and the first record make the rest look like a forward move from before the
            // start, so records at time 0 are passed again.
            ptController->nTime = -1;
            ptController->ptNextEvent = ptFirst;
            // With nLast 100, a time of 130 lands on 30 and 100 lands on 0, so a forward wrap
            // never rests on the last frame. Whole extra turns are dropped: 230 also gives 30,
            // with the same triggers.
            nTime %= nLast;
        } else {
            nTime = nLast;
        }
    }
    // A non-looping animation held at its end returns here on each further tick, so the pose is
    // not marked as changed and no trigger repeats.
    if (nTime == ptController->nTime) return;
    const AnimEvent* ptOld = ptController->ptNextEvent;
    int isBackward = nTime < ptController->nTime;
    // Keys cannot be undone one by one, so a backward move replays the stream from its first
    // record; a forward move continues where the last walk stopped.
    const AnimEvent* ptEvent = isBackward || !ptOld ? ptFirst : ptOld;
    *ptAnimator->pisPoseChanged = 1;
    while (ptEvent < ptEnd && ptEvent->nTime <= nTime && AnimController_Apply(ptController, ptEvent)) ptEvent++;
    ptController->ptNextEvent = ptEvent;
    ptController->nTime = nTime;
    // The records were still applied and passed, so triggers skipped here do not fire later when
    // the flag is cleared.
    if (ptAnimator->nFlags & ANIMCONTROLLER_NOTRIGGERS) return;
    if (ptWrapFrom) AnimController_FireRange(ptController, ptWrapFrom, ptWrapTo);
    // ptEvent is now the first record after the new time. Going back, the range from it to the old
    // position was crossed; going forward, the range from the old position to it.
    if (isBackward)
        AnimController_FireRange(ptController, ptEvent, ptOld ? ptOld : ptEnd);
    else
        AnimController_FireRange(ptController, ptOld ? ptOld : ptFirst, ptEvent);
}

/*
==============================================================================
STARTING AND STOPPING
==============================================================================
*/

void AnimController_Stop(AnimController* ptController) {
    // Deletes the attached objects along with the animation. Time, speed and keys keep their old
    // values; the null ptAnim is what makes RunEvents and WritePose do nothing.
    ptController->tAnimator.nFlags |= ANIMCONTROLLER_STOPPED;
    ptController->ptAnim = nullptr;
    QTask_DeleteChildren(&ptController->tAnimator.tQTask);
}

static void AnimController_CreateAttachedObjects(AnimController* ptController) {
    const AnimModelSlots* ptSlots = AnimController_GetSlots();
    if (!ptSlots->pfCreateAttachedObject) return;
    Animator* ptAnimator = &ptController->tAnimator;
    // New objects follow the controller's own registered state. ANIMCONTROLLER_HIDEATTACHED is
    // read only here, so it must be set before the animation starts.
    int isRegister = ptAnimator->isRegistered && !(ptAnimator->nFlags & ANIMCONTROLLER_HIDEATTACHED);
    for (int32 i = 0; i < ptController->ptAnim->nAttachObjects; i++) {
        const AnimAttachObject* ptAttach = &ptController->ptAnim->ptAttachObjects[i];
        // Bone -1 needs no bone and is always accepted. Otherwise the mask at the time of the
        // start decides, and changing it later neither creates nor removes objects.
        if (ptAttach->nBone != -1 && (ptAttach->nBone >= ptAnimator->nBones || !ptAnimator->pxBoneMask[ptAttach->nBone]))
            continue;
        ptSlots->pfCreateAttachedObject(&ptAnimator->tQTask, ptAnimator->ptModel, ptAttach, isRegister);
    }
}

// Starting resets speed and repeat flag, so AnimController_SetSpeed and AnimController_SetRepeat
// take effect only when called afterwards. Mask, smoothing and the trigger, root motion and hide
// flags carry over.
void AnimController_SetAnimation(AnimController* ptController, AnimHeader* ptAnim, int32 nStartTime) {
    AnimController_Stop(ptController);
    if (!ptAnim) return;
    Animator* ptAnimator = &ptController->tAnimator;
    ptController->ptAnim = ptAnim;
    AnimController_SetFlag(ptController, ANIMCONTROLLER_REPEAT, ptAnim->isRepeating != 0);
    ptAnimator->nFlags &= ~ANIMCONTROLLER_STOPPED;
    ptController->nTime = -1;
    ptController->nSpeed = ANIMCONTROLLER_DEFAULT_SPEED;
    ptController->ptNextEvent = ptAnim->ptEvents;
    ptController->ptRootKey = nullptr;
    // Keys of the animation played before point into another stream.
    for (int32 b = 0; b < ptAnimator->nBones; b++) ptController->aptBoneKey[b] = nullptr;
    // Comes before the seek because the placement records applied there address these objects.
    AnimController_CreateAttachedObjects(ptController);
    // The range includes the last frame: with nLastFrame 100, a start at 100 stays and 101 becomes
    // 0. The 64-bit sum cannot overflow. Negative starts are left for RunEvents to wrap or clamp.
    if (nStartTime >= 0) nStartTime = (int32)((int64)nStartTime % ((int64)ptAnim->nLastFrame + 1));
    // Seek: what lies before the start is applied without triggers.
    int64 nBefore = (int64)nStartTime - 1;
    const AnimEvent* ptEvent = ptAnim->ptEvents;
    // The end record is the only bound here, so each stream must contain one.
    while (ptEvent->nType != ANIMEVENT_TYPE_END && ptEvent->nTime < nBefore) {
        AnimController_Apply(ptController, ptEvent);
        ptEvent++;
    }
    // Leaves the last two ticks to RunEvents. For a start at 50, records up to time 48 were
    // applied silently, and those at 49 and 50 are walked with their triggers. The time must
    // differ from the start, or RunEvents would return at once; the comparison keeps the
    // subtraction from overflowing.
    ptController->nTime = nStartTime > INT32_MIN + 2 ? nStartTime - 2 : INT32_MIN;
    ptController->ptNextEvent = ptEvent;
    AnimController_RunEvents(ptController, nStartTime);
    // RunEvents may have set the flag when the start lies on the last frame or below 0; a fresh
    // start does not count as ended.
    ptAnimator->nFlags &= ~ANIMCONTROLLER_ENDED;
}

void AnimController_SetPosition(AnimController* ptController, float vFraction) {
    if (!ptController->ptAnim) return;
    // Only the lower end is clamped. A fraction above 1 goes on to RunEvents: with 4800 ticks, 1.5
    // asks for 7200, which a looping animation turns into 2400 and any other into 4800.
    if (vFraction < 0.0f) vFraction = 0.0f;
    AnimController_RunEvents(ptController, Q_TruncToInt((double)ptController->ptAnim->nLastFrame * vFraction));
}

float AnimController_GetPosition(const AnimController* ptController) {
    // A one-frame animation has no length to divide by and counts as being at its start.
    if (!ptController->ptAnim || ptController->ptAnim->nLastFrame == 0) return 0.0f;
    return (float)ptController->nTime / (float)ptController->ptAnim->nLastFrame;
}

void AnimController_SetSpeed(AnimController* ptController, float vFactor) {
    // A factor of 0.5 gives 80 ticks per run, and -1 gives -160, which plays backwards.
    ptController->nSpeed = Q_TruncToInt((double)ANIMCONTROLLER_DEFAULT_SPEED * vFactor);
}

void AnimController_SetBoneMask(AnimController* ptController, const uint8* pxMask) {
    // Only the pointer is kept, so the mask must outlive its use here and have a byte for each of
    // the nBones bones.
    ptController->tAnimator.pxBoneMask = pxMask;
}
void AnimController_SetRepeat(AnimController* c, int isOn) { AnimController_SetFlag(c, ANIMCONTROLLER_REPEAT, isOn); }
void AnimController_SetAutoRun(AnimController* c, int isOn) { AnimController_SetFlag(c, ANIMCONTROLLER_AUTORUN, isOn); }
void AnimController_SetSmooth(AnimController* c, int isOn) { AnimController_SetFlag(c, ANIMCONTROLLER_SMOOTH, isOn); }
void AnimController_SetNoTriggers(AnimController* c, int isOn) { AnimController_SetFlag(c, ANIMCONTROLLER_NOTRIGGERS, isOn); }
void AnimController_SetNoRootMotion(AnimController* c, int isOn) {
    AnimController_SetFlag(c, ANIMCONTROLLER_NOROOTMOTION, isOn);
}
void AnimController_SetHideAttached(AnimController* c, int isOn) {
    AnimController_SetFlag(c, ANIMCONTROLLER_HIDEATTACHED, isOn);
}
uint32 AnimController_GetFlags(const AnimController* c) { return c->tAnimator.nFlags; }
int32 AnimController_GetTime(const AnimController* c) { return c->nTime; }
int32 AnimController_GetLastFrame(const AnimController* c) { return c->ptAnim ? c->ptAnim->nLastFrame : 0; }
// The string belongs to the animation, so the pointer is good only as long as that animation
// exists.
const char* AnimController_GetAnimName(const AnimController* c) { return c->ptAnim ? c->ptAnim->zName.c_str() : nullptr; }

/*
==============================================================================
THE POSE
==============================================================================
*/

// The key's share of the way to its next key at the controller's time.
static float AnimController_Fraction(int32 nTime, const AnimEvent* ptKey) {
    // A key at 100 with the next at 300 gives 0.25 at time 150. The caller must check ptNext
    // first, and the next key must lie at a later time, or the division is by 0.
    return (float)(nTime - ptKey->nTime) / (float)(ptKey->ptNext->nTime - ptKey->nTime);
}

void AnimController_WritePose(AnimController* ptController) {
    if (!ptController->ptAnim) return;
    Animator* ptAnimator = &ptController->tAnimator;
    int32 nTime = ptController->nTime;
    Vector3* pvRoot = ptAnimator->pvRootOffset;
    const AnimEvent* ptRoot = ptController->ptRootKey;
    // Writes a zero offset instead of skipping the write, which would leave an earlier offset in
    // place. Without any root key the output stays as it was.
    if (ptAnimator->nFlags & ANIMCONTROLLER_NOROOTMOTION) {
        *pvRoot = Vector3{0.0f, 0.0f, 0.0f};
    } else if (ptRoot) {
        *pvRoot = ptRoot->tVector;
        if (ptRoot->ptNext) {
            float t = AnimController_Fraction(nTime, ptRoot);
            const Vector3& a = ptRoot->tVector;
            const Vector3& b = ptRoot->ptNext->tVector;
            *pvRoot = Vector3{a.vX + (b.vX - a.vX) * t, a.vY + (b.vY - a.vY) * t, a.vZ + (b.vZ - a.vZ) * t};
        }
    }
    Bone* ptPose = ptAnimator->ptPose;
    if (!ptPose) return;
    // Animation and model may differ in bone count; only bones both have are written.
    int32 nBones = ptController->ptAnim->nBones < ptAnimator->nBones ? ptController->ptAnim->nBones : ptAnimator->nBones;
    const uint8* pxMask = ptAnimator->pxBoneMask;
    int isSmooth = (ptAnimator->nFlags & ANIMCONTROLLER_SMOOTH) != 0;
    for (int32 b = 0; b < nBones; b++) {
        const AnimEvent* ptKey = ptController->aptBoneKey[b];
        // Masked bones keep what the pose already holds, so another animator can drive them.
        if (!pxMask[b] || !ptKey) continue;
        Quaternion* ptOut = &ptPose[b].tRotation;
        // After its last key a bone holds that key's rotation.
        if (!ptKey->ptNext) {
            *ptOut = ptKey->tValue;
            continue;
        }
        float t = AnimController_Fraction(nTime, ptKey);
        if (isSmooth) {
            Quaternion tQ, tC;
            Math_QuatSlerp(&tQ, &ptKey->tValue, &ptKey->ptNext->tValue, t);
            Math_QuatSlerp(&tC, &ptKey->tOut, &ptKey->ptNext->tIn, t);
            // Spherical cubic interpolation: one slerp between the keys, one between their control
            // rotations, then a blend of the two. The weight is 0 at both keys, so the curve
            // passes through them, and peaks at 0.5 halfway; at t = 0.25 it is 0.375.
            Math_QuatSlerp(ptOut, &tQ, &tC, 2.0f * t * (1.0f - t));
        } else {
            Math_QuatSlerp(ptOut, &ptKey->tValue, &ptKey->ptNext->tValue, t);
        }
    }
}

/*
==============================================================================
HANDLERS
==============================================================================
*/

static void AnimController_CreateHandler(QTask* ptQTask, void* pxContext) {
    AnimController* ptController = (AnimController*)ptQTask;
    const AnimControllerCreate* ptCreate = (const AnimControllerCreate*)pxContext;
    Animator* ptAnimator = &ptController->tAnimator;
    // The skeleton is read only for its bone count and is not kept. Without a create record or
    // skeleton the controller has no bones and can still move the root offset and fire triggers.
    ptAnimator->nBones = ptCreate && ptCreate->ptSkeleton ? AnimRes_GetHierarchySize(ptCreate->ptSkeleton) : 0;
    if (ptAnimator->nBones > ANIMRES_MAX_BONES) ptAnimator->nBones = ANIMRES_MAX_BONES;
    // At least one entry, so that a controller without bones does not ask for an empty block.
    int32 nKeys = ptAnimator->nBones > 0 ? ptAnimator->nBones : 1;
    ptController->aptBoneKey = (const AnimEvent**)MEM_ALLOC((int32)sizeof(AnimEvent*) * nKeys, 8);
    memset(ptController->aptBoneKey, 0, sizeof(AnimEvent*) * (size_t)nKeys);
    ptAnimator->nFlags = ANIMCONTROLLER_AUTORUN | ANIMCONTROLLER_STOPPED;
    ptAnimator->pxBoneMask = animcontroller.axDefaultMask;
    AnimController_SetModelOutput(ptAnimator, ptCreate ? ptCreate->ptModel : nullptr);
    ptAnimator->isRegistered = 1;
    ptController->nSpeed = ANIMCONTROLLER_DEFAULT_SPEED;
}

static void AnimController_RunHandler(QTask* ptQTask) {
    AnimController* ptController = (AnimController*)ptQTask;
    // With 4800 ticks and a speed of 160, time 4780 leads to 4940, which loops to 140 or stops at
    // 4800. A stopped controller may keep the flag, as RunEvents returns without an animation.
    if (ptController->tAnimator.nFlags & ANIMCONTROLLER_AUTORUN)
        AnimController_RunEvents(ptController, ptController->nTime + ptController->nSpeed);
}

static void AnimController_DeleteHandler(QTask* ptQTask) {
    AnimController* ptController = (AnimController*)ptQTask;
    // Must come before the free: it clears ptAnim, after which neither RunEvents nor WritePose
    // reaches the key array.
    AnimController_Stop(ptController);
    Mem_Free(ptController->aptBoneKey);
    ptController->aptBoneKey = nullptr;
}

static void AnimController_UpdateAttachmentHandler(QTask* ptQTask) {
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, animcontroller.eUpdateAttachment);
}

static void AnimController_InterpolateHandler(QTask* ptQTask) {
    AnimController* ptController = (AnimController*)ptQTask;
    // A stopped controller leaves the output untouched, so the last pose written remains.
    if (!ptController->ptAnim) return;
    AnimController_WritePose(ptController);
    AnimController_nCurrentTime = ptController->nTime;
    // The i-th child is the object of the i-th attach record; it reads its own placement keys.
    int32 i = 0;
    for (QTask* ptChild = QTask_GetFirstChild(ptQTask); ptChild && i < ptController->ptAnim->nAttachObjects; i++) {
        // Fetched before the event, since the child's handler might delete the child.
        QTask* ptNext = QTask_GetNextSibling(ptChild);
        // An object without placement keys has nothing to interpolate.
        if (ptController->ptAnim->ptAttachObjects[i].ptFirstKey)
            QTask_TriggerOptionalQTaskEventNoContext(ptChild, animcontroller.eInterpolate);
        ptChild = ptNext;
    }
}

static void AnimController_MagicObjEnterHandler(QTask* ptQTask, void* pxContext) {
    QTask_TriggerOptionalEventOnEachChild(ptQTask, animcontroller.eMagicObjEnter, pxContext);
}

static void AnimController_RemoveHandler(QTask* ptQTask, void* pxContext) {
    ((Animator*)ptQTask)->isRegistered = 0;
    // The flag set above also decides whether objects attached by a later start are registered, so
    // they match the ones told here.
    QTask_TriggerOptionalEventOnEachChild(ptQTask, DynCubeObj_GetRemoveEvent(), pxContext);
}

static void AnimController_RegisterHandler(QTask* ptQTask, void* pxContext) {
    ((Animator*)ptQTask)->isRegistered = 1;
    QTask_TriggerOptionalEventOnEachChild(ptQTask, DynCubeObj_GetRegisterEvent(), pxContext);
}

AnimController* AnimController_New(QTask* ptParent, QTask* ptModel, const uint8* ptSkeleton) {
    AnimControllerCreate tCreate{ptModel, ptSkeleton};
    return (AnimController*)QTask_New(ptParent, animcontroller.eType, &tCreate, __FILE__, __LINE__);
}

void AnimController_RegisterTaskType(void) {
    memset(animcontroller.axDefaultMask, 1, sizeof(animcontroller.axDefaultMask));
    // Looked up before the handler table is built, because the table copies the event numbers.
    // Only an event made here is deleted again at unregistration.
    animcontroller.eInterpolate = AnimController_FindEvent("Interpolate", 0);
    animcontroller.isOwnInterpolate = animcontroller.eInterpolate == QTASK_MAX_EVENTS;
    if (animcontroller.isOwnInterpolate)
        animcontroller.eInterpolate = QTask_NewQTaskEventNoContext(QTask_GetBaseType(), "Interpolate");
    animcontroller.eUpdateAttachment = AnimController_FindEvent("UpdateAttachment", 0);
    animcontroller.eMagicObjEnter = AnimController_FindEvent("MagicObjEnter", 1);
    const QTaskHandlerRow atHandlers[] = {
        {QTASK_EVENT_CREATE, AnimController_CreateHandler},
        {QTASK_EVENT_RUN, AnimController_RunHandler},
        {QTASK_EVENT_DELETE, AnimController_DeleteHandler},
        {animcontroller.eInterpolate, AnimController_InterpolateHandler},
        {DynCubeObj_GetRemoveEvent(), AnimController_RemoveHandler},
        {DynCubeObj_GetRegisterEvent(), AnimController_RegisterHandler},
    };
    const TaskTypeDesc tDesc = {"AnimController", (int32)sizeof(AnimController), QTask_GetBaseType(),
                                TASKTYPEDESC_NONE, TASKTYPEDESC_TABLE(atHandlers)};
    animcontroller.eType = TaskTypeDesc_Register(&tDesc);
    // The attachment and magic-object events exist once their modules are registered.
    if (animcontroller.eUpdateAttachment != QTASK_MAX_EVENTS)
        QTask_LinkQTaskEventHandlerNoContext(animcontroller.eType, animcontroller.eUpdateAttachment,
                                             AnimController_UpdateAttachmentHandler, __FILE__, __LINE__);
    // Linked separately, as a missing event cannot stand in the table. If its module registers
    // later than this one, the controller does not forward the event.
    if (animcontroller.eMagicObjEnter != QTASK_MAX_EVENTS)
        QTask_LinkQTaskEventHandler(animcontroller.eType, animcontroller.eMagicObjEnter, AnimController_MagicObjEnterHandler,
                                    __FILE__, __LINE__);
}

void AnimController_UnregisterTaskType(void) {
    // The type goes first, since its handlers refer to the event deleted next. Clearing the
    // ownership flag keeps a second call from deleting the event twice.
    TaskTypeDesc_Unregister(&animcontroller.eType);
    if (animcontroller.isOwnInterpolate) QTask_DeleteEventNoContext(animcontroller.eInterpolate);
    animcontroller.isOwnInterpolate = 0;
    animcontroller.eInterpolate = QTASK_MAX_EVENTS;
}
