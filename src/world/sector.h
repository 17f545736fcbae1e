// Sectors: buildings (SectorObject) whose model places rooms (Sector), connected by portals, the
// polygons of the rooms' models that carry a portal id. Objects inside a building are listed by the
// room that holds them and drawn only when that room is seen; each frame the visible rooms are
// found by projecting portals onto the screen and following them from room to room, narrowing a
// screen rectangle at each step. Objects placed in interiors derive from SectorInteriorObject and
// find their room when they enter the world and when their building is registered.
//
// The membership table and the visit list grow as needed (no fixed count of listed objects or
// visited rooms). Main thread only.
#pragma once

#include "base/objectvector.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "render/d3d/d3dmeshdraw.h"
#include "render/d3d/shadowmask.h"
#include "world/rigidmodelobj.h"

#define SECTOR_PORTALS 64
#define SECTOR_RENDER_LIST 12
#define SECTOR_RAISE 409.6
// The near depth of the portal projection and the squared distance within which a back-facing
// portal is still followed (409.6 units).
#define SECTOR_NEAR_DEPTH 0.04096f
#define SECTOR_BACKFACE_DISTANCE2 167772.17f
// More rectangles than this into one room are replaced by their union.
#define SECTOR_MAX_CLIP_RECTS 4
#define SECTORINTERIOR_GROUP_BIT 0x8000000u

// A screen rectangle: min x, min y, max x, max y (pixels).
struct SectorRect {
    float avRect[4];
};

// An entry of a room's object list.
struct SectorMember {
    DynCubeObj* ptObject;
    int32 nWord;
};

struct Sector {
    RigidDynCubeObj tRigid;
    QObjectVector* ptObjectList;  // SectorMember
    QObjectVector* ptClipRects;   // SectorRect: the rectangles through which the room was seen this frame
    uint8 abPortalOpen[SECTOR_PORTALS];
    int32 isVisited;
    // The light snapshot of the building's Enter that the room's draw request carries.
    const uint32* pnLights;
    int32 nLights;
    MeshDrawSector* ptDrawSector;  // the room as the mesh drawing sees it
};

struct SectorObject {
    Sector tSector;
    QTask* ptInteriorContainer;  // the rooms
    float avColour[3];
    Vector3 tInteriorCentre;  // model coordinates
    float vInteriorRadius;
    ShadowMask tShadowMask;
};

struct SectorInteriorObject {
    RigidDynCubeObj tRigid;
    int32 isOutside;  // never listed by a room
};

// The creation record of a room: the rigid objects' (pzModel, ptWorld, vWorldPosition and
// tWorldOrientation are read).
typedef RigidCreateInfo SectorCreateInfo;

void Sector_RegisterTaskTypes(void);
void Sector_UnregisterTaskTypes(void);
uint16 Sector_GetType(void);
uint16 SectorObject_GetType(void);
uint16 SectorInteriorObject_GetTypeId(void);
uint16 Sector_GetRegisterInteriorEvent(void);
uint16 Sector_GetRemoveInteriorEvent(void);

// Membership.
void Sector_AddObject(SectorObject* ptSectorObject, DynCubeObj* ptObject, World* ptWorld, const Vector3d* ptPosition);
void Sector_RemoveObject(DynCubeObj* ptObject);
void Sector_ReaddObject(DynCubeObj* ptObject, World* ptWorld, const Vector3d* ptPosition);
void Sector_AddObjectUnlessOutside(DynCubeObj* ptObject, World* ptWorld, const Vector3d* ptPosition);
void Sector_ReleaseMembers(Sector* ptSector);
// Objects listed in rooms now (the membership table's use).
int32 Sector_GetMemberCount(void);

// Model and placement.
void SectorObject_SetModel(LODVirModel* ptModel, SectorObject* ptSectorObject);
void Sector_SetModel(LODVirModel* ptModel, Sector* ptSector);
void SectorObject_SetOrientation(SectorObject* ptSectorObject, const Matrix3* ptOrientation);
void SectorObject_UpdateAttachments(SectorObject* ptSectorObject);
void SectorObject_GetPortalCentre(SectorObject* ptObject, int32 nPortalId, Vector3d* ptOut);
void SectorObject_SetPortalOpen(int32 isOpen, Sector* ptSector, int32 nPortalId);
void SectorObject_CountPortalOpen(int32 isOpen, Sector* ptSector, int32 nPortalId);

// The first portal polygon a segment crosses, among the buildings and rooms along it: the room (or
// building shell) that owns it, its portal id (below SECTOR_PORTALS) and where it was crossed. A
// room equal to ptExcept is passed over (the far side of a portal two rooms share). 0 when none.
struct SectorPortalHit {
    Sector* ptSector;
    int32 nPortalId;
    Vector3d tHitPoint;
    double vFraction;  // along the segment, 0 to 1
};
int Sector_TracePortal(World* ptWorld, const Vector3d* ptFrom, const Vector3d* ptTo, const Sector* ptExcept,
                       SectorPortalHit* ptHit);

// Projects portal i of the object's model at level nLod under the active view; 1 and its screen
// rectangle when it is visible through avThrough.
int SectorObject_ProjectPortal(Sector* ptObject, int32 nLod, int32 i, const float* avThrough, float* avOut);

// Frame statistics of the portal visits (for the statistics overlay and the benchmark).
struct SectorStats {
    int32 nProjected;
    int32 nVisited;
    int32 nQueued;
};
SectorStats* Sector_GetStats(void);
