/* The outside face of the converter library libzarvelapi.so: plain C functions with the prefix
 * zv. A front end loads the library (which starts itself on load and ends itself on unload), sets
 * its callbacks, paths and settings, runs converter scripts by name or through a command line,
 * and reads the error count. Usable from C and C++. */
#ifndef ZARVELAPI_H
#define ZARVELAPI_H

#include <stdarg.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Receives the format text and the argument list of a zvMessage or zvError call, as vprintf. */
typedef void (*ZvPrintCallback)(const char* zFormat, va_list tArgs);
typedef void* (*ZvMallocCallback)(unsigned int nSize);
typedef void (*ZvFreeCallback)(void* pxBlock);

/* Option types of zvNewOption. */
#define ZARVEL_OPTION_FLAG 0
#define ZARVEL_OPTION_INT 1
#define ZARVEL_OPTION_STRING 2

/* Does nothing: the library starts itself when it is loaded. */
void zvInit(void);
void zvSetMessageCallback(ZvPrintCallback pfCallback);
void zvSetErrorCallback(ZvPrintCallback pfCallback);
void zvSetMallocCallback(ZvMallocCallback pfCallback);
void zvSetFreeCallback(ZvFreeCallback pfCallback);
/* The allocation callback's block, or an engine block (alignment 4) without one. */
void* zvMalloc(unsigned int nSize);
void zvFree(void* pxBlock);
/* Counts an error and reports it as the error level says (0 ignore, 1 print, 2 message box, 3 abort). */
void zvError(const char* zFormat, ...) __attribute__((format(printf, 1, 2)));
/* Prints a message when nLevel is below the verbosity. */
void zvMessage(int nLevel, const char* zFormat, ...) __attribute__((format(printf, 2, 3)));
int zvGetNumberOfErrors(void);
void zvSetVerbosity(int nLevel);
void zvSetErrorLevel(int nLevel);
void zvSetOutputMode(int nMode);
void zvSetTextureFormat(int nFormat);
void zvSetTransparency(int isTransparency);
void zvSetTransparentColour(int nColour);
void zvSetDithering(int isDither);
void zvSetAutoMipmap(int isAutoMipMap);
void zvSetAutoVQ(int isAutoVQ);
/* Non-zero: every target counts as out of date and is made again. */
void zvOverrideUpToDateCheck(int isOverride);
/* Null is ignored; longer texts are cut to 511 characters. */
void zvSetInputPath(const char* zPath);
void zvSetOutputPath(const char* zPath);
void zvSetTempPath(const char* zPath);
/* The library's own buffers, normalised ("\\" turned to "/", one "/" at the end). */
const char* zvGetInputPath(void);
const char* zvGetOutputPath(void);
const char* zvGetTempPath(void);
/* Runs a converter script. */
void zvExecuteScript(const char* zFilename);
/* The command-line front end: options and a script name (argv[0] is skipped). */
void zvParseCommandLine(int nArgs, char** azArgs);
/* Adds an option of the command line (and, for types 1 and 2, a script variable). The name,
 * syntax and help texts and the variable are kept, not copied. */
void zvNewOption(const char* zOptionName, const char* zOptionSyntax, const char* zOptionHelp, int eOptionType,
                 void* pxOptionData, int nOptionDataSize);

#ifdef __cplusplus
}
#endif

#endif /* ZARVELAPI_H */
