// The Graph, AIGraph and GraphNode task types: frames, loading from an object file, cover
// records, the ground tool and the editor's node objects.
#include <cmath>
#include <filesystem>

#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/matrix3.h"
#include "navgraph_fixture.h"
#include "support/box_world.h"
#include "world/modelobj.h"

namespace {

// A moving object that graphs hang below: it answers "Attach" with its own position and turn.
struct Carrier {
    // Must stay the first member: the handler and NewCarrier cast between QTask and Carrier.
    QTask tQTask;
    Vector3d tPosition;
    Matrix3 tOrientation;
};

void Carrier_Attach(QTask* ptQTask, void* pxContext) {
    Carrier* c = reinterpret_cast<Carrier*>(ptQTask);
    ModelAttachment* a = (ModelAttachment*)pxContext;
    // The attachment gets pointers into the carrier, not copies, so they hold only while the
    // carrier lives.
    a->pvParentPosition = &c->tPosition;
    a->ptParentOrientation = &c->tOrientation;
}

class GraphTaskTest : public NavGraphTest {
protected:
    uint16 eCarrier = QTASK_TYPE_UNDEFINED;
    TestBoxTypes tBoxes;
    void SetUp() override {
        NavGraphTest::SetUp();
        const QTaskHandlerRow atRows[] = {{ModelObj_GetAttachEvent(), Carrier_Attach}};
        const TaskTypeDesc tDesc = {"Carrier", (int32)sizeof(Carrier), QTask_GetBaseType(), TASKTYPEDESC_NONE,
                                    TASKTYPEDESC_TABLE(atRows)};
        eCarrier = TaskTypeDesc_Register(&tDesc);
        tBoxes.Register();
        // Follows Register, which has to provide the type id eStatic first.
        QTaskType_SetGroup(tBoxes.eStatic, 0x08000000u);
    }
    // The tasks go before their types: boxes and carriers below the root still need the types
    // unregistered here. ptRoot is cleared so that nothing uses the deleted root.
    void TearDown() override {
        if (ptRoot) QTask_Delete(ptRoot);
        ptRoot = nullptr;
        tBoxes.Unregister();
        TaskTypeDesc_Unregister(&eCarrier);
        NavGraphTest::TearDown();
    }
    // The yaw is in radians, about the z axis.
    Carrier* NewCarrier(double x, float vYaw) {
        Carrier* c = reinterpret_cast<Carrier*>(QTask_New(ptRoot, eCarrier, nullptr, __FILE__, __LINE__));
        c->tPosition = {x, 0, 0};
        Math_MatrixRotationZ(&c->tOrientation, vYaw);
        return c;
    }
    // A box between two corners given in metres.
    void Box(double x0, double y0, double z0, double x1, double y1, double z1) {
        tBoxes.Add(ptRoot, World_ptCurrentWorld, {x0 * 4096, y0 * 4096, z0 * 4096}, {x1 * 4096, y1 * 4096, z1 * 4096});
    }
};

// Node positions are local to the graph's parent, so a change of parent must rewrite them. With
// the carrier at x = 4096, the node at 4096 becomes 0 and the node at 0 becomes -4096.
TEST_F(GraphTaskTest, ReparentingKeepsEveryNodeWhereItIsInTheWorld) {
    AIGraph* a = NewGraph();
    Build(&a->tGraph, {{1, 0, 0, nullptr}, {0, 2, 0, nullptr}}, {{0, 1}});
    Carrier* c = NewCarrier(4096.0, 0.0f);
    QTask_ChangeParent(&a->tGraph.tQTask, &c->tQTask);
    EXPECT_DOUBLE_EQ(Graph_GetNode(0, &a->tGraph)->tNodePosition.vX, 0.0);
    EXPECT_DOUBLE_EQ(Graph_GetNode(1, &a->tGraph)->tNodePosition.vX, -4096.0);
    // On to a carrier turned a quarter: world positions and headings stay.
    Carrier* d = NewCarrier(0.0, (float)(M_PI / 2));
    // The new parent's turn is undone in the local values: world (4096, 0) seen from a frame
    // turned by 90 degrees is (0, -4096), and a heading of 0 becomes -90 degrees.
    QTask_ChangeParent(&a->tGraph.tQTask, &d->tQTask);
    for (int32 i = 0; i < 2; i++) {
        Vector3d w;
        Graph_GetNodeWorldPosition(Graph_GetNode(i, &a->tGraph), &w);
        EXPECT_NEAR(w.vX, i == 0 ? 4096.0 : 0.0, 0.01);
        EXPECT_NEAR(w.vY, i == 0 ? 0.0 : 8192.0, 0.01);
    }
    EXPECT_NEAR(Graph_GetNode(0, &a->tGraph)->vNodeGamma, -M_PI / 2, 1e-5);
    EXPECT_NEAR(Graph_GetNode(0, &a->tGraph)->tNodePosition.vY, -4096.0, 0.01);
}

TEST_F(GraphTaskTest, ALoadedGraphIsRelativeAtNoPositionAndSavesItsNodesUnchanged) {
    AIGraph* a = NewGraph(30);
    a->tGraph.isRelative = 1;
    Build(&a->tGraph, {{0, 0, 0, nullptr}, {3, 0, 0, "NODECRITERIA_DOOR"}}, {{0, 1}});
    std::filesystem::create_directory("graphs");
    // Saved under number 21, the id the script gives its graph, while the graph that writes it has
    // id 30.
    ASSERT_TRUE(Graph_SaveFile("MISSION:graphs/graph21.dat", &a->tGraph));
    ScratchFolder::Put("trial.qsc",
                       "Task_DeclareParameters(\"AIGraph\", \"Graph position\", \"ObjectPos\", \"Relative\", \"bool8\", "
                       "\"Graphdata\", \"Graph\");\n"
                       "Task_New(21, \"AIGraph\", \"paths\", 4096.0, 0.0, 0.0, 0, 2, 100, 1);\n");
    // The script asks for position 4096 and not relative. Loading adds that position to the nodes
    // once, then sets it to 0 and marks the graph relative, so the second node goes from 3 m to 4
    // m and a later save and load cannot add it again.
    QTask* ptFirst = Level_RunScript("LOCAL:trial.qsc", ptRoot, 0);
    ASSERT_NE(ptFirst, nullptr) << Level_GetLastError();
    AIGraph* b = reinterpret_cast<AIGraph*>(ptFirst);
    EXPECT_EQ(b->tGraph.isRelative, 1);
    EXPECT_EQ(b->tGraph.tGraphPosition.vX, 0.0);
    EXPECT_EQ(b->tGraph.nNodeCount, 2);
    EXPECT_EQ(b->tGraph.nLinkCount, 1);
    EXPECT_EQ(Graph_GetNode(1, &b->tGraph)->tNodePosition.vX, 4 * 4096.0);
    EXPECT_EQ(Graph_GetNode(1, &b->tGraph)->nCriteriaBits, AIGraph_GetDoorCriteria());
    EXPECT_EQ(Graph_FindByLevelTaskID(21), &b->tGraph);
    // Saved again, the file keeps the local positions; read back relative, nothing moves.
    std::vector<uint8> an = Image(&b->tGraph);
    AIGraph* c = NewGraph(31);
    c->tGraph.isRelative = 1;
    ASSERT_TRUE(Graph_ReadImage(&c->tGraph, an.data(), an.size(), nullptr, 0));
    EXPECT_EQ(Graph_GetNode(1, &c->tGraph)->tNodePosition.vX, 4 * 4096.0);
}

TEST_F(GraphTaskTest, ALevelWhoseGraphFileIsDamagedDoesNotLoad) {
    std::filesystem::create_directory("graphs");
    // The length is given explicitly. Eight bytes are fewer than even an empty graph needs, which
    // is 16.
    ScratchFolder::Put("graphs/graph22.dat", std::string("\xCC\xDD\xEE\xFF\x04\x01\x02\x03", 8));
    ScratchFolder::Put("trial.qsc",
                       "Task_DeclareParameters(\"AIGraph\", \"Graphdata\", \"Graph\");\n"
                       "Task_New(22, \"AIGraph\", \"paths\", 0, 100, 0);\n");
    EXPECT_EQ(Level_RunScript("LOCAL:trial.qsc", ptRoot, 0), nullptr);
    EXPECT_NE(std::string(Level_GetLastError()).find("graph22.dat"), std::string::npos) << Level_GetLastError();
}

TEST_F(GraphTaskTest, ANodeBesideAWallGetsCoverAndOneInTheOpenNone) {
    // A wall 1 m high, 1.5 m east, across directions 0 to 3 (0 to 33.75 degrees).
    Box(1.5, -0.05, 0.0, 1.7, 1.05, 1.0);
    AIGraph* a = NewGraph();
    // The second node is 30 m west of the first, too far from the wall for cover, and gets no
    // record at all instead of an empty one.
    Build(&a->tGraph, {{0, 0, 0, nullptr}, {-30, 0, 0, nullptr}}, {});
    AIGraph_UpdateCover(a);
    ASSERT_EQ(List_Count(&a->tCoverList), 1);
    AIGraphCover* p = (AIGraphCover*)List_First(&a->tCoverList);
    EXPECT_EQ(p->nNodeID, 0);
    for (int32 i = 0; i < 32; i++) EXPECT_EQ(p->anDirectionMask[i], i <= 3 ? 3 : 0) << i;
    // The threat at (20 m, 1 m) lies at about 3 degrees, direction 0, where the mask is set. The
    // one behind lies at 180 degrees, direction 16, where it is 0.
    Vector3d tThreat = {20 * 4096.0, 4096.0, 0}, tBehind = {-20 * 4096.0, 0, 0};
    EXPECT_TRUE(AIGraph_IsCoverFrom(p, &a->tGraph, &tThreat));
    EXPECT_FALSE(AIGraph_IsCoverFrom(p, &a->tGraph, &tBehind));
    AIGraphCover_SetTaken(p);
    AIGraph_ReleaseCover(a, 0);
    EXPECT_EQ(p->nCoverFlags, 0);
}

// An angle a hair below zero must wrap to 31. Rounding it up to a full turn would give 32, one
// past the end of the direction mask. A threat on the node itself has no angle and counts as
// direction 0.
TEST_F(GraphTaskTest, DirectionsOfAThreat) {
    Vector3d o = {0, 0, 0}, tEast = {4096, 0, 0}, tBelow = {4096, -0.001, 0};
    EXPECT_EQ(AIGraph_DirectionIndex(&tEast, &o), 0);
    EXPECT_EQ(AIGraph_DirectionIndex(&tBelow, &o), 31);
    EXPECT_EQ(AIGraph_DirectionIndex(&o, &o), 0);
}

// The node starts at height 0 between two slabs: 2 m down against 3 m up sends it to the floor, 3
// m down against 2 m up to the ceiling.
TEST_F(GraphTaskTest, DroppedNodesGoToTheNearerOfFloorAndCeiling) {
    struct {
        double vFloor, vCeiling, vExpected;
    } atCase[] = {{-2.0, 3.0, -2.0}, {-3.0, 2.0, 2.0}};
    for (const auto& c : atCase) {
        // Clears the slabs and the graph of the round before, which would otherwise be hit as
        // well.
        QTask_DeleteChildren(ptRoot);
        Box(-5, -5, c.vFloor - 0.1, 5, 5, c.vFloor);
        Box(-5, -5, c.vCeiling, 5, 5, c.vCeiling + 0.1);
        AIGraph* a = NewGraph();
        Build(&a->tGraph, {{0, 0, 0, nullptr}}, {});
        a->isDropToGround = 1;
        QTask_TriggerQTaskEvent(&a->tGraph.tQTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
        EXPECT_NEAR(Graph_GetNode(0, &a->tGraph)->tNodePosition.vZ, c.vExpected * 4096.0, 1.0);
        // The flag is a request for one drop; the update clears it, so later updates leave the
        // nodes alone.
        EXPECT_EQ(a->isDropToGround, 0);
    }
}

// 4096 is taken for world units and divided by 4096, while 100 is taken for metres already and
// left as it is.
TEST_F(GraphTaskTest, CoverOffsetsGivenInWorldUnitsBecomeMetres) {
    AIGraph* a = NewGraph();
    a->vCoverOffsetMid = 4096.0;
    a->vCoverOffsetTop = 100.0;
    QTask_TriggerQTaskEvent(&a->tGraph.tQTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
    EXPECT_EQ(a->vCoverOffsetMid, 1.0);
    EXPECT_EQ(a->vCoverOffsetTop, 100.0);
}

TEST_F(GraphTaskTest, AGraphNodeIsGoneAfterOneTickAndIsNeverSaved) {
    AIGraph* a = NewGraph();
    Build(&a->tGraph, {{0, 0, 0, nullptr}, {5, 0, 0, nullptr}}, {});
    // The creation argument points to the id of the node that the object stands for.
    int32 nId = 1;
    GraphNode* n = reinterpret_cast<GraphNode*>(
        QTask_New(&a->tGraph.tQTask, GraphNode_GetTaskType(), &nId, __FILE__, __LINE__));
    EXPECT_EQ(GraphNode_GetNodeData(n), Graph_GetNode(1, &a->tGraph));
    ParamList* ptList = TaskParams_GetList(GraphNode_GetTaskType());
    ASSERT_NE(ptList, nullptr);
    // The last entry of the type's parameter list lacks the file flag, so it is not written to an
    // object file.
    EXPECT_EQ(ptList->ptEntries[ptList->nCount - 1].bFlags & PARAM_FLAG_FILE, 0);
    // The tick is sent to the graph, not to the node object. The object is deleted in it, so n
    // must not be used afterwards.
    QTask_TriggerQTaskEventNoContext(&a->tGraph.tQTask, QTASK_EVENT_RUN);
    EXPECT_EQ(QTask_GetFirstChild(&a->tGraph.tQTask), nullptr);
}

}  // namespace
