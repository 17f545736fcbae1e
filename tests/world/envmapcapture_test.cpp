// The environment-map capture on the null device: the calls of a cube capture in their order,
// opaque objects drawn before transparent ones, the preview's quads, and failed creations that
// leave the capture without its texture and the device as it was.
#include <filesystem>

#include "platform/d3d8/d3dx8.h"
#include "support/scratch_folder.h"
#include "world/envmap_fixture.h"

// Opens the room on the null device, which records the calls made to it. The tests clear that
// record, run a capture or a preview, and then compare the record as text or by counts.
class EnvMapNullTest : public EnvMapTest {
protected:
    void SetUp() override { OpenRoom("null"); }
    void TearDown() override {
        // A test that stops at a failed ASSERT can leave the failure count armed, so it is reset
        // before anything else runs. CloseRoom does nothing if no room was opened.
        D3D8Null_FailSurfaceCreations(0);
        CloseRoom();
        RenderTest::TearDown();
    }
    ScratchFolder tFolder;  // the saved files' folder, current before the file system starts
    // The record's structural calls as text: one word per call.
    static std::string Outline() {
        // A call that failed or has unexpected arguments gets a different word ("nocube", "set?")
        // instead of being dropped, so it shows up in the compared text. Calls without a word,
        // such as draws and plain texture creations, leave no trace here.
        std::string z;
        for (const D3D8Call& t : D3D8_GetCalls()) {
            const char* zWord = nullptr;
            switch (t.eOp) {
                case D3D8OP_BEGINSCENE: zWord = "begin"; break;
                case D3D8OP_ENDSCENE: zWord = "end"; break;
                case D3D8OP_CLEAR: zWord = t.a == (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER) && t.b == 0 && t.f == 1.0f ? "clear" : "clear?"; break;
                case D3D8OP_CREATECUBETEXTURE: zWord = t.p ? "cube" : "nocube"; break;
                case D3D8OP_CREATEDEPTHSTENCIL: zWord = t.p && t.c == D3DFMT_D24X8 ? "depth" : "nodepth"; break;
                case D3D8OP_CREATERENDERTARGET: zWord = t.p && t.c == D3DFMT_X8R8G8B8 && !t.e ? "target" : "notarget"; break;
                case D3D8OP_SETRENDERTARGET: zWord = t.a == (uint32_t)D3D_OK ? "set" : "set?"; break;
                case D3D8OP_COPYRECTS: zWord = t.a == (uint32_t)D3D_OK ? "copy" : "copy?"; break;
                case D3D8OP_SETRENDERSTATE:
                    // Of the render states only multisampling is reported; the others leave zWord
                    // null and add nothing.
                    if (t.a == D3DRS_MULTISAMPLEANTIALIAS) zWord = t.b ? "aa1" : "aa0";
                    break;
                default: break;
            }
            if (zWord) z += std::string(z.empty() ? "" : " ") + zWord;
        }
        return z;
    }
};

TEST_F(EnvMapNullTest, CubeCaptureRendersEachFaceIntoATargetAndCopiesIt) {
    QObjectVector* ptList = Gather();
    // Six walls and the white marker.
    ASSERT_EQ(QObjectVector_GetSize(ptList), 7);
    // The capture has to end the frame's open scene before it can begin its own, and begin it
    // again afterwards. That is why the outline starts with "end" and finishes with "begin". The
    // record is cleared after this call, so this scene's own start is not in it.
    Direct3D_GetDevice()->BeginScene();  // the frame's scene
    D3D8_ClearCalls();
    IDirect3DCubeTexture8* ptCube = nullptr;
    const Vector3d tPoint{0, 0, 0};
    EnvMap_CaptureCube(ptList, &tPoint, 1.0f, 16, &ptCube);
    ASSERT_NE(ptCube, nullptr);
    // The leading space lets the text be appended once per face. The copy follows "end", so a face
    // is copied only after its scene is finished.
    std::string zFace = " target set begin clear end copy";
    std::string zExpected = "end aa1 cube depth";
    for (int f = 0; f < 6; f++) zExpected += zFace;
    // One more "set" after the sixth face puts the former target back before the frame's scene
    // begins again.
    zExpected += " set aa0 begin";
    EXPECT_EQ(Outline(), zExpected);
    D3DSURFACE_DESC tDesc{};
    ptCube->GetLevelDesc(0, &tDesc);
    EXPECT_EQ(tDesc.Width, 16u);
    EXPECT_EQ(ptCube->GetLevelCount(), 1u);
    // Each face drew every box, the transparent wall (yellow) last.
    const std::vector<D3DCOLOR>& an = EnvTest_DrawOrder();
    // Six faces with seven boxes each.
    ASSERT_EQ(an.size(), 42u);
    // Checks indices 6, 13 and so on up to 41, the last draw of each face. The yellow wall is made
    // sixth and the marker seventh, so creation order alone would not put it last.
    for (size_t i = 6; i < an.size(); i += 7) EXPECT_EQ(an[i], 0xFFFFFF00u);
    // The capture's camera is no longer active; the device draws into the back buffer again.
    EXPECT_EQ(TransContext_IsActive(), 0);
    // GetRenderTarget adds a reference, hence the Release below. A width of 640 is the back
    // buffer's; a face left as target would give 16.
    IDirect3DSurface8* ptTarget = nullptr;
    Direct3D_GetDevice()->GetRenderTarget(&ptTarget);
    ptTarget->GetDesc(&tDesc);
    EXPECT_EQ(tDesc.Width, 640u);
    ptTarget->Release();
    ptCube->Release();
    QObjectVector_Delete(ptList);
}

TEST_F(EnvMapNullTest, FailedCreationsLeaveTheCaptureWithoutItsTexture) {
    QObjectVector* ptList = Gather();
    const Vector3d tPoint{0, 0, 0};
    struct Case {
        int nFailures;
        const char* zOutline;
    };
    // The cube; then the depth surface (the cube is the first creation, so two failures).
    const Case atCases[] = {{1, "end aa1 nocube aa0 begin"}, {2, "end aa1 nocube aa0 begin"}};
    // Both counts give the same outline, because after a refused cube the capture asks for no
    // depth surface. The reset at the end of each round drops any failure still pending.
    for (const Case& c : atCases) {
        D3D8_ClearCalls();
        D3D8Null_FailSurfaceCreations(c.nFailures);
        IDirect3DCubeTexture8* ptCube = nullptr;
        EnvMap_CaptureCube(ptList, &tPoint, 1.0f, 16, &ptCube);
        EXPECT_EQ(ptCube, nullptr);
        EXPECT_EQ(Outline(), c.zOutline);
        D3D8Null_FailSurfaceCreations(0);
    }
    // The depth surface alone: the cube is made, then released; the targets come back.
    D3D8_ClearCalls();
    IDirect3DCubeTexture8* ptCube = nullptr;
    EnvMap_CaptureCube(ptList, &tPoint, 1.0f, 16, &ptCube);  // made: the device works
    ASSERT_NE(ptCube, nullptr);
    ptCube->Release();
    D3D8_ClearCalls();
    IDirect3DTexture8* ptTexture = nullptr;
    D3D8Null_FailSurfaceCreations(1);  // the depth surface of a view capture (its texture is no surface)
    TransContext tCamera{};
    tCamera.afAxes[0] = tCamera.afAxes[4] = tCamera.afAxes[8] = 1.0f;
    EnvMap_CaptureView(&tCamera, ptList, 16, &ptTexture);
    EXPECT_EQ(ptTexture, nullptr);
    // With the depth surface refused, the target is still set back before the scene resumes. The
    // refused cube above shows no "set" at all.
    EXPECT_EQ(Outline(), "end aa1 nodepth set aa0 begin");
    // Sizes no device makes are refused before anything is asked of it.
    D3D8_ClearCalls();
    // ptCube still holds the address of the cube released above, so the null expected below shows
    // that a refused size also clears the output.
    EnvMap_CaptureCube(ptList, &tPoint, 1.0f, 0, &ptCube);
    EnvMap_CaptureCube(ptList, &tPoint, 1.0f, 4096, &ptCube);
    EXPECT_EQ(ptCube, nullptr);
    EXPECT_TRUE(D3D8_GetCalls().empty());
    QObjectVector_Delete(ptList);
}

TEST_F(EnvMapNullTest, ViewCaptureKeepsTheActiveCameraAndView) {
    QObjectVector* ptList = Gather();
    TransContext tFrame{};
    tFrame.afAxes[0] = tFrame.afAxes[4] = tFrame.afAxes[8] = 1.0f;
    tFrame.tPosition = Vector3d{1, 2, 3};
    tFrame.nLayer = 1;
    TransContext_SetActive(&tFrame);
    // Taken while the frame's camera is active; the capture must raise the count by changing the
    // view.
    const uint32 nViews = RenderView_GetChangeCount();
    IDirect3DTexture8* ptTexture = nullptr;
    EnvMap_CaptureView(&tFrame, ptList, 32, &ptTexture);
    ASSERT_NE(ptTexture, nullptr);
    EXPECT_EQ(TransContext_IsActive(), 1);
    EXPECT_EQ(TransContext_GetActive()->tPosition.vZ, 3.0);
    EXPECT_GT(RenderView_GetChangeCount(), nViews);
    D3DSURFACE_DESC tDesc{};
    ptTexture->GetLevelDesc(0, &tDesc);
    EXPECT_EQ(tDesc.Width, 32u);
    // Direct3D 8 does not render into managed textures, so the picture has to reach this one by a
    // copy.
    EXPECT_EQ(tDesc.Pool, D3DPOOL_MANAGED);
    ptTexture->Release();
    QObjectVector_Delete(ptList);
}

TEST_F(EnvMapNullTest, PreviewDrawsTheCubeOrTheCrossOfItsFaces) {
    QObjectVector* ptList = Gather();
    const Vector3d tPoint{0, 0, 0};
    EnvMapPreview tPreview{};
    EnvMap_PreviewFaces(&tPreview);  // no cube: nothing
    EnvMap_CaptureCube(ptList, &tPoint, 1.0f, 8, &tPreview.ptCube);
    ASSERT_NE(tPreview.ptCube, nullptr);
    struct Case {
        int32 nMode;
        int nQuads, nCopies;
    };
    // Mode 0 draws one quad from the cube itself, mode 1 six quads from six copied faces, and mode
    // 2 nothing. Mode 1 runs twice to show that the copies are made anew on each call.
    for (const Case& c : {Case{0, 1, 0}, Case{1, 6, 6}, Case{1, 6, 6}, Case{2, 0, 0}}) {
        D3D8_ClearCalls();
        tPreview.nMode = c.nMode;
        EnvMap_PreviewFaces(&tPreview);
        EXPECT_EQ(D3D8_CountCalls(D3D8OP_DRAWUP), c.nQuads) << "mode " << c.nMode;
        EXPECT_EQ(D3D8_CountCalls(D3D8OP_CREATETEXTURE), c.nCopies);
        EXPECT_EQ(D3D8_CountCalls(D3D8OP_COPYRECTS), c.nCopies);
        for (const D3D8Call& t : D3D8_GetCalls()) {
            if (t.eOp == D3D8OP_DRAWUP) {
                // Six floats of 4 bytes each.
                EXPECT_EQ(t.b, 24u) << "x, y, z, rhw, u, v";
            }
        }
    }
    // Freeing the preview leaves the cube to its owner, so the test releases it separately.
    EnvMap_FreePreview(&tPreview);
    tPreview.ptCube->Release();
    QObjectVector_Delete(ptList);
}

TEST_F(EnvMapNullTest, QuadStatesAndCorners) {
    D3D8_ClearCalls();
    EnvMap_DrawQuad(10, 20, 30, 40, nullptr);
    DWORD n = 0;
    IDirect3DDevice8* d = Direct3D_GetDevice();
    d->GetRenderState(D3DRS_CULLMODE, &n);
    EXPECT_EQ(n, (DWORD)D3DCULL_NONE);
    d->GetRenderState(D3DRS_DESTBLEND, &n);
    EXPECT_EQ(n, (DWORD)D3DBLEND_INVSRCALPHA);
    d->GetTextureStageState(0, D3DTSS_COLOROP, &n);
    EXPECT_EQ(n, (DWORD)D3DTOP_SELECTARG1);
    d->GetTextureStageState(1, D3DTSS_COLOROP, &n);
    EXPECT_EQ(n, (DWORD)D3DTOP_DISABLE);
    d->GetVertexShader(&n);
    // XYZRHW vertices are already in screen space, so no transform applies to the quad.
    EXPECT_EQ(n, D3DFVF_XYZRHW | D3DFVF_TEX1);
    EXPECT_EQ(D3D8_CountCalls(D3D8OP_DRAWUP), 1);
    EXPECT_EQ(Direct3D_GetStateGroup(D3DGROUP_BLEND)->nCurrent, -1);
}

TEST_F(EnvMapNullTest, SavedFaceIsABitmapOfItsPixels) {
    IDirect3DDevice8* d = Direct3D_GetDevice();
    IDirect3DCubeTexture8* ptCube = nullptr;
    ASSERT_EQ(d->CreateCubeTexture(4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &ptCube), D3D_OK);
    D3DLOCKED_RECT tLocked{};
    ptCube->LockRect(D3DCUBEMAP_FACE_NEGATIVE_Y, 0, &tLocked, nullptr, 0);
    // Rows are stepped by Pitch, since a locked row may be longer than its 16 bytes of pixels.
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) reinterpret_cast<uint32_t*>((BYTE*)tLocked.pBits + y * tLocked.Pitch)[x] = 0xFF102030u;
    ptCube->UnlockRect(D3DCUBEMAP_FACE_NEGATIVE_Y, 0);
    IDirect3DSurface8* ptFace = nullptr;
    ptCube->GetCubeMapSurface(D3DCUBEMAP_FACE_NEGATIVE_Y, 0, &ptFace);
    D3DSURFACE_DESC tDesc{};
    ptFace->GetDesc(&tDesc);
    ASSERT_EQ(EnvMap_SaveSurface(ptFace, &tDesc, "face3.bmp"), 1);
    const std::string an = ScratchFolder::Get("face3.bmp");
    // The bitmap headers take 14 + 40 = 54 bytes. Four pixels of 3 bytes make a 12-byte row,
    // already a multiple of 4, so there is no padding and the file has 102 bytes.
    EXPECT_EQ(an.size(), 54u + 4 * 12);
    D3DXIMAGE_INFO tInfo{};
    ASSERT_EQ(D3DXGetImageInfoFromFileInMemory(an.data(), (UINT)an.size(), &tInfo), D3D_OK);
    EXPECT_EQ(tInfo.Width, 4u);
    // The pixel 0xFF102030 is stored as blue 0x30, green 0x20, red 0x10 at offsets 54 to 56; alpha
    // is not written.
    EXPECT_EQ((unsigned char)an[54], 0x30u) << "blue first";
    EXPECT_EQ((unsigned char)an[56], 0x10u);
    // A surface it cannot read writes nothing and leaves no file.
    IDirect3DSurface8* ptTarget = nullptr;
    d->GetRenderTarget(&ptTarget);
    ptTarget->GetDesc(&tDesc);
    EXPECT_EQ(EnvMap_SaveSurface(ptTarget, &tDesc, "back.bmp"), 0);
    EXPECT_EQ(ScratchFolder::Names(".", "back").size(), 0u) << "no file, no temporary file";
    ptTarget->Release();
    ptFace->Release();
    ptCube->Release();
}
