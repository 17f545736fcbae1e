// The level flow in the running demo level: a flow made by an object file becomes the level flow
// and sets up the player's view; its expressions decide the level's end (failing wins over
// completing), its counters give the remaining play time and the time of day and round-trip a save
// game, the digit keys reach level scripts, and without a level flow its natives answer 0.
#include "game/demolevel_fixture.h"

#include <string>

#include "app/input.h"
#include "app/serialize.h"
#include "app/taskfiles.h"
#include "base/qreference.h"
#include "gameplay/objects/level/levelflow.h"
#include "script/script.h"
#include "support/scratch_folder.h"

namespace {

class LevelFlowTest : public DemoLevel {
protected:
    // A level flow "trial" (id 42) with the values of its object-file line after the name, made
    // under the level task as the level's object file makes its objects.
    LevelFlow* Make(const std::string& zValues) {
        ScratchFolder::Put("trialflow.qsc",
                           "Task_DeclareParameters(\"LevelFlow\", \"Position\", \"ObjectPos\", \"Orientation\", "
                           "\"Real32x9\", \"Start time\", \"Real32\", \"Complete\", \"VarString\", \"Failed\", "
                           "\"VarString\", \"Interface timer enabled\", \"bool8\", \"Max level play time\", \"Real32\");\n"
                           "Task_New(42, \"LevelFlow\", \"trial\", 0, 0, 0, 0, 0, 0, " +
                               zValues + ");\n");
        // Read as source for once (the game otherwise runs compiled scripts only).
        int isCompiled = AppContext_UseCompiledScripts(), isQVMOnly = AppContext_IsQVMOnly();
        AppContext_SetUseCompiledScripts(0);
        AppContext_SetQVMOnly(0);
        QTask* ptQTask = Level_RunScript("LOCAL:trialflow.qsc", Game_ptGame->ptLevelTask, 0);
        AppContext_SetUseCompiledScripts(isCompiled);
        AppContext_SetQVMOnly(isQVMOnly);
        EXPECT_STREQ(Level_GetLastError(), "");
        return reinterpret_cast<LevelFlow*>(ptQTask);
    }
    static void Tick(LevelFlow* f) { QTask_TriggerOptionalQTaskEventNoContext(&f->tQTask, QTASK_EVENT_RUN); }
};

TEST_F(LevelFlowTest, TheNewestFlowIsTheLevelFlowAndFailingWinsOverCompleting) {
    ASSERT_TRUE(IsLevelLoaded());
    LevelFlow* f = Make("6.0, \"1\", \"1\", 0, 0.0");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(LevelFlow_Get(), f);
    EXPECT_NE(QReference_GetObjectOrNull(Game_ptGame->ptMicrophoneRef), nullptr);
    EXPECT_EQ(LevelFlow_GetState(), 0);
    Tick(f);
    EXPECT_EQ(f->isFailed, 1);
    EXPECT_EQ(f->isComplete, 0);
    EXPECT_EQ(Game_ptGame->isLevelComplete, 2);
    EXPECT_EQ(LevelFlow_GetState(), 1);
    EXPECT_EQ(Script_EvaluateInt("LevelFlow_LevelFailed()"), 1);
    EXPECT_EQ(Script_EvaluateInt("LevelFlow_42.isFailed"), 1);  // level scripts name it by type and id
    EXPECT_EQ(f->nTick, 1);
    // Gone, it takes the player's view with it; the natives then answer 0 and change nothing.
    QTask_Delete(&f->tQTask);
    EXPECT_EQ(LevelFlow_Get(), nullptr);
    EXPECT_EQ(Game_ptGame->ptMicrophoneRef, nullptr);
    EXPECT_EQ(LevelFlow_GetState(), 0);
    EXPECT_EQ(LevelFlow_GetRemainingTicks(), 0);
    EXPECT_EQ(Script_EvaluateInt("LevelFlow_LevelFailed()"), 0);
    Script_EvaluateInt("LevelFlow_SetTimeOfDay(2.5)");
    EXPECT_EQ(LevelFlow_Get(), nullptr);
}

TEST_F(LevelFlowTest, PlayTimeCountsDownAndTheTimeOfDayRunsFromTheStartTime) {
    ASSERT_TRUE(IsLevelLoaded());
    LevelFlow* f = Make("6.0, \"\", \"\", 1, 120.0");
    ASSERT_NE(f, nullptr);
    for (int i = 0; i < 100; i++) Tick(f);
    EXPECT_EQ(f->isComplete, 0);
    EXPECT_EQ(f->isFailed, 0);
    EXPECT_EQ(LevelFlow_GetRemainingTicks(), 3500);
    f->nTick = 3600;
    EXPECT_EQ(LevelFlow_GetRemainingTicks(), 0);
    f->nTick = 4000;
    EXPECT_EQ(LevelFlow_GetRemainingTicks(), 0);
    EXPECT_EQ(Script_EvaluateInt("LevelFlow_SetTimeOfDay(2.5)"), 0);
    EXPECT_EQ(f->nTimeOfDayTick, 270000);  // 2.5 hours at 30 ticks a second
    EXPECT_FLOAT_EQ(LevelFlow_GetTimeOfDay(), 8.5f);
}

// A save game keeps the play clock ("Tick") and the time of day ("nTimeOfDayTick").
TEST_F(LevelFlowTest, ASaveGameRoundTripsTheTickAndTheTimeOfDay) {
    ASSERT_TRUE(IsLevelLoaded());
    LevelFlow* f = Make("6.0, \"\", \"\", 0, 0.0");
    ASSERT_NE(f, nullptr);
    f->nTick = 1234;
    f->nTimeOfDayTick = 98765;
    Serialize_Serialize("LOCAL:save.qsc", Game_ptGame->ptLevelTask);
    const std::string zSave = ScratchFolder::Get("save.qsc");
    EXPECT_NE(zSave.find("\"LevelFlow\", 0, 42, 1234, 98765)"), std::string::npos) << zSave;
    f->nTick = 0;
    f->nTimeOfDayTick = 0;
    // Read as source, as the flow's object file was.
    int isCompiled = AppContext_UseCompiledScripts(), isQVMOnly = AppContext_IsQVMOnly();
    AppContext_SetUseCompiledScripts(0);
    AppContext_SetQVMOnly(0);
    const int isRead = Serialize_DeSerialize("LOCAL:save.qsc", Game_ptGame->ptLevelTask);
    AppContext_SetUseCompiledScripts(isCompiled);
    AppContext_SetQVMOnly(isQVMOnly);
    ASSERT_EQ(isRead, 1) << Serialize_GetLastError();
    EXPECT_EQ(f->nTick, 1234);
    EXPECT_EQ(f->nTimeOfDayTick, 98765);
}

TEST_F(LevelFlowTest, AHeldDigitKeyReachesLevelScriptsFromTheNextTick) {
    ASSERT_TRUE(IsLevelLoaded());
    LevelFlow* f = Make("0.0, \"\", \"\", 0, 0.0");
    ASSERT_NE(f, nullptr);
    App_WindowProc(nullptr, WM_KEYDOWN, 0, (LPARAM)(4 << 16));  // scan code 4: the 3 key
    Keyboard_Poll();
    EXPECT_EQ(Script_EvaluateInt("Key3.isPressed"), 0);
    Tick(f);
    // The key's byte holds the held bit 0x80 (a script reads the byte as a signed character).
    EXPECT_EQ(Script_EvaluateInt("Key3.isPressed") & 0xFF, 0x80);
    EXPECT_EQ(Script_EvaluateInt("Key4.isPressed"), 0);
    App_WindowProc(nullptr, WM_KEYUP, 0, (LPARAM)(4 << 16));
    Keyboard_Poll();
    Tick(f);
    EXPECT_EQ(Script_EvaluateInt("Key3.isPressed"), 0);
}

}  // namespace
