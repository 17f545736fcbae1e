// The mesh converter: its state and driver commands, and the lists of models, textures and
// palettes that the packages are made from.
//
// A model conversion: a command of a model type (CreateCompleteModelRigid ...) names a model;
// the driver finds its description script "<input>/<name>.mef", creates a root task of the chosen
// model task type (derived from "Convert", whose instance is the model record, convert.h), sends
// it "Parse", which runs the script whose calls (Vertex, Face, Material ...) fill the record, and
// unless "<temp>/<name>.mex" is newer than the description, "Output", which writes that file
// (output.h); then it deletes the task. The driver knows the model task only as a task type and
// two events, so the model record and its writers sit above it and use its state.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "base/qtypes.h"
#include "converter/mesh/textureref.h"

#define MESHCONV_NAME_SIZE 256
#define MESHCONV_MAX_CONVERTED 10000
#define MESHCONV_CONVERTED_NAME_SIZE 100
#define MESHCONV_MAX_LEVELS 30
#define MESHCONV_LIST_LINE_SIZE 300  // 299 characters and the terminator

/*
==============================================================================
LISTS, MODELS AND TEXTURE REFERENCES
==============================================================================
*/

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
void MeshConv_AddName(MeshConvNameList* ptList, const char* zName, int isUnique);
void MeshConv_AddUniqueName(MeshConvNameList* ptList, const char* zName);
// The list file of the static lists; 1 when written.
int MeshConv_WriteListFile(const char* zPath);
// Reads a list file into the static lists and makes the dynamic lists active; 1 when read whole.
// (LoadCommon, package.h, also forgets the common package written before.)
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
// The model writers narrow every index and count through these: the value when it fits (0 .. 255;
// -1 .. 65534, -1 becoming 0xFFFF), else the conversion ends with "Invalid 8bit integer %d" or
// "Invalid 16bit integer %d".
uint8 MeshConv_CheckU8(int32 nValue);
uint16 MeshConv_CheckU16(int32 nValue);
// Writes the texture conversion line of zSource into the open texture script.
void MeshConv_AddTextureLine(const char* zSource, const char* zBaseName);
// Registers a command whose one argument is a name of at most 255 characters; a longer one is
// refused with an error and the command is not run.
void MeshConv_RegisterName(const char* zCommand, void (*pfCommand)(const char*));

// The events without context that every model task type handles: "Parse" reads the description,
// "Output" writes the model file.
uint16 MeshConv_GetParseEvent(void);
uint16 MeshConv_GetOutputEvent(void);

// What the Create handler of a model task is given.
struct ConvertContext {
    char zName[MESHCONV_NAME_SIZE];
    char zSourceFile[MESHCONV_NAME_SIZE * 2];
};

// Starts the task system, the two events, the driver's commands and state; the model task types
// (Convert_Init) and their writers (Output_Init) start after it.
void MeshConv_Init(void);
void MeshConv_Exit(void);
