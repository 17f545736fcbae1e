// Timing for the benchmarks: whole programs run to their end with their output discarded, timed
// from outside (wall clock and the CPU time the process used), the best of several rounds of a
// piece of code, and figures of two sides measured in turn (A B A B ...) summed up as ours /
// reference with the minimum, median and maximum.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

// The shortest of nRounds runs of pfRun, in seconds.
template <typename F>
inline double BestSeconds(int nRounds, F&& pfRun) {
    double vBest = 1e300;
    for (int i = 0; i < nRounds; i++) {
        auto tStart = std::chrono::steady_clock::now();
        pfRun();
        double v = std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
        if (v < vBest) vBest = v;
    }
    return vBest;
}

struct RunTime {
    double vWallMs;
    double vCpuMs;
};

// Starts a program (searched in PATH), input empty and output discarded; its pid, or -1 when it
// could not be started.
inline pid_t SpawnQuiet(const std::vector<std::string>& azArgs) {
    std::vector<char*> apArgs;
    for (const std::string& zArg : azArgs) apArgs.push_back(const_cast<char*>(zArg.c_str()));
    apArgs.push_back(nullptr);
    posix_spawn_file_actions_t tActions;
    posix_spawn_file_actions_init(&tActions);
    posix_spawn_file_actions_addopen(&tActions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&tActions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&tActions, 2, "/dev/null", O_WRONLY, 0);
    pid_t nPid;
    int nError = posix_spawnp(&nPid, apArgs[0], &tActions, nullptr, apArgs.data(), environ);
    posix_spawn_file_actions_destroy(&tActions);
    return nError == 0 ? nPid : -1;
}

// Runs a program to its end, input empty and output discarded; its wall and CPU time, or a
// negative wall time when it could not be started, could not be waited for (a parent that lets
// the system reap its children gets ECHILD) or did not exit with 0.
inline RunTime RunOnce(const std::vector<std::string>& azArgs) {
    auto tStart = std::chrono::steady_clock::now();
    pid_t nPid = SpawnQuiet(azArgs);
    if (nPid < 0) return {-1.0, 0.0};
    int nStatus = 0;
    struct rusage tUsage = {};
    pid_t nWaited;
    while ((nWaited = wait4(nPid, &nStatus, 0, &tUsage)) < 0 && errno == EINTR) {
    }
    if (nWaited != nPid) return {-1.0, 0.0};
    double vWall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - tStart).count();
    double vCpu = (tUsage.ru_utime.tv_sec + tUsage.ru_stime.tv_sec) * 1000.0 +
                  (tUsage.ru_utime.tv_usec + tUsage.ru_stime.tv_usec) / 1000.0;
    if (!WIFEXITED(nStatus) || WEXITSTATUS(nStatus) != 0) return {-1.0, vCpu};
    return {vWall, vCpu};
}

inline double Median(std::vector<double> avValues) {
    if (avValues.empty()) return 0.0;
    std::sort(avValues.begin(), avValues.end());
    size_t n = avValues.size();
    return n % 2 ? avValues[n / 2] : (avValues[n / 2 - 1] + avValues[n / 2]) / 2;
}

struct Spread {
    double vMin, vMedian, vMax;
};

inline Spread SpreadOf(const std::vector<double>& avValues) {
    if (avValues.empty()) return {0.0, 0.0, 0.0};
    auto tMinMax = std::minmax_element(avValues.begin(), avValues.end());
    return {*tMinMax.first, Median(avValues), *tMinMax.second};
}

// The ratios ours / reference of runs made in turn, pair by pair: a drift of the machine's speed
// touches both sides of a pair alike.
inline std::vector<double> PairRatios(const std::vector<double>& avOurs, const std::vector<double>& avTheirs) {
    std::vector<double> avRatio;
    for (size_t i = 0; i < avOurs.size() && i < avTheirs.size(); i++)
        if (avTheirs[i] > 0) avRatio.push_back(avOurs[i] / avTheirs[i]);
    return avRatio;
}

// One line: "label  ours / reference = ratio min / median / max (ours median unit, reference
// median unit, n pairs)". Lower is better on both sides.
inline void PrintPair(const char* zLabel, const std::vector<double>& avOurs, const std::vector<double>& avTheirs,
                      const char* zUnit) {
    Spread tRatio = SpreadOf(PairRatios(avOurs, avTheirs));
    printf("%-40s ours / reference %6.2f min %6.2f median %6.2f max  (%.3f / %.3f %s, %zu pairs)\n", zLabel,
           tRatio.vMin, tRatio.vMedian, tRatio.vMax, Median(avOurs), Median(avTheirs), zUnit, avOurs.size());
}

// Keeps this process and the programs it starts on one processor of those it may use, so that
// programs that would spread over every core (a thread per core) run as single-threaded as ours.
inline int PinToOneProcessor(void) {
    cpu_set_t tSet;
    if (sched_getaffinity(0, sizeof(tSet), &tSet) != 0) return -1;
    for (int n = 0; n < CPU_SETSIZE; n++) {
        if (!CPU_ISSET(n, &tSet)) continue;
        CPU_ZERO(&tSet);
        CPU_SET(n, &tSet);
        return sched_setaffinity(0, sizeof(tSet), &tSet) == 0 ? n : -1;
    }
    return -1;
}
