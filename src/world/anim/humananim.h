// Human animation: every person has a full-body and an upper-body channel, each played by a pair of
// AnimControllers that alternate so that a new animation blends in from the previous one, combined
// by three AnimBlenders (full body, upper body, and the overlay between the two). Per human skeleton
// an AnimatedInfo slot keeps the body-part masks and the bone-to-body-zone table of hit detection.
//
// The human record, its animation-index table and its weapon type's two animation sets belong to
// the human and weapon code; they are reached through the slot record HumanAnimSlots, which that
// code installs.
#pragma once

#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/slots.h"
#include "base/vector3.h"
#include "world/anim/animblender.h"
#include "world/anim/animcontroller.h"

#define HUMANANIM_MAX_SKELETONS 3
#define HUMANANIM_SET_SIZE 239
// Set numbers played backwards.
#define HUMANANIM_SET_BACKWARD_A 233
#define HUMANANIM_SET_BACKWARD_B 235

// The fields of the human record that this module owns.
struct HumanAnimState {
    AnimController* ptFullBody;
    AnimController* ptUpperBody;
    AnimController* aptFullBodyPair[2];
    AnimController* aptUpperBodyPair[2];
    AnimBlender* ptFullBodyBlender;
    AnimBlender* ptUpperBodyBlender;
    AnimBlender* ptOverlayBlender;
    int32 isUpperBodyEnabled;
    int32 nFullBodyAnimIndex;
    int32 nUpperBodyAnimIndex;
    int32 nHeadBone, nCenterBone, nLowerBodyBone, nUpperBodyBone, nShouldersBone;
};

struct AnimatedInfo {
    const uint8* pxSkeletonKey;  // null: free
    uint8 aWholeBodyMask[ANIMRES_MAX_BONES];
    uint8 aTorsoMask[ANIMRES_MAX_BONES];
    uint8 aLegsMask[ANIMRES_MAX_BONES];
    int32 anBodyZone[ANIMRES_MAX_BONES];
    int32 nRefCount;
};

// A weapon type's animation set: 239 headers by set number and the skeleton they were made for.
struct HumanAnimSet {
    AnimHeader* aptAnim[HUMANANIM_SET_SIZE];
    const uint8* ptSkeleton;
};

// What the human animation needs of the humans above it: a slot record, which the humans install.
// Only the humans call this module, so the state and skeleton slots are always filled when it runs.
// SLOT(name, what an empty slot means, function type)
#define HUMANANIM_SLOTS(SLOT)                                                                                          \
    SLOT(pfGetState, "no human is animated (only the humans call this module)", HumanAnimState*(QTask* ptHuman))       \
    /* The skeleton key of the human's model. */                                                                       \
    SLOT(pfGetSkeleton, "no human is animated (only the humans call this module)", const uint8*(QTask* ptHuman))       \
    /* The set number of the human's animation number nIndex (its index table). */                                     \
    SLOT(pfGetSetNumber, "the animations by number play nothing", int32(QTask* ptHuman, int32 nIndex))                 \
    /* The current weapon type's first and second sets (either null; both null without a weapon). */                   \
    SLOT(pfGetWeaponSets, "the humans' animations come from no weapon's sets",                                         \
         void(QTask* ptHuman, const HumanAnimSet** pptFirst, const HumanAnimSet** pptSecond))

struct HumanAnimSlots {
    HUMANANIM_SLOTS(SLOT_FIELD)
};
// HumanAnim_GetSlots, HumanAnim_InstallSlots, HumanAnim_RemoveSlots, HumanAnim_GetSlotTable.
SLOTS_DECLARE(HumanAnim, HumanAnimSlots);

void HumanAnim_Init(QTask* ptHuman, int isUpperBodyEnabled);
void HumanAnim_Release(QTask* ptHuman);
void HumanAnim_PlayFullBody(QTask* ptHuman, AnimHeader* ptAnim, int32 nStartTime, float vBlendSeconds);
void HumanAnim_PlayFullBodyByIndex(QTask* ptHuman, int32 nIndex, int32 nStartTime, float vBlendSeconds);
void HumanAnim_PlayFullBodyFromEnd(QTask* ptHuman, int32 nIndex, float vBlendSeconds);
void HumanAnim_PlayUpperBody(QTask* ptHuman, AnimHeader* ptAnim, int32 nStartTime, float vBlendSeconds);
void HumanAnim_PlayUpperBodyByIndex(QTask* ptHuman, int32 nIndex, int32 nStartTime, float vBlendSeconds);
void HumanAnim_PlayUpperBodyByName(QTask* ptHuman, const char* zAnimName, int32 nStartTime, float vBlendSeconds);
void HumanAnim_BlendOutUpperBody(QTask* ptHuman, float vBlendSeconds);
void HumanAnim_SetSpeed(QTask* ptHuman, float vFactor);
int HumanAnim_IsBlendDone(QTask* ptHuman);
// The hand weapon point (the first "WeaponMagicObj" child of the shown animator), or the human's
// position 1 m up with its orientation.
void HumanAnim_GetWeaponPoint(QTask* ptHuman, Vector3d* ptPosition, Matrix3* ptOrientation);
AnimatedInfo* HumanAnim_FindAnimatedInfo(const uint8* ptSkeleton);
void HumanAnim_SetBodyZone(const uint8* ptSkeleton, const char* zBoneName, int32 nZone);
int32 HumanAnim_GetBodyZone(const uint8* ptSkeleton, int32 nBone);
void HumanAnim_AdvanceFullBody(QTask* ptHuman);
const char* HumanAnim_GetFullBodyAnimName(QTask* ptHuman);
const char* HumanAnim_GetUpperBodyAnimName(QTask* ptHuman);
uint32 HumanAnim_GetFullBodyFlags(QTask* ptHuman);
uint32 HumanAnim_GetUpperBodyFlags(QTask* ptHuman);
int32 HumanAnim_GetFullBodyLastFrame(QTask* ptHuman);
float HumanAnim_GetFullBodyPosition(QTask* ptHuman);
int HumanAnim_IsFullBodyEnded(QTask* ptHuman);
