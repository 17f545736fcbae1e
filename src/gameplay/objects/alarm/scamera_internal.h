// What the camera's two files share: the lens's drawing handlers (scameradraw.cpp) and the few
// helpers both sides use.
#pragma once

#include "game/gameservices.h"
#include "gameplay/objects/alarm/scamera.h"

// The lens's handlers of the 3-D drawing, "DrawComputerObject" and "DrawCameraCone".
void SCameraLens_DrawHandler(QTask* ptQTask, void* pxContext);
void SCameraLens_DrawComputerObjectHandler(QTask* ptQTask, void* pxContext);
void SCameraLens_DrawCameraConeHandler(QTask* ptQTask, void* pxContext);
// The frames of the map's camera-on marker (1 while the map computer has none loaded).
int32 SCamera_GetMarkerFrames(void);
Vector3d SCameraLens_GetPosition(SCameraLens* ptLens);
GameSprite* SCamera_GetLampSprite(void);
// 1 in single player, the defending team in multiplayer.
int32 SCamera_GetOwnerTeam(void);
float SCamera_NormaliseAngle(float vAngle);
// The lamp's two colour values and its half size in this blink phase.
void SCameraLens_LampColour(const SCameraLens* ptLens, float* pvC1, float* pvC2);
float SCameraLens_LampSize(const SCameraLens* ptLens);
// The eye and the twelve ray ends of the view cone (traced against the current world).
void SCameraLens_ConeRays(SCameraLens* ptLens, Vector3d* ptEye, Vector3d atEnd[12]);
