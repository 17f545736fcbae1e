/*
 * Feeds command lines to the option parser and compares the values its handlers receive. The first
 * tests give the line directly and collect values in one shared list; the later ones store the
 * line in the application context, where AppMain_ParseOption looks it up and handlers write their
 * results back to the context. Parsing an option through the context also registers its name, and
 * the unknown-word test builds on that. The response to null arguments depends on the build
 * flavour.
 */
#include "base/appmain.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/appcontext.h"
#include "base/qstring.h"
#include "support/error_capture.h"

// Every value an option handler received, in order.
static std::vector<std::string>& Values() {
    // A handler gets nothing but the value text, so the list has to be reachable without an
    // argument.
    static std::vector<std::string> v;
    return v;
}
static void CollectValue(const char* zValue) { Values().push_back(zValue); }

// Clears the list first and returns a copy, so one parse never shows up in the result of another.
static std::vector<std::string> Parse(const std::string& zCmdLine, const char* zPrefix) {
    Values().clear();
    AppMain_ParseCommandLine(zCmdLine.c_str(), zPrefix, CollectValue);
    return Values();
}

// The handler gets whatever follows the prefix within the same word, so "quietly" gives "ly" for
// "quiet". A word equal to the prefix still calls the handler, with an empty text, while "Po" is
// too short for "Port" and calls nothing.
TEST(AppMain, OptionsMatchByPrefixWithoutCase) {
    struct Case {
        const char* zCmdLine;
        const char* zPrefix;
        std::vector<std::string> azExpected;
    };
    // Matching starts at the beginning of a word: inside the quoted "Player Mr X quiet" the last
    // part is no option, and Player receives " Mr X quiet" with its leading blank. The last row
    // uses '[' and '{', which differ by the same bit as upper and lower case letters, so folding
    // by that bit alone would wrongly match both words.
    const Case atCases[] = {
        {"zul2.exe Port26001", "Port", {"26001"}},
        {"zul2.exe PORT1 port2 Port3", "Port", {"1", "2", "3"}},
        {"zul2.exe Port", "Port", {""}},
        {"zul2.exe Po", "Port", {}},
        {"zul2.exe QUIET", "quiet", {""}},
        {"zul2.exe quietly", "quiet", {"ly"}},
        {"zul2.exe ServerDedicated", "Server", {"Dedicated"}},
        {"zul2.exe ServerDedicated", "ServerDedicated", {""}},
        {"zul2.exe Server", "ServerDedicated", {}},
        {"zul2.exe BreakOnAllocID:$20", "BreakOnAllocID:", {"$20"}},
        {"zul2.exe BreakOnAllocID$20", "BreakOnAllocID:", {}},
        // Quotes join words and vanish; a quoted group is one word.
        {"zul2.exe \"Player Mr X quiet\"", "quiet", {}},
        {"zul2.exe \"Player Mr X quiet\"", "Player", {" Mr X quiet"}},
        {"zul2.exe Player\"Mr X\" Port5", "Player", {"Mr X"}},
        {"zul2.exe \"quiet\"", "QUIET", {""}},
        // Runs of blanks and tabs are word breaks; a tab breaks even inside quotes.
        {"  Port1 \t  Port2\t", "Port", {"1", "2"}},
        {"\"IP1.2 Port3\tPort4\"", "Port", {"4"}},
        {"", "Port", {}},
        // Only the letters a to z fold.
        {"zul2.exe [x {x", "{", {"x"}},
    };
    for (const Case& tCase : atCases) {
        EXPECT_EQ(Parse(tCase.zCmdLine, tCase.zPrefix), tCase.azExpected) << "'" << tCase.zCmdLine << "' / " << tCase.zPrefix;
    }
}

TEST(AppMain, CommandLineKeepsItsFirst1023Characters) {
    // The word ends exactly at the last kept character.
    std::string zFits = std::string(1017, 'x') + " Port7";
    // 1017 letters and the six characters of " Port7" make 1023. With 1018 letters the 7 becomes
    // character 1024 and is lost, so the handler still runs but receives an empty value.
    ASSERT_EQ(zFits.size(), 1023u);
    EXPECT_EQ(Parse(zFits, "Port"), std::vector<std::string>{"7"});
    // One more character and the value is cut off.
    std::string zCut = std::string(1018, 'x') + " Port7";
    EXPECT_EQ(Parse(zCut, "Port"), std::vector<std::string>{""});
    // Far past the buffer nothing beyond it is seen.
    std::string zLong = std::string(5000, 'y') + " Port9";
    EXPECT_TRUE(Parse(zLong, "Port").empty());
    // 3000 letters are cut to 1023, and the two of the prefix come off, leaving 1021.
    EXPECT_EQ(Parse(std::string(3000, 'Q'), "QQ").at(0).size(), 1021u);
}

TEST(AppMain, SplitDropsQuotesAndMarksBlanksOutsideThem) {
    char zBuffer[64];
    AppMain_SplitCommandLine("a \"b c\" d", zBuffer, sizeof(zBuffer));
    // A blank outside quotes becomes the byte 1, one inside stays a blank. The literal is written
    // in pieces because b and d are hex digits and would otherwise be taken into the \x01 escape.
    EXPECT_STREQ(zBuffer, "a\x01" "b c\x01" "d");
    // The size includes the terminating zero: 4 leaves room for "abc", and 1 for nothing but the
    // zero.
    AppMain_SplitCommandLine("abcdef", zBuffer, 4);
    EXPECT_STREQ(zBuffer, "abc");
    AppMain_SplitCommandLine("abc", zBuffer, 1);
    EXPECT_STREQ(zBuffer, "");
}

TEST(AppMain, ParseOptionReadsTheContextCommandLine) {
    static const char zCmdLine[] = "zul2.exe Window Track3";
    AppContext_SetCmdLine(zCmdLine);
    Values().clear();
    AppMain_ParseOption("track", CollectValue);
    EXPECT_EQ(Values(), std::vector<std::string>{"3"});
    AppContext_SetCmdLine("");
}

// The game program's option handlers, as they set the application context.
static void OptionServerDedicated(const char*) { AppContext_SetDedicatedServer(1); }
static void OptionServer(const char*) { AppContext_SetServer(1); }
static void OptionPort(const char* zValue) { AppContext_SetPort(String_ToInt(zValue)); }
static void OptionIP(const char* zValue) { AppContext_SetIP(zValue); }
static void OptionPlayer(const char* zValue) { AppContext_SetPlayerName(zValue); }
static void OptionPassword(const char* zValue) { AppContext_SetPassword(zValue); }

// Resets the fields these options write before parsing, so a result can only come from this line.
// The context keeps the pointer, so the text must stay alive until SetCmdLine replaces it.
static void ParseGameOptions(const char* zCmdLine) {
    AppContext_SetCmdLine(zCmdLine);
    AppContext_SetDedicatedServer(0);
    // Needs its own reset, since clearing the dedicated server flag does not bring the display
    // back.
    AppContext_SetDisplayEnabled(1);
    AppContext_SetServer(0);
    AppContext_SetPort(-1);
    AppContext_SetIP("");
    AppContext_SetPlayerName("MR_NOT_NAMED");
    AppContext_SetPassword("");
    // The word ServerDedicated also begins with "Server", so it runs both handlers and the program
    // counts as a server as well.
    AppMain_ParseOption("ServerDedicated", OptionServerDedicated);
    AppMain_ParseOption("Server", OptionServer);
    AppMain_ParseOption("Port", OptionPort);
    AppMain_ParseOption("IP", OptionIP);
    AppMain_ParseOption("Player", OptionPlayer);
    AppMain_ParseOption("Password", OptionPassword);
}

TEST(AppMain, GameOptionsFillTheContext) {
    ParseGameOptions("zul2.exe ServerDedicated");
    EXPECT_TRUE(AppContext_IsDedicatedServer());
    EXPECT_TRUE(AppContext_IsServer());
    EXPECT_FALSE(AppContext_IsDisplayEnabled());

    ParseGameOptions("zul2.exe IP127.0.0.1 Port26001 \"PlayerJohn Smith\" Passwordx");
    EXPECT_FALSE(AppContext_IsServer());
    EXPECT_EQ(AppContext_GetPort(), 26001);
    EXPECT_STREQ(AppContext_GetIP(), "127.0.0.1");
    EXPECT_STREQ(AppContext_GetPlayerName(), "John Smith");
    EXPECT_STREQ(AppContext_GetPassword(), "x");
    EXPECT_TRUE(AppContext_IsClient());

    // No digits give port 0, and port 0 is no client even with an address.
    ParseGameOptions("zul2.exe IP127.0.0.2 Port");
    EXPECT_EQ(AppContext_GetPort(), 0);
    EXPECT_FALSE(AppContext_IsClient());

    // Over-long values are cut to their fields, always terminated.
    std::string zLong = "zul2.exe IP127.000.000.001:26001 Player" + std::string(100, 'p') + " Password" + std::string(100, 'w');
    ParseGameOptions(zLong.c_str());
    // The first 15 characters are the address, so the port written behind the colon is what gets
    // cut off.
    EXPECT_STREQ(AppContext_GetIP(), "127.000.000.001");
    EXPECT_EQ(std::string(AppContext_GetPlayerName()), std::string(63, 'p'));
    EXPECT_EQ(std::string(AppContext_GetPassword()), std::string(63, 'w'));
    AppContext_SetCmdLine("");
    AppContext_SetDedicatedServer(0);
    AppContext_SetDisplayEnabled(1);
    AppContext_SetServer(0);
}

#if Q_CHECKING
TEST(AppMainChecking, MissingArgumentsAreAssertions) {
    ErrorCapture tCapture;
    EXPECT_THROW(AppMain_ParseCommandLine(nullptr, "Port", CollectValue), ErrorExit);
    EXPECT_NE(ErrorCapture::Fatal().back().find("Expression 'zCommandline'"), std::string::npos);
    EXPECT_THROW(AppMain_ParseCommandLine("x", nullptr, CollectValue), ErrorExit);
    EXPECT_NE(ErrorCapture::Fatal().back().find("Expression 'zPrefix'"), std::string::npos);
    EXPECT_THROW(AppMain_ParseCommandLine("x", "x", nullptr), ErrorExit);
    EXPECT_NE(ErrorCapture::Fatal().back().find("Expression 'pfParseCmdLineArg'"), std::string::npos);
}
#else
// Without assertions, a null in any of the three places makes the call return without reaching a
// handler.
TEST(AppMainGame, MissingArgumentsDoNothing) {
    Values().clear();
    AppMain_ParseCommandLine(nullptr, "Port", CollectValue);
    AppMain_ParseCommandLine("Port1", nullptr, CollectValue);
    AppMain_ParseCommandLine("Port1", "Port", nullptr);
    EXPECT_TRUE(Values().empty());
}
#endif

// The words that begin with no option registered so far are the ones a host names as ignored;
// every option registered counts once in the list of names, whatever its letter case.
TEST(AppMain, WordsThatNoRegisteredOptionReadsAreTold) {
    ParseGameOptions("ServerDedicated Port5 Levl2 \"Player Mr X\" ip127.0.0.1 \"junk word\"");
    // Registers a known name again in other letters. The list must keep the first spelling and not
    // gain a second entry.
    AppMain_ParseOption("SERVER", CollectValue);
    EXPECT_EQ(AppMain_GetUnknownWords(), (std::vector<std::string>{"Levl2", "junk word"}));
    const std::string zNames = AppMain_GetOptionNames();
    // Looks for the six names as one run in the order ParseGameOptions registers them; other tests
    // may have added names around it.
    EXPECT_NE(zNames.find("ServerDedicated, Server, Port, IP, Player, Password"), std::string::npos) << zNames;
    EXPECT_EQ(zNames.find("SERVER"), std::string::npos) << zNames;
    AppContext_SetCmdLine("");
    EXPECT_TRUE(AppMain_GetUnknownWords().empty());
    AppContext_SetDedicatedServer(0);
    AppContext_SetDisplayEnabled(1);
    AppContext_SetServer(0);
}
