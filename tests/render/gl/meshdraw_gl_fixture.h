// Test support of mesh drawing through the gl backend in a window of SDL's offscreen driver: one
// frame on a dark blue screen lit from the upper left and front, taken as R,G,B rows and compared
// with probe pixels and a reference picture in tests/fixtures/render (ZUL_WRITE_FIXTURES=1 writes
// the pictures as new references).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "render/lightsource.h"
#include "render/meshdraw_fixture.h"
#include "support/png_file.h"

// One frame of what pfDraw draws under the camera on a dark blue screen, lit from the upper left
// and front; the shot as R,G,B rows.
inline PngImage MeshDrawGl_Shot(const TransContext* ptContext, const std::function<void()>& pfDraw) {
    Display_SetClearColour(0, 0, 64);
    Display_SwapBuffers();
    TransContext_SetActive(ptContext);
    float avSun[6] = {-0.6f, -0.6f, -0.5f, 0.9f, 0.9f, 0.8f};
    float avAmbient[3] = {0.25f, 0.25f, 0.3f};
    LightRequest tSun{0x30000u, avSun, 0}, tAmbient{0x40000u, avAmbient, 0};
    Direct3DRender_AddLightsource(&tSun);
    Direct3DRender_AddLightsource(&tAmbient);
    pfDraw();
    Display_RenderFrame();
    Display_SwapBuffers();
    std::vector<uint8> anShot(640 * 480 * 3);
    Display_Snapshot(anShot.data());
    PngImage tImage;
    tImage.nWidth = 640;
    tImage.nHeight = 480;
    for (size_t i = 0; i < anShot.size(); i += 3) tImage.anRgb.insert(tImage.anRgb.end(), {anShot[i + 2], anShot[i + 1], anShot[i]});
    return tImage;
}

// A null-device scene fixture drawn through the gl backend instead: Base's scene (its zBackend,
// tContext and Frame()) in a window of SDL's offscreen driver, its shot and the reference check.
template <class Base>
class GlBackendTest : public Base {
protected:
    explicit GlBackendTest(const char* zWindowClass) : zWindowClass(zWindowClass) {}
    void SetUp() override {
        hWnd = RenderTest_OpenGlWindow(zWindowClass);
        if (!hWnd) GTEST_SKIP() << "no offscreen video driver";
        this->zBackend = "gl";
        Base::SetUp();
    }
    void TearDown() override {
        if (hWnd) Base::TearDown();
        RenderTest_CloseGlWindow(hWnd, zWindowClass);
    }
    PngImage Shot() { return MeshDrawGl_Shot(&this->tContext, [this] { this->Frame(); }); }
    static void ExpectReference(const PngImage& tImage, const char* zReference) {
        PngImage tReference;
        std::string zPath = std::string(ZUL_FIXTURES) + "/render/" + zReference;
        ASSERT_TRUE(Png_Reference(zPath, tImage, &tReference)) << zPath;
        EXPECT_LE(Png_CountOff(tImage, tReference), 40) << "pixels off " << zReference;
    }
    const char* zWindowClass;
    HWND hWnd = nullptr;
};

class MeshDrawGlTest : public MeshDrawTest {
protected:
    void SetUp() override {
        hWnd = RenderTest_OpenGlWindow("MeshDrawGlTest");
        if (!hWnd) GTEST_SKIP() << "no offscreen video driver";
        zBackend = "gl";
        MeshDrawTest::SetUp();
    }
    void TearDown() override {
        if (hWnd) MeshDrawTest::TearDown();
        RenderTest_CloseGlWindow(hWnd, "MeshDrawGlTest");
    }
    // One frame on a dark blue screen, lit from the upper left and front; the shot as R,G,B rows.
    PngImage Frame(const std::function<void()>& pfDraw) { return MeshDrawGl_Shot(&tContext, pfDraw); }
    struct Probe {
        int x, y;
        uint8 r, g, b;
        int nSlack;
    };
    static void Expect(const PngImage& tImage, const char* zReference, const std::vector<Probe>& atProbes) {
        for (const Probe& p : atProbes) {
            const unsigned char* pn = &tImage.anRgb[((size_t)p.y * 640 + (size_t)p.x) * 3];
            EXPECT_NEAR(pn[0], p.r, p.nSlack) << "red at " << p.x << "," << p.y;
            EXPECT_NEAR(pn[1], p.g, p.nSlack) << "green at " << p.x << "," << p.y;
            EXPECT_NEAR(pn[2], p.b, p.nSlack) << "blue at " << p.x << "," << p.y;
        }
        PngImage tReference;
        std::string zPath = std::string(ZUL_FIXTURES) + "/render/" + zReference;
        ASSERT_TRUE(Png_Reference(zPath, tImage, &tReference)) << zPath;
        EXPECT_LE(Png_CountOff(tImage, tReference), 40) << "pixels off " << zReference;
    }
    // The camera's y points down: the model's y turned to point up the screen.
    static MeshDrawObject Upright(MeshDrawObject t) {
        for (int c = 0; c < 3; c++) t.tOrientation.avM[3 + c] = -t.tOrientation.avM[3 + c];
        for (int c = 0; c < 3; c++) t.tOrientation.avM[6 + c] = -t.tOrientation.avM[6 + c];
        return t;
    }
    HWND hWnd = nullptr;
};

