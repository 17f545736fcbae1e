// Camera filters: screen effects laid over the picture of a scripted camera shot, each a small task
// in the draw tree that draws over the current view when the draw event reaches it. LineFilter
// (scan lines and line noise), WideScreenFilter (letter-box bars), BandFilter (a banded
// surveillance-monitor look with a "CAMERA %d" caption, or a plain colour tint) and HandiCamFilter
// (a hand-held video camera with a running time code and a blinking battery symbol).
//
// The drawing is split into a mode-independent render method per filter, which forwards to the
// Direct3D mode's drawing method when the current mode has one, and the queued parts (caption,
// tint, time code, symbol, bars) that every mode draws. One noise generator, one time code and one
// band camera number are shared by all filters and outlive them.
#pragma once

#include "base/qtypes.h"
#include "render/font.h"
#include "render/renderqueue.h"
#include "render/texture.h"
#include "task/qtask.h"

#define CAMERAFILTER_TYPE_NONE 0
#define CAMERAFILTER_TYPE_LINE 1
#define CAMERAFILTER_TYPE_BAND 2
#define CAMERAFILTER_TYPE_BAND_UPDATE 3
#define CAMERAFILTER_TYPE_HANDICAM 4

#define CAMERAFILTER_TIMECODE_START 18200.6f
#define CAMERAFILTER_BAND_TEXELS 16
#define CAMERAFILTER_NAME_SIZE 128

struct LineFilter {
    QTask tQTask;
    float vRed, vGreen, vBlue;  // 0..1
    float vDepth;               // world units in front of the camera
    float vNoise;               // 0..1, set by the owner every frame
};

struct WideScreenFilter {
    QTask tQTask;
    float vRed, vGreen, vBlue;  // 0..128
    float vWidth, vHeight;      // pixels: the rectangle covered
    float vX, vY;
    float vBarHeight;
};

struct BandFilter {
    QTask tQTask;
    float vDepth;
    float vNoise;
    float vMaxNoise;  // 0: a plain colour tint
    Texture tTexture; // 16 x 16, refilled and downloaded at every draw
    int32 nPhase, nPeriod;
    int32 nGlitch, nGlitchInterval;
    int32 nCamera;
    float vRed, vGreen, vBlue;  // 0..1
    Font* ptFont;
};

struct HandiCamFilter {
    QTask tQTask;
    float vRed, vGreen, vBlue;  // colour of the scan lines, 0..1
    float vDepth;
    Font* ptFont;
    Font tSprites;   // the battery symbol's sprite set
    int isSprites;   // the sprite set loaded
    float vBlink;    // seconds, 0..1.5
    int64 nLastTime; // milliseconds of Timer_GetTime
};

// The node a filter's method receives: the render node and the filter task.
struct CameraFilterNode {
    RenderNode tNode;
    QTask* ptFilter;
};

// The method ids (valid after registration).
struct CameraFilterMethods {
    int32 nLine, nWideScreen, nBand, nHandiCam;
    int32 nDrawLine, nDrawBand, nDrawHandiCam;
};

void CameraFilter_RegisterTaskTypes(void);
void CameraFilter_UnregisterTaskTypes(void);
const CameraFilterMethods* CameraFilter_GetMethods(void);
uint16 CameraFilter_GetLineType(void);
uint16 CameraFilter_GetWideScreenType(void);
uint16 CameraFilter_GetBandType(void);
uint16 CameraFilter_GetHandiCamType(void);

LineFilter* CameraFilter_CreateLine(QTask* ptParent, float vRed, float vGreen, float vBlue, float vDepth);
WideScreenFilter* CameraFilter_CreateWideScreen(QTask* ptParent, float vRed, float vGreen, float vBlue, float vWidth,
                                                float vHeight, float vX, float vY, float vBarHeight);
BandFilter* CameraFilter_CreateBand(QTask* ptParent, float vDepth, float vRed, float vGreen, float vBlue, int32 nPeriod,
                                    int32 nGlitchInterval, float vMaxNoise);
HandiCamFilter* CameraFilter_CreateHandiCam(QTask* ptParent, float vRed, float vGreen, float vBlue, float vDepth);
void CameraFilter_SetBandColour(BandFilter* ptFilter, float vRed, float vGreen, float vBlue);
// The shared band camera number + 1, and 1 after 9; the new number.
int32 CameraFilter_NextBandCamera(void);
int32 CameraFilter_GetBandCamera(void);
void CameraFilter_SetBandText(const char* zFont, float vXFactor, float vYFactor, float vXOffset, float vYOffset);
void CameraFilter_SetHandiCamSprite(const char* zFile, int32 nXOffset, int32 nYOffset);
void CameraFilter_SetHandiCamFont(const char* zFont, int32 nXOffset, int32 nYOffset);

// The shared noise generator: the next number in 0..just under 1.
float CameraFilter_Random(void);
// Reseeds the generator and sets the time code to its start (as registration does).
void CameraFilter_ResetShared(void);
float CameraFilter_GetTimeCode(void);
void CameraFilter_SetTimeCode(float vFrames);
// The time code as "hh : mm : ss : ff" (24 frames a second).
void CameraFilter_FormatTimeCode(float vFrames, char* zOut, size_t nSize);
// The draw handlers (what the draw event does), for draw trees without the engine's event.
void CameraFilter_Draw(QTask* ptFilter);
// The view rectangle the filters draw into: the current view's clip rectangle.
void CameraFilter_GetViewRect(float* pvX, float* pvY, float* pvWidth, float* pvHeight);
