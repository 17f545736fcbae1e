// Camera cubes and the world render visit. The walk keeps an explicit stack sized from the depth
// bound, so no octree can overrun it; the light stack is unwound at every visit so that lights
// never popped in one frame do not lock lights out of the next.
#include "world/cameracube.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/debugconsole.h"
#include "app/infochannel.h"
#include "app/levelqtaskid.h"
#include "render/lightsource.h"
#include "render/transcontext.h"
#include "world/shadowvolume.h"
#include "world/worldquery.h"
#include "world/worldslots.h"

// Fills sixteen render lists once per visit and runs them in number order. World_Render empties
// the lists, takes the active view, has the octree walk and then the always-drawn chain queue
// objects through DynCubeObj_QueueEnter, and ends with World_FlushRenderLists or, when nothing is
// to be drawn, with a discard. The lists, the camera position, the camera's sector and its
// containing object are shared by the whole file. Sector and containing object are cleared at the
// end of the visit, so their getters give null between visits.
int32 World_isOutdoorVisible = 1;
int32 World_isOverlayView = 0;

static WorldEventQueue cameracube_atLists[CAMERACUBE_RENDER_LISTS];
static uint16 cameracube_eGetSector, cameracube_eGetClosestVertex;
static QTask* cameracube_ptSector;
static DynCubeObj* cameracube_ptContaining;
static Vector3d cameracube_tCamera;

void CameraCube_Init(void) {
    uint16 eBase = QTask_GetBaseType();
    static const char* const azNames[] = {"EnterImmediately", "LeaveImmediately", "EnterCameraCube", "LeaveCameraCube"};
    // Name i goes to event QTASK_EVENT_ENTERIMMEDIATELY + i, so the order of the names must follow
    // the order of the event numbers.
    for (uint16 i = 0; i < 4; i++) QTask_DefineEvent(eBase, (uint16)(QTASK_EVENT_ENTERIMMEDIATELY + i), azNames[i]);
    QTask_SetPropertyBit(QTASK_EVENT_ENTERIMMEDIATELY, 7);
    QTask_SetPropertyBit(QTASK_EVENT_LEAVEIMMEDIATELY, 8);
    cameracube_eGetSector = QTask_NewQTaskEvent(eBase, "GetSector");
    cameracube_eGetClosestVertex = QTask_NewQTaskEvent(eBase, "GetClosestVertex");
    for (WorldEventQueue& q : cameracube_atLists) WorldEventQueue_Init(&q);
}

// Takes back what CameraCube_Init set up in the reverse order, property bits before the events
// they belong to.
void CameraCube_Shutdown(void) {
    QTask_FreePropertyBit(QTASK_EVENT_LEAVEIMMEDIATELY);
    QTask_FreePropertyBit(QTASK_EVENT_ENTERIMMEDIATELY);
    QTask_DeleteEvent(cameracube_eGetClosestVertex);
    QTask_DeleteEvent(cameracube_eGetSector);
    for (uint16 e = QTASK_EVENT_LEAVECAMERACUBE; e >= QTASK_EVENT_ENTERIMMEDIATELY; e--) QTask_DeleteEvent(e);
}

uint16 CameraCube_GetSectorEvent(void) { return cameracube_eGetSector; }
uint16 CameraCube_GetClosestVertexEvent(void) { return cameracube_eGetClosestVertex; }
QTask* CameraCube_GetCameraSector(void) { return cameracube_ptSector; }
DynCubeObj* CameraCube_GetContainingObject(void) { return cameracube_ptContaining; }

// A render list outside 0..15 is drawn with the default list rather than written past the table.
void DynCubeObj_QueueEnter(DynCubeObj* ptObject) {
    // The cast turns a negative list number into a huge one (-1 becomes 4294967295), so the single
    // comparison below catches both ends of the range.
    uint32 nList = (uint32)ptObject->nRenderList;
    if (nList >= CAMERACUBE_RENDER_LISTS) nList = DYNCUBEOBJ_DEFAULT_RENDER_LIST;
    WorldEventQueue_Append(&cameracube_atLists[nList], &ptObject->tQObj.tQTask, QTASK_EVENT_ENTER,
                           ptObject->tQObj.pxEnterContext);
}

// ============================================================================================
// THE WALK
// ============================================================================================

struct CameraCubeElement {
    const WorldNode* ptNode;
    int64 anCentre[3];
    int32 nLevel;
    int32 isVisited;
};

// Objects with isInSector set are passed over here and do not reach a list through the walk.
static void CameraCube_QueueNode(const WorldNode* ptNode) {
    for (DynCubeObj* ptObject = ptNode->ptObjects; ptObject; ptObject = ptObject->ptNextInNode)
        if (!ptObject->isInSector) DynCubeObj_QueueEnter(ptObject);
}

// Depth-first descent in cell coordinates, where the root spans -2^30 to 2^30 on each axis. The
// root is pushed untested, so its own objects are queued on every walk. Each child is tested
// before it is pushed, and one failed test drops its whole subtree.
static void CameraCube_Walk(World* ptWorld, const TransContext* ptView) {
    int64 anCam[3];
    for (int a = 0; a < 3; a++)
        anCam[a] = (int64)World_ToCellCoord(ptWorld, a, (&ptView->tPosition.vX)[a]);
    double vFloor = ptWorld->hasFloorHeight ? std::trunc(ptWorld->vFloorHeight) : (double)CAMERACUBE_NO_FLOOR;
    const float* R = ptView->afAxes;
    double tx = ptView->vTanX, ty = ptView->vTanY;
    // A cell is tested as the sphere around its cube, whose radius is 1.7321 (the root of 3) times
    // the half size. The factor sqrt(1 + tan^2) turns that radius into the sideways shift of a
    // slanted view plane: with a tangent of 1 the margin is about 2.45 half sizes. Dividing by 2^L
    // later fits it to level L.
    double vWideX = 1.7321 * 1073741824.0 * std::sqrt(1.0 + tx * tx);
    double vWideY = 1.7321 * 1073741824.0 * std::sqrt(1.0 + ty * ty);
    CameraCubeElement atStack[CAMERACUBE_STACK_SIZE];
    int32 nTop = 0;
    atStack[0] = {ptWorld->ptRoot, {0, 0, 0}, 0, 0};
    while (nTop >= 0) {
        CameraCubeElement* e = &atStack[nTop];
        if (e->isVisited) {
            nTop--;
            continue;
        }
        e->isVisited = 1;
        CameraCube_QueueNode(e->ptNode);
        const WorldNode* ptNode = e->ptNode;
        int32 L = e->nLevel + 1;
        // Half the edge of a child cell: 2^29 at level 1, halved at each level below.
        int64 h = (int64)1 << (30 - L);
        double Ax = vWideX / (double)((int64)1 << L), Ay = vWideY / (double)((int64)1 << L);
        int isRoot = ptNode->ptParent == nullptr;
        CameraCubeElement tParent = *e;
        for (int k = 0; k < 8; k++) {
            // The root keeps its children in reversed order (a set bit 30 is the negative half).
            int i = isRoot ? 7 - k : k;
            const WorldNode* ptChild = ptNode->aptChild[i];
            if (!ptChild) continue;
            int64 c[3], d[3];
            for (int a = 0; a < 3; a++) {
                // Bit a of k picks the positive half on axis a, so k = 5 moves the centre by +h,
                // -h, +h.
                c[a] = tParent.anCentre[a] + (((k >> a) & 1) ? h : -h);
                d[a] = c[a] - anCam[a];
            }
            // The rows of the view axes give sideways, vertical and depth distance of the cell
            // centre, still unnormalised by depth.
            double vx = R[0] * (double)d[0] + R[1] * (double)d[1] + R[2] * (double)d[2];
            double vy = R[3] * (double)d[0] + R[4] * (double)d[1] + R[5] * (double)d[2];
            double depth = R[6] * (double)d[0] + R[7] * (double)d[1] + R[8] * (double)d[2];
            if (!(depth > 64.0 - Ay)) continue;
            double bx = depth * tx + Ax, by = depth * ty + Ay;
            if (!(-bx < vx && vx < bx && -by < vy && vy < by)) continue;
            // The cell's top, with the world's offset taken off again, is compared with the floor;
            // a cell that reaches the floor is kept even if most of it lies below.
            if ((double)(d[2] + anCam[2] - ptWorld->anOffset[2] + h) < vFloor) continue;
            // The size cut. The distance to the cell's near side is counted in steps of 2^(25-L),
            // a 32nd of the half size, and 9600 steps make 300 half sizes. At level 10 with a
            // tangent of 1 the half size is 1048576 and the cell is dropped from 314572800 on.
            // Inside the cell the count is negative, so it passes.
            int64 nFar = std::max(std::llabs(d[0]), std::max(std::llabs(d[1]), std::llabs(d[2])));
            int64 n = (nFar - h) >> (25 - L);
            if (!((double)n * tx < 9600.0)) continue;
            atStack[++nTop] = {ptChild, {c[0], c[1], c[2]}, L, 0};
        }
    }
}

// ============================================================================================
// THE FRAME
// ============================================================================================

static void CameraCube_SendToCameraObjects(World* ptWorld, uint16 eEvent) {
    // Uses the position World_Render stored, which therefore has to be set before the lists are
    // flushed.
    World_QueryPoint(ptWorld, eEvent, nullptr, &cameracube_tCamera, 0xFFFFFFFFu);
}

// Lists are the draw order, so the network is pumped and the shadow volumes drawn between them:
// a long frame keeps its connections alive, and each list's shadows land before the next list.
void World_FlushRenderLists(World* ptWorld) {
    const WorldSlots* ptSlots = World_GetSlots();
    CameraCube_SendToCameraObjects(ptWorld, QTASK_EVENT_ENTERCAMERACUBE);
    for (int i = 0; i < CAMERACUBE_RENDER_LISTS; i++) {
        if (ptSlots->pfRunNetworkInterrupt) ptSlots->pfRunNetworkInterrupt();
        // Out-of-tree objects sit in no node and are never queued, so their Enter handler is
        // called directly, just ahead of list 2. Types without an Enter handler are skipped.
        if (i == 2 && ptWorld->ptOutOfTreeObjects) {
            QTaskList* ptList = ptWorld->ptOutOfTreeObjects;
            for (int32 n = 0; n < ptList->nCount; n++) {
                QTask* ptQTask = ptList->aptQTask[n];
                if (QTaskEventHandler pf = QTask_GetQTaskEventHandler(QTask_GetType(ptQTask), QTASK_EVENT_ENTER))
                    pf(ptQTask, nullptr);
            }
        }
        World_FlushEventQueue(&cameracube_atLists[i]);
        // In an overlay view list 12 runs early, right after list 5 and before that step's shadow
        // volumes, and the entries of list 13 are dropped unrun.
        if (i == 5 && World_isOverlayView) {
            World_FlushEventQueue(&cameracube_atLists[12]);
            WorldEventQueue_Discard(&cameracube_atLists[13]);
        }
        ShadowVolume_Flush();
    }
    CameraCube_SendToCameraObjects(ptWorld, QTASK_EVENT_LEAVECAMERACUBE);
}

// The sector's name on the renderer's information channel, for the statistics overlay.
static void CameraCube_PrintSector(QTask* ptSector) {
    char zName[TASKNAME_SIZE + 1];
    DebugConsole_Push(RenderInfo_GetInfoId());
    DebugConsole_Printf("Camera sector: %s\n\n", Task_GetName(ptSector, zName));
    DebugConsole_Pop();
}

void World_Render(World* ptWorld, int32 isDraw, CameraSectorRecord* ptRecord) {
    const WorldSlots* ptSlots = World_GetSlots();
    for (WorldEventQueue& q : cameracube_atLists) WorldEventQueue_Init(&q);
    if (ptSlots->pfOcclusionUpdate) ptSlots->pfOcclusionUpdate();
    Lightsource_BeginFrame();
    if (ptSlots->pfResetHazingFrame) ptSlots->pfResetHazingFrame();
    if (ptSlots->pfResetTerrainLightmaps) ptSlots->pfResetTerrainLightmaps();
    // Without an active view the visit still does the resets above and below, but queues and runs
    // nothing.
    const TransContext* ptView = TransContext_IsActive() ? TransContext_GetActive() : nullptr;
    // A view that hides the world (isWorldVisible 0) draws none of it, as if there were no view.
    if (ptView && !ptView->isWorldVisible) ptView = nullptr;
    if (ptView) {
        cameracube_tCamera = ptView->tPosition;
        if (isDraw) {
            if (ptRecord) {
                cameracube_ptSector = ptRecord->ptSector;
                cameracube_ptContaining = ptRecord->ptContainingObject;
                // The building around the camera moves to list 1, ahead of the higher lists. The
                // number is written into the object and is not restored here.
                if (cameracube_ptContaining) cameracube_ptContaining->nRenderList = 1;
                if (cameracube_ptSector) CameraCube_PrintSector(cameracube_ptSector);
                // Has to be cleared before the lists run, so that handlers called from them see
                // it; the end of the visit sets it back to 1.
                if (cameracube_ptContaining) World_isOutdoorVisible = 0;
            }
            CameraCube_Walk(ptWorld, ptView);
        }
        // These skip the visibility tests and are queued after the walk, so within a list they
        // come behind the objects the walk found.
        for (DynCubeObj* ptObject = ptWorld->ptAlwaysDrawnObjects; ptObject; ptObject = ptObject->ptNextInNode)
            DynCubeObj_QueueEnter(ptObject);
        if (isDraw) World_FlushRenderLists(ptWorld);
        else
            for (WorldEventQueue& q : cameracube_atLists) WorldEventQueue_Discard(&q);
    }
    cameracube_ptSector = nullptr;
    cameracube_ptContaining = nullptr;
    World_isOutdoorVisible = 1;
}
