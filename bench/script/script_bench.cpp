// Times the script interpreter on loop.qsc (100,000 iterations of arithmetic, assignment and a
// native call with three arguments) and Lua 5.4 on the same loop in loop.lua, in the same run,
// and prints both with their ratio. Each side takes the best of several runs.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "script/script.h"

static int32 g_nI, g_nSum;

static ScriptValue* Add3(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    return ScriptValue_SetInt(ptResult, Script_GetIntArg(ptArgList, 0) + Script_GetIntArg(ptArgList, 1) +
                                            Script_GetIntArg(ptArgList, 2));
}

static void Report(const char* zText, void*) { fprintf(stderr, "script: %s\n", zText); }

int main() {
    const int nRuns = 5;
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
    double vBest = 1e9;
    for (int nRun = 0; nRun < nRuns; nRun++) {
        auto tStart = std::chrono::steady_clock::now();
        Script_Run(&tScript);
        double v = std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
        if (v < vBest) vBest = v;
    }
    Script_UnregisterSymbol("Add3");
    Script_UnregisterSymbol("i");
    Script_UnregisterSymbol("sum");
    Script_Exit();

    double vLua = 0.0;
    long nLuaSum = -1;
    FILE* ptPipe = popen("lua5.4 " BENCH_SCRIPT_DIR "/loop.lua 5 2>/dev/null", "r");
    if (!ptPipe || fscanf(ptPipe, "%lf %ld", &vLua, &nLuaSum) != 2) vLua = 0.0;
    if (ptPipe) pclose(ptPipe);

    printf("script interpreter: %.2f ms for 100000 iterations (best of %d), sum %d\n", vBest * 1000, nRuns, g_nSum);
    if (vLua <= 0.0) {
        printf("Lua 5.4: not measured (run bench/script/setup.sh to install lua5.4)\n");
        return 0;
    }
    printf("Lua 5.4:            %.2f ms for 100000 iterations (best of %d), sum %ld\n", vLua * 1000, nRuns, nLuaSum);
    printf("ratio script / Lua: %.2f\n", vBest / vLua);
    return nLuaSum == g_nSum ? 0 : 1;
}
