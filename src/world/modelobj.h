// Model objects: every placed object that shows a model. A ModelObj is a DynCubeObj with the model
// (a LODVirModel), its scale, its world orientation and the attachment by which it follows a
// parent object, a bone of a skinned parent or a point of a parent's model. Objects and their
// attached children enter and leave the octree together; the detail level follows the distance
// and the view's zoom; the visibility test is the mesh methods' sphere test.
//
// Attachment. An attached object keeps its placement relative to the attachment frame
// (tRelativeOrientation, tRelativePos); the parent fills the frame pointers in the object's
// ModelAttachment when it receives Attach, and ModelObj_Update recomputes the world placement
// from them. Parents send UpdateAttachment to their children after they have moved.
//
// Drawing. The renderer reads a model object through a MeshDrawObject (render/d3d/d3dmeshdraw.h);
// ModelObj_GetDrawObject fills the object's own one from its fields just before it is handed over.
#pragma once

#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "render/mtp.h"
#include "world/qobj.h"

struct World;
struct MeshDrawObject;

// The attachment record, the context of Attach: the child sets the two indices, the parent fills
// the frame pointers (pvParentPosition is non-null exactly while the child is attached).
struct ModelAttachment {
    int32 nAttachIndex;     // -1 for none
    int32 nAttachSubIndex;  // the bone when the parent is skinned; 0 = root bone
    const Vector3d* pvParentPosition;
    const Matrix3* ptParentOrientation;
    const Vector3* pvPointOffset;
    const Matrix3* ptPointOrientation;
    const void* pxPlacementTrack;  // set by the animation controller that places the object
};

// Placement record, the context of SetPosition.
struct ModelPlacement {
    Vector3d tPosition;
    Matrix3 tOrientation;
};

struct ModelObj {
    DynCubeObj tDynCubeObj;
    World* ptWorld;                 // null: UpdateAttachment is ignored
    LODVirModel* ptModel;
    QTask* ptMagicObjContainer;     // the magic objects of the model, or null
    Matrix3 tOrientation;           // world orientation
    Matrix3 tRelativeOrientation;   // relative to the attachment frame
    Vector3 tRelativePos;           // relative to the attachment frame, in its axes
    ModelAttachment tAttachment;
    Vector3 vScale;                 // per model axis
    int32 anSpare[5];
    int32 nRenderWord;              // 1 at creation
    int32 nWord;
    int32 isVertexQuery;            // 0: drawn at the highest detail, answers no closest-vertex query
    MeshDrawObject* ptDrawn;        // the drawn state, made on first use (ModelObj_FreeDrawn)
};

// The level-of-detail settings: the bias and factor (4 x bias + 1)^2, and the rigid cut-off factor
// (model radii, times 0.02 of the game's percent setting).
#define MODELOBJ_DEFAULT_CUTOFF 10.0f
#define MODELOBJ_MAX_EXCLUSIONS 16

void ModelObj_RegisterTaskType(void);
void ModelObj_UnregisterTaskType(void);
uint16 ModelObj_GetType(void);
Vector3d* ModelObj_GetPositionPointer(ModelObj* ptObject);
// The attachment events the model objects send (created by Attachment_DefineEvents).
uint16 ModelObj_GetAttachEvent(void);
uint16 ModelObj_GetUpdateAttachmentEvent(void);

void ModelObj_InitInstance(ModelObj* ptObject, World* ptWorld);
// Sets the model; the same model again changes nothing. Another model replaces the magic objects:
// the old container goes with its objects, and the new model's points get theirs (magicobj.h), in a
// new container owned by the object, or as the object's own children with isNoContainer.
void ModelObj_SetModel(LODVirModel* ptModel, ModelObj* ptObject, int isNoContainer);
// The magic points whose names are listed here get no object (exact names; up to 16). Callers fill
// the list before they set a model and empty it afterwards. Returns the new count; a 17th name is
// refused with a warning.
int32 ModelObj_AddMagicObjExclusion(const char* zName);
void ModelObj_ClearMagicObjExclusions(void);
int ModelObj_IsMagicObjExcluded(const char* zName);
// The mesh header of the model's first detail level, or null.
const MeshHeader* ModelObj_GetFirstHeader(const LODVirModel* ptModel);
const MeshHeader* ModelObj_GetLodHeader(const LODVirModel* ptModel, int32 nLevel);
float ModelObj_GetLargestScale(const ModelObj* ptObject);

void ModelObj_Attach(ModelObj* ptObject, const ModelAttachment* ptSource, const Vector3* pvLocalPosition,
                     const Matrix3* ptLocalOrientation);
void ModelObj_UpdateRelativePlacement(ModelObj* ptObject);
// The interior query of a placed object: its attachment reset (no point, root bone), the parent
// chain asked where it hangs ("Attach"), its placement relative to that parent taken again.
void ModelObj_Reattach(ModelObj* ptObject);
void ModelObj_Update(ModelObj* ptObject);
void ModelObj_VisitAttachments(QTask* ptQTask);

int32 ModelObj_SelectLod(const ModelObj* ptObject);
float ModelObj_GetSquaredCentreDistance(const ModelObj* ptObject, const Vector3d* pvPoint, LODVirModel** pptModel);
float ModelObj_GetCentreDistance(const ModelObj* ptObject, const Vector3d* pvPoint, LODVirModel** pptModel);
int32 ModelObj_IsCulled(const ModelObj* ptObject, int32* pxViewData);
void ModelObj_SetLodBias(float vBias);
float ModelObj_GetLodBias(void);
void ModelObj_SetCutoffFactor(float vFactor);

void ModelObj_GetPoint(const ModelObj* ptObject, uint32 nIndex, Vector3* pvOut);
void ModelObj_GetPointPosition(const ModelObj* ptObject, uint32 nIndex, Vector3d* pvOut);

// The renderer's view of the object, brought up to date from its fields.
MeshDrawObject* ModelObj_GetDrawObject(ModelObj* ptObject);
void ModelObj_FreeDrawn(ModelObj* ptObject);

// Handlers (shared with the derived types).
void ModelObj_ParentChangedHandler(QTask* ptQTask, void* pxContext);
void ModelObj_AttachHandler(QTask* ptQTask, void* pxContext);
void ModelObj_UpdateAttachmentHandler(QTask* ptQTask);
void ModelObj_DynCubeObjRegisterHandler(QTask* ptQTask, void* pxContext);
void ModelObj_DynCubeObjRemoveHandler(QTask* ptQTask, void* pxContext);
// After the object was queued for drawing: "MagicObjEnter" with its placement and isVisible 1 to
// every entry of its container, then to every child.
void ModelObj_EnterMagicObjs(ModelObj* ptObject);
// GetShadowInfoEvent (ShadowInfo of shadowvolume.h): on request, the extrusion length to the ground
// below the light (50 m at most) plus the model radius; never a bone model.
void ModelObj_GetShadowInfoHandler(QTask* ptQTask, void* pxContext);

// Orientation arithmetic: composing counts A + B + 1.
void ModelObj_MulOrientation(Matrix3* ptDest, const Matrix3* a, const Matrix3* b);
// Out = m * v (v a column), and the transpose form.
void ModelObj_MulVector(Vector3* ptOut, const Matrix3* m, const Vector3* v);
void ModelObj_MulVectorTransposed(Vector3* ptOut, const Matrix3* m, const Vector3* v);
