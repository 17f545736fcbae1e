// The converter library's hub: start-up and exit of the engine and of every module, the script
// names the hub itself owns (format and platform constants, the options of the settings, the
// plain setting variables), the script runner and the exported memory functions. Everything
// runs on the caller's thread; the library keeps one set of state.
#include "converter/zvmain.h"

#include "base/appcontext.h"
#include "base/error.h"
#include "base/file.h"
#include "base/hashtable.h"
#include "base/mem.h"
#include "base/resource.h"
#include "base/warninglog.h"
#include "converter/zarvelapi.h"
#include "converter/zvcommandline.h"
#include "converter/zvcommands.h"
#include "converter/zvfile.h"
#include "converter/zvreport.h"
#include "converter/zvsettings.h"
#include "script/script.h"

/*
==============================================================================
MEMORY
==============================================================================
*/

static ZvMallocCallback Zarvel_pfMallocCallback;
static ZvFreeCallback Zarvel_pfFreeCallback;

void zvSetMallocCallback(ZvMallocCallback pfCallback) { Zarvel_pfMallocCallback = pfCallback; }
void zvSetFreeCallback(ZvFreeCallback pfCallback) { Zarvel_pfFreeCallback = pfCallback; }

void* zvMalloc(unsigned int nSize) {
    if (Zarvel_pfMallocCallback) return Zarvel_pfMallocCallback(nSize);
    QCHECK(nSize <= 0x7FFFFFFFu, "zvMalloc(): %u bytes is more than a block can hold.", nSize);
    return MEM_ALLOC((int32)nSize, 4);
}

void zvFree(void* pxBlock) {
    if (Zarvel_pfFreeCallback) {
        Zarvel_pfFreeCallback(pxBlock);
    } else {
        Mem_Free(pxBlock);
    }
}

/*
==============================================================================
SCRIPT RUNNER
==============================================================================
*/

// Scripts that load each other (or themselves) through LoadScript would nest until the stack
// runs out; far deeper than any real set of scripts goes.
#define ZARVEL_MAX_SCRIPT_NESTING 32
static int32 Zarvel_nScriptNesting;

void zvExecuteScript(const char* zFilename) {
    if (!zFilename || !Resource_Exists(zFilename)) {
        zvError("Zarvel: Failed to load script: '%s'.", zFilename ? Zarvel_ShortName(zFilename) : "");
        return;
    }
    if (Zarvel_nScriptNesting >= ZARVEL_MAX_SCRIPT_NESTING) {
        zvError("Zarvel: Scripts nested too deeply: '%s'.", Zarvel_ShortName(zFilename));
        return;
    }
    // A script that fails to load has been reported by the script system.
    Script* ptScript = Script_Load(zFilename);
    if (!ptScript) return;
    Zarvel_nScriptNesting++;
    Script_Run(ptScript);
    Zarvel_nScriptNesting--;
    Script_Free(ptScript);
}

/*
==============================================================================
NAMES REGISTERED AT START
==============================================================================
*/

// The names of the texture formats and platforms, for settings in scripts and on the command line.
static void Zarvel_RegisterConstants(void) {
    Script_RegisterIntConstant("Palette4", ZARVEL_FORMAT_PALETTE4);
    Script_RegisterIntConstant("Palette8", ZARVEL_FORMAT_PALETTE8);
    Script_RegisterIntConstant("RGB16", ZARVEL_FORMAT_ARGB1555);
    Script_RegisterIntConstant("ARGB16", ZARVEL_FORMAT_ARGB1555);
    Script_RegisterIntConstant("ARGB1555", ZARVEL_FORMAT_ARGB1555);
    Script_RegisterIntConstant("ARGB32", ZARVEL_FORMAT_ARGB8888);
    Script_RegisterIntConstant("ARGB8888", ZARVEL_FORMAT_ARGB8888);
    Script_RegisterIntConstant("ARGB4444", ZARVEL_FORMAT_ARGB4444);
    Script_RegisterIntConstant("RGB565", ZARVEL_FORMAT_RGB565);
    Script_RegisterIntConstant("Intensity8", ZARVEL_FORMAT_INTENSITY8);
    Script_RegisterIntConstant("Bumpmap", ZARVEL_FORMAT_BUMPMAP);
    Script_RegisterIntConstant("PC_Glide", ZARVEL_PLATFORM_PC_GLIDE);
    Script_RegisterIntConstant("PC_Software", ZARVEL_PLATFORM_PC_SOFTWARE);
    Script_RegisterIntConstant("Dreamcast", ZARVEL_PLATFORM_DREAMCAST);
    Script_RegisterIntConstant("PSX", ZARVEL_PLATFORM_PSX);
    Script_RegisterIntConstant("N64", ZARVEL_PLATFORM_N64);
}

// The options of the settings, in the order of the option table, and the settings that are
// script variables only.
static void Zarvel_RegisterSettings(void) {
    zvNewOption("OutputMode", "=<[Dreamcast]|[...]>", "Set default output platform. Default: PC_Glide",
                ZARVEL_OPTION_INT, &Zarvel_nOutputMode, 4);
    zvNewOption("ConversionMode", "=<[ARGB1555]|[...]>", "Set default texture format. Default: ARGB1555",
                ZARVEL_OPTION_INT, &Zarvel_nConversionMode, 4);
    zvNewOption("TransparentColour", "=[colour #]", "Set transparent colour number. Default: 0", ZARVEL_OPTION_INT,
                &Zarvel_nTransparentColour, 4);
    zvNewOption("Dither", "=<[ON]|[OFF]>", "Enable/disable dithering. Default: ON", ZARVEL_OPTION_INT,
                &Zarvel_nDither, 4);
    zvNewOption("Transparency", "=<[ON]|[OFF]>", "Enable/disable texture transparency. Default: ON",
                ZARVEL_OPTION_INT, &Zarvel_nTransparency, 4);
    zvNewOption("HalfSize", "=<[ON]|[OFF]>", "Enable/disable texture reduction. Default: OFF", ZARVEL_OPTION_INT,
                &Zarvel_nHalfSize, 4);
    zvNewOption("IncludePalette", "=<[ON]|[OFF]>", "Enable/disable palette inclusion in texture. Default: ON",
                ZARVEL_OPTION_INT, &Zarvel_nIncludePalette, 4);
    zvNewOption("UpToDateCheck", "=<[ON]|[OFF]>", "Enable/disable up-to-date check on target files. Default: ON",
                ZARVEL_OPTION_INT, &ZvFile_nUpToDateCheck, 4);
    zvNewOption("TextureScaleFactor", "=[1..9]", "Set default texture scaling factor. Default: 5", ZARVEL_OPTION_INT,
                &Zarvel_nTextureScaleFactor, 4);
    zvNewOption("Verbosity", "=[0..5]",
                "Set converter message level. 0 : No messages. 5 : All messages. Default: 2", ZARVEL_OPTION_INT,
                &Zarvel_nVerbosity, 4);
    zvNewOption("ErrorLevel", "=[0..3]",
                "Set converter error level. 0 : Ignore all errors. 1 : Print all errors to (stderr). 2 : Display "
                "error message box. 3 : Abort",
                ZARVEL_OPTION_INT, &Zarvel_nErrorLevel, 4);
    zvNewOption("AutoMipMap", "=<[ON]|[OFF]>", "Enable/disable automatic mipmap generation for textures. Default: ON",
                ZARVEL_OPTION_INT, &Zarvel_nAutoMipMap, 4);

    Script_RegisterIntVariable("Debug", &Zarvel_nDebug);
    Script_RegisterIntVariable("SemiTransparency", &Zarvel_nSemiTransparency);
    Script_RegisterIntVariable("EqualTileCheck", &Zarvel_nEqualTileCheck);
    Script_RegisterIntVariable("FlipTileCheck", &Zarvel_nFlipTileCheck);
}

/*
==============================================================================
START-UP AND EXIT
==============================================================================
*/

// Does nothing: the library started itself when it was loaded.
void zvInit(void) {}

void Zarvel_Init(void) {
    Zarvel_nScriptNesting = 0;
    Zarvel_pfMallocCallback = nullptr;
    Zarvel_pfFreeCallback = nullptr;
    ZvReport_Init();
    ZvSettings_Init();
    ZvCommandLine_Init();

    AppContext_SetWindow(nullptr);
    AppContext_SetCmdLine("");
    AppContext_SetAppName(ZARVEL_APPNAME);
    AppContext_SetUseCompiledScripts(0);
    AppContext_SetLogFile(ZARVEL_LOGFILE);

    WarningLog_Init();
    Error_EnableDebug(1);
    Mem_Init();
    // The converter never opens the warning log: its warnings are shown as they come, and no
    // "warninglog.txt" is left in the user's folder.
    File_Init();
    Script_Init();
    Resource_Init();

    ZvReport_ConnectScript();
    Zarvel_RegisterConstants();
    Zarvel_RegisterSettings();
    ZvCommands_Register();
}

void Zarvel_ExitModules(void) {
    // The modules' end reports (events never used, the memory tables) go out in a few writes.
    WarningLog_DeferLogFileFlush();
    ZvCommands_Exit();
    Resource_Exit();
    Script_Exit();
    File_Exit();
    Mem_Exit();
    WarningLog_Exit();
    // The library may be unloaded while the process goes on: nothing of it may stay behind.
    QHashTable_FreeStepTables();
}
