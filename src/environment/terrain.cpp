// The terrain's task types: `Terrain` (an object of the world, answering its probes and traces
// from outside the octree), `TerrainMap` (one height grid) and `TerrainMaterial` (one ground
// material). Their parameter lists are the keys of level files; their update handlers clamp the
// values, take the ID slots and (re)load the grids. IDs index tables of ten slots, so an ID
// outside 0 ... 9 is refused before it is used.
#include "environment/terrain.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "base/error.h"
#include "base/file.h"
#include "base/resource.h"
#include "app/timer.h"
#include "environment/terrainedit.h"
#include "environment/terrainmap.h"
#include "environment/terrainquery.h"
#include "environment/terrainrender.h"
#include "world/world.h"

static struct {
    uint16 eTerrain, eMap, eMaterial;
    ParamList *ptTerrainList, *ptMapList, *ptMaterialList;
    QTaskList* ptTerrains;
    QTask* aptMapIds[TERRAIN_MAX_MAPS];
    QTask* aptMaterialIds[TERRAIN_MAX_MATERIALS];
} terrain = {QTASK_TYPE_UNDEFINED, QTASK_TYPE_UNDEFINED, QTASK_TYPE_UNDEFINED, nullptr, nullptr, nullptr, nullptr,
             {}, {}};

uint16 Terrain_GetType(void) { return terrain.eTerrain; }
uint16 TerrainMap_GetType(void) { return terrain.eMap; }
uint16 TerrainMaterial_GetType(void) { return terrain.eMaterial; }
QTaskList* Terrain_GetTerrainList(void) { return terrain.ptTerrains; }

SLOTS_DEFINE(Terrain, TerrainSlots, TERRAIN_SLOTS)

float Terrain_GetPlayerDetail(void) {
    const auto pfDetail = Terrain_GetSlots()->pfGetPlayerDetail;
    return pfDetail ? pfDetail() : 0.5f;
}

TerrainMaterial* Terrain_FindMaterial(Terrain* ptTerrain, int32 nID) {
    if (!ptTerrain) return nullptr;
    for (QTask* p = QTask_GetFirstChildOfType(&ptTerrain->tObj.tQObj.tQTask, terrain.eMaterial); p;
         p = QTask_GetNextSiblingOfType(p, terrain.eMaterial))
        if (reinterpret_cast<TerrainMaterial*>(p)->nID == nID) return reinterpret_cast<TerrainMaterial*>(p);
    return nullptr;
}

int Terrain_IsDiscarded(const Terrain* ptTerrain, double vX, double vY) {
    const Vector3d& o = ptTerrain->tObj.tQObj.tPosition;
    return Discard_PointInBox((float)(vX - o.vX), (float)(vY - o.vY));
}

// UpdateDiscardMesh: the record starts again from the terrain's rectangle and every child adds its
// triangles (DiscardMesh).
static void Terrain_UpdateDiscardMeshHandler(QTask* ptQTask) {
    Terrain* p = reinterpret_cast<Terrain*>(ptQTask);
    double w = p->vWorldWidth * 2048.0, h = p->vWorldHeight * 2048.0;
    Discard_ResetRecord(&p->tDiscard, p->tPosition.vX - w, p->tPosition.vY - h, p->tPosition.vX + w,
                        p->tPosition.vY + h);
    for (QTask* c = QTask_GetFirstChild(ptQTask); c; c = QTask_GetNextSibling(c))
        QTask_TriggerOptionalQTaskEvent(c, Discard_GetDiscardMeshEvent(), &p->tDiscard);
}

static Terrain* TerrainMap_GetTerrain(QTask* ptQTask) {
    return reinterpret_cast<Terrain*>(QTask_GetParentOfType(ptQTask, terrain.eTerrain));
}

// The first free slot of an ID table, or -1.
static int32 Terrain_FirstFreeId(QTask* const* aptIds, int32 nSlots) {
    for (int32 i = 0; i < nSlots; i++)
        if (!aptIds[i]) return i;
    return -1;
}

// Takes the task's slot at its first update. The text for a taken slot is the same for maps and
// materials; an ID outside the table is refused rather than used as an index.
static void Terrain_RegisterId(QTask** aptIds, int32 nSlots, int32 nID, QTask* ptQTask, uint8* pisRegistered) {
    if (*pisRegistered) return;
    if ((uint32)nID >= (uint32)nSlots) Error_Fatal("Terrain ID %d is outside 0 ... %d", (int)nID, (int)nSlots - 1);
    if (aptIds[nID]) Error_Fatal("Duplicate heightmap IDs");
    aptIds[nID] = ptQTask;
    *pisRegistered = 1;
}

static void Terrain_FreeId(QTask** aptIds, int32 nID, QTask* ptQTask, uint8* pisRegistered, const char* zError) {
    if (!*pisRegistered) return;
    if (!aptIds[nID]) Error_Fatal("%s", zError);
    if (aptIds[nID] == ptQTask) aptIds[nID] = nullptr;
    *pisRegistered = 0;
}

/*
==============================================================================
TERRAIN
==============================================================================
*/

static void Terrain_CreateHandler(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    Terrain* p = reinterpret_cast<Terrain*>(ptQTask);
    p->tPosition = {0.0, 0.0, 0.0};
    p->vWorldWidth = p->vWorldHeight = 1000.0f;
    p->vDetail = 0.2f;
    p->vAdaption = 0.0f;
    p->vBrushSize = 100.0f;
    p->vBrushPower = 1.0f;
    p->nShadowSamples = 2;
    p->vShadowSpread = 1.0f;
    p->vMinBrushSize = 10.0f;
    p->vMaxBrushSize = 200.0f;
    p->vMinBrushPower = 0.9f;
    p->vMaxBrushPower = 1.1f;
    p->nBrushes = 1000;
    p->isSyncronizeMaps = p->isUpdateSubmaps = p->isClear = p->isGenerate = 0;
    p->isCalculateLightmaps = p->isCalculatePreview = 0;
    memset(&p->tLightCalc, 0, sizeof(p->tLightCalc));
    p->isLightmapOutdated = 1;
    p->ptWorld = World_ptCurrentWorld;
    if (p->ptWorld) p->ptWorld->ptOutOfTreeObjects = terrain.ptTerrains;
    QTaskList_Add(terrain.ptTerrains, ptQTask);
    memset(&p->tDiscard, 0, sizeof(p->tDiscard));
    Terrain_tMaps.ptTerrain = p;
    Terrain_CollectMaps(p);
    Terrain_BuildPyramids(p);
}

static void Terrain_UpdateInternalDataHandler(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    Terrain* p = reinterpret_cast<Terrain*>(ptQTask);
    p->nShadowSamples = p->nShadowSamples < 1 ? 1 : (p->nShadowSamples > 4 ? 4 : p->nShadowSamples);
    p->vShadowSpread = p->vShadowSpread < 1.0f ? 1.0f : (p->vShadowSpread > 10.0f ? 10.0f : p->vShadowSpread);
    Terrain_tMaps.isPyramidOutdated = 1;
    Terrain_tMaps.ptTerrain = p;
    Terrain_CollectMaps(p);
    if (p->isCalculatePreview && !p->tLightCalc.isBusy) {
        p->isCalculatePreview = 0;
        Terrain_StartLightmapCalculation(p, 1);
    }
    if (p->isCalculateLightmaps && !p->tLightCalc.isBusy) {
        p->isCalculateLightmaps = 0;
        Terrain_StartLightmapCalculation(p, 0);
    }
    if (p->isGenerate) {
        Terrain_Generate(p, (uint32)Timer_GetTime());
    } else if (p->isClear) {
        for (int32 k = 0; k < Terrain_tMaps.nCount; k++) {
            TerrainMap* ptMap = Terrain_tMaps.aptMap[k];
            int32 n = ptMap->nWidth * ptMap->nHeight;
            if (ptMap->pvHeights) memset(ptMap->pvHeights, 0, (size_t)n * sizeof(float));
            if (ptMap->pbMaterials) memset(ptMap->pbMaterials, 0, (size_t)n);
        }
    }
    p->isClear = p->isGenerate = 0;
    if (p->isSyncronizeMaps) {
        p->isSyncronizeMaps = 0;
        Terrain_SynchronizeMaps(p);
    }
    if (p->isUpdateSubmaps) Terrain_BuildCoverage(p);
    p->isUpdateSubmaps = p->isSyncronizeMaps = 0;
    Terrain_BuildPyramids(p);
}

static void Terrain_AfterLoadHandler(QTask* ptQTask) {
    Terrain* p = reinterpret_cast<Terrain*>(ptQTask);
    Terrain_tMaps.ptTerrain = p;
    Terrain_CollectMaps(p);
    Terrain_BuildPyramids(p);
}

static void Terrain_DeleteHandler(QTask* ptQTask) {
    QTaskList_RemoveIfPresent(terrain.ptTerrains, ptQTask);
    if (Terrain_tMaps.ptTerrain == reinterpret_cast<Terrain*>(ptQTask)) {
        Terrain_tMaps.ptTerrain = nullptr;
        Terrain_tMaps.nCount = 0;
    }
}

/*
==============================================================================
TERRAINMAP
==============================================================================
*/

static void TerrainMap_CreateHandler(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    TerrainMap* p = reinterpret_cast<TerrainMap*>(ptQTask);
    Terrain* ptTerrain = TerrainMap_GetTerrain(ptQTask);
    p->isReloadPending = 1;
    if (ptTerrain) {
        p->tPosition = p->tCentre = ptTerrain->tPosition;
        p->vWorldWidth = ptTerrain->vWorldWidth;
        p->vWorldHeight = ptTerrain->vWorldHeight;
    }
    p->nMapWidth = p->nMapHeight = 128;
    p->vSoftenEdgeSize = 0.1f;
    int32 nID = Terrain_FirstFreeId(terrain.aptMapIds, TERRAIN_MAX_MAPS);
    if (nID < 0) Error_Fatal("Too many heightmaps");
    p->nID = nID;
    Terrain_tMaps.isPyramidOutdated = 1;
}

// 1 ... 1024, rounded up to a power of two.
static int32 TerrainMap_ClampSize(int32 n) {
    if (n < 1) n = 1;
    if (n > TERRAIN_MAX_MAP_SIZE) n = TERRAIN_MAX_MAP_SIZE;
    int32 nPower = 1;
    while (nPower < n) nPower <<= 1;
    return nPower;
}

static void TerrainMap_UpdateInternalDataHandler(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    TerrainMap* p = reinterpret_cast<TerrainMap*>(ptQTask);
    Terrain* ptTerrain = TerrainMap_GetTerrain(ptQTask);
    Terrain_tMaps.isPyramidOutdated = 0;
    p->vSoftenEdgeSize = p->vSoftenEdgeSize < 0.05f ? 0.05f : (p->vSoftenEdgeSize > 0.5f ? 0.5f : p->vSoftenEdgeSize);
    if (ptTerrain) p->tPosition.vZ = ptTerrain->tPosition.vZ;
    Terrain_RegisterId(terrain.aptMapIds, TERRAIN_MAX_MAPS, p->nID, ptQTask, &p->isIdRegistered);
    p->nMapWidth = TerrainMap_ClampSize(p->nMapWidth);
    p->nMapHeight = TerrainMap_ClampSize(p->nMapHeight);
    if (ptTerrain) {
        Terrain_tMaps.ptTerrain = ptTerrain;
        Terrain_CollectMaps(ptTerrain);
    }
    if (p->isReloadPending) {
        p->tCentre = p->tPosition;
        p->vCurWorldWidth = p->vWorldWidth;
        p->vCurWorldHeight = p->vWorldHeight;
        TerrainMap_FreeBuffers(p);
        Terrain_LoadMapFiles(p);
        Terrain_BuildCoverage(ptTerrain);
        p->isReloadPending = 0;
        Terrain_tMaps.isPyramidOutdated = 1;
    }
    // The editing tools' buttons: each changes the grid, then the tables are built again.
    if (ptTerrain && (p->isApply || p->isSample || p->isSoftenEdges || p->isImportDEM)) {
        TerrainMap* ptBase = Terrain_tMaps.nCount ? Terrain_tMaps.aptMap[0] : nullptr;
        if (p->isApply || p->isSample) TerrainMap_Resample(ptTerrain, ptBase, p, p->isSample);
        if (p->isSoftenEdges) TerrainMap_SoftenEdges(p, ptTerrain, p->vSoftenEdgeSize);
        if (p->isImportDEM && !Terrain_ImportDEM(p, p->zDEMFile))
            Error_Warning("Import DEM: '%s' could not be loaded", p->zDEMFile);
        Terrain_BuildCoverage(ptTerrain);
        Terrain_tMaps.isPyramidOutdated = 1;
    }
    p->isApply = p->isSample = p->isSoftenEdges = p->isImportDEM = 0;
    if (Terrain_tMaps.isPyramidOutdated) Terrain_BuildPyramids(ptTerrain);
}

static void TerrainMap_AfterLoadHandler(QTask* ptQTask) { (void)ptQTask; }

static void TerrainMap_DeleteHandler(QTask* ptQTask) {
    TerrainMap* p = reinterpret_cast<TerrainMap*>(ptQTask);
    TerrainMap_FreePyramid(p);
    p->isExcluded = 1;
    // The list must not keep a map that is going: the others' coverage is rebuilt without it.
    int32 n = 0;
    for (int32 k = 0; k < Terrain_tMaps.nCount; k++)
        if (Terrain_tMaps.aptMap[k] != p) Terrain_tMaps.aptMap[n++] = Terrain_tMaps.aptMap[k];
    Terrain_tMaps.nCount = n;
    Terrain_BuildCoverage(TerrainMap_GetTerrain(ptQTask));
    Terrain_tMaps.isPyramidOutdated = 1;
    Terrain_FreeId(terrain.aptMapIds, p->nID, ptQTask, &p->isIdRegistered, "ID error in heightmap system");
    TerrainMap_FreeBuffers(p);
    TerrainMap_FreeCoverage(p);
}

/*
==============================================================================
TERRAINMATERIAL
==============================================================================
*/

static void TerrainMaterial_CreateHandler(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    TerrainMaterial* p = reinterpret_cast<TerrainMaterial*>(ptQTask);
    p->vTextureScale = 100.0f;
    p->vDetailScale = 1.0f;
    p->nGameMaterial = 0;
    p->nMappingStyle = 0;
    int32 nID = Terrain_FirstFreeId(terrain.aptMaterialIds, TERRAIN_MAX_MATERIALS);
    if (nID < 0) Error_Fatal("Too many materials");
    p->nID = nID;
    Terrain_tMaps.isPyramidOutdated = 1;
}

// One texture parameter: the name is looked for under "MISSION:textures/" by its bare file name;
// a name that does not open becomes "File not found" and the old texture stays.
static void TerrainMaterial_UpdateTexture(char* zName, char* zLoaded, Texture* ptTexture, uint8* pisLoaded) {
    if (!zName[0]) return;
    const char* zBase = zName;
    for (const char* pc = zName; *pc; pc++)
        if (*pc == '/' || *pc == '\\') zBase = pc + 1;
    // The bare name is copied out first: it lives inside zName, which is rewritten.
    char zBare[TERRAIN_NAME_SIZE];
    snprintf(zBare, sizeof(zBare), "%s", zBase);
    static const char zFolder[] = "MISSION:textures/";
    size_t nFolder = sizeof(zFolder) - 1, nBare = strlen(zBare);
    if (nBare > TERRAIN_NAME_SIZE - 1 - nFolder) nBare = TERRAIN_NAME_SIZE - 1 - nFolder;
    memcpy(zName, zFolder, nFolder);
    memcpy(zName + nFolder, zBare, nBare);
    zName[nFolder + nBare] = 0;
    if (strcmp(zName, zLoaded) == 0) return;
    if (strstr(zName, "File not found")) {
        snprintf(zName, TERRAIN_NAME_SIZE, "%s", "File not found");
        return;
    }
    if (!Resource_IsLoaded(zName) && !File_Exists(zName)) {
        snprintf(zName, TERRAIN_NAME_SIZE, "%s", "File not found");
        return;
    }
    if (*pisLoaded) Texture_Free(ptTexture);
    *pisLoaded = (uint8)(Texture_Load(zName, ptTexture, nullptr) != 0);
    snprintf(zLoaded, TERRAIN_NAME_SIZE, "%s", zName);
}

static void TerrainMaterial_UpdateInternalDataHandler(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    TerrainMaterial* p = reinterpret_cast<TerrainMaterial*>(ptQTask);
    p->nMappingStyle = p->nMappingStyle < 0 ? 0 : (p->nMappingStyle > 2 ? 2 : p->nMappingStyle);
    if (!(p->vTextureScale >= 1.0f)) p->vTextureScale = 1.0f;
    if (!(p->vDetailScale >= 1.0f)) p->vDetailScale = 1.0f;
    Terrain_RegisterId(terrain.aptMaterialIds, TERRAIN_MAX_MATERIALS, p->nID, ptQTask, &p->isIdRegistered);
    TerrainMaterial_UpdateTexture(p->zTexture, p->zLoadedTexture, &p->tTexture, &p->isTextureLoaded);
    TerrainMaterial_UpdateTexture(p->zDetailTexture, p->zLoadedDetail, &p->tDetail, &p->isDetailLoaded);
}

static void TerrainMaterial_DeleteHandler(QTask* ptQTask) {
    TerrainMaterial* p = reinterpret_cast<TerrainMaterial*>(ptQTask);
    Terrain_FreeId(terrain.aptMaterialIds, p->nID, ptQTask, &p->isIdRegistered, "ID error in material system");
    if (p->isTextureLoaded) Texture_Free(&p->tTexture);
    if (p->isDetailLoaded) Texture_Free(&p->tDetail);
    p->isTextureLoaded = p->isDetailLoaded = 0;
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/

static void Terrain_GetParameterListHandler(QTask*, void* pxContext) {
    *static_cast<ParamList**>(pxContext) = terrain.ptTerrainList;
}
static void TerrainMap_GetParameterListHandler(QTask*, void* pxContext) {
    *static_cast<ParamList**>(pxContext) = terrain.ptMapList;
}
static void TerrainMaterial_GetParameterListHandler(QTask*, void* pxContext) {
    *static_cast<ParamList**>(pxContext) = terrain.ptMaterialList;
}

#define TERRAIN_FILE 7    // written to level files
#define TERRAIN_BUTTON 6  // push buttons: not written
#define TERRAIN_ID 1

static ParamList* Terrain_BuildTerrainList(void) {
    ParamList* l = ParamList_New(20);
    int32 eReal = ParamType_Real32(), eInt = ParamType_Int32(), eButton = ParamType_PushButton();
    ParamList_Add(l, ParamType_ObjectPos(), "Position", (int32)offsetof(Terrain, tPosition), TERRAIN_FILE, nullptr);
    ParamList_Add(l, eReal, "World width", (int32)offsetof(Terrain, vWorldWidth), TERRAIN_FILE, nullptr);
    ParamList_Add(l, eReal, "World height", (int32)offsetof(Terrain, vWorldHeight), TERRAIN_FILE, nullptr);
    ParamList_Add(l, eReal, "Detail", (int32)offsetof(Terrain, vDetail), TERRAIN_FILE, nullptr);
    ParamList_AddEx(l, (int32)offsetof(Terrain, vAdaption), eReal, "Adaption", TERRAIN_FILE, 0.0, 50.0);
    ParamList_Add(l, eReal, "Brush size", (int32)offsetof(Terrain, vBrushSize), TERRAIN_FILE, nullptr);
    ParamList_Add(l, eReal, "Brush power", (int32)offsetof(Terrain, vBrushPower), TERRAIN_FILE, nullptr);
    ParamList_Add(l, eButton, "Syncronize maps", (int32)offsetof(Terrain, isSyncronizeMaps), TERRAIN_BUTTON, nullptr);
    ParamList_Add(l, eButton, "Update submaps", (int32)offsetof(Terrain, isUpdateSubmaps), TERRAIN_BUTTON, nullptr);
    ParamList_Add(l, eButton, "Calculate lightmaps", (int32)offsetof(Terrain, isCalculateLightmaps), TERRAIN_BUTTON,
                  nullptr);
    ParamList_Add(l, eButton, "Calculate preview lightmaps", (int32)offsetof(Terrain, isCalculatePreview),
                  TERRAIN_BUTTON, nullptr);
    ParamList_Add(l, eInt, "Shadow samples", (int32)offsetof(Terrain, nShadowSamples), TERRAIN_FILE, nullptr);
    ParamList_Add(l, eReal, "Shadow spread", (int32)offsetof(Terrain, vShadowSpread), TERRAIN_FILE, nullptr);
    ParamList_Add(l, eButton, "Clear", (int32)offsetof(Terrain, isClear), TERRAIN_BUTTON, nullptr);
    ParamList_Add(l, eButton, "Generate", (int32)offsetof(Terrain, isGenerate), TERRAIN_BUTTON, nullptr);
    ParamList_Add(l, eReal, "Minimum brush size", (int32)offsetof(Terrain, vMinBrushSize), TERRAIN_FILE, nullptr);
    ParamList_Add(l, eReal, "Maximum brush size", (int32)offsetof(Terrain, vMaxBrushSize), TERRAIN_FILE, nullptr);
    ParamList_Add(l, eReal, "Minimum brush power", (int32)offsetof(Terrain, vMinBrushPower), TERRAIN_FILE, nullptr);
    ParamList_Add(l, eReal, "Maximum brush power", (int32)offsetof(Terrain, vMaxBrushPower), TERRAIN_FILE, nullptr);
    return ParamList_Add(l, eInt, "Number of brushes", (int32)offsetof(Terrain, nBrushes), TERRAIN_FILE, nullptr);
}

static ParamList* Terrain_BuildMapList(void) {
    ParamList* l = ParamList_New(12);
    int32 eReal = ParamType_Real32(), eInt = ParamType_Int32(), eButton = ParamType_PushButton();
    ParamList_Add(l, eInt, "ID", (int32)offsetof(TerrainMap, nID), TERRAIN_ID, nullptr);
    ParamList_Add(l, eInt, "Map width", (int32)offsetof(TerrainMap, nMapWidth), TERRAIN_FILE, nullptr);
    ParamList_Add(l, eInt, "Map height", (int32)offsetof(TerrainMap, nMapHeight), TERRAIN_FILE, nullptr);
    ParamList_Add(l, ParamType_ObjectPos(), "Position", (int32)offsetof(TerrainMap, tPosition), TERRAIN_FILE, nullptr);
    ParamList_Add(l, eReal, "World width", (int32)offsetof(TerrainMap, vWorldWidth), TERRAIN_FILE, nullptr);
    ParamList_Add(l, eReal, "World height", (int32)offsetof(TerrainMap, vWorldHeight), TERRAIN_FILE, nullptr);
    ParamList_Add(l, eButton, "Apply", (int32)offsetof(TerrainMap, isApply), TERRAIN_BUTTON, nullptr);
    ParamList_Add(l, eButton, "Sample", (int32)offsetof(TerrainMap, isSample), TERRAIN_BUTTON, nullptr);
    ParamList_Add(l, eButton, "Soften heightmap edges", (int32)offsetof(TerrainMap, isSoftenEdges), TERRAIN_BUTTON,
                  nullptr);
    ParamList_Add(l, eReal, "Soften edge size", (int32)offsetof(TerrainMap, vSoftenEdgeSize), TERRAIN_FILE, nullptr);
    ParamList_Add(l, ParamType_String256(), "DEM File name", (int32)offsetof(TerrainMap, zDEMFile), TERRAIN_FILE,
                  nullptr);
    return ParamList_Add(l, eButton, "Import DEM", (int32)offsetof(TerrainMap, isImportDEM), TERRAIN_BUTTON, nullptr);
}

static ParamList* Terrain_BuildMaterialList(void) {
    ParamList* l = ParamList_New(7);
    int32 eReal = ParamType_Real32(), eInt = ParamType_Int32(), eName = ParamType_String256();
    ParamList_Add(l, eInt, "ID", (int32)offsetof(TerrainMaterial, nID), TERRAIN_ID, nullptr);
    ParamList_Add(l, eInt, "Game material", (int32)offsetof(TerrainMaterial, nGameMaterial), TERRAIN_FILE, nullptr);
    ParamList_Add(l, eName, "Texture", (int32)offsetof(TerrainMaterial, zTexture), TERRAIN_FILE, nullptr);
    ParamList_Add(l, eName, "Detail texture", (int32)offsetof(TerrainMaterial, zDetailTexture), TERRAIN_FILE, nullptr);
    ParamList_Add(l, eReal, "Texture scale", (int32)offsetof(TerrainMaterial, vTextureScale), TERRAIN_FILE, nullptr);
    ParamList_Add(l, eReal, "Detail texture scale", (int32)offsetof(TerrainMaterial, vDetailScale), TERRAIN_FILE,
                  nullptr);
    return ParamList_Add(l, eInt, "Mapping style", (int32)offsetof(TerrainMaterial, nMappingStyle), TERRAIN_FILE,
                         nullptr);
}

void Terrain_RegisterTaskTypes(void) {
    terrain.eTerrain = QTaskType_New("Terrain", (int32)sizeof(Terrain), DynCubeObj_GetType(), 0, 0);
    terrain.eMap = QTaskType_New("TerrainMap", (int32)sizeof(TerrainMap), QTask_GetBaseType(), 0, 0);
    terrain.eMaterial = QTaskType_New("TerrainMaterial", (int32)sizeof(TerrainMaterial), QTask_GetBaseType(), 0, 0);
    const uint16 eParams = TaskParams_GetParameterListEvent(), eUpdate = TaskParams_GetUpdateInternalDataEvent();
    const uint16 eAfterLoad = TaskFiles_GetUpdateInternalDataAfterLoadEvent();
    const QTaskHandlerRow atTerrain[] = {
        {QTASK_EVENT_CREATE, Terrain_CreateHandler},
        {QTASK_EVENT_ENTER, Terrain_EnterHandler},
        {eParams, Terrain_GetParameterListHandler},
        {eUpdate, Terrain_UpdateInternalDataHandler},
        {QTASK_EVENT_TRACELINES, Terrain_TraceLinesHandler},
        {QTASK_EVENT_GETNEXTZ, Terrain_GetNextZHandler},
        {eAfterLoad, Terrain_AfterLoadHandler},
        {QTASK_EVENT_DELETE, Terrain_DeleteHandler},
    };
    QTASK_LINK_HANDLERS(terrain.eTerrain, atTerrain);
    if (Discard_HasEvents())
        QTask_LinkQTaskEventHandlerNoContext(terrain.eTerrain, Discard_GetUpdateDiscardMeshEvent(),
                                             Terrain_UpdateDiscardMeshHandler, __FILE__, __LINE__);
    QTaskType_SetGroup(terrain.eTerrain, 0x80000000u);
    const QTaskHandlerRow atMap[] = {
        {QTASK_EVENT_CREATE, TerrainMap_CreateHandler},
        {eParams, TerrainMap_GetParameterListHandler},
        {eUpdate, TerrainMap_UpdateInternalDataHandler},
        {eAfterLoad, TerrainMap_AfterLoadHandler},
        {QTASK_EVENT_DELETE, TerrainMap_DeleteHandler},
    };
    QTASK_LINK_HANDLERS(terrain.eMap, atMap);
    const QTaskHandlerRow atMaterial[] = {
        {QTASK_EVENT_CREATE, TerrainMaterial_CreateHandler},
        {eParams, TerrainMaterial_GetParameterListHandler},
        {eUpdate, TerrainMaterial_UpdateInternalDataHandler},
        {QTASK_EVENT_DELETE, TerrainMaterial_DeleteHandler},
    };
    QTASK_LINK_HANDLERS(terrain.eMaterial, atMaterial);
    terrain.ptTerrainList = Terrain_BuildTerrainList();
    terrain.ptMapList = Terrain_BuildMapList();
    terrain.ptMaterialList = Terrain_BuildMaterialList();
    TaskFiles_LinkAllowSaveAll(terrain.eTerrain);
    TaskFiles_LinkAllowSaveNoChildren(terrain.eMap);
    TaskFiles_LinkAllowSaveNoChildren(terrain.eMaterial);
    terrain.ptTerrains = QTaskList_New(10);
}

void Terrain_UnregisterTaskTypes(void) {
    QTaskList_Free(terrain.ptTerrains);
    terrain.ptTerrains = nullptr;
    ParamList_Free(terrain.ptTerrainList);
    ParamList_Free(terrain.ptMapList);
    ParamList_Free(terrain.ptMaterialList);
    terrain.ptTerrainList = terrain.ptMapList = terrain.ptMaterialList = nullptr;
    QTaskType_Delete(terrain.eMaterial);
    QTaskType_Delete(terrain.eMap);
    QTaskType_Delete(terrain.eTerrain);
    terrain.eTerrain = terrain.eMap = terrain.eMaterial = QTASK_TYPE_UNDEFINED;
    memset(terrain.aptMapIds, 0, sizeof(terrain.aptMapIds));
    memset(terrain.aptMaterialIds, 0, sizeof(terrain.aptMaterialIds));
    memset(&Terrain_tMaps, 0, sizeof(Terrain_tMaps));
}
