// The animation converter: the commands of an animation description, which collect events in
// the one current animation, and CreateAnim, which runs a description and writes its file.
// Invariant: an animation exists only while CreateAnim runs its description and writes it; every
// event in it names a declared bone of its built hierarchy (or none) and a time that fits in ticks.
#include "converter/mesh/anim.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>

#include "base/error.h"
#include "base/file.h"
#include "base/rgx.h"
#include "converter/mesh/meshconv.h"
#include "converter/zarvelapi.h"
#include "converter/zvargs.h"
#include "converter/zvfile.h"
#include "converter/zvreport.h"
#include "converter/zvwriter.h"
#include "script/script.h"

// Ids named from the most significant byte, so the file holds the characters reversed.
#define ANIMCONV_ID(zId) RGX_ID(zId[3], zId[2], zId[1], zId[0])
#define ANIMCONV_EVENT_HEADER_SIZE 12
#define ANIMCONV_ATTACH_SIZE 80

static Anim* AnimConv_ptAnim;
static Hierarchy* AnimConv_ptOldHierarchy;
static char AnimConv_zDirectory[ANIMCONV_DIRECTORY_SIZE];
static char AnimConv_zSource[ZVFILE_PATH_SIZE];  // the description being run, for the reports
static int AnimConv_isRunning;                   // a description is being run by CreateAnim
static int AnimConv_isLimitReported;

const char* AnimConv_GetDirectory(void) { return AnimConv_zDirectory; }

/*
==============================================================================
EVENTS
==============================================================================
*/

// Byte size of an event of each type the allocator knows; 0 for any other.
static uint16 AnimConv_EventBytes(uint8 nType) {
    switch (nType) {
        case 0: return 12;
        case ANIMEVENT_LINK: return 68;
        case ANIMEVENT_TRANSLATION: return 24;
        case ANIMEVENT_ROTATION: return 72;
        case 5: return 16;
        case ANIMEVENT_TRIGGER: return 32;
        case ANIMEVENT_ATTACHOBJECT: return 44;
        case ANIMEVENT_END: return 12;
        default: return 0;
    }
}

static void AnimConv_Fail(void) {
    if (AnimConv_ptAnim) AnimConv_ptAnim->hasErrors = 1;
}

AnimEvent* AnimConv_NewEvent(uint8 nType) {
    Anim* ptAnim = AnimConv_ptAnim;
    uint16 nBytes = AnimConv_EventBytes(nType);
    if (!nBytes) Error_FatalExit("Unknown AnimEvent type");
    // The end event always has its place: the limit counts it.
    if (nType != ANIMEVENT_END && ptAnim->nEvents >= ANIMCONV_MAX_EVENTS - 1) {
        if (!AnimConv_isLimitReported)
            zvError("Animation %s has more than %d events", AnimConv_zSource, ANIMCONV_MAX_EVENTS - 1);
        AnimConv_isLimitReported = 1;
        ptAnim->hasErrors = 1;
        return nullptr;
    }
    ptAnim->aptEvents.emplace_back();
    AnimEvent* ptEvent = &ptAnim->aptEvents.back();
    ptEvent->nType = nType;
    ptEvent->nArg = 0;
    ptEvent->nSize = (uint16)(nBytes / 4);
    ptEvent->nTime = -1;
    ptEvent->nNext = 0;
    ptEvent->axData.reserve(nBytes - ANIMCONV_EVENT_HEADER_SIZE);  // the command appends the data
    ptAnim->nEvents++;
    ptAnim->nEventDataSize += nBytes;
    return ptEvent;
}

/*
==============================================================================
ARGUMENTS
==============================================================================
*/

// The current animation, or null with a report: events need one.
static Anim* AnimConv_Current(const char* zCommand) {
    if (!AnimConv_ptAnim) zvError("%s(): No animation is being described (AnimInit first).", zCommand);
    return AnimConv_ptAnim;
}

// The stored position of a declared bone (-1 for -1 when bWorld): the hierarchy must be built and
// the bone declared. 0 with a report (the animation then has errors).
static int AnimConv_GetBone(const char* zCommand, int32 nBone, int isWorldAllowed, int32* pnIndex) {
    Hierarchy* ptHier = &AnimConv_ptAnim->tHierarchy;
    if (nBone == -1 && isWorldAllowed) {
        *pnIndex = -1;
        return 1;
    }
    if (nBone < 0 || nBone >= ptHier->nBones || nBone >= BONES_MAX || !ptHier->atBone[nBone].isActive) {
        zvError("%s(): Bone %d is not declared.", zCommand, nBone);
        AnimConv_Fail();
        return 0;
    }
    if (!ptHier->isBuilt) {
        zvError("%s(): Bone %d is used before BuildHierarchy().", zCommand, nBone);
        AnimConv_Fail();
        return 0;
    }
    *pnIndex = (int32)ptHier->atBone[nBone].nIndex;
    return 1;
}

// A description's frame as ticks of 1/4800 s, the game's unit; 0 with a report when it does not fit.
static int AnimConv_GetTicks(const char* zCommand, int32 nFrame, int32* pnTicks) {
    if (nFrame > INT32_MAX / ANIMCONV_TICKS_PER_FRAME || nFrame < INT32_MIN / ANIMCONV_TICKS_PER_FRAME) {
        zvError("%s(): Time %d is out of range.", zCommand, nFrame);
        AnimConv_Fail();
        return 0;
    }
    *pnTicks = nFrame * ANIMCONV_TICKS_PER_FRAME;
    return 1;
}

static float AnimConv_Float(ScriptArgList* ptArgList, int32 nArg) { return (float)Script_GetFloatArg(ptArgList, nArg); }

// Appends nCount float arguments from nArg, multiplied by vScale.
static void AnimConv_PutFloats(std::vector<uint8>* ptData, ScriptArgList* ptArgList, int32 nArg, int32 nCount,
                               float vScale) {
    for (int32 i = 0; i < nCount; i++) ZvWriter_PutF32(ptData, AnimConv_Float(ptArgList, nArg + i) * vScale);
}

// Appends three arguments from nArg as a position multiplied by the conversion scale.
static void AnimConv_PutPosition(std::vector<uint8>* ptData, ScriptArgList* ptArgList, int32 nArg) {
    AnimConv_PutFloats(ptData, ptArgList, nArg, 3, Scale_Get());
}

// Appends an event with its data (already read: reading an argument may run any command,
// which may add events, so no event is held while arguments are read). 0 at the limit.
static int AnimConv_AddEvent(uint8 nType, uint8 nArg, int32 nTicks, std::vector<uint8>* ptData) {
    AnimEvent* ptEvent = AnimConv_NewEvent(nType);
    if (!ptEvent) return 0;
    ptEvent->nArg = nArg;
    ptEvent->nTime = nTicks;
    ptEvent->axData = std::move(*ptData);
    return 1;
}

// A bone's key frame (bone argument 0, time argument 2) with its data: a key at time 0 marks the
// bone (rotations), a negative time makes no event.
static void AnimConv_AddKeyEvent(const char* zCommand, ScriptArgList* ptArgList, uint8 nType, std::vector<uint8>* ptData) {
    if (!AnimConv_Current(zCommand)) return;
    int32 nBone = Script_GetIntArg(ptArgList, 0), nTime = Script_GetIntArg(ptArgList, 2), nIndex = 0, nTicks = 0;
    if (!AnimConv_GetBone(zCommand, nBone, 0, &nIndex)) return;
    if (nTime == 0 && nType == ANIMEVENT_ROTATION) AnimConv_ptAnim->tHierarchy.atBone[nBone].isKeyAtTimeZero = 1;
    if (nTime < 0 || !AnimConv_GetTicks(zCommand, nTime, &nTicks)) return;
    AnimConv_AddEvent(nType, (uint8)nIndex, nTicks, ptData);
}

static ScriptValue* AnimConv_Done(ScriptValue* ptResult) { return ScriptValue_SetInt(ptResult, 0); }

/*
==============================================================================
DESCRIPTION COMMANDS
==============================================================================
*/

static ScriptValue* AnimConv_AnimInit(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    if (!AnimConv_isRunning) {
        zvError("AnimInit(): Only an animation description run by CreateAnim can describe an animation.");
        return AnimConv_Done(ptResult);
    }
    if (AnimConv_ptAnim) {
        zvError("AnimInit(): The animation is already being described.");
        AnimConv_Fail();
        return AnimConv_Done(ptResult);
    }
    Anim* ptAnim = new Anim();
    AnimConv_ptAnim = ptAnim;
    AnimConv_isLimitReported = 0;
    ptAnim->anHeader[2] = 4;
    AnimConv_ptOldHierarchy = Bones_GetHierarchy();
    Bones_Init(&ptAnim->tHierarchy);
    Bones_SetHierarchy(&ptAnim->tHierarchy);
    Script_GetStringArg(ptArgList, 0, ptAnim->zName, sizeof(ptAnim->zName));
    int32 nFrames = Script_GetIntArg(ptArgList, 2), nLast = 0;
    if (nFrames < 1) {
        zvError("AnimInit(): An animation has at least one frame, not %d.", nFrames);
        ptAnim->hasErrors = 1;
    } else {
        AnimConv_GetTicks("AnimInit", nFrames - 1, &nLast);
    }
    ptAnim->vLastFrame = (float)nLast;
    // The game reads word 3 as the loop flag, which is what this argument asks for.
    ptAnim->isRandomAccess = ptAnim->anHeader[3] = Script_GetIntArg(ptArgList, 3) != 0 ? 1 : 0;
    ptAnim->anHeader[4] = (uint32)nLast;
    return AnimConv_Done(ptResult);
}

static ScriptValue* AnimConv_RotationKeyFrameData(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    if (AnimConv_ptAnim && Script_GetNumberOfArguments(ptArgList) < 15) {
        zvError("RotationKeyFrameData(): Needs a bone, a word, a time and 12 numbers.");
        AnimConv_Fail();
        return AnimConv_Done(ptResult);
    }
    // Three groups of four floats (x, y, z, w as the game's quaternions), each followed by a
    // word the game keeps as its product count.
    std::vector<uint8> axData;
    for (int32 g = 0; g < 3; g++) {
        AnimConv_PutFloats(&axData, ptArgList, 3 + 4 * g, 4, 1.0f);
        ZvWriter_Put32(&axData, 0);
    }
    AnimConv_AddKeyEvent("RotationKeyFrameData", ptArgList, ANIMEVENT_ROTATION, &axData);
    return AnimConv_Done(ptResult);
}

static ScriptValue* AnimConv_TranslationKeyFrameData(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    std::vector<uint8> axData;
    AnimConv_PutPosition(&axData, ptArgList, 3);
    AnimConv_AddKeyEvent("TranslationKeyFrameData", ptArgList, ANIMEVENT_TRANSLATION, &axData);
    return AnimConv_Done(ptResult);
}

// A trigger or link: a value argument within 0 .. nMax (the trigger value, the attached object),
// a time and a bone or -1, whose stored position goes in front of the data; 1 when it was added.
static int AnimConv_AddPlacedEvent(const char* zCommand, ScriptArgList* ptArgList, uint8 nType, const int32* aiArg,
                                   int32 nMax, const char* zWhat, std::vector<uint8>* ptData) {
    if (!AnimConv_Current(zCommand)) return 0;
    int32 nValue = Script_GetIntArg(ptArgList, aiArg[0]), nTime = Script_GetIntArg(ptArgList, aiArg[1]);
    int32 nBone = Script_GetIntArg(ptArgList, aiArg[2]), nIndex = -1, nTicks = 0;
    if (nValue < 0 || nValue > nMax) {
        zvError("%s(): %s %d is not 0 .. %d.", zCommand, zWhat, nValue, nMax);
        AnimConv_Fail();
        return 0;
    }
    if (!AnimConv_GetBone(zCommand, nBone, 1, &nIndex) || !AnimConv_GetTicks(zCommand, nTime, &nTicks)) return 0;
    std::vector<uint8> axData;
    ZvWriter_Put32(&axData, (uint32)nIndex);
    if (nType == ANIMEVENT_TRIGGER) ZvWriter_Put32(&axData, (uint32)nValue);  // 16-bit value, 16 bits of 0
    axData.insert(axData.end(), ptData->begin(), ptData->end());
    // The game moves the nArg-th attached object of a link.
    return AnimConv_AddEvent(nType, nType == ANIMEVENT_LINK ? (uint8)nValue : 0, nTicks, &axData);
}

static ScriptValue* AnimConv_TriggerData(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    static const int32 aiArg[3] = {1, 2, 3};  // value, time, bone
    std::vector<uint8> axData;
    AnimConv_PutPosition(&axData, ptArgList, 4);
    AnimConv_AddPlacedEvent("TriggerData", ptArgList, ANIMEVENT_TRIGGER, aiArg, 65535, "Trigger value", &axData);
    return AnimConv_Done(ptResult);
}

static ScriptValue* AnimConv_LinkEvent(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    static const int32 aiArg[3] = {0, 1, 2};  // attached object, time, bone
    // The game reads the matrix column by column; the description gives it row by row.
    std::vector<uint8> axData;
    for (int32 nColumn = 0; nColumn < 3; nColumn++)
        for (int32 nRow = 0; nRow < 3; nRow++) ZvWriter_PutF32(&axData, AnimConv_Float(ptArgList, 3 + 3 * nRow + nColumn));
    ZvWriter_Put32(&axData, 0);  // the product count of a matrix just built
    AnimConv_PutPosition(&axData, ptArgList, 12);
    AnimConv_AddPlacedEvent("LinkEvent", ptArgList, ANIMEVENT_LINK, aiArg, 255, "Attached object", &axData);
    return AnimConv_Done(ptResult);
}

static ScriptValue* AnimConv_AttachObjectKeyFrame(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    std::vector<uint8> axData;
    AnimConv_PutPosition(&axData, ptArgList, 7);
    AnimConv_PutFloats(&axData, ptArgList, 3, 4, 1.0f);
    ZvWriter_Put32(&axData, 0);
    if (!AnimConv_Current("AttachObjectKeyFrame")) return AnimConv_Done(ptResult);
    int32 nID = Script_GetIntArg(ptArgList, 0), nTime = Script_GetIntArg(ptArgList, 2), nTicks = 0;
    if (nID < 0 || nID >= ANIMCONV_MAX_ATTACH) {
        zvError("AttachObjectKeyFrame(): AttachObject id %d is not 0 .. %d.", nID, ANIMCONV_MAX_ATTACH - 1);
        AnimConv_Fail();
        return AnimConv_Done(ptResult);
    }
    if (nTime >= 0 && AnimConv_GetTicks("AttachObjectKeyFrame", nTime, &nTicks))
        AnimConv_AddEvent(ANIMEVENT_ATTACHOBJECT, (uint8)nID, nTicks, &axData);
    return AnimConv_Done(ptResult);
}

static ScriptValue* AnimConv_AnimAttachObject(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    Anim* ptAnim = AnimConv_Current("AnimAttachObject");
    if (!ptAnim) return AnimConv_Done(ptResult);
    int32 nID = Script_GetIntArg(ptArgList, 1);
    if (nID < 0 || nID >= ANIMCONV_MAX_ATTACH) {
        zvError("AnimAttachObject(): AttachObject id %d is not 0 .. %d.", nID, ANIMCONV_MAX_ATTACH - 1);
        ptAnim->hasErrors = 1;
        return AnimConv_Done(ptResult);
    }
    if (ptAnim->abAttachObjectDefined[nID]) {
        zvError("AttachObject with id %d is doubly defined\n", nID);
        ptAnim->hasErrors = 1;
        return AnimConv_Done(ptResult);
    }
    ptAnim->abAttachObjectDefined[nID] = 1;
    ptAnim->nAttachObjects++;
    AnimAttachment* ptAttach = &ptAnim->atAttachObject[nID];
    char zName[ANIMCONV_NAME_SIZE];
    Script_GetStringArg(ptArgList, 0, zName, sizeof(zName));
    memset(ptAttach->zName, 0, sizeof(ptAttach->zName));
    memcpy(ptAttach->zName, zName, std::min(strlen(zName), sizeof(ptAttach->zName)));
    for (int32 i = 0; i < 9; i++) ptAttach->tMatrix[i] = AnimConv_Float(ptArgList, 2 + i);
    for (int32 i = 0; i < 3; i++) ptAttach->tPosition[i] = AnimConv_Float(ptArgList, 11 + i) * Scale_Get();
    ptAttach->nBone = 0;
    ptAttach->nID = (uint32)nID;
    ptAttach->nFirstEvent = 0;
    return AnimConv_Done(ptResult);
}

static ScriptValue* AnimConv_AnimAttachObjectBoneID(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    Anim* ptAnim = AnimConv_Current("AnimAttachObjectBoneID");
    if (!ptAnim) return AnimConv_Done(ptResult);
    int32 nID = Script_GetIntArg(ptArgList, 0), nBone = Script_GetIntArg(ptArgList, 1);
    if (nID < 0 || nID >= ANIMCONV_MAX_ATTACH) {
        zvError("AnimAttachObjectBoneID(): AttachObject id %d is not 0 .. %d.", nID, ANIMCONV_MAX_ATTACH - 1);
        ptAnim->hasErrors = 1;
        return AnimConv_Done(ptResult);
    }
    AnimAttachment* ptAttach = &ptAnim->atAttachObject[nID];
    Hierarchy* ptHier = &ptAnim->tHierarchy;
    if (!ptHier->isBuilt) {
        if (nBone != -1) {
            zvError("Model is attached to bone, but no hierarchy information exists!");
            ptAnim->hasErrors = 1;
        }
        ptAttach->nBone = -1;
    } else if (nBone == -1) {
        ptAttach->nBone = -1;
    } else if (nBone >= 0 && nBone < ptHier->nBones && nBone < BONES_MAX && ptHier->atBone[nBone].isActive) {
        ptAttach->nBone = (int32)ptHier->atBone[nBone].nIndex;
    } else {
        zvError("Model is attached to non-existent bone");
        ptAnim->hasErrors = 1;
    }
    return AnimConv_Done(ptResult);
}

static ScriptValue* AnimConv_Ignore(ScriptValue* ptResult, void*, ScriptArgList*) { return AnimConv_Done(ptResult); }

/*
==============================================================================
SERIALISATION AND THE FILE
==============================================================================
*/

void AnimConv_Serialize(Anim* ptAnim) {
    if (ptAnim->isSerialized) return;
    std::vector<AnimEvent>& atEvents = ptAnim->aptEvents;
    // Stable, so that events equal in all three keys keep the order in which they were described.
    std::stable_sort(atEvents.begin(), atEvents.end(), [](const AnimEvent& a, const AnimEvent& b) {
        if (a.nTime != b.nTime) return a.nTime < b.nTime;
        if (a.nType != b.nType) return a.nType < b.nType;
        return a.nArg < b.nArg;
    });
    const AnimEvent* ptFirstTranslation = nullptr;
    for (const AnimEvent& tEvent : atEvents)
        if (tEvent.nType == ANIMEVENT_TRANSLATION) {
            ptFirstTranslation = &tEvent;
            break;
        }
    if (!ptFirstTranslation || ptFirstTranslation->nTime != 0) {
        zvError("Animation %s has no translation keyframe at time 0", AnimConv_zSource);
        ptAnim->hasErrors = 1;
    }
    for (int32 i = 0; i < ptAnim->tHierarchy.nBones && i < BONES_MAX; i++) {
        if (ptAnim->tHierarchy.atBone[i].isKeyAtTimeZero) continue;
        zvError("Animation %s has no rotation keyframe for bone %d at time 0", AnimConv_zSource, (int)i);
        ptAnim->hasErrors = 1;
    }

    // Word offsets of the events laid back to back; chains link each (type, nArg) channel.
    std::vector<uint32> anOffset(atEvents.size());
    uint32 nWords = 0;
    for (size_t i = 0; i < atEvents.size(); i++) {
        anOffset[i] = nWords;
        nWords += atEvents[i].nSize;
    }
    std::map<uint32, size_t> tLast;
    for (size_t i = 0; i < atEvents.size(); i++) {
        uint32 nKey = ((uint32)atEvents[i].nType << 8) | atEvents[i].nArg;
        auto it = tLast.find(nKey);
        if (it != tLast.end()) {
            atEvents[it->second].nNext = anOffset[i];
            it->second = i;
        } else {
            tLast[nKey] = i;
        }
        atEvents[i].nNext = 0;
    }
    for (size_t i = 0; i < atEvents.size(); i++) {
        const AnimEvent& tEvent = atEvents[i];
        if (tEvent.nType != ANIMEVENT_ATTACHOBJECT || tEvent.nArg >= ptAnim->nAttachObjects) continue;
        AnimAttachment* ptAttach = &ptAnim->atAttachObject[tEvent.nArg];
        if (!ptAttach->nFirstEvent) ptAttach->nFirstEvent = anOffset[i];
    }

    std::vector<uint8>& axBlock = ptAnim->pxEventData;
    axBlock.clear();
    axBlock.reserve(ptAnim->nEventDataSize);
    for (const AnimEvent& tEvent : atEvents) {
        QASSERT(tEvent.axData.size() + ANIMCONV_EVENT_HEADER_SIZE == 4u * tEvent.nSize);
        ZvWriter_Put8(&axBlock, tEvent.nType);
        ZvWriter_Put8(&axBlock, tEvent.nArg);
        ZvWriter_Put16(&axBlock, tEvent.nSize);
        ZvWriter_Put32(&axBlock, (uint32)tEvent.nTime);
        ZvWriter_Put32(&axBlock, tEvent.nNext);
        axBlock.insert(axBlock.end(), tEvent.axData.begin(), tEvent.axData.end());
    }
    QASSERT(axBlock.size() == ptAnim->nEventDataSize);
    ptAnim->isSerialized = 1;
}

int AnimConv_WriteAnimation(const char* zPath) {
    Anim* ptAnim = AnimConv_ptAnim;
    std::vector<uint8> axHeader, axHier, axAttach;
    for (uint32 nWord : ptAnim->anHeader) ZvWriter_Put32(&axHeader, nWord);
    axHeader.insert(axHeader.end(), ptAnim->zName, ptAnim->zName + strlen(ptAnim->zName) + 1);
    axHier.assign(ptAnim->tHierarchy.aHierData, ptAnim->tHierarchy.aHierData + ptAnim->tHierarchy.nHierDataSize);
    AnimConv_Serialize(ptAnim);
    for (int32 i = 0; i < ptAnim->nAttachObjects; i++) {
        const AnimAttachment* ptAttach = &ptAnim->atAttachObject[i];
        axAttach.insert(axAttach.end(), ptAttach->zName, ptAttach->zName + ANIMCONV_ATTACH_NAME_SIZE);
        for (float v : ptAttach->tPosition) ZvWriter_PutF32(&axAttach, v);
        // The game reads the record as a magic point, whose matrix is stored column by column.
        for (int32 nColumn = 0; nColumn < 3; nColumn++)
            for (int32 nRow = 0; nRow < 3; nRow++) ZvWriter_PutF32(&axAttach, ptAttach->tMatrix[3 * nRow + nColumn]);
        ZvWriter_Put32(&axAttach, 0);
        ZvWriter_Put32(&axAttach, (uint32)ptAttach->nBone);
        ZvWriter_Put32(&axAttach, ptAttach->nID);
        ZvWriter_Put32(&axAttach, ptAttach->nFirstEvent);
    }

    RGXContainer* ptContainer = RGX_CreateContainer(RGX_ID_RGXF, ANIMCONV_ID("ANIM"));
    ZvWriter_AddChunk(ptContainer, ANIMCONV_ID("ANHD"), &axHeader, 4);
    ZvWriter_AddChunk(ptContainer, ANIMCONV_ID("HIER"), &axHier, 4);
    ZvWriter_AddChunk(ptContainer, ANIMCONV_ID("EVNT"), &ptAnim->pxEventData, 4);
    if (ptAnim->nAttachObjects > 0) ZvWriter_AddChunk(ptContainer, ANIMCONV_ID("ATTA"), &axAttach, 4);
    ZvTarget tTarget;
    int isWritten = 0;
    File* ptFile = ZvFile_OpenTarget(&tTarget, zPath);
    if (!ptFile) {
        zvError("Could not open %s for writing", Zarvel_ShortName(zPath));
    } else {
        isWritten = ZvFile_CloseTarget(&tTarget, RGX_WriteContainerToFile(ptContainer, ptFile));
        if (!isWritten) zvError("Could not write animation file '%s'.", Zarvel_ShortName(zPath));
    }
    RGX_DeleteContainer(ptContainer);
    if (isWritten) zvMessage(ZARVEL_LEVEL_PROGRESS, "  Writing animation to %s\n", zPath);
    return isWritten;
}

void AnimConv_Free(void) {
    delete AnimConv_ptAnim;
    AnimConv_ptAnim = nullptr;
    Bones_SetHierarchy(AnimConv_ptOldHierarchy);
    AnimConv_ptOldHierarchy = nullptr;
}

// What the file needs beyond the commands' own checks: a built hierarchy, attached objects with
// ids from 0 without gaps, and key frames only for objects that exist. Found faults stop the file.
static void AnimConv_CheckDescription(Anim* ptAnim) {
    if (!ptAnim->tHierarchy.isBuilt) {
        zvError("Animation %s has no bone hierarchy (BuildHierarchy)", AnimConv_zSource);
        ptAnim->hasErrors = 1;
    }
    for (int32 i = 0; i < ptAnim->nAttachObjects; i++)
        if (!ptAnim->abAttachObjectDefined[i]) {
            zvError("Animation %s: AttachObject ids must run from 0 without gaps (%d is missing)", AnimConv_zSource, i);
            ptAnim->hasErrors = 1;
            break;
        }
    for (const AnimEvent& tEvent : ptAnim->aptEvents)
        if (tEvent.nType == ANIMEVENT_ATTACHOBJECT && !ptAnim->abAttachObjectDefined[tEvent.nArg]) {
            zvError("Animation %s: keyframe of AttachObject %d, which is not defined", AnimConv_zSource, tEvent.nArg);
            ptAnim->hasErrors = 1;
            break;
        }
}

void AnimConv_CreateAnim(const char* zName) {
    if (AnimConv_isRunning) {
        zvError("CreateAnim(): An animation description cannot convert another animation.");
        return;
    }
    if (strlen(zName) >= ANIMCONV_NAME_SIZE) {
        zvError("CreateAnim(): The name \"%.40s...\" is longer than %d characters.", zName, ANIMCONV_NAME_SIZE - 1);
        return;
    }
    char zTarget[ZVFILE_PATH_SIZE];
    snprintf(AnimConv_zSource, sizeof(AnimConv_zSource), "%s.bef", zName);
    snprintf(zTarget, sizeof(zTarget), "%s.iff", zName);
    if (!ZvFile_MakeInputPath(AnimConv_zSource) || !ZvFile_MakeTempPath(zTarget)) return;
    if (ZvFile_IsUpToDate(AnimConv_zSource, zTarget)) {
        MeshConv_AddName(MeshConv_GetBoneAnims(), zName, 1);
        return;
    }
    Script* ptScript = Script_Load(AnimConv_zSource);
    if (!ptScript) {
        zvError("Animation \"%s\" doesn't exist\n", AnimConv_zSource);
        return;
    }
    zvMessage(ZARVEL_LEVEL_PROGRESS, "Converting animation %s...\n", zName);
    // Every error reported while the description runs (its own commands', the bones', the script
    // system's) stops the file.
    int nErrors = zvGetNumberOfErrors();
    AnimConv_isRunning = 1;
    Script_Run(ptScript);
    Script_Free(ptScript);
    AnimConv_isRunning = 0;
    Anim* ptAnim = AnimConv_ptAnim;
    if (!ptAnim) {
        zvError("Animation %s does not call AnimInit", AnimConv_zSource);
        return;
    }
    if (zvGetNumberOfErrors() != nErrors) ptAnim->hasErrors = 1;
    AnimConv_CheckDescription(ptAnim);
    AnimEvent* ptEnd = AnimConv_NewEvent(ANIMEVENT_END);
    ptEnd->nTime = (int32)ptAnim->anHeader[4];
    ptAnim->anHeader[7] = (uint32)ptAnim->nEvents;
    ptAnim->anHeader[5] = (uint32)ptAnim->tHierarchy.nBones;
    ptAnim->anHeader[9] = (uint32)ptAnim->nAttachObjects;
    snprintf(ptAnim->zName, sizeof(ptAnim->zName), "%s", zName);
    if (!ptAnim->hasErrors) {
        if (AnimConv_WriteAnimation(zTarget)) MeshConv_AddName(MeshConv_GetBoneAnims(), zName, 1);
    } else {
        AnimConv_Serialize(ptAnim);
    }
    AnimConv_Free();
    zvMessage(ZARVEL_LEVEL_PROGRESS, "\n");
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/

static void AnimConv_SetAnimDirectory(const char* zPath) {
    size_t nLength = strlen(zPath);
    if (!nLength)
        AnimConv_zDirectory[0] = 0;
    else if (zPath[nLength - 1] == '/' || zPath[nLength - 1] == '\\')
        snprintf(AnimConv_zDirectory, sizeof(AnimConv_zDirectory), "%.*s/", (int)(nLength - 1), zPath);
    else
        snprintf(AnimConv_zDirectory, sizeof(AnimConv_zDirectory), "%s/", zPath);
}

void AnimConv_RegisterCommands(void) {
    AnimConv_zDirectory[0] = 0;
    Zarvel_RegisterNameCommand("SetAnimDirectory", AnimConv_SetAnimDirectory);
    Zarvel_RegisterNameCommand("CreateAnim", AnimConv_CreateAnim);
    Zarvel_RegisterNameCommand("CreateAnimRandomAccess", AnimConv_CreateAnim);
    Script_RegisterFunction("AnimInit", AnimConv_AnimInit, nullptr, 4);
    Script_RegisterFunction("RotationKeyFrameInit", AnimConv_Ignore, nullptr, 2);
    Script_RegisterFunction("RotationKeyFrameData", AnimConv_RotationKeyFrameData, nullptr, -1);
    Script_RegisterFunction("TranslationKeyFrameInit", AnimConv_Ignore, nullptr, 2);
    Script_RegisterFunction("TranslationKeyFrameData", AnimConv_TranslationKeyFrameData, nullptr, 6);
    Script_RegisterFunction("TriggerInit", AnimConv_Ignore, nullptr, 1);
    Script_RegisterFunction("TriggerData", AnimConv_TriggerData, nullptr, 7);
    Script_RegisterFunction("LinkEvent", AnimConv_LinkEvent, nullptr, 15);
    Script_RegisterFunction("AttachObjectKeyFrameInit", AnimConv_Ignore, nullptr, 2);
    Script_RegisterFunction("AttachObjectKeyFrame", AnimConv_AttachObjectKeyFrame, nullptr, 10);
    Script_RegisterFunction("AnimAttachObject", AnimConv_AnimAttachObject, nullptr, 14);
    Script_RegisterFunction("AnimAttachObjectBoneID", AnimConv_AnimAttachObjectBoneID, nullptr, 2);
}

// An animation left over by a description that ended the run early goes with the library.
void AnimConv_Exit(void) {
    if (AnimConv_ptAnim) AnimConv_Free();
    AnimConv_isRunning = 0;
}
