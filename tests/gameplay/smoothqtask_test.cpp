// Value smoothing and cube modifiers over small object files: the real value follows its ideal by
// its increments, snapped to its step and kept within its limits, and level scripts read it; a cube
// modifier computes the octree cell of its level and the table refuses a 101st modifier.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gameplay/levelobjects_fixture.h"
#include "gameplay/objects/editor/cubemodifier.h"
#include "gameplay/objects/level/smoothqtask.h"
#include "support/error_capture.h"

namespace {

// Makes tasks from short level scripts, or directly, and compares their fields with worked
// numbers. Smooth() writes and runs a one-line script and hands back the task; Values() then ticks
// the level and samples the real value after each tick. The cube modifier tests share the fixture
// but need no ticks, since the cube and the slot are checked as soon as the script has run.
// TearDown removes the tasks and clears the level ids before the base class's own teardown.
class SmoothQTaskTest : public LevelObjectsTest {
protected:
    void TearDown() override {
        QTask_DeleteChildren(ptRoot);
        LevelQTaskID_ClearAll();
        LevelObjectsTest::TearDown();
    }
    // A smoother: "Value", initial ideal, initial real, increment, decrement, minimum, maximum, step.
    SmoothQTask* Smooth(int32 nId, const std::string& zValue, double vIdeal, double vReal, double vUp, double vDown,
                        double vMin, double vMax, double vStep) {
        char z[512];
        // %g writes six significant digits, enough for the round numbers used here; a finer value
        // would reach the task rounded.
        snprintf(z, sizeof(z),
                 "Task_New(%d, \"SmoothQTask\", \"lamp%d\", 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, "
                 "\"%s\", %g, %g, %g, %g, %g, %g, %g);\n",
                 nId, nId, zValue.c_str(), vIdeal, vReal, vUp, vDown, vMin, vMax, vStep);
        return reinterpret_cast<SmoothQTask*>(Run({"SmoothQTask"}, z));
    }
    // The tick comes before the reading, so the first entry is the value after one tick and the
    // initial real value is not in the list.
    std::vector<double> Values(SmoothQTask* s, int32 nTicks) {
        std::vector<double> a;
        for (int32 i = 0; i < nTicks; i++) {
            Tick();
            a.push_back(s->vRealValue);
        }
        return a;
    }
};

// The snapped value is what the next tick starts from. With step 1 and increment 0.3, each tick
// makes 0.3 and drops back to 0, whereas an unsnapped sum would pass 1 on the fourth tick. With
// step 0.5 and increment 0.7, the sums 0.7, 1.2 and 1.7 become 0.5, 1.0 and 1.5, and 2.2 is held
// at the ideal 2.
TEST_F(SmoothQTaskTest, TheRealValueFollowsItsIdealAsItsParametersSay) {
    const struct {
        const char* zWhat;
        // A step of 0 turns snapping off. The limits win over the ideal: with ideal -3 and
        // decrement 1, the value stays at the minimum -1.
        double vIdeal, vReal, vUp, vDown, vMin, vMax, vStep;
        std::vector<double> aExpected;
    } atCases[] = {
        {"rise 0.3 to 1", 1, 0, 0.3, 0, 0, 1, 0, {0.3, 0.6, 0.9, 1.0, 1.0}},
        {"step 1 keeps 0.3 at 0", 1, 0, 0.3, 0, 0, 1, 1, {0, 0, 0, 0}},
        {"increment 0 never rises", 1, 0, 0, 0, 0, 1, 0, {0, 0, 0}},
        {"decrement 0 never falls", 0, 1, 0, 0, 0, 1, 0, {1, 1, 1}},
        {"fall 0.25", 0, 1, 0, 0.25, 0, 1, 0, {0.75, 0.5, 0.25, 0, 0}},
        {"ideal 5 stops at maximum 1", 5, 0, 0.6, 0, 0, 1, 0, {0.6, 1, 1, 1}},
        {"minimum lifts", -3, 0, 0, 1, -1, 1, 0, {-1, -1}},
        {"step 0.5 snaps toward zero", 2, 0, 0.7, 0, 0, 5, 0.5, {0.5, 1.0, 1.5, 2.0, 2.0}},
    };
    // The loop deletes each case's task but does not clear the level ids, so each case takes a new
    // one.
    int32 nId = 60;
    for (const auto& t : atCases) {
        SmoothQTask* s = Smooth(nId++, "", t.vIdeal, t.vReal, t.vUp, t.vDown, t.vMin, t.vMax, t.vStep);
        ASSERT_NE(s, nullptr) << t.zWhat;
        std::vector<double> a = Values(s, (int32)t.aExpected.size());
        // Repeated sums of 0.3 are not exact in binary, hence the tolerance.
        for (size_t i = 0; i < a.size(); i++) EXPECT_NEAR(a[i], t.aExpected[i], 1e-9) << t.zWhat << " tick " << i + 1;
        QTask_DeleteChildren(ptRoot);
    }
}

TEST_F(SmoothQTaskTest, TheIdealComesFromTheExpressionAndScriptsReadBoth) {
    // The initial ideal is 0, so an ideal of 3 can only come from the expression. It already
    // counts on the first tick: two steps of 0.5 give 1.0.
    SmoothQTask* s = Smooth(70, "1 + 2", 0, 0, 0.5, 0.5, 0, 10, 0);
    ASSERT_NE(s, nullptr);
    Tick(2);
    EXPECT_DOUBLE_EQ(s->vIdealValue, 3.0);
    EXPECT_DOUBLE_EQ(s->vRealValue, 1.0);
    EXPECT_DOUBLE_EQ(Script_EvaluateFloat("SmoothQTask_70.vRealValue"), 1.0);
    EXPECT_DOUBLE_EQ(Script_EvaluateFloat("SmoothQTask_70.vIdealValue"), 3.0);
    // A parameter change starts the real value again from its initial value.
    QTask_TriggerOptionalQTaskEvent(&s->tQTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
    EXPECT_DOUBLE_EQ(s->vRealValue, 0.0);
}

TEST_F(SmoothQTaskTest, DefaultsAreStepOneAndMaximumOne) {
    SmoothQTask* s =
        reinterpret_cast<SmoothQTask*>(QTask_New(ptRoot, SmoothQTask_GetTypeId(), nullptr, __FILE__, __LINE__));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->vStep, 1.0);
    EXPECT_EQ(s->vMaximum, 1.0);
    EXPECT_EQ(s->vIncrement, 0.0);
}

// The side is 2 to the power (31 - level): 2048 at level 20, 2097152 at level 10. Cells round
// down, not toward zero, so y = -100 lies in the cell that begins at -2048, and z = 5000 in the
// one at 4096. The origin is subtracted from the corner: 0 - 1000 gives -1000.
TEST_F(SmoothQTaskTest, ACubeModifierFindsTheCellOfItsLevel) {
    const struct {
        double x, y, z;
        int32 nLevel;
        int32 anOrigin[3];
        double vMin[3];
        double vSide;
    } atCases[] = {
        {100, 100, 100, 20, {0, 0, 0}, {0, 0, 0}, 2048},
        {100, -100, 5000, 20, {0, 0, 0}, {0, -2048, 4096}, 2048},
        {3e6, 0, 0, 10, {0, 0, 0}, {2097152, 0, 0}, 2097152},
        {100, 100, 100, 20, {1000, -4, 0}, {-1000, 4, 0}, 2048},
        {100, 100, 100, 52, {0, 0, 0}, {0, 0, 0}, 2048},  // the low five bits of the level: 20
    };
    for (const auto& t : atCases) {
        Vector3d tPos{t.x, t.y, t.z}, tMin, tMax;
        CubeModifier_ComputeCube(&tPos, t.nLevel, t.anOrigin, &tMin, &tMax);
        EXPECT_EQ(tMin.vX, t.vMin[0]);
        EXPECT_EQ(tMin.vY, t.vMin[1]);
        EXPECT_EQ(tMin.vZ, t.vMin[2]);
        EXPECT_EQ(tMax.vX - tMin.vX, t.vSide);
    }
    CubeModifier* m = reinterpret_cast<CubeModifier*>(
        Run({"CubeModifier"}, "Task_New(72, \"CubeModifier\", \"\", 100.0, 100.0, 100.0, 20, \"\");\n"));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->tMin.vX, 0.0);
    EXPECT_EQ(m->tMax.vZ, 2048.0);
    // The record starts zeroed, so the nonzero values below must have been written by the event's
    // handler.
    CameraTargetRecord r{};
    QTask_TriggerOptionalQTaskEvent(&m->tQTask, QTASK_EVENT_GETCAMERATARGET, &r);
    EXPECT_EQ(r.tPosition.vX, 100.0);
    EXPECT_EQ(r.vRadius, 4096.0f);
    EXPECT_EQ(r.tOrientation.avM[4], 1.0f);
}

TEST_F(SmoothQTaskTest, TheHundredAndFirstCubeModifierIsWarnedAndInactive) {
    std::string z;
    for (int32 i = 0; i < CUBEMODIFIER_SLOTS; i++) z += "Task_New(-1, \"CubeModifier\", \"\", 100.0, 0.0, 0.0, 20, \"\");\n";
    ASSERT_NE(Run({"CubeModifier"}, z), nullptr);
    EXPECT_EQ(CubeModifier_GetCount(), CUBEMODIFIER_SLOTS);
    // Capturing starts after the table is full, so the warning looked for belongs to the extra
    // modifier.
    ErrorCapture tCapture;
    CubeModifier* m = reinterpret_cast<CubeModifier*>(
        Run({"CubeModifier"}, "Task_New(73, \"CubeModifier\", \"\", 5000.0, 0.0, 0.0, 20, \"\");\n", "extra.qsc"));
    ASSERT_NE(m, nullptr);
    // The task is still created when no slot is left; -1 marks it as having none.
    EXPECT_EQ(m->nSlot, -1);
    EXPECT_EQ(m->tMax.vX, 0.0);  // inactive: no cube
    bool isWarned = false;
    for (const std::string& zLine : ErrorCapture::Warnings()) isWarned |= zLine.find("slots are used") != std::string::npos;
    EXPECT_TRUE(isWarned);
    EXPECT_EQ(CubeModifier_GetCount(), CUBEMODIFIER_SLOTS);
    QTask_Delete(&m->tQTask);  // frees no other modifier's slot
    EXPECT_EQ(CubeModifier_GetCount(), CUBEMODIFIER_SLOTS);
    QTask_DeleteChildren(ptRoot);
    EXPECT_EQ(CubeModifier_GetCount(), 0);
}

}  // namespace
