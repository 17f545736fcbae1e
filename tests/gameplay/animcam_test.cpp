// The animated camera over its channels as an animation task delivers them, and the free camera:
// the modes, the locks, objects that count as none, the recording keys, keyframes that bring the
// camera back, and where a camera without a camera choice of its own offers itself.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "game/game.h"
#include "gameplay/levelobjects_fixture.h"
#include "gameplay/objects/editor/animcam.h"
#include "world/anim/animtask.h"
#include "world/viewport.h"

namespace {

// A placed object that answers GetCameraTarget with its point and orientation.
struct Marker {
    QTask tQTask;
    Vector3d tPoint;
    Matrix3 tOrientation;
};

class AnimCamTest : public LevelObjectsTest {
protected:
    uint16 eMarker = QTASK_TYPE_UNDEFINED;
    uint16 ePlain = QTASK_TYPE_UNDEFINED;
    CameraChoice tChoice{};

    void SetUp() override {
        LevelObjectsTest::SetUp();
        const QTaskHandlerRow atRows[] = {
            {QTASK_EVENT_CREATE, static_cast<QTaskEventHandler>([](QTask* p, void*) {
                 Marker* m = reinterpret_cast<Marker*>(p);
                 m->tPoint = Vector3d{0, 0, 0};
                 Matrix3_Identity(&m->tOrientation);
             })},
            {QTASK_EVENT_GETCAMERATARGET, static_cast<QTaskEventHandler>([](QTask* p, void* x) {
                 Marker* m = reinterpret_cast<Marker*>(p);
                 CameraTargetRecord* r = static_cast<CameraTargetRecord*>(x);
                 r->tPosition = m->tPoint;
                 r->tOrientation = m->tOrientation;
             })},
        };
        const TaskTypeDesc tDesc = {"Marker", (int32)sizeof(Marker), QTask_GetBaseType(), TASKTYPEDESC_NONE,
                                    TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL};
        eMarker = TaskTypeDesc_Register(&tDesc);
        const TaskTypeDesc tPlain = {"Plain", (int32)sizeof(QTask), QTask_GetBaseType(), TASKTYPEDESC_NONE,
                                     TASKTYPEDESC_NONE, TASKFILES_SAVE_ALL};
        ePlain = TaskTypeDesc_Register(&tPlain);
        Camera_ResetCandidate(&tChoice);
    }
    void TearDown() override {
        QTask_DeleteChildren(ptRoot);
        LevelQTaskID_ClearAll();
        TaskTypeDesc_Unregister(&ePlain);
        TaskTypeDesc_Unregister(&eMarker);
        LevelObjectsTest::TearDown();
    }
    Marker* NewMarker(int32 nId, double x, double y, double z) {
        Marker* m = reinterpret_cast<Marker*>(QTask_New(ptRoot, eMarker, nullptr, __FILE__, __LINE__));
        LevelQTaskID_Set(nId, &m->tQTask);
        m->tPoint = Vector3d{x, y, z};
        return m;
    }
    AnimCam* NewCam() {
        AnimCam* c = AnimCam_Create(ptRoot, &tChoice);
        c->anTargetID[0] = 10;
        c->anTargetID[1] = 11;
        return c;
    }
    // One step of the animation: the given channels, every other one -999.
    static void Feed(AnimCam* c, int32 nTick, const std::map<int, float>& aValues) {
        float av[ANIMTASK_CHANNELS];
        for (float& v : av) v = ANIMCAM_KEEP;
        for (const auto& t : aValues) av[t.first] = t.second;
        AnimDataUpdate u{nTick, av};
        QTask_TriggerOptionalQTaskEvent(&c->tCamTask.tQTask, AnimTask_GetUpdateAnimDataEvent(), &u);
    }
};

void ExpectNear(const Vector3d& a, double x, double y, double z) {
    EXPECT_NEAR(a.vX, x, 1e-3);
    EXPECT_NEAR(a.vY, y, 1e-3);
    EXPECT_NEAR(a.vZ, z, 1e-3);
}

// The camera convention: the object's second column (forward) becomes the camera's third (view).
void ExpectLooksAlong(const Matrix3& m, double x, double y, double z) {
    EXPECT_NEAR(m.avM[2], x, 1e-4);
    EXPECT_NEAR(m.avM[5], y, 1e-4);
    EXPECT_NEAR(m.avM[8], z, 1e-4);
}

TEST_F(AnimCamTest, ACreatedCameraStartsRelativeWithNoObjects) {
    AnimCam* c = NewCam();
    EXPECT_STREQ(c->zModeName, "(Default)");
    EXPECT_EQ(c->tState.eMode, ANIMCAM_RELATIVE);
    EXPECT_EQ(c->tState.nObjectA, -1);
    EXPECT_EQ(c->tState.nMatrixMode, 1);
    EXPECT_EQ(c->anTargetID[9], -1);
}

TEST_F(AnimCamTest, SetModeKeepsOnMinus999AndCircleFreezesTheCamera) {
    Marker* m = NewMarker(10, 4096, 8192, 0);
    AnimCam* c = NewCam();
    Feed(c, 1, {{ANIMCAM_CH_SETMODE, 3}, {ANIMCAM_CH_OBJECTA, 0}, {3, 0}, {4, 0}, {5, 0}});
    ExpectNear(c->tPosition, 4096, 8192, 0);
    Feed(c, 2, {});  // SetMode -999: still Relative, following the object
    m->tPoint.vX = 10000;
    Feed(c, 3, {});
    EXPECT_STREQ(c->zModeName, "Relative");
    ExpectNear(c->tPosition, 10000, 8192, 0);
    Feed(c, 4, {{ANIMCAM_CH_SETMODE, 1}});
    m->tPoint.vX = 20000;
    Feed(c, 5, {});
    EXPECT_STREQ(c->zModeName, "Circle");
    ExpectNear(c->tPosition, 10000, 8192, 0);
    EXPECT_EQ(tChoice.vScore, ANIMCAM_PLAYING_PRIORITY);
    ExpectNear(tChoice.tPosition, 10000, 8192, 0);
}

// The player's camera offers 300 every tick. The fly-by is seen only while its animation plays it
// and it is active; its own run, and the (None) mode at its end, leave the view to the player.
TEST_F(AnimCamTest, APlayingCameraOutbidsThePlayersCameraUntilItsNoneMode) {
    NewMarker(10, 4096, 8192, 0);
    AnimCam* c = NewCam();
    const Vector3d tPlayer{-1.0, -2.0, -3.0};
    Matrix3 tUnturned;
    Matrix3_Identity(&tUnturned);
    int32 nFrame = 0;
    auto PlayerOffers = [&] {
        Camera_OfferCandidate(&tChoice, ++nFrame, &tPlayer, &tUnturned, 1.0f, 1.0f, 300.0f, nullptr, 0.0f, 0);
    };
    struct {
        const char* zCase;
        int32 nTick;  // the animation's step, 0 for none (the camera's own run only)
        std::map<int, float> aChannels;
        float vScore;
        bool isPlayer;
    } atCase[] = {
        {"own run, not played", 0, {}, 300.0f, true},
        {"played, Relative on A", 1, {{ANIMCAM_CH_SETMODE, 3}, {ANIMCAM_CH_OBJECTA, 0}, {3, 0}, {4, 0}, {5, 0}},
         ANIMCAM_PLAYING_PRIORITY, false},
        {"played on", 2, {}, ANIMCAM_PLAYING_PRIORITY, false},
        {"the animation stopped", 0, {}, 300.0f, true},
        {"the (None) key", 3, {{ANIMCAM_CH_SETMODE, 4}}, 300.0f, true},
        {"played after (None)", 4, {}, 300.0f, true},
    };
    for (const auto& t : atCase) {
        SCOPED_TRACE(t.zCase);
        PlayerOffers();
        QTask_TriggerOptionalQTaskEventNoContext(&c->tCamTask.tQTask, QTASK_EVENT_RUN);
        if (t.nTick) Feed(c, t.nTick, t.aChannels);
        EXPECT_EQ(tChoice.vScore, t.vScore);
        if (t.isPlayer)
            ExpectNear(tChoice.tPosition, tPlayer.vX, tPlayer.vY, tPlayer.vZ);
        else
            ExpectNear(tChoice.tPosition, 4096, 8192, 0);
    }
}

TEST_F(AnimCamTest, RelativePutsTheEyeOnTheObjectAndTheDisplacementInItsFrame) {
    Marker* m = NewMarker(10, 1000, 2000, 3000);
    Math_MatrixRotationZ(&m->tOrientation, 1.5707964f);  // forward (y) turned to -x
    AnimCam* c = NewCam();
    Feed(c, 1, {{ANIMCAM_CH_SETMODE, 3}, {ANIMCAM_CH_OBJECTA, 0}, {3, 0}, {4, 0}, {5, 0}});
    ExpectNear(c->tPosition, 1000, 2000, 3000);
    ExpectLooksAlong(c->tOrientation, -1, 0, 0);
    EXPECT_FLOAT_EQ(c->vFov, 1.0f);
    // 100 units along the object's forward axis, growing by 10 each step.
    Feed(c, 2, {{4, 100}, {7, 10}});
    ExpectNear(c->tPosition, 900, 2000, 3000);
    Feed(c, 3, {});
    ExpectNear(c->tPosition, 890, 2000, 3000);
}

TEST_F(AnimCamTest, ObjectsThatCountAsNoneLeaveRelativeAtTheOrigin) {
    NewMarker(10, 500, 500, 500);
    QTask* ptPlain = QTask_New(ptRoot, ePlain, nullptr, __FILE__, __LINE__);
    LevelQTaskID_Set(12, ptPlain);
    const struct {
        float vSlot;
        int32 nTargetID;
    } atCases[] = {
        {-1, 10},    // slot -1
        {12, 10},    // slot out of 0..9
        {0, -1},     // TargetID -1
        {0, 5000},   // TargetID out of 0..4095
        {0, 13},     // names no task
        {0, 12},     // a task without GetCameraTarget
    };
    for (const auto& t : atCases) {
        AnimCam* c = NewCam();
        c->anTargetID[0] = t.nTargetID;
        Feed(c, 1, {{ANIMCAM_CH_SETMODE, 3}, {ANIMCAM_CH_OBJECTA, t.vSlot}, {3, 7}, {4, 0}, {5, 0}});
        ExpectNear(c->tPosition, 7, 0, 0);
        ExpectLooksAlong(c->tOrientation, 0, 1, 0);
        QTask_Delete(&c->tCamTask.tQTask);
    }
}

TEST_F(AnimCamTest, AimLockAlphaHoldsTheEyeWhileObjectAMoves) {
    Marker* a = NewMarker(10, 0, 0, 0);
    NewMarker(11, 0, 40960, 0);
    AnimCam* c = NewCam();
    Feed(c, 1, {{ANIMCAM_CH_SETMODE, 2}, {ANIMCAM_CH_OBJECTA, 0}, {ANIMCAM_CH_OBJECTB, 1}, {3, 0}, {4, 0}, {5, 0},
                {18, 0}});
    ExpectNear(c->tPosition, 0, 0, 0);
    ExpectLooksAlong(c->tOrientation, 0, 1, 0);
    Feed(c, 2, {{18, 1}});
    a->tPoint = Vector3d{4096, 0, 0};
    Feed(c, 3, {});
    ExpectNear(c->tPosition, 0, 0, 0);
    Feed(c, 4, {{18, 0}});  // unlocked: the eye follows again
    ExpectNear(c->tPosition, 4096, 0, 0);
}

TEST_F(AnimCamTest, AimWithoutObjectALooksFromTheDisplacement) {
    NewMarker(11, 8192, 0, 0);
    AnimCam* c = NewCam();
    Feed(c, 1, {{ANIMCAM_CH_SETMODE, 2}, {ANIMCAM_CH_OBJECTA, -1}, {ANIMCAM_CH_OBJECTB, 1}, {3, 0}, {4, 4096}, {5, 0}});
    ExpectNear(c->tPosition, 0, 4096, 0);
    const double t = std::sqrt(0.2);
    ExpectLooksAlong(c->tOrientation, 2 * t, -t, 0);
}

// Object A set but naming no task keeps the last eye (not an undefined one); straight up the
// frame takes the world's y axis as its right vector and stays a rotation.
TEST_F(AnimCamTest, AimKeepsTheLastEyeAndSurvivesAVerticalDirection) {
    Marker* a = NewMarker(10, 100, 200, 300);
    NewMarker(11, 100, 200, 300 + 40960);
    AnimCam* c = NewCam();
    Feed(c, 1, {{ANIMCAM_CH_SETMODE, 2}, {ANIMCAM_CH_OBJECTA, 0}, {ANIMCAM_CH_OBJECTB, 1}, {3, 0}, {4, 0}, {5, 0}});
    ExpectNear(c->tPosition, 100, 200, 300);
    ExpectLooksAlong(c->tOrientation, 0, 0, 1);
    for (float v : c->tOrientation.avM) EXPECT_TRUE(std::isfinite(v));
    double vDet = 0;
    const float* m = c->tOrientation.avM;
    vDet = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) + m[2] * (m[3] * m[7] - m[4] * m[6]);
    EXPECT_NEAR(vDet, 1.0, 1e-4);
    LevelQTaskID_ClearTask(&a->tQTask);
    QTask_Delete(&a->tQTask);
    Feed(c, 2, {});
    ExpectNear(c->tPosition, 100, 200, 300);
    c->anTargetID[1] = 77;  // B gone as well: the last aim point stays
    Feed(c, 3, {});
    ExpectLooksAlong(c->tOrientation, 0, 0, 1);
}

TEST_F(AnimCamTest, NoneModeDisablesAndAFirstStepResets) {
    AnimCam* c = NewCam();
    Feed(c, 1, {{ANIMCAM_CH_SETMODE, 4}});
    EXPECT_STREQ(c->zModeName, "(None)");
    EXPECT_EQ(c->tState.isEnabled, 0);
    EXPECT_EQ(c->isActive, 0);
    Feed(c, 0, {{ANIMCAM_CH_OBJECTA, 3}, {3, 50}});  // the values just read are cleared again
    EXPECT_EQ(c->tState.isEnabled, 1);
    EXPECT_EQ(c->tState.nObjectA, -1);
    EXPECT_EQ(c->tState.tDisplacement.vX, 0.0);
    Feed(c, -1, {{ANIMCAM_CH_OBJECTA, 2}});  // read, not stepped
    EXPECT_EQ(c->tState.nObjectA, 2);
}

TEST_F(AnimCamTest, AKeyframeBringsTheCameraBack) {
    NewMarker(10, 1, 2, 3);
    AnimCam* c = NewCam();
    Feed(c, 1, {{ANIMCAM_CH_SETMODE, 2}, {ANIMCAM_CH_OBJECTA, 0}, {3, 5}, {4, 6}, {5, 7}, {6, 1}, {9, 0.5f},
                {18, 1}, {21, 7}});
    int32 nSize = 0;
    QTask_TriggerOptionalQTaskEvent(&c->tCamTask.tQTask, AnimTask_GetKeyframeSizeEvent(), &nSize);
    ASSERT_EQ(nSize, ANIMCAM_KEYFRAME_SIZE);
    std::vector<uint8> aBuffer((size_t)nSize + 8, 0xEE);
    QTask_TriggerOptionalQTaskEvent(&c->tCamTask.tQTask, AnimTask_GetSaveKeyframeEvent(), aBuffer.data());
    EXPECT_EQ(aBuffer[(size_t)nSize], 0xEE);  // nothing written past the keyframe
    const AnimCamState tSaved = c->tState;
    Feed(c, 2, {{ANIMCAM_CH_SETMODE, 1}, {ANIMCAM_CH_OBJECTA, -1}, {3, 0}, {18, 0}, {21, 3}});
    AnimKeyframeRestore r{aBuffer.data(), 1};
    QTask_TriggerOptionalQTaskEvent(&c->tCamTask.tQTask, AnimTask_GetRestoreKeyframeEvent(), &r);
    EXPECT_EQ(c->tState.eMode, tSaved.eMode);
    EXPECT_STREQ(c->zModeName, "Aim");
    EXPECT_EQ(c->tState.nObjectA, 0);
    EXPECT_EQ(c->tState.tDisplacement.vX, tSaved.tDisplacement.vX);
    EXPECT_EQ(c->tState.tStoredEye.vZ, tSaved.tStoredEye.vZ);
    EXPECT_EQ(c->tState.avFloat[0], 0.5f);
    EXPECT_EQ(c->tState.aisLock[0], 1);
    EXPECT_EQ(c->tState.nMatrixMode, 7);
}

TEST_F(AnimCamTest, TheRecordingKeysWriteTheChannels) {
    NewMarker(11, 0, 0, 0);
    AnimCam* c = NewCam();
    uint8 ab[256] = {}, abPrev[256] = {};
    float av[ANIMCAM_CHANNELS];
    ab[0x1D] = ab[0x03] = 0x80;  // Ctrl+2: edit object A = TargetID 2
    c->anTargetID[2] = 42;
    AnimCam_ReadKeys(c, ab, abPrev, av);
    EXPECT_EQ(c->nEditObjectA, 42);
    for (float v : av) EXPECT_EQ(v, ANIMCAM_KEEP);
    ab[0x03] = 0;
    ab[0x2A] = ab[0x0B] = 0x80;  // Ctrl+Shift+0: edit object B = TargetID 0
    AnimCam_ReadKeys(c, ab, abPrev, av);
    EXPECT_EQ(c->nEditObjectB, 10);
    uint8 abR[256] = {};
    abR[0x13] = abR[0x2F] = 0x80;  // R pressed with V: lock alpha toggled
    AnimCam_ReadKeys(c, abR, abPrev, av);
    EXPECT_EQ(av[ANIMCAM_CH_SETMODE], 3.0f);
    EXPECT_EQ(av[ANIMCAM_CH_OBJECTA], 42.0f);
    EXPECT_EQ(av[ANIMCAM_CH_OBJECTB], 10.0f);
    EXPECT_EQ(av[18], 1.0f);
    AnimCam_ReadKeys(c, abR, abR, av);  // held, not pressed again
    EXPECT_EQ(av[ANIMCAM_CH_SETMODE], ANIMCAM_KEEP);
    EXPECT_EQ(c->tRecording.aisLock[0], 1);
    abR[0x12] = 0x80;  // E down overrides the mode of the keys above
    AnimCam_ReadKeys(c, abR, abPrev, av);
    EXPECT_EQ(av[ANIMCAM_CH_SETMODE], 4.0f);
}

TEST_F(AnimCamTest, ACameraFromAnObjectFileOffersToTheRunningGame) {
    QTask* ptFirst = Run({"AnimCam"}, "Task_New(50, \"AnimCam\", \"flycam\", 10, -1, -1, -1, -1, -1, -1, -1, -1, -1);\n");
    ASSERT_NE(ptFirst, nullptr);
    AnimCam* c = reinterpret_cast<AnimCam*>(ptFirst);
    EXPECT_EQ(c->tCamTask.ptCamera, nullptr);
    EXPECT_EQ(c->anTargetID[0], 10);
    Tick();  // no game: nowhere to offer, and no fault
    Game tGame{};
    Camera_ResetCandidate(&tGame.tCamera);
    Game_ptGame = &tGame;
    NewMarker(10, 300, 400, 500);
    Feed(c, 1, {{ANIMCAM_CH_SETMODE, 3}, {ANIMCAM_CH_OBJECTA, 0}, {3, 0}, {4, 0}, {5, 0}});
    Game_ptGame = nullptr;
    EXPECT_EQ(tGame.tCamera.nOffers, 1);
    ExpectNear(tGame.tCamera.tPosition, 300, 400, 500);
}

TEST_F(AnimCamTest, AFreeCameraOffersOnlyWhileActive) {
    FreeCamera* f = FreeCamera_Create(&tChoice);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->isActive, 0);
    EXPECT_FLOAT_EQ(f->vFov, 1.0f);
    QTask_TriggerOptionalQTaskEventNoContext(&f->tCamTask.tQTask, QTASK_EVENT_RUN);
    EXPECT_EQ(tChoice.nOffers, 0);
    f->isActive = 1;
    f->tPosition = Vector3d{1, 2, 3};
    QTask_TriggerOptionalQTaskEventNoContext(&f->tCamTask.tQTask, QTASK_EVENT_RUN);
    EXPECT_EQ(tChoice.nOffers, 1);
    EXPECT_EQ(tChoice.vScore, FREECAMERA_PRIORITY);
    ExpectNear(tChoice.tPosition, 1, 2, 3);
    QTask_Delete(&f->tCamTask.tQTask);
}

}  // namespace
