// The flat water task types and their screen-space drawing. The module keeps the level's
// flat-water height, which the world's pointer refers to while a flat water exists, and the mean
// colour of the layers. Invariant: a flat water is in its world's out-of-tree list exactly while
// ptLinkedList is set, never in the octree (its register and remove handlers are none).
#include "environment/flatwater.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/appcontext.h"
#include "base/error.h"
#include "base/file.h"
#include "base/resource.h"
#include "render/qvertex.h"
#include "render/renderqueue.h"
#include "render/transcontext.h"
#include "task/qtasklist.h"
#include "world/sprite3d.h"  // Float_Log2Bucket
#include "world/world.h"

#define FLATWATER_OUT_OF_TREE_CAPACITY 16
#define FLATWATER_SHIFTS 10
// Depths nearer than a metre count as a metre.
#define FLATWATER_MIN_DEPTH 4096.0
// The fog starts at this depth bucket (about 77900 units).
#define FLATWATER_FOG_BUCKET 130

static struct {
    uint16 eWater, eLayer;
    ParamList *ptWaterList, *ptLayerList;
    double vHeight;  // the world's flat-water height pointer refers here
    float avMeanColour[3];
    QTaskList* ptOwnList;  // the out-of-tree list of a world that had none
} flatwater = {QTASK_TYPE_UNDEFINED, QTASK_TYPE_UNDEFINED, nullptr, nullptr, 0.0, {1.0f, 1.0f, 1.0f}, nullptr};

uint16 FlatWater_GetType(void) { return flatwater.eWater; }
uint16 FlatWaterLayer_GetType(void) { return flatwater.eLayer; }
void FlatWater_GetMeanColour(float* av) { memcpy(av, flatwater.avMeanColour, sizeof(flatwater.avMeanColour)); }

static float FlatWater_Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

/*
==============================================================================
THE WORLD'S LIST OF OUT-OF-TREE OBJECTS
==============================================================================
*/

// At the head of the list, so the water lies under what the other out-of-tree objects draw.
static void FlatWater_Link(FlatWater* p) {
    World* w = p->ptWorld;
    if (!w || p->ptLinkedList) return;
    if (!w->ptOutOfTreeObjects) {
        if (!flatwater.ptOwnList) flatwater.ptOwnList = QTaskList_New(FLATWATER_OUT_OF_TREE_CAPACITY);
        w->ptOutOfTreeObjects = flatwater.ptOwnList;
    }
    QTaskList* l = w->ptOutOfTreeObjects;
    if (l->nCount >= l->nCapacity) {
        Error_Message("FlatWater: the world's list of out-of-tree objects is full; the flat water is not drawn");
        return;
    }
    for (int32 i = l->nCount; i > 0; i--) l->aptQTask[i] = l->aptQTask[i - 1];
    l->aptQTask[0] = &p->tObj.tQObj.tQTask;
    l->nCount++;
    p->ptLinkedList = l;
}

// From the list it went into, even when the world has taken another list meanwhile (the terrain
// puts its own there): a list left holding a deleted object would be drawn from again.
static void FlatWater_Unlink(FlatWater* p) {
    if (!p->ptLinkedList) return;
    QTaskList_RemoveIfPresent(p->ptLinkedList, &p->tObj.tQObj.tQTask);
    World* w = p->ptWorld;
    if (w && w->ptOutOfTreeObjects == flatwater.ptOwnList && flatwater.ptOwnList->nCount == 0) w->ptOutOfTreeObjects = nullptr;
    p->ptLinkedList = nullptr;
}

/*
==============================================================================
THE SCREEN POLYGON
==============================================================================
*/

struct FlatWaterPoint {
    double x, y;
};

// The far edge of the plane on the screen, as the signed distance of a point from it: positive
// on the water side.
struct FlatWaterEdge {
    double x1, y1, x2, y2;
    double a, b, c;  // a x + b y + c, scaled to pixels
    double Side(double x, double y) const { return a * x + b * y + c; }
};

// The far edge P1 = (f - s) D, P2 = (f + s) D at the plane's height, projected; false when it
// lies behind the camera. Both ends have the same depth (s is horizontal and square to the
// view's horizontal direction), so they are in front or behind together; behind, every point of
// the plane in view lies beyond the distance and nothing is drawn.
static bool FlatWater_ProjectEdge(const TransContext* c, double h, double D, FlatWaterEdge* e) {
    const float* ax = c->afAxes;
    double fx = ax[6], fy = ax[7], l = std::sqrt(fx * fx + fy * fy);
    if (l > 0.0) fx /= l, fy /= l;
    else fx = 1.0, fy = 0.0;
    const double sx = -fy, sy = fx;
    double as[2][2];
    for (int k = 0; k < 2; k++) {
        double sgn = k ? 1.0 : -1.0;
        double P[3] = {(fx + sgn * sx) * D, (fy + sgn * sy) * D, h};
        double X = P[0] * ax[0] + P[1] * ax[1] + P[2] * ax[2], Y = P[0] * ax[3] + P[1] * ax[4] + P[2] * ax[5];
        double Z = P[0] * ax[6] + P[1] * ax[7] + P[2] * ax[8];
        if (!(Z > 0.0)) return false;
        as[k][0] = c->vCentreX + c->vScaleX * X / Z;
        as[k][1] = c->vCentreY + c->vScaleY * Y / Z;
    }
    e->x1 = as[0][0], e->y1 = as[0][1], e->x2 = as[1][0], e->y2 = as[1][1];
    double dx = e->x2 - e->x1, dy = e->y2 - e->y1, len = std::sqrt(dx * dx + dy * dy);
    if (!(len > 0.0) || !std::isfinite(len)) return false;
    // A point is on the water side when (its y >= the edge's y at its x) equals ((x1 < x2) xor
    // the camera above the plane): as a side of the line, water lies right of P1 -> P2 (y down)
    // seen from above and left of it from below. The form holds for an upright edge too.
    double s = h < 0.0 ? -1.0 : 1.0;
    e->a = -s * dy / len, e->b = s * dx / len;
    e->c = -(e->a * e->x1 + e->b * e->y1);
    return true;
}

// Sorts the points around an inner point into their order along the boundary and drops
// coinciding ones; the number left.
static int32 FlatWater_OrderBoundary(FlatWaterPoint* at, int32 n, FlatWaterPoint tInner) {
    std::sort(at, at + n, [tInner](const FlatWaterPoint& p, const FlatWaterPoint& q) {
        return std::atan2(p.y - tInner.y, p.x - tInner.x) < std::atan2(q.y - tInner.y, q.x - tInner.x);
    });
    int32 m = 0;
    for (int32 i = 0; i < n; i++)
        if (m == 0 || std::fabs(at[i].x - at[m - 1].x) > 1e-3 || std::fabs(at[i].y - at[m - 1].y) > 1e-3) at[m++] = at[i];
    while (m > 1 && std::fabs(at[0].x - at[m - 1].x) <= 1e-3 && std::fabs(at[0].y - at[m - 1].y) <= 1e-3) m--;
    return m;
}

// The convex outline (in boundary order) as one triangle strip in bands from the top down: the
// outline's two sides from its topmost to its bottommost point are walked together, always on along
// the side whose next point is higher, so each triangle spans the polygon between the two sides
// at about one height (the texture coordinates and the fog are blended across the view, not along
// it). Each triangle is the two sides' current points and the next point; where one side goes on
// twice, the other side's point is repeated (an empty triangle) to keep that so. The strip's
// vertex count.
static int32 FlatWater_ToStrip(const FlatWaterPoint* at, int32 n, float* avScreen) {
    int32 nTop = 0, nBottom = 0;
    for (int32 i = 1; i < n; i++) {
        if (at[i].y < at[nTop].y || (at[i].y == at[nTop].y && at[i].x < at[nTop].x)) nTop = i;
        if (at[i].y > at[nBottom].y || (at[i].y == at[nBottom].y && at[i].x > at[nBottom].x)) nBottom = i;
    }
    // Side A runs forwards from the top to the bottom (the bottom included), side B backwards
    // (without it).
    const int32 nA = (nBottom - nTop + n) % n, nB = n - 1 - nA;
    int32 a = 0, b = 0, k = 0, nLast = -1;
    auto Put = [&](const FlatWaterPoint& q) { avScreen[k * 2] = (float)q.x, avScreen[k * 2 + 1] = (float)q.y, k++; };
    Put(at[nTop]);
    while (a < nA || b < nB) {
        const FlatWaterPoint& qA = at[(nTop + a + 1) % n];
        const FlatWaterPoint& qB = at[(nTop - b - 1 + n) % n];
        int32 nSide = b >= nB || (a < nA && qA.y <= qB.y) ? 0 : 1;
        if (nSide == nLast && k >= 2) {
            avScreen[k * 2] = avScreen[(k - 2) * 2], avScreen[k * 2 + 1] = avScreen[(k - 2) * 2 + 1];
            k++;
        }
        if (nSide == 0) Put(qA), a++;
        else Put(qB), b++;
        nLast = nSide;
    }
    return k;
}

int32 FlatWater_BuildPolygon(const FlatWater* p, const TransContext* c, const RenderViewClip* v, float* avScreen) {
    const double h = p->vZPos - c->tPosition.vZ;
    if (std::fabs(h) < FLATWATER_MIN_HEIGHT) return 0;
    FlatWaterEdge e;
    if (!FlatWater_ProjectEdge(c, h, (double)p->vDistance * 4096.0, &e)) return 0;
    const double L = v->vLeft, T = v->vTop, R = v->vRight, B = v->vBottom;
    // The viewport cut by the edge: its corners on the water side and the edge's two ends on its
    // border (an end beyond the top or bottom moved along the edge onto that border).
    const FlatWaterPoint atCorner[4] = {{L, T}, {R, T}, {R, B}, {L, B}};
    FlatWaterPoint at[FLATWATER_MAX_POINTS];
    int32 n = 0;
    for (int k = 0; k < 4; k++) {
        const FlatWaterPoint &P = atCorner[k], &Q = atCorner[(k + 1) & 3];
        double sP = e.Side(P.x, P.y), sQ = e.Side(Q.x, Q.y);
        if (sP >= 0.0) at[n++] = P;
        if ((sP < 0.0 && sQ > 0.0) || (sP > 0.0 && sQ < 0.0)) {
            double t = sP / (sP - sQ);
            at[n++] = {P.x + (Q.x - P.x) * t, P.y + (Q.y - P.y) * t};
        }
    }
    if (n < 3) return 0;
    FlatWaterPoint tInner = {0.0, 0.0};
    for (int32 i = 0; i < n; i++) tInner.x += at[i].x / n, tInner.y += at[i].y / n;
    // Nine more copies of the edge, shifted towards the water by the square of 0.1 j of a span
    // from the edge past the viewport's middle, each adding the points where it meets the left
    // and right borders: the texture coordinates crowd near the horizon as the view does. The
    // shift goes to the water side whichever side of the plane the camera is on.
    const double dx = e.x2 - e.x1;
    if (dx != 0.0) {
        const double m = (e.y2 - e.y1) / dx, dir = e.b > 0.0 ? 1.0 : -1.0;
        const double vSpan = (T + B) * 0.5 - (e.y1 + e.y2) * 0.5 + dir * std::fabs(dx) * 0.5;
        for (int j = 1; j < FLATWATER_SHIFTS; j++) {
            double vShift = vSpan * (0.1 * j) * (0.1 * j);
            for (double x : {L, R}) {
                double y = e.y1 + (x - e.x1) * m + vShift;
                if (y > T && y < B && e.Side(x, y) > 0.0 && n < FLATWATER_MAX_POINTS) at[n++] = {x, y};
            }
        }
    }
    n = FlatWater_OrderBoundary(at, n, tInner);
    if (n < 3) return 0;
    return FlatWater_ToStrip(at, n, avScreen);
}

/*
==============================================================================
THE VERTICES
==============================================================================
*/

// The whole part of x taken away (x is positive).
static double FlatWater_Frac(double x) { return x - std::floor(x); }

void FlatWater_BuildVertices(const FlatWater* p, const FlatWaterLayer* l, const TransContext* c, const float* avScreen,
                             int32 nPoints, QVertex* atOut) {
    const double h = p->vZPos - c->tPosition.vZ;
    const float* ax = c->afAxes;
    // 2^30 keeps the value positive and the camera's fraction exact at large coordinates.
    const double vScale = l ? l->vScale : 0.0;
    const double vBaseU = l ? FlatWater_Frac((c->tPosition.vX + 1073741824.0) * vScale) + l->vOffsetU : 0.0;
    const double vBaseV = l ? FlatWater_Frac((c->tPosition.vY + 1073741824.0) * vScale) + l->vOffsetV : 0.0;
    const float vFogValue = Render_GetFogDistance();
    for (int32 i = 0; i < nPoints; i++) {
        const float x = avScreen[i * 2], y = avScreen[i * 2 + 1];
        const double X = (x - c->vCentreX) / c->vScaleX, Y = (y - c->vCentreY) / c->vScaleY;
        double d[3], vLength = 0.0;
        for (int k = 0; k < 3; k++) d[k] = ax[k] * X + ax[3 + k] * Y + ax[6 + k], vLength += d[k] * d[k];
        vLength = std::sqrt(vLength);
        for (double& v : d) v /= vLength;
        // A ray along the plane meets it nowhere: its hit is taken under the camera.
        double a = 0.0, b = 0.0;
        if (std::fabs(d[2]) > 0.00001) a = h / d[2] * d[0], b = h / d[2] * d[1];
        double vDepth = a * ax[6] + b * ax[7] + h * ax[8];
        vDepth = vDepth < FLATWATER_MIN_DEPTH ? FLATWATER_MIN_DEPTH : vDepth;
        QVertex& t = atOut[i];
        t.x = x, t.y = y, t.z = (float)vDepth;
        if (l) {
            t.u = (float)(vBaseU + a * vScale), t.v = (float)(vBaseV + b * vScale);
            t.w = l->vAlpha;
            t.r = l->avColour[0], t.g = l->avColour[1], t.b = l->avColour[2];
        } else {
            float vFog = (float)(Float_Log2Bucket((float)vDepth) - FLATWATER_FOG_BUCKET) * vFogValue * 2000.0f / 256.0f;
            t.u = t.v = 0.0f;
            t.w = FlatWater_Clamp01(vFog);
            t.r = p->avFogColour[0], t.g = p->avFogColour[1], t.b = p->avFogColour[2];
        }
    }
}

/*
==============================================================================
FLAT WATER
==============================================================================
*/

// Each layer draws the polygon with its texture; after the last one the polygon is drawn once
// more as the distance fog.
static void FlatWater_EnterHandler(QTask* ptQTask, void*) {
    FlatWater* p = reinterpret_cast<FlatWater*>(ptQTask);
    if (!TransContext_IsActive()) return;
    const TransContext* c = TransContext_GetActive();
    QTask* q = QTask_GetFirstChildOfType(ptQTask, flatwater.eLayer);
    if (!q) return;
    float avScreen[FLATWATER_MAX_STRIP * 2];
    int32 n = FlatWater_BuildPolygon(p, c, &RenderQueue_GetCurrentView()->tClipNode, avScreen);
    if (n < 3) return;
    QVertex at[FLATWATER_MAX_STRIP];
    for (; q; q = QTask_GetNextSiblingOfType(q, flatwater.eLayer)) {
        const FlatWaterLayer* l = reinterpret_cast<const FlatWaterLayer*>(q);
        FlatWater_BuildVertices(p, l, c, avScreen, n, at);
        QVertex_SetStripTexture(l->isLoaded ? &l->tTexture : nullptr);
        QVertex_SetStripPalette(nullptr);
        QVertexStrip tStrip = {0, FLATWATER_LAYER_FLAGS, -1, n, at};
        QVertex_RegisterStrip(&tStrip);
    }
    FlatWater_BuildVertices(p, nullptr, c, avScreen, n, at);
    QVertex_SetStripTexture(nullptr);
    QVertex_SetStripPalette(nullptr);
    QVertexStrip tFog = {0, FLATWATER_FOG_FLAGS, -1, n, at};
    QVertex_RegisterStrip(&tFog);
}

// Every child runs through its own handler; the next child is taken first, so a child that
// deletes itself ends nothing.
static void FlatWater_RunHandler(QTask* ptQTask) {
    for (QTask *c = QTask_GetFirstChild(ptQTask), *ptNext; c; c = ptNext) {
        ptNext = QTask_GetNextSibling(c);
        QTask_TriggerOptionalQTaskEventNoContext(c, QTASK_EVENT_RUN);
    }
}

static void FlatWater_CreateHandler(QTask* ptQTask, void*) {
    FlatWater* p = reinterpret_cast<FlatWater*>(ptQTask);
    p->ptWorld = World_ptCurrentWorld;
    p->vFogAmount = 0.833333f;
    p->vZPos = 5.0;
    p->vDistance = 30000.0f;
    p->avFogColour[0] = p->avFogColour[1] = p->avFogColour[2] = 0.0f;
    p->ptLinkedList = nullptr;
    FlatWater_Link(p);
    flatwater.vHeight = p->vZPos;
    if (p->ptWorld) p->ptWorld->pvFlatWaterHeight = &flatwater.vHeight;
}

static void FlatWater_DeleteHandler(QTask* ptQTask) {
    FlatWater* p = reinterpret_cast<FlatWater*>(ptQTask);
    if (p->ptWorld) p->ptWorld->pvFlatWaterHeight = nullptr;
    FlatWater_Unlink(p);
}

static void FlatWater_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    FlatWater* p = reinterpret_cast<FlatWater*>(ptQTask);
    flatwater.vHeight = p->vZPos;
    float av[3] = {0.0f, 0.0f, 0.0f};
    int32 n = 0;
    for (QTask* q = QTask_GetFirstChildOfType(ptQTask, flatwater.eLayer); q;
         q = QTask_GetNextSiblingOfType(q, flatwater.eLayer), n++)
        for (int k = 0; k < 3; k++) av[k] += reinterpret_cast<const FlatWaterLayer*>(q)->avColour[k];
    if (n > 0)
        for (int k = 0; k < 3; k++) flatwater.avMeanColour[k] = av[k] / (float)n;
    for (float& v : p->avFogColour) v = FlatWater_Clamp01(v);
}

/*
==============================================================================
LAYERS
==============================================================================
*/

static void FlatWaterLayer_CreateHandler(QTask* ptQTask, void*) {
    FlatWaterLayer* p = reinterpret_cast<FlatWaterLayer*>(ptQTask);
    memset(&p->tTexture, 0, sizeof(p->tTexture));
    p->isLoaded = 0;
    p->zLoadedName[0] = p->zTextureName[0] = '\0';
    p->vScale = 0.0001f;
    p->vSpeedX = p->vSpeedY = p->vOffsetU = p->vOffsetV = 0.0f;
    p->vAlpha = 1.0f;
    p->avColour[0] = p->avColour[1] = p->avColour[2] = 1.0f;
}

static void FlatWaterLayer_DeleteHandler(QTask* ptQTask) {
    FlatWaterLayer* p = reinterpret_cast<FlatWaterLayer*>(ptQTask);
    if (p->isLoaded && !AppContext_IsDedicatedServer()) Texture_Free(&p->tTexture);
    memset(&p->tTexture, 0, sizeof(p->tTexture));
    p->isLoaded = 0;
}

// A value above 1 is brought into (0, 1], a negative one into [0, 1), by whole units; one that
// is no number at all (from a damaged file) starts again at 0.
static float FlatWaterLayer_Wrap(float v) {
    if (!std::isfinite(v)) return 0.0f;
    if (v > 1.0f) return v - (std::ceil(v) - 1.0f);
    if (v < 0.0f) return v - std::floor(v);
    return v;
}

static void FlatWaterLayer_RunHandler(QTask* ptQTask) {
    FlatWaterLayer* p = reinterpret_cast<FlatWaterLayer*>(ptQTask);
    p->vOffsetU = FlatWaterLayer_Wrap(p->vOffsetU + p->vSpeedX);
    p->vOffsetV = FlatWaterLayer_Wrap(p->vOffsetV + p->vSpeedY);
}

// A new name loads its texture from the working folder (or a loaded resource); a missing (or
// unreadable) one shows as "File not found" and is not tried again until the name changes.
static void FlatWaterLayer_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    FlatWaterLayer* p = reinterpret_cast<FlatWaterLayer*>(ptQTask);
    for (float& v : p->avColour) v = FlatWater_Clamp01(v);
    p->zTextureName[FLATWATER_NAME_SIZE - 1] = '\0';
    if (p->zTextureName[0] && strcmp(p->zTextureName, p->zLoadedName) != 0) {
        char zPath[FLATWATER_NAME_SIZE + 16];
        snprintf(zPath, sizeof(zPath), "LOCAL:%s%s", "", p->zTextureName);
        if (strstr(p->zTextureName, "File not found") || (!Resource_Exists(zPath) && !File_Exists(zPath))) {
            snprintf(p->zTextureName, sizeof(p->zTextureName), "File not found");
        } else {
            if (p->isLoaded && !AppContext_IsDedicatedServer()) Texture_Free(&p->tTexture);
            p->isLoaded = 0;
            // A file that exists but makes no texture leaves the layer untextured, as a missing one does.
            if (!AppContext_IsDedicatedServer()) {
                if (Texture_Load(zPath, &p->tTexture, nullptr)) p->isLoaded = 1;
                else snprintf(p->zTextureName, sizeof(p->zTextureName), "File not found");
            }
        }
    }
    memcpy(p->zLoadedName, p->zTextureName, sizeof(p->zLoadedName));
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/

static const ParamField flatwater_atWaterFields[] = {
    PARAM_FIELD_RANGE("Fog Amount", Real32, FlatWater, vFogAmount, PARAM_FLAGS_ALL, 0.0, 1.0),
    PARAM_FIELD("Z Pos", Real64, FlatWater, vZPos, PARAM_FLAGS_ALL),
    PARAM_FIELD("Distance", Real32, FlatWater, vDistance, PARAM_FLAGS_ALL),
    PARAM_FIELD("Fog Color", RGB, FlatWater, avFogColour, PARAM_FLAGS_ALL),
};

static const ParamField flatwater_atLayerFields[] = {
    PARAM_FIELD("Texture File Name", String256, FlatWaterLayer, zTextureName, PARAM_FLAGS_ALL),
    PARAM_FIELD("Scale", Real32, FlatWaterLayer, vScale, PARAM_FLAGS_ALL),
    PARAM_FIELD_RANGE("X Speed", Real32, FlatWaterLayer, vSpeedX, PARAM_FLAGS_ALL, -1.0, 1.0),
    PARAM_FIELD_RANGE("Y Speed", Real32, FlatWaterLayer, vSpeedY, PARAM_FLAGS_ALL, -1.0, 1.0),
    PARAM_FIELD_RANGE("Alpha", Real32, FlatWaterLayer, vAlpha, PARAM_FLAGS_ALL, 0.0, 1.0),
    PARAM_FIELD("Color", RGB, FlatWaterLayer, avColour, PARAM_FLAGS_ALL),
};

void FlatWater_RegisterTaskType(void) {
    const uint16 eUpdate = TaskParams_GetUpdateInternalDataEvent();
    // Never in the octree: the inherited register and remove handlers are taken away.
    const QTaskEventHandler pfNone = nullptr;
    const QTaskHandlerRow atWater[] = {
        {QTASK_EVENT_CREATE, FlatWater_CreateHandler},
        {QTASK_EVENT_DELETE, FlatWater_DeleteHandler},
        {QTASK_EVENT_ENTER, FlatWater_EnterHandler},
        {QTASK_EVENT_RUN, FlatWater_RunHandler},
        {eUpdate, FlatWater_UpdateInternalDataHandler},
        {DynCubeObj_GetRegisterEvent(), pfNone},
        {DynCubeObj_GetRemoveEvent(), pfNone},
    };
    const TaskTypeDesc tWater = {"FlatWater", (int32)sizeof(FlatWater), DynCubeObj_GetType(),
                                 TASKTYPEDESC_TABLE(flatwater_atWaterFields), TASKTYPEDESC_TABLE(atWater),
                                 TASKFILES_SAVE_ALL, &flatwater.ptWaterList};
    flatwater.eWater = TaskTypeDesc_Register(&tWater);
    const QTaskHandlerRow atLayer[] = {
        {QTASK_EVENT_CREATE, FlatWaterLayer_CreateHandler},
        {QTASK_EVENT_DELETE, FlatWaterLayer_DeleteHandler},
        {eUpdate, FlatWaterLayer_UpdateInternalDataHandler},
        {QTASK_EVENT_RUN, FlatWaterLayer_RunHandler},
    };
    const TaskTypeDesc tLayer = {"FlatWaterLayer", (int32)sizeof(FlatWaterLayer), QTask_GetBaseType(),
                                 TASKTYPEDESC_TABLE(flatwater_atLayerFields), TASKTYPEDESC_TABLE(atLayer),
                                 TASKFILES_SAVE_INHERITED, &flatwater.ptLayerList};
    flatwater.eLayer = TaskTypeDesc_Register(&tLayer);
}

void FlatWater_UnregisterTaskType(void) {
    QTaskList_Free(flatwater.ptOwnList);
    flatwater.ptOwnList = nullptr;
    TaskTypeDesc_Unregister(&flatwater.eLayer);
    TaskTypeDesc_Unregister(&flatwater.eWater);
}
