// The camera path of a cut scene: key frames with durations, unwrapped angles, a cubic spline
// through four key frames around the current time, the filter colour blend and the letterbox fade.
// Pure arithmetic over a list of key frames, so a path can be checked number by number.
#pragma once

#include "base/qtypes.h"

// The interpolated channels, in this order.
enum {
    CUTSCENE_X,
    CUTSCENE_Y,
    CUTSCENE_Z,
    CUTSCENE_ALPHA,
    CUTSCENE_BETA,
    CUTSCENE_GAMMA,
    CUTSCENE_FOV,
    CUTSCENE_TIME_OF_DAY,
    CUTSCENE_SHAKE,
    CUTSCENE_NOISE,
    CUTSCENE_CHANNELS
};

struct CutSceneKey {
    double avChannel[CUTSCENE_CHANNELS];  // time of day: the key frame's own, negative for the default
    float avColour[3];                    // filter colour
    float vDuration;                      // seconds
    int32 isSmoothToNext;
};

struct CutScenePoint {
    int32 nIndex;  // the current key frame, -1 before the first or after the end
    int32 isFinished;
    int32 nFinishTick;  // with isFinished: the tick the scene keeps
    double avChannel[CUTSCENE_CHANNELS];
    float avColour[3];
    double vTotal;  // seconds of the whole path
    float vViewportHeight;
};

struct CutScenePathSettings {
    float vTimeScale;
    float vTimeOfDay;  // for key frames whose own is negative
    float vViewportHeightFactor;
    float vFadeInTime, vFadeOutTime;
    int32 nTickRate;
    int32 isBandFilter;
};

// The spline of four values at four knots, at time t.
double CutScene_Cubic(const double* pvValue, const double* pvKnot, double t);
// Adds or subtracts 2 pi to the three angles of each key frame until each lies within pi of the
// previous key frame's (the key frames are changed).
void CutScene_UnwrapAngles(CutSceneKey* ptKeys, int32 nKeys);
// The path at time t (seconds); 0 when there are no key frames. Unwraps the angles first.
int CutScene_Evaluate(CutSceneKey* ptKeys, int32 nKeys, const CutScenePathSettings* ptSettings, double t,
                      CutScenePoint* ptOut);
// The tick after nTick: by trunc(delta x rate) with a time delta (never below 0), else by one.
int32 CutScene_AdvanceTick(int32 nTick, int isDelta, double vDelta, int32 nTickRate);
