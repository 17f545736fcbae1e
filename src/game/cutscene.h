// Cut scenes: a level object of type "CutScene" whose "EditCamera" children are the key frames of a
// camera flight. While it runs it advances its tick counter, follows the camera path through the
// key frames, adds shake, offers the result as the game's camera (priority 1000, above the
// player's) and switches the camera filters that the current key frame names. Level scripts start,
// stop and reset it through its expressions and read "<name>.isRun", "<name>.isFinished" and
// "<name>.nTick".
#pragma once

#include "app/levelexpression.h"
#include "app/random.h"
#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "task/qtask.h"

struct CameraChoice;
struct ViewportQTask;

#define CUTSCENE_CAMERA_PRIORITY 1000.0f
#define CUTSCENE_SYMBOL_SIZE 80

enum { CUTSCENE_FILTER_LINE, CUTSCENE_FILTER_WIDESCREEN, CUTSCENE_FILTER_BAND, CUTSCENE_FILTER_HANDICAM, CUTSCENE_FILTERS };

struct CutScene {
    QTask tQTask;
    Vector3d tPosition;
    Matrix3 tOrientation;
    LevelExpression tRunExpression;
    LevelExpression tResetExpression;
    LevelExpression tTimeDeltaExpression;
    LevelExpression tStartExpression;
    LevelExpression tStopExpression;
    float vStartTime;
    float vTimeScale;
    float vViewportHeightFactor;
    float vFadeInTime, vFadeOutTime;
    float vTimeOfDay;
    int8 isRun;
    int8 isFinished;
    int32 nTick;
    int8 isSymbolsRegistered;
    int8 isPreview;   // the editor scrubs the time: the filters are left alone
    int8 wasRun;      // the running state of the previous tick
    int32 nIndex;     // the current key frame, -1 none
    uint32 nStopFrame;  // the drawn-frame count noted when it stopped running
    CameraChoice* ptCamera;
    QTaskRef* aptFilter[CUTSCENE_FILTERS];
    // The placements kept from the last link and target updates.
    Vector3d tLinkPosition;
    Matrix3 tLinkOrientation;
    Matrix3 tTargetOrientation;
    // The last camera offered (also when there is no camera record to offer it on).
    Vector3d tCameraPosition;
    Matrix3 tCameraOrientation;
    float vCameraFov, vCameraTimeOfDay, vViewportHeight;
    char zSymbolRun[CUTSCENE_SYMBOL_SIZE], zSymbolFinished[CUTSCENE_SYMBOL_SIZE], zSymbolTick[CUTSCENE_SYMBOL_SIZE];
};

// Set while any cut scene ran in the current tick; cleared at the start of every tick.
extern int32 CutScene_isRunning;

void CutScene_RegisterTaskType(void);
void CutScene_UnregisterTaskType(void);
uint16 CutScene_GetType(void);

// The level load's context: the game's camera record, the tick rate and the game screen's viewport
// (either may be null: no camera is offered, no filter is made).
void CutScene_SetContext(CameraChoice* ptCamera, int32 nTickRate, ViewportQTask* ptViewport);
// The game slot: the context from the game task (the viewport under its game screen and that
// viewport's camera record).
void CutScene_SetGameContext(QTask* ptGame, int32 nTickRate);
// The module's shake generator (reset to its default state at registration).
RandomState* CutScene_GetRandomState(void);
// The filter task of one kind, null when it does not exist.
QTask* CutScene_GetFilter(CutScene* ptCutScene, int32 eFilter);
