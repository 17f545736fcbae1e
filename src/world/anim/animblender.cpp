// Animation blenders: two animators under one task, blended over a number of animation ticks.
// Used by the human animation (three per human) and the bone objects. Invariant: an evaluation
// points its inputs' outputs at its own scratch poses or output, and back at its output after it,
// so no input keeps the address of a pose on the stack.
#include "world/anim/animblender.h"

#include <cstring>

#include "app/tasktypedesc.h"
#include "base/error.h"
#include "world/qobj.h"
#include "world/world.h"

// Mixes the poses of a source and a target animator into one output, moving from source to target
// as run events advance the elapsed ticks. Starting a blend resets the counter and hands the world
// registration from source to target. The interpolate event then makes each needed input write its
// pose, and the results are combined per bone by the masks of the blender and of both inputs.
// Since a blender answers the same interpolate event as its inputs, one blender can feed another.
// The type and event numbers kept here are filled at registration, which must come before a
// blender is made.
static struct {
    uint16 eType;
    uint16 eUpdateAttachment;
    uint16 eMagicObjEnter;
} animblender = {QTASK_TYPE_UNDEFINED, QTASK_MAX_EVENTS, QTASK_MAX_EVENTS};

uint16 AnimBlender_GetType(void) { return animblender.eType; }

static int Animator_IsStopped(const Animator* ptAnimator) { return (ptAnimator->nFlags & ANIMCONTROLLER_STOPPED) != 0; }

// Stops the source when it is a controller (a blender has nothing to stop).
static void AnimBlender_StopSource(AnimBlender* ptBlender) {
    Animator* ptSource = ptBlender->ptSource;
    // The cast below holds only for this exact type, so the type is compared first.
    if (ptSource && QTask_GetType(&ptSource->tQTask) == AnimController_GetType())
        AnimController_Stop((AnimController*)ptSource);
}

// Begins a new blend at once, dropping any progress of the old one. It does not reparent the
// inputs: AnimBlender_New does that for its own pair, and run events reach only children.
void AnimBlender_Start(AnimBlender* ptBlender, Animator* ptSource, Animator* ptTarget, int32 nTicks) {
    Animator* ptAnimator = &ptBlender->tAnimator;
    ptBlender->nStep = ANIMCONTROLLER_DEFAULT_SPEED;
    ptBlender->ptSource = ptSource;
    ptBlender->ptTarget = ptTarget;
    ptBlender->nElapsed = 0;
    ptBlender->nDuration = nTicks;
    // Only the done mark is cleared; the stop-source choice carries over from one blend to the
    // next.
    ptAnimator->nFlags &= ~ANIMBLENDER_DONE;
    // With a length of 0 there is nothing to wait for: the blend is done here, and the next
    // evaluation takes the finished path instead of dividing by the duration.
    if (nTicks == 0) {
        ptAnimator->nFlags |= ANIMBLENDER_DONE;
        if (ptAnimator->nFlags & ANIMBLENDER_STOPSOURCE) AnimBlender_StopSource(ptBlender);
    }
    DynCubeObjRemoveContext tRemove{World_ptCurrentWorld};
    // The source leaves the world even when the blender itself is not registered. The target
    // enters only if the blender is registered; otherwise AnimBlender_RegisterHandler passes the
    // event on later.
    if (ptSource) QTask_TriggerOptionalQTaskEvent(&ptSource->tQTask, DynCubeObj_GetRemoveEvent(), &tRemove);
    if (ptAnimator->isRegistered && ptTarget) {
        DynCubeObjRegisterContext tRegister{0, World_ptCurrentWorld, 2};
        QTask_TriggerOptionalQTaskEvent(&ptTarget->tQTask, DynCubeObj_GetRegisterEvent(), &tRegister);
    }
}

// Beyond stopping the source at the end of a blend, this flag decides who gets the attachment
// update: the target alone when on, all children when off.
void AnimBlender_SetStopSource(AnimBlender* ptBlender, int isOn) {
    if (isOn)
        ptBlender->tAnimator.nFlags |= ANIMBLENDER_STOPSOURCE;
    else
        ptBlender->tAnimator.nFlags &= ~ANIMBLENDER_STOPSOURCE;
}

// The pointer is kept, not the bytes, so the mask must outlive its use here. It must not be null
// and needs ANIMRES_MAX_BONES entries, because AnimBlender_WritePose reads that many.
void AnimBlender_SetBoneMask(AnimBlender* ptBlender, const uint8* pxMask) { ptBlender->tAnimator.pxBoneMask = pxMask; }

/*
==============================================================================
BLENDING
==============================================================================
*/

// Lets an input write its pose into ptPose (null: none) with its root at pvRoot and its selection
// pxMask for this one evaluation.
static void AnimBlender_Evaluate(Animator* ptInput, Bone* ptPose, Vector3* pvRoot, const uint8* pxMask) {
    // Only the mask is put back afterwards. The pose and root pointers stay on what the caller
    // passed, often its stack, so the caller must redirect them before it returns.
    const uint8* pxOldMask = ptInput->pxBoneMask;
    ptInput->ptPose = ptPose;
    ptInput->pvRootOffset = pvRoot;
    ptInput->pxBoneMask = pxMask;
    QTask_TriggerOptionalQTaskEventNoContext(&ptInput->tQTask, AnimController_GetInterpolateEvent());
    ptInput->pxBoneMask = pxOldMask;
}

void AnimBlender_WritePose(AnimBlender* ptBlender) {
    Animator* ptAnimator = &ptBlender->tAnimator;
    Animator* ptSource = ptBlender->ptSource;
    Animator* ptTarget = ptBlender->ptTarget;
    if (!ptSource || !ptTarget) return;
    Bone* ptPose = ptAnimator->ptPose;
    const uint8* pxMask = ptAnimator->pxBoneMask;
    int32 nBones = ptAnimator->nBones;
    // Both roots start from the current offset, so an input that is not evaluated or writes no
    // root leaves a usable value.
    Vector3 vSource = *ptAnimator->pvRootOffset, vTarget = *ptAnimator->pvRootOffset;
    // A stopped target gives no pose: the selected bones turn to identity, the root stays as it
    // is, and the inputs' pointers have not been touched yet.
    if (Animator_IsStopped(ptTarget)) {
        if (ptPose)
            for (int32 b = 0; b < nBones; b++)
                if (pxMask[b]) Math_QuatIdentity(&ptPose[b].tRotation);
        return;
    }
    const uint8* pxSourceMask = ptSource->pxBoneMask;
    const uint8* pxTargetMask = ptTarget->pxBoneMask;
    if (ptBlender->nElapsed < ptBlender->nDuration && !Animator_IsStopped(ptSource)) {
        // The target's share: 5 ticks elapsed of 20 give 0.25, so a root X of 10 in the source and
        // 20 in the target becomes 12.5.
        float w = (float)ptBlender->nElapsed / (float)ptBlender->nDuration;
        w = w < 0.0f ? 0.0f : (w > 1.0f ? 1.0f : w);
        Bone atSource[ANIMRES_MAX_BONES], atTarget[ANIMRES_MAX_BONES];
        // Each input writes into its own scratch pose under its own mask, since a bone shown by
        // both needs both rotations at once. Without an output pose only the roots are worked out.
        AnimBlender_Evaluate(ptSource, ptPose ? atSource : nullptr, &vSource, pxSourceMask);
        AnimBlender_Evaluate(ptTarget, ptPose ? atTarget : nullptr, &vTarget, pxTargetMask);
        if (pxMask[0]) {
            Vector3* pvRoot = ptAnimator->pvRootOffset;
            if (!pxSourceMask[0])
                *pvRoot = vTarget;
            else if (pxTargetMask[0])
                *pvRoot = Vector3{vSource.vX + (vTarget.vX - vSource.vX) * w, vSource.vY + (vTarget.vY - vSource.vY) * w,
                                  vSource.vZ + (vTarget.vZ - vSource.vZ) * w};
            else
                *pvRoot = vSource;
        }
        if (ptPose)
            for (int32 b = 0; b < nBones; b++) {
                if (!pxMask[b]) continue;
                // A bone outside the target's mask takes the source's rotation unblended, one only
                // the target shows takes the target's, and one in both is interpolated.
                if (!pxTargetMask[b])
                    ptPose[b].tRotation = atSource[b].tRotation;
                else if (pxSourceMask[b])
                    Math_QuatSlerp(&ptPose[b].tRotation, &atSource[b].tRotation, &atTarget[b].tRotation, w);
                else
                    ptPose[b].tRotation = atTarget[b].tRotation;
            }
    } else {
        uint8 axSelect[ANIMRES_MAX_BONES];
        // Equal mask pointers mean that the source shows nothing the target does not, so its
        // evaluation is skipped.
        if (pxSourceMask != pxTargetMask && !Animator_IsStopped(ptSource)) {
            // What only the source still shows, straight into the output.
            for (int32 b = 0; b < ANIMRES_MAX_BONES; b++) axSelect[b] = pxMask[b] && pxSourceMask[b] && !pxTargetMask[b];
            AnimBlender_Evaluate(ptSource, ptPose, &vSource, axSelect);
        }
        // The two selections never overlap, so both inputs can write into the same output. If the
        // blender and source select bones 2 and 3 and the target only bone 3, the source writes 2
        // and the target 3. The array can be refilled because AnimBlender_Evaluate has already put
        // the source's own mask back.
        for (int32 b = 0; b < ANIMRES_MAX_BONES; b++) axSelect[b] = pxTargetMask[b] && pxMask[b];
        AnimBlender_Evaluate(ptTarget, ptPose, &vTarget, axSelect);
        if (pxMask[0]) *ptAnimator->pvRootOffset = pxTargetMask[0] ? vTarget : vSource;
    }
    // Both inputs write to the blender's output again until the next evaluation.
    ptSource->ptPose = ptTarget->ptPose = ptPose;
    // This must follow both branches: the roots used above are locals, and the inputs still point
    // at them.
    ptSource->pvRootOffset = ptTarget->pvRootOffset = ptAnimator->pvRootOffset;
}

/*
==============================================================================
HANDLERS
==============================================================================
*/

static void AnimBlender_CreateHandler(QTask* ptQTask, void* pxContext) {
    AnimBlender* ptBlender = (AnimBlender*)ptQTask;
    const AnimBlenderCreate* ptCreate = (const AnimBlenderCreate*)pxContext;
    Animator* ptAnimator = &ptBlender->tAnimator;
    // Flags are cleared before the start below, so a new blender never stops its first source.
    ptAnimator->nFlags = 0;
    ptAnimator->pxBoneMask = AnimController_GetDefaultMask();
    QTask* ptModel = ptCreate ? ptCreate->ptModel : nullptr;
    AnimController_SetModelOutput(ptAnimator, ptModel);
    AnimPose tPose{nullptr, 0, nullptr, nullptr};
    const AnimModelSlots* ptModelSlots = AnimController_GetSlots();
    if (ptModel) Slots_Call(ptModelSlots->pfGetPose, ptModel, &tPose);
    // The limit keeps the bone loops inside the scratch arrays, which hold ANIMRES_MAX_BONES.
    // Without a model the count is 0 and no rotation is written.
    ptAnimator->nBones = tPose.nBones > ANIMRES_MAX_BONES ? ANIMRES_MAX_BONES : tPose.nBones;
    // Set before AnimBlender_Start, which registers the target only for a registered blender.
    ptAnimator->isRegistered = 1;
    if (ptCreate) AnimBlender_Start(ptBlender, ptCreate->ptSource, ptCreate->ptTarget, ptCreate->nTicks);
}

static void AnimBlender_RunHandler(QTask* ptQTask) {
    AnimBlender* ptBlender = (AnimBlender*)ptQTask;
    if (ptBlender->nElapsed < ptBlender->nDuration) {
        // The last step may pass the duration. The pose is still marked as changed on that run, so
        // the switch to the finished pose is not missed.
        ptBlender->nElapsed += ptBlender->nStep;
        *ptBlender->tAnimator.pisPoseChanged = 1;
    }
    // This holds on every run after the end, so a stop-source flag set late still takes effect on
    // the next run.
    if (ptBlender->nElapsed >= ptBlender->nDuration) {
        ptBlender->tAnimator.nFlags |= ANIMBLENDER_DONE;
        if (ptBlender->tAnimator.nFlags & ANIMBLENDER_STOPSOURCE) AnimBlender_StopSource(ptBlender);
    }
    // The children run after the counter has moved, whether or not the blend is done.
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
}

static void AnimBlender_InterpolateHandler(QTask* ptQTask) { AnimBlender_WritePose((AnimBlender*)ptQTask); }

static void AnimBlender_UpdateAttachmentHandler(QTask* ptQTask) {
    AnimBlender* ptBlender = (AnimBlender*)ptQTask;
    if (ptBlender->tAnimator.nFlags & ANIMBLENDER_STOPSOURCE) {
        if (ptBlender->ptTarget)
            QTask_TriggerOptionalQTaskEventNoContext(&ptBlender->ptTarget->tQTask, animblender.eUpdateAttachment);
    } else {
        QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, animblender.eUpdateAttachment);
    }
}

static void AnimBlender_MagicObjEnterHandler(QTask* ptQTask, void* pxContext) {
    // Only the target hears of this event; the source is on its way out.
    AnimBlender* ptBlender = (AnimBlender*)ptQTask;
    if (ptBlender->ptTarget) QTask_TriggerOptionalQTaskEvent(&ptBlender->ptTarget->tQTask, animblender.eMagicObjEnter, pxContext);
}

static void AnimBlender_RemoveHandler(QTask* ptQTask, void* pxContext) {
    ((Animator*)ptQTask)->isRegistered = 0;
    // Unlike registering, removal goes to all children, so neither input stays behind in the
    // world.
    QTask_TriggerOptionalEventOnEachChild(ptQTask, DynCubeObj_GetRemoveEvent(), pxContext);
}

static void AnimBlender_RegisterHandler(QTask* ptQTask, void* pxContext) {
    AnimBlender* ptBlender = (AnimBlender*)ptQTask;
    ptBlender->tAnimator.isRegistered = 1;
    // The source is left out, as AnimBlender_Start has already removed it.
    if (ptBlender->ptTarget) QTask_TriggerOptionalQTaskEvent(&ptBlender->ptTarget->tQTask, DynCubeObj_GetRegisterEvent(), pxContext);
}

AnimBlender* AnimBlender_New(QTask* ptModel, Animator* ptSource, Animator* ptTarget) {
    // The duration of 0 makes the new blender show its target at once; a timed blend needs a later
    // AnimBlender_Start.
    AnimBlenderCreate tCreate{ptModel, ptSource, ptTarget, 0};
    AnimBlender* ptBlender = (AnimBlender*)QTask_New(ptModel, animblender.eType, &tCreate, __FILE__, __LINE__);
    // Both inputs must be given here. As children they receive the run, remove and attachment
    // events that the blender passes down.
    QTask_ChangeParent(&ptSource->tQTask, &ptBlender->tAnimator.tQTask);
    QTask_ChangeParent(&ptTarget->tQTask, &ptBlender->tAnimator.tQTask);
    return ptBlender;
}

void AnimBlender_RegisterTaskType(void) {
    animblender.eUpdateAttachment = AnimController_FindEvent("UpdateAttachment", 0);
    animblender.eMagicObjEnter = AnimController_FindEvent("MagicObjEnter", 1);
    // The table is built at run time because some event numbers come from getters, which must
    // already return their final values.
    const QTaskHandlerRow atHandlers[] = {
        {QTASK_EVENT_CREATE, AnimBlender_CreateHandler},
        {QTASK_EVENT_RUN, AnimBlender_RunHandler},
        {AnimController_GetInterpolateEvent(), AnimBlender_InterpolateHandler},
        {DynCubeObj_GetRemoveEvent(), AnimBlender_RemoveHandler},
        {DynCubeObj_GetRegisterEvent(), AnimBlender_RegisterHandler},
    };
    const TaskTypeDesc tDesc = {"AnimBlender", (int32)sizeof(AnimBlender), QTask_GetBaseType(), TASKTYPEDESC_NONE,
                                TASKTYPEDESC_TABLE(atHandlers)};
    animblender.eType = TaskTypeDesc_Register(&tDesc);
    // These two events are optional: QTASK_MAX_EVENTS stands for one that was not found, and no
    // handler is linked for it. Linking needs the type number, so it follows the registration.
    if (animblender.eUpdateAttachment != QTASK_MAX_EVENTS)
        QTask_LinkQTaskEventHandlerNoContext(animblender.eType, animblender.eUpdateAttachment,
                                             AnimBlender_UpdateAttachmentHandler, __FILE__, __LINE__);
    if (animblender.eMagicObjEnter != QTASK_MAX_EVENTS)
        QTask_LinkQTaskEventHandler(animblender.eType, animblender.eMagicObjEnter, AnimBlender_MagicObjEnterHandler,
                                    __FILE__, __LINE__);
}

void AnimBlender_UnregisterTaskType(void) { TaskTypeDesc_Unregister(&animblender.eType); }
