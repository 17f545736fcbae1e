// Test support: humans of a small level file drawn through the gl backend in the hero scene
// (world/gl/hero_scene_gl_fixture.h), with the humans' types, their views and the camera that
// follows them registered, and a count of the pixels the drawing changed.
#pragma once

#include <cstdlib>
#include <string>

#include "app/levelqtaskid.h"
#include "app/taskfiles.h"
#include "base/appcontext.h"
#include "game/gameservices.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/view/humancamera.h"
#include "gameplay/humans/view/humanview.h"
#include "gameplay/levelobjects_fixture.h"
#include "world/gl/hero_scene_gl_fixture.h"

class HumanGlTest : public HeroSceneGlTest {
protected:
    // The gl window under the test's name, the types and the scene with the people's models.
    void StartHumans(const char* zName) {
        if (!StartGl(zName)) GTEST_SKIP() << "no offscreen video driver";
        ObjectEvents_Register();
        HumanView_RegisterTaskType();
        HumanCamera_RegisterTaskType();
        Human_RegisterTaskTypes();
        isRegistered = true;
        AppContext_SetUseCompiledScripts(0);
        AppContext_SetQVMOnly(0);
        SetUpHeroScene(ZUL_HUMAN_MODELS);
    }
    void TearDown() override {
        if (ptRoot) QTask_Delete(ptRoot), ptRoot = nullptr;
        LevelQTaskID_ClearAll();
        if (isRegistered) {
            Human_UnregisterTaskTypes();
            HumanCamera_UnregisterTaskType();
            HumanView_UnregisterTaskType();
            ObjectEvents_Unregister();
        }
        ViewportGlTest::TearDown();
    }
    // The human of level task id nId once a small level file of those lines has run; null (and a
    // failure) when the level does not make it.
    Human* LevelHumans(const std::string& zTasks, int32 nId) {
        ScratchFolder::Put("level.qsc", LevelObjects_Declare("Human") + zTasks);
        Level_RunScript("LOCAL:level.qsc", ptRoot, 0);
        EXPECT_STREQ(Level_GetLastError(), "");
        return Human_From(LevelQTaskID_GetTask(nId));
    }
    // The level file's line of a hero "holst_1" of that id at (0, nY, 0), turned by zGamma radians.
    static std::string Hero(int32 nId, int32 nY, const char* zGamma) {
        return "Task_New(" + std::to_string(nId) + ", \"Human\", \"\", 0, " + std::to_string(nY) + ", 0, " + zGamma +
               ", \"holst_1\", 0, \"\");\n";
    }
    static QTask* T(Human* h) { return reinterpret_cast<QTask*>(h); }
    // Pixels of a rectangle that differ from the clear colour.
    static int Drawn(const PngImage& p, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) {
                const unsigned char* c = &p.anRgb[((size_t)y * p.nWidth + x) * 3];
                n += std::abs(c[0] - 40) + std::abs(c[1] - 56) + std::abs(c[2] - 72) > 24;
            }
        return n;
    }
    bool isRegistered = false;
};
