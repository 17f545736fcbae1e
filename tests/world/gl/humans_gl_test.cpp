// The hero of content/humans (the package the world's tests convert) through the gl backend, as a
// level shows a placed bone object: an editor bone object of "holst_1" playing its animation, drawn
// through a full-screen viewport under the level's light, seen from its left and front. Standing and
// half a stride into the walk, each against its reference picture (tests/fixtures/world).
#include <cmath>

#include "app/taskparams.h"
#include "environment/globallight.h"
#include "viewport_gl_fixture.h"
#include "world/editboneobj.h"

namespace {

const double kMetre = 4096.0;

class HumansGlTest : public ViewportGlTest {
protected:
    void SetUp() override {
        if (!StartGl("HumansGlTest")) GTEST_SKIP() << "no offscreen video driver";
        LoadPackage(ZUL_HUMAN_MODELS, "humans");
        InitModels();
        Display_SetClearColour(40, 56, 72);
        // The level's light: one keyframe, every category lit normally, no fog.
        QTask* ptLight = QTask_New(ptRoot, GlobalLight_GetType(), nullptr, __FILE__, __LINE__);
        GlobalLightKeyframe* k = reinterpret_cast<GlobalLightKeyframe*>(
            QTask_New(ptLight, GlobalLightKeyframe_GetType(), nullptr, __FILE__, __LINE__));
        for (GlobalLightKeyCategory& c : k->atCategory)
            for (int32 i = 0; i < 3; i++) c.avAmbient[i] = 1.0f, c.avFogColour[i] = 0.8f;
        QTask_TriggerQTaskEvent(&k->tQTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
        // The camera 4 m to the figure's left (-x), 1 m up, looking at it along +x, z up.
        Camera_ResetCandidate(&tCamera);
        Matrix3 tLook{{0, 0, 1, -1, 0, 0, 0, -1, 0}, 0};
        Vector3d tAt{-4.0 * kMetre, 0.0, 1.0 * kMetre};
        Camera_OfferCandidate(&tCamera, 1, &tAt, &tLook, 0.6f, 1.0f, 300.0f, nullptr, 12.0f, 0);
        ptViewport = Viewport_Create(ptRoot, 0, 0, 1, 1, ptWorld, &tCamera, nullptr, 1.0f);
    }
    // The hero at the origin playing an animation from its start, its eyes never blinking.
    EditBoneObj* Hero(const char* zAnimation) {
        EditBoneObj* o = reinterpret_cast<EditBoneObj*>(QTask_New(ptRoot, EditBoneObj_GetType(), nullptr, __FILE__, __LINE__));
        const char* const azSet[2][2] = {{"Model", "holst_1"}, {"Animation list", zAnimation}};
        for (const auto& az : azSet) {
            ParamListEntry* e = ParamList_Find(EditBoneObj_GetParameterList(), az[0]);
            EXPECT_NE(e, nullptr) << az[0];
            const char* zValue = az[1];
            if (e) ParamType_CallEvent(e->eType, reinterpret_cast<uint8*>(o) + e->nOffset, PARAM_EVENT_SET, &zValue);
        }
        o->isBlinking = 0;
        // Turned 40 degrees towards the camera, so that both arms and legs show.
        const float c = cosf(0.7f), s = sinf(0.7f);
        o->tOrientationParam = Matrix3{{c, -s, 0, s, c, 0, 0, 0, 1}, 0};
        int32 isLoading = 0;
        QTask_TriggerQTaskEvent(&o->tBone.tModelObj.tDynCubeObj.tQObj.tQTask, TaskParams_GetUpdateInternalDataEvent(), &isLoading);
        return o;
    }
    void Run(EditBoneObj* o, int32 nTicks) {
        for (int32 t = 0; t < nTicks; t++) QTask_TriggerQTaskEventNoContext(&o->tBone.tModelObj.tDynCubeObj.tQObj.tQTask, QTASK_EVENT_RUN);
    }
    static void ExpectReference(const PngImage& tImage, const char* zName) {
        PngImage tReference;
        const std::string zPath = std::string(ZUL_FIXTURES) + "/world/" + zName;
        ASSERT_TRUE(Png_Reference(zPath, tImage, &tReference)) << zPath;
        EXPECT_LE(Png_CountOff(tImage, tReference), 60) << "pixels off " << zName;
    }

    CameraChoice tCamera{};
};

TEST_F(HumansGlTest, TheHeroStandsAndWalks) {
    EditBoneObj* o = Hero("stand");
    ASSERT_NE(o->ptCurrent, nullptr);
    Run(o, 10);
    PngImage tStand = Frame();
    ExpectReference(tStand, "human_stand.png");
    QTask_Delete(&o->tBone.tModelObj.tDynCubeObj.tQObj.tQTask);
    // Half a stride in: the right leg forward, the left one back, the arms the other way.
    o = Hero("stand_walk_forward");
    ASSERT_NE(o->ptCurrent, nullptr);
    Run(o, 15);
    PngImage tWalk = Frame();
    ExpectReference(tWalk, "human_walk.png");
    EXPECT_GT(Png_CountOff(tStand, tWalk), 500) << "the walk moves legs and arms out of the stand";
}

}  // namespace
