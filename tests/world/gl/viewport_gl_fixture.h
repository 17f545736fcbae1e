// Test support for pictures of the world through the gl backend, with the engine as the program
// starts it: a window of SDL's offscreen driver, the engine started on gl, and a frame drawn through
// a full-screen viewport as the game screen draws it, taken as the picture shown.
#pragma once

#include "render/render_fixture.h"
#include "support/png_file.h"
#include "world/startup_fixture.h"
#include "world/viewport.h"

class ViewportGlTest : public StartupWorldTest {
protected:
    // Opens the window named zName and starts the engine on gl; false without an offscreen driver
    // (the caller skips).
    bool StartGl(const char* zName) {
        zWindow = zName;
        hWnd = RenderTest_OpenGlWindow(zName);
        if (!hWnd) return false;
        StartUpTo(kEngine, "gl");
        return true;
    }
    void TearDown() override {
        StartupWorldTest::TearDown();
        if (zWindow) RenderTest_CloseGlWindow(hWnd, zWindow);
    }
    // One frame through ptViewport; the picture shown.
    PngImage Frame() {
        Display_SwapBuffers();
        ViewportQTask_Draw(&ptViewport->tQTask);
        Display_RenderFrame();
        Display_SwapBuffers();
        std::vector<uint8> anShot(640 * 480 * 3);
        Display_Snapshot(anShot.data());
        return Png_FromSnapshot(anShot, 640, 640, 480);
    }

    const char* zWindow = nullptr;
    HWND hWnd = nullptr;
    ViewportQTask* ptViewport = nullptr;
};
