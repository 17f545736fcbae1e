// World queries over the octree. Searches walk without recursion, collect the matching objects into
// a queue and run it afterwards, so handlers may move objects. A node's objects are queued after
// those of its subtree, and children are entered in increasing index. The walk keeps one frame per
// level, so its stack is bounded by the number of levels.
#include "world/worldquery.h"

#include <cmath>
#include <cstring>

#include "base/error.h"
#include "world/worldevent.h"
#include "world/worldslots.h"

WorldQueryStats World_tQueryStats;
WorldQueryLists World_tQueryLists;

static const double WORLD_SQRT3 = 1.7320508;

// std::fmin and std::fmax as the searches' boxes use them (a NaN loses), inline rather than a
// library call per coordinate.
static inline double World_Min(double a, double b) { return (a < b || b != b) ? a : b; }
static inline double World_Max(double a, double b) { return (a > b || b != b) ? a : b; }

// ============================================================================================
// EVENTS
// ============================================================================================

void World_DefineCollisionEvents(void) {
    static const char* const azNames[] = {"LineOfSight", "TraceLines", "GetNextZ", "GetMaterial", "CollisionEval",
                                          "ModifyGroundMaterial"};
    for (uint16 i = 0; i < 6; i++) QTask_DefineEvent(QTask_GetBaseType(), (uint16)(QTASK_EVENT_LINEOFSIGHT + i), azNames[i]);
    QTask_AllocGroupBits(WORLD_COLLISION_GROUP);
}

void World_DeleteCollisionEvents(void) {
    QTask_FreeGroupBits(WORLD_COLLISION_GROUP);
    for (uint16 e = QTASK_EVENT_MODIFYGROUNDMATERIAL; e >= QTASK_EVENT_LINEOFSIGHT; e--) QTask_DeleteEvent(e);
}

// Each object answers for itself: the byte is given back its value from the caller after every
// handler. The byte lives in one record for the whole query, so an earlier object's "no" (a human
// answering ObjectCollisionEvaluate) would otherwise leave out every later object of the batch
// that has no handler of its own.
int World_PassesFilter(QTask* ptQTask, uint16 eFilterEvent, void* pxFilterContext) {
    if (eFilterEvent == WORLD_NO_FILTER_EVENT) return 1;
    uint8* pbResult = static_cast<uint8*>(pxFilterContext);
    const uint8 bCaller = *pbResult;
    QTaskEventHandler pf = QTask_GetQTaskEventHandler(QTask_GetType(ptQTask), eFilterEvent);
    if (!pf) return bCaller != 0;
    pf(ptQTask, pxFilterContext);
    int isPassing = *pbResult != 0;
    *pbResult = bCaller;
    return isPassing;
}

// ============================================================================================
// THE WALK
// ============================================================================================

namespace {

// A shape's box in world units (for objects) and in cell coordinates (for cells).
struct ShapeBox {
    double avMin[3], avMax[3];
    int64 anMin[3], anMax[3];
};

void ShapeBox_Set(ShapeBox* ptBox, const World* ptWorld, const double* avMin, const double* avMax) {
    for (int a = 0; a < 3; a++) {
        ptBox->avMin[a] = avMin[a];
        ptBox->avMax[a] = avMax[a];
        ptBox->anMin[a] = World_ToCellCoord(ptWorld, a, avMin[a]);
        ptBox->anMax[a] = World_ToCellCoord(ptWorld, a, avMax[a]);
    }
}

struct WalkFrame {
    const WorldNode* ptNode;
    int64 anCentre[3];
    uint8 bRemaining;
    uint8 isInside;
};

// Children of a node that can overlap the box. At the root a set bit means the negative half.
inline uint8 World_CandidateChildren(const WorldNode* ptNode, const int64* anCentre, const ShapeBox* ptBox) {
    static const uint8 abLower[3] = {0x55, 0x33, 0x0F};
    uint8 bMask = ptNode->bChildMask;
    int isRoot = ptNode->ptParent == nullptr;
    for (int a = 0; a < 3; a++) {
        uint8 bLower = isRoot ? (uint8)~abLower[a] : abLower[a];
        if (ptBox->anMax[a] < anCentre[a]) bMask &= bLower;
        else if (ptBox->anMin[a] >= anCentre[a]) bMask &= (uint8)~bLower;
    }
    return bMask;
}

inline void World_ChildCentre(const WorldNode* ptNode, const int64* anCentre, int i, int64* anOut) {
    int64 nStep = ptNode->nHalfSize >> 1;
    int64 nSign = ptNode->ptParent ? 1 : -1;
    for (int a = 0; a < 3; a++) anOut[a] = anCentre[a] + (((i >> a) & 1) ? nSign : -nSign) * nStep;
}

inline int World_ObjectOverlaps(const DynCubeObj* ptObject, const ShapeBox* ptBox) {
    const double* av = &ptObject->tQObj.tPosition.vX;
    double r = ptObject->tQObj.vRadius;
    for (int a = 0; a < 3; a++)
        if (av[a] + r < ptBox->avMin[a] || av[a] - r > ptBox->avMax[a]) return 0;
    return 1;
}

// A path down the tree kept from an earlier search of a box: the nodes from the query start down
// to the deepest one whose cell held that box, with the child taken at each. A later box inside
// that cell goes down the same path while the query starts at the same node and each node still
// has the next as that child (every node on it is then a live node of the tree, for its parent
// is); what the nodes hold is read afresh. A body searching round itself tick after tick finds
// its path here, by the corner of its box.
struct WalkPath {
    int32 nNodes;
    const WorldNode* aptNode[WORLD_NODE_LEVELS];  // [0] the query start
    uint8 anChild[WORLD_NODE_LEVELS];             // [j]: the child of node j that is node j + 1
    int64 anStart[3];                             // the query start's centre
    int64 anCentre[3];                            // the deepest node's
};
#define WORLD_KEPT_PATHS 256
WalkPath world_atPaths[WORLD_KEPT_PATHS];

inline WalkPath* World_KeptPath(const ShapeBox* ptBox) {
    const uint64 n = (uint64)(ptBox->anMin[0] >> 16) * 73856093u ^ (uint64)(ptBox->anMin[1] >> 16) * 19349663u ^
                     (uint64)(ptBox->anMin[2] >> 16) * 83492791u;
    return &world_atPaths[n & (WORLD_KEPT_PATHS - 1)];
}

// True when the kept path still leads from the query start to its deepest node.
inline int World_IsPathKept(const WalkPath* ptPath, const WorldNode* ptStart, const int64* anStart) {
    const int32 n = ptPath->nNodes;
    if (n < 2 || ptPath->aptNode[0] != ptStart) return 0;
    for (int a = 0; a < 3; a++)
        if (ptPath->anStart[a] != anStart[a]) return 0;
    for (int32 j = 0; j < n - 1; j++)
        if (ptPath->aptNode[j]->aptChild[ptPath->anChild[j]] != ptPath->aptNode[j + 1]) return 0;
    return 1;
}

inline int World_IsBoxInCell(const ShapeBox* ptBox, const int64* anCentre, int64 nHalf) {
    for (int a = 0; a < 3; a++)
        if (ptBox->anMin[a] < anCentre[a] - nHalf || ptBox->anMax[a] > anCentre[a] + nHalf - 1) return 0;
    return 1;
}

// The walk over a shape: Shape::Enter(centre, half) decides whether a child is looked into,
// Shape::Inside(centre, half) whether it lies wholly within the shape. Each object found goes to
// the sink in the walk's order. Box searches (isPathKept) keep their paths.
template <class Shape, class Sink>
void World_Walk(World* ptWorld, const Shape& tShape, const ShapeBox* ptBox, uint32 nGroupMask, Sink&& tSink) {
    World_UpdateQueryStart(ptWorld, 0);
    WalkFrame atStack[WORLD_NODE_LEVELS];
    int32 nTop = -1;
    // Down the path while the shape reaches one child only, in registers: a node on it gets a
    // frame only when it holds objects (they come after its subtree's, as in the walk below),
    // and the walk proper starts at the first node that branches.
    const WorldNode* ptNode = ptWorld->ptQueryStartNode;
    int64 an[3] = {(int64)ptWorld->tQueryStartCentre.vX + ptWorld->anOffset[0],
                   (int64)ptWorld->tQueryStartCentre.vY + ptWorld->anOffset[1],
                   (int64)ptWorld->tQueryStartCentre.vZ + ptWorld->anOffset[2]};
    uint8 isInside = 0;
    WalkPath* ptKept = nullptr;
    const WorldNode* aptPath[WORLD_NODE_LEVELS];
    int32 nPath = 0;  // the nodes so far whose cells hold the box
    int isPathOpen = 0;
    if (Shape::isPathKept) {
        ptKept = World_KeptPath(ptBox);
        const int32 n = ptKept->nNodes;
        if (World_IsPathKept(ptKept, ptNode, an) &&
            World_IsBoxInCell(ptBox, ptKept->anCentre, ptKept->aptNode[n - 1]->nHalfSize)) {
            for (int32 j = 0; j < n - 1; j++) {
                const WorldNode* ptOn = ptKept->aptNode[j];
                if (!ptOn->ptObjects) continue;
                WalkFrame* ptFrame = &atStack[++nTop];
                ptFrame->ptNode = ptOn;
                ptFrame->isInside = 0;
                ptFrame->bRemaining = 0;
            }
            ptNode = ptKept->aptNode[n - 1];
            for (int a = 0; a < 3; a++) an[a] = ptKept->anCentre[a];
            isInside = (uint8)tShape.Inside(an, ptNode->nHalfSize);
            ptKept = nullptr;
        } else {
            isPathOpen = World_IsBoxInCell(ptBox, an, ptNode->nHalfSize);
            nPath = isPathOpen;
            aptPath[0] = ptNode;
            for (int a = 0; a < 3; a++) ptKept->anStart[a] = ptKept->anCentre[a] = an[a];
        }
    }
    uint8 bRemaining = isInside ? ptNode->bChildMask : World_CandidateChildren(ptNode, an, ptBox);
    while (!isInside && bRemaining && !(bRemaining & (bRemaining - 1))) {
        const int i = __builtin_ctz(bRemaining);
        const WorldNode* ptChild = ptNode->aptChild[i];
        int64 anChild[3];
        World_ChildCentre(ptNode, an, i, anChild);
        const int64 nHalf = ptChild->nHalfSize;
        if (!tShape.Enter(anChild, nHalf)) {
            bRemaining = 0;
            break;
        }
        if (ptNode->ptObjects) {
            WalkFrame* ptFrame = &atStack[++nTop];
            ptFrame->ptNode = ptNode;
            ptFrame->isInside = isInside;
            ptFrame->bRemaining = 0;
        }
        ptNode = ptChild;
        for (int a = 0; a < 3; a++) an[a] = anChild[a];
        isInside = (uint8)tShape.Inside(anChild, nHalf);
        bRemaining = isInside ? ptChild->bChildMask : World_CandidateChildren(ptChild, anChild, ptBox);
        if (Shape::isPathKept && isPathOpen) {
            isPathOpen = World_IsBoxInCell(ptBox, anChild, nHalf);
            if (isPathOpen) {
                ptKept->anChild[nPath - 1] = (uint8)i;
                aptPath[nPath++] = ptChild;
                for (int a = 0; a < 3; a++) ptKept->anCentre[a] = anChild[a];
            }
        }
    }
    if (Shape::isPathKept && ptKept) {
        ptKept->nNodes = nPath;
        for (int32 j = 0; j < nPath; j++) ptKept->aptNode[j] = aptPath[j];
    }
    WalkFrame* ptFrame = &atStack[++nTop];
    ptFrame->ptNode = ptNode;
    for (int a = 0; a < 3; a++) ptFrame->anCentre[a] = an[a];
    ptFrame->isInside = isInside;
    ptFrame->bRemaining = bRemaining;
    while (nTop >= 0) {
        ptFrame = &atStack[nTop];
        ptNode = ptFrame->ptNode;
        if (ptFrame->bRemaining) {
            int i = __builtin_ctz(ptFrame->bRemaining);
            ptFrame->bRemaining &= (uint8)(ptFrame->bRemaining - 1);
            const WorldNode* ptChild = ptNode->aptChild[i];
            // The child's centre goes straight into the next frame (a frame taken and then left
            // is overwritten by the next child): copying it from a temporary cost a stalled load
            // per node entered. A node with no objects and no other child to enter has nothing
            // left to do: its child takes its frame.
            const int isDone = !ptFrame->bRemaining && !ptNode->ptObjects;
            WalkFrame* ptNext = isDone ? ptFrame : &atStack[nTop + 1];
            int64* anChild = ptNext->anCentre;
            World_ChildCentre(ptNode, ptFrame->anCentre, i, anChild);
            int64 nHalf = ptChild->nHalfSize;
            isInside = ptFrame->isInside;
            if (!isInside) {
                if (!tShape.Enter(anChild, nHalf)) continue;
                isInside = (uint8)tShape.Inside(anChild, nHalf);
            }
            if (!isDone) nTop++;
            ptNext->ptNode = ptChild;
            ptNext->isInside = isInside;
            ptNext->bRemaining = isInside ? ptChild->bChildMask : World_CandidateChildren(ptChild, anChild, ptBox);
            continue;
        }
        for (DynCubeObj* ptObject = ptNode->ptObjects; ptObject; ptObject = ptObject->ptNextInNode) {
            // The bounds first: objects in the large cells near the root are mostly far away.
            if (!ptFrame->isInside && !World_ObjectOverlaps(ptObject, ptBox)) continue;
            QTask* ptQTask = &ptObject->tQObj.tQTask;
            if (!(QTaskType_GetGroup(QTask_GetType(ptQTask)) & nGroupMask)) continue;
            tSink(ptQTask);
        }
        nTop--;
    }
}

// The walk's objects queued for an event.
template <class Shape>
void World_WalkInto(World* ptWorld, const Shape& tShape, const ShapeBox* ptBox, uint32 nGroupMask, uint16 eEvent,
                    void* pxContext, WorldEventQueue* ptQueue) {
    World_Walk(ptWorld, tShape, ptBox, nGroupMask,
               [&](QTask* ptQTask) { WorldEventQueue_Append(ptQueue, ptQTask, eEvent, pxContext); });
}

struct BoxShape {
    static const bool isPathKept = true;
    const ShapeBox* ptBox;
    bool Enter(const int64*, int64) const { return true; }
    bool Inside(const int64* anCentre, int64 nHalf) const {
        for (int a = 0; a < 3; a++)
            if (ptBox->anMin[a] > anCentre[a] - nHalf || ptBox->anMax[a] < anCentre[a] + nHalf - 1) return false;
        return true;
    }
};

struct SphereShape {
    static const bool isPathKept = false;
    int64 anCentre[3];
    double vRadius;
    bool Enter(const int64*, int64) const { return true; }
    // A cell is wholly inside when its far corner is: its centre nearer than radius - half * sqrt 3.
    bool Inside(const int64* anCell, int64 nHalf) const {
        double vReach = vRadius - (double)nHalf * WORLD_SQRT3;
        if (vReach <= 0.0) return false;
        double d2 = 0.0;
        for (int a = 0; a < 3; a++) {
            double d = (double)(anCell[a] - anCentre[a]);
            d2 += d * d;
        }
        return d2 < vReach * vReach;
    }
};

struct SegmentCell {
    float avStart[3];
    float avDir[3];
    float vInvLength2;
    int64 anMin[3], anMax[3];
};

struct SegmentShape {
    static const bool isPathKept = false;
    const SegmentCell* patSegments;
    int32 nSegments;  // 0: the common box alone decides
    bool Enter(const int64* anCentre, int64 nHalf) const {
        if (!nSegments) return true;
        double vReach = (double)nHalf * WORLD_SQRT3;
        for (int32 s = 0; s < nSegments; s++) {
            const SegmentCell* p = &patSegments[s];
            bool isBoxMiss = false;
            for (int a = 0; a < 3 && !isBoxMiss; a++)
                isBoxMiss = (double)p->anMax[a] < (double)anCentre[a] - vReach ||
                            (double)p->anMin[a] > (double)anCentre[a] + vReach;
            if (isBoxMiss) continue;
            double v[3], vDot = 0.0, vLen2 = 0.0;
            for (int a = 0; a < 3; a++) {
                v[a] = (double)anCentre[a] - p->avStart[a];
                vDot += v[a] * p->avDir[a];
                vLen2 += v[a] * v[a];
            }
            if (vLen2 - vDot * vDot * p->vInvLength2 <= vReach * vReach) return true;
        }
        return false;
    }
    bool Inside(const int64*, int64) const { return false; }
};

}  // namespace

// ============================================================================================
// SEARCHES
// ============================================================================================

void World_QueryBox(World* ptWorld, uint16 eEvent, void* pxContext, const Vector3d* ptBoxMin, const Vector3d* ptBoxMax,
                    uint32 nGroupMask) {
    ShapeBox tBox;
    ShapeBox_Set(&tBox, ptWorld, &ptBoxMin->vX, &ptBoxMax->vX);
    BoxShape tShape = {&tBox};
    WorldEventQueue tQueue;
    WorldEventQueue_Init(&tQueue);
    World_WalkInto(ptWorld, tShape, &tBox, nGroupMask, eEvent, pxContext, &tQueue);
    World_FlushEventQueue(&tQueue);
}

void World_QuerySphere(World* ptWorld, const Vector3d* ptCentre, float vRadius, uint16 eEvent, void* pxContext,
                       uint32 nGroupMask) {
    const double* av = &ptCentre->vX;
    double avMin[3], avMax[3];
    SphereShape tShape;
    for (int a = 0; a < 3; a++) {
        avMin[a] = av[a] - vRadius;
        avMax[a] = av[a] + vRadius;
        tShape.anCentre[a] = World_ToCellCoord(ptWorld, a, av[a]);
    }
    tShape.vRadius = vRadius;
    ShapeBox tBox;
    ShapeBox_Set(&tBox, ptWorld, avMin, avMax);
    WorldEventQueue tQueue;
    WorldEventQueue_Init(&tQueue);
    World_WalkInto(ptWorld, tShape, &tBox, nGroupMask, eEvent, pxContext, &tQueue);
    World_FlushEventQueue(&tQueue);
}

// Batches larger than the per-segment table are searched by their common box alone: a coarser
// search that finds a superset, never a write past the table.
static void World_CollectSegments(World* ptWorld, uint16 eEvent, void* pxContext, const Vector3d* patStarts,
                                  const Vector3d* patEnds, int32 nSegments, uint32 nGroupMask,
                                  WorldEventQueue* ptQueue) {
    SegmentCell atSegments[WORLD_MAX_CELL_TESTED_SEGMENTS];
    double avMin[3], avMax[3];
    for (int a = 0; a < 3; a++) {
        avMin[a] = (&patStarts[0].vX)[a];
        avMax[a] = avMin[a];
    }
    int isTested = nSegments <= WORLD_MAX_CELL_TESTED_SEGMENTS;
    for (int32 s = 0; s < nSegments; s++) {
        const double* avS = &patStarts[s].vX;
        const double* avE = &patEnds[s].vX;
        double vLen2 = 0.0;
        for (int a = 0; a < 3; a++) {
            double lo = World_Min(avS[a], avE[a]), hi = World_Max(avS[a], avE[a]);
            avMin[a] = World_Min(avMin[a], lo);
            avMax[a] = World_Max(avMax[a], hi);
            if (!isTested) continue;
            SegmentCell* p = &atSegments[s];
            p->avStart[a] = (float)((double)World_ToCellCoord(ptWorld, a, avS[a]));
            p->avDir[a] = (float)(avE[a] - avS[a]);
            vLen2 += (double)p->avDir[a] * p->avDir[a];
            p->anMin[a] = World_ToCellCoord(ptWorld, a, lo);
            p->anMax[a] = World_ToCellCoord(ptWorld, a, hi);
        }
        if (isTested) atSegments[s].vInvLength2 = vLen2 > 0.0 ? (float)(1.0 / vLen2) : 0.0f;
    }
    ShapeBox tBox;
    ShapeBox_Set(&tBox, ptWorld, avMin, avMax);
    SegmentShape tShape = {atSegments, isTested ? nSegments : 0};
    World_WalkInto(ptWorld, tShape, &tBox, nGroupMask, eEvent, pxContext, ptQueue);
}

void World_QuerySegments(World* ptWorld, uint16 eEvent, void* pxContext, const Vector3d* patStarts,
                         const Vector3d* patEnds, int32 nSegments, uint32 nGroupMask) {
    if (nSegments <= 0) return;
    WorldEventQueue tQueue;
    WorldEventQueue_Init(&tQueue);
    World_CollectSegments(ptWorld, eEvent, pxContext, patStarts, patEnds, nSegments, nGroupMask, &tQueue);
    World_FlushEventQueue(&tQueue);
}

void World_QueryPoint(World* ptWorld, uint16 eEvent, void* pxContext, const Vector3d* ptPoint, uint32 nGroupMask) {
    World_UpdateQueryStart(ptWorld, 0);
    int32 nX = World_ToCellCoord(ptWorld, 0, ptPoint->vX);
    int32 nY = World_ToCellCoord(ptWorld, 1, ptPoint->vY);
    int32 nZ = World_ToCellCoord(ptWorld, 2, ptPoint->vZ);
    WorldEventQueue tQueue;
    WorldEventQueue_Init(&tQueue);
    for (const WorldNode* ptNode = ptWorld->ptQueryStartNode; ptNode;) {
        for (DynCubeObj* ptObject = ptNode->ptObjects; ptObject; ptObject = ptObject->ptNextInNode) {
            QTask* ptQTask = &ptObject->tQObj.tQTask;
            uint16 eType = QTask_GetType(ptQTask);
            if (!QTask_GetQTaskEventHandler(eType, eEvent) || !(QTaskType_GetGroup(eType) & nGroupMask)) continue;
            double dx = ptPoint->vX - ptObject->tQObj.tPosition.vX, dy = ptPoint->vY - ptObject->tQObj.tPosition.vY,
                   dz = ptPoint->vZ - ptObject->tQObj.tPosition.vZ;
            double r = ptObject->tQObj.vRadius;
            if (r * r > dx * dx + dy * dy + dz * dz) WorldEventQueue_Append(&tQueue, ptQTask, eEvent, pxContext);
        }
        if (ptNode->nHalfSize <= WORLD_MIN_HALFSIZE) break;
        uint32 n = ptNode->nHalfSize;
        int i = (((uint32)nX & n) ? 1 : 0) | (((uint32)nY & n) ? 2 : 0) | (((uint32)nZ & n) ? 4 : 0);
        ptNode = ptNode->aptChild[i];
    }
    World_FlushEventQueue(&tQueue);
}

// ============================================================================================
// TRACES AND LINES OF SIGHT
// ============================================================================================

static void World_SendToOutOfTree(World* ptWorld, uint16 eEvent, void* pxContext) {
    QTaskList* ptList = ptWorld->ptOutOfTreeObjects;
    if (!ptList) return;
    for (int32 i = 0; i < ptList->nCount; i++) QTask_TriggerOptionalQTaskEvent(ptList->aptQTask[i], eEvent, pxContext);
}

// A trace batch as the objects found receive it: each object is handed only the segments whose
// boxes reach its bounds (its position +- its radius, the bounds the octree files it by), in
// their order, with their results so far; what it writes goes back to the batch's results. A
// segment that cannot reach an object cannot hit it, so every hit and the order of the hits stay
// those of handing every object the whole batch.
struct TraceHandOut {
    const double (*paavBox)[6];  // per segment: min x, y, z, max x, y, z
};

static void World_SendTrace(QTask* ptTask, uint16 eEvent, void* pxContext, void* pxUser) {
    QTaskEventHandler pf = QTask_GetQTaskEventHandler(QTask_GetType(ptTask), eEvent);
    if (!pf) return;
    const TraceHandOut* ptOut = static_cast<const TraceHandOut*>(pxUser);
    TraceQuery* ptQuery = static_cast<TraceQuery*>(pxContext);
    const QObj* ptObject = &reinterpret_cast<const DynCubeObj*>(ptTask)->tQObj;
    const double* av = &ptObject->tPosition.vX;
    double r = ptObject->vRadius;
    const double avLow[3] = {av[0] - r, av[1] - r, av[2] - r}, avHigh[3] = {av[0] + r, av[1] + r, av[2] + r};
    int32 anIndex[WORLD_MAX_CELL_TESTED_SEGMENTS];
    int32 n = 0;
    for (int32 s = 0; s < ptQuery->nSegments; s++) {
        const double* b = ptOut->paavBox[s];
        if (b[3] < avLow[0] || b[0] > avHigh[0] || b[4] < avLow[1] || b[1] > avHigh[1] || b[5] < avLow[2] ||
            b[2] > avHigh[2])
            continue;
        anIndex[n++] = s;
    }
    if (n == 0) return;
    if (n == ptQuery->nSegments) {
        pf(ptTask, ptQuery);
        return;
    }
    Vector3d atStart[WORLD_MAX_CELL_TESTED_SEGMENTS], atEnd[WORLD_MAX_CELL_TESTED_SEGMENTS];
    TraceResult atResult[WORLD_MAX_CELL_TESTED_SEGMENTS];
    for (int32 k = 0; k < n; k++) {
        atStart[k] = ptQuery->patStarts[anIndex[k]];
        atEnd[k] = ptQuery->patEnds[anIndex[k]];
        atResult[k] = ptQuery->patResults[anIndex[k]];
    }
    TraceQuery tPart = *ptQuery;
    tPart.patStarts = atStart;
    tPart.patEnds = atEnd;
    tPart.patResults = atResult;
    tPart.nSegments = n;
    pf(ptTask, &tPart);
    for (int32 k = 0; k < n; k++) ptQuery->patResults[anIndex[k]] = atResult[k];
}

// Each segment's box (min x, y, z, max x, y, z) and the box of them all; at most the table's room.
static void World_SegmentBoxes(const TraceQuery* ptQuery, double (*paavBox)[6], double* avMin, double* avMax) {
    for (int a = 0; a < 3; a++) avMin[a] = avMax[a] = (&ptQuery->patStarts[0].vX)[a];
    for (int32 s = 0; s < ptQuery->nSegments; s++) {
        const double* avS = &ptQuery->patStarts[s].vX;
        const double* avE = &ptQuery->patEnds[s].vX;
        for (int a = 0; a < 3; a++) {
            paavBox[s][a] = World_Min(avS[a], avE[a]);
            paavBox[s][3 + a] = World_Max(avS[a], avE[a]);
            avMin[a] = World_Min(avMin[a], paavBox[s][a]);
            avMax[a] = World_Max(avMax[a], paavBox[s][3 + a]);
        }
    }
}

static void World_TraceSegments(World* ptWorld, TraceQuery* ptQuery, uint32 nGroupMask) {
    int32 n = ptQuery->nSegments;
    // Batches beyond the per-segment table go to every object whole, as their search is coarse.
    if (n > WORLD_MAX_CELL_TESTED_SEGMENTS) {
        World_QuerySegments(ptWorld, QTASK_EVENT_TRACELINES, ptQuery, ptQuery->patStarts, ptQuery->patEnds, n,
                            nGroupMask);
        return;
    }
    double aavBox[WORLD_MAX_CELL_TESTED_SEGMENTS][6], avMin[3], avMax[3];
    World_SegmentBoxes(ptQuery, aavBox, avMin, avMax);
    WorldEventQueue tQueue;
    WorldEventQueue_Init(&tQueue);
    World_CollectSegments(ptWorld, QTASK_EVENT_TRACELINES, ptQuery, ptQuery->patStarts, ptQuery->patEnds, n,
                          nGroupMask, &tQueue);
    TraceHandOut tOut = {aavBox};
    World_FlushEventQueueThrough(&tQueue, World_SendTrace, &tOut);
}

// ============================================================================================
// CANDIDATES: ONE SEARCH FOR SEVERAL BATCHES
// ============================================================================================

// The box walk finds the objects of the nodes whose cells reach the box (a cell holds the integer
// box of each of its objects) that overlap it, in the walk's fixed order: a walk over a larger box
// finds the same objects in the same order among others, so filtering its list by a batch's box
// gives what that batch's own walk would hand its events to.
void World_CollectCandidates(World* ptWorld, const Vector3d* ptBoxMin, const Vector3d* ptBoxMax, uint32 nGroupMask,
                             WorldCandidates* ptOut) {
    ptOut->ptWorld = ptWorld;
    ptOut->nGroupMask = nGroupMask;
    ptOut->nCount = 0;
    for (int a = 0; a < 3; a++) {
        ptOut->avMin[a] = (&ptBoxMin->vX)[a];
        ptOut->avMax[a] = (&ptBoxMax->vX)[a];
    }
    ShapeBox tBox;
    ShapeBox_Set(&tBox, ptWorld, ptOut->avMin, ptOut->avMax);
    BoxShape tShape = {&tBox};
    World_Walk(ptWorld, tShape, &tBox, nGroupMask, [ptOut](QTask* ptQTask) {
        if (ptOut->nCount < 0) return;
        if (ptOut->nCount >= WORLD_MAX_CANDIDATES) {
            ptOut->nCount = -1;
            return;
        }
        ptOut->aptObject[ptOut->nCount++] = reinterpret_cast<DynCubeObj*>(ptQTask);
    });
}

static int World_IsWithinCandidates(const WorldCandidates* ptNear, const double* avMin, const double* avMax,
                                    uint32 nGroupMask) {
    // The candidates were searched with every group of the batch (the out-of-tree bit aside).
    if (!ptNear || ptNear->nCount < 0 || (nGroupMask & ~WORLD_GROUP_OUT_OF_TREE & ~ptNear->nGroupMask)) return 0;
    for (int a = 0; a < 3; a++)
        if (avMin[a] < ptNear->avMin[a] || avMax[a] > ptNear->avMax[a]) return 0;
    return 1;
}

static inline int World_BoxOverlaps(const DynCubeObj* ptObject, const double* avMin, const double* avMax,
                                    uint32 nGroupMask) {
    if (!(QTaskType_GetGroup(QTask_GetType(&ptObject->tQObj.tQTask)) & nGroupMask)) return 0;
    const double* av = &ptObject->tQObj.tPosition.vX;
    double r = ptObject->tQObj.vRadius;
    for (int a = 0; a < 3; a++)
        if (av[a] + r < avMin[a] || av[a] - r > avMax[a]) return 0;
    return 1;
}

// The in-tree part of a trace batch over the candidates, as World_TraceLinesEx's walks would hand
// it out; false when the candidates do not cover the batch's search (nothing is sent then).
static int World_TraceAmong(const WorldCandidates* ptNear, TraceQuery* ptQuery, const Vector3d* ptMin,
                            const Vector3d* ptMax, int isVertical, uint32 nGroupMask) {
    int32 n = ptQuery->nSegments;
    if (isVertical) {
        if (!World_IsWithinCandidates(ptNear, &ptMin->vX, &ptMax->vX, nGroupMask)) return 0;
        for (int32 i = 0; i < ptNear->nCount; i++) {
            DynCubeObj* ptObject = ptNear->aptObject[i];
            if (!World_BoxOverlaps(ptObject, &ptMin->vX, &ptMax->vX, nGroupMask)) continue;
            QTask* ptTask = &ptObject->tQObj.tQTask;
            if (QTaskEventHandler pf = QTask_GetQTaskEventHandler(QTask_GetType(ptTask), QTASK_EVENT_GETNEXTZ))
                pf(ptTask, ptQuery);
        }
        return 1;
    }
    if (n > WORLD_MAX_CELL_TESTED_SEGMENTS) return 0;
    double aavBox[WORLD_MAX_CELL_TESTED_SEGMENTS][6], avMin[3], avMax[3];
    World_SegmentBoxes(ptQuery, aavBox, avMin, avMax);
    if (!World_IsWithinCandidates(ptNear, avMin, avMax, nGroupMask)) return 0;
    TraceHandOut tOut = {aavBox};
    for (int32 i = 0; i < ptNear->nCount; i++) {
        DynCubeObj* ptObject = ptNear->aptObject[i];
        if (!World_BoxOverlaps(ptObject, avMin, avMax, nGroupMask)) continue;
        World_SendTrace(&ptObject->tQObj.tQTask, QTASK_EVENT_TRACELINES, ptQuery, &tOut);
    }
    return 1;
}

static void World_TraceLinesNear(World* ptWorld, const WorldCandidates* ptNear, const Vector3d* patStarts,
                                 const Vector3d* patEnds, TraceResult* patResults, int32 nSegments,
                                 uint16 eFilterEvent, void* pxFilterContext, uint32 nGroupMask,
                                 int32 nCollisionSet);

void World_TraceLinesEx(World* ptWorld, const Vector3d* patStarts, const Vector3d* patEnds, TraceResult* patResults,
                        int32 nSegments, uint16 eFilterEvent, void* pxFilterContext, uint32 nGroupMask,
                        int32 nCollisionSet) {
    World_TraceLinesNear(ptWorld, nullptr, patStarts, patEnds, patResults, nSegments, eFilterEvent, pxFilterContext,
                         nGroupMask, nCollisionSet);
}

// The trace batch, searched over the candidates when given and covering it, else in the tree.
static void World_TraceLinesNear(World* ptWorld, const WorldCandidates* ptNear, const Vector3d* patStarts,
                                 const Vector3d* patEnds, TraceResult* patResults, int32 nSegments,
                                 uint16 eFilterEvent, void* pxFilterContext, uint32 nGroupMask,
                                 int32 nCollisionSet) {
    if (nSegments <= 0) return;
    World_tQueryStats.nTraceCalls++;
    World_tQueryStats.nTracedSegments += nSegments;
    Vector3d tMin = patStarts[0], tMax = patStarts[0];
    int isVertical = 1;
    for (int32 s = 0; s < nSegments; s++) {
        patResults[s].ptHitTask = nullptr;
        patResults[s].isHit = 0;
        patResults[s].tHitPoint = patEnds[s];
        const Vector3d* ap[2] = {&patStarts[s], &patEnds[s]};
        for (const Vector3d* p : ap) {
            tMin.vX = World_Min(tMin.vX, p->vX), tMax.vX = World_Max(tMax.vX, p->vX);
            tMin.vY = World_Min(tMin.vY, p->vY), tMax.vY = World_Max(tMax.vY, p->vY);
            tMin.vZ = World_Min(tMin.vZ, p->vZ), tMax.vZ = World_Max(tMax.vZ, p->vZ);
        }
        if (patStarts[s].vX != patEnds[s].vX || patStarts[s].vY != patEnds[s].vY) isVertical = 0;
    }
    tMin.vX -= 2.0, tMin.vY -= 2.0, tMin.vZ -= 16387.0;
    tMax.vX += 2.0, tMax.vY += 2.0, tMax.vZ += 16387.0;
    TraceQuery tQuery = {patStarts, patEnds, nSegments, eFilterEvent, pxFilterContext, nCollisionSet, 0, 0,
                         WORLD_TRACE_MAGIC, patResults};
    if ((nGroupMask & ~WORLD_GROUP_OUT_OF_TREE) &&
        !World_TraceAmong(ptNear, &tQuery, &tMin, &tMax, isVertical, nGroupMask)) {
        if (isVertical) World_QueryBox(ptWorld, QTASK_EVENT_GETNEXTZ, &tQuery, &tMin, &tMax, nGroupMask);
        else World_TraceSegments(ptWorld, &tQuery, nGroupMask);
    }
    if (nGroupMask & WORLD_GROUP_OUT_OF_TREE) World_SendToOutOfTree(ptWorld, QTASK_EVENT_TRACELINES, &tQuery);
}

void World_TraceLines(World* ptWorld, const Vector3d* patStarts, const Vector3d* patEnds, TraceResult* patResults,
                      int32 nSegments, uint16 eFilterEvent, void* pxFilterContext, uint32 nGroupMask) {
    World_TraceLinesEx(ptWorld, patStarts, patEnds, patResults, nSegments, eFilterEvent, pxFilterContext, nGroupMask,
                       0);
}

void World_TraceLinesAmong(const WorldCandidates* ptNear, const Vector3d* patStarts, const Vector3d* patEnds,
                           TraceResult* patResults, int32 nSegments, uint16 eFilterEvent, void* pxFilterContext,
                           uint32 nGroupMask) {
    World_TraceLinesNear(ptNear->ptWorld, ptNear, patStarts, patEnds, patResults, nSegments, eFilterEvent,
                         pxFilterContext, nGroupMask, 0);
}

int World_LineOfSight(World* ptWorld, const Vector3d* ptFrom, const Vector3d* ptTo, uint16 eFilterEvent,
                      void* pxFilterContext, uint32 nGroupMask, uint32 bFlags, LineOfSightResult* ptOut) {
    World_tQueryStats.nLineOfSightCalls++;
    LineOfSightQuery tQuery = {ptFrom, ptTo, eFilterEvent, pxFilterContext, ptWorld, 0, nullptr, 1.0f, 1.0f};
    int isSame = ptFrom->vX == ptTo->vX && ptFrom->vY == ptTo->vY && ptFrom->vZ == ptTo->vZ;
    if ((bFlags & 2) && !isSame)
        World_QuerySegments(ptWorld, QTASK_EVENT_LINEOFSIGHT, &tQuery, ptFrom, ptTo, 1, nGroupMask);
    if (tQuery.vTransmission != 0.0f && (nGroupMask & WORLD_GROUP_OUT_OF_TREE)) {
        TraceResult tResult;
        World_TraceLines(ptWorld, ptFrom, ptTo, &tResult, 1, WORLD_NO_FILTER_EVENT, nullptr, WORLD_GROUP_OUT_OF_TREE);
        if (tResult.isHit) {
            tQuery.vTransmission = 0.0f;
            tQuery.isBlocked = 1;
        }
    }
    if (ptOut) {
        ptOut->vTransmission = tQuery.vTransmission;
        ptOut->ptNearestMaterial = tQuery.ptNearestMaterial;
    }
    return !tQuery.isBlocked;
}

// ============================================================================================
// COLLECTION LISTS
// ============================================================================================

void World_ResetQueryLists(void) {
    World_tQueryLists.nGroundMaterials = 0;
    World_tQueryLists.nHeightModifiers = 0;
    for (int32& n : World_tQueryLists.anTasks) n = 0;
}

static void World_CheckListRoom(int32 nCount, const char* zList) {
    if (nCount >= WORLD_QUERY_LIST_SIZE)
        Error_FatalExit("World query: the %s list is full (%d entries)", zList, WORLD_QUERY_LIST_SIZE);
}

void World_AddGroundMaterial(int32 nTerrainMaterial) {
    World_CheckListRoom(World_tQueryLists.nGroundMaterials, "ground-material");
    World_tQueryLists.anGroundMaterials[World_tQueryLists.nGroundMaterials++] = nTerrainMaterial;
}

void World_AddHeightModifier(const WorldHeightModifier* ptModifier) {
    World_CheckListRoom(World_tQueryLists.nHeightModifiers, "height-modifier");
    World_tQueryLists.atHeightModifiers[World_tQueryLists.nHeightModifiers++] = *ptModifier;
}

void World_AddQueryTask(int32 nList, QTask* ptQTask) {
    QASSERT((uint32)nList < WORLD_QUERY_TASK_LISTS);
    World_CheckListRoom(World_tQueryLists.anTasks[nList], "task");
    World_tQueryLists.aptTasks[nList][World_tQueryLists.anTasks[nList]++] = ptQTask;
}

// ============================================================================================
// PROBES AND MATERIALS
// ============================================================================================

// Probes run in batches of the material query's size, so any number of points needs no
// allocation and no table can be overrun. Lengths come as doubles or floats.
template <typename Length>
static void World_Probe(World* ptWorld, const Vector3d* patPoints, const Length* avLengths, TraceResult* patResults,
                        int32 nPoints, uint16 eFilterEvent, void* pxFilterContext, uint32 nGroupMask,
                        int32 nCollisionSet, const WorldCandidates* ptNear = nullptr) {
    World_ResetQueryLists();
    Vector3d atEnds[WORLD_MAX_MATERIAL_POINTS];
    for (int32 nFirst = 0; nFirst < nPoints; nFirst += WORLD_MAX_MATERIAL_POINTS) {
        int32 n = nPoints - nFirst < WORLD_MAX_MATERIAL_POINTS ? nPoints - nFirst : WORLD_MAX_MATERIAL_POINTS;
        const Vector3d* patStarts = &patPoints[nFirst];
        TraceResult* patOut = &patResults[nFirst];
        for (int32 i = 0; i < n; i++) {
            atEnds[i] = {patStarts[i].vX, patStarts[i].vY, patStarts[i].vZ + (double)avLengths[nFirst + i]};
            patOut[i].isHit = 0;
        }
        uint32 nTreeMask = nGroupMask & ~WORLD_GROUP_OUT_OF_TREE;
        if (nTreeMask)
            World_TraceLinesNear(ptWorld, ptNear, patStarts, atEnds, patOut, n, eFilterEvent, pxFilterContext,
                                 nTreeMask, nCollisionSet);
        if (nGroupMask & WORLD_GROUP_OUT_OF_TREE) {
            TraceQuery tQuery = {patStarts, atEnds, n, eFilterEvent, pxFilterContext, nCollisionSet, 0, 0,
                                 WORLD_TRACE_MAGIC, patOut};
            World_SendToOutOfTree(ptWorld, QTASK_EVENT_GETNEXTZ, &tQuery);
        }
    }
}

void World_ProbeNextZ(World* ptWorld, const Vector3d* patPoints, const double* avLengths, TraceResult* patResults,
                      int32 nPoints, uint16 eFilterEvent, void* pxFilterContext, uint32 nGroupMask) {
    World_Probe(ptWorld, patPoints, avLengths, patResults, nPoints, eFilterEvent, pxFilterContext, nGroupMask, 0);
}

void World_ProbeNextZ2(World* ptWorld, const Vector3d* patPoints, const double* avLengths, TraceResult* patResults,
                       int32 nPoints, uint16 eFilterEvent, void* pxFilterContext, uint32 nGroupMask) {
    World_tQueryLists.nGroundMaterialState = 0;
    World_Probe(ptWorld, patPoints, avLengths, patResults, nPoints, eFilterEvent, pxFilterContext, nGroupMask, 0);
}

void World_ProbeNextZ2Among(const WorldCandidates* ptNear, const Vector3d* patPoints, const double* avLengths,
                            TraceResult* patResults, int32 nPoints, uint16 eFilterEvent, void* pxFilterContext,
                            uint32 nGroupMask) {
    World_tQueryLists.nGroundMaterialState = 0;
    World_Probe(ptNear->ptWorld, patPoints, avLengths, patResults, nPoints, eFilterEvent, pxFilterContext, nGroupMask,
                0, ptNear);
}

void World_ProbeNextZFloat(World* ptWorld, const Vector3d* patPoints, const float* avLengths, TraceResult* patResults,
                           int32 nPoints, uint16 eFilterEvent, void* pxFilterContext, uint32 nGroupMask,
                           int32 nCollisionSet) {
    World_Probe(ptWorld, patPoints, avLengths, patResults, nPoints, eFilterEvent, pxFilterContext, nGroupMask,
                nCollisionSet);
}

int World_IsMaterialFound(const void* pxMaterial) {
    uint32 nWord;
    memcpy(&nWord, static_cast<const uint8*>(pxMaterial) + 3 * sizeof(float), sizeof(nWord));
    return nWord != 0;
}

// One axis of a point as a coordinate of the tiled terrain's collision tree: rounded down (not
// truncated), offset, and moved so that the root covers [0, 2^31); clamped to it.
uint32 World_TerrainCoord(const World* ptWorld, int32 nAxis, double v) {
    if (std::isnan(v)) v = 0.0;
    double vCell = std::floor(v) + (double)ptWorld->anOffset[nAxis] + 1073741824.0;
    if (vCell < 0.0) vCell = 0.0;
    if (vCell > 2147483647.0) vCell = 2147483647.0;
    return (uint32)vCell;
}

// The tiled terrain answers the points that no object claimed (or claimed with a material that
// counts as not found); points an object claimed without a material get world slot 0. The walk
// down the collision tree is shared as far as all points lie in one cell.
static void World_TerrainMaterials(World* ptWorld, MaterialQuery* ptQuery) {
    const WorldSlots* ptSlots = World_GetSlots();
    if (!ptSlots->pfHasTiledTerrain || !ptSlots->pfWalkSharedPath || !ptSlots->pfGetMaterialAtPoint ||
        !ptSlots->pfHasTiledTerrain(ptWorld))
        return;
    uint32 nDiff = 0;
    for (int a = 0; a < 3; a++) {
        double vMin = (&ptQuery->patPoints[0].vX)[a], vMax = vMin;
        for (int32 i = 1; i < ptQuery->nPoints; i++) {
            double v = (&ptQuery->patPoints[i].vX)[a];
            vMin = v < vMin ? v : vMin;
            vMax = v > vMax ? v : vMax;
        }
        nDiff |= World_TerrainCoord(ptWorld, a, vMin - 2.0) ^ World_TerrainCoord(ptWorld, a, vMax + 2.0);
    }
    int32 nHighBit = -1;
    for (uint32 n = nDiff; n; n >>= 1) nHighBit++;
    int32 nLevels = 30 - nHighBit;
    nLevels = nLevels < 0 ? 0 : nLevels > 16 ? 16 : nLevels;
    TiledTerrainWalk tState;
    memset(&tState, 0, sizeof(tState));
    int32 nWalked = ptSlots->pfWalkSharedPath(ptWorld, &ptQuery->patPoints[0], &tState, nLevels);
    for (int32 i = 0; i < ptQuery->nPoints; i++) {
        void*& pxMaterial = ptQuery->papMaterials[i];
        if (ptQuery->abUseTerrain[i]) {
            if (!pxMaterial || !World_IsMaterialFound(pxMaterial))
                pxMaterial = ptSlots->pfGetMaterialAtPoint(&tState, &ptQuery->patPoints[i], nWalked);
        } else if (!pxMaterial) {
            pxMaterial = ptWorld->apQMaterial[0];
        }
    }
}

void World_GetMaterialAtPoints(World* ptWorld, void** papMaterials, const Vector3d* patPoints, int32 nPoints,
                               uint16 eFilterEvent, void* pxFilterContext, uint32 nGroupMask) {
    if (nPoints <= 0) return;
    if (nPoints > WORLD_MAX_MATERIAL_POINTS)
        Error_FatalExit("World_GetMaterialAtPoints: %d points, at most %d in one query", nPoints, WORLD_MAX_MATERIAL_POINTS);
    World_ResetQueryLists();
    MaterialQuery tQuery;
    tQuery.patPoints = patPoints;
    tQuery.nPoints = nPoints;
    tQuery.papMaterials = papMaterials;
    tQuery.eFilterEvent = eFilterEvent;
    tQuery.pxFilterContext = pxFilterContext;
    tQuery.isFromSector = 0;
    for (int32 i = 0; i < nPoints; i++) {
        papMaterials[i] = nullptr;
        tQuery.abUseTerrain[i] = 1;
    }
    if (nGroupMask & ~WORLD_GROUP_OUT_OF_TREE)
        World_QueryPoint(ptWorld, QTASK_EVENT_GETMATERIAL, &tQuery, &patPoints[0], nGroupMask);
    if (!(nGroupMask & WORLD_GROUP_OUT_OF_TREE)) return;
    World_SendToOutOfTree(ptWorld, QTASK_EVENT_GETMATERIAL, &tQuery);
    World_TerrainMaterials(ptWorld, &tQuery);
}

// One material query per sample: a query asks only the objects around its first point.
static int World_ScanMaterials(const Vector3d* ptFrom, const Vector3d* ptTo, int32 nMaxSteps, World* ptWorld,
                               double vStep, Vector3d* ptOutPoint, uint32 nGroupMask) {
    Vector3d tDelta = {ptTo->vX - ptFrom->vX, ptTo->vY - ptFrom->vY, ptTo->vZ - ptFrom->vZ};
    double vLength = std::sqrt(tDelta.vX * tDelta.vX + tDelta.vY * tDelta.vY + tDelta.vZ * tDelta.vZ);
    double vSteps = vStep > 0.0 ? std::trunc(vLength / vStep) : (double)nMaxSteps;
    int32 nSteps = vSteps >= (double)nMaxSteps || std::isnan(vSteps) ? nMaxSteps : (int32)vSteps;
    if (nSteps < 2) nSteps = 2;
    void* pxFirst;
    World_GetMaterialAtPoints(ptWorld, &pxFirst, ptFrom, 1, WORLD_NO_FILTER_EVENT, nullptr, nGroupMask);
    for (int32 i = 1; i <= nSteps; i++) {
        double f = (double)i / (double)nSteps;
        Vector3d tPoint = {ptFrom->vX + tDelta.vX * f, ptFrom->vY + tDelta.vY * f, ptFrom->vZ + tDelta.vZ * f};
        void* pxMaterial;
        World_GetMaterialAtPoints(ptWorld, &pxMaterial, &tPoint, 1, WORLD_NO_FILTER_EVENT, nullptr, nGroupMask);
        if (pxMaterial != pxFirst) {
            if (ptOutPoint) *ptOutPoint = tPoint;
            return 1;
        }
    }
    return 0;
}

int World_HasMaterialChange(const Vector3d* ptFrom, const Vector3d* ptTo, int32 nMaxSteps, World* ptWorld,
                            double vStep, uint32 nGroupMask) {
    return World_ScanMaterials(ptFrom, ptTo, nMaxSteps, ptWorld, vStep, nullptr, nGroupMask);
}

int World_FindMaterialChange(const Vector3d* ptFrom, const Vector3d* ptTo, int32 nMaxSteps, World* ptWorld,
                             double vStep, Vector3d* ptOutPoint, uint32 nGroupMask) {
    return World_ScanMaterials(ptFrom, ptTo, nMaxSteps, ptWorld, vStep, ptOutPoint, nGroupMask);
}

void World_SetMaterial(void* pxMaterial, void** ppSlots, int32 nIndex) {
    if ((uint32)nIndex < WORLD_MAX_MATERIALS) ppSlots[nIndex] = pxMaterial;
}

void* World_GetMaterial(int32 nIndex, void** ppSlots) {
    return (uint32)nIndex < WORLD_MAX_MATERIALS ? ppSlots[nIndex] : nullptr;
}

int32 World_FindMaterial(World* ptWorld, const void* pxMaterial) {
    for (int32 i = 0; i < WORLD_MAX_MATERIALS; i++)
        if (ptWorld->apQMaterial[i] == pxMaterial) return i;
    Error_FatalExit("QMaterial not found");
}
