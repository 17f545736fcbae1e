// Test support for the sky, light and weather modules: the game's start-up on to the object base
// types and collision events, the parameter modules, a world made current, and a root task whose subtree
// the test builds. The module's own types are registered by the test (Register/Unregister pairs
// given to Use), in order, and unregistered in reverse.
#pragma once

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "render/transcontext.h"
#include "support/error_capture.h"
#include "support/startup_prefix.h"
#include "task/qtask.h"
#include "world/qobj.h"
#include "world/world.h"
#include "world/worldevent.h"
#include "world/worldquery.h"

// The start-up's last row: the world's collision events (files, resources, scripts, tasks, the
// object base types); the parameter and task-file modules come by hand after it, since the game
// starts them only after every type these tests register themselves.
static const char* const SkyFixture_zLastRow = "World_DefineCollisionEvents";

// After the start-up: the parameter modules, a world made current and a root task; and their end,
// the root task's subtree and the registered types (in reverse) first.
inline void SkyFixture_Start(World** pptWorld, QTask** pptRoot) {
    TaskParams_Init();
    TaskFiles_Init();
    *pptWorld = World_Create(256);
    World_ptCurrentWorld = *pptWorld;
    *pptRoot = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
}
inline void SkyFixture_Stop(World* ptWorld, QTask* ptRoot, std::vector<std::pair<void (*)(void), void (*)(void)>>* patTypes) {
    QTask_Delete(ptRoot);
    for (auto it = patTypes->rbegin(); it != patTypes->rend(); ++it) it->second();
    patTypes->clear();
    World_ptCurrentWorld = nullptr;
    World_Delete(ptWorld);
    TransContext_ClearActive();
    TaskFiles_Exit();
    TaskParams_Exit();
}

class SkyTest : public ::testing::Test {
protected:
    ErrorCapture tCapture;
    World* ptWorld = nullptr;
    QTask* ptRoot = nullptr;
    std::vector<std::pair<void (*)(void), void (*)(void)>> atTypes;
    bool isStarted = false;

    void SetUp() override {
        ASSERT_TRUE(StartupPrefix::Start(SkyFixture_zLastRow));
        tCapture.Install();  // the start-up installs the program's own handlers
        SkyFixture_Start(&ptWorld, &ptRoot);
        isStarted = true;
    }
    void TearDown() override {
        if (isStarted) SkyFixture_Stop(ptWorld, ptRoot, &atTypes);
        ptWorld = nullptr, ptRoot = nullptr;
        StartupPrefix::Stop();
    }
    void Use(void (*pfRegister)(void), void (*pfUnregister)(void)) {
        pfRegister();
        atTypes.push_back({pfRegister, pfUnregister});
    }
    template <class T>
    T* New(uint16 eType, QTask* ptParent = nullptr) {
        return reinterpret_cast<T*>(QTask_New(ptParent ? ptParent : ptRoot, eType, nullptr, __FILE__, __LINE__));
    }
    static void Update(void* pxTask) {
        QTask_TriggerQTaskEvent(static_cast<QTask*>(pxTask), TaskParams_GetUpdateInternalDataEvent(), nullptr);
    }
    // A camera at a position looking along +x (right, down, forward axes) made active.
    static void SetCamera(double x, double y, double z, float vTanX) {
        TransContext t{};
        const float af[9] = {0, -1, 0, 0, 0, -1, 1, 0, 0};
        for (int i = 0; i < 9; i++) t.afAxes[i] = af[i];
        t.tPosition = {x, y, z};
        t.vTanX = t.vTanY = vTanX;
        t.vScaleX = t.vScaleY = 320.0f / vTanX;
        t.vCentreX = 320.0f, t.vCentreY = 240.0f;
        t.isWorldVisible = 1;
        TransContext_SetActive(&t);
    }
};
