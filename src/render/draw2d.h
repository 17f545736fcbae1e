// Screen-space drawing of glyphs and lines: colours on the 0..128 scale (128 full), alpha 0..1,
// positions in pixels of the current display mode. Drawn at once through the current mode's
// device, clipped to the screen.
#pragma once

#include "base/qtypes.h"

struct Font;

// Draws glyph nGlyph (1 up) of the font at x, y scaled by vScale; a glyph wholly off screen
// draws nothing, one partly off screen is cut with its texture coordinates.
void Draw2D_Glyph(const Font* ptFont, int32 nGlyph, float vX, float vY, float vRed, float vGreen, float vBlue,
                  float vScale, float vZ, int32 nFlags, float vAlpha);
// A line from the first to the second point: thickness 1 gives a two-vertex line strip moved by
// half a pixel, any other thickness a quad of that width; a zero-length line draws nothing.
void Draw2D_Line(float vX0, float vY0, float vZ0, float vX1, float vY1, float vZ1, float vR0, float vG0, float vB0,
                 float vR1, float vG1, float vB1, float vAlpha, float vThickness, int32 nFlags, int32 nList);
// count - 1 segments of (x, y) pairs, scaled, rotated by the angle (radians) and moved by x, y.
void Draw2D_Polyline(int32 nPoints, const float* pvPoints, float vX, float vY, float vZ, float vRed, float vGreen,
                     float vBlue, float vAlpha, float vThickness, float vAngle, float vScaleX, float vScaleY,
                     int32 nFlags, int32 nList);
// A colour byte of the 0..128 scale (128 gives 255, 64 gives 127).
uint8 Draw2D_ColourByte(float vValue128);
