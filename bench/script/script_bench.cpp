// Times the script interpreter on loop.qsc (100,000 iterations of arithmetic, assignment and a
// native call with three arguments) and Lua 5.4 on the same loop in loop.lua, in the same run,
// Both sides are timed with the same clock, the process's CPU time (std::clock, which Lua's os.clock
// reads); one run of each in turn, over several rounds, and the ratio pair by pair (min / median /
// max).
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../bench_process.h"

#include "script/script.h"

static int32 g_nI, g_nSum;

static ScriptValue* Add3(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    return ScriptValue_SetInt(ptResult, Script_GetIntArg(ptArgList, 0) + Script_GetIntArg(ptArgList, 1) +
                                            Script_GetIntArg(ptArgList, 2));
}

static void Report(const char* zText, void*) { fprintf(stderr, "script: %s\n", zText); }

int main() {
    const int nRuns = 9;
    std::ifstream tFile(BENCH_SCRIPT_DIR "/loop.qsc", std::ios::binary);
    std::stringstream tText;
    tText << tFile.rdbuf();
    std::string zSource = tText.str();

    Script_Init();
    Script_SetErrorCallback(Report, nullptr);
    Script_RegisterIntFunction("Add3", Add3, nullptr, 3);
    Script_RegisterIntVariable("i", &g_nI);
    Script_RegisterIntVariable("sum", &g_nSum);
    Script tScript = {};
    snprintf(tScript.zName, sizeof(tScript.zName), "loop.qsc");
    tScript.pxData = zSource.data();
    tScript.nSize = (int32)zSource.size();
    // Lua's side: one run of the loop in its own process, timed inside by os.clock; -1 when missing.
    long nLuaSum = -1;
    auto LuaRun = [&nLuaSum]() {
        double v = -1.0;
        FILE* ptPipe = popen("lua5.4 " BENCH_SCRIPT_DIR "/loop.lua 1 2>/dev/null", "r");
        if (!ptPipe || fscanf(ptPipe, "%lf %ld", &v, &nLuaSum) != 2) v = -1.0;
        if (ptPipe) pclose(ptPipe);
        return v;
    };
    std::vector<double> avOurs, avLua;
    bool isLua = true;
    for (int nRun = 0; nRun < nRuns; nRun++) {
        std::clock_t nStart = std::clock();
        Script_Run(&tScript);
        avOurs.push_back((double)(std::clock() - nStart) / CLOCKS_PER_SEC * 1000.0);
        double vLua = isLua ? LuaRun() : -1.0;
        isLua = vLua >= 0.0;
        if (isLua) avLua.push_back(vLua * 1000.0);
    }
    Script_UnregisterSymbol("Add3");
    Script_UnregisterSymbol("i");
    Script_UnregisterSymbol("sum");
    Script_Exit();

    printf("script interpreter: %.2f ms CPU for 100000 iterations (median of %d), sum %d\n", Median(avOurs), nRuns,
           g_nSum);
    if (!isLua) {
        printf("Lua 5.4: not measured (run bench/script/setup.sh to install lua5.4)\n");
        return 0;
    }
    printf("Lua 5.4:            %.2f ms CPU for 100000 iterations (median of %d), sum %ld\n", Median(avLua), nRuns,
           nLuaSum);
    PrintPair("script / Lua, both by CPU clock", avOurs, avLua, "ms");
    return nLuaSum == g_nSum ? 0 : 1;
}
