// Test support of the world's drawing: the renderer on the null device (or gl), the task system,
// the object base types, the render visit, the world queries and the Direct3D model side, with one
// world; the event "Draw" of the draw tree exists before the drawing types register.
#pragma once

#include "base/file.h"
#include "base/resource.h"
#include "render/d3d/d3dmodel.h"
#include "render/meshmethods.h"
#include "render/render_fixture.h"
#include "render/texture.h"
#include "script/script.h"
#include "task/qtask.h"
#include "world/cameracube.h"
#include "world/statesequence.h"
#include "world/world.h"
#include "world/worldevent.h"
#include "world/worldquery.h"

class SceneTest : public RenderTest {
protected:
    // With isFiles the file system, resources, palettes and textures too (for model packages).
    void OpenScene(const char* zBackend = "null", bool isFiles = false) {
        isSceneFiles = isFiles;
        if (isFiles) {
            File_Init();
            Resource_Init();
        }
        Open(zBackend);
        if (isFiles) {
            Palette_Register();
            Texture_Register();
        }
        SetMode(640, 480);
        Script_Init();
        QTask_Init();
        QObj_RegisterTaskType();
        DynCubeObj_RegisterTaskType();
        WorldEventQueue_InitPool();
        Attachment_DefineEvents();
        CameraCube_Init();
        World_DefineCollisionEvents();
        MeshMethods_Register();
        Direct3DRender_Register();
        eDraw = QTask_NewQTaskEventNoContext(QTask_GetBaseType(), "Draw");
        ptWorld = World_Create(256);
        isSceneOpen = true;
    }
    void CloseScene() {
        if (!isSceneOpen) return;
        isSceneOpen = false;
        World_Delete(ptWorld);
        QTask_DeleteEventNoContext(eDraw);
        Direct3DRender_Unregister();
        MeshMethods_Unregister();
        World_DeleteCollisionEvents();
        CameraCube_Shutdown();
        Attachment_DeleteEvents();
        DynCubeObj_UnregisterTaskType();
        QObj_UnregisterTaskType();
        QTask_Exit();
        Script_Exit();
        if (isSceneFiles) {
            Texture_Unregister();
            Palette_Unregister();
        }
    }
    // After RenderTest::TearDown.
    void CloseSceneFiles() {
        if (!isSceneFiles) return;
        isSceneFiles = false;
        Resource_Exit();
        File_Exit();
    }
    World* ptWorld = nullptr;
    uint16 eDraw = 0;
    bool isSceneOpen = false;
    bool isSceneFiles = false;
};
