// Script debugger commands of the debug console: list, inspect and set script symbols matching a
// wildcard, evaluate expressions, and keep a watch list whose symbols the "Watch Window" channel
// shows with their current values each frame. The commands belong to the channels
// "ScriptDebugger" and "Watch Window". Main thread only.
#pragma once

#include "base/qtypes.h"

void ScriptDebug_RegisterCommands(void);
void ScriptDebug_UnregisterCommands(void);
// Rewrites the "Watch Window" channel with the watched symbols and their values.
void ScriptDebug_PrintWatches(void);
// The channels' ids (-1 while not registered).
int32 ScriptDebug_GetDebuggerId(void);
int32 ScriptDebug_GetWatchId(void);
