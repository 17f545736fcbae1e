// Save games in the whole program: a generated mission runs, the level is saved into a slot,
// changed and loaded back; damaged and invalid saves change nothing; a save that fails keeps the
// slot's last save; the slot list, the newest slot and the menus' natives.
#include "game/options/language.h"
#include "game/savegame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "app/app.h"
#include "app/app_fixture.h"
#include "app/levelqtaskid.h"
#include "app/serialize.h"
#include "app/taskparams.h"
#include "app/timer.h"
#include "base/file.h"
#include "game/gameslots.h"
#include "game/options/config.h"
#include "game/game.h"
#include "script/script.h"
#include "support/error_capture.h"
#include "support/mission_folder.h"
#include "support/slot_fake.h"
#include "task/qtask.h"

// Runs saving and loading against a real level of a generated mission. SetUp starts the program
// and adds two test tasks to the level, a player and a knob, each with one saved number. A test
// sets the numbers, saves, changes them and loads, and the numbers then tell whether the load took
// effect. The slots log status messages, the clearing of mines and list box lines in g_tCalls, so
// a test can check what happened and in which order. Time comes from g_nNow, which only sleeping
// moves on.
SLOTS_FAKE(Game, GameSlots, GAME_SLOTS);

namespace {

// The QTask must stay the first member: the tests get a QTask pointer from the task system and
// cast it to Knob.
struct Knob {
    QTask tQTask;
    int32 nValue;
};

std::vector<std::string> g_tCalls;
int64 g_nNow;
// g_eBroken is 0 while no test has made a third type; TearDown deletes the type only when it is
// set.
uint16 g_ePlayer, g_eKnob, g_eBroken;
ParamList* g_ptKnobList;
// Makes the slot report an undefined player type, so a save finds no player.
bool g_isNoPlayer;

class SaveGameLevel : public ::testing::Test {
protected:
    ScopedWorkFolder tFolder;
    void SetUp() override {
        g_nNow = 1000;
        // Sleeping moves the clock on instead of waiting, so frame timing takes no real time and
        // is the same on each run.
        App_SetSleepFunction([](uint32 nMilliseconds) { g_nNow += nMilliseconds; });
        Timer_SetClock([]() -> int64 { return g_nNow; });
        CompileMissions(MissionFolder_Write({{1, ""}}));
        std::filesystem::create_directory("savegames");
        StartProgram("Level1 Window");
        // One frame has to run before the check, since the level tasks below hang from the game
        // task's level.
        App_Frame();
        ASSERT_NE(Game_GetGameTask(), nullptr);
        g_ptKnobList = ParamList_New(1);
        // The one parameter both types share. Its offset is the place of nValue in Knob, which is
        // how the serializer finds the number.
        ParamList_Add(g_ptKnobList, ParamType_Int32(), "Value", (int32)offsetof(Knob, nValue), PARAM_FLAGS_ALL,
                      nullptr);
        g_ePlayer = QTaskType_New("TestPlayer", (int32)sizeof(Knob), QTask_GetBaseType(), 0, 0);
        g_eKnob = QTaskType_New("TestKnob", (int32)sizeof(Knob), QTask_GetBaseType(), 0, 0);
        // Both types answer the event by storing the shared list through px, which points to the
        // asker's ParamList pointer.
        for (uint16 e : {g_ePlayer, g_eKnob})
            QTask_LinkQTaskEventHandler(e, Serialize_GetSerializeParameterListEvent(),
                                        [](QTask*, void* px) { *(ParamList**)px = g_ptKnobList; }, __FILE__, __LINE__);
        ptPlayer = QTask_New(Game_ptGame->ptLevelTask, g_ePlayer, nullptr, __FILE__, __LINE__);
        ptKnob = QTask_New(Game_ptGame->ptLevelTask, g_eKnob, nullptr, __FILE__, __LINE__);
        // These numbers identify the tasks in a save: DefineTaskState(1, ...) in a later test
        // means the knob.
        LevelQTaskID_Set(0, ptPlayer);
        LevelQTaskID_Set(1, ptKnob);
        tSlots.pfGetHumanPlayerType = [] { return g_isNoPlayer ? (uint16)QTASK_TYPE_UNDEFINED : g_ePlayer; };
        // The mission time is taken from the player's number, so setting Value(ptPlayer) sets the
        // time in the save's header.
        tSlots.pfGetMissionTime = [](QTask* p) { return reinterpret_cast<Knob*>(p)->nValue; };
        tSlots.pfShowStatusMessage = [](const char* z) { g_tCalls.push_back(z); };
        tSlots.pfDeleteMines = [] { g_tCalls.push_back("clear"); };
        tSlots.pfAddScrollListBoxLine = [](int32 nKey, const char* z, int isKey) {
            g_tCalls.push_back(std::to_string(nKey) + (isKey ? " key " : " ") + z);
        };
        tSlots.Install();
        // Drops anything logged during start-up, so that each test sees only its own calls.
        g_tCalls.clear();
    }
    void TearDown() override {
        for (QTask* p : {ptKnob, ptPlayer}) {
            // TearDown also runs when an assertion stopped SetUp early, and then the tasks were
            // never made.
            if (!p) continue;
            LevelQTaskID_ClearTask(p);
            QTask_Delete(p);
        }
        // The types go after their tasks, and the parameter list after the types whose handlers
        // hand it out.
        QTaskType_Delete(g_eKnob);
        QTaskType_Delete(g_ePlayer);
        if (g_eBroken) QTaskType_Delete(g_eBroken);
        g_eBroken = 0;
        ParamList_Free(g_ptKnobList);
        App_Shutdown();
        Timer_SetClock(nullptr);
        App_SetSleepFunction(nullptr);
    }
    static int32& Value(QTask* p) { return reinterpret_cast<Knob*>(p)->nValue; }
    static std::string SlotFile(int32 nSlot) {
        char zFile[64];
        SaveGame_MakeSlotFileName(zFile, sizeof(zFile), Game_nMission, nSlot);
        return zFile;
    }
    // The compiled program lies beside the script under the same name, with everything from the
    // last dot replaced by ".qvm".
    static std::string ProgramFile(int32 nSlot) {
        std::string zFile = SlotFile(nSlot);
        return zFile.substr(0, zFile.rfind('.')) + ".qvm";
    }
    static std::string Read(const std::string& zFile) {
        std::ifstream tIn(zFile, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(tIn), {});
    }
    // A save as the program writes it: the script and its program.
    static void Write(const std::string& zFile, const std::string& zText) {
        // The stream is a temporary that closes at the end of this statement, so the text is
        // complete on disk when the compiler reads it.
        std::ofstream(zFile, std::ios::binary) << zText;
        Script_Compile(zFile.c_str());
    }
    GameSlotsFake tSlots;
    QTask* ptPlayer = nullptr;
    QTask* ptKnob = nullptr;
};

TEST_F(SaveGameLevel, SavedLevelComesBackFromItsSlot) {
    Value(ptPlayer) = 3600;  // the mission time
    Value(ptKnob) = 5;
    Game_SaveGame(2);
    // The name is profile, difficulty, mission and slot joined by dashes: mission 1 and slot 2
    // give the "-1-2" before the ending.
    EXPECT_EQ(SlotFile(2), "savegames/" + std::to_string(Config_GetActiveProfileIndex()) + "-" +
                               std::to_string(Config_GetDifficulty()) + "-1-2.zuv2avuv");
    std::string zText = Read(SlotFile(2));
    // The header statement has to lead the file: version 63, mission 1 and the 3600 ticks set on
    // the player.
    EXPECT_EQ(zText.rfind("SaveGameInfo(63, 1, 3600);\r\nBreakScript();\r\n", 0), 0u) << zText;
    EXPECT_TRUE(std::filesystem::exists(ProgramFile(2)));
    // Both numbers are changed after the save, so finding the old ones again proves that the load
    // wrote them.
    Value(ptKnob) = 9;
    Value(ptPlayer) = 0;
    EXPECT_EQ(Game_LoadGame(2), 1);
    EXPECT_EQ(Value(ptKnob), 5);
    EXPECT_EQ(Value(ptPlayer), 3600);
    EXPECT_EQ(g_tCalls, (std::vector<std::string>{"Saving complete", "clear", "Loading complete"}));

    SaveGameHeader tHeader;
    ASSERT_TRUE(SaveGame_ReadFile(&tHeader, SlotFile(2).c_str(), 1, nullptr));
    EXPECT_EQ(tHeader.nVersion, 63);
    EXPECT_EQ(tHeader.nMission, 1);
    EXPECT_EQ(tHeader.nTime, 3600);
    char zText2[64];
    SaveGame_FormatMissionTime(&tHeader, zText2, sizeof(zText2));
    // The texts are the language pack's (our content's English ones).
    const std::string zMissionTime = Language_GetText("menusystem/Mission Time");
    // 3600 ticks at 30 per second are 120 seconds.
    EXPECT_EQ(zText2, zMissionTime + ": 0:02:00");
    // Only the files of the save are left in the folder.
    int32 nFiles = 0;
    for (auto& t : std::filesystem::directory_iterator("savegames")) nFiles += t.is_regular_file();
    // The script and its program; a leftover temporary file would make it three.
    EXPECT_EQ(nFiles, 2);
}

// A save that cannot be written complete reports failure and leaves the slot's last save as it was.
TEST_F(SaveGameLevel, FailedSaveKeepsTheLastSave) {
    Value(ptKnob) = 5;
    Game_SaveGame(5);
    std::string zBefore = Read(SlotFile(5));
    // A task whose statement does not compile.
    g_eBroken = QTaskType_New("TestBroken", (int32)sizeof(QTask), QTask_GetBaseType(), 0, 0);
    // The handler writes text with unclosed brackets into the save itself, so the failure comes
    // when the written script is compiled.
    QTask_LinkQTaskEventHandler(g_eBroken, Serialize_GetSerializeEvent(),
                                [](QTask*, void* px) { File_Printf(((SerializeWriter*)px)->ptFile, "Broken((((;\r\n"); },
                                __FILE__, __LINE__);
    QTask* ptBroken = QTask_New(Game_ptGame->ptLevelTask, g_eBroken, nullptr, __FILE__, __LINE__);
    // A different number from the 5 already saved: if the failed save replaced the slot, the load
    // at the end would bring back 7.
    Value(ptKnob) = 7;
    Game_SaveGame(5);
    // Gone before the load below, so that the level holds only tasks that serialize properly.
    QTask_Delete(ptBroken);
    // Slots count from 0, so this number is one past the last.
    Game_SaveGame(SAVEGAME_SLOTS);  // no such slot
    g_isNoPlayer = true;
    Game_SaveGame(4);  // no player
    g_isNoPlayer = false;
    EXPECT_EQ(g_tCalls, (std::vector<std::string>{"Saving complete", "Saving failed", "Saving failed", "Saving failed"}));
    EXPECT_EQ(Read(SlotFile(5)), zBefore);
    EXPECT_FALSE(std::filesystem::exists(SlotFile(4)));
    std::vector<std::string> tFiles;
    for (auto& t : std::filesystem::directory_iterator("savegames")) tFiles.push_back(t.path().filename().string());
    std::sort(tFiles.begin(), tFiles.end());
    // substr(10) cuts off "savegames/", which leaves the bare names that the folder listing gives.
    EXPECT_EQ(tFiles, (std::vector<std::string>{ProgramFile(5).substr(10), SlotFile(5).substr(10)}));
    // The earlier save must still load, not just look the same on disk.
    EXPECT_EQ(Game_LoadGame(5), 1);
    EXPECT_EQ(Value(ptKnob), 5);
}

// A program killed in the middle of writing a save leaves the slot's last save, which still loads.
TEST_F(SaveGameLevel, SaveSurvivesAProgramKilledMidSave) {
    Value(ptKnob) = 5;
    Game_SaveGame(0);
    g_eBroken = QTaskType_New("TestKilled", (int32)sizeof(QTask), QTask_GetBaseType(), 0, 0);
    QTask_LinkQTaskEventHandler(g_eBroken, Serialize_GetSerializeEvent(),
                                [](QTask*, void* px) {
                                    File_Printf(((SerializeWriter*)px)->ptFile, "DefineTaskState(1, \"Test");
                                    // Pushes the half statement out of the buffer first; otherwise
                                    // the kill could leave nothing of it in the file.
                                    File_SyncWithFlags(((SerializeWriter*)px)->ptFile, FILE_SYNC_FLUSH);
                                    // SIGKILL cannot be caught, so no clean-up code gets a chance
                                    // to tidy the file.
                                    raise(SIGKILL);
                                },
                                __FILE__, __LINE__);
    QTask* ptKiller = QTask_New(Game_ptGame->ptLevelTask, g_eBroken, nullptr, __FILE__, __LINE__);
    Value(ptKnob) = 7;
    // The child is a copy of the running program and dies in its save, while the parent and its
    // level live on to check the files.
    pid_t nChild = fork();
    ASSERT_GE(nChild, 0);
    if (nChild == 0) {
        Game_SaveGame(0);
        // Reached only if the save was not killed. _exit ends the child here, without exit
        // handlers and without going on as a second test run.
        _exit(0);
    }
    int nStatus = 0;
    ASSERT_EQ(waitpid(nChild, &nStatus, 0), nChild);
    // Proves that the kill happened during the save; a child that got to _exit would fail here.
    ASSERT_TRUE(WIFSIGNALED(nStatus));
    QTask_Delete(ptKiller);
    EXPECT_EQ(Game_LoadGame(0), 1);
    // The knob held 7 in both processes when the child saved, so 5 can only come from the earlier
    // save.
    EXPECT_EQ(Value(ptKnob), 5);
}

// A save whose statements do not fit the level is refused before anything is cleared; headers
// with an old version or too few arguments are no saves at all.
TEST_F(SaveGameLevel, DamagedAndInvalidSavesChangeNothing) {
    const struct {
        const char* zText;
        int isValid;
    } atCases[] = {
        {"SaveGameInfo(63, 1, 30);\r\nBreakScript();\r\n", 1},
        {"SaveGameInfo(62, 1, 30);\r\nBreakScript();\r\n", 0},
        {"SaveGameInfo(63, 1);\r\nBreakScript();\r\n", 0},
        {"BreakScript();\r\n", 0},
    };
    // The cases are a good header, an old version, a missing time and no header at all. Reading
    // the header and loading the game must agree on each of them.
    for (const auto& t : atCases) {
        Write(SlotFile(1), t.zText);
        SaveGameHeader tHeader;
        EXPECT_EQ(SaveGame_ReadFile(&tHeader, SlotFile(1).c_str(), 1, nullptr), t.isValid) << t.zText;
        EXPECT_EQ(Game_LoadGame(1), t.isValid) << t.zText;
    }
    // Only the first case leaves a trace. The other three return 0 without clearing anything and
    // without a message.
    EXPECT_EQ(g_tCalls, (std::vector<std::string>{"clear", "Loading complete"}));
    g_tCalls.clear();
    Value(ptKnob) = 4;
    // The first statement fits the knob and would set it to 8, but the second names an unknown
    // type. The load must refuse both together: the knob stays at 4 and no "clear" is logged.
    Write(SlotFile(1), "SaveGameInfo(63, 1, 30);\r\nBreakScript();\r\n"
                       "DefineTaskState(1, \"TestKnob\", 0, 1, 8);\r\n"
                       "DefineTaskState(1, \"NoSuchType\", 0, 1, 8);\r\n");
    EXPECT_EQ(Game_LoadGame(1), 0);
    EXPECT_EQ(Value(ptKnob), 4);
    EXPECT_EQ(g_tCalls, std::vector<std::string>{"Loading failed"});
    EXPECT_EQ(Game_LoadGame(3), 0);  // no file
}

// The header reaches the statement as the native's context: a program that has lost the native
// cannot read a save and says which symbol it misses.
TEST_F(SaveGameLevel, ReadingASaveNeedsTheHeaderNative) {
    // Saved while the native is still registered, so only the reading can fail.
    Game_SaveGame(2);
    Script_UnregisterSymbol(SAVEGAME_INFO_NATIVE);
    {
        // The capture covers this block only; inside it the fatal error arrives as an ErrorExit
        // that the test can catch.
        ErrorCapture tCapture;
        SaveGameHeader tHeader;
        EXPECT_THROW(SaveGame_ReadFile(&tHeader, SlotFile(2).c_str(), 1, nullptr), ErrorExit);
        ASSERT_FALSE(ErrorCapture::Fatal().empty());
        EXPECT_EQ(ErrorCapture::Fatal().back(), "Fatal error:\n\nScript_SetSymbolContext(): Symbol not found: SaveGameInfo");
    }
    // Registered again, after which the same file loads: the save itself was never at fault.
    Script_RegisterIntFunction(SAVEGAME_INFO_NATIVE, SaveGame_NativeInfo, nullptr, -1);
    EXPECT_EQ(Game_LoadGame(2), 1);
    // Outside a read the statement has no header to fill.
    EXPECT_EQ(Script_EvaluateInt("SaveGameInfo(63, 1, 30)"), 0);
}

TEST_F(SaveGameLevel, SlotListNewestSlotAndNatives) {
    // No save has been made yet, so there is no newest slot.
    EXPECT_EQ(Script_EvaluateInt("Game_GetNewestSaveGameSlot()"), SAVEGAME_NO_SLOT);
    for (int32 nSlot : {1, 3, 5}) Game_SaveGame(nSlot);
    // Equal times: the lower slot wins; a later time wins.
    auto tTime = std::filesystem::file_time_type::clock::now();
    // A save's program keeps the time of its script: an older program would not run.
    auto SetTime = [](int32 nSlot, std::filesystem::file_time_type t) {
        std::filesystem::last_write_time(SlotFile(nSlot), t);
        std::filesystem::last_write_time(ProgramFile(nSlot), t);
    };
    for (int32 nSlot : {1, 3, 5}) SetTime(nSlot, tTime);
    EXPECT_EQ(Script_EvaluateInt("Game_GetNewestSaveGameSlot()"), 1);
    SetTime(3, tTime + std::chrono::seconds(5));
    int32 nSlot = -1;
    EXPECT_TRUE(SaveGame_FindNewestSlot(&nSlot));
    EXPECT_EQ(nSlot, 3);
    EXPECT_EQ(Script_EvaluateInt("Game_GetNumberOfValidSaveGames(1)"), 2);  // the quicksave not counted
    EXPECT_EQ(Script_EvaluateInt("Game_GetNumberOfValidSaveGames(2)"), 0);
    g_tCalls.clear();
    Script_EvaluateInt("Game_FillSaveGameScrollListBox()");
    // One line for each of the three saves and one to restart the mission.
    ASSERT_EQ(g_tCalls.size(), 4u);
    EXPECT_EQ(g_tCalls[0].rfind("1 (", 0), 0u) << g_tCalls[0];
    const std::string zMissionTime = Language_GetText("menusystem/Mission Time");
    EXPECT_NE(g_tCalls[0].find(") " + zMissionTime + ": 0:00:00"), std::string::npos) << g_tCalls[0];
    EXPECT_NE(g_tCalls[2].find(std::string(") [") + Language_GetText("menusystem/Quicksave") + "] " + zMissionTime),
              std::string::npos)
        << g_tCalls[2];
    EXPECT_EQ(g_tCalls[3], std::string("12345678 key ") + Language_GetText("menusystem/Restart Mission"));
    Script_EvaluateInt("Game_SetMenuLoadFromSlot(4)");
    EXPECT_EQ(Game_nLoadSlot, 4);
    // The key of the restart line is not a slot number; choosing it leaves -1, so no slot is
    // loaded.
    Script_EvaluateInt("Game_SetMenuLoadFromSlot(12345678)");
    EXPECT_EQ(Game_nLoadSlot, -1);
}

TEST(SaveGameText, TicksFormatAsHoursMinutesSeconds) {
    const struct {
        int32 nTicks;
        // 30 ticks make a second and the remainder is dropped: 1799 / 30 is 59.97 and shows 59,
        // and 111030 ticks are 3701 seconds, or 1:01:41.
        const char* zText;
    } atCases[] = {{0, "0:00:00"}, {30, "0:00:01"}, {1799, "0:00:59"}, {108000, "1:00:00"}, {111030, "1:01:41"}};
    for (const auto& t : atCases) {
        char z[32];
        Game_FormatTicks(t.nTicks, z, sizeof(z));
        EXPECT_STREQ(z, t.zText);
    }
}

}  // namespace
