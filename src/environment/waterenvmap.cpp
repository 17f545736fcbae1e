// The water bodies' environment-map slots, the editor's working map and the merge script of the
// body's pack. Names are built with snprintf into fixed buffers: a name that does not fit is
// refused (looked up as not found), never cut into another file's name.
#include "environment/waterenvmap.h"

#include <cstdio>
#include <cstring>

#include "app/levelqtaskid.h"
#include "base/error.h"
#include "base/file.h"
#include "base/resource.h"
#include "base/tempfile.h"
#include "environment/water.h"
#include "environment/waterrender.h"
#include "world/worldslots.h"

// Connects a water body with its files, all named after the body's level task id. The pack is
// parsed first, so that the face search in Water_LoadEnvmaps can find images registered from it; a
// slot is filled when its six faces are present. The editor side sets up the body's working map,
// saves it and lists the files in a merge script. Water_FreeEnvmaps rebuilds the pack path from
// the id, so the id has to be the same as at loading.
static int32 WaterEnvmap_Id(Water* p) { return LevelQTaskID_Find(&p->tObj.tQObj.tQTask); }

void Water_GetResourceName(char* zOut, int32 nOutSize, Water* p) {
    snprintf(zOut, (size_t)nOutSize, "water_%d.res", (int)WaterEnvmap_Id(p));
}

// Returns 0 when the path was cut; both callers then leave the pack alone instead of using a
// shortened name.
static int WaterEnvmap_PackPath(char* zOut, int32 nOutSize, Water* p) {
    char zName[64];
    Water_GetResourceName(zName, (int32)sizeof(zName), p);
    return snprintf(zOut, (size_t)nOutSize, "%s/%s", WATER_ENVMAP_FOLDER, zName) < nOutSize;
}

void Water_LoadPack(Water* p) {
    char zPath[FILE_MAXPATH];
    if (!WaterEnvmap_PackPath(zPath, (int32)sizeof(zPath), p)) return;
    if (Resource_IsLoaded(zPath)) {
        p->isPackLoaded = 1;
        return;
    }
    if (!File_Exists(zPath)) return;
    if (void (*pf)(const char*) = World_GetSlots()->pfPumpNetworkWhileLoading) pf("Resource_Load...");
    int32 nSize = 0;
    void* pxData = File_Load(zPath, &nSize);
    if (!pxData) {
        Error_Fatal("Failed to load resource: '%s'", zPath);
        return;
    }
    // On success the buffer is left to the resource system and the flag makes Water_FreeEnvmaps
    // unload the pack; when the parse is refused the flag stays as it was.
    if (Resource_ParseFile(zPath, pxData, nSize)) p->isPackLoaded = 1;
    else File_Free(pxData);  // registered already under that name: ours is not needed
}

// The first of the three places that holds face f of map n; 0 when none does.
static int WaterEnvmap_FindFace(char* zOut, int32 nOutSize, int32 nId, int32 n, int32 f) {
    // The order is the priority: the mission's folder, the bare name under which the merge script
    // puts a face into the pack, then the location's folder.
    char az[3][FILE_MAXPATH];
    int ais[3];
    ais[0] = snprintf(az[0], sizeof(az[0]), "%s/cubemap_%d_%03d_%d.%s", WATER_ENVMAP_FOLDER, (int)nId, (int)n, (int)f,
                      "bmp") < (int)sizeof(az[0]);
    ais[1] = snprintf(az[1], sizeof(az[1]), "cubemap_%d_%03d_%d.%s", (int)nId, (int)n, (int)f, "bmp") <
             (int)sizeof(az[1]);
    // Mission 37 gives location3/level7; without the hook the number is -1 and the third place is
    // skipped.
    int32 L = World_GetSlots()->pfGetMission ? World_GetSlots()->pfGetMission() : -1;
    ais[2] = L >= 0 && snprintf(az[2], sizeof(az[2]), "LOCAL:missions/location%d/level%d/envmaps/cubemap_%d_%03d_%d.%s",
                                (int)(L / 10), (int)(L % 10), (int)nId, (int)n, (int)f, "bmp") < (int)sizeof(az[2]);
    for (int i = 0; i < 3; i++) {
        if (!ais[i] || (!Resource_IsLoaded(az[i]) && !File_Exists(az[i]))) continue;
        return snprintf(zOut, (size_t)nOutSize, "%s", az[i]) < nOutSize;
    }
    return 0;
}

void Water_LoadEnvmaps(Water* p) {
    if (WaterRender_GetQuality() < WATERRENDER_QUALITY_HIGH) return;
    int an[WATER_LISTED_ENVMAPS];
    // sscanf stops at the first text that is no number: "3 7 x 9" yields 2, and an empty list
    // yields EOF (-1), so the loop does not run. The slot index is the place in the list, not the
    // map number: here map 3 goes to slot 0 and map 7 to slot 1.
    int nNumbers = sscanf(p->zResourceList, "%d %d %d %d %d", &an[0], &an[1], &an[2], &an[3], &an[4]);
    const int32 nId = WaterEnvmap_Id(p);
    for (int k = 0; k < nNumbers && k < WATER_LISTED_ENVMAPS; k++) {
        Envmap* m = &p->atEnvmap[k];
        m->nKind = ENVMAP_CUBE;
        const void* apx[ENVMAP_FACES] = {};
        int32 anSize[ENVMAP_FACES] = {};
        int32 nFound = 0;
        for (int32 f = 0; f < ENVMAP_FACES; f++) {
            char zName[FILE_MAXPATH];
            if (!WaterEnvmap_FindFace(zName, (int32)sizeof(zName), nId, an[k], f)) continue;
            apx[f] = Resource_Load(zName, &anSize[f]);
            if (apx[f]) nFound++;
        }
        // A partial cube is not built; the slot keeps the textures it had, because the release
        // comes after this test.
        if (nFound < ENVMAP_FACES) continue;
        Envmap_Free(m);
        if (Envmap_LoadFromMemory(m, WaterRender_GetDevice(), apx, anSize)) m->isValid = 1;
    }
}

// Doubles r while it is at most half of n: for 100 the half is 50, so r runs 1, 2, 4 up to 64 and
// stops. Comparing with n / 2 keeps r from overflowing for the largest n.
int32 Water_RoundResolution(int32 n) {
    // Nothing below 1 is a power of two: the smallest map has one texel.
    int32 r = 1;
    while (r <= n / 2) r *= 2;
    return r;
}

// The path of zPath on its device, without the device prefix ("LOCAL:a/b" -> "a/b").
static void WaterEnvmap_DevicePath(char* zOut, int32 nOutSize, const char* zPath) {
    char zResolved[FILE_MAXPATH];
    int isTooLong = 0;
    File_ResolveAliasInto(zResolved, (int32)sizeof(zResolved), zPath, 0, 0, &isTooLong);
    // An alias that cannot be resolved into the buffer falls back to the path as given, which then
    // loses just the text up to its first colon.
    if (isTooLong || !zResolved[0]) snprintf(zResolved, sizeof(zResolved), "%s", zPath);
    const char* pc = strchr(zResolved, ':');
    snprintf(zOut, (size_t)nOutSize, "%s", pc ? pc + 1 : zResolved);
}

// Writes settings into the map record: kind, content bits and a resolution rounded down to a power
// of two. No face is drawn here.
static void WaterEnvmap_Rebuild(Water* p) {
    Envmap* m = &p->tEditorMap;
    m->nKind = p->isCubemap ? ENVMAP_CUBE : ENVMAP_PLAIN;
    m->nFilter = 0;
    m->nContent = (p->isSky ? ENVMAP_SKY : 0) | (p->isTerrain ? ENVMAP_TERRAIN : 0) | (p->isRigid ? ENVMAP_RIGID : 0) |
                  (p->isForests ? ENVMAP_FORESTS : 0) | (p->isSplines ? ENVMAP_SPLINES : 0);
    m->nResolution = Water_RoundResolution(m->nResolution);
}

static void WaterEnvmap_Save(Water* p) {
    char zName[FILE_MAXPATH], zBase[FILE_MAXPATH];
    if (p->isCubemap) {
        snprintf(zName, sizeof(zName), "%s/cubemap_%d_%03d", WATER_ENVMAP_FOLDER, (int)WaterEnvmap_Id(p),
                 (int)p->nEnvmapNumber);
        WaterEnvmap_DevicePath(zBase, (int32)sizeof(zBase), zName);
        if (Envmap_HasTexture(&p->tEditorMap)) Envmap_Save(zBase, &p->tEditorMap);
        else if (p->nEnvmapNumber >= 0 && p->nEnvmapNumber < WATER_ENVMAP_SLOTS &&
                 Envmap_HasTexture(&p->atEnvmap[p->nEnvmapNumber]))
            Envmap_Save(zBase, &p->atEnvmap[p->nEnvmapNumber]);
        return;
    }
    if (snprintf(zName, sizeof(zName), "%s/%s", WATER_ENVMAP_FOLDER, p->zPlainFile) >= (int)sizeof(zName)) return;
    WaterEnvmap_DevicePath(zBase, (int32)sizeof(zBase), zName);
    Envmap_Save(zBase, &p->tEditorMap);  // a plain map writes nothing
}

static void WaterEnvmap_MakeResource(Water* p) {
    // One plain file and six faces of each of five maps.
    char az[1 + WATER_LISTED_ENVMAPS * ENVMAP_FACES][WATER_ENTRY_SIZE];
    // n moves on only past an entry that fitted, so the next one overwrites a refused one and the
    // list has no gaps. At most 1 + 5 x 6 = 31 entries arise, the size of the array.
    int32 n = 0;
    // An entry that does not fit its 255 characters is left out rather than cut.
    if (p->zPlainFile[0] &&
        snprintf(az[n], WATER_ENTRY_SIZE, "%s/%s.%s", WATER_ENVMAP_FOLDER, p->zPlainFile, "bmp") < WATER_ENTRY_SIZE)
        n++;
    int an[WATER_LISTED_ENVMAPS];
    int nNumbers = sscanf(p->zResourceList, "%d %d %d %d %d", &an[0], &an[1], &an[2], &an[3], &an[4]);
    for (int k = 0; k < nNumbers && k < WATER_LISTED_ENVMAPS; k++)
        for (int f = 0; f < ENVMAP_FACES; f++)
            if (snprintf(az[n], WATER_ENTRY_SIZE, "%s/cubemap_%d_%03d_%d.%s", WATER_ENVMAP_FOLDER,
                         (int)WaterEnvmap_Id(p), an[k], f, "bmp") < WATER_ENTRY_SIZE)
                n++;
    char zResource[64];
    Water_GetResourceName(zResource, (int32)sizeof(zResource), p);
    Water_WriteMergeScript(zResource, n, az[0], WATER_ENTRY_SIZE);
}

void Water_EditorButtons(Water* p) {
    if (p->isRebuild) WaterEnvmap_Rebuild(p);
    if (p->isSave) WaterEnvmap_Save(p);
    if (p->isMakeResource) WaterEnvmap_MakeResource(p);
}

// isComplete collects the result of each print, and the loop ends at the first failure.
// TempFile_Commit gets the file in either case, with isComplete telling it whether the script is
// whole.
int Water_WriteMergeScript(const char* zResource, int32 nEntries, const char* pcEntries, int32 nStride) {
    char zTemp[TEMPFILE_NAME_SIZE];
    File* f = TempFile_Open(zTemp, (int32)sizeof(zTemp), WATER_MERGE_SCRIPT, ".tmp");
    if (!f) return 0;
    char zPath[FILE_MAXPATH], zDevice[FILE_MAXPATH];
    snprintf(zPath, sizeof(zPath), "%s/%s", WATER_ENVMAP_FOLDER, zResource);
    WaterEnvmap_DevicePath(zDevice, (int32)sizeof(zDevice), zPath);
    int isComplete = File_Printf(f, "// This file is generated by Water and can safely be deleted\n\n") >= 0 &&
                     File_Printf(f, "BeginResource(\"%s\");\n\n", zDevice) >= 0;
    const size_t nFolder = strlen(WATER_ENVMAP_FOLDER) + 1;
    for (int32 i = 0; i < nEntries && isComplete; i++) {
        const char* zEntry = pcEntries + (size_t)i * (size_t)nStride;
        WaterEnvmap_DevicePath(zDevice, (int32)sizeof(zDevice), zEntry);
        // The name inside the pack is the entry without its folder: the 16 characters of
        // "MISSION:envmaps/" are skipped, leaving for example cubemap_4_002_0.bmp, the bare name
        // WaterEnvmap_FindFace looks for.
        const char* zInner = strlen(zEntry) > nFolder ? zEntry + nFolder : "";
        isComplete = File_Printf(f, "AddResource(\"%s\", \"%s\");\n", zDevice, zInner) >= 0;
    }
    isComplete = isComplete && File_Printf(f, "\nEndResource();\n") >= 0;
    return TempFile_Commit(f, zTemp, WATER_MERGE_SCRIPT, isComplete);
}

void Water_FreeEnvmaps(Water* p) {
    if (p->isPackLoaded) {
        char zPath[FILE_MAXPATH];
        if (WaterEnvmap_PackPath(zPath, (int32)sizeof(zPath), p)) Resource_Unload(zPath);
        p->isPackLoaded = 0;
    }
    Envmap_Free(&p->tEditorMap);
    for (Envmap& m : p->atEnvmap) Envmap_Free(&m);
}
