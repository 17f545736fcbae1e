// Vertex strips: the record every 2-D and screen-space primitive is submitted as. A submitter sets
// the current strip texture and palette, fills a QVertexStrip on its stack and hands it to the
// current render mode's "QVertex:RegisterStrip", which draws it at once (list below 0) or queues a
// node for "QVertex:DrawStrip" in that list of the current view. Each mode copies what it keeps:
// the strip and its vertices live only for the call.
#pragma once

#include "base/qtypes.h"

struct Texture;
struct Palette;

// One vertex: position (z is depth), texture coordinates, w the alpha 0..1, colour 0..1.
struct QVertex {
    float x, y, z;
    float u, v;
    float w;
    float r, g, b;
};

// nMode 0: filled (2 vertices an axis-aligned rectangle by opposite corners, 3 or more a
// triangle strip); any other value a line strip.
struct QVertexStrip {
    int32 nMode;
    uint32 nFlags;
    int32 nList;  // below 0: drawn at once
    int32 nVertices;
    QVertex* ptVertices;
};

// Strip flags (what the Direct3D mode makes of them; the memory frame buffer reads 0x80000).
#define QVERTEX_HALFALPHA 0x4
#define QVERTEX_ADDITIVE 0x8
#define QVERTEX_DARKEN 0x10
#define QVERTEX_QUARTERALPHA 0x20
#define QVERTEX_DEPTHWRITE 0x20000
#define QVERTEX_DEPTHTEST 0x40000
#define QVERTEX_ALPHA 0x80000
#define QVERTEX_STENCIL 0x100000
#define QVERTEX_WRAP 0x400000
#define QVERTEX_VERTEXALPHA 0x800000
#define QVERTEX_LINEAR 0x1000000
#define QVERTEX_ALPHA2 0x10000000
#define QVERTEX_UNSORTED 0x40000000
#define QVERTEX_MULTIPLY 0x80000000u

// Engine start: creates "QVertex:RegisterStrip" and "QVertex:DrawStrip" and stores the Direct3D
// and OffscreenBuffer implementations (the display must be open). Unregister frees both ids.
void QVertex_RegisterMethods(void);
void QVertex_UnregisterMethods(void);
int32 QVertex_GetRegisterStripMethod(void);
int32 QVertex_GetDrawStripMethod(void);

// The texture and palette the next strip is drawn with (none: untextured).
void QVertex_SetStripTexture(const Texture* ptTexture);
void QVertex_SetStripPalette(const Palette* ptPalette);
const Texture* QVertex_GetStripTexture(void);
const Palette* QVertex_GetStripPalette(void);

// Hands the strip to the current mode's "QVertex:RegisterStrip"; nothing without a current mode
// or before the methods are registered.
void QVertex_RegisterStrip(QVertexStrip* ptStrip);

// A run of immediate strips that may share one draw (the glyphs of a text line): between Begin and
// End a mode keeps immediate strips of equal texture and flags pending; End draws what is pending.
// Pairs nest.
void QVertex_BeginBatch(void);
void QVertex_EndBatch(void);
int32 QVertex_IsBatchOpen(void);

// A texture record about to be released (its owner frees it next): every pending batch that names
// it is drawn now or dropped, and it stops being the current strip texture.
void QVertex_ReleaseTexture(const Texture* ptTexture);
