// The aim of a human in its skeleton: bone hooks that bend the spine chain and the head toward
// where the human looks. The bone model's transform update calls a bone's hook once its parent is
// final and before the bone's matrix is made; the hook turns the bone's model-frame rotation, so
// the bones above it follow (the shares of a chain add up along it). Pitch turns about the body's
// right axis (x, positive up), yaw about its vertical axis (z, positive to the left).
//
// The soldier hooks "lower body", "upper body", "shoulders" (its aim) and "head" (the brain's head
// turn); the player hooks "upper body", "shoulders" and "head" (its view pitch). Hooks live in the
// bone records, so a new bone array (a model change) has none until UpdateInternalData runs again.
#pragma once

#include "base/qtypes.h"
#include "world/anim/animcontroller.h"

struct Human;

typedef void (*HumanAimBoneHook)(QTask* ptObject, Bone* ptParent, Bone* ptBone);

// Hooks the bone of that index (nothing for -1 or an index past the bone array).
void HumanAimBones_Hook(Human* h, int32 nBone, HumanAimBoneHook pfHook);
// The index of the named bone in the human's skeleton, -1 without it or without bones.
int32 HumanAimBones_Find(Human* h, const char* zBone);
// The index of a bone record in the human's bone array, -1 when it is not one of them.
int32 HumanAimBones_IndexOf(Human* h, const Bone* ptBone);
// The share of a pitch: negative pitches (down) by one factor, positive (up) by the other.
float HumanAimBones_PitchShare(float vPitch, float vDownShare, float vUpShare);
// Turns the bone's rotation by yaw and then pitch in the model frame; the product counts
// nCountStep on the bone's quaternion (normalised past 1000).
void HumanAimBones_Turn(Bone* ptBone, float vYaw, float vPitch, int32 nCountStep);

// The player's three hooks on its bones (after its model and animation state are set up).
void HumanAimBones_InstallPlayer(Human* h);
