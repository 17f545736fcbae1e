// The engine's start-up, shutdown and registration hubs. Each hub is a table of rows run in
// order at start and in the reverse order at stop; a row names one module's start (and stop)
// function. Rows of modules that are not built yet have no function: they are skipped, listed
// by EngineHub_EnumerateNotBuilt, and nothing pretends that they started.
#pragma once

#include "base/qtypes.h"

typedef void (*EngineHubFunction)(void);

// Start: the chain Game -> Engine_RegisterAllTaskTypes -> Engine_RegisterCoreTypes ->
// Engine_RegisterSystemTaskTypes -> Engine_Startup (Engine_InitSystems, Script_Init, QTask_Init).
void Engine_Startup(void);
void Engine_InitSystems(void);
void Engine_RegisterSystemTaskTypes(void);
void Engine_RegisterCoreTypes(void);
void Engine_RegisterAllTaskTypes(void);
void RenderTypes_RegisterTaskTypes(void);
void World_RegisterCoreTypes(void);
// Stop: each hub undoes its rows in reverse, then calls the hub below it.
void Engine_Shutdown(void);
void Engine_ShutdownSystems(void);
void Engine_UnregisterSystemTaskTypes(void);
void Engine_UnregisterCoreTypes(void);
void Engine_UnregisterAllTaskTypes(void);
void RenderTypes_UnregisterTaskTypes(void);
void World_UnregisterCoreTypes(void);

// Binds the functions of a row whose module lives in a folder that this one may not call
// (renderer, world, sound, menus, multiplayer, game): the program binds them by the row's name
// when it links those modules. Returns the number of rows of that name (0: no such row).
int32 EngineHub_Bind(const char* zRowName, EngineHubFunction pfStart, EngineHubFunction pfStop);
// Calls pfCallback(hub name, row name) for every row without a start function; returns their count.
typedef void (*EngineHubRowCallback)(const char* zHub, const char* zRow, void* pxUser);
int32 EngineHub_EnumerateNotBuilt(EngineHubRowCallback pfCallback, void* pxUser);
// Calls pfTrace("+Row") for every row started and "-Row" for every row stopped (tests).
typedef void (*EngineHubTrace)(const char* zEvent);
void EngineHub_SetTrace(EngineHubTrace pfTrace);
