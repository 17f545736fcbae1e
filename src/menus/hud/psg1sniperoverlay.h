// The PSG1's scope: a sniper overlay (a child of SniperOverlay) that draws its own picture - the
// round vignette from one quarter sprite mirrored four times, a ring of 48 segments at 0.4 of the
// screen's height, four thick arms from the ring inward, the two thin hairlines and four range
// dots on each arm. It draws on "StatusDisplay" (the weapon handler's) and on the screen's "Draw"
// (an overlay holder's), seen through its own view fields.
#pragma once

#include "base/qtypes.h"

#define PSG1SNIPEROVERLAY_SIGHT "snipersight.spr"
#define PSG1SNIPEROVERLAY_DOT "psg1dot.spr"
#define PSG1SNIPEROVERLAY_QUAD_FLAGS 0x1000000u

void Psg1SniperOverlay_RegisterTaskType(void);
void Psg1SniperOverlay_UnregisterTaskType(void);
uint16 Psg1SniperOverlay_GetTaskType(void);
// The scope on a screen of W x H pixels.
void Psg1SniperOverlay_DrawScope(int32 W, int32 H);
