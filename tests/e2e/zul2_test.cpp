// The game program as a person starts it: a dedicated server that ticks until it is told to
// stop, and a window program that refuses a second interactive copy.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net/netmanager.h"
#include "net/netpacket.h"
#include "platform/serverlist/serverlist.h"
#include "platform/sockets/tcp.h"
#include "support/free_port.h"
#include "support/mission_folder.h"
#include "support/scratch_folder.h"
#include "support/session_settings.h"
#include "support/tcp_client.h"
#include "platform/win32/win32_system.h"

namespace {

struct Program {
    pid_t nPid = -1;
    std::string zOutput;  // stdout and stderr of the program
};

// Starts a program with the words as its arguments, in zDir, with SDL's offscreen video driver
// and the runtime folder zRuntime (so that the single-instance locks are the test's alone). With
// nFileSizeLimit no file of the program grows beyond that many bytes: a write past it fails as
// on a full disk (and only standard error is kept in the output).
Program StartProgram(const char* zProgram, const std::vector<std::string>& tWords, const std::string& zDir,
                     const std::string& zRuntime, rlim_t nFileSizeLimit = RLIM_INFINITY) {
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
        setenv("XDG_RUNTIME_DIR", zRuntime.c_str(), 1);
        // The software rasteriser without threads of its own: under a loaded machine its threads can
        // deadlock when the display closes at the program's end.
        setenv("LP_NUM_THREADS", "0", 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        // Under the sanitizers a program with a window leaves without the leak check: at its exit
        // LeakSanitizer's thread tracer crashes now and then over the window's GL and sound threads
        // (the in-process tests check the same code for leaks, and the program reports its own).
        if (std::find(tWords.begin(), tWords.end(), "Window") != tWords.end()) {
            const char* zAsan = getenv("ASAN_OPTIONS");
            setenv("ASAN_OPTIONS", ((zAsan ? std::string(zAsan) + ":" : std::string()) + "detect_leaks=0").c_str(), 1);
        }
        if (nFileSizeLimit != RLIM_INFINITY) {
            rlimit tLimit;
            getrlimit(RLIMIT_FSIZE, &tLimit);
            tLimit.rlim_cur = nFileSizeLimit;
            signal(SIGXFSZ, SIG_IGN);  // kept across exec: the write fails instead of ending the program
            if (setrlimit(RLIMIT_FSIZE, &tLimit) != 0) _exit(127);
            // The log lines on standard output (written as they come) would fill the output file to
            // the limit before the messages on standard error: only those are kept.
            int nNull = open("/dev/null", O_WRONLY);
            if (nNull < 0 || dup2(nNull, 1) < 0) _exit(127);
            close(nNull);
        }
        std::vector<char*> tArgs{const_cast<char*>(zProgram)};
        for (const std::string& z : tWords) tArgs.push_back(const_cast<char*>(z.c_str()));
        tArgs.push_back(nullptr);
        execv(zProgram, tArgs.data());
        _exit(127);
    }
    return tProgram;
}

// Starts zul2 in zDir, which is its runtime folder too.
Program Start(const std::vector<std::string>& tWords, const std::string& zDir, rlim_t nFileSizeLimit = RLIM_INFINITY) {
    return StartProgram(ZUL2_PROGRAM, tWords, zDir, zDir, nFileSizeLimit);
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

// A free game port for each dedicated server a test starts, asked of the system, so that tests
// running side by side (or two runs on one machine) do not share the server's UDP port.
std::string GamePortOption(void) { return "Port" + std::to_string(FreePort_Take()); }

std::string Read(const std::string& zPath) {
    std::ifstream tFile(zPath);
    std::stringstream tText;
    tText << tFile.rdbuf();
    return tText.str();
}

// Small missions in zDir (PutMission: mission 1 alone), their scripts compiled by the converter: a
// server needs a map to serve, and its clients load the same one.
void PutMissions(const std::string& zDir, const std::vector<MissionFolderEntry>& tMissions) {
    std::vector<std::string> tScripts = MissionFolder_Write(tMissions, true, zDir);
    std::ofstream(zDir + "/buildmission.qsc") << MissionFolder_BuildScript(tScripts);
    std::string zCompile = "cd " + zDir + " && " ZARVEL_PROGRAM " buildmission.qsc > compilemission.txt 2>&1";
    ASSERT_EQ(system(zCompile.c_str()), 0) << Read(zDir + "/compilemission.txt");
}
void PutMission(const std::string& zDir, const std::string& zObjects = "") { PutMissions(zDir, {{1, zObjects}}); }

// The game data that every start of the program loads, compiled by the converter, in zDir.
void PutGameData(const std::string& zDir) {
    std::ofstream(zDir + "/builddata.qsc") << MissionFolder_BuildScript({MissionFolder_WriteGameData(zDir)});
    std::string zCompile = "cd " + zDir + " && " ZARVEL_PROGRAM " builddata.qsc > compiledata.txt 2>&1";
    ASSERT_EQ(system(zCompile.c_str()), 0) << Read(zDir + "/compiledata.txt");
}

// The program runs in a folder that holds the game's content: our own menu set and intro.
void CopyGameContent(const std::string& zFolder) {
    ASSERT_EQ(system(("cp -r --preserve=timestamps " ZUL_GAME_CONTENT "/. " + zFolder).c_str()), 0);
}

class Zul2Program : public ::testing::Test {
protected:
    void SetUp() override {
        char zTemplate[] = "/tmp/zul2e2eXXXXXX";
        ASSERT_TRUE(mkdtemp(zTemplate));
        zDir = zTemplate;
        CopyGameContent(zDir);
        PutGameData(zDir);
    }
    // nHosts folders "host<i>" in zDir, one for each program a test starts, each with the missions.
    std::vector<std::string> HostFolders(int nHosts, const std::vector<MissionFolderEntry>& tMissions = {{1, ""}}) {
        std::vector<std::string> azDirs;
        for (int i = 0; i < nHosts; i++) {
            azDirs.push_back(zDir + "/host" + std::to_string(i));
            EXPECT_EQ(mkdir(azDirs.back().c_str(), 0700), 0);
            CopyGameContent(azDirs.back());
            PutMissions(azDirs.back(), tMissions);
        }
        return azDirs;
    }
    void TearDown() override {
        std::string zRemove = "rm -rf " + zDir;
        EXPECT_EQ(system(zRemove.c_str()), 0);
    }
    std::string zDir;
};

TEST_F(Zul2Program, DedicatedServerTicksUntilSigtermAndStopsInOrder) {
    // A telnet account, but no configuration that starts the telnet server: the log says so.
    std::ofstream(zDir + "/telnetd.cfg") << "user Admin\npassword Sesame\n";
    PutMission(zDir);
    Program tServer = Start({"ServerDedicated", GamePortOption(), "Level1"}, zDir);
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
    EXPECT_NE(Read(zDir + "/Multiplayer.log").find("] Telnet: not listening: the configuration"), std::string::npos)
        << Read(zDir + "/Multiplayer.log");
}

// Waits (at most 10 s) until an interactive copy started with zDir as its runtime folder holds
// the single-instance lock.
bool WaitUntilAnInteractiveCopyRuns(const std::string& zDir) {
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
    return isHeld;
}

// The second copy did not start: its exit code says so to whatever started it.
TEST_F(Zul2Program, SecondInteractiveCopyIsRefused) {
    Program tFirst = Start({"Window", "quiet"}, zDir);
    ASSERT_GT(tFirst.nPid, 0);
    ASSERT_TRUE(WaitUntilAnInteractiveCopyRuns(zDir)) << Read(tFirst.zOutput);

    Program tSecond = Start({"Window", "quiet"}, zDir);
    EXPECT_EQ(Wait(tSecond, 20), 1);
    EXPECT_NE(Read(tSecond.zOutput).find("Error: TervolmGame is already running."), std::string::npos)
        << Read(tSecond.zOutput);

    kill(tFirst.nPid, SIGTERM);
    EXPECT_EQ(Wait(tFirst, 20), 0) << Read(tFirst.zOutput);
}

// A close asked for while the program still starts (here SIGTERM as soon as it holds its lock) ends
// it once it has started, in order.
TEST_F(Zul2Program, CloseDuringStartEndsTheProgram) {
    Program tProgram = Start({"Window", "quiet"}, zDir);
    ASSERT_GT(tProgram.nPid, 0);
    const std::string zLock = zDir + "/TervolmGameMUTEX.lock";
    for (int i = 0; i < 400 && access(zLock.c_str(), F_OK) != 0; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    kill(tProgram.nPid, SIGTERM);
    EXPECT_EQ(Wait(tProgram, 20), 0) << Read(tProgram.zOutput);
}

// A TCP connection to 127.0.0.1:nPort once a program listens there (at most 10 s); -1 when none.
int ConnectWhenListening(uint16_t nPort) {
    int n = -1;
    for (int i = 0; i < 200 && n < 0; i++) {
        n = Tcp_ConnectLoopback(nPort);
        if (n < 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return n;
}

std::string ReadUntil(int nSocket, const std::string& zEnd) { return TcpClient_ReadUntil(nSocket, zEnd); }

// "telnetd.cfg" in zDir: a free TCP port of 127.0.0.1 that the system picked, the account
// Admin / Sesame. The port, 0 when none could be found.
uint16_t PutTelnetSettings(const std::string& zDir) {
    int nProbe = Tcp_Listen(0, 1);
    if (nProbe < 0) return 0;
    uint16_t nPort = Tcp_GetPort(nProbe);
    Tcp_Close(nProbe);
    std::ofstream(zDir + "/telnetd.cfg") << "port " << nPort << "\nuser Admin\npassword Sesame\n";
    return nPort;
}

void Send(int nSocket, const std::string& z) { ASSERT_TRUE(TcpClient_Send(nSocket, z)); }

// The server's configuration script in zDir, compiled with the converter, creates a TelnetDaemon.
void PutTelnetDaemon(const std::string& zDir) {
    std::ofstream(zDir + "/magicobjconfig.qsc") << "Task_New(-1, \"TelnetDaemon\", \"\");\n";
    std::ofstream(zDir + "/build.qsc") << "CompileScript(\"magicobjconfig.qsc\");\n";
    std::string zCompile = "cd " + zDir + " && " ZARVEL_PROGRAM " build.qsc > compile.txt 2>&1";
    ASSERT_EQ(system(zCompile.c_str()), 0) << Read(zDir + "/compile.txt");
}

// An administrator logs in to a running dedicated server over telnet: the server's configuration
// script (compiled with the converter) creates its TelnetDaemon task, "telnetd.cfg" sets the port
// and the account. The server then stops in order with a client still connected.
TEST_F(Zul2Program, TelnetAdministrationOfADedicatedServer) {
    const uint16_t nPort = PutTelnetSettings(zDir);
    ASSERT_GT(nPort, 0);
    PutTelnetDaemon(zDir);
    if (HasFatalFailure()) return;

    PutMission(zDir);
    Program tServer = Start({"ServerDedicated", GamePortOption(), "Level1"}, zDir);
    ASSERT_GT(tServer.nPid, 0);
    int n = ConnectWhenListening(nPort);
    ASSERT_GE(n, 0) << Read(tServer.zOutput);
    EXPECT_EQ(ReadUntil(n, "username:"), "ZUL2 TELNET SERVER\r\nusername:");
    const std::string zWillEcho = {'\xff', '\xfb', '\x01'}, zDontEcho = {'\xff', '\xfe', '\x01'};
    const std::string zDoSga = {'\xff', '\xfd', '\x03'}, zWontSga = {'\xff', '\xfc', '\x03'};
    Send(n, zWillEcho + zDoSga);
    EXPECT_EQ(ReadUntil(n, zWontSga), zDontEcho + zWontSga);
    Send(n, "admin\r\n");
    EXPECT_EQ(ReadUntil(n, "password:"), "password:");
    Send(n, "Sesame\r\n");
    EXPECT_EQ(ReadUntil(n, ">"), "Welcome, admin\r\n>");
    // "?" lists the commands there are, the network settings' among them, and they run.
    Send(n, "?\r\n");
    std::string zHelp = ReadUntil(n, ">");
    EXPECT_NE(zHelp.find("\r\nAvailable commands:\r\nsvname\r\n"), std::string::npos) << zHelp;
    for (const char* zName : {"\r\nsvport\r\n", "\r\nmaxplayers\r\n", "\r\nquit\r\n"})
        EXPECT_NE(zHelp.find(zName), std::string::npos) << zName << zHelp;
    Send(n, "maxplayers 8\r\n");
    EXPECT_EQ(ReadUntil(n, ">"), "Value = 8\r\n>");
    Send(n, "nope 1\r\n");
    EXPECT_EQ(ReadUntil(n, ">"), "Unknown command: 'nope'\r\n>");
    // The administration commands: "?" says how each is typed, and each answers what it did.
    Send(n, "? finger\r\n");
    zHelp = ReadUntil(n, ">");
    EXPECT_NE(zHelp.find("'sv finger'"), std::string::npos) << zHelp;
    const struct {
        const char* zLine;
        const char* zAnswer;
    } atLines[] = {
        {"finger", "Not on server or not remote eval\r\n>"},
        {"sv finger", "No players found\r\n>"},
        {"announce \"back in five\"", "Announced to 0 player(s)\r\n>"},
        {"sv announce hi", "Available from server only\r\n>"},
        {"sv restartmap", "Map [1] restarted\r\n>"},
        {"sv votenext", "Vote: Only players vote\r\n>"},
    };
    for (const auto& t : atLines) {
        Send(n, std::string(t.zLine) + "\r\n");
        EXPECT_EQ(ReadUntil(n, ">"), t.zAnswer) << t.zLine;
    }
    Send(n, "quit\r\n");
    EXPECT_EQ(ReadUntil(n, "Bye.\r\n"), "Bye.\r\n");
    Tcp_Close(n);

    // A wrong login closes the connection.
    n = Tcp_ConnectLoopback(nPort);
    ASSERT_GE(n, 0);
    ReadUntil(n, "username:");
    Send(n, "admin\r\nwrong\r\n");
    EXPECT_EQ(ReadUntil(n, "username:"), "password:Unknown user/password\r\n");
    Tcp_Close(n);
    // A client left at the password prompt while the server stops (it waits first: its address
    // failed a moment ago).
    n = Tcp_ConnectLoopback(nPort);
    ASSERT_GE(n, 0);
    EXPECT_EQ(ReadUntil(n, "username:"), "ZUL2 TELNET SERVER\r\nusername:");
    Send(n, "admin\r\n");
    ReadUntil(n, "password:");
    kill(tServer.nPid, SIGTERM);
    EXPECT_EQ(Wait(tServer, 20), 0) << Read(tServer.zOutput);
    char c;
    EXPECT_EQ(Tcp_Receive(n, &c, 1, 2000), 0);
    Tcp_Close(n);
    // The server's log has the login and the failed one with the address, and no password.
    std::string zLog = Read(zDir + "/Multiplayer.log");
    EXPECT_NE(zLog.find("] Telnet: Admin logged in from 127.0.0.1\n"), std::string::npos) << zLog;
    EXPECT_NE(zLog.find("] Telnet: failed login from 127.0.0.1\n"), std::string::npos) << zLog;
    EXPECT_EQ(zLog.find("Sesame"), std::string::npos) << zLog;
    EXPECT_EQ(zLog.find("wrong"), std::string::npos) << zLog;
}

// The administrator's recipe: the set-up script makes the account from the chosen password (read
// from standard input here, as from a pipe), keeps only its salted hash in a file readable by its
// owner alone, starts the daemon from the compiled configuration; running it again changes nothing
// but the account. The server then lets that password in, in any letter case, and no other.
TEST_F(Zul2Program, TelnetSetUpByTheScriptLetsTheAdministratorIn) {
    const uint16_t nPort = PutTelnetSettings(zDir);
    ASSERT_GT(nPort, 0);
    const std::string zSetUp = std::string(ZUL_TELNETD_SETUP) + " -d " + zDir + " -u Keeper -p " +
                               std::to_string(nPort) + " -z " ZARVEL_PROGRAM " > " + zDir + "/setup.txt 2>&1";
    for (int i = 0; i < 2; i++)
        ASSERT_EQ(system(("echo 'Open-Sesame-42' | " + zSetUp).c_str()), 0) << Read(zDir + "/setup.txt");
    const std::string zSettings = Read(zDir + "/telnetd.cfg");
    EXPECT_NE(zSettings.find("\nuser Keeper\npasswordhash $6$"), std::string::npos) << zSettings;
    EXPECT_EQ(zSettings.find("esame"), std::string::npos) << zSettings;
    struct stat tStat;
    ASSERT_EQ(stat((zDir + "/telnetd.cfg").c_str(), &tStat), 0);
    EXPECT_EQ(tStat.st_mode & 0777, 0600u);
    // The daemon's line is added once after the game's own configuration, which stays.
    const std::string zConfig = Read(zDir + "/magicobjconfig.qsc");
    const std::string zLine = "Task_New(-1, \"TelnetDaemon\", \"\");\n";
    ASSERT_GE(zConfig.size(), zLine.size());
    EXPECT_EQ(zConfig.substr(zConfig.size() - zLine.size()), zLine);
    EXPECT_EQ(zConfig.find(zLine), zConfig.size() - zLine.size()) << "once";
    EXPECT_NE(zConfig.find("\"MagicObjConfigContainer\""), std::string::npos);
    // A password too short is refused, and the account stays.
    EXPECT_NE(system(("echo 'short' | " + zSetUp).c_str()), 0);
    EXPECT_EQ(Read(zDir + "/telnetd.cfg"), zSettings);

    PutMission(zDir);
    Program tServer = Start({"ServerDedicated", GamePortOption(), "Level1"}, zDir);
    const struct {
        const char* zPassword;
        const char* zEnd;
        const char* zAnswer;
    } atLogins[] = {{"open-SESAME-42", ">", "password:Welcome, keeper\r\n>"},
                    {"Open-Sesame-4", "\r\n", "password:Unknown user/password\r\n"}};
    for (const auto& t : atLogins) {
        int n = ConnectWhenListening(nPort);
        ASSERT_GE(n, 0) << Read(tServer.zOutput);
        ReadUntil(n, "username:");
        Send(n, std::string("keeper\r\n") + t.zPassword + "\r\n");
        EXPECT_EQ(ReadUntil(n, t.zEnd), t.zAnswer);
        Tcp_Close(n);
    }
    kill(tServer.nPid, SIGTERM);
    EXPECT_EQ(Wait(tServer, 20), 0) << Read(tServer.zOutput);
}

// The window program starts the sound device (here on OpenAL Soft's wave-file output); a dedicated
// server opens no audio device at all.
TEST_F(Zul2Program, SoundStartsInTheWindowProgramOnly) {
    std::string zConf = zDir + "/alsoft.conf";
    std::string zWave = zDir + "/out.wav";
    std::ofstream(zConf) << "drivers = wave\n[wave]\nfile = " << zWave << "\n";
    setenv("ALSOFT_CONF", zConf.c_str(), 1);
    PutMission(zDir);
    Program tServer = Start({"ServerDedicated", GamePortOption(), "Level1"}, zDir);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    kill(tServer.nPid, SIGTERM);
    EXPECT_EQ(Wait(tServer, 20), 0) << Read(tServer.zOutput);
    EXPECT_NE(access(zWave.c_str(), F_OK), 0) << "a dedicated server opened an audio device";
    Program tWindow = Start({"Window", "quiet"}, zDir);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    kill(tWindow.nPid, SIGTERM);
    EXPECT_EQ(Wait(tWindow, 20), 0) << Read(tWindow.zOutput);
    unsetenv("ALSOFT_CONF");
    EXPECT_EQ(access(zWave.c_str(), F_OK), 0) << Read(tWindow.zOutput);
}

// Starts "zul2 Level1" in zFolder, whose level's object file holds a telnet daemon listening on
// nPort; once it answers (the level's objects ran), SIGTERM ends the program, which must end in
// order. The program's output.
std::string RunLevelUntilItsTelnetDaemonAnswers(const std::string& zFolder, uint16_t nPort) {
    Program tGame = Start({"Level1", "Window", "quiet"}, zFolder);
    EXPECT_GT(tGame.nPid, 0);
    int n = ConnectWhenListening(nPort);
    EXPECT_GE(n, 0) << Read(tGame.zOutput);
    if (n >= 0) {
        EXPECT_EQ(TcpClient_ReadUntil(n, "username:"), "ZUL2 TELNET SERVER\r\nusername:");
        Tcp_Close(n);
    }
    kill(tGame.nPid, SIGTERM);
    EXPECT_EQ(Wait(tGame, 20), 0) << Read(tGame.zOutput);
    return Read(tGame.zOutput);
}

// "zul2 Level1" as a person starts it: the mission is found by its script, its level loads (the
// object file's telnet daemon answers, so the level's objects ran), the steps not built yet are
// named once, and SIGTERM unloads the level and ends the program in order with nothing left over.
TEST_F(Zul2Program, LevelOptionLoadsTheMissionAndQuitsCleanly) {
    const uint16_t nPort = PutTelnetSettings(zDir);
    ASSERT_GT(nPort, 0);
    PutMission(zDir, "Task_New(-1, \"TelnetDaemon\", \"\");\n");
    std::string zOutput = RunLevelUntilItsTelnetDaemonAnswers(zDir, nPort);
    size_t nNotBuilt = zOutput.find("part of the level load (");
    EXPECT_NE(nNotBuilt, std::string::npos) << zOutput;
    EXPECT_EQ(zOutput.find("part of the level load", nNotBuilt + 1), std::string::npos) << zOutput;
    EXPECT_EQ(zOutput.find("leak"), std::string::npos) << zOutput;
    EXPECT_EQ(zOutput.find("Fatal"), std::string::npos) << zOutput;
}

// The level's fatal errors end the program with their reason: a mission that no script defines, a
// server without a map, a sprite pack that cannot be read; a server whose telnet daemon runs ends
// the same way, its listener stopped on the way out.
TEST_F(Zul2Program, LevelThatCannotStartEndsTheProgramWithItsReason) {
    const struct {
        std::vector<std::string> tWords;
        bool isSpritePack;
        bool isTelnetDaemon;
        const char* zReason;
    } atCases[] = {
        {{"Level7", "Window", "quiet"}, true, false, "The mission ID 7 does not exist."},
        {{"ServerDedicated", GamePortOption()}, true, false, "No map found on command line and no map found in config file."},
        {{"ServerDedicated", GamePortOption(), "Level7"}, true, true, "The mission ID 7 does not exist."},
        {{"Level1", "Window", "quiet"}, false, false, "Failed to load resource: 'LOCAL:common/sprites/sprites.res'"},
    };
    ASSERT_GT(PutTelnetSettings(zDir), 0);
    for (const auto& t : atCases) {
        SCOPED_TRACE(t.zReason);
        PutMission(zDir);
        if (!t.isSpritePack) std::remove((zDir + "/common/sprites/sprites.res").c_str());
        if (t.isTelnetDaemon) PutTelnetDaemon(zDir);
        Program tGame = Start(t.tWords, zDir);
        EXPECT_EQ(Wait(tGame, 20), 1);
        EXPECT_NE(Read(tGame.zOutput).find(t.zReason), std::string::npos) << Read(tGame.zOutput);
        EXPECT_EQ(Read(tGame.zOutput).find("terminate called"), std::string::npos) << Read(tGame.zOutput);
        std::remove((zDir + "/magicobjconfig.qvm").c_str());
    }
}

// Waits until the file holds the text (at most nSeconds).
bool WaitFor(const std::string& zPath, const std::string& zText, int nSeconds) {
    for (int i = 0; i < nSeconds * 20; i++) {
        if (Read(zPath).find(zText) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

bool QuerySession(int nPort, NetSession* ptSession, int nSeconds);

// The game's folder as the build lays it out, zDir/zName: our menus and game data, and the levels
// the build made (the demo mission, the multiplayer map, their network settings and the common
// packs).
std::string BuiltGameFolder(const std::string& zDir, const std::string& zName = "built") {
    const std::string zFolder = zDir + "/" + zName;
    EXPECT_EQ(mkdir(zFolder.c_str(), 0700), 0);
    EXPECT_EQ(system(("cp -r --preserve=timestamps " ZUL_GAME_CONTENT "/. " ZUL_LEVEL_CONTENT "/. " + zFolder).c_str()), 0);
    return zFolder;
}

// A client's own UDP port in its settings file: clients of tests running side by side would
// otherwise share the default one and the ten above it, and a client that finds them all taken
// never reaches its server.
void OwnClientPort(const std::string& zDir) {
    std::ofstream(zDir + "/networkconfig.cfg", std::ios::binary | std::ios::app)
        << "lo clport " << FreePort_Take() << "\r\n";
}

// A dedicated server (started in azDirs[0] with the words, and its port nPort) and two clients on
// 127.0.0.1 (in azDirs[1] and azDirs[2]): the server serves map nMapId, both clients join and see
// each other; one leaves and the other sees it go; the server stops and the remaining client leaves
// by itself, saying why and ending with 1 (it was started into the game from its command line).
void JoinSeeEachOtherAndLeave(const std::vector<std::string>& azDirs, std::vector<std::string> azServerWords,
                              int nPort, int nMapId) {
    const std::string zPort = "Port" + std::to_string(nPort);
    azServerWords.push_back(zPort);
    Program tServer = Start(azServerWords, azDirs[0]);
    const std::string zServerLog = azDirs[0] + "/Multiplayer.log";
    ASSERT_TRUE(WaitFor(zServerLog, "Network: Bound to", 20)) << Read(tServer.zOutput);
    NetSession tSession;
    ASSERT_TRUE(QuerySession(nPort, &tSession, 30)) << Read(tServer.zOutput) << Read(zServerLog);
    EXPECT_EQ(tSession.nMapId, nMapId);
    OwnClientPort(azDirs[1]);
    OwnClientPort(azDirs[2]);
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
    // Told that the server shuts down, the client leaves and ends by itself, and says why.
    EXPECT_EQ(Wait(tBert, 30), 1) << Read(zBertLog);
    EXPECT_NE(Read(tBert.zOutput).find("zul2: the server at 127.0.0.1:" + std::to_string(nPort) + " shut down\n"),
              std::string::npos)
        << Read(tBert.zOutput);
    EXPECT_NE(Read(zBertLog).find("mp/shutdown [2][Bert]"), std::string::npos) << Read(zBertLog);
    EXPECT_NE(Read(zBertLog).find("mp/lost [2]"), std::string::npos) << Read(zBertLog);
    for (int i = 0; i < 3; i++) {
        const std::string zOutput = Read(azDirs[i] + "/warninglog.txt");
        for (const char* z : {"Fatal", "could not be loaded", "leak"})
            EXPECT_EQ(zOutput.find(z), std::string::npos) << i << ": " << z << "\n" << zOutput;
    }
}

// With the test's own small mission, named on the server's command line.
TEST_F(Zul2Program, DedicatedServerAndTwoClientsJoinSeeEachOtherAndLeave) {
    const int nPort = FreePort_Take();
    ASSERT_GT(nPort, 0);
    JoinSeeEachOtherAndLeave(HostFolders(3), {"ServerDedicated", "Level1"}, nPort, 1);
}

// With the built content in each program's folder: the server takes the multiplayer map that its
// network settings name, and the clients load the same map from their own folders.
TEST_F(Zul2Program, DedicatedServerOfTheBuiltContentAndTwoClientsJoinTheMultiplayerMap) {
    const int nPort = FreePort_Take();
    ASSERT_GT(nPort, 0);
    JoinSeeEachOtherAndLeave({BuiltGameFolder(zDir, "server"), BuiltGameFolder(zDir, "anna"), BuiltGameFolder(zDir, "bert")},
                             {"ServerDedicated"}, nPort, 2);
}

#ifdef ZUL_PEER_SCRIPT
// A peer of our own (tests/peer/peer.py, written from docs/protocol.md alone) against a dedicated
// server of the built content on 127.0.0.1: the multiplayer map's first-stage spawn areas of
// either team (level task ids and the centres of their points, in metres) and an area the first
// stage keeps closed. The server's network settings add zWords; the peer's words follow the port.
// Its report and the server's log are in the failure message; every wait of the peer is bounded.
int RunPeer(const std::string& zDir, const std::string& zSettings, const std::string& zPeerWords, int nSeconds) {
    const int nPort = FreePort_Take();
    EXPECT_GT(nPort, 0);
    const std::string zServer = BuiltGameFolder(zDir, "server");
    std::ofstream(zServer + "/networkconfig.cfg", std::ios::binary | std::ios::app) << zSettings;
    Program tServer = Start({"ServerDedicated", "Port" + std::to_string(nPort)}, zServer);
    const std::string zLog = zServer + "/Multiplayer.log";
    EXPECT_TRUE(WaitFor(zLog, "Network: Bound to", 30)) << Read(tServer.zOutput);
    std::string zCommand = "timeout " + std::to_string(nSeconds) + " python3 " ZUL_PEER_SCRIPT " " +
                           std::to_string(nPort) + " --spawn 310:0,-40 --spawn 311:6,8 --closed 312 --log " + zLog +
                           " " + zPeerWords + " > " + zDir + "/peer.txt 2>&1";
    int nPeer = system(zCommand.c_str());
    kill(tServer.nPid, SIGTERM);
    EXPECT_EQ(Wait(tServer, 20), 0) << Read(tServer.zOutput);
    EXPECT_EQ(Read(zServer + "/warninglog.txt").find("Fatal"), std::string::npos) << Read(zServer + "/warninglog.txt");
    std::printf("%s", Read(zDir + "/peer.txt").c_str());
    if (nPeer != 0) std::printf("%s", Read(zLog).c_str());
    return nPeer;
}

// Three players join, take a team, chat, spawn, move and see each other where they are, report a
// death that the server's statistics count, follow the round to its end by time, hear the map
// restart and play on in it.
TEST_F(Zul2Program, APeerOfOurOwnPlaysARoundOnADedicatedServer) {
    EXPECT_EQ(RunPeer(zDir, "lo warmup 0\r\nlo objtime 1\r\n", "--round 150", 240), 0) << Read(zDir + "/peer.txt");
    EXPECT_NE(Read(zDir + "/peer.txt").find(" 0 failed"), std::string::npos);
}

// Every forbidden action of the audit, one row each: the server logs the refusal and nothing of it
// reaches another player, nor changes anyone's money, inventory, score or position.
TEST_F(Zul2Program, APeerOfOurOwnThatCheatsChangesNothing) {
    EXPECT_EQ(RunPeer(zDir, "lo warmup 0\r\n", "--cheat", 150), 0) << Read(zDir + "/peer.txt");
    EXPECT_NE(Read(zDir + "/peer.txt").find(" 0 failed"), std::string::npos);
}

// The map's two doors (level tasks 660 and 661, their handles a metre from where the peer stands)
// used through the server: a use from afar is refused; at the door it is taken, the other player
// hears it and sees the door open in the game-item table; a lock claimed picked at once is refused
// and logged, and picked in its four seconds the door is unlocked and opens for the other too.
TEST_F(Zul2Program, APeerOpensTheMultiplayerMapsDoorsThroughADedicatedServer) {
    EXPECT_EQ(RunPeer(zDir, "lo warmup 0\r\n", "--door 660:-9,-41 --locked-door 661:-9,-45", 120), 0)
        << Read(zDir + "/peer.txt");
    EXPECT_NE(Read(zDir + "/peer.txt").find(" 0 failed"), std::string::npos);
}

// The map's window pane (its frame level task 700, the pane's centre 1.5 m up) shot through the
// server: a shot from away from the shooter's body is refused and the pane stays whole; shots
// from in front of it break it in the other player's game-item table, and a player who joins
// afterwards finds it broken in his first table.
TEST_F(Zul2Program, APeerBreaksTheMultiplayerMapsWindowPaneForEveryPlayer) {
    EXPECT_EQ(RunPeer(zDir, "lo warmup 0\r\n", "--pane=-5,-34,1.5", 120), 0) << Read(zDir + "/peer.txt");
    EXPECT_NE(Read(zDir + "/peer.txt").find(" 0 failed"), std::string::npos);
}
#endif

// Asks the server on 127.0.0.1 at nPort for its session record as a searching client does, again
// and again for at most nSeconds; false when no record came.
bool QuerySession(int nPort, NetSession* ptSession, int nSeconds) {
    struct Answer {
        NetSession* ptSession;
        bool isFound;
    } tAnswer{ptSession, false};
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in tServer{};
    tServer.sin_family = AF_INET;
    tServer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    tServer.sin_port = htons((uint16_t)nPort);
    uint8 aRequest[NETWORKPACKET_OVERHEAD];
    int32 nRequest =
        NetworkPacket_Write(aRequest, sizeof(aRequest), NETWORKPACKET_TYPE_SERVERINFOREQUEST, 0, 0, nullptr, 0);
    auto ptAsm = std::make_unique<NetworkReassembler>();
    NetworkReassembler_Reset(ptAsm.get());
    for (int i = 0; i < nSeconds * 4 && !tAnswer.isFound; i++) {
        sendto(s, aRequest, (size_t)nRequest, 0, (sockaddr*)&tServer, sizeof(tServer));
        pollfd tPoll{s, POLLIN, 0};
        if (poll(&tPoll, 1, 250) <= 0) continue;
        uint8 aDatagram[2048];
        ssize_t nRead = recv(s, aDatagram, sizeof(aDatagram), 0);
        if (nRead <= 0) continue;
        NetworkReassembler_Feed(ptAsm.get(), 1, aDatagram, (int32)nRead, [](void* pxUser, const NetworkPacket* pt) {
            Answer* p = (Answer*)pxUser;
            // The record behind its 16-bit length.
            if (pt->eKind == NETWORKPACKET_TYPE_SERVERINFO && pt->nLength == 2 + GAMEMSG_SESSION_SIZE)
                p->isFound = NetSession_Read(p->ptSession, pt->pPayload + 2, GAMEMSG_SESSION_SIZE);
        }, &tAnswer);
    }
    close(s);
    return tAnswer.isFound;
}

// A remote console tool on 127.0.0.1: '/' lines to the server's game port, and the console packets
// that come back.
struct ConsoleTool {
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in tServer{};
    explicit ConsoleTool(int nPort) {
        sockaddr_in t{};
        t.sin_family = AF_INET;
        t.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(s, (sockaddr*)&t, sizeof(t));
        tServer.sin_family = AF_INET;
        tServer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        tServer.sin_port = htons((uint16_t)nPort);
    }
    ~ConsoleTool() { close(s); }
    // Sends the line and collects the answers until one holds zLast (at most nSeconds).
    std::vector<std::string> Say(const std::string& zLine, const std::string& zLast, int nSeconds = 10) {
        std::string z = "/" + zLine + "\n";
        sendto(s, z.data(), z.size(), 0, (sockaddr*)&tServer, sizeof(tServer));
        std::vector<std::string> t;
        auto ptAsm = std::make_unique<NetworkReassembler>();
        NetworkReassembler_Reset(ptAsm.get());
        auto Has = [&] {
            for (const std::string& a : t)
                if (a.find(zLast) != std::string::npos) return true;
            return false;
        };
        for (int i = 0; i < nSeconds * 10 && !Has(); i++) {
            pollfd tPoll{s, POLLIN, 0};
            if (poll(&tPoll, 1, 100) <= 0) continue;
            uint8 a[4096];
            ssize_t n = recv(s, a, sizeof(a), 0);
            if (n <= 0) continue;
            NetworkReassembler_Feed(ptAsm.get(), 1, a, (int32)n, [](void* pxUser, const NetworkPacket* pt) {
                if (pt->eKind == NETWORKPACKET_TYPE_CONSOLE && pt->nLength >= 4)
                    ((std::vector<std::string>*)pxUser)->emplace_back((const char*)pt->pPayload + 4, pt->nLength - 4);
            }, &t);
        }
        return t;
    }
};

std::string Joined(const std::vector<std::string>& t) {
    std::string z;
    for (const std::string& s : t) z += s + "|";
    return z;
}

// A dedicated server in azDirs[0] with the console password "keeper", for the map zLevel, and the
// players Anna and Bert (azDirs[1] and [2]) joined to it.
struct AdministeredSession {
    Program tServer, tAnna, tBert;
};
void StartAdministeredSession(const std::vector<std::string>& azDirs, const std::string& zPort,
                              const std::string& zLevel, AdministeredSession* pt) {
    std::ofstream(azDirs[0] + "/networkconfig.cfg", std::ios::binary) << "lo rconpass(\"keeper\");\r\n";
    pt->tServer = Start({"ServerDedicated", zPort, zLevel}, azDirs[0]);
    const std::string zServerLog = azDirs[0] + "/Multiplayer.log";
    ASSERT_TRUE(WaitFor(zServerLog, "Consoled created", 30)) << Read(pt->tServer.zOutput) << Read(zServerLog);
    OwnClientPort(azDirs[1]);
    OwnClientPort(azDirs[2]);
    pt->tAnna = Start({"IP127.0.0.1", zPort, "PlayerAnna", "Window", "quiet"}, azDirs[1]);
    ASSERT_TRUE(WaitFor(zServerLog, "Client[1][Anna] created locally", 30)) << Read(zServerLog);
    pt->tBert = Start({"IP127.0.0.1", zPort, "PlayerBert", "Window", "quiet"}, azDirs[2]);
    ASSERT_TRUE(WaitFor(zServerLog, "Client[2][Bert] created locally", 30)) << Read(zServerLog);
}

// An administrator runs a dedicated server with two players from the remote console: logs in with
// the console password (a wrong one is refused), lists the players, bans and kicks one, who is told
// so and cannot come back from that address; the other plays on.
TEST_F(Zul2Program, AdministratorRunsADedicatedServerFromTheRemoteConsole) {
    const int nPort = FreePort_Take();
    ASSERT_GT(nPort, 0);
    const std::string zPort = "Port" + std::to_string(nPort);
    const std::vector<std::string> azDirs = HostFolders(4);
    AdministeredSession t;
    StartAdministeredSession(azDirs, zPort, "Level1", &t);
    if (HasFatalFailure()) return;
    Program &tServer = t.tServer, &tAnna = t.tAnna, &tBert = t.tBert;
    const std::string zServerLog = azDirs[0] + "/Multiplayer.log";
    const std::string zBertLog = azDirs[2] + "/Multiplayer.log";

    ConsoleTool tConsole(nPort);
    EXPECT_EQ(Joined(tConsole.Say("keep", "password")), "Please enter password + <enter>|");
    EXPECT_EQ(Joined(tConsole.Say("keeper", "Access granted")).rfind("Access granted to ZUL2 server (v.", 0), 0u);
    std::string zFinger = Joined(tConsole.Say("sv finger", "Player status"));
    EXPECT_NE(zFinger.find("[1]   Anna-drec"), std::string::npos) << zFinger;
    EXPECT_NE(zFinger.find("[2]    127.0.0.1:"), std::string::npos) << zFinger;
    EXPECT_EQ(Joined(tConsole.Say("sv ban 2", "Ban:")), "Ban: [0][SERVER] bans [2][Bert]|");
    EXPECT_EQ(Joined(tConsole.Say("sv kick 2", "KICKS")), "[0][SERVER] KICKS [2][Bert]\n|");
    EXPECT_TRUE(WaitFor(zBertLog, "mp/kicked [2][Bert]", 20)) << Read(zBertLog);
    EXPECT_EQ(Wait(tBert, 30), 1) << Read(zBertLog);
    EXPECT_NE(Read(tBert.zOutput).find("zul2: the server at 127.0.0.1:" + std::to_string(nPort) + " kicked the player"),
              std::string::npos)
        << Read(tBert.zOutput);

    // Banned: the address is refused, whoever asks from it.
    Program tAgain = Start({"IP127.0.0.1", zPort, "PlayerBert", "Window", "quiet"}, azDirs[3]);
    EXPECT_EQ(Wait(tAgain, 60), 1) << Read(tAgain.zOutput);
    EXPECT_NE(Read(tAgain.zOutput).find("refused to let the player join: banned"), std::string::npos)
        << Read(tAgain.zOutput);
    EXPECT_EQ(Joined(tConsole.Say("sv listban", "banned")), "[0]  127.0.0.1\n|1 address(es) banned|");

    kill(tServer.nPid, SIGTERM);
    EXPECT_EQ(Wait(tServer, 20), 0) << Read(tServer.zOutput);
    EXPECT_EQ(Wait(tAnna, 30), 1) << Read(azDirs[1] + "/Multiplayer.log");
}

// A map change on a dedicated server with two players: the administrator adds a map to the
// rotation (a map that is not a multiplayer map is refused) and orders the change; the server
// loads the new level and both clients follow it and play on.
TEST_F(Zul2Program, MapChangeOnADedicatedServerTakesBothClientsAlong) {
    const int nPort = FreePort_Take();
    ASSERT_GT(nPort, 0);
    const std::string zPort = "Port" + std::to_string(nPort);
    const std::vector<std::string> azDirs =
        HostFolders(3, {{1, ""}, {2, MissionFolder_TeamPlayObjects(), "MULT"}, {3, MissionFolder_TeamPlayObjects(), "MULT"}});
    AdministeredSession t;
    StartAdministeredSession(azDirs, zPort, "Level2", &t);
    if (HasFatalFailure()) return;
    Program &tServer = t.tServer, &tAnna = t.tAnna, &tBert = t.tBert;
    const std::string zServerLog = azDirs[0] + "/Multiplayer.log";
    NetSession tSession;
    ASSERT_TRUE(QuerySession(nPort, &tSession, 10));
    EXPECT_EQ(tSession.nMapId, 2);

    ConsoleTool tConsole(nPort);
    EXPECT_EQ(Joined(tConsole.Say("keeper", "Access granted")).rfind("Access granted to ZUL2 server (v.", 0), 0u);
    EXPECT_EQ(Joined(tConsole.Say("lo activatemap 1", "activatemap")),
              "activatemap(1):Map already active or does not exist|");
    EXPECT_EQ(Joined(tConsole.Say("lo activatemap 3", "activatemap")), "activatemap(3):Map added to list|");
    EXPECT_EQ(Joined(tConsole.Say("sv gotomap 3", "Changing")), "Changing to map [3]|");
    ASSERT_TRUE(WaitFor(zServerLog, "GAME_MPCHANGEMAP", 30)) << Read(zServerLog);
    for (int i = 1; i < 3; i++) {
        const std::string zLog = azDirs[i] + "/Multiplayer.log";
        EXPECT_TRUE(WaitFor(zLog, "GAME_MPCHANGEMAP", 30)) << Read(zLog);
        EXPECT_TRUE(WaitFor(zLog, "Server finished loading map", 60)) << Read(zLog);
    }
    ASSERT_TRUE(QuerySession(nPort, &tSession, 10));
    EXPECT_EQ(tSession.nMapId, 3);
    // Both still play: the server lists them after the change.
    std::string zFinger = Joined(tConsole.Say("sv finger", "Player status"));
    EXPECT_NE(zFinger.find("Anna"), std::string::npos) << zFinger;
    EXPECT_NE(zFinger.find("Bert"), std::string::npos) << zFinger;

    kill(tServer.nPid, SIGTERM);
    EXPECT_EQ(Wait(tServer, 20), 0) << Read(tServer.zOutput);
    EXPECT_EQ(Wait(tAnna, 30), 1) << Read(azDirs[1] + "/Multiplayer.log");
    EXPECT_EQ(Wait(tBert, 30), 1) << Read(azDirs[2] + "/Multiplayer.log");
    // The rotation the server writes back holds the map it played and the one added, not map 1.
    std::string zSettings = Read(azDirs[0] + "/networkconfig.cfg");
    EXPECT_NE(zSettings.find("lo activatemap 3\r\n"), std::string::npos) << zSettings;
    EXPECT_EQ(zSettings.find("lo activatemap 1\r\n"), std::string::npos) << zSettings;
}

// A multiplayer map that nobody could spawn on (no Network_Mission, or no spawn area of a team) is
// refused by the dedicated server that loads it: it ends with the reason, its log says what the
// map lacks. A mission with both is served.
TEST_F(Zul2Program, DedicatedServerRefusesAMultiplayerMapWithoutItsMission) {
    std::string zNoTeam1 = MissionFolder_TeamPlayObjects();
    const size_t nTeam = zNoTeam1.find(", 1,\n      Task_New(965");
    ASSERT_NE(nTeam, std::string::npos);
    zNoTeam1.replace(nTeam, 3, ", 0");  // both areas of team 0
    PutMissions(zDir, {{2, "", "MULT"}, {3, zNoTeam1, "MULT"}, {4, MissionFolder_TeamPlayObjects(), "MULT"}});
    const struct {
        const char* zLevel;
        const char* zLack;
    } atCases[] = {{"Level2", "the map has no Network_Mission"}, {"Level3", "the map has no SpawnArea for team 1"}};
    for (const auto& c : atCases) {
        SCOPED_TRACE(c.zLevel);
        unlink((zDir + "/Multiplayer.log").c_str());
        Program tServer = Start({"ServerDedicated", GamePortOption(), c.zLevel}, zDir);
        EXPECT_EQ(Wait(tServer, 60), 1) << Read(tServer.zOutput);
        const std::string zOutput = Read(tServer.zOutput);
        EXPECT_NE(zOutput.find(std::string("zul2: the server refuses the map: ") + c.zLack), std::string::npos) << zOutput;
        EXPECT_NE(Read(zDir + "/Multiplayer.log").find(std::string("Flow: the map cannot be played in teams: ") + c.zLack),
                  std::string::npos);
    }
    unlink((zDir + "/Multiplayer.log").c_str());
    Program tServer = Start({"ServerDedicated", GamePortOption(), "Level4"}, zDir);
    EXPECT_TRUE(WaitFor(zDir + "/Multiplayer.log", "GameStarted true", 60)) << Read(tServer.zOutput);
    kill(tServer.nPid, SIGTERM);
    EXPECT_EQ(Wait(tServer, 20), 0) << Read(tServer.zOutput);
    EXPECT_EQ(Read(zDir + "/Multiplayer.log").find("the map cannot be played in teams"), std::string::npos);
}

// Every network setting of the file at a value of its own, as lines the settings file takes (and
// the program writes back). The server interface stays at 0: any other takes a server off the
// loopback address, the only one tests may use; the player password has a native and no command.
std::vector<std::string> SettingLines(int nServerPort, int nClientPort, int nBandwidth, int nPacketLoss) {
    return {"lo svname(\"Harbour Test\");", "lo svpassword(\"sesame\");", "lo rconpass(\"keeper\");",
            "lo svport " + std::to_string(nServerPort), "lo svinterface 0", "lo clport " + std::to_string(nClientPort),
            "lo maxplayers 5", "lo specmode 2", "lo teamdamage 1", "lo autobalance 1", "lo warmup 12", "lo public 0",
            "lo moneystart 1100", "lo moneycap 16000", "lo moneykill 900", "lo moneyteamkill -3000",
            "lo moneyplayerobjwin 1111", "lo moneyteamobjwin 2222", "lo moneyteamobjlost 1333",
            "lo moneymissionwin 1444", "lo moneymissionlost 555", "lo maprounds 7", "lo maptime 25",
            "lo mapteamscore 4", "lo objtime 44", "lo bombtime 66", "lo spawncost 700", "lo spawntimer 9",
            "lo spawnsafetimer 4", "lo allowsniperrifles 0", "lo smooth 80",
            "lo bandwidth " + std::to_string(nBandwidth), "lo choke 30", "lo fillpercent 50", "lo timeout 10",
            "lo autokick 40", "lo ploss " + std::to_string(nPacketLoss), "lo playername(\"Wren\");",
            "lo bombrepostime 6", "lo forcefirstspec 1", "lo pingmax 350", "lo plossmax 120", "lo idlemax 4000",
            "lo goutmax 40"};
}

void WriteSettings(const std::string& zDir, const std::vector<std::string>& azLines) {
    std::ofstream tFile(zDir + "/networkconfig.cfg", std::ios::binary);
    for (const std::string& z : azLines) tFile << z << "\r\n";
    tFile << "lo ClientConfig_SetPlayerPassword(\"sesame\");\r\n";
}

// networkconfig.cfg steers the session of the program that reads it: a server listens on its
// port, publishes its rules, names its own player, admits a client that gives the password and
// caps the client's bandwidth at its own; the client searches from its port, asks for its
// bandwidth and gives up on a vanished server after its time-out, saying so. With every packet lost a
// dedicated server answers nothing; at its end it writes every setting back as it was read.
TEST_F(Zul2Program, NetworkSettingsFileReachesTheSession) {
    const int nServerPort = FreePort_Take(), nClientPort = FreePort_Take();
    ASSERT_GT(nServerPort, 0);
    ASSERT_GT(nClientPort, 0);
    const std::vector<std::string> azDirs = HostFolders(3);
    // One packet in a thousand lost: the setting is read, the session copes.
    WriteSettings(azDirs[0], SettingLines(nServerPort, nClientPort, 150, 1));
    WriteSettings(azDirs[1], SettingLines(nServerPort, nClientPort, 600, 1));

    // A server that plays too: its own player takes the file's name.
    Program tServer = Start({"Server", "Level1", "Window", "quiet"}, azDirs[0]);
    const std::string zServerLog = azDirs[0] + "/Multiplayer.log";
    ASSERT_TRUE(WaitFor(zServerLog, "Network: Bound to [127.0.0.1:" + std::to_string(nServerPort) + "]", 30))
        << Read(tServer.zOutput) << Read(zServerLog);
    ASSERT_TRUE(WaitFor(zServerLog, "GameStarted true", 20)) << Read(zServerLog);
    NetSession t;
    ASSERT_TRUE(QuerySession(nServerPort, &t, 10)) << Read(zServerLog);
    EXPECT_STREQ(t.zName, "Harbour Test");
    EXPECT_EQ(SessionSettings(t), (std::map<std::string, int>{{"svpassword", 1}, {"maxplayers", 5}, {"specmode", 2},
                                                              {"objtime", 44}, {"warmup", 12}, {"spawntimer", 9},
                                                              {"spawncost", 700}, {"spawnsafetimer", 4},
                                                              {"bombrepostime", 6}, {"autokick", 40},
                                                              {"teamdamage", 1}, {"autobalance", 1},
                                                              {"forcefirstspec", 1}, {"allowsniperrifles", 0}}));

    Program tClient = Start({"IP127.0.0.1", "Port" + std::to_string(nServerPort), "Window", "quiet"}, azDirs[1]);
    const std::string zClientLog = azDirs[1] + "/Multiplayer.log";
    EXPECT_TRUE(WaitFor(zServerLog, "Server info sent to 127.0.0.1:" + std::to_string(nClientPort) + "\n", 30))
        << Read(zServerLog);
    // Admitted with the player password of its file (its name is the command line's), it meets the
    // server's player.
    EXPECT_TRUE(WaitFor(zServerLog, "Client[1][MR_NOT_NAMED] created locally", 30)) << Read(zServerLog);
    EXPECT_TRUE(WaitFor(zClientLog, "Client[0][Wren] created locally", 30)) << Read(zClientLog);
    EXPECT_TRUE(WaitFor(zServerLog, "Capping bandwidth for [1] from 600 to 150", 30)) << Read(zServerLog);
    // Gone without a word: after 10 s of silence (not the default 90) the client leaves and ends,
    // and says why. (Not less: a loaded machine running the suite side by side can stall a program
    // for seconds.)
    kill(tServer.nPid, SIGKILL);
    Wait(tServer, 20);
    EXPECT_EQ(Wait(tClient, 40), 1) << Read(zClientLog);
    EXPECT_NE(Read(tClient.zOutput).find("zul2: no data came from the server at 127.0.0.1:" + std::to_string(nServerPort)),
              std::string::npos)
        << Read(tClient.zOutput);
    EXPECT_NE(Read(zClientLog).find("mp/NO_INCOMING_DATA ["), std::string::npos) << Read(zClientLog);

    const std::vector<std::string> azLost = SettingLines(nServerPort, nClientPort, 150, 1000);
    WriteSettings(azDirs[2], azLost);
    Program tSilent = Start({"ServerDedicated", "Level1"}, azDirs[2]);
    const std::string zSilentLog = azDirs[2] + "/Multiplayer.log";
    ASSERT_TRUE(WaitFor(zSilentLog, "GameStarted true", 20)) << Read(zSilentLog);
    EXPECT_FALSE(QuerySession(nServerPort, &t, 2));
    EXPECT_NE(Read(zSilentLog).find("Server info sent to 127.0.0.1:"), std::string::npos) << Read(zSilentLog);
    kill(tSilent.nPid, SIGTERM);
    EXPECT_EQ(Wait(tSilent, 20), 0) << Read(tSilent.zOutput);
    std::string zWritten = Read(azDirs[2] + "/networkconfig.cfg");
    for (const std::string& z : azLost) EXPECT_NE(zWritten.find(z + "\r\n"), std::string::npos) << z << "\n" << zWritten;
}

// A client asked to stop while it waits for a server that does not answer (the server-info
// retries of joining) ends at once and in order; its log lines reach standard output as they are
// written, not when the program ends.
TEST_F(Zul2Program, ClientWaitingForAServerStopsOnSigterm) {
    Program tClient = Start({"IP127.0.0.1", GamePortOption(), "PlayerAnna", "Window", "quiet"}, zDir);
    ASSERT_TRUE(WaitFor(tClient.zOutput, "for server info...", 30)) << Read(tClient.zOutput);
    kill(tClient.nPid, SIGTERM);
    EXPECT_EQ(Wait(tClient, 5), 0) << Read(tClient.zOutput);
    EXPECT_NE(Read(tClient.zOutput).find("Client got no response from server"), std::string::npos)
        << Read(tClient.zOutput);
}

}  // namespace

// The options are the players' profiles and progress: a save that cannot be completed, or a copy
// of the program killed in the middle of one, never costs the next start the settings it had.
TEST_F(Zul2Program, OptionsSurviveAFailedSaveAndAKilledProgram) {
    std::ofstream(zDir + "/config.qsc", std::ios::binary)
        << "GOVersion(5);\r\nBreakScript();\r\nGOStart(0);\r\nGOPlayer(\"Keeper\");\r\nGOActiveMission(2, 6);\r\n"
           "GOComplete();\r\n";
    PutMission(zDir);
    auto Run = [&](int nSignal, rlim_t nFileSizeLimit = RLIM_INFINITY) {
        Program tServer = Start({"ServerDedicated", GamePortOption(), "Level1"}, zDir, nFileSizeLimit);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        kill(tServer.nPid, nSignal);
        Wait(tServer, 20);
        return Read(tServer.zOutput) + Read(zDir + "/warninglog.txt");
    };
    Run(SIGTERM);
    std::string zSaved = Read(zDir + "/config.qsc");
    const char* zKeeper = "GOPlayer(\"Keeper\");\r\nGOActiveMission(0, 0);\r\nGOActiveMission(1, 0);\r\nGOActiveMission(2, 6);";
    ASSERT_NE(zSaved.find(zKeeper), std::string::npos) << zSaved;

    std::vector<std::string> azConfigFiles = ScratchFolder::Names(zDir, "config.");

    // The disk is full (for this copy of the program alone): the save fails, says so, and leaves
    // the file alone and no temporary file beside it.
    std::string zOutput = Run(SIGTERM, zSaved.size() / 2);
    EXPECT_NE(zOutput.find("Options not saved"), std::string::npos) << zOutput;
    EXPECT_EQ(Read(zDir + "/config.qsc"), zSaved);
    EXPECT_EQ(ScratchFolder::Names(zDir, "config."), azConfigFiles);

    // Killed half-way through a save: a half temporary file is left; the next start has the old options.
    std::ofstream(zDir + "/config.qsc.tmp", std::ios::binary) << zSaved.substr(0, zSaved.size() / 2);
    Run(SIGKILL);
    Run(SIGTERM);
    EXPECT_EQ(Read(zDir + "/config.qsc"), zSaved);
}

namespace {

// A UDP socket on 127.0.0.1 at a port the system picks (bound to port 0); -1 on failure.
int BindUdpLoopback(int* pnPort) {
    int nSocket = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in tAddress{};
    tAddress.sin_family = AF_INET;
    tAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t nLength = sizeof(tAddress);
    if (nSocket < 0 || bind(nSocket, (sockaddr*)&tAddress, sizeof(tAddress)) != 0 ||
        getsockname(nSocket, (sockaddr*)&tAddress, &nLength) != 0) {
        if (nSocket >= 0) close(nSocket);
        return -1;
    }
    *pnPort = ntohs(tAddress.sin_port);
    return nSocket;
}

}  // namespace

// A bad Port value ends the program at once with a message that names the word.
TEST_F(Zul2Program, PortThatIsNoPortNumberIsRefusedByItsWord) {
    for (const char* zWord : {"Port99999999999", "PortABC", "Port0"}) {
        SCOPED_TRACE(zWord);
        Program tServer = Start({"ServerDedicated", zWord}, zDir);
        EXPECT_EQ(Wait(tServer, 20), 1);
        EXPECT_NE(Read(tServer.zOutput).find(std::string("Option \"") + zWord + "\" refused"), std::string::npos)
            << Read(tServer.zOutput);
    }
}

// Words that no option reads are ignored as before, and each is named on stderr with the options
// there are; the options of the command line work as always.
TEST_F(Zul2Program, WordsNoOptionReadsAreNamedOnStderr) {
    PutMission(zDir);
    Program tServer = Start({"ServerDedicated", GamePortOption(), "Level1", "Levl2", "Windw"}, zDir);
    ASSERT_TRUE(WaitFor(zDir + "/Multiplayer.log", "Network: Bound to", 20)) << Read(tServer.zOutput);
    kill(tServer.nPid, SIGTERM);
    EXPECT_EQ(Wait(tServer, 20), 0) << Read(tServer.zOutput);
    const std::string zOutput = Read(tServer.zOutput);
    for (const char* zWord : {"Levl2", "Windw"}) {
        const std::string zLine = std::string("zul2: \"") + zWord + "\" on the command line is no option and is ignored "
                                  "(the options: ";
        EXPECT_NE(zOutput.find(zLine), std::string::npos) << zOutput;
    }
    for (const char* zOption : {"ServerDedicated, ", "Window, ", "Port, ", "Level"})
        EXPECT_NE(zOutput.find(zOption), std::string::npos) << zOption << "\n" << zOutput;
    for (const char* zWord : {"\"ServerDedicated\"", "\"Level1\"", "\"Port"})
        EXPECT_EQ(zOutput.find(zWord), std::string::npos) << zOutput;
}

// A closed SSH session (SIGHUP) shuts a dedicated server down in order, as SIGTERM does.
TEST_F(Zul2Program, DedicatedServerStopsInOrderOnSighup) {
    PutMission(zDir);
    Program tServer = Start({"ServerDedicated", GamePortOption(), "Level1"}, zDir);
    ASSERT_TRUE(WaitFor(zDir + "/Multiplayer.log", "Network: Bound to", 20)) << Read(tServer.zOutput);
    kill(tServer.nPid, SIGHUP);
    EXPECT_EQ(Wait(tServer, 20), 0) << Read(tServer.zOutput);
    EXPECT_EQ(access((zDir + "/warninglog.txt").c_str(), F_OK), 0) << Read(tServer.zOutput);
}

// Where a failure of the network game ends the program (a server whose port is taken, a client
// started from the command line that the server refuses), the reason is on stderr and the exit
// code is 1, for the scripts and service managers that started it.
TEST_F(Zul2Program, ServerOnATakenPortAndARefusedClientEndWithTheirReason) {
    int nTakenPort = 0;
    int nTaken = BindUdpLoopback(&nTakenPort);
    ASSERT_GE(nTaken, 0);
    const std::string zTaken = std::to_string(nTakenPort);
    Program tBlocked = Start({"ServerDedicated", "Port" + zTaken}, zDir);
    EXPECT_EQ(Wait(tBlocked, 30), 1) << Read(tBlocked.zOutput);
    close(nTaken);
    EXPECT_NE(Read(tBlocked.zOutput).find("zul2: the server could not open port " + zTaken + " (Multiplayer.log says why)"),
              std::string::npos)
        << Read(tBlocked.zOutput);

    std::string azDirs[2];
    for (int i = 0; i < 2; i++) {
        azDirs[i] = zDir + "/host" + std::to_string(i);
        ASSERT_EQ(mkdir(azDirs[i].c_str(), 0700), 0);
        CopyGameContent(azDirs[i]);
    }
    std::ofstream(azDirs[0] + "/networkconfig.cfg") << "lo svpassword(\"Sesame\");\n";
    PutMission(azDirs[0]);
    PutMission(azDirs[1]);  // a client loads the server's map before the server rules on it
    const std::string zPort = std::to_string(FreePort_Take());
    Program tServer = Start({"ServerDedicated", "Port" + zPort, "Level1"}, azDirs[0]);
    ASSERT_TRUE(WaitFor(azDirs[0] + "/Multiplayer.log", "Network: Bound to", 20)) << Read(tServer.zOutput);
    Program tClient = Start({"IP127.0.0.1", "Port" + zPort, "PlayerAnna", "Passwordwrong", "Window", "quiet"}, azDirs[1]);
    EXPECT_EQ(Wait(tClient, 60), 1) << Read(tClient.zOutput);
    EXPECT_NE(Read(tClient.zOutput).find("zul2: the server at 127.0.0.1:" + zPort +
                                         " refused to let the player join: wrong password"),
              std::string::npos)
        << Read(tClient.zOutput);
    kill(tServer.nPid, SIGTERM);
    EXPECT_EQ(Wait(tServer, 20), 0) << Read(tServer.zOutput);
}

// A second server started in the running server's folder on its port cannot start; it ends with
// its reason and leaves the running server's log as it was, every line still there.
TEST_F(Zul2Program, SecondServerThatCannotStartLeavesTheRunningServersLogAlone) {
    PutMission(zDir);
    const int nPort = FreePort_Take();
    ASSERT_GT(nPort, 0);
    const std::string zPort = "Port" + std::to_string(nPort), zLog = zDir + "/Multiplayer.log";
    Program tFirst = Start({"ServerDedicated", zPort, "Level1"}, zDir);
    ASSERT_TRUE(WaitFor(zLog, "Network: Bound to", 20)) << Read(tFirst.zOutput);
    const std::string zBefore = Read(zLog);
    Program tSecond = Start({"ServerDedicated", zPort, "Level1"}, zDir);
    EXPECT_EQ(Wait(tSecond, 30), 1) << Read(tSecond.zOutput);
    const std::string zSecond = Read(tSecond.zOutput);
    // Its lines went to standard output only, so that is where its reason points.
    EXPECT_NE(zSecond.find("zul2: the server could not open port " + std::to_string(nPort) + " (standard output says why)"),
              std::string::npos)
        << zSecond;
    EXPECT_NE(zSecond.find("WSAEADDRINUSE"), std::string::npos) << zSecond;
    EXPECT_NE(zSecond.find("zul2: \"Multiplayer.log\" is written by another program in this folder"), std::string::npos)
        << zSecond;
    const std::string zAfter = Read(zLog);
    EXPECT_EQ(zAfter.compare(0, zBefore.size(), zBefore), 0) << zAfter;
    kill(tFirst.nPid, SIGTERM);
    EXPECT_EQ(Wait(tFirst, 20), 0) << Read(tFirst.zOutput);
    EXPECT_NE(Read(zLog).find("Network: Bound to"), std::string::npos);
}

namespace {

// The list service program, started as an administrator would, on 127.0.0.1.
Program StartListService(const std::string& zDir, int nPort) {
    Program tProgram;
    tProgram.zOutput = zDir + "/listd.txt";
    tProgram.nPid = fork();
    if (tProgram.nPid == 0) {
        int nFd = open(tProgram.zOutput.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        dup2(nFd, 1);
        dup2(nFd, 2);
        const std::string zPort = std::to_string(nPort);
        execl(ZUL2_LISTD_PROGRAM, ZUL2_LISTD_PROGRAM, "-bind", "127.0.0.1", "-port", zPort.c_str(), (char*)nullptr);
        _exit(127);
    }
    return tProgram;
}

// What the list service's servers answer ("host name|hostport|maxplayers|dedicated|password|game
// mode"), searched again until one is found (bounded).
std::vector<std::string> FindServers(const std::string& zMaster, int nSeconds) {
    std::vector<std::string> tNames;
    ServerList* ptList = ServerList_New(10, "zarivazazi2v", "zarivazazi2v", "Zr2Kx9", nullptr, nullptr);
    if (!ptList) return tNames;
    for (int nTry = 0; nTry < nSeconds && tNames.empty(); nTry++) {
        ServerList_Clear(ptList);
        if (ServerList_Update(ptList, zMaster.c_str()) != SERVERLIST_OK) break;
        for (int i = 0; i < 500 && ServerList_State(ptList) != SERVERLIST_IDLE; i++) {
            ServerList_Think(ptList);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        for (int i = 0; i < ServerList_Count(ptList); i++) {
            const ServerListServer* pt = ServerList_Get(ptList, i);
            if (pt->nPing >= SERVERLIST_NO_PING) continue;
            std::string z;
            for (const char* zKey : {"hostname", "hostport", "maxplayers", "dedicated", "password", "gamemode"})
                z += std::string(z.empty() ? "" : "|") + Server_GetStringValue(pt, zKey, "-");
            tNames.push_back(z);
        }
        if (tNames.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    }
    ServerList_Free(ptList);
    return tNames;
}

}  // namespace

// A public dedicated server reports to the list service that an administrator runs, a browser's
// search through that service finds it by its name, and both programs end in order on SIGTERM (the
// server saying goodbye to the service first).
TEST_F(Zul2Program, PublicServerIsFoundThroughTheListService) {
    const int nServicePort = FreePort_Take(), nServerPort = FreePort_Take(), nClientPort = FreePort_Take();
    ASSERT_GT(nServicePort, 0);
    Program tService = StartListService(zDir, nServicePort);
    const std::string zMaster = "127.0.0.1:" + std::to_string(nServicePort);
    ASSERT_TRUE(WaitFor(tService.zOutput, "zul2-listd listening", 20)) << Read(tService.zOutput);
    PutMission(zDir);
    std::vector<std::string> azLines = SettingLines(nServerPort, nClientPort, 150, 0);
    azLines.push_back("lo public 1");
    azLines.push_back("lo master(\"" + zMaster + "\");");
    WriteSettings(zDir, azLines);
    Program tServer = Start({"ServerDedicated", "Level1"}, zDir);
    const std::string zLog = zDir + "/Multiplayer.log";
    ASSERT_TRUE(WaitFor(zLog, "Gamespy (public mode) link created", 30)) << Read(tServer.zOutput) << Read(zLog);
    const std::string zServer = "127.0.0.1:" + std::to_string(nServerPort);
    EXPECT_TRUE(WaitFor(tService.zOutput, "registered " + zServer, 20)) << Read(tService.zOutput);
    const std::string zAnswer = "Harbour Test|" + std::to_string(nServerPort) + "|5|1|1|openplaying";
    EXPECT_EQ(FindServers(zMaster, 20), (std::vector<std::string>{zAnswer})) << Read(zLog);

    kill(tServer.nPid, SIGTERM);
    EXPECT_EQ(Wait(tServer, 20), 0) << Read(tServer.zOutput);
    EXPECT_TRUE(WaitFor(tService.zOutput, "exiting " + zServer, 10)) << Read(tService.zOutput);
    EXPECT_NE(Read(zLog).find("Gamespy was shut down"), std::string::npos);
    kill(tService.nPid, SIGTERM);
    EXPECT_EQ(Wait(tService, 5), 0);
    EXPECT_NE(Read(tService.zOutput).find("zul2-listd stopped"), std::string::npos);
}

// "zul2 Level1" in the built game folder loads the demo mission: its terrain, sky, light, sun, wind
// and forest. The test adds one statement at the end of the level's object file, a telnet daemon:
// it answers only when every object before it was created (a statement that fails stops the file
// and takes back all it made). Nothing fatal, no warning of the level load, no leak.
TEST_F(Zul2Program, DemoMissionOfTheBuiltContentLoads) {
    const std::string zGame = BuiltGameFolder(zDir);
    const uint16_t nPort = PutTelnetSettings(zGame);
    ASSERT_GT(nPort, 0);
    const std::string zObjects = zGame + "/missions/level1/objects.qsc";
    ASSERT_NE(Read(zObjects).find("\"Forest\""), std::string::npos);
    std::ofstream(zObjects, std::ios::app) << "Task_New(-1, \"TelnetDaemon\", \"\");\n";
    std::ofstream(zGame + "/probe.qsc") << "CompileScript(\"missions/level1/objects.qsc\");\n";
    std::string zCompile = "cd " + zGame + " && " ZARVEL_PROGRAM " probe.qsc > probe.txt 2>&1";
    ASSERT_EQ(system(zCompile.c_str()), 0) << Read(zGame + "/probe.txt");

    const std::string zOutput = RunLevelUntilItsTelnetDaemonAnswers(zGame, nPort) + Read(zGame + "/warninglog.txt");
    for (const char* z : {"Fatal", "could not be loaded", "leak", "Unknown identifier", "Unknown task type"})
        EXPECT_EQ(zOutput.find(z), std::string::npos) << z << "\n" << zOutput;
}

// The loudness of each channel over the last second that OpenAL Soft's wave-file output has
// written so far (32-bit float stereo); {0, 0} while less than a second is there.
struct Loudness {
    double vLeft = 0.0, vRight = 0.0;
};
Loudness LastSecondOf(const std::string& zWave) {
    std::string z = Read(zWave);
    size_t nFmt = z.find("fmt "), nData = z.find("data");
    Loudness t;
    if (nFmt == std::string::npos || nData == std::string::npos || z.size() < nFmt + 24) return t;
    uint32_t nRate = 0;
    uint16_t nChannels = 0, nBits = 0;
    memcpy(&nChannels, z.data() + nFmt + 10, 2);
    memcpy(&nRate, z.data() + nFmt + 12, 4);
    memcpy(&nBits, z.data() + nFmt + 22, 2);
    if (nChannels != 2 || nBits != 32 || nRate == 0) return t;
    size_t nFrames = (z.size() - (nData + 8)) / 8;
    if (nFrames < nRate) return t;
    for (size_t i = nFrames - nRate; i < nFrames; i++) {
        float av[2];
        memcpy(av, z.data() + nData + 8 + i * 8, 8);
        t.vLeft += (double)av[0] * av[0];
        t.vRight += (double)av[1] * av[1];
    }
    t.vLeft = std::sqrt(t.vLeft / nRate);
    t.vRight = std::sqrt(t.vRight / nRate);
    return t;
}

// Runs zul2 with the words in the built game folder, its sound on OpenAL Soft's wave-file output,
// until the last second written is heard in both ears (at most a minute), then ends it with SIGTERM.
// That last second's loudness.
Loudness RunUntilHeard(const std::string& zGame, const std::vector<std::string>& azWords) {
    const std::string zConf = zGame + "/alsoft.conf", zWave = zGame + "/out.wav";
    std::ofstream(zConf) << "drivers = wave\n[wave]\nfile = " << zWave << "\n";
    setenv("ALSOFT_CONF", zConf.c_str(), 1);
    Program tGame = Start(azWords, zGame);
    unsetenv("ALSOFT_CONF");
    Loudness t;
    for (int i = 0; i < 120 && (t.vLeft < 0.01 || t.vRight < 0.01); i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        t = LastSecondOf(zWave);
    }
    kill(tGame.nPid, SIGTERM);
    EXPECT_EQ(Wait(tGame, 20), 0) << Read(tGame.zOutput);
    return t;
}

// The main menu plays its music, the same in both ears; the demo mission's ambient sounds are
// heard (here without its music) where the listener, which follows the scripted camera over the
// valley, stands, 60 to 80 m from the props they come from.
TEST_F(Zul2Program, TheMainMenuAndTheDemoMissionAreHeard) {
    const std::string zMenu = BuiltGameFolder(zDir, "menu");
    Loudness tMenu = RunUntilHeard(zMenu, {"Window", "quiet"});
    EXPECT_GT(tMenu.vLeft, 0.01);
    EXPECT_NEAR(tMenu.vLeft, tMenu.vRight, 0.01 * tMenu.vLeft);
    const std::string zLevel = BuiltGameFolder(zDir, "level");
    ASSERT_EQ(std::remove((zLevel + "/missions/level1/sounds/game_music.wav").c_str()), 0);
    Loudness tLevel = RunUntilHeard(zLevel, {"Level1", "Window", "quiet"});
    EXPECT_GT(tLevel.vLeft, 0.01);
    EXPECT_GT(tLevel.vRight, 0.01);
}

// The demo mission's music and the profile's "Music" switch, heard with the effects volume at 0 (so
// that the ambient sounds are silent): switched on, the level's music is heard; switched off, the
// level (its objects made: the telnet daemon added to its object file answers) plays nothing but
// silence.
TEST_F(Zul2Program, MusicSwitchedOffSilencesTheLevelsMusic) {
    auto Options = [](bool isMusic) {
        return std::string("GOVersion(5);\r\nBreakScript();\r\nGOStart(0);\r\nGOPlayer(\"Listener\");\r\n") +
               "GOSoundMusic(" + (isMusic ? "1" : "0") + ", 0.800000);\r\nGOSoundFX(1, 0.000000);\r\nGOComplete();\r\n";
    };
    const std::string zOn = BuiltGameFolder(zDir, "on");
    std::ofstream(zOn + "/config.qsc", std::ios::binary) << Options(true);
    Loudness tOn = RunUntilHeard(zOn, {"Level1", "Window", "quiet"});
    EXPECT_GT(tOn.vLeft + tOn.vRight, 0.02) << "the level's music alone";

    const std::string zOff = BuiltGameFolder(zDir, "off");
    std::ofstream(zOff + "/config.qsc", std::ios::binary) << Options(false);
    const uint16_t nPort = PutTelnetSettings(zOff);
    ASSERT_GT(nPort, 0);
    std::ofstream(zOff + "/missions/level1/objects.qsc", std::ios::app) << "Task_New(-1, \"TelnetDaemon\", \"\");\n";
    std::ofstream(zOff + "/probe.qsc") << "CompileScript(\"missions/level1/objects.qsc\");\n";
    ASSERT_EQ(system(("cd " + zOff + " && " ZARVEL_PROGRAM " probe.qsc > probe.txt 2>&1").c_str()), 0);
    const std::string zWave = zOff + "/out.wav";
    std::ofstream(zOff + "/alsoft.conf") << "drivers = wave\n[wave]\nfile = " << zWave << "\n";
    setenv("ALSOFT_CONF", (zOff + "/alsoft.conf").c_str(), 1);
    Program tGame = Start({"Level1", "Window", "quiet"}, zOff);
    unsetenv("ALSOFT_CONF");
    int n = ConnectWhenListening(nPort);
    EXPECT_GE(n, 0) << Read(tGame.zOutput);
    if (n >= 0) Tcp_Close(n);
    std::this_thread::sleep_for(std::chrono::seconds(4));  // the level runs, its music voice with it
    Loudness tOff = LastSecondOf(zWave);
    kill(tGame.nPid, SIGTERM);
    EXPECT_EQ(Wait(tGame, 20), 0) << Read(tGame.zOutput);
    EXPECT_GT(Read(zWave).size(), 44100u * 8u) << "a second of sound was written";
    EXPECT_EQ(tOff.vLeft + tOff.vRight, 0.0);
}

// "zul2 ServerDedicated" without a map in the built game folder serves the multiplayer map that
// the folder's network settings name, and answers server information on 127.0.0.1 with it. At its
// end it writes the settings back, the map still in the rotation, and the next start reads them.
TEST_F(Zul2Program, DedicatedServerOfTheBuiltContentServesTheMultiplayerMap) {
    const std::string zGame = BuiltGameFolder(zDir);
    const int nPort = FreePort_Take();
    ASSERT_GT(nPort, 0);
    const std::string zLog = zGame + "/Multiplayer.log";
    for (int nStart = 1; nStart <= 2; nStart++) {
        SCOPED_TRACE(nStart);
        std::remove(zLog.c_str());
        Program tServer = Start({"ServerDedicated", "Port" + std::to_string(nPort)}, zGame);
        ASSERT_TRUE(WaitFor(zLog, "GameStarted true", 30)) << Read(tServer.zOutput) << Read(zLog);
        NetSession t;
        ASSERT_TRUE(QuerySession(nPort, &t, 10)) << Read(zLog);
        EXPECT_EQ(t.nMapId, 2);
        kill(tServer.nPid, SIGTERM);
        EXPECT_EQ(Wait(tServer, 20), 0) << Read(tServer.zOutput);
        const std::string zOutput = Read(tServer.zOutput) + Read(zGame + "/warninglog.txt");
        for (const char* z : {"Fatal", "could not be loaded", "leak", "Unknown identifier"})
            EXPECT_EQ(zOutput.find(z), std::string::npos) << z << "\n" << zOutput;
        EXPECT_NE(Read(zGame + "/networkconfig.cfg").find("lo activatemap 2\r\n"), std::string::npos);
    }
}

namespace {

// The answer of a running server on 127.0.0.1 at nPort to a server-list query (the datagram
// zQuery), up to its "\final\"; empty when none came within nSeconds.
std::string AskServerList(int nPort, const std::string& zQuery, int nSeconds) {
    int nOwnPort = 0;
    int s = BindUdpLoopback(&nOwnPort);
    if (s < 0) return "";
    sockaddr_in tServer{};
    tServer.sin_family = AF_INET;
    tServer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    tServer.sin_port = htons((uint16_t)nPort);
    std::string zAnswer;
    for (int i = 0; i < nSeconds * 4 && zAnswer.find("\\final\\") == std::string::npos; i++) {
        sendto(s, zQuery.data(), zQuery.size(), 0, (sockaddr*)&tServer, sizeof(tServer));
        pollfd tPoll{s, POLLIN, 0};
        if (poll(&tPoll, 1, 250) <= 0) continue;
        char a[2048];
        ssize_t n = recv(s, a, sizeof(a), 0);
        if (n > 0) zAnswer.assign(a, (size_t)n);
    }
    close(s);
    return zAnswer;
}

// Copies a folder as a plain "cp -r" does, keeping no file times, and leaves each compiled script
// a second older than its source, as such a copy may (it copied the program first).
void CopyWithoutFileTimes(const std::string& zFrom, const std::string& zTo) {
    ASSERT_EQ(system(("cp -r " + zFrom + " " + zTo).c_str()), 0);
    namespace fs = std::filesystem;
    for (const fs::directory_entry& tEntry : fs::recursive_directory_iterator(zTo)) {
        fs::path tSource = tEntry.path();
        if (tSource.extension() != ".qsc") continue;
        fs::path tProgram = fs::path(tSource).replace_extension(".qvm");
        if (fs::exists(tProgram)) fs::last_write_time(tProgram, fs::last_write_time(tSource) - std::chrono::seconds(1));
    }
}

}  // namespace

// Both server lists give a browser the map's time limit in minutes, the unit of the "maptime"
// setting: "\timelimit\" on the game port's status answer, "\maptime\" on the second service's
// port (the game port + 123).
TEST_F(Zul2Program, BothServerListsReportTheMapTimeInMinutes) {
    const int nServerPort = FreePort_Take(), nClientPort = FreePort_Take();
    ASSERT_GT(nServerPort, 0);
    PutMission(zDir);
    WriteSettings(zDir, SettingLines(nServerPort, nClientPort, 150, 0));  // "lo maptime 25"
    Program tServer = Start({"ServerDedicated", "Level1"}, zDir);
    const std::string zLog = zDir + "/Multiplayer.log";
    ASSERT_TRUE(WaitFor(zLog, "ASE link created", 30)) << Read(tServer.zOutput) << Read(zLog);
    const std::string zStatus = AskServerList(nServerPort, "\\status\\", 10);
    EXPECT_NE(zStatus.find("\\timelimit\\25\\"), std::string::npos) << zStatus;
    const std::string zSecond = AskServerList(nServerPort + 123, "s", 10);
    EXPECT_NE(zSecond.find("\\maptime\\25\\"), std::string::npos) << zSecond;
    kill(tServer.nPid, SIGTERM);
    EXPECT_EQ(Wait(tServer, 20), 0) << Read(tServer.zOutput);
}

// Two players behind one address (two searching sockets of 127.0.0.1) are two hosts that load
// the map: the next one to ask sees both in the session's count of loading hosts.
TEST_F(Zul2Program, TwoSearchingPlayersBehindOneAddressAreTwoLoadingHosts) {
    PutMission(zDir);
    const int nPort = FreePort_Take();
    ASSERT_GT(nPort, 0);
    Program tServer = Start({"ServerDedicated", "Port" + std::to_string(nPort), "Level1"}, zDir);
    const std::string zLog = zDir + "/Multiplayer.log";
    ASSERT_TRUE(WaitFor(zLog, "GameStarted true", 30)) << Read(tServer.zOutput) << Read(zLog);
    NetSession t;
    ASSERT_TRUE(QuerySession(nPort, &t, 10)) << Read(zLog);
    EXPECT_EQ((int)t.nLoading, 0);
    ASSERT_TRUE(QuerySession(nPort, &t, 10));
    EXPECT_EQ((int)t.nLoading, 1);
    ASSERT_TRUE(QuerySession(nPort, &t, 10));
    EXPECT_EQ((int)t.nLoading, 2) << Read(zLog);
    kill(tServer.nPid, SIGTERM);
    EXPECT_EQ(Wait(tServer, 20), 0) << Read(tServer.zOutput);
}

// Whether the running program has the library of that file name mapped.
static bool IsMapped(pid_t nPid, const std::string& zLibrary) {
    return Read("/proc/" + std::to_string(nPid) + "/maps").find("/" + zLibrary + "\n") != std::string::npos;
}

// The text hook, named in ZUL_TEXTHOOK as the Chinese launcher names it, loads into every kind of
// run of the game's folder and stays until the program ends in order: a dedicated server with no
// text to replace (its start says so in its log), one with a translation, and the window program
// with a translation and the glyph font beside the game's fonts, whose frames the hook draws over.
// Each runs until its level's telnet daemon answers: the level, and its fonts, have loaded.
TEST_F(Zul2Program, TextHookLoadsIntoEveryKindOfRun) {
    const struct {
        const char* zName;
        std::vector<std::string> tWords;
        bool isTranslated;
        const char* zHookLog;  // "FuncDAZDebug.txt" afterwards
    } atCases[] = {
        {"server, no text", {"ServerDedicated", GamePortOption(), "Level1"}, false, "1:fopen error1!\n"},
        {"server", {"ServerDedicated", GamePortOption(), "Level1"}, true, ""},
        {"window", {"Level1", "Window", "quiet"}, true, ""},
    };
    const uint16_t nPort = PutTelnetSettings(zDir);
    ASSERT_GT(nPort, 0);
    PutMission(zDir, "Task_New(-1, \"TelnetDaemon\", \"\");\n");
    ASSERT_EQ(system(("cp " ZUL_TEXTHOOK_FIXTURES "/glyphs1.bmp " + zDir + "/common/fonts/local.fnt").c_str()), 0);
    setenv("ZUL_TEXTHOOK", ZUL_DLL_LIBRARY, 1);
    for (const auto& t : atCases) {
        SCOPED_TRACE(t.zName);
        const std::string zTranslation = zDir + "/language/english/local.res";
        std::remove(zTranslation.c_str());
        std::remove((zDir + "/FuncDAZDebug.txt").c_str());
        if (t.isTranslated) std::ofstream(zTranslation) << ">>Enemy spotted\r\n=>\xA3\xC5\xA3\xCE\r\n";
        Program tGame = Start(t.tWords, zDir);
        int n = ConnectWhenListening(nPort);
        EXPECT_GE(n, 0) << Read(tGame.zOutput);
        if (n >= 0) {
            EXPECT_EQ(TcpClient_ReadUntil(n, "username:"), "ZUL2 TELNET SERVER\r\nusername:");
            Tcp_Close(n);
        }
        EXPECT_TRUE(IsMapped(tGame.nPid, "libZUL_Dll.so")) << Read(tGame.zOutput);
        kill(tGame.nPid, SIGTERM);
        EXPECT_EQ(Wait(tGame, 20), 0) << Read(tGame.zOutput);
        EXPECT_EQ(Read(zDir + "/FuncDAZDebug.txt"), t.zHookLog);
        EXPECT_EQ(Read(tGame.zOutput).find("Hook library"), std::string::npos) << Read(tGame.zOutput);
    }
    unsetenv("ZUL_TEXTHOOK");
}

// A game folder copied without its file times starts and loads its level (the compiled scripts
// were compiled from the very sources beside them). A script edited by hand then stops the program
// with the reason and the way to compile it again; done as it says, the program starts again.
TEST_F(Zul2Program, GameFolderCopiedWithoutFileTimesRunsAndAnEditedScriptSaysHowToCompileIt) {
    const std::string zOriginal = zDir + "/original", zGame = zDir + "/copied";
    ASSERT_EQ(mkdir(zOriginal.c_str(), 0700), 0);
    CopyGameContent(zOriginal);
    const uint16_t nPort = PutTelnetSettings(zOriginal);
    ASSERT_GT(nPort, 0);
    PutMission(zOriginal, "Task_New(-1, \"TelnetDaemon\", \"\");\n");
    CopyWithoutFileTimes(zOriginal, zGame);
    namespace fs = std::filesystem;
    ASSERT_LT(fs::last_write_time(zGame + "/material/material.qvm"), fs::last_write_time(zGame + "/material/material.qsc"));
    std::string zOutput = RunLevelUntilItsTelnetDaemonAnswers(zGame, nPort);
    EXPECT_EQ(zOutput.find("Fatal"), std::string::npos) << zOutput;

    std::ofstream(zGame + "/material/material.qsc", std::ios::app) << "\n// tuned by hand\n";
    Program tGame = Start({"Level1", "Window", "quiet"}, zGame);
    EXPECT_EQ(Wait(tGame, 30), 1);
    zOutput = Read(tGame.zOutput);
    EXPECT_NE(zOutput.find("GameMaterial_LoadParameters: Couldn't load script \"LOCAL:material/material.qsc\"\n"
                           "The compiled script \"LOCAL:material/material.qvm\" is older than its source and was "
                           "compiled from another text"),
              std::string::npos)
        << zOutput;
    const std::string zAdvice = "put the line CompileScript(\"material/material.qsc\"); in a file such as compile.qsc "
                                "and run the converter there (zarvel compile.qsc).";
    EXPECT_NE(zOutput.find(zAdvice), std::string::npos) << zOutput;

    std::ofstream(zGame + "/compile.qsc") << "CompileScript(\"material/material.qsc\");\n";
    std::string zCompile = "cd " + zGame + " && " ZARVEL_PROGRAM " compile.qsc > compile.txt 2>&1";
    ASSERT_EQ(system(zCompile.c_str()), 0) << Read(zGame + "/compile.txt");
    zOutput = RunLevelUntilItsTelnetDaemonAnswers(zGame, nPort);
    EXPECT_EQ(zOutput.find("Fatal"), std::string::npos) << zOutput;
}

#ifdef LANGLAUNCH_PROGRAM
// The English launcher on the game folder as the build lays it out says which language folder is
// missing and exits with 1; with the folders the README's script makes and the game linked as
// "ZUL.bin", it copies them, starts the game and waits for it, and a SIGTERM ends both.
TEST_F(Zul2Program, LauncherOnTheBuiltGameFolderNamesWhatIsMissingThenStartsTheGame) {
    const std::string zGame = BuiltGameFolder(zDir);
    Program tLauncher = StartProgram(LANGLAUNCH_PROGRAM, {}, zGame, zDir);
    EXPECT_EQ(Wait(tLauncher, 20), 1);
    EXPECT_EQ(Read(tLauncher.zOutput),
              "langlaunch: The language folder \"COMMON/fonts/en\" is missing: its files are copied into "
              "\"COMMON/fonts\".\n");

    const std::string zMake = ZUL_SOURCE_DIR "/scripts/make-language-folders.sh " + zGame + " en > " + zDir + "/make.txt 2>&1";
    ASSERT_EQ(system(zMake.c_str()), 0) << Read(zDir + "/make.txt");
    ASSERT_EQ(symlink(ZUL2_PROGRAM, (zGame + "/ZUL.bin").c_str()), 0);
    tLauncher = StartProgram(LANGLAUNCH_PROGRAM, {}, zGame, zDir);
    ASSERT_TRUE(WaitUntilAnInteractiveCopyRuns(zDir)) << Read(tLauncher.zOutput);
    EXPECT_TRUE(std::filesystem::exists(zGame + "/missions/multiplayer/sawmill/missions.res"));
    kill(tLauncher.nPid, SIGTERM);
    EXPECT_EQ(Wait(tLauncher, 20), 1) << Read(tLauncher.zOutput);  // after the game, as always
    EXPECT_EQ(Read(tLauncher.zOutput).find("langlaunch:"), std::string::npos) << Read(tLauncher.zOutput);
}
#endif

#ifdef ZUL_PEER_SCRIPT
// The peer's player buys in the shop of a dedicated server on 127.0.0.1: the server debits the
// account, hands the weapon out with EQUI to everybody and answers each refusal with its reason.
TEST_F(Zul2Program, APeerBuysInTheShopOfADedicatedServer) {
    PutMission(zDir);
    const int nPort = FreePort_Take();
    ASSERT_GT(nPort, 0);
    Program tServer = Start({"ServerDedicated", "Port" + std::to_string(nPort), "Level1"}, zDir);
    ASSERT_GT(tServer.nPid, 0);
    std::string zCommand =
        "timeout 120 python3 " ZUL_PEER_SCRIPT " " + std::to_string(nPort) + " shop > " + zDir + "/peer.txt 2>&1";
    int nPeer = system(zCommand.c_str());
    kill(tServer.nPid, SIGTERM);
    EXPECT_EQ(Wait(tServer, 20), 0) << Read(tServer.zOutput);
    EXPECT_EQ(nPeer, 0) << Read(zDir + "/peer.txt") << Read(zDir + "/Multiplayer.log");
    EXPECT_NE(Read(zDir + "/peer.txt").find("peer: 6 passed, 0 failed"), std::string::npos) << Read(zDir + "/peer.txt");
}
#endif

namespace {

// A position the program logged for a level task id with the word "LogPosition:<id>": the game
// tick and the place in metres.
struct LoggedPosition {
    int nTick = 0;
    double vX = 0.0, vY = 0.0, vZ = 0.0;
};
std::vector<LoggedPosition> LoggedPositions(const std::string& zOutput, int nId) {
    std::vector<LoggedPosition> at;
    std::istringstream tLines(zOutput);
    for (std::string z; std::getline(tLines, z);) {
        int n = -1;
        LoggedPosition t;
        if (sscanf(z.c_str(), "position %d tick %d: %lf %lf %lf", &n, &t.nTick, &t.vX, &t.vY, &t.vZ) == 5 && n == nId)
            at.push_back(t);
    }
    return at;
}

// Runs zul2 with the words in zGame until the positions it has logged for nId satisfy isDone (at
// most nSeconds), then ends it with SIGTERM, which it must obey in order. Its output.
std::string RunUntilLogged(const std::vector<std::string>& azWords, const std::string& zGame, int nId,
                           const std::function<bool(const std::vector<LoggedPosition>&)>& isDone, int nSeconds) {
    Program tGame = Start(azWords, zGame);
    for (int i = 0; i < nSeconds * 2 && !isDone(LoggedPositions(Read(tGame.zOutput), nId)); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    kill(tGame.nPid, SIGTERM);
    EXPECT_EQ(Wait(tGame, 20), 0) << Read(tGame.zOutput);
    return Read(tGame.zOutput);
}

// How far the multiplayer train's locomotive has run its loop: 1 past the rail's east end (its last
// 10 m), 2 then round at the west end's, 3 then back within 10 m of where it was first logged.
int TrainLoopStage(const std::vector<LoggedPosition>& at) {
    int nStage = 0;
    for (const LoggedPosition& t : at) {
        if (nStage == 0 && t.vX > 80.0) nStage = 1;
        if (nStage == 1 && t.vX < -80.0) nStage = 2;
        if (nStage == 2 && std::hypot(t.vX - at[0].vX, t.vY - at[0].vY) < 10.0) nStage = 3;
    }
    return nStage;
}

// The track as text, a line every second, for a failure's message.
std::string TrackText(const std::vector<LoggedPosition>& at) {
    std::string z;
    for (const LoggedPosition& t : at)
        if (t.nTick % 30 == 0)
            z += "\n  tick " + std::to_string(t.nTick) + ": " + std::to_string(t.vX) + ", " + std::to_string(t.vY) + ", " +
                 std::to_string(t.vZ);
    return z;
}

}  // namespace

// "zul2 Level1" in the built game folder: the demo's jeep (level task 240) drives its road round
// under its driver, as the program logs it three times a second: a whole round in 40 s of game
// time, every corner passed within 6 m in order, never more than 8 m off the road's rectangle.
TEST_F(Zul2Program, TheDemoJeepDrivesItsRoadRound) {
    const std::string zGame = BuiltGameFolder(zDir);
    const std::string zOutput = RunUntilLogged({"Level1", "Window", "quiet", "LogPosition:240"}, zGame, 240,
                                               [](const auto& at) { return !at.empty() && at.back().nTick >= 1200; }, 240);
    const std::vector<LoggedPosition> at = LoggedPositions(zOutput, 240);
    ASSERT_FALSE(at.empty()) << zOutput;
    EXPECT_GE(at.back().nTick, 1200) << TrackText(at);
    // The round's corners (metres), in the order the driver takes them from its start at the first.
    const double kCorner[4][2] = {{-24.0, -12.0}, {24.0, -12.0}, {24.0, 12.0}, {-24.0, 12.0}};
    int nNext = 1, nPassed = 0;
    double vStray = 0.0;
    for (const LoggedPosition& t : at) {
        vStray = std::max(vStray, std::max(std::fabs(t.vX) - 24.0, std::fabs(t.vY) - 12.0));
        if (std::hypot(t.vX - kCorner[nNext][0], t.vY - kCorner[nNext][1]) < 6.0) {
            nNext = (nNext + 1) % 4;
            nPassed++;
        }
    }
    EXPECT_GE(nPassed, 4) << "corners passed in turn; the track:" << TrackText(at);
    EXPECT_LT(vStray, 8.0) << "metres off the round; the track:" << TrackText(at);
}

// "zul2 ServerDedicated" in the built game folder serves the multiplayer map, whose train runs its
// loop, as the program logs it: the locomotive (level task 241) runs the rail east past its east
// end's last 10 m, comes round to its west end (the rail's end leads back to its start) and on to
// where it was first logged; its first wagon (242) stays coupled 10 m behind it away from the rail's
// ends (where the cars round from the one end to the other the straight line between two of them
// is shorter than the rail between them).
TEST_F(Zul2Program, TheMultiplayerMapsTrainRunsItsLoop) {
    const std::string zGame = BuiltGameFolder(zDir);
    const int nPort = FreePort_Take();
    ASSERT_GT(nPort, 0);
    const std::string zOutput =
        RunUntilLogged({"ServerDedicated", "Port" + std::to_string(nPort), "LogPosition:241", "LogPosition:242"}, zGame,
                       241, [](const auto& at) { return TrainLoopStage(at) == 3; }, 300);
    const std::vector<LoggedPosition> at = LoggedPositions(zOutput, 241), atWagon = LoggedPositions(zOutput, 242);
    ASSERT_FALSE(at.empty()) << zOutput;
    ASSERT_EQ(at.size(), atWagon.size()) << zOutput;
    double vCoupling = 0.0;
    for (size_t i = 0; i < at.size(); i++) {
        const LoggedPosition &t = at[i], &w = atWagon[i];
        if (std::fabs(t.vX) < 70.0 && std::fabs(w.vX) < 70.0)
            vCoupling = std::max(vCoupling, std::fabs(std::hypot(std::hypot(t.vX - w.vX, t.vY - w.vY), t.vZ - w.vZ) - 10.0));
    }
    EXPECT_EQ(TrainLoopStage(at), 3) << "the loop; the track:" << TrackText(at);
    EXPECT_LT(vCoupling, 1.5) << "metres off the coupling's length; the track:" << TrackText(at);
}

// The multiplayer map's helicopter (level task 400) flies its recorded circuit alike on a dedicated
// server and on a client that joined it: at every tick of each one's level, counted from its own
// start, both log it within 0.5 m of each other, and it has flown more than 20 m from its start.
// (Each machine flies the recording from its own level start: a client that joins later flies
// behind the server by the time between.)
TEST_F(Zul2Program, TheMultiplayerMapsHelicopterFliesTheSameCircuitOnServerAndClient) {
    const std::string zServer = BuiltGameFolder(zDir, "server"), zAnna = BuiltGameFolder(zDir, "anna");
    const int nPort = FreePort_Take();
    ASSERT_GT(nPort, 0);
    Program tServer = Start({"ServerDedicated", "Port" + std::to_string(nPort), "LogPosition:400"}, zServer);
    EXPECT_TRUE(WaitFor(zServer + "/Multiplayer.log", "Network: Bound to", 30)) << Read(tServer.zOutput);
    OwnClientPort(zAnna);
    Program tAnna = Start({"IP127.0.0.1", "Port" + std::to_string(nPort), "PlayerAnna", "Window", "quiet", "LogPosition:400"}, zAnna);
    const int kTicks = 900;
    auto Reached = [&](const Program& t) {
        const std::vector<LoggedPosition> at = LoggedPositions(Read(t.zOutput), 400);
        return !at.empty() && at.back().nTick >= kTicks;
    };
    for (int i = 0; i < 240 && !(Reached(tServer) && Reached(tAnna)); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    kill(tAnna.nPid, SIGTERM);
    EXPECT_EQ(Wait(tAnna, 20), 0) << Read(tAnna.zOutput);
    kill(tServer.nPid, SIGTERM);
    EXPECT_EQ(Wait(tServer, 20), 0) << Read(tServer.zOutput);
    const std::vector<LoggedPosition> atServer = LoggedPositions(Read(tServer.zOutput), 400),
                                      atAnna = LoggedPositions(Read(tAnna.zOutput), 400);
    ASSERT_FALSE(atServer.empty()) << Read(tServer.zOutput);
    ASSERT_FALSE(atAnna.empty()) << Read(tAnna.zOutput);
    std::map<int, LoggedPosition> tByTick;
    for (const LoggedPosition& t : atServer) tByTick[t.nTick] = t;
    int nPairs = 0;
    double vApart = 0.0, vFlown = 0.0;
    for (const LoggedPosition& t : atAnna) {
        if (t.nTick > kTicks || !tByTick.count(t.nTick)) continue;
        const LoggedPosition& u = tByTick[t.nTick];
        nPairs++;
        vApart = std::max(vApart, std::hypot(std::hypot(t.vX - u.vX, t.vY - u.vY), t.vZ - u.vZ));
        vFlown = std::max(vFlown, std::hypot(std::hypot(t.vX - atAnna[0].vX, t.vY - atAnna[0].vY), t.vZ - atAnna[0].vZ));
    }
    EXPECT_GE(nPairs, kTicks / 10) << "ticks logged by both" << TrackText(atAnna);
    EXPECT_LT(vApart, 0.5) << "metres apart at one tick; the client's track:" << TrackText(atAnna)
                           << "\nthe server's:" << TrackText(atServer);
    EXPECT_GT(vFlown, 20.0) << "metres flown; the client's track:" << TrackText(atAnna);
}

namespace {

// Where the demo's house stands (metres): its middle, and half its shell east-west and north-south.
// Its west room lies west of the middle, the east room (behind the inner door) east of it.
constexpr double kHouse[2] = {4.0, 34.0}, kHouseHalf[2] = {5.1, 3.1};

bool InTheHouse(const LoggedPosition& t) {
    return std::fabs(t.vX - kHouse[0]) < kHouseHalf[0] && std::fabs(t.vY - kHouse[1]) < kHouseHalf[1];
}

// The turn (radians, signed) a track has made about the house's middle.
double TurnAboutTheHouse(const std::vector<LoggedPosition>& at) {
    double vTurn = 0.0;
    for (size_t i = 1; i < at.size(); i++) {
        double d = std::atan2(at[i].vY - kHouse[1], at[i].vX - kHouse[0]) -
                   std::atan2(at[i - 1].vY - kHouse[1], at[i - 1].vX - kHouse[0]);
        d = std::remainder(d, 2.0 * M_PI);
        vTurn += d;
    }
    return vTurn;
}

// How far guard 2 has come on his way through the house: 1 in its west room, 2 through the inner
// door in the east room, 3 back out of the house.
int RoomsStage(const std::vector<LoggedPosition>& at) {
    int nStage = 0;
    for (const LoggedPosition& t : at) {
        if (nStage == 0 && InTheHouse(t) && t.vX < kHouse[0] - 0.5) nStage = 1;
        if (nStage == 1 && InTheHouse(t) && t.vX > kHouse[0] + 0.5) nStage = 2;
        if (nStage == 2 && !InTheHouse(t)) nStage = 3;
    }
    return nStage;
}

}  // namespace

// "zul2 Level1" in the built game folder: the demo's two guards walk their patrols, as the program
// logs the soldiers (level tasks 150 and 151): guard 1 goes the whole way round the house on its
// ring and never enters it; guard 2 goes in at the outer door, through the inner door into the east
// room and back out again.
TEST_F(Zul2Program, TheDemoGuardsWalkTheirPatrols) {
    const std::string zGame = BuiltGameFolder(zDir);
    const std::string zOutput = RunUntilLogged(
        {"Level1", "Window", "quiet", "LogPosition:150", "LogPosition:151"}, zGame, 150,
        [](const auto& at) { return std::fabs(TurnAboutTheHouse(at)) > 2.0 * M_PI && !at.empty() && at.back().nTick > 900; },
        240);
    const std::vector<LoggedPosition> atRing = LoggedPositions(zOutput, 150), atRooms = LoggedPositions(zOutput, 151);
    ASSERT_FALSE(atRing.empty()) << zOutput;
    EXPECT_GT(std::fabs(TurnAboutTheHouse(atRing)), 2.0 * M_PI) << "guard 1 round the house; the track:" << TrackText(atRing);
    double vFar = 0.0;
    for (const LoggedPosition& t : atRing) {
        EXPECT_FALSE(InTheHouse(t)) << "guard 1 in the house at tick " << t.nTick;
        vFar = std::max(vFar, std::hypot(t.vX - kHouse[0], t.vY - kHouse[1]));
    }
    EXPECT_LT(vFar, 12.0) << "metres from the house; guard 1's track:" << TrackText(atRing);
    EXPECT_EQ(RoomsStage(atRooms), 3) << "guard 2 through the house; the track:" << TrackText(atRooms);
}
