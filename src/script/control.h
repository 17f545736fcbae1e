// Control statements: blocks in braces, if / else if / else, while, and expression statements,
// read into a small tree of control blocks above the expression trees; executed directly by the
// interpreter and written as assembly text by the compiler.
#pragma once

#include "base/list.h"
#include "script/expression.h"
#include "script/token.h"

#define SCRIPTCONTROLBLOCK_TYPE_STATEMENTBLOCK 1
#define SCRIPTCONTROLBLOCK_TYPE_IF 2
#define SCRIPTCONTROLBLOCK_TYPE_ELSEIF 3
#define SCRIPTCONTROLBLOCK_TYPE_WHILE 4
#define SCRIPTCONTROLBLOCK_TYPE_EXPRESSION 7

// Keywords, recognised by the current token's text whatever its class.
#define SCRIPT_KEYWORD_NONE 0
#define SCRIPT_KEYWORD_LBRACE 1
#define SCRIPT_KEYWORD_RBRACE 2
#define SCRIPT_KEYWORD_IF 3
#define SCRIPT_KEYWORD_ELSE 4
#define SCRIPT_KEYWORD_DO 5
#define SCRIPT_KEYWORD_WHILE 6
#define SCRIPT_KEYWORD_FOR 7

// The header of every block: its link in the parent's list and its kind.
struct ScriptControlBlock {
    Node tNode;
    int32 eBlockType;
};

struct ScriptStatementBlock {
    ScriptControlBlock tControlBlock;
    List tStatementList;
};

struct ScriptIfBlock {
    ScriptControlBlock tControlBlock;
    Expression* ptExpression;
    ScriptStatementBlock* ptStatementBlock;
    List tElseIfList;
    ScriptStatementBlock* ptElseBlock;  // null without else
};

// An else-if part, and also a while statement: a condition and a block.
struct ScriptConditionalBlock {
    ScriptControlBlock tControlBlock;
    Expression* ptExpression;
    ScriptStatementBlock* ptStatementBlock;
};

struct ScriptExpressionBlock {
    ScriptControlBlock tControlBlock;
    Expression* ptExpression;
};

// Reads one statement, or a block in braces when the current token is "{".
int ScriptControl_ParseBlock(ParseContext* ptParseContext, ScriptStatementBlock** pptScriptStatementBlock);
// Reads a statement that begins with a keyword into ptList.
int ScriptControl_ParseControl(ParseContext* ptParseContext, List* ptList, int32 eKeyword);
int ScriptControl_ParseIf(ParseContext* ptParseContext, ScriptControlBlock** pptScriptControlBlock);
int ScriptControl_ParseWhile(ParseContext* ptParseContext, ScriptControlBlock** pptScriptControlBlock);
// The keyword of the current token.
int32 ScriptControl_GetKeyword(const Token* ptToken);
// Runs a block (interpreter).
void ScriptControl_Execute(ScriptControlBlock* ptScriptControlBlock);
// Frees a block with everything below it.
void ScriptControl_Free(ScriptControlBlock* ptScriptControlBlock);
// A bound on the statements and loop passes executed, for tools that run untrusted text with
// nothing to stop an endless loop (fuzzing); -1, the default, is no bound. Once the bound is used
// up, execution returns at once until a new bound is set.
void ScriptControl_SetStepLimit(int64 nSteps);
// Counts one step against the bound: statements, loop passes, assignments and native calls (an
// assignment evaluates its right side twice, so chained assignments double the work per link).
// False once the bound is used up. Inline: the interpreter's hot paths call it.
extern int64 ScriptControl_nSteps;  // -1: no bound
inline int ScriptControl_Step(void) {
    if (ScriptControl_nSteps < 0) return 1;
    if (ScriptControl_nSteps == 0) return 0;
    ScriptControl_nSteps--;
    return 1;
}
