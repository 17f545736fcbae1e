// Test support of the renderer: the display opened by a prefix of the game's own start-up, on the
// null backend of the device layer (or gl on SDL's offscreen driver), with fatal errors captured.
// Every test starts from empty render-mode tables.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/app.h"
#include "base/appcontext.h"
#include "base/matrix3.h"
#include "platform/d3d8/d3d8_null.h"
#include "platform/window/window.h"
#include "render/d3d/d3dstate.h"
#include "render/d3d/direct3d.h"
#include "render/display.h"
#include "render/qvertex.h"
#include "render/rendermode.h"
#include "render/renderqueue.h"
#include "render/transcontext.h"
#include "support/error_capture.h"
#include "support/startup_prefix.h"

class RenderTest : public ::testing::Test {
protected:
    // Opens the display on the given backend with the null adapter's modes, windowed: the game's
    // start-up up to zLastRow (the systems, scripts and tasks; fixtures that need more of the
    // engine name a later row).
    void Open(const char* zBackend = "null", const char* zCmdLine = "", bool isCapture = true) {
        D3D8_SetBackend(zBackend);
        AppContext_SetDisplayEnabled(1);
        AppContext_SetDedicatedServer(0);
        isOpen = true;
        ASSERT_TRUE(StartupPrefix::Start(zLastRow, zCmdLine));
        AppContext_SetFullscreen(0);
        // Display_Open put its error box in. The old capture goes first: its end clears the handlers.
        if (isCapture) {
            tCapture.reset();
            tCapture.reset(new ErrorCapture);
        }
        // The null device is these tests' recorder.
        D3D8_SetRecording(strcmp(zBackend, "null") == 0);
        D3D8_ClearCalls();
    }
    // Lists the modes and sets the one nearest to the size.
    void SetMode(int32 nWidth, int32 nHeight, int32 nDepth = 32) {
        if (Display_GetModeCount() == 0) {
            DisplayAdapter atAdapters[4];
            Display_EnumModes(atAdapters, 4);
        }
        DisplayMode tRequest{};
        tRequest.nWidth = nWidth;
        tRequest.nHeight = nHeight;
        tRequest.nDepth = nDepth;
        tRequest.nRenderMode = Direct3D_GetRenderMode();
        ASSERT_EQ(Display_SetMode(&tRequest), 1);
    }
    void TearDown() override {
        if (isOpen) {
            isOpen = false;
            Display_UnsetMode(nullptr);
            StartupPrefix::Stop();
        }
        D3D8_SetBackend(nullptr);
        D3D8_SetRecording(0);
        D3D8_ClearCalls();
        D3D8Null_Configure(D3D8Null_DefaultConfig());
        D3D8Null_FailResets(0);
        D3D8Null_FailBufferCreations(0);
        D3D8Null_FailSurfaceCreations(0);
        Direct3D_SetAntialiasLevel(0);
        AppContext_SetDisplayEnabled(1);
        AppContext_SetFullscreen(0);
    }
    // Fatal errors end in an ErrorExit carrying the text.
    template <typename F>
    std::string FatalOf(F f) {
        try {
            f();
        } catch (const ErrorExit& tExit) {
            return tExit.zLast;
        }
        return "";
    }
    std::unique_ptr<ErrorCapture> tCapture{new ErrorCapture};
    const char* zLastRow = "Engine_Startup";
    bool isOpen = false;
};

// A 640 x 480 window for the gl backend on SDL's offscreen driver, made the program's window; null
// when the driver cannot make one (the test then skips).
inline HWND RenderTest_OpenGlWindow(const char* zClassName) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    WNDCLASSA tClass{};
    Win32_SetOpenGLWindows(1);
    tClass.lpfnWndProc = [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; };
    tClass.lpszClassName = zClassName;
    RegisterClassA(&tClass);
    HWND hWnd =
        CreateWindowExA(0, zClassName, zClassName, WS_CAPTION, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
    if (hWnd) AppContext_SetWindow(hWnd);
    return hWnd;
}
inline void RenderTest_CloseGlWindow(HWND hWnd, const char* zClassName) {
    AppContext_SetWindow(nullptr);
    if (hWnd) DestroyWindow(hWnd);
    UnregisterClassA(zClassName, nullptr);
}

// One frame of W x H through the display, read back: the ground cleared to (r, g, b), the view's
// lists over the whole frame, a camera at the origin with the world's axes, pfDraw's drawing,
// rendered and presented. B, G, R bytes, rows from the top.
template <typename Draw>
std::vector<uint8> RenderTest_Frame(RenderView* ptView, int W, int H, int32 nRed, int32 nGreen, int32 nBlue,
                                    Draw pfDraw) {
    Display_SetClearColour(nRed, nGreen, nBlue);
    Display_Clear();
    RenderQueue_Reset();
    RenderViewRect tRect = {0.0f, 0.0f, (float)W, (float)H};
    RenderView_SetViewport(ptView, &tRect);
    RenderQueue_InitLists(ptView->ptLists, ptView->nLists);
    RenderView_Queue(ptView, 1);
    Matrix3 M;
    Matrix3_Identity(&M);
    const Vector3d tAt = {0.0, 0.0, 0.0};
    TransContext tCamera;
    TransContext_Build(&tCamera, &M, &tAt, 1.0f);
    TransContext_SetActive(&tCamera);
    pfDraw();
    Display_RenderFrame();
    Display_Swap();
    std::vector<uint8> an((size_t)W * H * 3);
    Display_Snapshot(an.data());
    return an;
}
