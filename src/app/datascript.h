// Script-defined data: the helpers every table that data scripts fill at start-up shares (the
// game data's weapons, ammunition, materials and animation triggers, the physics object types).
// A data script is run once and freed; a record may carry a block of values of the task type that
// uses it, sized and read by that type's own handlers of two named events.
#pragma once

#include "base/qtypes.h"
#include "task/qtask.h"

struct ScriptArgList;

// A task type's handler of an event, for calls without a task of its own; null when the number is
// not a type in use or the type has none.
QTaskEventHandler DataScript_TypeHandler(int32 eType, uint16 eEvent);

// A script-defined record's block of its type's own values: "ParseEffectParameters",
// "ParseAnimTriggerParameters" and "ParsePhysicsObjType" get the block, the native's arguments,
// the first argument of the type, and say how many they read.
struct DataScriptParseRequest {
    void* pxBlock;
    struct ScriptArgList* ptArgs;
    int32 nIndex;
    int32 nConsumed;
};
// When the type (in use) handles eSizeEvent, a zeroed block of the size it reports, filled by its
// eParseEvent from argument *pnIndex on; returns the block (null without the handler) and moves
// *pnIndex past the arguments the type read.
void* DataScript_ParseTypeBlock(int32 eType, uint16 eSizeEvent, uint16 eParseEvent, struct ScriptArgList* ptArgs,
                                int32* pnIndex);

// Loads, runs and frees a script; a script that cannot be loaded is fatal with the message
// zFormat formed with its name, followed by the reason when the script system knows one.
void DataScript_RunOrFail(const char* zFile, const char* zFormat);
// Calls pfScript for every script of the folder and of its subfolders, in listing order.
void DataScript_ListScripts(const char* zPath, void (*pfScript)(const char* zFile));
