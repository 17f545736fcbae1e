// Test support for the value and list widgets: the menus' fixture with the widget sprites of our
// own menu set (as the build makes them) in the scratch menu folder, the debug font as "font1.fnt",
// a test native that counts its calls, and a one-screen menu set around the widget lines given.
#pragma once

#include "menus_fixture.h"

#include "script/script.h"

namespace widgets {
inline int g_nModified;
inline ScriptValue* Test_Modified(ScriptValue* ptResult, void* pxData, ScriptArgList* ptArgs) {
    (void)pxData;
    (void)ptArgs;
    g_nModified++;
    return ScriptValue_SetInt(ptResult, 1);
}
}  // namespace widgets

class WidgetsTest : public MenusTest {
protected:
    void SetUp() override {
        MenusTest::SetUp();
        PutMenuFont();
        for (const char* zName : {"slider_1", "slider_2", "slider_3", "slidevert_1", "slidevert_2", "slidevert_3",
                                  "arrow_1", "arrow_2"}) {
            std::string zFile = std::string("menusystem/main/") + zName + ".spr";
            std::ifstream tSprite(std::string(ZUL_GAME_CONTENT) + "/" + zFile, std::ios::binary);
            ScratchFolder::Put(zFile, std::string(std::istreambuf_iterator<char>(tSprite), {}));
        }
        Script_RegisterIntFunction("Test_Modified", widgets::Test_Modified, nullptr, 0);
        widgets::g_nModified = 0;
    }
    void TearDown() override {
        Script_UnregisterSymbol("Test_Modified");
        MenusTest::TearDown();
    }

    // Screen 900 holding the lines given, opened and interactive.
    MenuManager* OpenScreen(const std::string& zDeclarations, const std::string& zWidgets) {
        std::string z = MenuDeclarations() + zDeclarations;
        z += "Task_New(999, \"MenuManager\", \"Menu\", \"900\", -1, \"LOCAL:menusystem/main/menu.res\", 0, \"\",\n" +
             MenuScreenLine(900, "Main", "", "", -1, -1, ", " + zWidgets) + ");\n";
        ScratchFolder::Put("menusystem/widgets.qsc", z);
        MenuManager* ptManager = MenuManager_Load(NewRoot(), "LOCAL:menusystem/widgets.qsc", 0, 1, 0);
        EXPECT_GT(RunUntil(ptManager, MENUMANAGER_INTERACTIVE), 0);
        return ptManager;
    }

    // A key that the selectable frame around a widget hands it for one tick.
    static void TapKey(MenuManager* ptManager, uint32 nKey) {
        PushKey(nKey);
        Tick(ptManager);
        Tick(ptManager);
    }
};
