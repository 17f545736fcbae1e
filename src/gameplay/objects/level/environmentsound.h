// Environment sounds: the ambience of a level. It starts the rain sound ("Ambient rain sound", at
// the rain level, 0 at the start) when it is made, and with "Ecco on" it measures the walls
// beside the listener every tick: a wall found to the left or right lifts that side's echo level
// of the wall's distance band to 1.0, and every level falls back to 0 over 90 ticks.
//
// The listener is the game's view: the game hands its position and orientation to
// EnvironmentSound_SetListener when a level's view is set up (and null when it goes).
#pragma once

#include "base/qtypes.h"
#include "task/qtask.h"

#define ENVIRONMENTSOUND_SIDES 2  // 0 left, 1 right of the listener
#define ENVIRONMENTSOUND_BANDS 4  // up to 1 m, 2 m, 3 to 4 m, 5 to 10 m
// How far the probe looks to each side: 10 m.
#define ENVIRONMENTSOUND_PROBE_LENGTH 40960.0
// What a level loses each tick: from 1 to 0 in 90 ticks.
#define ENVIRONMENTSOUND_ECHO_FALL 0.011111111f

struct EnvironmentSound {
    QTask tQTask;
    uint8 isEccoOn;       // "Ecco on": the echo probe runs
    uint8 isRainOn;       // "Rain on", "Sea on", "Wind on": the editor's switches
    uint8 isSeaOn;
    uint8 isWindOn;
    char zRainSound[16];  // "Ambient rain sound"
    float vRainLevel;     // the rain sound's volume
    QTaskRef* ptRainSoundRef;
    float avEcho[ENVIRONMENTSOUND_SIDES][ENVIRONMENTSOUND_BANDS];  // 0..1
};

void EnvironmentSound_RegisterTaskType(void);
void EnvironmentSound_UnregisterTaskType(void);
uint16 EnvironmentSound_GetTypeId(void);
// The listener the echo probe measures from: its position (3 doubles) and orientation (a 3 x 3
// matrix, row by row, and a counter); the probe looks along the matrix's first column (the
// listener's right) laid level. Null for none: the probe then only lets the levels fall.
void EnvironmentSound_SetListener(const double* pvPosition, const float* pvOrientation);
// The band of a wall d whole metres away (truncated): 0 up to 1 m, 1 at 2 m, 2 at 3 or 4 m, 3 beyond.
int32 EnvironmentSound_GetBand(int32 nMetres);
