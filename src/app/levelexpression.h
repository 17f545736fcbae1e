// Level expressions: a short script expression over tasks of the level ("Door_12.nValue > 3",
// "this.nValue") that an object keeps with its compiled form and weak references to the tasks it
// names, so that it is compiled once and again only when one of those tasks has been deleted.
// The text is the owner's "VarString" parameter; the owner compiles (typically in
// "UpdateInternalData"), evaluates (typically in Run) and frees the record from its handlers.
#pragma once

#include "base/qtypes.h"
#include "task/qtask.h"

struct Expression;

#define LEVELEXPRESSION_MAX_TASKS 16
// Longest word of the text and longest rewritten text.
#define LEVELEXPRESSION_WORD_SIZE 128
#define LEVELEXPRESSION_TEXT_SIZE 1028

// Owners start the record zeroed.
// What a tick reads (the source, the tree and the count of held tasks) lies at the front, in one
// cache line; the source stays first, where the "VarString" parameter keeps its text.
struct LevelExpression {
    char* zSource;        // the heap text of the owner's parameter, null for none
    Expression* ptExpression;  // null when none or when the text did not parse
    int32 nQTaskRefs;
    char* zCompiled;      // the rewritten text, null while not compiled
    QTaskRef* aptQTaskRef[LEVELEXPRESSION_MAX_TASKS];
};

// Rewrites the source for the owner ("this." becomes the owner's name, a word with ".isExists"
// becomes 1, blanks and "//" comments go), holds the live tasks it names by id and parses it.
void LevelExpression_Compile(LevelExpression* ptExpression, QTask* ptOwner);
// The source exists, the compiled text is not empty and it parsed. Asked every tick by every
// placed object before it evaluates: the parsed tree is only ever made from a non-empty compiled
// text (and dropped with it), so the text itself is not read, which would cost a cache miss.
inline int LevelExpression_IsSet(const LevelExpression* ptExpression) {
    return ptExpression->zSource && ptExpression->ptExpression;
}
// The value; compiles first when never compiled or when a named task has died. 0 without one.
float LevelExpression_Evaluate(LevelExpression* ptExpression, QTask* ptOwner);
// When a held task has died: drops the references, the compiled text and the expression.
void LevelExpression_CheckTasks(LevelExpression* ptExpression);
// Releases everything, the source text included.
void LevelExpression_Free(LevelExpression* ptExpression);
