// Test support for the multiplayer map in the built content: the program started on "Level2" with
// a clock of the test's own, and frames over two seconds of it (the map has no level flow to count
// ticks).
#pragma once

#include "app/timer.h"
#include "game/demolevel_fixture.h"

class MPMap : public DemoLevel {
protected:
    void SetUp() override {
        nNow = 1000;
        App_SetSleepFunction([](uint32 nMilliseconds) { nNow += nMilliseconds; });
        Timer_SetClock([]() -> int64 { return nNow; });
        MakeFolder();
        StartGame("Level2 Window quiet WinInput");
        for (int i = 0; i < 100000 && App_IsRunning() && !IsLevelLoaded(); i++) App_Frame();
    }
    void TearDown() override {
        DemoLevel::TearDown();
        Timer_SetClock(nullptr);
        App_SetSleepFunction(nullptr);
    }
    static void RunTwoSeconds() {
        for (int32 i = 0; i < 200 && App_IsRunning(); i++) {
            nNow += 10;
            App_Frame();
        }
    }
    static inline int64 nNow = 0;
};
