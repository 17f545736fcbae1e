// The GraphNode task type: one node of a navigation graph as the editor shows it, a child task of
// its graph that carries the node's id (the editor shows it as a box). It is not written to
// object files and deletes itself on the first tick of a running level. The criteria registry is
// cleared when the type registers, so AIGraph's four names, registered after it, take bits 1..8.
#pragma once

#include "base/qtypes.h"
#include "task/qtask.h"

struct GraphNodeData;
struct World;

struct GraphNode {
    QTask tQTask;       // EditorRigidObj adds no fields
    int32 nNodeID;      // "Node ID": the index in the parent graph
    uint8 isLabelled;   // the three text labels exist
    World* ptWorld;     // the world it was made in
    void* aptLabel[3];  // text grids the editor display attaches
};

void GraphNode_RegisterTaskType(void);
void GraphNode_UnregisterTaskType(void);
uint16 GraphNode_GetTaskType(void);
// The id of "GraphNode_StartsEnterHandlerEvent" (made at registration; nothing sends it).
uint16 GraphNode_GetStartsEnterEvent(void);
// The node record of nNodeID in the parent graph, or null.
GraphNodeData* GraphNode_GetNodeData(GraphNode* ptNode);
// The material of the surface 1 m above to 2 m below the node, or null.
void* GraphNode_GetGroundMaterial(GraphNode* ptNode);
// Probes down from 1 m above the node: material, light value and whether it stands on terrain.
void GraphNode_ProbeGround(GraphNode* ptNode);
