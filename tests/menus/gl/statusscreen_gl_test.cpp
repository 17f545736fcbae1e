// The multiplayer status screen drawn through the gl backend in a window of SDL's offscreen
// driver at 1024 x 768: a dead player's lines, his money and spawn cost, the scoreboard of both
// teams with the local, living and dead rows in their colours over its dark box, and the network
// statistics graph with its packets at their ages; against a reference picture and by probe
// pixels at the places the layout gives.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/textgrid.h"
#include "menus/hud/statusmessage.h"
#include "menus/hud/statusmessagescreen.h"
#include "menus/hud/statusscreen.h"
#include "menus/hud/statusscreennet.h"
#include "menus/hud/textscroller.h"
#include "menus/screen.h"
#include "render/display.h"
#include "render/font_fixture.h"
#include "render/renderqueue.h"
#include "render/transcontext.h"
#include "support/png_file.h"

namespace {

class StatusScreenGlTest : public RenderFontTest {
protected:
    StatusScreenGlTest() { zLastRow = "TelnetDaemon_RegisterTaskType"; }
    void SetUp() override {
        hWnd = RenderTest_OpenGlWindow("StatusScreenGlTest");
        if (!hWnd) GTEST_SKIP() << "no offscreen video driver";
        zBackend = "gl";
        RenderFontTest::SetUp();
        SetMode(1024, 768);
        if (Display_GetMode()->nWidth != 1024) GTEST_SKIP() << "no 1024 x 768 mode";
        std::ifstream tFont(ZUL_DEBUG_FONT, std::ios::binary);
        const std::string zFont(std::istreambuf_iterator<char>(tFont), {});
        std::filesystem::create_directories("common/fonts");
        ScratchFolder::Put("common/fonts/fontmp.fnt", zFont);
        std::filesystem::create_directories("screens/game/status");
        ScratchFolder::Put("screens/game/status/status.res", "status pack");
        TextScroller_RegisterTaskType();
        StatusMessageScreen_RegisterTaskType();
        StatusMessage_RegisterTaskType();
        StatusScreen_RegisterTaskType();
        isRegistered = true;
        ptHud = StatusScreen_New(nullptr);
        ASSERT_TRUE(ptHud);
        RenderView_Init(&tView, 8);
    }
    void TearDown() override {
        if (isRegistered) {
            if (ptHud) QTask_Delete(ptHud);
            RenderView_Free(&tView);
            StatusScreen_UnregisterTaskType();
            StatusMessage_UnregisterTaskType();
            StatusMessageScreen_UnregisterTaskType();
            TextScroller_UnregisterTaskType();
        }
        if (hWnd) RenderFontTest::TearDown();
        RenderTest_CloseGlWindow(hWnd, "StatusScreenGlTest");
    }
    StatusScreen* Hud() { return reinterpret_cast<StatusScreen*>(ptHud); }
    // One frame of the multiplayer half over a mid-blue ground, read back (B, G, R rows from the top).
    std::vector<uint8> Frame(const StatusScreenNet& n, int isScoreKey) {
        Display_SetClearColour(40, 60, 110);
        Display_Clear();
        RenderQueue_Reset();
        RenderViewRect tRect = {0.0f, 0.0f, 1024.0f, 768.0f};
        RenderView_SetViewport(&tView, &tRect);
        RenderQueue_InitLists(tView.ptLists, tView.nLists);
        RenderView_Queue(&tView, 1);
        Matrix3 M;
        Matrix3_Identity(&M);
        const Vector3d tAt = {0.0, 0.0, 0.0};
        TransContext tCamera;
        TransContext_Build(&tCamera, &M, &tAt, 1.0f);
        TransContext_SetActive(&tCamera);
        StatusScreen_DrawMultiplayer(Hud(), &n, 1, isScoreKey);
        Display_RenderFrame();
        Display_Swap();
        std::vector<uint8> an((size_t)1024 * 768 * 3);
        Display_Snapshot(an.data());
        return an;
    }
    static const uint8* Pixel(const std::vector<uint8>& an, int x, int y) { return &an[((size_t)y * 1024 + x) * 3]; }
    // Pixels of the rectangle whose test (r, g, b) passes.
    template <typename Test>
    static int Count(const std::vector<uint8>& an, int x0, int y0, int x1, int y1, Test isMatch) {
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) {
                const uint8* p = Pixel(an, x, y);
                n += isMatch(p[2], p[1], p[0]) ? 1 : 0;
            }
        return n;
    }
    static void Row(StatusNetRow* r, const char* zId, const char* zName, const char* zScore, int32 eColour) {
        snprintf(r->zId, sizeof(r->zId), "%s", zId);
        snprintf(r->zName, sizeof(r->zName), "%s", zName);
        snprintf(r->zScore, sizeof(r->zScore), "%s", zScore);
        snprintf(r->zPing, sizeof(r->zPing), "40/0.0%%");
        r->eColour = eColour;
    }
    HWND hWnd = nullptr;
    bool isRegistered = false;
    QTask* ptHud = nullptr;
    RenderView tView{};
};

}  // namespace

TEST_F(StatusScreenGlTest, ADeadPlayersLinesTheScoreboardAndTheGraph) {
    static StatusScreenNet n;
    memset(&n, 0, sizeof(n));
    n.eMode = STATUSNET_MODE_DEAD;
    n.isLocalPlayer = 1, n.isLocalDead = 1, n.nMoney = 500, n.nSpawnCost = 750;
    n.anRows[0] = 2;
    Row(&n.aatRows[0][0], "  [0]", "Anna", "5/1", STATUSNET_ROW_LOCAL);
    Row(&n.aatRows[0][1], "S [2]", "Carl", "0/3", STATUSNET_ROW_DEAD);
    n.anRows[1] = 1;
    Row(&n.aatRows[1][0], "  [1]", "Bert", "2/2", STATUSNET_ROW_ALIVE);
    snprintf(n.zMapState, sizeof(n.zMapState), "Map 1/3");
    // Received: a green one, a capped red one and a failed (yellow) one; sent: a small one now.
    n.anPackets[0] = 3;
    n.aatPackets[0][0] = {1500, 450, 0};
    n.aatPackets[0][1] = {300, 1800, 0};
    n.aatPackets[0][2] = {2700, 360, 1};
    n.anPackets[1] = 1;
    n.aatPackets[1][0] = {0, 180, 0};
    StatusScreen_SetNetStats(1);
    const std::vector<uint8> an = Frame(n, 1);
    StatusScreen_SetNetStats(0);
    const std::string zReference = std::string(ZUL_FIXTURES) + "/menus/statusscreen_1024.png";
    PngImage tReference;
    ASSERT_TRUE(Png_Reference(zReference, Png_FromSnapshot(an, 1024, 1024, 768), &tReference)) << zReference;
    EXPECT_LE(Png_CountOff(Png_FromSnapshot(an, 1024, 1024, 768), tReference), 200) << zReference;

    // The graph from x = 1024 - 293: a packet at 260 - age x 260 / 3000 pixels, 1 pixel per 18
    // bytes up from the row's base (60 received, 130 sent), capped at 50.
    const int x0 = 1024 - 293;
    auto isGreen = [](int r, int g, int b) { return g > 150 && r < 90 && b < 90; };
    auto isRed = [](int r, int g, int b) { return r > 150 && g < 70 && b < 70; };
    auto isYellow = [](int r, int g, int b) { return r > 200 && g > 150 && b < 60; };
    EXPECT_GT(Count(an, x0 + 129, 40, x0 + 132, 58, isGreen), 10) << "the packet 1.5 s old";
    EXPECT_EQ(Count(an, x0 + 129, 20, x0 + 132, 32, isGreen), 0) << "450 bytes stand 25 pixels";
    EXPECT_GT(Count(an, x0 + 233, 14, x0 + 236, 58, isRed), 30) << "the capped packet";
    EXPECT_GT(Count(an, x0 + 25, 44, x0 + 28, 58, isYellow), 10) << "the failed send";
    EXPECT_GT(Count(an, x0 + 259, 122, x0 + 262, 129, isGreen), 4) << "the packet sent now";

    // The scoreboard's rows from 0.06 H, a line and 8 pixels apart: the team's header, the column
    // heads, then the rows; the local player blue, the dead one in the dead colour, the other team's
    // living one white.
    const float vStep = StatusScreen_GetLineHeight() + 8.0f;
    const int y0 = (int)(0.06f * 768.0f);
    auto yRow = [&](int nLine) { return y0 + (int)(nLine * vStep); };
    auto isBlue = [](int r, int g, int b) { return b > 220 && r < 130 && g > 120 && g < 180; };
    auto isDeadInk = [](int r, int g, int b) { return r > 220 && g > 80 && g < 130 && b < 100; };
    auto isWhite = [](int r, int g, int b) { return r > 220 && g > 220 && b > 220; };
    const int xl = (int)(0.2f * 1024.0f), xr = (int)(0.75f * 1024.0f);
    EXPECT_GT(Count(an, xl, yRow(2), xr, yRow(3), isBlue), 20) << "the local row";
    EXPECT_GT(Count(an, xl, yRow(3), xr, yRow(4), isDeadInk), 20) << "the dead row";
    EXPECT_EQ(Count(an, xl, yRow(3), xr, yRow(4), isBlue), 0);
    EXPECT_GT(Count(an, xl, yRow(7), xr, yRow(8), isWhite), 20) << "the other team's row";
    // The dark box frames the board: the ground shows darker inside it than beside it.
    const uint8* pnInside = Pixel(an, (int)(0.5f * 1024.0f), yRow(4) + 2);  // the gap between the teams
    const uint8* pnOutside = Pixel(an, 40, yRow(4) + 2);
    EXPECT_LT(pnInside[0] + 40, pnOutside[0]) << "no box";

    // A dead player's lines: "You died" yellow at 0.45 H, the spawn cost red (he cannot afford
    // it) at 0.3375 H on the left.
    EXPECT_GT(Count(an, 300, 345, 724, 345 + 14, isYellow), 10) << "the death line";
    auto isSpawnRed = [](int r, int g, int b) { return r > 150 && g < 60 && b < 60; };
    EXPECT_GT(Count(an, 20, 259, 300, 259 + 14, isSpawnRed), 10) << "the spawn cost";
    EXPECT_GT(Count(an, 20, 230, 120, 230 + 14, isWhite), 5) << "the money line";
}

TEST_F(StatusScreenGlTest, ASpectatorWithoutATargetShowsNoModeLines) {
    static StatusScreenNet n;
    memset(&n, 0, sizeof(n));
    n.eMode = STATUSNET_MODE_SPECTATE;
    n.isLocalPlayer = 1, n.isLocalDead = 1;
    const std::vector<uint8> an = Frame(n, 0);
    auto isInk = [](int r, int g, int b) { return (g > 150 && r < 90) || (r > 200 && g > 200 && b > 200); };
    EXPECT_EQ(Count(an, 200, (int)(0.66f * 768), 824, (int)(0.76f * 768), isInk), 0);
    snprintf(n.zSpectated, sizeof(n.zSpectated), "Bert");
    const std::vector<uint8> anFollowing = Frame(n, 0);
    EXPECT_GT(Count(anFollowing, 200, (int)(0.66f * 768), 824, (int)(0.76f * 768), isInk), 20);
}

TEST(StatusScreenText, TheMapChangeLineCountsMinutesAndSecondsInTheirNumber) {
    const struct {
        int32 nTicks;
        const char* zText;
    } atCases[] = {
        {(2 * 60 + 5) * 30, "Until map change: 2 minutes, 5 seconds"},
        {(60 + 1) * 30 + 29, "Until map change: 1 minute, 1 second"},
        {0, "Until map change: 0 minutes, 0 seconds"},
    };
    for (const auto& t : atCases) {
        char z[96];
        StatusScreen_FormatMapChange(t.nTicks, z, (int32)sizeof(z));
        EXPECT_STREQ(z, t.zText) << t.nTicks;
    }
}
