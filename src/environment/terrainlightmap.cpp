// `TerrainLightMap`: the slot table, the records the renderer reads, the visible list and the
// patch type. Invariants: slots 0 ... count-1 are in use (a deleted patch's slot takes the last
// patch), the count stays below 2048; the visible list never writes past its 64 entries; a
// patch's own ".lmp" is used only when it holds Size x Size texels.
#include "environment/terrainlightmap.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/error.h"
#include "base/file.h"
#include "base/resource.h"
#include "environment/tiledterrain.h"
#include "environment/tilepatch.h"
#include "task/qtask.h"
#include "world/world.h"
#include "world/worldquery.h"
#include "world/worldslots.h"

// Keeps one entry per texture patch in a packed slot table and publishes a matching record for the
// renderer. A patch's first update claims a slot, finds its texture and enters the world; each
// update of a primary patch then rebuilds its copies at other heights, which share its slot and
// texture, and rewrites the record. Delete closes the gap it leaves, so slot numbers can change
// while patches live. This list holds the slots met during a render visit: it is reset through the
// world's slots, then grown and shrunk by the enter and leave handlers.
TerrainLightmapVisible TerrainLightMap_tVisible;

// aptSlots and atRecords run in parallel under the same index, and nCount is both the number in
// use and the next free slot. Whatever moves an entry has to move both arrays and update nSlot in
// the patch and its copies.
static struct {
    uint16 eType;
    ParamList* ptParams;
    TerrainLightMap* aptSlots[TERRAINLIGHTMAP_SLOTS];
    TerrainLightmapRecord atRecords[TERRAINLIGHTMAP_SLOTS];
    int32 nCount;
    RandomState tRandom;
} terrainlightmap = {QTASK_TYPE_UNDEFINED, nullptr, {}, {}, 0, {0, 0, 0}};

uint16 TerrainLightMap_GetType(void) { return terrainlightmap.eType; }
int32 TerrainLightMap_GetCount(void) { return terrainlightmap.nCount; }

// Casting to unsigned turns a negative slot into a huge one, so one comparison refuses both ends.
// The pointer stays good only until a delete, which may move another patch's record into this slot
// or clear it.
const TerrainLightmapRecord* TerrainLightMap_GetRecord(int32 nSlot) {
    return (uint32)nSlot < (uint32)terrainlightmap.nCount ? &terrainlightmap.atRecords[nSlot] : nullptr;
}

void TerrainLightMap_ResetVisible(void) { TerrainLightMap_tVisible.nCount = 0; }

// Splits the base path after its folder and puts "lightmap/" between folder and name: "C:/a/hill"
// with index 3 gives "C:/a/lightmap/hill3.lmp". A null or empty base path returns 0 with an empty
// result.
int TerrainLightMap_FileName(char* zOut, size_t nOut, const char* zBasePath, int32 nTextureIndex) {
    if (nOut) zOut[0] = '\0';
    if (!zBasePath || !zBasePath[0]) return 0;
    // Drive: up to and with the first ':'; folder: up to and with the last '/' or '\'.
    const char* zColon = strchr(zBasePath, ':');
    size_t nDrive = zColon ? (size_t)(zColon - zBasePath) + 1 : 0;
    // Starting at the drive's end keeps the colon in the folder part when no slash follows:
    // "C:hill" with index 3 becomes "C:lightmap/hill3.lmp".
    size_t nFolderEnd = nDrive;
    for (size_t i = nDrive; zBasePath[i]; i++)
        if (zBasePath[i] == '/' || zBasePath[i] == '\\') nFolderEnd = i + 1;
    snprintf(zOut, nOut, "%.*s%.*slightmap/%s%d.lmp", (int)nDrive, zBasePath, (int)(nFolderEnd - nDrive),
             zBasePath + nDrive, zBasePath + nFolderEnd, (int)nTextureIndex);
    return 1;
}

// One byte per texel is the minimum, so Size 64 needs 4096 bytes; a longer file passes too. The
// product is taken in 64 bits.
int TerrainLightMap_CheckFile(int32 nBytes, int32 nSize) {
    return nSize >= 8 && nSize <= 256 && nBytes >= 0 && (int64)nBytes >= (int64)nSize * nSize;
}

/*
==============================================================================
UPDATE
==============================================================================
*/

// s of a Size: 7 for 256 down to 2 for 8; any other Size is fatal.
static int32 TerrainLightMap_SizeShift(int32 nSize) {
    for (int32 s = 2, n = 8; n <= 256; s++, n <<= 1)
        if (nSize == n) return s;
    Error_FatalExit("Illegal shift size");
}

// The texture of a primary patch's first update: a shared lightmap, or its own ".lmp".
static void TerrainLightMap_FindTexture(TerrainLightMap* p, TiledTerrain* t) {
    // An index of -1 means the patch has no lightmap; it still keeps its slot and record, but with
    // a null texture.
    if (p->nTextureIndex == -1 || !t) return;
    if (t->hasSharedLightmaps) {
        if ((uint32)p->nTextureIndex < TILEDTERRAIN_LIGHTMAPS && t->atLightmaps[p->nTextureIndex].pbTexels)
            p->ptTexture = &t->atLightmaps[p->nTextureIndex].tTexture;
        // With shared lightmaps there is no fallback to a file: an index out of range or an entry
        // without texels leaves the patch untextured.
        return;
    }
    char zName[FILE_MAXPATH];
    if (!TerrainLightMap_FileName(zName, sizeof(zName), t->zName, p->nTextureIndex)) return;
    // An absent file leaves the patch without a texture and without a warning; the warning below
    // is for a file that is there but cannot be used.
    if (!Resource_IsLoaded(zName) && !File_Exists(zName)) return;
    int32 nBytes = 0;
    const uint8* pb = static_cast<const uint8*>(Resource_Load(zName, &nBytes));
    // The patch's Size says how many texels the file must hold; a shorter file gives no texture.
    if (pb && TerrainLightMap_CheckFile(nBytes, p->nSize)) {
        TiledTerrain_AllocLightmapTexture(t, &p->tOwnTexture, p->nSize, pb);
        p->ptTexture = &p->tOwnTexture;
    } else {
        Error_Warning("'%s': %d bytes, %d x %d texels expected; the lightmap is left out", zName, (int)nBytes,
                      (int)p->nSize, (int)p->nSize);
    }
    Resource_Unload(zName);
}

static void TerrainLightMap_TakeSlot(TerrainLightMap* p) {
    // The test stops one short of the table: with 2048 slots, a count of 2047 is already fatal, so
    // the highest slot handed out is 2046.
    if (terrainlightmap.nCount + 1 >= TERRAINLIGHTMAP_SLOTS) Error_FatalExit("Too many lightmaps whene generated");
    p->nSlot = terrainlightmap.nCount++;
    terrainlightmap.aptSlots[p->nSlot] = p;
}

// Uses only x and y of the position, so one record serves a whole column of copies, and a copy's
// update writes the same values again. The patch must have its slot, clamped level and checked
// Size by now, since Size is a divisor.
static void TerrainLightMap_WriteRecord(TerrainLightMap* p) {
    if ((uint32)p->nSlot >= (uint32)terrainlightmap.nCount) return;
    TerrainLightmapRecord* r = &terrainlightmap.atRecords[p->nSlot];
    // Half the cell's width: level 10 gives 2^20, so the cell is 2^21 wide and the origin is its
    // low corner. The shift is then 13, which maps that width to 256 steps whatever the Size;
    // vTexelScale brings in the Size, 2.0 for 64.
    double h = (double)(0x40000000u >> p->nLevel);
    r->nShift = 23 - p->nLevel;
    r->vScale = (float)std::ldexp(1.0, -(23 - p->nLevel));
    r->vTexelScale = (float)(256.0 / p->nSize * 0.5);
    r->vOriginX = p->tPosition.vX - h;
    r->vOriginY = p->tPosition.vY - h;
    r->ptTexture = p->ptTexture;
}

// Called back by TilePatch_MakeColumn with a height for one more copy. The holder task is made on
// first need and keeps the copies together, so that an update can drop them all at once.
static void TerrainLightMap_NewCopy(void* pxPatch, double z) {
    TerrainLightMap* p = static_cast<TerrainLightMap*>(pxPatch);
    if (!p->ptCopyHolder)
        p->ptCopyHolder = QTask_New(&p->tObj.tQObj.tQTask, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    QTask* ptNew = QTask_New(p->ptCopyHolder, terrainlightmap.eType, nullptr, __FILE__, __LINE__);
    TerrainLightMap* c = reinterpret_cast<TerrainLightMap*>(ptNew);
    // Has to be set before the event below: the update handler would otherwise treat the copy as a
    // primary patch, take another slot and start a column of its own.
    c->isCopy = 1;
    c->nLevel = p->nLevel;
    c->nSlot = p->nSlot;
    c->nSize = p->nSize;
    c->nShift = p->nShift;
    c->ptTexture = p->ptTexture;
    c->tPosition = {p->tPosition.vX, p->tPosition.vY, z};
    QTask_TriggerQTaskEvent(ptNew, TaskParams_GetUpdateInternalDataEvent(), nullptr);
}

// Runs for primaries and copies alike. A primary drops its old copies, probes the ground for its
// height and makes new copies; a copy keeps the height it was given and only enters the world.
static void TerrainLightMap_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    TerrainLightMap* p = reinterpret_cast<TerrainLightMap*>(ptQTask);
    if (!p->ptWorld) return;
    // A level outside 1 ... 30 names no cell of the octree.
    p->nLevel = p->nLevel < 1 ? 1 : (p->nLevel > 30 ? 30 : p->nLevel);
    p->isRegistered = 1;
    double z = p->tPosition.vZ;
    if (!p->isCopy) {
        if (p->ptCopyHolder) QTask_Delete(p->ptCopyHolder);
        p->ptCopyHolder = nullptr;
        // Slot and texture are taken once in a patch's life. Later updates keep both, so a
        // repeated update does not use up the table.
        if (p->isFirstUpdate) {
            TerrainLightMap_TakeSlot(p);
            TerrainLightMap_FindTexture(p, World_GetTiledTerrain(p->ptWorld));
        }
        z = TilePatch_ProbeGround(p->ptWorld, &p->tPosition, 268435456.0, 0);
    }
    // The cell is snapped around the height found above, while the stored position keeps its own
    // z.
    Vector3d tPoint = {p->tPosition.vX, p->tPosition.vY, z};
    TilePatch_SnapCell(p->ptWorld, &tPoint, p->nLevel, &p->tBoxMin, &p->tBoxMax);
    if (p->isFirstUpdate) World_AddObjectBox(p->ptWorld, &p->tObj, &p->tPosition, &p->tBoxMin, &p->tBoxMax);
    else World_MoveObjectBox(p->ptWorld, &p->tObj, &p->tPosition, &p->tBoxMin, &p->tBoxMax);
    p->isFirstUpdate = 0;
    if (!p->isCopy) {
        // Log2 of the world units per texel: level 10 and Size 64 give 30 - 10 - 5 = 15, and a
        // cell 2^21 wide over 64 texels is 2^15 each. It comes before the column because the
        // copies take this value over, and it stops on a bad Size before the record divides by it.
        p->nShift = 30 - p->nLevel - TerrainLightMap_SizeShift(p->nSize);
        TilePatch_MakeColumn(p->ptWorld, &p->tPosition, z, p->nLevel, 32, 268435456.0, &terrainlightmap.tRandom,
                             TerrainLightMap_NewCopy, p);
    }
    TerrainLightMap_WriteRecord(p);
}

/*
==============================================================================
CREATE, DELETE, VISIBILITY
==============================================================================
*/

static void TerrainLightMap_CreateHandler(QTask* ptQTask, void*) {
    TerrainLightMap* p = reinterpret_cast<TerrainLightMap*>(ptQTask);
    p->tPosition = {0.0, 0.0, 0.0};
    p->nLevel = 10;
    p->nSize = 64;
    p->nTextureIndex = -1;
    p->ptWorld = World_ptCurrentWorld;
    // As unsigned, -1 lies beyond any count, so the record writer and the delete handler skip a
    // patch that has no slot yet.
    p->nSlot = -1;
    p->ptTexture = nullptr;
    p->isFirstUpdate = 1;
    TilePatch_SeedRandom(&terrainlightmap.tRandom);
}

// A patch that never got through an update has neither slot nor world entry, so there is nothing
// to undo. A copy only leaves the world, because the slot belongs to its primary.
static void TerrainLightMap_DeleteHandler(QTask* ptQTask) {
    TerrainLightMap* p = reinterpret_cast<TerrainLightMap*>(ptQTask);
    if (!p->isRegistered) return;
    if (!p->isCopy && (uint32)p->nSlot < (uint32)terrainlightmap.nCount) {
        // The last slot's patch moves into the freed slot with its record; its copies follow it.
        int32 nLast = --terrainlightmap.nCount;
        // With five patches, deleting slot 1 moves slot 4 into it and leaves four. If the deleted
        // patch is the last one, nothing moves and its entry is just cleared.
        if (p->nSlot != nLast) {
            TerrainLightMap* ptMoved = terrainlightmap.aptSlots[nLast];
            terrainlightmap.aptSlots[p->nSlot] = ptMoved;
            terrainlightmap.atRecords[p->nSlot] = terrainlightmap.atRecords[nLast];
            ptMoved->nSlot = p->nSlot;
            if (ptMoved->ptCopyHolder)
                for (QTask* c = QTask_GetFirstChild(ptMoved->ptCopyHolder); c; c = QTask_GetNextSibling(c))
                    reinterpret_cast<TerrainLightMap*>(c)->nSlot = p->nSlot;
        }
        memset(&terrainlightmap.atRecords[nLast], 0, sizeof(terrainlightmap.atRecords[nLast]));
        terrainlightmap.aptSlots[nLast] = nullptr;
        // Only a texture built from the patch's own file is freed here; a shared one belongs to
        // the terrain.
        if (p->ptTexture == &p->tOwnTexture) Texture_Free(&p->tOwnTexture);
        p->ptTexture = nullptr;
        p->nSlot = -1;
    }
    if (p->ptWorld) World_RemoveObject(p->ptWorld, &p->tObj);
}

static void TerrainLightMap_EnterImmediatelyHandler(QTask* ptQTask, void*) {
    TerrainLightMap* p = reinterpret_cast<TerrainLightMap*>(ptQTask);
    p->isVisible = p->ptTexture != nullptr;
    if (!p->isVisible) return;
    TerrainLightmapVisible* v = &TerrainLightMap_tVisible;
    // Past the list's end the slot is dropped but the count still rises, so that each leave has an
    // enter to cancel. A reader must therefore limit the count to TERRAINLIGHTMAP_VISIBLE.
    if (v->nCount < TERRAINLIGHTMAP_VISIBLE) v->anSlot[v->nCount] = p->nSlot;
    v->nCount++;
}

// Takes off the newest entry, whichever patch is leaving, so enters and leaves have to nest.
// isVisible keeps a patch that was not counted on entry from lowering the count.
static void TerrainLightMap_LeaveImmediatelyHandler(QTask* ptQTask, void*) {
    TerrainLightMap* p = reinterpret_cast<TerrainLightMap*>(ptQTask);
    if (p->isVisible && TerrainLightMap_tVisible.nCount > 0) TerrainLightMap_tVisible.nCount--;
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/

// The texture index and the generation flag are written, not shown.
static const ParamField terrainlightmap_atFields[] = {
    PARAM_FIELD("Position", ObjectPos, TerrainLightMap, tPosition, PARAM_FLAGS_ALL),
    PARAM_FIELD("Level", Int32, TerrainLightMap, nLevel, PARAM_FLAGS_ALL),
    PARAM_FIELD("Size", Int32, TerrainLightMap, nSize, PARAM_FLAGS_ALL),
    PARAM_FIELD("Recalculate", PushButton, TerrainLightMap, isRecalculate, PARAM_FLAGS_EDITOR),
    PARAM_FIELD("Shadow", Bool8, TerrainLightMap, isShadow, PARAM_FLAGS_EDITOR),
    PARAM_FIELD("Shading", Bool8, TerrainLightMap, isShading, PARAM_FLAGS_EDITOR),
    PARAM_FIELD("ShowBox", Bool8, TerrainLightMap, isShowBox, PARAM_FLAGS_EDITOR),
    PARAM_FIELD("GenerateAll", PushButton, TerrainLightMap, isGenerateAll, PARAM_FLAGS_EDITOR),
    PARAM_FIELD("SaveAll", PushButton, TerrainLightMap, isSaveAll, PARAM_FLAGS_EDITOR),
    PARAM_FIELD("RenderAll", PushButton, TerrainLightMap, isRenderAll, PARAM_FLAGS_EDITOR),
    PARAM_FIELD("TextureIndex", Int32, TerrainLightMap, nTextureIndex, PARAM_FLAG_FILE),
    PARAM_FIELD("GeneratedWhenCreated", Bool8, TerrainLightMap, isGeneratedWhenCreated, PARAM_FLAG_FILE),
    PARAM_FIELD("FixupEdges", PushButton, TerrainLightMap, isFixupEdges, PARAM_FLAGS_EDITOR),
    PARAM_FIELD("isTopTrace", Bool8, TerrainLightMap, isTopTrace, PARAM_FLAGS_EDITOR),
    PARAM_FIELD("isTraceAdvanced", Bool8, TerrainLightMap, isTraceAdvanced, PARAM_FLAGS_EDITOR),
};

// The world's render visit starts each frame's visible terrain lightmaps afresh.
static const WorldSlots terrainlightmap_tWorldSlots = [] {
    // The other hooks stay null. The object is static because removal at unregistering passes the
    // same address as installation.
    WorldSlots t{};
    t.pfResetTerrainLightmaps = TerrainLightMap_ResetVisible;
    return t;
}();

void TerrainLightMap_RegisterTaskType(void) {
    World_InstallSlots(&terrainlightmap_tWorldSlots);
    const QTaskHandlerRow at[] = {
        {QTASK_EVENT_CREATE, TerrainLightMap_CreateHandler},
        {QTASK_EVENT_DELETE, TerrainLightMap_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), TerrainLightMap_UpdateInternalDataHandler},
    };
    const TaskTypeDesc tDesc = {"TerrainLightMap", (int32)sizeof(TerrainLightMap), DynCubeObj_GetType(),
                                TASKTYPEDESC_TABLE(terrainlightmap_atFields), TASKTYPEDESC_TABLE(at),
                                TASKFILES_SAVE_NO_CHILDREN, &terrainlightmap.ptParams};
    terrainlightmap.eType = TaskTypeDesc_Register(&tDesc);
    uint16 e = terrainlightmap.eType;
    TilePatch_ClearInherited(e);
    int32 eClosest = QTask_FindEvent("GetClosestVertex", 1);
    // Linked with a null handler, so this type brings no handler of its own for the event; the
    // step is skipped when no such event exists.
    if (eClosest >= 0) QTask_LinkQTaskEventHandler(e, (uint16)eClosest, nullptr, __FILE__, __LINE__);
    // These two events may not be defined as context events when the type is registered, so they
    // are linked apart from the table above.
    if (QTask_IsQTaskEventDefined(QTASK_EVENT_ENTERIMMEDIATELY) && QTask_IsQTaskEventContext(QTASK_EVENT_ENTERIMMEDIATELY)) {
        const QTaskHandlerRow atVisible[] = {
            {QTASK_EVENT_ENTERIMMEDIATELY, TerrainLightMap_EnterImmediatelyHandler},
            {QTASK_EVENT_LEAVEIMMEDIATELY, TerrainLightMap_LeaveImmediatelyHandler},
        };
        QTASK_LINK_HANDLERS(e, atVisible);
    }
    // Registration starts from an empty table, so no patch pointer or record from an earlier
    // registration remains.
    terrainlightmap.nCount = 0;
    memset(terrainlightmap.aptSlots, 0, sizeof(terrainlightmap.aptSlots));
    memset(terrainlightmap.atRecords, 0, sizeof(terrainlightmap.atRecords));
    TerrainLightMap_ResetVisible();
    TilePatch_SeedRandom(&terrainlightmap.tRandom);
}

void TerrainLightMap_UnregisterTaskType(void) {
    World_RemoveSlots(&terrainlightmap_tWorldSlots);
    TaskTypeDesc_Unregister(&terrainlightmap.eType);
    // With the count at 0, TerrainLightMap_GetRecord returns null for every slot.
    terrainlightmap.nCount = 0;
}
