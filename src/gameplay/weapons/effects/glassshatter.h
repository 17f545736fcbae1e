// Breaking glass: when a pane breaks, its mesh is cut into small triangular shards (small near the
// point of impact, large far from it) that fly apart, spin, fall and fade for one second (30
// ticks). One `GlassShatter` task holds a whole break: its shards and their polygons live inside
// the record (no allocation per shard), drawn by one polygon-list object it owns.
//
// Two ways in: GlassShatter_BreakPane (a pane broken by shots, cut around the hit point) and
// GlassShatter_HitPane (a pane pushed from a point: an explosion or an object that struck it).
// All geometry of a break is in the pane's own frame; the pane's position and orientation place it.
//
// The module keeps its own random generator (three words of the engine's kind): it is set at
// registration after the 30 spin matrices are made, and set back to that state at every level
// load (GlassShatter_ResetRandom), so that a replayed level breaks its panes the same way whatever
// ran before it in the process.
#pragma once

#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "task/qtask.h"
#include "world/polylist.h"

#define GLASSSHATTER_MAX_SHARDS 1000
#define GLASSSHATTER_SPINS 30
#define GLASSSHATTER_TICKS 30
// Edge limits of the cut: 0.1 m at the impact, growing to 1.2 m at 1.25 m from it.
#define GLASSSHATTER_NEAR_EDGE 409.6f
#define GLASSSHATTER_EDGE_RANGE 4505.6f
#define GLASSSHATTER_FACTOR_DISTANCE 5120.0f
// The push of an explosion and of an object that struck the pane, units per tick.
#define GLASSSHATTER_EXPLOSION_FORCE 409.6f
#define GLASSSHATTER_OBJECT_FORCE 204.8f

struct GlassShard {
    float avColour[3];
    float avDrawn[3];  // the polygon's colour pointers point here; copied from avColour every tick
    Vector3 tCentroid;
    Vector3 atVertex[3];  // A, B, C
    int32 nSpin;          // index into the spin table
    Vector3 tVelocity;    // units per tick, pane frame
    int32 isActive;
    Vector3 tNormal;      // (C - A) x (B - A), normalised; turned with the shard
};

struct GlassShatter {
    QTask tQTask;
    QTask* ptModel;          // the pane's model object (kept, not used afterwards)
    Vector3 tHitDirection;   // pane frame
    Vector3d tPosition;      // the pane's world position
    Matrix3 tOrientation;    // the pane's orientation
    int32 nShards;           // 0..1000
    int32 nTicksLeft;        // 30 at creation
    GlassShard atShard[GLASSSHATTER_MAX_SHARDS];
    PolyListPolygon atPolygon[GLASSSHATTER_MAX_SHARDS];
    PolyListDynCubeObj* ptPolyList;  // null until the break is made (and for a mesh without triangles)
};

// The pane's triangles as the break reads them: vertex positions (x, y, z first of every
// nStride floats) and three 16-bit vertex indices a face.
struct GlassMesh {
    const float* pvVertex;
    int32 nStride;
    int32 nVertices;
    const uint16* pnIndex;
    int32 nFaces;
};

// What a break needs besides the mesh: the pane's placement and, in the pane's frame, the
// fracture centre P, the plane-selection direction D, the velocity origin O, the base speed S, the
// hit direction (triangles facing against it are cut) and whether back faces are culled.
struct GlassBreak {
    Vector3d tPosition;
    Matrix3 tOrientation;
    Vector3 tHitDirection;
    Vector3 tCentre;
    Vector3 tPlane;
    Vector3 tOrigin;
    float vSpeed;
    int32 isCull;
};

void GlassShatter_RegisterTaskType(void);
void GlassShatter_UnregisterTaskType(void);
uint16 GlassShatter_GetTaskType(void);
// The spin table entry n (0..29); entry 0 is the identity, later ones turn faster.
const Matrix3* GlassShatter_GetSpin(int32 n);
// The generator back at its state after registration (the level load calls it).
void GlassShatter_ResetRandom(void);
// The generator's three words (for the tests of the reseeding).
void GlassShatter_GetRandomState(uint32* anState);

// A shot break: the pane's orientation, its model object, the shot vector (world axes; the glass
// passes the hit's direction times 0.007), the pane's position, the hit point and the surface
// normal of the hit (world axes; null: the shot's direction stands for it). The task, or null
// without a Dynamic container.
GlassShatter* GlassShatter_BreakPane(const Matrix3* ptOrientation, QTask* ptModel, const Vector3* ptShot,
                                     const Vector3d* ptPosition, const Vector3d* ptHitPoint, const Vector3* ptNormal);
// A push break from a source point with a force (units per tick). The task, or null.
GlassShatter* GlassShatter_HitPane(const Matrix3* ptOrientation, QTask* ptModel, const Vector3d* ptPosition,
                                   const Vector3d* ptSource, float vForce);
// The cut of a whole mesh into a new task under ptParent, as both breaks do it (no sound). The
// task, or null without a parent.
GlassShatter* GlassShatter_Break(QTask* ptParent, const GlassMesh* ptMesh, const GlassBreak* ptBreak, QTask* ptModel);
// One of "glass_crush_1..3" at the position (one step of the game's generator picks it).
void GlassShatter_PlayBreakSound(const Vector3d* ptPosition);
// The edge factor of a segment: the distance from P to it over 5120, held to [0, 1].
float GlassShatter_EdgeFactor(const Vector3* P, const Vector3* X, const Vector3* Y);
