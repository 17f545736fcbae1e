// The graphics-capabilities viewer: an editor task that answers PrintQTaskInfo with the
// capabilities of the display, as the current render mode's "GetGFXCaps" writes them.
#pragma once

#include "base/qtypes.h"

void GFXCapsViewer_RegisterTaskType(void);
void GFXCapsViewer_UnregisterTaskType(void);
uint16 GFXCapsViewer_GetType(void);
