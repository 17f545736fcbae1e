// Vertex strips in the Direct3D mode: "QVertex:RegisterStrip" clips a strip to the current view
// (perspective-correct), converts it into device vertices (pre-transformed, pixel centres half a
// pixel back, depth from the active transformation context, A8R8G8B8 colour) and draws it at once
// or queues it (a strip that tests depth goes into the sorted drawing while it is active, keyed by
// its first vertex's depth); "QVertex:DrawStrip" gathers consecutive filled strips of one texture
// and flags into one indexed draw and draws line strips one by one.
#pragma once

#include "base/qtypes.h"

struct QVertex;
struct QVertexStrip;
struct Texture;

// Device vertex: x, y, depth, reciprocal w, A8R8G8B8, u, v (28 bytes).
struct D3DStripVertex {
    float x, y, z, rhw;
    uint32 nColour;
    float u, v;
};

// Stores both methods in the Direct3D mode and adds the three state setters (the method ids must
// exist).
void Direct3DStrip_Install(void);
int32 Direct3DStrip_Register(void* pxStrip);
// A node joins the pending batch (or draws, for a line strip); none draws the pending batch.
int32 Direct3DStrip_Draw(void* pxNode);
// A texture record about to be released: the pending batch is drawn now when it names it, so that
// no batch keeps the record past its release (without a device the batch is dropped).
void Direct3DStrip_ReleaseTexture(const Texture* ptTexture);

// What the registration makes of a strip, without the device: the strip whole when it lies inside,
// else each triangle or segment left after clipping, with its mode and vertices before the device
// conversion. The clip rectangle: left, top, right, bottom (right and bottom take in one more
// pixel).
typedef void (*D3DStripPieceSink)(int32 nMode, const QVertex* ptVertices, int32 nVertices, void* pxUser);
void Direct3DStrip_Clip(const QVertexStrip* ptStrip, const float* avClip, D3DStripPieceSink pfSink, void* pxUser);
// One vertex as the device gets it under the strip flags.
D3DStripVertex Direct3DStrip_ConvertVertex(const QVertex* ptVertex, uint32 nFlags, float vScaleU, float vScaleV);
// The source and destination blend and whether alpha testing is on, as the flags choose them.
void Direct3DStrip_GetBlend(uint32 nFlags, uint32* pnSource, uint32* pnDestination, int32* pisAlphaTest);
