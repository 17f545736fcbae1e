// Shadow volumes: a ShadowVolume task attached to a moving model extrudes the silhouette of its
// shadow-volume resource away from the one shadow light every frame it is seen (the Direct3D mode's
// shadow buffer, render/d3d/d3dshadow.h, draws them into the stencil after each render list); one
// ShadowLayer record, queued in render list 13 by the first volume drawn in a frame, then darkens
// every pixel whose stencil is above 0 with a single multiplying rectangle.
//
// Life cycle: the types are registered at start-up; a volume lives as a child of the model it
// shadows, is placed by its parent's Attach record, follows it through UpdateAttachment, and enters
// and leaves the octree with the extrusion length as its radius.
#pragma once

#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "world/qobj.h"
#include "world/statesequence.h"

struct LODVirModel;
struct MTPShadowVolume;
struct World;

#define SHADOWVOLUME_MIN_EXTRUSION 12288.0f
#define SHADOWVOLUME_MAX_EXTRUSION 81920.0f
// Squared distance from the camera beyond which a volume casts nothing (75 m).
#define SHADOWVOLUME_CUT_DISTANCE_SQUARED 94371840000.0
#define SHADOWLAYER_RENDER_LIST 13
// A model's shadow volume is the one the packages list under the model's name and this ending.
#define SHADOWVOLUME_MODEL_SUFFIX "_shadow"

// The context of GetShadowInfoEvent.
struct ShadowInfo {
    float vLowerBound;        // 12288 at creation
    float vExtrusion;         // world units; also the volume's radius in the octree
    int32 isUpdateRequested;  // the handler sets vExtrusion only then
    int32 isCasting;
    QTask* ptBoneModel;       // the bone model whose bones carry the parts, or null
};

struct ShadowVolume {
    DynCubeObj tObj;
    World* ptWorld;
    Matrix3 tOrientation;          // world orientation
    Matrix3 tRelativeOrientation;  // relative to the parent
    Vector3 tRelativePos;
    AttachmentRecord tAttach;
    ShadowInfo tInfo;
    MTPShadowVolume* ptResource;  // null: the volume does nothing
};

// The context of the volume's Create.
struct ShadowVolumeCreateInfo {
    const char* zResource;
    World* ptWorld;
    Vector3 tRelativePos;
    Matrix3 tStartOrientation;
    Matrix3 tRelativeOrientation;
    QTask* ptOwner;  // a DynCubeObj: the volume draws one render list before it
    int32 isValid;   // must be 1
    int32 isAddNow;
};

void ShadowVolume_RegisterTaskTypes(void);
void ShadowVolume_UnregisterTaskTypes(void);
uint16 ShadowVolume_GetType(void);
uint16 ShadowVolume_GetInfoEvent(void);
int32 ShadowVolume_IsEnabled(void);
float ShadowVolume_GetIntensity(void);
// Stores the intensity; shadows are on only when wanted and the device can draw them.
void ShadowVolume_SetEnabled(int32 isWanted, float vIntensity);
int32 ShadowVolume_IsSupported(void);
// The shadow light's direction (towards the light; the dynamic light of the sun or moon), or null.
void ShadowVolume_SetLight(const Vector3* ptDirection);
// The extrusion length from a point: the wanted length clamped to 12288..81920, shortened to the
// first hit along the light but never below 12288.
float ShadowVolume_GetExtrusionLength(const Vector3d* ptPoint, World* ptWorld, float vWanted);
// Draws and empties the shadow buffer (the render visit calls it after every render list).
void ShadowVolume_Flush(void);
// Places the volume after its parent (the UpdateAttachment handler; isAdd also enters the octree).
void ShadowVolume_Place(ShadowVolume* ptVolume, int32 isAdd);
// Creates, as children of the object, the shadow volumes of the model's shadow-volume resources
// (the one named "<model>_shadow"), starting at the position and orientation and following the
// object through its attachment; the object's earlier volumes go first, so a second call leaves
// one set. The volumes enter the object's world when it is registered there. The count made.
int32 ShadowVolume_AttachToModel(const LODVirModel* ptModel, QTask* ptObject, const Vector3d* ptPosition,
                                 const Matrix3* ptOrientation);
// Whether the ShadowLayer was queued in this frame.
int32 ShadowVolume_IsLayerQueued(void);
