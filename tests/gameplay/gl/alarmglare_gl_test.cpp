// The alarm light's glare and the security camera's lamp through the gl backend: the reflector's
// red glare seen from its front and not from behind, and a camera's green lamp on its lens, each
// against its reference picture (tests/fixtures/render; ZUL_WRITE_FIXTURES=1 writes them anew)
// and probed where it must show.
#include <cmath>

#include "gameplay/alarm_fixture.h"
#include "render/font.h"
#include "render/gl/meshdraw_gl_fixture.h"
#include "render/renderqueue.h"
#include "script/script.h"
#include "world/magicobj.h"

namespace {

class AlarmGlareGlTest : public GlBackendTest<AlarmTest> {
protected:
    AlarmGlareGlTest() : GlBackendTest("AlarmGlareGlTest") {}
    void SetUp() override {
        GlBackendTest::SetUp();
        if (IsSkipped()) return;
        Script_RegisterDynamicIntVariable("LightGate", &nGate);
        MagicObj_SetDefinition("pane", "pane", AlarmLightReflector_GetTaskType(), nullptr);
        // The glare sprite as the levels have it; the draw tints it.
        ptSprite = GameSprite_Request("alarmlight.spr");
        ASSERT_NE(ptSprite, nullptr);
        ptSprite->ptFont = Font_Load(ZUL_LEVEL_CONTENT "/common/sprites/alarmlight.spr");
        ASSERT_NE(ptSprite->ptFont, nullptr);
        RenderView_Init(&tView, 8);
    }
    void TearDown() override {
        if (hWnd && !IsSkipped()) {
            RenderView_Free(&tView);
            if (ptSprite && ptSprite->ptFont) Font_Free(ptSprite->ptFont), ptSprite->ptFont = nullptr;
            if (MagicObjDefinition* p = MagicObj_FindDefinition("pane")) MagicObj_ClearDefinition(p);
            Script_UnregisterDynamicVariable("LightGate");
        }
        GlBackendTest::TearDown();
    }
    // One frame with the objects' sprites queued in a view over the screen, as the viewport does.
    PngImage Glare() {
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
    // The most a colour channel stands above the blue one anywhere in the picture.
    static int MaxOverBlue(const PngImage& t, int c) {
        int n = 0;
        for (size_t i = 0; i < t.anRgb.size(); i += 3) {
            const int v = (int)t.anRgb[i + c] - (int)t.anRgb[i + 2];
            n = v > n ? v : n;
        }
        return n;
    }
    int32 nGate = 1;
    GameSprite* ptSprite = nullptr;
    RenderView tView{};
};

TEST_F(AlarmGlareGlTest, TheGlareShowsFromTheReflectorsFrontOnly) {
    AlarmLight* a = New<AlarmLight>(AlarmLight_GetTaskType());
    a->tPosition = At(10, 0, 3);
    Name(a->zOnModel, "holder", sizeof(a->zOnModel));
    Name(a->zOffModel, "holder", sizeof(a->zOffModel));
    Name(a->zDestroyedModel, "thin", sizeof(a->zDestroyedModel));
    SetExpression(&a->tOnExpression, "LightGate");
    Apply(a);
    QTask* q = a->tInterior.tRigid.tModelObj.ptMagicObjContainer;
    AlarmLightReflector* r = nullptr;
    for (q = q ? QTask_GetFirstChild(q) : nullptr; q && !r; q = QTask_GetNextSibling(q))
        if (QTask_GetType(q) == AlarmLightReflector_GetTaskType()) r = reinterpret_cast<AlarmLightReflector*>(q);
    ASSERT_NE(r, nullptr);
    // Half way between its brightest (facing up in this model) and its darkest: seen from the side.
    r->vAngle = 3.14159265f / 4.0f - 6.0f * 3.14159265f / 180.0f;
    Tick();
    EXPECT_GT(AlarmLightReflector_Glare(r->vAngle), 40.0f);
    const Vector3d& P = r->tMagic.tRigid.tModelObj.tDynCubeObj.tQObj.tPosition;
    const float* o = r->tMagic.tRigid.tModelObj.tOrientation.avM;
    const float vHeading = atan2f(-o[5], -o[2]) * 180.0f / 3.14159265f;
    const double vHorizontal = std::sqrt((double)o[2] * o[2] + (double)o[5] * o[5]);
    ASSERT_GT(vHorizontal, 0.5) << "the reflector faces sideways";
    const double fx = o[2] * 8.0 / vHorizontal, fy = o[5] * 8.0 / vHorizontal;  // 8 m off
    Look(P.vX / M_UNITS + fx, P.vY / M_UNITS + fy, P.vZ / M_UNITS, vHeading);
    PngImage tFront = Glare();
    Look(P.vX / M_UNITS - fx, P.vY / M_UNITS - fy, P.vZ / M_UNITS, vHeading + 180.0f);
    PngImage tBehind = Glare();
    ExpectReference(tFront, "alarm_glare_front.png");
    ExpectReference(tBehind, "alarm_glare_behind.png");
    EXPECT_GT(MaxOverBlue(tFront, 0), 60) << "the red glare";
    EXPECT_LT(MaxOverBlue(tBehind, 0), 60) << "no glare from behind";
}

TEST_F(AlarmGlareGlTest, ACameraShowsItsGreenLampOnTheLens) {
    SCamera* c = New<SCamera>(SCamera_GetTaskType());
    c->tHolderPosition = At(10, 0, 2);
    SetExpression(&c->tOnExpression, "1");
    Apply(c);
    Tick();
    ASSERT_TRUE(c->isOn);
    Look(10, 4, 2, -90.0f);
    PngImage tImage = Glare();
    ExpectReference(tImage, "scamera_lamp.png");
    EXPECT_GT(MaxOverBlue(tImage, 1), 60) << "the green lamp";
    EXPECT_LT(MaxOverBlue(tImage, 0), 60) << "no red while nothing is detected";
}

}  // namespace
