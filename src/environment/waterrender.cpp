// The water renderer: the per-draw mesh of a water square (recursive edge splitting from the two
// triangles of the square, with geomorphing of new vertices), its upload into the module's dynamic
// buffers and the draw with one of three vertex shaders. Invariant: the vertex count never passes
// WATERRENDER_MAX_VERTICES, the index count WATERRENDER_MAX_INDICES and the stack
// WATERRENDER_MAX_STACK; a split that would pass one of them is not made.
#include "environment/waterrender.h"

#include <cmath>
#include <cstring>

#include "base/error.h"
#include "environment/dirlight.h"
#include "environment/envmap.h"
#include "environment/globallight.h"
#include "platform/d3d8/d3dx8.h"
#include "render/d3d/d3dstate.h"
#include "render/d3d/direct3d.h"
#include "render/lightsource.h"
#include "render/rendermode.h"
#include "render/texture.h"
#include "render/transcontext.h"

// Turns a water square into triangles that are fine near the camera and coarse far away, and draws
// them through Direct3D 8. A registered render method takes the camera from the active context and
// passes it to WaterRender_DrawOn, which builds the mesh in the module's arrays, copies it into
// two dynamic buffers, sets states and constants and issues one draw call. Everything passes
// through one static record, so a second build overwrites the first. Positions are relative to the
// camera, which therefore sits at the origin. The device objects follow the device callbacks;
// without the buffers nothing is drawn.
#define WATERRENDER_MIN_EDGE2 4194304.0f  // edges of 2048 units (0.5 m) or less are never split
#define WATERRENDER_SHADERS 3

// Data of a vertex that the shaders do not need. It lives in an array parallel to atVertex,
// because that array is copied byte for byte into the vertex buffer.
struct WaterExtra {
    // Bits: 1 and 4 for beyond the two sides in x, 2 and 8 for those in y, 16 alone for nearer
    // than the near plane.
    int32 nCode;   // frustum outcode
    float vDepth;  // view depth
};

// The high quality's shared steps: E (vertex to eye) in r3, the lit diffuse colour D in r5,
// c = E . N in r6.w; then the Fresnel weight F in r9.w and 1 - F in r10.w (oD0 written); then the
// specular term times F in r4.
#define WATERRENDER_HIGH_LIGHT                                                                         \
    "dp3 r2.w, v0, v0\nrsq r2.w, r2.w\nmul r3, -v0, r2.wwww\ndp3 r4.w, v1, c8\nmul r5, c9, r4.wwww\n" \
    "mul r5, r5, c20\nadd r5, r5, c10\ndp3 r6.w, r3, v1\n"
// With c = E . N the fifth power of 1 - c comes from two squarings and one more product, so F =
// 0.0203672 + 0.979633 x (1 - c)^5. Looking straight at the surface (c = 1) F is about 0.02, at a
// grazing angle (c = 0) it is 1. oD0.w is (1 - F) x fade, the share of the background that the
// blending lets through.
#define WATERRENDER_HIGH_FRESNEL                                                                      \
    "sub r7.w, c5.z, r6.w\nmul r8.w, r7.w, r7.w\nmul r8.w, r8.w, r8.w\nmul r8.w, r8.w, r7.w\n"       \
    "mad r9.w, r8.w, c14.y, c14.x\nmov oD0.xyz, r9.wwww\nsub r10.w, c5.z, r9.w\nmul oD0.w, r10.w, v2.x\n"
// The half vector of eye and sun directions, normalised, against the normal. The product is
// limited to 0 from below, then three squarings and one multiplication raise it to the ninth
// power.
#define WATERRENDER_HIGH_SPECULAR                                                                   \
    "add r0, r3, c8\ndp3 r1.w, r0, r0\nrsq r1.w, r1.w\nmul r0, r0, r1.wwww\ndp3 r1.w, r0, v1\n"     \
    "max r1.w, r1.w, c5.x\nmul r2.w, r1.w, r1.w\nmul r2.w, r2.w, r2.w\nmul r2.w, r2.w, r2.w\n"      \
    "mul r2.w, r2.w, r1.w\nmul r4, c21, r2.wwww\nmul r4, r4, c9\nmul r4, r4, r9.wwww\n"

// Inputs: v0 position relative to the camera, v1 normal, v2.x depth fade. WaterRender_DrawOn
// computes the index from the quality and the map's kind, so the order matters. The constants come
// from WaterRender_SetConstants, and a register changed there has to change here too.
static const char* const waterrender_azShader[WATERRENDER_SHADERS] = {
    // Normal quality: lit colour, planar texture, sphere-mapped reflection texture.
    "vs.1.0\n"
    "m4x4 oPos, v0, c0\n"
    "dp3 r0.w, v1, c8\n"
    "mad r1, r0.wwww, c9, c10\n"
    "dp3 r2.w, v0, c4\n"
    "exp r2, -r2.w\n"
    "mov oFog, r2.w\n"
    "sub r3, v0, c7\n"
    "mul oT0, r3, c13\n"
    "dp3 r4.w, v0, v0\n"
    "rsq r4.w, r4.w\n"
    "mul r5, v0, r4.wwww\n"
    "dp3 r6.w, r5, v1\n"
    "add r1.w, r6.w, c6.x\n"
    "mov oD0, r1\n"
    "add r7.w, r6.w, r6.w\n"
    "mad r8, -r7.wwww, v1, r5\n"
    "mad oT1, r8, c11, c12\n",
    // High quality, plain map: fog of the integer part of the exponent, planar coordinates.
    "vs.1.0\nm4x4 oPos, v0, c0\ndp3 r0.w, v0, c4\nexpp r1, r0.w\nrcp oFog, r1.x\n" WATERRENDER_HIGH_LIGHT
    "sub oT0.xy, v0, c7\n" WATERRENDER_HIGH_FRESNEL WATERRENDER_HIGH_SPECULAR "mad oD1, r5, r10.wwww, r4\n",
    // High quality, cube map: c limited by the reflection cosine, the reflected ray with y and z
    // exchanged, the colour fading with the depth.
    "vs.1.0\nm4x4 oPos, v0, c0\ndp4 r0.w, v0, c4\nexp r1, -r0.w\nmov oFog, r1.w\n" WATERRENDER_HIGH_LIGHT
    "max r6.w, r6.w, c14.z\nadd r7.w, r6.w, r6.w\nmad r8, r7.wwww, v1, -r3\nmov oT0.x, r8.x\nmov oT0.y, r8.z\n"
    "mov oT0.z, r8.y\n" WATERRENDER_HIGH_FRESNEL WATERRENDER_HIGH_SPECULAR
    "mad r4, r5, r10.wwww, r4\nsub r11.w, c5.z, v2.x\nmul oD1, r4, r11.wwww\n",
};

// Shared by the build, the draw and the state setters. The vertex, index and statistics pointers
// handed out by the getters show the latest build until the next one.
static struct WaterRenderState {
    int32 nQuality = WATERRENDER_QUALITY_NORMAL;
    int32 nMethod = -1;
    int32 anSetter[3] = {-1, -1, -1};  // texture stages, blending, render states
    IDirect3DDevice8* ptDevice;
    IDirect3DVertexBuffer8* ptVertices;
    IDirect3DIndexBuffer8* ptIndices;
    DWORD anShader[WATERRENDER_SHADERS];
    WaterVertex atVertex[WATERRENDER_MAX_VERTICES];
    WaterExtra atExtra[WATERRENDER_MAX_VERTICES];
    // Corner indices of triangles still to be examined, in 16 bits, so the vertex limit must stay
    // within 65536.
    uint16 anStack[WATERRENDER_MAX_STACK][3];
    uint16 anIndex[WATERRENDER_MAX_INDICES];
    int32 nStack;
    float vNormalSign;
    WaterRenderStats tStats;
    const WaterRenderInfo* ptInfo;  // of the current build
    const WaterRenderCamera* ptCamera;
    IDirect3DDevice8* ptDrawDevice;  // of the state setups
    Texture* ptSplash;
} waterrender;

int32 WaterRender_GetQuality(void) { return waterrender.nQuality; }
int32 WaterRender_GetMethodIndex(void) { return waterrender.nMethod; }
const WaterVertex* WaterRender_GetVertices(void) { return waterrender.atVertex; }
const uint16* WaterRender_GetIndices(void) { return waterrender.anIndex; }
const WaterRenderStats* WaterRender_GetStats(void) { return &waterrender.tStats; }
IDirect3DDevice8* WaterRender_GetDevice(void) {
    return waterrender.ptDevice ? waterrender.ptDevice : Direct3D_GetDevice();
}
Texture* WaterRender_GetSplashTexture(void) { return waterrender.ptSplash; }
void WaterRender_SetSplashTexture(Texture* ptTexture) { waterrender.ptSplash = ptTexture; }

// Cube textures make the high quality; the highest is never supported.
static int32 WaterRender_MaxQualityOn(IDirect3DDevice8* d) {
    D3DCAPS8 tCaps{};
    if (!d || d->GetDeviceCaps(&tCaps) != D3D_OK) return WATERRENDER_QUALITY_NORMAL;
    return (tCaps.TextureCaps & D3DPTEXTURECAPS_CUBEMAP) ? WATERRENDER_QUALITY_HIGH : WATERRENDER_QUALITY_NORMAL;
}

int32 WaterRender_GetMaxQuality(void) { return WaterRender_MaxQualityOn(Direct3D_GetDevice()); }
// More than a question: it stores the level, limited to what the device can do, and returns the
// highest level available.
int32 WaterRender_IsSupported(int32 nLevel) { return WaterRender_SetQualityOn(Direct3D_GetDevice(), nLevel); }
int32 WaterRender_SetQuality(int32 nRequested) { return WaterRender_IsSupported(nRequested); }

// The return value is the device's maximum, not the level stored: a request above it stores the
// maximum, a negative one stores 0.
int32 WaterRender_SetQualityOn(IDirect3DDevice8* d, int32 nRequested) {
    int32 nMax = WaterRender_MaxQualityOn(d);
    int32 n = nRequested < nMax ? nRequested : nMax;
    waterrender.nQuality = n < 0 ? 0 : n;
    return nMax;
}

/*
==============================================================================
THE MESH
==============================================================================
*/

// The morph of an edge from a to b, or a negative value when it is not split.
static float WaterRender_SplitMorph(const WaterVertex* a, const WaterVertex* b) {
    float d[3] = {b->x - a->x, b->y - a->y, b->z - a->z};
    float L2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    if (!(L2 > WATERRENDER_MIN_EDGE2)) return -1.0f;
    // The camera is the origin, so t marks the point of the line nearest to it, limited to the
    // edge. L2 cannot be 0 here because of the test above.
    float t = -(d[0] * a->x + d[1] * a->y + d[2] * a->z) / L2;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    float n[3] = {a->x + t * d[0], a->y + t * d[1], a->z + t * d[2]};
    float D2 = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    float vDetail = waterrender.ptInfo->vDetail;
    // The edge is split when it is longer than vDetail times its distance from the camera;
    // comparing squares avoids the roots. The answer rests on the two end vertices alone, so both
    // triangles at a shared edge come to the same decision, apart from rounding.
    float vLimit = vDetail * vDetail * D2;
    if (!(L2 > vLimit)) return -1.0f;
    // The camera on the edge itself: fully morphed.
    if (!(vLimit > 0.0f)) return 1.0f;
    // Example: vDetail 0.5, distance 8000 and length 5000 give vLimit 16000000 and L2 25000000, so
    // m = (1.5625 - 1) x 0.3 = 0.17. A new vertex thus starts at the middle of its edge when the
    // split first appears and reaches its sampled place when L2 is about 4.3 times the limit,
    // which hides the change of detail.
    float m = (L2 / vLimit - 1.0f) * 0.3f;
    return m < 1.0f ? m : 1.0f;
}

static void WaterRender_Outcode(int32 n) {
    const WaterVertex* v = &waterrender.atVertex[n];
    const float* a = waterrender.ptCamera->afAxes;
    float x = a[0] * v->x + a[1] * v->y + a[2] * v->z;
    float y = a[3] * v->x + a[4] * v->y + a[5] * v->z;
    float z = a[6] * v->x + a[7] * v->y + a[8] * v->z;
    int32 c = 0;
    // Nearer than the near plane the side tests are left out: with a negative z the limits change
    // sign and a point could lie beyond both sides at once.
    if (z < waterrender.ptCamera->vNear) c = 16;
    else {
        float X = z * waterrender.ptCamera->vTanX, Y = z * waterrender.ptCamera->vTanY;
        c = (x < -X ? 1 : 0) | (y < -Y ? 2 : 0) | (x > X ? 4 : 0) | (y > Y ? 8 : 0);
    }
    waterrender.atExtra[n].nCode = c;
}

// Samples vertex n at its x, y (relative to the camera) with its view depth.
static void WaterRender_Sample(int32 n) {
    WaterVertex* v = &waterrender.atVertex[n];
    const float* c = waterrender.ptInfo->avCentre;
    float vDepth = 0.0f;
    Vector3 tNormal;
    // The camera's height relative to the centre is -c[2], and its depth below the surface is at
    // the same time the height of the surface above the camera, that is the vertex z. Example: a
    // centre 4096 units below the camera (c[2] = -4096) with a wave of +200 gives 200 - 4096 =
    // -3896.
    waterrender.ptInfo->pfSample(&vDepth, &v->vFade, &tNormal, v->x - c[0], v->y - c[1], -c[2],
                                 waterrender.atExtra[n].vDepth);
    v->z = vDepth;
    v->nx = tNormal.vX, v->ny = tNormal.vY, v->nz = tNormal.vZ;
}

static void WaterRender_Finish(int32 n, int32 a, int32 b, float m) {
    WaterVertex* v = &waterrender.atVertex[n];
    const float s = waterrender.vNormalSign;
    // The sign has to be applied before the blend, since the parents' normals already carry it.
    v->nx *= s, v->ny *= s, v->nz *= s;
    if (m < 1.0f) {
        const WaterVertex* A = &waterrender.atVertex[a];
        const WaterVertex* B = &waterrender.atVertex[b];
        float* pv = &v->x;
        const float *pa = &A->x, *pb = &B->x;
        // The seven floats from x on are position, normal and fade, so they must stay adjacent in
        // WaterVertex. m = 0 leaves the middle of the edge, a larger m moves towards the sampled
        // surface.
        for (int k = 0; k < 7; k++) {
            float mid = (pa[k] + pb[k]) * 0.5f;
            pv[k] = mid + m * (pv[k] - mid);
        }
    }
    // Comes after the blend, which can still move z.
    WaterRender_Outcode(n);
}

static int WaterRender_IsCulled(int32 a, int32 b, int32 c) {
    const WaterExtra* e = waterrender.atExtra;
    // A bit left by the AND means that all three corners lie outside the same plane, so the
    // triangle cannot be seen. Corners outside different planes keep it, since it may cross the
    // view.
    return (e[a].nCode & e[b].nCode & e[c].nCode) != 0;
}

// Dropping a culled triangle here drops its whole subdivision too. There is no test for room:
// WaterRender_Refine makes sure of it before splitting.
static void WaterRender_Push(int32 a, int32 b, int32 c) {
    if (WaterRender_IsCulled(a, b, c)) return;
    uint16* p = waterrender.anStack[waterrender.nStack++];
    p[0] = (uint16)a, p[1] = (uint16)b, p[2] = (uint16)c;
    if (waterrender.nStack > waterrender.tStats.nMaxStack) waterrender.tStats.nMaxStack = waterrender.nStack;
}

static void WaterRender_Emit(int32 a, int32 b, int32 c) {
    if (WaterRender_IsCulled(a, b, c) || waterrender.tStats.nIndices + 3 > WATERRENDER_MAX_INDICES) return;
    uint16* p = &waterrender.anIndex[waterrender.tStats.nIndices];
    p[0] = (uint16)a, p[1] = (uint16)b, p[2] = (uint16)c;
    waterrender.tStats.nIndices += 3;
}

// The middle vertex of edge (a, b), sampled and morphed.
static int32 WaterRender_Middle(int32 a, int32 b, float m) {
    // The slot was reserved by the test in WaterRender_Refine. Middle vertices are not shared
    // between the triangles on both sides of an edge: the neighbour makes its own copy by the same
    // calculation.
    int32 n = waterrender.tStats.nVertices++;
    const WaterVertex* A = &waterrender.atVertex[a];
    const WaterVertex* B = &waterrender.atVertex[b];
    WaterVertex* v = &waterrender.atVertex[n];
    v->x = (A->x + B->x) * 0.5f, v->y = (A->y + B->y) * 0.5f, v->z = (A->z + B->z) * 0.5f;
    // Taken as linear along the edge; the corner depths it starts from ignore the height of the
    // waves.
    waterrender.atExtra[n].vDepth = (waterrender.atExtra[a].vDepth + waterrender.atExtra[b].vDepth) * 0.5f;
    WaterRender_Sample(n);
    WaterRender_Finish(n, a, b, m);
    return n;
}

static void WaterRender_Refine(void) {
    while (waterrender.nStack > 0) {
        const uint16* p = waterrender.anStack[--waterrender.nStack];
        // Copied out, because the pushes below write over the slot just popped.
        const int32 t[3] = {p[0], p[1], p[2]};
        float am[3];
        int32 nSplits = 0;
        for (int k = 0; k < 3; k++) {
            am[k] = WaterRender_SplitMorph(&waterrender.atVertex[t[k]], &waterrender.atVertex[t[(k + 1) % 3]]);
            nSplits += am[k] >= 0.0f;
        }
        // Room for the new vertices and the children (one more child than splits).
        if (nSplits == 0 || waterrender.tStats.nVertices + nSplits > WATERRENDER_MAX_VERTICES ||
            waterrender.nStack + nSplits + 1 > WATERRENDER_MAX_STACK) {
            // Fine enough, or no room left: the triangle goes out at its present size.
            WaterRender_Emit(t[0], t[1], t[2]);
            continue;
        }
        int32 mid[3] = {-1, -1, -1};
        for (int k = 0; k < 3; k++)
            if (am[k] >= 0.0f) mid[k] = WaterRender_Middle(t[k], t[(k + 1) % 3], am[k]);
        // Three corner triangles and the one between the middles, all turning the same way as the
        // parent so that culling treats them alike.
        if (nSplits == 3) {
            WaterRender_Push(t[0], mid[0], mid[2]);
            WaterRender_Push(mid[0], t[1], mid[1]);
            WaterRender_Push(mid[2], mid[1], t[2]);
            WaterRender_Push(mid[0], mid[1], mid[2]);
            continue;
        }
        // Rotate so that edge 0 (from a to b) is split; c is the opposite corner.
        int r = mid[0] >= 0 ? 0 : (mid[1] >= 0 ? 1 : 2);
        // With two splits the split edges have to be r and r + 1. If edges 0 and 2 are split, the
        // search finds r = 0 and this step turns it to 2, so that ab is the middle of edge 2 and
        // bc that of edge 0.
        if (nSplits == 2 && mid[(r + 2) % 3] >= 0) r = (r + 2) % 3;
        const int32 a = t[r], b = t[(r + 1) % 3], c = t[(r + 2) % 3];
        const int32 ab = mid[r], bc = mid[(r + 1) % 3];
        if (nSplits == 1) {
            WaterRender_Push(a, ab, c);
            WaterRender_Push(ab, b, c);
        } else {  // edges ab and bc split
            WaterRender_Push(ab, b, bc);
            // The rest of the triangle is the quad a, ab, bc, c, cut along the diagonal from a to
            // bc.
            WaterRender_Push(a, ab, bc);
            WaterRender_Push(a, bc, c);
        }
    }
}

void WaterRender_BuildMesh(const WaterRenderInfo* ptInfo, const WaterRenderCamera* ptCamera) {
    waterrender.ptInfo = ptInfo;
    waterrender.ptCamera = ptCamera;
    waterrender.tStats = {};
    // Stays -1 until a draw has gone through, so a build alone can be told from a draw.
    waterrender.tStats.nShader = -1;
    waterrender.nStack = 0;
    const float* c = ptInfo->avCentre;
    float vDepth = 0.0f, vFade = 0.0f;
    Vector3 tNormal;
    // One sample at the camera's own x, y tells on which side of the waves it is: a negative depth
    // is above. The whole mesh uses this answer, for the normals as well as for culling and
    // texture stages.
    ptInfo->pfSample(&vDepth, &vFade, &tNormal, -c[0], -c[1], -c[2], 0.0f);
    waterrender.tStats.isAbove = vDepth < 0.0f;
    waterrender.vNormalSign = waterrender.tStats.isAbove ? 1.0f : -1.0f;
    const float H = ptInfo->vHalfSize;
    const float* f = &ptCamera->afAxes[6];
    for (int32 j = 0; j < 4; j++) {
        WaterVertex* v = &waterrender.atVertex[j];
        // Bit 0 of j chooses the side in x, bit 1 the side in y: corner 1 is (+H, -H), corner 2 is
        // (-H, +H).
        v->x = c[0] + ((j & 1) ? H : -H);
        v->y = c[1] + ((j & 2) ? H : -H);
        // Uses the flat centre height, since the wave height comes only from the sample that needs
        // this depth.
        waterrender.atExtra[j].vDepth = f[0] * v->x + f[1] * v->y + f[2] * c[2];
        WaterRender_Sample(j);
        WaterRender_Finish(j, j, j, 1.0f);
    }
    waterrender.tStats.nVertices = 4;
    // Both halves turn the same way and share the edge between corners 1 and 2.
    WaterRender_Push(0, 1, 2);
    WaterRender_Push(3, 2, 1);
    WaterRender_Refine();
}

/*
==============================================================================
DEVICE OBJECTS AND STATES
==============================================================================
*/

static int WaterRender_IsSoftware(IDirect3DDevice8* d) {
    // Buffers, shaders and the draw have to agree on software processing, so all of them ask here.
    // A device other than the main one counts as hardware.
    return d == Direct3D_GetDevice() && Direct3D_IsMixedProcessing() && !Direct3D_IsVertexShaders();
}

static void WaterRender_Check(HRESULT h, int nLine) {
    if (h == D3D_OK) return;
    Error_Fatal("%s\n\nDirectX error message: %s\nFile: %s Line: %d", "Error occured in d3d water renderer",
                Direct3D_GetErrorName(h), __FILE__, nLine);
}

void WaterRender_CreateDeviceObjectsOn(IDirect3DDevice8* d) {
    // Two callbacks lead here; an existing vertex buffer makes the call do nothing.
    if (!d || waterrender.ptVertices) return;
    waterrender.ptDevice = d;
    const int isSoftware = WaterRender_IsSoftware(d);
    // Dynamic use is what permits the discarding locks in WaterRender_DrawOn. Buffers of the
    // default pool do not survive a device reset, hence the release on the lost callback.
    const DWORD nUsage = D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC | (isSoftware ? D3DUSAGE_SOFTWAREPROCESSING : 0);
    WaterRender_Check(d->CreateVertexBuffer(WATERRENDER_MAX_VERTICES * WATERRENDER_VERTEX_BYTES, nUsage, 0,
                                           D3DPOOL_DEFAULT, &waterrender.ptVertices),
                      __LINE__);
    WaterRender_Check(d->CreateIndexBuffer(WATERRENDER_MAX_INDICES * 2, nUsage, D3DFMT_INDEX16, D3DPOOL_DEFAULT,
                                          &waterrender.ptIndices),
                      __LINE__);
    // Three floats of position, three of normal and one of fade: 28 bytes, which the layout of
    // WaterVertex and the stride have to match.
    static const DWORD anDeclaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(1, D3DVSDT_FLOAT3),
                                          D3DVSD_REG(2, D3DVSDT_FLOAT1), D3DVSD_END()};
    for (int32 n = 0; n < WATERRENDER_SHADERS; n++) {
        ID3DXBuffer *ptCode = nullptr, *ptErrors = nullptr;
        const char* z = waterrender_azShader[n];
        D3DXAssembleShader(z, (UINT)strlen(z), 0, nullptr, &ptCode, &ptErrors);
        if (!ptCode) {
            Error_Fatal("Fatal error in vertex shader:\n%s",
                        ptErrors ? static_cast<const char*>(ptErrors->GetBufferPointer()) : "");
            if (ptErrors) ptErrors->Release();
            continue;
        }
        WaterRender_Check(d->CreateVertexShader(anDeclaration, static_cast<const DWORD*>(ptCode->GetBufferPointer()),
                                                &waterrender.anShader[n], isSoftware ? D3DUSAGE_SOFTWAREPROCESSING : 0),
                          __LINE__);
        ptCode->Release();
        if (ptErrors) ptErrors->Release();
    }
}

void WaterRender_CreateDeviceObjects(void) { WaterRender_CreateDeviceObjectsOn(Direct3D_GetDevice()); }

void WaterRender_ReleaseDeviceObjects(void) {
    IDirect3DDevice8* d = waterrender.ptDevice;
    // Handles and pointers are cleared on the way, so a repeated call finds nothing to release,
    // and the null vertex buffer lets the next creation go ahead.
    for (DWORD& n : waterrender.anShader)
        if (n && d) d->DeleteVertexShader(n), n = 0;
    if (waterrender.ptVertices) waterrender.ptVertices->Release();
    if (waterrender.ptIndices) waterrender.ptIndices->Release();
    waterrender.ptVertices = nullptr;
    waterrender.ptIndices = nullptr;
    waterrender.ptDevice = nullptr;
}

static void WaterRender_Stage(IDirect3DDevice8* d, DWORD s, const DWORD (*an)[2], int n) {
    for (int i = 0; i < n; i++) d->SetTextureStageState(s, (D3DTEXTURESTAGESTATETYPE)an[i][0], an[i][1]);
}

static void WaterRender_SetTextureStages(void*) {
    IDirect3DDevice8* d = waterrender.ptDrawDevice;
    if (waterrender.nQuality == WATERRENDER_QUALITY_NORMAL) {
        // Stage 0 multiplies the planar texture, which repeats, by the lit vertex colour and takes
        // its alpha from the vertex alone.
        static const DWORD an0[][2] = {
            {D3DTSS_MINFILTER, D3DTEXF_LINEAR}, {D3DTSS_MAGFILTER, D3DTEXF_LINEAR}, {D3DTSS_ADDRESSU, D3DTADDRESS_WRAP},
            {D3DTSS_ADDRESSV, D3DTADDRESS_WRAP}, {D3DTSS_MIPFILTER, D3DTEXF_POINT}, {D3DTSS_TEXCOORDINDEX, 0},
            {D3DTSS_ALPHAOP, D3DTOP_SELECTARG2}, {D3DTSS_ALPHAARG1, D3DTA_TEXTURE}, {D3DTSS_ALPHAARG2, D3DTA_DIFFUSE},
            {D3DTSS_COLOROP, D3DTOP_MODULATE}, {D3DTSS_COLORARG1, D3DTA_TEXTURE}, {D3DTSS_COLORARG2, D3DTA_DIFFUSE},
            {D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE}};
        static const DWORD an1[][2] = {
            {D3DTSS_MINFILTER, D3DTEXF_LINEAR}, {D3DTSS_MAGFILTER, D3DTEXF_LINEAR}, {D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP},
            {D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP}, {D3DTSS_MIPFILTER, D3DTEXF_POINT}, {D3DTSS_TEXCOORDINDEX, 1},
            {D3DTSS_ALPHAOP, D3DTOP_SELECTARG2}, {D3DTSS_ALPHAARG1, D3DTA_TEXTURE}, {D3DTSS_ALPHAARG2, D3DTA_CURRENT},
            {D3DTSS_COLOROP, D3DTOP_ADD}, {D3DTSS_COLORARG1, D3DTA_TEXTURE}, {D3DTSS_COLORARG2, D3DTA_SPECULAR},
            {D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE}};
        WaterRender_Stage(d, 0, an0, 13);
        WaterRender_Stage(d, 1, an1, 13);
        // Seen from below, stage 1 is switched off, which ends the stage chain there; from above
        // the chain ends at stage 2. This has to follow the tables, which switch stage 1 on.
        if (waterrender.tStats.isAbove) {
            d->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
            d->SetTextureStageState(2, D3DTSS_TEXCOORDINDEX, 2);
            d->SetTextureStageState(2, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        } else {
            d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        }
        return;
    }
    // Stage 0 multiplies the reflection map by F from oD0, stage 1 adds the water's own light from
    // oD1. Alpha stays that of the vertex.
    static const DWORD an0[][2] = {
        {D3DTSS_MINFILTER, D3DTEXF_LINEAR}, {D3DTSS_MAGFILTER, D3DTEXF_LINEAR}, {D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP},
        {D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP}, {D3DTSS_MIPFILTER, D3DTEXF_POINT}, {D3DTSS_TEXCOORDINDEX, 0},
        {D3DTSS_ALPHAOP, D3DTOP_SELECTARG1}, {D3DTSS_ALPHAARG1, D3DTA_DIFFUSE}, {D3DTSS_ALPHAARG2, D3DTA_TEXTURE},
        {D3DTSS_COLOROP, D3DTOP_MODULATE}, {D3DTSS_COLORARG1, D3DTA_DIFFUSE}, {D3DTSS_COLORARG2, D3DTA_TEXTURE},
        {D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE}};
    static const DWORD an1[][2] = {
        {D3DTSS_TEXCOORDINDEX, 1}, {D3DTSS_MINFILTER, D3DTEXF_LINEAR}, {D3DTSS_MAGFILTER, D3DTEXF_LINEAR},
        {D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP}, {D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP}, {D3DTSS_MIPFILTER, D3DTEXF_POINT},
        {D3DTSS_ALPHAOP, D3DTOP_SELECTARG1}, {D3DTSS_ALPHAARG1, D3DTA_CURRENT}, {D3DTSS_ALPHAARG2, D3DTA_TEXTURE},
        {D3DTSS_COLOROP, D3DTOP_ADD}, {D3DTSS_COLORARG1, D3DTA_SPECULAR}, {D3DTSS_COLORARG2, D3DTA_CURRENT},
        {D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE}};
    WaterRender_Stage(d, 0, an0, 13);
    WaterRender_Stage(d, 1, an1, 13);
    d->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
    d->SetTextureStageState(2, D3DTSS_TEXCOORDINDEX, 2);
    d->SetTextureStageState(2, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
}

static void WaterRender_SetBlendStates(void*) {
    IDirect3DDevice8* d = waterrender.ptDrawDevice;
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    const int isNormal = waterrender.nQuality == WATERRENDER_QUALITY_NORMAL;
    // Normal quality mixes by the vertex alpha. Above it the shader has already weighted its
    // colour, so it is added whole and the background is multiplied by (1 - F) x fade: with F =
    // 0.02 and fade 0.5 it keeps 0.49 of its brightness.
    d->SetRenderState(D3DRS_SRCBLEND, isNormal ? D3DBLEND_SRCALPHA : D3DBLEND_ONE);
    d->SetRenderState(D3DRS_DESTBLEND, isNormal ? D3DBLEND_INVSRCALPHA : D3DBLEND_SRCALPHA);
}

// The level's fog (the global light's first category) as the device wants it.
static void WaterRender_Fog(uint32* pnColour, float* pvDensity) {
    const GlobalLightTables* t = GlobalLight_GetTables();
    // The components have to lie in 0 to 1, as each one fills a byte: (1, 0.5, 0) becomes
    // 0xFF7F00. Without tables the fog is black with density 0.
    const float* c = t ? t->aavFogColour[0] : nullptr;
    *pnColour = c ? ((uint32)(c[0] * 255.0f) << 16 | (uint32)(c[1] * 255.0f) << 8 | (uint32)(c[2] * 255.0f)) : 0u;
    *pvDensity = t ? t->avFog[0] : 0.0f;
}

static void WaterRender_SetRenderStates(void*) {
    IDirect3DDevice8* d = waterrender.ptDrawDevice;
    D3DMATERIAL8 tMaterial{};
    tMaterial.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
    tMaterial.Ambient = {1.0f, 1.0f, 1.0f, 0.0f};
    d->SetMaterial(&tMaterial);
    d->SetRenderState(D3DRS_CLIPPING, 1);
    uint32 nFog = 0;
    float vDensity = 0.0f;
    WaterRender_Fog(&nFog, &vDensity);
    d->SetRenderState(D3DRS_FOGCOLOR, nFog);
    DWORD nDensity;
    // The state takes the bit pattern of the float, not its integer value.
    memcpy(&nDensity, &vDensity, 4);
    d->SetRenderState(D3DRS_FOGDENSITY, nDensity);
    d->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
    d->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_EXP);
    d->SetRenderState(D3DRS_FOGENABLE, Render_GetFogDistance() > 0.0f ? 1 : 0);
    d->SetRenderState(D3DRS_SPECULARENABLE, 0);
    // The mesh has one winding, so the side to be culled changes when it is seen from below.
    d->SetRenderState(D3DRS_CULLMODE, waterrender.tStats.isAbove ? D3DCULL_CW : D3DCULL_CCW);
    d->SetRenderState(D3DRS_COLORVERTEX, 0);
    d->SetRenderState(D3DRS_DITHERENABLE, 1);
    d->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    d->SetRenderState(D3DRS_ZENABLE, d == Direct3D_GetDevice() ? Direct3D_GetDepthBufferSetting() : 1);
    d->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    d->SetRenderState(D3DRS_LIGHTING, 0);
}

// The sun: the first directional light that has its dynamic light.
static const Dirlight* WaterRender_Sun(void) {
    for (int32 i = 0; i < Dirlight_GetCount(); i++)
        if (const Dirlight* p = Dirlight_GetLight(i))
            if (p->ptLight) return p;
    // Without a sun WaterRender_SetConstants leaves the light at zero, and of the lighting only
    // the ambient part remains.
    return nullptr;
}

static void WaterRender_SetConstants(IDirect3DDevice8* d, const WaterRenderInfo* ptInfo, float vWorldScale) {
    D3DMATRIX tView{}, tProjection{};
    WaterRender_Check(d->GetTransform(D3DTS_VIEW, &tView), __LINE__);
    WaterRender_Check(d->GetTransform(D3DTS_PROJECTION, &tProjection), __LINE__);
    // M = S x view x projection (row vectors); the shader's c0-c3 are M's columns.
    float M[4][4], V[4][4];
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) {
            float v = 0.0f;
            for (int k = 0; k < 4; k++) v += tView.m[r][k] * tProjection.m[k][c];
            V[r][c] = v;
        }
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) M[r][c] = V[r][c] * (r < 3 ? vWorldScale : 1.0f);
    float aav[4][4];
    // Transposed, because m4x4 forms each output component as a dot product with one register.
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) aav[r][c] = M[c][r];
    WaterRender_Check(d->SetVertexShaderConstant(0, aav, 4), __LINE__);
    float vFogDistance = Render_GetFogDistance();
    // c4 is the w column divided by the fog distance in scaled units (4096 per metre); the normal
    // and cube shaders raise 2 to the negative product. With a perspective w, a fog distance of
    // 200 and a vertex 100 m away give 0.5 and a factor of 2^-0.5 = 0.71. A distance of 0 gives
    // exponent 0 and factor 1, no fog.
    float vFog = vFogDistance > 0.0f ? 1.0f / (vFogDistance * 4096.0f * vWorldScale) : 0.0f;
    const float c4[4] = {aav[3][0] * vFog, aav[3][1] * vFog, aav[3][2] * vFog, aav[3][3] * vFog};
    const float c5[4] = {0.0f, 0.5f, 1.0f, 2.0f};
    // The normal shader subtracts from this the cosine between normal and eye direction: looking
    // straight at the surface the alpha is vAlpha, at a grazing angle vAlpha + 1.
    const float c6[4] = {ptInfo->vAlpha + 1.0f, 0.0f, 0.0f, 0.0f};
    const float c7[4] = {ptInfo->avCentre[0], ptInfo->avCentre[1], ptInfo->avCentre[2], 0.0f};
    // Zero stands when there is no sun. c20 and c21 then keep older values, which have no effect
    // because they are multiplied by c9.
    float c8[4] = {0, 0, 0, 0}, c9[4] = {0, 0, 0, 0};
    if (const Dirlight* s = WaterRender_Sun()) {
        c8[0] = s->tDirection.vX, c8[1] = s->tDirection.vY, c8[2] = s->tDirection.vZ;
        c9[0] = s->tFront.vX, c9[1] = s->tFront.vY, c9[2] = s->tFront.vZ;
        const float c20[4] = {ptInfo->avDiffuse[0], ptInfo->avDiffuse[1], ptInfo->avDiffuse[2], 0.0f};
        const float c21[4] = {ptInfo->avSpecular[0], ptInfo->avSpecular[1], ptInfo->avSpecular[2], 0.0f};
        d->SetVertexShaderConstant(20, c20, 1);
        d->SetVertexShaderConstant(21, c21, 1);
    }
    const GlobalLightTables* t = GlobalLight_GetTables();
    const float c10[4] = {t ? t->avSceneAmbient[0] : 0.0f, t ? t->avSceneAmbient[1] : 0.0f,
                          t ? t->avSceneAmbient[2] : 0.0f, 0.0f};
    const float c11[4] = {ptInfo->vEnvScale, ptInfo->vEnvScale, 0.0f, 0.0f};
    const float c12[4] = {0.5f, 0.5f, 0.0f, 1.0f};
    const float c13[4] = {ptInfo->vTextureScale, ptInfo->vTextureScale, 0.0f, 1.0f};
    const float c14[4] = {0.0203672f, 0.979633f, ptInfo->vReflectionLimit, 1.0f};
    // The place in the list is the register number minus 4, so a new entry must keep the order and
    // the count below.
    const float* ap[] = {c4, c5, c6, c7, c8, c9, c10, c11, c12, c13, c14};
    for (int i = 0; i < 11; i++) WaterRender_Check(d->SetVertexShaderConstant((DWORD)(4 + i), ap[i], 1), __LINE__);
}

static IDirect3DBaseTexture8* WaterRender_DeviceTexture(const Texture* t) {
    return t ? static_cast<IDirect3DBaseTexture8*>(t->ptDeviceTexture) : nullptr;
}

// Applies one of the water's setups: through the Direct3D mode's group when drawing on its device
// (forced for stages and render states, which depend on the camera side), else directly.
static void WaterRender_Apply(IDirect3DDevice8* d, D3DStateGroupId eGroup, int32 nSetter, D3DStateSetter pf,
                              int isForced) {
    if (d == Direct3D_GetDevice() && nSetter >= 0) {
        // Forgets the setter in force, so that the same one runs again; two bodies in a row can
        // differ in isAbove while sharing the setter.
        if (isForced) Direct3D_GetStateGroup(eGroup)->nCurrent = -1;
        Direct3D_ApplyStateSetter(eGroup, nSetter, nullptr);
    } else {
        pf(nullptr);
    }
}

void WaterRender_DrawOn(IDirect3DDevice8* d, const WaterRenderInfo* ptInfo, const WaterRenderCamera* ptCamera) {
    WaterRender_BuildMesh(ptInfo, ptCamera);
    int32 nShader = 0;
    if (waterrender.nQuality > WATERRENDER_QUALITY_NORMAL) {
        const Envmap* m = ptInfo->ptEnvmap;
        // Above the normal quality a body without a usable map is not drawn at all, though its
        // mesh has been built.
        if (!m || !m->isValid || !Envmap_HasTexture(m)) return;
        // A cube kind without its cube texture uses the plain shader, in line with the texture
        // choice further down.
        nShader = waterrender.nQuality + (m->nKind == ENVMAP_CUBE && m->ptCube ? 1 : 0);
        if (nShader >= WATERRENDER_SHADERS) nShader = WATERRENDER_SHADERS - 1;
    }
    if (!d || !waterrender.ptVertices || waterrender.tStats.nIndices == 0) return;
    BYTE* pb = nullptr;
    // The discard hands out fresh memory, so the upload need not wait for a draw still using the
    // old contents.
    if (waterrender.ptIndices->Lock(0, 0, &pb, D3DLOCK_DISCARD) != D3D_OK || !pb) return;
    memcpy(pb, waterrender.anIndex, (size_t)waterrender.tStats.nIndices * 2);
    WaterRender_Check(waterrender.ptIndices->Unlock(), __LINE__);
    const UINT nBytes = (UINT)waterrender.tStats.nVertices * WATERRENDER_VERTEX_BYTES;
    if (waterrender.ptVertices->Lock(0, nBytes, &pb, D3DLOCK_DISCARD) != D3D_OK || !pb) return;
    memcpy(pb, waterrender.atVertex, nBytes);
    WaterRender_Check(waterrender.ptVertices->Unlock(), __LINE__);
    const int isSoftware = WaterRender_IsSoftware(d);
    if (isSoftware) d->SetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, 1);
    // The setters get a null argument, so they find their device here.
    waterrender.ptDrawDevice = d;
    WaterRender_Apply(d, D3DGROUP_TEXTURESTAGE, waterrender.anSetter[0], WaterRender_SetTextureStages, 1);
    WaterRender_Apply(d, D3DGROUP_BLEND, waterrender.anSetter[1], WaterRender_SetBlendStates, 0);
    WaterRender_Apply(d, D3DGROUP_RENDERSTATE, waterrender.anSetter[2], WaterRender_SetRenderStates, 1);
    if (d == Direct3D_GetDevice() && Direct3D_GetClipOnSetter() >= 0)
        Direct3D_ApplyStateSetter(D3DGROUP_CLIPPING, Direct3D_GetClipOnSetter(), nullptr);
    WaterRender_SetConstants(d, ptInfo, ptCamera->vWorldScale);
    if (waterrender.nQuality == WATERRENDER_QUALITY_NORMAL) {
        d->SetTexture(0, WaterRender_DeviceTexture(ptInfo->aptTexture[0]));
        d->SetTexture(1, WaterRender_DeviceTexture(ptInfo->aptTexture[1]));
    } else {
        // A cube map reflects through its cube texture; without one its face 0 as a plain map.
        const Envmap* m = ptInfo->ptEnvmap;
        if (m->ptCube) d->SetTexture(0, m->ptCube);
        else d->SetTexture(0, m->aptFace[0]);
    }
    d->SetStreamSource(0, waterrender.ptVertices, WATERRENDER_VERTEX_BYTES);
    d->SetIndices(waterrender.ptIndices, 0);
    d->SetVertexShader(waterrender.anShader[nShader]);
    d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, (UINT)waterrender.tStats.nVertices, 0,
                            (UINT)waterrender.tStats.nIndices / 3);
    if (d == Direct3D_GetDevice()) Direct3D_ForgetState();  // the bindings above bypassed the cache
    if (isSoftware) d->SetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, 0);
    waterrender.tStats.nShader = nShader;
    waterrender.tStats.nDrawCalls++;
}

void WaterRender_Draw(void* pxInfo) {
    if (!TransContext_IsActive()) return;
    const TransContext* v = TransContext_GetActive();
    WaterRenderCamera t{};
    memcpy(t.afAxes, v->afAxes, sizeof(t.afAxes));
    t.vTanX = v->vTanX, t.vTanY = v->vTanY;
    int32 nLayer = v->nLayer == 0 ? 0 : 1;
    // Falls back to 0.1 m (409.6 units) when the layer has no positive near distance.
    t.vNear = TransContext_GetWorldNear(nLayer) > 0.0f ? TransContext_GetWorldNear(nLayer) : 4096.0f * 0.1f;
    t.vWorldScale = TRANSCONTEXT_RENDER_SCALE;
    WaterRender_DrawOn(Direct3D_GetDevice(), static_cast<const WaterRenderInfo*>(pxInfo), &t);
}

static int32 WaterRender_Method(void* pxInfo) {
    WaterRender_Draw(pxInfo);
    return 0;
}

void WaterRender_Init(void) {
    waterrender.nMethod = RenderMode_CreateMethod("DrawWater");
    RenderMode_SetMethodAll(waterrender.nMethod, WaterRender_Method);
    waterrender.anSetter[0] = Direct3D_AddStateSetter(D3DGROUP_TEXTURESTAGE, WaterRender_SetTextureStages);
    waterrender.anSetter[1] = Direct3D_AddStateSetter(D3DGROUP_BLEND, WaterRender_SetBlendStates);
    waterrender.anSetter[2] = Direct3D_AddStateSetter(D3DGROUP_RENDERSTATE, WaterRender_SetRenderStates);
    // Created and reset both build the objects, lost and released both drop them; the buffers must
    // be gone before a reset.
    Direct3D_AddCreatedCallback(WaterRender_CreateDeviceObjects);
    Direct3D_AddResetCallback(WaterRender_CreateDeviceObjects);
    Direct3D_AddLostCallback(WaterRender_ReleaseDeviceObjects);
    Direct3D_AddReleasedCallback(WaterRender_ReleaseDeviceObjects);
}

void WaterRender_Shutdown(void) {
    // The callbacks go first, so that none can build the objects again after the release.
    Direct3D_RemoveCreatedCallback(WaterRender_CreateDeviceObjects);
    Direct3D_RemoveResetCallback(WaterRender_CreateDeviceObjects);
    Direct3D_RemoveLostCallback(WaterRender_ReleaseDeviceObjects);
    Direct3D_RemoveReleasedCallback(WaterRender_ReleaseDeviceObjects);
    WaterRender_ReleaseDeviceObjects();
    Direct3D_RemoveStateSetter(D3DGROUP_TEXTURESTAGE, &waterrender.anSetter[0]);
    Direct3D_RemoveStateSetter(D3DGROUP_BLEND, &waterrender.anSetter[1]);
    Direct3D_RemoveStateSetter(D3DGROUP_RENDERSTATE, &waterrender.anSetter[2]);
    if (waterrender.nMethod >= 0) RenderMode_FreeMethod(waterrender.nMethod);
    waterrender.nMethod = -1;
}
