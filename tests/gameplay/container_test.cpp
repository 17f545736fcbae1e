// Containers, conditional groups, edit variables and sub-levels in small object files: a group
// takes its children out of the world and stops running them while its condition fails and runs
// its start and stop expressions once per change; a save game with the group inactive leaves its
// children out; a container can hide its children from the lightmaps; an edit variable adds its
// truncated expressions every tick; a sub-level includes another object file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/serialize.h"
#include "app/taskparams.h"
#include "gameplay/objects/level/sublevel.h"
#include "base/file.h"
#include "gameplay/levelobjects_fixture.h"
#include "support/error_capture.h"

namespace {

using Log = std::vector<std::string>;

class ContainerTest : public LevelObjectsTest {
protected:
    // The clock (id 10, "EditVariable_10.nValue") counts the ticks; it ticks before the group.
    static std::string Clock() { return "Task_New(10, \"EditVariable\", \"\", 0, 0, 0, 0, \"1\", \"\");\n"; }
    static std::string Group(int32 nId, const char* zCondition, const char* zStart, const char* zStop,
                             const std::string& zChildren) {
        return "Task_New(" + std::to_string(nId) + ", \"ConditionalContainer\", \"\", \"" + zCondition + "\", \"" +
               zStart + "\", \"" + zStop + "\", " + zChildren + ");\n";
    }
    static std::string ProbeAt(int32 nId) { return "Task_New(" + std::to_string(nId) + ", \"Probe\", \"\")"; }
    QTask* RunGroup(const std::string& zText) {
        return Run({"ConditionalContainer", "EditVariable", "Probe", "Container", "SubLevel"}, zText);
    }
    // The log of one tick.
    Log TickLog() {
        ProbeLog().clear();
        Tick();
        return ProbeLog();
    }
    static ConditionalContainer* Group(int32 nId) {
        return reinterpret_cast<ConditionalContainer*>(LevelQTaskID_GetTask(nId));
    }
};

TEST_F(ContainerTest, AConditionalGroupLeavesAndRejoinsTheWorldWithItsCondition) {
    // Active on ticks 3, 4 and 5 of the clock.
    ASSERT_NE(RunGroup(Clock() + Group(20, "EditVariable_10.nValue >= 3 && EditVariable_10.nValue < 6", "Note(1)", "Note(2)", ProbeAt(21))),
              nullptr);
    // Created with its children in the world and inactive: out on the first tick.
    EXPECT_EQ(TickLog(), (Log{"out 21"}));
    EXPECT_EQ(TickLog(), (Log{}));
    EXPECT_EQ(TickLog(), (Log{"in 21", "run 21"}));
    EXPECT_EQ(LevelObjectsNotes(), (std::vector<int32>{1}));
    EXPECT_EQ(Script_EvaluateInt("ConditionalContainer_20.isRun"), 1);
    EXPECT_EQ(TickLog(), (Log{"run 21"}));
    EXPECT_EQ(TickLog(), (Log{"run 21"}));
    EXPECT_EQ(TickLog(), (Log{"out 21"}));
    EXPECT_EQ(LevelObjectsNotes(), (std::vector<int32>{1, 2}));
    EXPECT_EQ(TickLog(), (Log{}));
    EXPECT_EQ(Group(20)->isChildrenRegistered, 0);
    EXPECT_EQ(Script_EvaluateInt("ConditionalContainer_20.isRun"), 0);
}

TEST_F(ContainerTest, ASaveGameWithTheGroupInactiveLeavesItsChildrenOut) {
    ASSERT_NE(RunGroup("Task_New(11, \"EditVariable\", \"\", 0, 0, 0, 0, \"\", \"\");\n" +
                       Group(20, "EditVariable_11.nValue", "", "", ProbeAt(21))),
              nullptr);
    Tick();
    ASSERT_EQ(Group(20)->isChildrenRegistered, 0);
    Serialize_Serialize("LOCAL:save.qsc", ptRoot);
    // Active when the save is loaded: the world is made to match the saved state again.
    reinterpret_cast<EditVariable*>(LevelQTaskID_GetTask(11))->nValue = 1;
    Tick();
    ASSERT_EQ(Group(20)->isChildrenRegistered, 1);
    ProbeLog().clear();
    ASSERT_EQ(Serialize_DeSerialize("LOCAL:save.qsc", ptRoot), 1) << Serialize_GetLastError();
    EXPECT_EQ(Group(20)->isChildrenRegistered, 0);
    EXPECT_EQ(Group(20)->isRun, 0);
    EXPECT_EQ(ProbeLog().back(), "out 21");
    EXPECT_EQ(reinterpret_cast<EditVariable*>(LevelQTaskID_GetTask(11))->nValue, 0);  // saved as "Initial value"
}

TEST_F(ContainerTest, AContainerCanHideItsChildrenFromTheLightmapsAlone) {
    ASSERT_NE(RunGroup("Task_New(30, \"Container\", \"\", 1, Task_New(31, \"Container\", \"\", 0, " + ProbeAt(32) +
                       "));\nTask_New(33, \"Container\", \"\", 0, " + ProbeAt(34) + ");\n"),
              nullptr);
    LightmapGatherContext tGather{};
    QTask_TriggerQTaskEvent(ptRoot, Lightmap_GetEnumerateEvent(), &tGather);
    EXPECT_EQ(ProbeLog(), (Log{"lightmap 34"}));
    EXPECT_EQ(TickLog(), (Log{"run 32", "run 34"}));
}

TEST_F(ContainerTest, AnEditVariableAddsAndSubtractsItsTruncatedExpressionsEveryTick) {
    const struct {
        const char* zInitial;
        const char* zAdd;
        const char* zSub;
        int32 nValue;
    } atCases[] = {
        {"5", "EditVariable_10.nValue <= 10", "", 15},  // holds for 10 of the 20 ticks
        {"0", "0.9", "", 0},                  // 0.9 truncates to 0
        {"0", "-0.9", "", 0},                 // toward zero
        {"100", "2", "3", 80},
        {"7", "", "", 7},
    };
    for (const auto& t : atCases) {
        ASSERT_NE(RunGroup(Clock() + "Task_New(12, \"EditVariable\", \"\", 0, 0, 0, " + t.zInitial + ", \"" + t.zAdd +
                           "\", \"" + t.zSub + "\");\n"),
                  nullptr);
        Tick(20);
        EXPECT_EQ(Script_EvaluateInt("EditVariable_12.nValue"), t.nValue) << t.zAdd << " " << t.zSub;
        QTask_DeleteChildren(ptRoot);
        LevelQTaskID_ClearAll();
    }
}

TEST_F(ContainerTest, ASubLevelIncludesAnotherObjectFileAndTheRestOfTheFileStillLoads) {
    ScratchFolder::Put("part.qsc", Declare("Probe") + ProbeAt(41) + ";\n");
    QTask* ptSub = RunGroup("Task_New(40, \"SubLevel\", \"\", \"LOCAL:part.qsc\");\n" + ProbeAt(42) + ";\n" +
                            "Task_New(43, \"SubLevel\", \"\", \"LOCAL:missing.qsc\");\n" +
                            "Task_New(45, \"EditVariable\", \"\", 0, 0, 0, 9, \"\", \"\");\n");
    ASSERT_NE(ptSub, nullptr);
    EXPECT_EQ(LevelQTaskID_GetTask(41) ? QTask_GetParent(LevelQTaskID_GetTask(41)) : nullptr, ptSub);
    EXPECT_NE(LevelQTaskID_GetTask(42), nullptr);
    EXPECT_EQ(QTask_GetFirstChild(LevelQTaskID_GetTask(43)), nullptr);
    // The values after the sub-level are read by the including file's declarations.
    ASSERT_NE(LevelQTaskID_GetTask(45), nullptr);
    EXPECT_EQ(reinterpret_cast<EditVariable*>(LevelQTaskID_GetTask(45))->nValue, 9);
    EXPECT_EQ(TickLog(), (Log{"run 41", "run 42"}));
}

TEST_F(ContainerTest, ANewSubLevelFileNameReplacesItsChildren) {
    ScratchFolder::Put("first.qsc", Declare("Probe") + ProbeAt(41) + ";\n" + ProbeAt(42) + ";\n");
    ScratchFolder::Put("second.qsc", Declare("Probe") + ProbeAt(51) + ";\n");
    QTask* ptSub = RunGroup("Task_New(40, \"SubLevel\", \"\", \"LOCAL:first.qsc\");\n");
    ASSERT_NE(ptSub, nullptr);
    ASSERT_NE(LevelQTaskID_GetTask(42), nullptr);
    // What the editor does when the name changes.
    snprintf(reinterpret_cast<SubLevel*>(ptSub)->zFileName, SUBLEVEL_NAME_SIZE, "%s", "LOCAL:second.qsc");
    QTask_TriggerQTaskEvent(ptSub, TaskParams_GetUpdateInternalDataEvent(), nullptr);
    EXPECT_EQ(LevelQTaskID_GetTask(41), nullptr);
    EXPECT_EQ(LevelQTaskID_GetTask(42), nullptr);
    ASSERT_NE(LevelQTaskID_GetTask(51), nullptr);
    EXPECT_EQ(QTask_GetParent(LevelQTaskID_GetTask(51)), ptSub);
    EXPECT_EQ(TickLog(), (Log{"run 51"}));
}

TEST_F(ContainerTest, ASubLevelWhoseFileFailsStaysEmptyAndTheIncludingFileGoesOn) {
    ErrorCapture tCapture;
    ScratchFolder::Put("broken.qsc", Declare("Probe") + ProbeAt(41) + ";\nTask_New(44, \"NoSuchType\", \"\");\n");
    ScratchFolder::Put("outer.qsc", Declare("SubLevel") + Declare("Probe") +
                                        "Task_New(40, \"SubLevel\", \"\", \"LOCAL:broken.qsc\");\n" + ProbeAt(42) +
                                        ";\n");
    QTask* ptSub = Level_RunScript("LOCAL:outer.qsc", ptRoot, 0);
    ASSERT_NE(ptSub, nullptr);
    EXPECT_EQ(QTask_GetFirstChild(ptSub), nullptr);  // what the broken file made is taken back
    EXPECT_EQ(LevelQTaskID_GetTask(41), nullptr);
    EXPECT_NE(LevelQTaskID_GetTask(42), nullptr);
    ASSERT_FALSE(ErrorCapture::Warnings().empty());
    EXPECT_NE(ErrorCapture::Warnings().back().find("NoSuchType"), std::string::npos) << ErrorCapture::Warnings().back();
}

}  // namespace
