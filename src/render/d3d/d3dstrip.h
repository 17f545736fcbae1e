// Vertex strips in the Direct3D mode: "QVertex:RegisterStrip" clips a strip to the current view,
// converts it into device vertices (pre-transformed, pixel centres half a pixel back, A8R8G8B8
// colour) and draws it at once or queues it; "QVertex:DrawStrip" draws a queued node with the
// device states its strip flags ask for.
#pragma once

#include "base/qtypes.h"

// Stores both methods in the Direct3D mode (the method ids must exist).
void Direct3DStrip_Install(void);
int32 Direct3DStrip_Register(void* pxStrip);
// A node draws; none ends a batch (nothing is held back here).
int32 Direct3DStrip_Draw(void* pxNode);
