// Point and spot lights as placed objects: kept in the octree with their range as bounding radius,
// they push themselves onto the frame's light stack when the render visit enters them and pop on
// Leave, so the objects drawn in between are lit by them.
#pragma once

#include "base/vector3.h"
#include "world/qobj.h"

struct PointlightDynCubeObj {
    DynCubeObj tObj;
    Vector3 tColour;
    float vRange;
};

struct SpotlightDynCubeObj {
    PointlightDynCubeObj tPoint;
    Vector3 tDirection;
    float vConeAngle;  // full angle, radians
};

void PointlightDynCubeObj_RegisterTaskTypes(void);
void PointlightDynCubeObj_UnregisterTaskTypes(void);
uint16 PointlightDynCubeObj_GetType(void);
uint16 SpotlightDynCubeObj_GetType(void);
int32 PointlightDynCubeObj_GetCount(void);
int32 SpotlightDynCubeObj_GetCount(void);
PointlightDynCubeObj* PointlightDynCubeObj_Get(int32 i);
SpotlightDynCubeObj* SpotlightDynCubeObj_Get(int32 i);
// The light starts at the origin (the position is not read) until its owner moves it.
PointlightDynCubeObj* PointlightDynCubeObj_Create(World* ptWorld, const Vector3d* ptPosition, const Vector3* ptColour,
                                                  float vRange);
SpotlightDynCubeObj* SpotlightDynCubeObj_Create(World* ptWorld, const Vector3d* ptPosition, const Vector3* ptColour,
                                                float vRange, const Vector3* ptDirection, float vConeAngle);
void PointlightDynCubeObj_Move(World* ptWorld, PointlightDynCubeObj* ptLight, const Vector3d* ptPosition, float vRange);
void SpotlightDynCubeObj_Move(World* ptWorld, SpotlightDynCubeObj* ptLight, const Vector3d* ptPosition, float vRange);
void PointlightDynCubeObj_Delete(World* ptWorld, PointlightDynCubeObj* ptLight);
void SpotlightDynCubeObj_Delete(World* ptWorld, SpotlightDynCubeObj* ptLight);
