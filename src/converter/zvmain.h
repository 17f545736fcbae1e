// The hub of the converter library: its settings (shared by the exported setters, the command
// line and converter scripts), the option table, the setting stacks that writers push and pop,
// start-up and exit, and the helpers every converter command uses.
#pragma once

#include <string>

#include "base/qtypes.h"
#include "converter/zarvelapi.h"

struct ScriptArgList;

#define ZARVEL_APPNAME "Zarvel 3.4"
#define ZARVEL_LOGFILE "zarvel.log"
#define ZARVEL_MAXOPTIONS 256
// Saved values of each setting stack.
#define ZARVEL_STACK_SIZE 16
// Bytes of a file name argument of a command.
#define ZARVEL_NAME_SIZE 512
// Bytes of the text of one zvError report when no callback takes it.
#define ZARVEL_ERROR_TEXT_SIZE 2048

// Texture formats (ConversionMode).
#define ZARVEL_FORMAT_PALETTE4 0
#define ZARVEL_FORMAT_PALETTE8 1
#define ZARVEL_FORMAT_ARGB1555 2
#define ZARVEL_FORMAT_ARGB8888 3
#define ZARVEL_FORMAT_ARGB4444 4
#define ZARVEL_FORMAT_RGB565 5
#define ZARVEL_FORMAT_INTENSITY8 6
#define ZARVEL_FORMAT_BUMPMAP 7

// Output platforms (OutputMode).
#define ZARVEL_PLATFORM_PC_GLIDE 0
#define ZARVEL_PLATFORM_PC_SOFTWARE 1
#define ZARVEL_PLATFORM_DREAMCAST 2
#define ZARVEL_PLATFORM_PSX 3
#define ZARVEL_PLATFORM_N64 4

// Message levels of zvMessage: Verbosity N shows the levels below N.
#define ZARVEL_LEVEL_ALWAYS 0    // usage, script messages, zvTest
#define ZARVEL_LEVEL_PROGRESS 1  // files being written, echoed options, totals
#define ZARVEL_LEVEL_DETAIL 2    // files being loaded, script debug output, ignored settings
#define ZARVEL_LEVEL_DUMP 3      // header dumps
#define ZARVEL_LEVEL_UPTODATE 4  // targets skipped as up to date

// The settings. Each is also the script variable (and, where listed in the option table, the
// command-line option) of the name behind "Zarvel_n".
extern int32 Zarvel_nOutputMode;
extern int32 Zarvel_nConversionMode;
extern int32 Zarvel_nTransparentColour;
extern int32 Zarvel_nDither;
extern int32 Zarvel_nTransparency;
extern int32 Zarvel_nHalfSize;
extern int32 Zarvel_nIncludePalette;
extern int32 Zarvel_nTextureScaleFactor;
extern int32 Zarvel_nVerbosity;
extern int32 Zarvel_nErrorLevel;
extern int32 Zarvel_nAutoMipMap;
extern int32 Zarvel_nDebug;  // keep temporary files
extern int32 Zarvel_nSemiTransparency;
extern int32 Zarvel_nEqualTileCheck;
extern int32 Zarvel_nFlipTileCheck;

// Starts the engine services and every converter module; run when the library is loaded.
void Zarvel_Init(void);
// Ends them in the mirrored order; run when the library is unloaded.
void Zarvel_ExitModules(void);

// The setting stacks: push saves the setting and sets the new value, pop restores the saved one.
// More than ZARVEL_STACK_SIZE nested pushes, or a pop without a push, fail an assertion before
// the stack is touched.
void Zarvel_PushAutoMipMap(int32 nValue);
void Zarvel_PopAutoMipMap(void);
void Zarvel_PushImageConversionMode(int32 nValue);
void Zarvel_PopImageConversionMode(void);
void Zarvel_PushTextureScaleFactor(int32 nValue);
void Zarvel_PopTextureScaleFactor(void);
void Zarvel_PushEqualCheckEnabled(int32 nValue);
void Zarvel_PopEqualCheckEnabled(void);

// Number of options in the table.
int32 Zarvel_GetOptionCount(void);

// The table of every converter command: the number of commands, and the name and argument count
// (-1 any) of one of them (null past the end).
int32 Zarvel_GetCommandCount(void);
const char* Zarvel_GetCommandName(int32 nCommand, int32* pnArguments);

// Argument nArg of a command as a string into zBuffer (nSize bytes); false when the argument
// is missing or empty.
int Zarvel_GetNameArg(ScriptArgList* ptArgList, int32 nArg, char* zBuffer, int32 nSize);
// A command of one name argument: registers zCommand so that it reads the argument (at most
// ZARVEL_NAME_SIZE - 1 characters, empty when missing) and runs pfCommand with it.
typedef void (*ZarvelNameCommand)(const char* zName);
void Zarvel_RegisterNameCommand(const char* zCommand, ZarvelNameCommand pfCommand);
// Appends zText to *pzScript as a script string: in double quotes, with every backslash and
// double quote escaped, so that any name written into a script arrives as it was and cannot end
// the string early.
void Zarvel_AppendScriptString(std::string* pzScript, const char* zText);
// The name behind its device prefix, for messages.
const char* Zarvel_ShortName(const char* zName);
