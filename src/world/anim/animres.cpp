// Animation resources: the reader of animation files and the cache of skeletons with their
// animations by name. Called by the model loader (skeletons, files), the animators, the human
// animation and the bone model objects (lookups). Invariant: every header handed out was checked
// whole by the reader, so the animators walk its stream without bounds checks of their own.
#include "world/anim/animres.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "base/bytes.h"
#include "base/error.h"
#include "base/hashtable.h"
#include "base/resource.h"
#include "base/rgx.h"
#include "render/mtp.h"

// Ids are four-character constants compared as 32-bit values, so the file holds them reversed.
#define ANIMRES_ID(a, b, c, d) RGX_ID(d, c, b, a)
#define ANIMRES_HEADER_SIZE 52
#define ANIMRES_EVENT_HEADER_SIZE 12

/*
==============================================================================
THE FILE READER
==============================================================================
*/

static Vector3 AnimRes_Vector(const uint8* p) {
    return Vector3{Bytes_GetF32(p), Bytes_GetF32(p + 4), Bytes_GetF32(p + 8)};
}
// A key value: x, y, z, w and the fifth word, which the bone model keeps as a product count.
static Quaternion AnimRes_Quat(const uint8* p) {
    return Quaternion{Bytes_GetF32(p), Bytes_GetF32(p + 4), Bytes_GetF32(p + 8), Bytes_GetF32(p + 12),
                      (int32)Bytes_Get32(p + 16)};
}

struct AnimChunk {
    const uint8* pxData;
    uint32 nSize;
};

static int AnimRes_Fail(char* zError, int32 nErrorSize, const char* zFormat, ...) __attribute__((format(printf, 3, 4)));
static int AnimRes_Fail(char* zError, int32 nErrorSize, const char* zFormat, ...) {
    if (zError && nErrorSize > 0) {
        va_list tArgs;
        va_start(tArgs, zFormat);
        vsnprintf(zError, (size_t)nErrorSize, zFormat, tArgs);
        va_end(tArgs);
    }
    return 0;
}

// The first chunk of that id among the container's children, with its data and size.
static int AnimRes_FindChunk(const void* pxContainer, uint32 nId, AnimChunk* ptOut) {
    for (const void* pxChunk = RGX_GetFirstChunk(pxContainer); pxChunk; pxChunk = RGX_GetNextChunk(pxChunk)) {
        if (RGX_GetChunkId(pxChunk) != nId) continue;
        uint32 nSize = 0;
        RGX_GetChunkSize(&nSize, nullptr, pxChunk);
        ptOut->pxData = (const uint8*)RGX_GetChunkData(pxChunk, pxContainer);
        ptOut->nSize = ptOut->pxData ? nSize : 0;
        return ptOut->pxData != nullptr;
    }
    return 0;
}

int32 AnimRes_CheckHierarchySize(const uint8* aHierarchy, int32 nAvailable) {
    int32 nLength = 1;
    for (int32 i = 0; i < nLength; i++) {
        if (i >= nAvailable) return 0;
        nLength += aHierarchy[i];
        if (nLength > ANIMRES_MAX_BONES) return 0;
    }
    return nLength;
}

int32 AnimRes_GetHierarchySize(const uint8* aHierarchy) {
    int32 nLength = 1;
    for (int32 i = 0; i < nLength && nLength <= ANIMRES_MAX_BONES; i++) nLength += aHierarchy[i];
    return nLength;
}

// The stored size of each record type the stream may hold; 0 for the invalid ones, which the
// controller refuses when it meets them (as stored they still have a length to pass over).
static uint32 AnimRes_PayloadBytes(uint8 nType) {
    switch (nType) {
        case ANIMEVENT_TYPE_PLACEMENT: return 68;
        case ANIMEVENT_TYPE_ROOTKEY: return 24;
        case ANIMEVENT_TYPE_BONEKEY: return 72;
        case ANIMEVENT_TYPE_UNUSED5: return 16;
        case ANIMEVENT_TYPE_TRIGGER: return 32;
        case ANIMEVENT_TYPE_PLACEMENTKEY: return 44;
        default: return ANIMRES_EVENT_HEADER_SIZE;
    }
}

// Decodes the event stream: nEvents records back to back, each at least as long as its type needs.
static int AnimRes_ReadEvents(AnimHeader* ptHeader, const AnimChunk& tChunk, char* zError, int32 nErrorSize) {
    int32 nEvents = ptHeader->nEvents;
    if (nEvents < 1 || (uint32)nEvents > tChunk.nSize / ANIMRES_EVENT_HEADER_SIZE)
        return AnimRes_Fail(zError, nErrorSize, "%d events do not fit in %u bytes", nEvents, tChunk.nSize);
    ptHeader->atEvents.resize((size_t)nEvents);
    std::vector<uint32> anNextWord((size_t)nEvents);
    std::unordered_map<uint32, int32> tIndexOfWord;
    uint32 nOffset = 0;
    for (int32 i = 0; i < nEvents; i++) {
        if (tChunk.nSize - nOffset < ANIMRES_EVENT_HEADER_SIZE)
            return AnimRes_Fail(zError, nErrorSize, "event %d runs past the stream", i);
        const uint8* p = tChunk.pxData + nOffset;
        AnimEvent& t = ptHeader->atEvents[(size_t)i];
        t.nType = p[0];
        t.nArg = p[1];
        t.nWords = Bytes_Get16(p + 2);
        t.nTime = (int32)Bytes_Get32(p + 4);
        anNextWord[(size_t)i] = Bytes_Get32(p + 8);
        uint32 nBytes = 4u * t.nWords;
        if (nBytes < AnimRes_PayloadBytes(t.nType) || nBytes > tChunk.nSize - nOffset)
            return AnimRes_Fail(zError, nErrorSize, "event %d (type %d) has a length of %u words", i, t.nType, t.nWords);
        if (i > 0 && t.nTime < ptHeader->atEvents[(size_t)i - 1].nTime)
            return AnimRes_Fail(zError, nErrorSize, "event %d is earlier than the one before it", i);
        if ((t.nType == ANIMEVENT_TYPE_END) != (i == nEvents - 1))
            return AnimRes_Fail(zError, nErrorSize, "the stream must end in exactly one end record");
        switch (t.nType) {
            case ANIMEVENT_TYPE_PLACEMENT:
                t.nBone = (int32)Bytes_Get32(p + 12);
                // Stored column by column; kept row by row as every matrix here.
                for (int32 c = 0; c < 3; c++)
                    for (int32 r = 0; r < 3; r++) t.tMatrix.avM[3 * r + c] = Bytes_GetF32(p + 16 + 4 * (3 * c + r));
                t.nCount = (int32)Bytes_Get32(p + 52);
                t.tMatrix.nCount = t.nCount;
                t.tVector = AnimRes_Vector(p + 56);
                break;
            case ANIMEVENT_TYPE_ROOTKEY: t.tVector = AnimRes_Vector(p + 12); break;
            case ANIMEVENT_TYPE_BONEKEY:
                if (t.nArg >= ptHeader->nBones)
                    return AnimRes_Fail(zError, nErrorSize, "a key of bone %d in an animation of %d bones", t.nArg,
                                        ptHeader->nBones);
                t.tValue = AnimRes_Quat(p + 12);
                t.tIn = AnimRes_Quat(p + 32);
                t.tOut = AnimRes_Quat(p + 52);
                break;
            case ANIMEVENT_TYPE_TRIGGER:
                t.nBone = (int32)Bytes_Get32(p + 12);
                t.nTriggerKey = Bytes_Get16(p + 16);
                t.tVector = AnimRes_Vector(p + 20);
                break;
            case ANIMEVENT_TYPE_PLACEMENTKEY:
                t.tVector = AnimRes_Vector(p + 12);
                t.tValue = AnimRes_Quat(p + 24);
                break;
            default: break;
        }
        tIndexOfWord[nOffset / 4] = i;
        nOffset += nBytes;
    }
    // Chains: a word index of a later record of the same channel.
    for (int32 i = 0; i < nEvents; i++) {
        AnimEvent& t = ptHeader->atEvents[(size_t)i];
        t.ptNext = nullptr;
        if (!anNextWord[(size_t)i]) continue;
        auto it = tIndexOfWord.find(anNextWord[(size_t)i]);
        if (it == tIndexOfWord.end() || it->second <= i)
            return AnimRes_Fail(zError, nErrorSize, "the chain of event %d does not lead to a later record", i);
        AnimEvent& tNext = ptHeader->atEvents[(size_t)it->second];
        if (tNext.nType != t.nType || tNext.nArg != t.nArg)
            return AnimRes_Fail(zError, nErrorSize, "the chain of event %d leaves its channel", i);
        t.ptNext = &tNext;
    }
    ptHeader->ptEvents = ptHeader->atEvents.data();
    // The controller starts every bone from its key at time 0 and the root from its translation
    // key there.
    std::vector<uint8> aHasKey((size_t)ptHeader->nBones, 0);
    int isRootKey = 0;
    for (const AnimEvent& t : ptHeader->atEvents) {
        if (t.nTime > 0) break;
        if (t.nTime < 0) continue;
        if (t.nType == ANIMEVENT_TYPE_ROOTKEY) isRootKey = 1;
        if (t.nType == ANIMEVENT_TYPE_BONEKEY) aHasKey[t.nArg] = 1;
    }
    if (!isRootKey) return AnimRes_Fail(zError, nErrorSize, "no translation key at time 0");
    for (int32 b = 0; b < ptHeader->nBones; b++)
        if (!aHasKey[(size_t)b]) return AnimRes_Fail(zError, nErrorSize, "bone %d has no key at time 0", b);
    return 1;
}

static int AnimRes_ReadAttachObjects(AnimHeader* ptHeader, const void* pxContainer, char* zError, int32 nErrorSize) {
    int32 nAttach = ptHeader->nAttachObjects;
    if (nAttach == 0) return 1;
    AnimChunk tChunk;
    if (nAttach < 0 || !AnimRes_FindChunk(pxContainer, ANIMRES_ID('A', 'T', 'T', 'A'), &tChunk) ||
        (uint32)nAttach > tChunk.nSize / ANIMRES_ATTACH_SIZE)
        return AnimRes_Fail(zError, nErrorSize, "%d attached objects do not fit in their chunk", nAttach);
    // Word offsets of the records, to find the placement keys the records name.
    std::unordered_map<uint32, int32> tIndexOfWord;
    uint32 nWord = 0;
    for (int32 i = 0; i < ptHeader->nEvents; i++) {
        tIndexOfWord[nWord] = i;
        nWord += ptHeader->atEvents[(size_t)i].nWords;
    }
    ptHeader->atAttach.resize((size_t)nAttach);
    for (int32 i = 0; i < nAttach; i++) {
        const uint8* p = tChunk.pxData + (size_t)i * ANIMRES_ATTACH_SIZE;
        AnimAttachObject& t = ptHeader->atAttach[(size_t)i];
        memcpy(t.axMagicPoint, p, ANIMRES_MAGICPOINT_SIZE);
        t.nBone = (int32)Bytes_Get32(p + 68);
        if (t.nBone < -1 || t.nBone >= ptHeader->nBones)
            return AnimRes_Fail(zError, nErrorSize, "attached object %d belongs to bone %d", i, t.nBone);
        uint32 nFirst = Bytes_Get32(p + 76);
        t.ptFirstKey = nullptr;
        if (!nFirst) continue;
        auto it = tIndexOfWord.find(nFirst);
        if (it == tIndexOfWord.end() || ptHeader->atEvents[(size_t)it->second].nType != ANIMEVENT_TYPE_PLACEMENTKEY)
            return AnimRes_Fail(zError, nErrorSize, "attached object %d names no placement key", i);
        t.ptFirstKey = &ptHeader->atEvents[(size_t)it->second];
    }
    ptHeader->ptAttachObjects = ptHeader->atAttach.data();
    return 1;
}

static int AnimRes_ReadInto(AnimHeader* ptHeader, const void* pxImage, int32 nSize, char* zError, int32 nErrorSize) {
    RGX_ClearError();
    if (!pxImage || nSize < RGX_CONTAINER_HEADER_SIZE || !RGX_CheckImage(pxImage, nSize))
        return AnimRes_Fail(zError, nErrorSize, "not a sound RGX container");
    if (RGX_GetChunkId(pxImage) != RGX_ID_RGXF || RGX_GetContainerType(pxImage) != ANIMRES_ID('A', 'N', 'I', 'M'))
        return AnimRes_Fail(zError, nErrorSize, "not an animation file");
    AnimChunk tHead, tHier, tEvents;
    if (!AnimRes_FindChunk(pxImage, ANIMRES_ID('A', 'N', 'H', 'D'), &tHead) || tHead.nSize <= ANIMRES_HEADER_SIZE)
        return AnimRes_Fail(zError, nErrorSize, "no animation header");
    const uint8* p = tHead.pxData;
    const void* pxEnd = memchr(p + ANIMRES_HEADER_SIZE, 0, tHead.nSize - ANIMRES_HEADER_SIZE);
    if (!pxEnd) return AnimRes_Fail(zError, nErrorSize, "the animation's name is not terminated");
    ptHeader->zName.assign((const char*)p + ANIMRES_HEADER_SIZE);
    ptHeader->isRepeating = (int32)Bytes_Get32(p + 12);
    ptHeader->nLastFrame = (int32)Bytes_Get32(p + 16);
    ptHeader->nBones = (int32)Bytes_Get32(p + 20);
    ptHeader->nEvents = (int32)Bytes_Get32(p + 28);
    ptHeader->nAttachObjects = (int32)Bytes_Get32(p + 36);
    if (ptHeader->nLastFrame < 0) return AnimRes_Fail(zError, nErrorSize, "last frame %d", ptHeader->nLastFrame);
    if (!AnimRes_FindChunk(pxImage, ANIMRES_ID('H', 'I', 'E', 'R'), &tHier))
        return AnimRes_Fail(zError, nErrorSize, "no hierarchy");
    int32 nHierarchy = AnimRes_CheckHierarchySize(tHier.pxData, (int32)tHier.nSize);
    if (!nHierarchy) return AnimRes_Fail(zError, nErrorSize, "the hierarchy runs past its chunk or 256 bones");
    if (nHierarchy != ptHeader->nBones)
        return AnimRes_Fail(zError, nErrorSize, "%d bones in a hierarchy of %d", ptHeader->nBones, nHierarchy);
    ptHeader->axHierarchy.assign(tHier.pxData, tHier.pxData + nHierarchy);
    if (!AnimRes_FindChunk(pxImage, ANIMRES_ID('E', 'V', 'N', 'T'), &tEvents))
        return AnimRes_Fail(zError, nErrorSize, "no event stream");
    if (!AnimRes_ReadEvents(ptHeader, tEvents, zError, nErrorSize)) return 0;
    return AnimRes_ReadAttachObjects(ptHeader, pxImage, zError, nErrorSize);
}

AnimHeader* AnimRes_ReadImage(const void* pxImage, int32 nSize, char* zError, int32 nErrorSize) {
    AnimHeader* ptHeader = new AnimHeader();
    if (!AnimRes_ReadInto(ptHeader, pxImage, nSize, zError, nErrorSize)) {
        delete ptHeader;
        RGX_ClearError();
        return nullptr;
    }
    return ptHeader;
}

void AnimRes_FreeHeader(AnimHeader* ptHeader) { delete ptHeader; }

/*
==============================================================================
THE SKELETON CACHE
==============================================================================
*/

struct SkeletonEntry {
    QHashTable* ptAnimTable;  // name -> AnimHeader, chained, keys not copied
    int32 nBones;
    const char* pxBoneNames;  // nBones names of 16 bytes (axBoneNames); null until a model gives them
    int32 nRefCount;
    uint8 aHierarchy[ANIMRES_MAX_BONES];  // the key
    // The entry's own copy: the model that gave the names may go while others keep the entry.
    std::vector<char> axBoneNames;
};

// Open addressing with linear probing over the hierarchy strings. The table starts with 16 slots
// and doubles before an insertion would leave no slot that was never used, so a probe always meets
// one and ends; deleted slots are reused by insertions and passed by lookups.
enum { ANIMRES_SLOT_EMPTY = 0, ANIMRES_SLOT_USED = 1, ANIMRES_SLOT_DELETED = 2 };
struct SkeletonSlot {
    int32 eState;
    SkeletonEntry* ptEntry;
};

static struct {
    int isInit;
    std::vector<SkeletonSlot> atSlot;
    int32 nUsed;      // slots used or deleted
    int32 nSkeletons; // live entries
    std::vector<AnimHeader*> aptLoaded;  // headers loaded by AnimRes_LoadFile, freed at exit
} animres;

#define ANIMRES_FIRST_SLOTS 16

static uint32 AnimRes_Hash(const uint8* aHierarchy, uint32 nSlots) {
    int32 nLength = AnimRes_GetHierarchySize(aHierarchy);
    uint32 h = 0;
    for (int32 i = 0; i < nLength; i++) h = ((h + (uint32)(int32)(int8)aHierarchy[i]) * 26099587u) % nSlots;
    return h;
}

static int AnimRes_SameHierarchy(const uint8* a, const uint8* b) {
    int32 nLength = AnimRes_GetHierarchySize(a);
    return memcmp(a, b, (size_t)nLength) == 0;
}

static int32 AnimRes_FindSlot(const uint8* aHierarchy) {
    uint32 nSlots = (uint32)animres.atSlot.size();
    if (!nSlots) return -1;
    uint32 h = AnimRes_Hash(aHierarchy, nSlots);
    for (uint32 n = 0; n < nSlots; n++) {
        const SkeletonSlot& t = animres.atSlot[(h + n) % nSlots];
        if (t.eState == ANIMRES_SLOT_EMPTY) return -1;
        if (t.eState == ANIMRES_SLOT_USED && AnimRes_SameHierarchy(aHierarchy, t.ptEntry->aHierarchy))
            return (int32)((h + n) % nSlots);
    }
    return -1;
}

static SkeletonEntry* AnimRes_FindEntry(const uint8* aHierarchy) {
    int32 nSlot = AnimRes_FindSlot(aHierarchy);
    return nSlot < 0 ? nullptr : animres.atSlot[(size_t)nSlot].ptEntry;
}

// The entry whose key this is (the key is the address of an entry's own copy).
static SkeletonEntry* AnimRes_EntryOfKey(const uint8* ptSkeleton) {
    if (!ptSkeleton) return nullptr;
    for (const SkeletonSlot& t : animres.atSlot)
        if (t.eState == ANIMRES_SLOT_USED && t.ptEntry->aHierarchy == ptSkeleton) return t.ptEntry;
    return nullptr;
}

static void AnimRes_PutSlot(SkeletonEntry* ptEntry) {
    uint32 nSlots = (uint32)animres.atSlot.size();
    uint32 h = AnimRes_Hash(ptEntry->aHierarchy, nSlots);
    for (uint32 n = 0; n < nSlots; n++) {
        SkeletonSlot& t = animres.atSlot[(h + n) % nSlots];
        if (t.eState == ANIMRES_SLOT_USED) continue;
        if (t.eState == ANIMRES_SLOT_EMPTY) animres.nUsed++;
        t.eState = ANIMRES_SLOT_USED;
        t.ptEntry = ptEntry;
        return;
    }
    QASSERT(0);
}

static void AnimRes_Insert(SkeletonEntry* ptEntry) {
    if (animres.nUsed + 1 >= (int32)animres.atSlot.size()) {
        // Rebuild with twice the room (or as much as before when most slots are only deleted).
        std::vector<SkeletonSlot> atOld = std::move(animres.atSlot);
        size_t nSlots = atOld.size();
        if (2 * (animres.nSkeletons + 1) >= (int32)nSlots) nSlots *= 2;
        animres.atSlot.assign(nSlots, SkeletonSlot{ANIMRES_SLOT_EMPTY, nullptr});
        animres.nUsed = 0;
        for (const SkeletonSlot& t : atOld)
            if (t.eState == ANIMRES_SLOT_USED) AnimRes_PutSlot(t.ptEntry);
    }
    AnimRes_PutSlot(ptEntry);
    animres.nSkeletons++;
}

// What the model manager calls in the cache (installed while the cache runs).
static const uint8* AnimRes_AcquireModelSkeleton(const uint8* aHierarchy, const char* pxBoneNames) {
    return AnimRes_Acquire(nullptr, aHierarchy, pxBoneNames);
}

static const MTPAnimServices animres_tModelServices = {AnimRes_AcquireModelSkeleton, AnimRes_ReleaseEntry,
                                                       AnimRes_LoadFile, AnimRes_UnloadFile};

void AnimRes_Init(void) {
    animres.atSlot.assign(ANIMRES_FIRST_SLOTS, SkeletonSlot{ANIMRES_SLOT_EMPTY, nullptr});
    animres.nUsed = 0;
    animres.nSkeletons = 0;
    animres.isInit = 1;
    MTP_SetAnimServices(&animres_tModelServices);
}

void AnimRes_Exit(void) {
    MTP_SetAnimServices(nullptr);
    for (SkeletonSlot& t : animres.atSlot)
        if (t.eState == ANIMRES_SLOT_USED) {
            QHashTable_Delete(t.ptEntry->ptAnimTable);
            delete t.ptEntry;
        }
    animres.atSlot.clear();
    for (AnimHeader* ptHeader : animres.aptLoaded) AnimRes_FreeHeader(ptHeader);
    animres.aptLoaded.clear();
    animres.nUsed = animres.nSkeletons = 0;
    animres.isInit = 0;
}

int32 AnimRes_GetSkeletonCount(void) { return animres.nSkeletons; }

static void AnimRes_TakeBoneNames(SkeletonEntry* ptEntry, const char* pxBoneNames) {
    ptEntry->axBoneNames.assign(pxBoneNames, pxBoneNames + (size_t)ptEntry->nBones * ANIMRES_BONE_NAME_SIZE);
    ptEntry->pxBoneNames = ptEntry->axBoneNames.data();
}

const uint8* AnimRes_Acquire(AnimHeader* ptHeader, const uint8* aHierarchy, const char* pxBoneNames) {
    SkeletonEntry* ptEntry = AnimRes_FindEntry(aHierarchy);
    if (ptEntry) {
        if (ptHeader)
            QHashTable_AddElement(ptEntry->ptAnimTable, ptHeader->zName.c_str(), ptHeader);
        else
            ptEntry->nRefCount++;
        if (pxBoneNames && !ptEntry->pxBoneNames) AnimRes_TakeBoneNames(ptEntry, pxBoneNames);
        return ptEntry->aHierarchy;
    }
    if (ptHeader) return nullptr;
    ptEntry = new SkeletonEntry();
    ptEntry->nRefCount = 1;
    ptEntry->nBones = AnimRes_GetHierarchySize(aHierarchy);
    if (pxBoneNames) AnimRes_TakeBoneNames(ptEntry, pxBoneNames);
    ptEntry->ptAnimTable = QHashTable_NewStringTable(256, 0, 1);
    memcpy(ptEntry->aHierarchy, aHierarchy, (size_t)ptEntry->nBones);
    AnimRes_Insert(ptEntry);
    return ptEntry->aHierarchy;
}

void AnimRes_Release(AnimHeader* ptHeader) {
    SkeletonEntry* ptEntry = AnimRes_EntryOfKey(ptHeader ? ptHeader->ptSkeleton : nullptr);
    if (!ptEntry) return;
    // The table holds one element per registration, and a name may be registered by several files
    // (two packages listing one animation): this header's go, the others are put back.
    const char* zName = ptHeader->zName.c_str();
    std::vector<void*> apxOthers;
    while (void* px = QHashTable_GetElement(ptEntry->ptAnimTable, zName)) {
        QHashTable_RemoveElement(ptEntry->ptAnimTable, zName);
        if (px != ptHeader) apxOthers.push_back(px);
    }
    for (size_t i = apxOthers.size(); i-- > 0;) {
        AnimHeader* ptOther = static_cast<AnimHeader*>(apxOthers[i]);
        QHashTable_AddElement(ptEntry->ptAnimTable, ptOther->zName.c_str(), ptOther);
    }
}

void AnimRes_ReleaseEntry(const uint8* ptSkeleton) {
    int32 nSlot = ptSkeleton ? AnimRes_FindSlot(ptSkeleton) : -1;
    if (nSlot < 0) return;
    SkeletonSlot& tSlot = animres.atSlot[(size_t)nSlot];
    SkeletonEntry* ptEntry = tSlot.ptEntry;
    if (--ptEntry->nRefCount > 0) return;
    QHashTable_Delete(ptEntry->ptAnimTable);
    delete ptEntry;
    tSlot.eState = ANIMRES_SLOT_DELETED;
    tSlot.ptEntry = nullptr;
    animres.nSkeletons--;
}

int32 AnimRes_FindBoneOrNone(const uint8* ptSkeleton, const char* zBoneName) {
    SkeletonEntry* ptEntry = AnimRes_EntryOfKey(ptSkeleton);
    if (ptEntry && ptEntry->pxBoneNames)
        for (int32 i = 0; i < ptEntry->nBones; i++)
            if (strncmp(ptEntry->pxBoneNames + (size_t)i * ANIMRES_BONE_NAME_SIZE, zBoneName, ANIMRES_BONE_NAME_SIZE) == 0)
                return i;
    return -1;
}

int32 AnimRes_FindBone(const uint8* ptSkeleton, const char* zBoneName) {
    int32 nBone = AnimRes_FindBoneOrNone(ptSkeleton, zBoneName);
    if (nBone < 0) Error_FatalExit("Bone '%s' could not be located\n", zBoneName);
    return nBone;
}

AnimHeader* AnimRes_FindAnimation(const uint8* ptSkeleton, const char* zAnimName) {
    SkeletonEntry* ptEntry = AnimRes_EntryOfKey(ptSkeleton);
    return ptEntry ? (AnimHeader*)QHashTable_GetElement(ptEntry->ptAnimTable, zAnimName) : nullptr;
}

void AnimRes_BuildBoneMask(uint8* aMask, const uint8* aHierarchy, int32 nBone) {
    int32 nBones = AnimRes_GetHierarchySize(aHierarchy);
    int32 nRoot = nBone < 0 ? -nBone : nBone;
    memset(aMask, 0, (size_t)nBones);
    aMask[0] = nBone < 0 ? 1 : 0;
    int32 nChild = 1;
    for (int32 b = 0; b < nBones; b++) {
        if (b == nRoot) aMask[b] = nBone >= 0 ? 1 : 0;
        // Child counts are signed bytes: a count above 127 gives the bone no children here.
        for (int32 c = 0; c < (int8)aHierarchy[b] && nChild < nBones; c++) aMask[nChild++] = aMask[b];
    }
}

/*
==============================================================================
LOADING FILES
==============================================================================
*/

AnimHeader* AnimRes_LoadFile(const char* zFilename) {
    int32 nSize = 0;
    void* pxData = Resource_Load(zFilename, &nSize);
    char zError[160];
    AnimHeader* ptHeader = AnimRes_ReadImage(pxData, nSize, zError, (int32)sizeof(zError));
    if (!ptHeader) Error_FatalExit("Damaged animation file '%s': %s", zFilename, zError);
    ptHeader->zFile = zFilename;
    ptHeader->ptSkeleton = AnimRes_Acquire(ptHeader, ptHeader->axHierarchy.data(), nullptr);
    animres.aptLoaded.push_back(ptHeader);
    return ptHeader;
}

void AnimRes_UnloadFile(AnimHeader* ptHeader) {
    for (size_t i = 0; i < animres.aptLoaded.size(); i++) {
        if (animres.aptLoaded[i] != ptHeader) continue;
        animres.aptLoaded.erase(animres.aptLoaded.begin() + (long)i);
        AnimRes_Release(ptHeader);
        // A file loaded on its own goes; an entry of a pack stays with its pack.
        Resource_Unload(ptHeader->zFile.c_str());
        AnimRes_FreeHeader(ptHeader);
        return;
    }
}

