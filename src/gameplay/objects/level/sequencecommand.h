// Sequence commands: a level designer's sequence of steps without a script file. Sibling
// SequenceCommand tasks under one parent form a sequence; the first of them is its head, and each
// tick the head runs its current command: a command whose "IsRun Expression" holds evaluates its
// "Run Expression" and, when its "IsNext Expression" holds, its "Next Expression", which chooses
// the next command with the native SequenceCommand_SetCommand (the next sibling, a level task id,
// or stop). The head keeps the current command (saved) and whether the sequence has stopped.
#pragma once

#include "app/levelexpression.h"
#include "base/qtypes.h"
#include "task/qtask.h"

#define SEQUENCECOMMAND_NEXT (-2)
#define SEQUENCECOMMAND_STOP (-1)

struct SequenceCommand {
    QTask tQTask;
    LevelExpression tIsRun;
    LevelExpression tRun;
    LevelExpression tIsNext;
    LevelExpression tNext;
    QTaskRef* ptQTaskRef;  // on the head: the current command; none means the head itself
    uint8 isExploded;      // on the head: the sequence has stopped for good
};

void SequenceCommand_RegisterTaskType(void);
void SequenceCommand_UnregisterTaskType(void);
uint16 SequenceCommand_GetTypeId(void);
// "RunSequenceCommand" (no context): the head sends it to its current command.
uint16 SequenceCommand_GetRunEvent(void);
