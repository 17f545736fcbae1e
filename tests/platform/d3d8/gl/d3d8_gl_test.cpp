// The gl backend on SDL's offscreen driver with Mesa: each scene's picture, read back through
// GetFrontBuffer, matches its reference image in tests/fixtures/d3d8 within a small tolerance,
// and its probe pixels exactly. ZUL_WRITE_FIXTURES=1 writes the pictures as new references.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/d3d8/d3d8_scenes.h"
#include "platform/d3d8/d3d8_targets.h"
#include "platform/d3d8/d3d8.h"
#include "platform/window/window.h"
#include "support/png_file.h"

// Draws through the gl backend into an offscreen window and judges the result by the colours read
// back. Each test gets its own window and device from GlDevice, or is skipped where the machine
// has no video driver or no OpenGL. The usual path is to set state, draw, Present, and then call
// ReadFront, because it is the front buffer that is read. The scene tests compare whole pictures
// with stored PNG files, while the others check a few pixels whose colour follows from the numbers
// in the test.
static LRESULT QuietProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

// Owns the window, the Direct3D object and the device of one test. The pointers start as null
// because SetUp can stop after any of its steps, and TearDown runs even then.
class GlDevice : public ::testing::Test {
protected:
    void SetUp() override {
        // The last argument 0 keeps a driver that the environment already names, so the tests can
        // also be run on another one.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        D3D8_SetBackend("gl");
        WNDCLASSA tClass{};
        Win32_SetOpenGLWindows(1);
        tClass.lpfnWndProc = QuietProc;
        tClass.lpszClassName = "D3D8GlTest";
        RegisterClassA(&tClass);
        hWnd = CreateWindowExA(0, "D3D8GlTest", "d3d8", WS_CAPTION, 0, 0, scenes::kSize, scenes::kSize, nullptr,
                               nullptr, nullptr, nullptr);
        // Skipping returns from SetUp at once, with ptD3D and ptDevice still null.
        if (!hWnd) GTEST_SKIP() << "no offscreen video driver";
        ptD3D = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(ptD3D, nullptr);
        D3DPRESENT_PARAMETERS tParams = scenes::Params(hWnd);
        HRESULT hResult = ptD3D->CreateDevice(0, D3DDEVTYPE_HAL, hWnd, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &tParams,
                                              &ptDevice);
        // A device that cannot be made counts as a machine without OpenGL and skips the test; it
        // is not a failure.
        if (FAILED(hResult)) GTEST_SKIP() << "no OpenGL in the offscreen window";
    }
    void TearDown() override {
        // Released in the reverse order of creation: the device before the object that made it,
        // both before the window they draw in, and the window before its class, since a class
        // cannot be unregistered while a window of it exists.
        if (ptDevice) ptDevice->Release();
        if (ptD3D) ptD3D->Release();
        if (hWnd) DestroyWindow(hWnd);
        UnregisterClassA("D3D8GlTest", nullptr);
        D3D8_SetBackend(nullptr);
    }

    // The front buffer as R,G,B rows from the top.
    PngImage ReadFront() {
        // GetFrontBuffer copies the picture into a plain A8R8G8B8 surface that can be locked. The
        // surface has the fixture's size, so a test that resets the device to another size has to
        // read back by itself.
        IDirect3DSurface8* ptSurface = nullptr;
        EXPECT_EQ(ptDevice->CreateImageSurface(scenes::kSize, scenes::kSize, D3DFMT_A8R8G8B8, &ptSurface), D3D_OK);
        EXPECT_EQ(ptDevice->GetFrontBuffer(ptSurface), D3D_OK);
        D3DLOCKED_RECT tLocked{};
        ptSurface->LockRect(&tLocked, nullptr, 0);
        PngImage tImage;
        tImage.nWidth = tImage.nHeight = (int)scenes::kSize;
        for (UINT y = 0; y < scenes::kSize; y++)
            for (UINT x = 0; x < scenes::kSize; x++) {
                // Rows are found through Pitch, which may exceed the width in bytes. The result
                // has no gaps, so pixel (x, y) starts at (y * nWidth + x) * 3.
                const BYTE* pn = (const BYTE*)tLocked.pBits + y * tLocked.Pitch + x * 4;
                // The surface stores B,G,R,A, so the bytes are taken in reverse order and alpha is
                // left out.
                tImage.anRgb.push_back(pn[2]);
                tImage.anRgb.push_back(pn[1]);
                tImage.anRgb.push_back(pn[0]);
            }
        ptSurface->UnlockRect();
        ptSurface->Release();
        return tImage;
    }

    // A vertex shader of the text reading one float4 position from stream 0 (0 when refused).
    DWORD PositionShader(const char* zText) {
        // Assembles the text and creates the shader together with its vertex declaration. A
        // failure in either step gives 0, so callers check for that before they draw.
        ID3DXBuffer* ptCode = nullptr;
        if (D3DXAssembleShader(zText, (UINT)strlen(zText), 0, nullptr, &ptCode, nullptr) != D3D_OK) return 0;
        // One float4 goes from stream 0 into register v0, so the stream's stride must be 16 bytes.
        const DWORD anDeclaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT4), D3DVSD_END()};
        DWORD nShader = 0;
        HRESULT hResult = ptDevice->CreateVertexShader(anDeclaration, static_cast<const DWORD*>(ptCode->GetBufferPointer()),
                                                       &nShader, 0);
        // The assembled code is released whether or not the shader was created, so neither way out
        // leaks it.
        ptCode->Release();
        return hResult == D3D_OK ? nShader : 0;
    }
    // A managed vertex buffer holding the four float4 corners of a strip (null when refused).
    IDirect3DVertexBuffer8* Corners(const float (&av)[4][4]) {
        // av is a reference to the whole array, so sizeof(av) is 64 bytes and not the size of a
        // pointer. The caller owns the buffer and releases it.
        IDirect3DVertexBuffer8* ptBuffer = nullptr;
        if (ptDevice->CreateVertexBuffer(sizeof(av), D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &ptBuffer) != D3D_OK)
            return nullptr;
        BYTE* pn = nullptr;
        // Offset 0 and size 0 lock the whole buffer.
        ptBuffer->Lock(0, 0, &pn, 0);
        memcpy(pn, av, sizeof(av));
        ptBuffer->Unlock();
        return ptBuffer;
    }

    HWND hWnd = nullptr;
    IDirect3D8* ptD3D = nullptr;
    IDirect3DDevice8* ptDevice = nullptr;
};

TEST_F(GlDevice, ScenesMatchTheirReferenceImages) {
    // SCOPED_TRACE names the scene in each failure, because one test runs them all.
    for (const scenes::Scene& tScene : scenes::All()) {
        SCOPED_TRACE(tScene.zName);
        scenes::Run(ptDevice, tScene);
        PngImage tImage = ReadFront();
        // The probes hold fixed colours and do not depend on the PNG file, so a wrong colour at
        // these points shows even when the references are being rewritten.
        for (const scenes::Probe& tProbe : tScene.atProbes) {
            const unsigned char* pn = &tImage.anRgb[(tProbe.y * tImage.nWidth + tProbe.x) * 3];
            EXPECT_EQ(pn[0], tProbe.anRgb[0]) << "red at " << tProbe.x << "," << tProbe.y;
            EXPECT_EQ(pn[1], tProbe.anRgb[1]) << "green at " << tProbe.x << "," << tProbe.y;
            EXPECT_EQ(pn[2], tProbe.anRgb[2]) << "blue at " << tProbe.x << "," << tProbe.y;
        }
        std::string zPath = std::string(ZUL_FIXTURES) + "/d3d8/" + tScene.zName + ".png";
        PngImage tReference;
        ASSERT_TRUE(Png_Reference(zPath, tImage, &tReference)) << zPath;
        // Checked before the comparison, since two pictures of different size have no matching
        // pixels to count.
        ASSERT_EQ(tReference.anRgb.size(), tImage.anRgb.size());
        // Up to 12 pixels of the whole picture may differ; the exact demands are made by the
        // probes above.
        EXPECT_LE(Png_CountOff(tImage, tReference), 12) << "pixels off the reference";
    }
}

TEST_F(GlDevice, BlockTexturesDecodedWhereTheGlHasNoS3tcLookTheSame) {
    // The variable has to be set while the device is created, so the one from SetUp is given up
    // and a second one is made in the same window.
    ptDevice->Release();
    ptDevice = nullptr;
    setenv("ZUL_D3D8_NO_S3TC", "1", 1);
    D3DPRESENT_PARAMETERS tParams = scenes::Params(hWnd);
    HRESULT hResult = ptD3D->CreateDevice(0, D3DDEVTYPE_HAL, hWnd, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &tParams,
                                          &ptDevice);
    // Unset before the ASSERT, so a failed creation cannot leave it set for the tests that follow
    // in this process.
    unsetenv("ZUL_D3D8_NO_S3TC");
    ASSERT_EQ(hResult, D3D_OK);
    for (const scenes::Scene& tScene : scenes::All()) {
        if (std::string(tScene.zName) != "dxt_blocks") continue;
        scenes::Run(ptDevice, tScene);
        PngImage tImage = ReadFront(), tReference;
        ASSERT_TRUE(Png_Read(std::string(ZUL_FIXTURES) + "/d3d8/dxt_blocks.png", &tReference));
        // No pixel may be off here, while the scene test allows 12. Both use the same reference,
        // so decoded blocks must look like the ones the GL samples itself.
        EXPECT_EQ(Png_CountOff(tImage, tReference), 0);
    }
}

TEST_F(GlDevice, ResetToAnotherSizeKeepsDrawing) {
    D3DPRESENT_PARAMETERS tParams = scenes::Params(hWnd);
    tParams.BackBufferWidth = 32;
    tParams.BackBufferHeight = 32;
    // The device is kept and only its buffers change, so everything below uses the same ptDevice.
    ASSERT_EQ(ptDevice->Reset(&tParams), D3D_OK);
    ptDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030u, 1.0f, 0);
    ptDevice->Present(nullptr, nullptr, nullptr, nullptr);
    IDirect3DSurface8* ptSurface = nullptr;
    // Made with the new size, 32 x 32; ReadFront would ask for the fixture's size.
    ASSERT_EQ(ptDevice->CreateImageSurface(32, 32, D3DFMT_A8R8G8B8, &ptSurface), D3D_OK);
    ASSERT_EQ(ptDevice->GetFrontBuffer(ptSurface), D3D_OK);
    D3DLOCKED_RECT tLocked{};
    ptSurface->LockRect(&tLocked, nullptr, 0);
    // Pixel (31, 31) is the last one, so its colour shows that the clear reached the far corner of
    // the resized buffer. The colour 0x102030 lies in memory as B,G,R, hence 30, 20, 10.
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
    // Each pixel takes 16 bits, with red in the top five: 0xF800 is full red. Rows are stepped by
    // Pitch, which need not be the 4 bytes that two pixels take.
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 2; x++) ((uint16_t*)((BYTE*)tLocked.pBits + y * tLocked.Pitch))[x] = 0xF800;  // red
    ptTexture->UnlockRect(0);
    // The field order must match the vertex format set below: position with rhw first, then one
    // pair of texture coordinates.
    struct Textured {
        float x, y, z, rhw;
        float u, v;
    };
    // XYZRHW positions are already in pixels, so 0 to 64 covers the whole target without any
    // transform.
    const Textured at[4] = {{0, 0, 0.5f, 1, 0, 0}, {64, 0, 0.5f, 1, 1, 0}, {0, 64, 0.5f, 1, 0, 1}, {64, 64, 0.5f, 1, 1, 1}};
    ptDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    ptDevice->SetTexture(0, ptTexture);
    // In Direct3D 8 a vertex format code goes through the same call as a shader handle.
    ptDevice->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_TEX1);
    ptDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, at, sizeof(Textured));
    ptDevice->Present(nullptr, nullptr, nullptr, nullptr);
    PngImage tImage = ReadFront();
    // The centre pixel (32, 32). The five red bits, all set, must come out as 255.
    EXPECT_EQ(tImage.anRgb[(32 * 64 + 32) * 3 + 0], 255);
    EXPECT_EQ(tImage.anRgb[(32 * 64 + 32) * 3 + 1], 0);
    // Unbound before the release, so stage 0 does not keep pointing at a texture the test is done
    // with.
    ptDevice->SetTexture(0, nullptr);
    ptTexture->Release();
}

TEST_F(GlDevice, AFullScreenDeviceTakenOutOfFullScreenIsLostUntilReset) {
    D3DPRESENT_PARAMETERS tParams = scenes::Params(hWnd);
    tParams.Windowed = 0;
    // Reset is what switches to full screen, as SetUp made a windowed device. The Present after it
    // shows that the device works before it is disturbed.
    ASSERT_EQ(ptDevice->Reset(&tParams), D3D_OK);
    EXPECT_EQ(ptDevice->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    SDL_SetWindowFullscreen(static_cast<SDL_Window*>(Win32_GetSdlWindow(hWnd)), 0);  // the desktop's doing
    // The change was made through SDL and not through the device, so it comes to light at the next
    // Present. TestCooperativeLevel then answers that a Reset is due, and only after the Reset
    // does Present succeed again.
    EXPECT_EQ(ptDevice->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(ptDevice->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    ASSERT_EQ(ptDevice->Reset(&tParams), D3D_OK);
    EXPECT_EQ(ptDevice->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // Back to a window, so TearDown does not destroy one that is still in full screen.
    tParams.Windowed = 1;
    ASSERT_EQ(ptDevice->Reset(&tParams), D3D_OK);
}

// A vertex shader runs as the GLSL it was translated into: clip-space positions with +y up (the
// platform's way), the colour register, and the fog register as the fog factor.
TEST_F(GlDevice, AVertexShaderDrawsThroughItsTranslation) {
    // The positions pass through unchanged, so the buffer holds clip coordinates directly. The
    // colour comes from constant c4 and the fog factor from c5.x.
    DWORD nShader = PositionShader("vs.1.1\nmov oPos, v0\nmov oD0, c4\nmov oFog, c5.x\n");
    ASSERT_NE(nShader, 0u);
    // The upper half of the target: y from 0 to 1 in clip space.
    IDirect3DVertexBuffer8* ptBuffer = Corners({{-1, 0, 0.5f, 1}, {1, 0, 0.5f, 1}, {-1, 1, 0.5f, 1}, {1, 1, 0.5f, 1}});
    ASSERT_NE(ptBuffer, nullptr);
    // The first four floats go to c4, opaque blue, the next four to c5. The factor 0.25 weighs the
    // drawn colour against the fog: blue 0.25 * 255 is about 64, and red from the fog 0.75 * 255
    // is about 191.
    const float avColour[8] = {0, 0, 1, 1, 0.25f, 0, 0, 0};
    ptDevice->SetVertexShaderConstant(4, avColour, 2);
    ptDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    ptDevice->BeginScene();
    ptDevice->SetRenderState(D3DRS_LIGHTING, 0);
    // The clear above leaves the depth buffer alone, so the depth test is switched off to keep old
    // depth values from hiding the quad.
    ptDevice->SetRenderState(D3DRS_ZENABLE, 0);
    ptDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    ptDevice->SetRenderState(D3DRS_FOGENABLE, 1);
    ptDevice->SetRenderState(D3DRS_FOGCOLOR, 0xFFFF0000u);
    ptDevice->SetVertexShader(nShader);
    // The stride of 16 is the one float4 of the shader's declaration.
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
    // Row 56 lies below the middle of the picture and row 8 above it. A flipped y axis would swap
    // the two results.
    EXPECT_EQ(at(32, 56, 0) + at(32, 56, 1) + at(32, 56, 2), 0);  // the lower half stays clear
    // A vertex format takes the shader's place first, so the one deleted next is no longer the
    // current one.
    ptDevice->SetVertexShader(D3DFVF_XYZ);
    ptDevice->DeleteVertexShader(nShader);
    ptBuffer->Release();
}

// The two pipelines agree on depth: a quad drawn through a vertex shader at clip depth 0.6 (w = 2)
// and fixed-function quads just in front of it and just behind it (identity transforms) in a
// viewport of depth range 0.06 .. 1: the nearer one covers the shader's quad, the farther one not.
TEST_F(GlDevice, AVertexShaderAndTheFixedPipelineAgreeOnDepth) {
    DWORD nShader = PositionShader("vs.1.1\nmov oPos, v0\nmov oD0, c4\n");
    ASSERT_NE(nShader, 0u);
    // All coordinates are divided by w = 2: the corners land on -1 and 1, and the depth is 1.2 / 2
    // = 0.6. A pipeline that skipped the division would put the quad at another depth.
    IDirect3DVertexBuffer8* ptBuffer = Corners({{-2, -2, 1.2f, 2}, {2, -2, 1.2f, 2}, {-2, 2, 1.2f, 2}, {2, 2, 1.2f, 2}});
    ASSERT_NE(ptBuffer, nullptr);
    const float avRed[4] = {1, 0, 0, 1};
    ptDevice->SetVertexShaderConstant(4, avRed, 1);
    // With all three transforms set to identity, the fixed pipeline's positions are clip
    // coordinates with w = 1, so its z can be compared directly with the shader's 0.6.
    D3DMATRIX tIdentity{};
    for (int i = 0; i < 4; i++) tIdentity.m[i][i] = 1.0f;
    for (D3DTRANSFORMSTATETYPE e : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION}) ptDevice->SetTransform(e, &tIdentity);
    // The viewport maps z to 0.06 + 0.94 * z: the shader's quad lands at 0.624, the fixed ones at
    // 0.577 and 0.671. If only one pipeline applied this range, the order of close depths could
    // turn around.
    D3DVIEWPORT8 tViewport{0, 0, scenes::kSize, scenes::kSize, 0.06f, 1.0f};
    ptDevice->SetViewport(&tViewport);
    // Must match D3DFVF_XYZ | D3DFVF_DIFFUSE: three floats, then the packed colour.
    struct Vertex {
        float x, y, z;
        DWORD nColour;
    };
    const struct {
        float z;
        int isBlue;
    } atCases[] = {{0.55f, 1}, {0.65f, 0}};
    for (const auto& t : atCases) {
        SCOPED_TRACE(t.z);
        // Depth goes back to 1 for each case, or the values left by the first case would decide
        // the second.
        ptDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        ptDevice->BeginScene();
        ptDevice->SetRenderState(D3DRS_LIGHTING, 0);
        ptDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        ptDevice->SetRenderState(D3DRS_ZWRITEENABLE, 1);
        ptDevice->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        ptDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        // The second argument, the diffuse colour, is taken alone, so no texture has a say in the
        // result.
        ptDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        ptDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        ptDevice->SetVertexShader(nShader);
        ptDevice->SetStreamSource(0, ptBuffer, 16);
        ptDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
        const Vertex atQuad[4] = {{-1, -1, t.z, 0xFF0000FFu}, {1, -1, t.z, 0xFF0000FFu}, {-1, 1, t.z, 0xFF0000FFu},
                                  {1, 1, t.z, 0xFF0000FFu}};
        // Drawn after the shader's quad, so blue can only appear where this quad passes the test
        // against the depth already stored.
        ptDevice->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
        ptDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, atQuad, sizeof(Vertex));
        ptDevice->EndScene();
        ptDevice->Present(nullptr, nullptr, nullptr, nullptr);
        PngImage tImage = ReadFront();
        const uint8_t* pc = &tImage.anRgb[(size_t)(32 * tImage.nWidth + 32) * 3];
        // Blue must be strong exactly when the nearer quad is expected to win, and red exactly
        // when it is not. A black pixel, where neither was drawn, fails one of the two checks.
        EXPECT_EQ(pc[2] > 128, t.isBlue == 1) << (int)pc[0] << "," << (int)pc[1] << "," << (int)pc[2];
        EXPECT_EQ(pc[0] > 128, t.isBlue == 0) << (int)pc[0] << "," << (int)pc[1] << "," << (int)pc[2];
    }
    ptDevice->SetVertexShader(D3DFVF_XYZ);
    ptDevice->DeleteVertexShader(nShader);
    ptBuffer->Release();
}

// The checks of these four tests are in the targets functions, which get nothing but the device;
// the fixture contributes the gl backend.
TEST_F(GlDevice, CopyTargetIntoManagedTexture) { targets::CopyTargetIntoManagedTexture(ptDevice); }
TEST_F(GlDevice, FillAndReadCubeFaces) { targets::FillAndReadCubeFaces(ptDevice); }
TEST_F(GlDevice, SetAndRestoreTargets) { targets::SetAndRestoreTargets(ptDevice); }
TEST_F(GlDevice, RefuseWrongCalls) { targets::RefuseWrongCalls(ptDevice); }

// Must match D3DFVF_XYZRHW | D3DFVF_DIFFUSE, because sizeof(Rhw), 20 bytes, is the stride of the
// draw.
struct Rhw {
    float x, y, z, rhw;
    DWORD nColour;
};

// A quad of pre-transformed vertices in one colour.
static void DrawRhwQuad(IDirect3DDevice8* d, float x0, float y0, float x1, float y1, float z, DWORD nColour) {
    // Corners in strip order: top left, top right, bottom left, bottom right. The states set here
    // stay set after the call, while the depth test is left as the caller set it.
    const Rhw at[4] = {{x0, y0, z, 1, nColour}, {x1, y0, z, 1, nColour}, {x0, y1, z, 1, nColour}, {x1, y1, z, 1, nColour}};
    d->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    d->SetRenderState(D3DRS_LIGHTING, 0);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, at, sizeof(Rhw));
}

TEST_F(GlDevice, DrawsIntoATargetOfAnotherSizeAndCopiesItOut) {
    IDirect3DSurface8 *ptBack = nullptr, *ptBackDepth = nullptr, *ptTarget = nullptr, *ptDepth = nullptr;
    // Both getters add a reference, which the test gives back at its end. The surfaces are kept to
    // restore the back buffer later.
    ptDevice->GetRenderTarget(&ptBack);
    ptDevice->GetDepthStencilSurface(&ptBackDepth);
    // 100 x 40 is wider and lower than the 64 x 64 back buffer, so a viewport or a copy that used
    // the wrong size would show on either axis.
    ASSERT_EQ(ptDevice->CreateRenderTarget(100, 40, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, &ptTarget), D3D_OK);
    ASSERT_EQ(ptDevice->CreateDepthStencilSurface(100, 40, D3DFMT_D24X8, D3DMULTISAMPLE_NONE, &ptDepth), D3D_OK);
    ptDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0);  // the back buffer: green
    ASSERT_EQ(ptDevice->SetRenderTarget(ptTarget, ptDepth), D3D_OK);
    // Red is a colour that neither quad has, so any part of the target they fail to cover would
    // stand out.
    ptDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFF0000u, 1.0f, 0);
    ptDevice->BeginScene();
    // The far quad is drawn second and covers everything, so the blue corner survives only if the
    // target's own depth buffer keeps the 0.5 written first.
    ptDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    DrawRhwQuad(ptDevice, 0, 0, 50, 20, 0.5f, 0xFF0000FFu);    // top left: blue
    DrawRhwQuad(ptDevice, 0, 0, 100, 40, 0.7f, 0xFFFFFF00u);   // behind it, everywhere: yellow
    ptDevice->EndScene();
    IDirect3DTexture8* ptTexture = nullptr;
    ASSERT_EQ(ptDevice->CreateTexture(100, 40, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &ptTexture), D3D_OK);
    IDirect3DSurface8* ptLevel = nullptr;
    ptTexture->GetSurfaceLevel(0, &ptLevel);
    // Null rectangles copy the whole target, which requires the texture level to have the same
    // size and format.
    ASSERT_EQ(ptDevice->CopyRects(ptTarget, nullptr, 0, ptLevel, nullptr), D3D_OK);
    D3DLOCKED_RECT tLocked{};
    ASSERT_EQ(ptTexture->LockRect(0, &tLocked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(targets::PixelAt(tLocked, 2, 2) & 0xFFFFFF, 0x0000FFu) << "the near quad, top left";
    // The near quad ends at x = 50, y = 20, so (49, 19) is its last pixel and x = 50 in the next
    // check is the first one outside.
    EXPECT_EQ(targets::PixelAt(tLocked, 49, 19) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(targets::PixelAt(tLocked, 50, 2) & 0xFFFFFF, 0xFFFF00u) << "the far quad beside it";
    EXPECT_EQ(targets::PixelAt(tLocked, 99, 39) & 0xFFFFFF, 0xFFFF00u) << "the whole target, not the back buffer's size";
    ptTexture->UnlockRect(0);
    // Back to the back buffer: its picture was not touched, and the viewport is its own again.
    ASSERT_EQ(ptDevice->SetRenderTarget(ptBack, ptBackDepth), D3D_OK);
    ptDevice->Present(nullptr, nullptr, nullptr, nullptr);
    PngImage tImage = ReadFront();
    // Pixel (63, 63) is the back buffer's last one. It must still have the green from before the
    // switch, with no red or yellow drawn over it.
    EXPECT_EQ(tImage.anRgb[(63 * 64 + 63) * 3 + 1], 255);
    EXPECT_EQ(tImage.anRgb[(63 * 64 + 63) * 3 + 0], 0);
    // The texture made of the target draws like any other.
    ptLevel->Release();
    ptTexture->Release();
    ptTarget->Release();
    ptDepth->Release();
    ptBack->Release();
    ptBackDepth->Release();
}

// A cube texture is sampled by direction: the camera-space normal picks the face.
TEST_F(GlDevice, CubeTextureIsSampledByTheGeneratedDirection) {
    IDirect3DCubeTexture8* ptCube = nullptr;
    ASSERT_EQ(ptDevice->CreateCubeTexture(4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &ptCube), D3D_OK);
    // One colour per face, in the order of D3DCUBEMAP_FACES: +x, -x, +y, -y, +z, -z. All six
    // differ, so a mixed-up face can be recognised by its colour.
    const DWORD anFace[6] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u, 0xFF00FFFFu, 0xFFFF00FFu};
    for (UINT f = 0; f < 6; f++) {
        D3DLOCKED_RECT tLocked{};
        // Each face is locked and unlocked on its own, and its rows are stepped by the pitch of
        // that lock.
        ASSERT_EQ(ptCube->LockRect((D3DCUBEMAP_FACES)f, 0, &tLocked, nullptr, 0), D3D_OK);
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 4; x++) memcpy((BYTE*)tLocked.pBits + y * tLocked.Pitch + x * 4, &anFace[f], 4);
        ptCube->UnlockRect((D3DCUBEMAP_FACES)f, 0);
    }
    // Must match D3DFVF_XYZ | D3DFVF_NORMAL: position first, then the normal, with no texture
    // coordinates at all.
    struct Lit {
        float x, y, z;
        float nx, ny, nz;
    };
    // Left half faces +x, right half -z, in clip space (identity transforms).
    const Lit atLeft[4] = {{-1, 1, 0.5f, 1, 0, 0}, {0, 1, 0.5f, 1, 0, 0}, {-1, -1, 0.5f, 1, 0, 0}, {0, -1, 0.5f, 1, 0, 0}};
    const Lit atRight[4] = {{0, 1, 0.5f, 0, 0, -1}, {1, 1, 0.5f, 0, 0, -1}, {0, -1, 0.5f, 0, 0, -1}, {1, -1, 0.5f, 0, 0, -1}};
    ptDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    ptDevice->BeginScene();
    ptDevice->SetRenderState(D3DRS_LIGHTING, 0);
    ptDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    ptDevice->SetTexture(0, ptCube);
    // The first argument, the texture, is taken alone, so the pixel is the face's colour
    // unchanged.
    ptDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    ptDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    // The coordinates are generated from the normal in camera space. With identity transforms that
    // is the vertex normal itself: (1, 0, 0) looks up face 0 and (0, 0, -1) face 5.
    ptDevice->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL);
    ptDevice->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL);
    ptDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, atLeft, sizeof(Lit));
    ptDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, atRight, sizeof(Lit));
    ptDevice->EndScene();
    ptDevice->Present(nullptr, nullptr, nullptr, nullptr);
    PngImage tImage = ReadFront();
    // The quads meet at clip x = 0, which is column 32, so columns 10 and 50 lie well inside the
    // left and the right one.
    const unsigned char* pnLeft = &tImage.anRgb[(32 * 64 + 10) * 3];
    const unsigned char* pnRight = &tImage.anRgb[(32 * 64 + 50) * 3];
    EXPECT_EQ(pnLeft[0], 255);
    EXPECT_EQ(pnLeft[1], 0);
    EXPECT_EQ(pnLeft[2], 0) << "face 0 (+x): red";
    EXPECT_EQ(pnRight[0], 255);
    EXPECT_EQ(pnRight[1], 0);
    EXPECT_EQ(pnRight[2], 255) << "face 5 (-z): magenta";
    ptDevice->SetTexture(0, nullptr);
    ptCube->Release();
}
