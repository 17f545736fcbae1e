// The hook library's installation, its start, its hook sites and the drawing worker. There is
// no code to patch here: the game calls the sites it offers, and the launcher hands the library to
// the game through the environment before the game starts. Runs on the game's main thread, apart
// from InstallHook and UninstallHook, which run in the launcher.
#include "texthook/texthook.h"

#include <vector>

#include "platform/process/process.h"
#include "platform/win32/win32_system.h"
#include "texthook/glyphfont.h"
#include "texthook/hooklog.h"
#include "texthook/textcapture.h"
#include "texthook/texttable.h"

// The font descriptor: 24-pixel cells, first and second bytes from 0xA1 to 0xFE.
#define TEXTHOOK_CELL_SIZE 24
static const char* const TEXTHOOK_TRANSLATION_FILE = "LANGUAGE/english/local.res";
static const char* const TEXTHOOK_FONT_FILE = "COMMON/fonts/local.fnt";

static struct {
    std::string zFolder;
    long long nStartTime;
    bool isInstalled;
    uint32_t nThreadId;
    GlyphFont tFont;
    bool isFont;
} texthook;

/*
==============================================================================
INSTALLATION
==============================================================================
*/
extern "C" int InstallHook(uint32_t nThreadId) {
    // The library finds itself from the address of its own code.
    std::string zPath = Process_GetLibraryPathOf((const void*)&InstallHook);
    SetEnvironmentVariableA(GAMEHOOK_LIBRARY_VARIABLE, zPath.c_str());
    texthook.isInstalled = true;
    texthook.nThreadId = nThreadId;
    return 1;
}

extern "C" int UninstallHook(void) {
    SetEnvironmentVariableA(GAMEHOOK_LIBRARY_VARIABLE, nullptr);
    texthook.isInstalled = false;
    return 1;
}

bool TextHook_IsInstalled(void) { return texthook.isInstalled; }

void TextHook_Start(const char* zFolder) {
    std::string zOwn;
    if (!zFolder) {
        char zBuffer[4096];
        DWORD nLength = GetCurrentDirectoryA(sizeof(zBuffer), zBuffer);
        zOwn = nLength > 0 && nLength < sizeof(zBuffer) ? zBuffer : ".";
        zFolder = zOwn.c_str();
    }
    texthook.zFolder = zFolder;
    if (texthook.zFolder.empty() || texthook.zFolder.back() != '/') texthook.zFolder += '/';
    HookLog_SetFolder(texthook.zFolder.c_str());
    texthook.nStartTime = (long long)(GetTickCount64() / 1000);
    TextTable_Load((texthook.zFolder + TEXTHOOK_TRANSLATION_FILE).c_str());
}

const std::string& TextHook_GetFolder(void) { return texthook.zFolder; }

/*
==============================================================================
HOOK SITES
==============================================================================
*/
static void TextHook_StatusMessageAdded(const char* zText) { GetTextDialog(TEXTCALLER_STATUS_MESSAGE_LIST, zText); }

static void TextHook_MultiplayerStatusText(const char* zText) { GetTextDialog(TEXTCALLER_MULTIPLAYER_STATUS, zText); }

static void TextHook_ComputerTextPage(GameHookPage ePage, float vX, float vY, const char* zText) {
    GetTextObjective(ePage == GAMEHOOK_PAGE_OBJECTIVES ? TEXTCALLER_OBJECTIVES_PAGE : TEXTCALLER_OTHER, vX, vY, zText);
}

// The end of the 2-D pass is the site of the game's 2-D drawing itself, so the texture
// coordinates that the multiplayer text waits for are those of that pass: (0, 0).
static void TextHook_End2DPass(IDirect3DDevice8* ptDevice) { DrawIndP(ptDevice, 0.0f, 0.0f); }

extern "C" int GameHook_Attach(GameHookSites* ptSites) {
    if (!ptSites || ptSites->nSize != sizeof(GameHookSites)) return 0;
    ptSites->pfStatusMessageAdded = TextHook_StatusMessageAdded;
    ptSites->pfMultiplayerStatusText = TextHook_MultiplayerStatusText;
    ptSites->pfComputerTextPage = TextHook_ComputerTextPage;
    ptSites->pfEnd2DPass = TextHook_End2DPass;
    ptSites->pfDetach = TextHook_Detach;
    return 1;
}

/*
==============================================================================
DRAWING WORKER
==============================================================================
*/
void DrawIndP(IDirect3DDevice8* ptDevice, float vU, float vV) {
    if (!ptDevice) {
        HookLog_Write(HOOKLOG_FUNC, "***************");
        return;
    }
    if (!texthook.isFont || texthook.tFont.ptDevice != ptDevice) {
        // A font of another device belongs to a device that is gone: its blocks went with it.
        if (texthook.isFont) GlyphFont_Release(&texthook.tFont, false);
        GlyphFontDesc tDesc{texthook.zFolder + TEXTHOOK_FONT_FILE, TEXTHOOK_CELL_SIZE, 0xA1, 0xFE, 0xA1, 0xFE};
        GlyphFont_Create(&texthook.tFont, ptDevice, GLYPHFONT_TEXTURE_SIZE, tDesc, nullptr);
        texthook.isFont = true;
    }
    TextCapture_DrawPending(&texthook.tFont, vU, vV);
}

void TextHook_Detach(void) {
    if (texthook.isFont) GlyphFont_Release(&texthook.tFont, true);
    texthook.isFont = false;
}

GlyphFont* TextHook_GetFont(void) { return texthook.isFont ? &texthook.tFont : nullptr; }
