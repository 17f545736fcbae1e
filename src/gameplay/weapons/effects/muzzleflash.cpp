// Muzzle flashes: made under the shooter's weapon handler by the gun fire type, placed at every
// draw on the muzzle (point 2) of the weapon object the owner names, faded by their Run and
// deleted after four drawn ticks. The flash is linked into the world's always-drawn list from
// Create to Delete, so it is never searched for in the octree.
#include "gameplay/weapons/effects/muzzleflash.h"

#include <cmath>
#include <cstring>

#include "app/taskfiles.h"
#include "app/tasktypedesc.h"
#include "game/game.h"
#include "game/gameservices.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "render/transcontext.h"
#include "world/modelobj.h"
#include "world/world.h"

static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
} muzzleflash;

struct MuzzleFlashCreate {
    GameTexture* ptFront;
    GameTexture* ptSide;
    float vSize;
    int32 nWeaponObject;
};

static MuzzleFlash* AsFlash(QTask* ptQTask) { return reinterpret_cast<MuzzleFlash*>(ptQTask); }
static QTask* FlashTask(MuzzleFlash* f) { return &f->tPolyList.tObj.tQObj.tQTask; }

// Follows the owner's weapon object: its orientation, its muzzle point and its model-part word.
// Without an answer the flash stays where it was.
static void MuzzleFlash_Locate(MuzzleFlash* f) {
    uint16 eEvent = Weapon_GetWeaponObjectEvent();
    if (eEvent == QTASK_MAX_EVENTS) return;
    WeaponObjectRequest tRequest = {nullptr, f->nWeaponObject, 0};
    QTask_TriggerParentEvent(FlashTask(f), eEvent, &tRequest);
    ModelObj* w = tRequest.ptObject;
    if (!w) return;
    f->tPolyList.tOrientation = w->tOrientation;
    Vector3d tMuzzle;
    ModelObj_GetPointPosition(w, 2, &tMuzzle);
    f->tPolyList.tObj.tQObj.tPosition = tMuzzle;
    f->tPolyList.tObj.nRenderList = w->tDynCubeObj.nRenderList;
    f->nModelFlag = w->nWord;
}

static void MuzzleFlash_SetTriangle(PolyListPolygon* t, const float* v0, const float* v1, const float* v2,
                                    const float* avColour, float vBrightness, const GameTexture* ptTexture) {
    t->apvVertex[0] = v0, t->apvVertex[1] = v1, t->apvVertex[2] = v2;
    for (int k = 0; k < 3; k++) {
        t->apvColour[k] = avColour;
        t->avAlpha[k] = vBrightness;
    }
    t->ptTexture = ptTexture ? &ptTexture->tTexture : nullptr;
}

// One quad as two triangles: corners (a, b, c) with (0,0), (1,0), (0,1) and (b, d, c) with (1,0),
// (1,1), (0,1).
static void MuzzleFlash_SetQuad(MuzzleFlash* f, int32 nSlot, int32 nFirstVertex, float vBrightness,
                                const GameTexture* ptTexture) {
    float(*v)[3] = &f->atVertex[nFirstVertex];
    PolyListPolygon* t = &f->atTriangle[nSlot];
    MuzzleFlash_SetTriangle(&t[0], v[0], v[1], v[2], f->tColour, vBrightness, ptTexture);
    MuzzleFlash_SetTriangle(&t[1], v[1], v[3], v[2], f->tColour, vBrightness, ptTexture);
    static const float avU[2][3] = {{0, 1, 0}, {1, 1, 0}}, avV[2][3] = {{0, 0, 1}, {0, 1, 1}};
    for (int i = 0; i < 2; i++)
        for (int k = 0; k < 3; k++) t[i].avU[k] = avU[i][k], t[i].avV[k] = avV[i][k];
}

int32 MuzzleFlash_Build(MuzzleFlash* f, const float* d) {
    int32 nTriangles = 0;
    f->tPolyList.nPolygons = 0;
    if (!f->ptFrontTexture) return 0;
    const float* M = f->tPolyList.tOrientation.avM;
    // The barrel: the flash's local y axis, the second column of its orientation.
    const float Y[3] = {M[1], M[4], M[7]};
    const float m = d[0] * Y[0] + d[1] * Y[1] + d[2] * Y[2];
    float vFront = 1.0f, vSide = 0.0f;
    if (f->ptSideTexture) {
        vFront = 1.5f * m * m - 0.25f;
        vFront = vFront < 0.0f ? 0.0f : (vFront > 1.0f ? 1.0f : vFront);
        vSide = 1.0f - vFront;
    }
    const float vAlpha = f->tColour[3];
    if (vFront > 0.0f) {
        const float q = f->vSize * (f->nModelFlag != 0 ? 5120.0f : 4096.0f);
        const float avFront[4][3] = {{-q, 0, -q}, {q, 0, -q}, {-q, 0, q}, {q, 0, q}};
        memcpy(f->atVertex, avFront, sizeof(avFront));
        MuzzleFlash_SetQuad(f, 0, 0, vFront * vAlpha, f->ptFrontTexture);
        for (int i = 0; i < 2; i++) f->atTriangle[i].nUnused = 0;
        nTriangles = 2;
    }
    if (vSide > 0.0f) {
        // The strip faces the viewer: it spans d x Y, taken into the flash's frame.
        const float c[3] = {d[1] * Y[2] - d[2] * Y[1], d[2] * Y[0] - d[0] * Y[2], d[0] * Y[1] - d[1] * Y[0]};
        float cx = c[0] * M[0] + c[1] * M[3] + c[2] * M[6];
        float cz = c[0] * M[2] + c[1] * M[5] + c[2] * M[8];
        const float vLength = sqrtf(cx * cx + cz * cz);
        if (vLength > 0.0f) cx /= vLength, cz /= vLength;
        const float F = cx * f->vSize * 4096.0f, G = cz * f->vSize * 4096.0f;
        const float vBack = -2048.0f * f->vSize, vAhead = 14336.0f * f->vSize;
        const float avSide[4][3] = {{-F, vBack, -G}, {-F, vAhead, -G}, {F, vBack, G}, {F, vAhead, G}};
        memcpy(f->atVertex[4], avSide, sizeof(avSide));
        MuzzleFlash_SetQuad(f, nTriangles, 4, vSide * vAlpha, f->ptSideTexture);
        nTriangles += 2;
    }
    f->tPolyList.nPolygons = nTriangles;
    return nTriangles;
}

/*
==============================================================================
HANDLERS
==============================================================================
*/
static void MuzzleFlash_OnCreate(QTask* ptQTask, void* pxContext) {
    MuzzleFlash* f = AsFlash(ptQTask);
    const MuzzleFlashCreate* c = static_cast<const MuzzleFlashCreate*>(pxContext);
    memset(reinterpret_cast<uint8*>(f) + sizeof(DynCubeObj), 0, sizeof(MuzzleFlash) - sizeof(DynCubeObj));
    DynCubeObj_ResetWorldLinks(&f->tPolyList.tObj);
    PolyListDynCubeObj* p = &f->tPolyList;
    p->ptWorld = Game_GetWorld() ? Game_GetWorld() : World_ptCurrentWorld;
    p->ptPolygons = f->atTriangle;
    Matrix3_Identity(&p->tOrientation);
    p->nFlags = POLYLIST_ADDITIVE;
    p->isCurrentProjection = 1;
    // Every triangle points at valid corners from the start: the drawing reads the first corner for
    // its fog sphere.
    for (PolyListPolygon& t : f->atTriangle)
        for (int k = 0; k < 3; k++) t.apvVertex[k] = f->atVertex[0], t.apvColour[k] = f->tColour;
    for (int i = 0; i < 3; i++) f->tColour[i] = 1.0f;
    f->tColour[3] = 1.0f;
    if (c) {
        f->vSize = f->vStartSize = c->vSize;
        f->ptFrontTexture = c->ptFront;
        f->ptSideTexture = c->ptSide;
        f->nWeaponObject = c->nWeaponObject;
    }
    if (p->ptWorld) World_AddAlwaysDrawn(p->ptWorld, &p->tObj);
}

static void MuzzleFlash_OnDelete(QTask* ptQTask) {
    PolyListDynCubeObj* p = &AsFlash(ptQTask)->tPolyList;
    if (p->ptWorld) World_RemoveAlwaysDrawn(&p->tObj, p->ptWorld);
    p->ptWorld = nullptr;
}

// The draw: placed on the muzzle, the quads built for the current view, then drawn as a list.
static void MuzzleFlash_OnEnter(QTask* ptQTask, void* pxContext) {
    MuzzleFlash* f = AsFlash(ptQTask);
    f->isDrawn = 1;
    MuzzleFlash_Locate(f);
    const TransContext* ptView = TransContext_GetActive();
    static const float avAlongY[3] = {0.0f, 1.0f, 0.0f};
    const float* d = ptView ? &ptView->afAxes[6] : avAlongY;
    if (MuzzleFlash_Build(f, d) > 0 && ptView) PolyListDynCubeObj_EnterHandler(ptQTask, pxContext);
}

static void MuzzleFlash_OnRun(QTask* ptQTask) {
    MuzzleFlash* f = AsFlash(ptQTask);
    if (!f->isDrawn) return;
    f->tColour[3] -= MUZZLEFLASH_FADE;
    f->vSize += MUZZLEFLASH_GROWTH;
    if (f->tColour[3] <= 0.0f) QTask_Delete(ptQTask);
}

// The owner's world registration does not reach the flash: it lives in the always-drawn list.
static void MuzzleFlash_OnRegister(QTask*, void*) {}
static void MuzzleFlash_OnRemove(QTask* ptQTask, void*) { QTask_Delete(ptQTask); }

MuzzleFlash* MuzzleFlash_Create(GameTexture* ptFront, GameTexture* ptSide, QTask* ptOwner, float vSize,
                                int32 nWeaponObject) {
    if (muzzleflash.eType == QTASK_TYPE_UNDEFINED || !ptOwner || (!ptFront && !ptSide)) return nullptr;
    MuzzleFlashCreate tCreate = {ptFront, ptSide, vSize, nWeaponObject};
    MuzzleFlash* f = AsFlash(QTask_New(ptOwner, muzzleflash.eType, &tCreate, __FILE__, __LINE__));
    if (f) MuzzleFlash_Locate(f);
    return f;
}

void MuzzleFlash_RegisterTaskType(void) {
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, MuzzleFlash_OnCreate},
        {QTASK_EVENT_ENTER, MuzzleFlash_OnEnter},
        {QTASK_EVENT_DELETE, MuzzleFlash_OnDelete},
        {QTASK_EVENT_RUN, MuzzleFlash_OnRun},
        {DynCubeObj_GetRegisterEvent(), MuzzleFlash_OnRegister},
        {DynCubeObj_GetRemoveEvent(), MuzzleFlash_OnRemove},
    };
    const TaskTypeDesc tType = {"MuzzleFlash", (int32)sizeof(MuzzleFlash), PolyListDynCubeObj_GetType(),
                                TASKTYPEDESC_NONE, TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_NONE};
    muzzleflash.eType = TaskTypeDesc_Register(&tType);
}

void MuzzleFlash_UnregisterTaskType(void) { TaskTypeDesc_Unregister(&muzzleflash.eType); }

uint16 MuzzleFlash_GetTaskType(void) { return muzzleflash.eType; }
