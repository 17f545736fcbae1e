// Forest culling and draw traversal: which trees of a forest can be seen, handed nearest first to
// the render method "DrawForest". The 2-D tree is culled against seven planes (the view's four
// sides, the near plane and two cutoff planes that end the forest at its view distance); each node
// remembers the planes that wholly contain it and the plane that rejected it last, so that the
// next frame tests less.
#include <algorithm>
#include <cmath>

#include "environment/forest.h"
#include "environment/forestrender.h"
#include "render/display.h"
#include "render/meshmethods.h"
#include "render/rendermode.h"
#include "render/transcontext.h"

#define FOREST_ALL_PLANES 0x7F00u

static struct {
    ForestPlane* atPlanes = nullptr;
    int32 nPlanes = 0;
    uint32 nFrame = 0xFFFFFFFFu;
    uint32 nCamera = 0xFFFFFFFFu;
    int isBuilt = 0;
} forestcull;

void Forest_AllocPlanes(void) {
    if (!forestcull.atPlanes) forestcull.atPlanes = new ForestPlane[FOREST_PLANES]();
    forestcull.isBuilt = 0;
}

void Forest_FreePlanes(void) {
    delete[] forestcull.atPlanes;
    forestcull.atPlanes = nullptr;
}

ForestPlane* Forest_GetPlanes(void) { return forestcull.atPlanes; }
int32 Forest_GetPlaneCount(void) { return forestcull.nPlanes; }

// A camera-space point or direction (x right, y up, z forward) in world coordinates.
static void Forest_ToWorld(const TransContext* c, const float* v, float* out) {
    const float* r = &c->afAxes[0];
    const float* d = &c->afAxes[3];
    const float* f = &c->afAxes[6];
    for (int32 a = 0; a < 3; a++) out[a] = v[0] * r[a] - v[1] * d[a] + v[2] * f[a];
}

static void Forest_SetPlane(const TransContext* c, ForestPlane* p, const float* tPoint, const float* tNormal) {
    float w[3];
    Forest_ToWorld(c, tPoint, w);
    for (int32 a = 0; a < 3; a++) p->tPoint[a] = (float)((&c->tPosition.vX)[a] + w[a]);
    Forest_ToWorld(c, tNormal, p->tNormal);
}

void Forest_BuildFrustum(Forest* ptForest, int32 nMode) {
    const TransContext* c = TransContext_GetActive();
    if (!c || !forestcull.atPlanes) return;
    forestcull.nPlanes = FOREST_PLANES;
    float tx = c->vTanX, ty = c->vTanY;
    float cx = 1.0f / sqrtf(tx * tx + 1.0f), cy = 1.0f / sqrtf(ty * ty + 1.0f);
    // Shared by every forest of a view: rebuilt once a frame, and whenever another camera became
    // active within the frame (a second view), so that no view is culled with another's planes.
    uint32 nFrame = Display_GetFrameCount(), nCamera = TransContext_GetChangeCount();
    if (!forestcull.isBuilt || nFrame != forestcull.nFrame || nCamera != forestcull.nCamera ||
        nMode != FORESTMODE_VIEW) {
        static const float tOrigin[3] = {0.0f, 0.0f, 0.0f};
        const float atNormal[4][3] = {
            {-cx, 0.0f, -tx * cx}, {0.0f, cy, -ty * cy}, {cx, 0.0f, -tx * cx}, {0.0f, -cy, -ty * cy}};
        for (int32 i = 0; i < 4; i++) Forest_SetPlane(c, &forestcull.atPlanes[i], tOrigin, atNormal[i]);
        const float tNear[3] = {0.0f, 0.0f, TransContext_GetWorldNear(c->nLayer)};
        const float tBack[3] = {0.0f, 0.0f, -1.0f};
        Forest_SetPlane(c, &forestcull.atPlanes[4], tNear, tBack);
        forestcull.nFrame = nFrame;
        forestcull.nCamera = nCamera;
        forestcull.isBuilt = 1;
    }
    if (nMode == FORESTMODE_LIGHTMAP) {
        forestcull.nPlanes = 5;
        return;
    }
    // Two planes through the cutoff point, leaning by half of the horizontal half-angle: a
    // narrower view moves the cutoff further away.
    float s = sqrtf((1.0f - cx) / 2.0f), k = sqrtf((1.0f + cx) / 2.0f);
    const float tCut[3] = {0.0f, 0.0f, ptForest->vCutoff / tx};
    const float tRight[3] = {s, 0.0f, k}, tLeft[3] = {-s, 0.0f, k};
    Forest_SetPlane(c, &forestcull.atPlanes[5], tCut, tRight);
    Forest_SetPlane(c, &forestcull.atPlanes[6], tCut, tLeft);
}

// How many of the box's corners lie outside one plane: 8, none, or some (4 stands for some). The
// corner farthest along the normal and the one farthest against it decide, as the eight would.
static int32 Forest_CornersOutside(const ForestPlane* p, const float* avMin, const float* avMax) {
    float vFar = 0.0f, vNear = 0.0f;
    for (int32 a = 0; a < 3; a++) {
        float n = p->tNormal[a];
        float lo = (avMin[a] - p->tPoint[a]) * n, hi = (avMax[a] - p->tPoint[a]) * n;
        vFar += lo > hi ? lo : hi;
        vNear += lo > hi ? hi : lo;
    }
    if (vNear > 0.0f) return 8;
    return vFar > 0.0f ? 4 : 0;
}

int Forest_TestBoxFrustum(const Forest* ptForest, const float* avMin, const float* avMax, ForestNode* ptNode,
                          int isUpdate) {
    uint32 nMask = ptNode ? ptNode->nPlaneMask : 0;
    if ((nMask & FOREST_ALL_PLANES) == FOREST_ALL_PLANES) return 1;
    const Vector3d& o = ptForest->tPosition;
    float tMin[3] = {(float)(avMin[0] + o.vX), (float)(avMin[1] + o.vY), (float)(avMin[2] + o.vZ)};
    float tMax[3] = {(float)(avMax[0] + o.vX), (float)(avMax[1] + o.vY), (float)(avMax[2] + o.vZ)};
    int32 nCount = forestcull.nPlanes;
    int32 nFirst = (int32)(nMask & 0xFF);
    if (nFirst >= nCount) nFirst = 0;
    // The plane that rejected the node last time, then those below it, then those above.
    int32 anOrder[FOREST_PLANES];
    int32 n = 0;
    anOrder[n++] = nFirst;
    for (int32 i = nFirst - 1; i >= 0; i--) anOrder[n++] = i;
    for (int32 i = nFirst + 1; i < nCount; i++) anOrder[n++] = i;
    uint32 nNew = FOREST_ALL_PLANES;
    for (int32 j = 0; j < n; j++) {
        int32 i = anOrder[j];
        if (nMask & (0x100u << i)) continue;
        int32 nOut = Forest_CornersOutside(&forestcull.atPlanes[i], tMin, tMax);
        if (nOut == 8) {
            if (isUpdate && ptNode) ptNode->nPlaneMask = (ptNode->nPlaneMask & ~0xFFu) | (uint32)i;
            return 0;
        }
        if (nOut > 0) nNew &= ~(0x100u << i);
    }
    if (isUpdate && ptNode) {
        for (ForestNode* ptChild : {ptNode->ptLow, ptNode->ptHigh})
            if (ptChild) ptChild->nPlaneMask = (ptChild->nPlaneMask & 0xFFu) | nNew;
    }
    return 1;
}

static void Forest_PlaceProxyForDraw(Forest* ptForest, const ForestTree* ptTree, ForestDrawCommand* ptCommand) {
    Forest_PlaceProxy(ptForest, ptTree);
    ModelObj* m = &ptForest->tProxy.tModelObj;
    ptCommand->ptModel = m->ptModel;
    ptCommand->tPosition = m->tDynCubeObj.tQObj.tPosition;
    ptCommand->tOrientation = m->tOrientation;
    ptCommand->tScale[0] = m->vScale.vX;
    ptCommand->tScale[1] = m->vScale.vY;
    ptCommand->tScale[2] = m->vScale.vZ;
    ptCommand->vRadius = ptForest->vRadius;
    ptCommand->nObjectLod = ModelObj_SelectLod(m);
    ptCommand->nLightColour = ptTree->nLightColour;
}

static void Forest_Send(ForestDrawCommand* ptCommand) {
    int32 nMode = RenderMode_GetCurrent();
    if (nMode < 0) return;
    RenderMode_CallMethod(nMode, MeshMethods_GetIds()->nDrawForest, ptCommand);
}

static void Forest_DrawNodes(Forest* f, ForestDrawCommand* ptCommand) {
    const TransContext* c = ptCommand->ptCamera;
    float vCamera[2] = {(float)(c->tPosition.vX - f->tPosition.vX), (float)(c->tPosition.vY - f->tPosition.vY)};
    ForestNode* ptNode = &f->atNodes[0];
    ptNode->nPlaneMask &= 0xFFu;
    float vHalf = f->vAreaSize * 2048.0f;
    float vExtent = f->vRadius * (1.0f + std::max(f->vXScaleRange, f->vYScaleRange) / 2.0f);
    float b[4] = {-vHalf, vHalf, -vHalf, vHalf};  // min x, max x, min y, max y
    int32 nDepth = 0;
    int32 nTop = 0;
    const int32 nCapacity = 2 * f->nLevels + 2;
    ForestStackEntry* atStack = f->atStack;
    // The cell of a child on one side of the node's split, as a box.
    auto fChild = [&](ForestNode* n, int32 nAxis, int isHigh, float* cb) {
        float vSplit = nAxis == 0 ? n->ptTree->tPosition.vX : n->ptTree->tPosition.vY;
        cb[0] = b[0], cb[1] = b[1], cb[2] = b[2], cb[3] = b[3];
        if (isHigh)
            cb[2 * nAxis] = vSplit;
        else
            cb[2 * nAxis + 1] = vSplit;
    };
    auto fPasses = [&](ForestNode* n, const float* cb) {
        const float tMin[3] = {cb[0] - vExtent, cb[2] - vExtent, n->vMinZ};
        const float tMax[3] = {cb[1] + vExtent, cb[3] + vExtent, n->vMaxZ};
        return Forest_TestBoxFrustum(f, tMin, tMax, n, 1);
    };
    for (;;) {
        // Down the near side while it can be seen.
        for (;;) {
            int32 nAxis = nDepth & 1;
            int isHigh = (nAxis == 0 ? ptNode->ptTree->tPosition.vX : ptNode->ptTree->tPosition.vY) < vCamera[nAxis];
            ForestNode* ptNear = isHigh ? ptNode->ptHigh : ptNode->ptLow;
            float cb[4];
            fChild(ptNode, nAxis, isHigh, cb);
            if (!ptNear || nTop >= nCapacity || !fPasses(ptNear, cb)) break;
            atStack[nTop++] = ForestStackEntry{ptNode, b[0], b[1], b[2], b[3], nDepth};
            ptNode = ptNear;
            b[0] = cb[0], b[1] = cb[1], b[2] = cb[2], b[3] = cb[3];
            nDepth++;
        }
        for (;;) {
            // The node's own tree.
            const ForestTree* t = ptNode->ptTree;
            const float tMin[3] = {t->tPosition.vX - t->vScale.vX * f->vRadius,
                                   t->tPosition.vY - t->vScale.vY * f->vRadius, t->tPosition.vZ};
            const float tMax[3] = {t->tPosition.vX + t->vScale.vX * f->vRadius,
                                   t->tPosition.vY + t->vScale.vY * f->vRadius,
                                   t->tPosition.vZ + t->vScale.vZ * f->vHeight};
            if (Forest_TestBoxFrustum(f, tMin, tMax, ptNode, 0)) {
                Forest_PlaceProxyForDraw(f, t, ptCommand);
                ptCommand->nCommand = FORESTCOMMAND_TREE;
                Forest_Send(ptCommand);
            }
            // Then the far side.
            int32 nAxis = nDepth & 1;
            int isNearHigh =
                (nAxis == 0 ? ptNode->ptTree->tPosition.vX : ptNode->ptTree->tPosition.vY) < vCamera[nAxis];
            ForestNode* ptFar = isNearHigh ? ptNode->ptLow : ptNode->ptHigh;
            float cb[4];
            fChild(ptNode, nAxis, !isNearHigh, cb);
            if (ptFar && fPasses(ptFar, cb)) {
                ptNode = ptFar;
                b[0] = cb[0], b[1] = cb[1], b[2] = cb[2], b[3] = cb[3];
                nDepth++;
                break;
            }
            if (nTop == 0) return;
            const ForestStackEntry& e = atStack[--nTop];
            ptNode = e.ptNode;
            b[0] = e.vMinX, b[1] = e.vMaxX, b[2] = e.vMinY, b[3] = e.vMaxY;
            nDepth = e.nDepth;
        }
    }
}

void Forest_Draw(Forest* f, int32 nMode) {
    const TransContext* c = TransContext_GetActive();
    if (!c || f->nTrees <= 0 || !f->atNodes || !f->atStack) return;
    Forest_BuildFrustum(f, nMode);
    // The whole square lies behind the camera's view on one side.
    double h = (double)f->vAreaSize * 4096.0 / 2.0;
    float tx = c->vTanX;
    float t = tx / sqrtf(tx * tx + 1.0f);
    float fx = c->afAxes[6], fy = c->afAxes[7];
    double dx = c->tPosition.vX - f->tPosition.vX, dy = c->tPosition.vY - f->tPosition.vY;
    if ((dx > h && fx > t) || (dx < -h && -fx > t) || (dy > h && fy > t) || (dy < -h && -fy > t)) return;
    ForestDrawCommand tCommand{};
    tCommand.ptModel = f->tProxy.tModelObj.ptModel;
    tCommand.ptCamera = c;
    tCommand.nTrees = f->nTrees;
    tCommand.nLevelId = f->nLevelId;
    tCommand.nWindLods = f->nWindLods;
    tCommand.nMode = nMode;
    tCommand.nCommand = FORESTCOMMAND_BEGIN;
    Forest_Send(&tCommand);
    Forest_DrawNodes(f, &tCommand);
    tCommand.nCommand = FORESTCOMMAND_END;
    Forest_Send(&tCommand);
}
