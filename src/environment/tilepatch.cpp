// `HeightMap` and `TextureModifier`: the two kinds of tile patch share everything but their
// defaults, their tile's layout and a few steps of the update, so one module keeps both, each
// kind with its own list, records, random generator and stack. Invariants: a kind's list holds
// at most 256 patches and its records are indexed by list index; a tile index is always 0 ... 255
// (IDs are clamped, a full table gives no tile); the stacks never write past their ends.
#include "environment/tilepatch.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/error.h"
#include "base/mem.h"
#include "environment/tiledterrain.h"
#include "task/qtask.h"
#include "world/world.h"
#include "world/worldquery.h"

// Shared by the patches of both kinds. The enter and modify handlers push and the leave handlers
// pop the top without checking whose entry it is, so leaves must come in the reverse order of the
// enters.
TilePatchStacks TilePatch_tStacks;

// aptList and atRecords run in parallel: one index names a patch and its record. Only primary
// patches stand in the list; copies carry the index of their primary and so share its record.
struct TilePatchKindState {
    uint16 eType;
    ParamList* ptParams;
    TilePatch* aptList[TILEPATCH_MAX_PATCHES];
    TilePatchRecord atRecords[TILEPATCH_MAX_PATCHES];
    int32 nCount;
    RandomState tRandom;  // the kind's random generator
};

// Both kinds start without a type; TilePatch_Register fills in the type and clears the tables.
static TilePatchKindState tilepatch_at[2] = {{QTASK_TYPE_UNDEFINED, nullptr, {}, {}, 0, {0, 0, 0}},
                                             {QTASK_TYPE_UNDEFINED, nullptr, {}, {}, 0, {0, 0, 0}}};

uint16 HeightMap_GetType(void) { return tilepatch_at[TILEPATCH_HEIGHTMAP].eType; }
uint16 TextureModifier_GetType(void) { return tilepatch_at[TILEPATCH_TEXTUREMODIFIER].eType; }

const TilePatchRecord* TilePatch_GetRecord(int32 eKind, int32 nListIndex) {
    // The unsigned casts catch negative values in the same test: a list index of -1, as a patch
    // has before its first update, becomes 4294967295 and gives null.
    if ((uint32)eKind > 1 || (uint32)nListIndex >= (uint32)tilepatch_at[eKind].nCount) return nullptr;
    return &tilepatch_at[eKind].atRecords[nListIndex];
}
int32 TilePatch_GetCount(int32 eKind) { return (uint32)eKind > 1 ? 0 : tilepatch_at[eKind].nCount; }

void TilePatch_ResetStacks(void) { memset(&TilePatch_tStacks, 0, sizeof(TilePatch_tStacks)); }

void TilePatch_SeedRandom(RandomState* ptRandom) { *ptRandom = RandomState{0xd1ea0316u, 0xc672f756u, 0x5dbf1acdu}; }

// Rounds down to a patch size, with 8 as the floor: 300 gives 256, 100 gives 64, 5 gives 8.
int32 TilePatch_RoundSize(int32 nSize) {
    static const int32 anSizes[] = {256, 128, 64, 32, 16};
    for (int32 n : anSizes)
        if (nSize >= n) return n;
    return 8;
}

// s of a side: 7 for 256 down to 2 for 8.
static int32 TilePatch_SizeShift(int32 nSide) {
    // This is one less than the base-2 logarithm of the side: 128 takes four doublings from 8, so
    // s goes from 2 to 6.
    int32 s = 2;
    for (int32 n = 8; n < nSide; n <<= 1) s++;
    return s;
}

static TiledTerrainTile* TilePatch_Tiles(TiledTerrain* t, int32 eKind) {
    return eKind == TILEPATCH_HEIGHTMAP ? t->atHeights : t->atBitmaps;
}
static uint8* TilePatch_FromFile(TiledTerrain* t, int32 eKind) {
    return eKind == TILEPATCH_HEIGHTMAP ? t->abHeightFromFile : t->abBitmapFromFile;
}
static int32 TilePatch_FileKind(int32 eKind) {
    return eKind == TILEPATCH_HEIGHTMAP ? TILEDTERRAIN_HEIGHTS : TILEDTERRAIN_BITMAPS;
}

// Frees a tile's data unless it came from the level's files, and empties the entry.
static void TilePatch_FreeTile(TiledTerrain* t, int32 eKind, int32 nID) {
    TiledTerrainTile* ptTile = &TilePatch_Tiles(t, eKind)[nID];
    // Data from the level's files is not a block of its own, since ReadTiles points the tiles into
    // the loaded file, so only data made by TilePatch_NewTile may go to Mem_Free.
    if (ptTile->pbData && !TilePatch_FromFile(t, eKind)[nID]) Mem_Free(ptTile->pbData);
    ptTile->pbData = nullptr;
    ptTile->nSize = 0;
}

// New data for a tile of side n: heights all 0x40, bitmaps all clear; not from the files.
static void TilePatch_NewTile(TiledTerrain* t, int32 eKind, int32 nID, int32 n) {
    // Overwrites the entry's pointer without freeing it, so the entry must be empty: callers pick
    // a free one or call TilePatch_FreeTile first.
    TiledTerrainTile* ptTile = &TilePatch_Tiles(t, eKind)[nID];
    uint32 nBytes = TiledTerrainFile_TileBytes(TilePatch_FileKind(eKind), (uint32)n);
    ptTile->pbData = static_cast<uint8*>(MEM_ALLOC((int32)nBytes, 8));
    memset(ptTile->pbData, eKind == TILEPATCH_HEIGHTMAP ? 0x40 : 0, nBytes);
    ptTile->nSize = (uint32)n;
    // Clearing the mark hands the block to TilePatch_FreeTile, which would otherwise take it for
    // file data and not release it.
    TilePatch_FromFile(t, eKind)[nID] = 0;
}

/*
==============================================================================
UPDATE
==============================================================================
*/

double TilePatch_ProbeGround(World* ptWorld, const Vector3d* ptPoint, double vStartAbove, int isWithMaterials) {
    // Makes up to five probes from vStartAbove over the point and returns the height of the first
    // hit. Without a hit the point's own height comes back, so the caller gets a usable z in
    // either case.
    Vector3d tStart = {ptPoint->vX, ptPoint->vY, ptPoint->vZ + vStartAbove};
    double vLength = -536870912.0;
    for (int i = 0; i < 5; i++) {
        TraceResult tResult = {};
        if (isWithMaterials)
            World_ProbeNextZ2(ptWorld, &tStart, &vLength, &tResult, 1, WORLD_NO_FILTER_EVENT, nullptr, 0xFFFFFFFFu);
        else
            World_ProbeNextZ(ptWorld, &tStart, &vLength, &tResult, 1, WORLD_NO_FILTER_EVENT, nullptr, 0xFFFFFFFFu);
        if (tResult.isHit) return tResult.tHitPoint.vZ;
    }
    return ptPoint->vZ;
}

// Finds the grid cell of side 2h around a point, where h is 0x40000000 shifted right by the level.
// The grid is aligned in coordinates with the world's offset added, so the offset goes on before
// the masking and comes off after it. At level 12 the side is 524288: with offset 0, a coordinate
// of 600000 lies in 524288 to 1048576.
void TilePatch_SnapCell(const World* ptWorld, const Vector3d* ptPoint, int32 nLevel, Vector3d* ptMin, Vector3d* ptMax) {
    uint32 h = 0x40000000u >> (nLevel < 0 ? 0 : (nLevel > 30 ? 30 : nLevel));
    // Clearing the low bits rounds towards minus infinity for negative values too: -1 goes to
    // -524288 at level 12, not to 0. The 64-bit type holds the side of 2^31 at level 0.
    int64 nMask = ~((int64)2 * h - 1);
    for (int a = 0; a < 3; a++) {
        // Reaches the three coordinates as an array from vX, which relies on vX, vY and vZ lying
        // next to each other.
        int64 nOffset = ptWorld->anOffset[a];
        int64 v = Q_TruncToInt64((&ptPoint->vX)[a] + (double)nOffset);
        double vMin = (double)((v & nMask) - nOffset);
        (&ptMin->vX)[a] = vMin;
        (&ptMax->vX)[a] = vMin + 2.0 * h;
    }
}

static void TilePatch_NewCopy(TilePatch* p, double z);

// The tile step of a primary patch: clamp the ID, take, replace or adopt the tile.
static void TilePatch_UpdateTile(TilePatch* p, TiledTerrain* t) {
    // Both kinds clamp: an ID past the table would index past it.
    p->nBitmapID = p->nBitmapID < -1 ? -1 : (p->nBitmapID > 255 ? 255 : p->nBitmapID);
    TiledTerrainTile* atTiles = TilePatch_Tiles(t, p->eKind);
    if (p->nBitmapID == -1) {
        // Giving up the ID releases the tile this patch held after its last update.
        if (p->nPrevBitmapID >= 0) TilePatch_FreeTile(t, p->eKind, p->nPrevBitmapID);
    } else {
        int32 n = TilePatch_RoundSize(p->nSize);
        TiledTerrainTile* ptTile = &atTiles[p->nBitmapID];
        // An ID that names an empty entry is not kept: the patch takes the first free entry from 0
        // up. A new height patch with its default ID 255 gets tile 0 in an empty table.
        if (!ptTile->pbData) {
            int32 nFree = -1;
            for (int32 i = 0; i < TILEDTERRAIN_TILES && nFree < 0; i++)
                if (!atTiles[i].pbData) nFree = i;
            // A full table has no room: the patch goes without a tile rather than take another
            // patch's entry.
            if (nFree < 0) {
                Error_Warning("%s: all %d tiles are in use; the patch has no tile",
                              p->eKind == TILEPATCH_HEIGHTMAP ? "HeightMap" : "TextureModifier", TILEDTERRAIN_TILES);
            } else {
                TilePatch_NewTile(t, p->eKind, nFree, n);
            }
            // Stores the entry really taken, or -1 when the table is full; the code below and the
            // copies rely on this value.
            p->nBitmapID = nFree;
        } else if (p->nBitmapID == p->nPrevBitmapID && ptTile->nSize != (uint32)n) {
            // The patch kept its tile but its size changed, so the tile is made anew at the new
            // side and its old contents are lost.
            TilePatch_FreeTile(t, p->eKind, p->nBitmapID);
            TilePatch_NewTile(t, p->eKind, p->nBitmapID, n);
        } else if (p->nBitmapID != p->nPrevBitmapID) {
            // A tile taken over by a changed ID keeps its data, and the patch adopts the tile's
            // side and edit flag instead of forcing its own on it.
            p->nSize = (int32)ptTile->nSize;
            p->isEdit = ptTile->bEdit;
        }
    }
    // The shift of a size read from a file that is no patch size is that of its rounded size.
    int32 s = TilePatch_SizeShift(TilePatch_RoundSize(p->nSize));
    // The shift is the base-2 logarithm of one texel's width in world units. At level 12 and size
    // 128, s is 6 and the shift 30 - 12 - 6 = 12: the cell is 2^19 wide, and 2^19 / 128 = 4096 =
    // 2^12.
    p->nShift = 30 - p->nLevel - s;
    p->nLevelShift = s - 2;
    // Has to follow the choice of the tile, which compares the new ID with the one from the update
    // before.
    p->nPrevBitmapID = p->nBitmapID;
    if (p->nBitmapID < 0) return;
    if (p->isEdit) {
        // At most one tile of a kind is in editing, so marking this one first clears the flag on
        // all others.
        for (int32 i = 0; i < TILEDTERRAIN_TILES; i++) atTiles[i].bEdit = 0;
        atTiles[p->nBitmapID].bEdit = 1;
    } else {
        atTiles[p->nBitmapID].bEdit = 0;
    }
}

// Draws nSamples random points in the square of half side h around the position, probes the ground
// there, and calls pfNewCopy with the centre height of each further cell needed to reach the
// lowest and highest hit. The cell around z gets no call, as it belongs to the patch itself.
void TilePatch_MakeColumn(World* ptWorld, const Vector3d* ptPosition, double z, int32 nLevel, int32 nSamples,
                          double vStartAbove, RandomState* ptRandom, TilePatchNewCopyFn pfNewCopy, void* pxPatch) {
    double h = (double)(0x40000000u >> (nLevel < 0 ? 0 : (nLevel > 30 ? 30 : nLevel)));
    double vLow = z, vHigh = z;
    int hasHit = 0;
    for (int32 i = 0; i < nSamples; i++) {
        // Both numbers are drawn before the probe, so a sample that misses still uses up two and
        // the later points do not depend on the hits.
        double a = Random_GetFloat(ptRandom), b = Random_GetFloat(ptRandom);
        double x = ptPosition->vX + (2.0 * a - 1.0) * h, y = ptPosition->vY + (2.0 * b - 1.0) * h;
        Vector3d tStart = {x, y, ptPosition->vZ + vStartAbove};
        double vLength = -536870912.0;
        TraceResult tResult = {};
        World_ProbeNextZ(ptWorld, &tStart, &vLength, &tResult, 1, WORLD_NO_FILTER_EVENT, nullptr, 0xFFFFFFFFu);
        if (!tResult.isHit) continue;
        double g = tResult.tHitPoint.vZ;
        // The first hit replaces the starting value z in both bounds; later hits only widen them.
        vLow = hasHit && vLow < g ? vLow : g;
        vHigh = hasHit && vHigh > g ? vHigh : g;
        hasHit = 1;
    }
    if (!hasHit) return;
    // Cell n below is centred on z - 2hn and needed only if the ground goes under its top edge.
    // With h = 262144, z = 0 and lowest ground -600000, n = 1 passes (-600000 < -262144) and gives
    // a copy at -524288, while n = 2 fails (-600000 is not below -786432). The loop upwards
    // mirrors this.
    for (int32 n = 1; vLow < z - 2.0 * h * n + h; n++) pfNewCopy(pxPatch, z - 2.0 * h * n);
    for (int32 n = 1; vHigh > z + 2.0 * h * n - h; n++) pfNewCopy(pxPatch, z + 2.0 * h * n);
}

static void TilePatch_NewCopyFn(void* pxPatch, double z) { TilePatch_NewCopy(static_cast<TilePatch*>(pxPatch), z); }

// The column of copies: random ground samples in the cell give the lowest and highest ground;
// a copy goes into every cell above and below that the ground reaches.
static void TilePatch_MakeCopies(TilePatch* p, double z) {
    // Height patches take 200 samples, probed from the patch's own height; texture modifiers take
    // 50, probed from 268435456 above it.
    TilePatch_MakeColumn(p->ptWorld, &p->tPosition, z, p->nLevel, p->eKind == TILEPATCH_HEIGHTMAP ? 200 : 50,
                         p->eKind == TILEPATCH_HEIGHTMAP ? 0.0 : 268435456.0, &tilepatch_at[p->eKind].tRandom,
                         TilePatch_NewCopyFn, p);
}

static void TilePatch_WriteRecord(TilePatch* p, TiledTerrain* t) {
    TilePatchRecord* r = &tilepatch_at[p->eKind].atRecords[p->nListIndex];
    // This shift has no clamp of its own and relies on the update handler having brought nLevel
    // into 1 to 30.
    double h = (double)(0x40000000u >> p->nLevel);
    int32 n = TilePatch_RoundSize(p->nSize);
    double vTexel = std::ldexp(1.0, -p->nShift);
    r->nMaterialIndex = p->eKind == TILEPATCH_TEXTUREMODIFIER ? p->nMaterialIndex : 0;
    r->nShift = p->nShift;
    r->nLevelShift = p->nLevelShift;
    // The scale turns world units into texels. A height tile has n + 1 samples per side, so the
    // cell's full width maps to n: at level 12 and size 128, 2^19 / 4096 = 128. A bitmap has only
    // n texels, so the factor (n - 1) / n makes the far edge land on the last one, 31 for size 32.
    r->vTexelScale = (float)(p->eKind == TILEPATCH_HEIGHTMAP ? vTexel : ((double)(n - 1) / n) * vTexel);
    r->vOriginX = p->tPosition.vX - h;
    r->vOriginY = p->tPosition.vY - h;
    r->pbData = p->nBitmapID >= 0 ? TilePatch_Tiles(t, p->eKind)[p->nBitmapID].pbData : nullptr;
    if (p->eKind == TILEPATCH_HEIGHTMAP) t->isHeightPatchesChanged = 1;
    // Reads the flag back from the tile, since another patch entering editing clears it there
    // without touching this patch.
    if (p->nBitmapID >= 0) p->isEdit = TilePatch_Tiles(t, p->eKind)[p->nBitmapID].bEdit;
}

static void TilePatch_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    TilePatch* p = reinterpret_cast<TilePatch*>(ptQTask);
    TiledTerrain* t = World_GetTiledTerrain(p->ptWorld);
    // Without a terrain nothing changes, and isFirstUpdate stays set, so a later update still adds
    // the object to the world.
    if (!t) return;
    TilePatchKindState* k = &tilepatch_at[p->eKind];
    // Must come before any use of the level as a shift count, here and in the copies, which
    // inherit the clamped value.
    p->nLevel = p->nLevel < 1 ? 1 : (p->nLevel > 30 ? 30 : p->nLevel);
    if (!p->isCopy) {
        // The old column goes first: TilePatch_MakeCopies builds a new one on each update, and the
        // copies would otherwise pile up under the same holder.
        if (p->ptCopyHolder) QTask_Delete(p->ptCopyHolder);
        p->ptCopyHolder = nullptr;
        // A primary patch takes its list place on the first update and keeps it through later
        // ones. Copies arrive with their primary's index and never enter the list.
        if (p->nListIndex < 0) {
            if (k->nCount >= TILEPATCH_MAX_PATCHES) Error_FatalExit("Too many texturemodfiers");
            k->aptList[k->nCount] = p;
            p->nListIndex = k->nCount++;
        }
    }
    // While this is null, TilePatch_RecordHasData fails and the modify handlers push nothing for
    // this patch. It also keeps the record from pointing at tile data that the tile step may free;
    // TilePatch_WriteRecord sets it again at the end.
    k->atRecords[p->nListIndex].pbData = nullptr;
    double z = p->tPosition.vZ;
    // Only primaries look for the ground. A copy keeps the height its column gave it, and a
    // texture modifier without multiple height stays at its own z.
    if (!p->isCopy && (p->eKind == TILEPATCH_HEIGHTMAP || p->isMultipleHeight))
        z = p->eKind == TILEPATCH_HEIGHTMAP ? TilePatch_ProbeGround(p->ptWorld, &p->tPosition, 0.0, 0)
                                            : TilePatch_ProbeGround(p->ptWorld, &p->tPosition, 268435456.0, 1);
    Vector3d tPoint = {p->tPosition.vX, p->tPosition.vY, z};
    TilePatch_SnapCell(p->ptWorld, &tPoint, p->nLevel, &p->tBoxMin, &p->tBoxMax);
    // The object must be added to the world once before it can be moved, so the first update adds
    // it and later ones only move its box.
    if (p->isFirstUpdate) World_AddObjectBox(p->ptWorld, &p->tObj, &p->tPosition, &p->tBoxMin, &p->tBoxMax);
    else World_MoveObjectBox(p->ptWorld, &p->tObj, &p->tPosition, &p->tBoxMin, &p->tBoxMax);
    p->isFirstUpdate = 0;
    if (!p->isCopy) {
        // The tile step has to run before the copies are made: they skip it and take the ID, size
        // and shifts that it settles.
        TilePatch_UpdateTile(p, t);
        if (p->isMultipleHeight) TilePatch_MakeCopies(p, z);
    }
    TilePatch_WriteRecord(p, t);
}

static void TilePatch_NewCopy(TilePatch* p, double z) {
    // The holder is made with the first copy needed, so a patch whose ground fits in one cell has
    // none. Keeping the copies under one task lets the update delete them together and the delete
    // handler walk them as siblings.
    if (!p->ptCopyHolder)
        p->ptCopyHolder = QTask_New(&p->tObj.tQObj.tQTask, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    QTask* ptNew = QTask_New(p->ptCopyHolder, tilepatch_at[p->eKind].eType, nullptr, __FILE__, __LINE__);
    TilePatch* c = reinterpret_cast<TilePatch*>(ptNew);
    // Set before the update event below, for without it the copy would register as a primary and
    // build a column of its own.
    c->isCopy = 1;
    c->nLevel = p->nLevel;
    c->nSize = p->nSize;
    c->nShift = p->nShift;
    c->nLevelShift = p->nLevelShift;
    c->nMaterialIndex = p->nMaterialIndex;
    // The update handler indexes the records with this value at once, so it must replace the -1
    // from TilePatch_Create before the event is sent.
    c->nListIndex = p->nListIndex;
    c->nBitmapID = p->nBitmapID;
    c->tBoxMin = p->tBoxMin;
    c->tBoxMax = p->tBoxMax;
    c->tPosition = {p->tPosition.vX, p->tPosition.vY, z};
    // Runs the normal update on the copy, which snaps its box around the new z, adds it to the
    // world and writes the shared record. The primary writes that record last, after its copies.
    QTask_TriggerQTaskEvent(ptNew, TaskParams_GetUpdateInternalDataEvent(), nullptr);
}

/*
==============================================================================
CREATE, DELETE, STACKS
==============================================================================
*/

static void TilePatch_Create(TilePatch* p, int32 eKind) {
    p->eKind = eKind;
    p->tPosition = {0.0, 0.0, 0.0};
    p->isMultipleHeight = 1;
    p->ptWorld = World_ptCurrentWorld;
    p->nListIndex = -1;
    p->nPrevBitmapID = -1;
    p->isFirstUpdate = 1;
    // Each creation restarts the generator shared by the kind. TilePatch_MakeColumn draws all its
    // samples before it makes a copy, so a restart cannot cut into a running series.
    TilePatch_SeedRandom(&tilepatch_at[eKind].tRandom);
}

static void HeightMap_CreateHandler(QTask* ptQTask, void*) {
    TilePatch* p = reinterpret_cast<TilePatch*>(ptQTask);
    TilePatch_Create(p, TILEPATCH_HEIGHTMAP);
    p->nLevel = 12;
    p->nSize = 128;
    // An ID of 255 makes the first update adopt that tile or take a free one, so a new height
    // patch asks for a tile by itself.
    p->nBitmapID = 255;
    p->nNormalSmooth = 8;
    p->nBlurSmooth = 7;
    p->nHeightSmooth = 7;
}

static void TextureModifier_CreateHandler(QTask* ptQTask, void*) {
    TilePatch* p = reinterpret_cast<TilePatch*>(ptQTask);
    TilePatch_Create(p, TILEPATCH_TEXTUREMODIFIER);
    p->nLevel = 10;
    p->nSize = 32;
    // With -1 a new modifier stays without a tile until an ID is set.
    p->nBitmapID = -1;
}

static void TilePatch_DeleteHandler(QTask* ptQTask) {
    TilePatch* p = reinterpret_cast<TilePatch*>(ptQTask);
    TilePatchKindState* k = &tilepatch_at[p->eKind];
    TiledTerrain* t = World_GetTiledTerrain(p->ptWorld);
    // A copy leaves the list, the record and the tile alone, as they belong to its primary; it
    // only leaves the world below.
    if (!p->isCopy && p->nListIndex >= 0) {
        // Only height patches give up their tile here; a texture modifier's tile stays in the
        // table after the patch is gone.
        if (p->eKind == TILEPATCH_HEIGHTMAP && t && p->nBitmapID >= 0) TilePatch_FreeTile(t, p->eKind, p->nBitmapID);
        // The last patch moves into the freed place with its record; its copies follow it.
        int32 nLast = --k->nCount;
        // Filling the gap keeps the indices dense from 0 to nCount - 1, which TilePatch_GetRecord
        // relies on. With 5 patches, deleting index 1 moves patch 4 there; deleting index 4 moves
        // nothing.
        if (p->nListIndex != nLast) {
            TilePatch* ptMoved = k->aptList[nLast];
            k->aptList[p->nListIndex] = ptMoved;
            k->atRecords[p->nListIndex] = k->atRecords[nLast];
            ptMoved->nListIndex = p->nListIndex;
            if (ptMoved->ptCopyHolder)
                for (QTask* c = QTask_GetFirstChild(ptMoved->ptCopyHolder); c; c = QTask_GetNextSibling(c))
                    reinterpret_cast<TilePatch*>(c)->nListIndex = p->nListIndex;
        }
        memset(&k->atRecords[nLast], 0, sizeof(k->atRecords[nLast]));
        k->aptList[nLast] = nullptr;
        p->nListIndex = -1;
    }
    if (p->ptWorld && DynCubeObj_IsRegistered(&p->tObj)) World_RemoveObject(p->ptWorld, &p->tObj);
}

static int TilePatch_HasTileData(const TilePatch* p) {
    TiledTerrain* t = World_GetTiledTerrain(p->ptWorld);
    return t && p->nBitmapID >= 0 && p->nBitmapID < TILEDTERRAIN_TILES &&
           TilePatch_Tiles(t, p->eKind)[p->nBitmapID].pbData;
}

// Differs from the tile test in that it also fails during an update, when the record's pointer is
// cleared although the tile may exist.
static int TilePatch_RecordHasData(const TilePatch* p) {
    const TilePatchRecord* r = TilePatch_GetRecord(p->eKind, p->nListIndex);
    return r && r->pbData;
}

// The height stack: pushes beyond its 24 entries are counted so that the pops still match.
static void TilePatch_PushHeight(int32 nValue) {
    TilePatchStacks* s = &TilePatch_tStacks;
    if (s->nHeightDepth < TILEPATCH_HEIGHT_STACK) s->anHeight[s->nHeightDepth] = nValue;
    s->nHeightDepth++;
}

static void HeightMap_EnterImmediatelyHandler(QTask* ptQTask, void*) {
    TilePatch* p = reinterpret_cast<TilePatch*>(ptQTask);
    // Remembers whether this enter pushed anything, so the leave handler pops only for a matching
    // push, even if the tile comes or goes in between.
    p->isVisible = (uint8)TilePatch_HasTileData(p);
    if (!p->isVisible) return;
    // The value is the list index plus one, which leaves 0 to mean no height patch.
    TilePatch_PushHeight(p->nListIndex + 1);
    TilePatch_tStacks.nCurrentHeightPatch = p->nListIndex + 1;
}

static void HeightMap_LeaveImmediatelyHandler(QTask* ptQTask, void*) {
    TilePatch* p = reinterpret_cast<TilePatch*>(ptQTask);
    TilePatchStacks* s = &TilePatch_tStacks;
    if (!p->isVisible || s->nHeightDepth == 0) return;
    s->nHeightDepth--;
    // Entries past the stack's end were counted but not stored, so the new top is taken from the
    // last stored one: popping from depth 26 leaves 25, and anHeight[23] becomes current.
    int32 nTop = s->nHeightDepth < TILEPATCH_HEIGHT_STACK ? s->nHeightDepth : TILEPATCH_HEIGHT_STACK;
    s->nCurrentHeightPatch = nTop > 0 ? s->anHeight[nTop - 1] : 0;
}

static void HeightMap_ModifyGroundMaterialHandler(QTask* ptQTask, void*) {
    TilePatch* p = reinterpret_cast<TilePatch*>(ptQTask);
    if (TilePatch_HasTileData(p) && TilePatch_RecordHasData(p)) TilePatch_PushHeight(p->nListIndex);
}

static void TextureModifier_Push(int32 nValue) {
    TilePatchStacks* s = &TilePatch_tStacks;
    // Unlike the height stack, a full modifier stack ends the program, and the test comes before
    // the write.
    if (s->nModifiers >= TILEPATCH_MODIFIER_STACK) Error_FatalExit("Too many items in texture modifier stack!");
    s->anModifier[s->nModifiers++] = nValue;
}

static void TextureModifier_EnterImmediatelyHandler(QTask* ptQTask, void*) {
    TilePatch* p = reinterpret_cast<TilePatch*>(ptQTask);
    if (!TilePatch_HasTileData(p)) {
        p->isVisible = 0;
        return;
    }
    TextureModifier_Push(p->nListIndex);
    p->isVisible = 1;
    // The packed word holds the newest four modifiers, one byte each with the newest lowest, as
    // list index plus one so that 0 means none. Entering patches 0 to 4 in turn leaves 0x02030405,
    // with patch 0 pushed out at the top.
    TilePatch_tStacks.nPackedModifiers = (TilePatch_tStacks.nPackedModifiers << 8) | (uint32)(p->nListIndex + 1);
}

static void TextureModifier_LeaveImmediatelyHandler(QTask* ptQTask, void*) {
    TilePatch* p = reinterpret_cast<TilePatch*>(ptQTask);
    TilePatchStacks* s = &TilePatch_tStacks;
    if (!p->isVisible || s->nModifiers == 0) return;
    s->nModifiers--;
    s->nPackedModifiers >>= 8;
    // Brings back the modifier that the fifth push shifted out. Leaving patch 4 in that example
    // turns the word into 0x00020304 with 4 entries left, and anModifier[0] + 1 = 1 in the top
    // byte gives 0x01020304.
    if (s->nModifiers >= 4) s->nPackedModifiers |= (uint32)(s->anModifier[s->nModifiers - 4] + 1) << 24;
}

static void TextureModifier_ModifyGroundMaterialHandler(QTask* ptQTask, void*) {
    TilePatch* p = reinterpret_cast<TilePatch*>(ptQTask);
    // Pushes only onto the stack and leaves nPackedModifiers as it is; that word follows the enter
    // and leave handlers alone.
    if (TilePatch_HasTileData(p) && TilePatch_RecordHasData(p)) TextureModifier_Push(p->nListIndex);
}

static void TilePatch_InGameEvalHandler(QTask*, void* pxContext) {
    if (pxContext) *static_cast<int32*>(pxContext) = 0;
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/

static const ParamField heightmap_atFields[] = {
    PARAM_FIELD("Position", ObjectPos, TilePatch, tPosition, PARAM_FLAGS_ALL),
    PARAM_FIELD("Level", Int32, TilePatch, nLevel, PARAM_FLAGS_ALL),
    PARAM_FIELD("Size", Int32, TilePatch, nSize, PARAM_FLAGS_ALL),
    PARAM_FIELD("isEdit", Bool8, TilePatch, isEdit, PARAM_FLAGS_ALL),
    PARAM_FIELD("isSave", Bool8, TilePatch, isSave, PARAM_FLAGS_EDITOR),
    PARAM_FIELD("FIXUPALL", PushButton, TilePatch, isFixupAll, PARAM_FLAGS_EDITOR),
    PARAM_FIELD("AUTOSMOOTH", PushButton, TilePatch, isAutoSmooth, PARAM_FLAGS_EDITOR),
    PARAM_FIELD("MULTIPLE HEIGHT", Bool8, TilePatch, isMultipleHeight, PARAM_FLAGS_EDITOR),
    PARAM_FIELD("Bitmap ID", Int32, TilePatch, nBitmapID, PARAM_FLAG_FILE | PARAM_FLAG_SHOWN),
    PARAM_FIELD("NORMALSMOOTH", Int32, TilePatch, nNormalSmooth, PARAM_FLAGS_ALL),
    PARAM_FIELD("BLURSMOOTH", Int32, TilePatch, nBlurSmooth, PARAM_FLAGS_ALL),
    PARAM_FIELD("HEIGHTSMOOTH", Int32, TilePatch, nHeightSmooth, PARAM_FLAGS_EDITOR),
    PARAM_FIELD("AUTOSMOOTH ALL", PushButton, TilePatch, isAutoSmoothAll, PARAM_FLAGS_EDITOR),
    PARAM_FIELD("isTraceTop", Bool8, TilePatch, isTraceTop, PARAM_FLAGS_EDITOR),
};

// Both kinds map their parameters onto the same TilePatch structure, so a field missing here, such
// as nNormalSmooth, still exists in a modifier but has no parameter.
static const ParamField texturemodifier_atFields[] = {
    PARAM_FIELD("Position", ObjectPos, TilePatch, tPosition, PARAM_FLAGS_ALL),
    PARAM_FIELD("Level", Int32, TilePatch, nLevel, PARAM_FLAGS_ALL),
    PARAM_FIELD("Material Index", Int32, TilePatch, nMaterialIndex, PARAM_FLAGS_ALL),
    PARAM_FIELD("Bitmap ID", Int32, TilePatch, nBitmapID, PARAM_FLAGS_ALL),
    PARAM_FIELD("Size", Int32, TilePatch, nSize, PARAM_FLAGS_ALL),
    PARAM_FIELD("isEdit", Bool8, TilePatch, isEdit, PARAM_FLAGS_ALL),
    PARAM_FIELD("Save", PushButton, TilePatch, isSaveButton, PARAM_FLAGS_EDITOR),
    PARAM_FIELD("FIXUPALL", PushButton, TilePatch, isFixupAll, PARAM_FLAGS_EDITOR),
    PARAM_FIELD("MULTIPLE HEIGHT", Bool8, TilePatch, isMultipleHeight, PARAM_FLAGS_EDITOR),
};

// Links null handlers for these events, so the type does not answer them with handlers of its
// parent type. Events that are not defined or carry no context are skipped.
void TilePatch_ClearInherited(uint16 eType) {
    static const uint16 aeEvents[] = {QTASK_EVENT_ENTER,      QTASK_EVENT_LEAVE,       QTASK_EVENT_LINEOFSIGHT,
                                      QTASK_EVENT_TRACELINES, QTASK_EVENT_GETNEXTZ,    QTASK_EVENT_GETMATERIAL,
                                      QTASK_EVENT_COLLISIONEVAL};
    for (uint16 e : aeEvents)
        if (QTask_IsQTaskEventDefined(e) && QTask_IsQTaskEventContext(e))
            QTask_LinkQTaskEventHandler(eType, e, nullptr, __FILE__, __LINE__);
}

static void TilePatch_Register(int32 eKind, const char* zName, QTaskEventHandler pfCreate, QTaskEventHandler pfEnter,
                               QTaskEventHandler pfLeave, QTaskEventHandler pfModify, const ParamField* atFields,
                               int32 nFields) {
    TilePatchKindState* k = &tilepatch_at[eKind];
    // The update and evaluation events are looked up at run time, so they must already exist when
    // a kind is registered.
    const QTaskHandlerRow at[] = {
        {QTASK_EVENT_CREATE, pfCreate},
        {QTASK_EVENT_DELETE, TilePatch_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), TilePatch_UpdateInternalDataHandler},
        {DynCubeObj_GetInGameEvalEvent(), TilePatch_InGameEvalHandler},
    };
    const TaskTypeDesc tDesc = {zName, (int32)sizeof(TilePatch), DynCubeObj_GetType(), atFields, nFields,
                                TASKTYPEDESC_TABLE(at), TASKFILES_SAVE_NO_CHILDREN, &k->ptParams};
    k->eType = TaskTypeDesc_Register(&tDesc);
    // Comes after the registration, which yields the type number, and before the patch's own
    // enter, leave and modify handlers are linked.
    TilePatch_ClearInherited(k->eType);
    if (QTask_IsQTaskEventDefined(QTASK_EVENT_ENTERIMMEDIATELY) && QTask_IsQTaskEventContext(QTASK_EVENT_ENTERIMMEDIATELY)) {
        const QTaskHandlerRow atStack[] = {
            {QTASK_EVENT_ENTERIMMEDIATELY, pfEnter},
            {QTASK_EVENT_LEAVEIMMEDIATELY, pfLeave},
        };
        QTASK_LINK_HANDLERS(k->eType, atStack);
    }
    if (QTask_IsQTaskEventDefined(QTASK_EVENT_MODIFYGROUNDMATERIAL) && QTask_IsQTaskEventContext(QTASK_EVENT_MODIFYGROUNDMATERIAL))
        QTask_LinkQTaskEventHandler(k->eType, QTASK_EVENT_MODIFYGROUNDMATERIAL, pfModify, __FILE__, __LINE__);
    // Starts the kind empty, so list places and records from an earlier registration do not carry
    // over.
    k->nCount = 0;
    memset(k->aptList, 0, sizeof(k->aptList));
    memset(k->atRecords, 0, sizeof(k->atRecords));
    TilePatch_SeedRandom(&k->tRandom);
}

static void TilePatch_Unregister(int32 eKind) {
    TilePatchKindState* k = &tilepatch_at[eKind];
    TaskTypeDesc_Unregister(&k->eType);
    // With the count at 0, TilePatch_GetRecord gives null for every index of this kind, although
    // the old records are still in the array.
    k->nCount = 0;
}

void HeightMap_RegisterTaskType(void) {
    TilePatch_Register(TILEPATCH_HEIGHTMAP, "HeightMap", HeightMap_CreateHandler, HeightMap_EnterImmediatelyHandler,
                       HeightMap_LeaveImmediatelyHandler, HeightMap_ModifyGroundMaterialHandler,
                       TASKTYPEDESC_TABLE(heightmap_atFields));
}
void HeightMap_UnregisterTaskType(void) { TilePatch_Unregister(TILEPATCH_HEIGHTMAP); }

void TextureModifier_RegisterTaskType(void) {
    TilePatch_Register(TILEPATCH_TEXTUREMODIFIER, "TextureModifier", TextureModifier_CreateHandler,
                       TextureModifier_EnterImmediatelyHandler, TextureModifier_LeaveImmediatelyHandler,
                       TextureModifier_ModifyGroundMaterialHandler, TASKTYPEDESC_TABLE(texturemodifier_atFields));
}
void TextureModifier_UnregisterTaskType(void) { TilePatch_Unregister(TILEPATCH_TEXTUREMODIFIER); }
