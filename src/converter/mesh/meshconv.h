// The mesh converter: its state and driver commands, the lists of models and texture references,
// the model record that a description script fills, and the writers of model files.
//
// A model conversion: a command of a model type (CreateCompleteModelRigid ...) names a model;
// the driver finds its description script "<input>/<name>.mef", creates a root task of the chosen
// model task type (derived from "Convert", whose instance is the model record), sends it "Parse",
// which runs the script whose calls (Vertex, Face, Material ...) fill the record, and unless
// "<temp>/<name>.mex" is newer than the description, "Output", which writes that file, an RGX
// container "MECO", through a temporary file; then it deletes the task.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "base/qtypes.h"
#include "converter/mesh/bones.h"
#include "converter/zvfile.h"
#include "task/qtask.h"

struct ScriptArgList;

#define MESHCONV_NAME_SIZE 256
#define MESHCONV_MAX_CONVERTED 10000
#define MESHCONV_CONVERTED_NAME_SIZE 100
#define MESHCONV_MAX_LEVELS 30
#define MESHCONV_LIST_LINE_SIZE 300  // 299 characters and the terminator

// Limits of the model record.
#define CONVERT_MAX_VERTICES 20000
#define CONVERT_MAX_NORMALS 20000
#define CONVERT_MAX_FACES 20000
#define CONVERT_MAX_MATERIALS 100
#define CONVERT_MAX_ATTACH 100
#define CONVERT_MAX_MAGIC 100
#define CONVERT_MAX_MORPH 16
#define CONVERT_MAX_INFLUENCES 10
#define CONVERT_MAX_OUTPUT 10
#define CONVERT_MATERIAL_NAME_SIZE 64
#define CONVERT_ATTACH_NAME_SIZE 16
#define CONVERT_MAX_PORTAL_FACES 100
#define CONVERT_MAX_PORTAL_VERTICES 100
#define CONVERT_MAX_PORTALS 50

// The kind of model file a conversion task writes, one per model task type.
enum {
    CONVERT_TYPE_RIGID = 0,
    CONVERT_TYPE_SHADOW = 1,
    CONVERT_TYPE_BONE = 2,
    CONVERT_TYPE_LIGHTMAP = 3,
    CONVERT_TYPE_UNDEFINED = 512,
};

/*
==============================================================================
LISTS, MODELS AND TEXTURE REFERENCES
==============================================================================
*/

struct TextureRef {
    std::string zName;
    std::string zTexture;
    std::string zPalette;
};

struct MeshConvModel {
    std::string zName;
    std::vector<TextureRef> tListPersonalTex;
    uint32 nModelID;
};

typedef std::deque<MeshConvModel> MeshConvModelList;
typedef std::vector<std::string> MeshConvNameList;

void MeshConv_SelectStaticLists(void);
void MeshConv_SelectDynamicLists(void);
MeshConvModel* MeshConv_NewModel(const char* zName);
MeshConvModel* MeshConv_NewVirModel(const char* zVirName, const char* zModelName);
MeshConvModel* MeshConv_FindModel(MeshConvModelList* ptList, const char* zName);
int32 MeshConv_GetModelIndex(MeshConvModelList* ptList, const char* zName);
int MeshConv_HasVirModel(const char* zName);
int32 TextureRef_GetIndex(std::vector<TextureRef>* ptList, const char* zName);
TextureRef* TextureRef_Find(std::vector<TextureRef>* ptList, const char* zName);
void TextureRef_Redefine(MeshConvModel* ptVirModel, const char* zName, const char* zTexture, const char* zPalette);
void MeshConv_AddName(MeshConvNameList* ptList, const char* zName, int isUnique);
void MeshConv_AddUniqueName(MeshConvNameList* ptList, const char* zName);
// The list file of the static lists; 1 when written.
int MeshConv_WriteListFile(const char* zPath);
// Reads a list file into the static lists and makes the dynamic lists active; 1 when read whole.
int MeshConv_ReadListFile(const char* zPath);

MeshConvModelList* MeshConv_GetStaticModels(void);
MeshConvModelList* MeshConv_GetActiveModels(void);
MeshConvModelList* MeshConv_GetActiveVirModels(void);
MeshConvNameList* MeshConv_GetStaticTextures(void);
MeshConvNameList* MeshConv_GetStaticPalettes(void);
MeshConvNameList* MeshConv_GetShadowModels(void);
MeshConvNameList* MeshConv_GetBoneAnims(void);
MeshConvNameList* MeshConv_GetSounds(void);
MeshConvNameList* MeshConv_GetActiveTextures(void);
MeshConvNameList* MeshConv_GetActivePalettes(void);

/*
==============================================================================
DRIVER STATE
==============================================================================
*/

struct Convert;

struct MeshConvLevel {
    float tMatrix[9];
    float tPosition[3];
    Convert* ptActive;
    uint32 isUsed;
};

struct MeshConvState {
    char zModelDirectory[MESHCONV_NAME_SIZE], zTextureDirectory[MESHCONV_NAME_SIZE];
    char zPaletteDirectory[MESHCONV_NAME_SIZE], zInputDirectory[MESHCONV_NAME_SIZE];
    char zOutputDirectory[MESHCONV_NAME_SIZE];
    char zModelPath[MESHCONV_NAME_SIZE], zTexturePath[MESHCONV_NAME_SIZE], zPalettePath[MESHCONV_NAME_SIZE];
    char zInputPath[MESHCONV_NAME_SIZE], zOutputPath[MESHCONV_NAME_SIZE];
    MeshConvModel* ptCurrentModel;
    MeshConvModel* ptCurrentVirModel;
    uint16 eConvertQTaskType;
    uint32 nLODLevel;
    uint32 isUpToDate;
    uint32 isCheckTextureAlpha;
    uint32 isCommonLoaded;
    std::vector<std::string> azConvertedModel;
    float vLightmapResolution;
    float vLightmapResolutionDivider;
    int32 eTargetPlatform;
    std::string* ptTexScriptFile;  // the text of the open texture script, null when closed
    char zTexScriptFile[MESHCONV_NAME_SIZE * 2];
    uint32 is100TransOnlyCollPoly;
    MeshConvLevel atLevel[MESHCONV_MAX_LEVELS];
    int32 iLevel;
};

MeshConvState* MeshConv_GetState(void);
MeshConvLevel* MeshConv_GetActiveState(void);
void MeshConv_PushState(Convert* ptTask, const float* ptPosition, const float* ptMatrix);
void MeshConv_PopState(void);
void MeshConv_ConvertModel(const char* zName);
void MeshConv_ConvertModelLODs(const char* zName);
void MeshConv_ConvertModelNotVirtual(const char* zName);
void MeshConv_ConvertShadowVolume(const char* zName);
void MeshConv_CreateVirModel(const char* zVirName, const char* zModelName);
void MeshConv_GetSourcePath(char* zPath, size_t nSize, const char* zName);
uint8 MeshConv_CheckU8(int32 nValue);
uint16 MeshConv_CheckU16(int32 nValue);
// Writes the texture conversion line of zSource into the open texture script.
void MeshConv_AddTextureLine(const char* zSource, const char* zBaseName);

// The events without context that every model task type handles: "Parse" reads the description,
// "Output" writes the model file.
uint16 MeshConv_GetParseEvent(void);
uint16 MeshConv_GetOutputEvent(void);

// What the Create handler of a model task is given.
struct ConvertContext {
    char zName[MESHCONV_NAME_SIZE];
    char zSourceFile[MESHCONV_NAME_SIZE * 2];
};

void MeshConv_Init(void);
void MeshConv_Exit(void);

/*
==============================================================================
THE MODEL RECORD
==============================================================================
*/

struct InternalVertex {
    float tPosition[3];
    float atInfluencePosition[CONVERT_MAX_INFLUENCES][3];
    float avWeight[CONVERT_MAX_INFLUENCES];
    int32 aiBone[CONVERT_MAX_INFLUENCES];
    int32 nInfluences;
    uint32 isDefined;
    int32 aiOutputVertex[CONVERT_MAX_OUTPUT];
};

struct InternalNormal {
    float tNormal[3];
    uint32 isDefined;
};

struct InternalMaterial {
    float tColourB[3], tColourA[3], tColourC[3];
    float vShininess, vFactorD, vFactorE, vTransparency, vBumpAmount, vReflectionAmount;
    uint32 isDefined;
    char zName[CONVERT_MATERIAL_NAME_SIZE];
    int32 nSurfaceNumber, nPortal;
    int32 iDiffuseTexture, iBumpTexture, iReflectionTexture;
    int32 nReflectionMode;
    uint32 isAlpha, isAdditive;
    int32 nTextureFormat;
    int32 iFirstVertex, nVertices;
};

struct InternalFace {
    int32 aiVertex[3];  // slots of the vertex table
    int32 aiNormal[3];
    int32 iMaterial;
    float atUV[3][2];
    float atLightmapUV[3][2];  // coordinates on the face's lightmap page (lightmap models)
    uint32 isPortal, isDefined;
    int32 nCollisionClass, iLightmap, iLightmapPage, nPortal, iFaceGroup;
    uint32 isTraversed, isVisible, isCollision;
    int32 aiPrimaryVertex[3];
};

struct ConvertAttachObject {
    char zName[CONVERT_ATTACH_NAME_SIZE];
    float tPosition[3];
    float tMatrix[9];
    uint32 nReserved;
    int32 iBone;
};

struct ConvertMagicVertex {
    float tPosition[3];
    int32 nValue;
};

struct ConvertGlow {
    float tPosition[3];
    float vSize;
    float avValue[3];
};

struct MorphVertexEntry {
    int32 iVertex;
    float tOffset[3];
};

struct AnimTexture {
    int32 iLastTexture;
    int32 nFrames;
    std::vector<int32> tAnimTextureFrameList;
};

struct ConvertPortal {
    int32 iFirstVertex, nVertices, iFirstFace, nFaces, nPortal;
};

// One chart of a lightmap model: its rectangle in texels and its place on its page.
struct Lightmap {
    float vMappedArea;     // the chart's triangles in texels
    int32 nWidth, nHeight;  // 1 .. 256, nWidth >= nHeight
    int32 nX, nY;
    Convert* ptTask;
};

// The instance of a model task: the task record, then the model record.
struct Convert {
    QTask tQTask;
    int32 eType;  // CONVERT_TYPE_* of the task's type
    Hierarchy tHierarchy;
    std::vector<int32> tInternalVertexList;  // slots in order of definition
    std::vector<InternalVertex> atInternalVertex;
    std::vector<int32> tInternalNormalList;
    std::vector<InternalNormal> atInternalNormal;
    std::vector<int32> tInternalMaterialList;
    std::vector<InternalMaterial> atInternalMaterial;
    std::vector<int32> tInternalFaceList;
    std::vector<InternalFace> atInternalFace;
    std::vector<MorphVertexEntry>* aptMorphChannel[CONVERT_MAX_MORPH];
    std::vector<ConvertGlow> tGlowVector;
    std::vector<AnimTexture> tAnimTextureList;
    int32 nAttachObjects, nMagicVertices, nPortalVertices, nPortalFaces, nPortals;
    ConvertAttachObject atAttachObject[CONVERT_MAX_ATTACH];
    uint8 aisAttachObjectDefined[CONVERT_MAX_ATTACH];
    ConvertMagicVertex atMagicVertex[CONVERT_MAX_MAGIC];
    int32 atPortalFace[CONVERT_MAX_PORTAL_FACES][3];
    float atPortalVertex[CONVERT_MAX_PORTAL_VERTICES][3];
    ConvertPortal atPortal[CONVERT_MAX_PORTALS];
    char zName[MESHCONV_NAME_SIZE];
    char zSourceFile[MESHCONV_NAME_SIZE * 2];
    int32 nObjects;
    int32 nFaceGroups;
    std::vector<Lightmap> atLightmap;  // the charts of a lightmap model, nLightmaps in use
    int32 nLightmaps;
};

// A new root task of the model task type of kind eType (CONVERT_TYPE_*) for the model zName
// described in zSourceFile; its hierarchy becomes the current one.
Convert* Convert_New(int32 eType, const char* zName, const char* zSourceFile);
// Deletes the task (QTask_Delete).
void Convert_Delete(Convert* ptConvert);
// Sends the task "Parse": runs the description script into the record.
void Convert_Parse(Convert* ptConvert);
// Writes the model file zTarget; 1 when written. The "Output" handlers call it with
// "<temp>/<name>.mex".
int Convert_Output(Convert* ptConvert, const char* zTarget);
Convert* Convert_GetActive(void);
// Registers the model task types "Convert", "ConvertRigidDirect3D", "ConvertShadowDirect3D",
// "ConvertBoneDirect3D", "ConvertLightmapDirect3D", their handlers and the model commands.
void Convert_Init(void);
// Deletes the model task types in the reverse order.
void Convert_Exit(void);
uint16 Convert_GetQTaskTypeConvert(void);
uint16 Convert_GetQTaskTypeLightmap(void);
// The model task type of a kind CONVERT_TYPE_*.
uint16 Convert_GetQTaskType(int32 eType);
// The event "EnumerateTasks" (context: std::vector<QTask*>*, to which the model task appends itself).
void Output_Init(void);
void Output_Exit(void);
uint16 Output_GetEnumerateTasksEvent(void);

// Render mesh statistics.
struct RenderMeshStats {
    int32 nFaces, nVertices, nBytes;
};
struct RGXContainer;
// The chunks RD3D, FACE, REND, VRTX of a rigid or bone model, built in apxBlocks (which must
// outlive the written container).
void RenderMesh_WriteRigid(RGXContainer* ptContainer, Convert* ptConvert, std::deque<std::vector<uint8>>* ptBlocks,
                           RenderMeshStats* ptStats);
void RenderMesh_WriteBone(RGXContainer* ptContainer, Convert* ptConvert, std::deque<std::vector<uint8>>* ptBlocks,
                          RenderMeshStats* ptStats);
uint8 RenderMesh_MaterialFlags(const InternalMaterial* ptMaterial);
// Gives every visible face its connected group (iFaceGroup); returns the number of groups.
int32 MeshOut_FaceGroups(Convert* ptConvert);
// Writes the container to zTarget through a temporary file and deletes it; 1 when written.
int MeshOut_WriteContainer(RGXContainer* ptContainer, const char* zTarget);
// A material value as a byte: limited to 0 .. 1, times 255, cut toward zero.
uint8 RenderMesh_Byte(float v);
void RenderMesh_AddOutputVertex(InternalVertex* ptVertex, int32 iOutput);

// A float's bits into a byte block, little-endian like ZvFile_Put32.
void MeshConv_PutF32(std::vector<uint8>* ptOut, float vValue);
// Adds the chunk nId over ptData, aligned to 4; the block must live until the container is written.
void MeshConv_AddChunk(RGXContainer* ptContainer, uint32 nId, const std::vector<uint8>* ptData);
// Moves the four arrays into the blocks that outlive the container and adds them as RD3D, FACE,
// REND and VRTX.
void RenderMesh_AddChunks(RGXContainer* ptContainer, std::deque<std::vector<uint8>>* ptBlocks,
                          std::vector<uint8>* ptHeader, std::vector<uint8>* ptFaces, std::vector<uint8>* ptGroups,
                          std::vector<uint8>* ptVertices);
