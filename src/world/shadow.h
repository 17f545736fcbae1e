// Blob shadows: a textured, darkened square laid on the ground under a human, drawn through a
// polygon list of two triangles that the shadow owns. The human sends the magic-object draw event
// whenever it is drawn; the shadow then lays the square across the ground direction at its current
// size, darker the nearer the human is to the ground. Its size can grow in over a few seconds.
#pragma once

#include "base/qtypes.h"
#include "base/vector3.h"
#include "task/qtask.h"
#include "world/polylist.h"

struct World;
struct Texture;

struct Shadow {
    QTask tQTask;
    World* ptWorld;
    const Vector3d* ptPosition;  // followed
    const int32* pnEnable1;      // drawn only while both are non-zero
    const int32* pnEnable2;
    const float* pvHeight;       // above the ground
    const Vector3* ptGround;     // the ground direction
    float vMaxHeight;
    float vHalfSize, vTargetHalfSize, vGrowthStep;
    float vGrey;                 // with isOwnGrey
    float aavCorner[4][3];       // relative to the followed position
    const Texture* ptTexture;
    PolyListDynCubeObj* ptPolyList;
    PolyListPolygon atPolygon[2];
    float avColour[3];
    int32 isOwnGrey;
};

// Registers "Shadow" with its handlers; the magic objects' draw event "MagicObjEnter" must exist
// (it is made with them, earlier at start-up) for the shadow to be drawn.
void Shadow_RegisterTaskType(void);
void Shadow_UnregisterTaskType(void);
uint16 Shadow_GetType(void);
// The draw handler, for the magic objects' draw event.
void Shadow_Draw(QTask* ptQTask, void* pxContext);
Shadow* Shadow_Create(QTask* ptParent, const Vector3d* ptPosition, const int32* pnEnable1, const int32* pnEnable2,
                      const float* pvHeight, const Vector3* ptGround, float vMaxHeight, float vHalfSize,
                      const Texture* ptTexture);
void Shadow_SetTexture(Shadow* ptShadow, const Texture* ptTexture);
void Shadow_SetGrey(Shadow* ptShadow, float vGrey);
// From size 0 to the target in that many seconds of 30 ticks.
void Shadow_StartGrowth(Shadow* ptShadow, float vSeconds);
