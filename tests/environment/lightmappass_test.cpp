// The light probes of a gathering see the forest and the spline segments of the level, as the
// program registers them: a forest standing in the world is collected and draws its trees in the
// lightmap mode into each face, once, unless it is calculating its own light; a bent spline segment
// draws its model into the faces too.
#include <cstdio>
#include <vector>

#include "app/taskparams.h"
#include "base/file.h"
#include "environment/forest.h"
#include "environment/forestrender.h"
#include "environment/lightmap.h"
#include "environment/lightmapgather.h"
#include "render/meshmethods.h"
#include "render/rendermode.h"
#include "world/splineobjsegment.h"
#include "world/startup_fixture.h"

namespace {

#define M_UNITS 4096.0

std::vector<ForestDrawCommand> g_atForest;
int32 RecordForest(void* pxCommand) {
    g_atForest.push_back(*static_cast<const ForestDrawCommand*>(pxCommand));
    return 1;
}

class LightmapPassTest : public StartupWorldTest {
protected:
    void SetUp() override {
        StartUpTo(kEngine);
        File_RegisterAlias("MISSION:", "LOCAL:");
        LoadPackage(ZUL_RENDER_MODELS, "common");
        InitModels();
        ptBuffer = Lightmap_NewBuffer(8);
        nMode = RenderMode_GetCurrent();
        RenderMode_SetMethod(nMode, MeshMethods_GetIds()->nDrawForest, RecordForest);
        g_atForest.clear();
    }
    void TearDown() override {
        if (isStarted) {
            if (Lightmap_IsGathering()) Lightmap_EndGather(0);
            RenderMode_SetMethod(nMode, MeshMethods_GetIds()->nDrawForest, ForestRender_Command);
            Lightmap_FreeBuffer(ptBuffer);
            while (QTask* p = QTask_GetFirstChild(ptRoot)) QTask_Delete(p);
            File_UnregisterAlias("MISSION:");
        }
        StartupWorldTest::TearDown();
    }
    // A forest of the textured box (the package is in metres: small trees) 5 m ahead of the probe.
    Forest* NewForest() {
        Forest* f = reinterpret_cast<Forest*>(QTask_New(ptRoot, Forest_GetType(), nullptr, __FILE__, __LINE__));
        snprintf(f->zModel, sizeof(f->zModel), "box1");
        f->vAreaSize = 100.0f;
        QTask_TriggerQTaskEvent(&f->tModelObj.tDynCubeObj.tQObj.tQTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
        f->nTrees = 3;
        f->atTrees = new ForestTree[3];
        for (int32 i = 0; i < 3; i++) {
            ForestTree& t = f->atTrees[i];
            t.tPosition = Vector3{(float)((i - 1) * 2.0 * M_UNITS), (float)(5.0 * M_UNITS), 0.0f};
            Matrix3_Identity(&t.tOrientation);
            t.vScale = Vector3{1.0f, 1.0f, 1.0f};
            t.nLightColour = 0x808080u;
        }
        Forest_BuildTree(f);
        Forest_UpdateHeightBounds(f);
        f->vBuiltArea = f->vAreaSize;
        return f;
    }
    // One probe 1 m up looking along +y (x right, z up), the gathering asking for all objects.
    void Probe() {
        const float avAmbient[3] = {0.5f, 0.5f, 0.5f};
        ASSERT_EQ(Lightmap_BeginGather(avAmbient, 8, ptRoot, 1.0f, 1.0f, 100.0f, 0.1f, ptBuffer->avFront.data(),
                                       ptBuffer->avSide.data(), 1, nullptr),
                  1);
        const Matrix3 tAlongY{{1, 0, 0, 0, 0, 1, 0, -1, 0}, 0};
        const Vector3d tAt{0.0, 0.0, M_UNITS};
        uint32 nColour = 0;
        Lightmap_GatherAt(&tAlongY, &nColour, &tAt);
        Lightmap_EndGather(0);
    }
    static int32 Count(int32 nCommand) {
        int32 n = 0;
        for (const ForestDrawCommand& c : g_atForest) n += c.nCommand == nCommand && c.nMode == FORESTMODE_LIGHTMAP;
        return n;
    }

    LightmapBuffer* ptBuffer = nullptr;
    int32 nMode = -1;
};

TEST_F(LightmapPassTest, AForestDrawsItsTreesIntoEachFaceUnlessItCalculatesItsLight) {
    Forest* f = NewForest();
    Probe();
    // Five faces, each once: a begin, the trees it sees, an end.
    EXPECT_EQ(Count(FORESTCOMMAND_BEGIN), LIGHTMAP_FACES);
    EXPECT_EQ(Count(FORESTCOMMAND_END), LIGHTMAP_FACES);
    EXPECT_GE(Count(FORESTCOMMAND_TREE), 3) << "the front face sees the three trees";
    for (const ForestDrawCommand& c : g_atForest) EXPECT_EQ(c.nMode, FORESTMODE_LIGHTMAP);
    // A forest calculating its own light is not in its own probes.
    g_atForest.clear();
    f->isCalculateLight = 1;
    Probe();
    EXPECT_TRUE(g_atForest.empty());
    f->isCalculateLight = 0;
}

TEST_F(LightmapPassTest, ABentSplineSegmentDrawsIntoTheFaces) {
    const Vector3d A{-3.0 * M_UNITS, 5.0 * M_UNITS, M_UNITS}, B{3.0 * M_UNITS, 6.0 * M_UNITS, M_UNITS};
    Matrix3 MA, MB;
    Matrix3_Identity(&MA);
    Matrix3_Identity(&MB);
    SplineObjSegment* s = SplineObjSegment_New(&B, ptRoot, ptWorld, &A, &MA, &MB, 0, 0, 4, 0, "box1");
    ASSERT_NE(s->tRigid.tModelObj.ptModel, nullptr);
    ASSERT_NE(s->ptDrawn, nullptr);
    D3D8_SetRecording(1);
    D3D8_ClearCalls();
    Probe();
    EXPECT_GT(D3D8_CountCalls(D3D8OP_DRAWINDEXED), 0) << "the segment's model is drawn as an occluder";
    D3D8_SetRecording(0);
}

}  // namespace
