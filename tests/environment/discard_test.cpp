// Discard boxes under a terrain: a box hides the ground from the vertical probe (edges
// included), rebuilds the terrain's discard record with its two triangles, stops acting when
// deleted, and the 257th box is the task list's fatal error.
#include <string>
#include <vector>

#include "app/taskparams.h"
#include "environment/discard.h"
#include "terrain_fixture.h"

namespace {

class DiscardTest : public TerrainTest {
protected:
    DiscardTask* NewBox(Terrain* ptTerrain, double x, double y, float vWidth, float vHeight) {
        QTask* p = QTask_New(&ptTerrain->tObj.tQObj.tQTask, DiscardTask_GetType(), nullptr, __FILE__, __LINE__);
        DiscardTask* ptBox = reinterpret_cast<DiscardTask*>(p);
        ptBox->tPosition = {x, y, 0.0};
        ptBox->vWidth = vWidth;
        ptBox->vHeight = vHeight;
        QTask_TriggerQTaskEvent(p, TaskParams_GetUpdateInternalDataEvent(), nullptr);
        return ptBox;
    }
    // The ground under (x, y) as the world's vertical probe finds it: hit or not.
    bool ProbeHits(double x, double y) {
        Vector3d tStart = {x, y, 1e6};
        double vLength = -2e6;
        TraceResult tResult = {};
        World_ProbeNextZ(ptWorld, &tStart, &vLength, &tResult, 1, WORLD_NO_FILTER_EVENT, nullptr, WORLD_GROUP_OUT_OF_TREE);
        return tResult.isHit != 0;
    }
};

TEST_F(DiscardTest, BoxHidesTheGroundFromTheProbeEdgesIncluded) {
    Terrain* p = Load(TerrainLevel(0, 0, 0, 1000, MapLine(3, 32, 32, 0, 0, 1000, 1000)));
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(ProbeHits(40000.0, 0.0));
    DiscardTask* ptBox = NewBox(p, 40000.0, 0.0, 10.0f, 5.0f);  // 20 m x 10 m
    EXPECT_FALSE(ProbeHits(40000.0, 0.0));
    EXPECT_TRUE(ProbeHits(40000.0 + 20481.0, 0.0));
    struct {
        float x, y;
        int isInside;
    } atCases[] = {
        {40000.0f + 20480.0f, 0.0f, 1},      // on the edge
        {40000.0f - 20480.0f, 10240.0f, 1},  // on a corner
        {40000.0f, 10241.0f, 0},
        {0.0f, 0.0f, 0},
    };
    for (const auto& t : atCases) EXPECT_EQ(Discard_PointInBox(t.x, t.y), t.isInside) << t.x << ", " << t.y;
    // Deleted, it stops acting.
    QTask_Delete(&ptBox->tQTask);
    EXPECT_TRUE(ProbeHits(40000.0, 0.0));
}

TEST_F(DiscardTest, TerrainRecordCollectsTwoTrianglesPerBoxWithAnArea) {
    Terrain* p = Load(TerrainLevel(0, 0, 0, 1000, MapLine(3, 32, 32, 0, 0, 1000, 1000)));
    ASSERT_NE(p, nullptr);
    NewBox(p, 0.0, 0.0, 10.0f, 10.0f);
    EXPECT_EQ(p->tDiscard.nTriangles, 2 + 2);
    EXPECT_DOUBLE_EQ(p->tDiscard.vMaxX, 1000 * 2048.0);  // half of 1000 m
    // A box of width 0 adds no triangles but still counts as a line.
    NewBox(p, 100000.0, 0.0, 0.0f, 10.0f);
    EXPECT_EQ(p->tDiscard.nTriangles, 4);
    EXPECT_EQ(Discard_PointInBox(100000.0f, 100.0f), 1);
    EXPECT_EQ(Discard_PointInBox(100001.0f, 100.0f), 0);
    // The first box's triangles: corners 0, 1, 2 and 1, 2, 3 (x - w, y - h first).
    EXPECT_FLOAT_EQ(p->tDiscard.avTriangles[2][0], -20480.0f);
    EXPECT_FLOAT_EQ(p->tDiscard.avTriangles[2][3], -20480.0f);
    EXPECT_FLOAT_EQ(p->tDiscard.avTriangles[3][2], -20480.0f);
    EXPECT_FLOAT_EQ(p->tDiscard.avTriangles[3][5], 20480.0f);
}

TEST_F(DiscardTest, The257thBoxIsFatal) {
    Terrain* p = Load(TerrainLevel(0, 0, 0, 1000, MapLine(3, 8, 8, 0, 0, 1000, 1000)));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < DISCARD_MAX_BOXES; i++)
        QTask_New(&p->tObj.tQObj.tQTask, DiscardTask_GetType(), nullptr, __FILE__, __LINE__);
    EXPECT_THROW(QTask_New(&p->tObj.tQObj.tQTask, DiscardTask_GetType(), nullptr, __FILE__, __LINE__), ErrorExit);
    ASSERT_FALSE(ErrorCapture::Fatal().empty());
    EXPECT_NE(ErrorCapture::Fatal().back().find("QTaskList is full"), std::string::npos);
}

}  // namespace
