// The mission computer's screen filter (see computerfilter.h). The look: every fourth row a dark
// green line at low alpha, as the device's display shows its rows; a cracked screen switches its
// state every COMPUTERFILTER_FLICKER_PERIOD calls (one call a drawn frame).
#include "render/computerfilter.h"

#include "render/display.h"
#include "render/draw2d.h"

static struct {
    int32 nCalls = 0;
} computerfilter;

void ComputerFilter_Reset(void) { computerfilter.nCalls = 0; }

int32 ComputerFilter_Draw(void* pxArgument) {
    const DisplayMode* ptMode = Display_GetMode();
    const float W = ptMode && ptMode->nWidth > 0 ? (float)ptMode->nWidth : 640.0f;
    const float H = ptMode && ptMode->nHeight > 0 ? (float)ptMode->nHeight : 480.0f;
    for (float y = 0.0f; y < H; y += 4.0f)
        Draw2D_RectZW(0.0f, y, W, 1.0f, 0.0f, 24.0f, 0.0f, 0.25f, 3.0f, 0x80000 | 0x40000000u, 0);  // drawn in order
    int32* pisBroken = static_cast<int32*>(pxArgument);
    if (!pisBroken || !*pisBroken) return 0;
    if (++computerfilter.nCalls < COMPUTERFILTER_FLICKER_PERIOD) return 0;
    computerfilter.nCalls = 0;
    *pisBroken = *pisBroken == 1 ? 2 : 1;
    return 1;
}
