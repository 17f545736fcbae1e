// The network settings: defaults, the file's round trip, comments, limits and refused callers.
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "app/console.h"
#include "app/debugconsole.h"
#include "game/options/netconfig.h"
#include "game_fixture.h"
#include "support/file_size_limit.h"
#include "support/two_writers.h"

// Drives the network settings through their three entrances: the config file, the script natives
// and the debug console. The fixture fills the settings' slots with lambdas over these statics, so
// a test picks the caller and its standing and sees the bandwidth passed on. Settings live in the
// global NetConfig_tSettings, which SetUp puts back to defaults before each test. Files go through
// ScratchFolder, and a save is judged both by what it leaves on disk and by what a later load
// reads back. With -1 as caller the commands below are carried out without authentication.
static int32 g_nCaller = -1;
static int g_isClient = 0;
static int g_isAuthenticated = 0;
// Only the slot's lambda writes this. The command raises negative values to 0, so -100 cannot come
// from it, and the 0 expected later shows that the slot was really called.
static int32 g_nBandwidthSent = -100;

SLOTS_FAKE(NetConfig, NetConfigSlots, NETCONFIG_SLOTS);

class NetConfigTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        g_nCaller = -1;
        g_isClient = 0;
        g_isAuthenticated = 0;
        // The lambdas read the statics when they are called, so a test can change the caller
        // halfway and the next command sees it.
        tSlots.pfGetCaller = [] { return g_nCaller; };
        tSlots.pfIsClient = [] { return g_isClient; };
        tSlots.pfIsAuthenticated = [](int32) { return g_isAuthenticated; };
        tSlots.pfSetLocalBandwidth = [](int32 n) { g_nBandwidthSent = n; };
        tSlots.InstallAlone();
        ServerConfig_RegisterNatives();
        NetConfig_SetDefaults();
    }
    // Undoes SetUp in reverse: natives first, then the slots, then the base fixture.
    void TearDown() override {
        ServerConfig_UnregisterNatives();
        tSlots.Remove();
        GameTest::TearDown();
    }
    NetConfigSlotsFake tSlots;
};

TEST_F(NetConfigTest, NoFileGivesTheDefaults) {
    NetConfig_Load("networkconfig.cfg");
    EXPECT_STREQ(NetConfig_tSettings.zServerName, "ZUL2 Server");
    EXPECT_STREQ(NetConfig_tSettings.zPlayerName, "Holst");
    EXPECT_EQ(NetConfig_tSettings.nServerPort, 26001);
    EXPECT_EQ(NetConfig_tSettings.nMoneyTeamKill, -4000);
    EXPECT_EQ(NetConfig_tSettings.nBandwidth, 400);
    EXPECT_EQ(NetConfig_tSettings.zRConPassword[0], 0);
}

TEST_F(NetConfigTest, LinesAreCommandsAndOnlyColumnZeroSlashesAreComments) {
    // The first line goes over the limit and the second starts with a slash, so it is skipped. The
    // third has a blank before its slash, reaches the script and fails there, which must not stop
    // the lines after it. The last uses call syntax with escaped quotes.
    ScratchFolder::Put("networkconfig.cfg",
                       "lo maxplayers 40\r\n"
                       "/lo moneystart 1\r\n"
                       " /comment? no: evaluated and refused by the script\r\n"
                       "\r\n"
                       "lo svname(\"Far \\\"away\\\"\");\r\n");
    NetConfig_Load("networkconfig.cfg");
    EXPECT_EQ(NetConfig_tSettings.nMaxPlayers, 32);
    // Still the default: had the slash line been run, this would be 1.
    EXPECT_EQ(NetConfig_tSettings.nMoneyStart, 1000);
    EXPECT_STREQ(NetConfig_tSettings.zServerName, "Far \"away\"");
}

// Strings of up to 63 characters survive a save (not only the 39 of the result text).
TEST_F(NetConfigTest, SavedFileReadsBackToTheSameSettings) {
    NetConfig_SetDefaults();
    const std::string zLong = "A server name of sixty-three characters, \"quoted\" and long...";
    snprintf(NetConfig_tSettings.zServerName, sizeof(NetConfig_tSettings.zServerName), "%s", zLong.c_str());
    snprintf(NetConfig_tSettings.zRConPassword, sizeof(NetConfig_tSettings.zRConPassword), "%s", "very-secret-password-of-more-than-forty-chars");
    NetConfig_tSettings.nMoneyCap = 20000;
    NetConfig_tSettings.isTeamDamage = 1;
    NetConfig_tSettings.nBandwidth = 700;
    // A full copy, taken before the save, to compare with at the end.
    NetConfig tBefore = NetConfig_tSettings;
    ASSERT_TRUE(NetConfig_Save("networkconfig.cfg"));
    EXPECT_EQ(ScratchFolder::Names(".", "networkconfig."), std::vector<std::string>{"networkconfig.cfg"});
    EXPECT_EQ(ScratchFolder::Get("networkconfig.cfg").rfind("//  ZUL2 NETWORK CONFIG FILE\r\n", 0), 0u);
    // Wipes the values in memory, so that what is compared below can only come from the file.
    NetConfig_SetDefaults();
    NetConfig_Load("networkconfig.cfg");
    EXPECT_STREQ(NetConfig_tSettings.zServerName, zLong.c_str());
    EXPECT_STREQ(NetConfig_tSettings.zRConPassword, tBefore.zRConPassword);
    // Compares raw bytes, including those behind each string's terminator. A field left at its
    // default passes even if the file omits it, because SetDefaults restores it; a new field needs
    // its own value above to be tested.
    EXPECT_EQ(memcmp(&NetConfig_tSettings, &tBefore, sizeof(NetConfig)), 0);
}

TEST_F(NetConfigTest, FailedSaveWarnsAndKeepsTheOldFile) {
    ScratchFolder::Put("networkconfig.cfg", "lo maxplayers 8\r\n");
    {
        // The limit lasts for this block only, so it is gone before the checks read files again.
        FileSizeLimit tFull(8);  // a full disk
        EXPECT_FALSE(NetConfig_Save("networkconfig.cfg"));
    }
    ASSERT_FALSE(ErrorCapture::Warnings().empty());
    EXPECT_NE(ErrorCapture::Warnings().back().find("Could not create config file networkconfig.cfg."), std::string::npos);
    // The old text must survive byte for byte, so a save may not write over the file before the
    // new text is complete.
    EXPECT_EQ(ScratchFolder::Get("networkconfig.cfg"), "lo maxplayers 8\r\n");
    EXPECT_EQ(ScratchFolder::Names(".", "networkconfig."), std::vector<std::string>{"networkconfig.cfg"});
}

// Two programs saving the file at once, beside a temporary file an old version left: both saves
// succeed, the file holds one whole version, and no temporary file of theirs is left.
TEST_F(NetConfigTest, TwoSavesAtOnceLeaveOneWholeVersion) {
    // A folder under this name cannot be opened for writing, so a save that relied on this one
    // fixed temporary name would fail.
    std::filesystem::create_directory("networkconfig.cfg.tmp");
    EXPECT_TRUE(TwoWritersSaveAtOnce(
        [](int nWriter) {
            NetConfig_SetDefaults();
            // 12 and 24 are both under the limit of 32 and differ from the default of 16, so a
            // load that read nothing would show up below.
            NetConfig_tSettings.nMaxPlayers = nWriter ? 24 : 12;
            return NetConfig_Save("networkconfig.cfg") == 1;
        },
        100));
    NetConfig_SetDefaults();
    NetConfig_Load("networkconfig.cfg");
    EXPECT_TRUE(NetConfig_tSettings.nMaxPlayers == 12 || NetConfig_tSettings.nMaxPlayers == 24) << NetConfig_tSettings.nMaxPlayers;
    std::string zText = ScratchFolder::Get("networkconfig.cfg");
    EXPECT_EQ(zText.rfind("//  ZUL2 NETWORK CONFIG FILE\r\n", 0), 0u);
    // Searching from position 1 passes over the heading at 0; any hit would be a second copy.
    EXPECT_EQ(zText.find("//  ZUL2 NETWORK CONFIG FILE", 1), std::string::npos);  // one version, not two
    EXPECT_EQ(ScratchFolder::Names(".", "networkconfig."),
              (std::vector<std::string>{"networkconfig.cfg", "networkconfig.cfg.tmp"}));
}

TEST_F(NetConfigTest, CommandsKeepTheirLimitsAndRefuseCallersAsTheRulesSay) {
    EXPECT_EQ(Script_EvaluateInt("maxplayers(40)"), 32);
    EXPECT_STREQ(ServerConfig_GetResultText(), "Value = 32");
    // 256 is 0x100, whose low byte is zero; the command is expected to give false for it.
    EXPECT_EQ(Script_EvaluateInt("teamdamage(256)"), 0);
    EXPECT_STREQ(ServerConfig_GetResultText(), "Value is false");
    Script_EvaluateInt("bandwidth(-5)");
    EXPECT_EQ(NetConfig_tSettings.nBandwidth, 0);
    EXPECT_EQ(g_nBandwidthSent, 0);
    // One list entry sets two settings, bandwidth and choke.
    Script_EvaluateInt("ClientConfig_SetBandwidthFromList(2)");
    EXPECT_EQ(NetConfig_tSettings.nBandwidth, 500);
    EXPECT_EQ(NetConfig_tSettings.nChoke, 16);
    Script_EvaluateInt("ServerConfig_SetMoneyCap(\"x\")");
    EXPECT_EQ(NetConfig_tSettings.nMoneyCap, 15000);

    g_nCaller = 3;  // a client that has not authenticated asks the server
    int32 nStart = NetConfig_tSettings.nMoneyStart;
    Script_EvaluateInt("moneystart(5000)");
    EXPECT_STREQ(ServerConfig_GetResultText(), "Not authorized");
    EXPECT_EQ(NetConfig_tSettings.nMoneyStart, nStart);
    g_isAuthenticated = 1;
    Script_EvaluateInt("moneystart(5000)");
    EXPECT_EQ(NetConfig_tSettings.nMoneyStart, 5000);
    // Authentication is not enough here: this command refuses caller 3 even though moneystart has
    // just obeyed it.
    Script_EvaluateInt("allowsniperrifles(0)");
    EXPECT_STREQ(ServerConfig_GetResultText(), "Local only");
    EXPECT_EQ(NetConfig_tSettings.isAllowSniperRifles, 1);
}

// The settings' commands at a console (the telnet administrator's): "?" lists them, a command
// without a value shows the setting, with one sets it; a value is a number or a text, never
// script source.
TEST_F(NetConfigTest, ConsoleCommandsShowAndSetTheSettings) {
    DebugConsole_Init();
    Console_Init();
    Console_SetEcho(0);
    ServerConfig_AddConsoleCommands();
    std::string zOut;
    // The hook appends to zOut through the pointer, so it has to be cleared before zOut goes out
    // of scope.
    DebugConsole_SetHook([](const char* zText, void* px) { *static_cast<std::string*>(px) += zText; }, &zOut);
    // Returns a copy, so zHelp keeps its text when the next Run clears zOut.
    auto Run = [&](const char* zLine) {
        zOut.clear();
        Console_Execute(zLine);
        return zOut;
    };
    std::string zHelp = Run("?");
    // The newlines on both sides make sure that the name fills a line by itself.
    for (const char* zName : {"\nsvname\n", "\nsvport\n", "\nmaxplayers\n", "\nbandwidth\n", "\nplayername\n"})
        EXPECT_NE(zHelp.find(zName), std::string::npos) << zName << zHelp;
    EXPECT_EQ(Run("maxplayers"), "Value = 16\n");
    EXPECT_EQ(Run("maxplayers 8"), "Value = 8\n");
    EXPECT_EQ(NetConfig_tSettings.nMaxPlayers, 8);
    // The quoted part and the bare word after it are joined with one blank into a single text.
    EXPECT_EQ(Run("svname \"Night Owls\" 2"), "Night Owls 2\n");
    EXPECT_STREQ(NetConfig_tSettings.zServerName, "Night Owls 2");
    // The quote and bracket would end a call if the line were pasted into script source. They must
    // end up in the name, with maxplayers still at 8.
    EXPECT_EQ(Run("svname a\");maxplayers(3"), "a\");maxplayers(3\n");
    EXPECT_EQ(NetConfig_tSettings.nMaxPlayers, 8);
    EXPECT_EQ(Run("maxplayers 3);svport(1"), "Usage: maxplayers [number]\n");
    // Larger than an int32 can hold (2147483647), so it is refused and the port stays as it was.
    EXPECT_EQ(Run("svport 99999999999"), "Usage: svport [number]\n");
    EXPECT_EQ(NetConfig_tSettings.nMaxPlayers, 8);
    EXPECT_EQ(NetConfig_tSettings.nServerPort, 26001);
    DebugConsole_ClearHook();
    ServerConfig_RemoveConsoleCommands();
    Console_FreeLists();
    DebugConsole_Exit();
}
