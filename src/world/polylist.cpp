// Polygon lists: the object type, its Enter, and its Direct3D drawing into the dynamic vertex ring
// of position, colour and one texture coordinate. The object's own state setters in the Direct3D
// state groups are applied only when other drawing applied its setters since.
#include "world/polylist.h"

#include <cstring>

#include "app/tasktypedesc.h"
#include "base/mempool.h"
#include "base/qreference.h"
#include "render/d3d/d3dmeshdraw.h"
#include "render/d3d/d3dmodel.h"
#include "render/d3d/d3dstate.h"
#include "render/d3d/direct3d.h"
#include "render/rendermode.h"
#include "render/sortrender.h"
#include "render/texture.h"
#include "render/transcontext.h"
#include "world/world.h"
#include "world/worldslots.h"

// Queues lists of coloured, optionally textured triangles as depth-sorted transparent objects and
// draws them through Direct3D. PolyListDynCubeObj_Create ties an object to triangles its creator
// keeps; the Enter handler stores the object's pointer in a sort entry, and the sorted call passes
// that pointer to a render method, which PolyListDynCubeObj_Draw implements. The static record
// here carries the type, the method and the setter slots between these steps, so registration has
// to come before the first object is made. In a draw, the shared state setters run first and the
// object's own states follow, since the setters write defaults over some of the same states.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    int32 nMethod = -1;
    int32 anSetter[D3DGROUPS] = {-1, -1, -1, -1};
} polylist;

/*
==============================================================================
OBJECT
==============================================================================
*/

// The sorted drawing's call: its data block holds the object; the null call between functions has
// nothing to finish.
void PolyListDynCubeObj_SortedDraw(void* pxData) {
    if (!pxData) return;
    // Without a registered method, a current mode or an implementation in that mode, the entry is
    // dropped silently. Unregistering puts nMethod back to -1, which this test relies on.
    if (polylist.nMethod < 0 || RenderMode_GetCurrent() < 0 || !RenderMode_GetLiveMethod(polylist.nMethod)) return;
    PolyListDynCubeObj* p;
    // The block holds the pointer's bytes, not a copy of the object, so the object and its
    // triangles must still exist when the sorted list is drawn.
    memcpy(&p, pxData, sizeof(p));
    RenderMode_CallLive(polylist.nMethod, p);
}

// Polygon lists are transparent: the visit puts them into the viewport's sorted drawing by their
// depth along the view, to be drawn back to front with the other transparent things.
void PolyListDynCubeObj_EnterHandler(QTask* ptQTask, void*) {
    PolyListDynCubeObj* p = reinterpret_cast<PolyListDynCubeObj*>(ptQTask);
    if (p->nPolygons == 0) return;
    const TransContext* ptContext = TransContext_GetActive();
    const Vector3d& tPos = p->tObj.tQObj.tPosition;
    // Elements 6 to 8 are the view's depth axis. With the camera at the origin and an axis of (0,
    // 0, 1), an object at (3, 4, 10) gets depth 10.
    const float* tView = &ptContext->afAxes[6];
    // The differences are taken before narrowing to float, so precision holds far from the world's
    // origin. Only the object's position counts: the whole list sorts as one thing, however far
    // its triangles reach.
    float vDepth = (float)((tPos.vX - ptContext->tPosition.vX) * tView[0] + (tPos.vY - ptContext->tPosition.vY) * tView[1] +
                           (tPos.vZ - ptContext->tPosition.vZ) * tView[2]);
    void* pxData = SortRender_Add(PolyListDynCubeObj_SortedDraw, (int32)sizeof(p), SortRender_FloatKey(vDepth));
    // With no block returned there is no entry to fill, and this visit adds nothing to the
    // drawing.
    if (pxData) memcpy(pxData, &p, sizeof(p));
}

static void PolyListDynCubeObj_DeleteHandler(QTask* ptQTask) {
    PolyListDynCubeObj* p = reinterpret_cast<PolyListDynCubeObj*>(ptQTask);
    // The flag has to keep the value given at creation, because it alone decides here whether the
    // object is taken off the always-drawn list. The triangles are not freed: they belong to the
    // creator.
    if (p->isAlwaysDrawn && p->ptWorld) World_RemoveAlwaysDrawn(&p->tObj, p->ptWorld);
    if (p->ptOwner) QReference_DeleteAndClear(&p->ptOwner, &QTask_tQTaskRefMemPool);
}

// Position and orientation are copied, but the triangle array is kept by pointer, and so are the
// vertex and colour records it points to; the creator must keep them alive while the object can be
// drawn. Without isAlwaysDrawn, this function puts the object into no world list itself.
PolyListDynCubeObj* PolyListDynCubeObj_Create(QTask* ptParent, World* ptWorld, const Vector3d* ptPosition,
                                              const Matrix3* ptOrientation, PolyListPolygon* ptPolygons,
                                              int32 nPolygons, uint32 nFlags, int32 isAlwaysDrawn, int32 isTint,
                                              int32 isCull, int32 nCreatorWord1, int32 nCreatorWord2) {
    QTask* ptQTask = QTask_New(ptParent, polylist.eType, nullptr, __FILE__, __LINE__);
    PolyListDynCubeObj* p = reinterpret_cast<PolyListDynCubeObj*>(ptQTask);
    // This clears the DynCubeObj part from the position up to the render list, so it must run
    // before the position is stored or it would wipe it.
    DynCubeObj_ResetWorldLinks(&p->tObj);
    p->ptWorld = ptWorld;
    p->ptPolygons = ptPolygons;
    p->tObj.tQObj.tPosition = *ptPosition;
    p->tOrientation = *ptOrientation;
    p->nUserWord = 0;
    p->nPolygons = nPolygons;
    p->nFlags = nFlags;
    p->isTint = isTint;
    p->isAlwaysDrawn = isAlwaysDrawn;
    p->isCull = isCull;
    p->anCreatorWord[0] = nCreatorWord1;
    p->anCreatorWord[1] = nCreatorWord2;
    p->isCurrentProjection = 1;
    // The parent is held through a reference, not a plain pointer, so that drawing can ask whether
    // it still exists. An object without a parent has no owner and uses the default fog sphere.
    p->ptOwner = ptParent ? QTaskRef_New(ptParent, __FILE__, __LINE__) : nullptr;
    if (isAlwaysDrawn) World_AddAlwaysDrawn(ptWorld, &p->tObj);
    return p;
}

// Only the stored position changes, and the world is not told. The next Enter and draw read the
// new value.
void PolyListDynCubeObj_SetPosition(PolyListDynCubeObj* ptObject, const Vector3d* ptPosition) {
    ptObject->tObj.tQObj.tPosition = *ptPosition;
}
const Vector3d* PolyListDynCubeObj_GetPosition(const PolyListDynCubeObj* ptObject) { return &ptObject->tObj.tQObj.tPosition; }
void PolyListDynCubeObj_SetOrientation(PolyListDynCubeObj* ptObject, const Matrix3* ptOrientation) {
    ptObject->tOrientation = *ptOrientation;
}
void PolyListDynCubeObj_SetUserWord(PolyListDynCubeObj* ptObject, int32 nWord) { ptObject->nUserWord = nWord; }
uint16 PolyListDynCubeObj_GetType(void) { return polylist.eType; }
int32 PolyListDynCubeObj_GetPrimitiveMethod(void) { return polylist.nMethod; }

/*
==============================================================================
DIRECT3D DRAWING
==============================================================================
*/

// 0..1 (or beyond) to a byte, held to 0..255: a tint above 1 must not spill into the next channel.
static uint32 PolyList_Byte(float v) {
    v *= 255.0f;
    // The negated comparison also sends a NaN to 0, so the cast below only sees 0 to 255. The cast
    // truncates: 0.5 becomes 127.5 and then 127.
    v = !(v > 0.0f) ? 0.0f : v > 255.0f ? 255.0f : v;
    return (uint32)v;
}

// Packs as alpha, red, green, blue from the top byte down; scale and offset leave alpha alone.
// Colour (1, 0.5, 0) with alpha 1, scale 1 and offset 0 gives 0xFFFF7F00.
uint32 PolyListDynCubeObj_PackColour(const float* avColour, float vAlpha, const float* avScale, const float* avOffset) {
    uint32 nColour = PolyList_Byte(vAlpha) << 24;
    for (int c = 0; c < 3; c++) nColour |= PolyList_Byte(avScale[c] * avColour[c] + avOffset[c]) << (16 - 8 * c);
    return nColour;
}

// Fills the slots of groups for which polygon lists have no fixed states. Blending, for one,
// depends on each object's flags, so the draw sets it directly.
static void PolyList_SetNothing(void*) {}

static void PolyList_SetTextureStates(void*) {
    IDirect3DDevice8* d = Direct3D_GetDevice();
    d->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    d->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    d->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_POINT);
    d->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    d->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    // The colour and alpha operations are only starting values, as each batch sets both again. The
    // arguments do last: texture first, vertex colour second, which is what the SELECTARG2 of an
    // untextured batch relies on.
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, 0);
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
}

static void PolyList_SetRenderStates(void*) {
    IDirect3DDevice8* d = Direct3D_GetDevice();
    D3DMATERIAL8 tMaterial{};
    tMaterial.Diffuse = {1, 1, 1, 0};
    tMaterial.Ambient = {1, 1, 1, 0};
    d->SetMaterial(&tMaterial);
    d->SetRenderState(D3DRS_CLIPPING, 1);
    d->SetRenderState(D3DRS_SPECULARENABLE, 0);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetRenderState(D3DRS_COLORVERTEX, 0);
    d->SetRenderState(D3DRS_DITHERENABLE, 1);
    // With reference 0 and GREATER, pixels of alpha 0 are rejected before blending, whatever blend
    // mode the object uses.
    d->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    d->SetRenderState(D3DRS_ALPHAREF, 0);
    d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    d->SetRenderState(D3DRS_ZENABLE, Direct3D_GetDepthBufferSetting());
    // Depth is tested but not written, so a transparent triangle is hidden by nearer solid things
    // yet does not block what is drawn after it.
    d->SetRenderState(D3DRS_ZWRITEENABLE, 0);
    d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
}

// The texture and colour operations of one batch, and its draw from the ring.
static void PolyList_DrawBatch(const PolyListDynCubeObj* p, const Texture* ptTexture, int32 nStart, int32 nTriangles) {
    IDirect3DDevice8* d = Direct3D_GetDevice();
    IDirect3DBaseTexture8* ptDeviceTexture =
        ptTexture ? (IDirect3DBaseTexture8*)(IDirect3DTexture8*)ptTexture->ptDeviceTexture : nullptr;
    // A texture without a device texture is drawn like no texture at all: the vertex colour and
    // alpha alone.
    if (ptDeviceTexture) {
        Direct3D_SetTexture(ptDeviceTexture, 0);
        d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        // Doubling touches only the colour: texture 0.5 times vertex 0.5 gives 0.5 instead of
        // 0.25, while alpha keeps the plain product.
        d->SetTextureStageState(0, D3DTSS_COLOROP, p->nFlags & POLYLIST_DOUBLE ? D3DTOP_MODULATE2X : D3DTOP_MODULATE);
    } else {
        Direct3D_SetTexture(nullptr, 0);
        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    }
    Direct3D_DrawPrimitive(D3DPT_TRIANGLELIST, (UINT)nStart, (UINT)nTriangles);
}

// The fog, set at every draw rather than with the state setters (which run again only after other
// drawing): its switch and settings change from viewport to viewport. Its range lies over a sphere
// round the first corner, as large as a decal or a flock may be, unless the owner knows its own
// bounds better.
static void PolyList_SetFog(const PolyListDynCubeObj* p) {
    IDirect3DDevice8* d = Direct3D_GetDevice();
    float vRed, vGreen, vBlue, vDensity;
    int isFog;
    Render_GetFogColour(&vRed, &vGreen, &vBlue);
    Direct3DRender_GetFog(&vDensity, &isFog);
    DWORD nDensity;
    // The render state takes a DWORD but expects the float's bit pattern, so the bits are copied;
    // a cast would turn 0.5 into 0.
    memcpy(&nDensity, &vDensity, 4);
    d->SetRenderState(D3DRS_FOGCOLOR, PolyList_Byte(vRed) << 16 | PolyList_Byte(vGreen) << 8 | PolyList_Byte(vBlue));
    d->SetRenderState(D3DRS_FOGDENSITY, nDensity);
    d->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
    d->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    d->SetRenderState(D3DRS_FOGENABLE, (DWORD)isFog);
    const Vector3d& tPos = p->tObj.tQObj.tPosition;
    // Reads the first triangle unchecked, so this may run only after the draw has made sure that
    // the list is not empty.
    const float* pvCorner = p->ptPolygons[0].apvVertex[0];
    QObjBoundingSphere tSphere = {{tPos.vX + pvCorner[0], tPos.vY + pvCorner[1], tPos.vZ + pvCorner[2]}, 4096.0f};
    QTask* ptOwner = p->ptOwner ? static_cast<QTask*>(QReference_GetObjectOrNull(p->ptOwner)) : nullptr;
    // The owner may overwrite the sphere. If it is gone or does not answer the event, the default
    // set above stays.
    if (ptOwner) QTask_TriggerOptionalQTaskEvent(ptOwner, QObj_GetBoundingSphereEvent(), &tSphere);
    Direct3DRender_SetObjectFog(&tSphere.tCentre, tSphere.vRadius);
}

// The layout must match the ring's vertex format and stride: 12 bytes of position, 4 of colour and
// 8 of texture coordinates, 24 in all.
struct PolyListVertex {
    float x, y, z;
    uint32 nColour;
    float u, v;
};

int32 PolyListDynCubeObj_Draw(void* pxObject) {
    const PolyListDynCubeObj* p = static_cast<const PolyListDynCubeObj*>(pxObject);
    IDirect3DDevice8* d = Direct3D_GetDevice();
    // Leaves before any device state is touched. The result is 1 here as well, so a caller cannot
    // tell a skipped list from a drawn one.
    if (!p || p->nPolygons <= 0 || !p->ptPolygons || !d) return 1;
    // 1. The colour transform: a tint replaces every colour by the ambient colour, and an ambient
    // component above 1 turns the colour into its complement scaled up.
    float avScale[3] = {1, 1, 1}, avOffset[3] = {0, 0, 0};
    if (p->isTint) {
        // White stands in when the world has no ambient colour function, so a tinted list then
        // comes out white.
        float avAmbient[3] = {1, 1, 1};
        if (World_GetSlots()->pfGetAmbientColour) World_GetSlots()->pfGetAmbientColour(avAmbient);
        for (int c = 0; c < 3; c++) {
            avOffset[c] = avAmbient[c];
            // Ambient 0.6 gives scale 0 and offset 0.6, so each corner gets 153 whatever its own
            // colour. Ambient 1.5 gives scale -0.5 and offset 1.5: a colour of 0.4 becomes 1.3 and
            // is held to 255.
            avScale[c] = avAmbient[c] <= 1.0f ? 0.0f : 1.0f - avAmbient[c];
        }
    }
    // 2.-5. States and fog.
    Direct3D_ApplyStateSetter(D3DGROUP_TEXTURESTAGE, polylist.anSetter[D3DGROUP_TEXTURESTAGE], pxObject);
    Direct3D_ApplyStateSetter(D3DGROUP_BLEND, polylist.anSetter[D3DGROUP_BLEND], pxObject);
    Direct3D_ApplyStateSetter(D3DGROUP_RENDERSTATE, polylist.anSetter[D3DGROUP_RENDERSTATE], pxObject);
    // Set at every draw and after the setter: the setter writes its own cull mode when it runs,
    // and when it is skipped the previous list's mode would still be in force.
    d->SetRenderState(D3DRS_CULLMODE, p->isCull ? D3DCULL_CCW : D3DCULL_NONE);
    PolyList_SetFog(p);
    d->SetRenderState(D3DRS_LIGHTING, 0);
    // 6. The world matrix, camera-relative in render units.
    const TransContext* ptContext = TransContext_GetActive();
    const Vector3d& tPos = p->tObj.tQObj.tPosition;
    Vector3 tOffset = {(float)((tPos.vX - ptContext->tPosition.vX) * TRANSCONTEXT_RENDER_SCALE),
                       (float)((tPos.vY - ptContext->tPosition.vY) * TRANSCONTEXT_RENDER_SCALE),
                       (float)((tPos.vZ - ptContext->tPosition.vZ) * TRANSCONTEXT_RENDER_SCALE)};
    // Scales a copy, as the object keeps its unscaled orientation. Vertices are in object units,
    // so the matrix needs the same factor as the offset.
    Matrix3 tScaled = p->tOrientation;
    for (float& v : tScaled.avM) v *= TRANSCONTEXT_RENDER_SCALE;
    D3DMATRIX tWorld;
    Direct3D_ConvertMatrix(&tWorld, &tOffset, &tScaled);
    d->SetTransform(D3DTS_WORLD, &tWorld);
    // 7. Blending.
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    DWORD nSource = D3DBLEND_SRCALPHA, nDestination = D3DBLEND_INVSRCALPHA;
    // Additive wins if both flags are set. Subtractive ignores the source alpha in the blend and
    // darkens by colour: a source of 0.25 over 0.8 leaves 0.8 x 0.75 = 0.6.
    if (p->nFlags & POLYLIST_ADDITIVE)
        nDestination = D3DBLEND_ONE;
    else if (p->nFlags & POLYLIST_SUBTRACTIVE)
        nSource = D3DBLEND_ZERO, nDestination = D3DBLEND_INVSRCCOLOR;
    d->SetRenderState(D3DRS_SRCBLEND, nSource);
    d->SetRenderState(D3DRS_DESTBLEND, nDestination);
    // 8. The near plane a little out, so that decals on walls close by stay in front of them.
    int32 nNearMethod = TransContext_GetNearPlaneMethod();
    bool isNear = nNearMethod >= 0 && RenderMode_GetLiveMethod(nNearMethod);
    // Read before the change, since the same value is put back at the end. A near distance of 10
    // becomes 10.1 meanwhile.
    float vNear = TransContext_GetWorldNear(1);
    if (isNear) {
        TransContextNearPlane tRequest = {vNear * 1.01f, 0};
        RenderMode_CallLive(nNearMethod, &tRequest);
    }
    // 9.-10. Batches of at most 63 triangles of one texture through the ring.
    D3DRingBuffer* ptRing = Direct3D_GetRingBuffer(1);
    Direct3D_SetStreamSource(0, ptRing->ptBuffer, (UINT)ptRing->nStride);
    Direct3D_SetVertexShader(ptRing->nFormat);
    BYTE* pnData = nullptr;
    int32 nStart = 0, nTriangles = 0;
    // Each lock asks for a full batch of 63 x 3 = 189 vertices, as the length of the run is not
    // known yet. nStart receives the batch's first vertex in the ring.
    Direct3D_LockDynamicVertexBuffer(ptRing, POLYLIST_BATCH_TRIANGLES * 3, &pnData, &nStart);
    for (int32 i = 0; i < p->nPolygons; i++) {
        const PolyListPolygon& t = p->ptPolygons[i];
        // Without a pointer the triangles are still counted, so batches end at the same places,
        // but nothing is written or drawn for them.
        if (pnData) {
            for (int k = 0; k < 3; k++) {
                PolyListVertex v = {t.apvVertex[k][0], t.apvVertex[k][1], t.apvVertex[k][2],
                                    PolyListDynCubeObj_PackColour(t.apvColour[k], t.avAlpha[k], avScale, avOffset),
                                    t.avU[k], t.avV[k]};
                memcpy(pnData + (size_t)(nTriangles * 3 + k) * sizeof(PolyListVertex), &v, sizeof(v));
            }
        }
        nTriangles++;
        bool isLast = i + 1 == p->nPolygons;
        // isLast is tested before the next triangle is read, which keeps the index inside the
        // array. 130 triangles of one texture give batches of 63, 63 and 4; textures A, A, B, A
        // give three, because the creator's order is kept rather than grouped by texture.
        if (nTriangles == POLYLIST_BATCH_TRIANGLES || isLast || p->ptPolygons[i + 1].ptTexture != t.ptTexture) {
            if (pnData) {
                ptRing->ptBuffer->Unlock();
                PolyList_DrawBatch(p, t.ptTexture, nStart, nTriangles);
                // Moves on only by the vertices used, so the rest of the lock is free for the next
                // one: 4 triangles take 12 of the 189.
                ptRing->nCursor = nStart + nTriangles * 3;
            }
            nTriangles = 0;
            // No lock follows the last batch, as nothing would unlock it.
            if (!isLast) Direct3D_LockDynamicVertexBuffer(ptRing, POLYLIST_BATCH_TRIANGLES * 3, &pnData, &nStart);
        }
    }
    // 11. The near plane back.
    if (isNear) {
        TransContextNearPlane tRequest = {vNear, 0};
        RenderMode_CallLive(nNearMethod, &tRequest);
    }
    return 1;
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/

void PolyListDynCubeObj_RegisterTaskType(void) {
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_ENTER, PolyListDynCubeObj_EnterHandler},
        {QTASK_EVENT_DELETE, PolyListDynCubeObj_DeleteHandler},
    };
    // DynCubeObj is the base type, so it must be registered before this one.
    const TaskTypeDesc tDesc = {"PolyListDynCubeObj", (int32)sizeof(PolyListDynCubeObj), DynCubeObj_GetType(),
                                TASKTYPEDESC_NONE, TASKTYPEDESC_TABLE(atRows)};
    polylist.eType = TaskTypeDesc_Register(&tDesc);
    polylist.nMethod = RenderMode_CreateMethod("PolyListDynCubeObjPrimitive");
    int32 nMode = Direct3D_GetRenderMode();
    // Without a Direct3D mode the type and the method still exist, but no implementation is
    // attached and the setter slots stay at -1.
    if (nMode < 0) return;
    RenderMode_SetMethod(nMode, polylist.nMethod, PolyListDynCubeObj_Draw);
    polylist.anSetter[D3DGROUP_TEXTURESTAGE] = Direct3D_AddStateSetter(D3DGROUP_TEXTURESTAGE, PolyList_SetTextureStates);
    polylist.anSetter[D3DGROUP_BLEND] = Direct3D_AddStateSetter(D3DGROUP_BLEND, PolyList_SetNothing);
    polylist.anSetter[D3DGROUP_RENDERSTATE] = Direct3D_AddStateSetter(D3DGROUP_RENDERSTATE, PolyList_SetRenderStates);
    polylist.anSetter[D3DGROUP_CLIPPING] = Direct3D_AddStateSetter(D3DGROUP_CLIPPING, PolyList_SetNothing);
}

void PolyListDynCubeObj_UnregisterTaskType(void) {
    // The setters' slots stay with the groups (they are freed with the mode) but do nothing.
    for (int g = 0; g < D3DGROUPS; g++) {
        if (polylist.anSetter[g] < 0) continue;
        D3DStateGroup* ptGroup = Direct3D_GetStateGroup((D3DStateGroupId)g);
        // The group keeps calling by slot number, so the slot gets a harmless function instead of
        // being emptied. A missing group is skipped, and the stored slot is forgotten either way.
        if (ptGroup) ptGroup->apfSetter[polylist.anSetter[g]] = PolyList_SetNothing;
        polylist.anSetter[g] = -1;
    }
    TaskTypeDesc_Unregister(&polylist.eType);
    if (polylist.nMethod >= 0) RenderMode_FreeMethod(polylist.nMethod);
    polylist.nMethod = -1;
}
