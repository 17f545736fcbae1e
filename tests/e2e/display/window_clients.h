// What the whole-program tests of window clients on one dedicated server share: a folder of their
// own under /tmp, our content in a folder per program, and for each client an options file binding
// the test's keys and a driver that starts the program in a window of its own X server, runs the
// test's lines and stops it.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "e2e/display/window_driver.h"

// A driver's lines into play: joined and the map shown (waiting up to nJoinSeconds), Fire (left
// Ctrl) for the team screen, known by its title's light ink over its dark frame, the first team's
// button, the first outfit and face (the spawn-area choice), Fire until the log says the player
// spawned; each step a bounded number of times. The pointer follows the window's mouse messages
// ("WinInput"), the clicks come a second after it has moved (click, and press waits 2 s after).
inline std::string JoinAndSpawn(int nJoinSeconds) {
    return "for i in $(seq " + std::to_string(nJoinSeconds) +
           "); do grep -q 'Local client .[0-9]*. has been created' Multiplayer.log 2>/dev/null && break; "
           "sleep 1; done\n"
           "sleep 3\n"
           "xdotool windowfocus --sync $W\n"
           "click() { xdotool mousemove --window $W $1 $2; sleep 1; xdotool click 1; }\n"
           "press() { click $1 $2; sleep 2; }\n"
           "for i in $(seq 30); do xdotool key Control_L; sleep 1; grep -q 'Session mode 0' Multiplayer.log && break; done\n"
           "seen 'team screen' 230 150 180 24 'b > 0.85 && g > 0.5' maxima 300 300 40 20 'max(r,max(g,b)) < 0.5' mean\n"
           "press 240 220; press 180 182; press 180 355\n"
           "for i in $(seq 30); do xdotool key Control_L; sleep 1; grep -q 'Client: Local spawned' Multiplayer.log && break; done\n"
           "grep -q 'Client: Local spawned' Multiplayer.log || echo 'not seen: spawned' >>drive.txt\n";
}

// A driver's lines that wait (at most nSeconds) for a file the run or another driver leaves in
// the folder above; "not seen" in the drive's record when it does not come.
inline std::string AwaitFile(const std::string& zFile, int nSeconds) {
    return "for i in $(seq " + std::to_string(2 * nSeconds) + "); do [ -e ../" + zFile + " ] && break; sleep 0.5; done\n"
           "[ -e ../" + zFile + " ] || echo 'not seen: " + zFile + "' >>drive.txt\n";
}

class WindowClientsTest : public ::testing::Test {
protected:
    // zTemplate: the test folder's mkdtemp pattern; azBindings: the keys the clients' profile binds;
    // isPython: the test also runs the outside peer; isKeptOnFailure: a failed test leaves its folder.
    WindowClientsTest(const char* zTemplate, std::vector<std::string> azBindings, bool isPython = false,
                      bool isKeptOnFailure = false)
        : zTemplate(zTemplate), azBindings(std::move(azBindings)), isPython(isPython), isKeptOnFailure(isKeptOnFailure) {}
    void SetUp() override {
        if (!HasCommand("xvfb-run") || !HasCommand("xdotool") || !HasCommand("import") ||
            (isPython && !HasCommand("python3")))
            GTEST_SKIP() << "needs xvfb-run, xdotool, ImageMagick" << (isPython ? " and python3" : "");
        std::vector<char> zFolder(zTemplate.begin(), zTemplate.end());
        zFolder.push_back('\0');
        ASSERT_TRUE(mkdtemp(zFolder.data()));
        zDir = zFolder.data();
    }
    void TearDown() override {
        if (!zDir.empty() && !(isKeptOnFailure && HasFailure())) {
            EXPECT_EQ(system(("rm -rf " + zDir).c_str()), 0);
        }
    }
    void PutContent(const std::string& zFolder) {
        ASSERT_EQ(system(("mkdir -p " + zFolder + " && cp -a " ZUL_GAME_CONTENT "/. " ZUL_LEVEL_CONTENT "/. " + zFolder).c_str()), 0);
    }
    // The dedicated server's folder "server" with our content (zSettings added to its network
    // settings), and the run script's lines that start it on zPort in the background (its pid in
    // S) and wait until it serves the multiplayer map; kStopServer ends it.
    std::string StartServer(const std::string& zPort, const std::string& zSettings = "") {
        PutContent(zDir + "/server");
        if (!zSettings.empty())
            std::ofstream(zDir + "/server/networkconfig.cfg", std::ios::binary | std::ios::app) << zSettings;
        return "(cd server && exec " ZUL2_PROGRAM " ServerDedicated Port" + zPort + " >output.txt 2>&1) &\nS=$!\n"
               "for i in $(seq 60); do grep -q 'GameStarted true' server/Multiplayer.log 2>/dev/null && break; sleep 1; done\n";
    }
    static constexpr const char* kStopServer = "kill -TERM $S\nwait $S\n";
    // A client's driver in its folder zName: the program in a window of its own X server as player
    // zPlayer, then zBody.
    void PutDriver(const std::string& zName, const std::string& zPlayer, const std::string& zPort, const std::string& zBody) {
        PutContent(zDir + "/" + zName);
        PutOptions640WithKeys(zDir + "/" + zName, azBindings);
        std::ofstream(zDir + "/" + zName + "/drive.sh")
            << ZUL2_PROGRAM " Window quiet IP127.0.0.1 Port" << zPort << " Player" << zPlayer << " WinInput >output.txt 2>&1 &\n"
            << kDriverFunctions << zBody << "kill -TERM $P 2>/dev/null\n" << kDriverEnd;
    }
    // The line that runs a client's driver in the background; its file zName_done once it is over.
    std::string Client(const std::string& zName) {
        // Each program in a runtime folder of its own: one folder holds one game's instance lock.
        return "(cd " + zName + " && XDG_RUNTIME_DIR=$PWD xvfb-run -a -s '-screen 0 1024x768x24 -wr' sh drive.sh >/dev/null 2>&1; "
               "touch ../" + zName + "_done) &\n";
    }
    // Runs the folder's run.sh (at most nSeconds) with the clients' windows on their own X servers;
    // the shell's status.
    int RunScript(int nSeconds) {
        const std::string zCommand = "cd " + zDir + " && env -u SDL_VIDEODRIVER LP_NUM_THREADS=0" +
                                     " ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\"" + " timeout " +
                                     std::to_string(nSeconds) + " sh run.sh >/dev/null 2>&1";
        return system(zCommand.c_str());
    }
    // Every wait of each named client's driver saw what it waited for.
    void ExpectEverythingSeen(std::initializer_list<const char*> azNames) {
        for (const char* zName : azNames) {
            const std::string zDrive = ReadAll(zDir + "/" + zName + "/drive.txt");
            EXPECT_EQ(zDrive.find("not seen"), std::string::npos) << zName << ": " << zDrive
                                                                  << ReadAll(zDir + "/" + zName + "/output.txt");
        }
    }
    std::string zDir;

private:
    std::string zTemplate;
    std::vector<std::string> azBindings;
    bool isPython, isKeptOnFailure;
};
