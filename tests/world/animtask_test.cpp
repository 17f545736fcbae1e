// Key-frame animation tasks: programs of assignments and waits stepped tick by tick, seeks, the
// "AnimData" text as level files hold it, refused programs, snapshots and the task list's limit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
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
#include "world/anim/animtask.h"

namespace {

// The task header is the first member, so the block QTask_New makes for this type, sized by
// sizeof(FakeTarget) in SetUp, can be handled as a plain QTask.
struct FakeTarget {
    QTask tQTask;
    std::vector<float>* pavChannel0;  // channel 0 of every update
};

// The handler below is a free function without access to the fixture, so the values go into a
// static that outlives each test. SetUp empties it.
std::vector<float>& Received() {
    static std::vector<float> v;
    return v;
}

// Adds one value per update event, so the length of the list is also the number of updates the
// target got.
void Target_Update(QTask*, void* pxContext) { Received().push_back(((AnimDataUpdate*)pxContext)->avChannel[0]); }

// The AnimData a script call hands over, read by the parameter type as a level file would be.
AnimData& Parsed() {
    // Each parse writes into this same object, so a test has to look at the result before it
    // parses the next text.
    static AnimData t;
    return t;
}
// Message of the last ReadAnimData call, empty when that parse succeeded.
std::string& ParseError() {
    static std::string z;
    return z;
}
// Native behind the script name "ReadAnimData". The script's arguments become the parser's input,
// and the outcome leaves through Parsed() and ParseError(), since the script result is 0 for good
// and bad programs alike.
ScriptValue* ReadAnimData(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    ParamParseContext tParse{};
    tParse.ptArgList = ptArgList;
    tParse.zFile = "test";
    ParamType_CallEvent(AnimData_GetParamType(), &Parsed(), PARAM_EVENT_PARSE, &tParse);
    ParseError() = tParse.isFailed ? tParse.zError : "";
    return ScriptValue_SetInt(ptResult, 0);
}

// Starts the modules, adds a task type that stands in for an animated object, and keeps a list of
// the tasks made so that TearDown can delete them.
class AnimTaskTest : public ::testing::Test {
protected:
    ErrorCapture tCapture;
    uint16 eTarget = QTASK_TYPE_UNDEFINED;
    std::vector<QTask*> aptTasks;

    void SetUp() override {
        Received().clear();
        // The game's start-up on to the animation tasks' handlers, past the parameter, task-file
        // and serialize modules.
        ASSERT_TRUE(StartupPrefix::Start("AnimTask_RegisterHandlers"));
        tCapture.Install();  // the start-up installs the program's own handlers
        eTarget = QTaskType_New("FakeAnimTarget", (int32)sizeof(FakeTarget), QTask_GetBaseType(), 0, 0);
        // This link is what brings the updates an animation task sends to its target into
        // Received().
        QTask_LinkQTaskEventHandler(eTarget, AnimTask_GetUpdateAnimDataEvent(), Target_Update, __FILE__, __LINE__);
        Script_RegisterFunction("ReadAnimData", ReadAnimData, nullptr, -1);
    }
    void TearDown() override {
        // Goes from the users to what they use: the id table, then the tasks, then the type the
        // targets were made from, and last the modules SetUp started.
        LevelQTaskID_Exit();
        for (QTask* p : aptTasks) QTask_Delete(p);
        QTaskType_Delete(eTarget);
        StartupPrefix::Stop();
    }
    // Copies the program straight into the task without the parser, so none of the parser's
    // refusals apply and the caller must pass a program that fits and can run. The task is listed
    // before its target, and with isTarget 0 it is the last entry of aptTasks.
    AnimTask* NewTask(const std::vector<AnimKeyframe>& atProgram, int isTarget = 1) {
        AnimTask* ptTask = (AnimTask*)QTask_New(nullptr, AnimTask_GetType(), nullptr, __FILE__, __LINE__);
        aptTasks.push_back(&ptTask->tQTask);
        ptTask->tData.nKeyframes = (int32)atProgram.size();
        for (size_t i = 0; i < atProgram.size(); i++) ptTask->tData.atKeyframe[i] = atProgram[i];
        if (isTarget) {
            QTask* ptTarget = QTask_New(nullptr, eTarget, nullptr, __FILE__, __LINE__);
            aptTasks.push_back(ptTarget);
            // Task and target are joined by the level id alone: the 5 set here is the one
            // nTargetID names.
            LevelQTaskID_Set(5, ptTarget);
            ptTask->nTargetID = 5;
        }
        return ptTask;
    }
    // Wraps the text into a script call, such as "ReadAnimData(3, 0, 1, 32, 2, 0, 5)", so each
    // number arrives as a script argument. Returns the error text, empty on success.
    static std::string Parse(const std::string& zText) {
        Script_EvaluateInt(("ReadAnimData(" + zText + ")").c_str());
        return ParseError();
    }
};

// Sets channel 0 to 1 on tick 0, waits two ticks, then sets channel 0 to 5 on tick 2.
const std::vector<AnimKeyframe> kExample = {{0, 1.0f}, {ANIMTASK_WAIT_CHANNEL, 2.0f}, {0, 5.0f}};

TEST_F(AnimTaskTest, ThreeEntryProgramTickByTick) {
    AnimTask* ptTask = NewTask(kExample);
    // A new task stands before its first tick, so the first run event brings it to tick 0 and not
    // to tick 1.
    EXPECT_EQ(ptTask->nTick, -1);
    EXPECT_EQ(ptTask->isRun, 1);
    struct Tick {
        // The wait channel counts down the ticks still to wait: 2 on tick 0, 1 on tick 1, 0 on
        // tick 2. The entry after the wait takes effect on the same tick the count reaches 0.
        float vChannel0, vWait;
    } atTick[] = {{1, 2}, {1, 1}, {5, 0}, {5, 0}};
    for (int32 n = 0; n < 4; n++) {
        QTask_TriggerQTaskEventNoContext(&ptTask->tQTask, QTASK_EVENT_RUN);
        EXPECT_EQ(ptTask->nTick, n);
        EXPECT_EQ(ptTask->tData.avChannel[0], atTick[n].vChannel0) << n;
        EXPECT_EQ(ptTask->tData.avChannel[ANIMTASK_WAIT_CHANNEL], atTick[n].vWait) << n;
    }
    // The last entry passed: the values stay and keep going to the target.
    EXPECT_EQ(Received(), (std::vector<float>{1, 1, 5, 5}));
    // Only waits add to the duration, so these three entries last 2 ticks.
    EXPECT_EQ(AnimData_GetDuration(3, ptTask->tData.atKeyframe), 2.0f);
    // Tick 1 falls within the wait, which is entry 1. Tick 2 has reached the assignment after it,
    // and a tick before the start gives entry 0.
    EXPECT_EQ(AnimData_FindEntryAtTick(ptTask, 1), 1);
    EXPECT_EQ(AnimData_FindEntryAtTick(ptTask, 2), 2);
    EXPECT_EQ(AnimData_FindEntryAtTick(ptTask, -3), 0);
}

TEST_F(AnimTaskTest, BackwardSeekEqualsForward) {
    // The waits add up to 2 + 3 + 1 = 6 ticks, so seeks up to tick 12 run past the jump in the
    // last entry (channel 33) and into the repeated part.
    std::vector<AnimKeyframe> atProgram = {{0, 1}, {1, 3}, {32, 2}, {0, 2}, {32, 3}, {1, 7}, {0, 4}, {32, 1}, {33, 0}};
    AnimTask* ptTask = NewTask(atProgram, 0);  // without a target it still advances
    std::vector<std::vector<float>> aaForward;
    for (int32 n = 0; n <= 12; n++) {
        AnimTask_SetTick(ptTask, n);
        // The channels are copied because the next seek overwrites them in the task.
        aaForward.emplace_back(ptTask->tData.avChannel, ptTask->tData.avChannel + ANIMTASK_CHANNELS);
    }
    // The order mixes directions: 9 to 1 goes back across the jump, 1 to 12 goes forward over many
    // entries at once. Each stop must match the state reached tick by tick.
    for (int32 n : {3, 0, 9, 1, 12}) {
        AnimTask_SetTick(ptTask, n);
        EXPECT_EQ(std::vector<float>(ptTask->tData.avChannel, ptTask->tData.avChannel + ANIMTASK_CHANNELS),
                  aaForward[(size_t)n])
            << n;
    }
}

TEST_F(AnimTaskTest, AnimDataTextRoundTrip) {
    // The first number is the count of entries, followed by a channel and a value for each: (0,
    // 1), (32, 2.7), (0, 5).
    EXPECT_EQ(Parse("3, 0, 1, 32, 2.7, 0, 5"), "");
    ASSERT_EQ(Parsed().nKeyframes, 3);
    EXPECT_EQ(Parsed().atKeyframe[1].vValue, 2.0f);  // a wait is a whole number of ticks
    // The wait of 4 matters, because the jump in the last entry would otherwise loop within one
    // tick and the parser would refuse the written text.
    AnimTask* ptTask = NewTask({{0, 0.25f}, {7, -3.5f}, {32, 4}, {33, 0}});
    char zText[256];
    ParamType_Write(AnimData_GetParamType(), &ptTask->tData, nullptr, 0, zText, (int32)sizeof(zText));
    // Values are written with four decimals, and 0.25 and -3.5 survive that exactly, so the
    // comparison after parsing can ask for equality.
    EXPECT_STREQ(zText, "4, 0, 0.2500, 7, -3.5000, 32, 4.0000, 33, 0.0000");
    EXPECT_EQ(Parse(zText), "");
    ASSERT_EQ(Parsed().nKeyframes, 4);
    for (int32 i = 0; i < 4; i++) {
        EXPECT_EQ(Parsed().atKeyframe[i].nChannel, ptTask->tData.atKeyframe[i].nChannel);
        EXPECT_EQ(Parsed().atKeyframe[i].vValue, ptTask->tData.atKeyframe[i].vValue);
    }
    EXPECT_EQ(ParamType_GetSize(AnimData_GetParamType(), &ptTask->tData), ANIMDATA_IMAGE_SIZE);
}

// Programs that would read past the channels or the program, or loop within one tick, are refused.
TEST_F(AnimTaskTest, RefusesProgramsThatCannotRun) {
    struct Case {
        const char* zText;
        const char* zError;
    } atCase[] = {
        {"1, 34, 1", "AnimData entry 0 sets channel 34 (0 to 33)"},
        {"16385", "AnimData of 16385 entries (at most 16384)"},
        {"2, 0, 1, 33, -2", "AnimData entry 1 jumps to -2"},
        {"3, 0, 1, 0, 2, 33, 0", "AnimData loops back to entry 1 without a wait"},
        {"2, 0, 1, 33, 0", "AnimData loops back to entry 1 without a wait"},
    };
    // The expected text may stand anywhere in the message. An accepted program leaves the message
    // empty, so the search fails and so does the test.
    for (const Case& t : atCase) EXPECT_NE(Parse(t.zText).find(t.zError), std::string::npos) << t.zText << ": " << ParseError();
    // A loop with a wait in it is a program that repeats.
    EXPECT_EQ(Parse("3, 0, 1, 32, 2, 33, -0"), "");
    // The same program with a plain 0. A minus sign on zero must not bring in the refusal that a
    // jump to -2 meets.
    EXPECT_EQ(Parse("3, 0, 1, 32, 2, 33, 0"), "");
}

TEST_F(AnimTaskTest, SnapshotsCarryChannelsAndTick) {
    AnimTask* ptTask = NewTask(kExample);
    // Tick 1 lies in the middle of the wait, with one tick left, so a restore has to bring back a
    // half-finished wait.
    AnimTask_SetTick(ptTask, 1);
    int32 nSize = 0;
    // The size is asked for first, because the save event writes into a buffer the caller has to
    // provide.
    QTask_TriggerQTaskEvent(&ptTask->tQTask, AnimTask_GetKeyframeSizeEvent(), &nSize);
    EXPECT_EQ(nSize, ANIMTASK_SNAPSHOT_SIZE);  // the fake target keeps no snapshot of its own
    std::vector<uint8> axBuffer((size_t)nSize);
    QTask_TriggerQTaskEvent(&ptTask->tQTask, AnimTask_GetSaveKeyframeEvent(), axBuffer.data());
    // Moves on to where channel 0 is 5 and the wait is over, so the checks below can only pass if
    // the restore really changed the task.
    AnimTask_SetTick(ptTask, 3);
    AnimKeyframeRestore tRestore{axBuffer.data(), 1};
    QTask_TriggerQTaskEvent(&ptTask->tQTask, AnimTask_GetRestoreKeyframeEvent(), &tRestore);
    EXPECT_EQ(ptTask->nTick, 1);
    EXPECT_EQ(ptTask->tData.avChannel[ANIMTASK_WAIT_CHANNEL], 1.0f);
    // Stepping on from the restored state must finish the wait and apply the last entry, so the
    // program goes on from the right place.
    AnimTask_SetTick(ptTask, 2);
    EXPECT_EQ(ptTask->tData.avChannel[0], 5.0f);
}

TEST_F(AnimTaskTest, ScriptVariablesSeeTheTaskAndGoWithIt) {
    AnimTask* ptTask = NewTask(kExample, 0);
    // The id has to be set before the symbols are registered, since it is part of the script name
    // AnimTask_7.
    LevelQTaskID_Set(7, &ptTask->tQTask);
    QTask_TriggerQTaskEventNoContext(&ptTask->tQTask, TaskFiles_GetRegisterLevelScriptSymbolsEvent());
    AnimTask_SetTick(ptTask, 4);
    EXPECT_EQ(Script_EvaluateInt("AnimTask_7.nTick"), 4);
    EXPECT_EQ(Script_EvaluateInt("AnimTask_7.isRun"), 1);
    Script_EvaluateInt("AnimTask_7.isRun = 0");
    QTask_TriggerQTaskEventNoContext(&ptTask->tQTask, QTASK_EVENT_RUN);
    EXPECT_EQ(ptTask->nTick, 4);  // stopped by the script
    // The test deletes the task itself, so it leaves the list first, or TearDown would delete it a
    // second time. It is the last entry because it was made without a target.
    aptTasks.pop_back();
    QTask_Delete(&ptTask->tQTask);
    EXPECT_EQ(Script_EvaluateInt("AnimTask_7.nTick"), 0);  // the variable went with the task
}

TEST_F(AnimTaskTest, SaveListHoldsTickAndChannels) {
    AnimTask* ptTask = NewTask(kExample, 0);
    ParamList* ptList = Serialize_GetList(&ptTask->tQTask);
    ASSERT_NE(ptList, nullptr);
    ASSERT_EQ(ptList->nCount, 2);
    EXPECT_STREQ(ptList->ptEntries[0].zLabel, "nTick");
    EXPECT_STREQ(ptList->ptEntries[1].zLabel, "avChannel");
    // Channels 0 to 33 are 34 floats of 4 bytes, which makes 136 bytes.
    EXPECT_EQ((intptr_t)ptList->ptEntries[1].pxExtra, 136);
}

TEST_F(AnimTaskTest, SixtyFifthTaskIsFatal) {
    for (int32 i = 0; i < ANIMTASK_MAX_TASKS; i++) NewTask(kExample, 0);
    // The error is thrown out of QTask_New before NewTask lists the task, so TearDown deletes only
    // the tasks that were really made.
    EXPECT_THROW(NewTask(kExample, 0), ErrorExit);
    EXPECT_NE(ErrorCapture::Fatal().back().find("QTaskList is full"), std::string::npos);
}

TEST(Hermite, EndsAndSlopes) {
    float avC[4];
    // The arguments are the start value, the end value, the start slope and the end slope, for a
    // parameter running from 0 to 1.
    Hermite_Init(avC, 1.0f, 3.0f, 0.5f, -1.0f);
    EXPECT_FLOAT_EQ(Hermite_Evaluate(avC, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ(Hermite_Evaluate(avC, 1.0f), 3.0f);
    EXPECT_FLOAT_EQ(Hermite_Derivative(avC, 0.0f), 0.5f);
    EXPECT_FLOAT_EQ(Hermite_Derivative(avC, 1.0f), -1.0f);
    double avD[4];
    Hermite_InitDouble(avD, 1.0, 3.0, 0.5, -1.0);
    EXPECT_DOUBLE_EQ(Hermite_EvaluateDouble(avD, 1.0), 3.0);
    EXPECT_DOUBLE_EQ(Hermite_DerivativeDouble(avD, 0.0), 0.5);
}

}  // namespace
