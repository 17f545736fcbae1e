// The sky dome and the flat sky task types. The dome's geometry is fixed; only its colours change
// (with the flat sky's parameters or its keyframes), so a colour change refills the vertex buffer
// and nothing else. A dome made without a display keeps its colours and has no buffers.
#include "environment/sky.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/appcontext.h"
#include "base/file.h"
#include "base/mem.h"
#include "base/resource.h"
#include "environment/timekeys.h"
#include "platform/d3d8/d3d8.h"
#include "render/d3d/d3dstate.h"
#include "render/d3d/direct3d.h"
#include "render/display.h"
#include "render/qvertex.h"
#include "render/renderqueue.h"
#include "render/transcontext.h"
#include "task/qtasklist.h"
#include "world/world.h"

#define SKY_PI 3.14159265358979f

// State shared by the task types. The four type ids stay undefined until registration and the
// lists stay null. ptSkies holds the flat sky tasks for FlatSky_SetTimeAll, and ptCurrentDome is
// the dome whose buffers follow device loss and reset. tSun has a meaning only while isSun is set.
static struct {
    uint16 eSky, eLayer, eKey, eTask;
    ParamList *ptSkyList, *ptLayerList, *ptKeyList, *ptTaskList;
    QTaskList* ptSkies;
    SkyDome* ptCurrentDome;
    Vector3 tSun;
    int isSun;
} sky = {QTASK_TYPE_UNDEFINED, QTASK_TYPE_UNDEFINED, QTASK_TYPE_UNDEFINED, QTASK_TYPE_UNDEFINED, nullptr, nullptr,
         nullptr, nullptr, nullptr, nullptr, {0, 0, 0}, 0};

uint16 FlatSky_GetType(void) { return sky.eSky; }
uint16 FlatSkyLayer_GetType(void) { return sky.eLayer; }
uint16 FlatSkyKeyframe_GetType(void) { return sky.eKey; }
uint16 SkyTask_GetType(void) { return sky.eTask; }

// Gate for device work in this file: a dedicated server or a closed display gets domes without
// buffers and no sky drawing.
static int Sky_HasDisplay(void) { return Display_IsOpen() && !AppContext_IsDedicatedServer(); }

// Null withdraws the direction: isSun goes to 0, the old vector is no longer read, and the dome is
// drawn without a turn.
void SkyDome_SetSunDirection(const Vector3* ptDirection) {
    sky.isSun = ptDirection != nullptr;
    if (ptDirection) sky.tSun = *ptDirection;
}

/*
==============================================================================
SKY DOME
==============================================================================
*/

static float SkyDome_Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Clamps before converting, so that no component spills into its neighbour's byte, then truncates.
// {0.19, 0.3, 0.43} gives 48, 76 and 109, packed as 0x00304C6D. The top byte stays 0, which does
// no harm because the draw has blending and alpha test off.
static uint32 SkyDome_Pack(const float* av) {
    uint32 n = 0;
    for (int c = 0; c < 3; c++) n = (n << 8) | (uint32)(int32)(SkyDome_Clamp01(av[c]) * 255.0f);
    return n;
}

// Vertex layout, which SkyDome_BuildIndices relies on: 0 is the zenith, 1 to 300 are fifteen rings
// of 20 from the top down, and 301 to 320 are the skirt. The colours come from aavColour and
// vBandAngle, so both must be set before the buffers are filled.
void SkyDome_BuildVertices(const SkyDome* d, SkyDomeVertex* at) {
    const float vBand = d->vBandAngle;
    at[0] = {0.0f, 0.0f, SKYDOME_RADIUS, SkyDome_Pack(d->aavColour[0])};
    for (int k = 1; k <= 15; k++) {
        // Ring k stands 90 - 6k degrees above the horizon: 84 for ring 1, 0 for ring 15.
        float e = SKY_PI / 2 - (float)k * SKY_PI / 30;
        const float(*A)[3];
        float m;
        // A points at four rows of colours, the pair at the upper limit of the zone and the pair
        // at its lower limit, and m runs from 0 to 1 between them. Above the band, rows 0 and 1
        // blend into 2 and 3. With a band of 90 degrees the divisor here would be zero, but ring 1
        // at 84 degrees already takes the other branch.
        if (e >= vBand) {
            A = &d->aavColour[0];
            m = 1.0f - (e - vBand) / (SKY_PI / 2 - vBand);
        } else {
            A = &d->aavColour[2];
            // Within the band, rows 2 and 3 blend into 4 and 5 over its upper half; the lower half
            // keeps the bottom colours unmixed. With a band of 22.5 degrees, ring 12 at 18 degrees
            // has vD = 18 / 11.25 - 1 = 0.6 and m = 0.4, while ring 14 at 6 degrees has m = 1.
            float vD = e >= vBand / 2 ? e / (vBand / 2) - 1.0f : 0.0f;
            m = 1.0f - vD;
        }
        for (int j = 0; j < 20; j++) {
            // The weight h is 1 at heading 0, 0 at the opposite side (j = 10) and 0.9 at j = 19,
            // so the colours run round the ring and meet without a seam. The second colour of a
            // pair is therefore on the dome's +x side, the first on its -x side.
            float a = (float)j * SKY_PI / 10, h = std::fabs(1.0f - (float)j * 0.1f);
            float av[3];
            for (int c = 0; c < 3; c++) {
                float vUpper = A[0][c] + (A[1][c] - A[0][c]) * h, vLower = A[2][c] + (A[3][c] - A[2][c]) * h;
                av[c] = vUpper + (vLower - vUpper) * m;
            }
            at[1 + (k - 1) * 20 + j] = {std::cos(a) * std::cos(e) * SKYDOME_RADIUS,
                                        std::sin(a) * std::cos(e) * SKYDOME_RADIUS, std::sin(e) * SKYDOME_RADIUS,
                                        SkyDome_Pack(av)};
        }
    }
    // The skirt repeats the horizon ring's x, y and colour and only drops z, so the view below the
    // horizon is filled with the horizon's colours.
    for (int j = 0; j < 20; j++) {
        at[301 + j] = at[281 + j];
        at[301 + j].z = -4000.0f;
    }
}

// Writes 1860 indices: a cap of 20 triangles and 15 bands of 40. SKYDOME_TRIANGLES must agree with
// that total of 620. All triangles wind the same way, which matters because the draw culls by
// winding.
void SkyDome_BuildIndices(uint16* an) {
    int n = 0;
    // The cap triangle that closes the first ring, from its last vertex (20) back to its first
    // (1).
    an[n++] = 0, an[n++] = 20, an[n++] = 1;
    for (int j = 1; j < 20; j++) an[n++] = 0, an[n++] = (uint16)j, an[n++] = (uint16)(j + 1);
    // Band k joins ring k to the ring below (ring 16 is the skirt).
    for (int k = 1; k <= 15; k++) {
        // Ring k starts at vertex 1 + 20(k - 1): band 1 joins 1 and 21, band 15 joins 281 and 301,
        // the skirt.
        int nUpper = 1 + (k - 1) * 20, nLower = nUpper + 20;
        for (int j = 0; j < 20; j++) {
            // The modulo joins the last vertex of a ring to its first, so the band closes.
            int j2 = (j + 1) % 20;
            an[n++] = (uint16)(nUpper + j), an[n++] = (uint16)(nLower + j), an[n++] = (uint16)(nLower + j2);
            an[n++] = (uint16)(nUpper + j), an[n++] = (uint16)(nLower + j2), an[n++] = (uint16)(nUpper + j2);
        }
    }
}

// Writes the current colours and band into whichever buffers exist. Without buffers it does
// nothing, which lets colours be set on a dome that has no display; they take effect when
// SkyDome_CreateOn calls this later.
static void SkyDome_Fill(SkyDome* d) {
    BYTE* pb = nullptr;
    if (d->ptVertices && d->ptVertices->Lock(0, 0, &pb, 0) == D3D_OK) {
        SkyDomeVertex at[SKYDOME_VERTICES];
        SkyDome_BuildVertices(d, at);
        // Position and colour are copied separately, 12 bytes and then 4, to give the layout that
        // D3DFVF_XYZ | D3DFVF_DIFFUSE asks for whatever padding the struct has.
        for (int i = 0; i < SKYDOME_VERTICES; i++) {
            memcpy(pb + i * SKYDOME_VERTEX_BYTES, &at[i].x, 12);
            memcpy(pb + i * SKYDOME_VERTEX_BYTES + 12, &at[i].nColour, 4);
        }
        d->ptVertices->Unlock();
    }
    if (d->ptIndices && d->ptIndices->Lock(0, 0, &pb, 0) == D3D_OK) {
        uint16 an[SKYDOME_TRIANGLES * 3];
        SkyDome_BuildIndices(an);
        memcpy(pb, an, sizeof(an));
        d->ptIndices->Unlock();
    }
}

// Returns 1 when the dome has both buffers. Buffers that are already there are kept and not
// refilled, so a colour change has to go through SkyDome_SetColours.
int SkyDome_CreateOn(SkyDome* d, IDirect3DDevice8* ptDevice) {
    if (!ptDevice) return 0;
    if (d->ptVertices && d->ptIndices) return 1;
    const DWORD nUsage = D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC;
    // Buffers in the default pool must be released before the device can be reset, hence the lost
    // and reset callbacks. If the second creation fails the first buffer is released too, so the
    // dome ends up with both or neither.
    if (ptDevice->CreateVertexBuffer(SKYDOME_VERTICES * SKYDOME_VERTEX_BYTES, nUsage, D3DFVF_XYZ | D3DFVF_DIFFUSE,
                                     D3DPOOL_DEFAULT, &d->ptVertices) != D3D_OK ||
        ptDevice->CreateIndexBuffer(SKYDOME_TRIANGLES * 3 * 2, nUsage, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &d->ptIndices) !=
            D3D_OK) {
        SkyDome_Release(d);  // drawn again after the next reset
        return 0;
    }
    SkyDome_Fill(d);
    return 1;
}

// Clearing the pointers makes a second call harmless and tells SkyDome_CreateOn to make the
// buffers again. The colours and band stay in the dome for that refill.
void SkyDome_Release(SkyDome* d) {
    if (d->ptVertices) d->ptVertices->Release();
    if (d->ptIndices) d->ptIndices->Release();
    d->ptVertices = nullptr;
    d->ptIndices = nullptr;
}

// The caller owns the dome and ends it with SkyDome_Delete. The newest dome becomes the one that
// the device callbacks serve.
SkyDome* SkyDome_New(void) {
    SkyDome* d = static_cast<SkyDome*>(MEM_ALLOC((int32)sizeof(SkyDome), 8));
    memset(d, 0, sizeof(*d));
    // Colours and band come before SkyDome_CreateOn, which builds the vertices from them at once.
    // The memset has already made the buffer pointers null, as SkyDome_CreateOn tests them.
    for (auto& av : d->aavColour) av[0] = av[1] = av[2] = 1.0f;
    d->vBandAngle = SKY_PI / 8;
    if (Sky_HasDisplay()) SkyDome_CreateOn(d, Direct3D_GetDevice());
    sky.ptCurrentDome = d;
    return d;
}

void SkyDome_Delete(SkyDome* d) {
    if (!d) return;
    SkyDome_Release(d);
    // The callbacks must not reach freed memory. A different, newer dome stays current.
    if (sky.ptCurrentDome == d) sky.ptCurrentDome = nullptr;
    Mem_Free(d);
}

// Does not touch vBandAngle; a caller that changes the band sets it first, since the refill here
// reads it.
void SkyDome_SetColours(SkyDome* d, const float* avTop, const float* avMiddle1, const float* avMiddle2,
                        const float* avBottom1, const float* avBottom2) {
    // The top colour fills both rows of its pair, so the zenith has one colour whatever the
    // heading. The other pairs are in the order first, second that SkyDome_BuildVertices indexes.
    const float* aav[6] = {avTop, avTop, avMiddle1, avMiddle2, avBottom1, avBottom2};
    for (int i = 0; i < 6; i++) memcpy(d->aavColour[i], aav[i], sizeof(d->aavColour[i]));
    SkyDome_Fill(d);
}

// Does nothing without a device or either buffer, so a frame between device loss and reset passes
// quietly.
void SkyDome_DrawOn(SkyDome* d, IDirect3DDevice8* ptDevice) {
    if (!d || !ptDevice || !d->ptVertices || !d->ptIndices) return;
    // Turns the dome so that its +x side, which carries the second colours, points against the
    // horizontal part of the sun vector. For (1, 0) atan2 gives 90 degrees and the turn is 180,
    // which takes +x to -x.
    float vTurn = sky.isSun ? std::atan2(sky.tSun.vX, sky.tSun.vY) + SKY_PI / 2 : 0.0f;
    // The dome is a background: with depth test and depth writes off it covers what is already
    // drawn and hides nothing drawn later, so it has to come first. Fog and lighting are off so
    // that the vertex colours arrive unchanged.
    const struct {
        D3DRENDERSTATETYPE e;
        DWORD n;
    } atStates[] = {
        {D3DRS_ALPHABLENDENABLE, 0}, {D3DRS_FOGENABLE, 0},      {D3DRS_ZENABLE, 0},        {D3DRS_ZWRITEENABLE, 0},
        {D3DRS_SPECULARENABLE, 0},   {D3DRS_LIGHTING, 0},       {D3DRS_CULLMODE, D3DCULL_CCW}, {D3DRS_DITHERENABLE, 1},
        {D3DRS_ALPHATESTENABLE, 0},  {D3DRS_COLORVERTEX, 1},
    };
    for (const auto& s : atStates) ptDevice->SetRenderState(s.e, s.n);
    // SELECTARG2 takes the second argument, the diffuse vertex colour, alone. Stage 1 is disabled
    // so that no texture stage left by an earlier draw is mixed in.
    ptDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    ptDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    ptDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    ptDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    ptDevice->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    ptDevice->SetTexture(0, nullptr);
    // A rotation about z with a uniform scale. The translation row stays zero, so the dome is
    // centred on the origin.
    const float c = std::cos(vTurn) * SKY_SCALE, s = std::sin(vTurn) * SKY_SCALE;
    D3DMATRIX tWorld;
    memset(&tWorld, 0, sizeof(tWorld));
    tWorld.m[0][0] = c, tWorld.m[0][1] = -s;
    tWorld.m[1][0] = s, tWorld.m[1][1] = c;
    tWorld.m[2][2] = SKY_SCALE;
    tWorld.m[3][3] = 1.0f;
    ptDevice->SetTransform(D3DTS_WORLD, &tWorld);
    ptDevice->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    ptDevice->SetStreamSource(0, d->ptVertices, SKYDOME_VERTEX_BYTES);
    ptDevice->SetIndices(d->ptIndices, 0);
    ptDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, SKYDOME_VERTICES, 0, SKYDOME_TRIANGLES);
    // A bound buffer is referenced by the device. Unbinding drops those references, so that
    // SkyDome_Release can really free the buffers before a reset.
    ptDevice->SetStreamSource(0, nullptr, 0);
    ptDevice->SetIndices(nullptr, 0);
    // The dome set its states, buffers and shader on the device itself: the renderer's cache and
    // state groups forget what they remember (the next mesh would keep depth testing off, or draw
    // from the dome's buffers).
    Direct3D_ForgetState();
}

void SkyDome_Draw(SkyDome* d) { SkyDome_DrawOn(d, Direct3D_GetDevice()); }

// Releases the buffers but keeps the dome, whose stored colours SkyDome_OnReset needs to fill the
// new ones.
static void SkyDome_OnLost(void) {
    if (sky.ptCurrentDome) SkyDome_Release(sky.ptCurrentDome);
}
static void SkyDome_OnReset(void) {
    if (sky.ptCurrentDome && Sky_HasDisplay()) SkyDome_CreateOn(sky.ptCurrentDome, Direct3D_GetDevice());
}

// Pairs with SkyDome_RemoveDeviceCallbacks, which passes the same two functions to take them out
// again.
void SkyDome_DeviceCallbacks(void) {
    Direct3D_AddLostCallback(SkyDome_OnLost);
    Direct3D_AddResetCallback(SkyDome_OnReset);
}
void SkyDome_RemoveDeviceCallbacks(void) {
    Direct3D_RemoveLostCallback(SkyDome_OnLost);
    Direct3D_RemoveResetCallback(SkyDome_OnReset);
}

/*
==============================================================================
FLAT SKY
==============================================================================
*/

static void FlatSky_ApplyColours(FlatSky* p) {
    if (p->ptDome) SkyDome_SetColours(p->ptDome, p->avTop, p->avMiddle1, p->avMiddle2, p->avBottom1, p->avBottom2);
}

// Blends the five colours between the keyframes around vTime and writes them over the task's own
// fields, so keyed colours replace those set as parameters. Without a keyframe the time is stored
// and the colours stay.
void FlatSky_SetTime(FlatSky* p, float vTime) {
    p->vCurrentTime = vTime;
    // The offset of vTime lets the search read the time from a record type it does not know.
    TimeKeys k = TimeKeys_Find(&p->tObj.tQObj.tQTask, sky.eKey, (int32)offsetof(FlatSkyKeyframe, vTime), vTime);
    if (!k.ptBefore) return;
    const FlatSkyKeyframe* a = reinterpret_cast<const FlatSkyKeyframe*>(k.ptBefore);
    // With no later key both ends are the same record, so the blend yields that key's colours
    // whatever vBlend is.
    const FlatSkyKeyframe* b = k.ptAfter ? reinterpret_cast<const FlatSkyKeyframe*>(k.ptAfter) : a;
    TimeKeys_Lerp(p->avTop, a->avTop, b->avTop, k.vBlend, 3);
    TimeKeys_Lerp(p->avMiddle2, a->avMiddle2, b->avMiddle2, k.vBlend, 3);
    TimeKeys_Lerp(p->avMiddle1, a->avMiddle1, b->avMiddle1, k.vBlend, 3);
    TimeKeys_Lerp(p->avBottom2, a->avBottom2, b->avBottom2, k.vBlend, 3);
    TimeKeys_Lerp(p->avBottom1, a->avBottom1, b->avBottom1, k.vBlend, 3);
    FlatSky_ApplyColours(p);
}

// The list exists only between registration and unregistration of the type; outside that the call
// does nothing.
void FlatSky_SetTimeAll(float vTime) {
    if (!sky.ptSkies) return;
    for (int32 i = 0; i < sky.ptSkies->nCount; i++) FlatSky_SetTime(reinterpret_cast<FlatSky*>(sky.ptSkies->aptQTask[i]), vTime);
}

static void FlatSky_CreateHandler(QTask* ptQTask, void*) {
    FlatSky* p = reinterpret_cast<FlatSky*>(ptQTask);
    // The world is remembered so that the delete handler takes the object out of the same world it
    // was added to, even if the current world has changed since.
    p->ptWorld = World_ptCurrentWorld;
    if (p->ptWorld) World_AddAlwaysDrawn(p->ptWorld, &p->tObj);
    p->ptDome = SkyDome_New();
    p->vZPos = 5.0f;
    p->vDistance = 100.0f;
    p->vFogAmount = 0.5f;
    p->avFogColour[0] = p->avFogColour[1] = p->avFogColour[2] = 0.0f;
    p->vDomeAngle = 15.0f;
    const float avBlue[3] = {0.19f, 0.3f, 0.43f};
    // Five equal colours make a plain dome. The dome itself was created white and takes these on
    // the next FlatSky_ApplyColours.
    for (float* av : {p->avTop, p->avMiddle2, p->avMiddle1, p->avBottom2, p->avBottom1}) memcpy(av, avBlue, sizeof(avBlue));
    p->isSnapColours = 0;
    p->vCurrentTime = 0.0f;
    QTaskList_Add(sky.ptSkies, ptQTask);
}

static void FlatSky_DeleteHandler(QTask* ptQTask) {
    FlatSky* p = reinterpret_cast<FlatSky*>(ptQTask);
    // Leaving the list first keeps FlatSky_SetTimeAll from visiting a task whose dome is gone.
    QTaskList_RemoveIfPresent(sky.ptSkies, ptQTask);
    SkyDome_Delete(p->ptDome);
    p->ptDome = nullptr;
    if (p->ptWorld) World_RemoveAlwaysDrawn(&p->tObj, p->ptWorld);
}

static void FlatSky_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    FlatSky* p = reinterpret_cast<FlatSky*>(ptQTask);
    Display_SetClearColour((int32)(p->avFogColour[0] * 255.0f), (int32)(p->avFogColour[1] * 255.0f),
                           (int32)(p->avFogColour[2] * 255.0f));
    // Snapping copies the first colour over the second in the middle and bottom pairs, which
    // removes the variation round the horizon. The fields themselves are overwritten, so switching
    // it off later does not bring the old second colours back.
    if (p->isSnapColours) {
        memcpy(p->avBottom2, p->avBottom1, sizeof(p->avBottom2));
        memcpy(p->avMiddle2, p->avMiddle1, sizeof(p->avMiddle2));
    }
    // Degrees to radians: 15 becomes about 0.262. It must precede FlatSky_ApplyColours, which
    // rebuilds the vertices with this band.
    if (p->ptDome) p->ptDome->vBandAngle = p->vDomeAngle * SKY_PI / 180.0f;
    FlatSky_ApplyColours(p);
}

// Finds the part of the view above the cloud plane's far edge and covers it with 13 rows of two
// screen points, so avScreen needs room for 52 floats. It projects two points of the far edge,
// takes the line through them as an axis and measures the view's corners against it. Returns 0
// when there is nothing to cover.
int FlatSky_BuildStrip(const FlatSky* p, const TransContext* c, const RenderViewClip* v, float* avScreen) {
    // Metres to world units, 4096 to the metre: the default height of 5 is 20480. The plane is
    // placed relative to the camera, so its clouds do not come closer as the camera moves.
    const float d = p->vDistance * 4096.0f, z = p->vZPos * 4096.0f;
    const float* ax = c->afAxes;
    // The camera's horizontal frame; straight up or down looks along +x.
    float fx = ax[6], fy = ax[7], l = std::sqrt(fx * fx + fy * fy);
    if (l > 0.0f) fx /= l, fy /= l;
    else fx = 1.0f, fy = 0.0f;
    float as[2][2];
    for (int k = 0; k < 2; k++) {
        float sgn = k ? -1.0f : 1.0f;
        // P = d f +- d right + z up, right = (-f.y, f.x, 0).
        float P[3] = {d * fx - sgn * d * fy, d * fy + sgn * d * fx, z};
        // The rows of afAxes are the view's x, y and depth directions; the dot products give the
        // point in view space.
        float X = P[0] * ax[0] + P[1] * ax[1] + P[2] * ax[2], Y = P[0] * ax[3] + P[1] * ax[4] + P[2] * ax[5];
        float Z = P[0] * ax[6] + P[1] * ax[7] + P[2] * ax[8];
        // Both ends must lie at least 0.1 m in front of the camera, or the division below would
        // blow up or mirror the point. The negated test also rejects a NaN.
        if (!(Z >= 409.6f)) return 0;
        as[k][0] = c->vCentreX + c->vScaleX * X / Z;
        as[k][1] = c->vCentreY + c->vScaleY * Y / Z;
    }
    float mx = (as[0][0] + as[1][0]) * 0.5f, my = (as[0][1] + as[1][1]) * 0.5f;
    float ex = as[1][0] - as[0][0], ey = as[1][1] - as[0][1], el = std::sqrt(ex * ex + ey * ey);
    if (!(el > 0.0f)) return 0;
    ex /= el, ey /= el;
    // (px, py) is the edge direction turned by a quarter, pointing to the sky side; a is measured
    // along the edge from its midpoint and b away from it.
    const float px = ey, py = -ex;
    float aLow = 100000.0f, aHigh = -100000.0f, bHigh = -1.0f;
    const float aavCorner[4][2] = {{v->vLeft, v->vTop}, {v->vRight, v->vTop}, {v->vLeft, v->vBottom}, {v->vRight, v->vBottom}};
    for (const auto& k : aavCorner) {
        float a = (k[0] - mx) * ex + (k[1] - my) * ey, b = (k[0] - mx) * px + (k[1] - my) * py;
        // The limit keeps the strip's width bounded when the edge's position on screen is extreme.
        a = a < -100000.0f ? -100000.0f : (a > 100000.0f ? 100000.0f : a);
        aLow = a < aLow ? a : aLow;
        aHigh = a > aHigh ? a : aHigh;
        bHigh = b > bHigh ? b : bHigh;
    }
    if (bHigh < 0.0f) return 0;  // the whole view lies on the ground side of the far edge
    // For a 640 x 480 view with a level edge at y = 240, a spans -320 to 320 and bHigh is 240, so
    // the rows lie 20.02 apart, from the edge to 240.24 above it. The factor 1.001 pushes the
    // strip just past the view so that no gap shows at its border.
    for (int k = 0; k <= 12; k++) {
        float b = (float)k * bHigh * 1.001f / 12.0f;
        float* pv = &avScreen[k * 4];
        pv[0] = mx + px * b + ex * aLow * 1.001f, pv[1] = my + py * b + ey * aLow * 1.001f;
        pv[2] = mx + px * b + ex * aHigh * 1.001f, pv[3] = my + py * b + ey * aHigh * 1.001f;
    }
    return 1;
}

// Reverses the projection: sends a ray through each strip point to the cloud plane and derives
// texture coordinates and fading from where it hits. It must get the same task and view that
// FlatSky_BuildStrip used.
void FlatSky_BuildLayer(const FlatSky* p, const FlatSkyLayer* l, const TransContext* c, const float* avScreen,
                        QVertex* atOut) {
    const float d = p->vDistance * 4096.0f, z = p->vZPos * 4096.0f;
    // Depth at which fading starts: the far edge for a fog amount of 0, 0.1 m for 1. With the
    // defaults, d = 409600 and n = 204595.2 less, which is 205004.8.
    const float n = d - (d - 409.6f) * p->vFogAmount;
    const float* ax = c->afAxes;
    for (int i = 0; i < FLATSKY_STRIP_VERTICES; i++) {
        float x = avScreen[i * 2], y = avScreen[i * 2 + 1];
        float X = (x - c->vCentreX) / c->vScaleX, Y = (y - c->vCentreY) / c->vScaleY;
        float w[3];
        for (int k = 0; k < 3; k++) w[k] = X * ax[k] + Y * ax[3 + k] + ax[6 + k];
        // The view ray's depth is 1, so its scale to the plane is the hit's view depth.
        float vDist = w[2] > 1e-6f ? z / w[2] : 1e30f;
        // World offset from the camera times the scale, plus the scroll. At the default scale of
        // 0.0001 one texture repeat covers 10000 units, about 2.44 m.
        float u = w[0] * vDist * l->vScale + l->vOffsetX, vv = w[1] * vDist * l->vScale + l->vOffsetY;
        float f = 1.0f;
        // Opacity falls from 1 at n to 0 at d, linearly in 1 / vDist, which is itself linear
        // across the screen for a plane. With the defaults a depth of 300000 gives about 0.37.
        // Below a fog amount of 0.01 there is no fading, because n is then so close to d that the
        // divisor nearly vanishes.
        if (!(vDist < n) && !(p->vFogAmount < 0.01f)) {
            f = (n - n * d / vDist) / (n - d);
            f = f < 0.0f ? 0.0f : (f > 0.999f ? 0.999f : f);
        }
        atOut[i] = {x, y, 16.0f * vDist, u, vv, l->vAlpha * f, l->avColour[0], l->avColour[1], l->avColour[2]};
    }
}

// The frame's draw: the dome, then each cloud layer as one strip over the part of the view above
// the cloud plane's far edge.
static void FlatSky_EnterHandler(QTask* ptQTask, void*) {
    FlatSky* p = reinterpret_cast<FlatSky*>(ptQTask);
    if (!Sky_HasDisplay()) return;
    // The dome comes first because it ignores depth and would paint over the clouds. It needs no
    // active view context, while the layers below do.
    SkyDome_Draw(p->ptDome);
    if (!TransContext_IsActive()) return;
    const TransContext* c = TransContext_GetActive();
    float avScreen[FLATSKY_STRIP_VERTICES * 2];
    if (!FlatSky_BuildStrip(p, c, &RenderQueue_GetCurrentView()->tClipNode, avScreen)) return;
    for (QTask* q = QTask_GetFirstChildOfType(ptQTask, sky.eLayer); q; q = QTask_GetNextSiblingOfType(q, sky.eLayer)) {
        const FlatSkyLayer* l = reinterpret_cast<const FlatSkyLayer*>(q);
        QVertex at[FLATSKY_STRIP_VERTICES];
        FlatSky_BuildLayer(p, l, c, avScreen, at);
        // A layer whose texture is not loaded still registers its strip, with no texture set.
        QVertex_SetStripTexture(l->isLoaded ? &l->tTexture : nullptr);
        QVertex_SetStripPalette(nullptr);
        QVertexStrip tStrip = {0, QVERTEX_ALPHA | QVERTEX_VERTEXALPHA | QVERTEX_WRAP | QVERTEX_LINEAR, -1,
                               FLATSKY_STRIP_VERTICES, at};
        QVertex_RegisterStrip(&tStrip);
    }
}

static void FlatSky_RunHandler(QTask* ptQTask) {
    // The layers scroll on the flat sky's own tick: the event is passed on to them here.
    for (QTask* c = QTask_GetFirstChildOfType(ptQTask, sky.eLayer); c; c = QTask_GetNextSiblingOfType(c, sky.eLayer))
        QTask_TriggerOptionalQTaskEventNoContext(c, QTASK_EVENT_RUN);
}

// Stands in for the octree's register and remove handlers, since the flat sky is in the world's
// always-drawn list instead.
static void FlatSky_NoRegister(QTask*, void*) {}

/*
==============================================================================
LAYERS, KEYFRAMES AND THE PLACEHOLDER
==============================================================================
*/

static void FlatSkyLayer_CreateHandler(QTask* ptQTask, void*) {
    FlatSkyLayer* p = reinterpret_cast<FlatSkyLayer*>(ptQTask);
    // tTexture may be used or freed only while isLoaded is set, so the flag is cleared before
    // anything else.
    p->isLoaded = 0;
    p->zLoadedName[0] = p->zTextureName[0] = '\0';
    p->vScale = 0.0001f;
    p->vSpeedX = p->vSpeedY = p->vOffsetX = p->vOffsetY = 0.0f;
    p->vAlpha = 1.0f;
    p->avColour[0] = p->avColour[1] = p->avColour[2] = 1.0f;
}

static void FlatSkyLayer_DeleteHandler(QTask* ptQTask) {
    FlatSkyLayer* p = reinterpret_cast<FlatSkyLayer*>(ptQTask);
    if (p->isLoaded && !AppContext_IsDedicatedServer()) Texture_Free(&p->tTexture);
    p->isLoaded = 0;
}

// Into 0 .. 1 (a speed of any size wraps in one step).
static float FlatSkyLayer_Wrap(float v) { return v - std::floor(v); }

static void FlatSkyLayer_RunHandler(QTask* ptQTask) {
    FlatSkyLayer* p = reinterpret_cast<FlatSkyLayer*>(ptQTask);
    // A whole step of a repeating texture is invisible, so wrapping changes nothing on screen and
    // keeps the offset small enough for float precision. 0.95 + 0.1 becomes 0.05, and -0.25
    // becomes 0.75.
    p->vOffsetX = FlatSkyLayer_Wrap(p->vOffsetX + p->vSpeedX);
    p->vOffsetY = FlatSkyLayer_Wrap(p->vOffsetY + p->vSpeedY);
}

static void FlatSkyLayer_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    FlatSkyLayer* p = reinterpret_cast<FlatSkyLayer*>(ptQTask);
    for (float& v : p->avColour) v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    // Keeps what follows the last slash or backslash, so "art/cloud" becomes
    // "MISSION:textures/cloud". Running this again on the result gives the same name, which
    // matters because the handler can run many times on one record.
    const char* zLast = p->zTextureName;
    for (const char* s = p->zTextureName; *s; s++)
        if (*s == '/' || *s == '\\') zLast = s + 1;
    // At most 255 characters: a longer name is cut, never written past the field.
    char zName[FLATSKY_NAME_SIZE * 2];
    // zLast points into zTextureName, so the name is composed in a separate buffer and copied back
    // afterwards.
    snprintf(zName, sizeof(zName), "%s%s", "MISSION:textures/", zLast);
    if (p->zTextureName[0] == '\0') zName[0] = '\0';  // no name stays no name
    zName[FLATSKY_NAME_SIZE - 1] = '\0';
    memcpy(p->zTextureName, zName, FLATSKY_NAME_SIZE);
    // The texture is loaded only when the name differs from the one remembered at the last update;
    // changing the colour or speed does not load it again.
    if (p->zTextureName[0] && strcmp(p->zTextureName, p->zLoadedName) != 0) {
        // After a failure the field holds the message itself, which the next update prefixes like
        // a file name. Searching for the text inside the name catches this and restores the plain
        // message.
        if (strstr(p->zTextureName, "File not found") ||
            (!Resource_Exists(p->zTextureName) && !File_Exists(p->zTextureName))) {
            snprintf(p->zTextureName, sizeof(p->zTextureName), "File not found");
        } else {
            if (p->isLoaded) Texture_Free(&p->tTexture);
            p->isLoaded = 0;
            if (!AppContext_IsDedicatedServer() && Texture_Load(p->zTextureName, &p->tTexture, nullptr)) p->isLoaded = 1;
            else snprintf(p->zTextureName, sizeof(p->zTextureName), "File not found");
        }
    }
    memcpy(p->zLoadedName, p->zTextureName, sizeof(p->zLoadedName));
}

// A new key is white at time 0. It has no behaviour of its own; FlatSky_SetTime reads its fields.
static void FlatSkyKeyframe_CreateHandler(QTask* ptQTask, void*) {
    FlatSkyKeyframe* p = reinterpret_cast<FlatSkyKeyframe*>(ptQTask);
    for (float* av : {p->avTop, p->avMiddle2, p->avMiddle1, p->avBottom2, p->avBottom1}) av[0] = av[1] = av[2] = 1.0f;
    p->vTime = 0.0f;
}
static void FlatSkyKeyframe_Nothing(QTask*) {}
static void FlatSkyKeyframe_NothingContext(QTask*, void*) {}

// Adds the object to the always-drawn list, but its enter handler is empty: the two values are
// kept as parameters and draw nothing here.
static void SkyTask_CreateHandler(QTask* ptQTask, void*) {
    SkyTask* p = reinterpret_cast<SkyTask*>(ptQTask);
    p->vGammaRotation = p->vZDisplacement = 0.0f;
    if (World_ptCurrentWorld) World_AddAlwaysDrawn(World_ptCurrentWorld, &p->tObj);
}
static void SkyTask_DeleteHandler(QTask* ptQTask) {
    if (World_ptCurrentWorld) World_RemoveAlwaysDrawn(&reinterpret_cast<SkyTask*>(ptQTask)->tObj, World_ptCurrentWorld);
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/

// The five dome colours of a record, in the order of the parameter lists.
#define SKY_DOME_COLOURS(Record)                                                         \
    PARAM_FIELD("SkyDome Top Colour", RGB, Record, avTop, PARAM_FLAGS_ALL),              \
    PARAM_FIELD("SkyDome Middle Colour 1", RGB, Record, avMiddle1, PARAM_FLAGS_ALL),     \
    PARAM_FIELD("SkyDome Middle Colour 2", RGB, Record, avMiddle2, PARAM_FLAGS_ALL),     \
    PARAM_FIELD("SkyDome Bottom Colour 1", RGB, Record, avBottom1, PARAM_FLAGS_ALL),     \
    PARAM_FIELD("SkyDome Bottom Colour 2", RGB, Record, avBottom2, PARAM_FLAGS_ALL)

// Heights and distances are in metres and the dome angle in degrees; the code that uses them
// converts. The type named in a row must match its field, as the field is reached through the
// table.
static const ParamField sky_atSkyFields[] = {
    PARAM_FIELD_RANGE("Fog Amount", Real32, FlatSky, vFogAmount, PARAM_FLAGS_ALL, 0.0, 1.0),
    PARAM_FIELD("Z Pos", Real32, FlatSky, vZPos, PARAM_FLAGS_ALL),
    PARAM_FIELD("Distance", Real32, FlatSky, vDistance, PARAM_FLAGS_ALL),
    PARAM_FIELD("Fog Color", RGB, FlatSky, avFogColour, PARAM_FLAGS_ALL),
    PARAM_FIELD("SkyDome Snap Colours", Bool8, FlatSky, isSnapColours, PARAM_FLAGS_ALL),
    PARAM_FIELD_RANGE("SkyDome Angle", Degrees, FlatSky, vDomeAngle, PARAM_FLAGS_ALL, 0.0, 90.0),
    SKY_DOME_COLOURS(FlatSky),
};

// The speeds are texture repeats per run event, so a range of -1 to 1 already covers a full repeat
// in either direction.
static const ParamField sky_atLayerFields[] = {
    PARAM_FIELD("Texture File Name", String256, FlatSkyLayer, zTextureName, PARAM_FLAGS_ALL),
    PARAM_FIELD("Scale", Real32, FlatSkyLayer, vScale, PARAM_FLAGS_ALL),
    PARAM_FIELD_RANGE("X Speed", Real32, FlatSkyLayer, vSpeedX, PARAM_FLAGS_ALL, -1.0, 1.0),
    PARAM_FIELD_RANGE("Y Speed", Real32, FlatSkyLayer, vSpeedY, PARAM_FLAGS_ALL, -1.0, 1.0),
    PARAM_FIELD_RANGE("Alpha", Real32, FlatSkyLayer, vAlpha, PARAM_FLAGS_ALL, 0.0, 1.0),
    PARAM_FIELD("Color", RGB, FlatSkyLayer, avColour, PARAM_FLAGS_ALL),
};

// The colour rows come from the same macro as the flat sky's, so this record must name its five
// colour fields alike.
static const ParamField sky_atKeyFields[] = {
    SKY_DOME_COLOURS(FlatSkyKeyframe),
    PARAM_FIELD("Time", Real32, FlatSkyKeyframe, vTime, PARAM_FLAGS_ALL),
};

static const ParamField sky_atTaskFields[] = {
    PARAM_FIELD("Z Displacement", Real32, SkyTask, vZDisplacement, PARAM_FLAGS_ALL),
    PARAM_FIELD("Gamma Rotation", Angle, SkyTask, vGammaRotation, PARAM_FLAGS_ALL),
};

// Needs the DynCubeObj type and the update event to exist already, since it takes their ids here.
// Run it before any flat sky is created: the create handler adds the task to the list made at the
// end.
void FlatSky_RegisterTaskType(void) {
    const uint16 eUpdate = TaskParams_GetUpdateInternalDataEvent();
    const QTaskHandlerRow atSky[] = {
        {QTASK_EVENT_CREATE, FlatSky_CreateHandler},
        {QTASK_EVENT_DELETE, FlatSky_DeleteHandler},
        {QTASK_EVENT_ENTER, FlatSky_EnterHandler},
        {QTASK_EVENT_RUN, FlatSky_RunHandler},
        {eUpdate, FlatSky_UpdateInternalDataHandler},
        {DynCubeObj_GetRegisterEvent(), FlatSky_NoRegister},  // never in the octree
        {DynCubeObj_GetRemoveEvent(), FlatSky_NoRegister},
    };
    const TaskTypeDesc tSky = {"FlatSky", (int32)sizeof(FlatSky), DynCubeObj_GetType(),
                               TASKTYPEDESC_TABLE(sky_atSkyFields), TASKTYPEDESC_TABLE(atSky), TASKFILES_SAVE_ALL,
                               &sky.ptSkyList};
    sky.eSky = TaskTypeDesc_Register(&tSky);
    // An environment map draws the sky as a frame does (the event exists once the engine hub made it).
    int32 eDrawEnvmap = QTask_FindEvent("DrawEnvmap", 1);
    if (eDrawEnvmap >= 0)
        QTask_LinkQTaskEventHandler(sky.eSky, (uint16)eDrawEnvmap, FlatSky_EnterHandler, __FILE__, __LINE__);
    const QTaskHandlerRow atLayer[] = {
        {QTASK_EVENT_CREATE, FlatSkyLayer_CreateHandler},
        {QTASK_EVENT_DELETE, FlatSkyLayer_DeleteHandler},
        {eUpdate, FlatSkyLayer_UpdateInternalDataHandler},
        {QTASK_EVENT_RUN, FlatSkyLayer_RunHandler},
    };
    const TaskTypeDesc tLayer = {"FlatSkyLayer", (int32)sizeof(FlatSkyLayer), QTask_GetBaseType(),
                                 TASKTYPEDESC_TABLE(sky_atLayerFields), TASKTYPEDESC_TABLE(atLayer),
                                 TASKFILES_SAVE_INHERITED, &sky.ptLayerList};
    sky.eLayer = TaskTypeDesc_Register(&tLayer);
    sky.ptSkies = QTaskList_New(64);
}

// The list pointer is cleared after the free, because FlatSky_SetTimeAll tests it for null.
void FlatSky_UnregisterTaskType(void) {
    QTaskList_Free(sky.ptSkies);
    sky.ptSkies = nullptr;
    TaskTypeDesc_Unregister(&sky.eLayer);
    TaskTypeDesc_Unregister(&sky.eSky);
}

void FlatSkyKeyframe_RegisterTaskType(void) {
    const QTaskHandlerRow at[] = {
        {QTASK_EVENT_CREATE, FlatSkyKeyframe_CreateHandler},
        {QTASK_EVENT_DELETE, FlatSkyKeyframe_Nothing},
        {QTASK_EVENT_RUN, FlatSkyKeyframe_Nothing},
        {TaskParams_GetUpdateInternalDataEvent(), FlatSkyKeyframe_NothingContext},
    };
    const TaskTypeDesc tDesc = {"FlatSkyKeyframe", (int32)sizeof(FlatSkyKeyframe), QTask_GetBaseType(),
                                TASKTYPEDESC_TABLE(sky_atKeyFields), TASKTYPEDESC_TABLE(at), TASKFILES_SAVE_ALL,
                                &sky.ptKeyList};
    sky.eKey = TaskTypeDesc_Register(&tDesc);
}

void FlatSkyKeyframe_UnregisterTaskType(void) { TaskTypeDesc_Unregister(&sky.eKey); }

void SkyTask_RegisterTaskType(void) {
    const QTaskHandlerRow at[] = {
        {QTASK_EVENT_CREATE, SkyTask_CreateHandler},
        {QTASK_EVENT_DELETE, SkyTask_DeleteHandler},
        {QTASK_EVENT_ENTER, FlatSkyKeyframe_NothingContext},
        {TaskParams_GetUpdateInternalDataEvent(), FlatSkyKeyframe_NothingContext},
    };
    const TaskTypeDesc tDesc = {"SkyTask", (int32)sizeof(SkyTask), DynCubeObj_GetType(),
                                TASKTYPEDESC_TABLE(sky_atTaskFields), TASKTYPEDESC_TABLE(at), TASKFILES_SAVE_INHERITED,
                                &sky.ptTaskList};
    sky.eTask = TaskTypeDesc_Register(&tDesc);
}

void SkyTask_UnregisterTaskType(void) { TaskTypeDesc_Unregister(&sky.eTask); }
