// The animation converter: CreateAnim runs an animation description (".bef") that declares its
// skeleton (Bone, BuildHierarchy) and lists key frames, triggers, link events and attached objects;
// every one becomes an AnimEvent of the current animation. On writing, the events are sorted by
// time, type and channel, laid out back to back in one block and chained per channel, and the
// animation file "<temp>/<name>.iff" (an RGX container "ANIM") is written.
//
// The file is what the game's animation loader reads: times in ticks of 1/4800 s (a description
// counts frames of 1/30 s, ANIMCONV_TICKS_PER_FRAME ticks each), header word 3 the loop flag, the
// matrices of link events and attached objects column by column, a link's nArg the attached
// object it moves.
#pragma once

#include <string>
#include <vector>

#include "base/qtypes.h"
#include "converter/mesh/bones.h"

#define ANIMCONV_MAX_EVENTS 10240  // the end event included
#define ANIMCONV_MAX_ATTACH 16
#define ANIMCONV_ATTACH_NAME_SIZE 16
#define ANIMCONV_NAME_SIZE 256
#define ANIMCONV_DIRECTORY_SIZE 1024
#define ANIMCONV_HEADER_WORDS 13
#define ANIMCONV_TICKS_PER_FRAME 160

enum {
    ANIMEVENT_LINK = 1,
    ANIMEVENT_TRANSLATION = 3,
    ANIMEVENT_ROTATION = 4,
    ANIMEVENT_TRIGGER = 6,
    ANIMEVENT_ATTACHOBJECT = 7,
    ANIMEVENT_END = 255,
};

// One event: the 12-byte header as fields, then its data (little-endian bytes).
struct AnimEvent {
    uint8 nType;
    uint8 nArg;
    uint16 nSize;  // in 32-bit words, header included
    int32 nTime;   // ticks; -1 until set
    uint32 nNext;  // word offset of the next event of the same type and nArg once serialised
    std::vector<uint8> axData;
};

struct AnimAttachment {
    char zName[ANIMCONV_ATTACH_NAME_SIZE];
    float tPosition[3];
    float tMatrix[9];  // row by row
    int32 nBone;
    uint32 nID;
    uint32 nFirstEvent;
};

struct Anim {
    Hierarchy tHierarchy;
    int32 nEvents;
    uint32 nEventDataSize;
    uint32 anHeader[ANIMCONV_HEADER_WORDS];
    char zName[ANIMCONV_NAME_SIZE];
    std::vector<AnimEvent> aptEvents;
    int32 nAttachObjects;
    uint8 abAttachObjectDefined[ANIMCONV_MAX_ATTACH];
    AnimAttachment atAttachObject[ANIMCONV_MAX_ATTACH];
    float vLastFrame;
    uint32 hasErrors;
    uint32 isSerialized;
    uint32 isRandomAccess;
    std::vector<uint8> pxEventData;
};

// A new event of that type appended to the current animation; null (reported, hasErrors) when
// the animation holds its limit of events. A type no command makes is the fatal
// "Unknown AnimEvent type".
AnimEvent* AnimConv_NewEvent(uint8 nType);
// Sorts, checks the keys at time 0 and lays out the event block with its chains.
void AnimConv_Serialize(Anim* ptAnim);
// Writes the current animation as the file zPath; 1 when written.
int AnimConv_WriteAnimation(const char* zPath);
void AnimConv_Free(void);
// Converts the animation zName ("<input>/<zName>.bef" into "<temp>/<zName>.iff").
void AnimConv_CreateAnim(const char* zName);
// The animation directory: empty or ending in "/".
const char* AnimConv_GetDirectory(void);

void AnimConv_RegisterCommands(void);
void AnimConv_Exit(void);
