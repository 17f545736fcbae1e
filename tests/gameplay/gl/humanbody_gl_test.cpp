// A Human of a level file, the generated hero "holst_1", drawn through the gl backend as the level
// draws any bone model: standing and half a stride into its walk, each against its reference
// picture (tests/fixtures/gameplay).
#include <cmath>
#include <string>

#include "app/levelqtaskid.h"
#include "app/taskfiles.h"
#include "base/appcontext.h"
#include "environment/globallight.h"
#include "game/gameservices.h"
#include "gameplay/humans/human.h"
#include "gameplay/levelobjects_fixture.h"
#include "world/anim/animres.h"
#include "world/anim/humananim.h"
#include "world/gl/viewport_gl_fixture.h"

namespace {

const double kMetre = 4096.0;

class HumanBodyGlTest : public ViewportGlTest {
protected:
    void SetUp() override {
        if (!StartGl("HumanBodyGlTest")) GTEST_SKIP() << "no offscreen video driver";
        ObjectEvents_Register();
        Human_RegisterTaskTypes();
        isRegistered = true;
        AppContext_SetUseCompiledScripts(0);
        AppContext_SetQVMOnly(0);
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
        // The camera 4 m to the human's left (-x), 1 m up, looking at it along +x, z up.
        Camera_ResetCandidate(&tCamera);
        Matrix3 tLook{{0, 0, 1, -1, 0, 0, 0, -1, 0}, 0};
        Vector3d tAt{-4.0 * kMetre, 0.0, 1.0 * kMetre};
        Camera_OfferCandidate(&tCamera, 1, &tAt, &tLook, 0.6f, 1.0f, 300.0f, nullptr, 12.0f, 0);
        ptViewport = Viewport_Create(ptRoot, 0, 0, 1, 1, ptWorld, &tCamera, nullptr, 1.0f);
    }
    void TearDown() override {
        if (ptRoot) QTask_Delete(ptRoot), ptRoot = nullptr;
        LevelQTaskID_ClearAll();
        if (isRegistered) {
            Human_UnregisterTaskTypes();
            ObjectEvents_Unregister();
        }
        ViewportGlTest::TearDown();
    }
    // The human of a small level at the origin, turned 40 degrees towards the camera so that both
    // arms and legs show, with its animation channels set up and playing zAnimation from its start.
    Human* LevelHuman(const char* zAnimation) {
        ScratchFolder::Put("level.qsc", LevelObjects_Declare("Human") +
                                            "Task_New(3, \"Human\", \"\", 0, 0, 0, 0.7, \"holst_1\", 0, \"\");\n");
        Level_RunScript("LOCAL:level.qsc", ptRoot, 0);
        EXPECT_STREQ(Level_GetLastError(), "");
        Human* h = Human_From(LevelQTaskID_GetTask(3));
        if (!h) return nullptr;
        HumanAnim_Init(T(h), 0);
        AnimHeader* ptAnim = AnimRes_FindAnimation(h->tBoneDynCubeObj.ptSkeleton, zAnimation);
        EXPECT_NE(ptAnim, nullptr) << zAnimation;
        if (ptAnim) HumanAnim_PlayFullBody(T(h), ptAnim, 0, 0.0f);
        return h;
    }
    static QTask* T(Human* h) { return reinterpret_cast<QTask*>(h); }
    // Game ticks of the human: its Run (and its children's), then its animation's step.
    static void Run(Human* h, int32 nTicks) {
        for (int32 t = 0; t < nTicks; t++) {
            QTask_TriggerQTaskEventNoContext(T(h), QTASK_EVENT_RUN);
            HumanAnim_AdvanceFullBody(T(h));
        }
    }
    static void ExpectReference(const PngImage& tImage, const char* zName) {
        PngImage tReference;
        const std::string zPath = std::string(ZUL_FIXTURES) + "/gameplay/" + zName;
        ASSERT_TRUE(Png_Reference(zPath, tImage, &tReference)) << zPath;
        EXPECT_LE(Png_CountOff(tImage, tReference), 60) << "pixels off " << zName;
    }

    CameraChoice tCamera{};
    bool isRegistered = false;
};

TEST_F(HumanBodyGlTest, ALevelsHumanStandsAndWalks) {
    Human* h = LevelHuman("stand");
    ASSERT_NE(h, nullptr);
    ASSERT_NE(h->tBoneDynCubeObj.tModelObj.ptModel, nullptr) << "the model loads";
    Run(h, 10);
    PngImage tStand = Frame();
    ExpectReference(tStand, "human_body_stand.png");
    QTask_Delete(T(h));
    // Half a stride in: the right leg forward, the left one back, the arms the other way.
    h = LevelHuman("stand_walk_forward");
    ASSERT_NE(h, nullptr);
    Run(h, 15);
    PngImage tWalk = Frame();
    ExpectReference(tWalk, "human_body_walk.png");
    EXPECT_GT(Png_CountOff(tStand, tWalk), 500) << "the walk moves legs and arms out of the stand";
}

}  // namespace
