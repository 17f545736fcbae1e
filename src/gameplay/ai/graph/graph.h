// Navigation graphs: where computer-controlled humans may walk. A level designer places nodes at
// walkable spots and joins neighbours by links; guards, squads and AI-driven cars find their way
// over them (the route search lives in airoute.h, the files in graphfile.h, the task types in
// graphtask.h).
//
// Records. A graph is a task (`Graph`, or its child type `AIGraph`) holding a flat node table
// indexed by node id (0..1999; a free record has nNodeID -1) and a list of links drawn from one
// pool shared by all graphs. Node positions are kept in the graph's local frame: the frame of the
// parent that answered "Attach" (a vehicle, a lift), so the graph moves with it, or the world
// when there is none. Links are undirected and sit in up to 64 slots of each end node.
//
// Life cycle. A graph task enters the registry on Create and leaves it on PrepareDelete (which
// also removes its links); Delete frees its table. Nodes come from the graph file or the editor.
#pragma once

#include "base/list.h"
#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "task/qtask.h"
#include "world/modelobj.h"

// Node ids run from 0 to GRAPH_MAX_NODES - 1 in every graph: the route search indexes by them.
#define GRAPH_MAX_NODES 2000
#define GRAPHNODE_MAX_LINKS 64
#define GRAPHNODE_CRITERIA_SIZE 256
// Extra cost of crossing between a vehicle node and one that is not (20 metres).
#define GRAPH_VEHICLE_CROSSING_COST 81920.0f

struct Graph;
struct GraphLinkData;

// One node of a graph (one record per node id).
struct GraphNodeData {
    int32 nNodeID;             // = index in the table, -1 free
    Vector3d tNodePosition;    // in the graph's local frame
    float vNodeGamma;          // heading of the node's area about the vertical axis, radians
    float vNodeRadius;         // half-width of the node's area, metres
    float vNodeDiameter;       // 2 x vNodeRadius
    float vNodeLightValue;     // 0 or more
    int32 nTag;                // -1 when added; only the tag accessors touch it
    int32 nNodeOnTerrain;      // non-zero: stands on terrain
    int32 nCriteriaBits;       // the value of zCriteria
    char zCriteria[GRAPHNODE_CRITERIA_SIZE];
    Graph* ptGraph;
    void* ptMaterial;          // the surface's material, or null
    GraphLinkData* aptLink[GRAPHNODE_MAX_LINKS];  // a link goes into the first empty slot
    void* ptSector;            // null for terrain nodes (filled after a level is loaded)
    float vExtraCost;          // extra cost of entering the node in the route search, never below 0
    // One past the highest slot ever filled: the slots above it are all empty, so the search and
    // the walk stop there instead of looking at all 64 (an emptied slot below it is passed over).
    int32 nLinkEnd;
};

// One undirected link, from the shared pool.
struct GraphLinkData {
    Node tNode;         // place in the graph's tLinkList
    int32 nLinkID1;
    int32 nLinkID2;
    int32 eLinkType;    // kept, loaded and saved; nothing reads it
    Graph* ptGraph;
    float vLength;      // distance between the two nodes' world positions when the link was made
};

// The Graph task's record (AIGraph's begins with it).
struct Graph {
    QTask tQTask;
    uint8 isRelative;              // "Relative": positions in the file are already local
    ModelAttachment tAttachment;   // the parent's answer to "Attach" (null pointers: no frame)
    Vector3d tGraphPosition;       // "Graph position"
    int32 nLevelTaskID;            // cached, -1 not yet known
    int32 nLowestFreeNode;
    int32 nMaxNodes;               // records in ptNodeTable
    int32 nNodeCount;
    int32 nLinkCount;
    int32 nNodesToAdd;             // "NodesToAdd"
    uint8 isUpdate;                // "Update"
    uint8 abSpare[2];
    uint8 isRegisterNodes;         // "Register Nodes"
    uint8 isShowNodeLinks;         // "Show Node Links"
    float vAddDistance;            // "AddDistance"
    GraphNodeData* ptNodeTable;
    List tLinkList;
};

// ---- registry ------------------------------------------------------------------------------------
// Entered by a graph's Create, left by its PrepareDelete.
void Graph_AddToRegistry(Graph* ptGraph);
void Graph_RemoveFromRegistry(Graph* ptGraph);
// The first registered graph whose level task id is nId; null for -1 or none.
Graph* Graph_FindByLevelTaskID(int32 nId);
// The first registered graph whose parent is the task.
Graph* Graph_FindByParent(QTask* ptParent);
// The graph's level task id (looked up once and cached; -1 when it has none).
int32 Graph_GetLevelTaskID(Graph* ptGraph);
void Graph_RefreshLevelTaskID(Graph* ptGraph);

// ---- node sizes ----------------------------------------------------------------------------------
// Four entries (type, node record size). A fifth type is the fatal "NO FREE NODESIZE ELEMENTS".
void Graph_RegisterNodeDataSize(uint16 eQTaskType, int32 nSize);
void Graph_UnregisterNodeDataSize(uint16 eQTaskType);
// The size of the graph's own type; fatal "Undefined GraphNodeDataSize" when it registered none.
int32 Graph_GetNodeDataSize(Graph* ptGraph);

// ---- nodes ---------------------------------------------------------------------------------------
// Replaces the table by nCapacity free records (0 frees it); no event, counts untouched.
void Graph_NewNodeTable(Graph* ptGraph, int32 nCapacity);
// The next step of 100 that holds nId, old records copied, then "Graph-InitData".
void Graph_GrowNodeTable(Graph* ptGraph, int32 nId);
// The new record, or null for an id outside 0..1999. An id in use is the fatal
// "GRAPHNODE ID ALREADY USED" (file readers check first). The criteria text is evaluated as a
// script integer expression; "Graph-CreateNode" is sent with the record.
GraphNodeData* Graph_AddNode(Graph* ptGraph, int32 nId, const Vector3d* ptPosition, float vGamma, float vRadius,
                             void* ptMaterial, float vLightValue, int32 nOnTerrain, const char* zCriteria);
// Removes the node's links and frees its record.
void Graph_RemoveNode(GraphNodeData* ptNode);
// Marks the first n records free.
void Graph_ClearNodeTable(Graph* ptGraph, int32 n);
// Removes every link and frees every node (the table stays).
void Graph_Clear(Graph* ptGraph);
// The used record of the index, or null (no table, out of range, free).
GraphNodeData* Graph_GetNode(int32 nIndex, Graph* ptGraph);

// ---- positions -----------------------------------------------------------------------------------
// world = parent position + M . local (M the parent's orientation by rows); local without a parent.
void Graph_GetNodeWorldPosition(const GraphNodeData* ptNode, Vector3d* ptOut);
void Graph_LocalToWorld(const Graph* ptGraph, const Vector3d* ptLocal, Vector3d* ptOut);
// local = M^T . (world - parent position).
void Graph_WorldToLocal(const Graph* ptGraph, Vector3d* ptOut, const Vector3d* ptWorld);
void Graph_SetNodeWorldPosition(Graph* ptGraph, int32 nIndex, const Vector3d* ptWorld);
// The parent's orientation, turned about the vertical by the node's heading when isWithHeading;
// the identity when the graph has no parent orientation.
void Graph_GetNodeWorldOrientation(const GraphNodeData* ptNode, Matrix3* ptOut, int isWithHeading);

// ---- costs, tags, criteria -----------------------------------------------------------------------
// vExtraCost += delta, then never below 0.
void Graph_AddNodeCost(Graph* ptGraph, int32 nIndex, float vDelta);
void Graph_SetNodeTag(Graph* ptGraph, int32 nIndex, int32 nTag);
int32 Graph_GetNodeTag(Graph* ptGraph, int32 nIndex);  // -1 for an invalid index
void Graph_ClearNodeTag(Graph* ptGraph, int32 nIndex);
void GraphNodeData_SetTag(GraphNodeData* ptNode, int32 nTag);
int32 GraphNodeData_GetTag(const GraphNodeData* ptNode);
void GraphNodeData_ClearTag(GraphNodeData* ptNode);
// True when the node has any of the bits.
int GraphNodeData_HasCriteria(const GraphNodeData* ptNode, int32 nBits);

// ---- links ---------------------------------------------------------------------------------------
// A new link appended to the list and put into the first empty slot of each end (an end that does
// not exist or is full does not get it); vLength from the ends' world positions.
GraphLinkData* Graph_AddLink(Graph* ptGraph, int32 nId1, int32 nId2, int32 eLinkType);
// Empties its slots (later slots do not move up), unlinks it and returns it to the pool.
void Graph_RemoveLink(GraphLinkData* ptLink);
void GraphNodeData_AttachLink(GraphNodeData* ptNode, GraphLinkData* ptLink);
void GraphNodeData_DetachLink(GraphNodeData* ptNode, GraphLinkData* ptLink);
// The other end's id.
inline int32 GraphLinkData_Other(const GraphLinkData* ptLink, int32 nId) {
    return ptLink->nLinkID1 == nId ? ptLink->nLinkID2 : ptLink->nLinkID1;
}
// Returns every pooled link record (at unregistration, when no graph is left).
void Graph_FreeLinkPool(void);

// ---- queries -------------------------------------------------------------------------------------
// 0 when no node qualifies, 2 when the nearest lies inside its radius (d^2 / 4096 < radius x
// 4096), else 1. View nodes never qualify, vehicle nodes only with isAllowVehicle.
int32 AIGraph_FindNearestNode(Graph* ptGraph, GraphNodeData** pptOut, const Vector3d* ptPosition, int isAllowVehicle);
// Up to nSteps greedy steps towards the target over the links (a vehicle node only from a
// vehicle node); the last node moved to, or the start.
GraphNodeData* Graph_WalkTowards(int32 nSteps, const Vector3d* ptTarget, GraphNodeData* ptStart, Graph* ptGraph);
// The position lies in the node's square (radius + margin metres, turned by its heading).
int Graph_IsInNodeArea(float vMargin, int isCheckHeight, const Vector3d* ptPosition, const GraphNodeData* ptNode);
// The first crossing of the segment with a side of the node's axis-aligned square (x and y).
int Graph_ClipSegmentToNode(const GraphNodeData* ptNode, const Vector3d* ptFrom, const Vector3d* ptTo, Vector3d* ptOut);

// ---- node criteria -------------------------------------------------------------------------------
// The first free of 32 bits, its name defined as a script constant; fatal "Unable to register
// NodeCriteria %s" when all are taken.
int32 AIGraph_RegisterNodeCriteria(const char* zName);
// Frees the slot of each set bit and removes its constant.
void AIGraph_UnregisterNodeCriteria(int32 nBits);
// Frees every slot (without touching the constants: used when the registry starts afresh).
void AIGraph_ClearNodeCriteria(void);
// The lowest set bit's position; fatal "No criteria matching bit position found" for 0.
int32 AIGraph_GetCriteriaBitPosition(int32 nValue);
// The four built-in bits (0 before AIGraph registers them).
int32 AIGraph_GetVehicleCriteria(void);
int32 AIGraph_GetDoorCriteria(void);
int32 AIGraph_GetViewCriteria(void);
int32 AIGraph_GetStairCriteria(void);
void AIGraph_SetBuiltInCriteria(int32 nVehicle, int32 nDoor, int32 nView, int32 nStair);

// The named events a graph sends (made by the Graph type's registration).
uint16 Graph_GetInitDataEvent(void);
uint16 Graph_GetCreateNodeEvent(void);
void Graph_SetEvents(uint16 eInitData, uint16 eCreateNode);
