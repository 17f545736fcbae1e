// Times one frame of game-like actor AI (aitick.qsc: 300 actors whose state is read through natives
// every frame, if/else-if chains with && and ||, natives of one to five arguments, state and weapon
// names passed as string arguments and compared by the natives) three ways in the same run:
// compiled and run on the bytecode machine, interpreted from its source, and in Lua 5.4 (aitick.lua)
// linked in. All three call the same C functions over the same world; each run starts from the same
// world, so all three must leave the same checksum of it, which is checked and printed. The three
// run in turn over rounds, the order rotating from round to round; each prints its median, and the
// ratios of the compiled script to the other two their minimum, median and maximum over the rounds.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <vector>

#include <lua.hpp>

#include "base/appcontext.h"
#include "base/file.h"
#include "base/mem.h"
#include "base/resource.h"
#include "script/script.h"
#include "../bench_process.h"

namespace fs = std::filesystem;

#define AITICK_ACTORS 300
#define AITICK_FRAMES 100  // frames of one timed run
#define AITICK_RUNS 10     // rounds: timed runs of each kind, in turn
// Room for a state or weapon name read from a script, as a native would have.
#define AITICK_NAME_SIZE 64

/*
==============================================================================
WORLD
==============================================================================
*/

// The world the natives act on: actors on a 256 x 256 square and the player they react to. Only
// integers, so that the three runs compute exactly the same.
enum { STATE_IDLE, STATE_PATROL, STATE_CHASE, STATE_ATTACK, STATE_FLEE, STATE_DEAD, STATE_COUNT };
static const char* const World_azState[STATE_COUNT] = {"idle", "patrol", "chase", "attack", "flee", "dead"};
static const char* const World_azWeapon[] = {"pistol", "rifle", "shotgun"};

struct Actor {
    int32 nHealth, nX, nY, nAmmo, nTimer, eState;
};

static struct {
    Actor atActor[AITICK_ACTORS];
    int32 nFrame, nPlayerX, nPlayerY, nPlayerHealth, nShots;
    int32 anTally[STATE_COUNT];
} g_tWorld;

// The same start for every run.
static void World_Reset(void) {
    memset(&g_tWorld, 0, sizeof(g_tWorld));
    uint32 nSeed = 12345;
    for (Actor& tActor : g_tWorld.atActor) {
        nSeed = nSeed * 1103515245u + 12345u;
        tActor.nX = (int32)(nSeed >> 8) & 255;
        tActor.nY = (int32)(nSeed >> 16) & 255;
        tActor.nHealth = (int32)(nSeed >> 4) % 101 - 5;
        tActor.nAmmo = (int32)(nSeed >> 12) % 31;
        tActor.eState = (int32)(nSeed >> 20) % STATE_DEAD;
    }
    g_tWorld.nPlayerHealth = 1000000;
}

// The player walks a loop through the middle of the square.
static void World_BeginFrame(int32 nFrame) {
    g_tWorld.nFrame = nFrame;
    g_tWorld.nPlayerX = 96 + ((nFrame * 5) & 63);
    g_tWorld.nPlayerY = 96 + ((nFrame * 3) & 63);
}

// An actor number from a script; anything else reads as nothing and changes nothing.
static Actor* World_Actor(int32 i) { return i >= 0 && i < AITICK_ACTORS ? &g_tWorld.atActor[i] : nullptr; }

static int32 World_FindName(const char* const* azName, int32 nNames, const char* zName) {
    for (int32 n = 0; n < nNames; n++) {
        if (strcmp(azName[n], zName) == 0) return n;
    }
    return -1;
}

static int32 World_Clamp(int32 n) { return n < 0 ? 0 : n > 255 ? 255 : n; }

static int32 World_GetHealth(int32 i) { return World_Actor(i) ? World_Actor(i)->nHealth : 0; }
static int32 World_GetX(int32 i) { return World_Actor(i) ? World_Actor(i)->nX : 0; }
static int32 World_GetY(int32 i) { return World_Actor(i) ? World_Actor(i)->nY : 0; }
static int32 World_GetAmmo(int32 i) { return World_Actor(i) ? World_Actor(i)->nAmmo : 0; }
static int32 World_GetTimer(int32 i) { return World_Actor(i) ? World_Actor(i)->nTimer : 0; }
static int32 World_PlayerX(void) { return g_tWorld.nPlayerX; }
static int32 World_PlayerY(void) { return g_tWorld.nPlayerY; }

static int32 World_GetDistance(int32 i) {
    Actor* ptActor = World_Actor(i);
    return ptActor ? abs(ptActor->nX - g_tWorld.nPlayerX) + abs(ptActor->nY - g_tWorld.nPlayerY) : 0;
}

// Whether the actor sees the player this frame (a fixed pattern standing in for a line test).
static int32 World_CanSee(int32 i) {
    Actor* ptActor = World_Actor(i);
    return ptActor && (ptActor->nX * 7 + ptActor->nY * 13 + g_tWorld.nFrame) % 5 != 0;
}

static const char* World_GetState(int32 i) {
    return World_Actor(i) ? World_azState[World_Actor(i)->eState] : "";
}

static int32 World_StateIs(int32 i, const char* zState) {
    return World_Actor(i) && World_Actor(i)->eState == World_FindName(World_azState, STATE_COUNT, zState);
}

static void World_SetState(int32 i, const char* zState) {
    int32 eState = World_FindName(World_azState, STATE_COUNT, zState);
    if (World_Actor(i) && eState >= 0) World_Actor(i)->eState = eState;
}

static void World_SetTimer(int32 i, int32 nTimer) {
    if (World_Actor(i)) World_Actor(i)->nTimer = nTimer;
}

static void World_Heal(int32 i, int32 nAmount, int32 nMax) {
    Actor* ptActor = World_Actor(i);
    if (ptActor) ptActor->nHealth = ptActor->nHealth + nAmount < nMax ? ptActor->nHealth + nAmount : nMax;
}

// Steps at most nSpeed towards (x, y) on each axis.
static void World_MoveTo(int32 i, int32 x, int32 y, int32 nSpeed) {
    Actor* ptActor = World_Actor(i);
    if (!ptActor) return;
    int32 dx = World_Clamp(x) - ptActor->nX, dy = World_Clamp(y) - ptActor->nY;
    ptActor->nX += dx < -nSpeed ? -nSpeed : dx > nSpeed ? nSpeed : dx;
    ptActor->nY += dy < -nSpeed ? -nSpeed : dy > nSpeed ? nSpeed : dy;
}

static void World_Respawn(int32 i, int32 x, int32 y, const char* zState) {
    Actor* ptActor = World_Actor(i);
    if (!ptActor) return;
    ptActor->nHealth = 100;
    ptActor->nAmmo = 30;
    ptActor->nTimer = 0;
    ptActor->nX = World_Clamp(x);
    ptActor->nY = World_Clamp(y);
    World_SetState(i, zState);
}

static void World_Reload(int32 i, const char* zWeapon) {
    int32 nWeapon = World_FindName(World_azWeapon, 3, zWeapon);
    if (World_Actor(i) && nWeapon >= 0) World_Actor(i)->nAmmo = 10 + 10 * nWeapon;
}

// A shot: hits the player when close and steady enough, else grazes another actor. 1 on a hit.
static int32 World_Fire(int32 i, int32 nDamage, int32 nRange, int32 nSpread, const char* zWeapon) {
    Actor* ptActor = World_Actor(i);
    int32 nWeapon = World_FindName(World_azWeapon, 3, zWeapon);
    if (!ptActor || nWeapon < 0 || ptActor->nAmmo <= 0) return 0;
    ptActor->nAmmo--;
    g_tWorld.nShots++;
    if (nRange + nSpread < 8) {
        g_tWorld.nPlayerHealth -= nDamage * (nWeapon + 1);
        return 1;
    }
    g_tWorld.atActor[(i * 31 + g_tWorld.nFrame * 7 + nSpread) % AITICK_ACTORS].nHealth -= nWeapon + 1;
    return 0;
}

static void World_Tally(const char* zState) {
    int32 eState = World_FindName(World_azState, STATE_COUNT, zState);
    if (eState >= 0) g_tWorld.anTally[eState]++;
}

// FNV-1a over every field of the world.
static uint32 World_Checksum(void) {
    uint32 nHash = 2166136261u;
    auto Mix = [&nHash](int32 n) {
        for (int nByte = 0; nByte < 4; nByte++) nHash = (nHash ^ ((uint32)n >> (8 * nByte) & 255)) * 16777619u;
    };
    for (const Actor& tActor : g_tWorld.atActor) {
        for (int32 n : {tActor.nHealth, tActor.nX, tActor.nY, tActor.nAmmo, tActor.nTimer, tActor.eState}) Mix(n);
    }
    for (int32 n : {g_tWorld.nPlayerX, g_tWorld.nPlayerY, g_tWorld.nPlayerHealth, g_tWorld.nShots}) Mix(n);
    for (int32 n : g_tWorld.anTally) Mix(n);
    return nHash;
}

/*
==============================================================================
SCRIPT NATIVES
==============================================================================
*/

// As a module binds its functions: each handler reads the arguments it needs in their types.
static int32 g_nI, g_nH, g_nD, g_nFrame;
static int g_nScriptErrors;

template <int32 (*pfGet)(void)>
static ScriptValue* Script_Get0(ScriptValue* ptResult, void*, ScriptArgList*) {
    return ScriptValue_SetInt(ptResult, pfGet());
}
template <int32 (*pfGet)(int32)>
static ScriptValue* Script_Get1(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    return ScriptValue_SetInt(ptResult, pfGet(Script_GetIntArg(ptArgList, 0)));
}

static ScriptValue* Script_GetState(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    return ScriptValue_SetString(ptResult, World_GetState(Script_GetIntArg(ptArgList, 0)));
}

static ScriptValue* Script_StateIs(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    char zState[AITICK_NAME_SIZE];
    Script_GetStringArg(ptArgList, 1, zState, sizeof(zState));
    return ScriptValue_SetInt(ptResult, World_StateIs(Script_GetIntArg(ptArgList, 0), zState));
}

static ScriptValue* Script_SetState(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    char zState[AITICK_NAME_SIZE];
    Script_GetStringArg(ptArgList, 1, zState, sizeof(zState));
    World_SetState(Script_GetIntArg(ptArgList, 0), zState);
    return ScriptValue_SetInt(ptResult, 0);
}

static ScriptValue* Script_SetTimer(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    World_SetTimer(Script_GetIntArg(ptArgList, 0), Script_GetIntArg(ptArgList, 1));
    return ScriptValue_SetInt(ptResult, 0);
}

static ScriptValue* Script_Heal(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    World_Heal(Script_GetIntArg(ptArgList, 0), Script_GetIntArg(ptArgList, 1), Script_GetIntArg(ptArgList, 2));
    return ScriptValue_SetInt(ptResult, 0);
}

static ScriptValue* Script_MoveTo(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    World_MoveTo(Script_GetIntArg(ptArgList, 0), Script_GetIntArg(ptArgList, 1), Script_GetIntArg(ptArgList, 2),
                 Script_GetIntArg(ptArgList, 3));
    return ScriptValue_SetInt(ptResult, 0);
}

static ScriptValue* Script_Respawn(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    char zState[AITICK_NAME_SIZE];
    Script_GetStringArg(ptArgList, 3, zState, sizeof(zState));
    World_Respawn(Script_GetIntArg(ptArgList, 0), Script_GetIntArg(ptArgList, 1), Script_GetIntArg(ptArgList, 2),
                  zState);
    return ScriptValue_SetInt(ptResult, 0);
}

static ScriptValue* Script_Reload(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    char zWeapon[AITICK_NAME_SIZE];
    Script_GetStringArg(ptArgList, 1, zWeapon, sizeof(zWeapon));
    World_Reload(Script_GetIntArg(ptArgList, 0), zWeapon);
    return ScriptValue_SetInt(ptResult, 0);
}

static ScriptValue* Script_Fire(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    char zWeapon[AITICK_NAME_SIZE];
    Script_GetStringArg(ptArgList, 4, zWeapon, sizeof(zWeapon));
    return ScriptValue_SetInt(ptResult, World_Fire(Script_GetIntArg(ptArgList, 0), Script_GetIntArg(ptArgList, 1),
                                                   Script_GetIntArg(ptArgList, 2), Script_GetIntArg(ptArgList, 3),
                                                   zWeapon));
}

static ScriptValue* Script_TallyState(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    char zState[AITICK_NAME_SIZE];
    World_Tally(Script_GetStringArg(ptArgList, 0, zState, sizeof(zState)));
    return ScriptValue_SetInt(ptResult, 0);
}

static const struct {
    const char* zName;
    ScriptFunction pfHandler;
    int32 nArguments;
    int isString;
} g_atScriptNative[] = {
    {"GetHealth", Script_Get1<World_GetHealth>, 1, 0}, {"GetDistance", Script_Get1<World_GetDistance>, 1, 0},
    {"GetX", Script_Get1<World_GetX>, 1, 0},           {"GetY", Script_Get1<World_GetY>, 1, 0},
    {"GetAmmo", Script_Get1<World_GetAmmo>, 1, 0},     {"GetTimer", Script_Get1<World_GetTimer>, 1, 0},
    {"CanSee", Script_Get1<World_CanSee>, 1, 0},       {"PlayerX", Script_Get0<World_PlayerX>, 0, 0},
    {"PlayerY", Script_Get0<World_PlayerY>, 0, 0},     {"GetState", Script_GetState, 1, 1},
    {"StateIs", Script_StateIs, 2, 0},                 {"SetState", Script_SetState, 2, 0},
    {"SetTimer", Script_SetTimer, 2, 0},               {"Heal", Script_Heal, 3, 0},
    {"MoveTo", Script_MoveTo, 4, 0},                   {"Respawn", Script_Respawn, 4, 0},
    {"Reload", Script_Reload, 2, 0},                   {"Fire", Script_Fire, 5, 0},
    {"TallyState", Script_TallyState, 1, 0},
};

static void Script_Report(const char* zText, void*) {
    fprintf(stderr, "script: %s\n", zText);
    g_nScriptErrors++;
}

static void Script_RegisterWorld(void) {
    for (const auto& tNative : g_atScriptNative) {
        if (tNative.isString) Script_RegisterStringFunction(tNative.zName, tNative.pfHandler, nullptr, tNative.nArguments);
        else Script_RegisterIntFunction(tNative.zName, tNative.pfHandler, nullptr, tNative.nArguments);
    }
    Script_RegisterIntVariable("i", &g_nI);
    Script_RegisterIntVariable("h", &g_nH);
    Script_RegisterIntVariable("d", &g_nD);
    Script_RegisterIntVariable("frame", &g_nFrame);
    Script_RegisterIntConstant("ACTORS", AITICK_ACTORS);
}

static void Script_UnregisterWorld(void) {
    for (const auto& tNative : g_atScriptNative) Script_UnregisterSymbol(tNative.zName);
    for (const char* zName : {"i", "h", "d", "frame", "ACTORS"}) Script_UnregisterSymbol(zName);
}

/*
==============================================================================
LUA NATIVES
==============================================================================
*/

// The same functions as Lua sees them: integers in, integers or booleans out, names as Lua strings.
static int32 Lua_Int(lua_State* L, int nArg) { return (int32)luaL_checkinteger(L, nArg); }

template <int32 (*pfGet)(void)>
static int Lua_Get0(lua_State* L) {
    lua_pushinteger(L, pfGet());
    return 1;
}
template <int32 (*pfGet)(int32)>
static int Lua_Get1(lua_State* L) {
    lua_pushinteger(L, pfGet(Lua_Int(L, 1)));
    return 1;
}

static int Lua_CanSee(lua_State* L) {
    lua_pushboolean(L, World_CanSee(Lua_Int(L, 1)));
    return 1;
}

static int Lua_GetState(lua_State* L) {
    lua_pushstring(L, World_GetState(Lua_Int(L, 1)));
    return 1;
}

static int Lua_StateIs(lua_State* L) {
    lua_pushboolean(L, World_StateIs(Lua_Int(L, 1), luaL_checkstring(L, 2)));
    return 1;
}

static int Lua_SetState(lua_State* L) {
    World_SetState(Lua_Int(L, 1), luaL_checkstring(L, 2));
    return 0;
}

static int Lua_SetTimer(lua_State* L) {
    World_SetTimer(Lua_Int(L, 1), Lua_Int(L, 2));
    return 0;
}

static int Lua_Heal(lua_State* L) {
    World_Heal(Lua_Int(L, 1), Lua_Int(L, 2), Lua_Int(L, 3));
    return 0;
}

static int Lua_MoveTo(lua_State* L) {
    World_MoveTo(Lua_Int(L, 1), Lua_Int(L, 2), Lua_Int(L, 3), Lua_Int(L, 4));
    return 0;
}

static int Lua_Respawn(lua_State* L) {
    World_Respawn(Lua_Int(L, 1), Lua_Int(L, 2), Lua_Int(L, 3), luaL_checkstring(L, 4));
    return 0;
}

static int Lua_Reload(lua_State* L) {
    World_Reload(Lua_Int(L, 1), luaL_checkstring(L, 2));
    return 0;
}

static int Lua_Fire(lua_State* L) {
    lua_pushinteger(L, World_Fire(Lua_Int(L, 1), Lua_Int(L, 2), Lua_Int(L, 3), Lua_Int(L, 4), luaL_checkstring(L, 5)));
    return 1;
}

static int Lua_TallyState(lua_State* L) {
    World_Tally(luaL_checkstring(L, 1));
    return 0;
}

static const luaL_Reg g_atLuaNative[] = {
    {"GetHealth", Lua_Get1<World_GetHealth>}, {"GetDistance", Lua_Get1<World_GetDistance>},
    {"GetX", Lua_Get1<World_GetX>},           {"GetY", Lua_Get1<World_GetY>},
    {"GetAmmo", Lua_Get1<World_GetAmmo>},     {"GetTimer", Lua_Get1<World_GetTimer>},
    {"CanSee", Lua_CanSee},                   {"PlayerX", Lua_Get0<World_PlayerX>},
    {"PlayerY", Lua_Get0<World_PlayerY>},     {"GetState", Lua_GetState},
    {"StateIs", Lua_StateIs},                 {"SetState", Lua_SetState},
    {"SetTimer", Lua_SetTimer},               {"Heal", Lua_Heal},
    {"MoveTo", Lua_MoveTo},                   {"Respawn", Lua_Respawn},
    {"Reload", Lua_Reload},                   {"Fire", Lua_Fire},
    {"TallyState", Lua_TallyState},           {nullptr, nullptr},
};

/*
==============================================================================
TIMING
==============================================================================
*/

// One timed run: the world from its start, then AITICK_FRAMES frames of pfFrame(frame, context).
// Returns seconds; the checksum of the world it left goes to *pnChecksum.
typedef void (*FrameFunction)(int32 nFrame, void* pxContext);

static double Bench_Run(FrameFunction pfFrame, void* pxContext, int32 nFrames, uint32* pnChecksum) {
    World_Reset();
    auto tStart = std::chrono::steady_clock::now();
    for (int32 nFrame = 0; nFrame < nFrames; nFrame++) {
        World_BeginFrame(nFrame);
        pfFrame(nFrame, pxContext);
    }
    double v = std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
    *pnChecksum = World_Checksum();
    return v;
}


static void Bench_ScriptFrame(int32 nFrame, void* pxContext) {
    g_nFrame = nFrame;
    Script_Run((Script*)pxContext);
}

static void Bench_LuaFrame(int32 nFrame, void* pxContext) {
    lua_State* L = (lua_State*)pxContext;
    lua_getglobal(L, "Tick");
    lua_pushinteger(L, nFrame);
    lua_call(L, 1, 0);
}

static void Bench_Print(const char* zWhat, double vSeconds, int32 nFrames, int nRuns, uint32 nChecksum) {
    printf("%-16s %8.2f ms for %d frames of %d actors (median of %d), %6.1f us a frame, checksum %08x\n", zWhat,
           vSeconds * 1000, nFrames, AITICK_ACTORS, nRuns, vSeconds * 1e6 / nFrames, nChecksum);
}

// Options: -frames=N (frames of a run) and -runs=N (runs of each kind), for profiling a short run;
// -only=compiled|interpreted|lua times that one alone.
int main(int argc, char** argv) {
    int32 nFrames = AITICK_FRAMES;
    int nRuns = AITICK_RUNS;
    const char* zOnly = "";
    for (int n = 1; n < argc; n++) {
        if (strncmp(argv[n], "-frames=", 8) == 0) nFrames = atoi(argv[n] + 8);
        else if (strncmp(argv[n], "-runs=", 6) == 0) nRuns = atoi(argv[n] + 6);
        else if (strncmp(argv[n], "-only=", 6) == 0) zOnly = argv[n] + 6;
        else {
            fprintf(stderr, "usage: %s [-frames=N] [-runs=N] [-only=compiled|interpreted|lua]\n", argv[0]);
            return 2;
        }
    }
    if (nFrames < 1 || nRuns < 1) return 2;
    auto IsTimed = [zOnly](const char* zKind) { return !*zOnly || strcmp(zOnly, zKind) == 0; };

    // The script is compiled beside a copy of its source in a folder of its own.
    fs::path zOld = fs::current_path();
    char zTemplate[] = "/tmp/aitickbench.XXXXXX";
    if (!mkdtemp(zTemplate)) return 1;
    fs::copy_file(BENCH_AITICK_DIR "/aitick.qsc", fs::path(zTemplate) / "aitick.qsc");
    fs::current_path(zTemplate);

    Mem_Init();
    File_Init();
    Resource_Init();
    Script_Init();
    Script_SetErrorCallback(Script_Report, nullptr);
    Script_RegisterWorld();

    uint32 nCompiledSum = 0, nInterpretedSum = 0, nLuaSum = 0;
    int isLoaded = 1;
    Script* ptCompiled = nullptr;
    Script* ptInterpreted = nullptr;
    lua_State* L = nullptr;
    if (IsTimed("compiled")) {
        AppContext_SetUseCompiledScripts(1);
        ptCompiled = Script_Load("LOCAL:aitick.qsc");
        if (!ptCompiled || !ptCompiled->isCompiled) {
            fprintf(stderr, "aitick.qsc did not compile\n");
            isLoaded = 0;
        }
    }
    if (IsTimed("interpreted")) {
        AppContext_SetUseCompiledScripts(0);
        ptInterpreted = Script_Load("LOCAL:aitick.qsc");
        if (!ptInterpreted || ptInterpreted->isCompiled) {
            fprintf(stderr, "aitick.qsc did not load as source\n");
            isLoaded = 0;
        }
    }
    if (IsTimed("lua")) {
        L = luaL_newstate();
        luaL_openlibs(L);
        for (const luaL_Reg* ptReg = g_atLuaNative; ptReg->name; ptReg++) lua_register(L, ptReg->name, ptReg->func);
        lua_pushinteger(L, AITICK_ACTORS);
        lua_setglobal(L, "ACTORS");
        if (luaL_dofile(L, BENCH_AITICK_DIR "/aitick.lua") != LUA_OK) {
            fprintf(stderr, "aitick.lua: %s\n", lua_tostring(L, -1));
            isLoaded = 0;
        }
    }

    // The kinds timed in turn over the rounds (ms a run), the first of a round moving on by one each round.
    std::vector<double> avCompiled, avInterpreted, avLua;
    if (isLoaded) {
        // One untimed run of each first, so that no round's pair meets a kind's first run.
        if (ptCompiled) Bench_Run(Bench_ScriptFrame, ptCompiled, nFrames, &nCompiledSum);
        if (ptInterpreted) Bench_Run(Bench_ScriptFrame, ptInterpreted, nFrames, &nInterpretedSum);
        if (L) Bench_Run(Bench_LuaFrame, L, nFrames, &nLuaSum);
        for (int nRun = 0; nRun < nRuns; nRun++) {
            for (int k = 0; k < 3; k++) {
                switch ((nRun + k) % 3) {
                    case 0:
                        if (ptCompiled) avCompiled.push_back(Bench_Run(Bench_ScriptFrame, ptCompiled, nFrames, &nCompiledSum) * 1000);
                        break;
                    case 1:
                        if (ptInterpreted)
                            avInterpreted.push_back(Bench_Run(Bench_ScriptFrame, ptInterpreted, nFrames, &nInterpretedSum) * 1000);
                        break;
                    default:
                        if (L) avLua.push_back(Bench_Run(Bench_LuaFrame, L, nFrames, &nLuaSum) * 1000);
                        break;
                }
            }
        }
    }
    const double vCompiled = Median(avCompiled) / 1000, vInterpreted = Median(avInterpreted) / 1000, vLua = Median(avLua) / 1000;

    Script_Free(ptCompiled);
    Script_Free(ptInterpreted);
    Script_UnregisterWorld();
    Script_Exit();
    Resource_Exit();
    File_Exit();
    fs::current_path(zOld);
    fs::remove_all(zTemplate);
    if (L) lua_close(L);
    if (!isLoaded || g_nScriptErrors) return 1;

    if (IsTimed("compiled")) Bench_Print("compiled (QVM):", vCompiled, nFrames, nRuns, nCompiledSum);
    if (IsTimed("interpreted")) Bench_Print("interpreted:", vInterpreted, nFrames, nRuns, nInterpretedSum);
    if (IsTimed("lua")) Bench_Print("Lua 5.4:", vLua, nFrames, nRuns, nLuaSum);
    if (*zOnly) return 0;
    printf("below 1: the compiled script is faster\n");
    PrintPair("compiled / Lua 5.4", avCompiled, avLua, "ms a run");
    PrintPair("compiled / interpreted", avCompiled, avInterpreted, "ms a run");
    if (nCompiledSum != nInterpretedSum || nCompiledSum != nLuaSum) {
        printf("checksums differ: the three runs did not compute the same world\n");
        return 1;
    }
    printf("checksums agree; the world after a run: %d shots, player health %d, actor-frames by state:",
           g_tWorld.nShots, g_tWorld.nPlayerHealth);
    for (int32 eState = 0; eState < STATE_COUNT; eState++) printf(" %s %d", World_azState[eState], g_tWorld.anTally[eState]);
    printf("\n");
    return 0;
}
