// The QVM bytecode machine: runs compiled scripts (".qvm" programs).
//
// The idea. A program is code for a stack machine with two stacks that move together: 32-bit words,
// and one data type per item (an item is one word, or a counted run of words such as a text). There
// are no registers, calls or frames of the program's own: everything a script names is a script
// symbol of the host (symbol.h), pushed as an identifier and resolved once, then cached; variables
// and constants are read through their value readers, natives called through their handlers. A
// native reads its arguments lazily: each argument is a small piece of code elsewhere in the program
// that ends with BRK, and the machine runs it again each time the native asks for it.
//
// The records. QVM is one loaded program with its stacks, its string and identifier tables (read in
// place from the image), its per-identifier symbol caches and the tables decoded from its code at
// load. Besides the symbol table and the native contract of script.h, QVMHost is all the machine
// sees of the program around it: where its texts go, how a host function is called, which
// variables it may read in place and whether a stop was requested. The instruction set is one list
// (qvmopcode.h), which also says what each instruction does to the stacks, and one handler table
// per opcode and event (execute, name, assemble, list).
//
// The life cycle. QVM_Init fills the handler table and gives the machine a plain host; the script
// front end then gives it its own (QVM_SetHost). A program is loaded from a checked image
// (QVM_LoadFromBuffer, QVM_LoadFromImage, QVM_Load), run any number of times (QVM_Run: from code
// offset 0 with empty stacks, until BRK, an error or a stop request), asked for arguments only while
// one of its CALLs is in progress, and freed once (QVM_Free). Where the parts live: the instruction
// cores in qvmcore.h, their slow paths, the execute handlers and the argument readers in
// qvmops.cpp, the execution cycle and the load-time decoding in qvmcycle.cpp, the stack primitives
// in qvmstack.h, the records and runs in qvm.cpp, files in qvmio.cpp.
#pragma once

#include "base/qtypes.h"
#include "script/qvmfile.h"
#include "script/qvmopcode.h"
#include "script/scriptoutput.h"

struct ScriptSymbol;
struct ScriptSymbolReference;
struct ScriptArgList;
struct ScriptValue;

// Data types of stack items.
#define QVM_DATATYPE_INT 1         // one word: int32
#define QVM_DATATYPE_FLOAT 2       // one word: float
#define QVM_DATATYPE_STRING 3      // counted: the text
#define QVM_DATATYPE_IDENTIFIER 4  // counted: a symbol name, resolved when popped
#define QVM_DATATYPE_ADDRESS 5     // one word: a 32-bit code address
// One word: the number of an identifier of the program, resolved through the machine's symbol
// cache or reference for that identifier. (A 64-bit pointer does not fit a stack word.)
#define QVM_DATATYPE_SYMBOL 6
#define QVM_DATATYPE_DATA 7        // counted: raw words

// Error codes (zErrorText holds the text).
#define QVM_ERROR_NONE 0
#define QVM_ERROR_STACK_UNDERFLOW 1
#define QVM_ERROR_STACK_OVERFLOW 2
#define QVM_ERROR_INTERNAL 3
#define QVM_ERROR_UNDEFINED 4
#define QVM_ERROR_ILLEGAL_INSTRUCTION 5
#define QVM_ERROR_ILLEGAL_OPERAND 6
#define QVM_ERROR_UNKNOWN_IDENTIFIER 7
#define QVM_ERROR_NOT_VARIABLE 8
#define QVM_ERROR_NOT_FUNCTION 9
#define QVM_ERROR_NO_FUNCTION 10
#define QVM_ERROR_SYNTAX 11
#define QVM_ERROR_NOT_NUMBER 12
#define QVM_ERROR_ARGUMENT_OVERFLOW 13
#define QVM_ERROR_NO_DATABLOCK 14
#define QVM_ERROR_INDEX_RANGE 15
// The program counter (or an instruction's operands, or an argument address) left the code.
#define QVM_ERROR_OUTSIDE_CODE 16

#define QVM_TEXT_SIZE 512
// Deepest nesting of argument evaluation (a native reading an argument whose code calls a native
// that reads an argument ...); deeper is a stack overflow, never a crash of the host stack.
#define QVM_MAX_NESTING 200

// Releases an image when its machine is freed.
typedef void (*QVMImageRelease)(void* pxImage);

struct QVM {
    const uint8* anInstruction;  // the code inside the image
    int32 nProgamSize;           // code bytes
    int32 nStackSize;            // operand stack words
    int32 nDataTypeStackSize;    // data-type stack entries
    int32 nErrorPC;              // offset of the instruction that failed
    int32 nPC;                   // offset of the next instruction
    int32 nVSP;                  // top word (== nStackSize when empty; grows towards 0)
    int32 nSP;                   // top data type (== nDataTypeStackSize when empty)
    int32 eError;
    uint32* anOperandStack;
    uint8* anOperandStackDataType;
    int32 isStop;                // set by BRK: ends QVM_Execute
    int32 nNesting;              // argument evaluations in progress
    QVMStringTable tStringTable;
    QVMStringTable tIdentifierTable;
    ScriptSymbol** aptSymbolCache;               // per identifier, permanent symbols
    ScriptSymbolReference** aptSymbolReference;  // per identifier, symbols that may go away
    // Per identifier: the address of a permanent 32-bit integer variable that the front end's
    // own reader reads, so that the machine reads and writes it in place, or of the kept value of
    // a permanent integer constant (anConstant), read the same way; null otherwise.
    int32** apnDirectInt;
    // Per identifier: the value of a permanent integer constant, where its apnDirectInt entry
    // points, so that a constant is read like such a variable (never written: only variables are).
    int32* anConstant;
    // Per code byte: the dispatch kind of an instruction starting there (its opcode, a sequence of
    // common instructions that starts with it, or 255 for an illegal byte), made when the offset is
    // first reached (254 until then), so the image itself is never written. Read only by the
    // execution cycle and the argument readers.
    uint8* anDispatch;
    // Per code byte, for an operand push starting there (an integer constant or an identifier
    // push, whole inside the code): its class, length and whether a BRK follows, and its decoded
    // value or identifier number; class 0 elsewhere. For a native call the cycle runs as one step
    // (its identifier push, CALL and the BRA over its arguments' code), anOperand also holds the
    // CALL's argument count at the CALL and the BRA's target at the BRA.
    uint8* anOperandClass;
    int32* anOperand;
    char zUnknownIdentifier[QVM_TEXT_SIZE];
    char zErrorText[QVM_TEXT_SIZE];
    void* pxImage;
    QVMImageRelease pfRelease;
    const char* zComment;
};

// What the machine needs of the program around it: given by whoever starts the machine (the script
// front end), so that the machine knows no front end's internals.
struct QVMHost {
    // Error, message and debug channels kept for the host (QVM_Set*Callback); the machine's own
    // reports go to the debug output.
    ScriptOutput tOutput;
    // Calls the host function behind a symbol: a native with the arguments of its call, or the
    // value reader of a variable or constant with none (null). Returns the result it filled.
    ScriptValue* (*pfCall)(ScriptSymbol* ptSymbol, ScriptValue* ptResult, ScriptArgList* ptArgList);
    // The address of a permanent variable whose reader reads a plain 32-bit integer there, so that
    // the machine may read and write it in place; null for every other symbol.
    int32* (*pfGetIntAddress)(const ScriptSymbol* ptSymbol);
    // The value of a permanent integer constant whose reader gives that value (1, *pnValue set), so
    // that the machine may keep it; 0 for every other symbol. May be null: no symbol is one.
    int (*pfGetIntConstant)(const ScriptSymbol* ptSymbol, int32* pnValue);
    // Nonzero while a stop request stands that running programs honour (tested before every
    // instruction): a word the host keeps current, read in place because arguments test it too.
    const int* pisBreakRequested;
};

// ---- module
// Fills the handler table (execute handlers, names; assemble and list events "not implemented"
// until the assembler and disassembler install theirs) and gives the machine the plain host:
// natives and readers called directly, no variable read in place, no stop requests, no callbacks.
void QVM_Init(void);
void QVM_Exit(void);
// Replaces the host (a copy is kept).
void QVM_SetHost(const QVMHost* ptHost);
void QVM_SetErrorCallback(ScriptCallback pfCallback, void* pxContext);
void QVM_SetMessageCallback(ScriptCallback pfCallback, void* pxContext);
void QVM_SetDebugCallback(ScriptCallback pfCallback, void* pxContext);

// ---- programs
// A new machine on a resource-manager image (must pass QVM_IsQVM: a fatal assertion otherwise).
// Stack sizes: the arguments when non-zero, else the header's, else 2048 bytes and 256 entries.
// Returns null when a section of the image lies outside it (the reason goes to the debug output).
QVM* QVM_LoadFromBuffer(void* pxBuffer, int32 nSize, int32 nStackBytes, int32 nStackEntries);
// The same on an image the caller owns; pfRelease (or nothing when null) gets it back at QVM_Free.
QVM* QVM_LoadFromImage(const void* pxBuffer, int32 nSize, int32 nStackBytes, int32 nStackEntries,
                       QVMImageRelease pfRelease);
// Loads a resource and makes a machine of it; null when it does not load or is no program.
QVM* QVM_Load(const char* zName, int32 nStackBytes, int32 nStackEntries);
// Releases the symbol references, the image and the record.
void QVM_Free(QVM* ptQVM);
// Writes the program back as a file (the save layout). 0, or -1 when it cannot be written.
int32 QVM_Save(QVM* ptQVM, const char* zFileName, int32 nStackBytes, int32 nStackEntries, const char* zComment);
// Runs from code offset 0 with empty stacks; returns 0 or the error code.
int32 QVM_Run(QVM* ptQVM);
// Runs instructions until BRK, an error or a stop request.
void QVM_Execute(QVM* ptQVM);
// Prints the stack through the debug output.
void QVM_DumpStack(QVM* ptQVM);
// The comment text of the program, or null.
const char* QVM_GetComment(const QVM* ptQVM);
// The error text of the last run ("" after a clean run).
const char* QVM_GetErrorText(const QVM* ptQVM);
// Fills zErrorText from the error code.
void QVM_SetErrorText(QVM* ptQVM);
// Sets the error code and the error program counter (the current instruction).
void QVM_SetError(QVM* ptQVM, int32 eError);

// ---- stack primitives (for the instruction handlers)
int QVM_PushInt(QVM* ptQVM, int32 nValue);
int QVM_PushFloat(QVM* ptQVM, float fValue);
int QVM_PushAddress(QVM* ptQVM, uint32 nAddress);
// Pushes identifier number nIdentifier as a resolved symbol (see QVM_DATATYPE_SYMBOL).
int QVM_PushSymbol(QVM* ptQVM, uint32 nIdentifier);
// Pushes a text as a counted item of type QVM_DATATYPE_STRING or QVM_DATATYPE_IDENTIFIER. The text
// may lie in the stack memory of an item just popped.
int QVM_PushString(QVM* ptQVM, const char* zText, int32 eType);
// Removes the top item. One-word items: returns 1 and the word; counted: the data address and the
// word count + 1 in *pnWords. 0 on underflow.
int QVM_Pop(QVM* ptQVM, uint32* pnWord, const uint32** ppnData, int32* pnWords);
// Pops a number: 1 integer, 2 float (both outputs filled), 0 none (the item stays).
int32 QVM_PopNumber(QVM* ptQVM, int32* pnValue, float* pfValue);
// Pops a text of type eWanted (or a string variable/constant); null and 0 when none.
const char* QVM_PopString(QVM* ptQVM, int32 eWanted, int32* pnSize);
// Pops a symbol (type SYMBOL, or IDENTIFIER looked up by name); null when none (error 7 for an
// unknown name, the item then stays).
ScriptSymbol* QVM_PopSymbol(QVM* ptQVM);
// Pops right then left: 1 both integers, 2 either a float, 0 not two numbers (nothing lost).
int32 QVM_PopTwoNumbers(QVM* ptQVM, int32* pnLeft, float* pfLeft, int32* pnRight, float* pfRight);
void QVM_SaveStackLevel(QVM* ptQVM);
void QVM_RestoreStackLevel(QVM* ptQVM);

// ---- native arguments of calls made from bytecode (the integer and text readers are called only
// after the front end's check that the list is a machine's and has argument nArg)
int32 QVM_GetIntArgument(ScriptArgList* ptArgList, int32 nArg);
double QVM_GetFloatArgument(ScriptArgList* ptArgList, int32 nArg);
char* QVM_GetStringArgument(ScriptArgList* ptArgList, int32 nArg, char* zBuffer, int32 nSize);
// 0 for every valid argument: a bytecode argument's type is known only once it ran.
int32 QVM_GetArgumentType(ScriptArgList* ptArgList, int32 nArg);
// Runs argument nArg's code and takes its value in eType (1 int, 2 float, 3 string) into pxOutput;
// 1 when a value was taken.
int32 QVM_GetArgument(void* pxOutput, int32 nOutputSize, ScriptArgList* ptArgList, int32 nArg, int32 eType);

// ---- internal to the machine's modules
// Installs the execute handlers of the instruction set (qvmops.cpp).
void QVMOps_InitExecuteHandlers(void);
// Marks every offset of the machine's dispatch table undecoded (qvmcycle.cpp). A table of zero
// bytes is all undecoded already: a machine's table comes zeroed with its block.
void QVMOps_Predecode(QVM* ptQVM);
// Decodes code offset nPC (inside the code) into the dispatch and operand tables (qvmcycle.cpp).
void QVMOps_DecodeAt(QVM* ptQVM, uint32 nPC);
// The dispatch kind of an offset not decoded yet, and whether code offset nPC is such.
#define QVM_DISPATCH_UNDECODED 254
// The dispatch table holds each kind XOR the undecoded kind, so that a zero byte reads undecoded;
// the cycle's targets are laid out by the stored byte.
#define QVM_DISPATCH_STORED(eKind) ((uint8)((eKind) ^ QVM_DISPATCH_UNDECODED))
inline int QVMOps_IsUndecoded(const QVM* ptQVM, uint32 nPC) {
    return ptQVM->anDispatch[nPC] == QVM_DISPATCH_STORED(QVM_DISPATCH_UNDECODED);
}
// The symbol behind identifier number n of the program, resolving it (PUSHII); null with the
// error set when it cannot be resolved.
ScriptSymbol* QVM_ResolveIdentifier(QVM* ptQVM, uint32 nIdentifier);
