// A Human of a level file, the generated hero "holst_1", drawn through the gl backend as the level
// draws any bone model: standing and half a stride into its walk, each against its reference
// picture (tests/fixtures/gameplay); and dying, upright at first and fallen at the end.
#include "gameplay/gl/human_gl_fixture.h"
#include "world/anim/animres.h"
#include "world/anim/humananim.h"

namespace {

class HumanBodyGlTest : public HumanGlTest {
protected:
    void SetUp() override { StartHumans("HumanBodyGlTest"); }
    // The human of a small level at the origin, turned 40 degrees towards the camera so that both
    // arms and legs show, with its animation channels set up and playing zAnimation from its start.
    Human* LevelHuman(const char* zAnimation) {
        Human* h = LevelHumans(Hero(3, 0, "0.7"), 3);
        if (!h) return nullptr;
        HumanAnim_Init(T(h), 0);
        AnimHeader* ptAnim = AnimRes_FindAnimation(h->tBoneDynCubeObj.ptSkeleton, zAnimation);
        EXPECT_NE(ptAnim, nullptr) << zAnimation;
        if (ptAnim) HumanAnim_PlayFullBody(T(h), ptAnim, 0, 0.0f);
        return h;
    }
    // Game ticks of the human: its Run (and its children's), then its animation's step.
    static void Run(Human* h, int32 nTicks) {
        for (int32 t = 0; t < nTicks; t++) {
            QTask_TriggerQTaskEventNoContext(T(h), QTASK_EVENT_RUN);
            HumanAnim_AdvanceFullBody(T(h));
        }
    }
    // Pixels of the figure (not the clear colour) in the rows from nTop to nBottom.
    static int FigurePixels(const PngImage& tImage, int nTop, int nBottom) { return Drawn(tImage, 0, nTop, tImage.nWidth, nBottom); }
};

TEST_F(HumanBodyGlTest, ALevelsHumanStandsAndWalks) {
    Human* h = LevelHuman("stand");
    ASSERT_NE(h, nullptr);
    ASSERT_NE(h->tBoneDynCubeObj.tModelObj.ptModel, nullptr) << "the model loads";
    Run(h, 10);
    PngImage tStand = Frame();
    ExpectReference(tStand, "gameplay/human_body_stand.png");
    QTask_Delete(T(h));
    // Half a stride in: the right leg forward, the left one back, the arms the other way.
    h = LevelHuman("stand_walk_forward");
    ASSERT_NE(h, nullptr);
    Run(h, 15);
    PngImage tWalk = Frame();
    ExpectReference(tWalk, "gameplay/human_body_walk.png");
    EXPECT_GT(Png_CountOff(tStand, tWalk), 500) << "the walk moves legs and arms out of the stand";
}

// A human dying: its death animation played on the model's channels from the start, upright at
// first and lying on the ground once it has run (a second and a bit).
TEST_F(HumanBodyGlTest, ADyingHumanFallsToTheGround) {
    Human* h = LevelHuman("stand_die_normal");
    ASSERT_NE(h, nullptr);
    Run(h, 1);
    PngImage tUpright = Frame();
    ExpectReference(tUpright, "gameplay/human_death_start.png");
    Run(h, 40);
    PngImage tFallen = Frame();
    ExpectReference(tFallen, "gameplay/human_death_end.png");
    // The head and shoulders stand above the camera's eye at first; at the end nothing does, and
    // the body lies across the lower half of the picture.
    EXPECT_GT(FigurePixels(tUpright, 0, 200), 1500);
    EXPECT_LT(FigurePixels(tFallen, 0, 200), 100);
    EXPECT_GT(FigurePixels(tFallen, 240, 480), 1000);
}

}  // namespace
