// Cut scenes as a level sees them: a fixture scene of scripted cameras flies the camera along the
// path's numbers (angles unwrapped across 0), wins over the player's camera, holds, ends in its
// finished state when skipped past its end, and switches the camera filters its key frames name.
#include "game/cutscene.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include <cmath>
#include <cstring>

#include "app/enumtype.h"
#include "app/levelqtaskid.h"
#include "app/serialize.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "base/file.h"
#include "base/resource.h"
#include "game/cutscenepath.h"
#include "render/camerafilter.h"
#include "script/script.h"
#include "support/error_capture.h"
#include "support/startup_prefix.h"
#include "support/scratch_folder.h"
#include "task/qtask.h"
#include "world/anim/animtask.h"
#include "world/editcamera.h"
#include "world/editorrigidobj.h"
#include "world/qobj.h"
#include "world/viewport.h"

namespace {

const double g_vDegree = 3.14159265358979323846 / 180.0;

class CutSceneTest : public ::testing::Test {
protected:
    ErrorCapture tCapture;
    CameraChoice tCamera{};
    QTask* ptViewport = nullptr;
    std::vector<QTask*> aptTasks;

    void SetUp() override {
        try {
            Register();
        } catch (...) {
            FAIL() << (ErrorCapture::Fatal().empty() ? std::string("?") : ErrorCapture::Fatal().back());
        }
    }
    // The game's start-up on to the editing camera's type, past the parameter, task-file and
    // serialize modules, the object and animation task types, the camera filters and the cut
    // scenes.
    void Register() {
        if (!StartupPrefix::Start("EditCamera_RegisterTaskType")) throw std::runtime_error("start-up");
        tCapture.Install();  // the start-up installs the program's own handlers
        Camera_ResetCandidate(&tCamera);
        ptViewport = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
        CutScene_SetContext(&tCamera, 30, reinterpret_cast<ViewportQTask*>(ptViewport));
    }
    void TearDown() override {
        for (auto it = aptTasks.rbegin(); it != aptTasks.rend(); ++it) QTask_Delete(*it);
        QTask_Delete(ptViewport);
        LevelQTaskID_Exit();
        StartupPrefix::Stop();
    }
    CutScene* Scene() {
        CutScene* c = reinterpret_cast<CutScene*>(QTask_New(nullptr, CutScene_GetType(), nullptr, __FILE__, __LINE__));
        aptTasks.push_back(&c->tQTask);
        return c;
    }
    static EditCamera* Key(CutScene* c, double x, double vAlphaDegrees, float vDuration, const char* zFilter = nullptr) {
        EditCamera* k = reinterpret_cast<EditCamera*>(QTask_New(&c->tQTask, EditCamera_GetType(), nullptr, __FILE__, __LINE__));
        k->tPosition = Vector3d{x, 0.0, 0.0};
        k->vAlpha = (float)(vAlphaDegrees * g_vDegree);
        k->vDuration = vDuration;
        if (zFilter) {
            memset(k->zFilter, 0, sizeof(k->zFilter));
            strncpy(k->zFilter, zFilter, sizeof(k->zFilter) - 1);
        }
        return k;
    }
    static void Update(CutScene* c) {
        int32 isLoading = 0;
        QTask_TriggerQTaskEvent(&c->tQTask, TaskParams_GetUpdateInternalDataEvent(), &isLoading);
    }
    static void Run(CutScene* c, int32 nTicks) {
        for (int32 i = 0; i < nTicks; i++) QTask_TriggerQTaskEventNoContext(&c->tQTask, QTASK_EVENT_RUN);
    }
};

TEST_F(CutSceneTest, ListsItsParametersAndSavedStateAndStartsWithItsDefaults) {
    CutScene* c = Scene();
    EXPECT_FLOAT_EQ(c->vTimeScale, 1.0f);
    EXPECT_FLOAT_EQ(c->vViewportHeightFactor, 1.0f);
    EXPECT_EQ(c->nIndex, -1);
    EXPECT_EQ(c->tOrientation.avM[0] + c->tOrientation.avM[4] + c->tOrientation.avM[8], 3.0f);
    ParamList* ptList = nullptr;
    QTask_TriggerQTaskEvent(&c->tQTask, TaskParams_GetParameterListEvent(), &ptList);
    ASSERT_NE(ptList, nullptr);
    const char* azLabels[] = {"Position", "Orientation", "Run", "Reset", "Time delta (seconds)", "Start time (seconds)",
                              "Time scale", "Viewport height factor", "Viewport height factor fade in time",
                              "Viewport height factor fade out time", "Time of day", "Start expression", "Stop expression"};
    ASSERT_EQ(ptList->nCount, 13);
    for (int i = 0; i < 13; i++) EXPECT_STREQ(ptList->ptEntries[i].zLabel, azLabels[i]);
    ParamList* ptSave = nullptr;
    QTask_TriggerQTaskEvent(&c->tQTask, Serialize_GetSerializeParameterListEvent(), &ptSave);
    ASSERT_NE(ptSave, nullptr);
    ASSERT_EQ(ptSave->nCount, 3);
    EXPECT_STREQ(ptSave->ptEntries[0].zLabel, "isRun");
    EXPECT_STREQ(ptSave->ptEntries[1].zLabel, "isFinished");
    EXPECT_STREQ(ptSave->ptEntries[2].zLabel, "nTick");
    EXPECT_EQ(Script_EvaluateInt("TASKTYPE_CUTSCENE"), CutScene_GetType());
}

// Two key frames at 350 and 10 degrees, a second each: half-way through the first the camera is
// where the path says, turning through 0 and not through 180, and it wins over the player's camera.
TEST_F(CutSceneTest, FixtureSceneFliesThePathAndTakesOverTheView) {
    CutScene* c = Scene();
    Key(c, 0.0, 350.0, 1.0f);
    EditCamera* k2 = Key(c, 3000.0, 10.0, 1.0f);
    Update(c);
    Run(c, 15);  // ticks 0 .. 14; the last one evaluated at t = 14/30 s
    EXPECT_TRUE(CutScene_isRunning);
    EXPECT_EQ(c->isRun, 1);
    EXPECT_EQ(c->nTick, 15);
    EXPECT_EQ(c->nIndex, 0);
    EXPECT_NEAR(k2->vAlpha, 370.0 * g_vDegree, 1e-5);  // unwrapped in the key frame itself
    double t = 14.0 / 30.0;
    const double avKnot[4] = {0.0, 0.0, 1.0, 1.0};
    const double avX[4] = {0.0, 0.0, 3000.0, 3000.0};
    const double avAlpha[4] = {(float)(350.0 * g_vDegree), (float)(350.0 * g_vDegree), k2->vAlpha, k2->vAlpha};
    EXPECT_NEAR(tCamera.tPosition.vX, CutScene_Cubic(avX, avKnot, t), 1e-9);
    double vAlpha = CutScene_Cubic(avAlpha, avKnot, t);
    EXPECT_GT(vAlpha, 350.0 * g_vDegree);
    EXPECT_LT(vAlpha, 370.0 * g_vDegree);
    Matrix3 tExpected;
    Math_MatrixRotation(&tExpected, (float)vAlpha, 0.0f, 0.0f);
    for (int i = 0; i < 9; i++) EXPECT_FLOAT_EQ(tCamera.tOrientation.avM[i], tExpected.avM[i]) << i;
    EXPECT_FLOAT_EQ(tCamera.vScore, CUTSCENE_CAMERA_PRIORITY);
    EXPECT_FLOAT_EQ(tCamera.vViewSlope, 1.0f);  // the key frames' field of view
    // The player's camera offered later in the same frame loses.
    Vector3d tPlayer{1, 2, 3};
    Matrix3 tIdentity;
    Matrix3_Identity(&tIdentity);
    Camera_OfferCandidate(&tCamera, tCamera.nFrame, &tPlayer, &tIdentity, 1.0f, 1.0f, 300.0f, nullptr, 12.0f, 0);
    EXPECT_NEAR(tCamera.tPosition.vX, CutScene_Cubic(avX, avKnot, t), 1e-9);
}

TEST_F(CutSceneTest, HoldsAKeyFrameWithoutSmoothingAndScalesTime) {
    struct Case {
        int isSmooth;
        float vTimeScale;
        int32 nTicks;
        double vExpectedX;
    } atCases[] = {
        {0, 1.0f, 20, 0.0},     // held at the first key frame for its whole second
        // Half-way into the first segment the spline, easing out of the first key frame, is at
        // 3000 (0.25 x 1.5 - 0.125) = 1125: at t = 0.5 s, and at t = 1 s with twice the durations.
        {1, 1.0f, 16, 1125.0},
        {1, 2.0f, 31, 1125.0},
    };
    for (const Case& tCase : atCases) {
        CutScene* c = Scene();
        EditCamera* k1 = Key(c, 0.0, 0.0, 1.0f);
        Key(c, 3000.0, 0.0, 1.0f);
        Key(c, 6000.0, 0.0, 1.0f);
        k1->isSmoothToNext = (uint8)tCase.isSmooth;
        c->vTimeScale = tCase.vTimeScale;
        Update(c);
        Run(c, tCase.nTicks);
        EXPECT_NEAR(tCamera.tPosition.vX, tCase.vExpectedX, 1e-6) << tCase.vTimeScale;
        QTask_Delete(&c->tQTask);
        aptTasks.pop_back();
    }
}

// Skipping past the end: the scene is finished, back at the tick of its end (and one tick on, as
// every running tick advances), and shows no key frame.
TEST_F(CutSceneTest, SkippingPastTheEndFinishesIt) {
    CutScene* c = Scene();
    Key(c, 0.0, 0.0, 1.0f);
    Key(c, 3000.0, 0.0, 1.0f);
    c->vStartTime = 10.0f;
    Update(c);
    EXPECT_EQ(c->nTick, 300);
    Run(c, 1);
    EXPECT_EQ(c->isFinished, 1);
    EXPECT_EQ(c->nIndex, -1);
    EXPECT_EQ(c->nTick, 2 * 30 + 1);
    Run(c, 5);
    EXPECT_EQ(c->isFinished, 1);
    EXPECT_EQ(c->nTick, 2 * 30 + 1);
}

TEST_F(CutSceneTest, KeyFramesSwitchTheFiltersTheyName) {
    CutScene* c = Scene();
    Key(c, 0.0, 0.0, 1.0f, "CAMERAFILTER_TYPE_BAND");
    Key(c, 0.0, 0.0, 1.0f, "CAMERAFILTER_TYPE_HANDICAM");
    c->vViewportHeightFactor = 0.5f;
    Update(c);
    Run(c, 1);
    EXPECT_NE(CutScene_GetFilter(c, CUTSCENE_FILTER_BAND), nullptr);
    EXPECT_EQ(CutScene_GetFilter(c, CUTSCENE_FILTER_HANDICAM), nullptr);
    EXPECT_EQ(CutScene_GetFilter(c, CUTSCENE_FILTER_LINE), nullptr);
    QTask* ptWide = CutScene_GetFilter(c, CUTSCENE_FILTER_WIDESCREEN);
    ASSERT_NE(ptWide, nullptr);
    EXPECT_EQ(QTask_GetParent(ptWide), ptViewport);
    Run(c, 30);  // into the second key frame
    EXPECT_EQ(CutScene_GetFilter(c, CUTSCENE_FILTER_BAND), nullptr);
    EXPECT_NE(CutScene_GetFilter(c, CUTSCENE_FILTER_HANDICAM), nullptr);
    // Removed from the world: the filters go and the scene stops.
    QTask_TriggerQTaskEvent(&c->tQTask, DynCubeObj_GetRemoveEvent(), nullptr);
    EXPECT_EQ(c->isRun, 0);
    for (int32 i = 0; i < CUTSCENE_FILTERS; i++) EXPECT_EQ(CutScene_GetFilter(c, i), nullptr);
}

TEST_F(CutSceneTest, NoShakeLeavesTheInterpolatedCamera) {
    CutScene* c = Scene();
    EditCamera* k = Key(c, 100.0, 30.0, 1.0f);
    k->vCameraShake = 0.0f;
    Update(c);
    Run(c, 3);
    EXPECT_EQ(tCamera.tPosition.vX, 100.0);
    Matrix3 tExpected;
    Math_MatrixRotation(&tExpected, k->vAlpha, 0.0f, 0.0f);
    for (int i = 0; i < 9; i++) EXPECT_EQ(tCamera.tOrientation.avM[i], tExpected.avM[i]);
    k->vCameraShake = 0.5f;
    Run(c, 1);
    EXPECT_NE(tCamera.tPosition.vX, 100.0);
    EXPECT_LE(std::fabs(tCamera.tPosition.vX - 100.0), 0.5 * 0.5 * 4096.0);
}

}  // namespace

// A level file's expressions reach the cut scene: "Run" 0 keeps it still, and its text is what the
// editor writes back.
TEST_F(CutSceneTest, ExpressionsOfALevelFileReachTheCutScene) {
    ScratchFolder tFolder;
    ScratchFolder::Put("scene.qsc",
                       "Task_DeclareParameters(\"CutScene\", \"Position\", \"ObjectPos\", \"Run\", \"VarString\", "
                       "\"Start expression\", \"VarString\");\n"
                       "Task_New(7, \"CutScene\", \"still\", 0, 0, 0, \"0\", \"1 + 1\");\n");
    QTask* ptRoot = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    aptTasks.push_back(ptRoot);
    CutScene* c = reinterpret_cast<CutScene*>(Level_RunScript("LOCAL:scene.qsc", ptRoot, 0));
    ASSERT_NE(c, nullptr) << Level_GetLastError();
    ASSERT_NE(c->tRunExpression.zSource, nullptr);
    EXPECT_STREQ(c->tRunExpression.zSource, "0");
    ASSERT_NE(c->tStartExpression.zSource, nullptr);
    EXPECT_STREQ(c->tStartExpression.zSource, "1 + 1");
    Update(c);
    Run(c, 3);
    EXPECT_EQ(c->isRun, 0);
    EXPECT_EQ(c->nTick, 0);
}
