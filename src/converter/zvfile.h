// What every converter shares about files: the header with which the engine's own binary files
// begin, the rules by which names in scripts become paths on the "LOCAL:" device, the up-to-date
// check of a target against its source, waiting for a file, the attributes a texture's name
// carries, and the writing of a target through a temporary file.
#pragma once


#include "base/qtypes.h"

struct File;

// Engine binary file header: the bytes "VARK", then a 32-bit little-endian version.
#define ZVFILE_HEADER_SIZE 8
#define ZVFILE_VERSION_PALETTE 3
#define ZVFILE_VERSION_OLDFONT 5
#define ZVFILE_VERSION_ANIMTABLE 6
#define ZVFILE_VERSION_OLDSPRITE 7
#define ZVFILE_VERSION_QVM 8
#define ZVFILE_VERSION_PICTURE 9
#define ZVFILE_VERSION_FONT 10
#define ZVFILE_VERSION_TEXTURE 11

// Bytes of a path variable and of every name buffer the path rules work in.
#define ZVFILE_PATH_SIZE 512

// Flags of a texture's attribute record.
#define ZVFILE_ATTRIBUTE_ADD 0x8
#define ZVFILE_ATTRIBUTE_SUB 0x10
#define ZVFILE_ATTRIBUTE_MUL 0x80000

struct ZvTextureAttribute {
    int32 nFlags;
    int32 nScaleFactor;
    int32 nConversionMode;
};

// A target being written: the file is open on a temporary name beside the target and becomes
// the target only when ZvFile_CloseTarget is told that it is complete.
struct ZvTarget {
    File* ptFile;
    char zTarget[ZVFILE_PATH_SIZE];
    char zTemp[ZVFILE_PATH_SIZE];
};

// ---- the header
// Writes "VARK" and nVersion into the 8 bytes at pnOut.
void ZvFile_PutHeader(uint8* pnOut, int32 nVersion);
// The version of data that begins with the header; 0 when it does not (or is shorter than it).
int32 ZvFile_GetHeaderVersion(const void* pxData, int32 nSize);

// ---- path variables and rules
// The path variables InputPath, OutputPath and TempPath (ZVFILE_PATH_SIZE bytes each).
char* ZvFile_GetInputPathBuffer(void);
char* ZvFile_GetOutputPathBuffer(void);
char* ZvFile_GetTempPathBuffer(void);
// In place: "\\" becomes "/", and "/" is appended unless the path is empty or ends in "/" or
// ":" (or the buffer of ZVFILE_PATH_SIZE bytes is full).
void ZvFile_NormalizePath(char* zPath);
// In place on a buffer of ZVFILE_PATH_SIZE bytes: "LOCAL:" + input path + name, the input path
// left out when it is empty or the name already begins with the input or output path. A result
// longer than the buffer holds is reported and the name emptied; the result is then 0, else 1.
int ZvFile_MakeInputPath(char* zName);
// The same with the output path (and the input path as the one that also counts as present).
int ZvFile_MakeOutputPath(char* zName);
// "LOCAL:" + temporary path + name, always.
int ZvFile_MakeTempPath(char* zName);

// ---- up-to-date check
// True when the target need not be made: "none" was given, or the override and the check are
// off and the source was not written after the target (file times read on every call).
int ZvFile_IsUpToDate(const char* zSource, const char* zTarget);
void ZvFile_SetOverride(int isOverride);
// The option UpToDateCheck (1 at start): off makes every target out of date.
extern int32 ZvFile_nUpToDateCheck;
void ZvFile_SetBuildNoFiles(int isBuildNoFiles);

// ---- waiting for files (6 tries, 500 ms apart)
int ZvFile_WaitOpen(const char* zName);
// The whole file (free with File_Free), or null.
void* ZvFile_WaitLoad(const char* zName, int32* pnSize);

// ---- texture attributes from a file name (its own name, not its folders)
void ZvFile_SetTextureAttribute(ZvTextureAttribute* ptAttribute, const char* zFilename);

// ---- targets
// Opens a temporary file beside the target for writing; the file, or null when it cannot be opened.
File* ZvFile_OpenTarget(ZvTarget* ptTarget, const char* zTarget);
// Closes the temporary file; when isComplete it replaces the target, else it is removed and the
// target stays as it was. True when the target was replaced.
int ZvFile_CloseTarget(ZvTarget* ptTarget, int isComplete);

// Writes nSize bytes as the whole target through a temporary file. Failures are reported as
// "<zCommand>(): Failed to open file '<target>' for writing." or "... Failed to write file ...";
// true when the target was replaced.
int ZvFile_WriteTarget(const char* zTarget, const void* pxData, int32 nSize, const char* zCommand);

// Module start (path options, up-to-date state) and end.
void ZvFile_Register(void);
void ZvFile_Exit(void);
