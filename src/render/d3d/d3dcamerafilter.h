// The Direct3D drawing of the camera filters: scan lines and line noise, surveillance bands, and
// the hand-held camera's lines and corner brackets, written as pre-transformed vertices straight
// into the shared dynamic ring buffer and drawn in batches of a few hundred vertices.
#pragma once

#include "base/qtypes.h"

// The render methods "DrawLineFilter", "DrawBandFilter" and "DrawHandiCamFilter" (a filter node).
int32 D3DCameraFilter_DrawLine(void* pxNode);
int32 D3DCameraFilter_DrawBand(void* pxNode);
int32 D3DCameraFilter_DrawHandiCam(void* pxNode);
// The depth-buffer value and the reciprocal w of a point vDepth world units in front of the camera.
void D3DCameraFilter_GetDepth(float vDepth, float* pvZ, float* pvRhw);
