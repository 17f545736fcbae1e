// The options store and its file: defaults, the round trip through "LOCAL:config.qsc", the
// fallbacks of broken files, and a save that fails leaving the old settings for the next start.
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "environment/waterrender.h"
#include "game/options/configinternal.h"
#include "game_fixture.h"
#include "sound/sounddevice.h"
#include "support/file_size_limit.h"
#include "support/null_display.h"
#include "support/two_writers.h"

class ConfigTest : public GameTest {};

static const char* const CONFIG_FILE = "LOCAL:config.qsc";

TEST_F(ConfigTest, NoFileGivesTheDefaults) {
    Config_ExecuteConfigScript(CONFIG_FILE);
    ASSERT_EQ(Config_GetProfileCount(), 1);
    const ConfigProfile* pt = Config_GetActiveProfile();
    EXPECT_STREQ(pt->zName, "Edrin Holst");
    EXPECT_EQ(pt->eDifficulty, 1);
    EXPECT_EQ(pt->eLanguage, 0);
    EXPECT_EQ(pt->nWidth, 1024);
    EXPECT_EQ(pt->nHeight, 768);
    EXPECT_EQ(pt->nBitsPerPixel, 32);
    EXPECT_EQ(pt->nKeyBindings, 83);
    EXPECT_FLOAT_EQ(pt->vMusicVolume, 0.8f);
    EXPECT_FLOAT_EQ(pt->vMouseSensitivity, 0.4f);
    EXPECT_EQ(pt->nTextureFilter, 1);
}

TEST_F(ConfigTest, CountryChoosesTheLanguageWhateverItsCase) {
    const struct { const char* zCountry; int32 eLanguage; } atCases[] = {
        {"USA", 1}, {"germany", 2}, {"FRANCE", 3}, {"Spain", 4}, {"Italy", 5}, {"Norway", 0}};
    for (const auto& t : atCases) {
        AppContext_SetCountry(t.zCountry);
        Config_SetDefaults();
        EXPECT_EQ(Config_GetActiveProfile()->eLanguage, t.eLanguage) << t.zCountry;
    }
}

TEST_F(ConfigTest, WithoutDisplayTheModeIs640x480) {
    AppContext_SetDedicatedServer(1);
    Config_SetDefaults();
    EXPECT_EQ(Config_GetActiveProfile()->nWidth, 640);
    ScratchFolder::Put("config.qsc", "GOStart(0);GOPlayer(\"A\");GOGfxDisp(1600, 1200, 16);GOComplete();\r\n");
    Config_ExecuteConfigScript(CONFIG_FILE);
    const ConfigProfile* pt = Config_GetActiveProfile();
    EXPECT_EQ(pt->nWidth, 640);
    EXPECT_EQ(pt->nHeight, 480);
    EXPECT_EQ(pt->nBitsPerPixel, 16);
}

// Everything the file stores comes back; what it does not store comes back as the default.
TEST_F(ConfigTest, WrittenFileReadsBackToTheSameStore) {
    Config_SetDefaults();
    ASSERT_TRUE(Config_CreateNewPlayerProfile("Quote \"me\" \\ back", 2));
    ConfigProfile* pt = Config_GetActiveProfile();
    pt->aHighestMission[0] = 4;
    pt->aHighestMission[2] = 2;
    pt->isMouseNormal = 0;
    pt->vMouseSensitivity = 0.75f;
    pt->vGamma = 0.25f;
    pt->eLanguage = 3;
    pt->isBlood = 0;
    pt->isHideInventory = 1;
    pt->vMusicVolume = 0.5f;
    pt->eSpeakerSetup = 4;
    Config_AddKeyBinding(pt, 27, INPUTPORT_DEVICE_KEYBOARD, 0x39);  // Fire on space: space is taken
    pt->nKeyBindings = 2;
    Config_AddKeyBinding(pt, 27, INPUTPORT_DEVICE_MOUSE, 0x4);
    int32 anResult[10] = {7, 3, 1, 2, 3, 4, 5, 6, 7, 8};
    float avSettings[25] = {};
    avSettings[10] = 1.5f;
    avSettings[24] = 9.25f;
    Config_SetMissionStats(anResult, avSettings);
    strcpy(Config_tStore.zContentControlPassword, "secret");
    ConfigProfile tBefore = *pt;
    ASSERT_TRUE(Config_WriteConfigScript(CONFIG_FILE));

    Config_SetDefaults();
    Config_ExecuteConfigScript(CONFIG_FILE);
    ASSERT_EQ(Config_GetProfileCount(), 2);
    EXPECT_EQ(Config_GetActiveProfileIndex(), 1);
    EXPECT_STREQ(Config_GetContentControlPassword(), "secret");
    pt = Config_GetActiveProfile();
    EXPECT_STREQ(pt->zName, "Quote \"me\" \\ back");
    EXPECT_EQ(pt->eDifficulty, 2);
    EXPECT_EQ(pt->aHighestMission[0], 4);
    EXPECT_EQ(pt->aHighestMission[2], 2);
    EXPECT_EQ(pt->isMouseNormal, 0);
    EXPECT_FLOAT_EQ(pt->vMouseSensitivity, 0.75f);
    EXPECT_FLOAT_EQ(pt->vGamma, 0.25f);
    EXPECT_EQ(pt->eLanguage, 3);
    EXPECT_EQ(pt->isBlood, 0);
    EXPECT_EQ(pt->isHideInventory, 1);
    EXPECT_FLOAT_EQ(pt->vMusicVolume, 0.5f);
    EXPECT_EQ(pt->eSpeakerSetup, 4);
    ASSERT_EQ(pt->nKeyBindings, 3);
    EXPECT_EQ(memcmp(pt->aKeyBindings, tBefore.aKeyBindings, 3 * sizeof(ConfigKeyBinding)), 0);
    const ConfigMissionStats* ptStats = Config_GetMissionStats(3);
    ASSERT_NE(ptStats, nullptr);
    EXPECT_EQ(ptStats->anResult[0], 7);
    EXPECT_EQ(ptStats->anResult[9], 8);
    EXPECT_FLOAT_EQ(ptStats->avSettings[0], 1.5f);
    EXPECT_FLOAT_EQ(ptStats->avSettings[14], 9.25f);
    EXPECT_STREQ(Config_GetProfile(0)->zName, "Edrin Holst");
}

TEST_F(ConfigTest, FileWithoutItsEndOrOfAnOlderVersionGivesTheDefaults) {
    Config_SetDefaults();
    ASSERT_TRUE(Config_CreateNewPlayerProfile("Second", 0));
    std::string zText = Config_FormatConfigScript();
    std::string zCut = zText.substr(0, zText.find("GOComplete"));
    std::string zOld = zText;
    zOld.replace(zOld.find("GOVersion(5)"), 12, "GOVersion(4)");
    for (const std::string& zFile : {zCut, zOld, zText.substr(0, zText.size() / 2)}) {
        std::filesystem::remove("config.qvm");
        ScratchFolder::Put("config.qsc", zFile);
        Config_ExecuteConfigScript(CONFIG_FILE);
        EXPECT_EQ(Config_GetProfileCount(), 1);
        EXPECT_STREQ(Config_GetActiveProfile()->zName, "Edrin Holst");
    }
}

// Indexes from a file never reach past their tables.
TEST_F(ConfigTest, OutOfRangeValuesFromTheFileAreIgnored) {
    ScratchFolder::Put("config.qsc",
                       "GOStart(9);GOPlayer(\"A\");GOGameLang(77);GOGameDiff(-3);GOActiveMission(5, 3);"
                       "GOInRemap(999, INPUTPORT_DEVICE_KEYBOARD, KEY_A);GOComplete();\r\n");
    Config_ExecuteConfigScript(CONFIG_FILE);
    ASSERT_EQ(Config_GetProfileCount(), 1);
    EXPECT_EQ(Config_GetActiveProfileIndex(), 0);
    const ConfigProfile* pt = Config_GetActiveProfile();
    EXPECT_EQ(pt->eLanguage, 0);
    EXPECT_EQ(pt->eDifficulty, 1);
    EXPECT_EQ(pt->nKeyBindings, 0);
    std::string zMany = "GOStart(0);";
    for (int i = 0; i < 20; i++) zMany += "GOPlayer(\"P" + std::to_string(i) + "\");GOGameDiff(GD_3);";
    ScratchFolder::Put("config.qsc", zMany + "GOComplete();\r\n");
    Config_ExecuteConfigScript(CONFIG_FILE);
    EXPECT_EQ(Config_GetProfileCount(), CONFIG_MAX_PROFILES);
}

// A save that cannot be completed leaves the last good file: the next start has the old settings.
TEST_F(ConfigTest, FailedSaveKeepsTheOldSettingsForTheNextStart) {
    Config_SetDefaults();
    ASSERT_TRUE(Config_CreateNewPlayerProfile("Keeper", 2));
    Config_GetActiveProfile()->aHighestMission[2] = 6;
    ASSERT_TRUE(Config_WriteConfigScript(CONFIG_FILE));
    std::string zGood = ScratchFolder::Get("config.qsc");

    // The disk is full: the save fails with a warning and leaves no temporary file.
    Config_SetDefaults();
    {
        FileSizeLimit tFull(16);
        EXPECT_FALSE(Config_WriteConfigScript(CONFIG_FILE));
    }
    EXPECT_FALSE(ErrorCapture::Warnings().empty());
    EXPECT_EQ(ScratchFolder::Get("config.qsc"), zGood);
    EXPECT_EQ(ScratchFolder::Names(".", "config."), (std::vector<std::string>{"config.qsc", "config.qvm"}));

    // A crash half-way through a save leaves a half temporary file, which nothing reads.
    ScratchFolder::Put("config.qsc.tmp", zGood.substr(0, zGood.size() / 2));
    Config_ExecuteConfigScript(CONFIG_FILE);
    ASSERT_EQ(Config_GetProfileCount(), 2);
    EXPECT_STREQ(Config_GetActiveProfile()->zName, "Keeper");
    EXPECT_EQ(Config_GetActiveProfile()->aHighestMission[2], 6);
}

// Two games saving the options at once, beside a temporary file an old version left: both
// saves succeed, the next start reads one whole version, and no temporary file of theirs is left.
TEST_F(ConfigTest, TwoSavesAtOnceLeaveOneWholeVersion) {
    std::filesystem::create_directory("config.qsc.tmp");
    EXPECT_TRUE(TwoWritersSaveAtOnce(
        [](int nWriter) {
            Config_SetDefaults();
            return Config_CreateNewPlayerProfile(nWriter ? "Second" : "First", 1) &&
                   Config_WriteConfigScript(CONFIG_FILE) == 1;
        },
        20));
    Config_ExecuteConfigScript(CONFIG_FILE);
    ASSERT_EQ(Config_GetProfileCount(), 2);
    std::string zName = Config_GetActiveProfile()->zName;
    EXPECT_TRUE(zName == "First" || zName == "Second") << zName;
    EXPECT_EQ(ScratchFolder::Names(".", "config."),
              (std::vector<std::string>{"config.qsc", "config.qsc.tmp", "config.qvm"}));
}

// The compiled program is what the game loads: it survives the source's loss, and a program
// whose compile fails is never put in the place of the good one.
TEST_F(ConfigTest, CompiledProgramIsKeptUntilTheNewOneCompiles) {
    Config_SetDefaults();
    ASSERT_TRUE(Config_CreateNewPlayerProfile("Compiled", 0));
    ASSERT_TRUE(Config_WriteConfigScript(CONFIG_FILE));
    EXPECT_EQ(ScratchFolder::Names(".", "config."), (std::vector<std::string>{"config.qsc", "config.qvm"}));
    std::filesystem::remove("config.qsc");
    Config_ExecuteConfigScript(CONFIG_FILE);
    ASSERT_EQ(Config_GetProfileCount(), 2);
    EXPECT_STREQ(Config_GetActiveProfile()->zName, "Compiled");
}

TEST_F(ConfigTest, HandEditedFileThatDoesNotCompileLeavesTheLastSavedOptions) {
    Config_SetDefaults();
    ASSERT_TRUE(Config_CreateNewPlayerProfile("Saved", 1));
    ASSERT_TRUE(Config_WriteConfigScript(CONFIG_FILE));
    std::filesystem::last_write_time("config.qvm", std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    ScratchFolder::Put("config.qsc", "GOStart(0); GOPlayer(\"broken\" ;;; \r\n");
    Config_ExecuteConfigScript(CONFIG_FILE);
    ASSERT_EQ(Config_GetProfileCount(), 2);
    EXPECT_STREQ(Config_GetActiveProfile()->zName, "Saved");
    EXPECT_FALSE(ErrorCapture::Warnings().empty());
}

// The options' water quality is what the device gives: the high quality at most with cube
// textures, the normal one without them or without a device; the current set keeps what was
// applied, whether the profile's own value or its preset's asked for more.
TEST_F(ConfigTest, WaterQualityIsLimitedToWhatTheDeviceGives) {
    const struct {
        bool isDisplay, isCube;
        int32 eDetailLevel, eWanted, eApplied;
    } at[] = {
        {false, true, 3, 2, 0}, {true, false, 3, 1, 0}, {true, true, 3, 2, 1},
        {true, true, 3, 0, 0},  {true, true, 0, 0, 1},  {true, true, 2, 2, 0},  // presets: high 1, low 0
    };
    Config_SetDefaults();
    for (const auto& c : at) {
        D3D8NullConfig tConfig = D3D8Null_DefaultConfig();
        if (!c.isCube) tConfig.tCaps.TextureCaps &= ~(DWORD)D3DPTEXTURECAPS_CUBEMAP;
        D3D8Null_Configure(tConfig);
        if (c.isDisplay) {
            NullDisplay_Open();
            NullDisplay_SetMode(640, 480);
        }
        ConfigProfile* pt = Config_GetActiveProfile();
        pt->eDetailLevel = c.eDetailLevel;
        pt->tDetail.eWaterQuality = c.eWanted;
        Config_ApplyDetailSettings();
        EXPECT_EQ(WaterRender_GetQuality(), c.eApplied) << c.isCube << " " << c.eDetailLevel << " " << c.eWanted;
        EXPECT_EQ(Config_tStore.tCurrentDetail.eWaterQuality, c.eApplied);
        EXPECT_EQ(pt->tDetail.eWaterQuality, c.eWanted) << "the profile keeps what the player chose";
        if (c.isDisplay) {
            Display_UnsetMode(nullptr);
            QVertex_UnregisterMethods();
            Display_Close();
            RenderQueue_FreeBuffer();
        }
        D3D8_SetBackend(nullptr);
        D3D8Null_Configure(D3D8Null_DefaultConfig());
    }
    WaterRender_SetQualityOn(nullptr, 0);
}

// The options file's sound lines reach the sound device at start: with "Music" off every music
// voice is silent, and a script that sets the music volume (Game_SetMusicVolume sets both factors)
// does not bring it back; switched on on
// the options page (applied when the page is left, as the menus do), the music plays again.
TEST_F(ConfigTest, MusicSwitchedOffInTheOptionsStaysOff) {
    ScratchFolder::Put("config.qsc",
                       "GOVersion(5);\r\nBreakScript();\r\nGOStart(0);\r\nGOPlayer(\"Quiet\");\r\n"
                       "GOSoundMusic(0, 0.600000);\r\nGOSoundFX(1, 0.500000);\r\nGOComplete();\r\n");
    Config_ExecuteConfigScript(CONFIG_FILE);
    EXPECT_EQ(SoundDevice_IsMusicOn(), 0);
    EXPECT_FLOAT_EQ(SoundDevice_GetMixerVolumeFirst(), 0.6f);
    EXPECT_FLOAT_EQ(SoundDevice_GetVoiceVolume(), 0.5f);
    SoundDevice_SetMixerVolume(1.0f, 1.0f);
    EXPECT_EQ(SoundDevice_IsMusicOn(), 0);
    RunScript("Config_SoundOptionsSetMusic(1);");
    EXPECT_EQ(Config_GetActiveProfile()->isMusic, 1);
    Config_SetLanguage(Config_GetLanguage());
    EXPECT_EQ(SoundDevice_IsMusicOn(), 1);
}
