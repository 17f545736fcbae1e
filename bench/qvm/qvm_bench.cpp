// Times the loop of the script benchmark (100,000 iterations of arithmetic, assignment and a native
// call with three arguments) three ways in the same process: compiled by the front end and run on
// the bytecode machine, interpreted from its source, and Lua 5.4 running the same loop with the
// same C function as its native. All three are timed alike (wall clock around the run) in turn,
// many times; the ratios are taken pair by pair and printed as min / median / max.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <lua.hpp>

#include "../bench_process.h"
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

// The same native for Lua: three integers in, their sum out.
static int Add3Lua(lua_State* L) {
    lua_pushinteger(L, luaL_checkinteger(L, 1) + luaL_checkinteger(L, 2) + luaL_checkinteger(L, 3));
    return 1;
}

// loop.lua's loop without its own Add3 and clock: the native is the C function above.
static const char* const qvm_zLuaLoop =
    "i = 0\n"
    "sum = 0\n"
    "while i < 100000 do\n"
    "  sum = (sum + Add3(i, 2, 3) * 2 - i // 3) & 65535\n"
    "  i = i + 1\n"
    "end\n";

static double Seconds(std::chrono::steady_clock::time_point tStart) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
}

static void Report(const char* zText, void*) { fprintf(stderr, "script: %s\n", zText); }

int main() {
    const int nRuns = 61;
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
    AppContext_SetUseCompiledScripts(0);
    Script* ptInterpreted = Script_Load("LOCAL:loop.qsc");
    if (!ptInterpreted || ptInterpreted->isCompiled) {
        fprintf(stderr, "the loop did not load as source\n");
        return 1;
    }
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_register(L, "Add3", Add3Lua);
    if (luaL_loadstring(L, qvm_zLuaLoop) != LUA_OK) {
        fprintf(stderr, "lua: %s\n", lua_tostring(L, -1));
        return 1;
    }
    int nLoop = luaL_ref(L, LUA_REGISTRYINDEX);

    std::vector<double> avCompiled, avInterpreted, avLua;
    int32 nCompiledSum = 0, nInterpretedSum = 0;
    long nLuaSum = -1;
    for (int nRun = 0; nRun < nRuns + 1; nRun++) {
        auto tStart = std::chrono::steady_clock::now();
        Script_Run(ptCompiled);
        double vCompiled = Seconds(tStart);
        nCompiledSum = g_nSum;
        tStart = std::chrono::steady_clock::now();
        Script_Run(ptInterpreted);
        double vInterpreted = Seconds(tStart);
        nInterpretedSum = g_nSum;
        lua_rawgeti(L, LUA_REGISTRYINDEX, nLoop);
        tStart = std::chrono::steady_clock::now();
        int nStatus = lua_pcall(L, 0, 0, 0);
        double vLua = Seconds(tStart);
        if (nStatus != LUA_OK) {
            fprintf(stderr, "lua: %s\n", lua_tostring(L, -1));
            return 1;
        }
        lua_getglobal(L, "sum");
        nLuaSum = (long)lua_tointeger(L, -1);
        lua_pop(L, 1);
        if (nRun == 0) continue;  // warm-up
        avCompiled.push_back(vCompiled * 1000);
        avInterpreted.push_back(vInterpreted * 1000);
        avLua.push_back(vLua * 1000);
    }
    lua_close(L);
    Script_Free(ptCompiled);
    Script_Free(ptInterpreted);

    Script_UnregisterSymbol("Add3");
    Script_UnregisterSymbol("i");
    Script_UnregisterSymbol("sum");
    Script_Exit();
    Resource_Exit();
    File_Exit();
    fs::current_path(zOld);
    fs::remove_all(zTemplate);

    printf("100000 iterations, %d interleaved runs; sums: compiled %d, interpreted %d, Lua %ld\n", nRuns,
           nCompiledSum, nInterpretedSum, nLuaSum);
    PrintPair("interpreted / compiled (QVM)", avInterpreted, avCompiled, "ms");
    PrintPair("compiled (QVM) / Lua 5.4, same native", avCompiled, avLua, "ms");
    PrintPair("interpreted / Lua 5.4, same native", avInterpreted, avLua, "ms");
    return nCompiledSum == nInterpretedSum && nLuaSum == nCompiledSum ? 0 : 1;
}
