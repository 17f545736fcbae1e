// Test support for the flat water: a camera by its heading, pitch and roll at a height, the
// display of a backend (null: the call record; gl: pictures) with a 640 x 480 view, and the
// engine modules, world and root task of the sky tests with the flat water types registered.
#pragma once

#include <cmath>
#include <string>

#include "environment/flatwater.h"
#include "render/render_fixture.h"
#include "sky_fixture.h"

// Axes (right, down, forward) of a camera looking along heading a (radians from +x towards +y),
// pitched up by b and rolled by r (clockwise on the screen), placed at (x, y, z).
inline TransContext FlatWater_Camera(double x, double y, double z, double a, double b, double r) {
    double f[3] = {std::cos(b) * std::cos(a), std::cos(b) * std::sin(a), std::sin(b)};
    // Level right: the heading turned clockwise seen from above; level down: forward x right.
    double r0[3] = {std::sin(a), -std::cos(a), 0.0};
    double d0[3] = {f[1] * r0[2] - f[2] * r0[1], f[2] * r0[0] - f[0] * r0[2], f[0] * r0[1] - f[1] * r0[0]};
    double R[3], D[3];
    for (int k = 0; k < 3; k++) R[k] = std::cos(r) * r0[k] - std::sin(r) * d0[k], D[k] = std::sin(r) * r0[k] + std::cos(r) * d0[k];
    Matrix3 tAxes{};
    for (int k = 0; k < 3; k++) tAxes.avM[k * 3] = (float)R[k], tAxes.avM[k * 3 + 1] = (float)D[k], tAxes.avM[k * 3 + 2] = (float)f[k];
    Vector3d tAt{x, y, z};
    TransContext t{};
    TransContext_Build(&t, &tAxes, &tAt, 1.0f);
    return t;
}

class FlatWaterDrawTest : public RenderTest {
protected:
    World* ptWorld = nullptr;
    QTask* ptRoot = nullptr;
    std::vector<std::pair<void (*)(void), void (*)(void)>> atTypes;
    RenderView tView{};
    HWND hWnd = nullptr;
    bool isStarted = false;
    FlatWaterDrawTest() { zLastRow = SkyFixture_zLastRow; }

    // False when the backend cannot be had here (gl without a window).
    bool Start(const char* zBackend) {
        if (std::string(zBackend) == "gl" && !(hWnd = RenderTest_OpenGlWindow("FlatWaterDrawTest"))) return false;
        Open(zBackend);
        SetMode(640, 480);
        RenderView_Init(&tView, 2);
        RenderViewRect tRect{0, 0, 640, 480};
        RenderView_SetViewport(&tView, &tRect);
        RenderView_Queue(&tView, 0);
        SkyFixture_Start(&ptWorld, &ptRoot);
        FlatWater_RegisterTaskType();
        atTypes.push_back({FlatWater_RegisterTaskType, FlatWater_UnregisterTaskType});
        isStarted = true;
        return true;
    }
    void TearDown() override {
        if (isStarted) {
            SkyFixture_Stop(ptWorld, ptRoot, &atTypes);
            RenderView_Free(&tView);
            Render_SetFog(0.0f, 0.0f, 0.0f, 0.0f);
        }
        RenderTest::TearDown();
        if (hWnd) RenderTest_CloseGlWindow(hWnd, "FlatWaterDrawTest");
    }
    template <class T>
    T* New(uint16 eType, QTask* ptParent = nullptr) {
        return reinterpret_cast<T*>(QTask_New(ptParent ? ptParent : ptRoot, eType, nullptr, __FILE__, __LINE__));
    }
    static void Update(void* pxTask) {
        QTask_TriggerQTaskEvent(static_cast<QTask*>(pxTask), TaskParams_GetUpdateInternalDataEvent(), nullptr);
    }
    static void Enter(FlatWater* p) {
        QTask_TriggerQTaskEvent(&p->tObj.tQObj.tQTask, QTASK_EVENT_ENTER, nullptr);
    }
};
