// The world render visit: each frame the octree is walked outwards from the active camera, cells
// outside the view cone, below the floor or too small for their distance are cut with their
// subtrees, and every object of a visible cell queues its Enter into one of 16 render lists, which
// then run in ascending order. Objects containing the camera hear EnterCameraCube and
// LeaveCameraCube around the run. The steps other subsystems carry out (the occluder update, the
// hazing-layer frame, a network pass before each list) go through the world's slot record
// (worldslots.h); the world's own shadow volumes are drawn after each list.
#pragma once

#include "base/qtypes.h"
#include "world/qobj.h"
#include "world/world.h"
#include "world/worldevent.h"

#define CAMERACUBE_RENDER_LISTS 16
#define CAMERACUBE_NO_FLOOR (-536870912)
// The walk visits each element twice; the path holds at most one element per level and each
// level below the root can have eight pushed children waiting.
#define CAMERACUBE_STACK_SIZE WORLD_WALK_STACK_SIZE

// The camera-sector record the viewport passes, the context of GetSector: the test point, whether
// the test segments start 409.6 units above it, and what the buildings found (the room, its
// building, the building's interior sphere in world units and the distance of the hit).
struct CameraSectorRecord {
    const Vector3d* ptCameraPosition;
    int32 isRaised;
    QTask* ptSector;
    DynCubeObj* ptContainingObject;
    Vector3d tInteriorCentre;
    float vInteriorRadius;
    double vDistance;
};

extern int32 World_isOutdoorVisible;
extern int32 World_isOverlayView;

void CameraCube_Init(void);
void CameraCube_Shutdown(void);
uint16 CameraCube_GetSectorEvent(void);
uint16 CameraCube_GetClosestVertexEvent(void);
QTask* CameraCube_GetCameraSector(void);
DynCubeObj* CameraCube_GetContainingObject(void);
// The per-frame visit; a draw flag of 0 draws nothing and returns every queued entry unrun.
void World_Render(World* ptWorld, int32 isDraw, CameraSectorRecord* ptRecord);
void World_FlushRenderLists(World* ptWorld);
// Queues the object's Enter into its render list during the current visit.
void DynCubeObj_QueueEnter(DynCubeObj* ptObject);
