// The sky dome's geometry and colours, the flat sky's keyframes (exact, before, between, after),
// snapped colours, the cloud layers' scrolling, and the global light's keyframes, linked sliders
// and the values its pre-draw hook hands to the renderer.
#include "environment/sky.h"

#include <cmath>
#include <set>

#include "environment/globallight.h"
#include "render/display.h"
#include "render/qvertex.h"
#include "render/renderqueue.h"
#include "render/texture.h"
#include "sky_fixture.h"
#include "world/viewport.h"

namespace {

constexpr float kPi = 3.14159265358979f;

class FlatSkyTest : public SkyTest {
protected:
    void SetUp() override {
        SkyTest::SetUp();
        Use(FlatSky_RegisterTaskType, FlatSky_UnregisterTaskType);
        Use(FlatSkyKeyframe_RegisterTaskType, FlatSkyKeyframe_UnregisterTaskType);
        Use(GlobalLight_RegisterTaskType, GlobalLight_UnregisterTaskType);
    }
    FlatSkyKeyframe* Key(FlatSky* ptSky, float vTime, float vShade) {
        auto* k = New<FlatSkyKeyframe>(FlatSkyKeyframe_GetType(), &ptSky->tObj.tQObj.tQTask);
        k->vTime = vTime;
        float* aav[5] = {k->avTop, k->avMiddle1, k->avMiddle2, k->avBottom1, k->avBottom2};
        for (int i = 0; i < 5; i++) aav[i][0] = vShade, aav[i][1] = 0.1f * (float)i, aav[i][2] = 1.0f - vShade;
        return k;
    }
    GlobalLightKeyframe* LightKey(GlobalLight* p, float vTime, float vAmbient, float vDensity) {
        auto* k = New<GlobalLightKeyframe>(GlobalLightKeyframe_GetType(), &p->tQTask);
        k->vTime = vTime;
        for (int i = 0; i < GLOBALLIGHT_CATEGORIES; i++) {
            k->atCategory[i].avAmbient[0] = vAmbient + 0.01f * (float)i;
            k->atCategory[i].avFogColour[1] = vAmbient;
            k->atCategory[i].vFogDensity = vDensity + (float)i;
        }
        k->avSky[2] = vAmbient;
        Update(k);
        return k;
    }
};

uint32_t Pack(const float* av) {
    uint32_t n = 0;
    for (int c = 0; c < 3; c++) n = n << 8 | (uint32_t)(int)(std::fmin(std::fmax(av[c], 0.0f), 1.0f) * 255.0f);
    return n;
}

TEST_F(FlatSkyTest, DomeHasItsRingsSkirtAndTriangles) {
    SkyDome* d = SkyDome_New();
    SkyDomeVertex at[SKYDOME_VERTICES];
    SkyDome_BuildVertices(d, at);
    EXPECT_EQ(at[0].z, SKYDOME_RADIUS);
    // Ring 15 lies on the horizon; the skirt copies it 4000 units lower.
    for (int j = 0; j < 20; j++) {
        const SkyDomeVertex &h = at[281 + j], &s = at[301 + j];
        EXPECT_NEAR(h.z, 0.0f, 1e-3);
        EXPECT_NEAR(std::hypot(h.x, h.y), SKYDOME_RADIUS, 1e-2);
        EXPECT_EQ(s.x, h.x);
        EXPECT_EQ(s.z, -4000.0f);
        EXPECT_EQ(s.nColour, h.nColour);
    }
    uint16_t an[SKYDOME_TRIANGLES * 3];
    SkyDome_BuildIndices(an);
    EXPECT_EQ(an[0], 0);
    EXPECT_EQ(an[1], 20);
    EXPECT_EQ(an[2], 1);
    std::set<int> tUsed;
    for (uint16_t n : an) {
        ASSERT_LT(n, SKYDOME_VERTICES);
        tUsed.insert(n);
    }
    EXPECT_EQ((int)tUsed.size(), SKYDOME_VERTICES);
    SkyDome_Delete(d);
}

TEST_F(FlatSkyTest, DomeColoursFollowBandAndAzimuth) {
    SkyDome* d = SkyDome_New();
    d->vBandAngle = 30.0f * kPi / 180;  // ring 10 lies exactly on it
    const float top[3] = {0.12f, 0.21f, 0.9f}, m1[3] = {0.9f, 0.5f, 0.1f}, m2[3] = {0.3f, 0.9f, 0.32f},
                b1[3] = {1.0f, 1.0f, 0.0f}, b2[3] = {0.0f, 0.41f, 0.41f};
    SkyDome_SetColours(d, top, m1, m2, b1, b2);
    SkyDomeVertex at[SKYDOME_VERTICES];
    SkyDome_BuildVertices(d, at);
    EXPECT_EQ(at[0].nColour, Pack(top));
    // Azimuth 0 (j = 0) shows the second colour of each pair, azimuth pi (j = 10) the first.
    EXPECT_EQ(at[1 + 9 * 20 + 0].nColour, Pack(m2));
    EXPECT_EQ(at[1 + 9 * 20 + 10].nColour, Pack(m1));
    // Up to half the band angle (ring 13 at 12 degrees and below): the bottom colours.
    EXPECT_EQ(at[1 + 12 * 20 + 0].nColour, Pack(b2));
    EXPECT_EQ(at[1 + 14 * 20 + 10].nColour, Pack(b1));
    // Ring 5 (60 degrees): halfway between the top and middle colour 2 at azimuth 0.
    float avHalf[3];
    for (int c = 0; c < 3; c++) avHalf[c] = 0.5f * (top[c] + m2[c]);
    EXPECT_EQ(at[1 + 4 * 20].nColour, Pack(avHalf));
    SkyDome_Delete(d);
}

TEST_F(FlatSkyTest, KeyframesGiveExactBeforeBetweenAndAfterColours) {
    auto* p = New<FlatSky>(FlatSky_GetType());
    Key(p, 6.0f, 0.2f);
    Key(p, 18.0f, 0.8f);
    Key(p, 12.0f, 0.6f);
    const struct {
        float t, vShade;
    } at[] = {{6.0f, 0.2f}, {12.0f, 0.6f}, {0.0f, 0.2f}, {23.0f, 0.8f}, {9.0f, 0.4f}, {15.0f, 0.7f}};
    for (const auto& c : at) {
        FlatSky_SetTimeAll(c.t);
        EXPECT_FLOAT_EQ(p->avTop[0], c.vShade) << c.t;
        EXPECT_FLOAT_EQ(p->avBottom2[2], 1.0f - c.vShade) << c.t;
        EXPECT_FLOAT_EQ(p->avMiddle1[1], 0.1f) << c.t;
        EXPECT_EQ(p->vCurrentTime, c.t);
        EXPECT_FLOAT_EQ(p->ptDome->aavColour[0][0], c.vShade);
    }
}

TEST_F(FlatSkyTest, SnapColoursMakesTheDomeSymmetric) {
    auto* p = New<FlatSky>(FlatSky_GetType());
    p->avMiddle1[0] = 1.0f, p->avBottom1[1] = 1.0f;
    p->isSnapColours = 1;
    p->vDomeAngle = 45.0f;
    p->avFogColour[0] = 0.5f;
    Update(p);
    EXPECT_FLOAT_EQ(p->ptDome->vBandAngle, kPi / 4);
    SkyDomeVertex at[SKYDOME_VERTICES];
    SkyDome_BuildVertices(p->ptDome, at);
    for (int k = 0; k < 15; k++)
        for (int j = 1; j < 20; j++) EXPECT_EQ(at[1 + k * 20 + j].nColour, at[1 + k * 20].nColour) << k << "," << j;
    uint8 r, g, b;
    Display_GetClearColour(&r, &g, &b);
    EXPECT_EQ(r, 127);
}

TEST_F(FlatSkyTest, LayerOffsetsScrollAndWrap) {
    auto* p = New<FlatSky>(FlatSky_GetType());
    auto* l = New<FlatSkyLayer>(FlatSkyLayer_GetType(), &p->tObj.tQObj.tQTask);
    EXPECT_FLOAT_EQ(l->vScale, 0.0001f);
    l->vSpeedX = 0.3f, l->vSpeedY = -0.25f;
    const float avX[] = {0.3f, 0.6f, 0.9f, 0.2f, 0.5f}, avY[] = {0.75f, 0.5f, 0.25f, 0.0f, 0.75f};
    for (int i = 0; i < 5; i++) {
        QTask_TriggerQTaskEventNoContext(&p->tObj.tQObj.tQTask, QTASK_EVENT_RUN);
        EXPECT_NEAR(l->vOffsetX, avX[i], 1e-5) << i;
        EXPECT_NEAR(l->vOffsetY, avY[i], 1e-5) << i;
    }
    // A texture that is not there is named "File not found".
    snprintf(l->zTextureName, sizeof(l->zTextureName), "C:\\art\\clouds.tga");
    Update(l);
    EXPECT_STREQ(l->zTextureName, "File not found");
    EXPECT_EQ(l->isLoaded, 0);
}

// A level camera looking along +x on a 640 x 480 view: the far edge of the cloud plane (5 m up,
// 100 m away) crosses the screen at row 240 - 320 x 5 / 100 = 224; the strip covers the view above.
TEST_F(FlatSkyTest, CloudLayersCoverTheViewAboveTheFarEdgeAndFadeIntoTheFog) {
    auto* p = New<FlatSky>(FlatSky_GetType());
    auto* l = New<FlatSkyLayer>(FlatSkyLayer_GetType(), &p->tObj.tQObj.tQTask);
    l->vAlpha = 0.7f;
    SetCamera(0, 0, 0, 1.0f);
    RenderViewClip tView{};
    tView.vRight = 640, tView.vBottom = 480;
    float av[FLATSKY_STRIP_VERTICES * 2];
    ASSERT_TRUE(FlatSky_BuildStrip(p, TransContext_GetActive(), &tView, av));
    EXPECT_NEAR(av[1], 224.0f, 1e-3);                   // row 0 on the far edge
    EXPECT_NEAR(av[0], 320.0f - 320.0f * 1.001f, 1e-2);  // its two ends just beyond the view's sides
    EXPECT_NEAR(av[2], 320.0f + 320.0f * 1.001f, 1e-2);
    EXPECT_NEAR(av[12 * 4 + 1], 224.0f - 224.0f * 1.001f, 1e-2);  // row 12 just above the top
    QVertex at[FLATSKY_STRIP_VERTICES];
    p->vFogAmount = 0.0f;  // below 0.01: every vertex at the layer's own alpha
    FlatSky_BuildLayer(p, l, TransContext_GetActive(), av, at);
    for (const QVertex& t : at) EXPECT_FLOAT_EQ(t.w, 0.7f);
    EXPECT_NEAR(at[0].z, 16.0f * 409600.0f, 16.0f * 409600.0f * 1e-3);  // depth 16 x 100 m
    p->vFogAmount = 0.5f;
    FlatSky_BuildLayer(p, l, TransContext_GetActive(), av, at);
    EXPECT_NEAR(at[0].w, 0.0f, 1e-3);    // the far edge lies in the fog
    EXPECT_FLOAT_EQ(at[25].w, 0.7f);     // overhead is nearer than the near limit
    EXPECT_GT(at[12].w, at[0].w);
    float u = at[25].u;
    l->vOffsetX = 0.25f;
    FlatSky_BuildLayer(p, l, TransContext_GetActive(), av, at);
    EXPECT_FLOAT_EQ(at[25].u, u + 0.25f);
    // The far edge must lie at least 0.1 m in front of the camera: exactly 0.1 m draws, less does not.
    // (A plane 1 mm up, so that the edge stays inside the view.)
    p->vDistance = 0.1f, p->vZPos = 0.001f;
    EXPECT_TRUE(FlatSky_BuildStrip(p, TransContext_GetActive(), &tView, av));
    p->vDistance = 0.099f;
    EXPECT_FALSE(FlatSky_BuildStrip(p, TransContext_GetActive(), &tView, av));
    p->vDistance = 100.0f, p->vZPos = 5.0f;
    // Looking straight down at the ground nothing of the plane shows.
    TransContext t = *TransContext_GetActive();
    const float afDown[9] = {0, -1, 0, -1, 0, 0, 0, 0, -1};
    memcpy(t.afAxes, afDown, sizeof(afDown));
    EXPECT_FALSE(FlatSky_BuildStrip(p, &t, &tView, av));
}

// ---- the global light -------------------------------------------------------------------------

CameraChoice Camera(float vTime) {
    CameraChoice t{};
    t.vTimeOfDay = vTime;
    return t;
}

TEST_F(FlatSkyTest, GlobalLightLogsFogAndAmbientAgainstItsKeyframes) {
    auto* p = New<GlobalLight>(GlobalLight_GetType());
    auto* ptSky = New<FlatSky>(FlatSky_GetType());
    Key(ptSky, 6.0f, 0.2f);
    Key(ptSky, 18.0f, 0.8f);
    LightKey(p, 6.0f, 0.2f, 2.0f);
    LightKey(p, 18.0f, 0.8f, 4.0f);
    const struct {
        const char* zCase;
        float t, vAmbient, vDensity, vSky;
    } at[] = {
        {"exact", 6.0f, 0.2f, 2.0f, 0.2f},   {"between", 12.0f, 0.5f, 3.0f, 0.5f},
        {"before", 1.0f, 0.2f, 2.0f, 0.2f},  {"after", 23.5f, 0.8f, 4.0f, 0.8f},
        {"exact last", 18.0f, 0.8f, 4.0f, 0.8f},
    };
    for (const auto& c : at) {
        CameraChoice tCamera = Camera(c.t);
        GlobalLight_PreDraw(&tCamera);
        const GlobalLightTables* r = GlobalLight_GetTables();
        EXPECT_FLOAT_EQ(r->avSceneAmbient[0], c.vAmbient) << c.zCase;
        EXPECT_FLOAT_EQ(r->aavAmbient[3][0], c.vAmbient + 0.03f) << c.zCase;
        EXPECT_FLOAT_EQ(r->avFog[2], (c.vDensity + 2.0f) * 0.0005f) << c.zCase;
        EXPECT_FLOAT_EQ(Render_GetFogDistance(), c.vDensity * 0.0005f) << c.zCase;
        float av[3];
        Render_GetFogColour(&av[0], &av[1], &av[2]);
        EXPECT_FLOAT_EQ(av[1], c.vAmbient) << c.zCase;
        EXPECT_FLOAT_EQ(r->avSky[2], c.vSky) << c.zCase;
        EXPECT_FLOAT_EQ(ptSky->avTop[0], c.vSky) << c.zCase;  // the flat sky moved with it
        float avSlot[3];
        GlobalLight_GetAmbientColour(avSlot);
        EXPECT_FLOAT_EQ(avSlot[0], c.vAmbient) << c.zCase;
    }
}

TEST_F(FlatSkyTest, OneKeyframeLightsEveryTimeAndNoneIsBlack) {
    float av[3];
    GlobalLight_GetAmbientColour(av);
    EXPECT_EQ(av[0], 1.0f);  // no global light: the world's slot is neutral
    auto* p = New<GlobalLight>(GlobalLight_GetType());
    Update(p);
    EXPECT_EQ(p->atCategory[0].avFogColour[0], 0.0f);
    GlobalLightKeyframe* k = LightKey(p, 10.0f, 0.4f, 2.0f);
    for (float t : {0.0f, 10.0f, 20.0f}) {
        CameraChoice tCamera = Camera(t);
        GlobalLight_PreDraw(&tCamera);
        EXPECT_FLOAT_EQ(p->atCategory[0].avAmbient[0], 0.4f) << t;
        EXPECT_FLOAT_EQ(Render_GetFogDistance(), 0.001f) << t;  // density 2.0
    }
    QTask_Delete(&k->tQTask);
    EXPECT_LT(p->vCurrentTime, -1e38f);  // the next view recomputes
    QTask_Delete(&p->tQTask);
    EXPECT_EQ(GlobalLight_GetCurrent(), nullptr);
}

TEST_F(FlatSkyTest, LinkAllSlidersChainsTheCategoriesAndUnlinksAgain) {
    auto* p = New<GlobalLight>(GlobalLight_GetType());
    GlobalLightKeyframe* k = LightKey(p, 0.0f, 0.3f, 1.0f);
    k->isLinkAll = 1;
    Update(k);
    EXPECT_EQ(k->isLinkAll, 0);
    for (int i = 0; i < GLOBALLIGHT_CATEGORIES; i++) {
        EXPECT_EQ(k->atCategory[i].nLink, i - 1);
        EXPECT_FLOAT_EQ(k->atCategory[i].avAmbient[0], 0.3f) << i;
        EXPECT_FLOAT_EQ(k->atCategory[i].vFogDensity, 1.0f) << i;
    }
    k->isLinkAll = 1;
    Update(k);
    for (int i = 0; i < GLOBALLIGHT_CATEGORIES; i++) {
        EXPECT_EQ(k->atCategory[i].nLink, -1);
        EXPECT_FLOAT_EQ(k->atCategory[i].avAmbient[0], 0.3f) << i;  // values stay
    }
}

}  // namespace
