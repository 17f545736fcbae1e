// Test support for the HUD texts: the menus' fixture with the HUD types registered as the game's
// hub registers them, the fonts and the status screen's resource the HUD loads (the built-in debug
// font stands in for every font and for the "note" icon; a plain file for "status.res"), a Flow
// whose clock the test sets, and one status screen under a root.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

#include "app/flow.h"
#include "app/textgrid.h"
#include "menus/hud/missionscore.h"
#include "menus/hud/missionscorescreen.h"
#include "menus/hud/missiontimer.h"
#include "menus/hud/statusmessage.h"
#include "menus/hud/statusmessagescreen.h"
#include "menus/hud/statusscreen.h"
#include "menus/hud/textscroller.h"
#include "menus_fixture.h"

class HudTest : public MenusTest {
protected:
    void SetUp() override {
        MenusTest::SetUp();
        std::ifstream tFont(ZUL_DEBUG_FONT, std::ios::binary);
        std::string zFont(std::istreambuf_iterator<char>(tFont), {});
        std::filesystem::create_directories("common/fonts");
        for (const char* zName : {"font1", "font3", "font4", "fontmp"})
            ScratchFolder::Put(std::string("common/fonts/") + zName + ".fnt", zFont);
        std::filesystem::create_directories("screens/game/status");
        ScratchFolder::Put("screens/game/status/status.res", "status pack");
        ScratchFolder::Put("screens/game/status/note.spr", zFont);
        NewFlow();
        TextScroller_RegisterTaskType();
        StatusMessageScreen_RegisterTaskType();
        StatusMessage_RegisterTaskType();
        StatusScreen_RegisterTaskType();
        MissionTimer_RegisterTaskTypes();
        MissionScoreSettings_RegisterTaskType();
        MissionScoreScreen_RegisterTaskType();
        ptRoot = NewRoot();
        ptHud = StatusScreen_New(ptRoot);
        SetTick(0);
    }
    void TearDown() override {
        LevelQTaskID_Exit();
        QTask_Delete(ptRoot);
        aptRoots.clear();
        MissionScoreScreen_UnregisterTaskType();
        MissionScoreSettings_UnregisterTaskType();
        MissionTimer_UnregisterTaskTypes();
        StatusScreen_UnregisterTaskType();
        StatusMessage_UnregisterTaskType();
        StatusMessageScreen_UnregisterTaskType();
        TextScroller_UnregisterTaskType();
        MenusTest::TearDown();
    }
    static void SetTick(int32 t) { Flow_GetFlowRecord()->tClock.nTicks = t; }
    // One game tick: the clock moves on, then the task runs.
    static void Tick(QTask* ptQTask) {
        Flow_GetFlowRecord()->tClock.nTicks++;
        QTask_TriggerOptionalQTaskEventNoContext(ptQTask, QTASK_EVENT_RUN);
    }
    static void Draw(QTask* ptQTask) {
        Display_SwapBuffers();
        QTask_TriggerOptionalQTaskEvent(ptQTask, Screen_GetDrawEvent(), nullptr);
        Display_RenderFrame();
    }
    StatusScreen* Hud() { return reinterpret_cast<StatusScreen*>(ptHud); }
    QTask* ptRoot = nullptr;
    QTask* ptHud = nullptr;
};
