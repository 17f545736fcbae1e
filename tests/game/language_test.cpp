// Localized text: the lookup order, missing keys, message building and the language alias.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "game/options/configinternal.h"
#include "game_fixture.h"

class LanguageTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        Config_SetDefaults();
    }
    static void AddText(const char* zName, const char* zText) {
        Resource_Add(zName, nullptr, (void*)zText, (int32)strlen(zText) + 1, RESOURCE_ROM, nullptr);
    }
};

TEST_F(LanguageTest, GlobalTextWinsOverTheLanguagesOwn) {
    AddText("LOCAL:FRENCH/Easy", "Facile");
    AddText("LOCAL:GERMAN/Hard", "Schwer");
    EXPECT_STREQ(Language_GetString("Easy", 3, 0), "Facile");
    AddText("GLOBAL:Easy", "Simple");
    for (int32 e = 0; e < CONFIG_LANGUAGES; e++) EXPECT_STREQ(Language_GetString("Easy", e, 0), "Simple") << e;
    Config_SetLanguage(2);
    EXPECT_STREQ(Language_GetText("Hard"), "Schwer");
}

TEST_F(LanguageTest, MissingKeyShowsItselfOnceAndTheSamePointer) {
    EXPECT_EQ(Language_FindString("NoSuchKey"), nullptr);
    const char* z = Language_GetText("NoSuchKey");
    EXPECT_STREQ(z, "NoSuchKey");
    EXPECT_EQ(Language_GetText("NoSuchKey"), z);
}

TEST_F(LanguageTest, FormatReplacesOnlySlashOneAndTwoWithinTheBuffer) {
    AddText("LOCAL:ENGLISH/Killed", "Player /1 killed /2");
    AddText("LOCAL:ENGLISH/Half", "50/50");
    char zOut[64];
    Language_FormatString("Killed", zOut, sizeof(zOut), "A", "B", nullptr);
    EXPECT_STREQ(zOut, "Player A killed B");
    Language_FormatString("Killed", zOut, sizeof(zOut), "A", "B", "x");
    EXPECT_STREQ(zOut, "Player A killed B [x]");
    // Only "/1" and "/2" are replaced; any other slash is text, also in a key shown for its
    // missing text.
    Language_FormatString("Half", zOut, sizeof(zOut), nullptr, nullptr, nullptr);
    EXPECT_STREQ(zOut, "50/50");
    Language_FormatString("mp/load_access_password", zOut, sizeof(zOut), nullptr, nullptr, "1");
    EXPECT_STREQ(zOut, "mp/load_access_password [1]");
    AddText("LOCAL:ENGLISH/Tail", "a/");
    Language_FormatString("Tail", zOut, sizeof(zOut), "A", "B", nullptr);
    EXPECT_STREQ(zOut, "a/");
    // A long network name is cut at the buffer's end, never written past it.
    char azSmall[12 + 4];
    memset(azSmall, '#', sizeof(azSmall));
    std::string zLong(300, 'n');
    Language_FormatString("Killed", azSmall, 12, zLong.c_str(), "B", "x");
    EXPECT_EQ(strlen(azSmall), 11u);
    EXPECT_EQ(azSmall[12], '#');
}

TEST_F(LanguageTest, LanguageAliasFollowsTheActiveProfile) {
    Config_SetLanguage(3);
    char zResolved[FILE_MAXPATH];
    File_ResolveAlias(zResolved, "LANGUAGE:messages.res", 0, 0);
    EXPECT_STREQ(zResolved, "LOCAL:language/FRENCH/messages.res");
    Config_SetLanguage(9);  // out of range: nothing changes
    EXPECT_EQ(Config_GetLanguage(), 3);
}

// The built content's text packs: with each language set, every pack the game loads through
// "LANGUAGE:" is there (no missing-file fatal, no warning) and holds that language's texts; a
// language without its own translation of a text shows the English one.
TEST_F(LanguageTest, EveryLanguageOfTheBuiltContentFindsItsPacks) {
    // Copied with the file times: a compiled script older than its source would be out of date.
    ASSERT_EQ(system("cp -r --preserve=timestamps " ZUL_GAME_CONTENT "/. ."), 0);
    const char* const azPacks[] = {"menusystem.res", "missions.res", "computer.res", "objectives.res", "messages.res"};
    const struct {
        int32 eLanguage;
        const char* zQuit;  // menusystem
        const char* zMission;  // missions
        const char* zMap;  // computer
        const char* zLeft;  // messages
    } atCases[] = {
        {0, "Quit", "Tarn Valley", "Map", "/1 left the game."},
        {1, "Quit", "Tarn Valley", "Map", "/1 left the game."},
        {2, "Beenden", "Tarntal", "Karte", "/1 hat das Spiel verlassen."},
        {3, "Quitter", "La vallee de Tarn", "Carte", "/1 a quitte la partie."},
        {4, "Salir", "El valle de Tarn", "Mapa", "/1 ha abandonado la partida."},
        {5, "Esci", "La valle di Tarn", "Mappa", "/1 ha lasciato la partita."},
    };
    for (const auto& t : atCases) {
        SCOPED_TRACE(Config_GetLanguageFolderName(t.eLanguage));
        Config_SetLanguage(t.eLanguage);
        for (const char* zPack : azPacks) {
            const std::string zName = std::string("LANGUAGE:") + zPack;
            try {
                EXPECT_NE(Resource_Load(zName.c_str(), nullptr), nullptr) << zName;
            } catch (...) {
                ADD_FAILURE() << (tErrors.Fatal().empty() ? zName : tErrors.Fatal().back());
            }
        }
        EXPECT_STREQ(Language_GetText("Quit"), t.zQuit);
        EXPECT_STREQ(Language_GetText("Tarn Valley"), t.zMission);
        EXPECT_STREQ(Language_GetText("computer/map"), t.zMap);
        EXPECT_STREQ(Language_GetText("mp/left"), t.zLeft);
        EXPECT_NE(Language_FindString("objectives/level1/1"), nullptr);
        // The multiplayer map's briefing (mission 2): its name, description and both teams' objectives.
        for (const char* zKey : {"Mission 02 Name", "Mission 02 Desc", "objectives/mp1/zul/1", "objectives/mp1/zul/2",
                                 "objectives/mp1/zul/3", "objectives/mp1/deviradiza/1", "objectives/mp1/deviradiza/2",
                                 "objectives/mp1/deviradiza/3"})
            EXPECT_NE(Language_FindString(zKey), nullptr) << zKey;
        EXPECT_STREQ(Language_GetText("Dolby 5.1"), "Dolby 5.1");  // the English text where there is no other
        for (const char* zPack : azPacks) Resource_Unload((std::string("LANGUAGE:") + zPack).c_str());
        EXPECT_EQ(Language_FindString("Quit"), nullptr);  // gone with its pack
    }
    for (const char* zPack : {"LOCAL:computer/computer.res", "LOCAL:screens/game/status/status.res"}) {
        EXPECT_NE(Resource_Load(zPack, nullptr), nullptr) << zPack;
        Resource_Unload(zPack);
    }
    EXPECT_TRUE(tErrors.Fatal().empty()) << tErrors.Fatal().front();
    EXPECT_TRUE(tErrors.Warnings().empty()) << tErrors.Warnings().front();
}
