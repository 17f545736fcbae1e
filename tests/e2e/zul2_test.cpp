// The game program as a person starts it: a dedicated server that ticks until it is told to
// stop, and a window program that refuses a second interactive copy.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/win32_system.h"

namespace {

struct Program {
    pid_t nPid = -1;
    std::string zOutput;  // stdout and stderr of the program
};

// Starts zul2 with the words as its arguments, in zDir, with SDL's offscreen video driver and a
// runtime folder of its own (so that the single-instance lock is the test's alone).
Program Start(const std::vector<std::string>& tWords, const std::string& zDir) {
    static int s_nStarted;
    Program tProgram;
    tProgram.zOutput = zDir + "/output" + std::to_string(++s_nStarted) + ".txt";
    tProgram.nPid = fork();
    if (tProgram.nPid == 0) {
        int nFd = open(tProgram.zOutput.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        dup2(nFd, 1);
        dup2(nFd, 2);
        if (chdir(zDir.c_str()) != 0) _exit(127);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("XDG_RUNTIME_DIR", zDir.c_str(), 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        std::vector<char*> tArgs{const_cast<char*>(ZUL2_PROGRAM)};
        for (const std::string& z : tWords) tArgs.push_back(const_cast<char*>(z.c_str()));
        tArgs.push_back(nullptr);
        execv(ZUL2_PROGRAM, tArgs.data());
        _exit(127);
    }
    return tProgram;
}

// Waits for the program's end (at most nSeconds); the exit code, or -1 when it did not end.
int Wait(const Program& tProgram, int nSeconds) {
    for (int i = 0; i < nSeconds * 20; i++) {
        int nStatus = 0;
        if (waitpid(tProgram.nPid, &nStatus, WNOHANG) == tProgram.nPid)
            return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(tProgram.nPid, SIGKILL);
    waitpid(tProgram.nPid, nullptr, 0);
    return -1;
}

std::string Read(const std::string& zPath) {
    std::ifstream tFile(zPath);
    std::stringstream tText;
    tText << tFile.rdbuf();
    return tText.str();
}

class Zul2Program : public ::testing::Test {
protected:
    void SetUp() override {
        char zTemplate[] = "/tmp/zul2e2eXXXXXX";
        ASSERT_TRUE(mkdtemp(zTemplate));
        zDir = zTemplate;
    }
    void TearDown() override {
        std::string zRemove = "rm -rf " + zDir;
        EXPECT_EQ(system(zRemove.c_str()), 0);
    }
    std::string zDir;
};

TEST_F(Zul2Program, DedicatedServerTicksUntilSigtermAndStopsInOrder) {
    Program tServer = Start({"ServerDedicated"}, zDir);
    ASSERT_GT(tServer.nPid, 0);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    int nStatus = 0;
    ASSERT_EQ(waitpid(tServer.nPid, &nStatus, WNOHANG), 0) << "the server ended by itself:\n" << Read(tServer.zOutput);
    kill(tServer.nPid, SIGTERM);
    EXPECT_EQ(Wait(tServer, 20), 0) << Read(tServer.zOutput);
    std::string zOutput = Read(tServer.zOutput);
    EXPECT_EQ(zOutput.find("leak"), std::string::npos) << zOutput;
    EXPECT_EQ(zOutput.find("ERROR"), std::string::npos) << zOutput;
    // The shutdown went all the way: the warning log is written while the files still exist.
    EXPECT_EQ(access((zDir + "/warninglog.txt").c_str(), F_OK), 0) << zOutput;
    // A dedicated server takes no single-instance lock.
    EXPECT_NE(access((zDir + "/TervolmGameMUTEX.lock").c_str(), F_OK), 0);
}

TEST_F(Zul2Program, SecondInteractiveCopyIsRefused) {
    Program tFirst = Start({"Window", "quiet"}, zDir);
    ASSERT_GT(tFirst.nPid, 0);
    // Wait until the first copy holds the lock.
    setenv("XDG_RUNTIME_DIR", zDir.c_str(), 1);
    bool isHeld = false;
    for (int i = 0; i < 200 && !isHeld; i++) {
        HANDLE hProbe = CreateMutexA(nullptr, 1, "TervolmGameMUTEX");
        isHeld = hProbe && GetLastError() == ERROR_ALREADY_EXISTS;
        if (hProbe) {
            ReleaseMutex(hProbe);
            CloseHandle(hProbe);
        }
        if (!isHeld) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    unsetenv("XDG_RUNTIME_DIR");
    ASSERT_TRUE(isHeld) << Read(tFirst.zOutput);

    Program tSecond = Start({"Window", "quiet"}, zDir);
    EXPECT_EQ(Wait(tSecond, 20), 0);
    EXPECT_NE(Read(tSecond.zOutput).find("Error: TervolmGame is already running."), std::string::npos)
        << Read(tSecond.zOutput);

    kill(tFirst.nPid, SIGTERM);
    EXPECT_EQ(Wait(tFirst, 20), 0) << Read(tFirst.zOutput);
}

// Waits until the file holds the text (at most nSeconds).
bool WaitFor(const std::string& zPath, const std::string& zText, int nSeconds) {
    for (int i = 0; i < nSeconds * 20; i++) {
        if (Read(zPath).find(zText) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// A dedicated server and two clients on 127.0.0.1: both join and see each other; one leaves and
// the other sees it go; the server stops and the remaining client leaves by itself.
TEST_F(Zul2Program, DedicatedServerAndTwoClientsJoinSeeEachOtherAndLeave) {
    const std::string zPort = "Port" + std::to_string(27000 + getpid() % 2000);
    std::string azDirs[3];
    for (int i = 0; i < 3; i++) {
        azDirs[i] = zDir + "/host" + std::to_string(i);
        ASSERT_EQ(mkdir(azDirs[i].c_str(), 0700), 0);
    }
    Program tServer = Start({"ServerDedicated", zPort}, azDirs[0]);
    const std::string zServerLog = azDirs[0] + "/Multiplayer.log";
    ASSERT_TRUE(WaitFor(zServerLog, "Network: Bound to", 20)) << Read(tServer.zOutput);
    Program tAnna = Start({"IP127.0.0.1", zPort, "PlayerAnna", "Window", "quiet"}, azDirs[1]);
    const std::string zAnnaLog = azDirs[1] + "/Multiplayer.log";
    ASSERT_TRUE(WaitFor(zAnnaLog, "Local client [1] has been created", 30)) << Read(tAnna.zOutput);
    Program tBert = Start({"IP127.0.0.1", zPort, "PlayerBert", "Window", "quiet"}, azDirs[2]);
    const std::string zBertLog = azDirs[2] + "/Multiplayer.log";
    EXPECT_TRUE(WaitFor(zBertLog, "Client[1][Anna] created locally", 30)) << Read(zBertLog);
    EXPECT_TRUE(WaitFor(zAnnaLog, "Client[2][Bert] created locally", 30)) << Read(zAnnaLog);
    EXPECT_TRUE(WaitFor(zServerLog, "Client[2][Bert] created locally", 30)) << Read(zServerLog);
    // Every line carries its time stamp.
    std::string zLog = Read(zAnnaLog);
    EXPECT_TRUE(zLog.size() > 11 && zLog[0] == '[' && zLog[3] == ':' && zLog[6] == ':' && zLog.compare(9, 2, "] ") == 0)
        << zLog;

    kill(tAnna.nPid, SIGTERM);
    EXPECT_EQ(Wait(tAnna, 20), 0) << Read(tAnna.zOutput);
    EXPECT_TRUE(WaitFor(zBertLog, "mp/left [1][Anna]", 20)) << Read(zBertLog);

    kill(tServer.nPid, SIGTERM);
    EXPECT_EQ(Wait(tServer, 20), 0) << Read(tServer.zOutput);
    // Told that the server shuts down, the client leaves and ends by itself.
    EXPECT_EQ(Wait(tBert, 30), 0) << Read(zBertLog);
    EXPECT_NE(Read(zBertLog).find("mp/shutdown [2][Bert]"), std::string::npos) << Read(zBertLog);
    EXPECT_NE(Read(zBertLog).find("mp/lost [2]"), std::string::npos) << Read(zBertLog);
}

}  // namespace
