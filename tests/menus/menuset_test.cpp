// Our own menu set, as the build makes it for the game: the script compiles and loads with its
// sprites, picture and packs, opens on its main screen with a label inside each button, the keys
// move the highlight (the highlighted button's label is lit), and leaving asks first.
#include <chrono>
#include <cstdlib>
#include <memory>
#include <set>
#include <thread>

#include "app/appslots.h"
#include "menus_fixture.h"

#include "menus/cursor.h"
#include "menus/menures.h"
#include "app/textgrid.h"
#include "menus/menutext.h"
#include "menus/inputbox.h"
#include "menus/listbox.h"
#include "game/game.h"
#include "game/options/config.h"
#include "game/options/netconfig.h"
#include "menus/columnview.h"
#include "net/netmanager.h"
#include "net/netmaps.h"
#include "net/spybrowser.h"
#include "platform/serverlist/listservice.h"
#include "render/font.h"
#include "script/script.h"
#include "support/mission_list.h"
#include "support/list_reporter.h"

TEST_F(MenusTest, OurMenuSetLoadsAsTheGameLoadsIt) {
    // Copied with the file times: a compiled script older than its source would be out of date.
    ASSERT_EQ(system("cp -r --preserve=timestamps " ZUL_GAME_CONTENT "/. ."), 0);
    AppContext_SetUseCompiledScripts(1);  // as the game runs its scripts
    QTask* ptFlowTask = NewFlow();
    ASSERT_NE(ptFlowTask, nullptr);
    try {
        ASSERT_TRUE(App_GetSlots()->pfLoadMenuManager(ptFlowTask, "LOCAL:menusystem\\mainmenu.qsc"));
    } catch (...) {
        FAIL() << (tCapture.Fatal().empty() ? "?" : tCapture.Fatal().back()) << (tCapture.Warnings().empty() ? "" : tCapture.Warnings().back());
    }
    MenuManager* ptManager = MenuManager_Get();
    ASSERT_NE(ptManager, nullptr);
    EXPECT_EQ(QTask_GetParent(&ptManager->tQTask), Flow_GetScreen());  // drawn inside the frame's pass
    EXPECT_EQ(ptManager->nSprites, 18);  // the pointer, the glow, the eight button pieces and eight widget pieces
    EXPECT_NE(MenuManager_FindPicture(ptManager, "background.jpg"), nullptr);
    EXPECT_NE(ptManager->ptCursor->ptSprite, nullptr);
    EXPECT_EQ(Flow_GetTickRate(), 60);
    ASSERT_GT(RunUntil(ptManager, MENUMANAGER_INTERACTIVE), 0);
    EXPECT_EQ(ptManager->nItems, 5);
    const char* const azLabels[] = {"New Game", "Options", "Profiles", "Multiplayer", "Quit"};
    for (int i = 0; i < 5; i++) {
        SCOPED_TRACE(azLabels[i]);
        MenuWindow* ptButton = ptManager->aptItems[i];
        QTask* ptChild = QTask_GetFirstChild(&ptButton->tQTask);
        ASSERT_NE(ptChild, nullptr);
        ASSERT_EQ(QTask_GetType(ptChild), MenuText_GetTaskType());
        MenuText* ptLabel = reinterpret_cast<MenuText*>(ptChild);
        ASSERT_NE(ptLabel->ptText, nullptr);
        MenuWindow* w = &ptLabel->tWindow;
        EXPECT_EQ(w->nWidth, (int)strlen(azLabels[i]) * 8);  // the debug font's 8-pixel cells
        // Centred inside its button.
        EXPECT_NEAR(w->nX + w->nWidth / 2, ptButton->nX + ptButton->nWidth / 2, 1);
        EXPECT_NEAR(w->nY + w->nHeight / 2, ptButton->nY + ptButton->nHeight / 2, 1);
    }
    PushKey(VK_DOWN);
    Tick(ptManager);
    EXPECT_EQ(ptManager->nActiveIndex, 1);
    Tick(ptManager);
    Frame(ptManager);
    MenuText* ptOptions = reinterpret_cast<MenuText*>(QTask_GetFirstChild(&ptManager->aptItems[1]->tQTask));
    MenuText* ptNewGame = reinterpret_cast<MenuText*>(QTask_GetFirstChild(&ptManager->aptItems[0]->tQTask));
    EXPECT_FLOAT_EQ(ptOptions->ptText->vBlue, 128.0f);
    EXPECT_FLOAT_EQ(ptOptions->ptText->vRed, 115.2f);  // the highlight colour, over the glow
    EXPECT_NE(ptOptions->ptGlow, nullptr);
    EXPECT_FLOAT_EQ(ptNewGame->ptText->vRed, 51.2f);  // the others light blue
    EXPECT_FLOAT_EQ(ptNewGame->ptText->vAlpha, 1.0f);  // not dimmed although it takes no clicks
    // Escape on the main screen asks first: the popup opens on "Cancel", and Escape closes it.
    MenuWindow* ptDialog = reinterpret_cast<MenuWindow*>(LevelQTaskID_GetTask(905));
    ASSERT_NE(ptDialog, nullptr);
    auto tap = [&](uint32 nKey) {
        PushKey(nKey);
        PushKey(nKey, true);  // Return and Escape reach the key queue when released
        Tick(ptManager);
        Frame(ptManager);
    };
    auto label = [](MenuWindow* ptButton) {
        return std::string(reinterpret_cast<MenuText*>(QTask_GetFirstChild(&ptButton->tQTask))->zTextKey);
    };
    tap(VK_ESCAPE);
    ASSERT_GT(RunUntil(ptManager, MENUMANAGER_INTERACTIVE), 0);
    ASSERT_EQ(ptManager->ptPopup, reinterpret_cast<DialogWindow*>(ptDialog));
    ASSERT_EQ(ptManager->nItems, 2);
    EXPECT_EQ(label(ptManager->ptActiveItem), "Cancel");
    EXPECT_EQ(ptManager->nFadeCounter, MENUMANAGER_FADE_FULL);
    tap(VK_ESCAPE);
    ASSERT_GT(RunUntil(ptManager, MENUMANAGER_INTERACTIVE), 0);
    EXPECT_EQ(ptManager->ptPopup, nullptr);
    EXPECT_EQ(ptManager->nItems, 5);
    EXPECT_EQ(Flow_GetRequest(), 0);
    // Quit asks too; Left moves to the popup's "Quit", and Return on it leaves the program.
    for (int i = 0; i < 4; i++) tap(VK_DOWN);
    EXPECT_EQ(label(ptManager->ptActiveItem), "Quit");
    tap(VK_RETURN);
    ASSERT_GT(RunUntil(ptManager, MENUMANAGER_INTERACTIVE), 0);
    ASSERT_NE(ptManager->ptPopup, nullptr);
    tap(VK_LEFT);
    EXPECT_EQ(label(ptManager->ptActiveItem), "Quit");
    tap(VK_RETURN);
    RunUntil(ptManager, MENUMANAGER_QUIT);
    Tick(ptManager);
    EXPECT_EQ(MenuManager_Get(), nullptr);
    EXPECT_EQ(Flow_GetRequest(), 1);
}

// The profile page of our menu set: Return on "Profiles" opens it, the name typed into its input
// box and Return create the profile, which becomes the active one and shows in the list box.
TEST_F(MenusTest, OurProfilePageCreatesAProfile) {
    ASSERT_TRUE(UseWindowKeys()) << "no keyboard device";
    // Copied with the file times: a compiled script older than its source would be out of date.
    ASSERT_EQ(system("cp -r --preserve=timestamps " ZUL_GAME_CONTENT "/. ."), 0);
    Config_RegisterNatives();
    Config_SetDefaults();
    AppContext_SetUseCompiledScripts(1);
    ASSERT_TRUE(App_GetSlots()->pfLoadMenuManager(NewFlow(), "LOCAL:menusystem\\mainmenu.qsc"));
    MenuManager* ptManager = MenuManager_Get();
    ASSERT_GT(RunUntil(ptManager, MENUMANAGER_INTERACTIVE), 0);
    int32 nProfiles = Config_GetProfileCount();
    for (uint32 nKey : {VK_DOWN, VK_DOWN, VK_RETURN}) {
        PushKey(nKey);
        Tick(ptManager);
        PushKey(nKey, true);
        Tick(ptManager);
    }
    ASSERT_GT(RunUntil(ptManager, MENUMANAGER_INTERACTIVE), 0);
    EXPECT_EQ(ptManager->nCurrentScreen, 920);
    ASSERT_NE(ptManager->ptActiveItem, nullptr);  // the frame around the input box hands it Return
    PushKey(VK_RETURN);
    Tick(ptManager);
    PushKey(VK_RETURN, true);
    Tick(ptManager);
    InputBox* ptName = reinterpret_cast<InputBox*>(LevelQTaskID_GetTask(921));
    EXPECT_TRUE(ptName->isEditing);
    for (unsigned char c : std::string("Rookie")) App_WindowProc(nullptr, WM_CHAR, (WPARAM)c, 0);
    Tick(ptManager);
    EXPECT_STREQ(ptName->zData, "Rookie");
    PushKey(VK_RETURN);
    PushKey(VK_RETURN, true);  // Return and Escape reach the key queue when released
    Tick(ptManager);
    Tick(ptManager);
    EXPECT_EQ(Config_GetProfileCount(), nProfiles + 1);
    EXPECT_STREQ(Config_GetActiveProfile()->zName, "Rookie");
    ListBox* ptList = reinterpret_cast<ListBox*>(LevelQTaskID_GetTask(922));
    ASSERT_NE(ptList, nullptr);
    EXPECT_EQ(ptList->nItems, nProfiles + 1);
    EXPECT_STREQ(ptList->atItems[ptList->nActiveIndex].zText, "Rookie");
    Frame(ptManager);
    AppContext_SetWinInput(0);
}

// The options page of our menu set: the difficulty list box shows the active profile's, Right
// moves it, and leaving the page with Escape applies it to the profile.
TEST_F(MenusTest, OurOptionsPageAppliesWhenLeft) {
    ASSERT_TRUE(UseWindowKeys()) << "no keyboard device";
    // Copied with the file times: a compiled script older than its source would be out of date.
    ASSERT_EQ(system("cp -r --preserve=timestamps " ZUL_GAME_CONTENT "/. ."), 0);
    Config_RegisterNatives();
    Config_SetDefaults();
    Config_GetActiveProfile()->eDifficulty = 1;
    AppContext_SetUseCompiledScripts(1);
    ASSERT_TRUE(App_GetSlots()->pfLoadMenuManager(NewFlow(), "LOCAL:menusystem\\mainmenu.qsc"));
    MenuManager* ptManager = MenuManager_Get();
    ASSERT_GT(RunUntil(ptManager, MENUMANAGER_INTERACTIVE), 0);
    auto tap = [&](uint32 nKey) {
        PushKey(nKey);
        Tick(ptManager);
        PushKey(nKey, true);
        Tick(ptManager);
    };
    for (uint32 nKey : {VK_DOWN, VK_RETURN}) tap(nKey);
    ASSERT_GT(RunUntil(ptManager, MENUMANAGER_INTERACTIVE), 0);
    EXPECT_EQ(ptManager->nCurrentScreen, 910);
    ListBox* ptDifficulty = reinterpret_cast<ListBox*>(LevelQTaskID_GetTask(913));
    ASSERT_NE(ptDifficulty, nullptr);
    EXPECT_EQ(ptDifficulty->nItems, 3);
    EXPECT_EQ(ptDifficulty->nActiveKey, 1);
    for (uint32 nKey : {VK_DOWN, VK_DOWN, VK_RIGHT}) tap(nKey);
    EXPECT_EQ(ptDifficulty->nActiveKey, 2);
    EXPECT_EQ(Config_GetActiveProfile()->eDifficulty, 1);  // not yet applied
    tap(VK_ESCAPE);
    RunUntil(ptManager, MENUMANAGER_INTERACTIVE);
    EXPECT_EQ(ptManager->nCurrentScreen, 900);
    EXPECT_EQ(Config_GetActiveProfile()->eDifficulty, 2);
    AppContext_SetWinInput(0);
}

namespace {

// The multiplayer pages of our menu set with the game's natives behind them: the network
// manager's (its map lists and commands), the server browser's and the game task's.
class MultiplayerPagesTest : public MenusTest {
protected:
    void SetUp() override {
        MenusTest::SetUp();
        // Copied with the file times: a compiled script older than its source would be out of date.
        ASSERT_EQ(system("cp -r --preserve=timestamps " ZUL_GAME_CONTENT "/. ."), 0);
        ASSERT_TRUE(UseWindowKeys()) << "no keyboard device";
        Game_RegisterTaskType();
        NetManager_RegisterTaskType();
        SpyBrowser_RegisterTaskType();
        ServerConfig_RegisterNatives();
        NetConfig_SetDefaults();
        // Searches stay on this machine: the LAN search that the browser starts when it opens
        // asks 127.0.0.1.
        snprintf(NetConfig_tSettings.zLanAddress, sizeof(NetConfig_tSettings.zLanAddress), "127.0.0.1");
        SpyBrowser_Open();
        AppContext_SetUseCompiledScripts(1);
        ASSERT_TRUE(App_GetSlots()->pfLoadMenuManager(NewFlow(), "LOCAL:menusystem\\mainmenu.qsc"));
        ptManager = MenuManager_Get();
        ASSERT_GT(RunUntil(ptManager, MENUMANAGER_INTERACTIVE), 0);
    }
    void TearDown() override {
        if (ptFlow) QTask_Delete(ptFlow);
        ptFlow = nullptr;
        SpyBrowser_Close();
        ServerConfig_UnregisterNatives();
        SpyBrowser_UnregisterTaskType();
        NetManager_UnregisterTaskType();
        Game_UnregisterTaskType();
        NetConfig_SetDefaults();
        AppContext_SetWinInput(0);
        AppContext_SetIP("");
        AppContext_SetPort(-1);
        MenusTest::TearDown();
    }
    void Tap(uint32 nKey) {
        PushKey(nKey);
        Tick(ptManager);
        PushKey(nKey, true);
        Tick(ptManager);
    }
    // The keys given, then the page they open.
    void Open(std::initializer_list<uint32> anKeys, int32 nScreen) {
        for (uint32 n : anKeys) Tap(n);
        ASSERT_GT(RunUntil(ptManager, MENUMANAGER_INTERACTIVE), 0);
        ASSERT_EQ(ptManager->nCurrentScreen, nScreen);
    }
    // A click on a row of one of our lists, whose rows start two pixels below its top.
    void ClickRow(MenuWindow* w, int32 nLineHeight, int nRow) { MenusTest::ClickRow(ptManager, w, nLineHeight, nRow, 2); }
    // Down until the button of that label is highlighted (the highlight wraps).
    void Highlight(const std::string& zLabel) {
        for (int i = 0; i < MENUMANAGER_ITEMS && (!ptManager->ptActiveItem || Label(ptManager->ptActiveItem) != zLabel); i++)
            Tap(VK_DOWN);
        ASSERT_TRUE(ptManager->ptActiveItem);
        ASSERT_EQ(Label(ptManager->ptActiveItem), zLabel);
    }
    static std::string Label(MenuWindow* ptButton) {
        return reinterpret_cast<MenuText*>(QTask_GetFirstChild(&ptButton->tQTask))->zTextKey;
    }
    // The task that the menu script named so, below the manager.
    QTask* Find(const char* zName, QTask* ptParent = nullptr) {
        for (QTask* p = QTask_GetFirstChild(ptParent ? ptParent : &ptManager->tQTask); p; p = QTask_GetNextSibling(p)) {
            const TaskNameEntry* ptName = TaskName_Find(p);  // the name the menu script gave
            if (ptName && strcmp(ptName->zName, zName) == 0) return p;
            if (QTask* ptFound = Find(zName, p)) return ptFound;
        }
        return nullptr;
    }
    // Whether a menu text shows the text (glyph by glyph in its font).
    ::testing::AssertionResult Shows(const char* zName, const std::string& zText) {
        MenuText* pt = reinterpret_cast<MenuText*>(Find(zName));
        if (!pt || !pt->ptText || !pt->ptFont) return ::testing::AssertionFailure() << "no text " << zName;
        std::string zShown;
        const TextGrid* ptGrid = pt->ptText->ptGrid;
        for (int32 c = 0; c < ptGrid->nColumns; c++) {
            uint16 n = TextGrid_GetCell(ptGrid, c, 0);
            char cFound = n == 0 ? ' ' : '?';  // an empty cell, or the blank's own glyph
            for (int k = 32; k < 127 && n != 0; k++)
                if (Font_FindGlyph(pt->ptFont, (uint16)k) == n) cFound = (char)k;
            zShown += cFound;
        }
        zShown.erase(zShown.find_last_not_of(' ') + 1);
        if (zShown == zText) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << zName << " shows \"" << zShown << "\"";
    }
    // The cells of a column of the browser's table, in display order.
    std::vector<std::string> Column(const char* zName) {
        ColumnView* ptView = reinterpret_cast<ColumnView*>(LevelQTaskID_GetTask(925));
        ColumnViewColumn* ptColumn = reinterpret_cast<ColumnViewColumn*>(Find(zName));
        std::vector<std::string> az;
        for (int32 nEntry : *ptView->ptEntries) az.push_back((*ptColumn->ptCells)[(size_t)nEntry].zShown);
        return az;
    }
    MenuManager* ptManager = nullptr;
};

}  // namespace

// The server browser as a player meets it: Multiplayer, then "Join a game" on the main menu opens
// it and its LAN search; "Internet" asks the list service (on 127.0.0.1), whose two servers fill
// the table with their names, versions and players, and the counts below it. "Join" waits for a
// row of this program's version; chosen with it, the server becomes the target of the join that
// the menus hand to the game's flow.
TEST_F(MultiplayerPagesTest, TheBrowserListsTheServersOfTheListServiceAndJoinsTheChosenOne) {
    uint16_t nServicePort = FreePort_Take();
    ListService* ptService = ListService_Open(htonl_ws(INADDR_LOOPBACK_WS), nServicePort);
    ASSERT_NE(ptService, nullptr);
    snprintf(NetConfig_tSettings.zMaster, sizeof(NetConfig_tSettings.zMaster), "127.0.0.1:%d", nServicePort);
    std::vector<std::unique_ptr<ListReporter>> tServers;
    for (const char* zName : {"Alpha", "Bravo"}) {
        const std::string zVersion = zName[0] == 'A' ? App_GetVersionString() : "0.1";
        tServers.emplace_back(new ListReporter({{"hostname", zName}, {"gamever", zVersion}, {"mapname", "Two Hills"},
                                                {"numplayers", "2"}, {"maxplayers", "8"}, {"teamdamage", "0"},
                                                {"password", "0"}, {"dedicated", "1"}}));
        tServers.back()->tPairs.push_back({"hostport", std::to_string(tServers.back()->nPort)});
        ASSERT_EQ(QR_ConnectMaster(tServers.back()->ptQR, NetConfig_tSettings.zMaster), 0);
    }
    for (int i = 0; i < 500 && ListService_Count(ptService) < 2; i++) ListService_Poll(ptService, 5);
    ASSERT_EQ(ListService_Count(ptService), 2);

    Open({VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}, 917);
    Open({VK_RETURN}, 924);
    EXPECT_EQ(SpyBrowser_GetSearchState(), SPYBROWSER_LAN);
    EXPECT_EQ(Label(ptManager->ptActiveItem), "Search LAN");
    Tap(VK_DOWN);
    EXPECT_EQ(Label(ptManager->ptActiveItem), "Internet");
    Tap(VK_RETURN);
    EXPECT_EQ(SpyBrowser_GetSearchState(), SPYBROWSER_INTERNET);
    for (int i = 0; i < 3000 && SpyBrowser_GetSearchState() != SPYBROWSER_IDLE; i++) {
        ListService_Poll(ptService, 0);
        for (auto& p : tServers) p->Pump();
        SpyBrowser_Poll();  // the network manager's Run in the game
        Tick(ptManager);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(SpyBrowser_GetSearchState(), SPYBROWSER_IDLE);
    Tick(ptManager);
    Frame(ptManager);
    std::vector<std::string> azNames = Column("ServerName");
    ASSERT_EQ(azNames.size(), 2u);
    EXPECT_EQ(std::set<std::string>(azNames.begin(), azNames.end()), (std::set<std::string>{"Alpha", "Bravo"}));
    EXPECT_EQ(Column("PlayerCount"), (std::vector<std::string>{"2/8", "2/8"}));
    EXPECT_EQ(Column("Dedicated"), (std::vector<std::string>{"D", "D"}));
    EXPECT_TRUE(Shows("ServersCountText", "2 / 2"));
    EXPECT_TRUE(Shows("PlayersCountText", "4"));
    EXPECT_TRUE(Shows("TeamDamageHeadText", "FF"));
    EXPECT_TRUE(Shows("SearchStatusText", ""));
    MenuText* ptJoin = reinterpret_cast<MenuText*>(Find("JoinLabel"));
    EXPECT_EQ(ptJoin->isEnabled, 0);  // nothing chosen yet

    // The other version's row is listed but cannot be joined; ours can.
    ColumnView* ptView = reinterpret_cast<ColumnView*>(LevelQTaskID_GetTask(925));
    const int nOurs = azNames[0] == "Alpha" ? 0 : 1;
    ClickRow(&ptView->tWindow, ptView->nLineHeight, 1 - nOurs);
    Tick(ptManager);
    EXPECT_EQ(SpyBrowser_GetSelected(), 1 - nOurs);
    EXPECT_EQ(ptJoin->isEnabled, 0);
    ClickRow(&ptView->tWindow, ptView->nLineHeight, nOurs);
    Tick(ptManager);
    EXPECT_EQ(SpyBrowser_GetSelected(), nOurs);
    EXPECT_EQ(ptJoin->isEnabled, 1);
    EXPECT_TRUE(Shows("ServerDetailsText", "roundtime_?  ?  balance_?  snipers_?  spectate_?  IP_127.0.0.1:" +
                                               std::to_string(tServers[0]->nPort)));
    Highlight("Join");
    Tap(VK_RETURN);
    ASSERT_GT(RunUntil(ptManager, MENUMANAGER_JOINGAME), 0);
    Tick(ptManager);
    EXPECT_EQ(MenuManager_Get(), nullptr);
    EXPECT_EQ(Flow_GetRequest(), MENUMANAGER_FLOW_JOIN);
    EXPECT_STREQ(AppContext_GetIP(), "127.0.0.1");
    EXPECT_EQ(AppContext_GetPort(), tServers[0]->nPort);
    EXPECT_EQ(Game_GetGameMode(), GAME_GAMEMODE_MULTIPLAYER);
    tServers.clear();
    ListService_Close(ptService);
}

// The map rotation page lists the game's multiplayer maps and the rotation: "Add" appends the
// chosen map, "Up" moves the chosen rotation entry forward, "Remove" takes it out, and leaving
// the page writes the rotation into the network settings file in its order.
TEST_F(MultiplayerPagesTest, TheRotationPageEditsTheRotationAndWritesItWhenLeft) {
    MissionList_Define({{1, "Tarn Valley", "SPLR"}, {2, "Two Hills", "MULT"}, {5, "Docks", "MULT"}, {7, "Yard", "MULT"}});
    NetManager_ClearRotation();
    NetManager_AddToRotation(2);
    auto lines = [](int nId) {
        ScrollListBox* pt = reinterpret_cast<ScrollListBox*>(LevelQTaskID_GetTask(nId));
        std::vector<std::string> az;
        for (int32 i = 0; i < pt->nLines; i++) az.push_back(pt->atLines[i].zShown);
        return az;
    };
    Open({VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}, 917);
    Open({VK_DOWN, VK_RETURN}, 926);
    EXPECT_EQ(lines(927), (std::vector<std::string>{"Two Hills", "Docks", "Yard"}));  // the single-player map is not
    EXPECT_EQ(lines(928), (std::vector<std::string>{"Two Hills"}));
    ScrollListBox* ptAvailable = reinterpret_cast<ScrollListBox*>(LevelQTaskID_GetTask(927));
    ScrollListBox* ptRotation = reinterpret_cast<ScrollListBox*>(LevelQTaskID_GetTask(928));
    auto add = [&](int nRow) {
        ClickRow(&ptAvailable->tWindow, ptAvailable->nLineHeight, nRow);
        Highlight("Add");
        Tap(VK_RETURN);
    };
    add(2);
    add(1);
    EXPECT_EQ(lines(928), (std::vector<std::string>{"Two Hills", "Yard", "Docks"}));
    ClickRow(&ptRotation->tWindow, ptRotation->nLineHeight, 2);
    Tick(ptManager);
    Highlight("Up");
    Tap(VK_RETURN);
    EXPECT_EQ(lines(928), (std::vector<std::string>{"Two Hills", "Docks", "Yard"}));
    ClickRow(&ptRotation->tWindow, ptRotation->nLineHeight, 0);
    Tick(ptManager);
    Highlight("Remove");
    Tap(VK_RETURN);
    EXPECT_EQ(lines(928), (std::vector<std::string>{"Docks", "Yard"}));
    Tap(VK_ESCAPE);
    ASSERT_GT(RunUntil(ptManager, MENUMANAGER_INTERACTIVE), 0);
    EXPECT_EQ(ptManager->nCurrentScreen, 917);
    std::ifstream tFile(NETCONFIG_FILE, std::ios::binary);
    std::string zFile((std::istreambuf_iterator<char>(tFile)), {});
    EXPECT_NE(zFile.find("lo activatemap 5\r\nlo activatemap 7\r\n"), std::string::npos) << zFile;
    EXPECT_EQ(zFile.find("lo activatemap 2"), std::string::npos) << zFile;
    NetManager_ClearRotation();
    Mission_FreeAll();
}
