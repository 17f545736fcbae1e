// Fatal signals as unhandled exceptions. The handler runs on an alternate stack of its own, so
// that a stack overflow can still be reported, with every fatal signal blocked; a fault inside it
// therefore kills the process instead of entering it again, and a report that cannot be written
// never makes the dying program hang or loop.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include "platform/crash/crash.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Turns fatal signals into exception records, hands them to one registered filter and supplies
// what a crash report needs: a stack walk, module and symbol lookup, text formatting and file
// output. Setting a filter installs the signal handler and clearing it restores the earlier
// actions. On a signal the handler copies the registers, derives an exception code and calls the
// filter, whose answer decides between a plain exit and the signal's default action. The stack
// walk is meant to be called from within that filter, since it looks for the faulting instruction
// among the frames below the handler. The formatter and the file functions work on the caller's
// buffers and allocate nothing themselves.
const int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
const int kSignalCount = (int)(sizeof(kSignals) / sizeof(kSignals[0]));

LPTOP_LEVEL_EXCEPTION_FILTER g_pfFilter;
// The actions found at installation, with the same index as kSignals, so that removing the filter
// can put each one back.
struct sigaction g_atPrevious[kSignalCount];
bool g_isInstalled;
// Set at the first signal that reaches the filter and not cleared again, so the filter runs once
// at most and a later signal takes the default course.
volatile sig_atomic_t g_isInHandler;
// Static because it must exist before the crash and needs no allocation. The handler, its context
// copy, the filter and the filter's whole report run within these 128 KB.
alignas(16) char g_anAltStack[128 * 1024];

uint32_t CodeOfSignal(int nSignal, const siginfo_t* ptInfo, const CONTEXT* ptContext) {
    switch (nSignal) {
        case SIGSEGV: {
            // A fault next to the stack pointer is the stack running into its guard page.
            uintptr_t nAddress = (uintptr_t)ptInfo->si_addr;
            // The distance is taken in both directions because the touched address may lie on
            // either side of the stack pointer. A fault 8 bytes below it is reported as a stack
            // overflow; a null pointer is far away and becomes an access violation.
            uintptr_t nDistance = nAddress > ptContext->Rsp ? nAddress - ptContext->Rsp : ptContext->Rsp - nAddress;
            return nDistance < 64 * 1024 ? EXCEPTION_STACK_OVERFLOW : EXCEPTION_ACCESS_VIOLATION;
        }
        // Bus errors other than misalignment, such as touching a mapped file past its end, count
        // as a page that could not be read.
        case SIGBUS: return ptInfo->si_code == BUS_ADRALN ? EXCEPTION_DATATYPE_MISALIGNMENT : EXCEPTION_IN_PAGE_ERROR;
        case SIGILL:
            return ptInfo->si_code == ILL_PRVOPC || ptInfo->si_code == ILL_PRVREG ? EXCEPTION_PRIV_INSTRUCTION
                                                                                  : EXCEPTION_ILLEGAL_INSTRUCTION;
        case SIGFPE:
            switch (ptInfo->si_code) {
                case FPE_INTDIV: return EXCEPTION_INT_DIVIDE_BY_ZERO;
                case FPE_INTOVF: return EXCEPTION_INT_OVERFLOW;
                case FPE_FLTDIV: return EXCEPTION_FLT_DIVIDE_BY_ZERO;
                case FPE_FLTOVF: return EXCEPTION_FLT_OVERFLOW;
                case FPE_FLTUND: return EXCEPTION_FLT_UNDERFLOW;
                case FPE_FLTRES: return EXCEPTION_FLT_INEXACT_RESULT;
                default: return EXCEPTION_FLT_INVALID_OPERATION;
            }
        case SIGABRT: return EXCEPTION_FATAL_APP_EXIT;
        default: return EXCEPTION_BREAKPOINT;
    }
}

// The block is zeroed first so that the fields not copied below read as 0 and not as stack
// remains.
void ReadContext(const ucontext_t* ptUcontext, CONTEXT* ptContext) {
    std::memset(ptContext, 0, sizeof(*ptContext));
    const greg_t* anRegs = ptUcontext->uc_mcontext.gregs;
    ptContext->Rax = (uint64_t)anRegs[REG_RAX];
    ptContext->Rbx = (uint64_t)anRegs[REG_RBX];
    ptContext->Rcx = (uint64_t)anRegs[REG_RCX];
    ptContext->Rdx = (uint64_t)anRegs[REG_RDX];
    ptContext->Rsi = (uint64_t)anRegs[REG_RSI];
    ptContext->Rdi = (uint64_t)anRegs[REG_RDI];
    ptContext->Rbp = (uint64_t)anRegs[REG_RBP];
    ptContext->Rsp = (uint64_t)anRegs[REG_RSP];
    ptContext->R8 = (uint64_t)anRegs[REG_R8];
    ptContext->R9 = (uint64_t)anRegs[REG_R9];
    ptContext->R10 = (uint64_t)anRegs[REG_R10];
    ptContext->R11 = (uint64_t)anRegs[REG_R11];
    ptContext->R12 = (uint64_t)anRegs[REG_R12];
    ptContext->R13 = (uint64_t)anRegs[REG_R13];
    ptContext->R14 = (uint64_t)anRegs[REG_R14];
    ptContext->R15 = (uint64_t)anRegs[REG_R15];
    ptContext->Rip = (uint64_t)anRegs[REG_RIP];
    ptContext->EFlags = (uint32_t)anRegs[REG_EFL];
    // Linux packs three 16-bit selectors into this one register slot, CS lowest, then GS, then FS:
    // 0x000200010033 gives CS 0x33, GS 1 and FS 2.
    uint64_t nCsGsFs = (uint64_t)anRegs[REG_CSGSFS];
    ptContext->SegCs = (uint16_t)nCsGsFs;
    ptContext->SegGs = (uint16_t)(nCsGsFs >> 16);
    ptContext->SegFs = (uint16_t)(nCsGsFs >> 32);
}

void Handler(int nSignal, siginfo_t* ptInfo, void* pxUcontext) {
    // Without a filter, or when the filter has already run, the code falls through to the default
    // action below.
    if (!g_isInHandler && g_pfFilter) {
        g_isInHandler = 1;
        CONTEXT tContext;
        // The registers are read before the code is chosen, because CodeOfSignal compares the
        // fault address with Rsp.
        ReadContext(static_cast<const ucontext_t*>(pxUcontext), &tContext);
        EXCEPTION_RECORD tRecord;
        tRecord.ExceptionCode = CodeOfSignal(nSignal, ptInfo, &tContext);
        tRecord.ExceptionAddress = (void*)(uintptr_t)tContext.Rip;
        tRecord.pxFaultAddress = ptInfo->si_addr;
        tRecord.nSignal = nSignal;
        EXCEPTION_POINTERS tPointers = {&tRecord, &tContext};
        // _exit skips exit handlers and stream flushing, which could touch the state that the
        // crash has damaged. With another answer from the filter the process goes on to die by the
        // signal itself.
        if (g_pfFilter(&tPointers) == EXCEPTION_EXECUTE_HANDLER) _exit(1);
    }
    // The default course: the signal again, with its default action, as soon as the handler
    // returns (a fault re-executes and dies; abort raises its own again).
    struct sigaction tDefault;
    std::memset(&tDefault, 0, sizeof(tDefault));
    tDefault.sa_handler = SIG_DFL;
    sigaction(nSignal, &tDefault, nullptr);
    raise(nSignal);
}

// The frames backtrace finds from inside the handler start with the handler itself; the
// faulting function's frame is the one at the context's instruction.
int StartAtFault(void** apxFrames, int nFrames, uintptr_t nRip) {
    // Returns the index of the frame whose address equals the faulting instruction exactly, or -1
    // when the walk never reached it.
    for (int i = 0; i < nFrames; i++)
        if ((uintptr_t)apxFrames[i] == nRip) return i;
    return -1;
}

// Carries the caller's function and its argument through the single pointer that dl_iterate_phdr
// passes on.
struct ModuleWalk {
    void (*pfModule)(const CrashModule*, void*);
    void* pxUser;
};

// Spans a module from its lowest to its highest loaded segment, gaps included: loaded at 0x10000
// with segments 0x0-0x800 and 0x1000-0x1900, it gets base 0x10000 and size 0x1900. The result 0
// keeps dl_iterate_phdr going to the next module.
int EachModule(struct dl_phdr_info* ptInfo, size_t nSize, void* pxWalk) {
    (void)nSize;
    uintptr_t nLow = UINTPTR_MAX, nHigh = 0;
    for (int i = 0; i < ptInfo->dlpi_phnum; i++) {
        const ElfW(Phdr)* ptHeader = &ptInfo->dlpi_phdr[i];
        if (ptHeader->p_type != PT_LOAD) continue;
        uintptr_t nStart = ptInfo->dlpi_addr + ptHeader->p_vaddr;
        if (nStart < nLow) nLow = nStart;
        if (nStart + ptHeader->p_memsz > nHigh) nHigh = nStart + ptHeader->p_memsz;
    }
    // No loadable segment was seen, so there is no range to report.
    if (nHigh == 0) return 0;
    CrashModule tModule = {nLow, nHigh - nLow, ptInfo->dlpi_name ? ptInfo->dlpi_name : ""};
    ModuleWalk* ptWalk = static_cast<ModuleWalk*>(pxWalk);
    ptWalk->pfModule(&tModule, ptWalk->pxUser);
    return 0;
}

// Output of the formatter, cut at the end of the buffer.
struct Sink {
    char* zOut;
    size_t nSize;
    size_t nLength;
    void Put(char c) {
        // One byte stays reserved for the terminator, and a size of 0 stores nothing. The length
        // goes on counting past the end: "abcdef" into 4 bytes stores "abc" and leaves a length of
        // 6, which Crash_FormatV cuts back.
        if (nLength + 1 < nSize) zOut[nLength] = c;
        nLength++;
    }
};

// The pad character applies to the left side only; left-aligned text is filled with spaces. The
// hexadecimal value 1f at width 8 with '0' becomes "0000001f", and text longer than the width is
// put out whole.
void PutPadded(Sink* ptSink, const char* zText, size_t nLength, int nWidth, bool isLeft, char cPad) {
    int nPad = nWidth > (int)nLength ? nWidth - (int)nLength : 0;
    if (!isLeft)
        for (int i = 0; i < nPad; i++) ptSink->Put(cPad);
    for (size_t i = 0; i < nLength; i++) ptSink->Put(zText[i]);
    if (isLeft)
        for (int i = 0; i < nPad; i++) ptSink->Put(' ');
}

}  // namespace

// The handler is installed once, at the first filter; setting another filter later only swaps the
// pointer. The previous filter is returned so that the caller can restore it.
LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER pfFilter) {
    LPTOP_LEVEL_EXCEPTION_FILTER pfPrevious = g_pfFilter;
    // Stored before the handler is installed, so that a signal arriving at once already finds its
    // filter.
    g_pfFilter = pfFilter;
    if (pfFilter && !g_isInstalled) {
        // backtrace loads its unwinder on first use: done here, not in a dying process.
        void* apxWarm[4];
        backtrace(apxWarm, 4);
        stack_t tStack;
        std::memset(&tStack, 0, sizeof(tStack));
        tStack.ss_sp = g_anAltStack;
        tStack.ss_size = sizeof(g_anAltStack);
        // The alternate stack has to be in place before the actions that ask for it with
        // SA_ONSTACK. It is set for the calling thread.
        sigaltstack(&tStack, nullptr);
        struct sigaction tAction;
        std::memset(&tAction, 0, sizeof(tAction));
        tAction.sa_sigaction = Handler;
        tAction.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&tAction.sa_mask);
        for (int nSignal : kSignals) sigaddset(&tAction.sa_mask, nSignal);
        for (int i = 0; i < kSignalCount; i++) sigaction(kSignals[i], &tAction, &g_atPrevious[i]);
        g_isInstalled = true;
    } else if (!pfFilter && g_isInstalled) {
        // Only the signal actions are put back; the alternate stack stays registered, which holds
        // because its memory is static.
        for (int i = 0; i < kSignalCount; i++) sigaction(kSignals[i], &g_atPrevious[i], nullptr);
        g_isInstalled = false;
    }
    return pfPrevious;
}

// Leaves out the frames of the handler and the filter. With the fault at raw index 4 of 10 frames
// and nMax 4, the caller gets the raw frames 4 to 7. The result is at least 1 whenever nMax is
// positive.
int Crash_WalkStack(const CONTEXT* ptContext, void** apxFrames, int nMax) {
    if (nMax <= 0) return 0;
    void* apxRaw[128];
    int nRaw = backtrace(apxRaw, 128);
    int nStart = StartAtFault(apxRaw, nRaw, (uintptr_t)ptContext->Rip);
    int nCount = 0;
    if (nStart < 0) {
        // The unwinder did not reach the fault (a smashed stack): the instruction alone.
        apxFrames[nCount++] = (void*)(uintptr_t)ptContext->Rip;
        return nCount;
    }
    for (int i = nStart; i < nRaw && nCount < nMax; i++) apxFrames[nCount++] = apxRaw[i];
    return nCount;
}

void Crash_EnumModules(void (*pfModule)(const CrashModule* ptModule, void* pxUser), void* pxUser) {
    // A local is enough, since dl_iterate_phdr makes its calls before it returns.
    ModuleWalk tWalk = {pfModule, pxUser};
    dl_iterate_phdr(EachModule, &tWalk);
}

// On failure the caller's module is left untouched, so the result must be checked before it is
// read.
int Crash_FindModule(const void* pxAddress, CrashModule* ptModule) {
    struct Search {
        uintptr_t nAddress;
        CrashModule tFound;
        bool isFound;
    } tSearch = {(uintptr_t)pxAddress, {0, 0, ""}, false};
    // The lambda captures nothing, as it has to convert to a plain function pointer; the search
    // state travels through pxUser instead.
    Crash_EnumModules(
        [](const CrashModule* ptModule, void* pxUser) {
            Search* ptSearch = static_cast<Search*>(pxUser);
            // The lower bound is tested first because the unsigned subtraction would wrap for an
            // address below the base. Comparing the difference with the size avoids adding base
            // and size, which could overflow.
            if (!ptSearch->isFound && ptSearch->nAddress >= ptModule->nBase &&
                ptSearch->nAddress - ptModule->nBase < ptModule->nSize) {
                ptSearch->tFound = *ptModule;
                ptSearch->isFound = true;
            }
        },
        &tSearch);
    if (tSearch.isFound) *ptModule = tSearch.tFound;
    return tSearch.isFound;
}

// dladdr finds the nearest dynamic symbol at or below the address, so a function that is not
// exported may show up under a neighbour's name with a large displacement. The displacement is
// written only on success, and the returned name belongs to the module.
const char* Crash_FindSymbol(const void* pxAddress, uintptr_t* pnDisplacement) {
    Dl_info tInfo;
    if (!dladdr(pxAddress, &tInfo) || !tInfo.dli_sname || !tInfo.dli_saddr) return nullptr;
    *pnDisplacement = (uintptr_t)pxAddress - (uintptr_t)tInfo.dli_saddr;
    return tInfo.dli_sname;
}

// Null means that there is no text for the code, and the caller has to do without one.
const char* Crash_SystemMessage(uint32_t nCode) {
    if (nCode == EXCEPTION_FATAL_APP_EXIT) return "{Fatal Application Exit} The program ended itself (abort).";
    return nullptr;
}

// A small printf that understands c, s, d, i, u, x, X, p and %%, with the flags -, 0 and +, a
// width, a precision for strings, and l or z. It keeps its state on the stack, which suits a dying
// process whose heap may be damaged.
int Crash_FormatV(char* zOut, size_t nSize, const char* zFormat, va_list tArgs) {
    Sink tSink = {zOut, nSize, 0};
    for (const char* p = zFormat; *p; p++) {
        if (*p != '%') {
            tSink.Put(*p);
            continue;
        }
        p++;
        bool isLeft = false, isZero = false, isPlus = false;
        // Flags may come in any order; a 0 counts as a flag only here, before the first other
        // digit starts the width.
        for (;; p++) {
            if (*p == '-') isLeft = true;
            else if (*p == '0') isZero = true;
            else if (*p == '+') isPlus = true;
            else break;
        }
        int nWidth = 0;
        while (*p >= '0' && *p <= '9') nWidth = nWidth * 10 + (*p++ - '0');
        int nPrecision = -1;
        if (*p == '.') {
            p++;
            nPrecision = 0;
            while (*p >= '0' && *p <= '9') nPrecision = nPrecision * 10 + (*p++ - '0');
        }
        int nLong = 0;
        // A single l or z already selects the 64-bit argument; further ones change nothing.
        while (*p == 'l' || *p == 'z') {
            nLong++;
            p++;
        }
        char azDigits[32];
        size_t nDigits = 0;
        switch (*p) {
            case '%': tSink.Put('%'); break;
            case 'c': {
                char c = (char)va_arg(tArgs, int);
                PutPadded(&tSink, &c, 1, nWidth, isLeft, ' ');
                break;
            }
            case 's': {
                const char* zText = va_arg(tArgs, const char*);
                if (!zText) zText = "(null)";
                // The precision caps the text, so "%.3s" with "abcdef" puts out "abc"; without one
                // the text runs to its terminator.
                size_t nLength = 0;
                while (zText[nLength] && (nPrecision < 0 || (int)nLength < nPrecision)) nLength++;
                PutPadded(&tSink, zText, nLength, nWidth, isLeft, ' ');
                break;
            }
            case 'd':
            case 'i': {
                long long nValue = nLong ? va_arg(tArgs, long long) : va_arg(tArgs, int);
                // Negated as an unsigned number, because the smallest long long has no positive
                // counterpart and negating it directly would overflow.
                unsigned long long nMagnitude = nValue < 0 ? 0ull - (unsigned long long)nValue : (unsigned long long)nValue;
                // Digits come out lowest first and are written from the end of the buffer
                // backwards: 305 puts '5', '0' and '3' at the indexes 31, 30 and 29, and the text
                // starts at 32 - 3 = 29. The loop tests at its end so that 0 still yields one
                // digit.
                do {
                    azDigits[sizeof(azDigits) - 1 - nDigits++] = (char)('0' + nMagnitude % 10);
                    nMagnitude /= 10;
                } while (nMagnitude);
                if (nValue < 0) azDigits[sizeof(azDigits) - 1 - nDigits++] = '-';
                else if (isPlus) azDigits[sizeof(azDigits) - 1 - nDigits++] = '+';
                PutPadded(&tSink, azDigits + sizeof(azDigits) - nDigits, nDigits, nWidth, isLeft, isZero ? '0' : ' ');
                break;
            }
            case 'u':
            case 'x':
            case 'X':
            case 'p': {
                unsigned long long nValue;
                // Pointers are put out as bare hexadecimal digits without a "0x", so the format
                // has to supply the prefix and width it wants.
                if (*p == 'p') nValue = (uintptr_t)va_arg(tArgs, void*);
                else nValue = nLong ? va_arg(tArgs, unsigned long long) : va_arg(tArgs, unsigned int);
                unsigned nBase = *p == 'u' ? 10 : 16;
                const char* zAlphabet = *p == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
                do {
                    azDigits[sizeof(azDigits) - 1 - nDigits++] = zAlphabet[nValue % nBase];
                    nValue /= nBase;
                } while (nValue);
                PutPadded(&tSink, azDigits + sizeof(azDigits) - nDigits, nDigits, nWidth, isLeft, isZero ? '0' : ' ');
                break;
            }
            // Stepping back lets the loop's own p++ land on the terminator again instead of
            // running past it.
            case 0: p--; break;  // a lone '%' at the end
            // An unknown conversion puts out its letter and takes no argument, so the next
            // conversion would read that argument instead; formats must keep to the supported set.
            default: tSink.Put(*p); break;
        }
    }
    if (nSize > 0) zOut[tSink.nLength < nSize ? tSink.nLength : nSize - 1] = 0;
    // Returns the length actually stored, unlike snprintf: "abcdef" into 4 bytes returns 3, so the
    // result can go straight to Crash_WriteFile as the size.
    return (int)(tSink.nLength < nSize ? tSink.nLength : (nSize > 0 ? nSize - 1 : 0));
}

int Crash_Format(char* zOut, size_t nSize, const char* zFormat, ...) {
    va_list tArgs;
    va_start(tArgs, zFormat);
    int nLength = Crash_FormatV(zOut, nSize, zFormat, tArgs);
    va_end(tArgs);
    return nLength;
}

// O_SYNC makes each write wait for the storage, as the process may end right after it. An existing
// file is emptied, and a failure gives -1, which Crash_CloseFile accepts.
int Crash_CreateFile(const char* zPath) { return open(zPath, O_WRONLY | O_CREAT | O_TRUNC | O_SYNC | O_CLOEXEC, 0644); }

// write may take only part of the data, so the rest is offered again until nothing is left.
// Returns 1 when all was written.
int Crash_WriteFile(int nFile, const char* pxData, size_t nSize) {
    while (nSize > 0) {
        ssize_t nWritten = write(nFile, pxData, nSize);
        if (nWritten < 0 && errno == EINTR) continue;
        // An error or a write of zero bytes ends the attempt, so a full disk cannot keep the loop
        // going.
        if (nWritten <= 0) return 0;
        pxData += nWritten;
        nSize -= (size_t)nWritten;
    }
    return 1;
}

void Crash_CloseFile(int nFile) {
    if (nFile >= 0) close(nFile);
}

void Crash_GetCurrentDirectory(char* zOut, size_t nSize) {
    // When the directory cannot be read the text is empty; with a size of 0 the buffer is not
    // touched.
    if (nSize > 0 && !getcwd(zOut, nSize)) zOut[0] = 0;
}
