// Bone model objects as drawn: the Enter handler, the closest-vertex depth and the per-vertex colour
// array. Main thread only, inside the render visit; invariant: the colour array has exactly one entry
// per vertex of the current model's level-0 skinned mesh, or is empty.
#include "world/bonedyncubeobjdraw.h"

#include "render/d3d/d3dmodel.h"
#include "render/lightsource.h"
#include "render/meshmethods.h"
#include "render/rendermode.h"
#include "render/transcontext.h"

// The level-0 skinned mesh's vertex count; 0 without one.
static size_t BoneDynCubeObj_SkinVertices(const MeshDrawObject* ptObject) {
    const LODVirModel* ptModel = ptObject->ptModel;
    if (!ptModel || ptModel->nLod <= 0 || !ptModel->aptLod[0] || !ptModel->aptLod[0]->ptMesh) return 0;
    const D3DModelData* ptData = Direct3DRender_GetModelData(ptModel->aptLod[0]->ptMesh->ptHeader);
    return ptData && ptData->ptBone ? ptData->ptBone->atSkinVertices.size() : 0;
}

uint32* BoneDynCubeObj_AllocVertexColours(MeshDrawObject* ptObject) {
    size_t n = BoneDynCubeObj_SkinVertices(ptObject);
    if (!n) return ptObject->hasVertexColours ? ptObject->anVertexColour.data() : nullptr;
    // Sized from the current model: an array kept from another model would be read and tinted past
    // its end.
    if (!ptObject->hasVertexColours || ptObject->anVertexColour.size() != n) ptObject->anVertexColour.assign(n, 0xFFFFFFFFu);
    ptObject->hasVertexColours = 1;
    return ptObject->anVertexColour.data();
}

void BoneDynCubeObj_FreeVertexColours(MeshDrawObject* ptObject) {
    ptObject->anVertexColour.clear();
    ptObject->anVertexColour.shrink_to_fit();
    ptObject->hasVertexColours = 0;
}

void BoneDynCubeObj_Enter(MeshDrawObject* ptObject, const int32* pnContext) {
    MeshDrawRequest tRequest{};
    tRequest.ptObject = ptObject;
    tRequest.nPass = pnContext && pnContext[0] ? 1 : 0;
    tRequest.isSorted = 1;
    tRequest.pnLights = Lightsource_Snapshot(&tRequest.nLights);
    int32 nMode = RenderMode_GetCurrent();
    if (nMode >= 0) RenderMode_CallMethod(nMode, MeshMethods_GetIds()->nDrawBoneMesh, &tRequest);
}

void BoneDynCubeObj_GetClosestVertex(const MeshDrawObject* ptObject, BoneClosestVertexRecord* ptRecord) {
    if (ptObject->isVertexQuery != 1 || !ptObject->ptModel || !TransContext_IsActive()) return;
    const TransContext* ptContext = TransContext_GetActive();
    double ad[3] = {ptObject->tPosition.vX - ptContext->tPosition.vX, ptObject->tPosition.vY - ptContext->tPosition.vY,
                    ptObject->tPosition.vZ - ptContext->tPosition.vZ};
    float tCentre[3];
    for (int32 i = 0; i < 3; i++)
        tCentre[i] = (float)(ad[0] * ptContext->afAxes[3 * i] + ad[1] * ptContext->afAxes[3 * i + 1] +
                             ad[2] * ptContext->afAxes[3 * i + 2]);
    float vScale = 0.0f;
    for (float v : ptObject->tScale) vScale = v > vScale ? v : (-v > vScale ? -v : vScale);
    float vRadius = MeshDraw_GetModelRadius(ptObject->ptModel) * vScale;
    int32 isInside = 0;
    if (MeshDraw_RefreshViewCache(tCentre, vRadius, &isInside)) return;
    float vDepth = tCentre[2] - vRadius;
    if (vDepth > ptRecord->vNearest) return;
    float vNear = TransContext_GetWorldNear(0);
    ptRecord->vNearest = vDepth > vNear ? vDepth : vNear;
}
