// A small world drawn through a viewport on the gl backend: a floor and a box, as objects of the
// octree that draw themselves, seen from a camera above and behind; then the box casting a stencil
// shadow of its converted shadow volume onto the floor. Both frames match reference pictures.
#include <filesystem>

#include "render/mtp.h"
#include "support/png_file.h"
#include "support/scratch_folder.h"
#include "world/scene_fixture.h"
#include "world/shadowvolume.h"
#include "world/viewport.h"
#include "world/worldslots.h"

namespace {

#define SCENE_METRE 4096.0

// A solid drawn by its Enter handler: camera-relative triangles in render units.
struct FakeSolid {
    // Must stay the first member: the handlers cast the QTask pointer they are given straight to
    // FakeSolid.
    DynCubeObj tObj;
    // Handed out by Solid_Attach for attached objects to follow. Solid_Enter doesn't read it, so
    // turning it would not turn the drawn box.
    Matrix3 tOrientation;
    int32 isBox;  // else the floor
};

// The layout has to match D3DFVF_XYZ | D3DFVF_DIFFUSE in Solid_Enter: three floats, then the
// colour. Its size is also the stride of the draw call.
struct SceneVertex {
    float x, y, z;
    D3DCOLOR nColour;
};

// The camera's position is subtracted in double before the result is narrowed to float, so large
// world coordinates don't cost precision. With the camera at z = 24576, the floor's near edge at z
// = 16384 becomes -8.192.
void Solid_Put(std::vector<SceneVertex>* pat, const TransContext* ptCamera, double x, double y, double z, D3DCOLOR c) {
    pat->push_back({(float)((x - ptCamera->tPosition.vX) * 0.001), (float)((y - ptCamera->tPosition.vY) * 0.001),
                    (float)((z - ptCamera->tPosition.vZ) * 0.001), c});
}

// Splits the quad along its diagonal 0-2 into two triangles. The four corners must therefore go
// round the edge in order; the direction is free, as Solid_Enter draws without culling.
void Solid_Quad(std::vector<SceneVertex>* pat, const TransContext* ptCamera, const double (*p)[3], D3DCOLOR c) {
    for (int i : {0, 1, 2, 0, 2, 3}) Solid_Put(pat, ptCamera, p[i][0], p[i][1], p[i][2], c);
}

// Builds the solid's triangles anew at each call, relative to the active camera, and draws them
// from memory. It reads the camera without a check, so a TransContext must be active.
void Solid_Enter(QTask* ptQTask, void*) {
    FakeSolid* s = reinterpret_cast<FakeSolid*>(ptQTask);
    const TransContext* ptCamera = TransContext_GetActive();
    std::vector<SceneVertex> at;
    const double M = SCENE_METRE;
    if (!s->isBox) {
        const double p[4][3] = {{-4 * M, 0, -4 * M}, {4 * M, 0, -4 * M}, {4 * M, 0, 4 * M}, {-4 * M, 0, 4 * M}};
        Solid_Quad(&at, ptCamera, p, 0xFFB0B0B0u);
    } else {
        // A metre cube standing on the floor, each side its own colour.
        const double h = 0.5 * M;
        // The position is the cube's centre. With y at 2048 and h = 2048 the sides reach from 0,
        // the floor, up to 4096.
        const Vector3d& c = s->tObj.tQObj.tPosition;
        const double l = c.vX - h, r = c.vX + h, b = c.vY - h, t = c.vY + h, n = c.vZ - h, f = c.vZ + h;
        const double aSides[6][4][3] = {
            {{l, b, f}, {r, b, f}, {r, t, f}, {l, t, f}}, {{l, b, n}, {l, t, n}, {r, t, n}, {r, b, n}},
            {{l, t, n}, {l, t, f}, {r, t, f}, {r, t, n}}, {{l, b, n}, {r, b, n}, {r, b, f}, {l, b, f}},
            {{l, b, n}, {l, b, f}, {l, t, f}, {l, t, n}}, {{r, b, n}, {r, t, n}, {r, t, f}, {r, b, f}}};
        // In the order of aSides. The first colour belongs to the side at c.vZ + h, which faces
        // the camera; its red of 0xC0 is what the shadow test looks for.
        const D3DCOLOR anColour[6] = {0xFFC04040u, 0xFF40C040u, 0xFF4040C0u, 0xFF808020u, 0xFF208080u, 0xFF802080u};
        for (int i = 0; i < 6; i++) Solid_Quad(&at, ptCamera, aSides[i], anColour[i]);
    }
    // The stencil states are left as the shadow flush left them: what is drawn after a volume
    // writes 0 where it is seen, so that a shadow never darkens what stands in front of it.
    IDirect3DDevice8* ptDevice = Direct3D_GetDevice();
    // The vertices are already relative to the camera, so a world matrix left by an earlier draw
    // would move them a second time.
    D3DMATRIX tIdentity{};
    tIdentity.m[0][0] = tIdentity.m[1][1] = tIdentity.m[2][2] = tIdentity.m[3][3] = 1.0f;
    ptDevice->SetTransform(D3DTS_WORLD, &tIdentity);
    // The calls below set states on the device directly, past the state groups. With -1 no group
    // counts as the current one, so a later user doesn't rely on states that have changed.
    for (D3DStateGroupId e : {D3DGROUP_TEXTURESTAGE, D3DGROUP_BLEND, D3DGROUP_RENDERSTATE})
        Direct3D_GetStateGroup(e)->nCurrent = -1;
    // Depth test and depth writes are on, so box and floor hide each other correctly in whichever
    // order they are drawn. Lighting and fog are off to keep the vertex colours exact.
    const DWORD anStates[][2] = {{D3DRS_LIGHTING, 0},        {D3DRS_CULLMODE, D3DCULL_NONE}, {D3DRS_ZENABLE, D3DZB_TRUE},
                                 {D3DRS_ZWRITEENABLE, 1},     {D3DRS_ZFUNC, D3DCMP_LESSEQUAL}, {D3DRS_ALPHABLENDENABLE, 0},
                                 {D3DRS_FOGENABLE, 0}};
    for (const DWORD* an : anStates) ptDevice->SetRenderState((D3DRENDERSTATETYPE)an[0], an[1]);
    // Stage 0 passes on its second argument, the vertex colour, and stage 1 ends the chain. The
    // floor thus shows as exactly 0xB0, which the tests compare.
    ptDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    ptDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    ptDevice->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    Direct3D_SetTexture(nullptr, 0);
    Direct3D_SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    ptDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, (UINT)(at.size() / 3), at.data(), sizeof(SceneVertex));
    // DrawPrimitiveUP changes the device's stream 0 without the cache knowing. An address that no
    // buffer has makes the next real buffer differ from the cached one, so it is set again.
    Direct3D_GetStateCache()->aptStream[0] = reinterpret_cast<IDirect3DVertexBuffer8*>(~(uintptr_t)0);
}

// Gives out pointers into the solid, not copies: an attached object sees later moves, and must not
// use them after the solid is deleted.
void Solid_Attach(QTask* ptQTask, void* pxContext) {
    FakeSolid* s = reinterpret_cast<FakeSolid*>(ptQTask);
    AttachmentRecord* r = static_cast<AttachmentRecord*>(pxContext);
    r->ptParentPosition = &s->tObj.tQObj.tPosition;
    r->ptParentOrientation = &s->tOrientation;
}

void Solid_GetShadowInfo(QTask*, void* pxContext) { static_cast<ShadowInfo*>(pxContext)->isCasting = 1; }

}  // namespace

class SceneGlTest : public SceneTest {
protected:
    void SetUp() override {
        hWnd = RenderTest_OpenGlWindow("SceneGlTest");
        if (!hWnd) GTEST_SKIP() << "no offscreen video driver";
        namespace fs = std::filesystem;
        // Copied under relative names into the current folder, before the scene opens and the
        // packages are looked up there.
        for (const char* zName : {"common.mtp", "models", "textures"})
            fs::copy(fs::path(ZUL_RENDER_MODELS) / zName, zName, fs::copy_options::recursive);
        OpenScene("gl");
        MTP_SetBaseDirectory("LOCAL:");
        ViewportQTask_RegisterTaskType();  // after the draw tree's "Draw", without the screens
        eSolid = QTaskType_New("FakeSolid", (int32)sizeof(FakeSolid), DynCubeObj_GetType(), 0, 0);
        // The event numbers come from calls at run time, so the table is built here, after the
        // scene is open.
        const QTaskHandlerRow atSolid[] = {
            {QTASK_EVENT_ENTER, Solid_Enter},
            {(uint16)QTask_FindEvent("Attach", 1), Solid_Attach},
            {ShadowVolume_GetInfoEvent(), Solid_GetShadowInfo},
        };
        QTASK_LINK_HANDLERS(eSolid, atSolid);
        // The radii enclose the solids: the floor's corners lie 4 * sqrt(2) = 5.66 m from its
        // centre, within 6 m, and the box's 0.87 m, within 1 m.
        ptFloor = NewSolid(Vector3d{0, 0, 0}, 0, 1, 6 * SCENE_METRE);
        ptBox = NewSolid(Vector3d{0, 0.5 * SCENE_METRE, 0}, 1, 7, SCENE_METRE);
        // The camera 2.5 m up and 6 m back, looking along -z and 20 degrees down.
        const float c = cosf(0.349066f), s = sinf(0.349066f);
        Camera_ResetCandidate(&tCamera);
        // The camera's axes are the columns: right (1, 0, 0), down (0, -0.94, 0.34) and forward
        // (0, -0.34, -0.94).
        Matrix3 tLook{{1, 0, 0, 0, -c, -s, 0, s, -c}, 0};
        Vector3d tAt{0, 2.5 * SCENE_METRE, 6 * SCENE_METRE};
        Camera_OfferCandidate(&tCamera, 1, &tAt, &tLook, 0.6f, 1.0f, 300.0f, nullptr, 12.0f, 0);
        Display_SetClearColour(32, 48, 64);
    }
    void TearDown() override {
        // Without a window SetUp skipped before making anything, so the pointers are null and
        // there is no scene to close. Otherwise the order matters: viewports first, then the
        // solids out of the world, their deletion, their type, and the scene.
        if (hWnd) {
            for (QTask* p : aptTasks) QTask_Delete(p);
            World_RemoveObject(ptWorld, &ptBox->tObj);
            World_RemoveObject(ptWorld, &ptFloor->tObj);
            QTask_Delete(&ptBox->tObj.tQObj.tQTask);
            QTask_Delete(&ptFloor->tObj.tQObj.tQTask);
            QTaskType_Delete(eSolid);
            ViewportQTask_UnregisterTaskType();
            CloseScene();
        }
        RenderTest::TearDown();
        RenderTest_CloseGlWindow(hWnd, "SceneGlTest");
    }
    FakeSolid* NewSolid(const Vector3d& tAt, int32 isBox, int32 nList, float vRadius) {
        FakeSolid* s = reinterpret_cast<FakeSolid*>(QTask_New(nullptr, eSolid, nullptr, __FILE__, __LINE__));
        DynCubeObj_ResetWorldLinks(&s->tObj);
        s->tObj.nRenderList = nList;
        s->isBox = isBox;
        Matrix3_Identity(&s->tOrientation);
        // Comes last, when the solid's links, list and orientation are set, because from here on
        // the world can reach it.
        World_AddObject(ptWorld, &s->tObj, &tAt, vRadius, 1);
        return s;
    }
    // One frame through a full-screen viewport, as the game screen draws it; the picture shown.
    PngImage Frame(ViewportQTask* v) {
        Display_SwapBuffers();
        ViewportQTask_Draw(&v->tQTask);
        Display_RenderFrame();
        // The snapshot takes the picture shown, so the finished frame has to be swapped to the
        // front first.
        Display_SwapBuffers();
        std::vector<uint8> anShot(640 * 480 * 3);
        Display_Snapshot(anShot.data());
        PngImage tImage;
        tImage.nWidth = 640;
        tImage.nHeight = 480;
        // The snapshot holds blue, green, red and the picture red, green, blue, so each group of
        // three is reversed.
        for (size_t i = 0; i < anShot.size(); i += 3) tImage.anRgb.insert(tImage.anRgb.end(), {anShot[i + 2], anShot[i + 1], anShot[i]});
        return tImage;
    }
    static void ExpectReference(const PngImage& tImage, const char* zName) {
        std::string zPath = std::string(ZUL_FIXTURES) + "/world/" + zName;
        PngImage tReference;
        ASSERT_TRUE(Png_Reference(zPath, tImage, &tReference)) << zPath;
        // The pixel count compares the two pictures byte for byte, so it needs equal sizes.
        ASSERT_EQ(tReference.anRgb.size(), tImage.anRgb.size());
        EXPECT_LE(Png_CountOff(tImage, tReference), 40) << "pixels off the reference";
    }
    // The pointer leads into t and is valid only while that picture lives. For (320, 10) the
    // offset is (10 * 640 + 320) * 3 = 20160.
    static const uint8* Pixel(const PngImage& t, int x, int y) { return &t.anRgb[((size_t)y * 640 + x) * 3]; }
    HWND hWnd = nullptr;
    ScratchFolder tFolder;
    uint16 eSolid = QTASK_TYPE_UNDEFINED;
    FakeSolid *ptFloor = nullptr, *ptBox = nullptr;
    CameraChoice tCamera{};
    Vector3 tLight{0.5345225f, 0.8017837f, 0.2672612f};  // (2, 3, 1) normalised, towards the light
    // Tasks a test makes itself, here the viewports. TearDown deletes them before the world they
    // draw.
    std::vector<QTask*> aptTasks;
};

TEST_F(SceneGlTest, AViewportDrawsTheWorldFromItsCamera) {
    ViewportQTask* v = Viewport_Create(nullptr, 0, 0, 1, 1, ptWorld, &tCamera, nullptr, 1.0f);
    aptTasks.push_back(&v->tQTask);
    PngImage tImage = Frame(v);
    EXPECT_EQ(Pixel(tImage, 320, 10)[2], 64) << "the sky is the clear colour";
    EXPECT_EQ(Pixel(tImage, 320, 470)[0], 0xB0) << "the floor in front";
    ExpectReference(tImage, "viewport_scene.png");
}

TEST_F(SceneGlTest, AConvertedBoxCastsAStencilShadowOnTheFloor) {
    ASSERT_NE(MTP_LoadFile("common"), nullptr);
    ASSERT_NE(MTP_FindShadowVolume("crate_shadow"), nullptr);
    ASSERT_EQ(ShadowVolume_IsSupported(), 1) << "a depth buffer with stencil";
    ShadowVolume_SetLight(&tLight);
    ShadowVolume_SetEnabled(1, 0.5f);
    ShadowVolumeCreateInfo tInfo{};
    tInfo.zResource = "crate_shadow";
    tInfo.ptWorld = ptWorld;
    // The box's centre is at y = 2048, so -2048 brings the volume's origin down to the floor.
    tInfo.tRelativePos = Vector3{0, (float)(-0.5 * SCENE_METRE), 0};  // the model's origin at its foot
    Matrix3_Identity(&tInfo.tStartOrientation);
    // The test packages are converted in metres: the attachment scales the volume to world units.
    Matrix3_Diagonal(&tInfo.tRelativeOrientation, (float)SCENE_METRE, (float)SCENE_METRE, (float)SCENE_METRE);
    tInfo.ptOwner = &ptBox->tObj.tQObj.tQTask;
    tInfo.isValid = 1;
    tInfo.isAddNow = 1;
    ShadowVolume* ptVolume =
        reinterpret_cast<ShadowVolume*>(QTask_New(&ptBox->tObj.tQObj.tQTask, ShadowVolume_GetType(), &tInfo, __FILE__, __LINE__));
    ASSERT_NE(ptVolume->ptResource, nullptr);
    ASSERT_TRUE(DynCubeObj_IsRegistered(&ptVolume->tObj));
    ViewportQTask* v = Viewport_Create(nullptr, 0, 0, 1, 1, ptWorld, &tCamera, nullptr, 1.0f);
    aptTasks.push_back(&v->tQTask);
    PngImage tImage = Frame(v);
    EXPECT_EQ(ShadowVolume_IsLayerQueued(), 0) << "the frame ended";
    EXPECT_EQ(Pixel(tImage, 500, 400)[0], 0xB0) << "the lit floor";
    // The light comes from +x, so the shadow falls to the left of the box in the picture. The
    // strength of 0.5 turns 176 into 88.
    EXPECT_NEAR(Pixel(tImage, 245, 262)[0], 0xB0 / 2, 2) << "the floor in the shadow, at half its light";
    EXPECT_EQ(Pixel(tImage, 320, 240)[0], 0xC0) << "the box's face in front of its own shadow";
    ExpectReference(tImage, "box_shadow.png");
}
