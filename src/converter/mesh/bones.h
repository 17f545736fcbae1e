// Bone hierarchies and the conversion scale. Models and animations declare their skeleton with
// Bone calls and fix its stored order with BuildHierarchy: breadth-first from bone 0, each group
// of siblings sorted by name, which is the order every bone id in a model or animation file uses.
#pragma once

#include "base/qtypes.h"

#define BONES_MAX 256
#define BONES_NAME_SIZE 256
#define BONES_FILE_NAME_SIZE 16
#define BONES_HIER_DATA_SIZE 3332

struct BoneNode {
    BoneNode* ptParentBone;
    char zName[BONES_NAME_SIZE];
    uint8 nChildren;
    uint32 isKeyAtTimeZero;
    uint32 isActive;
    uint32 nIndex;
    float tPosition[3];
};

struct Hierarchy {
    uint32 isBuilt;
    int32 nBones;
    uint8 anChildren[BONES_MAX];
    float atPosition[BONES_MAX][3];
    uint32 nHierDataSize;
    uint8 aHierData[BONES_HIER_DATA_SIZE];
    uint32 nNameDataSize;
    uint8 aNameData[BONES_MAX * BONES_FILE_NAME_SIZE];
    BoneNode atBone[BONES_MAX];
};

void Bones_Init(Hierarchy* ptHierarchy);
// The hierarchy that Bone and BuildHierarchy fill (null: none).
void Bones_SetHierarchy(Hierarchy* ptHierarchy);
Hierarchy* Bones_GetHierarchy(void);
// The stored position of a declared bone; -1 for -1.
int32 Bones_GetBoneIndex(int32 nBone);
// The name of the bone at a stored position; "World" when none is there.
const char* Bones_GetBoneName(int32 nIndex);
// The direct forms of the Bone and BuildHierarchy commands; errors go to zvError.
void Bones_Bone(int32 nIndex, const char* zName, int32 nParent, float x, float y, float z);
int Bones_BuildHierarchy(void);
float Scale_Get(void);
void Scale_Set(float vScale);

void Bones_RegisterCommands(void);
void Bones_Exit(void);
