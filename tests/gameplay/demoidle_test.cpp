// The demo mission in the running program (null sound device): a guard's idle fidget comes from
// his rifle's animation table for his own model.
#include "gameplay/ai/actions/aimoveactions.h"
#include "gameplay/ai/brain/humanai.h"
#include "gameplay/demoflow_fixture.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/soldier/humansoldier.h"
#include "gameplay/humans/weapontypeanim.h"
#include "world/anim/animres.h"

namespace {

class DemoIdle : public DemoFlow {};

TEST_F(DemoIdle, AGuardsIdleFidgetComesFromHisRiflesTableForHisModel) {
    ASSERT_TRUE(IsLevelLoaded());
    HumanAI* a = HumanAI_From(LevelQTaskID_GetTask(152));
    HumanSoldier* s = HumanSoldier_From(LevelQTaskID_GetTask(150));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(s, nullptr);
    Human* g = &s->tHuman;
    RunTicks(LevelFlow_Get(), 30);
    int isIdle = 0;
    const WeaponTypeAnim* t = Human_GetActiveWeaponAnim(g, &isIdle);
    ASSERT_NE(t, nullptr) << "no table for the guard's rifle";
    EXPECT_EQ(WeaponTypeAnim_GetKey(t), g->tBoneDynCubeObj.ptSkeleton) << "the table of another model";
    ASSERT_TRUE(isIdle);
    // Each pick is one of the fidgets the table has for him, on his upper body.
    bool isFidget = false;
    for (int32 i = 0; i < 12; i++) {
        const int32 n = HumanAI_PlayIdleAnimation(a);
        ASSERT_TRUE(n == 0 || (n >= 104 && n <= 114)) << n;
        EXPECT_EQ(g->tAnimState.nUpperBodyAnimIndex, n);
        ASSERT_NE(g->tAnimState.ptUpperBody, nullptr);
        const AnimHeader* ptAnim = WeaponTypeAnim_GetSlot(t, g->pStateAnimTable[n]);
        if (n > 0) {
            ASSERT_NE(ptAnim, nullptr);
            EXPECT_NE(ptAnim->zName, "stand_lowerbody");
            isFidget = true;
        }
    }
    EXPECT_TRUE(isFidget) << "no fidget in twelve picks";
    // Lying down he plays none.
    g->ePose = HUMAN_POSE_PRONE;
    EXPECT_EQ(HumanAI_PlayIdleAnimation(a), -1);
    g->ePose = HUMAN_POSE_STAND;
}

}  // namespace
