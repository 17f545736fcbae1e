// What a human sees through its view, drawn through the gl backend: in first person the arms and
// the rifle of the first-person model "005_01_1" in the lower right; zoomed, the model is gone and
// another human 6 m ahead grows; in third person the model is not drawn. Each picture is checked
// against its reference (tests/fixtures/gameplay) and by its probe pixels.
#include "app/levelqtaskid.h"
#include "app/taskfiles.h"
#include "base/appcontext.h"
#include "game/gameservices.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/view/humancamera.h"
#include "gameplay/humans/view/humanview.h"
#include "gameplay/levelobjects_fixture.h"
#include "world/gl/hero_scene_gl_fixture.h"

namespace {

class HumanViewGlTest : public HeroSceneGlTest {
protected:
    void SetUp() override {
        if (!StartGl("HumanViewGlTest")) GTEST_SKIP() << "no offscreen video driver";
        ObjectEvents_Register();
        HumanView_RegisterTaskType();
        HumanCamera_RegisterTaskType();
        Human_RegisterTaskTypes();
        isRegistered = true;
        AppContext_SetUseCompiledScripts(0);
        AppContext_SetQVMOnly(0);
        SetUpHeroScene(ZUL_HUMAN_MODELS);
    }
    void TearDown() override {
        if (ptRoot) QTask_Delete(ptRoot), ptRoot = nullptr;
        LevelQTaskID_ClearAll();
        if (isRegistered) {
            Human_UnregisterTaskTypes();
            HumanCamera_UnregisterTaskType();
            HumanView_UnregisterTaskType();
            ObjectEvents_Unregister();
        }
        ViewportGlTest::TearDown();
    }
    static QTask* T(Human* h) { return reinterpret_cast<QTask*>(h); }
    // The viewer at the origin facing +y and the other human 6 m ahead, turned to show its side.
    void Level() {
        ScratchFolder::Put("level.qsc", LevelObjects_Declare("Human") +
                                            "Task_New(3, \"Human\", \"\", 0, 0, 0, 0, \"holst_1\", 0, \"\");\n"
                                            "Task_New(4, \"Human\", \"\", 0, 24576, 0, 0.7, \"holst_1\", 0, \"\");\n");
        Level_RunScript("LOCAL:level.qsc", ptRoot, 0);
        ASSERT_STREQ(Level_GetLastError(), "");
        h = Human_From(LevelQTaskID_GetTask(3));
        ASSERT_NE(h, nullptr);
        v = HumanView_FromHuman(h);
        ASSERT_NE(v, nullptr);
        ASSERT_NE(v->tBoneDynCubeObj.tModelObj.ptModel, nullptr) << "the first-person model loads";
        HumanView_EnableObject(v);
        c = HumanCamera_New(ptRoot, &tCamera);
        ASSERT_TRUE(HumanCamera_AttachToHuman(c, T(h)));
        HumanCamera_SetGameCamera(&c->tQTask);
    }
    // A tick of the view and the camera, then the frame.
    PngImage Look() {
        HumanView_Update(v, h);
        HumanView_ComputeCamera(v, h, 1);
        QTask_TriggerQTaskEventNoContext(&v->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.tQTask, QTASK_EVENT_RUN);
        HumanCamera_Run(c);
        HumanCamera_RunFrame(c);
        return Frame();
    }
    // Pixels of a rectangle that differ from the clear colour.
    static int Drawn(const PngImage& p, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) {
                const unsigned char* c = &p.anRgb[3 * (y * p.nWidth + x)];
                n += std::abs(c[0] - 40) + std::abs(c[1] - 56) + std::abs(c[2] - 72) > 24;
            }
        return n;
    }
    bool isRegistered = false;
    Human* h = nullptr;
    HumanView* v = nullptr;
    HumanCamera* c = nullptr;
};

TEST_F(HumanViewGlTest, TheArmsAndRifleShowInFirstPersonAndGoWhenZoomedOrInThirdPerson) {
    Level();
    PngImage tEyes = Look();
    ExpectReference(tEyes, "gameplay/human_view_eyes.png");
    const int nModel = Drawn(tEyes, 320, 300, 640, 480);  // the lower right: hands and rifle
    const int nFar = Drawn(tEyes, 280, 160, 360, 300);    // round the other human
    EXPECT_GT(nModel, 2000) << "the arms and the rifle are drawn";
    EXPECT_GT(nFar, 50) << "the other human is seen";

    // Zoomed to a quarter of the tangent: no model, the other human four times as tall.
    v->isZoomMode = 1;
    v->vFOV = v->vIdealFOV = 0.25f;
    PngImage tZoomed = Look();
    ExpectReference(tZoomed, "gameplay/human_view_zoomed.png");
    EXPECT_LT(Drawn(tZoomed, 400, 420, 640, 480), 200) << "the model is gone";
    EXPECT_GT(Drawn(tZoomed, 0, 0, 640, 480), 8 * nFar) << "the far human grows";

    // Third person: the camera orbits behind; the model is not drawn, the body is.
    HumanView_ResetFov(v);
    h->isThirdPerson = 1;
    PngImage tThird = Look();
    EXPECT_EQ(HumanView_IsModelShown(v), 0);
    ExpectReference(tThird, "gameplay/human_view_third.png");
}

}  // namespace
