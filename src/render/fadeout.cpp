// Screen fades, two task types of the draw tree. The fade values live within one frame: each
// FadeOutStart draw resets them and each FadeOutEnd draw consumes them and clears the current fade.
#include "render/fadeout.h"

#include <cstring>

#include "render/draw2d.h"
#include "render/qvertex.h"

// Darkens and tints the part of the picture drawn so far, from requests gathered during one pass
// over the draw tree. A FadeOutStart draw resets its values and becomes the current fade,
// FadeOut_Modulate calls add to it, and the FadeOutEnd draw paints the result as at most two
// rectangles in the fade's own view. The current pointer is the only link between the two tasks,
// so the start must be drawn before the end. The types have to be registered before a task is
// made.
static struct {
    uint16 eStart, eEnd;
    FadeOutStart* ptCurrent;
} fadeout = {};

static void FadeOutStart_CreateHandler(QTask* ptQTask, void*) {
    FadeOutStart* ptFade = reinterpret_cast<FadeOutStart*>(ptQTask);
    ptFade->nBrightness = 255;
    RenderView_Init(&ptFade->tView, 1);
}

static void FadeOutStart_DeleteHandler(QTask* ptQTask) {
    FadeOutStart* ptFade = reinterpret_cast<FadeOutStart*>(ptQTask);
    RenderView_Free(&ptFade->tView);
    // A fade deleted between its start and end draws would otherwise stay current, and the next
    // modulate or end would use a dead task.
    if (fadeout.ptCurrent == ptFade) fadeout.ptCurrent = nullptr;
}

// The context event "Draw" of the draw tree, or -1 while its owner is not registered.
static int32 FadeOut_FindDrawEvent(void) {
    for (int32 e = 0; e < QTASK_MAX_EVENTS; e++) {
        if (!QTask_IsQTaskEventDefined((uint16)e)) continue;
        const char* zName = QTask_GetEventName((uint16)e);
        // The kind is checked along with the name because both draw handlers take the context
        // argument.
        if (zName && !strcmp(zName, "Draw") && QTask_IsQTaskEventContext((uint16)e)) return e;
    }
    return -1;
}

void FadeOut_RegisterTaskTypes(void) {
    // The handlers cast the task to FadeOutStart, so the type is registered with that full size;
    // the end task has no data of its own and is a bare QTask.
    fadeout.eStart = QTaskType_New("FadeOutStart", (int32)sizeof(FadeOutStart), QTask_GetBaseType(), 0, 0);
    fadeout.eEnd = QTaskType_New("FadeOutEnd", (int32)sizeof(QTask), QTask_GetBaseType(), 0, 0);
    QTask_LinkQTaskEventHandler(fadeout.eStart, QTASK_EVENT_CREATE, FadeOutStart_CreateHandler, __FILE__, __LINE__);
    QTask_LinkQTaskEventHandlerNoContext(fadeout.eStart, QTASK_EVENT_DELETE, FadeOutStart_DeleteHandler, __FILE__,
                                         __LINE__);
    // The draw event must already exist at this point. If it does not, both types can still be
    // created, but no draw handler is linked and they paint nothing.
    int32 eDraw = FadeOut_FindDrawEvent();
    if (eDraw >= 0) {
        QTask_LinkQTaskEventHandler(fadeout.eStart, (uint16)eDraw, FadeOutStart_DrawHandler, __FILE__, __LINE__);
        QTask_LinkQTaskEventHandler(fadeout.eEnd, (uint16)eDraw, FadeOutEnd_DrawHandler, __FILE__, __LINE__);
    }
    fadeout.ptCurrent = nullptr;
}

void FadeOut_UnregisterTaskTypes(void) {
    QTaskType_Delete(fadeout.eEnd);
    QTaskType_Delete(fadeout.eStart);
    fadeout.ptCurrent = nullptr;
}

QTask* FadeOutStart_New(QTask* ptParent) { return QTask_New(ptParent, fadeout.eStart, nullptr, __FILE__, __LINE__); }
QTask* FadeOutEnd_New(QTask* ptParent) { return QTask_New(ptParent, fadeout.eEnd, nullptr, __FILE__, __LINE__); }
FadeOutStart* FadeOut_GetCurrent(void) { return fadeout.ptCurrent; }

void FadeOut_Modulate(int32 nRedAdd, int32 nGreenAdd, int32 nBlueAdd, int32 nFactor) {
    FadeOutStart* ptFade = fadeout.ptCurrent;
    // Outside a start and end pair the request is dropped.
    if (!ptFade) return;
    // A factor of 256 changes nothing and 128 halves: 255 becomes 127. Repeated calls multiply,
    // while the colour parts add up. The product is taken in 64 bits so that it cannot overflow.
    ptFade->nBrightness = (int32)((int64)ptFade->nBrightness * nFactor >> 8);
    ptFade->nRedAdd += nRedAdd;
    ptFade->nGreenAdd += nGreenAdd;
    ptFade->nBlueAdd += nBlueAdd;
}

void FadeOut_Draw(int32 nBrightness, FadeOutStart* ptFade, int32 nRed, int32 nGreen, int32 nBlue) {
    // Halved to fit the 0..128 colour scale of Draw2D_Rect: brightness 255 gives 0, 155 gives 50
    // and 0 gives 127.
    int32 nDarkening = (255 - nBrightness) / 2;
    // Without any effect the view is not even queued. Brightness 254 counts as none too, as 1 / 2
    // is 0.
    if (nDarkening == 0 && nRed == 0 && nGreen == 0 && nBlue == 0) return;
    RenderView* ptView = &ptFade->tView;
    // Emptied and queued: what follows is drawn after every view queued before it this frame.
    RenderQueue_InitLists(ptView->ptLists, ptView->nLists);
    RenderView_Queue(ptView, 1);
    const RenderViewClip& c = ptView->tClipNode;
    // Cut to whole pixels before going back to float.
    float x = (float)(int32)c.vX, y = (float)(int32)c.vY, w = (float)(int32)c.vWidth, h = (float)(int32)c.vHeight;
    if (nDarkening != 0)
        Draw2D_Rect(x, y, w, h, (float)nDarkening, (float)nDarkening, (float)nDarkening, QVERTEX_DARKEN, 0);
    if (nRed != 0 || nGreen != 0 || nBlue != 0)
        Draw2D_Rect(x, y, w, h, (float)(uint8)nRed, (float)(uint8)nGreen, (float)(uint8)nBlue, QVERTEX_ADDITIVE, 0);
}

void FadeOutStart_DrawHandler(QTask* ptQTask, void*) {
    FadeOutStart* ptFade = reinterpret_cast<FadeOutStart*>(ptQTask);
    ptFade->nBrightness = 255;
    ptFade->nRedAdd = ptFade->nGreenAdd = ptFade->nBlueAdd = 0;
    // The fade takes over the rectangle of the view current at the start, so it covers that view
    // and not necessarily the whole screen.
    const RenderViewClip& c = RenderQueue_GetCurrentView()->tClipNode;
    RenderViewRect tRect = {c.vX, c.vY, c.vWidth, c.vHeight};
    RenderView_SetViewport(&ptFade->tView, &tRect);
    fadeout.ptCurrent = ptFade;
}

// Keeps a large sum from wrapping in the byte cast of FadeOut_Draw, where 300 would turn into 44.
static int32 FadeOut_Limit(int32 n) { return n > 255 ? 255 : n; }

void FadeOutEnd_DrawHandler(QTask*, void*) {
    FadeOutStart* ptFade = fadeout.ptCurrent;
    if (!ptFade) return;
    FadeOut_Draw(ptFade->nBrightness, ptFade, FadeOut_Limit(ptFade->nRedAdd), FadeOut_Limit(ptFade->nGreenAdd),
                 FadeOut_Limit(ptFade->nBlueAdd));
    // Ends the pair, so a second end in the same frame does nothing.
    fadeout.ptCurrent = nullptr;
}
