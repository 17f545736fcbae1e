// Transformation context: a camera as the renderer sees it - its axes and world position, the
// field of view, the screen projection derived from the current render view, a depth layer and a
// projection matrix. Drawing works camera-relative: world positions are doubles (4096 units per
// metre); the camera position is subtracted in double precision and the difference scaled by the
// render scale into floats, so the device's view matrix holds the rotation only. One context is
// active at a time; the "SetActiveTransContext" method applies it to the device, and a context can
// be queued as a render node so that a view's nodes are drawn with the right camera.
#pragma once

#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "render/renderqueue.h"

// Render units per world unit, and its single-precision reciprocal for the way back.
#define TRANSCONTEXT_RENDER_SCALE 0.001f
#define TRANSCONTEXT_RENDER_SCALE_INVERSE 999.99994f

#define TRANSCONTEXT_LAYERS 4

struct TransContext {
    float afAxes[9];      // right, down, forward axes in world coordinates, one row each
    int32 nCarried;       // carried over from the orientation record, not read here
    Vector3d tPosition;   // world position
    float vTanX, vTanY;   // field-of-view tangents
    float vScaleX, vScaleY;
    float vCentreX, vCentreY;
    int32 isWorldVisible;
    int32 nUnused;
    int32 nLayer;  // 0 to 3
    float afProjection[16];  // row-vector convention
};

// A depth layer: the device viewport's depth range, and near and far in render units.
struct TransContextLayer {
    float vMinZ, vMaxZ;
    float vNear, vFar;
};

// The node "TransContextPrimitive" runs.
struct TransContextNode {
    RenderNode tNode;
    int32 anUnused[2];
    TransContext tContext;
};

// The request of "SetActiveTransContext".
struct TransContextApply {
    TransContext* ptContext;
    int32 nWidth, nHeight;
};

// The request of "SetNearClippingPlane": the near distance in world units; out: the depth buffer is 16-bit.
struct TransContextNearPlane {
    float vNear;
    int32 is16BitDepth;
};

void TransContext_Init(void);
void TransContext_Exit(void);
// The layer table as the Direct3D mode sets it up at installation.
void TransContext_InitLayers(void);
const TransContextLayer* TransContext_GetLayer(int32 nLayer);
// World-unit copies: near and far of layers 0 and 1.
float TransContext_GetWorldNear(int32 nLayer);
float TransContext_GetWorldFar(int32 nLayer);

void TransContext_Build(TransContext* ptContext, const Matrix3* ptOrientation, const Vector3d* ptPosition, float vTanX);
void TransContext_SetActive(const TransContext* ptContext);
void TransContext_SetActiveView(const TransContext* ptContext, float vWidth, float vHeight, float vSkew);
void TransContext_Queue(const TransContext* ptContext);
int32 TransContextPrimitive(void* pxNode);
// Returns 1 and writes the screen point when the point is in front of the camera, else 0.
int32 TransContext_ProjectPoint(const Vector3d* ptPoint, float* pvScreenX, float* pvScreenY,
                                const TransContext* ptContext, float* pvDepth);
int32 TransContext_ProjectPointActive(const Vector3d* ptPoint, float* pvScreenX, float* pvScreenY, float* pvDepth);
// The depth of a camera-relative offset; the screen point is written when it is positive.
float TransContext_ProjectOffset(const float* avOffset, float* avScreen);
void TransContext_ProjectCameraPoint(const float* avCamera, float* avScreen);
void TransContext_ScaleToScreen(float x, float y, float vDepth, float* avOut);
void TransContext_SetWorldVisible(int32 isVisible, TransContext* ptContext);
uint32 TransContext_GetChangeCount(void);
void TransContext_ClearActive(void);
int32 TransContext_IsActive(void);
TransContext* TransContext_GetActive(void);
int32 TransContext_GetNearPlaneMethod(void);

// The Direct3D mode's "SetActiveTransContext" and "SetNearClippingPlane".
int32 TransContext_Apply(void* pxRequest);
int32 TransContext_SetNearPlane(void* pxRequest);
