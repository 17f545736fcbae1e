// Sequence commands in small object files under a container that ticks every child: only the
// head of a sequence acts, each command runs while its condition holds and advances by its "Next
// Expression"; the sequence wraps after its last command, stops on a bad target, ignores the
// native outside a running sequence, and restarts at its head when its current command is deleted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gameplay/levelobjects_fixture.h"

namespace {

class SequenceCommandTest : public LevelObjectsTest {
protected:
    // One command line: level task id, then its four expressions.
    static std::string Command(int32 nId, const char* zIsRun, const char* zRun, const char* zIsNext,
                               const char* zNext) {
        return "Task_New(" + std::to_string(nId) + ", \"SequenceCommand\", \"\", \"" + zIsRun + "\", \"" + zRun +
               "\", \"" + zIsNext + "\", \"" + zNext + "\");\n";
    }
    QTask* RunSequence(const std::string& zText) { return Run({"SequenceCommand", "EditVariable"}, zText); }
    static SequenceCommand* Of(QTask* p) { return reinterpret_cast<SequenceCommand*>(p); }
};

#define NEXT "SequenceCommand_SetCommand(SEQUENCECOMMAND_NEXT)"

TEST_F(SequenceCommandTest, CommandsRunInTurnAndAdvanceAsTheirExpressionsSay) {
    const struct {
        const char* zCase;
        std::string zText;
        int32 nTicks;
        std::vector<int32> anNotes;
        uint8 isExploded;
    } atCases[] = {
        // No next sibling: the head itself is current again on every tick.
        {"single", Command(1, "1", "Note(1)", "1", NEXT), 3, {1, 1, 1}, 0},
        // A runs until it has run twice, B and C once each, then A again.
        {"three", Command(1, "1", "Note(1)", "Seen(1) >= 2", NEXT) + Command(2, "1", "Note(2)", "1", NEXT) +
                      Command(3, "1", "Note(3)", "1", NEXT),
         5, {1, 1, 2, 3, 1}, 0},
        // A level task id moves to that command; the second command never runs by itself.
        {"by id", Command(1, "1", "Note(1)", "1", "SequenceCommand_SetCommand(3)") +
                      Command(2, "1", "Note(2)", "1", NEXT) + Command(3, "1", "Note(3)", "0", NEXT),
         3, {1, 3, 3}, 0},
        // A task that is no sequence command stops the sequence for good, as a stop does.
        {"not a command", Command(1, "1", "Note(1)", "1", "SequenceCommand_SetCommand(7)") +
                              "Task_New(7, \"EditVariable\", \"\", 0, 0, 0, 0, \"\", \"\");\n",
         3, {1}, 1},
        {"stop", Command(1, "1", "Note(1)", "1", "SequenceCommand_SetCommand(SEQUENCECOMMAND_STOP)"), 3, {1}, 1},
        {"too large an id", Command(1, "1", "Note(1)", "1", "SequenceCommand_SetCommand(5000)"), 2, {1}, 1},
        // Without "IsRun Expression" a command does nothing; 0.9 truncates to 0.
        {"no condition", Command(1, "", "Note(1)", "1", NEXT), 2, {}, 0},
        {"0.9 is false", Command(1, "0.9", "Note(1)", "1", NEXT), 2, {}, 0},
        // It runs without advancing while "IsNext Expression" fails.
        {"stays", Command(1, "1", "Note(1)", "0", NEXT) + Command(2, "1", "Note(2)", "1", NEXT), 3, {1, 1, 1}, 0},
    };
    for (const auto& t : atCases) {
        LevelObjectsNotes().clear();
        QTask* ptHead = RunSequence(t.zText);
        ASSERT_NE(ptHead, nullptr) << t.zCase;
        Tick(t.nTicks);
        EXPECT_EQ(LevelObjectsNotes(), t.anNotes) << t.zCase;
        EXPECT_EQ(Of(ptHead)->isExploded, t.isExploded) << t.zCase;
        QTask_DeleteChildren(ptRoot);
        LevelQTaskID_ClearAll();
    }
}

TEST_F(SequenceCommandTest, TheNativeOutsideARunningSequenceChangesNothing) {
    QTask* ptHead = RunSequence(Command(1, "1", "Note(1)", "0", NEXT) + Command(2, "1", "Note(2)", "0", NEXT));
    ASSERT_NE(ptHead, nullptr);
    EXPECT_EQ(Script_EvaluateInt("SequenceCommand_SetCommand(2)"), 0);
    EXPECT_EQ(Script_EvaluateInt("SequenceCommand_SetCommand(SEQUENCECOMMAND_STOP)"), 0);
    Tick(2);
    EXPECT_EQ(LevelObjectsNotes(), (std::vector<int32>{1, 1}));
    EXPECT_EQ(Of(ptHead)->isExploded, 0);
}

TEST_F(SequenceCommandTest, ADeletedCurrentCommandRestartsTheHead) {
    QTask* ptHead = RunSequence(Command(1, "1", "Note(1)", "1", NEXT) + Command(2, "1", "Note(2)", "0", NEXT));
    ASSERT_NE(ptHead, nullptr);
    Tick(2);
    EXPECT_EQ(LevelObjectsNotes(), (std::vector<int32>{1, 2}));
    QTask* ptSecond = LevelQTaskID_GetTask(2);
    LevelQTaskID_ClearTask(ptSecond);
    QTask_Delete(ptSecond);
    Tick(1);
    EXPECT_EQ(LevelObjectsNotes(), (std::vector<int32>{1, 2, 1}));
}

}  // namespace
