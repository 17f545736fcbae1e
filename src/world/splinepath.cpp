// Spline paths and their guides: the path collects its node children, computes their tangents, arc
// lengths, times from the start and orientations; a guide advances its parameter along the path by
// the node speeds and places the guided object on it every tick.
#include "world/splinepath.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "app/levelqtaskid.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "app/serialize.h"
#include "base/error.h"
#include "world/anim/animcontroller.h"
#include "task/qtasklist.h"
#include "world/world.h"

// Game ticks per second, and km/h to world units per tick: 4096 units a metre, 1000 metres a km.
#define SPLINEPATH_TICKS_PER_SECOND 30
// Moves objects along piecewise cubic Hermite curves whose lengths and rotations are cached in the
// nodes. Updating or deleting a node leads to SplinePath_Recompute, which refills the path's node
// table and, from three nodes up, the derived values; guides only read that cache. On each run
// event a guide runs its children first, then advances its parameter, blends position and
// orientation, moves the object and notifies it by event. Guides hold level ids, not pointers, and
// look up path and object anew each time. Registration must come first, since type ids, event ids
// and lists live in the static struct below.
static const float SPLINEPATH_KMH_TO_UNITS_PER_TICK = 4096000.0f / (SPLINEPATH_TICKS_PER_SECOND * 3600.0f);

// State shared by all paths and guides. The type ids stay undefined until the register functions
// run, and the type checks below compare against them.
static struct {
    uint16 ePath = QTASK_TYPE_UNDEFINED, eNode = QTASK_TYPE_UNDEFINED, eGuide = QTASK_TYPE_UNDEFINED;
    uint16 eChangedPosition = 0, eConnectObject = 0;
    ParamList* ptPathList = nullptr;
    ParamList* ptNodeList = nullptr;
    ParamList* ptGuideList = nullptr;
    ParamList* ptGuideSerializeList = nullptr;
    QTaskList* ptGuides = nullptr;
    SplinePathGuideQTask* ptCurrentGuide = nullptr;  // published while a guide runs its children
} splinepath;

uint16 SplinePathDynCubeObj_GetType(void) { return splinepath.ePath; }
uint16 SplinePathNodeQTask_GetType(void) { return splinepath.eNode; }
uint16 SplinePathGuideQTask_GetType(void) { return splinepath.eGuide; }
uint16 SplinePathGuide_GetChangedPositionEvent(void) { return splinepath.eChangedPosition; }
uint16 SplinePathGuide_GetConnectObjectEvent(void) { return splinepath.eConnectObject; }

// ---- path geometry -----------------------------------------------------------------------------

static double Length3(double x, double y, double z) { return std::sqrt(x * x + y * y + z * z); }

// The weights make the curve pass through a at t = 0 and b at t = 1, leaving and arriving along
// the two tangents. At t = 0.5 they are 0.5, 0.125, 0.5 and -0.125, so equal tangents cancel and
// the point is the midpoint. Tangent length matters as well as direction: a longer one bends the
// curve further.
static void SplinePath_Hermite(const SplinePathNodeQTask* a, const SplinePathNodeQTask* b, double t, Vector3d* pvOut) {
    double t2 = t * t, t3 = t2 * t;
    double h00 = 2 * t3 - 3 * t2 + 1, h10 = t3 - 2 * t2 + t, h01 = -2 * t3 + 3 * t2, h11 = t3 - t2;
    pvOut->vX = h00 * a->tPosition.vX + h10 * a->vTangent.vX + h01 * b->tPosition.vX + h11 * b->vTangent.vX;
    pvOut->vY = h00 * a->tPosition.vY + h10 * a->vTangent.vY + h01 * b->tPosition.vY + h11 * b->vTangent.vY;
    pvOut->vZ = h00 * a->tPosition.vZ + h10 * a->vTangent.vZ + h01 * b->tPosition.vZ + h11 * b->vTangent.vZ;
}

// Sum of nSteps chord lengths from t0 in steps of vStep.
static float SplinePath_ChordSum(const SplinePathNodeQTask* a, const SplinePathNodeQTask* b, double t0, double vStep,
                                 int nSteps) {
    float vSum = 0.0f;
    Vector3d p0, p1;
    SplinePath_Hermite(a, b, t0, &p0);
    for (int k = 1; k <= nSteps; k++) {
        // The parameter is computed from k rather than accumulated, so rounding does not build up
        // over the steps.
        SplinePath_Hermite(a, b, t0 + vStep * k, &p1);
        vSum += (float)Length3(p1.vX - p0.vX, p1.vY - p0.vY, p1.vZ - p0.vZ);
        p0 = p1;
    }
    return vSum;
}

// Returns 0 and leaves v untouched when its length is zero; SplinePath_AlignWithTangent uses that
// result to detect parallel axes.
static int SplinePath_Normalize(float* v) {
    float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l <= 0.0f) return 0;
    v[0] /= l, v[1] /= l, v[2] /= l;
    return 1;
}

// d must not be the same array as a or b, because its components are written while the inputs are
// still being read.
static void SplinePath_Cross(float* d, const float* a, const float* b) {
    d[0] = a[1] * b[2] - a[2] * b[1];
    d[1] = a[2] * b[0] - a[0] * b[2];
    d[2] = a[0] * b[1] - a[1] * b[0];
}

// The second axis along the tangent, the first across it and the previous third axis, the third
// completing the frame. A tangent along the previous third axis takes the vertical instead, and a
// vertical tangent the x axis.
static void SplinePath_AlignWithTangent(SplinePathNodeQTask* ptNode) {
    // Works on a float copy: normalising the stored tangent would change the shape of the curve.
    float t[3] = {(float)ptNode->vTangent.vX, (float)ptNode->vTangent.vY, (float)ptNode->vTangent.vZ};
    float* m = ptNode->tOrientation.avM;
    SplinePath_Normalize(t);
    // The axes are the columns of the matrix, so the third axis is elements 2, 5 and 8. It is
    // copied before the matrix is overwritten, and using the previous one keeps the node's roll
    // from one recompute to the next.
    float up[3] = {m[2], m[5], m[8]}, x[3], z[3];
    SplinePath_Cross(x, t, up);
    if (!SplinePath_Normalize(x)) {
        const float z0[3] = {0, 0, 1}, x0[3] = {1, 0, 0};
        SplinePath_Cross(x, t, z0);
        if (!SplinePath_Normalize(x)) {
            SplinePath_Cross(x, t, x0);
            SplinePath_Normalize(x);
        }
    }
    // With t along y and the old third axis along z, x comes out along x and this product gives z
    // again, so an already aligned frame is unchanged.
    SplinePath_Cross(z, x, t);
    SplinePath_Normalize(z);
    for (int r = 0; r < 3; r++) {
        m[r * 3 + 0] = x[r];
        m[r * 3 + 1] = t[r];
        m[r * 3 + 2] = z[r];
    }
}

// Rebuilds everything from the children instead of patching single entries, because moving one
// node also changes its neighbours' tangents and the segments around them. The steps depend on
// each other: tangents shape the lengths, lengths give the times, and tangents also steer the
// orientations.
void SplinePath_Recompute(SplinePathDynCubeObj* ptPath) {
    ptPath->nNodes = 0;
    for (QTask* pt = QTask_GetFirstChild(&ptPath->tDynCubeObj.tQObj.tQTask); pt; pt = QTask_GetNextSibling(pt)) {
        if (QTask_GetType(pt) != splinepath.eNode) continue;
        // Nodes past the table's capacity are left out of the path; they remain children.
        if (ptPath->nNodes == SPLINEPATH_MAX_NODES) break;
        // Child order is path order. The table only borrows the pointers, so it has to be rebuilt
        // when a node goes away.
        ptPath->aptNode[ptPath->nNodes++] = reinterpret_cast<SplinePathNodeQTask*>(pt);
    }
    int32 n = ptPath->nNodes;
    // With two nodes or fewer the derived values keep whatever they held before.
    // SplinePathGuide_GetPath refuses such a path, so no guide moves on it.
    if (n <= 2) return;
    SplinePathNodeQTask** a = ptPath->aptNode;
    for (int32 i = 0; i < n; i++) {
        // A node with this flag off keeps the tangent it was given.
        if (!a[i]->isComputedTangent) continue;
        const Vector3d& p = a[i]->tPosition;
        Vector3d& t = a[i]->vTangent;
        if (i == 0) {
            // The end nodes have one neighbour, so they take the full difference to it; at least
            // three nodes are present here, so the neighbour exists.
            t = {a[1]->tPosition.vX - p.vX, a[1]->tPosition.vY - p.vY, a[1]->tPosition.vZ - p.vZ};
        } else if (i == n - 1) {
            t = {p.vX - a[i - 1]->tPosition.vX, p.vY - a[i - 1]->tPosition.vY, p.vZ - a[i - 1]->tPosition.vZ};
        } else {
            const Vector3d& q = a[i - 1]->tPosition;
            const Vector3d& r = a[i + 1]->tPosition;
            // Half the distance between the two neighbours: with neighbours at x = 0 and x = 200
            // the tangent's x is 100, wherever the node itself lies.
            t = {(r.vX - q.vX) * 0.5, (r.vY - q.vY) * 0.5, (r.vZ - q.vZ) * 0.5};
        }
    }
    a[0]->vTimeFromStart = 0.0f;
    // The last node starts no segment. Its zero length is also what SplinePathGuide_Advance reads
    // as the next length when a guide runs off the end.
    a[n - 1]->vLength = 0.0f;
    for (int k = 0; k < SPLINEPATH_SUBLENGTHS; k++) a[n - 1]->avSubLength[k] = 0.0f;
    for (int32 i = 0; i + 1 < n; i++) {
        a[i]->vLength = SplinePath_ChordSum(a[i], a[i + 1], 0.0, 0.01, 100);
        // Both speeds in metres per second. Their sum is twice the mean, which is why the length
        // is divided by 2048 and not 4096 below.
        float vSpeeds = a[i]->vSpeed * 0.2777778f + a[i + 1]->vSpeed * 0.2777778f;
        // Example: 40960 units with 36 km/h at both nodes gives 40960 / 2048 / (10 + 10) = 1
        // second. If both speeds are zero the time is set to 0 instead of dividing by zero, and
        // later nodes count on from there.
        a[i + 1]->vTimeFromStart =
            vSpeeds > 0.0f ? a[i]->vTimeFromStart + a[i]->vLength / 2048.0f / vSpeeds : 0.0f;
        // Each tenth of the parameter range is measured on its own, with 20 chords of 0.005,
        // because equal parameter steps do not cover equal distances.
        // SplinePathNode_GetParameterRate uses these to hold a guide's speed steady.
        for (int k = 0; k < SPLINEPATH_SUBLENGTHS; k++)
            a[i]->avSubLength[k] = SplinePath_ChordSum(a[i], a[i + 1], k * 0.1, 0.005, 20);
    }
    for (int32 i = 0; i < n; i++) {
        SplinePathNodeQTask* p = a[i];
        // A zero tangent has no direction to align with, so the node gets the identity, even when
        // its orientation is marked free.
        if (p->vTangent.vX == 0.0 && p->vTangent.vY == 0.0 && p->vTangent.vZ == 0.0) {
            Matrix3_Identity(&p->tOrientation);
        } else if (!p->isFreeOrientation) {
            SplinePath_AlignWithTangent(p);
        }
        Quaternion q;
        Math_QuatFromMatrix(&q, &p->tOrientation);
        // Stored conjugated for SplinePath_GetOrientation, which blends two of these and
        // conjugates the result. Changing the convention here means changing it there too.
        Math_QuatConjugate(&p->tRotation, &q);
        p->tRotation.nCount = p->tOrientation.nCount;
    }
}

int32 SplinePath_GetNodeCount(const SplinePathDynCubeObj* ptPath) { return ptPath->nNodes; }

// An index outside the collected nodes gives null.
SplinePathNodeQTask* SplinePath_GetNode(const SplinePathDynCubeObj* ptPath, int32 i) {
    return i >= 0 && i < ptPath->nNodes ? ptPath->aptNode[i] : nullptr;
}

// Makes no range check: i must name a segment, from 0 to the node count minus 2, since node i + 1
// is read as well. SplinePathGuide_Run tests this before calling.
void SplinePath_GetPosition(const SplinePathDynCubeObj* ptPath, int32 i, float t, Vector3d* pvOut) {
    SplinePath_Hermite(ptPath->aptNode[i], ptPath->aptNode[i + 1], t, pvOut);
}

// The node quaternions hold the conjugate of their matrix's; the blend is turned back the same way.
void SplinePath_GetOrientation(const SplinePathDynCubeObj* ptPath, int32 i, float t, Matrix3* ptOut) {
    Quaternion q, r;
    Math_QuatSlerp(&q, &ptPath->aptNode[i]->tRotation, &ptPath->aptNode[i + 1]->tRotation, t);
    q.nCount = 0;
    Math_QuatConjugate(&r, &q);
    Matrix3_FromQuaternion(ptOut, &r);
    ptOut->nCount = 0;
}

float SplinePathNode_GetSpeed(const SplinePathNodeQTask* ptNode) { return ptNode->vSpeed; }
float SplinePathNode_GetLength(const SplinePathNodeQTask* ptNode) { return ptNode->vLength; }

float SplinePathNode_GetParameterRate(const SplinePathNodeQTask* ptNode, float t) {
    // t = 0.37 falls in tenth 3. t = 1.0 would give 10, one past the table, and is held to 9.
    int32 k = (int32)(t * 10.0f);
    if (k < 0) k = 0;
    if (k > SPLINEPATH_SUBLENGTHS - 1) k = SPLINEPATH_SUBLENGTHS - 1;
    float vSub = ptNode->avSubLength[k];
    // A tenth of the parameter range spans vSub units, so one unit is 0.1 / vSub: for 500 units
    // the rate is 0.0002.
    return vSub > 0.0f ? 1.0f / (vSub * 10.0f) : 0.0f;
}

// ---- path and node handlers -------------------------------------------------------------------

static void SplinePath_Create(QTask* ptQTask, void*) {
    SplinePathDynCubeObj* p = reinterpret_cast<SplinePathDynCubeObj*>(ptQTask);
    std::memset(p->aptNode, 0, sizeof p->aptNode);
    // A count of zero keeps guides off the path until its nodes have been collected.
    p->nNodes = 0;
    p->isShowInEditor = 1;
}
// The path does nothing on its own update; the geometry is recomputed by the update and delete
// handlers of its nodes.
static void SplinePath_Nothing(QTask*, void*) {}
static void SplinePath_NothingNoContext(QTask*) {}

static void SplinePathNode_Create(QTask* ptQTask, void*) {
    SplinePathNodeQTask* p = reinterpret_cast<SplinePathNodeQTask*>(ptQTask);
    p->tPosition = {0, 0, 0};
    Matrix3_Identity(&p->tOrientation);
    Math_QuatIdentity(&p->tRotation);
    p->vTangent = {0, 0, 0};
    p->vSpeed = 0.0f;
    p->vTimeFromStart = 0.0f;
    p->vLength = 0.0f;
    for (float& v : p->avSubLength) v = 0.0f;
    p->isFreeOrientation = 0;
    // Tangents are computed by default, so a new node joins the curve without one being entered.
    p->isComputedTangent = 1;
}

// Null when the node has no parent or sits under some other type; the callers then skip the
// recompute.
static SplinePathDynCubeObj* SplinePathNode_GetPath(QTask* ptQTask) {
    QTask* ptParent = QTask_GetParent(ptQTask);
    if (!ptParent || QTask_GetType(ptParent) != splinepath.ePath) return nullptr;
    return reinterpret_cast<SplinePathDynCubeObj*>(ptParent);
}

static void SplinePathNode_UpdateInternalData(QTask* ptQTask, void*) {
    SplinePathNodeQTask* p = reinterpret_cast<SplinePathNodeQTask*>(ptQTask);
    // Keeps the speed sum in SplinePath_Recompute and a guide's step from going negative.
    if (p->vSpeed < 0.0f) p->vSpeed = 0.0f;
    if (SplinePathDynCubeObj* ptPath = SplinePathNode_GetPath(ptQTask)) SplinePath_Recompute(ptPath);
}

// The node is still a child while it is deleted: the path is recomputed without it.
static void SplinePathNode_Delete(QTask* ptQTask) {
    // The path is found through the parent link, so it has to be fetched before the detach.
    SplinePathDynCubeObj* ptPath = SplinePathNode_GetPath(ptQTask);
    if (!ptPath) return;
    QTask_Detach(ptQTask);
    SplinePath_Recompute(ptPath);
}

static void SplinePathNode_GetCameraTarget(QTask* ptQTask, void* pxContext) {
    SplinePathNodeQTask* p = reinterpret_cast<SplinePathNodeQTask*>(ptQTask);
    CameraTargetRecord* r = static_cast<CameraTargetRecord*>(pxContext);
    r->tPosition = p->tPosition;
    r->avCleared[0] = r->avCleared[1] = r->avCleared[2] = 0.0f;
    r->tOrientation = p->tOrientation;
    // Five metres, at 4096 units a metre.
    r->vRadius = 20480.0f;
    // The name buffer is optional; when given it must hold CAMERATARGET_NAME_SIZE characters.
    if (r->zName) std::snprintf(r->zName, CAMERATARGET_NAME_SIZE, "%s", "SplinePathNode");
}

void SplinePathDynCubeObj_RegisterTaskType(void) {
    static const ParamField atPathFields[] = {
        PARAM_FIELD("Show in editor", Int32, SplinePathDynCubeObj, isShowInEditor, PARAM_FLAGS_ALL),
    };
    // Not static, unlike the field tables: the update event's id is asked for at run time, and a
    // static table would keep the id from the first registration.
    const QTaskHandlerRow atPath[] = {
        {QTASK_EVENT_CREATE, SplinePath_Create},
        {QTASK_EVENT_DELETE, SplinePath_NothingNoContext},
        {TaskParams_GetUpdateInternalDataEvent(), SplinePath_Nothing},
    };
    const TaskTypeDesc tPath = {"SplinePathDynCubeObj", (int32)sizeof(SplinePathDynCubeObj), DynCubeObj_GetType(),
                                TASKTYPEDESC_TABLE(atPathFields), TASKTYPEDESC_TABLE(atPath), TASKFILES_SAVE_ALL,
                                &splinepath.ptPathList};
    splinepath.ePath = TaskTypeDesc_Register(&tPath);
    static const ParamField atNodeFields[] = {
        PARAM_FIELD("Position", ObjectPos, SplinePathNodeQTask, tPosition, PARAM_FLAGS_ALL),
        PARAM_FIELD("Orientation", Real32x9, SplinePathNodeQTask, tOrientation, PARAM_FLAGS_ALL),
        PARAM_FIELD("Use Free Orientation", Bool8, SplinePathNodeQTask, isFreeOrientation, PARAM_FLAGS_ALL),
        PARAM_FIELD("Speed (KMH)", Real32, SplinePathNodeQTask, vSpeed, PARAM_FLAGS_ALL),
        PARAM_FIELD("Time from start (Sec)", Real32, SplinePathNodeQTask, vTimeFromStart, PARAM_FLAGS_ALL),
        PARAM_FIELD("Tangent", Real64x3, SplinePathNodeQTask, vTangent, PARAM_FLAGS_ALL),
        PARAM_FIELD("UseComputedTangent", Bool8, SplinePathNodeQTask, isComputedTangent, PARAM_FLAGS_ALL),
    };
    const QTaskHandlerRow atNode[] = {
        {QTASK_EVENT_CREATE, SplinePathNode_Create},
        {QTASK_EVENT_DELETE, SplinePathNode_Delete},
        {TaskParams_GetUpdateInternalDataEvent(), SplinePathNode_UpdateInternalData},
        {QTASK_EVENT_GETCAMERATARGET, SplinePathNode_GetCameraTarget},
    };
    const TaskTypeDesc tNode = {"SplinePathNodeQTask", (int32)sizeof(SplinePathNodeQTask), QTask_GetBaseType(),
                                TASKTYPEDESC_TABLE(atNodeFields), TASKTYPEDESC_TABLE(atNode),
                                TASKFILES_SAVE_NO_CHILDREN, &splinepath.ptNodeList};
    splinepath.eNode = TaskTypeDesc_Register(&tNode);
}

// Takes the types down in the reverse of the order they were registered.
void SplinePathDynCubeObj_UnregisterTaskType(void) {
    TaskTypeDesc_Unregister(&splinepath.eNode);
    TaskTypeDesc_Unregister(&splinepath.ePath);
}

// ---- guides -----------------------------------------------------------------------------------

// Level files name tasks by ids 0 to 4095; -1 is "none". Anything else is refused with a message
// and becomes -1 rather than reaching into the id table.
static int32 SplinePathGuide_CheckId(int32 nId, const char* zWhat) {
    if (nId == -1 || (nId >= 0 && nId < LEVELQTASKID_MAX)) return nId;
    Error_Warning("SplinePathGuide: %s %d is not a level task id (0 to %d); ignored", zWhat, nId, LEVELQTASKID_MAX - 1);
    return -1;
}

// Needs three nodes because SplinePath_Recompute computes no lengths or rotations for fewer. The
// id is looked up on each call, so the type and node count are tested as they are now.
static SplinePathDynCubeObj* SplinePathGuide_GetPath(const SplinePathGuideQTask* g) {
    if (g->nPathID < 0) return nullptr;
    QTask* pt = LevelQTaskID_GetTask(g->nPathID);
    if (!pt || QTask_GetType(pt) != splinepath.ePath) return nullptr;
    SplinePathDynCubeObj* ptPath = reinterpret_cast<SplinePathDynCubeObj*>(pt);
    return ptPath->nNodes >= 3 ? ptPath : nullptr;
}

// The guided object: a model object when that type is registered, else any octree object.
static DynCubeObj* SplinePathGuide_GetObject(const SplinePathGuideQTask* g) {
    if (g->nObjectID < 0) return nullptr;
    QTask* pt = LevelQTaskID_GetTask(g->nObjectID);
    if (!pt) return nullptr;
    // Looked up by name on each call, so the result follows whether that type is registered at the
    // moment.
    uint16 eModelObj = QTaskType_Find("ModelObj");
    uint16 eBase = eModelObj != QTASK_TYPE_UNDEFINED ? eModelObj : DynCubeObj_GetType();
    if (!QTask_IsQTaskTypeDerived(QTask_GetType(pt), eBase)) return nullptr;
    return reinterpret_cast<DynCubeObj*>(pt);
}

// Brings the guide in line with its parameters; it is the handler for their update event. The
// object has to be reachable by its id by now, since an id that finds no suitable object is
// dropped to -1 and the guide then moves nothing.
void SplinePathGuide_Apply(SplinePathGuideQTask* g) {
    g->nPathID = SplinePathGuide_CheckId(g->nPathID, "path id");
    g->nObjectID = SplinePathGuide_CheckId(g->nObjectID, "object id");
    if (g->vStartPosition < 0.0f) g->vStartPosition = 0.0f;
    if (g->vStartPosition > 1.0f) g->vStartPosition = 1.0f;
    // A start position of 0 leaves the current segment and parameter as they are.
    if (g->vStartPosition > 0.0f) {
        if (SplinePathDynCubeObj* ptPath = SplinePathGuide_GetPath(g)) {
            float L = 0.0f;
            for (int32 i = 0; i + 1 < ptPath->nNodes; i++) L += ptPath->aptNode[i]->vLength;
            if (L > 0.0f) {
                // Distance from the start, used up segment by segment. With lengths 1000 and 3000
                // and a start of 0.5, d is 2000; the first segment takes 1000, leaving 1000 in
                // segment 1, so vT is 0.333 and vPosition 1.333. The loop stops at the last
                // segment, so rounding in the sum cannot run past it.
                float d = g->vStartPosition * L;
                int32 nLast = ptPath->nNodes - 2;
                int32 i = 0;
                while (i < nLast && d > ptPath->aptNode[i]->vLength) d -= ptPath->aptNode[i++]->vLength;
                float vLength = ptPath->aptNode[i]->vLength;
                g->nCurrentSegment = i;
                g->vT = vLength > 0.0f ? (d < vLength ? d / vLength : 1.0f) : 0.0f;
                g->vPosition = i + (double)g->vT;
            }
        }
    }
    if (g->isRunFromStart)
        g->nFlags |= SPLINEPATHGUIDE_RUNNING;
    else
        g->nFlags &= ~(uint32)SPLINEPATHGUIDE_RUNNING;
    if (g->vSpeedFactor < 0.0f) g->vSpeedFactor = 0.0f;
    // SplinePathGuide_Run copies vSpeed back into vSpeedFactor every time, so without this line
    // the clamped factor would be lost at the next run.
    g->vSpeed = g->vSpeedFactor;
    if (g->nObjectID >= 0) {
        QTask* pt = LevelQTaskID_GetTask(g->nObjectID);
        if (pt && SplinePathGuide_GetObject(g))
            QTask_TriggerOptionalQTaskEventNoContext(pt, splinepath.eConnectObject);
        else
            g->nObjectID = -1;
    }
}

// Advances vT by one tick along the path, into the next segment or to the end.
static void SplinePathGuide_Advance(SplinePathGuideQTask* g, SplinePathDynCubeObj* ptPath) {
    // Relies on the check in SplinePathGuide_Run that the segment and the node after it exist.
    SplinePathNodeQTask* a = ptPath->aptNode[g->nCurrentSegment];
    SplinePathNodeQTask* b = ptPath->aptNode[g->nCurrentSegment + 1];
    // Units for this tick, from the speed at the current parameter: 36 km/h is 10 metres a second,
    // or about 1365 units a tick. At vT = 0 only the first node's speed counts, so a node with
    // speed 0 holds a guide that stands on it.
    float w = SPLINEPATH_KMH_TO_UNITS_PER_TICK * (a->vSpeed + (b->vSpeed - a->vSpeed) * g->vT);
    float vRate = SplinePathNode_GetParameterRate(a, g->vT);
    if (vRate > 0.0f) {
        // Example: a tenth of 4096 units has a rate of 1 / 40960, so 1365 units at factor 1 move
        // vT by about 0.033, and such a tenth takes three ticks.
        g->vT += vRate * w * g->vSpeedFactor;
    } else if (w * g->vSpeedFactor > 0.0f) {
        // A tenth of zero length is crossed in one tick.
        int32 k = (int32)(g->vT * 10.0f);
        if (k > SPLINEPATH_SUBLENGTHS - 1) k = SPLINEPATH_SUBLENGTHS - 1;
        // The last tenth steps just above 1, as the segment change below tests for greater than 1.
        // For the others the loop nudges the value upwards until it counts as the next tenth; if
        // rounding left it in the same one, the guide would stay there.
        float vNext = k == SPLINEPATH_SUBLENGTHS - 1 ? std::nextafter(1.0f, 2.0f) : (k + 1) * 0.1f;
        while ((int32)(vNext * 10.0f) <= k) vNext = std::nextafter(vNext, 2.0f);
        g->vT = vNext;
    }
    if (g->vT > 1.0f) {
        float vNextLength = b->vLength;
        float vExcess = g->vT - 1.0f;
        // The overshoot is converted to distance and then to the next segment's parameter.
        // Overshooting by 0.1 on 1000 units is 100 units, which is 0.2 of a 500-unit segment. A
        // next segment of zero length is entered at 0.
        g->vT = vNextLength > 0.0f ? vExcess * a->vLength / vNextLength : 0.0f;
        g->nCurrentSegment++;
        // Three nodes make segments 0 and 1, so index 2 is past the end.
        if (g->nCurrentSegment > ptPath->nNodes - 2) {
            if (g->isLooping) {
                // A loop restarts exactly at the first node; the overshoot is dropped.
                g->nCurrentSegment = 0;
                g->vT = 0.0f;
            } else {
                // The guide parks at the end of the last segment. SplinePathGuide_Run still places
                // the object for this tick, so it does reach the last node.
                g->nCurrentSegment = ptPath->nNodes - 2;
                g->vT = 1.0f;
                g->nFlags &= ~(uint32)SPLINEPATHGUIDE_RUNNING;
            }
        }
    }
    // The carried overshoot can be longer than a short next segment. It is cut at that segment's
    // end, so at most one segment boundary is crossed per tick.
    if (g->vT > 1.0f) g->vT = 1.0f;
    g->vPosition = g->nCurrentSegment + (double)g->vT;
}

static void SplinePathGuide_Run(QTask* ptQTask) {
    SplinePathGuideQTask* g = reinterpret_cast<SplinePathGuideQTask*>(ptQTask);
    // Copied before the children run, so a change to vSpeed during their run counts from the next
    // tick.
    g->vSpeedFactor = (float)g->vSpeed;
    // The previous guide is restored afterwards, so a guide nested among another guide's children
    // does not clear the outer one's entry.
    SplinePathGuideQTask* ptOuter = splinepath.ptCurrentGuide;
    splinepath.ptCurrentGuide = g;
    // Children run even when the guide is stopped, and before the flag is tested, so a child can
    // start or stop the guide for this same tick through SplinePathGuide_SetRunning.
    QTask_TriggerEventOnChildrenNoContext(ptQTask, QTASK_EVENT_RUN);
    splinepath.ptCurrentGuide = ptOuter;
    if (!(g->nFlags & SPLINEPATHGUIDE_RUNNING)) return;
    SplinePathDynCubeObj* ptPath = SplinePathGuide_GetPath(g);
    DynCubeObj* ptObject = SplinePathGuide_GetObject(g);
    if (!ptPath || !ptObject) return;
    // The segment can be off the path after nodes were deleted or a saved value was read; the
    // object then stays where it is.
    if (g->nCurrentSegment < 0 || g->nCurrentSegment + 1 >= ptPath->nNodes) return;
    SplinePathGuide_Advance(g, ptPath);
    Matrix3 tOrientation;
    SplinePath_GetOrientation(ptPath, g->nCurrentSegment, g->vT, &tOrientation);
    Vector3d tNew;
    SplinePath_GetPosition(ptPath, g->nCurrentSegment, g->vT, &tNew);
    QObj* ptQObj = &ptObject->tQObj;
    // Taken before the object is moved; afterwards the difference would be zero.
    float avMove[3] = {(float)(tNew.vX - ptQObj->tPosition.vX), (float)(tNew.vY - ptQObj->tPosition.vY),
                       (float)(tNew.vZ - ptQObj->tPosition.vZ)};
    // An object registered in a world is moved through that world, so its place there follows the
    // position. Otherwise only the position is set.
    if (DynCubeObj_IsRegistered(ptObject) && World_ptCurrentWorld)
        World_MoveObject(World_ptCurrentWorld, ptObject, &tNew, ptQObj->vRadius);
    else
        ptQObj->tPosition = tNew;
    // Sent once the object is in its new place. avMove is a local array, so a handler must copy it
    // if it needs the values later.
    QTask_TriggerOptionalQTaskEvent(&ptQObj->tQTask, splinepath.eChangedPosition, avMove);
}

void SplinePathGuide_SetRunning(int isRunning) {
    SplinePathGuideQTask* g = splinepath.ptCurrentGuide;
    // The current guide is set only while its children run, so a call at any other time changes
    // nothing.
    if (!g) return;
    if (isRunning)
        g->nFlags |= SPLINEPATHGUIDE_RUNNING;
    else
        g->nFlags &= ~(uint32)SPLINEPATHGUIDE_RUNNING;
}

static void SplinePathGuide_Create(QTask* ptQTask, void*) {
    SplinePathGuideQTask* g = reinterpret_cast<SplinePathGuideQTask*>(ptQTask);
    g->nPathID = g->nObjectID = -1;
    g->nCurrentSegment = 0;
    g->nFlags = 0;
    g->isLooping = g->isRunFromStart = 0;
    g->isSymbolsRegistered = 0;
    g->vT = 0.0f;
    // vSpeed and vSpeedFactor start out equal, so the first run already moves at the plain node
    // speeds.
    g->vSpeed = 1.0;
    g->vSpeedFactor = 1.0f;
    g->vPosition = 0.0;
    g->vStartPosition = 0.0f;
    // The list is made by SplinePathGuideQTask_RegisterTaskType, which must have finished before
    // any guide is created.
    QTaskList_Add(splinepath.ptGuides, ptQTask);
}

static void SplinePathGuide_Delete(QTask* ptQTask) { QTaskList_RemoveIfPresent(splinepath.ptGuides, ptQTask); }
static void SplinePathGuide_UpdateInternalData(QTask* ptQTask, void*) {
    SplinePathGuide_Apply(reinterpret_cast<SplinePathGuideQTask*>(ptQTask));
}
static void SplinePathGuide_GetSerializeParameterList(QTask*, void* pxContext) {
    *(ParamList**)pxContext = splinepath.ptGuideSerializeList;
}

// A saved guide: its values as written, the ids held to the level's range and the parameter to
// its segment (a segment that is not on the path is refused by Run).
static void SplinePathGuide_DeSerialize(QTask* ptQTask, void* pxContext) {
    // The read comes first, as the checks below work on the values it brings in.
    Serialize_ReadTask(ptQTask, pxContext);
    SplinePathGuideQTask* g = reinterpret_cast<SplinePathGuideQTask*>(ptQTask);
    g->nPathID = SplinePathGuide_CheckId(g->nPathID, "path id");
    g->nObjectID = SplinePathGuide_CheckId(g->nObjectID, "object id");
    // Written as a negated test so that NaN, which fails every comparison, also becomes 0.
    if (!(g->vT >= 0.0f)) g->vT = 0.0f;
    if (g->vT > 1.0f) g->vT = 1.0f;
    // vPosition is not among the saved fields, so it is rebuilt from the segment and parameter.
    g->vPosition = g->nCurrentSegment + (double)g->vT;
}

void SplinePathGuideQTask_RegisterTaskType(void) {
    static const TaskTypeEvent atEvents[] = {
        {&splinepath.eChangedPosition, "SplinePathChangedPosition", 1},
        {&splinepath.eConnectObject, "SplinePathConnectObject", 0},
    };
    static const ParamField atFields[] = {
        PARAM_FIELD("Path ID", Int32, SplinePathGuideQTask, nPathID, PARAM_FLAGS_ALL),
        PARAM_FIELD("RigidObject ID", Int32, SplinePathGuideQTask, nObjectID, PARAM_FLAGS_ALL),
        PARAM_FIELD("Looping", Int32, SplinePathGuideQTask, isLooping, PARAM_FLAGS_ALL),
        PARAM_FIELD("RunFromStart", Int32, SplinePathGuideQTask, isRunFromStart, PARAM_FLAGS_ALL),
        PARAM_FIELD_RANGE("Startposition", Real32, SplinePathGuideQTask, vStartPosition, PARAM_FLAGS_ALL, 0.0, 1.0),
    };
    const QTaskHandlerRow atGuide[] = {
        {QTASK_EVENT_CREATE, SplinePathGuide_Create},
        {QTASK_EVENT_DELETE, SplinePathGuide_Delete},
        {QTASK_EVENT_RUN, SplinePathGuide_Run},
        {TaskParams_GetUpdateInternalDataEvent(), SplinePathGuide_UpdateInternalData},
    };
    const TaskTypeDesc tGuide = {"SplinePathGuideQTask", (int32)sizeof(SplinePathGuideQTask), QTask_GetBaseType(),
                                 TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(atGuide), TASKFILES_SAVE_ALL,
                                 &splinepath.ptGuideList, TASKTYPEDESC_TABLE(atEvents)};
    splinepath.eGuide = TaskTypeDesc_Register(&tGuide);
    // Create and Delete both use this list, so it has to exist before the first guide does.
    splinepath.ptGuides = QTaskList_New(SPLINEPATH_MAX_GUIDES);
    // The save games' events, when the serialization is there (the base type writes the subtree).
    static const ParamField atSaveFields[] = {
        PARAM_FIELD("PathID", Int32, SplinePathGuideQTask, nPathID, PARAM_FLAGS_ALL),
        PARAM_FIELD("ObjectID", Int32, SplinePathGuideQTask, nObjectID, PARAM_FLAGS_ALL),
        PARAM_FIELD("CurrentSegment", Int32, SplinePathGuideQTask, nCurrentSegment, PARAM_FLAGS_ALL),
        PARAM_FIELD("Flags", Int32, SplinePathGuideQTask, nFlags, PARAM_FLAGS_ALL),
        PARAM_FIELD("T", Real32, SplinePathGuideQTask, vT, PARAM_FLAGS_ALL),
    };
    // These fields hold the guide's progress, unlike the parameter list above, which describes its
    // setup. The size given to ParamList_New matches the five rows, so adding a field means
    // raising it.
    splinepath.ptGuideSerializeList = PARAMLIST_ADD_FIELDS(ParamList_New(5), atSaveFields);
    // QTASK_MAX_EVENTS is the answer for an event that was not found; the guide type is then left
    // without that handler. The events must therefore be registered before this function runs for
    // guides to take part in saving.
    uint16 eList = AnimController_FindEvent("GetSerializeParameterList", 1);
    uint16 eRead = AnimController_FindEvent("DeSerialize", 1);
    if (eList != QTASK_MAX_EVENTS)
        QTask_LinkQTaskEventHandler(splinepath.eGuide, eList, SplinePathGuide_GetSerializeParameterList, __FILE__, __LINE__);
    if (eRead != QTASK_MAX_EVENTS)
        QTask_LinkQTaskEventHandler(splinepath.eGuide, eRead, SplinePathGuide_DeSerialize, __FILE__, __LINE__);
}

// The guides must be gone by now, because their Delete handler still uses the list freed here. The
// pointers are cleared so that registering again starts fresh.
void SplinePathGuideQTask_UnregisterTaskType(void) {
    ParamList_Free(splinepath.ptGuideSerializeList);
    splinepath.ptGuideSerializeList = nullptr;
    QTaskList_Free(splinepath.ptGuides);
    splinepath.ptGuides = nullptr;
    TaskTypeDesc_Unregister(&splinepath.eGuide);
}
