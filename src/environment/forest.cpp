// The `Forest` task type: its parameters, the loading and conversion of its data file on the first
// update, the editor's actions (random placement, height update, light baking), the 2-D tree over
// the trees and the collision queries that walk it with the proxy object. The tree array, the node
// block and the traversal stack belong to the forest and are rebuilt together; every walk is bounded
// by the stack the build sized.
#include "environment/forest.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/levelqtaskid.h"
#include "app/random.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/error.h"
#include "base/file.h"
#include "base/objectvector.h"
#include "environment/forestrender.h"
#include "environment/globallight.h"
#include "environment/lightmapgather.h"
#include "render/mtp.h"
#include "world/anim/animcontroller.h"
#include "world/cameracube.h"
#include "world/rigidcollision.h"
#include "world/world.h"
#include "world/worldquery.h"

// World units per metre. Half an area is written elsewhere as 2048 units per metre, so a 300 m
// forest reaches from -614400 to 614400 on X and Y around its position.
#define FOREST_METRE 4096.0f
#define FOREST_RANDOM_HEIGHT 2048000.0f  // 500 m above the origin
// Matches the largest half-width the ground probe works out for a scale range of 1, which is 1 +
// 1/2 radii.
#define FOREST_QUERY_WIDEN 1.5f          // model radii around a tree for traces and lines of sight

// State shared by the forests of the running program. Registration resets the random stream, the
// creation count and the first-update mark. The light warning is not reset, so it is given once
// per run.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    ParamList* ptList = nullptr;
    int32 nCreated = 0;  // live forests: the ordinal of the next old file name
    RandomState tRandom = {};
    int isFirstUpdateDone = 0;
    uint16 eRain = QTASK_TYPE_UNDEFINED;
    ForestLightProbe pfLightProbe = nullptr;
    int isLightWarned = 0;
} forest;

uint16 Forest_GetType(void) { return forest.eType; }
void Forest_SetLightProbe(ForestLightProbe pfProbe) { forest.pfLightProbe = pfProbe; }

// Hands out the next value of the one stream that random placement also draws from, so an extra
// call anywhere shifts the positions of trees placed later.
float Forest_Random(void) { return Random_GetFloat(&forest.tRandom); }

// Steps down through the nested first members to the task. The handlers go the other way with a
// plain cast from QTask to Forest, which relies on the task lying at the very start of the
// structure.
static QTask* Forest_Task(Forest* ptForest) { return &ptForest->tModelObj.tDynCubeObj.tQObj.tQTask; }

// The nodes point into the tree array and the stack is sized for the nodes, so the three are
// released together. The tree count is left as it was; a caller that goes on using the forest has
// to set it.
static void Forest_FreeTrees(Forest* ptForest) {
    delete[] ptForest->atTrees;
    delete[] ptForest->atNodes;
    delete[] ptForest->atStack;
    ptForest->atTrees = nullptr;
    ptForest->atNodes = nullptr;
    ptForest->atStack = nullptr;
    ptForest->nLevels = 0;
}

// Replaces the tree array with nTrees default trees, so the count must be set first. Existing
// nodes would still point into the deleted array, so callers either free them beforehand or follow
// with Forest_BuildTree before any walk.
static void Forest_AllocTrees(Forest* ptForest) {
    delete[] ptForest->atTrees;
    ptForest->atTrees = nullptr;
    if (ptForest->nTrees <= 0) return;
    ptForest->atTrees = new ForestTree[(size_t)ptForest->nTrees];
    for (int32 i = 0; i < ptForest->nTrees; i++) {
        ForestTree* t = &ptForest->atTrees[i];
        t->tPosition = Vector3{0.0f, 0.0f, 0.0f};
        Math_MatrixRotation(&t->tOrientation, 0.0f, 0.0f, 0.0f);
        t->vScale = Vector3{1.0f, 1.0f, 1.0f};
        // Trees of an old file have no light until it is calculated: white shows them unlit.
        t->nLightColour = 0xFFFFFF;
    }
}

/*
==============================================================================
DATA FILE
==============================================================================
*/

// The level id and the current file name ("-1" in place of the id when the forest has none).
static void Forest_LookUpPath(Forest* ptForest) {
    // The id is looked up again on each call rather than kept from creation, so a file written
    // later is named after the id the task has at that moment.
    ptForest->nLevelId = LevelQTaskID_Find(Forest_Task(ptForest));
    snprintf(ptForest->zPath, sizeof(ptForest->zPath), "MISSION:forest_%d.dat", (int)ptForest->nLevelId);
}

// Returns 0 without touching the disk when there are no trees, so an empty forest does not replace
// an existing file. The result also decides whether Forest_LoadTrees may remove the old file.
int Forest_WriteDataFile(Forest* ptForest) {
    if (!ptForest->atTrees || ptForest->nTrees <= 0) return 0;
    Forest_LookUpPath(ptForest);
    return ForestFile_Write(ptForest->zPath, ForestFile_Build(ptForest->atTrees, ptForest->nTrees));
}

// The tree array must already be allocated for nTrees entries, since the parser fills it in place.
// The count goes in by address and may come back changed. A missing or unloadable file leaves the
// default trees, while an unknown version ends the program.
void Forest_ReadDataFile(Forest* ptForest, const char* zPath) {
    if (ptForest->nTrees <= 0 || !ptForest->atTrees || !File_Exists(zPath)) return;
    int32 nSize = 0;
    void* pxData = File_Load(zPath, &nSize);
    if (!pxData) return;
    ForestFileResult eResult =
        ForestFile_Parse(static_cast<const uint8*>(pxData), nSize, ptForest->atTrees, &ptForest->nTrees);
    File_Free(pxData);
    if (eResult == FORESTFILE_UNKNOWN) Error_FatalExit("Forest data file %s version unknown", zPath);
}

/*
==============================================================================
THE 2-D TREE
==============================================================================
*/

namespace {

// What one build shares across its recursion: the node block, the next free node in it and the
// deepest level reached so far.
struct BuildState {
    ForestNode* atNodes;
    int32 nNext;
    int32 nLevels;
};

// Sorts the range on the depth's axis and hangs its median under a new node: the high side by
// recursion, the low side by the loop, so the recursion depth is the tree's.
ForestNode* Forest_BuildNode(BuildState* s, ForestTree** apTrees, int32 nCount, int32 nDepth) {
    // The link starts at the local result and then moves to the low pointer of the node just made,
    // so the loop hangs the next median where a second recursive call would have returned it. An
    // empty range returns null.
    ForestNode* ptFirst = nullptr;
    ForestNode** pptLink = &ptFirst;
    while (nCount > 0) {
        if (nDepth > s->nLevels) s->nLevels = nDepth;
        // Even depths split on X and odd depths on Y. Forest_Walk derives the axis from the depth
        // in the same way, so the two must change together.
        int isX = !(nDepth & 1);
        std::sort(apTrees, apTrees + nCount, [isX](const ForestTree* a, const ForestTree* b) {
            return isX ? a->tPosition.vX < b->tPosition.vX : a->tPosition.vY < b->tPosition.vY;
        });
        // The node is taken before the recursion below, which puts the root in atNodes[0]. The
        // walk and the height bounds both start from that entry.
        ForestNode* n = &s->atNodes[s->nNext++];
        // With 4 trees the median is index 2, leaving 2 on the low side and 1 on the high side.
        // With 2 trees it is index 1, and the high side is empty. Trees equal to the median on the
        // axis may land on either side, which the walk allows for by giving both cells the split
        // line.
        int32 nMid = nCount / 2;
        n->ptTree = apTrees[nMid];
        n->ptLow = n->ptHigh = nullptr;
        n->nPlaneMask = 0;
        n->ptHigh = Forest_BuildNode(s, apTrees + nMid + 1, nCount - nMid - 1, nDepth + 1);
        *pptLink = n;
        pptLink = &n->ptLow;
        nCount = nMid;
        nDepth++;
    }
    return ptFirst;
}

}  // namespace

// Must be run again whenever the tree array is replaced, trees move in X or Y, or the area size
// changes, because the walk recomputes the cells from the current area size. Height bounds start
// at zero in the new nodes, so Forest_UpdateHeightBounds has to follow.
void Forest_BuildTree(Forest* ptForest) {
    delete[] ptForest->atNodes;
    delete[] ptForest->atStack;
    ptForest->atNodes = nullptr;
    ptForest->atStack = nullptr;
    ptForest->nLevels = 0;
    if (ptForest->nTrees <= 0 || !ptForest->atTrees) return;
    std::vector<ForestTree*> apTrees((size_t)ptForest->nTrees);
    for (int32 i = 0; i < ptForest->nTrees; i++) apTrees[(size_t)i] = &ptForest->atTrees[i];
    // Trees outside the square are dropped: the last pointer takes the place, tested again.
    float vHalf = ptForest->vAreaSize * 2048.0f;
    int32 nCount = ptForest->nTrees;
    // The index stays put after a drop so that the moved pointer is tested too. With A B C D E and
    // B outside, E takes slot 1, the count becomes 4 and E is examined next. A tree exactly on the
    // border is kept.
    for (int32 i = 0; i < nCount;) {
        const Vector3& p = apTrees[(size_t)i]->tPosition;
        if (fabsf(p.vX) > vHalf || fabsf(p.vY) > vHalf) {
            apTrees[(size_t)i] = apTrees[(size_t)nCount - 1];
            nCount--;
        } else {
            i++;
        }
    }
    // Dropped trees leave the forest for good: the array is copied without them, nTrees falls, and
    // a later save writes the smaller set. Enlarging the area again does not bring them back. The
    // pointers are taken anew because the old array is gone.
    if (nCount != ptForest->nTrees) {
        ForestTree* atKept = nCount > 0 ? new ForestTree[(size_t)nCount] : nullptr;
        for (int32 i = 0; i < nCount; i++) atKept[i] = *apTrees[(size_t)i];
        delete[] ptForest->atTrees;
        ptForest->atTrees = atKept;
        ptForest->nTrees = nCount;
        apTrees.resize((size_t)nCount);
        for (int32 i = 0; i < nCount; i++) apTrees[(size_t)i] = &atKept[i];
    }
    if (nCount <= 0) return;
    ptForest->atNodes = new ForestNode[(size_t)nCount]();
    // Levels start at -1 so that adding one to the deepest depth gives the count. Seven trees fill
    // depths 0 to 2, which makes 3 levels and a stack of 8 entries.
    BuildState s{ptForest->atNodes, 0, -1};
    Forest_BuildNode(&s, apTrees.data(), nCount, 0);
    ptForest->nLevels = s.nLevels + 1;
    // A walk holds at most the two children of each level plus the root.
    ptForest->atStack = new ForestStackEntry[2 * (size_t)ptForest->nLevels + 2];
}

// Works from the leaves up, so a node's range covers its own tree and everything below it. The
// output pointers double as scratch for the children, which is why the low side's result is merged
// before the high side overwrites it. Low trees spanning 0 to 10 and an own tree at 5 with scale 2
// and model height 4 give 0 to 13.
static void Forest_NodeBounds(const Forest* ptForest, ForestNode* n, float* pvMin, float* pvMax) {
    float vMin = 3.0e38f, vMax = -3.0e38f;
    if (n->ptLow) {
        Forest_NodeBounds(ptForest, n->ptLow, pvMin, pvMax);
        vMin = std::min(vMin, *pvMin);
        vMax = std::max(vMax, *pvMax);
    }
    if (n->ptHigh) {
        Forest_NodeBounds(ptForest, n->ptHigh, pvMin, pvMax);
        vMin = std::min(vMin, *pvMin);
        vMax = std::max(vMax, *pvMax);
    }
    const ForestTree* t = n->ptTree;
    vMin = std::min(vMin, t->tPosition.vZ);
    vMax = std::max(vMax, t->tPosition.vZ + t->vScale.vZ * ptForest->vHeight);
    n->vMinZ = vMin;
    n->vMaxZ = vMax;
    *pvMin = vMin;
    *pvMax = vMax;
}

// Needed after a build and after any change to tree heights, Z scales or the model's height. The
// split axes do not involve Z, so the tree itself can stay as it is.
void Forest_UpdateHeightBounds(Forest* ptForest) {
    if (!ptForest->atNodes || ptForest->nTrees <= 0) return;
    float vMin, vMax;
    Forest_NodeBounds(ptForest, &ptForest->atNodes[0], &vMin, &vMax);
}

/*
==============================================================================
THE PROXY AND THE QUERIES
==============================================================================
*/

void Forest_PlaceProxy(Forest* ptForest, const ForestTree* ptTree) {
    // One proxy stands in for whichever tree is being tested, so a placement lasts until the next
    // call and the object's handler has to run before then. The radius given is the unscaled
    // model's; the tree's scale is passed separately.
    ModelObj* m = &ptForest->tProxy.tModelObj;
    const Vector3d& o = ptForest->tPosition;
    // Tree positions are single-precision offsets from the forest. They are added to its
    // double-precision position here, which keeps their accuracy in a forest far from the world's
    // origin.
    m->tDynCubeObj.tQObj.tPosition =
        Vector3d{o.vX + ptTree->tPosition.vX, o.vY + ptTree->tPosition.vY, o.vZ + ptTree->tPosition.vZ};
    m->tOrientation = ptTree->tOrientation;
    m->vScale = ptTree->vScale;
    m->tDynCubeObj.tQObj.vRadius = ptForest->vRadius;
    m->ptWorld = ptForest->ptWorld;
    // The proxy answers as a rigid object.
    m->tDynCubeObj.tQObj.tQTask.eQTaskType = RigidDynCubeObj_GetType();
}

namespace {

// A rectangle in the forest's frame (relative to its position).
struct Rect {
    float vMinX, vMaxX, vMinY, vMaxY;
};

// The 2-D segment from a to b against the rectangle (a clip of its parameter range).
bool SegmentHitsRect(float ax, float ay, float bx, float by, const Rect& r) {
    // Each axis narrows the range of the segment's parameter that lies inside, and an empty range
    // means a miss. From (0,0) to (10,5) against X 4..6 and Y 0..1, X leaves 0.4..0.6 and Y leaves
    // 0..0.2, so the segment misses.
    float t0 = 0.0f, t1 = 1.0f;
    const float d[2] = {bx - ax, by - ay};
    const float p[2] = {ax, ay};
    const float lo[2] = {r.vMinX, r.vMinY}, hi[2] = {r.vMaxX, r.vMaxY};
    for (int k = 0; k < 2; k++) {
        // A segment without extent on this axis would divide by zero, so its fixed coordinate is
        // compared with the slab instead. A segment that is a single point is handled this way on
        // both axes.
        if (d[k] == 0.0f) {
            if (p[k] < lo[k] || p[k] > hi[k]) return false;
            continue;
        }
        float ta = (lo[k] - p[k]) / d[k], tb = (hi[k] - p[k]) / d[k];
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        if (t0 > t1) return false;
    }
    return true;
}

bool RectsOverlap(const Rect& a, const Rect& b) {
    return a.vMinX <= b.vMaxX && b.vMinX <= a.vMaxX && a.vMinY <= b.vMaxY && b.vMinY <= a.vMaxY;
}

// Walks the 2-D tree over the cells that pass fCell (a cell rectangle, already widened by the
// caller's margin), nearest the point (px, py) first; fTree gets each tree of a passing cell and
// returns true to stop the walk.
template <class CellTest, class TreeVisit>
void Forest_Walk(Forest* ptForest, float px, float py, float vWidenX, float vWidenY, CellTest fCell, TreeVisit fTree) {
    // Covers a forest whose data was not loaded, where the count can be positive without any
    // nodes.
    if (!ptForest->atNodes || !ptForest->atStack || ptForest->nTrees <= 0) return;
    float vHalf = ptForest->vAreaSize * 2048.0f;
    // The stack belongs to the forest, so a visitor must not start another walk of the same
    // forest: it would overwrite the entries still waiting here.
    ForestStackEntry* atStack = ptForest->atStack;
    int32 nTop = 0;
    const int32 nCapacity = 2 * ptForest->nLevels + 2;
    atStack[nTop++] = ForestStackEntry{&ptForest->atNodes[0], -vHalf, vHalf, -vHalf, vHalf, 0};
    while (nTop > 0) {
        ForestStackEntry e = atStack[--nTop];
        // Trees are sorted by their centres but reach beyond their cells. Without the widening, a
        // query passing beside a cell would miss a crown overhanging its edge. The margin must
        // therefore be at least the half-width the visitor tests a tree with.
        Rect tCell{e.vMinX - vWidenX, e.vMaxX + vWidenX, e.vMinY - vWidenY, e.vMaxY + vWidenY};
        // A failed cell drops its whole subtree, since the children's cells lie inside it.
        if (!fCell(tCell)) continue;
        ForestNode* n = e.ptNode;
        // A node's own tree is visited before either child, and a passing cell says nothing about
        // where in it that tree stands. The order is therefore only roughly by distance, and
        // visitors have to test the tree's own rectangle themselves.
        if (fTree(n->ptTree)) return;
        int isX = !(e.nDepth & 1);
        float vSplit = isX ? n->ptTree->tPosition.vX : n->ptTree->tPosition.vY;
        ForestStackEntry tLow = e, tHigh = e;
        tLow.ptNode = n->ptLow;
        tHigh.ptNode = n->ptHigh;
        tLow.nDepth = tHigh.nDepth = e.nDepth + 1;
        if (isX) {
            tLow.vMaxX = vSplit;
            tHigh.vMinX = vSplit;
        } else {
            tLow.vMaxY = vSplit;
            tHigh.vMinY = vSplit;
        }
        // A point exactly on the split counts as being on the low side. This affects the order of
        // the visits, not which trees are reached.
        int isHighNear = (isX ? px : py) > vSplit;
        const ForestStackEntry& tNear = isHighNear ? tHigh : tLow;
        const ForestStackEntry& tFar = isHighNear ? tLow : tHigh;
        // The far side goes under the near one so that the near side is walked first.
        if (tFar.ptNode && nTop < nCapacity) atStack[nTop++] = tFar;
        if (tNear.ptNode && nTop < nCapacity) atStack[nTop++] = tNear;
    }
}

}  // namespace

static void Forest_LineOfSightHandler(QTask* ptQTask, void* pxContext) {
    Forest* f = reinterpret_cast<Forest*>(ptQTask);
    LineOfSightQuery* q = static_cast<LineOfSightQuery*>(pxContext);
    if (f->nTrees <= 0 || !f->tProxy.tModelObj.ptModel) return;
    // The line is already fully stopped by something else, so no tree could change the answer.
    if (q->isBlocked && q->vTransmission == 0.0f) return;
    if (!World_PassesFilter(ptQTask, q->eFilterEvent, q->pxFilterContext)) return;
    const Vector3d& o = f->tPosition;
    float ax = (float)(q->ptFrom->vX - o.vX), ay = (float)(q->ptFrom->vY - o.vY);
    float bx = (float)(q->ptTo->vX - o.vX), by = (float)(q->ptTo->vY - o.vY);
    // The query is moved into the forest's frame, where trees and cells are kept, and this margin
    // serves both the cells and each tree's square. The rectangles are a coarse filter; the exact
    // test is made by the proxy's handler.
    float w = FOREST_QUERY_WIDEN * f->vRadius;
    // The copy carries the state from one tree to the next, so several partly transparent trees
    // work on the same transmission value. Its results are written back once the walk ends.
    LineOfSightQuery tLocal = *q;
    tLocal.eFilterEvent = WORLD_NO_FILTER_EVENT;  // the forest has answered the filter for its trees
    QTask* ptProxy = &f->tProxy.tModelObj.tDynCubeObj.tQObj.tQTask;
    Forest_Walk(
        f, ax, ay, w, w, [&](const Rect& r) { return SegmentHitsRect(ax, ay, bx, by, r); },
        [&](const ForestTree* t) {
            Rect tTree{t->tPosition.vX - w, t->tPosition.vX + w, t->tPosition.vY - w, t->tPosition.vY + w};
            if (!SegmentHitsRect(ax, ay, bx, by, tTree)) return false;
            Forest_PlaceProxy(f, t);
            RigidDynCubeObj_LineOfSightHandler(ptProxy, &tLocal);
            // Stopped by a tree that lets nothing through.
            return tLocal.isBlocked && tLocal.vTransmission == 0.0f;
        });
    q->isBlocked = tLocal.isBlocked;
    q->ptNearestMaterial = tLocal.ptNearestMaterial;
    q->vNearestFraction = tLocal.vNearestFraction;
    q->vTransmission = tLocal.vTransmission;
}

// Traces and ground probes share one walk; they differ in the margins and the tree rectangle.
static void Forest_Trace(Forest* f, TraceQuery* q, int isGround) {
    if (f->nTrees <= 0 || !f->tProxy.tModelObj.ptModel || q->nSegments <= 0) return;
    const Vector3d& o = f->tPosition;
    // Starts inside out, so the first point sets all four sides. One segment from (0,0) to
    // (100,-50) gives X 0..100 and Y -50..0.
    Rect tRegion{3.0e38f, -3.0e38f, 3.0e38f, -3.0e38f};
    for (int32 i = 0; i < q->nSegments; i++) {
        for (const Vector3d* p : {&q->patStarts[i], &q->patEnds[i]}) {
            float x = (float)(p->vX - o.vX), y = (float)(p->vY - o.vY);
            tRegion = Rect{std::min(tRegion.vMinX, x), std::max(tRegion.vMaxX, x), std::min(tRegion.vMinY, y),
                           std::max(tRegion.vMaxY, y)};
        }
    }
    float wx, wy;
    // The margin for the widest tree the scale ranges describe: a range of 0.4 gives 1.2 radii.
    // The tree test below uses the actual scale, so a tree scaled beyond the range could overlap
    // the region while its cell is skipped.
    if (isGround) {
        wx = f->vRadius * (1.0f + f->vXScaleRange / 2.0f);
        wy = f->vRadius * (1.0f + f->vYScaleRange / 2.0f);
    } else {
        wx = wy = FOREST_QUERY_WIDEN * f->vRadius;
    }
    // Works on a copy that begins with the results the query already holds. Segments no tree
    // answers are not copied back, so what was found for them before the forest was asked remains.
    std::vector<TraceResult> atLocal(q->patResults, q->patResults + q->nSegments);
    std::vector<uint8> abDone((size_t)q->nSegments, 0);
    int32 nDone = 0;
    TraceQuery tLocal = *q;
    tLocal.patResults = atLocal.data();
    tLocal.eFilterEvent = WORLD_NO_FILTER_EVENT;
    QTask* ptForestTask = Forest_Task(f);
    QTask* ptProxy = &f->tProxy.tModelObj.tDynCubeObj.tQObj.tQTask;
    float px = (tRegion.vMinX + tRegion.vMaxX) / 2.0f, py = (tRegion.vMinY + tRegion.vMaxY) / 2.0f;
    Forest_Walk(
        f, px, py, wx, wy, [&](const Rect& r) { return RectsOverlap(r, tRegion); },
        [&](const ForestTree* t) {
            Rect tTree;
            if (isGround)
                tTree = Rect{t->tPosition.vX - t->vScale.vX * f->vRadius, t->tPosition.vX + t->vScale.vX * f->vRadius,
                             t->tPosition.vY - t->vScale.vY * f->vRadius, t->tPosition.vY + t->vScale.vY * f->vRadius};
            else
                tTree = Rect{t->tPosition.vX - wx, t->tPosition.vX + wx, t->tPosition.vY - wy, t->tPosition.vY + wy};
            if (!RectsOverlap(tTree, tRegion)) return false;
            Forest_PlaceProxy(f, t);
            RigidDynCubeObj_TraceLinesHandler(ptProxy, &tLocal);
            for (int32 i = 0; i < q->nSegments; i++) {
                TraceResult* r = &atLocal[(size_t)i];
                // Only hits this tree has just produced still name the proxy. Those of earlier
                // trees were renamed to the forest, so the tree position below is not added to
                // them a second time.
                if (r->ptHitTask != ptProxy) continue;
                r->tLocalHitPoint.vX += t->tPosition.vX;
                r->tLocalHitPoint.vY += t->tPosition.vY;
                r->tLocalHitPoint.vZ += t->tPosition.vZ;
                // The caller must get a real task. The proxy is moved to another tree right after,
                // so it could not identify what was hit.
                r->ptHitTask = ptForestTask;
                q->patResults[i] = *r;
                // A later tree may improve a segment that is already answered, so each segment is
                // counted once; otherwise two hits on one segment could end a probe of two
                // segments early.
                if (!abDone[(size_t)i]) {
                    abDone[(size_t)i] = 1;
                    nDone++;
                }
            }
            // A ground probe ends at the first tree that answers; a trace goes on, since a
            // tree found later may be nearer along a long segment.
            return isGround && nDone == q->nSegments;
        });
}

static void Forest_TraceLinesHandler(QTask* ptQTask, void* pxContext) {
    Forest* f = reinterpret_cast<Forest*>(ptQTask);
    TraceQuery* q = static_cast<TraceQuery*>(pxContext);
    if (!World_PassesFilter(ptQTask, q->eFilterEvent, q->pxFilterContext)) return;
    Forest_Trace(f, q, 0);
}

static void Forest_GetNextZHandler(QTask* ptQTask, void* pxContext) {
    Forest* f = reinterpret_cast<Forest*>(ptQTask);
    TraceQuery* q = static_cast<TraceQuery*>(pxContext);
    if (!World_PassesFilter(ptQTask, q->eFilterEvent, q->pxFilterContext)) return;
    Forest_Trace(f, q, 1);
}

// Rain falls through forests; everything else stands on them.
static void Forest_GetNextZFilter(QTask* ptQTask, void* pxContext) {
    (void)ptQTask;
    WorldFilterRecord* ptRecord = static_cast<WorldFilterRecord*>(pxContext);
    // Before the first update the rain type is still undefined, and the forest then accepts
    // whoever asks. Types derived from rain are treated as rain.
    int isRain = forest.eRain != QTASK_TYPE_UNDEFINED && ptRecord->ptAsking &&
                 QTask_IsQTaskTypeDerived(QTask_GetType(ptRecord->ptAsking), forest.eRain);
    ptRecord->bResult = isRain ? 0 : 1;
}

/*
==============================================================================
UPDATE
==============================================================================
*/

// Radius about the mesh centre and height, from the first level's vertices.
static void Forest_MeasureModel(Forest* f, const MeshHeader* H) {
    const ModelFileMesh& m = H->tFile;
    float vMax2 = 0.0f, vLow = 3.0e38f, vHigh = -3.0e38f;
    size_t nVertices = m.avVertex.size() / 8;
    // A vertex takes 8 floats, the first three being its position. Vertices at heights -1 to 3
    // give a height of 4, and the radius is the largest distance from the stored sphere centre,
    // not from the model's origin.
    for (size_t i = 0; i < nVertices; i++) {
        const float* v = &m.avVertex[i * 8];
        float dx = v[0] - m.tSphereCentre[0], dy = v[1] - m.tSphereCentre[1], dz = v[2] - m.tSphereCentre[2];
        vMax2 = std::max(vMax2, dx * dx + dy * dy + dz * dz);
        vLow = std::min(vLow, v[2]);
        vHigh = std::max(vHigh, v[2]);
    }
    f->vRadius = sqrtf(vMax2);
    // Without vertices the two extremes are still at their start values, and their difference
    // would overflow, so the height is set to zero.
    f->vHeight = nVertices ? vHigh - vLow : 0.0f;
}

// Gathers the points of the whole forest and probes them in one call. Colours start at zero, so a
// point the probe leaves unwritten turns black.
static void Forest_CalculateLight(Forest* f) {
    if (f->nTrees <= 0 || !f->atTrees) return;
    if (!forest.pfLightProbe) {
        if (!forest.isLightWarned)
            Error_Warning("Forest light cannot be calculated: the lightmap gathering is not available");
        forest.isLightWarned = 1;
        return;
    }
    std::vector<Vector3d> atPoints((size_t)f->nTrees);
    std::vector<Matrix3> atOrientations((size_t)f->nTrees);
    std::vector<uint32> anColours((size_t)f->nTrees, 0);
    for (int32 i = 0; i < f->nTrees; i++) {
        const ForestTree* t = &f->atTrees[i];
        // Light is sampled at half the unscaled model height above the tree's base position.
        atPoints[(size_t)i] = Vector3d{f->tPosition.vX + t->tPosition.vX, f->tPosition.vY + t->tPosition.vY,
                                       f->tPosition.vZ + t->tPosition.vZ + f->vHeight / 2.0f};
        atOrientations[(size_t)i] = t->tOrientation;
    }
    forest.pfLightProbe(atPoints.data(), atOrientations.data(), f->nTrees, anColours.data());
    // Keeps the low 24 bits, the same form as the white a new tree starts with.
    for (int32 i = 0; i < f->nTrees; i++) f->atTrees[i].nLightColour = anColours[(size_t)i] & 0xFFFFFF;
}

static void Forest_LoadTrees(Forest* f) {
    Forest_LookUpPath(f);
    // The file named after the level id wins. The old ordinal name is a fallback used when the
    // first does not exist, and with neither file the forest stays without trees and keeps its
    // pending button presses.
    if (File_Exists(f->zPath)) {
        Forest_AllocTrees(f);
        Forest_ReadDataFile(f, f->zPath);
    } else if (f->isOldFileSeen) {
        Forest_AllocTrees(f);
        Forest_ReadDataFile(f, f->zOldPath);
        // The old file goes only once the new one holds the trees.
        if (Forest_WriteDataFile(f)) File_Remove(f->zOldPath);
        f->isOldFileSeen = 0;
    } else {
        return;
    }
    Forest_BuildTree(f);
    Forest_UpdateHeightBounds(f);
    // The buttons are saved with the level, so a press stored there would otherwise replace the
    // trees just loaded with random ones in the same update.
    f->isRandomize = f->isUpdate = 0;
    f->vBuiltArea = f->vAreaSize;
}

static void Forest_Randomize(Forest* f) {
    // The nodes go together with the old trees, so nothing points into the deleted array while the
    // new one is filled and sorted.
    Forest_FreeTrees(f);
    // The single-precision values multiplied without rounding in between, then rounded toward
    // zero: 0.01 x 300 x 300 gives 899 (0.01 is a little less as a float).
    double vCount = (double)f->vDensity * f->vAreaSize * f->vAreaSize;
    // The cap keeps the conversion to an integer in range for a huge density or area, and a zero
    // or negative product gives an empty forest.
    f->nTrees = vCount > 0.0 ? (int32)std::min(vCount, 16777216.0) : 0;
    Forest_AllocTrees(f);
    for (int32 i = 0; i < f->nTrees; i++) {
        float u = Forest_Random(), v = Forest_Random();
        ForestTree* t = &f->atTrees[i];
        // Spreads the trees evenly over the square centred on the forest. With u = 0.75 and a 300
        // m area, X is 0.25 x 300 x 4096 = 307200 units, or 75 m from the centre.
        t->tPosition = Vector3{(u - 0.5f) * f->vAreaSize * FOREST_METRE, (v - 0.5f) * f->vAreaSize * FOREST_METRE,
                               FOREST_RANDOM_HEIGHT};
    }
    Forest_BuildTree(f);
    if (f->nTrees > 0 && f->atTrees) Forest_UpdateHeightBounds(f);
    f->isRandomize = f->isUpdate = 0;
    f->vBuiltArea = f->vAreaSize;
}

// Runs at the first update instead of at registration, so that an event or a rain type registered
// after the forest can still be found.
static void Forest_LinkLateHandlers(void) {
    int32 eFilter = QTask_FindEvent("GetNextZEvaluate", 1);
    if (eFilter >= 0)
        QTask_LinkQTaskEventHandler(forest.eType, (uint16)eFilter, Forest_GetNextZFilter, __FILE__, __LINE__);
    forest.eRain = QTaskType_Find("Rain");
}

// Applies edited or loaded parameters in a fixed order: position, model, trees, then the actions
// of the buttons. The model comes before the trees because the height bounds use its measured
// height.
static void Forest_UpdateInternalDataHandler(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    Forest* f = reinterpret_cast<Forest*>(ptQTask);
    if (!forest.isFirstUpdateDone) {
        Forest_LinkLateHandlers();
        forest.isFirstUpdateDone = 1;
    }
    ModelObj* m = &f->tModelObj;
    if (f->ptWorld && DynCubeObj_IsRegistered(&m->tDynCubeObj))
        World_MoveObject(f->ptWorld, &m->tDynCubeObj, &f->tPosition, f->vAreaSize * FOREST_METRE);
    else
        m->tDynCubeObj.tQObj.tPosition = f->tPosition;
    // Overwrites the X and Y ranges with the Z one, so values entered there are lost while
    // isotropic scaling is set.
    if (f->isIsotropic) f->vXScaleRange = f->vYScaleRange = f->vZScaleRange;
    char zName[FOREST_MODEL_NAME_SIZE + 1];
    // The field may be filled to its last character with no terminator, so it is copied into a
    // buffer one byte longer.
    memcpy(zName, f->zModel, FOREST_MODEL_NAME_SIZE);
    zName[FOREST_MODEL_NAME_SIZE] = 0;
    LODVirModel* ptModel = zName[0] ? MTP_GetVirModel(zName) : nullptr;
    // Without a model nothing below runs, and the load and the button presses stay pending for a
    // later update that finds one.
    if (!ptModel) return;
    const MeshHeader* H = ModelObj_GetFirstHeader(ptModel);
    if (H && H->tFile.eType == 0) {
        RigidDynCubeObj_SelectModel(&f->tProxy, ptModel);
        Forest_MeasureModel(f, H);
    }
    if (f->isLoadPending) {
        Forest_LoadTrees(f);
        f->isLoadPending = 0;
    }
    if (f->isRandomize) Forest_Randomize(f);
    if (f->isUpdate) {
        if (f->nTrees > 0) Forest_UpdateHeightBounds(f);
        f->isUpdate = 0;
    }
    // The button stays set: the editor clears it.
    if (f->isCalculateLight) Forest_CalculateLight(f);
    // Catches an edited area size. Loading and randomizing record the size they built for, so they
    // do not cause a second build here.
    if (f->nTrees > 0 && f->vAreaSize != f->vBuiltArea) {
        Forest_BuildTree(f);
        Forest_UpdateHeightBounds(f);
        f->vBuiltArea = f->vAreaSize;
    }
    f->vCutoff = f->vViewCutoff * FOREST_METRE;
    // The model record is shared: its missing detail distances take the fifth one's value.
    for (int32 k = std::max<int32>(ptModel->nLod - 1, 0); k < MTP_MAX_LOD - 1; k++)
        ptModel->avLodDistance[k] = ptModel->avLodDistance[MTP_MAX_LOD - 1];
}

/*
==============================================================================
LIFE CYCLE
==============================================================================
*/

static void Forest_CreateHandler(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    Forest* f = reinterpret_cast<Forest*>(ptQTask);
    // The forest joins the world current at creation, if there is one. Later moves and the removal
    // test whether it is registered, since without a world it was not added.
    World* ptWorld = World_ptCurrentWorld;
    ModelObj_InitInstance(&f->tModelObj, ptWorld);
    // The proxy is a plain member that is not created as a task of its own, so it is cleared,
    // initialised and given its type by hand.
    memset(&f->tProxy, 0, sizeof(f->tProxy));
    RigidDynCubeObj_InitInstance(&f->tProxy, ptWorld);
    f->tProxy.tModelObj.tDynCubeObj.tQObj.tQTask.eQTaskType = RigidDynCubeObj_GetType();
    f->ptWorld = ptWorld;
    f->tPosition = Vector3d{0.0, 0.0, 0.0};
    if (ptWorld) World_AddObject(ptWorld, &f->tModelObj.tDynCubeObj, &f->tPosition, 1.0f, 2);
    memset(f->zModel, 0, sizeof(f->zModel));
    f->vAreaSize = 300.0f;
    f->vBuiltArea = 0.0f;
    f->vBrushSize = 10.0f;
    f->isBrushDraw = 1;
    f->vViewCutoff = 500.0f;
    f->vCutoff = f->vViewCutoff * FOREST_METRE;
    f->isNormalize = 0;
    f->vDensity = 0.0f;
    // Set by the level file; cleared here so that a forest made without one is sound.
    f->isRandomize = f->isUpdate = f->isIsotropic = 0;
    f->vRotationRange = f->vXScaleRange = f->vYScaleRange = f->vZScaleRange = 0.0f;
    f->nTrees = 0;
    f->nWindLods = 0;
    f->vRadius = 1.0f;
    f->vHeight = 0.0f;
    f->isCalculateLight = 0;
    f->atTrees = nullptr;
    f->atNodes = nullptr;
    f->atStack = nullptr;
    f->nLevels = 0;
    Forest_LookUpPath(f);
    // The first forest after registration looks for forest0.dat and the second for forest1.dat, so
    // old files are matched by creation order. The check is made now, while the ordinal is known;
    // the loading waits for the first update with a model.
    snprintf(f->zOldPath, sizeof(f->zOldPath), "MISSION:forest%d.dat", (int)forest.nCreated);
    forest.nCreated++;
    f->isOldFileSeen = File_Exists(f->zOldPath) ? 1 : 0;
    f->isLoadPending = 1;
}

static void Forest_DeleteHandler(QTask* ptQTask) {
    Forest* f = reinterpret_cast<Forest*>(ptQTask);
    if (f->nTrees > 0 && f->atTrees) {
        Forest_LookUpPath(f);
        // Saves trees that have no file yet but leaves an existing file alone, so deleting a
        // forest does not overwrite saved data with unsaved changes. This must come before the
        // trees are freed.
        if (!File_Exists(f->zPath)) Forest_WriteDataFile(f);
    }
    // Gives the ordinal back, so that once the forests of a level are gone the next level counts
    // its old file names from zero again.
    if (forest.nCreated > 0) forest.nCreated--;
    Forest_FreeTrees(f);
    RigidDynCubeObj_SelectModel(&f->tProxy, nullptr);
    ModelObj_FreeDrawn(&f->tProxy.tModelObj);
    ModelObj* m = &f->tModelObj;
    if (DynCubeObj_IsRegistered(&m->tDynCubeObj)) World_RemoveObject(f->ptWorld, &m->tDynCubeObj);
    ModelObj_FreeDrawn(m);
}

static void Forest_SaveTaskHandler(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    Forest_WriteDataFile(reinterpret_cast<Forest*>(ptQTask));
}

static void Forest_RunHandler(QTask* ptQTask) { (void)ptQTask; }

static void Forest_EnterHandler(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    Forest* f = reinterpret_cast<Forest*>(ptQTask);
    // Skips the drawing when no outdoor part is visible. The environment-map handler has no such
    // test.
    if (f->nTrees <= 0 || !World_isOutdoorVisible) return;
    Forest_Draw(f, 0);
}

static void Forest_DrawEnvmapHandler(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    Forest* f = reinterpret_cast<Forest*>(ptQTask);
    if (f->nTrees > 0) Forest_Draw(f, 2);
}

static void Forest_EnumerateEnvmapHandler(QTask* ptQTask, void* pxContext) {
    RigidEnvmapEnumeration* ptRecord = static_cast<RigidEnvmapEnumeration*>(pxContext);
    // Takes part when bit 3 of the flags is set and there is a list to add to.
    if (!(ptRecord->nFlags & 8) || !ptRecord->ptEntries) return;
    RigidEnvmapEntry* ptEntry = static_cast<RigidEnvmapEntry*>(QObjectVector_Add(ptRecord->ptEntries));
    ptEntry->ptObject = ptQTask;
    ptEntry->nKind = 3;
}

// Offered to a gathering while the forest is not calculating its own light, when it stands in the
// world or the pass takes everything below a collected object.
static void Forest_EnumerateLightmapHandler(QTask* ptQTask, void* pxContext) {
    Forest* f = reinterpret_cast<Forest*>(ptQTask);
    LightmapGatherContext* ptContext = static_cast<LightmapGatherContext*>(pxContext);
    // While a forest calculates its own light it stays out of the gathering here and in the
    // drawing below, so its trees do not darken their own probes.
    if (f->isCalculateLight || !ptContext->ptObjects) return;
    if (DynCubeObj_IsRegistered(&f->tModelObj.tDynCubeObj) || ptContext->isForce)
        *static_cast<QTask**>(QObjectVector_Add(ptContext->ptObjects)) = ptQTask;
}

// The trees as black cut-outs of the face the gathering draws, once per face (in the pass that
// draws the occluders), when the level's light lets them shadow or the gathering asks for all.
static void Forest_DrawLightmapHandler(QTask* ptQTask, void* pxContext) {
    Forest* f = reinterpret_cast<Forest*>(ptQTask);
    const LightmapDrawContext* q = static_cast<const LightmapDrawContext*>(pxContext);
    if (f->isCalculateLight || f->nTrees <= 0 || !q->isOpaque) return;
    const GlobalLight* ptLight = GlobalLight_GetCurrent();
    if (!q->nWord && !(ptLight && ptLight->isTerrainShadows)) return;
    Forest_Draw(f, FORESTMODE_LIGHTMAP);
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/

// The push buttons are written to files as the other fields are; the tree count is not edited.
static const ParamField forest_atFields[] = {
    PARAM_FIELD("Position", ObjectPos, Forest, tPosition, PARAM_FLAGS_ALL),
    PARAM_FIELD("Model", String16, Forest, zModel, PARAM_FLAGS_ALL),
    PARAM_FIELD("Area size", Real32, Forest, vAreaSize, PARAM_FLAGS_ALL),
    PARAM_FIELD("Randomize area", PushButton, Forest, isRandomize, PARAM_FLAGS_ALL),
    PARAM_FIELD("Update", PushButton, Forest, isUpdate, PARAM_FLAGS_ALL),
    PARAM_FIELD("Calculate light", PushButton, Forest, isCalculateLight, PARAM_FLAGS_ALL),
    PARAM_FIELD("Density of trees [1/m^2]", Real32, Forest, vDensity, PARAM_FLAGS_ALL),
    PARAM_FIELD_RANGE("Random rotation range", Real32, Forest, vRotationRange, PARAM_FLAGS_ALL, 0.0, 1.0),
    PARAM_FIELD_RANGE("Random X-scale range", Real32, Forest, vXScaleRange, PARAM_FLAGS_ALL, 0.0, 1.0),
    PARAM_FIELD_RANGE("Random Y-scale range ", Real32, Forest, vYScaleRange, PARAM_FLAGS_ALL, 0.0, 1.0),
    PARAM_FIELD_RANGE("Random Z-scale range", Real32, Forest, vZScaleRange, PARAM_FLAGS_ALL, 0.0, 1.0),
    PARAM_FIELD("Isotropic scaling", Bool8, Forest, isIsotropic, PARAM_FLAGS_ALL),
    PARAM_FIELD("Number of trees", Int32, Forest, nTrees, PARAM_FLAG_FILE | PARAM_FLAG_SHOWN),
    PARAM_FIELD("Brush size (m)", Real32, Forest, vBrushSize, PARAM_FLAGS_ALL),
    PARAM_FIELD("Brush draw/delete", Bool8, Forest, isBrushDraw, PARAM_FLAGS_ALL),
    PARAM_FIELD("View cutoff (m) (limited by object lod settings)", Real32, Forest, vViewCutoff, PARAM_FLAGS_ALL),
    PARAM_FIELD("Normalize objects to ground", Bool8, Forest, isNormalize, PARAM_FLAGS_ALL),
    PARAM_FIELD_RANGE("Number of LODs affected by the wind", Int32, Forest, nWindLods, PARAM_FLAGS_ALL, 0.0, 5.0),
};
// Stops the build when a row is added or removed without updating FOREST_PARAMETERS.
static_assert(Q_ARRAYSIZE(forest_atFields) == FOREST_PARAMETERS, "the forest's list has its fixed size");

void Forest_RegisterTaskType(void) {
    // Built on each call because two of the event numbers come from functions at run time.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, Forest_CreateHandler},
        {QTASK_EVENT_ENTER, Forest_EnterHandler},
        {QTASK_EVENT_LINEOFSIGHT, Forest_LineOfSightHandler},
        {QTASK_EVENT_TRACELINES, Forest_TraceLinesHandler},
        {QTASK_EVENT_GETNEXTZ, Forest_GetNextZHandler},
        {TaskParams_GetUpdateInternalDataEvent(), Forest_UpdateInternalDataHandler},
        {TaskFiles_GetSaveTaskEvent(), Forest_SaveTaskHandler},
        {QTASK_EVENT_RUN, Forest_RunHandler},
        {QTASK_EVENT_DELETE, Forest_DeleteHandler},
    };
    // The group bit is taken before the type that names it is registered; unregistering goes the
    // other way round.
    QTask_AllocGroupBits(FOREST_GROUP_BIT);
    const TaskTypeDesc tDesc = {"Forest", (int32)sizeof(Forest), DynCubeObj_GetType(),
                                TASKTYPEDESC_TABLE(forest_atFields), TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL,
                                &forest.ptList, TASKTYPEDESC_NONE, FOREST_GROUP_BIT};
    forest.eType = TaskTypeDesc_Register(&tDesc);
    // The environment-map capture's and the light probes' events, when the engine made them.
    const struct {
        const char* zEvent;
        QTaskEventHandler pfHandler;
    } atNamed[] = {{"DrawEnvmap", Forest_DrawEnvmapHandler},
                   {"EnumerateEnvmap", Forest_EnumerateEnvmapHandler},
                   {"DrawLightmap", Forest_DrawLightmapHandler},
                   {"EnumerateLightmap", Forest_EnumerateLightmapHandler}};
    for (const auto& t : atNamed) {
        uint16 eEvent = AnimController_FindEvent(t.zEvent, 1);
        // QTASK_MAX_EVENTS stands for an event that was not found, in which case the forest works
        // without that handler.
        if (eEvent != QTASK_MAX_EVENTS) QTask_LinkQTaskEventHandler(forest.eType, eEvent, t.pfHandler, __FILE__, __LINE__);
    }
    // Fixed start values give the same sequence after each registration, so the same random
    // placements made in the same order put the trees in the same places.
    forest.tRandom = RandomState{0xC8EF2D10u, 0x5575F756u, 0x57830ECDu};
    forest.nCreated = 0;
    // Makes the next first update link the ground filter again, since that link belongs to the
    // type number just registered.
    forest.isFirstUpdateDone = 0;
    Forest_AllocPlanes();
}

void Forest_UnregisterTaskType(void) {
    Forest_FreePlanes();
    TaskTypeDesc_Unregister(&forest.eType);
    QTask_FreeGroupBits(FOREST_GROUP_BIT);
    forest.eRain = QTASK_TYPE_UNDEFINED;
}
