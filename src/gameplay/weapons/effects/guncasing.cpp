// Cartridge cases: made by the gun fire type under the effect container, moved by their Run
// (gravity, then the spin) and deleted on the Run after their 19th. The spin comes from three
// steps of the game's generator at creation, so a replayed recording spins them alike.
#include "gameplay/weapons/effects/guncasing.h"

#include <cstring>

#include "app/taskfiles.h"
#include "app/tasktypedesc.h"
#include "game/game.h"
#include "game/gameservices.h"
#include "render/mtp.h"
#include "world/world.h"

static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
} guncasing;

static GunCasing* AsCasing(QTask* ptQTask) { return reinterpret_cast<GunCasing*>(ptQTask); }

static void GunCasing_OnCreate(QTask* ptQTask, void*) {
    GunCasing* c = AsCasing(ptQTask);
    memset(reinterpret_cast<uint8*>(c) + sizeof(RigidDynCubeObj), 0, sizeof(GunCasing) - sizeof(RigidDynCubeObj));
    World* ptWorld = Game_GetWorld() ? Game_GetWorld() : World_ptCurrentWorld;
    RigidDynCubeObj_InitInstance(&c->tRigid, ptWorld);
    c->tRigid.nCollisionLod = -1;
    DynCubeObj_ResetWorldLinks(&c->tRigid.tModelObj.tDynCubeObj);
    Matrix3_Identity(&c->tSpin);
    if (ptWorld) World_AddAlwaysDrawn(ptWorld, &c->tRigid.tModelObj.tDynCubeObj);
}

static void GunCasing_OnDelete(QTask* ptQTask) {
    GunCasing* c = AsCasing(ptQTask);
    ModelObj* m = &c->tRigid.tModelObj;
    if (m->ptWorld) World_RemoveAlwaysDrawn(&m->tDynCubeObj, m->ptWorld);
    if (m->ptModel) RigidDynCubeObj_SelectModel(&c->tRigid, nullptr);
    ModelObj_FreeDrawn(m);
}

static void GunCasing_OnRun(QTask* ptQTask) {
    GunCasing* c = AsCasing(ptQTask);
    if (c->nTicksLeft == 0) {
        QTask_Delete(ptQTask);
        return;
    }
    c->tVelocity[2] -= GUNCASING_GRAVITY;
    c->nTicksLeft--;
    ModelObj* m = &c->tRigid.tModelObj;
    Vector3d& p = m->tDynCubeObj.tQObj.tPosition;
    p.vX += c->tVelocity[0], p.vY += c->tVelocity[1], p.vZ += c->tVelocity[2];
    const Matrix3 tOld = m->tOrientation;
    Matrix3_Mul(&m->tOrientation, &tOld, &c->tSpin);
}

// Drawn as any rigid model; a case whose model was not found shows nothing.
static void GunCasing_OnEnter(QTask* ptQTask, void*) {
    if (AsCasing(ptQTask)->tRigid.tModelObj.ptModel) RigidDynCubeObj_Draw(ptQTask, nullptr);
}

// A case never stops a shot: the answer flag (the context's first byte) is cleared.
static void GunCasing_NoCollision(QTask*, void* pxContext) {
    if (pxContext) *static_cast<uint8*>(pxContext) = 0;
}

GunCasing* GunCasing_Create(QTask* ptParent, const Vector3d* ptPosition, const float* avVelocity,
                            const Matrix3* ptOrientation, const char* zModel, int32 isClearModelFlag) {
    if (guncasing.eType == QTASK_TYPE_UNDEFINED || !ptParent) return nullptr;
    GunCasing* c = AsCasing(QTask_New(ptParent, guncasing.eType, nullptr, __FILE__, __LINE__));
    if (!c) return nullptr;
    ModelObj* m = &c->tRigid.tModelObj;
    LODVirModel* ptModel = zModel && zModel[0] ? MTP_GetVirModel(zModel) : nullptr;
    if (ptModel) RigidDynCubeObj_SelectModel(&c->tRigid, ptModel);
    if (isClearModelFlag) m->nWord = 0;
    m->tDynCubeObj.tQObj.tPosition = *ptPosition;
    m->tDynCubeObj.tQObj.vRadius = RigidDynCubeObj_GetRadius(&c->tRigid);
    for (int k = 0; k < 3; k++) c->tVelocity[k] = avVelocity[k];
    m->tOrientation = *ptOrientation;
    c->nTicksLeft = GUNCASING_TICKS;
    // Whole degrees: 0 or 1 about x, 0 to 4 about y and z (unsigned remainders).
    const float vDegree = 3.14159265358979f / 180.0f;
    const uint32 u1 = Game_Random(), u2 = Game_Random(), u3 = Game_Random();
    Math_MatrixRotation(&c->tSpin, (float)(u1 & 1u) * vDegree, (float)(u2 % 5u) * vDegree, (float)(u3 % 5u) * vDegree);
    return c;
}

void GunCasing_RegisterTaskType(void) {
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, GunCasing_OnCreate},
        {QTASK_EVENT_RUN, GunCasing_OnRun},
        {QTASK_EVENT_DELETE, GunCasing_OnDelete},
        {QTASK_EVENT_ENTER, GunCasing_OnEnter},
        {ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_COLLISION_EVALUATE), GunCasing_NoCollision},
    };
    TaskTypeDesc tType = {"GunCasing", (int32)sizeof(GunCasing), RigidDynCubeObj_GetType(), TASKTYPEDESC_NONE,
                          TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_NONE};
    tType.nPoolBlocks = GUNCASING_POOL;
    guncasing.eType = TaskTypeDesc_Register(&tType);
}

void GunCasing_UnregisterTaskType(void) { TaskTypeDesc_Unregister(&guncasing.eType); }

uint16 GunCasing_GetTaskType(void) { return guncasing.eType; }
