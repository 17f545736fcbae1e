// Mesh methods and draw preparation: the mesh render methods and events, the view cache behind
// the frustum test, the level-of-detail choice, texture-animation state and mesh accessors.
// Registered by the render hub; everything runs on the main thread inside a frame's draw. An
// index outside a mesh's tables gives the neutral result, never a read past them.
#include "render/meshmethods.h"

#include <cmath>
#include <cstring>

#include "render/renderqueue.h"
#include "render/rendermode.h"
#include "render/transcontext.h"
#include "task/qtask.h"

static MeshMethodIds meshmethods_tIds = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 0};
static MeshViewCache meshmethods_tCache;
static MeshLodSettings meshmethods_tLod = {0.0f, 1.0f, 0.0f, 0.0f, 10.0f, 10.0f};
static float meshmethods_vFirstPersonZoom = 1.0f;
static int32 meshmethods_isInfravision = 0;

const MeshMethodIds* MeshMethods_GetIds(void) { return &meshmethods_tIds; }
MeshLodSettings* MeshDraw_GetLodSettings(void) { return &meshmethods_tLod; }
float MeshDraw_GetFirstPersonZoom(void) { return meshmethods_vFirstPersonZoom; }
void MeshDraw_SetFirstPersonZoom(float vZoom) { meshmethods_vFirstPersonZoom = vZoom; }
int32 MeshDraw_GetInfravision(void) { return meshmethods_isInfravision; }
void MeshDraw_SetInfravision(int32 isOn) { meshmethods_isInfravision = isOn ? 1 : 0; }
const MeshViewCache* MeshDraw_GetViewCache(void) { return &meshmethods_tCache; }

void MeshMethods_Register(void) {
    MeshMethodIds* t = &meshmethods_tIds;
    t->eGetLightsourcingData = QTask_NewQTaskEvent(QTASK_TYPE_UNDEFINED, "GetLightsourcingData");
    t->eChangeModel = QTask_NewQTaskEventNoContext(QTASK_TYPE_UNDEFINED, "ChangeModel");
    t->nUpdateMesh = RenderMode_CreateMethod("UpdateMesh");
    t->nGenericUVFromRenderModeUV = RenderMode_CreateMethod("GenericUVFromRenderModeUV");
    t->nRenderModeUVFromGenericUV = RenderMode_CreateMethod("RenderModeUVFromGenericUV");
    t->nDrawRigidMesh = RenderMode_CreateMethod("DrawRigidMesh");
    t->nDrawForest = RenderMode_CreateMethod("DrawForest");
    t->nDrawBoneMesh = RenderMode_CreateMethod("DrawBoneMesh");
    t->nDrawSplineMesh = RenderMode_CreateMethod("DrawSplineMesh");
    t->nDrawLightmapMesh = RenderMode_CreateMethod("DrawLightmapMesh");
    t->nExcludeObject = RenderMode_CreateMethod("ExcludeObject");
    t->nIsTransparent = RenderMode_CreateMethod("IsTransparent");
    // The hit tinting of bone meshes has no name of its own elsewhere; it only must differ.
    t->nTintHitVertices = RenderMode_CreateMethod("TintHitVertices");
    meshmethods_vFirstPersonZoom = 1.0f;
    meshmethods_isInfravision = 0;
    meshmethods_tCache = MeshViewCache{};
}

void MeshMethods_Unregister(void) {
    MeshMethodIds* t = &meshmethods_tIds;
    for (int32* pn : {&t->nUpdateMesh, &t->nGenericUVFromRenderModeUV, &t->nRenderModeUVFromGenericUV, &t->nDrawRigidMesh,
                      &t->nDrawForest, &t->nDrawBoneMesh, &t->nDrawSplineMesh, &t->nDrawLightmapMesh, &t->nExcludeObject,
                      &t->nIsTransparent, &t->nTintHitVertices}) {
        if (*pn >= 0) RenderMode_FreeMethod(*pn);
        *pn = -1;
    }
    QTask_DeleteEvent(t->eGetLightsourcingData);
    QTask_DeleteEventNoContext(t->eChangeModel);
    t->eGetLightsourcingData = t->eChangeModel = 0;
}

/*
==============================================================================
VIEW CACHE
==============================================================================
*/

// The side planes of the current clip rectangle under the active context: a screen edge e is the
// view-space slope (e - centre) / scale, since a point projects to x / z * scale + centre.
static void MeshDraw_BuildViewCache(void) {
    const TransContext* ptContext = TransContext_GetActive();
    const RenderView* ptView = RenderQueue_GetCurrentView();
    const RenderViewClip& tClip = ptView->tClipNode;
    // The camera's y axis points down the screen: the plane that bounds y from below (the cache's
    // "bottom") runs through the rectangle's upper edge, the smaller pixel row.
    const float afEdge[4] = {tClip.vLeft, tClip.vRight, tClip.vTop, tClip.vBottom};
    for (int32 i = 0; i < 4; i++) {
        int isX = i < 2;
        float vScale = isX ? ptContext->vScaleX : ptContext->vScaleY;
        float vCentre = isX ? ptContext->vCentreX : ptContext->vCentreY;
        float k = vScale != 0.0f ? (afEdge[i] - vCentre) / vScale : 0.0f;
        meshmethods_tCache.akSlope[i] = k;
        meshmethods_tCache.anFactor[i] = cosf(atanf(k));
    }
    meshmethods_tCache.isValid = 1;
}

int32 MeshDraw_RefreshViewCache(const float* tCentre, float vRadius, int32* pisInside) {
    uint32 nContext = TransContext_GetChangeCount(), nView = RenderView_GetChangeCount();
    if (!meshmethods_tCache.isValid || nContext != meshmethods_tCache.nContextChange ||
        nView != meshmethods_tCache.nViewChange) {
        MeshDraw_BuildViewCache();
        meshmethods_tCache.nContextChange = nContext;
        meshmethods_tCache.nViewChange = nView;
    }
    MeshExcludeRequest tRequest{{tCentre[0], tCentre[1], tCentre[2]}, vRadius, pisInside};
    int32 nMode = RenderMode_GetCurrent();
    if (nMode < 0) return 0;
    return RenderMode_CallMethod(nMode, meshmethods_tIds.nExcludeObject, &tRequest);
}

/*
==============================================================================
LEVEL OF DETAIL
==============================================================================
*/

static uint32 MeshDraw_LevelVertices(const LODVirModel* ptModel, int32 i) {
    const MTPVirModelInstance* ptInstance = ptModel->aptLod[i];
    return ptInstance && ptInstance->ptMesh ? ptInstance->ptMesh->ptHeader->tFile.nHeaderVertices : 0;
}

int32 MeshDraw_SelectLod(const LODVirModel* ptModel, float vDepth, float vRadius, float vZoom, int isSpline) {
    if (!ptModel || ptModel->nLod <= 0) return 0;
    int32 n = ptModel->nLod;
    if (!isSpline && vZoom > 1.0f) vZoom = 1.0f;
    if (ptModel->isExplicitLod) {
        const float* av = ptModel->avLodDistance;
        float d = vZoom * (vDepth - vRadius);
        if (d > av[MTP_MAX_LOD - 1]) return -1;
        int32 i = 0;
        // A first distance of 0 skips level 0 (a model with fewer than 3 levels starts at its last).
        if (av[0] == 0.0f) i = n < 3 ? n - 1 : 1;
        while (d > av[i] && i < n - 1) i++;
        return i;
    }
    const MeshLodSettings& t = meshmethods_tLod;
    float vDetail = isSpline ? t.vSplineDetail : t.vBoneDetail;
    float vCutOff = isSpline ? t.vSplineCutOff : t.vBoneCutOff;
    float w = vRadius + (t.vNearDistance - vRadius) * (1.0f - t.vNearBlend);
    float v = vDepth - w;
    if (v <= 0.0f) return 0;
    // Division by a zero detail factor gives an infinite threshold: every level is too fine.
    float t0 = 1.0f / (w * vDetail);
    float vBase = (float)MeshDraw_LevelVertices(ptModel, 0);
    for (int32 i = 0; i < n - 1; i++) {
        float vRatio = vBase > 0.0f ? (float)MeshDraw_LevelVertices(ptModel, i) / vBase : 1.0f;
        if (vZoom * (vRatio * vRatio * t0) <= 1.0f / v) return i;
    }
    if (vCutOff * w < vZoom * v) return -1;
    return n - 1;
}

/*
==============================================================================
TEXTURE ANIMATIONS
==============================================================================
*/

static std::vector<TextureAnim>* MeshDraw_Anims(const MTPVirModelInstance* ptInstance) {
    return ptInstance && ptInstance->ptMesh ? &ptInstance->ptMesh->atTextureAnim : nullptr;
}

int32 MeshDraw_GetTextureAnimCount(const MTPVirModelInstance* ptInstance) {
    std::vector<TextureAnim>* ptAnims = MeshDraw_Anims(ptInstance);
    return ptAnims ? (int32)ptAnims->size() : 0;
}

int32 MeshDraw_GetTextureAnimStateSize(const MTPVirModelInstance* ptInstance) {
    return MeshDraw_GetTextureAnimCount(ptInstance) * 4;
}

void MeshDraw_SaveTextureAnimState(const MTPVirModelInstance* ptInstance, int32* pnBuffer) {
    std::vector<TextureAnim>* ptAnims = MeshDraw_Anims(ptInstance);
    if (!ptAnims || !pnBuffer) return;
    for (size_t i = 0; i < ptAnims->size(); i++) pnBuffer[i] = (*ptAnims)[i].nSource;
}

void MeshDraw_LoadTextureAnimState(MTPVirModelInstance* ptInstance, const int32* pnBuffer) {
    std::vector<TextureAnim>* ptAnims = MeshDraw_Anims(ptInstance);
    if (!ptAnims || !pnBuffer) return;
    for (size_t i = 0; i < ptAnims->size(); i++) (*ptAnims)[i].nSource = pnBuffer[i];
}

void MeshDraw_SetTextureAnimSource(MTPVirModelInstance* ptInstance, int32 nIndex, int32 nValue) {
    std::vector<TextureAnim>* ptAnims = MeshDraw_Anims(ptInstance);
    if (ptAnims && nIndex >= 0 && (size_t)nIndex < ptAnims->size()) (*ptAnims)[(size_t)nIndex].nSource = nValue;
}

// Slots and sources come from the file and the objects: one outside the instance's materials is
// left alone.
void MeshDraw_ApplyTextureAnims(MTPVirModelInstance* ptInstance) {
    std::vector<TextureAnim>* ptAnims = MeshDraw_Anims(ptInstance);
    if (!ptAnims) return;
    size_t nMaterials = ptInstance->aptTexture.size();
    for (TextureAnim& tAnim : *ptAnims) {
        if (tAnim.nSlot >= nMaterials || tAnim.nSource < 0 || (size_t)tAnim.nSource >= nMaterials) continue;
        tAnim.ptSaved = ptInstance->aptTexture[tAnim.nSlot];
        ptInstance->aptTexture[tAnim.nSlot] = ptInstance->aptTexture[(size_t)tAnim.nSource];
    }
}

void MeshDraw_RestoreTextureAnims(MTPVirModelInstance* ptInstance) {
    std::vector<TextureAnim>* ptAnims = MeshDraw_Anims(ptInstance);
    if (!ptAnims) return;
    size_t nMaterials = ptInstance->aptTexture.size();
    // Last first, so that two animations of one slot leave its own texture.
    for (size_t i = ptAnims->size(); i-- > 0;) {
        TextureAnim& tAnim = (*ptAnims)[i];
        if (tAnim.nSlot >= nMaterials || tAnim.nSource < 0 || (size_t)tAnim.nSource >= nMaterials) continue;
        ptInstance->aptTexture[tAnim.nSlot] = tAnim.ptSaved;
    }
}

/*
==============================================================================
MESH DATA
==============================================================================
*/

static const ModelFileMesh* MeshDraw_File(const MTPVirModelInstance* ptInstance) {
    return ptInstance && ptInstance->ptMesh ? &ptInstance->ptMesh->ptHeader->tFile : nullptr;
}

const ModelFileAttachment* MeshDraw_GetAttachment(const MTPVirModelInstance* ptInstance, int32 i) {
    const ModelFileMesh* ptFile = MeshDraw_File(ptInstance);
    if (!ptFile || i < 0 || (size_t)i >= ptFile->atAttach.size()) return nullptr;
    return &ptFile->atAttach[(size_t)i];
}

int32 MeshDraw_GetAttachmentCount(const MTPVirModelInstance* ptInstance) {
    const ModelFileMesh* ptFile = MeshDraw_File(ptInstance);
    return ptFile ? ptFile->nAttach : 0;
}

int32 MeshDraw_GetMagicVertexCount(const MTPVirModelInstance* ptInstance) {
    const ModelFileMesh* ptFile = MeshDraw_File(ptInstance);
    return ptFile ? ptFile->nMagic : 0;
}

void MeshDraw_GetMagicVertex(const MeshHeader* ptHeader, int32 i, float* tPosition) {
    tPosition[0] = tPosition[1] = tPosition[2] = 0.0f;
    if (!ptHeader || i < 0 || i >= ptHeader->tFile.nMagic) return;
    for (int32 k = 0; k < 3; k++) tPosition[k] = ptHeader->tFile.avMagic[4 * (size_t)i + (size_t)k];
}

float MeshDraw_GetModelRadius(const LODVirModel* ptModel) {
    if (!ptModel || ptModel->nLod <= 0 || !ptModel->aptLod[0]->ptMesh) return 1.0f;
    return ptModel->aptLod[0]->ptMesh->ptHeader->tFile.vModelRadius;
}
