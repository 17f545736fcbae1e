// Another player's body drawn through the gl backend: every skin of both teams loads as a bone
// model with its animation channels, and a body whose player looks down bends its spine forward,
// each picture against its reference (tests/fixtures/gameplay).
#include <SDL.h>

#include "app/timer.h"
#include "gameplay/gl/human_gl_fixture.h"
#include "gameplay/humans/remote/humanremote.h"
#include "task/delayedrun.h"

namespace {

class HumanRemoteGlTest : public HumanGlTest {
protected:
    void SetUp() override {
        StartHumans("HumanRemoteGlTest");
        HumanRemote_RegisterTaskType();
    }
    void TearDown() override {
        if (ptRoot) QTask_Delete(ptRoot), ptRoot = nullptr;
        if (isRegistered) HumanRemote_UnregisterTaskType();
        HumanGlTest::TearDown();
    }
    HumanRemote* Remote(const char* zModel) {
        const Vector3d tAt{0, 0, 0};
        return HumanRemote_New(ptRoot, &tAt, zModel, 0, 1);
    }
    // An entry standing at the origin (movement state 0), seen from the side (the body faces +y),
    // looking vPitch radians up, without smoothing: reached once the program's clock has moved on
    // (waited for, a second at most).
    static void Look(HumanRemote* r, float vPitch) {
        HumanRemoteState s{};
        s.vPitch = vPitch;
        s.vYaw = -3.14159265f;
        HumanRemoteEntry e{};
        NetState_PackHumanSmall(&s, &e);
        e.nMoveState = 0, e.nWeaponState = 0, e.isInGame = 1;
        const int32 nNow = (int32)Timer_GetTime() + 1;
        HumanRemote_ApplyUpdate(r, &e, 1000, 1000, nNow, 90, 0);
        for (int i = 0; i < 1000 && (int32)Timer_GetTime() <= nNow + 1; i++) SDL_Delay(1);
    }
    static void Ticks(HumanRemote* r, int32 n) {
        for (int32 t = 0; t < n; t++) QTask_TriggerQTaskEventNoContext(T(&r->tHuman), DelayedRun_GetEvent());
    }
};

TEST_F(HumanRemoteGlTest, EverySkinLoadsWithItsChannels) {
    for (const char* zModel : {"holst1_1", "zulagent2_1", "csf3_1", "resg1_1", "les2_1", "chn3_1"}) {
        HumanRemote* r = Remote(zModel);
        ASSERT_NE(r, nullptr) << zModel;
        EXPECT_NE(r->tHuman.tBoneDynCubeObj.tModelObj.ptModel, nullptr) << zModel;
        EXPECT_NE(r->tHuman.tAnimState.ptFullBody, nullptr) << zModel;
        QTask_Delete(T(&r->tHuman));
    }
}

TEST_F(HumanRemoteGlTest, ABodyLookingDownBendsItsSpine) {
    HumanRemote* r = Remote("zulagent2_1");
    ASSERT_NE(r, nullptr);
    Look(r, 0.0f);
    Ticks(r, 30);
    PngImage tUpright = Frame();
    ExpectReference(tUpright, "gameplay/remote_body_upright.png");
    Look(r, -1.2f);
    Ticks(r, 30);
    EXPECT_LT(r->vSmoothedPitch, -1.1f) << "the spine's pitch follows the view";
    PngImage tDown = Frame();
    ExpectReference(tDown, "gameplay/remote_body_looking_down.png");
    // The chest and head lean forward over the legs: the head leaves the rows it stood in.
    EXPECT_GT(Png_CountOff(tUpright, tDown), 500);
    EXPECT_GT(Drawn(tUpright, 0, 110, 640, 150), 500);
    EXPECT_LT(Drawn(tDown, 0, 110, 640, 150), 50);
}

}  // namespace
