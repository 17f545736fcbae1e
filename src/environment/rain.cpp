// Rain and snow: the per-tick simulation of the drop pattern, and the per-frame ring of probed
// columns, vertex build and sorted cell draws. Invariant: the ring of 12 x 12 probed columns is
// stored four times in the 24 x 24 grid (shifted by 12 in x, in y and both), so any 10 x 10
// window that starts inside the ring is contiguous.
#include "environment/rain.h"

#include <cmath>
#include <cstring>

#include "app/random.h"
#include "app/tasktypedesc.h"
#include "base/error.h"
#include "platform/d3d8/d3d8.h"
#include "render/d3d/d3dstate.h"
#include "render/d3d/direct3d.h"
#include "render/display.h"
#include "render/renderqueue.h"
#include "render/rendermode.h"
#include "render/sortrender.h"
#include "render/texture.h"
#include "render/transcontext.h"
#include "task/qtasklist.h"
#include "world/world.h"
#include "world/worldquery.h"

// The low-level vertex writer Rain_PutVertex has to match this format byte for byte: 12 bytes of
// position, 4 of colour and 8 of texture coordinates, 24 in total.
#define RAIN_FVF 0x142u  // position, diffuse colour, one texture coordinate pair
// Fall distance per new drop. Rain adds 2048 a tick: the first update after a zero balance spawns
// 6 drops (1843.2) and carries 204.8, the next has 2252.8 and spawns 7.
#define RAIN_SPAWN_STEP 307.2f
#define RAIN_FALL 2048.0f
#define SNOW_FALL 204.8f
#define RAIN_OUT_OF_TREE_CAPACITY 16

static struct {
    uint16 eType;
    Rain* ptCurrent;
    int32 isEnabled;
    RandomState tRandom;  // the rain's own sequence
    float aavJitter[RAIN_MAX_QUADS][3];
    QTaskList* ptOwnList;  // the out-of-tree list of a world that had none
} rain = {QTASK_TYPE_UNDEFINED, nullptr, 1, {}, {}, nullptr};

uint16 Rain_GetType(void) { return rain.eType; }
Rain* Rain_GetCurrent(void) { return rain.ptCurrent; }
void Rain_SetEnabled(int32 isEnabled) { rain.isEnabled = isEnabled; }
int32 Rain_IsEnabled(void) { return rain.isEnabled; }
// The unsigned cast turns a negative index into a huge one, so both ends of the range fall back to
// entry 0.
const float* Rain_GetJitter(int32 n) { return rain.aavJitter[(uint32)n < RAIN_MAX_QUADS ? n : 0]; }

static uint32 Rain_Draw(void) { return Random_Next(&rain.tRandom); }
static float Rain_Uniform(void) { return Random_GetFloat(&rain.tRandom); }

/*
==============================================================================
SETTINGS
==============================================================================
*/

static float Rain_Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
// The clamp keeps the product with 255 in Rain_Update inside one byte of the packed colour. A new
// value shows once Rain_Update has packed it again.
void Rain_SetDensity(Rain* p, float v) { p->vAlpha = Rain_Clamp01(v); }
void Rain_SetColour(Rain* p, float r, float g, float b) {
    p->vRed = Rain_Clamp01(r), p->vGreen = Rain_Clamp01(g), p->vBlue = Rain_Clamp01(b);
}
void Rain_SetOn(Rain* p, int32 isOn) { p->isOn = isOn ? 1 : 0; }
// Drops the intensity at once instead of fading. isOn stays as it was, so a rain that is still on
// grows again from zero at the next Rain_Update.
void Rain_Stop(Rain* p) { p->vIntensity = 0.0f; }
// The upper bound is the length of the jitter table. Rain_BuildVertices and Rain_DrawCellOn both
// derive buffer offsets from this count, so it must not change between a build and the draws that
// use it.
int32 Rain_SetQuadsPerDrop(int32 n, Rain* p) {
    p->nQuadsPerDrop = n <= 0 ? 1 : (n > RAIN_MAX_QUADS ? RAIN_MAX_QUADS : n);
    return p->nQuadsPerDrop;
}

/*
==============================================================================
SIMULATION
==============================================================================
*/

// Into 0 .. C, toggling the axis' parity bit on a wrap.
static void Rain_Wrap(float* pv, int32* pnParity, int32 nBit) {
    // A drop that leaves its cell enters the neighbour, which shows the pattern of the other
    // parity on that axis; toggling the bit along with the shift makes the flake carry on across
    // the border instead of jumping back. One cell is added or taken at most, so a step has to be
    // shorter than a cell.
    if (*pv < 0.0f) *pv += RAIN_CELL, *pnParity ^= nBit;
    else if (*pv > RAIN_CELL) *pv -= RAIN_CELL, *pnParity ^= nBit;
}

// One simulation tick: packs the colour, moves the intensity, lets the existing drops fall and
// then spawns new ones. At zero intensity it returns before the drops, which stay frozen where
// they were.
void Rain_Update(Rain* p) {
    // Packed as alpha, red, green, blue from the top byte down, with fractions cut off: white at
    // alpha 0.3125 gives 79 for alpha and so 0x4FFFFFFF.
    p->nColour = (uint32)(int32)(p->vAlpha * 255.0f) << 24 | (uint32)(int32)(p->vRed * 255.0f) << 16 |
                 (uint32)(int32)(p->vGreen * 255.0f) << 8 | (uint32)(int32)(p->vBlue * 255.0f);
    p->nPhase += 3;
    // A full fade takes about 60 updates. The clamps land exactly on 1 and 0, which the equality
    // tests against 0 here and in Rain_EnterHandler depend on.
    if (p->isOn) p->vIntensity = p->vIntensity + 1.0f / 60 > 1.0f ? 1.0f : p->vIntensity + 1.0f / 60;
    else p->vIntensity = p->vIntensity - 1.0f / 60 < 0.0f ? 0.0f : p->vIntensity - 1.0f / 60;
    if (p->vIntensity == 0.0f) return;
    const float F = p->isSnow ? SNOW_FALL : RAIN_FALL;
    for (int32 i = 0; i < p->nDrops; i++) {
        RainDrop* d = &p->atDrop[i];
        // The same fall for every drop keeps their cyclic order by height, which
        // Rain_BuildVertices needs to list them from the top down without sorting.
        d->z -= F;
        if (d->z < 0.0f) d->z += RAIN_HEIGHT;
        if (!p->isSnow) continue;
        // Snow picks a new drift when the timer has run below zero. From -1 the sum is 29 to 58,
        // and as it counts down through 0 the drift lasts 30 to 59 ticks. A new flake starts at
        // timer 0 and falls straight for its first tick.
        if (d->nTimer < 0) {
            d->nTimer += (int32)(Rain_Draw() % 30u) + 30;
            // A draw of 0.75 gives a drift of about 34.1 units a tick; a draw of 0.5 gives none.
            d->vDriftX = (Rain_Uniform() - 0.5f) * 136.53334f;
            d->vDriftY = (Rain_Uniform() - 0.5f) * 136.53334f;
        }
        d->nTimer--;
        d->x += d->vDriftX;
        d->y += d->vDriftY;
        Rain_Wrap(&d->x, &d->nParity, 1);
        Rain_Wrap(&d->y, &d->nParity, 2);
    }
    p->vSpawn += F;
    // The remainder stays in vSpawn, so the average rate holds although a tick spawns whole drops.
    // Once the array is full no more are added and the existing drops wrap round from bottom to
    // top.
    while (p->vSpawn > RAIN_SPAWN_STEP && p->nDrops < RAIN_MAX_DROPS) {
        RainDrop* d = &p->atDrop[p->nDrops++];
        d->x = Rain_Uniform() * RAIN_CELL;
        d->y = Rain_Uniform() * RAIN_CELL;
        // The older drops have already fallen in this tick, so a new one starts one fall below the
        // top to be in step with them.
        d->z = RAIN_HEIGHT - F;
        d->nTimer = 0;
        d->vDriftX = d->vDriftY = 0.0f;
        // Two random bits choose which of the four cell patterns the drop belongs to: bit 1 is the
        // x parity, bit 2 the y parity.
        d->nParity = (int32)(Rain_Draw() & 3u);
        p->vSpawn -= RAIN_SPAWN_STEP;
    }
}

/*
==============================================================================
THE FRAME
==============================================================================
*/

static RainColumn* Rain_Column(Rain* p, int32 qx, int32 qy) { return &p->atColumn[qy * RAIN_GRID + qx]; }
// Read access to the 24 x 24 grid, copies included; a position outside it gives null. The contents
// are those of the last Rain_UpdateGrid, with codes and depths from Rain_QueueCells.
const RainColumn* Rain_GetColumn(const Rain* p, int32 qx, int32 qy) {
    if ((uint32)qx >= RAIN_GRID || (uint32)qy >= RAIN_GRID) return nullptr;
    return &p->atColumn[qy * RAIN_GRID + qx];
}

static int32 Rain_CameraCell(double v) { return (int32)std::floor((v - 59924.48193359375) / RAIN_CELL + 0.5); }
// The remainder operator keeps the sign of k, hence the second step: -5 leaves -5, then 7.
static int32 Rain_Mod12(int32 k) { return ((k % RAIN_RING) + RAIN_RING) % RAIN_RING; }
// The cell that ring position q (0..11) holds when the camera is in cell k.
static int32 Rain_RingCell(int32 k, int32 q) {
    // For k = 17, m is 5: positions 5 to 11 hold cells 17 to 23 and positions 0 to 4 hold 24 to
    // 28. At k = 18 position 5 alone changes, from 17 to 29, so a cell keeps its place in the ring
    // while the camera moves.
    int32 m = Rain_Mod12(k);
    return k - m + q + (q < m ? RAIN_RING : 0);
}

// Probes the ground under the 144 cells from the camera's cell onwards and writes the ring with
// its copies. Rain_QueueCells relies on anOrigin and the columns set here, so this has to run
// first in a frame.
void Rain_UpdateGrid(Rain* p, const Vector3d* ptCamera) {
    int32 kx = Rain_CameraCell(ptCamera->vX), ky = Rain_CameraCell(ptCamera->vY);
    p->anOrigin[0] = Rain_Mod12(kx);
    p->anOrigin[1] = Rain_Mod12(ky);
    Vector3d atPoints[RAIN_RING * RAIN_RING];
    double avLengths[RAIN_RING * RAIN_RING];
    TraceResult atResults[RAIN_RING * RAIN_RING];
    for (int32 qy = 0; qy < RAIN_RING; qy++)
        for (int32 qx = 0; qx < RAIN_RING; qx++) {
            int32 n = qy * RAIN_RING + qx;
            atPoints[n] = {(double)Rain_RingCell(kx, qx) * RAIN_CELL, (double)Rain_RingCell(ky, qy) * RAIN_CELL,
                           ptCamera->vZ + p->vTopOffset};
            // Negative, as the probe goes down. It starts vTopOffset above the camera and, since
            // Rain_New adds vDepth to the length, ends vDepth below it: offsets of 1000 and 500
            // give a length of 1500.
            avLengths[n] = -p->vProbeLength;
        }
    World* ptWorld = p->ptWorld ? p->ptWorld : World_ptCurrentWorld;
    // A negative result means that no such event exists; the probe then runs without a filter.
    int32 eFilter = QTask_FindEvent("GetNextZEvaluate", 1);
    if (ptWorld)
        World_ProbeNextZ(ptWorld, atPoints, avLengths, atResults, RAIN_RING * RAIN_RING,
                         eFilter >= 0 ? (uint16)eFilter : (uint16)WORLD_NO_FILTER_EVENT, nullptr, 0xFFFFFFFFu);
    for (int32 qy = 0; qy < RAIN_RING; qy++)
        for (int32 qx = 0; qx < RAIN_RING; qx++) {
            int32 n = qy * RAIN_RING + qx;
            // Without a world the ground is taken to be the lower end of the probe. Code 32 and
            // depth 0 are placeholders until Rain_QueueCells projects the columns it uses.
            RainColumn t = {atPoints[n].vX, atPoints[n].vY,
                            ptWorld ? atResults[n].tHitPoint.vZ : atPoints[n].vZ + avLengths[n], 0.0f, 32};
            *Rain_Column(p, qx, qy) = t;
            *Rain_Column(p, qx + RAIN_RING, qy) = t;
            *Rain_Column(p, qx, qy + RAIN_RING) = t;
            *Rain_Column(p, qx + RAIN_RING, qy + RAIN_RING) = t;
        }
    p->tLastCamera = *ptCamera;
    p->isGridValid = 1;
}

// The clip code of a world point (bits 1 left, 2 top, 4 right, 8 bottom, 16 behind, 32 always)
// and its depth in front of the camera.
static int32 Rain_PointCode(const TransContext* c, const RenderViewClip* v, double x, double y, double z, float* pvDepth) {
    double dx = x - c->tPosition.vX, dy = y - c->tPosition.vY, dz = z - c->tPosition.vZ;
    const float* a = c->afAxes;
    double cx = a[0] * dx + a[1] * dy + a[2] * dz, cy = a[3] * dx + a[4] * dy + a[5] * dz;
    double depth = a[6] * dx + a[7] * dy + a[8] * dz;
    *pvDepth = (float)depth;
    // Starts with all six bits set and clears those that are disproved. A point in front, beyond
    // the right edge but between top and bottom, ends as 32 + 4 = 36.
    int32 n = 63;
    if (depth > 0.0) {
        double sx = c->vCentreX + c->vScaleX * cx / depth, sy = c->vCentreY + c->vScaleY * cy / depth;
        n &= ~16;
        if (!(sx <= v->vLeft)) n &= ~1;
        if (!(sx >= v->vRight)) n &= ~4;
        if (!(sy <= v->vTop)) n &= ~2;
        if (!(sy >= v->vBottom)) n &= ~8;
    } else {
        // Behind the camera a division by depth would mirror the point, so the signs alone choose
        // the sides. With cx = -5 and cy = 3 the code is 32 + 16 + 8 + 1 = 57.
        n &= ~(cx <= 0.0 ? 4 : 1);
        n &= ~(cy <= 0.0 ? 8 : 2);
    }
    return n;
}

// The bottom of a stack of three slabs, each 24576 high, chosen so that the camera is in the
// middle one: height 10000 gives -24576, and the middle slab runs from 0 to 24576.
static double Rain_Band(const Vector3d* ptCamera) {
    return std::floor((ptCamera->vZ - 36864.0) / 24576.0 + 0.5) * 24576.0;
}


// The sorted list passes its callback nothing but the data, so the device is fetched at the time
// of drawing.
static void Rain_DrawCell(void* pxData) { Rain_DrawCellOn(Direct3D_GetDevice(), pxData); }

// Sorts out the cells that cannot be seen and queues the others by depth. Nothing is drawn here:
// the queued entries point to the rain, whose columns, vertices and matrix must stay valid until
// the sorted list is drawn.
void Rain_QueueCells(Rain* p) {
    if (!TransContext_IsActive()) return;
    const TransContext* c = TransContext_GetActive();
    RenderView* ptView = RenderQueue_GetCurrentView();
    if (!ptView) return;
    const RenderViewClip* v = &ptView->tClipNode;
    double z0 = Rain_Band(&c->tPosition);
    for (int32 j = 1; j <= 10; j++)
        for (int32 i = 1; i <= 10; i++) {
            // The origin is at most 11, so the highest index is 21 and the window needs no wrap.
            // With k = 17, i = 8 reads position 13, the copy of position 1, which holds cell 25 =
            // 17 + 8.
            RainColumn* t = Rain_Column(p, p->anOrigin[0] + i, p->anOrigin[1] + j);
            float vLow, vHigh;
            // The AND keeps an outside bit only if the bottom and the top of the column are beyond
            // the same edge. 73728 is the height of the three slabs.
            t->nCode = Rain_PointCode(c, v, t->x, t->y, z0, &vLow) & Rain_PointCode(c, v, t->x, t->y, z0 + 73728.0, &vHigh);
            t->vMidDepth = (vLow + vHigh) * 0.5f;
        }
    for (int32 j = 1; j <= 9; j++)
        for (int32 i = 1; i <= 9; i++) {
            int32 qx = p->anOrigin[0] + i, qy = p->anOrigin[1] + j;
            const RainColumn* a[4] = {Rain_Column(p, qx, qy), Rain_Column(p, qx + 1, qy), Rain_Column(p, qx, qy + 1),
                                      Rain_Column(p, qx + 1, qy + 1)};
            // A bit besides 32 means that all four columns lie beyond one common edge, so the cell
            // is skipped. Columns beyond different edges keep it, since the view may pass between
            // them.
            if ((a[0]->nCode & a[1]->nCode & a[2]->nCode & a[3]->nCode) != 32) continue;
            float vDepth = a[0]->vMidDepth;
            // The farthest corner becomes the sort key. The search starts from a real depth and
            // not from 0, as columns behind the camera have negative depths.
            for (const RainColumn* t : a) vDepth = t->vMidDepth > vDepth ? t->vMidDepth : vDepth;
            RainCellDraw* d =
                static_cast<RainCellDraw*>(SortRender_Add(Rain_DrawCell, (int32)sizeof(RainCellDraw), SortRender_FloatKey(vDepth)));
            if (!d) return;  // the frame's sorted list is full: the remaining cells stay dry
            *d = {p, qy * RAIN_GRID + qx, z0};
        }
}

// One vertex of a quad: camera-axis position, colour, texture coordinates.
static void Rain_PutVertex(BYTE* pb, float x, float y, float z, uint32 nColour, float u, float v) {
    const float af[3] = {x, y, z};
    memcpy(pb, af, 12);
    memcpy(pb + 12, &nColour, 4);
    const float auv[2] = {u, v};
    memcpy(pb + 16, auv, 8);
}

// Builds one set of quads that all cells share, split into four segments by parity. The quads are
// laid out along the camera's axes to face the view, so the set has to be rebuilt whenever the
// camera turns.
void Rain_BuildVertices(Rain* p) {
    if (!p->ptVertices || !TransContext_IsActive()) return;
    BYTE* pb = nullptr;
    // A buffer that cannot be locked keeps the last build's counts and vertices.
    if (p->ptVertices->Lock(0, 0, &pb, D3DLOCK_DISCARD) != D3D_OK || !pb) return;
    const TransContext* c = TransContext_GetActive();
    const float* ax = c->afAxes;
    const float aRight[3] = {ax[0], ax[1], ax[2]}, aUp[3] = {-ax[3], -ax[4], -ax[5]}, aFwd[3] = {ax[6], ax[7], ax[8]};
    for (RainSegment& s : p->atSegment) s.nDrops = 0;
    const int32 q = p->nQuadsPerDrop;
    // Half sizes, scaled by the intensity so that a shower grows in and shrinks away: at full
    // strength rain has 245.76 by 819.2, snow 81.92 both ways.
    const float w = (p->isSnow ? 1.0f : 3.0f) * p->vIntensity * 81.92f;
    const float h = (p->isSnow ? 1.0f : 10.0f) * p->vIntensity * 81.92f;
    const uint32 nColour = p->isSnow ? 0xFFFFFFFFu : p->nColour;
    // Finds the highest drop, from which the indices are followed backwards with a wrap. With 5
    // drops and the highest at index 1 the order is 1, 0, 4, 3, 2, from the top down.
    int32 nTop = 0;
    for (int32 i = 1; i < p->nDrops; i++)
        if (p->atDrop[i].z > p->atDrop[nTop].z) nTop = i;
    for (int32 n = 0; n < p->nDrops; n++) {
        const RainDrop* d = &p->atDrop[(nTop - n + p->nDrops) % p->nDrops];
        RainSegment* s = &p->atSegment[d->nParity & 3];
        // Every segment has room for the full number of drops, so they fit even if all share one
        // parity. Rain_DrawCellOn computes the same segment start.
        int32 nQuad = (d->nParity & 3) * RAIN_MAX_DROPS * q + s->nDrops * q;
        BYTE* pv = pb + (size_t)nQuad * 6 * RAIN_VERTEX_BYTES;
        for (int32 k = 0; k < q; k++, pv += 6 * RAIN_VERTEX_BYTES) {
            const float* j = rain.aavJitter[k];
            // The k-th quad of every drop uses the same offset, so one simulated drop shows as a
            // fixed cluster of q quads.
            float px = d->x + j[0], py = d->y + j[1], pz = d->z + j[2];
            float cx = px * aRight[0] + py * aRight[1] + pz * aRight[2];
            float cy = px * aUp[0] + py * aUp[1] + pz * aUp[2];
            float cz = px * aFwd[0] + py * aFwd[1] + pz * aFwd[2];
            Rain_PutVertex(pv + 0 * RAIN_VERTEX_BYTES, cx - w, cy - h, cz, nColour, 0, 0);
            Rain_PutVertex(pv + 1 * RAIN_VERTEX_BYTES, cx + w, cy - h, cz, nColour, 1, 0);
            Rain_PutVertex(pv + 2 * RAIN_VERTEX_BYTES, cx - w, cy + h, cz, nColour, 0, 1);
            Rain_PutVertex(pv + 3 * RAIN_VERTEX_BYTES, cx + w, cy + h, cz, nColour, 1, 1);
            Rain_PutVertex(pv + 4 * RAIN_VERTEX_BYTES, cx + w, cy - h, cz, nColour, 1, 0);
            Rain_PutVertex(pv + 5 * RAIN_VERTEX_BYTES, cx - w, cy + h, cz, nColour, 0, 1);
        }
        // The height without jitter is kept, one per drop, so the cut at the ground takes or
        // leaves all quads of a drop together.
        s->avZ[s->nDrops++] = d->z;
    }
    p->ptVertices->Unlock();
    // The rows are the three axes times the render scale, which turns the camera-axis positions
    // back into world directions. The translation in elements 12 to 14 is filled in for each slab
    // by Rain_DrawCellOn.
    const float s = TRANSCONTEXT_RENDER_SCALE;
    for (int r = 0; r < 3; r++) {
        const float* a = r == 0 ? aRight : (r == 1 ? aUp : aFwd);
        for (int k = 0; k < 3; k++) p->afWorld[r * 4 + k] = a[k] * s;
        p->afWorld[r * 4 + 3] = 0.0f;
    }
    p->afWorld[15] = 1.0f;
}

static void Rain_SetStates(IDirect3DDevice8* d, const Rain* p) {
    // The calls below change the device directly, so the state groups must forget what they last
    // set; otherwise a later user could take its states to be still in place.
    for (int g = 0; g < D3DGROUPS; g++)
        if (D3DStateGroup* ptGroup = Direct3D_GetStateGroup((D3DStateGroupId)g)) ptGroup->nCurrent = -1;
    const struct {
        D3DRENDERSTATETYPE e;
        DWORD n;
    } at[] = {
        {D3DRS_CLIPPING, 1},        {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA}, {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
        {D3DRS_ALPHATESTENABLE, 0}, {D3DRS_ZENABLE, Direct3D_GetDepthBufferSetting()},
        {D3DRS_ZBIAS, 0},           {D3DRS_ZFUNC, D3DCMP_LESS},        {D3DRS_ZWRITEENABLE, 0},
        {D3DRS_CULLMODE, D3DCULL_NONE}, {D3DRS_SPECULARENABLE, 0},     {D3DRS_LIGHTING, 0},
        {D3DRS_DITHERENABLE, 0},    {D3DRS_FOGENABLE, 0},              {D3DRS_ALPHABLENDENABLE, 1},
    };
    // The rain is tested against the depth buffer but does not write to it, so blended drops do
    // not hide one another.
    for (const auto& s : at) d->SetRenderState(s.e, s.n);
    // Without a texture the stage passes on the vertex colour alone instead of multiplying by an
    // unbound texture.
    const DWORD nOp = p->ptTexture ? D3DTOP_MODULATE : D3DTOP_SELECTARG2;
    d->SetTextureStageState(0, D3DTSS_COLOROP, nOp);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, nOp);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    d->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    d->SetTexture(0, p->ptTexture ? static_cast<IDirect3DBaseTexture8*>(p->ptTexture->ptDeviceTexture) : nullptr);
    d->SetVertexShader(RAIN_FVF);
    d->SetStreamSource(0, p->ptVertices, RAIN_VERTEX_BYTES);
}

// Draws one queued cell as up to three slabs, reusing the shared vertices of its parity with
// another translation. It tests the enable flag itself, so switching rain off also silences cells
// already queued.
void Rain_DrawCellOn(IDirect3DDevice8* d, const void* pxData) {
    if (!pxData || !rain.isEnabled) return;
    const RainCellDraw* t = static_cast<const RainCellDraw*>(pxData);
    Rain* p = t->ptRain;
    if (!d || !p->ptVertices || !TransContext_IsActive()) return;
    const RainColumn* a = &p->atColumn[t->nColumn];
    const RainColumn* ac[4] = {a, a + 1, a + RAIN_GRID, a + RAIN_GRID + 1};
    double vGround = ac[0]->vGround;
    // The highest of the four corners counts for the whole cell, so drops stop early over uneven
    // ground rather than show below the highest corner.
    for (const RainColumn* c : ac) vGround = c->vGround > vGround ? c->vGround : vGround;
    // Columns stand on whole cells: rounded, so that k * C / C never lands just below k.
    int32 nVariant = ((int32)std::floor(a->x / RAIN_CELL + 0.5) & 1) + 2 * ((int32)std::floor(a->y / RAIN_CELL + 0.5) & 1);
    // The variant number matches the parity bits of a drop. The mask also works for negative
    // cells: -3 & 1 is 1.
    const RainSegment* s = &p->atSegment[nVariant];
    Rain_SetStates(d, p);
    const TransContext* c = TransContext_GetActive();
    const float vScale = TRANSCONTEXT_RENDER_SCALE;
    for (int32 nSlab = 2; nSlab >= 0; nSlab--) {
        double vBottom = t->vBand + 24576.0 * nSlab;
        int32 nDrops;
        // Ground below the slab shows all drops, ground above its top none. In between, the
        // falling order of avZ makes the visible drops a prefix: ground 10000 above the bottom
        // with heights 20000, 12000 and 9000 draws two.
        if (vGround <= vBottom) nDrops = s->nDrops;
        else if (vGround >= vBottom + 24576.0) nDrops = 0;
        else {
            float vCut = (float)(vGround - vBottom);
            nDrops = 0;
            while (nDrops < s->nDrops && s->avZ[nDrops] > vCut) nDrops++;
        }
        if (nDrops <= 0) continue;
        D3DMATRIX tWorld;
        memcpy(&tWorld, p->afWorld, sizeof(tWorld));
        // The camera position is subtracted in double precision before the cast, so large world
        // coordinates do not cost the small difference its accuracy.
        tWorld.m[3][0] = (float)(a->x - c->tPosition.vX) * vScale;
        tWorld.m[3][1] = (float)(a->y - c->tPosition.vY) * vScale;
        tWorld.m[3][2] = (float)(vBottom - c->tPosition.vZ) * vScale;
        d->SetTransform(D3DTS_WORLD, &tWorld);
        // Counted in vertices, six to a quad, while DrawPrimitive takes its length in triangles,
        // two to a quad.
        UINT nFirst = (UINT)(nVariant * RAIN_MAX_DROPS * p->nQuadsPerDrop * 6);
        d->DrawPrimitive(D3DPT_TRIANGLELIST, nFirst, (UINT)(nDrops * p->nQuadsPerDrop * 2));
        p->nDrawCalls++;
        p->nQuadsDrawn += nDrops * p->nQuadsPerDrop;
    }
}

// Runs the frame in its required order: grid, vertices, queue. The counters are cleared before the
// early returns, so a frame without rain reads zero.
static void Rain_EnterHandler(QTask* ptQTask, void*) {
    Rain* p = reinterpret_cast<Rain*>(ptQTask);
    p->nDrawCalls = p->nQuadsDrawn = 0;
    if (RenderMode_GetCurrent() < 0 || RenderMode_GetCurrent() != Direct3D_GetRenderMode()) return;
    if (p->vIntensity == 0.0f) {
        p->isGridValid = 0;
        return;
    }
    if (!TransContext_IsActive()) return;
    Rain_UpdateGrid(p, &TransContext_GetActive()->tPosition);
    Rain_BuildVertices(p);
    Rain_QueueCells(p);
}

/*
==============================================================================
OBJECTS AND THE DEVICE
==============================================================================
*/

static void Rain_CreateBuffer(Rain* p) {
    if (Display_IsOpen()) Rain_CreateBufferOn(p, Direct3D_GetDevice());
}

void Rain_CreateBufferOn(Rain* p, IDirect3DDevice8* d) {
    // An existing buffer is kept, so a repeated call does not leak it.
    if (!d || p->ptVertices) return;
    if (d->CreateVertexBuffer(RAIN_BUFFER_BYTES, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, RAIN_FVF, D3DPOOL_DEFAULT,
                              &p->ptVertices) != D3D_OK)
        p->ptVertices = nullptr;  // no rain drawn until the next reset
}

// Can be called twice, because the pointer is cleared after the release. Direct3D 8 cannot reset a
// device while default-pool buffers exist, which is why Rain_OnDeviceLost comes here.
static void Rain_ReleaseBuffer(Rain* p) {
    if (p->ptVertices) p->ptVertices->Release();
    p->ptVertices = nullptr;
}

void Rain_OnDeviceReset(void) {
    if (rain.ptCurrent) Rain_CreateBuffer(rain.ptCurrent);
}
void Rain_OnDeviceLost(void) {
    if (rain.ptCurrent) Rain_ReleaseBuffer(rain.ptCurrent);
}

// Enters the rain in its world's list once; isLinked guards against duplicates. A world without a
// list borrows the rain's own, which is created at first need and shared by later worlds.
static void Rain_Link(Rain* p) {
    World* w = p->ptWorld;
    if (!w || p->isLinked) return;
    if (!w->ptOutOfTreeObjects) {
        if (!rain.ptOwnList) rain.ptOwnList = QTaskList_New(RAIN_OUT_OF_TREE_CAPACITY);
        w->ptOutOfTreeObjects = rain.ptOwnList;
    }
    QTaskList* l = w->ptOutOfTreeObjects;
    if (l->nCount >= l->nCapacity) {
        Error_Message("Rain: the world's list of out-of-tree objects is full; the rain is not drawn");
        // isLinked stays 0 here, so a later register event tries again.
        return;
    }
    QTaskList_Add(l, &p->tObj.tQObj.tQTask);
    p->isLinked = 1;
}

static void Rain_Unlink(Rain* p) {
    World* w = p->ptWorld;
    if (!w || !p->isLinked) return;
    if (w->ptOutOfTreeObjects) QTaskList_RemoveIfPresent(w->ptOutOfTreeObjects, &p->tObj.tQObj.tQTask);
    // The borrowed list is taken back from the world once it is empty. With other objects still in
    // it the world keeps it.
    if (w->ptOutOfTreeObjects == rain.ptOwnList && rain.ptOwnList && rain.ptOwnList->nCount == 0)
        w->ptOutOfTreeObjects = nullptr;
    p->isLinked = 0;
}

static void Rain_RegisterHandler(QTask* ptQTask, void*) { Rain_Link(reinterpret_cast<Rain*>(ptQTask)); }
static void Rain_RemoveHandler(QTask* ptQTask, void*) { Rain_Unlink(reinterpret_cast<Rain*>(ptQTask)); }

Rain* Rain_New(World* ptWorld, Texture* ptTexture, int32 isRain, float vTopOffset, float vDepth) {
    Rain* p = reinterpret_cast<Rain*>(QTask_New(nullptr, rain.eType, nullptr, __FILE__, __LINE__));
    // Clears the part behind the base object and leaves the base as QTask_New set it up. It has to
    // come before the assignments below, which it would wipe out.
    memset(reinterpret_cast<char*>(p) + sizeof(DynCubeObj), 0, sizeof(Rain) - sizeof(DynCubeObj));
    p->ptWorld = ptWorld;
    p->vRed = p->vGreen = p->vBlue = 1.0f;
    p->vAlpha = 0.3125f;
    p->isSnow = isRain ? 0 : 1;
    p->ptTexture = ptTexture;
    p->vTopOffset = vTopOffset;
    p->vProbeLength = (double)vTopOffset + vDepth;
    p->nQuadsPerDrop = RAIN_MAX_QUADS;
    Rain_Link(p);
    // Only the current object's buffer follows the device through loss and reset: an older object
    // gives its buffer up, so that no default-pool buffer outlives a reset unreleased.
    if (rain.ptCurrent && rain.ptCurrent != p) Rain_ReleaseBuffer(rain.ptCurrent);
    rain.ptCurrent = p;
    Rain_CreateBuffer(p);
    return p;
}

// The unlink comes before the task is deleted, so the world's list is not left with a dead
// pointer. A world passed in replaces the stored one first and so must be the one whose list holds
// the rain; null keeps the stored world.
void Rain_Delete(Rain* p, World* ptWorld) {
    Rain_ReleaseBuffer(p);
    if (rain.ptCurrent == p) rain.ptCurrent = nullptr;
    if (ptWorld) p->ptWorld = ptWorld;
    Rain_Unlink(p);
    QTask_Delete(&p->tObj.tQObj.tQTask);
}

void Rain_RegisterTaskType(void) {
    // The generator has to be set up before the jitter table draws from it. The table is filled
    // once here: a draw of 0.75 gives an offset of 1024.
    Random_Init(&rain.tRandom);
    for (auto& av : rain.aavJitter)
        for (float& v : av) v = (Rain_Uniform() - 0.5f) * 4096.0f;
    const QTaskHandlerRow at[] = {
        {QTASK_EVENT_ENTER, Rain_EnterHandler},
        {DynCubeObj_GetRegisterEvent(), Rain_RegisterHandler},
        {DynCubeObj_GetRemoveEvent(), Rain_RemoveHandler},
    };
    const TaskTypeDesc tDesc = {"Rain", (int32)sizeof(Rain), DynCubeObj_GetType(), TASKTYPEDESC_NONE,
                                TASKTYPEDESC_TABLE(at)};
    rain.eType = TaskTypeDesc_Register(&tDesc);
    Direct3D_AddResetCallback(Rain_OnDeviceReset);  // a full table ends the program there
    Direct3D_AddLostCallback(Rain_OnDeviceLost);
    rain.isEnabled = 1;
}

// The callbacks go first, so a device reset can no longer reach a rain. The own list is freed
// here, so no world may still be using it.
void Rain_UnregisterTaskType(void) {
    Direct3D_RemoveResetCallback(Rain_OnDeviceReset);
    Direct3D_RemoveLostCallback(Rain_OnDeviceLost);
    TaskTypeDesc_Unregister(&rain.eType);
    rain.ptCurrent = nullptr;
    QTaskList_Free(rain.ptOwnList);
    rain.ptOwnList = nullptr;
}
