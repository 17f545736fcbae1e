// The engine's start-up, shutdown and registration hubs. Each hub is a table of rows run in
// order at start and in the reverse order at stop; a row names one module's start (and stop)
// function. This module is the mechanism and what the hubs register themselves; the tables
// belong to the program that links the modules (programs/zul2/startup.cpp), where every row is
// a direct function reference, so a missing or misspelt function fails at link time. A row of a
// module not built yet is an explicit stub there: it has no function, is skipped, is listed by
// EngineHub_EnumerateNotBuilt, and nothing pretends that it started.
#pragma once

#include "base/qtypes.h"
#include "task/qtask.h"

typedef void (*EngineHubFunction)(void);

struct EngineHubRow {
    const char* zName;
    EngineHubFunction pfStart;  // null: the module is not built yet
    EngineHubFunction pfStop;   // null: nothing to undo
};

struct EngineHub {
    const char* zName;
    const EngineHubRow* ptRows;
    int32 nRows;
};

// A row of a start function and its stop counterpart, named after the start function.
#define ENGINEHUB_ROW(pfStart, pfStop) {#pfStart, pfStart, pfStop}
// The row of a module that is not built yet; it keeps the name of the module's function.
#define ENGINEHUB_NOT_BUILT(zName) {zName, nullptr, nullptr}
// A hub over a table of rows.
#define ENGINEHUB(zName, atRows) {zName, atRows, (int32)Q_ARRAYSIZE(atRows)}

// Runs the start functions of the rows in table order (a registration hub's start).
void EngineHub_Start(const EngineHub* ptHub);
// Runs the stop functions of the rows in reverse order (a registration hub's stop); only rows
// that have a start function started, so only they are undone.
void EngineHub_Stop(const EngineHub* ptHub);
// Runs the rows in table order as a sequence of its own (the systems' start and stop lists,
// which are not mirrors of each other).
void EngineHub_Run(const EngineHub* ptHub);
// A prefix of the start (tests that need part of the program): starts the hub as EngineHub_Start
// does, up to and including the row named zLast wherever it lies in the registration hubs the
// rows start; every later row of every hub is left out. The systems' lists (EngineHub_Run) run
// whole, so zLast names a row of a registration hub. 1 when that row started; 0 when no started
// row has the name (then everything ran).
int EngineHub_StartPrefix(const EngineHub* ptHub, const char* zLast);
// Undoes the last EngineHub_StartPrefix of the hub: in each hub only the rows it went through, in
// reverse, as EngineHub_Stop does.
void EngineHub_StopPrefix(const EngineHub* ptHub);
// Calls pfCallback(hub name, row name) for every row without a start function in the nHubs
// hubs; returns their count (pfCallback may be null).
typedef void (*EngineHubRowCallback)(const char* zHub, const char* zRow, void* pxUser);
int32 EngineHub_EnumerateNotBuilt(const EngineHub* const* pptHubs, int32 nHubs, EngineHubRowCallback pfCallback,
                                  void* pxUser);
// Calls pfTrace("+Row") for every row started and "-Row" for every row stopped (tests).
typedef void (*EngineHubTrace)(const char* zEvent);
void EngineHub_SetTrace(EngineHubTrace pfTrace);

// The hubs, defined by the program's start-up table over its rows; the game flow's
// registration calls Engine_RegisterAllTaskTypes first and Engine_UnregisterAllTaskTypes last.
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

// Steps of the systems' start and stop lists that are the hubs' own.
void EngineHub_InstallErrorHandlers(void);   // default handlers, then debug output on
void EngineHub_ReadCountry(void);            // the user's country, in English, into the context
void EngineHub_ClearActivateCallback(void);  // the context's activation callback and its data

// Events and task types the registration hubs create themselves, each with its undoing.
void EngineHub_NewFirstPersonEvent(void);  // "FirstPerson"
void EngineHub_DeleteFirstPersonEvent(void);
void EngineHub_NewAttachEvents(void);  // "Attach", "UpdateAttachment"
void EngineHub_DeleteAttachEvents(void);
void EngineHub_NewEnvmapEvents(void);  // "DrawEnvmap", "EnumerateEnvmap"
void EngineHub_DeleteEnvmapEvents(void);
void EngineHub_NewStateEvents(void);  // "Deactivate", "Activate", "GetState"
void EngineHub_DeleteStateEvents(void);
void EngineHub_NewCamTaskType(void);  // "CamTask"
void EngineHub_DeleteCamTaskType(void);
// The base record of camera tasks: the camera choice the camera offers itself to (null: none given).
struct CameraChoice;
struct CamTask {
    QTask tQTask;
    CameraChoice* ptCamera;
};
uint16 EngineHub_GetCamTaskType(void);  // QTASK_TYPE_UNDEFINED before the row
void EngineHub_NewGetInputEvent(void);  // "GetInput"
void EngineHub_DeleteGetInputEvent(void);
void EngineHub_NewSimBoneObjType(void);  // "SimBoneDynCubeObj", a bone model object
void EngineHub_DeleteSimBoneObjType(void);

// The identifiers of the events "Deactivate" and "Activate" while they exist.
int32 EngineHub_GetDeactivateEvent(void);
int32 EngineHub_GetActivateEvent(void);
