// The flat water on the null device: its parameters and defaults, its place in the world's list of
// out-of-tree objects and the level's flat-water height, the layers' scrolling and textures, the
// screen polygon against the part of the view where the plane is seen within its distance (for
// cameras above and below the plane, pitched and rolled), texture coordinates fixed to the world,
// the depth and fog of the fog pass, and the draws each frame sends to the device.
#include <cmath>
#include <string>
#include <vector>

#include "flatwater_fixture.h"
#include "render/qvertex.h"
#include "support/scratch_folder.h"
#include "support/targa_file.h"
#include "world/sprite3d.h"

namespace {

constexpr double kPi = 3.14159265358979;
constexpr double kMetre = 4096.0;

class FlatWaterTest : public FlatWaterDrawTest {
protected:
    FlatWater* ptWater = nullptr;
    void SetUp() override {
        ASSERT_TRUE(Start("null"));
        ptWater = New<FlatWater>(FlatWater_GetType());
    }
    FlatWaterLayer* Layer() { return New<FlatWaterLayer>(FlatWaterLayer_GetType(), &ptWater->tObj.tQObj.tQTask); }
    int32 Polygon(const TransContext& c, float* av) {
        return FlatWater_BuildPolygon(ptWater, &c, &RenderQueue_GetCurrentView()->tClipNode, av);
    }
};

TEST_F(FlatWaterTest, ParametersComeInOrderWithTheirDefaults) {
    const ParamList* l = TaskParams_GetList(FlatWater_GetType());
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->nCount, 4);
    const char* azWater[4] = {"Fog Amount", "Z Pos", "Distance", "Fog Color"};
    for (int i = 0; i < 4; i++) EXPECT_STREQ(l->ptEntries[i].zLabel, azWater[i]);
    EXPECT_EQ(l->ptEntries[1].eType, ParamType_Real64());
    EXPECT_FLOAT_EQ(ptWater->vFogAmount, 0.833333f);
    EXPECT_EQ(ptWater->vZPos, 5.0);
    EXPECT_EQ(ptWater->vDistance, 30000.0f);
    EXPECT_EQ(ptWater->avFogColour[0] + ptWater->avFogColour[1] + ptWater->avFogColour[2], 0.0f);
    const ParamList* m = TaskParams_GetList(FlatWaterLayer_GetType());
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->nCount, 6);
    const char* azLayer[6] = {"Texture File Name", "Scale", "X Speed", "Y Speed", "Alpha", "Color"};
    for (int i = 0; i < 6; i++) EXPECT_STREQ(m->ptEntries[i].zLabel, azLayer[i]);
    FlatWaterLayer* p = Layer();
    EXPECT_EQ(p->vScale, 0.0001f);
    EXPECT_EQ(p->vAlpha, 1.0f);
    EXPECT_EQ(p->avColour[0] + p->avColour[1] + p->avColour[2], 3.0f);
    EXPECT_EQ(p->zTextureName[0], '\0');
    EXPECT_EQ(p->isLoaded, 0);
}

TEST_F(FlatWaterTest, LinksOutsideTheOctreeAndPublishesTheLevelsHeight) {
    QTaskList* l = ptWorld->ptOutOfTreeObjects;
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->nCount, 1);
    ASSERT_NE(ptWorld->pvFlatWaterHeight, nullptr);
    EXPECT_EQ(*ptWorld->pvFlatWaterHeight, 5.0);
    // A second one goes to the head of the list; its update gives the height.
    FlatWater* q = New<FlatWater>(FlatWater_GetType());
    ASSERT_EQ(l->nCount, 2);
    EXPECT_EQ(l->aptQTask[0], &q->tObj.tQObj.tQTask);
    q->vZPos = 1234.5;
    Update(q);
    EXPECT_EQ(*ptWorld->pvFlatWaterHeight, 1234.5);
    // Registering in the octree does nothing.
    DynCubeObjRegisterContext tRegister{0, ptWorld, 0};
    QTask_TriggerOptionalQTaskEvent(&q->tObj.tQObj.tQTask, DynCubeObj_GetRegisterEvent(), &tRegister);
    EXPECT_FALSE(DynCubeObj_IsRegistered(&q->tObj));
    // Deleting either clears the height; the last one gone leaves the world without a list.
    QTask_Delete(&q->tObj.tQObj.tQTask);
    EXPECT_EQ(ptWorld->pvFlatWaterHeight, nullptr);
    EXPECT_EQ(l->nCount, 1);
    QTask_Delete(&ptWater->tObj.tQObj.tQTask);
    EXPECT_EQ(ptWorld->ptOutOfTreeObjects, nullptr);
    // The world given another list meanwhile (as the terrain does): the water still leaves its
    // own, so the next one made there finds no deleted object in it.
    FlatWater* r = New<FlatWater>(FlatWater_GetType());
    QTaskList* ptOwn = ptWorld->ptOutOfTreeObjects;
    QTaskList* ptOther = QTaskList_New(4);
    ptWorld->ptOutOfTreeObjects = ptOther;
    QTask_Delete(&r->tObj.tQObj.tQTask);
    EXPECT_EQ(ptOwn->nCount, 0);
    ptWorld->ptOutOfTreeObjects = nullptr;
    QTaskList_Free(ptOther);
}

TEST_F(FlatWaterTest, UpdateClampsTheFogColourAndAveragesTheLayers) {
    ptWater->avFogColour[0] = -0.5f, ptWater->avFogColour[1] = 0.25f, ptWater->avFogColour[2] = 7.0f;
    FlatWaterLayer *a = Layer(), *b = Layer();
    a->avColour[0] = 0.2f, a->avColour[1] = 0.4f, a->avColour[2] = 2.0f;  // clamped by its own update
    Update(a);
    b->avColour[0] = 0.6f, b->avColour[1] = 0.0f, b->avColour[2] = 0.0f;
    Update(ptWater);
    EXPECT_EQ(ptWater->avFogColour[0], 0.0f);
    EXPECT_EQ(ptWater->avFogColour[1], 0.25f);
    EXPECT_EQ(ptWater->avFogColour[2], 1.0f);
    float av[3];
    FlatWater_GetMeanColour(av);
    EXPECT_FLOAT_EQ(av[0], 0.4f);
    EXPECT_FLOAT_EQ(av[1], 0.2f);
    EXPECT_FLOAT_EQ(av[2], 0.5f);
}

TEST_F(FlatWaterTest, LayersScrollOnceATickAndWrapByWholeUnits) {
    const struct {
        float vSpeed;
        int nTicks;
        float vOffset;
    } at[] = {
        {0.25f, 4, 1.0f},   // a whole texture on: the start again
        {0.25f, 5, 0.25f},  // above 1: back into (0, 1]
        {-0.25f, 1, 0.75f},  // below 0: into [0, 1)
        {-1.0f, 3, 0.0f},
        {1.0f, 2, 1.0f},
    };
    for (const auto& c : at) {
        FlatWaterLayer* p = Layer();
        p->vSpeedX = c.vSpeed, p->vSpeedY = -c.vSpeed;
        for (int i = 0; i < c.nTicks; i++) QTask_TriggerQTaskEventNoContext(&ptWater->tObj.tQObj.tQTask, QTASK_EVENT_RUN);
        EXPECT_FLOAT_EQ(p->vOffsetU, c.vOffset) << c.vSpeed << " x " << c.nTicks;
        EXPECT_GE(p->vOffsetV, 0.0f);
        EXPECT_LE(p->vOffsetV, 1.0f);
        QTask_Delete(&p->tQTask);
    }
}

TEST_F(FlatWaterTest, LayerTexturesLoadFromTheWorkingFolderAndMissingOnesAreNotRetried) {
    ScratchFolder tFolder;
    std::string zTga = TargaFileHeader(2, 0, 0, 0, 0, 2, 2, 32, 8);
    zTga += std::string("\xFF\x00\x00\xFF\x00\xFF\x00\xFF\x00\xFF\x00\xFF\xFF\x00\x00\xFF", 16);
    ScratchFolder::Put("waves.tga", zTga);
    FlatWaterLayer* p = Layer();
    snprintf(p->zTextureName, sizeof(p->zTextureName), "waves.tga");
    Update(p);
    EXPECT_EQ(p->isLoaded, 1);
    EXPECT_STREQ(p->zTextureName, "waves.tga");
    EXPECT_STREQ(p->zLoadedName, "waves.tga");
    snprintf(p->zTextureName, sizeof(p->zTextureName), "nothere.tga");
    Update(p);
    EXPECT_STREQ(p->zTextureName, "File not found");
    EXPECT_EQ(p->isLoaded, 1) << "the old texture stays until a new one loads";
    // Now that the file exists, the name "File not found" is still not tried again.
    Update(p);
    EXPECT_STREQ(p->zTextureName, "File not found");
    // A file that is there but of no picture kind leaves the layer untextured.
    ScratchFolder::Put("notes.txt", "waves");
    snprintf(p->zTextureName, sizeof(p->zTextureName), "notes.txt");
    try { Update(p); } catch (const ErrorExit& t) { ADD_FAILURE() << t.zLast; }
    EXPECT_EQ(p->isLoaded, 0);
    EXPECT_STREQ(p->zTextureName, "File not found");
}

TEST_F(FlatWaterTest, NothingIsDrawnWithinATenthOfAMetreOfThePlane) {
    const struct {
        double vHeight;  // camera above the plane
        bool isDrawn;
    } at[] = {{409.5, false}, {409.6, true}, {-409.5, false}, {-409.6, true}, {0.0, false}, {100000.0, true}};
    for (const auto& c : at) {
        // Looking 30 degrees towards the plane.
        TransContext t = FlatWater_Camera(0, 0, ptWater->vZPos + c.vHeight, 0.3, c.vHeight > 0 ? -0.5 : 0.5, 0);
        float av[FLATWATER_MAX_STRIP * 2];
        EXPECT_EQ(Polygon(t, av) >= 3, c.isDrawn) << c.vHeight;
    }
}

// Where a pixel's ray meets the plane within the distance, from the camera's axes: the part of the
// view that the polygon must cover.
bool SeesWater(const TransContext& c, double h, double D, double x, double y) {
    const float* ax = c.afAxes;
    double X = (x - c.vCentreX) / c.vScaleX, Y = (y - c.vCentreY) / c.vScaleY, d[3];
    for (int k = 0; k < 3; k++) d[k] = ax[k] * X + ax[3 + k] * Y + ax[6 + k];
    if (!(d[2] * h > 0.0)) return false;
    double t = h / d[2], fx = ax[6], fy = ax[7], l = std::hypot(fx, fy);
    if (l > 0) fx /= l, fy /= l;
    else fx = 1, fy = 0;
    return t * (d[0] * fx + d[1] * fy) <= D;
}

bool InTriangle(const float* a, const float* b, const float* c, double x, double y) {
    auto Side = [&](const float* p, const float* q) { return (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0]); };
    double s1 = Side(a, b), s2 = Side(b, c), s3 = Side(c, a);
    return (s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0);
}

TEST_F(FlatWaterTest, PolygonCoversExactlyThePartOfTheViewWhereThePlaneIsSeen) {
    const struct {
        const char* zName;
        double vHeight, vPitch, vRoll, vDistance;
        int nMinPoints;
    } at[] = {
        {"level, 10 m above", 10, 0.0, 0.0, 30000, 4},
        {"10 degrees down", 10, -0.17, 0.0, 30000, 4},
        {"rolled 30 degrees", 10, -0.1, 0.52, 30000, 4},
        {"rolled on its side", 10, -0.1, kPi / 2, 30000, 3},
        {"upside down", 10, 0.1, kPi, 30000, 4},
        {"from below, looking up", -3, 0.3, 0.2, 30000, 3},
        {"straight down", 50, -kPi / 2, 0.0, 30000, 4},
        {"high over a near edge", 2000, -0.4, 0.0, 3000, 4},
        {"edge across the view", 300, -0.7, 0.3, 500, 4},
        {"straight up from above", 10, kPi / 2, 0.0, 30000, 0},
        {"looking away from the plane", 10, 0.9, 0.0, 30000, 0},
    };
    for (const auto& c : at) {
        ptWater->vDistance = (float)c.vDistance;
        TransContext t = FlatWater_Camera(1e6, -2e6, ptWater->vZPos + c.vHeight * kMetre, 0.7, c.vPitch, c.vRoll);
        float av[FLATWATER_MAX_STRIP * 2];
        int32 n = Polygon(t, av);
        if (c.nMinPoints == 0) {
            EXPECT_LT(n, 3) << c.zName;
            continue;
        }
        ASSERT_GE(n, c.nMinPoints) << c.zName;
        const double h = -c.vHeight * kMetre, D = c.vDistance * kMetre;
        int nWrong = 0, nWater = 0;
        for (int y = 2; y < 480; y += 8)
            for (int x = 2; x < 640; x += 8) {
                bool isWater = SeesWater(t, h, D, x, y), isCovered = false;
                // Pixels at the boundary may go either way.
                bool isEdge = false;
                for (int k = 0; k < 4; k++)
                    isEdge |= SeesWater(t, h, D, x + (k & 1 ? 1.5 : -1.5), y + (k & 2 ? 1.5 : -1.5)) != isWater;
                for (int i = 0; i + 2 < n && !isCovered; i++)
                    isCovered = InTriangle(&av[i * 2], &av[i * 2 + 2], &av[i * 2 + 4], x, y);
                nWater += isWater;
                if (!isEdge && isCovered != isWater) nWrong++;
            }
        EXPECT_GT(nWater, 0) << c.zName;
        EXPECT_EQ(nWrong, 0) << c.zName;
    }
}

TEST_F(FlatWaterTest, TextureCoordinatesStayFixedToTheWorld) {
    FlatWaterLayer* l = Layer();
    l->vScale = 1.0f / 8192.0f;  // one repeat every 2 m
    l->vOffsetU = 0.125f;
    const double vBig = 3.0e8;  // far from the origin, where the fraction must stay exact
    // The coordinates of the polygon's near points (the bottom half of the view) for a camera at
    // (x, y): u when isU, else v.
    auto Near = [&](double x, double y, bool isU) {
        TransContext t = FlatWater_Camera(x, y, ptWater->vZPos + 20 * kMetre, 0.4, -0.5, 0.0);
        float av[FLATWATER_MAX_STRIP * 2];
        int32 n = Polygon(t, av);
        QVertex atOut[FLATWATER_MAX_STRIP];
        FlatWater_BuildVertices(ptWater, l, &t, av, n, atOut);
        std::vector<double> a;
        for (int32 i = 0; i < n; i++)
            if (atOut[i].y > 300.0f) a.push_back(isU ? atOut[i].u : atOut[i].v);
        return a;
    };
    std::vector<double> a = Near(vBig, 0, true), b = Near(vBig + 8192.0, 0, true), c = Near(vBig + 4096.0, 0, true),
                        d = Near(0, -vBig, false), e = Near(0, -vBig + 2048.0, false);
    ASSERT_GE(a.size(), 2u);
    // How far q lies on from p, in whole textures taken away (-0.5 .. 0.5).
    auto On = [](double p, double q) { return q - p - std::round(q - p); };
    for (size_t i = 0; i < a.size(); i++) {
        // A whole repeat further: the same place on the texture; half a repeat: half a texture on.
        EXPECT_NEAR(On(a[i], b[i]), 0.0, 1e-3);
        EXPECT_NEAR(std::fabs(On(a[i], c[i])), 0.5, 1e-3);
        EXPECT_NEAR(On(d[i], e[i]), 0.25, 1e-3);
    }
}

TEST_F(FlatWaterTest, DepthsBelowAMetreCountAsAMetreAndTheFogGrowsPerBucket) {
    Render_SetFog(0.5f, 0.5f, 0.5f, 0.002f);
    ptWater->avFogColour[2] = 1.0f;
    const float vStep = 0.002f * 2000.0f / 256.0f;
    // The screen's middle looking straight down sees the plane at the camera's height.
    const struct {
        double vHeight;
        float vDepth, vFog;
    } at[] = {
        {0.5 * kMetre, 4096.0f, 0.0f},
        {10.0 * kMetre, 40960.0f, 0.0f},
        {70000.0, 70000.0f, 0.0f},                          // bucket 128
        {81920.0, 81920.0f, 0.0f},                          // bucket 130: 1.25 x 2^16
        {98304.0, 98304.0f, vStep * 2},                     // bucket 132: 1.5 x 2^16
        {131072.0, 131072.0f, vStep * 6},                   // bucket 136
        {67108864.0, 67108864.0f, 1.0f},                    // bucket 208: all fog
    };
    for (const auto& c : at) {
        TransContext t = FlatWater_Camera(0, 0, ptWater->vZPos + c.vHeight, 0.0, -kPi / 2, 0.0);
        float av[2] = {t.vCentreX, t.vCentreY};
        QVertex tOut;
        FlatWater_BuildVertices(ptWater, nullptr, &t, av, 1, &tOut);
        EXPECT_NEAR(tOut.z, c.vDepth, c.vDepth * 1e-5f) << c.vHeight;
        EXPECT_NEAR(tOut.w, c.vFog, 1e-5f) << c.vHeight;
        EXPECT_EQ(tOut.b, 1.0f);
        EXPECT_EQ(tOut.u + tOut.v, 0.0f);
    }
    EXPECT_EQ(Float_Log2Bucket(98304.0f), 132);
}

TEST_F(FlatWaterTest, ARayAlongThePlaneTakesItsCoordinatesUnderTheCamera) {
    FlatWaterLayer* l = Layer();
    l->vScale = 1.0f / 4096.0f;
    // Level: the screen's middle row looks along the plane.
    TransContext t = FlatWater_Camera(2048.0, 1024.0, ptWater->vZPos + 5 * kMetre, 0.0, 0.0, 0.0);
    float av[2] = {t.vCentreX, t.vCentreY};
    QVertex tOut;
    FlatWater_BuildVertices(ptWater, l, &t, av, 1, &tOut);
    EXPECT_FLOAT_EQ(tOut.u, 0.5f);
    EXPECT_FLOAT_EQ(tOut.v, 0.25f);
    EXPECT_EQ(tOut.z, 4096.0f);
}

// Each layer is one draw that writes depth, with its texture; the fog one more, over it, untextured.
TEST_F(FlatWaterTest, EachLayerAndTheFogAreOneDrawOnTheDevice) {
    ScratchFolder tFolder;
    ScratchFolder::Put("w.tga", TargaFileHeader(2, 0, 0, 0, 0, 1, 1, 32, 8) + std::string("\x80\x40\x20\xFF", 4));
    FlatWaterLayer *a = Layer(), *b = Layer();
    snprintf(a->zTextureName, sizeof(a->zTextureName), "w.tga");
    Update(a);
    ASSERT_EQ(a->isLoaded, 1);
    (void)b;
    TransContext t = FlatWater_Camera(0, 0, ptWater->vZPos + 10 * kMetre, 0.2, -0.2, 0.1);
    TransContext_SetActive(&t);
    float av[FLATWATER_MAX_STRIP * 2];
    const int32 n = Polygon(t, av);
    ASSERT_GE(n, 4);
    D3D8_ClearCalls();
    Enter(ptWater);
    struct Draw {
        uint32_t nTriangles, nZEnable, nZWrite;
        const void* pxTexture;
    };
    std::vector<Draw> atDraw;
    uint32_t nZEnable = 0, nZWrite = 0;
    const void* pxTexture = nullptr;
    for (const D3D8Call& k : D3D8_GetCalls()) {
        if (k.eOp == D3D8OP_SETRENDERSTATE && k.a == D3DRS_ZENABLE) nZEnable = k.b;
        if (k.eOp == D3D8OP_SETRENDERSTATE && k.a == D3DRS_ZWRITEENABLE) nZWrite = k.b;
        if (k.eOp == D3D8OP_SETTEXTURE && k.a == 0) pxTexture = k.p;
        if (k.eOp == D3D8OP_DRAWINDEXEDUP) atDraw.push_back({k.e, nZEnable, nZWrite, pxTexture});
        if (k.eOp == D3D8OP_DRAWUP) atDraw.push_back({k.c, nZEnable, nZWrite, pxTexture});
    }
    ASSERT_EQ(atDraw.size(), 3u);
    for (const Draw& d : atDraw) EXPECT_EQ(d.nTriangles, (uint32_t)(n - 2));
    EXPECT_NE(atDraw[0].pxTexture, nullptr);
    EXPECT_EQ(atDraw[1].pxTexture, nullptr);
    EXPECT_EQ(atDraw[2].pxTexture, nullptr);
    EXPECT_TRUE(atDraw[0].nZEnable && atDraw[0].nZWrite && atDraw[1].nZWrite);
    EXPECT_EQ(atDraw[2].nZEnable, 0u);
    // No layer: nothing at all.
    QTask_Delete(&a->tQTask);
    QTask_Delete(&b->tQTask);
    D3D8_ClearCalls();
    Enter(ptWater);
    EXPECT_EQ(D3D8_CountCalls(D3D8OP_DRAWINDEXEDUP) + D3D8_CountCalls(D3D8OP_DRAWUP), 0);
}

}  // namespace
