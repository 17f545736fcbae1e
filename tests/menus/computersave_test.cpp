// The headquarters save page as a table of transitions: each case starts on the main choice, with
// the difficulty and the used slots it gives, walks a path of selections and ends in a state with
// the sounds it should have played; then an upload's timing and its one save request, and the
// slot files' names.
#include "computer_fixture.h"

#include "game/game.h"
#include "game/options/config.h"
#include "game/savegame.h"
#include "script/script.h"

namespace {

class ComputerSaveTest : public ComputerTest {
protected:
    void SetUp() override {
        ComputerTest::SetUp();
        std::filesystem::create_directories("savegames");
        nDifficulty = Config_GetActiveProfile()->eDifficulty;
        Script_RegisterIntFunction(SAVEGAME_INFO_NATIVE, SaveGame_NativeInfo, nullptr, -1);
    }
    void TearDown() override {
        Config_GetActiveProfile()->eDifficulty = nDifficulty;
        Script_UnregisterSymbol(SAVEGAME_INFO_NATIVE);
        ComputerTest::TearDown();
    }
    // A save in slot n as the game writes one: the header statement, then the end.
    static void UseSlot(int32 n) {
        char zFile[64];
        SaveGame_MakeSlotFileName(zFile, sizeof(zFile), Game_GetMission(), n);
        std::ofstream(zFile, std::ios::binary)
            << "SaveGameInfo(" << SAVEGAME_VERSION << ", " << Game_GetMission() << ", 3600);\r\nBreakScript();\r\n";
        Script_Compile(zFile);
    }
    ComputerSaveMenu* Page() { return ComputerSaveMenu_Get(); }
    void Select(int32 nId) {
        Activate(nId);
        Press();
    }
    int32 nDifficulty = 0;
};

}  // namespace

TEST_F(ComputerSaveTest, TheStateMachineFollowsItsTransitions) {
    const struct {
        const char* zName;
        int32 nDifficulty;
        int nUsedSlots;
        std::vector<int32> anPath;  // item ids selected in turn
        int32 eEnd;
        const char* zSound;  // played at least once
        int32 nLoadRequest;
    } atCases[] = {
        {"empty battery", 2, 0, {COMPUTERSAVE_ID_UPLOAD}, COMPUTERSAVE_MAIN, "mapcomp_06", 0},
        {"upload takes the first empty slot", 0, 2, {COMPUTERSAVE_ID_UPLOAD}, COMPUTERSAVE_UPLOADING, "mapcomp_01", 0},
        {"five used slots ask", 0, 5, {COMPUTERSAVE_ID_UPLOAD, COMPUTERSAVE_ID_SLOT + 1}, COMPUTERSAVE_CONFIRM,
         "mapcomp_01", 0},
        {"no goes back to the list", 1, 5,
         {COMPUTERSAVE_ID_UPLOAD, COMPUTERSAVE_ID_SLOT + 1, COMPUTERSAVE_ID_NO}, COMPUTERSAVE_UPLOAD, "mapcomp_02", 0},
        {"yes uploads", 1, 5, {COMPUTERSAVE_ID_UPLOAD, COMPUTERSAVE_ID_SLOT + 1, COMPUTERSAVE_ID_YES},
         COMPUTERSAVE_UPLOADING, "mapcomp_01", 0},
        {"cancel", 0, 5, {COMPUTERSAVE_ID_DOWNLOAD, COMPUTERSAVE_ID_CANCEL}, COMPUTERSAVE_MAIN, "mapcomp_02", 0},
        {"an empty slot downloads nothing", 0, 0, {COMPUTERSAVE_ID_DOWNLOAD, COMPUTERSAVE_ID_SLOT + 3},
         COMPUTERSAVE_DOWNLOAD, "mapcomp_06", 0},
        {"a used slot downloads", 0, 5, {COMPUTERSAVE_ID_DOWNLOAD, COMPUTERSAVE_ID_SLOT + 3}, COMPUTERSAVE_DOWNLOAD,
         "mapcomp_01", 4},
    };
    for (const auto& c : atCases) {
        std::filesystem::remove_all("savegames");
        std::filesystem::create_directories("savegames");
        Config_GetActiveProfile()->eDifficulty = c.nDifficulty;  // the slot files carry it
        for (int n = 0; n < c.nUsedSlots; n++) UseSlot(n);
        tPlayer = HumanPlayer{};
        Sounds().clear();
        ComputerMenu_Open(COMPUTER_PAGE_HQ);
        Tick();
        ASSERT_EQ(Page()->eState, COMPUTERSAVE_MAIN) << c.zName;
        for (int32 nId : c.anPath) Select(nId);
        EXPECT_EQ(Page()->eState, c.eEnd) << c.zName;
        EXPECT_GE(CountSound(c.zSound), 1) << c.zName;
        EXPECT_EQ(tPlayer.nLoadSlotRequest, c.nLoadRequest) << c.zName;
        EXPECT_EQ(tPlayer.nSaveSlotRequest, 0) << c.zName;
        QTask_Delete(&ComputerMenu_Get()->tQTask);
    }
}

TEST_F(ComputerSaveTest, AnUploadTakesAHundredTicksAndAsksForItsSaveOnce) {
    Config_GetActiveProfile()->eDifficulty = 0;  // five uploads
    UseSlot(0);
    ComputerMenu_Open(COMPUTER_PAGE_HQ);
    Tick();
    EXPECT_FLOAT_EQ(Page()->vBattery, 1.0f);
    Select(COMPUTERSAVE_ID_UPLOAD);  // slot 1 is the first empty one
    ASSERT_EQ(Page()->eState, COMPUTERSAVE_UPLOADING);
    EXPECT_EQ(Page()->nSlot, 1);
    int nTicks = 0;
    while (Page()->eState == COMPUTERSAVE_UPLOADING && nTicks < 200) Tick(), nTicks++;
    EXPECT_NEAR(nTicks, COMPUTERSAVE_UPLOAD_TICKS, 2);
    EXPECT_EQ(Page()->eState, COMPUTERSAVE_COMPLETE);
    EXPECT_EQ(tPlayer.nSavesUsed, 1);
    EXPECT_EQ(tPlayer.nSaveSlotPending, 2);
    EXPECT_FLOAT_EQ(Page()->vBattery, 0.8f);
    Ticks(COMPUTERSAVE_COMPLETE_TICKS);
    EXPECT_EQ(tPlayer.nSaveSlotRequest, 0);
    Tick();
    EXPECT_EQ(tPlayer.nSaveSlotRequest, 2);
    EXPECT_EQ(tPlayer.nQuickLoadSlot, 2);
    // The game takes the request; the page, still open, does not raise it again.
    tPlayer.nSaveSlotRequest = 0;
    Ticks(60);
    EXPECT_EQ(tPlayer.nSaveSlotRequest, 0);
}

TEST_F(ComputerSaveTest, SlotsNameTheProfilesSaveFilesAndShowTheirState) {
    UseSlot(2);
    ComputerMenu_Open(COMPUTER_PAGE_HQ);
    Tick();
    Select(COMPUTERSAVE_ID_DOWNLOAD);
    for (int32 n = 0; n < COMPUTERSAVE_SLOTS; n++) {
        const SaveSlot* s = reinterpret_cast<SaveSlot*>(Item(COMPUTERSAVE_ID_SLOT + n));
        ASSERT_NE(s, nullptr);
        char zFile[64];
        snprintf(zFile, sizeof(zFile), "savegames/%d-%d-%d-%d.zuv2avuv", (int)Config_GetActiveProfileIndex(),
                 (int)Config_GetDifficulty(), (int)Game_GetMission(), (int)n);
        EXPECT_STREQ(s->zFileName, zFile);
        EXPECT_EQ(s->isEmpty, n != 2);
        float x = 0.0f, y = 0.0f;
        SaveSlot_GetPosition(n, &x, &y);
        EXPECT_FLOAT_EQ(s->tItem.vY, y);
    }
    const MenuItemFields* f0 = MenuItem_GetFields(Item(COMPUTERSAVE_ID_SLOT));
    const MenuItemFields* f4 = MenuItem_GetFields(Item(COMPUTERSAVE_ID_SLOT + 4));
    EXPECT_EQ(f0->nUpId, COMPUTERSAVE_ID_CANCEL);
    EXPECT_EQ(f4->nDownId, COMPUTERSAVE_ID_CANCEL);
    EXPECT_EQ(ActiveId(), COMPUTERSAVE_ID_CANCEL);  // no slot used last
}

TEST_F(ComputerSaveTest, InMultiplayerThereIsNoUploadItem) {
    Game_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    ComputerMenu_Open(COMPUTER_PAGE_HQ);
    Tick();
    Tick();
    EXPECT_EQ(Item(COMPUTERSAVE_ID_UPLOAD), nullptr);
    EXPECT_NE(Item(COMPUTERSAVE_ID_DOWNLOAD), nullptr);
    Game_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
}
