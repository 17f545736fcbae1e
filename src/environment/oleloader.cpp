// The `OLELoader` task type. It works on the current world and on the task tree it sits in: the
// height and texture patches edit the tiled terrain's tile tables, so they go before the terrain
// they edit is freed. The loader never deletes a patch that holds the loader itself.
#include "environment/oleloader.h"

#include <cstddef>
#include <cstdio>

#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/file.h"
#include "base/resource.h"
#include "environment/tiledterrain.h"
#include "environment/tilepatch.h"
#include "world/world.h"

#define OLELOADER_NOT_FOUND "file not found"

static struct {
    uint16 eType;
    ParamList* ptParams;
} oleloader = {QTASK_TYPE_UNDEFINED, nullptr};

uint16 OLELoader_GetType(void) { return oleloader.eType; }

static int OLELoader_IsPatch(const QTask* ptQTask) {
    uint16 e = QTask_GetType(ptQTask);
    return QTask_IsQTaskTypeDerived(e, HeightMap_GetType()) || QTask_IsQTaskTypeDerived(e, TextureModifier_GetType());
}

static int OLELoader_IsInSubtree(QTask* ptQTask, const QTask* ptTop) {
    for (; ptQTask; ptQTask = QTask_GetParent(ptQTask))
        if (ptQTask == ptTop) return 1;
    return 0;
}

// The task after ptQTask in a depth-first walk below ptRoot, its own subtree left out when
// isSkipChildren; null at the end.
static QTask* OLELoader_Next(QTask* ptQTask, QTask* ptRoot, int isSkipChildren) {
    if (!isSkipChildren)
        if (QTask* c = QTask_GetFirstChild(ptQTask)) return c;
    for (; ptQTask && ptQTask != ptRoot; ptQTask = QTask_GetParent(ptQTask))
        if (QTask* n = QTask_GetNextSibling(ptQTask)) return n;
    return nullptr;
}

// Deletes every height and texture patch of the loader's tree with its subtree. A walk rather
// than a recursion: a level file decides how deep the tree goes. The next task is taken before a
// patch goes; a patch deletes nothing outside its own subtree.
static void OLELoader_DeletePatches(OLELoader* p) {
    QTask* ptRoot = &p->tQTask;
    while (QTask_GetParent(ptRoot)) ptRoot = QTask_GetParent(ptRoot);
    QTask* t = QTask_GetFirstChild(ptRoot);
    while (t) {
        if (OLELoader_IsPatch(t) && !OLELoader_IsInSubtree(&p->tQTask, t)) {
            QTask* ptNext = OLELoader_Next(t, ptRoot, 1);
            QTask_Delete(t);
            t = ptNext;
        } else {
            t = OLELoader_Next(t, ptRoot, 0);
        }
    }
}

static void OLELoader_Unload(OLELoader* p) {
    OLELoader_DeletePatches(p);
    if (World_ptCurrentWorld && World_GetTiledTerrain(World_ptCurrentWorld)) World_FreeTerrain(World_ptCurrentWorld);
}

static void OLELoader_Load(OLELoader* p) {
    World* ptWorld = World_ptCurrentWorld;
    if (!ptWorld) return;
    char zTexture[FILE_MAXPATH];
    int n = snprintf(zTexture, sizeof(zTexture), "%s.tex", p->zTerrainFilename);
    if (n > 0 && (size_t)n < sizeof(zTexture) && (Resource_IsLoaded(zTexture) || File_Exists(zTexture))) {
        // Our terrain record is made by the load of its files: the textures go into it after.
        World_LoadTerrain(ptWorld, p->zTerrainFilename);
        World_LoadTerrainTextures(p->zTerrainFilename, ptWorld);
        return;
    }
    snprintf(p->zTerrainFilename, sizeof(p->zTerrainFilename), "%s", OLELOADER_NOT_FOUND);
}

static void OLELoader_CreateHandler(QTask* ptQTask, void*) {
    OLELoader* p = reinterpret_cast<OLELoader*>(ptQTask);
    p->isAutoLoad = 1;
    p->isCreated = 1;
}

static void OLELoader_DeleteHandler(QTask* ptQTask) { OLELoader_Unload(reinterpret_cast<OLELoader*>(ptQTask)); }

static void OLELoader_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    OLELoader* p = reinterpret_cast<OLELoader*>(ptQTask);
    OLELoader_Unload(p);
    OLELoader_Load(p);
}

static const ParamField oleloader_atFields[] = {
    PARAM_FIELD("Terrain filename", String256, OLELoader, zTerrainFilename, PARAM_FLAGS_ALL),
    PARAM_FIELD("AutoLoad", Bool8, OLELoader, isAutoLoad, PARAM_FLAGS_ALL),
    PARAM_FIELD("Load", PushButton, OLELoader, isLoad, PARAM_FLAGS_EDITOR),
    PARAM_FIELD("Unload", PushButton, OLELoader, isUnload, PARAM_FLAGS_EDITOR),
};

void OLELoader_RegisterTaskType(void) {
    const QTaskHandlerRow at[] = {
        {QTASK_EVENT_CREATE, OLELoader_CreateHandler},
        {QTASK_EVENT_DELETE, OLELoader_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), OLELoader_UpdateInternalDataHandler},
    };
    const TaskTypeDesc tDesc = {"OLELoader", (int32)sizeof(OLELoader), QTask_GetBaseType(),
                                TASKTYPEDESC_TABLE(oleloader_atFields), TASKTYPEDESC_TABLE(at), TASKFILES_SAVE_ALL,
                                &oleloader.ptParams};
    oleloader.eType = TaskTypeDesc_Register(&tDesc);
}

void OLELoader_UnregisterTaskType(void) { TaskTypeDesc_Unregister(&oleloader.eType); }
