// Camera filters on the null device: the shared noise sequence, the time code, the band camera
// cycle, the rows of the line filter's lines, the letter box, the band tint and clamps, and a font
// held by a filter across a display mode change.
#include "render/camerafilter.h"

#include "font_fixture.h"
#include "app/timer.h"
#include "render/screentext.h"
#include "task/qtask.h"

class CameraFilterTest : public RenderFontTest {
protected:
    // The filters' types on the game's start-up of the systems, scripts and tasks, by hand: without
    // the screens' types, which the game registers before them (a draw tree without the screens is
    // one of the cases here).
    void SetUp() override {
        RenderFontTest::SetUp();
        // Before the mode is set, as at start-up: setting the mode copies its methods into use.
        CameraFilter_RegisterTaskTypes();
        SetMode(640, 480);
        RenderView_Init(&tView, 2);
        RenderViewRect tRect{0, 0, 640, 480};
        RenderView_SetViewport(&tView, &tRect);
        RenderView_Queue(&tView, 0);
        D3D8_ClearCalls();
    }
    void TearDown() override {
        for (QTask* p : aptTasks) QTask_Delete(p);
        RenderView_Free(&tView);
        CameraFilter_UnregisterTaskTypes();
        RenderFontTest::TearDown();
    }
    template <typename T>
    T* Keep(T* p) {
        aptTasks.push_back(&p->tQTask);
        return p;
    }
    // Primitives of one kind drawn from the vertex ring since the last clear.
    static uint32 Drawn(D3DPRIMITIVETYPE ePrimitive) {
        uint32 n = 0;
        for (const D3D8Call& c : D3D8_GetCalls())
            if (c.eOp == D3D8OP_DRAW && c.a == (uint32)ePrimitive) n += c.c;
        return n;
    }
    RenderView tView;
    std::vector<QTask*> aptTasks;
};

TEST_F(CameraFilterTest, TheNoiseGeneratorStartsFromItsSeed) {
    CameraFilter_ResetShared();
    const uint32 anExpected[] = {21679, 29621, 5587, 49920};  // low 16 bits of a after each step
    for (uint32 n : anExpected) EXPECT_EQ(CameraFilter_Random(), (float)n / 65536.0f);
}

TEST_F(CameraFilterTest, TheTimeCodeStartsAt00_12_38_09AndShowsHoursPastAnHour) {
    struct Case {
        float vFrames;
        const char* zText;
    };
    const Case atCases[] = {{CameraFilter_GetTimeCode(), "00 : 12 : 38 : 09"},
                            {86399.4f, "00 : 59 : 59 : 23"},
                            {86400.0f, "01 : 00 : 00 : 00"},
                            {90000.0f, "01 : 02 : 30 : 00"}};
    for (const Case& t : atCases) {
        char z[48];
        CameraFilter_FormatTimeCode(t.vFrames, z, sizeof(z));
        EXPECT_STREQ(z, t.zText);
    }
}

TEST_F(CameraFilterTest, TheBandCameraGoesOneToNineAndBackToOne) {
    while (CameraFilter_GetBandCamera() != 1) CameraFilter_NextBandCamera();
    std::vector<int32> an;
    for (int i = 0; i < 10; i++) an.push_back(CameraFilter_NextBandCamera());
    EXPECT_EQ(an, (std::vector<int32>{2, 3, 4, 5, 6, 7, 8, 9, 1, 2}));
    BandFilter* f = Keep(CameraFilter_CreateBand(nullptr, 1000.0f, 1, 1, 1, 60, 30, 0.5f));
    EXPECT_EQ(f->nCamera, 2);
}

TEST_F(CameraFilterTest, LineFilterDrawsTwoScanLinesEveryFourRowsAndNoiseLinesByItsStrength) {
    struct Case {
        float vNoise;
        uint32 nLines;
    };
    // 480 rows: 120 scan rows of two lines; noise 0.05 one line every second row; 0.5 five a row.
    const Case atCases[] = {{0.0f, 240}, {0.05f, 240 + 240}, {0.5f, 240 + 5 * 480}};
    for (const Case& t : atCases) {
        LineFilter* f = Keep(CameraFilter_CreateLine(nullptr, 0.5f, 1.0f, 0.5f, 2000.0f));
        f->vNoise = t.vNoise;
        D3D8_ClearCalls();
        CameraFilter_Draw(&f->tQTask);
        EXPECT_EQ(Drawn(D3DPT_LINELIST), t.nLines) << t.vNoise;
        for (const D3D8Call& c : D3D8_GetCalls()) {
            if (c.eOp == D3D8OP_DRAW) {
                EXPECT_LE(c.c, 100u) << "batches of at most 200 vertices";
            }
        }
    }
}

TEST_F(CameraFilterTest, TheLetterBoxNarrowsTheViewToItsRectangleAndDrawsTheBars) {
    for (float vBar : {40.0f, 0.0f}) {
        WideScreenFilter* f = Keep(CameraFilter_CreateWideScreen(nullptr, 0, 0, 0, 640, 360, 0, 60, vBar));
        CameraFilterNode tNode{{nullptr, CameraFilter_GetMethods()->nWideScreen}, &f->tQTask};
        D3D8_ClearCalls();
        RenderQueue_CallNodeMethod(&tNode.tNode);
        const RenderViewClip& c = RenderQueue_GetCurrentView()->tClipNode;
        EXPECT_EQ(c.vX, 0.0f);
        EXPECT_EQ(c.vY, 60.0f);
        EXPECT_EQ(c.vWidth, 640.0f);
        EXPECT_EQ(c.vHeight, 360.0f);
        if (vBar > 0.0f) {
            EXPECT_GT(D3D8_CountCalls(D3D8OP_DRAWUP) + D3D8_CountCalls(D3D8OP_DRAWINDEXEDUP), 0);
        }
        RenderViewRect tFull{0, 0, 640, 480};
        RenderView_SetViewport(RenderQueue_GetCurrentView(), &tFull);
    }
}

TEST_F(CameraFilterTest, ABandWithoutNoiseOnlyTintsAndColoursAreClamped) {
    BandFilter* f = Keep(CameraFilter_CreateBand(nullptr, 1000.0f, 1.5f, -0.5f, 0.25f, 60, 30, 0.0f));
    EXPECT_EQ(f->vRed, 1.0f);
    EXPECT_EQ(f->vGreen, 0.0f);
    EXPECT_EQ(f->vBlue, 0.25f);
    CameraFilter_SetBandColour(f, 2.0f, 0.5f, -1.0f);
    EXPECT_EQ(f->vRed, 1.0f);
    EXPECT_EQ(f->vBlue, 0.0f);
    D3D8_ClearCalls();
    CameraFilter_Draw(&f->tQTask);
    EXPECT_EQ(Drawn(D3DPT_TRIANGLELIST), 0u) << "no bands";
    EXPECT_GT(RenderQueue_GetUsed(), 0) << "the tint rectangle is queued";
    // With noise the bands of 24 rows cover the whole view: 20 bands and, before the phase passes
    // 45, an empty first one, two triangles each.
    BandFilter* g = Keep(CameraFilter_CreateBand(nullptr, 1000.0f, 1, 1, 1, 60, 30, 0.5f));
    D3D8_ClearCalls();
    CameraFilter_Draw(&g->tQTask);
    EXPECT_EQ(Drawn(D3DPT_TRIANGLELIST), 42u);
}

TEST_F(CameraFilterTest, BandRunGlitchesOnItsFirstRunAndCoolsDown) {
    BandFilter* f = Keep(CameraFilter_CreateBand(nullptr, 1000.0f, 1, 1, 1, 40, 30, 0.8f));
    QTask_TriggerQTaskEventNoContext(&f->tQTask, QTASK_EVENT_RUN);
    EXPECT_LE(f->nGlitch, 21);  // 0.3 to 1 interval until the next
    EXPECT_LE(f->vNoise, 0.8f);
    EXPECT_EQ(f->nPhase, 1);
    float vNoise = f->vNoise;
    f->nGlitch = 0;
    QTask_TriggerQTaskEventNoContext(&f->tQTask, QTASK_EVENT_RUN);
    EXPECT_FLOAT_EQ(f->vNoise, std::max(0.0f, vNoise - 0.1f));
    EXPECT_EQ(f->nGlitch, 1);
}

TEST_F(CameraFilterTest, AFontHeldByAFilterSurvivesADisplayModeChange) {
    ASSERT_EQ(MakeDemoFont(), "");
    CameraFilter_SetBandText("demo.fnt", 0.9f, 0.2f, -50.0f, 0.0f);
    BandFilter* f = Keep(CameraFilter_CreateBand(nullptr, 1000.0f, 1, 1, 1, 60, 30, 0.5f));
    ASSERT_NE(f->ptFont, nullptr);
    SetMode(800, 600);
    ASSERT_NE(FontCache_Find("demo.fnt"), nullptr);
    EXPECT_EQ(FontCache_Get("demo.fnt"), f->ptFont);
    FontCache_Release(f->ptFont);
    ASSERT_GT(f->ptFont->nPages, 0);
    EXPECT_NE(f->ptFont->atPage[0].ptDeviceTexture, nullptr) << "the page was made again on the new device";
    D3D8_ClearCalls();
    int32 nUsed = RenderQueue_GetUsed();
    CameraFilter_Draw(&f->tQTask);
    EXPECT_GT(RenderQueue_GetUsed(), nUsed) << "the caption's glyphs are queued";
    CameraFilter_SetBandText("", 0.9f, 0.2f, -50.0f, 0.0f);
}

static int64 camerafilter_nNow;
static int64 CameraFilter_TestClock(void) { return camerafilter_nNow; }

TEST_F(CameraFilterTest, TheHandHeldCameraRunsItsTimeCodeAndBlinksItsBatteryFromItsOwnSprites) {
    ASSERT_EQ(MakePicture(), "");
    Timer_SetClock(CameraFilter_TestClock);
    camerafilter_nNow = 5000;
    CameraFilter_SetHandiCamSprite("pic.spr", 4, 2);
    HandiCamFilter* f = CameraFilter_CreateHandiCam(nullptr, 1, 1, 1, 1000.0f);
    ASSERT_EQ(f->isSprites, 1);
    float vStart = CameraFilter_GetTimeCode();
    camerafilter_nNow += 1000;
    QTask_TriggerQTaskEventNoContext(&f->tQTask, QTASK_EVENT_RUN);
    EXPECT_FLOAT_EQ(CameraFilter_GetTimeCode(), vStart + 24.0f);  // 24 frames a second
    EXPECT_FLOAT_EQ(f->vBlink, 1.0f);
    camerafilter_nNow += 600;
    QTask_TriggerQTaskEventNoContext(&f->tQTask, QTASK_EVENT_RUN);
    EXPECT_EQ(f->vBlink, 0.0f) << "back to 0 past 1.5 s";
    D3D8_ClearCalls();
    int32 nUsed = RenderQueue_GetUsed();
    CameraFilter_Draw(&f->tQTask);
    EXPECT_GT(Drawn(D3DPT_LINELIST), 240u) << "scan lines and the corner brackets";
    EXPECT_GT(RenderQueue_GetUsed(), nUsed) << "the battery symbol is queued";
    QTask_Delete(&f->tQTask);  // frees the sprite set held in the task
    CameraFilter_SetHandiCamSprite("", 0, 0);
    Timer_SetClock(nullptr);
}

TEST_F(CameraFilterTest, FiltersMadeAfterTheDrawTreeAppearsAnswerItsDrawEvent) {
    uint16 eDraw = QTask_NewQTaskEventNoContext(QTask_GetBaseType(), "Draw");  // the screens come later
    LineFilter* f = Keep(CameraFilter_CreateLine(nullptr, 1, 1, 1, 2000.0f));
    D3D8_ClearCalls();
    QTask_TriggerQTaskEventNoContext(&f->tQTask, eDraw);
    EXPECT_EQ(Drawn(D3DPT_LINELIST), 240u);
    QTask_Delete(&f->tQTask);
    aptTasks.clear();
    QTask_DeleteEventNoContext(eDraw);
}
