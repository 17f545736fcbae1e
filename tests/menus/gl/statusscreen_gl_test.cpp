// The multiplayer status screen drawn through the gl backend in a window of SDL's offscreen
// driver at 1024 x 768: a dead player's lines, his money and spawn cost, the scoreboard of both
// teams with the local, living and dead rows in their colours over its dark box, and the network
// statistics graph with its packets at their ages; the radar with the current objective's
// highlights and the carried C4 charge; the briefing's wrapped description and objectives;
// against reference pictures and by probe pixels at the places the layout gives.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/levelqtaskid.h"
#include "app/taskparams.h"
#include "app/textgrid.h"
#include "base/mem.h"
#include "base/resource.h"
#include "game/data/weapontype.h"
#include "game/game.h"
#include "game/gameservices.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/player/humanplayer.h"
#include "gameplay/humans/view/humanview.h"
#include "gameplay/objects/alarm/computerobject.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "gameplay/weapons/pickups/gunpickup.h"
#include "game/options/netconfig.h"
#include "gameplay/objects/mission/netlobby.h"
#include "gameplay/objects/mission/netmission.h"
#include "gameplay/objects/mission/spawnarea.h"
#include "menus/computer/computerobjectives.h"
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
#include "support/slot_fake.h"
#include "world/qobj.h"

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
        return RenderTest_Frame(&tView, 1024, 768, 40, 60, 110, [&] { StatusScreen_DrawMultiplayer(Hud(), &n, 1, isScoreKey); });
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

// A full server: 35 players on the board with the graph on. Every row's texts are drawn (the pool
// of a frame's texts is not used up, so nothing is left out).
TEST_F(StatusScreenGlTest, AFullServersScoreboardDrawsEveryRow) {
    static StatusScreenNet n;
    memset(&n, 0, sizeof(n));
    n.eMode = STATUSNET_MODE_PLAY, n.isLocalPlayer = 1;
    for (int i = 0; i < 35; i++) {
        const std::string zId = "  [" + std::to_string(i) + "]", zName = "Player " + std::to_string(i);
        StatusNetRow* r = &n.aatRows[i % 2][n.anRows[i % 2]++];
        Row(r, zId.c_str(), zName.c_str(), "1/1", STATUSNET_ROW_ALIVE);
        snprintf(r->zObjectives, sizeof(r->zObjectives), "2");
    }
    StatusScreen_SetNetStats(1);
    Frame(n, 1);
    StatusScreen_SetNetStats(0);
    EXPECT_GE(Hud()->nTextsUsed, 35 * 5 + 12) << "five texts a row, the teams' heads";
    EXPECT_LT(Hud()->nTextsUsed, STATUSSCREEN_TEXTS) << "the pool ran out: the last rows are missing";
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

// The briefing's line breaking on the screen's own font: words go on a line while it stays within
// the width, a word wider than a line stands alone on one, the text's own line ends break, and
// what does not fit into the lines is left out.
TEST_F(StatusScreenGlTest, TextIsBrokenAtSpacesIntoTheLinesItMayFill) {
    const Font* f = Hud()->ptFont;
    ASSERT_TRUE(f);
    const float w = (float)Font_GetTextWidth("alpha beta", f);
    const struct {
        const char* zText;
        int32 nLines;
        std::vector<std::string> azWant;
    } atCases[] = {
        {"", 3, {}},
        {"alpha beta gamma", 3, {"alpha beta", "gamma"}},
        {"  alpha   beta  ", 3, {"alpha beta"}},
        {"alphabetagammadelta alpha", 3, {"alphabetagammadelta", "alpha"}},
        {"alpha\nbeta", 3, {"alpha", "beta"}},
        {"alpha beta alpha beta alpha beta", 2, {"alpha beta", "alpha beta"}},
    };
    for (const auto& t : atCases) {
        char aazLines[3][STATUSSCREEN_LINE];
        const int32 n = StatusScreen_WrapText(f, t.zText, w, aazLines, t.nLines);
        std::vector<std::string> azGot(aazLines, aazLines + n);
        EXPECT_EQ(azGot, t.azWant) << t.zText;
    }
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

namespace {

// The round's level objects the radar and the briefing read: the mission with its first
// objective, a spawn area of team 0, the map computer's highlights and objective definitions.
class StatusScreenRoundGlTest : public StatusScreenGlTest {
protected:
    void SetUp() override {
        StatusScreenGlTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        NetMission_RegisterTaskType();
        SpawnArea_RegisterTaskType();
        ComputerHilight_RegisterTaskType();
        DefineComputerObjective_RegisterTaskType();
        isRoundRegistered = true;
        ptRoot = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
        ptMission = QTask_New(ptRoot, NetMission_GetTaskType(), nullptr, __FILE__, __LINE__);
        ptObjective = QTask_New(ptMission, NetObjective_GetTaskType(), nullptr, __FILE__, __LINE__);
        NetObjective_From(ptObjective)->nTeam = 0;
        Apply(ptObjective);
    }
    void TearDown() override {
        if (isRoundRegistered) {
            NetLobby_SetCurrentArea(nullptr);
            QTask_Delete(ptRoot);
            DefineComputerObjective_UnregisterTaskType();
            ComputerHilight_UnregisterTaskType();
            SpawnArea_UnregisterTaskType();
            NetMission_UnregisterTaskType();
        }
        StatusScreenGlTest::TearDown();
    }
    static void Apply(QTask* p) { QTask_TriggerQTaskEvent(p, TaskParams_GetUpdateInternalDataEvent(), nullptr); }
    static void AddText(const char* zKey, const char* zText) {
        const std::string zName = std::string("GLOBAL:") + zKey;
        Resource_Add(zName.c_str(), nullptr, (void*)zText, (int32)strlen(zText) + 1, RESOURCE_ROM, nullptr);
    }
    // A placed object at the position under the level task id.
    QTask* Object(int32 nId, Vector3d tAt) {
        QTask* t = QTask_New(ptRoot, QObj_GetType(), nullptr, __FILE__, __LINE__);
        reinterpret_cast<QObj*>(t)->tPosition = tAt;
        LevelQTaskID_Set(nId, t);
        return t;
    }
    // A highlight of the objective over the object of that level task id.
    void Hilight(int32 nObjective, const char* zTaskIds) {
        QTask* t = QTask_New(ptRoot, ComputerHilight_GetTypeId(), nullptr, __FILE__, __LINE__);
        ComputerHilight* h = reinterpret_cast<ComputerHilight*>(t);
        snprintf(h->zTaskIds, sizeof(h->zTaskIds), "%s", zTaskIds);
        h->nObjective = nObjective;
        Apply(t);
    }
    DefineComputerObjective* Definition(const char* zValid) {
        QTask* t = QTask_New(ptRoot, DefineComputerObjective_GetTaskType(), nullptr, __FILE__, __LINE__);
        DefineComputerObjective* d = reinterpret_cast<DefineComputerObjective*>(t);
        if (zValid) {
            d->tValid.zSource = static_cast<char*>(MEM_ALLOC((int32)strlen(zValid) + 1, 1));
            memcpy(d->tValid.zSource, zValid, strlen(zValid) + 1);
            LevelExpression_Compile(&d->tValid, t);
        }
        QTask_TriggerOptionalQTaskEventNoContext(t, QTASK_EVENT_RUN);
        return d;
    }
    void ExpectReference(const std::vector<uint8>& an, const char* zName) {
        const std::string zReference = std::string(ZUL_FIXTURES) + "/menus/" + zName;
        PngImage tReference;
        ASSERT_TRUE(Png_Reference(zReference, Png_FromSnapshot(an, 1024, 1024, 768), &tReference)) << zReference;
        EXPECT_LE(Png_CountOff(Png_FromSnapshot(an, 1024, 1024, 768), tReference), 200) << zReference;
    }
    bool isRoundRegistered = false;
    QTask* ptRoot = nullptr;
    QTask* ptMission = nullptr;
    QTask* ptObjective = nullptr;
};

}  // namespace

// Choosing a spawn area the radar looks from the area's camera: the area itself yellow, the
// current objective's highlights blue, a later objective's highlight and a highlight whose object
// is gone not at all; the C4 charge of its carrier stands at the right edge.
TEST_F(StatusScreenRoundGlTest, TheRadarShowsTheCurrentObjectivesHighlightsAndTheCarriedBomb) {
    if (ZUL_GAME_CONTENT[0]) {
        std::ifstream tIcon(std::string(ZUL_GAME_CONTENT) + "/screens/game/status/a_c4.spr", std::ios::binary);
        ScratchFolder::Put("screens/game/status/a_c4.spr", std::string(std::istreambuf_iterator<char>(tIcon), {}));
    }
    QTask_Delete(ptHud);  // again, with the charge's picture there
    ptHud = StatusScreen_New(nullptr);
    ASSERT_TRUE(Hud()->isBombIconLoaded);
    QTask* ptArea = QTask_New(ptObjective, SpawnArea_GetTaskType(), nullptr, __FILE__, __LINE__);
    SpawnArea* a = SpawnArea_From(ptArea);
    a->nTeam = 0;
    a->tPosition = Vector3d{-102400.0, 0.0, 0.0};  // half the range to the left
    Matrix3_Identity(&a->tCameraOrientation);
    Apply(ptArea);
    NetLobby_SetCurrentArea(a);
    Object(600, Vector3d{0.0, 102400.0, 0.0});   // half the range ahead
    Object(601, Vector3d{0.0, -204800.0, 0.0});  // at the rim behind
    Object(602, Vector3d{102400.0, 0.0, 0.0});   // to the right, for objective 2
    Hilight(1, "600");
    Hilight(1, "601");
    Hilight(2, "602");
    Hilight(1, "609");  // nothing under that id
    static StatusScreenNet n;
    memset(&n, 0, sizeof(n));
    n.eMode = STATUSNET_MODE_SPAWN;
    n.isLocalPlayer = 1, n.isLocalDead = 1, n.isBombCarrier = 1;
    const std::vector<uint8> an = Frame(n, 0);
    ExpectReference(an, "statusscreen_radar_1024.png");

    // Centre (0.91 W + 1, 0.115 H + 1), radius 59 x H / 768 pixels.
    const int cx = (int)(0.91f * 1024.0f + 1.0f), cy = (int)(0.115f * 768.0f + 1.0f);
    auto isBlip = [&](int x, int y, auto isColour) { return Count(an, x - 3, y - 3, x + 4, y + 4, isColour) >= 6; };
    auto isBlue = [](int r, int g, int b) { return b > 200 && r > 70 && r < 140 && g > 120 && g < 180; };
    auto isYellow = [](int r, int g, int b) { return r > 200 && g > 150 && g < 220 && b < 60; };
    EXPECT_TRUE(isBlip(cx, cy - 29, isBlue)) << "the highlight ahead";
    EXPECT_TRUE(isBlip(cx, cy + 59, isBlue)) << "the highlight at the rim";
    EXPECT_FALSE(isBlip(cx + 29, cy, isBlue)) << "objective 2's highlight";
    EXPECT_EQ(Count(an, cx - 64, cy - 64, cx + 64, cy + 64, isBlue), Count(an, cx - 3, cy - 32, cx + 4, cy - 25, isBlue) +
                                                                       Count(an, cx - 3, cy + 56, cx + 4, cy + 63, isBlue))
        << "no other blue blip";
    EXPECT_TRUE(isBlip(cx - 29, cy, isYellow)) << "the spawn area";
    // The charge's picture: ink right of 0.75 W, just above 0.85 H.
    auto isInk = [](int r, int g, int b) { return b > 200 && g > 150 && r > 130; };
    EXPECT_GT(Count(an, 768, 600, 1024, (int)(0.85f * 768.0f), isInk), 100) << "the C4 icon";
    n.isBombCarrier = 0;
    const std::vector<uint8> anWithout = Frame(n, 0);
    EXPECT_EQ(Count(anWithout, 768, 600, 1024, (int)(0.85f * 768.0f), isInk), 0) << "no charge carried";
}

// The briefing of mission 3: the description broken into its eight lines at most, the two teams'
// boxes with their first three objectives in two lines at most; the local player of team 1 reads
// his own team's objectives in the right box, the other team's in the left.
TEST_F(StatusScreenRoundGlTest, TheBriefingWrapsTheDescriptionAndBothTeamsObjectives) {
    std::string zDesc;
    for (int i = 1; i <= 40; i++) zDesc += "Sentence " + std::to_string(i) + " of the briefing. ";
    AddText("Mission 03 Desc", zDesc.c_str());
    AddText("obj/OWN1", "Reach the radio mast on the northern hill and hold it until the relief column arrives there "
                        "with the heavy trucks and the doctor");
    AddText("obj/OWN2", "Blow up the bridge");
    AddText("obj/OTHER1", "Guard the mast");
    DefineComputerObjective* ptOwn = Definition(nullptr);
    snprintf(ptOwn->atObjective[0].zTextKey, COMPUTER_OBJECTIVE_KEY_SIZE, "obj/OWN1");
    snprintf(ptOwn->atObjective[1].zTextKey, COMPUTER_OBJECTIVE_KEY_SIZE, "obj/OWN2");
    snprintf(ptOwn->atObjective[3].zTextKey, COMPUTER_OBJECTIVE_KEY_SIZE, "obj/OWN2");  // the fourth is not shown
    DefineComputerObjective* ptOther = Definition("0");
    snprintf(ptOther->atObjective[0].zTextKey, COMPUTER_OBJECTIVE_KEY_SIZE, "obj/OTHER1");
    ASSERT_EQ(DefineComputerObjective_GetObjective(0), &ptOwn->atObjective[0]);
    ASSERT_EQ(DefineComputerObjective_GetOtherObjective(0), &ptOther->atObjective[0]);
    const int32 nMission = Game_nMission;
    Game_nMission = 3;
    static StatusScreenNet n;
    memset(&n, 0, sizeof(n));
    n.eMode = STATUSNET_MODE_BRIEFING;
    n.isLocalPlayer = 1, n.isLocalDead = 1, n.nLocalTeam = 1;
    const std::vector<uint8> an = Frame(n, 0);
    Game_nMission = nMission;
    ExpectReference(an, "statusscreen_briefing_1024.png");

    const float vLine = StatusScreen_GetLineHeight(), c = 512.0f;
    ASSERT_GT(vLine, 0.0f);
    auto isDesc = [](int r, int g, int b) { return r > 200 && g > 200 && b > 230; };
    // Description line i from 0.16 H + 4 + (i + 1) line heights, 549 pixels from c - 275.
    auto DescInk = [&](int i) {
        const int y = (int)(0.16f * 768.0f + 4.0f + (float)(i + 1) * vLine);
        return Count(an, (int)c - 280, y, (int)c + 290, y + (int)vLine, isDesc);
    };
    for (int i = 0; i < 8; i++) EXPECT_GT(DescInk(i), 30) << "description line " << i;
    EXPECT_EQ(DescInk(8), 0) << "a ninth line";
    EXPECT_EQ(Count(an, (int)c + 275, (int)(0.16f * 768.0f), 1024, (int)(0.5f * 768.0f) - 8, isDesc), 0)
        << "a line past its 549 pixels";
    // Objective k's line i from 0.5 H + line + 6 + k (2 lines + 6) + i lines; the left box's text at
    // c - 295, the right one's at c + 10, 269 pixels each.
    auto ObjectiveInk = [&](int nSide, int k, int i) {
        const int y = (int)(0.5f * 768.0f + vLine + 6.0f + (float)k * (2.0f * vLine + 6.0f) + (float)i * vLine);
        const int x = nSide == 0 ? (int)c - 297 : (int)c + 8;
        return Count(an, x, y, x + 290, y + (int)vLine, isDesc);
    };
    EXPECT_GT(ObjectiveInk(1, 0, 0), 30) << "own objective 1, line 1";
    EXPECT_GT(ObjectiveInk(1, 0, 1), 30) << "own objective 1, line 2";
    EXPECT_GT(ObjectiveInk(1, 1, 0), 10) << "own objective 2";
    EXPECT_EQ(ObjectiveInk(1, 1, 1), 0) << "a short objective's second line";
    EXPECT_EQ(ObjectiveInk(1, 2, 0), 0) << "objective 3 has no text";
    EXPECT_GT(ObjectiveInk(0, 0, 0), 10) << "the other team's objective 1 on the left";
    EXPECT_EQ(ObjectiveInk(0, 1, 0), 0);
    EXPECT_EQ(Count(an, (int)c - 26, (int)(0.5f * 768.0f) + 4, (int)c + 8, 620, isDesc), 0)
        << "an objective past its 269 pixels";
}

namespace {
SLOTS_FAKE(MissionNet, MissionNetSlots, MISSIONNET_SLOTS);
}  // namespace

// An attacker in play sees the C4 charge's marker over the charge lying ahead on his radar, pulsing
// yellow (at the pulse's peak here, 80 of 128); not while he chooses a spawn area, and the same
// player gone over to the defenders has none.
TEST_F(StatusScreenRoundGlTest, AnAttackerInPlaySeesTheChargesMarkerOnTheRadar) {
    ObjectEvents_Register();
    // The weapons' events are among the player's.
    WeaponType_RegisterTaskTypes();
    Weapon_RegisterTaskType();
    HumanView_RegisterTaskType();
    Human_RegisterTaskTypes();
    HumanPlayer_RegisterTaskType();
    QTask* ptPlayer = QTask_New(ptRoot, HumanPlayer_GetTaskType(), nullptr, __FILE__, __LINE__);
    HumanPlayer* p = HumanPlayer_GetCurrent();
    if (p) {
        Human* h = &p->tHuman;
        *Human_GetPosition(h) = Vector3d{0.0, 0.0, 0.0};
        h->tBoneDynCubeObj.tModelObj.tOrientation = Matrix3{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
    }
    int32 nLocalTeam = 0;
    MissionNetSlotsFake tNet;
    tNet.pfGetLocalTeam = [&](int32* pn) {
        *pn = nLocalTeam;
        return 1;
    };
    tNet.Install();
    NetObjective_From(ptObjective)->isBombRequired = 1;
    Apply(ptObjective);
    QTask_TriggerQTaskEventNoContext(ptMission, QTASK_EVENT_RUN);
    const bool isMarker = NetMission_GetBombMarker() != nullptr;
    // The charge lying half the range ahead: the marker stands 2 m over it.
    static GunPickup tCharge;
    memset(&tCharge, 0, sizeof(tCharge));
    snprintf(tCharge.zWeaponID, sizeof(tCharge.zWeaponID), "WEAPON_ID_C4BOMB");
    tCharge.tInterior.tRigid.tModelObj.tDynCubeObj.tQObj.tPosition = Vector3d{0.0, 102400.0, -8192.0};
    const int32 eMode = Game_GetGameMode(), nRepos = NetConfig_tSettings.nBombReposTime;
    Game_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    NetConfig_tSettings.nBombReposTime = 0;
    GunPickup_RunBombRules(&tCharge);
    Game_SetGameMode(eMode);
    NetConfig_tSettings.nBombReposTime = nRepos;
    if (const QTask* t = NetMission_GetBombMarker()) {
        EXPECT_EQ(reinterpret_cast<const ComputerHilight*>(t)->tPosition.vZ, 0.0) << "2 m over the charge";
    }
    static StatusScreenNet n;
    memset(&n, 0, sizeof(n));
    n.eMode = STATUSNET_MODE_PLAY;
    n.isLocalPlayer = 1, n.isAttacker = 1;
    const std::vector<uint8> an = Frame(n, 0);
    n.eMode = STATUSNET_MODE_SPAWN;
    const std::vector<uint8> anSpawn = Frame(n, 0);
    n.eMode = STATUSNET_MODE_PLAY;
    nLocalTeam = 1, n.isAttacker = 0;
    QTask_TriggerQTaskEventNoContext(ptMission, QTASK_EVENT_RUN);
    const bool isDefendersMarker = NetMission_GetBombMarker() != nullptr;
    const std::vector<uint8> anDefender = Frame(n, 0);
    QTask_Delete(ptPlayer);
    HumanPlayer_UnregisterTaskType();
    Human_UnregisterTaskTypes();
    HumanView_UnregisterTaskType();
    Weapon_UnregisterTaskType();
    WeaponType_UnregisterTaskTypes();
    ObjectEvents_Unregister();
    ASSERT_NE(p, nullptr) << "no local player";
    EXPECT_TRUE(isMarker);
    EXPECT_FALSE(isDefendersMarker);
    const int cx = (int)(0.91f * 1024.0f + 1.0f), cy = (int)(0.115f * 768.0f + 1.0f);
    // Yellow at 80/128 over the radar's box (half the ground's blue).
    auto isPulse = [](int r, int g, int b) { return r > 140 && r < 200 && g > 100 && g < 160 && b < 50; };
    const int nAhead = Count(an, cx - 3, cy - 32, cx + 4, cy - 25, isPulse);
    EXPECT_GE(nAhead, 6) << "the marker ahead";
    EXPECT_EQ(Count(an, cx - 64, cy - 64, cx + 64, cy + 64, isPulse), nAhead) << "a marker elsewhere";
    EXPECT_EQ(Count(anSpawn, cx - 64, cy - 64, cx + 64, cy + 64, isPulse), 0) << "only in play";
    EXPECT_EQ(Count(anDefender, cx - 64, cy - 64, cx + 64, cy + 64, isPulse), 0) << "a defender's radar";
}
