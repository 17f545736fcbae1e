// Cube modifiers: editor objects that mark one cell of the world octree. From its position and a
// level number a `CubeModifier` computes the cube of that level that holds it (level 10: a side of
// 512 m; each further level halves it), relative to the world's octree origin, and answers
// GetCameraTarget so that the editor camera can look at it. The module keeps every modifier in a
// table of 100 slots; one made when the table is full is warned about and stays inactive.
#pragma once

#include "base/qtypes.h"
#include "base/vector3.h"
#include "task/qtask.h"

struct World;

#define CUBEMODIFIER_SLOTS 100
#define CUBEMODIFIER_EXPRESSION_SIZE 256

struct CubeModifier {
    QTask tQTask;  // EditorRigidObj adds no fields
    World* ptWorld;
    Vector3d tPosition;
    Vector3d tMin, tMax;  // the cube, relative to the octree origin
    int32 nLevel;
    char zExpression[CUBEMODIFIER_EXPRESSION_SIZE];  // kept with the object, not evaluated
    int32 nSlot;  // -1: no slot was free, the modifier is inactive
};

void CubeModifier_RegisterTaskType(void);
void CubeModifier_UnregisterTaskType(void);
uint16 CubeModifier_GetTypeId(void);
// The cube of a level holding a point, for an octree origin (three integers).
void CubeModifier_ComputeCube(const Vector3d* ptPosition, int32 nLevel, const int32* anOrigin, Vector3d* ptMin,
                              Vector3d* ptMax);
// The number of modifiers in the table.
int32 CubeModifier_GetCount(void);
