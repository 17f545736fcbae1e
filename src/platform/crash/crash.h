// Our stand-in for the unhandled-exception filter and the debugging-help services the crash report
// calls. Fatal signals (segmentation fault, bus error, illegal instruction, floating-point error,
// abort, and a stack overflow caught on an alternate signal stack) become an exception record with
// the platform's exception codes and the x86-64 registers of the signal context; the stack walk
// comes from glibc's backtrace, modules and dynamic symbols from the loader (dl_iterate_phdr,
// dladdr). Formatting and file output here use async-signal-safe calls only (no stdio, no
// allocation): they run inside the signal handler. backtrace and the loader's lookups are not
// on POSIX's list; backtrace is run once at install so that it loads nothing at crash time.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

// Exception codes: those of the platform's table, and abort's (a fatal application exit).
#define EXCEPTION_DATATYPE_MISALIGNMENT 0x80000002u
#define EXCEPTION_BREAKPOINT 0x80000003u
#define EXCEPTION_ACCESS_VIOLATION 0xC0000005u
#define EXCEPTION_IN_PAGE_ERROR 0xC0000006u
#define EXCEPTION_ILLEGAL_INSTRUCTION 0xC000001Du
#define EXCEPTION_FLT_DENORMAL_OPERAND 0xC000008Du
#define EXCEPTION_FLT_DIVIDE_BY_ZERO 0xC000008Eu
#define EXCEPTION_FLT_INEXACT_RESULT 0xC000008Fu
#define EXCEPTION_FLT_INVALID_OPERATION 0xC0000090u
#define EXCEPTION_FLT_OVERFLOW 0xC0000091u
#define EXCEPTION_FLT_UNDERFLOW 0xC0000093u
#define EXCEPTION_INT_DIVIDE_BY_ZERO 0xC0000094u
#define EXCEPTION_INT_OVERFLOW 0xC0000095u
#define EXCEPTION_PRIV_INSTRUCTION 0xC0000096u
#define EXCEPTION_STACK_OVERFLOW 0xC00000FDu
#define EXCEPTION_FATAL_APP_EXIT 0x40000015u

// The registers of the faulting thread. Segment registers the signal context does not carry
// read 0.
struct CONTEXT {
    uint64_t Rax, Rbx, Rcx, Rdx, Rsi, Rdi, Rbp, Rsp;
    uint64_t R8, R9, R10, R11, R12, R13, R14, R15;
    uint64_t Rip;
    uint32_t EFlags;
    uint16_t SegCs, SegSs, SegDs, SegEs, SegFs, SegGs;
};

struct EXCEPTION_RECORD {
    uint32_t ExceptionCode;
    void* ExceptionAddress;  // the faulting instruction
    void* pxFaultAddress;    // the address accessed, where the signal gives one
    int nSignal;
};

struct EXCEPTION_POINTERS {
    EXCEPTION_RECORD* ExceptionRecord;
    CONTEXT* ContextRecord;
};

#define EXCEPTION_CONTINUE_SEARCH 0
#define EXCEPTION_EXECUTE_HANDLER 1
typedef long (*LPTOP_LEVEL_EXCEPTION_FILTER)(EXCEPTION_POINTERS* ptPointers);

// Installs the filter for the fatal signals (null: the signals' default actions again) and
// returns the previous one. After the filter, EXCEPTION_CONTINUE_SEARCH lets the signal take its
// default course (the process dies of it); EXCEPTION_EXECUTE_HANDLER ends the process with exit
// code 1. A fault inside the filter ends the process at once.
LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER pfFilter);

// The frames of the faulting thread, innermost first, starting at the context's instruction;
// returns their count (at most nMax).
int Crash_WalkStack(const CONTEXT* ptContext, void** apxFrames, int nMax);

struct CrashModule {
    uintptr_t nBase;  // where its first segment is loaded
    uintptr_t nSize;  // up to the end of its last loaded segment
    const char* zPath;  // the loader's path; the program's own is "" from the loader
};
// Calls pfModule for each loaded module, the program first.
void Crash_EnumModules(void (*pfModule)(const CrashModule* ptModule, void* pxUser), void* pxUser);
// The module holding an address; false when none does.
int Crash_FindModule(const void* pxAddress, CrashModule* ptModule);
// The nearest dynamic symbol at or below an address, with the distance; null when none.
const char* Crash_FindSymbol(const void* pxAddress, uintptr_t* pnDisplacement);
// The system's text for an exception code outside the report's table; null when it has none.
const char* Crash_SystemMessage(uint32_t nCode);

// printf-style formatting without the C library: %d %i %u %x %X %s %c %p %%, with the flags '-',
// '0' and '+', a width, a precision and the length modifiers l, ll and z. Always terminates;
// returns the length written.
int Crash_FormatV(char* zOut, size_t nSize, const char* zFormat, va_list tArgs);
int Crash_Format(char* zOut, size_t nSize, const char* zFormat, ...) __attribute__((format(printf, 3, 4)));
// A report file created anew (write access, written through): its descriptor, or -1.
int Crash_CreateFile(const char* zPath);
// Writes all bytes; false on an error (errno tells it).
int Crash_WriteFile(int nFile, const char* pxData, size_t nSize);
void Crash_CloseFile(int nFile);
// The working folder ("" when it cannot be read); read at install, not in the dying program.
void Crash_GetCurrentDirectory(char* zOut, size_t nSize);
