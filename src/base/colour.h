// Colour-space conversions of float triples between RGB and the hue spaces HSV (hexcone) and HSL
// (double hexcone), for colour editing in the tools. Hue is in degrees in [0, 360), and exactly
// -1 (undefined) for an achromatic colour; the other components are in [0, 1].
#pragma once

#include "base/vector3.h"

// (r, g, b) to (hue, saturation, value); returns the destination, which may be the source.
Vector3* Math_ColorRgbToHsv(Vector3* ptDest, const Vector3* ptRgb);
// (hue, saturation, value) to (r, g, b); a hue outside [0, 360) with a saturation leaves the
// destination unchanged. A grey (saturation 0) must carry hue -1 (assertion).
Vector3* Math_ColorHsvToRgb(Vector3* ptDest, const Vector3* ptHsv);
// (r, g, b) to (hue, saturation, lightness); returns the destination.
Vector3* Math_ColorRgbToHsl(Vector3* ptDest, const Vector3* ptRgb);
// (hue, saturation, lightness) to (r, g, b). A grey must carry hue -1 (assertion).
void Math_ColorHslToRgb(Vector3* ptDest, const Vector3* ptHsl);
// One RGB channel of the HSL conversion for a hue in degrees (any value; wrapped into [0, 360]).
float Math_ColorHslValue(float vM1, float vM2, float vHue);
