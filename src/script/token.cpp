// The tokenizer of scripts and of expressions given as text. Tokens are read in place from the
// stream's line buffer; only pushed-back tokens allocate. A token never spans two lines.
#include "script/token.h"

#include <cstdio>
#include <cstring>

#include "base/error.h"
#include "base/mem.h"
#include "base/qstring.h"

// A pushed-back token: the node, the token's fields, then its text.
struct TokenCopy {
    // Must stay the first member: Token_Next casts the Node* it takes off the list straight to a
    // TokenCopy*.
    Node tNode;
    int32 eClass;
    int32 eOperator;
    double vValue;
    int32 nValue;
    // the text follows
};

// Reads no input yet. The token keeps a pointer to the caller's buffer, which must outlive the
// context's use. The push-back list is emptied without freeing anything, so a context used before
// goes through Token_Exit first.
void Token_Init(ParseContext* ptParseContext, InputStream* ptInputStream, char* zTokenBuffer, int32 nTokenBufferSize) {
    QASSERT_TEXT(nTokenBufferSize > 0, "nTokenBufferSize > 0");
    ptParseContext->ptInputStream = ptInputStream;
    Token* ptToken = &ptParseContext->tToken;
    ptToken->eClass = QSCRIPT_TOKENCLASS_NONE;
    ptToken->eOperator = 0;
    ptToken->zToken = zTokenBuffer;
    ptToken->zToken[0] = 0;
    ptToken->vValue = 0.0;
    ptToken->nValue = 0;
    ptToken->nTokenBufferSize = nTokenBufferSize;
    List_Init(&ptParseContext->tPushBackList);
}

// Frees only the pushed-back copies; the stream and the token buffer stay with the caller.
void Token_Exit(ParseContext* ptParseContext) {
    while (Node* ptNode = List_RemoveHead(&ptParseContext->tPushBackList)) Mem_Free(ptNode);
}

// Record and text share one allocation, so a single Mem_Free releases both. The text "abc" takes
// sizeof(TokenCopy) + 4 bytes. The buffer size is not copied, since it belongs to the token that
// is later filled.
void Token_Copy(List* ptList, const Token* ptToken) {
    size_t nLength = strlen(ptToken->zToken);
    TokenCopy* ptCopy = (TokenCopy*)MEM_ALLOC((int32)(sizeof(TokenCopy) + nLength + 1), 8);
    memset(ptCopy, 0, sizeof(TokenCopy));
    ptCopy->eClass = ptToken->eClass;
    ptCopy->eOperator = ptToken->eOperator;
    ptCopy->vValue = ptToken->vValue;
    ptCopy->nValue = ptToken->nValue;
    memcpy(ptCopy + 1, ptToken->zToken, nLength + 1);
    // Added at the tail and taken from the head by Token_Next, so tokens come back in the order
    // they were pushed: A then B is read as A then B.
    List_AddTail(ptList, &ptCopy->tNode);
}

// Saves the context's own tToken; a token that Token_Next read into another Token has to go
// through Token_Copy instead.
void Token_PushBack(ParseContext* ptParseContext) { Token_Copy(&ptParseContext->tPushBackList, &ptParseContext->tToken); }

// Looks at the first one or two characters only: "12ab" counts as a number, "$F" too, but "$"
// alone, "$x" and ".5" do not.
int Token_IsNumber(const Token* ptToken) {
    const char* z = ptToken->zToken;
    if (z[0] >= '0' && z[0] <= '9') return 1;
    return z[0] == '$' && ((z[1] >= '0' && z[1] <= '9') || (z[1] >= 'a' && z[1] <= 'f') || (z[1] >= 'A' && z[1] <= 'F'));
}

// Expects text that passed Token_IsNumber. The hexadecimal prefixes are tested first because 'e'
// is also a hex digit: "0x1E" and "$1e" are integers, while "1e5" and "1.5" are not.
int Token_IsInteger(const Token* ptToken) {
    const char* z = ptToken->zToken;
    if (z[0] == '$' || (z[0] == '0' && (z[1] == 'x' || z[1] == 'X'))) return 1;
    return !strpbrk(z, ".eE");
}

// The line the stream has reached, counted from 1; for a pushed-back token this can be a later
// line than its own.
int32 Token_GetLine(ParseContext* ptParseContext) { return ptParseContext->ptInputStream->nLineOfBuffer + 1; }

const char* Token_GetLineText(ParseContext* ptParseContext) { return ptParseContext->ptInputStream->zBuffer; }

// Operator characters: class and code, with the two-character forms recognised by the next
// character.
struct TokenOperator {
    char acText[3];
    int32 eClass;
    int32 eOperator;
};

// Searched from the top with the first match winning, so each two-character form must stand before
// its one-character prefix. "<=" would otherwise be read as "<" and "=". "<<=" gives "<<", then
// "=".
static const TokenOperator Token_atOperator[] = {
    {"!=", QSCRIPT_TOKENCLASS_OPERATOR, QSCRIPT_TOKEN_NE},   {"&&", QSCRIPT_TOKENCLASS_OPERATOR, QSCRIPT_TOKEN_LAND},
    {"||", QSCRIPT_TOKENCLASS_OPERATOR, QSCRIPT_TOKEN_LOR},  {"<<", QSCRIPT_TOKENCLASS_OPERATOR, QSCRIPT_TOKEN_SHL},
    {"<=", QSCRIPT_TOKENCLASS_OPERATOR, QSCRIPT_TOKEN_LE},   {">>", QSCRIPT_TOKENCLASS_OPERATOR, QSCRIPT_TOKEN_SHR},
    {">=", QSCRIPT_TOKENCLASS_OPERATOR, QSCRIPT_TOKEN_GE},   {"==", QSCRIPT_TOKENCLASS_OPERATOR, QSCRIPT_TOKEN_EQ},
    {"+", QSCRIPT_TOKENCLASS_OPERATOR, QSCRIPT_TOKEN_ADD},   {"-", QSCRIPT_TOKENCLASS_OPERATOR, QSCRIPT_TOKEN_SUB},
    {"*", QSCRIPT_TOKENCLASS_OPERATOR, QSCRIPT_TOKEN_MUL},   {"/", QSCRIPT_TOKENCLASS_OPERATOR, QSCRIPT_TOKEN_DIV},
    {"&", QSCRIPT_TOKENCLASS_OPERATOR, QSCRIPT_TOKEN_AND},   {"|", QSCRIPT_TOKENCLASS_OPERATOR, QSCRIPT_TOKEN_OR},
    {"^", QSCRIPT_TOKENCLASS_OPERATOR, QSCRIPT_TOKEN_XOR},   {"<", QSCRIPT_TOKENCLASS_OPERATOR, QSCRIPT_TOKEN_LT},
    {">", QSCRIPT_TOKENCLASS_OPERATOR, QSCRIPT_TOKEN_GT},    {"=", QSCRIPT_TOKENCLASS_OPERATOR, QSCRIPT_TOKEN_ASSIGN},
    {",", QSCRIPT_TOKENCLASS_OPERATOR, QSCRIPT_TOKEN_COMMA}, {"(", QSCRIPT_TOKENCLASS_OPERATOR, QSCRIPT_TOKEN_LPAREN},
    {")", QSCRIPT_TOKENCLASS_CLOSING, QSCRIPT_TOKEN_RPAREN}, {";", QSCRIPT_TOKENCLASS_CLOSING, QSCRIPT_TOKEN_SEMICOLON},
    {"{", QSCRIPT_TOKENCLASS_CLOSING, QSCRIPT_TOKEN_LBRACE}, {"}", QSCRIPT_TOKENCLASS_CLOSING, QSCRIPT_TOKEN_RBRACE},
    {"!", QSCRIPT_TOKENCLASS_UNARY, QSCRIPT_TOKEN_NOT},      {"~", QSCRIPT_TOKENCLASS_UNARY, QSCRIPT_TOKEN_INV},
    {"?", QSCRIPT_TOKENCLASS_CONDITIONAL, QSCRIPT_TOKEN_CONDITIONAL},
    {":", QSCRIPT_TOKENCLASS_CONDITIONAL, QSCRIPT_TOKEN_CONDITIONAL2},
};

// Returns 1 with a token, or 0 at the end of the input and also when the text cannot be read as a
// token; Token_GetStopLine tells these apart. Pushed-back tokens are served first and leave the
// stream position alone.
int Token_Next(ParseContext* ptParseContext, Token* ptToken) {
    if (Node* ptNode = List_RemoveHead(&ptParseContext->tPushBackList)) {
        TokenCopy* ptCopy = reinterpret_cast<TokenCopy*>(ptNode);
        ptToken->eClass = ptCopy->eClass;
        ptToken->eOperator = ptCopy->eOperator;
        ptToken->vValue = ptCopy->vValue;
        ptToken->nValue = ptCopy->nValue;
        // The copy was made from a token of this buffer size, so it fits.
        snprintf(ptToken->zToken, (size_t)ptToken->nTokenBufferSize, "%s", (const char*)(ptCopy + 1));
        Mem_Free(ptCopy);
        return 1;
    }

    InputStream* ptStream = ptParseContext->ptInputStream;
    // A zero byte ends the line buffer, so the next line is fetched and its leading blanks are
    // skipped in turn; empty lines just go round again.
    for (;;) {
        while (*ptStream->zCurrent == ' ' || *ptStream->zCurrent == '\t' || *ptStream->zCurrent == '\n' ||
               *ptStream->zCurrent == '\r') {
            ptStream->zCurrent++;
        }
        if (*ptStream->zCurrent) break;
        if (!InputStream_GetInput(ptStream)) return 0;
    }

    // vValue and nValue are not reset and may hold an earlier token's number: read nValue only for
    // the INTEGER class and vValue only for FLOAT.
    ptToken->eClass = QSCRIPT_TOKENCLASS_NONE;
    ptToken->eOperator = 0;
    ptToken->zToken[0] = 0;
    const char* pc = ptStream->zCurrent;

    for (const TokenOperator& tOperator : Token_atOperator) {
        size_t nLength = tOperator.acText[1] ? 2 : 1;
        if (strncmp(pc, tOperator.acText, nLength) == 0) {
            // The terminating NUL needs room too: "<=" takes a buffer of at least 3 bytes.
            if ((int32)nLength >= ptToken->nTokenBufferSize) return 0;
            memcpy(ptToken->zToken, tOperator.acText, nLength + 1);
            ptToken->eClass = tOperator.eClass;
            ptToken->eOperator = tOperator.eOperator;
            ptStream->zCurrent += nLength;
            return 1;
        }
    }

    // Literals, numbers and words: the string utilities' token reader, escapes decoded.
    const char* pcEnd = pc;
    // On failure zCurrent still points at the start of the offending text, which is where
    // Token_GetStopLine looks.
    if (!String_ParseToken(pc, &pcEnd, ptToken->zToken, (size_t)ptToken->nTokenBufferSize, 1)) return 0;
    // Moves by the length in the source, which differs from that of the decoded text when there
    // are escapes.
    ptStream->zCurrent += pcEnd - pc;
    // Tests the source character, not the decoded text, so a quoted "12" stays a string and never
    // becomes an integer.
    if (*pc == '"') {
        ptToken->eClass = QSCRIPT_TOKENCLASS_STRING;
        return 1;
    }
    ptToken->eClass = QSCRIPT_TOKENCLASS_WORD;
    if (Token_IsNumber(ptToken)) {
        if (Token_IsInteger(ptToken)) {
            ptToken->eClass = QSCRIPT_TOKENCLASS_INTEGER;
            ptToken->nValue = String_ToInt(ptToken->zToken);
        } else {
            ptToken->eClass = QSCRIPT_TOKENCLASS_FLOAT;
            ptToken->vValue = String_ToFloat(ptToken->zToken);
        }
    }
    return 1;
}

// Blank space, line ends, zero bytes and the DOS end-of-file mark: what may follow the mark.
static int Token_IsTrailer(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\0' || c == 0x1A; }

// Meant for use after Token_Next returned 0. Returns 0 for a normal end, leaving zCharacter
// unwritten; otherwise the line, counted from 1, with the stopping character in printable form.
int32 Token_GetStopLine(ParseContext* ptParseContext, char* zCharacter, size_t nSize) {
    const InputStream* ptStream = ptParseContext->ptInputStream;
    const char* pc = ptStream->zCurrent;
    // A line too long to read was reported where it was found.
    if (ptStream->isEnded || !*pc) return 0;
    if (*pc == 0x1A) {
        // An editor of old wrote the mark after the last line; only the mark and blank space are left.
        int isTrailer = 1;
        for (const char* pcRest = pc; *pcRest && isTrailer; pcRest++) isTrailer = Token_IsTrailer(*pcRest);
        // The rest of the data is bounded by nSize rather than by a NUL, so zero bytes are stepped
        // over as trailer here.
        for (int32 i = ptStream->nPosition; i < ptStream->nSize && isTrailer; i++) isTrailer = Token_IsTrailer(ptStream->pxData[i]);
        if (isTrailer) return 0;
    }
    // Unsigned, because where char is signed the bytes from 0x80 up would be negative and pass the
    // test for control characters.
    uint8 nByte = (uint8)*pc;
    if (nByte < 0x20 || nByte == 0x7F) {
        snprintf(zCharacter, nSize, "0x%02X", (unsigned)nByte);
    } else if (nByte < 0x80) {
        snprintf(zCharacter, nSize, "'%c'", (char)nByte);
    } else {
        // The stream holds UTF-8: quote the whole sequence, its continuation bytes as far as they go.
        int32 nLength = 1;
        while (nLength < 4 && ((uint8)pc[nLength] & 0xC0) == 0x80) nLength++;
        // For the bytes C3 A9 the length is 2, so both are printed as one character; a byte that
        // continues nothing ends the count.
        snprintf(zCharacter, nSize, "'%.*s'", (int)nLength, pc);
    }
    return ptStream->nLineOfBuffer + 1;
}
