// Times whole processes from outside: zarvel running a one-line converter script, and Lua 5.4
// starting on an empty chunk, run in turn (A B A B ...) so that a drift of the machine's speed
// touches both alike. Each run is spawn to exit on the monotonic clock, output discarded. Prints
// the median of each and the median of the pairwise ratios; start-up is what is measured, so
// the work each process does is as small as its language allows.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../bench_process.h"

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

    bool isLua = RunOnce(azLua).vWallMs >= 0;
    if (RunOnce(azZarvel).vWallMs < 0) {
        fprintf(stderr, "startup_bench: %s %s failed\n", ZARVEL_PROGRAM, BENCH_STARTUP_SCRIPT);
        return 1;
    }
    std::vector<double> avZarvel, avLua, avZarvelCpu, avLuaCpu;
    for (int i = 0; i < nWarmup + nRuns; i++) {
        RunTime tZarvel = RunOnce(azZarvel);
        RunTime tLua = isLua ? RunOnce(azLua) : RunTime{0.0, 0.0};
        if (tZarvel.vWallMs < 0 || tLua.vWallMs < 0) {
            fprintf(stderr, "startup_bench: a run failed\n");
            return 1;
        }
        if (i < nWarmup) continue;
        avZarvel.push_back(tZarvel.vWallMs);
        avZarvelCpu.push_back(tZarvel.vCpuMs);
        if (!isLua) continue;
        avLua.push_back(tLua.vWallMs);
        avLuaCpu.push_back(tLua.vCpuMs);
    }
    std::string zCommand = std::string("rm -rf ") + zFolder;
    if (system(zCommand.c_str()) != 0) fprintf(stderr, "startup_bench: %s left behind\n", zFolder);

    Spread tZarvel = SpreadOf(avZarvel);
    printf("zarvel, one-line script: %.2f ms median (min %.2f, max %.2f) over %d runs\n", tZarvel.vMedian,
           tZarvel.vMin, tZarvel.vMax, nRuns);
    if (!isLua) {
        printf("lua5.4 -e '': not measured (run bench/startup/setup.sh to install lua5.4)\n");
        return 0;
    }
    PrintPair("start-up, wall: zarvel / lua5.4 -e ''", avZarvel, avLua, "ms");
    PrintPair("start-up, CPU: zarvel / lua5.4 -e ''", avZarvelCpu, avLuaCpu, "ms");
    printf("target: wall ratio at most 2\n");
    return 0;
}
