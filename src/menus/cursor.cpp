// The menus' mouse cursor task. Its window hook records every mouse-move message while the
// program is windowed; Run and the Flow's draw-interpolate pass take the position from there (or
// from the mouse axes in full screen), keep it on the display and read the left button.
#include "menus/cursor.h"

#include "app/app.h"
#include "app/flow.h"
#include "app/input.h"
#include "base/appcontext.h"
#include "base/qmath.h"
#include "menus/screen.h"
#include "platform/window/window.h"
#include "render/display.h"
#include "render/draw2d.h"
#include "render/qvertex.h"

// Keeps the menu pointer's position, its "moved" mark and the left button's state, and draws the
// sprite. The window hook writes one recorded point shared by the whole program; a position update
// copies it into the task or, in full screen, adds the mouse axes to the task's own position. The
// moved mark stays set until Cursor_ClearMoved, so a reader can look later than the update that
// set it. Registration has to come before Cursor_New, which creates the task from the type stored
// here.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    // Same point as in Cursor_Create, so an update before the first mouse message doesn't count as
    // a move.
    int32 nRecordedX = 320, nRecordedY = 240;
} cursor;

static int Cursor_WinProc(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam) {
    (void)hWnd;
    (void)wParam;
    if (nMessage == WM_MOUSEMOVE && !AppContext_IsFullscreen()) {
        // Each half of lParam is a signed 16-bit coordinate. 0xFFFE must become -2, which the
        // clamp later turns into 0; read unsigned it would be 65534 and throw the cursor to the
        // far edge.
        cursor.nRecordedX = (int32)(int16)(lParam & 0xFFFF);
        cursor.nRecordedY = (int32)(int16)((lParam >> 16) & 0xFFFF);
    }
    return 1;
}

void Cursor_GetRecordedPosition(int32* pnX, int32* pnY) {
    *pnX = cursor.nRecordedX;
    *pnY = cursor.nRecordedY;
}

static void Cursor_UpdatePosition(Cursor* ptCursor) {
    if (AppContext_IsFullscreen()) {
        const MouseState* ptMouse = Mouse_GetState();
        float vDX = ptMouse->vX * 320.0f, vDY = ptMouse->vY * 240.0f;
        // Whole pixels only: an axis value of 0.01 gives 3.2 and moves 3. The moved test below
        // uses the unrounded values, so a motion under one pixel still counts.
        ptCursor->nX += Q_TruncToInt(vDX);
        ptCursor->nY += Q_TruncToInt(vDY);
        if (vDX != 0.0f || vDY != 0.0f) ptCursor->isMoved = 1;
    } else {
        // Compared before the copy below, which would make both sides equal.
        if (cursor.nRecordedX != ptCursor->nX || cursor.nRecordedY != ptCursor->nY) ptCursor->isMoved = 1;
        ptCursor->nX = cursor.nRecordedX;
        ptCursor->nY = cursor.nRecordedY;
    }
    int32 nW = Display_GetMode()->nWidth, nH = Display_GetMode()->nHeight;
    // Upper limit first, then zero: at width 640 an x of 700 becomes 639, and a width of 0 still
    // ends at 0, not -1.
    if (ptCursor->nX > nW - 1) ptCursor->nX = nW - 1;
    if (ptCursor->nY > nH - 1) ptCursor->nY = nH - 1;
    if (ptCursor->nX < 0) ptCursor->nX = 0;
    if (ptCursor->nY < 0) ptCursor->nY = 0;
}

void Cursor_MoveTo(Cursor* ptCursor, int32 x, int32 y) {
    int32 nW = Display_GetMode()->nWidth, nH = Display_GetMode()->nHeight;
    x = x < 0 ? 0 : (x > nW - 1 ? nW - 1 : x);
    y = y < 0 ? 0 : (y > nH - 1 ? nH - 1 : y);
    // Tested after clamping, so a request that lands on the current point marks nothing.
    if (x != ptCursor->nX || y != ptCursor->nY) ptCursor->isMoved = 1;
    ptCursor->nX = x;
    ptCursor->nY = y;
    if (AppContext_IsFullscreen()) return;
    // In a window the position is the last mouse-move message's: the system's pointer goes along,
    // or its next move would take the cursor back to where it was.
    cursor.nRecordedX = x;
    cursor.nRecordedY = y;
    Win32_MovePointer(AppContext_GetWindow(), x, y);
}

void Cursor_Run(Cursor* ptCursor) {
    Cursor_UpdatePosition(ptCursor);
    // The old state is saved before the new one is read; down now but not in isPrevDown means a
    // fresh press.
    ptCursor->isPrevDown = ptCursor->isDown;
    ptCursor->isDown = (uint8)(Mouse_GetState()->nButtonMask & 1);
}

void Cursor_Draw(Cursor* ptCursor) {
    if (!ptCursor->ptSprite) return;
    Draw2D_Sprite(0, ptCursor->ptSprite, (float)(ptCursor->nX + ptCursor->nHotX), (float)(ptCursor->nY + ptCursor->nHotY),
                  128.0f, 128.0f, 128.0f, QVERTEX_ALPHA, 0);
}

static void Cursor_Create(QTask* ptQTask, void* pxContext) {
    // The cast relies on tQTask being the first member of Cursor.
    Cursor* ptCursor = reinterpret_cast<Cursor*>(ptQTask);
    ptCursor->ptManager = static_cast<MenuManager*>(pxContext);
    ptCursor->nX = 320;
    ptCursor->nY = 240;
    ptCursor->nHotX = -2;
    ptCursor->nHotY = 0;
    ptCursor->ptSprite = nullptr;
    ptCursor->isPrevDown = ptCursor->isDown = ptCursor->isMoved = 0;
    if (Flow_Exists()) Flow_AddDrawInterpolate(ptQTask);
}

static void Cursor_DeleteHandler(QTask* ptQTask) {
    if (Flow_Exists()) Flow_RemoveDrawInterpolate(ptQTask);
}

static void Cursor_RunHandler(QTask* ptQTask) { Cursor_Run(reinterpret_cast<Cursor*>(ptQTask)); }
// Updates the position alone; touching the buttons here would disturb the tick-to-tick comparison
// made in Cursor_Run.
static void Cursor_InterpolateHandler(QTask* ptQTask) { Cursor_UpdatePosition(reinterpret_cast<Cursor*>(ptQTask)); }
static void Cursor_DrawHandler(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    Cursor_Draw(reinterpret_cast<Cursor*>(ptQTask));
}

void Cursor_RegisterTaskType(void) {
    cursor.eType = QTaskType_New("Cursor", (int32)sizeof(Cursor), QTask_GetBaseType(), 0, 0);
    // Built at run time because the draw event's number comes from a call.
    const QTaskHandlerRow atHandlers[] = {
        {QTASK_EVENT_CREATE, Cursor_Create},
        {QTASK_EVENT_RUN, Cursor_RunHandler},
        {QTASK_EVENT_DELETE, Cursor_DeleteHandler},
        {Screen_GetDrawEvent(), Cursor_DrawHandler},
    };
    QTASK_LINK_HANDLERS(cursor.eType, atHandlers);
    int32 eInterpolate = Flow_GetDrawInterpolateEvent();
    // Checked before the narrowing cast, which would turn -1 into event 65535.
    if (eInterpolate >= 0 && eInterpolate < QTASK_MAX_EVENTS)
        QTask_LinkQTaskEventHandlerNoContext(cursor.eType, (uint16)eInterpolate, Cursor_InterpolateHandler, __FILE__, __LINE__);
    App_AddWinProcCallback(Cursor_WinProc);
}

void Cursor_UnregisterTaskType(void) {
    App_RemoveWinProcCallback(Cursor_WinProc);
    QTaskType_Delete(cursor.eType);
    cursor.eType = QTASK_TYPE_UNDEFINED;
}

Cursor* Cursor_New(QTask* ptParent, MenuManager* ptManager) {
    return reinterpret_cast<Cursor*>(QTask_New(ptParent, cursor.eType, ptManager, __FILE__, __LINE__));
}
void Cursor_Delete(Cursor* ptCursor) {
    if (ptCursor) QTask_Delete(&ptCursor->tQTask);
}
void Cursor_SetSprite(Cursor* ptCursor, Font* ptSprite) { ptCursor->ptSprite = ptSprite; }
int Cursor_IsMoved(const Cursor* ptCursor) { return ptCursor && ptCursor->isMoved; }
void Cursor_ClearMoved(Cursor* ptCursor) {
    if (ptCursor) ptCursor->isMoved = 0;
}
