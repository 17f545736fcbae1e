// The demo mission's alarm in the whole program (the window program on SDL's offscreen driver,
// sound quiet): the player stands on the path that the house's security camera watches, the camera
// sees him and the alarm comes on. The test's copy of the level completes its mission as soon as the
// alarm is on, so the level ends (the telnet daemon among its objects stops answering) while the
// program goes on, until SIGTERM ends it in order.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gameplay/humans/player/humaninputrecord.h"
#include "platform/sockets/tcp.h"
#include "support/free_port.h"

#if defined(ZUL2_PROGRAM) && defined(ZARVEL_PROGRAM)
namespace {

constexpr double kMetre = 4096.0;

std::string Slurp(const std::string& zPath) {
    std::ifstream tFile(zPath);
    std::stringstream tText;
    tText << tFile.rdbuf();
    return tText.str();
}

// Whether the child has ended; its exit code then.
bool HasEnded(pid_t nPid, int* pnCode) {
    int nStatus = 0;
    if (waitpid(nPid, &nStatus, WNOHANG) != nPid) return false;
    *pnCode = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus);
    return true;
}

class Zul2Alarm : public ::testing::Test {
protected:
    void SetUp() override {
        char zTemplate[] = "/tmp/zul2alarmXXXXXX";
        ASSERT_TRUE(mkdtemp(zTemplate));
        zDir = zTemplate;
        zGame = zDir + "/game";
        ASSERT_EQ(system(("mkdir " + zGame + " && cp -r --preserve=timestamps " ZUL_GAME_CONTENT "/. " ZUL_LEVEL_CONTENT
                          "/. " + zGame).c_str()),
                  0);
    }
    void TearDown() override {
        if (nPid > 0 && !isEnded) {
            kill(nPid, SIGKILL);
            waitpid(nPid, nullptr, 0);
        }
        std::filesystem::remove_all(zDir);
    }
    // The level's object file with the player put vMetres down the camera's resting line (left on
    // the lake's far shore, out of every sight, when vMetres < 0), the mission completed by zComplete and a telnet daemon on a free port of 127.0.0.1; compiled by
    // the converter. The port.
    // With pvAt the player stands there instead (metres east and north), with pvYaw turned so
    // (radians counter-clockwise from north).
    uint16_t PutLevel(double vMetres, const std::string& zComplete, const double* pvAt = nullptr,
                      const double* pvYaw = nullptr) {
        const std::string zObjects = zGame + "/missions/level1/objects.qsc";
        std::string z = Slurp(zObjects);
        std::smatch m;
        const std::regex tCamera(R"(Task_New\(\d+, "SCamera", "scamera", ([-0-9.]+), ([-0-9.]+), [-0-9.]+, ([-0-9.]+),)");
        if (!std::regex_search(z, m, tCamera)) return 0;
        const double x = std::stod(m[1]), y = std::stod(m[2]), g = std::stod(m[3]);
        char zAt[96];
        snprintf(zAt, sizeof(zAt), "%.4f, %.4f, 0.0000, ", x - std::sin(g) * vMetres * kMetre,
                 y + std::cos(g) * vMetres * kMetre);
        const std::regex tPlayer(R"(Task_New\(0, "HumanPlayer", "player", ([-0-9.]+, [-0-9.]+, [-0-9.]+, )([-0-9.]+))");
        if (!std::regex_search(z, m, tPlayer)) return 0;
        if (pvYaw) z.replace((size_t)m.position(2), (size_t)m.length(2), std::to_string(*pvYaw));
        if (pvAt) snprintf(zAt, sizeof(zAt), "%.4f, %.4f, 0.0000, ", pvAt[0] * kMetre, pvAt[1] * kMetre);
        if (vMetres >= 0.0 || pvAt) z.replace((size_t)m.position(1), (size_t)m.length(1), zAt);
        const size_t nComplete = z.find("\"Terminal_64.isHacked\"");
        if (nComplete == std::string::npos) return 0;
        z.replace(nComplete, 22, "\"" + zComplete + "\"");
        z += "Task_New(-1, \"TelnetDaemon\", \"\");\n";
        std::ofstream(zObjects) << z;
        std::ofstream(zGame + "/probe.qsc") << "CompileScript(\"missions/level1/objects.qsc\");\n";
        if (system(("cd " + zGame + " && " ZARVEL_PROGRAM " probe.qsc > probe.txt 2>&1").c_str()) != 0) return 0;
        const uint16_t nPort = FreePort_Take(SOCK_STREAM);
        if (nPort == 0) return 0;
        std::ofstream(zGame + "/telnetd.cfg") << "port " << nPort << "\nuser Admin\npassword Sesame\n";
        return nPort;
    }
    // The program on the level, with the words azMore after the usual ones.
    void StartLevel(const std::vector<std::string>& azMore = {}) {
        std::vector<std::string> azWords = {ZUL2_PROGRAM, "Level1", "Window", "quiet"};
        azWords.insert(azWords.end(), azMore.begin(), azMore.end());
        std::vector<char*> apzArgs;
        for (std::string& z : azWords) apzArgs.push_back(&z[0]);
        apzArgs.push_back(nullptr);
        nPid = fork();
        if (nPid == 0) {
            const std::string zOut = zGame + "/output.txt";
            if (!freopen(zOut.c_str(), "w", stdout) || dup2(fileno(stdout), 2) < 0 || chdir(zGame.c_str()) != 0)
                _exit(127);
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
            setenv("XDG_RUNTIME_DIR", zGame.c_str(), 1);
            setenv("LP_NUM_THREADS", "0", 1);
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            // A window program leaves without the leak check (see the other whole-program tests).
            const char* zAsan = getenv("ASAN_OPTIONS");
            setenv("ASAN_OPTIONS", ((zAsan ? std::string(zAsan) + ":" : std::string()) + "detect_leaks=0").c_str(), 1);
            execv(ZUL2_PROGRAM, apzArgs.data());
            _exit(127);
        }
    }
    // Waits up to nSeconds for the port to answer (isListening) or to refuse; false on time-out or
    // when the program ended meanwhile.
    bool WaitForPort(uint16_t nPort, bool isListening, int nSeconds) {
        for (int i = 0; i < nSeconds * 10; i++) {
            if (HasEnded(nPid, &nCode)) return isEnded = true, false;
            const int n = Tcp_ConnectLoopback(nPort);
            if (n >= 0) Tcp_Close(n);
            if ((n >= 0) == isListening) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    std::string Output() { return Slurp(zGame + "/output.txt") + Slurp(zGame + "/warninglog.txt"); }
    // The played input "Playback:<zName>" of nTicks ticks: the sidearm's category key, then the
    // trigger pressed for two ticks in every nEvery from tick 45.
    void WriteShots(const std::string& zName, int nTicks, int nEvery) {
        std::ofstream tRecord(zGame + "/" + zName + "_Human0_Mission1.bin", std::ios::binary);
        for (int t = 0; t < nTicks; t++) {
            float av[HUMANINPUT_CHANNELS] = {};
            av[HUMANINPUT_WEAPON_SELECT] = HUMANINPUT_NO_WEAPON;
            if (t == 5) av[HUMANINPUT_WEAPON_CATEGORY_1 + 1] = 1.0f;
            if (t >= 45 && t % nEvery < 2) av[HUMANINPUT_FIRE] = 1.0f;
            tRecord.write(reinterpret_cast<const char*>(av), sizeof(av));  // little-endian floats
        }
    }
    // The places (metres east and north) the program has logged so far for level task nId.
    std::vector<std::pair<double, double>> Logged(int nId) {
        std::vector<std::pair<double, double>> at;
        std::istringstream tLines(Slurp(zGame + "/output.txt"));
        for (std::string z; std::getline(tLines, z);) {
            int n = -1, nTick = 0;
            double x = 0, y = 0, h = 0;
            if (sscanf(z.c_str(), "position %d tick %d: %lf %lf %lf", &n, &nTick, &x, &y, &h) == 5 && n == nId)
                at.emplace_back(x, y);
        }
        return at;
    }
    void ExpectEndsInOrder() {
        ASSERT_FALSE(isEnded) << Output();
        kill(nPid, SIGTERM);
        for (int i = 0; i < 400 && !isEnded; i++) {
            isEnded = HasEnded(nPid, &nCode);
            if (!isEnded) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_TRUE(isEnded) << "no end 20 s after SIGTERM";
        EXPECT_EQ(nCode, 0) << Output();
        for (const char* zBad : {"Fatal", "leak"}) EXPECT_EQ(Output().find(zBad), std::string::npos) << zBad << Output();
    }
    // The player left on the lake's far shore, the level completed by zComplete: it goes on.
    void ExpectTheLevelGoesOn(const std::string& zComplete) {
        const uint16_t nPort = PutLevel(-1.0, zComplete);
        ASSERT_GT(nPort, 0) << Slurp(zGame + "/probe.txt");
        StartLevel();
        ASSERT_TRUE(WaitForPort(nPort, true, 90)) << "the level never loaded\n" << Output();
        EXPECT_FALSE(WaitForPort(nPort, false, 8)) << "the level ended\n" << Output();
        ExpectEndsInOrder();
    }
    std::string zDir, zGame;
    pid_t nPid = -1;
    bool isEnded = false;
    int nCode = -1;
};

// 16 m down the camera's line the player is in its sight but beyond the guards' eyes: the camera
// raises the alarm after its reaction time (3 s at the default difficulty), well within the bound.
TEST_F(Zul2Alarm, TheCameraThatSeesThePlayerOnThePathRaisesTheAlarmInTheRunningGame) {
    const uint16_t nPort = PutLevel(16.0, "AlarmControl_210.isAlarm");
    ASSERT_GT(nPort, 0) << Slurp(zGame + "/probe.txt");
    StartLevel();
    ASSERT_TRUE(WaitForPort(nPort, true, 90)) << "the level never loaded\n" << Output();
    const auto tLoaded = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitForPort(nPort, false, 60)) << "the alarm never came on\n" << Output();
    const double vSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - tLoaded).count();
    printf("the alarm came on %.1f s after the level had loaded\n", vSeconds);
    EXPECT_GE(vSeconds, 2.0) << "the camera took no time to see him";
    ExpectEndsInOrder();
}

// On the lake's far shore, where the mission puts him, no camera sees him: the level goes on.
TEST_F(Zul2Alarm, ThePlayerOnTheFarShoreRaisesNoAlarm) { ExpectTheLevelGoesOn("AlarmControl_210.isAlarm"); }

// The player's pistol shot 50 m west of the house, beyond the guards' eyes but in their hearing: the
// squad searches round where it was heard, and all three guards (level tasks 150, 151 and 191, as
// the program logs them) come at least 40% of the way towards it. Without the shot none would.
TEST_F(Zul2Alarm, TheSquadComesToWhereAShotWasHeard) {
    const double kShot[2] = {-46.0, 34.0};
    const uint16_t nPort = PutLevel(-1.0, "Terminal_64.isHacked", kShot);
    ASSERT_GT(nPort, 0) << Slurp(zGame + "/probe.txt");
    WriteShots("shot", 120, 8);
    const int kGuards[3] = {150, 151, 191};
    StartLevel({"WinInput", "Playback:shot", "LogPosition:150", "LogPosition:151", "LogPosition:191"});
    ASSERT_TRUE(WaitForPort(nPort, true, 90)) << "the level never loaded\n" << Output();
    // Each guard's first and nearest distance from the shot (metres), as logged.
    double avFirst[3], avNearest[3];
    auto Measure = [&] {
        for (int k = 0; k < 3; k++) {
            avFirst[k] = avNearest[k] = -1.0;
            for (const auto& at : Logged(kGuards[k])) {
                const double d = std::hypot(at.first - kShot[0], at.second - kShot[1]);
                if (avFirst[k] < 0.0) avFirst[k] = d;
                if (avNearest[k] < 0.0 || d < avNearest[k]) avNearest[k] = d;
            }
        }
    };
    bool isNear = false;
    for (int i = 0; i < 180 && !isNear && !HasEnded(nPid, &nCode); i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        Measure();
        isNear = true;
        for (int k = 0; k < 3; k++) isNear = isNear && avNearest[k] >= 0.0 && avNearest[k] < 0.6 * avFirst[k];
    }
    Measure();
    for (int k = 0; k < 3; k++) {
        ASSERT_GE(avFirst[k], 0.0) << "guard " << kGuards[k] << " never logged\n" << Output();
        printf("guard %d: %.1f m from the shot at first, %.1f m at the nearest\n", kGuards[k], avFirst[k], avNearest[k]);
        EXPECT_GT(avFirst[k], 20.0) << "guard " << kGuards[k] << " started near the shot";
        EXPECT_LT(avNearest[k], 0.6 * avFirst[k]) << "guard " << kGuards[k] << " never came to the shot\n" << Output();
    }
    ExpectEndsInOrder();
}

// The player 8 m in front of guard 1 (level task 150, facing south by the house's door): the guard
// sees him, fires and hits him until he dies. The test's copy of the level completes its mission
// once the player is dead, so the level ends.
TEST_F(Zul2Alarm, TheGuardWhoSeesThePlayerShootsHimDead) {
    const double kInFront[2] = {-2.0, 21.5};
    const uint16_t nPort = PutLevel(-1.0, "HumanPlayer_isDead()", kInFront);
    ASSERT_GT(nPort, 0) << Slurp(zGame + "/probe.txt");
    StartLevel();
    ASSERT_TRUE(WaitForPort(nPort, true, 90)) << "the level never loaded\n" << Output();
    ASSERT_TRUE(WaitForPort(nPort, false, 60)) << "the player never died\n" << Output();
    ExpectEndsInOrder();
}

// The player 1.5 m behind guard 3 (level task 191, who holds the house's door facing south),
// between him and the house's wall and facing the same way, draws his pistol and fires at him until
// he falls. The test's copy of the level completes its mission once the guard is dead, so the level
// ends; the position log shows the guard where he stood.
TEST_F(Zul2Alarm, ThePlayerShootsTheGuardDead) {
    const double kBehind[2] = {5.5, 30.0}, kSouth = 3.14159265;  // he stands at (5.5, 28.5)
    const uint16_t nPort = PutLevel(-1.0, "HumanSoldier_191.isDead", kBehind, &kSouth);
    ASSERT_GT(nPort, 0) << Slurp(zGame + "/probe.txt");
    WriteShots("kill", 300, 4);
    StartLevel({"WinInput", "Playback:kill", "LogPosition:191"});
    ASSERT_TRUE(WaitForPort(nPort, true, 90)) << "the level never loaded\n" << Output();
    ASSERT_TRUE(WaitForPort(nPort, false, 60)) << "the guard never died\n" << Output();
    const auto at = Logged(191);
    EXPECT_FALSE(at.empty()) << "the guard was never logged\n" << Output();
    for (const auto& p : at) EXPECT_LT(std::hypot(p.first - 5.5, p.second - 28.5), 1.5) << p.first << " " << p.second;
    ExpectEndsInOrder();
}

// On the lake's far shore no guard sees him, and he lives: the level goes on.
TEST_F(Zul2Alarm, ThePlayerOutOfTheGuardsSightLives) { ExpectTheLevelGoesOn("HumanPlayer_isDead()"); }

}  // namespace
#endif
