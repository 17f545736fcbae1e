// Carry-over in the whole program: a generated campaign runs with a stand-in weapon handler in the
// game's carry-over slot; the player's weapons are written when a mission is complete and come
// back in the next mission's player, the restart reads them again, the network players' weapons
// go through a file per player at the end and the restart of a map. Missing and damaged files
// leave the level's own weapons and say so.
#include "game/carryover.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/app_fixture.h"
#include "app/flow.h"
#include "app/levelqtaskid.h"
#include "app/timer.h"
#include "base/qreference.h"
#include "base/warninglog.h"
#include "game/game.h"
#include "game/gameslots.h"
#include "game/options/config.h"
#include "net/gamemsg.h"
#include "net/netmanager.h"
#include "script/script.h"
#include "support/error_capture.h"
#include "support/fake_weapon_handler.h"
#include "support/mission_folder.h"
#include "support/slot_fake.h"
#include "task/qtask.h"

SLOTS_FAKE(Game, GameSlots, GAME_SLOTS);

namespace {

int64 g_nNow;
uint16 g_eHuman;
bool g_isDead, g_isCarryOver;
// The network players' bodies: made again, with the level's own weapons, when asked for after
// the restart took the old ones, as every client makes its body again after a restart.
QTaskRef* g_aptBodies[3];
bool g_aisBody[3];
std::vector<QTask*> g_tUpdated;  // humans whose weapon selection followed their carry-over

// The level's player: level task id 0, with the level's own pistol (weapon 1, 7 rounds).
const char* const kPlayerObjects = "Task_New(0, \"TestHuman\", \"\");\n";

class CarryOverGame : public ::testing::Test {
protected:
    void SetUp() override {
        g_nNow = 1000;
        App_SetSleepFunction([](uint32 nMilliseconds) { g_nNow += nMilliseconds; });
        Timer_SetClock([]() -> int64 { return g_nNow; });
        g_isDead = false;
        g_isCarryOver = true;
        g_tUpdated.clear();
    }
    void TearDown() override {
        Timer_SetClock(nullptr);
        App_SetSleepFunction(nullptr);
    }
    // The program over the missions (the first one's level loaded by zCmdLine's "Level<n>"), with
    // the stand-in handler and the human type registered before any level loads.
    void Start(const std::vector<MissionFolderEntry>& tMissions, const char* zCmdLine) {
        CompileMissions(MissionFolder_Write(tMissions));
        StartProgram(zCmdLine);
        FakeWeaponHandler_Register();
        g_eHuman = QTaskType_New("TestHuman", (int32)sizeof(QTask), QTask_GetBaseType(), 0, 0);
        QTask_LinkQTaskEventHandler(
            g_eHuman, QTASK_EVENT_CREATE,
            [](QTask* ptHuman, void*) { FakeWeaponHandler_Give(FakeWeaponHandler_New(ptHuman), 1, 7); }, __FILE__,
            __LINE__);
        tSlots.pfGetHumanType = [] { return g_eHuman; };
        tSlots.pfGetHumanPlayerType = [] { return g_eHuman; };
        tSlots.pfIsHumanDead = [](QTask*) { return g_isDead ? 1 : 0; };
        tSlots.pfIsWeaponsCarryOver = [](QTask*) { return g_isCarryOver ? 1 : 0; };
        tSlots.pfGetCarryOverHandler = FakeWeaponHandler_GetCarryOverHandler;
        tSlots.pfAfterCarryOverLoad = [](QTask* ptHuman) { g_tUpdated.push_back(ptHuman); };
        tSlots.Install();
        tErrors.Install();
    }
    void Stop() {
        for (QTask* ptClient : aptClients) QTask_Delete(ptClient);
        for (QTaskRef*& ptBody : g_aptBodies)
            if (ptBody) QReference_DeleteAndClear(&ptBody, &QTask_tQTaskRefMemPool);
        if (Game_GetGameTask()) QTask_Delete(Game_GetGameTask());
        QTaskType_Delete(g_eHuman);
        FakeWeaponHandler_Unregister();
        Game_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        App_Shutdown();
    }
    void Frames(int nPasses) {
        for (int i = 0; i < nPasses && App_IsRunning(); i++) {
            App_Frame();
            g_nNow++;
        }
    }
    static QTask* Player() { return LevelQTaskID_GetTask(0); }
    static std::string PlayerFile(int32 nMission) {
        char zFile[64];
        CarryOver_MakePlayerFile(zFile, sizeof(zFile), Config_GetActiveProfileIndex(), Config_GetDifficulty(),
                                 nMission);
        return zFile;
    }
    static std::string Read(const std::string& zFile) {
        std::ifstream tIn(zFile, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(tIn), {});
    }
    static bool IsWarned(const std::string& zText) {
        for (const std::string& z : ErrorCapture::Warnings())
            if (z.find(zText) != std::string::npos) return true;
        return false;
    }
    // Three network players; the second has no body (a spectator).
    void JoinPlayers() {
        for (int i = 0; i < 3; i++) {
            GMCreatePlayer tCreate{};
            tCreate.nNetworkId = i + 1;
            aptClients.push_back(
                QTask_New(Flow_GetNetManager(), NetworkClient_GetTaskType(), &tCreate, __FILE__, __LINE__));
            g_aisBody[i] = i != 1;
        }
        tSlots.pfGetClientHuman = [](QTask* ptClient) -> QTask* {
            const int32 i = reinterpret_cast<NetworkClient*>(ptClient)->nNetworkId - 1;
            if (!g_aisBody[i]) return nullptr;
            QTask* ptBody = g_aptBodies[i] ? (QTask*)QReference_GetObjectOrNull(g_aptBodies[i]) : nullptr;
            if (ptBody) return ptBody;
            if (g_aptBodies[i]) QReference_DeleteAndClear(&g_aptBodies[i], &QTask_tQTaskRefMemPool);
            ptBody = QTask_New(Game_ptGame->ptLevelTask, g_eHuman, nullptr, __FILE__, __LINE__);
            g_aptBodies[i] = QTaskRef_New(ptBody, __FILE__, __LINE__);
            return ptBody;
        };
        tSlots.Install();
    }
    static QTask* Body(int i) { return Game_GetSlots()->pfGetClientHuman(ClientOf(i)); }
    static QTask* ClientOf(int i) {
        QTask* p = QTask_GetFirstChildOfType(Flow_GetNetManager(), NetworkClient_GetTaskType());
        while (p && i-- > 0) p = QTask_GetNextSiblingOfType(p, NetworkClient_GetTaskType());
        return p;
    }
    ScopedWorkFolder tFolder;
    GameSlotsFake tSlots;
    ErrorCapture tErrors;
    std::vector<QTask*> aptClients;
};

TEST(CarryOverFiles, NamesFollowProfileDifficultyMissionAndPlayer) {
    struct {
        int32 a, b, c;
        const char* zPlayer;
    } const atCases[] = {
        {0, 1, 2, "savegames/missions/co000102.qsc"},
        {3, 2, 15, "savegames/missions/co030215.qsc"},
    };
    for (const auto& t : atCases) {
        char zFile[64];
        CarryOver_MakePlayerFile(zFile, sizeof(zFile), t.a, t.b, t.c);
        EXPECT_STREQ(zFile, t.zPlayer);
    }
    char zFile[64];
    CarryOver_MakeClientFile(zFile, sizeof(zFile), 1, 0);
    EXPECT_STREQ(zFile, "savegames/missions/comp0100.qsc");
    CarryOver_MakeClientFile(zFile, sizeof(zFile), 12, 3);
    EXPECT_STREQ(zFile, "savegames/missions/comp1203.qsc");
}

// The end of a mission writes the living player's weapons under the next mission; the next level's
// player gets them, and gets them again at each restart while it carries weapons over.
TEST_F(CarryOverGame, WeaponsGoFromACompleteMissionIntoTheNextPlayer) {
    Start({{1, kPlayerObjects}, {2, kPlayerObjects}}, "Level1 Window");
    Frames(1);
    ASSERT_NE(Game_GetGameTask(), nullptr);
    ASSERT_NE(Player(), nullptr);
    EXPECT_EQ(FakeWeaponHandler_Contents(Player()), "active -1: 1x7");
    QTask* ptHandler = FakeWeaponHandler_Of(Player());
    FakeWeaponHandler_Give(ptHandler, 1, 2);
    FakeWeaponHandler_Give(ptHandler, 3, 30);
    FakeWeaponHandler_Activate(ptHandler, 3);
    Game_SetLevelComplete(1);
    Frames(100);  // the game's tick ends the mission and loads the next one
    ASSERT_EQ(Game_GetMission(), 2);
    ASSERT_NE(Player(), nullptr);
    EXPECT_EQ(FakeWeaponHandler_Types().nSettles, 1);  // the current weapon was settled before writing
    EXPECT_EQ(FakeWeaponHandler_Contents(Player()), "active 3: 1x2 3x30");
    const std::string zScript = Read(PlayerFile(2));
    EXPECT_EQ(zScript.rfind("SaveGameInfo(63, 2, 0);\r\nBreakScript();\r\n", 0), 0u) << zScript;
    const std::string zProgram = Read(PlayerFile(2).substr(0, PlayerFile(2).size() - 4) + ".qvm");
    EXPECT_FALSE(zProgram.empty());
    EXPECT_EQ(zProgram.find("Yohoo!"), std::string::npos);  // no tag text
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("savegames/missions"), {}), 2);  // no leftovers

    FakeWeaponHandler_Give(FakeWeaponHandler_Of(Player()), 3, 1);
    Game_RestartLevel();
    EXPECT_EQ(FakeWeaponHandler_Contents(Player()), "active 3: 1x2 3x30");
    g_isCarryOver = false;  // a level that does not carry weapons over ignores the file
    Game_RestartLevel();
    EXPECT_EQ(FakeWeaponHandler_Contents(Player()), "active -1: 1x7");
    EXPECT_TRUE(ErrorCapture::Warnings().empty());
    Stop();
}

// A program without the weapon handler leaves its slot empty: the report names it, no file is
// written (none that would stand for weapons it does not hold), and the program says so once.
TEST_F(CarryOverGame, WithoutAWeaponHandlerNothingIsWrittenAndThatIsSaidOnce) {
    Start({{1, kPlayerObjects}, {2, kPlayerObjects}}, "Level1 Window");
    tSlots.pfGetCarryOverHandler.Unbind();
    tSlots.InstallAlone();
    testing::internal::CaptureStderr();
    Frames(1);  // the load finds nothing to read into

    ASSERT_NE(Player(), nullptr);
    std::vector<std::string> azEmpty;
    Slots_EnumerateEmpty(
        Game_GetSlotTable(),
        [](const char*, const SlotInfo* pt, void* px) { static_cast<std::vector<std::string>*>(px)->push_back(pt->zName); },
        &azEmpty);
    EXPECT_NE(std::find(azEmpty.begin(), azEmpty.end(), "pfGetCarryOverHandler"), azEmpty.end());
    CarryOver_SavePlayer(2);
    CarryOver_SavePlayer(2);
    const std::string zSaid = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(std::filesystem::exists("savegames/missions"));
    const std::string zLine = "zul2: carrying weapons over between missions is not built yet\n";
    EXPECT_NE(zSaid.find(zLine), std::string::npos) << zSaid;
    EXPECT_EQ(zSaid.find(zLine, zSaid.find(zLine) + 1), std::string::npos) << zSaid;
    Stop();
}

// A dead player writes nothing, and the file of an earlier try stays as it was.
TEST_F(CarryOverGame, ADeadPlayerKeepsTheEarlierFile) {
    Start({{1, kPlayerObjects}, {2, kPlayerObjects}}, "Level1 Window");
    Frames(1);
    ASSERT_NE(Player(), nullptr);
    g_isDead = true;
    CarryOver_SavePlayer(2);
    EXPECT_FALSE(std::filesystem::exists(PlayerFile(2)));
    g_isDead = false;
    CarryOver_SavePlayer(2);
    const std::string zEarlier = Read(PlayerFile(2));
    EXPECT_NE(zEarlier.find("1, 7"), std::string::npos) << zEarlier;
    FakeWeaponHandler_Give(FakeWeaponHandler_Of(Player()), 1, 0);
    g_isDead = true;
    CarryOver_SavePlayer(2);
    EXPECT_EQ(Read(PlayerFile(2)), zEarlier);
    Stop();
}

// A file that cannot be written is a warning, not a success.
TEST_F(CarryOverGame, AFileThatCannotBeWrittenIsAWarning) {
    Start({{1, kPlayerObjects}, {2, kPlayerObjects}}, "Level1 Window");
    Frames(1);
    ASSERT_NE(Player(), nullptr);
    std::ofstream("savegames") << "a file where the folder should be";
    testing::internal::CaptureStderr();
    CarryOver_SavePlayer(2);
    const std::string zSaid = testing::internal::GetCapturedStderr();
    EXPECT_NE(zSaid.find("could not be written to '" + PlayerFile(2) + "'"), std::string::npos) << zSaid;
    EXPECT_TRUE(IsWarned("Carry-over: '" + PlayerFile(2) + "' could not be written"));
    Stop();
}

// A missing file and every kind of damaged one leave the level's own weapons, untouched, and are
// reported; a damaged file is refused as a whole.
TEST_F(CarryOverGame, MissingOrDamagedFilesLeaveTheLevelsWeapons) {
    Start({{2, kPlayerObjects}}, "Level2 Window");
    testing::internal::CaptureStderr();
    Frames(1);
    const std::string zSaid = testing::internal::GetCapturedStderr();
    ASSERT_NE(Player(), nullptr);
    EXPECT_NE(zSaid.find("no file '" + PlayerFile(2) + "'"), std::string::npos) << zSaid;
    EXPECT_EQ(FakeWeaponHandler_Contents(Player()), "active -1: 1x7");
    const std::string zHead = "SaveGameInfo(63, 2, 0);\r\nBreakScript();\r\n";
    const std::string zGood = "DefineTaskState(0, \"TestHuman\", 1, \"TestWeaponHandler\", 0, -1, 3);\r\n";
    const std::string azDamaged[] = {
        "DefineTaskState(0, \"TestHuman\", 1,",                                      // cut short
        "SaveGameInfo(62, 2, 0);\r\nBreakScript();\r\n" + zGood,                       // an older version
        "SaveGameInfo(63);\r\nBreakScript();\r\n" + zGood,                             // no full header
        zHead + zGood + "DefineTaskState(0, \"TestHuman\", 1, \"NoSuchType\", 0, -1, 1);\r\n",  // half good
        zHead + zGood + "DefineTaskState(0, \"TestHuman\", 2, \"TestWeaponHandler\", 0, \"TestWeaponItem\", 0, -1);\r\n",
    };
    WarningLog_SetShowRepeated(1);  // one file damaged in turn in every way: each time said
    for (const std::string& zText : azDamaged) {
        std::filesystem::create_directories("savegames/missions");
        std::ofstream(PlayerFile(2), std::ios::binary) << zText;
        Script_Compile(PlayerFile(2).c_str());
        ErrorCapture::Warnings().clear();
        Game_RestartLevel();
        EXPECT_EQ(FakeWeaponHandler_Contents(Player()), "active -1: 1x7") << zText;
        EXPECT_TRUE(IsWarned("Carry-over: '" + PlayerFile(2) + "' is damaged")) << zText;
    }
    WarningLog_SetShowRepeated(0);
    // The good part alone runs.
    std::ofstream(PlayerFile(2), std::ios::binary) << zHead + zGood;
    Script_Compile(PlayerFile(2).c_str());
    Game_RestartLevel();
    EXPECT_EQ(FakeWeaponHandler_Contents(Player()), "active 3: 1x7");
    Stop();
}

// Multiplayer: each player with a body gets a file of the current map at its end and at a restart,
// numbered in client order (a spectator takes no number); after the restart the bodies made again
// get their own weapons back, and their weapon selection follows.
TEST_F(CarryOverGame, NetworkPlayersKeepTheirWeaponsAcrossARestart) {
    Start({{1, ""}}, "Window");
    Game_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    Game_SetMission(1);
    ASSERT_NE(Game_New(Flow_GetFlow(), nullptr), nullptr);
    JoinPlayers();
    QTask* ptFirst = Body(0);
    QTask* ptThird = Body(2);
    ASSERT_NE(ptFirst, nullptr);
    ASSERT_NE(ptThird, nullptr);
    FakeWeaponHandler_Give(FakeWeaponHandler_Of(ptFirst), 4, 40);
    FakeWeaponHandler_Give(FakeWeaponHandler_Of(ptThird), 5, 50);
    FakeWeaponHandler_Activate(FakeWeaponHandler_Of(ptThird), 5);

    Game_RestartLevel();  // writes every body's file, takes the bodies with the level's objects
    EXPECT_TRUE(std::filesystem::exists("savegames/missions/comp0100.qsc"));
    EXPECT_TRUE(std::filesystem::exists("savegames/missions/comp0101.qsc"));
    EXPECT_FALSE(std::filesystem::exists("savegames/missions/comp0102.qsc"));
    EXPECT_EQ(FakeWeaponHandler_Types().nSettles, 0);  // a network body is written as it is
    CarryOver_LoadAllPlayers(1);
    EXPECT_NE(Body(0), ptFirst);  // made again
    EXPECT_EQ(FakeWeaponHandler_Contents(Body(0)), "active -1: 1x7 4x40");
    EXPECT_EQ(FakeWeaponHandler_Contents(Body(2)), "active 5: 1x7 5x50");
    EXPECT_EQ(g_tUpdated, (std::vector<QTask*>{Body(0), Body(2)}));

    // The end of the map writes them again, before the map changes.
    FakeWeaponHandler_Give(FakeWeaponHandler_Of(Body(2)), 5, 1);
    Game_SetLevelComplete(1);
    QTask_TriggerQTaskEventNoContext(Game_GetGameTask(), QTASK_EVENT_RUN);
    EXPECT_NE(Read("savegames/missions/comp0101.qsc").find("5, 1"), std::string::npos);
    Flow_SetRequest(0);
    Stop();
}

}  // namespace
