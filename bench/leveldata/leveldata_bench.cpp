// Times the level object file of 10,000 objects with mixed parameter types (positions, colours,
// rotations, reals, integers, switches, fixed and heap texts, a nested tag item on every tenth):
// saving the tree, loading the file interpreted and compiled, and in the same run Lua 5.4 loading
// the same objects written as a Lua table constructor, as data files are commonly written for Lua
// engines, both from source and from precompiled bytecode (lua_dump). Loads run in turn, many
// times; ratios are taken pair by pair (min / median / max). Figures are ms per 1,000 objects.
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <lua.hpp>

#include "../bench_process.h"

#include "app/levelqtaskid.h"
#include "app/tagitem.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "base/appcontext.h"
#include "base/file.h"
#include "base/matrix3.h"
#include "base/mem.h"
#include "base/resource.h"
#include "script/script.h"
#include "support/startup_prefix.h"
#include "task/qtask.h"

namespace fs = std::filesystem;

#define BENCH_OBJECTS 10000
#define BENCH_RUNS 21

struct BenchObj {
    QTask tQTask;
    double avPosition[3];
    float avColour[3];
    Matrix3 tOrientation;
    float vSpeed;
    int32 nCount;
    uint8 isLocked;
    char zName[16];
    char* zLabel;
};

static ParamList* g_ptList;
static uint16 g_eObj;

static void Bench_Report(const char* zText, void*) { fprintf(stderr, "script: %s\n", zText); }

static void Bench_RegisterType(void) {
    g_eObj = QTaskType_New("BenchObj", (int32)sizeof(BenchObj), QTask_GetBaseType(), 0, 0);
    ParamList* ptList = ParamList_New(8);
    ParamList_Add(ptList, ParamType_ObjectPos(), "Position", (int32)offsetof(BenchObj, avPosition), PARAM_FLAGS_ALL,
                  nullptr);
    ParamList_Add(ptList, ParamType_RGB(), "Colour", (int32)offsetof(BenchObj, avColour), PARAM_FLAGS_ALL, nullptr);
    ParamList_Add(ptList, ParamType_Real32x9(), "Orientation", (int32)offsetof(BenchObj, tOrientation), PARAM_FLAGS_ALL,
                  nullptr);
    ParamList_Add(ptList, ParamType_Real32(), "Speed", (int32)offsetof(BenchObj, vSpeed), PARAM_FLAGS_ALL, nullptr);
    ParamList_Add(ptList, ParamType_Int32(), "Count", (int32)offsetof(BenchObj, nCount), PARAM_FLAGS_ALL, nullptr);
    ParamList_Add(ptList, ParamType_Bool8(), "Locked", (int32)offsetof(BenchObj, isLocked), PARAM_FLAGS_ALL, nullptr);
    ParamList_Add(ptList, ParamType_String16(), "Name", (int32)offsetof(BenchObj, zName), PARAM_FLAGS_ALL, nullptr);
    ParamList_Add(ptList, ParamType_VarString(), "Label", (int32)offsetof(BenchObj, zLabel), PARAM_FLAGS_ALL, nullptr);
    g_ptList = ptList;
    QTask_LinkQTaskEventHandler(g_eObj, TaskParams_GetParameterListEvent(),
                                [](QTask*, void* px) { *(ParamList**)px = g_ptList; }, __FILE__, __LINE__);
    QTask_LinkQTaskEventHandlerNoContext(g_eObj, QTASK_EVENT_DELETE,
                                         [](QTask* p) { Mem_Free(((BenchObj*)p)->zLabel); }, __FILE__, __LINE__);
    TaskFiles_LinkAllowSaveAll(g_eObj);
}

// The level: objects with values that need every digit, ids for the first 4000.
static QTask* Bench_BuildLevel(void) {
    QTask* ptLevel = QTask_New(nullptr, Level_GetLevelType(), nullptr, __FILE__, __LINE__);
    uint32 nSeed = 2024;
    auto next = [&nSeed]() { return nSeed = nSeed * 1103515245u + 12345u; };
    for (int32 i = 0; i < BENCH_OBJECTS; i++) {
        BenchObj* ptObj = (BenchObj*)QTask_New(ptLevel, g_eObj, nullptr, __FILE__, __LINE__);
        if (i < 4000) LevelQTaskID_Set(i, &ptObj->tQTask);
        for (double& v : ptObj->avPosition) v = (double)(next() % 200000) / 7.0 - 10000.0;
        for (float& v : ptObj->avColour) v = (float)(next() % 1000) / 999.0f;
        Math_MatrixRotation(&ptObj->tOrientation, (float)(next() % 628) / 100.0f, 0.0f, (float)(next() % 314) / 100.0f);
        ptObj->vSpeed = (float)(next() % 10000) / 3.0f;
        ptObj->nCount = (int32)(next() % 100000) - 50000;
        ptObj->isLocked = (uint8)(next() & 1);
        snprintf(ptObj->zName, sizeof(ptObj->zName), "Obj%d", i);
        ptObj->zLabel = (char*)MEM_ALLOC(32, 1);
        snprintf(ptObj->zLabel, 32, "label \"%u\"", next() % 1000);
        if (i % 10 == 0) TagItem_CreateInt32("Tag", &ptObj->tQTask, i);
    }
    return ptLevel;
}

static double Bench_Ms(std::chrono::steady_clock::time_point tStart) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - tStart).count();
}

// One load of the object file below a fresh level; the level is deleted outside the clock.
static double Bench_Load(int32* pnLoaded) {
    QTask* ptLevel = QTask_New(nullptr, Level_GetLevelType(), nullptr, __FILE__, __LINE__);
    LevelQTaskID_ClearAll();
    auto tStart = std::chrono::steady_clock::now();
    Level_RunScript("LOCAL:objects.qsc", ptLevel, 0);
    double v = Bench_Ms(tStart);
    *pnLoaded = 0;
    for (QTask* p = QTask_GetFirstChild(ptLevel); p; p = QTask_GetNextSibling(p)) (*pnLoaded)++;
    QTask_Delete(ptLevel);
    return v;
}

// The same objects as one Lua table constructor, numbers in the same text as the object file.
static void Bench_WriteLua(QTask* ptLevel, const char* zFile) {
    FILE* ptFile = fopen(zFile, "w");
    fputs("return {\n", ptFile);
    char zValue[512];
    for (QTask* p = QTask_GetFirstChild(ptLevel); p; p = QTask_GetNextSibling(p)) {
        fprintf(ptFile, "{id=%d, type=\"BenchObj\", name=\"\"", LevelQTaskID_Find(p));
        for (int32 i = 0; i < g_ptList->nCount; i++) {
            ParamListEntry* ptEntry = &g_ptList->ptEntries[i];
            ParamType_Write(ptEntry->eType, (char*)p + ptEntry->nOffset, ptEntry, 1, zValue, sizeof(zValue));
            int isList = ParamType_GetCount(ptEntry->eType, nullptr) > 1;
            if (ParamType_IsDerived(ptEntry->eType, ParamType_Bool8())) {
                for (char* pc = zValue; *pc; pc++) *pc = (char)(*pc | 0x20);  // TRUE -> true
            }
            fprintf(ptFile, isList ? ", %s={%s}" : ", %s=%s", ptEntry->zLabel, zValue);
        }
        if (QTask_GetFirstChild(p)) {
            const TagItem* ptTag = (const TagItem*)QTask_GetFirstChild(p);
            fprintf(ptFile, ", children={{id=-1, type=\"TagItemInt32\", name=\"\", Name=\"%s\", Value=%d}}", ptTag->zName,
                    ptTag->uValue.nValue);
        }
        fputs("},\n", ptFile);
    }
    fputs("}\n", ptFile);
    fclose(ptFile);
}

static int Bench_Writer(lua_State*, const void* pxData, size_t nSize, void* pxUser) {
    ((std::string*)pxUser)->append((const char*)pxData, nSize);
    return 0;
}

// One load of the Lua objects from a file (of source or of bytecode: Lua tells them apart), reading
// included as for the object file, in a fresh state; the state is closed outside the clock.
static double Bench_LoadLua(const char* zFile, int32* pnLoaded) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    auto tStart = std::chrono::steady_clock::now();
    if (luaL_loadfile(L, zFile) != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK) {
        fprintf(stderr, "lua: %s\n", lua_tostring(L, -1));
        lua_close(L);
        return -1.0;
    }
    double v = Bench_Ms(tStart);
    *pnLoaded = (int32)luaL_len(L, -1);
    lua_close(L);
    return v;
}

// The Lua source's bytecode as lua_dump writes it (what luac writes), debug information kept.
static std::string Bench_LuaBytecode(const std::string& zSource) {
    std::string zCode;
    lua_State* L = luaL_newstate();
    if (luaL_loadbuffer(L, zSource.data(), zSource.size(), "objects") == LUA_OK) lua_dump(L, Bench_Writer, &zCode, 0);
    lua_close(L);
    return zCode;
}

int main() {
    fs::path zOld = fs::current_path();
    char zTemplate[] = "/tmp/leveldatabench.XXXXXX";
    if (!mkdtemp(zTemplate)) return 1;
    fs::current_path(zTemplate);
    // The game's start-up on to the tag items, past the files, scripts, tasks, parameters and task files.
    if (!StartupPrefix::Start("TagItem_RegisterTaskTypes")) {
        fprintf(stderr, "leveldata_bench: the start-up did not reach the tag items\n");
        return 1;
    }
    Script_SetErrorCallback(Bench_Report, nullptr);
    Bench_RegisterType();

    QTask* ptLevel = Bench_BuildLevel();
    AppContext_SetUseCompiledScripts(0);
    double vSave = 1e30;
    for (int32 nRun = 0; nRun < BENCH_RUNS; nRun++) {
        auto tStart = std::chrono::steady_clock::now();
        if (!ObjectFile_Save("LOCAL:objects.qsc", ptLevel, 0, 0)) fprintf(stderr, "%s\n", ObjectFile_GetLastError());
        double v = Bench_Ms(tStart);
        if (v < vSave) vSave = v;
    }
    Bench_WriteLua(ptLevel, "objects.lua");
    long nFileSize = (long)fs::file_size("objects.qsc");
    QTask_Delete(ptLevel);

    std::string zLuaSource;
    {
        std::ifstream tFile("objects.lua", std::ios::binary);
        std::stringstream tText;
        tText << tFile.rdbuf();
        zLuaSource = tText.str();
    }
    std::string zLuaCode = Bench_LuaBytecode(zLuaSource);
    std::ofstream("objects.luac", std::ios::binary) << zLuaCode;
    // The compiled object file as the game finds it: compiled once beforehand, as Lua's bytecode.
    AppContext_SetUseCompiledScripts(1);
    Script_Free(Script_Load("LOCAL:objects.qsc"));
    AppContext_SetUseCompiledScripts(0);
    int32 nInterpreted = 0, nCompiled = 0, nLua = 0, nLuaCode = 0;
    std::vector<double> avInterpreted, avCompiled, avLua, avLuaCode;
    for (int32 nRun = 0; nRun < BENCH_RUNS + 1; nRun++) {
        double vInterpreted = Bench_Load(&nInterpreted);
        AppContext_SetUseCompiledScripts(1);
        double vCompiled = Bench_Load(&nCompiled);
        AppContext_SetUseCompiledScripts(0);
        double vLua = Bench_LoadLua("objects.lua", &nLua);
        double vLuaCode = Bench_LoadLua("objects.luac", &nLuaCode);
        if (nRun == 0) continue;  // warm-up
        avInterpreted.push_back(vInterpreted);
        avCompiled.push_back(vCompiled);
        avLua.push_back(vLua);
        avLuaCode.push_back(vLuaCode);
    }
    long nLuaSize = (long)fs::file_size("objects.lua");

    QTaskType_Delete(g_eObj);
    ParamList_Free(g_ptList);
    StartupPrefix::Stop();
    fs::current_path(zOld);
    fs::remove_all(zTemplate);

    const double k = 1000.0 / BENCH_OBJECTS;
    printf("level object file: %d objects, %ld bytes (Lua table: %ld bytes, bytecode %zu bytes), %d interleaved runs\n",
           BENCH_OBJECTS, nFileSize, nLuaSize, zLuaCode.size(), BENCH_RUNS);
    printf("  (ours builds typed task objects, each parameter checked and stored in its field; Lua builds plain tables)\n");
    printf("  save                  %8.3f ms per 1000 objects (best)\n", vSave * k);
    printf("  load, interpreted     %8.3f ms per 1000 objects (%d loaded)\n", Median(avInterpreted) * k, nInterpreted);
    printf("  load, compiled (.qvm) %8.3f ms per 1000 objects (%d loaded)\n", Median(avCompiled) * k, nCompiled);
    printf("  Lua 5.4 source load   %8.3f ms per 1000 objects (%d loaded)\n", Median(avLua) * k, nLua);
    printf("  Lua 5.4 bytecode load %8.3f ms per 1000 objects (%d loaded)\n", Median(avLuaCode) * k, nLuaCode);
    PrintPair("interpreted / Lua source", avInterpreted, avLua, "ms");
    PrintPair("compiled / Lua bytecode", avCompiled, avLuaCode, "ms");
    PrintPair("compiled / Lua source", avCompiled, avLua, "ms");
    return nInterpreted == BENCH_OBJECTS && nCompiled == BENCH_OBJECTS && nLua == BENCH_OBJECTS &&
                   nLuaCode == BENCH_OBJECTS
               ? 0
               : 1;
}
