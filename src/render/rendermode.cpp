// Render modes and render methods: the mode records, the method names, the live table that every
// ordinary call goes through, and the mode stack. Called at start-up by the display and every
// module that creates methods, and during a frame by the render queue. Invariant: the live table
// holds the record of the current mode as it was when that mode was last selected.
#include "render/rendermode.h"

#include <cstring>

#include "base/error.h"

struct RenderMethodName {
    const char* zName;
    uint8 isInUse;
};

static RenderMode rendermode_atMode[RENDERMODE_MODES];
static RenderMethodName rendermode_atMethod[RENDERMODE_METHODS];
static RenderMode rendermode_tLive;
static int32 rendermode_nCurrent = -1;
static int32 rendermode_anStack[RENDERMODE_STACK];
static int32 rendermode_nStackPointer = RENDERMODE_STACK;  // counts down; 8 is empty

void RenderMode_Reset(void) {
    memset(rendermode_atMode, 0, sizeof(rendermode_atMode));
    memset(rendermode_atMethod, 0, sizeof(rendermode_atMethod));
    memset(&rendermode_tLive, 0, sizeof(rendermode_tLive));
    rendermode_nCurrent = -1;
    rendermode_nStackPointer = RENDERMODE_STACK;
}

void RenderMode_Init(void) { RenderMode_Reset(); }

int32 RenderMode_Create(const char* zName) {
    for (int32 i = 0; i < RENDERMODE_MODES; i++) {
        if (rendermode_atMode[i].isInUse) continue;
        rendermode_atMode[i].zName = zName;
        rendermode_atMode[i].isInUse = 1;
        return i;
    }
    Error_FatalExit("RenderMode: Failed to create new rendermode '%s'", zName);
}

void RenderMode_Free(int32 nMode) { rendermode_atMode[nMode].isInUse = 0; }

int32 RenderMode_CreateMethod(const char* zName) {
    for (int32 i = 0; i < RENDERMODE_METHODS; i++) {
        if (rendermode_atMethod[i].isInUse) continue;
        rendermode_atMethod[i].zName = zName;
        rendermode_atMethod[i].isInUse = 1;
        return i;
    }
    Error_FatalExit("RenderMode: Failed to create new method '%s'", zName);
}

int32 RenderMode_CreatePrimitiveMethod(const char* zName) { return RenderMode_CreateMethod(zName); }
void RenderMode_FreeMethod(int32 nMethod) { rendermode_atMethod[nMethod].isInUse = 0; }
void RenderMode_FreePrimitiveMethod(int32 nMethod) { RenderMode_FreeMethod(nMethod); }

void RenderMode_SetMethod(int32 nMode, int32 nMethod, RenderMethod pfMethod) {
    rendermode_atMode[nMode].apfMethod[nMethod] = pfMethod;
}

void RenderMode_ForEach(RenderModeCallback pfCallback, void* pxData) {
    for (int32 i = 0; i < RENDERMODE_MODES; i++) {
        if (!rendermode_atMode[i].isInUse) continue;
        RenderModeInfo tInfo{i, rendermode_atMode[i].zName};
        pfCallback(&tInfo, pxData);
    }
}

void RenderMode_StoreMethodCallback(const RenderModeInfo* ptInfo, void* pxData) {
    const RenderModeStoreMethod* ptStore = static_cast<const RenderModeStoreMethod*>(pxData);
    RenderMode_SetMethod(ptInfo->nMode, ptStore->nMethod, ptStore->pfMethod);
}

void RenderMode_SetMethodAll(int32 nMethod, RenderMethod pfMethod) {
    RenderModeStoreMethod tStore{nMethod, pfMethod};
    RenderMode_ForEach(RenderMode_StoreMethodCallback, &tStore);
}

// Selecting the current mode again does not copy: slots changed since take effect only at the
// next selection of that mode.
void RenderMode_Select(int32 nMode) {
    if (nMode == rendermode_nCurrent) return;
    rendermode_tLive = rendermode_atMode[nMode];
    rendermode_nCurrent = nMode;
}

void RenderMode_Deselect(void) { rendermode_nCurrent = -1; }
int32 RenderMode_GetCurrent(void) { return rendermode_nCurrent; }

// The stack holds 8 entries and the render queue pairs each push with a pop; a deeper push or a
// pop of the empty stack is a caller error, kept from writing outside the stack.
void RenderMode_Push(int32 nMode) {
    if (rendermode_nStackPointer == 0) Error_FatalExit("RenderMode: mode stack overflow");
    rendermode_anStack[--rendermode_nStackPointer] = rendermode_nCurrent;
    RenderMode_Select(nMode);
}

int32 RenderMode_Pop(void) {
    if (rendermode_nStackPointer >= RENDERMODE_STACK) Error_FatalExit("RenderMode: mode stack underflow");
    int32 nMode = rendermode_anStack[rendermode_nStackPointer++];
    if (nMode == -1)
        RenderMode_Deselect();
    else
        RenderMode_Select(nMode);
    return nMode;
}

// No mode (-1, as RenderMode_GetCurrent says while none is selected) has no slots either: a draw
// pass flushed without a display calls nothing instead of reading before the table.
int32 RenderMode_CallMethod(int32 nMode, int32 nMethod, void* pxArgument) {
    if ((uint32)nMode >= RENDERMODE_MODES || (uint32)nMethod >= RENDERMODE_METHODS) return 0;
    RenderMethod pfMethod = rendermode_atMode[nMode].apfMethod[nMethod];
    return pfMethod ? pfMethod(pxArgument) : 0;
}

RenderMethod RenderMode_InvokeMethod(int32 nMode, int32 nMethod) { return rendermode_atMode[nMode].apfMethod[nMethod]; }
RenderMethod RenderMode_GetLiveMethod(int32 nMethod) { return rendermode_tLive.apfMethod[nMethod]; }
// An empty live slot is skipped as RenderMode_CallMethod skips one: a mode made without a method
// (a tool's mode, a test's) must not crash the callers that reach it through the live table.
int32 RenderMode_CallLive(int32 nMethod, void* pxArgument) {
    RenderMethod pfMethod = rendermode_tLive.apfMethod[nMethod];
    return pfMethod ? pfMethod(pxArgument) : 0;
}
RenderMode* RenderMode_Get(int32 nMode) { return &rendermode_atMode[nMode]; }
const char* RenderMode_GetMethodName(int32 nMethod) { return rendermode_atMethod[nMethod].zName; }
int32 RenderMode_GetStackDepth(void) { return RENDERMODE_STACK - rendermode_nStackPointer; }
