// The aim bone hooks shared by the soldier and the player, and the player's own hook. Called by the
// bone model's transform update through the hooks the humans' UpdateInternalData installs.
#include "gameplay/humans/humanaimbones.h"

#include "base/quaternion.h"
#include "gameplay/humans/human.h"
#include "world/anim/animres.h"

void HumanAimBones_Hook(Human* h, int32 nBone, HumanAimBoneHook pfHook) {
    BoneDynCubeObj* o = &h->tBoneDynCubeObj;
    if (!o->ptBones || nBone < 0 || nBone >= o->nBones) return;
    o->ptBones[nBone].pfBoneHook = pfHook;
}

int32 HumanAimBones_Find(Human* h, const char* zBone) {
    const BoneDynCubeObj* o = &h->tBoneDynCubeObj;
    return o->ptSkeleton && o->ptBones ? AnimRes_FindBoneOrNone(o->ptSkeleton, zBone) : -1;
}

int32 HumanAimBones_IndexOf(Human* h, const Bone* ptBone) {
    const BoneDynCubeObj* o = &h->tBoneDynCubeObj;
    if (!o->ptBones || ptBone < o->ptBones || ptBone >= o->ptBones + o->nBones) return -1;
    return (int32)(ptBone - o->ptBones);
}

float HumanAimBones_PitchShare(float vPitch, float vDownShare, float vUpShare) {
    return vPitch * (vPitch < 0.0f ? vDownShare : vUpShare);
}

void HumanAimBones_Turn(Bone* ptBone, float vYaw, float vPitch, int32 nCountStep) {
    Quaternion tYaw, tPitch, tAim;
    Math_QuatRotationZ(&tYaw, vYaw);
    Math_QuatRotationX(&tPitch, vPitch);
    Math_QuatMul(&tAim, &tYaw, &tPitch);
    // The product adds the two counts and one: the aim's count makes the step.
    tAim.nCount = nCountStep - 1;
    Quaternion tTurned;
    Math_QuatMul(&tTurned, &tAim, &ptBone->tRotation);
    ptBone->tRotation = tTurned;
}

// The player's spine, neck and head each bend by half the share of the view pitch.
#define HUMANAIMBONES_PLAYER_DOWN 0.17777778f
#define HUMANAIMBONES_PLAYER_UP 0.24705882f

static void HumanAimBones_PlayerHook(QTask* ptObject, Bone*, Bone* ptBone) {
    Human* h = Human_From(ptObject);
    if (!h || HumanAimBones_IndexOf(h, ptBone) < 0) return;
    const float vPitch = HumanAimBones_PitchShare(h->vAlpha, HUMANAIMBONES_PLAYER_DOWN, HUMANAIMBONES_PLAYER_UP) * 0.5f;
    HumanAimBones_Turn(ptBone, 0.0f, vPitch, 1);
}

void HumanAimBones_InstallPlayer(Human* h) {
    for (const char* zBone : {"upper body", "shoulders", "head"})
        HumanAimBones_Hook(h, HumanAimBones_Find(h, zBone), HumanAimBones_PlayerHook);
}
