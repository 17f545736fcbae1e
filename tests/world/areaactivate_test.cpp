// Area activation: the box test on its faces, the bounding box of a turned area, the criteria
// table (constants, the tick's sum, the client id, keep-nActive, the 32nd criterion), the script
// variables and the native "AreaActivate_IdInArea".
#include "world/areaactivate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "app/levelqtaskid.h"
#include "app/serialize.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "base/file.h"
#include "base/resource.h"
#include "script/script.h"
#include "support/error_capture.h"
#include "support/startup_prefix.h"
#include "world/qobj.h"

namespace {

// Criteria of the test: each counts what the test put here.
int32 g_nFound[2] = {0, 0};
void CountFirst(AreaActivateCount* c) {
    c->nCount = g_nFound[0];
    c->nClientID = 11;
}
void CountSecond(AreaActivateCount* c) {
    c->nCount = g_nFound[1];
    c->nClientID = 22;
}
void CountNone(AreaActivateCount* c) { c->nCount = 0; }

class AreaActivateTest : public ::testing::Test {
protected:
    ErrorCapture tCapture;
    std::vector<QTask*> aptTasks;
    std::vector<uint32> anBits;
    void SetUp() override {
        g_nFound[0] = g_nFound[1] = 0;
        // The game's start-up on to the activation areas' type, past the object base types and the
        // parameter, task-file and serialize modules.
        ASSERT_TRUE(StartupPrefix::Start("AreaActivate_RegisterTaskType"));
        tCapture.Install();  // the start-up installs the program's own handlers
    }
    void TearDown() override {
        LevelQTaskID_Exit();
        for (QTask* p : aptTasks) QTask_Delete(p);
        for (uint32 n : anBits) AreaActivate_UnregisterCriteria(n);
        StartupPrefix::Stop();
    }
    uint32 Criteria(const char* zName, AreaActivateCriteriaFunction pf) {
        anBits.push_back(AreaActivate_RegisterCriteria(zName, pf));
        return anBits.back();
    }
    // An area of the given size (metres) at a place, turned about z, with a criteria text.
    AreaActivate* NewArea(Vector3d tAt, Vector3 tSize, float vTurn, const char* zCriteria) {
        AreaActivate* A = (AreaActivate*)QTask_New(nullptr, AreaActivate_GetTaskType(), nullptr, __FILE__, __LINE__);
        aptTasks.push_back(&A->tQTask);
        A->tPosition = tAt;
        Math_MatrixRotationZ(&A->tOrientation, vTurn);
        A->avDimensions[0] = tSize.vX * 4096.0f;
        A->avDimensions[1] = tSize.vY * 4096.0f;
        A->avDimensions[2] = tSize.vZ * 4096.0f;
        if (zCriteria) {
            // Through the parameter's own setter, as the editor and the level files do.
            ParamListEntry* e = ParamList_Find(TaskParams_GetList(AreaActivate_GetTaskType()), "Criteria");
            const char* z = zCriteria;
            ParamType_CallEvent(e->eType, (uint8*)A + e->nOffset, PARAM_EVENT_SET, &z);
        }
        QTask_TriggerQTaskEvent(&A->tQTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
        return A;
    }
    void Tick(AreaActivate* A) { QTask_TriggerQTaskEventNoContext(&A->tQTask, QTASK_EVENT_RUN); }
};

}  // namespace

TEST_F(AreaActivateTest, PointsOnTheFacesAreInside) {
    AreaActivate* A = NewArea({4096.0, 0.0, 0.0}, {2, 2, 2}, 0.0f, nullptr);
    struct {
        Vector3d tPoint;
        int isInside;
    } atCases[] = {
        {{4096.0, 0.0, 0.0}, 1},           {{8192.0, 0.0, 0.0}, 1},     {{0.0, 4096.0, -4096.0}, 1},
        {{8192.0 + 0.01, 0.0, 0.0}, 0},   {{4096.0, 0.0, 4096.5}, 0},  {{-1.0, 0.0, 0.0}, 0},
    };
    for (const auto& c : atCases) EXPECT_EQ(AreaActivate_IsPointInside(&c.tPoint, A), c.isInside) << c.tPoint.vX;
}

TEST_F(AreaActivateTest, TurnedBoxHasTheWiderBoundingBox) {
    AreaActivate* A = NewArea({0.0, 0.0, 0.0}, {2, 2, 2}, (float)M_PI / 4.0f, nullptr);
    EXPECT_NEAR((A->tBoxMax.vX - A->tBoxMin.vX) / 4096.0, 2.0 * std::sqrt(2.0), 1e-4);
    EXPECT_NEAR((A->tBoxMax.vY - A->tBoxMin.vY) / 4096.0, 2.0 * std::sqrt(2.0), 1e-4);
    EXPECT_NEAR((A->tBoxMax.vZ - A->tBoxMin.vZ) / 4096.0, 2.0, 1e-6);
    // A point 1.2 m along x lies in the box's corner region only when the box is turned.
    Vector3d tPoint{1.2 * 4096.0, 0.0, 0.0};
    EXPECT_TRUE(AreaActivate_IsPointInside(&tPoint, A));
}

TEST_F(AreaActivateTest, TickSumsTheCriteriaOfTheMaskAndKeepsTheLastClient) {
    uint32 nFirst = Criteria("CRITERIA_FIRST", CountFirst);
    uint32 nSecond = Criteria("CRITERIA_SECOND", CountSecond);
    Criteria("CRITERIA_OTHER", CountFirst);
    EXPECT_EQ(nFirst, 1u);
    EXPECT_EQ(nSecond, 2u);
    EXPECT_EQ(Script_EvaluateInt("CRITERIA_OTHER"), 4);
    AreaActivate* A = NewArea({0, 0, 0}, {1, 1, 1}, 0.0f, "CRITERIA_FIRST + CRITERIA_SECOND");
    EXPECT_EQ(AreaActivate_GetCriteriaMask(A), 3u);
    g_nFound[0] = 2;
    g_nFound[1] = 3;
    Tick(A);
    EXPECT_EQ(AreaActivate_GetActive(A), 5);
    EXPECT_EQ(A->nClientID, 22);
    g_nFound[1] = 0;
    Tick(A);
    EXPECT_EQ(AreaActivate_GetActive(A), 2);
    EXPECT_EQ(A->nClientID, 11);
    // Kept: a value set from outside survives the ticks.
    AreaActivate_SetKeepActive(A, 1);
    AreaActivate_SetActive(A, 7, 9);
    Tick(A);
    EXPECT_EQ(AreaActivate_GetActive(A), 9);
}

TEST_F(AreaActivateTest, EmptyCriteriaLeaveTheCountAtZero) {
    Criteria("CRITERIA_FIRST", CountFirst);
    g_nFound[0] = 4;
    AreaActivate* A = NewArea({0, 0, 0}, {1, 1, 1}, 0.0f, nullptr);
    Tick(A);
    EXPECT_EQ(AreaActivate_GetCriteriaMask(A), 0u);
    EXPECT_EQ(AreaActivate_GetActive(A), 0);
}

TEST_F(AreaActivateTest, TheThirtySecondCriterionIsFatalAndAFreedBitIsReused) {
    char zName[32];
    for (int32 i = 0; i < AREAACTIVATE_MAX_CRITERIA; i++) {
        snprintf(zName, sizeof(zName), "CRITERIA_T%d", i);
        EXPECT_EQ(Criteria(zName, CountNone), 1u << i);
    }
    std::string zText;
    try {
        AreaActivate_RegisterCriteria("CRITERIA_TOO_MANY", CountNone);
    } catch (const ErrorExit& e) {
        zText = e.zLast;
    }
    EXPECT_EQ(zText, "Fatal error:\n\nUnable to register AreaActivate criteria");
    AreaActivate_UnregisterCriteria(1u << 5);
    EXPECT_EQ(Criteria("CRITERIA_AGAIN", CountNone), 1u << 5);
}

TEST_F(AreaActivateTest, ScriptSeesTheCountAndTheNativeFindsObjectsInside) {
    AreaActivate* A = NewArea({0, 0, 0}, {2, 2, 2}, 0.0f, nullptr);
    LevelQTaskID_Set(3, &A->tQTask);
    QTask_TriggerQTaskEventNoContext(&A->tQTask, TaskFiles_GetRegisterLevelScriptSymbolsEvent());
    AreaActivate_SetActive(A, 1, 6);
    char zName[TASKNAME_SIZE + 1], zExpr[128];
    snprintf(zExpr, sizeof(zExpr), "%s.nActive", Task_GetName(&A->tQTask, zName));
    EXPECT_EQ(Script_EvaluateInt(zExpr), 6);
    QObj* O = (QObj*)QTask_New(nullptr, QObj_GetType(), nullptr, __FILE__, __LINE__);
    aptTasks.push_back(&O->tQTask);
    O->tPosition = {1000.0, 0.0, 0.0};
    LevelQTaskID_Set(4, &O->tQTask);
    EXPECT_EQ(Script_EvaluateInt("AreaActivate_IdInArea(3, 4)"), 1);
    O->tPosition = {5000.0, 0.0, 0.0};
    EXPECT_EQ(Script_EvaluateInt("AreaActivate_IdInArea(3, 4)"), 0);
    EXPECT_EQ(Script_EvaluateInt("AreaActivate_IdInArea(4, 3)"), 0);     // wrong kinds
    EXPECT_EQ(Script_EvaluateInt("AreaActivate_IdInArea(3, 4096)"), 0);  // out of range
    EXPECT_EQ(Script_EvaluateInt("AreaActivate_IdInArea(-1, 4)"), 0);
    EXPECT_EQ(Script_EvaluateInt("AreaActivate_IdInArea(3, 9)"), 0);     // empty slot
}

TEST_F(AreaActivateTest, CameraTargetLabelIsCutToItsField) {
    AreaActivate* A = NewArea({1, 2, 3}, {3, 1, 1}, 0.0f, nullptr);
    char zName[CAMERATARGET_NAME_SIZE + 4];
    memset(zName, 'x', sizeof(zName));
    CameraTargetRecord r{};
    r.zName = zName;
    QTask_TriggerQTaskEvent(&A->tQTask, QTASK_EVENT_GETCAMERATARGET, &r);
    EXPECT_STREQ(zName, "AreaActivate Ta");
    EXPECT_EQ(zName[CAMERATARGET_NAME_SIZE], 'x');
    EXPECT_FLOAT_EQ(r.vRadius, 3.0f * 4096.0f);
    EXPECT_EQ(r.tPosition.vZ, 3.0);
}
