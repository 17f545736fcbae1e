// Rigid model objects: the model object with an unskinned model - placed level geometry, doors,
// pickups, and the base of magic objects, physics objects and sectors. Created with a
// RigidCreateInfo (or bare), registered in the octree with the largest scale times the model
// radius, drawn through the render method "DrawRigidMesh" after the view test, and answering the
// collision events against the collision mesh of one detail level (rigidcollision.h).
#pragma once

#include "base/matrix3.h"
#include "base/objectvector.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "world/modelobj.h"

#define RIGIDOBJ_GROUP_BIT 0x8000000u

struct RigidDynCubeObj {
    ModelObj tModelObj;
    int32 nCollisionLod;   // -1: the object does not collide
    int32 nRegisterKind;   // 2 at creation
    int32 isSimpleCulling;
    void* aptLightmap[MTP_MAX_LOD];  // cleared whenever the model changes
};

// The creation record (the layout magic objects and level placements share): the model's name,
// the world, the world placement, the placement relative to the parent, the attachment indices.
struct RigidCreateInfo {
    const char* pzModel;
    World* ptWorld;
    Vector3d vWorldPosition;
    Matrix3 tWorldOrientation;
    Vector3 vLocalPosition;
    Matrix3 tLocalOrientation;
    QTask* ptOwner;
    int32 nParentBone;
    int32 nBone;
    int32 nRenderList;
    int32 isVertexQuery;
    int32 isRegister;
    int32 isNoCollision;
    void* pxParameters;  // a magic object's parameter block (its definition's), or null
};

void RigidDynCubeObj_RegisterTaskType(void);
void RigidDynCubeObj_UnregisterTaskType(void);
// The render hub's pair: the type and its render handlers.
void RigidDynCubeObj_RegisterRender(void);
void RigidDynCubeObj_UnregisterRender(void);
uint16 RigidDynCubeObj_GetType(void);
uint16 RigidDynCubeObj_GetRenderStartEvent(void);

void RigidDynCubeObj_InitInstance(RigidDynCubeObj* ptObject, World* ptWorld);
void RigidDynCubeObj_SelectModel(RigidDynCubeObj* ptObject, LODVirModel* ptModel);
// The octree radius: largest scale times the model radius (1.0 without a model).
float RigidDynCubeObj_GetRadius(const RigidDynCubeObj* ptObject);
int32 RigidDynCubeObj_CallRenderMethod(RigidDynCubeObj* ptObject);
void RigidDynCubeObj_VisitAttachments(RigidDynCubeObj* ptObject);

// The model object's draw record with the device textures of the object's lightmaps, level by
// level (a level whose slot holds no lightmap, or holds one without textures, has none).
MeshDrawObject* RigidDynCubeObj_GetDrawObject(RigidDynCubeObj* ptObject);

void RigidDynCubeObj_CreateHandler(QTask* ptQTask, void* pxContext);
void RigidDynCubeObj_Draw(QTask* ptQTask, void* pxContext);
// The context of EnumerateEnvmap: the vector of entries {object, kind} an environment-map capture
// collects (kind 3: with transparent parts, else 2), a word, and the flags (bit 2 asks for rigid
// objects).
struct RigidEnvmapEntry {
    QTask* ptObject;
    int32 nKind;
};
struct RigidEnvmapEnumeration {
    QObjectVector* ptEntries;
    int32 nWord;
    uint32 nFlags;
};
void RigidDynCubeObj_DrawEnvmapHandler(QTask* ptQTask, void* pxContext);
void RigidDynCubeObj_EnumerateEnvmapHandler(QTask* ptQTask, void* pxContext);

// GetClosestVertex: lowers the record's nearest view depth to the nearest visible part of the model.
void RigidDynCubeObj_GetClosestVertex(QTask* ptQTask, void* pxContext);

// The context of GetClosestVertex: two words, then the nearest view depth found so far.
struct RigidClosestVertexRecord {
    int32 anUnused[2];
    float vNearest;
};

// One vertex of the closest-depth clipping: view position, screen position, 1 / z and outcode
// (16 before the near plane; 1 left, 2 above, 4 right, 8 below the view rectangle).
struct ClosestVertex {
    float tView[3];
    float vSx, vSy, vInvZ;
    uint32 nOutcode;
};
// The triangle clipped to the near plane and the current view rectangle; what is left of it lowers
// *pvNearest to its nearest depth.
void ClosestVertex_ClipTriangle(const ClosestVertex* ptA, const ClosestVertex* ptB, const ClosestVertex* ptC,
                                float* pvNearest, float vNear);
