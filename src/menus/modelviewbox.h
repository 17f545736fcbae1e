// The model box of the menus: "ModelViewBox" shows a 3-D model in a box through a world, a camera
// and a viewport of its own. The model is the virtual model "minefield" of the loaded packages, a
// rigid object always drawn in the box's world; the camera stands at the world's origin looking
// along its axis with a 90-degree field of view. The box lays its viewport over its own rectangle
// and draws it after its highlight.
#pragma once

#include "menus/menuwindow.h"
#include "world/viewport.h"

struct LODVirModel;
struct QReference;
struct RigidDynCubeObj;
struct World;

#define MODELVIEWBOX_MODEL "minefield"
#define MODELVIEWBOX_WORLD_SIZE 4096
#define MODELVIEWBOX_CAMERA_SCORE 300.0f

struct ModelViewBox {
    MenuWindow tWindow;
    uint8 isSymbolsRegistered;
    World* ptWorld;
    QReference* ptViewportRef;  // the viewport lives under the manager's parent
    CameraChoice tCamera;
    LODVirModel* ptModel;
    RigidDynCubeObj* ptObject;  // under the box, in its world's always-drawn list
};

void ModelViewBox_RegisterTaskType(void);
void ModelViewBox_UnregisterTaskType(void);
uint16 ModelViewBox_GetTaskType(void);
// The box's viewport, or null when it is gone.
ViewportQTask* ModelViewBox_GetViewport(ModelViewBox* ptBox);
