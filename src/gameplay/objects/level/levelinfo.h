// Level info: an empty marker that a level's object file may place. It has the task header alone,
// no parameters and no behaviour; the editor writes it back with the level like any placed object.
#pragma once

#include "base/qtypes.h"
#include "task/qtask.h"

struct LevelInfo {
    QTask tQTask;
};

void LevelInfo_RegisterTaskType(void);
void LevelInfo_UnregisterTaskType(void);
uint16 LevelInfo_GetTypeId(void);
