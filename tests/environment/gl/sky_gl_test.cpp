// The sky dome drawn on the gl backend through a day: a flat sky with four keyframes (night,
// dawn, noon, dusk) is moved to four times of day by the global light's pre-draw hook and drawn
// by a camera at the dome's centre looking 50 degrees up. Each picture is compared, pixel by
// pixel, with the reference picture computed from the keyframes and the dome's colour rule at
// every pixel's direction. The dome turned towards a sun is compared the same way.
#include <cmath>
#include <string>

#include "environment/globallight.h"
#include "environment/sky.h"
#include "gl_window.h"
#include "render/d3d/d3dstate.h"
#include "sky_fixture.h"
#include "world/viewport.h"

namespace {

constexpr int kSize = GlWindow::kSize;
constexpr double kPi = 3.14159265358979;
constexpr double kPitch = 50.0 * kPi / 180;

struct Colours {
    float aav[5][3];  // top, middle 1, middle 2, bottom 1, bottom 2
};

// Night, dawn, noon, dusk.
const float kTimes[4] = {0.0f, 6.0f, 12.0f, 18.0f};
const Colours kKeys[4] = {
    {{{0.02f, 0.02f, 0.10f}, {0.05f, 0.05f, 0.20f}, {0.08f, 0.06f, 0.25f}, {0.10f, 0.10f, 0.30f}, {0.12f, 0.08f, 0.35f}}},
    {{{0.20f, 0.30f, 0.60f}, {0.90f, 0.50f, 0.20f}, {0.60f, 0.40f, 0.50f}, {1.00f, 0.60f, 0.10f}, {0.70f, 0.50f, 0.40f}}},
    {{{0.10f, 0.30f, 0.80f}, {0.40f, 0.60f, 0.90f}, {0.45f, 0.65f, 0.92f}, {0.75f, 0.85f, 0.95f}, {0.80f, 0.88f, 0.97f}}},
    {{{0.15f, 0.10f, 0.40f}, {0.80f, 0.30f, 0.40f}, {0.50f, 0.20f, 0.50f}, {0.95f, 0.45f, 0.20f}, {0.60f, 0.30f, 0.45f}}},
};

class SkyGlTest : public SkyTest {
protected:
    GlWindow tWindow;
    FlatSky* ptSky = nullptr;

    void SetUp() override {
        SkyTest::SetUp();
        Use(FlatSky_RegisterTaskType, FlatSky_UnregisterTaskType);
        Use(FlatSkyKeyframe_RegisterTaskType, FlatSkyKeyframe_UnregisterTaskType);
        Use(GlobalLight_RegisterTaskType, GlobalLight_UnregisterTaskType);
        if (!tWindow.Open("SkyGlTest")) GTEST_SKIP() << "no OpenGL in a window of SDL's offscreen driver";
        ptSky = New<FlatSky>(FlatSky_GetType());
        ptSky->vDomeAngle = 30.0f;
        Update(ptSky);
        ASSERT_TRUE(SkyDome_CreateOn(ptSky->ptDome, tWindow.ptDevice));
        for (int k = 0; k < 4; k++) {
            auto* p = New<FlatSkyKeyframe>(FlatSkyKeyframe_GetType(), &ptSky->tObj.tQObj.tQTask);
            p->vTime = kTimes[k];
            float* aav[5] = {p->avTop, p->avMiddle1, p->avMiddle2, p->avBottom1, p->avBottom2};
            for (int i = 0; i < 5; i++) memcpy(aav[i], kKeys[k].aav[i], sizeof(float) * 3);
        }
        New<GlobalLight>(GlobalLight_GetType());
    }
    void TearDown() override {
        SkyDome_SetSunDirection(nullptr);
        if (ptSky) SkyDome_Release(ptSky->ptDome);
        tWindow.Close();
        SkyTest::TearDown();
    }

    // The camera's axes in world coordinates: looking at azimuth 0, pitched up.
    static void Axes(double* r, double* u, double* f) {
        const double ar[3] = {0, -1, 0}, au[3] = {-std::sin(kPitch), 0, std::cos(kPitch)},
                     af[3] = {std::cos(kPitch), 0, std::sin(kPitch)};
        for (int i = 0; i < 3; i++) r[i] = ar[i], u[i] = au[i], f[i] = af[i];
    }
    void DrawFrame() {
        double r[3], u[3], f[3];
        Axes(r, u, f);
        tWindow.BeginFrame(r, u, f, 100.0f);
        SkyDome_DrawOn(ptSky->ptDome, tWindow.ptDevice);
        tWindow.EndFrame();
    }
    // The reference picture: the dome's colour rule at every pixel's direction (turned by the
    // sun's angle), with the five colours of the keyframes at the time.
    static PngImage Reference(const Colours& k, double vBand, double vTurn) {
        PngImage t;
        t.nWidth = t.nHeight = kSize;
        t.anRgb.resize(kSize * kSize * 3);
        const float* c[6] = {k.aav[0], k.aav[0], k.aav[1], k.aav[2], k.aav[3], k.aav[4]};
        double r[3], u[3], f[3];
        Axes(r, u, f);
        for (int py = 0; py < kSize; py++)
            for (int px = 0; px < kSize; px++) {
                double x = (px + 0.5) / 32 - 1, y = 1 - (py + 0.5) / 32, d[3];
                for (int i = 0; i < 3; i++) d[i] = r[i] * x + u[i] * y + f[i];
                double e = std::atan2(d[2], std::hypot(d[0], d[1]));
                double a = std::atan2(d[1], d[0]) + vTurn;
                a = std::fmod(std::fmod(a, 2 * kPi) + 2 * kPi, 2 * kPi);
                double h = std::fabs(1 - a / kPi), m;
                const float* const* A;
                if (e >= vBand) A = &c[0], m = 1 - (e - vBand) / (kPi / 2 - vBand);
                else A = &c[2], m = 1 - (e >= vBand / 2 ? e / (vBand / 2) - 1 : 0);
                for (int i = 0; i < 3; i++) {
                    double vUp = A[0][i] + (A[1][i] - A[0][i]) * h, vDown = A[2][i] + (A[3][i] - A[2][i]) * h;
                    t.anRgb[(py * kSize + px) * 3 + i] = (unsigned char)(255 * (vUp + (vDown - vUp) * m));
                }
            }
        return t;
    }
    // The largest channel difference and where it is.
    static int Compare(const PngImage& a, const PngImage& b, int* pnAt) {
        int nMax = 0;
        for (size_t i = 0; i < a.anRgb.size(); i++) {
            int n = std::abs((int)a.anRgb[i] - (int)b.anRgb[i]);
            if (n > nMax) nMax = n, *pnAt = (int)(i / 3);
        }
        return nMax;
    }
    void ExpectPicture(const std::string& zName, const Colours& k, double vTurn) {
        PngImage tGot = tWindow.ReadFront(), tWant = Reference(k, 30.0 * kPi / 180, vTurn);
        Png_Write(zName + ".png", tGot);
        Png_Write(zName + "_reference.png", tWant);
        int nAt = 0;
        // Gouraud shading across 6 x 18 degree patches (the colour is bilinear in azimuth and
        // elevation, the shading linear) and 8-bit colours stay within a few steps.
        EXPECT_LE(Compare(tGot, tWant, &nAt), 10) << zName << " at pixel " << nAt % kSize << "," << nAt / kSize;
    }
};

Colours Blend(const Colours& a, const Colours& b, float f) {
    Colours t;
    for (int i = 0; i < 5; i++)
        for (int c = 0; c < 3; c++) t.aav[i][c] = a.aav[i][c] + (b.aav[i][c] - a.aav[i][c]) * f;
    return t;
}

TEST_F(SkyGlTest, TimeSweepMatchesTheKeyframesAtFourTimes) {
    const struct {
        const char* zName;
        float t;
        Colours tExpected;
    } at[] = {
        {"sky_0300_between", 3.0f, Blend(kKeys[0], kKeys[1], 0.5f)},
        {"sky_0600_exact", 6.0f, kKeys[1]},
        {"sky_1200_exact", 12.0f, kKeys[2]},
        {"sky_2200_after", 22.0f, kKeys[3]},
    };
    for (const auto& c : at) {
        CameraChoice tCamera{};
        tCamera.vTimeOfDay = c.t;
        GlobalLight_PreDraw(&tCamera);
        DrawFrame();
        ExpectPicture(c.zName, c.tExpected, 0.0);
    }
}

// The dome sets its states and buffers on the device itself: afterwards the renderer's state groups
// name no setter as applied, so the next mesh applies its own again (depth testing comes back).
TEST_F(SkyGlTest, TheRenderersStateGroupsAreForgottenAfterTheDome) {
    // The display of the start-up made the renderer's state groups.
    for (int32 e = 0; e < D3DGROUPS; e++) Direct3D_GetStateGroup((D3DStateGroupId)e)->nCurrent = 3;
    DrawFrame();
    for (int32 e = 0; e < D3DGROUPS; e++) EXPECT_EQ(Direct3D_GetStateGroup((D3DStateGroupId)e)->nCurrent, -1) << e;
}

TEST_F(SkyGlTest, DomeTurnsTowardsTheSun) {
    FlatSky_SetTimeAll(6.0f);
    const Vector3 tSun = {1.0f, 1.0f, 0.5f};
    SkyDome_SetSunDirection(&tSun);
    DrawFrame();
    ExpectPicture("sky_sun_turned", kKeys[1], std::atan2(1.0, 1.0) + kPi / 2);
}

}  // namespace
