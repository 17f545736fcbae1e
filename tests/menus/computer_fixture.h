// Test support for the mission computer: the menus' fixture with the computer's types registered
// as the game's hub registers them, its packs (plain files), fonts and sprites (the built-in debug
// font stands in for all of them) in a scratch folder, the menu under a root of the test's own,
// a player record the pages read, and the device's input and sounds through the module's seams.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gameplay/humans/player/humanplayer.h"
#include "computer_content.h"
#include "menus/computer/computerlog.h"
#include "menus_fixture.h"

class ComputerTest : public MenusTest {
protected:
    void SetUp() override {
        MenusTest::SetUp();
        std::ifstream tFont(ZUL_DEBUG_FONT, std::ios::binary);
        std::string zFont(std::istreambuf_iterator<char>(tFont), {});
        ComputerContent_Put(zFont, {"overlay", "battery", "glowsprite", "pointer", "pointer_hand", "arrowup_1",
                                    "arrowup_2", "arrowup_3", "arrowdown_1", "arrowdown_2", "arrowdown_3",
                                    "objective_1", "objective_2", "compass"});
        NewFlow();
        ComputerTypes_Register();
        ComputerMenu_LoadResources();
        ptRoot = NewRoot();
        ComputerMenu_SetParent(ptRoot);
        ComputerMenu_SetInputReader(ReadInput);
        tPlayer = HumanPlayer{};
        ComputerMenu_SetPlayer(&tPlayer);
        Computer_SetSoundTrace(HearSound);
        Sounds().clear();
        Input() = ComputerMenuInput{};
    }
    void TearDown() override {
        if (ComputerMenu* m = ComputerMenu_Get()) QTask_Delete(&m->tQTask);
        ComputerMenu_SetParent(nullptr);
        ComputerMenu_SetInputReader(nullptr);
        ComputerMenu_SetPlayer(nullptr);
        ComputerMenu_SetMapAvailable(1);
        Computer_SetSoundTrace(nullptr);
        LevelQTaskID_Exit();
        QTask_Delete(ptRoot);
        aptRoots.clear();
        ComputerMenu_FreeResources();
        ComputerTypes_Unregister();
        MenusTest::TearDown();
    }
    static ComputerMenuInput& Input() {
        static ComputerMenuInput t{};
        return t;
    }
    static void ReadInput(ComputerMenuInput* ptInput) { *ptInput = Input(); }
    static std::vector<std::string>& Sounds() {
        static std::vector<std::string> a;
        return a;
    }
    static void HearSound(const char* zName) { Sounds().push_back(zName); }
    static int CountSound(const char* zName) {
        int n = 0;
        for (const std::string& z : Sounds()) n += z == zName;
        return n;
    }
    // One tick of the menu with the input; the one-tick keys are let go afterwards.
    static void Tick() {
        QTask_TriggerOptionalQTaskEventNoContext(&ComputerMenu_Get()->tQTask, QTASK_EVENT_RUN);
        ComputerMenuInput& in = Input();
        in.isEnterPressed = in.isUpPressed = in.isDownPressed = in.isLeftPressed = in.isRightPressed = 0;
        in.isHomePressed = 0;
    }
    static void Ticks(int n) {
        for (int i = 0; i < n; i++) Tick();
    }
    // Select on an item: the keys make it the active item, Enter selects it over two ticks.
    static void Press() {
        Input().isEnterPressed = 1;
        Tick();
        Tick();
    }
    // The ids of the tab buttons (ComputerTextItems with ids 1..4) of the current item task.
    static std::vector<int> TabIds() {
        std::vector<int> an;
        QTask* ptItems = ComputerMenu_GetItemTask();
        for (QTask* c = ptItems ? QTask_GetFirstChild(ptItems) : nullptr; c; c = QTask_GetNextSibling(c)) {
            MenuItemFields* f = MenuItem_GetFields(c);
            if (f && f->nItemId >= 1 && f->nItemId <= 4) an.push_back(f->nItemId);
        }
        return an;
    }
    static QTask* Item(int32 nId) {
        QTask* ptItems = ComputerMenu_GetItemTask();
        return ptItems ? MenuItem_FindById(ptItems, nId) : nullptr;
    }
    static int32 ActiveId() {
        QTask* ptItems = ComputerMenu_GetItemTask();
        QTask* ptActive = ptItems ? MenuItem_FindActive(ptItems) : nullptr;
        return ptActive ? MenuItem_GetFields(ptActive)->nItemId : 0;
    }
    // Makes the item active by the menu-item path (as a key move does) and lets it settle.
    static void Activate(int32 nId) {
        MenuItem_SendMenuEvent(ComputerMenu_GetItemTask(), nId);
        Tick();
    }
    QTask* ptRoot = nullptr;
    HumanPlayer tPlayer{};
};
