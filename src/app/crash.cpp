// The crash report. Everything that runs in the dying program (the filter and what it calls)
// uses the crash layer's formatting and file calls only: no allocation, no stdio. The map table
// is read at start-up, so the filter only looks it up.
#include "app/crash.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/objectvector.h"
#include "platform/win32/win32_system.h"

// Shared by the whole crash path. The paths and symbols are filled in while the program is
// healthy, and the filter then only reads them; nFile is the one member it changes.
static struct {
    LPTOP_LEVEL_EXCEPTION_FILTER pfPrevious;
    char zReportPath[CRASH_PATH_SIZE];
    char zModulePath[CRASH_PATH_SIZE];  // the program's own path, for map lookups
    char zSymbolPath[3 * CRASH_PATH_SIZE];
    // The open report, or -1 when there is none, in which case Crash_Printf writes nothing.
    int nFile;
    // Null until a map file has been opened; sorted by section and then offset once MapFile_Parse
    // returns.
    QObjectVector* ptSymbols;
} crash = {nullptr, "", "", "", -1, nullptr};

/*
==============================================================================
PATHS
==============================================================================
*/
void Crash_ReplaceExtension(const char* zPath, const char* zExtension, char* zOut, int32 nSize) {
    // Searching for the dot from the last slash on limits it to the file name. With "RPT",
    // "/opt/game.exe" gives "/opt/game.RPT", while "/opt/my.app/game" has no dot after its last
    // slash and gives "/opt/my.app/game.RPT".
    const char* zSlash = strrchr(zPath, '/');
    const char* zDot = strrchr(zSlash ? zSlash : zPath, '.');
    // A "." in a folder's name is not the program's extension, and a path without one must not
    // come back unchanged: the report would overwrite the program.
    size_t nStem = zDot ? (size_t)(zDot - zPath) : strlen(zPath);
    // A path cut to fit would name some other file: none then.
    if (snprintf(zOut, (size_t)nSize, "%.*s.%s", (int)nStem, zPath, zExtension) >= nSize) zOut[0] = 0;
}

const char* Crash_GetReportPath(void) { return crash.zReportPath; }
// Call it after Crash_Install, which writes its own derived path over this one.
void Crash_SetReportPath(const char* zPath) { snprintf(crash.zReportPath, sizeof(crash.zReportPath), "%s", zPath); }

// Reads the path once; an empty path means it is not known yet, so a failed read is tried again on
// the next call. Crash_Install and MapFile_Load both call this and can therefore run in either
// order.
static void Crash_ReadModulePath(void) {
    if (crash.zModulePath[0]) return;
    if (!GetModuleFileNameA(nullptr, crash.zModulePath, sizeof(crash.zModulePath))) crash.zModulePath[0] = 0;
}

void Crash_Install(void) {
    // Must come first: the report path and the program's folder below are both cut from this path.
    Crash_ReadModulePath();
    Crash_ReplaceExtension(crash.zModulePath, "RPT", crash.zReportPath, sizeof(crash.zReportPath));
    // The symbol search path is read now: the dying program reads no environment.
    char zCwd[CRASH_PATH_SIZE];
    Crash_GetCurrentDirectory(zCwd, sizeof(zCwd));
    const char* zSlash = strrchr(crash.zModulePath, '/');
    // The slash itself is left out. With the program at "/opt/game/pc" and "/home" as working
    // folder, nFolder is 9 and the search path becomes "/home;/opt/game".
    int nFolder = zSlash ? (int)(zSlash - crash.zModulePath) : 0;
    snprintf(crash.zSymbolPath, sizeof(crash.zSymbolPath), "%s;%.*s", zCwd, nFolder, crash.zModulePath);
    // Installed last, so the paths are ready before the filter can run. The filter that was there
    // before is kept for chaining and for Crash_Uninstall.
    crash.pfPrevious = SetUnhandledExceptionFilter(Crash_ExceptionFilter);
}

// Puts back the filter found by Crash_Install, then forgets it.
void Crash_Uninstall(void) {
    SetUnhandledExceptionFilter(crash.pfPrevious);
    crash.pfPrevious = nullptr;
}

/*
==============================================================================
MAP FILE
==============================================================================
*/
static int MapFile_Compare(const void* pxEntry1, const void* pxEntry2) {
    // The sort passes pointers to the vector's element pointers, hence the double indirection.
    const MapSymbol* ptA = *static_cast<MapSymbol* const*>(pxEntry1);
    const MapSymbol* ptB = *static_cast<MapSymbol* const*>(pxEntry2);
    // Section first, then offset, the same order the search in MapFile_FormatAddress assumes. The
    // values are compared, not subtracted, because a difference of 32-bit offsets may not fit the
    // int result.
    if (ptA->nSection != ptB->nSection) return ptA->nSection < ptB->nSection ? -1 : 1;
    if (ptA->nOffset != ptB->nOffset) return ptA->nOffset < ptB->nOffset ? -1 : 1;
    return 0;
}

// Whether a line matches " ????:???????? *".
static int MapFile_IsSymbolLine(const char* zLine) {
    // The length test has to come first, as it makes index 14 valid. In " 0001:00001000 main" the
    // colon is at index 5 and the second blank at index 14.
    if (strlen(zLine) < 15 || zLine[0] != ' ' || zLine[5] != ':' || zLine[14] != ' ') return 0;
    return 1;
}

// Walks the map line by line through three states and gathers the symbols of each block. Returns 0
// only when the file cannot be opened; a map without symbols still counts as read.
int MapFile_Parse(const char* zPath) {
    FILE* ptFile = fopen(zPath, "r");
    if (!ptFile) return 0;
    // Created once, so parsing a second file adds to the same table and the sort at the end covers
    // both.
    if (!crash.ptSymbols) crash.ptSymbols = QObjectVector_New((int32)sizeof(MapSymbol), 8, 1024, 1024, 1);
    char zLine[1024];
    // 0: looking for a block's header, 1: the line after it, 2: in a block.
    int nState = 0;
    while (fgets(zLine, sizeof(zLine), ptFile)) {
        if (nState == 0) {
            if (strncmp(zLine, "  Address", 9) == 0 || strncmp(zLine, " Static symbols", 15) == 0) nState = 1;
            continue;
        }
        // The line after a header is dropped without a look. If it is blank, testing it as a
        // symbol line would end the block before it began.
        if (nState == 1) {
            nState = 2;
            continue;
        }
        // The first line of another shape ends the block. It may itself be the "Static symbols"
        // header, which has to be recognised here because state 0 only sees the line after this
        // one.
        if (!MapFile_IsSymbolLine(zLine)) {
            nState = 0;
            if (strncmp(zLine, " Static symbols", 15) == 0) nState = 1;
            continue;
        }
        // " 0001:00001000 main 00401000 f main.obj" gives section 1, offset 0x1000, name "main"
        // and object "main.obj". Without the "f" only five fields are read and the line is
        // skipped.
        unsigned int nSection = 0, nOffset = 0;
        // The sizes go with the widths in the sscanf format, each one character less for the
        // terminator: MAPSYMBOL_NAME_SIZE must be at least 256. zAddress and zKind are read only
        // to get to the object name.
        char zName[MAPSYMBOL_NAME_SIZE], zAddress[64], zKind[16], zObject[MAPSYMBOL_NAME_SIZE];
        // Data symbols lack the kind flag and are not kept.
        if (sscanf(zLine, " %04X:%08X %255s %63s %15s %255s", &nSection, &nOffset, zName, zAddress, zKind, zObject) != 6)
            continue;
        MapSymbol* ptSymbol = static_cast<MapSymbol*>(QObjectVector_Add(crash.ptSymbols));
        snprintf(ptSymbol->zName, sizeof(ptSymbol->zName), "%s", zName);
        snprintf(ptSymbol->zObject, sizeof(ptSymbol->zObject), "%s", zObject);
        ptSymbol->nSection = (int32)nSection;
        ptSymbol->nOffset = nOffset;
    }
    fclose(ptFile);
    // Needed by the binary search: symbols are added in file order, and static symbols come in
    // blocks of their own.
    QObjectVector_Sort(crash.ptSymbols, MapFile_Compare);
    return 1;
}

// Tries the map named after the program, then pc/pc.map in the program's folder. The second is
// tried only if the first cannot be opened. This uses stdio and allocates, so it belongs at
// start-up, not in the filter.
void MapFile_Load(void) {
    Crash_ReadModulePath();
    char zPath[CRASH_PATH_SIZE];
    Crash_ReplaceExtension(crash.zModulePath, "map", zPath, sizeof(zPath));
    if (MapFile_Parse(zPath)) return;
    const char* zSlash = strrchr(crash.zModulePath, '/');
    // Here the slash is kept, so "/opt/game/pc" leads to "/opt/game/pc/pc.map". A path without a
    // slash gives a name relative to the working folder.
    int nFolder = zSlash ? (int)(zSlash - crash.zModulePath) + 1 : 0;
    snprintf(zPath, sizeof(zPath), "%.*spc/pc.map", nFolder, crash.zModulePath);
    MapFile_Parse(zPath);
}

// Clearing the pointer makes MapFile_GetCount return 0, so later lookups find nothing, and a later
// parse starts a new table.
void MapFile_Free(void) {
    if (crash.ptSymbols) QObjectVector_Delete(crash.ptSymbols);
    crash.ptSymbols = nullptr;
}

int32 MapFile_GetCount(void) { return crash.ptSymbols ? QObjectVector_GetSize(crash.ptSymbols) : 0; }

// Turns a section and offset into "symbol + 0xdisplacement (object)". Returns 0 and leaves zText
// alone when there is no match.
int MapFile_FormatAddress(const char* zModulePath, uint32 nOffset, char* zText, int32 nSize, int32 nSection) {
    int32 nCount = MapFile_GetCount();
    // The table describes the program itself, so addresses in other modules are turned away.
    if (nCount == 0 || strcmp(zModulePath, crash.zModulePath) != 0) return 0;
    // The first entry past the address; the symbol is the one before it (the last when none is past).
    int32 nLow = 0, nHigh = nCount;
    // Entries below nLow are at or before the address, those from nHigh on are past it. With
    // symbols at 0x1000, 0x1400 and 0x2000 in section 1, offset 0x1450 ends with nLow = 2, so
    // entry 1 is used and the text says "+ 0x50".
    while (nLow < nHigh) {
        int32 nMiddle = (nLow + nHigh) / 2;
        const MapSymbol* ptSymbol = static_cast<const MapSymbol*>(QObjectVector_GetElement(crash.ptSymbols, nMiddle));
        // The "<=" lets an address that is exactly a symbol's start find that symbol, with
        // displacement 0.
        if (ptSymbol->nSection < nSection || (ptSymbol->nSection == nSection && ptSymbol->nOffset <= nOffset))
            nLow = nMiddle + 1;
        else
            nHigh = nMiddle;
    }
    // The address lies before the first symbol, so there is no entry nLow - 1.
    if (nLow == 0) return 0;
    const MapSymbol* ptSymbol = static_cast<const MapSymbol*>(QObjectVector_GetElement(crash.ptSymbols, nLow - 1));
    // The entry before may be the last one of an earlier section, which does not contain the
    // address.
    if (ptSymbol->nSection != nSection) return 0;
    Crash_Format(zText, (size_t)nSize, "%s + 0x%x (%s)", ptSymbol->zName, nOffset - ptSymbol->nOffset,
                 ptSymbol->zObject);
    return 1;
}

/*
==============================================================================
THE REPORT
==============================================================================
*/
int Crash_GetLogicalAddress(const void* pxAddress, char* zModulePath, int32 nSize, int32* pnSection,
                            uint32* pnOffset) {
    CrashModule tModule;
    // On failure the outputs are left untouched, so callers set them to empty values first. On
    // success the whole module counts as section 1 and the offset runs from its base: 0x401450 in
    // a module at 0x400000 gives 0x1450.
    if (!Crash_FindModule(pxAddress, &tModule)) return 0;
    // The loader names the program itself "".
    Crash_Format(zModulePath, (size_t)nSize, "%s", tModule.zPath[0] ? tModule.zPath : crash.zModulePath);
    *pnSection = 1;
    *pnOffset = (uint32)((uintptr_t)pxAddress - tModule.nBase);
    return 1;
}

// Formats into a stack buffer and writes at once, so text already reported does not depend on the
// rest of the report succeeding. One call is limited to the 1024-byte buffer.
void Crash_Printf(const char* zFormat, ...) {
    char zText[1024];
    va_list tArgs;
    va_start(tArgs, zFormat);
    int nLength = Crash_FormatV(zText, sizeof(zText), zFormat, tArgs);
    va_end(tArgs);
    if (crash.nFile >= 0 && !Crash_WriteFile(crash.nFile, zText, (size_t)nLength)) {
        // No message box in a dying program: the error goes to stderr.
        char zError[64];
        int nError = Crash_Format(zError, sizeof(zError), "WriteFile(): error %d\n", errno);
        // Written straight to descriptor 2; going through Crash_Printf would aim at the same
        // failing file again.
        Crash_WriteFile(2, zError, (size_t)nError);
    }
}

const char* Crash_GetExceptionName(uint32 nCode) {
    static const struct {
        uint32 nCode;
        const char* zName;
    } s_atNames[] = {
        {0x80000001u, "GUARD_PAGE"},
        {0x80000002u, "DATATYPE_MISALIGNMENT"},
        {0x80000003u, "BREAKPOINT"},
        {0x80000004u, "SINGLE_STEP"},
        {0xC0000005u, "ACCESS_VIOLATION"},
        {0xC0000006u, "IN_PAGE_ERROR"},
        {0xC0000008u, "INVALID_HANDLE"},
        {0xC000001Du, "ILLEGAL_INSTRUCTION"},
        {0xC0000025u, "NONCONTINUABLE_EXCEPTION"},
        {0xC0000026u, "INVALID_DISPOSITION"},
        {0xC000008Cu, "ARRAY_BOUNDS_EXCEEDED"},
        {0xC000008Du, "FLT_DENORMAL_OPERAND"},
        {0xC000008Eu, "FLT_DIVIDE_BY_ZERO"},
        {0xC000008Fu, "FLT_INEXACT_RESULT"},
        {0xC0000090u, "FLT_INVALID_OPERATION"},
        {0xC0000091u, "FLT_OVERFLOW"},
        {0xC0000092u, "FLT_STACK_CHECK"},
        {0xC0000093u, "FLT_UNDERFLOW"},
        {0xC0000094u, "INT_DIVIDE_BY_ZERO"},
        {0xC0000095u, "INT_OVERFLOW"},
        {0xC0000096u, "PRIV_INSTRUCTION"},
        {0xC00000FDu, "STACK_OVERFLOW"},
    };
    for (const auto& tName : s_atNames)
        if (tName.nCode == nCode) return tName.zName;
    // Codes outside the table get the system's text, and failing that an empty string, so the
    // result can go directly to a %s.
    const char* zMessage = Crash_SystemMessage(nCode);
    return zMessage ? zMessage : "";
}

// Writes the report if its file can be created. Whether or not that worked, the earlier filter
// decides what happens next; without one the search for a handler goes on.
long Crash_ExceptionFilter(EXCEPTION_POINTERS* ptPointers) {
    // Stored in the shared state because Crash_Printf takes its target from there.
    crash.nFile = Crash_CreateFile(crash.zReportPath);
    if (crash.nFile >= 0) {
        Crash_WriteReport(ptPointers);
        Crash_Printf("\r\nEnd.\r\n");
        Crash_CloseFile(crash.nFile);
        // Reset so that a later Crash_Printf does not write to the closed descriptor.
        crash.nFile = -1;
    }
    if (crash.pfPrevious) return crash.pfPrevious(ptPointers);
    return EXCEPTION_CONTINUE_SEARCH;
}

void Crash_WriteReport(EXCEPTION_POINTERS* ptPointers) {
    const EXCEPTION_RECORD* ptRecord = ptPointers->ExceptionRecord;
    const CONTEXT* ptContext = ptPointers->ContextRecord;
    Crash_Printf("UNHANDLED EXCEPTION\n\n");
    Crash_Printf("Exception code: %08X %s\n", ptRecord->ExceptionCode, Crash_GetExceptionName(ptRecord->ExceptionCode));
    // These starting values are what gets printed when the address is in no known module, as the
    // result of the lookup is not checked.
    char zModule[CRASH_PATH_SIZE] = "";
    int32 nSection = 0;
    uint32 nOffset = 0;
    Crash_GetLogicalAddress(ptRecord->ExceptionAddress, zModule, sizeof(zModule), &nSection, &nOffset);
    Crash_Printf("Fault address:  %016lX %02X:%08X %s\n", (unsigned long)(uintptr_t)ptRecord->ExceptionAddress,
                 (unsigned)nSection, nOffset, zModule);
    Crash_Printf("\nRegisters:\n");
    Crash_Printf("RAX:%016lX\nRBX:%016lX\nRCX:%016lX\nRDX:%016lX\nRSI:%016lX\nRDI:%016lX\n",
                 (unsigned long)ptContext->Rax, (unsigned long)ptContext->Rbx, (unsigned long)ptContext->Rcx,
                 (unsigned long)ptContext->Rdx, (unsigned long)ptContext->Rsi, (unsigned long)ptContext->Rdi);
    Crash_Printf("R8:%016lX\nR9:%016lX\nR10:%016lX\nR11:%016lX\nR12:%016lX\nR13:%016lX\nR14:%016lX\nR15:%016lX\n",
                 (unsigned long)ptContext->R8, (unsigned long)ptContext->R9, (unsigned long)ptContext->R10,
                 (unsigned long)ptContext->R11, (unsigned long)ptContext->R12, (unsigned long)ptContext->R13,
                 (unsigned long)ptContext->R14, (unsigned long)ptContext->R15);
    Crash_Printf("CS:RIP:%04X:%016lX\n", ptContext->SegCs, (unsigned long)ptContext->Rip);
    Crash_Printf("SS:RSP:%04X:%016lX  RBP:%016lX\n", ptContext->SegSs, (unsigned long)ptContext->Rsp,
                 (unsigned long)ptContext->Rbp);
    Crash_Printf("DS:%04X  ES:%04X  FS:%04X  GS:%04X\n", ptContext->SegDs, ptContext->SegEs, ptContext->SegFs,
                 ptContext->SegGs);
    Crash_Printf("Flags:%08X\n\n", ptContext->EFlags);
    // Last, because walking a damaged stack is the step most likely to fail; the code, address and
    // registers have been written by then.
    StackWalker_ShowStack(ptContext);
}

static void StackWalker_PrintModule(const CrashModule* ptModule, void* pxUser) {
    (void)pxUser;
    // An empty path stands for the program itself, as in Crash_GetLogicalAddress.
    const char* zPath = ptModule->zPath[0] ? ptModule->zPath : crash.zModulePath;
    const char* zSlash = strrchr(zPath, '/');
    // The name column is cut and padded to 15 characters to keep the paths aligned; the full path
    // follows it.
    Crash_Printf("%016lXh %8lu %-15.15s %s\n", (unsigned long)ptModule->nBase, (unsigned long)ptModule->nSize,
                 zSlash ? zSlash + 1 : zPath, zPath);
    Crash_Printf("Symbols loaded: \"%s\"\n", zSlash ? zSlash + 1 : zPath);
}

// Only prints, through StackWalker_PrintModule; no symbols are read here.
void StackWalker_LoadModules(void) { Crash_EnumModules(StackWalker_PrintModule, nullptr); }

// Prints the modules and then each frame with the best name available. Callers' frames are looked
// up one byte before their return address, since a call at the very end of a function returns to
// an address that may belong to the next symbol. Printed displacements for those frames are
// therefore one less than the return address suggests.
void StackWalker_ShowStack(const CONTEXT* ptContext) {
    Crash_Printf("symbols path: %s\n", crash.zSymbolPath);
    StackWalker_LoadModules();
    Crash_Printf("\n--# FV RIP------------- RetAddr--------- FramePtr-------- StackPtr-------- Symbol\n");
    // A fixed array on the stack, as nothing may be allocated here; deeper stacks are reported up
    // to 64 frames.
    void* apxFrames[64];
    int nFrames = Crash_WalkStack(ptContext, apxFrames, 64);
    for (int n = 0; n < nFrames; n++) {
        uintptr_t nPc = (uintptr_t)apxFrames[n];
        // A frame's return address is the next frame's program counter; the last frame has none
        // and shows 0.
        uintptr_t nReturn = n + 1 < nFrames ? (uintptr_t)apxFrames[n + 1] : 0;
        // Frame and stack pointers are known for the faulting frame only.
        Crash_Printf("\n%3d %c%c %016lx %016lx %016lx %016lx ", n, '.', '.', (unsigned long)nPc,
                     (unsigned long)nReturn, (unsigned long)(n == 0 ? ptContext->Rbp : 0),
                     (unsigned long)(n == 0 ? ptContext->Rsp : 0));
        // Nothing to look up, and for a caller's frame subtracting 1 from 0 would wrap round.
        if (nPc == 0) {
            Crash_Printf("(-nosymbols- PC == 0)\n");
            continue;
        }
        // A return address points after its call: look up the call itself.
        const void* pxLookup = (const void*)(n == 0 ? nPc : nPc - 1);
        char zModule[CRASH_PATH_SIZE] = "";
        int32 nSection = 0;
        uint32 nOffset = 0;
        int isModule = Crash_GetLogicalAddress(pxLookup, zModule, sizeof(zModule), &nSection, &nOffset);
        char zMapName[1024];
        uintptr_t nDisplacement = 0;
        const char* zSymbol = nullptr;
        // The program's own map comes first. Crash_FindSymbol is asked only when the map has no
        // answer, and if it has none either the line just ends.
        if (isModule && MapFile_FormatAddress(zModule, nOffset, zMapName, sizeof(zMapName), nSection)) {
            Crash_Printf("\n    DbgMap: %s\n", zMapName);
        } else if ((zSymbol = Crash_FindSymbol(pxLookup, &nDisplacement)) != nullptr) {
            Crash_Printf("%s", zSymbol);
            if (nDisplacement != 0) Crash_Printf(" %+ld bytes", (long)nDisplacement);
            Crash_Printf("\n    Sig:  %s\n    Decl: %s\n", zSymbol, zSymbol);
        } else {
            Crash_Printf("\n");
        }
        if (isModule) {
            const char* zSlash = strrchr(zModule, '/');
            // The offset was taken from the same lookup address, so subtracting it gives the
            // module's base again: 0x401454 - 0x1454 = 0x400000.
            Crash_Printf("    Mod:  %s [%s], base: %016lxh\n", zSlash ? zSlash + 1 : zModule, zModule,
                         (unsigned long)((uintptr_t)pxLookup - nOffset));
            // Depends on the module and on a loaded map, not on whether this frame's symbol was
            // found in it.
            int isOwn = strcmp(zModule, crash.zModulePath) == 0 && MapFile_GetCount() > 0;
            Crash_Printf("    Sym:  type: %s, file: %s\n", isOwn ? "SYM" : "-exported-", zModule);
        } else {
            Crash_Printf("SymGetModuleInfo): gle = %lu\n", 487ul);
        }
    }
}
