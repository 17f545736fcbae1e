// The tokenizer: turns an input stream into tokens with a class, an operator code, a text and a
// numeric value, and lets the parser push tokens back.
#pragma once

#include "base/list.h"
#include "base/qtypes.h"
#include "script/inputstream.h"

// Token classes.
#define QSCRIPT_TOKENCLASS_CLOSING 0   // ) ; { }
#define QSCRIPT_TOKENCLASS_OPERATOR 1  // binary operators, "(" and ","
#define QSCRIPT_TOKENCLASS_UNARY 2     // ! ~
#define QSCRIPT_TOKENCLASS_CONDITIONAL 3
#define QSCRIPT_TOKENCLASS_STRING 4
#define QSCRIPT_TOKENCLASS_WORD 5
#define QSCRIPT_TOKENCLASS_FLOAT 6
#define QSCRIPT_TOKENCLASS_INTEGER 7
#define QSCRIPT_TOKENCLASS_NONE 8

// Operator codes, shared by the parser and the code generator.
#define QSCRIPT_TOKEN_ADD 1
#define QSCRIPT_TOKEN_SUB 2
#define QSCRIPT_TOKEN_PLUS 3   // unary, given by the parser
#define QSCRIPT_TOKEN_MINUS 4  // unary, given by the parser
#define QSCRIPT_TOKEN_MUL 5
#define QSCRIPT_TOKEN_DIV 6
#define QSCRIPT_TOKEN_OR 8
#define QSCRIPT_TOKEN_XOR 9
#define QSCRIPT_TOKEN_AND 10
#define QSCRIPT_TOKEN_SHL 11
#define QSCRIPT_TOKEN_SHR 12
#define QSCRIPT_TOKEN_INV 13
#define QSCRIPT_TOKEN_EQ 14
#define QSCRIPT_TOKEN_NE 15
#define QSCRIPT_TOKEN_LT 16
#define QSCRIPT_TOKEN_GT 17
#define QSCRIPT_TOKEN_LE 18
#define QSCRIPT_TOKEN_GE 19
#define QSCRIPT_TOKEN_NOT 20
#define QSCRIPT_TOKEN_LPAREN 21
#define QSCRIPT_TOKEN_RPAREN 22
#define QSCRIPT_TOKEN_SEMICOLON 23
#define QSCRIPT_TOKEN_COMMA 24
#define QSCRIPT_TOKEN_ASSIGN 25
#define QSCRIPT_TOKEN_LOR 27
#define QSCRIPT_TOKEN_LAND 28
#define QSCRIPT_TOKEN_CONDITIONAL 29
#define QSCRIPT_TOKEN_CONDITIONAL2 30
#define QSCRIPT_TOKEN_LBRACE 31
#define QSCRIPT_TOKEN_RBRACE 32

struct Token {
    int32 eClass;
    int32 eOperator;        // operator code, 0 for other classes
    char* zToken;           // the text (a string literal without quotes, escapes decoded)
    double vValue;          // class 6
    int32 nValue;           // class 7
    int32 nTokenBufferSize;
};

struct ParseContext {
    InputStream* ptInputStream;
    Token tToken;            // the current token
    List tPushBackList;      // tokens to be read again, oldest first
};

// Binds the stream and the text buffer (nTokenBufferSize > 0) and empties the push-back list.
void Token_Init(ParseContext* ptParseContext, InputStream* ptInputStream, char* zTokenBuffer, int32 nTokenBufferSize);
// Frees tokens still pushed back when a parse ends.
void Token_Exit(ParseContext* ptParseContext);
// Reads the next token; 0 at the end of the text or when no token could be formed.
int Token_Next(ParseContext* ptParseContext, Token* ptToken);
// Appends a copy of the token to a push-back list: the next Token_Next returns it again.
void Token_Copy(List* ptList, const Token* ptToken);
// Pushes the context's current token back.
void Token_PushBack(ParseContext* ptParseContext);
// The text begins with a digit, or is '$' and a hexadecimal digit.
int Token_IsNumber(const Token* ptToken);
// A number text that is an integer: "$" or "0x" form, or no '.', 'e', 'E'.
int Token_IsInteger(const Token* ptToken);
// The line being read (from 1), and its text after comment removal.
int32 Token_GetLine(ParseContext* ptParseContext);
const char* Token_GetLineText(ParseContext* ptParseContext);
// After Token_Next gave 0 outside a statement: 0 when the text is used up (or only a DOS
// end-of-file mark 0x1A and blank space are left); otherwise the line (from 1) of the character
// that ended the text, written into zCharacter ("'@'", "0x01", or the UTF-8 character quoted).
int32 Token_GetStopLine(ParseContext* ptParseContext, char* zCharacter, size_t nSize);
