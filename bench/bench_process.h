// Timing for the benchmarks: whole programs that compare a converter run with an outside tool (the
// program runs to its end with its output discarded, timed from outside (wall clock and the CPU time
// the process used), and runs are summed up by their median), and the best of several rounds of a
// piece of code inside the benchmark.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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

// Runs a program to its end, output discarded; its wall and CPU time, or a negative wall time
// when it could not be started or did not exit with 0.
inline RunTime RunOnce(const std::vector<std::string>& azArgs) {
    std::vector<char*> apArgs;
    for (const std::string& zArg : azArgs) apArgs.push_back(const_cast<char*>(zArg.c_str()));
    apArgs.push_back(nullptr);
    posix_spawn_file_actions_t tActions;
    posix_spawn_file_actions_init(&tActions);
    posix_spawn_file_actions_addopen(&tActions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&tActions, 2, "/dev/null", O_WRONLY, 0);
    auto tStart = std::chrono::steady_clock::now();
    pid_t nPid;
    int nError = posix_spawnp(&nPid, apArgs[0], &tActions, nullptr, apArgs.data(), environ);
    posix_spawn_file_actions_destroy(&tActions);
    if (nError != 0) return {-1.0, 0.0};
    int nStatus = 0;
    struct rusage tUsage = {};
    while (wait4(nPid, &nStatus, 0, &tUsage) < 0) {
    }
    double vWall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - tStart).count();
    double vCpu = (tUsage.ru_utime.tv_sec + tUsage.ru_stime.tv_sec) * 1000.0 +
                  (tUsage.ru_utime.tv_usec + tUsage.ru_stime.tv_usec) / 1000.0;
    if (!WIFEXITED(nStatus) || WEXITSTATUS(nStatus) != 0) return {-1.0, vCpu};
    return {vWall, vCpu};
}

inline double Median(std::vector<double> avValues) {
    std::sort(avValues.begin(), avValues.end());
    size_t n = avValues.size();
    return n % 2 ? avValues[n / 2] : (avValues[n / 2 - 1] + avValues[n / 2]) / 2;
}

