// A forest of 10,000 trees (the render tests' converted box, stood up) drawn through the forest
// renderer on the gl backend: still, bent by a steady wind, and in the lightmap pass, where every
// tree is black. Each frame is checked against its reference picture (tests/fixtures/environment;
// ZUL_WRITE_FIXTURES=1 writes new ones) and the pictures against each other.
#include <cmath>
#include <cstring>

#include "environment/forest.h"
#include "environment/forestrender.h"
#include "render/gl/meshdraw_gl_fixture.h"

namespace {

int Wind(float, float, float, ForestWindState* ptOut) {
    ptOut->vWx = 1.0f;
    ptOut->vWy = 0.0f;
    ptOut->vNear = 0.0f;
    ptOut->avValue[0] = ptOut->avValue[1] = 1.0f;
    ptOut->avSlope[0] = ptOut->avSlope[1] = 0.0f;
    return 1;
}

void PutWord(std::vector<uint8>* an, const void* p) {
    const uint8* b = static_cast<const uint8*>(p);
    an->insert(an->end(), b, b + 4);
}

}  // namespace

class ForestGlTest : public MeshDrawGlTest {
protected:
    void SetUp() override {
        MeshDrawGlTest::SetUp();
        if (IsSkipped()) return;
        Forest_AllocPlanes();
        ForestRender_Init();
        // The camera 12 m up and 20 m before the forest, looking along +y and 25 degrees down.
        float c = cosf(0.436332f), s = sinf(0.436332f);
        Matrix3 tLook{{1, 0, 0, 0, -s, c, 0, -c, -s}, 0};
        Vector3d tAt{0, -95.0 * 4096.0, 12.0 * 4096.0};
        TransContext_Build(&tContext, &tLook, &tAt, 1.0f);
        f = new Forest();
        f->vAreaSize = 160.0f;
        f->vRadius = 1.0f;
        f->vHeight = 1.3f;
        f->vCutoff = 400.0f * 4096.0f;
        f->nWindLods = 5;
        f->tProxy.tModelObj.ptModel = MTP_GetVirModel("box1");
        ModelObj_InitInstance(&f->tProxy.tModelObj, nullptr);
        f->tProxy.tModelObj.ptModel = MTP_GetVirModel("box1");
        // 100 x 100 trees 1.5 m apart, each turned a little about the vertical, y up made z up.
        f->nTrees = 10000;
        f->atTrees = new ForestTree[10000];
        for (int i = 0; i < 100; i++)
            for (int j = 0; j < 100; j++) {
                ForestTree& t = f->atTrees[i * 100 + j];
                t.tPosition = Vector3{(float)((j - 49.5) * 1.5 * 4096.0), (float)((i - 49.5) * 1.5 * 4096.0), 0.0f};
                Math_MatrixRotation(&t.tOrientation, 1.5707963f, 0.0f, 0.37f * (float)((i * 7 + j * 3) % 11));
                t.vScale = Vector3{4096.0f, 4096.0f, 4096.0f};
                t.nLightColour = 0x40A040u + (uint32)((i * 13 + j * 5) % 64) * 0x010000u;
            }
        Forest_BuildTree(f);
        Forest_UpdateHeightBounds(f);
        ModelObj_SetCutoffFactor(1000.0f);
    }
    void TearDown() override {
        if (hWnd) {
            ModelObj_SetCutoffFactor(MODELOBJ_DEFAULT_CUTOFF);
            ForestRender_SetWindQuery(nullptr);
            ForestRender_SetWind(0);
            ForestRender_Shutdown();
            Forest_FreePlanes();
            delete[] f->atTrees;
            delete[] f->atNodes;
            delete[] f->atStack;
            delete f;
        }
        MeshDrawGlTest::TearDown();
    }
    // The wind entries of the box's upper part (its small top box): channel 0, bending along x.
    void GiveWind() {
        MeshHeader* H = MTP_FindModelResource("box1")->ptHeader;
        ModelFileMesh& m = H->tFile;
        std::vector<uint8> an(64, 0);
        uint32 nCount = 0;
        std::vector<uint8> anEntries;
        for (uint32 v = 0; v < m.avVertex.size() / 8; v++) {
            if (m.avVertex[v * 8 + 1] < 1.0f) continue;
            float e[3] = {0.0005f, 0.0f, 0.0005f};
            PutWord(&anEntries, &v);
            for (float x : e) PutWord(&anEntries, &x);
            nCount++;
        }
        memcpy(an.data(), &nCount, 4);
        an.insert(an.end(), anEntries.begin(), anEntries.end());
        m.tMorph.isPresent = 1;
        m.tMorph.anData = an;
        ForestRender_SetWind(1);
        ForestRender_SetWindQuery(Wind);
    }
    PngImage Draw(int32 nMode) {
        return Frame([&] { Forest_Draw(f, nMode); });
    }
    Forest* f = nullptr;
};

TEST_F(ForestGlTest, TenThousandTreesStillAndInTheWind) {
    PngImage tClear = Frame([] {});
    PngImage tStill = Draw(FORESTMODE_VIEW);
    Expect(tStill, "forest_still.png", {{4, 4, 0, 0, 64, 0}});
    EXPECT_GT(Png_CountOff(tStill, tClear), 40000);
    // A new model table: the wind entries are read when a model is first used.
    ForestRender_Shutdown();
    ForestRender_Init();
    GiveWind();
    PngImage tWind = Draw(FORESTMODE_VIEW);
    Expect(tWind, "forest_wind.png", {{4, 4, 0, 0, 64, 0}});
    EXPECT_GT(Png_CountOff(tWind, tStill), 2000);
}

TEST_F(ForestGlTest, TheLightmapPassDrawsEveryTreeBlack) {
    PngImage tClear = Frame([] {});
    PngImage tDark = Draw(FORESTMODE_LIGHTMAP);
    Expect(tDark, "forest_lightmap.png", {{4, 4, 0, 0, 64, 0}});
    int nBlack = 0, nOther = 0;
    for (size_t i = 0; i < tDark.anRgb.size(); i += 3) {
        bool isClear = tDark.anRgb[i] == tClear.anRgb[i] && tDark.anRgb[i + 1] == tClear.anRgb[i + 1] &&
                       tDark.anRgb[i + 2] == tClear.anRgb[i + 2];
        if (isClear) continue;
        if (tDark.anRgb[i] == 0 && tDark.anRgb[i + 1] == 0 && tDark.anRgb[i + 2] == 0)
            nBlack++;
        else
            nOther++;
    }
    EXPECT_GT(nBlack, 40000);
    EXPECT_LT(nOther, nBlack / 50);
}
