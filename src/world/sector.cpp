// Sectors, portals and interiors: the three task types, room membership, the room of a point, the
// interior sphere and the per-frame portal visibility. Portal records are read from the model's
// portal chunks field by field and every index is checked against the chunk it names; a model
// whose portal data is inconsistent simply has no portals.
#include "world/sector.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/error.h"
#include "render/lightsource.h"
#include "render/meshmethods.h"
#include "render/modelportal.h"
#include "render/objecttransform.h"
#include "render/renderqueue.h"
#include "render/rendermode.h"
#include "render/transcontext.h"
#include "world/anim/animcontroller.h"
#include "world/cameracube.h"
#include "world/magicobj.h"
#include "world/portalclip.h"
#include "world/rigidcollision.h"
#include "world/world.h"
#include "world/worldquery.h"

// The membership record: where an object is listed.
struct SectorMembership {
    // Address of the element inside the room's ptObjectList. It serves both to recognise the entry
    // and to remove it, so an entry must not move in memory while it is listed.
    SectorMember* ptEntry;
    Sector* ptRoom;
    SectorObject* ptBuilding;
    int32 nWord;
};

// A room or building reached in one building's Enter.
struct SectorVisit {
    // Left, top, right, bottom of the box around the rectangles through which the object was
    // reached.
    float avRect[4];
    Sector* ptObject;
    uint32 nVisit;
    int32 nLod;
    int32 nFlags;
};

// A portal of the current building or one of its rooms, by its id: where a portal of that id leads.
struct SectorDoor {
    // The owner of the portal, and so the place one enters when coming through a portal of the
    // same id from elsewhere.
    Sector* ptObject;
    int32 nLod;
};

// State shared by the three types. The ids stay undefined until registration. The visit list, the
// path and the doors are scratch data of one building's Enter and are kept here so that their
// memory is used again; they allow one building to be walked at a time.
static struct {
    uint16 eSector = QTASK_TYPE_UNDEFINED, eSectorObject = QTASK_TYPE_UNDEFINED, eInterior = QTASK_TYPE_UNDEFINED;
    uint16 eRegisterInterior = QTASK_MAX_EVENTS, eRemoveInterior = QTASK_MAX_EVENTS;
    uint16 eMagicObjEnter = QTASK_MAX_EVENTS;
    uint16 eTracePortal = QTASK_MAX_EVENTS;
    // One flat list across the rooms of the world, searched from the front whenever an object
    // leaves its room.
    QObjectVector* ptMembers = nullptr;  // SectorMembership, grown as needed
    std::vector<SectorVisit> atVisits;   // the visit list of the current building
    std::vector<Sector*> aptPath;        // the rooms on the current portal path
    // Filled again in each Enter, since which portals exist depends on the detail level chosen at
    // that time.
    std::vector<SectorDoor> aatDoors[SECTOR_PORTALS];  // the current building's portals by id
    uint32 nVisitCounter = 0;
    SectorObject* ptCurrent = nullptr;
    SectorStats tStats{};
} sector;

uint16 Sector_GetType(void) { return sector.eSector; }
uint16 SectorObject_GetType(void) { return sector.eSectorObject; }
uint16 SectorInteriorObject_GetTypeId(void) { return sector.eInterior; }
uint16 Sector_GetRegisterInteriorEvent(void) { return sector.eRegisterInterior; }
uint16 Sector_GetRemoveInteriorEvent(void) { return sector.eRemoveInterior; }
SectorStats* Sector_GetStats(void) { return &sector.tStats; }
int32 Sector_GetMemberCount(void) { return sector.ptMembers ? QObjectVector_GetSize(sector.ptMembers) : 0; }

// Works because the task is the first thing in each object passed to it. A type whose task lies
// elsewhere would yield a wrong pointer without a compiler error.
static QTask* T(void* p) { return static_cast<QTask*>(p); }
static ModelObj* M(Sector* s) { return &s->tRigid.tModelObj; }
static DynCubeObj* D(Sector* s) { return &s->tRigid.tModelObj.tDynCubeObj; }
static int IsDerived(QTask* ptQTask, uint16 eType) {
    // An undefined type matches nothing, so questions asked before registration or after
    // unregistration are answered with no.
    return eType != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(QTask_GetType(ptQTask), eType);
}

// The id comes from model data and is used as an index into abPortalOpen and aatDoors, so it has
// to pass here first.
static int PortalIdIsValid(int32 nId) { return nId >= 0 && nId < SECTOR_PORTALS; }

/*
==============================================================================
PORTAL VISIBILITY
==============================================================================
*/

static int Rects_Overlap(const float* a, const float* b) {
    // Borders count as overlap: {0,0,10,10} and {10,0,20,10} touch at x = 10 and give true. A
    // portal that lies exactly on the edge of the view is therefore still followed.
    return a[0] <= b[2] && b[0] <= a[2] && a[1] <= b[3] && b[1] <= a[3];
}

static const ModelFileMesh* Sector_Mesh(Sector* ptObject, int32 nLod) {
    const MeshHeader* H = ModelObj_GetLodHeader(M(ptObject)->ptModel, nLod);
    return H ? &H->tFile : nullptr;
}

// Answers whether portal i can be seen through avThrough and writes its screen rectangle to avOut.
// The rectangle is not yet cut to avThrough, and it is also written when the overlap test then
// says no, so the return value must be checked before avOut is used.
int SectorObject_ProjectPortal(Sector* ptObject, int32 nLod, int32 i, const float* avThrough, float* avOut) {
    sector.tStats.nProjected++;
    const ModelFileMesh* ptMesh = Sector_Mesh(ptObject, nLod);
    ModelPortal tPortal;
    if (!ptMesh || !TransContext_IsActive() || !ModelPortal_Get(ptMesh, i, &tPortal)) return 0;
    // Closed in the object itself or, during a visit, in the building whose rooms are followed.
    if (!PortalIdIsValid(tPortal.nPortalId) || !ptObject->abPortalOpen[tPortal.nPortalId]) return 0;
    // The building's flag overrules its rooms: when the shell has an id closed, that id is closed
    // in each room too while the building is being walked.
    if (sector.ptCurrent && !sector.ptCurrent->tSector.abPortalOpen[tPortal.nPortalId]) return 0;
    float avRect[4];
    if (!PortalClip_Project(ptMesh, &tPortal, M(ptObject), TransContext_GetActive(),
                            &RenderQueue_GetCurrentView()->tClipNode, avRect))
        return 0;
    for (int k = 0; k < 4; k++) avOut[k] = avRect[k];
    // A rectangle whose left edge lies beyond its right edge is empty, and Rects_Overlap alone
    // would not notice that.
    return avRect[0] <= avRect[2] && Rects_Overlap(avRect, avThrough);
}

// Calls pf for each direct child of the interior container that is a sector; the shell itself is
// not among them. The next sibling is read after the call, so pf must not remove the room or give
// it another parent.
static void Sector_ForEachRoom(SectorObject* ptBuilding, void (*pf)(Sector*, void*), void* pxContext) {
    if (!ptBuilding->ptInteriorContainer) return;
    for (QTask* q = QTask_GetFirstChild(ptBuilding->ptInteriorContainer); q; q = QTask_GetNextSibling(q))
        if (IsDerived(q, sector.eSector)) pf(reinterpret_cast<Sector*>(q), pxContext);
}

static int Sector_IsOnPath(Sector* ptObject) {
    return std::find(sector.aptPath.begin(), sector.aptPath.end(), ptObject) != sector.aptPath.end();
}

static void Sector_VisitThroughRect(Sector* ptObject, const float* avRect, int32 nLod);

// Records that ptObject is seen through avRect and follows its portals from there, each time with
// the rectangle cut down further. A room can be reached along several paths and gets one clip
// rectangle for each, while the visit list keeps a single record per room.
static void Sector_VisitThroughRect(Sector* ptObject, const float* avRect, int32 nLod) {
    sector.tStats.nVisited++;
    // The room's own list keeps the rectangles apart, which lets members be tested more tightly
    // than against the one box in the visit record.
    SectorRect* ptRect = static_cast<SectorRect*>(QObjectVector_Add(ptObject->ptClipRects));
    memcpy(ptRect->avRect, avRect, sizeof(ptRect->avRect));
    SectorVisit* ptVisit = nullptr;
    for (SectorVisit& t : sector.atVisits)
        if (t.ptObject == ptObject) ptVisit = &t;
    if (ptVisit) {
        // The record grows to the box around both: {0,0,10,10} and {20,5,30,15} become
        // {0,0,30,15}, which also covers the gap between them.
        ptVisit->avRect[0] = std::min(ptVisit->avRect[0], avRect[0]);
        ptVisit->avRect[1] = std::min(ptVisit->avRect[1], avRect[1]);
        ptVisit->avRect[2] = std::max(ptVisit->avRect[2], avRect[2]);
        ptVisit->avRect[3] = std::max(ptVisit->avRect[3], avRect[3]);
    } else {
        sector.atVisits.push_back(SectorVisit{{avRect[0], avRect[1], avRect[2], avRect[3]}, ptObject, sector.nVisitCounter + 1, nLod, 0});
    }
    // The object stays on the path while its portals are followed. Without this, two rooms joined
    // by one portal id would lead into each other without end.
    sector.aptPath.push_back(ptObject);
    const ModelFileMesh* ptMesh = Sector_Mesh(ptObject, nLod);
    int32 nPortals = ModelPortal_Count(ptMesh);
    for (int32 i = 0; i < nPortals; i++) {
        float avPortal[4];
        ModelPortal tPortal;
        // A successful projection also means that the portal's id is in range, which the index
        // into aatDoors below relies on.
        if (!ModelPortal_Get(ptMesh, i, &tPortal) || !SectorObject_ProjectPortal(ptObject, nLod, i, avRect, avPortal)) continue;
        // A portal at {5,-2,20,8} seen through {0,0,10,10} leaves {5,0,10,8}. What lies beyond is
        // visible through this part alone.
        float avCut[4] = {std::max(avPortal[0], avRect[0]), std::max(avPortal[1], avRect[1]), std::min(avPortal[2], avRect[2]),
                          std::min(avPortal[3], avRect[3])};
        // Into the building and every room that has a portal of this id, once per such portal.
        const std::vector<SectorDoor>& atDoors = sector.aatDoors[tPortal.nPortalId];
        // The list also contains ptObject itself, because its own portal has this id; the path
        // test skips it.
        for (size_t k = 0; k < atDoors.size(); k++)
            if (!Sector_IsOnPath(atDoors[k].ptObject)) Sector_VisitThroughRect(atDoors[k].ptObject, avCut, atDoors[k].nLod);
    }
    // Taken off again so that another path may still enter this object with a different rectangle.
    sector.aptPath.pop_back();
}

// After this a room counts as unseen until the current walk reaches it. The draw record is reset
// as well, since the mesh drawing receives it separately from the room.
static void Sector_ResetRoom(Sector* ptRoom, void*) {
    ptRoom->isVisited = 0;
    QObjectVector_Clear(ptRoom->ptClipRects);
    if (ptRoom->ptDrawSector) ptRoom->ptDrawSector->isVisible = 0;
}

// The portals of an object at its level of detail, listed by id (none at level -1).
static void Sector_ListDoors(Sector* ptObject, void*) {
    // Each object is listed at the level chosen for itself, and that level travels with the door,
    // so a visit reads the same portals that were listed here.
    int32 nLod = ModelObj_SelectLod(M(ptObject));
    if (nLod < 0) return;
    const ModelFileMesh* ptMesh = Sector_Mesh(ptObject, nLod);
    int32 nPortals = ModelPortal_Count(ptMesh);
    for (int32 j = 0; j < nPortals; j++) {
        ModelPortal tPortal;
        if (ModelPortal_Get(ptMesh, j, &tPortal) && PortalIdIsValid(tPortal.nPortalId))
            sector.aatDoors[tPortal.nPortalId].push_back(SectorDoor{ptObject, nLod});
    }
}

static void Sector_SetLights(Sector* ptRoom, void* pxContext) {
    const Sector* ptSource = static_cast<const Sector*>(pxContext);
    // The rooms point to the building's light array and hold no copy. They do not own it, and
    // nothing here frees it on their behalf.
    ptRoom->pnLights = ptSource->pnLights;
    ptRoom->nLights = ptSource->nLights;
}

static void Sector_EnterHandler(QTask* ptQTask, void* pxContext);

// Step 5 for one record: the room is queued (the building drawn at once).
static void Sector_QueueVisit(SectorVisit* ptVisit, SectorObject* ptBuilding, DynCubeObj* ptContaining) {
    Sector* ptRoom = ptVisit->ptObject;
    // Beyond the limit the separate rectangles are replaced by the one box around them. The room
    // may then show slightly too much but never too little, and the number of clip tests stays
    // bounded.
    if (QObjectVector_GetSize(ptRoom->ptClipRects) > SECTOR_MAX_CLIP_RECTS) {
        QObjectVector_Clear(ptRoom->ptClipRects);
        SectorRect* ptRect = static_cast<SectorRect*>(QObjectVector_Add(ptRoom->ptClipRects));
        memcpy(ptRect->avRect, ptVisit->avRect, sizeof(ptRect->avRect));
    }
    ptRoom->isVisited = 1;
    D(ptRoom)->ptSector = ptRoom;
    if (ptRoom->ptDrawSector) {
        ptRoom->ptDrawSector->isVisible = 1;
        ptRoom->ptDrawSector->avPortal.clear();
        // Flattened to four floats per rectangle, so two rectangles give eight values in the order
        // left, top, right, bottom.
        for (int32 i = 0; i < QObjectVector_GetSize(ptRoom->ptClipRects); i++) {
            const SectorRect* r = static_cast<const SectorRect*>(QObjectVector_GetElement(ptRoom->ptClipRects, i));
            ptRoom->ptDrawSector->avPortal.insert(ptRoom->ptDrawSector->avPortal.end(), r->avRect, r->avRect + 4);
        }
    }
    sector.tStats.nQueued++;
    if (ptRoom == &ptBuilding->tSector) {
        // True when the camera is inside this very building; a building seen from elsewhere must
        // not change what is known of the outside.
        if (&ptBuilding->tSector.tRigid.tModelObj.tDynCubeObj == ptContaining) {
            // The outside is seen from inside through this building's own portals.
            ObjectTransform_SetOutdoorView(ptRoom->ptClipRects, ptVisit->avRect);
            // Enter cleared this flag for the camera's building. It is set again only here, when
            // the walk from the camera's room has reached the shell, so a closed room hides the
            // outside.
            World_isOutdoorVisible = 1;
            ObjectTransform_TransformList(ptRoom->ptClipRects);
        }
        // A direct call, because queuing the shell would send the event to
        // SectorObject_EnterHandler again, which would start the walk anew.
        Sector_EnterHandler(T(ptRoom), nullptr);
    } else {
        // Rooms wait in their own render list and are drawn when their queued Enter arrives, with
        // the rectangles gathered here.
        D(ptRoom)->nRenderList = SECTOR_RENDER_LIST;
        DynCubeObj_QueueEnter(D(ptRoom));
    }
}

static void SectorObject_EnterHandler(QTask* ptQTask, void*) {
    // Works in fixed steps: reset the rooms, choose where the walk starts, share the lights, list
    // the doors, walk the portals, and finally queue what was reached. Each step uses what the
    // earlier ones have left in the rooms and in the shared state.
    SectorObject* ptBuilding = reinterpret_cast<SectorObject*>(ptQTask);
    Sector* ptShell = &ptBuilding->tSector;
    D(ptShell)->nRenderList = 3;
    sector.ptCurrent = ptBuilding;
    sector.nVisitCounter++;
    // The reset comes before the choice of a start, so rooms that are not reached this time read
    // as unvisited, and RigidDynCubeObj_PortalCulled drops the objects in them.
    Sector_ResetRoom(ptShell, nullptr);
    Sector_ForEachRoom(ptBuilding, Sector_ResetRoom, nullptr);
    DynCubeObj* ptContaining = CameraCube_GetContainingObject();
    // From outside, the walk begins at the shell and goes inward. With the camera in this building
    // it begins at the camera's room, if there is one, and may come out to the shell.
    Sector* ptStart = ptShell;
    if (ptContaining == D(ptShell)) {
        if (World_isOverlayView) return;
        // Assume that the outside is hidden until the walk shows otherwise in Sector_QueueVisit.
        World_isOutdoorVisible = 0;
        QTask* ptCameraSector = CameraCube_GetCameraSector();
        if (ptCameraSector && IsDerived(ptCameraSector, sector.eSector)) ptStart = reinterpret_cast<Sector*>(ptCameraSector);
    }
    // Taken once for the shell and then shared, so the whole building is lit by the same set of
    // lights.
    ptShell->pnLights = Lightsource_Snapshot(&ptShell->nLights);
    Sector_ForEachRoom(ptBuilding, Sector_SetLights, ptShell);
    // Doors left from another building would lead the walk into that building's rooms.
    for (std::vector<SectorDoor>& at : sector.aatDoors) at.clear();
    // The shell and the rooms must all be listed before the first visit, because a portal may lead
    // to a room that comes later in the container.
    Sector_ListDoors(ptShell, nullptr);
    Sector_ForEachRoom(ptBuilding, Sector_ListDoors, nullptr);
    int32 nLod = ModelObj_SelectLod(M(ptShell));
    LODVirModel* ptModel = M(ptStart)->ptModel;
    // The starting object is visited at the shell's level, so its model must have that level;
    // otherwise no visit is made.
    int isVisitable = ptModel && nLod >= 0 && nLod < ptModel->nLod;
    if (ptContaining && ptContaining != D(ptShell)) {
        // Seen from inside another building: only through what it published of the outside.
        const QObjectVector* ptOutdoor = ObjectTransform_GetOutdoorRectangles();
        // The building around the camera publishes these rectangles when its own shell is reached.
        // Without them the outside is not visible, and neither is this building.
        if (!ptOutdoor) isVisitable = 0;
        for (int32 i = 0; isVisitable && i < QObjectVector_GetSize(ptOutdoor); i++)
            Sector_VisitThroughRect(ptStart, static_cast<const SectorRect*>(QObjectVector_GetElement(ptOutdoor, i))->avRect, nLod);
    } else if (isVisitable) {
        const RenderViewClip& c = RenderQueue_GetCurrentView()->tClipNode;
        // The view's clip is stored as origin and size while the walk uses edges: x 100, y 50,
        // width 640, height 480 become {100,50,740,530}.
        float avView[4] = {c.vX, c.vY, c.vX + c.vWidth, c.vY + c.vHeight};
        const ModelObj* m = M(ptShell);
        ShadowMask_Queue(m->ptModel, &ptBuilding->tShadowMask, &m->tDynCubeObj.tQObj.tPosition, &m->tOrientation, nLod);
        Sector_VisitThroughRect(ptStart, avView, nLod);
    }
    // Records may be added while queuing (none are): work on a copy of the list.
    std::vector<SectorVisit> atVisits;
    // The shared list is empty from here on, so anything recorded while queuing would not disturb
    // the loop below.
    atVisits.swap(sector.atVisits);
    for (SectorVisit& t : atVisits) Sector_QueueVisit(&t, ptBuilding, ptContaining);
    // Clearing keeps the memory, and the swap gives it back to the shared list, so the next
    // building need not allocate again.
    atVisits.clear();
    sector.atVisits.swap(atVisits);
    sector.atVisits.clear();
    // From here SectorObject_ProjectPortal looks only at the flags of the object it is given.
    sector.ptCurrent = nullptr;
}

/*
==============================================================================
MEMBERSHIP
==============================================================================
*/

static SectorMembership* Sector_FindMembership(const DynCubeObj* ptObject) {
    // A plain search by object. The returned pointer lies inside the list, so it is good only
    // until a record is added or removed.
    for (int32 i = 0; i < QObjectVector_GetSize(sector.ptMembers); i++) {
        SectorMembership* t = static_cast<SectorMembership*>(QObjectVector_GetElement(sector.ptMembers, i));
        // Reads the object through the room's entry, so a record must not outlive the entry it
        // points to.
        if (t->ptEntry->ptObject == ptObject) return t;
    }
    return nullptr;
}

// The room of a point: the context of GetSector.
static void SectorObject_GetSectorHandler(QTask* ptQTask, void* pxContext);

// Finds the room that contains the object and lists the object there, with a membership record
// that leads back to the entry. Nothing here looks for an earlier entry, so an object that is
// already listed has to be removed first.
void Sector_AddObject(SectorObject* ptSectorObject, DynCubeObj* ptObject, World* ptWorld, const Vector3d* ptPosition) {
    // Used as it is only for objects without a model; the others are located by their model's
    // sphere.
    Vector3d tPoint = *ptPosition;
    QTask* q = &ptObject->tQObj.tQTask;
    if (IsDerived(q, ModelObj_GetType())) {
        ModelObj* m = reinterpret_cast<ModelObj*>(ptObject);
        if (const MeshHeader* H = ModelObj_GetFirstHeader(m->ptModel)) {
            Vector3 c{H->tFile.tSphereCentre[0], H->tFile.tSphereCentre[1], H->tFile.tSphereCentre[2]}, w;
            ModelObj_MulVector(&w, &m->tOrientation, &c);
            const Vector3d& p = ptObject->tQObj.tPosition;
            // The centre of the model's sphere stands for the object, since a model's origin may
            // lie on a wall or below the floor. It is built from the position stored in the object
            // and not from ptPosition, so the object must have been moved before this call.
            tPoint = Vector3d{p.vX + w.vX, p.vY + w.vY, p.vZ + w.vZ};
        }
    }
    // Zeroed so that ptSector starts as null, which makes Sector_TestRoom accept the first room
    // that fits whatever its distance.
    CameraSectorRecord tQuery{};
    tQuery.ptCameraPosition = &tPoint;
    tQuery.isRaised = 1;
    // A known building is asked directly; otherwise the world passes the question to the buildings
    // around the point. With neither of them the object ends up without a room.
    if (ptSectorObject)
        SectorObject_GetSectorHandler(T(ptSectorObject), &tQuery);
    else if (ptWorld)
        World_QueryPoint(ptWorld, CameraCube_GetSectorEvent(), &tQuery, &tPoint, 0xFFFFFFFFu);
    Sector* ptRoom = reinterpret_cast<Sector*>(tQuery.ptSector);
    // The shell is not a room to be listed in: an answer that names the building itself is treated
    // like no answer.
    if (!ptRoom || T(ptRoom) == T(tQuery.ptContainingObject)) {
        ptObject->isInSector = 0;
        ptObject->ptSector = nullptr;
        return;
    }
    // The entry has to exist first, because the membership record stores its address.
    SectorMember* ptEntry = static_cast<SectorMember*>(QObjectVector_Add(ptRoom->ptObjectList));
    *ptEntry = SectorMember{ptObject, 0};
    SectorMembership* ptRecord = static_cast<SectorMembership*>(QObjectVector_Add(sector.ptMembers));
    *ptRecord = SectorMembership{ptEntry, ptRoom, reinterpret_cast<SectorObject*>(tQuery.ptContainingObject), 0};
    ptObject->isInSector = 1;
    ptObject->ptSector = ptRoom;
    // Members move to the rooms' render list; Sector_RemoveObject puts them back on the default
    // one.
    ptObject->nRenderList = SECTOR_RENDER_LIST;
}

void Sector_RemoveObject(DynCubeObj* ptObject) {
    if (!ptObject->isInSector) return;
    if (SectorMembership* t = Sector_FindMembership(ptObject)) {
        // The room's entry goes first, while the record that holds its address still exists.
        QObjectVector_RemoveElement(t->ptRoom->ptObjectList, t->ptEntry);
        QObjectVector_RemoveElement(sector.ptMembers, t);
    }
    // Cleared even when no record was found, so the object cannot keep pointing to a room that no
    // longer lists it.
    ptObject->isInSector = 0;
    ptObject->ptSector = nullptr;
    ptObject->nRenderList = DYNCUBEOBJ_DEFAULT_RENDER_LIST;
}

static int Sector_IsOutside(DynCubeObj* ptObject) {
    // The type test must come first, since isOutside exists only in interior objects and the cast
    // would read foreign memory for other types.
    return IsDerived(&ptObject->tQObj.tQTask, sector.eInterior) && reinterpret_cast<SectorInteriorObject*>(ptObject)->isOutside;
}

void Sector_AddObjectUnlessOutside(DynCubeObj* ptObject, World* ptWorld, const Vector3d* ptPosition) {
    // The flags are cleared without touching a list, so an object that is still listed somewhere
    // must go through Sector_ReaddObject.
    if (Sector_IsOutside(ptObject)) {
        ptObject->isInSector = 0;
        ptObject->ptSector = nullptr;
        return;
    }
    Sector_AddObject(nullptr, ptObject, ptWorld, ptPosition);
}

void Sector_ReaddObject(DynCubeObj* ptObject, World* ptWorld, const Vector3d* ptPosition) {
    // The old entry must be gone before the search, otherwise a move within one room would list
    // the object twice.
    Sector_RemoveObject(ptObject);
    Sector_AddObjectUnlessOutside(ptObject, ptWorld, ptPosition);
}

// Detaches the objects listed in this sector. They stay alive and registered in the world but no
// longer point to the room, which is what allows the room to be deleted.
void Sector_ReleaseMembers(Sector* ptSector) {
    while (QObjectVector_GetSize(ptSector->ptObjectList) > 0) {
        SectorMember* e = static_cast<SectorMember*>(QObjectVector_GetElement(ptSector->ptObjectList, 0));
        for (int32 i = 0; i < QObjectVector_GetSize(sector.ptMembers); i++) {
            SectorMembership* t = static_cast<SectorMembership*>(QObjectVector_GetElement(sector.ptMembers, i));
            // Matched by the entry's address, so the record has to be removed before the entry is
            // taken out of the room's list below.
            if (t->ptEntry == e) {
                QObjectVector_Remove(sector.ptMembers, i);
                break;
            }
        }
        e->ptObject->isInSector = 0;
        e->ptObject->ptSector = nullptr;
        QObjectVector_Remove(ptSector->ptObjectList, 0);
    }
    // Sweeps up records that name this room without matching an entry. Running from the end keeps
    // the remaining indices right after a removal.
    for (int32 i = QObjectVector_GetSize(sector.ptMembers) - 1; i >= 0; i--)
        if (static_cast<SectorMembership*>(QObjectVector_GetElement(sector.ptMembers, i))->ptRoom == ptSector)
            QObjectVector_Remove(sector.ptMembers, i);
}

/*
==============================================================================
THE ROOM OF A POINT
==============================================================================
*/

struct SectorPointSearch {
    SectorObject* ptBuilding;
    CameraSectorRecord* ptQuery;
    // Two vertical segments from the same point: index 0 goes down, index 1 goes up.
    Vector3d atStart[2], atEnd[2];
};

// A point is in a room when the room's own geometry is hit both below and above it. Among the
// rooms that pass, the one with the nearest surface wins.
static void Sector_TestRoom(Sector* ptRoom, void* pxContext) {
    SectorPointSearch* s = static_cast<SectorPointSearch*>(pxContext);
    TraceResult at[2] = {};
    TraceQuery tQuery{s->atStart, s->atEnd, 2, WORLD_NO_FILTER_EVENT, nullptr, 0, 1, -1, WORLD_TRACE_MAGIC, at};
    RigidDynCubeObj_TraceLinesHandler(T(ptRoom), &tQuery);
    // Both hits must be on the room itself; a hit on something attached to it does not prove a
    // floor or a ceiling.
    if (!at[0].isHit || !at[1].isHit || at[0].ptHitTask != T(ptRoom) || at[1].ptHitTask != T(ptRoom)) return;
    // With the floor 1.5 below and the ceiling 3 above, the room's distance is 1.5. Another room
    // with 4 and 9 has 4 and loses.
    double vDistance = std::min(at[0].vDistance, at[1].vDistance);
    CameraSectorRecord* q = s->ptQuery;
    // The query may already hold a room, also one of another building, because the same record
    // goes round. On a tie the earlier room stays.
    if (q->ptSector && !(vDistance < q->vDistance)) return;
    SectorObject* b = s->ptBuilding;
    q->ptSector = T(ptRoom);
    q->ptContainingObject = &b->tSector.tRigid.tModelObj.tDynCubeObj;
    Vector3 w;
    ModelObj_MulVector(&w, &b->tSector.tRigid.tModelObj.tOrientation, &b->tInteriorCentre);
    const Vector3d& p = D(ptRoom)->tQObj.tPosition;
    q->tInteriorCentre = Vector3d{p.vX + w.vX, p.vY + w.vY, p.vZ + w.vZ};
    q->vInteriorRadius = b->vInteriorRadius;
    q->vDistance = vDistance;
}

static void SectorObject_GetSectorHandler(QTask* ptQTask, void* pxContext) {
    SectorObject* b = reinterpret_cast<SectorObject*>(ptQTask);
    CameraSectorRecord* q = static_cast<CameraSectorRecord*>(pxContext);
    // A building without rooms, or a query without a point, leaves the record as it is.
    if (!b->ptInteriorContainer || !q->ptCameraPosition) return;
    const ModelObj* m = M(&b->tSector);
    const MeshHeader* H = ModelObj_GetFirstHeader(m->ptModel);
    // Twice the scaled model radius reaches from one end of the model to the other: a radius of 10
    // at scale 1 gives 20 each way, enough for a tall shaft.
    double vReach = 2.0 * ModelObj_GetLargestScale(m) * (H ? H->tFile.vModelRadius : 1.0f);
    Vector3d p = *q->ptCameraPosition;
    // Only the start is shifted. The ends below are measured from the original point, so the two
    // segments differ in length by this shift.
    if (q->isRaised) p.vZ += SECTOR_RAISE;
    SectorPointSearch s{b, q, {p, p}, {p, p}};
    s.atEnd[0].vZ = q->ptCameraPosition->vZ - vReach;
    s.atEnd[1].vZ = q->ptCameraPosition->vZ + vReach;
    Sector_ForEachRoom(b, Sector_TestRoom, &s);
}

/*
==============================================================================
MODEL, PLACEMENT AND THE INTERIOR SPHERE
==============================================================================
*/

struct SectorSphere {
    Vector3 c;
    float r;
};

// Distance between the centres only; the radii play no part in choosing which pair is merged.
static float Sphere_Distance(const SectorSphere& a, const SectorSphere& b) {
    float dx = a.c.vX - b.c.vX, dy = a.c.vY - b.c.vY, dz = a.c.vZ - b.c.vZ;
    return sqrtf(dx * dx + dy * dy + dz * dz);
}

// Sphere a merged into sphere b (a is dropped by the caller).
static void Sphere_Merge(const SectorSphere& a, SectorSphere* b) {
    float d = Sphere_Distance(a, *b);
    // Equal centres give no direction to divide by, and the larger radius already covers both
    // spheres.
    if (d == 0.0f) {
        b->r = std::max(a.r, b->r);
        return;
    }
    // Sphere a lies inside b: with radius 10, distance 3 and an a of radius 2, 10 exceeds 5 and b
    // stays as it is.
    if (b->r > d + a.r) return;
    if (d + b->r < a.r) {
        *b = a;
        return;
    }
    // The far points: of b away from a, of a away from b.
    Vector3 u{(b->c.vX - a.c.vX) / d, (b->c.vY - a.c.vY) / d, (b->c.vZ - a.c.vZ) / d};
    // With a at x = 0 and radius 1, b at x = 4 and radius 2, the far points are 6 and -1. The
    // merged sphere is centred at 2.5 with radius 3.5 and touches both.
    Vector3 pb{b->c.vX + u.vX * b->r, b->c.vY + u.vY * b->r, b->c.vZ + u.vZ * b->r};
    Vector3 pa{a.c.vX - u.vX * a.r, a.c.vY - u.vY * a.r, a.c.vZ - u.vZ * a.r};
    b->c = Vector3{(pa.vX + pb.vX) * 0.5f, (pa.vY + pb.vY) * 0.5f, (pa.vZ + pb.vZ) * 0.5f};
    float dx = pb.vX - pa.vX, dy = pb.vY - pa.vY, dz = pb.vZ - pa.vZ;
    b->r = sqrtf(dx * dx + dy * dy + dz * dz) * 0.5f;
}

// Adds one sphere for each model in the subtree, the root included. The centre goes through the
// model's relative placement first and then through the given turn and offset; with identity and
// zero the result is in the building's own frame.
static void Sphere_Collect(QTask* ptQTask, const Vector3& tOffset, const Matrix3& tTurn, std::vector<SectorSphere>* pat) {
    if (IsDerived(ptQTask, ModelObj_GetType())) {
        ModelObj* m = reinterpret_cast<ModelObj*>(ptQTask);
        if (const MeshHeader* H = ModelObj_GetFirstHeader(m->ptModel)) {
            Vector3 c{H->tFile.tSphereCentre[0], H->tFile.tSphereCentre[1], H->tFile.tSphereCentre[2]}, w, r;
            ModelObj_MulVector(&r, &m->tRelativeOrientation, &c);
            r = Vector3{r.vX + m->tRelativePos.vX, r.vY + m->tRelativePos.vY, r.vZ + m->tRelativePos.vZ};
            ModelObj_MulVector(&w, &tTurn, &r);
            pat->push_back(SectorSphere{{w.vX + tOffset.vX, w.vY + tOffset.vY, w.vZ + tOffset.vZ}, H->tFile.vRadius});
        }
    }
    for (QTask* q = QTask_GetFirstChild(ptQTask); q; q = QTask_GetNextSibling(q)) Sphere_Collect(q, tOffset, tTurn, pat);
}

static void SectorObject_ComputeInteriorSphere(SectorObject* b) {
    std::vector<SectorSphere> at;
    static const Matrix3 tIdentity{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
    if (b->ptInteriorContainer)
        for (QTask* q = QTask_GetFirstChild(b->ptInteriorContainer); q; q = QTask_GetNextSibling(q))
            if (IsDerived(q, sector.eSector)) Sphere_Collect(q, Vector3{0, 0, 0}, tIdentity, &at);
    // Without rooms the shell's own sphere stands in, and without a model the sphere is a point of
    // radius 0, so the two fields are set in each case.
    if (at.empty()) {
        const MeshHeader* H = ModelObj_GetFirstHeader(M(&b->tSector)->ptModel);
        b->tInteriorCentre = H ? Vector3{H->tFile.tSphereCentre[0], H->tFile.tSphereCentre[1], H->tFile.tSphereCentre[2]}
                               : Vector3{0, 0, 0};
        b->vInteriorRadius = H ? H->tFile.vRadius : 0.0f;
        return;
    }
    // Merges the two closest spheres until one is left, which keeps the result smaller than
    // merging in list order might. Each round looks at each pair again, which is acceptable
    // because this runs when a model is set and not per frame.
    while (at.size() > 1) {
        // Start values for the case that no distance is below FLT_MAX: two spheres are still
        // merged, the list shrinks and the loop ends.
        size_t ia = 0, ib = 1;
        float vBest = FLT_MAX;
        for (size_t i = 0; i < at.size(); i++)
            for (size_t j = i + 1; j < at.size(); j++) {
                float d = Sphere_Distance(at[i], at[j]);
                if (d < vBest) {
                    vBest = d;
                    ia = i;
                    ib = j;
                }
            }
        Sphere_Merge(at[ia], &at[ib]);
        // The merged sphere is in at[ib]; erasing ia, which is the lower index, shifts it down by
        // one, but ib is not used again in this round.
        at.erase(at.begin() + (std::ptrdiff_t)ia);
    }
    b->tInteriorCentre = at[0].c;
    b->vInteriorRadius = at[0].r;
}

// The rooms: the model's magic objects that are sectors (attach points naming a model with
// portals), moved from where they were made to the interior container. They keep following the
// building: their attachment reads its frame.
static void SectorObject_TakeRooms(SectorObject* b, QTask* ptFrom) {
    ModelObj* m = M(&b->tSector);
    QTask* q = ptFrom ? QTask_GetFirstChild(ptFrom) : nullptr;
    while (q) {
        // Read before the parent changes, because afterwards the room's siblings are those in the
        // interior container.
        QTask* ptNext = QTask_GetNextSibling(q);
        if (IsDerived(q, sector.eSector)) {
            QTask_ChangeParent(q, b->ptInteriorContainer);
            ModelAttachment* ptA = &M(reinterpret_cast<Sector*>(q))->tAttachment;
            // These are pointers into the building and not copies, so a room must not outlive it;
            // SectorObject_DeleteHandler deletes the interior container first for this reason.
            ptA->pvParentPosition = &m->tDynCubeObj.tQObj.tPosition;
            ptA->ptParentOrientation = &m->tOrientation;
        }
        q = ptNext;
    }
}

void SectorObject_SetModel(LODVirModel* ptModel, SectorObject* b) {
    ModelObj* m = M(&b->tSector);
    // Setting the same model again would otherwise throw the rooms away, together with their
    // members and their portal states.
    if (ptModel == m->ptModel) return;
    // The old rooms belong to the old model and are deleted before the new model makes its own.
    if (b->ptInteriorContainer) {
        QTask_Delete(b->ptInteriorContainer);
        b->ptInteriorContainer = nullptr;
    }
    // A new container is made even for a null model, so the pointer stays set after this call.
    b->ptInteriorContainer = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    // The model's magic objects go to its container (to the building itself where no container
    // type is registered); the rooms among them move to the interior container.
    int isContainer = MagicObjContainer_GetType() != QTASK_TYPE_UNDEFINED;
    ModelObj_SetModel(ptModel, m, !isContainer);
    SectorObject_TakeRooms(b, isContainer ? m->ptMagicObjContainer : T(b));
    // Must follow TakeRooms, since only rooms already in the interior container are measured.
    SectorObject_ComputeInteriorSphere(b);
    for (int32& n : m->anSpare) n = 0;
    // The old mask is released before a new one is built; with a null model the building is left
    // without one.
    ShadowMask_Free(&b->tShadowMask);
    if (ptModel) ShadowMask_Build(&b->tShadowMask, &m->tOrientation, ptModel);
}

void Sector_SetModel(LODVirModel* ptModel, Sector* ptSector) {
    ModelObj_SetModel(ptModel, M(ptSector), 0);
}

void SectorObject_SetOrientation(SectorObject* ptSectorObject, const Matrix3* ptOrientation) {
    // The rooms and the attached objects keep their old placement until
    // SectorObject_UpdateAttachments reaches them.
    M(&ptSectorObject->tSector)->tOrientation = *ptOrientation;
}

static void Sector_UpdateRoom(Sector* ptRoom, void*) {
    QTask_TriggerOptionalQTaskEventNoContext(T(ptRoom), ModelObj_GetUpdateAttachmentEvent());
}

// Three separate passes are needed: the rooms hang under the interior container, and so are
// reached neither through the magic object container nor among the building's own children.
void SectorObject_UpdateAttachments(SectorObject* b) {
    uint16 e = ModelObj_GetUpdateAttachmentEvent();
    ModelObj* m = M(&b->tSector);
    if (m->ptMagicObjContainer) QTask_TriggerOptionalEventOnEachChildNoContext(m->ptMagicObjContainer, e);
    Sector_ForEachRoom(b, Sector_UpdateRoom, nullptr);
    QTask_TriggerOptionalEventOnEachChildNoContext(T(b), e);
}

// Running sum of vertex positions and their number; the division is left until the shell and the
// rooms have been added.
struct PortalCentre {
    int32 nId;
    double ad[3];
    int32 n;
};

static void Sector_AddPortalVertices(Sector* ptObject, void* pxContext) {
    PortalCentre* c = static_cast<PortalCentre*>(pxContext);
    // Reads the most detailed level, so the centre does not change with the distance to the
    // camera.
    const ModelFileMesh* ptMesh = Sector_Mesh(ptObject, 0);
    for (int32 i = 0; i < ModelPortal_Count(ptMesh); i++) {
        ModelPortal tPortal;
        // A portal of this id may occur in the shell and again in the rooms behind it, and each
        // copy adds its vertices. A doorway modelled as four corners on both sides gives eight.
        if (!ModelPortal_Get(ptMesh, i, &tPortal) || tPortal.nPortalId != c->nId) continue;
        for (uint32 k = 0; k < tPortal.nVertices; k++) {
            Vector3 v;
            if (!ModelPortal_GetVertex(ptMesh, tPortal.iFirstVertex + k, &v)) continue;
            c->ad[0] += v.vX;
            c->ad[1] += v.vY;
            c->ad[2] += v.vZ;
            c->n++;
        }
    }
}

void SectorObject_GetPortalCentre(SectorObject* ptObject, int32 nPortalId, Vector3d* ptOut) {
    PortalCentre c{nPortalId, {0, 0, 0}, 0};
    Sector_AddPortalVertices(&ptObject->tSector, &c);
    Sector_ForEachRoom(ptObject, Sector_AddPortalVertices, &c);
    const Vector3d& p = D(&ptObject->tSector)->tQObj.tPosition;
    // An id that no portal has leaves the count at 0. The sum is then multiplied by 0, and the
    // answer is the building's position instead of a division by zero.
    double k = c.n ? 1.0 / c.n : 0.0;
    *ptOut = Vector3d{c.ad[0] * k + p.vX, c.ad[1] * k + p.vY, c.ad[2] * k + p.vZ};
}

/*
==============================================================================
PORTAL TRACES
==============================================================================
*/
struct SectorPortalTrace {
    Vector3d tFrom, tTo;
    // The sector whose portals are left out, so that a trace starting in a room can ignore that
    // room's own side of the doorway.
    const Sector* ptExcept;
    SectorPortalHit tHit;
    int isHit;
};

// The segment against every portal triangle of one room (or shell), in world units: the nearest
// crossing kept (Moller-Trumbore on the model's placement).
static void Sector_TraceRoomPortals(Sector* ptRoom, void* pxContext) {
    SectorPortalTrace* t = static_cast<SectorPortalTrace*>(pxContext);
    if (ptRoom == t->ptExcept) return;
    const ModelFileMesh* ptMesh = Sector_Mesh(ptRoom, 0);
    if (!ptMesh) return;
    const ModelObj* m = M(ptRoom);
    const Vector3d& p = D(ptRoom)->tQObj.tPosition;
    // Left at its full length on purpose: the distance along it is then a fraction of the segment,
    // with 0 at tFrom and 1 at tTo.
    const double d[3] = {t->tTo.vX - t->tFrom.vX, t->tTo.vY - t->tFrom.vY, t->tTo.vZ - t->tFrom.vZ};
    for (int32 i = 0; i < ModelPortal_Count(ptMesh); i++) {
        ModelPortal tPortal;
        if (!ModelPortal_Get(ptMesh, i, &tPortal) || !PortalIdIsValid(tPortal.nPortalId)) continue;
        for (uint32 n = 0; n < tPortal.nTriangles; n++) {
            uint32 anCorner[3];
            if (!ModelPortal_GetTriangle(ptMesh, tPortal.iFirstTriangle + n, anCorner)) continue;
            double w[3][3];
            int isGood = 1;
            for (int c = 0; c < 3; c++) {
                Vector3 v, s, r;
                // A corner that cannot be read spoils the whole triangle, which is dropped after
                // the loop.
                if (!ModelPortal_GetVertex(ptMesh, anCorner[c], &v)) isGood = 0;
                // Model to world in the order scale, turn, shift. The sums are in double, since
                // the world position is.
                s = Vector3{v.vX * m->vScale.vX, v.vY * m->vScale.vY, v.vZ * m->vScale.vZ};
                ModelObj_MulVector(&r, &m->tOrientation, &s);
                w[c][0] = p.vX + r.vX, w[c][1] = p.vY + r.vY, w[c][2] = p.vZ + r.vZ;
            }
            if (!isGood) continue;
            const double e1[3] = {w[1][0] - w[0][0], w[1][1] - w[0][1], w[1][2] - w[0][2]};
            const double e2[3] = {w[2][0] - w[0][0], w[2][1] - w[0][1], w[2][2] - w[0][2]};
            const double h[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2], d[0] * e2[1] - d[1] * e2[0]};
            const double a = e1[0] * h[0] + e1[1] * h[1] + e1[2] * h[2];
            // Close to zero the segment runs parallel to the triangle, or the triangle has no
            // area. The sign is not looked at, so portals are hit from both sides.
            if (std::fabs(a) < 1e-9) continue;
            const double f = 1.0 / a;
            const double s[3] = {t->tFrom.vX - w[0][0], t->tFrom.vY - w[0][1], t->tFrom.vZ - w[0][2]};
            const double u = f * (s[0] * h[0] + s[1] * h[1] + s[2] * h[2]);
            // The borders are included, here and in the next test, so a segment through the edge
            // shared by two triangles does not slip between them.
            if (u < 0.0 || u > 1.0) continue;
            const double q[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2], s[0] * e1[1] - s[1] * e1[0]};
            const double v = f * (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]);
            if (v < 0.0 || u + v > 1.0) continue;
            const double vAt = f * (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]);
            // From x = 0 to x = 10 a portal at x = 4 has the fraction 0.4 and replaces an earlier
            // hit at 0.7. The comparison also runs across rooms and buildings, because the same
            // record is handed to each.
            if (vAt < 0.0 || vAt > 1.0 || (t->isHit && !(vAt < t->tHit.vFraction))) continue;
            t->isHit = 1;
            t->tHit.ptSector = ptRoom;
            t->tHit.nPortalId = tPortal.nPortalId;
            t->tHit.vFraction = vAt;
            t->tHit.tHitPoint = Vector3d{t->tFrom.vX + d[0] * vAt, t->tFrom.vY + d[1] * vAt, t->tFrom.vZ + d[2] * vAt};
        }
    }
}

static void SectorObject_TracePortalHandler(QTask* ptQTask, void* pxContext) {
    SectorObject* b = reinterpret_cast<SectorObject*>(ptQTask);
    // The shell's portals are tested too, so a trace from the outside finds the building's
    // doorways.
    Sector_TraceRoomPortals(&b->tSector, pxContext);
    Sector_ForEachRoom(b, Sector_TraceRoomPortals, pxContext);
}

int Sector_TracePortal(World* ptWorld, const Vector3d* ptFrom, const Vector3d* ptTo, const Sector* ptExcept,
                       SectorPortalHit* ptHit) {
    // Without a world or before registration there is nothing to ask; the caller's hit record is
    // untouched then, as it is when no portal is crossed.
    if (!ptWorld || sector.eTracePortal == QTASK_MAX_EVENTS) return 0;
    SectorPortalTrace t{*ptFrom, *ptTo, ptExcept, {}, 0};
    World_QuerySegments(ptWorld, sector.eTracePortal, &t, ptFrom, ptTo, 1, 0xFFFFFFFFu);
    if (t.isHit) *ptHit = t.tHit;
    return t.isHit;
}

void SectorObject_SetPortalOpen(int32 isOpen, Sector* ptSector, int32 nPortalId) {
    // Sets the state outright and so overwrites a count built up by SectorObject_CountPortalOpen;
    // the two should not be mixed for one portal.
    if (PortalIdIsValid(nPortalId)) ptSector->abPortalOpen[nPortalId] = (uint8)isOpen;
}

// Keeps a count of openers in place of a plain flag, and the portal is closed only at 0. From the
// starting value 1, an opening makes it 2, the first closing 1, which is still open, and the
// second closing 0.
void SectorObject_CountPortalOpen(int32 isOpen, Sector* ptSector, int32 nPortalId) {
    if (!PortalIdIsValid(nPortalId)) return;
    uint8* pb = &ptSector->abPortalOpen[nPortalId];
    if (isOpen) {
        // Stops at 255, since one step more would wrap to 0 and close the portal. Below, a closing
        // at 0 is ignored for the same reason.
        if (*pb < 255) (*pb)++;
    } else if (*pb > 0) {
        (*pb)--;
    }
}

/*
==============================================================================
HANDLERS OF SECTOR
==============================================================================
*/

static void Sector_InitLists(Sector* s) {
    s->ptObjectList = QObjectVector_New((int32)sizeof(SectorMember), 8, 4, 8, 0);
    s->ptClipRects = QObjectVector_New((int32)sizeof(SectorRect), 8, 4, 8, 1);
    // Portals start open, with a value of 1, so a model without any door logic can be seen through
    // at once.
    memset(s->abPortalOpen, 1, sizeof(s->abPortalOpen));
    s->isVisited = 0;
    s->pnLights = nullptr;
    s->nLights = 0;
    // Owned by the sector and released in Sector_FreeLists; calling this twice on one sector would
    // lose the first set of lists.
    s->ptDrawSector = new MeshDrawSector{};
}

static void Sector_CreateHandler(QTask* ptQTask, void* pxContext) {
    Sector* s = reinterpret_cast<Sector*>(ptQTask);
    const SectorCreateInfo* R = static_cast<const SectorCreateInfo*>(pxContext);
    RigidDynCubeObj_InitInstance(&s->tRigid, R ? R->ptWorld : nullptr);
    s->tRigid.isSimpleCulling = 0;
    ModelObj* m = M(s);
    m->tDynCubeObj.nRenderList = SECTOR_RENDER_LIST;
    // Made before the test for a record, because the delete handler and the portal walk expect the
    // lists in a bare sector too.
    Sector_InitLists(s);
    if (!R) return;
    // The position is written directly and the room is not added to the octree. It is reached
    // through its building, which passes queries and events on to it.
    m->tDynCubeObj.tQObj.tPosition = R->vWorldPosition;
    m->tOrientation = R->tWorldOrientation;
    Sector_SetModel(MTP_GetVirModel(R->pzModel), s);
    ModelAttachment tSource{};
    tSource.nAttachIndex = R->nParentBone;
    tSource.nAttachSubIndex = R->nBone;
    ModelObj_Attach(m, &tSource, &R->vLocalPosition, &R->tLocalOrientation);
}

static void Sector_FreeLists(Sector* s) {
    QObjectVector_Clear(s->ptClipRects);
    QObjectVector_Delete(s->ptClipRects);
    s->ptClipRects = nullptr;
    // Must run while ptObjectList still exists: it walks that list and clears the ptSector of each
    // member, which would otherwise point to a deleted room.
    Sector_ReleaseMembers(s);
    QObjectVector_Delete(s->ptObjectList);
    s->ptObjectList = nullptr;
    delete s->ptDrawSector;
    s->ptDrawSector = nullptr;
}

static void Sector_DeleteHandler(QTask* ptQTask) {
    Sector* s = reinterpret_cast<Sector*>(ptQTask);
    // The members are let go first, so they no longer refer to the room when its model goes away.
    Sector_FreeLists(s);
    ModelObj_SetModel(nullptr, M(s), 0);
    ModelObj_FreeDrawn(M(s));
}

static void Sector_EnterHandler(QTask* ptQTask, void*) {
    // Draws without a view test of its own, because the portal walk has already decided that the
    // sector is visible. After the mesh come the magic objects, the children and the listed
    // members.
    Sector* s = reinterpret_cast<Sector*>(ptQTask);
    ModelObj* m = M(s);
    int32 nMode = RenderMode_GetCurrent();
    if (nMode >= 0) {
        MeshDrawRequest tRequest{};
        tRequest.ptObject = RigidDynCubeObj_GetDrawObject(&s->tRigid);
        // Hands the mesh drawing the rectangles that Sector_QueueVisit stored for this frame.
        tRequest.ptObject->ptSector = s->ptDrawSector;
        // The lights are those the building shared with its rooms during its Enter, not a new
        // snapshot for each room.
        tRequest.pnLights = s->pnLights;
        tRequest.nLights = s->nLights;
        tRequest.isSorted = 1;
        RenderMode_CallMethod(nMode, MeshMethods_GetIds()->nDrawRigidMesh, &tRequest);
    }
    if (sector.eMagicObjEnter != QTASK_MAX_EVENTS) {
        struct {
            Vector3d tPosition;
            Matrix3 tOrientation;
            int32 isVisible;
        } tInfo{m->tDynCubeObj.tQObj.tPosition, m->tOrientation, 0};
        if (m->ptMagicObjContainer) {
            // The magic objects learn their room before the event goes out, since
            // RigidDynCubeObj_PortalCulled picks the rectangles by ptSector.
            for (QTask* q = QTask_GetFirstChild(m->ptMagicObjContainer); q; q = QTask_GetNextSibling(q))
                if (IsDerived(q, DynCubeObj_GetType())) reinterpret_cast<DynCubeObj*>(q)->ptSector = s;
            QTask_TriggerOptionalEventOnEachChild(m->ptMagicObjContainer, sector.eMagicObjEnter, &tInfo);
        }
        QTask_TriggerOptionalEventOnEachChild(ptQTask, sector.eMagicObjEnter, &tInfo);
    }
    for (int32 i = 0; i < QObjectVector_GetSize(s->ptObjectList); i++) {
        DynCubeObj* ptMember = static_cast<SectorMember*>(QObjectVector_GetElement(s->ptObjectList, i))->ptObject;
        ptMember->ptSector = s;
        // A zero visible flag: a visible room does not vouch for what stands in it, so a rigid
        // member still tests itself against the room's rectangles.
        int32 anContext[2] = {0, 0};
        QTask_TriggerOptionalQTaskEvent(&ptMember->tQObj.tQTask, QTASK_EVENT_ENTER, anContext);
    }
}

static void Sector_PassToContainer(QTask* ptQTask, uint16 eEvent, void* pxContext) {
    ModelObj* m = reinterpret_cast<ModelObj*>(ptQTask);
    if (m->ptMagicObjContainer) QTask_TriggerOptionalEventOnEachChild(m->ptMagicObjContainer, eEvent, pxContext);
}

// Replaces the rigid object's handler, which would add the room to the octree; only the magic
// objects are told.
static void Sector_DynCubeObjRegisterHandler(QTask* ptQTask, void* pxContext) {
    Sector_PassToContainer(ptQTask, DynCubeObj_GetRegisterEvent(), pxContext);
}

static void Sector_DynCubeObjRemoveHandler(QTask* ptQTask, void* pxContext) {
    // Members are released before the event goes on, so none of them still points to a room that
    // has left the world.
    Sector_ReleaseMembers(reinterpret_cast<Sector*>(ptQTask));
    Sector_PassToContainer(ptQTask, DynCubeObj_GetRemoveEvent(), pxContext);
}

static void Sector_UpdateAttachmentHandler(QTask* ptQTask) {
    ModelObj* m = reinterpret_cast<ModelObj*>(ptQTask);
    const ModelAttachment* A = &m->tAttachment;
    // A room that is attached to nothing keeps the placement it has.
    if (!A->pvParentPosition || !A->ptParentOrientation) return;
    ModelObj_MulOrientation(&m->tOrientation, A->ptParentOrientation, &m->tRelativeOrientation);
    Vector3 w;
    // The relative position is turned with the parent before it is added. With an unturned parent
    // at (100,0,0) and a relative position of (5,0,0) the room lands at (105,0,0).
    ModelObj_MulVector(&w, A->ptParentOrientation, &m->tRelativePos);
    const Vector3d& p = *A->pvParentPosition;
    m->tDynCubeObj.tQObj.tPosition = Vector3d{p.vX + w.vX, p.vY + w.vY, p.vZ + w.vZ};
    // Last, because what is attached to the room reads the placement just computed.
    ModelObj_VisitAttachments(ptQTask);
}

/*
==============================================================================
HANDLERS OF SECTOROBJECT
==============================================================================
*/

static void SectorObject_CreateHandler(QTask* ptQTask, void*) {
    SectorObject* b = reinterpret_cast<SectorObject*>(ptQTask);
    // A building takes no creation record: it starts in the current world without a model, and its
    // rooms appear once SectorObject_SetModel is called.
    RigidDynCubeObj_InitInstance(&b->tSector.tRigid, World_ptCurrentWorld);
    b->tSector.tRigid.isSimpleCulling = 0;
    Sector_InitLists(&b->tSector);
    // SetModel and the delete handler both test this pointer, so it has to be null before the
    // first model arrives.
    b->ptInteriorContainer = nullptr;
    for (float& v : b->avColour) v = 0.5f;
    b->tInteriorCentre = Vector3{0, 0, 0};
    b->vInteriorRadius = 0.0f;
    M(&b->tSector)->tDynCubeObj.nRenderList = 3;
    b->tShadowMask = ShadowMask{};
}

static void SectorObject_DeleteHandler(QTask* ptQTask) {
    SectorObject* b = reinterpret_cast<SectorObject*>(ptQTask);
    // The rooms go first, while the position and orientation their attachments point to still
    // exist.
    if (b->ptInteriorContainer) {
        QTask_Delete(b->ptInteriorContainer);
        b->ptInteriorContainer = nullptr;
    }
    Sector_FreeLists(&b->tSector);
    ModelObj* m = M(&b->tSector);
    ModelObj_SetModel(nullptr, m, 0);
    // The building may have been created without a world or may have left the octree before, hence
    // both tests.
    if (DynCubeObj_IsRegistered(&m->tDynCubeObj) && m->ptWorld) World_RemoveObject(m->ptWorld, &m->tDynCubeObj);
    ModelObj_FreeDrawn(m);
    ShadowMask_Free(&b->tShadowMask);
}

// Packs an event and its context into the single pointer that Sector_ForEachRoom passes along.
struct RoomEvent {
    uint16 eEvent;
    void* pxContext;
};

static void Sector_SendToRoom(Sector* ptRoom, void* pxContext) {
    const RoomEvent* e = static_cast<const RoomEvent*>(pxContext);
    // Takes the handler of the Sector type and calls it directly, so a room type derived from
    // Sector would not get a handler of its own here.
    if (QTaskEventHandler pf = QTask_GetQTaskEventHandler(sector.eSector, e->eEvent)) pf(T(ptRoom), e->pxContext);
}

// The shell first, then every room with the same context.
static void SectorObject_ShellThenRooms(QTask* ptQTask, uint16 eEvent, void* pxContext) {
    // The handler is taken from the Sector type on purpose. Sending the event to the building
    // itself would arrive in the SectorObject handler again and recurse without end.
    if (QTaskEventHandler pf = QTask_GetQTaskEventHandler(sector.eSector, eEvent)) pf(ptQTask, pxContext);
    RoomEvent e{eEvent, pxContext};
    Sector_ForEachRoom(reinterpret_cast<SectorObject*>(ptQTask), Sector_SendToRoom, &e);
}

static void SectorObject_GetNextZHandler(QTask* q, void* c) { SectorObject_ShellThenRooms(q, QTASK_EVENT_GETNEXTZ, c); }
static void SectorObject_TraceLinesHandler(QTask* q, void* c) { SectorObject_ShellThenRooms(q, QTASK_EVENT_TRACELINES, c); }
static void SectorObject_LineOfSightHandler(QTask* q, void* c) { SectorObject_ShellThenRooms(q, QTASK_EVENT_LINEOFSIGHT, c); }

static void Sector_RoomMaterial(Sector* ptRoom, void* pxContext) {
    MaterialQuery* q = static_cast<MaterialQuery*>(pxContext);
    // Rooms narrow down the shell's answer. If the shell found materials for points 0 and 1 and
    // the room answers only for point 0, point 1 is set back to null.
    int32 n = std::max(0, std::min(q->nPoints, (int32)WORLD_MAX_MATERIAL_POINTS));
    void* apRoom[WORLD_MAX_MATERIAL_POINTS] = {};
    MaterialQuery tCopy = *q;
    // The room writes to an array of its own, so its answers can be compared with the shell's
    // instead of replacing them.
    tCopy.papMaterials = apRoom;
    tCopy.isFromSector = 1;
    if (QTaskEventHandler pf = QTask_GetQTaskEventHandler(sector.eSector, QTASK_EVENT_GETMATERIAL)) pf(T(ptRoom), &tCopy);
    for (int32 i = 0; i < n; i++)
        if (q->papMaterials[i] && !apRoom[i]) q->papMaterials[i] = nullptr;
}

static void SectorObject_GetMaterialHandler(QTask* ptQTask, void* pxContext) {
    // The shell must answer first, because the rooms only take materials away and never add one.
    if (QTaskEventHandler pf = QTask_GetQTaskEventHandler(sector.eSector, QTASK_EVENT_GETMATERIAL)) pf(ptQTask, pxContext);
    Sector_ForEachRoom(reinterpret_cast<SectorObject*>(ptQTask), Sector_RoomMaterial, pxContext);
}

static void Sector_RunRoom(Sector* ptRoom, void*) {
    // The run event goes to what is in the room; the room itself is not sent it.
    QTask_TriggerOptionalEventOnEachChildNoContext(T(ptRoom), QTASK_EVENT_RUN);
    if (M(ptRoom)->ptMagicObjContainer)
        QTask_TriggerOptionalEventOnEachChildNoContext(M(ptRoom)->ptMagicObjContainer, QTASK_EVENT_RUN);
}

static void SectorObject_RunHandler(QTask* ptQTask) {
    SectorObject* b = reinterpret_cast<SectorObject*>(ptQTask);
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
    if (M(&b->tSector)->ptMagicObjContainer)
        QTask_TriggerOptionalEventOnEachChildNoContext(M(&b->tSector)->ptMagicObjContainer, QTASK_EVENT_RUN);
    // The event sent to the building's children does not reach the contents of the rooms, so each
    // room passes it on separately.
    Sector_ForEachRoom(b, Sector_RunRoom, nullptr);
}

static void Sector_ClosestVertexOf(Sector* ptRoom, void* pxContext) {
    // The room's own mesh and then its members work on the same record, and each part can lower
    // the nearest depth found so far.
    RigidDynCubeObj_GetClosestVertex(T(ptRoom), pxContext);
    uint16 e = CameraCube_GetClosestVertexEvent();
    for (int32 i = 0; i < QObjectVector_GetSize(ptRoom->ptObjectList); i++)
        QTask_TriggerOptionalQTaskEvent(&static_cast<SectorMember*>(QObjectVector_GetElement(ptRoom->ptObjectList, i))->ptObject->tQObj.tQTask,
                                        e, pxContext);
}

static void SectorObject_GetClosestVertexHandler(QTask* ptQTask, void* pxContext) {
    SectorObject* b = reinterpret_cast<SectorObject*>(ptQTask);
    Sector_ClosestVertexOf(&b->tSector, pxContext);
    Sector_ForEachRoom(b, Sector_ClosestVertexOf, pxContext);
}

static void SectorObject_QueryInterior(SectorObject* b, const Vector3d* ptCentre, float vRadius, uint16 eEvent, void* pxContext) {
    World* ptWorld = M(&b->tSector)->ptWorld;
    // The group bit limits the query to interior objects; it is given to their type at
    // registration. Without a world there is nobody to ask.
    if (ptWorld) World_QuerySphere(ptWorld, ptCentre, vRadius, eEvent, pxContext, SECTORINTERIOR_GROUP_BIT);
}

static void SectorObject_DynCubeObjRegisterHandler(QTask* ptQTask, void* pxContext) {
    SectorObject* b = reinterpret_cast<SectorObject*>(ptQTask);
    // The magic objects and the rooms are told first, so that they are in place when the interior
    // objects look for their room below.
    Sector_PassToContainer(ptQTask, DynCubeObj_GetRegisterEvent(), pxContext);
    RoomEvent e{DynCubeObj_GetRegisterEvent(), pxContext};
    Sector_ForEachRoom(b, Sector_SendToRoom, &e);
    ModelObj* m = M(&b->tSector);
    struct {
        SectorObject* ptBuilding;
        void* pxRegister;
    } tContext{b, pxContext};
    // Interior objects that were registered before this building found no room at that time. This
    // asks those nearby to look again; the ones that already have a room ignore it.
    SectorObject_QueryInterior(b, &m->tDynCubeObj.tQObj.tPosition, RigidDynCubeObj_GetRadius(&b->tSector.tRigid),
                               sector.eRegisterInterior, &tContext);
}

static void SectorObject_DynCubeObjRemoveHandler(QTask* ptQTask, void* pxContext) {
    SectorObject* b = reinterpret_cast<SectorObject*>(ptQTask);
    ModelObj* m = M(&b->tSector);
    // A building outside the octree has nothing to take back, so a repeated remove event ends
    // here.
    if (!DynCubeObj_IsRegistered(&m->tDynCubeObj)) return;
    Vector3 w;
    ModelObj_MulVector(&w, &m->tOrientation, &b->tInteriorCentre);
    const Vector3d& p = m->tDynCubeObj.tQObj.tPosition;
    Vector3d c{p.vX + w.vX, p.vY + w.vY, p.vZ + w.vZ};
    // Asks within the interior sphere, moved to the building's placement. Members that the sphere
    // misses are still let go, since the remove handler of each room releases its list.
    SectorObject_QueryInterior(b, &c, b->vInteriorRadius, sector.eRemoveInterior, pxContext);
    Sector_ReleaseMembers(&b->tSector);
    RoomEvent e{DynCubeObj_GetRemoveEvent(), pxContext};
    Sector_ForEachRoom(b, Sector_SendToRoom, &e);
    Sector_PassToContainer(ptQTask, DynCubeObj_GetRemoveEvent(), pxContext);
}

static void SectorObject_UpdateAttachmentHandler(QTask* ptQTask) {
    SectorObject* b = reinterpret_cast<SectorObject*>(ptQTask);
    // Without a world the building is not updated, and its rooms stay where they are as well.
    if (!M(&b->tSector)->ptWorld) return;
    // The building comes first, because the rooms compute their placement from its position and
    // orientation.
    ModelObj_Update(M(&b->tSector));
    SectorObject_UpdateAttachments(b);
}

/*
==============================================================================
HANDLERS OF SECTORINTERIOROBJECT
==============================================================================
*/

static void SectorInterior_Clear(DynCubeObj* d) {
    // Changes only the object and not the lists, so it is meant for objects that are not listed in
    // a room.
    d->isInSector = 0;
    d->ptSector = nullptr;
}

static void SectorInterior_DynCubeObjRegisterHandler(QTask* ptQTask, void* pxContext) {
    SectorInteriorObject* o = reinterpret_cast<SectorInteriorObject*>(ptQTask);
    ModelObj* m = &o->tRigid.tModelObj;
    // Prevents a second octree entry and, with it, a second listing in a room.
    if (DynCubeObj_IsRegistered(&m->tDynCubeObj)) return;
    const DynCubeObjRegisterContext* c = static_cast<const DynCubeObjRegisterContext*>(pxContext);
    m->ptWorld = c->ptWorld;
    // The object enters the octree before its room is looked for. If its building is not there
    // yet, it stays without a room until the building's register event makes it try again.
    World_AddObject(c->ptWorld, &m->tDynCubeObj, &m->tDynCubeObj.tQObj.tPosition, RigidDynCubeObj_GetRadius(&o->tRigid), 1);
    if (o->isOutside)
        SectorInterior_Clear(&m->tDynCubeObj);
    else
        Sector_AddObject(nullptr, &m->tDynCubeObj, c->ptWorld, &m->tDynCubeObj.tQObj.tPosition);
    QTask_TriggerOptionalEventOnEachChild(ptQTask, DynCubeObj_GetRegisterEvent(), pxContext);
    Sector_PassToContainer(ptQTask, DynCubeObj_GetRegisterEvent(), pxContext);
}

static void SectorInterior_DynCubeObjRemoveHandler(QTask* ptQTask, void* pxContext) {
    SectorInteriorObject* o = reinterpret_cast<SectorInteriorObject*>(ptQTask);
    ModelObj* m = &o->tRigid.tModelObj;
    if (!DynCubeObj_IsRegistered(&m->tDynCubeObj)) return;
    // The room is left before the octree; after that the object's ptSector is null and the
    // children are told.
    Sector_RemoveObject(&m->tDynCubeObj);
    World_RemoveObject(m->ptWorld, &m->tDynCubeObj);
    QTask_TriggerOptionalEventOnEachChild(ptQTask, DynCubeObj_GetRemoveEvent(), pxContext);
    Sector_PassToContainer(ptQTask, DynCubeObj_GetRemoveEvent(), pxContext);
}

static void SectorInterior_RegisterInteriorHandler(QTask* ptQTask, void*) {
    SectorInteriorObject* o = reinterpret_cast<SectorInteriorObject*>(ptQTask);
    DynCubeObj* d = &o->tRigid.tModelObj.tDynCubeObj;
    // An object marked as outside stays without a room even when a building is registered around
    // it.
    if (o->isOutside)
        SectorInterior_Clear(d);
    else if (!d->isInSector)
        Sector_AddObject(nullptr, d, o->tRigid.tModelObj.ptWorld, &d->tQObj.tPosition);
}

static void SectorInterior_RemoveInteriorHandler(QTask* ptQTask, void*) {
    // The object remains in the octree and only loses its room; without a room the call does
    // nothing.
    Sector_RemoveObject(&reinterpret_cast<SectorInteriorObject*>(ptQTask)->tRigid.tModelObj.tDynCubeObj);
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/

void Sector_RegisterTaskTypes(void) {
    // Derives from the rigid object type, which therefore has to be registered before this
    // function runs.
    sector.eSector = QTaskType_New("Sector", (int32)sizeof(Sector), RigidDynCubeObj_GetType(), 0, 0);
    const QTaskHandlerRow atSector[] = {
        {QTASK_EVENT_ENTER, Sector_EnterHandler},
        {QTASK_EVENT_CREATE, Sector_CreateHandler},
        {QTASK_EVENT_DELETE, Sector_DeleteHandler},
        {DynCubeObj_GetRegisterEvent(), Sector_DynCubeObjRegisterHandler},
        {DynCubeObj_GetRemoveEvent(), Sector_DynCubeObjRemoveHandler},
        {ModelObj_GetUpdateAttachmentEvent(), Sector_UpdateAttachmentHandler},
    };
    QTASK_LINK_HANDLERS(sector.eSector, atSector);
    sector.eSectorObject = QTaskType_New("SectorObject", (int32)sizeof(SectorObject), sector.eSector, 0, 0);
    // The two interior events are made before the handler table of the interior type, which uses
    // their ids.
    sector.eRegisterInterior = QTask_NewQTaskEvent(QTask_GetBaseType(), "Register Interior");
    sector.eRemoveInterior = QTask_NewQTaskEvent(QTask_GetBaseType(), "Remove Interior");
    const QTaskHandlerRow atObject[] = {
        {QTASK_EVENT_ENTER, SectorObject_EnterHandler},
        {QTASK_EVENT_CREATE, SectorObject_CreateHandler},
        {QTASK_EVENT_DELETE, SectorObject_DeleteHandler},
        {QTASK_EVENT_GETNEXTZ, SectorObject_GetNextZHandler},
        {QTASK_EVENT_TRACELINES, SectorObject_TraceLinesHandler},
        {QTASK_EVENT_LINEOFSIGHT, SectorObject_LineOfSightHandler},
        {QTASK_EVENT_GETMATERIAL, SectorObject_GetMaterialHandler},
        {CameraCube_GetSectorEvent(), SectorObject_GetSectorHandler},
        {QTASK_EVENT_RUN, SectorObject_RunHandler},
        {DynCubeObj_GetRegisterEvent(), SectorObject_DynCubeObjRegisterHandler},
        {DynCubeObj_GetRemoveEvent(), SectorObject_DynCubeObjRemoveHandler},
        {ModelObj_GetUpdateAttachmentEvent(), SectorObject_UpdateAttachmentHandler},
    };
    QTASK_LINK_HANDLERS(sector.eSectorObject, atObject);
    // Made here and not looked up, so Sector_TracePortal can take a missing id as a sign that the
    // types are not registered.
    sector.eTracePortal = QTask_NewQTaskEvent(QTask_GetBaseType(), "SectorTracePortal");
    QTask_LinkQTaskEventHandler(sector.eSectorObject, sector.eTracePortal, SectorObject_TracePortalHandler, __FILE__,
                                __LINE__);
    uint16 eClosest = CameraCube_GetClosestVertexEvent();
    // The event belongs to the camera cubes. Without it no handler is linked and buildings simply
    // do not answer that question.
    if (eClosest != 0 && QTask_IsQTaskEventDefined(eClosest))
        QTask_LinkQTaskEventHandler(sector.eSectorObject, eClosest, SectorObject_GetClosestVertexHandler, __FILE__, __LINE__);
    // Has to exist before the first object is added to a room, because Sector_AddObject writes to
    // it without a test.
    sector.ptMembers = QObjectVector_New((int32)sizeof(SectorMembership), 8, 1000, 1000, 1);
    // Only memory set aside; both lists may grow beyond 20, since no pointer into them is kept
    // across an insertion.
    sector.atVisits.reserve(20);
    sector.aptPath.reserve(20);
    sector.eInterior = QTaskType_New("SectorInteriorObject", (int32)sizeof(SectorInteriorObject), RigidDynCubeObj_GetType(), 0, 0);
    // This bit is what SectorObject_QueryInterior filters by; without it no interior object would
    // hear of a building that comes or goes.
    QTaskType_SetGroup(sector.eInterior, SECTORINTERIOR_GROUP_BIT);
    const QTaskHandlerRow atInterior[] = {
        {DynCubeObj_GetRegisterEvent(), SectorInterior_DynCubeObjRegisterHandler},
        {DynCubeObj_GetRemoveEvent(), SectorInterior_DynCubeObjRemoveHandler},
        {sector.eRegisterInterior, SectorInterior_RegisterInteriorHandler},
        {sector.eRemoveInterior, SectorInterior_RemoveInteriorHandler},
    };
    QTASK_LINK_HANDLERS(sector.eInterior, atInterior);
    // When the event does not exist, Sector_EnterHandler sees QTASK_MAX_EVENTS and skips the magic
    // objects.
    sector.eMagicObjEnter = AnimController_FindEvent("MagicObjEnter", 1);
}

void Sector_UnregisterTaskTypes(void) {
    QObjectVector_Delete(sector.ptMembers);
    sector.ptMembers = nullptr;
    sector.atVisits.clear();
    sector.aptPath.clear();
    // The swap with an empty vector gives the memory back, which clear alone would not do.
    for (std::vector<SectorDoor>& at : sector.aatDoors) std::vector<SectorDoor>().swap(at);
    QTaskType_Delete(sector.eInterior);
    // The derived type is deleted before the Sector type it is built on.
    QTaskType_Delete(sector.eSectorObject);
    QTaskType_Delete(sector.eSector);
    QTask_DeleteEvent(sector.eRemoveInterior);
    if (sector.eTracePortal != QTASK_MAX_EVENTS) QTask_DeleteEvent(sector.eTracePortal);
    sector.eTracePortal = QTASK_MAX_EVENTS;
    QTask_DeleteEvent(sector.eRegisterInterior);
    // With the ids undefined again, IsDerived answers no, and RigidDynCubeObj_Draw goes back to
    // the plain view test.
    sector.eSector = sector.eSectorObject = sector.eInterior = QTASK_TYPE_UNDEFINED;
    sector.eRegisterInterior = sector.eRemoveInterior = sector.eMagicObjEnter = QTASK_MAX_EVENTS;
}
