// Animation resources: every skeletal animation the game has loaded, grouped by skeleton. A skeleton
// is the shape of its bone tree, a hierarchy string of child counts in breadth-first order (byte i
// the children of bone i, 1 + the sum of the bytes long); models and animation files with the same
// string share one cache entry, whose own copy of the string is the skeleton key passed around.
//
// Records. An animation file (an RGX container "ANIM" with chunks ANHD, HIER, EVNT and ATTA) is
// read field by field into an AnimHeader that owns its decoded event stream and attach-object
// records; the chains of the stream ("next key of this channel") are indices made pointers.
//
// Life cycle. AnimRes_Init at start-up installs the cache's services of the model loader
// (render/mtp.h), which acquires a skeleton per bone mesh before it loads the model package's
// animations (an animation loaded before any model of its skeleton keeps a null key and is not
// found by name), and unloads animations and releases entries as it frees them; AnimRes_Exit at
// shutdown takes the services away again. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/quaternion.h"
#include "base/vector3.h"

#define ANIMRES_MAX_BONES 256
#define ANIMRES_BONE_NAME_SIZE 16
#define ANIMRES_ATTACH_SIZE 80
#define ANIMRES_MAGICPOINT_SIZE 72

// Event types of the stream.
enum {
    ANIMEVENT_TYPE_NONE = 0,
    ANIMEVENT_TYPE_PLACEMENT = 1,    // placement of attached model object nArg
    ANIMEVENT_TYPE_ROOTKEY = 3,      // translation key of the root
    ANIMEVENT_TYPE_BONEKEY = 4,      // rotation key of bone nArg
    ANIMEVENT_TYPE_UNUSED5 = 5,
    ANIMEVENT_TYPE_TRIGGER = 6,      // animation trigger
    ANIMEVENT_TYPE_PLACEMENTKEY = 7, // placement key an attached object reads itself
    ANIMEVENT_TYPE_END = 255,
};

// One record of the event stream, decoded. Only the payload of its type is meaningful.
struct AnimEvent {
    uint8 nType;
    uint8 nArg;
    uint16 nWords;       // length in 32-bit words as stored
    int32 nTime;         // ticks of 1/4800 s
    AnimEvent* ptNext;   // next record of the same channel, null for its last
    int32 nBone;         // placement and trigger: the bone (-1 none / the object itself)
    uint16 nTriggerKey;  // trigger
    int32 nCount;        // placement: the rotation's product count
    Matrix3 tMatrix;     // placement: the rotation row by row (stored column by column)
    Vector3 tVector;     // placement: position; root key: offset; trigger: offset in the bone frame
    Quaternion tValue;   // bone key: the value; placement key: its rotation
    Quaternion tIn;      // bone key: incoming control value
    Quaternion tOut;     // bone key: outgoing control value
};

// An attach-object record: the magic point it creates (kept as stored, read by the magic objects)
// with its bone, and its first placement key.
struct AnimAttachObject {
    uint8 axMagicPoint[ANIMRES_MAGICPOINT_SIZE];
    int32 nBone;                 // -1: belongs to no bone
    const AnimEvent* ptFirstKey; // first placement key, or null
};

struct AnimHeader {
    int32 anRunTime[2];     // free for the users, 0 on load
    int32 isRepeating;
    int32 nLastFrame;       // last frame in ticks (the animation runs 0 .. nLastFrame inclusive)
    int32 nBones;
    const uint8* ptSkeleton;  // skeleton key, null when the skeleton was not cached at load
    int32 nEvents;
    AnimEvent* ptEvents;      // nEvents records, the last of type 255
    int32 nAttachObjects;
    AnimAttachObject* ptAttachObjects;
    std::string zName;
    std::vector<AnimEvent> atEvents;          // storage of ptEvents
    std::vector<AnimAttachObject> atAttach;   // storage of ptAttachObjects
    std::vector<uint8> axHierarchy;           // the hierarchy string of the file
    std::string zFile;                        // the resource it came from
};

// ---- the file reader ------------------------------------------------------------------------
// Reads an animation file image of nSize bytes into a new header (skeleton key null). Every size,
// count and index is checked against the bytes first; on damage returns null and puts a short
// reason in zError (nErrorSize bytes). Refused: chunks missing or too short, a hierarchy string
// longer than its chunk or 256 bones or not matching nBones, a stream that does not end in one end
// record, times out of order, chains that do not lead forward to a record of the same channel,
// bone keys of bones outside the skeleton, no root key or a bone without a key at time 0.
AnimHeader* AnimRes_ReadImage(const void* pxImage, int32 nSize, char* zError, int32 nErrorSize);
// Frees a header made by the reader.
void AnimRes_FreeHeader(AnimHeader* ptHeader);

// ---- the cache ------------------------------------------------------------------------------
void AnimRes_Init(void);
void AnimRes_Exit(void);
// Loads one animation file as a resource and registers its animation; the header stays for the
// rest of the run. A file that cannot be read is fatal ("Failed to load resource: '%s'"), so is a
// damaged one.
AnimHeader* AnimRes_LoadFile(const char* zFilename);
// Takes an animation loaded by AnimRes_LoadFile out of the cache and frees it (and its file when
// it was loaded on its own); a header the cache does not hold is left alone.
void AnimRes_UnloadFile(AnimHeader* ptHeader);
// ptHeader null: finds or creates the entry of a model's hierarchy and counts a reference. With a
// header: registers it under its name in its skeleton's entry. Returns the skeleton key, or null
// when a header was given and its skeleton is not cached. Bone names (16 bytes per bone of the
// hierarchy) are copied by an entry that has none yet.
const uint8* AnimRes_Acquire(AnimHeader* ptHeader, const uint8* aHierarchy, const char* pxBoneNames);
// Removes an animation from its skeleton's table (nothing for a null key or a skeleton gone).
void AnimRes_Release(AnimHeader* ptHeader);
// Drops one model reference; the last one frees the entry.
void AnimRes_ReleaseEntry(const uint8* ptSkeleton);
// The bone of that name (at most 16 characters compared), first in bone order; fatal when absent.
int32 AnimRes_FindBone(const uint8* ptSkeleton, const char* zBoneName);
// The same, -1 when absent: for bones a caller can do without (they come from model files).
int32 AnimRes_FindBoneOrNone(const uint8* ptSkeleton, const char* zBoneName);
// The animation of that name for the skeleton, null when absent.
AnimHeader* AnimRes_FindAnimation(const uint8* ptSkeleton, const char* zAnimName);
// Bytes (= bones) of a trusted hierarchy string.
int32 AnimRes_GetHierarchySize(const uint8* aHierarchy);
// The same for a string of nAvailable bytes from outside: 0 when it runs past them or past 256.
int32 AnimRes_CheckHierarchySize(const uint8* aHierarchy, int32 nAvailable);
// A body-part mask: nBone >= 0 selects the subtree of nBone, nBone < 0 everything but the subtree
// of -nBone; 0 selects all.
void AnimRes_BuildBoneMask(uint8* aMask, const uint8* aHierarchy, int32 nBone);
// Skeletons cached now.
int32 AnimRes_GetSkeletonCount(void);
