// Fuzzes the animation file reader: any bytes are read into a header or refused, and a header that
// was read is played as a controller plays it (a walk to times forward, backward and past both
// ends, the pose at each), which must stay inside its event stream and its bones.
#include <cstring>

#include "fuzz_support.h"
#include "world/anim/animcontroller.h"
#include "world/anim/animres.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pnData, size_t nSize) {
    if (!FuzzAccept(nSize)) return 0;
    char zError[160];
    AnimHeader* ptHeader = AnimRes_ReadImage(pnData, (int32)nSize, zError, (int32)sizeof(zError));
    if (!ptHeader) return 0;
    uint8 aMask[ANIMRES_MAX_BONES];
    AnimRes_BuildBoneMask(aMask, ptHeader->axHierarchy.data(), ptHeader->nBones - 1);
    // A controller record outside the task system: no model, so no attached objects or triggers.
    static AnimController tController;
    static const AnimEvent* aptKey[ANIMRES_MAX_BONES];
    static Bone atPose[ANIMRES_MAX_BONES];
    memset(&tController, 0, sizeof(tController));
    List_Init(&tController.tAnimator.tQTask.tQTaskChildren);
    Animator* ptAnimator = &tController.tAnimator;
    ptAnimator->nBones = ptHeader->nBones;
    ptAnimator->pxBoneMask = aMask;
    ptAnimator->ptPose = atPose;
    ptAnimator->pvRootOffset = &ptAnimator->vOwnRoot;
    ptAnimator->pisPoseChanged = &ptAnimator->isOwnPoseChanged;
    tController.aptBoneKey = aptKey;
    try {
        AnimController_SetAnimation(&tController, ptHeader, ptHeader->nLastFrame / 2);
        for (int32 nTime : {ptHeader->nLastFrame + 7, -5, 160, ptHeader->nLastFrame, 0}) {
            AnimController_RunEvents(&tController, nTime);
            AnimController_WritePose(&tController);
            AnimController_SetSmooth(&tController, 1);
        }
    } catch (const FuzzErrorExit&) {
        // An unknown event type ends the program: refused input.
    }
    AnimRes_FreeHeader(ptHeader);
    return 0;
}
