// Lens flares: items placed on the axis from the light through the screen centre, the mirrored
// quarters, the visibility smoothed from frame to frame, the sprite index held to the ten flare
// textures and the textures found by their numbered names.
#include <cmath>
#include <string>
#include <vector>

#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "base/file.h"
#include "base/resource.h"
#include "render/render_fixture.h"
#include "render/strip_recorder.h"
#include "render/texture.h"
#include "support/scratch_folder.h"
#include "world/lensflare.h"
#include "world_fixture.h"

namespace {

std::vector<RecordedStrip>& g_atStrips = RecordedStrips();

void Put16(std::string* z, uint32 n) {
    z->push_back((char)(n & 0xFF));
    z->push_back((char)(n >> 8 & 0xFF));
}
void Put32(std::string* z, uint32 n) {
    Put16(z, n & 0xFFFF);
    Put16(z, n >> 16);
}

// A 2 x 2 texture file of 32-bit pixels.
std::string TextureFile(void) {
    std::string z = "VARK";
    Put32(&z, 11);
    Put32(&z, TEXFORMAT_8888);
    Put32(&z, 0);
    Put32(&z, 0);
    for (uint32 n : {7u, 2u, 2u, 2u, 2u, 4u}) Put16(&z, n);
    return z + std::string(16, '\x7F');
}

class LensflareTest : public RenderTest {
protected:
    // The game's start-up on to the lens flares' types: files, textures, tasks, the object base
    // types, the parameter and task-file modules.
    LensflareTest() { zLastRow = "Lensflare_RegisterTaskTypes"; }
    void SetUp() override {
        Open();
        SetMode(640, 480);
        ptWorld = World_Create(64);
        World_ptCurrentWorld = ptWorld;
        StripRecorder_Install(Direct3D_GetRenderMode());
        RenderView_Init(&tView, 1);
        RenderViewRect tRect = {0, 0, 640, 480};
        RenderView_SetViewport(&tView, &tRect);
        RenderView_Queue(&tView, 0);
        TransContext tContext{};
        const float afAxes[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
        std::copy(afAxes, afAxes + 9, tContext.afAxes);
        tContext.vTanY = 0.75f;
        tContext.vScaleX = tContext.vScaleY = 320.0f;
        tContext.vCentreX = 320.0f, tContext.vCentreY = 240.0f;
        tContext.nLayer = 1;
        TransContext_SetActive(&tContext);
        // A registered resource, as the common package's textures are.
        zTexture = TextureFile();
        Resource_AddROM("lens03.tex", (int32)zTexture.size(), &zTexture[0]);
        ScratchFolder::Put("lens04.tex", zTexture);  // a loose file is not a resource: not found
        Lensflare_LoadTextures("lens0");
        ptFlare = reinterpret_cast<Lensflare*>(QTask_New(nullptr, Lensflare_GetType(), nullptr, __FILE__, __LINE__));
    }
    void TearDown() override {
        QTask_Delete(&ptFlare->tObj.tQObj.tQTask);
        Lensflare_FreeTextures();
        RenderQueue_ResetViews();
        RenderView_Free(&tView);
        World_ptCurrentWorld = nullptr;
        World_Delete(ptWorld);
        RenderTest::TearDown();
    }
    ScratchFolder tFolder;
    std::string zTexture;
    LensflareItem* AddItem(float vPosition, int32 nSprite, bool isMirror) {
        QTask* pt = QTask_New(&ptFlare->tObj.tQObj.tQTask, LensflareItem_GetType(), nullptr, __FILE__, __LINE__);
        LensflareItem* p = reinterpret_cast<LensflareItem*>(pt);
        p->vPosition = vPosition;
        p->nSpriteIndex = nSprite;
        p->isMirror = isMirror;
        QTask_TriggerQTaskEvent(pt, TaskParams_GetUpdateInternalDataEvent(), nullptr);
        return p;
    }
    void Draw(void) { QTask_TriggerQTaskEvent(&ptFlare->tObj.tQObj.tQTask, QTASK_EVENT_ENTER, nullptr); }
    World* ptWorld = nullptr;
    RenderView tView;
    Lensflare* ptFlare = nullptr;
};

TEST_F(LensflareTest, TexturesAreFoundByTheirNumberedNames) {
    for (int32 i = 0; i < LENSFLARE_TEXTURES; i++) EXPECT_EQ(Lensflare_GetTexture(i) != nullptr, i == 3) << i;
    struct Case {
        int32 nIndex, nStored;
        bool isTextured;
    } atCases[] = {{12, 9, false}, {-3, 0, false}, {3, 3, true}};
    for (const Case& c : atCases) {
        LensflareItem* p = AddItem(0, c.nIndex, true);
        EXPECT_EQ(p->nSpriteIndex, c.nStored);
        EXPECT_EQ(p->ptTexture != nullptr, c.isTextured);
    }
    EXPECT_EQ(ptWorld->ptAlwaysDrawnObjects, &ptFlare->tObj);
    EXPECT_EQ(ptFlare->tObj.nRenderList, 0);
}

// A light straight ahead projects onto the centre, whose mirror is itself: every item sits on the
// light, its four quarters sharing the corner there.
TEST_F(LensflareTest, ALightStraightAheadPutsEveryItemOnIt) {
    ptFlare->tDirection = {0, 1, 0};
    AddItem(0.0f, 3, true);
    AddItem(1.0f, 3, true);
    AddItem(0.5f, 5, true);  // no texture: skipped
    Draw();
    ASSERT_EQ(g_atStrips.size(), 8u);
    for (const RecordedStrip& s : g_atStrips) {
        EXPECT_EQ(s.atVertex[0].x, 320.0f);
        EXPECT_EQ(s.atVertex[0].y, 240.0f);
        EXPECT_EQ(s.nFlags, LENSFLARE_ITEM_FLAGS);
        EXPECT_EQ(s.nList, -1);
        EXPECT_EQ(s.ptTexture, Lensflare_GetTexture(3));
        EXPECT_FLOAT_EQ(s.atVertex[0].r, 0.2f);  // the first frame's visibility
        EXPECT_FLOAT_EQ(s.atVertex[0].z, 409.59f);
    }
    // The quarters run right-down, left-down, right-up and left-up from the centre.
    EXPECT_FLOAT_EQ(g_atStrips[0].atVertex[3].x, 320.0f + 64 * 0.99f);
    EXPECT_FLOAT_EQ(g_atStrips[1].atVertex[3].x, 320.0f - 64 * 0.99f);
    EXPECT_FLOAT_EQ(g_atStrips[2].atVertex[3].y, 240.0f - 64 * 0.99f);
    EXPECT_FLOAT_EQ(g_atStrips[3].atVertex[3].u, 0.99f);
}

TEST_F(LensflareTest, AnItemHalfwaySitsAtTheCentreAndWithoutMirrorIsOneQuarter) {
    ptFlare->tDirection = {0.5f, 1, 0};  // projects to x 480
    AddItem(0.5f, 3, false);
    Draw();
    ASSERT_EQ(g_atStrips.size(), 1u);
    EXPECT_EQ(g_atStrips[0].atVertex[0].x, 320.0f);
    EXPECT_EQ(g_atStrips[0].atVertex[0].y, 240.0f);
    EXPECT_GT(g_atStrips[0].atVertex[3].x, 320.0f);
    EXPECT_GT(g_atStrips[0].atVertex[3].y, 240.0f);
}

// Behind the camera the target is 0: the visibility falls by 0.8 a frame, and once below 0.01
// nothing is drawn.
TEST_F(LensflareTest, VisibilityDecaysOutsideTheView) {
    ptFlare->tDirection = {0, 1, 0};
    AddItem(0.0f, 3, false);
    Draw();
    EXPECT_FLOAT_EQ(ptFlare->vVisibility, 0.2f);
    ptFlare->tDirection = {0, -1, 0};
    int nDrawnFrames = 0;
    for (int i = 0; i < 20; i++) {
        g_atStrips.clear();
        Draw();
        nDrawnFrames += !g_atStrips.empty();
    }
    EXPECT_EQ(nDrawnFrames, 13);  // 0.2 x 0.8^13 = 0.011, x 0.8^14 = 0.0088
    Lensflare_SetEnabled(0);
    ptFlare->tDirection = {0, 1, 0};
    ptFlare->vVisibility = 1.0f;
    g_atStrips.clear();
    Draw();
    EXPECT_TRUE(g_atStrips.empty());
    Lensflare_SetEnabled(1);
}

}  // namespace
