// The model record and the model task: the instance of a model task type is the task record
// followed by the model record, which the description functions (Vertex, Face, Material ...) fill
// while "Parse" runs the description and the writers (output.h) read on "Output".
//
// Limits of the record, the kinds of model file, and the task types: "Convert" reads and frees
// the record; "ConvertRigidDirect3D", "ConvertShadowDirect3D", "ConvertBoneDirect3D" and
// "ConvertLightmapDirect3D" derive from it, one per kind of file.
#pragma once

#include <string>
#include <vector>

#include "base/qtypes.h"
#include "converter/mesh/bones.h"
#include "converter/mesh/meshconv.h"
#include "task/qtask.h"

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
Convert* Convert_GetActive(void);
// Registers the model task types "Convert", "ConvertRigidDirect3D", "ConvertShadowDirect3D",
// "ConvertBoneDirect3D", "ConvertLightmapDirect3D", their handlers but "Output" (Output_Init links
// those), the model commands, and the event "EnumerateTasks".
void Convert_Init(void);
// Deletes the event and the model task types in the reverse order.
void Convert_Exit(void);
uint16 Convert_GetQTaskTypeConvert(void);
uint16 Convert_GetQTaskTypeLightmap(void);
// The model task type of a kind CONVERT_TYPE_*.
uint16 Convert_GetQTaskType(int32 eType);
// The event "EnumerateTasks" (context: std::vector<QTask*>*, to which the model task appends
// itself): the writers that gather faces from several tasks ask the model task which contribute.
uint16 Convert_GetEnumerateTasksEvent(void);
