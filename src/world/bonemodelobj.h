// Bone model objects: the model object with a skinned model. The object keeps one Bone record per
// bone of the skeleton; the animators below it write each bone's local rotation and the root
// offset and set isPoseChanged, and the first reader after a change (drawing, a bone query, a
// collision query) runs the transform update once: the local rotations are pulled through
// "Interpolate", turned into model-frame rotations, matrices and positions down the breadth-first
// hierarchy, and the objects attached to bones follow. The animators reach the object through
// their slot record (AnimModelSlots), which the bone models' registration installs.
#pragma once

#include <vector>

#include "base/qtypes.h"
#include "base/vector3.h"
#include "render/d3d/d3dmeshdraw.h"
#include "world/anim/animcontroller.h"
#include "world/modelobj.h"

struct BoneDynCubeObj {
    ModelObj tModelObj;
    int32 isPoseChanged;
    int32 nBones;
    Vector3 vRootOffset;
    const uint8* ptSkeleton;     // the hierarchy the bone array was made for (the cache's key), or null
    const float* pvBoneOffsets;  // 3 floats per bone
    Bone* ptBones;
    float vModelRadius;
    float avMorphWeight[MESHDRAW_MORPH_CHANNELS];
    int32 nSpare;
    MeshBoneTransform* atDrawBones;  // the pose as the bone mesh drawing reads it
};

void BoneDynCubeObj_RegisterTaskType(void);
void BoneDynCubeObj_UnregisterTaskType(void);
uint16 BoneDynCubeObj_GetType(void);
uint16 BoneDynCubeObj_GetInterpolateEvent(void);

void BoneDynCubeObj_InitInstance(BoneDynCubeObj* ptObject, World* ptWorld);
void BoneDynCubeObj_SetBoneModel(BoneDynCubeObj* ptObject, LODVirModel* ptModel);
void BoneDynCubeObj_ClearBoneModel(BoneDynCubeObj* ptObject);

void BoneDynCubeObj_UpdateBoneTransforms(BoneDynCubeObj* ptObject);
float BoneDynCubeObj_GetBoundingRadius(const BoneDynCubeObj* ptObject);
void BoneDynCubeObj_GetRootBonePosition(const BoneDynCubeObj* ptObject, Vector3d* pvOut);
void BoneDynCubeObj_GetBonePosition(int32 nBone, BoneDynCubeObj* ptObject, Vector3d* pvOut);
// Where the bone's joint stands in the model frame in the rest pose (every bone unturned, the
// root at its offset); 0 for a bone the object's model does not have.
int BoneDynCubeObj_GetRestBonePosition(const BoneDynCubeObj* ptObject, int32 nBone, Vector3* pvOut);
void BoneDynCubeObj_GetBoneMatrix(int32 nBone, BoneDynCubeObj* ptObject, Matrix3* ptOut);
void ModelObj_GetBonePoint(uint32 nPoint, BoneDynCubeObj* ptObject, Vector3* pvOut);
void ModelObj_GetBonePointPosition(uint32 nPoint, BoneDynCubeObj* ptObject, Vector3d* pvOut);
int32 BoneDynCubeObj_IsCulled(const BoneDynCubeObj* ptObject, int32* pxViewData);
// True when the segment passes within the model radius of the root bone (infinite line and box).
int BoneDynCubeObj_SegmentTouchesBounds(const BoneDynCubeObj* ptObject, const Vector3d* S, const Vector3d* E);
// The renderer's view of the object with the current pose.
MeshDrawObject* BoneDynCubeObj_GetDrawObject(BoneDynCubeObj* ptObject);

// The render hub's row: the closest-vertex answer of bone objects.
void BoneDynCubeObj_LinkClosestVertex(void);

// Number of transform updates run so far (each one a pose change met by a reader).
int32 BoneDynCubeObj_GetUpdateCount(void);
