/* A C front end of the converter library, as an outside program uses it: load the library with
 * dlopen, set the callbacks, run scripts, read the error count, unload. Exits 0 when every check
 * holds; prints what failed otherwise. */
#include <dlfcn.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "converter/zarvelapi.h"

static int nFailures;
static int nErrorCalls;
static char zLastError[1024];
static char zMessages[4096];

static void OnError(const char* zFormat, va_list tArgs) {
    nErrorCalls++;
    vsnprintf(zLastError, sizeof(zLastError), zFormat, tArgs);
}

static void OnMessage(const char* zFormat, va_list tArgs) {
    size_t nLength = strlen(zMessages);
    vsnprintf(zMessages + nLength, sizeof(zMessages) - nLength, zFormat, tArgs);
}

#define CHECK(expr)                                                   \
    do {                                                              \
        if (!(expr)) {                                                \
            fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #expr); \
            nFailures++;                                              \
        }                                                             \
    } while (0)

#define LOOKUP(type, name) type name = (type)dlsym(hLibrary, #name)

typedef void (*SetCallbackFunc)(ZvPrintCallback);
typedef void (*ExecuteScriptFunc)(const char*);
typedef int (*GetCountFunc)(void);
typedef void (*SetIntFunc)(int);
typedef const char* (*GetTextFunc)(void);
typedef void (*SetTextFunc)(const char*);
typedef void (*ParseFunc)(int, char**);

int main(int nArgs, char** azArgs) {
    if (nArgs < 2) {
        fprintf(stderr, "usage: capi <path of libzarvelapi.so>\n");
        return 2;
    }
    void* hLibrary = dlopen(azArgs[1], RTLD_NOW | RTLD_LOCAL);
    if (!hLibrary) {
        fprintf(stderr, "dlopen: %s\n", dlerror());
        return 1;
    }
    LOOKUP(SetCallbackFunc, zvSetErrorCallback);
    LOOKUP(SetCallbackFunc, zvSetMessageCallback);
    LOOKUP(ExecuteScriptFunc, zvExecuteScript);
    LOOKUP(GetCountFunc, zvGetNumberOfErrors);
    LOOKUP(SetIntFunc, zvSetErrorLevel);
    LOOKUP(SetTextFunc, zvSetOutputPath);
    LOOKUP(GetTextFunc, zvGetOutputPath);
    LOOKUP(ParseFunc, zvParseCommandLine);
    CHECK(zvSetErrorCallback && zvSetMessageCallback && zvExecuteScript && zvGetNumberOfErrors &&
          zvSetErrorLevel && zvSetOutputPath && zvGetOutputPath && zvParseCommandLine);
    /* Only the zv functions are exported. */
    CHECK(dlsym(hLibrary, "Zarvel_Init") == NULL);
    CHECK(dlsym(hLibrary, "_Z10Mem_AllociiPKci") == NULL);
    if (nFailures) return 1;

    zvSetErrorCallback(OnError);
    zvSetMessageCallback(OnMessage);
    /* With a callback even the abort level only counts and reports. */
    zvSetErrorLevel(3);
    CHECK(zvGetNumberOfErrors() == 0);
    zvExecuteScript("LOCAL:no_such_script.qsc");
    CHECK(zvGetNumberOfErrors() == 1);
    CHECK(nErrorCalls == 1);
    CHECK(strcmp(zLastError, "Zarvel: Failed to load script: 'no_such_script.qsc'.") == 0);

    FILE* ptScript = fopen("capi.qsc", "w");
    CHECK(ptScript != NULL);
    if (ptScript) {
        fputs("zvTest(6 * 7);\n", ptScript);
        fclose(ptScript);
    }
    zvExecuteScript("LOCAL:capi.qsc");
    CHECK(strcmp(zMessages, "42\r\n") == 0);
    CHECK(zvGetNumberOfErrors() == 1);

    zvSetOutputPath("out\\tex");
    CHECK(strcmp(zvGetOutputPath(), "out/tex/") == 0);

    zMessages[0] = 0;
    {
        char zProgram[] = "zarvel", zHelp[] = "-help";
        char* azLine[] = {zProgram, zHelp};
        zvParseCommandLine(2, azLine);
    }
    CHECK(strstr(zMessages, "Zarvel 3.4 Usage:") != NULL);
    CHECK(strstr(zMessages, "Finished.\r\n") != NULL);

    /* Unloading runs the library's exit: it must end cleanly, and the converter never opens the
       warning log, so it leaves no "warninglog.txt" in the caller's folder. */
    remove("warninglog.txt");
    CHECK(dlclose(hLibrary) == 0);
    CHECK(fopen("warninglog.txt", "r") == NULL);
    if (nFailures) return 1;
    printf("capi: all checks passed\n");
    return 0;
}
