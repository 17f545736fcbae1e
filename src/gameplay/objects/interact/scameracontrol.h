// The security camera control terminal: a terminal that stands for the cameras' control desk and
// adds a detection flag, computed every tick from its "Detection Expression". Level expressions
// read "<name>.isDetection" to decide whether the cameras raise the alarm; a destroyed desk
// detects nothing, and an empty expression leaves the flag at its saved value.
#pragma once

#include "gameplay/objects/interact/terminal.h"

struct SCameraControl {
    Terminal tTerminal;
    LevelExpression tDetection;  // "Detection Expression"
    uint8 isDetection;
    uint8 isSymbolRegistered;
};

void SCameraControl_RegisterTaskType(void);
void SCameraControl_UnregisterTaskType(void);
uint16 SCameraControl_GetTaskType(void);
