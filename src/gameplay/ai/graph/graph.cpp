// The navigation graph's in-memory model: the registry of graph tasks, node tables, pooled links,
// positions in the graph's frame, the queries the AI and the level objects make (nearest node,
// greedy walk, node areas) and the node criteria bits. Called by the graph task types, the file
// readers, the route search and the AI. Invariant: a used record's nNodeID is its own index, and
// every link in a graph's list has its slots only in that graph's nodes.
#include "gameplay/ai/graph/graph.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "app/levelqtaskid.h"
#include "base/error.h"
#include "base/mem.h"
#include "base/mempool.h"
#include "base/qreference.h"
#include "script/script.h"

#define GRAPH_NODESIZE_ENTRIES 4
#define GRAPH_LINK_POOL_STEP 1024
// One slot for each bit of an int32 mask: slot i stands for bit 1 << i, so the count can't go
// above 32.
#define GRAPH_CRITERIA_SLOTS 32

// An entry is free when its type is QTASK_TYPE_UNDEFINED; the size then means nothing.
struct GraphNodeSize {
    uint16 eQTaskType;
    int32 nSize;
};

// State shared by all graphs. The criteria bits and event ids here are read while nodes are being
// added, so they have to be set before a graph is filled.
static struct {
    // References rather than plain pointers: one can come back null, which is why each lookup
    // tests the object before using it. The order is that of registration and decides which graph
    // a search finds first.
    std::vector<QTaskRef*> aptRegistry;
    GraphNodeSize atNodeSize[GRAPH_NODESIZE_ENTRIES] = {{QTASK_TYPE_UNDEFINED, 0},
                                                        {QTASK_TYPE_UNDEFINED, 0},
                                                        {QTASK_TYPE_UNDEFINED, 0},
                                                        {QTASK_TYPE_UNDEFINED, 0}};
    // Filled on the first Graph_AddLink; isLinkPool tells whether it is set up and goes back to 0
    // in Graph_FreeLinkPool.
    MemPool tLinkPool;
    int isLinkPool = 0;
    // 0 means that no event is set, and the senders then skip the trigger.
    uint16 eInitData = 0, eCreateNode = 0;
    uint8 aisCriteriaUsed[GRAPH_CRITERIA_SLOTS] = {};
    // The names are kept because removing a script constant needs the same text it was defined
    // with.
    char azCriteriaName[GRAPH_CRITERIA_SLOTS][64] = {};
    int32 nVehicle = 0, nDoor = 0, nView = 0, nStair = 0;
} graph;

/*
==============================================================================
REGISTRY
==============================================================================
*/

void Graph_AddToRegistry(Graph* ptGraph) {
    graph.aptRegistry.push_back(QTaskRef_New(&ptGraph->tQTask, __FILE__, __LINE__));
}

// Deletes the reference before its slot goes, and erases rather than swaps, so the remaining
// graphs keep their order. It returns right after the erase because the indices have shifted. A
// graph that isn't registered changes nothing.
void Graph_RemoveFromRegistry(Graph* ptGraph) {
    for (size_t i = 0; i < graph.aptRegistry.size(); i++) {
        if (QReference_GetObjectOrNull(graph.aptRegistry[i]) != ptGraph) continue;
        QReference_Delete(graph.aptRegistry[i], &QTask_tQTaskRefMemPool);
        graph.aptRegistry.erase(graph.aptRegistry.begin() + (long)i);
        return;
    }
}

void Graph_RefreshLevelTaskID(Graph* ptGraph) { ptGraph->nLevelTaskID = LevelQTaskID_Find(&ptGraph->tQTask); }

// Any negative cached value counts as unknown, so a graph without an id is looked up again on each
// call, while a found id is kept until Graph_RefreshLevelTaskID replaces it.
int32 Graph_GetLevelTaskID(Graph* ptGraph) {
    if (ptGraph->nLevelTaskID < 0) Graph_RefreshLevelTaskID(ptGraph);
    return ptGraph->nLevelTaskID;
}

Graph* Graph_FindByLevelTaskID(int32 nId) {
    // A graph without an id also answers -1, so without this test a search for -1 would return the
    // first such graph.
    if (nId == -1) return nullptr;
    for (QTaskRef* ptRef : graph.aptRegistry) {
        Graph* ptGraph = (Graph*)QReference_GetObjectOrNull(ptRef);
        if (ptGraph && Graph_GetLevelTaskID(ptGraph) == nId) return ptGraph;
    }
    return nullptr;
}

Graph* Graph_FindByParent(QTask* ptParent) {
    for (QTaskRef* ptRef : graph.aptRegistry) {
        Graph* ptGraph = (Graph*)QReference_GetObjectOrNull(ptRef);
        if (ptGraph && QTask_GetParent(&ptGraph->tQTask) == ptParent) return ptGraph;
    }
    return nullptr;
}

void Graph_SetEvents(uint16 eInitData, uint16 eCreateNode) {
    graph.eInitData = eInitData;
    graph.eCreateNode = eCreateNode;
}
uint16 Graph_GetInitDataEvent(void) { return graph.eInitData; }
uint16 Graph_GetCreateNodeEvent(void) { return graph.eCreateNode; }

/*
==============================================================================
NODE SIZES
==============================================================================
*/

void Graph_RegisterNodeDataSize(uint16 eQTaskType, int32 nSize) {
    GraphNodeSize* ptFree = nullptr;
    for (GraphNodeSize& t : graph.atNodeSize) {
        if (t.eQTaskType == eQTaskType) {
            t.nSize = nSize;
            return;
        }
        if (!ptFree && t.eQTaskType == QTASK_TYPE_UNDEFINED) ptFree = &t;
    }
    if (!ptFree) Error_Fatal("NO FREE NODESIZE ELEMENTS");
    ptFree->eQTaskType = eQTaskType;
    ptFree->nSize = nSize;
}

void Graph_UnregisterNodeDataSize(uint16 eQTaskType) {
    for (GraphNodeSize& t : graph.atNodeSize)
        if (t.eQTaskType == eQTaskType) t = {QTASK_TYPE_UNDEFINED, 0};
}

// Compares the task's exact type, so a child type needs an entry of its own.
int32 Graph_GetNodeDataSize(Graph* ptGraph) {
    uint16 eType = QTask_GetType(&ptGraph->tQTask);
    for (const GraphNodeSize& t : graph.atNodeSize)
        if (t.eQTaskType == eType) return t.nSize;
    Error_Fatal("Undefined GraphNodeDataSize");
    return 0;
}

/*
==============================================================================
NODES
==============================================================================
*/

static void Graph_MarkFree(GraphNodeData* atNodes, int32 n) {
    for (int32 i = 0; i < n; i++) atNodes[i].nNodeID = -1;
}

// Nothing is carried over from the old table, so every GraphNodeData pointer into it is dead
// afterwards. The capacity and the pointer are set together: a negative capacity is stored as 0
// with no table.
void Graph_NewNodeTable(Graph* ptGraph, int32 nCapacity) {
    if (ptGraph->ptNodeTable) Mem_Free(ptGraph->ptNodeTable);
    ptGraph->ptNodeTable = nullptr;
    ptGraph->nMaxNodes = nCapacity > 0 ? nCapacity : 0;
    if (nCapacity <= 0) return;
    // The records are ours: only GraphNodeData is ever kept, whatever the type registered.
    ptGraph->ptNodeTable = (GraphNodeData*)MEM_ALLOC(nCapacity * (int32)sizeof(GraphNodeData), 8);
    memset((void*)ptGraph->ptNodeTable, 0, (size_t)nCapacity * sizeof(GraphNodeData));
    Graph_MarkFree(ptGraph->ptNodeTable, nCapacity);
}

// Grows in whole hundreds above the old size: with no table, id 250 gives 0 + 200 + 100 = 300
// records; with 100 records, id 100 gives 100 + 0 + 100 = 200. The records move, so node pointers
// held by a caller are dead afterwards. The size lookup is made only for its fatal error on an
// unregistered type; its result is not used.
void Graph_GrowNodeTable(Graph* ptGraph, int32 nId) {
    int32 nOld = ptGraph->ptNodeTable ? ptGraph->nMaxNodes : 0;
    int32 nNew = nOld + ((nId - nOld) / 100) * 100 + 100;
    (void)Graph_GetNodeDataSize(ptGraph);
    GraphNodeData* atNew = (GraphNodeData*)MEM_ALLOC(nNew * (int32)sizeof(GraphNodeData), 8);
    memset((void*)atNew, 0, (size_t)nNew * sizeof(GraphNodeData));
    Graph_MarkFree(atNew, nNew);
    // A plain copy is enough for the links: they name their ends by id, not by address, and the
    // slot pointers lead to pool records that don't move.
    if (ptGraph->ptNodeTable) {
        memcpy((void*)atNew, ptGraph->ptNodeTable, (size_t)nOld * sizeof(GraphNodeData));
        Mem_Free(ptGraph->ptNodeTable);
    }
    ptGraph->ptNodeTable = atNew;
    ptGraph->nMaxNodes = nNew;
    // Sent last, so that a handler already sees the new table and its size.
    if (graph.eInitData) QTask_TriggerOptionalQTaskEvent(&ptGraph->tQTask, graph.eInitData, nullptr);
}

// The returned pointer holds only until the table is next grown or replaced; keep the id to find
// the node later. The criteria text is evaluated once, here, so the names it uses must be
// registered before, and later changes to the names don't reach nCriteriaBits.
GraphNodeData* Graph_AddNode(Graph* ptGraph, int32 nId, const Vector3d* ptPosition, float vGamma, float vRadius,
                             void* ptMaterial, float vLightValue, int32 nOnTerrain, const char* zCriteria) {
    // The cast turns negative ids into huge numbers (-1 becomes 4294967295), so one comparison
    // rejects both ends of the range.
    if ((uint32)nId >= GRAPH_MAX_NODES) return nullptr;
    if (nId >= ptGraph->nMaxNodes) Graph_GrowNodeTable(ptGraph, nId);
    GraphNodeData* ptNode = &ptGraph->ptNodeTable[nId];
    if (ptNode->nNodeID != -1) Error_Fatal("GRAPHNODE ID ALREADY USED");
    // A record that was used before may hold old slots, cost and text; clearing it also sets
    // nLinkEnd and vExtraCost to 0 and leaves zCriteria empty when no text is given.
    memset((void*)ptNode, 0, sizeof(*ptNode));
    ptNode->nNodeID = nId;
    ptNode->tNodePosition = *ptPosition;
    ptNode->vNodeGamma = vGamma;
    ptNode->vNodeRadius = vRadius;
    ptNode->vNodeDiameter = 2.0f * vRadius;
    ptNode->vNodeLightValue = vLightValue;
    ptNode->nTag = -1;
    ptNode->nNodeOnTerrain = nOnTerrain;
    ptNode->ptGraph = ptGraph;
    ptNode->ptMaterial = ptMaterial;
    if (zCriteria) {
        // Text longer than 255 characters is cut; strncpy writes no terminator then, hence the
        // next line.
        strncpy(ptNode->zCriteria, zCriteria, GRAPHNODE_CRITERIA_SIZE - 1);
        ptNode->zCriteria[GRAPHNODE_CRITERIA_SIZE - 1] = 0;
    }
    // An empty text is no expression: no bits, and no parse error reported for it.
    ptNode->nCriteriaBits = ptNode->zCriteria[0] ? Script_EvaluateInt(ptNode->zCriteria) : 0;
    // The handler gets a filled record, but nNodeCount doesn't include the node yet.
    if (graph.eCreateNode) QTask_TriggerOptionalQTaskEvent(&ptGraph->tQTask, graph.eCreateNode, ptNode);
    ptGraph->nNodeCount++;
    return ptNode;
}

// The links go first, while the node still has its id: Graph_RemoveLink finds both ends through
// Graph_GetNode, which returns null for a freed record.
void Graph_RemoveNode(GraphNodeData* ptNode) {
    Graph* ptGraph = ptNode->ptGraph;
    // Each removal may lower nLinkEnd, but only past empty slots, so the loop misses no link. With
    // slots 0 to 2 filled the end stays 3 until slot 2 is emptied, then falls to 0.
    for (int32 i = 0; i < ptNode->nLinkEnd; i++)
        if (ptNode->aptLink[i]) Graph_RemoveLink(ptNode->aptLink[i]);
    if (ptNode->nNodeID < ptGraph->nLowestFreeNode) ptGraph->nLowestFreeNode = ptNode->nNodeID;
    ptNode->nNodeID = -1;
    ptNode->nLinkEnd = 0;
    ptGraph->nNodeCount--;
}

// Changes the ids only: links, slots and nNodeCount stay as they are. An n above the table's size
// is cut to it.
void Graph_ClearNodeTable(Graph* ptGraph, int32 n) {
    if (ptGraph->ptNodeTable) Graph_MarkFree(ptGraph->ptNodeTable, n < ptGraph->nMaxNodes ? n : ptGraph->nMaxNodes);
}

// Links are removed before the nodes are freed so that their end nodes can still be found. Each
// removal takes the first link off the list, which ends the loop; the cast from Node relies on
// tNode being the first member of GraphLinkData.
void Graph_Clear(Graph* ptGraph) {
    while (Node* ptLink = List_First(&ptGraph->tLinkList)) Graph_RemoveLink((GraphLinkData*)ptLink);
    for (int32 i = 0; ptGraph->ptNodeTable && i < ptGraph->nMaxNodes; i++) {
        ptGraph->ptNodeTable[i].nNodeID = -1;
        ptGraph->ptNodeTable[i].nLinkEnd = 0;
    }
    ptGraph->nNodeCount = 0;
    ptGraph->nLinkCount = 0;
}

GraphNodeData* Graph_GetNode(int32 nIndex, Graph* ptGraph) {
    // As in Graph_AddNode, the unsigned comparison also rejects negative indices.
    if (!ptGraph || !ptGraph->ptNodeTable || (uint32)nIndex >= (uint32)ptGraph->nMaxNodes) return nullptr;
    GraphNodeData* ptNode = &ptGraph->ptNodeTable[nIndex];
    return ptNode->nNodeID == -1 ? nullptr : ptNode;
}

/*
==============================================================================
POSITIONS
==============================================================================
*/

void Graph_LocalToWorld(const Graph* ptGraph, const Vector3d* ptLocal, Vector3d* ptOut) {
    const Vector3d* p = ptGraph->tAttachment.pvParentPosition;
    const Matrix3* m = ptGraph->tAttachment.ptParentOrientation;
    if (!p) {
        *ptOut = *ptLocal;
        return;
    }
    // Copied first, so ptOut may be the same vector as ptLocal.
    Vector3d l = *ptLocal;
    if (!m) {
        *ptOut = {p->vX + l.vX, p->vY + l.vY, p->vZ + l.vZ};
        return;
    }
    const float* a = m->avM;
    *ptOut = {p->vX + a[0] * l.vX + a[1] * l.vY + a[2] * l.vZ, p->vY + a[3] * l.vX + a[4] * l.vY + a[5] * l.vZ,
              p->vZ + a[6] * l.vX + a[7] * l.vY + a[8] * l.vZ};
}

void Graph_GetNodeWorldPosition(const GraphNodeData* ptNode, Vector3d* ptOut) {
    Graph_LocalToWorld(ptNode->ptGraph, &ptNode->tNodePosition, ptOut);
}

// The exact reverse of Graph_LocalToWorld: takes the parent position off first, then multiplies by
// the transpose, which is the inverse as long as the orientation is a pure rotation.
void Graph_WorldToLocal(const Graph* ptGraph, Vector3d* ptOut, const Vector3d* ptWorld) {
    const Vector3d* p = ptGraph->tAttachment.pvParentPosition;
    const Matrix3* m = ptGraph->tAttachment.ptParentOrientation;
    if (!p) {
        *ptOut = *ptWorld;
        return;
    }
    Vector3d d = {ptWorld->vX - p->vX, ptWorld->vY - p->vY, ptWorld->vZ - p->vZ};
    if (!m) {
        *ptOut = d;
        return;
    }
    // Reads the matrix by columns (0, 3, 6 for x) where Graph_LocalToWorld reads it by rows (0, 1,
    // 2).
    const float* a = m->avM;
    *ptOut = {a[0] * d.vX + a[3] * d.vY + a[6] * d.vZ, a[1] * d.vX + a[4] * d.vY + a[7] * d.vZ,
              a[2] * d.vX + a[5] * d.vY + a[8] * d.vZ};
}

// The lengths of the node's links are not measured again; vLength keeps the value from when each
// link was made.
void Graph_SetNodeWorldPosition(Graph* ptGraph, int32 nIndex, const Vector3d* ptWorld) {
    GraphNodeData* ptNode = Graph_GetNode(nIndex, ptGraph);
    if (ptNode) Graph_WorldToLocal(ptGraph, &ptNode->tNodePosition, ptWorld);
}

void Graph_GetNodeWorldOrientation(const GraphNodeData* ptNode, Matrix3* ptOut, int isWithHeading) {
    const Matrix3* m = ptNode->ptGraph->tAttachment.ptParentOrientation;
    if (!m) {
        Matrix3_Identity(ptOut);
        ptOut->nCount = 0;
        return;
    }
    if (!isWithHeading) {
        *ptOut = *m;
        return;
    }
    Matrix3 tTurn;
    Math_MatrixRotationZ(&tTurn, ptNode->vNodeGamma);
    Matrix3_Mul(ptOut, m, &tTurn);
}

/*
==============================================================================
COSTS, TAGS, CRITERIA
==============================================================================
*/

void Graph_AddNodeCost(Graph* ptGraph, int32 nIndex, float vDelta) {
    GraphNodeData* ptNode = Graph_GetNode(nIndex, ptGraph);
    if (!ptNode) return;
    ptNode->vExtraCost += vDelta;
    if (ptNode->vExtraCost < 0.0f) ptNode->vExtraCost = 0.0f;
}

void Graph_SetNodeTag(Graph* ptGraph, int32 nIndex, int32 nTag) {
    if (GraphNodeData* p = Graph_GetNode(nIndex, ptGraph)) p->nTag = nTag;
}
int32 Graph_GetNodeTag(Graph* ptGraph, int32 nIndex) {
    GraphNodeData* p = Graph_GetNode(nIndex, ptGraph);
    return p ? p->nTag : -1;
}
void Graph_ClearNodeTag(Graph* ptGraph, int32 nIndex) { Graph_SetNodeTag(ptGraph, nIndex, -1); }
void GraphNodeData_SetTag(GraphNodeData* ptNode, int32 nTag) { ptNode->nTag = nTag; }
int32 GraphNodeData_GetTag(const GraphNodeData* ptNode) { return ptNode->nTag; }
void GraphNodeData_ClearTag(GraphNodeData* ptNode) { ptNode->nTag = -1; }
// One shared bit is enough, and a mask of 0 matches no node. The test is against 0 rather than for
// a positive value because bit 31 makes the result negative.
int GraphNodeData_HasCriteria(const GraphNodeData* ptNode, int32 nBits) { return (ptNode->nCriteriaBits & nBits) != 0; }

// Takes the lowest free slot, so a bit given back by AIGraph_UnregisterNodeCriteria is handed out
// again, while nodes evaluated earlier keep it in their nCriteriaBits.
int32 AIGraph_RegisterNodeCriteria(const char* zName) {
    for (int32 i = 0; i < GRAPH_CRITERIA_SLOTS; i++) {
        if (graph.aisCriteriaUsed[i]) continue;
        graph.aisCriteriaUsed[i] = 1;
        strncpy(graph.azCriteriaName[i], zName, sizeof(graph.azCriteriaName[i]) - 1);
        graph.azCriteriaName[i][sizeof(graph.azCriteriaName[i]) - 1] = 0;
        int32 nBit = (int32)(1u << i);
        // Defined under the stored copy, cut to 63 characters, so that the later removal uses the
        // identical name.
        Script_RegisterIntConstant(graph.azCriteriaName[i], nBit);
        return nBit;
    }
    Error_Fatal("Unable to register NodeCriteria %s", zName);
    return 0;
}

// The mask may hold several bits; bits whose slot is not in use are passed over.
void AIGraph_UnregisterNodeCriteria(int32 nBits) {
    for (int32 i = 0; i < GRAPH_CRITERIA_SLOTS; i++) {
        if (!((uint32)nBits & (1u << i)) || !graph.aisCriteriaUsed[i]) continue;
        Script_UnregisterSymbol(graph.azCriteriaName[i]);
        graph.aisCriteriaUsed[i] = 0;
        graph.azCriteriaName[i][0] = 0;
    }
}

void AIGraph_ClearNodeCriteria(void) {
    memset(graph.aisCriteriaUsed, 0, sizeof(graph.aisCriteriaUsed));
    memset(graph.azCriteriaName, 0, sizeof(graph.azCriteriaName));
}

// Counts from bit 0 up: 12 (binary 1100) gives 2.
int32 AIGraph_GetCriteriaBitPosition(int32 nValue) {
    for (int32 i = 0; i < GRAPH_CRITERIA_SLOTS; i++)
        if ((uint32)nValue & (1u << i)) return i;
    Error_Fatal("No criteria matching bit position found");
    return 0;
}

// While these are 0 the queries below filter nothing, since a mask of 0 matches no node.
void AIGraph_SetBuiltInCriteria(int32 nVehicle, int32 nDoor, int32 nView, int32 nStair) {
    graph.nVehicle = nVehicle;
    graph.nDoor = nDoor;
    graph.nView = nView;
    graph.nStair = nStair;
}
int32 AIGraph_GetVehicleCriteria(void) { return graph.nVehicle; }
int32 AIGraph_GetDoorCriteria(void) { return graph.nDoor; }
int32 AIGraph_GetViewCriteria(void) { return graph.nView; }
int32 AIGraph_GetStairCriteria(void) { return graph.nStair; }

/*
==============================================================================
LINKS
==============================================================================
*/

void GraphNodeData_AttachLink(GraphNodeData* ptNode, GraphLinkData* ptLink) {
    for (int32 i = 0; i < GRAPHNODE_MAX_LINKS; i++) {
        if (ptNode->aptLink[i]) continue;
        ptNode->aptLink[i] = ptLink;
        if (i >= ptNode->nLinkEnd) ptNode->nLinkEnd = i + 1;
        return;
    }
}

// Other links keep their slots, so a loop over the slots can go on while links are detached.
// Afterwards nLinkEnd is lowered past all empty slots at the top: with slots 0 and 3 filled it is
// 4, and detaching slot 3 brings it to 1.
void GraphNodeData_DetachLink(GraphNodeData* ptNode, GraphLinkData* ptLink) {
    for (int32 i = 0; i < ptNode->nLinkEnd; i++) {
        if (ptNode->aptLink[i] != ptLink) continue;
        ptNode->aptLink[i] = nullptr;
        while (ptNode->nLinkEnd > 0 && !ptNode->aptLink[ptNode->nLinkEnd - 1]) ptNode->nLinkEnd--;
        return;
    }
}

static float Graph_Distance(const Vector3d& a, const Vector3d& b) {
    double dx = a.vX - b.vX, dy = a.vY - b.vY, dz = a.vZ - b.vZ;
    return (float)std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The ids are not checked against existing links, so a second call with the same pair makes a
// second link. A link with a missing end is still listed and counted, with its vLength left at 0.
GraphLinkData* Graph_AddLink(Graph* ptGraph, int32 nId1, int32 nId2, int32 eLinkType) {
    if (!graph.isLinkPool) {
        MemPool_Init(&graph.tLinkPool, (int32)sizeof(GraphLinkData), GRAPH_LINK_POOL_STEP, GRAPH_LINK_POOL_STEP, 8);
        graph.isLinkPool = 1;
    }
    GraphLinkData* ptLink = (GraphLinkData*)MemPool_Alloc(&graph.tLinkPool);
    memset((void*)ptLink, 0, sizeof(*ptLink));
    ptLink->nLinkID1 = nId1;
    ptLink->nLinkID2 = nId2;
    ptLink->eLinkType = eLinkType;
    ptLink->ptGraph = ptGraph;
    List_AddTail(&ptGraph->tLinkList, &ptLink->tNode);
    GraphNodeData* ptA = Graph_GetNode(nId1, ptGraph);
    GraphNodeData* ptB = Graph_GetNode(nId2, ptGraph);
    if (ptA) GraphNodeData_AttachLink(ptA, ptLink);
    // A link of a node to itself takes one slot only.
    if (ptB && ptB != ptA) GraphNodeData_AttachLink(ptB, ptLink);
    // Measured between world positions, so the length includes the parent's orientation at this
    // moment; it needs both ends.
    if (ptA && ptB) {
        Vector3d a, b;
        Graph_GetNodeWorldPosition(ptA, &a);
        Graph_GetNodeWorldPosition(ptB, &b);
        ptLink->vLength = Graph_Distance(a, b);
    }
    ptGraph->nLinkCount++;
    return ptLink;
}

// For a link of a node to itself, the second detach finds no slot and does nothing.
void Graph_RemoveLink(GraphLinkData* ptLink) {
    Graph* ptGraph = ptLink->ptGraph;
    if (GraphNodeData* p = Graph_GetNode(ptLink->nLinkID1, ptGraph)) GraphNodeData_DetachLink(p, ptLink);
    if (GraphNodeData* p = Graph_GetNode(ptLink->nLinkID2, ptGraph)) GraphNodeData_DetachLink(p, ptLink);
    ptGraph->nLinkCount--;
    // The list place lies inside the record, so it must be unlinked before the record goes back to
    // the pool.
    List_Remove(&ptLink->tNode);
    MemPool_Free(&graph.tLinkPool, ptLink);
}

// Leaves the graphs' lists and slots alone, so it may run only when no graph holds a link. The
// next Graph_AddLink sets the pool up again.
void Graph_FreeLinkPool(void) {
    if (!graph.isLinkPool) return;
    MemPool_FreeAll(&graph.tLinkPool);
    graph.isLinkPool = 0;
}

/*
==============================================================================
QUERIES
==============================================================================
*/

static double Graph_SquaredDistance(const Vector3d& a, const Vector3d& b) {
    double dx = a.vX - b.vX, dy = a.vY - b.vY, dz = a.vZ - b.vZ;
    return dx * dx + dy * dy + dz * dz;
}

// Goes through the whole table and compares world positions, so ptPosition must be a world
// position too. When no node qualifies, *pptOut is set to null.
int32 AIGraph_FindNearestNode(Graph* ptGraph, GraphNodeData** pptOut, const Vector3d* ptPosition, int isAllowVehicle) {
    GraphNodeData* ptBest = nullptr;
    double vBest = 0.0;
    for (int32 i = 0; ptGraph->ptNodeTable && i < ptGraph->nMaxNodes; i++) {
        GraphNodeData* ptNode = &ptGraph->ptNodeTable[i];
        if (ptNode->nNodeID == -1) continue;
        if (GraphNodeData_HasCriteria(ptNode, graph.nView)) continue;
        if (!isAllowVehicle && GraphNodeData_HasCriteria(ptNode, graph.nVehicle)) continue;
        Vector3d w;
        Graph_GetNodeWorldPosition(ptNode, &w);
        double d = Graph_SquaredDistance(w, *ptPosition);
        // The strict comparison keeps the lower id when two nodes are equally near.
        if (!ptBest || d < vBest) ptBest = ptNode, vBest = d;
    }
    *pptOut = ptBest;
    if (!ptBest) return 0;
    return vBest / 4096.0 < (double)ptBest->vNodeRadius * 4096.0 ? 2 : 1;
}

// Looks only at the current node's neighbours, so it can stop at a node nearer than all of its
// neighbours without having reached the target. With nSteps at 0 or less it returns ptStart.
GraphNodeData* Graph_WalkTowards(int32 nSteps, const Vector3d* ptTarget, GraphNodeData* ptStart, Graph* ptGraph) {
    GraphNodeData* ptCurrent = ptStart;
    double vLast = 0.0;
    for (int32 nStep = 0; nStep < nSteps; nStep++) {
        // Taken anew at each step: once the walk has left the vehicle nodes it can't enter one
        // again.
        int isVehicle = GraphNodeData_HasCriteria(ptCurrent, graph.nVehicle);
        GraphNodeData* ptBest = nullptr;
        double vBest = 0.0;
        for (int32 i = 0; i < ptCurrent->nLinkEnd; i++) {
            GraphLinkData* ptLink = ptCurrent->aptLink[i];
            if (!ptLink) continue;
            GraphNodeData* ptNext = Graph_GetNode(GraphLinkData_Other(ptLink, ptCurrent->nNodeID), ptGraph);
            if (!ptNext) continue;
            if (!isVehicle && GraphNodeData_HasCriteria(ptNext, graph.nVehicle)) continue;
            Vector3d w;
            Graph_GetNodeWorldPosition(ptNext, &w);
            double d = Graph_SquaredDistance(w, *ptTarget);
            if (!ptBest || d < vBest) ptBest = ptNext, vBest = d;
        }
        if (!ptBest) break;
        // The first step is taken even if it leads away from the target; each later one must come
        // strictly nearer than the step before, so the walk can't circle. With squared distances
        // of 4 at the start and 9 at its only neighbour, it moves to 9, back to 4, then stops
        // there because 9 is not below 4.
        if (nStep > 0 && !(vBest < vLast)) break;
        ptCurrent = ptBest;
        vLast = vBest;
    }
    return ptCurrent;
}

int Graph_IsInNodeArea(float vMargin, int isCheckHeight, const Vector3d* ptPosition, const GraphNodeData* ptNode) {
    Vector3d w;
    Graph_GetNodeWorldPosition(ptNode, &w);
    double dx = ptPosition->vX - w.vX, dy = ptPosition->vY - w.vY, dz = ptPosition->vZ - w.vZ;
    // Positions are in units of 4096 to the metre, so this allows one metre above or below the
    // node.
    if (isCheckHeight && std::fabs(dz) > 4096.0) return 0;
    if (dx == 0.0 && dy == 0.0) return 0;
    // The offset is measured along the square's own turned axes, so the test on each axis is a
    // plain comparison with the half-width.
    Matrix3 m;
    Graph_GetNodeWorldOrientation(ptNode, &m, 1);
    // The first two axes are the matrix's first two columns.
    double u = dx * m.avM[0] + dy * m.avM[3], v = dx * m.avM[1] + dy * m.avM[4];
    // Radius and margin are in metres: 1.5 and 0.5 give 2 x 4096 = 8192 units to each side. A
    // point exactly on the border counts as inside.
    double vLimit = ((double)ptNode->vNodeRadius + vMargin) * 4096.0;
    return std::fabs(u) <= vLimit && std::fabs(v) <= vLimit;
}

// On a return of 0, ptOut is not written.
int Graph_ClipSegmentToNode(const GraphNodeData* ptNode, const Vector3d* ptFrom, const Vector3d* ptTo, Vector3d* ptOut) {
    Vector3d c;
    Graph_GetNodeWorldPosition(ptNode, &c);
    double h = (double)ptNode->vNodeRadius * 4096.0;
    const double a[2] = {ptFrom->vX, ptFrom->vY}, b[2] = {ptTo->vX, ptTo->vY}, o[2] = {c.vX, c.vY};
    // Any crossing has t between 0 and 1, so a value still above 1 at the end means that none was
    // found.
    double tBest = 2.0;
    for (int nAxis = 0; nAxis < 2; nAxis++) {
        for (double s : {-h, h}) {
            double vLine = o[nAxis] + s;
            double da = a[nAxis] - vLine, db = b[nAxis] - vLine;
            if ((da < 0) == (db < 0)) continue;  // both ends on one side of the line
            // The share of the way from ptFrom to ptTo at which the line is met: da = -100 and db
            // = 300 give -100 / -400 = 0.25. The divisor can't be 0, because the test above lets
            // through only ends on different sides.
            double t = da / (da - db);
            // The smallest share is the crossing nearest to ptFrom. The same share is then applied
            // to z, so the result keeps the segment's slope.
            if (t < tBest) tBest = t;
        }
    }
    if (tBest > 1.0) return 0;
    *ptOut = {ptFrom->vX + tBest * (ptTo->vX - ptFrom->vX), ptFrom->vY + tBest * (ptTo->vY - ptFrom->vY),
              ptFrom->vZ + tBest * (ptTo->vZ - ptFrom->vZ)};
    return 1;
}
