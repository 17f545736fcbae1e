// The readers of the two model file formats the converter writes: model packages (".mtp", an IFF
// form "MTP " of name lists, virtual-model instances and the texture table) and meshes (".mef",
// an RGX container "MECO" of chunks). Both are pure: bytes in, a decoded record out, every field
// read little-endian (the package's chunk sizes big-endian) and every count, size and index
// checked against the bytes before anything is allocated; the decoded records hold copies, never
// pointers into the image, so an image can be freed once it is read.
//
// Package layout: "FORM", size (big-endian), "MTP ", then chunks {id, big-endian size, data
// padded to 4}. Name lists (MODS, SVOL, BANM, TEXF, PALF): count, then that many zero-ended
// names. VNAM: count N, N words (not read), N names. INST: per instance {mesh index, material
// count M, M GTT indices}. GTT: a word (not read), then {texture index, palette index} pairs.
//
// Mesh layout: chunks in file order, ids as little-endian words of their multi-character
// constants ('MESH' is stored "HSEM"). MESH is the 176-byte header; RD3D the render header of
// the mesh type; VRTX, FACE, REND its vertices, faces and render records; see ModelFileMesh.
#pragma once

#include <string>
#include <vector>

#include "base/qtypes.h"

// A chunk id as the mesh files store it: the multi-character constant 'ABCD'.
#define MODELFILE_ID(a, b, c, d) \
    (((uint32)(uint8)(a) << 24) | ((uint32)(uint8)(b) << 16) | ((uint32)(uint8)(c) << 8) | (uint32)(uint8)(d))

#define MODELFILE_VERSION 0.16f
#define MODELFILE_HEADER_SIZE 176
#define MODELFILE_COMMON_INDEX 8192  // package indices from here refer to the first package
#define MODELFILE_MAX_BONES 256
#define MODELFILE_BONE_NAME_SIZE 16  // BNAM: one name of 16 bytes a bone, not always terminated
#define MODELFILE_MESH_RIGID 0
#define MODELFILE_MESH_BONE 1
#define MODELFILE_MESH_LIGHTMAP 3
#define MODELFILE_ERROR_SIZE 160
#define MODELFILE_MAX_SPHERE_DEPTH 99  // the path stack of the collision walk

/*
==============================================================================
PACKAGES
==============================================================================
*/

struct ModelFileInstance {
    std::string zName;
    uint32 nMesh;                 // MODS position, or MODELFILE_COMMON_INDEX + common position
    std::vector<uint32> anMaterial;  // GTT positions, each checked below the GTT count
};

struct ModelFileTexRef {
    int32 nTexture;  // TEXF position, MODELFILE_COMMON_INDEX + common position, or negative: none
    int32 nPalette;  // PALF position, MODELFILE_COMMON_INDEX + common implicit palette, or negative
};

struct ModelFilePackage {
    std::vector<std::string> azModel, azShadow, azAnim, azTexture, azPalette;
    std::vector<ModelFileInstance> atInstance;
    std::vector<ModelFileTexRef> atTexRef;
};

// Reads a package image; 1 when sound, else 0 with the reason in zError.
int ModelFile_ReadPackage(const void* pxData, int32 nSize, ModelFilePackage* ptPackage, char* zError, size_t nErrorSize);

/*
==============================================================================
MESHES
==============================================================================
*/

// One render record (REND): 32 bytes for rigid and bone meshes, 28 for lightmap meshes.
struct ModelFileRecord {
    uint8 nFlags, nByte1, nByte2, nFade;
    float tCentre[3];
    uint16 nFirstIndex, nPrimitives, nFirstVertex, nVertices;
    uint16 nMaterial;    // 0xffff: no texture
    uint16 nReflection;  // rigid and bone: reflection material (0xffff none); lightmap: lightmap index
    uint8 nReflectionStrength, nByte31;
};

// A bone file vertex or extra influence (40 bytes): position relative to its bone, normal, uv,
// weight, the 16-bit field at 0x24 (the target vertex of an influence), the bone.
struct ModelFileBoneVertex {
    float tPosition[3], tNormal[3], tUV[2];
    float vWeight;
    uint16 nTarget, nBone;
};

struct ModelFileAttachment {
    char zName[16];  // zero-ended within the 16 bytes
    float tPosition[3];
    float tMatrix[9];
    uint32 nReserved;
    int32 iBone;
};

struct ModelFileTextureAnim {
    uint32 nSlot;    // the first word: the material slot that is replaced
    uint32 nSecond;  // the second word, kept
    std::vector<uint32> anFrames;  // the words behind the first two
};

// A shadow-volume sub-mesh (SMES, 28 bytes): first face, first vertex, first edge, their counts,
// the bone; the ranges are checked against SFAC (28-byte), SVTX (12-byte) and EDGE (8-byte).
struct ModelFileShadowMesh {
    uint32 iFace, iVertex, iEdge, nFaces, nVertices, nEdges;
    int32 iBone;
};

// A chunk kept as bytes: data the loaders of these formats store and other modules read.
struct ModelFileBlob {
    int isPresent;
    std::vector<uint8> anData;
};

// The collision set of one class: CMSH record words and its four chunks in file order.
struct ModelFileCollision {
    uint32 nFaces, nVertices, nMaterials, nSpheres;
    ModelFileBlob tVertices, tFaces, tMaterials, tSpheres;
};

struct ModelFileMesh {
    // Header fields (offsets in the MESH chunk).
    float vVersion;          // 0x00
    int32 anDate[7];         // 0x04: year, month, day, hour, minute, second, millisecond
    int32 eType;             // 0x20
    uint32 nReserved;        // 0x28, must be 0
    float tSphereCentre[3];  // 0x30
    float vRadius;           // 0x3c
    uint32 nHeaderVertices;  // 0x60
    float vModelRadius;      // 0x78
    int16 nMagic;            // 0x7c
    int16 nAttach;           // 0x7e
    int16 nBones;            // 0x86
    // Render data of the type (RD3D with VRTX, FACE, REND; LTMP for lightmap meshes).
    int isRenderData;
    uint32 nFaces, nRecords, nVertices, nExtraInfluences;
    std::vector<float> avVertex;  // rigid: 8 floats a vertex; lightmap: 7 floats a vertex
    std::vector<ModelFileBoneVertex> atBoneVertex;  // bone: nVertices, then nExtraInfluences
    std::vector<uint16> anIndex;  // 3 per face, each below nVertices
    std::vector<ModelFileRecord> atRecord;
    std::vector<uint16> anLightmapSize;  // 2 per LTMP entry: width, height
    // Bones: children per bone in breadth-first order (a consistent tree) and offsets (3 floats).
    std::vector<uint8> anChildren;
    std::vector<float> avBoneOffset;
    ModelFileBlob tBoneNames;
    // Other chunks.
    std::vector<float> avMagic;  // 4 words per MVTX entry; the first three floats a position
    std::vector<ModelFileAttachment> atAttach;
    std::vector<ModelFileTextureAnim> atTextureAnim;
    ModelFileBlob tMorph, tGlow, tPortal, tPortalVertices, tPortalFaces;
    int isCollision;
    ModelFileCollision atCollision[2];
    // Shadow volumes (SMES, SFAC, SVTX, EDGE).
    int isShadow;
    std::vector<ModelFileShadowMesh> atShadowMesh;
    ModelFileBlob tShadowFaces, tShadowVertices, tShadowEdges;
};

// Reads a mesh image; 1 when sound, else 0 with the reason in zError. A shadow-volume file (SMES
// without MESH) is read as such; any other file needs the MESH header and, for the rigid, bone
// and lightmap types, the render data.
int ModelFile_ReadMesh(const void* pxData, int32 nSize, ModelFileMesh* ptMesh, char* zError, size_t nErrorSize);
