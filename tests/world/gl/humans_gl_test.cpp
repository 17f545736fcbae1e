// The hero of content/humans (the package the world's tests convert) through the gl backend, as a
// level shows a placed bone object: an editor bone object of "holst_1" playing its animation, drawn
// through a full-screen viewport under the level's light, seen from its left and front. Standing and
// half a stride into the walk, each against its reference picture (tests/fixtures/world).
#include <cmath>

#include "app/taskparams.h"
#include "world/gl/hero_scene_gl_fixture.h"
#include "world/editboneobj.h"

namespace {

class HumansGlTest : public HeroSceneGlTest {
protected:
    void SetUp() override {
        if (!StartGl("HumansGlTest")) GTEST_SKIP() << "no offscreen video driver";
        SetUpHeroScene(ZUL_HUMAN_MODELS);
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
};

TEST_F(HumansGlTest, TheHeroStandsAndWalks) {
    EditBoneObj* o = Hero("stand");
    ASSERT_NE(o->ptCurrent, nullptr);
    Run(o, 10);
    PngImage tStand = Frame();
    ExpectReference(tStand, "world/human_stand.png");
    QTask_Delete(&o->tBone.tModelObj.tDynCubeObj.tQObj.tQTask);
    // Half a stride in: the right leg forward, the left one back, the arms the other way.
    o = Hero("stand_walk_forward");
    ASSERT_NE(o->ptCurrent, nullptr);
    Run(o, 15);
    PngImage tWalk = Frame();
    ExpectReference(tWalk, "world/human_walk.png");
    EXPECT_GT(Png_CountOff(tStand, tWalk), 500) << "the walk moves legs and arms out of the stand";
}

}  // namespace
