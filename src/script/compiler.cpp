// The compiler driver: reads a whole script into control blocks and writes it as assembly text for
// the assembler. Labels take their numbers from a counter that each compilation starts again at 1,
// so the same source gives the same text on every run and machine. All trees of a compilation live
// until its end.
#include "script/compiler.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/error.h"
#include "base/file.h"
#include "base/mem.h"
#include "script/scriptinternal.h"

// Turns script source into assembly text, one top-level statement at a time: a statement is parsed
// into a tree, its code is appended to the output string at once, and the next token is read. The
// writers walk the tree recursively, with expressions emitted operands first, as a stack machine
// needs. The error count, label counter and opcode fields are static, so two compilations must not
// run at the same time. The in-memory driver sets them up, so a writer called directly relies on
// an earlier compilation having built the fields. The file driver wraps the in-memory one and
// removes the output again if writing it fails.
static ScriptOutput ScriptCompiler_tOutput;

// Set to 0 by both drivers and raised by ScriptCompiler_Error, so after a run it still holds the
// count of the last compilation.
static int32 ScriptCompiler_nErrors;
// One sequence serves every label prefix. A number may appear under two prefixes, such as WL and
// WE of one loop, because the prefix is part of the label's name.
static uint32 ScriptCompiler_nNextLabel;
// Opcode fields: 11 blanks, the mnemonic, blanks up to 19 characters.
static char ScriptCompiler_azOpcodeField[SCRIPTCOMPILER_OPCODES][SCRIPTCOMPILER_FIELD_SIZE + 1];
static char ScriptCompiler_zContinuation[SCRIPTCOMPILER_CONTINUATION + 1];

/*
==============================================================================
CALLBACKS AND REPORTS
==============================================================================
*/

void ScriptCompiler_Init(void) { ScriptCompiler_tOutput = {}; }

// Nothing to release here: the trees, the token context and the stream are freed by the
// compilation that made them.
void ScriptCompiler_Exit(void) {}

SCRIPT_OUTPUT_SETTERS(ScriptCompiler, ScriptCompiler_tOutput)

// Nobody to tell about a compile error: the program cannot go on as if it compiled.
static void ScriptCompiler_Fatal(const char* zText) { Error_FatalExit("%s", zText); }

// The count goes up before the text is sent, so an error is already counted while its callback
// runs.
void ScriptCompiler_Error(const char* zFormat, ...) {
    ScriptCompiler_nErrors++;
    va_list tArgs;
    va_start(tArgs, zFormat);
    ScriptOutput_Send(&ScriptCompiler_tOutput.tError, ScriptCompiler_Fatal, zFormat, tArgs);
    va_end(tArgs);
}

void ScriptCompiler_Debug(const char* zFormat, ...) {
    va_list tArgs;
    va_start(tArgs, zFormat);
    ScriptOutput_Send(&ScriptCompiler_tOutput.tDebug, nullptr, zFormat, tArgs);
    va_end(tArgs);
}

/*
==============================================================================
TEXT LAYOUT
==============================================================================
*/

static void ScriptCompiler_BuildTables(void) {
    // The mnemonic gets at most 19 - 11 = 8 characters, so the copy ends at the terminator and
    // cannot overwrite it. A mnemonic of four letters fills positions 11 to 14 and leaves four
    // blanks before the operand.
    for (int32 eOpcode = 0; eOpcode < SCRIPTCOMPILER_OPCODES; eOpcode++) {
        char* zField = ScriptCompiler_azOpcodeField[eOpcode];
        memset(zField, ' ', SCRIPTCOMPILER_FIELD_SIZE);
        zField[SCRIPTCOMPILER_FIELD_SIZE] = 0;
        const char* zMnemonic = QVM_GetMnemonic(eOpcode);
        size_t nLength = strnlen(zMnemonic, SCRIPTCOMPILER_FIELD_SIZE - 11);
        memcpy(zField + 11, zMnemonic, nLength);
    }
    memset(ScriptCompiler_zContinuation, ' ', SCRIPTCOMPILER_CONTINUATION);
    ScriptCompiler_zContinuation[SCRIPTCOMPILER_CONTINUATION] = 0;
}

// The order of calls to this function decides the numbers in the text, so moving a call in a
// writer changes the output for the same source.
static uint32 ScriptCompiler_NewLabel(void) { return ScriptCompiler_nNextLabel++; }

// An instruction line: the opcode field, then the operand text directly.
static void ScriptCompiler_WriteInstruction(std::string* ptOut, int32 eOpcode, const char* zOperand = "") {
    // The opcode indexes the table unchecked and must be below SCRIPTCOMPILER_OPCODES. Without an
    // operand the line keeps the field's trailing blanks.
    ptOut->append(ScriptCompiler_azOpcodeField[eOpcode]);
    ptOut->append(zOperand);
    ptOut->push_back('\n');
}

// The number is padded to eight uppercase hex digits: label 26 with prefix "AC" becomes
// AC0000001A. The longest prefixes used here have three letters, so a label takes 11 characters
// and a terminator, well within the callers' 32 bytes.
static void ScriptCompiler_FormatLabel(char* zOut, size_t nSize, const char* zPrefix, uint32 nLabel) {
    snprintf(zOut, nSize, "%s%08X", zPrefix, nLabel);
}

static void ScriptCompiler_WriteBranch(std::string* ptOut, int32 eOpcode, const char* zPrefix, uint32 nLabel) {
    char zLabel[32];
    ScriptCompiler_FormatLabel(zLabel, sizeof(zLabel), zPrefix, nLabel);
    ScriptCompiler_WriteInstruction(ptOut, eOpcode, zLabel);
}

// A label starts at the first position of its own line, unlike an instruction, and names the place
// of whatever is written next.
static void ScriptCompiler_WriteLabel(std::string* ptOut, const char* zPrefix, uint32 nLabel) {
    char zLabel[32];
    ScriptCompiler_FormatLabel(zLabel, sizeof(zLabel), zPrefix, nLabel);
    ptOut->append(zLabel);
    ptOut->append(":\n");
}

// A string constant in double quotes, with the escapes the assembler reads back.
static void ScriptCompiler_QuoteString(std::string* ptOut, const char* zText) {
    ptOut->push_back('"');
    // Characters outside the five cases are copied as they are, other control characters included.
    // The text a"b comes out as "a\"b".
    for (const char* pc = zText; *pc; pc++) {
        switch (*pc) {
            case '"': ptOut->append("\\\""); break;
            case '\\': ptOut->append("\\\\"); break;
            case '\n': ptOut->append("\\n"); break;
            case '\t': ptOut->append("\\t"); break;
            case '\r': ptOut->append("\\r"); break;
            default: ptOut->push_back(*pc); break;
        }
    }
    ptOut->push_back('"');
}

// Maps both the binary and the unary operators. The comma has no opcode and must be handled by the
// caller, since a token missing from this table ends the program.
static int32 ScriptCompiler_GetOperatorOpcode(int32 eOperator) {
    switch (eOperator) {
        case QSCRIPT_TOKEN_ADD: return QVM_OP_ADD;
        case QSCRIPT_TOKEN_SUB: return QVM_OP_SUB;
        case QSCRIPT_TOKEN_MUL: return QVM_OP_MUL;
        case QSCRIPT_TOKEN_DIV: return QVM_OP_DIV;
        case QSCRIPT_TOKEN_SHL: return QVM_OP_SHL;
        case QSCRIPT_TOKEN_SHR: return QVM_OP_SHR;
        case QSCRIPT_TOKEN_AND: return QVM_OP_AND;
        case QSCRIPT_TOKEN_OR: return QVM_OP_OR;
        case QSCRIPT_TOKEN_XOR: return QVM_OP_XOR;
        case QSCRIPT_TOKEN_LAND: return QVM_OP_LAND;
        case QSCRIPT_TOKEN_LOR: return QVM_OP_LOR;
        case QSCRIPT_TOKEN_EQ: return QVM_OP_EQ;
        case QSCRIPT_TOKEN_NE: return QVM_OP_NE;
        case QSCRIPT_TOKEN_LT: return QVM_OP_LT;
        case QSCRIPT_TOKEN_LE: return QVM_OP_LE;
        case QSCRIPT_TOKEN_GT: return QVM_OP_GT;
        case QSCRIPT_TOKEN_GE: return QVM_OP_GE;
        case QSCRIPT_TOKEN_ASSIGN: return QVM_OP_ASSIGN;
        case QSCRIPT_TOKEN_PLUS: return QVM_OP_PLUS;
        case QSCRIPT_TOKEN_MINUS: return QVM_OP_MINUS;
        case QSCRIPT_TOKEN_INV: return QVM_OP_INV;
        case QSCRIPT_TOKEN_NOT: return QVM_OP_NOT;
        default: Error_FatalExit("Unknown operator in expression.");
    }
}

/*
==============================================================================
CODE OF EXPRESSIONS AND STATEMENTS
==============================================================================
*/

// A call: the argument labels in the CALL operand (a new line with 20 blanks before the sixth,
// eleventh, ... label), a branch over the arguments, and each argument's code ending in BRK. The
// machine runs an argument's code when the native asks for it.
static void ScriptCompiler_WriteCall(std::string* ptOut, ScriptArgList* ptArgList) {
    // All numbers are drawn before any argument is written, because the CALL operand names the
    // labels ahead of their code. Nested calls take later numbers: f(a, g(b)) at the start of a
    // script gives f the arguments 1 and 2 and the end label 3, then g gets argument 4 and end
    // label 5.
    std::vector<uint32> anLabel;
    for (int32 i = 0; i < ptArgList->nArguments; i++) anLabel.push_back(ScriptCompiler_NewLabel());
    uint32 nEnd = ScriptCompiler_NewLabel();
    // A call without arguments gets the operand "()", and its branch then leads to the label right
    // behind it. A growing string is used because the number of arguments has no bound here.
    std::string zOperand = "(";
    char zLabel[32];
    for (size_t i = 0; i < anLabel.size(); i++) {
        if (i > 0) {
            zOperand.append(", ");
            if (i % 5 == 0) {
                zOperand.push_back('\n');
                zOperand.append(ScriptCompiler_zContinuation);
            }
        }
        ScriptCompiler_FormatLabel(zLabel, sizeof(zLabel), "Arg", anLabel[i]);
        zOperand.append(zLabel);
    }
    zOperand.push_back(')');
    ScriptCompiler_WriteInstruction(ptOut, QVM_OP_CALL, zOperand.c_str());
    // Without this branch the machine would run on from the CALL into the code of the first
    // argument.
    ScriptCompiler_WriteBranch(ptOut, QVM_OP_BRA, "AC", nEnd);
    for (size_t i = 0; i < anLabel.size(); i++) {
        ScriptCompiler_WriteLabel(ptOut, "Arg", anLabel[i]);
        ScriptCompiler_WriteExpression(ptOut, ptArgList->aptExpression[i]);
        // BRK ends the argument's code; without it, execution would run on into the next
        // argument's label.
        ScriptCompiler_WriteInstruction(ptOut, QVM_OP_BRK);
    }
    ScriptCompiler_WriteLabel(ptOut, "AC", nEnd);
}

// Writes the tree in postorder, so that an operator finds its operands already on the stack. A
// null tree writes nothing, which lets the operator case pass an absent operand without a test.
void ScriptCompiler_WriteExpression(std::string* ptOut, Expression* ptExpression) {
    if (!ptExpression) return;
    // Holds numbers only. The longest %f text, a negative double with 309 digits before the point,
    // takes 317 characters. Strings have no such bound and go through std::string instead.
    char zOperand[512];
    switch (ptExpression->eType) {
        case QEXPRESSION_TYPE_INT:
            snprintf(zOperand, sizeof(zOperand), "%d", (int)ptExpression->uValue.nValue);
            ScriptCompiler_WriteInstruction(ptOut, QVM_OP_PUSH, zOperand);
            break;
        case QEXPRESSION_TYPE_FLOAT:
            // Six decimals: precision beyond them is lost, as the assembler reads them.
            snprintf(zOperand, sizeof(zOperand), "%f", ptExpression->uValue.vValue);
            ScriptCompiler_WriteInstruction(ptOut, QVM_OP_PUSHF, zOperand);
            break;
        case QEXPRESSION_TYPE_STRING: {
            std::string zQuoted;
            ScriptCompiler_QuoteString(&zQuoted, ptExpression->uValue.zValue);
            ScriptCompiler_WriteInstruction(ptOut, QVM_OP_PUSHS, zQuoted.c_str());
            break;
        }
        case QEXPRESSION_TYPE_IDENTIFIER:
            // The name is pushed first, with or without a call. An argument list that is present
            // makes it a call even when it holds no arguments.
            ScriptCompiler_WriteInstruction(ptOut, QVM_OP_PUSHI, ptExpression->zName);
            if (ptExpression->uValue.tExpressionSymbolContext.ptArgList) {
                ScriptCompiler_WriteCall(ptOut, ptExpression->uValue.tExpressionSymbolContext.ptArgList);
            }
            break;
        // A wrapped expression adds no instruction, since the order of the code already carries
        // the grouping.
        case QEXPRESSION_TYPE_EXPRESSION: ScriptCompiler_WriteExpression(ptOut, ptExpression->uValue.ptExpression); break;
        case QEXPRESSION_TYPE_CONDITIONAL: {
            // Both numbers are drawn before the parts are written, so nested conditionals get
            // higher ones. With labels 1 and 2 the layout is: condition, BF CBF00000001, left
            // part, BRA CON00000002, CBF00000001:, right part, CON00000002:. One of the two parts
            // runs, so one value is left.
            uint32 nFalse = ScriptCompiler_NewLabel();
            uint32 nEnd = ScriptCompiler_NewLabel();
            ScriptCompiler_WriteExpression(ptOut, ptExpression->uValue.ptExpression);
            ScriptCompiler_WriteBranch(ptOut, QVM_OP_BF, "CBF", nFalse);
            ScriptCompiler_WriteExpression(ptOut, ptExpression->ptLeft);
            ScriptCompiler_WriteBranch(ptOut, QVM_OP_BRA, "CON", nEnd);
            ScriptCompiler_WriteLabel(ptOut, "CBF", nFalse);
            ScriptCompiler_WriteExpression(ptOut, ptExpression->ptRight);
            ScriptCompiler_WriteLabel(ptOut, "CON", nEnd);
            break;
        }
        case QEXPRESSION_TYPE_OPERATOR:
            // Both operands of && and || are always evaluated in compiled code.
            ScriptCompiler_WriteExpression(ptOut, ptExpression->ptLeft);
            // The comma drops the left value before the right part is written, so that only the
            // right value remains.
            if (ptExpression->eOperator == QSCRIPT_TOKEN_COMMA) ScriptCompiler_WriteInstruction(ptOut, QVM_OP_POP);
            ScriptCompiler_WriteExpression(ptOut, ptExpression->ptRight);
            if (ptExpression->eOperator == QSCRIPT_TOKEN_COMMA) {
                // The comma has no instruction of its own; an empty line stands where the operator
                // would be.
                ptOut->push_back('\n');
            } else {
                // The operands are in source order: a - b writes a, then b, then SUB, so the right
                // operand is on top of the stack.
                ScriptCompiler_WriteInstruction(ptOut, ScriptCompiler_GetOperatorOpcode(ptExpression->eOperator));
            }
            break;
        default: Error_FatalExit("Unknown expression type");
    }
}

// Writes one block and, by recursion, all blocks inside it. Else-if blocks have no case here: they
// are written as part of their if, and one passed on its own ends the program.
void ScriptCompiler_WriteStatement(std::string* ptOut, ScriptControlBlock* ptScriptControlBlock) {
    switch (ptScriptControlBlock->eBlockType) {
        case SCRIPTCONTROLBLOCK_TYPE_STATEMENTBLOCK: {
            List* ptList = &reinterpret_cast<ScriptStatementBlock*>(ptScriptControlBlock)->tStatementList;
            for (Node* ptNode = List_First(ptList); ptNode; ptNode = List_Next(ptNode)) {
                // The cast from list node to block relies on the node lying at the very start of
                // every block type. A member placed before it would break this and the same casts
                // elsewhere.
                ScriptCompiler_WriteStatement(ptOut, reinterpret_cast<ScriptControlBlock*>(ptNode));
            }
            break;
        }
        case SCRIPTCONTROLBLOCK_TYPE_EXPRESSION:
            ScriptCompiler_WriteExpression(ptOut, reinterpret_cast<ScriptExpressionBlock*>(ptScriptControlBlock)->ptExpression);
            // An expression leaves its value on the stack. Dropping it keeps the stack level
            // between statements, so a loop body does not pile up a value on each turn.
            ScriptCompiler_WriteInstruction(ptOut, QVM_OP_POP);
            break;
        case SCRIPTCONTROLBLOCK_TYPE_WHILE: {
            ScriptConditionalBlock* ptWhile = reinterpret_cast<ScriptConditionalBlock*>(ptScriptControlBlock);
            // Start and end share one number. For number 1 the text is WL00000001:, the condition,
            // BF WE00000001, the body, BRA WL00000001, WE00000001:. The number must stay in this
            // local, since the body may draw others.
            uint32 nLabel = ScriptCompiler_NewLabel();
            ScriptCompiler_WriteLabel(ptOut, "WL", nLabel);
            ScriptCompiler_WriteExpression(ptOut, ptWhile->ptExpression);
            ScriptCompiler_WriteBranch(ptOut, QVM_OP_BF, "WE", nLabel);
            ScriptCompiler_WriteStatement(ptOut, &ptWhile->ptStatementBlock->tControlBlock);
            ScriptCompiler_WriteBranch(ptOut, QVM_OP_BRA, "WL", nLabel);
            ScriptCompiler_WriteLabel(ptOut, "WE", nLabel);
            break;
        }
        case SCRIPTCONTROLBLOCK_TYPE_IF: {
            ScriptIfBlock* ptIf = reinterpret_cast<ScriptIfBlock*>(ptScriptControlBlock);
            // nIf names the common end "IF" of the whole chain and also the first "EL" label. For
            // if (a) x; else if (b) y; else z; with plain names, a false a branches to EL00000001,
            // where b is tested, and a false b to EL00000002, where z stands. Both x and y end
            // with a branch to IF00000001.
            uint32 nIf = ScriptCompiler_NewLabel();
            ScriptCompiler_WriteExpression(ptOut, ptIf->ptExpression);
            ScriptCompiler_WriteBranch(ptOut, QVM_OP_BF, "EL", nIf);
            ScriptCompiler_WriteStatement(ptOut, &ptIf->ptStatementBlock->tControlBlock);
            ScriptCompiler_WriteBranch(ptOut, QVM_OP_BRA, "IF", nIf);
            // The "EL" label that the last written BF aims at and that still has to be placed.
            // Each turn of the loop places it and leaves its own number here.
            uint32 nPrevious = nIf;
            for (Node* ptNode = List_First(&ptIf->tElseIfList); ptNode; ptNode = List_Next(ptNode)) {
                ScriptConditionalBlock* ptElseIf = reinterpret_cast<ScriptConditionalBlock*>(ptNode);
                uint32 nElseIf = ScriptCompiler_NewLabel();
                ScriptCompiler_WriteLabel(ptOut, "EL", nPrevious);
                ScriptCompiler_WriteExpression(ptOut, ptElseIf->ptExpression);
                ScriptCompiler_WriteBranch(ptOut, QVM_OP_BF, "EL", nElseIf);
                ScriptCompiler_WriteStatement(ptOut, &ptElseIf->ptStatementBlock->tControlBlock);
                ScriptCompiler_WriteBranch(ptOut, QVM_OP_BRA, "IF", nIf);
                nPrevious = nElseIf;
            }
            // Placed even without an else block, because the last BF needs a target. The EL and IF
            // labels then stand next to each other.
            ScriptCompiler_WriteLabel(ptOut, "EL", nPrevious);
            if (ptIf->ptElseBlock) ScriptCompiler_WriteStatement(ptOut, &ptIf->ptElseBlock->tControlBlock);
            ScriptCompiler_WriteLabel(ptOut, "IF", nIf);
            break;
        }
        default: Error_FatalExit("Internal error: Unknown statement block type.");
    }
}

/*
==============================================================================
DRIVER
==============================================================================
*/

int32 ScriptCompiler_CompileText(const void* pxSource, int32 nSize, std::string* ptOut, const char* zName) {
    ScriptCompiler_nErrors = 0;
    ScriptCompiler_nNextLabel = 1;
    ScriptCompiler_BuildTables();
    // The statement parser looks at this flag after a failed expression, so one left over from an
    // earlier script would bring up an abort warning that does not belong to this one.
    Script_ClearErrorFlag();

    InputStream tStream;
    ParseContext tContext;
    // The token buffer, the stream and the context work together and must all last until the
    // cleanup at the end, so the function has no early return between.
    char zToken[SCRIPT_TOKEN_BUFFER_SIZE];
    InputStream_New(&tStream, pxSource, nSize);
    Token_Init(&tContext, &tStream, zToken, sizeof(zToken));
    List tStatementList;
    List_Init(&tStatementList);

    ScriptCompiler_Debug("Parsing script and generating assembly code.\n");
    int isFailed = 0;
    // The token fetched here is the first of a statement, which ScriptControl_ParseBlock expects
    // as the current one. A statement without braces comes back as a block that holds just that
    // statement.
    while (Token_Next(&tContext, &tContext.tToken)) {
        ScriptStatementBlock* ptBlock = nullptr;
        // The first failure stops the reading. The parser has freed its partial block by then, but
        // *ptOut keeps the code of the statements before it, so callers must go by the returned
        // count and not by the text.
        if (!ScriptControl_ParseBlock(&tContext, &ptBlock)) {
            isFailed = 1;
            break;
        }
        List_AddTail(&tStatementList, &ptBlock->tControlBlock.tNode);
        ScriptCompiler_WriteStatement(ptOut, &ptBlock->tControlBlock);
    }
    // A line too long to read ("Token too big") ends the text early: the script is not all
    // there, so the compilation fails like a statement that does not parse.
    if (isFailed || tStream.isEnded) ScriptCompiler_nErrors++;
    // Asked only when the token reader ended the loop; after a failed statement, the stop has
    // another cause.
    if (!isFailed) Script_WarnEarlyEnd(&tContext, zName);
    // Written after a failure too, and for an empty source, where this line is the whole output.
    ScriptCompiler_WriteInstruction(ptOut, QVM_OP_BRK);

    // Each node is taken off the list before its block is freed, because the node is part of that
    // memory.
    while (Node* ptNode = List_RemoveHead(&tStatementList)) {
        ScriptControl_Free(reinterpret_cast<ScriptControlBlock*>(ptNode));
    }
    Token_Exit(&tContext);
    InputStream_Free(&tStream);
    return ScriptCompiler_nErrors;
}

int32 ScriptCompiler_Compile(const char* zQASName, Script* ptScript) {
    // Removes an older output first, so that it is not taken for the result of this run if the
    // open below fails.
    File_Remove(zQASName);
    // Needed although ScriptCompiler_CompileText does the same: a failed open is counted before
    // that function is reached, and must return 1 and not an old count plus 1.
    ScriptCompiler_nErrors = 0;
    File* ptFile = File_New(zQASName, "w");
    if (!ptFile) {
        ScriptCompiler_Error("Failed to open file '%s' for writing.", zQASName);
        return ScriptCompiler_nErrors;
    }
    std::string zText;
    // The text is written out below even when errors were counted, so the presence of the file
    // does not show success; the returned number does.
    int32 nErrors = ScriptCompiler_CompileText(ptScript->pxData, ptScript->nSize, &zText, ptScript->zName);
    // The device writes the text as one block: 1 when all of it was written. A full disk may
    // show only when the buffered text goes out, at the flush or the close: a text cut there
    // would assemble into a program that silently lacks its end.
    int isWritten = File_Write(ptFile, zText.data(), (int32)zText.size()) == 1;
    // The flush and the close both run after a failed write as well, so the file is closed before
    // it is removed.
    if (File_SyncWithFlags(ptFile, FILE_SYNC_FLUSH) != 0) isWritten = 0;
    if (File_Delete(ptFile) != 0) isWritten = 0;
    if (!isWritten) {
        File_Remove(zQASName);
        ScriptCompiler_Error("Failed to write file '%s'.", zQASName);
        // The local copy was taken before the write error was counted. Without this line a clean
        // compilation with a full disk would still return 0.
        nErrors = ScriptCompiler_nErrors;
    }
    return nErrors;
}
