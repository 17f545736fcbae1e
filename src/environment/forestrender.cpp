// The forest renderer. Model entries are built once per tree model (wind entries split over the
// first two parts, the leaf part's triangles with their approximate centres) and checked against
// the mesh data before any index is trusted; a part whose ranges do not fit its mesh, or that is
// larger than a dynamic buffer, is left out. Trees are written into three dynamic batches (lit
// parts, flat parts, sorted leaves); a batch is drawn when its texture or state changes, when it
// is full and at the forest's end command.
#include "environment/forestrender.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/bytes.h"
#include "base/error.h"
#include "environment/wind.h"
#include "render/d3d/d3dmodel.h"
#include "render/d3d/d3dstate.h"
#include "render/d3d/direct3d.h"
#include "render/d3d/dyngeometry.h"
#include "render/meshmethods.h"
#include "render/rendermode.h"
#include "render/sortrender.h"
#include "render/texture.h"
#include "render/transcontext.h"
#include "world/modelobj.h"

// Both numbers must match the vertex layouts written later: lit parts go to this pool as
// LitVertex, flat parts and leaves to the next one as FlatVertex.
#define FORESTRENDER_LIT_POOL 3
#define FORESTRENDER_FLAT_POOL 1
#define FORESTRENDER_SORTED_FLAG 2
#define FORESTRENDER_BLEND_WIDTH 0.5f
#define FORESTRENDER_RADIUS_SCALE 524288.0f

namespace {

// The three weights come from the mesh in file order; TransformPart uses e3 for the x shift and e1
// for the y shift.
struct WindEntry {
    uint32 nVertex;  // relative to the part's first vertex
    float e1, e2, e3;
};

// The counts add up to the size of atEntry, because DistributeWind raises a count with each push.
// TransformPart relies on this when it walks the entries with one running index.
struct PartWind {
    int32 anCount[FORESTRENDER_WIND_CHANNELS];
    std::vector<WindEntry> atEntry;  // grouped by channel in channel order
};

// vKey is scratch: DrawSortedPart computes it again for every tree, since all trees of a model
// share these triangles.
struct SortedTriangle {
    uint32 anIndex[3];  // relative to the part's first vertex
    float tCentre[3];
    float vKey;
};

// A level without a mesh has a null ptHeader and nSorted -1, and both must be set that way before
// anyone looks at it. The mesh data is referred to, not copied, so the entry must go when the mesh
// is unloaded.
struct LevelData {
    const MeshHeader* ptHeader;
    int32 nSorted;  // the leaf part, or -1
    std::vector<SortedTriangle> atTriangle;
    // A permutation of the triangle numbers, kept between trees and sorted again for each one.
    std::vector<int32> anOrder;
    PartWind atPart[2];
    // Per part: 1 when its ranges fit the mesh, and its indices relative to its first vertex.
    std::vector<uint8> abValid;
    // Parts that failed the check keep an empty list here, so that part numbers stay the same as
    // in the mesh's record array.
    std::vector<std::vector<uint16>> aanIndex;
};

// nLevels is the highest level present plus one, so there may be gaps below it; the level's
// ptHeader tells whether it can be drawn.
struct ModelEntry {
    LODVirModel* ptModel;
    int32 nLevels;
    LevelData atLevel[MTP_MAX_LOD];
};

// The tree as drawn: camera-relative position and the scaled orientation (both in render
// units), the grey of its light, the view axis in model space and its depth, and its wind.
struct TreeSetup {
    float tPosition[3];
    // Row by row, with each column multiplied by the scale of its model axis.
    float tMatrix[9];
    float tAxis[3];
    float vDepth;
    float tForward[3];
    uint32 nGrey;
    float vScaleX, vScaleY;
    // tWind is filled in only when this is set, so test it before reading the wind.
    int hasWind;
    ForestWindState tWind;
};

// Reserve compares these with memcmp, so the struct must stay free of padding; a new field that
// leaves a gap would make equal states look different.
struct BatchState {
    IDirect3DBaseTexture8* ptTexture;
    int32 nMode;
    int32 isBlended;
    const MeshHeader* ptKey;
};

// What the sorted drawing gets back for one tree's leaves.
struct SortedRecord {
    // The record points at the model entry but holds its own copy of the tree setup, because it is
    // drawn after the tree command has returned. It is copied with memcpy, so its members must
    // stay plain data.
    ModelEntry* ptEntry;
    int32 nLevel, nNext;
    float vBlend;
    uint32 nColour;
    TreeSetup tTree;
};

struct LitVertex {
    float x, y, z, nx, ny, nz;
    uint32 nColour;
    float u, v;
};
static_assert(sizeof(LitVertex) == 36, "lit vertices are 36 bytes");

struct FlatVertex {
    float x, y, z;
    uint32 nColour;
    float u, v;
};
static_assert(sizeof(FlatVertex) == 24, "flat vertices are 24 bytes");

struct {
    int isInstalled = 0;
    int isHighQuality = 0;
    int isWind = 0;
    ForestWindQuery pfWind = nullptr;
    uint32 nFogColour = 0;
    float vFogDensity = 0.0f;
    ModelEntry* aptEntry[FORESTRENDER_MAX_MODELS] = {};
    int32 nEntries = 0;
    // Begin state.
    const MeshHeader* ptBatchKey = nullptr;
    int32 nMode = 0;
    float vDistanceFactor = 1.0f;
    // The batches and the state each was set up for.
    DynGeometryBatch* ptLit = nullptr;
    DynGeometryBatch* ptFlat = nullptr;
    DynGeometryBatch* ptSorted = nullptr;
    BatchState tLit{}, tFlat{}, tSorted{};
    // State setups in the mode's tables.
    int32 nStageA = -1, nStageB = -1, nStageC = -1;
    int32 nStatesL = -1, nStatesU = -1, nStatesN = -1;
    // Shared by all parts: the contents last until the next TransformPart, so a part must be
    // written out before the next one is transformed.
    std::vector<float> avScratch;  // transformed positions, 3 per vertex
    int isSizeWarned = 0;
} forestrender;

/*
==============================================================================
STATE SETUPS
==============================================================================
*/

IDirect3DDevice8* Device(void) { return Direct3D_GetDevice(); }

void Stage(DWORD n, D3DTEXTURESTAGESTATETYPE e, DWORD v) { Device()->SetTextureStageState(n, e, v); }

// Alpha and colour both take the texture as the first argument and the vertex colour as the
// second, so SELECTARG1 for alpha means that the vertex alpha is ignored.
void StageSetup(DWORD nAlphaOp, DWORD nColourOp) {
    Direct3DRender_SetTextureFilter(0);
    Stage(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    Stage(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    Stage(0, D3DTSS_TEXCOORDINDEX, 0);
    Stage(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    Stage(0, D3DTSS_ALPHAOP, nAlphaOp);
    Stage(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    Stage(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    Stage(0, D3DTSS_COLOROP, nColourOp);
    Stage(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    Stage(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    // Disabling the colour operation of stage 1 ends the texture cascade there, whatever an
    // earlier draw had left in that stage.
    Stage(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
}
// A and C take alpha from the texture alone; B multiplies in the vertex alpha, which the leaf
// cross-fade needs. B and C double the colour product, so a vertex channel of 128 leaves the
// texture about as it is.
void StageA(void*) { StageSetup(D3DTOP_SELECTARG1, D3DTOP_MODULATE); }
void StageB(void*) { StageSetup(D3DTOP_MODULATE, D3DTOP_MODULATE2X); }
void StageC(void*) { StageSetup(D3DTOP_SELECTARG1, D3DTOP_MODULATE2X); }

// SetRenderState takes a DWORD, and Direct3D expects float states as their bit pattern; a numeric
// cast would turn a density of 0.5 into 0.
DWORD FloatBits(float v) {
    DWORD n;
    memcpy(&n, &v, 4);
    return n;
}

// Shared body of the three render state setters. The fog values are read when a setter runs, so a
// change of fog shows only once one of them is applied again.
void RenderStates(int isLit, int isDepthWrite) {
    IDirect3DDevice8* d = Device();
    int isFog = forestrender.vFogDensity > 0.0f;
    d->SetRenderState(D3DRS_FOGCOLOR, forestrender.nFogColour);
    d->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
    d->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_EXP);
    d->SetRenderState(D3DRS_FOGDENSITY, FloatBits(forestrender.vFogDensity * 0.8f));
    d->SetRenderState(D3DRS_FOGENABLE, isFog ? 1 : 0);
    d->SetRenderState(D3DRS_SPECULARENABLE, 0);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    d->SetRenderState(D3DRS_LIGHTING, isLit ? 1 : 0);
    if (isLit) {
        D3DMATERIAL8 tMaterial{};
        tMaterial.Diffuse = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
        tMaterial.Ambient = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
        d->SetMaterial(&tMaterial);
        // With these two states the diffuse material comes from the vertex, so the tree's grey
        // takes the place of the white set above.
        d->SetRenderState(D3DRS_COLORVERTEX, 1);
        d->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
        // DrawLitPart turns the normals with the scaled matrix, so they do not arrive with unit
        // length; lighting would be too strong or too weak without this.
        d->SetRenderState(D3DRS_NORMALIZENORMALS, 1);
    }
    d->SetRenderState(D3DRS_DITHERENABLE, 1);
    d->SetRenderState(D3DRS_ZENABLE, Direct3D_GetDepthBufferSetting());
    d->SetRenderState(D3DRS_ZWRITEENABLE, isDepthWrite ? 1 : 0);
    d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
}
void StatesL(void*) { RenderStates(1, 1); }
void StatesU(void*) { RenderStates(0, 1); }
void StatesN(void*) { RenderStates(0, 0); }

void BindTexture(const BatchState* s) { Direct3D_SetTexture(s->ptTexture, 0); }

// The lightmap pass: black through the texture's alpha.
void LightmapSetup(void) {
    // Used for lit and flat batches alike. The group setters run first and the direct changes
    // follow, so that the setters cannot overwrite them.
    const D3DModelPresets* p = Direct3DRender_GetPresets();
    Direct3D_ApplyStateSetter(D3DGROUP_BLEND, p->nAlphaTest, nullptr);
    Direct3D_ApplyStateSetter(D3DGROUP_TEXTURESTAGE, forestrender.nStageA, nullptr);
    Direct3D_ApplyStateSetter(D3DGROUP_RENDERSTATE, forestrender.nStatesU, nullptr);
    Stage(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    Device()->SetRenderState(D3DRS_ALPHAREF, 32);
    Device()->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF000000u);
    // The stage was changed behind the group's back.
    if (D3DStateGroup* g = Direct3D_GetStateGroup(D3DGROUP_TEXTURESTAGE)) g->nCurrent = -1;
}

// Runs when a batch is drawn, not when it is filled, and takes everything from the BatchState
// handed over with the request. That state must therefore still describe the old batch at the time
// of a flush.
void FlatBatchSetup(const DynGeometryDrawInfo* ptInfo) {
    const BatchState* s = static_cast<const BatchState*>(ptInfo->pxData);
    if (!s) return;
    BindTexture(s);
    Direct3D_ApplyStateSetter(D3DGROUP_CLIPPING, Direct3D_GetClipOnSetter(), nullptr);
    if (s->nMode == FORESTMODE_LIGHTMAP) {
        LightmapSetup();
        return;
    }
    const D3DModelPresets* p = Direct3DRender_GetPresets();
    // Blended geometry tests depth but does not write it, so leaves behind a half-transparent one
    // are not cut away. The other branch is alpha tested and writes depth, and so needs no
    // sorting.
    if (s->isBlended || s->nMode == FORESTMODE_ENVMAP) {
        Direct3D_ApplyStateSetter(D3DGROUP_BLEND, p->nTransparent, nullptr);
        Direct3D_ApplyStateSetter(D3DGROUP_RENDERSTATE, forestrender.nStatesN, nullptr);
        Direct3D_ApplyStateSetter(D3DGROUP_TEXTURESTAGE, forestrender.nStageB, nullptr);
    } else {
        Direct3D_ApplyStateSetter(D3DGROUP_BLEND, p->nAlphaTest, nullptr);
        Direct3D_ApplyStateSetter(D3DGROUP_RENDERSTATE, forestrender.nStatesU, nullptr);
        Direct3D_ApplyStateSetter(D3DGROUP_TEXTURESTAGE, forestrender.nStageC, nullptr);
    }
}

// Lit parts are alpha tested and write depth in both branches; the lightmap branch also turns
// lighting off, so the black vertex colour is used as it is.
void LitBatchSetup(const DynGeometryDrawInfo* ptInfo) {
    const BatchState* s = static_cast<const BatchState*>(ptInfo->pxData);
    if (!s) return;
    BindTexture(s);
    Direct3D_ApplyStateSetter(D3DGROUP_CLIPPING, Direct3D_GetClipOnSetter(), nullptr);
    if (s->nMode == FORESTMODE_LIGHTMAP) {
        LightmapSetup();
        return;
    }
    Direct3D_ApplyStateSetter(D3DGROUP_BLEND, Direct3DRender_GetPresets()->nAlphaTest, nullptr);
    Direct3D_ApplyStateSetter(D3DGROUP_RENDERSTATE, forestrender.nStatesL, nullptr);
    Direct3D_ApplyStateSetter(D3DGROUP_TEXTURESTAGE, forestrender.nStageA, nullptr);
}

// The sorted batch has the flat batch's setup; its own owner keeps it a batch of its own.
void SortedBatchSetup(const DynGeometryDrawInfo* ptInfo) { FlatBatchSetup(ptInfo); }

/*
==============================================================================
MODEL ENTRIES
==============================================================================
*/

const MeshHeader* LevelHeader(const LODVirModel* ptModel, int32 k) {
    // Both limits count: nLod is the model's own number of levels, MTP_MAX_LOD the size of the
    // entry's level array.
    if (!ptModel || k < 0 || k >= ptModel->nLod || k >= MTP_MAX_LOD) return nullptr;
    const MTPVirModelInstance* ptInstance = ptModel->aptLod[k];
    if (!ptInstance || !ptInstance->ptMesh) return nullptr;
    return ptInstance->ptMesh->ptHeader;
}

// Wind data (the mesh's MRPH chunk: 16 channel counts, then 16-byte entries by channel), split
// over the first two parts. Counts that claim more than the chunk holds end the reading.
void DistributeWind(LevelData* L, const ModelFileMesh& m) {
    const std::vector<uint8>& d = m.tMorph.anData;
    if (!m.tMorph.isPresent || d.size() < 64) return;
    // The entries begin after 16 counts of 4 bytes: the first at offset 64, the second at 80. The
    // offset runs on across channels.
    size_t nOffset = 64;
    for (int32 c = 0; c < FORESTRENDER_WIND_CHANNELS; c++) {
        uint32 nCount = Bytes_Get32(&d[(size_t)c * 4]);
        for (uint32 i = 0; i < nCount; i++, nOffset += 16) {
            // Checked for each entry, so even a count near 2^32 stops at the first entry that does
            // not fit; the entries read before it stay in use.
            if (nOffset + 16 > d.size()) return;
            uint32 nVertex = Bytes_Get32(&d[nOffset]);
            for (int32 p = 0; p < 2 && p < (int32)m.atRecord.size(); p++) {
                const ModelFileRecord& r = m.atRecord[(size_t)p];
                // Mesh vertex numbers become part numbers here: with a first vertex of 100 and 50
                // vertices, 120 is stored as 20 and 150 belongs to another part. A vertex in
                // neither of the first two parts is dropped.
                if (nVertex < r.nFirstVertex || nVertex >= (uint32)r.nFirstVertex + r.nVertices) continue;
                L->atPart[p].atEntry.push_back(WindEntry{nVertex - r.nFirstVertex, Bytes_GetF32(&d[nOffset + 4]),
                                                         Bytes_GetF32(&d[nOffset + 8]), Bytes_GetF32(&d[nOffset + 12])});
                L->atPart[p].anCount[c]++;
                break;
            }
        }
    }
}

// Checks each part against the mesh, makes its indices relative, then adds the wind and finds the
// leaf part. The leaf search needs abValid and aanIndex, so it must come after the check.
void BuildLevel(LevelData* L, const MeshHeader* H, int isWind) {
    L->ptHeader = H;
    L->nSorted = -1;
    const ModelFileMesh& m = H->tFile;
    size_t nVertices = m.avVertex.size() / 8;
    L->abValid.assign(m.atRecord.size(), 0);
    L->aanIndex.assign(m.atRecord.size(), {});
    for (size_t i = 0; i < m.atRecord.size(); i++) {
        const ModelFileRecord& r = m.atRecord[i];
        size_t nFirst = r.nFirstIndex, nCount = 3 * (size_t)r.nPrimitives;
        // Both ranges are tested before anything is read; the size_t casts keep the sums from
        // wrapping in a narrower type.
        if ((size_t)r.nFirstVertex + r.nVertices > nVertices || nFirst + nCount > m.anIndex.size()) continue;
        std::vector<uint16>& an = L->aanIndex[i];
        an.reserve(nCount);
        bool isInside = true;
        for (size_t k = 0; k < nCount && isInside; k++) {
            uint16 n = m.anIndex[nFirst + k];
            // One index outside the part's own vertices rejects the whole part, since its vertices
            // alone are copied to the buffer and such an index would draw some other part's vertex
            // there.
            isInside = n >= r.nFirstVertex && n < r.nFirstVertex + r.nVertices;
            an.push_back((uint16)(n - r.nFirstVertex));
        }
        if (!isInside) {
            an.clear();
            continue;
        }
        L->abValid[i] = 1;
    }
    if (isWind) DistributeWind(L, m);
    for (size_t i = 0; i < m.atRecord.size(); i++) {
        // The first valid part with the flag becomes the leaf part. The loop ends there, so
        // further flagged parts are drawn as lit ones.
        if (!(m.atRecord[i].nFlags & FORESTRENDER_SORTED_FLAG) || !L->abValid[i]) continue;
        L->nSorted = (int32)i;
        const ModelFileRecord& r = m.atRecord[i];
        const std::vector<uint16>& an = L->aanIndex[i];
        for (size_t t = 0; t + 2 < an.size(); t += 3) {
            SortedTriangle T{};
            const float* a = &m.avVertex[((size_t)an[t] + r.nFirstVertex) * 8];
            const float* b = &m.avVertex[((size_t)an[t + 1] + r.nFirstVertex) * 8];
            const float* c = &m.avVertex[((size_t)an[t + 2] + r.nFirstVertex) * 8];
            for (int32 k = 0; k < 3; k++) {
                T.anIndex[k] = an[t + (size_t)k];
                // Weights of a quarter, a quarter and a half: corners at 0, 4 and 8 give 5, where
                // the true mean is 4. DrawSortedPart uses the same formula for bent leaves, so
                // both ways of making keys agree.
                T.tCentre[k] = ((a[k] + b[k]) / 2.0f + c[k]) / 2.0f;
            }
            L->atTriangle.push_back(T);
        }
        L->anOrder.resize(L->atTriangle.size());
        for (size_t t = 0; t < L->anOrder.size(); t++) L->anOrder[t] = (int32)t;
        break;
    }
}

// Finds the model's entry by pointer or builds it on first use. nWindLods and the wind switch
// count only at that moment; an existing entry keeps the wind data it was built with until it is
// freed.
ModelEntry* GetModelData(LODVirModel* ptModel, int32 nWindLods) {
    for (int32 i = 0; i < forestrender.nEntries; i++)
        if (forestrender.aptEntry[i]->ptModel == ptModel) return forestrender.aptEntry[i];
    if (forestrender.nEntries >= FORESTRENDER_MAX_MODELS) Error_FatalExit("Forest renderer: BSP storage full");
    // The empty parentheses matter: they zero the plain members too, such as the header pointers
    // and the wind counts, which have no initialisers of their own.
    ModelEntry* e = new ModelEntry();
    e->ptModel = ptModel;
    e->nLevels = 0;
    for (int32 k = 0; k < MTP_MAX_LOD; k++) {
        const MeshHeader* H = LevelHeader(ptModel, k);
        // Set before the test for a missing mesh, as DrawSortedPart relies on -1 to pass over a
        // level that is not there; the zero from the allocation would name part 0.
        e->atLevel[k].nSorted = -1;
        if (!H) continue;
        BuildLevel(&e->atLevel[k], H, forestrender.isWind && k < nWindLods);
        e->nLevels = k + 1;
    }
    forestrender.aptEntry[forestrender.nEntries++] = e;
    return e;
}

/*
==============================================================================
TREES
==============================================================================
*/

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Brings one tree into the camera-relative space that the vertices are written in. The result does
// not refer to the command or the camera, so leaves can be drawn from it later.
void SetupTree(const ForestDrawCommand* c, TreeSetup* T) {
    const TransContext* ptCamera = c->ptCamera;
    const float k = TRANSCONTEXT_RENDER_SCALE;
    // The subtraction comes before the cast, so it is the offset from the camera that is narrowed
    // to float, not the world position. Indexing from vX needs the three coordinates to lie next
    // to each other.
    for (int32 a = 0; a < 3; a++)
        T->tPosition[a] = (float)((&c->tPosition.vX)[a] - (&ptCamera->tPosition.vX)[a]) * k;
    for (int32 r = 0; r < 3; r++)
        for (int32 col = 0; col < 3; col++) T->tMatrix[3 * r + col] = c->tOrientation.avM[3 * r + col] * c->tScale[col] * k;
    uint32 l = c->nLightColour;
    // The plain mean of the three channels, then repeated in each: 0xFF8040 gives (255 + 128 + 64)
    // / 3 = 149, and so 0x959595. The top byte stays 0.
    uint32 nGrey = (((l >> 16) & 0xFF) + ((l >> 8) & 0xFF) + (l & 0xFF)) / 3;
    T->nGrey = nGrey * 0x010101u;
    const float* f = &ptCamera->afAxes[6];
    for (int32 a = 0; a < 3; a++) T->tForward[a] = f[a];
    // The view axis in model space: the forward axis through the transposed scaled orientation.
    for (int32 col = 0; col < 3; col++)
        T->tAxis[col] = T->tMatrix[col] * f[0] + T->tMatrix[3 + col] * f[1] + T->tMatrix[6 + col] * f[2];
    // With tAxis this gives a model point's depth without transforming it: axis · point + vDepth.
    // For a matrix of twice the identity, forward (0,1,0) and position (0,10,0), the point (0,3,0)
    // gives 6 + 10 = 16, the same as transforming it first.
    T->vDepth = Dot(T->tPosition, f);
    T->vScaleX = c->tScale[0];
    T->vScaleY = c->tScale[1];
    T->hasWind = 0;
    // Wind is asked for in the view mode alone; the other modes draw the tree unbent. A null query
    // turns the wind off.
    if (c->nMode == FORESTMODE_VIEW && forestrender.pfWind) {
        float vHalf = c->vRadius * c->tScale[0] * k;
        T->hasWind = forestrender.pfWind(T->tPosition[0], T->tPosition[1], vHalf, &T->tWind);
    }
}

// The part's vertices turned into camera-relative render space in the scratch array, bent by
// the wind where the part has wind entries; true when the wind moved any.
bool TransformPart(const ModelFileMesh& m, const ModelFileRecord& r, const LevelData* L, int32 nPart,
                   const TreeSetup* T) {
    std::vector<float>& s = forestrender.avScratch;
    // The array grows but does not shrink here, so it may be longer than the part; go by
    // nVertices, not by its size.
    if (s.size() < 3 * (size_t)r.nVertices) s.resize(3 * (size_t)r.nVertices);
    for (uint32 i = 0; i < r.nVertices; i++) {
        // A mesh vertex is 8 floats: position, normal and texture coordinates.
        const float* v = &m.avVertex[((size_t)r.nFirstVertex + i) * 8];
        for (int32 a = 0; a < 3; a++)
            s[3 * i + a] = T->tMatrix[3 * a] * v[0] + T->tMatrix[3 * a + 1] * v[1] + T->tMatrix[3 * a + 2] * v[2] +
                           T->tPosition[a];
    }
    // Wind data exists for parts 0 and 1 only, while the leaf part may have a higher number, so
    // the range test must come before atPart is indexed.
    if (!T->hasWind || nPart < 0 || nPart > 1 || L->atPart[nPart].atEntry.empty()) return false;
    const ForestWindState& w = T->tWind;
    const PartWind& P = L->atPart[nPart];
    // Runs through all channels without a reset. It has to step past entries that are skipped or
    // do not bend, or the next channel would start in the wrong place.
    size_t e = 0;
    for (int32 c = 0; c < FORESTRENDER_WIND_CHANNELS; c++) {
        // Only the first two channels bend: the wind gives values and slopes for those.
        float vValue = c < 2 ? w.avValue[c] : 0.0f, vSlope = c < 2 ? w.avSlope[c] : 0.0f;
        for (int32 n = 0; n < P.anCount[c]; n++, e++) {
            const WindEntry& E = P.atEntry[e];
            if (E.nVertex >= r.nVertices) continue;
            float* v = &s[3 * (size_t)E.nVertex];
            // The bend is linear in the distance along the wind: value 2, slope 0.5 and 4 units
            // past vNear give 4. It is worked out before either coordinate changes, since both go
            // into it.
            float A = (v[1] * w.vWy + v[0] * w.vWx - w.vNear) * vSlope + vValue;
            v[0] += A * w.vWx * T->vScaleX * E.e3;
            v[1] -= A * w.vWy * T->vScaleY * E.e1;
        }
    }
    return true;
}

IDirect3DBaseTexture8* PartTexture(const LODVirModel* ptModel, int32 nLevel, uint16 nMaterial) {
    const MTPVirModelInstance* ptInstance = ptModel->aptLod[nLevel];
    // Null stands for a part without a usable texture; the part is still drawn, and null counts as
    // a texture of its own when batches are compared.
    if (!ptInstance || nMaterial >= ptInstance->aptTexture.size() || !ptInstance->aptTexture[nMaterial]) return nullptr;
    return (IDirect3DBaseTexture8*)(IDirect3DTexture8*)ptInstance->aptTexture[nMaterial]->ptDeviceTexture;
}

// A part must fit an empty buffer whole, as it is reserved in one piece. The index pool is
// measured in indices, hence three per triangle.
bool FitsPools(int32 nPool, uint32 nVertices, uint32 nTriangles) {
    DynGeometryPoolDesc tVertex{}, tIndex{};
    DynGeometry_GetPoolDesc(nPool, &tVertex);
    DynGeometry_GetPoolDesc(DYNGEOMETRY_INDEX_POOL, &tIndex);
    if (nVertices <= tVertex.nCapacity && 3 * nTriangles <= tIndex.nCapacity) return true;
    // The warning is given once for the whole run; without the flag it would come again for every
    // such tree in every frame.
    if (!forestrender.isSizeWarned)
        Error_Warning("Forest renderer: a tree part of %u vertices is larger than the dynamic buffers", nVertices);
    forestrender.isSizeWarned = 1;
    return false;
}

// Reserves in a batch, drawing it first when it was set up for another texture or state.
void Reserve(DynGeometryRequest* q, int32 nTriangles, DynGeometryBatch** pptBatch, BatchState* ptState,
             const BatchState& tWanted, DynGeometryCallback pfOwner) {
    // The flush must come before the state is overwritten, because the batch's setup reads the old
    // texture and mode through this same pointer.
    if (*pptBatch && memcmp(ptState, &tWanted, sizeof(BatchState)) != 0) DynGeometry_Flush(pptBatch, ptState);
    *ptState = tWanted;
    q->pxData = ptState;
    DynGeometry_Reserve(q, nTriangles, pfOwner);
    *pptBatch = q->ptBatch;
}

// Reserves one part's vertices and triangles in the lit or the flat batch and turns its vertices
// into the scratch array; the request's write pointer is null when nothing is to be written.
bool ReservePart(const ModelEntry* e, int32 nLevel, int32 nPart, const TreeSetup* T, bool isLit,
                 DynGeometryRequest* q) {
    const LevelData* L = &e->atLevel[nLevel];
    const ModelFileMesh& m = L->ptHeader->tFile;
    const ModelFileRecord& r = m.atRecord[(size_t)nPart];
    int32 nPool = isLit ? FORESTRENDER_LIT_POOL : FORESTRENDER_FLAT_POOL;
    // On this return the request has not been filled in, so callers must not touch it after a
    // false result.
    if (!L->abValid[(size_t)nPart] || !r.nPrimitives || !FitsPools(nPool, r.nVertices, r.nPrimitives)) return false;
    *q = DynGeometryRequest{};
    q->nVertexPool = nPool;
    q->nIndexPool = DYNGEOMETRY_INDEX_POOL;
    q->nVertices = (int32)r.nVertices;
    q->nObjects = 1;
    q->pxIndices = L->aanIndex[(size_t)nPart].data();
    // Not blended and without a key, so trees of different models share a batch as long as texture
    // and mode agree.
    BatchState tWanted{PartTexture(e->ptModel, nLevel, r.nMaterial), forestrender.nMode, 0, nullptr};
    if (isLit)
        Reserve(q, r.nPrimitives, &forestrender.ptLit, &forestrender.tLit, tWanted, LitBatchSetup);
    else
        Reserve(q, r.nPrimitives, &forestrender.ptFlat, &forestrender.tFlat, tWanted, FlatBatchSetup);
    if (!q->pxWrite) return false;
    TransformPart(m, r, L, nPart, T);
    return true;
}

// Writes one lit part from the scratch positions that ReservePart has just filled. The colour
// needs no alpha, because the lit stage setup takes alpha from the texture.
void DrawLitPart(const ModelEntry* e, int32 nLevel, int32 nPart, const TreeSetup* T, uint32 nColour) {
    DynGeometryRequest q;
    if (!ReservePart(e, nLevel, nPart, T, true, &q)) return;
    const ModelFileMesh& m = e->atLevel[nLevel].ptHeader->tFile;
    const ModelFileRecord& r = m.atRecord[(size_t)nPart];
    // pxWrite is the start of the buffer and nBaseVertex the part's place in it, counted in
    // vertices of this layout; the pool's vertex size must therefore equal the struct's.
    LitVertex* out = reinterpret_cast<LitVertex*>(q.pxWrite) + q.nBaseVertex;
    const float* M = T->tMatrix;
    for (uint32 i = 0; i < r.nVertices; i++) {
        const float* v = &m.avVertex[((size_t)r.nFirstVertex + i) * 8];
        const float* p = &forestrender.avScratch[3 * (size_t)i];
        LitVertex o;
        o.x = p[0];
        o.y = p[1];
        o.z = p[2];
        // Normals get the rotation and scale but not the position.
        o.nx = M[0] * v[3] + M[1] * v[4] + M[2] * v[5];
        o.ny = M[3] * v[3] + M[4] * v[4] + M[5] * v[5];
        o.nz = M[6] * v[3] + M[7] * v[4] + M[8] * v[5];
        o.nColour = nColour;
        o.u = v[6];
        o.v = v[7];
        memcpy(&out[i], &o, sizeof(o));
    }
}

// Expects the part's positions in the scratch array, so TransformPart must have run for this same
// part just before.
void WriteFlat(BYTE* pxWrite, int32 nBase, const ModelFileMesh& m, const ModelFileRecord& r, uint32 nColour) {
    FlatVertex* out = reinterpret_cast<FlatVertex*>(pxWrite) + nBase;
    for (uint32 i = 0; i < r.nVertices; i++) {
        const float* v = &m.avVertex[((size_t)r.nFirstVertex + i) * 8];
        const float* p = &forestrender.avScratch[3 * (size_t)i];
        FlatVertex o{p[0], p[1], p[2], nColour, v[6], v[7]};
        memcpy(&out[i], &o, sizeof(o));
    }
}

void DrawFlatPart(const ModelEntry* e, int32 nLevel, int32 nPart, const TreeSetup* T, uint32 nColour) {
    DynGeometryRequest q;
    if (!ReservePart(e, nLevel, nPart, T, false, &q)) return;
    const ModelFileMesh& m = e->atLevel[nLevel].ptHeader->tFile;
    WriteFlat(q.pxWrite, q.nBaseVertex, m, m.atRecord[(size_t)nPart], nColour);
}

// The leaves of one level, their triangles sorted back to front.
void DrawSortedPart(ModelEntry* e, int32 nLevel, const TreeSetup* T, uint32 nColour) {
    LevelData* L = &e->atLevel[nLevel];
    if (L->nSorted < 0) return;
    const ModelFileMesh& m = L->ptHeader->tFile;
    const ModelFileRecord& r = m.atRecord[(size_t)L->nSorted];
    if (L->atTriangle.empty() || !FitsPools(FORESTRENDER_FLAT_POOL, r.nVertices, (uint32)L->atTriangle.size())) return;
    // May come before the reservation, since a flush on the way does not touch the scratch array.
    bool isMoved = TransformPart(m, r, L, L->nSorted, T);
    const std::vector<float>& s = forestrender.avScratch;
    for (SortedTriangle& t : L->atTriangle) {
        // Bent leaves no longer lie where the stored centres say, so their keys come from the
        // transformed corners. Unbent ones take the cheaper way through the model-space axis.
        if (isMoved) {
            float c[3];
            for (int32 k = 0; k < 3; k++)
                c[k] = ((s[3 * t.anIndex[0] + k] + s[3 * t.anIndex[1] + k]) / 2.0f + s[3 * t.anIndex[2] + k]) / 2.0f;
            t.vKey = Dot(T->tForward, c);
        } else {
            t.vKey = Dot(T->tAxis, t.tCentre) + T->vDepth;
        }
    }
    std::vector<int32>& o = L->anOrder;
    const std::vector<SortedTriangle>& tri = L->atTriangle;
    // Larger keys first; equal keys keep a fixed order, never reported equal.
    std::sort(o.begin(), o.end(), [&tri](int32 a, int32 b) {
        // Falling back to the triangle number makes the order independent of what the last tree
        // left in anOrder, so leaves at equal depth do not swap from frame to frame.
        if (tri[(size_t)a].vKey != tri[(size_t)b].vKey) return tri[(size_t)a].vKey > tri[(size_t)b].vKey;
        return a < b;
    });
    // No index list is given here: the indices depend on this tree's sorting and are written by
    // hand further down.
    DynGeometryRequest q{};
    q.nVertexPool = FORESTRENDER_FLAT_POOL;
    q.nIndexPool = DYNGEOMETRY_INDEX_POOL;
    q.nVertices = (int32)r.nVertices;
    q.nObjects = 1;
    // The key is copied from the current state, so Reserve cannot see a change of model;
    // SortedDraw has to flush for that beforehand.
    BatchState tWanted{PartTexture(e->ptModel, nLevel, r.nMaterial), forestrender.nMode, 1,
                       forestrender.tSorted.ptKey};
    Reserve(&q, (int32)tri.size(), &forestrender.ptSorted, &forestrender.tSorted, tWanted, SortedBatchSetup);
    if (!q.pxWrite) return;
    WriteFlat(q.pxWrite, q.nBaseVertex, m, r, nColour);
    BYTE* pxIndex = nullptr;
    int32 nStart = 0;
    DynGeometry_GetIndexWrite(q.ptBatch, &pxIndex, &nStart);
    if (!pxIndex) return;
    // Indices count from the start of the vertex buffer, which also holds other trees: corner 20
    // of a part placed at 300 is written as 320.
    uint16* pn = reinterpret_cast<uint16*>(pxIndex) + nStart;
    for (size_t i = 0; i < o.size(); i++)
        for (int32 k = 0; k < 3; k++) pn[3 * i + (size_t)k] = (uint16)(q.nBaseVertex + (int32)tri[(size_t)o[i]].anIndex[k]);
}

// Called back by the sorted drawing, once for each tree's leaves; a call with null draws what is
// still waiting in the batch.
void SortedDraw(void* pxData) {
    if (!pxData) {
        DynGeometry_Flush(&forestrender.ptSorted, &forestrender.tSorted);
        return;
    }
    SortedRecord* R = static_cast<SortedRecord*>(pxData);
    const MeshHeader* ptKey = R->ptEntry->atLevel[0].ptHeader;
    // Compared with the old key before it is replaced, so that leaves of another model start a new
    // batch.
    if (forestrender.ptSorted && forestrender.tSorted.ptKey != ptKey)
        DynGeometry_Flush(&forestrender.ptSorted, &forestrender.tSorted);
    forestrender.tSorted.ptKey = ptKey;
    forestrender.tSorted.isBlended = 1;
    uint32 nRGB = R->nColour & 0xFFFFFF;
    // The two levels share the opacity: a blend of 0.25 gives this one 191 and the next one 63.
    // Without a blend this level gets the full 255.
    uint32 nAlpha = (uint32)(int32)((1.0f - R->vBlend) * 255.0f);
    DrawSortedPart(R->ptEntry, R->nLevel, &R->tTree, nAlpha << 24 | nRGB);
    // The choice was made from the model's level count, while the entry may hold fewer, so the
    // next level is checked against the entry before it is used.
    if (R->nNext >= 0 && R->nNext < R->ptEntry->nLevels) {
        uint32 nNextAlpha = (uint32)(int32)(R->vBlend * 255.0f);
        DrawSortedPart(R->ptEntry, R->nNext, &R->tTree, nNextAlpha << 24 | nRGB);
    }
}

// Chooses the level, sets up the tree and sends each part its way: the leaf part to the sorted
// drawing or the flat batch, the others to the lit batch.
void DrawTree(const ForestDrawCommand* c) {
    if (!c->ptModel || !c->ptCamera) return;
    ModelEntry* e = GetModelData(c->ptModel, c->nWindLods);
    if (e->nLevels <= 0) return;
    // Modes other than the view keep this default: level 0 with no blend.
    ForestLodChoice tChoice{0, -1, 0.0f};
    if (c->nMode == FORESTMODE_VIEW) {
        if (forestrender.isHighQuality)
            tChoice = ForestRender_SelectLod(c, forestrender.vDistanceFactor);
        else
            tChoice.nLevel = c->nObjectLod;
    }
    // The chosen level may lie beyond the entry's levels or in a gap between them; the tree is
    // then not drawn, in place of reading an absent mesh.
    if (tChoice.nLevel < 0 || tChoice.nLevel >= e->nLevels || !e->atLevel[tChoice.nLevel].ptHeader) return;
    TreeSetup T;
    SetupTree(c, &T);
    const LevelData* L = &e->atLevel[tChoice.nLevel];
    const ModelFileMesh& m = L->ptHeader->tFile;
    uint32 nLight = c->nLightColour & 0xFFFFFF;
    for (int32 i = 0; i < (int32)m.atRecord.size(); i++) {
        if (i == L->nSorted) {
            if (c->nMode == FORESTMODE_VIEW && forestrender.isHighQuality) {
                // One key for the whole leaf part, taken at its centre, places the tree among the
                // other sorted objects; its triangles are sorted among themselves only when it is
                // drawn.
                float vKey = Dot(T.tAxis, m.atRecord[(size_t)i].tCentre) + T.vDepth;
                void* pxBlock = SortRender_Add(SortedDraw, (int32)sizeof(SortedRecord), SortRender_FloatKey(vKey));
                // When no block is given the leaves of this tree are left out; they do not fall
                // back to the flat batch.
                if (pxBlock) {
                    SortedRecord R{e, tChoice.nLevel, tChoice.nNext, tChoice.vBlend, nLight, T};
                    memcpy(pxBlock, &R, sizeof(R));
                }
                continue;
            }
            // The view mode can leave alpha at 0 because its flat setup ignores vertex alpha. The
            // blended setup of the environment map mode multiplies it in, so there it must be
            // 0xFF.
            uint32 nColour = c->nMode == FORESTMODE_VIEW       ? nLight
                             : c->nMode == FORESTMODE_LIGHTMAP ? 0xFF000000u
                                                               : 0xFF000000u | nLight;
            DrawFlatPart(e, tChoice.nLevel, i, &T, nColour);
            continue;
        }
        // Lit parts follow the chosen level alone; the blend to the next level concerns the
        // leaves.
        DrawLitPart(e, tChoice.nLevel, i, &T, c->nMode == FORESTMODE_LIGHTMAP ? 0u : T.nGrey);
    }
}

}  // namespace

/*
==============================================================================
INTERFACE
==============================================================================
*/

ForestLodChoice ForestRender_SelectLod(const ForestDrawCommand* c, float vDistanceFactor) {
    // Level 0 without a blend is also the answer when the model has no mesh at level 0 or the
    // command has no camera.
    ForestLodChoice r{0, -1, 0.0f};
    const LODVirModel* ptModel = c->ptModel;
    const MeshHeader* H = LevelHeader(ptModel, 0);
    if (!H || !c->ptCamera) return r;
    int32 n = ptModel->nLod;
    // A value below 1 shortens the measured distance, so a narrow view gets finer levels: 0.5
    // makes a tree 100 away count as 50. Above 1 it has no effect.
    float z = c->ptCamera->vTanX < 1.0f ? c->ptCamera->vTanX : 1.0f;
    double d[3];
    for (int32 a = 0; a < 3; a++)
        d[a] = (&c->tPosition.vX)[a] - (&c->ptCamera->tPosition.vX)[a] + H->tFile.tSphereCentre[a];
    // Still a squared distance, which is why z goes in twice and the distance factor must already
    // be squared.
    float q = (float)(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) * vDistanceFactor * z * z;
    float s = std::max(c->tScale[0], std::max(c->tScale[1], c->tScale[2]));
    if (!ptModel->isExplicitLod) {
        float R = s * H->tFile.vRadius * FORESTRENDER_RADIUS_SCALE;
        if (R * R < q) {
            r.nLevel = 1;
            return r;
        }
        r.nLevel = 0;
        // The bound for level i works out as R * i / n, tried from the coarsest down. With n = 4,
        // R = 100 and a distance of 60, level 3 needs more than 75 and fails, and level 2 needs
        // more than 50 and is taken.
        for (int32 i = n - 1; i >= 0; i--) {
            float v = R - (float)(n - i) * R / (float)n;
            if (v * v < q) {
                r.nLevel = i;
                break;
            }
        }
        return r;
    }
    float vDist = sqrtf(q);
    // One blend width serves all levels: half the first switch distance, scaled with the tree. A
    // single-level model has no switch distance to read and gets 0.
    float S = n > 1 ? s * ptModel->avLodDistance[0] * FORESTRENDER_BLEND_WIDTH : 0.0f;
    for (int32 i = 0; i < n - 1; i++) {
        float D = s * ptModel->avLodDistance[i];
        if (!(vDist < D)) continue;
        r.nLevel = i;
        // The blend grows from 0 to 1 over the last S units before the switch. With a distance of
        // 100 and S = 50, a tree at 75 gets (75 - 50) / 50 = 0.5. Testing S keeps the division
        // from a zero width.
        if (vDist > D - S && S > 0.0f) {
            r.nNext = i + 1;
            r.vBlend = (vDist - (D - S)) / S;
        }
        return r;
    }
    // Past the last switch distance the coarsest level stays, without a blend.
    r.nLevel = n - 1;
    return r;
}

// A forest is drawn as one begin command, its trees, and one end command; the distance factor set
// at the beginning holds for all trees up to the next begin.
int32 ForestRender_Command(void* pxCommand) {
    const ForestDrawCommand* c = static_cast<const ForestDrawCommand*>(pxCommand);
    switch (c->nCommand) {
    // The sorted batch is left alone here: its leaves wait in the sorted drawing, which flushes
    // them itself.
    case FORESTCOMMAND_END:
        DynGeometry_Flush(&forestrender.ptLit, &forestrender.tLit);
        DynGeometry_Flush(&forestrender.ptFlat, &forestrender.tFlat);
        return 1;
    case FORESTCOMMAND_BEGIN: {
        forestrender.ptBatchKey = LevelHeader(c->ptModel, 0);
        forestrender.nMode = c->nMode;
        float b = ModelObj_GetLodBias();
        // Squared because it multiplies a squared distance: a bias of 0.0625 gives 2 * 2 = 4, so
        // trees count as twice as far away.
        forestrender.vDistanceFactor = (1.0f + 16.0f * b) * (1.0f + 16.0f * b);
        return 1;
    }
    case FORESTCOMMAND_TREE:
        forestrender.nMode = c->nMode;
        DrawTree(c);
        return 1;
    default:
        Error_FatalExit("Forest renderer: command unknown");
    }
}

// Drops every entry with this mesh at any of its levels. Sorted records point at these entries, so
// they must have been drawn before the mesh goes.
void ForestRender_FreeForest(const MeshHeader* ptHeader) {
    for (int32 i = 0; i < forestrender.nEntries; i++) {
        ModelEntry* e = forestrender.aptEntry[i];
        bool isHeld = false;
        // Absent levels have a null header, so null is kept from matching; otherwise a null
        // argument would free nearly any model.
        for (const LevelData& L : e->atLevel) isHeld = isHeld || (L.ptHeader && L.ptHeader == ptHeader);
        if (!isHeld) continue;
        delete e;
        // The last entry fills the gap, so the table stays dense for the search in GetModelData.
        // Stepping i back makes the loop look at the moved entry too: after freeing A from A, B,
        // C, slot 0 holds C and is tested next.
        forestrender.aptEntry[i] = forestrender.aptEntry[forestrender.nEntries - 1];
        forestrender.aptEntry[--forestrender.nEntries] = nullptr;
        i--;
    }
}

static void ForestRender_FreeAll(void) {
    for (int32 i = 0; i < forestrender.nEntries; i++) delete forestrender.aptEntry[i];
    forestrender.nEntries = 0;
    for (ModelEntry*& e : forestrender.aptEntry) e = nullptr;
}

// The level's wind in force, as the renderer asks for it: the prepared tree's value and slope of
// each channel along the wind, read back through the wind's displacement of two points.
static int ForestRender_LevelWind(float x, float y, float vHalfLength, ForestWindState* ptOut) {
    const Wind* w = Wind_GetInForce();
    if (!w) return 0;
    Vector3d tAt{x, y, 0.0};
    // Must come before the displacement calls below, which answer for the tree prepared last.
    Wind_Prepare(&tAt, vHalfLength);
    ptOut->vWx = w->vCos;
    ptOut->vWy = w->vSin;
    ptOut->vNear = 0.0f;
    // The points lie one unit apart along the wind, so the difference of their displacements is
    // the slope itself. With 0.2 at the origin and 0.5 at the second point the slope is 0.3, and
    // TransformPart gets 0.8 two units along.
    const Vector3 tOrigin{0.0f, 0.0f, 0.0f}, tAlong{w->vCos, w->vSin, 0.0f};
    for (int32 c = 0; c < 2; c++) {
        Vector3 d0, d1;
        Wind_Displacement(&d0, &tOrigin, c);
        Wind_Displacement(&d1, &tAlong, c);
        float v0 = d0.vX * w->vCos + d0.vY * w->vSin, v1 = d1.vX * w->vCos + d1.vY * w->vSin;
        ptOut->avValue[c] = v0;
        ptOut->avSlope[c] = v1 - v0;
    }
    return 1;
}

// The mode tells the forest renderer of every mesh it unloads: its tables of that model go.
static const D3DModelSlots forestrender_tModelSlots = [] {
    D3DModelSlots t{};
    t.pfModelUnloaded = ForestRender_FreeForest;
    return t;
}();

// Registers the state setters, the draw method and the unload notice. It also puts the level's
// wind in place of any query set earlier, so a different one has to be set after this call.
void ForestRender_Init(void) {
    forestrender.pfWind = ForestRender_LevelWind;
    forestrender.nStageA = Direct3D_AddStateSetter(D3DGROUP_TEXTURESTAGE, StageA);
    forestrender.nStageB = Direct3D_AddStateSetter(D3DGROUP_TEXTURESTAGE, StageB);
    forestrender.nStageC = Direct3D_AddStateSetter(D3DGROUP_TEXTURESTAGE, StageC);
    forestrender.nStatesL = Direct3D_AddStateSetter(D3DGROUP_RENDERSTATE, StatesL);
    forestrender.nStatesU = Direct3D_AddStateSetter(D3DGROUP_RENDERSTATE, StatesU);
    forestrender.nStatesN = Direct3D_AddStateSetter(D3DGROUP_RENDERSTATE, StatesN);
    RenderMode_SetMethodAll(MeshMethods_GetIds()->nDrawForest, ForestRender_Command);
    Direct3DRender_InstallSlots(&forestrender_tModelSlots);
    // Room for 65536 vertices, as many as a 16-bit index can reach, so that TransformPart seldom
    // or never has to grow the array while drawing.
    forestrender.avScratch.assign(3 * 65536, 0.0f);
    forestrender.isInstalled = 1;
}

// The flag makes a second call, or one without a successful start, do nothing. The unload notice
// is withdrawn before the entries are freed.
void ForestRender_Shutdown(void) {
    if (!forestrender.isInstalled) return;
    Direct3D_RemoveStateSetter(D3DGROUP_TEXTURESTAGE, &forestrender.nStageA);
    Direct3D_RemoveStateSetter(D3DGROUP_TEXTURESTAGE, &forestrender.nStageB);
    Direct3D_RemoveStateSetter(D3DGROUP_TEXTURESTAGE, &forestrender.nStageC);
    Direct3D_RemoveStateSetter(D3DGROUP_RENDERSTATE, &forestrender.nStatesL);
    Direct3D_RemoveStateSetter(D3DGROUP_RENDERSTATE, &forestrender.nStatesU);
    Direct3D_RemoveStateSetter(D3DGROUP_RENDERSTATE, &forestrender.nStatesN);
    Direct3DRender_RemoveSlots(&forestrender_tModelSlots);
    ForestRender_FreeAll();
    forestrender.avScratch.clear();
    forestrender.avScratch.shrink_to_fit();
    // The batches are forgotten, not drawn; pointers left here would make the first Reserve after
    // a new start flush a batch from the old session.
    forestrender.ptLit = forestrender.ptFlat = forestrender.ptSorted = nullptr;
    forestrender.isInstalled = 0;
}

// On, the level is chosen by distance and leaves are blended and sorted; off, the object's own
// level is used and leaves are drawn alpha tested in the order of the trees.
void ForestRender_SetHighQuality(int isOn) { forestrender.isHighQuality = isOn ? 1 : 0; }
// Decides whether new entries read their wind data; entries that already exist are not rebuilt.
void ForestRender_SetWind(int isOn) { forestrender.isWind = isOn ? 1 : 0; }
int ForestRender_IsHighQuality(void) { return forestrender.isHighQuality; }
int ForestRender_IsWind(void) { return forestrender.isWind; }
// Null is allowed and leaves the trees still.
void ForestRender_SetWindQuery(ForestWindQuery pfQuery) { forestrender.pfWind = pfQuery; }
// A density of 0 or less turns the fog off.
void ForestRender_SetFog(uint32 nColour, float vDensity) {
    forestrender.nFogColour = nColour;
    forestrender.vFogDensity = vDensity;
}
int32 ForestRender_GetModelCount(void) { return forestrender.nEntries; }
