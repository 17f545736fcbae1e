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
#include "app/tasktypedesc.h"
#include "base/error.h"
#include "base/file.h"
#include "base/resource.h"
#include "app/timer.h"
#include "environment/terrainedit.h"
#include "environment/terrainmap.h"
#include "environment/terrainquery.h"
#include "environment/terrainrender.h"
#include "world/world.h"

// Registers the terrain task types and keeps the tables that join them: the list of terrains, the
// ID slots of maps and materials, and the shared map record Terrain_tMaps, which serves one
// terrain at a time. A create handler fills in defaults and proposes an ID; the update handler
// then clamps the parameters, claims the slot, and loads grids or textures. Changes to a grid are
// followed by a rebuild of the coverage and then of the pyramids. Delete handlers give back the
// slot and the buffers. Types must be registered before tasks of them are created, since the
// handlers use the types and the list made there.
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
// This is the module's own list, not a copy. It exists from registration until the types are
// unregistered, and is null outside that time.
QTaskList* Terrain_GetTerrainList(void) { return terrain.ptTerrains; }

// A setting of the player's, not of a level: it outlives the terrains.
static float terrain_vPlayerDetail = 0.5f;

// The value is stored as given, without a clamp.
void Terrain_SetPlayerDetail(float vDetail) { terrain_vPlayerDetail = vDetail; }
float Terrain_GetPlayerDetail(void) { return terrain_vPlayerDetail; }

// Walks the terrain's children and not the ID slots, so a material counts even before its first
// update has claimed a slot, and materials of another terrain are left out. Returns null when no
// child carries the ID.
TerrainMaterial* Terrain_FindMaterial(Terrain* ptTerrain, int32 nID) {
    if (!ptTerrain) return nullptr;
    for (QTask* p = QTask_GetFirstChildOfType(&ptTerrain->tObj.tQObj.tQTask, terrain.eMaterial); p;
         p = QTask_GetNextSiblingOfType(p, terrain.eMaterial))
        if (reinterpret_cast<TerrainMaterial*>(p)->nID == nID) return reinterpret_cast<TerrainMaterial*>(p);
    return nullptr;
}

int Terrain_IsDiscarded(const Terrain* ptTerrain, double vX, double vY) {
    const Vector3d& o = ptTerrain->tObj.tQObj.tPosition;
    // The difference is taken in double and only then cut to float, so a point far from the
    // world's origin keeps its precision relative to the terrain.
    return Discard_PointInBox((float)(vX - o.vX), (float)(vY - o.vY));
}

// UpdateDiscardMesh: the record starts again from the terrain's rectangle and every child adds its
// triangles (DiscardMesh).
static void Terrain_UpdateDiscardMeshHandler(QTask* ptQTask) {
    Terrain* p = reinterpret_cast<Terrain*>(ptQTask);
    // These are half extents around the position, so the full side is the width times 4096. A
    // width of 1000 gives 2048000 to either side, 4096000 in all.
    double w = p->vWorldWidth * 2048.0, h = p->vWorldHeight * 2048.0;
    Discard_ResetRecord(&p->tDiscard, p->tPosition.vX - w, p->tPosition.vY - h, p->tPosition.vX + w,
                        p->tPosition.vY + h);
    for (QTask* c = QTask_GetFirstChild(ptQTask); c; c = QTask_GetNextSibling(c))
        QTask_TriggerOptionalQTaskEvent(c, Discard_GetDiscardMeshEvent(), &p->tDiscard);
}

// Gives null when the map has no terrain above it, which the callers that read the terrain's
// fields test for.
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
    // The cast to unsigned lets one comparison catch both ends: -1 becomes 4294967295, which is
    // beyond the table as much as 10 is.
    if ((uint32)nID >= (uint32)nSlots) Error_Fatal("Terrain ID %d is outside 0 ... %d", (int)nID, (int)nSlots - 1);
    if (aptIds[nID]) Error_Fatal("Duplicate heightmap IDs");
    aptIds[nID] = ptQTask;
    *pisRegistered = 1;
}

// The slot is found again through nID, so the ID must not change while the task is registered. A
// task that did not get as far as its first update holds no slot and returns at once, and a slot
// that belongs to another task is left as it is.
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
    // The cast here and in the other handlers needs the QTask to stay at the very start of the
    // task's struct.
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
    // The world gets the pointer to the module's list, so terrains added or removed later show up
    // there without another assignment. Types must not be unregistered while a world still uses
    // it.
    if (p->ptWorld) p->ptWorld->ptOutOfTreeObjects = terrain.ptTerrains;
    QTaskList_Add(terrain.ptTerrains, ptQTask);
    memset(&p->tDiscard, 0, sizeof(p->tDiscard));
    // The newest terrain takes over the shared map record; an update or a finished load of another
    // terrain takes it back.
    Terrain_tMaps.ptTerrain = p;
    Terrain_CollectMaps(p);
    Terrain_BuildPyramids(p);
}

// Clamps the shadow settings, then carries out the editor's buttons. The order matters:
// generating, clearing and synchronizing change the grids, the coverage is derived after them, and
// the pyramids come last so that they are built from the final state.
static void Terrain_UpdateInternalDataHandler(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    Terrain* p = reinterpret_cast<Terrain*>(ptQTask);
    p->nShadowSamples = p->nShadowSamples < 1 ? 1 : (p->nShadowSamples > 4 ? 4 : p->nShadowSamples);
    p->vShadowSpread = p->vShadowSpread < 1.0f ? 1.0f : (p->vShadowSpread > 10.0f ? 10.0f : p->vShadowSpread);
    Terrain_tMaps.isPyramidOutdated = 1;
    Terrain_tMaps.ptTerrain = p;
    Terrain_CollectMaps(p);
    // The flag is cleared only when the calculation can start. A button pressed while one is busy
    // therefore stays set and is served by a later update. The preview is looked at first, so with
    // both set the full calculation waits if the preview has made the record busy.
    if (p->isCalculatePreview && !p->tLightCalc.isBusy) {
        p->isCalculatePreview = 0;
        Terrain_StartLightmapCalculation(p, 1);
    }
    if (p->isCalculateLightmaps && !p->tLightCalc.isBusy) {
        p->isCalculateLightmaps = 0;
        Terrain_StartLightmapCalculation(p, 0);
    }
    // Generate wins when both buttons are set, and both flags are dropped afterwards, so the clear
    // is not carried out later on top of the generated ground.
    if (p->isGenerate) {
        Terrain_Generate(p, (uint32)Timer_GetTime());
    } else if (p->isClear) {
        for (int32 k = 0; k < Terrain_tMaps.nCount; k++) {
            TerrainMap* ptMap = Terrain_tMaps.aptMap[k];
            // The count comes from the grid's own nWidth and nHeight, not from the nMapWidth and
            // nMapHeight parameters, which may already hold another size. Heights take a float per
            // cell and materials one byte: 128 by 128 is 16384 cells, 65536 bytes of heights and
            // 16384 of materials.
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

// The map list made at creation can hold only the children present at that moment, so it is
// collected again, and the pyramids built from it, once loading is done.
static void Terrain_AfterLoadHandler(QTask* ptQTask) {
    Terrain* p = reinterpret_cast<Terrain*>(ptQTask);
    Terrain_tMaps.ptTerrain = p;
    Terrain_CollectMaps(p);
    Terrain_BuildPyramids(p);
}

static void Terrain_DeleteHandler(QTask* ptQTask) {
    QTaskList_RemoveIfPresent(terrain.ptTerrains, ptQTask);
    // The shared record is reset only if it still belongs to this terrain; another terrain may
    // have taken it over since. The count goes to 0 as well, so that loops over the list find no
    // maps of the deleted terrain.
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
    // Makes the first update load the grid files. Nothing else in this module sets it.
    p->isReloadPending = 1;
    if (ptTerrain) {
        p->tPosition = p->tCentre = ptTerrain->tPosition;
        p->vWorldWidth = ptTerrain->vWorldWidth;
        p->vWorldHeight = ptTerrain->vWorldHeight;
    }
    p->nMapWidth = p->nMapHeight = 128;
    p->vSoftenEdgeSize = 0.1f;
    // The number is only a proposal here. The slot is claimed at the first update, by which time
    // an ID read from a level file may have replaced it.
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

// Clamps the parameters, claims the ID and collects the maps before any grid work, then does a
// pending reload and after it the editor's buttons. Coverage follows the grid changes, and the
// pyramids are built once at the end however many of the steps ran.
static void TerrainMap_UpdateInternalDataHandler(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    TerrainMap* p = reinterpret_cast<TerrainMap*>(ptQTask);
    Terrain* ptTerrain = TerrainMap_GetTerrain(ptQTask);
    Terrain_tMaps.isPyramidOutdated = 0;
    p->vSoftenEdgeSize = p->vSoftenEdgeSize < 0.05f ? 0.05f : (p->vSoftenEdgeSize > 0.5f ? 0.5f : p->vSoftenEdgeSize);
    // A map shares its terrain's height, so an edit of its own z does not last beyond the next
    // update.
    if (ptTerrain) p->tPosition.vZ = ptTerrain->tPosition.vZ;
    Terrain_RegisterId(terrain.aptMapIds, TERRAIN_MAX_MAPS, p->nID, ptQTask, &p->isIdRegistered);
    p->nMapWidth = TerrainMap_ClampSize(p->nMapWidth);
    p->nMapHeight = TerrainMap_ClampSize(p->nMapHeight);
    if (ptTerrain) {
        Terrain_tMaps.ptTerrain = ptTerrain;
        // The list is refreshed before the reload so that the coverage built below takes this map
        // into account.
        Terrain_CollectMaps(ptTerrain);
    }
    if (p->isReloadPending) {
        // The centre and current size are copied from the parameters only here. Later edits of the
        // position or world size do not reach them through this handler, since the reload flag is
        // then down.
        p->tCentre = p->tPosition;
        p->vCurWorldWidth = p->vWorldWidth;
        p->vCurWorldHeight = p->vWorldHeight;
        // The old buffers go before the files are read, as the load sets the map's grids up anew.
        TerrainMap_FreeBuffers(p);
        Terrain_LoadMapFiles(p);
        Terrain_BuildCoverage(ptTerrain);
        p->isReloadPending = 0;
        Terrain_tMaps.isPyramidOutdated = 1;
    }
    // The editing tools' buttons: each changes the grid, then the tables are built again.
    if (ptTerrain && (p->isApply || p->isSample || p->isSoftenEdges || p->isImportDEM)) {
        // The first map of the list serves as the base grid for resampling, so the order of the
        // list matters. It is null when the list is empty.
        TerrainMap* ptBase = Terrain_tMaps.nCount ? Terrain_tMaps.aptMap[0] : nullptr;
        // Apply and sample share one call that the last argument tells apart; with both buttons
        // set it runs once, as a sample. Softening follows and the DEM import comes last, so
        // imported heights are not softened in the same update.
        if (p->isApply || p->isSample) TerrainMap_Resample(ptTerrain, ptBase, p, p->isSample);
        if (p->isSoftenEdges) TerrainMap_SoftenEdges(p, ptTerrain, p->vSoftenEdgeSize);
        if (p->isImportDEM && !Terrain_ImportDEM(p, p->zDEMFile))
            Error_Warning("Import DEM: '%s' could not be loaded", p->zDEMFile);
        Terrain_BuildCoverage(ptTerrain);
        Terrain_tMaps.isPyramidOutdated = 1;
    }
    // Cleared even when there is no terrain, so a button pressed on a map outside one is dropped
    // instead of waiting.
    p->isApply = p->isSample = p->isSoftenEdges = p->isImportDEM = 0;
    if (Terrain_tMaps.isPyramidOutdated) Terrain_BuildPyramids(ptTerrain);
}

// Has nothing to do: the grid files are read by the update handler through isReloadPending, and
// the terrain's own handler for this event rebuilds the shared tables.
static void TerrainMap_AfterLoadHandler(QTask* ptQTask) { (void)ptQTask; }

// Takes the map out of the shared list first, rebuilds the coverage of the rest, and frees its own
// grids and coverage only after that. Freeing them earlier would leave the rebuild with a listed
// map whose buffers are gone.
static void TerrainMap_DeleteHandler(QTask* ptQTask) {
    TerrainMap* p = reinterpret_cast<TerrainMap*>(ptQTask);
    TerrainMap_FreePyramid(p);
    p->isExcluded = 1;
    // The list must not keep a map that is going: the others' coverage is rebuilt without it.
    int32 n = 0;
    // Closes the gap in place and keeps the order of the others: A, B, C without B becomes A, C
    // with a count of 2. The write position never passes the read position, so no entry is lost.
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
    // The folder is 17 characters, so the bare name is cut to leave room for it and the closing
    // zero within TERRAIN_NAME_SIZE. The buffer behind zName must have that full size.
    if (nBare > TERRAIN_NAME_SIZE - 1 - nFolder) nBare = TERRAIN_NAME_SIZE - 1 - nFolder;
    memcpy(zName, zFolder, nFolder);
    memcpy(zName + nFolder, zBare, nBare);
    zName[nFolder + nBare] = 0;
    if (strcmp(zName, zLoaded) == 0) return;
    // Catches the message left by an earlier failure, which by now has the folder in front of it.
    // The plain message is put back without searching the disk for a file of that name. zLoaded
    // still names the old texture, so typing that name again needs no reload.
    if (strstr(zName, "File not found")) {
        snprintf(zName, TERRAIN_NAME_SIZE, "%s", "File not found");
        return;
    }
    // A resource already in memory will do, even when no file of that name can be found.
    if (!Resource_IsLoaded(zName) && !File_Exists(zName)) {
        snprintf(zName, TERRAIN_NAME_SIZE, "%s", "File not found");
        return;
    }
    if (*pisLoaded) Texture_Free(ptTexture);
    *pisLoaded = (uint8)(Texture_Load(zName, ptTexture, nullptr) != 0);
    // The name is recorded whether or not the load succeeded, so a texture that fails is not tried
    // again until the name changes.
    snprintf(zLoaded, TERRAIN_NAME_SIZE, "%s", zName);
}

static void TerrainMaterial_UpdateInternalDataHandler(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    TerrainMaterial* p = reinterpret_cast<TerrainMaterial*>(ptQTask);
    p->nMappingStyle = p->nMappingStyle < 0 ? 0 : (p->nMappingStyle > 2 ? 2 : p->nMappingStyle);
    // Written as a negated comparison so that NaN also ends up as 1.
    if (!(p->vTextureScale >= 1.0f)) p->vTextureScale = 1.0f;
    if (!(p->vDetailScale >= 1.0f)) p->vDetailScale = 1.0f;
    Terrain_RegisterId(terrain.aptMaterialIds, TERRAIN_MAX_MATERIALS, p->nID, ptQTask, &p->isIdRegistered);
    TerrainMaterial_UpdateTexture(p->zTexture, p->zLoadedTexture, &p->tTexture, &p->isTextureLoaded);
    TerrainMaterial_UpdateTexture(p->zDetailTexture, p->zLoadedDetail, &p->tDetail, &p->isDetailLoaded);
}

// Textures are freed only if their flag says one was loaded, and the flags are then cleared so
// that a second pass would not free them twice.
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

// Push buttons are editor actions that files do not carry; an ID is written but not shown.
static const ParamField terrain_atTerrainFields[] = {
    PARAM_FIELD("Position", ObjectPos, Terrain, tPosition, PARAM_FLAGS_ALL),
    PARAM_FIELD("World width", Real32, Terrain, vWorldWidth, PARAM_FLAGS_ALL),
    PARAM_FIELD("World height", Real32, Terrain, vWorldHeight, PARAM_FLAGS_ALL),
    PARAM_FIELD("Detail", Real32, Terrain, vDetail, PARAM_FLAGS_ALL),
    PARAM_FIELD_RANGE("Adaption", Real32, Terrain, vAdaption, PARAM_FLAGS_ALL, 0.0, 50.0),
    PARAM_FIELD("Brush size", Real32, Terrain, vBrushSize, PARAM_FLAGS_ALL),
    PARAM_FIELD("Brush power", Real32, Terrain, vBrushPower, PARAM_FLAGS_ALL),
    PARAM_FIELD("Syncronize maps", PushButton, Terrain, isSyncronizeMaps, PARAM_FLAGS_EDITOR),
    PARAM_FIELD("Update submaps", PushButton, Terrain, isUpdateSubmaps, PARAM_FLAGS_EDITOR),
    PARAM_FIELD("Calculate lightmaps", PushButton, Terrain, isCalculateLightmaps, PARAM_FLAGS_EDITOR),
    PARAM_FIELD("Calculate preview lightmaps", PushButton, Terrain, isCalculatePreview, PARAM_FLAGS_EDITOR),
    PARAM_FIELD("Shadow samples", Int32, Terrain, nShadowSamples, PARAM_FLAGS_ALL),
    PARAM_FIELD("Shadow spread", Real32, Terrain, vShadowSpread, PARAM_FLAGS_ALL),
    PARAM_FIELD("Clear", PushButton, Terrain, isClear, PARAM_FLAGS_EDITOR),
    PARAM_FIELD("Generate", PushButton, Terrain, isGenerate, PARAM_FLAGS_EDITOR),
    PARAM_FIELD("Minimum brush size", Real32, Terrain, vMinBrushSize, PARAM_FLAGS_ALL),
    PARAM_FIELD("Maximum brush size", Real32, Terrain, vMaxBrushSize, PARAM_FLAGS_ALL),
    PARAM_FIELD("Minimum brush power", Real32, Terrain, vMinBrushPower, PARAM_FLAGS_ALL),
    PARAM_FIELD("Maximum brush power", Real32, Terrain, vMaxBrushPower, PARAM_FLAGS_ALL),
    PARAM_FIELD("Number of brushes", Int32, Terrain, nBrushes, PARAM_FLAGS_ALL),
};

// No entry here sets isReloadPending, so changing a size or position in the editor does not read
// the grid files again.
static const ParamField terrain_atMapFields[] = {
    PARAM_FIELD("ID", Int32, TerrainMap, nID, PARAM_FLAG_FILE),
    PARAM_FIELD("Map width", Int32, TerrainMap, nMapWidth, PARAM_FLAGS_ALL),
    PARAM_FIELD("Map height", Int32, TerrainMap, nMapHeight, PARAM_FLAGS_ALL),
    PARAM_FIELD("Position", ObjectPos, TerrainMap, tPosition, PARAM_FLAGS_ALL),
    PARAM_FIELD("World width", Real32, TerrainMap, vWorldWidth, PARAM_FLAGS_ALL),
    PARAM_FIELD("World height", Real32, TerrainMap, vWorldHeight, PARAM_FLAGS_ALL),
    PARAM_FIELD("Apply", PushButton, TerrainMap, isApply, PARAM_FLAGS_EDITOR),
    PARAM_FIELD("Sample", PushButton, TerrainMap, isSample, PARAM_FLAGS_EDITOR),
    PARAM_FIELD("Soften heightmap edges", PushButton, TerrainMap, isSoftenEdges, PARAM_FLAGS_EDITOR),
    PARAM_FIELD("Soften edge size", Real32, TerrainMap, vSoftenEdgeSize, PARAM_FLAGS_ALL),
    PARAM_FIELD("DEM File name", String256, TerrainMap, zDEMFile, PARAM_FLAGS_ALL),
    PARAM_FIELD("Import DEM", PushButton, TerrainMap, isImportDEM, PARAM_FLAGS_EDITOR),
};

// The update handler rewrites both texture names, so what a saved file carries is the name with
// its folder, or "File not found", and not the text as it was typed.
static const ParamField terrain_atMaterialFields[] = {
    PARAM_FIELD("ID", Int32, TerrainMaterial, nID, PARAM_FLAG_FILE),
    PARAM_FIELD("Game material", Int32, TerrainMaterial, nGameMaterial, PARAM_FLAGS_ALL),
    PARAM_FIELD("Texture", String256, TerrainMaterial, zTexture, PARAM_FLAGS_ALL),
    PARAM_FIELD("Detail texture", String256, TerrainMaterial, zDetailTexture, PARAM_FLAGS_ALL),
    PARAM_FIELD("Texture scale", Real32, TerrainMaterial, vTextureScale, PARAM_FLAGS_ALL),
    PARAM_FIELD("Detail texture scale", Real32, TerrainMaterial, vDetailScale, PARAM_FLAGS_ALL),
    PARAM_FIELD("Mapping style", Int32, TerrainMaterial, nMappingStyle, PARAM_FLAGS_ALL),
};

void Terrain_RegisterTaskTypes(void) {
    // The two update events get their numbers at run time, so the modules that own them must have
    // been set up before this call.
    const uint16 eUpdate = TaskParams_GetUpdateInternalDataEvent();
    const uint16 eAfterLoad = TaskFiles_GetUpdateInternalDataAfterLoadEvent();
    const QTaskHandlerRow atTerrain[] = {
        {QTASK_EVENT_CREATE, Terrain_CreateHandler},
        {QTASK_EVENT_ENTER, Terrain_EnterHandler},
        {eUpdate, Terrain_UpdateInternalDataHandler},
        {QTASK_EVENT_TRACELINES, Terrain_TraceLinesHandler},
        {QTASK_EVENT_GETNEXTZ, Terrain_GetNextZHandler},
        {eAfterLoad, Terrain_AfterLoadHandler},
        {QTASK_EVENT_DELETE, Terrain_DeleteHandler},
    };
    // The terrain derives from DynCubeObj and its struct begins with one, whereas maps and
    // materials derive from the plain QTask. It is saved with its children, which is how its maps
    // and materials reach the level file.
    const TaskTypeDesc tTerrain = {"Terrain", (int32)sizeof(Terrain), DynCubeObj_GetType(),
                                   TASKTYPEDESC_TABLE(terrain_atTerrainFields), TASKTYPEDESC_TABLE(atTerrain),
                                   TASKFILES_SAVE_ALL, &terrain.ptTerrainList, TASKTYPEDESC_NONE, 0x80000000u};
    terrain.eTerrain = TaskTypeDesc_Register(&tTerrain);
    // The discard handler is linked separately because its event may not exist; without it the
    // terrain type still works.
    if (Discard_HasEvents())
        QTask_LinkQTaskEventHandlerNoContext(terrain.eTerrain, Discard_GetUpdateDiscardMeshEvent(),
                                             Terrain_UpdateDiscardMeshHandler, __FILE__, __LINE__);
    const QTaskHandlerRow atMap[] = {
        {QTASK_EVENT_CREATE, TerrainMap_CreateHandler},
        {eUpdate, TerrainMap_UpdateInternalDataHandler},
        {eAfterLoad, TerrainMap_AfterLoadHandler},
        {QTASK_EVENT_DELETE, TerrainMap_DeleteHandler},
    };
    const TaskTypeDesc tMap = {"TerrainMap", (int32)sizeof(TerrainMap), QTask_GetBaseType(),
                               TASKTYPEDESC_TABLE(terrain_atMapFields), TASKTYPEDESC_TABLE(atMap),
                               TASKFILES_SAVE_NO_CHILDREN, &terrain.ptMapList};
    terrain.eMap = TaskTypeDesc_Register(&tMap);
    const QTaskHandlerRow atMaterial[] = {
        {QTASK_EVENT_CREATE, TerrainMaterial_CreateHandler},
        {eUpdate, TerrainMaterial_UpdateInternalDataHandler},
        {QTASK_EVENT_DELETE, TerrainMaterial_DeleteHandler},
    };
    const TaskTypeDesc tMaterial = {"TerrainMaterial", (int32)sizeof(TerrainMaterial), QTask_GetBaseType(),
                                    TASKTYPEDESC_TABLE(terrain_atMaterialFields), TASKTYPEDESC_TABLE(atMaterial),
                                    TASKFILES_SAVE_NO_CHILDREN, &terrain.ptMaterialList};
    terrain.eMaterial = TaskTypeDesc_Register(&tMaterial);
    // The create handler adds to this list, so no terrain may be created before this line has run.
    terrain.ptTerrains = QTaskList_New(10);
}

// Terrains should be deleted before this call, as their delete handler takes them out of the list
// freed here. The types go in the reverse order of registration, and the cleared slots let a later
// registration start again with ID 0.
void Terrain_UnregisterTaskTypes(void) {
    QTaskList_Free(terrain.ptTerrains);
    terrain.ptTerrains = nullptr;
    TaskTypeDesc_Unregister(&terrain.eMaterial);
    TaskTypeDesc_Unregister(&terrain.eMap);
    TaskTypeDesc_Unregister(&terrain.eTerrain);
    memset(terrain.aptMapIds, 0, sizeof(terrain.aptMapIds));
    memset(terrain.aptMaterialIds, 0, sizeof(terrain.aptMaterialIds));
    memset(&Terrain_tMaps, 0, sizeof(Terrain_tMaps));
}
