// Buildings: the level object for a building model. A `Building` is a sector object (its model
// places the rooms, which portals join) with a model chosen by name, an editor position and
// orientation kept in step with where it stands, and its place in the world octree; every handler
// it links calls the sector object's handler of the same event first or last, so a building
// behaves as a sector object with these additions.
#pragma once

#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "world/sector.h"

#define BUILDING_MODEL_SIZE 16

struct Building {
    SectorObject tSectorObject;
    Matrix3 tOrientationParam;  // the editor's orientation
    char zModel[BUILDING_MODEL_SIZE];
    Vector3d vPositionParam;  // the editor's position
};

void Building_RegisterTaskType(void);
void Building_UnregisterTaskType(void);
uint16 Building_GetType(void);
