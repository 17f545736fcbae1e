// The screen manager: the "Screen" task type that roots the draw pass, the named event "Draw"
// every drawing type links to, the pending display-mode change taken at the start of a pass, and
// the manual redraw list. The Flow makes one Screen task; the flow's frame sends "Draw" to it.
#include "menus/screen.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/appcontext.h"
#include "base/error.h"
#include "render/d3d/direct3d.h"
#include "render/display.h"

#define SCREEN_EVENT_UNDEFINED 512

struct ScreenRedrawEntry {
    QTask* ptQTask;
    int32 nKey;
};

static struct {
    uint16 nDrawEvent = SCREEN_EVENT_UNDEFINED;
    uint16 nScreenType = QTASK_TYPE_UNDEFINED;
    DisplayMode tPending;
    uint8 nPendingFlag;
    int isDisplayModePending;
    int isRegistered;
    // Entries by index, and the draw order by key beside them. No caller in the game adds to the
    // list, so its size is whatever the tasks that use it need.
    std::vector<ScreenRedrawEntry> atRedraw;
    std::vector<int32> anOrder;
} screen;

static void Screen_Create(QTask* ptQTask, void* pxContext) {
    (void)ptQTask;
    (void)pxContext;
}

void Screen_RunHandler(QTask* ptQTask) { QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN); }

void Screen_DrawHandler(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    if (screen.isDisplayModePending) {
        Display_SetMode(&screen.tPending);
        screen.isDisplayModePending = 0;
    }
    Display_SwapBuffers();
    if (!AppContext_IsDedicatedServer()) {
        QTask_TriggerOptionalEventOnEachChild(ptQTask, screen.nDrawEvent, nullptr);
        // A copy: a handler may change the list while it is drawn.
        std::vector<ScreenRedrawEntry> atDraw;
        for (int32 nIndex : screen.anOrder) atDraw.push_back(screen.atRedraw[(size_t)nIndex]);
        for (const ScreenRedrawEntry& tEntry : atDraw) {
            QTaskEventHandler pfDraw = QTask_GetQTaskEventHandler(QTask_GetType(tEntry.ptQTask), screen.nDrawEvent);
            if (pfDraw) pfDraw(tEntry.ptQTask, nullptr);
        }
    }
    Display_RenderFrame();
}

void Screen_RegisterTaskType(void) {
    // A context event (the context is unused and null): the renderer's fades and the text grid's
    // dirty rectangles link their draw handlers to a "Draw" with context when it exists.
    screen.nDrawEvent = QTask_NewQTaskEvent(QTask_GetBaseType(), "Draw");
    screen.nScreenType = QTaskType_New("Screen", (int32)sizeof(QTask), QTask_GetBaseType(), 1, 0);
    const QTaskHandlerRow atHandlers[] = {
        {QTASK_EVENT_CREATE, Screen_Create},
        {QTASK_EVENT_RUN, Screen_RunHandler},
        {screen.nDrawEvent, Screen_DrawHandler},
    };
    QTASK_LINK_HANDLERS(screen.nScreenType, atHandlers);
    memset(&screen.tPending, 0, sizeof(screen.tPending));
    screen.nPendingFlag = 0;
    screen.isDisplayModePending = 0;
    screen.isRegistered = 1;
}

void Screen_UnregisterTaskType(void) {
    if (!screen.isRegistered) return;
    QTask_DeleteEvent(screen.nDrawEvent);
    screen.nDrawEvent = SCREEN_EVENT_UNDEFINED;
    QTaskType_Delete(screen.nScreenType);
    screen.nScreenType = QTASK_TYPE_UNDEFINED;
    screen.atRedraw.clear();
    screen.anOrder.clear();
    screen.isRegistered = 0;
}

uint16 Screen_GetDrawEvent(void) { return screen.nDrawEvent; }
uint16 Screen_GetTaskType(void) { return screen.nScreenType; }
QTask* Screen_New(QTask* ptParent) { return QTask_New(ptParent, screen.nScreenType, nullptr, __FILE__, __LINE__); }

int32 Screen_RequestDisplayMode(const DisplayMode* ptMode, uint8 nFlag) {
    if (screen.isDisplayModePending) return 0;
    screen.tPending = *ptMode;
    screen.nPendingFlag = nFlag;
    screen.isDisplayModePending = 1;
    return 1;
}

int Screen_IsDisplayModePending(void) { return screen.isDisplayModePending; }

void Screen_SetMenuDisplayMode(int32 nDepth, int isRecord) {
    if (!AppContext_IsDisplayEnabled() || AppContext_IsDedicatedServer()) return;
    DisplayMode tMode{};
    tMode.nWidth = 640;
    tMode.nHeight = 480;
    tMode.nDepth = nDepth;
    tMode.nSetToOne = 1;
    tMode.nRenderMode = Direct3D_GetRenderMode();
    if (isRecord) Screen_RequestDisplayMode(&tMode, 0);
    if (Display_GetModeCount() == 0) {
        DisplayAdapter atAdapters[4];
        Display_EnumModes(atAdapters, 4);
    }
    Display_SetMode(&tMode);
}

void Screen_SortManualRedraw(void) {
    screen.anOrder.resize(screen.atRedraw.size());
    for (size_t i = 0; i < screen.anOrder.size(); i++) screen.anOrder[i] = (int32)i;
    // Keys compared by value (a subtraction would overflow for keys far apart); equal keys keep
    // their order of entry.
    std::stable_sort(screen.anOrder.begin(), screen.anOrder.end(), [](int32 a, int32 b) {
        return screen.atRedraw[(size_t)a].nKey < screen.atRedraw[(size_t)b].nKey;
    });
}

void Screen_AddManualRedraw(QTask* ptQTask, int32 nKey) {
    screen.atRedraw.push_back({ptQTask, nKey});
    Screen_SortManualRedraw();
}

void Screen_RemoveManualRedraw(QTask* ptQTask) {
    for (size_t i = 0; i < screen.atRedraw.size(); i++) {
        if (screen.atRedraw[i].ptQTask != ptQTask) continue;
        screen.atRedraw[i] = screen.atRedraw.back();
        screen.atRedraw.pop_back();
        Screen_SortManualRedraw();
        return;
    }
    Error_FatalExit("Trying to remove unregisted task from screen manual redraw list");
}

int32 Screen_GetManualRedrawCount(void) { return (int32)screen.atRedraw.size(); }
