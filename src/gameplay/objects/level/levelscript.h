// Level scripts: a sequence of steps without a script file. The children of a LevelScript are its
// steps, run one after another: each tick the current step is sent "RunScript" with the record
// below until it sets the done flag, and then the next step runs in the same tick. After the last
// step the next tick starts a new pass from the first child, whose children are first told
// "UpdateInternalData" again; the sequence repeats for as long as the script lives. A step whose
// type answers no "RunScript" could never finish: it is passed over, with one warning per script.
#pragma once

#include "base/qtypes.h"
#include "task/qtask.h"

struct LevelScript {
    QTask tQTask;
    int32 nID;              // "ID": passed to every step
    QTaskRef* ptStepRef;    // the step being run; none at the start and between two passes
    uint8 isWarned;         // a step without "RunScript" has been reported
};

// The data of "RunScript": the script's ID, and the flag the step sets when it has finished.
struct LevelScriptRunScript {
    int32 nID;
    uint8 isDone;  // 0 when sent
};

void LevelScript_RegisterTaskType(void);
void LevelScript_UnregisterTaskType(void);
uint16 LevelScript_GetTypeId(void);
// "RunScript" (context: LevelScriptRunScript), owned by the root type; 512 while it does not exist.
uint16 LevelScript_GetRunScriptEvent(void);
