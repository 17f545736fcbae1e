// The mission computer's map page (page 1 in levels without plans).
//
// The map is no picture: the page offers the game a camera looking straight down from 225 m above
// a target point, so the renderer draws the level from above. The player drags the map, scrolls it
// with Ctrl and the arrows, zooms through four view angles (double click or wheel), and the map
// glides to a clicked point or follows a person. The camera stays above the probed ground and,
// when the level defines one, inside the map's limit square. A compass and static noise complete
// the look. The camera position is kept when the page closes and comes back when it reopens.
#pragma once

#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "task/qtask.h"

enum { COMPUTERMAP_ZOOM_LEVELS = 4, COMPUTERMAP_DOUBLE_CLICK_TICKS = 13 };
#define COMPUTERMAP_HEIGHT 921600.0  // 225 m in world units (4096 a metre)
#define COMPUTERMAP_CAMERA_SCORE 500.0f  // above the player's own camera

struct ComputerMap {
    QTask tQTask;
    Matrix3 tViewMatrix, tBaseMatrix;
    float vTanHalfAngle;
    float vNoise;
    int32 nNoiseTicks;
    int32 nSelectTimer, nBackTimer;
    float vZoomPointX, vZoomPointY;
    QTaskRef* ptFollowRef;
    QTaskRef* ptMoveSoundRef;
    QTask* ptMarkers;  // the level markers' drawing pass (a ComputerObject child), or none
    QTaskRef* ptPickedCamera;  // weak: the security camera picked last, whose cone the markers show
    uint32 nLastMouseButtons;
    uint8 isMoving;
};

// The map's limit square: centre and half size in world units; none when the level has no limit.
struct ComputerMapLimit {
    int isSet;
    double vCentreX, vCentreY, vHalfSize;
};

void ComputerMap_RegisterTaskType(void);
void ComputerMap_UnregisterTaskType(void);
uint16 ComputerMap_GetTaskType(void);
uint16 ComputerMap_GetFollowEvent(void);
QTask* ComputerMap_New(QTask* ptParent);
ComputerMap* ComputerMap_Get(void);
int32 ComputerMap_GetZoomLevel(void);
void ComputerMap_ResetZoom(void);
// The task the map centres on when it opens (the carrier, or an objective's object).
void ComputerMap_SetCentreOn(QTask* ptQTask);
// The task set and not yet used (held weakly: a task deleted meanwhile is none).
QTask* ComputerMap_GetCentreOn(void);
// The security camera picked last on the open map, or none.
QTask* ComputerMap_GetPickedCamera(void);
// While the computer is up the map follows the player's view (null: it stops following).
void ComputerMap_FollowPlayerView(QTask* ptPlayer);
void ComputerMap_StopFollowing(void);
// The camera position (world units) and the saved one (all 0: none).
void ComputerMap_GetPosition(double* pvX, double* pvY, double* pvZ);
void ComputerMap_SetPosition(double vX, double vY, double vZ);
void ComputerMap_GetSavedPosition(double* pvX, double* pvY, double* pvZ);
// The glide target (all 0: none).
void ComputerMap_GetGlideTarget(double* pvX, double* pvY, double* pvZ);
void ComputerMap_SetLimit(const ComputerMapLimit* ptLimit);
// The world the map looks at: the game's when null (tests give a world of their own).
struct World;
void ComputerMap_SetWorld(World* ptWorld);
// Forgets the zoom, the saved position and the glide target (a new level).
void ComputerMap_Reset(void);
