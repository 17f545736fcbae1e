// Ambient sound areas: an oriented box of the level that plays ambient loops and one-shots (birds,
// water, machinery) to the listener while the listener is inside it or within its falloff margin,
// with the volume falling off with the distance from the inner box and fading in and out over the
// fade time. An area with a noise level also masks what the guards hear: AmbientArea_GetNoiseLevel
// is the ambient noise at a point, which the AI's hearing test takes away from an event's range.
//
// Life cycle. Created by the level's object file (or AmbientArea_New + AmbientArea_Setup, then
// UpdateInternalData, by code such as an electric fence). UpdateInternalData parses "SoundDef",
// compiles the "On expression" and brings the noise list up to date; Run fades and plays; Delete
// leaves the noise list and lets go of the sound (the sound task ends by itself).
#pragma once

#include "app/levelexpression.h"
#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "task/qtask.h"

#define AMBIENTAREA_NAMES 8        // sound names one area keeps
#define AMBIENTAREA_NAME_SIZE 32   // 31 characters and the terminator
#define AMBIENTAREA_NOISE_LIST 200 // areas with a noise level a level may hold

struct AmbientArea {
    QTask tQTask;                 // EditorRigidObj adds no fields
    Vector3d tPosition;           // "Position": centre of the box, world units
    Vector3d tSize;               // "Size": half-extents along the box's own axes, metres
    Matrix3 tOrientation;         // "Orientation": the box's axes are its columns
    double vVolume;               // current volume, 0..1
    double vTargetVolume;         // the volume the listener's place gives this tick
    double vMinDelay;             // "Min delay", seconds
    double vRandomWait;           // "Random wait", seconds
    double vFalloff;              // "Falloff", metres
    double vFadeTime;             // "Fade time", seconds
    float vNoiseLevel;            // "Noise level": ambient noise for the AI, 0 for none
    int32 nWait;                  // ticks until the next sound may start
    uint8 isMusicVolume;          // "Controlled By Music Volume Setting"
    uint8 isInsideBuildings;      // "Inside Buildings": plays while the listener is inside one
    uint8 isOutsideBuildings;     // "Outside Buildings"
    char zSoundDef[256];          // "SoundDef": names separated by blanks, commas or semicolons
    char azSoundName[AMBIENTAREA_NAMES][AMBIENTAREA_NAME_SIZE];
    int32 nSoundNames;
    QTaskRef* ptSoundRef;         // the playing sound, or null
    LevelExpression tOn;          // "On expression": while set and false, the area is silent
    uint8 isInRange;              // the listener was within the margin on the last Run
};

void AmbientArea_RegisterTaskType(void);
void AmbientArea_UnregisterTaskType(void);
uint16 AmbientArea_GetType(void);

// The ambient noise at a world position: the largest "Noise level" of the areas whose box with
// its margin holds the point (strictly inside), capped at 1.0; 0.0 when none does.
float AmbientArea_GetNoiseLevel(const Vector3d* ptPosition);
// A new area under the parent.
AmbientArea* AmbientArea_New(QTask* ptParent);
// Places an area made by code; the caller then sends UpdateInternalData.
void AmbientArea_Setup(AmbientArea* ptArea, const Vector3d* ptPosition, const Vector3d* ptSize,
                       const Matrix3* ptOrientation, double vFalloff, const char* zSoundDef);
// The listener the areas play to: by default the game's microphone; a microphone task given here
// (a tool or a test without a game) takes its place, null returns to the game's.
void AmbientArea_SetMicrophone(QTask* ptMicrophone);
