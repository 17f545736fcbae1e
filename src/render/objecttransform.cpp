// Object transforms: the outdoor rectangles of the frame and their clip planes in camera space,
// for the building visit, the object drawing and the terrain and forest renderers. The plane sets
// grow with the list, so a longer list than the building visit keeps is never written past.
#include "render/objecttransform.h"

#include <cmath>

#include "base/objectvector.h"
#include "platform/d3d8/d3dx8.h"
#include "render/display.h"
#include "render/renderqueue.h"
#include "render/transcontext.h"

static struct {
    const QObjectVector* ptRectangles;
    float avClipRect[4];
    int32 nRectangles;
    int32 nPlanes;
    std::vector<ObjectTransformPlaneSet> atSet;
    ObjectTransformPlaneSet tClipSet;
} objecttransform;

void ObjectTransform_ResetFrame(void) {
    objecttransform.ptRectangles = nullptr;
    objecttransform.nPlanes = 0;
    objecttransform.nRectangles = 0;
}

void ObjectTransform_RegisterFrameCallback(void) { Display_AddFrameStartCallback(ObjectTransform_ResetFrame); }
void ObjectTransform_UnregisterFrameCallback(void) { Display_RemoveFrameStartCallback(ObjectTransform_ResetFrame); }

void ObjectTransform_SetOutdoorView(const QObjectVector* ptRectangles, const float* avClipRect) {
    objecttransform.ptRectangles = ptRectangles;
    for (int32 k = 0; k < 4; k++) objecttransform.avClipRect[k] = avClipRect[k];
}

const QObjectVector* ObjectTransform_GetOutdoorRectangles(void) { return objecttransform.ptRectangles; }
const float* ObjectTransform_GetOutdoorClipRect(void) { return objecttransform.avClipRect; }
int32 ObjectTransform_GetRectangleCount(void) { return objecttransform.nRectangles; }
int32 ObjectTransform_GetPlaneCount(void) { return objecttransform.nPlanes; }
const ObjectTransformPlaneSet* ObjectTransform_GetPlaneSet(int32 i) {
    return i >= 0 && i < objecttransform.nRectangles ? &objecttransform.atSet[(size_t)i] : nullptr;
}
const ObjectTransformPlaneSet* ObjectTransform_GetClipPlaneSet(void) { return &objecttransform.tClipSet; }

static void ObjectTransform_Cross(const float* a, const float* b, float* tOut) {
    tOut[0] = a[1] * b[2] - a[2] * b[1];
    tOut[1] = a[2] * b[0] - a[0] * b[2];
    tOut[2] = a[0] * b[1] - a[1] * b[0];
}

// The plane through the camera whose normal is (Qa - Qb) x (Qc - Qd), normalised unless zero.
static void ObjectTransform_Plane(ObjectTransformPlane* ptPlane, const D3DXVECTOR4* q, int a, int b, int c, int d) {
    const float tU[3] = {q[a].x - q[b].x, q[a].y - q[b].y, q[a].z - q[b].z};
    const float tV[3] = {q[c].x - q[d].x, q[c].y - q[d].y, q[c].z - q[d].z};
    ObjectTransform_Cross(tU, tV, ptPlane->tNormal);
    float vLength = sqrtf(ptPlane->tNormal[0] * ptPlane->tNormal[0] + ptPlane->tNormal[1] * ptPlane->tNormal[1] +
                          ptPlane->tNormal[2] * ptPlane->tNormal[2]);
    if (vLength != 0.0f)
        for (float& v : ptPlane->tNormal) v /= vLength;
    ptPlane->tPoint[0] = ptPlane->tPoint[1] = ptPlane->tPoint[2] = 0.0f;
}

static void ObjectTransform_BuildSet(ObjectTransformPlaneSet* ptSet, const float* avRect, const D3DXMATRIX* ptInverse) {
    const TransContext* ptContext = TransContext_GetActive();
    int32 nLayer = ptContext->nLayer == 0 || ptContext->nLayer == 2 ? ptContext->nLayer : 1;
    const TransContextLayer* ptLayer = TransContext_GetLayer(nLayer);
    float n = ptLayer->vNear, f = ptLayer->vFar;
    const RenderViewClip& tView = RenderQueue_GetCurrentView()->tClipNode;
    float cx = tView.vX + tView.vWidth * 0.5f, cy = tView.vY + tView.vHeight * 0.5f;
    auto u = [&](float x) { return (x - cx) / cx; };
    auto v = [&](float y) { return -(y - cy) / cy; };
    float x0 = avRect[0], y0 = avRect[1], x1 = avRect[2], y1 = avRect[3];
    const D3DXVECTOR4 atP[6] = {{u(x0) * n, v(y0) * n, 0.0f, n}, {u(x1) * n, v(y0) * n, 0.0f, n},
                                {u(x0) * n, v(y1) * n, 0.0f, n}, {u(x1) * n, v(y1) * n, 0.0f, n},
                                {u(x0) * f, v(y0) * f, f, f},    {u(x1) * f, v(y1) * f, f, f}};
    D3DXVECTOR4 atQ[6];
    for (int32 i = 0; i < 6; i++) D3DXVec4Transform(&atQ[i], &atP[i], ptInverse);
    ObjectTransform_Plane(&ptSet->atPlane[0], atQ, 4, 0, 2, 0);  // left = (Q4 - Q0) x (Q2 - Q0)
    ObjectTransform_Plane(&ptSet->atPlane[1], atQ, 0, 1, 4, 0);  // top = (Q0 - Q1) x (Q4 - Q0)
    ObjectTransform_Plane(&ptSet->atPlane[2], atQ, 3, 1, 5, 3);  // right = (Q3 - Q1) x (Q5 - Q3)
    ObjectTransform_Plane(&ptSet->atPlane[3], atQ, 2, 3, 5, 3);  // bottom = (Q2 - Q3) x (Q5 - Q3)
}

void ObjectTransform_TransformList(const QObjectVector* ptRectangles) {
    objecttransform.nPlanes = 4;
    int32 nCount = ptRectangles ? QObjectVector_GetSize(ptRectangles) : 0;
    objecttransform.nRectangles = nCount;
    D3DXMATRIX tProjection, tInverse;
    const TransContext* ptContext = TransContext_GetActive();
    for (int32 i = 0; i < 16; i++) tProjection.m[i / 4][i % 4] = ptContext->afProjection[i];
    // A singular projection leaves the identity: the planes are then those of the screen space.
    tInverse = D3DXMATRIX{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    D3DXMatrixInverse(&tInverse, nullptr, &tProjection);
    if (objecttransform.atSet.size() < (size_t)nCount) objecttransform.atSet.resize((size_t)nCount);
    for (int32 i = 0; i < nCount; i++)
        ObjectTransform_BuildSet(&objecttransform.atSet[(size_t)i],
                                 static_cast<const float*>(QObjectVector_GetElement(ptRectangles, i)), &tInverse);
    ObjectTransform_BuildSet(&objecttransform.tClipSet, objecttransform.avClipRect, &tInverse);
}
