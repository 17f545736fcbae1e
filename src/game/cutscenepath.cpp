// Cut-scene camera path: key-frame times, angle unwrapping, the four-point cubic and the fades.
// Conversions to ticks truncate, as everywhere in the game.
#include "game/cutscenepath.h"

#include <cmath>

// Turns a list of camera key frames and a time in seconds into one camera point. CutScene_Evaluate
// unwraps the angles in the caller's list, sums the scaled durations into start times, picks four
// keys around the time and runs CutScene_Cubic once per channel; colour and viewport height are
// blended separately. Nothing is kept between calls except the changed angles.
// CutScene_AdvanceTick stands apart and steps the caller's tick counter.
static const double CUTSCENE_PI = 3.14159265358979323846;

// Hermite blend from p[1] at a = 0 to p[2] at a = 1; p[0] and p[3] affect just the slopes m1 and
// m2. Coinciding knots give 0 instead of a division by zero, which CutScene_Evaluate relies on
// when it repeats a key.
double CutScene_Cubic(const double* p, const double* k, double t) {
    double m1 = k[2] == k[0] ? 0.0 : (p[2] - p[0]) / 2.0 * 2.0 * (k[1] - k[0]) / (k[2] - k[0]);
    double m2 = k[3] == k[1] ? 0.0 : (p[3] - p[1]) / 2.0 * 2.0 * (k[2] - k[1]) / (k[3] - k[1]);
    double a = k[2] == k[1] ? 0.0 : (t - k[1]) / (k[2] - k[1]);
    return p[1] + a * a * a * (m2 + 2.0 * p[1] - 2.0 * p[2] + m1) + a * a * (3.0 * p[2] - 3.0 * p[1] - 2.0 * m1 - m2) +
           a * m1;
}

void CutScene_UnwrapAngles(CutSceneKey* ptKeys, int32 nKeys) {
    for (int32 i = 1; i < nKeys; i++) {
        for (int32 c = CUTSCENE_ALPHA; c <= CUTSCENE_GAMMA; c++) {
            double vPrevious = ptKeys[i - 1].avChannel[c];
            double& v = ptKeys[i].avChannel[c];
            // An infinite angle would keep the loops below running for ever. Example: -3.0 after
            // 3.0 becomes about 3.28.
            if (!std::isfinite(v) || !std::isfinite(vPrevious)) continue;
            while (v - vPrevious > CUTSCENE_PI) v -= 2.0 * CUTSCENE_PI;
            while (vPrevious - v > CUTSCENE_PI) v += 2.0 * CUTSCENE_PI;
        }
    }
}

int CutScene_Evaluate(CutSceneKey* ptKeys, int32 nKeys, const CutScenePathSettings* ptSettings, double t,
                      CutScenePoint* ptOut) {
    if (nKeys <= 0) return 0;
    CutScene_UnwrapAngles(ptKeys, nKeys);
    // Start times: each key frame starts where the previous one ends.
    double avStart[4];
    auto StartOf = [&](int32 n) {
        double v = 0.0;
        for (int32 i = 0; i < n; i++) v += (double)ptSettings->vTimeScale * ptKeys[i].vDuration;
        return v;
    };
    double vTotal = StartOf(nKeys);
    int32 nIndex = -1;
    // The last key already started wins, so a key of zero duration gives way to its successor.
    for (int32 i = 0; i < nKeys; i++)
        if (StartOf(i) <= t) nIndex = i;
    ptOut->isFinished = 0;
    ptOut->nFinishTick = 0;
    if (t > vTotal) {
        ptOut->isFinished = 1;
        ptOut->nFinishTick = (int32)((double)ptSettings->nTickRate * vTotal);
        nIndex = -1;
    }
    ptOut->nIndex = nIndex;
    ptOut->vTotal = vTotal;
    auto Clamp = [&](int32 n) { return n < 0 ? 0 : n >= nKeys ? nKeys - 1 : n; };
    int32 an[4] = {Clamp(nIndex - 1), Clamp(nIndex), Clamp(nIndex + 1), Clamp(nIndex + 2)};
    if (!ptKeys[an[0]].isSmoothToNext) an[0] = an[1];
    // Repeating a key as an[2] makes both knots equal, so the channels hold its values until the
    // next key starts. This must precede the next line, which tests the key that an[2] ends up as.
    if (!ptKeys[an[1]].isSmoothToNext) an[2] = an[1];
    if (!ptKeys[an[2]].isSmoothToNext) an[3] = an[2];
    for (int32 j = 0; j < 4; j++) avStart[j] = StartOf(an[j]);
    for (int32 c = 0; c < CUTSCENE_CHANNELS; c++) {
        double avValue[4];
        for (int32 j = 0; j < 4; j++) {
            double v = ptKeys[an[j]].avChannel[c];
            // Replaced before the spline, so the negative marker is not blended into the result.
            if (c == CUTSCENE_TIME_OF_DAY && v < 0.0) v = ptSettings->vTimeOfDay;
            avValue[j] = v;
        }
        ptOut->avChannel[c] = CutScene_Cubic(avValue, avStart, t);
    }
    // The filter colour blends from k1's to k2's over the segment, or ends half a second early
    // for a band filter without noise.
    double vLength = avStart[2] - avStart[1], vElapsed = t - avStart[1], f = 0.0;
    if (vLength != 0.0) {
        // Here a 2 second segment has f = 0.5 at 0.75 seconds and its end colour at 1.5.
        if (ptSettings->isBandFilter && ptOut->avChannel[CUTSCENE_NOISE] == 0.0)
            f = vLength <= 0.5 ? 1.0 : vElapsed / (vLength - 0.5);
        else
            f = vElapsed / vLength;
        f = f < 0.0 ? 0.0 : f > 1.0 ? 1.0 : f;
    }
    for (int32 j = 0; j < 3; j++)
        ptOut->avColour[j] = (float)(ptKeys[an[1]].avColour[j] + f * (ptKeys[an[2]].avColour[j] - ptKeys[an[1]].avColour[j]));
    double h = 1.0;
    if (ptSettings->vFadeInTime > 0.0f && t < ptSettings->vFadeInTime) h = t / ptSettings->vFadeInTime;
    if (ptSettings->vFadeOutTime > 0.0f && vTotal - t < ptSettings->vFadeOutTime)
        h = std::fmin(h, (vTotal - t) / ptSettings->vFadeOutTime);
    h = h < 0.0 ? 0.0 : h > 1.0 ? 1.0 : h;
    // With a factor of 0.75, h = 0.5 gives 0.875; h = 0 gives the full height 1.
    ptOut->vViewportHeight = (float)(h * ptSettings->vViewportHeightFactor + (1.0 - h));
    return 1;
}

int32 CutScene_AdvanceTick(int32 nTick, int isDelta, double vDelta, int32 nTickRate) {
    if (!isDelta) return nTick + 1;
    double vStep = vDelta * nTickRate;
    // Written as a negation so that NaN is refused as well.
    if (!(std::fabs(vStep) < 1e9)) return nTick;
    int64 nNext = (int64)nTick + (int64)vStep;
    return nNext < 0 ? 0 : nNext > 0x7FFFFFFF ? 0x7FFFFFFF : (int32)nNext;
}
