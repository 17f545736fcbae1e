// Times whole processes from outside: zarvel running a one-line converter script, and Lua 5.4
// starting on an empty chunk, run in turn (A B A B ...) so that a drift of the machine's speed
// touches both alike. Each run is spawn to exit on the monotonic clock, output discarded. Prints
// the median of each and the median of the pairwise ratios; start-up is what is measured, so
// the work each process does is as small as its language allows.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

// Runs the program to its end with the given arguments; the wall time in milliseconds, or a
// negative value when it could not be started or did not exit with 0.
static double RunOnce(const std::vector<std::string>& azArgs) {
    std::vector<char*> apArgs;
    for (const std::string& zArg : azArgs) apArgs.push_back(const_cast<char*>(zArg.c_str()));
    apArgs.push_back(nullptr);
    posix_spawn_file_actions_t tActions;
    posix_spawn_file_actions_init(&tActions);
    posix_spawn_file_actions_addopen(&tActions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&tActions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&tActions, 2, "/dev/null", O_WRONLY, 0);
    auto tStart = std::chrono::steady_clock::now();
    pid_t nPid;
    int nError = posix_spawnp(&nPid, apArgs[0], &tActions, nullptr, apArgs.data(), environ);
    posix_spawn_file_actions_destroy(&tActions);
    if (nError != 0) return -1.0;
    int nStatus = 0;
    while (waitpid(nPid, &nStatus, 0) < 0) {
    }
    double vMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - tStart).count();
    return WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0 ? vMs : -1.0;
}

static double Median(std::vector<double> avValues) {
    std::sort(avValues.begin(), avValues.end());
    size_t n = avValues.size();
    return n % 2 ? avValues[n / 2] : (avValues[n / 2 - 1] + avValues[n / 2]) / 2;
}

int main(int nArgs, char** azArgs) {
    const int nRuns = nArgs > 1 ? std::max(1, atoi(azArgs[1])) : 41;
    const int nWarmup = 3;
    // The converter may leave files where it runs: give it a folder of its own.
    char zFolder[] = "/tmp/zulstartup.XXXXXX";
    if (!mkdtemp(zFolder) || chdir(zFolder) != 0) {
        perror("startup_bench: working folder");
        return 2;
    }
    const std::vector<std::string> azZarvel = {ZARVEL_PROGRAM, BENCH_STARTUP_SCRIPT};
    const std::vector<std::string> azLua = {"lua5.4", "-e", ""};

    bool isLua = RunOnce(azLua) >= 0;
    if (RunOnce(azZarvel) < 0) {
        fprintf(stderr, "startup_bench: %s %s failed\n", ZARVEL_PROGRAM, BENCH_STARTUP_SCRIPT);
        return 1;
    }
    std::vector<double> avZarvel, avLua, avRatio;
    for (int i = 0; i < nWarmup + nRuns; i++) {
        double vZarvel = RunOnce(azZarvel);
        double vLua = isLua ? RunOnce(azLua) : 0.0;
        if (i < nWarmup) continue;
        avZarvel.push_back(vZarvel);
        if (!isLua) continue;
        avLua.push_back(vLua);
        avRatio.push_back(vZarvel / vLua);
    }
    std::string zCommand = std::string("rm -rf ") + zFolder;
    if (system(zCommand.c_str()) != 0) fprintf(stderr, "startup_bench: %s left behind\n", zFolder);

    auto tMinMax = std::minmax_element(avZarvel.begin(), avZarvel.end());
    printf("zarvel, one-line script:  median %.2f ms (min %.2f, max %.2f) over %d runs\n", Median(avZarvel),
           *tMinMax.first, *tMinMax.second, nRuns);
    if (!isLua) {
        printf("lua5.4 -e '': not measured (run bench/startup/setup.sh to install lua5.4)\n");
        return 0;
    }
    tMinMax = std::minmax_element(avLua.begin(), avLua.end());
    printf("lua5.4 -e '':             median %.2f ms (min %.2f, max %.2f) over %d runs\n", Median(avLua),
           *tMinMax.first, *tMinMax.second, nRuns);
    printf("ratio zarvel / lua5.4:    %.2f (median of the pairwise ratios; target: at most 3)\n", Median(avRatio));
    return 0;
}
