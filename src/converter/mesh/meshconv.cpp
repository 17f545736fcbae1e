// The mesh converter driver: directories and settings, the stack of conversion levels, the
// conversion of one model and of its levels of detail, virtual models, the texture script, and
// the lists of models, textures and palettes with their list file.
#include "converter/mesh/meshconv.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "base/error.h"
#include "base/resource.h"
#include "converter/zarvelapi.h"
#include "converter/zvargs.h"
#include "converter/zvfile.h"
#include "converter/zvreport.h"
#include "script/script.h"
#include "task/qtask.h"

static MeshConvState MeshConv_tState;
static uint16 MeshConv_eParseQTaskEvent = QTASK_TYPE_UNDEFINED, MeshConv_eOutputQTaskEvent = QTASK_TYPE_UNDEFINED;

static MeshConvModelList MeshConv_tListStaticModels, MeshConv_tListDynaModels;
static MeshConvModelList MeshConv_tListStaticVirModels, MeshConv_tListDynaVirModels;
static std::vector<TextureRef> MeshConv_tListStaticVirTex, MeshConv_tListDynaVirTex;
static MeshConvNameList MeshConv_tListStaticUniqueTex, MeshConv_tListDynaUniqueTex;
static MeshConvNameList MeshConv_tListStaticUniquePal, MeshConv_tListDynaUniquePal;
static MeshConvNameList List_tListBoneAnims, List_tListSounds, List_tListShadowModel;

static MeshConvModelList* MeshConv_ptActiveModelList;
static MeshConvModelList* MeshConv_ptActiveVirModelList;
static MeshConvNameList* MeshConv_ptActiveTextureList;
static MeshConvNameList* MeshConv_ptActivePaletteList;

MeshConvState* MeshConv_GetState(void) { return &MeshConv_tState; }

uint16 MeshConv_GetParseEvent(void) {
    QASSERT(MeshConv_eParseQTaskEvent != (511 + 1));
    return MeshConv_eParseQTaskEvent;
}

uint16 MeshConv_GetOutputEvent(void) {
    QASSERT(MeshConv_eOutputQTaskEvent != (511 + 1));
    return MeshConv_eOutputQTaskEvent;
}

MeshConvModelList* MeshConv_GetStaticModels(void) { return &MeshConv_tListStaticModels; }
MeshConvModelList* MeshConv_GetActiveModels(void) { return MeshConv_ptActiveModelList; }
MeshConvModelList* MeshConv_GetActiveVirModels(void) { return MeshConv_ptActiveVirModelList; }
MeshConvNameList* MeshConv_GetStaticTextures(void) { return &MeshConv_tListStaticUniqueTex; }
MeshConvNameList* MeshConv_GetStaticPalettes(void) { return &MeshConv_tListStaticUniquePal; }
MeshConvNameList* MeshConv_GetShadowModels(void) { return &List_tListShadowModel; }
MeshConvNameList* MeshConv_GetBoneAnims(void) { return &List_tListBoneAnims; }
MeshConvNameList* MeshConv_GetSounds(void) { return &List_tListSounds; }
MeshConvNameList* MeshConv_GetActiveTextures(void) { return MeshConv_ptActiveTextureList; }
MeshConvNameList* MeshConv_GetActivePalettes(void) { return MeshConv_ptActivePaletteList; }

/*
==============================================================================
LISTS
==============================================================================
*/

void MeshConv_SelectStaticLists(void) {
    MeshConv_ptActiveModelList = &MeshConv_tListStaticModels;
    MeshConv_ptActiveVirModelList = &MeshConv_tListStaticVirModels;
    MeshConv_ptActiveTextureList = &MeshConv_tListStaticUniqueTex;
    MeshConv_ptActivePaletteList = &MeshConv_tListStaticUniquePal;
    MeshConv_tListStaticModels.clear();
    MeshConv_tListStaticVirModels.clear();
    MeshConv_tListStaticUniqueTex.clear();
    MeshConv_tListStaticUniquePal.clear();
    List_tListBoneAnims.clear();
    List_tListSounds.clear();
    List_tListShadowModel.clear();
    MeshConv_tState.isCommonLoaded = 0;
    MeshConv_tState.ptCurrentModel = nullptr;
    MeshConv_tState.ptCurrentVirModel = nullptr;
}

void MeshConv_SelectDynamicLists(void) {
    MeshConv_ptActiveModelList = &MeshConv_tListDynaModels;
    MeshConv_ptActiveVirModelList = &MeshConv_tListDynaVirModels;
    MeshConv_ptActiveTextureList = &MeshConv_tListDynaUniqueTex;
    MeshConv_ptActivePaletteList = &MeshConv_tListDynaUniquePal;
    MeshConv_tListDynaModels.clear();
    MeshConv_tListDynaVirModels.clear();
    List_tListBoneAnims.clear();
    List_tListSounds.clear();
    List_tListShadowModel.clear();
    MeshConv_tState.isCommonLoaded = 1;
    MeshConv_tState.ptCurrentModel = nullptr;
    MeshConv_tState.ptCurrentVirModel = nullptr;
}

int32 MeshConv_GetModelIndex(MeshConvModelList* ptList, const char* zName) {
    for (size_t i = 0; i < ptList->size(); i++)
        if (!strcasecmp((*ptList)[i].zName.c_str(), zName)) return (int32)i;
    return -1;
}

MeshConvModel* MeshConv_FindModel(MeshConvModelList* ptList, const char* zName) {
    int32 i = MeshConv_GetModelIndex(ptList, zName);
    return i < 0 ? nullptr : &(*ptList)[(size_t)i];
}

int MeshConv_HasVirModel(const char* zName) {
    return MeshConv_FindModel(MeshConv_ptActiveVirModelList, zName) != nullptr;
}

MeshConvModel* MeshConv_NewModel(const char* zName) {
    if (MeshConv_FindModel(MeshConv_ptActiveModelList, zName)) Error_FatalExit("'%s' already exists!", zName);
    if (MeshConv_tState.isCommonLoaded && MeshConv_FindModel(&MeshConv_tListStaticModels, zName))
        Error_FatalExit("'%s' already exists in common MTP!", zName);
    MeshConv_ptActiveModelList->push_back(MeshConvModel{zName, {}, 0});
    return &MeshConv_ptActiveModelList->back();
}

MeshConvModel* MeshConv_NewVirModel(const char* zVirName, const char* zModelName) {
    MeshConvModel* ptModel = MeshConv_FindModel(MeshConv_ptActiveModelList, zModelName);
    uint32 nId = 0;
    if (ptModel) {
        nId = (uint32)MeshConv_GetModelIndex(MeshConv_ptActiveModelList, zModelName);
    } else if (MeshConv_tState.isCommonLoaded && (ptModel = MeshConv_FindModel(&MeshConv_tListStaticModels, zModelName))) {
        nId = 8192u + (uint32)MeshConv_GetModelIndex(&MeshConv_tListStaticModels, zModelName);
    } else {
        Error_FatalExit("Something wrong with creating virtual model: %s\nUsing model %s", zVirName, zModelName);
    }
    ptModel->nModelID++;
    MeshConvModel tVir{zVirName, ptModel->tListPersonalTex, nId};
    MeshConv_ptActiveVirModelList->push_back(tVir);
    return &MeshConv_ptActiveVirModelList->back();
}

static int MeshConv_HasName(MeshConvNameList* ptList, const char* zName) {
    for (const std::string& zEntry : *ptList)
        if (!strcasecmp(zEntry.c_str(), zName)) return 1;
    return 0;
}

void MeshConv_AddName(MeshConvNameList* ptList, const char* zName, int isUnique) {
    if (isUnique && MeshConv_HasName(ptList, zName)) Error_FatalExit("'%s' already defined in list!", zName);
    ptList->push_back(zName);
}

void MeshConv_AddUniqueName(MeshConvNameList* ptList, const char* zName) {
    if (!MeshConv_HasName(ptList, zName)) ptList->push_back(zName);
}

/*
==============================================================================
LIST FILE
==============================================================================
*/

int MeshConv_WriteListFile(const char* zPath) {
    std::string zText = "*** This file is machine generated\n*** DO NOT EDIT!\n\n";
    char zLine[32];
    snprintf(zLine, sizeof(zLine), "%d\n", (int)MeshConv_tListStaticModels.size());
    zText += zLine;
    for (const MeshConvModel& tModel : MeshConv_tListStaticModels) {
        snprintf(zLine, sizeof(zLine), "%d\n", (int)tModel.tListPersonalTex.size());
        zText += tModel.zName + "\n" + zLine;
        for (const TextureRef& tRef : tModel.tListPersonalTex) zText += tRef.zName + "\n";
    }
    for (const MeshConvNameList* ptList : {&MeshConv_tListStaticUniqueTex, &MeshConv_tListStaticUniquePal}) {
        snprintf(zLine, sizeof(zLine), "%d\n", (int)ptList->size());
        zText += zLine;
        for (const std::string& zName : *ptList) zText += zName + "\n";
    }
    // Through the converter's target writer: a temporary file, flushed and checked, renamed when complete.
    return ZvFile_WriteTarget(zPath, zText.data(), (int32)zText.size(), "MeshConv_WriteListFile");
}

// One line of a list file without its line end. A line that does not fit the 255 characters of
// the names it fills is refused rather than cut, so that no model quietly takes another's name.
static int MeshConv_ReadListLine(FILE* ptFile, char* zLine, const char* zPath, int32* pnLine) {
    (*pnLine)++;
    if (!fgets(zLine, MESHCONV_LIST_LINE_SIZE, ptFile)) {
        zvError("List file '%s' ends early (line %d).", zPath, *pnLine);
        return 0;
    }
    size_t nLength = strcspn(zLine, "\r\n");
    int isComplete = zLine[nLength] != 0 || feof(ptFile);
    zLine[nLength] = 0;
    if (!isComplete || nLength >= MESHCONV_NAME_SIZE) {
        zvError("Line %d of list file '%s' is longer than %d characters.", *pnLine, zPath, MESHCONV_NAME_SIZE - 1);
        return 0;
    }
    return 1;
}

static int MeshConv_ReadListCount(FILE* ptFile, char* zLine, const char* zPath, int32* pnLine, int32* pnCount) {
    if (!MeshConv_ReadListLine(ptFile, zLine, zPath, pnLine)) return 0;
    char* zEnd = nullptr;
    long nCount = strtol(zLine, &zEnd, 10);
    if (zEnd == zLine || nCount < 0 || nCount > 1000000) {
        zvError("Line %d of list file '%s' is no count: \"%s\".", *pnLine, zPath, zLine);
        return 0;
    }
    *pnCount = (int32)nCount;
    return 1;
}

static int MeshConv_ReadListNames(FILE* ptFile, char* zLine, const char* zPath, int32* pnLine,
                                  MeshConvNameList* ptList) {
    int32 nCount = 0;
    if (!MeshConv_ReadListCount(ptFile, zLine, zPath, pnLine, &nCount)) return 0;
    for (int32 i = 0; i < nCount; i++) {
        if (!MeshConv_ReadListLine(ptFile, zLine, zPath, pnLine)) return 0;
        MeshConv_AddUniqueName(ptList, zLine);
    }
    return 1;
}

int MeshConv_ReadListFile(const char* zPath) {
    MeshConv_SelectStaticLists();
    FILE* ptFile = fopen(zPath, "rb");
    if (!ptFile) {
        zvError("Couldn't open '%s' for reading.", zPath);
        MeshConv_SelectDynamicLists();
        return 0;
    }
    char zLine[MESHCONV_LIST_LINE_SIZE];
    int32 nLine = 0;
    int32 nModels = 0;
    int isRead = MeshConv_ReadListLine(ptFile, zLine, zPath, &nLine) &&
                 MeshConv_ReadListLine(ptFile, zLine, zPath, &nLine) &&
                 MeshConv_ReadListLine(ptFile, zLine, zPath, &nLine) &&
                 MeshConv_ReadListCount(ptFile, zLine, zPath, &nLine, &nModels);
    for (int32 i = 0; isRead && i < nModels; i++) {
        int32 nRefs = 0;
        isRead = MeshConv_ReadListLine(ptFile, zLine, zPath, &nLine);
        if (!isRead) break;
        if (MeshConv_FindModel(&MeshConv_tListStaticModels, zLine)) {
            zvError("Line %d of list file '%s' names model '%s' twice.", nLine, zPath, zLine);
            isRead = 0;
            break;
        }
        MeshConvModel* ptModel = MeshConv_NewModel(zLine);
        isRead = MeshConv_ReadListCount(ptFile, zLine, zPath, &nLine, &nRefs);
        for (int32 k = 0; isRead && k < nRefs; k++) {
            isRead = MeshConv_ReadListLine(ptFile, zLine, zPath, &nLine);
            if (isRead) TextureRef_GetIndex(&ptModel->tListPersonalTex, zLine);
        }
    }
    isRead = isRead && MeshConv_ReadListNames(ptFile, zLine, zPath, &nLine, &MeshConv_tListStaticUniqueTex) &&
             MeshConv_ReadListNames(ptFile, zLine, zPath, &nLine, &MeshConv_tListStaticUniquePal);
    fclose(ptFile);
    MeshConv_SelectDynamicLists();
    return isRead;
}

/*
==============================================================================
STATE AND LEVELS
==============================================================================
*/

MeshConvLevel* MeshConv_GetActiveState(void) { return &MeshConv_tState.atLevel[MeshConv_tState.iLevel]; }

void MeshConv_PushState(Convert* ptTask, const float* ptPosition, const float* ptMatrix) {
    QASSERT(MeshConv_GetState()->iLevel < 30 - 1);
    if (MeshConv_tState.iLevel >= MESHCONV_MAX_LEVELS - 1) Error_FatalExit("MeshConv_GetState()->iLevel < 30");
    MeshConvLevel* ptLevel = &MeshConv_tState.atLevel[++MeshConv_tState.iLevel];
    static const float atIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    static const float atZero[3] = {0, 0, 0};
    memcpy(ptLevel->tMatrix, ptMatrix ? ptMatrix : atIdentity, sizeof(ptLevel->tMatrix));
    memcpy(ptLevel->tPosition, ptPosition ? ptPosition : atZero, sizeof(ptLevel->tPosition));
    ptLevel->ptActive = ptTask;
    ptLevel->isUsed = 1;
}

void MeshConv_PopState(void) {
    if (MeshConv_tState.iLevel <= 0) Error_FatalExit("MeshConv_GetState()->iLevel > 0");
    MeshConvLevel* ptLevel = &MeshConv_tState.atLevel[MeshConv_tState.iLevel];
    ptLevel->isUsed = 0;
    ptLevel->ptActive = nullptr;
    MeshConv_tState.iLevel--;
}

uint8 MeshConv_CheckU8(int32 nValue) {
    if (nValue < 0 || nValue > 255) Error_FatalExit("Invalid 8bit integer %d", nValue);
    return (uint8)nValue;
}

uint16 MeshConv_CheckU16(int32 nValue) {
    if (nValue < -1 || nValue > 65534) Error_FatalExit("Invalid 16bit integer %d", nValue);
    return (uint16)nValue;
}

void MeshConv_GetSourcePath(char* zPath, size_t nSize, const char* zName) {
    snprintf(zPath, nSize, "%s%s.mef", MeshConv_tState.zInputPath, zName);
}

/*
==============================================================================
CONVERSION
==============================================================================
*/

static int MeshConv_IsConverted(const char* zName) {
    for (const std::string& zDone : MeshConv_tState.azConvertedModel)
        if (zDone == zName) return 1;
    return 0;
}

static void MeshConv_RunConversion(const char* zName);

// Records the name among the converted models; 0 when it was converted already or is too long.
static int MeshConv_RecordModel(const char* zName) {
    if (MeshConv_IsConverted(zName)) {
        zvError("Model \"%s\" converted several times", zName);
        return 0;
    }
    if (strlen(zName) >= MESHCONV_CONVERTED_NAME_SIZE) {
        zvError("Model name \"%s\" is longer than %d characters.", zName, MESHCONV_CONVERTED_NAME_SIZE - 1);
        return 0;
    }
    if (MeshConv_tState.azConvertedModel.size() < MESHCONV_MAX_CONVERTED)
        MeshConv_tState.azConvertedModel.push_back(zName);
    else
        zvError("Too many models converted");
    return 1;
}

void MeshConv_ConvertModel(const char* zName) {
    if (!MeshConv_RecordModel(zName)) return;
    // Shadow volumes come through MeshConv_ConvertShadowVolume: every model here gets its record.
    MeshConv_tState.ptCurrentModel = MeshConv_NewModel(zName);
    MeshConv_RunConversion(zName);
}

// Creates the model task, has it read its description and, unless its file is up to date,
// write it; then deletes it.
static void MeshConv_RunConversion(const char* zName) {
    char zSource[ZVFILE_PATH_SIZE];
    MeshConv_GetSourcePath(zSource, sizeof(zSource), zName);
    char zTarget[ZVFILE_PATH_SIZE];
    snprintf(zTarget, sizeof(zTarget), "%s.mex", zName);
    if (!ZvFile_MakeTempPath(zTarget)) {
        MeshConv_tState.ptCurrentModel = nullptr;
        return;
    }
    MeshConv_tState.isUpToDate = (uint32)ZvFile_IsUpToDate(zSource, zTarget);
    Script_EnableBreak(MeshConv_tState.isUpToDate ? 1 : 0);
    ConvertContext tContext;
    snprintf(tContext.zName, sizeof(tContext.zName), "%s", zName);
    snprintf(tContext.zSourceFile, sizeof(tContext.zSourceFile), "%s", zSource);
    QTask* ptTask = QTask_New(nullptr, MeshConv_tState.eConvertQTaskType, &tContext, __FILE__, __LINE__);
    if (!MeshConv_tState.isUpToDate) zvMessage(ZARVEL_LEVEL_PROGRESS, "Converting model %s...\n", zName);
    MeshConv_PushState(reinterpret_cast<Convert*>(ptTask), nullptr, nullptr);
    QTask_TriggerQTaskEventNoContext(ptTask, MeshConv_eParseQTaskEvent);
    if (!MeshConv_tState.isUpToDate) {
        QTask_TriggerQTaskEventNoContext(ptTask, MeshConv_eOutputQTaskEvent);
        zvMessage(ZARVEL_LEVEL_PROGRESS, "  Done\n\n");
    }
    QTask_Delete(ptTask);
    MeshConv_PopState();
    Script_EnableBreak(0);
    MeshConv_tState.ptCurrentModel = nullptr;
}

// The suffix "_<k>" of a level of detail: where it starts in zName and k (1 when there is none).
static size_t MeshConv_FindLODSuffix(const char* zName, int32* pnIndex) {
    const char* zUnderscore = strrchr(zName, '_');
    *pnIndex = 1;
    if (!zUnderscore) return strlen(zName);
    int32 nIndex = atoi(zUnderscore + 1);
    if (nIndex == 0) return strlen(zName);
    *pnIndex = nIndex;
    return (size_t)(zUnderscore - zName);
}

void MeshConv_ConvertModelLODs(const char* zName) {
    char zSource[ZVFILE_PATH_SIZE];
    MeshConv_GetSourcePath(zSource, sizeof(zSource), zName);
    if (!Resource_Exists(zSource)) {
        zvMessage(ZARVEL_LEVEL_PROGRESS, "Warning: Model \"%s\" doesn't exist\n", zName);
        return;
    }
    int32 nIndex = 1;
    std::string zBase(zName, MeshConv_FindLODSuffix(zName, &nIndex));
    std::string zCurrent = zName;
    for (;;) {
        MeshConv_tState.nLODLevel = (uint32)(nIndex > 1 ? nIndex - 1 : 0);
        MeshConv_ConvertModel(zCurrent.c_str());
        MeshConv_CreateVirModel(zCurrent.c_str(), zCurrent.c_str());
        nIndex++;
        zCurrent = zBase + "_" + std::to_string(nIndex);
        MeshConv_GetSourcePath(zSource, sizeof(zSource), zCurrent.c_str());
        if (!Resource_Exists(zSource)) break;
    }
    MeshConv_tState.nLODLevel = 0;
}

// Whether the model's description exists; warns when it does not.
static int MeshConv_HasSource(const char* zName) {
    char zSource[ZVFILE_PATH_SIZE];
    MeshConv_GetSourcePath(zSource, sizeof(zSource), zName);
    if (Resource_Exists(zSource)) return 1;
    zvMessage(ZARVEL_LEVEL_PROGRESS, "Warning: Model \"%s\" doesn't exist\n", zName);
    return 0;
}

void MeshConv_ConvertModelNotVirtual(const char* zName) {
    if (!MeshConv_HasSource(zName)) return;
    MeshConv_tState.nLODLevel = 0;
    MeshConv_ConvertModel(zName);
}

// A shadow-volume model gets no model record and no virtual model; its name joins the list of
// shadow models that the package names.
void MeshConv_ConvertShadowVolume(const char* zName) {
    if (!MeshConv_RecordModel(zName)) return;
    MeshConv_AddName(&List_tListShadowModel, zName, 1);
    if (!MeshConv_HasSource(zName)) return;
    MeshConv_tState.nLODLevel = 0;
    MeshConv_RunConversion(zName);
}

void MeshConv_CreateVirModel(const char* zVirName, const char* zModelName) {
    if (!MeshConv_IsConverted(zModelName)) {
        zvError("Trying to create VirModel \"%s\" without the required model \"%s\"", zVirName, zModelName);
        return;
    }
    if (MeshConv_HasVirModel(zVirName)) {
        zvError("VirModel \"%s\" is already defined", zVirName);
        return;
    }
    MeshConv_tState.ptCurrentVirModel = MeshConv_NewVirModel(zVirName, zModelName);
}

/*
==============================================================================
TEXTURE SCRIPT
==============================================================================
*/

void MeshConv_AddTextureLine(const char* zSource, const char* zBaseName) {
    if (!MeshConv_tState.ptTexScriptFile) {
        zvError("No active texture script, cannot convert texture %s", zBaseName);
        return;
    }
    std::string zTarget = std::string(zvGetTempPath()) + zBaseName + ".tex";
    std::string* pzScript = MeshConv_tState.ptTexScriptFile;
    *pzScript += "MakeTexture(";
    Zarvel_AppendScriptString(pzScript, zSource);
    *pzScript += ",";
    Zarvel_AppendScriptString(pzScript, zTarget.c_str());
    *pzScript += ");\n";
}

static void MeshConv_StartTexScript(const char* zName) {
    if (MeshConv_tState.ptTexScriptFile) {
        zvError("Texture script already started");
        return;
    }
    snprintf(MeshConv_tState.zTexScriptFile, sizeof(MeshConv_tState.zTexScriptFile), "%s.asc", zName);
    if (!ZvFile_MakeTempPath(MeshConv_tState.zTexScriptFile)) return;
    MeshConv_tState.ptTexScriptFile = new std::string("Transparency = OFF;\nAutoMipMap = ON;\n");
    if (MeshConv_tState.eTargetPlatform == 0)
        *MeshConv_tState.ptTexScriptFile += "OutputMode = PC_Glide;\nConversionMode = RGB16;\n";
    else
        zvError("No target platform specified");
}

// The script is kept in memory while it grows and written whole through a temporary file, so a
// run that ends early never leaves half a script to be run later.
static void MeshConv_EndTexScript(void) {
    std::string* pzScript = MeshConv_tState.ptTexScriptFile;
    if (!pzScript) {
        zvError("Texture script already ended");
        return;
    }
    MeshConv_tState.ptTexScriptFile = nullptr;
    int isWritten = ZvFile_WriteTarget(MeshConv_tState.zTexScriptFile, pzScript->data(), (int32)pzScript->size(),
                                       "EndTexScript");
    delete pzScript;
    if (!isWritten) Error_FatalExit("Could not open %s for writing", MeshConv_tState.zTexScriptFile);
    std::string zInput = zvGetInputPath(), zOutput = zvGetOutputPath();
    zvSetInputPath("");
    zvSetOutputPath("");
    zvExecuteScript(MeshConv_tState.zTexScriptFile);
    zvSetInputPath(zInput.c_str());
    zvSetOutputPath(zOutput.c_str());
}

/*
==============================================================================
COMMANDS
==============================================================================
*/

static void MeshConv_SetDirectory(char* zDirectory, char* zPath, const char* zName) {
    size_t nLength = strlen(zName);
    if (!nLength) {
        zDirectory[0] = 0;
    } else if (zName[nLength - 1] == '/' || zName[nLength - 1] == '\\') {
        snprintf(zDirectory, MESHCONV_NAME_SIZE, "%.*s/", (int)(nLength - 1), zName);
    } else {
        snprintf(zDirectory, MESHCONV_NAME_SIZE, "%s/", zName);
    }
    snprintf(zPath, MESHCONV_NAME_SIZE, "LOCAL:%s", zDirectory);
}

static void MeshConv_RefreshDirectories(void) {
    MeshConv_SetDirectory(MeshConv_tState.zInputDirectory, MeshConv_tState.zInputPath, zvGetInputPath());
    MeshConv_SetDirectory(MeshConv_tState.zOutputDirectory, MeshConv_tState.zOutputPath, zvGetOutputPath());
}

static void MeshConv_SetModelDirectory(const char* zName) {
    MeshConv_SetDirectory(MeshConv_tState.zModelDirectory, MeshConv_tState.zModelPath, zName);
    MeshConv_RefreshDirectories();
}
static void MeshConv_SetTextureDirectory(const char* zName) {
    MeshConv_SetDirectory(MeshConv_tState.zTextureDirectory, MeshConv_tState.zTexturePath, zName);
    MeshConv_RefreshDirectories();
}
static void MeshConv_SetPaletteDirectory(const char* zName) {
    MeshConv_SetDirectory(MeshConv_tState.zPaletteDirectory, MeshConv_tState.zPalettePath, zName);
    MeshConv_RefreshDirectories();
}

static ScriptValue* MeshConv_Ignore(ScriptValue* ptResult, void*, ScriptArgList*) {
    return ScriptValue_SetInt(ptResult, 0);
}

static ScriptValue* MeshConv_IntSetting(ScriptValue* ptResult, void* pxContext, ScriptArgList* ptArgList) {
    *static_cast<uint32*>(pxContext) = (uint32)Script_GetIntArg(ptArgList, 0);
    return ScriptValue_SetInt(ptResult, 0);
}

static float MeshConv_Limit(double vValue, float vLow, float vHigh) {
    float v = (float)vValue;
    return v < vLow ? vLow : (v > vHigh ? vHigh : v);
}

static ScriptValue* MeshConv_SetLightmapResolution(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    MeshConv_tState.vLightmapResolution = MeshConv_Limit(Script_GetFloatArg(ptArgList, 0), 0.1f, 2.0f);
    return ScriptValue_SetInt(ptResult, 0);
}

static ScriptValue* MeshConv_SetLightmapResolutionDivider(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    MeshConv_tState.vLightmapResolutionDivider = MeshConv_Limit(Script_GetFloatArg(ptArgList, 0), 1.0f, 4.0f);
    return ScriptValue_SetInt(ptResult, 0);
}

static void MeshConv_SetTargetPlatform(const char* zName) {
    if (!strcasecmp(zName, "PC"))
        MeshConv_tState.eTargetPlatform = 0;
    else
        zvError("Unknown target platform \"%s\"", zName);
}

static ScriptValue* MeshConv_DefineVirTex(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    char zTexture[MESHCONV_NAME_SIZE], zNewTexture[MESHCONV_NAME_SIZE], zNewPalette[MESHCONV_NAME_SIZE];
    Script_GetStringArg(ptArgList, 0, zTexture, sizeof(zTexture));
    Script_GetStringArg(ptArgList, 1, zNewTexture, sizeof(zNewTexture));
    Script_GetStringArg(ptArgList, 2, zNewPalette, sizeof(zNewPalette));
    if (!MeshConv_tState.ptCurrentVirModel) {
        zvMessage(ZARVEL_LEVEL_PROGRESS, "Warning: Trying to define virtual texture without a virtual model");
        return ScriptValue_SetInt(ptResult, 0);
    }
    TextureRef_Redefine(&MeshConv_tState.ptCurrentVirModel->tListPersonalTex, zTexture, zNewTexture, zNewPalette);
    return ScriptValue_SetInt(ptResult, 0);
}

// A command whose one argument is a name that must fit 255 characters; a longer one is refused.
static ScriptValue* MeshConv_NameCommand(ScriptValue* ptResult, void* pxContext, ScriptArgList* ptArgList) {
    char zName[MESHCONV_NAME_SIZE + 1];
    Script_GetStringArg(ptArgList, 0, zName, sizeof(zName));
    if (strlen(zName) >= MESHCONV_NAME_SIZE) {
        zvError("Name \"%.40s...\" is longer than %d characters.", zName, MESHCONV_NAME_SIZE - 1);
        return ScriptValue_SetInt(ptResult, 0);
    }
    reinterpret_cast<void (*)(const char*)>(pxContext)(zName);
    return ScriptValue_SetInt(ptResult, 0);
}

void MeshConv_RegisterName(const char* zCommand, void (*pfCommand)(const char*)) {
    Script_RegisterFunction(zCommand, MeshConv_NameCommand, reinterpret_cast<void*>(pfCommand), 1);
}

static ScriptValue* MeshConv_EndTexScriptCommand(ScriptValue* ptResult, void*, ScriptArgList*) {
    MeshConv_EndTexScript();
    return ScriptValue_SetInt(ptResult, 0);
}

void MeshConv_Init(void) {
    QTask_Init();
    MeshConv_eParseQTaskEvent = QTask_NewQTaskEventNoContext(QTASK_TYPE_UNDEFINED, "Parse");
    MeshConv_eOutputQTaskEvent = QTask_NewQTaskEventNoContext(QTASK_TYPE_UNDEFINED, "Output");
    Script_RegisterFunction("CheckTextureAlpha", MeshConv_IntSetting, &MeshConv_tState.isCheckTextureAlpha, 1);
    MeshConv_RegisterName("SetModelDirectory", MeshConv_SetModelDirectory);
    MeshConv_RegisterName("SetTextureDirectory", MeshConv_SetTextureDirectory);
    MeshConv_RegisterName("SetPaletteDirectory", MeshConv_SetPaletteDirectory);
    Script_RegisterFunction("SetTempDirectory", MeshConv_Ignore, nullptr, 1);
    Script_RegisterFunction("SetLightmapResolution", MeshConv_SetLightmapResolution, nullptr, 1);
    Script_RegisterFunction("SetLightmapResolutionDivider", MeshConv_SetLightmapResolutionDivider, nullptr, 1);
    MeshConv_RegisterName("SetTargetPlatform", MeshConv_SetTargetPlatform);
    Script_RegisterFunction("Set100TransOnlyCollPoly", MeshConv_IntSetting, &MeshConv_tState.is100TransOnlyCollPoly, 1);
    Script_RegisterFunction("IncludeSound", MeshConv_Ignore, nullptr, 1);
    Script_RegisterFunction("DefinePaletteInVirTex", MeshConv_Ignore, nullptr, 1);
    Script_RegisterFunction("UseEmptyCommon", MeshConv_Ignore, nullptr, 0);
    Script_RegisterFunction("DefineVirTex", MeshConv_DefineVirTex, nullptr, 3);
    Script_RegisterFunction("BuildDynamic", MeshConv_Ignore, nullptr, 2);
    MeshConv_RegisterName("StartTexScript", MeshConv_StartTexScript);
    Script_RegisterFunction("EndTexScript", MeshConv_EndTexScriptCommand, nullptr, 0);

    MeshConvState* ptState = &MeshConv_tState;
    ptState->zModelDirectory[0] = ptState->zTextureDirectory[0] = ptState->zPaletteDirectory[0] = 0;
    ptState->zModelPath[0] = ptState->zTexturePath[0] = ptState->zPalettePath[0] = 0;
    ptState->zInputDirectory[0] = ptState->zOutputDirectory[0] = ptState->zInputPath[0] = ptState->zOutputPath[0] = 0;
    ptState->ptCurrentModel = ptState->ptCurrentVirModel = nullptr;
    ptState->nLODLevel = ptState->isUpToDate = ptState->isCheckTextureAlpha = 0;
    ptState->isCommonLoaded = ptState->is100TransOnlyCollPoly = 0;
    ptState->azConvertedModel.clear();
    ptState->iLevel = 0;
    memset(ptState->atLevel, 0, sizeof(ptState->atLevel));
    ptState->eConvertQTaskType = QTASK_TYPE_UNDEFINED;
    ptState->vLightmapResolution = 0.5f;
    ptState->vLightmapResolutionDivider = 2.0f;
    ptState->eTargetPlatform = -1;
    ptState->ptTexScriptFile = nullptr;
    ptState->zTexScriptFile[0] = 0;
    MeshConv_SelectStaticLists();
}

void MeshConv_Exit(void) {
    delete MeshConv_tState.ptTexScriptFile;
    MeshConv_tState.ptTexScriptFile = nullptr;
    MeshConv_tState.azConvertedModel.clear();
    MeshConv_tState.azConvertedModel.shrink_to_fit();
    for (MeshConvModelList* ptList : {&MeshConv_tListStaticModels, &MeshConv_tListDynaModels,
                                      &MeshConv_tListStaticVirModels, &MeshConv_tListDynaVirModels}) {
        ptList->clear();
        ptList->shrink_to_fit();
    }
    for (MeshConvNameList* ptList : {&MeshConv_tListStaticUniqueTex, &MeshConv_tListDynaUniqueTex,
                                     &MeshConv_tListStaticUniquePal, &MeshConv_tListDynaUniquePal,
                                     &List_tListBoneAnims, &List_tListSounds, &List_tListShadowModel}) {
        ptList->clear();
        ptList->shrink_to_fit();
    }
    MeshConv_tListStaticVirTex.clear();
    MeshConv_tListDynaVirTex.clear();
    QTask_DeleteEventNoContext(MeshConv_eOutputQTaskEvent);
    QTask_DeleteEventNoContext(MeshConv_eParseQTaskEvent);
    MeshConv_eParseQTaskEvent = MeshConv_eOutputQTaskEvent = QTASK_TYPE_UNDEFINED;
    QTask_Exit();
}
