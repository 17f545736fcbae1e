// Control statements: the statement reader and the interpreter's executor. The reader recurses
// once per nesting level of blocks and control statements, bounded so that a hostile script
// cannot exhaust the stack.
#include "script/control.h"

#include <cstring>

#include "base/error.h"
#include "base/mem.h"

// Builds a tree of control blocks from tokens and can run that tree directly. Parsing goes round
// in a circle: a block reads statements, a statement that starts with a keyword goes to the
// control parser, and that one reads its bodies as blocks again. Each parser starts at the
// context's current token and stops so that the next fetch gives the first token behind the
// statement. A failed parse frees what it has built and returns 0; a finished tree belongs to the
// caller, who gives it to ScriptControl_Free. The nesting count is static, so parses must not run
// at the same time.
#define SCRIPTCONTROL_MAX_NESTING 256

// Number of ScriptControl_ParseBlock calls now open, back at 0 between parses. A top-level while
// (a) b; reaches 2: one for the statement itself, one for its body.
static int32 ScriptControl_nNesting;
int64 ScriptControl_nSteps = -1;

void ScriptControl_SetStepLimit(int64 nSteps) { ScriptControl_nSteps = nSteps; }

// The result is the word's place in the table plus one, so "{" gives 1 and "if" gives 3. The order
// of the words must therefore match the SCRIPT_KEYWORD values. The comparison is exact, case
// included.
int32 ScriptControl_GetKeyword(const Token* ptToken) {
    static const char* const azKeyword[] = {"{", "}", "if", "else", "do", "while", "for"};
    for (int32 i = 0; i < (int32)Q_ARRAYSIZE(azKeyword); i++) {
        if (strcmp(ptToken->zToken, azKeyword[i]) == 0) return i + 1;
    }
    return SCRIPT_KEYWORD_NONE;
}

// The block starts zeroed, so parts not read yet are null and ScriptControl_Free can take a
// half-built block. Lists inside it still need List_Init from the caller. T must have a member
// tControlBlock, through which the type is set.
template <typename T>
static T* ScriptControl_New(int32 eBlockType) {
    T* ptBlock = (T*)MEM_ALLOC((int32)sizeof(T), 8);
    memset(ptBlock, 0, sizeof(T));
    ptBlock->tControlBlock.eBlockType = eBlockType;
    return ptBlock;
}

static ScriptStatementBlock* ScriptControl_NewStatementBlock(void) {
    ScriptStatementBlock* ptBlock = ScriptControl_New<ScriptStatementBlock>(SCRIPTCONTROLBLOCK_TYPE_STATEMENTBLOCK);
    List_Init(&ptBlock->tStatementList);
    return ptBlock;
}

// Taking the head off before freeing it keeps the loop from reading a link inside freed memory.
static void ScriptControl_FreeList(List* ptList) {
    while (Node* ptNode = List_RemoveHead(ptList)) ScriptControl_Free(reinterpret_cast<ScriptControlBlock*>(ptNode));
}

// Frees a block with everything below it; null is accepted. The type field decides which struct
// the memory is read as, so it must match the type the block was allocated with.
void ScriptControl_Free(ScriptControlBlock* ptScriptControlBlock) {
    if (!ptScriptControlBlock) return;
    switch (ptScriptControlBlock->eBlockType) {
        case SCRIPTCONTROLBLOCK_TYPE_STATEMENTBLOCK:
            ScriptControl_FreeList(&reinterpret_cast<ScriptStatementBlock*>(ptScriptControlBlock)->tStatementList);
            break;
        case SCRIPTCONTROLBLOCK_TYPE_IF: {
            ScriptIfBlock* ptIf = reinterpret_cast<ScriptIfBlock*>(ptScriptControlBlock);
            Expression_Free(ptIf->ptExpression);
            // The body is missing when parsing failed before it. The test is needed because the
            // address of a member is formed from the pointer.
            if (ptIf->ptStatementBlock) ScriptControl_Free(&ptIf->ptStatementBlock->tControlBlock);
            ScriptControl_FreeList(&ptIf->tElseIfList);
            if (ptIf->ptElseBlock) ScriptControl_Free(&ptIf->ptElseBlock->tControlBlock);
            break;
        }
        case SCRIPTCONTROLBLOCK_TYPE_ELSEIF:
        case SCRIPTCONTROLBLOCK_TYPE_WHILE: {
            ScriptConditionalBlock* ptBlock = reinterpret_cast<ScriptConditionalBlock*>(ptScriptControlBlock);
            Expression_Free(ptBlock->ptExpression);
            if (ptBlock->ptStatementBlock) ScriptControl_Free(&ptBlock->ptStatementBlock->tControlBlock);
            break;
        }
        case SCRIPTCONTROLBLOCK_TYPE_EXPRESSION:
            Expression_Free(reinterpret_cast<ScriptExpressionBlock*>(ptScriptControlBlock)->ptExpression);
            break;
        default: Error_FatalExit("Unknown block type.");
    }
    Mem_Free(ptScriptControlBlock);
}

static int ScriptControl_Next(ParseContext* ptParseContext) {
    return Token_Next(ptParseContext, &ptParseContext->tToken);
}

// The next token, or "Unexpected end of file." at the end of the text.
static int ScriptControl_NextOrEnd(ParseContext* ptParseContext) {
    if (ScriptControl_Next(ptParseContext)) return 1;
    Script_Warning("Unexpected end of file.");
    return 0;
}

static int ScriptControl_IsOpenParenthesis(ParseContext* ptParseContext) {
    return ptParseContext->tToken.zToken[0] == '(';
}

// One statement at the current token, appended to ptList; "}" is the caller's business.
static int ScriptControl_ParseStatement(ParseContext* ptParseContext, List* ptList) {
    // Keywords are tested first, so an expression cannot begin with one of these words.
    int32 eKeyword = ScriptControl_GetKeyword(&ptParseContext->tToken);
    if (eKeyword != SCRIPT_KEYWORD_NONE) return ScriptControl_ParseControl(ptParseContext, ptList, eKeyword);
    Expression* ptExpression = nullptr;
    if (!Expression_Parse(ptParseContext, &ptExpression, 0)) {
        // Only a failure that raised the error flag is reported here; another one passes up
        // without a message from this function. Nothing has been added to ptList in either case.
        if (Script_GetErrorFlag()) Script_Warning("Script error: Aborting.\n");
        return 0;
    }
    ScriptExpressionBlock* ptBlock = ScriptControl_New<ScriptExpressionBlock>(SCRIPTCONTROLBLOCK_TYPE_EXPRESSION);
    ptBlock->ptExpression = ptExpression;
    List_AddTail(ptList, &ptBlock->tControlBlock.tNode);
    return 1;
}

static int ScriptControl_ParseBlockInner(ParseContext* ptParseContext, ScriptStatementBlock** pptBlock) {
    ScriptStatementBlock* ptBlock = ScriptControl_NewStatementBlock();
    *pptBlock = nullptr;
    int isOk = 1;
    // In braces, a token is fetched after each statement and tested for "}", so "{}" gives an
    // empty block. On success the "}" stays the current token, and the caller fetches the one
    // behind it. A text that ends before the "}" fails with a warning.
    if (ScriptControl_GetKeyword(&ptParseContext->tToken) == SCRIPT_KEYWORD_LBRACE) {
        isOk = ScriptControl_NextOrEnd(ptParseContext);
        while (isOk && ScriptControl_GetKeyword(&ptParseContext->tToken) != SCRIPT_KEYWORD_RBRACE) {
            isOk = ScriptControl_ParseStatement(ptParseContext, &ptBlock->tStatementList) &&
                   ScriptControl_NextOrEnd(ptParseContext);
        }
    } else if (ScriptControl_GetKeyword(&ptParseContext->tToken) == SCRIPT_KEYWORD_RBRACE) {
        Script_Warning("Unexpected '}' in line %d", (int)Token_GetLine(ptParseContext));
        isOk = 0;
    } else {
        isOk = ScriptControl_ParseStatement(ptParseContext, &ptBlock->tStatementList);
    }
    // Frees the statements read before the failure too, since they already hang in this block's
    // list.
    if (!isOk) {
        ScriptControl_Free(&ptBlock->tControlBlock);
        return 0;
    }
    *pptBlock = ptBlock;
    return 1;
}

int ScriptControl_ParseBlock(ParseContext* ptParseContext, ScriptStatementBlock** pptScriptStatementBlock) {
    *pptScriptStatementBlock = nullptr;
    // The check comes before the count goes up, so 256 blocks may be open at once and the 257th is
    // refused.
    if (ScriptControl_nNesting >= SCRIPTCONTROL_MAX_NESTING) {
        Script_Warning("Statements nested too deeply in line %d", (int)Token_GetLine(ptParseContext));
        return 0;
    }
    ScriptControl_nNesting++;
    int isOk = ScriptControl_ParseBlockInner(ptParseContext, pptScriptStatementBlock);
    // Runs after a failure as well. Otherwise each broken script would use up part of the limit
    // for the scripts after it.
    ScriptControl_nNesting--;
    return isOk;
}

// The keyword must still be the current token, because a "{" is read again by
// ScriptControl_ParseBlock. Only a complete block is appended, so a failure leaves ptList as it
// was.
int ScriptControl_ParseControl(ParseContext* ptParseContext, List* ptList, int32 eKeyword) {
    ScriptControlBlock* ptBlock = nullptr;
    switch (eKeyword) {
        case SCRIPT_KEYWORD_LBRACE: {
            ScriptStatementBlock* ptStatementBlock = nullptr;
            if (!ScriptControl_ParseBlock(ptParseContext, &ptStatementBlock)) return 0;
            ptBlock = &ptStatementBlock->tControlBlock;
            break;
        }
        case SCRIPT_KEYWORD_IF:
            if (!ScriptControl_ParseIf(ptParseContext, &ptBlock)) return 0;
            break;
        case SCRIPT_KEYWORD_WHILE:
            if (!ScriptControl_ParseWhile(ptParseContext, &ptBlock)) return 0;
            break;
        case SCRIPT_KEYWORD_ELSE:
            Script_Warning("'else' without matching 'if' in line %d", (int)Token_GetLine(ptParseContext));
            return 0;
        // ScriptControl_ParseBlock deals with "}" before it asks for a statement, so this case
        // answers other callers.
        case SCRIPT_KEYWORD_RBRACE:
            Script_Warning("Unexpected '}' in line %d", (int)Token_GetLine(ptParseContext));
            return 0;
        default:  // do, for: reserved
            Script_Warning("Syntax error in line %d", (int)Token_GetLine(ptParseContext));
            return 0;
    }
    List_AddTail(ptList, &ptBlock->tNode);
    return 1;
}

// "(" condition ")" block, at the token after the keyword; the block of a while or else-if part.
static int ScriptControl_ParseConditionAndBlock(ParseContext* ptParseContext, ScriptConditionalBlock* ptBlock) {
    // A missing "(" fails without a message.
    if (!ScriptControl_IsOpenParenthesis(ptParseContext)) return 0;
    if (!Expression_ParseNext(ptParseContext, &ptBlock->ptExpression)) return 0;
    // Moves past the end of the condition to the first token of the body, which
    // ScriptControl_ParseBlock needs as the current one.
    if (!ScriptControl_NextOrEnd(ptParseContext)) return 0;
    return ScriptControl_ParseBlock(ptParseContext, &ptBlock->ptStatementBlock);
}

int ScriptControl_ParseIf(ParseContext* ptParseContext, ScriptControlBlock** pptScriptControlBlock) {
    ScriptIfBlock* ptIf = ScriptControl_New<ScriptIfBlock>(SCRIPTCONTROLBLOCK_TYPE_IF);
    List_Init(&ptIf->tElseIfList);
    *pptScriptControlBlock = nullptr;
    // The if part has the same shape as an else-if part: read it as one, then move it over.
    ScriptConditionalBlock tThen = {};
    int isOk = ScriptControl_NextOrEnd(ptParseContext) && ScriptControl_ParseConditionAndBlock(ptParseContext, &tThen);
    // Moved over even when the read failed: tThen is a local, and the cleanup below reaches its
    // condition and body only through ptIf.
    ptIf->ptExpression = tThen.ptExpression;
    ptIf->ptStatementBlock = tThen.ptStatementBlock;
    // An else goes to the nearest if, because the inner call looks for one before it returns. In
    // if (a) if (b) x; else y; the y belongs to (b).
    while (isOk) {
        // The statement ends at the end of the text, or at a token other than else (read again).
        if (!ScriptControl_Next(ptParseContext)) break;
        if (ScriptControl_GetKeyword(&ptParseContext->tToken) != SCRIPT_KEYWORD_ELSE) {
            // The token already belongs to the next statement, and the caller will fetch it.
            // Without the push-back, if (a) b; c; would lose its c.
            Token_PushBack(ptParseContext);
            break;
        }
        if (!(isOk = ScriptControl_NextOrEnd(ptParseContext))) break;
        if (ScriptControl_GetKeyword(&ptParseContext->tToken) != SCRIPT_KEYWORD_IF) {
            // A plain else ends the chain. A second else after it is then read as a new statement
            // and reported as having no matching if.
            isOk = ScriptControl_ParseBlock(ptParseContext, &ptIf->ptElseBlock);
            break;
        }
        ScriptConditionalBlock* ptElseIf = ScriptControl_New<ScriptConditionalBlock>(SCRIPTCONTROLBLOCK_TYPE_ELSEIF);
        // Appended before it is filled, so that a failure in its condition or body frees it
        // together with ptIf.
        List_AddTail(&ptIf->tElseIfList, &ptElseIf->tControlBlock.tNode);
        isOk = ScriptControl_NextOrEnd(ptParseContext) && ScriptControl_ParseConditionAndBlock(ptParseContext, ptElseIf);
    }
    if (!isOk || !ptIf->ptStatementBlock) {
        ScriptControl_Free(&ptIf->tControlBlock);
        return 0;
    }
    *pptScriptControlBlock = &ptIf->tControlBlock;
    return 1;
}

int ScriptControl_ParseWhile(ParseContext* ptParseContext, ScriptControlBlock** pptScriptControlBlock) {
    ScriptConditionalBlock* ptWhile = ScriptControl_New<ScriptConditionalBlock>(SCRIPTCONTROLBLOCK_TYPE_WHILE);
    *pptScriptControlBlock = nullptr;
    // Every failure here is silent, the end of the text included.
    int isOk = ScriptControl_Next(ptParseContext) && ScriptControl_IsOpenParenthesis(ptParseContext) &&
               Expression_ParseNext(ptParseContext, &ptWhile->ptExpression) && ScriptControl_Next(ptParseContext) &&
               ScriptControl_ParseBlock(ptParseContext, &ptWhile->ptStatementBlock);
    // A condition that was read before the body failed is freed along with the block.
    if (!isOk) {
        ScriptControl_Free(&ptWhile->tControlBlock);
        return 0;
    }
    *pptScriptControlBlock = &ptWhile->tControlBlock;
    return 1;
}

// Every statement asks ScriptControl_Step first and is skipped when it returns 0. The caller gets
// no sign of that: a statement list goes on to its next node, which asks again.
void ScriptControl_Execute(ScriptControlBlock* ptScriptControlBlock) {
    if (!ScriptControl_Step()) return;
    switch (ptScriptControlBlock->eBlockType) {
        case SCRIPTCONTROLBLOCK_TYPE_STATEMENTBLOCK: {
            List* ptList = &reinterpret_cast<ScriptStatementBlock*>(ptScriptControlBlock)->tStatementList;
            for (Node* ptNode = List_First(ptList); ptNode; ptNode = List_Next(ptNode)) {
                ScriptControl_Execute(reinterpret_cast<ScriptControlBlock*>(ptNode));
            }
            break;
        }
        case SCRIPTCONTROLBLOCK_TYPE_IF: {
            ScriptIfBlock* ptIf = reinterpret_cast<ScriptIfBlock*>(ptScriptControlBlock);
            // Conditions are evaluated in order up to the first nonzero one; those after it are
            // not evaluated, so their side effects do not happen.
            if (Expression_EvaluateInt(ptIf->ptExpression)) {
                ScriptControl_Execute(&ptIf->ptStatementBlock->tControlBlock);
                break;
            }
            for (Node* ptNode = List_First(&ptIf->tElseIfList); ptNode; ptNode = List_Next(ptNode)) {
                ScriptConditionalBlock* ptElseIf = reinterpret_cast<ScriptConditionalBlock*>(ptNode);
                if (Expression_EvaluateInt(ptElseIf->ptExpression)) {
                    ScriptControl_Execute(&ptElseIf->ptStatementBlock->tControlBlock);
                    // A break here would leave just the for loop and go on into the else block.
                    return;
                }
            }
            if (ptIf->ptElseBlock) ScriptControl_Execute(&ptIf->ptElseBlock->tControlBlock);
            break;
        }
        case SCRIPTCONTROLBLOCK_TYPE_WHILE: {
            ScriptConditionalBlock* ptWhile = reinterpret_cast<ScriptConditionalBlock*>(ptScriptControlBlock);
            // The loop asks for a step on each turn, on top of those its body asks for. If all are
            // granted, while (a) {} with three turns asks 7 times: once on entry, then for each
            // turn once here and once for the empty block. The last test, which is false, asks for
            // none. A refused step ends the loop although the condition holds.
            while (Expression_EvaluateInt(ptWhile->ptExpression) && ScriptControl_Step()) {
                ScriptControl_Execute(&ptWhile->ptStatementBlock->tControlBlock);
            }
            break;
        }
        case SCRIPTCONTROLBLOCK_TYPE_EXPRESSION:
            // The value is dropped; the expression is evaluated for its effects, such as an
            // assignment or a call.
            Expression_EvaluateInt(reinterpret_cast<ScriptExpressionBlock*>(ptScriptControlBlock)->ptExpression);
            break;
        default: Error_FatalExit("Unknown block type.");
    }
}
