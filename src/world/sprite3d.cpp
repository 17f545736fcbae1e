// Sprite3D billboards: a DynCubeObj type whose Enter handler projects the billboard and queues it
// as a sprite quad. Records live from Sprite3D_New to Sprite3D_Delete and are not part of the task
// tree; the type's pool keeps the common case off the heap.
#include "world/sprite3d.h"

#include <algorithm>
#include <cstring>

#include "app/tasktypedesc.h"
#include "render/draw2d.h"
#include "render/transcontext.h"
#include "world/world.h"

static uint16 sprite3d_eType = QTASK_TYPE_UNDEFINED;

int32 Float_Log2Bucket(float v) {
    uint32 nBits;
    memcpy(&nBits, &v, sizeof(nBits));
    // Below 1.0 (and every negative number, whose sign bit makes the word large) is bucket 0.
    if (!(v >= 1.0f)) return 0;
    return (int32)((nBits - 0x3F800000u) >> 20);
}

void Sprite3D_Draw(QTask* ptQTask, void*) {
    Sprite3D* p = reinterpret_cast<Sprite3D*>(ptQTask);
    float sx = 0, sy = 0, vDepth = 0;
    if (!TransContext_ProjectPointActive(&p->tObj.tQObj.tPosition, &sx, &sy, &vDepth) || vDepth <= 0.0f) return;
    const TransContext* ptContext = TransContext_GetActive();
    float hx = ptContext->vScaleX * p->vHalfWidth / vDepth, hy = ptContext->vScaleY * p->vHalfHeight / vDepth;
    Draw2D_SpriteQuad(p->ptSpriteSet, sx - hx, sy - hy, sx + hx, sy - hy, sx - hx, sy + hy, sx + hx, sy + hy, 128, 128,
                      128, p->nGlyph, p->nFlags, Float_Log2Bucket(vDepth));
}

void Sprite3D_RegisterTaskType(void) {
    const QTaskHandlerRow atRows[] = {{QTASK_EVENT_ENTER, Sprite3D_Draw}};
    TaskTypeDesc tDesc = {"Sprite3D", (int32)sizeof(Sprite3D), DynCubeObj_GetType(), TASKTYPEDESC_NONE,
                          TASKTYPEDESC_TABLE(atRows)};
    tDesc.nPoolBlocks = SPRITE3D_POOL;
    sprite3d_eType = TaskTypeDesc_Register(&tDesc);
}

void Sprite3D_UnregisterTaskType(void) {
    TaskTypeDesc_Unregister(&sprite3d_eType);
}

uint16 Sprite3D_GetType(void) { return sprite3d_eType; }

Sprite3D* Sprite3D_New(const Vector3* ptVector, World* ptWorld, const Vector3d* ptPosition, float vHalfWidth,
                       float vHalfHeight, const Font* ptSpriteSet, uint32 nFlags) {
    Sprite3D* p = reinterpret_cast<Sprite3D*>(QTask_New(nullptr, sprite3d_eType, nullptr, __FILE__, __LINE__));
    DynCubeObj_ResetWorldLinks(&p->tObj);
    p->vHalfWidth = vHalfWidth;
    p->vHalfHeight = vHalfHeight;
    p->tVector = *ptVector;
    p->nGlyph = 0;
    p->ptSpriteSet = ptSpriteSet;
    p->nFlags = nFlags;
    p->ptWorld = ptWorld;
    p->tObj.tQObj.tPosition = *ptPosition;
    World_AddObject(ptWorld, &p->tObj, ptPosition, std::max(vHalfWidth, vHalfHeight), 1);
    return p;
}

void Sprite3D_Delete(Sprite3D* ptSprite) {
    if (!ptSprite) return;
    World_RemoveObject(ptSprite->ptWorld, &ptSprite->tObj);
    QTask_Delete(&ptSprite->tObj.tQObj.tQTask);
}
