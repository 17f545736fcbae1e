// Particle fields around the camera (see particlefield.h).
#include "gameplay/objects/effects/particlefield.h"

#include <cstring>

#include "app/random.h"
#include "app/tasktypedesc.h"
#include "base/mem.h"
#include "base/qmath.h"
#include "render/qspriteex.h"
#include "render/transcontext.h"
#include "task/qtasklist.h"

// Fills the space round the camera with a grid of cells that all show the same particles, so a
// small table covers an endless field. Each draw rounds the camera position down to a cell corner,
// calls the frame function once, then hands the cells that may be in view to the cell function.
// The sprite variant plugs into both: its frame step fixes the alpha, and its cell step projects,
// fades and draws each particle. Its type is based on the plain field's type, which must be
// registered first.
static struct {
    uint16 eSystem = QTASK_TYPE_UNDEFINED;
    uint16 eSprite = QTASK_TYPE_UNDEFINED;
    RandomState tRandom = {0, 0, 0};
} particlefield;

uint16 ParticleSystemDynCubeObj_GetTaskType(void) { return particlefield.eSystem; }
uint16 SpriteParticleSystemDynCubeObj_GetTaskType(void) { return particlefield.eSprite; }

static ParticleSystemDynCubeObj* Ps(QTask* p) { return reinterpret_cast<ParticleSystemDynCubeObj*>(p); }

// The point in camera space: right, down and forward.
static void ParticleField_ToCamera(const TransContext* t, double dx, double dy, double dz, float* x, float* y, float* z) {
    const float* a = t->afAxes;
    *x = (float)(a[0] * dx + a[1] * dy + a[2] * dz);
    *y = (float)(a[3] * dx + a[4] * dy + a[5] * dz);
    *z = (float)(a[6] * dx + a[7] * dy + a[8] * dz);
}

int32 ParticleSystem_Frame(ParticleSystemDynCubeObj* s, const TransContext* t) {
    const Vector3d& C = t->tPosition;
    // Without this the first frame would report the whole distance from the origin as camera
    // motion.
    if (s->isFirstFrame) {
        s->tLastCamera = C;
        s->isFirstFrame = 0;
    }
    s->vCameraMotion = Vector3{(float)(C.vX - s->tLastCamera.vX), (float)(C.vY - s->tLastCamera.vY),
                               (float)(C.vZ - s->tLastCamera.vZ)};
    s->tLastCamera = C;
    // Runs after tLastCamera and vCameraMotion are updated and before any cell, so the function
    // sees this frame's camera and can prepare what the cells read.
    if (s->pfFrame) s->pfFrame(s);
    // Clearing the low bits rounds down to a multiple of the cell size, which must be a power of
    // two. With cells of 4096, 5000 becomes 4096 and -100 becomes -4096. When the camera crosses a
    // border the grid shifts by a whole cell, so particles stay at the same world positions.
    const int32 nInverse = ~s->nCellMask;
    const double ox = (double)(Q_TruncToInt((float)C.vX) & nInverse);
    const double oy = (double)(Q_TruncToInt((float)C.vY) & nInverse);
    const double oz = (double)(Q_TruncToInt((float)C.vZ) & nInverse);
    const double c = (double)s->nCellSize;
    // An extent of 3 gives 5 cells per axis, 125 in all, with centres from 3 cells above the
    // rounded corner down to 1 below it; z lies half a cell higher. An extent below 1 gives no
    // cells.
    const int32 n = 2 * s->nExtent - 1;
    int32 nVisited = 0;
    for (int32 i = 0; i < n; i++)
        for (int32 j = 0; j < n; j++)
            for (int32 k = 0; k < n; k++) {
                const Vector3d P = {ox + c * s->nExtent - c * i, oy + c * s->nExtent - c * j,
                                    oz + c * s->nExtent + c / 2.0 - c * k};
                // Counts culled cells too, so the result is the grid size and not the number
                // drawn.
                nVisited++;
                float x, y, z;
                // The camera is subtracted in double precision before the rotation narrows to
                // float, which keeps detail far from the origin.
                ParticleField_ToCamera(t, P.vX - C.vX, P.vY - C.vY, P.vZ - C.vZ, &x, &y, &z);
                // The cell is treated as a sphere and tested at the depth of its far side, so a
                // cell that only partly enters the view is kept.
                const float r = s->vCellRadius, vDepth = z + r;
                if (vDepth < 0.0f) continue;
                const float hx = (x < 0 ? -x : x) - r, hy = (y < 0 ? -y : y) - r;
                if (hx > 0.0f && hx > t->vTanX * vDepth) continue;
                if (hy > 0.0f && hy > t->vTanY * vDepth) continue;
                if (s->pfCell) s->pfCell(s, &P);
            }
    return nVisited;
}

static void ParticleSystem_EnterHandler(QTask* ptQTask, void*) {
    // Without an active context tLastCamera stays as it was, so the next drawn frame reports the
    // motion since the last drawn one.
    if (const TransContext* t = TransContext_GetActive()) ParticleSystem_Frame(Ps(ptQTask), t);
}

static void ParticleSystem_DeleteHandler(QTask* ptQTask) {
    ParticleSystemDynCubeObj* s = Ps(ptQTask);
    // The owner list must drop the task before it goes, or it would keep a dangling entry.
    if (s->ptOwnerList) QTaskList_RemoveIfPresent(s->ptOwnerList, ptQTask);
    s->ptOwnerList = nullptr;
    if (s->pnParticles) Mem_Free(s->pnParticles);
    s->pnParticles = nullptr;
}

ParticleSystemDynCubeObj* ParticleSystem_Create(uint16 eType, QTask* ptParent, int32 nParticles, int32 nCellSize,
                                                int32 nRecordSize, int32 nExtent, ParticleSystemFrameFunction pfFrame,
                                                ParticleSystemCellFunction pfCell, QTaskList* ptOwnerList) {
    // A record has to hold at least a Vector3d because the offset is written over its first bytes.
    if (eType == QTASK_TYPE_UNDEFINED || nParticles < 0 || nRecordSize < (int32)sizeof(Vector3d) || nCellSize < 1)
        return nullptr;
    ParticleSystemDynCubeObj* s = Ps(QTask_New(ptParent, eType, nullptr, __FILE__, __LINE__));
    if (!s) return nullptr;
    s->tObj.nRenderList = 5;
    s->nRecordSize = nRecordSize;
    s->nExtent = nExtent;
    s->nCellMask = nCellSize - 1;
    s->nParticles = nParticles;
    s->nCellSize = nCellSize;
    s->pnParticles = nParticles > 0 ? static_cast<uint8*>(MEM_ALLOC(nParticles * nRecordSize, 16)) : nullptr;
    if (s->pnParticles) memset(s->pnParticles, 0, (size_t)nParticles * (size_t)nRecordSize);
    for (int32 i = 0; i < nParticles; i++) {
        double av[3];
        // The mask keeps offsets to whole units inside the cell: 0 to 4095 for a size of 4096.
        for (double& v : av) v = (double)(int32)(Random_Next(&particlefield.tRandom) & (uint32)s->nCellMask);
        memcpy(s->pnParticles + (size_t)i * (size_t)nRecordSize, av, sizeof(av));
    }
    // The full diagonal of the cell, twice the distance from its centre to a corner, so culling
    // leaves a generous margin.
    s->vCellRadius = 1.732f * (float)nCellSize;
    s->tLastCamera = Vector3d{0, 0, 0};
    s->vCameraMotion = Vector3{0, 0, 0};
    s->pfFrame = pfFrame;
    s->pfCell = pfCell;
    s->isFirstFrame = 1;
    s->ptOwnerList = ptOwnerList;
    if (ptOwnerList) QTaskList_Add(ptOwnerList, &s->tObj.tQObj.tQTask);
    return s;
}

/*
==============================================================================
SPRITE VARIANT
==============================================================================
*/
static SpriteParticleSystemDynCubeObj* Sp(ParticleSystemDynCubeObj* p) {
    return reinterpret_cast<SpriteParticleSystemDynCubeObj*>(p);
}

// Falls linearly from 128 near the camera to 0 at nFadeDistance. With a distance of 8192, depth
// 2048 gives 128 - 32 = 96, and an alpha of 128 halves that to 48. An alpha of 255 counts as full
// and skips the scaling. The product nDepth * 128 fits in int32 for fade distances up to 16777216.
int32 SpriteParticleSystem_Fade(const SpriteParticleSystemDynCubeObj* s, float vDepth) {
    const int32 nDepth = Q_TruncToInt(vDepth);
    if (nDepth <= 0 || nDepth >= s->nFadeDistance || s->nFadeDistance <= 0) return 0;
    int32 nFade = 128 - nDepth * 128 / s->nFadeDistance;
    if (s->nAlpha < 255) nFade = nFade * s->nAlpha / 256;
    return nFade > 127 ? 128 : nFade;
}

static void SpriteParticle_FrameStep(ParticleSystemDynCubeObj* p) {
    SpriteParticleSystemDynCubeObj* s = Sp(p);
    // tLastCamera already holds this frame's camera position. Without a function the field is
    // fully opaque.
    s->nTargetAlpha = s->pfAlpha ? s->pfAlpha(&p->tLastCamera) : 255;
    s->nAlpha = s->nTargetAlpha;
    s->isFirstAlpha = 0;
}

static void SpriteParticle_DrawCell(ParticleSystemDynCubeObj* p, const Vector3d* ptCell) {
    SpriteParticleSystemDynCubeObj* s = Sp(p);
    const TransContext* t = TransContext_GetActive();
    if (s->nAlpha == 0 || !s->ptSprite || !t) return;
    const double h = p->nCellSize / 2.0;
    const float vSize = (float)s->nSpriteSize;
    for (int32 i = 0; i < p->nParticles; i++) {
        SpriteParticle r;
        memcpy(&r, p->pnParticles + (size_t)i * (size_t)p->nRecordSize, sizeof(r));
        float x, y, z;
        // ptCell is the centre of the cell while offsets count from its lowest corner, hence the
        // half cell taken off.
        ParticleField_ToCamera(t, ptCell->vX - h + r.tOffset.vX - t->tPosition.vX,
                               ptCell->vY - h + r.tOffset.vY - t->tPosition.vY,
                               ptCell->vZ - h + r.tOffset.vZ - t->tPosition.vZ, &x, &y, &z);
        const int32 nFade = SpriteParticleSystem_Fade(s, z);
        // A depth below 1 truncates to 0 and gets no fade, so the divisions below run with z of at
        // least 1.
        if (nFade <= 0 || z <= 0.0f) continue;
        const float x0 = x * t->vScaleX / z + t->vCentreX, y0 = y * t->vScaleY / z + t->vCentreY;
        const float x1 = (x + vSize) * t->vScaleX / z + t->vCentreX, y1 = (y + vSize) * t->vScaleY / z + t->vCentreY;
        // Drops sprites that come so close that they would cover 1024 or more screen units in
        // width.
        if (x1 - x0 >= 1024.0f) continue;
        const float ax[4] = {x0, x1, x1, x0}, ay[4] = {y0, y0, y1, y1};
        // The arrays go round the square from the top left, so starting at corner c turns the
        // sprite by c quarter turns. For c = 0 the order passed is top left, top right, bottom
        // left, bottom right.
        const int32 c = r.nCorner & 3;
        QSpriteEx_SetCorners(s->ptSprite, ax[c], ay[c], ax[(c + 1) & 3], ay[(c + 1) & 3], ax[(c + 3) & 3],
                             ay[(c + 3) & 3], ax[(c + 2) & 3], ay[(c + 2) & 3]);
        const float f = (float)nFade;
        QSpriteEx_SetColours(s->ptSprite, f, f, f, f, f, f, f, f, f, f, f, f);
        QSpriteEx_SetDepth(s->ptSprite, z < 1.0f ? 1.0f : z);
        QSpriteEx_Draw(s->ptSprite);
    }
}

SpriteParticleSystemDynCubeObj* SpriteParticleSystem_Create(QTask* ptParent, int32 nParticles, QTaskList* ptOwnerList,
                                                            int32 nExtent, int32 nCellSize, int32 nSpriteSize, int32,
                                                            QSpriteEx* ptSprite, SpriteParticleAlphaFunction pfAlpha) {
    ParticleSystemDynCubeObj* p =
        ParticleSystem_Create(particlefield.eSprite, ptParent, nParticles, nCellSize, (int32)sizeof(SpriteParticle),
                              nExtent, SpriteParticle_FrameStep, SpriteParticle_DrawCell, ptOwnerList);
    if (!p) return nullptr;
    SpriteParticleSystemDynCubeObj* s = Sp(p);
    s->ptSprite = ptSprite;
    s->pfAlpha = pfAlpha;
    s->nSpriteSize = nSpriteSize;
    // For extents of 3 and more this is how far the grid is sure to reach along an axis, so
    // particles straight ahead fade out before it ends. Extent 4 with cells of 4096 gives 8192;
    // extent 2 would give 0, so one cell is the minimum.
    const int32 nFar = (nExtent - 2) * nCellSize;
    s->nFadeDistance = nCellSize > nFar ? nCellSize : nFar;
    s->nAlpha = s->nTargetAlpha = 0;
    s->isFirstAlpha = 1;
    for (int32 i = 0; i < nParticles; i++) {
        SpriteParticle* r = reinterpret_cast<SpriteParticle*>(p->pnParticles + (size_t)i * sizeof(SpriteParticle));
        // Spreads the four quarter turns evenly, so that neighbouring copies of one sprite look
        // less alike.
        r->nCorner = i % 4;
    }
    return s;
}

void ParticleSystemDynCubeObj_RegisterTaskType(void) {
    // Fields created in the same order after registration get the same offsets.
    Random_Seed(&particlefield.tRandom, 0);
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_ENTER, ParticleSystem_EnterHandler},
        {QTASK_EVENT_DELETE, ParticleSystem_DeleteHandler},
        {DynCubeObj_GetRegisterEvent(), (QTaskEventHandler) nullptr},
        {DynCubeObj_GetRemoveEvent(), (QTaskEventHandler) nullptr},
    };
    const TaskTypeDesc tDesc = {"ParticleSystemDynCubeObj", (int32)sizeof(ParticleSystemDynCubeObj),
                                DynCubeObj_GetType(), TASKTYPEDESC_NONE, TASKTYPEDESC_TABLE(atRows)};
    particlefield.eSystem = TaskTypeDesc_Register(&tDesc);
}

void ParticleSystemDynCubeObj_UnregisterTaskType(void) { TaskTypeDesc_Unregister(&particlefield.eSystem); }

void SpriteParticleSystemDynCubeObj_RegisterTaskType(void) {
    const TaskTypeDesc tDesc = {"SpriteParticleSystemDynCubeObj", (int32)sizeof(SpriteParticleSystemDynCubeObj),
                                particlefield.eSystem, TASKTYPEDESC_NONE, TASKTYPEDESC_NONE};
    particlefield.eSprite = TaskTypeDesc_Register(&tDesc);
}

void SpriteParticleSystemDynCubeObj_UnregisterTaskType(void) { TaskTypeDesc_Unregister(&particlefield.eSprite); }
