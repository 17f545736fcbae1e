// The player's HUD benchmark. Prints, from the same run: the CPU time and the device draw calls of
// one frame of the player's whole display at 640 x 480 on the null device (the health, visibility
// and stance panels, the progress bar, the damage flash and the white-out) followed by a sniper
// scope's picture, against a plain loop that draws the same sprites, rectangles and lines with
// the 2-D calls directly. Aim: within 1.5 times the plain loop. Figures are rounds of 500 frames,
// the two kinds in turn, summed up as minimum, median and maximum.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../bench_alloc.h"
#include "../bench_process.h"
#include "gameplay/humans/player/humanplayer.h"
#include "gameplay/humans/player/humanplayerhud.h"
#include "gameplay/weapons/fire/sniperoverlay.h"
#include "platform/d3d8/d3d8_null.h"
#include "render/display.h"
#include "render/draw2d.h"
#include "render/font.h"
#include "render/qvertex.h"
#include "render/renderqueue.h"
#include "render/tga.h"
#include "support/null_display.h"
#include "support/startup_prefix.h"

enum { BENCH_FRAMES = 500, BENCH_ROUNDS = 7 };

static RenderView g_tView;
static HumanPlayer g_tPlayer;
static SniperOverlay g_tScope;
static Font* g_ptSprite;

static void Bench_Begin(void) {
    Display_SwapBuffers();
    RenderQueue_Reset();
    RenderViewRect tRect = {0.0f, 0.0f, 640.0f, 480.0f};
    RenderView_SetViewport(&g_tView, &tRect);
    RenderQueue_InitLists(g_tView.ptLists, g_tView.nLists);
    RenderView_Queue(&g_tView, 1);
}

static void Bench_HudFrame(void) {
    Bench_Begin();
    HumanPlayer_StatusDisplay(&g_tPlayer, 640.0f, 480.0f);
    SniperOverlay_Draw(&g_tScope, SNIPEROVERLAY_COMMON);
    Display_RenderFrame();
}

// The same elements by hand: the panel's sprites, the two meter fills, the rectangles, the four
// outline lines, and the scope's four frame copies, its reticle lines, the compass tape's 64 ticks
// and its two triangles.
static void Bench_PlainFrame(void) {
    static SniperOverlayLine at[SNIPEROVERLAY_MAX_LINES];
    static const int32 n = SniperOverlay_GetLines(SNIPEROVERLAY_COMMON, 640, 480, at, SNIPEROVERLAY_MAX_LINES);
    Bench_Begin();
    for (int i = 0; i < 4; i++) Draw2D_Sprite(0, g_ptSprite, 20.0f + 10 * i, 400, 51, 77, 128, 0, 3);
    for (int i = 0; i < 2; i++)
        Draw2D_SpriteQuadUV(g_ptSprite, 30, 400, 46, 400, 30, 430, 46, 430, 0, 0, 1, 0, 0, 1, 1, 1, 36, 54, 115, 1, 1, 0,
                            0x80000, 3);
    Draw2D_RectW(200, 400, 100, 5, 128, 128, 128, 1, 0, 3);
    Draw2D_RectW(200, 400, 240, 9, 26, 64, 128, 0.5f, 0x80000, 3);
    for (int i = 0; i < 4; i++) Draw2D_Line(200, 400, 0.001f, 440, 400, 0.001f, 65, 81, 125, 65, 81, 125, 1, 1, 0, 3);
    Draw2D_GradientRect(0, 0, 640, 480, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0.5f, 0.1f, 0.1f, 0.5f, 1, 0x80000, 3);
    Draw2D_RectW(0, 0, 640, 480, 255, 255, 255, 0.5f, 0x80000, 3);
    for (int i = 0; i < 4; i++) Draw2D_SpriteQuad(g_ptSprite, -5, -5, 320, -5, -5, 240, 320, 240, 128, 128, 128, 0, 0x1000000, -1);
    for (int32 i = 0; i < n; i++)
        Draw2D_Line(at[i].vX0, at[i].vY0, 1, at[i].vX1, at[i].vY1, 1, 0, 0, 0, 0, 0, 0, 1, at[i].vThickness, at[i].nFlags, -1);
    for (int i = 0; i < 64; i++) Draw2D_Line(208.0f + 3.5f * i, 290, 1, 208.0f + 3.5f * i, 298, 1, 0, 0, 0, 0, 0, 0, 1, 1, 0, -1);
    for (int i = 0; i < 2; i++) {
        QVertex av[3] = {};
        av[0].x = 320, av[0].y = 270.0f + 4, av[1].x = 316, av[1].y = 270, av[2].x = 324, av[2].y = 270;
        QVertexStrip t = {0, 0x800000, -1, 3, av};
        QVertex_SetStripTexture(nullptr);
        QVertex_RegisterStrip(&t);
    }
    Display_RenderFrame();
}

static double Bench_Round(void (*pfFrame)(void)) {
    double vStart = NowNs();
    for (int i = 0; i < BENCH_FRAMES; i++) pfFrame();
    return (NowNs() - vStart) / BENCH_FRAMES;
}

static int Bench_DrawCalls(void (*pfFrame)(void)) {
    D3D8_SetRecording(1);
    D3D8_ClearCalls();
    pfFrame();
    int n = 0;
    for (const D3D8Call& c : D3D8_GetCalls())
        n += c.eOp == D3D8OP_DRAW || c.eOp == D3D8OP_DRAWUP || c.eOp == D3D8OP_DRAWINDEXED || c.eOp == D3D8OP_DRAWINDEXEDUP;
    D3D8_SetRecording(0);
    return n;
}

int main(void) {
    char zTemplate[] = "/tmp/playerhudbenchXXXXXX";
    if (!mkdtemp(zTemplate) || chdir(zTemplate) != 0) {
        fprintf(stderr, "playerhud_bench: no folder for the sprite\n");
        return 1;
    }
    D3D8_SetBackend("null");
    if (!StartupPrefix::Start("TelnetDaemon_RegisterTaskType", "quiet")) {
        fprintf(stderr, "playerhud_bench: the start-up did not reach the systems\n");
        return 1;
    }
    NullDisplay_SetMode(640, 480);
    D3D8_SetRecording(0);
    std::vector<uint8> an(16 * 32 * 4, 0xFF);
    TGA_Write("LOCAL:white.tga", 16, an.data(), 32);
    FILE* ptScript = fopen("sprite.qsc", "w");
    if (ptScript) fputs("Dither = 0;\nTransparency = 0;\nMakeSprite(\"white.tga\", \"white.spr\");\n", ptScript), fclose(ptScript);
    if (system(ZUL_ZARVEL " sprite.qsc >zarvel.log 2>&1") != 0 || !(g_ptSprite = Font_Load("LOCAL:white.spr"))) {
        fprintf(stderr, "playerhud_bench: the converter made no sprite\n");
        return 1;
    }
    const Font* apt[HUDSPRITE_COUNT];
    for (const Font*& p : apt) p = g_ptSprite;
    HumanPlayer_SetHudSprites(apt);
    memset(&g_tPlayer, 0, sizeof(g_tPlayer));
    g_tPlayer.tHuman.Damage.vLimit = 100.0f;
    g_tPlayer.tHuman.Damage.vTotal = 40.0f;
    g_tPlayer.tHuman.vVisibilityFactor = 0.8f;
    g_tPlayer.nChangeWeaponID = -1;
    g_tPlayer.isProgressBar = 1;
    g_tPlayer.nHumanPlayerActivateTime = 100, g_tPlayer.nHumanPlayerActivateTimer = 40;
    g_tPlayer.avDamageFlash0 = g_tPlayer.avDamageFlash3 = 0.5f;
    g_tPlayer.vFlashBangFlash = 0.5f;
    memset(&g_tScope, 0, sizeof(g_tScope));
    g_tScope.tForward = Vector3{0, 1, 0};
    RenderView_Init(&g_tView, 8);
    for (int i = 0; i < 50; i++) Bench_HudFrame(), Bench_PlainFrame();

    const int nHudCalls = Bench_DrawCalls(Bench_HudFrame), nPlainCalls = Bench_DrawCalls(Bench_PlainFrame);
    // The two kinds in turn, the one that goes first alternating from round to round.
    std::vector<double> avHud, avPlain;
    for (int r = 0; r < BENCH_ROUNDS; r++) {
        if (r % 2 == 0) {
            avHud.push_back(Bench_Round(Bench_HudFrame) / 1000.0);
            avPlain.push_back(Bench_Round(Bench_PlainFrame) / 1000.0);
        } else {
            avPlain.push_back(Bench_Round(Bench_PlainFrame) / 1000.0);
            avHud.push_back(Bench_Round(Bench_HudFrame) / 1000.0);
        }
    }
    printf("Player HUD and scope frame: %.1f us, %d draw calls; plain 2-D loop of the same elements (reference): "
           "%.1f us, %d draw calls (medians of %d rounds; aim: within 1.5)\n",
           Median(avHud), nHudCalls, Median(avPlain), nPlainCalls, BENCH_ROUNDS);
    PrintPair("HUD and scope frame / plain 2-D loop", avHud, avPlain, "us");

    RenderView_Free(&g_tView);
    HumanPlayer_SetHudSprites(nullptr);
    Font_Free(g_ptSprite);
    StartupPrefix::Stop();
    std::filesystem::remove_all(zTemplate);
    return 0;
}
