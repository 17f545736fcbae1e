// The gl backend on SDL's offscreen driver with Mesa: each scene's picture, read back through
// GetFrontBuffer, matches its reference image in tests/fixtures/d3d8 within a small tolerance,
// and its probe pixels exactly. ZUL_WRITE_FIXTURES=1 writes the pictures as new references.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/d3d8/d3d8_scenes.h"
#include "platform/d3d8/d3d8.h"
#include "platform/window/window.h"
#include "support/png_file.h"

static LRESULT QuietProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

class GlDevice : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        D3D8_SetBackend("gl");
        WNDCLASSA tClass{};
        Win32_SetOpenGLWindows(1);
        tClass.lpfnWndProc = QuietProc;
        tClass.lpszClassName = "D3D8GlTest";
        RegisterClassA(&tClass);
        hWnd = CreateWindowExA(0, "D3D8GlTest", "d3d8", WS_CAPTION, 0, 0, scenes::kSize, scenes::kSize, nullptr,
                               nullptr, nullptr, nullptr);
        if (!hWnd) GTEST_SKIP() << "no offscreen video driver";
        ptD3D = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(ptD3D, nullptr);
        D3DPRESENT_PARAMETERS tParams = scenes::Params(hWnd);
        HRESULT hResult = ptD3D->CreateDevice(0, D3DDEVTYPE_HAL, hWnd, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &tParams,
                                              &ptDevice);
        if (FAILED(hResult)) GTEST_SKIP() << "no OpenGL in the offscreen window";
    }
    void TearDown() override {
        if (ptDevice) ptDevice->Release();
        if (ptD3D) ptD3D->Release();
        if (hWnd) DestroyWindow(hWnd);
        UnregisterClassA("D3D8GlTest", nullptr);
        D3D8_SetBackend(nullptr);
    }

    // The front buffer as R,G,B rows from the top.
    PngImage ReadFront() {
        IDirect3DSurface8* ptSurface = nullptr;
        EXPECT_EQ(ptDevice->CreateImageSurface(scenes::kSize, scenes::kSize, D3DFMT_A8R8G8B8, &ptSurface), D3D_OK);
        EXPECT_EQ(ptDevice->GetFrontBuffer(ptSurface), D3D_OK);
        D3DLOCKED_RECT tLocked{};
        ptSurface->LockRect(&tLocked, nullptr, 0);
        PngImage tImage;
        tImage.nWidth = tImage.nHeight = (int)scenes::kSize;
        for (UINT y = 0; y < scenes::kSize; y++)
            for (UINT x = 0; x < scenes::kSize; x++) {
                const BYTE* pn = (const BYTE*)tLocked.pBits + y * tLocked.Pitch + x * 4;
                tImage.anRgb.push_back(pn[2]);
                tImage.anRgb.push_back(pn[1]);
                tImage.anRgb.push_back(pn[0]);
            }
        ptSurface->UnlockRect();
        ptSurface->Release();
        return tImage;
    }

    HWND hWnd = nullptr;
    IDirect3D8* ptD3D = nullptr;
    IDirect3DDevice8* ptDevice = nullptr;
};

TEST_F(GlDevice, ScenesMatchTheirReferenceImages) {
    for (const scenes::Scene& tScene : scenes::All()) {
        SCOPED_TRACE(tScene.zName);
        scenes::Run(ptDevice, tScene);
        PngImage tImage = ReadFront();
        for (const scenes::Probe& tProbe : tScene.atProbes) {
            const unsigned char* pn = &tImage.anRgb[(tProbe.y * tImage.nWidth + tProbe.x) * 3];
            EXPECT_EQ(pn[0], tProbe.anRgb[0]) << "red at " << tProbe.x << "," << tProbe.y;
            EXPECT_EQ(pn[1], tProbe.anRgb[1]) << "green at " << tProbe.x << "," << tProbe.y;
            EXPECT_EQ(pn[2], tProbe.anRgb[2]) << "blue at " << tProbe.x << "," << tProbe.y;
        }
        std::string zPath = std::string(ZUL_FIXTURES) + "/d3d8/" + tScene.zName + ".png";
        PngImage tReference;
        ASSERT_TRUE(Png_Reference(zPath, tImage, &tReference)) << zPath;
        ASSERT_EQ(tReference.anRgb.size(), tImage.anRgb.size());
        EXPECT_LE(Png_CountOff(tImage, tReference), 12) << "pixels off the reference";
    }
}

TEST_F(GlDevice, BlockTexturesDecodedWhereTheGlHasNoS3tcLookTheSame) {
    ptDevice->Release();
    ptDevice = nullptr;
    setenv("ZUL_D3D8_NO_S3TC", "1", 1);
    D3DPRESENT_PARAMETERS tParams = scenes::Params(hWnd);
    HRESULT hResult = ptD3D->CreateDevice(0, D3DDEVTYPE_HAL, hWnd, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &tParams,
                                          &ptDevice);
    unsetenv("ZUL_D3D8_NO_S3TC");
    ASSERT_EQ(hResult, D3D_OK);
    for (const scenes::Scene& tScene : scenes::All()) {
        if (std::string(tScene.zName) != "dxt_blocks") continue;
        scenes::Run(ptDevice, tScene);
        PngImage tImage = ReadFront(), tReference;
        ASSERT_TRUE(Png_Read(std::string(ZUL_FIXTURES) + "/d3d8/dxt_blocks.png", &tReference));
        EXPECT_EQ(Png_CountOff(tImage, tReference), 0);
    }
}

TEST_F(GlDevice, ResetToAnotherSizeKeepsDrawing) {
    D3DPRESENT_PARAMETERS tParams = scenes::Params(hWnd);
    tParams.BackBufferWidth = 32;
    tParams.BackBufferHeight = 32;
    ASSERT_EQ(ptDevice->Reset(&tParams), D3D_OK);
    ptDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030u, 1.0f, 0);
    ptDevice->Present(nullptr, nullptr, nullptr, nullptr);
    IDirect3DSurface8* ptSurface = nullptr;
    ASSERT_EQ(ptDevice->CreateImageSurface(32, 32, D3DFMT_A8R8G8B8, &ptSurface), D3D_OK);
    ASSERT_EQ(ptDevice->GetFrontBuffer(ptSurface), D3D_OK);
    D3DLOCKED_RECT tLocked{};
    ptSurface->LockRect(&tLocked, nullptr, 0);
    const BYTE* pn = (const BYTE*)tLocked.pBits + 31 * tLocked.Pitch + 31 * 4;
    EXPECT_EQ(pn[0], 0x30);
    EXPECT_EQ(pn[1], 0x20);
    EXPECT_EQ(pn[2], 0x10);
    ptSurface->Release();
}

TEST_F(GlDevice, ManagedTextureIsDrawnFromItsCpuCopy) {
    IDirect3DTexture8* ptTexture = nullptr;
    ASSERT_EQ(ptDevice->CreateTexture(2, 2, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &ptTexture), D3D_OK);
    D3DLOCKED_RECT tLocked{};
    ptTexture->LockRect(0, &tLocked, nullptr, 0);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 2; x++) ((uint16_t*)((BYTE*)tLocked.pBits + y * tLocked.Pitch))[x] = 0xF800;  // red
    ptTexture->UnlockRect(0);
    struct Textured {
        float x, y, z, rhw;
        float u, v;
    };
    const Textured at[4] = {{0, 0, 0.5f, 1, 0, 0}, {64, 0, 0.5f, 1, 1, 0}, {0, 64, 0.5f, 1, 0, 1}, {64, 64, 0.5f, 1, 1, 1}};
    ptDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    ptDevice->SetTexture(0, ptTexture);
    ptDevice->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_TEX1);
    ptDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, at, sizeof(Textured));
    ptDevice->Present(nullptr, nullptr, nullptr, nullptr);
    PngImage tImage = ReadFront();
    EXPECT_EQ(tImage.anRgb[(32 * 64 + 32) * 3 + 0], 255);
    EXPECT_EQ(tImage.anRgb[(32 * 64 + 32) * 3 + 1], 0);
    ptDevice->SetTexture(0, nullptr);
    ptTexture->Release();
}

TEST_F(GlDevice, AFullScreenDeviceTakenOutOfFullScreenIsLostUntilReset) {
    D3DPRESENT_PARAMETERS tParams = scenes::Params(hWnd);
    tParams.Windowed = 0;
    ASSERT_EQ(ptDevice->Reset(&tParams), D3D_OK);
    EXPECT_EQ(ptDevice->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    SDL_SetWindowFullscreen(static_cast<SDL_Window*>(Win32_GetSdlWindow(hWnd)), 0);  // the desktop's doing
    EXPECT_EQ(ptDevice->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(ptDevice->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    ASSERT_EQ(ptDevice->Reset(&tParams), D3D_OK);
    EXPECT_EQ(ptDevice->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    tParams.Windowed = 1;
    ASSERT_EQ(ptDevice->Reset(&tParams), D3D_OK);
}

// A vertex shader runs as the GLSL it was translated into: clip-space positions with +y up (the
// platform's way), the colour register, and the fog register as the fog factor.
TEST_F(GlDevice, AVertexShaderDrawsThroughItsTranslation) {
    const char zText[] = "vs.1.1\nmov oPos, v0\nmov oD0, c4\nmov oFog, c5.x\n";
    ID3DXBuffer* ptCode = nullptr;
    ASSERT_EQ(D3DXAssembleShader(zText, sizeof(zText) - 1, 0, nullptr, &ptCode, nullptr), D3D_OK);
    const DWORD anDeclaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT4), D3DVSD_END()};
    DWORD nShader = 0;
    ASSERT_EQ(ptDevice->CreateVertexShader(anDeclaration, static_cast<const DWORD*>(ptCode->GetBufferPointer()),
                                           &nShader, 0),
              D3D_OK);
    ptCode->Release();
    // The upper half of the target: y from 0 to 1 in clip space.
    const float av[4][4] = {{-1, 0, 0.5f, 1}, {1, 0, 0.5f, 1}, {-1, 1, 0.5f, 1}, {1, 1, 0.5f, 1}};
    IDirect3DVertexBuffer8* ptBuffer = nullptr;
    ASSERT_EQ(ptDevice->CreateVertexBuffer(sizeof(av), D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &ptBuffer), D3D_OK);
    BYTE* pn = nullptr;
    ptBuffer->Lock(0, 0, &pn, 0);
    memcpy(pn, av, sizeof(av));
    ptBuffer->Unlock();
    const float avColour[8] = {0, 0, 1, 1, 0.25f, 0, 0, 0};
    ptDevice->SetVertexShaderConstant(4, avColour, 2);
    ptDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    ptDevice->BeginScene();
    ptDevice->SetRenderState(D3DRS_LIGHTING, 0);
    ptDevice->SetRenderState(D3DRS_ZENABLE, 0);
    ptDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    ptDevice->SetRenderState(D3DRS_FOGENABLE, 1);
    ptDevice->SetRenderState(D3DRS_FOGCOLOR, 0xFFFF0000u);
    ptDevice->SetVertexShader(nShader);
    ptDevice->SetStreamSource(0, ptBuffer, 16);
    EXPECT_EQ(ptDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    ptDevice->EndScene();
    ptDevice->Present(nullptr, nullptr, nullptr, nullptr);
    PngImage tImage = ReadFront();
    auto at = [&](int x, int y, int c) { return (int)tImage.anRgb[(size_t)(y * tImage.nWidth + x) * 3 + c]; };
    // A quarter of the blue, three quarters of the red fog.
    EXPECT_NEAR(at(32, 8, 0), 191, 2);
    EXPECT_NEAR(at(32, 8, 1), 0, 2);
    EXPECT_NEAR(at(32, 8, 2), 64, 2);
    EXPECT_EQ(at(32, 56, 0) + at(32, 56, 1) + at(32, 56, 2), 0);  // the lower half stays clear
    ptDevice->SetVertexShader(D3DFVF_XYZ);
    ptDevice->DeleteVertexShader(nShader);
    ptBuffer->Release();
}

// A target of its own is drawn into and read back by CopyRects (rows from the top), while the back
// buffer keeps its picture.
TEST_F(GlDevice, ATargetOfItsOwnIsDrawnAndCopiedIntoATexture) {
    ptDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FFu, 1.0f, 0);
    IDirect3DSurface8 *ptTarget = nullptr, *ptDepth = nullptr, *ptSaved = nullptr, *ptLevel = nullptr;
    ASSERT_EQ(ptDevice->CreateRenderTarget(16, 8, D3DFMT_X8R8G8B8, (D3DMULTISAMPLE_TYPE)4, 0, &ptTarget), D3D_OK);
    ASSERT_EQ(ptDevice->CreateDepthStencilSurface(16, 8, D3DFMT_D24S8, (D3DMULTISAMPLE_TYPE)4, &ptDepth), D3D_OK);
    ASSERT_EQ(ptDevice->GetRenderTarget(&ptSaved), D3D_OK);
    ASSERT_EQ(ptDevice->SetRenderTarget(ptTarget, ptDepth), D3D_OK);
    ptDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    struct Plain {
        float x, y, z, rhw;
    };
    // The top half of the target, in the factor's colour (no argument names a texture).
    const Plain at[4] = {{0, 0, 0.5f, 1}, {16, 0, 0.5f, 1}, {0, 4, 0.5f, 1}, {16, 4, 0.5f, 1}};
    ptDevice->SetTexture(0, nullptr);
    ptDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    ptDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    ptDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    ptDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    ptDevice->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    ptDevice->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    ptDevice->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF00FF00u);
    ptDevice->SetVertexShader(D3DFVF_XYZRHW);
    ptDevice->BeginScene();
    ptDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, at, sizeof(Plain));
    ptDevice->EndScene();
    IDirect3DTexture8* ptTexture = nullptr;
    ASSERT_EQ(ptDevice->CreateTexture(16, 8, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &ptTexture), D3D_OK);
    ASSERT_EQ(ptTexture->GetSurfaceLevel(0, &ptLevel), D3D_OK);
    ASSERT_EQ(ptDevice->CopyRects(ptTarget, nullptr, 0, ptLevel, nullptr), D3D_OK);
    D3DLOCKED_RECT tLocked{};
    ASSERT_EQ(ptTexture->LockRect(0, &tLocked, nullptr, D3DLOCK_READONLY), D3D_OK);
    auto Pixel = [&](int x, int y) { return ((const uint32_t*)((const BYTE*)tLocked.pBits + y * tLocked.Pitch))[x] & 0xFFFFFFu; };
    EXPECT_EQ(Pixel(8, 1), 0x00FF00u);
    EXPECT_EQ(Pixel(8, 6), 0x000000u);
    ptTexture->UnlockRect(0);
    ASSERT_EQ(ptDevice->SetRenderTarget(ptSaved, nullptr), D3D_OK);
    ptDevice->Present(nullptr, nullptr, nullptr, nullptr);
    PngImage tImage = ReadFront();
    EXPECT_EQ(tImage.anRgb[(32 * 64 + 32) * 3 + 2], 255);  // still the blue of the back buffer
    ptLevel->Release();
    ptTexture->Release();
    ptSaved->Release();
    ptTarget->Release();
    ptDepth->Release();
}
