// Light probes for the terrain's and the forest's baked light: a hemicube rendered at a point,
// read back one call later and reduced with form factors to one colour. Called by the terrain
// lightmap step and the forest's light calculation between Lightmap_BeginGather and
// Lightmap_EndGather. Invariant: at most one probe is pending, and its result pointer is written
// exactly once (by the next GatherAt or by EndGather).
#include "environment/lightmapgather.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/colour.h"
#include "base/objectvector.h"
#include "app/taskfiles.h"
#include "environment/dirlight.h"
#include "environment/forest.h"
#include "environment/globallight.h"
#include "environment/lightmap.h"
#include "environment/terrainedit.h"
#include "platform/win32/win32_system.h"
#include "render/d3d/d3dmeshdraw.h"
#include "render/d3d/d3dmodel.h"
#include "render/d3d/d3dsplinemesh.h"
#include "render/d3d/d3dstate.h"
#include "render/d3d/direct3d.h"
#include "render/display.h"
#include "render/modelfile.h"
#include "render/transcontext.h"
#include "task/qtask.h"
#include "world/editorrigidobj.h"
#include "world/modelobj.h"
#include "world/rigidmodelobj.h"
#include "world/sector.h"
#include "world/splineobjsegment.h"
#include "world/worldslots.h"

// One metre in render units: the sun disc's distance and the fog's scale.
#define LIGHTMAP_METRE_RENDER (4096.0f * TRANSCONTEXT_RENDER_SCALE)
// Cosine of half the 90 degrees a face spans. It turns a plane expression such as x + z into a
// true distance, which Lightmap_CullObject can compare with a radius.
#define LIGHTMAP_COS45 0.70710678f
// The emission strength of a record, 0 for none. It is read only on lightmapped meshes; the draw
// handler takes other meshes as not self-lit.
#define LIGHTMAP_RECORD_SELFLIT_BYTE(r) ((r).nByte1)

// Must match the vertex format D3DFVF_XYZ | D3DFVF_DIFFUSE that Lightmap_DrawSun selects: three
// floats, then a packed colour, with nothing between them.
struct LightmapSunVertex {
    float x, y, z;
    uint32 nColour;
};

// There is one gathering at a time, so its whole state sits here. The events and side rotations
// last from Lightmap_Init to Lightmap_Shutdown; most of the rest is set by Lightmap_BeginGather or
// by each face as it is drawn.
static struct {
    uint16 eDraw, eEnumerate;
    int isEventsMade;
    Matrix3 atSide[4];  // T0 .. T3
    // The gathering.
    int isActive;
    float avAmbient[3];
    int32 n;
    float vIntensity, vGamma, vFadeout, vSunRadius;
    // Borrowed from the caller, like avSide. The weights are read when a probe is resolved, so the
    // buffer must outlive Lightmap_EndGather.
    const float* avFront;
    const float* avSide;
    float vNormalisation;
    // At least 1. The sun and the self-lit surfaces are drawn darker by this factor to fit 8 bits
    // a channel, and Lightmap_ResolveFaces multiplies it back in.
    float vEmissionScale;
    float avSun[3];  // 0..255
    int isSun;
    Vector3 tSunDirection;
    int32 nWord;
    Hemicube tHemicube;
    // Where the pending probe's colour goes. The caller's variable must stay valid until the next
    // Lightmap_GatherAt or Lightmap_EndGather writes it.
    uint32* pnPending;
    int isPending;
    // Plain task pointers, collected once per gathering and used again for each face, so a
    // collected task must not be deleted before Lightmap_EndGather.
    QObjectVector* ptObjects;
    // The device hands out this surface and the depth surface with a reference added;
    // Lightmap_EndGather gives both references back.
    IDirect3DSurface8* ptSavedTarget;
    IDirect3DSurface8* ptSavedDepth;
    int isSavedContext;
    TransContext tSavedContext;
    Vector3d tPosition;
    Matrix3 tOrientation;  // the current face's
    // Lightmap_SetFaceView compares a side face with this to find which of its edges borders the
    // front face.
    Matrix3 tFront;        // the current probe's front face
    Vector3d atSunPoint[LIGHTMAP_SUN_POINTS];
    // The current face's view: cone values and the view-space directions to the sun points.
    float avCone[4];
    // Compared with object spheres in Lightmap_TouchesSunLine. The values mean something only
    // while isSun is set.
    float aavSunLine[LIGHTMAP_SUN_POINTS][3];
} lightmapgather;

/*
==============================================================================
EVENTS AND HANDLERS
==============================================================================
*/

uint16 Lightmap_GetDrawEvent(void) { return lightmapgather.eDraw; }
uint16 Lightmap_GetEnumerateEvent(void) { return lightmapgather.eEnumerate; }
int Lightmap_IsGathering(void) { return lightmapgather.isActive; }
float Lightmap_GetEmissionScale(void) { return lightmapgather.isActive ? lightmapgather.vEmissionScale : 1.0f; }

// Linked to the base task type, so a task without a handler of its own is not collected but still
// passes the walk on to its children.
static void Lightmap_EnumerateChildren(QTask* ptQTask, void* pxContext) {
    for (QTask* c = QTask_GetFirstChild(ptQTask); c; c = QTask_GetNextSibling(c))
        QTask_TriggerQTaskEvent(c, lightmapgather.eEnumerate, pxContext);
}

static void Lightmap_EnumerateChildrenOf(QTask* ptParent, LightmapGatherContext* ptContext) {
    if (ptParent) Lightmap_EnumerateChildren(ptParent, ptContext);
}

// Everything attached to or inside a collected object is collected with it (force 1).
static void RigidDynCubeObj_EnumerateLightmapHandler(QTask* ptQTask, void* pxContext) {
    LightmapGatherContext* ptContext = static_cast<LightmapGatherContext*>(pxContext);
    RigidDynCubeObj* ptObject = reinterpret_cast<RigidDynCubeObj*>(ptQTask);
    ModelObj* m = &ptObject->tModelObj;
    // An unregistered object is left out when the walk meets it by itself, but goes in when
    // something that holds it has been reached.
    if (DynCubeObj_IsRegistered(&m->tDynCubeObj) || ptContext->isForce)
        *static_cast<QTask**>(QObjectVector_Add(ptContext->ptObjects)) = ptQTask;
    // A second context on the same vector, so that force applies below this object's containers
    // and does not leak to its siblings through the caller's context.
    LightmapGatherContext tForced = {ptContext->ptObjects, 1};
    Lightmap_EnumerateChildrenOf(m->ptMagicObjContainer, &tForced);
    if (SectorObject_GetType() != QTASK_TYPE_UNDEFINED &&
        QTask_IsQTaskTypeDerived(QTask_GetType(ptQTask), SectorObject_GetType()))
        Lightmap_EnumerateChildrenOf(reinterpret_cast<SectorObject*>(ptQTask)->ptInteriorContainer, &tForced);
    // Ordinary children keep the force value this object was given, unlike the contents of the two
    // containers above.
    Lightmap_EnumerateChildren(ptQTask, ptContext);
}

static void Lightmap_SetStage(DWORD nStage, D3DTEXTURESTAGESTATETYPE eState, DWORD nValue) {
    Direct3D_GetDevice()->SetTextureStageState(nStage, eState, nValue);
}
static void Lightmap_SetState(D3DRENDERSTATETYPE eState, DWORD nValue) {
    Direct3D_GetDevice()->SetRenderState(eState, nValue);
}

// A material's texture factor and colour operation for one pass.
static void Lightmap_SetFactor(uint32 nFactor, DWORD nColourOp) {
    Lightmap_SetState(D3DRS_TEXTUREFACTOR, nFactor);
    Lightmap_SetStage(0, D3DTSS_COLOROP, nColourOp);
}

// Rounds to nearest and stays within 1 to 255. Emission 200 at scale 2.5 gives 80; emission 1 at
// scale 4 gives 0.75, cut to 0 and raised to 1, so a self-lit surface never turns black here.
int32 Lightmap_GetEmissionGrey(int32 nEmission, float vEmissionScale) {
    if (vEmissionScale < 1.0f) vEmissionScale = 1.0f;
    int32 g = Q_TruncToInt((double)nEmission / vEmissionScale + 0.5);
    return std::min(255, std::max(1, g));
}

// The leading opaque, textured, not self-lit records whose index ranges follow one another: one
// draw call. Returns how many records it covered.
static size_t Lightmap_DrawOpaqueBatch(const ModelFileMesh* ptMesh, int isLightmapped) {
    const std::vector<ModelFileRecord>& at = ptMesh->atRecord;
    size_t nLead = 0;
    // nMin and nMax become the vertex range of the whole batch. nMax is one past the last vertex,
    // so records covering vertices 0 to 99 and 80 to 149 give 0 and 150, a count of 150.
    uint32 nMin = 0xFFFFFFFFu, nMax = 0, nPrimitives = 0;
    for (; nLead < at.size(); nLead++) {
        const ModelFileRecord& r = at[nLead];
        if ((r.nFlags & MESHDRAW_RECORD_TRANSPARENT) || r.nMaterial == MESHDRAW_NO_MATERIAL) break;
        if (isLightmapped && LIGHTMAP_RECORD_SELFLIT_BYTE(r)) break;
        // A gap in the index ranges ends the batch: one call draws one contiguous range.
        if (nLead > 0 && r.nFirstIndex != at[0].nFirstIndex + 3 * nPrimitives) break;
        nMin = std::min<uint32>(nMin, r.nFirstVertex);
        nMax = std::max<uint32>(nMax, (uint32)r.nFirstVertex + r.nVertices);
        // Three indices per triangle: if the first record starts at index 30 and has 10 triangles,
        // the next must start at 60 to stay in the batch.
        nPrimitives += r.nPrimitives;
    }
    if (nLead == 0) return 0;
    // Texture off: the colour is the factor and the alpha the vertex's (opaque); no argument
    // names the missing texture, which would end the stage cascade on the device.
    Direct3D_SetTexture(nullptr, 0);
    // SELECTARG2 picks COLORARG2, which Lightmap_SetDrawStates has set to the texture factor. With
    // factor 0 the batch comes out black.
    Lightmap_SetFactor(0, D3DTOP_SELECTARG2);
    Lightmap_SetStage(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    Lightmap_SetStage(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    Lightmap_SetStage(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    Lightmap_SetStage(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    Direct3D_DrawIndexedPrimitive(D3DPT_TRIANGLELIST, nMin, nMax - nMin, at[0].nFirstIndex, nPrimitives);
    // Puts the arguments back for Lightmap_DrawRecord, which relies on the texture being argument
    // 1. The colour operation needs no reset, since that function sets it for each record.
    Lightmap_SetStage(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    Lightmap_SetStage(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    Lightmap_SetStage(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    // The caller resumes its record loop at this index, so the batched records are not drawn
    // twice.
    return nLead;
}

static void Lightmap_DrawRecord(const MTPVirModelInstance* ptInstance, const ModelFileRecord& r, uint32 nFactor,
                                DWORD nColourOp) {
    // The factor supplies the colour: black for blockers, grey for self-lit surfaces. The alpha
    // still comes from the texture, so cut-outs and transparency keep their shape.
    Lightmap_SetFactor(nFactor, nColourOp);
    int isAlphaTest = (r.nFlags & MESHDRAW_RECORD_ALPHATEST) != 0;
    int isBlend = (r.nFlags & MESHDRAW_RECORD_TRANSPARENT) != 0;
    // The alpha function is GREATER, so texels with alpha 64 or less are dropped here, against
    // only alpha 0 for other records. The reference goes back to 0 after the draw.
    if (isAlphaTest) Lightmap_SetState(D3DRS_ALPHAREF, 0x40);
    if (isBlend) Lightmap_SetState(D3DRS_ALPHABLENDENABLE, 1);
    Direct3D_SetTexture(D3DMeshDraw_MaterialTexture(ptInstance, r.nMaterial), 0);
    Direct3D_DrawIndexedPrimitive(D3DPT_TRIANGLELIST, r.nFirstVertex, r.nVertices, r.nFirstIndex, r.nPrimitives);
    if (isAlphaTest) Lightmap_SetState(D3DRS_ALPHAREF, 0);
    if (isBlend) Lightmap_SetState(D3DRS_ALPHABLENDENABLE, 0);
}

// Occluders black, transparent surfaces their alpha shape in black, self-lit surfaces in a grey
// proportional to their emission. A spline segment draws its model bent along its curve: its
// vertices are bent into the driver's stream as its view drawing bends them, and its sphere is
// the bent centre's with the segment's own radius.
static void RigidDynCubeObj_DrawLightmapHandler(QTask* ptQTask, void* pxContext) {
    const LightmapDrawContext* q = static_cast<const LightmapDrawContext*>(pxContext);
    RigidDynCubeObj* ptObject = reinterpret_cast<RigidDynCubeObj*>(ptQTask);
    ModelObj* m = &ptObject->tModelObj;
    SplineObjSegment* ptSegment = nullptr;
    if (SplineObjSegment_GetType() != QTASK_TYPE_UNDEFINED &&
        QTask_IsQTaskTypeDerived(QTask_GetType(ptQTask), SplineObjSegment_GetType())) {
        ptSegment = reinterpret_cast<SplineObjSegment*>(ptQTask);
        // A segment without its drawn spline has no curve to bend the vertices along.
        if (!ptSegment->ptDrawn) return;
    }
    // The level of detail is checked against both the fixed array size and the model's own count
    // before it is used as an index.
    if (!m->ptModel || q->iLod < 0 || q->iLod >= MTP_MAX_LOD || q->iLod >= m->ptModel->nLod) return;
    MTPVirModelInstance* ptInstance = m->ptModel->aptLod[q->iLod];
    if (!ptInstance || !ptInstance->ptMesh || !ptInstance->ptMesh->ptHeader) return;
    const MeshHeader* ptHeader = ptInstance->ptMesh->ptHeader;
    const ModelFileMesh* ptMesh = &ptHeader->tFile;
    if (ptMesh->eType != MODELFILE_MESH_RIGID && ptMesh->eType != MODELFILE_MESH_LIGHTMAP) return;
    const D3DModelData* ptData = Direct3DRender_GetModelData(ptHeader);
    if (!ptData || !ptData->ptIndexBuffer) return;
    // A rigid object is drawn from its static vertex buffer, while a segment needs the vertices in
    // memory to bend them. Each is skipped when its own source is absent.
    if (!ptSegment && (!ptData->ptSource || !ptData->ptSource->ptStaticBuffer || !ptData->ptSource->ptStaticBuffer->ptVB))
        return;
    if (ptSegment && ptData->avVertices.empty()) return;
    // Cull by the bounding sphere in the face's view space (world units).
    const Vector3d& p = m->tDynCubeObj.tQObj.tPosition;
    const float* R = m->tOrientation.avM;
    const float* c = ptMesh->tSphereCentre;
    double ad[3];
    float vRadius;
    if (ptSegment) {
        Vector3 tCentre{c[0], c[1], c[2]}, tBent;
        SplineObjSegment_GetLocalPoint(&tCentre, ptSegment, &tBent);
        ad[0] = tBent.vX, ad[1] = tBent.vY, ad[2] = tBent.vZ;
        vRadius = ptSegment->vRadius;
    } else {
        for (int i = 0; i < 3; i++)
            ad[i] = R[3 * i] * c[0] * m->vScale.vX + R[3 * i + 1] * c[1] * m->vScale.vY + R[3 * i + 2] * c[2] * m->vScale.vZ;
        // The largest axis scale keeps the sphere big enough under uneven scaling: radius 100 with
        // scales 1, 2 and 0.5 becomes 200.
        float vScaleMax = std::max(std::fabs(m->vScale.vX), std::max(std::fabs(m->vScale.vY), std::fabs(m->vScale.vZ)));
        vRadius = ptMesh->vRadius * vScaleMax;
    }
    // The two positions are subtracted in double precision, and only the small difference becomes
    // float, which keeps accuracy far from the world's origin.
    ad[0] += p.vX - q->adPosition[0], ad[1] += p.vY - q->adPosition[1], ad[2] += p.vZ - q->adPosition[2];
    const float* V = q->tOrientation.avM;
    float av[3];
    // Dot products with the columns of the face's orientation, its right, down and forward axes,
    // take the offset from world to view space.
    for (int j = 0; j < 3; j++) av[j] = (float)(ad[0] * V[j] + ad[1] * V[3 + j] + ad[2] * V[6 + j]);
    if (Lightmap_CullObject(av[0], av[1], av[2], vRadius)) return;
    // World transform: scaled orientation, translated by the offset from the gather position; the
    // bent vertices of a segment are already turned and stretched, in world units.
    Matrix3 tScaled = m->tOrientation;
    // The factors multiply the columns of the orientation, so the model is scaled along its own
    // axes first and then turned.
    const float avScale[3] = {m->vScale.vX * TRANSCONTEXT_RENDER_SCALE, m->vScale.vY * TRANSCONTEXT_RENDER_SCALE,
                              m->vScale.vZ * TRANSCONTEXT_RENDER_SCALE};
    if (ptSegment)
        Matrix3_Diagonal(&tScaled, TRANSCONTEXT_RENDER_SCALE, TRANSCONTEXT_RENDER_SCALE, TRANSCONTEXT_RENDER_SCALE);
    else
        for (int r = 0; r < 3; r++)
            for (int k = 0; k < 3; k++) tScaled.avM[3 * r + k] *= avScale[k];
    // Positions are relative to the probe because Lightmap_SetFaceView builds a view without
    // translation; the eye is always at the origin.
    Vector3 tOffset = {(float)((p.vX - q->adPosition[0]) * TRANSCONTEXT_RENDER_SCALE),
                       (float)((p.vY - q->adPosition[1]) * TRANSCONTEXT_RENDER_SCALE),
                       (float)((p.vZ - q->adPosition[2]) * TRANSCONTEXT_RENDER_SCALE)};
    D3DMATRIX tWorld;
    Direct3D_ConvertMatrix(&tWorld, &tOffset, &tScaled);
    IDirect3DDevice8* ptDevice = Direct3D_GetDevice();
    ptDevice->SetTransform(D3DTS_WORLD, &tWorld);
    int isLightmapped = ptMesh->eType == MODELFILE_MESH_LIGHTMAP;
    if (ptSegment) {
        MeshDrawObject* ptDrawn = RigidDynCubeObj_GetDrawObject(ptObject);
        // The bending reads the curve from the draw object, so it has to be attached before the
        // vertices are bound.
        ptDrawn->ptSpline = ptSegment->ptDrawn;
        if (!Direct3DRender_BindBentVertices(ptData, ptDrawn)) return;
    } else {
        const VertexSource* s = ptData->ptSource;
        Direct3D_SetStreamSource(0, s->ptStaticBuffer->ptVB, (UINT)s->ptStaticBuffer->nStride);
        Direct3D_SetIndices(ptData->ptIndexBuffer, s->nBaseVertex);
        Direct3D_SetVertexShader(s->ptStaticBuffer->tDesc.FVF);
    }
    // The batch belongs to the opaque pass. In the alpha pass the loop starts at record 0, because
    // a transparent record may come first.
    size_t nFirst = q->isOpaque ? Lightmap_DrawOpaqueBatch(ptMesh, isLightmapped) : 0;
    float vScale = Lightmap_GetEmissionScale();
    for (size_t i = nFirst; i < ptMesh->atRecord.size(); i++) {
        const ModelFileRecord& r = ptMesh->atRecord[i];
        if (r.nMaterial == MESHDRAW_NO_MATERIAL) continue;
        int32 e = isLightmapped ? LIGHTMAP_RECORD_SELFLIT_BYTE(r) : 0;
        int isTransparent = (r.nFlags & MESHDRAW_RECORD_TRANSPARENT) != 0;
        // Emission is tested first, so a self-lit record that is also transparent is drawn once,
        // in the first pass, and the alpha branch passes over it.
        if (q->isEmissive && e) {
            uint32 g = (uint32)Lightmap_GetEmissionGrey(e, vScale);
            // Full alpha with the grey in all three channels: a grey of 80 (0x50) gives the factor
            // 0xFF505050, which then tints the texture.
            Lightmap_DrawRecord(ptInstance, r, 0xFF000000u | g << 16 | g << 8 | g, D3DTOP_MODULATE);
        } else if (q->isAlpha && isTransparent && !e) {
            // Modulating by black leaves no colour but keeps the texture's alpha, so blending dims
            // what lies behind in proportion to that alpha.
            Lightmap_DrawRecord(ptInstance, r, 0xFF000000u, D3DTOP_MODULATE);
        } else if (q->isOpaque && !isTransparent && !e) {
            // Picks up the opaque records the batch did not reach, for example those behind a gap
            // in the index ranges or after a transparent record.
            Lightmap_DrawRecord(ptInstance, r, 0, D3DTOP_SELECTARG2);
        }
    }
}

// Tk = R(0, k pi/2, 0) applied to the rotation by 90 degrees about x.
static void Lightmap_BuildSideRotations(void) {
    // Read by columns, as the face view does, the forward axis is (0, -1, 0) and the down axis (0,
    // 0, 1): the face looks sideways, with the front direction along its down axis.
    Matrix3 tX90 = {{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f}, 0};
    for (int k = 0; k < 4; k++) {
        // The four quarter turns, 0, 90, 180 and 270 degrees, spread the side faces around the
        // front axis.
        Math_MatrixRotateByAngles(&lightmapgather.atSide[k], &tX90, 0.0f, (float)(k * M_PI / 2.0), 0.0f);
        lightmapgather.atSide[k].nCount = 0;
    }
}

// The terrain's light calculation: a gathering per step with the ambient colour of the level's
// global light, and per texel a probe looking along the ground's normal (the result arrives with
// the next probe or the end of the gathering, as every probe's does).
static void Lightmap_BeginTerrainGather(QTask* ptRoot, float vIntensity, float vGamma, float vFadeout, float vSoftness,
                                        void* pxBuffer) {
    // Without a buffer no gathering starts, and the probes and the end call that follow return at
    // once because isActive is still 0.
    LightmapBuffer* ptBuffer = static_cast<LightmapBuffer*>(pxBuffer);
    float avAmbient[3] = {1.0f, 1.0f, 1.0f};
    GlobalLight_GetAmbientColour(avAmbient);
    if (ptBuffer)
        Lightmap_BeginGather(avAmbient, LIGHTMAP_PROBE_RESOLUTION, ptRoot, vIntensity, vGamma, vFadeout, vSoftness,
                             ptBuffer->avFront.data(), ptBuffer->avSide.data(), 1, nullptr);
}
static void Lightmap_GatherTerrainTexel(const Vector3d* ptPoint, const Vector3* ptNormal, uint32* pnResult) {
    // The normal becomes the forward axis, so the front face looks straight out of the ground and
    // the side faces cover the directions down to the horizon.
    Matrix3 tOrientation;
    Math_MatrixFromDirection(&tOrientation, ptNormal);
    Lightmap_GatherAt(&tOrientation, pnResult, ptPoint);
}

// The world's lightmapped models sample their lightmaps and bind their pages through these.
static const WorldSlots lightmapgather_tWorldSlots = [] {
    WorldSlots t{};
    t.pfSampleLightmap = Lightmap_SampleItem;
    t.pfGetLightmapPage = Lightmap_GetItemPage;
    return t;
}();

void Lightmap_Init(void) {
    World_InstallSlots(&lightmapgather_tWorldSlots);
    // The events have to exist before the handlers below can be linked to them.
    lightmapgather.eDraw = QTask_NewQTaskEvent(QTask_GetBaseType(), "DrawLightmap");
    lightmapgather.eEnumerate = QTask_NewQTaskEvent(QTask_GetBaseType(), "EnumerateLightmap");
    lightmapgather.isEventsMade = 1;
    QTask_LinkQTaskEventHandler(QTask_GetBaseType(), lightmapgather.eEnumerate, Lightmap_EnumerateChildren, __FILE__,
                                __LINE__);
    // The object type must be registered before this call. If it is not, the two handlers are not
    // linked and no rigid object is collected.
    if (RigidDynCubeObj_GetType() != QTASK_TYPE_UNDEFINED) {
        QTask_LinkQTaskEventHandler(RigidDynCubeObj_GetType(), lightmapgather.eEnumerate,
                                    RigidDynCubeObj_EnumerateLightmapHandler, __FILE__, __LINE__);
        QTask_LinkQTaskEventHandler(RigidDynCubeObj_GetType(), lightmapgather.eDraw, RigidDynCubeObj_DrawLightmapHandler,
                                    __FILE__, __LINE__);
    }
    Lightmap_BuildSideRotations();
    Forest_SetLightProbe(Lightmap_GatherPoints);
    TerrainLightGatherSlots tTerrain = {Lightmap_BeginTerrainGather, Lightmap_GatherTerrainTexel, Lightmap_EndGather};
    Terrain_SetLightGatherSlots(&tTerrain);
}

void Lightmap_Shutdown(void) {
    World_RemoveSlots(&lightmapgather_tWorldSlots);
    // Makes a second call, or a call without Lightmap_Init, leave the events alone.
    if (!lightmapgather.isEventsMade) return;
    // The forest and the terrain lose their way in before the events go, so neither can start a
    // gathering with deleted event ids.
    Forest_SetLightProbe(nullptr);
    Terrain_SetLightGatherSlots(nullptr);
    QTask_DeleteEvent(lightmapgather.eEnumerate);
    QTask_DeleteEvent(lightmapgather.eDraw);
    lightmapgather.isEventsMade = 0;
}

/*
==============================================================================
THE MATHS
==============================================================================
*/

float Lightmap_GetNormalisation(int32 n, float vSunRadius) {
    // Adds up the form factors of the sun disc on a plane at distance 1 spanning -1 to 1, sampled
    // four times as finely as the front face, and returns the reciprocal. For a finely sampled
    // disc of radius R the sum is close to R² / (1 + R²): radius 0.18 gives about 0.0314 and so a
    // result near 32.
    const int32 N = 4 * n;
    const double vHalf = N / 2.0, vPixel = (2.0 / N) * (2.0 / N);
    double vSum = 0.0;
    for (int32 j = 0; j < N; j++)
        for (int32 i = 0; i < N; i++) {
            // Coordinates of the sample's centre. With n = 2 there are 8 samples across, and the
            // first lies at (0 - 4 + 0.5) / 4 = -0.875.
            double x = (i - vHalf + 0.5) / vHalf, y = (j - vHalf + 0.5) / vHalf;
            if (std::sqrt(x * x + y * y) >= vSunRadius) continue;
            double r = x * x + y * y + 1.0;
            // The area of the sample times 1 / (pi (1 + x² + y²)²), the share of light that a
            // patch of this plane sends to a surface facing it.
            vSum += vPixel / (M_PI * r * r);
        }
    // A disc too small to cover one sample draws no pixel either: no sun light, not a division by 0.
    return vSum > 0.0 ? (float)(1.0 / vSum) : 0.0f;
}

// V of the colour's HSV taken through pfValue; greys keep hue -1 as the conversion wants.
static void Lightmap_MapValue(float* av, float (*pfValue)(float, float), float vParameter) {
    // Working on V alone changes the brightness and leaves hue and saturation as they were, so a
    // coloured light keeps its tint.
    Vector3 tRgb = {av[0], av[1], av[2]}, tHsv;
    Math_ColorRgbToHsv(&tHsv, &tRgb);
    tHsv.vZ = pfValue(tHsv.vZ, vParameter);
    Math_ColorHsvToRgb(&tRgb, &tHsv);
    av[0] = tRgb.vX, av[1] = tRgb.vY, av[2] = tRgb.vZ;
}
// 1.25 and 0.8 cancel, so a value of 0.8 stays 0.8 for any exponent. With exponent 2, 0.4 becomes
// 0.5² x 0.8 = 0.2. Exponents g and 1 / g undo each other, which the sun colour relies on.
static float Lightmap_GammaValue(float v, float vExponent) { return std::pow(1.25f * v, vExponent) * 0.8f; }
// The second parameter is unused; it is there to fit the function pointer of Lightmap_MapValue.
static float Lightmap_CapValue(float v, float) { return std::min(v, 1.0f); }

// Works out the disc colour that brings an unblocked sun straight ahead back to about avColour in
// Lightmap_ResolveFaces. Grey 0.8 with gamma 2, normalisation 32 and intensity 2 becomes 0.8 x 16
// = 12.8, drawn as 255 with scale 12.8. The disc's form factors of 1/32, times 12.8 and 2, give
// 0.8 again.
void Lightmap_GetSunColour(const float* avColour, float vGamma, float vNormalisation, float vIntensity, float* avOut,
                           float* pvScale) {
    float av[3] = {avColour[0], avColour[1], avColour[2]};
    // A gamma or intensity of 0 or less would divide by zero: the sun then adds nothing.
    if (!(vGamma > 0.0f) || !(vIntensity > 0.0f)) {
        // The negated comparisons in the condition also send a NaN gamma or intensity here.
        avOut[0] = avOut[1] = avOut[2] = 0.0f;
        *pvScale = 1.0f;
        return;
    }
    Lightmap_MapValue(av, Lightmap_GammaValue, 1.0f / vGamma);
    // Starting at 1 means a dim sun is never brightened; the scale only grows when a channel
    // exceeds 1.
    float vScale = 1.0f;
    for (float& v : av) {
        v *= vNormalisation / vIntensity;
        vScale = std::max(vScale, v);
    }
    // One divisor for the three channels keeps the hue: 4, 2 and 1 have scale 4 and become 255,
    // 127.5 and 63.75. The fractions are kept for Lightmap_GetSunTriangleColour.
    for (int c = 0; c < 3; c++) avOut[c] = std::min(av[c] / vScale, 1.0f) * 255.0f;
    *pvScale = vScale;
}

// Reduces five faces to one 0xFFRRGGBB colour: a sum weighted by form factors, then emission scale
// and intensity, gamma, the mean with the ambient colour, and a cap. Changing this order breaks
// the match with Lightmap_GetSunColour, which runs the first steps backwards.
uint32 Lightmap_ResolveFaces(const uint8* const* apnPixels, const int32* anPitch, int32 n, const float* avFront,
                             const float* avSide, float vEmissionScale, float vIntensity, float vGamma,
                             const float* avAmbient) {
    double ad[3] = {0.0, 0.0, 0.0};
    for (int32 f = 0; f < LIGHTMAP_FACES; f++) {
        // A face that could not be made or locked adds nothing, as if it were black; the remaining
        // weights are not raised to make up for it.
        if (!apnPixels[f]) continue;
        const int32 nRows = f == 0 ? n : n / 2;
        // One table serves all four side faces, so each must be rendered with the edge next to the
        // front face in its top row. Lightmap_SetFaceView sees to that.
        const float* avWeight = f == 0 ? avFront : avSide;
        for (int32 y = 0; y < nRows; y++) {
            // Rows are found by the locked pitch, which may be larger than 4 x n bytes.
            const uint8* pn = apnPixels[f] + (size_t)y * (size_t)anPitch[f];
            for (int32 x = 0; x < n; x++) {
                double w = avWeight[(size_t)y * (size_t)n + (size_t)x] / 255.0;
                // An X8R8G8B8 pixel lies in memory as blue, green, red, unused, so red is at
                // offset 2.
                ad[0] += w * pn[4 * x + 2];
                ad[1] += w * pn[4 * x + 1];
                ad[2] += w * pn[4 * x + 0];
            }
        }
    }
    float av[3];
    for (int c = 0; c < 3; c++) av[c] = (float)(ad[c] * vEmissionScale * vIntensity);
    Lightmap_MapValue(av, Lightmap_GammaValue, vGamma);
    // The mean, not the sum: no gathered light under an ambient of 1 gives 0.5, stored as 127.
    for (int c = 0; c < 3; c++) av[c] = (av[c] + avAmbient[c]) * 0.5f;
    // Capping V scales the channels together and keeps the hue: (1.5, 0.75, 0) becomes (1, 0.5,
    // 0), where a cap per channel would give (1, 0.75, 0).
    Lightmap_MapValue(av, Lightmap_CapValue, 0.0f);
    uint32 nColour = 0xFF000000u;
    for (int c = 0; c < 3; c++) {
        float v = std::max(0.0f, std::min(av[c], 1.0f));
        // Truncates to 8 bits and shifts red by 16, green by 8 and blue by 0.
        nColour |= (uint32)Q_TruncToInt(v * 255.0f) << (16 - 8 * c);
    }
    return nColour;
}

// Spreads the fraction of a channel over groups of eight triangles, so the disc's average is finer
// than one 8-bit step.
uint32 Lightmap_GetSunTriangleColour(const float* avSun, int32 k) {
    uint32 nColour = 0xFF000000u;
    for (int c = 0; c < 3; c++) {
        float v = std::max(0.0f, std::min(avSun[c], 255.0f));
        int32 nWhole = Q_TruncToInt(std::floor(v));
        // For 100.5 the steps 0, 0.125, 0.25 and 0.375 lie below the fraction, so triangles 0 to 3
        // of a group get 101 and 4 to 7 get 100.
        if ((float)(k % 8) / 8.0f < v - (float)nWhole) nWhole++;
        nColour |= (uint32)std::min(nWhole, 255) << (16 - 8 * c);
    }
    return nColour;
}

// Tells whether a sphere in view space reaches a line from the eye to one of the sun points. The
// lines count as endless in both directions, so a sphere behind the eye can match too; that costs
// a needless draw but loses no shadow.
static int Lightmap_TouchesSunLine(float x, float y, float z, float r) {
    if (!lightmapgather.isSun) return 0;
    for (const float* d : lightmapgather.aavSunLine) {
        float vLength2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        if (vLength2 <= 0.0f) continue;
        // The length of the cross product is the distance to the line times the length of d. With
        // d = (0, 0, 2) and centre (3, 0, 5) its square is 36, compared with 4r², so the sphere
        // touches from r = 3 on.
        float cx = y * d[2] - z * d[1], cy = z * d[0] - x * d[2], cz = x * d[1] - y * d[0];
        if (cx * cx + cy * cy + cz * cz <= r * r * vLength2) return 1;
    }
    return 0;
}

// Takes a sphere in the face's view space, in world units with y down and z forward, and returns 1
// when it need not be drawn. Uses the cone and sun lines that Lightmap_SetFaceView left for the
// current face.
int Lightmap_CullObject(float x, float y, float z, float r) {
    const float* c = lightmapgather.avCone;
    // The first test drops what begins beyond the fog's end, where everything is drawn black
    // anyway. The fade-out is in metres, and 4096 world units make one metre.
    int isDropped = z - r > lightmapgather.vFadeout * 4096.0f || (y - z) * c[0] > r || (y + z) * c[1] < -r ||
                    (x + z) * c[2] < -r || (x - z) * c[3] > r;
    // An object on the way to the sun is kept even when it is beyond the fog, since its black
    // shape still has to cover the disc.
    return isDropped && !Lightmap_TouchesSunLine(x, y, z, r);
}

/*
==============================================================================
DRAWING A FACE
==============================================================================
*/

// Stage 0 modulates the texture by the texture factor and keeps its alpha; stage 1 is off.
static const struct {
    DWORD nStage;
    D3DTEXTURESTAGESTATETYPE eState;
    DWORD nValue;
} lightmap_atStages[] = {
    {0, D3DTSS_MINFILTER, D3DTEXF_LINEAR},   {0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR},
    {0, D3DTSS_MIPFILTER, D3DTEXF_POINT},    {0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP},
    {0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP},  {0, D3DTSS_TEXCOORDINDEX, 0},
    {0, D3DTSS_COLOROP, D3DTOP_MODULATE},    {0, D3DTSS_COLORARG1, D3DTA_TEXTURE},
    {0, D3DTSS_COLORARG2, D3DTA_TFACTOR},    {0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1},
    {0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE},    {1, D3DTSS_COLOROP, D3DTOP_DISABLE},
    {1, D3DTSS_ALPHAOP, D3DTOP_DISABLE},
};

// Sets up the whole state a face needs. It runs again before each object because drawing one may
// leave states, bindings or texture stages changed.
void Lightmap_SetDrawStates(void) {
    for (const auto& t : lightmap_atStages) Lightmap_SetStage(t.nStage, t.eState, t.nValue);
    // Fog starts halfway: a fade-out of 10 m leaves surfaces untouched up to 5 m and black from 10
    // m on.
    float vFar = lightmapgather.vFadeout * LIGHTMAP_METRE_RENDER, vNear = 0.5f * vFar;
    DWORD nStart, nEnd;
    // SetRenderState takes a DWORD, so the bits of the float are handed over unchanged; a cast
    // would convert the value to an integer.
    memcpy(&nStart, &vNear, 4);
    memcpy(&nEnd, &vFar, 4);
    Lightmap_SetState(D3DRS_FOGENABLE, 1);
    // Black fog makes distant light sources fade to nothing.
    Lightmap_SetState(D3DRS_FOGCOLOR, 0);
    Lightmap_SetState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    Lightmap_SetState(D3DRS_FOGVERTEXMODE, D3DFOG_NONE);
    Lightmap_SetState(D3DRS_FOGSTART, nStart);
    Lightmap_SetState(D3DRS_FOGEND, nEnd);
    Lightmap_SetState(D3DRS_ZBIAS, 0);
    Lightmap_SetState(D3DRS_SPECULARENABLE, 0);
    // Surfaces block light from both sides, so back faces are drawn too.
    Lightmap_SetState(D3DRS_CULLMODE, D3DCULL_NONE);
    Lightmap_SetState(D3DRS_LIGHTING, 0);
    Lightmap_SetState(D3DRS_COLORVERTEX, 0);
    Lightmap_SetState(D3DRS_DITHERENABLE, 1);
    Lightmap_SetState(D3DRS_ZENABLE, Direct3D_GetDepthBufferSetting());
    Lightmap_SetState(D3DRS_ZWRITEENABLE, 1);
    Lightmap_SetState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    Lightmap_SetState(D3DRS_ALPHATESTENABLE, 1);
    // Together with GREATER this drops fully transparent pixels. Lightmap_DrawRecord raises it for
    // alpha-tested records and puts it back.
    Lightmap_SetState(D3DRS_ALPHAREF, 0);
    Lightmap_SetState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    Lightmap_SetState(D3DRS_ALPHABLENDENABLE, 0);
    Lightmap_SetState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    Lightmap_SetState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // The renderer's cache no longer knows the stream, indices, shader or texture bound.
    D3DStateCache* ptCache = Direct3D_GetStateCache();
    // All-ones matches no real binding, so the next bind through the cache cannot pass for a
    // repeat of the last one.
    memset(ptCache->aptStream, 0xFF, sizeof(ptCache->aptStream));
    ptCache->ptIndices = reinterpret_cast<IDirect3DIndexBuffer8*>(~(uintptr_t)0);
    ptCache->nVertexShader = -1;
    memset(ptCache->aptTexture, 0xFF, sizeof(ptCache->aptTexture));
}

// The orthonormal frame of the sun direction, scaled.
static void Lightmap_SunFrame(Matrix3* ptFrame, float vScale) {
    // Column 2 is the direction and the other columns span the disc's plane. After scaling, the
    // point (x, y, 1) lies on that plane at distance vScale along the direction.
    Math_MatrixFromDirection(ptFrame, &lightmapgather.tSunDirection);
    for (float& v : ptFrame->avM) v *= vScale;
}

static void Lightmap_FramePoint(const Matrix3* F, float x, float y, float z, double* ad) {
    for (int i = 0; i < 3; i++) ad[i] = F->avM[3 * i] * x + F->avM[3 * i + 1] * y + F->avM[3 * i + 2] * z;
}

// Eight points on the rim, 45 degrees apart, and then the disc's centre, placed in the world as
// seen from the probe. They stand in for the whole disc when objects are culled.
static void Lightmap_ComputeSunPoints(const Vector3d* ptPosition) {
    Matrix3 F;
    Lightmap_SunFrame(&F, (float)LIGHTMAP_SUN_DISTANCE);
    const float r = lightmapgather.vSunRadius;
    for (int k = 0; k < LIGHTMAP_SUN_POINTS; k++) {
        double ad[3];
        if (k < 8)
            Lightmap_FramePoint(&F, r * std::cos(k * 2.0f * (float)M_PI / 8.0f), r * std::sin(k * 2.0f * (float)M_PI / 8.0f),
                                1.0f, ad);
        else
            Lightmap_FramePoint(&F, 0.0f, 0.0f, 1.0f, ad);
        lightmapgather.atSunPoint[k] = {ptPosition->vX + ad[0], ptPosition->vY + ad[1], ptPosition->vZ + ad[2]};
    }
}

// Draws the disc as a fan around its centre, one metre from the eye. It must come straight after
// Lightmap_SetDrawStates, whose MODULATE operation it uses, and before the objects that may cover
// it.
static void Lightmap_DrawSun(void) {
    if (!lightmapgather.isSun) return;
    Matrix3 F;
    Lightmap_SunFrame(&F, LIGHTMAP_METRE_RENDER);
    const float r = lightmapgather.vSunRadius;
    LightmapSunVertex at[3 * LIGHTMAP_SUN_TRIANGLES];
    double adCentre[3];
    Lightmap_FramePoint(&F, 0.0f, 0.0f, 1.0f, adCentre);
    for (int32 k = 0; k < LIGHTMAP_SUN_TRIANGLES; k++) {
        // One flat colour per triangle, because the rounding of the sun colour is spread from
        // triangle to triangle.
        uint32 nColour = Lightmap_GetSunTriangleColour(lightmapgather.avSun, k);
        double adA[3], adB[3];
        float a = (float)(k * 2.0 * M_PI / LIGHTMAP_SUN_TRIANGLES), b = (float)((k + 1) * 2.0 * M_PI / LIGHTMAP_SUN_TRIANGLES);
        Lightmap_FramePoint(&F, r * std::cos(a), r * std::sin(a), 1.0f, adA);
        Lightmap_FramePoint(&F, r * std::cos(b), r * std::sin(b), 1.0f, adB);
        at[3 * k] = {(float)adCentre[0], (float)adCentre[1], (float)adCentre[2], nColour};
        at[3 * k + 1] = {(float)adA[0], (float)adA[1], (float)adA[2], nColour};
        at[3 * k + 2] = {(float)adB[0], (float)adB[1], (float)adB[2], nColour};
    }
    IDirect3DDevice8* ptDevice = Direct3D_GetDevice();
    // The vertices are already relative to the eye and in render units, so no world transform is
    // needed.
    D3DMATRIX tIdentity = {};
    for (int i = 0; i < 4; i++) tIdentity.m[i][i] = 1.0f;
    ptDevice->SetTransform(D3DTS_WORLD, &tIdentity);
    Direct3D_SetTexture(nullptr, 0);
    // White factor times vertex colour leaves the vertex colour; no texture takes part.
    Lightmap_SetStage(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    Lightmap_SetStage(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    Lightmap_SetState(D3DRS_TEXTUREFACTOR, 0x00FFFFFFu);
    // With the depth test off no depth is written either, so an object drawn later covers the sun
    // even when it is farther away than one metre.
    Lightmap_SetState(D3DRS_ZENABLE, 0);
    Lightmap_SetState(D3DRS_FOGENABLE, 0);
    Direct3D_SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    // This call leaves stream 0 unset on the device. The cache reset in Lightmap_SetDrawStates,
    // which runs before each object, makes the next stream bind go through.
    ptDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, LIGHTMAP_SUN_TRIANGLES, at, (UINT)sizeof(LightmapSunVertex));
    Lightmap_SetStage(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    Lightmap_SetState(D3DRS_ZENABLE, Direct3D_GetDepthBufferSetting());
    Lightmap_SetState(D3DRS_FOGENABLE, 1);
}

// View (the orientation's columns are the camera's right, down and forward axes) and projection
// of a face: 90 degrees across; a side face (h < w) shows the half of its frustum towards the
// front direction, with that edge in its top row.
static void Lightmap_SetFaceView(const Matrix3* ptOrientation, int32 w, int32 h) {
    IDirect3DDevice8* ptDevice = Direct3D_GetDevice();
    // The translation stays zero, since everything is drawn relative to the probe's position.
    D3DMATRIX tView = {};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) tView.m[i][j] = ptOrientation->avM[3 * i + j];
    tView.m[3][3] = 1.0f;
    ptDevice->SetTransform(D3DTS_VIEW, &tView);
    // In metres, the near plane lies at 0.08 and the far plane at one million.
    const float vNear = 327.68f * TRANSCONTEXT_RENDER_SCALE, vFar = 4096000000.0f * TRANSCONTEXT_RENDER_SCALE;
    const float vQ = vFar / (vFar - vNear);
    D3DMATRIX tProjection = {};
    tProjection.m[0][0] = 1.0f;
    if (h < w) {
        const float* F = lightmapgather.tFront.avM;  // the front face's forward axis: column 2
        const float* S = ptOrientation->avM;              // this face's down axis: column 1
        // The sign tells whether the front direction lies towards the down or the up side of this
        // face, so the same code suits any side orientation.
        float s = S[1] * F[2] + S[4] * F[5] + S[7] * F[8] >= 0.0f ? 1.0f : -1.0f;
        // Clip y becomes 2 s y - z. The middle of the view (y = 0) lands on -1, the bottom row,
        // and s y = z on +1, the top row, so the half away from the front direction falls outside
        // the face.
        tProjection.m[1][1] = 2.0f * s;
        tProjection.m[2][1] = -1.0f;
    } else {
        // View y points down and clip y up, hence the sign.
        tProjection.m[1][1] = -1.0f;
    }
    tProjection.m[2][2] = vQ;
    tProjection.m[2][3] = 1.0f;
    tProjection.m[3][2] = -vQ * vNear;
    ptDevice->SetTransform(D3DTS_PROJECTION, &tProjection);
    D3DVIEWPORT8 tViewport = {0, 0, (DWORD)w, (DWORD)h, 0.0f, 1.0f};
    ptDevice->SetViewport(&tViewport);
    float a = (float)h / (float)w;
    lightmapgather.avCone[0] = std::cos(std::atan(2.0f * a - 1.0f));
    lightmapgather.avCone[1] = lightmapgather.avCone[2] = lightmapgather.avCone[3] = LIGHTMAP_COS45;
    for (int k = 0; k < LIGHTMAP_SUN_POINTS; k++) {
        const Vector3d& p = lightmapgather.atSunPoint[k];
        // Needs tPosition and atSunPoint to be set for this probe already;
        // Lightmap_DrawFaceContents does both before it calls this function.
        double ad[3] = {p.vX - lightmapgather.tPosition.vX, p.vY - lightmapgather.tPosition.vY,
                        p.vZ - lightmapgather.tPosition.vZ};
        const float* M = ptOrientation->avM;
        for (int j = 0; j < 3; j++)
            lightmapgather.aavSunLine[k][j] = (float)(ad[0] * M[j] + ad[1] * M[3 + j] + ad[2] * M[6 + j]);
    }
}

// Sends the draw event to each collected object for one pass: opaque and self-lit records in the
// first, transparent ones in the second.
static void Lightmap_DrawObjects(const Vector3d* ptPosition, const Matrix3* ptOrientation, int isFirstPass) {
    if (!lightmapgather.ptObjects) return;
    LightmapDrawContext q;
    memset(&q, 0, sizeof(q));
    q.iLod = 0;
    q.isEmissive = isFirstPass, q.isOpaque = isFirstPass, q.isAlpha = !isFirstPass;
    q.nWord = lightmapgather.nWord;
    q.adPosition[0] = ptPosition->vX, q.adPosition[1] = ptPosition->vY, q.adPosition[2] = ptPosition->vZ;
    q.tOrientation = *ptOrientation;
    q.vSunRadius = lightmapgather.vSunRadius;
    q.vOne = 1.0f;
    int32 nObjects = QObjectVector_GetSize(lightmapgather.ptObjects);
    for (int32 i = 0; i < nObjects; i++) {
        QTask* ptTask = *static_cast<QTask**>(QObjectVector_GetElement(lightmapgather.ptObjects, i));
        Lightmap_SetDrawStates();
        QTask_TriggerQTaskEvent(ptTask, lightmapgather.eDraw, &q);
    }
}

// Renders one face into the current target. The position, front axis and sun points come before
// the face view, which is computed from them; the view comes before the objects, which are culled
// with it.
void Lightmap_DrawFaceContents(const Vector3d* ptPosition, const Matrix3* ptOrientation, int32 w, int32 h) {
    lightmapgather.tPosition = *ptPosition;
    lightmapgather.tOrientation = *ptOrientation;
    // A square face counts as the front one, so the side faces that follow are measured against
    // it.
    if (h >= w) lightmapgather.tFront = *ptOrientation;
    if (lightmapgather.isSun) Lightmap_ComputeSunPoints(ptPosition);
    // The face is the renderer's current camera for what draws through it (the forest's culling and
    // its camera-relative trees); the face's own view and projection are set after it.
    TransContext tFace;
    TransContext_Build(&tFace, ptOrientation, ptPosition, 1.0f);
    TransContext_SetActive(&tFace);
    Lightmap_SetFaceView(ptOrientation, w, h);
    IDirect3DDevice8* ptDevice = Direct3D_GetDevice();
    ptDevice->BeginScene();
    Lightmap_SetDrawStates();
    // Black is the absence of light: wherever nothing is drawn, the face adds nothing to the sum.
    ptDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 0);
    Lightmap_DrawSun();
    // Opaque surfaces go into the depth buffer first, so that transparent ones blend over finished
    // colours and stay hidden behind walls.
    Lightmap_DrawObjects(ptPosition, ptOrientation, 1);
    Lightmap_DrawObjects(ptPosition, ptOrientation, 0);
    ptDevice->EndScene();
}

/*
==============================================================================
THE HEMICUBE
==============================================================================
*/

static void Lightmap_ReleaseFace(HemicubeFace* f) {
    // Accepts a partly made face and may be called again, since each pointer is cleared. A null
    // ptTarget afterwards tells the rendering to skip the face.
    for (IDirect3DSurface8** pp : {&f->ptTarget, &f->ptDepth, &f->ptReadableSurface})
        if (*pp) (*pp)->Release(), *pp = nullptr;
    if (f->ptReadable) f->ptReadable->Release(), f->ptReadable = nullptr;
}

// The render target (four samples, not lockable) and depth-stencil surface of a face.
static int Lightmap_NewFaceTargets(IDirect3DDevice8* ptDevice, HemicubeFace* f) {
    // Target and depth surface must have the same sample count to be used together. If the second
    // creation fails the first surface remains, and the caller releases the whole face.
    const D3DMULTISAMPLE_TYPE eSamples = (D3DMULTISAMPLE_TYPE)4;
    return ptDevice->CreateRenderTarget((UINT)f->nWidth, (UINT)f->nHeight, D3DFMT_X8R8G8B8, eSamples, 0,
                                        &f->ptTarget) == D3D_OK &&
           ptDevice->CreateDepthStencilSurface((UINT)f->nWidth, (UINT)f->nHeight, D3DFMT_D24S8, eSamples,
                                               &f->ptDepth) == D3D_OK;
}

static void Lightmap_NewHemicube(IDirect3DDevice8* ptDevice, int32 n) {
    Hemicube* h = &lightmapgather.tHemicube;
    // Overwrites the pointers without releasing them, so the previous hemicube must have been
    // freed by Lightmap_EndGather.
    memset(h, 0, sizeof(*h));
    for (int32 k = 0; k < LIGHTMAP_FACES; k++) {
        HemicubeFace* f = &h->atFace[k];
        f->nWidth = n;
        f->nHeight = k == 0 ? n : n / 2;
        // The render target cannot be locked, so each face also has a managed texture of the same
        // size and format to copy into and read.
        int isMade = ptDevice->CreateTexture((UINT)f->nWidth, (UINT)f->nHeight, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED,
                                             &f->ptReadable) == D3D_OK &&
                     f->ptReadable->GetSurfaceLevel(0, &f->ptReadableSurface) == D3D_OK &&
                     Lightmap_NewFaceTargets(ptDevice, f);
        // A face is complete or absent; the gathering goes on without it and its light is missing
        // from the sum.
        if (!isMade) Lightmap_ReleaseFace(f);
    }
}

static void Lightmap_FreeHemicube(void) {
    for (HemicubeFace& f : lightmapgather.tHemicube.atFace) Lightmap_ReleaseFace(&f);
}

static void Lightmap_RenderHemicubeFace(HemicubeFace* f, const Vector3d* ptPosition, const Matrix3* ptOrientation) {
    if (!f->ptTarget) return;
    Direct3D_GetDevice()->SetRenderTarget(f->ptTarget, f->ptDepth);
    Lightmap_DrawFaceContents(ptPosition, ptOrientation, f->nWidth, f->nHeight);
}

// Copies every rendered face into its readable texture, once per probe.
static void Lightmap_ReadBackFaces(void) {
    Hemicube* h = &lightmapgather.tHemicube;
    if (h->isReadBack) return;
    h->isReadBack = 1;
    for (HemicubeFace& f : h->atFace)
        if (f.ptTarget) Direct3D_GetDevice()->CopyRects(f.ptTarget, nullptr, 0, f.ptReadableSurface, nullptr);
}

// Gives the colour of the probe rendered last. It reads the hemicube's textures, so it must run
// before another probe is copied over them or the hemicube is freed.
static uint32 Lightmap_ResolveGather(void) {
    Lightmap_ReadBackFaces();
    // Starts all null, so a face that cannot be locked stays null and Lightmap_ResolveFaces skips
    // it.
    const uint8* apn[LIGHTMAP_FACES] = {};
    int32 anPitch[LIGHTMAP_FACES] = {};
    HemicubeFace* atFace = lightmapgather.tHemicube.atFace;
    for (int32 k = 0; k < LIGHTMAP_FACES; k++) {
        D3DLOCKED_RECT t;
        if (!atFace[k].ptReadable || atFace[k].ptReadable->LockRect(0, &t, nullptr, D3DLOCK_READONLY) != D3D_OK)
            continue;
        apn[k] = static_cast<const uint8*>(t.pBits);
        anPitch[k] = t.Pitch;
    }
    uint32 nColour = Lightmap_ResolveFaces(apn, anPitch, lightmapgather.n, lightmapgather.avFront,
                                           lightmapgather.avSide, lightmapgather.vEmissionScale,
                                           lightmapgather.vIntensity, lightmapgather.vGamma, lightmapgather.avAmbient);
    // Unlocks exactly the faces that were locked above.
    for (int32 k = 0; k < LIGHTMAP_FACES; k++)
        if (apn[k]) atFace[k].ptReadable->UnlockRect(0);
    return nColour;
}

/*
==============================================================================
THE GATHERING
==============================================================================
*/

int Lightmap_BeginGather(const float* avAmbient, int32 n, QTask* ptRoot, float vIntensity, float vGamma,
                         float vFadeout, float vSunRadius, const float* avFront, const float* avSide, int32 nWord,
                         void* pxItem) {
    (void)pxItem;  // always none: the lit item is drawn like every other object
    IDirect3DDevice8* ptDevice = Direct3D_GetDevice();
    // A gathering cannot start inside another one. On 0 nothing has been changed, and
    // Lightmap_EndGather must not be called while the other gathering is still in use.
    if (lightmapgather.isActive || !ptDevice || n < 2 || n > 4096 || !avFront || !avSide) return 0;
    lightmapgather.isActive = 1;
    memcpy(lightmapgather.avAmbient, avAmbient, sizeof(lightmapgather.avAmbient));
    lightmapgather.n = n;
    lightmapgather.vIntensity = vIntensity, lightmapgather.vGamma = vGamma;
    lightmapgather.vFadeout = vFadeout, lightmapgather.vSunRadius = vSunRadius;
    lightmapgather.avFront = avFront, lightmapgather.avSide = avSide;
    lightmapgather.nWord = nWord;
    lightmapgather.isPending = 0, lightmapgather.pnPending = nullptr;
    lightmapgather.vNormalisation = Lightmap_GetNormalisation(n, vSunRadius);
    // Collect the objects; editor objects and everything below them never take part.
    lightmapgather.ptObjects = QObjectVector_New((int32)sizeof(QTask*), (int32)alignof(QTask*), 100, 100, 1);
    if (EditorRigidObj_GetType() != QTASK_TYPE_UNDEFINED) {
        // The empty handler takes the place of the base type's, so the walk stops at an editor
        // object instead of going on to its children.
        QTaskEventHandler pfNone = nullptr;
        QTask_LinkQTaskEventHandler(EditorRigidObj_GetType(), lightmapgather.eEnumerate, pfNone, __FILE__, __LINE__);
    }
    LightmapGatherContext tContext = {lightmapgather.ptObjects, 0};
    // The walk starts with the root's children; the root itself is not collected.
    Lightmap_EnumerateChildrenOf(ptRoot, &tContext);
    // The five faces hold n² + 4 x n²/2 = 3n² pixels, so this asks for 12 bytes a pixel. At the
    // largest n, 4096, it is 603,979,776, which still fits a DWORD.
    ptDevice->ResourceManagerDiscardBytes((DWORD)n * (DWORD)n * 36u);
    Lightmap_NewHemicube(ptDevice, n);
    // The caller's scene is closed because each face opens its own and scenes cannot be nested.
    // Lightmap_EndGather opens the caller's again.
    ptDevice->EndScene();
    lightmapgather.ptSavedTarget = nullptr, lightmapgather.ptSavedDepth = nullptr;
    ptDevice->GetRenderTarget(&lightmapgather.ptSavedTarget);
    ptDevice->GetDepthStencilSurface(&lightmapgather.ptSavedDepth);
    lightmapgather.isSavedContext = TransContext_IsActive();
    // Kept as a copy, because each face makes its own context the active one.
    if (lightmapgather.isSavedContext) lightmapgather.tSavedContext = *TransContext_GetActive();
    // The sun: the first directional light.
    Dirlight* ptSun = Dirlight_GetCount() > 0 ? Dirlight_GetLight(0) : nullptr;
    lightmapgather.isSun = ptSun != nullptr;
    if (ptSun) {
        lightmapgather.tSunDirection = ptSun->tDirection;
        const float av[3] = {ptSun->tFront.vX, ptSun->tFront.vY, ptSun->tFront.vZ};
        Lightmap_GetSunColour(av, vGamma, lightmapgather.vNormalisation, vIntensity, lightmapgather.avSun,
                              &lightmapgather.vEmissionScale);
    } else {
        lightmapgather.vEmissionScale = 1.0f;
        lightmapgather.avSun[0] = lightmapgather.avSun[1] = lightmapgather.avSun[2] = 0.0f;
    }
    return 1;
}

// Finishes the probe before this one, then renders the front face and four side faces and copies
// them. The result of this probe is not in pnResult on return. Does nothing outside a gathering.
void Lightmap_GatherAt(const Matrix3* ptOrientation, uint32* pnResult, const Vector3d* ptPosition) {
    if (!lightmapgather.isActive) return;
    // Must come before any rendering: all probes share one hemicube, and the copy below replaces
    // the texels of the previous probe.
    if (lightmapgather.isPending && lightmapgather.pnPending) *lightmapgather.pnPending = Lightmap_ResolveGather();
    lightmapgather.pnPending = pnResult;
    lightmapgather.isPending = 1;
    Hemicube* h = &lightmapgather.tHemicube;
    // Set here as well as in Lightmap_DrawFaceContents, because the front face is skipped when it
    // has no target and the side faces still need its axis.
    lightmapgather.tFront = *ptOrientation;
    Lightmap_RenderHemicubeFace(&h->atFace[0], ptPosition, ptOrientation);
    for (int k = 0; k < 4; k++) {
        Matrix3 tSide;
        Matrix3_Mul(&tSide, &lightmapgather.atSide[k], ptOrientation);
        Lightmap_RenderHemicubeFace(&h->atFace[1 + k], ptPosition, &tSide);
    }
    h->nRenderTime = (uint32)GetTickCount64();
    // Cleared after the last face is drawn; without it Lightmap_ReadBackFaces would return early
    // and the textures would keep the previous probe.
    h->isReadBack = 0;
    // Copies now but locks no texture; the lock waits for the next call, which gives the device
    // time to finish drawing.
    Lightmap_ReadBackFaces();
}

void Lightmap_EndGather(int32 nFlag) {
    (void)nFlag;  // always 0: no variant shows the faces
    if (!lightmapgather.isActive) return;
    IDirect3DDevice8* ptDevice = Direct3D_GetDevice();
    // The caller's surfaces go back before the hemicube is released, so the device is not left
    // pointing at a face.
    ptDevice->SetRenderTarget(lightmapgather.ptSavedTarget, lightmapgather.ptSavedDepth);
    if (lightmapgather.ptSavedTarget) lightmapgather.ptSavedTarget->Release();
    if (lightmapgather.ptSavedDepth) lightmapgather.ptSavedDepth->Release();
    lightmapgather.ptSavedTarget = lightmapgather.ptSavedDepth = nullptr;
    if (lightmapgather.isSavedContext) TransContext_SetActive(&lightmapgather.tSavedContext);
    ptDevice->BeginScene();
    // The last probe has no successor to resolve it, so its colour is written here, while the
    // hemicube and the weights still exist.
    if (lightmapgather.isPending && lightmapgather.pnPending) *lightmapgather.pnPending = Lightmap_ResolveGather();
    lightmapgather.isPending = 0, lightmapgather.pnPending = nullptr;
    Lightmap_FreeHemicube();
    // Deletes the list of pointers; the tasks in it belong to the level.
    QObjectVector_Delete(lightmapgather.ptObjects);
    lightmapgather.ptObjects = nullptr;
    lightmapgather.isActive = 0;
}

// Lights nCount points in one gathering, one colour each. When the buffer or the gathering cannot
// be had, anColours is left as it was.
void Lightmap_GatherPoints(const Vector3d* atPoints, const Matrix3* atOrientations, int32 nCount, uint32* anColours) {
    LightmapBuffer* ptBuffer = Lightmap_NewBuffer(LIGHTMAP_PROBE_RESOLUTION);
    float avAmbient[3] = {1.0f, 1.0f, 1.0f};
    GlobalLight_GetAmbientColour(avAmbient);
    // Without a global light: no intensity, gamma 1, 1 m of fade-out, the default softness.
    float vIntensity = 0.0f, vGamma = 1.0f, vFadeout = 1.0f, vSoftness = 0.18f;
    // Without a global light the intensity of 0 removes all gathered light, and each point gets
    // half the ambient colour: 127 a channel for an ambient of 1.
    if (const GlobalLight* g = GlobalLight_GetCurrent()) {
        vIntensity = g->vRadiosityIntensity, vGamma = g->vRadiosityGamma;
        vFadeout = g->vRadiosityFadeout, vSoftness = g->vRadiositySoftness;
    }
    if (ptBuffer && Lightmap_BeginGather(avAmbient, LIGHTMAP_PROBE_RESOLUTION, ObjectFile_GetRootTask(), vIntensity,
                                         vGamma, vFadeout, vSoftness, ptBuffer->avFront.data(),
                                         ptBuffer->avSide.data(), 1, nullptr)) {
        // anColours[i] is filled during call i + 1, and the last one by Lightmap_EndGather, so the
        // array is complete only after that call.
        for (int32 i = 0; i < nCount; i++) Lightmap_GatherAt(&atOrientations[i], &anColours[i], &atPoints[i]);
        Lightmap_EndGather(0);
    }
    // Comes after the end of the gathering, which reads the buffer's weights for the last probe.
    Lightmap_FreeBuffer(ptBuffer);
}
