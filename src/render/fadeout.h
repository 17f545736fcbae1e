// Screen fades: a FadeOutStart task in the draw tree opens the frame's fade, drawing code between
// it and a later FadeOutEnd task strengthens it (FadeOut_Modulate), and the FadeOutEnd task lays
// the fade's rectangles over the whole view: a darkening one and an additive colour one. A frame
// with no FadeOut_Modulate draws nothing and queues no view.
#pragma once

#include "base/qtypes.h"
#include "render/renderqueue.h"
#include "task/qtask.h"

struct FadeOutStart {
    QTask tQTask;
    int32 nRedAdd, nGreenAdd, nBlueAdd;
    int32 nBrightness;  // 255 unchanged, 0 darkest
    RenderView tView;   // one node list
};

// Registers "FadeOutStart" and "FadeOutEnd" (their draw handlers go on the "Draw" event when it
// exists) and clears the current fade; Unregister deletes both types.
void FadeOut_RegisterTaskTypes(void);
void FadeOut_UnregisterTaskTypes(void);
QTask* FadeOutStart_New(QTask* ptParent);
QTask* FadeOutEnd_New(QTask* ptParent);
// brightness := brightness x factor >> 8 (256 keeps it); each add grows by its argument. Ignored
// without a current fade.
void FadeOut_Modulate(int32 nRedAdd, int32 nGreenAdd, int32 nBlueAdd, int32 nFactor);
// The fade's rectangles: darkening (255 - brightness) / 2 (flag 0x10) and the colour (flag 8), each
// over the view's viewport in list 0 of the fade's view, which joins the frame's view queue.
void FadeOut_Draw(int32 nBrightness, FadeOutStart* ptFade, int32 nRed, int32 nGreen, int32 nBlue);
// The draw handlers (linked to "Draw"): Start resets the fade, takes the current view's viewport
// and becomes the current fade; End draws the current fade (colours limited to 255) and clears it.
void FadeOutStart_DrawHandler(QTask* ptQTask, void* pxContext);
void FadeOutEnd_DrawHandler(QTask* ptQTask, void* pxContext);
FadeOutStart* FadeOut_GetCurrent(void);
