// Level timers, level scripts and the level info marker in small object files. A timer counts
// while it runs, "On" decides whether it runs (truncated, low byte), "Reset" starts it again, and
// its count survives a save game. A level script runs its children as steps, each until it reports
// done, several in one tick when they finish at once, and starts over after the last; a plain
// child that cannot report done is passed over with one warning. The editor writes scripts with
// their steps, and the marker, back into the level.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/serialize.h"
#include "base/mem.h"
#include "gameplay/levelobjects_fixture.h"
#include "gameplay/objects/level/levelinfo.h"
#include "gameplay/objects/level/levelscript.h"
#include "gameplay/objects/level/leveltimer.h"
#include "support/error_capture.h"

namespace {

using Log = std::vector<std::string>;

// A step of a level script: it reports done on its "Runs"th "RunScript" of a pass and then, by
// "Delete", deletes itself (1) or its script (2). It logs "run <id>/<script ID>" and, for the
// "UpdateInternalData" that starts a pass, "reset <id>".
struct Step {
    QTask tQTask;
    int32 nRuns;
    int32 eDelete;
    int32 nCount;
};
Log& StepLog() {
    static Log v;
    return v;
}
std::string StepId(QTask* p) { return std::to_string(LevelQTaskID_Find(p)); }

class LevelScriptTest : public LevelObjectsTest {
protected:
    uint16 eStep = QTASK_TYPE_UNDEFINED;

    void SetUp() override {
        LevelObjectsTest::SetUp();
        StepLog().clear();
        static const ParamField atFields[] = {
            PARAM_FIELD("Runs", Int32, Step, nRuns, PARAM_FLAGS_ALL),
            PARAM_FIELD("Delete", Int32, Step, eDelete, PARAM_FLAGS_ALL),
        };
        const QTaskHandlerRow atRows[] = {
            {QTASK_EVENT_CREATE, static_cast<QTaskEventHandler>([](QTask* p, void*) {
                 Step* s = reinterpret_cast<Step*>(p);
                 s->nRuns = 1;
                 s->eDelete = s->nCount = 0;
             })},
            {TaskParams_GetUpdateInternalDataEvent(), static_cast<QTaskEventHandler>([](QTask* p, void* pxData) {
                 reinterpret_cast<Step*>(p)->nCount = 0;
                 if (!pxData) StepLog().push_back("reset " + StepId(p));
             })},
            {LevelScript_GetRunScriptEvent(), static_cast<QTaskEventHandler>([](QTask* p, void* pxRecord) {
                 Step* s = reinterpret_cast<Step*>(p);
                 LevelScriptRunScript* r = static_cast<LevelScriptRunScript*>(pxRecord);
                 StepLog().push_back("run " + StepId(p) + "/" + std::to_string(r->nID));
                 if (++s->nCount < s->nRuns) return;
                 r->isDone = 1;
                 if (s->eDelete) QTask_Delete(s->eDelete == 1 ? p : QTask_GetParent(p));
             })},
        };
        const TaskTypeDesc tDesc = {"Step", (int32)sizeof(Step), QTask_GetBaseType(), TASKTYPEDESC_TABLE(atFields),
                                    TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL};
        eStep = TaskTypeDesc_Register(&tDesc);
    }
    void TearDown() override {
        QTask_DeleteChildren(ptRoot);
        TaskTypeDesc_Unregister(&eStep);
        LevelObjectsTest::TearDown();
    }

    static std::string Script(int32 nId, int32 nID, const std::string& zSteps) {
        return "Task_New(" + std::to_string(nId) + ", \"LevelScript\", \"\", " + std::to_string(nID) +
               (zSteps.empty() ? "" : ", " + zSteps) + ");\n";
    }
    static std::string StepAt(int32 nId, int32 nRuns, int32 eDelete = 0) {
        return "Task_New(" + std::to_string(nId) + ", \"Step\", \"\", " + std::to_string(nRuns) + ", " +
               std::to_string(eDelete) + ")";
    }
    // A timer: level task id, "On", "Reset", "Initial run", children.
    static std::string Timer(int32 nId, const char* zOn, const char* zReset, int isInitialRun,
                             const std::string& zChildren = "") {
        return "Task_New(" + std::to_string(nId) + ", \"LevelTimer\", \"\", 0, 0, 0, 0, 0, 0, \"" + zOn + "\", \"" +
               zReset + "\", " + std::to_string(isInitialRun) + (zChildren.empty() ? "" : ", " + zChildren) + ");\n";
    }
    // The clock (id 10, "EditVariable_10.nValue") is the tick number; it ticks before the others.
    static std::string Clock() { return "Task_New(10, \"EditVariable\", \"\", 0, 0, 0, 0, \"1\", \"\");\n"; }
    QTask* RunLevel(const std::string& zText) {
        return Run({"LevelScript", "LevelTimer", "LevelInfo", "Step", "EditVariable"}, zText);
    }
    Log TickLog(int32 nTicks = 1) {
        StepLog().clear();
        Tick(nTicks);
        return StepLog();
    }
    void Clear() {
        QTask_DeleteChildren(ptRoot);
        LevelQTaskID_ClearAll();
        StepLog().clear();
    }
    static LevelTimer* TimerAt(int32 nId) { return reinterpret_cast<LevelTimer*>(LevelQTaskID_GetTask(nId)); }
};

TEST_F(LevelScriptTest, ATimerCountsWhileItRunsAsItsExpressionsSay) {
    const struct {
        const char* zOn;
        const char* zReset;
        int isInitialRun;
        int32 nTick;
        uint8 isRun;
    } atCases[] = {
        {"", "", 1, 5, 1},  // counts from 0 up by one a tick
        {"", "", 0, 0, 0},  // "Initial run" off: stays at 0
        {"0.9", "", 1, 0, 0},  // truncated to 0: stopped
        {"1", "", 0, 5, 1},    // "On" decides, whatever the initial value
        {"256", "", 1, 0, 0},  // only the low byte counts
        {"257", "", 1, 5, 1},
        {"EditVariable_10.nValue <= 3", "", 1, 3, 0},
        // Reset on tick 4 before that tick is counted: 1, 2, 3, then 1, 2.
        {"", "EditVariable_10.nValue == 4", 1, 2, 1},
        {"", "1", 1, 1, 1},    // a tick that runs and resets ends at 1
        {"", "0.5", 1, 1, 1},  // the value itself is tested: not 0
        {"", "0", 1, 5, 1},
        {"0", "1", 1, 0, 0},
    };
    for (const auto& t : atCases) {
        ASSERT_NE(RunLevel(Clock() + Timer(20, t.zOn, t.zReset, t.isInitialRun)), nullptr);
        Tick(5);
        EXPECT_EQ(TimerAt(20)->nTick, t.nTick) << "On '" << t.zOn << "' Reset '" << t.zReset << "'";
        EXPECT_EQ(TimerAt(20)->isRun, t.isRun) << "On '" << t.zOn << "' Reset '" << t.zReset << "'";
        // Level scripts and expressions read the same fields.
        EXPECT_EQ(Script_EvaluateInt("LevelTimer_20.nTick"), t.nTick);
        EXPECT_EQ(Script_EvaluateInt("LevelTimer_20.isRun"), t.isRun);
        Clear();
    }
    EXPECT_NE(Script_EvaluateInt("TASKTYPE_LEVELTIMER"), 0);
}

TEST_F(LevelScriptTest, ATimerRunsItsChildrenAndTellsThemOfAnEditorChangeOnly) {
    ASSERT_NE(RunLevel(Timer(20, "", "", 1, StepAt(22, 1) + ", Task_New(21, \"LevelScript\", \"\", 3, " + StepAt(23, 1) + ")")),
              nullptr);
    EXPECT_EQ(StepLog(), (Log{}));  // while the file loads each child has its own from its Task_New
    EXPECT_EQ(TickLog(), (Log{"reset 23", "run 23/3"}));
    StepLog().clear();
    int32 nWord = 1;  // after a load: the children are not told
    QTask_TriggerQTaskEvent(LevelQTaskID_GetTask(20), TaskParams_GetUpdateInternalDataEvent(), &nWord);
    EXPECT_EQ(StepLog(), (Log{}));
    nWord = 0;  // an editor change: they are
    QTask_TriggerQTaskEvent(LevelQTaskID_GetTask(20), TaskParams_GetUpdateInternalDataEvent(), &nWord);
    QTask_TriggerQTaskEvent(LevelQTaskID_GetTask(20), TaskParams_GetUpdateInternalDataEvent(), nullptr);
    EXPECT_EQ(StepLog(), (Log{"reset 22", "reset 22"}));
}

TEST_F(LevelScriptTest, ATimersCountSurvivesASaveGame) {
    ASSERT_NE(RunLevel(Timer(20, "", "", 1)), nullptr);
    Tick(5);
    Serialize_Serialize("LOCAL:save.qsc", ptRoot);
    TimerAt(20)->isRun = 0;
    TimerAt(20)->nTick = 99;
    ASSERT_EQ(Serialize_DeSerialize("LOCAL:save.qsc", ptRoot), 1) << Serialize_GetLastError();
    EXPECT_EQ(TimerAt(20)->nTick, 5);
    EXPECT_EQ(TimerAt(20)->isRun, 1);
    Tick();
    EXPECT_EQ(TimerAt(20)->nTick, 6);
}

TEST_F(LevelScriptTest, AScriptRunsItsStepsInTurnUntilEachReportsDone) {
    const struct {
        const char* zCase;
        std::string zSteps;
        int32 nTicks;
        Log tLog;
    } atCases[] = {
        {"no children", "", 2, {}},
        // All done at once: one pass a tick, each pass after telling every step to start afresh.
        {"all at once", StepAt(31, 1) + ", " + StepAt(32, 1) + ", " + StepAt(33, 1), 2,
         {"reset 31", "reset 32", "reset 33", "run 31/7", "run 32/7", "run 33/7", "reset 31", "reset 32", "reset 33",
          "run 31/7", "run 32/7", "run 33/7"}},
        // A step that is not done runs again on the next tick; the next one follows in its tick.
        {"waits", StepAt(31, 2) + ", " + StepAt(32, 1), 3,
         {"reset 31", "reset 32", "run 31/7", "run 31/7", "run 32/7", "reset 31", "reset 32", "run 31/7"}},
        // A step that deletes itself when done is over; the next step runs in the same tick.
        {"deletes itself", StepAt(31, 1, 1) + ", " + StepAt(32, 1), 2,
         {"reset 31", "reset 32", "run 31/7", "run 32/7", "reset 32", "run 32/7"}},
        // A step that deletes its script ends the script there.
        {"deletes the script", StepAt(31, 1, 2) + ", " + StepAt(32, 1), 2, {"reset 31", "reset 32", "run 31/7"}},
    };
    for (const auto& t : atCases) {
        ASSERT_NE(RunLevel(Script(30, 7, t.zSteps)), nullptr) << t.zCase;
        EXPECT_EQ(TickLog(t.nTicks), t.tLog) << t.zCase;
        Clear();
    }
}

TEST_F(LevelScriptTest, AStepDeletedBetweenTicksStartsANewPass) {
    ASSERT_NE(RunLevel(Script(30, 7, StepAt(31, 1) + ", " + StepAt(32, 5) + ", " + StepAt(33, 1))), nullptr);
    EXPECT_EQ(TickLog(), (Log{"reset 31", "reset 32", "reset 33", "run 31/7", "run 32/7"}));
    QTask* ptSecond = LevelQTaskID_GetTask(32);
    LevelQTaskID_ClearTask(ptSecond);
    QTask_Delete(ptSecond);
    EXPECT_EQ(TickLog(), (Log{"reset 31", "reset 33", "run 31/7", "run 33/7"}));
}

TEST_F(LevelScriptTest, APlainChildIsPassedOverWithOneWarningPerScript) {
    ErrorCapture tCapture;
    ASSERT_NE(RunLevel(Script(30, 7,
                              StepAt(31, 1) + ", Task_New(32, \"LevelInfo\", \"\"), Task_New(33, \"LevelInfo\", \"\"), " +
                                  StepAt(34, 1)) +
                       Script(40, 8, "Task_New(41, \"LevelInfo\", \"\")")),
              nullptr);
    EXPECT_EQ(TickLog(2), (Log{"reset 31", "reset 34", "run 31/7", "run 34/7", "reset 31", "reset 34", "run 31/7",
                               "run 34/7"}));
    int32 nWarnings = 0;
    for (const std::string& z : ErrorCapture::Warnings()) nWarnings += z.find("\"RunScript\"") != std::string::npos;
    EXPECT_EQ(nWarnings, 2) << "one for each script";
    EXPECT_NE(ErrorCapture::Warnings().back().find("LevelInfo"), std::string::npos) << ErrorCapture::Warnings().back();
}

TEST_F(LevelScriptTest, TheEditorWritesScriptsWithTheirStepsAndTheMarkerBack) {
    ASSERT_NE(RunLevel(Script(30, 7, StepAt(31, 2) + ", " + StepAt(32, 1)) + "Task_New(35, \"LevelInfo\", \"\");\n" +
                       Timer(36, "EditVariable_10.nValue", "", 0)),
              nullptr);
    int32 nSize = 0;
    char* zSaved = ObjectFile_Format(ptRoot, 0, 0, &nSize);
    ASSERT_NE(zSaved, nullptr) << ObjectFile_GetLastError();
    const std::string zText(zSaved, (size_t)nSize);
    Mem_Free(zSaved);
    Clear();
    ScratchFolder::Put("again.qsc", zText);
    ASSERT_NE(Level_RunScript("LOCAL:again.qsc", ptRoot, 0), nullptr) << Level_GetLastError() << "\n" << zText;
    ASSERT_NE(LevelQTaskID_GetTask(30), nullptr) << zText;
    EXPECT_EQ(reinterpret_cast<LevelScript*>(LevelQTaskID_GetTask(30))->nID, 7);
    EXPECT_EQ(reinterpret_cast<Step*>(LevelQTaskID_GetTask(31))->nRuns, 2);
    EXPECT_EQ(QTask_GetParent(LevelQTaskID_GetTask(32)), LevelQTaskID_GetTask(30));
    ASSERT_NE(LevelQTaskID_GetTask(35), nullptr) << zText;
    EXPECT_EQ(QTask_GetType(LevelQTaskID_GetTask(35)), LevelInfo_GetTypeId());
    ASSERT_NE(TimerAt(36), nullptr) << zText;
    EXPECT_EQ(TimerAt(36)->isRun, 0);
    EXPECT_STREQ(TimerAt(36)->tOn.zSource, "EditVariable_10.nValue");
}

TEST_F(LevelScriptTest, TheRunScriptEventLivesWithTheType) {
    const uint16 eRunScript = LevelScript_GetRunScriptEvent();
    EXPECT_EQ(QTask_FindEvent("RunScript", 1), (int32)eRunScript);
    EXPECT_EQ(QTaskType_Find("LevelInfo"), LevelInfo_GetTypeId());
    TaskTypeDesc_Unregister(&eStep);  // linked to the event: goes first
    LevelScript_UnregisterTaskType();
    EXPECT_EQ(LevelScript_GetRunScriptEvent(), 512);
    EXPECT_EQ(QTask_FindEvent("RunScript", 1), -1);
    EXPECT_EQ(QTaskType_Find("LevelScript"), QTASK_TYPE_UNDEFINED);
    LevelScript_RegisterTaskType();  // the prefix's end takes it down again
    EXPECT_EQ(LevelScript_GetRunScriptEvent(), eRunScript);
}

}  // namespace
