// The menus' moving background drawn through the gl backend in a window of SDL's offscreen
// driver: at time 0 the grid layer's lines stand at the pixel rows and columns computed here, faint
// light blue on black, the space between them stays dark, and the third layer's long stroke runs
// down the column of its offset; probe pixels of the presented frame.
#include <vector>

#include "menus/backgroundfx.h"
#include "render/display.h"
#include "render/font_fixture.h"
#include "render/renderqueue.h"
#include "render/transcontext.h"

namespace {

class BackgroundFXGlTest : public RenderFontTest {
protected:
    void SetUp() override {
        hWnd = RenderTest_OpenGlWindow("BackgroundFXGlTest");
        if (!hWnd) GTEST_SKIP() << "no offscreen video driver";
        zBackend = "gl";
        zLastRow = "TelnetDaemon_RegisterTaskType";  // the screen's "Draw" among them
        RenderFontTest::SetUp();
        SetMode(640, 480);
        BackgroundFX_RegisterTaskType();
        isRegistered = true;
        RenderView_Init(&tView, 8);
    }
    void TearDown() override {
        if (hWnd) {
            RenderView_Free(&tView);
            if (isRegistered) BackgroundFX_UnregisterTaskType();
            RenderFontTest::TearDown();
        }
        RenderTest_CloseGlWindow(hWnd, "BackgroundFXGlTest");
    }
    // One frame on black with the effect's draw.
    std::vector<uint8> Frame(QTask* ptFX) {
        return RenderTest_Frame(&tView, 640, 480, 0, 0, 0,
                                [&] { QTask_TriggerOptionalQTaskEvent(ptFX, (uint16)QTask_FindEvent("Draw", 1), nullptr); });
    }
    // The bluest pixel within one of a point (a line may fall on either row), B, G, R.
    static const uint8* Bluest(const std::vector<uint8>& an, int x, int y) {
        const uint8* ptBest = &an[((size_t)y * 640 + x) * 3];
        for (int dy = -1; dy <= 1; dy++)
            for (int dx = -1; dx <= 1; dx++) {
                const uint8* p = &an[((size_t)(y + dy) * 640 + x + dx) * 3];
                if (p[0] > ptBest[0]) ptBest = p;
            }
        return ptBest;
    }
    static const uint8* At(const std::vector<uint8>& an, int x, int y) { return &an[((size_t)y * 640 + x) * 3]; }
    HWND hWnd = nullptr;
    RenderView tView{};
    bool isRegistered = false;
};

TEST_F(BackgroundFXGlTest, TheGridAndTheLongStrokeStandWhereTheLayersPutThem) {
    QTask* ptRoot = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    BackgroundFX* f = BackgroundFX_New(ptRoot);
    ASSERT_NE(f, nullptr);
    const std::vector<uint8> an = Frame(&f->tQTask);
    // Layer 1 at time 0: a 450-unit square about (200, 300), its corner at (-25, 75), a line every
    // 22.5 units. Row 165 is its fifth horizontal line, column 155 its ninth vertical one.
    for (const int* p : {(const int[]){100, 165}, (const int[]){300, 75}, (const int[]){155, 300}}) {
        const uint8* pn = Bluest(an, p[0], p[1]);
        EXPECT_GE(pn[0], 12) << "line at " << p[0] << "," << p[1];
        EXPECT_GT(pn[0], pn[2]) << "light blue at " << p[0] << "," << p[1];
        EXPECT_LE(pn[0], 90) << "faint at " << p[0] << "," << p[1];
    }
    // Between the lines: dark.
    for (const int* p : {(const int[]){100, 176}, (const int[]){300, 131}})
        EXPECT_LE(At(an, p[0], p[1])[0], 4) << "between the lines at " << p[0] << "," << p[1];
    // Layer 3's stroke from (0, -400) to (0, 150) at scale 2 runs down column 150 from top to bottom.
    for (int y : {20, 240, 470}) EXPECT_GE(Bluest(an, 150, y)[0], 12) << "stroke at row " << y;
    QTask_Delete(ptRoot);
}

}  // namespace
