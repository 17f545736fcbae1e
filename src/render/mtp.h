// The model resource manager: model packages (".mtp") with their meshes (".mef"), shadow volumes,
// textures and palettes, and the fixed table of 600 named virtual models through which every other
// module refers to a model by name.
//
// The idea. A package lists its meshes (MODS), shadow volumes (SVOL), animations (BANM), textures
// (TEXF), palettes (PALF), virtual-model instances (VNAM, INST) and the texture table (GTT). An
// instance binds one mesh to the textures and palettes of its materials; indices from 8192 refer
// to the first loaded package ("common"), so later packages share its meshes and textures. A
// virtual model (LODVirModel) names up to five levels of detail: the instances "box1", "box2",
// "box3" ... (the last character counted up) of every loaded package.
//
// Records. A mesh file is read once per name into a MeshHeader (decoded copies of its chunks, no
// pointers into the file) that every package naming it shares by reference count; the render
// mode's LoadModel builds its data once for it and UnloadModel releases it with the last
// reference. Shadow volumes share the same way.
//
// Life cycle. MTP_Init at start-up (render hub); declarations by task types; MTP_MarkVirModels
// once they are registered; per level: MTP_ReleaseLevelVirModels, MTP_SetBaseDirectory and
// MTP_LoadFile per package, InitModels; DeinitModels and MTP_FreeFile per package at unload.
// Damaged files end the program with their name; a model name nothing provides gives null.
#pragma once

#include <string>
#include <vector>

#include "base/qtypes.h"
#include "render/modelfile.h"

struct Texture;
struct Palette;
struct AnimHeader;

#define MTP_MAX_VIRMODELS 600
#define MTP_MAX_LOD 5
#define MTP_NAME_SIZE 16
#define MTP_DIRECTORY_SIZE 128

// One loaded mesh or shadow-volume file, shared by name between the packages that list it.
struct MeshHeader {
    std::string zPath;  // the file's name as loaded ("LOCAL:models/<name>.mef")
    int32 nRefs;
    ModelFileMesh tFile;
    void* pxRenderData;  // the render mode's record (non-null once its LoadModel built it)
    const uint8* ptSkeleton = nullptr;  // the animation cache's key of a bone mesh's hierarchy, else null
};

// One texture animation of a mesh (a TXAN chunk).
struct TextureAnim {
    uint32 nSecond;   // the second word of the chunk
    int32 nSource;    // the current source material index (each object keeps its own)
    uint32 nSlot;     // the material slot that is replaced
    Texture* ptSaved;  // the slot's texture while the animation is applied
    const ModelFileTextureAnim* ptData;
};

struct MTPMesh {
    MeshHeader* ptHeader;
    int isBuilder;  // 1 for the record whose load first read the file
    std::vector<TextureAnim> atTextureAnim;
};

struct MTPShadowVolume {
    MeshHeader* ptHeader;
    int32 nSubMesh;
};

struct MTPVirModelInstance {
    std::string zName;
    MTPMesh* ptMesh;  // null when its index names no mesh
    std::vector<Texture*> aptTexture;  // one per material, null where none
    std::vector<Palette*> aptPalette;
    int32 nMaterial;
};

struct MTPFile {
    std::string zName;
    ModelFilePackage tPackage;
    std::vector<uint8> anCopy;  // the package image when it was given in memory (MTP_NewFile)
    const void* pxMtpData;      // the package image (the resource's or the copy) until it is parsed
    int32 nMtpSize;
    std::string zPackagePath, zModelPath;  // resources released with the package ("" when none)
    std::vector<MTPMesh*> atMesh;
    std::vector<MTPShadowVolume*> atShadowVolume;
    std::vector<MTPVirModelInstance*> atInstance;
    std::vector<AnimHeader*> atAnim;  // the animations of the BANM names, in order
    Texture* atTexture;  // one per TEXF name; null without textures
    Palette* atImplicitPalette;
    Palette* atExplicitPalette;
    int32 nTexture, nPalette;
    int isDataCopied;
};

// A bone's vertices of level 0 (for the hit tinting of bone meshes); sized from the model.
typedef std::vector<std::vector<uint16>> MTPBoneVertexLists;

struct LODVirModel {
    MTPVirModelInstance* aptLod[MTP_MAX_LOD];
    char zName[MTP_NAME_SIZE];
    int32 isExplicitLod;
    float avLodDistance[MTP_MAX_LOD];  // world units
    int16 nLod;
    int16 anLodWeight[MTP_MAX_LOD];
    MTPBoneVertexLists atBoneVertexList;
};

// What LoadModel and UnloadModel are given.
struct MTPModelRequest {
    MeshHeader* ptHeader;
    const char* zName;
};

// The animation cache (world/anim/animres.h) lies above this module: it installs these while it
// runs, so that every bone mesh loaded registers its skeleton and every package's animations
// ("LOCAL:anims/<name>.iff") load after its meshes. Without them (null) meshes carry no skeleton key
// and packages no animations.
struct MTPAnimServices {
    // The key of a hierarchy (nBones child counts), counted once more; names: 16 bytes a bone, or null.
    const uint8* (*pfAcquireSkeleton)(const uint8* aHierarchy, const char* pxBoneNames);
    void (*pfReleaseSkeleton)(const uint8* ptSkeleton);
    AnimHeader* (*pfLoadAnimation)(const char* zPath);   // fatal when the file cannot be read
    void (*pfFreeAnimation)(AnimHeader* ptAnimation);     // out of the cache and freed
};
void MTP_SetAnimServices(const MTPAnimServices* ptServices);

void MTP_Init(void);
void MTP_Exit(void);
void MTP_SetBaseDirectory(const char* zDirectory);
const char* MTP_GetBaseDirectory(void);
// Loads "<base directory><name>.mtp" with its resources and reloads every slot's levels.
MTPFile* MTP_LoadFile(const char* zName);
void MTP_FreeFile(MTPFile* ptFile);
// A package record over a copy of the image, at the tail of the list; not yet parsed.
MTPFile* MTP_NewFile(const void* pxData, int32 nSize);
// Parses a package's chunks (MTP_LoadFile step 3); isTextures loads textures and palettes.
void MTP_ParseChunks(const char* zName, MTPFile* ptFile, int isTextures);

LODVirModel* MTP_DeclareVirModel(const char* zName);
LODVirModel* MTP_GetVirModel(const char* zName);
// The same for a name that may hold no model by design (a magic point shows the model of its own
// name when there is one): a miss is not a hole in the content, and the warning log keeps quiet.
LODVirModel* MTP_FindVirModel(const char* zName);
LODVirModel* MTP_GetBoneVirModel(const char* zName);
void MTP_LoadVirModel(LODVirModel* ptSlot);
void MTP_ReloadVirModels(void);
void MTP_MarkVirModels(void);
void MTP_ReleaseLevelVirModels(void);
// The start-up row: the model "Sky" declared, its slot kept.
void MTP_DeclareSky(void);
LODVirModel* MTP_GetSkyVirModel(void);

MTPShadowVolume* MTP_FindShadowVolume(const char* zName);
MTPMesh* MTP_FindModelResource(const char* zName);
// The position of vertex nVertex of a loaded model's mesh (x, y, z in model units); 0 when no
// loaded model has that name or the mesh has no such vertex.
int MTP_GetModelVertex(const char* zModel, int32 nVertex, float* avXYZ);
MTPVirModelInstance* MTP_FindVirModelInstance(const char* zName);

LODVirModel* MTP_GetVirModelTable(void);
int32 MTP_GetVirModelCount(void);
int32 MTP_GetFileCount(void);
MTPFile* MTP_GetFile(int32 nIndex);
// The slot of the model "missing" that MTP_Init declares.
LODVirModel* MTP_GetMissingVirModel(void);
// The loaded mesh files (each once, whatever the number of packages sharing it).
int32 MTP_GetMeshFileCount(void);

// Method ids of "InitModels", "DeinitModels", "LoadModel", "UnloadModel".
int32 MTP_GetInitModelsMethod(void);
int32 MTP_GetDeinitModelsMethod(void);
int32 MTP_GetLoadModelMethod(void);
int32 MTP_GetUnloadModelMethod(void);
