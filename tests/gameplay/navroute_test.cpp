// The route search and the graph queries over small graphs built in the test.
#include <cmath>

#include "navgraph_fixture.h"

namespace {

const float kMetre = 4096.0f;

struct RouteCase {
    const char* zName;
    std::vector<NavNode> atNodes;
    std::vector<std::pair<int, int>> atLinks;
    int nStart, nGoal;
    std::vector<int32> anRoute;
    float vCost;  // metres
    void (*pfPrepare)(Graph*);
};

// Moves a node after its links were made: their stored lengths no longer match the ground, which
// is what lets a cheaper way reach a node the search has already closed.
void MoveNode(Graph* g, int32 n, double x, double y) {
    Graph_GetNode(n, g)->tNodePosition = {x * 4096.0, y * 4096.0, 0.0};
}

const RouteCase kRoutes[] = {
    {"OneLink", {{0, 0, 0, nullptr}, {10, 0, 0, nullptr}}, {{0, 1}}, 0, 1, {0, 1}, 10.5f,
     [](Graph* g) { Graph_AddNodeCost(g, 1, 0.5f * 4096.0f); }},
    {"StartIsGoal", {{0, 0, 0, nullptr}, {10, 0, 0, nullptr}}, {{0, 1}}, 0, 0, {0}, 0.0f, nullptr},
    // Two ways of one total: the goal's entry is taken again by the way found second (not greater
    // replaces), so the route runs over the node put into the open list second.
    {"EqualTotals", {{0, 0, 0, nullptr}, {5, 5, 0, nullptr}, {5, -5, 0, nullptr}, {10, 0, 0, nullptr}},
     {{0, 1}, {0, 2}, {1, 3}, {2, 3}}, 0, 3, {0, 2, 3}, 2.0f * std::sqrt(50.0f), nullptr},
    // Node 2 is closed over node 4 first; node 1, expanded late (its estimate is long), reaches it
    // cheaper over its short stale links: 2 is opened again and the route goes through 1.
    {"ReopensClosedNode",
     {{0, 0, 0, nullptr}, {10, 0, 0, nullptr}, {20, 0, 0, nullptr}, {60, 0, 0, nullptr}, {10, 8, 0, nullptr}},
     {{0, 4}, {4, 2}, {0, 1}, {1, 2}, {2, 3}}, 0, 3, {0, 1, 2, 3}, 60.0f,
     [](Graph* g) {
         MoveNode(g, 1, 10, 40);
         MoveNode(g, 3, 30, 0);
     }},
    {"VehicleCrossing", {{0, 0, 0, nullptr}, {10, 0, 0, "NODECRITERIA_VEHICLE"}}, {{0, 1}}, 0, 1, {0, 1}, 30.0f,
     nullptr},
    {"VehicleToVehicle", {{0, 0, 0, "NODECRITERIA_VEHICLE"}, {10, 0, 0, "NODECRITERIA_VEHICLE"}}, {{0, 1}}, 0, 1,
     {0, 1}, 10.0f, nullptr},
    {"ExtraCostTakesOtherWay", {{0, 0, 0, nullptr}, {10, 0, 0, nullptr}, {20, 0, 0, nullptr}, {10, 10, 0, nullptr}},
     {{0, 1}, {1, 2}, {0, 3}, {3, 2}}, 0, 2, {0, 3, 2}, 2.0f * std::sqrt(200.0f),
     [](Graph* g) { Graph_AddNodeCost(g, 1, 100.0f * 4096.0f); }},
    {"ExtraCostNeverBelowZero", {{0, 0, 0, nullptr}, {10, 0, 0, nullptr}, {20, 0, 0, nullptr}, {10, 10, 0, nullptr}},
     {{0, 1}, {1, 2}, {0, 3}, {3, 2}}, 0, 2, {0, 1, 2}, 20.0f,
     [](Graph* g) {
         Graph_AddNodeCost(g, 1, 100.0f * 4096.0f);
         Graph_AddNodeCost(g, 1, -1.0e9f);
         EXPECT_EQ(Graph_GetNode(1, g)->vExtraCost, 0.0f);
     }},
    // Slot 3 of node 0 is emptied; the link in slot 4, the only way to the goal, still counts.
    {"EmptiedSlotHidesNothing",
     {{0, 0, 0, nullptr}, {1, 0, 0, nullptr}, {0, 1, 0, nullptr}, {-1, 0, 0, nullptr}, {0, -1, 0, nullptr},
      {3, 3, 0, nullptr}},
     {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}}, 0, 5, {0, 5}, std::sqrt(18.0f),
     [](Graph* g) {
         GraphLinkData* p = Graph_GetNode(0, g)->aptLink[3];
         Graph_RemoveLink(p);
         ASSERT_EQ(Graph_GetNode(0, g)->aptLink[3], nullptr);
     }},
};

class RouteTable : public NavGraphTest, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(RouteTable, FindsTheRouteOfTheCase) {
    const RouteCase& c = GetParam();
    AIGraph* a = NewGraph();
    Build(&a->tGraph, c.atNodes, c.atLinks);
    if (c.pfPrepare) c.pfPrepare(&a->tGraph);
    AIRoute tRoute;
    AIRoute_Init(&tRoute);
    ASSERT_TRUE(AIGraph_FindRoute(c.nStart, &tRoute, 7, c.nGoal, 0xFFFFFFFFu));
    EXPECT_EQ(Ids(&tRoute), c.anRoute);
    EXPECT_NEAR(tRoute.vRouteCost, c.vCost * kMetre, 1.0f);
    EXPECT_NE(AIRoute_GetResult(&tRoute, 7, c.nStart, c.nGoal), nullptr);
    AIGraph_ResetRoute(&tRoute);
    EXPECT_EQ(AIRoute_GetUsedEntries(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, RouteTable, ::testing::ValuesIn(kRoutes),
                         [](const ::testing::TestParamInfo<RouteCase>& i) { return std::string(i.param.zName); });

TEST_F(NavGraphTest, ASecondCallAfterAFoundRouteFailsAndEmptiesIt) {
    AIGraph* a = NewGraph();
    Build(&a->tGraph, {{0, 0, 0, nullptr}, {10, 0, 0, nullptr}}, {{0, 1}});
    AIRoute tRoute;
    AIRoute_Init(&tRoute);
    ASSERT_TRUE(AIGraph_FindRoute(0, &tRoute, 7, 1, 0xFFFFFFFFu));
    EXPECT_FALSE(AIGraph_FindRoute(0, &tRoute, 7, 1, 0xFFFFFFFFu));
    EXPECT_EQ(tRoute.nFlags & AIROUTE_FLAG_FAILED, AIROUTE_FLAG_FAILED);
    EXPECT_TRUE(List_IsEmpty(&tRoute.tRouteList));
    EXPECT_EQ(AIRoute_GetUsedEntries(), 0);
}

TEST_F(NavGraphTest, AStepBudgetKeepsTheSearchForTheNextCall) {
    AIGraph* a = NewGraph();
    Build(&a->tGraph, {{0, 0, 0, nullptr}, {10, 0, 0, nullptr}, {20, 0, 0, nullptr}, {30, 0, 0, nullptr}},
          {{0, 1}, {1, 2}, {2, 3}});
    AIRoute tRoute;
    AIRoute_Init(&tRoute);
    ASSERT_TRUE(AIGraph_FindRoute(0, &tRoute, 7, 3, 1));
    EXPECT_TRUE(List_IsEmpty(&tRoute.tRouteList));
    ASSERT_TRUE(AIGraph_FindRoute(0, &tRoute, 7, 3, 0xFFFFFFFFu));
    EXPECT_EQ(Ids(&tRoute), (std::vector<int32>{0, 1, 2, 3}));
    AIGraph_ResetRoute(&tRoute);
}

TEST_F(NavGraphTest, NoWayAGoalThatIsNoNodeAndAnExhaustedPool) {
    AIGraph* a = NewGraph();
    Build(&a->tGraph, {{0, 0, 0, nullptr}, {10, 0, 0, nullptr}, {20, 0, 0, nullptr}, {30, 0, 0, nullptr},
                       {90, 0, 0, nullptr}},
          {{0, 1}, {1, 2}, {2, 3}});
    AIRoute tRoute;
    AIRoute_Init(&tRoute);
    EXPECT_FALSE(AIGraph_FindRoute(0, &tRoute, 7, 4, 0xFFFFFFFFu));
    EXPECT_EQ(tRoute.nFlags, AIROUTE_FLAG_FAILED);
    // A goal that is no node leaves the state as it was.
    tRoute.nFlags = 0;
    EXPECT_FALSE(AIGraph_FindRoute(0, &tRoute, 7, 9, 0xFFFFFFFFu));
    EXPECT_FALSE(AIGraph_FindRoute(0, &tRoute, 99, 1, 0xFFFFFFFFu));
    EXPECT_EQ(tRoute.nFlags, 0);
    // Three entries: the start and node 1 closed, node 2 open; node 3 finds none.
    AIRoute_SetPoolLimit(3);
    EXPECT_FALSE(AIGraph_FindRoute(0, &tRoute, 7, 3, 0xFFFFFFFFu));
    EXPECT_EQ(tRoute.nFlags, 0);
    EXPECT_EQ(tRoute.nGraphID, -1);
    EXPECT_EQ(AIRoute_GetUsedEntries(), 0);
}

TEST_F(NavGraphTest, NodeIdsRunTo1999) {
    AIGraph* a = NewGraph();
    Vector3d p = {0, 0, 0};
    ASSERT_NE(Graph_AddNode(&a->tGraph, 1999, &p, 0, 1, nullptr, 0, 0, ""), nullptr);
    EXPECT_EQ(a->tGraph.nMaxNodes, 2000);
    EXPECT_EQ(Graph_AddNode(&a->tGraph, 2000, &p, 0, 1, nullptr, 0, 0, ""), nullptr);
    EXPECT_EQ(a->tGraph.nNodeCount, 1);
}

TEST_F(NavGraphTest, NearestNodeByItsRadiusAndNeverAViewNode) {
    AIGraph* a = NewGraph();
    Vector3d p0 = {0, 0, 0}, p1 = {100 * 4096.0, 0, 0}, p2 = {101 * 4096.0, 0, 0};
    Graph_AddNode(&a->tGraph, 0, &p0, 0, 1.0f, nullptr, 0, 0, "");
    Graph_AddNode(&a->tGraph, 1, &p1, 0, 4.0f, nullptr, 0, 0, "");
    Graph_AddNode(&a->tGraph, 2, &p2, 0, 4.0f, nullptr, 0, 0, "NODECRITERIA_VIEW");
    struct {
        double x;
        int32 nResult, nNode;
    } atCase[] = {{0.99, 2, 0}, {1.0, 1, 0}, {101.99, 2, 1}, {102.0, 1, 1}, {100.5, 2, 1}};
    for (const auto& c : atCase) {
        Vector3d q = {c.x * 4096.0, 0, 0};
        GraphNodeData* ptNode = nullptr;
        EXPECT_EQ(AIGraph_FindNearestNode(&a->tGraph, &ptNode, &q, 0), c.nResult) << c.x;
        ASSERT_NE(ptNode, nullptr);
        EXPECT_EQ(ptNode->nNodeID, c.nNode) << c.x;
    }
    AIGraph* b = NewGraph(8);
    Graph_AddNode(&b->tGraph, 0, &p0, 0, 1.0f, nullptr, 0, 0, "NODECRITERIA_VIEW");
    GraphNodeData* ptNode = nullptr;
    EXPECT_EQ(AIGraph_FindNearestNode(&b->tGraph, &ptNode, &p0, 1), 0);
}

TEST_F(NavGraphTest, WalkTowardsStepsWhileItGetsNearer) {
    AIGraph* a = NewGraph();
    Build(&a->tGraph, {{0, 0, 0, nullptr}, {10, 0, 0, nullptr}, {20, 0, 0, nullptr}, {15, 5, 0, "NODECRITERIA_VEHICLE"}},
          {{0, 1}, {1, 2}, {1, 3}});
    Vector3d tTarget = {30 * 4096.0, 0, 0};
    EXPECT_EQ(Graph_WalkTowards(5, &tTarget, Graph_GetNode(0, &a->tGraph), &a->tGraph)->nNodeID, 2);
    EXPECT_EQ(Graph_WalkTowards(1, &tTarget, Graph_GetNode(0, &a->tGraph), &a->tGraph)->nNodeID, 1);
    // The vehicle node is nearest the target above it, but a walker on foot does not enter it, and
    // node 2 is no nearer than node 1.
    Vector3d tAbove = {15 * 4096.0, 6 * 4096.0, 0};
    EXPECT_EQ(Graph_WalkTowards(5, &tAbove, Graph_GetNode(0, &a->tGraph), &a->tGraph)->nNodeID, 1);
}

TEST_F(NavGraphTest, NodeCriteriaBitsAndSlots) {
    EXPECT_EQ(AIGraph_GetVehicleCriteria(), 1);
    EXPECT_EQ(AIGraph_GetDoorCriteria(), 2);
    EXPECT_EQ(AIGraph_GetViewCriteria(), 4);
    EXPECT_EQ(AIGraph_GetStairCriteria(), 8);
    EXPECT_EQ(Script_EvaluateInt("NODECRITERIA_DOOR | NODECRITERIA_STAIR"), 10);
    EXPECT_EQ(AIGraph_GetCriteriaBitPosition(8), 3);
    EXPECT_EQ(AIGraph_GetCriteriaBitPosition(12), 2);
    AIGraph_UnregisterNodeCriteria(2 | 8);
    EXPECT_EQ(AIGraph_RegisterNodeCriteria("NODECRITERIA_LADDER"), 2);
    EXPECT_EQ(Script_EvaluateInt("NODECRITERIA_LADDER"), 2);
    AIGraph_UnregisterNodeCriteria(2);
    // Back as the graph type left them, for its unregistration.
    EXPECT_EQ(AIGraph_RegisterNodeCriteria("NODECRITERIA_DOOR"), 2);
    EXPECT_EQ(AIGraph_RegisterNodeCriteria("NODECRITERIA_STAIR"), 8);
}

TEST_F(NavGraphTest, NodeAreaAndSegmentClip) {
    AIGraph* a = NewGraph();
    Build(&a->tGraph, {{0, 0, 0, nullptr}}, {});
    GraphNodeData* n = Graph_GetNode(0, &a->tGraph);
    Vector3d tIn = {0.5 * 4096, 0.9 * 4096, 0}, tOut = {1.2 * 4096, 0, 0}, tHigh = {0.5 * 4096, 0, 1.5 * 4096};
    EXPECT_TRUE(Graph_IsInNodeArea(0.0f, 1, &tIn, n));
    EXPECT_FALSE(Graph_IsInNodeArea(0.0f, 1, &tOut, n));
    EXPECT_TRUE(Graph_IsInNodeArea(0.5f, 1, &tOut, n));
    EXPECT_FALSE(Graph_IsInNodeArea(0.0f, 1, &tHigh, n));
    EXPECT_TRUE(Graph_IsInNodeArea(0.0f, 0, &tHigh, n));
    Vector3d tFrom = {-3 * 4096.0, 0, 0}, tTo = {3 * 4096.0, 0, 0}, tHit;
    ASSERT_TRUE(Graph_ClipSegmentToNode(n, &tFrom, &tTo, &tHit));
    EXPECT_DOUBLE_EQ(tHit.vX, -4096.0);
    Vector3d tFar = {-2 * 4096.0, 0, 0};
    EXPECT_FALSE(Graph_ClipSegmentToNode(n, &tFrom, &tFar, &tHit));
}

}  // namespace
