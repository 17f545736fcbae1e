// Tracer bullets: made by the gun shot under the level's dynamic container, moved once a tick by
// their Run and deleted by it when they have flown their length. The object sits in the world's
// out-of-tree list from Create to Delete, so it is never searched for in the octree.
#include "gameplay/weapons/projectiles/tracerbullet.h"

#include <cmath>
#include <cstring>

#include "app/taskfiles.h"
#include "app/tasktypedesc.h"
#include "game/game.h"
#include "game/gameservices.h"
#include "task/qtask.h"
#include "render/transcontext.h"
#include "world/world.h"

static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
} tracerbullet;

static Tracerbullet* AsTracer(QTask* ptQTask) { return reinterpret_cast<Tracerbullet*>(ptQTask); }

// The shared streak: two crossed strips along the flight axis (the third), from the current point
// TRACER_LENGTH ahead, TRACER_WIDTH wide, so that it shows from every side; white corners.
static const float tracerbullet_aavCorner[8][3] = {
    {-TRACER_WIDTH / 2, 0, 0}, {TRACER_WIDTH / 2, 0, 0}, {-TRACER_WIDTH / 2, 0, TRACER_LENGTH}, {TRACER_WIDTH / 2, 0, TRACER_LENGTH},
    {0, -TRACER_WIDTH / 2, 0}, {0, TRACER_WIDTH / 2, 0}, {0, -TRACER_WIDTH / 2, TRACER_LENGTH}, {0, TRACER_WIDTH / 2, TRACER_LENGTH}};
static const float tracerbullet_avWhite[3] = {1.0f, 1.0f, 1.0f};

static void Tracerbullet_FillGeometry(Tracerbullet* ptTracer) {
    static const int anCorner[2][3] = {{0, 1, 2}, {1, 3, 2}};
    // The tail (v = 0) at the current point, the head (v = 1) ahead, as the streak picture fades.
    static const float aavUV[2][3][2] = {{{0, 0}, {1, 0}, {0, 1}}, {{1, 0}, {1, 1}, {0, 1}}};
    for (int q = 0; q < 2; q++)
        for (int t = 0; t < 2; t++) {
            PolyListPolygon& g = ptTracer->atPolygon[q * 2 + t];
            for (int k = 0; k < 3; k++) {
                g.apvVertex[k] = tracerbullet_aavCorner[q * 4 + anCorner[t][k]];
                g.apvColour[k] = tracerbullet_avWhite;
                g.avU[k] = aavUV[t][k][0];
                g.avV[k] = aavUV[t][k][1];
                g.avAlpha[k] = 1.0f;
            }
            g.ptTexture = ptTracer->ptTexture ? &ptTracer->ptTexture->tTexture : nullptr;
        }
}

int Tracerbullet_IsDrawn(const Tracerbullet* ptTracer) {
    if (!Tracerbullet_IsShown(ptTracer)) return 0;
    const TransContext* ptView = TransContext_GetActive();
    if (!ptView) return 1;
    const float* z = &ptTracer->tOrientation.avM[0];
    const Vector3d tHead = {ptTracer->tCurrent.vX + z[2] * TRACER_LENGTH, ptTracer->tCurrent.vY + z[5] * TRACER_LENGTH,
                            ptTracer->tCurrent.vZ + z[8] * TRACER_LENGTH};
    float x1, y1, x2, y2, vDepth;
    const int isTail = TransContext_ProjectPoint(&ptTracer->tCurrent, &x1, &y1, ptView, &vDepth);
    const int isHead = TransContext_ProjectPoint(&tHead, &x2, &y2, ptView, &vDepth);
    if (isTail == isHead) return 1;
    const float x = isTail ? x1 : x2, y = isTail ? y1 : y2;
    const float vWidth = 2.0f * ptView->vCentreX, vHeight = 2.0f * ptView->vCentreY;
    return !(x >= 0.0f && x <= vWidth && y >= 0.0f && y <= vHeight);
}

// The draw visit: the streak at the current point once the tracer has flown far enough.
static void Tracerbullet_OnEnter(QTask* ptQTask, void* pxContext) {
    Tracerbullet* ptTracer = AsTracer(ptQTask);
    if (!ptTracer->ptPolyObject || !Tracerbullet_IsDrawn(ptTracer)) return;
    PolyListDynCubeObj_SetPosition(ptTracer->ptPolyObject, &ptTracer->tCurrent);
    PolyListDynCubeObj_SetOrientation(ptTracer->ptPolyObject, &ptTracer->tOrientation);
    PolyListDynCubeObj_EnterHandler(&ptTracer->ptPolyObject->tObj.tQObj.tQTask, pxContext);
}

static void Tracerbullet_OnCreate(QTask* ptQTask, void*) {
    Tracerbullet* ptTracer = AsTracer(ptQTask);
    memset(reinterpret_cast<uint8*>(ptTracer) + sizeof(DynCubeObj), 0, sizeof(Tracerbullet) - sizeof(DynCubeObj));
    Matrix3_Identity(&ptTracer->tOrientation);
    ptTracer->ptWorld = Game_GetWorld();
    if (ptTracer->ptWorld) World_AddAlwaysDrawn(ptTracer->ptWorld, &ptTracer->tObj);
}

static void Tracerbullet_OnDelete(QTask* ptQTask) {
    Tracerbullet* ptTracer = AsTracer(ptQTask);
    if (ptTracer->ptWorld) World_RemoveAlwaysDrawn(&ptTracer->tObj, ptTracer->ptWorld);
    ptTracer->ptWorld = nullptr;
    ptTracer->ptPolyObject = nullptr;  // a child: the task tree has deleted it already
}

// The object follows tCurrent one tick behind; the tracer is done when it has flown its length.
static void Tracerbullet_OnRun(QTask* ptQTask) {
    Tracerbullet* ptTracer = AsTracer(ptQTask);
    ptTracer->tObj.tQObj.tPosition = ptTracer->tCurrent;
    ptTracer->tCurrent.vX += ptTracer->avVelocity[0];
    ptTracer->tCurrent.vY += ptTracer->avVelocity[1];
    ptTracer->tCurrent.vZ += ptTracer->avVelocity[2];
    ptTracer->tObj.tQObj.vRadius = TRACER_RADIUS;
    ptTracer->vTravelled += ptTracer->vSpeed;
    if (!(ptTracer->vTravelled < ptTracer->vLength)) QTask_Delete(ptQTask);
}

Tracerbullet* Tracerbullet_Create(const Vector3d* ptEnd, QTask* ptParent, const Vector3d* ptStart,
                                  GameTexture* ptTexture, float vSpeed) {
    if (tracerbullet.eType == QTASK_TYPE_UNDEFINED || !ptParent) return nullptr;
    double vx = ptEnd->vX - ptStart->vX, vy = ptEnd->vY - ptStart->vY, vz = ptEnd->vZ - ptStart->vZ;
    double L = sqrt(vx * vx + vy * vy + vz * vz);
    if (L == 0.0) return nullptr;
    Tracerbullet* ptTracer = AsTracer(QTask_New(ptParent, tracerbullet.eType, nullptr, __FILE__, __LINE__));
    if (!ptTracer) return nullptr;
    // Third axis along the flight, first horizontal (perpendicular to it and the vertical), second
    // completing the frame; a vertical flight takes (1, 0, 0) as its first axis.
    const float z[3] = {(float)(vx / L), (float)(vy / L), (float)(vz / L)};
    float x[3] = {z[1], -z[0], 0.0f};
    float h = sqrtf(x[0] * x[0] + x[1] * x[1]);
    if (h < 1e-6f) {
        x[0] = 1.0f;
        x[1] = 0.0f;
    } else {
        x[0] /= h;
        x[1] /= h;
    }
    const float y[3] = {z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0]};
    for (int r = 0; r < 3; r++) {
        ptTracer->tOrientation.avM[r * 3 + 0] = x[r];
        ptTracer->tOrientation.avM[r * 3 + 1] = y[r];
        ptTracer->tOrientation.avM[r * 3 + 2] = z[r];
    }
    ptTracer->tCurrent = *ptStart;
    ptTracer->vLength = (float)L;
    ptTracer->vSpeed = vSpeed * (4096.0f / 30.0f);  // metres a second to world units a tick
    for (int k = 0; k < 3; k++) ptTracer->avVelocity[k] = z[k] * ptTracer->vSpeed;
    ptTracer->ptTexture = ptTexture;
    ptTracer->tObj.tQObj.tPosition = *ptStart;
    ptTracer->tObj.tQObj.vRadius = TRACER_RADIUS;
    Tracerbullet_FillGeometry(ptTracer);
    if (ptTracer->ptWorld && PolyListDynCubeObj_GetType() != QTASK_TYPE_UNDEFINED)
        ptTracer->ptPolyObject = PolyListDynCubeObj_Create(&ptTracer->tObj.tQObj.tQTask, ptTracer->ptWorld, ptStart,
                                                           &ptTracer->tOrientation, ptTracer->atPolygon, 4,
                                                           POLYLIST_ADDITIVE, 0, 0, 0, 0, 0);
    return ptTracer;
}

int Tracerbullet_IsShown(const Tracerbullet* ptTracer) { return ptTracer->vTravelled >= TRACER_INVISIBLE_RUN; }

void Tracerbullet_RegisterTaskType(void) {
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, Tracerbullet_OnCreate},
        {QTASK_EVENT_RUN, Tracerbullet_OnRun},
        {QTASK_EVENT_DELETE, Tracerbullet_OnDelete},
        {QTASK_EVENT_ENTER, Tracerbullet_OnEnter},
    };
    const TaskTypeDesc tType = {"Tracerbullet", (int32)sizeof(Tracerbullet), DynCubeObj_GetType(), TASKTYPEDESC_NONE,
                                TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_NONE};
    tracerbullet.eType = TaskTypeDesc_Register(&tType);
}

void Tracerbullet_UnregisterTaskType(void) { TaskTypeDesc_Unregister(&tracerbullet.eType); }

uint16 Tracerbullet_GetTaskType(void) { return tracerbullet.eType; }
