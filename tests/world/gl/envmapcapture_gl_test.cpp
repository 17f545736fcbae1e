// The environment-map capture on the gl backend: a room of coloured walls around the capture
// point gives each cube face the colour of the wall it looks at, the right way up; a view capture
// sees along its camera; the preview cross puts each face at its place on screen.
#include "world/envmap_fixture.h"

class EnvMapGlTest : public EnvMapTest {
protected:
    void SetUp() override {
        hWnd = RenderTest_OpenGlWindow("EnvMapGlTest");
        if (!hWnd) GTEST_SKIP() << "no offscreen video driver";
        OpenRoom("gl");
        ptList = Gather();
    }
    void TearDown() override {
        if (ptList) QObjectVector_Delete(ptList);
        CloseRoom();
        RenderTest::TearDown();
        RenderTest_CloseGlWindow(hWnd, "EnvMapGlTest");
    }
    // The colour at (x, y) of a locked X8R8G8B8 level, without its unused byte.
    static D3DCOLOR At(const D3DLOCKED_RECT& t, int x, int y) {
        return 0xFF000000u | reinterpret_cast<const uint32_t*>((const BYTE*)t.pBits + (size_t)y * t.Pitch)[x];
    }
    HWND hWnd = nullptr;
    QObjectVector* ptList = nullptr;
};

TEST_F(EnvMapGlTest, EachCubeFaceSeesTheWallItLooksAt) {
    IDirect3DCubeTexture8* ptCube = nullptr;
    const Vector3d tPoint{0, 0, 0};
    EnvMap_CaptureCube(ptList, &tPoint, 1.0f, 64, &ptCube);
    ASSERT_NE(ptCube, nullptr);
    for (int f = 0; f < 6; f++) {
        D3DLOCKED_RECT t{};
        ASSERT_EQ(ptCube->LockRect((D3DCUBEMAP_FACES)f, 0, &t, nullptr, D3DLOCK_READONLY), D3D_OK);
        EXPECT_EQ(At(t, 32, 32), envtest_anFace[f]) << "face " << f;
        EXPECT_EQ(At(t, 12, 52), envtest_anFace[f]) << "face " << f << " off the middle";
        if (f == 0) {
            // The marker stands above the middle of +x: world up is the top of the face.
            EXPECT_EQ(At(t, 32, 20), 0xFFFFFFFFu);
            EXPECT_EQ(At(t, 32, 44), envtest_anFace[0]);
        }
        ptCube->UnlockRect((D3DCUBEMAP_FACES)f, 0);
    }
    ptCube->Release();
}

TEST_F(EnvMapGlTest, ViewCaptureSeesAlongTheCamera) {
    // Looking along world +y: right = +x, down = -z.
    TransContext tCamera{};
    const float afAxes[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
    memcpy(tCamera.afAxes, afAxes, sizeof(afAxes));
    IDirect3DTexture8* ptTexture = nullptr;
    EnvMap_CaptureView(&tCamera, ptList, 32, &ptTexture);
    ASSERT_NE(ptTexture, nullptr);
    D3DLOCKED_RECT t{};
    ASSERT_EQ(ptTexture->LockRect(0, &t, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(At(t, 16, 16), envtest_anFace[4]) << "the +y wall";
    ptTexture->UnlockRect(0);
    ptTexture->Release();
}

TEST_F(EnvMapGlTest, PreviewCrossPutsEachFaceAtItsPlace) {
    SetMode(1024, 768);
    EnvMapPreview tPreview{};
    const Vector3d tPoint{0, 0, 0};
    EnvMap_CaptureCube(ptList, &tPoint, 1.0f, 32, &tPreview.ptCube);
    ASSERT_NE(tPreview.ptCube, nullptr);
    IDirect3DDevice8* d = Direct3D_GetDevice();
    const D3DPRESENT_PARAMETERS* p = Direct3D_GetPresentParameters();
    ASSERT_EQ(p->BackBufferWidth, 1024u);
    d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF404040u, 1.0f, 0);
    d->BeginScene();
    tPreview.nMode = 1;
    EnvMap_PreviewFaces(&tPreview);
    d->EndScene();
    d->Present(nullptr, nullptr, nullptr, nullptr);
    IDirect3DSurface8* ptShot = nullptr;
    ASSERT_EQ(d->CreateImageSurface(1024, 768, D3DFMT_A8R8G8B8, &ptShot), D3D_OK);
    ASSERT_EQ(d->GetFrontBuffer(ptShot), D3D_OK);
    D3DLOCKED_RECT t{};
    ptShot->LockRect(&t, nullptr, 0);
    const int aan[6][2] = {{512, 256}, {0, 256}, {256, 0}, {256, 512}, {256, 256}, {768, 256}};
    for (int f = 0; f < 6; f++) EXPECT_EQ(At(t, aan[f][0] + 128, aan[f][1] + 200), envtest_anFace[f]) << "face " << f;
    EXPECT_EQ(At(t, 10, 10), 0xFF404040u) << "outside the cross";
    EXPECT_EQ(At(t, 640 + 10, 600), 0xFF404040u);
    ptShot->UnlockRect();
    ptShot->Release();
    EnvMap_FreePreview(&tPreview);
    tPreview.ptCube->Release();
}
