// The Graph and AIGraph task types: their records, handlers, parameter lists and the "Graph"
// parameter type that loads and saves the graph file, the re-parenting that keeps nodes in place,
// and AIGraph's cover records and ground tool. Registered by the engine's hub (Graph) and the
// game's (AIGraph). Invariant: a graph task is on the registry from Create to PrepareDelete.
#include "gameplay/ai/graph/graphtask.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/levelqtaskid.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/error.h"
#include "base/file.h"
#include "base/mem.h"
#include "script/script.h"
#include "world/cameracube.h"
#include "world/modelobj.h"
#include "world/world.h"
#include "world/worldquery.h"

// Ids shared by both task types. Graph_RegisterTaskType fills eGraph and the ten graph events, and
// AIGraph_RegisterTaskType reads eGraph, eInitData and eCreateNode from here, so Graph has to be
// registered first.
static struct {
    uint16 eGraph = QTASK_TYPE_UNDEFINED, eAIGraph = QTASK_TYPE_UNDEFINED;
    ParamList* ptGraphList = nullptr;
    ParamList* ptAIGraphList = nullptr;
    uint16 eUpdateData, eInitData, eDisplayRoute, eLoadGraph, eSaveGraph, eCreateNode, eUpdateNode, ePrintNode,
        eLoadNode, eSaveNode;
    uint16 eNodeLinkCheck = 0;
    int32 nCriteriaBits = 0;
} graphtask;

uint16 Graph_GetTaskType(void) { return graphtask.eGraph; }
uint16 AIGraph_GetTaskType(void) { return graphtask.eAIGraph; }

static Graph* Graph_Of(QTask* ptQTask) { return reinterpret_cast<Graph*>(ptQTask); }
static AIGraph* AIGraph_Of(QTask* ptQTask) { return reinterpret_cast<AIGraph*>(ptQTask); }

// The event is made on first use and kept. AIGraph_UnregisterTaskType deletes it and zeroes the
// id, so a later call makes a new one.
uint16 AIGraph_GetNodeLinkCheckEvent(void) {
    if (!graphtask.eNodeLinkCheck)
        graphtask.eNodeLinkCheck = QTask_NewQTaskEvent(QTask_GetBaseType(), "AIGraph_NodeLinkCheck");
    return graphtask.eNodeLinkCheck;
}

/*
==============================================================================
THE "GRAPH" PARAMETER
==============================================================================
*/

// "nodes, capacity, links" in the object file; the nodes and links go to the graph file. A file
// that cannot be written is reported on the console and to the save that wrote the parameter.
static void Graph_WriteParameter(void* pxValue, void* pxContext) {
    // "Graphdata" is declared at offset 0 of Graph, so the value pointer is the graph itself. The
    // counts are written even when the graph file could not be: 12 nodes, a capacity of 100 and 20
    // links give "12, 100, 20".
    Graph* g = (Graph*)pxValue;
    ParamWriteContext* ptWrite = (ParamWriteContext*)pxContext;
    char zPath[FILE_MAXPATH];
    Graph_GetFileName(zPath, sizeof(zPath), Graph_GetLevelTaskID(g));
    if (!Graph_SaveFile(zPath, g)) {
        Error_Warning("Unable to write the navigation graph file %s", zPath);
        ObjectFile_ReportUnwrittenFile(zPath);
    }
    snprintf(ptWrite->pcOutput, (size_t)ptWrite->nCapacity, "%d, %d, %d", g->nNodeCount, g->nMaxNodes, g->nLinkCount);
}

// Fewer than three arguments leave the graph untouched. Otherwise the arguments are stepped over
// so that nIndex stands at the next parameter, and the nodes and links come from the graph file
// alone.
static void Graph_ParseParameter(void* pxValue, void* pxContext) {
    Graph* g = (Graph*)pxValue;
    ParamParseContext* ptParse = (ParamParseContext*)pxContext;
    if (!TaskParams_HasArgs(ptParse, 3)) return;
    // The three counts are for the reader of the object file; the graph file's own capacity
    // makes the table (a capacity kept without a table would stand for records that are not there).
    for (int32 i = 0; i < 3; i++) (void)Script_GetIntArg(ptParse->ptArgList, ptParse->nIndex++);
    g->nNodeCount = g->nLinkCount = 0;
    g->isRegisterNodes = g->isShowNodeLinks = 0;
    // The file name is built from the level task id, so the id has to be refreshed before the path
    // is made.
    Graph_RefreshLevelTaskID(g);
    char zPath[FILE_MAXPATH], zError[GRAPHFILE_ERROR_SIZE];
    Graph_GetFileName(zPath, sizeof(zPath), Graph_GetLevelTaskID(g));
    if (!Graph_LoadFile(zPath, g, zError, sizeof(zError)))
        TaskParams_Fail(ptParse, "Navigation graph file '%s' refused: %s", zPath, zError);
}

static void Graph_CountParameter(void*, void* pxContext) { ((ParamCountContext*)pxContext)->nCount = 3; }

/*
==============================================================================
GRAPH HANDLERS
==============================================================================
*/

static void Graph_AskParentFrame(Graph* g) {
    // The frame is emptied before the parent is asked. If no parent answers, the pointers stay
    // null and the index -1, which Graph_FrameOrientation reads as the identity.
    memset(&g->tAttachment, 0, sizeof(g->tAttachment));
    g->tAttachment.nAttachIndex = -1;
    if (ModelObj_GetAttachEvent()) QTask_TriggerParentEvent(&g->tQTask, ModelObj_GetAttachEvent(), &g->tAttachment);
}

// Shared by the create handlers of Graph and AIGraph. The node table and link list are given their
// empty state before the graph goes on the registry, where other code can find it.
static void Graph_Init(Graph* g) {
    g->nLevelTaskID = -1;
    g->nLowestFreeNode = g->nMaxNodes = g->nNodeCount = g->nLinkCount = 0;
    g->isRelative = g->isUpdate = g->isRegisterNodes = g->isShowNodeLinks = 0;
    g->abSpare[0] = g->abSpare[1] = 0;
    g->nNodesToAdd = 1;
    g->vAddDistance = 4.0f;
    g->tGraphPosition = {0.0, 0.0, 0.0};
    g->ptNodeTable = nullptr;
    List_Init(&g->tLinkList);
    Graph_AddToRegistry(g);
    Graph_AskParentFrame(g);
}

static void Graph_CreateHandler(QTask* ptQTask, void*) { Graph_Init(Graph_Of(ptQTask)); }
// The graph itself does nothing in a tick; its children (the editor's GraphNode tasks) get theirs,
// or a node placed below its graph would never see the tick that ends it.
static void Graph_RunHandler(QTask* ptQTask) { QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN); }

// Asking for a table of capacity 0 drops the nodes. The links were already removed by the
// prepare-delete step.
static void Graph_DeleteHandler(QTask* ptQTask) {
    Graph* g = Graph_Of(ptQTask);
    Graph_NewNodeTable(g, 0);
}

// The loop takes the head of the list again each time, because the link just removed can no longer
// be used to step to the next one. It ends only because Graph_RemoveLink takes the link out of
// tLinkList.
static void Graph_PrepareDeleteHandler(QTask* ptQTask) {
    Graph* g = Graph_Of(ptQTask);
    Graph_RemoveFromRegistry(g);
    while (Node* n = List_First(&g->tLinkList)) Graph_RemoveLink((GraphLinkData*)n);
}

static void Graph_UpdateInternalDataHandler(QTask* ptQTask, void*) { Graph_RefreshLevelTaskID(Graph_Of(ptQTask)); }

// The graph passes the event on to its children, so tasks below it also hear that the frame they
// hang on has moved.
static void Graph_UpdateAttachmentHandler(QTask* ptQTask) {
    if (ModelObj_GetUpdateAttachmentEvent())
        QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, ModelObj_GetUpdateAttachmentEvent());
}

// A frame's orientation as a matrix (the identity without one).
static Matrix3 Graph_FrameOrientation(const ModelAttachment* a) {
    Matrix3 m;
    if (a->ptParentOrientation) m = *a->ptParentOrientation;
    else Matrix3_Identity(&m);
    return m;
}

// Every node keeps its world position and heading: into the world from the old frame, into the
// new frame from the world.
static void Graph_ParentChangedHandler(QTask* ptQTask, void*) {
    Graph* g = Graph_Of(ptQTask);
    // The old frame is copied before Graph_AskParentFrame overwrites it; without the copy the
    // nodes' world positions could no longer be worked out.
    ModelAttachment tOld = g->tAttachment;
    Graph_AskParentFrame(g);
    // Frames are told apart by the address of the parent's position, not by its value. The same
    // address means the same parent frame, and the nodes keep their local values.
    if (tOld.pvParentPosition == g->tAttachment.pvParentPosition) return;
    Matrix3 tOldM = Graph_FrameOrientation(&tOld), tNewM = Graph_FrameOrientation(&g->tAttachment);
    Matrix3 tNewT;
    Matrix3_Transpose(&tNewT, &tNewM);
    // A temporary Graph carries the old frame into Graph_LocalToWorld, since g already holds the
    // new one. Only its tAttachment is set, so nothing else in it may be read.
    Graph tOldFrame;
    tOldFrame.tAttachment = tOld;
    for (int32 i = 0; i < g->nMaxNodes; i++) {
        GraphNodeData* p = Graph_GetNode(i, g);
        if (!p) continue;
        Vector3d w;
        // The world position has to be taken before Graph_WorldToLocal overwrites tNodePosition
        // below.
        Graph_LocalToWorld(&tOldFrame, &p->tNodePosition, &w);
        Matrix3 tTurn, tWorldM, tLocalM;
        Math_MatrixRotationZ(&tTurn, p->vNodeGamma);
        // World heading is old frame times node turn, and local heading is the transposed new
        // frame times that. For frames turned about z only, an old frame at 90 degrees, a new one
        // at 30 and a node at 10 give 90 + 10 - 30 = 70 degrees.
        Matrix3_Mul(&tWorldM, &tOldM, &tTurn);
        Graph_WorldToLocal(g, &p->tNodePosition, &w);
        Matrix3_Mul(&tLocalM, &tNewT, &tWorldM);
        // Products of rotation matrices slowly lose their right angles to rounding, so a matrix
        // whose count has passed 1000 is squared up before the angle is read.
        if (tLocalM.nCount > 1000) Matrix3_Orthonormalize(&tLocalM);
        // For a turn about z these two elements are the sine and cosine of the angle. The result
        // lies between -pi and pi, and any tilt between the frames is not kept, as a node stores
        // only a heading.
        p->vNodeGamma = std::atan2(tLocalM.avM[3], tLocalM.avM[0]);
    }
}

// Whatever the object file held for "Relative" and "Graph position" is overwritten here. Sectors
// are pointers into the running world, so they are looked up anew after each load.
static void Graph_AfterLoad(Graph* g) {
    g->isRelative = 1;
    g->tGraphPosition = {0.0, 0.0, 0.0};
    for (int32 i = 0; i < g->nMaxNodes; i++) {
        GraphNodeData* p = Graph_GetNode(i, g);
        if (!p) continue;
        p->ptSector = nullptr;
        // Nodes on terrain are not looked up and keep the null sector set above, as does every
        // node when there is no current world.
        if (p->nNodeOnTerrain || !World_ptCurrentWorld) continue;
        Vector3d w;
        Graph_GetNodeWorldPosition(p, &w);
        CameraSectorRecord tRecord;
        // The zeroed record makes ptSector null when nothing answers the query. It points at the
        // local w, so it is valid only during this call.
        memset(&tRecord, 0, sizeof(tRecord));
        tRecord.ptCameraPosition = &w;
        World_QueryPoint(World_ptCurrentWorld, CameraCube_GetSectorEvent(), &tRecord, &w, 0xFFFFFFFFu);
        p->ptSector = tRecord.ptSector;
    }
}

static void Graph_AfterLoadHandler(QTask* ptQTask) { Graph_AfterLoad(Graph_Of(ptQTask)); }

/*
==============================================================================
AIGRAPH HANDLERS
==============================================================================
*/

static void AIGraph_CreateHandler(QTask* ptQTask, void*) {
    AIGraph* a = AIGraph_Of(ptQTask);
    // AIGraph begins with a whole Graph, so the common part is set up first and the fields of its
    // own after it. The cover offsets start in metres.
    Graph_Init(&a->tGraph);
    a->vCoverOffsetMid = 1.0;
    a->vCoverOffsetTop = 2.0;
    a->vMaxHeightDifference = 3.0;
    a->vLinkWidth = 0.3;
    a->vLinkGroundDistance = 1.0;
    a->vPreciseStep = 0.05;
    a->vMaxLinkLength = 30.0;
    a->anSpare[0] = a->anSpare[1] = -1;
    a->isPreciseLinks = a->isCoverInfo = a->isFloodfill = a->isDropToGround = 0;
    List_Init(&a->tCoverList);
}

// This takes the place of Graph's delete handler for an AIGraph, so it calls that one itself
// before freeing the cover records.
static void AIGraph_DeleteHandler(QTask* ptQTask) {
    Graph_DeleteHandler(ptQTask);
    AIGraphCover_FreeList(&AIGraph_Of(ptQTask)->tCoverList);
}

static void AIGraph_NothingHandler(QTask*, void*) {}

// Runs after parameters were changed or read. The flags of the push buttons are acted on and then
// cleared, so one press gives one run.
static void AIGraph_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    AIGraph* a = AIGraph_Of(ptQTask);
    int isUpdate = a->tGraph.isUpdate;
    // The id must exist before Graph_RefreshLevelTaskID reads it, because the cover file written
    // below is named after it.
    if (LevelQTaskID_Find(ptQTask) < 0) LevelQTaskID_Assign(ptQTask);
    // Values above 100 are taken as world units, 4096 to the metre, and turned into metres: 8192
    // becomes 2.0. A value up to 100 stays, so a converted offset is not divided again unless it
    // still exceeds 100.
    if (a->vCoverOffsetMid > 100.0) a->vCoverOffsetMid /= 4096.0;
    if (a->vCoverOffsetTop > 100.0) a->vCoverOffsetTop /= 4096.0;
    Graph_RefreshLevelTaskID(&a->tGraph);
    // Computing cover traces 128 rays per node and rewrites the file, so it needs both the
    // "Update" button and the CoverInfo switch.
    if (isUpdate && a->isCoverInfo) {
        AIGraph_UpdateCover(a);
        if (!AIGraph_WriteCoverFile(&a->tGraph, &a->tCoverList))
            Error_Warning("Unable to write the cover file of navigation graph %d", a->tGraph.nLevelTaskID);
    }
    if (a->isDropToGround) AIGraph_DropNodesToGround(a);
    // The push buttons act once.
    a->tGraph.isUpdate = 0;
    a->isDropToGround = 0;
}

// The sectors are set by the common step, and then the cover records are read. They refer to nodes
// by id, which is looked up in the graph when a record is used.
static void AIGraph_AfterLoadHandler(QTask* ptQTask) {
    AIGraph* a = AIGraph_Of(ptQTask);
    Graph_AfterLoad(&a->tGraph);
    AIGraph_ReadCoverFile(&a->tGraph, &a->tCoverList);
}

/*
==============================================================================
COVER AND GROUND
==============================================================================
*/

static const double aigraph_avCoverHeight[AIGRAPH_COVER_HEIGHTS] = {1228.8, 2048.0, 4915.2, 7782.4};
// Every group but the objects outside the tree.
#define AIGRAPH_COVER_TRACE_MASK 0x7FFFFFFFu
// The same three group bits as the ground probe of GraphNode.
#define AIGRAPH_GROUND_TRACE_MASK 0x98000000u

void AIGraph_ComputeNodeCover(AIGraph* ptGraph, GraphNodeData* ptNode) {
    if (!World_ptCurrentWorld) return;
    Vector3d w;
    Graph_GetNodeWorldPosition(ptNode, &w);
    Vector3d atStart[AIGRAPH_COVER_HEIGHTS * AIGRAPH_COVER_DIRECTIONS], atEnd[AIGRAPH_COVER_HEIGHTS * AIGRAPH_COVER_DIRECTIONS];
    TraceResult atResult[AIGRAPH_COVER_HEIGHTS * AIGRAPH_COVER_DIRECTIONS];
    for (int h = 0; h < AIGRAPH_COVER_HEIGHTS; h++) {
        for (int i = 0; i < AIGRAPH_COVER_DIRECTIONS; i++) {
            double vAngle = i * 2.0 * M_PI / AIGRAPH_COVER_DIRECTIONS;
            // One flat index serves the starts, ends and results. Height 2 and direction 8 give 2
            // x 32 + 8 = 72, a ray at 1.2 m along the positive y axis.
            int k = h * AIGRAPH_COVER_DIRECTIONS + i;
            atStart[k] = {w.vX, w.vY, w.vZ + aigraph_avCoverHeight[h]};
            atEnd[k] = {atStart[k].vX + AIGRAPH_COVER_REACH * std::cos(vAngle),
                        atStart[k].vY + AIGRAPH_COVER_REACH * std::sin(vAngle), atStart[k].vZ};
        }
    }
    memset(atResult, 0, sizeof(atResult));
    World_TraceLines(World_ptCurrentWorld, atStart, atEnd, atResult, AIGRAPH_COVER_HEIGHTS * AIGRAPH_COVER_DIRECTIONS,
                     WORLD_NO_FILTER_EVENT, nullptr, AIGRAPH_COVER_TRACE_MASK);
    // The results are turned round here: one mask per direction, with bit h for height h. Hits at
    // 0.3 and 0.5 m only give 3.
    int32 anMask[AIGRAPH_COVER_DIRECTIONS] = {};
    int isAnyHit = 0;
    for (int h = 0; h < AIGRAPH_COVER_HEIGHTS; h++)
        for (int i = 0; i < AIGRAPH_COVER_DIRECTIONS; i++)
            if (atResult[h * AIGRAPH_COVER_DIRECTIONS + i].isHit) anMask[i] |= 1 << h, isAnyHit = 1;
    if (!isAnyHit) return;
    // A direction counts when something stands at one of the three lower heights and the top ray
    // is free, so one can look or shoot over it. Mask 3 counts, while 15, a wall of full height,
    // does not.
    int32 nCover = 0;
    for (int32 n : anMask)
        if ((n & 7) && !(n & 8)) nCover++;
    // Fewer than three such directions do not make a cover node. The record made below still keeps
    // all 32 masks, walls of full height included.
    if (nCover < 3) return;
    // The list owns the record from here on and AIGraphCover_FreeList releases it. The zeroed
    // flags mean not taken.
    AIGraphCover* p = (AIGraphCover*)MEM_ALLOC((int32)sizeof(AIGraphCover), 8);
    memset((void*)p, 0, sizeof(*p));
    memcpy(p->anDirectionMask, anMask, sizeof(anMask));
    p->nNodeID = ptNode->nNodeID;
    List_AddTail(&ptGraph->tCoverList, &p->tNode);
}

// The old records are freed first, so each node ends with at most one. Taken marks are lost with
// them, and pointers to the old records are no longer valid.
void AIGraph_UpdateCover(AIGraph* ptGraph) {
    AIGraphCover_FreeList(&ptGraph->tCoverList);
    for (int32 i = 0; i < ptGraph->tGraph.nMaxNodes; i++)
        if (GraphNodeData* p = Graph_GetNode(i, &ptGraph->tGraph)) AIGraph_ComputeNodeCover(ptGraph, p);
}

// Gives the direction from ptFrom towards ptPosition as an index 0 to 31 into anDirectionMask. Two
// equal points have no direction and give 0, which also avoids a division by zero.
int32 AIGraph_DirectionIndex(const Vector3d* ptPosition, const Vector3d* ptFrom) {
    double dx = ptPosition->vX - ptFrom->vX, dy = ptPosition->vY - ptFrom->vY, dz = ptPosition->vZ - ptFrom->vZ;
    double vLength = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (vLength == 0.0) return 0;
    double c = dx / vLength;
    // Rounding can push the cosine slightly past 1 or -1, where acos gives no number, so it is
    // clamped first.
    double vAngle = std::acos(c < -1.0 ? -1.0 : (c > 1.0 ? 1.0 : c));
    // The arc cosine covers only the half circle with positive y; a negative y mirrors the angle
    // into the other half, so 100 degrees becomes 260.
    if (dy / vLength < 0.0) vAngle = 2.0 * M_PI - vAngle;
    // The factor is 32 / (2 pi), and the fraction is cut off. On level ground 100 degrees gives
    // 8.89 and so 8, and 260 degrees gives 23.1 and so 23.
    int32 n = (int32)(vAngle * 5.092958);
    // 2 pi itself (a threat a hair below the axis) is the last direction, not one past it.
    return n > 31 ? 31 : (n < 0 ? 0 : n);
}

// A hit at any of the four heights in the threat's direction is enough, including a wall of full
// height. A record whose node no longer exists gives no cover.
int AIGraph_IsCoverFrom(const AIGraphCover* ptCover, Graph* ptGraph, const Vector3d* ptThreat) {
    GraphNodeData* p = Graph_GetNode(ptCover->nNodeID, ptGraph);
    if (!p) return 0;
    Vector3d w;
    Graph_GetNodeWorldPosition(p, &w);
    return ptCover->anDirectionMask[AIGraph_DirectionIndex(ptThreat, &w)] != 0;
}

void AIGraphCover_SetTaken(AIGraphCover* ptCover) { ptCover->nCoverFlags |= 1; }

// Clears the taken bit of the first record with this node id and stops, as AIGraph_UpdateCover
// makes no more than one per node. An id without a record changes nothing.
void AIGraph_ReleaseCover(AIGraph* ptGraph, int32 nNodeID) {
    for (Node* n = List_First(&ptGraph->tCoverList); n; n = List_Next(n)) {
        AIGraphCover* p = (AIGraphCover*)n;
        if (p->nNodeID != nNodeID) continue;
        p->nCoverFlags &= ~1;
        return;
    }
}

// Moves each node to the nearest surface straight above or below it. Looking both ways also lifts
// nodes that have sunk below the floor, and a node with no surface within reach stays where it is.
void AIGraph_DropNodesToGround(AIGraph* ptGraph) {
    if (!World_ptCurrentWorld) return;
    Graph* g = &ptGraph->tGraph;
    for (int32 i = 0; i < g->nMaxNodes; i++) {
        GraphNodeData* p = Graph_GetNode(i, g);
        if (!p) continue;
        Vector3d w;
        Graph_GetNodeWorldPosition(p, &w);
        // Starting 0.1 m above the node keeps a node lying exactly on the floor from starting its
        // rays in the surface itself.
        Vector3d s = {w.vX, w.vY, w.vZ + 409.6};
        // Entry 0 looks down and entry 1 looks up, each for 100 m; the choice below relies on this
        // order.
        Vector3d atStart[2] = {s, s}, atEnd[2] = {{s.vX, s.vY, s.vZ - 409600.0}, {s.vX, s.vY, s.vZ + 409600.0}};
        TraceResult atResult[2];
        memset(atResult, 0, sizeof(atResult));
        WorldFilterRecord tFilter = {1, &g->tQTask};
        World_TraceLines(World_ptCurrentWorld, atStart, atEnd, atResult, 2, AIGraph_GetNodeLinkCheckEvent(), &tFilter,
                         AIGRAPH_GROUND_TRACE_MASK);
        const TraceResult* ptHit = nullptr;
        // With two hits the nearer one wins, and a tie goes to the upper one. For a node 0.5 m
        // under the floor the start is 0.4 m under it, so the floor above beats a surface 3 m
        // below.
        if (atResult[0].isHit && atResult[1].isHit)
            ptHit = std::fabs(atResult[0].tHitPoint.vZ - s.vZ) < std::fabs(atResult[1].tHitPoint.vZ - s.vZ) ? &atResult[0]
                                                                                                          : &atResult[1];
        else if (atResult[0].isHit) ptHit = &atResult[0];
        else if (atResult[1].isHit) ptHit = &atResult[1];
        if (ptHit) Graph_SetNodeWorldPosition(g, i, &ptHit->tHitPoint);
    }
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/

void Graph_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("Graph position", ObjectPos, Graph, tGraphPosition, PARAM_FLAG_FILE),
        PARAM_FIELD("Relative", Bool8, Graph, isRelative, PARAM_FLAG_FILE),
        PARAM_FIELD("Update", PushButton, Graph, isUpdate, PARAM_FLAGS_ALL),
        PARAM_FIELD("Register Nodes", Bool8, Graph, isRegisterNodes, PARAM_FLAGS_EDITOR),
        PARAM_FIELD("Show Node Links", Bool8, Graph, isShowNodeLinks, PARAM_FLAGS_EDITOR),
        PARAM_FIELD_AT("Graphdata", Graph, 0, PARAM_FLAGS_ALL),
        PARAM_FIELD("NodesToAdd", Int32, Graph, nNodesToAdd, PARAM_FLAGS_EDITOR),
        PARAM_FIELD("AddDistance", Real32, Graph, vAddDistance, PARAM_FLAGS_EDITOR),
    };
    // The table is built on each call because several event ids are known only at run time.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, Graph_CreateHandler},
        {QTASK_EVENT_RUN, Graph_RunHandler},
        {QTASK_EVENT_DELETE, Graph_DeleteHandler},
        {QTASK_EVENT_PREPAREDELETE, Graph_PrepareDeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), Graph_UpdateInternalDataHandler},
        {ModelObj_GetUpdateAttachmentEvent(), Graph_UpdateAttachmentHandler},
        {QTASK_EVENT_PARENTCHANGED, Graph_ParentChangedHandler},
        {TaskFiles_GetUpdateInternalDataAfterLoadEvent(), Graph_AfterLoadHandler},
    };
    const TaskTypeEvent atEvents[] = {
        {&graphtask.eUpdateData, "Graph-UpdateData", 1}, {&graphtask.eInitData, "Graph-InitData", 1},
        {&graphtask.eDisplayRoute, "Graph-DisplayRoute", 1}, {&graphtask.eLoadGraph, "Graph-LoadGraph", 1},
        {&graphtask.eSaveGraph, "Graph-SaveGraph", 1}, {&graphtask.eCreateNode, "Graph-CreateNode", 1},
        {&graphtask.eUpdateNode, "Graph-UpdateNode", 1}, {&graphtask.ePrintNode, "Graph-PrintNode", 1},
        {&graphtask.eLoadNode, "Graph-LoadNode", 1}, {&graphtask.eSaveNode, "Graph-SaveNode", 1},
    };
    TaskTypeDesc tDesc = {"Graph", (int32)sizeof(Graph), QTask_GetBaseType(), TASKTYPEDESC_TABLE(atFields),
                          TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_INHERITED, &graphtask.ptGraphList};
    tDesc.atEvents = atEvents;
    tDesc.nEvents = (int32)Q_ARRAYSIZE(atEvents);
    graphtask.eGraph = TaskTypeDesc_Register(&tDesc);
    // The ids passed on here are filled in by TaskTypeDesc_Register through the pointers in
    // atEvents, so these calls have to follow it.
    Graph_SetEvents(graphtask.eInitData, graphtask.eCreateNode);
    GraphStream_SetEvents(graphtask.eLoadGraph, graphtask.eSaveGraph, graphtask.eLoadNode, graphtask.eSaveNode);
    Graph_RegisterNodeDataSize(graphtask.eGraph, (int32)sizeof(GraphNodeData));
    GraphStream_RegisterGraphParameters();
    ParamType_SetEvent(ParamType_Graph(), PARAM_EVENT_WRITE, Graph_WriteParameter);
    ParamType_SetEvent(ParamType_Graph(), PARAM_EVENT_PARSE, Graph_ParseParameter);
    ParamType_SetEvent(ParamType_Graph(), PARAM_EVENT_GETCOUNT, Graph_CountParameter);
}

// The parameter handlers and event ids are withdrawn before the type goes, so that no load or save
// can still reach them.
void Graph_UnregisterTaskType(void) {
    ParamType_SetEvent(ParamType_Graph(), PARAM_EVENT_WRITE, nullptr);
    ParamType_SetEvent(ParamType_Graph(), PARAM_EVENT_PARSE, nullptr);
    ParamType_SetEvent(ParamType_Graph(), PARAM_EVENT_GETCOUNT, nullptr);
    GraphStream_ClearParameters();
    GraphStream_SetEvents(0, 0, 0, 0);
    Graph_SetEvents(0, 0);
    // Needs the type id, so it comes before the type is unregistered.
    Graph_UnregisterNodeDataSize(graphtask.eGraph);
    Graph_FreeLinkPool();
    TaskTypeDesc_Unregister(&graphtask.eGraph);
}

void AIGraph_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("Node cover midoffset", Real64, AIGraph, vCoverOffsetMid, PARAM_FLAGS_ALL),
        PARAM_FIELD("Node cover topoffset", Real64, AIGraph, vCoverOffsetTop, PARAM_FLAG_FILE | PARAM_FLAG_EDITABLE),
        PARAM_FIELD("Max height difference between linked nodes", Real64, AIGraph, vMaxHeightDifference,
                    PARAM_FLAGS_ALL),
        PARAM_FIELD_RANGE("Width of node links", Real64, AIGraph, vLinkWidth, PARAM_FLAGS_ALL, 0.3, 20.0),
        PARAM_FIELD("Link maximum distance to ground", Real64, AIGraph, vLinkGroundDistance, PARAM_FLAGS_ALL),
        PARAM_FIELD("Max Link-length", Real64, AIGraph, vMaxLinkLength, PARAM_FLAGS_ALL),
        PARAM_FIELD("Use precise link method (SLOW!)", Bool8, AIGraph, isPreciseLinks, PARAM_FLAGS_ALL),
        PARAM_FIELD_RANGE("Precise link method step value", Real64, AIGraph, vPreciseStep, PARAM_FLAGS_ALL, 0.01, 1.0),
        PARAM_FIELD("Update & Display CoverInfo", Bool8, AIGraph, isCoverInfo, PARAM_FLAGS_ALL),
        PARAM_FIELD("Floodfill from active node", PushButton, AIGraph, isFloodfill, PARAM_FLAGS_EDITOR),
        PARAM_FIELD("Drop nodes to ground", PushButton, AIGraph, isDropToGround, PARAM_FLAGS_EDITOR),
    };
    // The two graph events are given empty handlers here, using the ids that Graph's registration
    // stored.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, AIGraph_CreateHandler},
        {QTASK_EVENT_RUN, Graph_RunHandler},
        {QTASK_EVENT_DELETE, AIGraph_DeleteHandler},
        {graphtask.eInitData, AIGraph_NothingHandler},
        {graphtask.eCreateNode, AIGraph_NothingHandler},
        {TaskParams_GetUpdateInternalDataEvent(), AIGraph_UpdateInternalDataHandler},
        {TaskFiles_GetUpdateInternalDataAfterLoadEvent(), AIGraph_AfterLoadHandler},
    };
    TaskTypeDesc tDesc = {"AIGraph", (int32)sizeof(AIGraph), graphtask.eGraph, TASKTYPEDESC_TABLE(atFields),
                          TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_NO_CHILDREN, &graphtask.ptAIGraphList};
    tDesc.isParentList = 1;
    graphtask.eAIGraph = TaskTypeDesc_Register(&tDesc);
    Graph_RegisterNodeDataSize(graphtask.eAIGraph, (int32)sizeof(GraphNodeData));
    // The names are registered in a fixed order, which decides the bit each one gets. With the
    // registry cleared beforehand they are 1, 2, 4 and 8, and nCriteriaBits becomes 15.
    int32 nVehicle = AIGraph_RegisterNodeCriteria("NODECRITERIA_VEHICLE");
    int32 nDoor = AIGraph_RegisterNodeCriteria("NODECRITERIA_DOOR");
    int32 nView = AIGraph_RegisterNodeCriteria("NODECRITERIA_VIEW");
    int32 nStair = AIGraph_RegisterNodeCriteria("NODECRITERIA_STAIR");
    AIGraph_SetBuiltInCriteria(nVehicle, nDoor, nView, nStair);
    graphtask.nCriteriaBits = nVehicle | nDoor | nView | nStair;
}

// The stored mask removes all four names at once. It and the built-in criteria are then zeroed, so
// no bit that has been given back stays in use.
void AIGraph_UnregisterTaskType(void) {
    AIGraph_UnregisterNodeCriteria(graphtask.nCriteriaBits);
    graphtask.nCriteriaBits = 0;
    AIGraph_SetBuiltInCriteria(0, 0, 0, 0);
    if (graphtask.eNodeLinkCheck) QTask_DeleteEvent(graphtask.eNodeLinkCheck);
    graphtask.eNodeLinkCheck = 0;
    Graph_UnregisterNodeDataSize(graphtask.eAIGraph);
    TaskTypeDesc_Unregister(&graphtask.eAIGraph);
}
