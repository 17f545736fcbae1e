// The GraphNode task type and its ground probes. Registered by the engine's hub before AIGraph,
// whose criteria names it makes room for. Invariant: a GraphNode's parent is its graph.
#include "gameplay/ai/graph/graphnode.h"

#include <cstring>

#include "app/tasktypedesc.h"
#include "app/textgrid.h"
#include "environment/terrain.h"
#include "gameplay/ai/graph/graph.h"
#include "gameplay/ai/graph/graphtask.h"
#include "world/editorrigidobj.h"
#include "world/world.h"
#include "world/worldquery.h"

// This is bit 26, while GRAPHNODE_PROBE_MASK holds bits 27, 28 and 31, so the node's own group is
// not among those the ground probe asks for.
#define GRAPHNODE_GROUP_BIT 0x4000000u
#define GRAPHNODE_PROBE_MASK 0x98000000u

static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    uint16 eStartsEnter = 0;
    ParamList* ptList = nullptr;
} graphnode;

uint16 GraphNode_GetTaskType(void) { return graphnode.eType; }
uint16 GraphNode_GetStartsEnterEvent(void) { return graphnode.eStartsEnter; }

static GraphNode* GraphNode_Of(QTask* ptQTask) { return reinterpret_cast<GraphNode*>(ptQTask); }

// The record is looked up again on each call instead of being kept in the task, because the graph
// can replace its node table. The parent's type is checked before the cast. Without a parent,
// before the Graph type is registered, or below some other kind of task the result is null, so
// callers must test it.
GraphNodeData* GraphNode_GetNodeData(GraphNode* ptNode) {
    QTask* ptParent = QTask_GetParent(&ptNode->tQTask);
    if (!ptParent || Graph_GetTaskType() == QTASK_TYPE_UNDEFINED ||
        !QTask_IsQTaskTypeDerived(QTask_GetType(ptParent), Graph_GetTaskType()))
        return nullptr;
    Graph* ptGraph = reinterpret_cast<Graph*>(ptParent);
    (void)Graph_GetNodeDataSize(ptGraph);
    return Graph_GetNode(ptNode->nNodeID, ptGraph);
}

/*
==============================================================================
GROUND PROBES
==============================================================================
*/

// The node boxes themselves never stop the probe: the type is an EditorRigidObj, which answers
// no traces or height probes at all.
static int GraphNode_Probe(GraphNode* ptNode, double vBelow, TraceResult* ptResult) {
    // This early exit leaves ptResult unwritten, so callers may read it only after a nonzero
    // return.
    GraphNodeData* p = GraphNode_GetNodeData(ptNode);
    if (!p || !World_ptCurrentWorld) return 0;
    Vector3d w;
    Graph_GetNodeWorldPosition(p, &w);
    Vector3d s = {w.vX, w.vY, w.vZ + 4096.0};
    // The negative length makes the probe run down. With vBelow 8192 it is -12288: 4096 back to
    // the node's height and 8192 further.
    double vLength = -(4096.0 + vBelow);
    // Cleared first, so that isHit reads 0 when the probe finds nothing.
    memset(ptResult, 0, sizeof(*ptResult));
    World_ProbeNextZ(World_ptCurrentWorld, &s, &vLength, ptResult, 1, WORLD_NO_FILTER_EVENT, nullptr,
                     GRAPHNODE_PROBE_MASK);
    return ptResult->isHit;
}

void* GraphNode_GetGroundMaterial(GraphNode* ptNode) {
    TraceResult tResult;
    return GraphNode_Probe(ptNode, 8192.0, &tResult) ? tResult.ptFrontMaterial : nullptr;
}

// Hit or miss, all three ground fields are rewritten together, so nothing from an earlier position
// stays behind. Only a node without a record, or whose graph is gone, is left as it was.
void GraphNode_ProbeGround(GraphNode* ptNode) {
    GraphNodeData* p = GraphNode_GetNodeData(ptNode);
    if (!p) return;
    TraceResult tResult;
    if (GraphNode_Probe(ptNode, 8192.0, &tResult)) {
        p->ptMaterial = tResult.ptFrontMaterial;
        // The probe reports no light of the surface: the node keeps none.
        p->vNodeLightValue = 0.0f;
        // The hit may name no task and Terrain may not be registered; both are tested before the
        // type comparison, and either one gives 0.
        p->nNodeOnTerrain = tResult.ptHitTask && Terrain_GetType() != QTASK_TYPE_UNDEFINED &&
                            QTask_IsQTaskTypeDerived(QTask_GetType(tResult.ptHitTask), Terrain_GetType());
    } else {
        // A miss counts as standing on terrain. Graph_AfterLoad skips the sector lookup for such
        // nodes, so their sector stays null.
        p->ptMaterial = nullptr;
        p->vNodeLightValue = 0.0f;
        p->nNodeOnTerrain = 1;
    }
}

/*
==============================================================================
HANDLERS
==============================================================================
*/

static void GraphNode_CreateHandler(QTask* ptQTask, void* pxContext) {
    GraphNode* n = GraphNode_Of(ptQTask);
    // The creator passes a pointer to the id, which is copied here; without a context the node
    // gets id 0.
    n->nNodeID = pxContext ? *(const int32*)pxContext : 0;
    n->ptWorld = World_ptCurrentWorld;
    n->isLabelled = 0;
    n->aptLabel[0] = n->aptLabel[1] = n->aptLabel[2] = nullptr;
}

// A GraphNode lives only while a graph is edited: in a running level its first tick ends it.
static void GraphNode_RunHandler(QTask* ptQTask) { QTask_Delete(ptQTask); }

// Label slots may be null one by one, so each is tested. Clearing the slots and the flag makes a
// second call do nothing.
static void GraphNode_DeleteHandler(QTask* ptQTask) {
    GraphNode* n = GraphNode_Of(ptQTask);
    if (!n->isLabelled) return;
    for (void*& p : n->aptLabel) {
        if (p) TextGrid_Free((TextGrid*)p);
        p = nullptr;
    }
    n->isLabelled = 0;
}

static void GraphNode_UpdateInternalDataHandler(QTask* ptQTask, void*) { (void)GraphNode_GetNodeData(GraphNode_Of(ptQTask)); }
static void GraphNode_UpdateAttachmentHandler(QTask* ptQTask) { (void)GraphNode_GetNodeData(GraphNode_Of(ptQTask)); }
static void GraphNode_NothingHandler(QTask*, void*) {}

/*
==============================================================================
REGISTRATION
==============================================================================
*/

void GraphNode_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("Node ID", Int32, GraphNode, nNodeID, PARAM_FLAG_SHOWN),
    };
    // EditorRigidObj may not be registered; the node then derives straight from the base task
    // type.
    uint16 eParent = EditorRigidObj_GetType();
    if (eParent == QTASK_TYPE_UNDEFINED) eParent = QTask_GetBaseType();
    graphnode.eStartsEnter = QTask_NewQTaskEvent(QTask_GetBaseType(), "GraphNode_StartsEnterHandlerEvent");
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, GraphNode_CreateHandler},
        {QTASK_EVENT_RUN, GraphNode_RunHandler},
        {QTASK_EVENT_DELETE, GraphNode_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), GraphNode_UpdateInternalDataHandler},
        {ModelObj_GetUpdateAttachmentEvent(), GraphNode_UpdateAttachmentHandler},
    };
    TaskTypeDesc tDesc = {"GraphNode", (int32)sizeof(GraphNode), eParent, TASKTYPEDESC_TABLE(atFields),
                          TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_NONE, &graphnode.ptList};
    tDesc.bGroup = GRAPHNODE_GROUP_BIT;
    graphnode.eType = TaskTypeDesc_Register(&tDesc);
    // A zero id means the Graph type has not registered its events, and the empty handler is then
    // not linked. Graph therefore has to be registered before this type.
    if (Graph_GetCreateNodeEvent()) {
        // "Graph-UpdateNode" follows "Graph-CreateNode" among the graph's events.
        int32 eUpdateNode = QTask_FindEvent("Graph-UpdateNode", 1);
        if (eUpdateNode >= 0)
            QTask_LinkQTaskEventHandler(graphnode.eType, (uint16)eUpdateNode, GraphNode_NothingHandler, __FILE__, __LINE__);
    }
    // This must come before AIGraph_RegisterTaskType. Run later, it would clear the criteria names
    // that AIGraph had just registered and whose bits it had already passed on.
    AIGraph_ClearNodeCriteria();
}

// The event id is zeroed after deletion, so a second call does not delete it again.
void GraphNode_UnregisterTaskType(void) {
    TaskTypeDesc_Unregister(&graphnode.eType);
    if (graphnode.eStartsEnter) QTask_DeleteEvent(graphnode.eStartsEnter);
    graphnode.eStartsEnter = 0;
}
