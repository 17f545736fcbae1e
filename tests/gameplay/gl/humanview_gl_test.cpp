// What a human sees through its view, drawn through the gl backend: in first person the arms of
// the first-person model "005_01_1" at the bottom (this human holds no weapon, so its hands are
// empty); zoomed, the model is gone and
// another human 6 m ahead grows; in third person the model is not drawn. Each picture is checked
// against its reference (tests/fixtures/gameplay) and by its probe pixels.
#include "gameplay/gl/human_gl_fixture.h"

namespace {

class HumanViewGlTest : public HumanGlTest {
protected:
    void SetUp() override { StartHumans("HumanViewGlTest"); }
    // The viewer at the origin facing +y and the other human 6 m ahead, turned to show its side.
    void Level() {
        h = LevelHumans(Hero(3, 0, "0") + Hero(4, 24576, "0.7"), 3);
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
    Human* h = nullptr;
    HumanView* v = nullptr;
    HumanCamera* c = nullptr;
};

TEST_F(HumanViewGlTest, TheArmsShowInFirstPersonAndGoWhenZoomedOrInThirdPerson) {
    Level();
    PngImage tEyes = Look();
    ExpectReference(tEyes, "gameplay/human_view_eyes.png");
    const int nModel = Drawn(tEyes, 320, 300, 640, 480);  // the lower right: the right arm and hand
    const int nFar = Drawn(tEyes, 280, 160, 360, 300);    // round the other human
    EXPECT_GT(nModel, 2000) << "the arms are drawn";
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
