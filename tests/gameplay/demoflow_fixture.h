// Test support: the demo mission (game/demolevel_fixture.h) on a clock of the test's own, moved on
// by each frame, so that a minute of the level's game time takes only as long as the frames do.
#pragma once

#include "app/timer.h"
#include "game/demolevel_fixture.h"
#include "gameplay/objects/level/levelflow.h"

class DemoFlow : public DemoLevel {
protected:
    void SetUp() override {
        nNow = 1000;
        App_SetSleepFunction([](uint32 nMilliseconds) { nNow += nMilliseconds; });
        Timer_SetClock([]() -> int64 { return nNow; });
        DemoLevel::SetUp();
    }
    void TearDown() override {
        DemoLevel::TearDown();
        Timer_SetClock(nullptr);
        App_SetSleepFunction(nullptr);
    }
    // Frames, each 10 ms of the clock later, until the level has made nTicks more ticks or pfStop holds.
    static void RunTicks(LevelFlow* ptFlow, int32 nTicks, bool (*pfStop)() = nullptr) {
        const int32 nEnd = ptFlow->nTick + nTicks;
        for (int32 i = 0; i < nTicks * 20 && App_IsRunning() && ptFlow->nTick < nEnd && !(pfStop && pfStop()); i++) {
            nNow += 10;
            App_Frame();
        }
    }
    static inline int64 nNow = 0;
};
