// The surface pass's quads: built facing the camera, batched in the shared dynamic buffers per
// texture. Two alternating batch states let the pass compare a quad's texture with the previous
// one without asking the device. The quad record carries a 32-bit texture word, so textures are
// handed in as small handles into a table of this module, never as pointers cut to 32 bits.
#include "environment/surfacepass.h"

#include "render/d3d/d3dmodel.h"
#include "render/d3d/d3dstate.h"
#include "render/d3d/direct3d.h"
#include "render/d3d/dyngeometry.h"
#include "render/texture.h"
#include "render/transcontext.h"

// Turns queued surface quads into camera-facing geometry in the shared dynamic buffers. Init adds
// the texture-stage setter, callers obtain a texture handle for the quad record, and the draw
// callback takes the quads one at a time, reserving four vertices under a batch setup that binds
// the batch's texture. A quad whose texture differs from the one before it flushes first, and a
// null quad flushes what is left. One static record holds the batch state and the handle table;
// Init and Shutdown both empty the table, so handles do not carry over.
#define SURFACEPASS_TEXTURES 64

// nCurrent is 0 or 1 and picks the entry of anBatchTexture in use; the other entry keeps the
// previous quad's handle. The table holds plain pointers and takes no ownership of the textures.
static struct {
    int32 nSetter;
    uint32 anBatchTexture[2];
    int32 nCurrent;
    DynGeometryBatch* ptBatch;
    void* apxTexture[SURFACEPASS_TEXTURES];  // handle h is entry h - 1
    int32 nTextures;
    int32 nFlushes;
} surfacepass = {-1, {0, 0}, 0, nullptr, {}, 0, 0};

int32 SurfacePass_GetFlushCount(void) { return surfacepass.nFlushes; }

// The pointer is looked up before it is added, so a texture in the table keeps one handle and
// comparing handles is enough to compare textures. Handles run from 1 to 64: the first texture
// goes into entry 0 and returns 1.
uint32 SurfacePass_TextureHandle(void* ptTexture) {
    if (!ptTexture) return 0;
    for (int32 i = 0; i < surfacepass.nTextures; i++)
        if (surfacepass.apxTexture[i] == ptTexture) return (uint32)i + 1;
    // A full table draws further textures untextured rather than growing without bound.
    if (surfacepass.nTextures == SURFACEPASS_TEXTURES) return 0;
    surfacepass.apxTexture[surfacepass.nTextures++] = ptTexture;
    return (uint32)surfacepass.nTextures;
}

static Texture* SurfacePass_Texture(uint32 h) {
    return h && h <= (uint32)surfacepass.nTextures ? static_cast<Texture*>(surfacepass.apxTexture[h - 1]) : nullptr;
}

// Clamping keeps the linear filter from mixing in texels of the opposite edge where u or v reaches
// 0 or 1. Colour and alpha are both vertex value times texture value, and stage 1 is disabled to
// end the cascade there.
static void SurfacePass_SetRenderStates(void*) {
    IDirect3DDevice8* d = Direct3D_GetDevice();
    if (!d) return;
    d->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    d->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    d->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_POINT);
    d->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    d->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
}

static void SurfacePass_BatchSetup(const DynGeometryDrawInfo*) {
    IDirect3DDevice8* d = Direct3D_GetDevice();
    if (!d) return;
    Direct3D_ApplyStateSetter(D3DGROUP_TEXTURESTAGE, surfacepass.nSetter, nullptr);
    if (const D3DModelPresets* p = Direct3DRender_GetPresets()) {
        Direct3D_ApplyStateSetter(D3DGROUP_RENDERSTATE, p->nUnlit, nullptr);
        Direct3D_ApplyStateSetter(D3DGROUP_BLEND, p->nAlphaTest, nullptr);
        Direct3D_ApplyStateSetter(D3DGROUP_BLEND, p->nTransparent, nullptr);
    }
    // These come after the presets so that their values are the ones that hold. With lighting off
    // the vertex colour itself is the diffuse input, and without depth writes a quad does not hide
    // what is drawn later behind it.
    d->SetRenderState(D3DRS_ZWRITEENABLE, 0);
    d->SetRenderState(D3DRS_LIGHTING, 0);
    d->SetRenderState(D3DRS_FOGENABLE, 0);
    Texture* t = SurfacePass_Texture(surfacepass.anBatchTexture[surfacepass.nCurrent]);
    IDirect3DBaseTexture8* ptDevice = t ? static_cast<IDirect3DBaseTexture8*>(t->ptDeviceTexture) : nullptr;
    if (Direct3D_GetStateCache()->aptTexture[0] != ptDevice) Direct3D_SetTexture(ptDevice, 0);
}

// The inverted test also sends NaN to 0, which a plain comparison with zero would let through to
// the cast. The product is cut, not rounded: 0.5 gives 127.5 and so 127.
static uint32 SurfacePass_Byte(float v) {
    if (v > 1.0f) v = 1.0f;
    if (!(v > 0.0f)) return 0;
    return (uint32)(int32)(v * 255.0f);
}

// Bit 0 of the index picks right over left and bit 1 picks bottom over top, so the order is top
// left, top right, bottom left, bottom right. The anchor is the middle of the top edge, hence the
// bottom pair goes down by the full height while the sides go out by half the width.
void SurfacePass_BuildQuad(const SurfaceQuad* q, const float* R, const float* U, SurfaceVertex* atOut) {
    const float w = q->vHalfWidth, h = q->vHeight;
    const uint32 nRGB = SurfacePass_Byte(q->avColour[0]) << 16 | SurfacePass_Byte(q->avColour[1]) << 8 |
                        SurfacePass_Byte(q->avColour[2]);
    for (int i = 0; i < 4; i++) {
        float sr = (i & 1) ? w : -w, su = (i & 2) ? -h : 0.0f;
        SurfaceVertex* v = &atOut[i];
        v->x = q->avAnchor[0] + sr * R[0] + su * U[0];
        v->y = q->avAnchor[1] + sr * R[1] + su * U[1];
        v->z = q->avAnchor[2] + sr * R[2] + su * U[2];
        v->nColour = SurfacePass_Byte(i < 2 ? q->vTopAlpha : q->vBottomAlpha) << 24 | nRGB;
        v->u = (float)(i & 1);
        v->v = i < 2 ? 1.0f : 0.0f;
    }
}

static void SurfacePass_Flush(void) {
    if (surfacepass.ptBatch) surfacepass.nFlushes++;
    DynGeometry_Flush(&surfacepass.ptBatch, nullptr);
}

void SurfacePass_DrawQuad(void* pxQuad) {
    if (!pxQuad) {
        SurfacePass_Flush();
        return;
    }
    const SurfaceQuad* q = static_cast<const SurfaceQuad*>(pxQuad);
    const int32 nPrevious = surfacepass.nCurrent;
    surfacepass.nCurrent ^= 1;
    surfacepass.anBatchTexture[surfacepass.nCurrent] = q->nTexture;
    if (q->nTexture != surfacepass.anBatchTexture[nPrevious]) SurfacePass_Flush();
    const TransContext* c = TransContext_IsActive() ? TransContext_GetActive() : nullptr;
    if (!c) return;
    // The camera's right axis and up (minus its down axis), times the world scale.
    const float s = TRANSCONTEXT_RENDER_SCALE;
    const float R[3] = {c->afAxes[0] * s, c->afAxes[1] * s, c->afAxes[2] * s};
    const float U[3] = {-c->afAxes[3] * s, -c->afAxes[4] * s, -c->afAxes[5] * s};
    static const uint16 anIndex[6] = {0, 2, 1, 1, 2, 3};
    DynGeometryRequest r{};
    r.nVertexPool = 1;
    r.nIndexPool = DYNGEOMETRY_INDEX_POOL;
    r.nVertices = 4;
    r.nObjects = 1;
    r.pxIndices = anIndex;
    DynGeometry_Reserve(&r, 2, SurfacePass_BatchSetup);
    surfacepass.ptBatch = r.ptBatch;
    if (!r.pxWrite) return;
    // The base vertex counts whole vertices, so the cast must come before the addition.
    SurfacePass_BuildQuad(q, R, U, reinterpret_cast<SurfaceVertex*>(r.pxWrite) + r.nBaseVertex);
}

void SurfacePass_Init(void) {
    surfacepass.nSetter = Direct3D_AddStateSetter(D3DGROUP_TEXTURESTAGE, SurfacePass_SetRenderStates);
    surfacepass.nCurrent = 0;
    surfacepass.anBatchTexture[0] = surfacepass.anBatchTexture[1] = 0;
    surfacepass.nTextures = 0;
}

void SurfacePass_Shutdown(void) {
    Direct3D_RemoveStateSetter(D3DGROUP_TEXTURESTAGE, &surfacepass.nSetter);
    surfacepass.ptBatch = nullptr;
    surfacepass.nTextures = 0;
}
