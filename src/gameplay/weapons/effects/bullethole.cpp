// Bullet holes: the decal sets of the decorated objects. The sets are found by owner through a
// small table of live sets; the least recently decorated one is chosen by the game's tick counter
// (and the order of adds within a tick), never the wall clock, so game state stays reproducible.
#include "gameplay/weapons/effects/bullethole.h"
#include "gameplay/weapons/effects/bulletholerequest.h"

#include <cmath>
#include <cstring>

#include "app/levelqtaskid.h"
#include "app/taskfiles.h"
#include "app/tasktypedesc.h"
#include "base/error.h"
#include "game/game.h"
#include "game/gameservices.h"
#include "game/gameslots.h"
#include "world/qobj.h"
#include "world/modelobj.h"
#include "game/options/config.h"
#include "render/d3d/d3dmeshdraw.h"
#include "render/meshmethods.h"
#include "render/rendermode.h"
#include "world/bonemodelobj.h"
#include "world/magicobj.h"
#include "world/rigidmodelobj.h"
#include "world/splineobjsegment.h"
#include "world/worldquery.h"

static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    uint16 eCreate = QTASK_MAX_EVENTS;
    BulletHole* aptSets[BULLETHOLE_MAX_SETS];  // live sets in creation order
    int32 nSets;
    uint32 nOrder;  // decals added since start-up
} bullethole;

static BulletHole* AsSet(QTask* ptQTask) { return reinterpret_cast<BulletHole*>(ptQTask); }

/*
==============================================================================
FRAMES
==============================================================================
*/
// A world vector in the frame M (columns are its axes): M^T v.
static void BulletHole_ToLocal(const Matrix3* M, const double* v, float* avOut) {
    for (int c = 0; c < 3; c++)
        avOut[c] = (float)(M->avM[c] * v[0] + M->avM[3 + c] * v[1] + M->avM[6 + c] * v[2]);
}

static void BulletHole_ToWorld(const Matrix3* M, const float* v, double* avOut) {
    for (int r = 0; r < 3; r++) avOut[r] = M->avM[r * 3] * v[0] + M->avM[r * 3 + 1] * v[1] + M->avM[r * 3 + 2] * v[2];
}

static void BulletHole_Normalise(float* v) {
    float vLen = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (vLen > 0.0f)
        for (int k = 0; k < 3; k++) v[k] /= vLen;
}

/*
==============================================================================
DECALS
==============================================================================
*/
static void BulletHole_BuildDecal(BulletHole* ptSet, int32 nSlot, const BulletHoleRecord* r, const Vector3d* P,
                                  const Matrix3* M) {
    BulletHoleDecal* d = &ptSet->atDecal[nSlot];
    const TraceResult* h = r->ptHit;
    const double avNormal[3] = {h->tNormal.vX, h->tNormal.vY, h->tNormal.vZ};
    const double avRel[3] = {h->tHitPoint.vX - P->vX, h->tHitPoint.vY - P->vY, h->tHitPoint.vZ - P->vZ};
    BulletHole_ToLocal(M, avNormal, d->avNormal);
    BulletHole_Normalise(d->avNormal);
    BulletHole_ToLocal(M, avRel, d->avCentre);
    d->eState = 0;
    d->ptTexture = r->ptTexture;
    d->vHalfSize = r->vHalfSize;
    Matrix3 tFrame;
    const Vector3 tDir = {d->avNormal[0], d->avNormal[1], d->avNormal[2]};
    Math_MatrixFromDirection(&tFrame, &tDir);
    const float s = r->vHalfSize;
    const float aavBase[4][3] = {{s, -s, BULLETHOLE_LIFT}, {-s, -s, BULLETHOLE_LIFT}, {s, s, BULLETHOLE_LIFT}, {-s, s, BULLETHOLE_LIFT}};
    for (int c = 0; c < 4; c++) {
        double av[3];
        BulletHole_ToWorld(&tFrame, aavBase[c], av);
        for (int k = 0; k < 3; k++) d->aavCorner[c][k] = d->avCentre[k] + (float)av[k];
    }
    for (float& v : d->avColour) v = h->vBrightness * 0.5f;
    // A corner with nothing behind it within a few millimetres hangs over an edge: never drawn.
    float avN[3] = {h->tNormal.vX, h->tNormal.vY, h->tNormal.vZ};
    BulletHole_Normalise(avN);
    for (float& v : avN) v *= BULLETHOLE_EDGE_PROBE;
    World* ptWorld = Game_GetWorld();
    for (int c = 0; c < 4 && ptWorld; c++) {
        double av[3];
        BulletHole_ToWorld(M, d->aavCorner[c], av);
        const Vector3d C = {P->vX + av[0], P->vY + av[1], P->vZ + av[2]};
        const Vector3d B = {C.vX - avN[0], C.vY - avN[1], C.vZ - avN[2]};
        if (World_LineOfSight(ptWorld, &B, &C, WORLD_NO_FILTER_EVENT, nullptr, 0xFFFFFFFFu, 2, nullptr)) {
            d->eState = -1;
            break;
        }
    }
    ptSet->isDirty = 1;
}

// True when a drawn decal of the set already covers the hit: centre within 1.5 half-sizes and
// normals within about 26 degrees. Newest first, as a new hit most often repeats the last one.
static int BulletHole_IsCovered(const BulletHole* ptSet, const BulletHoleRecord* r, const Vector3d* P, const Matrix3* M) {
    const TraceResult* h = r->ptHit;
    const double avNormal[3] = {h->tNormal.vX, h->tNormal.vY, h->tNormal.vZ};
    const double avRel[3] = {h->tHitPoint.vX - P->vX, h->tHitPoint.vY - P->vY, h->tHitPoint.vZ - P->vZ};
    float n[3], c[3];
    BulletHole_ToLocal(M, avNormal, n);
    BulletHole_Normalise(n);
    BulletHole_ToLocal(M, avRel, c);
    for (int32 k = 0; k < ptSet->nCount; k++) {
        int32 i = ptSet->nNewest - k;
        if (i < 0) i += ptSet->nCount;
        const BulletHoleDecal* d = &ptSet->atDecal[i];
        if (d->eState == -1) continue;
        float dx = d->avCentre[0] - c[0], dy = d->avCentre[1] - c[1], dz = d->avCentre[2] - c[2];
        float vDot = d->avNormal[0] * n[0] + d->avNormal[1] * n[1] + d->avNormal[2] * n[2];
        if (sqrtf(dx * dx + dy * dy + dz * dz) < 1.5f * d->vHalfSize && vDot > 0.9f) return 1;
    }
    return 0;
}

static void BulletHole_Touch(BulletHole* ptSet) {
    ptSet->nLastUsed = Level_GetTicks();
    ptSet->nLastOrder = ++bullethole.nOrder;
}

BulletHole* BulletHole_Find(const QTask* ptOwner) {
    for (int32 i = 0; i < bullethole.nSets; i++)
        if (bullethole.aptSets[i]->ptOwner == ptOwner) return bullethole.aptSets[i];
    return nullptr;
}

int32 BulletHole_GetSetCount(void) { return bullethole.nSets; }

static BulletHole* BulletHole_LeastRecent(void) {
    BulletHole* ptOldest = nullptr;
    for (int32 i = 0; i < bullethole.nSets; i++) {
        BulletHole* pt = bullethole.aptSets[i];
        if (!ptOldest || pt->nLastUsed < ptOldest->nLastUsed ||
            (pt->nLastUsed == ptOldest->nLastUsed && pt->nLastOrder < ptOldest->nLastOrder))
            ptOldest = pt;
    }
    return ptOldest;
}

void BulletHole_Add(QTask* ptOwner, const BulletHoleRecord* ptRecord, const Vector3d* ptP, const Matrix3* ptM) {
    if (bullethole.eType == QTASK_TYPE_UNDEFINED || !ptOwner || !ptRecord->ptHit) return;
    BulletHole* ptSet = BulletHole_Find(ptOwner);
    if (ptSet) {
        if (BulletHole_IsCovered(ptSet, ptRecord, ptP, ptM)) return;
        int32 nSlot;
        if (ptSet->nCount == BULLETHOLE_MAX_DECALS) {
            nSlot = ptSet->nRingPos;
            ptSet->nRingPos = (ptSet->nRingPos + 1) % BULLETHOLE_MAX_DECALS;
        } else {
            nSlot = ptSet->nCount++;
        }
        ptSet->nNewest = nSlot;
        BulletHole_BuildDecal(ptSet, nSlot, ptRecord, ptP, ptM);
        BulletHole_Touch(ptSet);
        return;
    }
    if (bullethole.nSets == BULLETHOLE_MAX_SETS) QTask_Delete(&BulletHole_LeastRecent()->tQTask);
    ptSet = AsSet(QTask_New(ptOwner, bullethole.eType, nullptr, __FILE__, __LINE__));
    if (!ptSet) return;
    ptSet->ptOwner = ptOwner;
    ptSet->nCount = 1;
    // The drawn list: decals are doubled in colour, back faces culled, drawn in the owner's frame
    // when the owner is drawn; it asks the set (and so the owner) for its fog sphere.
    World* ptWorld = Game_GetWorld() ? Game_GetWorld() : World_ptCurrentWorld;
    if (PolyListDynCubeObj_GetType() != QTASK_TYPE_UNDEFINED)
        ptSet->ptPolyList = PolyListDynCubeObj_Create(&ptSet->tQTask, ptWorld, ptP, ptM, ptSet->atTriangle, 0,
                                                      POLYLIST_DOUBLE, 0, 0, 1, 0, 0);
    BulletHole_BuildDecal(ptSet, 0, ptRecord, ptP, ptM);
    BulletHole_Touch(ptSet);
}

void BulletHole_RemoveAll(void) {
    while (bullethole.nSets > 0) QTask_Delete(&bullethole.aptSets[bullethole.nSets - 1]->tQTask);
}

/*
==============================================================================
DRAWING
==============================================================================
*/
int32 BulletHole_Rebuild(BulletHole* ptSet) {
    if (!ptSet->isDirty) return ptSet->ptPolyList ? ptSet->ptPolyList->nPolygons : 0;
    static const int anCorner[2][3] = {{0, 1, 2}, {1, 3, 2}};
    static const float aavUV[2][3][2] = {{{0, 0}, {0, 1}, {1, 0}}, {{0, 1}, {1, 1}, {1, 0}}};
    int32 n = 0;
    for (int32 i = 0; i < ptSet->nCount && n + 2 < BULLETHOLE_MAX_TRIANGLES; i++) {
        const BulletHoleDecal* d = &ptSet->atDecal[i];
        if (d->eState == -1) continue;
        for (int t = 0; t < 2; t++) {
            PolyListPolygon& g = ptSet->atTriangle[n++];
            for (int k = 0; k < 3; k++) {
                g.apvVertex[k] = d->aavCorner[anCorner[t][k]];
                g.apvColour[k] = d->avColour;
                g.avU[k] = aavUV[t][k][0];
                g.avV[k] = aavUV[t][k][1];
                g.avAlpha[k] = 1.0f;
            }
            g.ptTexture = d->ptTexture ? &d->ptTexture->tTexture : nullptr;
        }
    }
    if (ptSet->ptPolyList) ptSet->ptPolyList->nPolygons = n;
    ptSet->isDirty = 0;
    return n;
}

// Drawn with its owner: the list takes the owner's placement of this frame.
static void BulletHole_OnDraw(QTask* ptQTask, void* pxContext) {
    BulletHole* ptSet = AsSet(ptQTask);
    const MagicObjEnterInfo* ptInfo = static_cast<const MagicObjEnterInfo*>(pxContext);
    if (!ptSet->ptPolyList || !ptInfo) return;
    BulletHole_Rebuild(ptSet);
    PolyListDynCubeObj_SetPosition(ptSet->ptPolyList, &ptInfo->vPosition);
    // A spline segment keeps its decals in the identity frame (see BulletHole_OnSegmentHit).
    Matrix3 tFrame = ptInfo->tOrientation;
    uint16 eSegment = SplineObjSegment_GetType();
    if (eSegment != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(QTask_GetType(ptSet->ptOwner), eSegment))
        Matrix3_Identity(&tFrame);
    PolyListDynCubeObj_SetOrientation(ptSet->ptPolyList, &tFrame);
    QTask_TriggerQTaskEvent(&ptSet->ptPolyList->tObj.tQObj.tQTask, QTASK_EVENT_ENTER, nullptr);
}

// Its bounds are its owner's.
static void BulletHole_OnBoundingSphere(QTask* ptQTask, void* pxContext) {
    BulletHole* ptSet = AsSet(ptQTask);
    if (ptSet->ptOwner) QTask_TriggerOptionalQTaskEvent(ptSet->ptOwner, QObj_GetBoundingSphereEvent(), pxContext);
}

// A new model: the decals no longer fit it.
static void BulletHole_OnChangeModel(QTask* ptQTask) { QTask_Delete(ptQTask); }

/*
==============================================================================
HANDLERS AND REGISTRATION
==============================================================================
*/
static void BulletHole_OnCreate(QTask* ptQTask, void*) {
    BulletHole* ptSet = AsSet(ptQTask);
    memset(reinterpret_cast<uint8*>(ptSet) + sizeof(QTask), 0, sizeof(BulletHole) - sizeof(QTask));
    // Callers keep fewer than BULLETHOLE_MAX_SETS live: the least recent goes first.
    if (bullethole.nSets >= BULLETHOLE_MAX_SETS) Error_Fatal("BulletHole: more than %d sets", BULLETHOLE_MAX_SETS);
    bullethole.aptSets[bullethole.nSets++] = ptSet;
}

static void BulletHole_OnDelete(QTask* ptQTask) {
    // The drawn list is a child: the task tree has deleted it already.
    AsSet(ptQTask)->ptPolyList = nullptr;
    for (int32 i = 0; i < bullethole.nSets; i++)
        if (bullethole.aptSets[i] == AsSet(ptQTask)) {
            memmove(&bullethole.aptSets[i], &bullethole.aptSets[i + 1], sizeof(BulletHole*) * (size_t)(bullethole.nSets - i - 1));
            bullethole.nSets--;
            return;
        }
}

// A rigid object keeps its decals in its own frame: its position and orientation.
static void BulletHole_OnRigidHit(QTask* ptQTask, void* pxContext) {
    const ModelObj* ptModel = reinterpret_cast<const ModelObj*>(ptQTask);
    BulletHole_Add(ptQTask, static_cast<const BulletHoleRecord*>(pxContext), &ptModel->tDynCubeObj.tQObj.tPosition,
                   &ptModel->tOrientation);
}

// A spline segment's decals sit in its own frame with the identity orientation: its bend is in
// its vertices, not in its placement.
static void BulletHole_OnSegmentHit(QTask* ptQTask, void* pxContext) {
    const ModelObj* ptModel = reinterpret_cast<const ModelObj*>(ptQTask);
    Matrix3 tIdentity;
    Matrix3_Identity(&tIdentity);
    BulletHole_Add(ptQTask, static_cast<const BulletHoleRecord*>(pxContext), &ptModel->tDynCubeObj.tQObj.tPosition,
                   &tIdentity);
}

// Skinned models (humans) take no decal set: with blood on, the render mode tints the skin's
// vertices round the hit on the bone that was struck.
static void BulletHole_OnBoneHit(QTask* ptQTask, void* pxContext) {
    const BulletHoleRecord* r = static_cast<const BulletHoleRecord*>(pxContext);
    const ConfigProfile* ptProfile = Config_GetActiveProfile();
    const MeshMethodIds* ptMesh = MeshMethods_GetIds();
    if (!r || !r->ptHit || (ptProfile && !ptProfile->isBlood) || !ptMesh || ptMesh->nTintHitVertices < 0) return;
    if (RenderMode_GetCurrent() < 0 || !RenderMode_GetLiveMethod(ptMesh->nTintHitVertices)) return;
    ModelObj* m = reinterpret_cast<ModelObj*>(ptQTask);
    MeshHitRequest tRequest{};
    tRequest.ptObject = ModelObj_GetDrawObject(m);
    const Vector3d& P = m->tDynCubeObj.tQObj.tPosition;
    tRequest.tHit[0] = (float)(r->ptHit->tHitPoint.vX - P.vX);
    tRequest.tHit[1] = (float)(r->ptHit->tHitPoint.vY - P.vY);
    tRequest.tHit[2] = (float)(r->ptHit->tHitPoint.vZ - P.vZ);
    tRequest.nBone = r->ptHit->nBone;
    if (tRequest.ptObject) RenderMode_CallLive(ptMesh->nTintHitVertices, &tRequest);
}

static const GameSlots bullethole_tGameSlots = [] {
    GameSlots t{};
    t.pfRemoveBulletHoles = BulletHole_RemoveAll;
    return t;
}();

void BulletHole_RegisterTaskType(void) {
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, BulletHole_OnCreate},
        {QTASK_EVENT_DELETE, BulletHole_OnDelete},
    };
    const TaskTypeDesc tType = {"BulletHole", (int32)sizeof(BulletHole), QTask_GetBaseType(), TASKTYPEDESC_NONE,
                                TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_NONE};
    bullethole.eType = TaskTypeDesc_Register(&tType);
    bullethole.eCreate = BulletHole_GetCreateEvent();
    // Drawn with the owner's magic objects; bounded by the owner (events made earlier at start-up).
    if (MagicObj_GetEnterEvent() != QTASK_MAX_EVENTS)
        QTask_LinkQTaskEventHandler(bullethole.eType, MagicObj_GetEnterEvent(), BulletHole_OnDraw, __FILE__, __LINE__);
    if (QObj_GetBoundingSphereEvent() != QTASK_MAX_EVENTS)
        QTask_LinkQTaskEventHandler(bullethole.eType, QObj_GetBoundingSphereEvent(), BulletHole_OnBoundingSphere,
                                    __FILE__, __LINE__);
    uint16 eRigid = RigidDynCubeObj_GetType();
    if (eRigid != QTASK_TYPE_UNDEFINED)
        QTask_LinkQTaskEventHandler(eRigid, bullethole.eCreate, BulletHole_OnRigidHit, __FILE__, __LINE__);
    uint16 eSegment = SplineObjSegment_GetType();
    if (eSegment != QTASK_TYPE_UNDEFINED)
        QTask_LinkQTaskEventHandler(eSegment, bullethole.eCreate, BulletHole_OnSegmentHit, __FILE__, __LINE__);
    uint16 eBone = BoneDynCubeObj_GetType();
    if (eBone != QTASK_TYPE_UNDEFINED)
        QTask_LinkQTaskEventHandler(eBone, bullethole.eCreate, BulletHole_OnBoneHit, __FILE__, __LINE__);
    const MeshMethodIds* ptMesh = MeshMethods_GetIds();
    if (ptMesh && ptMesh->eChangeModel != 0)
        QTask_LinkQTaskEventHandlerNoContext(bullethole.eType, ptMesh->eChangeModel, BulletHole_OnChangeModel, __FILE__,
                                             __LINE__);
    bullethole.nSets = 0;
    Game_InstallSlots(&bullethole_tGameSlots);
}

void BulletHole_UnregisterTaskType(void) {
    if (bullethole.eType == QTASK_TYPE_UNDEFINED) return;
    Game_RemoveSlots(&bullethole_tGameSlots);
    BulletHole_RemoveAll();
    if (bullethole.eCreate != QTASK_MAX_EVENTS) QTask_DeleteEvent(bullethole.eCreate);
    bullethole.eCreate = QTASK_MAX_EVENTS;
    TaskTypeDesc_Unregister(&bullethole.eType);
}

uint16 BulletHole_GetTaskType(void) { return bullethole.eType; }
