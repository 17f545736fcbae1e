// The display through the gl backend in a window of SDL's offscreen driver: frames are cleared
// to the clear colour, snapshots come as B,G,R rows from the top, and Alt+Enter goes to full screen
// and back without losing the device.
#include <cstring>
#include <vector>

#include "platform/window/window.h"
#include "render/render_fixture.h"

class DisplayGlTest : public RenderTest {
protected:
    void SetUp() override {
        hWnd = RenderTest_OpenGlWindow("DisplayGlTest");
        if (!hWnd) GTEST_SKIP() << "no offscreen video driver";
        Open("gl");
        SetMode(640, 480);
    }
    void TearDown() override {
        RenderTest::TearDown();
        RenderTest_CloseGlWindow(hWnd, "DisplayGlTest");
    }
    // Draws a white row 0 over the cleared frame and shows it; the snapshot of what was shown.
    std::vector<uint8> Frame() {
        Display_SwapBuffers();
        struct Screen {
            float x, y, z, rhw;
            D3DCOLOR nColour;
        };
        const Screen at[4] = {{0, 0, 0.5f, 1, 0xFFFFFFFFu}, {640, 0, 0.5f, 1, 0xFFFFFFFFu},
                              {0, 1, 0.5f, 1, 0xFFFFFFFFu}, {640, 1, 0.5f, 1, 0xFFFFFFFFu}};
        IDirect3DDevice8* ptDevice = Direct3D_GetDevice();
        ptDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        ptDevice->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
        ptDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, at, sizeof(Screen));
        Display_RenderFrame();
        Display_SwapBuffers();
        std::vector<uint8> anShot(640 * 480 * 3);
        Display_Snapshot(anShot.data());
        return anShot;
    }
    HWND hWnd = nullptr;
};

TEST_F(DisplayGlTest, FramesAreClearedAndSnapshotsAreBgrFromTheTop) {
    ASSERT_NE(Direct3D_GetDevice(), nullptr);
    Display_SetClearColour(10, 20, 30);
    std::vector<uint8> anShot = Frame();
    const uint8 anWhite[3] = {255, 255, 255}, anClear[3] = {30, 20, 10};
    EXPECT_EQ(memcmp(&anShot[0], anWhite, 3), 0);
    EXPECT_EQ(memcmp(&anShot[639 * 3], anWhite, 3), 0);
    EXPECT_EQ(memcmp(&anShot[640 * 3], anClear, 3), 0);        // row 1
    EXPECT_EQ(memcmp(&anShot[(640 * 480 - 1) * 3], anClear, 3), 0);
}

TEST_F(DisplayGlTest, AltEnterGoesToFullScreenAndBackWithoutLosingTheDevice) {
    Display_SetClearColour(0, 0, 255);
    for (int nExpected : {1, 0}) {
        Direct3D_WindowProc(hWnd, WM_SYSKEYDOWN, VK_MENU, 0);
        Direct3D_WindowProc(hWnd, WM_SYSKEYDOWN, VK_RETURN, 0);
        Direct3D_WindowProc(hWnd, WM_SYSKEYUP, VK_MENU, 0);
        std::vector<uint8> anShot = Frame();
        EXPECT_EQ(AppContext_IsFullscreen(), nExpected);
        EXPECT_EQ(AppContext_IsDisplayEnabled(), 1);
        EXPECT_EQ(anShot[640 * 3 * 100], 255);  // blue of the clear colour, row 100
        EXPECT_EQ(anShot[0], 255);
    }
}
