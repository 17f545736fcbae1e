// The Graph and AIGraph task types: the tasks that own a navigation graph in a level. A Graph
// loads and saves its nodes and links through its "Graphdata" parameter (the object file carries
// "nodes, capacity, links" and the graph file beside it the rest), keeps its nodes where they are
// in the world when it is re-parented, and finds each node's sector after the level is loaded.
// AIGraph, the type levels use for the AI, adds the cover records (rays in 32 directions at four
// heights, kept in the cover file), the tool that drops nodes to the ground and the node criteria
// constants NODECRITERIA_VEHICLE, _DOOR, _VIEW and _STAIR (1, 2, 4, 8).
#pragma once

#include "base/list.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "gameplay/ai/graph/graph.h"
#include "gameplay/ai/graph/graphfile.h"

struct AIGraph {
    Graph tGraph;
    double vCoverOffsetMid;       // "Node cover midoffset" (metres; above 100 taken as world units)
    double vCoverOffsetTop;       // "Node cover topoffset"
    double vMaxHeightDifference;  // "Max height difference between linked nodes"
    double vLinkWidth;            // "Width of node links"
    double vLinkGroundDistance;   // "Link maximum distance to ground"
    double vPreciseStep;          // "Precise link method step value"
    double vMaxLinkLength;        // "Max Link-length"
    int32 anSpare[2];
    uint8 isPreciseLinks;         // "Use precise link method (SLOW!)"
    uint8 isCoverInfo;            // "Update & Display CoverInfo"
    uint8 isFloodfill;            // "Floodfill from active node"
    uint8 isDropToGround;         // "Drop nodes to ground"
    List tCoverList;              // AIGraphCover records
};

// The four cover heights above a node (world units) and the rays' reach (2 metres).
#define AIGRAPH_COVER_HEIGHTS 4
#define AIGRAPH_COVER_REACH 8192.0

void Graph_RegisterTaskType(void);
void Graph_UnregisterTaskType(void);
uint16 Graph_GetTaskType(void);
void AIGraph_RegisterTaskType(void);
void AIGraph_UnregisterTaskType(void);
uint16 AIGraph_GetTaskType(void);
// The id of "AIGraph_NodeLinkCheck", made on first use: objects that answer it decide whether a
// graph tool's ray counts them as a hit.
uint16 AIGraph_GetNodeLinkCheckEvent(void);

// ---- cover -------------------------------------------------------------------------------------
// Frees the records and computes them again for every node.
void AIGraph_UpdateCover(AIGraph* ptGraph);
// The record of one node from its 128 rays, appended when at least 3 directions have an obstacle
// below 1.2 m and a free view at 1.9 m.
void AIGraph_ComputeNodeCover(AIGraph* ptGraph, GraphNodeData* ptNode);
// 0..31: the direction from `from` to `position`.
int32 AIGraph_DirectionIndex(const Vector3d* ptPosition, const Vector3d* ptFrom);
// Something stands between the record's node and the threat (at one of the heights, within 2 m).
int AIGraph_IsCoverFrom(const AIGraphCover* ptCover, Graph* ptGraph, const Vector3d* ptThreat);
void AIGraphCover_SetTaken(AIGraphCover* ptCover);
void AIGraph_ReleaseCover(AIGraph* ptGraph, int32 nNodeID);
// Puts every node on the nearer of the surfaces straight below and above it (100 m each way).
void AIGraph_DropNodesToGround(AIGraph* ptGraph);
