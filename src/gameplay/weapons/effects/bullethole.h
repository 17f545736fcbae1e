// Bullet holes: decals on the objects shots and blasts struck. One `BulletHole` task per decorated
// object (its child) keeps up to 200 decals in the object's own frame, so holes in a door or a car
// move with it; at most 100 objects carry decals at once, and a 101st clears the one decorated
// least recently (by the game's tick counter, so a replayed recording clears the same one).
//
// Life cycle: a set lives while its owner lives, until BulletHole_RemoveAll (before a save game
// loads) or until it is the least recently used when a 101st object is struck. Within a set the
// 201st decal overwrites the oldest; a decal that hangs over an edge keeps its slot undrawn.
#pragma once

#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "task/qtask.h"
#include "world/polylist.h"

#include "gameplay/weapons/effects/bulletholerequest.h"

struct TraceResult;
struct GameTexture;

#define BULLETHOLE_MAX_DECALS 200
#define BULLETHOLE_MAX_SETS 100
#define BULLETHOLE_LIFT 12.288f       // 3 mm: corners sit this far off the surface
#define BULLETHOLE_EDGE_PROBE 24.576f  // 6 mm: how far behind each corner a surface must be
#define BULLETHOLE_MAX_TRIANGLES 500   // of the drawn list; at most 499 are filled

// "CreateBulletHole": what to stick where a hit struck (the request record of bulletholerequest.h).
typedef BulletHoleRequest BulletHoleRecord;

struct BulletHoleDecal {
    float avNormal[3];  // in the owner's frame
    float avCentre[3];
    float aavCorner[4][3];
    float avColour[3];
    int32 eState;  // 0 drawn, -1 not drawn
    GameTexture* ptTexture;
    float vHalfSize;
};

struct BulletHole {
    QTask tQTask;
    BulletHoleDecal atDecal[BULLETHOLE_MAX_DECALS];
    int32 nNewest;   // slot of the decal added last
    int32 nRingPos;  // next slot to overwrite once the ring is full
    int32 nCount;    // slots in use, 1..200
    QTask* ptOwner;
    int32 nLastUsed;    // the game's tick of the last decal added
    uint32 nLastOrder;  // and its order among all decals added, for decals of one tick
    uint8 isDirty;
    PolyListPolygon atTriangle[BULLETHOLE_MAX_TRIANGLES];  // rebuilt from the drawn decals
    PolyListDynCubeObj* ptPolyList;  // the child that draws atTriangle in the owner's frame
};

// The event and the set type; BulletHole_Unregister removes them and every set's bookkeeping.
void BulletHole_RegisterTaskType(void);
void BulletHole_UnregisterTaskType(void);
uint16 BulletHole_GetTaskType(void);

// Adds a decal to the owner's set (made when missing) for an owner at P with orientation M.
void BulletHole_Add(QTask* ptOwner, const BulletHoleRecord* ptRecord, const Vector3d* ptP, const Matrix3* ptM);
// Deletes every set, last first (before a saved game loads; the game's pfRemoveBulletHoles).
void BulletHole_RemoveAll(void);
// The owner's set, or null; the number of live sets.
BulletHole* BulletHole_Find(const QTask* ptOwner);
int32 BulletHole_GetSetCount(void);
// Rebuilds the set's triangle list when a decal changed: two triangles for each drawn decal, in
// slot order; the number listed.
int32 BulletHole_Rebuild(BulletHole* ptSet);
