// Expressions: the parser that builds a tree from the token stream one token at a time, and the
// interpreter that evaluates a tree in the type its caller asks for. Code generation for a tree is
// in compiler.cpp. Invariant of the parse: the last operand read hangs on the right spine of the
// tree, every operator on that spine is the right child of its parent.
#include "script/expression.h"

#include <cstring>
#include <vector>

#include "base/error.h"
#include "base/mem.h"
#include "script/control.h"
#include "script/scriptinternal.h"

// Nesting of parentheses, calls and conditionals, and depth of a finished tree: both bound the
// recursion of the parser and of the evaluator, so a hostile script cannot exhaust the stack.
#define EXPRESSION_MAX_NESTING 128
// The nesting count cannot see a long chain: "a + b + c" needs no recursion to parse, yet each
// further term puts the tree one level deeper on its left side. A chain of 1000 terms has depth
// 1000 and passes, 1001 terms are refused. That is why the depth is measured on the finished tree
// as well.
#define EXPRESSION_MAX_DEPTH 1000

/*
==============================================================================
NODES
==============================================================================
*/

Expression* Expression_New(int32 eType, const void* pxData, int32 nLine, Expression* ptConcatenate) {
    // A string or identifier carries its text in the same block, right behind the node, so freeing
    // the node frees the text too. nText counts the old literal, the new text and one terminator;
    // for the other types it stays 0.
    size_t nText = 0;
    const char* zOld = ptConcatenate ? ptConcatenate->uValue.zValue : "";
    size_t nOld = strlen(zOld);
    if (eType == QEXPRESSION_TYPE_STRING || eType == QEXPRESSION_TYPE_IDENTIFIER) {
        nText = nOld + strlen((const char*)pxData) + 1;
    }
    Expression* ptNode = (Expression*)MEM_ALLOC((int32)(sizeof(Expression) + nText), 8);
    // The parser and the evaluator rely on the zeroed fields: null child links, a null parent for
    // a root, and a null argument list on an identifier that is not called.
    memset(ptNode, 0, sizeof(Expression));
    ptNode->eType = (uint8)eType;
    ptNode->nLine = nLine;
    char* zText = reinterpret_cast<char*>(ptNode + 1);
    switch (eType) {
        case QEXPRESSION_TYPE_INT: memcpy(&ptNode->uValue.nValue, pxData, sizeof(int32)); break;
        case QEXPRESSION_TYPE_FLOAT: memcpy(&ptNode->uValue.vValue, pxData, sizeof(double)); break;
        case QEXPRESSION_TYPE_STRING:
            // The old text goes in without its terminator and the new text with its own, so "ab"
            // followed by "cd" gives nOld 2, nText 5 and the literal "abcd".
            memcpy(zText, zOld, nOld);
            memcpy(zText + nOld, pxData, nText - nOld);
            ptNode->uValue.zValue = zText;
            break;
        case QEXPRESSION_TYPE_IDENTIFIER:
            memcpy(zText, pxData, nText);
            // An identifier keeps its text in zName, not in uValue, because uValue holds its
            // symbol context.
            ptNode->zName = zText;
            break;
        default: break;
    }
    // The new node takes over the old literal's place in the tree. Setting ptRight is enough
    // because the last operand is a right child or the root; a caller whose root was the old node
    // must move that pointer itself. The text has been copied by now, so the old node can go.
    if (ptConcatenate) {
        Expression* ptParent = ptConcatenate->ptParent;
        ptNode->ptParent = ptParent;
        if (ptParent) ptParent->ptRight = ptNode;
        Mem_Free(ptConcatenate);
    }
    return ptNode;
}

// A smaller number binds tighter: "*" (3) holds its operands more firmly than "+" (4), and "="
// (14) and "," (15) are the loosest. The parser compares these numbers while climbing, and
// Expression_ParseConditional repeats the 13 of the conditional as a literal, so a renumbering
// must change both places.
int32 Expression_GetOperatorPriority(int32 eOperator) {
    switch (eOperator) {
        case QSCRIPT_TOKEN_PLUS:
        case QSCRIPT_TOKEN_MINUS:
        case QSCRIPT_TOKEN_INV:
        case QSCRIPT_TOKEN_NOT: return 2;
        case QSCRIPT_TOKEN_MUL:
        case QSCRIPT_TOKEN_DIV: return 3;
        case QSCRIPT_TOKEN_ADD:
        case QSCRIPT_TOKEN_SUB: return 4;
        case QSCRIPT_TOKEN_SHL:
        case QSCRIPT_TOKEN_SHR: return 5;
        case QSCRIPT_TOKEN_LT:
        case QSCRIPT_TOKEN_GT:
        case QSCRIPT_TOKEN_LE:
        case QSCRIPT_TOKEN_GE: return 6;
        case QSCRIPT_TOKEN_EQ:
        case QSCRIPT_TOKEN_NE: return 7;
        case QSCRIPT_TOKEN_AND: return 8;
        case QSCRIPT_TOKEN_XOR: return 9;
        case QSCRIPT_TOKEN_OR: return 10;
        case QSCRIPT_TOKEN_LAND: return 11;
        case QSCRIPT_TOKEN_LOR: return 12;
        case QSCRIPT_TOKEN_CONDITIONAL: return 13;
        case QSCRIPT_TOKEN_ASSIGN: return 14;
        case QSCRIPT_TOKEN_COMMA: return 15;
        default: Error_FatalExit("Script: Internal Error: Unknown opcode: %02X.", (unsigned)eOperator);
    }
}

// A unary node has its operand in ptRight and leaves ptLeft null. The parser turns a "+" or "-"
// found where an operand is expected into PLUS or MINUS before it asks here.
static int Expression_IsUnary(int32 eOperator) {
    return eOperator == QSCRIPT_TOKEN_PLUS || eOperator == QSCRIPT_TOKEN_MINUS || eOperator == QSCRIPT_TOKEN_INV ||
           eOperator == QSCRIPT_TOKEN_NOT;
}

// The children of a node, for the walks that must not recurse (freeing, measuring).
static void Expression_PushChildren(Expression* ptNode, std::vector<Expression*>* patStack) {
    if (ptNode->ptLeft) patStack->push_back(ptNode->ptLeft);
    if (ptNode->ptRight) patStack->push_back(ptNode->ptRight);
    // What uValue holds depends on the node type, so the type is tested before it is read as a
    // tree: the inside of parentheses, or the condition of a conditional.
    if ((ptNode->eType == QEXPRESSION_TYPE_EXPRESSION || ptNode->eType == QEXPRESSION_TYPE_CONDITIONAL) &&
        ptNode->uValue.ptExpression) {
        patStack->push_back(ptNode->uValue.ptExpression);
    }
    if (ptNode->eType == QEXPRESSION_TYPE_IDENTIFIER && ptNode->uValue.tExpressionSymbolContext.ptArgList) {
        // The argument array ends with a null pointer, which Expression_ParseArgumentList writes;
        // the walk depends on it and does not look at nArguments.
        for (Expression** ppt = ptNode->uValue.tExpressionSymbolContext.ptArgList->aptExpression; *ppt; ppt++) {
            patStack->push_back(*ppt);
        }
    }
}

// Iterative: a tree refused for its depth must still be freed without deep recursion.
void Expression_Free(Expression* ptExpression) {
    // Null is accepted, so a failed parse can pass its root here even when no operand was read.
    if (!ptExpression) return;
    std::vector<Expression*> atStack{ptExpression};
    while (!atStack.empty()) {
        Expression* ptNode = atStack.back();
        atStack.pop_back();
        // The children must be on the stack before the node is freed, since their pointers are in
        // the node and in its argument list.
        Expression_PushChildren(ptNode, &atStack);
        if (ptNode->eType == QEXPRESSION_TYPE_IDENTIFIER) {
            ExpressionSymbolContext& tContext = ptNode->uValue.tExpressionSymbolContext;
            // An identifier holds a symbol reference from its first evaluation on; a tree that was
            // parsed but not run has none to release.
            if (tContext.ptScriptSymbolReference) Symbol_ReleaseReference(tContext.ptScriptSymbolReference);
            Mem_Free(tContext.ptArgList);  // the list and its array are one block
        }
        Mem_Free(ptNode);
    }
}

// Depth of a tree counting argument trees and inner expressions as children.
static int32 Expression_GetDepth(Expression* ptExpression) {
    // Each entry carries its own level, the root being 1, so "a + b" measures 2 and "a + b + c"
    // measures 3. The root must not be null; the caller measures only after a successful parse.
    std::vector<std::pair<Expression*, int32>> atStack{{ptExpression, 1}};
    std::vector<Expression*> atChildren;
    int32 nDepth = 0;
    while (!atStack.empty()) {
        auto [ptNode, nLevel] = atStack.back();
        atStack.pop_back();
        if (nLevel > nDepth) nDepth = nLevel;
        atChildren.clear();
        Expression_PushChildren(ptNode, &atChildren);
        for (Expression* ptChild : atChildren) atStack.push_back({ptChild, nLevel + 1});
    }
    return nDepth;
}

int32 Expression_GetLine(Expression* ptExpression) { return ptExpression ? ptExpression->nLine : 0; }

/*
==============================================================================
PARSING
==============================================================================
*/

enum ExpressionParseResult {
    // The caller must tell FAILED from EMPTY: after FAILED a second report would repeat the error,
    // while after EMPTY it is up to the caller to decide whether a missing expression is an error
    // at all.
    EXPRESSION_FAILED,  // reported, the rest of the statement skipped
    EXPRESSION_OK,
    EXPRESSION_EMPTY,   // no operand at all: nothing reported, nothing skipped
};

// One parser object is shared by all the recursive calls for an expression, so the nesting count
// and the end-of-text flag hold across parentheses, arguments and conditional branches.
struct ExpressionParser {
    ParseContext* ptParseContext;
    // Needed because the current token keeps its last content at the end of the text: a test of
    // the token alone could take an old ")" or "," for a new one.
    int isEndOfText;  // the last Token_Next found no more tokens
    int32 nNesting;
};

// Reports a syntax error with the line and its text, then skips up to and including the next ";".
static void Expression_SyntaxError(ExpressionParser* ptParser, const char* zFormat) {
    ParseContext* ptContext = ptParser->ptParseContext;
    // The format must take the line number first and the line's text second. The warning comes
    // before the skipping, which moves the current line on.
    Script_Warning(zFormat, (int)Token_GetLine(ptContext), Token_GetLineText(ptContext));
    // The ";" itself stays the current token, so a caller finds the stream at the end of the
    // broken statement. If the current token already is ";", nothing is skipped.
    while (!ptParser->isEndOfText && ptContext->tToken.eOperator != QSCRIPT_TOKEN_SEMICOLON) {
        if (!Token_Next(ptContext, &ptContext->tToken)) ptParser->isEndOfText = 1;
    }
}

// Advances the shared token and remembers a failure in isEndOfText. The parsing functions step
// through this one so that the flag stays true to the stream.
static int Expression_NextToken(ExpressionParser* ptParser) {
    ParseContext* ptContext = ptParser->ptParseContext;
    if (Token_Next(ptContext, &ptContext->tToken)) return 1;
    ptParser->isEndOfText = 1;
    return 0;
}

static ExpressionParseResult Expression_ParseInner(ExpressionParser* ptParser, Expression** pptExpression,
                                                   int isArgument, int isTrueBranch);
static ScriptArgList* Expression_ParseArgumentList(ExpressionParser* ptParser);

// The tree being built: its root, the last operand (null while an operand is expected) and the
// operator that waits for its right operand.
struct ExpressionTree {
    // While an operand is expected ptOperand is null, and ptOpen, if set, is the operator still
    // lacking its right side. Once an operand arrives ptOpen is left as it was, so ptOpen says
    // something only when ptOperand is null.
    Expression* ptRoot;
    Expression* ptOperand;
    Expression* ptOpen;
};

// Hangs a new operand (or prefix operator) where an operand is expected.
static void Expression_AttachOperand(ExpressionTree* ptTree, Expression* ptNode) {
    // With a waiting operator the node becomes its right child; otherwise it is the first node and
    // becomes the root. Prefix operators chain this way: in "-~a" the "~" hangs below the "-", and
    // "a" below the "~".
    if (ptTree->ptOpen) {
        ptTree->ptOpen->ptRight = ptNode;
        ptNode->ptParent = ptTree->ptOpen;
    } else {
        ptTree->ptRoot = ptNode;
    }
}

// An operator after an operand climbs from the operand's parent while it binds looser than the
// operator above (left-associative operators also pass operators of their own priority).
static void Expression_AttachOperator(ExpressionTree* ptTree, Expression* ptOperator) {
    int32 nPriority = ptOperator->nPriority;
    // Adding one makes the strict comparison below pass equal priorities too. In "a - b - c" the
    // second "-" counts as 5 against 4, climbs, and gives (a - b) - c. In "a = b = c" it stays 14
    // against 14, does not climb, and gives a = (b = c).
    if (!Expression_IsUnary(ptOperator->eOperator) && ptOperator->eOperator != QSCRIPT_TOKEN_ASSIGN) nPriority++;
    // In "a + b * c" the "*" counts as 4 against the 4 of "+", stops there and takes only "b". In
    // "a * b + c" the "+" counts as 5 against 3, passes "*" and becomes the new root.
    Expression* ptAbove = ptTree->ptOperand->ptParent;
    while (ptAbove && nPriority > ptAbove->nPriority) ptAbove = ptAbove->ptParent;
    if (ptAbove) {
        // The operator slips in between ptAbove and its right subtree, which becomes the
        // operator's left operand. The subtree must be picked up before ptRight is overwritten.
        ptOperator->ptLeft = ptAbove->ptRight;
        ptAbove->ptRight = ptOperator;
        ptOperator->ptParent = ptAbove;
    } else {
        ptOperator->ptLeft = ptTree->ptRoot;
        ptTree->ptRoot = ptOperator;
    }
    ptOperator->ptLeft->ptParent = ptOperator;
}

// A sub-expression that must end at the token eClose: "(" ... ")" or the true branch ... ":".
static ExpressionParseResult Expression_ParseEnclosed(ExpressionParser* ptParser, Expression** pptExpression,
                                                      int32 eClose, int isArgument, int isTrueBranch) {
    // On entry the current token is the opening one, "(", "?" or ":", and is stepped over here. On
    // success the token that ended the sub-expression is still current, so the caller's loop steps
    // past a ")" and the conditional steps past its ":".
    ParseContext* ptContext = ptParser->ptParseContext;
    *pptExpression = nullptr;
    if (!Expression_NextToken(ptParser)) {
        Expression_SyntaxError(ptParser, "Unexpected end of file in line %d: '%s'");
        return EXPRESSION_FAILED;
    }
    ExpressionParseResult eResult = Expression_ParseInner(ptParser, pptExpression, isArgument, isTrueBranch);
    // The failure has been reported and the statement skipped already, so it is passed up without
    // another message.
    if (eResult == EXPRESSION_FAILED) return eResult;
    if (eResult == EXPRESSION_EMPTY) {
        Expression_SyntaxError(ptParser, "Syntax error in line %d, '%s'. Syntax error in expression.");
        return EXPRESSION_FAILED;
    }
    // At the end of the text the current token is the last one read, which may be a ")" or ":"
    // of something inside: the enclosure itself was never closed.
    if (eClose && (ptParser->isEndOfText || ptContext->tToken.eOperator != eClose)) {
        // The output may be a child link of a node already in the tree, as with the branches of a
        // conditional. It has to be cleared after the free, or freeing the whole tree later would
        // free this part twice.
        Expression_Free(*pptExpression);
        *pptExpression = nullptr;
        if (ptParser->isEndOfText) {
            Expression_SyntaxError(ptParser, "Unexpected end of file in line %d: '%s'");
        } else {
            Expression_SyntaxError(ptParser, eClose == QSCRIPT_TOKEN_RPAREN ? "Expected ')' in line %d: '%s'"
                                                                            : "Expected ':' in line %d: '%s'");
        }
        return EXPRESSION_FAILED;
    }
    return EXPRESSION_OK;
}

// "?" after an operand: the condition is the operand with every operator above it that binds
// tighter than "=" and ","; the conditional takes its place and ends the expression.
static ExpressionParseResult Expression_ParseConditional(ExpressionParser* ptParser, ExpressionTree* ptTree,
                                                         int isArgument, int isTrueBranch) {
    ParseContext* ptContext = ptParser->ptParseContext;
    // In "x = a == b ? 1 : 2" the climb starts at "b", passes "==" (7) and stops below "=" (14).
    // The condition is "a == b", and the conditional becomes the right side of the assignment.
    Expression* ptCondition = ptTree->ptOperand;
    while (ptCondition->ptParent && ptCondition->ptParent->nPriority <= 13) ptCondition = ptCondition->ptParent;
    Expression* ptConditional = Expression_New(QEXPRESSION_TYPE_CONDITIONAL, nullptr, Token_GetLine(ptContext), nullptr);
    ptConditional->eOperator = QSCRIPT_TOKEN_CONDITIONAL;
    ptConditional->nPriority = 13;
    ptConditional->ptParent = ptCondition->ptParent;
    if (ptCondition->ptParent) {
        ptCondition->ptParent->ptRight = ptConditional;
    } else {
        ptTree->ptRoot = ptConditional;
    }
    // The condition sits in uValue.ptExpression and the two branches in ptLeft and ptRight. The
    // node is linked into the tree before the branches are parsed, so when a branch fails, freeing
    // the root also frees the condition and any finished branch.
    ptConditional->uValue.ptExpression = ptCondition;
    ptCondition->ptParent = ptConditional;

    // The true branch has its own end, the ":", so a "," inside it is the comma operator even
    // within an argument list.
    ExpressionParseResult eResult =
        Expression_ParseEnclosed(ptParser, &ptConditional->ptLeft, QSCRIPT_TOKEN_CONDITIONAL2, 0, 1);
    if (eResult != EXPRESSION_OK) return eResult;
    ptConditional->ptLeft->ptParent = ptConditional;
    // The false branch runs to the end of the whole expression.
    eResult = Expression_ParseEnclosed(ptParser, &ptConditional->ptRight, 0, isArgument, isTrueBranch);
    // The false branch inherits the enclosing stop conditions. In "a ? b ? 1 : 2 : 3" the inner
    // false branch "2" must end at the second ":", which belongs to the outer conditional, and in
    // an argument list it must end at the ",".
    if (eResult != EXPRESSION_OK) return eResult;
    ptConditional->ptRight->ptParent = ptConditional;
    return EXPRESSION_OK;
}

static ExpressionParseResult Expression_ParseInner(ExpressionParser* ptParser, Expression** pptExpression,
                                                   int isArgument, int isTrueBranch) {
    // The current token must already be the first one of the expression. On success or on an empty
    // expression the token that ended it stays current, unless the text ended.
    ParseContext* ptContext = ptParser->ptParseContext;
    Token* ptToken = &ptContext->tToken;
    ExpressionTree tTree = {nullptr, nullptr, nullptr};
    *pptExpression = nullptr;
    // Parentheses, arguments and conditional branches all come through here, so counting here
    // bounds the recursion. Every way out takes the count back: this early return does it itself,
    // the rest leave the loop by break and do it below.
    if (++ptParser->nNesting > EXPRESSION_MAX_NESTING) {
        ptParser->nNesting--;
        Expression_SyntaxError(ptParser, "Expression nested too deeply in line %d: '%s'");
        return EXPRESSION_FAILED;
    }
    ExpressionParseResult eResult = EXPRESSION_OK;

    for (;;) {
        int32 eClass = ptToken->eClass;
        int32 eOperator = ptToken->eOperator;
        int32 nLine = Token_GetLine(ptContext);
        // The ending token is not consumed, as the caller has to see which one it was. A "," or
        // ":" ends the expression only where the caller asked for it; elsewhere "," is an ordinary
        // operator.
        if (eClass == QSCRIPT_TOKENCLASS_CLOSING || (isArgument && eOperator == QSCRIPT_TOKEN_COMMA) ||
            (isTrueBranch && eOperator == QSCRIPT_TOKEN_CONDITIONAL2)) {
            break;
        }
        if (eClass == QSCRIPT_TOKENCLASS_INTEGER || eClass == QSCRIPT_TOKENCLASS_FLOAT ||
            eClass == QSCRIPT_TOKENCLASS_STRING || eClass == QSCRIPT_TOKENCLASS_WORD) {
            Expression* ptOperand = tTree.ptOperand;
            if (ptOperand && eClass == QSCRIPT_TOKENCLASS_STRING && ptOperand->eType == QEXPRESSION_TYPE_STRING) {
                // Adjacent literals are one literal.
                Expression* ptJoined = Expression_New(QEXPRESSION_TYPE_STRING, ptToken->zToken, ptOperand->nLine, ptOperand);
                if (tTree.ptRoot == ptOperand) tTree.ptRoot = ptJoined;
                tTree.ptOperand = ptJoined;
            } else if (ptOperand) {
                // Two operands with no operator between them, as in "a b".
                Expression_SyntaxError(ptParser, "Syntax error in line %d: '%s'.");
                eResult = EXPRESSION_FAILED;
                break;
            } else {
                Expression* ptLeaf;
                if (eClass == QSCRIPT_TOKENCLASS_INTEGER) {
                    ptLeaf = Expression_New(QEXPRESSION_TYPE_INT, &ptToken->nValue, nLine, nullptr);
                } else if (eClass == QSCRIPT_TOKENCLASS_FLOAT) {
                    ptLeaf = Expression_New(QEXPRESSION_TYPE_FLOAT, &ptToken->vValue, nLine, nullptr);
                } else if (eClass == QSCRIPT_TOKENCLASS_STRING) {
                    ptLeaf = Expression_New(QEXPRESSION_TYPE_STRING, ptToken->zToken, nLine, nullptr);
                } else {
                    ptLeaf = Expression_New(QEXPRESSION_TYPE_IDENTIFIER, ptToken->zToken, nLine, nullptr);
                }
                Expression_AttachOperand(&tTree, ptLeaf);
                tTree.ptOperand = ptLeaf;
            }
        } else if (eOperator == QSCRIPT_TOKEN_LPAREN) {
            // Three meanings: where an operand is expected the parenthesis groups, after an
            // identifier without arguments it starts a call, and anywhere else, as in "3(1)" or
            // "f(1)(2)", it is an error.
            Expression* ptOperand = tTree.ptOperand;
            if (!ptOperand) {
                Expression* ptInner = nullptr;
                eResult = Expression_ParseEnclosed(ptParser, &ptInner, QSCRIPT_TOKEN_RPAREN, 0, 0);
                if (eResult != EXPRESSION_OK) break;
                // The wrapper node keeps the inner operators out of reach. In "(a + b) * c" the
                // "*" starts climbing from the wrapper and takes it as a whole, so the "+" inside
                // is not rearranged.
                Expression* ptNode = Expression_New(QEXPRESSION_TYPE_EXPRESSION, nullptr, nLine, nullptr);
                ptNode->uValue.ptExpression = ptInner;
                ptInner->ptParent = ptNode;
                Expression_AttachOperand(&tTree, ptNode);
                tTree.ptOperand = ptNode;
            } else if (ptOperand->eType == QEXPRESSION_TYPE_IDENTIFIER &&
                       !ptOperand->uValue.tExpressionSymbolContext.ptArgList) {
                ScriptArgList* ptArgList = Expression_ParseArgumentList(ptParser);
                if (!ptArgList) {
                    eResult = EXPRESSION_FAILED;
                    break;
                }
                // The list is not null even for "f()", so its presence alone marks a call. The
                // identifier stays the last operand, and an operator after the ")" attaches to the
                // whole call.
                ptOperand->uValue.tExpressionSymbolContext.ptArgList = ptArgList;
            } else {
                Expression_SyntaxError(ptParser, "Syntax error in line %d: '%s'.");
                eResult = EXPRESSION_FAILED;
                break;
            }
        } else if (eOperator == QSCRIPT_TOKEN_CONDITIONAL) {
            if (!tTree.ptOperand) {
                Expression_SyntaxError(ptParser, "Syntax error in line %d: '%s'. Expected operand.");
                eResult = EXPRESSION_FAILED;
                break;
            }
            eResult = Expression_ParseConditional(ptParser, &tTree, isArgument, isTrueBranch);
            // The conditional is complete and its false branch has read up to the end of this
            // expression. Clearing both pointers keeps the check after the loop from taking the
            // tree for one that ends in an open operator.
            tTree.ptOperand = nullptr;
            tTree.ptOpen = nullptr;
            break;
        } else if (eOperator == QSCRIPT_TOKEN_CONDITIONAL2) {
            Expression_SyntaxError(ptParser, "Syntax error in line %d: '%s'");
            eResult = EXPRESSION_FAILED;
            break;
        } else if (eClass == QSCRIPT_TOKENCLASS_OPERATOR || eClass == QSCRIPT_TOKENCLASS_UNARY) {
            Expression* ptNode = Expression_New(QEXPRESSION_TYPE_OPERATOR, nullptr, nLine, nullptr);
            if (!tTree.ptOperand) {
                // The token stream gives the same sign for both uses, and only the position tells
                // them apart: in "a - -b" the first "-" is SUB and the second becomes MINUS.
                if (eOperator == QSCRIPT_TOKEN_ADD) eOperator = QSCRIPT_TOKEN_PLUS;
                if (eOperator == QSCRIPT_TOKEN_SUB) eOperator = QSCRIPT_TOKEN_MINUS;
                if (!Expression_IsUnary(eOperator)) {
                    // The node is not in the tree yet, so freeing the root at the end would miss
                    // it.
                    Mem_Free(ptNode);
                    Expression_SyntaxError(ptParser, "Syntax error in line %d, '%s'. Binary operator requires lvalue.");
                    eResult = EXPRESSION_FAILED;
                    break;
                }
                ptNode->eOperator = (uint8)eOperator;
                ptNode->nPriority = (uint8)Expression_GetOperatorPriority(eOperator);
                Expression_AttachOperand(&tTree, ptNode);
            } else {
                ptNode->eOperator = (uint8)eOperator;
                ptNode->nPriority = (uint8)Expression_GetOperatorPriority(eOperator);
                Expression_AttachOperator(&tTree, ptNode);
            }
            // Both for a prefix and for a binary operator the next thing must be an operand, which
            // goes to this node's right side.
            tTree.ptOpen = ptNode;
            tTree.ptOperand = nullptr;
        }
        // The end of the text ends the expression without an error of its own; an enclosing "(" or
        // argument list notices it through isEndOfText.
        if (!Expression_NextToken(ptParser)) break;
    }

    // Catches an operator without its right side, as in "a + ;" or "-)".
    if (eResult == EXPRESSION_OK && tTree.ptRoot && !tTree.ptOperand && tTree.ptOpen) {
        Expression_SyntaxError(ptParser, "Syntax error in line %d, '%s'. Syntax error in expression.");
        eResult = EXPRESSION_FAILED;
    }
    ptParser->nNesting--;
    if (eResult != EXPRESSION_OK) {
        Expression_Free(tTree.ptRoot);
        return eResult;
    }
    // Nothing was read, for instance because the first token was already a closing one. No message
    // is given, so a caller may allow an empty expression.
    if (!tTree.ptRoot) return EXPRESSION_EMPTY;
    *pptExpression = tTree.ptRoot;
    return EXPRESSION_OK;
}

// After "(": the arguments up to ")". Each argument is a whole expression that "," ends.
static ScriptArgList* Expression_ParseArgumentList(ExpressionParser* ptParser) {
    // On entry the "(" is the current token; on success the matching ")" is. Null means that an
    // error has been reported, while a call without arguments gives a list with count 0.
    ParseContext* ptContext = ptParser->ptParseContext;
    std::vector<Expression*> aptArgument;
    int isFailed = 0;
    for (;;) {
        if (!Expression_NextToken(ptParser)) {
            Expression_SyntaxError(ptParser, "Parse error (missing \" ?) in line %d: '%s'");
            isFailed = 1;
            break;
        }
        if (ptContext->tToken.eOperator == QSCRIPT_TOKEN_RPAREN) break;
        // The test comes before the next argument is parsed, so a list holds at most one argument
        // fewer than Script_GetMaxArguments() returns.
        if ((int32)aptArgument.size() >= Script_GetMaxArguments() - 1) {
            Expression_SyntaxError(ptParser, "Too many arguments to function in line %d: '%s'");
            isFailed = 1;
            break;
        }
        Expression* ptArgument = nullptr;
        ExpressionParseResult eResult = Expression_ParseInner(ptParser, &ptArgument, 1, 0);
        // An empty argument, as in "f(,1)", has not been reported by the inner parse, so it is
        // reported here.
        if (eResult == EXPRESSION_EMPTY) Expression_SyntaxError(ptParser, "Syntax error in line %d: '%s'");
        if (eResult != EXPRESSION_OK) {
            isFailed = 1;
            break;
        }
        aptArgument.push_back(ptArgument);
        // After the end of the text the token may be an old "," or ")", so both tests also ask for
        // the flag.
        if (ptContext->tToken.eOperator == QSCRIPT_TOKEN_COMMA && !ptParser->isEndOfText) continue;
        if (ptContext->tToken.eOperator == QSCRIPT_TOKEN_RPAREN && !ptParser->isEndOfText) break;
        Expression_SyntaxError(ptParser, ptParser->isEndOfText ? "Parse error (missing \" ?) in line %d: '%s'"
                                                               : "Syntax error in line %d: '%s'");
        isFailed = 1;
        break;
    }
    if (isFailed) {
        // No list exists yet, so the finished arguments still belong to this function.
        for (Expression* ptArgument : aptArgument) Expression_Free(ptArgument);
        return nullptr;
    }
    size_t nCount = aptArgument.size();
    // Header and pointer array share one block with one extra slot for the closing null. Two
    // arguments need three slots, and none still needs one.
    ScriptArgList* ptArgList =
        (ScriptArgList*)MEM_ALLOC((int32)(sizeof(ScriptArgList) + (nCount + 1) * sizeof(Expression*)), 8);
    memset(ptArgList, 0, sizeof(ScriptArgList));
    ptArgList->nArguments = (int32)nCount;
    ptArgList->isQVM = 0;
    ptArgList->aptExpression = reinterpret_cast<Expression**>(ptArgList + 1);
    for (size_t i = 0; i < nCount; i++) ptArgList->aptExpression[i] = aptArgument[i];
    ptArgList->aptExpression[nCount] = nullptr;
    return ptArgList;
}

static int Expression_ParseWith(ExpressionParser* ptParser, Expression** pptExpression, int isArgument) {
    *pptExpression = nullptr;
    Expression* ptExpression = nullptr;
    if (Expression_ParseInner(ptParser, &ptExpression, isArgument, 0) != EXPRESSION_OK) return 0;
    // The parse has succeeded, so the tree is not null. Argument trees are measured along with it,
    // and a tree that is too deep is freed before anything could evaluate it recursively.
    if (Expression_GetDepth(ptExpression) > EXPRESSION_MAX_DEPTH) {
        Expression_Free(ptExpression);
        Expression_SyntaxError(ptParser, "Expression too complex in line %d: '%s'");
        return 0;
    }
    *pptExpression = ptExpression;
    // The zero returned above covers a reported error and an empty expression alike; whoever needs
    // to tell them apart must look at the current token or the error flag.
    return 1;
}

// Starts at the current token, which the caller has already read; Expression_ParseNext reads one
// token first.
int Expression_Parse(ParseContext* ptParseContext, Expression** pptExpression, int isArgument) {
    ExpressionParser tParser = {ptParseContext, 0, 0};
    return Expression_ParseWith(&tParser, pptExpression, isArgument);
}

int Expression_ParseNextToEnd(ParseContext* ptParseContext, Expression** pptExpression, int* pisEndOfText) {
    ExpressionParser tParser = {ptParseContext, 0, 0};
    *pptExpression = nullptr;
    *pisEndOfText = 0;
    if (!Token_Next(ptParseContext, &ptParseContext->tToken)) {
        *pisEndOfText = 1;
        // No token at all is the plain end of the text: zero with the flag set and no message.
        return 0;
    }
    int isParsed = Expression_ParseWith(&tParser, pptExpression, 0);
    *pisEndOfText = tParser.isEndOfText;
    // The flag can be set together with a result of 1, when the last expression ran to the end of
    // the text without a closing token. The tree is then valid and the caller should use it before
    // it stops.
    return isParsed;
}

int Expression_ParseNext(ParseContext* ptParseContext, Expression** pptExpression) {
    *pptExpression = nullptr;
    if (!Token_Next(ptParseContext, &ptParseContext->tToken)) return 0;
    return Expression_Parse(ptParseContext, pptExpression, 0);
}

ScriptArgList* Expression_ParseArguments(ParseContext* ptParseContext) {
    // For a caller that has read the "(" itself. The nesting count starts from zero here.
    ExpressionParser tParser = {ptParseContext, 0, 0};
    return Expression_ParseArgumentList(&tParser);
}

/*
==============================================================================
EVALUATION
==============================================================================
*/

// The symbol of an identifier, resolved again when its name was unregistered since the last use.
// Reports an unknown name and returns null.
static ScriptSymbol* Expression_GetSymbol(Expression* ptIdentifier) {
    ExpressionSymbolContext& tContext = ptIdentifier->uValue.tExpressionSymbolContext;
    // A reference outlives its symbol: once the name is unregistered its ptScriptSymbol is null.
    // The dead reference is released and the name looked up anew, so a parsed tree keeps working
    // when the name is registered again.
    if (tContext.ptScriptSymbolReference && !tContext.ptScriptSymbolReference->ptScriptSymbol) {
        Symbol_ReleaseReference(tContext.ptScriptSymbolReference);
        tContext.ptScriptSymbolReference = nullptr;
    }
    // The reference is kept in the node, so later evaluations need no search by name.
    if (!tContext.ptScriptSymbolReference) tContext.ptScriptSymbolReference = Symbol_GetReference(ptIdentifier->zName);
    if (!tContext.ptScriptSymbolReference) {
        Script_Warning("Unknown identifier '%s' in expression, line %d", ptIdentifier->zName, (int)ptIdentifier->nLine);
        return nullptr;
    }
    return tContext.ptScriptSymbolReference->ptScriptSymbol;
}

// Calls the identifier's reader or native; false when the name is unknown.
static int Expression_ReadIdentifier(Expression* ptIdentifier, ScriptValue* ptValue) {
    // Only calls count as steps, not plain reads of a variable. With the bound used up the call is
    // not made and no warning is given; the callers take their default value.
    if (ptIdentifier->uValue.tExpressionSymbolContext.ptArgList && !ScriptControl_Step()) return 0;
    ScriptSymbol* ptSymbol = Expression_GetSymbol(ptIdentifier);
    if (!ptSymbol) return 0;
    ScriptValue* ptResult =
        ptSymbol->pfFunction(ptValue, ptSymbol->pxData, ptIdentifier->uValue.tExpressionSymbolContext.ptArgList);
    // The function may fill the value it was given or return another one, which is then copied, so
    // the callers can read their own ScriptValue in both cases.
    if (ptResult != ptValue) *ptValue = *ptResult;
    // Lets Expression_EvaluateString copy the text without testing for null.
    if (!ptValue->zValue) ptValue->zValue = "";
    return 1;
}

// Evaluates the value in the variable's type, then stores it at the variable's address. The value
// may call a native that unregisters the variable (its object deleted): when ptReference is given
// and no longer leads to the symbol, nothing is stored, the record is not touched again, and the
// result is 0. Everything needed from the record is read before the evaluation.
static int Expression_EvaluateAndStore(Expression* ptValueExpression, ScriptSymbol* ptScriptSymbol,
                                       const ScriptSymbolReference* ptReference) {
    int32 eType = ptScriptSymbol->eType;
    int32 nSize = ptScriptSymbol->nSize;
    char* pxData = static_cast<char*>(ptScriptSymbol->pxData);
    // Compares pointers only and does not look into the symbol, which may no longer exist at this
    // point. Without a reference the answer is false.
    auto isGone = [=] { return ptReference && ptReference->ptScriptSymbol != ptScriptSymbol; };
    switch (eType) {
        case SCRIPTSYMBOL_TYPE_FLOAT: {
            double vValue = Expression_EvaluateFloat(ptValueExpression);
            if (isGone()) return 0;
            memcpy(pxData, &vValue, sizeof(vValue));
            break;
        }
        case SCRIPTSYMBOL_TYPE_STRING: {
            // The text is built in a buffer of its own, so "s = s + s" reads the old content
            // throughout, and nothing has been written if the variable turns out to be gone.
            char zValue[SCRIPT_TOKEN_BUFFER_SIZE];
            Expression_EvaluateString(ptValueExpression, zValue, sizeof(zValue));
            if (isGone()) return 0;
            if (nSize > 0) {
                // A variable of size 8 gets at most 7 characters and the terminator; longer text
                // is cut without a warning.
                size_t nLength = strnlen(zValue, (size_t)nSize - 1);
                memmove(pxData, zValue, nLength);
                pxData[nLength] = 0;
            }
            break;
        }
        default: {
            int32 nValue = Expression_EvaluateInt(ptValueExpression);
            if (isGone()) return 0;
            // Small integers keep the low bits: 300 stored in one byte becomes 44. Any size other
            // than 1 or 2 is written as four bytes.
            if (nSize == 1) {
                int8 n = (int8)nValue;
                memcpy(pxData, &n, 1);
            } else if (nSize == 2) {
                int16 n = (int16)nValue;
                memcpy(pxData, &n, 2);
            } else {
                memcpy(pxData, &nValue, 4);
            }
            break;
        }
    }
    return 1;
}

// "=": the left operand must name a variable. Returns the symbol to evaluate the value again in
// the caller's type, or null after a reported error.
static ScriptSymbol* Expression_EvaluateAssignment(Expression* ptExpression) {
    // A successful assignment has already stored its value; the caller then evaluates the right
    // side once more for the value of the whole expression. So in "n = f()" the native f runs
    // twice, and the step taken here bounds the doubling in chained assignments.
    if (!ScriptControl_Step()) return nullptr;
    Expression* ptTarget = ptExpression->ptLeft;
    if (!ptTarget || ptTarget->eType != QEXPRESSION_TYPE_IDENTIFIER) {
        // Only a script error: it ends the script, never the program.
        Script_Warning("Internal script error. Invalid assignment, line %d", (int)ptExpression->nLine);
        return nullptr;
    }
    ScriptSymbol* ptSymbol = Expression_GetSymbol(ptTarget);
    if (!ptSymbol) return nullptr;
    if (ptSymbol->eKind == SCRIPTSYMBOL_KIND_CONSTANT) {
        Script_Warning("Expression: Cannot assign to constant, line %d", (int)ptExpression->nLine);
        return nullptr;
    }
    if (ptSymbol->eKind != SCRIPTSYMBOL_KIND_VARIABLE) {
        Script_Warning("Syntax error in assignment, line %d", (int)ptExpression->nLine);
        return nullptr;
    }
    // The flag may be set from something earlier in the script. Comparing before and after finds
    // an error raised by this value alone.
    int isErrorBefore = Script_GetErrorFlag();
    if (!Expression_EvaluateAndStore(ptExpression->ptRight, ptSymbol,
                                     ptTarget->uValue.tExpressionSymbolContext.ptScriptSymbolReference)) {
        // The variable went away while its value was evaluated: it is reported as unknown now,
        // unless its name came back meanwhile; either way nothing was stored.
        Expression_GetSymbol(ptTarget);
        return nullptr;
    }
    // A value that failed (an unknown name) was reported once: the assignment's own value would
    // evaluate it, and report it, a second time.
    if (!isErrorBefore && Script_GetErrorFlag()) return nullptr;
    // Callers use the result as a yes or no and do not read the symbol through it.
    return ptSymbol;
}

void Expression_Assign(Expression* ptValueExpression, ScriptSymbol* ptScriptSymbol) {
    // There is no reference to watch the symbol with, so the caller must make sure that the
    // evaluation does not unregister it.
    Expression_EvaluateAndStore(ptValueExpression, ptScriptSymbol, nullptr);
}

int32 Expression_EvaluateInt(Expression* ptExpression) {
    // The requested type runs down the whole tree, each operand being converted before the
    // operator is applied: "0.5 + 0.5" evaluated as an integer is 0 + 0 = 0, while
    // Expression_EvaluateFloat gives 1.0. A null tree is 0.
    if (!ptExpression) return 0;
    switch (ptExpression->eType) {
        case QEXPRESSION_TYPE_INT: return ptExpression->uValue.nValue;
        case QEXPRESSION_TYPE_FLOAT: return Q_TruncToInt(ptExpression->uValue.vValue);
        case QEXPRESSION_TYPE_STRING: return 0;
        case QEXPRESSION_TYPE_IDENTIFIER: {
            // A 32-bit variable is read in place: what its reader would give, without the call.
            ScriptSymbolReference* ptReference = ptExpression->uValue.tExpressionSymbolContext.ptScriptSymbolReference;
            // The shortcut needs a live reference. The first use of a name has none and takes the
            // path below, which looks the name up and keeps the reference for the next time.
            if (ptReference && ptReference->ptScriptSymbol && ptReference->ptScriptSymbol->pfFunction == Script_ReadInt32) {
                int32 nValue;
                memcpy(&nValue, ptReference->ptScriptSymbol->pxData, sizeof(nValue));
                return nValue;
            }
            ScriptValue tValue;
            return Expression_ReadIdentifier(ptExpression, &tValue) ? tValue.nValue : 0;
        }
        case QEXPRESSION_TYPE_EXPRESSION: return Expression_EvaluateInt(ptExpression->uValue.ptExpression);
        case QEXPRESSION_TYPE_CONDITIONAL:
            // Only the chosen branch is evaluated, so calls and assignments in the other one do
            // not happen.
            return Expression_EvaluateInt(ptExpression->uValue.ptExpression) ? Expression_EvaluateInt(ptExpression->ptLeft)
                                                                             : Expression_EvaluateInt(ptExpression->ptRight);
        case QEXPRESSION_TYPE_OPERATOR: break;
        default: Error_FatalExit("Script: Internal Error: Illegal expression type.");
    }
    Expression* ptLeft = ptExpression->ptLeft;
    Expression* ptRight = ptExpression->ptRight;
    switch (ptExpression->eOperator) {
        // These operators are handled before the operands are read below because they must not
        // evaluate both sides blindly: "a && f()" does not call f when a is 0. The result is 0 or
        // 1.
        case QSCRIPT_TOKEN_LAND: return Expression_EvaluateInt(ptLeft) && Expression_EvaluateInt(ptRight);
        case QSCRIPT_TOKEN_LOR: return Expression_EvaluateInt(ptLeft) || Expression_EvaluateInt(ptRight);
        case QSCRIPT_TOKEN_COMMA: Expression_EvaluateInt(ptLeft); return Expression_EvaluateInt(ptRight);
        // The value is the right side again, not what the variable now holds: "c = 300" with a
        // one-byte variable stores 44 but yields 300.
        case QSCRIPT_TOKEN_ASSIGN: return Expression_EvaluateAssignment(ptExpression) ? Expression_EvaluateInt(ptRight) : 0;
        case QSCRIPT_TOKEN_PLUS: return Expression_EvaluateInt(ptRight);
        // 32-bit wrap-around throughout: computed unsigned, where overflow is defined.
        case QSCRIPT_TOKEN_MINUS: return (int32)(0u - (uint32)Expression_EvaluateInt(ptRight));
        case QSCRIPT_TOKEN_INV: return ~Expression_EvaluateInt(ptRight);
        case QSCRIPT_TOKEN_NOT: return !Expression_EvaluateInt(ptRight);
        default: break;
    }
    // Two separate statements fix the order, left before right, which a script can notice when
    // both sides call natives or assign.
    int32 a = Expression_EvaluateInt(ptLeft);
    int32 b = Expression_EvaluateInt(ptRight);
    switch (ptExpression->eOperator) {
        case QSCRIPT_TOKEN_ADD: return (int32)((uint32)a + (uint32)b);
        case QSCRIPT_TOKEN_SUB: return (int32)((uint32)a - (uint32)b);
        case QSCRIPT_TOKEN_MUL: return (int32)((uint32)a * (uint32)b);
        case QSCRIPT_TOKEN_DIV:
            if (b == 0) {
                // Division by zero does not stop here: the error flag is set, the quotient counts
                // as 0 and the rest of the expression is still evaluated.
                Script_SetErrorFlag();
                return 0;
            }
            if (b == -1) return (int32)(0u - (uint32)a);  // INT32_MIN / -1 wraps
            return a / b;
        // Shift counts are taken modulo 32, as the processor does.
        case QSCRIPT_TOKEN_SHL: return (int32)((uint32)a << (b & 31));
        // The shift works on the signed value, so the sign is kept: -8 >> 1 is -4. A count of 33
        // shifts by 1.
        case QSCRIPT_TOKEN_SHR: return a >> (b & 31);
        case QSCRIPT_TOKEN_AND: return a & b;
        case QSCRIPT_TOKEN_OR: return a | b;
        case QSCRIPT_TOKEN_XOR: return a ^ b;
        case QSCRIPT_TOKEN_EQ: return a == b;
        case QSCRIPT_TOKEN_NE: return a != b;
        case QSCRIPT_TOKEN_LT: return a < b;
        case QSCRIPT_TOKEN_GT: return a > b;
        case QSCRIPT_TOKEN_LE: return a <= b;
        case QSCRIPT_TOKEN_GE: return a >= b;
        default: Error_FatalExit("Unknown operator in expression.");
    }
}

double Expression_EvaluateFloat(Expression* ptExpression) {
    // The same walk as Expression_EvaluateInt with every step in double: "7 / 2" is 3.5 here and 3
    // there. Comparisons and logical operators give 1.0 or 0.0.
    if (!ptExpression) return 0.0;
    switch (ptExpression->eType) {
        case QEXPRESSION_TYPE_INT: return (double)ptExpression->uValue.nValue;
        case QEXPRESSION_TYPE_FLOAT: return ptExpression->uValue.vValue;
        case QEXPRESSION_TYPE_STRING: return 0.0;
        case QEXPRESSION_TYPE_IDENTIFIER: {
            ScriptValue tValue;
            return Expression_ReadIdentifier(ptExpression, &tValue) ? tValue.vValue : 0.0;
        }
        case QEXPRESSION_TYPE_EXPRESSION: return Expression_EvaluateFloat(ptExpression->uValue.ptExpression);
        case QEXPRESSION_TYPE_CONDITIONAL:
            // The condition is tested as a double as well, so 0.5 counts as true here although the
            // integer evaluation truncates it to 0.
            return Expression_EvaluateFloat(ptExpression->uValue.ptExpression) != 0.0
                       ? Expression_EvaluateFloat(ptExpression->ptLeft)
                       : Expression_EvaluateFloat(ptExpression->ptRight);
        case QEXPRESSION_TYPE_OPERATOR: break;
        default: Error_FatalExit("Script: Internal Error: Illegal expression type.");
    }
    Expression* ptLeft = ptExpression->ptLeft;
    Expression* ptRight = ptExpression->ptRight;
    switch (ptExpression->eOperator) {
        case QSCRIPT_TOKEN_LAND:
            return (Expression_EvaluateFloat(ptLeft) != 0.0 && Expression_EvaluateFloat(ptRight) != 0.0) ? 1.0 : 0.0;
        case QSCRIPT_TOKEN_LOR:
            return (Expression_EvaluateFloat(ptLeft) != 0.0 || Expression_EvaluateFloat(ptRight) != 0.0) ? 1.0 : 0.0;
        case QSCRIPT_TOKEN_COMMA: Expression_EvaluateFloat(ptLeft); return Expression_EvaluateFloat(ptRight);
        case QSCRIPT_TOKEN_ASSIGN:
            return Expression_EvaluateAssignment(ptExpression) ? Expression_EvaluateFloat(ptRight) : 0.0;
        case QSCRIPT_TOKEN_PLUS: return Expression_EvaluateFloat(ptRight);
        case QSCRIPT_TOKEN_MINUS: return -Expression_EvaluateFloat(ptRight);
        case QSCRIPT_TOKEN_NOT: return Expression_EvaluateFloat(ptRight) == 0.0 ? 1.0 : 0.0;
        // The bitwise operators have no meaning on doubles.
        case QSCRIPT_TOKEN_INV:
        // These return before the operands are evaluated, so a call inside "f() & 1" is not made
        // in this type.
        case QSCRIPT_TOKEN_AND:
        case QSCRIPT_TOKEN_OR:
        case QSCRIPT_TOKEN_XOR:
        case QSCRIPT_TOKEN_SHL:
        case QSCRIPT_TOKEN_SHR: return 0.0;
        default: break;
    }
    double a = Expression_EvaluateFloat(ptLeft);
    double b = Expression_EvaluateFloat(ptRight);
    switch (ptExpression->eOperator) {
        case QSCRIPT_TOKEN_ADD: return a + b;
        case QSCRIPT_TOKEN_SUB: return a - b;
        case QSCRIPT_TOKEN_MUL: return a * b;
        case QSCRIPT_TOKEN_DIV:
            // Tested before dividing, so the result is 0.0 with the error flag set rather than an
            // infinity or NaN.
            if (b == 0.0) {
                Script_SetErrorFlag();
                return 0.0;
            }
            return a / b;
        case QSCRIPT_TOKEN_EQ: return a == b ? 1.0 : 0.0;
        case QSCRIPT_TOKEN_NE: return a != b ? 1.0 : 0.0;
        case QSCRIPT_TOKEN_LT: return a < b ? 1.0 : 0.0;
        case QSCRIPT_TOKEN_GT: return a > b ? 1.0 : 0.0;
        case QSCRIPT_TOKEN_LE: return a <= b ? 1.0 : 0.0;
        case QSCRIPT_TOKEN_GE: return a >= b ? 1.0 : 0.0;
        default: Error_FatalExit("Unknown operator in expression.");
    }
}

// Copies at most nSize-1 characters and a terminator.
static char* Expression_CopyString(char* zBuffer, int32 nSize, const char* zText) {
    // nSize must be at least 1; with exactly 1 only the terminator is written. memmove allows the
    // text to overlap the buffer.
    size_t nLength = strnlen(zText, (size_t)nSize - 1);
    memmove(zBuffer, zText, nLength);
    zBuffer[nLength] = 0;
    return zBuffer;
}

char* Expression_EvaluateString(Expression* ptExpression, char* zBuffer, int32 nSize) {
    QASSERT(zBuffer && nSize > 0);
    // A single space stands for "no value" throughout this function: for a null tree, an unknown
    // name, a failed assignment and operators that strings do not have.
    if (!ptExpression) return Expression_CopyString(zBuffer, nSize, " ");
    switch (ptExpression->eType) {
        case QEXPRESSION_TYPE_STRING: return Expression_CopyString(zBuffer, nSize, ptExpression->uValue.zValue);
        case QEXPRESSION_TYPE_INT:
        case QEXPRESSION_TYPE_FLOAT:
            Script_Warning("Numeric member in string expression. Line %d.", (int)ptExpression->nLine);
            return Expression_CopyString(zBuffer, nSize, " ");
        case QEXPRESSION_TYPE_IDENTIFIER: {
            ScriptValue tValue;
            // Covers an unknown name, which has been reported, and a call refused by the step
            // bound, which has not.
            if (!Expression_ReadIdentifier(ptExpression, &tValue)) return Expression_CopyString(zBuffer, nSize, " ");
            return Expression_CopyString(zBuffer, nSize, tValue.zValue);
        }
        case QEXPRESSION_TYPE_EXPRESSION:
            return Expression_EvaluateString(ptExpression->uValue.ptExpression, zBuffer, nSize);
        case QEXPRESSION_TYPE_CONDITIONAL:
            Script_Warning("Syntax error in string expression, line %d", (int)ptExpression->nLine);
            return Expression_CopyString(zBuffer, nSize, " ");
        case QEXPRESSION_TYPE_OPERATOR: break;
        default: Error_FatalExit("Script: Internal Error: Illegal expression type.");
    }
    switch (ptExpression->eOperator) {
        case QSCRIPT_TOKEN_ADD: {
            // The right operand's intermediate lives on the heap: a long chain of "+" nests one
            // level per term, and a 2048-byte buffer per level would be too much stack.
            char* zRight = (char*)MEM_ALLOC(SCRIPT_TOKEN_BUFFER_SIZE, 1);
            // The left side is built directly in the caller's buffer and the right side appended
            // behind it. A chain "a + b + c" leans to the left, so the text grows in place, term
            // by term.
            Expression_EvaluateString(ptExpression->ptLeft, zBuffer, nSize);
            Expression_EvaluateString(ptExpression->ptRight, zRight, SCRIPT_TOKEN_BUFFER_SIZE);
            size_t nLeft = strlen(zBuffer);
            // The terminator of the left part lies within nSize, so at least one byte is left.
            // With a buffer of 8, "hello" + "world" has 3 bytes left, takes "wo" and the
            // terminator, and gives "hellowo".
            Expression_CopyString(zBuffer + nLeft, nSize - (int32)nLeft, zRight);
            Mem_Free(zRight);
            return zBuffer;
        }
        case QSCRIPT_TOKEN_COMMA:
            // The left side is evaluated for its effects; its text is overwritten by that of the
            // right side.
            Expression_EvaluateString(ptExpression->ptLeft, zBuffer, nSize);
            return Expression_EvaluateString(ptExpression->ptRight, zBuffer, nSize);
        case QSCRIPT_TOKEN_ASSIGN:
            if (!Expression_EvaluateAssignment(ptExpression)) return Expression_CopyString(zBuffer, nSize, " ");
            // The text comes from the right side again and is limited by the caller's buffer, not
            // by the variable: storing "abcdef" in a variable of size 4 keeps "abc", while the
            // expression itself can still yield "abcdef".
            return Expression_EvaluateString(ptExpression->ptRight, zBuffer, nSize);
        default:
            Script_Warning("Syntax error in string expression, line %d", (int)ptExpression->nLine);
            return Expression_CopyString(zBuffer, nSize, " ");
    }
}
