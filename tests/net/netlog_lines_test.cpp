// The multiplayer log file as an administrator reads it: every line of it begins with its time
// stamp, and each text given to the log ends its line.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "base/file.h"
#include "net/netlog.h"
#include "support/error_capture.h"
#include "support/scratch_folder.h"
#include "support/startup_prefix.h"

namespace {

// Gives the log five texts whose newlines stand in front, inside, at the end, alone or nowhere,
// then reads the file back and compares it line by line. A line with text must be a stamp followed
// by exactly that text, while a blank line carries no stamp. The log is closed before the file is
// read.
TEST(NetLogLines, EveryLineHasItsStampAndNoTextRunsIntoTheNext) {
    ScratchFolder tFolder;
    ErrorCapture tCapture;
    ASSERT_TRUE(StartupPrefix::Start("Engine_Startup"));  // the file system among the systems
    tCapture.Install();  // the start-up installs the program's own handlers
    NetLog_SetQuiet(1);
    NetLog_Open();
    NetManager_Log("\nNetwork_StartServer:bind():error code=10048, desc=WSAEADDRINUSE:Address already in use\n");
    NetManager_Log("Network_RunClient: Unknown network state");
    NetManager_Log("GameStarted false\n");
    NetManager_Log("Sent connect message, waiting for response\n...");
    NetManager_Log("\n");
    NetLog_Close();
    NetLog_SetQuiet(0);
    StartupPrefix::Stop();

    std::istringstream tFile(ScratchFolder::Get("Multiplayer.log"));
    std::vector<std::string> azLines;
    for (std::string zLine; std::getline(tFile, zLine);) azLines.push_back(zLine);
    // Five texts make seven lines: the first gives a blank line and the error, the fourth is split
    // in two at its inner newline, and the lone newline gives the last blank line. The second ends
    // its line without a newline of its own.
    const std::vector<std::string> azTexts = {"",
                                              "Network_StartServer:bind():error code=10048, "
                                              "desc=WSAEADDRINUSE:Address already in use",
                                              "Network_RunClient: Unknown network state",
                                              "GameStarted false",
                                              "Sent connect message, waiting for response",
                                              "...",
                                              ""};
    // Must stop the test on a mismatch, since the loop below indexes both lists by one counter.
    ASSERT_EQ(azLines.size(), azTexts.size()) << ScratchFolder::Get("Multiplayer.log");
    const std::regex tStamp(R"(\[\d\d:\d\d:\d\d\] )");
    for (size_t i = 0; i < azTexts.size(); i++) {
        SCOPED_TRACE(azLines[i]);
        if (azTexts[i].empty()) {
            EXPECT_EQ(azLines[i], "");
            continue;
        }
        // The stamp, such as "[12:34:56] ", takes 11 characters with its space; on a shorter line
        // substr(11) could throw.
        ASSERT_GE(azLines[i].size(), 11u);
        EXPECT_TRUE(std::regex_match(azLines[i].substr(0, 11), tStamp));
        EXPECT_EQ(azLines[i].substr(11), azTexts[i]);
    }
}

}  // namespace
