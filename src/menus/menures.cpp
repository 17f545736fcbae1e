// The menu set's resource tables: loaded by the manager's first UpdateInternalData from the folder
// of its main resource file, the mission sprites and the six languages' packs; looked up by file
// name without regard to case; freed with the manager. Also the editor's MenuLoader task.
#include "menus/menures.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "app/levelqtaskid.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/appcontext.h"
#include "base/error.h"
#include "base/file.h"
#include "base/resource.h"
#include "game/game.h"
#include "menus/menumanager.h"
#include "render/font.h"
#include "render/screentext.h"
#include "sound/soundsys.h"

// One define serves both the load and the free of the bank, so the two calls always name the same
// one.
#define MENURES_SOUND_BANK "LOCAL:menusystem/sound/sounds.res"
#define MENURES_MISSION_SPRITES "LOCAL:menusystem/missionsprites.res"

// Folder names below LOCAL:language. Each is combined with each pack name, so 6 languages times 2
// packs make 12 loads. A language or pack added here becomes required, because MenuRes_LoadPack
// ends the program when a file is absent.
static const char* const menures_azLanguages[] = {"ENGLISH", "USA", "GERMAN", "FRENCH", "SPANISH", "ITALIAN"};
static const char* const menures_azLanguagePacks[] = {"menusystem.res", "missions.res"};

// A pack: the one already loaded is used as it is (and not ours to release); else it is read and
// parsed, and a file that cannot be read ends the program. Returns the data we loaded, or null.
static void* MenuRes_LoadPack(const char* zPath) {
    Resource* ptResource = nullptr;
    // The null returned here is what the manager stores. MenuRes_Free unloads only non-null
    // pointers, so a pack that was loaded before this manager outlives it.
    if (Resource_Find(zPath, &ptResource)) {
        ptResource->isRequested = 1;
        return nullptr;
    }
    int32 nSize = 0;
    // A file that does not exist and one that fails to load both give null and end in the same
    // fatal error.
    void* pxData = File_Exists(zPath) ? File_Load(zPath, &nSize) : nullptr;
    if (!pxData) Error_FatalExit("Failed to load resource: '%s'", zPath);
    return Resource_ParseFile(zPath, pxData, nSize);
}

// The part after the last slash, backslash or colon, whichever stands furthest right; a path with
// none of them is returned whole. Both LOCAL:menusystem/a.spr and LOCAL:a.spr give a.spr. The
// result points into zPath and is not a copy.
static const char* MenuRes_BaseName(const char* zPath) {
    const char* pcSlash = strrchr(zPath, '/');
    const char* pcBack = strrchr(zPath, '\\');
    if (pcBack && (!pcSlash || pcBack > pcSlash)) pcSlash = pcBack;
    const char* pcColon = strrchr(zPath, ':');
    if (!pcSlash || (pcColon && pcColon > pcSlash)) pcSlash = pcColon;
    return pcSlash ? pcSlash + 1 : zPath;
}

// Files by the last three characters of their names (there is no test for a dot); a table that is
// full leaves the rest of the files out and says so once.
static void MenuRes_AddFile(const FileDirEntry* ptEntry, void* pxContext) {
    MenuManager* ptManager = static_cast<MenuManager*>(pxContext);
    if (ptEntry->isDirectory) return;
    const char* zPath = ptEntry->zFilename;
    size_t nLength = strlen(zPath);
    // Guards the subtraction below: with a two-letter name zKind would point before the start of
    // the string.
    if (nLength < 3) return;
    const char* zKind = zPath + nLength - 3;
    const char* zName = MenuRes_BaseName(zPath);
    if (strcasecmp(zKind, "SPR") == 0) {
        // The room test comes before the load, so a full table never leaves a loaded sprite
        // without an owner.
        if (ptManager->nSprites >= MENUMANAGER_SPRITES) return MenuManager_NoteFull("64 sprites of a menu set");
        Font* ptSprite = Font_Load(zPath);
        if (!ptSprite) return;
        // The count goes up only after a successful load, so no entry holds a null sprite. The
        // table owns the sprite until MenuRes_Free.
        MenuSpriteEntry* ptSlot = &ptManager->atSprites[ptManager->nSprites++];
        snprintf(ptSlot->zName, sizeof(ptSlot->zName), "%s", zName);
        ptSlot->ptSprite = ptSprite;
    } else if (strcasecmp(zKind, "PIC") == 0 || strcasecmp(zKind, "JPG") == 0) {
        if (ptManager->nPictures >= MENUMANAGER_PICTURES) return MenuManager_NoteFull("32 pictures of a menu set");
        ScreenImage* ptPicture = ScreenImage_Load(zPath);
        if (!ptPicture) return;
        MenuPictureEntry* ptSlot = &ptManager->atPictures[ptManager->nPictures++];
        snprintf(ptSlot->zName, sizeof(ptSlot->zName), "%s", zName);
        ptSlot->ptPicture = ptPicture;
    } else if (strcasecmp(zKind, "FNT") == 0) {
        if (ptManager->nFonts >= MENUMANAGER_FONTS) return MenuManager_NoteFull("16 fonts of a menu set");
        Font* ptFont = FontCache_Get(zPath);
        if (!ptFont) {
            FontCache_ReleaseByName(zPath);  // the cache counted the miss
            return;
        }
        MenuFontEntry* ptSlot = &ptManager->atFonts[ptManager->nFonts++];
        snprintf(ptSlot->zName, sizeof(ptSlot->zName), "%s", zName);
        ptSlot->ptFont = ptFont;
        // Marks the reference taken by FontCache_Get above, which MenuRes_Free has to give back.
        ptSlot->isHeld = 1;
    }
}

// Adds a font that is in the cache already, without taking a reference. Nothing tests for a name
// already listed, so such a font uses a second of the 16 slots.
static void MenuRes_AddCachedFont(const FontCachePair* ptPair, void* pxData) {
    MenuManager* ptManager = static_cast<MenuManager*>(pxData);
    if (!ptPair->ptFont) return;
    if (ptManager->nFonts >= MENUMANAGER_FONTS) return MenuManager_NoteFull("16 fonts of a menu set");
    MenuFontEntry* ptSlot = &ptManager->atFonts[ptManager->nFonts++];
    snprintf(ptSlot->zName, sizeof(ptSlot->zName), "%s", MenuRes_BaseName(ptPair->zName));
    ptSlot->ptFont = ptPair->ptFont;
    // No reference was taken, so MenuRes_Free must not release this font.
    ptSlot->isHeld = 0;
}

// Fills all tables of the manager. The order decides which file wins when names repeat, because
// the lookups return the first match.
void MenuRes_Load(MenuManager* ptManager) {
    char zDirectory[MENUMANAGER_PATH];
    snprintf(zDirectory, sizeof(zDirectory), "%s", ptManager->zResourcePath);
    char* pcSlash = strrchr(zDirectory, '/');
    // Cuts the file name off: LOCAL:menusystem/main.res becomes LOCAL:menusystem. A path without a
    // slash stays whole.
    if (pcSlash) *pcSlash = 0;
    // Empties the tables first, so a second load does not append to the old entries or lose their
    // pointers. The counts, flags and pointers must therefore be valid or zero before the first
    // load too.
    MenuRes_Free(ptManager);
    // A dedicated server skips the bank. The flag records success only, so MenuRes_Free never
    // frees a bank that was not loaded here.
    if (!AppContext_IsDedicatedServer()) ptManager->isSoundBankLoaded = (uint8)(SoundSys_LoadResBank(MENURES_SOUND_BANK) != 0);
    ptManager->ptMenuResource = MenuRes_LoadPack(ptManager->zResourcePath);
    Resource_DirList(zDirectory, MenuRes_AddFile, ptManager);
    // Runs after the folder listing, so a font from the menu set's own folder is found before a
    // cached one of the same name.
    FontCache_ForEach(MenuRes_AddCachedFont, ptManager);
    ptManager->ptSpriteResource = MenuRes_LoadPack(MENURES_MISSION_SPRITES);
    // The directory has at most 255 characters and the suffix 15, so with the final zero 271 of
    // the 288 bytes are used.
    char zMissionSprites[MENUMANAGER_PATH + 32];
    snprintf(zMissionSprites, sizeof(zMissionSprites), "%s/missionsprites", zDirectory);
    Resource_DirList(zMissionSprites, MenuRes_AddFile, ptManager);
    ptManager->nLanguageResources = 0;
    // Packs of all the languages are loaded, not just the one in use.
    for (const char* zLanguage : menures_azLanguages) {
        for (const char* zPack : menures_azLanguagePacks) {
            char zPath[MENUMANAGER_PATH];
            snprintf(zPath, sizeof(zPath), "LOCAL:language/%s/%s", zLanguage, zPack);
            void* pxData = MenuRes_LoadPack(zPath);
            // A null for a pack that was loaded before takes a slot too, so the 12 packs always
            // use 12 of the 32 slots.
            if (ptManager->nLanguageResources < MENUMANAGER_LANGUAGE_RESOURCES)
                ptManager->aptLanguageResources[ptManager->nLanguageResources++] = pxData;
        }
    }
}

// Releases what MenuRes_Load took and resets each count, flag and pointer, so a second call does
// nothing. Sprite, picture and font pointers handed out by the lookups must not be used
// afterwards, except for cached fonts that others still hold.
void MenuRes_Free(MenuManager* ptManager) {
    for (int32 i = 0; i < ptManager->nSprites; i++) Font_Free(ptManager->atSprites[i].ptSprite);
    for (int32 i = 0; i < ptManager->nPictures; i++) ScreenImage_Free(ptManager->atPictures[i].ptPicture);
    for (int32 i = 0; i < ptManager->nFonts; i++)
        if (ptManager->atFonts[i].isHeld) FontCache_Release(ptManager->atFonts[i].ptFont);
    ptManager->nSprites = ptManager->nPictures = ptManager->nFonts = 0;
    if (ptManager->isSoundBankLoaded) SoundSys_FreeResBank(MENURES_SOUND_BANK);
    ptManager->isSoundBankLoaded = 0;
    if (ptManager->ptMenuResource) Resource_UnloadByPointer(ptManager->ptMenuResource);
    if (ptManager->ptSpriteResource) Resource_UnloadByPointer(ptManager->ptSpriteResource);
    ptManager->ptMenuResource = ptManager->ptSpriteResource = nullptr;
    for (int32 i = 0; i < ptManager->nLanguageResources; i++)
        if (ptManager->aptLanguageResources[i]) Resource_UnloadByPointer(ptManager->aptLanguageResources[i]);
    ptManager->nLanguageResources = 0;
}

// The name must include its ending, as the table keeps it: ARROW.SPR finds arrow.spr, but arrow
// does not. A null manager and a null or empty name give null, like a name not found. The manager
// keeps ownership.
Font* MenuManager_FindSprite(MenuManager* ptManager, const char* zName) {
    if (!ptManager || !zName || !zName[0]) return nullptr;
    for (int32 i = 0; i < ptManager->nSprites; i++)
        if (strcasecmp(ptManager->atSprites[i].zName, zName) == 0) return ptManager->atSprites[i].ptSprite;
    return nullptr;
}

// Searches the font table only, not sprites or pictures.
Font* MenuManager_FindResourceItem(MenuManager* ptManager, const char* zName) {
    if (!ptManager || !zName || !zName[0]) return nullptr;
    for (int32 i = 0; i < ptManager->nFonts; i++)
        if (strcasecmp(ptManager->atFonts[i].zName, zName) == 0) return ptManager->atFonts[i].ptFont;
    return nullptr;
}

ScreenImage* MenuManager_FindPicture(MenuManager* ptManager, const char* zName) {
    if (!ptManager || !zName || !zName[0]) return nullptr;
    for (int32 i = 0; i < ptManager->nPictures; i++)
        if (strcasecmp(ptManager->atPictures[i].zName, zName) == 0) return ptManager->atPictures[i].ptPicture;
    return nullptr;
}

/*
==============================================================================
MENULOADER
==============================================================================
*/
struct MenuLoader {
    // Must stay the first member, because the handlers cast between QTask and MenuLoader.
    QTask tQTask;
    char zTaskPath[MENUMANAGER_PATH];  // "Menu task path"
    uint8 isLoad, isDelete;            // push buttons of the editor
};

static struct {
    uint16 eType;
    ParamList* ptParams;
} menuloader;

// Clears only the loader's own fields and leaves the QTask part in front of them untouched.
static void MenuLoader_Create(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    MenuLoader* ptLoader = reinterpret_cast<MenuLoader*>(ptQTask);
    memset(reinterpret_cast<char*>(ptLoader) + sizeof(QTask), 0, sizeof(MenuLoader) - sizeof(QTask));
}

// Serves delete and run: the loader has nothing of its own to release, and a manager it loaded
// hangs below the game screen, not below the loader.
static void MenuLoader_Nothing(QTask* ptQTask) { (void)ptQTask; }

// Either button removes the game screen's present manager, and Load then puts a new one in its
// place. The old one goes first because at most one manager may exist.
static void MenuLoader_UpdateInternalData(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    MenuLoader* ptLoader = reinterpret_cast<MenuLoader*>(ptQTask);
    if (!ptLoader->isLoad && !ptLoader->isDelete) return;
    QTask* ptGameScreen = Game_GetGameScreen();
    // Returns before isLoad is cleared, so a load asked for without a game screen stays pending
    // until a later update.
    if (!ptGameScreen) return;
    QTask* ptOld = QTask_GetFirstChildOfType(ptGameScreen, MenuManager_GetTaskType());
    if (ptOld) {
        // Takes the task itself, so it has to run before the delete.
        LevelQTaskID_ClearTask(ptOld);
        QTask_Delete(ptOld);
    }
    if (!ptLoader->isLoad) return;
    // Cleared before the file test, so one push gives one attempt even when the path is wrong.
    ptLoader->isLoad = 0;
    // MenuManager_Load ends the program when the set cannot be loaded; this test turns a mistyped
    // path into no action. By then the old manager is already gone. The set opens at once, without
    // a display of its own or an idle time-out.
    if (Resource_IsLoaded(ptLoader->zTaskPath) || File_Exists(ptLoader->zTaskPath))
        MenuManager_Load(ptGameScreen, ptLoader->zTaskPath, 0, 1, 0);
}

void MenuLoader_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("Menu task path", String256, MenuLoader, zTaskPath, PARAM_FLAG_FILE),
        PARAM_FIELD("Load", PushButton, MenuLoader, isLoad, PARAM_FLAGS_NONE),
        PARAM_FIELD("Delete", PushButton, MenuLoader, isDelete, PARAM_FLAGS_NONE),
    };
    // Not static like the fields above: the update event's number comes from a call, so the table
    // is built anew at each registration.
    const QTaskHandlerRow atHandlers[] = {
        {QTASK_EVENT_CREATE, MenuLoader_Create},
        {QTASK_EVENT_DELETE, MenuLoader_Nothing},
        {TaskParams_GetUpdateInternalDataEvent(), MenuLoader_UpdateInternalData},
        {QTASK_EVENT_RUN, MenuLoader_Nothing},
    };
    const TaskTypeDesc tDesc = {"MenuLoader", (int32)sizeof(MenuLoader), QTask_GetBaseType(),
                                TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(atHandlers), TASKFILES_SAVE_ALL,
                                &menuloader.ptParams};
    menuloader.eType = TaskTypeDesc_Register(&tDesc);
}

void MenuLoader_UnregisterTaskType(void) {
    TaskTypeDesc_Unregister(&menuloader.eType);
}
