// The translation file and the lookups of the hook library, without the game.
#include "texthook/texttable.h"

#include <gtest/gtest.h>

#include <string>

#include "support/scratch_folder.h"
#include "texthook/hooklog.h"

namespace {

// The length goes along with the bytes, so the end of the file is given by the size and not by a
// line end or a zero. Each call stands for a whole file: the cases below expect the counts of the
// last parse alone.
void Parse(const std::string& zFile) { TextTable_Parse(zFile.data(), zFile.size()); }

// Two full-width letters (GB2312 row 0xA3) per character of the text.
std::string Chinese(size_t nCharacters) {
    std::string z;
    // The second byte runs from 0xC1 to 0xDA and starts again at 26 characters. Both bytes of a
    // character are 0xA1 or above, which the half-character check in the line test counts on.
    // Chinese(75) is 150 bytes.
    for (size_t i = 0; i < nCharacters; i++) z += "\xA3" + std::string(1, (char)(0xC1 + i % 26));
    return z;
}

TEST(TextTable, FileEntriesAreReadAsKeysAndReplacements) {
    struct Case {
        const char* zName;
        std::string zFile;
        int nKeys, nReplacements;
        const char* zKnown;
    } atCase[] = {
        {"crlf", ">>Enemy spotted\r\n=>\xA3\xC5\r\n", 1, 1, "enemy spotted"},
        {"lf only", ">>Enemy spotted\n=>\xA3\xC5\n", 1, 1, "Enemy Spotted"},
        {"no last line end", ">>A\r\n=>\xA3\xC5", 1, 1, "a"},
        {"blanks and controls between", " \t\r\n>>A\r\n\x01\x02 =>x\r\n\r\n>>B\r\n=>y\r\n", 2, 2, "b"},
        {"stray bytes skipped", "x>>A\r\n=>y\r\n#>B\r\n", 1, 1, "a"},
        {"key without replacement", ">>A\r\n>>B\r\n=>y\r\n", 2, 1, "b"},
        {"empty file", "", 0, 0, nullptr},
    };
    // Nothing is cleared between cases, so a parse has to drop the entries of the one before. The
    // empty file comes right after a case with two keys and must still give 0 and 0.
    for (const Case& t : atCase) {
        Parse(t.zFile);
        EXPECT_EQ(TextTable_GetKeyCount(), t.nKeys) << t.zName;
        EXPECT_EQ(TextTable_GetReplacementCount(), t.nReplacements) << t.zName;
        if (t.zKnown) {
            EXPECT_TRUE(TextTable_IsKnown(t.zKnown)) << t.zName;
        }
    }
}

TEST(TextTable, StrayBytesAreLoggedWithTheMostRecentKey) {
    ScratchFolder tFolder;
    HookLog_SetFolder("./");
    // The counter runs on across tests, so the difference is what counts: the two stray bytes '?'
    // and '!' add one entry each.
    int nBefore = HookLog_GetCount(HOOKLOG_FUNC);
    Parse(">>Alpha\r\n=>y\r\n?!");
    EXPECT_EQ(HookLog_GetCount(HOOKLOG_FUNC), nBefore + 2);
    std::string zLog = ScratchFolder::Get("FuncDAZDebug.txt");
    EXPECT_NE(zLog.find(":error:alpha\n"), std::string::npos) << zLog;
    HookLog_SetFolder("");
}

TEST(TextTable, KnownLookupIgnoresCaseAndLeavesTheGameTextAlone) {
    Parse(">>MISSION Complete\r\n=>\xA3\xC4\r\n");
    const std::string zGame = "Mission COMPLETE";
    std::string zCopy = zGame;
    EXPECT_TRUE(TextTable_IsKnown(zCopy.c_str()));
    EXPECT_EQ(zCopy, zGame);  // the game's own text is not lower-cased
    // A key matches as a whole; the first word of "mission complete" is not enough.
    EXPECT_FALSE(TextTable_IsKnown("Mission"));
    EXPECT_FALSE(TextTable_IsKnown(nullptr));
}

TEST(TextTable, ReplacementCases) {
    std::string zLongKey(200, 'k');
    // A different start tells the pieces apart: bytes 0 to 119 begin with "brief", while bytes 80
    // to 199 are all 'k'. The first piece brings the whole translation and the later one nothing,
    // so a text drawn in pieces shows its translation once.
    zLongKey.replace(0, 5, "Brief");
    std::string zFile = ">>Enemy spotted\r\n=>" + Chinese(5) + "\r\n>>Silent key\r\n=>\r\n>>" + zLongKey + "\r\n=>" +
                        Chinese(75) + "\r\n";
    Parse(zFile);
    std::string zLower = zLongKey;
    zLower.replace(0, 5, "brief");
    struct Case {
        const char* zName;
        std::string zText, zExpected;
    } atCase[] = {
        {"exact, any case", "ENEMY SPOTTED", Chinese(5)},
        {"exact with an empty replacement gives the text", "Silent Key", "Silent Key"},
        {"short unknown text as it is", "Hello", "Hello"},
        {"first piece of a long key: the whole translation", zLower.substr(0, 120), Chinese(75)},
        {"later piece of a long key: nothing", zLower.substr(80, 120), ""},
        {"long unknown text as it is", std::string(120, 'z'), std::string(120, 'z')},
    };
    for (const Case& t : atCase) EXPECT_EQ(TextTable_GetReplacement(t.zText.c_str()), t.zExpected) << t.zName;
}

TEST(TextTable, LinesNeverEndInHalfACharacter) {
    // 150 bytes: an ASCII letter first puts every character across a 70-byte boundary.
    std::string zText = "a" + Chinese(74) + "b";
    ASSERT_EQ(zText.size(), 150u);
    // The letter takes byte 0, so characters start at odd offsets and one lies on bytes 69 and 70.
    // The first line takes it whole and has 71 bytes; 70 more reach offset 141, and 9 are left for
    // the third line.
    std::vector<std::string> azLines = TextTable_SplitLines(zText, 70);
    ASSERT_EQ(azLines.size(), 3u);
    std::string zJoined;
    for (const std::string& zLine : azLines) {
        EXPECT_LE(zLine.size(), 71u);
        size_t nHigh = 0;
        // Counts the high bytes back from the line's end. Whole characters give an even count,
        // such as 70 for the first line; a cut through one would leave 69. The last line ends in
        // 'b' and gives 0.
        for (size_t i = zLine.size(); i > 0 && (unsigned char)zLine[i - 1] >= 0xA1; i--) nHigh++;
        EXPECT_EQ(nHigh % 2, 0u) << zLine.size();
        zJoined += zLine;
    }
    EXPECT_EQ(zJoined, zText);
    EXPECT_EQ(azLines[0].size(), 71u);  // the cut after 70 bytes would split a character
    // An exact multiple of the width must not leave an empty third line.
    EXPECT_EQ(TextTable_SplitLines(std::string(140, 'x'), 70).size(), 2u);
}

TEST(TextTable, MissingFileLeavesTheTableEmptyAndIsLogged) {
    ScratchFolder tFolder;
    HookLog_SetFolder("./");
    // One entry is put in first, so that the count of 0 below shows the failed load emptying the
    // table.
    Parse(">>A\r\n=>b\r\n");
    EXPECT_FALSE(TextTable_Load("LANGUAGE/english/local.res"));
    EXPECT_EQ(TextTable_GetKeyCount(), 0);
    EXPECT_NE(ScratchFolder::Get("FuncDAZDebug.txt").find(":fopen error1!\n"), std::string::npos);
    HookLog_SetFolder("");
}

TEST(TextTable, FileIsFoundWhateverTheLetterCaseOfItsFolders) {
    ScratchFolder tFolder;
    std::filesystem::create_directories("language/English");
    ScratchFolder::Put("language/English/local.res", ">>Enemy spotted\r\n=>\xA3\xC5\r\n");
    // The path differs from the folders on disk in letter case and in its backslashes, and both
    // have to be resolved.
    EXPECT_TRUE(TextTable_Load("LANGUAGE\\english\\local.res"));
    EXPECT_TRUE(TextTable_IsKnown("enemy spotted"));
}

}  // namespace
