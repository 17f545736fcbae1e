// Save games and save slots: writing the running level as a compiled script through a temporary
// file, reading it back after a full check, the slot list texts and the menus' natives. A slot is
// only ever replaced by a save that is complete and compiles, so a failed quicksave keeps the last.
#include "game/savegame.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "app/flow.h"
#include "app/serialize.h"
#include "app/taskfiles.h"
#include "base/file.h"
#include "base/tempfile.h"
#include "game/gameslots.h"
#include "game/options/config.h"
#include "game/game.h"
#include "game/options/language.h"
#include "script/script.h"
#include "task/qtask.h"

void SaveGame_MakeFileName(char* zOut, int32 nSize, int32 nProfile, int32 nDifficulty, int32 nMission, int32 nSlot) {
    snprintf(zOut, (size_t)nSize, "savegames/%d-%d-%d-%d.zuv2avuv", nProfile, nDifficulty, nMission, nSlot);
}

void SaveGame_MakeSlotFileName(char* zOut, int32 nSize, int32 nMission, int32 nSlot) {
    SaveGame_MakeFileName(zOut, nSize, Config_GetActiveProfileIndex(), Config_GetDifficulty(), nMission, nSlot);
}

/*
==============================================================================
WRITING
==============================================================================
*/

// Compiles zSource into its ".qvm" (the tag stored in the program); 1 when the program was made.
static int SaveGame_Compile(const char* zSource, const char* zTag) {
    char zProgram[TEMPFILE_NAME_SIZE];
    Script_ChangeExtension(zProgram, sizeof(zProgram), zSource, ".qvm");
    Script_ClearErrorFlag();
    Script_CompileFile(zSource, zProgram, zTag);
    int isMade = !Script_GetErrorFlag() && File_Exists(zProgram);
    Script_ClearErrorFlag();
    return isMade;
}

int SaveGame_WriteFile(SaveGameHeader* ptHeader, const char* zFile, QTask* ptQTask, const char* zTag) {
    if (!ptHeader->isValid) return 0;
    // The script goes to a temporary file of the same extension, whose program is made and checked
    // before the slot is touched: a full disk or a save that does not compile leaves the old one.
    char zTemp[TEMPFILE_NAME_SIZE];
    File* ptFile = TempFile_Open(zTemp, sizeof(zTemp), zFile, ".zuv2avuv");
    if (!ptFile) return 0;
    int isComplete = File_Printf(ptFile, "%s(%d, %d, %d);\r\nBreakScript();\r\n", SAVEGAME_INFO_NATIVE,
                                 (int)ptHeader->nVersion, (int)ptHeader->nMission, (int)ptHeader->nTime) > 0;
    isComplete = Serialize_WriteFile(ptQTask, ptFile) && isComplete;
    isComplete = File_SyncWithFlags(ptFile, FILE_SYNC_FLUSH) == 0 && isComplete;
    char zTempProgram[TEMPFILE_NAME_SIZE];
    Script_ChangeExtension(zTempProgram, sizeof(zTempProgram), zTemp, ".qvm");
    if (isComplete) isComplete = SaveGame_Compile(zTemp, zTag);
    // The program takes its place first, the script after it keeps the older time of its writing:
    // a program killed between the two is newer than the old script and is the save that runs.
    if (isComplete) {
        int32 nSize = 0;
        void* pxProgram = File_Load(zTempProgram, &nSize);
        char zProgram[FILE_MAXPATH];
        Script_ChangeExtension(zProgram, sizeof(zProgram), zFile, ".qvm");
        isComplete = pxProgram && TaskFiles_WriteWhole(zProgram, pxProgram, nSize);
        if (pxProgram) File_Free(pxProgram);
    }
    // Nothing of the temporary compile stays beside the slots, not even the assembly text a
    // failed compile leaves.
    File_Remove(zTempProgram);
    Script_ChangeExtension(zTempProgram, sizeof(zTempProgram), zTemp, ".qas");
    File_Remove(zTempProgram);
    return TempFile_Commit(ptFile, zTemp, zFile, isComplete);
}

/*
==============================================================================
READING
==============================================================================
*/

// The script of a save with the header bound while it runs: with isInfoOnly only the header
// statement; else the checking pass, then pfBeforeStore (may be null), then the task states.
static int SaveGame_Read(SaveGameHeader* ptHeader, const char* zFile, int isInfoOnly, QTask* ptQTask,
                         void (*pfBeforeStore)(void)) {
    memset(ptHeader, 0, sizeof(*ptHeader));
    if (!File_Exists(zFile)) return 0;
    // The header travels as the native's context, set before the script is loaded: a program that
    // lost the native cannot read saves at all, and says so (fatal), rather than read them as empty.
    Script_SetSymbolContext(SAVEGAME_INFO_NATIVE, ptHeader);
    Script* ptScript = Script_Load(zFile);
    if (ptScript) {
        if (isInfoOnly) {
            Script_EnableBreak(1);
            Script_Run(ptScript);
            Script_EnableBreak(0);
        } else if (!ptQTask || !Serialize_CheckScript(ptScript) || !ptHeader->isValid) {
            ptHeader->isValid = 0;
        } else {
            if (pfBeforeStore) pfBeforeStore();
            Serialize_RunScript(ptScript, ptQTask);
        }
        Script_Free(ptScript);
    }
    Script_SetSymbolContext(SAVEGAME_INFO_NATIVE, nullptr);
    return ptHeader->isValid;
}

// SaveGameInfo(version, mission, time): fills the header bound as the symbol's context; a header
// with a version above 62 is valid. The statement with fewer arguments marks it invalid. Returns 0.
ScriptValue* SaveGame_NativeInfo(ScriptValue* ptResult, void* pxContext, ScriptArgList* ptArgs) {
    SaveGameHeader* ptHeader = static_cast<SaveGameHeader*>(pxContext);
    if (ptHeader) {
        ptHeader->isValid = 0;
        if (Script_GetNumberOfArguments(ptArgs) > 2) {
            ptHeader->nVersion = Script_GetIntArg(ptArgs, 0);
            ptHeader->nMission = Script_GetIntArg(ptArgs, 1);
            ptHeader->nTime = Script_GetIntArg(ptArgs, 2);
            ptHeader->isValid = ptHeader->nVersion > 62;
        }
    }
    return ScriptValue_SetInt(ptResult, 0);
}

int SaveGame_ReadFile(SaveGameHeader* ptHeader, const char* zFile, int isInfoOnly, QTask* ptQTask) {
    return SaveGame_Read(ptHeader, zFile, isInfoOnly, ptQTask, nullptr);
}

/*
==============================================================================
SAVING AND LOADING THE RUNNING LEVEL
==============================================================================
*/

static int SaveGame_IsSlot(int32 nSlot) { return nSlot >= 0 && nSlot < SAVEGAME_SLOTS; }

static void SaveGame_Status(const char* zText) { Slots_Call(Game_GetSlots()->pfShowStatusMessage, zText); }

void Game_SaveGame(int32 nSlot) {
    const GameSlots* ptSlots = Game_GetSlots();
    Flow_PauseTime();
    int isSaved = 0;
    uint16 ePlayer = ptSlots->pfGetHumanPlayerType ? ptSlots->pfGetHumanPlayerType() : QTASK_TYPE_UNDEFINED;
    QTask* ptPlayer = Game_GetLevelPlayer(ePlayer);
    QTask* ptGame = Game_GetGameTask();
    if (ptPlayer && ptGame && SaveGame_IsSlot(nSlot)) {
        SaveGameHeader tHeader = {SAVEGAME_VERSION, Game_nMission, Slots_Call(ptSlots->pfGetMissionTime, ptPlayer),
                                  1};
        char zFile[64];
        SaveGame_MakeSlotFileName(zFile, sizeof(zFile), Game_nMission, nSlot);
        isSaved = SaveGame_WriteFile(&tHeader, zFile, ptGame, "Yohoo!");
    }
    SaveGame_Status(isSaved ? "Saving complete" : "Saving failed");
    Flow_ResumeTime();
}

// Every sound-definition task below ptQTask, depth first.
static void SaveGame_DeleteSoundDefs(QTask* ptQTask, uint16 eSoundDef) {
    QTask* ptChild = QTask_GetFirstChild(ptQTask);
    while (ptChild) {
        QTask_PushProtectedQTask(QTask_GetNextSibling(ptChild));
        SaveGame_DeleteSoundDefs(ptChild, eSoundDef);
        if (QTask_IsQTaskTypeDerived(QTask_GetType(ptChild), eSoundDef)) QTask_Delete(ptChild);
        ptChild = QTask_PopProtectedQTask();
    }
}

// What a save brings back goes before it is read in; called only once the save has been checked.
static void SaveGame_ClearLevel(void) {
    const GameSlots* ptSlots = Game_GetSlots();
    Slots_Call(ptSlots->pfFlushDeletedMissiles);
    uint16 eSoundDef = QTaskType_Find("SoundDefBase");
    if (Game_ptGame && Game_ptGame->ptLevelTask && QTaskType_IsUsed(eSoundDef))
        SaveGame_DeleteSoundDefs(Game_ptGame->ptLevelTask, eSoundDef);
    Slots_Call(ptSlots->pfRemoveBulletHoles);
    Slots_Call(ptSlots->pfDeleteMines);
    Slots_Call(ptSlots->pfRemoveStatusMessages);
    Slots_Call(ptSlots->pfClearComputerLog);
    Slots_Call(ptSlots->pfDeleteGunshotEffect);
    Slots_Call(ptSlots->pfDeletePickups);
}

int Game_LoadGame(int32 nSlot) {
    QTask* ptGame = Game_GetGameTask();
    if (!ptGame || !SaveGame_IsSlot(nSlot)) return 0;
    Flow_PauseTime();
    char zFile[64];
    SaveGame_MakeSlotFileName(zFile, sizeof(zFile), Game_nMission, nSlot);
    SaveGameHeader tHeader;
    int isLoaded = 0;
    if (SaveGame_ReadFile(&tHeader, zFile, 1, nullptr)) {
        isLoaded = SaveGame_Read(&tHeader, zFile, 0, ptGame, SaveGame_ClearLevel);
        SaveGame_Status(isLoaded ? "Loading complete" : "Loading failed");
    }
    Flow_ResumeTime();
    return isLoaded;
}

/*
==============================================================================
SLOT LIST
==============================================================================
*/

int SaveGame_FindNewestSlot(int32* pnSlot) {
    FileTime tLatest = 0;
    int isFound = 0;
    for (int32 nSlot = 0; nSlot < SAVEGAME_SLOTS; nSlot++) {
        char zFile[64];
        SaveGame_MakeSlotFileName(zFile, sizeof(zFile), Game_nMission, nSlot);
        SaveGameHeader tHeader;
        if (!SaveGame_ReadFile(&tHeader, zFile, 1, nullptr)) continue;
        FileTime tTime = 0;
        if (File_GetFileTime(&tTime, zFile) != 0) continue;
        if (File_CompareFileTime(&tTime, &tLatest) > 0) {
            tLatest = tTime;
            *pnSlot = nSlot;
            isFound = 1;
        }
    }
    return isFound;
}

int SaveGame_GetTimeStampText(char* zOut, const char* zFile, SaveGameHeader* ptHeader, int32 nSize) {
    if (nSize > 0) zOut[0] = 0;
    FileTime tTime = 0;
    if (!SaveGame_ReadFile(ptHeader, zFile, 1, nullptr) || File_GetFileTime(&tTime, zFile) != 0) return 0;
    // File times count 100 ns steps from 1601.
    time_t tSeconds = (time_t)(tTime / 10000000ull - 11644473600ull);
    struct tm tLocal;
    if (!localtime_r(&tSeconds, &tLocal)) return 0;
    char zDate[64], zTime[64];
    strftime(zDate, sizeof(zDate), "%x", &tLocal);
    strftime(zTime, sizeof(zTime), "%X", &tLocal);
    if (nSize > 0) snprintf(zOut, (size_t)nSize, "(%s %s)", zDate, zTime);
    return 1;
}

void Game_FormatTicks(int32 nTicks, char* zOut, int32 nSize) {
    int32 nHours = nTicks / 108000;
    int32 nSeconds = nTicks / 30 - nHours * 3600;
    snprintf(zOut, (size_t)nSize, "%d:%02d:%02d", (int)nHours, (int)(nSeconds / 60), (int)(nSeconds % 60));
}

void SaveGame_FormatMissionTime(const SaveGameHeader* ptHeader, char* zOut, int32 nSize) {
    char zTicks[32];
    Game_FormatTicks(ptHeader->nTime, zTicks, sizeof(zTicks));
    snprintf(zOut, (size_t)nSize, "%s: %s", Language_GetText("menusystem/Mission Time"), zTicks);
}

int32 SaveGame_CountValid(int32 nMission) {
    int32 nCount = 0;
    for (int32 nSlot = 0; nSlot < SAVEGAME_QUICKSAVE_SLOT; nSlot++) {
        char zFile[64];
        SaveGame_MakeSlotFileName(zFile, sizeof(zFile), nMission, nSlot);
        SaveGameHeader tHeader;
        nCount += SaveGame_ReadFile(&tHeader, zFile, 1, nullptr) ? 1 : 0;
    }
    return nCount;
}

/*
==============================================================================
NATIVES
==============================================================================
*/

static ScriptValue* SaveGame_NativeCount(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    return ScriptValue_SetInt(ptResult, SaveGame_CountValid(Script_GetIntArg(ptArgs, 0)));
}

static ScriptValue* SaveGame_NativeFillList(ScriptValue* ptResult, void*, ScriptArgList*) {
    void (*pfAddLine)(int32, const char*, int) = Game_GetSlots()->pfAddScrollListBoxLine;
    if (!pfAddLine) return ScriptValue_SetInt(ptResult, 0);
    for (int32 nSlot = 0; nSlot < SAVEGAME_SLOTS; nSlot++) {
        char zFile[64], zStamp[128], zTime[128], zLine[320];
        SaveGame_MakeSlotFileName(zFile, sizeof(zFile), Game_nMission, nSlot);
        SaveGameHeader tHeader;
        if (!SaveGame_GetTimeStampText(zStamp, zFile, &tHeader, sizeof(zStamp))) continue;
        SaveGame_FormatMissionTime(&tHeader, zTime, sizeof(zTime));
        if (nSlot == SAVEGAME_QUICKSAVE_SLOT)
            snprintf(zLine, sizeof(zLine), "%s [%s] %s", zStamp, Language_GetText("menusystem/Quicksave"), zTime);
        else
            snprintf(zLine, sizeof(zLine), "%s %s", zStamp, zTime);
        pfAddLine(nSlot, zLine, 0);
    }
    pfAddLine(SAVEGAME_NO_SLOT, "menusystem/Restart Mission", 1);
    return ScriptValue_SetInt(ptResult, 0);
}

static ScriptValue* SaveGame_NativeSetLoadSlot(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    int32 nSlot = Script_GetIntArg(ptArgs, 0);
    Game_nLoadSlot = nSlot == SAVEGAME_NO_SLOT ? -1 : nSlot;
    return ScriptValue_SetInt(ptResult, 0);
}

static ScriptValue* SaveGame_NativeNewest(ScriptValue* ptResult, void*, ScriptArgList*) {
    int32 nSlot = 0;
    return ScriptValue_SetInt(ptResult, SaveGame_FindNewestSlot(&nSlot) ? nSlot : SAVEGAME_NO_SLOT);
}

static const struct {
    const char* zName;
    ScriptFunction pfNative;
    int32 nArguments;
} savegame_atNatives[] = {
    {"Game_GetNumberOfValidSaveGames", SaveGame_NativeCount, 1},
    {"Game_FillSaveGameScrollListBox", SaveGame_NativeFillList, 0},
    {"Game_SetMenuLoadFromSlot", SaveGame_NativeSetLoadSlot, 1},
    {"Game_GetNewestSaveGameSlot", SaveGame_NativeNewest, 0},
};

void SaveGame_RegisterNatives(void) {
    for (const auto& t : savegame_atNatives) Script_RegisterIntFunction(t.zName, t.pfNative, nullptr, t.nArguments);
}

void SaveGame_UnregisterNatives(void) {
    for (const auto& t : savegame_atNatives) Script_UnregisterSymbol(t.zName);
}
