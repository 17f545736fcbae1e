// The human view: the look rates and their limits, the eye probe, the retraction of the
// first-person model, the landing bump, the shake, and the frame pass that changes nothing.
#include <gtest/gtest.h>

#include "gameplay/view_fixture.h"
#include "gameplay/weapons/handler/weaponhandler.h"

namespace {

const float kPi = 3.14159265358979f;

class HumanViewTest : public ViewTest {};

// The pitch turned by one tick of held input p (both ticks' channel p) at a field of view.
struct LookCase {
    float p;
    float vFOV;
    float vLastP;    // the previous tick's channel
    float vExpected;
};

TEST_F(HumanViewTest, LookInputTurnsAtHalfSpeedAtRestAndProportionallyFromSixHundredths) {
    const LookCase aCases[] = {
        {0.03f, 1.0f, 0.03f, kPi * 0.03f * (2.0f / 3.0f)},  // two thirds of the proportional rate
        {0.06f, 1.0f, 0.06f, kPi * 0.06f},                  // proportional from 0.06 on
        {0.30f, 1.0f, 0.30f, kPi * 0.30f},
        {0.001f, 1.0f, 0.001f, kPi * 0.001f / (2.0f - 0.001f * 16.666666666666668f)},  // tends to half
        {0.06f, 1.0f, 0.0f, kPi * 0.03f * (2.0f / 3.0f)},  // unzoomed: two ticks averaged
        {0.06f, 0.5f, 0.0f, kPi * 0.06f * 0.5f},           // zoomed: not averaged, slower
    };
    for (const LookCase& c : aCases) {
        HumanView_ClearAngles(v);
        v->vFOV = c.vFOV;
        h->avChannel[1] = c.p;
        h->avLastChannel[1] = c.vLastP;
        HumanView_Update(v, h);
        EXPECT_NEAR(v->vIdealViewAlpha, c.vExpected, 1e-6f) << "p " << c.p << " fov " << c.vFOV;
    }
}

TEST_F(HumanViewTest, PitchStopsAtEightyFiveDegreesAndFreeLookYawAtNinety) {
    h->avChannel[1] = h->avLastChannel[1] = -1.0f;
    for (int i = 0; i < 20; i++) HumanView_Update(v, h);
    EXPECT_FLOAT_EQ(v->vViewAlpha, -1.4835299f);
    v->vIdealViewGamma = 3.0f;
    HumanView_Update(v, h);
    EXPECT_FLOAT_EQ(v->vViewGamma, 1.5707964f);
    // A locked view ignores the look input.
    HumanView_ClearAngles(v);
    HumanView_LockOrientation(v);
    HumanView_Update(v, h);
    EXPECT_EQ(v->vIdealViewAlpha, 0.0f);
}

TEST_F(HumanViewTest, APeekIntoAWallStopsTheEyeFiveCentimetresShort) {
    const Vector3d e = Eye();
    Box(-1, 0.5, 0, 1, 1, 3);  // its near face 0.5 m ahead
    v->tPeekOffset = Vector3{0.0f, 4096.0f, 0.0f};  // a metre forwards
    ViewTick();
    EXPECT_NEAR(v->tPos.vY - e.vY, 2048.0 - 204.8, 0.01);
    EXPECT_NEAR(v->tPos.vX, e.vX, 0.01);
    // Without the wall the eye goes all the way.
    v->tPeekOffset = Vector3{0.0f, 1024.0f, 0.0f};
    ViewTick();
    EXPECT_NEAR(v->tPos.vY - e.vY, 1024.0, 0.01);
}

TEST_F(HumanViewTest, AWallAheadPullsTheModelBackInEightTicksAndItComesHomeInEleven) {
    v->isObjectEnabled = v->isObjectRegistered = 1;
    TestBox* ptWall = Box(-1, 0.3, 0, 1, 1, 3);  // 0.3 m before the eye
    std::vector<float> aBack;
    for (int i = 0; i < 9; i++) ViewTick(), aBack.push_back(v->vRetractReal);
    EXPECT_NEAR(v->vRetractIdeal, -819.2f, 0.01f);
    EXPECT_GT(aBack[6], -819.2f + 1.0f);  // the seventh tick is not there yet
    EXPECT_NEAR(aBack[7], -819.2f, 0.01f);  // the eighth is
    QTask_Delete(&ptWall->tRigid.tModelObj.tDynCubeObj.tQObj.tQTask);
    std::vector<float> aHome;
    for (int i = 0; i < 11; i++) ViewTick(), aHome.push_back(v->vRetractReal);
    EXPECT_LT(aHome[9], 0.0f);
    EXPECT_EQ(aHome[10], 0.0f);
}

TEST_F(HumanViewTest, ALandingBumpIsAHalfSineDeepestAtTheEighthAndNinthComputation) {
    const Vector3d e = Eye();
    HumanView_StartBump(v, -1024.0f);
    std::vector<double> aDrop;
    for (int i = 0; i < 16; i++) ViewTick(), aDrop.push_back(v->tPos.vZ - e.vZ);
    EXPECT_NEAR(aDrop[0], 0.0, 1e-3);
    EXPECT_NEAR(aDrop[7], -1018.4, 0.1);
    EXPECT_NEAR(aDrop[8], -1018.4, 0.1);
    for (int i = 0; i < 15; i++) {
        if (i != 7 && i != 8) {
            EXPECT_GT(aDrop[i], aDrop[7] + 1.0) << i;
        }
    }
    EXPECT_EQ(v->vImpactOffset, 0.0f);  // over after 15 computations
    EXPECT_NEAR(aDrop[15], 0.0, 1e-6);
}

TEST_F(HumanViewTest, AShakeOfAThirtiethEndsAfterThirtyComputations) {
    HumanView_StartShake(v, 100.0f, 0.05f, 30.0f);
    for (int i = 0; i < 29; i++) ViewTick();
    EXPECT_GT(v->vShakeFactor, 0.0f);
    ViewTick();
    EXPECT_EQ(v->vShakeFactor, 0.0f);
}

// What the game is made of, as bytes: the view, the human and the generator.
struct GameSnapshot {
    std::vector<uint8> aView, aHuman, aCamera;
    uint32 anRandom[3];
};

TEST_F(HumanViewTest, DrawingFramesBetweenTicksChangesNothingOfTheViewTheHumanOrTheGenerator) {
    HumanCamera* c = HumanCamera_New(ptRoot, &tGame.tCamera);
    ASSERT_TRUE(HumanCamera_AttachToHuman(c, T(h)));
    HumanCamera_SetGameCamera(&c->tQTask);
    HumanView_StartShake(v, 100.0f, 0.05f, 30.0f);
    HumanView_StartBump(v, -1024.0f);
    v->isZoomMode = 1, v->vIdealFOV = 0.25f, v->vStepFOV = 0.25f;
    h->avChannel[1] = 0.2f;
    h->avChannel[HUMAN_CHANNEL_THIRD_PERSON] = 1.0f;  // pressed this tick
    for (int32 eMode : {1, 2, 3, 7}) {
        h->eHumanCameraMode = eMode;
        ViewTick();
        HumanCamera_Run(c);
        auto Take = [&] {
            GameSnapshot s;
            const uint8* pv = reinterpret_cast<const uint8*>(v);
            const uint8* ph = reinterpret_cast<const uint8*>(h);
            const uint8* pc = reinterpret_cast<const uint8*>(c);
            s.aView.assign(pv, pv + sizeof(HumanView));
            s.aHuman.assign(ph, ph + sizeof(Human));
            s.aCamera.assign(pc, pc + sizeof(HumanCamera));
            memcpy(s.anRandom, tGame.anRandom, sizeof(s.anRandom));
            return s;
        };
        const GameSnapshot tBefore = Take();
        for (int i = 0; i < 5; i++) HumanCamera_RunFrame(c);
        const GameSnapshot tAfter = Take();
        EXPECT_EQ(tBefore.aView, tAfter.aView) << "mode " << eMode;
        EXPECT_EQ(tBefore.aHuman, tAfter.aHuman) << "mode " << eMode;
        EXPECT_EQ(tBefore.aCamera, tAfter.aCamera) << "mode " << eMode;
        EXPECT_EQ(0, memcmp(tBefore.anRandom, tAfter.anRandom, sizeof(tBefore.anRandom))) << "mode " << eMode;
    }
}

TEST_F(HumanViewTest, ThirdPersonTogglesOncePerPressInTheTickNotPerFrame) {
    HumanCamera* c = HumanCamera_New(ptRoot, &tGame.tCamera);
    ASSERT_TRUE(HumanCamera_AttachToHuman(c, T(h)));
    h->avChannel[HUMAN_CHANNEL_THIRD_PERSON] = 1.0f;
    HumanCamera_RunFrame(c);
    EXPECT_EQ(h->isThirdPerson, 0);  // a frame never toggles
    HumanCamera_Run(c);
    EXPECT_EQ(h->isThirdPerson, 1);
    EXPECT_EQ(c->tInfo.eMode, HUMANCAMERA_MODE_FIXED_ORBIT);
    memcpy(h->avLastChannel, h->avChannel, sizeof(h->avChannel));
    HumanCamera_Run(c);  // held: no second toggle
    EXPECT_EQ(h->isThirdPerson, 1);
}

TEST_F(HumanViewTest, TheModelIsShownOnlyThroughTheGameCameraInFirstPersonUnzoomed) {
    HumanCamera* c = HumanCamera_New(ptRoot, &tGame.tCamera);
    ASSERT_TRUE(HumanCamera_AttachToHuman(c, T(h)));
    EXPECT_EQ(HumanView_IsModelShown(v), 0);  // not the game's camera yet
    HumanCamera_SetGameCamera(&c->tQTask);
    HumanCamera_Run(c);
    EXPECT_EQ(HumanView_IsModelShown(v), 1);
    v->isZoomMode = 1;
    EXPECT_EQ(HumanView_IsModelShown(v), 0);
    v->isZoomMode = 0;
    h->isThirdPerson = 1;
    EXPECT_EQ(HumanView_IsModelShown(v), 0);
    h->isThirdPerson = 0;
    Human* ptOther = NewHuman();
    ASSERT_TRUE(HumanCamera_AttachToHuman(c, T(ptOther)));
    HumanCamera_Run(c);
    EXPECT_EQ(HumanView_IsModelShown(v), 0);  // the camera follows another human
}

// A level camera that outbids the player's (a scripted flight) makes the picture: no arms in it;
// once the player's camera wins the choice again they are back.
TEST_F(HumanViewTest, TheModelIsNotShownWhileAnotherCameraWinsTheChoice) {
    HumanCamera* c = HumanCamera_New(ptRoot, &tGame.tCamera);
    ASSERT_TRUE(HumanCamera_AttachToHuman(c, T(h)));
    HumanCamera_SetGameCamera(&c->tQTask);
    HumanCamera_Run(c);
    ASSERT_EQ(HumanView_IsModelShown(v), 1);
    QTask* ptLevelCamera = QTask_New(ptRoot, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    const Vector3d tFar = {0.0, -40960.0, 8192.0};
    Matrix3 tLook;
    Matrix3_Identity(&tLook);
    Camera_OfferCandidate(&tGame.tCamera, tGame.tCamera.nFrame, &tFar, &tLook, 1.0f, 1.0f, 1000.0f, ptLevelCamera, 12.0f, 0);
    EXPECT_EQ(tGame.tCamera.ptSubject, ptLevelCamera);
    EXPECT_EQ(HumanView_IsModelShown(v), 0);
    HumanCamera_Run(c);  // the same frame: the player's lower bid loses
    EXPECT_EQ(HumanView_IsModelShown(v), 0);
    HumanCamera_RunFrame(c);
    EXPECT_EQ(HumanView_IsModelShown(v), 0);
    Camera_ResetCandidate(&tGame.tCamera);  // a frame without the level camera's bid
    HumanCamera_Run(c);
    EXPECT_EQ(HumanView_IsModelShown(v), 1);
}

}  // namespace
