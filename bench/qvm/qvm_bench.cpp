// Times the loop of the script benchmark (100,000 iterations of arithmetic, assignment and a native
// call with three arguments) three ways in the same run: compiled by the front end and run on the
// bytecode machine, interpreted from its source, and in Lua 5.4 (loop.lua). Each takes the best of
// several runs; the ratios are printed with the figures.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/appcontext.h"
#include "base/file.h"
#include "base/mem.h"
#include "base/resource.h"
#include "script/script.h"

namespace fs = std::filesystem;

static int32 g_nI, g_nSum;

static ScriptValue* Add3(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    return ScriptValue_SetInt(ptResult, Script_GetIntArg(ptArgList, 0) + Script_GetIntArg(ptArgList, 1) +
                                            Script_GetIntArg(ptArgList, 2));
}

static void Report(const char* zText, void*) { fprintf(stderr, "script: %s\n", zText); }

// Best time of nRuns runs of a loaded script, in seconds.
static double Best(Script* ptScript, int nRuns) {
    double vBest = 1e9;
    for (int nRun = 0; nRun < nRuns; nRun++) {
        auto tStart = std::chrono::steady_clock::now();
        Script_Run(ptScript);
        double v = std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
        if (v < vBest) vBest = v;
    }
    return vBest;
}

int main() {
    const int nRuns = 20;
    // The script is compiled beside a copy of its source in a folder of its own.
    fs::path zOld = fs::current_path();
    char zTemplate[] = "/tmp/qvmbench.XXXXXX";
    if (!mkdtemp(zTemplate)) return 1;
    fs::copy_file(BENCH_LOOP_DIR "/loop.qsc", fs::path(zTemplate) / "loop.qsc");
    fs::current_path(zTemplate);

    Mem_Init();
    File_Init();
    Resource_Init();
    Script_Init();
    Script_SetErrorCallback(Report, nullptr);
    Script_RegisterIntFunction("Add3", Add3, nullptr, 3);
    Script_RegisterIntVariable("i", &g_nI);
    Script_RegisterIntVariable("sum", &g_nSum);

    AppContext_SetUseCompiledScripts(1);
    Script* ptCompiled = Script_Load("LOCAL:loop.qsc");
    if (!ptCompiled || !ptCompiled->isCompiled) {
        fprintf(stderr, "the loop did not compile\n");
        return 1;
    }
    double vCompiled = Best(ptCompiled, nRuns);
    int32 nCompiledSum = g_nSum;
    Script_Free(ptCompiled);

    AppContext_SetUseCompiledScripts(0);
    Script* ptInterpreted = Script_Load("LOCAL:loop.qsc");
    if (!ptInterpreted || ptInterpreted->isCompiled) {
        fprintf(stderr, "the loop did not load as source\n");
        return 1;
    }
    double vInterpreted = Best(ptInterpreted, nRuns);
    int32 nInterpretedSum = g_nSum;
    Script_Free(ptInterpreted);

    Script_UnregisterSymbol("Add3");
    Script_UnregisterSymbol("i");
    Script_UnregisterSymbol("sum");
    Script_Exit();
    Resource_Exit();
    File_Exit();
    fs::current_path(zOld);
    fs::remove_all(zTemplate);

    double vLua = 0.0;
    long nLuaSum = -1;
    FILE* ptPipe = popen("lua5.4 " BENCH_LOOP_DIR "/loop.lua 20 2>/dev/null", "r");
    if (!ptPipe || fscanf(ptPipe, "%lf %ld", &vLua, &nLuaSum) != 2) vLua = 0.0;
    if (ptPipe) pclose(ptPipe);

    printf("compiled (QVM):   %7.2f ms for 100000 iterations (best of %d), sum %d\n", vCompiled * 1000, nRuns,
           nCompiledSum);
    printf("interpreted:      %7.2f ms for 100000 iterations (best of %d), sum %d\n", vInterpreted * 1000, nRuns,
           nInterpretedSum);
    printf("ratio interpreted / compiled: %.2f\n", vInterpreted / vCompiled);
    if (vLua <= 0.0) {
        printf("Lua 5.4: not measured (run bench/qvm/setup.sh to install lua5.4)\n");
        return nCompiledSum == nInterpretedSum ? 0 : 1;
    }
    printf("Lua 5.4:          %7.2f ms for 100000 iterations (best of %d), sum %ld\n", vLua * 1000, nRuns, nLuaSum);
    printf("ratio compiled / Lua: %.2f (below 1: the compiled loop is faster)\n", vCompiled / vLua);
    return nCompiledSum == nInterpretedSum && nLuaSum == nCompiledSum ? 0 : 1;
}
