// Test support of the world's drawing: the renderer on the null device (or gl) with the game's
// start-up on to the Direct3D model side (files, textures, the task system, the object base types,
// the render visit, the model types), a 640 x 480 mode and one world; the event "Draw" of a draw
// tree without the screens exists before the drawing types that the fixtures add register.
#pragma once

#include "render/d3d/d3dmodel.h"
#include "render/meshmethods.h"
#include "render/render_fixture.h"
#include "render/texture.h"
#include "task/qtask.h"
#include "world/cameracube.h"
#include "world/statesequence.h"
#include "world/world.h"
#include "world/worldevent.h"
#include "world/worldquery.h"

class SceneTest : public RenderTest {
protected:
    SceneTest() { zLastRow = "Direct3DRender_Register"; }
    void OpenScene(const char* zBackend = "null") {
        Open(zBackend);
        SetMode(640, 480);
        eDraw = QTask_NewQTaskEventNoContext(QTask_GetBaseType(), "Draw");
        ptWorld = World_Create(256);
        isSceneOpen = true;
    }
    void CloseScene() {
        if (!isSceneOpen) return;
        isSceneOpen = false;
        World_Delete(ptWorld);
        QTask_DeleteEventNoContext(eDraw);
    }
    World* ptWorld = nullptr;
    uint16 eDraw = 0;
    bool isSceneOpen = false;
};
