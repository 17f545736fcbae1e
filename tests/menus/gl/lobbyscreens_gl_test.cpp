// The lobby's screens of our own in-game menu drawn through the gl backend in a window of SDL's
// offscreen driver, as a player who has joined a multiplayer game goes through them: the team
// choice (995), the outfit choice of the chosen team (996: the body pictures of its three
// outfits), the face choice once an outfit is clicked (only that outfit stays, its three faces
// below it), and the bar shown while he watches (984). Each frame against a reference picture, and
// probe pixels of the pictures in the outfits' colours.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/options/netconfig.h"
#include "menus/listbox.h"
#include "menus/menuscreen.h"
#include "menus/menutext.h"
#include "menus/menus_fixture.h"
#include "net/netclient.h"
#include "net/netmanager.h"
#include "net/netmanagerinternal.h"
#include "render/render_fixture.h"
#include "support/png_file.h"

namespace {

class LobbyScreensGlTest : public MenusTest {
protected:
    void SetUp() override {
        hWnd = RenderTest_OpenGlWindow("LobbyScreensGlTest");
        if (!hWnd) GTEST_SKIP() << "no offscreen video driver";
        zBackend = "gl";
        MenusTest::SetUp();
        // Copied with the file times: a compiled script older than its source would be out of date.
        ASSERT_EQ(system("cp -r --preserve=timestamps " ZUL_GAME_CONTENT "/. ."), 0);
        Game_RegisterTaskType();
        NetManager_RegisterTaskType();
        Client_RegisterTaskType();
        NetConfig_SetDefaults();
        Game_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
        AppContext_SetUseCompiledScripts(1);
        ASSERT_NE(NewFlow(), nullptr);  // with the network manager under it
        // The local player of a client that has joined as player 2, on no team yet.
        NetManager_tState.nLocalId = 2;
        GMCreatePlayer t{};
        t.nNetworkId = 2, t.nTeam = 0, t.nWeaponInHand = -1, t.isDead = 1, t.vFovTangent = 1.0f;
        for (int32& n : t.anWeapons) n = -1;
        snprintf(t.zName, sizeof(t.zName), "Anna");
        snprintf(t.zModel, sizeof(t.zModel), "holst1_1");
        ASSERT_NE(NetManager_CreateClient(&t), nullptr);
        ptManager = MenuManager_Load(NewRoot(), "LOCAL:menusystem/ingamemenu.qsc", 0, 0, 0);
        ASSERT_NE(ptManager, nullptr);
        ASSERT_EQ(ptManager->eState, MENUMANAGER_IDLE);
    }
    void TearDown() override {
        if (hWnd) {
            NetManager_tState.nLocalId = -1;
            if (ptFlow) QTask_Delete(ptFlow);
            ptFlow = nullptr;
            Game_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
            Client_UnregisterTaskType();
            NetManager_UnregisterTaskType();
            Game_UnregisterTaskType();
            NetConfig_SetDefaults();
            MenusTest::TearDown();
        }
        RenderTest_CloseGlWindow(hWnd, "LobbyScreensGlTest");
    }
    // The task that the menu script named so, below the manager.
    QTask* Find(const char* zName, QTask* ptParent = nullptr) {
        for (QTask* p = QTask_GetFirstChild(ptParent ? ptParent : &ptManager->tQTask); p; p = QTask_GetNextSibling(p)) {
            const TaskNameEntry* ptName = TaskName_Find(p);
            if (ptName && strcmp(ptName->zName, zName) == 0) return p;
            if (QTask* ptFound = Find(zName, p)) return ptFound;
        }
        return nullptr;
    }
    MenuWindow* Window(const char* zName) { return reinterpret_cast<MenuWindow*>(Find(zName)); }
    // A click in the middle of a widget (pressed at one run, released at the next).
    void ClickOn(const char* zName) {
        MenuWindow* w = Window(zName);
        ASSERT_NE(w, nullptr) << zName;
        ClickRow(ptManager, w, 0, 0, w->nHeight / 2 - 5, w->nWidth / 2);
    }
    // The screen the manager shows once it takes input again.
    void Reach(int32 nScreen) {
        ASSERT_GT(RunUntil(ptManager, MENUMANAGER_INTERACTIVE), 0);
        ASSERT_EQ(ptManager->nCurrentScreen, nScreen);
    }
    // One frame of the menu over a black screen, as R,G,B rows.
    PngImage Shot() {
        Display_SetClearColour(0, 0, 0);
        Frame(ptManager);
        Display_SwapBuffers();
        std::vector<uint8> an(640 * 480 * 3);
        Display_Snapshot(an.data());
        return Png_FromSnapshot(an, 640, 640, 480);
    }
    static const unsigned char* Pixel(const PngImage& t, int x, int y) { return &t.anRgb[((size_t)y * 640 + x) * 3]; }
    // The frame against its reference in tests/fixtures/menus: a few edge pixels may differ.
    static void ExpectLikeReference(const PngImage& tShot, const char* zName) {
        PngImage tReference;
        ASSERT_TRUE(Png_Reference(std::string(ZUL_FIXTURES) + "/menus/" + zName + ".png", tShot, &tReference)) << zName;
        ASSERT_EQ(tReference.nWidth, 640);
        EXPECT_LT(Png_CountOff(tShot, tReference), 200) << zName;
    }
    // Where a picture box draws a point of its picture (u, v in the picture's 64-pixel columns and rows).
    static void PictureSpot(const MenuWindow* w, int u, int v, int nRows, int* px, int* py) {
        *px = w->nX + 2 + (w->nWidth - 4) * u / 64;
        *py = w->nY + 2 + (w->nHeight - 4) * v / nRows;
    }
    static int Distance(const unsigned char* pn, int r, int g, int b) {
        return std::abs(pn[0] - r) + std::abs(pn[1] - g) + std::abs(pn[2] - b);
    }
    HWND hWnd = nullptr;
    MenuManager* ptManager = nullptr;
};

}  // namespace

TEST_F(LobbyScreensGlTest, TeamOutfitFaceAndTheWatchersBar) {
    MenuManager_GotoScreen(995, MENUMANAGER_OPEN, 0);
    Reach(995);
    PngImage tTeam = Shot();
    ExpectLikeReference(tTeam, "lobby_team");
    // Both teams' buttons carry their names' light ink.
    for (const char* zButton : {"Team0", "Team1"}) {
        const MenuWindow* w = Window(zButton);
        ASSERT_NE(w, nullptr);
        int nInk = 0;
        for (int y = w->nY + 10; y < w->nY + w->nHeight - 10; y++)
            for (int x = w->nX + 20; x < w->nX + w->nWidth - 20; x++) nInk += Pixel(tTeam, x, y)[2] > 200;
        EXPECT_GT(nInk, 20) << zButton;
    }

    ClickOn("Team1");  // "Deviradiza"
    EXPECT_EQ(NetManager_FindClientById(2)->nTeam, 1);
    Reach(996);
    PngImage tOutfits = Shot();
    ExpectLikeReference(tOutfits, "lobby_outfits");
    // The three outfits of team 1 by their jackets; no face yet.
    const int aanJackets[3][3] = {{120, 46, 40}, {150, 132, 96}, {52, 70, 44}};
    for (int i = 0; i < 3; i++) {
        int x, y;
        PictureSpot(Window(("Body" + std::to_string(i)).c_str()), 32, 70, 128, &x, &y);
        EXPECT_LT(Distance(Pixel(tOutfits, x, y), aanJackets[i][0], aanJackets[i][1], aanJackets[i][2]), 24) << i;
    }
    EXPECT_EQ(reinterpret_cast<PictureBox*>(Window("Face1"))->nActiveIndex, -1);

    ClickOn("Body2");  // "chn"
    EXPECT_EQ(NetManager_FindClientById(2)->nModel, 2);
    for (int i = 0; i < 3; i++) Tick(ptManager);
    PngImage tFaces = Shot();
    ExpectLikeReference(tFaces, "lobby_faces");
    {
        int x, y;
        PictureSpot(Window("Body0"), 32, 70, 128, &x, &y);
        EXPECT_GT(Distance(Pixel(tFaces, x, y), 120, 46, 40), 100) << "the outfits not chosen are gone";
        PictureSpot(Window("Body2"), 32, 70, 128, &x, &y);
        EXPECT_LT(Distance(Pixel(tFaces, x, y), 52, 70, 44), 24) << "the chosen outfit stays";
    }
    // Its three faces: the skin tones of faces 1, 2 and 3 on the cheeks.
    const int aanSkins[3][3] = {{222, 178, 146}, {176, 124, 92}, {120, 82, 58}};
    for (int j = 1; j <= 3; j++) {
        int x, y;
        PictureSpot(Window(("Face" + std::to_string(j)).c_str()), 20, 32, 64, &x, &y);
        EXPECT_LT(Distance(Pixel(tFaces, x, y), aanSkins[j - 1][0], aanSkins[j - 1][1], aanSkins[j - 1][2]), 24) << j;
    }

    ClickOn("Face3");
    EXPECT_STREQ(NetManager_FindClientById(2)->zModel, "chn3_1");
    EXPECT_EQ(NetManager_GetLocalMode(), 5) << "on to the spawn-area choice";
    EXPECT_GT(RunUntil(ptManager, MENUMANAGER_IDLE), 0) << "the menus give the game back";

    MenuManager_GotoScreen(984, MENUMANAGER_OPEN, 0);
    Reach(984);
    PngImage tWatching = Shot();
    ExpectLikeReference(tWatching, "lobby_spectate");
    EXPECT_LT(Distance(Pixel(tWatching, 320, 200), 0, 0, 0), 8) << "the bar leaves the game's view free";
    ClickOn("ChangeTeam");
    EXPECT_EQ(NetManager_GetLocalMode(), 0);
    Reach(995);
    // Every script of the lobby's screens was read.
    for (const std::string& z : tCapture.Warnings()) EXPECT_EQ(z.find("NetManager_"), std::string::npos) << z;
}

// Every command the in-game menu's screens and texts run parses: a screen whose Escape or a slot
// whose click did not parse would do nothing at all (the shop's and the radio's chained their
// commands with a semicolon, which the expression reader refuses; "+" chains them).
TEST_F(LobbyScreensGlTest, EveryScreensAndTextsCommandsParse) {
    std::vector<std::string> azBad;
    int32 nChecked = 0;
    std::vector<QTask*> aptStack = {&ptManager->tQTask};
    auto check = [&](const LevelExpression& t, const char* zWhat, QTask* p) {
        if (!t.zSource || !t.zSource[0]) return;
        nChecked++;
        if (t.ptExpression) return;
        const TaskNameEntry* ptName = TaskName_Find(p);
        azBad.push_back(std::string(ptName ? ptName->zName : "?") + " " + zWhat + ": " + t.zSource);
    };
    while (!aptStack.empty()) {
        QTask* p = aptStack.back();
        aptStack.pop_back();
        for (QTask* c = QTask_GetFirstChild(p); c; c = QTask_GetNextSibling(c)) aptStack.push_back(c);
        if (QTask_GetType(p) == MenuScreen_GetTaskType()) {
            const MenuScreen* m = reinterpret_cast<const MenuScreen*>(p);
            check(m->tOnEscape, "escape", p);
            check(m->tOnInitData, "init", p);
        } else if (QTask_GetType(p) == MenuText_GetTaskType()) {
            const MenuText* m = reinterpret_cast<const MenuText*>(p);
            check(m->tOnClick, "click", p);
            check(m->tIsEnabled, "enabled", p);
            check(m->tIsVisible, "visible", p);
        }
    }
    EXPECT_GT(nChecked, 40);
    EXPECT_TRUE(azBad.empty()) << ::testing::PrintToString(azBad);
}
