// The breakpoint type, its list and the switch. The toggle key is handled once per press however
// many breakpoint tasks run in the frame: the first one to see it toggles and marks it handled
// until F2 is released.
#include "gameplay/objects/editor/breakpoint.h"

#include <cstdio>
#include <cstring>

#include "app/debugconsole.h"
#include "app/input.h"
#include "app/levelqtaskid.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "platform/window/window.h"

// Stops the game in a message box when a chosen task is dispatched a chosen event. Breakpoint
// tasks link themselves into one shared list on creation and unlink on deletion. A parameter
// update turns the typed event name and task id into the numbers that BreakPoint_Check compares as
// it walks the list. A hit needs two switches on: the shared one here and the breakpoint's own.
// The toggle key is polled from the run event of the breakpoint tasks themselves.
#define BREAKPOINT_MAX_LEVEL_ID 4095

enum { BREAKPOINT_KEY_F2 = 0x3C, BREAKPOINT_KEY_LSHIFT = 0x2A, BREAKPOINT_KEY_RSHIFT = 0x36 };

static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    ParamList* ptList = nullptr;
    BreakPoint* ptFirst = nullptr;
    int isEnabled = 1;
    int isKeyHandled = 0;
} breakpoint;

uint16 BreakPoint_GetType(void) { return breakpoint.eType; }
int BreakPoint_IsEnabled(void) { return breakpoint.isEnabled; }

static BreakPoint* BreakPoint_Of(QTask* ptQTask) { return reinterpret_cast<BreakPoint*>(ptQTask); }

// Only the shared switch changes: a Once breakpoint that has fired stays off when this is turned
// on again.
void BreakPoint_SetEnabled(int isEnabled) {
    breakpoint.isEnabled = isEnabled ? 1 : 0;
    DebugConsole_Printf("BreakPoints %sabled.\n", isEnabled ? "en" : "dis");
}

int BreakPoint_Check(QTask* ptQTask, int32 eEvent) {
    if (!breakpoint.isEnabled || !ptQTask) return 0;
    for (BreakPoint* b = breakpoint.ptFirst; b; b = b->ptNext) {
        if (!b->isEnabled || b->eEvent != eEvent || b->nTaskID < 0) continue;
        // The id is resolved anew at each check, so the comparison follows whichever task holds
        // that id now.
        if (LevelQTaskID_GetTask(b->nTaskID) != ptQTask) continue;
        int nAnswer = MessageBoxA(nullptr, "BreakPoint reached, press cancel to disable all breakpoints.",
                                  "QTask breakpoint", MB_OKCANCEL);
        if (nAnswer == IDCANCEL) BreakPoint_SetEnabled(0);
        // Cancel does not cut the hit short: a Once breakpoint still spends itself and returns 1.
        // A repeating one returns 0, the same answer as no hit. Either way the walk ends here, so
        // one call shows at most one box.
        if (b->isOnce) b->isEnabled = 0;
        return b->isOnce;
    }
    return 0;
}

void BreakPoint_ReadKeys(const uint8* ab, const uint8* abPrev) {
    const int isDown = (ab[BREAKPOINT_KEY_F2] & 0x80) != 0;
    if (!isDown) {
        breakpoint.isKeyHandled = 0;
        return;
    }
    const int isShift = (ab[BREAKPOINT_KEY_LSHIFT] & 0x80) || (ab[BREAKPOINT_KEY_RSHIFT] & 0x80);
    // Tasks running in the same frame see the same keys; with two of them and no handled mark the
    // switch would flip twice and end where it began. Shift must be down in the frame F2 goes
    // down: adding it to a held F2 does nothing.
    if (breakpoint.isKeyHandled || (abPrev[BREAKPOINT_KEY_F2] & 0x80) || !isShift) return;
    breakpoint.isKeyHandled = 1;
    BreakPoint_SetEnabled(!breakpoint.isEnabled);
}

/*
==============================================================================
HANDLERS
==============================================================================
*/
static void BreakPoint_CreateHandler(QTask* ptQTask, void*) {
    BreakPoint* b = BreakPoint_Of(ptQTask);
    b->ptOwner = ptQTask;
    b->isEnabled = 1;
    b->isOnce = 0;
    b->eEvent = -1;
    b->nTaskID = -1;
    b->zEvent[0] = 0;
    b->ptPrev = nullptr;
    b->ptNext = breakpoint.ptFirst;
    if (b->ptNext) b->ptNext->ptPrev = b;
    breakpoint.ptFirst = b;
}

static void BreakPoint_DeleteHandler(QTask* ptQTask) {
    BreakPoint* b = BreakPoint_Of(ptQTask);
    // Having no predecessor does not prove that b is the head: registering and unregistering empty
    // the list without visiting its tasks, and a task deleted after that must leave ptFirst alone.
    if (b->ptPrev) b->ptPrev->ptNext = b->ptNext;
    else if (breakpoint.ptFirst == b) breakpoint.ptFirst = b->ptNext;
    if (b->ptNext) b->ptNext->ptPrev = b->ptPrev;
    b->ptNext = b->ptPrev = nullptr;
}

static void BreakPoint_RunHandler(QTask*) {
    const uint8* ab = Keyboard_GetState();
    const uint8* abPrev = Keyboard_GetPreviousState();
    if (ab && abPrev) BreakPoint_ReadKeys(ab, abPrev);
}

struct BreakPointEventSearch {
    const char* zName;
    int32 eFound;
};

static void BreakPoint_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    BreakPoint* b = BreakPoint_Of(ptQTask);
    b->zEvent[BREAKPOINT_EVENT_SIZE - 1] = 0;
    b->eEvent = -1;
    if (b->zEvent[0]) {
        BreakPointEventSearch tSearch{b->zEvent, -1};
        QTask_EnumerateQTaskEvents(
            [](const QTaskEventInfo* ptInfo, void* pxUser) {
                BreakPointEventSearch* s = static_cast<BreakPointEventSearch*>(pxUser);
                // The match is exact and case-sensitive, and the first one wins: once eFound is
                // set, later events are passed over.
                if (s->eFound < 0 && ptInfo->zName && strcmp(ptInfo->zName, s->zName) == 0) s->eFound = ptInfo->eQTaskEvent;
            },
            &tSearch);
        b->eEvent = tSearch.eFound;
        // The typed name is overwritten, so the failure shows in the parameter itself and the next
        // update searches for this text instead.
        if (b->eEvent < 0) snprintf(b->zEvent, sizeof(b->zEvent), "%s", "(unknown)");
    }
    // The range test comes first, so only ids from 0 to 4095 reach the lookup. The task must exist
    // at the time of this update; otherwise the id is dropped and has to be set again.
    if (b->nTaskID < 0 || b->nTaskID > BREAKPOINT_MAX_LEVEL_ID || !LevelQTaskID_GetTask(b->nTaskID)) b->nTaskID = -1;
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/
void BreakPoint_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("Enabled", Bool8, BreakPoint, isEnabled, PARAM_FLAGS_ALL),
        PARAM_FIELD("Once", Bool8, BreakPoint, isOnce, PARAM_FLAGS_ALL),
        PARAM_FIELD("TaskID", Int32, BreakPoint, nTaskID, PARAM_FLAGS_ALL),
        PARAM_FIELD("Event", String256, BreakPoint, zEvent, PARAM_FLAGS_ALL),
    };
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, BreakPoint_CreateHandler},
        {QTASK_EVENT_DELETE, BreakPoint_DeleteHandler},
        {QTASK_EVENT_RUN, BreakPoint_RunHandler},
        {TaskParams_GetUpdateInternalDataEvent(), BreakPoint_UpdateInternalDataHandler},
    };
    const TaskTypeDesc tDesc = {"BreakPoint", (int32)sizeof(BreakPoint), QTask_GetBaseType(), TASKTYPEDESC_TABLE(atFields),
                                TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL, &breakpoint.ptList};
    breakpoint.eType = TaskTypeDesc_Register(&tDesc);
    breakpoint.ptFirst = nullptr;
    breakpoint.isKeyHandled = 0;
    BreakPoint_SetEnabled(1);
}

void BreakPoint_UnregisterTaskType(void) {
    breakpoint.ptFirst = nullptr;
    TaskTypeDesc_Unregister(&breakpoint.eType);
}
