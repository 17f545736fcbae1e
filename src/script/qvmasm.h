// The QVM assembler: turns the assembly text that the script compiler writes (".qas") into a
// ".qvm" program. One pass over the text emits the code while collecting labels, string constants,
// identifiers and the argument counts of calls; a patch pass fills the label addresses; then the
// program file is written. Every error is reported and counted, and a failed assembly leaves no
// program file behind.
#pragma once

#include <string>
#include <vector>

#include "base/qtypes.h"
#include "script/scriptoutput.h"

// The temporary code file is made beside the program file under a name of its own per process
// and try: "qvmbin." + process id + "." + try + ".tmp", so that compiles running side by side in
// one folder never share it.
#define QVMASM_TEMPORARY_PREFIX "qvmbin."
#define QVMASM_TEMPORARY_SUFFIX ".tmp"
// Names tried before the assembly fails: each one taken by a file or folder is passed over.
#define QVMASM_TEMPORARY_TRIES 16

// Token ids of the assembly text, in the order they are tried.
#define QVMTOKEN_WHITESPACE 1
#define QVMTOKEN_STRING 2
#define QVMTOKEN_HEX 3
#define QVMTOKEN_INTEGER 4
#define QVMTOKEN_FLOAT 5
#define QVMTOKEN_COMMA 6
#define QVMTOKEN_OPEN 7
#define QVMTOKEN_CLOSE 8
#define QVMTOKEN_IDENTIFIER 9
#define QVMTOKEN_LABEL 10         // a name followed by ":"
#define QVMTOKEN_ADDRESS_LABEL 11 // hexadecimal digits or letters followed by ":" (ignored)
#define QVMTOKEN_ADDRESS 12       // "@" and hexadecimal digits

struct QVMParserToken {
    int32 eToken;
    std::string zText;
};

// Reads tokens from an assembly text (not necessarily terminated; nSize bounds it).
struct QVMParser {
    const char* pxText;
    int32 nSize;
    int32 nPosition;
    int32 nLine;  // line of the position, counted from 1
    std::vector<QVMParserToken> atPushedBack;  // read again first, last pushed first
};

void QVMParser_Init(QVMParser* ptParser, const char* pxText, int32 nSize);
// 1 with the next token (white space and "//" comments included as white space), 0 at the end
// of the text or where no token class matches.
int QVMParser_NextToken(QVMParserToken* ptToken, QVMParser* ptParser);
void QVMParser_PushBackToken(QVMParser* ptParser, const QVMParserToken* ptToken);
// 1 when the parser stopped before the end of the text (a character no token class takes).
int QVMParser_IsStuck(const QVMParser* ptParser);

struct QVMAsmContext;
// QVMParser_NextToken repeated while the token is white space.
int QVMAsm_NextToken(QVMParserToken* ptToken, QVMParser* ptParser);

// Installs the assemble handlers (event 2) and clears the callbacks.
void QVMAsm_Init(void);
void QVMAsm_Exit(void);
void QVMAsm_SetErrorCallback(ScriptCallback pfCallback, void* pxContext);
void QVMAsm_SetMessageCallback(ScriptCallback pfCallback, void* pxContext);
void QVMAsm_SetDebugCallback(ScriptCallback pfCallback, void* pxContext);

// Assembles the text file zSource into the program file zDestination, storing zComment (or none)
// after the code. Returns the number of errors; on any error no program file is left at
// zDestination.
int32 QVMAsm_Assemble(const char* zDestination, const char* zSource, const char* zComment);
// The same, with the stamp of the script source the assembly text was compiled from (or none)
// at the end of the program (qvmfile.h).
struct QVMSourceStamp;
int32 QVMAsm_AssembleStamped(const char* zDestination, const char* zSource, const char* zComment,
                             const QVMSourceStamp* ptStamp);
// Assembles a text in memory into a program image. Returns the number of errors; pnProgram is
// filled only when there are none.
int32 QVMAsm_AssembleText(const char* pxText, int32 nSize, const char* zComment, std::vector<uint8>* pnProgram);
// Temporary name nTry beside zDestination: its device and directories followed by
// "qvmbin.<process id>.<nTry>.tmp". Returns 1, or 0 when the name does not fit nOutSize (zOut
// then holds a cut name, not to be used).
int QVMAsm_GetTemporaryName(char* zOut, int32 nOutSize, const char* zDestination, int32 nTry);

// Progress message to the message callback.
void QVMAsm_Printf(const char* zFormat, ...) __attribute__((format(printf, 1, 2)));
// An error: counted, and passed to the error callback; without one it goes to the warning log.
void QVMAsm_Error(QVMAsmContext* ptContext, const char* zFormat, ...) __attribute__((format(printf, 2, 3)));

// Escape processing of a string token's inside: \n, \r, \t, and a backslash before any other
// character gives that character.
std::string QVMAsm_Unescape(const char* zText, size_t nLength);
