// Light sources: directional and global lights handed to the current render mode through two
// render methods (a pool of three dynamic lights), and the frame's light stack of point and spot
// lights that drawn objects snapshot. The stack is unwound at the start of every frame, so lights
// pushed and never popped in one frame cannot lock out the next.
#pragma once

#include "base/qtypes.h"
#include "base/vector3.h"

#define LIGHTSOURCE_TYPE_POINT 1
#define LIGHTSOURCE_TYPE_SPOT 2
#define LIGHTSOURCE_TYPE_DYNAMIC 3
#define LIGHTSOURCE_TYPE_GLOBAL 4
#define LIGHTSOURCE_DYNAMIC_POOL 3
#define LIGHTSOURCE_MAX_POINT 10
#define LIGHTSOURCE_MAX_SPOT 10
#define LIGHTSOURCE_MAX_STACK 23
#define LIGHTSOURCE_SNAPSHOT_SIZE 2300

struct LightRequest {
    uint32 nKind;     // light type << 16
    void* pxData;     // the Lightsource (dynamic) or three floats of colour (global)
    int32 nIndex;     // pool index (dynamic), 0 (global)
};

struct Lightsource {
    Vector3 tDirection;  // towards the light
    Vector3 tDiffuse;
    Vector3 tSecond;
    uint8 bFlag1, bFlag2;
};

// One contribution of Lightsource_Collect.
struct LightContribution {
    Vector3 tDirection;  // towards the light, scaled by the intensity
    Vector3 tColour;
    float avZero[3];
    int32 nUnused;
};

void Lightsource_Register(void);
void Lightsource_Unregister(void);
int32 Lightsource_GetAddMethod(void);
int32 Lightsource_GetRemoveMethod(void);
Lightsource* Lightsource_AddDynamic(const Vector3* ptDirection, const Vector3* ptDiffuse, const Vector3* ptSecond,
                                    uint8 bFlag1, uint8 bFlag2);
void Lightsource_UpdateDynamic(Lightsource* ptLight);
void Lightsource_RemoveDynamic(Lightsource* ptLight);
void Lightsource_AddGlobal(const float* avColour);

void Lightsource_PushPoint(const Vector3d* ptPosition, float vRange, const Vector3* ptColour);
void Lightsource_PushSpot(const Vector3d* ptPosition, float vRange, float vConeAngle, const Vector3* ptColour,
                          const Vector3* ptDirection);
void Lightsource_Pop(void);
// Frame start (the render visit): empties the frame's records and snapshots and unwinds the stack.
void Lightsource_BeginFrame(void);
// Copies the active ids to the snapshot buffer; null with a count of 0 when the buffer is full.
const uint32* Lightsource_Snapshot(int32* pnCount);
// The contributions of the listed lights at a point.
const LightContribution* Lightsource_Collect(int32* pnCount, const Vector3d* ptPoint, const uint32* anIds,
                                             int32 nIds);
// Active ids now on the stack.
int32 Lightsource_GetActiveCount(void);
