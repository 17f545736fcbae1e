// The crash report: when the game program dies of a fatal signal it writes a plain-text report
// beside the program (its path with the extension "RPT"): the exception, the fault address, the
// registers, the stack walk with symbols and the loaded modules. Symbols of the program itself
// come from the map file the build writes beside it ("zul2.map"), so a stripped program still
// gets names. Installed first at engine start-up, removed last at shutdown.
#pragma once

#include "base/qtypes.h"
#include "platform/crash/crash.h"

enum { CRASH_PATH_SIZE = 260, MAPSYMBOL_NAME_SIZE = 256 };

struct MapSymbol {
    char zName[MAPSYMBOL_NAME_SIZE];
    char zObject[MAPSYMBOL_NAME_SIZE];  // library:object
    int32 nSection;
    uint32 nOffset;
};

// Sets the exception filter (keeping the previous one) and builds the report path.
void Crash_Install(void);
// Restores the previous filter.
void Crash_Uninstall(void);
// The program's path with everything after the last "." of its file name replaced by zExtension,
// or "." and zExtension appended when the file name has no "." (a Linux program): never the
// program's own path. "" when the result does not fit in nSize.
void Crash_ReplaceExtension(const char* zPath, const char* zExtension, char* zOut, int32 nSize);
const char* Crash_GetReportPath(void);
// Sets the report path (tests write their reports elsewhere).
void Crash_SetReportPath(const char* zPath);

// Reads the program's map file (its path with the extension "map", else "pc/pc.map" in its
// folder) into the symbol table; without one the report names what the loader knows.
void MapFile_Load(void);
// Reads a map file; false when it cannot be opened.
int MapFile_Parse(const char* zPath);
void MapFile_Free(void);
int32 MapFile_GetCount(void);
// The name of the program's own code at (section, offset): "name + 0x.. (library:object)" in
// zText; 0 for another module, no table or no symbol before the offset.
int MapFile_FormatAddress(const char* zModulePath, uint32 nOffset, char* zText, int32 nSize, int32 nSection);

// The module holding an address (its path in zModulePath), the 1-based section and the offset
// into it; false when no module holds it. A module is one section from its load base.
int Crash_GetLogicalAddress(const void* pxAddress, char* zModulePath, int32 nSize, int32* pnSection,
                            uint32* pnOffset);
// Formats into 1024 characters and writes to the report being written.
void Crash_Printf(const char* zFormat, ...) __attribute__((format(printf, 1, 2)));
// The filter: writes the report, then lets the previous filter or the default course follow.
long Crash_ExceptionFilter(EXCEPTION_POINTERS* ptPointers);
void Crash_WriteReport(EXCEPTION_POINTERS* ptPointers);
// The name of an exception code: the table's, else the system's text, else "".
const char* Crash_GetExceptionName(uint32 nCode);
void StackWalker_ShowStack(const CONTEXT* ptContext);
void StackWalker_LoadModules(void);
