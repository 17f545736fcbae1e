// The filter of the AI's line-of-sight traces ("AIDetection_LineOfSight"): its context starts with
// the result byte (1: the visited object blocks the sight) and names the two tasks the trace leaves
// out (the looker and what it looks at). Ladders block the sight unless they are one of the two;
// glass never blocks it; the ladders' own activation trace uses the same filter.
#pragma once

#include "base/qtypes.h"

struct QTask;

struct SightFilterRecord {
    uint8 bResult;
    QTask* aptLeaveOut[2];
};

// The event's id (made on first use when the AI has not made it).
uint16 SightFilter_GetEvent(void);
