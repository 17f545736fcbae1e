// The demo mission's load through the whole program on the null device, timed from outside: "zul2
// Level1" started in a copy of the built game folder until its level has loaded (the level's object
// file ends with a telnet daemon, which answers only once every object before it was made), then
// told to stop (SIGTERM) and waited for. Compared, in turn (A B A B ...), with the floor: reading
// every file that the program opens for reading in that run, once each, in the order it opens them
// (the list comes from one run under strace; bench/demolevel/setup.sh installs it); and, to tell
// the program's own start-up from the level's share, with the same program loading an empty
// mission (the telnet daemon its only object, empty packages and packs) in a folder of its own.
// Prints the medians, the pairwise ratios, the files and bytes of the floor, and the CPU time.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../../tests/support/free_port.h"
#include "../../tests/support/mission_folder.h"
#include "../bench_process.h"

using Clock = std::chrono::steady_clock;

static std::string g_zFolder, g_zEmptyFolder;
static uint16_t g_nTelnetPort;

static double MsSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

static const char* const TELNET_OBJECT = "Task_New(-1, \"TelnetDaemon\", \"\");\n";

// In the folder: the telnet daemon's settings, and the converter script run (its name given).
static bool Finish(const std::string& zFolder, const std::string& zScript) {
    std::ofstream(zFolder + "/telnetd.cfg") << "port " << g_nTelnetPort << "\nuser Admin\npassword Sesame\n";
    std::string zCompile = "cd " + zFolder + " && " ZARVEL_PROGRAM " " + zScript + " > compile.txt 2>&1";
    return system(zCompile.c_str()) == 0;
}

// The built game folder, its demo level's object file ending with a telnet daemon (compiled
// again); beside it, in "empty", our menus and game data with an empty mission 1.
static bool PrepareFolders(void) {
    char zFolder[] = "/tmp/zuldemoload.XXXXXX";
    if (!mkdtemp(zFolder)) return false;
    g_zFolder = std::string(zFolder) + "/demo";
    g_zEmptyFolder = std::string(zFolder) + "/empty";
    g_nTelnetPort = FreePort_Take(SOCK_STREAM);
    std::string zCopy = "mkdir " + g_zFolder + " " + g_zEmptyFolder + " && cp -r --preserve=timestamps " ZUL_GAME_CONTENT "/. " ZUL_LEVEL_CONTENT
                        "/. " + g_zFolder + " && cp -r --preserve=timestamps " ZUL_GAME_CONTENT "/. " + g_zEmptyFolder;
    if (g_nTelnetPort == 0 || system(zCopy.c_str()) != 0) return false;
    std::ofstream(g_zFolder + "/missions/level1/objects.qsc", std::ios::app) << TELNET_OBJECT;
    std::ofstream(g_zFolder + "/probe.qsc") << "CompileScript(\"missions/level1/objects.qsc\");\n";
    std::ofstream(g_zEmptyFolder + "/probe.qsc")
        << MissionFolder_BuildScript(MissionFolder_Write({{1, TELNET_OBJECT}}, true, g_zEmptyFolder));
    return Finish(g_zFolder, "probe.qsc") && Finish(g_zEmptyFolder, "probe.qsc");
}

// Starts the program (under the words before it, e.g. strace), output discarded, on the null device.
static pid_t StartGame(const std::vector<std::string>& azPrefix) {
    std::vector<std::string> azWords = azPrefix;
    for (const char* z : {ZUL2_PROGRAM, "Level1", "Window", "quiet"}) azWords.push_back(z);
    return SpawnQuiet(azWords);
}

// Waits (at most 60 s) until the level's telnet daemon greets a connection on 127.0.0.1.
static bool WaitForLevel(void) {
    auto tStart = Clock::now();
    while (MsSince(tStart) < 60000) {
        int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in tAddress{};
        tAddress.sin_family = AF_INET;
        tAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        tAddress.sin_port = htons(g_nTelnetPort);
        if (connect(s, reinterpret_cast<sockaddr*>(&tAddress), sizeof(tAddress)) == 0) {
            char aBuffer[64];
            bool isGreeted = recv(s, aBuffer, sizeof(aBuffer), 0) > 0;
            close(s);
            if (isGreeted) return true;
        } else {
            close(s);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

struct LoadRun {
    double vLoadMs;   // start to level loaded
    double vTotalMs;  // start to exit (the unload and the end included)
    double vCpuMs;    // the program's CPU time, user and system
};

// One run in the folder.
static bool RunGame(const std::string& zFolder, LoadRun* ptRun) {
    if (chdir(zFolder.c_str()) != 0) return false;
    auto tStart = Clock::now();
    pid_t nPid = StartGame({});
    if (nPid < 0 || !WaitForLevel()) {
        if (nPid > 0) kill(nPid, SIGKILL), waitpid(nPid, nullptr, 0);
        return false;
    }
    ptRun->vLoadMs = MsSince(tStart);
    kill(nPid, SIGTERM);
    int nStatus = 0;
    struct rusage tUsage = {};
    if (wait4(nPid, &nStatus, 0, &tUsage) != nPid || !WIFEXITED(nStatus) || WEXITSTATUS(nStatus) != 0) return false;
    ptRun->vTotalMs = MsSince(tStart);
    ptRun->vCpuMs = (tUsage.ru_utime.tv_sec + tUsage.ru_stime.tv_sec) * 1000.0 +
                    (tUsage.ru_utime.tv_usec + tUsage.ru_stime.tv_usec) / 1000.0;
    return true;
}

// The files of the game folder that one run opens for reading, in order, each once: from the
// "openat" lines of strace that succeeded without a write flag.
static std::vector<std::string> FilesTheLoadReads(void) {
    if (chdir(g_zFolder.c_str()) != 0) return {};
    pid_t nTracer = StartGame({"strace", "-f", "-qq", "-e", "trace=openat", "-o", "trace.txt"});
    if (nTracer < 0) return {};
    bool isLoaded = WaitForLevel();
    // The program is the tracer's first child: its pid starts the trace's first line.
    std::ifstream tTrace("trace.txt");
    std::string zLine;
    pid_t nGame = -1;
    if (std::getline(tTrace, zLine)) nGame = atoi(zLine.c_str());
    if (nGame > 0) kill(nGame, SIGTERM);
    waitpid(nTracer, nullptr, 0);
    if (!isLoaded) return {};
    std::vector<std::string> azFiles;
    std::set<std::string> tSeen;
    tTrace.clear();
    tTrace.seekg(0);
    while (std::getline(tTrace, zLine)) {
        size_t nOpen = zLine.find("openat(AT_FDCWD, \"");
        if (nOpen == std::string::npos) continue;
        size_t nStart = nOpen + 18, nEnd = zLine.find('"', nStart);
        size_t nResult = zLine.rfind(") = ");
        if (nEnd == std::string::npos || nResult == std::string::npos || zLine[nResult + 4] == '-') continue;
        std::string zPath = zLine.substr(nStart, nEnd - nStart);
        std::string zFlags = zLine.substr(nEnd, nResult - nEnd);
        if (zFlags.find("O_WRONLY") != std::string::npos || zFlags.find("O_RDWR") != std::string::npos) continue;
        if (zPath.rfind(g_zFolder + "/", 0) == 0) zPath = zPath.substr(g_zFolder.size() + 1);
        struct stat tStat;
        if (zPath.empty() || zPath[0] == '/' || stat(zPath.c_str(), &tStat) != 0 || !S_ISREG(tStat.st_mode)) continue;
        if (zPath == "trace.txt" || !tSeen.insert(zPath).second) continue;
        azFiles.push_back(zPath);
    }
    return azFiles;
}

// Reads every file of the demo's folder whole, once each; the bytes read.
static long long ReadFiles(const std::vector<std::string>& azFiles) {
    static std::vector<char> aBuffer(1 << 20);
    if (chdir(g_zFolder.c_str()) != 0) return 0;
    long long nBytes = 0;
    for (const std::string& z : azFiles) {
        int n = open(z.c_str(), O_RDONLY);
        if (n < 0) continue;
        ssize_t nRead;
        while ((nRead = read(n, aBuffer.data(), aBuffer.size())) > 0) nBytes += nRead;
        close(n);
    }
    return nBytes;
}

int main(int nArgs, char** azArgs) {
    const int nRuns = nArgs > 1 ? std::max(1, atoi(azArgs[1])) : 9;
    setenv("ZUL_D3D8", "null", 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("LP_NUM_THREADS", "0", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    if (!PrepareFolders()) {
        fprintf(stderr, "demoload_bench: could not lay out the game folders in /tmp\n");
        return 2;
    }
    // The single-instance lock lives in the runtime folder: the bench's own.
    const std::string zTop = g_zFolder.substr(0, g_zFolder.rfind('/'));
    setenv("XDG_RUNTIME_DIR", zTop.c_str(), 1);
    std::vector<std::string> azFiles = FilesTheLoadReads();
    LoadRun tRun;
    // Warm-up: the page cache and the file layer.
    if (!RunGame(g_zFolder, &tRun) || !RunGame(g_zEmptyFolder, &tRun)) {
        fprintf(stderr, "demoload_bench: a level did not load in %s\n", zTop.c_str());
        return 1;
    }
    std::vector<double> avLoad, avTotal, avCpu, avFloor, avEmpty, avEmptyCpu;
    long long nBytes = 0;
    for (int i = 0; i < nRuns; i++) {
        if (!RunGame(g_zFolder, &tRun)) {
            fprintf(stderr, "demoload_bench: a run failed\n");
            return 1;
        }
        avLoad.push_back(tRun.vLoadMs);
        avTotal.push_back(tRun.vTotalMs);
        avCpu.push_back(tRun.vCpuMs);
        if (!RunGame(g_zEmptyFolder, &tRun)) {
            fprintf(stderr, "demoload_bench: a run of the empty mission failed\n");
            return 1;
        }
        avEmpty.push_back(tRun.vLoadMs);
        avEmptyCpu.push_back(tRun.vCpuMs);
        auto tStart = Clock::now();
        nBytes = ReadFiles(azFiles);
        avFloor.push_back(MsSince(tStart));
    }
    if (chdir("/tmp") != 0) return 1;
    std::string zRemove = "rm -rf " + zTop;
    if (system(zRemove.c_str()) != 0) fprintf(stderr, "demoload_bench: %s left behind\n", zTop.c_str());

    Spread tLoad = SpreadOf(avLoad), tTotal = SpreadOf(avTotal), tEmpty = SpreadOf(avEmpty);
    printf("zul2 Level1 on the null device, start to level loaded: median %.1f ms (min %.1f, max %.1f)\n",
           tLoad.vMedian, tLoad.vMin, tLoad.vMax);
    printf("  start to exit (unload and end included): median %.1f ms (min %.1f, max %.1f); CPU %.1f ms\n",
           tTotal.vMedian, tTotal.vMin, tTotal.vMax, Median(avCpu));
    printf("the same with an empty mission (the program's start-up): median %.1f ms (min %.1f, max %.1f); CPU %.1f ms\n",
           tEmpty.vMedian, tEmpty.vMin, tEmpty.vMax, Median(avEmptyCpu));
    std::vector<double> avShare, avShareCpu;
    for (size_t i = 0; i < avLoad.size(); i++) {
        avShare.push_back(avLoad[i] - avEmpty[i]);
        avShareCpu.push_back(avCpu[i] - avEmptyCpu[i]);
    }
    printf("  the demo level's share (pairwise differences): median wall %.1f ms, CPU %.1f ms\n", Median(avShare),
           Median(avShareCpu));
    PrintPair("level load: demo / empty mission", avLoad, avEmpty, "ms");
    if (azFiles.empty()) {
        printf("floor not measured: strace is missing (bench/demolevel/setup.sh installs it)\n");
        return 0;
    }
    printf("floor: the %zu files (%lld bytes) the demo run opens for reading, read once each\n", azFiles.size(), nBytes);
    printf("unlike work: the floor is one running process's hot read (page cache warm, no process start, nothing\n"
           "  decoded); ours starts the whole program; the level's share below takes the empty mission's start off\n");
    PrintPair("level load: demo / floor", avLoad, avFloor, "ms");
    PrintPair("level's share / floor", avShare, avFloor, "ms");
    printf("  the demo level's share against the floor (medians): wall %.1fx, CPU %.1fx\n",
           Median(avShare) / Median(avFloor), Median(avShareCpu) / Median(avFloor));
    printf("aim: load within 2x of the floor\n");
    return 0;
}
