// Fuzzes the terrain loader over every file it reads at once: the input holds the ".tex", ".bit",
// ".hmp", ".cmd", ".ctr" and ".lmp" files of one tiled terrain (each a 16-bit little-endian length
// and its bytes; length 0xFFFF: no such file), registered as resources. A loader loads them, a
// height and a texture patch take tiles of the files, a material query walks the tree, and deleting
// the loader frees it all. A refused texture set or a missing ".cmd" ends with the loader's fatal
// error, which is not a crash.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "base/file.h"
#include "base/resource.h"
#include "environment/oleloader.h"
#include "environment/tiledterrain.h"
#include "environment/tilepatch.h"
#include "base/appcontext.h"
#include "fuzz_support.h"
#include "script/script.h"
#include "task/qtask.h"
#include "world/cameracube.h"
#include "world/qobj.h"
#include "world/world.h"
#include "world/worldevent.h"
#include "world/worldquery.h"
#include "world/worldslots.h"
#include "../tests/support/startup_prefix.h"

namespace {

const char* const kazExtension[] = {".tex", ".bit", ".hmp", ".cmd", ".ctr", ".lmp"};
constexpr int kFiles = 6;

World* Start(void) {
    static World* ptWorld = nullptr;
    if (ptWorld) return ptWorld;
    // The game's start-up on to the loader's type, past the object types, the camera cube, the
    // parameter and task-file modules, the texture modifiers, the tiled terrain's slots and the
    // height maps.
    if (!StartupPrefix::Start("OLELoader_RegisterTaskType", "quiet")) abort();
    AppContext_SetUseCompiledScripts(0);  // inputs read as source, never compiled to files beside them
    FuzzInstallErrorHandlers();
    ptWorld = World_Create(64);
    static int anMaterial[2];
    ptWorld->apQMaterial[0] = &anMaterial[0];
    ptWorld->apQMaterial[1] = &anMaterial[1];
    World_ptCurrentWorld = ptWorld;
    return ptWorld;
}

void Update(QTask* ptQTask) { QTask_TriggerQTaskEvent(ptQTask, TaskParams_GetUpdateInternalDataEvent(), nullptr); }

void Patch(QTask* ptRoot, uint16 eType, int32 nBitmapID, uint8 isEdit) {
    TilePatch* p = reinterpret_cast<TilePatch*>(QTask_New(ptRoot, eType, nullptr, __FILE__, __LINE__));
    p->tPosition = {1000.0, -2000.0, 0.0};
    p->nBitmapID = nBitmapID;
    p->nSize = 16;
    p->isEdit = isEdit;
    p->isMultipleHeight = 0;
    Update(&p->tObj.tQObj.tQTask);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pnData, size_t nSize) {
    if (!FuzzAccept(nSize)) return 0;
    World* ptWorld = Start();
    std::vector<std::vector<uint8>> aabFile(kFiles);
    std::vector<bool> aisPresent(kFiles, false);
    size_t n = 0;
    for (int k = 0; k < kFiles && n + 2 <= nSize; k++) {
        size_t nLength = (size_t)pnData[n] | (size_t)pnData[n + 1] << 8;
        n += 2;
        if (nLength == 0xFFFF) continue;
        if (nLength > nSize - n) nLength = nSize - n;
        aabFile[k].assign(pnData + n, pnData + n + nLength);
        aisPresent[k] = true;
        n += nLength;
    }
    char zName[32];
    for (int k = 0; k < kFiles; k++)
        if (aisPresent[k]) {
            snprintf(zName, sizeof(zName), "fuzz%s", kazExtension[k]);
            Resource_AddROM(zName, (int32)aabFile[k].size(), aabFile[k].data());
        }
    QTask* ptRoot = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    try {
        OLELoader* p = reinterpret_cast<OLELoader*>(QTask_New(ptRoot, OLELoader_GetType(), nullptr, __FILE__, __LINE__));
        snprintf(p->zTerrainFilename, sizeof(p->zTerrainFilename), "fuzz");
        Update(&p->tQTask);
        uint8 b = nSize ? pnData[nSize - 1] : 0;
        Patch(ptRoot, HeightMap_GetType(), b, b & 1);
        Patch(ptRoot, TextureModifier_GetType(), 255 - b, (b >> 1) & 1);
        const double h = 536870912.0;
        for (int i = 0; i < 8; i++) {
            Vector3d tPoint = {(i & 1 ? h : -h) + 777.0, (i & 2 ? h : -h) - 333.0, (i & 4 ? h : -h) + 55.0};
            void* pxMaterial = nullptr;
            TilePatch_ResetStacks();
            World_GetMaterialAtPoints(ptWorld, &pxMaterial, &tPoint, 1, WORLD_NO_FILTER_EVENT, nullptr, 0x80000000u);
        }
    } catch (const FuzzErrorExit&) {
    }
    try {
        QTask_Delete(ptRoot);
    } catch (const FuzzErrorExit&) {
    }
    World_FreeTerrain(ptWorld);
    for (int k = 0; k < kFiles; k++)
        if (aisPresent[k]) {
            snprintf(zName, sizeof(zName), "fuzz%s", kazExtension[k]);
            Resource_UnloadROM(zName);
        }
    return 0;
}
