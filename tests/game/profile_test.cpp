// Player profiles, mission progress, display validation and the menu natives over them.
#include <cstring>
#include <vector>

#include "game/options/configinternal.h"
#include "game_fixture.h"

// Checks the profile list, the unlocked missions, the choice of display mode and the natives that
// the menus call, all against made-up hardware and missions. BindConfigSlots gives the
// configuration code the functions below, which answer from static tables, and lines added to a
// list box are collected in g_atItems. Each test starts from Config_SetDefaults, which leaves one
// profile at index 0. A mission's id is its position plus 10, so id 14 is position 4.
static const int32 g_anMissionIds[] = {10, 11, 12, 13, 14, 15, 16, 17};
// Returns 0 outside positions 0 to 7. The id is written on each success, while the three texts may
// be passed as null by a caller that does not want them.
static int TestGetMission(int32 nPosition, int32* pnId, const char** pzTitle, const char** pzPicture, const char** pzText) {
    if (nPosition < 0 || nPosition >= 8) return 0;
    *pnId = g_anMissionIds[nPosition];
    if (pzTitle) *pzTitle = "title";
    if (pzPicture) *pzPicture = "picture";
    if (pzText) *pzText = "text";
    return 1;
}

static std::vector<ConfigAdapter> g_atAdapters;
static int32 TestListAdapters(ConfigAdapter* at, int32 nMax) {
    int32 n = 0;
    for (; n < nMax && n < (int32)g_atAdapters.size(); n++) at[n] = g_atAdapters[n];
    return n;
}
// Lists four modes, each for the adapter "Second", and returns 0 from index 4 on. "Other" gets no
// modes at all.
static int TestListModes(int32 nIndex, char* zAdapter, int32 nSize, ConfigDisplayMode* ptMode) {
    static const ConfigDisplayMode atModes[] = {{1280, 1024, 32}, {1024, 768, 16}, {320, 200, 32}, {1280, 1024, 32}};
    if (nIndex >= 4) return 0;
    snprintf(zAdapter, (size_t)nSize, "%s", "Second");
    *ptMode = atModes[nIndex];
    return 1;
}

// The menu natives seen from a script.
static std::vector<std::pair<std::string, int32>> g_atItems;
static void TestAddItem(const char* zText, int32 nKey) { g_atItems.emplace_back(zText, nKey); }

class ProfileTest : public GameTest {
protected:
    void BindConfigSlots(ConfigSlotsFake* ptSlots) override {
        // Assigning fresh adapters clears what an earlier test left; "Other" keeps an empty
        // description.
        g_atAdapters.assign(2, ConfigAdapter{});
        strcpy(g_atAdapters[0].zName, "Second");
        strcpy(g_atAdapters[0].zDescription, "The second card");
        strcpy(g_atAdapters[1].zName, "Other");
        ptSlots->pfListAdapters = TestListAdapters;
        ptSlots->pfListModes = TestListModes;
        ptSlots->pfGetMission = TestGetMission;
        ptSlots->pfListBoxAddItem = TestAddItem;
    }
    void SetUp() override {
        GameTest::SetUp();
        Config_SetDefaults();
        g_atItems.clear();
    }
};

TEST_F(ProfileTest, CreatingRefusesBlankDuplicateAndSeventeenthNames) {
    ASSERT_TRUE(Config_CreateNewPlayerProfile("alpha", 0));
    EXPECT_FALSE(Config_CreateNewPlayerProfile("Alpha ", 1));  // trailing blank stripped, case ignored
    EXPECT_FALSE(Config_CreateNewPlayerProfile(" \t", 1));
    // The refused attempts must not move the active index away from "alpha".
    EXPECT_EQ(Config_GetActiveProfileIndex(), 1);
    // Starts at 2 because the default profile and "alpha" hold places 0 and 1.
    for (int i = 2; i < CONFIG_MAX_PROFILES; i++) ASSERT_TRUE(Config_CreateNewPlayerProfile(("P" + std::to_string(i)).c_str(), 1));
    EXPECT_FALSE(Config_CreateNewPlayerProfile("Too many", 1));
    EXPECT_EQ(Config_GetProfileCount(), CONFIG_MAX_PROFILES);
}

TEST_F(ProfileTest, NewProfileCopiesTheActiveOptionsButNotItsProgress) {
    Config_GetActiveProfile()->vMouseSensitivity = 0.9f;
    Config_GetActiveProfile()->aHighestMission[1] = 5;
    ASSERT_TRUE(Config_CreateNewPlayerProfile("Copy", 2));
    const ConfigProfile* pt = Config_GetActiveProfile();
    EXPECT_FLOAT_EQ(pt->vMouseSensitivity, 0.9f);
    EXPECT_EQ(pt->aHighestMission[1], 0);
    // The difficulty comes from the argument, not from the copied profile.
    EXPECT_EQ(pt->eDifficulty, 2);
}

TEST_F(ProfileTest, DeletingMovesLaterProfilesDownAndKeepsAnActiveOne) {
    ASSERT_TRUE(Config_CreateNewPlayerProfile("B", 1));
    Config_SetActiveProfile(0);
    // "B" moves from index 1 to 0, so the active index stays 0 but now means another profile.
    ASSERT_TRUE(Config_DeletePlayerProfile(0));
    EXPECT_EQ(Config_GetProfileCount(), 1);
    EXPECT_EQ(Config_GetActiveProfileIndex(), 0);
    EXPECT_STREQ(Config_GetActiveProfile()->zName, "B");
    // Only index 0 is left, so 1 is past the end and refused.
    EXPECT_FALSE(Config_DeletePlayerProfile(1));
    ASSERT_TRUE(Config_DeletePlayerProfile(0));
    EXPECT_EQ(Config_GetProfileCount(), 0);
    // With the list empty there is no active profile to copy options from, yet the new one must
    // still come with its key bindings.
    ASSERT_TRUE(Config_CreateNewPlayerProfile("Fresh", 0));
    EXPECT_EQ(Config_GetProfileCount(), 1);
    EXPECT_STREQ(Config_GetActiveProfile()->zName, "Fresh");
    EXPECT_EQ(Config_GetActiveProfile()->eDifficulty, 0);
    EXPECT_EQ(Config_GetActiveProfile()->nKeyBindings, 83);
}

TEST_F(ProfileTest, UnlockingRaisesTheDifficultyAndEveryEasierOne) {
    ConfigProfile* pt = Config_GetActiveProfile();
    pt->eDifficulty = 2;
    pt->aHighestMission[0] = 1;
    pt->aHighestMission[1] = 6;
    pt->aHighestMission[2] = 2;
    // The active difficulty is 2, so entries 0 to 2 are raised to at least 4 and never lowered: 1,
    // 6, 2 become 4, 6, 4.
    Config_UnlockMission(14);  // position 4
    EXPECT_EQ(pt->aHighestMission[0], 4);
    EXPECT_EQ(pt->aHighestMission[1], 6);
    EXPECT_EQ(pt->aHighestMission[2], 4);
    Config_UnlockMission(99);  // not listed
    EXPECT_EQ(pt->aHighestMission[2], 4);
    EXPECT_EQ(Config_PlayerGetActiveMission(0), 14);
    // Positions end at 7, so 9 matches no mission and the answer is -1.
    pt->aHighestMission[2] = 9;
    EXPECT_EQ(Config_PlayerGetActiveMission(0), -1);
}

TEST_F(ProfileTest, ReplacedAdapterTakesAdapterZeroAndTheClosestMode) {
    ASSERT_EQ(Config_GetAdapter(0)->nModes, 2);  // too small and repeated modes are not listed
    Config_SetDefaults();
    ConfigProfile* pt = Config_GetActiveProfile();
    strcpy(pt->zDevice, "Gone");
    pt->nWidth = 1280;
    pt->nHeight = 1024;
    // No listed mode matches 1280x1024 at 16 bits. The choice is between 1280x1024 at 32 and
    // 1024x768 at 16, and the expected result keeps the colour depth and gives up the size.
    pt->nBitsPerPixel = 16;
    Config_ValidateDisplaySettings();
    EXPECT_STREQ(pt->zDevice, "Second");
    EXPECT_STREQ(pt->zDeviceDescription, "The second card");
    EXPECT_EQ(pt->nWidth, 1024);
    EXPECT_EQ(pt->nHeight, 768);
    EXPECT_EQ(pt->nBitsPerPixel, 16);
}

TEST_F(ProfileTest, NativesChangeTheActiveProfileAsTheMenusSeeIt) {
    // The resolution is packed into one number: height in the low 13 bits, width from bit 13
    // (8192), depth from bit 26 (67108864). A depth of 32 reaches bit 31, the sign bit of an
    // int32, so it must be unpacked without a sign. Index 16 and difficulty 7 are out of range and
    // must change nothing.
    RunScript(
        "Config_CreateNewPlayerProfile(\"Menu\", 0);\n"
        "Config_SetActivePlayerProfileIndex(16);\n"
        "Config_GraphicOptionsSetResolution(32 * 67108864 + 1280 * 8192 + 1024);\n"
        "Config_GameOptionsInputSetInvertMouse(1);\n"
        "Config_SoundOptionsSetMusicVolume(0.25);\n"
        "Config_SetActiveDifficultyLevel(7);\n"
        "Config_FillPlayerProfileListBox();\n"
        "Config_FillDifficultyLevelListBox();\n");
    const ConfigProfile* pt = Config_GetActiveProfile();
    EXPECT_EQ(Config_GetActiveProfileIndex(), 1);
    EXPECT_EQ(pt->nWidth, 1280);
    EXPECT_EQ(pt->nHeight, 1024);
    EXPECT_EQ(pt->nBitsPerPixel, 32);
    // The field holds the opposite of what the menu shows: inverting the mouse stores 0, and the
    // getter below turns it back into 1.
    EXPECT_EQ(pt->isMouseNormal, 0);
    EXPECT_FLOAT_EQ(pt->vMusicVolume, 0.25f);
    EXPECT_EQ(pt->eDifficulty, 0);
    // Both fills append to the same list, profiles by index first and then the three difficulties.
    const std::vector<std::pair<std::string, int32>> atWanted = {
        {"Edrin Holst", 0}, {"Menu", 1}, {"Easy", 0}, {"Medium", 1}, {"Hard", 2}};
    EXPECT_EQ(g_atItems, atWanted);
    EXPECT_EQ(Script_EvaluateInt("Config_GameOptionsInputGetInvertMouse()"), 1);
    EXPECT_EQ(Script_EvaluateInt("Config_VerifyContentControlPassword(\"\")"), 1);
    // The written script carries the stored 0, not the 1 that the menu's getter returns.
    EXPECT_NE(Config_FormatConfigScript().find("GOInMouInv(0);"), std::string::npos);
}
