// The mission computer's screen filter, the render method "DrawComputerFilter": faint scan lines
// over the device's pages, and on a cracked screen a flicker that now and then switches the
// screen between its two states (the caller hears the switch). The Direct3D mode installs it.
#pragma once

#include "base/qtypes.h"

// The method's body: pxArgument points to the int32 broken-screen flag (0 whole, 1 or 2 cracked),
// which a cracked screen's flicker may switch between 1 and 2. Returns 1 when it switched.
int32 ComputerFilter_Draw(void* pxArgument);
// Ticks between two switches of a cracked screen.
enum { COMPUTERFILTER_FLICKER_PERIOD = 150 };
// Starts the flicker count anew (a new level).
void ComputerFilter_Reset(void);
