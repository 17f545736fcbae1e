// A breaking pane drawn through the gl backend: a pane of 1 m, 4 m in front of the camera of the
// hero's scene and facing it, shot a little off its middle; its shards right after the break and
// twelve ticks later, fallen and faded, each against its reference picture
// (tests/fixtures/gameplay) and probed where they must show.
#include <cmath>
#include <vector>

#include "game/game.h"
#include "gameplay/weapons/effects/glassshatter.h"
#include "world/gl/hero_scene_gl_fixture.h"

namespace {

class GlassGlTest : public HeroSceneGlTest {
protected:
    Game tGame{};
    bool isRegistered = false;
    // The pane: 1 m square in its own x-z plane, its front facing its +y.
    std::vector<float> avVertex;
    std::vector<uint16> anIndex = {0, 1, 2, 0, 2, 3};

    void SetUp() override {
        if (!StartGl("GlassGlTest")) GTEST_SKIP() << "no offscreen video driver";
        GlassShatter_RegisterTaskType();
        isRegistered = true;
        SetUpHeroScene(ZUL_HUMAN_MODELS);
        tGame.ptWorld = ptWorld;
        Game_ptGame = &tGame;
        const float h = 2048.0f;
        const float at[4][3] = {{-h, 0, -h}, {h, 0, -h}, {h, 0, h}, {-h, 0, h}};
        for (const auto& v : at) avVertex.insert(avVertex.end(), {v[0], v[1], v[2], 0, 0, 0, 0, 0});
    }
    void TearDown() override {
        if (ptRoot) QTask_Delete(ptRoot), ptRoot = nullptr;
        Game_ptGame = nullptr;
        if (isRegistered) GlassShatter_UnregisterTaskType();
        ViewportGlTest::TearDown();
    }
    // The pixels that differ from the clear colour, and the mean row of them.
    static int Lit(const PngImage& t, double* pvMeanRow) {
        int n = 0;
        double vRows = 0.0;
        for (int y = 0; y < t.nHeight; y++)
            for (int x = 0; x < t.nWidth; x++) {
                const unsigned char* c = &t.anRgb[((size_t)y * t.nWidth + x) * 3];
                if (std::abs(c[0] - 40) + std::abs(c[1] - 56) + std::abs(c[2] - 72) > 30) n++, vRows += y;
            }
        if (pvMeanRow) *pvMeanRow = n ? vRows / n : 0.0;
        return n;
    }
};

TEST_F(GlassGlTest, ABrokenPaneFallsApartAndFades) {
    GlassMesh tMesh = {avVertex.data(), 8, 4, anIndex.data(), 2};
    GlassBreak k{};
    k.tPosition = {0.0, 0.0, 4096.0};
    // Turned a quarter about z: the pane's front (+y) faces the camera (-x).
    Math_MatrixRotationZ(&k.tOrientation, 3.14159265f / 2.0f);
    k.tHitDirection = {0.0f, -10.0f, 0.0f};
    k.tCentre = k.tOrigin = {300.0f, 0.0f, 200.0f};
    k.tPlane = {0.0f, 1.0f, 0.0f};
    k.vSpeed = 10.0f;
    k.isCull = 0;
    GlassShatter* g = GlassShatter_Break(ptRoot, &tMesh, &k, nullptr);
    ASSERT_NE(g, nullptr);
    ASSERT_GT(g->nShards, 20);
    QTask_TriggerQTaskEventNoContext(&g->tQTask, QTASK_EVENT_RUN);
    PngImage tBroken = Frame();
    ExpectReference(tBroken, "gameplay/glass_broken.png");
    double vRowBroken = 0.0;
    const int nBroken = Lit(tBroken, &vRowBroken);
    EXPECT_GT(nBroken, 5000) << "the pane's shards cover much of the middle";
    for (int i = 0; i < 12; i++) QTask_TriggerQTaskEventNoContext(&g->tQTask, QTASK_EVENT_RUN);
    PngImage tFallen = Frame();
    ExpectReference(tFallen, "gameplay/glass_fallen.png");
    double vRowFallen = 0.0;
    Lit(tFallen, &vRowFallen);
    EXPECT_GT(vRowFallen, vRowBroken + 20.0) << "the shards have fallen (rows count down the screen)";
}

}  // namespace
