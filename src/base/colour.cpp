// Colour-space conversions after the classic hexcone and double-hexcone algorithms, including
// their undefined hue -1 for greys. Pure functions.
#include "base/colour.h"

#include <cmath>

#include "base/error.h"

// The hue, in degrees, shared by both conversions from RGB; only called with delta > 0. A
// negative hue is moved up by one turn.
static float Math_ColorHue(float vR, float vG, float vB, float vMax, float vDelta) {
    float vHue;
    if (vR == vMax)
        vHue = (vG - vB) / vDelta;
    else if (vG == vMax)
        vHue = 2.f + (vB - vR) / vDelta;
    else
        vHue = 4.f + (vR - vG) / vDelta;
    vHue *= 60.f;
    if (vHue < 0.f) vHue += 360.f;
    return vHue;
}

static void Math_ColorMaxMin(const Vector3* ptRgb, float* pvMax, float* pvMin) {
    *pvMax = std::fmax(ptRgb->vX, std::fmax(ptRgb->vY, ptRgb->vZ));
    *pvMin = std::fmin(ptRgb->vX, std::fmin(ptRgb->vY, ptRgb->vZ));
}

Vector3* Math_ColorRgbToHsv(Vector3* ptDest, const Vector3* ptRgb) {
    float vMax, vMin;
    Math_ColorMaxMin(ptRgb, &vMax, &vMin);
    float vDelta = vMax - vMin;
    float vSaturation = vMax != 0.f ? vDelta / vMax : 0.f;
    float vHue = -1.f;
    if (vSaturation != 0.f) {
        vHue = Math_ColorHue(ptRgb->vX, ptRgb->vY, ptRgb->vZ, vMax, vDelta);
        while (vHue >= 360.f) vHue -= 360.f;
    }
    *ptDest = {vHue, vSaturation, vMax};
    return ptDest;
}

Vector3* Math_ColorHsvToRgb(Vector3* ptDest, const Vector3* ptHsv) {
    float vHue = ptHsv->vX, vSaturation = ptHsv->vY, vValue = ptHsv->vZ;
    if (vSaturation == 0.f) {
        QASSERT(vHue == (-1.f));
        *ptDest = {vValue, vValue, vValue};
        return ptDest;
    }
    float vH = vHue / 60.f;
    int32 nSector = Q_TruncToInt(vH);
    float f = vH - (float)nSector;
    float p = vValue * (1.f - vSaturation);
    float q = vValue * (1.f - vSaturation * f);
    float t = vValue * (1.f - vSaturation * (1.f - f));
    switch (nSector) {
        case 0: *ptDest = {vValue, t, p}; break;
        case 1: *ptDest = {q, vValue, p}; break;
        case 2: *ptDest = {p, vValue, t}; break;
        case 3: *ptDest = {p, q, vValue}; break;
        case 4: *ptDest = {t, p, vValue}; break;
        case 5: *ptDest = {vValue, p, q}; break;
        default: break;  // hue outside [0, 360): the destination keeps what it had
    }
    return ptDest;
}

Vector3* Math_ColorRgbToHsl(Vector3* ptDest, const Vector3* ptRgb) {
    float vMax, vMin;
    Math_ColorMaxMin(ptRgb, &vMax, &vMin);
    float vLightness = (vMax + vMin) * 0.5f;
    if (vMax == vMin) {
        *ptDest = {-1.f, 0.f, vLightness};
        return ptDest;
    }
    float vDelta = vMax - vMin;
    float vSaturation = vLightness <= 0.5f ? vDelta / (vMax + vMin) : vDelta / (2.f - vMax - vMin);
    float vHue = Math_ColorHue(ptRgb->vX, ptRgb->vY, ptRgb->vZ, vMax, vDelta);
    *ptDest = {vHue, vSaturation, vLightness};
    return ptDest;
}

void Math_ColorHslToRgb(Vector3* ptDest, const Vector3* ptHsl) {
    float vHue = ptHsl->vX, vSaturation = ptHsl->vY, vLightness = ptHsl->vZ;
    float vM2 = vLightness <= 0.5f ? vLightness * (1.f + vSaturation) : vLightness + vSaturation - vLightness * vSaturation;
    float vM1 = 2.f * vLightness - vM2;
    if (vSaturation == 0.f) {
        QASSERT(vHue == (-1.f));
        *ptDest = {vLightness, vLightness, vLightness};
        return;
    }
    *ptDest = {Math_ColorHslValue(vM1, vM2, vHue + 120.f), Math_ColorHslValue(vM1, vM2, vHue),
               Math_ColorHslValue(vM1, vM2, vHue - 120.f)};
}

float Math_ColorHslValue(float vM1, float vM2, float vHue) {
    // Turn by turn below a million degrees, as always; beyond that one step of 360 no longer
    // changes a float and the loops would never end, so the remainder is taken at once (and a
    // non-finite hue gives NaN, which falls through to m1).
    if (!(std::fabs(vHue) <= 1e6f)) vHue = std::fmod(vHue, 360.f);
    while (vHue > 360.f) vHue -= 360.f;
    while (vHue < 0.f) vHue += 360.f;
    if (vHue < 60.f) return vM1 + (vM2 - vM1) * vHue / 60.f;
    if (vHue < 180.f) return vM2;
    if (vHue < 240.f) return vM1 + (vM2 - vM1) * (240.f - vHue) / 60.f;
    return vM1;
}
