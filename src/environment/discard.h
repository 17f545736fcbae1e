// Discard boxes: `DiscardTask` children of a `Terrain` cut the ground away where buildings,
// tunnels and bunkers need room. The renderer leaves out every terrain triangle whose three
// vertices lie in a box and the terrain's vertical probe ignores points in one
// (Discard_PointInBox). Every box is in one discard list of 256 entries; a change reaches the
// terrain through "UpdateDiscardMesh", which rebuilds the terrain's discard record by sending
// "DiscardMesh" to each child.
#pragma once

#include "base/qtypes.h"
#include "base/vector3.h"
#include "task/qtask.h"

#define DISCARD_MAX_BOXES 256
// Triangles a discard record holds: its rectangle's two and two per box.
#define DISCARD_MAX_TRIANGLES (2 + 2 * DISCARD_MAX_BOXES)

struct DiscardTask {
    QTask tQTask;
    Vector3d tPosition;
    Vector3d atCorners[8];
    float vYaw;  // never set: the corners stay axis-aligned
    Vector3 tOffset;  // "Position" less the parent's object position
    float vMinX, vMaxX, vMaxY, vMinY;
    float vWidth, vHeight;  // metres
    uint8 isUpdate;
};

// The terrain's discard record: its rectangle (as four corner points) and the triangles the
// boxes add, three x, y pairs each. Nothing but the boxes reads it.
struct DiscardRecord {
    double vMinX, vMinY, vMaxX, vMaxY;
    Vector3d atCorners[4];
    float avTriangles[DISCARD_MAX_TRIANGLES][6];
    int32 nTriangles;
};

void DiscardTask_RegisterTaskType(void);
void DiscardTask_UnregisterTaskType(void);
uint16 DiscardTask_GetType(void);
// The events the registration makes; Discard_HasEvents is 0 before it (and after the
// unregistration), when the two ids mean nothing.
int Discard_HasEvents(void);
uint16 Discard_GetDiscardMeshEvent(void);
uint16 Discard_GetUpdateDiscardMeshEvent(void);
// 1 when some box of the discard list holds the point (edges included), else 0.
int Discard_PointInBox(float vX, float vY);
// Empties a record to the rectangle min ... max (two triangles of its corners).
void Discard_ResetRecord(DiscardRecord* ptRecord, double vMinX, double vMinY, double vMaxX, double vMaxY);
