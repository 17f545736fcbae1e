// The model resource manager: packages, their meshes, shadow volumes, textures and palettes, and
// the 600 virtual-model slots. Called by the level loader and by every model object type.
// Invariant: a mesh file is read once per name and shared by count; every index a package holds
// was checked by its reader, so resolving an instance never leaves a table.
#include "render/mtp.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "base/appcontext.h"
#include "base/error.h"
#include "base/resource.h"
#include "base/warninglog.h"
#include "render/d3d/d3dmodel.h"
#include "render/rendermode.h"
#include "render/texture.h"

#define MTP_PATH_SIZE 512

static struct {
    LODVirModel atSlot[MTP_MAX_VIRMODELS];
    int32 nLODVirModel;
    int32 nBoundary;
    std::vector<MTPFile*> atFile;  // load order
    bool isNoteMissing = true;     // a name no package holds goes to the warning log
    std::vector<MeshHeader*> atMeshFile;
    char zBaseDirectory[MTP_DIRECTORY_SIZE];
    int32 nInitModels = -1, nDeinitModels = -1, nLoadModel = -1, nUnloadModel = -1;
    LODVirModel* ptMissing;
    LODVirModel* ptSky;
    const MTPAnimServices* ptAnim;  // null while the animation cache is not running
} mtp;

void MTP_SetAnimServices(const MTPAnimServices* ptServices) { mtp.ptAnim = ptServices; }

int32 MTP_GetInitModelsMethod(void) { return mtp.nInitModels; }
int32 MTP_GetDeinitModelsMethod(void) { return mtp.nDeinitModels; }
int32 MTP_GetLoadModelMethod(void) { return mtp.nLoadModel; }
int32 MTP_GetUnloadModelMethod(void) { return mtp.nUnloadModel; }
LODVirModel* MTP_GetVirModelTable(void) { return mtp.atSlot; }
int32 MTP_GetVirModelCount(void) { return mtp.nLODVirModel; }
int32 MTP_GetFileCount(void) { return (int32)mtp.atFile.size(); }
MTPFile* MTP_GetFile(int32 nIndex) {
    return nIndex >= 0 && nIndex < (int32)mtp.atFile.size() ? mtp.atFile[(size_t)nIndex] : nullptr;
}
LODVirModel* MTP_GetMissingVirModel(void) { return mtp.ptMissing; }
LODVirModel* MTP_GetSkyVirModel(void) { return mtp.ptSky; }
int32 MTP_GetMeshFileCount(void) { return (int32)mtp.atMeshFile.size(); }
const char* MTP_GetBaseDirectory(void) { return mtp.zBaseDirectory; }

void MTP_SetBaseDirectory(const char* zDirectory) {
    snprintf(mtp.zBaseDirectory, sizeof(mtp.zBaseDirectory), "%s", zDirectory ? zDirectory : "");
}

// The current mode's implementation of a method; 0 when the mode leaves it empty.
static int32 MTP_CallCurrent(int32 nMethod, void* pxArgument) {
    int32 nMode = RenderMode_GetCurrent();
    if (nMode < 0 || nMethod < 0) return 0;
    return RenderMode_CallMethod(nMode, nMethod, pxArgument);
}

/*
==============================================================================
MESH FILES
==============================================================================
*/

// A bone mesh's skeleton in the animation cache, so that animations and bones are found by its
// key. The bone names go along only when the file has all of them.
static void MTP_AcquireSkeleton(MeshHeader* ptHeader) {
    const ModelFileMesh& F = ptHeader->tFile;
    ptHeader->ptSkeleton = nullptr;
    if (!mtp.ptAnim || F.nBones <= 0 || (int32)F.anChildren.size() < F.nBones) return;
    const char* pxNames = nullptr;
    if (F.tBoneNames.isPresent && F.tBoneNames.anData.size() >= (size_t)F.nBones * MODELFILE_BONE_NAME_SIZE)
        pxNames = reinterpret_cast<const char*>(F.tBoneNames.anData.data());
    ptHeader->ptSkeleton = mtp.ptAnim->pfAcquireSkeleton(F.anChildren.data(), pxNames);
}

// The shared record of a mesh file, read now when no package holds it.
static MeshHeader* MTP_AcquireMeshFile(const char* zPath, const char* zName) {
    for (MeshHeader* ptHeader : mtp.atMeshFile)
        if (!strcasecmp(ptHeader->zPath.c_str(), zPath)) {
            ptHeader->nRefs++;
            return ptHeader;
        }
    int32 nSize = 0;
    void* pxData = Resource_Load(zPath, &nSize);
    // Owned here until it is known sound: a refused file leaves nothing behind.
    std::unique_ptr<MeshHeader> ptHeader(new MeshHeader{zPath, 1, {}, nullptr});
    char zError[MODELFILE_ERROR_SIZE];
    if (!ModelFile_ReadMesh(pxData, nSize, &ptHeader->tFile, zError, sizeof(zError)))
        Error_FatalExit("Damaged model file '%s': %s", zPath, zError);
    // The file is read into copies; a file loaded on its own is not needed any more (an entry of
    // a pack stays with its pack).
    Resource_UnloadByPointer(pxData);
    if (ptHeader->tFile.eType != -1) {
        uint32 nBits, nWanted;
        float vWanted = MODELFILE_VERSION;
        memcpy(&nBits, &ptHeader->tFile.vVersion, 4);
        memcpy(&nWanted, &vWanted, 4);
        if (nBits != nWanted)
            Error_FatalExit("Mesh \"%s\" and source code are incompatible. (Mesh \"%s\" is version %0.2f, source code is "
                            "version %0.2f.)",
                            zName, zName, (double)ptHeader->tFile.vVersion, (double)vWanted);
    }
    MTP_AcquireSkeleton(ptHeader.get());
    mtp.atMeshFile.push_back(ptHeader.get());
    return ptHeader.release();
}

// Drops one reference; the last one unloads the render data and frees the record.
static void MTP_ReleaseMeshFile(MeshHeader* ptHeader) {
    if (--ptHeader->nRefs > 0) return;
    if (ptHeader->pxRenderData) {
        MTPModelRequest tRequest{ptHeader, ptHeader->zPath.c_str()};
        MTP_CallCurrent(mtp.nUnloadModel, &tRequest);
        ptHeader->pxRenderData = nullptr;
    }
    // A cache that stopped meanwhile took its entries with it.
    if (ptHeader->ptSkeleton && mtp.ptAnim) mtp.ptAnim->pfReleaseSkeleton(ptHeader->ptSkeleton);
    ptHeader->ptSkeleton = nullptr;
    for (size_t i = 0; i < mtp.atMeshFile.size(); i++)
        if (mtp.atMeshFile[i] == ptHeader) {
            mtp.atMeshFile.erase(mtp.atMeshFile.begin() + (long)i);
            break;
        }
    delete ptHeader;
}

static MTPMesh* MTP_LoadMesh(const char* zName) {
    char zPath[MTP_PATH_SIZE];
    snprintf(zPath, sizeof(zPath), "LOCAL:models/%s.mef", zName);
    MeshHeader* ptHeader = MTP_AcquireMeshFile(zPath, zName);
    if (ptHeader->tFile.eType == -1) Error_FatalExit("Damaged model file '%s': missing chunk MESH", zPath);
    MTPMesh* ptMesh = new MTPMesh{ptHeader, 0, {}};
    for (const ModelFileTextureAnim& tAnim : ptHeader->tFile.atTextureAnim)
        ptMesh->atTextureAnim.push_back(TextureAnim{tAnim.nSecond, 0, tAnim.nSlot, nullptr, &tAnim});
    // Built once: a file another package loaded already has its render data.
    if (ptHeader->pxRenderData) return ptMesh;
    ptMesh->isBuilder = 1;
    MTPModelRequest tRequest{ptHeader, zName};
    MTP_CallCurrent(mtp.nLoadModel, &tRequest);
    return ptMesh;
}

static void MTP_FreeMesh(MTPMesh* ptMesh) {
    MTP_ReleaseMeshFile(ptMesh->ptHeader);
    delete ptMesh;
}

static MTPShadowVolume* MTP_LoadShadowVolume(const char* zName) {
    char zPath[MTP_PATH_SIZE];
    snprintf(zPath, sizeof(zPath), "LOCAL:models/%s.mef", zName);
    MeshHeader* ptHeader = MTP_AcquireMeshFile(zPath, zName);
    if (!ptHeader->tFile.isShadow) Error_FatalExit("Damaged model file '%s': missing chunk SMES", zPath);
    return new MTPShadowVolume{ptHeader, (int32)ptHeader->tFile.atShadowMesh.size()};
}

/*
==============================================================================
PACKAGES
==============================================================================
*/

static void MTP_LoadTextures(MTPFile* ptFile) {
    ptFile->nTexture = (int32)ptFile->tPackage.azTexture.size();
    if (!ptFile->nTexture) return;
    ptFile->atTexture = new Texture[(size_t)ptFile->nTexture]();
    ptFile->atImplicitPalette = new Palette[(size_t)ptFile->nTexture]();
    char zPath[MTP_PATH_SIZE];
    for (int32 i = 0; i < ptFile->nTexture; i++) {
        ptFile->atImplicitPalette[i].nRenderMode = -1;
        ptFile->atImplicitPalette[i].nSlot = 0;
        snprintf(zPath, sizeof(zPath), "LOCAL:textures/%s.tex", ptFile->tPackage.azTexture[(size_t)i].c_str());
        Texture_Load(zPath, &ptFile->atTexture[i], &ptFile->atImplicitPalette[i]);
    }
}

static void MTP_LoadPalettes(MTPFile* ptFile) {
    ptFile->nPalette = (int32)ptFile->tPackage.azPalette.size();
    if (!ptFile->nPalette) return;
    ptFile->atExplicitPalette = new Palette[(size_t)ptFile->nPalette]();
    char zPath[MTP_PATH_SIZE];
    for (int32 i = 0; i < ptFile->nPalette; i++) {
        ptFile->atExplicitPalette[i].nRenderMode = -1;
        snprintf(zPath, sizeof(zPath), "%spalettes/%s.pal", mtp.zBaseDirectory, ptFile->tPackage.azPalette[(size_t)i].c_str());
        Palette_Load(zPath, &ptFile->atExplicitPalette[i]);
    }
}

// A texture of this package (below 8192) or of the first package; null where there is none.
static Texture* MTP_ResolveTexture(const MTPFile* ptFile, int32 nIndex) {
    if (nIndex < 0) return nullptr;
    const MTPFile* ptOwner = ptFile;
    if (nIndex >= MODELFILE_COMMON_INDEX) ptOwner = mtp.atFile.front(), nIndex -= MODELFILE_COMMON_INDEX;
    return ptOwner->atTexture && nIndex < ptOwner->nTexture ? &ptOwner->atTexture[nIndex] : nullptr;
}

// An explicit palette of this package (0 to 8191) or an implicit one of the first package. The
// package's own implicit palettes (index -1) have no reader in any mode: null.
static Palette* MTP_ResolvePalette(const MTPFile* ptFile, int32 nIndex) {
    if (nIndex < 0) return nullptr;
    if (nIndex < MODELFILE_COMMON_INDEX)
        return ptFile->atExplicitPalette && nIndex < ptFile->nPalette ? &ptFile->atExplicitPalette[nIndex] : nullptr;
    const MTPFile* ptFirst = mtp.atFile.front();
    nIndex -= MODELFILE_COMMON_INDEX;
    return ptFirst->atImplicitPalette && nIndex < ptFirst->nTexture ? &ptFirst->atImplicitPalette[nIndex] : nullptr;
}

static void MTP_BuildInstances(MTPFile* ptFile) {
    const ModelFilePackage& tPackage = ptFile->tPackage;
    for (const ModelFileInstance& tSource : tPackage.atInstance) {
        MTPVirModelInstance* ptInstance = new MTPVirModelInstance{tSource.zName, nullptr, {}, {}, 0};
        const MTPFile* ptOwner = ptFile;
        uint32 nMesh = tSource.nMesh;
        if (nMesh >= MODELFILE_COMMON_INDEX) ptOwner = mtp.atFile.front(), nMesh -= MODELFILE_COMMON_INDEX;
        if (nMesh < ptOwner->atMesh.size()) ptInstance->ptMesh = ptOwner->atMesh[nMesh];
        ptInstance->nMaterial = (int32)tSource.anMaterial.size();
        for (uint32 nMaterial : tSource.anMaterial) {
            const ModelFileTexRef& tRef = tPackage.atTexRef[nMaterial];
            ptInstance->aptTexture.push_back(MTP_ResolveTexture(ptFile, tRef.nTexture));
            ptInstance->aptPalette.push_back(MTP_ResolvePalette(ptFile, tRef.nPalette));
        }
        ptFile->atInstance.push_back(ptInstance);
    }
}

// Own-package texture and palette indices must lie in the package's lists: the reader checked the
// instances against the table, this checks the table against the lists.
static void MTP_CheckTextureTable(const char* zName, const MTPFile* ptFile) {
    const ModelFilePackage& tPackage = ptFile->tPackage;
    for (size_t i = 0; i < tPackage.atTexRef.size(); i++) {
        const ModelFileTexRef& tRef = tPackage.atTexRef[i];
        if ((tRef.nTexture >= 0 && tRef.nTexture < MODELFILE_COMMON_INDEX && (size_t)tRef.nTexture >= tPackage.azTexture.size()) ||
            (tRef.nPalette >= 0 && tRef.nPalette < MODELFILE_COMMON_INDEX && (size_t)tRef.nPalette >= tPackage.azPalette.size()))
            Error_FatalExit("Damaged model package '%s': texture entry %d names a texture or palette beyond its lists",
                            zName, (int)i);
    }
}

void MTP_ParseChunks(const char* zName, MTPFile* ptFile, int isTextures) {
    char zError[MODELFILE_ERROR_SIZE];
    // Reported under its file's name when it came from one.
    const char* zFileName = ptFile->zPackagePath.empty() ? zName : ptFile->zPackagePath.c_str();
    if (!ModelFile_ReadPackage(ptFile->pxMtpData, ptFile->nMtpSize, &ptFile->tPackage, zError, sizeof(zError)))
        Error_FatalExit("Damaged model package '%s': %s", zFileName, zError);
    MTP_CheckTextureTable(zFileName, ptFile);
    ptFile->zName = zName;
    char zPath[MTP_PATH_SIZE];
    if (isTextures) {
        snprintf(zPath, sizeof(zPath), "%stextures/%s.res", mtp.zBaseDirectory, zName);
        Resource_Load(zPath, nullptr);
        MTP_LoadTextures(ptFile);
        MTP_LoadPalettes(ptFile);
        // Unloading leaves a ROM block or a pack entry alone.
        Resource_Unload(zPath);
    }
    snprintf(zPath, sizeof(zPath), "%smodels/%s.res", mtp.zBaseDirectory, zName);
    Resource_Load(zPath, nullptr);
    ptFile->zModelPath = zPath;
    for (const std::string& zModel : ptFile->tPackage.azModel) ptFile->atMesh.push_back(MTP_LoadMesh(zModel.c_str()));
    for (const std::string& zShadow : ptFile->tPackage.azShadow)
        ptFile->atShadowVolume.push_back(MTP_LoadShadowVolume(zShadow.c_str()));
    // After the meshes: an animation finds its skeleton only once a model of it is in the cache.
    if (mtp.ptAnim)
        for (const std::string& zAnim : ptFile->tPackage.azAnim) {
            snprintf(zPath, sizeof(zPath), "LOCAL:anims/%s.iff", zAnim.c_str());
            ptFile->atAnim.push_back(mtp.ptAnim->pfLoadAnimation(zPath));
        }
    MTP_BuildInstances(ptFile);
}

static MTPFile* MTP_NewRecord(void) {
    MTPFile* ptFile = new MTPFile{};
    mtp.atFile.push_back(ptFile);
    return ptFile;
}

MTPFile* MTP_NewFile(const void* pxData, int32 nSize) {
    MTPFile* ptFile = MTP_NewRecord();
    if (nSize > 0) ptFile->anCopy.assign(static_cast<const uint8*>(pxData), static_cast<const uint8*>(pxData) + nSize);
    ptFile->pxMtpData = ptFile->anCopy.data();
    ptFile->nMtpSize = (int32)ptFile->anCopy.size();
    ptFile->isDataCopied = 1;
    return ptFile;
}

MTPFile* MTP_LoadFile(const char* zName) {
    MTPFile* ptFile = MTP_NewRecord();
    char zPath[MTP_PATH_SIZE];
    snprintf(zPath, sizeof(zPath), "%s%s.mtp", mtp.zBaseDirectory, zName);
    ptFile->pxMtpData = Resource_Load(zPath, &ptFile->nMtpSize);
    ptFile->zPackagePath = zPath;
    MTP_ParseChunks(zName, ptFile, !AppContext_IsDedicatedServer());
    MTP_ReloadVirModels();
    return ptFile;
}

void MTP_FreeFile(MTPFile* ptFile) {
    for (size_t i = 0; i < mtp.atFile.size(); i++)
        if (mtp.atFile[i] == ptFile) {
            mtp.atFile.erase(mtp.atFile.begin() + (long)i);
            break;
        }
    for (int32 i = 0; ptFile->atExplicitPalette && i < ptFile->nPalette; i++)
        if (ptFile->atExplicitPalette[i].nRenderMode != -1) Palette_Free(&ptFile->atExplicitPalette[i]);
    delete[] ptFile->atExplicitPalette;
    for (int32 i = 0; ptFile->atImplicitPalette && i < ptFile->nTexture; i++)
        if (ptFile->atImplicitPalette[i].nRenderMode != -1) Palette_Free(&ptFile->atImplicitPalette[i]);
    delete[] ptFile->atImplicitPalette;
    for (int32 i = ptFile->nTexture - 1; ptFile->atTexture && i >= 0; i--)
        if (AppContext_IsDisplayEnabled()) Texture_Free(&ptFile->atTexture[i]);
    delete[] ptFile->atTexture;
    for (size_t i = ptFile->atShadowVolume.size(); i-- > 0;) {
        MTP_ReleaseMeshFile(ptFile->atShadowVolume[i]->ptHeader);
        delete ptFile->atShadowVolume[i];
    }
    for (size_t i = ptFile->atAnim.size(); i-- > 0;)
        if (mtp.ptAnim) mtp.ptAnim->pfFreeAnimation(ptFile->atAnim[i]);
    for (size_t i = ptFile->atMesh.size(); i-- > 0;) MTP_FreeMesh(ptFile->atMesh[i]);
    for (size_t i = ptFile->atInstance.size(); i-- > 0;) delete ptFile->atInstance[i];
    if (!ptFile->zModelPath.empty()) Resource_Unload(ptFile->zModelPath.c_str());
    if (!ptFile->isDataCopied && !ptFile->zPackagePath.empty()) Resource_Unload(ptFile->zPackagePath.c_str());
    delete ptFile;
    // No slot may keep a level of the freed package.
    MTP_ReloadVirModels();
}

/*
==============================================================================
LOOKUPS
==============================================================================
*/

MTPShadowVolume* MTP_FindShadowVolume(const char* zName) {
    for (MTPFile* ptFile : mtp.atFile)
        for (size_t i = 0; i < ptFile->atShadowVolume.size(); i++)
            if (!strcasecmp(ptFile->tPackage.azShadow[i].c_str(), zName)) return ptFile->atShadowVolume[i];
    return nullptr;
}

MTPMesh* MTP_FindModelResource(const char* zName) {
    for (MTPFile* ptFile : mtp.atFile)
        for (size_t i = 0; i < ptFile->atMesh.size(); i++)
            if (!strcasecmp(ptFile->tPackage.azModel[i].c_str(), zName)) return ptFile->atMesh[i];
    return nullptr;
}

int MTP_GetModelVertex(const char* zModel, int32 nVertex, float* avXYZ) {
    MTPMesh* ptMesh = MTP_FindModelResource(zModel);
    if (!ptMesh || !ptMesh->ptHeader || nVertex < 0) return 0;
    const ModelFileMesh* ptFile = &ptMesh->ptHeader->tFile;
    // Past the model's own vertices a bone mesh keeps its extra influences: not positions of its own.
    if ((uint32)nVertex >= ptFile->nVertices) return 0;
    if (ptFile->eType == MODELFILE_MESH_BONE) {
        if ((size_t)nVertex >= ptFile->atBoneVertex.size()) return 0;
        memcpy(avXYZ, ptFile->atBoneVertex[(size_t)nVertex].tPosition, 3 * sizeof(float));
        return 1;
    }
    // Rigid vertices are 8 floats, lightmap vertices 7; the position comes first in both.
    size_t nStride = ptFile->eType == MODELFILE_MESH_LIGHTMAP ? 7 : 8;
    if (ptFile->eType != MODELFILE_MESH_RIGID && ptFile->eType != MODELFILE_MESH_LIGHTMAP) return 0;
    if ((size_t)nVertex >= ptFile->avVertex.size() / nStride) return 0;
    memcpy(avXYZ, &ptFile->avVertex[(size_t)nVertex * nStride], 3 * sizeof(float));
    return 1;
}

MTPVirModelInstance* MTP_FindVirModelInstance(const char* zName) {
    for (MTPFile* ptFile : mtp.atFile)
        for (MTPVirModelInstance* ptInstance : ptFile->atInstance)
            if (ptInstance->zName == zName) return ptInstance;
    return nullptr;
}

/*
==============================================================================
VIRTUAL MODELS
==============================================================================
*/

void MTP_LoadVirModel(LODVirModel* ptSlot) {
    ptSlot->isExplicitLod = 0;
    char zWork[MTP_NAME_SIZE];
    memcpy(zWork, ptSlot->zName, sizeof(zWork));
    size_t nLength = strlen(zWork);
    int16 nLod = 0;
    for (int32 i = 1; i <= MTP_MAX_LOD; i++) {
        ptSlot->anLodWeight[i - 1] = (int16)(100 / (i * i));
        MTPVirModelInstance* ptInstance = nLength ? MTP_FindVirModelInstance(zWork) : nullptr;
        ptSlot->aptLod[i - 1] = ptInstance;
        if (!ptInstance) break;
        nLod++;
        zWork[nLength - 1]++;
    }
    for (int32 i = nLod; i < MTP_MAX_LOD; i++) ptSlot->aptLod[i] = nullptr;
    ptSlot->nLod = nLod;
    ptSlot->atBoneVertexList.clear();
    if (nLod > 0 && ptSlot->aptLod[0]->ptMesh && ptSlot->aptLod[0]->ptMesh->ptHeader->tFile.eType == MODELFILE_MESH_BONE)
        Direct3DRender_BuildBoneVertexLists(ptSlot);
}

void MTP_ReloadVirModels(void) {
    for (LODVirModel& tSlot : mtp.atSlot) MTP_LoadVirModel(&tSlot);
}

static LODVirModel* MTP_TakeSlot(const char* zName) {
    if (mtp.nLODVirModel >= MTP_MAX_VIRMODELS) Error_FatalExit("MTP_nLODVirModel >= %d", MTP_MAX_VIRMODELS);
    LODVirModel* ptSlot = &mtp.atSlot[mtp.nLODVirModel];
    *ptSlot = LODVirModel{};
    snprintf(ptSlot->zName, sizeof(ptSlot->zName), "%s", zName);
    return ptSlot;
}

LODVirModel* MTP_DeclareVirModel(const char* zName) {
    if (!zName) return nullptr;
    LODVirModel* ptSlot = MTP_TakeSlot(zName);
    mtp.nLODVirModel++;
    return ptSlot;
}

LODVirModel* MTP_GetVirModel(const char* zName) {
    // A slot holds 15 characters: a longer name can be no model's, and a cut copy would match
    // another model or take a new slot at every call.
    if (!zName || strlen(zName) >= MTP_NAME_SIZE) return nullptr;
    for (int32 i = 0; i < mtp.nLODVirModel; i++) {
        LODVirModel* ptSlot = &mtp.atSlot[i];
        if (strcmp(ptSlot->zName, zName)) continue;
        if (ptSlot->nLod > 0 || !strcmp(zName, "none")) return ptSlot;
        return nullptr;
    }
    LODVirModel* ptSlot = MTP_TakeSlot(zName);
    MTP_LoadVirModel(ptSlot);
    // Without a level the slot is not taken: the next declaration overwrites it. A name that no
    // loaded package holds is a hole in the content: the warning log names it (not shown).
    if (ptSlot->nLod == 0) {
        if (mtp.atFile.size() > 0 && mtp.isNoteMissing && zName[0] && strcmp(zName, "none") != 0) {
            char zText[64];
            snprintf(zText, sizeof(zText), "Missing content: model \"%s\"", zName);
            WarningLog_Add(zText, 0);
        }
        return nullptr;
    }
    mtp.nLODVirModel++;
    return ptSlot;
}

LODVirModel* MTP_FindVirModel(const char* zName) {
    mtp.isNoteMissing = false;
    LODVirModel* ptModel = MTP_GetVirModel(zName);
    mtp.isNoteMissing = true;
    return ptModel;
}

LODVirModel* MTP_GetBoneVirModel(const char* zName) {
    LODVirModel* ptSlot = MTP_GetVirModel(zName);
    if (!ptSlot || ptSlot->nLod == 0 || !ptSlot->aptLod[0]->ptMesh ||
        ptSlot->aptLod[0]->ptMesh->ptHeader->tFile.eType != MODELFILE_MESH_BONE)
        return nullptr;
    return ptSlot;
}

void MTP_MarkVirModels(void) { mtp.nBoundary = mtp.nLODVirModel; }
void MTP_ReleaseLevelVirModels(void) { mtp.nLODVirModel = mtp.nBoundary; }
void MTP_DeclareSky(void) { mtp.ptSky = MTP_DeclareVirModel("Sky"); }

/*
==============================================================================
START AND END
==============================================================================
*/

void MTP_Init(void) {
    for (LODVirModel& tSlot : mtp.atSlot) tSlot = LODVirModel{};
    mtp.nLODVirModel = mtp.nBoundary = 0;
    mtp.atFile.clear();
    mtp.zBaseDirectory[0] = 0;
    mtp.nInitModels = RenderMode_CreateMethod("InitModels");
    mtp.nDeinitModels = RenderMode_CreateMethod("DeinitModels");
    mtp.nLoadModel = RenderMode_CreateMethod("LoadModel");
    mtp.nUnloadModel = RenderMode_CreateMethod("UnloadModel");
    mtp.ptMissing = MTP_DeclareVirModel("missing");
    mtp.ptSky = nullptr;
}

void MTP_Exit(void) {
    while (!mtp.atFile.empty()) MTP_FreeFile(mtp.atFile.back());
    for (int32* pnMethod : {&mtp.nInitModels, &mtp.nDeinitModels, &mtp.nLoadModel, &mtp.nUnloadModel}) {
        if (*pnMethod >= 0) RenderMode_FreeMethod(*pnMethod);
        *pnMethod = -1;
    }
    for (LODVirModel& tSlot : mtp.atSlot) tSlot = LODVirModel{};
    mtp.nLODVirModel = mtp.nBoundary = 0;
    mtp.ptMissing = mtp.ptSky = nullptr;
}
