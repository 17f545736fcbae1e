// The renderer, subsystem 4: render modes and render methods.
//
// The idea. The renderer is written against named operations, not against a device. Each
// drawing back end is a render mode: a name and a table of RENDERMODE_METHODS function slots. Each
// operation a back end may provide is a render method: a name created once at start-up and known
// afterwards by its id, which indexes every mode's slot table. One mode is current; its slots are
// copied into the live table, through which every ordinary call goes. Two modes exist: "Direct3D"
// (render/d3d) and "OffscreenBuffer" (a frame buffer in memory, a slot for now).
//
// Records. RenderMode (8), the method names (128), the live table, the current mode and a stack
// of 8 modes that the render queue pushes and pops around each view.
//
// Life cycle. RenderMode_Reset at engine start; methods and modes created during start-up only,
// implementations stored right after; the tables do not change during play.
#pragma once

#include "base/qtypes.h"

#define RENDERMODE_MODES 8
#define RENDERMODE_METHODS 128
#define RENDERMODE_STACK 8

// A method takes one pointer-sized argument (a render node, a request record or null).
typedef int32 (*RenderMethod)(void* pxArgument);

struct RenderMode {
    const char* zName;  // not copied: must outlive the mode
    RenderMethod apfMethod[RENDERMODE_METHODS];
    uint8 isInUse;
};

// What RenderMode_ForEach hands its callback.
struct RenderModeInfo {
    int32 nMode;
    const char* zName;
};
typedef void (*RenderModeCallback)(const RenderModeInfo* ptInfo, void* pxData);

// The data of RenderMode_StoreMethodCallback.
struct RenderModeStoreMethod {
    int32 nMethod;
    RenderMethod pfMethod;
};

// Clears the modes, the live table and the method names; no current mode; empty stack.
void RenderMode_Reset(void);
// The engine hub's row: the tables cleared before anything is registered.
void RenderMode_Init(void);
// First free mode slot; fatal "RenderMode: Failed to create new rendermode '%s'" when none.
int32 RenderMode_Create(const char* zName);
void RenderMode_Free(int32 nMode);
// First free method id; fatal "RenderMode: Failed to create new method '%s'" when none. Duplicate
// names are not refused: each creation is a new id.
int32 RenderMode_CreateMethod(const char* zName);
int32 RenderMode_CreatePrimitiveMethod(const char* zName);
void RenderMode_FreeMethod(int32 nMethod);
void RenderMode_FreePrimitiveMethod(int32 nMethod);
void RenderMode_SetMethod(int32 nMode, int32 nMethod, RenderMethod pfMethod);
// Every mode in use, in index order.
void RenderMode_ForEach(RenderModeCallback pfCallback, void* pxData);
// Stores the function of a RenderModeStoreMethod into the mode it is called for.
void RenderMode_StoreMethodCallback(const RenderModeInfo* ptInfo, void* pxData);
// One implementation into that slot of every mode in use now.
void RenderMode_SetMethodAll(int32 nMethod, RenderMethod pfMethod);
// Copies the mode into the live table and makes it current, unless it is current already.
void RenderMode_Select(int32 nMode);
// No current mode; the live table keeps its contents.
void RenderMode_Deselect(void);
int32 RenderMode_GetCurrent(void);
void RenderMode_Push(int32 nMode);
// Takes the top entry: -1 deselects, another mode is selected; returns the entry.
int32 RenderMode_Pop(void);
// Calls a slot of a given mode when it is set; returns 0 when it is not, or when there is no such
// mode or slot (no mode selected: -1).
int32 RenderMode_CallMethod(int32 nMode, int32 nMethod, void* pxArgument);
// The slot of a given mode, which the caller calls with arguments of its own (the slot must be set).
RenderMethod RenderMode_InvokeMethod(int32 nMode, int32 nMethod);
// The live table's slot (null where the current mode leaves it empty) and the call through it,
// which returns 0 without a call when the slot is empty.
RenderMethod RenderMode_GetLiveMethod(int32 nMethod);
int32 RenderMode_CallLive(int32 nMethod, void* pxArgument);
// The mode record of a slot (for installers that write slots directly) and a method's name.
RenderMode* RenderMode_Get(int32 nMode);
const char* RenderMode_GetMethodName(int32 nMethod);
int32 RenderMode_GetStackDepth(void);
