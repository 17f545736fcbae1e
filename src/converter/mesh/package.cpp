// Model packages: the package file with its name lists and texture table, the resource script,
// and the BuildStatic command that writes both, runs the script and writes the list file.
// Invariant: every chunk of the package holds a multiple of 4 bytes, so the IFF writer's padding
// to an even size and the game's reading with padding to 4 find the same chunks.
#include "converter/mesh/package.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/file.h"
#include "base/iff.h"
#include "converter/mesh/anim.h"
#include "converter/mesh/meshconv.h"
#include "converter/zarvelapi.h"
#include "converter/zvargs.h"
#include "converter/zvfile.h"
#include "converter/zvreport.h"
#include "converter/zvwriter.h"
#include "script/script.h"

// The MODS names of the common package written in this run; a model instance of a common model
// is found at its position there. Unknown after LoadCommon: the list file does not say which
// common models had virtual models, so the position in the common set is taken.
static MeshConvNameList Package_tCommonMods;
static int Package_isCommonModsKnown;

// The common package written in this run is no longer the common set (a list file replaced it).
static void Package_ForgetCommon(void) {
    Package_tCommonMods.clear();
    Package_isCommonModsKnown = 0;
}

static int32 Package_FindName(const MeshConvNameList* ptList, const char* zName) {
    for (size_t i = 0; i < ptList->size(); i++)
        if (!strcasecmp((*ptList)[i].c_str(), zName)) return (int32)i;
    return -1;
}

// The package's own file writes: through a temporary file; one that cannot be opened is reported
// with the path without its device.
static int Package_WriteFile(const char* zPath, const void* pxData, int32 nSize) {
    ZvTarget tTarget;
    if (!ZvFile_OpenTarget(&tTarget, zPath)) {
        zvError("Couldn't open '%s' for writing.", Zarvel_ShortName(zPath));
        return 0;
    }
    int isWritten = ZvFile_CloseTarget(&tTarget, File_Write(tTarget.ptFile, pxData, nSize) == 1);
    if (!isWritten) zvError("Could not write '%s'.", Zarvel_ShortName(zPath));
    return isWritten;
}

/*
==============================================================================
CHUNKS
==============================================================================
*/

// The chunks of one package file, whose data lives here until the file is written.
struct PackageBuild {
    IffChunk* ptForm;
    std::deque<std::vector<uint8>> tBlocks;
    int isTooLarge;
};

static void Package_PadTo4(std::vector<uint8>* ptData) {
    while (ptData->size() % 4) ZvWriter_Put8(ptData, 0);
}

static void Package_PutNames(std::vector<uint8>* ptData, const MeshConvNameList* ptNames) {
    for (const std::string& zName : *ptNames) ptData->insert(ptData->end(), zName.c_str(), zName.c_str() + zName.size() + 1);
}

// Adds the chunk zId over the last block; a block beyond its table's limit is refused (reported)
// and the package is not written.
static void Package_AddChunk(PackageBuild* ptBuild, const char* zId, size_t nLimit) {
    std::vector<uint8>* ptData = &ptBuild->tBlocks.back();
    QASSERT(ptData->size() % 4 == 0);
    if (ptData->size() > nLimit) {
        zvError("Package table \"%s\" takes %d bytes, more than %d.", zId, (int)ptData->size(), (int)nLimit);
        ptBuild->isTooLarge = 1;
    }
    IffChunk* ptChunk = IFF_NewChunk(IFF_ID(zId[0], zId[1], zId[2], zId[3]), 0);
    IFF_SetChunkData(ptChunk, ptData->empty() ? nullptr : ptData->data(), (uint32)ptData->size());
    IFF_AddChild(ptChunk, ptBuild->ptForm);
}

static std::vector<uint8>* Package_NewBlock(PackageBuild* ptBuild) {
    ptBuild->tBlocks.emplace_back();
    return &ptBuild->tBlocks.back();
}

static void MeshConv_WriteNameListChunk(const MeshConvNameList* ptNames, const char* zId, PackageBuild* ptBuild,
                                 size_t nLimit) {
    std::vector<uint8>* ptData = Package_NewBlock(ptBuild);
    ZvWriter_Put32(ptData, (uint32)ptNames->size());
    Package_PutNames(ptData, ptNames);
    Package_PadTo4(ptData);
    Package_AddChunk(ptBuild, zId, nLimit);
}

/*
==============================================================================
VIRTUAL MODELS
==============================================================================
*/

// The models the game lists in MODS: those of the package that have virtual models.
static MeshConvNameList Package_ListedModels(void) {
    MeshConvState* ptState = MeshConv_GetState();
    MeshConvNameList tNames;
    for (const MeshConvModel& tModel : *MeshConv_GetActiveModels()) {
        if (tModel.nModelID == 0) continue;
        if (ptState->isCommonLoaded && MeshConv_FindModel(MeshConv_GetStaticModels(), tModel.zName.c_str())) continue;
        tNames.push_back(tModel.zName);
    }
    return tNames;
}

// The model index of an instance as the game resolves it: the position in this package's MODS
// list, or 8192 + the position in the common package's MODS list.
static uint32 Package_InstanceModel(const MeshConvModel* ptVirModel, const MeshConvNameList* ptListed) {
    uint32 nId = ptVirModel->nModelID;
    if (nId < PACKAGE_COMMON_INDEX) {
        const MeshConvModel& tModel = (*MeshConv_GetActiveModels())[nId];
        int32 iListed = Package_FindName(ptListed, tModel.zName.c_str());
        QASSERT(iListed >= 0);
        return (uint32)iListed;
    }
    if (!Package_isCommonModsKnown) return nId;
    const MeshConvModel& tModel = (*MeshConv_GetStaticModels())[nId - PACKAGE_COMMON_INDEX];
    int32 iListed = Package_FindName(&Package_tCommonMods, tModel.zName.c_str());
    return iListed < 0 ? nId : PACKAGE_COMMON_INDEX + (uint32)iListed;
}

static int32 Package_FindTriple(const std::vector<TextureRef>* ptVirTex, const TextureRef* ptRef) {
    for (size_t i = 0; i < ptVirTex->size(); i++) {
        const TextureRef& tRef = (*ptVirTex)[i];
        if (!strcasecmp(tRef.zName.c_str(), ptRef->zName.c_str()) &&
            !strcasecmp(tRef.zTexture.c_str(), ptRef->zTexture.c_str()) &&
            !strcasecmp(tRef.zPalette.c_str(), ptRef->zPalette.c_str()))
            return (int32)i;
    }
    return -1;
}

static void OutputVirModels_Write(PackageBuild* ptBuild, const std::vector<TextureRef>* ptVirTex,
                                  const MeshConvNameList* ptListed) {
    MeshConvModelList* ptVirModels = MeshConv_GetActiveVirModels();
    MeshConv_WriteNameListChunk(ptListed, "MODS", ptBuild, PACKAGE_MAX_MODEL_TABLE);

    std::vector<uint8>* ptNames = Package_NewBlock(ptBuild);
    ZvWriter_Put32(ptNames, (uint32)ptVirModels->size());
    uint32 nSum = 0;
    for (const MeshConvModel& tVir : *ptVirModels) {
        ZvWriter_Put32(ptNames, 4 * nSum);
        nSum += (uint32)tVir.tListPersonalTex.size() + 1;
    }
    for (const MeshConvModel& tVir : *ptVirModels)
        ptNames->insert(ptNames->end(), tVir.zName.c_str(), tVir.zName.c_str() + tVir.zName.size() + 1);
    Package_PadTo4(ptNames);
    Package_AddChunk(ptBuild, "VNAM", PACKAGE_MAX_MODEL_TABLE);

    std::vector<uint8>* ptInstances = Package_NewBlock(ptBuild);
    for (const MeshConvModel& tVir : *ptVirModels) {
        ZvWriter_Put32(ptInstances, Package_InstanceModel(&tVir, ptListed));
        ZvWriter_Put32(ptInstances, (uint32)tVir.tListPersonalTex.size());
        for (const TextureRef& tRef : tVir.tListPersonalTex) ZvWriter_Put32(ptInstances, (uint32)Package_FindTriple(ptVirTex, &tRef));
    }
    Package_AddChunk(ptBuild, "INST", PACKAGE_MAX_MODEL_TABLE);
}

/*
==============================================================================
TEXTURE TABLE
==============================================================================
*/

// The position of zName in the package's list, or 8192 + its position in the common set; kept
// as the sign extension of its low 16 bits, which is what the game reads.
static uint32 Package_TableIndex(const MeshConvNameList* ptOwn, const MeshConvNameList* ptCommon, const char* zName) {
    int32 i = Package_FindName(ptOwn, zName);
    if (i < 0 && MeshConv_GetState()->isCommonLoaded) {
        i = Package_FindName(ptCommon, zName);
        if (i >= 0) i += PACKAGE_COMMON_INDEX;
    }
    return (uint32)(int32)(int16)(uint16)i;
}

static void Package_FillList(MeshConvNameList* ptList, const MeshConvNameList* ptCommon,
                             const std::vector<TextureRef>* ptVirTex, int isPalette) {
    int isCommonLoaded = (int)MeshConv_GetState()->isCommonLoaded;
    ptList->clear();
    for (const TextureRef& tRef : *ptVirTex) {
        const std::string& zName = isPalette ? tRef.zPalette : tRef.zTexture;
        if (zName.empty() || Package_FindName(ptList, zName.c_str()) >= 0) continue;
        if (isCommonLoaded && Package_FindName(ptCommon, zName.c_str()) >= 0) continue;
        ptList->push_back(zName);
    }
}

static void OutputGtt_WriteGtt(PackageBuild* ptBuild, const std::vector<TextureRef>* ptVirTex) {
    MeshConvNameList* ptTextures = MeshConv_GetActiveTextures();
    MeshConvNameList* ptPalettes = MeshConv_GetActivePalettes();
    Package_FillList(ptTextures, MeshConv_GetStaticTextures(), ptVirTex, 0);
    Package_FillList(ptPalettes, MeshConv_GetStaticPalettes(), ptVirTex, 1);
    MeshConv_WriteNameListChunk(ptTextures, "TEXF", ptBuild, PACKAGE_MAX_TEXTURE_TABLE);
    MeshConv_WriteNameListChunk(ptPalettes, "PALF", ptBuild, PACKAGE_MAX_TEXTURE_TABLE);
    std::vector<uint8>* ptTable = Package_NewBlock(ptBuild);
    ZvWriter_Put32(ptTable, (uint32)ptVirTex->size());
    for (const TextureRef& tRef : *ptVirTex) {
        ZvWriter_Put32(ptTable, Package_TableIndex(ptTextures, MeshConv_GetStaticTextures(), tRef.zTexture.c_str()));
        ZvWriter_Put32(ptTable, tRef.zPalette.empty()
                                     ? 0xFFFFFFFFu
                                     : Package_TableIndex(ptPalettes, MeshConv_GetStaticPalettes(), tRef.zPalette.c_str()));
    }
    Package_AddChunk(ptBuild, "GTT ", PACKAGE_MAX_TEXTURE_TABLE);
}

/*
==============================================================================
RESOURCE SCRIPT
==============================================================================
*/

// One command line of the script with one or two string arguments; names go in as script strings
// (quotes and backslashes escaped), so that any name arrives as it was.
static void Package_Line(std::string* pzScript, const char* zCommand, const std::string& zFirst,
                         const std::string* pzSecond = nullptr) {
    *pzScript += zCommand;
    *pzScript += "(";
    Zarvel_AppendScriptString(pzScript, zFirst.c_str());
    if (pzSecond) {
        *pzScript += ", ";
        Zarvel_AppendScriptString(pzScript, pzSecond->c_str());
    }
    *pzScript += ");\n";
}

// AddResource(T + name + extension, "LOCAL:" + folder + name + stored extension).
static void Package_AddLine(std::string* pzScript, const std::string& zName, const char* zExtension,
                            const char* zFolder, const char* zStoredExtension) {
    std::string zStored = std::string("LOCAL:") + zFolder + zName + zStoredExtension;
    Package_Line(pzScript, "AddResource", zvGetTempPath() + zName + zExtension, &zStored);
}

static void OutputGtt_WriteResourceScript(const char* zName) {
    MeshConvState* ptState = MeshConv_GetState();
    std::string zScript = "// This file is machine generated\n// DO NOT EDIT!\n\n// Create MTP resource\n\n";
    Package_Line(&zScript, "BeginResource", std::string(ptState->zOutputDirectory) + ptState->zTextureDirectory + zName + ".res");
    zScript += "\n// Textures\n";
    for (const std::string& zTexture : *MeshConv_GetActiveTextures())
        Package_AddLine(&zScript, zTexture, ".tex", ptState->zTextureDirectory, ".tex");
    zScript += "\n// Palettes\n";
    for (const std::string& zPalette : *MeshConv_GetActivePalettes())
        Package_AddLine(&zScript, zPalette, ".pal", ptState->zPaletteDirectory, ".pal");
    zScript += "\nEndResource();\n\n\n// Models...\n\n";
    Package_Line(&zScript, "BeginResource", std::string(ptState->zOutputDirectory) + ptState->zModelDirectory + zName + ".res");
    zScript += "\n";
    for (const MeshConvModel& tModel : *MeshConv_GetActiveModels())
        Package_AddLine(&zScript, tModel.zName, ".mex", ptState->zModelDirectory, ".mef");
    for (const std::string& zModel : *MeshConv_GetShadowModels())
        Package_AddLine(&zScript, zModel, ".mex", ptState->zModelDirectory, ".mef");
    zScript += "\n\n// Animations...\n\n";
    for (const std::string& zAnim : *MeshConv_GetBoneAnims())
        Package_AddLine(&zScript, zAnim, ".iff", AnimConv_GetDirectory(), ".iff");
    zScript += "\nEndResource();\n";
    char zPath[ZVFILE_PATH_SIZE];
    snprintf(zPath, sizeof(zPath), "%s.asc", zName);
    if (ZvFile_MakeTempPath(zPath)) Package_WriteFile(zPath, zScript.data(), (int32)zScript.size());
}

/*
==============================================================================
THE PACKAGE
==============================================================================
*/

void MeshConv_WritePackage(const char* zPath, const char* zName) {
    MeshConvState* ptState = MeshConv_GetState();
    std::vector<TextureRef> tVirTex;
    for (const MeshConvModel& tVir : *MeshConv_GetActiveVirModels())
        for (const TextureRef& tRef : tVir.tListPersonalTex)
            if (Package_FindTriple(&tVirTex, &tRef) < 0) tVirTex.push_back(tRef);

    PackageBuild tBuild{IFF_NewChunk(IFF_ID_FORM, IFF_ID('M', 'T', 'P', ' ')), {}, 0};
    MeshConv_WriteNameListChunk(MeshConv_GetBoneAnims(), "BANM", &tBuild, PACKAGE_MAX_NAME_TABLE);
    MeshConv_WriteNameListChunk(MeshConv_GetSounds(), "SNDS", &tBuild, PACKAGE_MAX_NAME_TABLE);
    MeshConv_WriteNameListChunk(MeshConv_GetShadowModels(), "SVOL", &tBuild, PACKAGE_MAX_NAME_TABLE);
    MeshConvNameList tListed = Package_ListedModels();
    OutputVirModels_Write(&tBuild, &tVirTex, &tListed);
    OutputGtt_WriteGtt(&tBuild, &tVirTex);

    if (!tBuild.isTooLarge) {
        IFF_UpdateSize(tBuild.ptForm);
        ZvTarget tTarget;
        if (!ZvFile_OpenTarget(&tTarget, zPath)) {
            zvError("Couldn't open '%s' for writing.", Zarvel_ShortName(zPath));
        } else if (!ZvFile_CloseTarget(&tTarget, IFF_WriteChunk(tBuild.ptForm, tTarget.ptFile))) {
            zvError("Could not write '%s'.", Zarvel_ShortName(zPath));
        }
    }
    IFF_DeleteChunk(tBuild.ptForm);

    OutputGtt_WriteResourceScript(zName);

    MeshConv_GetActiveVirModels()->clear();
    ptState->ptCurrentVirModel = nullptr;
    if (!ptState->isCommonLoaded) {
        Package_tCommonMods = tListed;
        Package_isCommonModsKnown = 1;
        MeshConv_SelectDynamicLists();
    } else {
        MeshConv_GetActiveModels()->clear();
        ptState->ptCurrentModel = nullptr;
    }
}

/*
==============================================================================
BUILDSTATIC
==============================================================================
*/

// The package, the list file of the common set, and the run of the resource script with empty
// input and output paths (its names are complete). The package and list paths take no leading
// "/": on the "LOCAL:" device it would not name the output folder.
static void MeshConv_BuildStatic(const char* zName) {
    if (strlen(zName) >= MESHCONV_NAME_SIZE) {
        zvError("BuildStatic(): The name \"%.40s...\" is longer than %d characters.", zName, MESHCONV_NAME_SIZE - 1);
        return;
    }
    char zPackage[ZVFILE_PATH_SIZE], zList[ZVFILE_PATH_SIZE], zScript[ZVFILE_PATH_SIZE];
    snprintf(zPackage, sizeof(zPackage), "%s", zName);
    snprintf(zList, sizeof(zList), "%s", zName);
    snprintf(zScript, sizeof(zScript), "%s.asc", zName);
    if (!ZvFile_MakeOutputPath(zPackage) || !ZvFile_MakeOutputPath(zList) || !ZvFile_MakeTempPath(zScript)) return;
    std::string zPackagePath = std::string(zPackage) + ".mtp", zListPath = std::string(zList) + ".dat";
    MeshConv_WritePackage(zPackagePath.c_str(), zName);
    MeshConv_WriteListFile(zListPath.c_str());
    std::string zInput = zvGetInputPath(), zOutput = zvGetOutputPath();
    zvSetInputPath("");
    zvSetOutputPath("");
    zvExecuteScript(zScript);
    zvSetInputPath(zInput.c_str());
    zvSetOutputPath(zOutput.c_str());
}

// LoadCommon: the list file "<name>.dat" becomes the common set, in place of any common package
// written before in this run.
static void Package_LoadCommon(const char* zName) {
    Package_ForgetCommon();
    std::string zPath = std::string(zName) + ".dat";
    MeshConv_ReadListFile(zPath.c_str());
}

void Package_RegisterCommands(void) {
    Package_ForgetCommon();
    Zarvel_RegisterNameCommand("BuildStatic", MeshConv_BuildStatic);
    MeshConv_RegisterName("LoadCommon", Package_LoadCommon);
}

void Package_Exit(void) {
    Package_ForgetCommon();
    Package_tCommonMods.shrink_to_fit();
}
