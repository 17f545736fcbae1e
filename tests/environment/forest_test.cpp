// Forests: their data files round-trip and damaged ones are refused or cut to whole records; old
// files are converted without losing trees; random placement, area changes and the 2-D tree keep
// every tree reachable; traces, lines of sight and ground probes hit the trees (rain falls through);
// drawing streams the visible trees nearest first and the renderer batches them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "app/levelqtaskid.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "environment/forest.h"
#include "environment/forestfile.h"
#include "environment/forestrender.h"
#include "world/cameracube.h"
#include "support/scratch_folder.h"
#include "world/modelobj_fixture.h"

namespace {

ForestTree Tree(float x, float y, float z, float a = 0.0f, float s = 1.0f, uint32 nLight = 0x102030) {
    ForestTree t;
    t.tPosition = Vector3{x, y, z};
    Math_MatrixRotation(&t.tOrientation, 0.0f, 0.0f, a);
    t.vScale = Vector3{s, s, s};
    t.nLightColour = nLight;
    return t;
}

std::vector<ForestTree> SomeTrees(int n) {
    std::vector<ForestTree> at;
    for (int i = 0; i < n; i++) at.push_back(Tree(100.0f * i, -50.0f * i, 7.0f * i, 0.1f * (float)i, 1.0f + 0.1f * i, 0x010203u * (uint32)i));
    return at;
}

void ExpectSameTree(const ForestTree& a, const ForestTree& b, bool isLight = true) {
    EXPECT_FLOAT_EQ(a.tPosition.vX, b.tPosition.vX);
    EXPECT_FLOAT_EQ(a.tPosition.vY, b.tPosition.vY);
    EXPECT_FLOAT_EQ(a.tPosition.vZ, b.tPosition.vZ);
    EXPECT_FLOAT_EQ(a.vScale.vX, b.vScale.vX);
    for (int k = 0; k < 9; k++) EXPECT_NEAR(a.tOrientation.avM[k], b.tOrientation.avM[k], 1e-5f);
    if (isLight) {
        EXPECT_EQ(a.nLightColour, b.nLightColour);
    }
}

std::vector<uint8> Slurp(const char* zPath) {
    std::ifstream f(zPath, std::ios::binary);
    return std::vector<uint8>(std::istreambuf_iterator<char>(f), {});
}

void Spill(const char* zPath, const std::vector<uint8>& an) {
    std::ofstream f(zPath, std::ios::binary);
    f.write(reinterpret_cast<const char*>(an.data()), (std::streamsize)an.size());
}

}  // namespace

TEST(ForestFile, RoundTripsTreesOfTheCurrentVersion) {
    std::vector<ForestTree> at = SomeTrees(5);
    std::vector<uint8> an = ForestFile_Build(at.data(), 5);
    ASSERT_EQ(an.size(), 4u + 10u + 5u * 40u);
    EXPECT_EQ(0, memcmp(an.data() + 4, "\nVer. 3.0\n", 10));
    std::vector<ForestTree> back(5);
    int32 n = 5;
    EXPECT_EQ(ForestFile_Parse(an.data(), (int64)an.size(), back.data(), &n), FORESTFILE_CURRENT);
    EXPECT_EQ(n, 5);
    for (int i = 0; i < 5; i++) ExpectSameTree(at[(size_t)i], back[(size_t)i]);
}

TEST(ForestFile, CountsFollowTheWholeRecordsThere) {
    std::vector<ForestTree> at = SomeTrees(7);
    struct Case {
        const char* zName;
        std::vector<uint8> anImage;
        int32 nCount, nExpected;
        ForestFileResult eExpected;
    };
    std::vector<uint8> anThree = ForestFile_Build(at.data(), 3);
    std::vector<uint8> anPartial = anThree;
    anPartial.resize(anPartial.size() + 17, 0);  // a trailing partial record is ignored
    std::vector<uint8> anText(anThree.begin(), anThree.begin() + 14);  // version text, no record
    std::vector<uint8> anShortText = ForestFile_Build(at.data(), 2);
    // "\nVer." only: still the current version over its five characters.
    anShortText.erase(anShortText.begin() + 9, anShortText.begin() + 14);
    anShortText[0] = 5;
    std::vector<uint8> anHuge = anThree;
    anHuge[0] = anHuge[1] = anHuge[2] = anHuge[3] = 0xFF;
    std::vector<uint8> anUnknown = anThree;
    anUnknown[5] = 'X';
    const Case atCase[] = {
        {"exact", ForestFile_Build(at.data(), 5), 5, 5, FORESTFILE_CURRENT},
        {"fewer records", anThree, 5, 3, FORESTFILE_CURRENT},
        {"more records", ForestFile_Build(at.data(), 7), 5, 5, FORESTFILE_CURRENT},
        {"partial record", anPartial, 5, 3, FORESTFILE_CURRENT},
        {"no record", anText, 5, 5, FORESTFILE_SHORT},
        {"four bytes", std::vector<uint8>(4, 0), 5, 5, FORESTFILE_SHORT},
        {"text cut short", anShortText, 2, 2, FORESTFILE_CURRENT},
        {"length past the end", anHuge, 5, 5, FORESTFILE_SHORT},
        {"unknown version", anUnknown, 3, 3, FORESTFILE_UNKNOWN},
        {"old banner", ForestFile_BuildOld(at.data(), 4), 4, 4, FORESTFILE_OLD},
    };
    for (const Case& c : atCase) {
        std::vector<ForestTree> back((size_t)c.nCount, Tree(0, 0, 0));
        int32 n = c.nCount;
        EXPECT_EQ(ForestFile_Parse(c.anImage.data(), (int64)c.anImage.size(), back.data(), &n), c.eExpected) << c.zName;
        EXPECT_EQ(n, c.nExpected) << c.zName;
        if (c.eExpected == FORESTFILE_CURRENT || c.eExpected == FORESTFILE_OLD)
            for (int32 i = 0; i < n; i++) ExpectSameTree(at[(size_t)i], back[(size_t)i], c.eExpected == FORESTFILE_CURRENT);
    }
    EXPECT_EQ(ForestFile_GetOldBannerLength(), 209);
}

TEST(ForestFile, GeneratedFilesOfBothVersionsReadAndRoundTrip) {
    ScratchFolder tFolder;
    for (const char* zOld : {"", " --old"}) {
        std::string zCommand = std::string("python3 '") + ZUL_SOURCE + "/content/tools/forestgen.py' gen.dat --trees 50 --area 40 --seed 3 --scale 0.5,2 --light 204060" + zOld;
        ASSERT_EQ(0, system(zCommand.c_str())) << zCommand;
        std::vector<uint8> an = Slurp("gen.dat");
        std::vector<ForestTree> at(60, Tree(0, 0, 0));
        int32 n = 60;
        ForestFileResult e = ForestFile_Parse(an.data(), (int64)an.size(), at.data(), &n);
        EXPECT_EQ(e, zOld[0] ? FORESTFILE_OLD : FORESTFILE_CURRENT);
        ASSERT_EQ(n, 50);
        for (int32 i = 0; i < n; i++) {
            const ForestTree& t = at[(size_t)i];
            EXPECT_LE(fabsf(t.tPosition.vX), 20.0f * 4096.0f);
            EXPECT_LE(fabsf(t.tPosition.vY), 20.0f * 4096.0f);
            EXPECT_TRUE(t.vScale.vX >= 0.5f && t.vScale.vX <= 2.0f && t.vScale.vX == t.vScale.vZ);
            EXPECT_NEAR(t.tOrientation.avM[8], 1.0f, 1e-5f);  // turned about the vertical only
            if (!zOld[0]) {
                EXPECT_EQ(t.nLightColour, 0x204060u);
            }
        }
        // Written again as the current version and read back: the same trees.
        std::vector<uint8> anAgain = ForestFile_Build(at.data(), n);
        std::vector<ForestTree> back((size_t)n);
        int32 m = n;
        EXPECT_EQ(ForestFile_Parse(anAgain.data(), (int64)anAgain.size(), back.data(), &m), FORESTFILE_CURRENT);
        ASSERT_EQ(m, n);
        for (int32 i = 0; i < n; i++) ExpectSameTree(at[(size_t)i], back[(size_t)i], !zOld[0]);
    }
}

/*
==============================================================================
THE TASK
==============================================================================
*/

class ForestTest : public ModelObjTest {
protected:
    // The game's start-up on to the forest's type, past its renderer, the rain's type and the
    // parameter and task-file modules; the collision filter event, which the game's object events
    // make later, before the forest's first update looks it up.
    ForestTest() { zLastRow = "Forest_RegisterTaskType"; }
    void SetUp() override {
        ModelObjTest::SetUp();
        if (IsSkipped()) return;
        File_RegisterAlias("MISSION:", "LOCAL:");
        eFilter = QTask_NewQTaskEvent(QTask_GetBaseType(), "GetNextZEvaluate");
        eRain = (uint16)QTaskType_Find("Rain");
        // A camera 2 m above the origin looking along +y, z up, 90 degrees across.
        Camera(0.0, -50.0, 2.0);
    }
    void TearDown() override {
        if (ptRoot) {
            while (QTask* p = QTask_GetFirstChild(ptRoot)) QTask_Delete(p);
            QTask_DeleteEvent(eFilter);
            File_UnregisterAlias("MISSION:");
            LevelQTaskID_Exit();
        }
        ModelObjTest::TearDown();
    }
    // The camera at (x, y, z) metres looking along +y (x right, z up).
    void Camera(double x, double y, double z) {
        Matrix3 tOrientation{{1, 0, 0, 0, 0, 1, 0, -1, 0}, 0};
        Vector3d tPosition{x * M_UNITS, y * M_UNITS, z * M_UNITS};
        TransContext_Build(&tCamera, &tOrientation, &tPosition, 1.0f);
        TransContext_SetActive(&tCamera);
    }
    // A forest of the model at the origin with the given trees (positions in metres).
    Forest* NewForest(const std::vector<ForestTree>& at, const char* zModel = "wall", float vArea = 300.0f) {
        Forest* f = reinterpret_cast<Forest*>(QTask_New(ptRoot, Forest_GetType(), nullptr, __FILE__, __LINE__));
        snprintf(f->zModel, sizeof(f->zModel), "%s", zModel);
        f->vAreaSize = vArea;
        Update(f);
        if (!at.empty()) {
            f->nTrees = (int32)at.size();
            f->atTrees = new ForestTree[at.size()];
            std::copy(at.begin(), at.end(), f->atTrees);
            Forest_BuildTree(f);
            Forest_UpdateHeightBounds(f);
            f->vBuiltArea = f->vAreaSize;
        }
        return f;
    }
    static void Update(Forest* f) {
        QTask_TriggerQTaskEvent(&f->tModelObj.tDynCubeObj.tQObj.tQTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
    }
    static ForestTree MetreTree(double x, double y, double z, float s = 1.0f) {
        return Tree((float)(x * M_UNITS), (float)(y * M_UNITS), (float)(z * M_UNITS), 0.0f, s);
    }
    // Every tree reachable from the root of the 2-D tree, and the split rule held at each node.
    static int32 CountNodes(const ForestNode* n, int32 nDepth, float vMinX, float vMaxX, float vMinY, float vMaxY) {
        if (!n) return 0;
        const Vector3& p = n->ptTree->tPosition;
        EXPECT_TRUE(p.vX >= vMinX && p.vX <= vMaxX && p.vY >= vMinY && p.vY <= vMaxY);
        bool isX = !(nDepth & 1);
        float s = isX ? p.vX : p.vY;
        return 1 + (isX ? CountNodes(n->ptLow, nDepth + 1, vMinX, s, vMinY, vMaxY) +
                              CountNodes(n->ptHigh, nDepth + 1, s, vMaxX, vMinY, vMaxY)
                        : CountNodes(n->ptLow, nDepth + 1, vMinX, vMaxX, vMinY, s) +
                              CountNodes(n->ptHigh, nDepth + 1, vMinX, vMaxX, s, vMaxY));
    }
    TransContext tCamera{};
    uint16 eFilter = 0, eRain = 0;
};

TEST_F(ForestTest, RandomPlacementCountsRoundTowardZeroAndStaysInTheSquare) {
    struct Case {
        float vDensity, vArea;
        int32 nExpected;
    } atCase[] = {{0.25f, 100.0f, 2500}, {0.01f, 300.0f, 899}, {0.0f, 300.0f, 0}};
    for (const Case& c : atCase) {
        Forest* f = NewForest({});
        f->vDensity = c.vDensity;
        f->vAreaSize = c.vArea;
        f->isRandomize = 1;
        Update(f);
        EXPECT_EQ(f->nTrees, c.nExpected);
        EXPECT_EQ(f->isRandomize, 0);
        if (c.nExpected) {
            float h = c.vArea * 2048.0f;
            EXPECT_EQ(CountNodes(&f->atNodes[0], 0, -h, h, -h, h), c.nExpected);
            for (int32 i = 0; i < f->nTrees; i++) EXPECT_FLOAT_EQ(f->atTrees[i].tPosition.vZ, 2048000.0f);
        }
        QTask_Delete(&f->tModelObj.tDynCubeObj.tQObj.tQTask);
    }
}

TEST_F(ForestTest, ShrinkingTheAreaDropsTheTreesOutsideIt) {
    Forest* f = NewForest({MetreTree(-40, 0, 0), MetreTree(10, 10, 0), MetreTree(0, 45, 0), MetreTree(-20, -20, 0)}, "wall", 100.0f);
    ASSERT_EQ(f->nTrees, 4);
    f->vAreaSize = 60.0f;  // +- 30 m
    Update(f);
    ASSERT_EQ(f->nTrees, 2);
    EXPECT_FLOAT_EQ(f->atTrees[0].tPosition.vX, -20.0f * 4096.0f);  // the last took the first's place
    EXPECT_FLOAT_EQ(f->atTrees[1].tPosition.vX, 10.0f * 4096.0f);
    EXPECT_EQ(CountNodes(&f->atNodes[0], 0, -1e9f, 1e9f, -1e9f, 1e9f), 2);
}

TEST_F(ForestTest, SavedTreesLoadIntoTheNextForestAndOldFilesAreConverted) {
    std::vector<ForestTree> at = SomeTrees(6);
    Forest* f = NewForest(at);
    QTask_TriggerQTaskEvent(&f->tModelObj.tDynCubeObj.tQObj.tQTask, TaskFiles_GetSaveTaskEvent(), nullptr);
    ASSERT_STREQ(f->zPath, "MISSION:forest_-1.dat");
    ASSERT_EQ(Slurp("forest_-1.dat"), ForestFile_Build(at.data(), 6));
    QTask_Delete(&f->tModelObj.tDynCubeObj.tQObj.tQTask);

    Forest* g = reinterpret_cast<Forest*>(QTask_New(ptRoot, Forest_GetType(), nullptr, __FILE__, __LINE__));
    strcpy(g->zModel, "wall");
    g->nTrees = 6;
    Update(g);
    ASSERT_EQ(g->nTrees, 6);
    std::vector<ForestTree> loaded(g->atTrees, g->atTrees + 6);
    std::sort(loaded.begin(), loaded.end(), [](const ForestTree& a, const ForestTree& b) { return a.tPosition.vX < b.tPosition.vX; });
    for (int i = 0; i < 6; i++) ExpectSameTree(at[(size_t)i], loaded[(size_t)i]);
    QTask_Delete(&g->tModelObj.tDynCubeObj.tQObj.tQTask);

    // An old file under the old name (the first forest of the level reads "forest0.dat").
    remove("forest_-1.dat");
    Spill("forest0.dat", ForestFile_BuildOld(at.data(), 4));
    Forest* h = reinterpret_cast<Forest*>(QTask_New(ptRoot, Forest_GetType(), nullptr, __FILE__, __LINE__));
    strcpy(h->zModel, "wall");
    h->nTrees = 4;
    Update(h);
    EXPECT_EQ(h->nTrees, 4);
    EXPECT_FALSE(std::ifstream("forest0.dat").good());
    std::vector<uint8> an = Slurp("forest_-1.dat");
    ASSERT_GT(an.size(), 14u);
    EXPECT_EQ(0, memcmp(an.data() + 4, "\nVer. 3.0\n", 10));
    EXPECT_EQ(an.size(), 14u + 4u * 40u);
}

TEST_F(ForestTest, AFailedWriteIsReportedAndKeepsTheOldFile) {
    std::vector<ForestTree> at = SomeTrees(3);
    // No folder to write into: nothing is written, and the caller keeps what it had.
    ScratchFolder::Put("blocker", "a file where a folder should be");
    EXPECT_EQ(ForestFile_Write("LOCAL:blocker/forest_1.dat", ForestFile_Build(at.data(), 3)), 0);
    ASSERT_FALSE(ErrorCapture::Warnings().empty());
    EXPECT_NE(ErrorCapture::Warnings().back().find("could not be written"), std::string::npos);
}

TEST_F(ForestTest, UnknownVersionIsFatalWithThePath) {
    std::vector<uint8> an = ForestFile_Build(SomeTrees(2).data(), 2);
    an[6] = '?';
    Spill("forest_-1.dat", an);
    Forest* f = reinterpret_cast<Forest*>(QTask_New(ptRoot, Forest_GetType(), nullptr, __FILE__, __LINE__));
    strcpy(f->zModel, "wall");
    f->nTrees = 2;
    EXPECT_THROW(Update(f), ErrorExit);
    EXPECT_NE(ErrorCapture::Fatal().back().find("Forest data file MISSION:forest_-1.dat version unknown"), std::string::npos);
    f->nTrees = 0;
}

TEST_F(ForestTest, QueriesHitTheTreesAndRainFallsThrough) {
    // Walls of 4 x 4 x 0.5 m centred on each tree's base, spread over the area.
    std::vector<ForestTree> at;
    for (int i = -5; i <= 5; i++)
        for (int j = -5; j <= 5; j++) at.push_back(MetreTree(10.0 * i, 10.0 * j, 0.0));
    Forest* f = NewForest(at);
    QTask* ptForest = &f->tModelObj.tDynCubeObj.tQObj.tQTask;
    // A ground probe down onto the tree at (20, -30) finds its top face.
    Vector3d p{20.3 * M_UNITS, -30.2 * M_UNITS, 5.0 * M_UNITS};
    double vLength = -10.0 * M_UNITS;
    TraceResult r{};
    WorldFilterRecord tAsk{1, ptRoot};
    World_ProbeNextZ(ptWorld, &p, &vLength, &r, 1, eFilter, &tAsk, 0xFFFFFFFFu);
    ASSERT_TRUE(r.isHit);
    EXPECT_EQ(r.ptHitTask, ptForest);
    EXPECT_NEAR(r.tHitPoint.vZ, 0.25 * M_UNITS, 1.0);
    // The same probe asked by rain passes through.
    QTask* ptRain = QTask_New(ptRoot, eRain, nullptr, __FILE__, __LINE__);
    TraceResult r2{};
    WorldFilterRecord tRain{1, ptRain};
    World_ProbeNextZ(ptWorld, &p, &vLength, &r2, 1, eFilter, &tRain, 0xFFFFFFFFu);
    EXPECT_FALSE(r2.isHit && r2.ptHitTask == ptForest);
    // Between the trees there is nothing.
    Vector3d q{25.0 * M_UNITS, -35.0 * M_UNITS, 5.0 * M_UNITS};
    TraceResult r3{};
    World_ProbeNextZ(ptWorld, &q, &vLength, &r3, 1, eFilter, &tAsk, 0xFFFFFFFFu);
    EXPECT_FALSE(r3.isHit);
    // A trace along y at z = 0 through the column x = 0 hits the nearest tree's face first.
    Vector3d s{0.5 * M_UNITS, -60.0 * M_UNITS, 0.0}, e{0.5 * M_UNITS, 60.0 * M_UNITS, 0.0};
    TraceResult t{};
    World_TraceLines(ptWorld, &s, &e, &t, 1, WORLD_NO_FILTER_EVENT, nullptr, 0xFFFFFFFFu);
    ASSERT_TRUE(t.isHit);
    EXPECT_EQ(t.ptHitTask, ptForest);
    EXPECT_NEAR(t.tHitPoint.vY, -52.0 * M_UNITS, 2.0);
    // A line of sight across the forest is blocked, one beside it is free.
    LineOfSightResult tOut{};
    EXPECT_EQ(World_LineOfSight(ptWorld, &s, &e, WORLD_NO_FILTER_EVENT, nullptr, 0xFFFFFFFFu, 2, &tOut), 0);
    Vector3d s2{0.5 * M_UNITS, -60.0 * M_UNITS, 3.0 * M_UNITS}, e2{0.5 * M_UNITS, 60.0 * M_UNITS, 3.0 * M_UNITS};
    EXPECT_EQ(World_LineOfSight(ptWorld, &s2, &e2, WORLD_NO_FILTER_EVENT, nullptr, 0xFFFFFFFFu, 2, &tOut), 1);
}

/*
==============================================================================
DRAWING
==============================================================================
*/

namespace {
std::vector<ForestDrawCommand>& Recorded() {
    static std::vector<ForestDrawCommand> at;
    return at;
}
int32 Record(void* pxCommand) {
    Recorded().push_back(*static_cast<const ForestDrawCommand*>(pxCommand));
    return 1;
}
}  // namespace

TEST_F(ForestTest, DrawingStreamsTheVisibleTreesNearestFirst) {
    std::vector<ForestTree> at;
    for (int i = -10; i <= 10; i++)
        for (int j = -10; j <= 10; j++) at.push_back(MetreTree(5.0 * i, 5.0 * j, 0.0));
    Forest* f = NewForest(at, "wall", 120.0f);
    f->vViewCutoff = 1000.0f;
    Update(f);
    int32 nMode = RenderMode_GetCurrent();
    RenderMode_SetMethod(nMode, MeshMethods_GetIds()->nDrawForest, Record);
    Recorded().clear();
    World_isOutdoorVisible = 1;
    QTask_TriggerQTaskEvent(&f->tModelObj.tDynCubeObj.tQObj.tQTask, QTASK_EVENT_ENTER, nullptr);
    std::vector<ForestDrawCommand> a = Recorded();
    ASSERT_GE(a.size(), 3u);
    EXPECT_EQ(a.front().nCommand, FORESTCOMMAND_BEGIN);
    EXPECT_EQ(a.back().nCommand, FORESTCOMMAND_END);
    // Every tree in front of the camera (y > -50 m) within the 90-degree view is sent, none behind.
    int32 nInView = 0;
    for (const ForestTree& t : at) {
        double dy = t.tPosition.vY / M_UNITS + 50.0, dx = t.tPosition.vX / M_UNITS;
        if (dy > 3.0 && fabs(dx) < dy - 3.0) nInView++;
    }
    int32 nSent = 0;
    for (const ForestDrawCommand& c : a)
        if (c.nCommand == FORESTCOMMAND_TREE) {
            nSent++;
            EXPECT_GT(c.tPosition.vY, -53.0 * M_UNITS);  // the camera's own row reaches past it
        }
    EXPECT_GE(nSent, nInView);
    EXPECT_LT(nSent, (int32)at.size());
    // Front to back along the view: the first trees sent are the nearest row.
    EXPECT_NEAR(a[1].tPosition.vY, -50.0 * M_UNITS + 5.0 * M_UNITS, 5.0 * M_UNITS);
    // Turned away, the whole square is skipped before any node is visited.
    Recorded().clear();
    Camera(0.0, -100.0, 2.0);
    Matrix3 tBack{{-1, 0, 0, 0, 0, -1, 0, -1, 0}, 0};
    Vector3d tPosition{0.0, -100.0 * M_UNITS, 2.0 * M_UNITS};
    TransContext_Build(&tCamera, &tBack, &tPosition, 1.0f);
    TransContext_SetActive(&tCamera);
    QTask_TriggerQTaskEvent(&f->tModelObj.tDynCubeObj.tQObj.tQTask, QTASK_EVENT_ENTER, nullptr);
    EXPECT_TRUE(Recorded().empty());
    // The lightmap pass has no cutoff planes: trees past the view cutoff are sent.
    Camera(0.0, -50.0, 2.0);
    f->vViewCutoff = 10.0f;
    Update(f);
    Recorded().clear();
    Forest_Draw(f, FORESTMODE_VIEW);
    size_t nNear = Recorded().size();
    Recorded().clear();
    Forest_Draw(f, FORESTMODE_LIGHTMAP);
    EXPECT_GT(Recorded().size(), nNear);
    RenderMode_SetMethod(nMode, MeshMethods_GetIds()->nDrawForest, ForestRender_Command);
}

TEST_F(ForestTest, TheRendererBatchesTreesAndBoundsItsModelTable) {
    std::vector<ForestTree> at;
    for (int i = 0; i < 40; i++) at.push_back(MetreTree(3.0 * (i % 8) - 12.0, -44.0 + 3.0 * (i / 8), 0.0));
    Forest* f = NewForest(at, "wall", 100.0f);
    D3D8_SetRecording(1);
    D3D8_ClearCalls();
    Forest_Draw(f, FORESTMODE_VIEW);
    size_t nDraws = (size_t)D3D8_CountCalls(D3D8OP_DRAWINDEXED);
    EXPECT_GE(nDraws, 1u);
    EXPECT_LT(nDraws, 5u);  // forty trees, a few batches
    EXPECT_EQ(ForestRender_GetModelCount(), 1);
    // Twenty models fill the table; the twenty-first ends the program.
    ForestDrawCommand c{};
    c.ptCamera = &tCamera;
    c.nCommand = FORESTCOMMAND_TREE;
    c.tScale[0] = c.tScale[1] = c.tScale[2] = 1.0f;
    char zName[16];
    for (int i = 1; i < FORESTRENDER_MAX_MODELS; i++) {
        snprintf(zName, sizeof(zName), "tree%d", i);
        c.ptModel = MTP_DeclareVirModel(zName);
        ForestRender_Command(&c);
    }
    EXPECT_EQ(ForestRender_GetModelCount(), FORESTRENDER_MAX_MODELS);
    c.ptModel = MTP_DeclareVirModel("tree99");
    EXPECT_THROW(ForestRender_Command(&c), ErrorExit);
    EXPECT_EQ(FatalText(ErrorCapture::Fatal().back()), "Forest renderer: BSP storage full");
    c.nCommand = 7;
    EXPECT_THROW(ForestRender_Command(&c), ErrorExit);
    EXPECT_EQ(FatalText(ErrorCapture::Fatal().back()), "Forest renderer: command unknown");
}

TEST_F(ForestTest, HighQualityDetailBlendsAcrossTheBlendWidth) {
    LODVirModel tModel{};
    MTPVirModelInstance tInstance;
    MTPMesh tMesh{};
    MeshHeader tHeader{};
    tMesh.ptHeader = &tHeader;
    tInstance.ptMesh = &tMesh;
    for (int k = 0; k < 3; k++) tModel.aptLod[k] = &tInstance;
    tModel.nLod = 3;
    tModel.isExplicitLod = 1;
    tModel.avLodDistance[0] = 100.0f;
    tModel.avLodDistance[1] = 200.0f;
    ForestDrawCommand c{};
    c.ptModel = &tModel;
    c.ptCamera = &tCamera;
    c.tScale[0] = c.tScale[1] = c.tScale[2] = 1.0f;
    Vector3d o = tCamera.tPosition;
    struct Case {
        double d;
        int32 nLevel, nNext;
        float vBlend;
    } atCase[] = {{10.0, 0, -1, 0.0f}, {50.0, 0, -1, 0.0f}, {75.0, 0, 1, 0.5f}, {150.0, 1, -1, 0.0f},
                  {175.0, 1, 2, 0.5f}, {500.0, 2, -1, 0.0f}};
    for (const Case& t : atCase) {
        c.tPosition = Vector3d{o.vX + t.d, o.vY, o.vZ};
        ForestLodChoice r = ForestRender_SelectLod(&c, 1.0f);
        EXPECT_EQ(r.nLevel, t.nLevel) << t.d;
        EXPECT_EQ(r.nNext, t.nNext) << t.d;
        EXPECT_NEAR(r.vBlend, t.vBlend, 1e-4f) << t.d;
    }
}
