// The chimney smoke through the gl backend: a grey column of the levels' smoke sprite rising from
// the generated house's roof, after two seconds of emission, against its reference picture
// (tests/fixtures/render; ZUL_WRITE_FIXTURES=1 writes it anew) and probed where it must show.
#include "gameplay/doors_fixture.h"
#include "gameplay/objects/effects/smoke.h"
#include "render/font.h"
#include "render/gl/meshdraw_gl_fixture.h"
#include "render/renderqueue.h"
#include "world/particle2d.h"

namespace {

class SmokeGlTest : public GlBackendTest<DoorsTest> {
protected:
    SmokeGlTest() : GlBackendTest("SmokeGlTest") {}
    void SetUp() override {
        GlBackendTest::SetUp();
        if (IsSkipped()) return;
        ptSprite = GameSprite_Request("smoke2.spr");
        ASSERT_NE(ptSprite, nullptr);
        ptSprite->ptFont = Font_Load(ZUL_LEVEL_CONTENT "/common/sprites/smoke2.spr");
        ASSERT_NE(ptSprite->ptFont, nullptr);
        Smoke_RegisterTaskType();
        isSmoke = true;
        RenderView_Init(&tView, 8);
    }
    void TearDown() override {
        if (hWnd && !IsSkipped()) {
            RenderView_Free(&tView);
            for (QTask* q = QTask_GetFirstChild(ptRoot); q;) {
                QTask* ptNext = QTask_GetNextSibling(q);
                if (q != ptFlow) QTask_Delete(q);
                q = ptNext;
            }
            if (isSmoke) Smoke_UnregisterTaskType();
            if (ptSprite && ptSprite->ptFont) Font_Free(ptSprite->ptFont), ptSprite->ptFont = nullptr;
        }
        GlBackendTest::TearDown();
    }
    // One frame with the sprites queued in a view over the screen, as the viewport does.
    PngImage Picture() {
        return MeshDrawGl_Shot(&tContext, [this] {
            RenderQueue_Reset();
            RenderViewRect tRect = {0.0f, 0.0f, 640.0f, 480.0f};
            RenderView_SetViewport(&tView, &tRect);
            RenderQueue_InitLists(tView.ptLists, tView.nLists);
            RenderView_Queue(&tView, 1);
            Frame();
            TransContext_Queue(&tContext);
        });
    }
    GameSprite* ptSprite = nullptr;
    RenderView tView{};
    bool isSmoke = false;
};

TEST_F(SmokeGlTest, TheChimneySmokeRisesAboveTheRoof) {
    Building("house");
    Smoke* s = reinterpret_cast<Smoke*>(QTask_New(ptRoot, Smoke_GetTaskType(), nullptr, __FILE__, __LINE__));
    s->tPosition = At(-2, 0, 3.2);
    s->nSprite = 2;
    s->vMinVelocity = 0.6f, s->vMaxVelocity = 1.0f;
    s->vRandomAngle = 0.4f;
    s->vLifeTime = 1.5f, s->vFadeTime = 2.0f;
    s->vParticleSize = 0.6f, s->vSizeDelta = 0.5f;
    s->avColour[0] = s->avColour[1] = s->avColour[2] = 1.6f;
    s->vGenerateFactor = 12.0;
    Apply(s);
    Tick(60);
    ASSERT_GT(Smoke_GetSystem(s)->nCount, 15);
    Look(-2, -12, 4.5, 90.0f);
    PngImage tImage = Picture();
    ExpectReference(tImage, "chimney_smoke.png");
    // Grey over the dark blue screen above the floor line, where the chimney stands.
    int nGrey = 0, nElsewhere = 0;
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++) {
            const unsigned char* p = &tImage.anRgb[((size_t)y * 640 + (size_t)x) * 3];
            const int isGrey = p[0] > 60 && p[1] > 60 && std::abs((int)p[0] - (int)p[1]) < 20;
            if (y >= 180 && y < 270 && x >= 280 && x < 360) nGrey += isGrey;
            else if (y < 260) nElsewhere += isGrey;
        }
    EXPECT_GT(nGrey, 1000) << "the column of smoke";
    EXPECT_LT(nElsewhere, 50) << "nothing but the column above the floor";
}

}  // namespace
