// The "OffscreenBuffer" render mode: a software back end that draws into a frame of 32-bit pixels
// (0xAARRGGBB, blue in the lowest byte) in memory. It has the display methods each frame calls
// (open, close, clear, swap, clip window, blit), the two strip methods for two-vertex strips
// (filled rectangles and unscaled sprites) and, through the texture module, memory textures and
// palettes. Nothing selects it for a view; callers make a frame, set it as the target and draw.
#pragma once

#include "base/qtypes.h"

// A caller's frame: width x height pixels, row after row.
struct OffscreenFrame {
    int32 nWidth, nHeight;
    uint32* pnPixels;
};

// Creates the mode with its display methods (Display_Open does); Remove frees its slot.
void OffscreenBuffer_InstallRenderMode(void);
void OffscreenBuffer_RemoveRenderMode(void);
int32 OffscreenBuffer_GetRenderMode(void);
// Stores the mode's "QVertex:RegisterStrip" and "QVertex:DrawStrip" (the ids must exist).
void OffscreenBuffer_InstallStripMethods(void);

// Allocates width x height cleared pixels into the frame.
void OffscreenBuffer_AllocFrame(OffscreenFrame* ptFrame, int32 nWidth, int32 nHeight);
// Frees the pixels; the current target becomes empty (0 x 0, no pixels) when it is this frame.
void OffscreenBuffer_FreeFrame(OffscreenFrame* ptFrame);
// The frame becomes the target, its clip window the whole frame.
void OffscreenBuffer_SetTarget(const OffscreenFrame* ptFrame);
// Writes 0x00RRGGBB (alpha byte 0) when x, y lies inside the clip window.
void OffscreenBuffer_PutPixel(uint8 nRed, uint8 nGreen, uint8 nBlue, int32 nX, int32 nY);

// The display methods, called through the mode's slots. The clip node is a RenderViewClip (or a
// RenderClipNode: x, y, width, height first); the blit node a RenderBlitNode whose words are the
// source pitch in bytes, x, y, width, height and, in words 5 and 6, the source pixels' address.
int32 OffscreenBuffer_DisplayOpen(void* pxArgument);
int32 OffscreenBuffer_DisplayClose(void* pxArgument);
int32 OffscreenBuffer_DisplayClear(void* pxArgument);
int32 OffscreenBuffer_DisplaySwapBuffers(void* pxArgument);
int32 OffscreenBuffer_ClipWindow(void* pxNode);
int32 OffscreenBuffer_Blit(void* pxNode);
// A two-vertex strip (fatal "Strip length not supported." otherwise): drawn at once for a list
// below 0, else queued at the head of that list of the current view.
int32 OffscreenBuffer_RegisterStrip(void* pxStrip);
int32 OffscreenBuffer_DrawStrip(void* pxNode);
