// The demo mission's bell in the running program: the level's timer and sequence ring the house's
// bell once, 20 s of game time after the start, and the level's counter counts that one ring. The
// program runs on a clock of the test's own, moved on by each frame, so 20 s of game time take
// only as long as the frames do.
#include "gameplay/demoflow_fixture.h"

#include "gameplay/objects/level/conditionalsound.h"
#include "gameplay/objects/level/editvariable.h"
#include "sound/sounddefs.h"

namespace {

class DemoBell : public DemoFlow {};

ConditionalSound* Bell() { return reinterpret_cast<ConditionalSound*>(LevelQTaskID_GetTask(54)); }

TEST_F(DemoBell, TheHousesBellRingsOnceTwentySecondsIntoTheLevelAndIsCounted) {
    ASSERT_TRUE(IsLevelLoaded());
    LevelFlow* ptFlow = LevelFlow_Get();
    ASSERT_NE(ptFlow, nullptr);
    ConditionalSound* ptBell = Bell();
    ASSERT_NE(ptBell, nullptr);
    ASSERT_EQ(QTask_GetType(&ptBell->tQTask), ConditionalSound_GetTypeId());
    const EditVariable* ptRings = reinterpret_cast<const EditVariable*>(LevelQTaskID_GetTask(55));
    ASSERT_NE(ptRings, nullptr);
    const int32 nStart = ptFlow->nTick;
    RunTicks(ptFlow, 700, [] { return Bell()->hasPlayed != 0; });
    ASSERT_EQ(ptBell->hasPlayed, 1);
    // The sound of the house's bell, made under the bell.
    QTask* ptSound = QTask_GetFirstChild(&ptBell->tQTask);
    ASSERT_NE(ptSound, nullptr);
    ASSERT_TRUE(QTask_IsQTaskTypeDerived(QTask_GetType(ptSound), SoundDefSound_GetType()));
    EXPECT_NE(reinterpret_cast<const SoundDefSound*>(ptSound)->tHandle.ptSample, nullptr);  // from the mission's bank
    EXPECT_EQ(ptBell->isPlaying, 1);
    // 20 s at 30 ticks a second, and the two ticks the sequence takes to open the gate.
    const int32 nRungAt = ptFlow->nTick - nStart;
    EXPECT_GE(nRungAt, 600) << nRungAt;
    EXPECT_LE(nRungAt, 604) << nRungAt;
    RunTicks(ptFlow, 150);
    EXPECT_EQ(ptRings->nValue, 1);
    EXPECT_EQ(ptBell->isRun, 1);  // the gate stays open; the one-shot does not ring again
}

}  // namespace
