// Expressions: every statement, condition and native argument of a script. Parsed from the token
// stream into a tree, evaluated directly by the interpreter in the type its context asks for, and
// written as assembly text by the compiler.
#pragma once

#include "base/qtypes.h"
#include "script/script.h"
#include "script/token.h"

// Node kinds (eType).
#define QEXPRESSION_TYPE_INT 1
#define QEXPRESSION_TYPE_STRING 2
#define QEXPRESSION_TYPE_FLOAT 3
#define QEXPRESSION_TYPE_IDENTIFIER 5
#define QEXPRESSION_TYPE_EXPRESSION 6
#define QEXPRESSION_TYPE_CONDITIONAL 7
#define QEXPRESSION_TYPE_OPERATOR 8

struct ExpressionSymbolContext {
    ScriptSymbolReference* ptScriptSymbolReference;  // null until first evaluated
    ScriptArgList* ptArgList;                        // a call's arguments; null without parentheses
};

struct Expression {
    uint8 eType;
    uint8 eOperator;  // operator code for operators, 29 for a conditional, 0 otherwise
    uint8 nPriority;  // operators and conditionals
    union {
        int32 nValue;
        const char* zValue;  // string constant: the text copied behind the node
        double vValue;
        Expression* ptExpression;  // parenthesised: the inner tree; conditional: the condition
        ExpressionSymbolContext tExpressionSymbolContext;
    } uValue;
    const char* zName;  // identifier: the name copied behind the node
    Expression* ptLeft;  // conditional: the true branch
    Expression* ptRight; // conditional: the false branch; unary operators: the operand
    Expression* ptParent;
    int32 nLine;  // from 1
};

// Parses one expression starting with the current token; on success the root goes to
// *pptExpression and the token that ended it stays current. isArgument makes "," end it.
int Expression_Parse(ParseContext* ptParseContext, Expression** pptExpression, int isArgument);
// Reads the next token, then Expression_Parse; 0 at the end of the text.
int Expression_ParseNext(ParseContext* ptParseContext, Expression** pptExpression);
// Expression_ParseNext that also says in *pisEndOfText whether the tokens ran out (the text ended,
// or a character that no token begins with ended it) rather than a closing token ending the
// expression; such a token then stays current.
int Expression_ParseNextToEnd(ParseContext* ptParseContext, Expression** pptExpression, int* pisEndOfText);
// Parses an argument list after "(" up to ")"; null after an error.
ScriptArgList* Expression_ParseArguments(ParseContext* ptParseContext);

// Evaluation; a null tree gives 0, 0.0 or " ".
int32 Expression_EvaluateInt(Expression* ptExpression);
double Expression_EvaluateFloat(Expression* ptExpression);
char* Expression_EvaluateString(Expression* ptExpression, char* zBuffer, int32 nSize);
// Stores the value, evaluated in the variable's type, at the variable's address.
void Expression_Assign(Expression* ptValueExpression, ScriptSymbol* ptScriptSymbol);
// The line of a node, 0 for null.
int32 Expression_GetLine(Expression* ptExpression);
// Frees a tree with its argument lists, releasing its symbol references.
void Expression_Free(Expression* ptExpression);
// Makes a node. pxData points to the value: an int32, a double, or the text of a string constant
// or an identifier. A string constant with ptConcatenate (the previous string constant) joins the
// two texts, takes the old node's place under its parent and frees the old node.
Expression* Expression_New(int32 eType, const void* pxData, int32 nLine, Expression* ptConcatenate);
// The priority of an operator code (smaller binds tighter); an unknown code is fatal.
int32 Expression_GetOperatorPriority(int32 eOperator);
