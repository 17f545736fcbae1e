// The menus' moving background: three layers of thin light-blue lines (a square grid, two sets of
// straight strokes and circles), each turning and breathing in size at its own rate. A task of the
// screen's draw pass; it counts ticks and draws every layer twice, one tick of motion apart.
#pragma once

#include "base/qtypes.h"
#include "task/qtask.h"

struct BackgroundFX {
    QTask tQTask;
    float vTime;  // ticks since creation
};

// A layer's transform: (x, y) is drawn at (m0 x + m2 y + tx, m1 x + m3 y + ty).
struct BackgroundFXLayer {
    float m0, m1, m2, m3;
    float tx, ty;
    float s;
};

void BackgroundFX_RegisterTaskType(void);
void BackgroundFX_UnregisterTaskType(void);
uint16 BackgroundFX_GetType(void);
BackgroundFX* BackgroundFX_New(QTask* ptParent);
void BackgroundFX_Delete(BackgroundFX* ptFX);
// The transform of layer 0..2 at time t.
BackgroundFXLayer BackgroundFX_GetLayer(int32 nLayer, float vTime);
// The segments of a circle of radius r drawn at scale s: r s 0.31415927 truncated, at most 40.
int32 BackgroundFX_CircleSegments(float vRadius, float vScale);
// Queues the strips of the three layers at time t; answers how many strips were queued.
int32 BackgroundFX_DrawLayers(float vTime);
// The strips a layer's set makes (line strips: lines, circles, grid lines).
int32 BackgroundFX_CountStrips(int32 nLayer, float vTime);
