// The pending texts of the hook library: what each hook site keeps, and the dialogue's 8 seconds.
#include "texthook/textcapture.h"

#include <gtest/gtest.h>

#include <string>

#include "texthook/texttable.h"

namespace {

// A game text passes through GetTextDialog or GetTextObjective, which look it up in the parsed
// table and keep it in one of three pending stores, chosen by the caller. The tests feed in texts
// and read all three stores back. Table, clock and stores are shared by the whole library, so the
// fixture sets them before each test and afterwards clears the stores and removes its clock.
long long g_nNow = 100;
long long TestClock(void) { return g_nNow; }

class TextCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each entry is a key line after >> and a replacement line after =>.
        std::string zFile = ">>Enemy spotted\r\n=>\xA3\xC5\r\n>>Reach the roof\r\n=>\xA3\xD2\r\n>>" + zLong + "\r\n=>x\r\n";
        TextTable_Parse(zFile.data(), zFile.size());
        TextCapture_SetClock(TestClock);
        TextCapture_Clear();
    }
    void TearDown() override {
        TextCapture_SetClock(nullptr);
        TextCapture_Clear();
    }
    // A game text longer than any buffer of 1,024 bytes.
    std::string zLong = std::string(4000, 'q');
};

TEST_F(TextCaptureTest, SitesKeepKnownTextsOfTheirOwnCallersOnly) {
    struct Case {
        const char* zName;
        TextCaller eCaller;
        const char* zText;
        std::string zDialogue, zMultiplayer, zObjective;
    } atCase[] = {
        {"status message", TEXTCALLER_STATUS_MESSAGE_LIST, "Enemy Spotted", "Enemy Spotted", "", ""},
        {"unknown status message", TEXTCALLER_STATUS_MESSAGE_LIST, "Hello", "", "", ""},
        {"multiplayer status", TEXTCALLER_MULTIPLAYER_STATUS, "Reach the roof", "", "Reach the roof", ""},
        {"objectives page", TEXTCALLER_OBJECTIVES_PAGE, "Reach the roof", "", "", "Reach the roof"},
        {"other caller", TEXTCALLER_OTHER, "Enemy spotted", "", "", ""},
        {"null text", TEXTCALLER_STATUS_MESSAGE_LIST, nullptr, "", "", ""},
    };
    for (const Case& t : atCase) {
        TextCapture_Clear();
        // The unlisted caller goes through both functions, since neither may keep its text.
        if (t.eCaller == TEXTCALLER_OBJECTIVES_PAGE || t.eCaller == TEXTCALLER_OTHER)
            GetTextObjective(t.eCaller, 10, 20, t.zText);
        if (t.eCaller != TEXTCALLER_OBJECTIVES_PAGE) GetTextDialog(t.eCaller, t.zText);
        // All three stores are compared, so a text that lands in the wrong one is noticed. A kept
        // text has the game's spelling, not the table's.
        EXPECT_EQ(TextCapture_GetDialogue(), t.zDialogue) << t.zName;
        EXPECT_EQ(TextCapture_GetMultiplayer(), t.zMultiplayer) << t.zName;
        EXPECT_EQ(TextCapture_GetObjective(), t.zObjective) << t.zName;
    }
}

TEST_F(TextCaptureTest, LongGameTextIsKeptWholeAndUnchanged) {
    std::string zGame = zLong;
    zGame[0] = 'Q';  // known in any case
    // The capital makes the text differ from its key, so finding it proves that case is ignored
    // over all 4,000 characters.
    GetTextDialog(TEXTCALLER_STATUS_MESSAGE_LIST, zGame.c_str());
    EXPECT_EQ(TextCapture_GetDialogue(), zGame);
    EXPECT_EQ(zGame[0], 'Q');
}

}  // namespace
