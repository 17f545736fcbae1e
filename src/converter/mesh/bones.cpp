// The bone hierarchy of the model or animation being described (Bone, BuildHierarchy), and the
// conversion scale (SetScale). The stored order is fixed once by BuildHierarchy; every bone id
// written to a file is a position in that order.
#include "converter/mesh/bones.h"

#include <cstdio>
#include <cstring>

#include "base/bytes.h"
#include "converter/zarvelapi.h"
#include "script/script.h"

// Keeps one pointer to the skeleton being described and one scale factor, both shared by the
// script commands and the direct calls. A skeleton is prepared with Bones_Init and made current
// with Bones_SetHierarchy; Bones_Bone then adds bones in declared order, and Bones_BuildHierarchy
// turns them into the stored order and two byte tables. After that, callers translate a declared
// number with Bones_GetBoneIndex or find a name by stored position. The scale is multiplied in as
// a bone is declared, so it has to be set beforehand.
static Hierarchy* Bones_ptHierarchy;
static float Scale_vScale = 1.0f;

// Clears the marks that Bones_Bone tests: a stale isActive would make a fresh bone look declared
// twice, and a stale isBuilt would refuse every new one.
void Bones_Init(Hierarchy* ptHierarchy) {
    ptHierarchy->isBuilt = 0;
    ptHierarchy->nBones = 0;
    for (BoneNode& tBone : ptHierarchy->atBone) {
        tBone.isActive = 0;
        tBone.nChildren = 0;
        tBone.zName[0] = 0;
        tBone.isKeyAtTimeZero = 0;
        tBone.ptParentBone = nullptr;
    }
}

void Bones_SetHierarchy(Hierarchy* ptHierarchy) { Bones_ptHierarchy = ptHierarchy; }
Hierarchy* Bones_GetHierarchy(void) { return Bones_ptHierarchy; }

// The result is the position set by Bones_BuildHierarchy, so it is meaningful once that has run.
// Without a current hierarchy, or for a number out of range, the answer is -1 as well.
int32 Bones_GetBoneIndex(int32 nBone) {
    if (nBone == -1) return -1;
    if (!Bones_ptHierarchy || nBone < 0 || nBone >= Bones_ptHierarchy->nBones) return -1;
    return (int32)Bones_ptHierarchy->atBone[nBone].nIndex;
}

// Searches by stored position, not by declared number, so it walks the bones instead of indexing
// the array.
const char* Bones_GetBoneName(int32 nIndex) {
    if (!Bones_ptHierarchy) return "World";
    for (int32 i = 0; i < Bones_ptHierarchy->nBones && i < BONES_MAX; i++)
        if (Bones_ptHierarchy->atBone[i].isActive && (int32)Bones_ptHierarchy->atBone[i].nIndex == nIndex)
            return Bones_ptHierarchy->atBone[i].zName;
    return "World";
}

float Scale_Get(void) { return Scale_vScale; }
void Scale_Set(float vScale) { Scale_vScale = vScale; }

// Bones come parents first, each index once and without gaps: anything else would give a
// hierarchy that counts bones it cannot reach, so it is refused here.
void Bones_Bone(int32 nIndex, const char* zName, int32 nParent, float x, float y, float z) {
    Hierarchy* ptHier = Bones_ptHierarchy;
    if (!ptHier) {
        zvError("Bone(): No model or animation is being described.");
        return;
    }
    if (nIndex < 0 || nIndex >= BONES_MAX) {
        zvError("Invalid bone index %d", nIndex);
        return;
    }
    if (strlen(zName) >= BONES_NAME_SIZE) {
        zvError("Bone(): The name of bone %d is longer than %d characters.", nIndex, BONES_NAME_SIZE - 1);
        return;
    }
    if (nParent < -1 || nParent >= BONES_MAX) {
        zvError("Invalid bone index %d", nParent);
        return;
    }
    if (ptHier->isBuilt) {
        zvError("Bone(): The hierarchy is already built; bone %d is not added.", nIndex);
        return;
    }
    // Bones have to arrive as 0, 1, 2 and so on: with three declared, 3 is the one index accepted.
    if (ptHier->atBone[nIndex].isActive || nIndex != ptHier->nBones) {
        zvError("Bone(): Bone %d is declared twice or out of order (expected bone %d).", nIndex, ptHier->nBones);
        return;
    }
    // The parent must already be active, so its number is lower than the child's and no chain of
    // parents can loop. A bone naming itself fails here too, because it becomes active at the end.
    if (nParent >= 0 && !ptHier->atBone[nParent].isActive) {
        zvError("Bone(): The parent %d of bone %d is not declared.", nParent, nIndex);
        return;
    }
    for (int32 i = 0; i < ptHier->nBones; i++) {
        if (!strcmp(ptHier->atBone[i].zName, zName)) {
            zvError("Bone(): Bone name \"%s\" is used twice.", zName);
            return;
        }
    }
    BoneNode* ptBone = &ptHier->atBone[nIndex];
    snprintf(ptBone->zName, sizeof(ptBone->zName), "%s", zName);
    ptBone->ptParentBone = nParent >= 0 ? &ptHier->atBone[nParent] : nullptr;
    if (ptBone->ptParentBone) ptBone->ptParentBone->nChildren++;
    ptBone->tPosition[0] = x * Scale_vScale;
    ptBone->tPosition[1] = y * Scale_vScale;
    ptBone->tPosition[2] = z * Scale_vScale;
    ptHier->nBones++;
    ptBone->nChildren = 0;
    ptBone->isActive = 1;
}

int Bones_BuildHierarchy(void) {
    Hierarchy* ptHier = Bones_ptHierarchy;
    if (!ptHier) {
        zvError("BuildHierarchy(): No model or animation is being described.");
        return 0;
    }
    if (ptHier->nBones <= 0 || ptHier->atBone[0].ptParentBone) {
        zvError("BuildHierarchy(): Bone 0 must be declared and have no parent.");
        return 0;
    }
    // The queue is both worklist and result: a bone's place in it is its stored position. With
    // root 0, its children 1 "leg" and 2 "arm", and bone 3 below "leg", the queue becomes 0, 2, 1,
    // 3, so declared bone 1 gets position 2.
    int32 aiQueue[BONES_MAX];
    int32 nQueue = 0;
    aiQueue[nQueue++] = 0;
    for (int32 iHead = 0; iHead < nQueue; iHead++) {
        BoneNode* ptBone = &ptHier->atBone[aiQueue[iHead]];
        ptBone->nIndex = (uint32)iHead;
        ptHier->anChildren[iHead] = ptBone->nChildren;
        memcpy(ptHier->atPosition[iHead], ptBone->tPosition, sizeof(ptBone->tPosition));
        int32 iFirst = nQueue;
        for (int32 i = 0; i < ptHier->nBones; i++)
            if (ptHier->atBone[i].ptParentBone == ptBone) aiQueue[nQueue++] = i;
        // Siblings by name, byte-wise (an insertion sort keeps equal names in declared order).
        for (int32 i = iFirst + 1; i < nQueue; i++) {
            int32 iBone = aiQueue[i];
            int32 j = i;
            for (; j > iFirst && strcmp(ptHier->atBone[aiQueue[j - 1]].zName, ptHier->atBone[iBone].zName) > 0; j--)
                aiQueue[j] = aiQueue[j - 1];
            aiQueue[j] = iBone;
        }
    }
    int32 nBones = ptHier->nBones;
    // The child counts, one byte a bone, are padded to a multiple of four before the floats begin.
    // Five bones give 8 bytes of counts and 60 of positions, 68 in all; 256 bones give 3328, which
    // fits the table.
    uint32 nPadded = ((uint32)nBones + 3u) & ~3u;
    memset(ptHier->aHierData, 0, sizeof(ptHier->aHierData));
    memcpy(ptHier->aHierData, ptHier->anChildren, (size_t)nBones);
    uint8* pnOut = ptHier->aHierData + nPadded;
    for (int32 i = 0; i < nBones; i++) {
        for (int32 k = 0; k < 3; k++, pnOut += 4) Bytes_PutF32(pnOut, ptHier->atPosition[i][k]);
    }
    ptHier->nHierDataSize = nPadded + 12u * (uint32)nBones;
    memset(ptHier->aNameData, 0, sizeof(ptHier->aNameData));
    for (int32 i = 0; i < nBones; i++) {
        const BoneNode* ptBone = &ptHier->atBone[i];
        // strncpy fills a shorter name up with zeros; a name of 16 characters or more takes the
        // whole field and has no terminator.
        strncpy((char*)ptHier->aNameData + ptBone->nIndex * BONES_FILE_NAME_SIZE, ptBone->zName, BONES_FILE_NAME_SIZE);
    }
    ptHier->nNameDataSize = (uint32)nBones * BONES_FILE_NAME_SIZE;
    ptHier->isBuilt = 1;
    return 1;
}

/*
==============================================================================
COMMANDS
==============================================================================
*/

static ScriptValue* Bones_BoneCommand(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    // One byte more than the limit, so a name of 256 characters fits here whole and Bones_Bone can
    // see its length and refuse it.
    char zName[BONES_NAME_SIZE + 1];
    int32 nIndex = Script_GetIntArg(ptArgList, 0);
    Script_GetStringArg(ptArgList, 1, zName, sizeof(zName));
    int32 nParent = Script_GetIntArg(ptArgList, 2);
    float x = (float)Script_GetFloatArg(ptArgList, 3);
    float y = (float)Script_GetFloatArg(ptArgList, 4);
    float z = (float)Script_GetFloatArg(ptArgList, 5);
    Bones_Bone(nIndex, zName, nParent, x, y, z);
    return ScriptValue_SetInt(ptResult, 0);
}

static ScriptValue* Bones_BuildHierarchyCommand(ScriptValue* ptResult, void*, ScriptArgList*) {
    Bones_BuildHierarchy();
    return ScriptValue_SetInt(ptResult, 0);
}

static ScriptValue* Scale_SetScaleCommand(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    Scale_vScale = (float)Script_GetFloatArg(ptArgList, 0);
    return ScriptValue_SetInt(ptResult, 0);
}

// Starts with no current hierarchy, so Bone and BuildHierarchy report an error until one is set.
void Bones_RegisterCommands(void) {
    Bones_ptHierarchy = nullptr;
    Scale_vScale = 1.0f;
    Script_RegisterFunction("Bone", Bones_BoneCommand, nullptr, 6);
    Script_RegisterFunction("BuildHierarchy", Bones_BuildHierarchyCommand, nullptr, 0);
    Script_RegisterFunction("SetScale", Scale_SetScaleCommand, nullptr, 1);
}

void Bones_Exit(void) { Bones_ptHierarchy = nullptr; }
