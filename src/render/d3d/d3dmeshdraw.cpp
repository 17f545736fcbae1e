// Rigid and lightmapped mesh drawing in the "Direct3D" mode and what every mesh drawing of the mode
// shares: records drawn with their material, sorted transparent records batched in the dynamic
// geometry, per-object fog, lights, transparency and hit tinting. Main thread, inside a frame's
// draw; invariant: every record and index read is checked against the mesh it belongs to.
#include "render/d3d/d3dmeshdraw.h"

#include <cmath>
#include <cstring>

#include "base/error.h"
#include "render/d3d/d3dmodel.h"
#include "render/d3d/d3dstate.h"
#include "render/d3d/direct3d.h"
#include "render/d3d/dyngeometry.h"
#include "render/lightsource.h"
#include "render/meshmethods.h"
#include "render/rendermode.h"
#include "render/sortrender.h"
#include "render/texture.h"
#include "render/transcontext.h"

// Passed together with the source line to Direct3D_Fatal, so that a failed device call can be
// located.
#define MESHDRAW_FILE "d3dmeshdraw"
// Half the edge of an axis-aligned box, not a radius: a vertex 491 units away on all three axes is
// about 850 units from the hit and still counts as reached.
#define MESHDRAW_HIT_REACH 491.52f  // world units on each axis around the hit point

// The data of a sort entry of a rigid or lightmap record; the texture-animation state follows it.
struct SortedRecordEntry {
    // Position, orientation and scale are copied by value, so the record is drawn where the object
    // stood when it was queued, even if the object moves before the sorted list is drawn.
    Vector3d tPosition;
    Matrix3 tOrientation;
    float tScale[3];
    int32 nWord;
    // The instance, mesh data, record and lightmap list are held as plain pointers; they must stay
    // alive and in place until the sorted list has been drawn.
    MTPVirModelInstance* ptInstance;
    const D3DModelData* ptData;
    const ModelFileRecord* ptRecord;
    // Zero selects the first-person context when the record is drawn; the test is inverted in
    // D3DMeshDraw_DrawSortedRecord.
    int32 isVertexQuery;
    const std::vector<IDirect3DBaseTexture8*>* ptLightmaps;  // lightmap records: the level's, or null
    // Size of the texture-animation state that starts directly behind this struct, at e + 1. The
    // entry is allocated as sizeof(SortedRecordEntry) plus this many bytes.
    int32 nAnimBytes;
};

// The device state one sorted record needs. Two of these alternate, one for the record being added
// and one for the record before it, and a difference between them ends the open batch. The batch
// callbacks receive one as their pxData.
struct D3DSortedBatchState {
    IDirect3DBaseTexture8* ptTexture;
    IDirect3DBaseTexture8* ptReflection;
    int32 isFirstPerson;
    uint32 nFlags;  // the record's flags byte, then fade and reflection strength
    uint8 nFade, nStrength;
    IDirect3DBaseTexture8* ptLightmap;
    int32 isValid;
};

namespace {

// State shared by the drawing methods of the mode: the camera's sector, the nesting of the
// first-person context and the open sorted batches. None of it is locked, so it relies on a single
// drawing thread.
struct {
    int32 isCameraInSector;
    const MeshDrawSector* ptCameraPortals;
    int32 isReflectionSwitch;
    TransContext tSavedContext;
    // Nesting depth of the first-person context; tSavedContext holds a meaningful copy while this
    // is above zero.
    int32 nFirstPersonDepth;
    D3DSortedBatchState atState[2];
    // Index, 0 or 1, of the state slot for the next record. The other slot, nCurrent ^ 1,
    // describes the record added last.
    int32 nCurrent;
    DynGeometryBatch* ptSortedBatch;
    DynGeometryBatch* ptLightmapBatch;
} meshdraw;

struct RigidVertex {
    float tPosition[3], tNormal[3], tUV[2];
};

const D3DModelPresets* Presets(void) { return Direct3DRender_GetPresets(); }

void Stage(DWORD nStage, D3DTEXTURESTAGESTATETYPE e, DWORD n) { Direct3D_GetDevice()->SetTextureStageState(nStage, e, n); }
void State(D3DRENDERSTATETYPE e, DWORD n) { Direct3D_GetDevice()->SetRenderState(e, n); }

}  // namespace

// Keeps the portal pointer without copying the sector, so it has to stay valid while objects are
// tested against it. Null means that objects without a sector of their own are not limited to
// portals.
void Direct3DRender_SetCameraSector(int32 isInside, const MeshDrawSector* ptPortals) {
    meshdraw.isCameraInSector = isInside;
    meshdraw.ptCameraPortals = ptPortals;
}
// Switching this on suppresses reflections on records that carry the reflection-alpha flag; other
// reflections stay, see D3DMeshDraw_HasReflection.
void Direct3DRender_SetReflectionSwitch(int32 isOn) { meshdraw.isReflectionSwitch = isOn; }

// Used to put D3DRS_FOGENABLE back after an additive record. Restoring the current setting rather
// than a fixed 1 keeps fog off where it was off.
int32 D3DMeshDraw_GetFogSwitch(void) {
    float vDensity;
    int isOn;
    Direct3DRender_GetFog(&vDensity, &isOn);
    return isOn;
}

/*
==============================================================================
FRAMES, FOG AND VISIBILITY
==============================================================================
*/

void D3DMeshDraw_BuildFrame(const MeshDrawObject* ptObject, int isRotated, MeshDrawFrame* ptFrame) {
    // Builds everything relative to the camera of the active context, so a frame is stale once
    // that context's camera changes.
    const TransContext* ptContext = TransContext_GetActive();
    const Vector3d& c = ptContext->tPosition;
    const Vector3d& p = ptObject->tPosition;
    double adDelta[3] = {p.vX - c.vX, p.vY - c.vY, p.vZ - c.vZ};
    // The difference is taken first and narrowed to float afterwards, which keeps small offsets
    // exact far from the world origin. Object at 5000 and camera at 3000 give 2000 world units,
    // stored as 2.0 render units.
    for (int32 k = 0; k < 3; k++) ptFrame->tTranslation[k] = (float)(adDelta[k] * 0.001);
    Matrix3_Identity(&ptFrame->tRotation);
    for (int32 r = 0; r < 3; r++)
        for (int32 k = 0; k < 3; k++)
            ptFrame->tRotation.avM[3 * r + k] = isRotated
                                                    ? ptObject->tOrientation.avM[3 * r + k] * ptObject->tScale[k] * TRANSCONTEXT_RENDER_SCALE
                                                    : (r == k ? TRANSCONTEXT_RENDER_SCALE : 0.0f);
    // The third row of the camera axes is the viewing direction; a dot product with it gives
    // depth.
    const float* tView = &ptContext->afAxes[6];
    // Each coefficient is the depth gained per unit along one mesh axis: the orientation's column
    // dotted with the viewing direction, times that axis's scale. D3DMeshDraw_RecordKey can then
    // find a record's depth with three multiplications instead of transforming its centre.
    for (int32 k = 0; k < 3; k++) {
        const float* m = ptObject->tOrientation.avM;
        ptFrame->tSortCoefficient[k] = (m[k] * tView[0] + m[3 + k] * tView[1] + m[6 + k] * tView[2]) * ptObject->tScale[k];
    }
    // Depth of the object's origin in world units, unlike tTranslation, which is in render units.
    // Level selection and sort keys both expect world units.
    ptFrame->vDepth = (float)(adDelta[0] * tView[0] + adDelta[1] * tView[1] + adDelta[2] * tView[2]);
}

// Sets the device's single world matrix, so it has to run for each object before its records are
// drawn directly. Sorted records do not depend on it, as their vertices are transformed on the
// CPU.
void D3DMeshDraw_SetWorld(const MeshDrawFrame* ptFrame) {
    D3DMATRIX tWorld;
    Vector3 tTranslation = {ptFrame->tTranslation[0], ptFrame->tTranslation[1], ptFrame->tTranslation[2]};
    Direct3D_ConvertMatrix(&tWorld, &tTranslation, &ptFrame->tRotation);
    HRESULT hResult = Direct3D_GetDevice()->SetTransform(D3DTS_WORLD, &tWorld);
    if (FAILED(hResult)) Direct3D_Fatal("Couldn't set transform", hResult, MESHDRAW_FILE, __LINE__);
}

// Sorts by the depth of the record's centre rather than the object's origin, so parts of one mesh
// order correctly among themselves. With an object depth of 1000, a centre of (10, 0, 0) and a
// first coefficient of 0.5 the depth is 1005.
uint32 D3DMeshDraw_RecordKey(const MeshDrawFrame* ptFrame, const ModelFileRecord* ptRecord) {
    float vDepth = ptFrame->vDepth;
    for (int32 k = 0; k < 3; k++) vDepth += ptRecord->tCentre[k] * ptFrame->tSortCoefficient[k];
    return SortRender_FloatKey(vDepth);
}

// Finds the linear fog that equals exponential fog at vNear and vFar. The line through both fog
// factors reaches 0 at the end and 1 at the start. For 1000, 2000 and density 1 the factors are
// 0.368 and 0.135, the end is 2582 and the start -1718, returned as 2.582 and -1.718 render units.
// A negative start is normal: it means the near side is already fogged.
void Direct3DRender_FogRange(float vNear, float vFar, float d, float* pvStart, float* pvEnd) {
    float f1 = 1.0f / expf(0.001f * vNear * d);
    float f2 = 1.0f / expf(0.001f * vFar * d);
    // Equal factors, from zero density or vNear equal to vFar, would divide by zero below, and so
    // would a first factor that has underflowed to zero. Both outputs are then 0.
    if (f2 - f1 == 0.0f || f1 == 0.0f) {
        *pvStart = *pvEnd = 0.0f;
        return;
    }
    // Where the line through (vNear, f1) and (vFar, f2) crosses zero, that is, where the fog is
    // complete.
    float vEnd = (f2 * vNear - f1 * vFar) / (f2 - f1);
    // From f1 = (end - near) / (end - start), solved for the start.
    float vStart = vEnd - (vEnd - vNear) / f1;
    *pvStart = vStart * 0.001f;
    *pvEnd = vEnd * 0.001f;
}

// Fits the linear fog range to one object, from the front to the back of its sphere, so that it
// follows the exponential curve closely over that depth. The range is device state and stays until
// the next call, so it must be set before each object's direct drawing.
void Direct3DRender_SetObjectFog(const Vector3d* ptPosition, float vRadius) {
    float vDensity;
    int isOn;
    Direct3DRender_GetFog(&vDensity, &isOn);
    float vStart = 2040109440.0f, vEnd = 2147483648.0f;  // no visible fog
    if (vDensity != 0.0f) {
        const TransContext* ptContext = TransContext_GetActive();
        const float* v = &ptContext->afAxes[6];
        // Depth of the centre along the viewing direction. The range passed on is in world units;
        // Direct3DRender_FogRange returns render units.
        float z = (float)((ptPosition->vX - ptContext->tPosition.vX) * v[0] + (ptPosition->vY - ptContext->tPosition.vY) * v[1] +
                          (ptPosition->vZ - ptContext->tPosition.vZ) * v[2]);
        Direct3DRender_FogRange(z - vRadius, z + vRadius, vDensity, &vStart, &vEnd);
    }
    // SetRenderState takes a DWORD but these two states expect the bit pattern of a float, so the
    // bytes are copied; a numeric conversion would give a wrong distance.
    DWORD nStart, nEnd;
    memcpy(&nStart, &vStart, 4);
    memcpy(&nEnd, &vEnd, 4);
    State(D3DRS_FOGSTART, nStart);
    State(D3DRS_FOGEND, nEnd);
}

// Takes the radius as stored in the mesh file, without any object scale; D3DMeshDraw_SetFog is the
// variant that scales it.
void Direct3DRender_SetMeshFog(const MeshHeader* ptHeader, const Vector3d* ptPosition) {
    Direct3DRender_SetObjectFog(ptPosition, ptHeader->tFile.vRadius);
}

// An object's fog over its scaled mesh radius.
static void D3DMeshDraw_SetFog(const MeshDrawObject* ptObject, const MeshHeader* ptHeader) {
    Direct3DRender_SetObjectFog(&ptObject->tPosition, D3DMeshDraw_Radius(ptObject, ptHeader));
}

// Multiplies by the largest scale in absolute value, so the sphere still encloses a mesh that is
// stretched unevenly or mirrored. A radius of 10 with scales (1, -3, 2) gives 30.
float D3DMeshDraw_Radius(const MeshDrawObject* ptObject, const MeshHeader* ptHeader) {
    float vScale = 0.0f;
    for (int32 k = 0; k < 3; k++)
        if (fabsf(ptObject->tScale[k]) > vScale) vScale = fabsf(ptObject->tScale[k]);
    return ptHeader->tFile.vRadius * vScale;
}

// The sphere of the object's mesh in view space (world units: right, down, forward).
static void D3DMeshDraw_ViewSphere(const MeshDrawObject* ptObject, const MeshHeader* ptHeader, float* tCentre, float* pvRadius) {
    // The sphere's centre is scaled, turned by the orientation, moved relative to the camera and
    // then projected on the three camera axes. The radius grows by the largest absolute scale, as
    // in D3DMeshDraw_Radius.
    const TransContext* ptContext = TransContext_GetActive();
    const float* s = ptHeader->tFile.tSphereCentre;
    const float* m = ptObject->tOrientation.avM;
    double adWorld[3];
    float vScale = 0.0f;
    for (int32 r = 0; r < 3; r++) {
        double v = 0.0;
        for (int32 k = 0; k < 3; k++) v += (double)m[3 * r + k] * s[k] * ptObject->tScale[k];
        // Indexing from vX requires vX, vY and vZ to lie one after another in Vector3d; reordering
        // its members would break this line.
        adWorld[r] = v + (&ptObject->tPosition.vX)[r] - (&ptContext->tPosition.vX)[r];
        float a = fabsf(ptObject->tScale[r]);
        if (a > vScale) vScale = a;
    }
    for (int32 i = 0; i < 3; i++)
        tCentre[i] = (float)(adWorld[0] * ptContext->afAxes[3 * i] + adWorld[1] * ptContext->afAxes[3 * i + 1] +
                             adWorld[2] * ptContext->afAxes[3 * i + 2]);
    *pvRadius = ptHeader->tFile.vRadius * vScale;
}

// The sphere tested against each portal in turn, each installed as the clip rectangle.
static int32 D3DMeshDraw_PortalTest(const MeshDrawSector* ptSector, const float* tCentre, float vRadius, int32* pisInside) {
    // Returns 1 at the first portal through which the sphere can be seen. The portal list holds
    // four floats each: left, top, right, bottom. An empty list gives 0, and an incomplete group
    // at the end is ignored.
    RenderView* ptView = RenderQueue_GetCurrentView();
    // A copy, because RenderView_SetClipRect changes the current view that later drawing also
    // uses.
    RenderViewClip tSaved = ptView->tClipNode;
    int32 isVisible = 0;
    for (size_t i = 0; i + 3 < ptSector->avPortal.size() && !isVisible; i += 4) {
        RenderViewPoint tTopLeft = {ptSector->avPortal[i], ptSector->avPortal[i + 1]};
        RenderViewPoint tBottomRight = {ptSector->avPortal[i + 2], ptSector->avPortal[i + 3]};
        RenderView_SetClipRect(ptView, &tTopLeft, &tBottomRight);
        // MeshDraw_RefreshViewCache returns nonzero for a sphere out of view, hence the negation.
        // pisInside keeps the answer for the last portal tested, which is the visible one if there
        // is one.
        if (!MeshDraw_RefreshViewCache(tCentre, vRadius, pisInside)) isVisible = 1;
    }
    // Runs on both outcomes, since the loop ends through its condition and not by returning. An
    // early return added above would leave a portal as the clip rectangle.
    RenderViewPoint tTopLeft = {tSaved.vLeft, tSaved.vTop}, tBottomRight = {tSaved.vRight, tSaved.vBottom};
    RenderView_SetClipRect(ptView, &tTopLeft, &tBottomRight);
    return isVisible;
}

// The first rule that applies decides: the object's own sector with its portals, then the camera's
// portals, then the camera's sector, then the plain view test. pisInside starts at 0, so a
// rejected object never reports being fully inside.
int32 D3DMeshDraw_IsVisible(const MeshDrawObject* ptObject, const MeshHeader* ptHeader, int32* pisInside) {
    float tCentre[3], vRadius;
    D3DMeshDraw_ViewSphere(ptObject, ptHeader, tCentre, &vRadius);
    *pisInside = 0;
    // A sector not marked visible rejects its objects before any portal is tested.
    if (ptObject->ptSector) {
        if (!ptObject->ptSector->isVisible) return 0;
        return D3DMeshDraw_PortalTest(ptObject->ptSector, tCentre, vRadius, pisInside);
    }
    if (meshdraw.ptCameraPortals) return D3DMeshDraw_PortalTest(meshdraw.ptCameraPortals, tCentre, vRadius, pisInside);
    // With the camera in a sector and no portal list, an object without a sector is dropped unless
    // it is a sector door.
    if (meshdraw.isCameraInSector && !ptObject->isSectorDoor) return 0;
    return !MeshDraw_RefreshViewCache(tCentre, vRadius, pisInside);
}

/*
==============================================================================
FIRST-PERSON CONTEXT
==============================================================================
*/

// A copy of the active context whose projection is scaled by the first-person zoom; the previous
// one comes back on leaving.
void D3DMeshDraw_EnterFirstPerson(void) {
    // The counter rises on nested calls too, so each enter needs its own leave. Saving again on a
    // nested call would overwrite the original context with the zoomed one, and the zoom would be
    // applied twice.
    if (meshdraw.nFirstPersonDepth++ > 0) return;
    meshdraw.tSavedContext = *TransContext_GetActive();
    TransContext tContext = meshdraw.tSavedContext;
    float vZoom = MeshDraw_GetFirstPersonZoom();
    tContext.vScaleX *= vZoom;
    tContext.vScaleY *= vZoom;
    // Elements 0 and 5 are the horizontal and vertical scale on the projection's diagonal. They
    // change together with vScaleX and vScaleY so that both descriptions of the projection agree.
    tContext.afProjection[0] *= vZoom;
    tContext.afProjection[5] *= vZoom;
    TransContext_SetActive(&tContext);
}

void D3DMeshDraw_LeaveFirstPerson(void) {
    // A leave without a matching enter is ignored, so the counter cannot go negative; the saved
    // context comes back when the outermost level ends.
    if (meshdraw.nFirstPersonDepth <= 0 || --meshdraw.nFirstPersonDepth > 0) return;
    TransContext_SetActive(&meshdraw.tSavedContext);
}

/*
==============================================================================
RECORDS
==============================================================================
*/

IDirect3DBaseTexture8* D3DMeshDraw_MaterialTexture(const MTPVirModelInstance* ptInstance, uint32 nMaterial) {
    // Null stands for "no texture" in each case: no instance, an index past the list, or an empty
    // slot. Callers can hand the result straight to Direct3D_SetTexture.
    if (!ptInstance || nMaterial >= ptInstance->aptTexture.size() || !ptInstance->aptTexture[nMaterial]) return nullptr;
    // Going through IDirect3DTexture8 first makes the last step an ordinary conversion from
    // derived to base interface.
    return (IDirect3DBaseTexture8*)(IDirect3DTexture8*)ptInstance->aptTexture[nMaterial]->ptDeviceTexture;
}

// Alpha test takes precedence over transparency, and the additive bit has an effect only together
// with the transparent bit. The additive branch also changes lighting, stage 0 and fog, which
// D3DMeshDraw_RestoreRecord undoes under the same condition; the two conditions must be kept in
// step.
static void D3DMeshDraw_BlendByFlags(uint32 nFlags) {
    const D3DModelPresets* p = Presets();
    if (nFlags & MESHDRAW_RECORD_ALPHATEST) {
        Direct3D_ApplyStateSetter(D3DGROUP_BLEND, p->nAlphaTest, nullptr);
    } else if (nFlags & MESHDRAW_RECORD_TRANSPARENT) {
        if (nFlags & MESHDRAW_RECORD_ADDITIVE) {
            Direct3D_ApplyStateSetter(D3DGROUP_BLEND, p->nAdditive, nullptr);
            State(D3DRS_LIGHTING, 0);
            Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
            // Fog would mix its colour into the pixel before it is added to the frame, so even
            // black texels would brighten the picture.
            State(D3DRS_FOGENABLE, 0);
        } else {
            Direct3D_ApplyStateSetter(D3DGROUP_BLEND, p->nTransparent, nullptr);
        }
    } else {
        Direct3D_ApplyStateSetter(D3DGROUP_BLEND, p->nOpaque, nullptr);
    }
}

// TEXTUREFACTOR alpha of a stored strength: (s x 255) modulo 256.
static DWORD D3DMeshDraw_ReflectionFactor(uint8 nStrength) { return 0x00FFFFFFu | (((uint32)nStrength * 255u) & 0xFFu) << 24; }

static void D3DMeshDraw_CameraTextureTransform(void) {
    // Loads the camera axes as the texture matrix of stage 1. Direct3D multiplies row vectors, so
    // (x, y, z) in camera space becomes x, y and z times the three axes, which is the same
    // direction in world space. The lookup therefore depends on the camera's current orientation
    // and the matrix must be set again when it turns.
    const TransContext* ptContext = TransContext_GetActive();
    D3DMATRIX t{};
    for (int32 r = 0; r < 3; r++)
        for (int32 c = 0; c < 3; c++) t.m[r][c] = ptContext->afAxes[3 * r + c];
    // The matrix starts as all zeros, so the last diagonal element has to be set by hand.
    t.m[3][3] = 1.0f;
    Direct3D_GetDevice()->SetTransform((D3DTRANSFORMSTATETYPE)(D3DTS_TEXTURE0 + 1), &t);
}

// Adds the reflection as a second texture stage on top of stage 0. The texture-stage preset and
// the blend group must already be applied, because the operations set here override parts of them.
static void D3DMeshDraw_ApplyReflection(IDirect3DBaseTexture8* ptReflection, uint32 nFlags, uint8 nStrength) {
    // The world matrix contains scale, so transformed normals do not have unit length, and a
    // reflection direction computed from them would be off.
    State(D3DRS_NORMALIZENORMALS, 1);
    Direct3D_SetTexture(ptReflection, 1);
    State(D3DRS_TEXTUREFACTOR, D3DMeshDraw_ReflectionFactor(nStrength));
    // With the reflection-alpha flag the mix follows the alpha coming out of stage 0, per pixel;
    // otherwise one strength from TEXTUREFACTOR holds for the whole record.
    Stage(1, D3DTSS_COLOROP, (nFlags & MESHDRAW_RECORD_REFLECTION_ALPHA) ? D3DTOP_BLENDCURRENTALPHA : D3DTOP_BLENDFACTORALPHA);
    D3DMeshDraw_CameraTextureTransform();
}

// Undoes what a record changed beyond the presets, so the next record can start from them. The
// arguments must describe what was really applied: the untextured stage 0, the reflection stage
// and the blend flags.
static void D3DMeshDraw_RestoreRecord(int isNoTexture, int isReflection, uint32 nFlags) {
    if (isNoTexture) Stage(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    if (isReflection) {
        State(D3DRS_NORMALIZENORMALS, 0);
        Stage(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
        Stage(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    }
    // Same case as the additive branch of D3DMeshDraw_BlendByFlags: transparent and additive, but
    // not alpha-tested.
    if ((nFlags & MESHDRAW_RECORD_TRANSPARENT) && (nFlags & MESHDRAW_RECORD_ADDITIVE) && !(nFlags & MESHDRAW_RECORD_ALPHATEST)) {
        State(D3DRS_LIGHTING, 1);
        Stage(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        State(D3DRS_FOGENABLE, (DWORD)D3DMeshDraw_GetFogSwitch());
    }
}

static int D3DMeshDraw_HasReflection(const ModelFileRecord* ptRecord) {
    return ptRecord->nReflection != MESHDRAW_NO_MATERIAL &&
           (!(ptRecord->nFlags & MESHDRAW_RECORD_REFLECTION_ALPHA) || !meshdraw.isReflectionSwitch);
}

// Draws one record at once from the bound vertex source; world matrix, fog, clipping and buffers
// must already be set. isIndexed chooses the record's index range, otherwise nStart is the first
// vertex of a plain triangle list with the same number of triangles. Reflections are considered
// only when the record has a material.
void Direct3DRender_DrawRenderRecord(MTPVirModelInstance* ptInstance, const ModelFileRecord* ptRecord, int32 isIndexed,
                                     int32 nStart) {
    // Applied before the blend group, because an additive record then replaces the colour
    // operation of stage 0.
    Direct3D_ApplyStateSetter(D3DGROUP_TEXTURESTAGE, Presets()->nTexReflect, nullptr);
    D3DMeshDraw_BlendByFlags(ptRecord->nFlags);
    int isNoTexture = ptRecord->nMaterial == MESHDRAW_NO_MATERIAL;
    int isReflection = 0;
    if (isNoTexture) {
        // Takes the second colour argument alone, so the result does not depend on a texture while
        // none is bound.
        Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        Direct3D_SetTexture(nullptr, 0);
    } else {
        Direct3D_SetTexture(D3DMeshDraw_MaterialTexture(ptInstance, ptRecord->nMaterial), 0);
        if (D3DMeshDraw_HasReflection(ptRecord)) {
            isReflection = 1;
            D3DMeshDraw_ApplyReflection(D3DMeshDraw_MaterialTexture(ptInstance, ptRecord->nReflection), ptRecord->nFlags,
                                        ptRecord->nReflectionStrength);
        }
    }
    if (isIndexed)
        Direct3D_DrawIndexedPrimitive(D3DPT_TRIANGLELIST, ptRecord->nFirstVertex, ptRecord->nVertices, ptRecord->nFirstIndex,
                                      ptRecord->nPrimitives);
    else
        Direct3D_DrawPrimitive(D3DPT_TRIANGLELIST, (UINT)nStart, ptRecord->nPrimitives);
    D3DMeshDraw_RestoreRecord(isNoTexture, isReflection, ptRecord->nFlags);
}

/*
==============================================================================
SORTED RECORDS
==============================================================================
*/

DynGeometryBatch** D3DMeshDraw_SortedBatch(void) { return &meshdraw.ptSortedBatch; }

// Draws with the other slot, which describes the records already in the batch; the current slot
// may already hold the state of a record that does not belong to it.
void D3DMeshDraw_FlushSorted(DynGeometryBatch** pptBatch) {
    DynGeometry_Flush(pptBatch, &meshdraw.atState[meshdraw.nCurrent ^ 1]);
}

void* D3DMeshDraw_NextBatchState(MTPVirModelInstance* ptInstance, const ModelFileRecord* ptRecord, int32 isFirstPerson,
                                 IDirect3DBaseTexture8* ptLightmap, DynGeometryBatch** pptBatch) {
    // Fills the current slot and flushes the open batch if this record cannot share it. The caller
    // then writes the vertices with the returned state and calls D3DMeshDraw_SwapBatchStates. The
    // pointer refers to a slot that is reused two records later.
    D3DSortedBatchState* s = &meshdraw.atState[meshdraw.nCurrent];
    const D3DSortedBatchState* ptPrevious = &meshdraw.atState[meshdraw.nCurrent ^ 1];
    *s = D3DSortedBatchState{};
    s->ptTexture = ptRecord->nMaterial == MESHDRAW_NO_MATERIAL ? nullptr : D3DMeshDraw_MaterialTexture(ptInstance, ptRecord->nMaterial);
    s->ptReflection = D3DMeshDraw_HasReflection(ptRecord) ? D3DMeshDraw_MaterialTexture(ptInstance, ptRecord->nReflection) : nullptr;
    s->isFirstPerson = isFirstPerson;
    s->nFlags = ptRecord->nFlags;
    s->nFade = ptRecord->nFade;
    s->nStrength = ptRecord->nReflectionStrength;
    s->ptLightmap = ptLightmap;
    s->isValid = 1;
    // A change of texture, reflection, first-person flag, flags, fade or lightmap ends the batch,
    // since one draw call can have only one of each. An invalid previous state, as after
    // registration, counts as a change too.
    if (!ptPrevious->isValid || s->ptTexture != ptPrevious->ptTexture || s->ptReflection != ptPrevious->ptReflection ||
        s->isFirstPerson != ptPrevious->isFirstPerson || s->nFlags != ptPrevious->nFlags || s->nFade != ptPrevious->nFade ||
        s->ptLightmap != ptPrevious->ptLightmap)
        D3DMeshDraw_FlushSorted(pptBatch);
    return s;
}

// Call it once per record after its vertices are written. Swapping earlier would make the next
// comparison and flush use the wrong slot.
void D3DMeshDraw_SwapBatchStates(void) { meshdraw.nCurrent ^= 1; }

// Runs before a sorted batch is drawn and sets the whole state from the batch's description.
// Presets come first and single overrides after them, because a preset applied later could undo an
// override. Without a description it leaves the device alone, and so does
// D3DMeshDraw_RigidBatchEnd.
void D3DMeshDraw_RigidBatchStart(const DynGeometryDrawInfo* ptInfo) {
    const D3DSortedBatchState* s = static_cast<const D3DSortedBatchState*>(ptInfo->pxData);
    if (!s) return;
    if (s->isFirstPerson) D3DMeshDraw_EnterFirstPerson();
    const D3DModelPresets* p = Presets();
    Direct3D_ApplyStateSetter(D3DGROUP_RENDERSTATE, p->nLitNoZWrite, nullptr);
    Direct3D_ApplyStateSetter(D3DGROUP_TEXTURESTAGE, p->nTexReflect, nullptr);
    D3DMeshDraw_BlendByFlags(s->nFlags);
    // Sorted transparent records must not write depth, or a nearer one could hide something
    // blended after it.
    State(D3DRS_ZWRITEENABLE, 0);
    Direct3D_SetTexture(s->ptTexture, 0);
    if (!s->ptTexture) Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    // The fade becomes opacity in the alpha byte: 0 gives 255, 55 gives 200 and 255 gives 0.
    // Colour bits stay white.
    State(D3DRS_TEXTUREFACTOR, (DWORD)(255 - s->nFade) << 24 | 0x00FFFFFFu);
    if (s->ptReflection) D3DMeshDraw_ApplyReflection(s->ptReflection, s->nFlags, s->nStrength);
    // A batch can hold records of several objects, while the linear range of
    // Direct3DRender_SetObjectFog fits a single one. Exponential fog needs no range per object.
    State(D3DRS_FOGVERTEXMODE, D3DFOG_EXP);
}

// Undoes the batch start. Linear fog comes back because directly drawn meshes depend on their own
// start and end distances.
void D3DMeshDraw_RigidBatchEnd(const DynGeometryDrawInfo* ptInfo) {
    const D3DSortedBatchState* s = static_cast<const D3DSortedBatchState*>(ptInfo->pxData);
    if (!s) return;
    D3DMeshDraw_RestoreRecord(!s->ptTexture, s->ptReflection != nullptr, s->nFlags);
    State(D3DRS_ZWRITEENABLE, 1);
    if (s->isFirstPerson) D3DMeshDraw_LeaveFirstPerson();
    State(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
}

// Two setups share this start: with a lightmap the unlit preset and the two-texture stages,
// without one the lit preset and the stages of rigid meshes. The choice matches the one
// D3DMeshDraw_Lightmap makes for directly drawn records.
static void D3DMeshDraw_LightmapBatchStart(const DynGeometryDrawInfo* ptInfo) {
    const D3DSortedBatchState* s = static_cast<const D3DSortedBatchState*>(ptInfo->pxData);
    if (!s) return;
    if (s->isFirstPerson) D3DMeshDraw_EnterFirstPerson();
    const D3DModelPresets* p = Presets();
    int isLightmap = s->ptLightmap != nullptr;
    Direct3D_ApplyStateSetter(D3DGROUP_TEXTURESTAGE, isLightmap ? p->nTexLightmap : p->nTexReflect, nullptr);
    Direct3D_ApplyStateSetter(D3DGROUP_RENDERSTATE, isLightmap ? p->nUnlitNoZWrite : p->nLitNoZWrite, nullptr);
    Direct3D_ApplyStateSetter(D3DGROUP_CLIPPING, Direct3D_GetClipOnSetter(), nullptr);
    D3DMeshDraw_BlendByFlags(s->nFlags);
    // Set after the blend group so that these values stand. With a lightmap the light is already
    // in the second texture, so vertex lighting is off; without one the texture is multiplied by
    // the lit colour. Additive records keep what D3DMeshDraw_BlendByFlags chose.
    if ((s->nFlags & MESHDRAW_RECORD_TRANSPARENT) && !(s->nFlags & MESHDRAW_RECORD_ADDITIVE)) {
        State(D3DRS_LIGHTING, isLightmap ? 0 : 1);
        Stage(0, D3DTSS_COLOROP, isLightmap ? D3DTOP_SELECTARG1 : D3DTOP_MODULATE);
    }
    Direct3D_SetTexture(s->ptTexture, 0);
    Direct3D_SetTexture(s->ptLightmap, 1);
    State(D3DRS_FOGVERTEXMODE, D3DFOG_EXP);
    State(D3DRS_ZWRITEENABLE, 0);
}

static void D3DMeshDraw_LightmapBatchEnd(const DynGeometryDrawInfo* ptInfo) {
    const D3DSortedBatchState* s = static_cast<const D3DSortedBatchState*>(ptInfo->pxData);
    // Left only if the batch start entered it, which keeps the nesting counter balanced.
    if (s && s->isFirstPerson) D3DMeshDraw_LeaveFirstPerson();
    State(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    State(D3DRS_ZWRITEENABLE, 1);
}

// Writes a rigid or lightmap record's vertices into the batch, camera-relative in render units.
static void D3DMeshDraw_WriteSortedRecord(const SortedRecordEntry* e, void* pxState, DynGeometryCallback pfStart,
                                          DynGeometryCallback pfEnd, DynGeometryBatch** pptBatch) {
    const ModelFileRecord* r = e->ptRecord;
    const ModelFileMesh& tFile = e->ptData->ptHeader->tFile;
    int isLightmap = e->ptData->eType == MODELFILE_MESH_LIGHTMAP;
    // One past the last index used, three per triangle: first index 30 and 10 triangles give 60.
    // Widening to size_t before adding keeps the sum from wrapping around.
    size_t nIndexEnd = (size_t)r->nFirstIndex + 3u * r->nPrimitives;
    // Floats per vertex. Both kinds start with three for the position; a lightmap vertex adds two
    // texture coordinate pairs, a rigid one adds a normal and one pair.
    size_t nStride = isLightmap ? 7 : 8;
    // A record reaching past the mesh's indices or vertices is skipped before anything is
    // reserved. The division rounds down, so an incomplete last vertex does not count.
    if (nIndexEnd > tFile.anIndex.size() || (size_t)r->nFirstVertex + r->nVertices > e->ptData->avVertices.size() / nStride)
        return;
    MeshDrawObject tObject{};
    tObject.tPosition = e->tPosition;
    tObject.tOrientation = e->tOrientation;
    memcpy(tObject.tScale, e->tScale, sizeof(tObject.tScale));
    MeshDrawFrame tFrame;
    // The frame is rebuilt from the queued transform and the context active now, not stored in the
    // entry.
    D3DMeshDraw_BuildFrame(&tObject, 1, &tFrame);
    DynGeometryRequest q{};
    // The pool must fit the vertex layout above: pool 2 takes the 7-float vertices, pool 0 the
    // 8-float ones.
    q.nVertexPool = isLightmap ? 2 : 0;
    q.nIndexPool = DYNGEOMETRY_INDEX_POOL;
    q.nVertices = r->nVertices;
    q.nObjects = 1;
    q.pxIndices = &tFile.anIndex[r->nFirstIndex];
    // The indices count from the start of the mesh, but only this record's vertices are written,
    // so its first vertex is passed as the base to count from.
    q.nIndexBase = r->nFirstVertex;
    q.pfAfterDraw = pfEnd;
    q.pxData = pxState;
    DynGeometry_Reserve(&q, r->nPrimitives, pfStart);
    *pptBatch = q.ptBatch;
    // Without room to write, the record is left out; the batch pointer has been taken over by
    // then.
    if (!q.pxWrite) return;
    const float* m = tFrame.tRotation.avM;
    const float* o = e->tOrientation.avM;
    const float* pvIn = &e->ptData->avVertices[(size_t)r->nFirstVertex * nStride];
    // The write pointer is the start of the buffer, so the record's place is its base vertex times
    // the stride: vertex 100 with 8 floats begins at float 800.
    float* pvOut = reinterpret_cast<float*>(q.pxWrite) + (size_t)q.nBaseVertex * nStride;
    for (uint32 v = 0; v < r->nVertices; v++, pvIn += nStride, pvOut += nStride) {
        // The frame's rotation already contains the object's scale and the render scale, so the
        // result is ready for batching with vertices of other objects.
        for (int32 k = 0; k < 3; k++)
            pvOut[k] = m[3 * k] * pvIn[0] + m[3 * k + 1] * pvIn[1] + m[3 * k + 2] * pvIn[2] + tFrame.tTranslation[k];
        if (isLightmap) {
            memcpy(pvOut + 3, pvIn + 3, 4 * sizeof(float));
        } else {
            // Normals use the bare orientation, without the object's scale, and are lengthened by
            // the inverse of the render scale.
            for (int32 k = 0; k < 3; k++)
                pvOut[3 + k] = (o[3 * k] * pvIn[3] + o[3 * k + 1] * pvIn[4] + o[3 * k + 2] * pvIn[5]) * TRANSCONTEXT_RENDER_SCALE_INVERSE;
            pvOut[6] = pvIn[6], pvOut[7] = pvIn[7];
        }
    }
}

// A sorted rigid or lightmap record into its batch: the entry's texture animations applied, the
// batch state compared with the previous record's, the vertices written.
static void D3DMeshDraw_DrawSortedRecord(void* pxEntry, DynGeometryBatch** pptBatch, int isLightmap) {
    // A null entry is the signal to draw what is still waiting in this batch.
    if (!pxEntry) {
        D3DMeshDraw_FlushSorted(pptBatch);
        return;
    }
    SortedRecordEntry* e = static_cast<SortedRecordEntry*>(pxEntry);
    // The instance is shared, so its animation may have moved on since queuing; the state saved
    // behind the entry is loaded first. This must come before D3DMeshDraw_NextBatchState, which
    // reads the textures from the instance, and is undone at the end.
    MeshDraw_LoadTextureAnimState(e->ptInstance, reinterpret_cast<const int32*>(e + 1));
    MeshDraw_ApplyTextureAnims(e->ptInstance);
    IDirect3DBaseTexture8* ptLightmap = nullptr;
    // In lightmap records nReflection is an index into the level's lightmaps, not a material. An
    // index past the list leaves the lightmap null, and the record is then drawn with the lit
    // setup.
    if (isLightmap && e->ptLightmaps && e->ptRecord->nReflection < e->ptLightmaps->size())
        ptLightmap = (*e->ptLightmaps)[e->ptRecord->nReflection];
    void* pxState = D3DMeshDraw_NextBatchState(e->ptInstance, e->ptRecord, !e->isVertexQuery, ptLightmap, pptBatch);
    D3DMeshDraw_WriteSortedRecord(e, pxState, isLightmap ? D3DMeshDraw_LightmapBatchStart : D3DMeshDraw_RigidBatchStart,
                                  isLightmap ? D3DMeshDraw_LightmapBatchEnd : D3DMeshDraw_RigidBatchEnd, pptBatch);
    D3DMeshDraw_SwapBatchStates();
    MeshDraw_RestoreTextureAnims(e->ptInstance);
}

// Rigid and lightmap records keep separate batches because their vertex layouts differ.
void Direct3DRender_DrawSortedRigidRecord(void* pxEntry) { D3DMeshDraw_DrawSortedRecord(pxEntry, &meshdraw.ptSortedBatch, 0); }

void Direct3DRender_DrawSortedLightmapRecord(void* pxEntry) {
    D3DMeshDraw_DrawSortedRecord(pxEntry, &meshdraw.ptLightmapBatch, 1);
}

// Queues one record for drawing in depth order. The transform is copied, the rest is kept by
// pointer, and the current texture-animation state is saved behind the entry so that the record
// later shows the same textures. If no entry can be had, the record is not drawn.
static void D3DMeshDraw_AddSorted(SortRenderDrawFunc pfDraw, const MeshDrawObject* ptObject, MTPVirModelInstance* ptInstance,
                                  const D3DModelData* ptData, const ModelFileRecord* ptRecord, const MeshDrawFrame* ptFrame,
                                  const std::vector<IDirect3DBaseTexture8*>* ptLightmaps) {
    int32 nAnimBytes = MeshDraw_GetTextureAnimStateSize(ptInstance);
    SortedRecordEntry* e = static_cast<SortedRecordEntry*>(
        SortRender_Add(pfDraw, (int32)sizeof(SortedRecordEntry) + nAnimBytes, D3DMeshDraw_RecordKey(ptFrame, ptRecord)));
    if (!e) return;
    e->tPosition = ptObject->tPosition;
    e->tOrientation = ptObject->tOrientation;
    memcpy(e->tScale, ptObject->tScale, sizeof(e->tScale));
    e->nWord = ptObject->nWord;
    e->ptInstance = ptInstance;
    e->ptData = ptData;
    e->ptRecord = ptRecord;
    e->isVertexQuery = ptObject->isVertexQuery;
    e->ptLightmaps = ptLightmaps;
    e->nAnimBytes = nAnimBytes;
    // Writes into the bytes reserved by adding nAnimBytes to the entry size; both must come from
    // the same instance.
    MeshDraw_SaveTextureAnimState(ptInstance, reinterpret_cast<int32*>(e + 1));
}

/*
==============================================================================
GLOWS
==============================================================================
*/

static void D3DMeshDraw_DrawSortedGlow(void* pxData) { DynGeometry_DrawGlow(static_cast<const DynGeometryGlow*>(pxData)); }

// Puts each glow of the mesh into the sorted list with its own depth. pfTurn, if given, replaces
// the frame's rotation and has to return render units, because the frame's translation is added to
// its result.
void D3DMeshDraw_QueueGlows(const MeshHeader* ptHeader, const MeshDrawFrame* ptFrame,
                            void (*pfTurn)(const MeshDrawObject*, const float*, float*), const MeshDrawObject* ptObject) {
    const ModelFileBlob& tGlow = ptHeader->tFile.tGlow;
    if (!tGlow.isPresent) return;
    const TransContext* ptContext = TransContext_GetActive();
    const float* tView = &ptContext->afAxes[6];
    // 32-byte records: position, the size word, the three colour words, a last word not read.
    for (size_t i = 0; i + 32 <= tGlow.anData.size(); i += 32) {
        // Incomplete records at the end are ignored: 100 bytes hold three glows, and the last 4
        // bytes are not read.
        float av[8];
        // The data is a byte array without guaranteed float alignment, so it is copied out rather
        // than cast.
        memcpy(av, &tGlow.anData[i], 32);
        float tLocal[3] = {av[0], av[1], av[2]}, tTurned[3];
        if (pfTurn) {
            pfTurn(ptObject, tLocal, tTurned);
        } else {
            const float* m = ptFrame->tRotation.avM;
            for (int32 k = 0; k < 3; k++) tTurned[k] = m[3 * k] * av[0] + m[3 * k + 1] * av[1] + m[3 * k + 2] * av[2];
        }
        DynGeometryGlow tOut;
        tOut.x = tTurned[0] + ptFrame->tTranslation[0];
        tOut.y = tTurned[1] + ptFrame->tTranslation[1];
        tOut.z = tTurned[2] + ptFrame->tTranslation[2];
        tOut.vSize = av[3];
        tOut.r = av[4], tOut.g = av[5], tOut.b = av[6];
        // Converted back to world units so that the key is comparable with those of
        // D3DMeshDraw_RecordKey. The position is already relative to the camera, so no subtraction
        // is needed.
        float vDepth = (tOut.x * tView[0] + tOut.y * tView[1] + tOut.z * tView[2]) * TRANSCONTEXT_RENDER_SCALE_INVERSE;
        void* pxData = SortRender_Add(D3DMeshDraw_DrawSortedGlow, (int32)sizeof(tOut), SortRender_FloatKey(vDepth));
        if (pxData) memcpy(pxData, &tOut, sizeof(tOut));
    }
}

/*
==============================================================================
DRAWRIGIDMESH
==============================================================================
*/

static void D3DMeshDraw_Clipping(int32 isInside) {
    // Clipping is switched off only for a mesh known to be fully in view. If the caller skipped
    // the visibility test, isInside is still 0 and clipping stays on.
    Direct3D_ApplyStateSetter(D3DGROUP_CLIPPING, isInside ? Direct3D_GetClipOffSetter() : Direct3D_GetClipOnSetter(), nullptr);
}

// False when the mesh has no buffers on the device yet (before InitModels, or refused): not drawn.
static bool D3DMeshDraw_BindSource(const D3DModelData* ptData) {
    const VertexSource* s = ptData->ptSource;
    if (!s->ptStaticBuffer || !s->ptStaticBuffer->ptVB || !ptData->ptIndexBuffer) return false;
    Direct3D_SetStreamSource(0, s->ptStaticBuffer->ptVB, (UINT)s->ptStaticBuffer->nStride);
    // The mesh's place in the static buffer is given as the base vertex, so its indices can stay
    // relative to the mesh.
    Direct3D_SetIndices(ptData->ptIndexBuffer, s->nBaseVertex);
    Direct3D_SetVertexShader(s->ptStaticBuffer->tDesc.FVF);
    return true;
}

// Draws opaque records at once and puts transparent ones into the sorted list if the request asks
// for sorting; otherwise those are drawn in file order too. The world matrix must already be set
// for the direct ones.
static void D3DMeshDraw_Rigid(MeshDrawRequest* q, MTPVirModelInstance* ptInstance, const D3DModelData* ptData,
                              const MeshDrawFrame* ptFrame, int32 isInside) {
    const D3DModelPresets* p = Presets();
    Direct3D_ApplyStateSetter(D3DGROUP_TEXTURESTAGE, p->nTexReflect, nullptr);
    Direct3D_ApplyStateSetter(D3DGROUP_RENDERSTATE, p->nLit, nullptr);
    D3DMeshDraw_Clipping(isInside);
    if (!D3DMeshDraw_BindSource(ptData)) return;
    D3DMeshDraw_SetFog(q->ptObject, ptData->ptHeader);
    // Iterates by reference because the address of the record goes into the sort entry; a copy
    // would be gone by the time it is drawn.
    for (const ModelFileRecord& r : ptData->ptHeader->tFile.atRecord) {
        if ((r.nFlags & MESHDRAW_RECORD_TRANSPARENT) && q->isSorted)
            D3DMeshDraw_AddSorted(Direct3DRender_DrawSortedRigidRecord, q->ptObject, ptInstance, ptData, &r, ptFrame, nullptr);
        else
            Direct3DRender_DrawRenderRecord(ptInstance, &r, 1, 0);
    }
}

// Like D3DMeshDraw_Rigid, with the lightmaps of the chosen detail level as a second texture. A
// level without lightmaps is drawn lit, with the stages of rigid meshes.
static void D3DMeshDraw_Lightmap(MeshDrawRequest* q, MTPVirModelInstance* ptInstance, const D3DModelData* ptData,
                                 const MeshDrawFrame* ptFrame, int32 isInside, int32 nLevel) {
    const D3DModelPresets* p = Presets();
    const std::vector<IDirect3DBaseTexture8*>& aptLightmap = q->ptObject->aptLightmap[nLevel];
    int isLightmaps = !aptLightmap.empty();
    Direct3D_ApplyStateSetter(D3DGROUP_TEXTURESTAGE, isLightmaps ? p->nTexLightmap : p->nTexReflect, nullptr);
    Direct3D_ApplyStateSetter(D3DGROUP_RENDERSTATE, isLightmaps ? p->nUnlit : p->nLit, nullptr);
    D3DMeshDraw_Clipping(isInside);
    if (!D3DMeshDraw_BindSource(ptData)) return;
    D3DMeshDraw_SetFog(q->ptObject, ptData->ptHeader);
    for (const ModelFileRecord& r : ptData->ptHeader->tFile.atRecord) {
        int isNoTexture = r.nMaterial == MESHDRAW_NO_MATERIAL;
        // With lightmaps present, a record without a material is left out altogether; without them
        // it is drawn untextured below.
        if (isLightmaps && isNoTexture) continue;
        if ((r.nFlags & MESHDRAW_RECORD_TRANSPARENT) && q->isSorted) {
            D3DMeshDraw_AddSorted(Direct3DRender_DrawSortedLightmapRecord, q->ptObject, ptInstance, ptData, &r, ptFrame,
                                  isLightmaps ? &aptLightmap : nullptr);
            continue;
        }
        if (isNoTexture) {
            Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
            Direct3D_SetTexture(nullptr, 0);
            Direct3D_DrawIndexedPrimitive(D3DPT_TRIANGLELIST, r.nFirstVertex, r.nVertices, r.nFirstIndex, r.nPrimitives);
            Stage(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
            continue;
        }
        Direct3D_SetTexture(D3DMeshDraw_MaterialTexture(ptInstance, r.nMaterial), 0);
        int isAdditive = isLightmaps && (r.nFlags & MESHDRAW_RECORD_TRANSPARENT) && (r.nFlags & MESHDRAW_RECORD_ADDITIVE) &&
                         !(r.nFlags & MESHDRAW_RECORD_ALPHATEST);
        // nReflection selects the lightmap here too; an index out of range binds none.
        if (isLightmaps) Direct3D_SetTexture(r.nReflection < aptLightmap.size() ? aptLightmap[r.nReflection] : nullptr, 1);
        // Without lightmaps the additive bit is masked out, so such a record blends as plain
        // transparent and keeps its lighting and fog. That is why isAdditive also requires
        // lightmaps.
        D3DMeshDraw_BlendByFlags(isLightmaps ? r.nFlags : (r.nFlags & ~MESHDRAW_RECORD_ADDITIVE));
        Direct3D_DrawIndexedPrimitive(D3DPT_TRIANGLELIST, r.nFirstVertex, r.nVertices, r.nFirstIndex, r.nPrimitives);
        // Lighting off and the texture alone are the lightmap presets' own values: only the fog comes back.
        if (isAdditive) State(D3DRS_FOGENABLE, (DWORD)D3DMeshDraw_GetFogSwitch());
    }
}

// Checks the model and its visibility, chooses a detail level, builds the frame and passes the
// mesh to the rigid or lightmap path. Returns 1 if it got as far as drawing and 0 if the object
// was turned down. Texture animations are applied midway, so any exit after that point must
// restore them first.
int32 Direct3DRender_DrawRigidMesh(void* pxRequest) {
    MeshDrawRequest* q = static_cast<MeshDrawRequest*>(pxRequest);
    if (!q || !q->ptObject || !TransContext_GetActive()) return 0;
    MeshDrawObject* ptObject = q->ptObject;
    LODVirModel* ptModel = ptObject->ptModel;
    if (!ptModel) {
        // An object without a model is shown with the substitute model, but not in pass 2.
        if (q->nPass == 2) return 0;
        ptModel = MTP_GetMissingVirModel();
    }
    if (!ptModel || ptModel->nLod <= 0 || !ptModel->aptLod[0] || !ptModel->aptLod[0]->ptMesh) return 0;
    int32 isInside = 0;
    // The bounds of level 0 serve for the visibility test and level selection, since the level to
    // draw is not known yet.
    const MeshHeader* ptFirst = ptModel->aptLod[0]->ptMesh->ptHeader;
    if (!q->isVisibilityKnown && !D3DMeshDraw_IsVisible(ptObject, ptFirst, &isInside)) return 0;
    int32 isFirstPerson = !ptObject->isVertexQuery;
    MeshDrawFrame tFrame;
    D3DMeshDraw_BuildFrame(ptObject, 1, &tFrame);
    int32 nLevel = 0;
    // First-person objects stay at level 0, the first one. Others use the level already chosen for
    // them or one selected by depth and scaled radius.
    if (!isFirstPerson)
        nLevel = ptObject->isLodChosen
                     ? ptObject->nChosenLod
                     : MeshDraw_SelectLod(ptModel, tFrame.vDepth, D3DMeshDraw_Radius(ptObject, ptFirst), 1.0f, 0);
    // A selected level outside the model's range means the object is not drawn.
    if (nLevel < 0 || nLevel >= ptModel->nLod) return 0;
    MTPVirModelInstance* ptInstance = ptModel->aptLod[nLevel];
    if (!ptInstance || !ptInstance->ptMesh) return 0;
    const D3DModelData* ptData = Direct3DRender_GetModelData(ptInstance->ptMesh->ptHeader);
    // Bone meshes are refused here; they have a drawing method of their own.
    if (!ptData || !ptData->ptSource || ptData->eType == MODELFILE_MESH_BONE) return 0;
    MeshDraw_ApplyTextureAnims(ptInstance);
    if (isFirstPerson) {
        if (q->nPass == 2) {
            MeshDraw_RestoreTextureAnims(ptInstance);
            return 0;
        }
        D3DMeshDraw_EnterFirstPerson();
        // Built again so that the frame belongs to the context just made active.
        D3DMeshDraw_BuildFrame(ptObject, 1, &tFrame);
        Direct3D_ApplyStateSetter(D3DGROUP_TEXTURESTAGE, Presets()->nTexReflect, nullptr);
        Stage(0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
        Stage(1, D3DTSS_MIPFILTER, D3DTEXF_NONE);
    }
    D3DMeshDraw_SetWorld(&tFrame);
    // Skipped in pass 2, so an object drawn in several passes does not queue its glows again
    // there.
    if (q->nPass != 2) D3DMeshDraw_QueueGlows(ptData->ptHeader, &tFrame, nullptr, ptObject);
    if (ptData->eType == MODELFILE_MESH_RIGID)
        D3DMeshDraw_Rigid(q, ptInstance, ptData, &tFrame, isInside);
    else
        D3DMeshDraw_Lightmap(q, ptInstance, ptData, &tFrame, isInside, nLevel);
    if (isFirstPerson) {
        // Closes the enter above. Sorted records queued meanwhile enter the context again
        // themselves when their batch is drawn.
        D3DMeshDraw_LeaveFirstPerson();
        Direct3DRender_SetTextureFilter(0);
        Direct3DRender_SetTextureFilter(1);
    }
    MeshDraw_RestoreTextureAnims(ptInstance);
    return 1;
}

/*
==============================================================================
LIGHTS, TRANSPARENCY AND HIT TINTING
==============================================================================
*/

int32 Direct3DRender_AddLightsource(void* pxRequest) {
    // Handles two kinds of request. A directional light reads six floats, vector then colour, and
    // occupies the device light nIndex; ambient light reads three colour floats and sets one
    // global state without using the index. Any other kind ends the program.
    const LightRequest* q = static_cast<const LightRequest*>(pxRequest);
    IDirect3DDevice8* ptDevice = Direct3D_GetDevice();
    if (q->nKind == 0x30000u) {
        const float* av = static_cast<const float*>(q->pxData);
        D3DLIGHT8 tLight{};
        tLight.Type = D3DLIGHT_DIRECTIONAL;
        tLight.Diffuse = D3DCOLORVALUE{av[3], av[4], av[5], 1.0f};
        // Direct3D wants the direction in which the light travels, while the request's vector
        // points towards the light, hence the signs.
        tLight.Direction = D3DVECTOR{-av[0], -av[1], -av[2]};
        ptDevice->SetLight((DWORD)q->nIndex, &tLight);
        ptDevice->LightEnable((DWORD)q->nIndex, 1);
        return 1;
    }
    if (q->nKind == 0x40000u) {
        const float* av = static_cast<const float*>(q->pxData);
        DWORD nColour = 0;
        for (int32 k = 0; k < 3; k++) {
            float v = av[k] * 255.0f;
            // Clamped before the conversion, as an out-of-range float would not fit a byte. The
            // fraction is cut off: 0.5 becomes 127. The colour (1, 0.5, 0) gives 0x00FF7F00.
            DWORD n = v > 0.0f ? (v >= 255.0f ? 255u : (DWORD)(int32)v) : 0u;
            nColour |= n << (16 - 8 * k);
        }
        ptDevice->SetRenderState(D3DRS_AMBIENT, nColour);
        return 1;
    }
    Error_FatalExit("Lightsource type not supported");
}

int32 Direct3DRender_RemoveLightsource(void* pxRequest) {
    const LightRequest* q = static_cast<const LightRequest*>(pxRequest);
    // Turns off the light in that slot; the ambient colour is not affected.
    Direct3D_GetDevice()->LightEnable((DWORD)q->nIndex, 0);
    return 1;
}

// The answer is in nResult; the return value is 1 in either case. Alpha-tested records count as
// transparent. A missing model, a level out of range or another mesh type gives 0.
int32 Direct3DRender_IsTransparent(void* pxRequest) {
    MeshTransparentRequest* q = static_cast<MeshTransparentRequest*>(pxRequest);
    q->nResult = 0;
    const LODVirModel* ptModel = q->ptObject ? q->ptObject->ptModel : nullptr;
    if (!ptModel || q->nLevel < 0 || q->nLevel >= ptModel->nLod || !ptModel->aptLod[q->nLevel] ||
        !ptModel->aptLod[q->nLevel]->ptMesh)
        return 1;
    const ModelFileMesh& tFile = ptModel->aptLod[q->nLevel]->ptMesh->ptHeader->tFile;
    if (tFile.eType != MODELFILE_MESH_RIGID && tFile.eType != MODELFILE_MESH_LIGHTMAP) return 1;
    for (const ModelFileRecord& r : tFile.atRecord)
        if (r.nFlags & (MESHDRAW_RECORD_TRANSPARENT | MESHDRAW_RECORD_ALPHATEST)) q->nResult = 1;
    return 1;
}

// Colours the vertices of one bone near a hit and returns how many were reached. tHit must be
// relative to the object's position, since only the orientation is undone here. The colours stay
// in the object until something else changes them.
int32 Direct3DRender_TintHitVertices(void* pxRequest) {
    MeshHitRequest* q = static_cast<MeshHitRequest*>(pxRequest);
    MeshDrawObject* ptObject = q->ptObject;
    LODVirModel* ptModel = ptObject ? ptObject->ptModel : nullptr;
    if (!ptModel || ptModel->nLod <= 0 || !ptModel->aptLod[0] || !ptModel->aptLod[0]->ptMesh) return 0;
    const D3DModelData* ptData = Direct3DRender_GetModelData(ptModel->aptLod[0]->ptMesh->ptHeader);
    if (!ptData || !ptData->ptBone || q->nBone < 0 || q->nBone >= ptObject->nBones ||
        (size_t)q->nBone >= ptModel->atBoneVertexList.size())
        return 0;
    // Into the object's frame (transpose of the orientation), then the bone's rest frame.
    const float* o = ptObject->tOrientation.avM;
    float tObject[3];
    for (int32 k = 0; k < 3; k++) tObject[k] = o[k] * q->tHit[0] + o[3 + k] * q->tHit[1] + o[6 + k] * q->tHit[2];
    const MeshBoneTransform& b = ptObject->atBone[q->nBone];
    // Reverses the bone's pose: subtract its translation, turn back with the transposed rotation,
    // then add the bone's rest position. The result can be compared directly with the unposed skin
    // vertices, so no vertex has to be transformed.
    float d[3] = {tObject[0] - b.tTranslation[0], tObject[1] - b.tTranslation[1], tObject[2] - b.tTranslation[2]};
    float tRest[3];
    for (int32 k = 0; k < 3; k++)
        tRest[k] = b.tRotation[k] * d[0] + b.tRotation[3 + k] * d[1] + b.tRotation[6 + k] * d[2] +
                   ptData->ptBone->avBonePosition[3 * (size_t)q->nBone + (size_t)k];
    int32 nTinted = 0;
    // Looks only at vertices listed for the hit bone, so a nearby limb that belongs to another
    // bone is not coloured by this list.
    for (uint16 v : ptModel->atBoneVertexList[(size_t)q->nBone]) {
        // The colour array is sized from the current model; a vertex beyond it is not tinted.
        if (v >= ptObject->anVertexColour.size() || v >= ptData->ptBone->atSkinVertices.size()) continue;
        const float* p = ptData->ptBone->atSkinVertices[v].tPosition;
        if (fabsf(p[0] - tRest[0]) <= MESHDRAW_HIT_REACH && fabsf(p[1] - tRest[1]) <= MESHDRAW_HIT_REACH &&
            fabsf(p[2] - tRest[2]) <= MESHDRAW_HIT_REACH) {
            ptObject->anVertexColour[v] = MESHDRAW_HIT_COLOUR;
            nTinted++;
        }
    }
    return nTinted;
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/

int32 Direct3DRender_DrawBoneMesh(void* pxRequest);
int32 Direct3DRender_DrawSplineMesh(void* pxRequest);

// Enters the drawing, transparency, tinting and light methods into the render mode's table and
// resets the batching state. The batch pointers are dropped without a flush, so no batch may be
// open at this point.
void Direct3DMeshDraw_Register(int32 nMode) {
    const MeshMethodIds* ptIds = MeshMethods_GetIds();
    struct {
        int32 nMethod;
        RenderMethod pfMethod;
    } atMethods[] = {
        {ptIds->nDrawRigidMesh, Direct3DRender_DrawRigidMesh},   {ptIds->nDrawBoneMesh, Direct3DRender_DrawBoneMesh},
        {ptIds->nDrawSplineMesh, Direct3DRender_DrawSplineMesh}, {ptIds->nIsTransparent, Direct3DRender_IsTransparent},
        {ptIds->nTintHitVertices, Direct3DRender_TintHitVertices},
        {Lightsource_GetAddMethod(), Direct3DRender_AddLightsource},
        {Lightsource_GetRemoveMethod(), Direct3DRender_RemoveLightsource},
    };
    // A negative mode means there is nothing to register with, and the shared state is left as it
    // was. Methods with a negative id are skipped one by one below.
    if (nMode < 0) return;
    for (const auto& t : atMethods)
        if (t.nMethod >= 0) RenderMode_SetMethod(nMode, t.nMethod, t.pfMethod);
    // Cleared states are marked invalid, so the first sorted record cannot be taken for a
    // continuation of an earlier one.
    meshdraw.atState[0] = meshdraw.atState[1] = D3DSortedBatchState{};
    meshdraw.nCurrent = 0;
    meshdraw.ptSortedBatch = meshdraw.ptLightmapBatch = nullptr;
    meshdraw.nFirstPersonDepth = 0;
}
